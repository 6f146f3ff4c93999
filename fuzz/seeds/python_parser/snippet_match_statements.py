match command.split():
    case [action]:
        pass
    case [action, obj, *rest] if rest:
        pass
    case ['go', ('north' | 'south' | 'east' | 'west') as direction]:
        pass
    case {'x': 0, 'y': y, **others}:
        pass
    case Point(0, y=0) | Point(x=0, y=0):
        pass
    case Point(x, y) if x == y:
        pass
    case [Point(x=0, y=0), *_]:
        pass
    case Color.RED | mod.sub.Color.GREEN:
        pass
    case -1 | 1.5 | -2j | 3 + 4j | -5 - 6j | 'a' 'b' | b'c' | None | True | False:
        pass
    case (a, b, *c) | [a, b, *c]:
        pass
    case () | [] | {}:
        pass
    case str() | bytes() as text:
        pass
    case _:
        pass
match a, b:
    case x, y:
        pass
match *a, b:
    case [*_]:
        pass
match = case = _ = 1
match[0], case.x = match(case), case[match]
match -x:
    case 0: pass
