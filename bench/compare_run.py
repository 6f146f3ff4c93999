#!/usr/bin/env python3
"""Times `vorn run` against pytest and pytest-xdist on a generated suite.

    compare_run.py VORN [--python /usr/bin/python3] [--workers N] [--runs 3]
                        [--files 400] [--tests 25] [--test-ms 2] [--conftest-ms 300]
                        [--work spin|sleep] [--project DIR] [--skip-plain]

The suite is one where both start-up and spreading matter: --files test files
of --tests tests each, every test taking about --test-ms milliseconds, and a
conftest.py that takes about --conftest-ms to import because it imports a
heavy module (heavypkg.py, whose import spends that time, as a project whose
conftest imports numpy or Django). pytest runs a conftest's own body afresh
in every session, but a module it imports stays loaded in the process, which
is what warm workers keep between chunks. With --work spin the time is spent on the
CPU, as most tests spend it; with --work sleep it is spent waiting, which
measures the spreading alone and is steadier on a busy machine.

Four commands run in turn, --runs times each, interleaved so that a change in
the machine's load hits them alike:
    python -m pytest                      one process
    python -m pytest -n N                 pytest-xdist, N workers
    vorn run -n N                         a fresh pytest per chunk
    vorn run --warm -n N                  warm workers
with N = --workers (default: the CPUs this process may run on). Each figure
is the median wall time; min and max show the spread. Every run must pass all
tests, or the script stops. Ratios are to xdist (below 1 is faster). The load
average is printed before and after: on a busy machine it says how much the
figures owe to the neighbours.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

WORK = {
    "spin": (
        "import time\n\n\n"
        "def work(seconds):\n"
        "    end = time.perf_counter() + seconds\n"
        "    while time.perf_counter() < end:\n"
        "        pass\n"
    ),
    "sleep": "import time\n\n\ndef work(seconds):\n    time.sleep(seconds)\n",
}


def generate(project, files, tests, test_ms, conftest_ms, work):
    os.makedirs(os.path.join(project, "tests"))
    with open(os.path.join(project, "pytest.ini"), "w") as f:
        f.write("[pytest]\ntestpaths = tests\naddopts = -p no:cacheprovider\n")
    with open(os.path.join(project, "benchwork.py"), "w") as f:
        f.write(WORK[work])
    with open(os.path.join(project, "heavypkg.py"), "w") as f:
        f.write(f"from benchwork import work\n\nwork({conftest_ms / 1000!r})\n")
    with open(os.path.join(project, "conftest.py"), "w") as f:
        f.write("import heavypkg  # noqa: F401\n")
    body = "".join(f"\n\ndef test_{i}():\n    work({test_ms / 1000!r})\n" for i in range(tests))
    for n in range(files):
        with open(os.path.join(project, "tests", f"test_{n:04d}.py"), "w") as f:
            f.write("from benchwork import work\n" + body)


def passed_count(text):
    found = re.findall(r"(\d+) passed", text)
    return int(found[-1]) if found else 0


def run_once(argv, cwd):
    start = time.monotonic()
    proc = subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    wall = time.monotonic() - start
    return wall, proc.returncode, proc.stdout.decode("utf-8", "replace")


def load():
    return " ".join(f"{x:.1f}" for x in os.getloadavg())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("vorn")
    parser.add_argument("--python", default="/usr/bin/python3")
    parser.add_argument("--workers", type=int, default=len(os.sched_getaffinity(0)))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--files", type=int, default=400)
    parser.add_argument("--tests", type=int, default=25)
    parser.add_argument("--test-ms", type=float, default=2.0)
    parser.add_argument("--conftest-ms", type=float, default=300.0)
    parser.add_argument("--work", choices=sorted(WORK), default="spin")
    parser.add_argument("--project", help="use (and keep) this directory instead of a temporary one")
    parser.add_argument("--skip-plain", action="store_true", help="leave out the single pytest process")
    args = parser.parse_args()

    tmp = None
    project = args.project
    if project:
        if os.path.exists(project):
            shutil.rmtree(project)
    else:
        tmp = tempfile.mkdtemp(prefix="vorn-run-bench-")
        project = os.path.join(tmp, "project")
    generate(project, args.files, args.tests, args.test_ms, args.conftest_ms, args.work)
    total = args.files * args.tests
    n = str(args.workers)
    vorn = os.path.abspath(args.vorn)
    commands = [
        ("pytest", [args.python, "-m", "pytest", "-q"]),
        (f"pytest -n {n}", [args.python, "-m", "pytest", "-q", "-n", n]),
        (f"vorn run -n {n}", [vorn, "run", "--python", args.python, "-n", n]),
        (f"vorn run --warm -n {n}", [vorn, "run", "--python", args.python, "--warm", "-n", n]),
    ]
    if args.skip_plain:
        commands = commands[1:]

    print(f"suite: {args.files} files x {args.tests} tests = {total} tests, {args.test_ms:g} ms each ({args.work}), "
          f"conftest {args.conftest_ms:g} ms; {args.workers} workers; {len(os.sched_getaffinity(0))} CPUs")
    print(f"load average before: {load()}")
    times = {name: [] for name, _ in commands}
    try:
        for _ in range(args.runs):
            for name, argv in commands:
                wall, code, out = run_once(argv, project)
                if code != 0 or passed_count(out) != total:
                    sys.exit(f"{name}: exit code {code}, {passed_count(out)} of {total} passed\n{out[-2000:]}")
                times[name].append(wall)
    finally:
        if tmp:
            shutil.rmtree(tmp, ignore_errors=True)
    print(f"load average after:  {load()}")

    xdist = statistics.median(times[f"pytest -n {n}"])
    print(f"{'command':<24} {'median s':>9} {'min s':>8} {'max s':>8} {'vs xdist':>9}")
    for name, _ in commands:
        runs = times[name]
        median = statistics.median(runs)
        print(f"{name:<24} {median:9.2f} {min(runs):8.2f} {max(runs):8.2f} {median / xdist:9.2f}")


if __name__ == "__main__":
    main()
