x = "it's"
y = 'say "hi"'
z = 'both \' "'