#!/usr/bin/python3
"""Reads an .xls workbook with xlrd and prints "ms cells sum chars peak": the time of the reading,
the cells holding a value, the sum of the numbers (formula results included), the length of the
texts (UTF-16 units) and the process's resident peak in KiB.

    peers.py xlrd FILE             xlrd, formatting off (the default)
    peers.py xlrd-formatting FILE  xlrd with formatting_info=True (XF, FONT, FORMAT records read)
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from peer_figures import own_peak_kib, units  # noqa: E402


def xlrd_read(path, formatting):
    import xlrd
    cells = chars = 0
    total = 0.0
    start = time.perf_counter()
    book = xlrd.open_workbook(path, formatting_info=formatting)
    for sheet in book.sheets():
        for r in range(sheet.nrows):
            types = sheet.row_types(r)
            values = sheet.row_values(r)
            for t, v in zip(types, values):
                if t == xlrd.XL_CELL_NUMBER:
                    cells += 1
                    total += v
                elif t == xlrd.XL_CELL_TEXT:
                    cells += 1
                    chars += units(v)
                elif t in (xlrd.XL_CELL_BOOLEAN, xlrd.XL_CELL_ERROR, xlrd.XL_CELL_DATE):
                    cells += 1
    book.release_resources()
    return (time.perf_counter() - start) * 1000, cells, total, chars


def main():
    which, path = sys.argv[1], sys.argv[2]
    if which == "xlrd":
        result = xlrd_read(path, False)
    elif which == "xlrd-formatting":
        result = xlrd_read(path, True)
    else:
        sys.exit("unknown peer " + which)
    print("%.1f %d %.17g %d %d" % (result + (own_peak_kib(),)))


if __name__ == "__main__":
    main()
