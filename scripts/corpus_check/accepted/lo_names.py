"""LibreOffice's own differences in defined names, at its read of the file and of the saves."""

import re
import struct
import xml.etree.ElementTree as ET
import zipfile

from ..model import Difference, norm_formula
from ..ooxml import attr, book_from_xlsx, child, children, main_part, rels_of
from ..referees.xlrd_side import biff_stream, globals_records, xlrd_names
from .files import (TOKENS_3D, TOKENS_3D_DELETED, cells_of, lo_formula_form, lo_name_of, lo_names_of, lo_other_book,
                    name_links, on_the_xls_grid, saved_as_read, split_list)


def lo_name_form(f, d):
    """A name's definition LibreOffice writes in a form of its own, as it writes a formula (lo_formula_form): a
    call of a function it does not know (a macro sheet's GET.WORKSPACE(37)) as #NAME!() without its arguments."""
    m = re.match(r"LO (.*), (lib|save) (.*)$", d.detail, re.S)
    if not m or "None" in (m.group(1), m.group(3)):
        return False
    return lo_formula_form(f, Difference("formula", d.where, "LO =%s, %s =%s" % m.group(1, 2, 3)))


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


def dropped_deleted_area(f, d):
    """A print area or print titles that refer to nothing any more (#REF!), which LibreOffice leaves out."""
    m = re.match(r"LO None, (?:lib|save) (.*)$", d.detail)
    return bool(m) and d.where.endswith(("_XLNM.PRINT_AREA", "_XLNM.PRINT_TITLES")) and \
        set(re.split(r"[,;]", norm_formula(m.group(1)))) == {"#REF!"}


# Differences that are LibreOffice's own, each with its reason: counted as warned, with the reason
# under the table's line, never silent. Each entry: (reason, stages, kinds, test of the file and the
# difference).
OWN = [
    ("LibreOffice leaves out a print area or titles that refer to nothing (#REF!) of an .xls file", ("read", "xlsx"),
     ("name",), dropped_deleted_area),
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
    ("LibreOffice leaves out a name into another workbook whose link has lost its path (the file's link is"
     " typed xlPathMissing)", ("read", "xlsx"), ("name",), name_through_missing_path),
    ("LibreOffice drops the file's _xlfn. and _xlpm. names (which stand for functions newer than the format and a"
     " LAMBDA's parameters; the file's NAME record holds the name hidden, defined as #NAME?)", ("read", "xlsx"),
     ("name",), future_placeholder_name),
    ("LibreOffice writes some definitions of names in forms of its own, as it writes formulas (#NAME! for a function"
     " it does not know, error constants among arguments dropped)", ("read", "xlsx"), ("name",), lo_name_form),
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
]
