import pytest


def add(a, b):
    return a + b


def test_add():
    assert add(2, 3) == 5


@pytest.mark.parametrize("a,b,expected", [(1, 1, 2), (0, 0, 0), (-1, 1, 0)])
def test_add_table(a, b, expected):
    assert add(a, b) == expected


class TestStrings:
    def test_upper(self):
        assert "vorn".upper() == "VORN"

    def test_split(self):
        assert "a b".split() == ["a", "b"]
