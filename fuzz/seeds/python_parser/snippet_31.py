match x:
    case 1 | -2 | 3+4j:
        pass
    case [a, *rest] if a:
        pass
    case {'k': v, **kw}:
        pass
    case Point(x=0, y=_) as p:
        pass
    case (None | True):
        pass
    case a.b.c:
        pass
    case _:
        pass