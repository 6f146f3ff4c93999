#!/usr/bin/env python3
"""Parsing speed on CPython 3.13's standard library: CPython's own parser, and ours beside it.

  bench/parse_speed.py                          CPython only
  bench/parse_speed.py --ours BUILD/vorn-pydump CPython, then ours on the same files, and the ratio

CPython is pyenv's newest 3.13 (--python picks another X.Y). In one process it reads every file,
then times compile(source, path, "exec", ast.PyCF_ONLY_AST) over all of them. Ours is run as
`OURS --time FILE...`, which parses every file on one thread and ends with the line
"parsed N files, B bytes, S seconds, E errors" (vorn-pydump, or a benchmark binary that takes the
same arguments and prints the same line); its peak resident memory is reported too. Each side runs
--repeat times and the fastest run counts. The files are the standard library's .py files, test
suites included, less site-packages and the few files that are not UTF-8 (vorn reads UTF-8 only).
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'conformance'))
import corpus  # noqa: E402

_SUMMARY = re.compile(r'parsed (\d+) files, (\d+) bytes, ([0-9.eE+-]+) seconds, (\d+) errors')


def time_cpython(listing, repeat):
    """Runs inside the measured CPython: one process, sources read first, best of repeat."""
    import ast
    import warnings
    warnings.simplefilter('ignore')
    with open(listing, encoding='utf-8') as f:
        paths = json.load(f)
    sources = []
    for path in paths:
        with open(path, 'rb') as f:
            sources.append((path, f.read()))
    best, errors = None, 0
    for _ in range(repeat):
        errors = 0
        start = time.perf_counter()
        for path, source in sources:
            try:
                compile(source, path, 'exec', ast.PyCF_ONLY_AST, dont_inherit=True)
            except (SyntaxError, ValueError, MemoryError, RecursionError):
                errors += 1
        seconds = time.perf_counter() - start
        best = seconds if best is None else min(best, seconds)
    print(json.dumps({'files': len(sources), 'bytes': sum(len(s) for _, s in sources),
                      'seconds': best, 'errors': errors}))


def stdlib_files(short):
    for name, directory in corpus.pyenv_stdlibs():
        if name == 'stdlib-' + short:
            files = corpus.load(corpus.walk_root(name, directory, ('site-packages',)))
            kept = [f.path for f in files if f.category != corpus.NOT_UTF8]
            return kept, len(files) - len(kept)
    raise SystemExit('parse_speed: pyenv has no CPython %s' % short)


def run_ours(ours, paths, repeat):
    """Our best run; its peak resident memory comes from the child's own rusage."""
    best = None
    peak_kb = 0
    for _ in range(repeat):
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            process = subprocess.Popen([ours, '--time', *paths], stdout=out, stderr=err)
            _, status, usage = os.wait4(process.pid, 0)
            process.returncode = os.waitstatus_to_exitcode(status)
            peak_kb = max(peak_kb, usage.ru_maxrss)
            out.seek(0)
            err.seek(0)
            stdout, stderr = out.read(), err.read()
        lines = stdout.decode('utf-8', 'replace').strip().splitlines()
        match = _SUMMARY.fullmatch(lines[-1]) if lines else None
        if not match:
            raise SystemExit('parse_speed: %s --time printed no summary line (exit %d): %s'
                             % (ours, process.returncode, stderr.decode('utf-8', 'replace')[-1000:]))
        run = dict(zip(('files', 'bytes', 'seconds', 'errors'),
                       (int(match.group(1)), int(match.group(2)), float(match.group(3)), int(match.group(4)))))
        if best is None or run['seconds'] < best['seconds']:
            best = run
    best['peak_mb'] = peak_kb / 1024.0
    return best


def speed(run):
    return run['bytes'] / 1e6 / run['seconds'] if run['seconds'] > 0 else float('inf')


def main(argv):
    if len(argv) == 3 and argv[0] == '--cpython-worker':
        time_cpython(argv[1], int(argv[2]))
        return 0
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--ours', help='vorn-pydump, or a benchmark binary taking --time FILE...')
    parser.add_argument('--python', default='3.13', help='the CPython X.Y to measure and whose standard library to parse')
    parser.add_argument('--repeat', type=int, default=3, help='runs per side; the fastest counts')
    args = parser.parse_args(argv)

    python = corpus.pyenv_python(args.python)
    if python is None:
        raise SystemExit('parse_speed: pyenv has no CPython %s' % args.python)
    paths, skipped = stdlib_files(args.python)
    version = subprocess.run([python, '-c', 'import sys; print(sys.version.split()[0])'],
                             capture_output=True, text=True, check=True).stdout.strip()
    print('corpus: CPython %s standard library, %d files, %.1f MB (%d files that are not UTF-8 left out)'
          % (version, len(paths), sum(os.path.getsize(p) for p in paths) / 1e6, skipped))

    with tempfile.NamedTemporaryFile('w', suffix='.json', encoding='utf-8') as listing:
        json.dump(paths, listing)
        listing.flush()
        result = subprocess.run([python, '-I', os.path.abspath(__file__), '--cpython-worker', listing.name,
                                 str(args.repeat)], capture_output=True, text=True, check=True)
    cpython = json.loads(result.stdout)
    print('CPython %s compile(..., ast.PyCF_ONLY_AST): %.3f s, %.2f MB/s, %d errors (best of %d, one thread)'
          % (version, cpython['seconds'], speed(cpython), cpython['errors'], args.repeat))
    if not args.ours:
        return 0

    ours = run_ours(os.path.abspath(args.ours), paths, args.repeat)
    if ours['files'] != len(paths) or ours['bytes'] != cpython['bytes']:
        print('warning: ours parsed %d files, %d bytes; CPython %d files, %d bytes'
              % (ours['files'], ours['bytes'], cpython['files'], cpython['bytes']))
    print('ours %s: %.3f s, %.2f MB/s, %d errors (best of %d, one thread)'
          % (args.ours, ours['seconds'], speed(ours), ours['errors'], args.repeat))
    source_mb = ours['bytes'] / 1e6
    print('ours peak memory: %.1f MB, %.2f MB per MB of source' % (ours['peak_mb'], ours['peak_mb'] / source_mb))
    print('ratio: ours is %.1fx CPython %s' % (speed(ours) / speed(cpython), version))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
