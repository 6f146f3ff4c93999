#!/usr/bin/env python3
"""Times `vorn collect --count` against `python -m pytest --collect-only -q`.

    compare_collect.py VORN [--python /usr/bin/python3] [--project DIR] [--runs 5]

Without --project, a synthetic project is generated into a temporary
directory (gen_collect_project.py: 2,000 test files, about 125,000 tests).
vorn runs with one thread (VORN_NUM_THREADS=1) and with all of them; each
figure is the best of --runs runs, with the CPU time and peak memory of that
run. pytest runs once. Prints the test counts, the times, the ratios and
vorn's files per second. The machine's load average is printed too: on a
busy machine wall times say more about the neighbours than about vorn.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def run(argv, cwd, env=None):
    """(wall seconds, cpu seconds, peak KiB, stdout) of one run."""
    start = time.monotonic()
    proc = subprocess.Popen(argv, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    out = proc.stdout.read()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss, out.decode("utf-8", "replace"), proc.returncode


def best(argv, cwd, env, runs):
    results = [run(argv, cwd, env) for _ in range(runs)]
    return min(results, key=lambda r: r[0])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("vorn")
    parser.add_argument("--python", default="/usr/bin/python3")
    parser.add_argument("--project")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()

    tmp = None
    project = args.project
    if not project:
        tmp = tempfile.mkdtemp(prefix="vorn-collect-bench-")
        project = os.path.join(tmp, "project")
        subprocess.run([sys.executable, os.path.join(HERE, "gen_collect_project.py"), project], check=True)
    try:
        files = sum(1 for d, _, names in os.walk(project) for n in names if n.startswith("test_") and n.endswith(".py"))
        vorn = os.path.abspath(args.vorn)
        one = dict(os.environ, VORN_NUM_THREADS="1")
        all_threads = dict(os.environ)
        all_threads.pop("VORN_NUM_THREADS", None)
        run([vorn, "collect", "--count"], project, all_threads)  # warm the page cache
        v1 = best([vorn, "collect", "--count"], project, one, args.runs)
        vn = best([vorn, "collect", "--count"], project, all_threads, args.runs)
        env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
        py = run([args.python, "-m", "pytest", "--collect-only", "-q", "-p", "no:cacheprovider"], project, env)
        pytest_count = next((line.split()[0] for line in reversed(py[3].splitlines())
                             if " collected" in line or "tests collected" in line), "?")

        print(f"project: {project} ({files} test files)")
        print(f"load average: {' '.join(f'{x:.1f}' for x in os.getloadavg())} on {os.cpu_count()} CPUs")
        print(f"vorn tests: {vn[3].strip()}   pytest tests: {pytest_count}")
        print(f"vorn, all threads: {vn[0] * 1000:8.1f} ms wall {vn[1] * 1000:8.1f} ms cpu {vn[2] / 1024:6.1f} MiB peak"
              f"   {files / vn[0]:9.0f} files/s")
        print(f"vorn, one thread:  {v1[0] * 1000:8.1f} ms wall {v1[1] * 1000:8.1f} ms cpu {v1[2] / 1024:6.1f} MiB peak"
              f"   {files / v1[0]:9.0f} files/s")
        print(f"pytest:            {py[0] * 1000:8.1f} ms wall {py[1] * 1000:8.1f} ms cpu {py[2] / 1024:6.1f} MiB peak")
        print(f"ratio pytest/vorn: {py[0] / vn[0]:.1f}x with all threads, {py[0] / v1[0]:.1f}x with one thread"
              f" (cpu time: {py[1] / max(v1[1], 1e-9):.1f}x)")
    finally:
        if tmp:
            shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
