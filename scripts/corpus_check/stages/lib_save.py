"""xls-lib and xlsx-lib: the library's read of its save against its read of the file."""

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
        for d in compare(fr.lib_book, book_from_json(back.json), "lib", "save", protection=False):
            fr.add(ext + "-lib", d, ctx.limits)
