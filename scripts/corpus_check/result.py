"""What one file gave: its differences, each silent or with what excuses it."""

import re

from .accepted import accepted


class FileResult:
    def __init__(self, path, shown):
        self.path, self.shown = path, shown
        self.is_xlsx = not path.lower().endswith(".xls")
        self.version = None
        self.read_warnings = []
        self.save_warnings = {"xls": [], "xlsx": []}
        self.diffs = {}  # stage -> list of (Difference, warned)
        self.lib_book = None  # the library's read, for the tests of LIBREOFFICE_OWN
        self.lo_book = None  # and LibreOffice's
        self.pivots = None  # the areas of the file's pivot tables, for pivot_output
        self.xlrd_book = None
        self.xls_save = None
        self.xlrd_names = None
        self.xlrd_values = None  # xlrd's read of the file's cached values, for cached_as_xlrd
        self.names_alike = None
        self.notes = []

    def add(self, stage, diff, limits):
        self.diffs.setdefault(stage, []).append((diff, self.warned(stage, diff, limits)))

    def warned(self, stage, d, limits):
        why = accepted(self, stage, d)
        if why:
            return "LibreOffice's own: " + why
        for words, stages, kinds, test in limits:
            if stage in stages and d.kind in kinds and test(self, d.detail):
                return "README: " + " ".join(words.split())
        warnings = list(self.read_warnings)
        if stage != "read":
            warnings += self.save_warnings[stage.split("-")[0]]
        sheet, _, ref = d.where.rpartition("!")
        sheet = sheet.strip("'")
        keywords = {"value": ("value", "cell"), "error": ("value", "cell", "error"), "formula": ("formula",),
                    "note": ("note", "comment"), "name": ("name",), "merge": ("merge",),
                    "protection": ("protect", "password"), "validation": ("validation",),
                    "sheet": ("sheet",), "save": ("",)}.get(d.kind, (d.kind,))
        for w in warnings:
            low = w.lower()
            cell = ref and ":" not in ref and re.search(r"(?<![A-Za-z0-9])%s(?![0-9])" % re.escape(ref), w)
            if cell and (not sheet or sheet in w):
                return w
            if any(k in low for k in keywords) and ((sheet and sheet in w) or
                                                     (d.kind in ("name", "sheet") and ref.lower() in low)):
                return w
        return None

    def counts(self):
        out = {}
        for stage, diffs in self.diffs.items():
            for d, warned in diffs:
                c = out.setdefault((stage, d.kind), [0, 0, None, None])
                c[1 if warned else 0] += 1
                if warned and c[3] is None:
                    c[3] = d
                if not warned and c[2] is None:
                    c[2] = d
        return out
