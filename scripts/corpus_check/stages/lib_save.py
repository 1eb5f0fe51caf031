"""xls-lib and xlsx-lib: the library's read of its save against its read of the file, the look of its cells,
its column widths and views among it (stages/cell_formats.py)."""

STAGE = "xlsx-lib"  # the stage a failure of this module is counted under

from ..compare import book_lock, compare
from ..model import Difference
from ..referees.library import book_from_json
from ..referees.xlrd_side import xls_book_protection
from .cell_formats import compare_looks, compare_views, compare_widths, dump_looks


def run(fr, ctx):
    for ext in ctx.saves:
        back = ctx.lib.get(ext + "-lib")
        if back is None or back.status != "ok":
            kind = "crash" if back and back.status == "crash" else "refused"
            fr.add(ext + "-lib", Difference(kind, "", "the library's read of its save: " +
                                            (back.error if back else "not run")), ctx.limits)
            continue
        saved = book_from_json(back.json)
        fr.count_cells(ext + "-lib", fr.lib_book, saved)
        for d in compare(fr.lib_book, saved, "lib", "save", protection=False, cache=True,
                         aspects=("datesystem", "format", "hyperlink", "row", "drawing-count")):
            fr.add(ext + "-lib", d, ctx.limits)
        # The look of each cell both hold, the column widths and the views.
        own, kept = dump_looks(ctx.lib["read"].json), dump_looks(back.json)
        for name, (looks, widths, view) in own.items():
            if name in kept:
                for d in compare_looks(looks, kept[name][0], "lib", "save", name) + \
                        compare_widths(widths, kept[name][1], "lib", "save", name, 1 / 256) + \
                        compare_views(view, kept[name][2], "lib", "save", name):
                    fr.add(ext + "-lib", d, ctx.limits)
        if ext == "xls":
            # The workbook's protection, which sheet-dump does not tell: the records of file and save.
            own, kept = xls_book_protection(fr.path), xls_book_protection(ctx.saves[ext])
            if None not in (own, kept) and own != kept:
                fr.add("xls-lib", Difference("protection", "", "file %s, save %s" % (book_lock(own), book_lock(kept))),
                       ctx.limits)
