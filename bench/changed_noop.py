#!/usr/bin/env python3
"""Times a `vorn run --changed` that finds nothing changed.

    changed_noop.py VORN [--python /usr/bin/python3] [--files 1000]
                         [--modules 500] [--dirs 20] [--runs 5] [--project DIR]

The project holds --files test files spread over --dirs directories (half of
them packages, half plain directories), and a package `web` of --modules
modules that import one another: module i imports i // 2 and i // 3 at
module level and, inside a function, i + 1 and i * 7 % modules (a web with
cycles), so that the impact index follows most of the package from every
test file. Every test file imports three modules of the web and a sibling
helper. One recording `--changed` run runs everything; then the no-change
run is timed --runs times and the median wall time printed, with min and max
and the load average before and after. Every timed run must run no test.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def generate(root, files, modules, dirs):
    write(os.path.join(root, "pytest.ini"), "[pytest]\n")
    write(os.path.join(root, "conftest.py"), "import pytest\n\n\n@pytest.fixture\ndef base():\n    return 1\n")
    write(os.path.join(root, "web", "__init__.py"), "")
    for i in range(modules):
        # Module-level imports go to lower numbers (shallow: i // 2, i // 3);
        # the lazy ones inside a function close the cycles.
        lines = []
        if i > 0:
            lines.append(f"from web import m{i // 2}\n")
            lines.append(f"import web.m{i // 3}\n")
        lines.append(f"\n\ndef value_{i}():\n    from web.m{(i + 1) % modules} import VALUE as a\n"
                     f"    import web.m{(i * 7) % modules}\n    return a\n")
        lines.append(f"\n\nVALUE = {i}\n")
        write(os.path.join(root, "web", f"m{i}.py"), "".join(lines))
    for d in range(dirs):
        base = os.path.join(root, "tests", f"d{d}")
        if d % 2 == 0:
            write(os.path.join(base, "__init__.py"), "")
            helper_import = f"from tests.d{d}.helper_{d} import HELP\n"
            write(os.path.join(root, "tests", "__init__.py"), "")
        else:
            helper_import = f"from helper_{d} import HELP\n"
        write(os.path.join(base, f"helper_{d}.py"), "HELP = 1\n")
        write(os.path.join(base, "conftest.py"), "import pytest\n")
    for n in range(files):
        d = n % dirs
        mods = [(n * 3 + k * 11) % modules for k in range(3)]
        text = helper_import_for(d) + "".join(f"from web.m{m} import VALUE as v{k}\n" for k, m in enumerate(mods))
        text += "\n\ndef test_value(base):\n    assert v0 >= 0 and HELP == 1\n"
        write(os.path.join(root, "tests", f"d{d}", f"test_{n}.py"), text)


def helper_import_for(d):
    return f"from tests.d{d}.helper_{d} import HELP\n" if d % 2 == 0 else f"from helper_{d} import HELP\n"


def loadavg():
    return " ".join(f"{x:.2f}" for x in os.getloadavg())


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("vorn")
    parser.add_argument("--python", default="/usr/bin/python3")
    parser.add_argument("--files", type=int, default=1000)
    parser.add_argument("--modules", type=int, default=500)
    parser.add_argument("--dirs", type=int, default=20)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--project")
    args = parser.parse_args()

    root = args.project or tempfile.mkdtemp(prefix="vorn-changed-")
    if args.project and os.path.exists(root):
        shutil.rmtree(root)
    generate(root, args.files, args.modules, args.dirs)
    command = [os.path.abspath(args.vorn), "run", "--changed", "--json", "--python", args.python]
    first = subprocess.run(command, cwd=root, capture_output=True, text=True)
    if first.returncode != 0:
        sys.exit(f"recording run failed ({first.returncode}):\n{first.stdout[-2000:]}\n{first.stderr[-2000:]}")
    print(f"load before: {loadavg()}  ({os.cpu_count()} CPUs)")
    times = []
    for _ in range(args.runs):
        start = time.perf_counter()
        run = subprocess.run(command, cwd=root, capture_output=True, text=True)
        times.append(time.perf_counter() - start)
        if run.returncode != 0 or "running 0 tests" not in run.stderr:
            sys.exit(f"no-change run ran something ({run.returncode}):\n{run.stderr[-2000:]}")
    print(f"load after:  {loadavg()}")
    print(f"--changed, nothing changed: median {statistics.median(times):.3f}s "
          f"(min {min(times):.3f}s, max {max(times):.3f}s, {args.runs} runs, "
          f"{args.files} test files, {args.modules} modules)")
    if not args.project:
        shutil.rmtree(root)


if __name__ == "__main__":
    main()
