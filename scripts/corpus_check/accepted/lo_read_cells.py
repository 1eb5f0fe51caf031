"""LibreOffice's own differences at its read of the file (the "read" stage, and the saves' stages where
the same cause shows there too): values, errors, formulas, formats and the date system."""

import json
import os
import math
import re
import struct
import types
import urllib.parse
import xml.etree.ElementTree as ET
import zipfile

from ..model import Difference, by_file_name, col_index, norm_formula, norm_text, same_value, show, split_ref
from ..ooxml import book_from_xlsx, child, children, local, main_part, rels_of, unescape_x
from ..referees.xlrd_side import biff_stream, stream_cached, xlrd_cached, xlrd_format
from .files import (RECALCULATED, cached_as_xlrd, file_cached, file_pivots, file_sheet, link_names, lo_formula_form,
                    package_sheet, pivot_areas, saved_sheet, xls_sheet_substream)
from .readme import ERROR_CODES


ACCEPTED = [
    (r"(^|[-_])49219\.xls$", ("read", "xlsx"), ("formula",), r"", r"^LO no formula, (lib|save) =#(NUM!|NAME\?)$",
     "LibreOffice drops a formula that is an error constant alone"),
    (r"(^|[-_])BooleanFunctionsTestCaseData\.xls$", ("read",), ("formula",), r"", r"^LO =#NAME\?, lib =a$",
     "LibreOffice replaces a name without a definition by #NAME? in the formula text"),
    (r"", ("read",), ("name",), r"", r"^LO #REF!, lib [^!]+!#REF!$",
     "LibreOffice drops the sheet of a deleted reference on a sheet (Sheet1!#REF!)"),
    (r"(^|[-_])biff5_defined_names_simple\.xls$", ("read", "xls", "xlsx"), ("formula", "error"), r"^'Sheet1'!B2$",
     r"^LO (=#NAME\?-#NAME\?|#NAME\?), (lib|save) (=SHEETjs-SHEETjs|0)$",
     "LibreOffice finds neither the name token nor the external-name token of this BIFF5 file, both naming the"
     " sheet-level name SHEETjs (#NAME?); the file caches 0, the value of =SHEETjs-SHEETjs"),
]


def test_rva_frequency(f, d):
    """A cell of the FREQUENCY formulas of poi's testRVA.xls (G34:G41, A37:A41, A51:A52), which LibreOffice
    calculates to other values than the file caches, and from one load to the next (of the file and of each
    save alike): the library's cell is a formula's holding the value the file caches (xlrd, or the cell's
    record, reads it); at the read the library's side shows it, at the saves each save holds it (xlrd reads
    the .xls save, the package the .xlsx save)."""
    m = re.match(r"LO (.*), (lib|save) (.*)$", d.detail, re.S)
    ref = d.where.rpartition("!")[2]
    lib = f.lib_book.sheets.get("Sheet1") if f.lib_book else None
    if not m or m.group(1) == m.group(3) or lib is None or ref not in lib.cells or \
            (ref not in lib.formula_cells and ref not in lib.array_members):
        return False
    if not re.search(r"(^|[-_])testRVA\.xls$", os.path.basename(f.path)) or \
            not re.fullmatch(r"'Sheet1'!(G3[4-9]|G4[01]|A3[7-9]|A4[01]|A5[12])", d.where):
        return False
    cached = xlrd_cached(f, "Sheet1", ref) or stream_cached(f, "Sheet1", ref)
    if cached is None or not same_value(cached, lib.cells[ref]):
        return False
    if m.group(2) == "lib":
        return m.group(3) == show(cached)
    kept = []
    if f.xls_save:
        kept.append(xlrd_cached(types.SimpleNamespace(path=f.xls_save, is_xlsx=False, xlrd_values=None), "Sheet1",
                                ref))
    if f.xlsx_save:
        saved = saved_sheet(f, "Sheet1")
        kept.append(saved.cells.get(ref) if saved is not None else None)
    return bool(kept) and all(k is not None and same_value(k, cached) for k in kept)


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


def text_without_point(f, d):
    """A text of TEXT() that LibreOffice calculated again on reading: its number format leaves out a
    decimal point no digit follows ("4.%" as the file holds it is "4%")."""
    m = re.match(r'LO "(.*)", lib "(.*)"$', d.detail, re.S)
    sheet, _, ref = d.where.rpartition("!")
    sh = f.lib_book.sheets.get(sheet.strip("'")) if f.lib_book else None
    if not m or sh is None or "TEXT(" not in (sh.formulas.get(ref) or "").upper():
        return False
    return re.sub(r"(\d)\.(?!\d)", r"\1", m.group(2)) == m.group(1)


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


def locale_format(f, d):
    """A number format LibreOffice gives a cell of an .xlsx whose cell format names a built-in format the
    package leaves without a code (ids 50 to 163: the locale's own, East Asian dates among them); the library
    reads it as General, says so, and its save keeps the id."""
    sheet, _, ref = d.where.rpartition("!")
    sheet = sheet[1:-1] if sheet.startswith("'") and sheet.endswith("'") else sheet
    if not f.is_xlsx or not re.match(r'LO ".+", lib "General"$', d.detail, re.S):
        return False
    try:
        with zipfile.ZipFile(f.path) as z:
            part = next((t for kind, t in rels_of(z, main_part(z)).values() if kind == "styles"), None)
            styles = ET.fromstring(z.read(part))
        cell = next(c for c in package_sheet(f.path, sheet).iter()
                    if local(c.tag) == "c" and (c.get("r") or "").upper() == ref)
        xf = children(child(styles, "cellXfs"), "xf")[int(cell.get("s", "0") or 0)]
        number = int(xf.get("numFmtId", "0"))
        own = {int(n.get("numFmtId", "-1")) for n in children(child(styles, "numFmts"), "numFmt")}
    except (KeyError, IndexError, StopIteration, ValueError, TypeError, ET.ParseError, zipfile.BadZipFile):
        return False
    return 50 <= number < 164 and number not in own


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


def error_cell_as_formula(f, d):
    """A cell holding an error (no formula) in the library's read and in its save, which LibreOffice reads
    from the save as a formula of that error: its read of the file has no formula there, and the file holds
    that error as a cell without a formula (file_error_cell)."""
    m = re.match(r"LO (?:no formula, save =(#[A-Z0-9/!?]+)|=(NA\(\)|#[A-Z0-9/!?]+), lib no formula)$", d.detail)
    sheet, _, ref = d.where.rpartition("!")
    sheet = sheet[1:-1].replace("''", "'") if sheet.startswith("'") and sheet.endswith("'") else sheet
    sh = f.lib_book.sheets.get(sheet) if f.lib_book and m else None
    error = m and (m.group(1) or ("#N/A" if m.group(2) == "NA()" else m.group(2)))
    return (sh is not None and ref not in sh.formulas and sh.cells.get(ref) == ("e", error)
            and file_error_cell(f, sheet, ref) == error)


def nan_saved_as_error(f, d):
    """A NaN the .xls file holds as a number (its NUMBER record's bits), which the library reads as a NaN and
    an .xlsx save writes as the error #NUM! (the README): LibreOffice reads that error cell of the save as a
    formula of the error, while its read of the file has no formula there."""
    if d.detail != "LO no formula, save =#NUM!":
        return False
    sheet, _, ref = d.where.rpartition("!")
    sheet = sheet[1:-1].replace("''", "'") if sheet.startswith("'") and sheet.endswith("'") else sheet
    sh = f.lib_book.sheets.get(sheet) if f.lib_book else None
    cell = sh.cells.get(ref) if sh is not None and ref not in sh.formulas else None
    return (cell is not None and cell[0] == "n" and isinstance(cell[1], float) and math.isnan(cell[1])
            and file_nan_cell(f, sheet, ref))


def file_nan_cell(f, sheet, ref):
    """Whether the .xls file's last record at Ref of Sheet is a NUMBER record holding a NaN."""
    pos = split_ref(ref)
    if pos is None or f.is_xlsx:
        return False
    try:
        nan = False
        for rid, body in xls_sheet_substream(f.path, sheet) or ():
            if rid in CELL_RECORDS and len(body) >= 4 and struct.unpack_from("<HH", body) == (pos[1], pos[0]):
                at = 7 if rid == 0x0003 else 6  # BIFF2's NUMBER has three bytes of attributes
                nan = rid in (0x0003, 0x0203) and len(body) >= at + 8 and math.isnan(struct.unpack_from("<d", body, at)[0])
        return nan
    except Exception:
        return False


def file_error_cell(f, sheet, ref):
    """The error the file holds at Ref of Sheet as a cell without a formula (an .xls sheet's BOOLERR record,
    an .xlsx cell typed "e" without <f>), or None: a formula there, another record, no such file."""
    pos = split_ref(ref)
    if pos is None:
        return None
    try:
        if f.is_xlsx:
            for c in package_sheet(f.path, sheet).iter():
                if local(c.tag) == "c" and (c.get("r") or "").upper() == ref:
                    if c.get("t") != "e" or child(c, "f") is not None:
                        return None
                    v = child(c, "v")
                    return v.text if v is not None else None
            return None
        error = None
        for rid, body in xls_sheet_substream(f.path, sheet) or ():
            # BIFF2's BOOLERR has three bytes of attributes where later ones have a format index (two).
            if rid in CELL_RECORDS and len(body) >= 4 and struct.unpack_from("<HH", body) == (pos[1], pos[0]):
                at = 7 if rid == 0x0005 else 6
                error = (ERROR_CODES.get(body[at]) if rid in (0x0005, 0x0205) and len(body) >= at + 2
                         and body[at + 1] == 1 else None)
        return error
    except Exception:
        return None


# The records of a cell's value (BIFF2 to BIFF8): a later record of the same cell stands.
CELL_RECORDS = {0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0201, 0x0203, 0x0204, 0x0205, 0x0206, 0x027E,
                0x00FD, 0x0406, 0x00D6}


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


def pivot_output(f, d):
    """A cell of a pivot table's output, which LibreOffice lays out afresh from the pivot cache with its
    own captions ("Species" for the file's "Row Labels", "- all -" for a page field's "(All)") and blanks:
    a cell of the file's pivot table or, on a sheet that has one, of the table as LibreOffice's export of its
    read places it (items a filter of the file hides, totals the file leaves out), where the library's
    value (of its read, or of its save) is the one the file itself caches there, nothing where it holds
    nothing."""
    sheet, _, ref = d.where.rpartition("!")
    pos = split_ref(ref)
    if pos is None or not pivot_cell_as_the_file(f, d, sheet[1:-1], ref):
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


def pivot_cell_as_the_file(f, d, sheet, ref):
    """Whether the library's value of a cell (its read's where the difference names "lib", its .xlsx save's
    where it names "save") is the file's own: the package's cached cell of an .xlsx, xlrd's or the record's
    of an .xls; an empty text counts as nothing."""
    m = re.search(r", (lib|save) ", d.detail)
    if not m:
        return False
    held = (f.lib_book.sheets.get(sheet) if f.lib_book else None) if m.group(1) == "lib" else saved_sheet(f, sheet)
    if held is None:
        return False
    if f.is_xlsx:
        own = file_cached(f, sheet, ref)
    else:
        own = xlrd_cached(f, sheet, ref) or stream_cached(f, sheet, ref)
    lib = held.cells.get(ref)
    own, lib = (None if v == ("s", "") else v for v in (own, lib))
    return own == lib if own is None or lib is None else same_value(own, lib)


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


# Differences that are LibreOffice's own, each with its reason: counted as warned, with the reason
# under the table's line, never silent. Each entry: (reason, stages, kinds, test of the file and the
# difference).
OWN = [
    ("LibreOffice calculates the FREQUENCY formulas of poi's testRVA.xls (G34:G41, A37:A41, A51:A52) to other"
     " values than the file caches, and from one load to the next; the library and its saves keep the file's",
     ("read", "xls", "xlsx"), ("value",), test_rva_frequency),
    ("LibreOffice reads a name of a linked workbook local to one of its sheets (\"[b.xls]Prices!Rate\") from an"
     " .xls as #NAME!Rate (the file's SUPBOOK of that workbook holds the name for that sheet)", ("read", "xlsx"),
     ("formula",), lo_link_name_form),
    ("LibreOffice lays out a pivot table's output afresh", ("read", "xlsx"), ("value", "error"), pivot_output),
    ("LibreOffice drops the sheet of a deleted reference on a sheet (Sheet1!#REF!)", ("read",), ("formula",),
     deleted_reference_sheet),
    ("LibreOffice reads a cell holding an error as a formula of that error", ("read", "xls", "xlsx"), ("formula",),
     error_cell_as_formula),
    ("A NaN number of an .xls is written to an .xlsx as the error #NUM!, which LibreOffice reads as a formula of"
     " that error", ("xlsx",), ("formula",), nan_saved_as_error),
    (RECALCULATED + " (xlrd, or the package of an .xlsx file, holds the library's value)", ("read",),
     ("value", "error"), cached_as_xlrd),
    ("LibreOffice reads a number otherwise than the file holds it, or leaves out an empty text (xlrd, the cell's"
     " record where xlrd refuses the file, or the package of an .xlsx file holds the library's value)", ("read",),
     ("value",), as_in_file),
    ("LibreOffice reads some _xHHHH_ escapes of a text as written (a digit's, a letter's), half a surrogate"
     " pair as \"?\" and decodes _xb_ (the library's text is the file's, decoded)", ("read", "xlsx"), ("value",), escaped_text),
    ("LibreOffice reads the _xHHHH_ escapes of a formula's cached text as written; the library decodes them as"
     " it does a shared string's (the package holds the escapes)", ("read",), ("value",), escaped_cached_text),
    ("LibreOffice leaves out an empty text of the shared-string table (the cell's LABELSST names it)", ("read",),
     ("value",), empty_sst_text),
    ("LibreOffice gives a built-in number format the package leaves without a code (ids 50 to 163, the locale's"
     " own) a code of its own; the library reads it as General, says so, and keeps the id (the package's cell"
     " format names that id)", ("read",), ("format",), locale_format),
    ("LibreOffice gives a cell without a format of its own its column's or row's (the package gives the cell"
     " the library's format)", ("read",), ("format",), format_in_file),
    ("LibreOffice reads as General a number format code it cannot read or one a cell format leaves to its style,"
     " and gives a General formula cell of an .xlsx its result's format (xlrd reads the file's code as the library"
     " and its .xlsx save hold it, or, of a BIFF2 file, one of its FORMAT records)", ("read", "xlsx"), ("format",),
     general_in_lo),
    ("LibreOffice reads as General a number format a BIFF3 or BIFF4 file's cell format names and its FORMAT records"
     " do not define (the library takes the built-in format of that number)", ("read", "xls", "xlsx"), ("format",),
     lo_undefined_format),
    ("LibreOffice reads a workbook whose 1904 record holds 1 in the 1900 date system (xlrd reads the file's 1904"
     " system, as the library and its save hold it)", ("read", "xlsx"), ("datesystem",), date_system_in_file),
    ("LibreOffice leaves out a link to another workbook whose functions a formula calls, keeping the link's"
     " number (the file's link of that number names the library's workbook)", ("read",), ("formula",),
     link_number_kept),
    ("LibreOffice writes a reference to a table's column in a form of its own (the name in lower case, a"
     " parenthesis more; the file's formula is the library's)", ("read",), ("formula",), structured_reference_form),
    ("LibreOffice cuts a text to the 32767 characters a cell holds", ("read",), ("value",), cut_text),
    ("LibreOffice writes some formulas in forms of its own (error constants among arguments dropped, a missing"
     " argument of IF as 0, WEEKNUM's return type 1 put in, a name of the workbook itself without [0]!, its own"
     " names of functions, #NAME! for a function it does not know)", ("read", "xlsx"),
     ("formula",), lo_formula_form),
    (RECALCULATED + " (a function LibreOffice does not know, #NAME? to it; xlrd holds the library's value)", ("read",),
     ("value", "error"), lo_unknown_function_value),
    ("LibreOffice keeps a name without a definition in a formula or puts #NAME? in its place by the token and"
     " format that name it, and calculates the one as #VALUE! (the file caches #NAME?)", ("read", "xls", "xlsx"),
     ("formula", "error"), undefined_name),
    ("LibreOffice recalculates TEXT() on reading and drops a decimal point no digit follows", ("read",), ("value",),
     text_without_point),
    ("LibreOffice drops every text of a shared-string part whose document type declares entities (an entity"
     " bomb); the library reads them without the entities and says so", ("read", "xlsx"), ("value",),
     entity_declaring_strings),
    ("LibreOffice reads a Strict date-time to the whole second, counts a day more before March 1900 (it has no"
     " 29 February 1900) and reads a time without a date or a time span as its text; the library's number is the file's"
     " date-time", ("read", "xlsx"), ("value",), strict_date),
    ("LibreOffice reads a Boolean the file holds as the number of the same truth, or as a formula of it (TRUE())"
     " cached as 0 before it calculates", ("read", "xlsx"), ("value",),
     xlsx_boolean_as_number),
]
