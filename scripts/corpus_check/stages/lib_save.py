"""xls-lib and xlsx-lib: the library's read of its save against its read of the file."""

STAGE = "xlsx-lib"  # the stage a failure of this module is counted under

from ..compare import compare
from ..model import Difference
from ..referees.library import book_from_json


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
