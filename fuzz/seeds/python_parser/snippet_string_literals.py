a = 'single' "double" '''triple
single''' """triple
double"""
b = b'bytes' B"BYTES" rb'\raw' Br'\RAW' bR"""\multi
raw"""
c = u'unicode' U"UNICODE"
d = '\a\b\f\n\r\t\v\\\'\"\0\7\77\101\x41\u00e9\U0001F600\N{LATIN SMALL LETTER E WITH ACUTE}'
e = b'\x00\xff\777\t\n'
f = r'\'' r"\"" R'\\'
g = '\d \w \q'
h = 'continued \
line'
i = 'adjacent' \
    ' across lines'
j = ''
k = """ '' "" ''' """
l = '''"""'''
m = "é 漢字 😀"
