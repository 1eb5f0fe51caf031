"""Reading an .xlsx package into the picture (what LibreOffice's exports, the library's saves and the
files themselves hold), by local names so that a Strict package reads as a transitional one."""

import hashlib
import io
import os
import posixpath
import re
import xml.etree.ElementTree as ET
import zipfile
import zlib

from .model import (BUILTIN_FORMATS, BUILTIN_NAMES, VOLATILE, Book, Sheet, book_protection, by_file_name, col_letters, constant, link, spread_volatile,
                    norm_text, protection, split_ref, validation)

NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships"


def local(tag):
    return tag.rsplit("}", 1)[-1] if isinstance(tag, str) else ""


def attr(el, name):
    """An attribute by its local name, whatever its namespace (r:id in either relationships namespace)."""
    for k, v in el.attrib.items():
        if local(k) == name:
            return v
    return None


def child(el, name):
    return next((c for c in el if local(c.tag) == name), None) if el is not None else None


def children(el, name):
    return [c for c in el if local(c.tag) == name] if el is not None else []


def xml_text(el):
    """The text of a string item: its runs, without phonetic runs."""
    if el is None:
        return ""
    parts = []

    def walk(e):
        for c in e:
            tag = local(c.tag)
            if tag == "rPh":
                continue
            if tag == "t" and c.text:
                parts.append(c.text)
            walk(c)
    walk(el)
    return "".join(parts)


def unescape_x(text):
    return re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), text)


def rels_path(part):
    folder, name = posixpath.split(part)
    return posixpath.join(folder, "_rels", name + ".rels")


def resolve(part, target):
    """A relationship's target as a part name (no leading "/")."""
    if target.startswith("/"):
        return posixpath.normpath(target).lstrip("/")
    return posixpath.normpath(posixpath.join(posixpath.dirname(part), target)).lstrip("/")


# What reading a part whose data is damaged (its CRC, its size, data that does not inflate) raises.
DAMAGED = (zipfile.BadZipFile, zlib.error, EOFError)


def readable(z, part):
    """Whether the package holds the part with data that reads."""
    if part not in z.namelist():
        return False
    try:
        z.read(part)
    except DAMAGED:
        return False
    return True


def rels_of(z, part):
    """The relationships of a part: id -> (type's last word, target part, or the address when external). A
    relationships part that does not parse, or whose data is damaged, relates nothing, as the library reads
    it (the package's faults name it)."""
    path = rels_path(part)
    out = {}
    if path not in z.namelist():
        return out
    try:
        root = ET.fromstring(z.read(path))
    except (ET.ParseError, *DAMAGED):
        return out
    for r in root:
        target = r.get("Target", "")
        if r.get("TargetMode") != "External":
            target = resolve(part, target)
        out[r.get("Id")] = (r.get("Type", "").rsplit("/", 1)[-1], target)
    return out


def main_part(z):
    for kind, target in rels_of(z, "").values():
        if kind == "officeDocument":
            return target
    return "xl/workbook.xml"


def number_formats(z, rels):
    """The number format code of each cell format (index into cellXfs)."""
    part = next((t for kind, t in rels.values() if kind == "styles"), None)
    if not part or part not in z.namelist():
        return []
    try:
        root = ET.fromstring(z.read(part))
    except DAMAGED:
        # A styles part whose data is damaged reads as the defaults, as the library and LibreOffice read it.
        return []
    codes = dict(BUILTIN_FORMATS)
    for f in children(child(root, "numFmts"), "numFmt"):
        codes[int(f.get("numFmtId", "0"))] = f.get("formatCode", "")
    return [codes.get(int(x.get("numFmtId", "0")), "General") for x in children(child(root, "cellXfs"), "xf")]


class PartNames(list):
    """A package's part names, compared without regard to ASCII case as part names are."""
    def __init__(self, names):
        super().__init__(names)
        self.folded = {n.lower(): n for n in names}

    def __contains__(self, name):
        return isinstance(name, str) and name.lower() in self.folded


def without_dtd(data):
    """A part's bytes without its document type declaration and the references to the entities it
    declared, as the library reads them (an entity bomb's shared strings read as their other text)."""
    if b"<!DOCTYPE" not in data[:4096]:
        return data
    data = re.sub(rb"<!DOCTYPE[^\[>]*(\[.*?\])?\s*>", b"", data, count=1, flags=re.S)
    return re.sub(rb"&(?!(?:lt|gt|amp|quot|apos|#[0-9]+|#x[0-9A-Fa-f]+);)[A-Za-z_][\w.-]*;", b"", data)


class Package(zipfile.ZipFile):
    """A zip package whose parts are found by their names in any case (a sheet stored as
    "xl/worksheets/Sheet1.xml" has its relationships in "xl/worksheets/_rels/sheet1.xml.rels"), and
    read without a document type declaration."""
    def namelist(self):
        if not hasattr(self, "_parts"):
            self._parts = PartNames(super().namelist())
        return self._parts

    def open(self, name, mode="r", pwd=None, **kw):
        if isinstance(name, str) and mode == "r":
            name = self.namelist().folded.get(name.lower(), name)
        return super().open(name, mode, pwd, **kw)

    def read(self, name, pwd=None):
        return without_dtd(super().read(name, pwd))


def book_from_xlsx(path, source=None):
    """What an .xlsx package holds, as the picture; source names the file a reader read when path is its
    export (its relative links are given relative to the source's folder)."""
    b = Book()
    with Package(path) as z:
        wbpart = main_part(z)
        wb = ET.fromstring(z.read(wbpart))
        rels = rels_of(z, wbpart)
        pr = child(wb, "workbookPr")
        b.date1904 = pr is not None and attr(pr, "date1904") in ("1", "true")
        lock = child(wb, "workbookProtection")
        b.protection = book_protection(*(lock is not None and attr(lock, a) in ("1", "true")
                                         for a in ("lockStructure", "lockWindows")),
                                       lock is not None and any(attr(lock, a) for a in ("workbookPassword",
                                                                                        "workbookHashValue")))
        targets = []
        for e in children(child(wb, "externalReferences"), "externalReference"):
            part = rels.get(attr(e, "id"), ("", ""))[1]
            targets.append(next((t for kind, t in rels_of(z, part).values() if kind.startswith("externalLinkPath")),
                                "") if part in z.namelist() else "")
        b.links = targets
        linked = by_file_name(targets)
        strings = []
        sst = [t for kind, t in rels.values() if kind == "sharedStrings"]
        if sst and sst[0] in z.namelist():
            for si in children(ET.fromstring(z.read(sst[0])), "si"):
                strings.append(unescape_x(xml_text(si)))
        formats = number_formats(z, rels)
        order = []
        for s in children(child(wb, "sheets"), "sheet"):
            name = s.get("name")
            order.append(name)
            kind, target = rels.get(attr(s, "id"), ("", ""))
            if kind == "chartsheet":
                b.chartsheets.add(name)
                continue
            if target not in z.namelist():
                continue
            rebase = (os.path.dirname(os.path.abspath(path)), os.path.abspath(source)) if source else (None, None)
            try:
                b.sheets[name] = sheet_from_xlsx(z, target, strings, formats, rebase)
            except zipfile.BadZipFile:
                # A sheet whose part's data is damaged (its CRC, its size) reads empty, as the library and
                # LibreOffice read it; the read stage compares the sheets they read.
                b.sheets[name] = sheet_from_xlsx(z, None, strings, formats, rebase)
            b.sheets[name].formulas = {ref: linked(f) for ref, f in b.sheets[name].formulas.items()}
        for d in children(child(wb, "definedNames"), "definedName"):
            # A character a name may not hold in XML is escaped as in texts ("_x0015_").
            name = unescape_x(d.get("name", ""))
            b.held_names.add(name.upper())
            scope = d.get("localSheetId")
            scope = order[int(scope)] if scope is not None and scope.isdigit() and int(scope) < len(order) else ""
            if name.lower() in ("_xlnm.print_area", "_xlnm.print_titles"):
                # Into another workbook by its file, as every other name.
                if d.text:
                    b.names[(scope, name.upper())] = linked(d.text)
                continue
            # LibreOffice keeps a built-in name it does not use (a second print area, one on a deleted
            # sheet) as an ordinary name with this prefix ("Excel_BuiltIn_Print_Area").
            if (name.lower().startswith("_xlnm.") or name.lower() in BUILTIN_NAMES
                    or name.upper().startswith("EXCEL_BUILTIN_")):
                continue
            if not d.text:
                continue
            b.names[(scope, name.upper())] = linked(d.text)
    spread_volatile(b)
    return b


def height(text):
    """A row height as readers take it: a number above 0, else none ("string", "-20", "0")."""
    try:
        value = float(text)
    except (TypeError, ValueError):
        return None
    return value if value > 0 else None


def sheet_from_xlsx(z, part, strings, formats=(), rebase=(None, None)):
    sh = Sheet()
    sh.cols, sh.print = {}, {}
    sh.metadata = {}
    link_ids = {}
    legacy = None  # the relationship of the sheet's VML drawing
    row = col = 0  # the row being read and its last cell's column (from 1), for what states no reference
    data = z.read(part) if part else b"<worksheet/>"
    for event, el in ET.iterparse(io.BytesIO(data), events=("start", "end")):
        tag = local(el.tag)
        if event == "start":
            # A row or cell without its reference follows the one before, as readers take it.
            if tag == "row":
                row = int(el.get("r")) if (el.get("r") or "").isdigit() else row + 1
                col = 0
            elif tag == "c":
                pos = split_ref((el.get("r") or "").upper())
                col = pos[0] + 1 if pos else col + 1
            continue
        if tag == "c":
            ref, t = (el.get("r") or "").upper() or col_letters(col - 1) + str(row), el.get("t", "n")
            f = child(el, "f")
            v = child(el, "v")
            value = v.text if v is not None else None
            if el.get("vm") or el.get("cm"):
                sh.metadata[ref] = (el.get("vm"), el.get("cm"))
            if f is not None:
                sh.formula_cells.add(ref)
                if f.text and not constant(f.text):
                    sh.formulas[ref] = f.text
                # ca="1": the file's program calculates the cell every time, as it does a volatile one and
                # what depends on one (a value of RAND's); the other cells of a shared formula carry it
                # without the formula's text.
                if f.get("ca") in ("1", "true") or ref in sh.formulas and VOLATILE.search(f.text):
                    sh.volatile.add(ref)
                if value is None and t != "inlineStr":
                    sh.uncached.add(ref)
            if t == "s" and value is not None:
                sh.cells[ref] = ("s", norm_text(strings[int(value)] if int(value) < len(strings) else ""))
            elif t == "inlineStr":
                sh.cells[ref] = ("s", norm_text(unescape_x(xml_text(child(el, "is")))))
            elif t == "str" and (value is not None or f is not None):
                sh.cells[ref] = ("s", norm_text(value or ""))
            elif t == "e" and value is not None:
                sh.cells[ref] = ("e", value)
            elif t == "b" and value is not None:
                sh.cells[ref] = ("b", value in ("1", "true"))
            elif value is not None:
                try:
                    sh.cells[ref] = ("n", float(value))
                except ValueError:
                    sh.cells[ref] = ("s", value)
            if ref in sh.cells:
                s = int(el.get("s", "0") or 0)
                sh.formats[ref] = formats[s] if s < len(formats) else "General"
            el.clear()
        elif tag == "row":
            if height(el.get("ht")) is not None:
                custom = el.get("customHeight") in ("1", "true")
                (sh.rows if custom else sh.heights)[row - 1] = height(el.get("ht"))
        elif tag == "col":
            if el.get("width") is not None:
                for c in range(int(el.get("min")) - 1, min(int(el.get("max")), 16384)):
                    sh.cols[c] = float(el.get("width"))
        elif tag == "sheetFormatPr":
            if el.get("defaultColWidth") is not None:
                sh.default_width = float(el.get("defaultColWidth"))
            if height(el.get("defaultRowHeight")) is not None:
                sh.default_height = height(el.get("defaultRowHeight"))
        elif tag == "mergeCell":
            sh.merges.add(el.get("ref"))
        elif tag == "hyperlink":
            link_ids[el.get("ref")] = (attr(el, "id"), el.get("location"))
        elif tag == "legacyDrawing":
            legacy = attr(el, "id")
        elif tag == "dataValidation":
            f1, f2 = child(el, "formula1"), child(el, "formula2")
            if el.get("type", "none") != "none":
                sh.validations.add(validation(el.get("sqref", ""), el.get("type"), f1.text if f1 is not None else "",
                                              f2.text if f2 is not None else "", el.get("operator", "between")))
        elif tag == "sheetProtection":
            if el.get("sheet") in ("1", "true"):
                sh.protection = protection({k: v in ("1", "true") for k, v in el.attrib.items()},
                                           any(el.get(k) for k in ("password", "hashValue")))
        elif tag in ("pageSetup", "pageMargins", "printOptions"):
            sh.print[tag] = print_attributes(tag, el)
            if tag == "pageMargins" and sh.print[tag] == DEFAULT_MARGINS:
                del sh.print[tag]
        elif tag in ("oddHeader", "oddFooter", "evenHeader", "evenFooter", "firstHeader", "firstFooter"):
            sh.print[tag] = el.text or ""
    rels = rels_of(z, part) if part else {}  # a damaged sheet's notes and drawings are left with it
    for ref, (rid, location) in link_ids.items():
        address = rels.get(rid, ("", ""))[1] if rid else ""
        # A file's target may hold the place in it after "#" ("report.xlsx#Sheet1!A1"): the file and the
        # place, as the file means them (a web address keeps its fragment).
        if not location and "#" in address[1:] and not re.match(r"[A-Za-z][\w+.-]+:", address):
            address, location = address.split("#", 1)
        sh.hyperlinks[ref] = link(address, location, *rebase)
    sh.drawings = []
    for kind, target in rels.values():
        if kind == "comments" and target in z.namelist():
            for c in children(child(ET.fromstring(z.read(target)), "commentList"), "comment"):
                text = norm_text(unescape_x(xml_text(child(c, "text")))).strip()
                if text:
                    sh.notes[c.get("ref")] = text
        elif kind == "drawing" and readable(z, target):
            # A drawing part whose data is damaged is left out with its pictures and charts, as the library
            # reads it.
            sh.drawings.extend(drawing_objects(z, target, note_numbers(z, rels.get(legacy, ("", ""))[1])))
    sh.drawings.sort()
    sh.drawing_counts = {"picture": sum(1 for d in sh.drawings if d[1] == "picture"),
                         "chart": sum(1 for d in sh.drawings if d[1] == "chart")}
    return sh


# The values an absent attribute of the print settings stands for.
PRINT_DEFAULTS = {
    "pageSetup": {"paperSize": "1", "scale": "100", "firstPageNumber": "1", "fitToWidth": "1", "fitToHeight": "1",
                  "pageOrder": "downThenOver", "orientation": "default", "usePrinterDefaults": "1",
                  "blackAndWhite": "0", "draft": "0", "cellComments": "none", "useFirstPageNumber": "0",
                  "errors": "displayed", "horizontalDpi": "600", "verticalDpi": "600", "copies": "1"},
    "printOptions": {"horizontalCentered": "0", "verticalCentered": "0", "headings": "0", "gridLines": "0",
                     "gridLinesSet": "1"},
}


# The page margins a sheet without them has.
DEFAULT_MARGINS = {"left": "0.7", "right": "0.7", "top": "0.75", "bottom": "0.75", "header": "0.3", "footer": "0.3"}


def print_attributes(tag, el):
    """A print setting's attributes in one form: numbers as numbers, Booleans as 0 and 1, those with
    their default value left out (and the printer settings' relationship)."""
    out = {}
    for k, v in el.attrib.items():
        k = local(k)
        if k == "id":
            continue
        v = {"true": "1", "false": "0"}.get(v, v)
        try:
            v = "%g" % float(v)
        except ValueError:
            pass
        if PRINT_DEFAULTS.get(tag, {}).get(k) != v:
            out[k] = v
    return out


def note_numbers(z, part):
    """The numbers of the note shapes of a sheet's VML drawing part ("_x0000_s1050" is 1050)."""
    out = set()
    if part not in z.namelist():
        return out
    vml = z.read(part).decode("utf-8", "replace")
    for m in re.finditer(r"<(?:\w+:)?shape\b([^>]*)>(.*?)</(?:\w+:)?shape>", vml, re.S):
        number = re.search(r'\b(?:o:spid|id)\s*=\s*["\'][^"\']*_s(\d+)["\']', m.group(1))
        if number and re.search(r'ObjectType\s*=\s*["\']Note["\']', m.group(2)):
            out.add(number.group(1))
    return out


def drawing_objects(z, part, notes=()):
    """The objects of a drawing part: (anchor cell, kind, text, picture digest) for each, a group's
    members each on its own. A shape under the number of a note shape of the sheet's VML drawing
    (Notes) is that note's copy, which the library reads as the note: it is no object of its own."""
    root = ET.fromstring(z.read(part))
    rels = rels_of(z, part)
    out = []

    def picture(el):
        blip = next((e for e in el.iter() if local(e.tag) == "blip"), None)
        rid = attr(blip, "embed") if blip is not None else None
        target = rels.get(rid, ("", ""))[1] if rid else ""
        if target not in z.namelist():
            return ""
        data = z.read(target)
        # A Windows metafile is the same picture with or without the placeable header (22 bytes from the
        # key D7 CD C6 9A) one writer puts before it and another leaves out; what follows the header must be
        # a metafile's own header (its type 1 or 2, 9 words long), or the picture is another thing.
        if data[:4] == b"\xd7\xcd\xc6\x9a" and len(data) > 28 and data[22:26] in (b"\x01\x00\x09\x00",
                                                                                    b"\x02\x00\x09\x00"):
            data = data[22:]
        return hashlib.sha1(data).hexdigest()[:12]

    def text(el):
        return "".join(t.text or "" for t in el.iter() if local(t.tag) == "t")

    def alternate(el):
        """What a reader takes of alternate content: the first choice that holds anything, else the
        fallback (an empty choice of VML stands for a fallback the library reads)."""
        held = next((c for c in children(el, "Choice") if len(c)), None)
        return list(held if held is not None else child(el, "Fallback") or [])

    def objects(anchor, el):
        tag = local(el.tag)
        if tag == "AlternateContent":
            for c in alternate(el):
                objects(anchor, c)
        elif tag == "grpSp":
            for c in el:
                objects(anchor, c)
        elif tag == "pic":
            out.append((anchor, "picture", "", picture(el)))
        elif tag == "graphicFrame":
            data = next((e for e in el.iter() if local(e.tag) == "graphicData"), None)
            uri = data.get("uri", "") if data is not None else ""
            out.append((anchor, "chart" if uri.endswith("/chart") else uri.rsplit("/", 1)[-1] or "frame", "", ""))
        elif tag == "sp":
            props = next((e for e in el.iter() if local(e.tag) == "cNvPr"), None)
            if props is not None and props.get("id") in notes:
                return
            nv = next((e for e in el.iter() if local(e.tag) == "cNvSpPr"), None)
            box = nv is not None and nv.get("txBox") in ("1", "true")
            out.append((anchor, "textbox" if box else "shape", text(el), ""))
        elif tag == "cxnSp":
            out.append((anchor, "connector", "", ""))

    anchors = []
    for a in root:
        anchors.extend(alternate(a) if local(a.tag) == "AlternateContent" else [a])
    for a in anchors:
        kind = local(a.tag)
        if kind not in ("twoCellAnchor", "oneCellAnchor", "absoluteAnchor"):
            continue
        start = child(a, "from")
        anchor = "absolute"
        if start is not None:
            c, r = child(start, "col"), child(start, "row")
            anchor = col_letters(int(c.text)) + str(int(r.text) + 1)
        for el in a:
            objects(anchor, el)
    return out
