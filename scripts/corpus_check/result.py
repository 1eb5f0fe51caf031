"""What one file gave: its differences, each silent or with what excuses it."""

import re

from .accepted import accepted, choice_only_anchors, drawing_anchors
from .model import split_ref


# Words of a warning that tell of a cell's value (its number format aside: see names_difference).
VALUE_CAUSES = ("value", "number", "text", "string", "error", "result", "damaged", "formula", "read as", "boolean",
                "date", "infinity")


# Words of a warning that give the cause of a difference of each kind, besides naming its object.
CAUSES = {"note": ("note", "comment"), "name": ("name",), "merge": ("merge",), "protection": ("protect", "password"),
          "validation": ("validation",), "sheet": ("sheet",), "datesystem": ("1904", "date system"),
          "format": ("format",), "hyperlink": ("link",), "row": ("row", "height"), "column": ("column", "width"),
          "drawing": ("drawing", "picture", "image", "shape", "chart", "text box", "object", "diagram"),
          "print": ("print", "page", "header", "footer", "margin"), "metadata": ("metadata",),
          "style": ("colour", "color", "fill", "pattern", "border", "align", "protect", "font"),
          "view": ("view", "zoom", "pane", "window"),
          # A cell's value and its formula: a warning naming the cell for its format alone excuses neither.
          "value": VALUE_CAUSES, "error": VALUE_CAUSES, "formula": ("formula", "function", "damaged")}


def names_difference(w, d):
    """Whether a warning names the cell or object of a difference and, but for a cell's value or formula
    (which a warning naming the cell is about), its cause."""
    if d.kind in ("refused", "crash", "timeout", "stage", "save", "package"):
        return False
    low = w.lower()
    m = re.search(r'The VML drawing of sheet "(.*)" part can not be read: .*; it is left out', w)
    if d.kind == "drawing" and m and d.detail.endswith(" only in LO's read"):
        # Each object of a VML drawing left out whole (text boxes and controls; notes take the standard
        # shape) is that part's.
        sheet = d.where.rpartition("!")[0]
        return m.group(1) == (sheet[1:-1] if sheet.startswith("'") else sheet)
    m = re.search(r'The drawing of sheet "(.*)" does not read \(.*\): its notes, pictures and charts are left out', w,
                  re.S)
    if d.kind == "drawing" and m and d.detail.endswith(" only in LO's read"):
        # Every object of a drawing that does not read is left out with it.
        sheet = d.where.rpartition("!")[0]
        return m.group(1) == (sheet[1:-1].replace("''", "'") if sheet.startswith("'") else sheet)
    if d.kind in ("value", "error", "formula") and "reads without its cells" in low:
        # A macro sheet read without its cells differs in each of them.
        sheet = d.where.rpartition("!")[0]
        return bool(sheet) and '"%s"' % (sheet[1:-1] if sheet.startswith("'") else sheet) in w
    if d.kind == "drawing" and "reads without its dialog" in low:
        # A dialog sheet read without its dialog lacks each of its controls and its frame.
        sheet = d.where.rpartition("!")[0]
        return bool(sheet) and '"%s"' % (sheet[1:-1] if sheet.startswith("'") else sheet) in w
    m = re.search(r'sheet "(.*)" begins with record .*: its records are passed over and the sheet is left empty'
                  r'|ends before sheet "(.*)": what it held is lost', w)
    if d.kind == "print" and m:
        # A sheet whose records are passed over, or that the stream ends before, has none of its page settings.
        sheet = d.where.rpartition("!")[0]
        return (m.group(1) or m.group(2)) == (sheet[1:-1].replace("''", "'") if sheet.startswith("'") else sheet)
    said = low.replace("number format", "format") if d.kind in ("value", "error") else low
    if d.kind in CAUSES and not any(k in said for k in CAUSES[d.kind]):
        return False
    sheet, _, obj = d.where.rpartition("!")
    sheet = sheet[1:-1] if sheet.startswith("'") and sheet.endswith("'") else sheet
    if d.kind == "sheet":
        return bool(d.where) and d.where in w
    if d.kind == "datesystem":
        # A warning of the date system the library (or the save) took, not one that holds "1904" alone.
        took = re.findall(r"\b(1900|1904)\b", d.detail)
        return "date system" in low and bool(took) and re.search(r"\b%s\b" % took[-1], w) is not None
    if sheet and sheet not in w:
        return False
    if not obj:
        # A difference of the sheet as a whole (its protection, its number of pictures): the sheet and the cause.
        return bool(sheet) and d.kind in CAUSES
    if d.kind == "print" and "page settings" in low:
        # A sheet read without its page settings (a macro sheet) differs in each of them.
        return bool(sheet)
    flags = re.I if d.kind == "name" else 0
    if re.search(r"(?<![A-Za-z0-9_.$])%s(?![A-Za-z0-9_(])" % re.escape(obj), w, flags) is not None:
        return True
    # An object of a drawing named with the cells it covers ("over B2:D5"): each shape LibreOffice reads
    # there (a group's members among them) is that object's.
    pos = split_ref(obj) if d.kind == "drawing" else None
    for m in re.finditer(r"\bover ([A-Z]+[0-9]+)(?::([A-Z]+[0-9]+))?", w) if pos else ():
        first, last = split_ref(m.group(1)), split_ref(m.group(2) or m.group(1))
        if first and last and first[0] <= pos[0] <= last[0] and first[1] <= pos[1] <= last[1]:
            return True
    return False


def formula_of(d, book):
    """The formula text of the differing cell in a read (book), or None."""
    if book is None:
        return None
    sheet, _, ref = d.where.rpartition("!")
    sh = book.sheets.get(sheet[1:-1] if sheet.startswith("'") else sheet)
    return sh.formulas.get(ref) if sh is not None else None


def names_used_name(w, d, book):
    """Whether a warning names a defined name (in quotes) that the formula of a differing cell uses: the
    name is the object the difference comes from."""
    if d.kind not in ("value", "error", "formula"):
        return False
    text = formula_of(d, book)
    if not text or "name" not in w.lower():
        return False
    return any(re.search(r"(?<![\w.])%s(?![\w(])" % re.escape(n), text, re.I)
               for n in re.findall(r'"([A-Za-z_\\][\w.]*)"', w))


def names_called_function(w, d, book):
    """Whether a warning names a function ('function "NumFmt"', one a macro project left out defined) that
    the formula of a differing cell calls, or that a cell of the workbook calls whose value the formula takes
    (directly or through other formulas, of its sheet or another): its #NAME? is the one the warning tells
    of."""
    functions = re.findall(r'function "([^"]+)"', w)
    text = formula_of(d, book) if d.kind in ("value", "error") and functions else None
    if not text:
        return False
    calls = re.compile(r"(?<![\w.])(%s)\s*\(" % "|".join(re.escape(n) for n in functions), re.I)
    sheet = d.where.rpartition("!")[0]
    sheet = sheet[1:-1].replace("''", "'") if sheet.startswith("'") else sheet
    # A reference, with its sheet or without; of an area, the corners are followed.
    cell = r"\$?([A-Z]{1,3})\$?([0-9]+)"
    refs = re.compile(r"(?<![\w.!$])(?:('[^']*(?:''[^']*)*'|[A-Za-z_][\w.]*)!)?%s(?::%s)?(?![\w(!])" % (cell, cell))
    seen, todo = set(), [(sheet, text)]
    while todo:
        sheet, text = todo.pop()
        if calls.search(text):
            return True
        for m in refs.finditer(text):
            other = m.group(1) or sheet
            other = other[1:-1].replace("''", "'") if other.startswith("'") else other
            sh = book.sheets.get(other)
            for col, row in ((m.group(2), m.group(3)), (m.group(4), m.group(5))):
                ref = (other, (col or "") + (row or ""))
                if col and ref not in seen and sh is not None and ref[1] in sh.formulas:
                    seen.add(ref)
                    todo.append((other, sh.formulas[ref[1]]))
    return False


class FileResult:
    def __init__(self, path, shown):
        self.path, self.shown = path, shown
        self.is_xlsx = not path.lower().endswith(".xls")
        self.version = None
        self.read_warnings = []
        self.save_warnings = {"xls": [], "xlsx": []}
        self.diffs = {}  # stage -> list of (Difference, warned)
        self.lib_book = None  # the library's read, for the tests of LIBREOFFICE_OWN
        self.lo_book = None  # and LibreOffice's
        self.pivots = None  # the areas of the file's pivot tables, for pivot_output
        self.lo_export = None  # LibreOffice's .xlsx export of its read of the file
        self.lo_save_exports = {}  # ext -> LibreOffice's .xlsx export of its read of the library's save
        self.lo_pivots = None  # and the areas of its pivot tables
        self.xlrd_book = None
        self.xls_save = None
        self.xlsx_save = None  # the library's .xlsx save, for lo_dropped_links
        self.save_book = None  # and its picture, for general_in_lo
        self.valued = None  # the save's cells kept as values and those following them, for follows_valued
        self.xlrd_names = None
        self.link_names = None  # the names of the file's linked workbooks, for lo_link_name_form
        self.link_name_cells = {}  # sheet -> the save's cells taking a linked workbook's name, for lo_link_name_value
        self.deleted_lookups = {}  # sheet -> the save's cells taking a lookup of a deleted reference
        self.xlrd_values = None  # xlrd's read of the file's cached values, for cached_as_xlrd
        self.stream_numbers = None  # the numbers of the file's cell records, where xlrd refuses the file
        self.stream_results = None  # and the Booleans and errors of its FORMULA records
        self.macro_functions = None  # the file's names of macros' functions, for macro_function_call
        self.names_alike = None
        self.file_book = None  # an .xlsx file's own picture, for file_cached
        self.package_faults = None  # an .xlsx file's own package faults (part, fault), for FILE_OWN
        self.choice_only = None  # sheet -> anchors of the objects only a choice holds, for tells_choice_left_out
        self.notes = []
        self.cells = {}  # stage -> number of cells compared

    def count_cells(self, stage, a, b):
        """Counts the cells a stage compared: those either picture holds."""
        n = sum(len(set(sa.cells) | set(b.sheets[name].cells if name in b.sheets else ()))
                for name, sa in a.sheets.items())
        self.cells[stage] = self.cells.get(stage, 0) + n

    def add(self, stage, diff, limits):
        self.diffs.setdefault(stage, []).append((diff, self.warned(stage, diff, limits)))

    def warned(self, stage, d, limits):
        why = accepted(self, stage, d)
        if why:
            return why
        for words, stages, kinds, test in limits:
            if stage in stages and d.kind in kinds and test(self, d):
                return "README: " + " ".join(words.split())
        warnings = list(self.read_warnings)
        if stage != "read":
            warnings += self.save_warnings[stage.split("-")[0]]
        return next((w for w in warnings if names_difference(w, d) or names_used_name(w, d, self.lib_book)
                     or names_called_function(w, d, self.lib_book) or self.tells_choice_left_out(w, d)
                     or self.tells_group_left_out(w, d) or self.tells_old_name_left_out(w, d)), None)

    def tells_old_name_left_out(self, w, d):
        """Whether a warning tells that a name of a worksheet file of BIFF2 to BIFF4 is left out, the name of the
        difference: the file is its one sheet, and its names are that sheet's as LibreOffice reads them."""
        m = re.search(r'the defined name "(.*)" of this BIFF[234] file is left out', w)
        sheet, _, name = d.where.rpartition("!")
        sheet = sheet[1:-1].replace("''", "'") if sheet.startswith("'") and sheet.endswith("'") else sheet
        return (d.kind == "name" and m is not None and self.version in (2, 3, 4) and m.group(1).upper() == name.upper()
                and (not sheet or self.lib_book is not None and list(self.lib_book.sheets) == [sheet]))

    def tells_group_left_out(self, w, d):
        """Whether a warning tells that the .xlsx save leaves out a group of shapes of an .xls sheet over the
        cells it names, and each object LibreOffice's export of the file anchors where the difference is lies
        in a group over cells among those (LibreOffice anchors a group by its members' extent, which may start
        above the file's anchor: a group the file anchors at A3:G3 it places at A1:E7)."""
        sheet, _, ref = d.where.rpartition("!")
        sheet = sheet[1:-1].replace("''", "'") if sheet.startswith("'") and sheet.endswith("'") else sheet
        if d.kind != "drawing" or self.is_xlsx or not self.lo_export or not d.detail.endswith(" only in LO's read"):
            return False
        m = re.search(r'leaves out the group of shapes of object \d+ of sheet "(.*)" over ([A-Z]+[0-9]+)'
                      r'(?::([A-Z]+[0-9]+))?', w)
        at = split_ref(ref)
        if not m or m.group(1) != sheet or at is None:
            return False
        first, last = split_ref(m.group(2)), split_ref(m.group(3) or m.group(2))
        try:
            there = [a for a in drawing_anchors(self.lo_export, sheet) if a[0] == at]
        except Exception:
            return False
        return bool(there) and all(group and a[0] <= last[0] and first[0] <= b[0] and a[1] <= last[1] and first[1] <= b[1]
                                   for a, b, group in there)

    def tells_choice_left_out(self, w, d):
        """Whether a warning tells that the drawing of the difference's sheet leaves out the objects only an
        mc:Choice holds (naming the first and counting the others), and the file holds such an object
        at the difference's anchor, which the save lacks."""
        sheet, _, ref = d.where.rpartition("!")
        sheet = sheet[1:-1] if sheet.startswith("'") and sheet.endswith("'") else sheet
        if d.kind != "drawing" or not self.is_xlsx or not ref or not d.detail.endswith(" only in file's read"):
            return False
        m = re.search(r'The drawing of sheet "(.*)" part holds content the reader does not know, left out: .*'
                      r'only mc:Choice Requires="[^"]*" holds \(no fallback\) left out', w)
        if not m or m.group(1) != sheet:
            return False
        if self.choice_only is None:
            self.choice_only = {}
        if sheet not in self.choice_only:
            self.choice_only[sheet] = choice_only_anchors(self.path, sheet)
        return ref in self.choice_only[sheet]

    def counts(self):
        out = {}
        for stage, diffs in self.diffs.items():
            for d, warned in diffs:
                c = out.setdefault((stage, d.kind), [0, 0, None, None])
                c[1 if warned else 0] += 1
                if warned and c[3] is None:
                    c[3] = d
                if not warned and c[2] is None:
                    c[2] = d
        return out
