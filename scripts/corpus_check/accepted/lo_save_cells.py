"""LibreOffice's own differences at its read of the library's saves (the "xls" and "xlsx" stages): values,
errors, formulas and formats."""

import os
import re
import urllib.parse
import xml.etree.ElementTree as ET
import zipfile

from ..model import Difference, areas_of, norm_formula, same_value, show, split_ref
from ..ooxml import attr, book_from_xlsx, child, children, rels_of
from ..referees.xlrd_side import biff_stream, stream_cached, xlrd_cached
from .files import (LO_FUNCTION_NAMES, RECALCULATED, cached_as_xlrd, formula_texts, link_names, lo_formula_form,
                    saved_sheet)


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


# Differences that are LibreOffice's own, each with its reason: counted as warned, with the reason
# under the table's line, never silent. Each entry: (reason, stages, kinds, test of the file and the
# difference).
OWN = [
    ("LibreOffice calculates a cell of the .xlsx save that calls a name of a linked workbook, or takes its value"
     " from one, as #NAME? (the file's SUPBOOK holds the name; the save caches the file's value)", ("xlsx",),
     ("error",), lo_link_name_value),
    ("LibreOffice calculates a lookup (VLOOKUP, MATCH, INDEX...) of the constant #REF!, the .xlsx form of a deleted"
     " reference, as #VALUE! (Err:504), of the file's deleted reference as #REF!; the save caches the file's value",
     ("xlsx",), ("error",), lookup_of_deleted_reference),
    ("LibreOffice types a formula's result as a number from the .xls and as a Boolean from the .xlsx save, or the"
     " other way round (the save holds the file's formula text, and caches the file's value and type)", ("xlsx",),
     ("value",), lo_typed_otherwise),
    ("LibreOffice drops the error constants among a function's arguments reading an .xls, and calculates the formula"
     " without them (the save holds the file's formula and caches the file's value)", ("xlsx",), ("value", "error"),
     lo_dropped_error_value),
    ("LibreOffice calculates the formula on loading the .xlsx save to the value it gave the .xls, which caches the"
     " value the save holds (xlrd reads it too)", ("xlsx",), ("value", "error"), recalculated_again),
    ("LibreOffice calculates the formula on loading the .xlsx save to a value neither file caches: from the .xls"
     " otherwise too, or as #NAME? for a function it knows from an .xls alone (USDOLLAR, DBCS); the save holds"
     " the library's formula and the value the file caches (xlrd reads it too)", ("xlsx",), ("value", "error"),
     recalculated_on_each_road),
    ("LibreOffice calculates the formula on loading the .xlsx save otherwise than from the .xls, as it calculates"
     " its own .xlsx export of the file: the save holds the formula as that export writes it and the value the file"
     " caches (xlrd reads it too)", ("xlsx",), ("value", "error"), recalculated_as_its_own_export),
    ("LibreOffice calculates a formula the .xlsx save keeps as its value, with a warning naming the cell, or one"
     " that takes its value from such a cell", ("xlsx",), ("error", "value"), follows_valued),
    ("LibreOffice reads a Boolean cell of an .xlsx whose cell format has a number format as a number (the save"
     " holds the Boolean xlrd reads from the file)", ("xlsx",), ("value",), boolean_as_number),
    (RECALCULATED + " (a macro's function, #VALUE! from the .xls and #NAME? from the save, which calls it by its"
     " name and caches the file's value)", ("xlsx",), ("error",), macro_function_call),
    ("LibreOffice writes some formulas of the .xlsx save in forms of its own as it reads it (WEEKNUM's return type 1"
     " put in), where it reads the file's as the file holds it (the save's package holds the file's formula)",
     ("xlsx",), ("formula",), lo_form_of_the_save),
    ("LibreOffice leaves out the external link parts of an .xlsx it reads when it writes it again, so that its"
     " formulas into other workbooks keep a number naming none", ("xlsx",), ("formula",), lo_dropped_links),
]
