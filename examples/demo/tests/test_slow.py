import time

import pytest


@pytest.mark.slow
@pytest.mark.parametrize("n", range(4))
def test_sleepy(n):
    time.sleep(0.05)
    assert n < 4
