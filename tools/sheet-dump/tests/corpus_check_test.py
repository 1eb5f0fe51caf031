#!/usr/bin/python3
"""Keeps scripts/corpus-check working: two small workbooks it must find alike in the library and in
LibreOffice, copies whose read a stand-in for sheet-dump changes, once silently and once with a
warning naming the cell, which it must list as a silent and as a warned difference (the silent one's
.xls save changed too, a value, a fill colour and a column width, which xlrd's and LibreOffice's reads of
the save must show), a copy the
stand-in refuses for an encryption the file does not hold (silent), a copy with an unnamed sheet,
which LibreOffice names otherwise than the library: a difference of its own, and a copy of the .xlsx
whose save the stand-in changes (a defined name reaching further, a note without its text), which the
names and package stages must list as silent.

Usage: corpus_check_test.py CORPUS_CHECK SHEET_DUMP WORK_DIR. Exits 77 (skipped) when LibreOffice,
python3-uno, openpyxl or xlrd is missing, unless CI=true.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def missing(what):
    if os.environ.get("CI") == "true":
        sys.exit("outside peer missing under CI: install %s (scripts/bootstrap)" % what)
    print("%s is not installed" % what)
    sys.exit(SKIP)


def make_books(folder):
    """book.xlsx written by openpyxl, book.xls converted from it by LibreOffice."""
    from openpyxl import Workbook
    from openpyxl.comments import Comment
    from openpyxl.styles import Border, PatternFill, Side
    from openpyxl.workbook.defined_name import DefinedName
    from openpyxl.worksheet.datavalidation import DataValidation
    wb = Workbook()
    ws = wb.active
    ws.title = "Data"
    ws["A1"], ws["A2"], ws["A3"], ws["A4"] = 1.5, "text", 4, True
    ws["B1"] = "=A1*2"
    ws["B2"] = '=A2&" more"'
    ws["B3"] = "=1/0"
    ws["A2"].comment = Comment("a note", "tester")
    ws["A1"].fill = PatternFill("solid", fgColor="FFFF00")
    ws["A3"].border = Border(left=Side(style="thin", color="FF0000"))
    ws.column_dimensions["B"].width = 20
    ws.merge_cells("C1:D2")
    dv = DataValidation(type="list", formula1='"a,b,c"', allow_blank=True)
    ws.add_data_validation(dv)
    dv.add("E1:E5")
    ws.protection.sheet = True
    ws.protection.formatCells = False
    other = wb.create_sheet("Other Sheet")
    other["A1"] = "=SUM(Data!A1:A3)+Total"
    wb.defined_names.append(DefinedName("Total", attr_text="Data!$A$1:$A$3"))
    # Each sheet names its paper: a sheet without a page setup of its own is one of the checks of the
    # saves, not of this test.
    for sheet in (ws, other):
        sheet.page_setup.paperSize = sheet.PAPERSIZE_A4
    xlsx = os.path.join(folder, "book.xlsx")
    wb.save(xlsx)
    profile = tempfile.mkdtemp(prefix="corpus-check-test-lo-")
    try:
        subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--convert-to",
                        "xls:MS Excel 97", "--outdir", folder, xlsx], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=600)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    if not os.path.exists(os.path.join(folder, "book.xls")):
        sys.exit("LibreOffice did not convert book.xlsx to .xls")


def unname_sheet(src, dst, tab):
    """A copy of src whose sheet number tab (from 0) has no name: its BOUNDSHEET record loses the name,
    and a record of the bytes it had follows, so that no stream position moves."""
    import struct
    import olefile
    shutil.copy(src, dst)
    with olefile.OleFileIO(dst, write_mode=True) as ole:
        data = ole.openstream("Workbook").read()
        out, pos, seen = bytearray(), 0, 0
        while pos < len(data):
            rid, length = struct.unpack_from("<HH", data, pos)
            body = data[pos + 4:pos + 4 + length]
            if rid == 0x0085 and seen == tab:
                # USESELFS (0x0160) takes the freed bytes; LibreOffice and the library pass it over.
                out += struct.pack("<HH", rid, 8) + body[:6] + b"\0\0"
                out += struct.pack("<HH", 0x0160, length - 12) + bytes(length - 12)
            else:
                out += data[pos:pos + 4 + length]
            seen += rid == 0x0085
            pos += 4 + length
        ole.write_stream("Workbook", bytes(out))


# Stands in for sheet-dump: runs it, and for a file named silent.xls or warned.xls changes the value
# of Data!A1 in what it prints; for warned.xls it also warns, naming the cell. It refuses refused.xls
# as the library refuses an obfuscated workbook, with the record on the first line and the cause on
# the next.
STAND_IN = r'''#!/usr/bin/python3
import json, os, subprocess, sys
name = os.path.basename(sys.argv[1])
if name == "refused.xls":
    sys.stderr.write("sheet-dump: refused.xls: Error on reading record # 1, 002F Offs: 00000014\r\n"
                     "E1002: Unknown type of encryption\n")
    sys.exit(1)
p = subprocess.run([%r] + sys.argv[1:], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
out = p.stdout
if name == "silent.xls" and p.returncode == 0 and sys.argv[-2:-1] == ["--save-as"] and sys.argv[-1].endswith(".xls"):
    # The .xls save's A1 changed to 2.5 in its NUMBER or RK record, its fill to red in its XF, and the
    # width of its first column record by a character: only a reader of the save sees them.
    import struct, olefile
    with olefile.OleFileIO(sys.argv[-1], write_mode=True) as ole:
        data = bytearray(ole.openstream("Workbook").read())
        pos, xfs, a1_xf, colinfo = 0, [], None, None
        while pos + 4 <= len(data):
            rid, length = struct.unpack_from("<HH", data, pos)
            if rid == 0x00E0:
                xfs.append(pos)
            if rid == 0x007D and colinfo is None:
                colinfo = pos
            if rid in (0x0203, 0x027E) and struct.unpack_from("<HH", data, pos + 4) == (0, 0):
                a1_xf = struct.unpack_from("<H", data, pos + 8)[0]
                if rid == 0x0203:
                    struct.pack_into("<d", data, pos + 10, 2.5)
                else:
                    struct.pack_into("<I", data, pos + 10, 0x40040000)
            pos += 4 + length
        xf = xfs[a1_xf] + 4
        data[xf + 18] = (data[xf + 18] & 0x80) | 10
        width = struct.unpack_from("<H", data, colinfo + 8)[0]
        struct.pack_into("<H", data, colinfo + 8, width + 256)
        ole.write_stream("Workbook", bytes(data))
if name == "mangled.xlsx" and p.returncode == 0 and sys.argv[-2:-1] == ["--save-as"] and sys.argv[-1].endswith(".xlsx"):
    # The .xlsx save's name Total reaches a row more, and its note loses the text the schema requires:
    # only readers of the save's package see either.
    import re, zipfile
    with zipfile.ZipFile(sys.argv[-1]) as z:
        parts = [(i, z.read(i)) for i in z.infolist()]
    with zipfile.ZipFile(sys.argv[-1], "w", zipfile.ZIP_DEFLATED) as z:
        for info, data in parts:
            if info.filename == "xl/workbook.xml":
                data = data.replace(b"$A$3<", b"$A$4<")
            elif re.fullmatch(r"xl/comments[^/]*\.xml", info.filename):
                data = re.sub(rb"<text>.*?</text>", b"", data, flags=re.S)
            z.writestr(info, data)
if name in ("silent.xls", "warned.xls") and p.returncode == 0:
    data = json.loads(out)
    for c in data["sheets"][0]["cells"]:
        if c["ref"] == "A1":
            c["value"] = 2.5
    if name == "warned.xls":
        data["warnings"].append("W9999: cell A1 of sheet \"Data\" is read as 2.5")
        sys.stderr.write("sheet-dump: W9999: cell A1 of sheet \"Data\" is read as 2.5\n")
    out = json.dumps(data).encode()
sys.stdout.buffer.write(out)
sys.stderr.buffer.write(p.stderr)
sys.exit(p.returncode)
'''


def main():
    corpus_check, sheet_dump, work = sys.argv[1:4]
    if not shutil.which("soffice"):
        missing("libreoffice-calc-nogui")
    try:
        import uno  # noqa: F401
        import openpyxl  # noqa: F401
        import xlrd  # noqa: F401
    except ImportError as e:
        missing("python3-uno" if "uno" in str(e) else "python3-xlrd" if "xlrd" in str(e) else "python3-openpyxl")
    shutil.rmtree(work, ignore_errors=True)
    books = os.path.join(work, "books")
    os.makedirs(books)
    make_books(books)
    shutil.copy(os.path.join(books, "book.xls"), os.path.join(books, "silent.xls"))
    shutil.copy(os.path.join(books, "book.xls"), os.path.join(books, "warned.xls"))
    shutil.copy(os.path.join(books, "book.xls"), os.path.join(books, "refused.xls"))
    unname_sheet(os.path.join(books, "book.xls"), os.path.join(books, "unnamed.xls"), 1)
    shutil.copy(os.path.join(books, "book.xlsx"), os.path.join(books, "mangled.xlsx"))
    stand_in = os.path.join(work, "sheet-dump")
    with open(stand_in, "w") as f:
        f.write(STAND_IN % os.path.abspath(sheet_dump))
    os.chmod(stand_in, 0o755)
    listing = os.path.join(work, "differences.jsonl")
    p = subprocess.run([corpus_check, "--sheet-dump", stand_in, "--timeout", "600", "--list", listing, books],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=3000)
    out = p.stdout.decode("utf-8", "replace")
    print(out)
    with open(listing, encoding="utf-8") as f:
        listed = [json.loads(line) for line in f]
    failures = []

    def expect(cond, what):
        if not cond:
            failures.append(what)

    # Per file: the lines that follow its name, up to the next file or the totals.
    sections = {}
    for block in re.split(r"\n(?=\S)", out):
        sections[block.split("\n", 1)[0].strip()] = block
    expect(p.returncode == 1, "exit status 1 for a silent difference, not %d" % p.returncode)
    expect("books/book.xls" not in sections, "book.xls read alike by both and kept by both saves")
    expect("books/book.xlsx" not in sections, "book.xlsx read alike by both and kept by its save")
    silent = sections.get("books/silent.xls", "")
    expect(re.search(r"read +value +silent +1 +warned +0 +'Data'!A1: LO 1\.5, lib 2\.5", silent),
           "silent.xls: Data!A1 listed as a silent difference of the read")
    # openpyxl's read of the .xlsx save holds the value the file has, not the one the stand-in gave.
    expect(re.search(r"xlsx-opx +value +silent +1 +warned +0 +'Data'!A1: lib 2\.5, openpyxl 1\.5", silent),
           "silent.xls: openpyxl's read of the .xlsx save compared")
    # xlrd's read of the .xls save, which the stand-in changed after the library wrote it.
    expect(re.search(r"xls-xlrd +value +silent +1 +warned +0 +'Data'!A1: file number 1\.5, save number 2\.5", silent),
           "silent.xls: xlrd's read of the .xls save compared with its read of the file")
    # The look of the save's A1 and its first column's width, as xlrd and LibreOffice read the save.
    expect(re.search(r"xls-xlrd +style +silent +1 +warned +0 +'Data'!A1: fill: file \(solid, \d+, none\), "
                     r"save \(solid, 10, none\)", silent), "silent.xls: xlrd's read of A1's fill compared")
    expect(re.search(r"xls-xlrd +column +silent +1 +warned +0 ", silent), "silent.xls: xlrd's column widths compared")
    expect(re.search(r"xls +style +silent +1 +warned +0 +'Data'!A1: fill: LO \(solid, #FFFF00, none\), "
                     r"save \(solid, #(?!FFFF00)[0-9A-F]{6}, none\)", silent), "silent.xls: LibreOffice's read of A1's fill compared")
    warned = sections.get("books/warned.xls", "")
    expect(re.search(r"read +value +silent +0 +warned +1 ", warned), "warned.xls: the difference listed as warned")
    expect("warning: W9999: cell A1" in warned, "warned.xls: the library's warning shown")
    # The whole message, its cause included; the README's limit on encryption does not cover it, as the
    # file holds no encryption (no FILEPASS record).
    expect(re.search(r"read +refused +silent +1 +warned +0 +refused\.xls: Error on reading record # 1, 002F "
                     r"Offs: 00000014 E1002: Unknown type of encryption\n", sections.get("books/refused.xls", "")),
           "refused.xls: the refusal listed whole, silent: the file is not encrypted")
    # LibreOffice's own difference: it names the unnamed second sheet "Sheet3" where the library,
    # with a warning, names it "Sheet2"; listed as warned with its reason, never as silent.
    unnamed = sections.get("books/unnamed.xls", "")
    expect(re.search(r"read +sheet +silent +0 +warned +2 ", unnamed), "unnamed.xls: both sheet names listed as warned")
    expect("(LibreOffice's own: LibreOffice names an unnamed sheet one number on)" in unnamed,
           "unnamed.xls: the reason shown")
    expect(not re.search(r"silent +[1-9]", unnamed), "unnamed.xls: nothing silent")
    # The names of the .xlsx save against the file's, through both readers that do not go through the
    # library; and the save's package against the elements the schema requires.
    mangled = [d for d in listed if d["file"] == "books/mangled.xlsx" and not d["warned"]]
    for side in ("openpyxl", "LO of the save"):
        expect(any(d["stage"] == "xlsx-names" and d["where"] == "TOTAL" and "%s Data!$A$1:$A$4" % side in d["detail"]
                   for d in mangled), "mangled.xlsx: the name Total of the save, as %s reads it, silent" % side)
    expect(any(d["stage"] == "xlsx-pkg" and "comment lacks the text the schema requires" in d["detail"]
               for d in mangled), "mangled.xlsx: the save's note without its text, silent")
    # The names stage ran over both .xlsx files, through both readers: Total at least, four times.
    expect(re.search(r"\n  xlsx-names +2 +([4-9]|\d\d+) ", out), "the names of both .xlsx files compared")
    expect(re.search(r"files +7\n", out), "seven files counted")
    expect(re.search(r"read +value +1 +1 +2\n", out), "totals: one silent and one warned value difference")
    for f in failures:
        print("FAILED: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
