#!/usr/bin/env python3
"""The format check on a small repository: a file laid out otherwise is named, files outside the
scope are not looked at, a scope it cannot use is an error, a shallow clone without the scope's
commit checks every file, and files checked in batches are each judged on their own."""

import contextlib
import io
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import check_format  # noqa: E402

STYLE = 'BasedOnStyle: Google\nColumnLimit: 120\n'
FORMATTED = 'int Twice(int x) { return 2 * x; }\n'
UNFORMATTED = 'int  Twice( int x ){return 2*x;}\n'


def git(root, *args):
    subprocess.run(['git', *args], cwd=root, check=True, capture_output=True)


class CheckFormat(unittest.TestCase):
    def setUp(self):
        if not any(shutil.which(p) for p in check_format.PROGRAMS):
            if os.environ.get('CI') == 'true':
                self.fail('clang-format missing under CI: install clang-format (scripts/bootstrap)')
            self.skipTest('clang-format is not installed')
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        git(self.root, 'init', '-q')
        git(self.root, 'config', 'user.email', 't@example.invalid')
        git(self.root, 'config', 'user.name', 't')
        self.write('.clang-format', STYLE)
        self.write('old.cpp', UNFORMATTED)  # laid out otherwise before the base
        self.write('notes.txt', UNFORMATTED)  # no C++ source
        git(self.root, 'add', '.')
        git(self.root, 'commit', '-q', '-m', 'base')

    def tearDown(self):
        self.dir.cleanup()

    def write(self, name, text):
        with open(os.path.join(self.root, name), 'w') as f:
            f.write(text)

    def check(self, scope):
        out, err = io.StringIO(), io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
            rc = check_format.main(['--source', self.root, '--scope', scope])
        return rc, out.getvalue() + err.getvalue()

    def test_scopes(self):
        self.write('new.cpp', FORMATTED)
        self.write('changed.h', FORMATTED)
        git(self.root, 'add', 'changed.h')
        # (scope, status, words the report holds, words it must not)
        cases = [
            ('all', 1, ['old.cpp:1:', '1 not formatted'], ['new.cpp:', 'notes.txt']),
            ('HEAD', 0, ['2 file(s) checked, 0 not formatted'], ['old.cpp']),
            ('off', 0, ['off'], ['checked,']),
            ('no-such-commit', 2, ['git diff'], []),
        ]
        for scope, status, present, absent in cases:
            with self.subTest(scope=scope):
                rc, report = self.check(scope)
                self.assertEqual(rc, status, report)
                for w in present:
                    self.assertIn(w, report)
                for w in absent:
                    self.assertNotIn(w, report)

    def test_a_change_since_the_base_is_checked(self):
        self.write('old.cpp', FORMATTED + 'int  Half( int x ){return x/2;}\n')
        rc, report = self.check('HEAD')
        self.assertEqual(rc, 1, report)
        self.assertIn('old.cpp:2:', report)
        self.write('old.cpp', FORMATTED)
        self.assertEqual(self.check('HEAD')[0], 0)

    def test_a_shallow_clone_without_the_base_checks_every_file(self):
        base = subprocess.run(['git', 'rev-parse', 'HEAD'], cwd=self.root, capture_output=True, text=True,
                              check=True).stdout.strip()
        self.write('new.cpp', FORMATTED)
        git(self.root, 'add', 'new.cpp')
        git(self.root, 'commit', '-q', '-m', 'after the base')
        with tempfile.TemporaryDirectory() as clone:
            git(clone, 'clone', '-q', '--depth', '1', 'file://' + self.root, '.')
            out, err = io.StringIO(), io.StringIO()
            with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
                rc = check_format.main(['--source', clone, '--scope', base])
            report = out.getvalue() + err.getvalue()
        self.assertEqual(rc, 1, report)
        # old.cpp is older than the base: only the whole tree finds it.
        for w in ['not in this shallow clone', 'old.cpp:1:', '2 file(s) checked, 1 not formatted']:
            self.assertIn(w, report)

    def test_each_file_of_a_batch_is_judged_on_its_own(self):
        self.write('old.cpp', FORMATTED)
        # (file, laid out as the formatter would)
        files = [('a.cpp', True), ('b.cpp', False), ('c d.h', True), ('e.cpp', True), ('f.h', False)]
        for name, formatted in files:
            self.write(name, FORMATTED if formatted else UNFORMATTED)
        git(self.root, 'add', '.')
        batch = check_format.BATCH
        check_format.BATCH = 2
        try:
            rc, report = self.check('all')
        finally:
            check_format.BATCH = batch
        self.assertEqual(rc, 1, report)
        self.assertIn('6 file(s) checked, 2 not formatted', report)
        for name, formatted in files:
            with self.subTest(name=name):
                if formatted:
                    self.assertNotIn(name + ':', report)
                else:
                    self.assertIn(name + ':1:', report)

    def test_a_style_the_formatter_refuses_is_an_error(self):
        self.write('.clang-format', 'BasedOnStyle: Google\nColumnLimit: wide\n')
        self.write('old.cpp', FORMATTED)
        rc, report = self.check('all')
        self.assertEqual(rc, 2, report)
        self.assertIn('failed on', report)


if __name__ == '__main__':
    unittest.main()
