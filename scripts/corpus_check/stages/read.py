"""read: the library's read of the file against LibreOffice's (cached values against cached values)."""

STAGE = "read"  # the stage a failure of this module is counted under

import json
import re

from ..accepted.files import file_cached
from ..compare import compare
from ..model import Difference, same_value, show
from ..referees.library import book_from_json
from ..ooxml import book_from_xlsx as package_book
from ..referees.libreoffice import book_from_xlsx, empty_workbook, single_sheet_as_library, text_import
from ..referees.xlrd_side import xlrd_cached


def run(fr, ctx):
    read = ctx.lib["read"]
    limits = ctx.limits
    if read.status == "crash" or read.status == "timeout":
        fr.add("read", Difference("crash" if read.status == "crash" else "timeout", "", read.error), limits)
    lo_orig = ctx.path("lo-file.xlsx")
    lo_calc = ctx.path("lo-file-calculated.xlsx")
    lo_error = ctx.office.export(fr.path, lo_orig, lo_calc)
    if lo_error:
        fr.notes.append(lo_error)
    if read.status == "refused" and not lo_error and text_import(lo_orig, fr.path):
        lo_error = "LibreOffice opens it only as text"
        fr.notes.append(lo_error)
    if read.status == "refused" and not lo_error and empty_workbook(lo_orig):
        lo_error = "LibreOffice reads nothing from it: an empty workbook"
        fr.notes.append(lo_error)
    ctx.lo_error = lo_error
    if read.status == "refused":
        fr.read_warnings = read.warnings
        if not lo_error:
            fr.add("read", Difference("refused", "", read.error), limits)
        else:
            fr.notes.append("the library refuses it too: " + read.error)
        ctx.stop = True
        return
    if read.status != "ok":
        ctx.stop = True
        return
    fr.version = read.json.get("version")
    fr.read_warnings = list(read.json.get("warnings", []))
    lib_book = fr.lib_book = book_from_json(read.json)
    fr.cells["read-lib"] = sum(len(sh.cells) for sh in lib_book.sheets.values())
    if not fr.is_xlsx and ctx.saved("xls"):
        fr.xls_save = ctx.saved("xls")
    if not lo_error:
        try:
            ctx.lo_book = fr.lo_book = single_sheet_as_library(fr, book_from_xlsx(lo_orig, fr.path))
            fr.lo_export = lo_orig
            ctx.lo_calculated = single_sheet_as_library(fr, book_from_xlsx(lo_calc, fr.path))
        except Exception as e:
            fr.notes.append("LibreOffice's export does not parse: %s" % e)
    # The library's formula texts of BIFF2 to BIFF4 files are unknown (null): nothing to compare.
    reported = set()
    if ctx.lo_book:
        fr.count_cells("read", ctx.lo_book, lib_book)
        # LibreOffice keeps heights in its own unit (a hundredth of a millimetre) and writes them to a tenth
        # of a point, and reads an .xlsx row's height to the pixel (three quarters of a point): heights
        # within that of each other are one.
        # LibreOffice marks a row whose height differs from the default as one of its own height, the
        # library only a row the file so marks: the heights of the library's rows are compared.
        for d in compare(ctx.lo_book, lib_book, "LO", "lib", protection=False, rows_of_b=True,
                         row_tolerance=0.8 if fr.is_xlsx else 0.1,
                         aspects=("datesystem", "format-class", "hyperlink", "row", "drawing-count")):
            reported.add(d.where)
            fr.add("read", d, limits)
    for d in whole_numbers(fr, lib_book, reported):
        fr.add("read", d, limits)
    for d in names_made(fr, read.json, lib_book):
        fr.add("read", d, limits)


def names_made(fr, data, lib_book):
    """The names without a definition the library's read holds that an .xlsx file does not: a formula of the
    file that calls a name the file lacks makes one (as an .xls holds it), anything else made a name a caller
    listing the names sees and the file never defined. Compared as lists: a name without a formula is not
    the same as no name."""
    out = []
    if not fr.is_xlsx or not lib_book.undefined:
        return out
    try:
        fr.file_book = fr.file_book or package_book(fr.path)
    except Exception:
        return out
    # Where a formula of the read may call a name: all of it but its names, its warnings and its links (whose
    # addresses are what made such names).
    sheets = [{k: v for k, v in s.items() if k != "hyperlinks"} for s in data.get("sheets", [])]
    rest = {k: v for k, v in data.items() if k not in ("names", "warnings", "sheets")}
    called = json.dumps([sheets, rest], ensure_ascii=False).upper()
    for name in sorted(lib_book.undefined - fr.file_book.held_names):
        # A function this engine lacks is such a name too, shown without the prefix of newer functions.
        bare = re.sub(r"^_XL(FN|WS)\.", "", name)
        if re.search(r"(?<![\w.])(%s|%s)(?![\w])" % (re.escape(name), re.escape(bare)), called) is None:
            out.append(Difference("name", name, "lib a name without a formula, file no such name"))
    return out


def whole_numbers(fr, lib_book, reported):
    """The library's numbers against the file's own where a referee reads them whole (xlrd of an .xls, the
    package of an .xlsx): LibreOffice's export holds 15 digits, so what the library loses below them passes
    the comparison with it. Cells in Reported (differences LibreOffice's read found) are left out."""
    out = []
    # The referee's read, once: a file it refuses is not compared (nor tried again cell by cell).
    try:
        if fr.is_xlsx:
            fr.file_book = fr.file_book or package_book(fr.path)
        else:
            import xlrd
            fr.xlrd_values = fr.xlrd_values or xlrd.open_workbook(fr.path, on_demand=True)
    except Exception:
        return out
    for name, sh in lib_book.sheets.items():
        q = "'%s'!" % name
        for ref, v in sh.cells.items():
            if v[0] != "n" or q + ref in reported or ref in sh.volatile:
                continue
            held = file_cached(fr, name, ref) if fr.is_xlsx else xlrd_cached(fr, name, ref)
            if held is not None and held[0] == "n" and not same_value(held, v):
                out.append(Difference("value", q + ref, "%s %s, lib %s" % ("file" if fr.is_xlsx else "xlrd",
                                                                             show(held), show(v))))
    return out
