"""read: the library's read of the file against LibreOffice's (cached values against cached values)."""

from ..compare import compare
from ..model import Difference
from ..referees.library import book_from_json
from ..referees.libreoffice import book_from_xlsx, empty_workbook, single_sheet_as_library, text_import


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
    if not fr.is_xlsx and ctx.saved("xls"):
        fr.xls_save = ctx.saved("xls")
    if not lo_error:
        try:
            ctx.lo_book = fr.lo_book = single_sheet_as_library(fr, book_from_xlsx(lo_orig))
            ctx.lo_calculated = single_sheet_as_library(fr, book_from_xlsx(lo_calc))
        except Exception as e:
            fr.notes.append("LibreOffice's export does not parse: %s" % e)
    # The library's formula texts of BIFF2 to BIFF4 files are unknown (null): nothing to compare.
    if ctx.lo_book:
        for d in compare(ctx.lo_book, lib_book, "LO", "lib", protection=False):
            fr.add("read", d, limits)
