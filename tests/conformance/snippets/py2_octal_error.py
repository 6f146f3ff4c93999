x = 1
mode = 0777
