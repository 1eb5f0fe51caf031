"""xlsx-opx: openpyxl's read of the .xlsx save (cached values, notes, names, merges and validations)
against the library's read of the file, and its sheet protection against LibreOffice's read of the
file; a save openpyxl cannot read counts as refused."""

STAGE = "xlsx-opx"  # the stage a failure of this module is counted under

import copy

from ..compare import book_lock, compare
from ..model import Difference, split_ref
from ..ooxml import book_from_xlsx as package_book
from ..referees.openpyxl_side import book_from_openpyxl
from ..referees.xlrd_side import xls_book_protection


def run(fr, ctx):
    opx = ctx.lib.get("xlsx-opx")
    if opx is None or "xlsx" not in ctx.saves:
        return
    if opx.json is None:
        fr.add("xlsx-opx", Difference("refused", "", opx.error + " (the save)"), ctx.limits)
        return
    read = book_from_openpyxl(opx.json)
    fr.count_cells("xlsx-opx", fr.lib_book, read)
    for d in compare(as_openpyxl_holds(fr.lib_book, read), read, "lib", "openpyxl", formulas=False, protection=False,
                     aspects=("datesystem", "format-class", "hyperlink")):
        fr.add("xlsx-opx", d, ctx.limits)
    own = file_book_protection(fr)
    if None not in (own, read.protection) and own != read.protection:
        fr.add("xlsx-opx", Difference("protection", "", "file %s, openpyxl %s" % (book_lock(own),
                                                                                 book_lock(read.protection))), ctx.limits)
    if ctx.lo_book:
        for name, sa in ctx.lo_book.sheets.items():
            sb = read.sheets.get(name)
            if sb is not None and sa.protection != sb.protection:
                desc = lambda p: "unprotected" if p is None else ",".join("%s=%s" % kv for kv in sorted(p))
                fr.add("xlsx-opx", Difference("protection", "'%s'!" % name, "LO %s, openpyxl %s" % (
                    desc(sa.protection), desc(sb.protection))), ctx.limits)


def file_book_protection(fr):
    """The workbook's protection as the file holds it (an .xls file's globals, an .xlsx file's package),
    or None where it does not read: LibreOffice's export writes no structure lock."""
    if not fr.is_xlsx:
        return xls_book_protection(fr.path)
    try:
        fr.file_book = fr.file_book or package_book(fr.path)
    except Exception:
        return None
    return fr.file_book.protection


def as_openpyxl_holds(book, read):
    """The library's read with the cells of a merged range but its first left out where openpyxl holds
    them empty (whatever the save holds there: xlsx-lib and xlsx compare those), and a formula's empty
    text, which openpyxl holds as no value. openpyxl gives a link of one such cell to the range's first
    cell, in the place of the link it has."""
    out = copy.copy(book)
    out.sheets = {}
    for name, sh in book.sheets.items():
        merged = set(getattr(read.sheets.get(name), "merge_covered", set()))
        covered = merged | {ref for ref in sh.formula_cells if sh.cells.get(ref) == ("s", "")}
        if covered:
            sh = copy.copy(sh)
            sh.cells = {ref: v for ref, v in sh.cells.items() if ref not in covered}
            sh.formats = {ref: v for ref, v in sh.formats.items() if ref not in covered}
        if merged & set(sh.hyperlinks):
            sh = copy.copy(sh) if sh is book.sheets[name] else sh
            links = {}
            for ref, v in sh.hyperlinks.items():
                first = merge_first(read.sheets[name].merges, ref) if ref in merged else ref
                links.pop(first, None)
                links[first] = v
            sh.hyperlinks = links
        out.sheets[name] = sh
    return out


def merge_first(merges, ref):
    """The first cell of the merged range (of merges, "A1:B2" texts) that covers cell ref, or ref."""
    at = split_ref(ref)
    for m in merges:
        a, _, b = m.partition(":")
        first, last = split_ref(a), split_ref(b or a)
        if at and first and last and first[0] <= at[0] <= last[0] and first[1] <= at[1] <= last[1]:
            return a
    return ref
