# except* groups, and the unparenthesised exception lists 3.14 accepts.
try:
    pass
except* ValueError:
    pass
except* (TypeError, KeyError) as group:
    pass
else:
    pass
finally:
    pass

try:
    pass
except ValueError, TypeError:
    pass
except (LookupError, ArithmeticError) as error:
    pass
except:
    pass

try:
    pass
except* OSError, EOFError:
    pass
