"""Comparing two pictures of a workbook."""

import json
import re

from .model import Difference, norm_formula, same_value, show, split_ref


def local_names(a, b):
    """A pattern of the sheet-scoped names written with their sheet in front, for writing them without it."""
    pairs = {(s, n) for s, n in list(a.names) + list(b.names) if s}
    if not pairs:
        return None
    alts = "|".join(re.escape(norm_formula(s)) + "!" + re.escape(n) for s, n in sorted(pairs))
    return re.compile(r"(?<![\w.!])(?:%s)(?![\w(])" % alts)


def compare(a, b, an, bn, formulas=True, protection=True):
    """The differences of b against a (an, bn: who read them)."""
    out = []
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
        for ref in sorted(set(sa.cells) | set(sb.cells), key=lambda r: (split_ref(r) or (0, 0))[::-1]):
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
    for key in sorted(set(a.names) | set(b.names)):
        fa, fb = a.names.get(key), b.names.get(key)
        if norm(fa) != norm(fb):
            where = ("'%s'!" % key[0] if key[0] else "") + key[1]
            out.append(Difference("name", where, "%s %s, %s %s" % (an, fa, bn, fb)))
    return out
