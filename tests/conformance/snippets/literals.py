# Every string prefix, implicit concatenation, escapes, and number forms.
s = 'a' "b" '''c''' """d""" r'\e' R"\f" u'g' U"h"
b = b'i' B"j" br'\k' rb"\l" Rb'm' bR"n" BR'o' rB"p"
escapes = '\x41\101\u0041\U00000041\N{LATIN SMALL LETTER A}\n\t\\\'\"\a\b\f\v\0', b'\x00\xff\777'
invalid_escapes = '\d\w', b'\q'
multiline = """first
second \
third"""
joined = ("implicit "
          'concatenation '
          """across lines""")
ints = 0, 1, 1_000_000, 0x_FF, 0XAB, 0o777, 0O_17, 0b1010, 0B_1, 00, 0_0, 12345678901234567890123
floats = 1.0, 1., .5, 1e10, 1E-10, 1_0.0_1e+1_0, 0e0, 1_1.
imaginary = 1j, 1J, 1.5j, .5j, 1e3j, 1_0j, 0j
bytes_escapes = b'\n\\'
unicode = 'héllo wörld', "日本語", '🐍', "\u00e9"
