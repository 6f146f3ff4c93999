s = 'a' 'b'
t = b'\x00\xff'
u = u'x'
r = r'\n'
q = '''x
y'''