x = 1
lambda x: (yield)
z = (x for x in y) = 1
