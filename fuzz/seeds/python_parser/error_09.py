x = 1
print 'a'
y = 0777
