# Decorators of any expression, async forms, parenthesised context managers.
import contextlib

@contextlib.contextmanager
@(lambda f: f)
@[contextlib][0].contextmanager if False else contextlib.contextmanager
def managed():
    yield

@property
class NotReally: pass

async def main(aiter, ctx):
    async with ctx as a, ctx as (b, c):
        pass
    async for item in aiter:
        await item
    else:
        pass
    result = [x async for x in aiter if await x]
    gen = (await y for y in [])
    return {k: v async for k, v in aiter}, result, gen

with (open("a") as a, open("b") as b,):
    pass
with (open("a"), open("b")):
    pass
with (yield_ := 1):
    pass
