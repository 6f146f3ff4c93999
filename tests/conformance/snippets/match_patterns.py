# Every pattern kind, and match/case/_ as ordinary names elsewhere.
import enum

class Color(enum.Enum):
    RED = 1

match = [1, 2]
case = {"k": 1}
_ = match[0]
match(case)
match [a, *rest] if False else None

def f(subject, Point=complex):
    match subject:
        case 0 | -1 | 1.5 | -2j | 1 + 2j | -1 - 2j | "s" "t" | b"b":
            return "literal"
        case None | True | False:
            return "singleton"
        case Color.RED | enum.Enum.x.y:
            return "value"
        case [1, 2, *others] | (3, *_, 4) | [] | ():
            return others
        case {"key": value, 1: _, **kw}:
            return value, kw
        case {}:
            return "empty mapping"
        case Point(real=0, imag=im) | Point(1, 2, real=3):
            return im
        case str() | bytes(x) as whole:
            return whole
        case (inner as alias) if alias > 3:
            return inner
        case [*_]:
            return "star wildcard"
        case _:
            return "wildcard"
    match subject, subject:
        case x, y:
            pass
    match *subject, 1:
        case _:
            pass
    match (lambda: 1)():
        case 1:
            pass
