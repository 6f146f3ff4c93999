# Ordinary statements, with elif chains and else blocks holding a lone if.
import os.path as osp, sys
from . import sibling
from .. parent import (a, b as c,)
from ...deep.module import *
x: int
y: list[int] = []
x += 1; x -= 1; x *= 2; x //= 3; x **= 2; x >>= 1; x <<= 1; x &= 1; x |= 1; x ^= 1; x %= 2; x /= 1
if x:
    pass
elif y:
    pass
elif sys:
    pass
else:
    if osp:
        pass
for i in range(3):
    continue
else:
    pass
while False:
    break
else:
    pass
try:
    raise ValueError("x") from None
except ValueError as error:
    raise
except (TypeError, KeyError):
    pass
else:
    pass
finally:
    pass
class Meta(type, metaclass=type, **{}): pass
def outer():
    v = 1
    def inner():
        nonlocal v
        global x
        v = x
    return inner
return_outside_function = None
