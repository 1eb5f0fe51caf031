"""Reading the parts of an .xlsx package."""

import os
import re
import xml.etree.ElementTree as ET


NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}


REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


PKG_REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships"


def xml_text(el):
    """The text of a string item: its runs, without phonetic runs."""
    if el is None:
        return ""
    parts = []
    for child in el.iter():
        tag = child.tag.split("}")[-1]
        if tag == "t" and child.text:
            parts.append(child.text)
        elif tag == "rPh":
            # Its own <t> follows in iter(); mark to skip.
            for t in child.iter():
                t.text = None
    return "".join(parts)


def unescape_x(text):
    return re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), text)


def rels_of(z, part):
    folder, name = os.path.split(part)
    path = os.path.join(folder, "_rels", name + ".rels")
    out = {}
    if path not in z.namelist():
        return out
    for r in ET.fromstring(z.read(path)):
        target = r.get("Target", "")
        if r.get("TargetMode") != "External":
            target = os.path.normpath(os.path.join(folder, target)).lstrip("/") if not target.startswith("/") \
                else target.lstrip("/")
        out[r.get("Id")] = (r.get("Type", "").rsplit("/", 1)[-1], target)
    return out
