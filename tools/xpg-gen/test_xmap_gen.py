#!/usr/bin/env python3
"""Tests of the model-binding copy generator: both directions from one line, renames, casts,
one-way fields, and the table errors."""

import contextlib
import io
import os
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import xmap_gen  # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, '..', '..'))

# The binding classes the tables below map, as a binding table declares them.
BINDING = '''
unit b namespace=ooxml::b
class TCT_View elem=view
  attr zoom zoom int
  attr show show bool
  attr r_id r:id string
  attr count count int
  attr readOnly readOnly bool
  attr writeOnly writeOnly bool
  child pane pane TCT_Pane opt
class TCT_Pane elem=pane
  attr x x int
  attr y y int
'''

TABLE = '''
header a/b.h
namespace ooxml
using sml
alias wb ::workbook
binding b.xpg
map wb::TView TCT_View
  zoom show RId=r_id count~
  <readOnly >writeOnly
  hand pane
  unkept pane the test has no place for it
'''


def generate(table):
    """xmap_gen's status, its header and what it said."""
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, 'b.xpg'), 'w') as f:
            f.write(BINDING)
        path = os.path.join(d, 't.xmap')
        with open(path, 'w') as f:
            f.write(textwrap.dedent(table))
        out = os.path.join(d, 't.h')
        err = io.StringIO()
        with contextlib.redirect_stderr(err):
            rc = xmap_gen.main([path, '--out', out])
        if rc != 0:
            return rc, '', err.getvalue()
        with open(out) as f:
            return rc, f.read(), err.getvalue()


class Generation(unittest.TestCase):
    def test_both_directions_from_one_line(self):
        rc, h, _ = generate(TABLE)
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
        rc, h, _ = generate('namespace n\nbinding b.xpg\nmap A TCT_Pane\n  <x <z=y\n')
        self.assertEqual(rc, 0)
        self.assertIn('CopyFromBinding(const TCT_Pane& E, A& M)', h)
        self.assertIn('M.z = E.y;', h)
        self.assertNotIn('CopyToBinding', h)

    def test_table_errors(self):
        for table in ('map A TCT_Pane\n  x x\n', 'map A TCT_Pane\n  x-y\n', '  x\n', 'map A TCT_Pane\n',
                      'bogus line\n', 'map A TCT_Pane\n  x\nmap A TCT_Pane\n  x\n'):
            with self.subTest(table=table):
                rc, _, _ = generate('namespace n\nbinding b.xpg\n' + table)
                self.assertEqual(rc, 1)

    def test_every_binding_member_is_placed(self):
        # (what, the lines of the map of TCT_View, words the message must hold)
        full = '  zoom show RId=r_id count~ readOnly writeOnly\n'
        cases = [
            ('a member dropped', '  zoom RId=r_id count~ readOnly writeOnly\n  hand pane\n',
             ['t.xmap:3', 'neither mapped nor listed by hand: show']),
            ('a child forgotten', full, ['neither mapped nor listed by hand: pane']),
            ('a mapped member the class lacks', full + '  zoomScale\n  hand pane\n', ['TCT_View has no member zoomScale']),
            ('a hand member the class lacks', full + '  hand pane panes\n', ['TCT_View has no member panes']),
            ('mapped and by hand', full + '  hand pane zoom\n', ['TCT_View.zoom is mapped and listed by hand']),
            ('by hand twice', full + '  hand pane pane\n', ['pane is listed by hand twice']),
        ]
        for what, lines, words in cases:
            with self.subTest(what):
                rc, _, err = generate('namespace n\nbinding b.xpg\nmap A TCT_View\n' + lines)
                self.assertEqual(rc, 1)
                for w in words:
                    self.assertIn(w, err)
        for table, words in (('namespace n\nmap A TCT_View\n' + full, ['no binding line']),
                             ('namespace n\nbinding b.xpg\nmap A TCT_Grid\n  x\n',
                              ['TCT_Grid is no class of the binding tables']),
                             ('namespace n\nbinding b.xpg x\nmap A x::TCT_Pane\n  x\n', ['prefix ends in "::"']),
                             ('namespace n\nbinding none.xpg\nmap A TCT_Pane\n  x\n', ['t.xmap:2'])):
            with self.subTest(table=table):
                rc, _, err = generate(table)
                self.assertEqual(rc, 1)
                for w in words:
                    self.assertIn(w, err)

    def test_hand_members_give_round_trip_cases(self):
        full = 'namespace n\nbinding b.xpg\nmap A TCT_View\n  zoom show RId=r_id count~ readOnly writeOnly\n'
        # A member with two forms has a case for each.
        table = full + ('  hand pane\n  in worksheet <a><view zoom="2" @/></a><b/>\n'
                        '  sample pane <pane x="1"/>\n  sample pane <pane x="1:2"/>\n')
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, 'b.xpg'), 'w') as f:
                f.write(BINDING)
            path = os.path.join(d, 't.xmap')
            with open(path, 'w') as f:
                f.write(table)
            out = os.path.join(d, 'cases.inc')
            self.assertEqual(xmap_gen.main([path, '--out', os.path.join(d, 't.h'), '--cases', out]), 0)
            with open(out) as f:
                rows = [line for line in f.read().splitlines() if line.startswith('{')]
            self.assertEqual(rows, [
                '{"TCT_View", "pane", "worksheet", R"xml(<a><view zoom="2"><pane x="1"/></view></a><b/>)xml"},',
                '{"TCT_View", "pane", "worksheet", R"xml(<a><view zoom="2"><pane x="1:2"/></view></a><b/>)xml"},'])
        self.assertEqual(xmap_gen.place('<a><view @/></a>', 'zoom="3"'), '<a><view zoom="3"/></a>')
        # (what, the lines after the mapped members, words the message must hold)
        cases = [
            ('a hand member without a sample', '  hand pane\n', ['neither a sample nor a reason: pane']),
            ('a sample of a mapped member', '  hand pane\n  unkept pane x\n  in worksheet <v @/>\n  sample zoom zoom="1"\n',
             ['TCT_View.zoom has a sample or reason but is not listed by hand']),
            ('samples without a place', '  hand pane\n  sample pane <pane/>\n', ['has samples but no "in" line']),
            ('a place without its mark', '  hand pane\n  in worksheet <v/>\n  sample pane <pane/>\n', ['"in" takes a part']),
            ('a part of no kind', '  hand pane\n  in chart <v @/>\n  sample pane <pane/>\n', ['"in" takes a part']),
            ('a sample and a reason', '  hand pane\n  in worksheet <v @/>\n  sample pane <pane/>\n  unkept pane x\n',
             ['pane of TCT_View has a sample or reason already']),
            ('a reason and a sample', '  hand pane\n  in worksheet <v @/>\n  unkept pane x\n  sample pane <pane/>\n',
             ['pane of TCT_View has a sample or reason already']),
            ('two reasons', '  hand pane\n  unkept pane x\n  unkept pane y\n',
             ['pane of TCT_View has a sample or reason already']),
        ]
        for what, lines, words in cases:
            with self.subTest(what):
                rc, _, err = generate(full + lines)
                self.assertEqual(rc, 1)
                for w in words:
                    self.assertIn(w, err)

    def test_a_field_dropped_from_the_worksheet_table_fails(self):
        # The .xlsx worksheet table without showZeros: nothing else would notice that the sheet
        # view's zero display is no longer read or written.
        path = os.path.join(ROOT, 'ooxml', 'xlsx', 'tables', 'worksheet.xmap')
        with open(path, encoding='utf-8') as f:
            text = f.read()
        self.assertIn(' showZeros ', text)
        for table, status in ((text, 0), (text.replace(' showZeros ', ' ', 1), 1)):
            with tempfile.TemporaryDirectory() as d:
                # Beside the original, so that its binding line finds the binding table.
                copy = os.path.join(os.path.dirname(path), f'.test_{os.getpid()}.xmap')
                try:
                    with open(copy, 'w', encoding='utf-8') as f:
                        f.write(table)
                    err = io.StringIO()
                    with contextlib.redirect_stderr(err):
                        rc = xmap_gen.main([copy, '--out', os.path.join(d, 'maps.h')])
                finally:
                    os.remove(copy)
                self.assertEqual(rc, status, err.getvalue())
                if status:
                    self.assertIn('TCT_SheetView members neither mapped nor listed by hand: showZeros', err.getvalue())


if __name__ == '__main__':
    unittest.main()
