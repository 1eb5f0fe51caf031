"""xlsx-xsd: every XML part of the library's .xlsx save validated (xmllint) against the schemas of --schemas
DIR, the ECMA-376 transitional schemas: each .xsd file there is found by its targetNamespace. A part is
first put through markup-compatibility processing: an element or attribute of a namespace its
mc:Ignorable lists and no schema defines is left out, alternate content becomes the first choice whose
namespaces every schema knows (else its fallback), and the compatibility attributes go. An error is a
difference only where the file's own parts lack it (the same message, line numbers left out): what the
save keeps of the file's own faults is the file's. Without --schemas the stage does not run (no Debian
package ships the schemas)."""

import functools
import io
import os
import re
import subprocess
import tempfile
import xml.etree.ElementTree as ET
import zipfile

from ..model import Difference

STAGE = "xlsx-xsd"  # the stage a failure of this module is counted under
SCHEMAS = None  # the folder of the schemas (--schemas), None when the stage does not run

MC = "http://schemas.openxmlformats.org/markup-compatibility/2006"
XSD = "http://www.w3.org/2001/XMLSchema"


def run(fr, ctx):
    if SCHEMAS is None or not fr.is_xlsx or "xlsx" not in ctx.saves:
        return
    known = schema_set(SCHEMAS)
    own = {message for _, message in package_errors(fr.path, known)}
    for part, message in package_errors(ctx.saves["xlsx"], known):
        if message not in own:
            fr.add(STAGE, Difference("schema", part, message), ctx.limits)
    with zipfile.ZipFile(ctx.saves["xlsx"]) as z:
        parts = sum(1 for n in z.namelist() if n.endswith((".xml", ".rels", ".vml")))
    fr.cells[STAGE] = fr.cells.get(STAGE, 0) + parts


@functools.lru_cache(maxsize=2)
def schema_set(folder):
    """The schemas of folder: namespace -> .xsd path, and a schema importing them all (a path)."""
    by_ns = {}
    for root, _, names in os.walk(folder):
        for n in sorted(names):
            if n.endswith(".xsd"):
                path = os.path.join(root, n)
                try:
                    ns = ET.parse(path).getroot().get("targetNamespace")
                except ET.ParseError:
                    continue
                if ns and ns not in by_ns:
                    by_ns[ns] = os.path.abspath(path)
    if not by_ns:
        raise RuntimeError("no schema in %s" % folder)
    whole = tempfile.NamedTemporaryFile("w", suffix=".xsd", delete=False, prefix="corpus-check-schemas-")
    whole.write('<xs:schema xmlns:xs="%s">' % XSD)
    for ns, path in sorted(by_ns.items()):
        whole.write('<xs:import namespace="%s" schemaLocation="file://%s"/>' % (ns, path))
    whole.write("</xs:schema>")
    whole.close()
    return (frozenset(by_ns), whole.name)


def package_errors(path, known):
    """(part, message) of every schema error of the package's XML parts whose root namespace a schema
    defines, in part order."""
    understood, whole = known
    out = []
    with zipfile.ZipFile(path) as z, tempfile.TemporaryDirectory() as folder:
        for name in sorted(z.namelist()):
            if not name.endswith((".xml", ".rels", ".vml")):
                continue
            try:
                root = processed(z.read(name), understood)
            except (ET.ParseError, zipfile.BadZipFile, OSError, ValueError):
                continue  # a part that does not parse is the package stage's
            if root is None or ns_of(root.tag) not in understood:
                continue
            file = os.path.join(folder, "part.xml")
            ET.ElementTree(root).write(file, encoding="utf-8", xml_declaration=True)
            out += [(name, m) for m in validation_errors(file, whole)]
    return out


def validation_errors(file, schema):
    """xmllint's errors of file against schema, without the file's name and line."""
    run = subprocess.run(["xmllint", "--noout", "--schema", schema, file], capture_output=True, text=True,
                         timeout=300)
    errors = []
    for line in run.stderr.splitlines():
        if line.endswith(" validates") or line.endswith("fails to validate"):
            continue
        errors.append(re.sub(r"^%s:\d+: " % re.escape(file), "", line).strip())
    return errors


def ns_of(tag):
    return tag[1:].split("}", 1)[0] if tag.startswith("{") else ""


def processed(data, understood):
    """The part's root after markup-compatibility processing, or None for an empty part."""
    prefixes = {}
    for _, (prefix, uri) in ET.iterparse(io.BytesIO(data), events=("start-ns",)):
        prefixes.setdefault(prefix, uri)
    root = ET.fromstring(data)

    def ignorable(el):
        names = (el.get("{%s}Ignorable" % MC) or "").split()
        return {prefixes[p] for p in names if p in prefixes} - understood

    def requires_known(choice):
        return all(prefixes.get(p) in understood for p in (choice.get("Requires") or "").split())

    def walk(el, dropped):
        dropped = dropped | ignorable(el)
        for a in list(el.attrib):
            if ns_of(a) == MC or (ns_of(a) and ns_of(a) in dropped):
                del el.attrib[a]
        children = []
        for child in list(el):
            if not isinstance(child.tag, str):
                continue
            if child.tag == "{%s}AlternateContent" % MC:
                chosen = next((c for c in child if c.tag == "{%s}Choice" % MC and requires_known(c)), None)
                if chosen is None:
                    chosen = next((c for c in child if c.tag == "{%s}Fallback" % MC), None)
                children += [walk(c, dropped) for c in (chosen if chosen is not None else [])
                             if isinstance(c.tag, str) and ns_of(c.tag) not in dropped]
            elif ns_of(child.tag) not in dropped:
                children.append(walk(child, dropped))
        for child in list(el):
            el.remove(child)
        el.extend(children)
        return el

    return walk(root, frozenset())

