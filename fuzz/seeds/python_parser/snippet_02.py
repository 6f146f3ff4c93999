x: int = 5
(y): str
a.b: int
a[0]: int = 1