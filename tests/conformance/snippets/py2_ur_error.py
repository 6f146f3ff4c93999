x = 1
s = ur"text"
