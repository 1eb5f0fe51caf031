"""LibreOffice's own differences at its read of the file (the "read" stage, and the saves' stages where
the same cause shows there too): sheets, merges, notes, links, validations, rows, columns, drawings
and print settings."""

import functools
import json
import re
import struct
import xml.etree.ElementTree as ET
import zipfile

from ..model import KINDS, areas, col_index, col_letters, norm_sqref, norm_text, split_ref
from ..ooxml import child, children, local, main_part, rels_of
from ..referees.libreoffice import text_import
from ..referees.xlrd_side import biff_stream, globals_records, hyperlink_areas_xls, validation_areas_xls
from .files import anchor_spot, file_sheet, package_sheet, sheet_part, whole_area, xls_sheet_substream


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
    from ..referees.xlrd_side import sheet_records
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


# Differences that are LibreOffice's own, each with its reason: counted as warned, with the reason
# under the table's line, never silent. Each entry: (reason, stages, kinds, test of the file and the
# difference).
OWN = [
    ("LibreOffice cuts a validation down to the rows it uses where it reaches the sheet's last row, drops the"
     " blanks around the items of its list and writes a name of the sheet's own with the sheet before it",
     ("read",),
     ("validation",), cut_validation),
    ("LibreOffice cuts every area of an .xls validation that reaches the sheet's last row at a row of its own"
     " past the used cells, leaving out the areas below it (the file's DV record holds the library's areas)",
     ("read",), ("validation",), validation_cut_at_a_row),
    ("LibreOffice reads a hyperlink's address in a form of its own, or leaves out one without address and"
     " location (the package holds the library's link at the cell)", ("read",), ("hyperlink",), link_in_file),
    ("LibreOffice leaves out the hyperlink of an .xls cell holding an empty text or none, its links being fields"
     " within a cell's text (a HLINK record of the file covers the cell)", ("read",), ("hyperlink",), link_on_empty_text),
    ("LibreOffice cuts a validation's literal list after its last whole item within 255 characters (the file's"
     " rule holds the library's list whole)", ("read",), ("validation",), cut_list),
    ("LibreOffice writes the constants TRUE and FALSE of a validation's formula as 1 and 0 (the file's rule"
     " holds the library's)", ("read",), ("validation",), validation_truth_as_number),
    ("LibreOffice opens a damaged compound file the library reads as a workbook only as text, one sheet named"
     " after the file", ("read", "xls", "xlsx"), ("sheet",), text_import_of_a_workbook),
    ("LibreOffice reads the sheet names of a BIFF5 file in a Mac code page as Windows 1252 characters (the file's"
     " BOUNDSHEET record holds the library's name in the code page its CODEPAGE record names)",
     ("read", "xls", "xlsx"), ("sheet",), mac_code_page_sheet_name),
    ("LibreOffice renames a sheet whose name it does not take, adding a number (\"sheet1 -1\"); the file's"
     " workbook part names it as the library reads it", ("read",), ("sheet",), renamed_sheet),
    ("LibreOffice gives a row of a height under a pixel its default height (the file's row holds the library's)",
     ("read",), ("row",), row_under_a_pixel),
    ("LibreOffice leaves out a merged range an .xlsx file writes as whole columns or rows (A:A, 2:4)",
     ("read", "xlsx"), ("merge",), whole_merge),
    ("LibreOffice names an unnamed sheet one number on", ("read", "xls", "xlsx"), ("sheet",), unnamed_sheet),
    ("LibreOffice merges cells centred across the selection", ("read",), ("merge",), centred_across),
    ("LibreOffice leaves out merged ranges of an .xlsx sheet of many (the sheet's mergeCells hold each as the"
     " library reads it)", ("read",), ("merge",), merge_in_file),
    ("LibreOffice leaves out some notes of BIFF8 and BIFF3 files and reads those of BIFF5 files without their text",
     ("read", "xls", "xlsx"), ("note",), note_in_file),
    ("LibreOffice leaves out a picture of no width or height", ("read", "xlsx"), ("drawing",), empty_pictures),
    ("LibreOffice leaves out a chart or picture of an .xls whose anchor in the sheet's drawing has no width or"
     " height (its end not past its start)", ("read", "xlsx"), ("drawing",), empty_xls_objects),
    ("LibreOffice counts the pictures in a group of shapes, which the library's count of the drawing's pictures"
     " leaves out (the file's drawing holds as many in groups)", ("read",), ("drawing",), grouped_pictures),
    ("LibreOffice reads an embedded object as a picture of its image; the library keeps it as an object (the"
     " sheet's part holds as many objects)", ("read",), ("drawing",), ole_pictures),
    ("LibreOffice reads no cell of a workbook of the format's pre-release namespace (" + PRE_RELEASE_NS + ")",
     ("read", "xlsx"), tuple(k for k in KINDS if k not in ("refused", "crash", "timeout", "stage", "save")),
     pre_release_unread),
]
