"""Syntax-tree dumps made by CPython itself: the reference side of the parser's conformance harness.

Whatever CPython runs this script parses the files, and the trees are printed in the format of
CPython 3.14's `ast.dump(tree, include_attributes=True)`. Under 3.14 that is `ast.dump` itself;
older interpreters (3.12 prints empty lists and None fields that 3.14 leaves out) go through
`dump_tree`, a port of 3.14's formatting, so that every reference speaks one format.

Modes:
  cpython_dump.py FILE              the interface of vorn-pydump: prints the tree and exits 0, or
                                    prints "SyntaxError: LINE: MESSAGE" and exits 1
  cpython_dump.py --time FILE...    parses only; ends with "parsed N files, B bytes, S seconds, E errors"
  cpython_dump.py --batch LIST OUT [--full] [--prefix DIR] [--check-port]
                                    many files in one start (the way pyodide is driven): LIST holds one
                                    JSON path per line; OUT gets one JSON record per line, in LIST's
                                    order, flushed after each file so that a crash loses one file only;
                                    --check-port marks records where dump_tree and ast.dump disagree

A file is parsed from its bytes, as CPython imports it: a byte-order mark and a coding declaration
are honoured. The harness keeps files that aren't UTF-8, or that declare another encoding, out of
the comparison (see corpus.py), since vorn reads every file as UTF-8 text.

The harness imports this module for `strip_attributes` and `digest`, which it applies to our dumps
exactly as the batch mode applies them to the reference's. Runs on CPython 3.8 and later.
"""
import ast
import hashlib
import json
import re
import sys
import time
import warnings

# Deep trees are legal input; formatting them recurses once per level.
sys.setrecursionlimit(max(sys.getrecursionlimit(), 100000))

_MISSING = object()


def dump_tree(node, attributes=True):
    """3.14's ast.dump(node, include_attributes=attributes) with the other arguments at their
    defaults, on any CPython 3."""
    if isinstance(node, ast.AST):
        cls = type(node)
        parts = []
        for name in node._fields:
            try:
                value = getattr(node, name)
            except AttributeError:
                continue
            # An optional field that is absent, or a list field that is empty, is left out.
            if value is None and getattr(cls, name, _MISSING) is None:
                continue
            if isinstance(value, list) and not value:
                continue
            parts.append('%s=%s' % (name, dump_tree(value, attributes)))
        for name in node._attributes if attributes else ():
            try:
                value = getattr(node, name)
            except AttributeError:
                continue
            if value is None and getattr(cls, name, _MISSING) is None:
                continue
            parts.append('%s=%s' % (name, dump_tree(value, attributes)))
        return '%s(%s)' % (cls.__name__, ', '.join(parts))
    if isinstance(node, list):
        return '[%s]' % ', '.join(dump_tree(item, attributes) for item in node)
    return repr(node)


if sys.version_info >= (3, 14):
    def dump(tree):
        return ast.dump(tree, include_attributes=True)
else:
    dump = dump_tree


# A string literal (kept) or one position attribute with the ", " before it (dropped). Quotes only
# ever open a repr'd str or bytes value in a dump, so skipping those keeps "lineno=" inside a
# string constant intact.
_ATTRIBUTE = re.compile(
    r"""('(?:[^'\\\n]|\\.)*'|"(?:[^"\\\n]|\\.)*")|(?:, )?\b(?:end_)?(?:lineno|col_offset)=-?\d+""")


def strip_attributes(text):
    """The dump without lineno, col_offset, end_lineno and end_col_offset: ast.dump's plain form."""
    return _ATTRIBUTE.sub(r'\1', text)


def digest(text):
    return hashlib.sha256(text.encode('utf-8', 'surrogatepass')).hexdigest()[:32]


def parse(source, path):
    """The tree, or (line, message) for a file CPython rejects."""
    with warnings.catch_warnings():
        # SyntaxWarnings (invalid escapes, return in finally...) are not errors.
        warnings.simplefilter('ignore')
        try:
            return compile(source, path, 'exec', ast.PyCF_ONLY_AST, dont_inherit=True), None
        except SyntaxError as error:
            return None, (error.lineno or 0, error.msg or str(error))
        except (ValueError, MemoryError, RecursionError) as error:
            # Null bytes before 3.12, and the parser's own nesting limits.
            return None, (0, '%s: %s' % (type(error).__name__, error))


def error_line(line, message):
    return 'SyntaxError: %d: %s' % (line, ' '.join(message.split()))


def record_for(path, source, full, check_port):
    tree, error = parse(source, path)
    if error is not None:
        return {'status': 'error', 'line': error[0], 'message': error[1]}
    text = dump(tree)
    record = {'status': 'ok', 'attrs': digest(text), 'plain': digest(strip_attributes(text))}
    if full:
        record['dump'] = text
    # 3.13 already prints 3.14's format, so the port can be checked against both.
    if check_port and sys.version_info >= (3, 13) and dump_tree(tree) != ast.dump(tree, include_attributes=True):
        record['port_differs'] = True
    return record


def run_batch(list_path, out_path, full, prefix, check_port):
    with open(list_path, encoding='utf-8') as listing, open(out_path, 'w', encoding='utf-8') as out:
        for line in listing:
            path = json.loads(line)
            try:
                with open(prefix + path, 'rb') as f:
                    source = f.read()
                record = record_for(path, source, full, check_port)
            except Exception as error:  # one broken file must not cost the rest of the batch
                record = {'status': 'crash', 'message': '%s: %s' % (type(error).__name__, error)}
            record['path'] = path
            out.write(json.dumps(record) + '\n')
            out.flush()


def run_one(path):
    with open(path, 'rb') as f:
        source = f.read()
    tree, error = parse(source, path)
    if error is not None:
        sys.stdout.write(error_line(*error) + '\n')
        return 1
    sys.stdout.write(dump(tree) + '\n')
    return 0


def run_time(paths):
    sources = []
    for path in paths:
        with open(path, 'rb') as f:
            sources.append((path, f.read()))
    errors = 0
    start = time.perf_counter()
    for path, source in sources:
        if parse(source, path)[1] is not None:
            errors += 1
    seconds = time.perf_counter() - start
    total = sum(len(source) for _, source in sources)
    sys.stdout.write('parsed %d files, %d bytes, %.6f seconds, %d errors\n'
                     % (len(sources), total, seconds, errors))
    return 0


def main(argv):
    if len(argv) >= 2 and argv[0] == '--time':
        return run_time(argv[1:])
    if argv and argv[0] == '--batch':
        args = argv[1:]
        options = {'--full': False, '--check-port': False}
        prefix = ''
        positional = []
        while args:
            arg = args.pop(0)
            if arg in options:
                options[arg] = True
            elif arg == '--prefix' and args:
                prefix = args.pop(0)
            else:
                positional.append(arg)
        if len(positional) == 2:
            run_batch(positional[0], positional[1], options['--full'], prefix, options['--check-port'])
            return 0
    elif len(argv) == 1 and not argv[0].startswith('--'):
        return run_one(argv[0])
    sys.stderr.write(__doc__)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
