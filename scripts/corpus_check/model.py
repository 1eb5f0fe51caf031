"""The picture of a workbook every referee's read is brought to, and the forms its texts are compared in."""

import json
import math
import os
import re
import urllib.parse

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

EXTENSIONS = (".xls", ".xlsx", ".xlsm")


KINDS = ("refused", "crash", "timeout", "save", "sheet", "value", "error", "formula", "note", "name", "merge",
         "protection", "validation")


STAGES = ("read", "xls", "xls-lib", "xlsx", "xlsx-lib", "xlsx-opx")


BUILTIN_NAMES = {"consolidate_area", "auto_open", "auto_close", "extract", "database", "criteria", "print_area",
                 "print_titles", "recorder", "data_form", "auto_activate", "auto_deactivate", "sheet_title",
                 "_filterdatabase"}


# The flags of a sheet's protection with the values an absent attribute stands for.
PROTECTION_FLAGS = {"objects": "0", "scenarios": "0", "formatCells": "1", "formatColumns": "1", "formatRows": "1",
                    "insertColumns": "1", "insertRows": "1", "insertHyperlinks": "1", "deleteColumns": "1",
                    "deleteRows": "1", "selectLockedCells": "0", "sort": "1", "autoFilter": "1", "pivotTables": "1",
                    "selectUnlockedCells": "0"}


# Functions whose value differs between two calculations.
VOLATILE = re.compile(r"\b(NOW|TODAY|RAND|RANDBETWEEN|INFO|CELL)\(", re.I)


# ST_DataValidationType in the order of the model's enumeration.
VALIDATION_TYPES = ("none", "whole", "decimal", "list", "date", "time", "textLength", "custom")


VALIDATION_OPERATORS = ("between", "notBetween", "equal", "notEqual", "lessThan", "lessThanOrEqual", "greaterThan",
                        "greaterThanOrEqual")


class Book:
    def __init__(self):
        self.sheets = {}  # name -> Sheet, in order
        self.names = {}  # (scope sheet name or "", name in upper case) -> formula text
        self.chartsheets = set()
        self.undefined = set()  # names in upper case that the workbook holds without a definition


class Sheet:
    def __init__(self):
        self.cells = {}  # ref -> ("n"|"s"|"e", value)
        self.formulas = {}  # ref -> formula text; array members and formulas whose text is unknown are absent
        self.volatile = set()  # refs of formulas whose value may change from one calculation to the next
        self.uncached = set()  # refs of formulas without a value
        self.array_members = set()  # refs of the cells of an array formula but its first
        self.notes = {}
        self.merges = set()
        self.validations = set()
        self.protection = None  # frozenset of attributes, None when unprotected or unknown


def col_index(letters):
    n = 0
    for c in letters:
        n = n * 26 + ord(c) - 64
    return n - 1


def split_ref(ref):
    m = re.match(r"\$?([A-Z]+)\$?(\d+)$", ref)
    return (col_index(m.group(1)), int(m.group(2)) - 1) if m else None


def norm_formula(text):
    """Formula text in one form: no "=", no _xlfn. prefixes, no blanks, quotes or case outside string literals."""
    if text is None:
        return None
    text = text.strip()
    if text.startswith("="):
        text = text[1:]
    # LibreOffice writes a DDE link as a call (DDE("server","topic","item")), the file as server|topic!item.
    text = re.sub(r'(?<![\w.])DDE\("([^"]*)","([^"]*)","([^"]*)"\)', r"\1|\2!\3", text, flags=re.I)
    out = []
    for i, part in enumerate(re.split(r'("(?:[^"]|"")*")', text)):
        if i % 2:
            out.append(part)
            continue
        part = re.sub(r"_xl(fn|ws)\.", "", part, flags=re.I)
        # Another workbook by its file name only: the .xls form carries its folder ("'C:\\dir\\[b.xls]S'!").
        part = re.sub(r"'[^'\[!]*\[", "'[", part)
        # LibreOffice names it without the folder or address in the brackets too ("[airline.xls]" for
        # "[http://host/excel/airline.xls]").
        part = re.sub(r"\[[^\]]*[/\\]([^\]/\\]*)\]", r"[\1]", part)
        # LibreOffice writes another workbook's name URL-encoded ("[GM%20Budget.xls]") and whole columns
        # as rows 1 to 1048576.
        # It writes exponents with three digits (6.02E+023).
        part = re.sub(r"(?<=[0-9.])E([+-])0+(?=[0-9])", r"E\1", part)
        part = re.sub(r"\[([^\]]*)\]", lambda m: "[%s]" % urllib.parse.unquote(m.group(1)), part)
        part = re.sub(r"(\$?[A-Z]{1,3})\$?1:(\$?[A-Z]{1,3})\$?1048576(?![0-9])", r"\1:\2", part)
        # and whole rows as columns A to the last one ($A1:$IV4).
        part = re.sub(r"(?<![\w$.:])\$?A(\$?\d+):\$?(?:IV|XFD)(\$?\d+)(?![\w(])", r"\1:\2", part)
        part = re.sub(r"[\s']", "", part).upper()
        # LibreOffice writes the constants TRUE and FALSE as calls, and #N/A too (NA()), and a cell
        # of several sheets as a range of that one cell ("Sheet1:Sheet3!A1:A1"), and the union of
        # references in parentheses with "~" between them.
        part = part.replace("~", ",")
        part = re.sub(r"(?<![\w.])NA\(\)", "#N/A", part)
        part = re.sub(r"!([$]?[A-Z]{1,3}[$]?\d+):\1(?![\w(.])", r"!\1", part)
        # It repeats the sheet at the far end of an area ("S!$A$8:S!$B$10").
        part = re.sub(r"(?<![^(,+\-*/^&=<>;{])([^!:(),+\-*/^&=<>;{}\[\]]+!)(\$?[A-Z]{1,3}\$?\d+):\1(?=\$?[A-Z]{1,3}\$?\d+)",
                      r"\1\2:", part)
        out.append(re.sub(r"\b(TRUE|FALSE)\(\)", r"\1", part))
    return "".join(out)


def constant(formula):
    """Whether a formula is a Boolean constant (LibreOffice keeps TRUE and FALSE cells as TRUE() and FALSE())."""
    return norm_formula(formula) in ("TRUE", "FALSE", "TRUE()", "FALSE()")


def validation(sqref, vtype, formula1, formula2, operator="between"):
    # A list or a custom rule has one formula, and so has a rule whose operator is not a range;
    # LibreOffice writes a second one anyway.
    if vtype in ("list", "custom") or operator not in ("between", "notBetween", None):
        formula2 = ""
    return (norm_sqref(sqref), vtype, norm_formula(formula1 or ""), norm_formula(formula2 or ""))


def norm_sqref(text):
    # A whole column is the column alone ("B:B"), from row 1 to the last row of either format.
    text = re.sub(r"(?<![\w$])([A-Z]{1,3})1:([A-Z]{1,3})(65536|1048576)(?!\d)", r"\1:\2", text.replace("$", ""))
    return " ".join(sorted(text.split()))


def norm_text(text):
    return text.replace("\r\n", "\n").replace("\r", "\n")


def by_file_name(targets):
    """Formulas of an .xlsx workbook refer to other workbooks by number ("[1]Data!A1"): a function that
    gives them by the file name of each target instead."""
    books = [re.split(r"[/\\]", t)[-1] for t in targets]

    def linked(text):
        return re.sub(r"\[(\d+)\]", lambda m: "[%s]" % books[int(m.group(1)) - 1]
                      if 0 < int(m.group(1)) <= len(books) else m.group(0), text) if books and text else text
    return linked


def protection(flags, password):
    """A sheet's protection in one form: every flag, absent ones with the value their absence means."""
    out = {k: ("1" if flags[k] else "0") if flags.get(k) is not None else v for k, v in PROTECTION_FLAGS.items()}
    out["password"] = "1" if password else "0"
    return frozenset(out.items())


def areas(sqref):
    """The areas of a range list as (first column, first row, last column, last row)."""
    out = []
    for part in sqref.split():
        m = re.match(r"([A-Z]{1,3}):([A-Z]{1,3})$", part)
        if m:
            out.append((col_index(m.group(1)), 0, col_index(m.group(2)), 65535))
            continue
        ends = [split_ref(x) for x in part.split(":")]
        if None in ends or len(ends) > 2:
            return None
        out.append(ends[0] + ends[-1])
    return sorted(out)


class Difference:
    def __init__(self, kind, where, detail):
        self.kind, self.where, self.detail = kind, where, detail


def show(v):
    if v is None:
        return "nothing"
    kind, value = v
    if kind == "n":
        return "%.15g" % value
    return json.dumps(value, ensure_ascii=False) if kind == "s" else value


def same_value(a, b):
    if a[0] != b[0]:
        return False
    if a[0] == "n":
        if math.isnan(a[1]) or math.isnan(b[1]):
            return math.isnan(a[1]) and math.isnan(b[1])
        return math.isclose(a[1], b[1], rel_tol=1e-9, abs_tol=1e-12)
    return a[1] == b[1]
