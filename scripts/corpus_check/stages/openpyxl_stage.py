"""xlsx-opx: openpyxl's read of the .xlsx save (cached values, notes, names, merges and validations)
against the library's read of the file, and its sheet protection against LibreOffice's read of the
file; a save openpyxl cannot read counts as refused."""

from ..compare import compare
from ..model import Difference
from ..referees.openpyxl_side import book_from_openpyxl


def run(fr, ctx):
    opx = ctx.lib.get("xlsx-opx")
    if opx is None or "xlsx" not in ctx.saves:
        return
    if opx.json is None:
        fr.add("xlsx-opx", Difference("refused", "", opx.error + " (the save)"), ctx.limits)
        return
    read = book_from_openpyxl(opx.json)
    for d in compare(fr.lib_book, read, "lib", "openpyxl", formulas=False, protection=False):
        fr.add("xlsx-opx", d, ctx.limits)
    if ctx.lo_book:
        for name, sa in ctx.lo_book.sheets.items():
            sb = read.sheets.get(name)
            if sb is not None and sa.protection != sb.protection:
                desc = lambda p: "unprotected" if p is None else ",".join("%s=%s" % kv for kv in sorted(p))
                fr.add("xlsx-opx", Difference("protection", "'%s'!" % name, "LO %s, openpyxl %s" % (
                    desc(sa.protection), desc(sb.protection))), ctx.limits)
