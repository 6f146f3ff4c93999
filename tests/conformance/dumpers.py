"""The two sides of a comparison: references (CPython dumping many files per start, cached) and
our dumper (a vorn-pydump-like command run once per file).

Both yield one record per distinct file content, a dict:
  {'status': 'ok', 'attrs': digest of the dump, 'plain': digest of the dump without positions}
  {'status': 'error', 'line': LINE, 'message': MESSAGE}         the file was rejected
  {'status': 'crash', 'message': ...}                          anything else: a dumper fault

A reference's records are cached in an SQLite file under the cache directory, keyed by the
reference's identity (interpreter and package versions, the dumper scripts' own hashes) and the
content's hash, so an unchanged corpus is compared again in seconds.
"""
import concurrent.futures
import ctypes
import hashlib
import json
import os
import re
import shlex
import signal
import sqlite3
import subprocess
import tempfile
import time

import corpus
import cpython_dump

HERE = os.path.dirname(os.path.abspath(__file__))
DUMP_SCRIPT = os.path.join(HERE, 'cpython_dump.py')
NODE_SCRIPT = os.path.join(HERE, 'pyodide_dump.mjs')
REPO = os.path.dirname(os.path.dirname(HERE))
DEFAULT_PYODIDE = os.path.join(REPO, '.cache', 'pyodide', 'node_modules', 'pyodide')

_ERROR_LINE = re.compile(r'SyntaxError: (\d+): (.*)')


_LIBC = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1


def _die_with_parent():
    """Run in every child: a harness killed by ctest's timeout takes its dumpers along."""
    _LIBC.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


class DumperError(Exception):
    """A dumper that cannot run at all (missing interpreter, node or pyodide)."""


def _file_hash(path):
    with open(path, 'rb') as f:
        return hashlib.sha256(f.read()).hexdigest()[:16]


class Reference:
    """CPython, under pyodide ("pyodide", 3.14) or native from pyenv ("cpython-X.Y")."""

    def __init__(self, name, pyodide_dir=DEFAULT_PYODIDE, cache_dir=None):
        self.name = name
        self.pyodide_dir = pyodide_dir
        if name == 'pyodide':
            if not os.path.isfile(os.path.join(pyodide_dir, 'pyodide.mjs')):
                raise DumperError('pyodide is not installed in %s (run scripts/setup.sh)' % pyodide_dir)
            self.prefix = ['node', NODE_SCRIPT, pyodide_dir, DUMP_SCRIPT]
            self.package_version = package_version(pyodide_dir)
        else:
            match = re.fullmatch(r'cpython-(\d+\.\d+)', name)
            python = corpus.pyenv_python(match.group(1)) if match else None
            if python is None:
                raise DumperError('no reference %r: expected "pyodide" or "cpython-X.Y" of an installed '
                                  'pyenv CPython' % name)
            self.prefix = [python, '-I', DUMP_SCRIPT, '--batch']
            self.package_version = None
        self.version = self._remembered_version(cache_dir)
        scripts = _file_hash(DUMP_SCRIPT) + (_file_hash(NODE_SCRIPT) if self.package_version else '')
        self.key = '/'.join([name, self.package_version or '', self.version, scripts])

    def _remembered_version(self, cache_dir):
        # Asking pyodide costs a whole start; its CPython is fixed by the package version.
        if self.package_version is None or cache_dir is None:
            return self._interpreter_version()
        memo = os.path.join(cache_dir, 'pyodide-%s.version' % self.package_version)
        try:
            with open(memo, encoding='utf-8') as f:
                return f.read().strip()
        except OSError:
            version = self._interpreter_version()
            os.makedirs(cache_dir, exist_ok=True)
            with open(memo, 'w', encoding='utf-8') as f:
                f.write(version + '\n')
            return version

    def _interpreter_version(self):
        if self.package_version is not None:
            command = self.prefix + ['--version']
        else:
            command = [self.prefix[0], '-c', 'import sys; print(sys.version.split()[0])']
        try:
            result = subprocess.run(command, capture_output=True, text=True, timeout=120)
        except (OSError, subprocess.TimeoutExpired) as error:
            raise DumperError('%s does not start: %s' % (self.name, error))
        if result.returncode != 0:
            raise DumperError('%s does not start: %s' % (self.name, result.stderr.strip()[-2000:]))
        return result.stdout.strip()

    def describe(self):
        if self.package_version:
            return 'pyodide %s (CPython %s)' % (self.package_version, self.version)
        return 'CPython %s (%s)' % (self.version, self.prefix[0])

    def batch(self, paths, full=False, jobs=1):
        """Records for paths, dumped now (no cache), as {path: record}; full adds 'dump'."""
        flags = ['--full'] if full else []
        return _run_batches(self, paths, flags, jobs)

    def full(self, path):
        return self.batch([path], full=True)[path]


def package_version(pyodide_dir):
    with open(os.path.join(pyodide_dir, 'package.json'), encoding='utf-8') as f:
        return json.load(f)['version']


def _split(paths, sizes, parts):
    """paths dealt into parts of about equal byte size, each in the original order."""
    loads = [0] * parts
    bins = [[] for _ in range(parts)]
    for index in sorted(range(len(paths)), key=lambda i: -sizes[i]):
        target = loads.index(min(loads))
        loads[target] += sizes[index]
        bins[target].append(index)
    return [[paths[i] for i in sorted(b)] for b in bins if b]


def _run_batches(reference, paths, flags, jobs):
    """Runs the reference over paths in up to jobs processes. A process that dies loses only the
    file it was on: that file is recorded as a crash and the rest of its share is run again."""
    results = {}
    sizes = [os.path.getsize(p) for p in paths]
    # A start of pyodide costs about as much as dumping a megabyte, so small lists get few processes.
    parts = max(1, min(jobs, len(paths), -(-sum(sizes) // 1000000)))
    pending = _split(list(paths), sizes, parts)
    with tempfile.TemporaryDirectory(prefix='vorn-conformance-') as scratch:
        round_number = 0
        while pending:
            running = []
            for index, share in enumerate(pending):
                listing = os.path.join(scratch, 'list-%d-%d' % (round_number, index))
                output = listing + '.out'
                with open(listing, 'w', encoding='utf-8') as f:
                    f.writelines(json.dumps(p) + '\n' for p in share)
                command = reference.prefix + [listing, output] + flags
                with open(listing + '.err', 'wb') as errors:
                    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=errors,
                                               preexec_fn=_die_with_parent)
                running.append((share, output, process))
            pending = []
            for share, output, process in running:
                process.wait()
                with open(output[:-len('.out')] + '.err', 'rb') as errors:
                    stderr = errors.read()
                records = _read_records(output)
                for record in records:
                    results[record.pop('path')] = record
                if len(records) < len(share):
                    if process.returncode == 0:
                        raise DumperError('%s stopped early: %s' % (reference.name,
                                                                    stderr.decode(errors='replace').strip()[-2000:]))
                    culprit = share[len(records)]
                    results[culprit] = {'status': 'crash', 'message': 'the reference died (exit %s): %s' % (
                        process.returncode, stderr.decode(errors='replace').strip()[-300:])}
                    if share[len(records) + 1:]:
                        pending.append(share[len(records) + 1:])
            round_number += 1
    return results


def _read_records(output):
    records = []
    try:
        with open(output, encoding='utf-8') as f:
            for line in f:
                if not line.endswith('\n'):
                    break  # cut short by a crash
                records.append(json.loads(line))
    except FileNotFoundError:
        pass
    return records


class Cache:
    def __init__(self, directory):
        os.makedirs(directory, exist_ok=True)
        # A quick and a full run may share the cache; the writer that comes second waits.
        self.db = sqlite3.connect(os.path.join(directory, 'references.sqlite'), timeout=600)
        self.db.execute('CREATE TABLE IF NOT EXISTS dumps (ref TEXT, hash TEXT, record TEXT, '
                        'PRIMARY KEY (ref, hash))')

    def get(self, key, hashes):
        found = {}
        rows = self.db.execute('SELECT hash, record FROM dumps WHERE ref = ?', (key,))
        wanted = set(hashes)
        for content_hash, record in rows:
            if content_hash in wanted:
                found[content_hash] = json.loads(record)
        return found

    def put(self, key, records):
        self.db.executemany('INSERT OR REPLACE INTO dumps VALUES (?, ?, ?)',
                            [(key, h, json.dumps(r)) for h, r in records.items() if r['status'] != 'crash'])
        self.db.commit()


def reference_records(reference, files, cache, jobs):
    """{hash: record} for the distinct contents of files, from the cache or dumped now.
    Also returns how many contents were dumped now and how long that took."""
    by_hash = distinct(files)
    records = cache.get(reference.key, by_hash)
    missing = {h: f for h, f in by_hash.items() if h not in records}
    start = time.monotonic()
    if missing:
        by_path = reference.batch([f.path for f in missing.values()], jobs=jobs)
        fresh = {h: by_path[f.path] for h, f in missing.items()}
        cache.put(reference.key, fresh)
        records.update(fresh)
    return records, len(missing), time.monotonic() - start


def distinct(files):
    """{hash: the first file with that content}."""
    by_hash = {}
    for f in files:
        by_hash.setdefault(f.hash, f)
    return by_hash


class Command:
    """Our dumper: a command line that, given FILE, behaves like vorn-pydump FILE."""

    def __init__(self, command_line, timeout=60):
        self.argv = shlex.split(command_line) if isinstance(command_line, str) else list(command_line)
        self.name = ' '.join(self.argv)
        self.timeout = timeout

    def describe(self):
        return self.name

    def records(self, files, jobs):
        by_hash = distinct(files)
        items = list(by_hash.items())
        with concurrent.futures.ProcessPoolExecutor(max_workers=jobs, initializer=_die_with_parent) as pool:
            futures = pool.map(_run_command, [(self.argv, f.path, self.timeout, False) for _, f in items],
                               chunksize=8)
            return {h: record for (h, _), record in zip(items, futures)}

    def full(self, path):
        return _run_command((self.argv, path, self.timeout, True))


def _run_command(task):
    argv, path, timeout, full = task
    try:
        result = subprocess.run(argv + [path], capture_output=True, timeout=timeout, preexec_fn=_die_with_parent)
    except subprocess.TimeoutExpired:
        return {'status': 'crash', 'message': 'timed out after %d s' % timeout}
    except OSError as error:
        return {'status': 'crash', 'message': 'cannot run: %s' % error}
    return interpret_output(result.returncode, result.stdout, result.stderr, full)


def interpret_output(code, stdout, stderr, full=False):
    """The record for one run of a vorn-pydump-like command."""
    try:
        text = stdout.decode('utf-8')
    except UnicodeDecodeError:
        return {'status': 'crash', 'message': 'exit %d with output that is not UTF-8' % code}
    if text.endswith('\n'):
        text = text[:-1]
    if code == 0 and text and '\n' not in text:
        record = {'status': 'ok', 'attrs': cpython_dump.digest(text),
                  'plain': cpython_dump.digest(cpython_dump.strip_attributes(text))}
        if full:
            record['dump'] = text
        return record
    match = _ERROR_LINE.fullmatch(text)
    if code == 1 and match:
        return {'status': 'error', 'line': int(match.group(1)), 'message': match.group(2)}
    what = 'killed by signal %d' % -code if code < 0 else 'exit %d' % code
    detail = (stderr.decode('utf-8', 'replace').strip() or text.strip())[-300:]
    return {'status': 'crash', 'message': '%s: %s' % (what, detail) if detail else what}


def make(spec, pyodide_dir, timeout, cache_dir=None):
    """An existing file (run as FILE PATH), a reference name ("pyodide", "cpython-3.13") or a command line."""
    if os.path.isfile(spec):
        return Command([spec], timeout)
    if spec == 'pyodide' or re.fullmatch(r'cpython-\d+\.\d+', spec):
        return Reference(spec, pyodide_dir, cache_dir)
    argv = shlex.split(spec)
    if not argv:
        raise DumperError('empty dumper command')
    return Command(argv, timeout)
