# Template strings, new in 3.14.
name, width = "vorn", 8
a = t"hello {name}"
b = t"{name!r:>{width}}"
c = tr"\d{width}" + Rt"\n{name}" if False else None
d = t"{name=}"
e = t"""{name}
{width:#x}"""
f = t"{t'{name}'}"
g = t"a" t"{name}" t"b"
