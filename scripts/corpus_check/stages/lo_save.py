"""xls and xlsx: LibreOffice's read of the library's save against its read of the file, each after
LibreOffice calculated every formula (so a formula the save changed shows in its value)."""

from ..compare import compare
from ..model import Difference
from ..referees.libreoffice import book_from_xlsx, single_sheet_as_library


def run(fr, ctx):
    if not ctx.lo_calculated:
        return
    for ext, save in ctx.saves.items():
        lo_save = ctx.path("lo-" + ext + "-calculated.xlsx")
        err = ctx.office.export(save, None, lo_save)
        if err:
            fr.add(ext, Difference("refused", "", err + " (the save)"), ctx.limits)
            continue
        try:
            saved = single_sheet_as_library(fr, book_from_xlsx(lo_save))
        except Exception as e:
            fr.add(ext, Difference("refused", "", "LibreOffice's export of the save does not parse: %s" % e),
                   ctx.limits)
            continue
        for d in compare(ctx.lo_calculated, saved, "LO", "save"):
            fr.add(ext, d, ctx.limits)
