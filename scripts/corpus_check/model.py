"""The picture of a workbook every referee's read is brought to, and the forms its texts are compared in."""

import json
import math
import os
import re
import urllib.parse

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

EXTENSIONS = (".xls", ".xlsx", ".xlsm")


# "stage": a stage that could not run (an error, never a pass); "package": an .xlsx save whose parts or
# references do not hold together.
KINDS = ("refused", "crash", "timeout", "stage", "save", "package", "sheet", "datesystem", "value", "error",
         "formula", "format", "note", "name", "merge", "protection", "validation", "hyperlink", "row", "column",
         "drawing", "metadata", "print", "style", "view")


STAGES = ("read", "xls", "xls-lib", "xls-xlrd", "xlsx", "xlsx-lib", "xlsx-opx", "xlsx-names", "xlsx-pkg")


BUILTIN_NAMES = {"consolidate_area", "auto_open", "auto_close", "extract", "database", "criteria", "print_area",
                 "print_titles", "recorder", "data_form", "auto_activate", "auto_deactivate", "sheet_title",
                 "_filterdatabase"}
# The built-in names compared (by their codes in the library's read): the print area and print titles.
COMPARED_BUILTINS = {4: "_XLNM.PRINT_AREA", 5: "_XLNM.PRINT_TITLES"}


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
        self.held_names = set()  # every name in upper case the file holds, with a definition or without
        self.date1904 = None  # the date system, None where the reader does not tell
        self.links = []  # an .xlsx package's targets of its links to other workbooks, by number from 1
        self.protection = None  # the workbook's (book_protection), None where the reader does not tell


class Sheet:
    def __init__(self):
        self.cells = {}  # ref -> ("n"|"s"|"e"|"b", value); an empty text is ("s", "")
        self.formats = {}  # ref -> number format code of each cell that holds a value
        self.formulas = {}  # ref -> formula text; array members and formulas whose text is unknown are absent
        self.volatile = set()  # refs of formulas whose value may change from one calculation to the next
        self.uncached = set()  # refs of formulas without a value
        self.formula_cells = set()  # refs of every formula cell, its text known or not
        self.array_members = set()  # refs of the cells of an array formula but its first
        self.notes = {}
        self.merges = set()
        self.validations = set()
        self.protection = None  # frozenset of attributes, None when unprotected or unknown
        self.hyperlinks = {}  # ref or area -> (address, location), see link()
        self.rows = {}  # row index -> height in points, of the rows whose height is their own
        self.heights = {}  # row index -> height in points of the other rows the reader gives a height
        self.default_height = None  # the height of a row without one, where the reader tells
        self.cols = None  # column index -> width in characters, None where the reader does not tell
        self.default_width = None  # the width of a column without one of its own, where the reader tells
        self.drawings = None  # sorted list of (anchor ref, kind, text), None where the reader does not tell
        self.drawing_counts = None  # {"picture": n, "chart": n}: what every reader tells
        self.print = None  # part -> attributes (pageSetup, pageMargins, printOptions) or text (header, footer)
        self.metadata = None  # ref -> (vm, cm) of the cells that carry cell metadata


def col_index(letters):
    n = 0
    for c in letters:
        n = n * 26 + ord(c) - 64
    return n - 1


def col_letters(index):
    s = ""
    index += 1
    while index:
        index, rem = divmod(index - 1, 26)
        s = chr(65 + rem) + s
    return s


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
        part = re.sub(r"'(?:[^'\[!]|'')*\[", "'[", part)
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
        # A deleted reference is one with or without its sheet (Sheet1!#REF!).
        # So is one into another workbook, which an .xlsx writes unquoted ("[b.xls]Sheet1!#REF!"), over
        # one sheet or several ("[b.xls]Sheet1:Sheet3!#REF!").
        part = re.sub(r"(?<![^(,+\-*/^&=<>;{ ])\[[^\]]*\][^!:(),+\-*/^&=<>;{}\[\] ']*(?::[^!:(),+\-*/^&=<>;{}\[\] ']*)?!#REF!",
                      "#REF!", part, flags=re.I)
        part = re.sub(r"(?<![^(,+\-*/^&=<>;{ ])(?:'(?:[^']|'')*'|[^!:(),+\-*/^&=<>;{}\[\] ']+)!#REF!", "#REF!", part,
                      flags=re.I)
        # Blanks go, but a blank between two operands, which is the intersection operator.
        part = re.sub(r"\s+", " ", part.replace("'", ""))
        part = re.sub(r"(?<=[\w.$)\]!#?]) (?=[\w$(\[#])", "\x00", part)
        part = part.replace(" ", "").replace("\x00", " ").upper()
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


WHOLE_COLUMN = -1  # the last row of an area that takes its columns whole


def norm_sqref(text):
    """A range list in one form for the cells it covers, however its areas split them ("I9:I12 J10:M12"
    and "I10:M12 I9" alike): column strips of the same rows joined, each strip's rows as few areas as
    they make. A whole column is the column alone ("B:B"), from row 1 to the last row of either format."""
    text = re.sub(r"(?<![\w$])([A-Z]{1,3})1:([A-Z]{1,3})(65536|1048576)(?!\d)", r"\1:\2", text.replace("$", ""))
    rects = []
    for part in text.split():
        m = re.match(r"([A-Z]{1,3}):([A-Z]{1,3})$", part)
        ends = [split_ref(x) for x in part.split(":")] if not m else []
        if m:
            rects.append((col_index(m.group(1)), 0, col_index(m.group(2)), WHOLE_COLUMN))
        elif None in ends or len(ends) > 2:
            return " ".join(sorted(text.split()))  # a form this does not know (rows alone) stays as written
        else:
            (c1, r1), (c2, r2) = ends[0], ends[-1]
            rects.append((min(c1, c2), min(r1, r2), max(c1, c2), max(r1, r2)))
    last = lambda r: float("inf") if r[3] == WHOLE_COLUMN else r[3]
    cuts = sorted({r[0] for r in rects} | {r[2] + 1 for r in rects})
    strips = []  # (first column, last column, row runs)
    for c1, c2 in zip(cuts, cuts[1:]):
        runs = []
        for r1, r2 in sorted((r[1], last(r)) for r in rects if r[0] <= c1 and r[2] >= c2 - 1):
            if runs and r1 <= runs[-1][1] + 1:
                runs[-1][1] = max(runs[-1][1], r2)
            else:
                runs.append([r1, r2])
        runs = tuple(map(tuple, runs))
        if strips and runs and strips[-1][2] == runs and strips[-1][1] == c1 - 1:
            strips[-1] = (strips[-1][0], c2 - 1, runs)
        elif runs:
            strips.append((c1, c2 - 1, runs))
    out = []
    for c1, c2, runs in strips:
        for r1, r2 in runs:
            if r2 == float("inf"):
                out.append("%s:%s" % (col_letters(c1), col_letters(c2)))
            elif (c1, r1) == (c2, r2):
                out.append("%s%d" % (col_letters(c1), r1 + 1))
            else:
                out.append("%s%d:%s%d" % (col_letters(c1), r1 + 1, col_letters(c2), r2 + 1))
    return " ".join(sorted(out))


def norm_text(text):
    return text.replace("\r\n", "\n").replace("\r", "\n")


# The characters of the East Asian scripts (kana with their marks, ideographs, Hangul, half-width kana)
# that a sheet name may hold without quotes.
EAST_ASIAN = "[\u3040-\u30ff\u3400-\u9fff\uac00-\ud7a3\uf900-\ufaff\uff66-\uff9f]"
# A cell or area, its sheet before it or not, and a name (neither after a book, sheet or "$").
REFERENCE = re.compile(r"(?<![\w.$\]!'])(?:(?:'((?:[^']|'')+)'|((?:[A-Za-z_]|" + EAST_ASIAN + r")(?:[\w.]|" + EAST_ASIAN +
                       r")*))!)?(\$?[A-Za-z]{1,3}\$?\d+)"
                       r"(?::(\$?[A-Za-z]{1,3}\$?\d+))?(?![\w(!])|(?<![\w.$\]!'])([A-Za-z_\\][\w.?\\]*)(?![\w.(!\[])")


def sheet_areas(text, sheet, names, depth=0):
    """The areas (sheet in capitals, first column, first row, last column, last row) that a formula's text
    on Sheet refers to, through its references and the names Names gives ((scope, NAME) -> text), outside
    its texts."""
    out = []
    for m in REFERENCE.finditer(re.sub(r'"(?:[^"]|"")*"', '""', text or "")):
        if m.group(5):
            name = m.group(5).upper()
            defined = names.get((sheet, name), names.get(("", name)))
            if defined and depth < 4:
                out += sheet_areas(defined, sheet, names, depth + 1)
            continue
        on = (m.group(1) or "").replace("''", "'") or m.group(2) or sheet
        first, last = split_ref(m.group(3).replace("$", "").upper()), \
            split_ref((m.group(4) or m.group(3)).replace("$", "").upper())
        if first and last:
            out.append((on.upper(), min(first[0], last[0]), min(first[1], last[1]), max(first[0], last[0]),
                        max(first[1], last[1])))
    return out


def areas_of(text, sheet, names):
    """The areas of Sheet (first column, first row, last column, last row) that a formula's text refers to."""
    return [a[1:] for a in sheet_areas(text, sheet, names) if a[0] == sheet.upper()]


def spread_volatile(book):
    """Adds to the volatile cells of the sheets those whose formula takes its value from one, through
    references and names, on its sheet or another (D163 =E5 where E5 =NOW()): a reader that calculates the
    workbook gives them another value from one calculation to the next as it does the volatile cell."""
    if not any(sh.volatile for sh in book.sheets.values()):
        return
    cells, spans = {}, {}
    for name, sh in book.sheets.items():
        for ref, text in sh.formulas.items():
            for a in sheet_areas(text, name, book.names):
                if a[1:3] == a[3:]:
                    cells.setdefault(a[:3], []).append((name, ref))
                else:
                    spans.setdefault(a[0], []).append((a, (name, ref)))
    todo = [(name, ref) for name, sh in book.sheets.items() for ref in sh.volatile]
    while todo:
        name, ref = todo.pop()
        at = split_ref(ref)
        if at is None:
            continue
        key = (name.upper(),) + at
        for name2, ref2 in cells.get(key, []) + [c for a, c in spans.get(key[0], ()) if a[1] <= at[0] <= a[3] and
                                                  a[2] <= at[1] <= a[4]]:
            if ref2 not in book.sheets[name2].volatile:
                book.sheets[name2].volatile.add(ref2)
                todo.append((name2, ref2))


def by_file_name(targets):
    """Formulas of an .xlsx workbook refer to other workbooks by number ("[1]Data!A1"): a function that
    gives them by the file name of each target instead."""
    books = [re.split(r"[/\\]", t)[-1] for t in targets]

    def book(m):
        n = int(m.group(2))
        if not 0 < n <= len(books):
            return m.group(0)
        # Inside a reference's quotes ("'[1]Sheet 1'!A1") an apostrophe of the name is doubled, as the
        # library writes it from the file: one alone would end the quotes.
        return "'[%s]" % books[n - 1].replace("'", "''") if m.group(1) else "[%s]" % books[n - 1]

    def linked(text):
        return re.sub(r"(')?\[(\d+)\]", book, text) if books and text else text
    return linked


def protection(flags, password):
    """A sheet's protection in one form: every flag, absent ones with the value their absence means."""
    out = {k: ("1" if flags[k] else "0") if flags.get(k) is not None else v for k, v in PROTECTION_FLAGS.items()}
    out["password"] = "1" if password else "0"
    return frozenset(out.items())


def book_protection(structure, windows, password):
    """A workbook's protection in one form: empty when unprotected, else each flag and whether a password
    is set (the readers give its hash in unlike forms)."""
    if not (structure or windows or password):
        return frozenset()
    return frozenset((("lockStructure", "1" if structure else "0"), ("lockWindows", "1" if windows else "0"),
                      ("password", "1" if password else "0")))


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
        return "%.17g" % value
    if kind == "b":
        return "TRUE" if value else "FALSE"
    return json.dumps(value, ensure_ascii=False) if kind == "s" else value


def same_value(a, b):
    """Numbers bit for bit (every reader here reads a number's 17 digits), Booleans as Booleans."""
    if a[0] != b[0]:
        return False
    if a[0] == "n" and (math.isnan(a[1]) or math.isnan(b[1])):
        return math.isnan(a[1]) and math.isnan(b[1])
    return a[1] == b[1]


def link(address, location, folder=None, source=None):
    """A hyperlink in one form: its address URL-decoded, its location without one leading "#", without
    the quotes around a sheet name and without "$"; an address that repeats the location (as the
    library's model keeps a link into the workbook) is none. A relative address that a reader gives
    relative to folder is given relative to the folder of source, the file the reader read, or as a path
    from the root where it climbs there: a reader that resolves a path climbing above the root stops at the
    root, so such a path says the same from folders of any depth (a save lies deeper than its file)."""
    address = urllib.parse.unquote(address or "").rstrip("/")
    location = location or ""
    if location.startswith("#"):
        location = location[1:]
    plain = lambda text: text.replace("'", "").replace("$", "")
    if address and plain(address) == plain(location):
        address = ""
    if (address and folder and source and not re.match(r"[A-Za-z][\w+.-]+:", address)
            and not address.startswith(("/", "\\", "#"))):
        target = os.path.normpath(os.path.join(folder, address))
        base = os.path.dirname(os.path.abspath(source))
        address = os.path.relpath(target, base)
        if address.split(os.sep).count("..") >= len([p for p in base.split(os.sep) if p]):
            address = target
    return (address, plain(location))


BUILTIN_FORMATS = {0: "General", 1: "0", 2: "0.00", 3: "#,##0", 4: "#,##0.00", 9: "0%", 10: "0.00%", 11: "0.00E+00",
                   12: "# ?/?", 13: "# ??/??", 14: "mm-dd-yy", 15: "d-mmm-yy", 16: "d-mmm", 17: "mmm-yy",
                   18: "h:mm AM/PM", 19: "h:mm:ss AM/PM", 20: "h:mm", 21: "h:mm:ss", 22: "m/d/yy h:mm",
                   37: "#,##0 ;(#,##0)", 38: "#,##0 ;[Red](#,##0)", 39: "#,##0.00;(#,##0.00)",
                   40: "#,##0.00;[Red](#,##0.00)", 45: "mm:ss", 46: "[h]:mm:ss", 47: "mmss.0", 48: "##0.0E+0",
                   49: "@"}


def format_class(code):
    """What a number format makes of a number: general, number, percent, scientific, fraction, text,
    date, time or datetime (its first section; readers write the same format in codes of their own)."""
    first = re.split(r";", re.sub(r'"[^"]*"|\\.|_.|\*.', "", code or "General"))[0]
    elapsed = re.search(r"\[(h+|m+|s+)\]", first, re.I) is not None
    first = re.sub(r"\[[^\]]*\]", "", first)
    low = first.lower()
    if low.strip() in ("general", ""):
        return "general"
    if "@" in low:
        return "text"
    # An "m" after an hour or before seconds is minutes.
    days = re.sub(r"m+([^a-z]*s)", r"\1", re.sub(r"(h+[^a-z]*)m+", r"\1", re.sub(r"am/pm|a/p", "", low)))
    date = re.search(r"[ymd]", days) is not None
    time = elapsed or re.search(r"[hs]|am/pm|a/p", low) is not None
    if date or time:
        return "datetime" if date and time else "date" if date else "time"
    if "%" in low:
        return "percent"
    if re.search(r"e[+-]", low):
        return "scientific"
    if "/" in low and "?" in low or re.search(r"[#0?]\s*/\s*[#0?1-9]", low):
        return "fraction"
    return "number"
