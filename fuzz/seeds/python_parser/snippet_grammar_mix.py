@property
@functools.lru_cache(maxsize=None)
@buttons[0].clicked.connect
@(lambda f: f)
@x if y else z
def decorated(a, /, b, *, c, **d): return a; b
f = lambda: 0
g = lambda a, /, b=1, *c, d, e=2, **f: (a, b, c, d, e, f)
h = lambda *, k: k
def outer():
    x = 1
    def inner():
        nonlocal x
        global y
        x = y = x + 1
    return inner
with (open(a) as f, open(b) as g,):
    pass
with (a, b):
    pass
while x:
    break
else:
    continue_after = 1
for i in range(3):
    continue
else:
    pass
assert x, 'message'
raise
raise E from None
if x: pass; y = 1; z = 2
from . import (a, b as c,)
from .. mod import d
from ...pkg.mod import *
import a.b.c as d, e.f
n = 0_0 + 0b_1 + 0o_7 + 0x_F + .5j + 1.e5 + 0e0 + 1_2.3_4e-5_6
q = x if y else (z if w else v)
r = not not x
t = a[...] ; u = a[:, None] ; v = a[::-1]
w = 1 if x \
    else 2
del (a), [b], c.d, e[f]
