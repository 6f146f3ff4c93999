#!/usr/bin/env python3
"""Compares `vorn collect` with `python -m pytest --collect-only -q` on a project.

    collect_agreement.py VORN PROJECT_DIR [--python /usr/bin/python3] [--probe] [--show 30]
                         [--pytest-list FILE] [-- ARGS...]

Both run in PROJECT_DIR with the same ARGS (none: each tool's own default
roots). The only normalisation is the one vorn's rules explain: a test that
vorn lists under its plain name (its parametrization can only be known when
pytest runs) stands for every one of pytest's parametrized cases of it, so a
pytest ID "X[...]" counts as matched by vorn's "X". pytest is run with
-p no:cacheprovider and PYTHONDONTWRITEBYTECODE=1; run it on a copy of a
project you do not want touched anyway (conftest code does run).

With --probe, vorn is given --python too, so that it leaves out what pytest
skips through module-level importorskip calls and import guards.

With --pytest-cache FILE, pytest's output is read from FILE when it exists and
written there otherwise (collecting a large suite takes minutes).

Also prints the IDs vorn prints that pytest lacks, under the rule a user
relies on: each ID vorn prints must be one pytest collects, or the plain name
of a test whose parametrized cases pytest lists. Files that pytest failed to
collect (an "ERROR collecting" section) are left out of that count and named.

Prints the counts, the agreement (IDs in both / IDs in either), the files
whose IDs differ, and up to --show IDs missing on each side.
"""
import argparse
import collections
import os
import re
import subprocess
import sys


def vorn_ids(vorn, project, args):
    proc = subprocess.run([vorn, "collect", *args], cwd=project, capture_output=True)
    if proc.returncode != 0:
        sys.exit(f"vorn collect failed ({proc.returncode}): {proc.stderr.decode(errors='replace')}")
    return [line for line in proc.stdout.decode("utf-8", "replace").splitlines() if line]


def pytest_output(python, project, args, cache):
    if cache and os.path.exists(cache):
        with open(cache, encoding="utf-8", errors="replace") as f:
            return f.read(), None
    env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
    proc = subprocess.run([python, "-m", "pytest", "--collect-only", "-q", "-p", "no:cacheprovider", *args],
                          cwd=project, capture_output=True, env=env)
    text = proc.stdout.decode("utf-8", "replace")
    if cache:
        with open(cache, "w", encoding="utf-8") as f:
            f.write(text)
    return text, proc.returncode


def pytest_ids(text):
    ids = []
    for line in text.splitlines():
        if not line.strip():
            break
        if "::" in line:
            ids.append(line)
    return ids


def errored_files(text):
    files = set()
    for line in text.splitlines():
        match = re.match(r"^_+ ERROR collecting (.+?) _+$", line)
        if match:
            files.add(match.group(1))
    return files


def base_of(node_id):
    name = node_id.rfind("::")
    bracket = node_id.find("[", name if name >= 0 else 0)
    return node_id if bracket < 0 else node_id[:bracket]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("vorn")
    parser.add_argument("project")
    parser.add_argument("--python", default="/usr/bin/python3")
    parser.add_argument("--probe", action="store_true", help="give vorn --python as well")
    parser.add_argument("--show", type=int, default=30)
    parser.add_argument("--pytest-cache", help="read pytest's output from this file, or write it there")
    parser.add_argument("args", nargs="*")
    opts = parser.parse_args()

    vorn_args = (["--python", opts.python] if opts.probe else []) + opts.args
    ours = set(vorn_ids(os.path.abspath(opts.vorn), opts.project, vorn_args))
    output, code = pytest_output(opts.python, opts.project, opts.args, opts.pytest_cache)
    theirs_raw = pytest_ids(output)
    errored = errored_files(output)
    theirs = set()
    for node_id in theirs_raw:
        base = base_of(node_id)
        theirs.add(base if node_id not in ours and base in ours else node_id)

    both = ours & theirs
    only_vorn = sorted(ours - theirs)
    only_pytest = sorted(theirs - ours)
    either = ours | theirs
    print(f"project: {opts.project}")
    print(f"vorn: {len(ours)} ids; pytest: {len(theirs_raw)} ids ({len(theirs)} after normalisation; exit {code})")
    print(f"agreement: {len(both)} / {len(either)} = {100.0 * len(both) / max(len(either), 1):.2f}%")
    print(f"only vorn: {len(only_vorn)}; only pytest: {len(only_pytest)}")
    raw = set(theirs_raw)
    parametrized = {base_of(i) for i in theirs_raw if base_of(i) != i}
    lacking = sorted(i for i in ours if i not in raw and i not in parametrized)
    lacking_ok = [i for i in lacking if i.split("::", 1)[0] not in errored]
    print(f"vorn IDs pytest lacks: {len(lacking_ok)}"
          f" (and {len(lacking) - len(lacking_ok)} in {len(errored)} files pytest failed to collect)")
    known = raw | parametrized
    wrong_ids = [i for i in lacking_ok if base_of(i) in known]
    print(f"  of which wrong parametrize IDs of tests pytest collects: {len(wrong_ids)};"
          f" IDs of tests pytest does not collect at all: {len(lacking_ok) - len(wrong_ids)}")
    for node_id in lacking_ok[: opts.show]:
        print(f"  lacks {node_id}{'  (wrong id)' if node_id in wrong_ids else ''}")
    per_file = collections.Counter(i.split("::", 1)[0] for i in only_vorn + only_pytest)
    if per_file:
        print("files that differ (ids):")
        for path, n in per_file.most_common(opts.show):
            print(f"  {n:6}  {path}")
    for title, ids in (("only vorn", only_vorn), ("only pytest", only_pytest)):
        if ids:
            print(f"{title} (first {min(len(ids), opts.show)}):")
            for node_id in ids[: opts.show]:
                print(f"  {node_id}")


if __name__ == "__main__":
    main()
