print >>sys.stderr, 'x'
print 'y'
