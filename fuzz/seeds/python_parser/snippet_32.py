type X[T: int = str, *Ts, **P] = list[T]
def f[T](x: T) -> T: pass
class C[T](B): pass