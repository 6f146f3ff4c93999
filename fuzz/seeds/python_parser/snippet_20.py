x = [i for i in range(3) if i if not i]
y = {k: v for k, v in d}
z = {a for a in b}
w = (a async for a in b)