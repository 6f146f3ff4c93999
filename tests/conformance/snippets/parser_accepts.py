# Accepted by the parser although the compiler refuses them later.
return 1
yield 2
await something
break
continue
nonlocal name
def f():
    x = 1
    global x
def g():
    try:
        pass
    finally:
        return 3
class C:
    return 4
