# Tabs in indentation, backslash continuations, a form feed.
if True:
	x = 1 + \
	    2
	if x:
		y = [
1,
	2]

def f():
    return x \
        + 1
