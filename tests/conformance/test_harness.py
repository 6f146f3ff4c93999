"""Tests of the conformance harness itself: the parts whose faults would hide parser faults
(position stripping, encoding classification, reading our dumper's output, the bar, crash
recovery of reference batches) and one end-to-end run against the pyodide reference."""
import ast
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest
from contextlib import redirect_stdout

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import conformance  # noqa: E402
import corpus  # noqa: E402
import cpython_dump  # noqa: E402
import dumpers  # noqa: E402

TRICKY_SOURCE = textwrap.dedent('''\
    s = "lineno=1, col_offset=2"
    t = 'it\\'s , end_lineno=3' + "say \\"end_col_offset=4\\""
    b = b', lineno=5'
    def f(lineno=6, *, col_offset=7): return f(lineno=8)
    pass
    x = [{}, (), "(", ")", '[', "]"]
    y = f"{s!r:>{len(t)}} lineno=9"
''')


class StripAttributesTest(unittest.TestCase):
    def test_matches_a_dump_made_without_positions(self):
        tree = ast.parse(TRICKY_SOURCE)
        self.assertEqual(cpython_dump.strip_attributes(cpython_dump.dump_tree(tree)),
                         cpython_dump.dump_tree(tree, attributes=False))

    def test_keeps_position_texts_inside_string_constants(self):
        plain = cpython_dump.strip_attributes(cpython_dump.dump_tree(ast.parse(TRICKY_SOURCE)))
        for text in ["'lineno=1, col_offset=2'", "b', lineno=5'", "arg='lineno'"]:
            self.assertIn(text, plain)
        self.assertNotRegex(plain, r'\((?:end_)?(?:lineno|col_offset)=\d')

    def test_nodes_with_only_positions_become_empty_calls(self):
        self.assertEqual(cpython_dump.strip_attributes(
            'Module(body=[Pass(lineno=1, col_offset=0, end_lineno=1, end_col_offset=4)])'),
            'Module(body=[Pass()])')


class DumpTreeTest(unittest.TestCase):
    def test_leaves_out_empty_lists_and_absent_optional_fields_but_not_none_constants(self):
        tree = ast.parse('def f(): return None\nclass C: pass\n')
        self.assertEqual(cpython_dump.dump_tree(tree, attributes=False),
                         "Module(body=[FunctionDef(name='f', args=arguments(), "
                         "body=[Return(value=Constant(value=None))]), ClassDef(name='C', body=[Pass()])])")


class ClassifyTest(unittest.TestCase):
    CASES = [
        (b'x = 1\n', corpus.COMPARED),
        (b'\xef\xbb\xbfx = "\xc3\xa9"\n', corpus.COMPARED),
        (b'# -*- coding: utf-8 -*-\nx = "\xc3\xa9"\n', corpus.COMPARED),
        (b'# coding=utf8\nx = "\xc3\xa9"\n', corpus.COMPARED),
        (b'# -*- coding: latin-1 -*-\nx = 1\n', corpus.COMPARED),
        (b'#!/usr/bin/env python\n# vim: set fileencoding=cp1252 :\nx = 1\n', corpus.COMPARED),
        (b'# coding: latin-1\nx = "\xc3\xa9"\n', corpus.OTHER_ENCODING),
        (b'#!/usr/bin/env python\n# coding: latin-1\nx = "\xc3\xa9"\n', corpus.OTHER_ENCODING),
        (b'x = 1\n# coding: latin-1\ny = "\xc3\xa9"\n', corpus.COMPARED),
        (b'# coding: no-such-codec\nx = 1\n', corpus.OTHER_ENCODING),
        (b'# coding: utf-16\nx = 1\n', corpus.OTHER_ENCODING),
        (b'\xef\xbb\xbf# coding: utf8\nx = 1\n', corpus.OTHER_ENCODING),
        (b'\xef\xbb\xbf# coding: utf-8\nx = 1\n', corpus.COMPARED),
        (b'x = "\xe9"\n', corpus.NOT_UTF8),
        (b'# coding: latin-1\nx = "\xe9"\n', corpus.NOT_UTF8),
    ]

    def test_cases(self):
        for data, expected in self.CASES:
            with self.subTest(data=data):
                self.assertEqual(corpus.classify(data), expected)


class InterpretOutputTest(unittest.TestCase):
    def test_cases(self):
        dump = b'Module(body=[Pass(lineno=1, col_offset=0, end_lineno=1, end_col_offset=4)])\n'
        cases = [
            (0, dump, b'', 'ok', None),
            (1, b'SyntaxError: 3: expected \':\'\n', b'', 'error', 3),
            (1, b'error: something else\n', b'', 'crash', None),
            (0, b'', b'', 'crash', None),
            (0, dump + dump, b'', 'crash', None),
            (2, dump, b'', 'crash', None),
            (-11, b'', b'', 'crash', None),
            (101, b'', b'vorn: invariant failed\n', 'crash', None),
            (0, b'Module(body=[Constant(value=\'\xff\')])', b'', 'crash', None),
        ]
        for code, stdout, stderr, status, line in cases:
            with self.subTest(code=code, stdout=stdout):
                record = dumpers.interpret_output(code, stdout, stderr)
                self.assertEqual(record['status'], status)
                if line is not None:
                    self.assertEqual(record['line'], line)
        ok = dumpers.interpret_output(0, dump, b'')
        self.assertEqual(ok['plain'], cpython_dump.digest('Module(body=[Pass()])'))
        self.assertIn('signal 11', dumpers.interpret_output(-11, b'', b'')['message'])


class FakeFile:
    def __init__(self, name):
        self.name = name
        self.path = '/nowhere/' + name


class TallyTest(unittest.TestCase):
    OK = {'status': 'ok', 'attrs': 'a', 'plain': 'p'}

    def tally(self, pairs):
        tally = conformance.Tally()
        for index, (ref, ours) in enumerate(pairs):
            tally.add(FakeFile('f%d' % index), ref, ours)
        return tally

    def error(self, line):
        return {'status': 'error', 'line': line, 'message': 'invalid syntax'}

    def test_positions_may_differ_on_one_file_in_a_thousand(self):
        moved = dict(self.OK, attrs='b')
        self.assertTrue(self.tally([(self.OK, self.OK)] * 999 + [(self.OK, moved)]).meets_bar())
        self.assertFalse(self.tally([(self.OK, self.OK)] * 998 + [(self.OK, moved)] * 2).meets_bar())

    def test_every_tree_must_match_without_positions(self):
        tally = self.tally([(self.OK, self.OK)] * 9999 + [(self.OK, dict(self.OK, plain='q', attrs='b'))])
        self.assertFalse(tally.meets_bar())
        self.assertEqual([m[0] for m in tally.mismatches], [conformance.TREE_DIFFERS])

    def test_error_lines_may_differ_on_one_file_in_twenty(self):
        same = (self.error(3), self.error(3))
        other = (self.error(3), self.error(4))
        self.assertTrue(self.tally([same] * 19 + [other]).meets_bar())
        self.assertFalse(self.tally([same] * 18 + [other] * 2).meets_bar())

    def test_a_reference_error_without_a_line_agrees_with_any_line(self):
        tally = self.tally([(self.error(0), self.error(7))])
        self.assertEqual((tally.same_line, tally.mismatches), (1, []))

    def test_acceptance_disagreements_and_crashes_fail(self):
        crash = {'status': 'crash', 'message': 'exit 101'}
        for pair, kind in [((self.OK, self.error(1)), conformance.REJECTS_VALID),
                           ((self.error(1), self.OK), conformance.ACCEPTS_INVALID),
                           ((self.OK, crash), conformance.CRASH),
                           ((self.error(1), crash), conformance.CRASH)]:
            with self.subTest(kind=kind):
                tally = self.tally([(self.OK, self.OK)] * 5000 + [pair])
                self.assertFalse(tally.meets_bar())
                self.assertEqual(tally.mismatches[0][0], kind)

    def test_reference_crashes_are_left_out_and_reported(self):
        tally = self.tally([(self.OK, self.OK), ({'status': 'crash', 'message': 'died'}, self.OK)])
        self.assertTrue(tally.meets_bar())
        self.assertEqual(tally.accepted, 1)
        self.assertIn('warning: the reference crashed on 1 files', '\n'.join(conformance.summary_lines(tally)))


class PrettyTest(unittest.TestCase):
    def test_one_field_per_line_and_nothing_lost(self):
        text = cpython_dump.dump_tree(ast.parse(TRICKY_SOURCE))
        lines = conformance.pretty(text)
        self.assertGreater(len(lines), 50)
        self.assertEqual(re.sub(r'\s+', '', ''.join(lines)), re.sub(r'\s+', '', text))
        self.assertIn("        value='lineno=1, col_offset=2',", lines)


class BatchRecoveryTest(unittest.TestCase):
    """A reference process that dies costs the file it was on, and no other."""

    def test_a_dying_process_loses_one_file(self):
        with tempfile.TemporaryDirectory() as scratch:
            wrapper = os.path.join(scratch, 'dying_dump.py')
            with open(wrapper, 'w') as f:
                f.write(textwrap.dedent('''\
                    import os, sys
                    sys.path.insert(0, %r)
                    import cpython_dump
                    real = cpython_dump.record_for
                    def record_for(path, *args):
                        if 'boom' in path:
                            os._exit(3)
                        return real(path, *args)
                    cpython_dump.record_for = record_for
                    sys.exit(cpython_dump.main(sys.argv[1:]))
                    ''' % HERE))
            paths = []
            for name in ['a.py', 'boom.py', 'c.py', 'd_error.py', 'e.py']:
                path = os.path.join(scratch, name)
                with open(path, 'w') as f:
                    f.write('def (:\n' if 'error' in name else 'x = 1\n')
                paths.append(path)

            class Dying:
                name = 'dying'
                prefix = [sys.executable, wrapper, '--batch']

            records = dumpers._run_batches(Dying, paths, [], jobs=1)
        self.assertEqual({os.path.basename(p): r['status'] for p, r in records.items()},
                         {'a.py': 'ok', 'boom.py': 'crash', 'c.py': 'ok', 'd_error.py': 'error', 'e.py': 'ok'})
        self.assertIn('exit 3', records[paths[1]]['message'])


class CacheTest(unittest.TestCase):
    def test_keeps_records_per_reference_and_never_crashes(self):
        with tempfile.TemporaryDirectory() as scratch:
            cache = dumpers.Cache(scratch)
            cache.put('ref-a', {'h1': {'status': 'ok', 'attrs': 'x', 'plain': 'y'},
                                'h2': {'status': 'crash', 'message': 'died'}})
            cache.put('ref-b', {'h1': {'status': 'error', 'line': 2, 'message': 'm'}})
            again = dumpers.Cache(scratch)
            self.assertEqual(again.get('ref-a', ['h1', 'h2', 'h3']), {'h1': {'status': 'ok', 'attrs': 'x', 'plain': 'y'}})
            self.assertEqual(again.get('ref-b', ['h1'])['h1']['line'], 2)


PYODIDE_READY = os.path.isfile(os.path.join(dumpers.DEFAULT_PYODIDE, 'pyodide.mjs')) and shutil.which('node')


@unittest.skipUnless(PYODIDE_READY, 'pyodide is not installed (scripts/setup.sh installs it)')
class EndToEndTest(unittest.TestCase):
    """The whole harness, with this interpreter running cpython_dump.py as "ours"."""

    def run_harness(self, cache, names, *extra):
        files = [os.path.join(corpus.SNIPPETS, name) for name in names]
        out = io.StringIO()
        with redirect_stdout(out):
            code = conformance.main(['--ours', '%s %s' % (sys.executable, cpython_dump.__file__),
                                     '--cache', cache, '--files', *files, *extra])
        return code, out.getvalue()

    def test_agreement_passes_and_disagreement_fails_with_details(self):
        with tempfile.TemporaryDirectory() as cache:
            code, report = self.run_harness(cache, ['statements.py', 'py2_print_error.py', 'dedent_error.py'])
            self.assertEqual(code, 0, report)
            self.assertRegex(report, r'accepted by the reference +1\n')
            self.assertRegex(report, r'same error line +2 +100\.00%')
            self.assertIn('PASS', report)

            # 3.14 forms that older interpreters reject or read differently.
            code, report = self.run_harness(cache, ['tstrings.py', 'except_star.py', 'statements.py'], '--list')
            self.assertEqual(code, 1, report)
            self.assertIn('rejected a valid file\tgiven:tstrings.py', report)
            # statements.py came from the cache this time.
            self.assertIn('reference: pyodide', report)
            self.assertIn('dumped 2 contents', report.split('\n')[1])

    def test_port_matches_ast_dump_of_3_14_on_the_snippets(self):
        with tempfile.TemporaryDirectory() as scratch:
            listing, output = os.path.join(scratch, 'list'), os.path.join(scratch, 'out')
            names = sorted(n for n in os.listdir(corpus.SNIPPETS) if n.endswith('.py'))
            with open(listing, 'w') as f:
                f.writelines(json.dumps(os.path.join(corpus.SNIPPETS, n)) + '\n' for n in names)
            subprocess.run(['node', dumpers.NODE_SCRIPT, dumpers.DEFAULT_PYODIDE, dumpers.DUMP_SCRIPT,
                            listing, output, '--check-port'], check=True, timeout=300)
            with open(output) as f:
                records = [json.loads(line) for line in f]
        self.assertEqual(len(records), len(names))
        for name, record in zip(names, records):
            with self.subTest(name=name):
                self.assertNotIn('port_differs', record)
                # The snippets' names say whether CPython 3.14 must reject them.
                self.assertEqual(record['status'], 'error' if name.endswith('_error.py') else 'ok', record)


if __name__ == '__main__':
    unittest.main()
