@dec
@dec2(1)
class C(B, metaclass=M):
    '''doc'''
    x = 1