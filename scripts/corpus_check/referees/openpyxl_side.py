"""openpyxl's read of an .xlsx save, in a process of its own."""

import json
import os
import subprocess
import sys

from ..model import (BUILTIN_NAMES, PROTECTION_FLAGS, ROOT, Book, Sheet, book_protection, by_file_name, link, norm_text,
                     protection, validation)
from ..ooxml import unescape_x


def openpyxl_read(path):
    """What openpyxl reads from an .xlsx file, as JSON for book_from_openpyxl (run in a process of its own)."""
    import datetime
    import openpyxl
    from openpyxl.utils import get_column_letter
    from openpyxl.utils.datetime import to_excel
    import openpyxl.worksheet._reader
    # A number in a date format stays the number the cell holds: openpyxl's dates are rounded to the
    # millisecond, and a number beyond its dates becomes #VALUE!.
    openpyxl.worksheet._reader.from_excel = lambda value, *args, **kwargs: value
    wb = openpyxl.load_workbook(path, data_only=True)
    out = {"sheets": [], "names": [], "date1904": wb.epoch != openpyxl.utils.datetime.WINDOWS_EPOCH}
    lock = wb.security
    out["protection"] = [bool(lock and lock.lockStructure), bool(lock and lock.lockWindows),
                         bool(lock and (lock.workbookPassword or lock.workbookHashValue))]
    linked = by_file_name(link.file_link.Target if link.file_link else "" for link in wb._external_links)
    order = []
    for ws in wb._sheets:
        order.append(ws.title)
        if not isinstance(ws, openpyxl.worksheet.worksheet.Worksheet):
            out["sheets"].append({"name": ws.title, "chartsheet": True})
            continue
        cells, notes, formats, links = {}, {}, {}, {}
        # The cells openpyxl holds, not every cell of the used range: a sheet with a cell in each corner
        # (A1 and IV65536) would take minutes.
        for _, c in sorted(ws._cells.items()):
            v = c.value
            if c.comment is not None and c.comment.text.strip():
                notes[c.coordinate] = norm_text(unescape_x(c.comment.text)).strip()
            if c.hyperlink is not None:
                h = c.hyperlink
                links[h.ref or c.coordinate] = link(h.target, h.location)
            if v is None:
                continue
            formats[c.coordinate] = c.number_format
            if isinstance(v, bool):
                cells[c.coordinate] = ("b", v)
            elif isinstance(v, (datetime.datetime, datetime.date, datetime.time, datetime.timedelta)):
                cells[c.coordinate] = ("n", float(to_excel(v, wb.epoch)))
            elif isinstance(v, (int, float)):
                cells[c.coordinate] = ("n", float(v))
            elif c.data_type == "e":
                cells[c.coordinate] = ("e", str(v))
            else:
                # openpyxl leaves the _xHHHH_ escapes of a text as they are.
                cells[c.coordinate] = ("s", norm_text(unescape_x(str(v))))
        p = ws.protection
        prot = None
        if p.sheet:
            prot = sorted(protection({k: getattr(p, k, None) for k in PROTECTION_FLAGS},
                                     p.password or p.hashValue))
        covered = set()
        for r in ws.merged_cells.ranges:
            covered.update("%s%d" % (get_column_letter(col), row) for row in range(r.min_row, r.max_row + 1)
                           for col in range(r.min_col, r.max_col + 1))
            covered.discard("%s%d" % (get_column_letter(r.min_col), r.min_row))
        # openpyxl gives the print area and titles with or without their sheet, as a text or a list.
        quoted = "'%s'!" % ws.title.replace("'", "''")
        for name, areas in (("_XLNM.PRINT_AREA", ws.print_area), ("_XLNM.PRINT_TITLES", ws.print_titles)):
            if areas:
                areas = areas if isinstance(areas, list) else areas.split(",")
                out["names"].append((ws.title, name, ",".join(a if "!" in a else quoted + a for a in areas)))
        out["sheets"].append({
            "name": ws.title, "cells": cells, "notes": notes, "protection": prot, "formats": formats,
            "hyperlinks": links, "merge_covered": sorted(covered),
            "merges": [str(r) for r in ws.merged_cells.ranges],
            "validations": [validation(str(v.sqref), v.type, v.formula1, v.formula2, v.operator)
                            for v in ws.data_validations.dataValidation if v.type not in (None, "none")]})
    for n in wb.defined_names.definedName:
        # A name of LibreOffice's built-in prefix is left out, as the library's side and the package's leave it.
        if (n.name.lower().startswith("_xlnm.") or n.name.lower() in BUILTIN_NAMES or not n.attr_text
                or n.name.upper().startswith("EXCEL_BUILTIN_")):
            continue
        scope = order[n.localSheetId] if n.localSheetId is not None and n.localSheetId < len(order) else ""
        out["names"].append((scope, unescape_x(n.name).upper(), linked(n.attr_text)))
    return out


def book_from_openpyxl(data):
    b = Book()
    for s in data["sheets"]:
        if s.get("chartsheet"):
            b.chartsheets.add(s["name"])
            continue
        sh = b.sheets.setdefault(s["name"], Sheet())
        sh.cells = {ref: tuple(v) for ref, v in s["cells"].items()}
        sh.notes = s["notes"]
        sh.formats = s["formats"]
        sh.hyperlinks = {ref: tuple(v) for ref, v in s["hyperlinks"].items()}
        # The cells of a merged range but its first, which openpyxl holds empty whatever the file holds.
        sh.merge_covered = set(s["merge_covered"])
        sh.merges = set(s["merges"])
        sh.validations = {tuple(v) for v in s["validations"]}
        sh.protection = frozenset(tuple(kv) for kv in s["protection"]) if s["protection"] is not None else None
    b.date1904 = data["date1904"]
    b.protection = book_protection(*data["protection"])
    for scope, name, text in data["names"]:
        b.names[(scope, name)] = text
    return b


class OpenpyxlRun:
    """openpyxl's read of a save, in a process of its own: json, or error when it refused the file."""
    def __init__(self, path, timeout):
        self.json, self.error = None, ""
        try:
            p = subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "corpus-check"), "--openpyxl-read", path],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
        except subprocess.TimeoutExpired:
            self.error = "openpyxl: no answer in %d s" % timeout
            return
        if p.returncode != 0:
            lines = p.stderr.decode("utf-8", "replace").strip().splitlines()
            self.error = "openpyxl: " + (lines[-1] if lines else "exit %d" % p.returncode)
            return
        self.json = json.loads(p.stdout)
