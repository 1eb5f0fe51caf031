"""Differences the file itself has, which a save keeps as the file holds them."""

import os
import re


# Differences the file itself has, which a save keeps as the file holds them: (reason, stages, kinds,
# test of the file and the difference).
FILE_OWN = [
    ("the file's package has this fault in the same part, which the save keeps as the file holds it",
     ("xlsx-pkg",), ("package",), lambda f, d: (d.where, d.detail) in (f.package_faults or ())),
    ("openpyxl refuses the file itself with the same error (what it cannot read is the file's, which the save"
     " keeps)", ("xlsx-opx",), ("refused",), lambda f, d: openpyxl_refuses_file(f, d)),
    ("xlrd refuses the file itself with the same error (its encryption, which the save keeps)", ("xls-xlrd",),
     ("refused",), lambda f, d: xlrd_refuses_file(f, d)),
]


def xlrd_refuses_file(f, d):
    """Whether xlrd refuses an .xls file with the error it gave for the library's .xls save."""
    m = re.match(r"xlrd does not open the save: (.*)$", d.detail, re.S)
    if f.is_xlsx or not m:
        return False
    try:
        import xlrd
        with open(os.devnull, "w") as quiet:
            xlrd.open_workbook(f.path, on_demand=True, logfile=quiet).release_resources()
    except Exception as e:
        return "%s: %s" % (type(e).__name__, e) == m.group(1)
    return False


def openpyxl_refuses_file(f, d):
    """Whether openpyxl refuses an .xlsx file with the error it gave for the save."""
    if not f.is_xlsx or not d.detail.endswith(" (the save)"):
        return False
    from ..referees.openpyxl_side import OpenpyxlRun
    run = OpenpyxlRun(f.path, 180)

    def same(text):
        # A set of values in the message comes in another order from each process; of texts it cannot
        # encode, the first it meets (a pair of the file's the save makes one character) and the place in
        # it may be another.
        text = re.sub(r"\{([^{}]*)\}", lambda m: "{%s}" % ", ".join(sorted(m.group(1).split(", "))), text)
        return re.sub(r"can't encode .*? in position [0-9-]+:", "can't encode (a text):", text)
    return run.json is None and bool(run.error) and same(run.error + " (the save)") == same(d.detail)
