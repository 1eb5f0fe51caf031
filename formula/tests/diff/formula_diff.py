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
        self.lo_texts = []
        self.steps = []  # edits: (op, args...)

    def lo_text(self, i):
        return self.lo_texts[i] if self.lo_texts else self.formulas[i][3]

    def table_line(self):
        last = TABLE_ROW + TABLE_RECORDS + (1 if self.totals else 0)
        return "%s (%s) %s:%s, %s" % (TABLE_NAME, TABLE_DISPLAY, a1(TABLE_COL, TABLE_ROW),
                                     a1(TABLE_COL + len(TABLE_HEADS) - 1, last),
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
        name = TABLE_DISPLAY if self.chance(0.75) else TABLE_NAME
        col = lambda h: h.lower() if self.chance(0.15) else h
        keyword = {"all": "[#All]", "headers": "[#Headers]", "totals": "[#Totals]", "data": "[#Data]",
                   "headers+data": "[#Headers],[#Data]", "this": "[#This Row]"}[rows]
        cols = ""
        if first:
            cols = "[%s]" % col(first) if last in (None, first) else "[%s]:[%s]" % (col(first), col(last))
        if rows == "data" and not first:
            text = name if self.chance(0.5) else name + "[#Data]"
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
        r1, r2 = {"data": (data1, data2), "all": (head, totals or data2), "headers": (head, head),
                  "totals": (totals, totals), "headers+data": (head, data2)}[rows]
        area = "$%s$%d" % (col_name(c1), r1 + 1)
        if (c1, r1) != (c2, r2):
            area += ":$%s$%d" % (col_name(c2), r2 + 1)
        return text, area

    def f_tables(self, row):
        """A formula at row `row` of "Data" over the table: its text and LibreOffice's."""
        T = self.table_ref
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
        ]
        form, refs = self.pick(forms)()
        return form % tuple(t for t, _ in refs), form % tuple(lo for _, lo in refs)

    def table_case(self, ident):
        """A case of the family "tables": a table on "Data" beside the grid, formulas in its rows."""
        case = Case(ident, "tables")
        self.crit_cols = 1
        self.on_calc = False
        self.fill(case)
        case.totals = self.case_totals = self.chance(0.6)
        for k, head in enumerate(TABLE_HEADS):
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
            text, lo = self.f_tables(FORMULA_ROW + i)
            case.formulas.append([DATA, FORMULA_COL, FORMULA_ROW + i, text])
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
            lines.append("\t".join(["table", str(DATA), TABLE_NAME, TABLE_DISPLAY] +
                                    [str(x) for x in (TABLE_COL, TABLE_ROW, TABLE_COL + len(TABLE_HEADS) - 1, last,
                                                      1 if case.totals else 0)] + TABLE_HEADS))
        for (s, c, r), cell in case.cells.items():
            lines.append(cell_line(s, c, r, cell))
        for s, c, r, text in case.formulas:
            lines.append(cell_line(s, c, r, Cell("f", text)))
        where = positions(case)
        for k in range(len(case.steps) + 1):
            if k:
                lines.append(engine_step(case.steps[k - 1]))
            lines.append("calc")
            for s, c, r in where[k]:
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
        """Builds the case, calls on_step(k, values) after each calculation; values[i] is the i-th
        formula's (value, formula text)."""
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
            if on_step:
                self.doc.calculateAll()
                on_step(k, [self.value(book[s].getCellByPosition(c, r)) for s, c, r in where[k]])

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
            table.append({"name": name, "peers": peers, "formula": re.compile(formula),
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
                moved_cells[(c, i) if rows else (i, r)] = cell
            cells = moved_cells
    return cells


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
    """The (col, row) of Data the single-cell names of the formula read (AbsCell, and RelCell from
    Calc's row of the formula), as long as no rows or columns were inserted or deleted before the
    state compared."""
    if any(st[0].startswith(("ins", "del")) for st in d["case"].steps[:d["step"]]):
        return []
    out = []
    if re.search(r"\bAbsCell\b", d["formula"]):
        out.append((1, 1))
    if re.search(r"\bRelCell\b", d["formula"]) and d["where"][0] == CALC:
        out.append((1, d["where"][2]))
    return out


def boolean_text(d):
    """The formula holds the text "TRUE" or "FALSE", or a cell it reads does: one of its single
    cells as the case was built or as an edit step wrote it, or a cell of one of its areas or of its
    single-cell names in the state compared."""
    def is_boolean_text(cell):
        return cell is not None and cell.kind == "s" and cell.content in ("TRUE", "FALSE")

    if re.search(r'"(TRUE|FALSE)"', d["formula"]) or any(
            is_boolean_text(d["case"].cells.get((DATA, c, r))) for c, r in single_cells(d["formula"])):
        return True
    cells = state(d["case"], d["step"])
    if any(is_boolean_text(cells.get((c, r))) for c, r in single_cells(d["engine_text"]) + name_cells(d)):
        return True
    return any(is_boolean_text(cell) for area in areas(d["engine_text"]) for cell in area_cells(cells, area))


def formula_areas(d):
    """The areas of the engine's formula; a reference to the table's parts (Sales[[#All],[Qty]])
    counts as the area LibreOffice was given for it in the state compared."""
    found = areas(d["engine_text"])
    if d["case"].totals is not None and re.search(r"\b(Sales|Table1)\[", d["engine_text"]):
        found += areas(d["lo_text"])
    return found


def holds_boolean(cells, cell):
    """Whether a typed input is a boolean, or a total (SUBTOTAL over an area) over an area that holds
    one: a total of the totals row counts what its own area holds."""
    if cell.kind == "b":
        return True
    if cell.kind != "f" or not cell.content.startswith("SUBTOTAL("):
        return False
    return any(holds_boolean(cells, inner) for area in areas(cell.content) for inner in area_cells(cells, area))


def boolean_reference(d):
    """A cell the engine's formula refers to holds a boolean in the state compared: one of its single
    cells, or a cell of one of its areas (whole columns and the table's parts included), or a
    total there over an area that holds one."""
    cells = state(d["case"], d["step"])
    if any(cells.get(rc) is not None and cells[rc].kind == "b" for rc in single_cells(d["engine_text"])):
        return True
    return any(holds_boolean(cells, cell) for area in formula_areas(d) for cell in area_cells(cells, area))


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


def holds_error(cells, cell):
    """Whether a typed input is an error: a formula input other than a total (SUBTOTAL over an area),
    or a total over an area that holds one."""
    if cell.kind != "f":
        return False
    if not cell.content.startswith("SUBTOTAL("):
        return True
    return any(holds_error(cells, inner) for area in areas(cell.content) for inner in area_cells(cells, area))


def range_holds_error(d):
    """An area of the engine's formula (the table's parts included) holds an error cell."""
    cells = state(d["case"], d["step"])
    return any(holds_error(cells, cell) for area in formula_areas(d) for cell in area_cells(cells, area))


def text_meets_error(d):
    """The engine's formula applies an arithmetic operator to a reference (or #REF!), one of its
    areas holds a text no number reads from, and the error it may meet first is #REF! or an error
    cell of an area."""
    ref = r"(?:#REF!|\$?[A-Z]{1,3}\$?[0-9]*(?::\$?[A-Z]{1,3}\$?[0-9]*)?)"
    if not re.search(r"[-+*/^]" + ref + "|" + ref + r"[-+*/^]", d["engine_text"]):
        return False
    if "#REF!" not in d["engine_text"] and not range_holds_error(d):
        return False

    def is_number_text(content):
        try:
            float(content)
            return True
        except ValueError:
            return False

    cells = state(d["case"], d["step"])
    return any(cell.kind == "s" and not is_number_text(cell.content)
               for area in areas(d["engine_text"]) for cell in area_cells(cells, area))


def reference_revived(d):
    """The engine's formula holds #REF! where LibreOffice's does not, after a delete followed by an
    insert."""
    if "#REF!" not in d["engine_text"] or "#REF!" in d["lo_text"]:
        return False
    ops = [st[0] for st in d["case"].steps[:d["step"]]]
    first = next((i for i, op in enumerate(ops) if op.startswith("del")), None)
    return first is not None and any(op.startswith("ins") for op in ops[first + 1:])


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
    number typed ("(-4)"), a single cell (empty 0; a number, or a text that reads as one), or such a
    cell with one operator and a digit ("E2-4")."""
    arg = arg.strip()
    m = re.fullmatch(r"\(?(-?[0-9]*\.?[0-9]+)\)?", arg)
    if m:
        return float(m.group(1))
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
    elif cell.kind == "s" and re.fullmatch(r"\s*[-+]?[0-9]*\.?[0-9]+(?:[eE][-+]?[0-9]+)?\s*", cell.content):
        value = float(cell.content)
    else:
        return None
    if not m.group(2):
        return value
    n = float(m.group(3))
    return {"+": value + n, "-": value - n, "*": value * n, "/": value / n}[m.group(2)]


def index_negative(d):
    """INDEX's row or column number, a number typed, a single cell holding one (or a text that reads
    as one) or such a cell with an operator and a digit, is below 0 in the state compared."""
    m = re.match(r"INDEX\([^,]+,([^,)]+)(?:,([^,)]+))?\)", d["engine_text"])
    if not m:
        return False
    cells = state(d["case"], d["step"])
    for arg in filter(None, m.groups()):
        value = number_of(cells, arg)
        if value is not None and value < 0:
            return True
    return False


def significance_zero(d):
    """FLOOR's significance, a number typed or a single cell (an empty one is 0), is 0 in the state
    compared."""
    m = re.match(r"FLOOR\([^,]+,([^,)]+)\)", d["engine_text"])
    return m is not None and number_of(state(d["case"], d["step"]), m.group(1)) == 0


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
    """DATE's day, a number typed or read from a cell, is above 32,767 (the most a 16-bit day holds)."""
    m = re.match(r"DATE\(([^,()]+|\(-?[0-9.]+\)),([^,()]+|\(-?[0-9.]+\)),([^,()]+|\(-?[0-9.]+\))\)$",
                 d["engine_text"])
    if not m:
        return False
    day = number_of(state(d["case"], d["step"]), m.group(3))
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
        "criteria-headers-only": lambda: criteria_headers_only(d),
        "areas-differ": lambda: areas_differ(d),
        "wildcard-on-number": lambda: wildcard_on_number(d),
        "criterion-prefix": lambda: criterion_prefix(d),
        "first-argument-deleted": lambda: re.match(r"[A-Z.]+\(#REF!,", d["engine_text"]) is not None,
        "reference-revived": lambda: reference_revived(d),
        "name-after-edit": lambda: name_after_edit(d),
        "numbers-distinct": lambda: numbers_distinct(d),
        "lookup-index-outside": lambda: lookup_index_outside(d),
        "reads-error-cell": lambda: reads_error_cell(d),
        "index-negative": lambda: index_negative(d),
        "significance-zero": lambda: significance_zero(d),
        "lookup-index-text": lambda: lookup_index_text(d),
        "lookup-index-error": lambda: lookup_index_error(d),
        "date-day-large": lambda: date_day_large(d),
        "reads-number-text": lambda: reads_number_text(d),
        "number-argument": lambda: number_argument(d),
        "k-past-count": lambda: k_past_count(d),
        "text-meets-error": lambda: text_meets_error(d),
        "range-holds-error": lambda: range_holds_error(d),
        "xls-road": lambda: True,
        "rows-apart": lambda: rows_apart(d),
        "boolean-reference": lambda: boolean_reference(d),
        "boolean-input": lambda: any(c.kind == "b" for c in d["case"].cells.values()) or
        any(st[0] == "write" and st[3] and st[3].kind == "b" for st in d["case"].steps) or
        re.search(r"\b(TRUE|FALSE)\(", d["formula"]) is not None,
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
            theirs = {}
            for case in cases:
                office.run(case, lambda k, values, case=case: theirs.__setitem__((case.id, k), values))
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
                    if not same(xls, value):
                        found_xls.append({"case": case, "step": k, "formula": case.formulas[i][3],
                                          "where": where[k][i], "engine": xls, "engine_text": text, "lo": value,
                                          "lo_text": text, "gnumeric": None, "road": "xls"})
                    if same(value, lo):
                        continue
                    found.append({"case": case, "step": k, "formula": case.formulas[i][3], "where": where[k][i],
                                  "engine": value, "engine_text": text, "lo": lo, "lo_text": lo_text,
                                  "gnumeric": None})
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
