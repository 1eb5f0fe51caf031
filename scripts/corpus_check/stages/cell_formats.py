"""The look of the cells and sheets as each referee reads it, for the stages that compare a file with its saves:
per cell its font colour, fill (pattern and colours), each border line (style and colour), alignment and
protection; per sheet its column widths, the view's kind, its zoom and its panes. Of xlrd (formatting_info),
of LibreOffice's .xlsx export and of the library's dump, each compared with the same referee's read of the
other workbook."""

import xml.etree.ElementTree as ET

from ..model import Difference, col_letters, split_ref
from ..ooxml import Package, attr, child, children, local, main_part, rels_of

PATTERNS = ("none", "solid", "mediumGray", "darkGray", "lightGray", "darkHorizontal", "darkVertical", "darkDown",
            "darkUp", "darkGrid", "darkTrellis", "lightHorizontal", "lightVertical", "lightDown", "lightUp",
            "lightGrid", "lightTrellis", "gray125", "gray0625")
BORDERS = ("none", "thin", "medium", "dashed", "dotted", "thick", "double", "hair", "mediumDashed", "dashDot",
           "mediumDashDot", "dashDotDot", "mediumDashDotDot", "slantDashDot")
HORIZONTAL = ("general", "left", "center", "right", "fill", "justify", "centerContinuous", "distributed")
VERTICAL = ("top", "center", "bottom", "justify", "distributed")
LINES = ("left", "right", "top", "bottom", "diagonal")


def named(names, value):
    return names[value] if isinstance(value, int) and 0 <= value < len(names) else value


def look(font, pattern, fore, back, lines, align, locked, hidden):
    """A cell's look in one form: what a pattern does not show (the colours of no fill, the background of a
    solid one) and the colour of a line not drawn are left out."""
    return {
        "font colour": font,
        "fill": (pattern, fore if pattern != "none" else None, back if pattern not in ("none", "solid") else None),
        "borders": tuple((style, colour if style != "none" else None) for style, colour in lines),
        "alignment": align,
        "protection": ("locked" if locked else "unlocked") + (" hidden" if hidden else ""),
    }


def ordered(refs):
    return sorted(refs, key=lambda r: (split_ref(r) or (0, 0))[::-1])


def compare_looks(a, b, an, bn, sheet):
    """Differences of the cells' looks (ref -> look) that both reads hold, one per cell and aspect."""
    out = []
    q = "'%s'!" % sheet
    for ref in ordered(set(a) & set(b)):
        la, lb = a[ref], b[ref]
        for aspect in la:
            if la[aspect] != lb.get(aspect):
                out.append(Difference("style", q + ref, "%s: %s %s, %s %s" % (aspect, an, show(la[aspect]), bn,
                                                                              show(lb.get(aspect)))))
    return out


def compare_views(a, b, an, bn, sheet):
    out = []
    for aspect in sorted(set(a) | set(b)):
        if a.get(aspect) != b.get(aspect):
            out.append(Difference("view", "'%s'!" % sheet, "%s: %s %s, %s %s" % (aspect, an, show(a.get(aspect)), bn,
                                                                                  show(b.get(aspect)))))
    return out


def compare_widths(a, b, an, bn, sheet, tolerance=0.0):
    """Column widths (column -> (width, hidden)) of each column either read gives one."""
    out = []
    for c in sorted(set(a) | set(b)):
        wa, wb = a.get(c), b.get(c)
        if wa is None or wb is None or wa[1] != wb[1] or abs(wa[0] - wb[0]) > tolerance:
            out.append(Difference("column", "'%s'!%s" % (sheet, col_letters(c)), "%s %s, %s %s" % (
                an, show_width(wa), bn, show_width(wb))))
    return out


def show_width(w):
    return "no width of its own" if w is None else "%g%s" % (w[0], " hidden" if w[1] else "")


def show(v):
    if v is None:
        return "none"
    if isinstance(v, tuple):
        return "(%s)" % ", ".join(show(x) for x in v)
    return str(v)


# ---------------------------------------------------------------------------------------------------------------
# xlrd


def xlrd_looks(book, sh):
    """The look of each cell xlrd reads of sheet sh (blank cells of a format of their own too), its column
    widths (1/256 of a character) and its view."""
    cache = {}

    def of(index):
        if index not in cache:
            xf = book.xf_list[index]
            font = book.font_list[xf.font_index] if xf.font_index < len(book.font_list) else None
            b, bo, al, pr = xf.background, xf.border, xf.alignment, xf.protection
            diagonal = bo.diag_line_style if bo.diag_down or bo.diag_up else 0
            cache[index] = look(
                font.colour_index if font else None, named(PATTERNS, b.fill_pattern), b.pattern_colour_index,
                b.background_colour_index,
                [(named(BORDERS, s), c) for s, c in ((bo.left_line_style, bo.left_colour_index),
                                                     (bo.right_line_style, bo.right_colour_index),
                                                     (bo.top_line_style, bo.top_colour_index),
                                                     (bo.bottom_line_style, bo.bottom_colour_index),
                                                     (diagonal, bo.diag_colour_index))],
                (named(HORIZONTAL, al.hor_align), named(VERTICAL, al.vert_align), bool(al.text_wrapped),
                 bool(al.shrink_to_fit), al.rotation, al.indent_level),
                pr.cell_locked, pr.formula_hidden)
        return cache[index]

    from xlrd.formula import cellname
    looks = {}
    for r in range(sh.nrows):
        for c in range(sh.row_len(r)):
            looks[cellname(r, c)] = of(sh.cell_xf_index(r, c))
    widths = {c: (info.width / 256, bool(info.hidden)) for c, info in sh.colinfo_map.items()}
    view = {"kind": "page break preview" if sh.show_in_page_break_preview else "normal",
            "zoom": sh.scl_mag_factor or 100,
            "panes": ("frozen" if sh.panes_are_frozen else "split", sh.vert_split_pos, sh.horz_split_pos,
                      sh.vert_split_first_visible, sh.horz_split_first_visible)
            if sh.vert_split_pos or sh.horz_split_pos else None}
    return looks, widths, view


# ---------------------------------------------------------------------------------------------------------------
# LibreOffice's export (or any .xlsx package)


def color_text(el):
    """A colour element in one form: "auto", "#RRGGBB" (alpha left out), "indexed N", "theme N" with its
    tint; None without one."""
    if el is None:
        return None
    if el.get("auto") in ("1", "true"):
        return "auto"
    if el.get("rgb"):
        return "#" + el.get("rgb")[-6:].upper()
    if el.get("indexed") is not None:
        return "indexed " + el.get("indexed")
    if el.get("theme") is not None:
        tint = float(el.get("tint", "0") or 0)
        return "theme %s%s" % (el.get("theme"), " %+.4g" % tint if tint else "")
    return None


def package_looks(path):
    """sheet name -> (ref -> look, view) of an .xlsx package."""
    out = {}
    with Package(path) as z:
        wbpart = main_part(z)
        rels = rels_of(z, wbpart)
        xfs = cell_looks(z, rels)
        for s in children(child(ET.fromstring(z.read(wbpart)), "sheets"), "sheet"):
            kind, target = rels.get(attr(s, "id"), ("", ""))
            if kind != "worksheet" or target not in z.namelist():
                continue
            looks, view = {}, {"kind": "normal", "zoom": 100, "panes": None}
            viewed = False
            for _, el in ET.iterparse(z.open(target)):
                tag = local(el.tag)
                if tag == "c":
                    s_ = int(el.get("s", "0") or 0)
                    if el.get("r") and s_ < len(xfs):
                        looks[el.get("r").upper()] = xfs[s_]
                    el.clear()
                elif tag == "pane" and not viewed:
                    view["panes"] = (el.get("state", "split"), float(el.get("xSplit", "0")),
                                     float(el.get("ySplit", "0")), el.get("topLeftCell"))
                elif tag == "sheetView" and not viewed:
                    viewed = True
                    view["kind"] = {"pageBreakPreview": "page break preview", "pageLayout": "page layout"}.get(
                        el.get("view"), "normal")
                    view["zoom"] = int(el.get("zoomScale", "100") or 100)
                elif tag == "sheetData":
                    el.clear()
            out[s.get("name")] = (looks, view)
    return out


def cell_looks(z, rels):
    part = next((t for kind, t in rels.values() if kind == "styles"), None)
    if not part or part not in z.namelist():
        return []
    root = ET.fromstring(z.read(part))
    fonts = [color_text(child(f, "color")) for f in children(child(root, "fonts"), "font")]
    fills = []
    for f in children(child(root, "fills"), "fill"):
        p = child(f, "patternFill")
        if p is None:
            fills.append(("gradient", None, None))
        else:
            fills.append((p.get("patternType", "none"), color_text(child(p, "fgColor")),
                          color_text(child(p, "bgColor"))))
    borders = []
    for b in children(child(root, "borders"), "border"):
        lines = []
        for name in LINES:
            e = child(b, name)
            style = e.get("style", "none") if e is not None else "none"
            if name == "diagonal" and b.get("diagonalUp") not in ("1", "true") and \
                    b.get("diagonalDown") not in ("1", "true"):
                style = "none"
            lines.append((style, color_text(child(e, "color")) if e is not None else None))
        borders.append(lines)
    out = []
    for x in children(child(root, "cellXfs"), "xf"):
        fill = fills[int(x.get("fillId", "0"))] if int(x.get("fillId", "0")) < len(fills) else ("none", None, None)
        lines = borders[int(x.get("borderId", "0"))] if int(x.get("borderId", "0")) < len(borders) else \
            [("none", None)] * 5
        a, p = child(x, "alignment"), child(x, "protection")
        a = a.attrib if a is not None else {}
        p = p.attrib if p is not None else {}
        out.append(look(
            fonts[int(x.get("fontId", "0"))] if int(x.get("fontId", "0")) < len(fonts) else None, *fill, lines,
            (a.get("horizontal", "general"), a.get("vertical", "bottom"), a.get("wrapText") in ("1", "true"),
             a.get("shrinkToFit") in ("1", "true"), int(a.get("textRotation", "0")), int(a.get("indent", "0"))),
            p.get("locked", "1") in ("1", "true"), p.get("hidden") in ("1", "true")))
    return out


# ---------------------------------------------------------------------------------------------------------------
# The library's dump


def dump_looks(data):
    """sheet name -> (ref -> look, column widths, view) of sheet-dump's JSON."""
    formats = []
    for f in data.get("cell_formats", []):
        if f is None:
            formats.append(None)
            continue
        fill = tuple(f.get("fill", ("none", None, None))) + (None, None)
        borders = f.get("borders") or [["none", None]] * 5
        if not f.get("diagonals"):
            borders = borders[:4] + [["none", None]]
        formats.append(look(f.get("font_color"), fill[0], fill[1], fill[2], [tuple(x) for x in borders],
                            tuple(f.get("align", ())), f.get("locked"), f.get("hidden")))
    out = {}
    for s in data.get("sheets", []):
        if s.get("chartsheet"):
            continue
        looks = {}
        for c in s.get("cells", []):
            x = c.get("xf", 0)
            if 0 <= x < len(formats) and formats[x] is not None:
                looks[c["ref"]] = formats[x]
        widths = {}
        for first, last, width, hidden in s.get("columns", []):
            for col in range(max(0, first), min(last, 255) + 1):
                widths[col] = (width, hidden)
        view = s.get("view") or {}
        panes = s.get("panes") or []
        out[s["name"]] = (looks, widths, {"kind": view.get("kind"), "zoom": view.get("zoom"),
                                          "panes": tuple(sorted(panes[0].items())) if panes else None})
    return out
