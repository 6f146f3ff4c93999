def f():
    yield
    yield 1, 2