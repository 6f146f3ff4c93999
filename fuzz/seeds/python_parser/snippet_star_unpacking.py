*a, b = c
a, *b, c = d
[a, *b] = (*c, *d)
(a, b), *c = e
for *a, b in c:
    pass
print(*a, *b, sep='', **c, **d)
s = {*a, *b, 1}
t = *a, *b
m = {**a, **{'k': 1}, 'j': 2}
x[*a] = y[1, *b, 2]
def f(*args: *Ts, **kwargs: int) -> tuple[int, *Ts]:
    return *args, 1
def g():
    yield *a, b
v: tuple[*Ts] = ()
w: Callable[[*Ts], None]
z = [*range(3), *'ab']
