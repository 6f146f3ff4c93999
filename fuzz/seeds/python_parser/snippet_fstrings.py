width, precision, value = 10, 3, 12.34567
items = {'a': 1, 'b': [2, 3]}
s1 = f'{value:{width}.{precision}}|{value!r:>20}|{value=}|{value = !s:^9}'
s2 = f"{items['a']}{items["b"][0]}{f'{f"{1}"}'}"
s3 = f'{{literal}} {"}" if value else "{"} {(lambda x: x * 2)(3)}'
s4 = rf'\d{value}\n' + fR"{value}\\" + Rf'{{}}' 'plain' f'{value}'
s5 = f"""{
    value  # a comment inside the replacement field
    :>{width}
}"""
s6 = f'{"\n".join(["a", "b"])}{"\N{BULLET}"}{3.0!a}'
s7 = f'{value:%}' f'{value:,.2f}' f'{-value:+}' f'{value:{"<" if value else ">"}{width}}'
s8 = f'{ {"k": 1}["k"] }{ [i for i in range(2)] }{ (yield) if False else 0 }'
s9 = f'{*items,}{value,}{value:=^{width}}'
