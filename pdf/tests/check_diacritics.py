#!/usr/bin/env python3
"""Checks that the table of diacritic compositions is the one the Unicode Character Database gives:
the generator run over this Python's unicodedata writes the table as it is kept. A pair off by a
mark composes the wrong letter, and only a reader of that language would see it.

    check_diacritics.py SOURCE_DIR

Where this Python carries another version of the database than the table was made from, the check
is skipped (77), but fails under CI=true.
"""

import os
import re
import sys
import unicodedata

from generated_table import compare


def main():
    source = sys.argv[1]
    with open(os.path.join(source, 'diacritic_compositions.cpp'), encoding='utf-8') as f:
        kept = f.read().splitlines()
    made_from = re.search(r'Unicode Character Database (\S+);', kept[0] if kept else '')
    if not made_from or made_from.group(1) != unicodedata.unidata_version:
        why = (f"the table was made from the Unicode Character Database {made_from.group(1) if made_from else '?'}, "
               f"this Python carries {unicodedata.unidata_version}")
        if os.environ.get('CI') == 'true':
            print(why + ' (under CI)')
            return 1
        print('skipped: ' + why)
        return 77
    return compare(source, 'diacritics.py', 'diacritic_compositions.cpp', 'database')


if __name__ == '__main__':
    sys.exit(main())
