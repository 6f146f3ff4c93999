x = 1 if 2 else 3
y = [*a, *b]
print(*a, sep='')