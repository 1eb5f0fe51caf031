"""The table of a run: per file that differs, then the totals."""

from .model import KINDS, STAGES


def report_file(fr, examples):
    counts = fr.counts()
    if not counts and not fr.notes:
        return
    out = [fr.shown]
    for note in fr.notes:
        out.append("    (%s)" % note)
    for stage in STAGES:
        for kind in KINDS:
            c = counts.get((stage, kind))
            if not c:
                continue
            shown = [d for d, w in fr.diffs[stage] if d.kind == kind][:examples]
            first = c[2] or c[3]
            out.append("    %-8s %-10s silent %5d  warned %5d   %s%s" % (
                stage, kind, c[0], c[1], (first.where + ": ") if first.where else "", first.detail))
            for d in shown[1:]:
                out.append("    %-8s %-10s %29s%s%s" % ("", "", "", (d.where + ": ") if d.where else "", d.detail))
            own = sorted({w for d, w in fr.diffs[stage] if d.kind == kind and w and w.startswith("LibreOffice's")})
            for w in own:
                out.append("    %-8s %-10s %29s(%s)" % ("", "", "", w))
    warnings = []
    for w in fr.read_warnings + fr.save_warnings["xls"] + fr.save_warnings["xlsx"]:
        if w not in warnings:
            warnings.append(w)
    for w in warnings[:8]:
        out.append("    warning: " + w)
    if len(warnings) > 8:
        out.append("    ... and %d more warnings" % (len(warnings) - 8))
    print("\n".join(out), flush=True)


def report_totals(results, restarts):
    files = len(results)
    differing = [r for r in results if r.diffs]
    silent_files = [r for r in results if any(not w for ds in r.diffs.values() for _, w in ds)]
    lo_refused = sum(1 for r in results if any(n.startswith(("LibreOffice", "timeout")) for n in r.notes))
    print("\nTotals")
    print("  files                 %6d" % files)
    print("  LibreOffice opens not %6d" % lo_refused)
    print("  files differing       %6d" % len(differing))
    print("  files silent          %6d" % len(silent_files))
    print("  .xlsx not saved as .xls (README: \"An .xlsx workbook cannot be saved as .xls\") %d" %
          sum(1 for r in results if r.is_xlsx))
    print("  LibreOffice restarts  %6d" % restarts)
    print("  cells read by the library %d" % sum(r.cells.get("read-lib", 0) for r in results))
    print("  %-12s %8s %10s %8s %8s" % ("stage", "files", "cells", "silent", "warned"))
    for stage in STAGES:
        ran = [r for r in results if stage in r.cells or stage in r.diffs]
        counts = [c for r in ran for (st, _), c in r.counts().items() if st == stage]
        print("  %-12s %8d %10d %8d %8d" % (stage, len(ran), sum(r.cells.get(stage, 0) for r in ran),
                                           sum(c[0] for c in counts), sum(c[1] for c in counts)))
    print("  %-12s %-10s %8s %8s %8s" % ("stage", "kind", "silent", "warned", "files"))
    total = [0, 0]
    for stage in STAGES:
        for kind in KINDS:
            s = w = n = 0
            for r in results:
                c = r.counts().get((stage, kind))
                if c:
                    s, w, n = s + c[0], w + c[1], n + 1
            if n:
                print("  %-12s %-10s %8d %8d %8d" % (stage, kind, s, w, n))
                total[0] += s
                total[1] += w
    print("  %-12s %-10s %8d %8d" % ("all", "", total[0], total[1]))
    crashed = any(d.kind in ("crash", "stage") for r in results for ds in r.diffs.values() for d, _ in ds)
    return 1 if silent_files or crashed else 0
