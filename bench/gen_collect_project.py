#!/usr/bin/env python3
"""Writes a large synthetic pytest project for collection benchmarks.

    gen_collect_project.py DEST [--dirs 20] [--subdirs 10] [--files 10]

DEST gets a pytest.ini, a root conftest, a shared module of base classes,
and dirs x subdirs leaf directories (each level with its own conftest.py)
holding `files` test modules each: plain functions, parametrized functions,
classes that inherit from bases in another module, parametrized classes and
methods, fixtures with parameters. Three modules hold a syntax error. With
the defaults: 2,000 test files and about 100,000 tests.
"""
import argparse
import os

ROOT_CONFTEST = '''import pytest


@pytest.fixture
def root_value():
    return 1


@pytest.fixture(params=[1, 2])
def doubled(request):
    return request.param * 2
'''

BASES = '''import pytest


class BaseCase:
    def test_base_a(self):
        pass

    def test_base_b(self):
        pass

    def test_base_c(self):
        pass

    def test_base_d(self):
        pass

    def test_base_e(self):
        pass


class MixinCase(BaseCase):
    def test_mixin(self):
        pass
'''

DIR_CONFTEST = '''import pytest


@pytest.fixture
def level_{n}(root_value):
    return root_value + {n}
'''


def module_text(tag, broken):
    lines = ["import pytest", "", "from common.bases import BaseCase, MixinCase", ""]
    for i in range(12):
        lines += [f"def test_{tag}_plain_{i}(root_value):", "    assert root_value == 1", "", ""]
    for i in range(2):
        values = ", ".join(str(v) for v in range(10))
        lines += [f'@pytest.mark.parametrize("x", [{values}])', f"def test_{tag}_param_{i}(x):",
                  "    assert x >= 0", "", ""]
    lines += ['@pytest.mark.parametrize("word", ["alpha", "beta", "gamma"])',
              '@pytest.mark.parametrize("n", [1, 2])', f"def test_{tag}_grid(word, n):", "    pass", "", ""]
    lines += [f"class Test{tag}Plain:"]
    for i in range(5):
        lines += [f"    def test_method_{i}(self):", "        pass", ""]
    lines += ['    @pytest.mark.parametrize("v", ["a", "b", "c", "d"])', "    def test_param_method(self, v):",
              "        pass", "", ""]
    lines += [f"class Test{tag}Inherits(MixinCase):", "    def test_own(self):", "        pass", "", ""]
    lines += ['@pytest.mark.parametrize("c", ["c1", "c2"])', f"class Test{tag}Grid:",
              '    @pytest.mark.parametrize("m", ["m1", "m2", "m3"])', "    def test_cell(self, c, m):",
              "        pass", "", "    def test_row(self, c):", "        pass", "", ""]
    lines += [f"def test_{tag}_fixture_params(doubled):", "    pass", "", ""]
    lines += [f"def helper_{tag}():", "    return 42", ""]
    if broken:
        lines += ["def test_broken(:", "    pass", ""]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dest")
    parser.add_argument("--dirs", type=int, default=20)
    parser.add_argument("--subdirs", type=int, default=10)
    parser.add_argument("--files", type=int, default=10)
    args = parser.parse_args()

    def write(relative, text):
        path = os.path.join(args.dest, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)

    write("pytest.ini", "[pytest]\n")
    write("conftest.py", ROOT_CONFTEST)
    write("common/__init__.py", "")
    write("common/bases.py", BASES)
    total = args.dirs * args.subdirs * args.files
    broken = {total // 4, total // 2, 3 * total // 4}
    index = 0
    for d in range(args.dirs):
        write(f"tests/d{d:02}/conftest.py", DIR_CONFTEST.format(n=d))
        for s in range(args.subdirs):
            write(f"tests/d{d:02}/s{s:02}/conftest.py", DIR_CONFTEST.format(n=100 + s))
            for f in range(args.files):
                tag = f"d{d:02}s{s:02}f{f:02}"
                write(f"tests/d{d:02}/s{s:02}/test_{tag}.py", module_text(tag, index in broken))
                index += 1


if __name__ == "__main__":
    main()
