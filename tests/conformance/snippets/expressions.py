# Walrus, lambdas, star targets and star expressions, parameters of every kind.
def params(a, b=1, /, c=2, *, d, e=3, **kw): pass
def star_only(*, a): pass
def posonly(a, /): pass
lam = lambda a, /, b=1, *c, d, **e: (a, b, c, d, e)
lam2 = lambda: (yield)
first, *middle, last = range(10)
[a, (b, *c)], d = [1, [2, 3, 4]], 5
*x, = [1]
print(*middle, *[last], sep="", **{"end": "\n"})
if (n := len(middle)) > 3 and any((y := v) > 2 for v in middle):
    pass
values = [z for q in range(3) if (z := q * 2)]
subscript = middle[*middle, 1:2, ::3]
def returns(): return *middle, last
def yields(): yield *middle, last; x = yield from returns()
chained = 1 < 2 <= 3 != 4 is not None not in [] in [[]]
cond = 1 if chained else 2 if not chained else 3
sliced = middle[1:2], middle[::], middle[:], middle[::-1], middle[a:b:c]
ellipsis = ..., Ellipsis
power = -2 ** -1, (~1) ** 2, not -1
calls = print(end="")(1)(2) if False else None
matrix = a @ b if False else None
a @= b if False else None
comprehension = {k: v for k, v in {}.items() for _ in () if k if v}
sets = {1, *x}, {*()}, {**{}}
del first, [a], (b,)
assert values, "message"
global g
