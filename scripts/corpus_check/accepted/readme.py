"""The README's limits: a difference one covers is warned, not silent, where a check of the file
proves it is the one its line states."""

import os
import re
import struct
import xml.etree.ElementTree as ET
import zipfile

from ..model import Difference, ROOT, STAGES, areas, col_index, norm_formula, norm_sqref, same_value, split_ref
from ..ooxml import attr, book_from_xlsx, child, children, local, main_part, rels_of
from ..referees.xlrd_side import biff_stream
from .files import file_pivots, on_the_xls_grid, renamed_as, saved_sheet, xlsx_cell_name, xlsx_name_of


# Limits the README states, each with the words of its line: a difference it covers is not silent.
# Each entry: (words of the README line, stages, kinds, test of the workbook and the difference, which
# proves the difference is the one the line states).
LIMITS = [
    ("Formulas of BIFF2 to BIFF4 files", STAGES, ("formula",), lambda f, d: old_formula_lost(f, d)),
    ("keep only their cached values", STAGES, ("formula",), lambda f, d: "TABLE(" in d.detail.upper()),
    ("Formulas of BIFF2 to BIFF4 files, and BIFF5 formulas whose tokens have no BIFF8 form, keep only their cached"
     " values", ("read", "xls", "xlsx"), ("value", "error"), lambda f, d: old_formula_cached(f, d)),
    ("written to an .xls with\nabsolute references", ("xls", "xls-lib"), ("name",),
     lambda f, d: made_absolute(d)),
    ("Of encrypted .xls files it opens only those encrypted with plain RC4", ("read",), ("refused",),
     lambda f, d: "encryption" in d.detail and xls_encryption(f.path) not in (None, "plain RC4")),
    # A refusal is a difference only where LibreOffice opened the file, which it does (without a password)
    # only with the default password: the message must say so.
    ("An encrypted .xlsx workbook is refused, whether it was encrypted with the default password", ("read",),
     ("refused",),
     lambda f, d: encrypted_package(f.path) and "default password" in d.detail),
    ("It reads .xlsx workbooks without their extension lists", STAGES, ("validation",),
     lambda f, d: d.detail.endswith("only in LO's read") and validation_in_extension(f, d)),
    ("cannot be saved as .xls (the save is refused: \"Can not write Excel 2.1/3.0 files\")", ("xls",), ("save",),
     lambda f, d: f.version in (2, 3) and "Can not write Excel 2.1/3.0 files" in d.detail),
    ("reaches an .xlsx save as its offset from A1 on the .xlsx grid", ("xlsx", "xlsx-lib", "xlsx-opx"), ("name",),
     lambda f, d: name_offsets_on_the_xlsx_grid(f, d)),
    ("reads as a cell of the .xlsx grid (`On2`, column ON, which the .xls grid allows, or a cell of both grids"
     " such as `A1`, which some files hold) is saved with a `_` in front", ("xlsx", "xlsx-lib",
     "xlsx-opx"), ("name",), lambda f, d: renamed_for_grid(f, d) and xlsx_cell_name(xlsx_name_of(bare_name(f, d)))),
    ("A defined name holding characters a name of the package may not hold, which other producers' .xls files"
     " hold (a blank, a sign), is saved with each such character made `_`", ("xlsx", "xlsx-lib", "xlsx-opx"), ("name",),
     lambda f, d: renamed_for_grid(f, d) and xlsx_name_of(bare_name(f, d)) != bare_name(f, d)),
    ("and so are the formulas calling it", ("xlsx", "xlsx-lib"), ("formula",), lambda f, d: calls_renamed_name(f, d)),
    ("An .xls converted to .xlsx loses its pivot tables", ("xlsx",), ("value", "error"),
     lambda f, d: pivot_data_of_a_lost_table(f, d)),
    ("An embedded or linked object of an .xls sheet (a document of another program) is read as the picture it"
     " shows", ("read",), ("drawing",), lambda f, d: objects_read_as_pictures(f, d)),
]


def made_absolute(d):
    """A name the .xls save writes with absolute references: its definition in the read and in the save
    the same once the "$" go, the save's with more of them."""
    m = re.match(r"(?:LO|lib) (.*), save (.*)$", d.detail, re.S)
    if not m or "None" in m.groups():
        return False
    read, saved = m.groups()
    return (saved.count("$") > read.count("$")
            and norm_formula(read.replace("$", "")) == norm_formula(saved.replace("$", "")))


# The error codes of a cached result, by their numbers.
ERROR_CODES = {0x00: "#NULL!", 0x07: "#DIV/0!", 0x0F: "#VALUE!", 0x17: "#REF!", 0x1D: "#NAME?", 0x24: "#NUM!",
               0x2A: "#N/A"}


def old_biff_file(path):
    """Whether the file's stream begins with the BOF record of BIFF2, BIFF3 or BIFF4, or with the later id
    and a version below BIFF5's over a worksheet (as some producers write a worksheet file)."""
    try:
        data = biff_stream(path)
    except Exception:
        return False
    if len(data) < 8:
        return False
    rid, length = struct.unpack_from("<HH", data)
    if rid in (0x0009, 0x0209, 0x0409):
        return True
    version, kind = struct.unpack_from("<HH", data, 4)
    return rid == 0x0809 and length >= 4 and version < 0x0500 and kind == 0x0010


def old_formula_record(f, d):
    """(whether the cell of d holds a FORMULA record of a BIFF2 to BIFF4 worksheet file, the number,
    Boolean or error it caches as text, or None)."""
    pos = split_ref(d.where.rpartition("!")[2])
    if f.version not in (2, 3, 4) or f.is_xlsx or pos is None or not old_biff_file(f.path):
        return False, None
    try:
        data = biff_stream(f.path)
    except Exception:
        return False, None
    at, found, cached = 0, False, None
    while at + 4 <= len(data):
        rid, length = struct.unpack_from("<HH", data, at)
        body = data[at + 4:at + 4 + length]
        at += 4 + length
        # BIFF2: row, column, three bytes of cell attributes; BIFF3 and BIFF4: row, column, cell format.
        start = 7 if rid == 0x0006 else 6 if rid in (0x0206, 0x0406) else None
        if start is None or len(body) < start + 8 or struct.unpack_from("<HH", body) != (pos[1], pos[0]):
            continue
        found, cached = True, None
        result = body[start:start + 8]
        if result[6:8] != b"\xff\xff":
            cached = repr(struct.unpack_from("<d", result)[0])
        elif result[0] == 1:
            cached = "TRUE" if result[2] else "FALSE"
        elif result[0] == 2:
            cached = ERROR_CODES.get(result[2])
    return found, cached


def old_formula_lost(f, d):
    """A formula of a BIFF2 to BIFF4 worksheet file (the file's BOF says so, and the cell holds a FORMULA
    record), which the library reads without its text: LibreOffice's formula against none, or against the
    error the record caches written as a formula."""
    m = re.match(r"LO =.*, (?:lib|save) (no formula|=(#[A-Z0-9/!?]+))$", d.detail, re.S)
    if not m:
        return False
    found, cached = old_formula_record(f, d)
    return found and (m.group(2) is None or m.group(2) == cached)


def old_formula_cached(f, d):
    """A cell of a BIFF2 to BIFF4 worksheet file whose FORMULA record caches the value the library keeps (a
    number, a Boolean or an error), which LibreOffice calculates from the formula otherwise."""
    m = re.match(r"LO .*, (?:lib|save) (.*)$", d.detail, re.S)
    if not m:
        return False
    found, cached = old_formula_record(f, d)
    if not found:
        return False
    held = m.group(1)
    if cached is None or held.startswith("#"):
        return held == cached
    try:
        return float(held) == float(cached)
    except ValueError:
        return held.upper() == cached


def xls_embedded_objects(path, sheet):
    """The OBJ records of an .xls sheet that make a picture of the object of another program: a picture's
    (ftCmo of kind 8) that holds the object's formula (ftPictFmla), but for a control's (ftPioGrbit's fCtl)."""
    from ..referees.xlrd_side import sheet_records
    count = 0
    for name, rid, body in sheet_records(path):
        if name != sheet or rid != 0x005D or len(body) < 6 or struct.unpack_from("<HH", body)[0] != 0x15:
            continue
        at, kind = 0, struct.unpack_from("<H", body, 4)[0]
        while kind == 8 and at + 4 <= len(body):
            ft, cb = struct.unpack_from("<HH", body, at)
            if ft == 0x09:
                count += 1
                break
            if ft == 0x00 or ft == 0x08 and cb >= 2 and at + 6 <= len(body) and body[at + 4] & 0x10:
                break
            at += 4 + cb
    return count


def objects_read_as_pictures(f, d):
    """Pictures the library reads where the .xls sheet holds objects of other programs, which LibreOffice reads
    as objects: as many more pictures in the library's read as the file's sheet holds pictures of objects."""
    m = re.match(r"LO (\d+) pictures, lib (\d+)$", d.detail)
    sheet = d.where.rpartition("!")[0]
    if f.is_xlsx or not m or not sheet.startswith("'"):
        return False
    try:
        count = xls_embedded_objects(f.path, sheet[1:-1].replace("''", "'"))
    except Exception:
        return False
    return count > 0 and int(m.group(2)) - int(m.group(1)) == count


def bare_name(f, d):
    """The name of a difference of names, as the library reads it from the file (the save may hold it renamed)."""
    m = re.match(r"\w+ (.*), \w+ (.*)$", d.detail, re.S)
    name = d.where.rpartition("!")[2]
    if not m or m.group(1) != "None" or not f.lib_book:
        return name
    scope = d.where.rpartition("!")[0]
    scope = scope[1:-1] if scope.startswith("'") and scope.endswith("'") else scope
    return next((n for s, n in f.lib_book.names if s == scope and n != name and renamed_as(n, name)), name)


def renamed_for_grid(f, d):
    """A name of an .xls that the .xlsx save holds under another name (a cell of the .xlsx grid with "_" in front,
    characters a name may not hold made "_", more "_" in front while that is taken) and the same definition: the
    difference of the name under either of its names."""
    m = re.match(r"\w+ (.*), \w+ (.*)$", d.detail, re.S)
    if f.is_xlsx or not m or not f.xlsx_save or not f.lib_book:
        return False
    scope, _, name = d.where.rpartition("!")
    scope = scope[1:-1] if scope.startswith("'") and scope.endswith("'") else scope
    try:
        if f.save_book is None:
            f.save_book = book_from_xlsx(f.xlsx_save)
    except Exception:
        return False
    if m.group(2) == "None":
        text = f.lib_book.names.get((scope, name))
        saved = [t for (s, n), t in f.save_book.names.items() if s == scope and renamed_as(name, n)]
    elif m.group(1) == "None":
        text = next((t for (s, n), t in f.lib_book.names.items() if s == scope and renamed_as(n, name)), None)
        saved = [f.save_book.names.get((scope, name))]
    else:
        return False
    # The formulas calling a renamed name call it by its new name.
    bare = lambda t: re.sub(r"(?<![\w.])_+(?=[A-Z]{1,3}[0-9]+(?![\w(!]))", "", norm_formula(t))
    return text is not None and any(t is not None and bare(t) == bare(text) for t in saved)


def calls_renamed_name(f, d):
    """A formula of an .xls whose save calls a name the save holds renamed (renamed_for_grid): the save's text
    with each such name by its name in the file is the other read's."""
    m = re.match(r"(?:LO|lib) =(.*), save =(.*)$", d.detail, re.S)
    if f.is_xlsx or not m or not f.xlsx_save or not f.lib_book:
        return False
    try:
        if f.save_book is None:
            f.save_book = book_from_xlsx(f.xlsx_save)
    except Exception:
        return False
    bare = lambda t: re.sub(r"(?<![\w.])_+(?=[A-Z]{1,3}[0-9]+(?![\w(!]))", "", norm_formula(t) or "")
    renamed = {}
    for (scope, name), text in f.lib_book.names.items():
        for (s, saved), t in f.save_book.names.items():
            if s == scope and renamed_as(name, saved) and bare(t) == bare(text):
                renamed.setdefault(saved.upper(), name.upper())
    if not renamed:
        return False
    found = []

    def back(part):
        def one(n):
            found.append(n.group(0))
            return renamed[n.group(0).upper()]
        pattern = r"(?<![\w.!$'\]])(%s)(?![\w.(!])" % "|".join(re.escape(n) for n in sorted(renamed, key=len, reverse=True))
        return re.sub(pattern, one, part, flags=re.I)
    text = norm_formula(m.group(2)) or ""
    text = "".join(part if i % 2 else back(part) for i, part in enumerate(re.split(r'("(?:[^"]|"")*")', text)))
    return bool(found) and text == norm_formula(m.group(1))


def pivot_data_of_a_lost_table(f, d):
    """A cell of an .xls calling GETPIVOTDATA of a pivot table the .xlsx save leaves out (the save warns of the
    sheet's pivot table): LibreOffice calculates the save's call without the table. The call's reference lies
    in an area of the file's SXVIEW records, and the save caches the library's value."""
    sheet, _, ref = d.where.rpartition("!")
    sheet = sheet[1:-1].replace("''", "'") if sheet.startswith("'") and sheet.endswith("'") else sheet
    lib = f.lib_book.sheets.get(sheet) if f.lib_book and not f.is_xlsx and f.xlsx_save else None
    text = lib.formulas.get(ref) if lib is not None else None
    saved = saved_sheet(f, sheet) if text else None
    if saved is None or ref not in lib.cells or not same_value(saved.cells.get(ref, ("", None)), lib.cells[ref]):
        return False
    file_pivots(f)
    for m in re.finditer(r"(?<![\w.])GETPIVOTDATA\((?:\"(?:[^\"]|\"\")*\"|[^,()])*,(?:('?)((?:[^'!]|'')+)\1!)?"
                         r"\$?([A-Z]{1,3})\$?([0-9]+)(?![\w(!])", text, re.I):
        other = m.group(2).replace("''", "'") if m.group(2) else sheet
        at = (col_index(m.group(3).upper()), int(m.group(4)) - 1)
        left_out = 'leaves out the pivot table of sheet "%s"' % other
        if any(left_out in w for w in f.save_warnings.get("xlsx", [])) and any(
                c1 <= at[0] <= c2 and r1 <= at[1] <= r2 for c1, r1, c2, r2 in f.pivots.get(other, [])):
            return True
    return False


def xls_encryption(path):
    """The encryption an .xls file's FILEPASS record names ("XOR", "plain RC4", "CryptoAPI RC4"), or None."""
    try:
        data = biff_stream(path)
    except Exception:
        return None
    pos = 0
    while pos + 4 <= len(data):
        rid, length = struct.unpack_from("<HH", data, pos)
        body = data[pos + 4:pos + 4 + length]
        if rid == 0x002F:
            if len(body) < 4 or struct.unpack_from("<H", body)[0] == 0:
                return "XOR"
            return "plain RC4" if struct.unpack_from("<H", body, 2)[0] == 1 else "CryptoAPI RC4"
        if rid == 0x000A and pos:
            return None
        pos += 4 + length
    return None


def encrypted_package(path):
    """Whether the file is an encrypted .xlsx package (a compound file holding the encrypted package)."""
    try:
        import olefile
        if not olefile.isOleFile(path):
            return False
        with olefile.OleFileIO(path) as ole:
            return ole.exists("EncryptionInfo") and ole.exists("EncryptedPackage")
    except Exception:
        return False


def validation_in_extension(f, d):
    """A validation LibreOffice reads that the file keeps in its sheet's extension list (where the file's
    reaches the sheet's last row, LibreOffice's may end at a row of its own past the used cells)."""
    sheet, _, sqref = d.where.rpartition("!")
    sheet = sheet[1:-1]
    try:
        with zipfile.ZipFile(f.path) as z:
            wbpart = main_part(z)
            wb = ET.fromstring(z.read(wbpart))
            rels = rels_of(z, wbpart)
            sheets = children(child(wb, "sheets"), "sheet")
            part = next((rels.get(attr(s, "id"), ("", ""))[1] for s in sheets if s.get("name") == sheet), None)
            if not part:
                return False
            for el in ET.fromstring(z.read(part)).iter():
                # The extension list's validations name their cells in an sqref element of their own.
                if local(el.tag) == "dataValidation":
                    ref = next((c.text for c in el if local(c.tag) == "sqref"), None)
                    if ref is None:
                        continue
                    held, lo = areas(norm_sqref(ref)), areas(norm_sqref(sqref))
                    last = lambda a, b: a[3] == b[3] or a[3] < b[3] in (65535, 1048575)
                    if held and lo and len(held) == len(lo) and all(
                            a[:3] == b[:3] and last(a, b) for a, b in zip(lo, held)):
                        return True
    except Exception:
        return False
    return False


def name_offsets_on_the_xlsx_grid(f, d):
    """A name of an .xls whose relative references the .xlsx save writes as offsets from A1 on the .xlsx grid
    (one row up is row 1048576, one column left XFD) where the library's read of the file, and LibreOffice's,
    write them on the .xls grid (row 65536, column IV): taken back to the .xls grid, the save's text is the
    read's, or a difference an entry of LibreOffice's, openpyxl's or the file's own accepts."""
    m = re.match(r"(LO|lib) (.*), (save|openpyxl) (.*)$", d.detail, re.S)
    back = on_the_xls_grid(m.group(4)) if m and not f.is_xlsx else None
    if back is None:
        return False
    if norm_formula(back) == norm_formula(m.group(2)):
        return True
    from . import accepted  # the package's judge of every table, loaded by now
    stage = "xlsx" if m.group(1) == "LO" else "xlsx-opx" if m.group(3) == "openpyxl" else "xlsx-lib"
    return accepted(f, stage, Difference(d.kind, d.where, "%s %s, %s %s" % (m.group(1), m.group(2), m.group(3),
                                                                             back))) is not None


def readme_limits():
    """The limits of LIMITS whose words the README holds (a line changed there drops its entry)."""
    # Without the README every difference a limit covers would count as silent: the run cannot go on.
    path = os.path.join(ROOT, "README.md")
    try:
        with open(path, encoding="utf-8") as r:
            text = " ".join(r.read().split())
    except OSError as e:
        raise RuntimeError("cannot read the README's limits in %s: %s" % (path, e.strerror or e)) from e
    return [entry for entry in LIMITS if " ".join(entry[0].split()) in text]
