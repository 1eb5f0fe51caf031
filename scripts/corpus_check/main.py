"""Compares what the library reads from a folder of workbooks with what LibreOffice, openpyxl and xlrd read.

Usage: scripts/corpus-check [--sheet-dump PATH] [--timeout SECONDS] [--jobs N] [--keep DIR] DIR...

Every .xls, .xlsx and .xlsm file under each DIR is read by the library (tools/sheet-dump) and by
LibreOffice headless (one soffice process for the whole run, through python3-uno; a file that takes
longer than --timeout seconds, default 180, is given up and soffice is started again). The library
saves each file as .xls (not an .xlsx workbook: the README says why) and as .xlsx, and the readers
read the saves back. Compared: cell values (numbers bit for bit, Booleans as Booleans, empty texts),
errors, formula texts (with the intersection operator's blanks), number formats, notes, defined names
with the print areas and titles, merged ranges, sheet protection (as LibreOffice sees it), the
workbook's protection (the file's own, from its globals or its package, against openpyxl's read of
the .xlsx save and the .xls save's records: LibreOffice's export writes no structure lock), data
validations, the date system, hyperlinks (address and location), row heights, column widths, drawings
(each object's anchor, kind, text and picture bytes, or the number of pictures and charts where a
reader tells no more) and print settings, at these stages (a module of stages/ each):

  read      the library's read of the file against LibreOffice's (cached values against cached values;
            number formats by what they make of a number); its numbers also bit for bit against the
            file's own where a referee reads them whole (xlrd, an .xlsx file's package), as
            LibreOffice's export holds 15 digits
  xls       LibreOffice's read of the library's .xls save against its read of the file, each after
            LibreOffice calculated every formula (so a formula the save changed shows in its value)
  xls-lib   the library's read of its .xls save against its read of the file
  xls-xlrd  xlrd's read of the library's .xls save against xlrd's read of the file: the sheets, each cell's
            type and value, the merged areas and the hyperlinks
  xlsx      and xlsx-lib: the same for the .xlsx save
  xlsx-opx  openpyxl's read of the .xlsx save (cached values, number formats, notes, names, merges,
            links and validations) against the library's read of the file, and its sheet protection
            against LibreOffice's read of the file; a save openpyxl cannot read counts as refused
  xlsx-names  of an .xlsx file, its defined names against those of the save, by their text (a sheet
            name keeping the quotes it needs) and the areas they reach: openpyxl's read of the save
            against the file's own, LibreOffice's export of the save against its export of the file
  xlsx-pkg  the .xlsx save as a package: each XML part parses with its namespaces, every relationship's
            target exists, every reference to a relationship in a part names one of the part's, every
            part is reached and has the content type its relationship asks; of an .xlsx file, the save's
            hyperlinks, drawings, cell metadata and print settings against the file's
  xlsx-xsd  with --schemas DIR (the ECMA-376 transitional schemas, which no Debian package ships): each
            XML part of the .xlsx save, after markup-compatibility processing, against the schemas; an
            error the file's own parts lack is a difference

A difference is "warned" when the library's read or that save gave a warning naming its cell or object
(the cell and its sheet, the defined name, the range, the sheet) and, but for a cell's value or formula,
its cause; when a line of the README's limits covers it and a check of the file proves it (LIMITS in
accepted/readme.py quotes each line it relies on); or when it is LibreOffice's own (ACCEPTED and the
lo_* modules of accepted/, a module a stage, each entry with its reason, shown under the table's line),
openpyxl's own (accepted/openpyxl_own.py) or the file's own (accepted/file_own.py: a package fault
the file has in the same part, kept by the save, or a save openpyxl refuses as it refuses the file);
otherwise it is "silent". A stage that cannot run is a difference of its own ("stage"), never a pass. The table lists,
per file that differs, each stage and kind with its silent and warned counts and a first example, then
the library's warnings; totals close the run, with the cells each stage compared (of xlsx-names, the
names). Exits 1 when a difference is silent, a stage could not run or a file crashed the library, 0 otherwise. LibreOffice's
reads are its own .xlsx exports, parsed here. --keep DIR keeps the saves and exports (one folder per
file); --jobs N runs N library reads at once (default 2). Ctrl-C ends a run early with the totals of
the files done.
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
from .model import Difference
from .referees.libreoffice import Office
from .referees.library import default_sheet_dump, library_side
from .referees.openpyxl_side import openpyxl_read
from .report import report_file, report_totals
from .result import FileResult
from .stages import schema as schema_stage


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
    ap.add_argument("--list", metavar="FILE", help="writes every difference to FILE, one JSON object a line")
    ap.add_argument("--schemas", metavar="DIR", help="validates the .xlsx saves against the .xsd files of DIR")
    args = ap.parse_args()
    if args.schemas:
        if not shutil.which("xmllint"):
            sys.exit("corpus-check: --schemas needs xmllint (libxml2-utils)")
        schema_stage.SCHEMAS = os.path.abspath(args.schemas)
    # Every path handed to LibreOffice is absolute: a relative one is no URL it can write to.
    if args.keep:
        args.keep = os.path.abspath(args.keep)
    if not args.sheet_dump or not os.access(args.sheet_dump, os.X_OK):
        sys.exit("corpus-check: sheet-dump not found (build it, or give --sheet-dump PATH)")
    files = find_files(args.dirs)
    if not files:
        sys.exit("corpus-check: no .xls, .xlsx or .xlsm file in %s" % " ".join(args.dirs))
    try:
        limits = readme_limits()
    except RuntimeError as e:
        sys.exit("corpus-check: %s" % e)
    listing = open(args.list, "w", encoding="utf-8") if args.list else None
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
        # The library's reads run a few files ahead of LibreOffice, no further, and each is let go once its
        # file is compared: a whole run's reads of large workbooks do not fit in memory.
        ahead = 2 * max(1, args.jobs)
        libs = {}

        def queue(i):
            if i < len(files):
                libs[i] = pool.submit(library_side, args.sheet_dump, files[i][0], works[i], args.timeout)

        for i in range(ahead):
            queue(i)
        for i, ((path, shown), work) in enumerate(zip(files, works)):
            lib = libs.pop(i)
            queue(i + ahead)
            fr = FileResult(path, shown)
            try:
                check_file(fr, lib.result(), office, work, limits)
            except Exception as e:
                # A file the check itself trips on is an error of the file, and the run goes on.
                fr.add("read", Difference("stage", "", "corpus-check could not compare it: %s: %s" % (
                    type(e).__name__, e)), limits)
            results.append(fr)
            report_file(fr, args.examples)
            if listing:
                for stage, diffs in fr.diffs.items():
                    for d, warned in diffs:
                        listing.write(json.dumps({"file": fr.shown, "stage": stage, "kind": d.kind, "where": d.where,
                                                  "detail": d.detail, "warned": warned}, ensure_ascii=False) + "\n")
                listing.flush()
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
