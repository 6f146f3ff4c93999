x = 1
raise ValueError, "message"
