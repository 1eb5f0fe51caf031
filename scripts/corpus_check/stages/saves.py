"""The library's saves as .xls (of .xls files) and .xlsx: a save refused or not written is a
difference of its stage (xls, xlsx), and the stages after compare only the saves written."""

STAGE = "xlsx"  # the stage a failure of this module is counted under

from ..model import Difference


def exts(fr):
    return ("xlsx",) if fr.is_xlsx else ("xls", "xlsx")


def run(fr, ctx):
    ctx.saves = {}
    for ext in exts(fr):
        save_run = ctx.lib.get(ext + "-save")
        if save_run is None:
            continue
        fr.save_warnings[ext] = [w for w in save_run.warnings if w not in fr.read_warnings]
        save = ctx.saved(ext)
        if save_run.status != "ok" or not save:
            kind = "crash" if save_run.status == "crash" else "save"
            fr.add(ext, Difference(kind, "", save_run.error or "no file written"), ctx.limits)
            continue
        ctx.saves[ext] = save
        if ext == "xlsx":
            fr.xlsx_save = save
