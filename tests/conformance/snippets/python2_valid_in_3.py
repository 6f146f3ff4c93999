# Python 2 forms that still parse in Python 3, meaning something else.
import sys
print >>sys.stderr, "x"
print ("a", "b")
exec("code")
try:
    pass
except Exception, e:
    pass
