x = 1
s = "unterminated
y = 2
