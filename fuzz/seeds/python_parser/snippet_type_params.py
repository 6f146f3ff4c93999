type Alias = int
type ListOf[T] = list[T]
type Bounded[T: (int, str), *Ts, **P] = Callable[P, tuple[T, *Ts]]
def first[T](items: list[T]) -> T:
    return items[0]
def apply[T: int, *Ts, **P](f: Callable[P, T], *args: *Ts) -> T:
    pass
class Box[T = int, *Ts = *tuple[int], **P = [int, str]](Base[T], metaclass=Meta):
    def get[U: Box](self) -> T | U: ...
async def run[T](x: T) -> T:
    return x
class Old(Generic[T]):
    pass
type = 1
type(x)
type.x = type[0]
print(type, soft=type)
