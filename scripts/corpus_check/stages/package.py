"""xlsx-pkg: the library's .xlsx save as a package. Each XML part parses with its namespaces (every
prefix it uses, those of mc:Ignorable among them, declared where used); every relationship's target
exists; every reference to a relationship in a part (r:id, r:embed, r:link and the like, o:relid)
names a relationship of that part; every part is reached from the package's relationships; every
part has a content type, of the kind its relationship asks; every element holds the children the
schema requires of it (REQUIRED); every relationship of a drawing is named by the drawing. Of an .xlsx
file, each reference in a part of the save that the file has under the same name (the same references
in the same order) names a part of the same content as the file's reference does (a kept extension's
id that came to name another picture); and the save's hyperlinks, drawings (each object's anchor,
kind, text and picture bytes), cell metadata (which cells carry it) and print settings are compared
with the file's."""

import io
import posixpath
import xml.etree.ElementTree as ET
import zipfile

from ..compare import compare
from ..model import Difference
from ..ooxml import DAMAGED, book_from_xlsx, local, rels_path, resolve

STAGE = "xlsx-pkg"  # the stage a failure of this module is counted under

REL_NAMESPACES = ("http://schemas.openxmlformats.org/officeDocument/2006/relationships",
                  "http://purl.oclc.org/ooxml/officeDocument/relationships")
OFFICE_NS = "urn:schemas-microsoft-com:office:office"
MC_NS = "http://schemas.openxmlformats.org/markup-compatibility/2006"
XML_NS = "http://www.w3.org/XML/1998/namespace"
MAIN_NS = ("http://schemas.openxmlformats.org/spreadsheetml/2006/main", "http://purl.oclc.org/ooxml/spreadsheetml/main")
XDR_NS = ("http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing",
          "http://purl.oclc.org/ooxml/drawingml/spreadsheetDrawing")
CHART_NS = ("http://schemas.openxmlformats.org/drawingml/2006/chart", "http://purl.oclc.org/ooxml/drawingml/chart")

# The object an anchor requires: one of these (or alternate content holding one).
ANCHOR_OBJECT = ("sp", "grpSp", "graphicFrame", "cxnSp", "pic", "contentPart", "AlternateContent")

# The children the schema requires of an element (each at least once, or one of a tuple), in the
# element's own namespace ("parent/name" for the element only under that parent): those a writer leaves out when the model holds nothing for them (a note's
# empty text, the object of an anchor whose object was left out).
REQUIRED = {
    MAIN_NS: {
        "worksheet": ("sheetData",), "workbook": ("sheets",), "sheets": ("sheet",),
        "comments": ("authors", "commentList"), "comment": ("text",), "mergeCells": ("mergeCell",),
        "hyperlinks": ("hyperlink",), "cols": ("col",), "sheetViews": ("sheetView",),
        "dataValidations": ("dataValidation",), "conditionalFormatting": ("cfRule",),
        "pivotCaches": ("pivotCache",), "externalReferences": ("externalReference",),
        "table": ("tableColumns",), "tableColumns": ("tableColumn",),
        "cellStyleXfs": ("xf",), "cellXfs": ("xf",), "colorScale": ("cfvo", "color"),
        "dataBar": ("cfvo", "color"), "iconSet": ("cfvo",), "rPh": ("t",),
        # A run of rich text (a pivot cache's record is an r too).
        "si/r": ("t",), "is/r": ("t",), "text/r": ("t",), "cellStyles": ("cellStyle",),
        "customFilters": ("customFilter",), "pivotCacheDefinition": ("cacheSource", "cacheFields"),
        "cacheFields": ("cacheField",), "pivotTableDefinition": ("location",), "chartsheet": ("sheetViews", "drawing"),
    },
    # A drawing's c:chart is the reference to a chart part: the chart of a chart part is chartSpace's.
    CHART_NS: {"chartSpace": ("chart",), "chartSpace/chart": ("plotArea",), "ser": ("idx", "order")},
    XDR_NS: {
        "twoCellAnchor": ("from", "to", ANCHOR_OBJECT, "clientData"),
        "oneCellAnchor": ("from", "ext", ANCHOR_OBJECT, "clientData"),
        "absoluteAnchor": ("pos", "ext", ANCHOR_OBJECT, "clientData"), "pic": ("nvPicPr", "blipFill", "spPr"),
        "sp": ("nvSpPr", "spPr"), "cxnSp": ("nvCxnSpPr", "spPr"), "grpSp": ("nvGrpSpPr", "grpSpPr"),
        "graphicFrame": ("nvGraphicFramePr", "xfrm", "graphic"), "nvPicPr": ("cNvPr", "cNvPicPr"),
        "nvSpPr": ("cNvPr", "cNvSpPr"), "txBody": ("bodyPr", "p"),
    },
}

# The content type a relationship of each type asks of its target (a part of it).
CONTENT_TYPES = {
    "worksheet": "spreadsheetml.worksheet+xml", "chartsheet": "spreadsheetml.chartsheet+xml",
    "sharedStrings": "spreadsheetml.sharedStrings+xml", "styles": "spreadsheetml.styles+xml",
    "theme": "theme+xml", "drawing": "drawing+xml", "chart": "drawingml.chart+xml",
    "comments": "spreadsheetml.comments+xml", "vmlDrawing": "vmlDrawing", "image": "image/",
    "table": "spreadsheetml.table+xml", "pivotTable": "spreadsheetml.pivotTable+xml",
    "pivotCacheDefinition": "spreadsheetml.pivotCacheDefinition+xml",
    "pivotCacheRecords": "spreadsheetml.pivotCacheRecords+xml", "externalLink": "spreadsheetml.externalLink+xml",
    "printerSettings": "printerSettings", "core-properties": "core-properties+xml",
    "extended-properties": "extended-properties+xml", "custom-properties": "custom-properties+xml",
    "vbaProject": "vbaProject", "sheetMetadata": "spreadsheetml.sheetMetadata+xml",
    "calcChain": "spreadsheetml.calcChain+xml",
}


def run(fr, ctx):
    save = ctx.saves.get("xlsx")
    if not save:
        return
    original = None
    if fr.is_xlsx:
        # What the file's own package has wrong, which a save that keeps a part as it was keeps too. A
        # package whose directory does not read (the library reads it by its parts' own headers) has
        # nothing the save is compared with: the stage checks the save's package alone.
        try:
            z = zipfile.ZipFile(fr.path)
        except (zipfile.BadZipFile, OSError):
            fr.package_faults = set()
        else:
            with z:
                fr.package_faults = set(package_faults(z))
            original = book_from_xlsx(fr.path)
    with zipfile.ZipFile(save) as z:
        for where, detail in package_faults(z):
            fr.add(STAGE, Difference("package", where, detail), ctx.limits)
        if original is not None:
            with zipfile.ZipFile(fr.path) as f:
                for where, detail in moved_references(f, z):
                    fr.add(STAGE, Difference("package", where, detail), ctx.limits)
    if original is not None:
        saved = book_from_xlsx(save)
        fr.count_cells(STAGE, original, saved)
        for d in compare(original, saved, "file", "save", formulas=False, protection=False,
                         aspects=("hyperlink", "drawing", "print", "metadata"), basics=False):
            fr.add(STAGE, d, ctx.limits)


def package_faults(z):
    """(part, what is wrong) for each fault of the package's structure."""
    out = []
    names = [n for n in z.namelist() if not n.endswith("/")]
    types = content_types(z, out)
    rels = {}  # part -> {id: (type, target, external)}
    for name in names:
        if posixpath.basename(posixpath.dirname(name)) != "_rels" or not name.endswith(".rels"):
            continue
        source = posixpath.join(posixpath.dirname(posixpath.dirname(name)), posixpath.basename(name)[:-5])
        source = source.lstrip("/") if source != "/" else ""
        try:
            root = ET.fromstring(z.read(name))
        except ET.ParseError as e:
            out.append((name, "does not parse: %s" % e))
            continue
        except DAMAGED as e:
            out.append((name, "data is damaged: %s" % e))
            continue
        rels[source] = {r.get("Id"): (r.get("Type", "").rsplit("/", 1)[-1], r.get("Target", ""),
                                      r.get("TargetMode") == "External") for r in root}
        if source and source not in names:
            out.append((name, "relationships of a part the package has not (%s)" % source))
    reached = {"[Content_Types].xml"}
    for source, ids in rels.items():
        reached.add(rels_path(source))
        for rid, (kind, target, external) in ids.items():
            # A hyperlink to a place in the workbook ("#Sheet1!A1") names no part.
            if external or (kind == "hyperlink" and target.startswith("#")):
                continue
            part = resolve(source, target)
            reached.add(part)
            if part not in names:
                out.append((rels_path(source), "relationship %s (%s) names %s, which is not in the package" % (
                    rid, kind, part)))
                continue
            want = CONTENT_TYPES.get(kind)
            have = types.get(part)
            if have is None:
                out.append((part, "no content type"))
            elif want and want not in have:
                out.append((part, "content type %s for a %s relationship" % (have, kind)))
            if kind == "officeDocument" and any(k == "vbaProject" for k, _, _ in rels.get(part, {}).values()) \
                    and "macroEnabled" not in have:
                out.append((part, "a workbook with a macro project typed %s" % have))
    for name in names:
        if name not in reached:
            out.append((name, "no relationship reaches it"))
        if name.endswith((".xml", ".rels", ".vml")) or (types.get(name) or "").endswith("xml"):
            try:
                data = z.read(name)
            except DAMAGED as e:
                if not name.endswith(".rels"):  # told above
                    out.append((name, "data is damaged: %s" % e))
                continue
            for fault in xml_faults(data, set(rels.get(name, {}))):
                out.append((name, fault))
            if (types.get(name) or "").endswith("drawing+xml") and rels.get(name):
                named = {rid for _, _, rid in references(data)}
                for rid, (kind, _, _) in sorted(rels[name].items()):
                    if rid not in named:
                        out.append((rels_path(name), "relationship %s (%s) is named by nothing in the drawing" % (
                            rid, kind)))
    return out


def references(data):
    """(element, attribute, id) of each reference to a relationship in an XML part, in document order."""
    out = []
    try:
        for _, item in ET.iterparse(io.BytesIO(data), events=("start",)):
            for k, v in item.attrib.items():
                ns = k[1:].split("}")[0] if k.startswith("{") else ""
                if v and (ns in REL_NAMESPACES or (ns == OFFICE_NS and local(k) == "relid")):
                    out.append((local(item.tag), local(k), v))
    except ET.ParseError:
        return []
    return out


def relationships(z, part):
    """id -> the part name a relationship of part names (internal ones)."""
    try:
        root = ET.fromstring(z.read(rels_path(part)))
    except (KeyError, ET.ParseError, *DAMAGED):
        return {}
    return {r.get("Id"): resolve(part, r.get("Target", "")) for r in root if r.get("TargetMode") != "External"}


def content(z, part):
    """What a part holds, as compared across packages: a media part's bytes, an XML part's root element."""
    try:
        data = z.read(part)
    except (KeyError, *DAMAGED):
        return None
    if part.endswith((".xml", ".vml")):
        try:
            root = local(next(ET.iterparse(io.BytesIO(data), events=("start",)))[1].tag)
        except (ET.ParseError, StopIteration):
            return None
        # A macro or dialog sheet is saved as a worksheet, which the library's read says.
        return "<%s>" % ("worksheet" if root in ("macrosheet", "dialogsheet") else root)
    return data


def moved_references(original, save):
    """(part, what is wrong) for each reference in a part of the save that names a part of other content
    than the same reference in the part of that name of the original names: the references of the two
    parts are paired in document order, where both parts hold the same elements and attributes in it."""
    out = []
    for name in save.namelist():
        if not name.endswith((".xml", ".vml")) or "_rels/" in name or name not in original.namelist():
            continue
        try:
            a, b = references(original.read(name)), references(save.read(name))
        except DAMAGED:
            continue
        if not b or [r[:2] for r in a] != [r[:2] for r in b]:
            continue
        ra, rb = relationships(original, name), relationships(save, name)
        for (element, attribute, ida), (_, _, idb) in zip(a, b):
            ta, tb = ra.get(ida), rb.get(idb)
            if ta is None or tb is None:
                continue  # a reference that names nothing, or something outside: told elsewhere
            ca = content(original, ta)
            if ca is not None and ca != content(save, tb):
                out.append((name, "%s=\"%s\" on %s names %s, which holds other content than %s, which the file's "
                                  "reference names" % (attribute, idb, element, tb, ta)))
    return out


def content_types(z, out):
    """Part name -> content type, by the overrides and the defaults of [Content_Types].xml."""
    try:
        root = ET.fromstring(z.read("[Content_Types].xml"))
    except (KeyError, ET.ParseError, *DAMAGED) as e:
        out.append(("[Content_Types].xml", "missing or does not parse: %s" % e))
        return {}
    defaults = {d.get("Extension", "").lower(): d.get("ContentType") for d in root if local(d.tag) == "Default"}
    overrides = {o.get("PartName", "").lstrip("/"): o.get("ContentType") for o in root if local(o.tag) == "Override"}
    types = {}
    for name in z.namelist():
        ext = name.rsplit(".", 1)[-1].lower() if "." in posixpath.basename(name) else ""
        if name in overrides:
            types[name] = overrides[name]
        elif ext in defaults:
            types[name] = defaults[ext]
    for name in overrides:
        if name not in z.namelist():
            out.append(("[Content_Types].xml", "an override for %s, which is not in the package" % name))
    return types


def xml_faults(data, ids):
    """What is wrong with an XML part: it does not parse with its namespaces, an mc:Ignorable names a
    prefix not declared there, or a reference to a relationship names none of the part's (ids)."""
    out = []
    scopes = [{"xml": XML_NS}]
    parents = []  # the local names of the elements open
    pending = {}
    required = {(ns, name): kids for table_ns, table in REQUIRED.items() for ns in table_ns
                for name, kids in table.items()}
    try:
        for event, item in ET.iterparse(io.BytesIO(data), events=("start-ns", "start", "end")):
            if event == "start-ns":
                pending[item[0]] = item[1]
            elif event == "start":
                parents.append(local(item.tag))
                scopes.append(dict(scopes[-1], **pending))
                pending = {}
                for k, v in item.attrib.items():
                    ns = k[1:].split("}")[0] if k.startswith("{") else ""
                    name = local(k)
                    if ns == MC_NS and name == "Ignorable":
                        for prefix in v.split():
                            if prefix not in scopes[-1]:
                                out.append("mc:Ignorable names the prefix %s, not declared on %s" % (
                                    prefix, local(item.tag)))
                    if (ns in REL_NAMESPACES or (ns == OFFICE_NS and name == "relid")) and v and v not in ids:
                        out.append("%s=\"%s\" on %s names no relationship of the part" % (name, v, local(item.tag)))
            else:
                scopes.pop()
                parents.pop()
                ns = item.tag[1:].split("}")[0] if item.tag.startswith("{") else ""
                kids = required.get((ns, local(item.tag)), ())
                if parents:
                    kids += required.get((ns, parents[-1] + "/" + local(item.tag)), ())
                for kid in kids:
                    choices = kid if isinstance(kid, tuple) else (kid,)
                    if not any(local(c.tag) in choices for c in item):
                        what = kid if isinstance(kid, str) else "one of " + ", ".join(kid[:-1]) + " or " + kid[-1]
                        out.append("%s lacks the %s the schema requires of it" % (local(item.tag), what))
                item.clear()
    except ET.ParseError as e:
        out.append("does not parse: %s" % e)
    return out
