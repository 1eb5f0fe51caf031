"""Compares what the library reads from a folder of workbooks with what LibreOffice reads.

Usage: scripts/corpus-check [--sheet-dump PATH] [--timeout SECONDS] [--jobs N] [--keep DIR] DIR...

Every .xls, .xlsx and .xlsm file under each DIR is read by the library (tools/sheet-dump) and by
LibreOffice headless (one soffice process for the whole run, through python3-uno; a file that takes
longer than --timeout seconds, default 180, is given up and soffice is started again). The library
saves each file as .xls (not an .xlsx workbook: the README says why) and as .xlsx, and both readers
read the saves back. Compared: cell values and errors, formula texts, notes, defined names, merged
ranges, sheet protection (as LibreOffice sees it) and data validations, at five stages:

  read      the library's read of the file against LibreOffice's (cached values against cached values)
  xls       LibreOffice's read of the library's .xls save against its read of the file, each after
            LibreOffice calculated every formula (so a formula the save changed shows in its value)
  xls-lib   the library's read of its .xls save against its read of the file
  xlsx      and xlsx-lib: the same for the .xlsx save
  xlsx-opx  openpyxl's read of the .xlsx save (cached values, notes, names, merges and validations)
            against the library's read of the file, and its sheet protection against LibreOffice's
            read of the file; a save openpyxl cannot read counts as refused

A difference is "warned" when the library's read or that save gave a warning naming its cell, its
sheet and kind, or its defined name, when a line of the README's limits covers it (the table
LIMITS below quotes each line it relies on), or when it is LibreOffice's own (ACCEPTED gives the
cases known by their file, place and text, LIBREOFFICE_OWN those a test checks in the file, each
with its reason, shown under the table's line); otherwise it is "silent". The table lists, per file
that differs, each stage and kind with its silent and warned counts and a first example, then the
library's warnings; totals close the run. Exits 1 when a difference is silent or a file crashed the
library, 0 otherwise. LibreOffice's reads are its own .xlsx exports, parsed here. --keep DIR keeps
the saves and exports (one folder per file); --jobs N runs N library reads at once (default 2).
Ctrl-C ends a run early with the totals of the files done.
"""

import argparse
import concurrent.futures
import json
import os
import shutil
import sys
import tempfile

from .accepted import readme_limits
from .check import check_file, find_files
from .referees.libreoffice import Office
from .referees.library import default_sheet_dump, library_side
from .referees.openpyxl_side import openpyxl_read
from .report import report_file, report_totals
from .result import FileResult


def main():
    if sys.argv[1:2] == ["--openpyxl-read"]:
        json.dump(openpyxl_read(sys.argv[2]), sys.stdout, ensure_ascii=False)
        return 0
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                 formatter_class=argparse.RawDescriptionHelpFormatter, epilog=__doc__)
    ap.add_argument("dirs", nargs="+", metavar="DIR")
    ap.add_argument("--sheet-dump", default=default_sheet_dump())
    ap.add_argument("--timeout", type=int, default=180)
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--keep", metavar="DIR")
    ap.add_argument("--examples", type=int, default=1, help="examples shown per stage and kind (default 1)")
    args = ap.parse_args()
    if not args.sheet_dump or not os.access(args.sheet_dump, os.X_OK):
        sys.exit("corpus-check: sheet-dump not found (build it, or give --sheet-dump PATH)")
    files = find_files(args.dirs)
    if not files:
        sys.exit("corpus-check: no .xls, .xlsx or .xlsm file in %s" % " ".join(args.dirs))
    limits = readme_limits()
    scratch = tempfile.mkdtemp(prefix="corpus-check-")
    office = Office(args.timeout)
    results = []
    interrupted = False
    pool = concurrent.futures.ThreadPoolExecutor(max(1, args.jobs))
    try:
        office.start()
        works = []
        for i, (path, shown) in enumerate(files):
            work = os.path.join(args.keep, "%04d-%s" % (i, os.path.basename(path))) if args.keep \
                else os.path.join(scratch, str(i))
            os.makedirs(work, exist_ok=True)
            works.append(work)
        libs = [pool.submit(library_side, args.sheet_dump, p, w, args.timeout) for (p, _), w in zip(files, works)]
        for (path, shown), work, lib in zip(files, works, libs):
            fr = FileResult(path, shown)
            try:
                check_file(fr, lib.result(), office, work, limits)
            except Exception as e:
                # A file the check itself trips on is named, and the run goes on.
                fr.notes.append("corpus-check could not compare it: %s: %s" % (type(e).__name__, e))
            results.append(fr)
            report_file(fr, args.examples)
            if not args.keep:
                shutil.rmtree(work, ignore_errors=True)
    except KeyboardInterrupt:
        # Ctrl-C ends the run early with the totals of the files done.
        interrupted = True
        print("\ninterrupted after %d of %d files" % (len(results), len(files)), flush=True)
    finally:
        pool.shutdown(wait=not interrupted, cancel_futures=True)
        office.close()
        shutil.rmtree(scratch, ignore_errors=True)
    status = report_totals(results, office.restarts)
    return 130 if interrupted else status
