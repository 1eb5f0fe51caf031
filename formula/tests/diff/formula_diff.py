#!/usr/bin/python3
"""Differential test of the formula engine against LibreOffice Calc, with Gnumeric as the third
opinion where the two differ.

    /usr/bin/python3 formula_diff.py --engine PATH [--keep DIR] [--verbose] SEED COUNT

Generates COUNT cases from SEED. A case is a typed sheet "Data" (numbers, texts, numbers stored as
text, booleans, blanks, errors, dates), a few random formulas of one family (math, statistics, text
and formats, dates, lookups, conditions and databases over whole columns and unions, element-wise
arrays, defined names of cells and areas, absolute and relative, and totals over columns holding
totals; any argument may be an error or left empty) on "Data" below the grid or on a sheet "Calc",
and edit steps on "Data" (write, insert or delete rows or columns, clear), each followed by a fresh
calculation. Every formula is compared after every calculation. A share of the cases (drawn from a
stream of their own, so that a seed's other cases stay as they were) hold a table on "Data", a
header row and maybe a totals row, and formulas in its rows that name it by its name or its display
name (Table1[Col], Sales[[#This Row],[Col]], Sales[#Totals], ...); LibreOffice gets each of those
formulas with the table's references written as the areas they name.

Each case also takes the .xls road: the engine builds it as a workbook of the .xls version (its
formulas compiled into the format's tokens), writes it as .xls, reads it back and calculates it
from the tokens read. Where that road's value differs from the typed one, the disagreement is one
of the .xls road (LibreOffice plays no part in it), classified by the lines of the table whose
conditions hold "xls-road". The .xls format cannot hold a reference to a table: its compiler refuses
those formulas, and the table cases count on the typed road only.

The engine runs the cases in one process (formula_diff_engine); LibreOffice runs them in one
headless office driven through python3-uno (its connection is the bench's, bench/formula_eval).
The states where they disagree are built again by LibreOffice as sheets of one workbook, which
Gnumeric recalculates (ssconvert --recalc) in one run. A disagreement is then classified against
accepted_deviations.tsv (beside this script); the ones outside it are printed with their formula,
inputs, steps and the three values, and make the exit status 1.
"""
import argparse
import bisect
import concurrent.futures
import datetime
import math
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time
import warnings

# Gnumeric's files have no default style, which openpyxl notes. The filter is set once for the
# process: catch_warnings() is not safe in the threads that read Gnumeric's workbooks side by side.
warnings.filterwarnings("ignore", message="Workbook contains no default style")

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))

DATA, CALC = 0, 1
SHEET_NAMES = ["Data", "Calc"]
GRID_COLS, GRID_ROWS = 6, 12  # the typed grid A1:F12
DB_COL, DB_ROWS = 7, 9  # the database H1:J9 (a header row and eight records)
CRIT_COL = 11  # its criteria L1:N3
FORMULA_COL, FORMULA_ROW = 15, 19  # formulas on "Data" start at P20
# The table of the "tables" cases: R15:T23 (a header row and eight records, the formulas' rows among
# them), with a totals row 24 or not.
TABLE_COL, TABLE_ROW, TABLE_RECORDS = 17, 14, 8
TABLE_HEADS = ["Item", "Amount", "Qty"]
TABLE_NAME, TABLE_DISPLAY = "Table1", "Sales"  # formulas name it by either
# The table's names in other letters, with the characters a reference to a column escapes with "'"
# ("[", "]", "#" and "'"), or with a line break: (name, display name, column names in TABLE_HEADS'
# order, defined names of Calc over a column's records as (name, column)). The first is the plain
# one above.
TABLE_SCRIPTS = [
    (TABLE_NAME, TABLE_DISPLAY, TABLE_HEADS, []),
    ("表1", "销售", ["项目", "金额", "数量"], [("项目列", 0), ("金额列", 1)]),
    ("売上表", "売上", ["品目", "金額", "数量"], [("金額範囲", 1)]),
    ("Table1", "Sales", ["Item's", "Amt [kg]", "#Qty"], [("Qté", 2)]),
    ("Table1", "Sales", ["Item", "Amount\nper kg", "Qty"], []),  # a line break in a column's name
]
TABLE_SHARE = 0.08  # the share of cases that are "tables" cases
GNUMERIC_STATES = 100  # disagreeing states per workbook given to Gnumeric

# ---------------------------------------------------------------------------------------------
# Cases


def col_name(c):
    s = ""
    c += 1
    while c:
        c, r = divmod(c - 1, 26)
        s = chr(65 + r) + s
    return s


def a1(c, r):
    return "%s%d" % (col_name(c), r + 1)


class Cell:
    """A typed input: kind n (number), s (text), b (boolean) or f (a formula, for the error
    inputs), with its content."""

    def __init__(self, kind, content):
        self.kind, self.content = kind, content

    def show(self):
        if self.kind == "n":
            return repr(self.content)
        if self.kind == "s":
            return "'" + self.content
        if self.kind == "b":
            return "TRUE" if self.content else "FALSE"
        return "=" + self.content


class Case:
    def __init__(self, ident, family):
        self.id = ident
        self.family = family
        self.names = []  # (name, definition): names of the sheet "Calc", relative to its A1
        self.cells = {}  # (sheet, col, row) -> Cell
        self.formulas = []  # [sheet, col, row, text]: positions follow the edits
        # A table of "Data" (a "tables" case): whether it has a totals row; None without one. Its
        # formulas reach LibreOffice with the table's references written as the areas they name
        # (lo_texts, one per formula), which edits move as they move the table.
        self.totals = None
        self.table = TABLE_SCRIPTS[0]  # its names (one of TABLE_SCRIPTS)
        self.lo_texts = []
        self.steps = []  # edits: (op, args...)

    def lo_text(self, i):
        return self.lo_texts[i] if self.lo_texts else self.formulas[i][3]

    def table_line(self):
        last = TABLE_ROW + TABLE_RECORDS + (1 if self.totals else 0)
        return "%s (%s) %s:%s, columns %s, %s" % (self.table[0], self.table[1], a1(TABLE_COL, TABLE_ROW),
                                     a1(TABLE_COL + len(TABLE_HEADS) - 1, last), " | ".join(self.table[2]),
                                     "with a totals row" if self.totals else "without a totals row")

    def inputs(self):
        return " ".join("%s=%s" % (a1(c, r), cell.show())
                        for (s, c, r), cell in sorted(self.cells.items(), key=lambda kv: (kv[0][2], kv[0][1])))


class Generator:
    TEXTS = ["abc", "Apple", "apple pie", "b", "x y", " pad ", "A1", "TRUE", "c", "Zebra", "a*c", "10 kg"]
    NUMERIC_TEXTS = ["12", "3.5", "-4", "1e3", "0", " 7"]
    ERRORS = ["1/0", "NA()", "SQRT(-1)", "\"x\"+1", "INDEX(A1:A2,5)"]
    FAMILIES = ["math", "statistics", "text", "dates", "lookups", "conditions", "databases", "arrays", "names",
                "subtotals"]
    # Names of "Calc" (their formulas stand in its column A): absolute, and relative to Calc!A1, so
    # that the formula in Calc!A{n} reads Data!B{n} through RelCell.
    NAMES = [("AbsCell", "Data!$B$2"), ("AbsArea", "Data!$A$1:$A$12"), ("AbsCols", "Data!$C:$D"),
             ("RelCell", "Data!B1"), ("RelArea", "Data!B1:B3"), ("RelRows", "Data!$E1:$F2")]
    SUBTOTAL_COL = 6  # column G: numbers with totals among them

    def __init__(self, seed):
        self.rng = random.Random(seed)
        # The "tables" cases draw from a stream of their own, so that the other cases of a seed stay
        # what they were before tables were made.
        self.table_rng = random.Random("tables %d" % seed)

    def pick(self, seq):
        return seq[self.rng.randrange(len(seq))]

    def chance(self, p):
        return self.rng.random() < p

    # --- inputs
    def number(self):
        r = self.rng.random()
        if r < 0.45:
            return float(self.rng.randint(-20, 100))
        if r < 0.75:
            return round(self.rng.uniform(-50, 200), 2)
        if r < 0.85:
            return 0.0
        if r < 0.92:
            return float(self.rng.randint(36526, 46000)) + (self.pick([0, 0.25, 0.5, 0.75]))
        return self.pick([1e6, 0.001, -0.5, 2.5, 1234567.891])

    def value(self, main):
        """A typed cell, mostly of the column's main kind; None is a blank."""
        kind = main if self.chance(0.7) else self.pick(["n", "s", "t", "b", "blank", "e"])
        if kind == "n":
            return Cell("n", self.number())
        if kind == "d":
            return Cell("n", float(self.rng.randint(36526, 46000)) + self.pick([0, 0, 0.5, 0.3125]))
        if kind == "s":
            return Cell("s", self.pick(self.TEXTS))
        if kind == "t":
            return Cell("s", self.pick(self.NUMERIC_TEXTS))
        if kind == "b":
            return Cell("b", self.chance(0.5))
        if kind == "e":
            return Cell("f", self.pick(self.ERRORS))
        return None

    def fill(self, case):
        mains = ["n", "n", "s", "d", "n", self.pick(["n", "s", "b", "t"])]
        for c in range(GRID_COLS):
            for r in range(GRID_ROWS):
                v = self.value(mains[c]) if not self.chance(0.12) else None
                if v:
                    case.cells[(DATA, c, r)] = v
        if case.family == "databases" or self.chance(0.2):
            self.database(case)

    def database(self, case):
        heads = ["Name", "Sales", "Qty"]
        for k, h in enumerate(heads):
            case.cells[(DATA, DB_COL + k, 0)] = Cell("s", h)
        blank = self.rng.randrange(1, DB_ROWS) if self.chance(0.4) else -1
        for r in range(1, DB_ROWS):
            if r == blank:
                continue
            name = Cell("s", self.pick(["a", "b", "c", "ab", "B"])) if self.chance(0.9) else self.value("n")
            if name:
                case.cells[(DATA, DB_COL, r)] = name
            for k in (1, 2):
                v = self.value("n") if self.chance(0.85) else None
                if v:
                    case.cells[(DATA, DB_COL + k, r)] = v
        # criteria: one or two fields, one or two rows
        fields = self.rng.sample(heads + (["Nmae"] if self.chance(0.1) else []), self.pick([1, 1, 2]))
        for k, f in enumerate(fields):
            case.cells[(DATA, CRIT_COL + k, 0)] = Cell("s", f)
            for r in range(1, self.pick([2, 2, 3])):
                if self.chance(0.85):
                    case.cells[(DATA, CRIT_COL + k, r)] = Cell("s", self.criterion_text(f != "Name"))
        self.crit_cols = len(fields)

    def criterion_text(self, numeric):
        if numeric:
            return self.pick([">10", "<=50", "<>0", "=20", "30", ">=-5", "<>"])
        return self.pick(["a", "b*", "<>a", "=ab", "?", "c", ">a", ""]) or "a"

    # --- references (prefix given by the formula's sheet)
    def sheet(self, text):
        return ("Data!" + text) if self.on_calc else text

    def cell(self):
        c, r = self.rng.randrange(GRID_COLS), self.rng.randrange(GRID_ROWS)
        return self.sheet(("$" if self.chance(0.15) else "") + col_name(c) + ("$" if self.chance(0.15) else "") +
                          str(r + 1))

    def area(self, one_col=False):
        c1 = self.rng.randrange(GRID_COLS)
        c2 = c1 if one_col or self.chance(0.6) else min(GRID_COLS - 1, c1 + self.rng.randrange(3))
        r1 = self.rng.randrange(GRID_ROWS - 2)
        r2 = min(GRID_ROWS - 1, r1 + 1 + self.rng.randrange(GRID_ROWS))
        return self.sheet("%s:%s" % (a1(c1, r1), a1(c2, r2)))

    def column(self):
        c = self.rng.randrange(GRID_COLS)
        return self.sheet("%s:%s" % (col_name(c), col_name(c)))

    def union(self):
        return "(%s,%s)" % (self.area(), self.area())

    def ranges(self, union=True):
        """Something a function walks: an area, a whole column or a union."""
        r = self.rng.random()
        if r < 0.5:
            return self.area()
        if r < 0.8 or not union:
            return self.column()
        return self.union()

    def error(self):
        return self.pick(["NA()", "1/0", "#N/A", "#VALUE!", "#REF!", "#NUM!", "#DIV/0!", "SQRT(-1)", "#NULL!"])

    def num(self, lo=-20, hi=100, ints=False):
        """A numeric argument: a literal, a cell, a small expression, sometimes an error or a text."""
        r = self.rng.random()
        if r < 0.05:
            return self.error()
        if r < 0.45:
            v = self.rng.randint(lo, hi) if ints or self.chance(0.6) else round(self.rng.uniform(lo, hi), 2)
            return str(v) if v >= 0 else "(%s)" % v
        if r < 0.8:
            return self.cell()
        if r < 0.88:
            return '"%s"' % self.pick(["3", "abc", "2.5", "", "TRUE"])
        if r < 0.93:
            # TRUE() rather than TRUE: LibreOffice writes a bare TRUE as the number 1 into the
            # workbook Gnumeric calculates, the function as itself
            return self.pick(["TRUE()", "FALSE()"])
        return "%s%s%s" % (self.cell(), self.pick(["+", "-", "*", "/"]), self.rng.randint(1, 9))

    def text(self):
        r = self.rng.random()
        if r < 0.05:
            return self.error()
        if r < 0.4:
            return '"%s"' % self.pick(self.TEXTS + ["", "Hello World", "a-b-c", "x"])
        if r < 0.85:
            return self.cell()
        return self.num()

    def crit(self):
        r = self.rng.random()
        if r < 0.05:
            return self.error()
        if r < 0.2:
            return self.cell()
        if r < 0.3:
            return str(self.rng.randint(-5, 50))
        return '"%s"' % self.pick([">2", "<=5", ">=10", "<0", "<>0", "=3", "12", "abc", "a*", "*e*", "?", "<>",
                                   "", "=", "TRUE", "<>abc", ">b", "apple pie", "3.5", "<>12", ">=A"])

    # --- families
    def formula(self, family):
        return getattr(self, "f_" + family)()

    def f_math(self):
        n = self.num
        forms = [
            lambda: "SUM(%s)" % self.ranges(),
            lambda: "SUM(%s,%s,%s)" % (n(), self.ranges(), n()),
            lambda: "PRODUCT(%s)" % self.area(),
            lambda: "SUMSQ(%s)" % self.ranges(),
            lambda: "ROUND(%s,%s)" % (n(), n(-3, 3, True)),
            lambda: "ROUNDUP(%s,%s)" % (n(), n(-2, 3, True)),
            lambda: "ROUNDDOWN(%s,%s)" % (n(), n(-2, 3, True)),
            lambda: "INT(%s)" % n(),
            lambda: "TRUNC(%s,%s)" % (n(), n(-2, 2, True)),
            lambda: "MOD(%s,%s)" % (n(), n(-7, 7, True)),
            lambda: "ABS(%s)" % n(),
            lambda: "SQRT(%s)" % n(),
            lambda: "POWER(%s,%s)" % (n(-5, 5), n(-3, 3)),
            lambda: "%s^%s" % (n(-5, 5), n(-3, 3)),
            lambda: "SIGN(%s)" % n(),
            lambda: "CEILING(%s,%s)" % (n(), n(-5, 5)),
            lambda: "FLOOR(%s,%s)" % (n(), n(-5, 5)),
            lambda: "EXP(%s)" % n(-5, 5),
            lambda: "LN(%s)" % n(),
            lambda: "LOG(%s,%s)" % (n(), n(0, 10, True)),
            lambda: "QUOTIENT(%s,%s)" % (n(), n(-7, 7, True)),
            lambda: "FACT(%s)" % n(-1, 12, True),
            lambda: "COMBIN(%s,%s)" % (n(0, 12, True), n(0, 12, True)),
            lambda: "EVEN(%s)" % n(),
            lambda: "ODD(%s)" % n(),
            lambda: "%s%s%s" % (n(), self.pick(["+", "-", "*", "/"]), n()),
            lambda: "-%s%%" % self.cell(),
            lambda: "SUMPRODUCT(%s,%s)" % self.same_shape(2),
            # empty arguments
            lambda: "ROUND(%s,)" % n(),
            lambda: "SUM(%s,,%s)" % (n(), self.ranges()),
            lambda: "PMT(%s,%s,%s,,)" % (self.pick(["0.1", "0.05", "0", "(-0.5)"]), n(1, 30, True), n()),
            lambda: "PMT(%s,%s,%s,%s,)" % (self.pick(["0.1", "0.05"]), n(1, 30, True), n(), n()),
        ]
        return self.pick(forms)()

    def same_shape(self, k):
        """k areas of the same shape (or k whole columns)."""
        if self.chance(0.3):
            return tuple(self.column() for _ in range(k))
        h = self.rng.randint(2, GRID_ROWS)
        out = []
        for _ in range(k):
            c, r = self.rng.randrange(GRID_COLS), self.rng.randrange(GRID_ROWS - h + 1)
            out.append(self.sheet("%s:%s" % (a1(c, r), a1(c, r + h - 1))))
        return tuple(out)

    def f_statistics(self):
        R = self.ranges
        forms = [
            lambda: "AVERAGE(%s)" % R(),
            lambda: "AVERAGEA(%s)" % R(),
            lambda: "MIN(%s)" % R(),
            lambda: "MAX(%s,%s)" % (R(), self.num()),
            lambda: "MINA(%s)" % R(),
            lambda: "MAXA(%s)" % R(),
            lambda: "COUNT(%s)" % R(),
            lambda: "COUNT(%s,%s)" % (R(), self.num()),
            lambda: "COUNTA(%s)" % R(),
            lambda: "COUNTBLANK(%s)" % self.pick([self.area(), self.column()]),
            lambda: "MEDIAN(%s)" % R(),
            lambda: "STDEV(%s)" % R(),
            lambda: "STDEVP(%s)" % R(),
            lambda: "VAR(%s)" % R(),
            lambda: "VARP(%s)" % R(),
            lambda: "LARGE(%s,%s)" % (R(), self.num(0, 5, True)),
            lambda: "SMALL(%s,%s)" % (R(), self.num(0, 5, True)),
            lambda: "RANK(%s,%s,%s)" % (self.cell(), self.area(), self.pick(["0", "1"])),
            lambda: "PERCENTILE(%s,%s)" % (R(), self.pick(["0", "0.25", "0.5", "0.9", "1", "1.5"])),
            lambda: "QUARTILE(%s,%s)" % (R(), self.num(0, 4, True)),
            lambda: "MODE(%s)" % R(),
            lambda: "AVEDEV(%s)" % R(),
            lambda: "DEVSQ(%s)" % R(),
            lambda: "GEOMEAN(%s)" % R(),
            lambda: "HARMEAN(%s)" % R(),
            lambda: "CORREL(%s,%s)" % self.same_shape(2),
            lambda: "SLOPE(%s,%s)" % self.same_shape(2),
            lambda: "INTERCEPT(%s,%s)" % self.same_shape(2),
            lambda: "SUBTOTAL(%s,%s)" % (self.pick(["1", "2", "3", "4", "5", "9", "109"]), R(False)),
        ]
        return self.pick(forms)()

    MASKS = ["0.00", "#,##0", "0%", "0.0E+00", "yyyy-mm-dd", "dd/mm/yy hh:mm", "mmm d", "dddd", "h:mm AM/PM",
             "[h]:mm", "0;-0;\"zero\"", "#,##0.00;(#,##0.00)", "@", "000", "# ?/?", "$#,##0.00", "0.0##",
             "\"x\"0", "mm:ss", "General"]

    def f_text(self):
        t, n = self.text, self.num
        forms = [
            lambda: "LEN(%s)" % t(),
            lambda: "LEFT(%s,%s)" % (t(), n(0, 5, True)),
            lambda: "RIGHT(%s,%s)" % (t(), n(0, 5, True)),
            lambda: "MID(%s,%s,%s)" % (t(), n(0, 5, True), n(0, 5, True)),
            lambda: "UPPER(%s)" % t(),
            lambda: "LOWER(%s)" % t(),
            lambda: "PROPER(%s)" % t(),
            lambda: "TRIM(%s)" % t(),
            lambda: "CONCATENATE(%s,%s)" % (t(), t()),
            lambda: "%s&%s" % (t(), t()),
            lambda: "REPT(%s,%s)" % (t(), n(0, 3, True)),
            lambda: "SUBSTITUTE(%s,%s,%s)" % (t(), '"%s"' % self.pick(["a", "p", " ", "b"]), t()),
            lambda: "REPLACE(%s,%s,%s,%s)" % (t(), n(1, 4, True), n(0, 3, True), t()),
            lambda: "FIND(%s,%s)" % ('"%s"' % self.pick(["a", "p", "b", "A"]), t()),
            lambda: "FIND(%s,%s,%s)" % (t(), t(), n(0, 4, True)),
            lambda: "SEARCH(%s,%s)" % ('"%s"' % self.pick(["a", "P", "b?", "*c"]), t()),
            lambda: "EXACT(%s,%s)" % (t(), t()),
            lambda: "VALUE(%s)" % t(),
            lambda: "TEXT(%s,\"%s\")" % (n(), self.pick(self.MASKS).replace('"', '""')),
            lambda: "FIXED(%s,%s)" % (n(), n(-1, 3, True)),
            lambda: "CHAR(%s)" % n(32, 126, True),
            lambda: "CODE(%s)" % t(),
            lambda: "T(%s)" % t(),
            lambda: "N(%s)" % self.cell(),
        ]
        return self.pick(forms)()

    def date(self):
        r = self.rng.random()
        if r < 0.4:
            return str(self.rng.randint(1, 46000))
        if r < 0.5:
            return self.error() if self.chance(0.5) else '"2024-02-29"'
        return self.cell()

    def f_dates(self):
        d, n = self.date, self.num
        forms = [
            lambda: "DATE(%s,%s,%s)" % (n(1899, 2030, True), n(-2, 14, True), n(-1, 32, True)),
            lambda: "YEAR(%s)" % d(),
            lambda: "MONTH(%s)" % d(),
            lambda: "DAY(%s)" % d(),
            lambda: "WEEKDAY(%s,%s)" % (d(), self.pick(["1", "2", "3"])),
            lambda: "HOUR(%s)" % n(),
            lambda: "MINUTE(%s)" % n(),
            lambda: "SECOND(%s)" % n(),
            lambda: "TIME(%s,%s,%s)" % (n(0, 30, True), n(0, 70, True), n(0, 70, True)),
            lambda: "DAYS360(%s,%s,%s)" % (d(), d(), self.pick(["FALSE", "TRUE"])),
            lambda: "EOMONTH(%s,%s)" % (d(), n(-13, 13, True)),
            lambda: "YEARFRAC(%s,%s,%s)" % (d(), d(), self.pick(["0", "1", "2", "3", "4"])),
            lambda: "NETWORKDAYS(%s,%s)" % (d(), d()),
            lambda: "WORKDAY(%s,%s)" % (d(), n(-20, 20, True)),
            lambda: "DATEVALUE(%s)" % self.pick(['"2024-01-15"', '"15-Jan-2024"', '"1/2/2023"', self.text()]),
            lambda: "TIMEVALUE(%s)" % self.pick(['"12:30"', '"6:45 PM"', '"25:00"', self.text()]),
            lambda: "TEXT(%s,\"%s\")" % (d(), self.pick(["yyyy-mm-dd", "ddd", "mmmm yyyy", "hh:mm:ss", "d/m/yyyy"])),
        ]
        return self.pick(forms)()

    def f_lookups(self):
        key = lambda: self.pick([self.num(), self.text(), self.cell()])
        forms = [
            lambda: "VLOOKUP(%s,%s,%s,%s)" % (key(), self.area(), self.num(1, 3, True), self.pick(["FALSE", "TRUE", "0"])),
            lambda: "HLOOKUP(%s,%s,%s,%s)" % (key(), self.area(), self.num(1, 3, True), self.pick(["FALSE", "TRUE"])),
            lambda: "MATCH(%s,%s,%s)" % (key(), self.area(one_col=True), self.pick(["0", "1", "-1"])),
            lambda: "MATCH(%s,%s,0)" % (key(), self.column()),
            lambda: "INDEX(%s,%s,%s)" % (self.area(), self.num(0, 4, True), self.num(0, 2, True)),
            lambda: "INDEX(%s,%s)" % (self.column(), self.num(1, 14, True)),
            lambda: "LOOKUP(%s,%s)" % (key(), self.area(one_col=True)),
            lambda: "CHOOSE(%s,%s,%s,%s)" % (self.num(0, 4, True), self.num(), self.text(), self.cell()),
            lambda: "ROWS(%s)" % self.ranges(False),
            lambda: "COLUMNS(%s)" % self.ranges(False),
            lambda: "ROW(%s)" % self.pick([self.cell(), self.area()]),
            lambda: "COLUMN(%s)" % self.cell(),
            lambda: "SUM(INDEX(%s,0,1))" % self.area(),
            # empty arguments
            lambda: "VLOOKUP(%s,%s,%s,)" % (key(), self.area(), self.num(1, 3, True)),
            lambda: "MATCH(%s,%s,)" % (key(), self.area(one_col=True)),
            lambda: "ADDRESS(%s,%s,,%s)" % (self.num(1, 20, True), self.num(1, 10, True), self.pick(["TRUE", "FALSE"])),
            lambda: "ADDRESS(%s,%s,%s,)" % (self.num(1, 20, True), self.num(1, 10, True), self.pick(["1", "2", "4"])),
        ]
        return self.pick(forms)()

    def f_conditions(self):
        R, c = self.ranges, self.crit
        forms = [
            lambda: "COUNTIF(%s,%s)" % (R(), c()),
            lambda: "SUMIF(%s,%s)" % (R(False), c()),
            lambda: "SUMIF(%s,%s,%s)" % (self.same_shape(2)[0], c(), self.same_shape(2)[1]),
            lambda: "AVERAGEIF(%s,%s,%s)" % (*self.same_shape(2)[:1], c(), self.same_shape(1)[0]),
            lambda: "COUNTIFS(%s,%s,%s,%s)" % (lambda a: (a[0], c(), a[1], c()))(self.same_shape(2)),
            lambda: "SUMIFS(%s,%s,%s,%s,%s)" % (lambda a: (a[0], a[1], c(), a[2], c()))(self.same_shape(3)),
            lambda: "AVERAGEIFS(%s,%s,%s)" % (lambda a: (a[0], a[1], c()))(self.same_shape(2)),
            lambda: "IF(%s,%s,%s)" % (self.cond(), self.num(), self.text()),
            lambda: "IFERROR(%s,%s)" % (self.num(), self.text()),
            lambda: "AND(%s,%s)" % (self.cond(), self.pick([self.cond(), self.area()])),
            lambda: "OR(%s,%s)" % (self.cond(), self.pick([self.cond(), self.area()])),
            lambda: "NOT(%s)" % self.num(),
            lambda: "%s(%s)" % (self.pick(["ISNUMBER", "ISTEXT", "ISBLANK", "ISERROR", "ISNA", "ISLOGICAL", "ISERR",
                                           "ISNONTEXT"]), self.cell()),
            lambda: self.cond(),
            # empty arguments
            lambda: "IF(%s,,%s)" % (self.cond(), self.num()),
            lambda: "IF(%s,%s,)" % (self.cond(), self.text()),
        ]
        return self.pick(forms)()

    def cond(self):
        return "%s%s%s" % (self.pick([self.cell(), self.num()]), self.pick(["=", "<>", "<", ">", "<=", ">="]),
                           self.pick([self.cell(), self.num(), self.text()]))

    def f_databases(self):
        crit_end = CRIT_COL + getattr(self, "crit_cols", 1) - 1
        db = self.sheet(self.pick(["%s:%s" % (a1(DB_COL, 0), a1(DB_COL + 2, DB_ROWS - 1)),
                                   "%s:%s" % (col_name(DB_COL), col_name(DB_COL + 2))]))
        crit = self.sheet("%s:%s" % (a1(CRIT_COL, 0), a1(crit_end, self.pick([1, 1, 2]))))
        field = self.pick(['"Sales"', '"Qty"', '"Name"', "2", "3", '"sales"', '"Nope"'])
        fn = self.pick(["DSUM", "DCOUNT", "DCOUNTA", "DAVERAGE", "DMAX", "DMIN", "DGET", "DPRODUCT", "DSTDEV", "DVAR"])
        if fn in ("DCOUNT", "DCOUNTA") and self.chance(0.3):
            field = ""  # an empty argument: every record the criteria select
        return "%s(%s,%s,%s)" % (fn, db, field, crit)

    def f_arrays(self):
        R = lambda: self.same_shape(2)
        forms = [
            lambda: "SUMPRODUCT((%s>%s)*(%s))" % (lambda a: (a[0], self.num(), a[1]))(R()),
            lambda: "SUMPRODUCT(--(%s>%s),%s)" % (lambda a: (a[0], self.num(), a[1]))(R()),
            lambda: "SUMPRODUCT((%s%s%s)*1)" % (self.same_shape(1)[0], self.pick(["=", "<", ">", "<>"]), self.num()),
            lambda: "SUMPRODUCT(%s*%s)" % R(),
            lambda: "SUMPRODUCT((%s>%s)*(%s<%s))/COUNT(%s)" % (lambda a: (a[0], self.num(), a[1], self.num(), a[0]))(R()),
            lambda: "IF(SUMPRODUCT(--(%s>%s))>0,\"y\",\"n\")" % (self.same_shape(1)[0], self.num()),
            lambda: "ROUND(SUMPRODUCT((%s>2)*%s),2)" % R(),
            lambda: "SUMPRODUCT({1,2,3},{4,5,6})+SUM({1;2;3}*%s)" % self.num(),
            lambda: "SUMPRODUCT(LEN(%s))" % self.area(),
            lambda: "SUMPRODUCT(ISNUMBER(%s)*1)" % self.same_shape(1)[0],
        ]
        return self.pick(forms)()

    def f_names(self):
        """A formula on "Calc" reading the names of the case."""
        forms = [
            lambda: "SUM(AbsArea)",
            lambda: "AbsCell*%s" % self.num(),
            lambda: "RelCell+%s" % self.num(),
            lambda: "SUM(RelArea)",
            lambda: "AVERAGE(RelArea)",
            lambda: "COUNT(AbsArea,RelCell)",
            lambda: "SUM(RelRows)",
            lambda: "COUNTA(AbsCols)",
            lambda: "MAX(AbsArea,RelArea)",
            lambda: "SUMPRODUCT(RelArea,RelArea)",
            lambda: "ROWS(RelArea)+COLUMNS(RelRows)",
            lambda: "IF(%s,RelCell,AbsCell)" % self.cond(),
        ]
        return self.pick(forms)()

    def subtotal_column(self, case):
        """Column G: numbers, and two totals over the numbers above them, as Data > Subtotals lays
        them out (G5 totals G1:G4, G10 totals G6:G9)."""
        col = self.SUBTOTAL_COL
        for r in range(12):
            if r in (4, 9):
                fn = self.pick(["9", "9", "1", "2", "4", "5", "109", "101"])
                first = 0 if r == 4 else 5
                case.cells[(DATA, col, r)] = Cell("f", "SUBTOTAL(%s,%s:%s)" % (fn, a1(col, first), a1(col, r - 1)))
            elif self.chance(0.9):
                case.cells[(DATA, col, r)] = Cell("n", float(self.rng.randint(-10, 1200)))

    def f_subtotals(self):
        col = col_name(self.SUBTOTAL_COL)
        whole = self.sheet("%s1:%s12" % (col, col))
        forms = [
            lambda: "SUBTOTAL(%s,%s)" % (self.pick(["1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "101",
                                                    "102", "103", "109", "111"]), whole),
            lambda: "SUBTOTAL(9,%s)" % self.sheet("%s:%s" % (col, col)),
            lambda: "SUBTOTAL(%s,%s,%s)" % (self.pick(["1", "9", "2"]), whole, self.area()),
            lambda: "AGGREGATE(%s,%s,%s)" % (self.pick(["1", "2", "3", "4", "5", "9", "12"]),
                                             self.pick(["0", "1", "2", "3"]), whole),
        ]
        return self.pick(forms)()

    # --- tables
    def table_ref(self, rows, first=None, last=None, row=None):
        """A reference to the case's table and the area it names, for LibreOffice: rows "data",
        "all", "headers", "totals", "headers+data" or "this" (the formula's row, which row holds);
        columns first to last (names; all columns without first)."""
        name = self.script[1] if self.chance(0.75) else self.script[0]
        head = lambda h: self.script[2][TABLE_HEADS.index(h)]
        # Column names in any case, with "'" before the characters a column reference escapes.
        col = lambda h: re.sub(r"([\[\]#'])", r"'\1", head(h).lower() if self.chance(0.15) else head(h))
        keyword = {"all": "[#All]", "headers": "[#Headers]", "totals": "[#Totals]", "data": "[#Data]",
                   "headers+data": "[#Headers],[#Data]", "this": "[#This Row]"}[rows]
        cols = ""
        if first:
            cols = "[%s]" % col(first) if last in (None, first) else "[%s]:[%s]" % (col(first), col(last))
        if rows == "data" and not first:
            # The bare name, and its form in a file, "T[]", name the records as T[#Data] does.
            text = self.pick([name, name, name + "[]", name + "[#Data]"])
        elif rows == "data" and self.chance(0.7):
            text = "%s[%s]" % (name, cols) if "]:[" in cols else name + cols
        elif not first:
            text = name + (keyword if "," not in keyword else "[%s]" % keyword)
        else:
            text = "%s[%s,%s]" % (name, keyword, cols)
        c1 = TABLE_COL + (TABLE_HEADS.index(first) if first else 0)
        c2 = TABLE_COL + (TABLE_HEADS.index(last or first) if first else len(TABLE_HEADS) - 1)
        head, data1, data2 = TABLE_ROW, TABLE_ROW + 1, TABLE_ROW + TABLE_RECORDS
        totals = data2 + 1 if self.case_totals else None
        if rows == "this":
            return text, "$%s%d" % (col_name(c1), row + 1) if c1 == c2 else "$%s%d:$%s%d" % (
                col_name(c1), row + 1, col_name(c2), row + 1)
        if rows == "totals" and totals is None:
            return text, "#REF!"
        sheet = "Data!" if self.on_calc else ""
        r1, r2 = {"data": (data1, data2), "all": (head, totals or data2), "headers": (head, head),
                  "totals": (totals, totals), "headers+data": (head, data2)}[rows]
        area = "%s$%s$%d" % (sheet, col_name(c1), r1 + 1)
        if (c1, r1) != (c2, r2):
            area += ":$%s$%d" % (col_name(c2), r2 + 1)
        return text, area

    def column_name(self, column):
        """A defined name of the case over the records of a column (by its TABLE_HEADS name), with the
        area it names for LibreOffice, or the table's reference to that column where the case's
        names have none."""
        for name, k in self.script[3]:
            if TABLE_HEADS[k] == column and self.chance(0.5):
                return name, name
        return self.table_ref("data", column)

    def f_tables(self, row):
        """A formula at row `row` of "Data" (or of "Calc", on_calc) over the table: its text and
        LibreOffice's. A formula on "Calc" has no row of the table: no "#This Row"."""
        T = self.table_ref
        N = self.column_name if self.on_calc else lambda column: T("data", column)
        number_col = lambda: self.pick(["Amount", "Qty"])
        some_rows = lambda: self.pick(["data", "data", "all", "totals", "headers+data"])
        forms = [
            lambda: ("%s(%%s)" % self.pick(["SUM", "AVERAGE", "COUNT", "COUNTA", "MAX", "MIN"]), [T(some_rows(), number_col())]),
            lambda: ("SUM(%s)", [T(self.pick(["data", "totals", "all"]))]),
            lambda: ("COUNTA(%s)", [T(self.pick(["headers", "all", "data"]))]),
            lambda: ("AVERAGE(%s)", [T("data", "Amount", "Qty")]),
            lambda: ("SUM(%s)", [T(self.pick(["all", "totals"]), "Amount", "Qty")]),
            lambda: ("%s(%%s)" % self.pick(["ROWS", "COLUMNS"]), [T(self.pick(["data", "all", "headers", "totals"]))]),
            lambda: ("%%s*%s" % self.num(), [T("this", number_col(), row=row)]),
            lambda: ("%s&\"|\"", [T("this", "Item", row=row)]),
            lambda: ("SUM(%s)", [T("this", "Amount", "Qty", row=row)]),
            lambda: ("SUMIF(%%s,%s,%%s)" % self.crit(), [T("data", "Item"), T("data", number_col())]),
            lambda: ("COUNTIF(%%s,%s)" % self.crit(), [T("data", self.pick(TABLE_HEADS))]),
            lambda: ("VLOOKUP(%s,%%s,%d,FALSE)" % (self.pick(['"a"', '"b"', '"ab"', self.cell()]),
                                                   self.rng.randint(1, 3)), [T("data")]),
            lambda: ("MATCH(%s,%%s,0)" % self.pick(['"a"', '"c"', self.cell()]), [T("data", "Item")]),
            lambda: ("INDEX(%%s,%s)" % self.num(0, 9, True), [T("data", number_col())]),
            lambda: ("SUBTOTAL(%s,%%s)" % self.pick(["1", "2", "9", "109"]), [T(self.pick(["data", "all"]), "Amount")]),
            lambda: ("SUMPRODUCT(%s,%s)", [T("data", "Amount"), T("data", "Qty")]),
            # A computed array times a column, either way round; a lookup in the whole table.
            lambda: ("SUMPRODUCT((%%s=%s)*%%s)" % self.pick(['"a"', '"b"', '"ab"']), [N("Item"), N(number_col())]),
            lambda: ("SUMPRODUCT(%%s*(%%s>%s))" % self.num(), [N(number_col()), N("Amount")]),
            lambda: ("INDEX(%%s,MATCH(%s,%%s,0),%d)" % (self.pick(['"a"', '"b"', '"c"']), self.rng.randint(1, 3)),
                     [T("data"), T("data", "Item")]),
            lambda: ("SUM(%s)", [N(number_col())]),
        ]
        if self.on_calc:
            forms = [f for k, f in enumerate(forms) if k not in (6, 7, 8)]  # the "#This Row" forms
        form, refs = self.pick(forms)()
        return form % tuple(t for t, _ in refs), form % tuple(lo for _, lo in refs)

    def table_case(self, ident):
        """A case of the family "tables": a table on "Data" beside the grid, formulas in its rows."""
        case = Case(ident, "tables")
        self.crit_cols = 1
        self.on_calc = False
        self.fill(case)
        case.totals = self.case_totals = self.chance(0.6)
        case.table = self.script = self.pick(TABLE_SCRIPTS[:1] * 3 + TABLE_SCRIPTS[1:])
        # The script's defined names, of Calc, over the records of a column.
        for name, k in self.script[3]:
            col = col_name(TABLE_COL + k)
            case.names.append((name, "Data!$%s$%d:$%s$%d" % (col, TABLE_ROW + 2, col, TABLE_ROW + 1 + TABLE_RECORDS)))
        for k, head in enumerate(self.script[2]):
            case.cells[(DATA, TABLE_COL + k, TABLE_ROW)] = Cell("s", head)
        for r in range(TABLE_ROW + 1, TABLE_ROW + 1 + TABLE_RECORDS):
            items = [Cell("s", self.pick(["a", "b", "c", "ab", "B"])) if self.chance(0.85) else self.value("n"),
                     self.value("n"), self.value(self.pick(["n", "n", "t"]))]
            for k, v in enumerate(items):
                if v and self.chance(0.92):
                    case.cells[(DATA, TABLE_COL + k, r)] = v
        if case.totals:
            r = TABLE_ROW + TABLE_RECORDS + 1
            first, last = a1(TABLE_COL + 1, TABLE_ROW + 1), a1(TABLE_COL + 1, r - 1)
            case.cells[(DATA, TABLE_COL, r)] = Cell("s", "Total")
            case.cells[(DATA, TABLE_COL + 1, r)] = Cell("f", "SUBTOTAL(109,%s:%s)" % (first, last))
            case.cells[(DATA, TABLE_COL + 2, r)] = Cell("f", "SUBTOTAL(103,%s:%s)" % (
                a1(TABLE_COL + 2, TABLE_ROW + 1), a1(TABLE_COL + 2, r - 1)))
        for i in range(self.rng.randint(2, 4)):
            # From another sheet as well: a reference to the table names the table's sheet.
            self.on_calc = self.chance(0.35)
            text, lo = self.f_tables(FORMULA_ROW + i)
            case.formulas.append([CALC, 0, i, text] if self.on_calc else [DATA, FORMULA_COL, FORMULA_ROW + i, text])
            case.lo_texts.append(lo)
        for _ in range(self.rng.randint(0, 3)):
            case.steps.append(self.edit())
        return case

    # --- a whole case
    def case(self, ident):
        made = self.typed_case(ident)
        if self.table_rng.random() >= TABLE_SHARE:
            return made
        tables = Generator.__new__(Generator)
        tables.rng = self.table_rng
        return tables.table_case(ident)

    def typed_case(self, ident):
        family = self.pick(self.FAMILIES)
        case = Case(ident, family)
        self.crit_cols = 1
        self.fill(case)
        if family == "names":
            case.names = list(self.NAMES)
        if family == "subtotals":
            self.subtotal_column(case)
        k = self.rng.randint(2, 4)
        for i in range(k):
            # The names' formulas stand in Calc's column A, where the relative names are meant.
            self.on_calc = family == "names" or self.chance(0.5)
            if self.on_calc:
                pos = [CALC, 0, i]
            else:
                pos = [DATA, FORMULA_COL, FORMULA_ROW + i]
            other = [f for f in self.FAMILIES if f not in ("names", "subtotals")]
            text = self.formula(family if family in ("names", "subtotals") or self.chance(0.85) else self.pick(other))
            case.formulas.append(pos + [text])
        for _ in range(self.rng.randint(0, 3)):
            case.steps.append(self.edit())
        return case

    def edit(self):
        op = self.pick(["write", "write", "insrows", "delrows", "inscols", "delcols", "clear"])
        if op == "write":
            c, r = self.rng.randrange(GRID_COLS), self.rng.randrange(GRID_ROWS)
            return ("write", c, r, self.value(self.pick(["n", "s", "b", "t", "e"])))
        if op == "insrows":
            return (op, self.rng.randrange(0, 14), self.pick([1, 1, 2]))
        if op == "delrows":
            return (op, self.rng.randrange(0, 12), self.pick([1, 1, 2]))
        if op == "inscols":
            return (op, self.rng.randrange(0, 7), 1)
        if op == "delcols":
            return (op, self.rng.randrange(0, 6), 1)
        c, r = self.rng.randrange(GRID_COLS), self.rng.randrange(GRID_ROWS)
        return ("clear", c, r, min(GRID_COLS - 1, c + self.rng.randrange(2)), min(GRID_ROWS - 1, r + self.rng.randrange(4)))


def moved(pos, step):
    """Where a formula cell is after an edit of "Data" (they all lie right of and below the edits)."""
    s, c, r = pos
    if s != DATA:
        return pos
    op = step[0]
    if op == "insrows" and r >= step[1]:
        return (s, c, r + step[2])
    if op == "delrows" and r >= step[1] + step[2]:
        return (s, c, r - step[2])
    if op == "inscols" and c >= step[1]:
        return (s, c + step[2], r)
    if op == "delcols" and c >= step[1] + step[2]:
        return (s, c - step[2], r)
    return pos


def positions(case):
    """The formula cells' positions after each calculation: [step][formula]."""
    now = [tuple(f[:3]) for f in case.formulas]
    out = [list(now)]
    for step in case.steps:
        now = [moved(p, step) for p in now]
        out.append(list(now))
    return out


# ---------------------------------------------------------------------------------------------
# The engine


def escape(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


def unescape(text):
    out, i = [], 0
    while i < len(text):
        ch = text[i]
        if ch == "\\" and i + 1 < len(text):
            i += 1
            ch = {"t": "\t", "n": "\n", "r": "\r"}.get(text[i], text[i])
        out.append(ch)
        i += 1
    return "".join(out)


def cell_line(s, c, r, cell):
    content = cell.content
    if cell.kind == "n":
        content = repr(content)
    elif cell.kind == "b":
        content = "1" if content else "0"
    return "cell\t%d\t%d\t%d\t%s\t%s" % (s, c, r, cell.kind, escape(content))


def engine_run(engine, cases, tmp):
    lines = []
    for case in cases:
        lines.append("case\t%s" % case.id)
        for name, definition in case.names:
            lines.append("name\t%s\t%s" % (name, escape(definition)))
        if case.totals is not None:
            last = TABLE_ROW + TABLE_RECORDS + (1 if case.totals else 0)
            lines.append("\t".join(["table", str(DATA), case.table[0], case.table[1]] +
                                    [str(x) for x in (TABLE_COL, TABLE_ROW, TABLE_COL + len(TABLE_HEADS) - 1, last,
                                                      1 if case.totals else 0)] + [escape(h) for h in case.table[2]]))
        for (s, c, r), cell in case.cells.items():
            lines.append(cell_line(s, c, r, cell))
        for s, c, r, text in case.formulas:
            lines.append(cell_line(s, c, r, Cell("f", text)))
        where = positions(case)
        for k in range(len(case.steps) + 1):
            if k:
                lines.append(engine_step(case.steps[k - 1]))
            # The rules written out (see shadows()), asked after the case's own formulas.
            extra = shadows(case, k)
            for _i, _road, (s, c, r), text in extra:
                lines.append(cell_line(s, c, r, Cell("f", text)))
            lines.append("calc")
            for s, c, r in where[k] + [at for _i, _road, at, _t in extra]:
                lines.append("ask\t%d\t%d\t%d" % (s, c, r))
    path = os.path.join(tmp, "cases.txt")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    run = subprocess.run([engine, path], capture_output=True, text=True)
    if run.returncode != 0:
        raise RuntimeError("the engine failed (%d): %s" % (run.returncode, run.stderr[-2000:]))
    results = {}
    # Lines end at "\n" only: a value may hold other characters splitlines() breaks at (CHAR(11)).
    for line in run.stdout.split("\n"):
        if not line:
            continue
        ident, step, value, text, xls = (line.split("\t") + ["", "", ""])[:5]
        results.setdefault(ident, {}).setdefault(int(step), []).append((unescape(value), unescape(text),
                                                                        unescape(xls)))
    return results


def engine_step(step):
    op = step[0]
    if op == "write":
        _, c, r, cell = step
        if cell is None:
            return "clear\t%d\t%d\t%d\t%d\t%d" % (DATA, c, r, c, r)
        return cell_line(DATA, c, r, cell)
    return "\t".join([op, str(DATA)] + [str(x) for x in step[1:]])


# ---------------------------------------------------------------------------------------------
# LibreOffice (python3-uno) and Gnumeric

XCU = """<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema"
 xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Setup/L10N"><prop oor:name="ooSetupSystemLocale" oor:op="fuse"><value>en-US</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Formula/Syntax"><prop oor:name="Grammar" oor:op="fuse"><value>1</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Formula/Syntax"><prop oor:name="SeparatorArg" oor:op="fuse"><value>,</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Formula/Syntax"><prop oor:name="SeparatorArrayCol" oor:op="fuse"><value>,</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Formula/Syntax"><prop oor:name="SeparatorArrayRow" oor:op="fuse"><value>;</value></prop></item>
</oor:items>
"""

FORMULA_RESULT_VALUE, FORMULA_RESULT_STRING, FORMULA_RESULT_ERROR = 1, 2, 4


class Office:
    """One headless LibreOffice for the whole batch, holding one document; each case gets the
    sheets "Data" and "Calc" anew."""

    def __init__(self, tmp):
        sys.path.insert(0, os.path.join(ROOT, "bench", "formula_eval"))
        import libreoffice_bench  # the bench's connection to a headless office
        self.lo = libreoffice_bench
        self.tmp = tmp
        user = os.path.join(tmp, "profile", "user")
        os.makedirs(user)
        with open(os.path.join(user, "registrymodifications.xcu"), "w") as f:
            f.write(XCU)
        pipe = "thc_formula_diff_%d" % os.getpid()
        self.pipe = pipe
        self.process = subprocess.Popen(
            ["soffice", "-env:UserInstallation=file://" + os.path.join(tmp, "profile"), "--headless", "--invisible",
             "--norestore", "--accept=pipe,name=%s;urp;" % pipe], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.doc = self.desktop = None

    def open(self):
        """Waits for the office started by the constructor and opens the document."""
        ctx = self.lo.connect(self.pipe)
        self.desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
        self.doc = self.desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0,
                                                     (self.lo.prop("Hidden", True),))
        self.doc.Sheets.getByIndex(0).Name = "Keep"
        self.doc.enableAutomaticCalculation(False)  # each step ends with calculateAll()

    def close(self):
        try:
            if self.doc:
                self.doc.close(True)
            if self.desktop:
                self.desktop.terminate()
            else:
                self.process.terminate()
        except Exception:
            pass
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()

    def put(self, sheet, c, r, cell):
        target = sheet.getCellByPosition(c, r)
        # A write replaces the whole cell, its format as well: LibreOffice gives a text that reads as a
        # number (setDataArray's "-4", "TRUE") the Text format, and would keep a formula written
        # there later as a text.
        target.clearContents(1023)
        if cell is None:
            return
        if cell.kind == "n":
            target.setValue(cell.content)
        elif cell.kind == "s":
            target.setString(cell.content)
        elif cell.kind == "b":
            target.FormulaLocal = "=TRUE()" if cell.content else "=FALSE()"
        else:
            target.FormulaLocal = "=" + cell.content

    def run(self, case, on_step):
        """Builds the case, calls on_step(k, values, rules) after each calculation; values[i] is the
        i-th formula's (value, formula text), rules[(i, road)] the value of the i-th formula's rule
        on that road (see shadows())."""
        sheets = self.doc.Sheets
        for name in SHEET_NAMES:
            if sheets.hasByName(name):
                sheets.removeByName(name)
        self.build(case, SHEET_NAMES, len(case.steps), on_step)

    def build(self, case, names, last, on_step=None):
        """Builds the case on new sheets of these names, up to its edit step `last`; with on_step,
        calculates after each step as run() says."""
        sheets = self.doc.Sheets
        for name in names:
            sheets.insertNewByName(name, sheets.Count)
        book = [sheets.getByName(n) for n in names]
        renamed = lambda text: text.replace("Data!", "'%s'!" % names[DATA])
        # The case's names, local to its "Calc" (a workbook for Gnumeric holds many such pairs),
        # relative parts meant from Calc!A1.
        if case.names:
            from com.sun.star.table import CellAddress
            base = CellAddress()
            base.Sheet = book[CALC].RangeAddress.Sheet
            for name, definition in case.names:
                sheet, ref = definition.split("!")
                content = "$%s.%s" % (names[DATA] if sheet == "Data" else sheet, ref)
                book[CALC].NamedRanges.addNewByName(name, content, base, 0)
        # Numbers and texts of "Data" in one call (a call per cell costs a round trip each).
        cols = 1 + max([c for (s, c, r) in case.cells] + [0])
        rows = 1 + max([r for (s, c, r) in case.cells] + [0])
        block = [[""] * cols for _ in range(rows)]
        for (s, c, r), cell in case.cells.items():
            if cell.kind in "ns":
                block[r][c] = cell.content
        book[DATA].getCellRangeByPosition(0, 0, cols - 1, rows - 1).setDataArray(tuple(tuple(row) for row in block))
        for (s, c, r), cell in case.cells.items():
            if cell.kind not in "ns":
                self.put(book[s], c, r, cell)
        for i, (s, c, r, text) in enumerate(case.formulas):
            self.put(book[s], c, r, Cell("f", renamed(case.lo_text(i))))
        where = positions(case)
        data = book[DATA]
        for k in range(last + 1):
            if k:
                step = case.steps[k - 1]
                op = step[0]
                if op == "write":
                    self.put(data, step[1], step[2], step[3])
                elif op == "insrows":
                    data.Rows.insertByIndex(step[1], step[2])
                elif op == "delrows":
                    data.Rows.removeByIndex(step[1], step[2])
                elif op == "inscols":
                    data.Columns.insertByIndex(step[1], step[2])
                elif op == "delcols":
                    data.Columns.removeByIndex(step[1], step[2])
                else:
                    data.getCellRangeByPosition(step[1], step[2], step[3], step[4]).clearContents(1023)
            # The rules of accepted lines written out as formulas of their own (see shadows()).
            extra = shadows(case, k)
            for _i, _road, (s, c, r), text in extra:
                self.put(book[s], c, r, Cell("f", renamed(text)))
            if on_step:
                self.doc.calculateAll()
                on_step(k, [self.value(book[s].getCellByPosition(c, r)) for s, c, r in where[k]],
                        {(i, road): self.value(book[s].getCellByPosition(c, r))[0] for i, road, (s, c, r), _t in extra})

    def collect(self, states, first, path):
        """Saves one workbook holding each (case, step) of states as its own two sheets, named
        after the state's index counted from first: "Data_0", "Calc_0", ... (for Gnumeric to
        calculate them all in one run)."""
        self.doc.close(True)
        self.doc = self.desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0,
                                                     (self.lo.prop("Hidden", True),))
        self.doc.enableAutomaticCalculation(False)
        for n, (case, k) in enumerate(states, first):
            self.build(case, ["%s_%d" % (name, n) for name in SHEET_NAMES], k)
        self.doc.Sheets.removeByName(self.doc.Sheets.getByIndex(0).Name)
        self.doc.storeToURL("file://" + path, (self.lo.prop("FilterName", "Calc MS Excel 2007 XML"),))

    @staticmethod
    def value(cell):
        text = cell.FormulaLocal
        kind = cell.FormulaResultType2
        if kind == FORMULA_RESULT_ERROR:
            return "e:" + cell.getString(), text
        if kind == FORMULA_RESULT_STRING:
            return "s:" + cell.getString(), text
        shown = cell.getString()
        if shown in ("TRUE", "FALSE"):
            return "b:" + shown, text
        return "n:%r" % cell.getValue(), text

def serial(v):
    """The serial number of a date, time or duration openpyxl read (days from 1899-12-30)."""
    if isinstance(v, datetime.timedelta):
        return v.total_seconds() / 86400
    if isinstance(v, datetime.time):
        return (v.hour * 3600 + v.minute * 60 + v.second + v.microsecond / 1e6) / 86400
    if not isinstance(v, datetime.datetime):
        v = datetime.datetime(v.year, v.month, v.day)
    return (v - datetime.datetime(1899, 12, 30)).total_seconds() / 86400


def gnumeric_values(path, cells):
    """The values Gnumeric calculates for cells [(sheet name, col, row)] of the workbook at path;
    None when it could not."""
    import openpyxl
    out = path[:-5] + ".gnumeric.xlsx"
    run = subprocess.run(["ssconvert", "--recalc", path, out], capture_output=True, text=True)
    if run.returncode != 0 or not os.path.exists(out):
        print("ssconvert failed on %s: %s" % (path, run.stderr[-2000:]))
        return None
    book = openpyxl.load_workbook(out, data_only=True)
    values = []
    for s, c, r in cells:
        v = book[s].cell(row=r + 1, column=c + 1).value
        if v is None:
            values.append("n:0.0")
        elif isinstance(v, bool):
            values.append("b:" + ("TRUE" if v else "FALSE"))
        elif isinstance(v, (int, float)):
            values.append("n:%r" % float(v))
        elif isinstance(v, (datetime.datetime, datetime.date, datetime.time, datetime.timedelta)):
            values.append("n:%r" % serial(v))  # a number Gnumeric formats as a date or a time
        elif isinstance(v, str) and v in ("#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A", "#NULL!"):
            values.append("e:" + v)
        elif isinstance(v, str) and v.startswith('#"'):
            values.append(None)  # a formula it could not read (LibreOffice writes unions with "~")
        else:
            values.append("s:" + str(v))
    return values


# ---------------------------------------------------------------------------------------------
# Comparison and classification


def same(a, b):
    if a == b:
        return True
    if a.startswith("n:") and b.startswith("n:"):
        try:
            x, y = float(a[2:]), float(b[2:])
        except ValueError:
            return False
        if math.isnan(x) or math.isnan(y):
            return False
        return abs(x - y) <= 1e-9 * max(abs(x), abs(y)) + 1e-12
    return False


def load_accepted():
    """accepted_deviations.tsv: name, conditions, formula pattern, values pattern, reason."""
    table = []
    with open(os.path.join(HERE, "accepted_deviations.tsv"), encoding="utf-8") as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            name, peers, formula, values, reason = line.rstrip("\n").split("\t")
            # "." of a formula pattern takes a line break too: a table's column name may hold one.
            table.append({"name": name, "peers": peers, "formula": re.compile(formula, re.S),
                          "values": re.compile(values), "reason": reason})
    return table


def single_cells(formula):
    """The (col, row) of the single-cell references of a formula on "Data" (not the corners of
    areas), as the case was built."""
    out = []
    for m in re.finditer(r"(?<![A-Za-z:$])\$?([A-Z]{1,2})\$?([0-9]+)(?![0-9:(])", formula):
        if m.start() and formula[m.start() - 1] == ":":
            continue
        col = 0
        for ch in m.group(1):
            col = col * 26 + ord(ch) - 64
        out.append((col - 1, int(m.group(2)) - 1))
    return out


def state(case, upto):
    """The typed cells of "Data" after the case's first `upto` edit steps: {(col, row): Cell}."""
    cells = {(c, r): cell for (s, c, r), cell in case.cells.items() if s == DATA}
    for step in case.steps[:upto]:
        op = step[0]
        if op == "write":
            if step[3]:
                cells[(step[1], step[2])] = step[3]
            else:
                cells.pop((step[1], step[2]), None)
        elif op == "clear":
            for c in range(step[1], step[3] + 1):
                for r in range(step[2], step[4] + 1):
                    cells.pop((c, r), None)
        else:
            at, k = step[1], step[2]
            rows = op.endswith("rows")
            moved_cells = {}
            for (c, r), cell in cells.items():
                i = r if rows else c
                if op.startswith("ins"):
                    i = i + k if i >= at else i
                elif at <= i < at + k:
                    continue
                elif i >= at + k:
                    i -= k
                if cell.kind == "f" and cell.content.startswith("SUBTOTAL("):
                    cell = Cell("f", moved_areas(cell.content, step))
                moved_cells[(c, i) if rows else (i, r)] = cell
            cells = moved_cells
    return cells


def moved_areas(text, step):
    """A total's text with its areas where an insert or delete moved them (#REF! where the delete
    took one whole), as the engine's cell holds it after the step."""
    def move(m):
        if not m.group(2) or not m.group(4):
            return m.group(0)
        place = move_place((col_number(m.group(1)), int(m.group(2)) - 1, col_number(m.group(3)),
                            int(m.group(4)) - 1), step)
        return "#REF!" if place is None else place_text(place, False)[len("Data!"):].replace("$", "")

    return AREA.sub(move, text)


AREA = re.compile(r"(?:Data!)?\$?([A-Z]{1,2})(?:\$?([0-9]+))?:\$?([A-Z]{1,2})(?:\$?([0-9]+))?")


def col_number(letters):
    n = 0
    for ch in letters:
        n = n * 26 + ord(ch) - 64
    return n - 1


def areas(text):
    """The areas of a formula's text on "Data" as (col1, row1, col2, row2), whole columns to the
    last row; corners are 0-based."""
    out = []
    for m in AREA.finditer(text):
        c1, c2 = col_number(m.group(1)), col_number(m.group(3))
        r1 = int(m.group(2)) - 1 if m.group(2) else 0
        r2 = int(m.group(4)) - 1 if m.group(4) else 1048575
        out.append((c1, r1, c2, r2))
    return out


def area_cells(cells, area):
    """The cells of an area in the order a single-column or single-row area reads them."""
    c1, r1, c2, r2 = area
    return [cells[k] for k in sorted(cells, key=lambda k: (k[1], k[0])) if c1 <= k[0] <= c2 and r1 <= k[1] <= r2]


def too_few_numbers(d):
    """The engine's formula (a statistic) takes fewer numbers than it needs: none, or for the
    paired statistics fewer than two positions holding a number in both areas."""
    cells = state(d["case"], d["step"])
    found = areas(d["engine_text"])
    if not found:
        return False
    if re.match(r"(CORREL|SLOPE|INTERCEPT)\(", d["engine_text"]) and len(found) == 2:
        (a1_, b1_, a2_, b2_), (c1_, d1_, c2_, d2_) = found
        pairs = 0
        for i in range(min(b2_ - b1_, d2_ - d1_) + 1):
            x, y = cells.get((a1_, b1_ + i)), cells.get((c1_, d1_ + i))
            pairs += x is not None and y is not None and x.kind == "n" and y.kind == "n"
        return pairs < 2
    return not any(cell.kind == "n" for area in found for cell in area_cells(cells, area))


def lookup_unsorted(d):
    """The vector LOOKUP or MATCH searches (VLOOKUP's first column, HLOOKUP's first row) is not in
    ascending order (numbers before texts before booleans), or holds an error: its search is then
    each application's own."""
    found = areas(d["engine_text"])
    if not found:
        return False
    c1, r1, c2, r2 = found[0]
    if re.match(r"=?VLOOKUP\(", d["engine_text"]):
        c2 = c1
    elif re.match(r"=?HLOOKUP\(", d["engine_text"]):
        r2 = r1
    keys = []
    for cell in area_cells(state(d["case"], d["step"]), (c1, r1, c2, r2)):
        if cell.kind == "n":
            keys.append((0, cell.content))
        elif cell.kind == "s":
            keys.append((1, cell.content.lower()))
        elif cell.kind == "b":
            keys.append((2, cell.content))
        else:
            return True
    return keys != sorted(keys)


def criteria_headers_only(d):
    """The criteria area of the database formula, the last argument of the engine's formula in the state
    compared, is one row: its headers without a condition row."""
    m = re.search(r",\s*(?:\w+!)?\$?[A-Z]{1,3}\$?(\d+):\$?[A-Z]{1,3}\$?(\d+)\)\s*$", d["engine_text"])
    return m is not None and m.group(1) == m.group(2)


def criteria_blank_row(d):
    """The criteria area of the engine's database formula (its last area) has, below its header, a
    row with no condition in it beside a row with one."""
    found = areas(d["engine_text"])
    if len(found) < 2:
        return False
    cells = state(d["case"], d["step"])
    c1, r1, c2, r2 = found[-1]
    blank = [all((c, r) not in cells for c in range(c1, c2 + 1)) for r in range(r1 + 1, r2 + 1)]
    return any(blank) and not all(blank)


def criteria_without_condition(d):
    """The criteria area of the engine's database formula (its last area) has rows below its header,
    none of them holding a condition."""
    found = areas(d["engine_text"])
    if len(found) < 2:
        return False
    cells = state(d["case"], d["step"])
    c1, r1, c2, r2 = found[-1]
    return r2 > r1 and all((c, r) not in cells for c in range(c1, c2 + 1) for r in range(r1 + 1, r2 + 1))


IF_CRITERION = re.compile(r'(?:SUMIF|COUNTIF|AVERAGEIF)\((?:Data!)?(\$?[A-Z]{1,2}\$?[0-9]+:\$?[A-Z]{1,2}\$?[0-9]+),'
                          r'\s*"([^"]*)"')


def criteria_fields(d):
    """For the engine's database formula (its first area the database, its last the criteria): each
    criteria column whose header names a field, as its conditions (the cells below the header) and
    the cells of that field, in the state compared."""
    found = areas(d["engine_text"])
    if len(found) < 2:
        return
    cells = state(d["case"], d["step"])
    (dc1, dr1, dc2, dr2), (c1, r1, c2, r2) = found[0], found[-1]
    for c in range(c1, c2 + 1):
        head = cells.get((c, r1))
        if not head or head.kind != "s":
            continue
        conds = [x for x in (cells.get((c, r)) for r in range(r1 + 1, r2 + 1)) if x]
        for fc in range(dc1, dc2 + 1):
            name = cells.get((fc, dr1))
            if name and name.kind == "s" and name.content.lower() == head.content.lower():
                yield conds, area_cells(cells, (fc, dr1 + 1, fc, dr2))


def criterion_prefix(d):
    """A condition of the database formula's criteria is a plain text (no operator, no wildcard) that
    begins a longer text of the field it tests, in the state compared: it selects that one too."""
    for conds, field in criteria_fields(d):
        for cond in conds:
            if cond.kind != "s" or not cond.content or re.match(r"[<>=]", cond.content) or \
                    re.search(r"[?*~]", cond.content):
                continue
            prefix = cond.content.lower()
            if any(cell.kind == "s" and len(cell.content) > len(prefix) and cell.content.lower().startswith(prefix)
                   for cell in field):
                return True
    return False


def wildcard_on_number(d):
    """A condition of the database formula's criteria holds a wildcard ("?" or "*") and the field
    it tests holds a number; or the criterion typed in SUMIF, COUNTIF or AVERAGEIF does, and its
    range holds a number."""
    m = IF_CRITERION.match(d["engine_text"])
    if m:
        return re.search(r"(?<!~)[?*]", m.group(2)) is not None and any(
            cell.kind == "n" for cell in area_cells(state(d["case"], d["step"]), areas(m.group(1))[0]))
    return any(
        any(x.kind == "s" and re.search(r"[?*]", x.content) for x in conds) and any(cell.kind == "n" for cell in field)
        for conds, field in criteria_fields(d))


def name_cells(d):
    """The (col, row) of Data the single-cell names of the formula read in the state compared:
    AbsCell's B2, and RelCell's B1 held from Calc!A1 and read from Calc's row of the formula (the
    typed road's reading), each moved by the inserts and deletes as a fixed reference; none where a
    delete took it."""
    out = []
    if re.search(r"\bAbsCell\b", d["formula"]):
        place = (1, 1, 1, 1)
        for st in d["case"].steps[:d["step"]]:
            place = place and move_place(place, st)
        out += [place[:2]] if place else []
    if re.search(r"\bRelCell\b", d["formula"]) and d["where"][0] == CALC:
        place = name_places(d["case"], d["step"], d["where"][2])["RelCell"]
        out += single_cells(place) if place != "#REF!" else []
    return out


def boolean_text(d):
    """The formula holds the text "TRUE" or "FALSE", or a cell it reads does: one of its single
    cells as the case was built or as an edit step wrote it, or a cell of one of its areas (the
    table's parts among them) or of its single-cell names in the state compared."""
    def is_boolean_text(cell):
        return cell is not None and cell.kind == "s" and cell.content in ("TRUE", "FALSE")

    if re.search(r'"(TRUE|FALSE)"', d["formula"]) or any(
            is_boolean_text(d["case"].cells.get((DATA, c, r))) for c, r in single_cells(d["formula"])):
        return True
    cells = state(d["case"], d["step"])
    if any(is_boolean_text(cells.get((c, r))) for c, r in single_cells(d["engine_text"]) + name_cells(d)):
        return True
    # The table's parts as the areas and cells LibreOffice was given (Sales[[#This Row],[Qty]] as $T20).
    return any(is_boolean_text(cell) for area in formula_areas(d) for cell in area_cells(cells, area))


def formula_areas(d):
    """The areas of the engine's formula; a reference to the table's parts (Sales[[#All],[Qty]])
    counts as the area LibreOffice was given for it in the state compared, a single cell too
    (Sales[[#Totals],[Amount]] as $Data.$S$24)."""
    found = areas(d["engine_text"])
    if table_named(d):
        found += areas(d["lo_text"])
        own = set(single_cells(d["engine_text"]))
        found += [(c, r, c, r) for c, r in single_cells(d["lo_text"] or "") if (c, r) not in own]
    return found


def table_named(d):
    """Whether the engine's formula names the case's table (by its name or display name, bare or
    with a reference to its parts) or a defined name of the case over one of its columns."""
    case = d["case"]
    if case.totals is None:
        return False
    words = [case.table[0], case.table[1]] + [name for name, _k in case.table[3]]
    # The formula as generated: where a road could not read it, the engine gives no text back.
    return any(re.search(r"(?<![\w.])%s(?![\w.(])" % re.escape(w), text) for w in words
               for text in (d["formula"], d["engine_text"]))


def holds_boolean(cells, cell, depth=0):
    """Whether a typed input is a boolean, or a total (SUBTOTAL over an area) over an area that holds
    one: a total of the totals row counts what its own area holds. An edit may have moved a total
    into the area its text names (the text stays as typed): DEPTH stops that circle."""
    if cell.kind == "b":
        return True
    if cell.kind != "f" or not cell.content.startswith("SUBTOTAL(") or depth > 4:
        return False
    return any(holds_boolean(cells, inner, depth + 1) for area in areas(cell.content) for inner in area_cells(cells, area))


def boolean_reference(d):
    """A cell the engine's formula refers to holds a boolean in the state compared: one of its single
    cells, or a cell of one of its areas (whole columns and the table's parts included), or a
    total there over an area that holds one."""
    cells = state(d["case"], d["step"])
    if any(cells.get(rc) is not None and cells[rc].kind == "b" for rc in single_cells(d["engine_text"])):
        return True
    found = formula_areas(d)
    if table_named(d):  # a part of the table that is one cell: LibreOffice was given that cell
        found += [(c, r, c, r) for c, r in single_cells(d["lo_text"])]
    return any(holds_boolean(cells, cell) for area in found for cell in area_cells(cells, area))


def rank_absent(d):
    """The number RANK ranks (a cell) is none of the numbers of its reference, in the state compared."""
    m = re.match(r"RANK\((?:Data!)?\$?([A-Z]{1,2})\$?([0-9]+),", d["engine_text"])
    found = areas(d["engine_text"])
    if not m or not found:
        return False
    cells = state(d["case"], d["step"])
    cell = cells.get((col_number(m.group(1)), int(m.group(2)) - 1))
    if cell is None:
        number = 0.0
    elif cell.kind == "n":
        number = cell.content
    elif cell.kind == "b":
        number = 1.0 if cell.content else 0.0
    else:
        try:
            number = float(cell.content)  # a number held as text, which the peers convert
        except ValueError:
            return False
    return all(not (item.kind == "n" and item.content == number) for item in area_cells(cells, found[0]))


def lookup_value_error(d):
    """The value a lookup function looks for is an error: typed, computed, or a cell holding one in
    the state compared."""
    m = re.match(r"(?:VLOOKUP|HLOOKUP|MATCH|LOOKUP)\((#[A-Z0-9/!?]+|NA\(\)|1/0|SQRT\(-1\)|"
                 r"(?:Data!)?\$?([A-Z]{1,2})\$?([0-9]+))[,)]", d["engine_text"])
    if not m:
        return False
    if not m.group(2):
        return True
    cell = state(d["case"], d["step"]).get((col_number(m.group(2)), int(m.group(3)) - 1))
    return cell is not None and cell.kind == "f"


def lookup_value_empty(d):
    """The value VLOOKUP or HLOOKUP looks for is a single cell of Data that is empty in the state
    compared."""
    m = re.match(r"[VH]LOOKUP\((Data!)?\$?([A-Z]{1,2})\$?([0-9]+)[,)]", d["engine_text"])
    if not m or (not m.group(1) and d["where"][0] != DATA):
        return False
    return (col_number(m.group(2)), int(m.group(3)) - 1) not in state(d["case"], d["step"])


def areas_differ(d):
    """The engine's formula has areas of different sizes (after an edit moved one corner)."""
    return len({(c2 - c1, r2 - r1) for c1, r1, c2, r2 in areas(d["engine_text"])}) > 1


def rows_apart(d):
    """On the .xls road: the typed road's number exceeds the .xls road's by the 983,040 rows a whole
    column of the typed road's sheet has more than the .xls format's 65,536, divided by a whole number
    (a count over whole columns, divided by another count)."""
    if not d["engine"].startswith("n:") or not d["lo"].startswith("n:"):
        return False
    more = float(d["lo"][2:]) - float(d["engine"][2:])
    if more <= 0:
        return False
    share = 983040 / more
    return 1 <= round(share) <= 65536 and abs(share - round(share)) < 1e-9 * share


def holds_error(cells, cell, depth=0):
    """Whether a typed input is an error: a formula input other than a total (SUBTOTAL over an area),
    or a total over an area that holds one (DEPTH: as holds_boolean)."""
    if cell.kind != "f":
        return False
    if not cell.content.startswith("SUBTOTAL("):
        return True
    return depth <= 4 and any(holds_error(cells, inner, depth + 1) for area in areas(cell.content)
                              for inner in area_cells(cells, area))


def range_holds_error(d):
    """An area of the engine's formula (the table's parts included) holds an error cell."""
    cells = state(d["case"], d["step"])
    return any(holds_error(cells, cell) for area in formula_areas(d) for cell in area_cells(cells, area))


def text_meets_error(d):
    """The engine's formula applies an arithmetic operator to a reference (or #REF!), one of its
    areas holds a text no number reads from, and the error it may meet first is #REF! or an error
    cell of an area."""
    ref = r"(?:#REF!|\$?[A-Z]{1,3}\$?[0-9]*(?::\$?[A-Z]{1,3}\$?[0-9]*)?)"
    text = conditional_text(d)  # a table's references written as the areas they name
    if not re.search(r"[-+*/^]" + ref + "|" + ref + r"[-+*/^]", text):
        return False
    if "#REF!" not in text and not range_holds_error(d):
        return False

    def is_number_text(content):
        try:
            float(content)
            return True
        except ValueError:
            return False

    cells = state(d["case"], d["step"])
    return any(cell.kind == "s" and not is_number_text(cell.content)
               for area in areas(text) for cell in area_cells(cells, area))


def reference_revived(d):
    """The engine's formula holds #REF! where LibreOffice's does not, after a delete followed by an
    insert."""
    if "#REF!" not in d["engine_text"] or "#REF!" in d["lo_text"]:
        return False
    ops = [st[0] for st in d["case"].steps[:d["step"]]]
    first = next((i for i, op in enumerate(ops) if op.startswith("del")), None)
    return first is not None and any(op.startswith("ins") for op in ops[first + 1:])


# What each information function gives for an error value as its argument.
INFORMATION_OF_ERROR = {"ISERROR": "b:TRUE", "ISERR": "b:TRUE", "ISNA": "b:FALSE", "ISNUMBER": "b:FALSE",
                        "ISTEXT": "b:FALSE", "ISNONTEXT": "b:TRUE", "ISLOGICAL": "b:FALSE", "ISBLANK": "b:FALSE"}


def information_of_deleted(d):
    """The value of the engine's formula where it is an information function whose one argument a
    delete turned into #REF! (ISNUMBER(#REF!) FALSE, ISERROR(#REF!) TRUE), or IFERROR of it and a
    number or a cell of Data (that cell's value in the state compared); None for another form."""
    m = re.fullmatch(r"(IS[A-Z]+)\(#REF!\)", d["engine_text"])
    if m:
        return INFORMATION_OF_ERROR.get(m.group(1))
    m = re.fullmatch(r"IFERROR\(#REF!,\s*((?:Data!)?\$?[A-Z]{1,2}\$?[0-9]+|-?[0-9]*\.?[0-9]+)\s*\)", d["engine_text"])
    if not m:
        return None
    if not re.search(r"[A-Z]", m.group(1)):
        return number_text(float(m.group(1)))
    if not m.group(1).startswith("Data!") and d["where"][0] != DATA:
        return None
    cells = state(d["case"], d["step"])
    cell = cells.get(single_cells(m.group(1))[0])
    value = ("n", 0.0) if cell is None else value_of_input(cells, cell)
    return None if value is None else found_value(Cell(*value)) if value[0] != "e" else value[1]


def name_after_edit(d):
    """The formula uses a relative name and rows or columns were inserted or deleted before the
    state compared."""
    if not re.search(r"\bRel(Cell|Area|Rows)\b", d["formula"]):
        return False
    return any(st[0].startswith(("ins", "del")) for st in d["case"].steps[:d["step"]])


def numbers_distinct(d):
    """No number stands twice among the numbers of the engine's formula's areas, in the state
    compared (MODE has no value to give)."""
    cells = state(d["case"], d["step"])
    numbers = [cell.content for area in areas(d["engine_text"]) for cell in area_cells(cells, area) if cell.kind == "n"]
    return len(numbers) == len(set(numbers))


def lookup_index_outside(d):
    """The column number of VLOOKUP (the row number of HLOOKUP), a number typed, a text of one, or a
    single cell giving one in the state compared, is past the width (the height) of its area."""
    m = re.match(r"([VH])LOOKUP\(.*?,(?:Data!)?\$?[A-Z]{1,2}\$?[0-9]+:\$?[A-Z]{1,2}\$?[0-9]+,\s*\"?([^,)\"]+)\"?\s*[,)]",
                 d["engine_text"])
    found = areas(d["engine_text"])
    if not m or not found:
        return False
    index = number_of(state(d["case"], d["step"]), m.group(2))
    if index is None:
        return False
    c1, r1, c2, r2 = found[0]
    return int(index) > (c2 - c1 + 1 if m.group(1) == "V" else r2 - r1 + 1)


def reads_error_cell(d):
    """A single cell of the engine's formula holds an error formula in the state compared."""
    cells = state(d["case"], d["step"])
    return any(cells.get(rc) is not None and cells[rc].kind == "f" for rc in single_cells(d["engine_text"]))


def number_of(cells, arg):
    """The number a numeric argument gives in the state compared, or None where it gives none: a
    number typed ("(-4)"), a text typed that reads as one ("2.5"), TRUE() or FALSE() (1 or 0), a
    single cell (empty 0; a number, a boolean's 1 or 0, or a text that reads as a number), or such a
    cell with one operator and a digit ("E2-4")."""
    arg = arg.strip()
    m = re.fullmatch(r"\(?(-?[0-9]*\.?[0-9]+)\)?|\"\s*(-?[0-9]*\.?[0-9]+)\s*\"", arg)
    if m:
        return float(m.group(1) or m.group(2))
    if arg in ("TRUE()", "FALSE()"):
        return 1.0 if arg == "TRUE()" else 0.0
    m = re.fullmatch(r"((?:Data!)?\$?[A-Z]{1,2}\$?[0-9]+)(?:([-+*/])([0-9]+))?", arg)
    if not m:
        return None
    ref = single_cells(m.group(1))
    if not ref:
        return None
    cell = cells.get(ref[0])
    if cell is None:
        value = 0.0
    elif cell.kind == "n":
        value = cell.content
    elif cell.kind == "b":
        value = 1.0 if cell.content else 0.0
    elif cell.kind == "s" and re.fullmatch(r"\s*[-+]?[0-9]*\.?[0-9]+(?:[eE][-+]?[0-9]+)?\s*", cell.content):
        value = float(cell.content)
    else:
        return None
    if not m.group(2):
        return value
    n = float(m.group(3))
    if m.group(2) == "/" and n == 0:
        return None  # #DIV/0!, no number
    return {"+": value + n, "-": value - n, "*": value * n, "/": value / n}[m.group(2)]


def index_negative(d):
    """INDEX's row or column number, a number typed, a single cell holding one (or a text that reads
    as one) or such a cell with an operator and a digit, is below 0 in the state compared."""
    call = whole_call(d["engine_text"])
    if not call or call[0] != "INDEX" or not 2 <= len(call[1]) <= 3:
        return False
    cells = state(d["case"], d["step"])
    for arg in call[1][1:]:
        value = number_of(cells, arg)
        if value is not None and value < 0:
            return True
    return False


def argument_boolean(d):
    """The engine's formula is a call of one argument that gives a boolean: TRUE(), FALSE() or a
    single cell of Data holding a boolean in the state compared."""
    call = whole_call(d["engine_text"])
    if not call or len(call[1]) != 1:
        return False
    arg = call[1][0].strip()
    if arg in ("TRUE()", "FALSE()"):
        return True
    if not re.fullmatch(r"(?:Data!)?\$?[A-Z]{1,2}\$?[0-9]+", arg) or (not arg.startswith("Data!") and d["where"][0] != DATA):
        return False
    cell = state(d["case"], d["step"]).get(single_cells(arg)[0])
    return cell is not None and cell.kind == "b"


def significance_zero(d):
    """FLOOR's significance, a number typed or a single cell (an empty one is 0), is 0 in the state
    compared."""
    call = whole_call(d["engine_text"])
    if not call or call[0] != "FLOOR" or len(call[1]) != 2:
        return False
    return number_of(state(d["case"], d["step"]), call[1][1]) == 0


def lookup_index_cell(d):
    """The cell VLOOKUP's column number (HLOOKUP's row number) is read from, in the state compared,
    where that number is a single cell and the value looked for is no error; None otherwise."""
    m = re.match(r"[VH]LOOKUP\(.*?,(?:Data!)?\$?[A-Z]{1,2}\$?[0-9]+:\$?[A-Z]{1,2}\$?[0-9]+,"
                 r"((?:Data!)?\$?[A-Z]{1,2}\$?[0-9]+)\s*[,)]", d["engine_text"])
    if not m or lookup_value_error(d):
        return None
    return state(d["case"], d["step"]).get(single_cells(m.group(1))[0])


def lookup_index_text(d):
    """The column number of VLOOKUP (row number of HLOOKUP) is a single cell holding, in the state
    compared, a text other than digits, and the value looked for is no error."""
    cell = lookup_index_cell(d)
    return cell is not None and cell.kind == "s" and not re.fullmatch(r"[0-9]+", cell.content)


def lookup_index_error(d):
    """The column number of VLOOKUP (row number of HLOOKUP) is a single cell holding an error formula
    in the state compared, and the value looked for is no error."""
    cell = lookup_index_cell(d)
    return cell is not None and cell.kind == "f"


def date_day_large(d):
    """DATE's day, a number typed or read from a cell, is above 32,767 (the most a 16-bit day holds);
    its other parts any arguments (TRUE() among them, seed 181021)."""
    call = whole_call(d["engine_text"])
    if not call or call[0] != "DATE" or len(call[1]) != 3:
        return False
    day = number_of(state(d["case"], d["step"]), call[1][2])
    return day is not None and day > 32767


def reads_number_text(d):
    """A single cell the engine's formula reads holds a text that reads as a number ("1e3", " 7") in
    the state compared."""
    cells = state(d["case"], d["step"])
    return any(cells.get(rc) is not None and cells[rc].kind == "s" and number_of(cells, a1(*rc)) is not None
               for rc in single_cells(d["engine_text"]))


def k_past_count(d):
    """SMALL's or LARGE's k, a number typed or a single cell giving one, rounded up is past the count of
    the numbers of its areas and cells in the state compared (a formula cell among them, a name or a
    table's part leaves the count unknown)."""
    m = re.match(r"(SMALL|LARGE)\((.*),\s*([^,()]+|\(-?[0-9.]+\))\)$", d["engine_text"])
    if not m:
        return False
    cells = state(d["case"], d["step"])
    k = number_of(cells, m.group(3))
    refs = m.group(2)
    if k is None or re.search(r"[A-Za-z]", re.sub(r"(?:Data!)?\$?[A-Z]{1,2}\$?[0-9]+(?::\$?[A-Z]{1,2}\$?[0-9]+)?", "", refs)):
        return False
    found = [cell for area in areas(refs) for cell in area_cells(cells, area)]
    found += [cells[rc] for rc in single_cells(refs) if rc in cells]
    if any(cell.kind == "f" for cell in found):
        return False
    return math.ceil(k) > sum(cell.kind == "n" for cell in found)


def number_argument(d):
    """Every single cell the engine's formula reads holds a number in the state compared (and it
    reads one at least)."""
    cells = state(d["case"], d["step"])
    found = single_cells(d["engine_text"])
    return bool(found) and all(cells.get(rc) is not None and cells[rc].kind == "n" for rc in found)


# --- The values the rules of the table compute, for the lines that name the engine's value by a
# rule rather than by a peer.

ERROR_OF_INPUT = {"1/0": "e:#DIV/0!", "NA()": "e:#N/A", "SQRT(-1)": "e:#NUM!", "\"x\"+1": "e:#VALUE!",
                  "INDEX(A1:A2,5)": "e:#REF!"}
# SUBTOTAL's function numbers (and those from 101 on) as the statistics they stand for.
SUBTOTAL_FUNCTIONS = {1: "AVERAGE", 2: "COUNT", 3: "COUNTA", 4: "MAX", 5: "MIN", 6: "PRODUCT", 7: "STDEV",
                      8: "STDEVP", 9: "SUM", 10: "VAR", 11: "VARP"}


def paired_first_error(d):
    """The error of SLOPE, INTERCEPT or another function of the fitted line (CORREL, PEARSON, RSQ,
    COVAR, STEYX: the engine reads their pairs alike) over two single-column areas of one height: the
    first error met walking the pairs in step, the first argument's where both hold one at the same
    place; None where no pair holds an error or a formula input's value is not known here."""
    call = whole_call(d["engine_text"])
    if not call or call[0] not in ("SLOPE", "INTERCEPT", "CORREL", "PEARSON", "RSQ", "COVAR", "STEYX") or \
            len(call[1]) != 2:
        return None
    found = [areas(a) for a in call[1]]
    if any(len(f) != 1 or f[0][0] != f[0][2] for f in found):
        return None
    (yc, y1, _, y2), (xc, x1, _, x2) = found[0][0], found[1][0]
    if y2 - y1 != x2 - x1:
        return None
    cells = state(d["case"], d["step"])
    rows = sorted({r - y1 for c, r in cells if c == yc and y1 <= r <= y2} |
                  {r - x1 for c, r in cells if c == xc and x1 <= r <= x2})
    for i in rows:
        for cell in (cells.get((yc, y1 + i)), cells.get((xc, x1 + i))):
            if cell is not None and cell.kind == "f":
                return ERROR_OF_INPUT.get(cell.content)
    return None


def first_argument_error(d):
    """The error of the engine's formula, a call whose arguments are numbers typed, single cells and
    errors (typed, or the error inputs such as SQRT(-1)), where one of them gives an error: the first
    such in argument order; None where an argument is of another kind or none gives an error. An
    argument of "+", "-" or "*" between cells and numbers (F$7*5) gives its first operand cell's
    error, left to right (operands-first-error), and a number where its cells hold numbers or nothing."""
    call = whole_call(d["engine_text"])
    if not call:
        return None
    cells = state(d["case"], d["step"])
    operand = r"\s*(?:(?:Data!)?\$?[A-Z]{1,2}\$?[0-9]+|[0-9]*\.?[0-9]+)\s*"
    for arg in (a.strip() for a in call[1]):
        error = error_argument(d, cells, arg)
        if error:
            return error
        if re.fullmatch(r"%s(?:[-+*]%s)+" % (operand, operand), arg) and (d["where"][0] == DATA or "Data!" in arg):
            for c, r in single_cells(arg):
                cell = cells.get((c, r))
                error = error_argument(d, cells, "Data!%s%d" % (col_name(c), r + 1))
                if error:
                    return error
                if cell is not None and cell.kind != "n":
                    return None
            continue
        if re.fullmatch(r"(?:Data!)?\$?[A-Z]{1,2}\$?[0-9]+", arg) and (arg.startswith("Data!") or d["where"][0] == DATA):
            cell = cells.get(single_cells(arg)[0])
            if cell is None or cell.kind == "n":
                continue
            return None
        if number_of(cells, arg) is None:
            return None
    return None


def found_value(cell):
    """A lookup's result as the comparison writes values: an empty cell reads as 0."""
    if cell is None:
        return "n:0.0"
    if cell.kind == "n":
        return number_text(cell.content)
    if cell.kind == "b":
        return "b:TRUE" if cell.content else "b:FALSE"
    return "s:" + cell.content


def lookup_value(d, cells, value):
    """The value a lookup looks for, as a Cell: a typed text, boolean or number, or a cell of the
    case's sheet holding one. None for any other form."""
    if re.fullmatch(r'"[^"]*"', value):
        return Cell("s", value[1:-1])
    if value in ("TRUE()", "FALSE()"):
        return Cell("b", value == "TRUE()")
    if re.fullmatch(r"\(?-?[0-9]*\.?[0-9]+\)?", value):
        return Cell("n", number_of(cells, value))
    if re.fullmatch(r"(?:Data!)?\$?[A-Z]{1,2}\$?[0-9]+", value) and (value.startswith("Data!") or d["where"][0] == DATA):
        want = cells.get(single_cells(value)[0])
        return want if want is not None and want.kind in "snb" else None
    return None


def looked_up_vector(vector):
    """The place (c1, r1, c2, r2) of the vector a lookup searches, one area of Data; "e:#N/A" where
    that area has more than one row and more than one column (no vector); None for any other form."""
    found = areas(vector)
    if len(found) != 1 or not AREA.fullmatch(vector):
        return None
    c1, r1, c2, r2 = found[0]
    return "e:#N/A" if c1 != c2 and r1 != r2 else found[0]


def exact_match(d):
    """MATCH(value, vector, 0) as the workbook format's own application gives it: the position of
    the first item of the value's own type equal to it (texts without regard to case, "?" and "*"
    as wildcards; a text never equals a boolean or a number), #N/A where none is; the value a text
    or number typed, TRUE() or FALSE(), or a single cell of Data holding one, the vector one row or
    column of Data. None otherwise."""
    call = whole_call(d["engine_text"])
    if call and call[0] in ("VLOOKUP", "HLOOKUP"):
        return table_lookup_value(d, call, ("FALSE", "FALSE()", "0", ""), exact_match, 0)
    if not call or call[0] != "MATCH" or len(call[1]) != 3 or number_of({}, call[1][2]) != 0:
        return None
    value, vector = call[1][0].strip(), call[1][1].strip()
    cells = state(d["case"], d["step"])
    want = lookup_value(d, cells, value)
    if want is None:
        return None
    place = looked_up_vector(vector)
    if not isinstance(place, tuple):
        return place
    c1, r1, c2, r2 = place
    if want.kind == "s":
        pattern = re.compile("".join(".*" if ch == "*" else "." if ch == "?" else re.escape(ch)
                                     for ch in want.content.lower()), re.S)
    items = sorted(((c, r), cell) for (c, r), cell in cells.items() if c1 <= c <= c2 and r1 <= r <= r2)
    if want.kind == "n" and any(cell.kind == "f" and cell.content not in ERROR_OF_INPUT for _, cell in items):
        return None  # a total among the items gives a number this script does not know
    for (c, r), cell in items:
        if cell.kind != want.kind:
            continue
        if "~" in str(cell.content):
            return None
        if (pattern.fullmatch(cell.content.lower()) if want.kind == "s" else cell.content == want.content):
            return number_text((r - r1 if c1 == c2 else c - c1) + 1)
    return "e:#N/A"


def search_by_halves(length, pos, descending, compare):
    """The search by halves of the approximate lookups over LENGTH places of which only those at POS
    (ascending) hold items of the value's type: a probe on another place takes the nearest such
    item before it within the part still searched, else the nearest after it; COMPARE(k) tells item
    k of POS against the value. The index into POS of the last item not above the value (descending:
    not below), an equal item ending the search at the last (first) of the equal ones beside it; -1
    where none qualifies."""
    lo, hi, found = 0, length - 1, -1
    while lo <= hi:
        mid = lo + (hi - lo) // 2
        k = bisect.bisect_right(pos, mid) - 1
        if k < 0 or pos[k] < lo:
            k += 1
        if k >= len(pos) or pos[k] > hi:
            break
        c = -compare(k) if descending else compare(k)
        if c == 0:
            if descending:
                while k > 0 and compare(k - 1) == 0:
                    k -= 1
            else:
                while k + 1 < len(pos) and compare(k + 1) == 0:
                    k += 1
            return k
        if c < 0:
            found, lo = k, pos[k] + 1
        else:
            hi = pos[k] - 1
    return found


def match_by_halves(d):
    """MATCH(value, vector, 1 or -1) as the workbook format's own application gives it over a vector
    in any order: the search by halves over the items of the value's type (booleans FALSE before
    TRUE, texts without regard to case); the value a number or text typed, TRUE() or FALSE(), or a
    single cell of Data holding one; the vector one row or column of Data within the rows its typed
    cells take. None otherwise (a formula input in the vector among them that is not a known
    error)."""
    call = whole_call(d["engine_text"])
    if call and call[0] in ("VLOOKUP", "HLOOKUP"):
        return table_lookup_value(d, call, ("TRUE", "TRUE()", "1", None), match_by_halves, 1)
    if not call or call[0] not in ("MATCH", "LOOKUP") or len(call[1]) not in (2, 3):
        return None
    cells = state(d["case"], d["step"])
    kind = number_of(cells, call[1][2]) if len(call[1]) == 3 and call[0] == "MATCH" else 1.0
    if kind is None or kind == 0:
        return None
    value, vector = call[1][0].strip(), call[1][1].strip()
    want = lookup_value(d, cells, value)
    if want is None:
        return None
    place = looked_up_vector(vector)
    if not isinstance(place, tuple):
        return place
    c1, r1, c2, r2 = place
    # The vector is searched within the sheet's used area: its typed cells and formulas.
    used = list(cells) + [(f[1], f[2]) for f in d["case"].formulas if f[0] == DATA]
    r2, c2 = min(r2, max(r for _, r in used)), min(c2, max(c for c, _ in used))
    line = {(r - r1 if c1 == c2 else c - c1): cell for (c, r), cell in cells.items() if c1 <= c <= c2 and r1 <= r <= r2}
    # A formula item known to be an error is of another type than the value, passed over as they
    # are (LOOKUP(A2,B3:B12) of seed 181003, B12 "x"+1); another formula leaves the search unknown.
    if any(cell.kind == "f" and (value_of_input(cells, cell) or "?")[0] != "e" for cell in line.values()):
        return None
    pos = sorted(k for k, cell in line.items() if cell.kind == want.kind)

    def key(cell):
        return cell.content.lower() if cell.kind == "s" else cell.content

    def compare(k):
        a, b = key(line[pos[k]]), key(want)
        return -1 if a < b else 1 if a > b else 0

    if call[0] == "LOOKUP" and want.kind == "b":
        return None  # a boolean is looked up as the last equal item
    k = search_by_halves(max(r2 - r1, c2 - c1) + 1, pos, kind < 0, compare)
    if k < 0:
        return "e:#N/A"
    if call[0] == "MATCH":
        return number_text(pos[k] + 1)
    # LOOKUP: the item found, or the one at its place in the result vector.
    if len(call[1]) == 2:
        item = line[pos[k]]
    else:
        result = areas(call[1][2])
        if len(result) != 1 or not AREA.fullmatch(call[1][2].strip()):
            return None
        e1, f1, e2, f2 = result[0]
        if e1 != e2 and f1 != f2:
            return None
        down = e1 == e2 and f2 > f1
        if pos[k] > (f2 - f1 if down else e2 - e1):
            return "e:#N/A"
        item = cells.get((e1, f1 + pos[k]) if down else (e1 + pos[k], f1))
        if item is not None and item.kind == "f":
            return None
    return found_value(item)


def table_lookup_value(d, call, range_lookups, search, match_type):
    """VLOOKUP's or HLOOKUP's value over one area of Data whose range lookup (its fourth argument, None
    for none given) is one of RANGE_LOOKUPS: SEARCH's position (match_by_halves or exact_match) of the
    value in the table's first column (row) as MATCH of MATCH_TYPE finds it, and the item at that
    place in the column (row) the index names. None for another form, an index outside the table, or
    an item of the result that is a formula."""
    cells = state(d["case"], d["step"])
    given = call[1][3].strip() if len(call[1]) == 4 else None
    if len(call[1]) not in (3, 4) or given not in range_lookups:
        return None
    table, index = call[1][1].strip(), number_of(cells, call[1][2])
    found = areas(table)
    if len(found) != 1 or not AREA.fullmatch(table) or index is None or (
            not table.startswith("Data!") and d["where"][0] != DATA):
        return None
    c1, r1, c2, r2 = found[0]
    down = call[0] == "VLOOKUP"
    index = int(index)
    if not 1 <= index <= (c2 - c1 if down else r2 - r1) + 1:
        return None
    vector = "%s:%s" % (a1(c1, r1), a1(c1, r2)) if down else "%s:%s" % (a1(c1, r1), a1(c2, r1))
    text = "MATCH(%s,%s,%d)" % (call[1][0].strip(), vector, match_type)
    position = search(dict(d, engine_text=text))
    if position is None or position.startswith("e:"):
        return position
    k = int(float(position[2:])) - 1
    item = cells.get((c1 + index - 1, r1 + k) if down else (c1 + k, r1 + index - 1))
    if item is not None and item.kind == "f":
        return None
    return found_value(item)


def if_comparison_value(d):
    """IF(a op b, x, y) with a and b single cells of Data and x, y numbers typed, single cells of Data
    or the single-cell names (RelCell read from the formula's row of Calc), in the state compared:
    the comparison as the engine's rule makes it (an error operand is the result, the first's
    first; values of one type compare as such, booleans as 1 and 0, texts without regard to case;
    of two types each side is mapped to a number, empty 0 and a text or boolean above every
    number), and the branch it takes read as a lookup's result is. None for another form or a
    value this script does not know."""
    cell = r"(?:Data!)?\$?[A-Z]{1,2}\$?[0-9]+"
    m = re.fullmatch(r"IF\(\s*(%s)\s*(<=|>=|<>|<|>|=)\s*(%s)\s*,([^,()]+),([^,()]+)\)" % (cell, cell),
                     d["engine_text"].strip())
    if not m or (d["where"][0] != DATA and not (m.group(1).startswith("Data!") and m.group(3).startswith("Data!"))):
        return None
    cells = state(d["case"], d["step"])

    def value(ref):
        got = cells.get(single_cells(ref)[0])
        return ("", None) if got is None else value_of_input(cells, got)

    a, b = value(m.group(1)), value(m.group(3))
    if a is None or b is None:
        return None
    for side in (a, b):
        if side[0] == "e":
            return side[1]
    op = m.group(2)
    if a[0] == "" and b[0] == "":
        holds = False
    elif a[0] == b[0]:
        x, y = a[1], b[1]
        if a[0] == "s":
            x, y = x.lower(), y.lower()
        elif a[0] == "b":
            x, y = float(x), float(y)
        holds = {"<": x < y, "<=": x <= y, ">": x > y, ">=": x >= y, "=": x == y, "<>": x != y}[op]
    else:
        def rank(side):
            return 0.0 if side[0] == "" else side[1] if side[0] == "n" else float("inf")

        if op == "=" and {a[0], b[0]} == {"", "s"}:
            holds = (a if a[0] == "s" else b)[1] == ""
        else:
            x, y = rank(a), rank(b)
            holds = {"<": x < y, "<=": x <= y, ">": x > y, ">=": x >= y, "=": x == y, "<>": x != y}[op]
    branch = (m.group(4) if holds else m.group(5)).strip()
    if re.fullmatch(r"-?[0-9]*\.?[0-9]+", branch):
        return number_text(float(branch))
    if branch == "RelCell" and d["where"][0] == CALC:
        branch = name_places(d["case"], d["step"], d["where"][2])["RelCell"]
    elif branch == "AbsCell":
        branch = absolute_names_written(d["case"], branch, d["step"])
    if branch == "#REF!":
        return "e:#REF!"
    if not re.fullmatch(cell, branch) or (d["where"][0] != DATA and not branch.startswith("Data!")):
        return None
    item = cells.get(single_cells(branch)[0])
    if item is not None and item.kind == "f":
        known = value_of_input(cells, item)
        return known[1] if known and known[0] == "e" else None
    return found_value(item)


def year_below_1900(d):
    """The year DATE is given (a number typed or a single cell's, in the state compared) is from 0
    to 1899 before it is cut to a whole number."""
    call = whole_call(d["engine_text"])
    if not call or call[0] != "DATE" or len(call[1]) != 3:
        return False
    year = number_of(state(d["case"], d["step"]), call[1][0])
    return year is not None and 0 <= year < 1900


def empty_criterion_call(d):
    """The call of COUNTIF, SUMIF or AVERAGEIF whose criterion is a single cell of Data empty in the
    state compared (a table's references written as the areas they name); None for another form."""
    call = whole_call(conditional_text(d))
    if not call or call[0] not in ("COUNTIF", "SUMIF", "AVERAGEIF") or not 2 <= len(call[1]) <= 3:
        return None
    criterion = call[1][1].strip()
    if not re.fullmatch(r"(?:Data!)?\$?[A-Z]{1,2}\$?[0-9]+", criterion) or (
            not criterion.startswith("Data!") and d["where"][0] != DATA):
        return None
    if single_cells(criterion)[0] in state(d["case"], d["step"]):
        return None
    return call


def empty_criterion_value(d):
    """COUNTIF's, SUMIF's or AVERAGEIF's value where its criterion is a single cell of Data empty in
    the state compared and its range holds no number 0 and no text that reads as 0: such a criterion
    selects nothing there (0; #DIV/0! for AVERAGEIF); None otherwise."""
    call = empty_criterion_call(d)
    if not call:
        return None
    cells = state(d["case"], d["step"])
    items = reference_items(cells, call[1][0])
    if items is None:
        return None
    for cell in items:
        if cell.kind == "f" and cell.content.startswith("SUBTOTAL("):
            return None
        if cell.kind == "n" and cell.content == 0:
            return None
        if cell.kind == "s" and re.fullmatch(r"\s*[-+]?0*\.?0*(?:[eE][-+]?[0-9]+)?\s*", cell.content) and \
                re.search(r"0", cell.content):
            return None
    return "e:#DIV/0!" if call[0] == "AVERAGEIF" else "n:0.0"


def statistic_a_value(d):
    """MINA's or MAXA's value as the workbook format's own application gives it: over its references
    a boolean counts as 1 or 0 and a text as 0, empty cells are passed over, the first error of an
    area the result; None for another form."""
    call = whole_call(d["engine_text"])
    if not call or call[0] not in ("MINA", "MAXA"):
        return None
    cells = state(d["case"], d["step"])
    values = []
    for arg in call[1]:
        items = reference_items(cells, arg)
        if items is None:
            return None
        for cell in items:
            value = value_of_input(cells, cell)
            if value is None:
                return None
            kind, content = value
            if kind == "e":
                return content
            values.append(content if kind == "n" else (1.0 if content else 0.0) if kind == "b" else 0.0)
    if not values:
        return "n:0.0"
    return number_text(min(values) if call[0] == "MINA" else max(values))


def lookup_of_zero(d):
    """An approximate VLOOKUP or HLOOKUP of an empty cell as the engine and the workbook format's own
    application give it: 0 looked up by halves among the numbers of the table's first column (row),
    the item of the column (row) number asked beside the one found, #N/A where none is at most 0; the
    table within the rows and columns the typed cells take, the number typed or a single cell's; an
    item known to be an error is of another type than 0, passed over. None otherwise (a formula
    input in the table among them that is not a known error)."""
    call = whole_call(d["engine_text"])
    if not call or call[0] not in ("VLOOKUP", "HLOOKUP") or len(call[1]) not in (3, 4):
        return None
    if len(call[1]) == 4 and call[1][3].strip() not in ("TRUE", "TRUE()", "1"):
        return None
    cells = state(d["case"], d["step"])
    index = number_of(cells, call[1][2])
    found = areas(call[1][1])
    if index is None or len(found) != 1 or not AREA.fullmatch(call[1][1].strip()):
        return None
    c1, r1, c2, r2 = found[0]
    vertical = call[0] == "VLOOKUP"
    index = math.trunc(index)
    if index < 1:
        return "e:#VALUE!"
    if index > (c2 - c1 + 1 if vertical else r2 - r1 + 1):
        return "e:#REF!"
    # The table is searched within the sheet's used area: its typed cells and formulas.
    used = list(cells) + [(f[1], f[2]) for f in d["case"].formulas if f[0] == DATA]
    r2, c2 = min(r2, max(r for _, r in used)), min(c2, max(c for c, _ in used))
    if any(cell.kind == "f" and (value_of_input(cells, cell) or "?")[0] != "e"
           for (c, r), cell in cells.items() if c1 <= c <= c2 and r1 <= r <= r2):
        return None
    line = {(r - r1 if vertical else c - c1): cell for (c, r), cell in cells.items()
            if (c == c1 if vertical else r == r1) and c1 <= c <= c2 and r1 <= r <= r2}
    pos = sorted(k for k, cell in line.items() if cell.kind == "n")
    k = search_by_halves((r2 - r1 if vertical else c2 - c1) + 1, pos, False,
                         lambda i: (line[pos[i]].content > 0) - (line[pos[i]].content < 0))
    if k < 0:
        return "e:#N/A"
    at = (c1 + index - 1, r1 + pos[k]) if vertical else (c1 + pos[k], r1 + index - 1)
    item = cells.get(at)
    return value_of_input(cells, item)[1] if item is not None and item.kind == "f" else found_value(item)


def conditional_text(d):
    """The engine's formula, or where it names the table's parts the formula LibreOffice calculated
    in the state compared: the table's references written as the areas they name, which the edits
    moved with the table, as LibreOffice gives its text back ("=SUM($Data.$S$15:$U$24)" read as
    "SUM(Data!$S$15:$U$24)"); the text it was given where it gives none back."""
    if not table_named(d):
        return d["engine_text"]
    text = d.get("lo_text") or ""
    if not text.startswith("="):
        return d.get("lo_formula") or d["engine_text"]
    return text[1:].replace("$Data.", "Data!")


def error_criterion_value(d):
    """COUNTIF's, SUMIF's or AVERAGEIF's value where its criterion is an error (typed, an error input
    such as 1/0, #REF! an edit left, or a single cell holding an error input): the cells of the range
    holding that error are selected (SUMIF and AVERAGEIF take the sum range at the range's size from
    its top-left cell; an error there is the result). None for another form, or where a cell's value
    is not known here."""
    call = whole_call(conditional_text(d))
    if not call or call[0] not in ("COUNTIF", "SUMIF", "AVERAGEIF") or not 2 <= len(call[1]) <= 3:
        return None
    cells = state(d["case"], d["step"])
    criterion = call[1][1].strip()
    if criterion in ERROR_OF_INPUT:
        error = ERROR_OF_INPUT[criterion]
    elif re.fullmatch(r"#(NULL!|DIV/0!|VALUE!|REF!|NAME\?|NUM!|N/A)", criterion):
        error = "e:" + criterion
    elif re.fullmatch(r"(?:Data!)?\$?[A-Z]{1,2}\$?[0-9]+", criterion) and (
            criterion.startswith("Data!") or d["where"][0] == DATA):
        cell = cells.get(single_cells(criterion)[0])
        if cell is None or cell.kind != "f" or cell.content not in ERROR_OF_INPUT:
            return None
        error = ERROR_OF_INPUT[cell.content]
    else:
        return None
    return conditional_value(d, call, cells, lambda value: value == ("e", error))


def wildcard_criterion_value(d):
    """COUNTIF's, SUMIF's or AVERAGEIF's value where its criterion is a text typed with a wildcard
    ("?", "*") and no operator: it selects the texts of the range it matches, without regard to
    case, as the engine and the workbook format's own application do; None otherwise."""
    call = whole_call(d["engine_text"])
    if not call or call[0] not in ("COUNTIF", "SUMIF", "AVERAGEIF") or not 2 <= len(call[1]) <= 3:
        return None
    m = re.fullmatch(r'"([^"<>=~]*[?*][^"<>=~]*)"', call[1][1].strip())
    if not m:
        return None
    pattern = re.compile("".join(".*" if ch == "*" else "." if ch == "?" else re.escape(ch)
                                 for ch in m.group(1).lower()), re.S)
    return conditional_value(d, call, state(d["case"], d["step"]),
                             lambda value: value[0] == "s" and pattern.fullmatch(value[1].lower()) is not None)


def union_count_value(d):
    """COUNTIF's value where its range is a union of areas and its criterion one that
    wildcard_criterion_value, error_criterion_value, boolean_criterion_value or if_value reads: the
    sum of its counts over each area (a cell two areas share counts twice); None for another form."""
    call = whole_call(d["engine_text"])
    m = re.fullmatch(r"\((.*)\)", call[1][0].strip()) if call and call[0] == "COUNTIF" and len(call[1]) == 2 else None
    parts = split_arguments(m.group(1)) if m else []
    if len(parts) < 2 or table_named(d):
        return None
    total = 0.0
    for part in parts:
        text = "COUNTIF(%s,%s)" % (part.strip(), call[1][1])
        one = dict(d, engine_text=text, formula=text)
        value = wildcard_criterion_value(one) or error_criterion_value(one) or boolean_criterion_value(one) or \
            if_value(one)
        if value is None or not value.startswith("n:"):
            return None
        total += float(value[2:])
    return number_text(total)


def conditional_value(d, call, cells, selects):
    """COUNTIF, SUMIF or AVERAGEIF of the call over the cells whose value SELECTS takes (the sum range
    taken at the range's size from its top-left cell; an error at a selected place is the result);
    None where a cell's value is not known here."""
    found = [areas(a) for a in call[1][::2]]
    if any(len(f) != 1 for f in found) or not all(AREA.fullmatch(a.strip()) for a in call[1][::2]):
        return None
    c1, r1, c2, r2 = found[0][0]
    s1, t1 = (found[1][0][0], found[1][0][1]) if len(found) > 1 else (c1, r1)
    picked = []
    for (c, r), cell in sorted(cells.items(), key=lambda item: (item[0][1], item[0][0])):
        if not (c1 <= c <= c2 and r1 <= r <= r2):
            continue
        value = value_of_input(cells, cell)
        if value is None:
            return None
        if selects(value):
            picked.append((c - c1 + s1, r - r1 + t1))
    if call[0] == "COUNTIF":
        return number_text(len(picked))
    numbers = []
    for at in picked:
        cell = cells.get(at)
        value = value_of_input(cells, cell) if cell is not None else ("s", "")
        if value is None:
            return None
        if value[0] == "e":
            return value[1]
        if value[0] == "n":
            numbers.append(value[1])
    if call[0] == "SUMIF":
        return number_text(sum(numbers))
    return number_text(sum(numbers) / len(numbers)) if numbers else "e:#DIV/0!"


def number_text(value):
    return "n:%r" % float(value)


def statistic(fn, numbers, count_all=0, parameter=None):
    """The value of a statistic of these numbers as the workbook format's own application gives it
    ("n:..." or "e:..."), or None where this script does not know it. count_all: the items COUNTA
    counts besides the numbers; parameter: QUARTILE's quart, PERCENTILE's share, LARGE's and SMALL's
    k."""
    k = len(numbers)
    mean = sum(numbers) / k if k else 0.0
    squares = sum((x - mean) ** 2 for x in numbers)
    if fn == "SUM":
        return number_text(sum(numbers))
    if fn == "COUNT":
        return number_text(k)
    if fn == "COUNTA":
        return number_text(k + count_all)
    if fn == "AVERAGE":
        return number_text(mean) if k else "e:#DIV/0!"
    if fn in ("MIN", "MAX"):
        return number_text((min if fn == "MIN" else max)(numbers) if k else 0.0)
    if fn == "PRODUCT":
        return number_text(math.prod(numbers) if k else 0.0)
    if fn == "SUMSQ":
        return number_text(sum(x * x for x in numbers))
    if fn == "MEDIAN":
        if not k:
            return "e:#NUM!"
        s = sorted(numbers)
        return number_text(s[k // 2] if k % 2 else (s[k // 2 - 1] + s[k // 2]) / 2)
    if fn in ("STDEV", "VAR"):
        return "e:#DIV/0!" if k < 2 else number_text(squares / (k - 1) if fn == "VAR" else math.sqrt(squares / (k - 1)))
    if fn in ("STDEVP", "VARP"):
        return "e:#DIV/0!" if k < 1 else number_text(squares / k if fn == "VARP" else math.sqrt(squares / k))
    if fn == "DEVSQ" and k:
        return number_text(squares)
    if fn == "MODE":
        if not k:
            return "e:#NUM!"
        counts = {x: numbers.count(x) for x in numbers}
        best = max(counts.values())
        return "e:#N/A" if best < 2 else number_text(next(x for x in numbers if counts[x] == best))
    if fn in ("HARMEAN", "GEOMEAN"):
        if not k:
            return "e:#N/A" if fn == "HARMEAN" else "e:#NUM!"
        if min(numbers) <= 0:
            return "e:#NUM!"
        return number_text(k / sum(1 / x for x in numbers) if fn == "HARMEAN" else
                           math.exp(sum(math.log(x) for x in numbers) / k))
    if fn in ("QUARTILE", "PERCENTILE", "LARGE", "SMALL") and parameter is not None:
        s = sorted(numbers)
        if fn in ("LARGE", "SMALL"):
            if parameter < 1:
                return "e:#VALUE!"  # k below 1 names no position
            at = math.ceil(parameter)
            return number_text(s[at - 1] if fn == "SMALL" else s[-at]) if 1 <= at <= k else "e:#NUM!"
        p = math.trunc(parameter) / 4 if fn == "QUARTILE" else parameter
        if not k or not 0 <= p <= 1:
            return "e:#NUM!"
        at = p * (k - 1)
        low = math.floor(at)
        return number_text(s[low] + (at - low) * (s[min(low + 1, k - 1)] - s[low]))
    if fn == "AVEDEV" and k:
        return number_text(sum(abs(x - mean) for x in numbers) / k)
    return None


def split_arguments(text):
    """The arguments of a call's text (what stands between its parentheses), split at the commas
    outside parentheses and quotes."""
    out, depth, quoted, start = [], 0, False, 0
    for i, ch in enumerate(text):
        if ch == '"':
            quoted = not quoted
        elif not quoted and ch == "(":
            depth += 1
        elif not quoted and ch == ")":
            depth -= 1
        elif not quoted and depth == 0 and ch == ",":
            out.append(text[start:i])
            start = i + 1
    out.append(text[start:])
    return [a.strip() for a in out]


def whole_call(text):
    """(NAME, [arguments]) where the whole text is one call of a function, else None."""
    m = re.fullmatch(r"([A-Z][A-Z0-9.]*)\((.*)\)", text.strip(), re.S)
    if not m:
        return None
    depth = 0
    for ch in without_strings(m.group(2)):
        depth += {"(": 1, ")": -1}.get(ch, 0)
        if depth < 0:
            return None  # "F(a)+G(b)": the first parenthesis closes before the end
    return m.group(1), split_arguments(m.group(2))


def without_strings(text):
    return re.sub(r'"[^"]*"', '""', text)


def reference_items(cells, ref):
    """The typed cells a reference argument (an area, a whole column, a single cell or a union of
    them, of "Data") reads in the state compared, in reading order; None for anything else."""
    ref = ref.strip()
    if ref.startswith("(") and ref.endswith(")"):
        parts = split_arguments(ref[1:-1])
    else:
        parts = [ref]
    out = []
    for part in parts:
        m = re.fullmatch(r"INDEX\((.+),0,([0-9]+)\)", part)
        if m and AREA.fullmatch(m.group(1)):  # a column INDEX gives whole
            c1, r1, c2, r2 = areas(m.group(1))[0]
            k = c1 + int(m.group(2)) - 1
            if not 1 <= int(m.group(2)) <= c2 - c1 + 1:
                return None
            out += area_cells(cells, (k, r1, k, r2))
        elif AREA.fullmatch(part):
            out += area_cells(cells, areas(part)[0])
        elif re.fullmatch(r"(?:Data!)?\$?[A-Z]{1,2}\$?[0-9]+", part):
            cell = cells.get(single_cells(part)[0])
            out += [cell] if cell is not None else []
        else:
            return None
    return out


def value_of_input(cells, cell, depth=0):
    """The value of a typed input as a statistic over a reference sees it: ("n", number), ("b", _),
    ("s", _), ("e", error) or None where this script cannot tell (a formula it does not know)."""
    if cell.kind in "nsb":
        return cell.kind, cell.content
    if cell.content in ERROR_OF_INPUT:
        return "e", ERROR_OF_INPUT[cell.content]
    call = whole_call(cell.content)
    if depth < 4 and call and call[0] == "SUBTOTAL" and len(call[1]) == 2 and call[1][0].isdigit():
        # A total inside an area a SUBTOTAL reads is passed over by that SUBTOTAL (depth > 0).
        fn = SUBTOTAL_FUNCTIONS.get(int(call[1][0]) % 100)
        value = fn and statistic_over(cells, fn, [call[1][1]], depth + 1)
        if value is None:
            return None
        return ("e", value) if value.startswith("e:") else ("n", float(value[2:]))
    return None


def statistic_over(cells, fn, args, depth=0, parameter=None):
    """The statistic FN of these arguments as the workbook format's own application gives it, booleans,
    texts and empty cells of references passed over, the first error of a reference the result; a
    typed number counts; None where an argument is of another form."""
    numbers, others = [], 0
    for arg in args:
        m = re.fullmatch(r"\(?(-?[0-9]*\.?[0-9]+)\)?", arg)
        if m:
            numbers.append(float(m.group(1)))
            continue
        if arg in ("TRUE()", "FALSE()"):  # a boolean typed as an argument counts as 1 or 0
            numbers.append(1.0 if arg == "TRUE()" else 0.0)
            continue
        m = re.fullmatch(r'"([^"]*)"', arg)
        if m:  # a text typed as an argument counts as the number it reads as; another is #VALUE!
            try:
                numbers.append(float(m.group(1)))
            except ValueError:
                if fn not in ("COUNT", "COUNTA"):
                    return "e:#VALUE!"
                others += fn == "COUNTA"
            continue
        if arg.strip() in ERROR_OF_INPUT:  # an error computed in the argument (SQRT(-1)): the error
            if fn in ("COUNT", "COUNTA"):
                others += fn == "COUNTA"
                continue
            return ERROR_OF_INPUT[arg.strip()]
        if not arg.strip():  # an empty argument: 0, which adds nothing to a sum
            if fn != "SUM":
                return None
            continue
        if re.search(r"[-+*/]", arg.replace("#DIV/0!", "")):  # a cell with an operator and a digit: its number
            value = number_of(cells, arg)
            cell = cells.get(single_cells(arg)[0]) if value is None and len(single_cells(arg)) == 1 else None
            if value is None and cell is not None and cell.kind == "s" and text_times_value(cell.content) is False:
                # A text no number reads from ("TRUE") in arithmetic is #VALUE!, which COUNT passes over.
                if fn in ("COUNT", "COUNTA"):
                    others += fn == "COUNTA"
                    continue
                return "e:#VALUE!"
            if value is None and cell is not None and cell.kind == "f" and cell.content in ERROR_OF_INPUT:
                # An error in arithmetic is its result (D5/9 over SQRT(-1)), which COUNT passes over.
                if fn in ("COUNT", "COUNTA"):
                    others += fn == "COUNTA"
                    continue
                return ERROR_OF_INPUT[cell.content]
            if value is None:
                return None
            numbers.append(value)
            continue
        error = re.match(r"(#REF!|#N/A|#VALUE!|#NUM!|#DIV/0!|#NULL!|#NAME\?)(?![\w(])", arg)
        if error:  # an error typed, or #REF! an edit left: the error (COUNT passes it over)
            if fn in ("COUNT", "COUNTA"):
                others += fn == "COUNTA"
                continue
            return "e:" + error.group(1)
        items = reference_items(cells, arg)
        if items is None:
            return None
        for cell in items:
            if depth and cell.kind == "f" and cell.content.startswith("SUBTOTAL("):
                continue
            value = value_of_input(cells, cell, depth)
            if value is None:
                return None
            kind, content = value
            if kind == "e" and fn in ("COUNT", "COUNTA"):  # counted as a value (COUNTA) or passed over
                others += fn == "COUNTA"
                continue
            if kind == "e":
                return content
            if kind == "n":
                numbers.append(content)
            else:
                others += 1
    return statistic(fn, numbers, others, parameter)


STATISTICS = {"SUM", "COUNT", "AVERAGE", "MIN", "MAX", "PRODUCT", "SUMSQ", "MEDIAN", "STDEV", "STDEVP", "VAR",
              "VARP", "DEVSQ", "AVEDEV", "HARMEAN", "GEOMEAN", "MODE"}


def general_text(number):
    """A number as the General format shows it in a cell, for the numbers the generator types."""
    return str(int(number)) if number == int(number) and abs(number) < 1e11 else repr(number)


def booleans_passed_over(d):
    """The value the engine's formula gives where the booleans its references hold are passed over,
    as the workbook format's own application does (a statistic over areas, cells and typed numbers,
    or SUBTOTAL, or AGGREGATE with option 0 or 1, over areas); None for a formula of another form."""
    # A reference to the table's parts counts as the area it names, where the edits moved it with the
    # table, as they move its totals.
    call = whole_call(conditional_text(d))
    if not call:
        return None
    fn, args = call
    cells = state(d["case"], d["step"])
    if fn == "SUBTOTAL" and args and args[0].isdigit() and int(args[0]) % 100 in SUBTOTAL_FUNCTIONS:
        return statistic_over(cells, SUBTOTAL_FUNCTIONS[int(args[0]) % 100], args[1:], 1)
    # AGGREGATE with option 0 or 1 passes over nested totals as SUBTOTAL does (seed 181012).
    if fn == "AGGREGATE" and len(args) == 3 and args[0].isdigit() and args[1] in ("0", "1"):
        name = {**SUBTOTAL_FUNCTIONS, 12: "MEDIAN"}.get(int(args[0]))
        return None if name is None else statistic_over(cells, name, args[2:], 1)
    if fn in STATISTICS:
        return statistic_over(cells, fn, args)
    if fn in ("QUARTILE", "PERCENTILE", "LARGE", "SMALL") and len(args) == 2:
        last = {"TRUE()": 1.0, "FALSE()": 0.0}.get(args[1], number_of(cells, args[1]))
        if last is None and re.fullmatch(r'"[^"]*"', args[1]):
            try:
                last = float(args[1][1:-1])
            except ValueError:
                return "e:#VALUE!"  # a text no number reads from
        return None if last is None else statistic_over(cells, fn, args[:1], parameter=last)
    m = re.fullmatch(r"LEN\((.*)\)", args[0]) if fn == "SUMPRODUCT" and len(args) == 1 else None
    if m:  # the lengths of the cells' texts: a boolean is TRUE or FALSE, a number as General shows it
        items = reference_items(cells, m.group(1))
        if items is None:
            return None
        total = 0
        for cell in items:
            if cell.kind == "f":
                return None
            total += len(cell.content if cell.kind == "s" else ("TRUE" if cell.content else "FALSE")
                         if cell.kind == "b" else general_text(cell.content))
        return number_text(total)
    if fn == "COUNTIF" and len(args) == 2 and re.fullmatch(r"(?:Data!)?\$?[A-Z]{1,2}\$?[0-9]+", args[1]):
        criterion = cells.get(single_cells(args[1])[0])
        items = reference_items(cells, args[0])
        if criterion is not None and criterion.kind == "b" and items is not None:
            # A boolean criterion selects the cells holding that boolean, not the numbers 1 or 0.
            return number_text(sum(c.kind == "b" and c.content == criterion.content for c in items))
    m = re.fullmatch(r"ISNUMBER\((.*)\)\*1", args[0]) if fn == "SUMPRODUCT" and len(args) == 1 else None
    if m:  # a count of the numbers: ISNUMBER is FALSE for a boolean
        items = reference_items(cells, m.group(1))
        return None if items is None else number_text(sum(cell.kind == "n" for cell in items))
    return None


DATABASE_FUNCTIONS = {"DSUM": "SUM", "DCOUNT": "COUNT", "DCOUNTA": "COUNTA", "DAVERAGE": "AVERAGE", "DMAX": "MAX",
                      "DMIN": "MIN", "DPRODUCT": "PRODUCT", "DSTDEV": "STDEV", "DSTDEVP": "STDEVP", "DVAR": "VAR",
                      "DVARP": "VARP", "DGET": "GET"}


def every_record(d):
    """The value of the engine's database formula where its criteria select every record (as a
    criteria row without a condition does): None where this script cannot tell (a field holding an
    error or a formula, a field it cannot find)."""
    call = whole_call(d["engine_text"])
    if not call or call[0] not in DATABASE_FUNCTIONS or len(call[1]) != 3:
        return None
    fn, (db, field, _criteria) = DATABASE_FUNCTIONS[call[0]], call[1]
    found = areas(db)
    if len(found) != 1 or not AREA.fullmatch(db):
        return None
    c1, r1, c2, r2 = found[0]
    cells = state(d["case"], d["step"])
    records = r2 - r1
    if field == "":
        # Without a field, DCOUNT and DCOUNTA count the records the criteria select.
        return number_text(records) if fn in ("COUNT", "COUNTA") else None
    col = None
    if re.fullmatch(r"[0-9]+", field):
        col = c1 + int(field) - 1 if 1 <= int(field) <= c2 - c1 + 1 else None
    elif re.fullmatch(r'"[^"]*"', field):
        for c in range(c1, c2 + 1):
            head = cells.get((c, r1))
            if head is not None and head.kind == "s" and head.content.lower() == field[1:-1].lower():
                col = c
                break
    else:
        return None
    if col is None:
        return "e:#VALUE!"
    # DGET of several records is #NUM! whatever their fields hold.
    if fn == "GET" and records > 1:
        return "e:#NUM!"
    items = [cells.get((col, r)) for r in range(r1 + 1, r2 + 1)]
    if any(cell is not None and cell.kind == "f" for cell in items):
        return None
    if fn == "GET":
        return "e:#VALUE!" if records < 1 else None
    numbers = [cell.content for cell in items if cell is not None and cell.kind == "n"]
    return statistic(fn, numbers, sum(1 for cell in items if cell is not None and cell.kind in "sb"))


def field_holds_no_number(d):
    """The field of the engine's database formula (a header's text or a column number typed) names
    a column of its one-area database whose records hold neither a number nor a formula in the state
    compared: whatever the criteria select, the function takes no number."""
    call = whole_call(d["engine_text"])
    if not call or call[0] not in DATABASE_FUNCTIONS or len(call[1]) != 3:
        return False
    db, field = call[1][0], call[1][1].strip()
    found = areas(db)
    if len(found) != 1 or not AREA.fullmatch(db.strip()):
        return False
    c1, r1, c2, r2 = found[0]
    cells = state(d["case"], d["step"])
    col = None
    if re.fullmatch(r"[0-9]+", field):
        col = c1 + int(field) - 1 if 1 <= int(field) <= c2 - c1 + 1 else None
    elif re.fullmatch(r'"[^"]*"', field):
        col = next((c for c in range(c1, c2 + 1) if cells.get((c, r1)) is not None and cells[(c, r1)].kind == "s"
                    and cells[(c, r1)].content.lower() == field[1:-1].lower()), None)
    if col is None:
        return False
    records = [cell for (c, r), cell in cells.items() if c == col and r1 < r <= r2]
    if any(cell.kind == "n" for cell in records):
        return False
    if not any(cell.kind == "f" for cell in records):
        return True
    # Error inputs in the field are selected by no comparison with a number: the criteria a single
    # column over that field holding only such comparisons.
    crit = areas(call[1][2])
    if len(crit) != 1 or crit[0][0] != crit[0][2]:
        return False
    k, q1, _k, q2 = crit[0]
    head = cells.get((k, q1))
    if head is None or head.kind != "s" or head.content.lower() != cells[(col, r1)].content.lower():
        return False
    conditions = [cells.get((k, r)) for r in range(q1 + 1, q2 + 1)]
    return bool(conditions) and all(
        cell is not None and cell.kind == "s" and re.fullmatch(r"(<=|>=|<>|<|>|=)\s*-?[0-9]*\.?[0-9]+", cell.content)
        and not cell.content.startswith("<>") for cell in conditions)


def database_comparison_value(d):
    """The value of the engine's database formula where every condition of its criteria is a
    comparison with a number (<, <=, >, >=) under a header naming a column of its one-area
    database: a record is selected where, in some criteria row, each condition holds for its column's
    number (texts, those of a number's digits too, booleans, errors and empty cells meet no such
    condition); DGET of no record is #VALUE!, of several #NUM!. None where this script cannot tell (a
    criteria row without a condition, a formula it does not know)."""
    parts = database_criteria(d)
    if parts is None or parts[2] is None:
        return None
    cells, (c1, r1, c2, r2), col, criteria = parts
    rows = []
    for conditions in criteria:
        tests = []
        for c, cond in conditions:
            m = cond.kind == "s" and re.fullmatch(r"(<=|>=|<|>)\s*(-?[0-9]*\.?[0-9]+)", cond.content)
            if not m:
                return None
            tests.append((c, m.group(1), float(m.group(2))))
        if not tests:
            return None  # a row without a condition: another line's
        rows.append(tests)
    ops = {"<": lambda a, b: a < b, "<=": lambda a, b: a <= b, ">": lambda a, b: a > b, ">=": lambda a, b: a >= b}
    tested = {c for tests in rows for c, _op, _x in tests}
    for (c, r), cell in cells.items():
        if c in tested and r1 < r <= r2 and cell.kind == "f" and cell.content not in ERROR_OF_INPUT:
            return None
    picked = sorted(r for r in {r for (c, r) in cells if r1 < r <= r2}
                    if any(all(cells.get((c, r)) is not None and cells[(c, r)].kind == "n" and
                               ops[op](cells[(c, r)].content, x) for c, op, x in tests) for tests in rows))
    fn = DATABASE_FUNCTIONS[whole_call(d["engine_text"])[0]]
    if fn == "GET":
        if len(picked) != 1:
            return "e:#NUM!" if picked else "e:#VALUE!"
        item = cells.get((col, picked[0]))
        return number_text(item.content) if item is not None and item.kind == "n" else None
    numbers, others = [], 0
    for r in picked:
        item = cells.get((col, r))
        if item is None:
            continue
        value = value_of_input(cells, item)
        if value is None:
            return None
        if value[0] == "e":
            return value[1]
        if value[0] == "n":
            numbers.append(value[1])
        else:
            others += 1
    return statistic(fn, numbers, others)


def dget_prefix_value(d):
    """DGET's error where its criteria are one column of one plain text condition (no operator, no
    wildcard) under a header naming a column of its one-area database: the records whose text there
    begins with the condition, without regard to case, are selected; #NUM! for several, #VALUE! for
    none; None otherwise."""
    call = whole_call(d["engine_text"])
    if not call or call[0] != "DGET" or len(call[1]) != 3:
        return None
    db, crit = call[1][0].strip(), call[1][2].strip()
    if not AREA.fullmatch(db) or not AREA.fullmatch(crit) or ":" not in crit:
        return None
    (c1, r1, c2, r2), (k1, q1, k2, q2) = areas(db)[0], areas(crit)[0]
    if k1 != k2 or q2 != q1 + 1:
        return None
    cells = state(d["case"], d["step"])
    head, cond = cells.get((k1, q1)), cells.get((k1, q2))
    if head is None or cond is None or head.kind != "s" or cond.kind != "s" or \
            not re.fullmatch(r"[^<>=*?~]+", cond.content):
        return None
    cols = [c for c in range(c1, c2 + 1) if (c, r1) in cells and cells[(c, r1)].kind == "s" and
            cells[(c, r1)].content.lower() == head.content.lower()]
    if not cols:
        return None
    picked = [r for (c, r), cell in cells.items() if c == cols[0] and r1 < r <= r2 and
              cell.kind == "s" and cell.content.lower().startswith(cond.content.lower())]
    if any(cell.kind == "f" for (c, r), cell in cells.items() if c == cols[0] and r1 < r <= r2):
        return None
    return "e:#NUM!" if len(picked) > 1 else "e:#VALUE!" if not picked else None


# --- Database criteria read as the workbook format's own application reads them. A condition of a
# record gives True, False, or None where this script does not know the application's reading; a
# rule names a value only where every reading the unknown conditions allow gives that value.

NUMBER_TEXT = re.compile(r"\s*[-+]?[0-9]*\.?[0-9]+(?:[eE][-+]?[0-9]+)?\s*")
COMPARE = {"<": lambda a, b: a < b, "<=": lambda a, b: a <= b, ">": lambda a, b: a > b, ">=": lambda a, b: a >= b,
           "=": lambda a, b: a == b, "<>": lambda a, b: a != b}


def database_condition(cond, cell):
    """Whether a record's CELL (None where empty) meets COND, a condition of the criteria (a Cell): a
    comparison with a number (<, <=, >, >=, =, <> or none) holds for the numbers it names, and but for
    "<>" selects numbers only (a text that reads as a number failing either way where its number
    fails); "<>" alone selects what is not empty, "<>" and a text what its equality does not select
    read either way (not an error); a text without
    an operator selects the texts that begin with it (its wildcards read either way), "=" and a text
    the texts equal to it, without regard to case, and no number, boolean or error whose own text it
    does not select. None for any other condition or cell (a boolean tested by the equality of its
    own 1 or 0, an empty cell by 0's, a formula that is no error input, "<>" and a number against what is no number,
    a text against a number, a boolean or an error whose own text it selects)."""
    if cell is not None and cell.kind == "f" and cell.content not in ERROR_OF_INPUT:
        return None
    if cond.kind != "s" or not cond.content or "~" in cond.content:
        return None
    text = cond.content
    m = re.fullmatch(r"(<=|>=|<>|<|>|=)?\s*(-?[0-9]*\.?[0-9]+)", text)
    if m:
        op, x = m.group(1) or "=", float(m.group(2))
        if cell is not None and cell.kind == "n":
            return COMPARE[op](cell.content, x)
        if op == "<>":
            return None
        if cell is not None and cell.kind == "s" and NUMBER_TEXT.fullmatch(cell.content):
            # Read as its number or as no number: either way it fails where its number fails.
            return None if COMPARE[op](float(cell.content), x) else False
        if cell is None:
            return None if op == "=" and x == 0 else False
        if cell.kind == "b" and op == "=":
            # Read as its 1 or 0, or as no number: either way it fails a number other than those.
            return None if x == (1.0 if cell.content else 0.0) else False
        return False  # a text, an error, a boolean by order: no number to compare
    if text == "<>":
        return cell is not None
    m = re.fullmatch(r"<>([^<>=*?]+)", text)
    if m:
        # The negation of the text's equality, however that is read (the whole text or its start);
        # an error is not known here.
        if cell is not None and cell.kind == "f":
            return None
        whole, begins = (database_condition(Cell("s", t), cell) for t in ("=" + m.group(1), m.group(1)))
        return None if whole is None or whole != begins else not whole
    m = re.fullmatch(r"=([^<>=*?]+)", text)
    if m or not re.match(r"[<>=]", text):
        if cell is None:
            return False
        if cell.kind == "n" and not m and re.search(r"[?*]", text):
            return False  # a wildcard selects texts only
        if cell.kind != "s":
            # A number, a boolean or an error is selected by no text that its own text does not fit
            # either; where that fits, this script does not know.
            shown = general_text(cell.content) if cell.kind == "n" else \
                ("TRUE" if cell.content else "FALSE") if cell.kind == "b" else ERROR_OF_INPUT[cell.content][2:]
            return None if database_condition(cond, Cell("s", shown)) is not False else False
        value = cell.content.lower()
        if m:
            return value == m.group(1).lower()
        if not re.search(r"[?*]", text):
            return value.startswith(text.lower())
        pattern = re.compile("".join(".*" if ch == "*" else "." if ch == "?" else re.escape(ch)
                                     for ch in text.lower()), re.S)
        whole, begins = pattern.fullmatch(value) is not None, pattern.match(value) is not None
        return whole if whole == begins else None
    m = re.fullmatch(r"(<=|>=|<|>)([A-Za-z][A-Za-z0-9]*)", text)
    if m and m.group(2).upper() not in ("TRUE", "FALSE"):
        # A text compared by order selects texts only, without regard to case, a text that begins
        # another the smaller; an empty cell is not selected either way (poi's 51498.xls caches 4 for
        # COUNTIF(L1:L14,">aa") and for "<Abc" over six texts and eight empty cells), nor a number
        # (countifExamples.xls caches 0 for COUNTIF(B48,">4t3") with B48 500, 1 with the text "500").
        # Where the texts differ first at a character other than a letter or digit, or for a boolean
        # or an error, the answer is not known here.
        if cell is None or cell.kind == "n":
            return False
        if cell.kind != "s":
            return None
        a, b = cell.content.lower(), m.group(2).lower()
        at = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), None)
        if at is None:
            order = (len(a) > len(b)) - (len(a) < len(b))
        elif a[at].isalnum() and b[at].isalnum() and a[at].isascii() and b[at].isascii():
            order = (a[at] > b[at]) - (a[at] < b[at])
        else:
            return None
        return {"<": order < 0, "<=": order <= 0, ">": order > 0, ">=": order >= 0}[m.group(1)]
    return None


def database_criteria(d):
    """The parts of the engine's database formula (database and criteria one area each of Data, the
    criteria a header row and rows below it): (cells, place, field, rows), cells the inputs at the
    case's step, place the database's (c1, r1, c2, r2), field the column of the field argument (None
    where it is left empty), rows for each criteria row the (column, condition cell) of its conditions.
    None for another form, a field that names no column, a criteria column that names no column over a
    condition, or criteria of the header row alone."""
    call = whole_call(d["engine_text"])
    if not call or call[0] not in DATABASE_FUNCTIONS or len(call[1]) != 3:
        return None
    db, field, crit = (a.strip() for a in call[1])
    if not AREA.fullmatch(db) or not AREA.fullmatch(crit) or ":" not in crit:
        return None
    (c1, r1, c2, r2), (k1, q1, k2, q2) = areas(db)[0], areas(crit)[0]
    if q2 <= q1:
        return None
    cells = state(d["case"], d["step"])
    heads = {cells[(c, r1)].content.lower(): c for c in range(c2, c1 - 1, -1)
             if (c, r1) in cells and cells[(c, r1)].kind == "s"}
    if field == "":
        col = None
    elif re.fullmatch(r"[0-9]+", field):
        col = c1 + int(field) - 1
        if not c1 <= col <= c2:
            return None
    elif re.fullmatch(r'"[^"]*"', field) and field[1:-1].lower() in heads:
        col = heads[field[1:-1].lower()]
    else:
        return None
    rows = []
    for q in range(q1 + 1, q2 + 1):
        tests = []
        for k in range(k1, k2 + 1):
            cond = cells.get((k, q))
            if cond is None:
                continue
            head = cells.get((k, q1))
            if head is None or head.kind != "s" or head.content.lower() not in heads:
                return None
            tests.append((heads[head.content.lower()], cond))
        rows.append(tests)
    return cells, (c1, r1, c2, r2), col, rows


def database_selection(d, condition=None):
    """The records the criteria of the engine's database formula select (database_criteria): a
    criteria row selects a record where each of its conditions holds (database_condition), a row
    without a condition every record. (place, field, sure, maybe): place and field as
    database_criteria gives them, sure the record rows every reading selects, maybe those some reading
    may, the rows of records empty in every column standing as the one key "empty". None where
    database_criteria is. CONDITION reads a condition in place of database_condition."""
    condition = condition or database_condition
    parts = database_criteria(d)
    if parts is None:
        return None
    cells, (c1, r1, c2, r2), col, rows = parts
    records = sorted({r for (c, r) in cells if c1 <= c <= c2 and r1 < r <= r2})
    sure, maybe = [], []
    for r in records + (["empty"] if r2 - r1 > len(records) else []):
        met = [[condition(cond, None if r == "empty" else cells.get((c, r))) for c, cond in tests]
               for tests in rows]
        if any(all(m is True for m in row) for row in met):
            sure.append(r)
        if any(all(m is not False for m in row) for row in met):
            maybe.append(r)
    return (c1, r1, c2, r2), col, sure, maybe


def database_value(d, condition=None):
    """The value of the engine's database formula over the records its criteria select, as
    database_selection reads them, where every reading gives the same: DGET of several records #NUM!,
    of none #VALUE!; the other functions a statistic of the field's cells of the records (booleans and
    texts passed over, the first error the result; without a field DCOUNT and DCOUNTA count the
    records; DCOUNT passing over an error, DCOUNTA counting it), an average or dispersion of fewer numbers
    than it needs #DIV/0!. None otherwise. CONDITION as database_selection takes it."""
    selection = database_selection(d, condition)
    if selection is None:
        return None
    (c1, r1, c2, r2), col, sure, maybe = selection
    fn = DATABASE_FUNCTIONS[whole_call(d["engine_text"])[0]]
    empties = r2 - r1 - len({r for (c, r) in state(d["case"], d["step"]) if c1 <= c <= c2 and r1 < r <= r2})

    def count(rows):
        return sum(empties if r == "empty" else 1 for r in rows)

    if fn == "GET" and count(sure) > 1:
        return "e:#NUM!"
    if fn == "GET" and not maybe:
        return "e:#VALUE!"
    if col is None:
        return number_text(count(sure)) if fn in ("COUNT", "COUNTA") and sure == maybe else None
    cells = state(d["case"], d["step"])
    values = []
    for r in maybe:
        if r == "empty":
            continue
        cell = cells.get((col, r))
        value = ("s", None) if cell is None else value_of_input(cells, cell)
        if value is None:
            return None
        values.append(value)
    needs = {"AVERAGE": 1, "STDEV": 2, "VAR": 2, "STDEVP": 1, "VARP": 1}.get(fn)
    if needs and all(v[0] != "e" for v in values) and sum(v[0] == "n" for v in values) < needs:
        return "e:#DIV/0!"
    if sure != maybe:
        return None
    if fn == "GET":
        if maybe == ["empty"] or (col, maybe[0]) not in cells:
            return None
        kind, content = values[0]
        return content if kind == "e" else found_value(Cell(kind, content))
    errors = [v[1] for v in values if v[0] == "e"]
    if errors and fn not in ("COUNT", "COUNTA"):
        return errors[0]
    # DCOUNT passes over an error, DCOUNTA counts it as a value.
    return statistic(fn, [v[1] for v in values if v[0] == "n"],
                     sum((v[0] in "sb" and v[1] is not None) or v[0] == "e" for v in values))


def number_compared_with_boolean(d):
    """A condition of the engine's database formula's criteria compares with a number (<, <=, >, >=)
    and tests a column of the database one of whose records holds a boolean, in the state compared."""
    call = whole_call(d["engine_text"])
    if not call or call[0] not in DATABASE_FUNCTIONS or len(call[1]) != 3:
        return False
    for conds, field in criteria_fields(d):
        if any(cond.kind == "s" and re.fullmatch(r"(<=|>=|<|>)\s*-?[0-9]*\.?[0-9]+", cond.content) for cond in conds) \
                and any(cell.kind == "b" for cell in field):
            return True
    return False


def several_records(d):
    """The criteria of the engine's DGET select more than one record under every reading
    (database_selection)."""
    call = whole_call(d["engine_text"])
    return bool(call) and call[0] == "DGET" and database_value(d) == "e:#NUM!"


# --- COUNTIF's, SUMIF's and AVERAGEIF's criterion read as the workbook format's own application
# reads it, each cell of the range giving True, False or None (not known here), as for database
# criteria above.


def if_criterion(d, cells, text):
    """The criterion argument of COUNTIF, SUMIF or AVERAGEIF as ("s", text), ("n", number) or ("b",
    boolean): a text or number typed, TRUE() or FALSE(), or a single cell of Data holding a number, a
    text or a boolean. None for another form (an error or an empty cell, which other rules read)."""
    text = text.strip()
    if re.fullmatch(r'"[^"]*"', text):
        return "s", text[1:-1]
    if re.fullmatch(r"\(?-?[0-9]*\.?[0-9]+\)?", text):
        return "n", number_of(cells, text)
    if text in ("TRUE()", "FALSE()"):
        return "b", text == "TRUE()"
    if re.fullmatch(r"(?:Data!)?\$?[A-Z]{1,2}\$?[0-9]+", text) and (text.startswith("Data!") or d["where"][0] == DATA):
        cell = cells.get(single_cells(text)[0])
        return (cell.kind, cell.content) if cell is not None and cell.kind in "nsb" else None
    return None


def if_condition(criterion, cell):
    """Whether a cell of the range (None where empty) meets CRITERION (as if_criterion gives it): a
    comparison with a number (<, <=, >, >=, =, <> or none) takes numbers only, "<>" being the
    negation of "="; a text, with "=" or none, the texts equal to it (wildcards "?" and "*", without
    regard to case), "" and "=" the empty cells, "<>" the negation; a boolean the same boolean. None
    where this script does not know the reading (a text that reads as a number, a formula other than
    an error input, texts compared by order, an error against "<>" and a value, "TRUE" as a text)."""
    if cell is not None and cell.kind == "f" and cell.content not in ERROR_OF_INPUT:
        return None
    kind, value = criterion
    if kind == "b":
        return cell is not None and cell.kind == "b" and cell.content == value
    if kind == "n":
        op, operand = "=", value
    else:
        m = re.fullmatch(r"(<=|>=|<>|<|>|=)?(.*)", value, re.S)
        op, operand = m.group(1) or "=", m.group(2)
        if re.fullmatch(r"-?[0-9]*\.?[0-9]+", operand):
            operand = float(operand)
        elif NUMBER_TEXT.fullmatch(operand):
            return None  # "1e3", " 7": a number's other spellings
    negate = op == "<>"
    if negate:
        # "<>" takes an error cell, which is not empty and equals no number and no text, as the
        # negation of "="; against an error's own name it is not known here.
        if cell is not None and cell.kind == "f" and (str(operand).startswith("#") or
                                                      cell.content not in ERROR_OF_INPUT):
            return None
        op = "="
    if isinstance(operand, float):
        if cell is not None and cell.kind == "n":
            met = COMPARE[op](cell.content, operand)
        elif cell is not None and cell.kind == "s" and NUMBER_TEXT.fullmatch(cell.content):
            # A comparison by order with a number never selects a text, one of digits neither;
            # with "=" it is read as its number or as no number: either way it fails where its
            # number fails.
            if op == "=" and COMPARE[op](float(cell.content), operand):
                return None
            met = False
        elif cell is None and operand == 0 and op in ("=", "<=", ">="):
            return None  # an empty cell read as 0 or as no number: "<0" and ">0" fail it either way
        else:
            met = False
    elif op in ("<", "<=", ">", ">=") and operand and operand.isascii() and not re.search(r"[0-9]", operand) and \
            operand.upper() not in ("TRUE", "FALSE"):
        # Texts by order without regard to case (a-z as A-Z, other characters by their code, a prefix
        # the smaller); a value of another type, an empty cell among them, never meets it.
        if cell is None or cell.kind != "s":
            met = False
        elif not cell.content.isascii():
            return None
        else:
            met = COMPARE[op](cell.content.upper(), operand.upper())
    elif op != "=" or operand.upper() in ("TRUE", "FALSE") or "~" in operand:
        return None
    elif cell is None:
        met = operand == ""
    elif cell.kind != "s":
        met = False
    elif operand == "":
        if cell.content == "":
            return None
        met = False
    else:
        pattern = re.compile("".join(".*" if ch == "*" else "." if ch == "?" else re.escape(ch)
                                     for ch in operand.lower()), re.S)
        met = pattern.fullmatch(cell.content.lower()) is not None
    return not met if negate else met


def if_value(d, condition=None):
    """COUNTIF's, SUMIF's or AVERAGEIF's value over the cells of its range its criterion selects
    (if_condition, or CONDITION), the sum range taken at the range's size from its top-left cell, the first error at
    a selected place the result, where every reading of the cells that matter gives the same (for
    SUMIF and AVERAGEIF those beside a number or an error; a number whose reading is open matters
    not where a later place surely selected holds an error); None otherwise."""
    call = whole_call(d["engine_text"])
    if not call or call[0] not in ("COUNTIF", "SUMIF", "AVERAGEIF") or not 2 <= len(call[1]) <= 3:
        return None
    cells = state(d["case"], d["step"])
    criterion = if_criterion(d, cells, call[1][1])
    refs = [call[1][0].strip()] + [a.strip() for a in call[1][2:]]
    if criterion is None or not all(AREA.fullmatch(a) for a in refs):
        return None
    c1, r1, c2, r2 = areas(refs[0])[0]
    s1, t1 = areas(refs[-1])[0][:2]
    if t1 + r2 - r1 > 1048575 or s1 + c2 - c1 > 16383:
        return None
    inside = {(c, r) for (c, r) in cells if c1 <= c <= c2 and r1 <= r <= r2}
    if call[0] == "COUNTIF":
        count = 0
        for at in inside:
            met = (condition or if_condition)(criterion, cells[at])
            if met is None:
                return None
            count += met
        empties = (c2 - c1 + 1) * (r2 - r1 + 1) - len(inside)
        if empties:
            met = (condition or if_condition)(criterion, None)
            if met is None:
                return None
            count += empties * met
        return number_text(count)
    numbers, open_number = [], False
    for (s, t) in sorted({(s, t) for (s, t) in cells if s1 <= s <= s1 + c2 - c1 and t1 <= t <= t1 + r2 - r1},
                         key=lambda at: (at[1], at[0])):
        value = value_of_input(cells, cells[(s, t)])
        if value is not None and value[0] not in "ne":
            continue
        met = (condition or if_condition)(criterion, cells.get((s - s1 + c1, t - t1 + r1)))
        if met is None and value is not None and value[0] == "n":
            open_number = True
            continue
        if met is None or (met and value is None):
            return None
        if met and value[0] == "e":
            return value[1]
        if met:
            numbers.append(value[1])
    if open_number:
        return None
    if call[0] == "SUMIF":
        return number_text(sum(numbers))
    return number_text(sum(numbers) / len(numbers)) if numbers else "e:#DIV/0!"


# The error each statistic gives for no number, as the engine's function table has it (AVEDEV and
# DEVSQ as the workbook format's own application caches them).
NO_NUMBER_ERRORS = {"AVEDEV": "e:#NUM!", "DEVSQ": "e:#NUM!", "GEOMEAN": "e:#NUM!", "HARMEAN": "e:#N/A"}


def too_few_value(d):
    """The value of the engine's statistic over too few numbers: AVEDEV, DEVSQ, GEOMEAN or HARMEAN the
    first error of its references in reading order, else the error of no number (NO_NUMBER_ERRORS);
    CORREL, SLOPE or INTERCEPT over two areas of one size #DIV/0!, or where they hold an error the
    first met walking the pairs (paired_first_error; for CORREL not known here). None otherwise."""
    call = whole_call(d["engine_text"])
    if not call:
        return None
    fn, args = call
    cells = state(d["case"], d["step"])
    if fn in ("CORREL", "SLOPE", "INTERCEPT"):
        if len(args) != 2 or not all(AREA.fullmatch(a) for a in args):
            return None
        (a1_, b1_, a2_, b2_), (c1_, d1_, c2_, d2_) = areas(args[0])[0], areas(args[1])[0]
        if (a2_ - a1_, b2_ - b1_) != (c2_ - c1_, d2_ - d1_):
            return None
        if any(cell.kind == "f" for a in args for cell in area_cells(cells, areas(a)[0])):
            return paired_first_error(d) if fn != "CORREL" else None
        return "e:#DIV/0!"
    if fn not in NO_NUMBER_ERRORS or statistic_over(cells, "COUNT", args) != "n:0.0":
        return None
    return statistic_over(cells, fn, args) or NO_NUMBER_ERRORS[fn]


def first_argument_error_value(d):
    """The error the first argument of the engine's formula gives: an error typed (#REF! an edit left
    among them), an error input such as 1/0, or a single cell of Data holding one, in the state
    compared; None for any other first argument."""
    call = whole_call(d["engine_text"])
    if not call or not call[1]:
        return None
    return error_argument(d, state(d["case"], d["step"]), call[1][0])


def error_argument(d, cells, arg):
    """The error an argument gives: an error typed (#REF! an edit left among them), an error input
    such as 1/0, or a single cell of Data holding one in CELLS, alone or with one operator and a
    number typed (an operator gives its operand's error: Data!C$1*1); None for any other argument."""
    arg = arg.strip()
    m = re.fullmatch(r"((?:Data!)?\$?[A-Z]{1,2}\$?[0-9]+)\s*[-+*/^]\s*\(?-?[0-9]*\.?[0-9]+\)?", arg)
    if m:
        arg = m.group(1)
    if arg in ERROR_OF_INPUT:
        return ERROR_OF_INPUT[arg]
    if re.fullmatch(r"#(NULL!|DIV/0!|VALUE!|REF!|NAME\?|NUM!|N/A)", arg):
        return "e:" + arg
    if re.fullmatch(r"(?:Data!)?\$?[A-Z]{1,2}\$?[0-9]+", arg) and (arg.startswith("Data!") or d["where"][0] == DATA):
        cell = cells.get(single_cells(arg)[0])
        if cell is not None and cell.kind == "f":
            return ERROR_OF_INPUT.get(cell.content)
    return None


def ifs_value(d, condition=None):
    """COUNTIFS', SUMIFS' or AVERAGEIFS' value over the places where every criterion holds for the
    cell of its range (ranges of one size, one area each): an error criterion selects the cells
    holding that error, another is read as if_condition reads it (one it does not read, an empty cell's,
    holds or fails unknown); the first error of the sum range at a selected place is the result.
    Where every reading of the places that matter gives the same; None otherwise. CONDITION reads
    a criterion in place of if_condition."""
    call = whole_call(d["engine_text"])
    if not call or call[0] not in ("COUNTIFS", "SUMIFS", "AVERAGEIFS"):
        return None
    fn, args = call
    pairs = args if fn == "COUNTIFS" else args[1:]
    if len(pairs) < 2 or len(pairs) % 2:
        return None
    refs = [a.strip() for a in pairs[::2]] + ([] if fn == "COUNTIFS" else [args[0].strip()])
    if not all(AREA.fullmatch(a) for a in refs):
        return None
    places = [areas(a)[0] for a in refs]
    width, height = places[0][2] - places[0][0], places[0][3] - places[0][1]
    if any((c2 - c1, r2 - r1) != (width, height) for c1, r1, c2, r2 in places):
        return None
    cells = state(d["case"], d["step"])
    tests = []
    for text in pairs[1::2]:
        # A criterion not read here (an empty cell's) holds or fails unknown to this script: the
        # places another criterion fails are known all the same.
        error = error_argument(d, cells, text)
        tests.append((error, None if error else if_criterion(d, cells, text)))

    def selected(dc, dr):
        met = []
        for (error, criterion), (c1, r1, _c2, _r2) in zip(tests, places):
            cell = cells.get((c1 + dc, r1 + dr))
            if error:
                value = ("s", None) if cell is None else value_of_input(cells, cell)
                met.append(None if value is None else value == ("e", error))
            else:
                met.append(None if criterion is None else (condition or if_condition)(criterion, cell))
        return False if False in met else None if None in met else True

    offsets = sorted({(c - c1, r - r1) for (c, r) in cells for c1, r1, c2, r2 in places
                      if c1 <= c <= c2 and r1 <= r <= r2}, key=lambda at: (at[1], at[0]))
    if fn == "COUNTIFS":
        count = 0
        for dc, dr in offsets:
            met = selected(dc, dr)
            if met is None:
                return None
            count += met
        empties = (width + 1) * (height + 1) - len(offsets)
        if empties:
            # A place empty in every range: each criterion read against an empty cell.
            met = [False if error else None if criterion is None else (condition or if_condition)(criterion, None)
                   for error, criterion in tests]
            met = False if False in met else None if None in met else True
            if met is None:
                return None
            count += empties * met
        return number_text(count)
    numbers = []
    t1, u1 = places[-1][:2]
    for dc, dr in offsets:
        cell = cells.get((t1 + dc, u1 + dr))
        value = None if cell is None else value_of_input(cells, cell)
        if cell is None or (value is not None and value[0] not in "ne"):
            continue
        met = selected(dc, dr)
        if met is None or (met and value is None):
            return None
        if met and value[0] == "e":
            return value[1]
        if met:
            numbers.append(value[1])
    if fn == "SUMIFS":
        return number_text(sum(numbers))
    return number_text(sum(numbers) / len(numbers)) if numbers else "e:#DIV/0!"


def one_error_read(d):
    """The error the engine's formula gives where everything it reads that is an error is one and the
    same error: the errors it types (an error input such as 1/0 among them) and those of the cells of
    its single cells and areas (the table's parts included) in the state compared; where it reads one
    area alone (given once or more) and types no error, the first error of that area read row by
    row. None where the cells hold two errors otherwise, or none, a cell's value is not known here,
    or the formula applies an operator to a reference while what it reads holds a text no number
    reads from (a #VALUE! of its own)."""
    text = without_strings(d["engine_text"])
    cells = state(d["case"], d["step"])
    typed = {"e:" + m.group(1) for m in re.finditer(r"#(NULL!|DIV/0!|VALUE!|REF!|NAME\?|NUM!|N/A)", text)}
    typed |= {error for arg, error in ERROR_OF_INPUT.items() if arg in text}
    errors = set(typed)
    singles, found = single_cells(d["engine_text"]), formula_areas(d)
    read = [cells[rc] for rc in singles if rc in cells] + [cell for area in found for cell in area_cells(cells, area)]
    first = None
    for cell in read:
        value = value_of_input(cells, cell)
        if value is None:
            return None
        if value[0] == "e":
            errors.add(value[1])
            first = first or value[1]
        elif value[0] == "s" and not NUMBER_TEXT.fullmatch(value[1]) and re.search(r"[-+*/^]", text):
            return None
    if len(set(found)) == 1 and not singles and not typed:  # one area, maybe given twice (seed 181003)
        return first
    return errors.pop() if len(errors) == 1 else None


def sumproduct_sizes_value(d):
    """The error of the engine's formula where its (first) SUMPRODUCT takes areas of different sizes:
    #VALUE! where its arguments differ in size, each argument's areas of one size; #N/A where its one
    argument is an element-wise operation over areas of different sizes (past the smaller one), those
    areas holding no error and, but where they are compared, no text no number reads from, the
    argument typing no error. None otherwise."""
    text = d["engine_text"]
    m = re.search(r"\bSUMPRODUCT\(", text)
    if not m:
        return None
    depth, plain = 0, without_strings(text)
    for end in range(m.end() - 1, len(plain)):
        depth += {"(": 1, ")": -1}.get(plain[end], 0)
        if depth == 0:
            break
    else:
        return None
    args = split_arguments(text[m.end():end])
    sizes = [{(c2 - c1, r2 - r1) for c1, r1, c2, r2 in areas(a)} for a in args]
    if len(args) > 1:
        if any(len(s) != 1 for s in sizes) or len(set().union(*sizes)) < 2:
            return None
        return "e:#VALUE!"
    if len(sizes[0]) < 2 or re.search(r"#(NULL!|DIV/0!|VALUE!|REF!|NAME\?|NUM!|N/A)", args[0]) or \
            any(arg in args[0] for arg in ERROR_OF_INPUT):
        return None
    cells = state(d["case"], d["step"])
    for m in AREA.finditer(args[0]):
        # A text compared ("B1:B7>2") is no error; one multiplied is.
        compared = re.match(r"\s*[<>=]", args[0][m.end():]) is not None
        for cell in area_cells(cells, areas(m.group(0))[0]):
            if cell.kind == "f" or (cell.kind == "s" and not compared and not NUMBER_TEXT.fullmatch(cell.content)):
                return None
    return "e:#N/A"


def reads_no_date(d):
    """DATEVALUE's argument gives no text holding a date, in the state compared: a number or a boolean
    typed, or a text typed or a single cell's holding no digit, or only digits (a sign before them,
    a decimal point or an exponent's "e" among them); a single cell holding a number, a boolean or nothing; arithmetic of cells and
    numbers (Data!A12*5), which gives a number or an error."""
    call = whole_call(d["engine_text"])
    if not call or call[0] != "DATEVALUE" or len(call[1]) != 1:
        return False
    arg = call[1][0].strip()
    if re.fullmatch(r"\(?-?[0-9]*\.?[0-9]+\)?|TRUE\(\)|FALSE\(\)", arg):
        return True
    operand = r"\s*\(?-?(?:(?:Data!)?\$?[A-Z]{1,2}\$?[0-9]+|[0-9]*\.?[0-9]+)\)?\s*"
    if re.fullmatch(r"%s(?:[-+*/^]%s)+" % (operand, operand), arg):
        return True
    if re.fullmatch(r'"[^"]*"', arg):
        content = arg[1:-1]
    elif re.fullmatch(r"(?:Data!)?\$?[A-Z]{1,2}\$?[0-9]+", arg) and (arg.startswith("Data!") or d["where"][0] == DATA):
        cell = state(d["case"], d["step"]).get(single_cells(arg)[0])
        if cell is None or cell.kind in "nb":
            return True
        if cell.kind != "s":
            return False
        content = cell.content
    else:
        return False
    # A point between digits is the decimal separator ("3.5"), no date's.
    return not re.search(r"[0-9]", content) or \
        re.fullmatch(r"\s*[-+]?[0-9]*\.?[0-9]+(?:[eE][0-9]+)?\s*", content) is not None


def reads_no_error(d):
    """Nothing the engine's formula reads or types is an error: no error typed (nor an error input
    such as 1/0), no single cell or cell of its areas (the table's parts included) holding one, in the
    state compared."""
    text = without_strings(d["engine_text"])
    if re.search(r"#(NULL!|DIV/0!|VALUE!|REF!|NAME\?|NUM!|N/A)", text) or any(arg in text for arg in ERROR_OF_INPUT):
        return False
    return not reads_error_cell(d) and not range_holds_error(d)


def field_absent(d):
    """The field of the engine's database formula, a text typed or a number typed, names no column of
    its database in the state compared (no header of that text, or a number past its width)."""
    call = whole_call(d["engine_text"])
    if not call or call[0] not in DATABASE_FUNCTIONS or len(call[1]) != 3 or len(areas(call[1][0])) != 1:
        return False
    c1, r1, c2, _r2 = areas(call[1][0])[0]
    field = call[1][1]
    if re.fullmatch(r"[0-9]+", field):
        return not 1 <= int(field) <= c2 - c1 + 1
    if not re.fullmatch(r'"[^"]*"', field):
        return False
    cells = state(d["case"], d["step"])
    heads = [cells.get((c, r1)) for c in range(c1, c2 + 1)]
    return not any(h is not None and h.kind == "s" and h.content.lower() == field[1:-1].lower() for h in heads)


def rounding_to_multiple(d):
    """FLOOR's or CEILING's value as the workbook format's own application gives it where the number
    is below 0 (FLOOR and CEILING of a negative number with a positive significance: the true floor
    and ceiling; CEILING to a negative significance: away from zero), computed here; None where the
    number is not below 0 or an argument gives no number."""
    call = whole_call(d["engine_text"])
    if not call or call[0] not in ("FLOOR", "CEILING") or len(call[1]) != 2:
        return None
    cells = state(d["case"], d["step"])
    x, s = (number_of(cells, a) for a in call[1])
    if x is None or s is None or x >= 0 or s == 0:
        return None
    return number_text((math.floor if call[0] == "FLOOR" else math.ceil)(x / s) * s)


def fixed_text(d):
    """FIXED(number, decimals) as the engine writes it, with as many decimals as asked and the
    thousands separated by commas, where LibreOffice refuses that many (more than 20); None
    otherwise."""
    call = whole_call(d["engine_text"])
    if not call or call[0] != "FIXED" or len(call[1]) != 2:
        return None
    cells = state(d["case"], d["step"])
    x, k = (number_of(cells, a) for a in call[1])
    if x is None or k is None or k <= 20:
        return None
    return "s:" + "{:,.{}f}".format(x, min(int(k), 127))


def date_serial(d, large_day=True):
    """DATE(year, month, day) as the workbook format's own application gives it (a year below 1900
    counted from 1900, months and days past their end carried on: the day added to the serial of
    the month's first, January 1900 being 1, February 1900 32 and December 1899 -30, as it counts a
    29 February 1900;
    poi's FormulaEvalTestData_Copy.xlsx caches 22222 for DATE(1900, 1, 22222)), where the day is past
    32,767 (LibreOffice's limit; any day where LARGE_DAY is false) and the date after February 1900;
    None otherwise."""
    call = whole_call(d["engine_text"])
    if not call or call[0] != "DATE" or len(call[1]) != 3:
        return None
    y, m, day = (number_of(state(d["case"], d["step"]), a) for a in call[1])
    if y is None or m is None or day is None or (large_day and day <= 32767):
        return None
    y, m, day = math.trunc(y), math.trunc(m), math.trunc(day)
    if not 0 <= y < 10000:
        return "e:#NUM!"
    y += 1900 if 0 <= y < 1900 else 0
    y, m = y + (m - 1) // 12, (m - 1) % 12 + 1
    if not 1 <= y <= 9999:
        return "e:#NUM!" if y > 9999 else None  # past the last day of year 9999 (or before year 1)
    # Before March 1900 the count runs from 31 December 1899 (0), a month 0 of 1900 being December 1899.
    first = (datetime.date(y, m, 1) - datetime.date(1899, 12, 30 if (y, m) >= (1900, 3) else 31)).days
    serial = first + day - 1
    if serial > 2958465:
        return "e:#NUM!"
    return number_text(serial) if serial >= 61 else None


def sum_with_typed_texts(d):
    """SUM's value where a text typed as its own argument that reads as a number counts as that
    number (and the cells of its references as statistic_over takes them); None where SUM has no
    such argument or another form."""
    call = whole_call(d["engine_text"])
    if not call or call[0] != "SUM":
        return None
    args = [a[1:-1].strip() if re.fullmatch(r'"\s*[-+]?[0-9.]+\s*"', a) else a for a in call[1]]
    if args == call[1]:
        return None
    try:
        args = ["(%r)" % float(a) if re.fullmatch(r"[-+]?[0-9.]+", a) else a for a in args]
    except ValueError:
        return None
    return statistic_over(state(d["case"], d["step"]), "SUM", [a for a in args if a != ""])


def rows_short(d):
    """On the .xls road: the typed road's number exceeds the .xls road's by exactly the 983,040 rows
    a whole column of the typed road's sheet has more than the .xls format's 65,536."""
    if not d["engine"].startswith("n:") or not d["lo"].startswith("n:"):
        return False
    return float(d["lo"][2:]) - float(d["engine"][2:]) == 983040


def index_past_xls_rows(d):
    """INDEX's row number, typed or a cell's, is past the .xls format's 65,536 rows."""
    call = whole_call(d["engine_text"])
    if not call or call[0] != "INDEX" or len(call[1]) < 2:
        return False
    row = number_of(state(d["case"], d["step"]), call[1][1])
    return row is not None and row > 65536


def first_numbers(d, count=2):
    """The numbers the first COUNT arguments of the engine's formula (one call) give in the state
    compared (None for an argument that gives none), or None for a formula of another form."""
    call = whole_call(d["engine_text"])
    if not call or len(call[1]) < count:
        return None
    cells = state(d["case"], d["step"])
    return [number_of(cells, a) for a in call[1][:count]]


def signs_mixed(d):
    """The formula's number (its first argument) is above 0 and its significance (the second)
    below 0."""
    x = first_numbers(d)
    return x is not None and None not in x and x[0] > 0 and x[1] < 0


def date_before_1900(d):
    """DATE's year, month and day (typed or cells') make a day before 1900-01-00 (a year below 1900
    counted from 1900, months and days carried on)."""
    x = first_numbers(d, 3)
    if not x or None in x or whole_call(d["engine_text"])[0] != "DATE":
        return False
    y, m, day = (math.trunc(v) for v in x)
    y += 1900 if 0 <= y < 1900 else 0
    y, m = y + (m - 1) // 12, (m - 1) % 12 + 1
    if y < 1:
        return True
    return (datetime.date(y, m, 1) - datetime.date(1899, 12, 31)).days + day < 0


def criterion_deleted(d):
    """A criterion of the engine's COUNTIF, SUMIF or AVERAGEIF (or their several-criteria forms) is
    #REF!: the cell it named was deleted."""
    call = whole_call(d["engine_text"])
    if not call:
        return False
    fn, args = call
    picks = {"COUNTIF": args[1:2], "SUMIF": args[1:2], "AVERAGEIF": args[1:2], "COUNTIFS": args[1::2],
             "SUMIFS": args[2::2], "AVERAGEIFS": args[2::2]}.get(fn, [])
    return "#REF!" in picks


def lookup_index_below_one(d):
    """The column number of VLOOKUP (the row number of HLOOKUP), typed or a cell's (an empty one's 0),
    is below 1."""
    call = whole_call(d["engine_text"])
    if not call or call[0] not in ("VLOOKUP", "HLOOKUP") or len(call[1]) < 3:
        return False
    k = number_of(state(d["case"], d["step"]), call[1][2])
    return k is not None and k < 1


def numbers_not_positive(d):
    """The areas of the engine's formula hold a number not above 0, or no number at all, in the state
    compared."""
    cells = state(d["case"], d["step"])
    numbers = [cell.content for area in areas(d["engine_text"]) for cell in area_cells(cells, area) if cell.kind == "n"]
    return not numbers or min(numbers) <= 0


def criteria_header_unknown(d):
    """A column of the engine's database formula's criteria has a header that names no column of its
    database and a condition below it, in the state compared."""
    found = areas(d["engine_text"])
    if len(found) < 2:
        return False
    cells = state(d["case"], d["step"])
    (dc1, dr1, dc2, _dr2), (c1, r1, c2, r2) = found[0], found[-1]
    names = {cell.content.lower() for cell in (cells.get((c, dr1)) for c in range(dc1, dc2 + 1))
             if cell is not None and cell.kind == "s"}
    # An empty header names no column where every column of the database has a header.
    headed = all((c, dr1) in cells for c in range(dc1, dc2 + 1))
    for c in range(c1, c2 + 1):
        head = cells.get((c, r1))
        if head is None and not headed:
            continue
        if head is not None and (head.kind != "s" or head.content.lower() in names):
            continue
        if any(cells.get((c, r)) is not None and not (cells[(c, r)].kind == "s" and cells[(c, r)].content == "")
               for r in range(r1 + 1, r2 + 1)):
            return True
    return False


def none_selected(d):
    """The value of the engine's database formula where its criteria select no record: 0 for a sum,
    a count, a product and the extremes, #DIV/0! for an average and a dispersion, #VALUE! for DGET."""
    call = whole_call(d["engine_text"])
    if not call or call[0] not in DATABASE_FUNCTIONS:
        return None
    fn = DATABASE_FUNCTIONS[call[0]]
    return "e:#VALUE!" if fn == "GET" else statistic(fn, [])


def reads_no_time(d):
    """The single cell TIMEVALUE reads holds a number, or a text without a time in it (no digits about
    a colon), or nothing, in the state compared."""
    if re.fullmatch(r"TIMEVALUE\((TRUE|FALSE)\(\)\)", d["engine_text"].strip()):
        return True  # a boolean typed: no text
    m = re.fullmatch(r"TIMEVALUE\(((?:Data!)?\$?[A-Z]{1,2}\$?[0-9]+[-+*/][0-9]+)\)", d["engine_text"].strip())
    if m:  # a cell with an operator and a digit: a number or an error, no text
        return number_of(state(d["case"], d["step"]), m.group(1)) is not None
    m = re.fullmatch(r"TIMEVALUE\(((?:Data!)?\$?[A-Z]{1,2}\$?[0-9]+)\)", d["engine_text"])
    if not m:
        return False
    cell = state(d["case"], d["step"]).get(single_cells(m.group(1))[0])
    return cell is None or cell.kind in "nb" or (cell.kind == "s" and not re.search(r"\d\s*:\s*\d", cell.content))


def move_place(place, step):
    """A place (c1, r1, c2, r2) after an edit step of "Data", as a fixed reference moves: an insert
    before or inside it moves or widens it, a delete shrinks it; None where the delete takes it all."""
    op = step[0]
    if op not in ("insrows", "delrows", "inscols", "delcols"):
        return place
    c1, r1, c2, r2 = place
    rows = op.endswith("rows")
    lo, hi = (r1, r2) if rows else (c1, c2)
    at, k = step[1], step[2]
    if op.startswith("ins"):
        lo, hi = lo + k if lo >= at else lo, hi + k if hi >= at else hi
    else:
        if at <= lo and hi < at + k:
            return None
        lo = lo if lo < at else (at if lo < at + k else lo - k)
        hi = hi - k if hi >= at + k else (at - 1 if hi >= at else hi)
    return (c1, lo, c2, hi) if rows else (lo, r1, hi, r2)


RELATIVE_NAMES = {name: definition for name, definition in Generator.NAMES if name.startswith("Rel")}


def name_places(case, step, row=None):
    """The formula text's relative names as the places they name in the state after `step` edit
    steps: held from Calc!A1 and moved by the edits as fixed references, then (ROW given: the
    typed road) taken to the formula's row of Calc; on the .xls road (ROW None) the names were
    written absolute and name their place from A1 wherever they are used. {name: "Data!$B$7" or
    "#REF!"}."""
    out = {}
    for name, definition in RELATIVE_NAMES.items():
        place = areas(definition + (":" + definition.split("!")[1] if ":" not in definition else ""))[0]
        for st in case.steps[:step]:
            place = place and move_place(place, st)
        if place is None:
            out[name] = "#REF!"
            continue
        c1, r1, c2, r2 = place
        shift = row or 0
        text = "Data!$%s$%d" % (col_name(c1), r1 + shift + 1)
        if (c1, r1) != (c2, r2):
            text += ":$%s$%d" % (col_name(c2), r2 + shift + 1)
        out[name] = text
    return out


def absolute_names_written(case, formula, step):
    """The formula with its absolute names (AbsCell, AbsArea, AbsCols) written as the places they
    name after `step` edit steps, moved as fixed references."""
    def place(m):
        definition = dict(Generator.NAMES)[m.group(1)]
        ref = definition.split("!")[1].replace("$", "")
        whole = re.fullmatch(r"[A-Z]+:[A-Z]+", ref) is not None
        where = areas(ref if ":" in ref else ref + ":" + ref)[0]
        for st in case.steps[:step]:
            where = where and move_place(where, st)
        if where is None:
            return "#REF!"
        if whole:
            return place_text(where, True)
        c1, r1, c2, r2 = where
        return "Data!$%s$%d" % (col_name(c1), r1 + 1) + (":$%s$%d" % (col_name(c2), r2 + 1) if ":" in ref else "")

    return re.sub(r"\b(Abs(?:Cell|Area|Cols))\b", place, formula)


def named_places_text(case, formula, step, row=None):
    """The formula with its relative names written as the places name_places gives, and its
    references to cells and areas of "Data" as the places they are after `step` edit steps (the
    formula is written anew after the edits)."""
    def moved(m):
        ref = m.group(1) if ":" in m.group(1) else m.group(1) + ":" + m.group(1)
        place = areas(ref)[0]
        for st in case.steps[:step]:
            place = place and move_place(place, st)
        if place is None:
            return "#REF!"
        c1, r1, c2, r2 = place
        text = "Data!$%s$%d" % (col_name(c1), r1 + 1)
        return text + (":$%s$%d" % (col_name(c2), r2 + 1) if (c1, r1) != (c2, r2) else "")

    formula = re.sub(r"Data!(\$?[A-Z]{1,2}\$?[0-9]+(?::\$?[A-Z]{1,2}\$?[0-9]+)?)(?![0-9(])", moved, formula)
    places = name_places(case, step, row)
    return re.sub(r"\b(Rel(?:Cell|Area|Rows))\b", lambda m: places[m.group(1)], formula)


def unknown_empty_columns(cells, db, crit):
    """The criteria columns (of the places db and crit, (c1, r1, c2, r2)) whose header names no column of
    the database and which hold no condition, in the state CELLS."""
    names = {cell.content.lower() for cell in (cells.get((c, db[1])) for c in range(db[0], db[2] + 1))
             if cell is not None and cell.kind == "s"}
    out = []
    for c in range(crit[0], crit[2] + 1):
        head = cells.get((c, crit[1]))
        if head is None or head.kind != "s" or head.content.lower() in names:
            continue
        if all(cells.get((c, r)) is None or (cells[(c, r)].kind == "s" and cells[(c, r)].content == "")
               for r in range(crit[1] + 1, crit[3] + 1)):
            out.append(c)
    return out


def place_text(place, whole):
    c1, r1, c2, r2 = place
    if whole:
        return "Data!$%s:$%s" % (col_name(c1), col_name(c2))
    return "Data!$%s$%d:$%s$%d" % (col_name(c1), r1 + 1, col_name(c2), r2 + 1)


def criteria_without_unknown(case, formula, step):
    """The database formula with the criteria columns left out whose header names no column and which
    hold no condition, its areas written as the places they are after `step` edit steps; None where
    no such column stands at an edge of the criteria beside another column, or the formula is of
    another form."""
    call = whole_call(formula)
    if not call or call[0] not in DATABASE_FUNCTIONS or len(call[1]) != 3:
        return None
    db_text, field, crit_text = call[1]
    if not AREA.fullmatch(db_text) or not AREA.fullmatch(crit_text) or ":" not in crit_text:
        return None
    whole = AREA.fullmatch(db_text).group(2) is None
    db, crit = areas(db_text)[0], areas(crit_text)[0]
    for st in case.steps[:step]:
        if not (whole and st[0].endswith("rows")):
            db = db and move_place(db, st)
        crit = crit and move_place(crit, st)
    if db is None or crit is None:
        return None
    drop = unknown_empty_columns(state(case, step), db, crit)
    keep = [c for c in range(crit[0], crit[2] + 1) if c not in drop]
    if not drop or not keep or keep != list(range(keep[0], keep[-1] + 1)):
        return None
    return "%s(%s,%s,%s)" % (call[0], place_text(db, whole), field,
                             place_text((keep[0], crit[1], keep[-1], crit[3]), False))


def leaves_unknown_header(d):
    """The value of the engine's database formula where its criteria columns whose header names no
    column and which hold no condition are left out: LibreOffice's for the formula so written (see
    shadows()), or, where every column is such, the value over every record."""
    found = areas(d["engine_text"])
    if len(found) < 2:
        return None
    drop = unknown_empty_columns(state(d["case"], d["step"]), found[0], found[-1])
    if not drop:
        return None
    if len(drop) == found[-1][2] - found[-1][0] + 1:
        return every_record(d)
    return d.get("rule", {}).get("criteria")


def shadows(case, step):
    """The formulas LibreOffice and the engine calculate beside the case's own after `step` edit steps,
    each the rule of an accepted line written out: for each formula using a relative name, on "Calc" in
    columns H and I of its row, the formula with the names written as the places they name on the
    typed road and on the .xls road; for each database formula whose criteria hold a column with a
    header that names no column and no condition, on "Calc" in column J of row 51 on, the formula
    without that column ("criteria"). [(formula index, road, (sheet, col, row), text)]."""
    out = []
    for i, (s, c, r, text) in enumerate(case.formulas):
        if s == CALC and re.search(r"\bRel(Cell|Area|Rows)\b", text):
            out.append((i, "typed", (CALC, 7, r), named_places_text(case, text, step, r)))
            out.append((i, "xls", (CALC, 8, r), named_places_text(case, text, step)))
        if case.family == "databases" or text.startswith("D"):
            written = criteria_without_unknown(case, re.sub(r"\bData!", "", text), step)
            if written:
                out.append((i, "criteria", (CALC, 9, 50 + i), written))
    return out


def date_argument_negative(d):
    """A date argument of the engine's formula reads as a number below 0 in the state compared (the
    first argument; DAYS360's, YEARFRAC's and NETWORKDAYS' first two), or the date EOMONTH or
    WORKDAY lands on lies before the first day of 1900."""
    call = whole_call(d["engine_text"])
    if not call:
        return False
    fn, args = call
    cells = state(d["case"], d["step"])
    count = 2 if fn in ("DAYS360", "YEARFRAC", "NETWORKDAYS") else 1
    values = [number_of(cells, a) for a in args[:count]]
    if any(v is not None and v < 0 for v in values):
        return True
    if fn not in ("EOMONTH", "WORKDAY") or len(args) < 2 or values[0] is None:
        return False
    start, by = math.floor(values[0]), number_of(cells, args[1])
    if by is None:
        return False
    by = math.trunc(by)
    if fn == "EOMONTH":
        day = datetime.date(1899, 12, 31) + datetime.timedelta(days=max(start, 1))
        return day.year * 12 + day.month - 1 + by < 1900 * 12
    for _ in range(-by if by < 0 else 0):
        start -= 1
        while (start - 1) % 7 in (0, 6):  # Sunday and Saturday by the format's count (1 is a Sunday)
            start -= 1
    return start < 0


def arithmetic_number(cells, arg):
    """number_of, and a cell holding a boolean with an operator and a digit ("F7+8"): the boolean
    counts as 1 or 0 in arithmetic."""
    value = number_of(cells, arg)
    m = re.fullmatch(r"((?:Data!)?\$?[A-Z]{1,2}\$?[0-9]+)([-+*/])([0-9]+)", arg.strip())
    if value is not None or not m:
        return value
    cell = cells.get(single_cells(m.group(1))[0])
    if cell is None or cell.kind != "b":
        return None
    x, n = 1.0 if cell.content else 0.0, float(m.group(3))
    return {"+": x + n, "-": x - n, "*": x * n, "/": x / n}[m.group(2)]


def time_of_whole_parts(d):
    """TIME's value as the workbook format's own application gives it (each part cut to a whole
    number, a part past 32767 or a negative time #NUM!), where a part holds a fraction or is past
    32767 (else LibreOffice gives the same); None otherwise."""
    parts = time_parts(d)
    if parts is None or all(p == math.trunc(p) and p <= 32767 for p in parts):
        return None
    if any(p > 32767 for p in parts):
        return "e:#NUM!"
    h, m, s = (math.trunc(p) for p in parts)
    seconds = h * 3600 + m * 60 + s
    return "e:#NUM!" if seconds < 0 else number_text((seconds % 86400) / 86400)


def zero_to_negative_power(d):
    """The engine's formula raises 0 (a number typed, a cell, an empty one among them) to a power
    below 0: POWER(a,b) or a^b, that power maybe after a number typed and an operator (1/0^(-1) of
    seed 181007: the power's error is the operation's)."""
    text = d["engine_text"].strip()
    call = whole_call(text)
    if call and call[0] == "POWER" and len(call[1]) == 2:
        base, power = call[1]
    else:
        m = re.fullmatch(r"(?:[0-9]*\.?[0-9]+\s*[-+*/&]\s*)?([^^]+)\^([^^]+)", text)
        if not m:
            return False
        base, power = m.groups()
    cells = state(d["case"], d["step"])
    base_value, power_value = number_of(cells, base), number_of(cells, power)
    if base.strip() == "FALSE()":
        base_value = 0.0
    return base_value == 0 and power_value is not None and power_value < 0


def reads_moved_name(d):
    """The engine's value is LibreOffice's for the formula with its relative names written as the
    places they name on the typed road, or differs from it only as another line of the whole table
    accepts for that written-out formula (LibreOffice's own booleans, say)."""
    rule = d.get("rule", {})
    if rule.get("typed") is None or rule.get("text typed") is None:
        return False
    if same(d["engine"], rule["typed"]):
        return True
    text = absolute_names_written(d["case"], rule["text typed"], d["step"])
    written = dict(d, formula=text, engine_text=text, lo=rule["typed"], lo_text=text, gnumeric=None, rule={})
    others = [e for e in load_accepted() if "engine-reads-moved-name" not in e["peers"]]
    return classify(written, others) is not None


# Rules of the criteria and operators the desktop spreadsheet program's caches settle (COUNTIF's
# "<>", the first error of an operator's operands), and of a criterion a delete removed.

PLAIN_NUMBER = re.compile(r"-?[0-9]*\.?[0-9]+")


def number_criterion_condition(criterion, cell):
    """if_condition, deciding also what it leaves open where the criterion is a number, typed or
    a text with "=", "<>" or no operator: an empty cell is not that number (poi's countifExamples.xls
    caches 0 for COUNTIF(B31,A31), A31 0 and B31 empty), and a text of plain digits is its number
    (1 for COUNTIF(B30,A30), B30 the text "0"; 1 for "=22" against the text "22")."""
    kind, value = criterion
    if kind == "n":
        op, operand = "=", value
    elif kind == "s":
        m = re.fullmatch(r"(=|<>)?(.*)", value, re.S)
        if not PLAIN_NUMBER.fullmatch(m.group(2)):
            return if_condition(criterion, cell)
        op, operand = m.group(1) or "=", float(m.group(2))
    else:
        return if_condition(criterion, cell)
    if cell is None:
        met = False
    elif cell.kind == "s" and PLAIN_NUMBER.fullmatch(cell.content):
        met = float(cell.content) == operand
    else:
        return if_condition(criterion, cell)
    return not met if op == "<>" else met


def not_equal_value(d):
    """COUNTIF's, SUMIF's or AVERAGEIF's value (if_value) where its criterion, typed or a cell's, is
    a text beginning "<>": the negation of "=", so that blanks, booleans and texts are selected
    unless "=" selects them (number_criterion_condition); None for another criterion."""
    text = conditional_text(d)  # a table's references written as the areas they name
    call = whole_call(text)
    if not call or call[0] not in ("COUNTIF", "SUMIF", "AVERAGEIF") or len(call[1]) < 2:
        return None
    criterion = if_criterion(d, state(d["case"], d["step"]), call[1][1])
    if criterion is None or criterion[0] != "s" or not criterion[1].startswith("<>"):
        return None
    return if_value(dict(d, engine_text=text), number_criterion_condition)


OPERAND = re.compile(r'\s*(#(?:NULL!|DIV/0!|VALUE!|REF!|NAME\?|NUM!|N/A)|NA\(\)|SQRT\(-1\)|'
                     r'(?:Data!)?\$?[A-Z]{1,2}\$?[0-9]+|[0-9]*\.?[0-9]+)\s*')


def first_operand_error(d):
    """The value of the engine's formula where it is operands joined by "+", "-" and "*" alone (errors
    typed, NA(), SQRT(-1), numbers typed, single cells holding a number, a boolean, an error input or
    nothing, or a text after the first error) and one of them is an error: the first error in the formula's order, since each operator
    gives its left operand's error before its right one's whatever their grouping (poi's 31749.xls
    caches #REF! for H$58-H$65, H58 #REF! and H65 #VALUE!, and #VALUE! for H$195-H$200 the other way
    round). None for another form, or where no operand is an error."""
    text, pos, first = d["engine_text"], 0, None
    cells = state(d["case"], d["step"])
    while True:
        m = OPERAND.match(text, pos)
        if not m:
            return None
        operand = m.group(1)
        if operand.startswith("#"):
            value = "e:" + operand
        elif operand in ERROR_OF_INPUT:
            value = ERROR_OF_INPUT[operand]
        elif PLAIN_NUMBER.fullmatch(operand):
            value = None
        else:
            if not operand.startswith("Data!") and d["where"][0] != DATA:
                return None
            cell = cells.get(single_cells(operand)[0])
            known = cell is None or cell.kind in "nb" or (cell.kind == "f" and cell.content in ERROR_OF_INPUT)
            # A text after the first error cannot come before it; one before it is left open.
            if not known and not (first and cell.kind == "s"):
                return None
            value = ERROR_OF_INPUT[cell.content] if cell is not None and cell.kind == "f" else None
        first = first or value
        pos = m.end()
        if pos == len(text):
            return first
        if text[pos] not in "+-*":
            return None
        pos += 1


def deleted_criterion_value(d):
    """error_criterion_value where the engine's formula reads the table's parts and its criterion is
    #REF! of a deleted cell, which LibreOffice writes back as the sheet and what is left of the
    reference ("$Data.$#REF!4" after a column's delete, "$Data.C#REF!" after a row's, "$Data.#REF!#REF!"
    after both): taken there as #REF!."""
    plain = d["engine_text"]
    while re.search(r"\[[^\[\]]*\]", plain):
        plain = re.sub(r"\[[^\[\]]*\]", "", plain)  # a table's parts hold commas of their own
    call = whole_call(plain)
    if not table_named(d) or not call or len(call[1]) < 2 or call[1][1].strip() != "#REF!":
        return None
    text = re.sub(r"(?:\$?Data[.!])?(?:\$?[A-Z]{0,3}\$?#REF!)+\$?[0-9]*", "#REF!", d.get("lo_text") or "")
    return error_criterion_value(dict(d, lo_text=text))


PRODUCT_AREA = r"((?:Data!)?\$?[A-Z]{1,2}\$?[0-9]+:\$?[A-Z]{1,2}\$?[0-9]+)"
PRODUCT_OPERAND = (r"(?:\(\s*%s\s*(?:=|<>|<=|>=|<|>)\s*(\"[^\"]*\"|-?[0-9]*\.?[0-9]+|(?:TRUE|FALSE)(?:\(\))?|"
                   r"(?:Data!)?\$?[A-Z]{1,2}\$?[0-9]+)"
                   r"\s*\)|%s)" % (PRODUCT_AREA, PRODUCT_AREA))
# ROUND of it, or it divided by a number or a COUNT (whose own error cannot come before SUMPRODUCT's).
PRODUCT = re.compile(r"(ROUND\()?SUMPRODUCT\(\s*%s\s*\*\s*%s\s*\)(?(1),\s*-?[0-9]+\)|"
                     r"(?:\s*/\s*(?:COUNT\(%s\)|-?[0-9]*\.?[0-9]+))?)"
                     % (PRODUCT_OPERAND, PRODUCT_OPERAND, PRODUCT_AREA))


def text_times_value(text):
    """Whether a text multiplied is a number (True), #VALUE! (False), or a form this script does not
    know (None: a date or time the format's application reads)."""
    if NUMBER_TEXT.fullmatch(text):
        return True
    if re.search(r"[/:]|jan|feb|mar|apr|may|jun|jul|aug|sep|oct|nov|dec|am|pm", text, re.I):
        return None
    return False


def operand_error(cells, at, compared, against=None):
    """What one operand of an element-wise product gives at a place: None where no error, an error
    ("e:#N/A"), "text" for a bare area's text that no number reads from (#VALUE!), or "unknown";
    AGAINST the value a compared area is compared with, where a cell gives it."""
    cell = cells.get(at)
    value = ("n", 0.0) if cell is None else value_of_input(cells, cell)
    if value is None or (compared and against is None):
        return "unknown"
    if value[0] == "e":
        return value[1]
    if compared and against[0] == "e":
        return against[1]
    if not compared and value[0] == "s":
        number = text_times_value(value[1])
        return "unknown" if number is None else None if number else "text"
    return None


def column_names_written(d, formula):
    """The formula with the defined names of a "tables" case (names of Calc over a column's records,
    absolute) written as the areas they name after the edits, moved as fixed references; a name
    whose area an edit deleted is #REF!."""
    if d["case"].totals is None or not d["case"].names:
        return formula

    def place(m):
        where = areas(dict(d["case"].names)[m.group(1)])[0]
        for st in d["case"].steps[:d["step"]]:
            where = where and move_place(where, st)
        if where is None:
            return "#REF!"
        c1, r1, c2, r2 = where
        return "Data!$%s$%d:$%s$%d" % (col_name(c1), r1 + 1, col_name(c2), r2 + 1)

    words = "|".join(re.escape(name) for name, _definition in d["case"].names)
    return re.sub(r"(?<![\w.])(%s)(?![\w.(\[])" % words, place, formula)


def product_error(d):
    """The value of SUMPRODUCT (or ROUND of it, or it divided) of one element-wise product of two
    one-column areas, each bare or compared with a text or number typed or a cell ((R16:R23="ab")*T16:T23;
    the table's parts read as the areas LibreOffice writes for them), where a position gives an error:
    the first, walking the positions top down: #N/A past the shorter area (whatever the other operand
    holds there), else the left operand before the right: an error cell, or #VALUE! of a bare area's
    text that no number reads from ("", "TRUE", "10 kg"), as arithmetic takes its first operand's
    error, that of its reading as a number too, before the second's. A defined name of the table's
    case over one of its columns reads as the area it names after the edits; a comparison with TRUE
    or FALSE gives no error of its own. None where no position gives one, or for another form. An
    area in parentheses of its own ((B3:B8)) is that area."""
    text = re.sub(r"(?<![\w.])\(\s*(%s)\s*\)" % PRODUCT_AREA[1:-1], r"\1",
                  column_names_written(d, conditional_text(d)))
    m = PRODUCT.fullmatch(text)
    if not m:
        return None
    operands = [(m.group(2) or m.group(4), m.group(2) is not None), (m.group(5) or m.group(7), m.group(5) is not None)]
    if any(not a.startswith("Data!") and d["where"][0] != DATA for a, _c in operands):
        return None
    cells = state(d["case"], d["step"])
    against = []
    for target in (m.group(3), m.group(6)):
        value = ("n", 0.0)
        if target and re.fullmatch(r"(TRUE|FALSE)(\(\))?", target):
            value = ("b", target.startswith("TRUE"))
        elif target and re.fullmatch(r"(?:Data!)?\$?[A-Z]{1,2}\$?[0-9]+", target):
            if not target.startswith("Data!") and d["where"][0] != DATA:
                return None
            cell = cells.get(single_cells(target)[0])
            value = ("n", 0.0) if cell is None else value_of_input(cells, cell)
        against.append(value)
    (c1, r1, c2, r2), (s1, t1, s2, t2) = areas(operands[0][0])[0], areas(operands[1][0])[0]
    if c1 != c2 or s1 != s2 or (r2 - r1 != t2 - t1 and min(r2 - r1, t2 - t1) == 0):
        return None
    for r in range(max(r2 - r1, t2 - t1) + 1):
        if r > min(r2 - r1, t2 - t1):
            return "e:#N/A"
        left = operand_error(cells, (c1, r1 + r), operands[0][1], against[0])
        right = operand_error(cells, (s1, t1 + r), operands[1][1], against[1])
        if "unknown" in (left, right):
            return None
        first = left or right  # the left operand's error first, a text's #VALUE! too
        if first:
            return "e:#VALUE!" if first == "text" else first
    return None


def empty_type_match(d):
    """exact_match of the engine's MATCH whose third argument is given empty (MATCH(E8,C1:C10,)),
    read as 0; None for another form."""
    m = re.fullmatch(r"(MATCH\(.*,)\s*\)", d["engine_text"])
    call = whole_call(d["engine_text"])
    if not m or not call or call[0] != "MATCH" or len(call[1]) != 3 or call[1][2].strip():
        return None
    return exact_match(dict(d, engine_text=m.group(1) + "0)"))


def k_error_value(d):
    """SMALL's or LARGE's value where its k is an error (typed, an error input such as SQRT(-1), or a
    cell of Data holding one) and its first argument a reference (areas, a union, cells) whose cells
    this script knows: that error, where the areas hold no error or their first error is the same one
    (which of the two comes first is not known here); None otherwise."""
    call = whole_call(d["engine_text"])
    if not call or call[0] not in ("SMALL", "LARGE") or len(call[1]) != 2:
        return None
    cells = state(d["case"], d["step"])
    error = error_argument(d, cells, call[1][1])  # typed, an error input, or a cell holding one
    items = reference_items(cells, call[1][0]) if d["where"][0] == DATA or "Data!" in call[1][0] else None
    if error is None or items is None:
        return None
    for cell in items:
        value = value_of_input(cells, cell)
        if value is None:
            return None
        if value[0] == "e":
            return error if value[1] == error else None
    return error


def union_first_error(d):
    """The first error of the one reference argument (an area or a union, each area read row by row)
    of AVERAGEA, MINA, MAXA, STDEVA, STDEVPA, VARA or VARPA, where its cells hold one and this script
    knows every cell's value before it; None otherwise."""
    call = whole_call(d["engine_text"])
    if not call or call[0] not in ("AVERAGEA", "MINA", "MAXA", "STDEVA", "STDEVPA", "VARA", "VARPA") or \
            len(call[1]) != 1 or not (d["where"][0] == DATA or "Data!" in call[1][0]):
        return None
    cells = state(d["case"], d["step"])
    for cell in reference_items(cells, call[1][0]) or []:
        value = value_of_input(cells, cell)
        if value is None:
            return None
        if value[0] == "e":
            return value[1]
    return None


def k_number_text_value(d):
    """SMALL's or LARGE's value (engine-statistic's rule) where its k is a text typed that reads as a
    number ("2.5"), read as that number; None for another form."""
    m = re.fullmatch(r'((?:SMALL|LARGE)\(.*,)\s*"\s*(-?[0-9]*\.?[0-9]+)\s*"\)', d["engine_text"])
    if not m:
        return None
    text = m.group(1) + m.group(2) + ")"
    return booleans_passed_over(dict(d, engine_text=text, formula=text))


def length_sum_value(d):
    """SUMPRODUCT(LEN(area)) over one area of Data: the lengths of its cells' texts, a boolean's
    "TRUE" or "FALSE", a number's as the General format shows it, an empty cell's 0; the first error
    read row by row where one holds an error; None where a cell's value is not known here."""
    m = re.fullmatch(r"SUMPRODUCT\(LEN\((%s)\)\)" % AREA.pattern, d["engine_text"])
    if not m or not (m.group(1).startswith("Data!") or d["where"][0] == DATA):
        return None
    cells = state(d["case"], d["step"])
    total = 0
    for cell in area_cells(cells, areas(m.group(1))[0]):
        value = value_of_input(cells, cell)
        if value is None:
            return None
        if value[0] == "e":
            return value[1]
        total += len(value[1]) if value[0] == "s" else len("TRUE" if value[1] else "FALSE") if value[0] == "b" \
            else len(general_text(value[1]))
    return number_text(total)


def absolute_name_boolean_text(d):
    """boolean_text of the engine's formula with its absolute names (AbsCell, AbsArea, AbsCols)
    written as the places they name, moved by the inserts and deletes as fixed references; False
    where it uses a relative name."""
    if re.search(r"\bRel(Cell|Area|Rows)\b", d["engine_text"]) or not re.search(r"\bAbs(Cell|Area|Cols)\b",
                                                                               d["engine_text"]):
        return False
    text = absolute_names_written(d["case"], d["engine_text"], d["step"])
    return boolean_text(dict(d, formula=text, engine_text=text))


def boolean_criterion_condition(criterion, cell):
    """if_condition, deciding also a criterion that is the text "TRUE" or "FALSE" (with "=" or no
    operator): it selects that boolean only, never the text (poi's countifExamples.xls caches 1 for
    COUNTIF(B41,A41), A41 the text "TRUE" and B41 TRUE, and 0 for COUNTIF(B51,A51), both the text)."""
    kind, value = criterion
    m = re.fullmatch(r"=?(TRUE|FALSE)", value, re.I) if kind == "s" else None
    if not m:
        return if_condition(criterion, cell)
    if cell is not None and cell.kind == "f" and cell.content not in ERROR_OF_INPUT:
        return None
    return cell is not None and cell.kind == "b" and cell.content == (m.group(1).upper() == "TRUE")


def boolean_criterion_value(d):
    """COUNTIF's, SUMIF's or AVERAGEIF's value (if_value) where its criterion is the text "TRUE" or
    "FALSE" typed; None for another criterion."""
    call = whole_call(d["engine_text"])
    if not call or call[0] not in ("COUNTIF", "SUMIF", "AVERAGEIF") or len(call[1]) < 2 or \
            not re.fullmatch(r'\s*"=?(TRUE|FALSE)"\s*', call[1][1], re.I):
        return None
    return if_value(d, boolean_criterion_condition)


def index_row_zero_value(d):
    """The value of INDEX(area, 0) or INDEX(area, FALSE()) of a one-column area of Data (the table's
    parts read as the areas LibreOffice writes for them): the whole column, which where one value is
    wanted is its cell in the formula's row, #VALUE! outside its rows. None for another form or a
    cell whose value this script does not know."""
    m = re.fullmatch(r"INDEX\(\s*(%s)\s*,\s*(?:0|FALSE\(\))\s*\)" % AREA.pattern, conditional_text(d))
    if not m or (not m.group(1).startswith("Data!") and d["where"][0] != DATA):
        return None
    c1, r1, c2, r2 = areas(m.group(1))[0]
    row = d["where"][2]
    if c1 != c2:
        return None
    if not r1 <= row <= r2:
        return "e:#VALUE!"
    cell = state(d["case"], d["step"]).get((c1, row))
    value = ("n", 0.0) if cell is None else value_of_input({}, cell)
    if value is None:
        return None
    if value[0] in "ne":
        return number_text(value[1]) if value[0] == "n" else value[1]
    return "b:%s" % ("TRUE" if value[1] else "FALSE") if value[0] == "b" else "s:" + value[1]


# Rules of a SUMPRODUCT given single cells, which the desktop spreadsheet program's caches settle.

ONE_CELL = re.compile(r"((?:Data!)?\$?[A-Z]{1,2}\$?[0-9]+)(?::((?:Data!)?\$?[A-Z]{1,2}\$?[0-9]+))?")


def one_cell_product_value(d):
    """SUMPRODUCT's value where each argument is one cell of Data (a single cell, or an area of one
    cell), none holds an error or a boolean, and one holds a text: #VALUE!, a text, even one that
    reads as a number, being no array of numbers there (poi's FormulaEvalTestData_Copy.xlsx caches
    #VALUE! in J1328 for SUMPRODUCT(G1330:G1330,I1330:I1330), G1330 the text "4" and I1330 2); None
    otherwise."""
    call = whole_call(d["engine_text"])
    if not call or call[0] != "SUMPRODUCT" or not call[1]:
        return None
    cells = state(d["case"], d["step"])
    texts = 0
    for arg in (a.strip() for a in call[1]):
        m = ONE_CELL.fullmatch(arg)
        if not m or not (arg.startswith("Data!") or d["where"][0] == DATA):
            return None
        at = single_cells(m.group(1))[0]
        if m.group(2) and single_cells(m.group(2))[0] != at:
            return None
        cell = cells.get(at)
        if cell is not None and cell.kind not in "ns":
            return None
        texts += cell is not None and cell.kind == "s"
    return "e:#VALUE!" if texts else None


def reads_without_unknown(d):
    """The engine's value is leaves_unknown_header's, or the value of the formula without those
    criteria columns as computed here (database_value: the booleans of the field passed over, which
    LibreOffice counts as numbers)."""
    if same_value(d["engine"], leaves_unknown_header(d)):
        return True
    rule = d.get("rule", {})
    text = rule.get("text criteria")
    found = areas(d["engine_text"])
    if text is None or len(found) < 2 or not unknown_empty_columns(state(d["case"], d["step"]), found[0], found[-1]):
        return False
    return same_value(d["engine"], database_value(dict(d, formula=text, engine_text=text)))


def equal_number_condition(criterion, cell):
    """number_criterion_condition where the criterion is a number, or a text of one with "=" or no
    operator (countifExamples.xls caches 1 for the number 0 over the text "0", 0 over an empty cell);
    if_condition for any other ("<>" over an empty cell stays open)."""
    if criterion[0] == "s" and criterion[1].startswith("<>"):
        return if_condition(criterion, cell)
    return number_criterion_condition(criterion, cell)


def format_date(whole):
    """(year, month, day) of a whole serial from 1 on in the workbook format's 1900 calendar, whose
    serial 60 is 29 February 1900."""
    if whole == 60:
        return 1900, 2, 29
    day = datetime.date(1899, 12, 31 if whole < 60 else 30) + datetime.timedelta(days=whole)
    return day.year, day.month, day.day


def last_of_month(y, m, d):
    """Whether the day is its month's last in the workbook format's calendar (February 1900 has 29)."""
    following = datetime.date(y + m // 12, m % 12 + 1, 1)
    return d == (29 if (y, m) == (1900, 2) else (following - datetime.timedelta(days=1)).day)


def days360_end_moved(d):
    """DAYS360's value by the US rule (no third argument, or FALSE) where the start is the last day of
    February and the end a 31st, both numbers (typed, or single cells holding them) from 1 on: the
    end, the last day of its month after a start below the 30th, moves to the next month's first,
    and then the start counts as the 30th; None otherwise."""
    call = whole_call(d["engine_text"])
    if not call or call[0] != "DAYS360" or len(call[1]) not in (2, 3):
        return None
    if len(call[1]) == 3 and call[1][2].strip() not in ("FALSE", "FALSE()", "0"):
        return None
    cells = state(d["case"], d["step"])
    serials = [number_of(cells, a) for a in call[1][:2]]
    if any(v is None or v < 1 for v in serials):
        return None
    (y1, m1, d1), (y2, m2, d2) = (format_date(math.floor(v)) for v in serials)
    if not (m1 == 2 and last_of_month(y1, m1, d1) and d2 == 31):
        return None
    y2, m2, d2 = (y2 + 1, 1, 1) if m2 == 12 else (y2, m2 + 1, 1)
    return number_text(360 * (y2 - y1) + 30 * (m2 - m1) + d2 - 30)


def same_value(a, b):
    """Whether value a is value b, which a rule gave (None where it gives none: no value is the
    same)."""
    return b is not None and same(a, b)


# --- Rules of the lines found by fresh seeds (181001 on)


def fact_past_table_value(d):
    """FACT's value where its argument, typed or a cell's, cut to a whole number is past 170: #NUM!,
    its factorial being past the largest number (the table of factorials ends at 170!); None
    otherwise."""
    call = whole_call(d["engine_text"])
    x = first_numbers(d, 1) if call and call[0] == "FACT" and len(call[1]) == 1 else None
    return "e:#NUM!" if x and x[0] is not None and math.trunc(x[0]) > 170 else None


def rept_cut_to_zero_value(d):
    """REPT's value where its count, typed or a cell's, lies between -1 and 0: the count is cut to a
    whole number, 0, and the text repeated no times is the empty text; its text a text typed or a
    single cell holding no formula. LEFT's and RIGHT's count alike: none of the text's characters.
    None otherwise."""
    call = whole_call(d["engine_text"])
    if not call or call[0] not in ("REPT", "LEFT", "RIGHT", "LEFTB", "RIGHTB") or len(call[1]) != 2:
        return None
    text = call[1][0].strip()
    if not re.fullmatch(r'"[^"]*"', text):
        ref = re.fullmatch(r"(?:Data!)?\$?[A-Z]{1,2}\$?[0-9]+", text) and single_cells(text)
        cell = ref and state(d["case"], d["step"]).get(ref[0])
        if not ref or (cell is not None and cell.kind == "f") or not (text.startswith("Data!") or d["where"][0] == DATA):
            return None
    count = first_numbers(d)[1]
    return "s:" if count is not None and -1 < count < 0 else None


def replace_cut_to_zero_value(d):
    """REPLACE's value where its count of characters, typed or a cell's, lies between -1 and 0: the
    count is cut to 0, as REPT's is (rept_cut_to_zero_value), and the new text is put in before the
    start, nothing taken out (REPLACE(D11,1,$B2,B7) of seed 181018, B2 -0.5). Its two texts typed or
    cells holding a text or a number (as General shows it), its start a number of 1 or more. None
    otherwise."""
    call = whole_call(d["engine_text"])
    if not call or call[0] != "REPLACE" or len(call[1]) != 4:
        return None
    cells = state(d["case"], d["step"])

    def text_of(arg):
        arg = arg.strip()
        if re.fullmatch(r'"[^"]*"', arg):
            return arg[1:-1]
        ref = re.fullmatch(r"(?:Data!)?\$?[A-Z]{1,2}\$?[0-9]+", arg) and single_cells(arg)
        if not ref or not (arg.startswith("Data!") or d["where"][0] == DATA):
            return None
        cell = cells.get(ref[0])
        if cell is None:
            return ""
        return cell.content if cell.kind == "s" else general_text(cell.content) if cell.kind == "n" else None

    old, new = text_of(call[1][0]), text_of(call[1][3])
    start, count = number_of(cells, call[1][1]), number_of(cells, call[1][2])
    if old is None or new is None or start is None or count is None or not -1 < count < 0 or start < 1:
        return None
    at = min(math.trunc(start), len(old) + 1) - 1
    return "s:" + old[:at] + new + old[at:]


def ifs_not_equal_value(d):
    """COUNTIFS', SUMIFS' or AVERAGEIFS' value (ifs_value) where a criterion is a text typed beginning
    "<>", each criterion read as number_criterion_condition reads it (a text of plain digits is its
    number, an empty cell no number); None for other criteria."""
    call = whole_call(d["engine_text"])
    if not call or call[0] not in ("COUNTIFS", "SUMIFS", "AVERAGEIFS"):
        return None
    criteria = call[1][1::2] if call[0] == "COUNTIFS" else call[1][2::2]
    if not any(re.fullmatch(r'"<>[^"]*"', c.strip()) for c in criteria):
        return None
    return ifs_value(d, number_criterion_condition)


def index_column_zero_value(d):
    """INDEX(area, row, 0) of a one-column area of Data, the row a number typed or a cell's within its
    rows: column 0 is the whole row, one cell wide, so the value is that cell's (INDEX(F7:F9,3,0) of
    seed 181030 is F9's #NUM!); None for another form or a cell whose value this script does not
    know."""
    call = whole_call(d["engine_text"])
    if not call or call[0] != "INDEX" or len(call[1]) != 3 or call[1][2].strip() != "0":
        return None
    ref = call[1][0].strip()
    if not AREA.fullmatch(ref) or (not ref.startswith("Data!") and d["where"][0] != DATA):
        return None
    c1, r1, c2, r2 = areas(ref)[0]
    cells = state(d["case"], d["step"])
    row = number_of(cells, call[1][1])
    if c1 != c2 or row is None or not 1 <= math.trunc(row) <= r2 - r1 + 1:
        return None
    cell = cells.get((c1, r1 + math.trunc(row) - 1))
    value = ("n", 0.0) if cell is None else value_of_input(cells, cell)
    if value is None:
        return None
    if value[0] in "ne":
        return number_text(value[1]) if value[0] == "n" else value[1]
    return "b:%s" % ("TRUE" if value[1] else "FALSE") if value[0] == "b" else "s:" + value[1]


# --- Database criteria and DGET where no saved file decides: the engine's rule computed here.


def database_not_equal_condition(cond, cell):
    """database_condition, deciding what it leaves open for "<>" and a number: the negation of the
    number's equality, so that an empty cell, a boolean, an error and a text are selected unless the
    text is plain digits spelling that number (COUNTIF's reading of "<>", countifExamples.xls)."""
    m = cond.kind == "s" and re.fullmatch(r"<>\s*(-?[0-9]*\.?[0-9]+)", cond.content or "")
    if not m:
        return database_condition(cond, cell)
    if cell is not None and cell.kind == "f" and cell.content not in ERROR_OF_INPUT:
        return None
    x = float(m.group(1))
    if cell is None:
        return True
    if cell.kind == "n":
        return cell.content != x
    if cell.kind == "s" and PLAIN_NUMBER.fullmatch(cell.content):
        return float(cell.content) != x
    if cell.kind == "s" and NUMBER_TEXT.fullmatch(cell.content):
        return None  # " 7", "1e3": not known to be read as a number or as a text here
    return True


def not_equal_database_value(d):
    """database_value with its criteria read by database_not_equal_condition, where a condition is
    "<>" and a number; None otherwise."""
    if not any(cond.kind == "s" and re.fullmatch(r"<>\s*-?[0-9]*\.?[0-9]+", cond.content or "")
               for conds, _field in criteria_fields(d) for cond in conds):
        return None
    return database_value(d, database_not_equal_condition)


def empty_criterion_zero_value(d):
    """COUNTIF's, SUMIF's or AVERAGEIF's value where its criterion is a single cell of Data empty in
    the state compared, read as the number 0 (number_criterion_condition: 0 selects the number 0 and
    a text of plain digits spelling it, no empty cell); None otherwise."""
    call = empty_criterion_call(d)
    if not call:
        return None
    text = "%s(%s)" % (call[0], ",".join([call[1][0], "0"] + list(call[1][2:])))
    return if_value(dict(d, engine_text=text), number_criterion_condition)


def past_end_value(d):
    """SUMIF's or AVERAGEIF's value (if_value, read as engine-conditional-value reads it, or as
    engine-boolean-criterion reads the text "TRUE" or "FALSE") where its sum or average range, taken
    at the criteria range's size, passes the sheet's last row or column: over the places inside the
    sheet, the engine cutting the range at the sheet's end, so that what lies past it adds nothing
    and counts for nothing whatever the criterion selects beside it. None otherwise."""
    call = whole_call(d["engine_text"])
    if not call or call[0] not in ("SUMIF", "AVERAGEIF") or len(call[1]) != 3:
        return None
    refs = [call[1][0].strip(), call[1][2].strip()]
    if not all(AREA.fullmatch(a) for a in refs):
        return None
    c1, r1, c2, r2 = areas(refs[0])[0]
    s1, t1 = areas(refs[1])[0][:2]
    rows, cols = min(r2 - r1, 1048575 - t1), min(c2 - c1, 16383 - s1)
    if (rows, cols) == (r2 - r1, c2 - c1):
        return None
    inside = "Data!%s:%s" % (a1(c1, r1), a1(c1 + cols, r1 + rows))
    text = "%s(%s)" % (call[0], ",".join([inside, call[1][1], "Data!%s:%s" % (a1(s1, t1), a1(s1, t1))]))
    condition = boolean_criterion_condition if re.fullmatch(r'\s*"=?(TRUE|FALSE)"\s*', call[1][1], re.I) \
        else equal_number_condition
    value = if_value(dict(d, engine_text=text), condition)
    if value is None or value.startswith("e:"):
        return value
    cells = state(d["case"], d["step"])
    if any(c1 <= c <= c2 and r1 <= r <= r2 and (c > c1 + cols or r > r1 + rows) for (c, r) in cells):
        return None
    # A place past the end holds nothing: it adds nothing to a sum, and an average counts numbers only.
    return value


def replace_error_argument_value(d):
    """REPLACE's value where one or more of its four arguments give an error (error_argument), all
    the same error: that error, whatever another argument's value check (a start below 1, a count
    read from a text) would give, as the engine reads every argument before it checks one. None
    otherwise."""
    call = whole_call(d["engine_text"])
    if not call or call[0] not in ("REPLACE", "REPLACEB") or len(call[1]) != 4:
        return None
    cells = state(d["case"], d["step"])
    errors = {error_argument(d, cells, arg) for arg in call[1]} - {None}
    return errors.pop() if len(errors) == 1 else None


def sumproduct_areas_value(d):
    """SUMPRODUCT's value over areas of one size whose cells this script knows and hold no error:
    the sum over the places of the product of the cells there, a cell that is no number (a boolean,
    a text, an empty cell) making its product 0. None otherwise."""
    call = whole_call(d["engine_text"])
    if not call or call[0] != "SUMPRODUCT" or not all(AREA.fullmatch(a.strip()) or ONE_CELL.fullmatch(a.strip())
                                                      for a in call[1]):
        return None
    if not all(a.strip().startswith("Data!") for a in call[1]) and d["where"][0] != DATA:
        return None
    # A single cell is an area of one cell.
    found = [areas(a.strip())[0] if AREA.fullmatch(a.strip()) else single_cells(a.strip())[0] * 2 for a in call[1]]
    size = {(c2 - c1, r2 - r1) for c1, r1, c2, r2 in found}
    if len(size) != 1:
        return None
    w, h = size.pop()
    cells = state(d["case"], d["step"])
    if (w, h) == (0, 0) and any(cells.get(area[:2]) is not None and cells[area[:2]].kind == "s" for area in found):
        return None  # one cell holding a text: a value, not an array (engine-one-cell-product)
    total = 0.0
    for dc in range(w + 1):
        for dr in range(h + 1):
            product = 1.0
            for c1, r1, _c2, _r2 in found:
                cell = cells.get((c1 + dc, r1 + dr))
                value = ("s", None) if cell is None else value_of_input(cells, cell)
                if value is None or value[0] == "e":
                    return None
                product *= value[1] if value[0] == "n" else 0.0
            total += product
    return number_text(total)


def several_records_field_error(d):
    """The criteria of the engine's DGET select more than one record under every reading
    (database_selection), and the field of a record so selected holds an error: the rule gives
    #NUM! for several records whatever their fields hold, an error among them included."""
    call = whole_call(d["engine_text"])
    if not call or call[0] != "DGET" or database_value(d) != "e:#NUM!":
        return False
    _place, col, sure, _maybe = database_selection(d)
    cells = state(d["case"], d["step"])
    for r in sure:
        cell = None if r == "empty" or col is None else cells.get((col, r))
        value = cell and value_of_input(cells, cell)
        if value and value[0] == "e":
            return True
    return False


# Forms the engine's reading of its arguments decides: the value each gives, computed here.


def k_text_value(d):
    """QUARTILE's, PERCENTILE's, SMALL's or LARGE's value where its second argument, read before the
    first (arguments are read last first), is a text no number or date reads from ("TRUE" among
    them), typed or of a single cell of Data: #VALUE!, whatever the first holds; None otherwise."""
    call = whole_call(d["engine_text"])
    if not call or call[0] not in ("QUARTILE", "PERCENTILE", "SMALL", "LARGE") or len(call[1]) != 2:
        return None
    arg = call[1][1].strip()
    if re.fullmatch(r'"[^"]*"', arg):
        text = arg[1:-1]
    elif re.fullmatch(r"(?:Data!)?\$?[A-Z]{1,2}\$?[0-9]+", arg) and (arg.startswith("Data!") or d["where"][0] == DATA):
        cell = state(d["case"], d["step"]).get(single_cells(arg)[0])
        if cell is None or cell.kind != "s":
            return None
        text = cell.content
    else:
        return None
    return "e:#VALUE!" if text_times_value(text) is False else None


def time_parts(d):
    """The hour, minute and second of the engine's TIME as numbers before they are cut to whole
    numbers, or None where it is no TIME or a part is no number known here."""
    call = whole_call(d["engine_text"])
    if not call or call[0] != "TIME" or len(call[1]) != 3:
        return None
    cells = state(d["case"], d["step"])
    parts = [{"TRUE()": 1.0, "FALSE()": 0.0}.get(a, arithmetic_number(cells, a)) for a in call[1]]
    return None if any(p is None for p in parts) else parts


def time_negative_before_cut(d):
    """TIME's parts total below 0 seconds as they stand and 0 or more once each is cut to a whole
    number (an hour between -1 and 0 is hour 0)."""
    parts = time_parts(d)
    if parts is None:
        return False
    h, m, s = parts
    return h * 3600 + m * 60 + s < 0 <= sum(math.trunc(p) * k for p, k in zip(parts, (3600, 60, 1)))


def past_calendar_value(d):
    """DAY's, MONTH's, YEAR's, HOUR's, MINUTE's or SECOND's value where its one argument reads as a
    serial past the calendar's last moment (31 December 9999, serial 2958465, and its day): #NUM!,
    no date being there to take a part of; None otherwise."""
    call = whole_call(d["engine_text"])
    if not call or call[0] not in ("DAY", "MONTH", "YEAR", "HOUR", "MINUTE", "SECOND") or len(call[1]) != 1:
        return None
    arg = call[1][0].strip()
    if single_cells(arg) and not (arg.startswith("Data!") or d["where"][0] == DATA):
        return None
    serial = number_of(state(d["case"], d["step"]), arg)
    return "e:#NUM!" if serial is not None and serial >= 2958466 else None


# CHAR over the system's 8-bit code page.

UNASSIGNED_1252 = (0x81, 0x8D, 0x8F, 0x90, 0x9D)  # the bytes code page 1252 gives no character


def char_byte_value(d):
    """CHAR's text where its argument (number_of's forms, a boolean cell with an operator too) gives a
    number whose whole part is a byte code page 1252 leaves unassigned: the character of that number,
    as the system's conversion of the page maps those bytes; None otherwise."""
    call = whole_call(d["engine_text"])
    if not call or call[0] != "CHAR" or len(call[1]) != 1:
        return None
    arg = call[1][0].strip()
    if re.search(r"\b[A-Z]{1,2}\$?[0-9]", arg) and not arg.startswith("Data!") and d["where"][0] != DATA:
        return None
    code = arithmetic_number(state(d["case"], d["step"]), arg)
    if code is None or int(code) not in UNASSIGNED_1252:
        return None
    return "s:" + chr(int(code))


# A cell the edits turned into a reference to itself.


def index_cycles(case, upto):
    """The places of Data holding INDEX(A1:A2,5) after the case's first `upto` edit steps that are on
    a circular reference or depend on one: a cell whose area, moved by the inserts and deletes as the
    engine's cell holds it, has grown to take in the cell itself at position 5, and such cells whose
    area takes in one of those."""
    held = {(c, r): (0, 0, 0, 1) for (s, c, r), cell in case.cells.items()
            if s == DATA and cell.kind == "f" and cell.content == "INDEX(A1:A2,5)"}
    for step in case.steps[:upto]:
        if step[0] in ("write", "clear"):
            c2, r2 = (step[1], step[2]) if step[0] == "write" else (step[3], step[4])
            held = {at: area for at, area in held.items()
                    if not (step[1] <= at[0] <= c2 and step[2] <= at[1] <= r2)}
            continue
        moved = {}
        for (c, r), area in held.items():
            at = move_place((c, r, c, r), step)
            area = move_place(area, step)
            if at is not None and area is not None and at[:2] == (at[2], at[3]):
                moved[at[:2]] = area
        held = moved
    cycles = {at for at, (c1, r1, c2, r2) in held.items() if c1 == c2 == at[0] and r1 + 4 == at[1] <= r2}
    return cycles | {at for at, (c1, r1, c2, r2) in held.items()
                     if any(c1 <= c <= c2 and r1 <= r <= r2 for c, r in cycles)}


def reads_index_cycle(d):
    """A cell the engine's formula reads (a single cell, a cell of its areas) is one of index_cycles:
    the engine sets the formula aside with the cycle."""
    cycles = index_cycles(d["case"], d["step"])
    if not cycles:
        return False
    text = conditional_text(d)
    places = set(single_cells(text)) | {(c, r) for c1, r1, c2, r2 in areas(text) for (c, r) in cycles
                                        if c1 <= c <= c2 and r1 <= r <= r2}
    return bool(places & cycles)


def quart_cut_to_zero(d):
    """QUARTILE's quart, typed or a single cell's, lies between -1 and 0 (cut toward 0, it is 0)."""
    call = whole_call(d["engine_text"])
    if not call or call[0] != "QUARTILE" or len(call[1]) != 2:
        return False
    arg = call[1][1].strip()
    if re.search(r"\b[A-Z]{1,2}\$?[0-9]", arg) and not arg.startswith("Data!") and d["where"][0] != DATA:
        return False
    quart = number_of(state(d["case"], d["step"]), arg)
    return quart is not None and -1 < quart < 0


# The error a formula's value is, as the workbook format's own application and the engine give it,
# worked out from its operators and from the functions that are known here to pass an error on or
# over; None where a value or its error cannot be told from the case (a form not known here).
ERROR_LITERAL = r"#(?:NULL!|DIV/0!|VALUE!|REF!|NAME\?|NUM!|N/A)"
TOKEN = re.compile(r'\s*(?:(?P<str>"(?:[^"]|"")*")|(?P<err>%s)|'
                   r'(?P<ref>(?:Data!)?\$?[A-Z]{1,3}\$?[0-9]+(?::\$?[A-Z]{1,3}\$?[0-9]+)?(?![A-Z0-9(])|'
                   r'(?:Data!)?\$?[A-Z]{1,3}:\$?[A-Z]{1,3}(?![A-Z0-9(]))|'
                   r'(?P<fn>[A-Z][A-Z0-9.]*)\(|(?P<bool>TRUE|FALSE)(?![A-Z0-9(])|(?P<num>[0-9]*\.?[0-9]+(?:[eE][-+]?[0-9]+)?)|'
                   r'(?P<op><>|<=|>=|[-+*/^&=<>(),%%]))' % ERROR_LITERAL)
# Information functions: whatever their argument, a value of their own.
PASS_OVER_ERRORS = {"ISERROR", "ISERR", "ISNA", "ISNUMBER", "ISTEXT", "ISNONTEXT", "ISLOGICAL", "ISBLANK", "ISREF",
                    "COUNT", "COUNTA", "ERROR.TYPE", "TYPE"}
# Statistics over references: texts, booleans and empty cells of a reference passed over, its first
# error cell the value; no error left, the value is a number (SUM, PRODUCT, SUMSQ, MIN and MAX of
# nothing 0) or one of their own (the others: #DIV/0! or #NUM! of too few numbers).
STATISTICS_OF_REFERENCES = {"SUM": True, "PRODUCT": True, "SUMSQ": True, "MIN": True, "MAX": True, "AVERAGE": False,
                            "MEDIAN": False, "STDEV": False, "STDEVP": False, "VAR": False, "VARP": False,
                            "DEVSQ": False, "AVEDEV": False, "MODE": False, "GEOMEAN": False, "HARMEAN": False}
# Functions each of whose arguments is wanted as one number (a text that reads as none is #VALUE!,
# the first argument's error before a later one's); their own value is not worked out here.
NUMBER_FUNCTIONS = {"ABS", "INT", "ROUND", "ROUNDUP", "ROUNDDOWN", "TRUNC", "SIGN", "CHAR", "EXP", "SQRT", "LN",
                    "LOG10", "MOD", "POWER", "FACT", "EVEN", "ODD", "DATE", "TIME", "YEAR", "MONTH", "DAY", "HOUR",
                    "MINUTE", "SECOND", "WEEKDAY", "EOMONTH", "EDATE", "DAYS360", "YEARFRAC", "FLOOR", "CEILING"}
# Functions whose text arguments are texts: an error argument is their value, another no error.
TEXT_FUNCTIONS = {"LEN", "TRIM", "UPPER", "LOWER", "PROPER", "CLEAN", "CONCATENATE"}


# Functions of texts, references and numbers: per function the arguments wanted as one number (a text
# that reads as none is #VALUE!) and those whose error is the value (a text's); an area's errors are
# not. Where two arguments make two errors, which comes first is not worked out here.
MIXED_FUNCTIONS = {"MID": ((1, 2), (0,)), "LEFT": ((1,), (0,)), "RIGHT": ((1,), (0,)), "REPT": ((1,), (0,)),
                   "REPLACE": ((1, 2), (0, 3)), "FIXED": ((0, 1), ()), "FIND": ((2,), (0, 1)),
                   "SEARCH": ((2,), (0, 1)), "CHOOSE": ((0,), ()), "INDEX": ((1, 2), ()), "VLOOKUP": ((2,), (0,)),
                   "HLOOKUP": ((2,), (0,)), "QUOTIENT": ((0, 1), ()), "ADDRESS": ((0, 1, 2), ()),
                   "WORKDAY": ((0, 1), ()), "NETWORKDAYS": ((0, 1), ())}


class FormulaErrors:
    """Parses a formula (references to "Data" in the state compared, the sheet it stands on named
    by SHEET) into abstract values: ("n",) a number or boolean, ("s", text) a text (text None where
    not known), ("e", error), ("area", cells, rows, cols) a reference to more than one cell (CELLS
    its typed cells by their offset), ("cell", cell) a single cell, None unknown."""

    def __init__(self, cells, text, on_data):
        self.cells, self.on_data = cells, on_data
        self.tokens, pos = [], 0
        text = text.strip()
        text = text[1:] if text.startswith("=") else text
        while pos < len(text):
            m = TOKEN.match(text, pos)
            if not m or m.end() == pos:
                raise ValueError(text[pos:])
            kind = m.lastgroup
            self.tokens.append((kind, m.group(kind)))
            pos = m.end()
        self.at = 0

    def peek(self):
        return self.tokens[self.at] if self.at < len(self.tokens) else (None, None)

    def take(self, value=None):
        token = self.peek()
        if value is not None and token[1] != value:
            raise ValueError(value)
        self.at += 1
        return token

    def value(self):
        result = self.comparison()
        if self.at != len(self.tokens):
            raise ValueError("trailing")
        return self.scalar(result)

    def comparison(self):
        left = self.concatenation()
        while self.peek()[1] in ("=", "<>", "<", ">", "<=", ">="):
            self.take()
            left = self.combine(left, self.concatenation(), "compare")
        return left

    def concatenation(self):
        left = self.additive()
        while self.peek()[1] == "&":
            self.take()
            left = self.combine(left, self.additive(), "&")
        return left

    def additive(self):
        left = self.multiplicative()
        while self.peek()[1] in ("+", "-"):
            op = self.take()[1]
            left = self.combine(left, self.multiplicative(), op)
        return left

    def multiplicative(self):
        left = self.power()
        while self.peek()[1] in ("*", "/"):
            op = self.take()[1]
            left = self.combine(left, self.power(), op)
        return left

    def power(self):
        left = self.unary()
        while self.peek()[1] == "^":
            self.take()
            left = self.combine(left, self.unary(), "^")
        return left

    def unary(self):
        if self.peek()[1] in ("-", "+"):
            self.take()
            return self.combine(("n",), self.unary(), "*")
        return self.primary()

    def primary(self):
        kind, text = self.take()
        if kind == "num":
            return ("n", float(text))
        if kind == "bool":
            return ("n",)
        if kind == "str":
            return ("s", text[1:-1].replace('""', '"'))
        if kind == "err":
            return ("e", "e:" + text)
        if kind == "ref":
            return self.reference(text)
        if kind == "fn":
            args = []
            if self.peek()[1] != ")":
                while True:
                    args.append(("missing",) if self.peek()[1] in (",", ")") else self.comparison())
                    if self.take()[1] == ")":
                        break
                    self.at -= 1
                    self.take(",")
            else:
                self.take(")")
            return self.call(text, args)
        if text == "(":
            inner = self.comparison()
            if self.peek()[1] == ",":
                return None  # a union: not worked out here
            self.take(")")
            return inner
        raise ValueError(text)

    def reference(self, text):
        if not text.startswith("Data!") and not self.on_data:
            return None
        if ":" not in text:
            return ("cell", self.cells.get(single_cells(text)[0]))
        c1, r1, c2, r2 = areas(text)[0]
        inside = {(c - c1, r - r1): cell for (c, r), cell in self.cells.items() if c1 <= c <= c2 and r1 <= r <= r2}
        return ("area", inside, r2 - r1 + 1, c2 - c1 + 1)

    def scalar(self, v):
        """The value a single value stands for; an area or array none known here."""
        if v is None or v[0] in ("area", "array", "missing"):
            return None
        if v[0] != "cell":
            return v
        cell = v[1]
        if cell is None:
            return ("n",)
        value = value_of_input(self.cells, cell)
        if value is None:
            return None
        return ("e", value[1]) if value[0] == "e" else ("s", value[1]) if value[0] == "s" else ("n",)

    def elements(self, v):
        """An area or array as {offset: scalar}, its rows and columns; a single value as one of 1x1."""
        if v is not None and v[0] == "area":
            return {k: self.scalar(("cell", cell)) for k, cell in v[1].items()}, v[2], v[3]
        if v is not None and v[0] == "array":
            return v[1], v[2], v[3]
        return None

    @staticmethod
    def operand(v):
        """An operand of arithmetic: None where it is a number, its error, or "unknown"."""
        if v is None:
            return "unknown"
        if v[0] == "e":
            return v[1]
        if v[0] == "s":
            if v[1] is None:
                return "unknown"
            number = text_times_value(v[1])
            return "unknown" if number is None else None if number else "e:#VALUE!"
        return None

    def combine(self, a, b, op):
        ea, eb = self.elements(a), self.elements(b)
        if ea or eb:
            # Element by element: an area against a single value, or two areas of one size.
            ea = ea or ({(0, 0): self.scalar(a)}, 1, 1)
            eb = eb or ({(0, 0): self.scalar(b)}, 1, 1)
            if (ea[1], ea[2]) != (eb[1], eb[2]) and (eb[1], eb[2]) != (1, 1) and (ea[1], ea[2]) != (1, 1):
                return None
            rows, cols = max(ea[1], eb[1]), max(ea[2], eb[2])
            if rows * cols > 100000:
                return None

            def at(e, k):
                return e[0].get((0, 0) if (e[1], e[2]) == (1, 1) else k, ("n",))

            out = {}
            for k in set(ea[0]) | set(eb[0]) if (ea[1], ea[2]) != (1, 1) and (eb[1], eb[2]) != (1, 1) else \
                    (ea[0] if (ea[1], ea[2]) != (1, 1) else eb[0]):
                out[k] = self.combine(at(ea, k), at(eb, k), op)
            # The places no cell holds: empty against the other side.
            if "rest" not in out and len(out) < rows * cols:
                out["rest"] = self.combine(("n",) if (ea[1], ea[2]) != (1, 1) else at(ea, (0, 0)),
                                           ("n",) if (eb[1], eb[2]) != (1, 1) else at(eb, (0, 0)), op)
            return ("array", out, rows, cols)
        a, b = self.scalar(a), self.scalar(b)
        if op in ("compare", "&"):
            for v in (a, b):
                if v is None:
                    return None
                if v[0] == "e":
                    return v
            return ("n",) if op == "compare" else ("s", None)
        first, second = self.operand(a), self.operand(b)
        if first == "unknown":
            return None
        if first:
            return ("e", first)
        if second == "unknown":
            return None
        if second:
            return ("e", second)
        if op == "/" and len(b) == 2 and b[1] != 0:
            return ("n",)  # a division by a number typed, not 0
        return ("n",) if op in "+-*" else None  # a division or power may make an error of its own

    def first_error(self, v):
        """The first error of an area or array in reading order ("unknown" where one is not known), or
        of a single value; None where none."""
        e = self.elements(v)
        if e is None:
            s = self.scalar(v)
            return "unknown" if s is None else s[1] if s[0] == "e" else None
        if v[0] == "area":
            values = [e[0][k] for k in sorted(e[0], key=lambda k: (k[1], k[0]))]
        else:
            values = [e[0][k] for k in sorted((k for k in e[0] if k != "rest"), key=lambda k: (k[1], k[0]))]
            if "rest" in e[0]:
                # Where the places no cell holds stand among the others is not kept: their value
                # must be no error, or the only one.
                rest = e[0]["rest"]
                if rest is None or rest[0] == "e":
                    return "unknown"
        for value in values:
            if value is None:
                return "unknown"
            if value[0] == "e":
                return value[1]
        return None

    def mixed_call(self, fn, args):
        """The error of a MIXED_FUNCTIONS call its arguments make, where they make one; None otherwise."""
        numbers, passed = MIXED_FUNCTIONS[fn]
        errors = set()
        for k, arg in enumerate(args):
            if k not in numbers and k not in passed or (arg is not None and arg[0] == "missing"):
                continue
            value = self.scalar(arg)
            if value is None:
                return None
            error = value[1] if value[0] == "e" else self.operand(value) if k in numbers else None
            if error == "unknown":
                return None
            errors |= {error} if error else set()
        return ("e", errors.pop()) if len(errors) == 1 else None

    def call(self, fn, args):
        if fn in PASS_OVER_ERRORS:
            return ("n",)
        if fn in ("IFERROR", "IFNA") and len(args) == 2:
            first = self.scalar(args[0])
            if first is None:
                return None
            if first[0] == "e" and (fn == "IFERROR" or first[1] == "e:#N/A"):
                return ("n",) if args[1] is not None and args[1][0] == "missing" else args[1]
            return first
        if fn in STATISTICS_OF_REFERENCES:
            for arg in args:
                if arg is None:
                    return None
                if arg[0] == "missing":
                    continue
                if arg[0] in ("area", "cell"):
                    # A reference: its texts and booleans passed over.
                    cells = [arg[1][k] for k in sorted(arg[1], key=lambda k: (k[1], k[0]))] if arg[0] == "area" \
                        else [arg[1]] if arg[1] else []
                    for cell in cells:
                        value = value_of_input(self.cells, cell)
                        if value is None:
                            return None
                        if value[0] == "e":
                            return ("e", value[1])
                    continue
                error = self.first_error(arg) if arg[0] == "array" else self.operand(arg)
                if error:
                    return None if error == "unknown" else ("e", error)
            return ("n",) if STATISTICS_OF_REFERENCES[fn] else None
        if fn == "SUMPRODUCT" and len(args) == 1:
            error = self.first_error(args[0])
            return None if error == "unknown" else ("e", error) if error else ("n",)
        if fn in NUMBER_FUNCTIONS or fn in TEXT_FUNCTIONS:
            for arg in args:
                if arg is not None and arg[0] == "missing":
                    continue
                value = self.scalar(arg)
                error = "unknown" if value is None else value[1] if value[0] == "e" else \
                    self.operand(value) if fn in NUMBER_FUNCTIONS else None
                if error:
                    return None if error == "unknown" else ("e", error)
            return ("n",) if fn == "LEN" else ("s", None) if fn in TEXT_FUNCTIONS else None
        if fn == "IF" and 2 <= len(args) <= 3:
            condition = self.scalar(args[0])
            if condition is None or condition[0] == "s":
                return None
            if condition[0] == "e":
                return condition
            branches = [("n",) if a is not None and a[0] == "missing" else self.scalar(a) for a in args[1:]] + \
                ([("n",)] if len(args) == 2 else [])
            if all(b is not None and b[0] == "e" and b == branches[0] for b in branches):
                return branches[0]
            return ("n",) if all(b is not None and b[0] == "n" for b in branches) else None
        if fn in MIXED_FUNCTIONS:
            return self.mixed_call(fn, args)
        if fn in ("TRUE", "FALSE", "PI", "NA") and not args:
            return ("e", "e:#N/A") if fn == "NA" else ("n",)
        # Any other function given an error, or a deleted reference, as its first argument gives it.
        if args and args[0] is not None and args[0][0] == "e":
            return args[0]
        return None


def date_format(text):
    """Whether a number format's text shows a date or time (a day, month, year, hour or second code
    outside its quoted texts, escaped characters and colours)."""
    text = re.sub(r'"[^"]*"|\\.|\[(?![hms]+\])[^\]]*\]', "", text, flags=re.I)
    return re.search(r"[dmyhs]", text, re.I) is not None


def negative_date_error(d):
    """#NUM! where the engine's formula is a date function given a date below 0 (date_argument_negative)
    and none of its arguments is an error or a text no number reads from: a date before the first
    the format counts has no day, month or year; TEXT only where its format shows a date or time
    (TEXT(-5,"0.00") is "-5.00"). None otherwise."""
    call = whole_call(d["engine_text"])
    if not call or not date_argument_negative(d):
        return None
    fn, args = call
    cells = state(d["case"], d["step"])
    for k, arg in enumerate(args):
        try:
            parser = FormulaErrors(cells, arg, d["where"][0] == DATA)
            value = parser.value()
        except (ValueError, IndexError):
            return None
        if fn == "TEXT" and k == 1:
            if value is None or value[0] != "s" or value[1] is None or not date_format(value[1]):
                return None
        elif value is None or FormulaErrors.operand(value):
            return None
    return "e:#NUM!"


def formula_error(d, text=None):
    """The error the engine's formula is given the case's inputs in the state compared (e:#VALUE!),
    where its operators and functions tell; None where it is none or not known here. TEXT, where
    given, stands for the formula (its relative names written as the places they name)."""
    text = text or conditional_text(d)
    places = name_places(d["case"], d["step"], d["where"][2] if d["where"][0] == CALC else None)
    text = re.sub(r"\b(Rel(?:Cell|Area|Rows))\b", lambda m: places[m.group(1)], text)
    text = absolute_names_written(d["case"], text, d["step"])
    try:
        value = FormulaErrors(state(d["case"], d["step"]), text, d["where"][0] == DATA).value()
    except (ValueError, IndexError):
        return None
    return value[1] if value is not None and value[0] == "e" else None


def classify(d, table):
    """The name of the accepted deviation d falls under, or None."""
    holds = {
        "any": lambda: True,
        "gnumeric-agrees": lambda: d["gnumeric"] is not None and same(d["engine"], d["gnumeric"]),
        "peers-split": lambda: d["gnumeric"] is not None and not same(d["lo"], d["gnumeric"]),
        "peers-agree": lambda: d["gnumeric"] is not None and same(d["lo"], d["gnumeric"]),
        "boolean-text": lambda: boolean_text(d),
        "rank-absent": lambda: rank_absent(d),
        "lookup-value-error": lambda: lookup_value_error(d),
        "lookup-value-empty": lambda: lookup_value_empty(d),
        "gnumeric-silent": lambda: d["gnumeric"] is None,
        "gnumeric-negative": lambda: d["gnumeric"] is not None and re.match(r"n:-", d["gnumeric"]) is not None,
        "engine-error": lambda: d["engine"].startswith("e:"),
        "too-few-numbers": lambda: too_few_numbers(d),
        "lookup-unsorted": lambda: lookup_unsorted(d),
        "criteria-blank-row": lambda: criteria_blank_row(d),
        "criteria-without-condition": lambda: criteria_without_condition(d),
        "criteria-headers-only": lambda: criteria_headers_only(d),
        "areas-differ": lambda: areas_differ(d),
        "wildcard-on-number": lambda: wildcard_on_number(d),
        "criterion-prefix": lambda: criterion_prefix(d),
        "first-argument-deleted": lambda: re.match(r"[A-Z.]+\(#REF!,", d["engine_text"]) is not None,
        "last-argument-deleted": lambda: re.fullmatch(r"[A-Z.]+\(.*,\s*#REF!\)", d["engine_text"]) is not None,
        "reference-revived": lambda: reference_revived(d),
        "engine-information-deleted": lambda: same_value(d["engine"], information_of_deleted(d)),
        "engine-counts-union-areas": lambda: same_value(d["engine"], union_count_value(d)),
        "name-after-edit": lambda: name_after_edit(d),
        "numbers-distinct": lambda: numbers_distinct(d),
        "lookup-index-outside": lambda: lookup_index_outside(d),
        "reads-error-cell": lambda: reads_error_cell(d),
        "index-negative": lambda: index_negative(d),
        "significance-zero": lambda: significance_zero(d),
        "argument-boolean": lambda: argument_boolean(d),
        "lookup-index-text": lambda: lookup_index_text(d),
        "lookup-index-error": lambda: lookup_index_error(d),
        "date-day-large": lambda: date_day_large(d),
        "reads-number-text": lambda: reads_number_text(d),
        "number-argument": lambda: number_argument(d),
        "k-past-count": lambda: k_past_count(d),
        "text-meets-error": lambda: text_meets_error(d),
        "range-holds-error": lambda: range_holds_error(d),
        "xls-road": lambda: True,
        "table-named": lambda: table_named(d),
        "field-absent": lambda: field_absent(d),
        "field-holds-no-number": lambda: field_holds_no_number(d),
        "criteria-header-unknown": lambda: criteria_header_unknown(d),
        "criteria-header-unknown-empty": lambda: leaves_unknown_header(d) is not None,
        "engine-leaves-unknown-header": lambda: reads_without_unknown(d),
        "engine-rounds-below-zero": lambda: same_value(d["engine"], rounding_to_multiple(d)),
        "engine-first-paired-error": lambda: same_value(d["engine"], paired_first_error(d)),
        "engine-first-argument-error": lambda: same_value(d["engine"], first_argument_error(d)),
        "engine-matches-exactly": lambda: same_value(d["engine"], exact_match(d)),
        "engine-searches-by-halves": lambda: same_value(d["engine"], match_by_halves(d)),
        "engine-first-error-of-areas": lambda: d["engine"].startswith("e:") and
        same_value(d["engine"], booleans_passed_over(d)),
        "engine-statistic": lambda: same_value(d["engine"], booleans_passed_over(d)),
        "engine-date-serial": lambda: same_value(d["engine"], date_serial(d, False)),
        "engine-empty-criterion": lambda: same_value(d["engine"], empty_criterion_value(d)),
        "engine-looks-up-zero": lambda: same_value(d["engine"], lookup_of_zero(d)),
        "engine-selects-error": lambda: same_value(d["engine"], error_criterion_value(d)),
        "engine-selects-texts": lambda: same_value(d["engine"], wildcard_criterion_value(d)),
        "engine-compares-numbers": lambda: same_value(d["engine"], database_comparison_value(d)),
        "engine-counts-values": lambda: same_value(d["engine"], statistic_a_value(d)),
        "engine-selects-prefixes": lambda: same_value(d["engine"], dget_prefix_value(d)),
        "engine-writes-decimals": lambda: same_value(d["engine"], fixed_text(d)),
        "engine-carries-days": lambda: same_value(d["engine"], date_serial(d)),
        "engine-sums-typed-texts": lambda: same_value(d["engine"], sum_with_typed_texts(d)),
        "rows-short": lambda: rows_short(d),
        "engine-selects-none": lambda: same_value(d["engine"], none_selected(d)),
        "engine-database-value": lambda: same_value(d["engine"], database_value(d)),
        "several-records": lambda: several_records(d),
        "several-records-field-error": lambda: several_records_field_error(d),
        "engine-sumproduct-areas": lambda: same_value(d["engine"], sumproduct_areas_value(d)),
        "engine-replace-error-argument": lambda: same_value(d["engine"], replace_error_argument_value(d)),
        "engine-past-end-value": lambda: same_value(d["engine"], past_end_value(d)),
        "engine-empty-criterion-zero": lambda: same_value(d["engine"], empty_criterion_zero_value(d)),
        "engine-database-not-equal-value": lambda: same_value(d["engine"], not_equal_database_value(d)),
        "number-compared-with-boolean": lambda: number_compared_with_boolean(d),
        "engine-conditional-value": lambda: same_value(d["engine"], if_value(d, equal_number_condition)),
        "engine-too-few-value": lambda: same_value(d["engine"], too_few_value(d)),
        "engine-ifs-value": lambda: same_value(d["engine"], ifs_value(d)),
        "engine-one-error-read": lambda: same_value(d["engine"], one_error_read(d)),
        "engine-sumproduct-sizes": lambda: same_value(d["engine"], sumproduct_sizes_value(d)),
        "reads-no-date": lambda: reads_no_date(d),
        "reads-no-error": lambda: reads_no_error(d),
        "engine-passes-first-argument-error": lambda: same_value(d["engine"], first_argument_error_value(d)),
        "reads-no-time": lambda: reads_no_time(d),
        "signs-mixed": lambda: signs_mixed(d),
        "date-before-1900": lambda: date_before_1900(d),
        "criterion-deleted": lambda: criterion_deleted(d),
        "lookup-index-below-one": lambda: lookup_index_below_one(d),
        "numbers-not-positive": lambda: numbers_not_positive(d),
        "second-argument-one": lambda: (first_numbers(d) or [None, None])[1] == 1,
        "second-argument-not-positive": lambda: (first_numbers(d) or [None, None])[1] is not None and
        first_numbers(d)[1] <= 0,
        "first-argument-negative": lambda: (first_numbers(d, 1) or [None])[0] is not None and first_numbers(d, 1)[0] < 0,
        "index-past-xls-rows": lambda: index_past_xls_rows(d),
        "rows-apart": lambda: rows_apart(d),
        "boolean-reference": lambda: boolean_reference(d),
        "engine-skips-booleans": lambda: same_value(d["engine"], booleans_passed_over(d)),
        "engine-every-record": lambda: same_value(d["engine"], every_record(d)),
        "engine-reads-moved-name": lambda: reads_moved_name(d),
        "xls-reads-name-from-a1": lambda: same_value(d["engine"], d.get("rule", {}).get("engine xls")),
        "date-negative": lambda: date_argument_negative(d),
        "time-whole-parts": lambda: same_value(d["engine"], time_of_whole_parts(d)),
        "text-past-32767": lambda: d["lo"].startswith("s:") and len(d["lo"]) - 2 > 32767,
        "zero-to-negative-power": lambda: zero_to_negative_power(d),
        "boolean-input": lambda: any(c.kind == "b" for c in d["case"].cells.values()) or
        any(st[0] == "write" and st[3] and st[3].kind == "b" for st in d["case"].steps) or
        re.search(r"\b(TRUE|FALSE)\(", d["formula"]) is not None,
        "engine-not-equal-value": lambda: same_value(d["engine"], not_equal_value(d)),
        "engine-first-operand-error": lambda: same_value(d["engine"], first_operand_error(d)),
        "engine-selects-deleted-error": lambda: same_value(d["engine"], deleted_criterion_value(d)),
        "engine-product-error": lambda: same_value(d["engine"], product_error(d)),
        "engine-matches-empty-type": lambda: same_value(d["engine"], empty_type_match(d)),
        "engine-index-row-zero": lambda: same_value(d["engine"], index_row_zero_value(d)),
        "engine-k-error": lambda: same_value(d["engine"], k_error_value(d)),
        "engine-values-first-error": lambda: same_value(d["engine"], union_first_error(d)),
        "engine-k-number-text": lambda: same_value(d["engine"], k_number_text_value(d)),
        "engine-length-sum": lambda: same_value(d["engine"], length_sum_value(d)),
        "name-boolean-text": lambda: absolute_name_boolean_text(d),
        "engine-boolean-criterion": lambda: same_value(d["engine"], boolean_criterion_value(d)),
        "engine-one-cell-product": lambda: same_value(d["engine"], one_cell_product_value(d)),
        "engine-days360-end-moved": lambda: same_value(d["engine"], days360_end_moved(d)),
        "engine-fact-past-table": lambda: same_value(d["engine"], fact_past_table_value(d)),
        "engine-rept-cut-to-zero": lambda: same_value(d["engine"], rept_cut_to_zero_value(d) or
                                                      replace_cut_to_zero_value(d)),
        "engine-ifs-not-equal-value": lambda: same_value(d["engine"], ifs_not_equal_value(d)),
        "engine-index-column-zero": lambda: same_value(d["engine"], index_column_zero_value(d)),
        "engine-k-text": lambda: same_value(d["engine"], k_text_value(d)),
        "time-negative-before-cut": lambda: time_negative_before_cut(d),
        "engine-past-calendar": lambda: same_value(d["engine"], past_calendar_value(d)),
        "engine-char-of-byte": lambda: same_value(d["engine"], char_byte_value(d)),
        "reads-index-cycle": lambda: reads_index_cycle(d),
        "quart-cut-to-zero": lambda: quart_cut_to_zero(d),
        "engine-compares-types": lambda: same_value(d["engine"], if_comparison_value(d)),
        "year-below-1900": lambda: year_below_1900(d),
        "engine-error-computed": lambda: same_value(d["engine"], formula_error(d)),
        "engine-not-contradicted": lambda: all(v is None or same(d["engine"], v)
                                               for v in (booleans_passed_over(d), formula_error(d))),
        "engine-negative-date-error": lambda: same_value(d["engine"], negative_date_error(d)),
    }
    for entry in table:
        conditions = entry["peers"].split(",")
        # A line speaks of the .xls road or of LibreOffice, never of both.
        if ("xls-road" in conditions) != bool(d.get("road")):
            continue
        if not entry["formula"].search(d["formula"]) or not entry["values"].search(d["engine"] + " | " + d["lo"]):
            continue
        if all(holds[c]() for c in conditions):
            return entry["name"]
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--engine", required=True, help="the formula_diff_engine program")
    parser.add_argument("--keep", help="a folder that keeps the case file and the saved workbooks")
    parser.add_argument("--verbose", action="store_true", help="also prints the accepted deviations")
    parser.add_argument("seed", type=int)
    parser.add_argument("count", type=int)
    args = parser.parse_args()

    started = time.time()
    gen = Generator(args.seed)
    cases = [gen.case("%d.%d" % (args.seed, i)) for i in range(args.count)]
    tmp = tempfile.mkdtemp(prefix="thc_formula_diff_")
    keep = args.keep or tmp
    os.makedirs(keep, exist_ok=True)
    office = None
    try:
        # The engine runs beside the office, which takes a while to start.
        with concurrent.futures.ThreadPoolExecutor(1) as pool:
            engine_job = pool.submit(engine_run, args.engine, cases, keep)
            office = Office(tmp)
            office.open()
            theirs, rules = {}, {}
            for case in cases:
                office.run(case, lambda k, values, extra, case=case: (theirs.__setitem__((case.id, k), values),
                                                                      rules.__setitem__((case.id, k), extra)))
            lo_pass = time.time() - started
            engine = engine_job.result()
            both = time.time() - started
        found = []
        found_xls = []  # the .xls road's values that differ from the typed road's
        compared = compared_xls = 0
        for case in cases:
            where = positions(case)
            for k in range(len(case.steps) + 1):
                mine = engine.get(case.id, {}).get(k, [])
                for i, (lo, lo_text) in enumerate(theirs[(case.id, k)]):
                    compared += 1
                    value, text, xls = mine[i] if i < len(mine) else ("<missing>", "", "<missing>")
                    # The .xls road against the typed one, whatever LibreOffice says.
                    compared_xls += 1
                    # The rules of this formula: LibreOffice's values of the written-out formulas, the
                    # engine's typed road's ("engine typed", "engine xls"), and their texts.
                    extra = shadows(case, k)
                    rule = {road: v for (j, road), v in rules[(case.id, k)].items() if j == i}
                    for n, (j, road, _at, shadow_text) in enumerate(extra):
                        if j == i:
                            got = mine[len(case.formulas) + n] if len(case.formulas) + n < len(mine) else None
                            rule["engine " + road] = got[0] if got else None
                            rule["text " + road] = shadow_text
                    if not same(xls, value):
                        found_xls.append({"case": case, "step": k, "formula": case.formulas[i][3],
                                          "where": where[k][i], "engine": xls, "engine_text": text, "lo": value,
                                          "lo_text": text, "gnumeric": None, "road": "xls", "rule": rule,
                                          "lo_formula": case.lo_text(i)})
                    if same(value, lo):
                        continue
                    found.append({"case": case, "step": k, "formula": case.formulas[i][3], "where": where[k][i],
                                  "engine": value, "engine_text": text, "lo": lo, "lo_text": lo_text,
                                  "lo_formula": case.lo_text(i),
                                  "gnumeric": None, "rule": rule})
        # The states that disagree, built again in one workbook for Gnumeric.
        have_gnumeric = shutil.which("ssconvert") is not None
        states = {}
        for d in found:
            states.setdefault((d["case"].id, d["step"]), (d["case"], d["step"]))
        index = {key: n for n, key in enumerate(states)}
        # In workbooks of a bounded number of sheets (a few thousand sheets in one document make the
        # office fail), each recalculated by its own Gnumeric run.
        chunks = []
        if have_gnumeric:
            states = list(states.values())
            for first in range(0, len(states), GNUMERIC_STATES):
                path = os.path.join(keep, "disagreements_%d.xlsx" % len(chunks))
                try:
                    office.collect(states[first:first + GNUMERIC_STATES], first, path)
                    chunks.append(path)
                except Exception as e:  # the office failed: the rest go without Gnumeric's values
                    print("LibreOffice could not save the states for Gnumeric (%s): they have no Gnumeric value" % e)
                    break
        office.close()
        office = None
        lo_done = time.time()
        if chunks:
            asked = [[] for _ in chunks]
            for d in found:
                n = index[(d["case"].id, d["step"])]
                if n // GNUMERIC_STATES < len(chunks):
                    s, c, r = d["where"]
                    asked[n // GNUMERIC_STATES].append((d, ("%s_%d" % (SHEET_NAMES[s], n), c, r)))
            with concurrent.futures.ThreadPoolExecutor(3) as pool:
                got = pool.map(lambda k: gnumeric_values(chunks[k], [cell for _, cell in asked[k]]), range(len(chunks)))
                for k, values in enumerate(got):
                    for (d, _), g in zip(asked[k], values or []):
                        d["gnumeric"] = g
        table = load_accepted()
        counts = {}
        unexplained = 0
        groups = {}  # one formula's disagreements at its steps
        for d in found + found_xls:
            d["class"] = classify(d, table)
            kind = d["class"] or ("unexplained .xls road" if d.get("road") else "unexplained")
            counts[kind] = counts.get(kind, 0) + 1
            unexplained += d["class"] is None
            groups.setdefault((d["case"].id, d["formula"], d.get("road")), []).append(d)
        for items in groups.values():
            items = [d for d in items if args.verbose or d["class"] is None]
            if items:
                report(items[0], have_gnumeric)
            if len(items) > 1:
                print("    and at later steps: %s" % "; ".join(
                    "step %d engine %s, LibreOffice %s" % (d["step"], d["engine"], d["lo"]) for d in items[1:]))
        print("seed %d: %d cases, %d values compared with LibreOffice and %d of the .xls road with the typed road, "
              "%d disagreements (%s)" %
              (args.seed, len(cases), compared, compared_xls, len(found) + len(found_xls),
               ", ".join("%s %d" % kv for kv in sorted(counts.items())) or "none"))
        print("time: %.0f s (LibreOffice with its start %.0f s and the engine beside it %.0f s; the states for "
              "Gnumeric %.0f s; Gnumeric %.0f s)" % (time.time() - started, lo_pass, both, lo_done - started - both,
                                                    time.time() - lo_done))
        return 1 if unexplained else 0
    finally:
        if office:
            office.close()
        shutil.rmtree(tmp, ignore_errors=True)


def report(d, have_gnumeric):
    case, name = d["case"], d["class"]
    s, c, r = d["where"]
    road = " (.xls road)" if d.get("road") else ""
    print("%s%s [%s] %s!%s step %d: =%s" % ("accepted " + name if name else "DISAGREE", road, case.family,
                                           SHEET_NAMES[s], a1(c, r), d["step"], d["formula"]))
    print("    inputs: %s" % case.inputs())
    if case.names:
        print("    names (of Calc, from its A1): %s" % " ".join("%s=%s" % nd for nd in case.names))
    if case.totals is not None:
        print("    table:  %s" % case.table_line())
    if d["step"]:
        print("    steps:  %s" % "; ".join(show_step(st) for st in case.steps[:d["step"]]))
    rule = d.get("rule", {})
    for road, what in (("typed", "the names as the places they name on the typed road"),
                       ("xls", "the names as the places they name on the .xls road"),
                       ("criteria", "without the criteria columns naming no field over no condition")):
        if "text " + road in rule:
            print("    %s: =%s" % (what, rule["text " + road]))
            print("        LibreOffice %s, engine's typed road %s" % (rule.get(road), rule.get("engine " + road)))
    if d.get("road"):
        print("    .xls road:   %-28s %s" % (d["engine"], "=" + d["engine_text"]))
        print("    typed road:  %s" % d["lo"])
        return
    print("    engine:      %-28s %s" % (d["engine"], "=" + d["engine_text"]))
    print("    LibreOffice: %-28s %s" % (d["lo"], d["lo_text"]))
    print("    Gnumeric:    %s" % (d["gnumeric"] or ("(no result)" if have_gnumeric else "(not installed)")))


def show_step(step):
    if step[0] == "write":
        return "write %s=%s" % (a1(step[1], step[2]), step[3].show() if step[3] else "(blank)")
    if step[0] == "clear":
        return "clear %s:%s" % (a1(step[1], step[2]), a1(step[3], step[4]))
    what = "rows" if step[0].endswith("rows") else "columns"
    at = str(step[1] + 1) if what == "rows" else col_name(step[1])
    return "%s %d %s at %s" % ("insert" if step[0].startswith("ins") else "delete", step[2], what, at)


if __name__ == "__main__":
    sys.exit(main())
