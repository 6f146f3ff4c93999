from __future__ import barry_as_FLUFL
# With this import, <> is the inequality operator and != is an error.
x = 1 <> 2
