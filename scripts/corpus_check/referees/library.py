"""The library's side: sheet-dump reads a file, saves it and reads its saves."""

import json
import math
import os
import re
import subprocess

from ..model import (BUILTIN_NAMES, COMPARED_BUILTINS, ROOT, VALIDATION_OPERATORS, VALIDATION_TYPES, VOLATILE, Book, Sheet, by_file_name, spread_volatile,
                     constant, link, norm_text, validation)
from .openpyxl_side import OpenpyxlRun


class LibRun:
    def __init__(self, args, timeout):
        self.status, self.json, self.warnings, self.error = None, None, [], ""
        try:
            p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
        except subprocess.TimeoutExpired:
            self.status = "timeout"
            self.error = "no answer in %d s" % timeout
            return
        err = p.stderr.decode("utf-8", "replace")
        # A message goes on over the lines after its "sheet-dump: " line (a read error names the record
        # on its first line and the cause on the next): each message is kept whole, on one line.
        lines = []
        for l in err.splitlines():
            if l.startswith("sheet-dump: "):
                lines.append(l[len("sheet-dump: "):])
            elif lines and l.strip() and "Sanitizer" not in l and "runtime error:" not in l:
                lines[-1] += " " + l.strip()
        if p.returncode < 0 or "Sanitizer" in err or "runtime error:" in err:
            self.status = "crash"
            self.error = next((l for l in err.splitlines() if "Sanitizer" in l or "runtime error:" in l),
                              "killed by signal %d" % -p.returncode if p.returncode < 0 else "exit %d" % p.returncode)
            return
        self.warnings = lines
        if p.returncode != 0:
            self.status = "refused"
            self.error = lines[-1] if lines else "exit %d" % p.returncode
        else:
            self.status = "ok"
        if p.stdout:
            try:
                self.json = json.loads(p.stdout.decode("utf-8", "replace"))
            except ValueError as e:
                if self.status == "ok":
                    self.status, self.error = "refused", "JSON of sheet-dump does not parse: %s" % e


def library_side(sheet_dump, path, work, timeout):
    """Reads the file, saves it as .xls and .xlsx and reads the saves: a dict of LibRun."""
    runs = {}
    is_xlsx = not path.lower().endswith(".xls")
    runs["read"] = runs["xls-save"] = LibRun(
        [sheet_dump, path] + ([] if is_xlsx else ["--save-as", os.path.join(work, "lib.xls")]), timeout)
    if runs["read"].status == "refused" and not is_xlsx:
        # The run reads and saves: a read alone tells a refused save from a refused file.
        alone = LibRun([sheet_dump, path], timeout)
        if alone.status == "ok":
            runs["read"] = alone
    if runs["read"].status != "ok":
        return runs
    runs["xlsx-save"] = LibRun([sheet_dump, path, "--save-as", os.path.join(work, "lib.xlsx")], timeout)
    for ext in ("xls", "xlsx"):
        save = os.path.join(work, "lib." + ext)
        if os.path.exists(save) and (ext == "xlsx" or not is_xlsx):
            runs[ext + "-lib"] = LibRun([sheet_dump, save], timeout)
    save = os.path.join(work, "lib.xlsx")
    if os.path.exists(save):
        runs["xlsx-opx"] = OpenpyxlRun(save, timeout)
    return runs


def book_from_json(data):
    b = Book()
    linked = by_file_name(link["target"] for link in data.get("links", []))

    for s in data["sheets"]:
        if s.get("chartsheet"):
            b.chartsheets.add(s["name"])
            continue
        sh = b.sheets.setdefault(s["name"], Sheet())
        for c in s.get("cells", []):
            ref, t, v = c["ref"], c["type"], c.get("value")
            if t == "formula":
                sh.formula_cells.add(ref)
                if c.get("array_member"):
                    sh.array_members.add(ref)
                if c.get("formula") is not None and not c.get("array_member") and not constant(c["formula"]):
                    sh.formulas[ref] = linked(c["formula"])
                    if VOLATILE.search(c["formula"]):
                        sh.volatile.add(ref)
                if not c.get("cached", True):
                    sh.uncached.add(ref)
                    continue
                t = c["result_type"]
            if t == "number":
                sh.cells[ref] = ("n", float(v) if v is not None else math.nan)
            elif t == "boolean":
                sh.cells[ref] = ("b", bool(v))
            elif t == "string":
                sh.cells[ref] = ("s", norm_text(v))
            elif t == "error":
                sh.cells[ref] = ("e", v)
            else:
                continue
            sh.formats[ref] = c.get("format", "General")
        for h in s.get("hyperlinks", []):
            sh.hyperlinks[h["ref"]] = link(h["address"], h["location"])
        # Heights in twips.
        sh.rows = {r: h / 20 for r, h in s.get("row_heights", [])}
        if s.get("default_row_height") is not None:
            sh.default_height = s["default_row_height"] / 20
        if "images" in s:
            sh.drawing_counts = {"picture": s["images"], "chart": len(s.get("charts", []))}
        for n in s.get("notes", []):
            if n["text"].strip():
                sh.notes[n["ref"]] = norm_text(n["text"]).strip()
        sh.merges = set(s.get("merged", []))
        for v in s.get("validations", []):
            vt = v["type"]
            vt = VALIDATION_TYPES[vt] if isinstance(vt, int) and 0 <= vt < len(VALIDATION_TYPES) else str(vt)
            if vt != "none":
                sh.validations.add(validation(v["sqref"], vt, v["formula1"], v["formula2"],
                                              VALIDATION_OPERATORS[v.get("operator", 0) % 8]))
    # A name's sheet is counted among all sheets, chart sheets too.
    order = [s["name"] for s in data["sheets"]]
    b.date1904 = data.get("date1904")
    for n in data.get("names", []):
        scope = n["scope"]
        scope = order[scope] if isinstance(scope, int) and 0 <= scope < len(order) else ""
        if n.get("builtin") in COMPARED_BUILTINS:
            b.names[(scope, COMPARED_BUILTINS[n["builtin"]])] = linked(n["formula"])
            continue
        # A name of LibreOffice's built-in prefix in the file is one LibreOffice takes as its own and drops.
        if (n.get("builtin", 8) != 8 or re.sub(r"^_xlnm\.", "", n["name"].lower()) in BUILTIN_NAMES
                or n["name"].upper().startswith("EXCEL_BUILTIN_")):
            continue
        if not n["formula"]:
            b.undefined.add(n["name"].upper())
            continue
        b.names[(scope, n["name"].upper())] = linked(n["formula"])
    spread_volatile(b)
    return b


def default_sheet_dump():
    for tree in ("release", "test"):
        p = os.path.join(ROOT, "build", tree, "tools", "sheet-dump", "sheet-dump")
        if os.access(p, os.X_OK):
            return p
    return None
