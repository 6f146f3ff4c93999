#!/usr/bin/env python3
"""Times `vorn collect --python P --count` against `P -m pytest --collect-only -q`
on a copy of an installed package's test suite.

    compare_probed_collect.py VORN [--python /usr/bin/python3] [--package networkx]
                              [--runs 5] [--goal 5]

The package (default networkx, Debian's python3-networkx) is copied from
/usr/lib/python3/dist-packages into a temporary directory with an empty
pytest.ini beside it, as a project of its own. With --python, vorn asks the
interpreter which of the importorskip modules import, and its search path:
that wait is what this measures, beside the parsing. The goal is vorn at
least --goal times faster than pytest's own collection. When the package is
not installed the script says so and ends with 0: nothing to measure.

vorn's figure is the best of --runs runs, pytest's the best of two (after a
first run of each, which fills the page cache and Python's bytecode cache of
the interpreter's own modules). The load average is printed too: on a busy
machine wall times say more about the neighbours than about vorn.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

SITE = "/usr/lib/python3/dist-packages"


def run(argv, cwd, env=None):
    """(wall seconds, cpu seconds of the process and its children, stdout, exit code)."""
    start = time.monotonic()
    proc = subprocess.Popen(argv, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    out = proc.stdout.read()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    return wall, usage.ru_utime + usage.ru_stime, out.decode("utf-8", "replace"), os.waitstatus_to_exitcode(status)


def best(argv, cwd, env, runs):
    return min((run(argv, cwd, env) for _ in range(runs)), key=lambda r: r[0])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("vorn")
    parser.add_argument("--python", default="/usr/bin/python3")
    parser.add_argument("--package", default="networkx")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--goal", type=float, default=5.0)
    args = parser.parse_args()

    source = os.path.join(SITE, args.package)
    if not os.path.isdir(source):
        print(f"skipped: {source} is not installed (apt-get install python3-{args.package})")
        return 0

    tmp = tempfile.mkdtemp(prefix="vorn-probed-collect-")
    try:
        project = os.path.join(tmp, "project")
        os.makedirs(project)
        shutil.copytree(source, os.path.join(project, args.package),
                        ignore=shutil.ignore_patterns("__pycache__"))
        open(os.path.join(project, "pytest.ini"), "w").close()

        vorn = [os.path.abspath(args.vorn), "collect", "--python", args.python, "--count"]
        pytest = [args.python, "-m", "pytest", "--collect-only", "-q", "-p", "no:cacheprovider"]
        env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
        run(vorn, project, env)
        run(pytest, project, env)
        v = best(vorn, project, env, args.runs)
        p = best(pytest, project, env, 2)
        pytest_count = next((line.split()[0] for line in reversed(p[2].splitlines()) if " collected" in line), "?")
        ratio = p[0] / v[0]

        print(f"project: a copy of {source}")
        print(f"load average: {' '.join(f'{x:.1f}' for x in os.getloadavg())} on {os.cpu_count()} CPUs")
        print(f"vorn tests: {v[2].strip()}   pytest tests: {pytest_count}")
        print(f"vorn collect --python: {v[0] * 1000:8.1f} ms wall {v[1] * 1000:8.1f} ms cpu")
        print(f"pytest --collect-only: {p[0] * 1000:8.1f} ms wall {p[1] * 1000:8.1f} ms cpu")
        print(f"ratio pytest/vorn: {ratio:.1f}x (goal: {args.goal:g}x, {'met' if ratio >= args.goal else 'NOT met'})")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
