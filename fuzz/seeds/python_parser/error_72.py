x = 1
print x
x = 'unterminated
