lambda: (yield)
x = $