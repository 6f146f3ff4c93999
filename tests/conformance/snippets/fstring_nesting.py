# f-strings as 3.12 reads them: the same quotes inside, nested fields, format specs, debug forms.
name, width, items = "vorn", 10, ["a", "b"]
a = f"{name!r:>{width}}"
b = f"{'nested' + f'{name}'}"
c = f"{"same quotes"}"
d = f"{f"{f"{name}"}"}"
e = f"{'\n'.join(items)}"
f = f"{name=}, {width = :>5}, {items=!s}"
g = f"{
    name
    # a comment inside a replacement field
}"
h = f"{{literal braces}} {width:{'>'}{width}.{2}}"
i = f"{3.14:.2f} {width:#x} {name:{width}}"
j = rf"\d{width}" + fR"\n{name}" + Rf'{name}\t' + F"{name}"
k = f"""multi
line {name
      } done"""
l = f'{x:=10}' if False else f'{(x:=10)}'
m = f"{(lambda: 1)()}"
n = f"{name}" "plain" f"{width}" 'more'
o = f"{items[0]!a}{items[-1]!s:^3}"
p = f"{ {'a': 1}['a'] }"
q = f"{width:{width}{'d'}}"
r = f"\N{BULLET} {name}\N{EM DASH}"
