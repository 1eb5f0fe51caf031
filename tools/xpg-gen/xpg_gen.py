#!/usr/bin/env python3
"""Generates C++ schema-binding classes from binding tables (.xpg files).

Usage: xpg_gen.py TABLE.xpg --out DIR [--include-prefix ooxml/binding/gen] [--batches N] [--test-batches M]
       xpg_gen.py TABLE.xpg --out DIR --constants-namespace NS

Writes DIR/<unit>.h, DIR/<unit>.cpp, DIR/<unit>_roundtrip_tests.cpp (one round-trip test per
generated class), DIR/<unit>_defaults.json (attribute defaults that are never written, for the
comparison of read and written parts) and DIR/<unit>_names.txt (every element and attribute name
per class with its byte sum; colliding sums are marked). The table format is described in README.md.
The work is done by the package beside it: xpggen.parse reads and checks the tables into the model
(xpggen.model), and the emitters write the header, the sources, the round-trip tests and the side
files. Python 3 standard library only.
"""

import argparse
import os
import sys

from xpggen.emit_header import gen_constants_header, gen_header
from xpggen.emit_side import gen_defaults, gen_names
from xpggen.emit_source import gen_sources
from xpggen.emit_tests import gen_test_sources
from xpggen.model import TableError
from xpggen.parse import check_unit, parse_table

__all__ = ['TableError', 'check_unit', 'main', 'parse_table']


def write_if_changed(path, text):
    try:
        with open(path, encoding='utf-8') as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)


def main(argv):
    ap = argparse.ArgumentParser(description='Generate schema-binding classes from a binding table.')
    ap.add_argument('table')
    ap.add_argument('--out', required=True)
    ap.add_argument('--include-prefix', default='ooxml/binding/gen')
    ap.add_argument('--batches', type=int, default=1,
                    help='translation units the classes are cut into')
    ap.add_argument('--test-batches', type=int, default=1,
                    help='translation units their round-trip tests are cut into')
    ap.add_argument('--constants-namespace',
                    help='write only <unit>_constants.h: the constants of the enumerations, in this namespace')
    args = ap.parse_args(argv)
    try:
        unit = parse_table(args.table)
        if args.constants_namespace:
            check_unit(unit, [parse_table(p) for p in unit.imports])
            os.makedirs(args.out, exist_ok=True)
            write_if_changed(os.path.join(args.out, unit.name + '_constants.h'),
                             gen_constants_header(unit, args.constants_namespace))
            return 0
        imported = [parse_table(p) for p in unit.imports]
        for imp, p in zip(imported, unit.imports):
            imp.include_prefix = unit.import_prefixes.get(p)
        for imp in imported:
            # An imported unit is checked against the units it imports itself (the chart unit
            # imports the DrawingML classes, which use the registry's enumerations).
            check_unit(imp, [x for x in imported if x is not imp and
                             os.path.abspath(x.path) in {os.path.abspath(q) for q in imp.imports}])
        check_unit(unit, imported)
        os.makedirs(args.out, exist_ok=True)
        base = os.path.join(args.out, unit.name)
        write_if_changed(base + '.h', gen_header(unit, imported, args.include_prefix))
        if args.batches < 1 or args.test_batches < 1:
            raise TableError('--batches and --test-batches must be 1 or more')
        for name, text in gen_sources(unit, args.include_prefix, args.batches).items():
            write_if_changed(os.path.join(args.out, name), text)
        for name, text in gen_test_sources(unit, args.include_prefix, args.test_batches).items():
            write_if_changed(os.path.join(args.out, name), text)
        write_if_changed(base + '_defaults.json', gen_defaults(unit))
        write_if_changed(base + '_names.txt', gen_names(unit))
    except TableError as e:
        print(f'xpg_gen: {e}', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
