#!/usr/bin/env python3
"""Compares our parser's tree dumps with CPython's, file by file, over a corpus of real code.

  conformance.py --ours BUILD/vorn-pydump                 the whole corpus against CPython 3.14
  conformance.py --ours BUILD/vorn-pydump --quick         the committed quick subset
  conformance.py --ours cpython-3.13 --reference pyodide  two CPythons against each other
  conformance.py --ours "python3 cpython_dump.py" --files a.py dir/ --show 10

--ours is a command that, given FILE, behaves like vorn-pydump FILE, or the name of a reference.
The exit code is 1 when ours falls below the bar: every file the reference accepts must be
accepted with a tree identical without positions, at least 99.9% of them identical with positions;
every file it rejects must be rejected, at least 95% of them on the same line (where CPython names
no line, as for null bytes, any line agrees). Files are counted once per distinct content. 2 means
the comparison could not run.
"""
import argparse
import difflib
import os
import re
import sys
import time

import corpus
import cpython_dump
import dumpers

HERE = os.path.dirname(os.path.abspath(__file__))
QUICK_LIST = os.path.join(HERE, 'quick_files.txt')

ATTRS_BAR = 0.999
LINE_BAR = 0.95

# Kinds of mismatch, worst first: the order in which they are shown.
CRASH = 'ours crashed'
REJECTS_VALID = 'rejected a valid file'
ACCEPTS_INVALID = 'accepted an invalid file'
TREE_DIFFERS = 'tree differs'
POSITIONS_DIFFER = 'positions differ'
LINE_DIFFERS = 'error line differs'
KINDS = [CRASH, REJECTS_VALID, ACCEPTS_INVALID, TREE_DIFFERS, POSITIONS_DIFFER, LINE_DIFFERS]


class Tally:
    def __init__(self):
        self.accepted = self.accepted_by_us = self.same_plain = self.same_attrs = 0
        self.rejected = self.rejected_by_us = self.same_line = 0
        self.reference_crashes = []
        self.mismatches = []  # (kind, file, reference record, our record)

    def add(self, source, ref, ours):
        if ref['status'] == 'crash':
            self.reference_crashes.append((source, ref))
            return
        if ref['status'] == 'ok':
            self.accepted += 1
            if ours['status'] == 'ok':
                self.accepted_by_us += 1
                if ours['plain'] != ref['plain']:
                    return self.mismatches.append((TREE_DIFFERS, source, ref, ours))
                self.same_plain += 1
                if ours['attrs'] != ref['attrs']:
                    return self.mismatches.append((POSITIONS_DIFFER, source, ref, ours))
                self.same_attrs += 1
                return
            kind = REJECTS_VALID if ours['status'] == 'error' else CRASH
            return self.mismatches.append((kind, source, ref, ours))
        self.rejected += 1
        if ours['status'] == 'error':
            self.rejected_by_us += 1
            # CPython gives some errors no line (null bytes): any line of ours agrees with none.
            if ours['line'] == ref['line'] or ref['line'] == 0:
                self.same_line += 1
                return
            return self.mismatches.append((LINE_DIFFERS, source, ref, ours))
        kind = ACCEPTS_INVALID if ours['status'] == 'ok' else CRASH
        self.mismatches.append((kind, source, ref, ours))

    def meets_bar(self):
        return (self.accepted_by_us == self.accepted and self.same_plain == self.accepted
                and self.same_attrs >= ATTRS_BAR * self.accepted
                and self.rejected_by_us == self.rejected and self.same_line >= LINE_BAR * self.rejected)

    def sorted_mismatches(self):
        return sorted(self.mismatches, key=lambda m: (KINDS.index(m[0]), m[1].name))


def _share(part, whole):
    return '%7.2f%%' % (100.0 * part / whole) if whole else '      -'


def summary_lines(tally):
    rows = [
        ('accepted by the reference', tally.accepted, None, ''),
        ('  accepted by us', tally.accepted_by_us, tally.accepted, '(bar 100%)'),
        ('  identical without positions', tally.same_plain, tally.accepted, '(bar 100%)'),
        ('  identical with positions', tally.same_attrs, tally.accepted, '(bar %g%%)' % (ATTRS_BAR * 100)),
        ('rejected by the reference', tally.rejected, None, ''),
        ('  rejected by us', tally.rejected_by_us, tally.rejected, '(bar 100%)'),
        ('  same error line', tally.same_line, tally.rejected, '(bar %g%%)' % (LINE_BAR * 100)),
    ]
    lines = []
    for label, count, whole, bar in rows:
        share = _share(count, whole) if whole is not None else ' ' * 8
        lines.append(('%-32s %7d %s  %s' % (label, count, share, bar)).rstrip())
    counts = {}
    for kind, _, _, _ in tally.mismatches:
        counts[kind] = counts.get(kind, 0) + 1
    if counts:
        lines.append('mismatches: ' + ', '.join('%d %s' % (counts[k], k) for k in KINDS if k in counts))
    if tally.reference_crashes:
        lines.append('warning: the reference crashed on %d files, left out: %s' % (
            len(tally.reference_crashes), ', '.join(f.name for f, _ in tally.reference_crashes[:5])))
    return lines


# --- showing differences -------------------------------------------------------------------------

_TOKEN = re.compile(r"""'(?:[^'\\\n]|\\.)*'|"(?:[^"\\\n]|\\.)*"|, |[()\[\]]|[^'"()\[\],]+|,""")


def pretty(dump):
    """The one-line dump as one node or field per line, indented by depth, for line diffs."""
    lines, current, depth = [], '', 0
    tokens = _TOKEN.findall(dump)
    for index, token in enumerate(tokens):
        following = tokens[index + 1] if index + 1 < len(tokens) else ''
        if token in ('(', '['):
            current += token
            if following not in (')', ']'):
                lines.append(current)
                depth += 1
                current = '  ' * depth
        elif token in (')', ']'):
            if current.strip() and not current.endswith(('(', '[')):
                lines.append(current)
                depth -= 1
                current = '  ' * depth + token
            else:
                current += token
        elif token == ', ':
            lines.append(current + ',')
            current = '  ' * depth
        else:
            current += token
    if current.strip():
        lines.append(current)
    return lines


def source_line(path, number):
    try:
        with open(path, 'rb') as f:
            lines = f.read().split(b'\n')
    except OSError:
        return ''
    if 1 <= number <= len(lines):
        return lines[number - 1].decode('utf-8', 'replace').rstrip()
    return ''


def describe_error(record, path):
    text = 'SyntaxError: %d: %s' % (record['line'], record['message'])
    line = source_line(path, record['line'])
    return [text] + (['    | ' + line] if line else [])


def tree_diff(ref_dump, our_dump, positions, limit):
    if not positions:
        ref_dump, our_dump = cpython_dump.strip_attributes(ref_dump), cpython_dump.strip_attributes(our_dump)
    diff = list(difflib.unified_diff(pretty(ref_dump), pretty(our_dump), 'reference', 'ours', n=3, lineterm=''))
    if len(diff) > limit:
        diff = diff[:limit] + ['... (%d more diff lines)' % (len(diff) - limit)]
    return [line if len(line) <= 240 else line[:240] + '...' for line in diff]


def show_mismatches(mismatches, reference, ours, limit):
    """Details of the given mismatches; the dumps of tree differences are fetched again in full."""
    wanted = [m[1].path for m in mismatches if m[0] in (TREE_DIFFERS, POSITIONS_DIFFER)]
    ref_full = reference.batch(wanted, full=True) if wanted else {}
    out = []
    for kind, source, ref, mine in mismatches:
        out.append('')
        out.append('== %s: %s  (%s)' % (kind, source.name, source.path))
        if kind in (TREE_DIFFERS, POSITIONS_DIFFER):
            our_full = ours.full(source.path)
            ref_dump = ref_full.get(source.path, {}).get('dump')
            if ref_dump is None or 'dump' not in our_full:
                out.append('   (the dumps could not be fetched again)')
                continue
            out += ['   ' + line for line in tree_diff(ref_dump, our_full['dump'], kind == POSITIONS_DIFFER, limit)]
        elif kind == CRASH:
            out.append('   ours: ' + mine['message'])
            if ref['status'] == 'error':
                out += ['   reference: ' + line for line in describe_error(ref, source.path)]
        elif kind == REJECTS_VALID:
            out += ['   ours: ' + line for line in describe_error(mine, source.path)]
        else:
            out += ['   reference: ' + line for line in describe_error(ref, source.path)]
            if mine['status'] == 'error':
                out += ['   ours:      ' + line for line in describe_error(mine, source.path)]
    return out


# --- the run -------------------------------------------------------------------------------------

def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--ours', required=True,
                        help='our dumper: a command run as CMD FILE, or a reference name (pyodide, cpython-X.Y)')
    parser.add_argument('--reference', default='pyodide', help='pyodide (CPython 3.14, default) or cpython-X.Y')
    scope = parser.add_mutually_exclusive_group()
    scope.add_argument('--quick', action='store_true', help='the quick subset: quick_files.txt and the snippets')
    scope.add_argument('--files', nargs='+', metavar='PATH', help='these files and directories only')
    parser.add_argument('--cache', default=os.path.join(dumpers.REPO, 'build', 'conformance'),
                        help='directory for cached reference dumps (default: build/conformance)')
    parser.add_argument('--pyodide', default=dumpers.DEFAULT_PYODIDE, help='the installed pyodide package')
    parser.add_argument('--jobs', type=int, default=len(os.sched_getaffinity(0)))
    parser.add_argument('--timeout', type=int, default=60, help='seconds our dumper may take per file')
    parser.add_argument('--show', type=int, default=5, metavar='N', help='show the first N differences')
    parser.add_argument('--diff-lines', type=int, default=40, metavar='N', help='longest diff shown')
    parser.add_argument('--list', action='store_true', help='list every mismatch, one per line')
    return parser.parse_args(argv)


def select_files(args, out):
    if args.files:
        return corpus.explicit_corpus(args.files)
    stdlib_314 = None
    try:
        stdlib_314 = corpus.pyodide_stdlib(args.pyodide, args.cache, dumpers.package_version(args.pyodide))
    except OSError:
        out.append('warning: no pyodide in %s: the 3.14 standard library is left out' % args.pyodide)
    roots = corpus.all_roots(stdlib_314)
    if args.quick:
        files, missing_roots, missing_files = corpus.quick_corpus(roots, QUICK_LIST)
        if missing_roots:
            out.append('warning: not on this machine, left out of the quick subset: ' + ', '.join(missing_roots))
        if missing_files:
            out.append('warning: %d files of the quick subset are not on this machine' % missing_files)
        return files
    return corpus.full_corpus(roots)


def corpus_line(files):
    compared = [f for f in files if f.category == corpus.COMPARED]
    distinct = dumpers.distinct(compared)
    left_out = {}
    for f in dumpers.distinct(files).values():
        if f.category != corpus.COMPARED:
            left_out[f.category] = left_out.get(f.category, 0) + 1
    text = 'corpus: %d files, %.1f MB; compared: %d distinct contents, %.1f MB' % (
        len(files), sum(f.size for f in files) / 1e6, len(distinct), sum(f.size for f in distinct.values()) / 1e6)
    if left_out:
        text += '; left out: ' + ', '.join('%d %s' % (n, k) for k, n in sorted(left_out.items()))
    return text


def run(args):
    out = []
    reference = dumpers.make(args.reference, args.pyodide, args.timeout, args.cache)
    if not isinstance(reference, dumpers.Reference):
        raise dumpers.DumperError('--reference must be pyodide or cpython-X.Y')
    ours = dumpers.make(args.ours, args.pyodide, args.timeout, args.cache)
    files = select_files(args, out)
    compared = [f for f in files if f.category == corpus.COMPARED]
    out.append(corpus_line(files))
    cache = dumpers.Cache(args.cache)
    ref_records, dumped, seconds = dumpers.reference_records(reference, compared, cache, args.jobs)
    out.append('reference: %s; dumped %d contents in %.1f s, the rest from the cache'
               % (reference.describe(), dumped, seconds))
    if isinstance(ours, dumpers.Reference):
        our_records, dumped, seconds = dumpers.reference_records(ours, compared, cache, args.jobs)
        out.append('ours: %s; dumped %d contents in %.1f s, the rest from the cache'
                   % (ours.describe(), dumped, seconds))
    else:
        start = time.monotonic()
        our_records = ours.records(compared, args.jobs)
        out.append('ours: %s; dumped %d contents in %.1f s'
                   % (ours.describe(), len(our_records), time.monotonic() - start))
    print('\n'.join(out), flush=True)

    tally = Tally()
    for content_hash, source in sorted(dumpers.distinct(compared).items(), key=lambda item: item[1].name):
        tally.add(source, ref_records[content_hash], our_records[content_hash])
    print()
    print('\n'.join(summary_lines(tally)))
    mismatches = tally.sorted_mismatches()
    if args.list:
        print()
        for kind, source, _, _ in mismatches:
            print('%s\t%s\t%s' % (kind, source.name, source.path))
    if mismatches and args.show > 0:
        print('\n'.join(show_mismatches(mismatches[:args.show], reference, ours, args.diff_lines)))
        if len(mismatches) > args.show:
            print('\n(%d more; --list lists them all, --show N shows more)' % (len(mismatches) - args.show))
    verdict = tally.meets_bar()
    print('\n%s' % ('PASS: at or above the bar' if verdict else 'FAIL: below the bar'))
    return 0 if verdict else 1


def main(argv):
    args = parse_args(argv)
    try:
        return run(args)
    except dumpers.DumperError as error:
        print('conformance: %s' % error, file=sys.stderr)
        return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
