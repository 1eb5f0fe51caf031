"""Comparing two pictures of a workbook."""

import json
import re

from .model import Difference, col_letters, format_class, norm_formula, same_value, show, split_ref


def local_names(a, b):
    """A pattern of the sheet-scoped names written with their sheet in front, for writing them without it."""
    pairs = {(s, n) for s, n in list(a.names) + list(b.names) if s}
    if not pairs:
        return None
    alts = "|".join(re.escape(norm_formula(s)) + "!" + re.escape(n) for s, n in sorted(pairs))
    return re.compile(r"(?<![\w.!])(?:%s)(?![\w(])" % alts)


def book_lock(p):
    """A workbook's protection as a difference tells it."""
    return ",".join("%s=%s" % kv for kv in sorted(p)) if p else "unprotected"


def compare(a, b, an, bn, formulas=True, protection=True, aspects=(), row_tolerance=0.0, basics=True, cache=False,
            rows_of_b=False):
    """The differences of b against a (an, bn: who read them). Cell values, formulas, notes, merges,
    validations, names (the print area and titles among them) and protection (the sheets' and, where
    both readers tell it, the workbook's) always; of aspects,
    "datesystem", "format" (codes) or "format-class" (what a code makes of a number), "hyperlink",
    "row" (heights, equal within row_tolerance points), "column", "drawing" (each object's anchor,
    kind, text and picture bytes) or "drawing-count" (pictures and charts), "print" and "metadata"
    (which cells carry cell metadata); basics=False compares the aspects alone; cache=True counts a
    formula's cached value that b lost (a save's read against the read of the file); rows_of_b=True
    compares the heights of b's rows alone."""
    out = []
    if "datesystem" in aspects and None not in (a.date1904, b.date1904) and a.date1904 != b.date1904:
        out.append(Difference("datesystem", "", "%s %s, %s %s" % (
            an, "1904" if a.date1904 else "1900", bn, "1904" if b.date1904 else "1900")))
    if protection and None not in (a.protection, b.protection) and a.protection != b.protection:
        out.append(Difference("protection", "", "%s %s, %s %s" % (an, book_lock(a.protection), bn,
                                                                  book_lock(b.protection))))
    local = local_names(a, b)

    def norm(text):
        text = norm_formula(text)
        return local.sub(lambda m: m.group(0).split("!")[-1], text) if local and text else text

    for name in a.sheets:
        if name not in b.sheets and name not in b.chartsheets:
            out.append(Difference("sheet", name, "sheet only in %s's read" % an))
    for name in b.sheets:
        if name not in a.sheets and name not in a.chartsheets:
            out.append(Difference("sheet", name, "sheet only in %s's read" % bn))
    for name, sa in a.sheets.items():
        sb = b.sheets.get(name)
        if sb is None:
            continue
        q = "'%s'!" % name
        out += compare_aspects(sa, sb, an, bn, q, aspects, row_tolerance, rows_of_b)
        if not basics:
            continue
        for ref in sorted(set(sa.cells) | set(sb.cells), key=lambda r: (split_ref(r) or (0, 0))[::-1]):
            if cache and ref in sb.uncached and ref in sa.cells and ref not in sa.uncached:
                out.append(Difference("value", q + ref, "%s %s, %s no cached value" % (an, show(sa.cells[ref]), bn)))
                continue
            if ref in sa.uncached or ref in sb.uncached or ref in sa.volatile or ref in sb.volatile:
                continue
            va, vb = sa.cells.get(ref), sb.cells.get(ref)
            if va is None or vb is None or not same_value(va, vb):
                kind = "error" if "e" in (va or ("",))[0] + (vb or ("",))[0] else "value"
                out.append(Difference(kind, q + ref, "%s %s, %s %s" % (an, show(va), bn, show(vb))))
        if formulas:
            for ref in sorted(set(sa.formulas) | set(sb.formulas)):
                fa, fb = sa.formulas.get(ref), sb.formulas.get(ref)
                if norm(fa) != norm(fb):
                    out.append(Difference("formula", q + ref, "%s %s, %s %s" % (
                        an, "=" + fa if fa is not None else "no formula", bn, "=" + fb if fb is not None else "no formula")))
        for ref in sorted(set(sa.notes) | set(sb.notes)):
            if sa.notes.get(ref) != sb.notes.get(ref):
                out.append(Difference("note", q + ref, "%s %s, %s %s" % (
                    an, json.dumps(sa.notes.get(ref), ensure_ascii=False), bn,
                    json.dumps(sb.notes.get(ref), ensure_ascii=False))))
        for m in sorted(sa.merges ^ sb.merges):
            out.append(Difference("merge", q + m, "merged in %s's read only" % (an if m in sa.merges else bn)))
        for v in sorted(sa.validations ^ sb.validations, key=str):
            out.append(Difference("validation", q + v[0], "%s only in %s's read" % (
                "/".join(x for x in v[1:] if x), an if v in sa.validations else bn)))
        if protection and sa.protection != sb.protection:
            desc = lambda p: "unprotected" if p is None else ",".join("%s=%s" % kv for kv in sorted(p) if kv[0] != "sheet")
            out.append(Difference("protection", q, "%s %s, %s %s" % (an, desc(sa.protection), bn, desc(sb.protection))))
    for key in sorted(set(a.names) | set(b.names)) if basics else ():
        fa, fb = a.names.get(key), b.names.get(key)
        # Print titles are the sheet's title rows and columns in either order (openpyxl gives the rows first).
        titles = (lambda t: sorted(t.split(",")) if t else t) if key[1] == "_XLNM.PRINT_TITLES" else (lambda t: t)
        if titles(norm(fa)) != titles(norm(fb)):
            where = ("'%s'!" % key[0] if key[0] else "") + key[1]
            out.append(Difference("name", where, "%s %s, %s %s" % (an, fa, bn, fb)))
    return out


def compare_aspects(sa, sb, an, bn, q, aspects, row_tolerance, rows_of_b=False):
    """The differences of a sheet's formats, links, rows, columns, drawings and print settings."""
    out = []
    if "format" in aspects or "format-class" in aspects:
        norm = (lambda code: code) if "format" in aspects else format_class
        for ref in sorted(set(sa.formats) & set(sb.formats), key=lambda r: (split_ref(r) or (0, 0))[::-1]):
            fa, fb = sa.formats[ref], sb.formats[ref]
            if norm(fa) != norm(fb) and same_value(sa.cells.get(ref, ("", None)), sb.cells.get(ref, ("", None))):
                out.append(Difference("format", q + ref, "%s %s, %s %s" % (
                    an, json.dumps(fa, ensure_ascii=False), bn, json.dumps(fb, ensure_ascii=False))))
    if "hyperlink" in aspects:
        valued = set(sa.cells) | set(sb.cells)
        links_a, links_b = link_cells(sa.hyperlinks, valued), link_cells(sb.hyperlinks, valued)
        for ref in sorted(set(links_a) | set(links_b), key=lambda r: (split_ref(r) or (0, 0))[::-1]):
            la, lb = links_a.get(ref), links_b.get(ref)
            if la != lb:
                out.append(Difference("hyperlink", q + ref, "%s %s, %s %s" % (an, show_link(la), bn, show_link(lb))))
    if "row" in aspects:
        # A row one reader holds of its own height and the other not has the other's height all the same:
        # the one it gives the row (LibreOffice marks a row the file does not mark as one of its own
        # height where it differs from the default, and does not mark one of the default height), or
        # else the sheet's default.
        height = lambda s, r: s.rows.get(r, s.heights.get(r, s.default_height))
        for r in sorted(set(sb.rows) if rows_of_b else set(sa.rows) | set(sb.rows)):
            ha, hb = height(sa, r), height(sb, r)
            if ha is None or hb is None or abs(ha - hb) > row_tolerance:
                out.append(Difference("row", q + str(r + 1), "%s %s, %s %s" % (
                    an, "%gpt" % ha if ha is not None else "default", bn, "%gpt" % hb if hb is not None else "default")))
    if "column" in aspects and sa.cols is not None and sb.cols is not None:
        for c in sorted(set(sa.cols) | set(sb.cols)):
            # A column without a width of its own has the sheet's default, where the sheet gives one.
            wa, wb = sa.cols.get(c, sa.default_width), sb.cols.get(c, sb.default_width)
            if None in (wa, wb) and (c not in sa.cols or c not in sb.cols):
                continue
            # LibreOffice converts widths through its own unit and the default font's digit width: what
            # comes out of the two formats may differ by a few hundredths of a character.
            if wa is None or wb is None or abs(wa - wb) > 0.06:
                out.append(Difference("column", q + col_letters(c), "%s %s, %s %s" % (
                    an, "%g" % wa if wa is not None else "default", bn, "%g" % wb if wb is not None else "default")))
    if "drawing" in aspects and sa.drawings is not None and sb.drawings is not None:
        da, db = list(sa.drawings), list(sb.drawings)
        for d in list(da):
            if d in db:
                da.remove(d)
                db.remove(d)
        describe = lambda d: " ".join(x for x in (d[1], json.dumps(d[2], ensure_ascii=False) if d[2] else "",
                                                   "picture %s" % d[3] if d[3] else "") if x)
        for d in da:
            # The object of the same anchor and kind changed: one difference.
            other = next((e for e in db if e[:2] == d[:2]), None)
            if other is not None:
                db.remove(other)
                out.append(Difference("drawing", q + d[0], "%s %s, %s %s" % (an, describe(d), bn, describe(other))))
            else:
                out.append(Difference("drawing", q + d[0], "%s only in %s's read" % (describe(d), an)))
        for d in db:
            out.append(Difference("drawing", q + d[0], "%s only in %s's read" % (describe(d), bn)))
    elif ("drawing" in aspects or "drawing-count" in aspects) and None not in (sa.drawing_counts, sb.drawing_counts):
        for kind in sorted(set(sa.drawing_counts) | set(sb.drawing_counts)):
            na, nb = sa.drawing_counts.get(kind, 0), sb.drawing_counts.get(kind, 0)
            if na != nb:
                out.append(Difference("drawing", q, "%s %d %ss, %s %d" % (an, na, kind, bn, nb)))
    if "metadata" in aspects and sa.metadata is not None and sb.metadata is not None:
        # The indexes into the metadata part may be numbered anew: which cells carry which kind counts.
        carry = lambda m: (bool(m[0]) and "value metadata", bool(m[1]) and "cell metadata") if m else None
        for ref in sorted(set(sa.metadata) | set(sb.metadata)):
            ma, mb = carry(sa.metadata.get(ref)), carry(sb.metadata.get(ref))
            if ma != mb:
                show_m = lambda m: " and ".join(x for x in m if x) if m else "none"
                out.append(Difference("metadata", q + ref, "%s %s, %s %s" % (an, show_m(ma), bn, show_m(mb))))
    if "print" in aspects and sa.print is not None and sb.print is not None:
        for part in sorted(set(sa.print) | set(sb.print)):
            # An element without attributes, or left out, holds the defaults.
            pa, pb = sa.print.get(part) or None, sb.print.get(part) or None
            if pa != pb:
                out.append(Difference("print", q + part, "%s %s, %s %s" % (an, pa, bn, pb)))
    return out


def link_cells(links, valued):
    """A sheet's hyperlinks by cell: a link over an area is its first cell's and each valued cell's of it
    (LibreOffice and openpyxl give it to such cells, LibreOffice to no empty one, the .xls and the
    library to the area). Of links over one cell, the last is the cell's, as each later HLINK record or
    hyperlink element replaces the link of the cells it covers."""
    out = {}
    for ref, v in links.items():
        first, _, last = ref.partition(":")
        a, b = split_ref(first), split_ref(last or first)
        if a is None or b is None or (b[0] - a[0] + 1) * (b[1] - a[1] + 1) > 10000:
            out[ref] = v
            continue
        for row in range(a[1], b[1] + 1):
            for col in range(a[0], b[0] + 1):
                cell = col_letters(col) + str(row + 1)
                if cell == first.replace("$", "") or cell in valued:
                    out.pop(cell, None)
                    out[cell] = v
    return out


def show_link(v):
    if v is None:
        return "no link"
    return " #".join(x for x in v if x) if any(v) else "an empty link"

