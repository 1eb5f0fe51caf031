"""xls and xlsx: LibreOffice's read of the library's save against its read of the file, each after
LibreOffice calculated every formula (so a formula the save changed shows in its value); and the look of
each cell both hold (font colour, fill, borders, alignment, protection) and each sheet's view (its kind,
zoom and panes), as LibreOffice exports them (stages/cell_formats.py)."""

STAGE = "xlsx"  # the stage a failure of this module is counted under

from ..compare import compare
from ..model import Difference
from ..ooxml import book_from_xlsx as file_from_xlsx
from ..referees.libreoffice import book_from_xlsx, single_sheet_as_library
from .cell_formats import compare_looks, compare_views, package_looks


def run(fr, ctx):
    if not ctx.lo_calculated:
        return
    if fr.is_xlsx:
        # The cells the file marks as calculated every time (volatile ones and what depends on them)
        # take other values at each calculation: neither calculation's value is compared.
        if fr.file_book is None:
            fr.file_book = file_from_xlsx(fr.path)
        for name, sheet in fr.file_book.sheets.items():
            if name in ctx.lo_calculated.sheets:
                ctx.lo_calculated.sheets[name].volatile |= sheet.volatile
    own_looks = None  # LibreOffice's read of the file's looks, once
    for ext, save in ctx.saves.items():
        lo_save = ctx.path("lo-" + ext + "-calculated.xlsx")
        err = ctx.office.export(save, None, lo_save)
        if err:
            fr.add(ext, Difference("refused", "", err + " (the save)"), ctx.limits)
            continue
        fr.lo_save_exports[ext] = lo_save
        try:
            saved = single_sheet_as_library(fr, book_from_xlsx(lo_save, save))
        except Exception as e:
            fr.add(ext, Difference("refused", "", "LibreOffice's export of the save does not parse: %s" % e),
                   ctx.limits)
            continue
        for name, sheet in ctx.lo_calculated.sheets.items():
            if name in saved.sheets:
                saved.sheets[name].volatile |= sheet.volatile
        fr.count_cells(ext, ctx.lo_calculated, saved)
        # LibreOffice reads an .xlsx row's height to the pixel (three quarters of a point), an .xls row's
        # to the twip: heights read from the two formats are one within a pixel.
        for d in compare(ctx.lo_calculated, saved, "LO", "save", row_tolerance=0.8 if fr.is_xlsx != (ext == "xlsx") else 0,
                         aspects=("datesystem", "format-class", "hyperlink", "row", "column", "drawing", "print")):
            fr.add(ext, d, ctx.limits)
        if own_looks is None:
            own_looks = package_looks(ctx.path("lo-file-calculated.xlsx"))
        saved_looks = package_looks(lo_save)
        for name, (looks, view) in own_looks.items():
            if name in saved_looks:
                for d in compare_looks(looks, saved_looks[name][0], "LO", "save", name) + \
                        compare_views(view, saved_looks[name][1], "LO", "save", name):
                    fr.add(ext, d, ctx.limits)
