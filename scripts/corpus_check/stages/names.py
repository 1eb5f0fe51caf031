"""xlsx-names: the defined names of an .xlsx file against those of the library's .xlsx save, each as a
reader that does not go through the library takes them: openpyxl's read of the save against the file's
own names, and LibreOffice's export of the save against its export of the file. A name compares by its
text in one form (no "=", no blanks, case or _xlfn. prefixes outside string literals, another
workbook's name in brackets left out, a sheet name in quotes only where it needs them) and by the areas it reaches: a sheet name that lost the quotes it
needs ('2024'!$A$1 written 2024!$A$1) is no longer the same name to another reader."""

import re
import zipfile

from ..model import EAST_ASIAN, Difference, sheet_areas
from ..ooxml import book_from_xlsx as file_from_xlsx
from ..referees.libreoffice import book_from_xlsx as lo_from_xlsx
from ..referees.openpyxl_side import book_from_openpyxl

STAGE = "xlsx-names"  # the stage a failure of this module is counted under


def run(fr, ctx):
    if not fr.is_xlsx or "xlsx" not in ctx.saves:
        return
    if fr.file_book is None:
        try:
            fr.file_book = file_from_xlsx(fr.path)
        except (zipfile.BadZipFile, OSError):
            # A package whose directory does not read (the library reads it by its parts' own headers)
            # has no names of its own to compare: LibreOffice's reads still compare.
            pass
    opx = ctx.lib.get("xlsx-opx")
    if fr.file_book is not None and opx is not None and opx.json is not None:
        compared(fr, fr.file_book.names, book_from_openpyxl(opx.json).names, "file", "openpyxl", ctx)
    export = fr.lo_save_exports.get("xlsx")
    if ctx.lo_book is not None and export:
        saved = lo_from_xlsx(export, ctx.saves["xlsx"])
        compared(fr, ctx.lo_book.names, saved.names, "LO", "LO of the save", ctx)


def compared(fr, a, b, an, bn, ctx):
    """Adds the differences of two sides' names; the names compared count in the stage's cells column,
    so that a file whose names were compared shows the stage as run."""
    fr.cells[STAGE] = fr.cells.get(STAGE, 0) + len(set(a) | set(b))
    for d in name_differences(a, b, an, bn):
        fr.add(STAGE, d, ctx.limits)


def name_differences(a, b, an, bn):
    """The names ((scope, NAME) -> text) that one side holds and the other not, or holds as another text
    reaching other areas."""
    out = []
    for key in sorted(set(a) | set(b)):
        ta, tb = a.get(key), b.get(key)
        if ta is not None and tb is not None and name_text(ta) == name_text(tb):
            continue
        if ta is not None and tb is not None:
            # Print titles are the sheet's title rows and columns in either order.
            if key[1] == "_XLNM.PRINT_TITLES" and sorted(name_text(ta).split(",")) == sorted(name_text(tb).split(",")):
                continue
            reach_a, reach_b = areas(ta, key[0], a), areas(tb, key[0], b)
            detail = "%s %s, %s %s" % (an, ta, bn, tb)
            if reach_a != reach_b:
                detail += " (reaching %s, %s)" % (show_areas(reach_a), show_areas(reach_b))
        else:
            detail = "%s %s, %s %s" % (an, ta if ta is not None else "no such name", bn,
                                       tb if tb is not None else "no such name")
        out.append(Difference("name", ("'%s'!" % key[0] if key[0] else "") + key[1], detail))
    return out


def name_text(text):
    """A name's text in one form, keeping the quotes a sheet name needs."""
    text = text.strip()
    if text.startswith("="):
        text = text[1:]
    out = []
    for i, part in enumerate(re.split(r'("(?:[^"]|"")*")', text)):
        if i % 2:
            out.append(part)
            continue
        part = re.sub(r"_xl(fn|ws)\.", "", part, flags=re.I)
        # The referees name another workbook each their own way (by its file, by its place, empty where
        # its link lost its path): the links compare elsewhere.
        part = re.sub(r"\[[^\]]*\]", "[]", part)
        part = re.sub(r"'((?:[^']|'')+)'!", lambda m: m.group(1) + "!" if bare_sheet(m.group(1)) else m.group(0), part)
        out.append(re.sub(r"\s+", "", part).upper())
    return "".join(out)


def bare_sheet(name):
    """Whether a sheet name reads as itself without quotes: letters (of any script, the marks of the
    East Asian scripts among them, which the desktop program writes bare: poi's unicodeSheetName.xlsx names
    Sheet\u30fb1 so), digits, "_" and "." not starting with a digit, and nothing a formula reads as something
    else (a Boolean, a cell of either notation)."""
    return (re.fullmatch(r"(?:[^\W\d]|%s)(?:[\w.]|%s)*" % (EAST_ASIAN, EAST_ASIAN), name) is not None
            and name.upper() not in ("TRUE", "FALSE")
            and not re.fullmatch(r"[A-Za-z]{1,3}[0-9]+", name)
            and not re.fullmatch(r"(R[0-9]*)?(C[0-9]*)?", name, flags=re.I))


def areas(text, scope, names):
    try:
        return sorted(set(sheet_areas(text, scope, names)))
    except Exception:  # a text the reference finder does not take reaches what it reaches: nothing known
        return None


def show_areas(found):
    if found is None:
        return "nothing known"
    return ", ".join("%s!R%dC%d:R%dC%d" % (a[0], a[2], a[1], a[4], a[3]) for a in found) or "nothing"
