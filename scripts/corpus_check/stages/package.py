"""xlsx-pkg: the library's .xlsx save as a package. Each XML part parses with its namespaces (every
prefix it uses, those of mc:Ignorable among them, declared where used); every relationship's target
exists; every reference to a relationship in a part (r:id, r:embed, r:link and the like, o:relid)
names a relationship of that part; every part is reached from the package's relationships; every
part has a content type, of the kind its relationship asks. Of an .xlsx file, the save's hyperlinks,
drawings (each object's anchor, kind, text and picture bytes), cell metadata (which cells carry it)
and print settings are compared with the file's."""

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
    pending = {}
    try:
        for event, item in ET.iterparse(io.BytesIO(data), events=("start-ns", "start", "end")):
            if event == "start-ns":
                pending[item[0]] = item[1]
            elif event == "start":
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
                item.clear()
    except ET.ParseError as e:
        out.append("does not parse: %s" % e)
    return out
