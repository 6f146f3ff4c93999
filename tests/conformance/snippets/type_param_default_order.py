x = 1
type X[T = int, U] = int
