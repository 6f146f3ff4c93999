x = (yield)
y = yield from z
(x := 1)