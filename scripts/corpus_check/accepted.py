"""The differences that are not the library's: the README's limits and LibreOffice's own ways, each
with the check that proves it in the file."""

import functools
import hashlib
import json
import math
import os
import re
import struct
import urllib.parse
import xml.etree.ElementTree as ET
import zipfile
import zlib

from .model import (KINDS, ROOT, STAGES, Difference, areas, areas_of, by_file_name, col_index, col_letters, link,
                    norm_formula, norm_sqref, norm_text, same_value, show, split_ref)
from .ooxml import book_from_xlsx, NS, REL_NS, attr, child, children, local, main_part, rels_of, rels_path, unescape_x
from .referees.libreoffice import text_import
from .referees.xlrd_side import (biff_stream, globals_records, pivot_areas_xls, stream_cached, supbook_texts, xlrd_cached,
                                  hyperlink_areas_xls, validation_areas_xls, xlrd_format,
                                  xlrd_names)


# Limits the README states, each with the words of its line: a difference it covers is not silent.
# Each entry: (words of the README line, stages, kinds, test of the workbook and the difference, which
# proves the difference is the one the line states).
LIMITS = [
    ("Formulas of BIFF2 to BIFF4 files", STAGES, ("formula",), lambda f, d: f.version in (2, 3, 4)),
    ("keep only their cached values", STAGES, ("formula",), lambda f, d: "TABLE(" in d.detail.upper()),
    ("Formulas of BIFF2 to BIFF4 files, and BIFF5 formulas whose tokens have no BIFF8 form, keep only their cached"
     " values", ("read", "xls", "xlsx"), ("value", "error"), lambda f, d: old_formula_cached(f, d)),
    ("written to an .xls with\nabsolute references", ("xls", "xls-lib"), ("name",),
     lambda f, d: d.detail.count("$") != 0),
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


# The error codes of a cached result, by their numbers.
ERROR_CODES = {0x00: "#NULL!", 0x07: "#DIV/0!", 0x0F: "#VALUE!", 0x17: "#REF!", 0x1D: "#NAME?", 0x24: "#NUM!",
               0x2A: "#N/A"}


def old_formula_cached(f, d):
    """A cell of a BIFF2 to BIFF4 worksheet file whose FORMULA record caches the value the library keeps (a
    number, a Boolean or an error), which LibreOffice calculates from the formula otherwise."""
    m = re.match(r"LO .*, (?:lib|save) (.*)$", d.detail, re.S)
    pos = split_ref(d.where.rpartition("!")[2])
    if f.version not in (2, 3, 4) or f.is_xlsx or not m or pos is None:
        return False
    try:
        data = biff_stream(f.path)
    except Exception:
        return False
    at, cached = 0, None
    while at + 4 <= len(data):
        rid, length = struct.unpack_from("<HH", data, at)
        body = data[at + 4:at + 4 + length]
        at += 4 + length
        # BIFF2: row, column, three bytes of cell attributes; BIFF3 and BIFF4: row, column, cell format.
        start = 7 if rid == 0x0006 else 6 if rid in (0x0206, 0x0406) else None
        if start is None or len(body) < start + 8 or struct.unpack_from("<HH", body) != (pos[1], pos[0]):
            continue
        result = body[start:start + 8]
        if result[6:8] != b"\xff\xff":
            cached = repr(struct.unpack_from("<d", result)[0])
        elif result[0] == 1:
            cached = "TRUE" if result[2] else "FALSE"
        elif result[0] == 2:
            cached = ERROR_CODES.get(result[2])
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
    from .referees.xlrd_side import sheet_records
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


def xlsx_cell_name(name):
    """Whether a name reads as a cell of the .xlsx grid ("ON2", "A70000", "A1")."""
    m = re.fullmatch(r"([A-Z]{1,3})([0-9]+)", name)
    return bool(m) and 0 < int(m.group(2)) <= 1048576 and col_index(m.group(1)) <= col_index("XFD")


def xlsx_name_of(name):
    """A name as the .xlsx save holds it, before the "_" put in front of one that is taken or a cell: each ASCII
    character that may not stand where it stands made "_" (a letter, "_" or "\\" first, then those, digits,
    "." and "?")."""
    valid = lambda i, c: ord(c) >= 0x80 or c.isalpha() or c in "_\\" or (i and (c.isdigit() or c in ".?"))  # noqa: E731
    return "".join(c if valid(i, c) else "_" for i, c in enumerate(name))


def bare_name(f, d):
    """The name of a difference of names, as the library reads it from the file (the save may hold it renamed)."""
    m = re.match(r"\w+ (.*), \w+ (.*)$", d.detail, re.S)
    name = d.where.rpartition("!")[2]
    if not m or m.group(1) != "None" or not f.lib_book:
        return name
    scope = d.where.rpartition("!")[0]
    scope = scope[1:-1] if scope.startswith("'") and scope.endswith("'") else scope
    return next((n for s, n in f.lib_book.names if s == scope and n != name and renamed_as(n, name)), name)


def renamed_as(name, saved):
    """Whether the .xlsx save may hold a name of the file (in capitals) under another name: the one its rule
    gives, "_" in front where that is a cell of the .xlsx grid, more while that is taken."""
    base = xlsx_name_of(name)
    return (base != name or xlsx_cell_name(base)) and saved != name and saved.endswith(base) and \
        not saved[:len(saved) - len(base)].strip("_")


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


# Differences that are LibreOffice's own, each checked in the file: (pattern of the file name, stages,
# kinds, pattern of the place, pattern of the detail, why). A difference they cover is listed as
# warned with its reason, not silent; anything else of the same file still counts.
RECALCULATED = "LibreOffice calculates the formula on loading; the file caches the value the library reads"


ACCEPTED = [
    (r"(^|[-_])49219\.xls$", ("read", "xlsx"), ("formula",), r"", r"^LO no formula, (lib|save) =#(NUM!|NAME\?)$",
     "LibreOffice drops a formula that is an error constant alone"),
    (r"(^|[-_])BooleanFunctionsTestCaseData\.xls$", ("read",), ("formula",), r"", r"^LO =#NAME\?, lib =a$",
     "LibreOffice replaces a name without a definition by #NAME? in the formula text"),
    (r"", ("read",), ("name",), r"", r"^LO #REF!, lib [^!]+!#REF!$",
     "LibreOffice drops the sheet of a deleted reference on a sheet (Sheet1!#REF!)"),
    (r"(^|[-_])testRVA\.xls$", ("read", "xls", "xlsx"), ("value",), r"^'Sheet1'!(G3[4-9]|G4[01]|A3[7-9]|A4[01]|A5[12])$",
     r"", "LibreOffice calculates the FREQUENCY formulas of this workbook (G34:G41, A37:A41, A51:A52) to other values"
     " than the file caches, and from one load to the next; the .xls save holds the file's tokens for them"),
    (r"^sheetjs_biff5_defined_names_simple\.xls$", ("read", "xls", "xlsx"), ("formula", "error"), r"^'Sheet1'!B2$",
     r"^LO (=#NAME\?-#NAME\?|#NAME\?), (lib|save) (=SHEETjs-SHEETjs|0)$",
     "LibreOffice finds neither the name token nor the external-name token of this BIFF5 file, both naming the"
     " sheet-level name SHEETjs (#NAME?); the file caches 0, the value of =SHEETjs-SHEETjs"),
]


def accepted(fr, stage, d):
    """Whose and why, of the ACCEPTED, LIBREOFFICE_OWN, OPENPYXL_OWN or FILE_OWN entry that covers d, or
    None."""
    name = os.path.basename(fr.path)
    for file, stages, kinds, where, detail, why in ACCEPTED:
        if (stage in stages and d.kind in kinds and re.search(file, name) and re.search(where, d.where)
                and re.search(detail, d.detail)):
            return "LibreOffice's own: " + why
    for why, stages, kinds, test in LIBREOFFICE_OWN:
        if stage in stages and d.kind in kinds and test(fr, d):
            return "LibreOffice's own: " + why
    for why, stages, kinds, test in OPENPYXL_OWN:
        if stage in stages and d.kind in kinds and test(fr, d):
            return "openpyxl's own: " + why
    for why, stages, kinds, test in FILE_OWN:
        if stage in stages and d.kind in kinds and test(fr, d):
            return "the file's own: " + why
    return None


# Differences that are LibreOffice's own, each with its reason: counted as warned, with the reason
# under the table's line, never silent. Each entry: (reason, stages, kinds, test of the file and the
# difference).
def unnamed_sheet(f, d):
    """LibreOffice names a sheet the file leaves unnamed "Sheet" and its number plus one (its new
    document's first sheet is still there when it names it); the library's warning gives the number."""
    for w in f.read_warnings:
        m = re.search(r'sheet (\d+) has no name: it is read as "', w)
        if m and d.where == "Sheet%d" % (int(m.group(1)) + 1) and "only in LO's read" in d.detail:
            return True
    return False


def xlsx_centred_across(f, sheet, row, first, last):
    """Whether every cell of Row from column First to Last of an .xlsx sheet has a cell format that centres it
    across the selection."""
    with zipfile.ZipFile(f.path) as z:
        rels = rels_of(z, main_part(z))
        part = next((t for kind, t in rels.values() if kind == "styles"), None)
        xfs = list(children(child(ET.fromstring(z.read(part)), "cellXfs"), "xf")) if part else []
    across = {i for i, xf in enumerate(xfs)
              if (child(xf, "alignment") is not None and child(xf, "alignment").get("horizontal") == "centerContinuous")}
    styles = {}
    for c in package_sheet(f.path, sheet).iter():
        pos = split_ref((c.get("r") or "").upper()) if local(c.tag) == "c" else None
        if pos and pos[1] == row and first <= pos[0] <= last:
            styles[pos[0]] = int(c.get("s", "0") or 0)
    return all(styles.get(k) in across for k in range(first, last + 1))


def merge_in_file(f, d):
    """A merged range of an .xlsx that LibreOffice's read has not (of a sheet of many it keeps the first
    thousand or so) and the library's has: the sheet's mergeCells hold it."""
    m = re.match(r"'(.*)'!([A-Z]+\d+:[A-Z]+\d+)$", d.where)
    if not m or not f.is_xlsx or "merged in lib's read only" not in d.detail:
        return False
    try:
        return m.group(2) in sheet_merges(f.path, m.group(1))
    except Exception:
        return False


@functools.lru_cache(maxsize=4)
def sheet_merges(path, sheet):
    """The merged ranges an .xlsx sheet's mergeCells hold (read once for the many a sheet may have)."""
    merges = children(child(package_sheet(path, sheet), "mergeCells"), "mergeCell")
    return frozenset((c.get("ref") or "").upper() for c in merges)


def centred_across(f, d):
    """A range of one row that LibreOffice merged whose cells the file centres across the selection
    (a format LibreOffice has not: it merges them instead)."""
    m = re.match(r"'(.*)'!([A-Z]+)(\d+):([A-Z]+)(\d+)$", d.where)
    if not m or "merged in LO's read only" not in d.detail or m.group(3) != m.group(5):
        return False
    if f.is_xlsx:
        try:
            return xlsx_centred_across(f, m.group(1), int(m.group(3)) - 1, col_index(m.group(2)),
                                       col_index(m.group(4)))
        except Exception:
            return False
    try:
        import xlrd
        if f.xlrd_book is None:
            f.xlrd_book = xlrd.open_workbook(f.path, formatting_info=True, on_demand=True)
        # A BIFF2 to BIFF4 worksheet file names no sheet: xlrd calls it "Sheet 1", the readers "Sheet1".
        single = f.version in (2, 3, 4) and f.xlrd_book.nsheets == 1
        sh = f.xlrd_book.sheet_by_index(0) if single else f.xlrd_book.sheet_by_name(m.group(1))
        row = int(m.group(3)) - 1
        return all(f.xlrd_book.xf_list[sh.cell_xf_index(row, c)].alignment.hor_align == 6
                   for c in range(col_index(m.group(2)), col_index(m.group(4)) + 1))
    except Exception:
        pass
    try:  # xlrd refuses some workbooks (a name of a relative area): the cells' formats from the stream
        formats = stream_cell_formats(f.path, m.group(1), int(m.group(3)) - 1)
        aligns = [body[6] & 7 for rid, body in globals_records(biff_stream(f.path)) if rid == 0x00E0 and len(body) > 6]
        return all(formats.get(c, len(aligns)) < len(aligns) and aligns[formats[c]] == 6
                   for c in range(col_index(m.group(2)), col_index(m.group(4)) + 1))
    except Exception:
        return False


def stream_cell_formats(path, sheet, row):
    """The cell format of each cell of a row of a BIFF5 or BIFF8 sheet, read from its cell records: column ->
    the index of its XF record."""
    formats = {}
    for rid, body in xls_sheet_substream(path, sheet) or ():
        if len(body) < 6 or struct.unpack_from("<H", body)[0] != row:
            continue
        if rid in (0x0006, 0x00D6, 0x00FD, 0x0201, 0x0203, 0x0204, 0x0205, 0x027E):
            col, xf = struct.unpack_from("<HH", body, 2)
            formats[col] = xf
        elif rid in (0x00BD, 0x00BE):  # MULRK (a format and a number each), MULBLANK (a format each)
            step = 6 if rid == 0x00BD else 2
            first = struct.unpack_from("<H", body, 2)[0]
            for i in range((len(body) - 6) // step):
                formats[first + i] = struct.unpack_from("<H", body, 4 + i * step)[0]
    return formats


def note_in_file(f, d):
    """A note LibreOffice's read of the file has not (it leaves out some notes of BIFF8 files, those of BIFF3
    files, and reads those of BIFF5 files without their text) and the library's has: xlrd reads it from the
    file with the library's text, or, in a file of BIFF2 to BIFF5, NOTE records hold that text."""
    m = re.match(r'LO null, (lib|save) (".*")$', d.detail, re.S)
    sheet, _, ref = d.where.rpartition("!")
    sheet = sheet[1:-1] if sheet.startswith("'") and sheet.endswith("'") else sheet
    pos = split_ref(ref)
    if not m or pos is None or f.is_xlsx:
        return False
    text = json.loads(m.group(2))
    try:
        if f.version in (2, 3, 4, 5):
            # A NOTE record holds up to 2048 characters of the text; the rest follows in NOTE records of
            # its own (BIFF2 to BIFF5 alike).
            data = biff_stream(f.path)
            return bool(text) and any(all(p.encode("cp1252") in data for p in re.findall(r"(?s).{1,2048}", t))
                                      for t in (text.replace("\n", nl) for nl in ("\n", "\r\n", "\r")))
        import xlrd
        if f.xlrd_book is None:
            f.xlrd_book = xlrd.open_workbook(f.path, formatting_info=True, on_demand=True)
        note = f.xlrd_book.sheet_by_name(sheet).cell_note_map.get((pos[1], pos[0]))
        return note is not None and norm_text(note.text).strip() == text
    except Exception:
        return False


def formula_texts(d):
    """The two normalised formula texts of a formula difference, or None."""
    m = re.match(r"LO =(.*), (?:lib|save) =(.*)$", d.detail, re.S)
    return (norm_formula(m.group(1)), norm_formula(m.group(2))) if m else None


# LibreOffice's own forms of formula texts, each a rewrite of the library's text into LibreOffice's.
LO_FUNCTION_NAMES = {"USDOLLAR": "DOLLAR", "DBCS": "JIS"}


def lo_formula_form(f, d):
    """A formula LibreOffice writes in a form of its own: it drops the error constants among a function's
    arguments but #N/A (ERROR.TYPE(#NULL!) is ERROR.TYPE()), writes a missing argument of IF as 0, calls
    USDOLLAR and DBCS by its names for them (DOLLAR, JIS) and HYPGEOMDIST by the newer function with the
    argument it implies, writes WEEKNUM's return type 1 where the file leaves it out, a name of the workbook
    itself without the "[0]!" the file gives it, a number in its shortest form (1.50 as 1.5), and names a
    function it does not know #NAME! (with its arguments or, a macro sheet's function, without them), or reads
    its call, and one of a name without a definition, as a list of #NAME? and the arguments)."""
    texts = formula_texts(d)
    if texts is None:
        return False
    lo, lib = texts
    lib = re.sub(r"(?<![\w.])IF\(([^()]*)\)",
                 lambda m: "IF(" + ",".join(a if a or i == 0 else "0" for i, a in enumerate(m.group(1).split(","))) + ")",
                 lib)
    lib = re.sub(r"(?<=[(,])#(NULL!|DIV/0!|VALUE!|NAME\?|NUM!)(?=[,)])", "", lib)
    lib = re.sub(r"(?<![\w.])(%s)\(" % "|".join(LO_FUNCTION_NAMES), lambda m: LO_FUNCTION_NAMES[m.group(1)] + "(",
                 lib)
    lib = re.sub(r"(?<![\w.])HYPGEOMDIST\(([^()]*)\)", r"HYPGEOM.DIST(\1,0)", lib)
    lib = re.sub(r"(?<![\w.])WEEKNUM\(([^(),]*)\)", r"WEEKNUM(\1,1)", lib)
    lib = re.sub(r"(?<![\w.\]'])\[0\]!(?=[A-Z_\\])", "", lib)
    # Outside string literals, a number with a point or an exponent.
    lib = "".join(part if i % 2 else re.sub(r"(?<![\w.$:!])(\d+\.\d*(?:E[+-]?\d+)?|\d+E[+-]?\d+)(?![\w.(:!])",
                                           lambda m: "%.15G" % float(m.group(1)), part, flags=re.I)
                  for i, part in enumerate(re.split(r'("(?:[^"]|"")*")', lib)))
    call = r"[A-Z_][A-Z0-9._]*\("
    # A call it writes without its arguments ("#NAME!()"): those of the library's call, parentheses nested three
    # deep at most.
    inner = r"[^()]*"
    for _ in range(3):
        inner = r"[^()]*(?:\(%s\)[^()]*)*" % inner
    pattern = re.escape(lo).replace(re.escape("#NAME!()"), "(?<![\\w.])" + call + inner + r"\)")
    pattern = pattern.replace(re.escape("#NAME!("), call).replace(re.escape("(#NAME?,"), "(?<![\\w.])" + call)
    return re.fullmatch(pattern, lib) is not None


def lo_form_of_the_save(f, d):
    """A formula LibreOffice writes in a form of its own (lo_formula_form) as it reads the .xlsx save, where it
    writes the formula as the file holds it: the save's package holds the formula of LibreOffice's read of the
    file."""
    m = re.match(r"LO =(.*), save =(.*)$", d.detail, re.S)
    sheet, _, ref = d.where.rpartition("!")
    sheet = sheet[1:-1].replace("''", "'") if sheet.startswith("'") and sheet.endswith("'") else sheet
    saved = saved_sheet(f, sheet) if m and not f.is_xlsx and f.xlsx_save else None
    if saved is None or norm_formula(saved.formulas.get(ref)) != norm_formula(m.group(1)):
        return False
    return lo_formula_form(f, Difference("formula", d.where, "LO =%s, lib =%s" % (m.group(2), m.group(1))))


def lo_name_form(f, d):
    """A name's definition LibreOffice writes in a form of its own, as it writes a formula (lo_formula_form): a
    call of a function it does not know (a macro sheet's GET.WORKSPACE(37)) as #NAME!() without its arguments."""
    m = re.match(r"LO (.*), (lib|save) (.*)$", d.detail, re.S)
    if not m or "None" in (m.group(1), m.group(3)):
        return False
    return lo_formula_form(f, Difference("formula", d.where, "LO =%s, %s =%s" % m.group(1, 2, 3)))


def lo_unknown_function_value(f, d):
    """A formula calling a function LibreOffice does not know (a macro sheet's ERROR, GOTO), which it calculates
    on loading as #NAME?: its formula of the file names the function #NAME! (lo_formula_form), and the library
    reads the value xlrd (or, on a sheet xlrd leaves out, the cell's record) reads from the file."""
    m = re.match(r"LO #NAME\?, lib (.*)$", d.detail, re.S)
    sheet, _, ref = d.where.rpartition("!")
    sheet = sheet[1:-1].replace("''", "'") if sheet.startswith("'") and sheet.endswith("'") else sheet
    lo = f.lo_book.sheets.get(sheet) if m and f.lo_book and not f.is_xlsx else None
    lib = f.lib_book.sheets.get(sheet) if lo is not None and f.lib_book else None
    if lib is None or "#NAME!(" not in (lo.formulas.get(ref) or "") or ref not in lib.formulas or ref not in lib.cells:
        return False
    cached = xlrd_cached(f, sheet, ref) or stream_cached(f, sheet, ref)
    return cached is not None and same_value(cached, lib.cells[ref]) and lo_formula_form(
        f, Difference("formula", d.where, "LO =%s, lib =%s" % (lo.formulas[ref], lib.formulas[ref])))


def link_number_kept(f, d):
    """A formula calling a function of another workbook (an add-in's: [1]!LUCANET("Ist")) whose link
    LibreOffice leaves out of its export, keeping the link's number: the file's formula is LibreOffice's,
    and its link of that number names the library's workbook."""
    m = re.match(r"LO =(.*), lib =(.*)$", d.detail, re.S)
    sheet, _, ref = d.where.rpartition("!")
    sheet = sheet[1:-1] if sheet.startswith("'") and sheet.endswith("'") else sheet
    held = file_sheet(f, sheet) if m and f.is_xlsx and re.search(r"\[\d+\]", m.group(1)) else None
    if held is None or norm_formula(held.formulas.get(ref)) != norm_formula(m.group(2)):
        return False
    return norm_formula(by_file_name(f.file_book.links)(m.group(1))) == norm_formula(m.group(2))


def name_through_missing_path(f, d):
    """A name into another workbook that LibreOffice leaves out where the file's link to that workbook has
    lost its path (its relationship typed xlPathMissing): the file's name refers through such links alone."""
    scope, _, name = d.where.rpartition("!")
    scope = scope[1:-1] if scope.startswith("'") and scope.endswith("'") else scope
    if not f.is_xlsx or not d.detail.startswith("LO None, lib "):
        return False
    try:
        with zipfile.ZipFile(f.path) as z:
            wbpart = main_part(z)
            wb, rels = ET.fromstring(z.read(wbpart)), rels_of(z, wbpart)
            missing = set()
            for n, e in enumerate(children(child(wb, "externalReferences"), "externalReference"), 1):
                part = rels.get(attr(e, "id"), ("", ""))[1]
                if any(kind == "xlPathMissing" for kind, _ in rels_of(z, part).values()):
                    missing.add(n)
            order = [s.get("name") for s in children(child(wb, "sheets"), "sheet")]
            for e in children(child(wb, "definedNames"), "definedName"):
                local_id = e.get("localSheetId")
                held = order[int(local_id)] if local_id and local_id.isdigit() and int(local_id) < len(order) else ""
                if e.get("name", "").upper() == name.upper() and held == scope:
                    numbers = {int(n) for n in re.findall(r"\[(\d+)\]", e.text or "")}
                    return bool(numbers) and numbers <= missing
    except Exception:
        return False
    return False


def whole_area(ref):
    """The area of a range ("B2:C3", whole columns "B:D", whole rows "2:4") as (first column, first row,
    last column, last row) of the .xlsx grid, from 0, or None."""
    ref = ref.replace("$", "")
    m = re.fullmatch(r"([A-Z]{1,3}):([A-Z]{1,3})", ref)
    if m:
        return (col_index(m.group(1)), 0, col_index(m.group(2)), 1048575)
    m = re.fullmatch(r"(\d+):(\d+)", ref)
    if m:
        return (0, int(m.group(1)) - 1, 16383, int(m.group(2)) - 1)
    ends = [split_ref(x) for x in ref.split(":")]
    return None if None in ends or len(ends) > 2 else ends[0] + ends[-1]


def whole_merge(f, d):
    """A merged range an .xlsx file writes as whole columns or rows ("A:A", "2:4"), which LibreOffice leaves
    out of its read of the file (it reads the save's, written by its cells)."""
    sheet, _, ref = d.where.rpartition("!")
    sheet = sheet[1:-1].replace("''", "'") if sheet.startswith("'") and sheet.endswith("'") else sheet
    if not f.is_xlsx or d.detail not in ("merged in lib's read only", "merged in save's read only"):
        return False
    try:
        held = whole_merges(f.path, sheet)
    except Exception:
        return False
    area = whole_area(ref)
    return area is not None and area in held


@functools.lru_cache(maxsize=4)
def whole_merges(path, sheet):
    """The areas of the merged ranges an .xlsx sheet writes as whole columns or rows, read once for all the
    differences of a sheet (one of 50,000 merges has as many)."""
    with zipfile.ZipFile(path) as z:
        part = sheet_part(z, sheet)
        held = [e.get("ref", "") for e in ET.fromstring(z.read(part)).iter() if local(e.tag) == "mergeCell"] \
            if part else []
    return frozenset(whole_area(h) for h in held if re.fullmatch(r"\$?([A-Z]{1,3}|\d+):\$?([A-Z]{1,3}|\d+)", h))


def structured_reference_form(f, d):
    """A formula with a reference to a table's column ([Сумма]) that LibreOffice writes in a form of its
    own (the name in lower case, a parenthesis more at the end): the file's formula is the library's."""
    m = re.match(r"LO =(.*), lib =(.*)$", d.detail, re.S)
    sheet, _, ref = d.where.rpartition("!")
    sheet = sheet[1:-1].replace("''", "'") if sheet.startswith("'") and sheet.endswith("'") else sheet
    held = file_sheet(f, sheet) if m and f.is_xlsx and "[" in m.group(2) else None
    if held is None or norm_formula(held.formulas.get(ref)) != norm_formula(m.group(2)):
        return False
    bare = lambda text: norm_formula(text).casefold().rstrip(")")
    return bare(m.group(1)) == bare(m.group(2))


def cut_text(f, d):
    """A text longer than a cell holds in LibreOffice (32767 characters), which it cuts there."""
    m = re.match(r'LO (".*"), lib (".*")$', d.detail, re.S)
    if not m:
        return False
    lo, lib = json.loads(m.group(1)), json.loads(m.group(2))
    return len(lib) > 32767 and lo == lib[:len(lo)] and len(lo) >= 32767 - 2


def dropped_name(f, d):
    """A name of the file LibreOffice leaves out: the names of a custom view (Z_<id>_.wvu.FilterData and
    the like) and names its syntax does not allow (a backslash in them, a digit first)."""
    scope, _, name = d.where.rpartition("!")
    if not d.detail.startswith("LO None, ") or d.detail.endswith(" None"):
        return False
    return (re.fullmatch(r"Z_[0-9A-F_]+_\.WVU\.[A-Z_]+", name) is not None or "\\" in name
            or name[:1].isdigit())


def renamed_name(f, d):
    """A name LibreOffice renames, its characters that are neither letters, digits nor "_" turned into "_" (or
    but a first one, "?" kept): the library reads the file's name with the same definition."""
    scope, _, name = d.where.rpartition("!")
    scope = scope[1:-1] if scope.startswith("'") and scope.endswith("'") else scope
    m = re.match(r"LO (.*), (lib|save) None$", d.detail, re.S)
    if not m or not f.lib_book:
        return False
    for (s, n), text in f.lib_book.names.items():
        if s == scope and n != name and name in lo_names_of(n) and norm_formula(text) == norm_formula(
                m.group(1)):
            return True
    return False


def renamed_by_lo(f, d):
    """A name LibreOffice holds under another name, its characters that are neither letters, digits nor "_"
    turned into "_" ("W.SHOP" as W_SHOP): its read of the file has that name, of the same scope, with the
    library's definition."""
    scope, _, name = d.where.rpartition("!")
    m = re.match(r"LO None, (?:lib|save) (.*)$", d.detail, re.S)
    if not m or not f.lo_book:
        return False
    renamed = re.sub(r"[^\w]", "_", name)
    text = f.lo_book.names.get((scope[1:-1] if scope.startswith("'") and scope.endswith("'") else scope, renamed))
    return renamed != name and text is not None and norm_formula(text) == norm_formula(m.group(1))


def lo_print_areas(f, d):
    """The print areas of an .xls file that it holds for the workbook or repeats for a sheet (NAME records of the
    built-in Print_Area): LibreOffice leaves out one of the workbook (it prints each sheet by the sheet's own) and
    joins those of a sheet into one list of areas, each on the sheet itself, where the library reads the last.
    It leaves out print titles held for the workbook (Print_Titles of no sheet) as well."""
    m = re.match(r"LO (.*), (?:lib|save) (.*)$", d.detail, re.S)
    scope, _, name = d.where.rpartition("!")
    scope = scope[1:-1].replace("''", "'") if scope.startswith("'") and scope.endswith("'") else scope
    if not m or f.is_xlsx or not f.lib_book or m.group(2) == "None":
        return False
    if name == "_XLNM.PRINT_TITLES" and not scope:
        try:
            return m.group(1) == "None" and 0 in print_area_scopes(biff_stream(f.path), 0x07)
        except Exception:
            return False
    if name != "_XLNM.PRINT_AREA":
        return False
    try:
        sheets = list(f.lib_book.sheets)
        held = print_area_scopes(biff_stream(f.path)).count(sheets.index(scope) + 1 if scope else 0)
    except Exception:
        return False
    if not scope:
        return held > 0 and m.group(1) == "None"
    lo = split_list(norm_formula(m.group(1)))
    return held > 1 and len(lo) == held and cells_of(lo[-1]) == cells_of(m.group(2))


def print_area_scopes(data, code=0x06):
    """The scope (0 the workbook, else the sheet's number from 1) of each NAME record of a built-in name (code
    0x06 Print_Area, 0x07 Print_Titles) in an .xls stream's globals, read from the records (xlrd refuses some
    such names)."""
    biff8 = data[4:6] == b"\x00\x06"
    out = []
    for rid, body in globals_records(data):
        if rid != 0x0018 or len(body) < 16 or not struct.unpack_from("<H", body)[0] & 0x20:
            continue
        # BIFF8 puts an option byte before the name, whose first character is the built-in code.
        if (body[15] if biff8 else body[14]) == code:
            out.append(struct.unpack_from("<H", body, 8)[0])
    return out


def xls_name_records(path):
    """(name, options, definition's tokens) of each NAME record in a BIFF5 or BIFF8 stream's globals (a BIFF5
    name is the code page's bytes, a BIFF8 one a string with its flags byte first)."""
    data = biff_stream(path)
    if data[4:6] not in (b"\x00\x05", b"\x00\x06"):
        return []
    biff8 = data[4:6] == b"\x00\x06"
    out = []
    for rid, body in globals_records(data):
        if rid != 0x0018 or len(body) < (15 if biff8 else 14):
            continue
        options, cch, cce = struct.unpack_from("<HxBH", body)
        wide = biff8 and body[14] & 0x01
        start = 15 if biff8 else 14
        end = start + cch * (2 if wide else 1)
        name = body[start:end].decode("utf-16-le" if wide else "latin-1", "replace")
        out.append((name, options, body[end:end + cce]))
    return out


def future_placeholder_name(f, d):
    """A name that stands for a function newer than the format (_xlfn.) or a parameter of a LAMBDA (_xlpm.),
    which LibreOffice drops from an .xls: the file's NAME record holds it hidden, defined as #NAME? alone."""
    name = d.where.rpartition("!")[2]
    if f.is_xlsx or not re.match(r"_XL(FN|PM)\.", name) or not re.fullmatch(r"LO None, (lib|save) #NAME\?", d.detail):
        return False
    try:
        records = xls_name_records(f.path)
    except Exception:
        return False
    return any(n.upper() == name and options & 0x01 and tokens == b"\x1c\x1d" for n, options, tokens in records)


def split_list(text):
    """The items of a list of areas ("A!$A$1,'B,C'!$B$2"), commas inside quotes or brackets kept."""
    items, depth, quoted, start = [], 0, False, 0
    for i, c in enumerate(text):
        if c == "'":
            quoted = not quoted
        elif not quoted and c in "[(":
            depth += 1
        elif not quoted and c in "])":
            depth -= 1
        elif c == "," and not quoted and depth == 0:
            items.append(text[start:i])
            start = i + 1
    return items + [text[start:]]


def text_without_point(f, d):
    """A text of TEXT() that LibreOffice calculated again on reading: its number format leaves out a
    decimal point no digit follows ("4.%" as the file holds it is "4%")."""
    m = re.match(r'LO "(.*)", lib "(.*)"$', d.detail, re.S)
    sheet, _, ref = d.where.rpartition("!")
    sh = f.lib_book.sheets.get(sheet.strip("'")) if f.lib_book else None
    if not m or sh is None or "TEXT(" not in (sh.formulas.get(ref) or "").upper():
        return False
    return re.sub(r"(\d)\.(?!\d)", r"\1", m.group(2)) == m.group(1)


def names_read_alike(f, d):
    """xlrd reads the names of the file and of the library's .xls save alike (text, scope, tokens, and
    the linked workbooks and sheets they go through), but LibreOffice reads them otherwise: it numbers
    the linked workbooks of a name its own way (and takes another file's name for the reference), and
    renames names that are no valid names ("?__POINT"), so that two of them may come out alike."""
    if f.is_xlsx or not f.xls_save:
        return False
    if f.names_alike is None:
        try:
            f.names_alike = xlrd_names(f.path) == xlrd_names(f.xls_save)
        except Exception:
            f.names_alike = False
    return f.names_alike


# The 3-D tokens of BIFF8 (reference, area, deleted reference and area, in their three classes), whose
# bytes 1 and 2 number an EXTERNSHEET entry; an external name's token (in its three classes) numbers one
# the same way.
TOKENS_3D = {0x3A, 0x3B, 0x3C, 0x3D, 0x5A, 0x5B, 0x5C, 0x5D, 0x7A, 0x7B, 0x7C, 0x7D}
TOKENS_NAMEX = {0x39, 0x59, 0x79}


# Tokens a name's reference may follow (a volatile or other plain attribute, the head of a list of areas):
# their lengths.
TOKENS_BEFORE_REFERENCE = {0x19: 4, 0x26: 7, 0x46: 7, 0x66: 7, 0x29: 3, 0x49: 3, 0x69: 3}


def first_reference(tokens):
    """The name's tokens from its first one that is no attribute or head of a list of areas."""
    at = 0
    while at < len(tokens) and tokens[at] in TOKENS_BEFORE_REFERENCE and not (
            tokens[at] == 0x19 and at + 1 < len(tokens) and tokens[at + 1] & 0x04):
        at += TOKENS_BEFORE_REFERENCE[tokens[at]]
    return tokens[at:]


def link_file(path):
    """The file name of a SUPBOOK's path: after the mark (0x01) of an encoded path, 0x01 is followed by a
    drive letter (or "@", a server) and 0x05 by a URL's length, neither of them part of the name; 0x01 to
    0x08 part the folders."""
    if path.startswith("\x01"):
        path = re.sub(r"[\x01\x05].", "\x03", path[1:], flags=re.S)
    return re.split(r"[\x01-\x08]", path)[-1]


def name_references(f, d):
    """Of each name of the difference's text whose first reference is a 3-D one or an external name (after an
    attribute or the head of a list of areas), as xlrd reads the file's tables: the file name of the SUPBOOK
    its EXTERNSHEET entry points to, the entry, the book's tables and the name's tokens."""
    if f.xlrd_names is None:
        f.xlrd_names = xlrd_names(f.path)
    names, sheets, links = f.xlrd_names
    name = d.where.rpartition("!")[2]
    for text, _, tokens in names:
        # LibreOffice renames a name that is no valid name.
        first = first_reference(tokens)
        if name not in lo_names_of(text) or not first or first[0] not in TOKENS_3D | TOKENS_NAMEX:
            continue
        book, entry_first, _ = sheets[int.from_bytes(first[1:3], "little")]
        path = links[book][1][0] if links[book][1] else ""
        yield link_file(path), entry_first, links[book], first, tokens


def name_links(f, d):
    """Of each name as name_references finds it: the SUPBOOK's file name, the entry's first sheet, the book's
    count of sheets and the first reference's token."""
    try:
        return [(file, first, int.from_bytes(book[0], "little"), ref[0])
                for file, first, book, ref, _ in name_references(f, d)]
    except Exception:
        return []


def reference_tokens(tokens):
    """The ids of the 3-D references and external names of a name's tokens, in order (the items of a list of
    areas), or None where a token is another (an operator but union, a function)."""
    sizes = {0x3A: 7, 0x3B: 11, 0x3C: 7, 0x3D: 11, 0x39: 7}  # by the reference class's id
    out, at = [], 0
    while at < len(tokens):
        t = tokens[at]
        if t in TOKENS_BEFORE_REFERENCE and not (t == 0x19 and at + 1 < len(tokens) and tokens[at + 1] & 0x04):
            at += TOKENS_BEFORE_REFERENCE[t]
        elif t in (0x10, 0x15):
            at += 1
        elif t & 0x60 and (t & 0x1F | 0x20) in sizes:
            out.append(t)
            at += sizes[t & 0x1F | 0x20]
        else:
            return None
    return out


def name_token_lists(f, d):
    """Of each name as name_references finds it, the file name of the SUPBOOK of its first reference's
    EXTERNSHEET entry and the ids of all its references (reference_tokens)."""
    try:
        return [(file, reference_tokens(tokens)) for file, _, _, _, tokens in name_references(f, d)]
    except Exception:
        return []


def names_file(text, file):
    """Whether a reference's text names a workbook's file in brackets, its blanks, case and quotes aside (a
    quote of the file name is doubled in a quoted reference; a file at a drive's root is bracketed with the
    drive, "[A:\\b.xls]"; LibreOffice writes the name URL-encoded)."""
    plain = lambda t: re.sub(r"['\s]", "", urllib.parse.unquote(t)).upper()
    return bool(file) and re.search(r"\[(?:[^\]]*\\)?%s\]" % re.escape(plain(file)), plain(text)) is not None


def lo_name_of(name):
    """The name LibreOffice gives a name of an .xls that is no valid name: a first character other than a
    letter or "_" made "_", and each other one other than a letter, digit, "_" or "?"."""
    return "".join(c if c.isalpha() or c == "_" or (i and (c.isalnum() or c == "?")) else "_"
                   for i, c in enumerate(name))


def lo_names_of(name):
    """The names LibreOffice may read a name of an .xls as, in capitals (the library's picture's form)."""
    return {name.upper(), re.sub(r"[^\w]", "_", name).upper(), lo_name_of(name).upper()}


def cells_of(text):
    """A reference's text without its workbooks and sheets: the cells, functions and constants it holds."""
    book = r"(?:(?<![^(,+\-*/^&=<>;{])[^,(\[\"]*)?\[[^\]]*\](?:[^!\[]*!)?"
    sheet = r"(?<![^(,+\-*/^&=<>;{])(?!#REF!)[^!:(),+\-*/^&=<>;{}\[\]\"]+!"
    return re.sub(book + "|" + sheet, "", norm_formula(text) or "")


def lo_other_book(f, d):
    """A name into another workbook that LibreOffice reads through another SUPBOOK than the one its
    EXTERNSHEET entry gives, renaming it where it is no valid name (the difference is then one under each
    name): the library's read names the file of the entry's SUPBOOK (as xlrd reads the tables),
    LibreOffice's another, and both the same cells, but where the token is a deleted reference, which the
    library reads as #REF! and LibreOffice as a cell of the token's unused bytes."""
    m = re.match(r"LO (.*), lib (.*)$", d.detail, re.S)
    if f.is_xlsx or not m or "None" == m.group(1) == m.group(2):
        return False
    scope, _, name = d.where.rpartition("!")
    scope = scope[1:-1] if scope.startswith("'") and scope.endswith("'") else scope
    renamed = lambda book: [text for (s, n), text in (book.names.items() if book else ())
                            if s == scope and n != name and name in lo_names_of(n)]
    los = [m.group(1)] if m.group(1) != "None" else [
        text for (s, n), text in (f.lo_book.names.items() if f.lo_book else ())
        if s == scope and n != name and n in lo_names_of(name)]
    libs = [m.group(2)] if m.group(2) != "None" else renamed(f.lib_book)
    links = [(file, token) for file, _, _, token in name_links(f, d) if file]
    if any(names_file(lib, file) and (not names_file(lo, file) or token in TOKENS_3D_DELETED) and
           (cells_of(lib) == cells_of(lo) or (cells_of(lib) == "#REF!" and token in TOKENS_3D_DELETED))
           for lo in los for lib in libs for file, token in links):
        return True

    # A list of areas, item by item with its token; an external name LibreOffice renames where it is no valid
    # name ("Macro.tri_version" as "Macro_tri_version").
    def alike(lo, lib, token):
        a, b = cells_of(lib), cells_of(lo)
        return a == b or (a == "#REF!" and token in TOKENS_3D_DELETED) or (token in TOKENS_NAMEX and lo_name_of(a) == b)
    return any(tokens and names_file(lib, file) and not names_file(lo, file) and
               len(split_list(lo)) == len(split_list(lib)) == len(tokens) and
               all(alike(a, b, t) for a, b, t in zip(split_list(lo), split_list(lib), tokens))
               for lo in los for lib in libs for file, tokens in name_token_lists(f, d) if file)


def link_names(data):
    """Of each SUPBOOK of a BIFF8 record stream, in order: the file name of its path, its sheets' names and
    its EXTERNNAME records' names in capitals, each with the 1-based number of the sheet it is local to (0 for
    the book's own)."""
    out = []
    for rid, body in globals_records(data):
        if rid == 0x01AE:
            texts = supbook_texts(body)
            # A file given by a URL or with folders in its name: the file alone.
            out.append((re.split(r"[/\\]", link_file(texts[0]))[-1] if texts else "", tuple(texts[1:]), set()))
        elif rid == 0x0023 and out and len(body) >= 8:
            count, wide = body[6], body[7] & 1
            name = body[8:8 + count * (2 if wide else 1)].decode("utf-16-le" if wide else "latin-1", "replace")
            out[-1][2].add((struct.unpack_from("<H", body, 2)[0], name.upper()))
    return out


# A name of another workbook local to one of its sheets in a formula's text (no cell or column of it): its
# book (a file with its folder before it, or a link number), sheet and name.
LINKED_SHEET_NAME = re.compile(r"'?(?:[^'\[(,+\-*/^&=<>;{]*)\[([^\]]+)\]((?:[^'!]|'')+)'?!"
                               r"(?![A-Za-z]{1,3}\$?\d+(?![\w.]))([A-Za-z_\\][\w.?\\]*)(?![\w.(!:])")


def lo_link_name_form(f, d):
    """A name of another workbook local to one of its sheets ("[b.xls]Prices!Rate"), which LibreOffice reads
    from an .xls as "#NAME!Rate": the library's read of the cell's formula, or the .xlsx save's (which
    LibreOffice reads back as the save holds it, the book by its number), is LibreOffice's read of the file
    but for each such name's book and sheet, and the file's SUPBOOK of that book holds that name local to
    that sheet."""
    m = re.match(r"LO (.*), (lib|save) (.*)$", d.detail, re.S)
    if f.is_xlsx or not m or "#NAME!" not in m.group(1).upper():
        return False
    ours = m.group(3)
    if m.group(2) == "save":
        sheet, _, ref = d.where.rpartition("!")
        sh = saved_sheet(f, sheet[1:-1].replace("''", "'") if sheet.startswith("'") else sheet) \
            if f.xlsx_save else None
        books = lambda t: re.sub(r"\[[^\]]*\]", "[]", norm_formula(t) or "")
        if sh is None or ref not in sh.formulas or books(sh.formulas[ref]) != books(ours):
            return False
        ours = sh.formulas[ref]
    try:
        if f.link_names is None:
            f.link_names = link_names(biff_stream(f.path))
    except Exception:
        return False
    found = []

    def as_lo(n):
        book, sheet, name = n.group(1), n.group(2).replace("''", "'").upper(), n.group(3).upper()
        book = os.path.basename(urllib.parse.unquote(book).replace("\\", "/")).upper()
        found.append(any(file.upper() == book and sheet in [s.upper() for s in sheets] and
                         ([s.upper() for s in sheets].index(sheet) + 1, name) in names
                         for file, sheets, names in f.link_names))
        return "#NAME!" + n.group(3)
    ours = LINKED_SHEET_NAME.sub(as_lo, ours)
    return bool(found) and all(found) and norm_formula(ours) == norm_formula(m.group(1))


# A name of another workbook in a formula's text, of the book's own ("[b.xls]!Costs") or local to a sheet
# of it: its book, sheet (empty for the book's) and name.
LINKED_NAME = re.compile(r"\[([^\]]+)\]((?:[^'!]|'')*)'?!(?![A-Za-z]{1,3}\$?\d+(?![\w.]))([A-Za-z_\\][\w.?\\]*)"
                         r"(?![\w.(!:])")
def link_name_cells(f, sheet):
    """The cells of a sheet of the .xlsx save whose formula calls a name of a linked workbook that the file's
    SUPBOOK of that book holds (for the sheet of that book the call names, or for the book), or that take
    their value from such a cell of the sheet through a reference or a name."""
    if sheet in f.link_name_cells:
        return f.link_name_cells[sheet]
    cells, sh = set(), saved_sheet(f, sheet) if f.xlsx_save else None
    try:
        if f.link_names is None:
            f.link_names = link_names(biff_stream(f.path))
    except Exception:
        sh = None

    def of_link(m):
        book = os.path.basename(urllib.parse.unquote(m.group(1)).replace("\\", "/")).upper()
        sheet_, name = m.group(2).replace("''", "'").upper(), m.group(3).upper()
        return any(file.upper() == book and (sheet_ in [s.upper() for s in sheets] or not sheet_) and
                   ([s.upper() for s in sheets].index(sheet_) + 1 if sheet_ else 0, name) in names
                   for file, sheets, names in f.link_names)
    if sh is not None:
        calling = {ref for ref, text in sh.formulas.items() if any(of_link(m) for m in LINKED_NAME.finditer(text))}
        cells = taking_values(sh, sheet, f.save_book.names, calling)
    f.link_name_cells[sheet] = cells
    return cells


def lo_link_name_value(f, d):
    """A cell of the .xlsx save that calls a name of a linked workbook ("[b.xls]!Costs", "[b.xls]Prices!Rate"),
    or takes its value from such a cell of its sheet, which LibreOffice calculates as #NAME? reading the save
    (it reads the file's, from its SUPBOOK): the file's SUPBOOK holds the name and the save caches the value
    xlrd (or, where xlrd refuses the file, the cell's record) reads from the file."""
    if f.is_xlsx or not f.xlsx_save or not re.match(r"LO .*, save #NAME\?$", d.detail, re.S):
        return False
    sheet, _, ref = d.where.rpartition("!")
    sheet = sheet[1:-1].replace("''", "'") if sheet.startswith("'") and sheet.endswith("'") else sheet
    sh = saved_sheet(f, sheet)
    cached = xlrd_cached(f, sheet, ref) or stream_cached(f, sheet, ref)
    return sh is not None and ref in sh.cells and cached is not None and same_value(cached, sh.cells[ref]) and \
        ref in link_name_cells(f, sheet)


def sheet_gone_in_link(f, d):
    """A name through an EXTERNSHEET entry of another workbook whose sheet is gone (0xFFFF) or that names
    none of the book's sheets, which LibreOffice reads without a sheet ("'[b.xls]'!$A$1") where the
    library names the sheet #REF, its .xlsx save too ("'[1]#REF'!$A$1"): the texts are alike but for it."""
    m = re.match(r"LO (.*), (?:lib|save) (.*)$", d.detail, re.S)
    if f.is_xlsx or not m or "#REF'!" not in m.group(2):
        return False
    ours = norm_formula(m.group(2).replace("#REF'!", "'!"))
    return ours == norm_formula(m.group(1)) and any(file and first >= count and token in TOKENS_3D
                                                    for file, first, count, token in name_links(f, d))


# The deleted 3-D tokens of BIFF8 (reference and area, in their three classes).
TOKENS_3D_DELETED = {0x3C, 0x3D, 0x5C, 0x5D, 0x7C, 0x7D}


def dropped_deleted_link(f, d):
    """A name whose reference is deleted (its token a deleted 3-D reference, into another workbook or on a
    sheet of this one, or one through an entry whose sheet is gone), which LibreOffice leaves out of an
    .xls; the library's read and save hold the deleted reference."""
    m = re.match(r"LO None, (?:lib|save) (.*)$", d.detail, re.S)
    # LibreOffice reads the save's "[1]Sheet!#REF!" with the link's file for the number.
    if f.is_xlsx or not m or not re.fullmatch(r"(?:\[[^\]]*\][^!]*!)?#REF!", norm_formula(m.group(1))):
        return False
    # A reference through an entry whose sheet is gone (0xFFFF) reads as #REF! too.
    return any(token in TOKENS_3D_DELETED or first == 0xFFFF for _, first, _, token in name_links(f, d))


def saved_as_read(f, scope, name):
    """Whether the library's .xlsx save holds a name as its read of the file does (each link number taken
    to the file name of the save's link part of that number), under the file's name or the one the save gives
    a name a package's name may not be (renamed_as), name being either."""
    try:
        if f.save_book is None:
            f.save_book = book_from_xlsx(f.xlsx_save)
    except Exception:
        return False
    if not f.lib_book:
        return False
    saved, lib = f.save_book.names.get((scope, name)), f.lib_book.names.get((scope, name))
    saves = [saved] if saved is not None else [t for (s, n), t in f.save_book.names.items()
                                               if s == scope and lib is not None and renamed_as(name, n)]
    libs = [lib] if lib is not None else [t for (s, n), t in f.lib_book.names.items()
                                          if s == scope and saved is not None and renamed_as(n, name)]
    # A relative reference reaches the save as its offset on the .xlsx grid.
    return any(norm_formula(b) in (norm_formula(a), norm_formula(on_the_xls_grid(a) or a)) for a in saves for b in libs)


def lo_other_book_of_the_save(f, d):
    """A name into another workbook that LibreOffice reads from the .xls through another SUPBOOK than its
    EXTERNSHEET entry gives (lo_other_book), where the .xlsx save holds the library's read of it and
    LibreOffice reads the save's as the library reads the file (the cells alike)."""
    m = re.match(r"LO (.*), save (.*)$", d.detail, re.S)
    if f.is_xlsx or not m or "None" in m.groups() or not f.lib_book or not f.xlsx_save:
        return False
    scope, _, name = d.where.rpartition("!")
    scope = scope[1:-1] if scope.startswith("'") and scope.endswith("'") else scope
    # LibreOffice renames a name that is no valid name: the library holds it under the file's.
    held = [(n, text) for (s, n), text in f.lib_book.names.items()
            if s == scope and (n == name or name in lo_names_of(n))]
    return any(cells_of(lib) == cells_of(on_the_xls_grid(m.group(2)) or m.group(2)) and saved_as_read(f, scope, n) and
               lo_other_book(f, Difference(d.kind, d.where, "LO %s, lib %s" % (m.group(1), lib))) for n, lib in held)


def lo_deleted_as_cell(f, d):
    """A name whose reference into another workbook is a deleted one (its token a deleted 3-D reference),
    which LibreOffice reads from an .xls as a cell of the token's unused bytes: the library's read, and the
    .xlsx save as LibreOffice reads it back, hold #REF!, the save the library's read of the name."""
    m = re.match(r"LO (.*), (lib|save) (.*)$", d.detail, re.S)
    if f.is_xlsx or not m or "None" in (m.group(1), m.group(3)) or cells_of(m.group(3)) != "#REF!" or \
            cells_of(m.group(1)) == "#REF!":
        return False
    scope, _, name = d.where.rpartition("!")
    scope = scope[1:-1] if scope.startswith("'") and scope.endswith("'") else scope
    if m.group(2) == "save" and not saved_as_read(f, scope, name):
        return False
    return any(token in TOKENS_3D_DELETED for _, _, _, token in name_links(f, d))


def renamed_on_xls_import(f, d):
    """A name that is no valid name, which LibreOffice renames when it reads an .xls (a blank made "_")
    but keeps as it is when it reads an .xlsx: the difference is one under each name. The .xlsx save holds
    the name under the file's name as the library reads it, and LibreOffice's read of the file holds it
    under the name it gives it."""
    m = re.match(r"LO (.*), save (.*)$", d.detail, re.S)
    if f.is_xlsx or not m or (m.group(1) == "None") == (m.group(2) == "None") or not f.lo_book or \
            not f.lib_book or not f.xlsx_save:
        return False
    scope, _, name = d.where.rpartition("!")
    scope = scope[1:-1] if scope.startswith("'") and scope.endswith("'") else scope
    if m.group(1) == "None":
        # LibreOffice's read of the file has it under another name; the save under the file's.
        return lo_name_of(name) != name and saved_as_read(f, scope, name) and any(
            s == scope and n != name and n in lo_names_of(name) for s, n in f.lo_book.names)
    return any(s == scope and n != name and name in lo_names_of(n) and saved_as_read(f, scope, n)
               for s, n in f.lib_book.names)


def link_name_as_read(f, d):
    """A name into another workbook that LibreOffice reads otherwise from the .xlsx save than from the file
    (it takes another linked workbook's file name, from either): the save's name, each link number taken to
    the file name of the save's link part of that number, is the library's read of the file, and names the
    file of the SUPBOOK the name's EXTERNSHEET entry points to."""
    if f.is_xlsx or not f.xlsx_save or not f.lib_book or not d.detail.startswith("LO "):
        return False
    scope, _, name = d.where.rpartition("!")
    key = (scope[1:-1] if scope.startswith("'") and scope.endswith("'") else scope, name)
    try:
        if f.save_book is None:
            f.save_book = book_from_xlsx(f.xlsx_save)
        saved = f.save_book.names.get(key)
    except Exception:
        return False
    lib = f.lib_book.names.get(key)
    if not saved or not lib or norm_formula(saved) != norm_formula(lib):
        return False
    # The file as the save's text holds it: without its folder or address, blanks and case.
    return any(file and norm_formula("[%s]" % file) in norm_formula(saved) for file, _, _, _ in name_links(f, d))


def file_sheet(f, sheet):
    """A sheet of an .xlsx file as its package holds it, or None."""
    try:
        if f.file_book is None:
            f.file_book = book_from_xlsx(f.path)
        return f.file_book.sheets.get(sheet)
    except Exception:
        return None


def file_cached(f, sheet, ref):
    """The value an .xlsx file caches in a cell, as its package holds it."""
    held = file_sheet(f, sheet)
    return held.cells.get(ref) if held is not None else None


def sst_strings(data, upto):
    """The first upto+1 texts of an .xls stream's shared-string table (SST and its CONTINUE records),
    read as the format splits them: a text's characters go on in the next record after an option byte
    that says their width again."""
    chunks, pos = None, 0
    while pos + 4 <= len(data):
        rid, length = struct.unpack_from("<HH", data, pos)
        body = data[pos + 4:pos + 4 + length]
        pos += 4 + length
        if rid == 0x00FC:
            chunks = [body[8:]]
        elif chunks is not None and rid == 0x003C:
            chunks.append(body)
        elif chunks is not None:
            break
    out, at = [], [0, 0]  # chunk, offset

    def take(n):
        b = b""
        while n > 0 and at[0] < len(chunks):
            part = chunks[at[0]][at[1]:at[1] + n]
            b, n, at[1] = b + part, n - len(part), at[1] + len(part)
            if n > 0:
                at[0], at[1] = at[0] + 1, 0
        return b

    while chunks and len(out) <= upto and at[0] < len(chunks):
        if at[1] >= len(chunks[at[0]]):
            at[0], at[1] = at[0] + 1, 0
            continue
        head = take(3)
        if len(head) < 3:
            break
        count, flags = struct.unpack_from("<H", head)[0], head[2]
        runs = struct.unpack("<H", take(2))[0] if flags & 8 else 0
        phonetic = struct.unpack("<I", take(4))[0] if flags & 4 else 0
        text, wide = "", flags & 1
        while len(text) < count and at[0] < len(chunks):
            if at[1] >= len(chunks[at[0]]):
                at[0], at[1] = at[0] + 1, 0
                wide = take(1)[:1] == b"\x01"
                continue
            n = min(count - len(text), (len(chunks[at[0]]) - at[1]) // (2 if wide else 1))
            if n == 0:  # half a character left in the record: damage
                return out
            text += take(n * (2 if wide else 1)).decode("utf-16-le" if wide else "latin-1")
        take(runs * 4 + phonetic)
        out.append(text)
    return out


def empty_sst_text(f, d):
    """A cell whose LABELSST names an empty text of the shared-string table, which LibreOffice leaves out;
    the library reads the empty text the file holds (for a file xlrd cannot read)."""
    sheet, _, ref = d.where.rpartition("!")
    m = re.fullmatch(r"([A-Z]+)([0-9]+)", ref)
    if f.is_xlsx or not m or d.detail != 'LO nothing, lib ""':
        return False
    row, col = int(m.group(2)) - 1, col_index(m.group(1))
    try:
        for rid, body in xls_sheet_substream(f.path, sheet[1:-1]) or ():
            if rid == 0x00FD and struct.unpack_from("<HH", body) == (row, col):
                index = struct.unpack_from("<I", body, 6)[0]
                texts = sst_strings(biff_stream(f.path), index)
                return len(texts) > index and texts[index] == ""
    except Exception:
        return False
    return False


def as_in_file(f, d):
    """A cell LibreOffice reads otherwise than the file holds it: a number not bit for bit, or an empty
    text left out; xlrd or, where xlrd refuses it, the cell's record (of an .xls file) or the package (of
    an .xlsx file) holds the library's value."""
    sheet, _, ref = d.where.rpartition("!")
    sheet = sheet[1:-1] if sheet.startswith("'") and sheet.endswith("'") else sheet
    sh = f.lib_book.sheets.get(sheet) if f.lib_book else None
    value = sh.cells.get(ref) if sh is not None else None
    if value is None or not (value[0] == "n" or value == ("s", "") and d.detail.startswith("LO nothing,")):
        return False
    if f.is_xlsx:
        return file_cached(f, sheet, ref) == value
    # A file xlrd refuses holds the number in its cell's record all the same.
    return (xlrd_cached(f, sheet, ref) or stream_cached(f, sheet, ref)) == value


def link_in_file(f, d):
    """A hyperlink LibreOffice reads in a form of its own (a file: URL with a drive as a path relative to
    the file, "%" and "#" of a mailto: address escaped, an element with neither address nor location
    left out): the library's link is the one the file's package holds at that cell."""
    sheet, _, ref = d.where.rpartition("!")
    sheet = sheet[1:-1] if sheet.startswith("'") and sheet.endswith("'") else sheet
    sh = f.lib_book.sheets.get(sheet) if f.lib_book and f.is_xlsx else None
    held = file_sheet(f, sheet) if sh is not None and ref in sh.hyperlinks else None
    return held is not None and held.hyperlinks.get(ref) == sh.hyperlinks[ref]


def link_on_empty_text(f, d):
    """A hyperlink of an .xls cell holding an empty text or none (a blank under a merge), which LibreOffice leaves
    out (its links are fields within a cell's text): the library's cell is empty and a HLINK record of the file
    covers the cell."""
    sheet, _, ref = d.where.rpartition("!")
    sheet = sheet[1:-1] if sheet.startswith("'") and sheet.endswith("'") else sheet
    sh = f.lib_book.sheets.get(sheet) if f.lib_book and not f.is_xlsx else None
    at = split_ref(ref)
    if sh is None or at is None or not d.detail.startswith("LO no link, lib ") or sh.cells.get(ref, ("s", "")) != ("s", ""):
        return False
    if not hasattr(f, "hlink_areas"):
        try:
            f.hlink_areas = hyperlink_areas_xls(f.path)
        except Exception:
            f.hlink_areas = {}
    col, row = at
    return any(c1 <= col <= c2 and r1 <= row <= r2 for c1, r1, c2, r2 in f.hlink_areas.get(sheet, []))


def escaped_cached_text(f, d):
    """A formula's cached text holding _xHHHH_ escapes (a control character, a carriage return), which
    LibreOffice reads as written where the library decodes them as it does a shared string's: LibreOffice's
    text is the package's, the library's that text decoded."""
    m = re.match(r'LO (".*"), lib (".*")$', d.detail, re.S)
    sheet, _, ref = d.where.rpartition("!")
    sheet = sheet[1:-1] if sheet.startswith("'") and sheet.endswith("'") else sheet
    held = file_cached(f, sheet, ref) if m and f.is_xlsx else None
    if held is None or held[0] != "s" or unescape_x(held[1]) == held[1]:
        return False
    lo, lib = json.loads(m.group(1)), json.loads(m.group(2))
    return unescape_x(lo) == held[1] and norm_text(unescape_x(held[1])) == lib


def utf16_text(text):
    """A text of UTF-16 code units as a reader gives it: each pair of surrogates one character, a surrogate
    alone U+FFFD."""
    return text.encode("utf-16-le", "surrogatepass").decode("utf-16-le", "replace")


def escaped_text(f, d):
    """A text of an .xlsx file's cell whose _xHHHH_ escapes LibreOffice reads as written but for some (a control
    character's, "_"), or, of half a surrogate pair, as "?" taking characters around it, and decodes one of
    fewer than four digits (_xb_): the library's text (or the save's) is the file's, decoded; LibreOffice's
    is that text with escapes or with the short ones decoded, or the file holds half a pair."""
    m = re.match(r'LO (".*"), (lib|save) (".*")$', d.detail, re.S)
    sheet, _, ref = d.where.rpartition("!")
    sheet = sheet[1:-1].replace("''", "'") if sheet.startswith("'") and sheet.endswith("'") else sheet
    held = file_cached(f, sheet, ref) if m and f.is_xlsx else None
    # A formula's cached text has an entry of its own.
    if held is None or held[0] != "s" or ref in file_sheet(f, sheet).formula_cells:
        return False
    if m.group(2) == "lib":
        if json.loads(m.group(3)) != utf16_text(held[1]):
            return False
    else:
        sh = saved_sheet(f, sheet) if f.xlsx_save else None
        if sh is None or sh.cells.get(ref) != held:
            return False
    half = utf16_text(held[1]).count("\ufffd") > held[1].count("\ufffd")
    lo = json.loads(m.group(1))
    short = re.sub(r"_x([0-9A-Fa-f]{1,3})_", lambda e: chr(int(e.group(1), 16)), held[1])
    return half or utf16_text(norm_text(unescape_x(lo))) == utf16_text(held[1]) or (short != held[1] and lo == short)


def format_in_file(f, d):
    """A number format LibreOffice gives a cell that has none of its own (its column's or row's): the
    package gives the cell the library's format (an .xlsx file)."""
    sheet, _, ref = d.where.rpartition("!")
    sheet = sheet[1:-1] if sheet.startswith("'") and sheet.endswith("'") else sheet
    sh = f.lib_book.sheets.get(sheet) if f.lib_book and f.is_xlsx else None
    if sh is None or ref not in sh.formats or file_cached(f, sheet, ref) is None:
        return False
    return f.file_book.sheets[sheet].formats.get(ref) == sh.formats[ref]


def same_code(a, b):
    """Two number format codes alike but for how they quote a literal ("$" or \\$)."""
    quote = lambda code: re.sub(r'"([^"]*)"', lambda m: "".join("\\" + ch for ch in m.group(1)), code or "General")
    return quote(a) == quote(b)


def general_in_lo(f, d):
    """A cell of an .xls file LibreOffice reads as General, whose number format code the library (stage
    read) or its .xlsx save (stage xlsx) gives as xlrd reads it from the file: LibreOffice takes as General
    a code it cannot read (fractions of more than a few digits, conditions with literals, a system time's
    [$-F400]) and a cell format that leaves its number format to its style (fAtrNum clear), and gives a
    General formula cell of an .xlsx the format of its result."""
    m = re.match(r'LO "General", (lib|save) ".*"$', d.detail, re.S)
    sheet, _, ref = d.where.rpartition("!")
    sheet = sheet[1:-1] if sheet.startswith("'") and sheet.endswith("'") else sheet
    if not m or f.is_xlsx or m.group(1) == "save" and not f.xlsx_save:
        return False
    try:
        if m.group(1) == "lib":
            book = f.lib_book
        else:
            if f.save_book is None:
                f.save_book = book_from_xlsx(f.xlsx_save)
            book = f.save_book
        sh = book.sheets.get(sheet) if book else None
    except Exception:
        return False
    if sh is None or ref not in sh.formats:
        return False
    if f.version == 2:
        # xlrd reads the formats of no BIFF2 file: one of its FORMAT records holds the code.
        return any(same_code(sh.formats[ref], c) for c in biff2_format_codes(f.path))
    code = xlrd_format(f, sheet, ref)
    return code is not None and same_code(sh.formats[ref], code)


def undefined_format_cells(path):
    """The cells (col, row) of a BIFF3 or BIFF4 file whose cell format (XF) names a number format beyond the
    file's FORMAT records, which a reader takes from the built-in table (BIFF2 cell records in such a file name
    their XF in their first attribute byte)."""
    data = biff_stream(path)
    records, pos = [], 0
    while pos + 4 <= len(data):
        rid, length = struct.unpack_from("<HH", data, pos)
        records.append((rid, data[pos + 4:pos + 4 + length]))
        pos += 4 + length
    biff4 = any(rid == 0x0443 for rid, _ in records)
    formats = sum(1 for rid, _ in records if rid == (0x041E if biff4 else 0x001E))
    xfs = [body[1] for rid, body in records if rid in (0x0243, 0x0443) and len(body) >= 2]
    out = set()
    for rid, body in records:
        if rid in (0x0001, 0x0002, 0x0003, 0x0004, 0x0005) and len(body) >= 7:
            xf = body[4] & 0x3F
        elif rid in (0x0201, 0x0203, 0x0204, 0x0205, 0x027E, 0x0006, 0x0206, 0x0406) and len(body) >= 6:
            xf = struct.unpack_from("<H", body, 4)[0]
        else:
            continue
        if xf < len(xfs) and xfs[xf] >= formats:
            out.add(struct.unpack_from("<HH", body)[::-1])
    return out


def lo_undefined_format(f, d):
    """A cell of a BIFF3 or BIFF4 file whose cell format names a number format the file's FORMAT records do not
    define, which the library takes from the built-in table and LibreOffice reads as General."""
    m = re.match(r'LO "General", (?:lib|save) "(.*)"$', d.detail, re.S)
    sheet, _, ref = d.where.rpartition("!")
    pos = split_ref(ref)
    if not m or m.group(1) == "General" or f.is_xlsx or f.version not in (3, 4) or pos is None:
        return False
    try:
        return pos in undefined_format_cells(f.path)
    except Exception:
        return False


def biff2_format_codes(path):
    """The codes of the FORMAT records of a BIFF2 file."""
    try:
        data = biff_stream(path)
    except Exception:
        return []
    codes, pos = [], 0
    while pos + 4 <= len(data):
        rid, length = struct.unpack_from("<HH", data, pos)
        body = data[pos + 4:pos + 4 + length]
        pos += 4 + length
        if rid == 0x001E and body:
            codes.append(body[1:1 + body[0]].decode("cp1252", "replace"))
        elif rid == 0x041E and len(body) > 2:
            # The later layout, index first, which some producers write into BIFF2 files.
            codes.append(body[3:3 + body[2]].decode("cp1252", "replace"))
    return codes


def saved_sheet(f, sheet):
    """Sheet Sheet of the library's .xlsx save as the referee reads it (read once a file), or None."""
    try:
        if f.save_book is None:
            f.save_book = book_from_xlsx(f.xlsx_save)
        return f.save_book.sheets.get(sheet)
    except Exception:
        return None


def row_as_written(f, d):
    """A row whose height the .xlsx save writes as LibreOffice reads it from the .xls, marked as the row's
    own, which LibreOffice reads from the .xlsx otherwise (a height of a twip or so it takes for none)."""
    m = re.match(r"LO ([0-9.]+)pt, save ", d.detail)
    sheet, _, row = d.where.rpartition("!")
    sheet = sheet[1:-1] if sheet.startswith("'") and sheet.endswith("'") else sheet
    if not m or f.is_xlsx or not f.xlsx_save or not row.isdigit():
        return False
    sh = saved_sheet(f, sheet)
    written = sh.rows.get(int(row) - 1) if sh is not None else None
    return written is not None and abs(written - float(m.group(1))) < 0.06


def lo_fit_default_row(f, d):
    """A row of a BIFF5 or BIFF8 sheet whose ROW gives it the default height (bit 15 of its height, no height
    of its own: the rest 0) and does not mark its height as set by hand: LibreOffice fits it to its contents
    (two lines of text, say) on loading the file, but gives the .xlsx save's row, which has no height of its
    own either, the sheet's default height (DEFROWHEIGHT), as LibreOffice reads the save."""
    m = re.match(r"LO ([0-9.]+)pt, save ([0-9.]+)pt$", d.detail)
    sheet, _, row = d.where.rpartition("!")
    if not m or f.is_xlsx or not row.isdigit() or not sheet.startswith("'"):
        return False
    try:
        records = xls_sheet_substream(f.path, sheet[1:-1]) or ()
    except Exception:
        return False
    default = [struct.unpack_from("<H", body, 2)[0] for r, body in records if r == 0x0225 and len(body) >= 4]
    held = [(struct.unpack_from("<H", body, 6)[0], struct.unpack_from("<I", body, 12)[0]) for r, body in records
            if r == 0x0208 and len(body) >= 16 and struct.unpack_from("<H", body)[0] == int(row) - 1]
    return (len(default) == 1 and len(held) == 1 and held[0][0] == 0x8000 and not held[0][1] & 0x40
            and float(m.group(2)) == default[0] / 20 and float(m.group(1)) != float(m.group(2)))


def biff2_row_fit(f, d):
    """A row of a BIFF2 file whose ROW marks its height as not set by hand (bit 15) and holds the height the
    row has, fit to its contents (two lines of text, say): LibreOffice gives it the sheet's default height
    instead; the .xlsx save holds the ROW's height, not marked as the row's own."""
    m = re.match(r"LO ([0-9.]+)pt, save ([0-9.]+)pt$", d.detail)
    row = d.where.rpartition("!")[2]
    if not m or f.is_xlsx or not row.isdigit():
        return False
    try:
        data = biff_stream(f.path)
    except Exception:
        return False
    if data[:2] != b"\x09\x00":
        return False
    held, default, pos = None, None, 0
    while pos + 4 <= len(data):
        rid, length = struct.unpack_from("<HH", data, pos)
        body = data[pos + 4:pos + 4 + length]
        pos += 4 + length
        if rid == 0x0025 and len(body) >= 2:
            default = struct.unpack_from("<H", body)[0] & 0x7FFF
        elif rid == 0x0008 and len(body) >= 8 and struct.unpack_from("<H", body)[0] == int(row) - 1:
            held = struct.unpack_from("<H", body, 6)[0]
    return (held is not None and default is not None and held & 0x8000 != 0
            and float(m.group(2)) == (held & 0x7FFF) / 20 and float(m.group(1)) == default / 20)


def date_system_in_file(f, d):
    """A workbook whose 1904 record holds 1, which LibreOffice reads in the 1900 date system (of a BIFF2
    file it passes the record over); xlrd reads the file's 1904 system, as the library and its save."""
    if f.is_xlsx or not re.match(r"LO 1900, (lib|save) 1904$", d.detail):
        return False
    try:
        import xlrd
        with open(os.devnull, "w") as quiet:
            return xlrd.open_workbook(f.path, on_demand=True, logfile=quiet).datemode == 1
    except Exception:
        return False


def header_footer_text(body):
    """The text of a HEADER or FOOTER record of any version."""
    if len(body) >= 3 and body[2] in (0, 1):
        count, wide = struct.unpack_from("<H", body)[0], body[2]
        if len(body) == 3 + count * (2 if wide else 1):
            return body[3:].decode("utf-16-le" if wide else "latin-1")
    return body[1:1 + body[0]].decode("cp1252", "replace") if body else ""


def lo_header_codes(f, d, ext=None):
    """A header or footer LibreOffice reads from the .xls with codes of its own: the default font's name,
    colour and size put in or a font name left out, an old file's codes in lower case ("&p", "&f") dropped,
    a colour's code dropped before its digits ("&K000000" read as the text "000000"), a style's code ("&B",
    "&I") dropped (and, read back from the .xlsx save, named as the font's style, which the file's codes
    hold), a carriage return dropped (or, read back from the .xlsx save, shown as its escape _x000D_) and a
    line feed dropped. The save holds the
    text of the file's record (its package that text itself) but for those codes and the centre section's
    code put before a text that names no section. Of the save of Ext, its own text is that of the file."""
    m = re.match(r"LO (.*), save (.*)$", d.detail, re.S)
    sheet, _, which = d.where.rpartition("!")
    if f.is_xlsx or not m or which not in ("oddHeader", "oddFooter"):
        return False
    try:
        records = xls_sheet_substream(f.path, sheet[1:-1])
        held = [header_footer_text(b) for r, b in records or () if r == (0x14 if which == "oddHeader" else 0x15)]
    except Exception:
        return False
    if len(held) != 1 or not held[0]:
        return False
    kept = saved_print(f, ext, sheet[1:-1].replace("''", "'")) if ext else None
    if kept is not None and kept[1].get(which) != held[0]:
        return False
    text = held[0] if held[0][:2].upper() in ("&L", "&C", "&R") else "&C" + held[0]

    def style(font):
        kind = font.group(1).rpartition(",")[2].lower() if "," in font.group(1) else ""
        return ("&B" if "bold" in kind else "") + ("&I" if "italic" in kind else "")

    def bare(t):
        t = "" if t == "None" else t.replace("_x005F_x000D_", "")
        t = re.sub(r'&"[^"]*"|&K[0-9A-Fa-f]{6}|&[0-9]+|&[BIUSEXY]|\r', "", t)
        return "" if t in ("&L", "&C", "&R") else t

    lo, save = bare(m.group(1)), bare(m.group(2))
    known = re.sub(r"&[a-z]", "", text)
    reads = [bare(known)] + [bare(re.sub(r"&K([0-9A-Fa-f]{6})", gap + r"\1", known)) for gap in (" ", "")]
    # A font's style LibreOffice names reading the save is one the file gives: its code, or a font of the
    # file's own (named in the producer's language: "Arial,Fett").
    styles = "".join(style(font) for font in re.finditer(r'&"([^"]*)"', m.group(2)))
    if '&"' not in text and any(code not in text for code in re.findall("&[BI]", styles)):
        return False
    return (save.upper() in (bare(text).upper(), bare(text).replace("\n", "").upper())
            and lo in [t for r in [save] + reads for t in (r, r.replace("\n", ""))])


def header_blanks(f, d):
    """A header or footer text of an .xlsx file with blanks at its ends, which the file writes without
    xml:space="preserve" and LibreOffice reads without them; the save holds the file's text, marked to keep
    its blanks (LibreOffice names a font the text leaves to the default, "-", by the default's name)."""
    m = re.match(r"LO (.*), save (.*)$", d.detail, re.S)
    sheet, _, which = d.where.rpartition("!")
    sheet = sheet[1:-1].replace("''", "'") if sheet.startswith("'") and sheet.endswith("'") else sheet
    if not f.is_xlsx or not m or m.group(2) == m.group(2).strip() or m.group(1) != m.group(2).strip():
        return False
    try:
        with zipfile.ZipFile(f.path) as z:
            part = sheet_part(z, sheet)
            held = [e for e in ET.fromstring(z.read(part)).iter() if local(e.tag) == which] if part else []
    except Exception:
        return False
    space = "{http://www.w3.org/XML/1998/namespace}space"
    fonts = lambda t: re.sub(r'&"[^"]*"', "", t or "")
    return len(held) == 1 and fonts(held[0].text) == fonts(m.group(2)) and held[0].get(space) != "preserve"


def valued_cells(f):
    """The cells of the .xlsx save the save kept as values without their formulas, by its warnings
    naming them, and the formulas that take their values from those, on the same sheet: (sheet, ref)."""
    if f.valued is not None:
        return f.valued
    f.valued = set()
    for w in f.save_warnings.get("xlsx", []):
        m = re.search(r'The formula of cell ([A-Z]+[0-9]+) of sheet "(.*)" does not decode \(', w)
        if m:
            f.valued.add((m.group(2), m.group(1)))
    try:
        if f.valued and f.save_book is None:
            f.save_book = book_from_xlsx(f.xlsx_save)
    except Exception:
        return f.valued
    sheets = {s for s, _ in f.valued}
    grown = True
    while grown:
        grown = False
        for name in sheets:
            sh = f.save_book.sheets.get(name)
            for ref, text in (sh.formulas.items() if sh is not None else ()):
                if (name, ref) in f.valued or "!" in text:
                    continue
                if any((name, c + r) in f.valued for c, r in re.findall(r"\$?([A-Z]{1,3})\$?([0-9]+)", text)):
                    f.valued.add((name, ref))
                    grown = True
    return f.valued


def follows_valued(f, d):
    """A cell whose formula the .xlsx save kept as its value (a warning names the cell), or whose formula
    takes its value from such a cell: LibreOffice calculates it afresh from the file's formula."""
    if f.is_xlsx or not f.xlsx_save:
        return False
    sheet, _, ref = d.where.rpartition("!")
    sheet = sheet[1:-1] if sheet.startswith("'") and sheet.endswith("'") else sheet
    return (sheet, ref) in valued_cells(f)


def boolean_as_number(f, d):
    """A Boolean cell LibreOffice reads from the .xlsx save as a number: it keeps a Boolean as the formula
    TRUE() or FALSE() whose type is its cell's number format, and a cell format with a number format of its
    own (currency, say) makes it 0 or 1. The save's package holds the cell as a Boolean (t="b") of the value
    xlrd reads from the file."""
    m = re.match(r"LO (TRUE|FALSE), save ([01])$", d.detail)
    sheet, _, ref = d.where.rpartition("!")
    sheet = sheet[1:-1] if sheet.startswith("'") and sheet.endswith("'") else sheet
    if not m or f.is_xlsx or not f.xlsx_save or (m.group(1) == "TRUE") != (m.group(2) == "1"):
        return False
    sh = saved_sheet(f, sheet)
    value = ("b", m.group(1) == "TRUE")
    return sh is not None and sh.cells.get(ref) == value and xlrd_cached(f, sheet, ref) == value


def macro_functions(f):
    """The names of an .xls file that name a macro's function (a VBA or macro-sheet procedure), as xlrd
    reads them."""
    if f.macro_functions is None:
        f.macro_functions = set()
        try:
            import xlrd
            with open(os.devnull, "w") as quiet:
                book = xlrd.open_workbook(f.path, on_demand=True, logfile=quiet)
            f.macro_functions = {n.name.upper() for n in book.name_obj_list if n.macro and n.func}
        except Exception:
            pass
    return f.macro_functions


def macro_function_call(f, d):
    """A formula calling a macro's function, which LibreOffice calculates on loading: as #VALUE! from the
    .xls (it knows the name for a macro it does not run) and as #NAME? from the .xlsx save (which calls the
    function by its name, the form of the format, and caches the value xlrd reads from the file); or one
    taking its value from such a formula of its sheet."""
    if d.detail != "LO #VALUE!, save #NAME?" or f.is_xlsx or not f.xlsx_save:
        return False
    sheet, _, ref = d.where.rpartition("!")
    sheet = sheet[1:-1] if sheet.startswith("'") and sheet.endswith("'") else sheet
    sh = saved_sheet(f, sheet)
    if sh is None or ref not in sh.formulas or ref not in sh.cells:
        return False
    cached = xlrd_cached(f, sheet, ref)
    if cached is None or not same_value(cached, sh.cells[ref]):
        return False

    def calls(text):
        return {n.upper() for n in re.findall(r"(?<![\w.!$])([A-Za-z_][\w.]*)\(", norm_formula(text) or "")} & \
            macro_functions(f)
    if calls(sh.formulas[ref]):
        return True
    return ref in taking_values(sh, sheet, f.save_book.names, {r for r, text in sh.formulas.items() if calls(text)})


# The arguments (from 1) of the functions LibreOffice calculates as #VALUE! where they are the constant #REF!,
# as a formula of an .xlsx holds a deleted reference; from an .xls, the deleted reference token, it gives #REF!.
LO_LOOKUP_ERROR_ARGUMENTS = {"VLOOKUP": (1, 2), "HLOOKUP": (1, 2), "LOOKUP": (1, 2, 3), "MATCH": (1, 2),
                             "INDEX": (1,), "SUMIF": (1, 3), "OFFSET": (1,)}


def call_arguments(text):
    """Each call of a normalised formula text: (function name in upper case, list of its argument texts)."""
    calls, stack, i = [], [], 0
    while i < len(text):
        c = text[i]
        if c == '"':
            i = text.find('"', i + 1)
            while 0 <= i < len(text) - 1 and text[i + 1] == '"':
                i = text.find('"', i + 2)
            if i < 0:
                break
        elif c == "(":
            m = re.search(r"([A-Za-z_][\w.]*)$", text[:i])
            stack.append([m.group(1).upper() if m else "", [], i + 1])
        elif c in ",)" and stack:
            stack[-1][1].append(text[stack[-1][2]:i])
            stack[-1][2] = i + 1
            if c == ")":
                name, args, _ = stack.pop()
                if name:
                    calls.append((name, args))
        elif c == "{":
            # An array constant's commas separate its values, not arguments.
            i = text.find("}", i)
            if i < 0:
                break
        i += 1
    return calls


def deleted_lookup_cells(f, sheet):
    """The cells of a sheet of the .xlsx save whose formula calls a lookup of LO_LOOKUP_ERROR_ARGUMENTS with a
    deleted reference for one of the arguments named there (#REF!, Sheet1!#REF! or a name the save defines as
    #REF!), or that take their value from such a cell of the sheet through a reference or a name."""
    if sheet in f.deleted_lookups:
        return f.deleted_lookups[sheet]
    cells, sh = set(), saved_sheet(f, sheet) if f.xlsx_save else None
    if sh is not None:
        names = f.save_book.names

        def deleted(arg):
            if re.fullmatch(r"(?:[^!]+!)?#REF!", arg):
                return True
            text = names.get((sheet, arg.upper()), names.get(("", arg.upper())))
            return text is not None and norm_formula(text) == "#REF!"

        def looks_up(text):
            return any(n in LO_LOOKUP_ERROR_ARGUMENTS and
                       any(i <= len(args) and deleted(args[i - 1]) for i in LO_LOOKUP_ERROR_ARGUMENTS[n])
                       for n, args in call_arguments(norm_formula(text) or ""))
        cells = taking_values(sh, sheet, names, {ref for ref, text in sh.formulas.items() if looks_up(text)})
    f.deleted_lookups[sheet] = cells
    return cells


def taking_values(sh, sheet, names, cells):
    """Cells, with the formula cells of a sheet that take their value from one of them through a reference or a
    name, directly or through others."""
    cells = set(cells)
    spots = {ref: split_ref(ref) for ref in sh.formulas}
    refers = {ref: areas_of(text, sheet, names) for ref, text in sh.formulas.items()}
    grown = True
    while grown:
        grown = False
        at = [spots[ref] for ref in cells if spots.get(ref)]
        for ref in sh.formulas:
            if ref not in cells and any(a[0] <= c <= a[2] and a[1] <= r <= a[3] for a in refers[ref] for c, r in at):
                cells.add(ref)
                grown = True
    return cells


def lookup_of_deleted_reference(f, d):
    """A cell of the .xlsx save whose lookup (VLOOKUP, MATCH, INDEX...) takes a deleted reference (#REF!, the
    text the save writes for one, or a name the save defines as #REF!), or that takes its value from such a
    cell: LibreOffice gives #VALUE! of the error constant where it gives #REF! of the file's token. The save
    caches the value xlrd reads from the file."""
    if d.detail != "LO #REF!, save #VALUE!" or f.is_xlsx or not f.xlsx_save:
        return False
    sheet, _, ref = d.where.rpartition("!")
    sheet = sheet[1:-1].replace("''", "'") if sheet.startswith("'") and sheet.endswith("'") else sheet
    sh = saved_sheet(f, sheet)
    cached = xlrd_cached(f, sheet, ref)
    return sh is not None and ref in sh.cells and cached is not None and same_value(cached, sh.cells[ref]) and \
        ref in deleted_lookup_cells(f, sheet)


def formula_cell(f, d):
    """(sheet, ref, LibreOffice's formula text of the file, the save's, the save's cached value) of the cell of
    a difference at the .xlsx stage whose cached value in the save is the one xlrd reads from the file, or None."""
    if f.is_xlsx or not f.xlsx_save or not f.lo_book:
        return None
    sheet, _, ref = d.where.rpartition("!")
    sheet = sheet[1:-1].replace("''", "'") if sheet.startswith("'") and sheet.endswith("'") else sheet
    sh, lo = saved_sheet(f, sheet), f.lo_book.sheets.get(sheet)
    if sh is None or lo is None or ref not in sh.formulas or ref not in lo.formulas or ref not in sh.cells:
        return None
    cached = xlrd_cached(f, sheet, ref)
    if cached is None or not same_value(cached, sh.cells[ref]):
        return None
    return sheet, ref, norm_formula(lo.formulas[ref]), norm_formula(sh.formulas[ref]), sh.cells[ref]


def lo_typed_otherwise(f, d):
    """A formula whose result LibreOffice types as a number calculating it from the .xls and as a Boolean from
    the .xlsx save, or the other way round (its type follows the cells and formats of its read): its formula
    text of the file is the save's, and the save caches the value and type xlrd reads from the file."""
    m = re.match(r"LO (TRUE|FALSE|1|0), save (TRUE|FALSE|1|0)$", d.detail)
    if not m or (m.group(1) in ("TRUE", "FALSE")) == (m.group(2) in ("TRUE", "FALSE")) or \
            (m.group(1) in ("TRUE", "1")) != (m.group(2) in ("TRUE", "1")):
        return False
    cell = formula_cell(f, d)
    return cell is not None and cell[2] == cell[3]


LO_DROPPED_ERROR = re.compile(r"(?<=[(,])#(NULL!|DIV/0!|VALUE!|NAME\?|NUM!)(?=[,)])")


def lo_dropped_error_value(f, d):
    """A formula whose error constants among a function's arguments LibreOffice drops reading the .xls
    (MODE(1,#DIV/0!,2) is MODE(1,,2) to it), so that it calculates another formula than the file's: its text
    of the file is the save's in that form, and the save caches the value xlrd reads from the file."""
    cell = formula_cell(f, d)
    if cell is None or not LO_DROPPED_ERROR.search(cell[3]):
        return False
    return lo_formula_form(f, Difference("formula", d.where, "LO =%s, save =%s" % (cell[2], cell[3])))


def uncached_array_cell(f, sheet, ref):
    """Whether a cell of an .xlsx sheet lies in the area of an array formula and the file holds no cell
    there (no cached value)."""
    pos = split_ref(ref)
    try:
        with zipfile.ZipFile(f.path) as z:
            part = sheet_part(z, sheet)
            cells = [c for c in ET.fromstring(z.read(part)).iter() if local(c.tag) == "c"] if part else []
    except Exception:
        return False
    if pos is None or any(c.get("r") == ref for c in cells):
        return False
    for c in cells:
        formula = child(c, "f")
        ends = [split_ref(x) for x in formula.get("ref", "").split(":")] if formula is not None and \
            formula.get("t") == "array" else [None]
        if None not in ends and ends[0][0] <= pos[0] <= ends[-1][0] and ends[0][1] <= pos[1] <= ends[-1][1]:
            return True
    return False


def cached_as_xlrd(f, d):
    """A formula (or a cell of an array formula) whose value LibreOffice calculated on loading: the
    library's value is the one the file caches, as xlrd reads it too."""
    sheet, _, ref = d.where.rpartition("!")
    sheet = sheet[1:-1] if sheet.startswith("'") and sheet.endswith("'") else sheet
    sh = f.lib_book.sheets.get(sheet) if f.lib_book else None
    if sh is not None and f.is_xlsx and ref not in sh.cells and d.detail.endswith(", lib nothing") and \
            uncached_array_cell(f, sheet, ref):
        return True
    if sh is None or (ref not in sh.formula_cells and ref not in sh.array_members):
        return False
    cached = (xlrd_cached(f, sheet, ref) or stream_cached(f, sheet, ref)) if not f.is_xlsx else \
        file_cached(f, sheet, ref)
    if cached is None:
        return False
    # An empty text is no value in either picture.
    return same_value(cached, sh.cells[ref]) if ref in sh.cells else cached == ("s", "")


def recalculated_again(f, d):
    """A formula of an .xls whose value LibreOffice calculates on loading the .xlsx save as it did on loading
    the file: LibreOffice's value of the save is its value of the file, the save's the library's, which is
    the value the file caches."""
    m = re.match(r"LO (.*), save (.*)$", d.detail, re.S)
    sheet, _, ref = d.where.rpartition("!")
    sheet = sheet[1:-1] if sheet.startswith("'") and sheet.endswith("'") else sheet
    lo = f.lo_book.sheets.get(sheet) if m and f.lo_book and not f.is_xlsx else None
    lib = f.lib_book.sheets.get(sheet) if lo is not None and f.lib_book else None
    if lib is None or show(lo.cells.get(ref)) != m.group(1) or show(lib.cells.get(ref)) != m.group(2):
        return False
    return cached_as_xlrd(f, d)


def save_road(f, d):
    """Of a difference of an .xls's .xlsx save ("LO ..., save ..."): the detail's match, the sheet, the cell, and
    LibreOffice's, the library's and the save's sheet (None from the first that is missing on)."""
    m = re.match(r"LO (.*), save (.*)$", d.detail, re.S)
    sheet, _, ref = d.where.rpartition("!")
    sheet = sheet[1:-1].replace("''", "'") if sheet.startswith("'") and sheet.endswith("'") else sheet
    lo = f.lo_book.sheets.get(sheet) if m and f.lo_book and not f.is_xlsx and f.xlsx_save else None
    lib = f.lib_book.sheets.get(sheet) if lo is not None and f.lib_book else None
    saved = saved_sheet(f, sheet) if lib is not None else None
    return m, sheet, ref, lo, lib, saved


def recalculated_on_each_road(f, d):
    """A formula of an .xls whose value LibreOffice calculates on loading the .xlsx save to a value neither
    the save nor the file caches: it calculates the formula from the .xls otherwise too (WEEKNUM of a return
    type Excel refuses), or calls a function it knows from an .xls by a name of its own, and not from an
    .xlsx (USDOLLAR, DBCS), #NAME?. The save holds the library's formula with the value the file caches
    (xlrd, or the cell's record, reads it), which the library reads."""
    m, sheet, ref, lo, lib, saved = save_road(f, d)
    if saved is None or ref not in lib.formulas or ref not in lib.cells or ref not in saved.cells or \
            show(lo.cells.get(ref)) != m.group(1) or norm_formula(saved.formulas.get(ref)) != norm_formula(
                lib.formulas[ref]):
        return False
    cached = xlrd_cached(f, sheet, ref) or stream_cached(f, sheet, ref)
    if cached is None or not same_value(cached, lib.cells[ref]) or not same_value(cached, saved.cells[ref]) or \
            m.group(2) == show(cached):
        return False
    renamed = m.group(2) == "#NAME?" and re.search(
        r"(?<![\w.])(%s)\(" % "|".join(LO_FUNCTION_NAMES), norm_formula(lib.formulas[ref]) or "") is not None
    return renamed or m.group(1) != show(cached)


def recalculated_as_its_own_export(f, d):
    """A formula of an .xls whose value LibreOffice calculates on loading the .xlsx save otherwise than from the
    .xls, as it calculates the same text of its own .xlsx export of the file (an intersection of parenthesised
    references, WEEKNUM of a return type Excel refuses): the save holds the formula as LibreOffice's export of
    the file writes it, with the value the file caches (xlrd, or the cell's record, reads it), which the library
    reads."""
    m, sheet, ref, lo, lib, saved = save_road(f, d)
    if saved is None or ref not in lib.cells or ref not in saved.cells or ref not in lo.formulas or \
            show(lo.cells.get(ref)) != m.group(1) or norm_formula(saved.formulas.get(ref)) != norm_formula(lo.formulas[ref]):
        return False
    cached = xlrd_cached(f, sheet, ref) or stream_cached(f, sheet, ref)
    return cached is not None and same_value(cached, lib.cells[ref]) and same_value(cached, saved.cells[ref]) and \
        m.group(2) != show(cached)


def on_the_xls_grid(text):
    """A name's text of an .xlsx save with each relative row past the .xls grid's 65536 and relative column past
    its IV taken back by the grids' difference (row 1048576, one row up from A1, is 65536), outside string
    literals and quoted sheet or book names; None where there is none."""
    def back(m):
        col_abs, col, row_abs, row = m.group(1), m.group(2), m.group(3), int(m.group(4))
        # Only a column or row that an offset from A1 wraps to (from XFD and row 1048576 back) is taken back;
        # one past the .xls grid short of those is none of them.
        index = col_index(col)
        if not col_abs and index >= 16384 - 256:
            col = col_letters(index - 16384 + 256)
        if not row_abs and row > 1048576 - 65536:
            row = row - 1048576 + 65536
        return "%s%s%s%d" % (col_abs, col, row_abs, row)
    parts = re.split(r"(\"(?:[^\"]|\"\")*\"|'(?:[^']|'')*'|\[[^\]]*\])", text)
    out = "".join(part if i % 2 else re.sub(r"(?<![\w.$])(\$?)([A-Z]{1,3})(\$?)(\d+)(?![\w(])", back, part)
                  for i, part in enumerate(parts))
    return out if out != text else None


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
    stage = "xlsx" if m.group(1) == "LO" else "xlsx-opx" if m.group(3) == "openpyxl" else "xlsx-lib"
    return accepted(f, stage, Difference(d.kind, d.where, "%s %s, %s %s" % (m.group(1), m.group(2), m.group(3),
                                                                             back))) is not None


def undefined_name(f, d):
    """A formula naming a name the file holds without a definition, whose value the file caches as #NAME?:
    LibreOffice keeps such a name in the formula (calculating it as #VALUE!) or puts #NAME? in its place,
    by the token and the file format that name it. The two texts are one with each such name as #NAME?."""
    sheet, _, ref = d.where.rpartition("!")
    sheet = sheet[1:-1] if sheet.startswith("'") and sheet.endswith("'") else sheet
    sh = f.lib_book.sheets.get(sheet) if f.lib_book and f.lib_book.undefined else None
    if sh is None or ref not in sh.formulas:
        return False
    pattern = r"(?<![\w.!$])(%s)(?![\w(!.])" % "|".join(re.escape(n) for n in sorted(f.lib_book.undefined))
    if not re.search(pattern, norm_formula(sh.formulas[ref]) or ""):
        return False
    if d.kind == "formula":
        m = re.match(r"LO =(.*), (?:lib|save) =(.*)$", d.detail, re.S)
        blind = lambda text: re.sub(pattern, "#NAME?", norm_formula(text))
        return bool(m) and blind(m.group(1)) == blind(m.group(2))
    return (re.match(r"LO (#NAME\?|#VALUE!), (lib|save) (#NAME\?|#VALUE!)$", d.detail) is not None
            and xlrd_cached(f, sheet, ref) == ("e", "#NAME?"))


def trimmed_list(rule):
    """A validation's type and formulas with the blanks around the items of a literal list dropped."""
    if rule[0] == "list" and rule[1].startswith('"'):
        return (rule[0], re.sub(r"\s*,\s*", ",", rule[1].strip('"').strip()), rule[2])
    return rule


def bare_local_names(rule, sheet, book):
    """A validation's type and formulas with the names of the sheet's own (local names of the library's
    read), which LibreOffice writes with the sheet before them (Sheet!Name), as the file writes them."""
    local = sorted(n for scope, n in book.names if scope == sheet)
    if not local:
        return rule
    pattern = r"(?<![\w.!'])(?:'%s'|%s)!(%s)(?![\w(!.])" % (re.escape(sheet.replace("'", "''")), re.escape(sheet),
                                                           "|".join(re.escape(n) for n in local))
    return (rule[0],) + tuple(re.sub(pattern, r"\1", text, flags=re.I) if text else text for text in rule[1:])


def validation_in_one_read(f, d):
    """For a validation difference: (the match of its sheet and areas, LibreOffice's sheet, the sheet of the
    read holding the validation, the other read's sheet, the validation), or None."""
    m = re.match(r"'(.*)'!(.*)$", d.where)
    if not m or not f.lib_book or not f.lo_book:
        return None
    la, lb = f.lo_book.sheets.get(m.group(1)), f.lib_book.sheets.get(m.group(1))
    if la is None or lb is None:
        return None
    mine, others = (la, lb) if d.detail.endswith("only in LO's read") else (lb, la)
    v = next((v for v in mine.validations if v[0] == norm_sqref(m.group(2))), None)
    return None if v is None else (m, la, mine, others, v)


def cut_validation(f, d):
    """A validation that reaches the last row of a sheet (a whole column), which LibreOffice cuts short (at
    a row of its own choosing past the used cells), or whose literal list has blanks around its items,
    which LibreOffice drops: the same rule over the same areas, each ending where the other read's does
    or, in the library's read, at the sheet's last row where LibreOffice's ends before it. A name of the
    sheet's own may stand with its sheet before it in LibreOffice's rule (a Strict file's)."""
    found = validation_in_one_read(f, d)
    if not found:
        return False
    m, la, mine, others, v = found
    bare = lambda rule: trimmed_list(bare_local_names(rule, m.group(1), f.lib_book))
    for w in others.validations:
        if bare(w[1:]) != bare(v[1:]):
            continue
        lo, lib = (areas(v[0]), areas(w[0])) if mine is la else (areas(w[0]), areas(v[0]))
        if lo and lib and len(lo) == len(lib) and all(
                a[:3] == b[:3] and (a[3] == b[3] or a[3] < b[3] == 65535) for a, b in zip(lo, lib)):
            return True
    return False


def validation_cut_at_a_row(f, d):
    """A validation of an .xls sheet whose areas reach the sheet's last row, which LibreOffice cuts, all of
    them, at a row of its own choosing past the used cells, leaving out the areas that begin below it: the
    same rule, LibreOffice's areas being the library's cut at the last row of LibreOffice's, and the
    library's those of a DV record of the file on that sheet."""
    found = not f.is_xlsx and validation_in_one_read(f, d)
    if not found:
        return False
    m, la, mine, others, v = found
    if not hasattr(f, "dv_areas"):
        try:
            f.dv_areas = validation_areas_xls(f.path)
        except Exception:
            f.dv_areas = {}
    held = f.dv_areas.get(m.group(1), [])
    for w in others.validations:
        if w[1:] != v[1:]:
            continue
        lo, lib = (areas(v[0]), areas(w[0])) if mine is la else (areas(w[0]), areas(v[0]))
        if not lo or not lib or lib not in held or not any(a[3] == 65535 for a in lib):
            continue
        last = max(a[3] for a in lo)
        if last < 65535 and lo == sorted(a[:3] + (min(a[3], last),) for a in lib if a[1] <= last):
            return True
    return False


def validation_sheets(f, d):
    """Of a validation's difference of an .xlsx file: its range, and its sheet in LibreOffice's read, the
    library's and the file's package; or None."""
    m = re.match(r"'(.*)'!(.*)$", d.where)
    if not f.is_xlsx or not m or not f.lib_book or not f.lo_book:
        return None
    la, lb, held = f.lo_book.sheets.get(m.group(1)), f.lib_book.sheets.get(m.group(1)), file_sheet(f, m.group(1))
    return None if la is None or lb is None or held is None else (norm_sqref(m.group(2)), la, lb, held)


def cut_list(f, d):
    """A literal list of a validation longer than the 255 characters a list holds, which LibreOffice cuts
    after its last whole item within them: the same cells' rule in the library's read holds the list
    whole, as the file's rule does."""
    sheets = validation_sheets(f, d)
    if sheets is None:
        return False
    sqref, la, lb, held = sheets
    spot = (sqref, "list")
    for lo in la.validations:
        for lib in lb.validations:
            if lo[:2] != spot or lib[:2] != spot or lo[3] != lib[3] or lib not in held.validations:
                continue
            cut, whole = lo[2], lib[2]
            if not (cut.startswith('"') and whole.startswith('"') and whole[:-1].startswith(cut[:-1] + ",")):
                continue
            following = whole[len(cut):-1].split(",")[0]
            if len(cut) - 2 <= 255 < len(cut) - 2 + 1 + len(following):
                return True
    return False


def validation_truth_as_number(f, d):
    """A validation whose formula LibreOffice writes with the constants TRUE and FALSE as 1 and 0 (the
    fourth argument of VLOOKUP): the same rule over the same cells in the other read, with the Booleans
    the file's rule holds, as the library reads it."""
    sheets = validation_sheets(f, d)
    if sheets is None:
        return False
    sqref, la, lb, held = sheets
    numbers = lambda text: re.sub(r"(?<![\w.\"])(TRUE|FALSE)(?![\w(\"])", lambda t: "1" if t.group(1) == "TRUE" else "0",
                                  text)
    for lo in la.validations:
        for lib in lb.validations:
            if (lo[:2] == lib[:2] == (sqref, lo[1]) and lo != lib and lib in held.validations
                    and tuple(map(numbers, lib[2:])) == lo[2:]):
                return True
    return False


def validations_kept(f, d):
    """A validation LibreOffice reads otherwise from the .xlsx save than from the file (a sheet's own name
    qualified with the sheet in one, not in the other), where the save's sheet holds the file's rules (of
    an .xls, as the library reads them, the rule naming a name of that sheet's own)."""
    sheet = d.where.rpartition("!")[0]
    sheet = sheet[1:-1] if sheet.startswith("'") and sheet.endswith("'") else sheet
    if not f.xlsx_save:
        return False
    if f.is_xlsx:
        held = file_sheet(f, sheet)
    else:
        held = f.lib_book.sheets.get(sheet) if f.lib_book else None
        formula = d.detail.split("/", 1)[-1].rsplit(" only in ", 1)[0].upper()
        own = {n for s, n in f.lib_book.names if s == sheet} if f.lib_book else set()
        if not any(re.search(r"(?<![\w.])%s(?![\w(])" % re.escape(n), formula) for n in own):
            return False
    saved = saved_sheet(f, sheet)
    return held is not None and saved is not None and held.validations == saved.validations


def renamed_sheet(f, d):
    """A sheet LibreOffice reads under another name, its own and a number ("sheet1 -1"): the file's workbook
    part names it as the library reads it, and LibreOffice's read has no sheet of that name."""
    m = re.match(r"sheet only in (LO|lib)'s read$", d.detail)
    if not m or not f.is_xlsx or not f.lib_book or not f.lo_book:
        return False
    if m.group(1) == "LO":
        n = re.match(r"(.*) -\d+$", d.where)
        named = n.group(1) if n else None
        renamed = d.where
    else:
        named = d.where
        renamed = next((x for x in f.lo_book.sheets if re.fullmatch(re.escape(named) + r" -\d+", x)), None)
    return (named is not None and renamed in f.lo_book.sheets and named in f.lib_book.sheets
            and named not in f.lo_book.sheets and file_sheet(f, named) is not None)


def package_sheet_names(path):
    """The names of the sheets the workbook part of an .xlsx package lists."""
    with zipfile.ZipFile(path) as z:
        return [s.get("name") for s in children(child(ET.fromstring(z.read(main_part(z))), "sheets"), "sheet")]


def renamed_sheet_of_the_save(f, d):
    """A sheet of an .xls that LibreOffice reads from the .xlsx save under another name, its own and a number
    ("sheet1 -1"), as it reads such a sheet of an .xlsx file (renamed_sheet): the save's workbook part names it
    as the library and LibreOffice read it from the file, and LibreOffice's read of the save has no sheet of
    that name."""
    m = re.match(r"sheet only in (LO|save)'s read$", d.detail)
    export = f.lo_save_exports.get("xlsx")
    if not m or f.is_xlsx or not f.lib_book or not f.lo_book or not f.xlsx_save or not export:
        return False
    try:
        saved, read = package_sheet_names(f.xlsx_save), package_sheet_names(export)
    except Exception:
        return False
    if m.group(1) == "LO":
        named = d.where
        renamed = next((x for x in read if re.fullmatch(re.escape(named) + r" -\d+", x)), None)
    else:
        n = re.match(r"(.*) -\d+$", d.where)
        named, renamed = (n.group(1) if n else None), d.where
    return (named is not None and renamed in read and named not in read and named in saved
            and named in f.lib_book.sheets and named in f.lo_book.sheets)


def text_import_of_a_workbook(f, d):
    """A sheet of a compound file the library reads as a workbook, which LibreOffice opens only as text (a
    damaged file its .xls import gives up on): its read is one sheet named after the file, and none of the
    library's sheets is in it."""
    m = re.match(r"sheet only in (lib|save)'s read$", d.detail)
    if not m or f.is_xlsx or not f.lo_export or not f.lo_book or d.where in f.lo_book.sheets:
        return False
    try:
        with open(f.path, "rb") as data:
            compound = data.read(8) == b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"
    except OSError:
        return False
    return compound and text_import(f.lo_export, f.path)


# Python's codecs of the Mac code pages a CODEPAGE record names.
MAC_CODECS = {10000: "mac_roman", 10006: "mac_greek", 10007: "mac_cyrillic", 10029: "mac_latin2",
              10079: "mac_iceland", 10081: "mac_turkish"}


def mac_code_page_sheet_name(f, d):
    """A sheet of a BIFF5 file in a Mac code page, whose name LibreOffice reads in Windows 1252: a BOUNDSHEET
    record's name is the library's in the code page the file's CODEPAGE record names, and LibreOffice's in
    Windows 1252 (a Mac Central European 0x80, Ä, read as €)."""
    m = re.match(r"sheet only in (LO|lib|save)'s read$", d.detail)
    if not m or f.is_xlsx or not f.lo_book or not f.lib_book:
        return False
    try:
        data = biff_stream(f.path)
    except Exception:
        return False
    if data[4:6] != b"\x00\x05":
        return False
    page, names = None, []
    for rid, body in globals_records(data):
        if rid == 0x0042 and len(body) >= 2:
            page = struct.unpack_from("<H", body)[0]
        elif rid == 0x0085 and len(body) >= 7:
            names.append(body[7:7 + body[6]])
    codec = MAC_CODECS.get(page)
    for raw in names if codec else ():
        ours, theirs = raw.decode(codec, "replace"), raw.decode("cp1252", "replace")
        if ours == theirs:
            continue
        if m.group(1) == "LO" and d.where == theirs and ours in f.lib_book.sheets:
            return True
        if m.group(1) != "LO" and d.where == ours and theirs in f.lo_book.sheets:
            return True
    return False


def error_cell_as_formula(f, d):
    """A cell holding an error (no formula) in the library's read and in its save, which LibreOffice reads
    from the save as a formula of that error: its read of the file has no formula there."""
    m = re.match(r"LO (?:no formula, save =(#[A-Z0-9/!?]+)|=(NA\(\)|#[A-Z0-9/!?]+), lib no formula)$", d.detail)
    sheet, _, ref = d.where.rpartition("!")
    sh = f.lib_book.sheets.get(sheet[1:-1]) if f.lib_book and m else None
    error = m and (m.group(1) or ("#N/A" if m.group(2) == "NA()" else m.group(2)))
    return sh is not None and ref not in sh.formulas and sh.cells.get(ref) == ("e", error)


def deleted_reference_sheet(f, d):
    """A formula with a deleted reference on a sheet (Sheet1!#REF!), whose sheet LibreOffice drops: the
    library's text with each such sheet left out is LibreOffice's."""
    sheet, _, ref = d.where.rpartition("!")
    sheet = sheet[1:-1]
    la = f.lo_book.sheets.get(sheet) if f.lo_book else None
    lb = f.lib_book.sheets.get(sheet) if f.lib_book else None
    if la is None or lb is None or ref not in la.formulas or ref not in lb.formulas:
        return False
    lib = norm_formula(lb.formulas[ref])
    dropped = re.sub(r"(?<![^(,+\-*/^&=<>;{])[^!:(),+\-*/^&=<>;{}\[\]]+!#REF!", "#REF!", lib)
    return dropped != lib and dropped == norm_formula(la.formulas[ref])


def file_pivots(f):
    """The pivot tables' areas of the file by sheet, read once ({} where they do not read)."""
    try:
        if f.pivots is None:
            f.pivots = pivot_areas(f.path) if f.is_xlsx else pivot_areas_xls(f.path)
    except Exception:
        f.pivots = {}
    return f.pivots


def pivot_areas(path):
    """The areas of the pivot tables of an .xlsx workbook: sheet name -> list of (c1, r1, c2, r2). Of a
    compact table with several row fields, which the file lays out in one column, the area takes in as
    many columns more as LibreOffice, which gives each field a column of its own, lays it out wider; its
    page fields stand above it, a blank row between."""
    out = {}
    with zipfile.ZipFile(path) as z:
        wb = ET.fromstring(z.read("xl/workbook.xml"))
        rels = rels_of(z, "xl/workbook.xml")
        for s in wb.findall("m:sheets/m:sheet", NS):
            _, part = rels.get(s.get("{%s}id" % REL_NS), ("", ""))
            if not part:
                continue
            for kind, target in rels_of(z, part).values():
                if kind != "pivotTable":
                    continue
                table = ET.fromstring(z.read(target))
                loc = table.find("m:location", NS)
                a = areas(loc.get("ref")) if loc is not None else None
                fields = table.find("m:rowFields", NS)
                wider = len(fields) - 1 if fields is not None and table.get("compact") not in ("0", "false") else 0
                if not a:
                    continue
                out.setdefault(s.get("name"), []).extend((c1, r1, c2 + max(wider, 0), r2) for c1, r1, c2, r2 in a)
                rows, cols = int(loc.get("rowPageCount", "0")), int(loc.get("colPageCount", "0"))
                c1, r1 = a[0][0], a[0][1]
                if rows > 0 and cols > 0 and r1 > rows:
                    # Each column of page fields is a caption and its item, a blank column after it.
                    out[s.get("name")].append((c1, r1 - rows - 1, c1 + 3 * cols - 2, r1 - 2))
    return out


def pivot_output(f, d):
    """A cell of a pivot table's output, which LibreOffice lays out afresh from the pivot cache with its
    own captions ("Species" for the file's "Row Labels", "- all -" for a page field's "(All)") and blanks:
    a cell of the file's pivot table or, on a sheet that has one, of the table as LibreOffice's export of its
    read places it (items a filter of the file hides, totals the file leaves out)."""
    sheet, _, ref = d.where.rpartition("!")
    pos = split_ref(ref)
    if pos is None:
        return False
    file_pivots(f)
    col, row = pos
    inside = lambda found: any(a[0] <= col <= a[2] and a[1] <= row <= a[3] for a in found.get(sheet[1:-1], []))
    if inside(f.pivots):
        return True
    if not f.pivots.get(sheet[1:-1]) or not f.lo_export:
        return False
    try:
        if f.lo_pivots is None:
            f.lo_pivots = pivot_areas(f.lo_export)
    except Exception:
        f.lo_pivots = {}
    return inside(f.lo_pivots)


def dropped_deleted_area(f, d):
    """A print area or print titles that refer to nothing any more (#REF!), which LibreOffice leaves out."""
    m = re.match(r"LO None, (?:lib|save) (.*)$", d.detail)
    return bool(m) and d.where.endswith(("_XLNM.PRINT_AREA", "_XLNM.PRINT_TITLES")) and \
        set(re.split(r"[,;]", norm_formula(m.group(1)))) == {"#REF!"}



# The margin records of an .xls sheet (LEFTMARGIN, RIGHTMARGIN, TOPMARGIN, BOTTOMMARGIN) by side.
MARGIN_RECORDS = {0x26: "left", 0x27: "right", 0x28: "top", 0x29: "bottom"}
# What LibreOffice reads for a side whose record an .xls sheet lacks, against the format's own default.
LO_DEFAULT_MARGINS = {"left": ("0.747917", 0.75), "right": ("0.747917", 0.75), "top": ("0.984028", 1.0),
                      "bottom": ("0.984028", 1.0), "header": ("0.511806", 0.5), "footer": ("0.511806", 0.5)}


def xls_sheet_substream(path, sheet):
    """The records (id, body) of the substream of an .xls file's sheet named Sheet (by its BOUNDSHEET),
    or None."""
    data = biff_stream(path)
    pos, offset = 0, None
    if data[:2] in (b"\x09\x00", b"\x09\x02", b"\x09\x04") or data[:2] == b"\x09\x08" and data[6:8] == b"\x10\x00":
        # A worksheet file of BIFF2 to BIFF4 (some producers write its BOF with the later id): one sheet, the
        # whole stream.
        offset = 0
    while offset is None and pos + 4 <= len(data):
        rid, length = struct.unpack_from("<HH", data, pos)
        body = data[pos + 4:pos + 4 + length]
        pos += 4 + length
        if rid == 0x0085 and len(body) >= 8:
            n = body[6]
            if len(body) == 8 + n * (2 if body[7] else 1) and body[7] in (0, 1):
                name = body[8:].decode("utf-16-le") if body[7] else body[8:].decode("latin-1")
            else:
                name = body[7:7 + n].decode("cp1252", "replace")
            if name.upper() == sheet.upper():
                offset = struct.unpack_from("<I", body)[0]
        elif rid == 0x000A:
            break
    if offset is None:
        return None
    # The sheet's own records: those of a substream within it (an embedded chart's) and of its custom
    # views (USERSVIEWBEGIN to USERSVIEWEND, each with page settings of its own) are left out.
    records, pos, depth, view = [], offset, 0, False
    while pos + 4 <= len(data):
        rid, length = struct.unpack_from("<HH", data, pos)
        if rid in (0x0809, 0x0409, 0x0209, 0x0009) and pos != offset:
            depth += 1
        elif rid in (0x01AA, 0x01AB):
            view = rid == 0x01AA
        elif depth == 0 and not view:
            records.append((rid, data[pos + 4:pos + 4 + length]))
        pos += 4 + length
        if rid == 0x000A:
            if depth == 0:
                break
            depth -= 1
    return records


def xls_sheet_record(path, sheet, rid):
    """The body of the first record Rid of an .xls sheet's substream, or None."""
    return next((body for r, body in xls_sheet_substream(path, sheet) or () if r == rid), None)


def xls_margin_difference(f, d, part="pageMargins"):
    """(LibreOffice's margins, the save's, the sheet's records) of a difference of an .xls sheet's page
    margins (or of another Part of its print settings), or None."""
    import ast
    m = re.match(r"LO (\{.*\}), save (\{.*\})$", d.detail)
    if f.is_xlsx or not m or not d.where.endswith("!" + part):
        return None
    try:
        lo, save = ast.literal_eval(m.group(1)), ast.literal_eval(m.group(2))
        records = xls_sheet_substream(f.path, d.where.rpartition("!")[0][1:-1])
    except Exception:
        return None
    return None if records is None else (lo, save, records)


def saved_print(f, ext, sheet):
    """(The margins by side, in inches, and the header and footer texts by part, oddHeader and oddFooter)
    the library's save as Ext holds for Sheet, or None where there is no such save or sheet."""
    path = f.xls_save if ext == "xls" else f.xlsx_save
    if not path:
        return None
    margins, texts = {}, {}
    try:
        if ext == "xls":
            records = xls_sheet_substream(path, sheet)
            if records is None:
                return None
            for rid, body in records:
                if rid in MARGIN_RECORDS and len(body) >= 8:
                    margins[MARGIN_RECORDS[rid]] = struct.unpack_from("<d", body)[0]
                elif rid == 0x00A1 and len(body) >= 34:
                    margins["header"], margins["footer"] = struct.unpack_from("<dd", body, 16)
                elif rid in (0x14, 0x15):
                    texts["oddHeader" if rid == 0x14 else "oddFooter"] = header_footer_text(body)
            return margins, texts
        root = package_sheet(path, sheet)
        for e in root.iter():
            if local(e.tag) == "pageMargins":
                margins = {k: float(v) for k, v in e.attrib.items() if k in LO_DEFAULT_MARGINS}
            elif local(e.tag) in ("oddHeader", "oddFooter"):
                texts[local(e.tag)] = unescape_x(e.text or "")
        return margins, texts
    except Exception:
        return None


# A twip, the unit LibreOffice holds a page's margins in: it reads a margin to the nearest one, from an .xls
# and an .xlsx by ways that may round it to neighbouring ones.
TWIP = 1 / 1440


def lo_margins_laid_out(f, d, ext):
    """Margins of an .xls sheet that LibreOffice reads otherwise than the file's records hold them, the save
    of Ext holding each as the file does (its header's and footer's distances those of the SETUP record, or
    the format's 0.5 without one): a margin LibreOffice rounds to the twip, from the file and from the save by
    other ways (each within a twip of the record's); a top or bottom margin under a header or footer whose
    text LibreOffice lays out at another height than it reckoned from the text (a carriage return or line
    feed a line more, a code in lower case it drops a line less), which it writes as the header's distance,
    the header's height and the space below it (beyond the header's distance in each read); a top or bottom
    margin nearer the edge than the sheet's header or footer, which LibreOffice reads as its distance; the
    header's and footer's distances of a BIFF2 to BIFF4 sheet, which LibreOffice reads as its own 0.511806 in,
    taking none from the sheet's SETUP; and a margin the sheet has no record for, read as LibreOffice's own."""
    found = xls_margin_difference(f, d)
    saved = saved_print(f, ext, d.where.rpartition("!")[0][1:-1].replace("''", "'")) if found else None
    if saved is None:
        return False
    lo, save, records = found
    saved = saved[0]
    held = {MARGIN_RECORDS[r]: struct.unpack_from("<d", body)[0] for r, body in records
            if r in MARGIN_RECORDS and len(body) >= 8}
    setup = [body for r, body in records if r == 0x00A1]
    if setup and len(setup[0]) >= 34 and f.version not in (2, 3, 4):
        held["header"], held["footer"] = struct.unpack_from("<dd", setup[0], 16)
    texts = {0x14: "top", 0x15: "bottom"}
    texts = {texts[r]: header_footer_text(body) for r, body in records if r in texts}
    own = ({"header": struct.unpack_from("<dd", setup[0], 16)[0], "footer": struct.unpack_from("<dd", setup[0], 16)[1]}
           if setup and len(setup[0]) >= 34 else {"header": 0.5, "footer": 0.5})

    def excused(k):
        try:
            at, there, kept = float(lo[k]), float(save[k]), saved[k]
        except (KeyError, ValueError):
            return False
        # The save writes the record's number in decimal digits: it reads back within the last of them.
        if k in ("header", "footer") and k not in held:
            return lo[k] == LO_DEFAULT_MARGINS[k][0] and math.isclose(kept, own[k], rel_tol=1e-12)
        if k not in held:
            return lo_default_side(k, lo, save, held)
        if not math.isclose(kept, held[k], rel_tol=1e-12, abs_tol=1e-15):
            return False
        if abs(at - held[k]) <= TWIP and abs(there - held[k]) <= TWIP:
            return True
        distance = "header" if k == "top" else "footer"
        text = texts.get(k, "")
        if k not in ("top", "bottom") or not text or distance not in lo or distance not in save:
            return False
        if lo[k] == lo[distance] and held[k] < float(lo[distance]) and abs(there - held[k]) <= TWIP:
            return True
        return (re.search(r"[\r\n]|&[a-z]", text) is not None and at >= float(lo[distance])
                and there >= float(save[distance]))

    sides = [k for k in set(lo) | set(save) if lo.get(k) != save.get(k)]
    return bool(sides) and all(excused(k) for k in sides)


def lo_page_setup_defaults(f, d):
    """The page setup of an .xls sheet, which LibreOffice reads with its own paper (A4) where the sheet's
    SETUP record names none (0), and, of a BIFF2 to BIFF4 sheet, as using its first page number whatever
    the record says: the record's paper is 0, or its flag of the first page number (bit 7) is clear, and
    the save leaves the setting out as the file does; nothing else differs."""
    found = xls_margin_difference(f, d, "pageSetup")
    if found is None:
        return False
    lo, save, records = found
    setup = [body for r, body in records if r == 0x00A1 and len(body) >= 12]
    if len(setup) != 1:
        return False
    paper, options = struct.unpack_from("<H", setup[0])[0], struct.unpack_from("<H", setup[0], 10)[0]
    own = {"useFirstPageNumber": f.version in (2, 3, 4) and not options & 0x80,
           "paperSize": paper == 0 and lo.get("paperSize") == "9"}
    keys = [k for k in set(lo) | set(save) if lo.get(k) != save.get(k)]
    return bool(keys) and all(own.get(k) and k not in save for k in keys)


def lo_unknown_paper(f, d, ext):
    """A paper size an .xls sheet's SETUP record numbers past the sizes the format numbers (1 to 118; 256, a
    size of the printer's own, for one), which LibreOffice reads as its own A4 (9) from the file and as
    another of its own from the save; the save of Ext holds the file's number, and nothing else differs."""
    found = xls_margin_difference(f, d, "pageSetup")
    if found is None:
        return False
    lo, save, records = found
    setup = [body for r, body in records if r == 0x00A1 and len(body) >= 2]
    if len(setup) != 1 or [k for k in set(lo) | set(save) if lo.get(k) != save.get(k)] != ["paperSize"]:
        return False
    paper = struct.unpack_from("<H", setup[0])[0]
    path = f.xls_save if ext == "xls" else f.xlsx_save
    try:
        if ext == "xls":
            body = xls_sheet_record(path, d.where.rpartition("!")[0][1:-1].replace("''", "'"), 0x00A1)
            kept = struct.unpack_from("<H", body)[0] if body else None
        else:
            root = package_sheet(path, d.where.rpartition("!")[0][1:-1].replace("''", "'"))
            kept = next((int(e.get("paperSize", "1")) for e in root.iter() if local(e.tag) == "pageSetup"), None)
    except Exception:
        return False
    return paper > 118 and kept == paper and lo.get("paperSize") == "9"


def lo_default_side(side, lo, save, present):
    """Whether LibreOffice reads margin Side as its own default, the sheet having no record for it (Present
    names those it has), where the save holds the format's."""
    return (side in LO_DEFAULT_MARGINS and side not in present and lo.get(side) == LO_DEFAULT_MARGINS[side][0]
            and float(save.get(side, "nan")) == LO_DEFAULT_MARGINS[side][1])


def lo_default_margins(f, d):
    """Margins of an .xls sheet that has no record for them, which LibreOffice reads as its own values
    (0.747917 in at the sides, 0.984028 at top and bottom) where the save holds the format's 0.75 and 1:
    every side that differs lacks its record in the file's sheet."""
    found = xls_margin_difference(f, d)
    if found is None:
        return False
    lo, save, records = found
    present = {MARGIN_RECORDS[r] for r, _ in records if r in MARGIN_RECORDS}
    if any(r == 0x00A1 for r, _ in records):  # SETUP: the header's and footer's distances
        present |= {"header", "footer"}
    sides = [k for k in set(lo) | set(save) if lo.get(k) != save.get(k)]
    return bool(sides) and all(lo_default_side(k, lo, save, present) for k in sides)


def lo_margin_at_header_footer(f, d):
    """A top or bottom margin of an .xls sheet nearer the edge than its header or footer, which LibreOffice
    reads as the header's or footer's distance where the sheet has that header or footer text (the save
    holding the margin of the file's record); any other side that differs is one LibreOffice reads as its
    own default, the sheet having no record for it."""
    found = xls_margin_difference(f, d)
    if found is None:
        return False
    lo, save, records = found
    try:
        held = {MARGIN_RECORDS[r]: struct.unpack_from("<d", body)[0] for r, body in records
                if r in MARGIN_RECORDS and len(body) >= 8}
        texts = {0x14: "top", 0x15: "bottom"}
        shown = {texts[r] for r, body in records if r in texts and len(body) > 3}
        sides = [k for k in set(lo) | set(save) if lo.get(k) != save.get(k)]
        moved = [k for k in sides if k in shown and k in held and float(save[k]) == held[k]
                 and float(lo[k]) > held[k] and lo[k] == lo.get("header" if k == "top" else "footer")]
        return bool(moved) and all(k in moved or lo_default_side(k, lo, save, held) for k in sides)
    except Exception:
        return False


def lo_dropped_links(f, d):
    """A formula of the .xlsx save into another workbook ("[1]Data!A1"), which LibreOffice's read of the save
    gives with the number where its read of the file gives the workbook's file name: LibreOffice leaves out
    the external link parts of an .xlsx it reads when it writes it again (its own .xlsx export of a file, read
    and exported, loses them too), so its formulas keep a number that names nothing. Each number, taken to
    the file name of the save's link part of that number, gives LibreOffice's text."""
    import urllib.parse
    texts = formula_texts(d)
    if texts is None or not f.xlsx_save or not re.search(r"\[\d+\]", texts[1]):
        return False
    try:
        with zipfile.ZipFile(f.xlsx_save) as z:
            rels = rels_of(z, "xl/workbook.xml")
            wb = ET.fromstring(z.read("xl/workbook.xml"))
            targets = []
            for ref in children(child(wb, "externalReferences"), "externalReference"):
                _, part = rels.get(attr(ref, "id"), ("", ""))
                book = next((t for k, t in rels_of(z, part).values() if k.startswith("externalLinkPath")), "")
                targets.append(re.split(r"[/\\]", urllib.parse.unquote(book))[-1])
    except Exception:
        return False
    named = norm_formula(re.sub(r"\[(\d+)\]", lambda m: "[%s]" % targets[int(m.group(1)) - 1]
                   if 0 < int(m.group(1)) <= len(targets) else m.group(0), texts[1]))
    return named == texts[0]



def package_sheet(path, name):
    """The root element of the worksheet part of the sheet Name of an .xlsx package."""
    with zipfile.ZipFile(path) as z:
        wbpart = main_part(z)
        rels = rels_of(z, wbpart)
        sheet = next((s for s in children(child(ET.fromstring(z.read(wbpart)), "sheets"), "sheet")
                      if s.get("name") == name), None)
        part = rels.get(attr(sheet, "id"), ("", ""))[1] if sheet is not None else ""
        return ET.fromstring(z.read(part))


def partless_sheet(f, d):
    """A print setting LibreOffice gives a sheet of an .xlsx file that has no part (its relationship id names
    none: LibreOffice's own page style, header and footer), which the save gives the part a sheet needs,
    with the format's standard margins and no header or footer."""
    sheet = d.where.rpartition("!")[0]
    sheet = sheet[1:-1] if sheet.startswith("'") and sheet.endswith("'") else sheet
    if not f.is_xlsx or not re.match(r"LO .*, save ", d.detail):
        return False
    try:
        with zipfile.ZipFile(f.path) as z:
            wbpart = main_part(z)
            rels = rels_of(z, wbpart)
            found = next((s for s in children(child(ET.fromstring(z.read(wbpart)), "sheets"), "sheet")
                          if s.get("name") == sheet), None)
            return found is not None and rels.get(attr(found, "id"), ("", ""))[1] not in z.namelist()
    except Exception:
        return False


HEADERS_FOOTERS = ("oddHeader", "oddFooter", "evenHeader", "evenFooter", "firstHeader", "firstFooter")


def damaged_sheet(f, d):
    """A header or footer LibreOffice gives a sheet of an .xlsx file whose part's data is damaged (its own page
    style's, as to any sheet it could not read): the part does not read from the file, the library said it read
    the sheet empty, and the save writes the sheet without one."""
    sheet, _, part = d.where.rpartition("!")
    sheet = sheet[1:-1] if sheet.startswith("'") and sheet.endswith("'") else sheet
    if not f.is_xlsx or part not in HEADERS_FOOTERS or not re.match(r"LO .+, save None$", d.detail, re.S):
        return False
    told = 'Sheet "%s" can not be read: ' % sheet
    if not any(told in w and "; it reads empty" in w for w in f.read_warnings):
        return False
    try:
        with zipfile.ZipFile(f.path) as z:
            name = sheet_part(z, sheet)
            if not name or name not in z.namelist():
                return False
            z.read(name)
    except (zipfile.BadZipFile, zlib.error, EOFError):
        return True
    except Exception:
        return False
    return False


def link_targets(path, sheet):
    """The Target of each hyperlink's relationship of an .xlsx sheet as the package writes it, by the link's
    ref."""
    with zipfile.ZipFile(path) as z:
        part = sheet_part(z, sheet)
        if not part or part not in z.namelist():
            return {}
        rels = {}
        if rels_path(part) in z.namelist():
            rels = {r.get("Id"): r.get("Target") for r in ET.fromstring(z.read(rels_path(part)))}
        return {(h.get("ref") or "").upper(): rels.get(attr(h, "id")) for h in ET.fromstring(z.read(part)).iter()
                if local(h.tag) == "hyperlink" and attr(h, "id")}


def link_at(links, ref):
    """The value of links (by ref or area) at the cell ref, or None."""
    cell = split_ref(ref)
    for key, value in links.items():
        ends = [split_ref(x) for x in key.split(":")]
        if cell and None not in ends and ends[0][0] <= cell[0] <= ends[-1][0] and ends[0][1] <= cell[1] <= ends[-1][1]:
            return value
    return None


def link_by_folder(f, d):
    """A relative link climbing out of the document's folder, which LibreOffice resolves against the folder of
    each document it reads: the file and the save lie at other depths, so that the path climbs to the root from
    the one and stops short of it from the other. The save's relationship holds the file's target as written,
    and each side of the difference is that target read from its document's folder."""
    m = re.match(r"LO (.*), save (.*)$", d.detail, re.S)
    sheet, _, ref = d.where.rpartition("!")
    sheet = sheet[1:-1] if sheet.startswith("'") and sheet.endswith("'") else sheet
    if not f.is_xlsx or not f.xlsx_save or not m:
        return False
    try:
        target, saved = (link_at(link_targets(p, sheet), ref) for p in (f.path, f.xlsx_save))
    except Exception:
        return False
    if (not target or target != saved or ".." not in re.split(r"[/\\]", target)
            or re.match(r"[A-Za-z][\w+.-]+:", target) or target.startswith(("/", "\\"))):
        return False
    read = lambda path: link(target, "", os.path.dirname(os.path.abspath(path)), path)[0]  # noqa: E731
    return (m.group(1), m.group(2)) == (read(f.path), read(f.xlsx_save))


def row_under_a_pixel(f, d):
    """A row of an .xlsx sheet whose own height is under a pixel (hidden or shown), which LibreOffice gives its
    default height: the file's row holds the library's height."""
    m = re.match(r"LO [0-9.]+pt, lib ([0-9.]+)pt$", d.detail)
    sheet, _, row = d.where.rpartition("!")
    sheet = sheet[1:-1] if sheet.startswith("'") and sheet.endswith("'") else sheet
    if not f.is_xlsx or not m or not row.isdigit() or float(m.group(1)) >= 0.75:
        return False
    try:
        found = next((r for r in package_sheet(f.path, sheet).iter() if local(r.tag) == "row" and r.get("r") == row),
                     None)
    except Exception:
        return False
    return found is not None and abs(float(found.get("ht", "nan")) - float(m.group(1))) < 1e-9


def default_width_as_written(f, d):
    """A column without a width of its own, whose .xls sheet has DEFCOLWIDTH (characters without the cell's
    padding) and no STANDARDWIDTH (or one of 0, which LibreOffice passes over), and whose .xlsx save holds that count as baseColWidth without a
    defaultColWidth or a col element of its own: the form the format's own program writes (its .xls and
    .xlsx of one workbook carry DEFCOLWIDTH 10 and baseColWidth="10"), which LibreOffice reads narrower
    than its .xls road does (10.49 against 10.90 for that pair)."""
    m = re.match(r"'(.*)'!([A-Z]+)$", d.where)
    if f.is_xlsx or not m or not f.xlsx_save:
        return False
    try:
        width = xls_sheet_record(f.path, m.group(1), 0x0055)
        standard = xls_sheet_record(f.path, m.group(1), 0x0099)
        if width is None or len(width) != 2 or (standard is not None and standard[:2] != b"\0\0"):
            return False
        col = col_index(m.group(2)) + 1
        root = package_sheet(f.xlsx_save, m.group(1))
    except Exception:
        return False
    fmt = child(root, "sheetFormatPr")
    if fmt is None or fmt.get("defaultColWidth") is not None:
        return False
    if int(fmt.get("baseColWidth", "8")) != struct.unpack("<H", width)[0]:
        return False
    return not any(int(c.get("min", "0")) <= col <= int(c.get("max", "0")) for c in children(child(root, "cols"), "col"))


def xls_column_widths(path, sheet):
    """The COLINFO records of an .xls sheet: column (from 0) -> (width in 1/256 of a character, hidden)."""
    out = {}
    for rid, body in xls_sheet_substream(path, sheet) or ():
        if rid == 0x007D and len(body) >= 10:
            first, last, width, _, options = struct.unpack_from("<HHHHH", body)
            for c in range(first, min(last, 255) + 1):
                out[c] = (width, bool(options & 1))
    return out


def hidden_without_width(f, d):
    """A column whose COLINFO holds the width 0, hidden whether its flag says so or not: LibreOffice gives it
    a width of its own in either read (the .xls and the save), and the saves keep it hidden without a
    width."""
    m = re.match(r"'(.*)'!([A-Z]+)$", d.where)
    if f.is_xlsx or not m or not (f.xls_save or f.xlsx_save) or not re.match(r"LO [0-9.]+, save [0-9.]+$", d.detail):
        return False
    col = col_index(m.group(2))
    try:
        if (xls_column_widths(f.path, m.group(1)).get(col) or (None,))[0] != 0:
            return False
        if f.xls_save and xls_column_widths(f.xls_save, m.group(1)).get(col) != (0, True):
            return False
        if not f.xlsx_save:
            return True
        root = package_sheet(f.xlsx_save, m.group(1))
    except Exception:
        return False
    return any(int(c.get("min", "0")) <= col + 1 <= int(c.get("max", "0")) and c.get("hidden") in ("1", "true")
               and float(c.get("width", "0")) == 0 for c in children(child(root, "cols"), "col"))


def application_of(path):
    """The Application an .xlsx package's extended properties name, "" for none."""
    try:
        with zipfile.ZipFile(path) as z:
            name = next((n for n in z.namelist() if n.lower() == "docprops/app.xml"), None)
            root = ET.fromstring(z.read(name)) if name else None
    except Exception:
        return ""
    app = child(root, "Application") if root is not None else None
    return (app.text or "").strip() if app is not None else ""


def lo_whole_pixels(f, d):
    """A row LibreOffice reads from the .xlsx save in whole pixels (of 0.75 pt), where it reads the file's
    height as written: the save names the format's own program as its application, as the writer always
    does, and LibreOffice rounds the rows of that program's files to its screen's pixels; the file names
    another program or none. LibreOffice's height of the file is the save's (and the file's), its height of
    the save a whole number of pixels next to it."""
    m = re.match(r"LO ([0-9.]+)pt, save ([0-9.]+)pt$", d.detail)
    sheet, _, row = d.where.rpartition("!")
    sheet = sheet[1:-1] if sheet.startswith("'") and sheet.endswith("'") else sheet
    if not m or not f.is_xlsx or not f.xlsx_save or not row.isdigit():
        return False
    saved_by = application_of(f.xlsx_save)
    if not saved_by or application_of(f.path) == saved_by:
        return False
    # LibreOffice's name of a sheet it renames ("sheet1 -1") is the save's sheet's with its number.
    sh = saved_sheet(f, sheet) or saved_sheet(f, re.sub(r" -\d+$", "", sheet))
    # A row of no height of its own has the sheet's default height.
    written = sh.rows.get(int(row) - 1, sh.heights.get(int(row) - 1, sh.default_height)) if sh is not None else None
    if written is None or abs(written - float(m.group(1))) > 0.06:
        return False
    pixels = written * 4 / 3
    return any(abs(float(m.group(2)) - p * 0.75) < 0.01 for p in (math.floor(pixels), math.ceil(pixels)))


def file_column_widths(f, sheet):
    """The widths in characters of the columns of sheet Sheet the file gives a width of its own and does not
    hide: the COLINFO widths of an .xls, the col widths of an .xlsx."""
    if not f.is_xlsx:
        return {c: w / 256 for c, (w, hidden) in xls_column_widths(f.path, sheet).items() if not hidden}
    widths = {}
    for col in children(child(package_sheet(f.path, sheet), "cols"), "col"):
        if col.get("width") is not None and col.get("hidden") not in ("1", "true"):
            for c in range(int(col.get("min")) - 1, min(int(col.get("max")), 16384)):
                widths[c] = float(col.get("width"))
    return widths


def lo_font_units(f, d):
    """A column LibreOffice reads from the file in a unit of its own: it writes every width of its read of the
    file in its default font's digits (Arial 10) where the file counts those of its Normal font (an .xlsx
    without a cell style of its own gets LibreOffice's default font), so that each of the sheet's columns
    comes out wider or narrower by one ratio, the ratio of its widths to the file's; the save holds the file's
    width (LibreOffice's divided by that ratio)."""
    m = re.match(r"'(.*)'!([A-Z]+)$", d.where)
    v = re.match(r"LO ([0-9.]+), save ([0-9.]+)$", d.detail)
    if not m or not v or f.lo_book is None:
        return False
    lo = f.lo_book.sheets.get(m.group(1))
    try:
        widths = file_column_widths(f, m.group(1))
    except Exception:
        return False
    ratios = [lo.cols[c] / w for c, w in widths.items() if w >= 2 and lo is not None and lo.cols.get(c)]
    if not ratios or max(ratios) > min(ratios) * 1.01 or abs(ratios[0] - 1) < 0.02:
        return False
    a, b = float(v.group(1)), float(v.group(2))
    return b > 0 and abs(a / b / ratios[0] - 1) < 0.01


def entity_declaring_strings(f, d):
    """A shared string LibreOffice leaves out: it drops every text of a shared-string part whose document
    type declaration declares entities (an entity bomb). The part declares entities and the file's cell,
    read without them as the library reads it (and warns of them), holds the library's text."""
    m = re.match(r'LO nothing, (?:lib|save) (".*")$', d.detail, re.S)
    sheet, _, ref = d.where.rpartition("!")
    sheet = sheet[1:-1] if sheet.startswith("'") and sheet.endswith("'") else sheet
    if not f.is_xlsx or not m:
        return False
    try:
        with zipfile.ZipFile(f.path) as z:
            wbpart = main_part(z)
            part = next((t for kind, t in rels_of(z, wbpart).values() if kind == "sharedStrings"), None)
            head = z.read(part)[:4096] if part else b""
    except Exception:
        return False
    if not re.search(rb"<!DOCTYPE[^>\[]*\[[^\]]*<!ENTITY", head):
        return False
    return file_cached(f, sheet, ref) == ("s", json.loads(m.group(1)))


def sheet_part(z, sheet):
    """The part of an .xlsx package's sheet named Sheet, or None."""
    wbpart = main_part(z)
    rels = rels_of(z, wbpart)
    s = next((s for s in children(child(ET.fromstring(z.read(wbpart)), "sheets"), "sheet") if s.get("name") == sheet),
             None)
    return rels.get(attr(s, "id"), ("", ""))[1] if s is not None else None


def empty_anchors_at_a1(path, sheet):
    """The number of objects the drawing part of an .xlsx package's sheet anchors at A1 with no extent (from
    and to both the corner of A1)."""
    try:
        with zipfile.ZipFile(path) as z:
            part = sheet_part(z, sheet)
            drawings = [t for k, t in rels_of(z, part).values() if k == "drawing"] if part else []
            count = 0
            for drawing in drawings:
                for anchor in ET.fromstring(z.read(drawing)).iter():
                    if local(anchor.tag) != "twoCellAnchor":
                        continue
                    ends = [child(anchor, "from"), child(anchor, "to")]
                    count += all(e is not None and all((child(e, k).text or "").strip() == "0" for k in
                                                       ("col", "colOff", "row", "rowOff") if child(e, k) is not None)
                                 and len(e) == 4 for e in ends)
            return count
    except Exception:
        return 0


def drawing_anchors(path, sheet):
    """The top-level anchors of the drawing of an .xlsx package's sheet: ((col, row) of its from, (col, row) of
    its to or of its from, whether it holds a group of shapes) of each."""
    out = []
    with zipfile.ZipFile(path) as z:
        part = sheet_part(z, sheet)
        for drawing in [t for k, t in rels_of(z, part).values() if k == "drawing"] if part else []:
            for anchor in ET.fromstring(z.read(drawing)):
                first = anchor_spot(anchor, "from")
                if first is None:
                    continue
                last = anchor_spot(anchor, "to") or first
                out.append(((first[0], first[2]), (last[0], last[2]), any(local(e.tag) == "grpSp" for e in anchor)))
    return out


def lo_control_at_a1(f, d):
    """A form control (or a dialog sheet's frame) of an .xls sheet that the .xlsx save leaves out with a warning
    naming its object and cells, which LibreOffice's export writes in the sheet's drawing part as a shape of no
    extent at A1 (its place is in the VML drawing beside it), out of the warning's cells: LibreOffice's export of
    the file holds as many such shapes on the sheet as the save's warnings name form controls and dialog frames
    of it left out, or fewer."""
    if f.is_xlsx or not f.lo_export or not re.match(r"""shape(?: ".*")? only in LO's read$""", d.detail):
        return False
    sheet, _, ref = d.where.rpartition("!")
    sheet = sheet[1:-1].replace("''", "'") if sheet.startswith("'") and sheet.endswith("'") else sheet
    if ref != "A1":
        return False
    left_out = re.compile(r'leaves out the (?:form control|dialog frame) of object \d+ of sheet "%s" over ' %
                          re.escape(sheet))
    warned = sum(1 for w in f.save_warnings.get("xlsx", []) if left_out.search(w))
    empty = empty_anchors_at_a1(f.lo_export, sheet)
    return 0 < empty <= warned


def choice_only_anchors(path, sheet):
    """The anchor cells of the objects that only an mc:Choice holds (no fallback, or an empty one) in the
    drawing of an .xlsx file's sheet."""
    out = set()
    try:
        with zipfile.ZipFile(path) as z:
            part = sheet_part(z, sheet)
            for target in [t for kind, t in rels_of(z, part).values() if kind == "drawing"] if part else []:
                root = ET.fromstring(z.read(target))
                for ac in (e for e in root.iter() if local(e.tag) == "AlternateContent"):
                    if any(local(c.tag) == "Fallback" and len(c) for c in ac):
                        continue
                    choice = next((c for c in ac if local(c.tag) == "Choice"), None)
                    # The choice holds the anchor, or the anchor holds the alternate content.
                    anchors = [a for a in (choice if choice is not None else ()) if local(a.tag).endswith("Anchor")]
                    anchors += [a for a in root.iter() if local(a.tag).endswith("Anchor") and ac in list(a)]
                    for a in anchors:
                        spot = anchor_spot(a, "from")
                        if spot:
                            out.add(col_letters(spot[0]) + str(spot[2] + 1))
    except Exception:
        return out
    return out


def anchor_spot(anchor, name):
    """The (col, colOff, row, rowOff) of an anchor's from or to element, or None."""
    spot = next((e for e in anchor if local(e.tag) == name), None)
    if spot is None:
        return None
    value = {local(e.tag): e.text for e in spot}
    return tuple(int(value.get(k) or 0) for k in ("col", "colOff", "row", "rowOff"))


def ole_pictures(f, d):
    """Embedded objects (an attachment, a document of another program) LibreOffice reads as pictures of
    their images, which the library keeps as objects: as many oleObject elements as LibreOffice counts
    pictures more in the file's sheet (of an alternate content, its choice alone)."""
    m = re.match(r"LO (\d+) pictures, lib (\d+)$", d.detail)
    sheet = d.where.rpartition("!")[0]
    if not f.is_xlsx or not m or not sheet.startswith("'"):
        return False

    def objects(e):
        if local(e.tag) == "Fallback":
            return 0
        return (local(e.tag) == "oleObject") + sum(objects(c) for c in e)
    try:
        with zipfile.ZipFile(f.path) as z:
            part = sheet_part(z, sheet[1:-1].replace("''", "'"))
            count = objects(ET.fromstring(z.read(part))) if part else 0
    except Exception:
        return False
    return count > 0 and int(m.group(1)) - int(m.group(2)) == count


def grouped_pictures(f, d):
    """Pictures in a group of shapes, which the library's count (the pictures of the drawing's anchors)
    leaves out and LibreOffice counts: as many in the groups of the file's drawing of the sheet as
    LibreOffice counts more (the save's drawings are compared with the file's at the package stage)."""
    m = re.match(r"LO (\d+) pictures, lib (\d+)$", d.detail)
    sheet = d.where.rpartition("!")[0]
    if not f.is_xlsx or not m or not sheet.startswith("'"):
        return False

    def grouped(e, inside=False):
        if local(e.tag) == "Fallback":
            return 0
        inside = inside or local(e.tag) == "grpSp"
        return (inside and local(e.tag) == "pic") + sum(grouped(c, inside) for c in e)
    try:
        with zipfile.ZipFile(f.path) as z:
            part = sheet_part(z, sheet[1:-1].replace("''", "'"))
            count = sum(grouped(ET.fromstring(z.read(t))) for kind, t in (rels_of(z, part).values() if part else ())
                        if kind == "drawing")
    except Exception:
        return False
    return count > 0 and int(m.group(1)) - int(m.group(2)) == count


# The bitmap BLIPs of an Office drawing (JPEG, PNG, DIB, TIFF, CMYK JPEG) by the instance that has one UID; the
# next instance has two. The 16-byte UIDs and a tag byte come before the picture.
BITMAP_BLIPS = {0xF01D: 0x46A, 0xF01E: 0x6E0, 0xF01F: 0x7A8, 0xF029: 0x6E4, 0xF02A: 0x6E2}


def drawing_group_blips(data):
    """The bitmaps of the BLIPs in an .xls stream's drawing group (MSODRAWINGGROUP and its CONTINUE records):
    (picture bytes, the bytes of the drawing group after the BLIP's record) of each."""
    group, last = bytearray(), None
    for rid, body in globals_records(data):
        if rid == 0x00EB or (rid == 0x003C and last == 0x00EB):
            group += body
            rid = 0x00EB
        last = rid
    out = []

    def walk(at, end):
        while at + 8 <= end:
            head, kind, length = struct.unpack_from("<HHI", group, at)
            body = at + 8
            if head & 0xF == 0xF:
                walk(body, min(body + length, end))
            elif kind == 0xF007 and length > 36:
                walk(body + 36 + group[body + 33], min(body + length, end))
            elif kind in BITMAP_BLIPS and (head >> 4) ^ BITMAP_BLIPS[kind] in (0, 1):
                start = body + 16 * (1 + ((head >> 4) ^ BITMAP_BLIPS[kind])) + 1
                out.append((bytes(group[start:body + length]), bytes(group[body + length:])))
            at = body + length
    walk(0, len(group))
    return out


def package_picture(path, digest):
    """The bytes of a picture of a package's media by the digest the drawings give it, or None."""
    with zipfile.ZipFile(path) as z:
        for name in z.namelist():
            if name.startswith("xl/media/") and hashlib.sha1(z.read(name)).hexdigest()[:12] == digest:
                return z.read(name)
    return None


def picture_past_its_record(f, d):
    """A picture LibreOffice reads from an .xls with bytes past the end of its BLIP record (the header of the
    record after it): its read of the file is the save's picture and the bytes that follow that picture's BLIP
    in the file's drawing group, and the save's picture is that BLIP's."""
    m = re.match(r"LO picture .*\b([0-9a-f]{12}), save picture .*\b([0-9a-f]{12})$", d.detail, re.S)
    if f.is_xlsx or not m or not f.lo_export or not f.xlsx_save:
        return False
    try:
        lo, saved = package_picture(f.lo_export, m.group(1)), package_picture(f.xlsx_save, m.group(2))
        if not lo or not saved or len(lo) <= len(saved) or not lo.startswith(saved):
            return False
        return any(picture == saved and after.startswith(lo[len(saved):])
                   for picture, after in drawing_group_blips(biff_stream(f.path)))
    except Exception:
        return False


def picture_past_its_record_in_both(f, d):
    """A picture LibreOffice reads with bytes past the end of its BLIP record from the file and from the
    library's .xls save alike (picture_past_its_record): its read of each is the same BLIP's picture and the
    bytes that follow that BLIP in that file's drawing group, which the save lays out otherwise."""
    m = re.match(r"LO picture .*\b([0-9a-f]{12}), save picture .*\b([0-9a-f]{12})$", d.detail, re.S)
    export = f.lo_save_exports.get("xls")
    if f.is_xlsx or not m or not f.lo_export or not export or not f.xls_save:
        return False
    try:
        lo, saved = package_picture(f.lo_export, m.group(1)), package_picture(export, m.group(2))
        if not lo or not saved:
            return False
        past = lambda read, blips: {picture for picture, after in blips if len(read) > len(picture) and
                                    read.startswith(picture) and after.startswith(read[len(picture):])}
        return bool(past(lo, drawing_group_blips(biff_stream(f.path))) &
                    past(saved, drawing_group_blips(biff_stream(f.xls_save))))
    except Exception:
        return False


def empty_pictures(f, d):
    """Pictures LibreOffice leaves out: those of no width or height (an extent of 0, or a two-cell anchor
    whose end is not past its start) in the file's drawing of the sheet, as many as the library counts more."""
    m = re.match(r"LO (\d+) pictures, (?:lib|save) (\d+)$", d.detail)
    sheet = d.where.rpartition("!")[0]
    if not f.is_xlsx or not m or not sheet.startswith("'"):
        return False
    empty = 0
    try:
        with zipfile.ZipFile(f.path) as z:
            part = sheet_part(z, sheet[1:-1])
            for target in [t for kind, t in rels_of(z, part).values() if kind == "drawing"] if part else []:
                for anchor in ET.fromstring(z.read(target)).iter():
                    if not local(anchor.tag).endswith("Anchor") or not any(local(e.tag) == "pic" for e in anchor):
                        continue
                    flat = any(e.get("cx") == "0" or e.get("cy") == "0" for e in anchor.iter() if local(e.tag) == "ext")
                    start, end = anchor_spot(anchor, "from"), anchor_spot(anchor, "to")
                    if local(anchor.tag) == "twoCellAnchor" and start and end:
                        flat = flat or end[:2] <= start[:2] or end[2:] <= start[2:]
                    empty += flat
    except Exception:
        return False
    return empty > 0 and int(m.group(2)) - int(m.group(1)) == empty


def flat_xls_objects(path, sheet):
    """The charts and pictures of an .xls sheet's drawing that have no width or height: (kind, first cell) of
    each OBJ of kind 5 (chart) or 8 (picture) whose shape, placed on the cells (not in a group), has a client
    anchor whose end is not past its start across or down (a column and 1/1024 of it, a row and 1/256)."""
    from .referees.xlrd_side import sheet_records
    drawing, objects = bytearray(), []
    for name, rid, body in sheet_records(path):
        if name != sheet:
            continue
        if rid == 0x00EC:
            drawing += body
        elif rid == 0x005D and len(body) >= 6 and struct.unpack_from("<HH", body)[0] == 0x15:
            objects.append((struct.unpack_from("<H", body, 4)[0], len(drawing)))
    anchors = []  # (offset, depth, record type, body) of each anchor record

    def walk(at, end, depth):
        while at + 8 <= end:
            head, kind, length = struct.unpack_from("<HHI", drawing, at)
            if head & 0xF == 0xF:
                walk(at + 8, min(at + 8 + length, end), depth + 1)
            elif kind in (0xF010, 0xF00F):
                anchors.append((at, depth, kind, bytes(drawing[at + 8:at + 8 + length])))
            at += 8 + length
    walk(0, len(drawing), 0)
    out = []
    for kind, end in objects:
        if kind not in (5, 8):
            continue
        # The object's shape is the last one before its OBJ record: its anchor record the last before it.
        last = next((a for a in reversed(anchors) if a[0] < end), None)
        if last is None or last[1] != 3 or last[2] != 0xF010 or len(last[3]) < 18:
            continue
        c1, dx1, r1, dy1, c2, dx2, r2, dy2 = struct.unpack_from("<8H", last[3], 2)
        if (c2, dx2) <= (c1, dx1) or (r2, dy2) <= (r1, dy1):
            out.append(("chart" if kind == 5 else "picture", col_letters(c1) + str(r1 + 1)))
    return out


def empty_xls_objects(f, d):
    """Charts and pictures LibreOffice leaves out of an .xls sheet: those of no width or height in the file's
    drawing, as many as the library counts more of that kind, or the one at the first cell of a picture the
    library's .xlsx save holds alone."""
    sheet, _, ref = d.where.rpartition("!")
    if f.is_xlsx or not sheet.startswith("'"):
        return False
    count = re.match(r"LO (\d+) (chart|picture)s, lib (\d+)$", d.detail)
    alone = re.match(r"picture picture [0-9a-f]{12} only in save's read$", d.detail)
    if not count and not (alone and ref):
        return False
    try:
        flat = flat_xls_objects(f.path, sheet[1:-1].replace("''", "'"))
    except Exception:
        return False
    if count:
        many = sum(1 for kind, _ in flat if kind == count.group(2))
        return many > 0 and int(count.group(3)) - int(count.group(1)) == many
    return ("picture", ref) in flat


def xlsx_boolean_as_number(f, d):
    """A Boolean the file holds (t="b", cached or typed), which LibreOffice reads as the number of the same
    truth, or as the formula TRUE() or FALSE() its export caches as 0 before it calculated: the library's
    value is the file's."""
    m = re.match(r"LO (1|0), (lib|save) (TRUE|FALSE)$", d.detail)
    sheet, _, ref = d.where.rpartition("!")
    sheet = sheet[1:-1] if sheet.startswith("'") and sheet.endswith("'") else sheet
    if not f.is_xlsx or not m or file_cached(f, sheet, ref) != ("b", m.group(3) == "TRUE"):
        return False
    if (m.group(1) == "1") == (m.group(3) == "TRUE"):
        return True
    # Its formula's text is a constant, which the picture of a read keeps only as a formula cell.
    lo = f.lo_book.sheets.get(sheet) if f.lo_book and m.group(2) == "lib" else None
    return lo is not None and ref in lo.formula_cells and ref not in file_sheet(f, sheet).formula_cells and \
        norm_formula(lo.formulas.get(ref, m.group(3) + "()")) == norm_formula(m.group(3) + "()")


def iso_serial(text, date1904=False):
    """The serial number of a date-time text of a Strict cell (t="d": "2014-01-16T15:59:59.9999", a date
    alone, a time alone on no day, or a time span "PT24H0M0.000S") as the format's own program numbers days (1 January 1900 is 1, its
    29 February 1900 counted; 30 December 1899 is 0), or None."""
    import datetime
    span = re.fullmatch(r"P(?:(\d+)D)?T(?:(\d+)H)?(?:(\d+)M)?(?:(\d+(?:\.\d+)?)S)?", text or "")
    if span and text not in ("P", "PT"):
        # A time span: days and a time, counted from 0.
        days, hours, minutes, seconds = (float(g or 0) for g in span.groups())
        return days + (hours * 3600 + minutes * 60 + seconds) / 86400
    # "Z" marks the time as the zone's of no offset, which it is read as.
    m = re.fullmatch(r"(?:(\d{4})-(\d{2})-(\d{2}))?(?:T?(\d{2}):(\d{2}):(\d{2})(\.\d+)?Z?)?", text or "")
    if not m or not text:
        return None
    serial = 0.0
    if m.group(1):
        try:
            day = datetime.date(int(m.group(1)), int(m.group(2)), int(m.group(3)))
        except ValueError:
            return None
        serial = (day - datetime.date(1899, 12, 30)).days
        if datetime.date(1899, 12, 31) <= day < datetime.date(1900, 3, 1):
            serial -= 1
        if date1904:
            serial -= 1462
    if m.group(4):
        seconds = int(m.group(4)) * 3600 + int(m.group(5)) * 60 + int(m.group(6)) + float(m.group(7) or 0)
        serial += seconds / 86400
    return serial


def strict_date(f, d):
    """A Strict date-time cell (t="d") that LibreOffice reads to the whole second, a day on, or as its text
    (a time without a date): the library's number is the file's date-time as the format's own program
    numbers it."""
    m = re.match(r"LO (.*), (?:lib|save) (-?[0-9.]+(?:[eE][-+]?[0-9]+)?)$", d.detail)
    sheet, _, ref = d.where.rpartition("!")
    sheet = sheet[1:-1] if sheet.startswith("'") and sheet.endswith("'") else sheet
    if not f.is_xlsx or not m:
        return False
    cached = file_cached(f, sheet, ref)
    if not cached or cached[0] != "s":
        return False
    serial = iso_serial(cached[1], bool(f.file_book and f.file_book.date1904))
    # Within a millisecond (a save writes 15 digits; LibreOffice's whole second is 1.2e-5 of a day).
    return serial is not None and abs(float(m.group(2)) - serial) <= 1e-8


PRE_RELEASE_NS = "http://schemas.microsoft.com/office/excel/2006/2"


def pre_release_unread(f, d):
    """A workbook of the format's pre-release namespace, of which LibreOffice reads no cell (one empty
    sheet): what the library reads of it, and the save holds, is only in the library's side."""
    if not f.is_xlsx or f.lo_book is None or any(sh.cells for sh in f.lo_book.sheets.values()):
        return False
    try:
        with zipfile.ZipFile(f.path) as z:
            return ET.fromstring(z.read(main_part(z))).tag == "{%s}workbook" % PRE_RELEASE_NS
    except Exception:
        return False


def standard_margins(f, d):
    """LibreOffice gives a sheet of an .xlsx file without page margins those of its own page style (3/4 in
    at the sides, 1 in at the top and bottom); the save states the format's standard ones, the margins of
    such a sheet, and LibreOffice reads those."""
    if not f.is_xlsx or f.file_book is None or not d.where.endswith("!pageMargins"):
        return False
    sheet = d.where.rpartition("!")[0]
    sheet = sheet[1:-1] if sheet.startswith("'") and sheet.endswith("'") else sheet
    sh = f.file_book.sheets.get(sheet)
    m = re.search(r", save (\{[^{}]*\})$", d.detail)
    if sh is None or "pageMargins" in sh.print or not m:
        return False
    saved = dict(re.findall(r"'(\w+)': '([^']*)'", m.group(1)))
    return all(saved.get(k) == v for k, v in (("left", "0.7"), ("right", "0.7"), ("top", "0.75"), ("bottom", "0.75")))


LIBREOFFICE_OWN = [
    ("LibreOffice's export writes a form control of an .xls (a dialog's frame among them) as a shape of no extent"
     " at A1 (its place in the VML drawing); the save's warnings name as many form controls of the sheet left out", ("xlsx",), ("drawing",),
     lo_control_at_a1),
    ("LibreOffice reads a name of a linked workbook local to one of its sheets (\"[b.xls]Prices!Rate\") from an"
     " .xls as #NAME!Rate (the file's SUPBOOK of that workbook holds the name for that sheet)", ("read", "xlsx"),
     ("formula",), lo_link_name_form),
    ("LibreOffice calculates a cell of the .xlsx save that calls a name of a linked workbook, or takes its value"
     " from one, as #NAME? (the file's SUPBOOK holds the name; the save caches the file's value)", ("xlsx",),
     ("error",), lo_link_name_value),
    ("LibreOffice leaves out a print area or titles that refer to nothing (#REF!) of an .xls file", ("read", "xlsx"),
     ("name",), dropped_deleted_area),
    ("LibreOffice lays out a pivot table's output afresh", ("read", "xlsx"), ("value", "error"), pivot_output),
    ("LibreOffice drops the sheet of a deleted reference on a sheet (Sheet1!#REF!)", ("read",), ("formula",),
     deleted_reference_sheet),
    ("LibreOffice calculates a lookup (VLOOKUP, MATCH, INDEX...) of the constant #REF!, the .xlsx form of a deleted"
     " reference, as #VALUE! (Err:504), of the file's deleted reference as #REF!; the save caches the file's value",
     ("xlsx",), ("error",), lookup_of_deleted_reference),
    ("LibreOffice reads a cell holding an error as a formula of that error", ("read", "xls", "xlsx"), ("formula",),
     error_cell_as_formula),
    ("LibreOffice types a formula's result as a number from the .xls and as a Boolean from the .xlsx save, or the"
     " other way round (the save holds the file's formula text, and caches the file's value and type)", ("xlsx",),
     ("value",), lo_typed_otherwise),
    ("LibreOffice drops the error constants among a function's arguments reading an .xls, and calculates the formula"
     " without them (the save holds the file's formula and caches the file's value)", ("xlsx",), ("value", "error"),
     lo_dropped_error_value),
    ("LibreOffice cuts a validation down to the rows it uses where it reaches the sheet's last row, drops the"
     " blanks around the items of its list and writes a name of the sheet's own with the sheet before it",
     ("read",),
     ("validation",), cut_validation),
    ("LibreOffice cuts every area of an .xls validation that reaches the sheet's last row at a row of its own"
     " past the used cells, leaving out the areas below it (the file's DV record holds the library's areas)",
     ("read",), ("validation",), validation_cut_at_a_row),
    (RECALCULATED + " (xlrd, or the package of an .xlsx file, holds the library's value)", ("read",),
     ("value", "error"), cached_as_xlrd),
    ("LibreOffice calculates the formula on loading the .xlsx save to the value it gave the .xls, which caches the"
     " value the save holds (xlrd reads it too)", ("xlsx",), ("value", "error"), recalculated_again),
    ("LibreOffice calculates the formula on loading the .xlsx save to a value neither file caches: from the .xls"
     " otherwise too, or as #NAME? for a function it knows from an .xls alone (USDOLLAR, DBCS); the save holds"
     " the library's formula and the value the file caches (xlrd reads it too)", ("xlsx",), ("value", "error"),
     recalculated_on_each_road),
    ("LibreOffice calculates the formula on loading the .xlsx save otherwise than from the .xls, as it calculates"
     " its own .xlsx export of the file: the save holds the formula as that export writes it and the value the file"
     " caches (xlrd reads it too)", ("xlsx",), ("value", "error"), recalculated_as_its_own_export),
    ("LibreOffice reads a number otherwise than the file holds it, or leaves out an empty text (xlrd, the cell's"
     " record where xlrd refuses the file, or the package of an .xlsx file holds the library's value)", ("read",),
     ("value",), as_in_file),
    ("LibreOffice reads a hyperlink's address in a form of its own, or leaves out one without address and"
     " location (the package holds the library's link at the cell)", ("read",), ("hyperlink",), link_in_file),
    ("LibreOffice leaves out the hyperlink of an .xls cell holding an empty text or none, its links being fields"
     " within a cell's text (a HLINK record of the file covers the cell)", ("read",), ("hyperlink",), link_on_empty_text),
    ("LibreOffice reads some _xHHHH_ escapes of a text as written (a digit's, a letter's), half a surrogate"
     " pair as \"?\" and decodes _xb_ (the library's text is the file's, decoded)", ("read", "xlsx"), ("value",), escaped_text),
    ("LibreOffice reads the _xHHHH_ escapes of a formula's cached text as written; the library decodes them as"
     " it does a shared string's (the package holds the escapes)", ("read",), ("value",), escaped_cached_text),
    ("LibreOffice cuts a validation's literal list after its last whole item within 255 characters (the file's"
     " rule holds the library's list whole)", ("read",), ("validation",), cut_list),
    ("LibreOffice writes the constants TRUE and FALSE of a validation's formula as 1 and 0 (the file's rule"
     " holds the library's)", ("read",), ("validation",), validation_truth_as_number),
    ("LibreOffice reads a validation of the .xlsx save otherwise than the file's (a sheet's own name qualified"
     " with the sheet), the save's sheet holding the file's rules", ("xlsx",), ("validation",), validations_kept),
    ("LibreOffice opens a damaged compound file the library reads as a workbook only as text, one sheet named"
     " after the file", ("read", "xls", "xlsx"), ("sheet",), text_import_of_a_workbook),
    ("LibreOffice reads the sheet names of a BIFF5 file in a Mac code page as Windows 1252 characters (the file's"
     " BOUNDSHEET record holds the library's name in the code page its CODEPAGE record names)",
     ("read", "xls", "xlsx"), ("sheet",), mac_code_page_sheet_name),
    ("LibreOffice renames a sheet whose name it does not take, adding a number (\"sheet1 -1\"); the file's"
     " workbook part names it as the library reads it", ("read",), ("sheet",), renamed_sheet),
    ("LibreOffice renames a sheet of the .xlsx save whose name it does not take, adding a number (\"sheet1 -1\");"
     " the save's workbook part names it as the library and LibreOffice read it from the .xls", ("xlsx",),
     ("sheet",), renamed_sheet_of_the_save),
    ("LibreOffice gives a sheet the file has no part for its own page style (header, footer, margins); the save"
     " gives the sheet the part it needs, with the format's standard margins", ("xlsx",), ("print",), partless_sheet),
    ("LibreOffice gives a sheet whose part's data is damaged its own page style's header and footer, as to a sheet"
     " it cannot read; the library reads the sheet empty and says so, and the save writes it without them",
     ("xlsx",), ("print",), damaged_sheet),
    ("LibreOffice resolves a relative link against the folder of each document it reads: one climbing to the root"
     " from the file's folder stops short of it from the save's, which lies deeper (the save's relationship"
     " holds the file's target as written)", ("xlsx",), ("hyperlink",), link_by_folder),
    ("LibreOffice gives a row of a height under a pixel its default height (the file's row holds the library's)",
     ("read",), ("row",), row_under_a_pixel),
    ("LibreOffice leaves out an empty text of the shared-string table (the cell's LABELSST names it)", ("read",),
     ("value",), empty_sst_text),
    ("LibreOffice gives a cell without a format of its own its column's or row's (the package gives the cell"
     " the library's format)", ("read",), ("format",), format_in_file),
    ("LibreOffice reads as General a number format code it cannot read or one a cell format leaves to its style,"
     " and gives a General formula cell of an .xlsx its result's format (xlrd reads the file's code as the library"
     " and its .xlsx save hold it, or, of a BIFF2 file, one of its FORMAT records)", ("read", "xlsx"), ("format",),
     general_in_lo),
    ("LibreOffice reads as General a number format a BIFF3 or BIFF4 file's cell format names and its FORMAT records"
     " do not define (the library takes the built-in format of that number)", ("read", "xls", "xlsx"), ("format",),
     lo_undefined_format),
    ("LibreOffice reads some row heights of an .xlsx otherwise than it wrote them (the save marks the row's height"
     " as its own, as LibreOffice reads it from the file)", ("xlsx",), ("row",), row_as_written),
] + [
    ("LibreOffice reads a header or footer of an .xls with codes of its own (its default font's name, colour and"
     " size put in, a font name left out, an old file's codes in lower case, a colour's and a style's code, a"
     " carriage return and a line feed dropped); the save holds the file's text", (ext,), ("print",),
     functools.partial(lo_header_codes, ext=ext)) for ext in ("xls", "xlsx")
] + [

    ("LibreOffice drops the blanks at the ends of a header or footer an .xlsx file writes without"
     " xml:space=\"preserve\" (the save holds the file's text, marked to keep them)", ("xlsx",), ("print",),
     header_blanks),
    ("LibreOffice reads a workbook whose 1904 record holds 1 in the 1900 date system (xlrd reads the file's 1904"
     " system, as the library and its save hold it)", ("read", "xlsx"), ("datesystem",), date_system_in_file),
    ("LibreOffice gives a row of a BIFF2 file not of a height set by hand the sheet's default height, where its ROW"
     " holds the height it has (fit to its contents), which the save holds", ("xlsx",), ("row",), biff2_row_fit),
    ("LibreOffice fits a row of an .xls that has no height of its own (its ROW gives the default height, not"
     " set by hand) to its contents, but gives the .xlsx save's row, without a height as the file's, the sheet's"
     " default height", ("xlsx",), ("row",), lo_fit_default_row),
    ("LibreOffice calculates a formula the .xlsx save keeps as its value, with a warning naming the cell, or one"
     " that takes its value from such a cell", ("xlsx",), ("error", "value"), follows_valued),
    ("LibreOffice reads a Boolean cell of an .xlsx whose cell format has a number format as a number (the save"
     " holds the Boolean xlrd reads from the file)", ("xlsx",), ("value",), boolean_as_number),
    (RECALCULATED + " (a macro's function, #VALUE! from the .xls and #NAME? from the save, which calls it by its"
     " name and caches the file's value)", ("xlsx",), ("error",), macro_function_call),
    ("LibreOffice leaves out the names of custom views and names its syntax does not allow of an .xls file",
     ("read", "xlsx"), ("name",), dropped_name),
    ("LibreOffice renames a name of an .xls file with characters other than letters, digits and \"_\" (the library"
     " reads it by the file's name)", ("read", "xlsx"), ("name",), renamed_name),
    ("LibreOffice renames a name whose characters are not all letters, digits and \"_\", each other one turned"
     " into \"_\" (its read holds the name so renamed with the library's definition)", ("read", "xlsx"), ("name",),
     renamed_by_lo),
    ("LibreOffice leaves out a print area or print titles an .xls file holds for the workbook, and joins the print"
     " areas a sheet repeats into one list, each area on the sheet itself (the library reads the last)",
     ("read", "xlsx"),
     ("name",), lo_print_areas),
    ("LibreOffice leaves out a link to another workbook whose functions a formula calls, keeping the link's"
     " number (the file's link of that number names the library's workbook)", ("read",), ("formula",),
     link_number_kept),
    ("LibreOffice leaves out a name into another workbook whose link has lost its path (the file's link is"
     " typed xlPathMissing)", ("read", "xlsx"), ("name",), name_through_missing_path),
    ("LibreOffice leaves out a merged range an .xlsx file writes as whole columns or rows (A:A, 2:4)",
     ("read", "xlsx"), ("merge",), whole_merge),
    ("LibreOffice writes a reference to a table's column in a form of its own (the name in lower case, a"
     " parenthesis more; the file's formula is the library's)", ("read",), ("formula",), structured_reference_form),
    ("LibreOffice cuts a text to the 32767 characters a cell holds", ("read",), ("value",), cut_text),
    ("LibreOffice drops the file's _xlfn. and _xlpm. names (which stand for functions newer than the format and a"
     " LAMBDA's parameters; the file's NAME record holds the name hidden, defined as #NAME?)", ("read", "xlsx"),
     ("name",), future_placeholder_name),
    ("LibreOffice writes some formulas in forms of its own (error constants among arguments dropped, a missing"
     " argument of IF as 0, WEEKNUM's return type 1 put in, a name of the workbook itself without [0]!, its own"
     " names of functions, #NAME! for a function it does not know)", ("read", "xlsx"),
     ("formula",), lo_formula_form),
    ("LibreOffice writes some formulas of the .xlsx save in forms of its own as it reads it (WEEKNUM's return type 1"
     " put in), where it reads the file's as the file holds it (the save's package holds the file's formula)",
     ("xlsx",), ("formula",), lo_form_of_the_save),
    ("LibreOffice writes some definitions of names in forms of its own, as it writes formulas (#NAME! for a function"
     " it does not know, error constants among arguments dropped)", ("read", "xlsx"), ("name",), lo_name_form),
    (RECALCULATED + " (a function LibreOffice does not know, #NAME? to it; xlrd holds the library's value)", ("read",),
     ("value", "error"), lo_unknown_function_value),
    ("LibreOffice keeps a name without a definition in a formula or puts #NAME? in its place by the token and"
     " format that name it, and calculates the one as #VALUE! (the file caches #NAME?)", ("read", "xls", "xlsx"),
     ("formula", "error"), undefined_name),
    ("LibreOffice reads a name into another workbook through another linked workbook than the file's entry gives"
     " (renaming it where it is no valid name; a deleted reference as a cell)", ("read",), ("name",), lo_other_book),
    ("LibreOffice reads a name into another workbook through another linked workbook than the file's EXTERNSHEET"
     " entry gives (a deleted reference as a cell); the .xlsx save holds the library's read of it, and LibreOffice"
     " reads the save's alike", ("xlsx",), ("name",), lo_other_book_of_the_save),
    ("LibreOffice leaves out a name of an .xls whose reference is deleted", ("read", "xlsx"),
     ("name",), dropped_deleted_link),
    ("LibreOffice reads a deleted reference into another workbook of an .xls as a cell of the token's unused bytes"
     " (the library's read and the save hold #REF!)", ("read", "xlsx"), ("name",), lo_deleted_as_cell),
    ("LibreOffice renames a name that is no valid name when it reads an .xls, not when it reads an .xlsx (the save"
     " holds the file's name as the library reads it)", ("xlsx",), ("name",), renamed_on_xls_import),
    ("LibreOffice reads a name into another workbook otherwise from the .xlsx save than from the file (the save"
     " holds the library's read of the file, the SUPBOOK of the name's EXTERNSHEET entry)", ("xlsx",), ("name",),
     link_name_as_read),
    ("LibreOffice reads a reference through an entry of another workbook whose sheet is gone, or names none of its"
     " sheets, without a sheet; the library names the sheet #REF", ("read", "xlsx"), ("name",), sheet_gone_in_link),
    ("LibreOffice reads names into other linked workbooks than xlrd, which reads the file and its save alike",
     ("xls",), ("name",), names_read_alike),
    ("LibreOffice names an unnamed sheet one number on", ("read", "xls", "xlsx"), ("sheet",), unnamed_sheet),
    ("LibreOffice merges cells centred across the selection", ("read",), ("merge",), centred_across),
    ("LibreOffice leaves out merged ranges of an .xlsx sheet of many (the sheet's mergeCells hold each as the"
     " library reads it)", ("read",), ("merge",), merge_in_file),
    ("LibreOffice leaves out some notes of BIFF8 and BIFF3 files and reads those of BIFF5 files without their text",
     ("read", "xls", "xlsx"), ("note",), note_in_file),
    ("LibreOffice recalculates TEXT() on reading and drops a decimal point no digit follows", ("read",), ("value",),
     text_without_point),
    ("LibreOffice leaves out the external link parts of an .xlsx it reads when it writes it again, so that its"
     " formulas into other workbooks keep a number naming none", ("xlsx",), ("formula",), lo_dropped_links),
    ("LibreOffice reads the default column width of an .xls (DEFCOLWIDTH) wider than the same count as an .xlsx"
     " baseColWidth, the form the format's own program writes it in", ("xlsx",), ("column",), default_width_as_written),
    ("LibreOffice reads a margin an .xls sheet has no record for as 0.747917 in at the sides and 0.984028 in at top"
     " and bottom (and the header's and footer's distances without a SETUP record as 0.511806 in), the save holding"
     " the format's 0.75, 1 and 0.5", ("xls", "xlsx"), ("print",), lo_default_margins),
    ("LibreOffice reads the page setup of an .xls sheet with A4 paper where its SETUP record names none, and of a"
     " BIFF2 to BIFF4 sheet as using its first page number whatever the record's flag says (the save leaves both"
     " out as the file does)", ("xls", "xlsx"), ("print",), lo_page_setup_defaults),
] + [
    ("LibreOffice reads a paper size an .xls sheet numbers past the format's sizes (1 to 118) as its own, A4 from"
     " the file and another from the save; the save holds the file's number", (ext,), ("print",),
     functools.partial(lo_unknown_paper, ext=ext)) for ext in ("xls", "xlsx")
] + [
    ("LibreOffice reads a top or bottom margin of an .xls sheet nearer the edge than the sheet's header or footer"
     " as that header's or footer's distance (the save holds the margin of the file's record)", ("xls", "xlsx"),
     ("print",), lo_margin_at_header_footer),
] + [
    ("LibreOffice reads the margins of an .xls sheet otherwise than its records hold them, the save holding each"
     " as the file does: to the twip, by other ways from the file and the save; a top or bottom margin as the"
     " distance and height of a header or footer it lays out otherwise than it reckoned from its text (a line"
     " more for a line's end, a line less for a code it drops), or as the distance of a header or footer it lies"
     " under; and the header's and footer's distances of a BIFF2 to BIFF4 sheet as its own 0.511806 in, taking"
     " none from the SETUP record", (ext,), ("print",), functools.partial(lo_margins_laid_out, ext=ext))
    for ext in ("xls", "xlsx")
] + [

    ("LibreOffice gives a hidden column of an .xls whose width is 0 a width of its own, the save keeping it hidden"
     " without one", ("xls", "xlsx"), ("column",), hidden_without_width),
    ("LibreOffice writes the column widths of its read of a file in its default font's digits, not the file's"
     " Normal font's: every column of the sheet by one ratio to the file's widths, which the save holds",
     ("xls", "xlsx"), ("column",), lo_font_units),
    ("LibreOffice reads the row heights of the .xlsx save in whole pixels, the save naming the format's own program"
     " as its application and the file another or none (LibreOffice reads the file's height, which the save"
     " holds)", ("xlsx",), ("row",), lo_whole_pixels),
    ("LibreOffice drops every text of a shared-string part whose document type declares entities (an entity"
     " bomb); the library reads them without the entities and says so", ("read", "xlsx"), ("value",),
     entity_declaring_strings),
    ("LibreOffice reads a Strict date-time to the whole second, counts a day more before March 1900 (it has no"
     " 29 February 1900) and reads a time without a date or a time span as its text; the library's number is the file's"
     " date-time", ("read", "xlsx"), ("value",), strict_date),
    ("LibreOffice reads a Boolean the file holds as the number of the same truth, or as a formula of it (TRUE())"
     " cached as 0 before it calculates", ("read", "xlsx"), ("value",),
     xlsx_boolean_as_number),
    ("LibreOffice leaves out a picture of no width or height", ("read", "xlsx"), ("drawing",), empty_pictures),
    ("LibreOffice leaves out a chart or picture of an .xls whose anchor in the sheet's drawing has no width or"
     " height (its end not past its start)", ("read", "xlsx"), ("drawing",), empty_xls_objects),
    ("LibreOffice reads a picture of an .xls with the bytes after its BLIP record (the file's drawing group holds the"
     " save's picture in that record)", ("xlsx",), ("drawing",), picture_past_its_record),
    ("LibreOffice reads a picture of an .xls with the bytes after its BLIP record, from the file and from the .xls"
     " save alike (the drawing group of each holds the same picture in that record)", ("xls",), ("drawing",),
     picture_past_its_record_in_both),
    ("LibreOffice counts the pictures in a group of shapes, which the library's count of the drawing's pictures"
     " leaves out (the file's drawing holds as many in groups)", ("read",), ("drawing",), grouped_pictures),
    ("LibreOffice reads an embedded object as a picture of its image; the library keeps it as an object (the"
     " sheet's part holds as many objects)", ("read",), ("drawing",), ole_pictures),
    ("LibreOffice gives a sheet without page margins its own page style's; the save states the format's standard"
     " ones, which such a sheet has", ("xlsx",), ("print",), standard_margins),
    ("LibreOffice reads no cell of a workbook of the format's pre-release namespace (" + PRE_RELEASE_NS + ")",
     ("read", "xlsx"), tuple(k for k in KINDS if k not in ("refused", "crash", "timeout", "stage", "save")),
     pre_release_unread),
]


# Differences the file itself has, which a save keeps as the file holds them: (reason, stages, kinds,
# test of the file and the difference).
FILE_OWN = [
    ("the file's package has this fault in the same part, which the save keeps as the file holds it",
     ("xlsx-pkg",), ("package",), lambda f, d: (d.where, d.detail) in (f.package_faults or ())),
    ("openpyxl refuses the file itself with the same error (what it cannot read is the file's, which the save"
     " keeps)", ("xlsx-opx",), ("refused",), lambda f, d: openpyxl_refuses_file(f, d)),
]


# Differences that are openpyxl's own, each checked in the save: (reason, stages, kinds, test).
def link_as_value(f, d):
    """A cell without a value or with an empty text that openpyxl gives its hyperlink's address (it does so
    reading the file too): the save's link at the cell has that address."""
    m = re.match(r'lib (?:nothing|""), openpyxl (".*")$', d.detail, re.S)
    sheet, _, ref = d.where.rpartition("!")
    sheet = sheet[1:-1].replace("''", "'") if sheet.startswith("'") and sheet.endswith("'") else sheet
    sh = saved_sheet(f, sheet) if m and f.xlsx_save else None
    return sh is not None and ref in sh.hyperlinks and sh.hyperlinks[ref][0] == json.loads(m.group(1)) and \
        sh.cells.get(ref) in (None, ("s", ""))


def merge_too_large(f, d):
    """A save openpyxl gives no answer for in the time given, holding a merged range of whole columns or rows
    (openpyxl makes an object of each cell it covers, a million a column) that the file merges too."""
    if not f.xlsx_save or not re.match(r"openpyxl: no answer in \d+ s \(the save\)$", d.detail):
        return False
    try:
        merges = {}
        for path in (f.path, f.xlsx_save):
            with zipfile.ZipFile(path) as z:
                merges[path] = {whole_area(e.get("ref", "")) for name in z.namelist() if name.endswith(".xml")
                                and name.startswith("xl/worksheets/") for e in ET.fromstring(z.read(name)).iter()
                                if local(e.tag) == "mergeCell"}
    except Exception:
        return False
    large = {a for a in merges[f.xlsx_save] if a and (a[2] - a[0] + 1) * (a[3] - a[1] + 1) >= 1048576}
    return bool(large) and large <= merges[f.path]


def print_name_unread(f, d):
    """A print area or titles that openpyxl leaves out: one of the workbook (no sheet's), which it strips
    from the names it reads, or one that refers to nothing (#REF!), in which it finds no cells, rows or
    columns; the save holds the library's read of the name."""
    m = re.match(r"lib (.*), openpyxl None$", d.detail, re.S)
    scope, _, name = d.where.rpartition("!")
    if not m or name not in ("_XLNM.PRINT_AREA", "_XLNM.PRINT_TITLES") or not f.xlsx_save or not f.lib_book:
        return False
    scope = scope[1:-1].replace("''", "'") if scope.startswith("'") and scope.endswith("'") else scope
    return (not scope or cells_of(m.group(1)) == "#REF!") and saved_as_read(f, scope, name)


def picture_over_pil_limit(f, d):
    """openpyxl refuses an .xls file's save holding a picture whose size PIL, with which openpyxl opens each
    picture, takes for a decompression bomb: that picture is the file's, LibreOffice's export of the file
    holding the same bytes (a metafile's placeable header aside)."""
    m = re.match(r"openpyxl: PIL\.Image\.DecompressionBombError: Image size \((\d+) pixels\)", d.detail)
    if f.is_xlsx or not m or not f.xlsx_save or not f.lo_export:
        return False
    try:
        import io
        from PIL import Image
        bare = lambda data: data[22:] if data[:4] == b"\xd7\xcd\xc6\x9a" else data  # noqa: E731

        def media(path):
            with zipfile.ZipFile(path) as z:
                return [z.read(n) for n in z.namelist() if n.startswith("xl/media/")]
        lo = {bare(data) for data in media(f.lo_export)}
        for data in media(f.xlsx_save):
            try:
                Image.open(io.BytesIO(data)).close()
            except Image.DecompressionBombError as e:
                if "(%s pixels)" % m.group(1) in str(e) and bare(data) in lo:
                    return True
            except Exception:
                pass
    except Exception:
        pass
    return False


OPENPYXL_OWN = [
    ("openpyxl gives no answer in the time given for a merged range of whole columns or rows, which the file"
     " merges too", ("xlsx-opx",), ("refused",), merge_too_large),
    ("openpyxl gives a cell without a value its hyperlink's address (the save's link at the cell has it)",
     ("xlsx-opx",), ("value",), link_as_value),
    ("openpyxl leaves out a print area or titles of the workbook (of no sheet) or one that refers to nothing"
     " (#REF!); the save holds the library's", ("xlsx-opx",), ("name",), print_name_unread),
    ("openpyxl refuses a save holding a picture PIL takes for a decompression bomb, the file's own picture (as"
     " LibreOffice's export of the file holds it)", ("xlsx-opx",), ("refused",), picture_over_pil_limit),
]


def openpyxl_refuses_file(f, d):
    """Whether openpyxl refuses an .xlsx file with the error it gave for the save."""
    if not f.is_xlsx or not d.detail.endswith(" (the save)"):
        return False
    from .referees.openpyxl_side import OpenpyxlRun
    run = OpenpyxlRun(f.path, 180)

    def same(text):
        # A set of values in the message comes in another order from each process; of texts it cannot
        # encode, the first it meets (a pair of the file's the save makes one character) and the place in
        # it may be another.
        text = re.sub(r"\{([^{}]*)\}", lambda m: "{%s}" % ", ".join(sorted(m.group(1).split(", "))), text)
        return re.sub(r"can't encode .*? in position [0-9-]+:", "can't encode (a text):", text)
    return run.json is None and bool(run.error) and same(run.error + " (the save)") == same(d.detail)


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
