try:
    raise ExceptionGroup('eg', [ValueError(1), TypeError(2)])
except* ValueError as eg:
    handled = eg.exceptions
except* (TypeError, KeyError):
    pass
except *OSError as e:
    raise RuntimeError('wrapped') from e
else:
    pass
finally:
    cleanup()
try:
    try:
        pass
    except* Exception:
        raise
except BaseException:
    pass
except:
    pass
