f'{a!r:>{w}} {b=} {c:%H}'
f'{{}}' f'x'
t'{a} {b!s:x}'