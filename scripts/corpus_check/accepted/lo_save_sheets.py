"""LibreOffice's own differences at its read of the library's saves (the "xls" and "xlsx" stages): sheets,
links, validations, rows, columns, drawings and print settings."""

import functools
import hashlib
import math
import os
import re
import struct
import xml.etree.ElementTree as ET
import zipfile
import zlib

from ..model import col_index, link, split_ref
from ..ooxml import attr, child, children, local, main_part, rels_of, rels_path, unescape_x
from ..referees.xlrd_side import biff_stream, globals_records
from .files import file_sheet, package_sheet, saved_sheet, sheet_part, xls_sheet_substream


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


# The margin records of an .xls sheet (LEFTMARGIN, RIGHTMARGIN, TOPMARGIN, BOTTOMMARGIN) by side.
MARGIN_RECORDS = {0x26: "left", 0x27: "right", 0x28: "top", 0x29: "bottom"}


# What LibreOffice reads for a side whose record an .xls sheet lacks, against the format's own default.
LO_DEFAULT_MARGINS = {"left": ("0.747917", 0.75), "right": ("0.747917", 0.75), "top": ("0.984028", 1.0),
                      "bottom": ("0.984028", 1.0), "header": ("0.511806", 0.5), "footer": ("0.511806", 0.5)}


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


# Differences that are LibreOffice's own, each with its reason: counted as warned, with the reason
# under the table's line, never silent. Each entry: (reason, stages, kinds, test of the file and the
# difference).
OWN = [
    ("LibreOffice's export writes a form control of an .xls (a dialog's frame among them) as a shape of no extent"
     " at A1 (its place in the VML drawing); the save's warnings name as many form controls of the sheet left out", ("xlsx",), ("drawing",),
     lo_control_at_a1),
    ("LibreOffice reads a validation of the .xlsx save otherwise than the file's (a sheet's own name qualified"
     " with the sheet), the save's sheet holding the file's rules", ("xlsx",), ("validation",), validations_kept),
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
    ("LibreOffice gives a row of a BIFF2 file not of a height set by hand the sheet's default height, where its ROW"
     " holds the height it has (fit to its contents), which the save holds", ("xlsx",), ("row",), biff2_row_fit),
    ("LibreOffice fits a row of an .xls that has no height of its own (its ROW gives the default height, not"
     " set by hand) to its contents, but gives the .xlsx save's row, without a height as the file's, the sheet's"
     " default height", ("xlsx",), ("row",), lo_fit_default_row),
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
    ("LibreOffice reads a picture of an .xls with the bytes after its BLIP record (the file's drawing group holds the"
     " save's picture in that record)", ("xlsx",), ("drawing",), picture_past_its_record),
    ("LibreOffice reads a picture of an .xls with the bytes after its BLIP record, from the file and from the .xls"
     " save alike (the drawing group of each holds the same picture in that record)", ("xls",), ("drawing",),
     picture_past_its_record_in_both),
    ("LibreOffice gives a sheet without page margins its own page style's; the save states the format's standard"
     " ones, which such a sheet has", ("xlsx",), ("print",), standard_margins),
]
