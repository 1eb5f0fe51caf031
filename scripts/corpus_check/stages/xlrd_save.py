"""xls-xlrd: xlrd's read of the library's .xls save against xlrd's read of the file: the sheets, each
cell's type and value, the merged areas, the hyperlinks, each cell's look (font colour, fill, borders,
alignment, protection: stages/cell_formats.py) and each sheet's column widths and view. A save xlrd cannot open is refused; a file
xlrd cannot open (its encryption, a version it does not read) leaves the save checked for opening only."""

STAGE = "xls-xlrd"  # the stage a failure of this module is counted under

import os
import struct

from ..model import Difference, link
from ..referees.xlrd_side import biff_stream
from .cell_formats import compare_looks, compare_views, compare_widths, xlrd_looks

# xlrd's cell types: empty and blank cells hold no value; the others compare by type and value.
EMPTY, TEXT, NUMBER, DATE, BOOLEAN, ERROR, BLANK = 0, 1, 2, 3, 4, 5, 6
TYPE_NAMES = {TEXT: "text", NUMBER: "number", DATE: "date", BOOLEAN: "boolean", ERROR: "error"}


def run(fr, ctx):
    if fr.is_xlsx or "xls" not in ctx.saves:
        return
    try:
        version, own = xlrd_picture(fr.path)
    except Exception as e:
        version, own, own_error = None, None, "%s: %s" % (type(e).__name__, e)
    try:
        _, saved = xlrd_picture(ctx.saves["xls"])
    except Exception as e:
        error = "%s: %s" % (type(e).__name__, e)
        if own is None and "encrypted" in error and "encrypted" in own_error:
            # Under a password of the user's, as the file is: no reader without the password opens it.
            fr.notes.append("xlrd opens neither the file nor the save, both encrypted under a password of their own")
            return
        fr.add(STAGE, Difference("refused", "", "xlrd does not open the save: " + error), ctx.limits)
        return
    if own is None:
        fr.notes.append("xlrd does not open the file (%s): it opened the save" % own_error)
        return
    compared = 0
    # Sheets pair by name, then those left over by their order (a sheet the file leaves unnamed has a name
    # in the save); each difference is named by the save's sheet, as the library names it.
    names = {name for name, _ in saved}
    paired = {name: name for name, _ in own if name in names}
    rest_own = [name for name, _ in own if name not in paired]
    rest_saved = [name for name, _ in saved if name not in paired]
    paired.update(zip(rest_own, rest_saved))
    for name in rest_own[len(rest_saved):]:
        fr.add(STAGE, Difference("sheet", name, "sheet only in xlrd's read of the file"), ctx.limits)
    for name in rest_saved[len(rest_own):]:
        fr.add(STAGE, Difference("sheet", name, "sheet only in xlrd's read of the save"), ctx.limits)
    own_sheets, saved_sheets = dict(own), dict(saved)
    for own_name, name in paired.items():
        sheet, other = own_sheets[own_name], saved_sheets[name]
        # xlrd names the one sheet of a worksheet file of BIFF2 to BIFF4, which has no name, itself.
        if own_name != name and version >= 50:
            fr.add(STAGE, Difference("sheet", name, "sheet %r in xlrd's read of the file is %r in the save's" %
                                     (own_name, name)), ctx.limits)
        refs = set(sheet["cells"]) | set(other["cells"])
        compared += len(refs)
        for ref in sorted(refs, key=ref_order):
            a, b = sheet["cells"].get(ref), other["cells"].get(ref)
            if not same_cell(a, b):
                kind = "error" if ERROR in (a and a[0], b and b[0]) else "value"
                fr.add(STAGE, Difference(kind, "'%s'!%s" % (name, ref), "file %s, save %s" % (show(a), show(b))),
                       ctx.limits)
        for area in sorted(sheet["merges"] ^ other["merges"]):
            fr.add(STAGE, Difference("merge", "'%s'!%s" % (name, area), "only in xlrd's read of the %s" %
                                     ("file" if area in sheet["merges"] else "save")), ctx.limits)
        for ref in sorted(set(sheet["links"]) | set(other["links"]), key=ref_order):
            a, b = sheet["links"].get(ref), other["links"].get(ref)
            if a != b:
                fr.add(STAGE, Difference("hyperlink", "'%s'!%s" % (name, ref), "file %s, save %s" % (a, b)),
                       ctx.limits)
        # The looks of the cells both hold (a cell only one holds differs in its value already).
        for d in compare_looks(sheet["looks"], other["looks"], "file", "save", name) + \
                compare_widths(sheet["widths"], other["widths"], "file", "save", name) + \
                compare_views(sheet["view"], other["view"], "file", "save", name):
            fr.add(STAGE, d, ctx.limits)
    fr.cells[STAGE] = fr.cells.get(STAGE, 0) + compared


def xlrd_picture(path):
    """The BIFF version xlrd reads the workbook at path as (its number: 80 for BIFF8), and [(sheet name,
    {"cells": ref -> (type, value), "merges": set of areas, "links": ref -> link, "looks": ref -> look,
    "widths": column -> (width, hidden), "view": aspect -> value})] in the order of the sheets."""
    import xlrd
    from xlrd.formula import cellname, rangename2d
    with open(os.devnull, "w") as quiet:  # xlrd's notes of what it passes over
        try:
            book = xlrd.open_workbook(path, formatting_info=True, on_demand=True, logfile=quiet)
        except xlrd.XLRDError as e:
            # xlrd reads no encrypted workbook: one under the default password, as the library reads and saves
            # it, is given to it decrypted.
            stream = biff_stream(path) if "encrypted" in str(e) else None
            if stream is None or stream == raw_stream(path):
                raise
            book = xlrd.open_workbook(file_contents=without_filepass(stream), formatting_info=True, on_demand=True,
                                      logfile=quiet)
        out = []
        try:
            for index in range(book.nsheets):
                sh = book.sheet_by_index(index)
                cells = {}
                for r in range(sh.nrows):
                    for c, cell in enumerate(sh.row(r)):
                        if cell.ctype not in (EMPTY, BLANK):
                            cells[cellname(r, c)] = (cell.ctype, cell.value)
                merges = {rangename2d(r1, r2, c1, c2) for r1, r2, c1, c2 in sh.merged_cells}
                links = {}
                for h in sh.hyperlink_list:
                    # xlrd gives a link into the workbook no address, the others with their place in the target.
                    address = h.url_or_path if h.type != "workbook" else ""
                    links[cellname(h.frowx, h.fcolx)] = (h.type,) + link(address, h.textmark or "")
                looks, widths, view = xlrd_looks(book, sh)
                out.append((sh.name, {"cells": cells, "merges": merges, "links": links, "looks": looks,
                                      "widths": widths, "view": view}))
                book.unload_sheet(index)
        finally:
            book.release_resources()
    return book.biff_version, out


def raw_stream(path):
    import olefile
    with olefile.OleFileIO(path) as ole:
        return ole.openstream("Workbook" if ole.exists("Workbook") else "Book").read()


def without_filepass(data):
    """A decrypted record stream with its FILEPASS record turned into one no reader knows, of the same
    size (the sheets' offsets stay)."""
    out, pos = bytearray(data), 0
    while pos + 4 <= len(out):
        rid, length = struct.unpack_from("<HH", out, pos)
        if rid == 0x002F:
            struct.pack_into("<H", out, pos, 0x7FFF)
        if rid == 0x000A:
            break
        pos += 4 + length
    return bytes(out)


def same_cell(a, b):
    """Whether two cells as xlrd reads them, (type, value) or None, are equal: numbers and dates by their
    bits, so that a NaN the file holds equals the NaN of its save and a sign of zero lost is seen."""
    if a is None or b is None or a[0] != b[0] or a[0] not in (NUMBER, DATE):
        return a == b
    return struct.pack("<d", a[1]) == struct.pack("<d", b[1])


def ref_order(ref):
    letters = ref.rstrip("0123456789")
    return (int(ref[len(letters):] or 0), len(letters), letters)


def show(v):
    if v is None:
        return "nothing"
    kind, value = v
    if kind == ERROR:
        import xlrd
        return "error %s" % xlrd.error_text_from_code.get(value, hex(value))
    return "%s %r" % (TYPE_NAMES.get(kind, str(kind)), value)
