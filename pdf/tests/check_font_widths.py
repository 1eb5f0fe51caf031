#!/usr/bin/env python3
"""Checks that the widths of the 14 standard fonts are those of their metrics: the generator run
over the installed core-font metrics (groff's PostScript device) writes the table as it is kept.
A width off by a unit moves every line of text set in that font, and nothing else would show it.

    check_font_widths.py SOURCE_DIR

Without groff's metrics the check is skipped (77), but fails under CI=true.
"""

import glob
import os
import sys

from generated_table import compare


def main():
    source = sys.argv[1]
    if not glob.glob('/usr/share/groff/*/font/devps'):
        if os.environ.get('CI') == 'true':
            print("groff's PostScript font metrics missing under CI: install groff-base")
            return 1
        print("skipped: groff's PostScript font metrics are not installed")
        return 77
    return compare(source, 'standard_font_widths.py', 'standard_font_widths.cpp', 'metrics')


if __name__ == '__main__':
    sys.exit(main())
