#!/usr/bin/env python3
"""Tests of the model-binding copy generator: both directions from one line, renames, casts,
one-way fields, and the table errors."""

import os
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import xmap_gen  # noqa: E402

TABLE = '''
header a/b.h
namespace ooxml
using sml
alias wb ::workbook
map wb::TView TCT_View
  zoom show RId=r_id count~
  <readOnly >writeOnly
'''


def generate(table):
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, 't.xmap')
        with open(path, 'w') as f:
            f.write(textwrap.dedent(table))
        out = os.path.join(d, 't.h')
        rc = xmap_gen.main([path, '--out', out])
        return rc, open(out).read() if rc == 0 else ''


class Generation(unittest.TestCase):
    def test_both_directions_from_one_line(self):
        rc, h = generate(TABLE)
        self.assertEqual(rc, 0)
        self.assertIn('#include "a/b.h"', h)
        self.assertIn('using namespace sml;\nnamespace wb = ::workbook;', h)
        read = h[h.index('CopyFromBinding(const TCT_View& E, wb::TView& M)'):h.index('CopyToBinding')]
        write = h[h.index('CopyToBinding(const wb::TView& M, TCT_View& E)'):]
        for line in ('M.zoom = E.zoom;', 'M.show = E.show;', 'M.RId = E.r_id;',
                     'M.count = static_cast<std::remove_cvref_t<decltype(M.count)>>(E.count);',
                     'M.readOnly = E.readOnly;'):
            self.assertIn(line, read)
        for line in ('E.zoom = M.zoom;', 'E.r_id = M.RId;', 'E.writeOnly = M.writeOnly;'):
            self.assertIn(line, write)
        self.assertNotIn('writeOnly', read)
        self.assertNotIn('readOnly', write)

    def test_one_way_map_has_one_function(self):
        rc, h = generate('namespace n\nmap A B\n  <x <y=z\n')
        self.assertEqual(rc, 0)
        self.assertIn('CopyFromBinding(const B& E, A& M)', h)
        self.assertNotIn('CopyToBinding', h)

    def test_table_errors(self):
        for table in ('map A B\n  x x\n', 'map A B\n  x-y\n', '  x\n', 'map A B\n', 'bogus line\n',
                      'namespace n\nmap A B\n  x\nmap A B\n  y\n'):
            with self.subTest(table=table):
                rc, _ = generate('namespace n\n' + table if not table.startswith('namespace') else table)
                self.assertEqual(rc, 1)


if __name__ == '__main__':
    unittest.main()
