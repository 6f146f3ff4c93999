# Type parameter lists with bounds, constraints and defaults, and the type statement.
def first[T](xs: list[T]) -> T:
    return xs[0]

def many[T: int, U: (str, bytes), *Ts, **P](*args: *Ts, **kwargs: P.kwargs) -> None: ...

class Box[T = int, *Ts = *tuple[int, ...], **P = [int, str]]:
    def get[S](self) -> S: ...

async def fetch[T](x: T) -> T:
    return x

type Alias = int
type Generic[T] = list[T]
type Bounded[T: (int, str) = int] = dict[str, T]
type = 5
type.attr if False else None
print(type)
