"""openpyxl's own differences at its read of the .xlsx save (the "xlsx-opx" stage), each checked in the
save."""

import json
import re
import xml.etree.ElementTree as ET
import zipfile

from ..ooxml import local
from .files import cells_of, saved_as_read, saved_sheet, whole_area


def link_as_value(f, d):
    """A cell without a value or with an empty text that openpyxl gives its hyperlink's address (it does so
    reading the file too): the save's link at the cell has that address."""
    m = re.match(r'lib (?:nothing|""), openpyxl (".*")$', d.detail, re.S)
    sheet, _, ref = d.where.rpartition("!")
    sheet = sheet[1:-1].replace("''", "'") if sheet.startswith("'") and sheet.endswith("'") else sheet
    sh = saved_sheet(f, sheet) if m and f.xlsx_save else None
    return sh is not None and ref in sh.hyperlinks and sh.hyperlinks[ref][0] == json.loads(m.group(1)) and \
        sh.cells.get(ref) in (None, ("s", ""))


def merge_too_large(f, d):
    """A save openpyxl gives no answer for in the time given, holding a merged range of whole columns or rows
    (openpyxl makes an object of each cell it covers, a million a column) that the file merges too."""
    if not f.xlsx_save or not re.match(r"openpyxl: no answer in \d+ s \(the save\)$", d.detail):
        return False
    try:
        merges = {}
        for path in (f.path, f.xlsx_save):
            with zipfile.ZipFile(path) as z:
                merges[path] = {whole_area(e.get("ref", "")) for name in z.namelist() if name.endswith(".xml")
                                and name.startswith("xl/worksheets/") for e in ET.fromstring(z.read(name)).iter()
                                if local(e.tag) == "mergeCell"}
    except Exception:
        return False
    large = {a for a in merges[f.xlsx_save] if a and (a[2] - a[0] + 1) * (a[3] - a[1] + 1) >= 1048576}
    return bool(large) and large <= merges[f.path]


def print_name_unread(f, d):
    """A print area or titles that openpyxl leaves out: one of the workbook (no sheet's), which it strips
    from the names it reads, or one that refers to nothing (#REF!), in which it finds no cells, rows or
    columns; the save holds the library's read of the name."""
    m = re.match(r"lib (.*), openpyxl None$", d.detail, re.S)
    scope, _, name = d.where.rpartition("!")
    if not m or name not in ("_XLNM.PRINT_AREA", "_XLNM.PRINT_TITLES") or not f.xlsx_save or not f.lib_book:
        return False
    scope = scope[1:-1].replace("''", "'") if scope.startswith("'") and scope.endswith("'") else scope
    return (not scope or cells_of(m.group(1)) == "#REF!") and saved_as_read(f, scope, name)


def picture_over_pil_limit(f, d):
    """openpyxl refuses an .xls file's save holding a picture whose size PIL, with which openpyxl opens each
    picture, takes for a decompression bomb: that picture is the file's, LibreOffice's export of the file
    holding the same bytes (a metafile's placeable header aside)."""
    m = re.match(r"openpyxl: PIL\.Image\.DecompressionBombError: Image size \((\d+) pixels\)", d.detail)
    if f.is_xlsx or not m or not f.xlsx_save or not f.lo_export:
        return False
    try:
        import io
        from PIL import Image
        bare = lambda data: data[22:] if data[:4] == b"\xd7\xcd\xc6\x9a" else data  # noqa: E731

        def media(path):
            with zipfile.ZipFile(path) as z:
                return [z.read(n) for n in z.namelist() if n.startswith("xl/media/")]
        lo = {bare(data) for data in media(f.lo_export)}
        for data in media(f.xlsx_save):
            try:
                Image.open(io.BytesIO(data)).close()
            except Image.DecompressionBombError as e:
                if "(%s pixels)" % m.group(1) in str(e) and bare(data) in lo:
                    return True
            except Exception:
                pass
    except Exception:
        pass
    return False


OPENPYXL_OWN = [
    ("openpyxl gives no answer in the time given for a merged range of whole columns or rows, which the file"
     " merges too", ("xlsx-opx",), ("refused",), merge_too_large),
    ("openpyxl gives a cell without a value its hyperlink's address (the save's link at the cell has it)",
     ("xlsx-opx",), ("value",), link_as_value),
    ("openpyxl leaves out a print area or titles of the workbook (of no sheet) or one that refers to nothing"
     " (#REF!); the save holds the library's", ("xlsx-opx",), ("name",), print_name_unread),
    ("openpyxl refuses a save holding a picture PIL takes for a decompression bomb, the file's own picture (as"
     " LibreOffice's export of the file holds it)", ("xlsx-opx",), ("refused",), picture_over_pil_limit),
]
