"""scripts/corpus-check's package (scripts/corpus_check) without its outside readers: the package stage
on a tiny .xlsx package the test writes, with one fault planted at a time; the comparisons of the
picture (date system, Booleans, numbers bit for bit, the intersection operator, links, row heights,
empty texts, number formats, print areas); which warning excuses a difference; and the entry point.
Run by ctest (label core)."""

import contextlib
import io
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import types
import unittest
import zipfile
from unittest import mock

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.realpath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "scripts"))

from corpus_check.accepted import accepted  # noqa: E402
from corpus_check.compare import compare  # noqa: E402
from corpus_check.model import Book, Difference, Sheet, format_class, link, norm_sqref, validation  # noqa: E402
from corpus_check.ooxml import book_from_xlsx  # noqa: E402
from corpus_check.referees.library import book_from_json  # noqa: E402
from corpus_check.result import FileResult, names_called_function, names_difference  # noqa: E402
from corpus_check.stages import package as package_stage  # noqa: E402
from corpus_check.stages import read as read_stage  # noqa: E402
from corpus_check.stages.package import package_faults  # noqa: E402

# Every entry of the excuse tables is fed, by some test of this file, a difference it must refuse: each
# entry's test is wrapped to count its refusals, and a whole run ends by naming an entry none refused.
import corpus_check.accepted as excuses  # noqa: E402
from corpus_check.accepted import readme as readme_module  # noqa: E402

REFUSED = set()


def counted(key, test):
    def judged(f, d):
        said = test(f, d)
        if not said:
            REFUSED.add(key)
        return said
    return judged


ENTRIES = []
for table_name, table in (("ACCEPTED", excuses.NAMED_FILES), ("LIBREOFFICE_OWN", excuses.LIBREOFFICE_OWN),
                          ("OPENPYXL_OWN", excuses.OPENPYXL_OWN), ("FILE_OWN", excuses.FILE_OWN),
                          ("LIMITS", readme_module.LIMITS)):
    for number, (why, stages, kinds, test) in enumerate(table):
        key = (table_name, number, " ".join(why.split()))
        ENTRIES.append(key)
        table[number] = (why, stages, kinds, counted(key, test))


def tearDownModule():
    if len(sys.argv) > 1:
        return  # a selection of the tests: the others' refusals are not seen
    unrefused = ["%s[%d]: %s" % key for key in ENTRIES if key not in REFUSED]
    if unrefused:
        raise AssertionError("no test feeds these excuses a difference they must refuse:\n" + "\n".join(unrefused))


M = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
P = "http://schemas.openxmlformats.org/package/2006/relationships"
T = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
XDR = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"
A = "http://schemas.openxmlformats.org/drawingml/2006/main"

PARTS = {
    "[Content_Types].xml":
        '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/>'
        '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.'
        'spreadsheetml.sheet.main+xml"/>'
        '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-'
        'officedocument.spreadsheetml.worksheet+xml"/>'
        '<Override PartName="/xl/drawings/drawing1.xml" ContentType="application/vnd.openxmlformats-'
        'officedocument.drawing+xml"/></Types>',
    "_rels/.rels":
        '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%sofficeDocument" Target="xl/workbook.xml"/>'
        '</Relationships>' % (P, T),
    "xl/workbook.xml":
        '<workbook xmlns="%s" xmlns:r="%s"><workbookPr date1904="1"/><sheets><sheet name="S" sheetId="1" r:id="rId1"/>'
        '</sheets><definedNames><definedName name="_xlnm.Print_Area" localSheetId="0">S!$A$1:$B$2</definedName>'
        '</definedNames></workbook>' % (M, R),
    "xl/_rels/workbook.xml.rels":
        '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%sworksheet" Target="worksheets/sheet1.xml"/>'
        '</Relationships>' % (P, T),
    "xl/worksheets/sheet1.xml":
        '<worksheet xmlns="%s" xmlns:r="%s" xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
        'xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac" mc:Ignorable="x14ac">'
        '<sheetData><row r="1" ht="30" customHeight="1"><c r="A1" t="b"><v>1</v></c><c r="B1" t="inlineStr"><is><t>'
        '</t></is></c></row></sheetData><hyperlinks><hyperlink ref="A1" r:id="rId2"/></hyperlinks>'
        '<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>'
        '<pageSetup paperSize="9" orientation="landscape"/><drawing r:id="rId1"/></worksheet>' % (M, R),
    "xl/worksheets/_rels/sheet1.xml.rels":
        '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%sdrawing" Target="../drawings/drawing1.xml"/>'
        '<Relationship Id="rId2" Type="%shyperlink" Target="http://example.com/a%%20b" TargetMode="External"/>'
        '</Relationships>' % (P, T, T),
    "xl/drawings/drawing1.xml":
        '<xdr:wsDr xmlns:xdr="%s" xmlns:a="%s" xmlns:r="%s"><xdr:oneCellAnchor><xdr:from><xdr:col>1</xdr:col>'
        '<xdr:colOff>0</xdr:colOff><xdr:row>2</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>'
        '<xdr:ext cx="609600" cy="190500"/><xdr:pic><xdr:nvPicPr><xdr:cNvPr id="2" name="Picture 1"/>'
        '<xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill><a:blip r:embed="rId1"/></xdr:blipFill><xdr:spPr/></xdr:pic>'
        '<xdr:clientData/></xdr:oneCellAnchor><xdr:oneCellAnchor><xdr:from>'
        '<xdr:col>0</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>4</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>'
        '<xdr:ext cx="609600" cy="190500"/><xdr:sp><xdr:nvSpPr><xdr:cNvPr id="3" name="Text 2"/>'
        '<xdr:cNvSpPr txBox="1"/></xdr:nvSpPr><xdr:spPr/><xdr:txBody><a:bodyPr/><a:p><a:r><a:t>boxed</a:t></a:r>'
        '</a:p></xdr:txBody></xdr:sp><xdr:clientData/></xdr:oneCellAnchor></xdr:wsDr>' % (XDR, A, R),
    "xl/drawings/_rels/drawing1.xml.rels":
        '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%simage" Target="../media/image1.png"/>'
        '</Relationships>' % (P, T),
    "xl/media/image1.png": "\x89PNG picture bytes",
}


def package(changes=None):
    """The tiny package, with the parts of changes replaced (None removes a part)."""
    parts = dict(PARTS, **(changes or {}))
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w") as z:
        for name, text in parts.items():
            if text is not None:
                z.writestr(name, text.encode("latin-1") if name.endswith(".png") else text.encode("utf-8"))
    data.seek(0)
    return data


def replaced(part, old, new):
    assert old in PARTS[part], old
    return {part: PARTS[part].replace(old, new)}


def damaged_sheet(part="xl/worksheets/sheet1.xml", changes=None):
    """The tiny package with a part damaged (its sheet's unless named): the CRC-32 its directory gives the
    part is not the data's."""
    data = bytearray(package(changes).getvalue())
    entry = data.find(b"PK\x01\x02")
    name_of = lambda e: bytes(data[e + 46:e + 46 + struct.unpack_from("<H", data, e + 28)[0]])  # noqa: E731
    while name_of(entry) != part.encode():
        entry = data.find(b"PK\x01\x02", entry + 4)
    data[entry + 16] ^= 0xFF
    return bytes(data)


@contextlib.contextmanager
def file_result(changes, name="book.xlsx"):
    """The tiny package with changes, written to a file, as the result of that file."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, name)
        with open(path, "wb") as out:
            out.write(package(changes).getvalue())
        yield FileResult(path, name)


class PackageStage(unittest.TestCase):
    def test_a_whole_package_has_no_fault(self):
        with zipfile.ZipFile(package()) as z:
            self.assertEqual(package_faults(z), [])

    def test_a_link_into_the_workbook_names_no_part(self):
        changes = replaced("xl/drawings/_rels/drawing1.xml.rels", "</Relationships>",
                           '<Relationship Id="rId2" Type="%shyperlink" Target="#S!A1"/></Relationships>' % T)
        # The text box's link names it.
        changes.update(replaced("xl/drawings/drawing1.xml", '<xdr:cNvPr id="3" name="Text 2"/>',
                                '<xdr:cNvPr id="3" name="Text 2"><a:hlinkClick r:id="rId2"/></xdr:cNvPr>'))
        with zipfile.ZipFile(package(changes)) as z:
            self.assertEqual(package_faults(z), [])

    def test_each_planted_fault_is_found_in_its_part(self):
        sheet_rels = "xl/worksheets/_rels/sheet1.xml.rels"
        cases = [
            ("a relationship's target missing", {"xl/media/image1.png": None},
             "xl/drawings/_rels/drawing1.xml.rels", "xl/media/image1.png, which is not in the package"),
            ("r:embed naming no relationship", replaced("xl/drawings/drawing1.xml", 'r:embed="rId1"', 'r:embed="rId7"'),
             "xl/drawings/drawing1.xml", 'embed="rId7" on blip names no relationship of the part'),
            ("r:id of a link naming no relationship", replaced(sheet_rels, 'Id="rId2"', 'Id="rId3"'),
             "xl/worksheets/sheet1.xml", 'id="rId2" on hyperlink names no relationship'),
            ("o:relid of a VML part naming no relationship",
             {"xl/drawings/vmlDrawing1.vml": '<xml xmlns:o="urn:schemas-microsoft-com:office:office"><o:p '
              'o:relid="rIdLH"/></xml>', **replaced(sheet_rels, "</Relationships>",
                                                    '<Relationship Id="rId3" Type="%svmlDrawing" Target="../drawings/'
                                                    'vmlDrawing1.vml"/></Relationships>' % T)},
             "xl/drawings/vmlDrawing1.vml", 'relid="rIdLH" on p names no relationship'),
            ("a part nothing reaches", {"xl/diagrams/data1.xml": "<data/>"}, "xl/diagrams/data1.xml",
             "no relationship reaches it"),
            ("mc:Ignorable naming an undeclared prefix",
             replaced("xl/worksheets/sheet1.xml", 'mc:Ignorable="x14ac"', 'mc:Ignorable="x14ac xr"'),
             "xl/worksheets/sheet1.xml", "mc:Ignorable names the prefix xr"),
            ("a prefix used and not declared", replaced("xl/worksheets/sheet1.xml", 'xmlns:r="%s" ' % R, ""),
             "xl/worksheets/sheet1.xml", "does not parse"),
            ("a worksheet typed as a drawing", replaced("[Content_Types].xml", "spreadsheetml.worksheet+xml",
                                                        "drawing+xml"),
             "xl/worksheets/sheet1.xml", "content type application/vnd.openxmlformats-officedocument.drawing+xml"),
            ("an anchor without its object", replaced("xl/drawings/drawing1.xml", PARTS["xl/drawings/drawing1.xml"][
                PARTS["xl/drawings/drawing1.xml"].index("<xdr:sp>"):PARTS["xl/drawings/drawing1.xml"].index(
                    "<xdr:clientData/></xdr:oneCellAnchor></xdr:wsDr>")], ""),
             "xl/drawings/drawing1.xml", "oneCellAnchor lacks the one of sp, grpSp, graphicFrame, cxnSp, pic,"),
            ("a list of links without a link", replaced("xl/worksheets/sheet1.xml", '<hyperlink ref="A1" r:id="rId2"/>',
                                                        ""),
             "xl/worksheets/sheet1.xml", "hyperlinks lacks the hyperlink the schema requires of it"),
            ("a text box without its paragraph", replaced("xl/drawings/drawing1.xml",
                                                          "<a:p><a:r><a:t>boxed</a:t></a:r></a:p>", ""),
             "xl/drawings/drawing1.xml", "txBody lacks the p the schema requires of it"),
            ("a run of a shared string without its text",
             {"xl/sharedStrings.xml": '<sst xmlns="%s"><si><r><rPr><b/></rPr></r></si></sst>' % M},
             "xl/sharedStrings.xml", "r lacks the t the schema requires of it"),
            # A pivot cache's record is an r of the same namespace, of values, without text.
            ("a pivot cache's record taken for a run",
             {"xl/pivotCache/pivotCacheRecords1.xml": '<pivotCacheRecords xmlns="%s" count="1"><r><n v="1"/></r>'
              '</pivotCacheRecords>' % M}, "xl/pivotCache/pivotCacheRecords1.xml", None),
            ("a chart without its plot area",
             {"xl/charts/chart1.xml": '<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/'
              'chart"><c:chart><c:autoTitleDeleted val="1"/></c:chart></c:chartSpace>'},
             "xl/charts/chart1.xml", "chart lacks the plotArea the schema requires of it"),
            # A drawing's reference to a chart part holds nothing: its plot area is the chart part's.
            ("a chart's reference taken for a chart",
             replaced("xl/drawings/drawing1.xml", "</xdr:wsDr>",
                      '<xdr:absoluteAnchor><xdr:pos x="0" y="0"/><xdr:ext cx="1" cy="1"/><xdr:graphicFrame>'
                      '<xdr:nvGraphicFramePr><xdr:cNvPr id="4" name="Chart 3"/><xdr:cNvGraphicFramePr/>'
                      '</xdr:nvGraphicFramePr><xdr:xfrm/><a:graphic><a:graphicData><c:chart xmlns:c="http://'
                      'schemas.openxmlformats.org/drawingml/2006/chart" r:id="rId1"/></a:graphicData></a:graphic>'
                      '</xdr:graphicFrame><xdr:clientData/></xdr:absoluteAnchor></xdr:wsDr>'),
             "xl/drawings/drawing1.xml", None),
            ("a macro project in a plain workbook",
             {"xl/vbaProject.bin": "VBA", **replaced("xl/_rels/workbook.xml.rels", "</Relationships>",
                                                     '<Relationship Id="rId9" Type="http://schemas.microsoft.com/'
                                                     'office/2006/relationships/vbaProject" Target="vbaProject.bin"/>'
                                                     '</Relationships>')},
             "xl/workbook.xml", "a workbook with a macro project"),
        ]
        for what, changes, part, fault in cases:
            with self.subTest(what), zipfile.ZipFile(package(changes)) as z:
                faults = package_faults(z)
                if fault is None:  # no element of the part lacks a child (the part may have other faults)
                    self.assertEqual([f for f in faults if f[0] == part and "the schema requires" in f[1]], [])
                else:
                    self.assertTrue(any(p == part and fault in f for p, f in faults), faults)

    def test_the_package_reads_into_the_picture(self):
        b = book_from_xlsx(package())
        s = b.sheets["S"]
        self.assertTrue(b.date1904)
        self.assertEqual(s.cells, {"A1": ("b", True), "B1": ("s", "")})
        self.assertEqual(s.hyperlinks, {"A1": ("http://example.com/a b", "")})
        self.assertEqual(s.rows, {0: 30.0})
        self.assertEqual(b.names, {("S", "_XLNM.PRINT_AREA"): "S!$A$1:$B$2"})
        self.assertEqual([d[:3] for d in s.drawings], [("A5", "textbox", "boxed"), ("B3", "picture", "")])
        self.assertEqual(s.print["pageSetup"], {"paperSize": "9", "orientation": "landscape"})

    def test_a_metafile_is_the_same_picture_with_or_without_its_placeable_header(self):
        # The 22 bytes before a Windows metafile (key D7 CD C6 9A, bounds, a checksum) that one writer
        # puts in the package and another leaves out.
        metafile = "\x01\x00\x09\x00\x00\x03metafile records"
        header = "\xd7\xcd\xc6\x9a" + "\x00" * 18
        digest = lambda data: book_from_xlsx(package({"xl/media/image1.png": data})).sheets["S"].drawings[1][3]  # noqa: E731
        self.assertEqual(digest(header + metafile), digest(metafile))
        self.assertNotEqual(digest(header + metafile), digest(metafile + "x"))
        self.assertNotEqual(digest("\x00" * 22 + metafile), digest(metafile))
        # What follows the header must be a metafile: a Macintosh PICT behind one is no WMF, and not the PICT.
        pict = "\x00\x00\x00\x00\x00\x00\x02\x23\x03\x13\x00\x11\x02\xff\x0c\x00PICT opcodes"
        self.assertNotEqual(digest(header + pict), digest(pict))

    def test_openpyxl_reads_the_names_as_the_package_holds_them(self):
        # A name holding a character XML does not allow is escaped in the package ("_x0008_"), which
        # openpyxl keeps as written: taken back, it is the name the library and the package read. A name of
        # LibreOffice's built-in prefix is left out on every side, as the library's side leaves it out.
        names = ('<definedName name="_x0008_Gap">S!$A$1</definedName><definedName name="Plain">S!$B$2'
                 '</definedName><definedName name="Excel_BuiltIn_Print_Titles_3_1">(#REF!,#REF!)</definedName>'
                 '</definedNames>')
        from corpus_check.referees.openpyxl_side import openpyxl_read
        with file_result(replaced("xl/workbook.xml", "</definedNames>", names)) as fr:
            read = {(scope, name): text for scope, name, text in openpyxl_read(fr.path)["names"]
                    if not name.startswith("_XLNM.")}
            self.assertEqual(read, {("", "\x08GAP"): "S!$A$1", ("", "PLAIN"): "S!$B$2"})
            held = book_from_xlsx(fr.path).names
            self.assertEqual({k: v for k, v in held.items() if not k[1].startswith("_XLNM.")}, read)

    def test_a_part_is_read_without_its_document_type_declaration(self):
        # An entity bomb in the shared strings, as a test file of another project holds one: its
        # references are dropped, as the library drops them, and the other text is read.
        strings = ('<?xml version="1.0"?>\n<!DOCTYPE lolz [\n <!ENTITY lol "lol">\n'
                   ' <!ENTITY lol1 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">\n]>\n'
                   '<sst xmlns="%s"><si><t>a&lol1;b &amp; c</t></si></sst>' % M)
        changes = {"xl/sharedStrings.xml": strings,
                   **replaced("xl/worksheets/sheet1.xml", '<c r="B1" t="inlineStr"><is><t></t></is></c>',
                              '<c r="B1" t="s"><v>0</v></c>'),
                   **replaced("xl/_rels/workbook.xml.rels", "</Relationships>",
                              '<Relationship Id="rId2" Type="%ssharedStrings" Target="sharedStrings.xml"/>'
                              '</Relationships>' % T)}
        self.assertEqual(book_from_xlsx(package(changes)).sheets["S"].cells["B1"], ("s", "ab & c"))

    def test_a_loose_package_reads_as_the_library_reads_it(self):
        # Rows and cells without their references follow the ones before; a package relationships
        # part that does not parse relates nothing (the workbook is taken by its usual name); a drawing
        # object under alternate content whose choice is empty is the fallback's.
        fallback = PARTS["xl/drawings/drawing1.xml"].replace(
            "<xdr:oneCellAnchor><xdr:from><xdr:col>0</xdr:col>",
            '<mc:AlternateContent xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006">'
            '<mc:Choice xmlns:v="urn:schemas-microsoft-com:vml" Requires="v"/><mc:Fallback>'
            "<xdr:oneCellAnchor><xdr:from><xdr:col>0</xdr:col>").replace(
            "</xdr:oneCellAnchor></xdr:wsDr>", "</xdr:oneCellAnchor></mc:Fallback></mc:AlternateContent></xdr:wsDr>")
        cases = [
            ("cells without references",
             replaced("xl/worksheets/sheet1.xml", '<row r="1" ht="30" customHeight="1"><c r="A1" t="b"><v>1</v></c>'
                      '<c r="B1" t="inlineStr"><is><t></t></is></c></row>',
                      '<row><c><v>1</v></c><c r="c1"><v>2</v></c><c><v>3</v></c></row>'
                      '<row ht="30" customHeight="1"><c><v>4</v></c></row><row r="5"><c r="B5"><v>5</v></c>'
                      '<c><v>6</v></c></row>'),
             lambda s: (s.cells, s.rows),
             ({"A1": ("n", 1.0), "C1": ("n", 2.0), "D1": ("n", 3.0), "A2": ("n", 4.0), "B5": ("n", 5.0),
               "C5": ("n", 6.0)}, {1: 30.0})),
            ("heights that are no number or not above 0",
             replaced("xl/worksheets/sheet1.xml", '<row r="1" ht="30" customHeight="1">',
                      '<row r="3" ht="string"/><row r="4" ht="-20" customHeight="1"/><row r="5" ht="0"/>'
                      '<row r="1" ht="30" customHeight="1">'),
             lambda s: (s.rows, s.heights), ({0: 30.0}, {})),
            ("package relationships that do not parse", {"_rels/.rels": '<?xml version="1.0"?>\nCORRUPTED'},
             lambda s: s.cells, {"A1": ("b", True), "B1": ("s", "")}),
            ("a fallback behind an empty choice", {"xl/drawings/drawing1.xml": fallback},
             lambda s: [d[:3] for d in s.drawings], [("A5", "textbox", "boxed"), ("B3", "picture", "")]),
        ]
        for what, changes, seen, expected in cases:
            with self.subTest(what):
                self.assertEqual(seen(book_from_xlsx(package(changes)).sheets["S"]), expected)

    def test_a_notes_copy_in_the_drawing_is_the_note(self):
        # The drawing repeats the note's shape under the number of the VML drawing's note shape: the
        # library reads it as the note. A VML drawing the sheet does not name counts for nothing.
        copy = ('<xdr:oneCellAnchor><xdr:from><xdr:col>3</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>0</xdr:row>'
                '<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:sp><xdr:nvSpPr><xdr:cNvPr id="1050" name="Comment 1" '
                'hidden="1"/><xdr:cNvSpPr txBox="1"/></xdr:nvSpPr><xdr:txBody><a:p><a:r><a:t>a note</a:t></a:r>'
                '</a:p></xdr:txBody></xdr:sp></xdr:oneCellAnchor></xdr:wsDr>')
        vml = ('<xml xmlns:v="urn:schemas-microsoft-com:vml" xmlns:x="urn:schemas-microsoft-com:office:excel">'
               '<v:shape id="_x0000_s%s" type="#_x0000_t202"><x:ClientData ObjectType="%s"><x:Row>0</x:Row>'
               '<x:Column>3</x:Column></x:ClientData></v:shape></xml>')
        cases = [("a note's copy", "1050", "Note", True, False),
                 ("a shape of another number", "1051", "Note", True, True),
                 ("a shape of a control's number", "1050", "Button", True, True),
                 ("a VML drawing the sheet does not name", "1050", "Note", False, True)]
        for what, number, kind, named, shown in cases:
            sheet = PARTS["xl/worksheets/sheet1.xml"]
            if named:
                sheet = sheet.replace("</worksheet>", '<legacyDrawing r:id="rId3"/></worksheet>')
            changes = {"xl/drawings/drawing1.xml": PARTS["xl/drawings/drawing1.xml"].replace("</xdr:wsDr>", copy),
                       "xl/drawings/vmlDrawing1.vml": vml % (number, kind), "xl/worksheets/sheet1.xml": sheet,
                       **replaced("xl/worksheets/_rels/sheet1.xml.rels", "</Relationships>",
                                  '<Relationship Id="rId3" Type="%svmlDrawing" Target="../drawings/vmlDrawing1.vml"/>'
                                  '</Relationships>' % T)}
            with self.subTest(what):
                drawings = [d[:3] for d in book_from_xlsx(package(changes)).sheets["S"].drawings]
                self.assertEqual(("D1", "textbox", "a note") in drawings, shown, drawings)

    def test_a_cell_calculated_every_time_is_volatile(self):
        changes = replaced("xl/worksheets/sheet1.xml", '<c r="A1" t="b"><v>1</v></c>',
                           '<c r="A1"><f ca="1">C1</f><v>4</v></c><c r="C1"><f>RANDBETWEEN(1,9)</f><v>4</v></c>'
                           '<c r="D1"><f>C1</f><v>4</v></c><c r="E1"><f t="shared" ref="E1:G1" ca="1" si="0">C1</f>'
                           '<v>4</v></c><c r="F1"><f t="shared" ca="1" si="0"/><v>5</v></c>'
                           '<c r="G1"><f t="shared" si="0"/><v>6</v></c>')
        # The other cells of a shared formula carry ca="1" without the formula's text; D1 takes C1's value.
        self.assertEqual(book_from_xlsx(package(changes)).sheets["S"].volatile, {"A1", "C1", "D1", "E1", "F1"})

    def test_parts_are_found_by_their_names_in_any_case(self):
        # The sheet stored as Sheet1.xml, named sheet1.xml by the workbook and by its relationships part.
        b = book_from_xlsx(package({"xl/worksheets/sheet1.xml": None,
                                    "xl/worksheets/Sheet1.xml": PARTS["xl/worksheets/sheet1.xml"]}))
        s = b.sheets["S"]
        self.assertEqual(s.cells, {"A1": ("b", True), "B1": ("s", "")})
        self.assertEqual([d[:2] for d in s.drawings], [("A5", "textbox"), ("B3", "picture")])


def book(**sheet):
    b, s = Book(), Sheet()
    b.sheets["S"] = s
    for k, v in sheet.items():
        setattr(s, k, v)
    return b


class SchemaStage(unittest.TestCase):
    SCHEMA = ('<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="urn:t" xmlns="urn:t" '
              'elementFormDefault="qualified"><xs:element name="book"><xs:complexType><xs:sequence>'
              '<xs:element name="a" type="xs:int"/></xs:sequence></xs:complexType></xs:element></xs:schema>')
    MC_NS = ' xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006"'

    def test_a_save_s_parts_are_validated_after_compatibility_processing_and_the_files_own_errors_pass(self):
        if shutil.which("xmllint") is None:
            if os.environ.get("CI") == "true":
                self.fail("xmllint is missing: install libxml2-utils")
            self.skipTest("xmllint is missing")
        from corpus_check.stages import schema
        valid = '<book xmlns="urn:t"><a>1</a></book>'
        cases = [
            ("valid", valid, valid, []),
            ("an error of the save alone", valid, '<book xmlns="urn:t"><a>x</a></book>', ["xl/t.xml"]),
            ("an error the file has too", '<book xmlns="urn:t"><a>x</a></book>', '<book xmlns="urn:t"><a>x</a></book>',
             []),
            ("an element and an attribute of an ignorable namespace no schema defines",
             valid, '<book xmlns="urn:t" xmlns:u="urn:u"%s mc:Ignorable="u" u:x="1"><u:extra/><a>1</a></book>'
             % self.MC_NS, []),
            ("the same namespace not ignorable", valid,
             '<book xmlns="urn:t" xmlns:u="urn:u"><u:extra/><a>1</a></book>', ["xl/t.xml"]),
            ("alternate content: a choice needing what no schema defines, and the fallback",
             valid, '<book xmlns="urn:t" xmlns:u="urn:u"%s><mc:AlternateContent><mc:Choice Requires="u"><u:a/>'
             '</mc:Choice><mc:Fallback><a>2</a></mc:Fallback></mc:AlternateContent></book>' % self.MC_NS, []),
            ("alternate content whose fallback breaks the schema", valid,
             '<book xmlns="urn:t" xmlns:u="urn:u"%s><mc:AlternateContent><mc:Choice Requires="u"><u:a/>'
             '</mc:Choice><mc:Fallback><a>no</a></mc:Fallback></mc:AlternateContent></book>' % self.MC_NS,
             ["xl/t.xml"]),
        ]
        with tempfile.TemporaryDirectory() as folder:
            os.makedirs(os.path.join(folder, "xsd"))
            with open(os.path.join(folder, "xsd", "t.xsd"), "w") as f:
                f.write(self.SCHEMA)
            schema.SCHEMAS = os.path.join(folder, "xsd")
            try:
                for what, own, saved, found in cases:
                    with self.subTest(what):
                        paths = []
                        for name, part in (("file.xlsx", own), ("lib.xlsx", saved)):
                            paths.append(os.path.join(folder, name))
                            with zipfile.ZipFile(paths[-1], "w") as z:
                                z.writestr("xl/t.xml", part)
                                z.writestr("xl/other.xml", "<other/>")  # a namespace no schema defines
                        fr = FileResult(paths[0], "file.xlsx")
                        ctx = types.SimpleNamespace(saves={"xlsx": paths[1]}, limits=[])
                        schema.run(fr, ctx)
                        diffs = [d for d, _ in fr.diffs.get("xlsx-xsd", [])]
                        self.assertEqual([d.where for d in diffs], found, [d.detail for d in diffs])
            finally:
                schema.SCHEMAS = None


class Comparisons(unittest.TestCase):
    def test_a_sheet_whose_part_is_damaged_reads_empty(self):
        # The library and LibreOffice read such a sheet empty and the rest of the workbook as it is: the
        # check's own read of the file does the same, where it failed the stage.
        with file_result({}) as whole, tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "book.xlsx")
            with open(path, "wb") as out:
                out.write(damaged_sheet())
            self.assertTrue(book_from_xlsx(whole.path).sheets["S"].cells)
            damaged = book_from_xlsx(path)
        self.assertEqual(list(damaged.sheets), ["S"])
        sheet = damaged.sheets["S"]
        self.assertEqual((sheet.cells, sheet.notes, sheet.drawings), ({}, {}, []))

    def test_a_styles_part_whose_data_is_damaged_reads_as_the_default_formats(self):
        # As the library and LibreOffice read it: the cells are there, each of the General format.
        styled = {"xl/styles.xml": '<styleSheet xmlns="%s"><numFmts count="1"><numFmt numFmtId="164" formatCode='
                                   '"0.000"/></numFmts><cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="164"/>'
                                   '</cellXfs></styleSheet>' % M,
                  **replaced("xl/worksheets/sheet1.xml", '<c r="A1" t="b">', '<c r="A1" t="b" s="1">'),
                  **replaced("xl/_rels/workbook.xml.rels", "</Relationships>",
                             '<Relationship Id="rId2" Type="%sstyles" Target="styles.xml"/></Relationships>' % T)}
        with file_result(styled) as whole, tempfile.TemporaryDirectory() as folder:
            self.assertEqual(book_from_xlsx(whole.path).sheets["S"].formats["A1"], "0.000")
            path = os.path.join(folder, "book.xlsx")
            with open(path, "wb") as out:
                out.write(damaged_sheet("xl/styles.xml", styled))
            sheet = book_from_xlsx(path).sheets["S"]
        self.assertEqual((sheet.cells["A1"], sheet.formats["A1"]), (("b", True), "General"))

    def test_each_difference_is_found_and_its_like_is_not(self):
        aspects = ("datesystem", "format", "hyperlink", "row", "drawing", "print")
        cases = [
            ("Booleans as Booleans", dict(cells={"A1": ("b", True)}), dict(cells={"A1": ("n", 1.0)}), "value"),
            ("numbers bit for bit", dict(cells={"A1": ("n", 0.1 + 0.2)}), dict(cells={"A1": ("n", 0.3)}), "value"),
            ("an empty text is a value", dict(cells={"A1": ("s", "")}), dict(cells={}), "value"),
            ("the intersection operator", dict(formulas={"A1": "SUM(A1:B2 B2:C3)"}),
             dict(formulas={"A1": "SUM(A1:B2B2:C3)"}), "formula"),
            ("blanks elsewhere in a formula", dict(formulas={"A1": "SUM( A1 , B2 )"}),
             dict(formulas={"A1": "SUM(A1,B2)"}), None),
            ("a link's location with one \"#\" more", dict(hyperlinks={"A1": link("", "#'R I'!A1")}),
             dict(hyperlinks={"A1": link("", "##'R I'!A1")}), "hyperlink"),
            ("a link's location as written", dict(hyperlinks={"A1": link("", "'R I'!$A$1")}),
             dict(hyperlinks={"A1": link("", "#R I!A1")}), None),
            ("a link over an area or over each of its cells", dict(hyperlinks={"D4:D5": link("http://h/a", "")},
                                                                    cells={"D5": ("s", "x")}),
             dict(hyperlinks={"D4": link("http://h/a", ""), "D5": link("http://h/a", "")}, cells={"D5": ("s", "x")}),
             None),
            ("a link over an area and one valued cell of it", dict(hyperlinks={"D4:D5": link("http://h/a", "")},
                                                                   cells={"D5": ("s", "x")}),
             dict(hyperlinks={"D4": link("http://h/a", "")}, cells={"D5": ("s", "x")}), "hyperlink"),
            ("a link over an area and its first cell, the other empty", dict(hyperlinks={"D4:D5": link("http://h/a", "")}),
             dict(hyperlinks={"D4": link("http://h/a", "")}), None),
            ("of two links over a cell, the later", dict(hyperlinks={"D4": link("http://h/a", ""),
                                                                     "D4:F4": link("http://h/b", "")}),
             dict(hyperlinks={"D4": link("http://h/b", "")}), None),
            ("and not the first", dict(hyperlinks={"D4": link("http://h/a", ""), "D4:F4": link("http://h/b", "")}),
             dict(hyperlinks={"D4": link("http://h/a", "")}), "hyperlink"),
            ("a link climbing to the root from the file's folder and from the save's, deeper",
             dict(hyperlinks={"A1": link("../../D:/a.mp3", "", "/k/0", "/in/book.xlsx")}),
             dict(hyperlinks={"A1": link("../../D:/a.mp3", "", "/k/0", "/k/0/lib.xlsx")}), None),
            ("a link climbing to the root and one to a folder under it",
             dict(hyperlinks={"A1": link("../../D:/a.mp3", "", "/k/0", "/k/0/book.xlsx")}),
             dict(hyperlinks={"A1": link("../D:/a.mp3", "", "/k/0", "/k/0/lib.xlsx")}), "hyperlink"),
            ("a link into the folder beside each document",
             dict(hyperlinks={"A1": link("../b/a.xlsx", "", "/x/in", "/x/in/book.xlsx")}),
             dict(hyperlinks={"A1": link("../b/a.xlsx", "", "/k/0", "/k/0/lib.xlsx")}), None),
            ("a row's height", dict(rows={4: 12.75}), dict(rows={4: 1651.0}), "row"),
            ("a row's height the other gives unmarked", dict(rows={4: 12.75}), dict(heights={4: 12.75}), None),
            ("another height the other gives unmarked", dict(rows={4: 12.75}), dict(heights={4: 15.0}), "row"),
            ("a row of the other's default height", dict(rows={4: 15.0}), dict(default_height=15.0), None),
            ("a row of another than the default height", dict(rows={4: 15.0}), dict(default_height=12.75), "row"),
            ("a row of a height the other does not tell", dict(rows={4: 15.0}), dict(), "row"),
            ("a number format", dict(cells={"A1": ("n", 1.0)}, formats={"A1": "d/m/yy"}),
             dict(cells={"A1": ("n", 1.0)}, formats={"A1": "General"}), "format"),
            ("a text box's text", dict(drawings=[("A1", "textbox", "boxed", "")]),
             dict(drawings=[("A1", "textbox", "", "")]), "drawing"),
            ("picture bytes", dict(drawings=[("A1", "picture", "", "ab")]),
             dict(drawings=[("A1", "picture", "", "cd")]), "drawing"),
            ("print settings", dict(print={"pageSetup": {}}), dict(print={"pageSetup": {"paperSize": "9"}}), "print"),
            ("a validation's cells in other areas", dict(validations={validation("I9:I12 J10:M12", "textLength", "300", "")}),
             dict(validations={validation("I10:M12 I9", "textLength", "300", "")}), None),
            ("a validation's cells by rows or columns", dict(validations={validation("E16:F17 F15", "date", "1", "")}),
             dict(validations={validation("E16:E17 F15:F17", "date", "1", "")}), None),
            ("a whole column or its cells", dict(validations={validation("B:C", "whole", "1", "")}),
             dict(validations={validation("B1:B1048576 C1:C1048576", "whole", "1", "")}), None),
            ("a validation over one cell more", dict(validations={validation("I9:I12 J10:M12", "textLength", "300", "")}),
             dict(validations={validation("I9:M12", "textLength", "300", "")}), ("validation", "validation")),
            ("another workbook's folder, an apostrophe doubled in it", dict(formulas={"A1": "'C:\\Mike''s\\[b.xls]S'!A1"}),
             dict(formulas={"A1": "'[b.xls]S'!A1"}), None),
            ("another workbook's file", dict(formulas={"A1": "'C:\\Mike''s\\[c.xls]S'!A1"}),
             dict(formulas={"A1": "'[b.xls]S'!A1"}), "formula"),
            ("a deleted reference into another workbook, unquoted", dict(formulas={"A1": "'C:\\d\\[b.xls]S'!#REF!+1"}),
             dict(formulas={"A1": "[b.xls]S!#REF!+1"}), None),
            ("one over several sheets of it, unquoted", dict(formulas={"A1": "'C:\\d\\[b.xls]S:T'!#REF!+1"}),
             dict(formulas={"A1": "[b.xls]S:T!#REF!+1"}), None),
        ]
        for what, a, b, kind in cases:
            with self.subTest(what):
                kinds = [d.kind for d in compare(book(**a), book(**b), "one", "other", aspects=aspects)]
                # A rule over other cells is one only in each read.
                self.assertEqual(kinds, list(kind) if isinstance(kind, tuple) else [kind] if kind else [])

    def test_the_date_system_and_print_areas(self):
        a, b = book(), book()
        a.date1904, b.date1904 = True, False
        a.names[("S", "_XLNM.PRINT_AREA")] = "S!$A$1:$B$2"
        self.assertEqual([d.kind for d in compare(a, b, "one", "other", aspects=("datesystem",))],
                         ["datesystem", "name"])
        self.assertEqual([d.kind for d in compare(a, b, "one", "other")], ["name"])

    def test_print_titles_are_their_rows_and_columns_in_either_order(self):
        cases = [("the rows first", "S!$1:$2,S!$C:$C", []), ("other rows", "S!$1:$3,S!$C:$C", ["name"]),
                 ("the same order in another name", "S!$1:$2,S!$C:$C", ["name"], "_XLNM.PRINT_AREA")]
        for what, titles, kinds, *name in cases:
            with self.subTest(what):
                a, b = book(), book()
                key = ("S", name[0] if name else "_XLNM.PRINT_TITLES")
                a.names[key], b.names[key] = "S!$C:$C,S!$1:$2", titles
                self.assertEqual([d.kind for d in compare(a, b, "one", "other")], kinds)

    def test_a_names_sheet_counts_the_chart_sheets_before_it(self):
        sheet = lambda name, **more: dict(name=name, cells=[], merged=[], validations=[], **more)
        data = dict(sheets=[sheet("Intro"), sheet("Figure", chartsheet=True), sheet("Buy")], date1904=False,
                    names=[dict(name="Area_MI", scope=2, builtin=8, hidden=False, formula="Buy!$A$1"),
                           dict(name="Wide", scope=-1, builtin=8, hidden=False, formula="Intro!$A$1")])
        self.assertEqual(book_from_json(data).names, {("Buy", "AREA_MI"): "Buy!$A$1", ("", "WIDE"): "Intro!$A$1"})

    def test_a_print_area_into_another_workbook_names_the_file_of_the_link(self):
        # An .xlsx save's names give another workbook by number, the print area as much as any other.
        data = dict(sheets=[dict(name="S", cells=[], merged=[], validations=[])], date1904=False,
                    links=[dict(target="file:///C:/dir/b.xls")],
                    names=[dict(name="_xlnm.Print_Area", scope=0, builtin=4, hidden=False, formula="[1]T!$A$1:$B$2"),
                           dict(name="Far", scope=-1, builtin=8, hidden=False, formula="[1]T!$C$3")])
        self.assertEqual(book_from_json(data).names, {("S", "_XLNM.PRINT_AREA"): "[b.xls]T!$A$1:$B$2",
                                                      ("", "FAR"): "[b.xls]T!$C$3"})

    def test_a_linked_books_apostrophe_is_doubled_inside_the_quotes_of_a_reference(self):
        # The save gives the book by number; by its file name, inside quotes, the name's apostrophe is
        # doubled as the library writes it from the file, else the quotes end at it.
        file_read = "'C:\\P38\\[Nombre d''affiche.xls]#REF'!#REF!"
        cases = [("a deleted reference", "'[1]#REF'!#REF!", []), ("a cell of a sheet", "'[1]Feuil 1'!$A$1", ["name"]),
                 ("the cell of the file's", "'[1]Feuil 1'!$A$1", [], "'C:\\P38\\[Nombre d''affiche.xls]Feuil 1'!$A$1")]
        for what, saved, kinds, *read in cases:
            with self.subTest(what):
                data = dict(sheets=[dict(name="S", cells=[], merged=[], validations=[])], date1904=False,
                            links=[dict(target="file:///C:\\P38\\Nombre d'affiche.xls")],
                            names=[dict(name="A", scope=-1, builtin=8, hidden=False, formula=saved)])
                a = book()
                a.names[("", "A")] = read[0] if read else file_read
                self.assertEqual([d.kind for d in compare(a, book_from_json(data), "lib", "save")], kinds)

    def test_cells_taking_a_volatile_cells_value_are_volatile(self):
        # E5 =NOW(); D163 and D165 take its value, G1 through a name, H1 over an area, sheet T's K1 from
        # another sheet; F1, T's E5 and J1 do not.
        formulas = {"E5": "NOW()", "D163": "E5", "D165": "D163*1", "G1": "Moment+1", "H1": "SUM(D160:D170)",
                    "F1": "A1", "J1": "T!E5"}
        cells = lambda texts: [dict(ref=ref, type="formula", formula=text, result_type="number", value=1.0)  # noqa: E731
                               for ref, text in texts.items()]
        data = dict(sheets=[dict(name="S", cells=cells(formulas), merged=[], validations=[]),
                            dict(name="T", cells=cells({"K1": "+'S'!D165", "E5": "A1"}), merged=[], validations=[])],
                    date1904=False, names=[dict(name="Moment", scope=-1, builtin=8, hidden=False, formula="S!$E$5")])
        b = book_from_json(data)
        self.assertEqual((b.sheets["S"].volatile, b.sheets["T"].volatile),
                         ({"E5", "D163", "D165", "G1", "H1"}, {"K1"}))

    def test_a_packages_print_area_into_another_workbook_names_the_file_of_the_link(self):
        changes = {
            "xl/workbook.xml": PARTS["xl/workbook.xml"].replace(
                "</sheets>", '</sheets><externalReferences><externalReference r:id="rId9"/></externalReferences>').replace(
                "</definedNames>", '<definedName name="_xlnm.Print_Area">\'[1]Pivots 2004 \'!$A$1:$G$98</definedName>'
                                   '<definedName name="Far">[1]T!$C$3</definedName></definedNames>'),
            "xl/_rels/workbook.xml.rels": PARTS["xl/_rels/workbook.xml.rels"].replace(
                "</Relationships>", '<Relationship Id="rId9" Type="%sexternalLink" Target="externalLinks/externalLink1.xml"/>'
                                    "</Relationships>" % T),
            "xl/externalLinks/externalLink1.xml": '<externalLink xmlns="%s" xmlns:r="%s"><externalBook r:id="rId1"/>'
                                                  "</externalLink>" % (M, R),
            "xl/externalLinks/_rels/externalLink1.xml.rels":
                '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%sexternalLinkPath" TargetMode="External" '
                'Target="file:///C:/dir/p.xls"/></Relationships>' % (P, T)}
        names = book_from_xlsx(package(changes)).names
        self.assertEqual((names[("", "_XLNM.PRINT_AREA")], names[("", "FAR")]),
                         ("'[p.xls]Pivots 2004 '!$A$1:$G$98", "[p.xls]T!$C$3"))

    def test_numbers_are_compared_whole_where_a_referee_reads_them_so(self):
        # LibreOffice's export holds 15 digits: the file's own number, as xlrd or the package gives it, holds
        # what is lost below them.
        from corpus_check.stages.read import whole_numbers
        third, cut = 1 / 3, float("%.15g" % (1 / 3))
        xlsx = replaced("xl/worksheets/sheet1.xml", '<c r="A1" t="b"><v>1</v></c>', '<c r="A1"><v>%r</v></c>' % third)
        cases = [("an .xlsx number whole", "xlsx", third, set(), []),
                 ("an .xlsx number cut to 15 digits", "xlsx", cut, set(), ["file %.17g, lib %.17g" % (third, cut)]),
                 ("a cell LibreOffice's read found otherwise already", "xlsx", cut, {"'S'!A1"}, []),
                 ("an .xls number whole", "xls", third, set(), []),
                 ("an .xls number cut to 15 digits", "xls", cut, set(), ["xlrd %.17g, lib %.17g" % (third, cut)]),
                 ("a text where the file holds a number", "xls", "0.333", set(), []),
                 ("a file xlrd refuses", "refused", cut, set(), [])]
        for what, kind, held, reported, found in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                if kind == "xlsx":
                    path = os.path.join(folder, "book.xlsx")
                    with open(path, "wb") as out:
                        out.write(package(xlsx).getvalue())
                elif kind == "xls":
                    path = raw_xls(folder, "book.xls", rec(0x0203, struct.pack("<HHHd", 0, 0, 0, third)))
                else:
                    path = os.path.join(folder, "book.xls")
                    with open(path, "wb") as out:
                        out.write(b"no workbook")
                fr = FileResult(path, os.path.basename(path))
                lib = book(cells={"A1": ("s", held) if isinstance(held, str) else ("n", held)})
                got = whole_numbers(fr, lib, reported)
                self.assertEqual([d.detail for d in got], found)
                self.assertTrue(all(d.kind == "value" and d.where == "'S'!A1" for d in got))

    def test_a_name_without_a_formula_the_file_lacks_is_no_name_the_same(self):
        # A name the read made that the file does not hold differs from no name, unless a formula of the read
        # calls it (an .xlsx formula calling a name the file lacks makes one, as an .xls holds it); a link's
        # address naming it calls nothing.
        def read(names, formula, address):
            return {"sheets": [{"name": "S", "cells": [{"ref": "A1", "type": "formula", "result_type": "number",
                                                        "value": 2, "formula": formula}],
                                "hyperlinks": [{"ref": "B1", "address": address, "location": ""}]}],
                    "names": [{"name": n, "scope": -1, "formula": ""} for n in names], "warnings": []}
        cases = [("made by a link", ["Book1.xlsx"], "1+1", "Book1.xlsx", ["BOOK1.XLSX"]),
                 ("called by a formula", ["Rate"], "rate*2", "", []),
                 ("called as a function the engine lacks", ["_xlfn.ISFORMULA"], "ISFORMULA(A1)", "", []),
                 ("another name called", ["Rate"], "Rates*2", "", ["RATE"]),
                 ("held by the file without a formula", ["Kept"], "1", "", []),
                 ("none", [], "1", "Book1.xlsx", [])]
        changes = replaced("xl/workbook.xml", "</definedNames>", '<definedName name="Kept"/></definedNames>')
        for what, names, formula, address, found in cases:
            with self.subTest(what), file_result(changes) as fr:
                data = read(names, formula, address)
                diffs = read_stage.names_made(fr, data, book_from_json(data))
                self.assertEqual([d.where for d in diffs], found)
                self.assertTrue(all(d.kind == "name" for d in diffs))

    def test_the_workbooks_protection_is_compared(self):
        from corpus_check.referees.openpyxl_side import book_from_openpyxl, openpyxl_read
        locked = replaced("xl/workbook.xml", "<sheets>",
                          '<workbookProtection workbookPassword="CC3D" lockStructure="1"/><sheets>')
        windows = replaced("xl/workbook.xml", "<sheets>", '<workbookProtection lockWindows="true"/><sheets>')
        with tempfile.TemporaryDirectory() as folder:
            books = {}
            for what, changes in (("open", None), ("locked", locked), ("windows", windows)):
                path = os.path.join(folder, what + ".xlsx")
                with open(path, "wb") as out:
                    out.write(package(changes).getvalue())
                books[what] = (book_from_xlsx(path), book_from_openpyxl(json.loads(json.dumps(openpyxl_read(path)))))
        self.assertEqual(books["locked"][0].protection, books["locked"][1].protection)
        self.assertEqual(books["windows"][0].protection, books["windows"][1].protection)
        for a, b, found in (("open", "open", []), ("locked", "locked", []),
                            ("open", "locked", ["LO unprotected, save lockStructure=1,lockWindows=0,password=1"]),
                            ("locked", "windows", ["LO lockStructure=1,lockWindows=0,password=1, save "
                                                   "lockStructure=0,lockWindows=1,password=0"])):
            with self.subTest(a + " against " + b):
                got = [d for d in compare(books[a][0], books[b][0], "LO", "save") if d.kind == "protection"]
                self.assertEqual([d.detail for d in got], found)
                self.assertTrue(all(d.where == "" for d in got))
        # A reader that tells nothing of the workbook's protection is not compared: LibreOffice's export
        # writes no structure lock, whatever the workbook has.
        self.assertEqual([d for d in compare(Book(), books["locked"][0], "lib", "save") if d.kind == "protection"], [])
        from corpus_check.referees.libreoffice import book_from_xlsx as lo_read
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "lo.xlsx")
            with open(path, "wb") as out:
                out.write(package(locked).getvalue())
            self.assertIsNone(lo_read(path).protection)

    def test_the_workbooks_protection_is_compared_with_the_files_own_at_the_saves(self):
        from corpus_check.stages import lib_save, openpyxl_stage
        protect, password = rec(0x0012, b"\x01\x00"), rec(0x0013, b"\xeb\xcb")
        for what, kept, found in (("kept", protect + password, []),
                                  ("lost by the .xls save", b"", ["file lockStructure=1,lockWindows=0,password=1, "
                                                                  "save unprotected"])):
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                fr = FileResult(raw_xls(folder, "book.xls", b"", protect + password), "book.xls")
                fr.lib_book = Book()
                ctx = types.SimpleNamespace(saves={"xls": raw_xls(folder, "lib.xls", b"", kept)}, limits=[],
                                            lib={"read": types.SimpleNamespace(status="ok", json={"sheets": []}),
                                                 "xls-lib": types.SimpleNamespace(status="ok", json={"sheets": []})})
                lib_save.run(fr, ctx)
                self.assertEqual([d.detail for d, _ in fr.diffs.get("xls-lib", []) if d.kind == "protection"], found)
        with tempfile.TemporaryDirectory() as folder:
            fr = FileResult(raw_xls(folder, "book.xls", b"", protect + password), "book.xls")
            self.assertEqual(openpyxl_stage.file_book_protection(fr),
                             frozenset({("lockStructure", "1"), ("lockWindows", "0"), ("password", "1")}))
        with file_result(replaced("xl/workbook.xml", "<sheets>", '<workbookProtection lockWindows="1"/><sheets>')) as fr:
            self.assertEqual(openpyxl_stage.file_book_protection(fr),
                             frozenset({("lockStructure", "0"), ("lockWindows", "1"), ("password", "0")}))

    def test_the_workbooks_protection_of_an_xls_is_read_from_its_records(self):
        from corpus_check.referees.xlrd_side import xls_book_protection
        protect, windows, password = rec(0x0012, b"\x01\x00"), rec(0x0019, b"\x01\x00"), rec(0x0013, b"\xeb\xcb")
        cases = [("none", b"", frozenset()),
                 ("the structure with a password", protect + password,
                  frozenset({("lockStructure", "1"), ("lockWindows", "0"), ("password", "1")})),
                 ("the windows, no password", windows + rec(0x0013, b"\x00\x00"),
                  frozenset({("lockStructure", "0"), ("lockWindows", "1"), ("password", "0")})),
                 ("records saying no", rec(0x0012, b"\x00\x00") + rec(0x0019, b"\x00\x00"), frozenset())]
        for what, records, expected in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                self.assertEqual(xls_book_protection(raw_xls(folder, "book.xls", b"", records)), expected)
        self.assertIsNone(xls_book_protection(os.path.join(tempfile.gettempdir(), "no-such-book.xls")))
        # A BIFF4 worksheet file's PROTECT protects its one sheet.
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "sheet.xls")
            with open(path, "wb") as out:
                out.write(rec(0x0409, struct.pack("<HHH", 0, 0x10, 0)) + protect + rec(0x000A, b""))
            self.assertIsNone(xls_book_protection(path))

    def test_format_classes(self):
        for code, cls in (("General", "general"), ("0.00", "number"), ("m/d/yy", "date"), ("h:mm", "time"),
                          ("d-mmm-yy h:mm", "datetime"), ("[h]:mm:ss", "time"), ("0%", "percent"),
                          ("0.00E+00", "scientific"), ("# ?/?", "fraction"), ("@", "text"),
                          ('[$-409]mmmm d, yyyy', "date"), ('#,##0 "m"', "number")):
            with self.subTest(code):
                self.assertEqual(format_class(code), cls)


class Warnings(unittest.TestCase):
    def test_a_warning_excuses_only_the_cell_or_object_it_names_with_its_cause(self):
        value = Difference("value", "'Data'!B7", "LO 1, lib 2")
        formula = Difference("formula", "'Data'!B7", "LO =A1, lib =A2")
        dates = Difference("datesystem", "", "LO 1900, lib 1904")
        link_ = Difference("hyperlink", "'Data'!C3", "LO x, lib y")
        pictures = Difference("drawing", "'Data'!", "LO 2 pictures, lib 1")
        shape = Difference("drawing", "'Data'!D4", "shape only in LO's read")
        margins = Difference("print", "'Macro1'!pageMargins", "file {'left': '0.75'}, save None")
        cases = [
            (value, 'W1: cell B7 of sheet "Data" is read as 2', True),
            (value, 'W1: a value of sheet "Data" is read otherwise', False),
            (value, 'W1: cell B70 of sheet "Data" is read as 2', False),
            (value, 'W1: cell B7 of sheet "Other" is read as 2', False),
            (value, 'W1: Cell record 0x0002 of sheet "Data" at B7 is not read: its format is that of cell format 70, '
             "which the file does not define: it has the default format", False),
            (value, 'W1: Cell record 0x0203 of sheet "Data" at B7 is not read: its number format 200 is not defined '
             "by the file: it has the default format", False),
            (value, 'W1: The formula of cell B7 of sheet "Data" does not decode (x): written as its value without the '
             "formula", True),
            (formula, 'W1: cell B7 of sheet "Data" is read as 2', False),
            (formula, 'W1: The formula of cell B7 of sheet "Data" does not decode (x): written as its value without '
             "the formula", True),
            (formula, 'W1: Cell record 0x0006 of sheet "Data" at B7 is not read: it is damaged (short)', True),
            (dates, 'W1: cell B7 of sheet "Data" holds the date 1904-01-01', False),
            (dates, "W1: the workbook's 1904 record holds 2: it is read in the 1904 date system", True),
            (Difference("datesystem", "", "LO 1904, lib 1900"),
             "W1: the workbook's 1904 record holds 2: it is read in the 1904 date system", False),
            (link_, 'W2: the link of cell C3 of sheet "Data" is left out', True),
            (link_, 'W2: cell C3 of sheet "Data" is read as text', False),
            (pictures, 'W3: a picture of sheet "Data" is left out', True),
            (pictures, "W3: Image error", False),
            (shape, 'W5: the group of shapes of object 3 of sheet "Data" over B2:D5 is left out', True),
            (shape, 'W5: the group of shapes of object 3 of sheet "Data" over B2:C5 is left out', False),
            (shape, 'W5: the group of shapes of object 3 of sheet "Data" over D4 is left out', True),
            (shape, 'W5: cell D4 of sheet "Data" over B2:D5 is read as 2', False),
            (Difference("package", "xl/drawings/drawing1.xml", "no relationship reaches it"),
             "W4: xl/drawings/drawing1.xml left out", False),
            (margins, 'W6: Sheet "Macro1" is a part of type "xlMacrosheet", which is not read: the sheet reads '
             "without its cells and page settings", True),
            (margins, 'W6: Sheet "Macro1" has a picture in its header, which is left out', False),
            (margins, 'W6: Sheet "Macro2" is not read: the sheet reads without its page settings', False),
            (margins, 'W6: The workbook: the substream of sheet "Macro1" begins with record 0xEBFF where its BOF '
             "belongs: its records are passed over and the sheet is left empty", True),
            (margins, 'W6: The workbook ends before sheet "Macro1": what it held is lost', True),
            (margins, 'W6: The workbook ends before sheet "Macro10": what it held is lost', False),
            (Difference("drawing", "'Dialog1'!A1", 'shape "Cancel" only in LO\'s read'),
             'W7: Sheet "Dialog1" is a part of type "dialogsheet", which is not read: the sheet reads without its '
             "dialog", True),
            (Difference("drawing", "'Dialog1'!A1", 'shape "Cancel" only in LO\'s read'),
             'W7: Sheet "Dialog10" is a part of type "dialogsheet", which is not read: the sheet reads without its '
             "dialog", False),
            (Difference("drawing", "'Dialog1'!A1", 'shape "Cancel" only in LO\'s read'),
             'W7: Sheet "Dialog1" has a note in its header, which is left out', False),
            (Difference("value", "'Macro Sheet'!A1", 'LO "text", lib nothing'),
             'W9: Sheet "Macro Sheet" is a part of type "xlMacrosheet", which is not read: the sheet reads without its '
             "cells and page settings", True),
            (Difference("value", "'Macro Sheet'!A1", 'LO "text", lib nothing'),
             'W9: Sheet "Macro" is a part of type "xlMacrosheet", which is not read: the sheet reads without its '
             "cells", False),
            (Difference("drawing", "'Data'!A1", 'shape "Text" only in LO\'s read'),
             'W8: The VML drawing of sheet "Data" part can not be read: Syntax error in XML; it is left out, and the '
             "sheet's notes take the standard note shape", True),
            (Difference("drawing", "'Data'!A1", 'shape "Text" only in LO\'s read'),
             'W8: The VML drawing of sheet "Other" part can not be read: Syntax error in XML; it is left out', False),
            (Difference("drawing", "'Data'!A1", 'shape "Text" only in save\'s read'),
             'W8: The VML drawing of sheet "Data" part can not be read: Syntax error in XML; it is left out', False),
            (Difference("drawing", "'Data'!A7", "picture picture 800177451000 only in LO's read"),
             'W10: The drawing of sheet "Data" does not read (Error on reading shape #59: Expected record missing: '
             "OBJ): its notes, pictures and charts are left out of the workbook; an .xls save writes its records as "
             "they were", True),
            (Difference("drawing", "'Data'!A7", "picture picture 800177451000 only in LO's read"),
             'W10: The drawing of sheet "Other" does not read (Error on reading shape #59: Expected record missing: '
             "OBJ): its notes, pictures and charts are left out of the workbook", False),
            (Difference("drawing", "'Data'!A7", "picture picture 800177451000 only in save's read"),
             'W10: The drawing of sheet "Data" does not read (Error on reading shape #59: Expected record missing: '
             "OBJ): its notes, pictures and charts are left out of the workbook", False),
        ]
        for d, w, excused in cases:
            with self.subTest(w):
                self.assertEqual(names_difference(w, d), excused)

    def test_a_name_of_an_old_worksheet_file_left_out_is_the_one_sheets(self):
        # LibreOffice gives a name of a BIFF2 to BIFF4 worksheet file to its sheet; the warning names the file's.
        warning = ('W2002: The file "b.xls": the defined name "Print_Area_MI" of this BIFF3 file is left out (the names'
                   ' of BIFF2 to BIFF4 files are not read)')
        cases = [("the sheet's name", 3, ["Sheet1"], "'Sheet1'!PRINT_AREA_MI", True),
                 ("the workbook's", 4, ["Sheet1"], "PRINT_AREA_MI", True),
                 ("another name", 3, ["Sheet1"], "'Sheet1'!PRINT_AREA", False),
                 ("a workbook of several sheets", 4, ["Sheet1", "Sheet2"], "'Sheet1'!PRINT_AREA_MI", False),
                 ("a file of a later version", 5, ["Sheet1"], "'Sheet1'!PRINT_AREA_MI", False)]
        for what, version, sheets, where, excused in cases:
            with self.subTest(what):
                fr = FileResult("b.xls", "b.xls")
                fr.version, fr.lib_book, fr.read_warnings = version, Book(), [warning]
                fr.lib_book.sheets = {s: Sheet() for s in sheets}
                d = Difference("name", where, "LO Sheet1!$A$1:$J$36, lib None")
                self.assertEqual(bool(fr.warned("read", d, [])), excused)

    def test_a_function_a_warning_names_excuses_the_cells_that_call_it(self):
        # And the cells whose formulas take their values from such a cell of the workbook, through others and
        # other sheets too.
        lib = book(formulas={"C3": "NumFmt(B3)", "D3": "SUM(B3)", "E3": "NumFmtX(B3)", "F3": "B3+NUMFMT (B3)",
                             "H3": "E3=C3", "I3": "IF(H3,1,$D$3)", "J3": "'T'!C3+D3", "K3": "T!B2:$C$3", "L3": "K3+L3",
                             "M3": "SUM(C3:D4)", "N3": "SUM(A1:C3)", "O3": "T!C4+T!D3", "P3": "'It''s'!B2*2",
                             "Q3": "U!C3", "R3": "T!B1:B2"})
        lib.sheets["T"] = Sheet()
        lib.sheets["T"].formulas = {"C3": "1+NumFmt(A1)", "C4": "2", "D3": "C4", "A1": "C3"}
        lib.sheets["It's"] = Sheet()
        lib.sheets["It's"].formulas = {"B2": "T!D3+T!A1"}
        w = ('W2002: The workbook\'s macro project (vbaProject.bin) is left out of "x.xlsx": function "NumFmt" in '
             "'S'!C3 and 1 more")
        for ref, excused in (("C3", True), ("D3", False), ("E3", False), ("F3", True), ("G3", False), ("H3", True),
                             ("I3", True), ("J3", True), ("K3", True), ("L3", True), ("M3", True), ("N3", True),
                             ("O3", False), ("P3", True), ("Q3", False), ("R3", False)):
            with self.subTest(ref):
                self.assertEqual(names_called_function(w, Difference("error", "'S'!" + ref, "LO 1, save #NAME?"), lib),
                                 excused)


    def test_objects_only_a_choice_holds_are_those_the_warning_counts(self):
        # Two check boxes only a choice holds, one of them in an anchor holding the alternate content; a
        # shape with its fallback; the warning names the first box and counts the other.
        box = ('<xdr:sp><xdr:nvSpPr><xdr:cNvPr id="%d" name="Check Box %d"/><xdr:cNvSpPr/></xdr:nvSpPr></xdr:sp>')
        spot = ('<xdr:from><xdr:col>%d</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>%d</xdr:row><xdr:rowOff>0'
                '</xdr:rowOff></xdr:from>')
        ac = '<mc:AlternateContent xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006">'
        anchors = (ac + '<mc:Choice xmlns:a14="urn:a14" Requires="a14"><xdr:oneCellAnchor>' + spot % (2, 6) +
                   box % (7, 7) + '</xdr:oneCellAnchor></mc:Choice></mc:AlternateContent>'
                   '<xdr:oneCellAnchor>' + spot % (3, 0) + ac + '<mc:Choice xmlns:a14="urn:a14" Requires="a14">' +
                   box % (8, 8) + '</mc:Choice><mc:Fallback/></mc:AlternateContent></xdr:oneCellAnchor>' + ac +
                   '<mc:Choice xmlns:a14="urn:a14" Requires="a14"><xdr:oneCellAnchor>' + spot % (4, 0) +
                   box % (9, 9) + '</xdr:oneCellAnchor></mc:Choice><mc:Fallback><xdr:oneCellAnchor>' + spot % (4, 0) +
                   box % (9, 9) + '</xdr:oneCellAnchor></mc:Fallback></mc:AlternateContent>')
        drawing = {"xl/drawings/drawing1.xml": PARTS["xl/drawings/drawing1.xml"].replace("</xdr:wsDr>",
                                                                                          anchors + "</xdr:wsDr>")}
        told = ('W2002: The drawing of sheet "S" part holds content the reader does not know, left out: Row 0: '
                'Drawing object "Check Box 7" that only mc:Choice Requires="a14" holds (no fallback) left out and 1 '
                'more')
        cases = [("a box at its anchor", told, "C7", "shape only in file's read", True),
                 ("a box in an anchor holding the choice", told, "D1", "shape only in file's read", True),
                 ("a shape its fallback holds", told, "E1", "shape only in file's read", False),
                 ("another sheet's warning", told.replace('"S"', '"T"'), "C7", "shape only in file's read", False),
                 ("an object the save has more", told, "C7", "shape only in save's read", False)]
        for what, w, ref, detail, excused in cases:
            with self.subTest(what), file_result(drawing, "boxes.xlsx") as fr:
                fr.read_warnings = [w]
                self.assertEqual(bool(fr.warned("xlsx-pkg", Difference("drawing", "'S'!" + ref, detail), [])),
                                 excused)


    def test_shapes_of_a_group_the_save_leaves_out_are_those_libreoffice_anchors_in_a_group_over_its_cells(self):
        spot = ('<xdr:%s><xdr:col>%d</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>%d</xdr:row><xdr:rowOff>0'
                '</xdr:rowOff></xdr:%s>')
        group = ('<xdr:twoCellAnchor>' + spot % ("from", 0, 0, "from") + spot % ("to", 4, 6, "to") +
                 '<xdr:grpSp><xdr:sp><xdr:nvSpPr><xdr:cNvPr id="3" name="AutoShape 7"/><xdr:cNvSpPr/></xdr:nvSpPr>'
                 '</xdr:sp></xdr:grpSp><xdr:clientData/></xdr:twoCellAnchor>')
        shape = ('<xdr:twoCellAnchor>' + spot % ("from", 0, 0, "from") + spot % ("to", 2, 2, "to") +
                 '<xdr:sp><xdr:nvSpPr><xdr:cNvPr id="9" name="Line 9"/><xdr:cNvSpPr/></xdr:nvSpPr></xdr:sp>'
                 '<xdr:clientData/></xdr:twoCellAnchor>')
        told = ('W2002: The .xlsx save leaves out the group of shapes of object 1 of sheet "S" over A3:G3, which an '
                '.xls save keeps')
        only = "shape only in LO's read"
        cases = [("a group LibreOffice anchors above the warning's cells", group, told, only, True),
                 ("a group over other cells", group, told.replace("A3:G3", "H9:J9"), only, False),
                 ("a shape of no group at that anchor too", group + shape, told, only, False),
                 ("another sheet's group", group, told.replace('"S"', '"T"'), only, False),
                 ("a shape the save has more", group, told, "shape only in save's read", False)]
        for what, anchors, w, detail, excused in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                fr = FileResult(os.path.join(folder, "book.xls"), "book.xls")
                fr.lo_export = os.path.join(folder, "lo-file.xlsx")
                with open(fr.lo_export, "wb") as out:
                    out.write(package({"xl/drawings/drawing1.xml": PARTS["xl/drawings/drawing1.xml"].replace(
                        "</xdr:wsDr>", anchors + "</xdr:wsDr>")}).getvalue())
                self.assertEqual(fr.tells_group_left_out(w, Difference("drawing", "'S'!A1", detail)), excused)


class FileOwn(unittest.TestCase):
    def test_a_save_xlrd_refuses_is_the_files_own_only_where_it_refuses_the_file_alike(self):
        filepass = rec(0x002F, struct.pack("<HHH", 1, 1, 1) + bytes(48))
        said = "xlrd does not open the save: XLRDError: Workbook is encrypted"
        cases = [("an encrypted file, its save encrypted alike", filepass, said, True),
                 ("a file xlrd opens", b"", said, False),
                 ("another error for the save", filepass, "xlrd does not open the save: XLRDError: Unsupported format",
                  False)]
        for what, globals_, detail, excused in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                fr = FileResult(raw_xls(folder, "book.xls", b"", globals_), "book.xls")
                self.assertEqual(bool(accepted(fr, "xls-xlrd", Difference("refused", "", detail))), excused)

    def test_a_package_fault_is_the_files_own_only_where_the_file_has_it_in_that_part(self):
        # The file names a relationship its part has not; the save keeps that part and adds a fault.
        dangling = replaced("xl/drawings/drawing1.xml", "<xdr:pic>",
                            '<xdr:sp><xdr:nvSpPr><xdr:cNvPr id="9" name="x"><a:hlinkClick r:id="rId8"/>'
                            '</xdr:cNvPr></xdr:nvSpPr></xdr:sp><xdr:pic>')
        saved = dict(dangling)
        saved["xl/worksheets/sheet1.xml"] = PARTS["xl/worksheets/sheet1.xml"].replace('r:id="rId2"', 'r:id="rId5"')
        with tempfile.TemporaryDirectory() as folder:
            paths = {}
            for name, changes in (("file.xlsx", dangling), ("lib.xlsx", saved)):
                paths[name] = os.path.join(folder, name)
                with open(paths[name], "wb") as out:
                    out.write(package(changes).getvalue())
            fr = FileResult(paths["file.xlsx"], "file.xlsx")
            ctx = types.SimpleNamespace(saves={"xlsx": paths["lib.xlsx"]}, limits=[])
            package_stage.run(fr, ctx)
        found = {(d.where, warned.split(":")[0] if warned else None)
                 for d, warned in fr.diffs["xlsx-pkg"] if d.kind == "package"}
        self.assertEqual(found, {("xl/drawings/drawing1.xml", "the file's own"),
                                 ("xl/worksheets/sheet1.xml", None)})

    def test_a_damaged_file_is_read_as_far_as_it_reads_and_the_stage_judges_the_save(self):
        # The check's own read of a damaged file failed the stage, whose subject is the save's package.
        whole = package().getvalue()
        no_directory = whole[:whole.find(b"PK\x01\x02")]  # the parts' own headers only
        types_part = PARTS["[Content_Types].xml"]
        without_drawing = {"xl/drawings/drawing1.xml": None, "xl/drawings/_rels/drawing1.xml.rels": None,
                           "xl/media/image1.png": None,
                           "[Content_Types].xml": types_part[:types_part.index('<Override PartName="/xl/drawings')]
                           + "</Types>",
                           **replaced("xl/worksheets/sheet1.xml", '<drawing r:id="rId1"/>', ""),
                           **replaced("xl/worksheets/_rels/sheet1.xml.rels",
                                      '<Relationship Id="rId1" Type="%sdrawing" Target="../drawings/drawing1.xml"/>'
                                      % T, "")}
        objects = {("drawing", "'S'!B3", "picture picture 6fe07074d8c6 only in %s's read"),
                   ("drawing", "'S'!A5", 'textbox "boxed" only in %s\'s read')}
        cases = [
            ("the package's relationships damaged", damaged_sheet("_rels/.rels"), package(), set()),
            ("the drawing damaged, left out by the save", damaged_sheet("xl/drawings/drawing1.xml"),
             package(without_drawing), set()),
            ("no directory", no_directory, package(), set()),
            ("no directory, a save with a fault", no_directory,
             package(replaced("xl/worksheets/sheet1.xml", 'r:id="rId2"', 'r:id="rId5"')),
             {("package", "xl/worksheets/sheet1.xml", 'id="rId5" on hyperlink names no relationship of the part')}),
            ("a save whose drawing is damaged", whole, damaged_sheet("xl/drawings/drawing1.xml"),
             {("package", "xl/drawings/drawing1.xml", "data is damaged: Bad CRC-32 for file "
                                                      "'xl/drawings/drawing1.xml'"),
              ("package", "xl/worksheets/sheet1.xml", 'id="rId1" on drawing names xl/drawings/drawing1.xml, which holds '
               "other content than xl/drawings/drawing1.xml, which the file's reference names")}
             | {(k, w, d % "file") for k, w, d in objects}),
            ("the drawing damaged, kept by the save", damaged_sheet("xl/drawings/drawing1.xml"), package(),
             {(k, w, d % "save") for k, w, d in objects}),
        ]
        for what, original, save, expected in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                paths = {}
                for name, data in (("file.xlsx", original), ("lib.xlsx", save)):
                    paths[name] = os.path.join(folder, name)
                    with open(paths[name], "wb") as out:
                        out.write(data if isinstance(data, bytes) else data.getvalue())
                fr = FileResult(paths["file.xlsx"], "file.xlsx")
                package_stage.run(fr, types.SimpleNamespace(saves={"xlsx": paths["lib.xlsx"]}, limits=[]))
                found = {(d.kind, d.where, d.detail) for d, warned in fr.diffs.get("xlsx-pkg", []) if not warned}
                self.assertEqual(found, expected)

    def test_a_save_openpyxl_refuses_is_the_files_own_only_where_it_refuses_the_file_alike(self):
        sideways = replaced("xl/worksheets/sheet1.xml", 'orientation="landscape"', 'orientation="sideways"')
        error = "openpyxl: ValueError: Value must be one of {'default', 'landscape', 'portrait'} (the save)"
        cases = [("the file refused with the save's error", sideways, error, True),
                 ("the values of the error in another order", sideways, error.replace("'default', 'landscape', "
                                                                                      "'portrait'", "'portrait', "
                                                                                      "'default', 'landscape'"), True),
                 ("the file refused with another error", sideways, "openpyxl: KeyError: 'x' (the save)", False),
                 ("a file openpyxl reads", {}, error, False)]
        for what, changes, detail, excused in cases:
            with self.subTest(what), file_result(changes) as fr:
                self.assertEqual(bool(accepted(fr, "xlsx-opx", Difference("refused", "", detail))), excused)


def xlrd_with_a1(ctype, value):
    """xlrd's read of an .xls file whose one sheet S holds A1 alone."""
    sheet = types.SimpleNamespace(nrows=1, ncols=1, cell=lambda row, col: types.SimpleNamespace(ctype=ctype,
                                                                                               value=value))
    return types.SimpleNamespace(sheet_names=lambda: ["S"], sheet_by_name=lambda name: sheet)


class LibreOfficeOwn(unittest.TestCase):
    def test_standard_margins_excuse_only_a_sheet_without_margins(self):
        lo = "LO {'left': '0.747917', 'right': '0.747917', 'top': '0.984028', 'bottom': '0.984028'}"
        standard = lo + ", save {'left': '0.7', 'right': '0.7', 'top': '0.75', 'bottom': '0.75', 'header': '0.5'}"
        other = lo + ", save {'left': '0.5', 'right': '0.7', 'top': '0.75', 'bottom': '0.75'}"
        cases = [("a sheet without margins, saved with the standard ones", {}, standard, True),
                 ("other margins in the save", {}, other, False),
                 ("margins of the sheet's own", {"pageMargins": {"left": "1"}}, standard, False)]
        for what, printed, detail, excused in cases:
            with self.subTest(what):
                fr = FileResult("book.xlsx", "book.xlsx")
                fr.file_book = book(print=printed)
                self.assertEqual(bool(accepted(fr, "xlsx", Difference("print", "'S'!pageMargins", detail))), excused)


    def test_a_boolean_read_as_a_number_is_excused_only_where_file_and_save_hold_that_boolean(self):
        import xlrd
        boolean, number = xlrd.XL_CELL_BOOLEAN, xlrd.XL_CELL_NUMBER
        cases = [("the Boolean of the file, saved as one", (boolean, 0), ("b", False), "LO FALSE, save 0", True),
                 ("TRUE likewise", (boolean, 1), ("b", True), "LO TRUE, save 1", True),
                 ("a number in the save", (boolean, 0), ("n", 0.0), "LO FALSE, save 0", False),
                 ("a number in the file", (number, 0.0), ("b", False), "LO FALSE, save 0", False),
                 ("another value", (boolean, 1), ("b", True), "LO FALSE, save 0", False)]
        for what, cached, saved, detail, excused in cases:
            with self.subTest(what):
                fr = FileResult("book.xls", "book.xls")
                fr.xlsx_save = "lib.xlsx"
                fr.save_book = book(cells={"A1": saved})
                fr.xlrd_values = xlrd_with_a1(*cached)
                self.assertEqual(bool(accepted(fr, "xlsx", Difference("value", "'S'!A1", detail))), excused)

    def test_names_into_other_workbooks_are_excused_only_as_the_files_tables_give_them(self):
        # The file's tables as xlrd reads them: a.xls (sheets North and South) and the workbook itself; the
        # entries South of a.xls, a sheet of a.xls that is gone, and the workbook's first sheet; names
        # through them by a 3-D reference (0x3A) or a deleted one (0x3C).
        # Besides, d'x.xls (a quote in its name) and a URL, whose length follows its mark (0x05).
        links = [(b"\x02\x00", ("\x01C\x03dir\x03a.xls", "North", "South")), (b"\x01\x00", ()),
                 (b"\x01\x00", ("\x01C\x03dir\x03d'x.xls", "Q")), (b"\x01\x00", ("\x01\x05\x0ehttp://h/u.xls", "W")),
]
        entries = [(0, 1, 1), (0, 0xFFFF, 0xFFFF), (1, 0, 0), (2, 0, 0), (3, 0, 0), (0, 0xFFFE, 0xFFFE)]
        ref = lambda token, entry: bytes([token, entry, 0, 0, 0, 0, 0])
        area = lambda token, entry: bytes([token, entry]) + b"\x00" * 9
        # A list of two areas of South (the first deleted), and an external name of a.xls.
        listed = b"\x29\x17\x00" + area(0x3D, 0) + area(0x3B, 0) + b"\x10"
        names = [("Gone", -1, ref(0x3A, 1)), ("South", -1, ref(0x3A, 0)), ("Deleted", -1, ref(0x3C, 0)),
                 ("Own", -1, ref(0x3C, 2)), ("Deleted 1", -1, ref(0x3D, 0)), ("Sales 1", -1, ref(0x3A, 0)),
                 ("Quoted", -1, ref(0x3A, 3)), ("Web", -1, ref(0x3A, 4)), ("Listed", -1, listed),
                 ("Macro.run", -1, bytes([0x39, 5, 0, 1, 0, 0, 0])), ("Wide", -1, listed), ("?Gone", -1, ref(0x3C, 0)),
                 ("Both", -1, b"\x29\x17\x00" + area(0x3D, 0) + area(0x3D, 0) + b"\x10")]
        south = "'C:\\dir\\[a.xls]South'!"
        lib = {("", "SOUTH"): "'C:\\dir\\[a.xls]South'!$A$1", ("", "SALES 1"): "'C:\\dir\\[a.xls]South'!$A$1",
               ("", "QUOTED"): "'C:\\dir\\[d''x.xls]Q'!$A$1", ("", "WEB"): "'[http://h/u.xls]W'!$A$1",
               ("", "LISTED"): south + "#REF!," + south + "$A$1:$B$2", ("", "WIDE"): south + "#REF!," + south + "$A1:$B65503",
               ("", "?GONE"): south + "#REF!", ("", "BOTH"): south + "#REF!," + south + "#REF!"}
        lo_listed = "LO '[b.xls]South'!$B$9,'[b.xls]South'!$A$1:$B$2"
        cases = [
            ("a list read through another workbook, the save holding the library's", "xlsx", "LISTED",
             lo_listed + ", save '[1]South'!#REF!,'[1]South'!$A$1:$B$2",
             {("", "LISTED"): "'[a.xls]South'!#REF!,'[a.xls]South'!$A$1:$B$2"}, True),
            ("a list of deleted areas, the save holding the library's", "xlsx", "BOTH",
             lo_listed + ", save '[1]South'!#REF!,'[1]South'!#REF!",
             {("", "BOTH"): "'[a.xls]South'!#REF!,'[a.xls]South'!#REF!"}, True),
            ("the same, the save holding another area", "xlsx", "LISTED",
             lo_listed + ", save '[1]South'!#REF!,'[1]South'!$A$1:$B$3",
             {("", "LISTED"): "'[a.xls]South'!#REF!,'[a.xls]South'!$A$1:$B$3"}, False),
            ("the same, a relative row of the save on the .xlsx grid", "xlsx", "WIDE",
             "LO '[b.xls]South'!$B$9,'[b.xls]South'!$A1:$B65503, save '[1]South'!#REF!,'[1]South'!$A1:$B1048543",
             {("", "WIDE"): "'[a.xls]South'!#REF!,'[a.xls]South'!$A1:$B1048543"}, True),
            ("a deleted reference read as a cell, the save holding the name renamed", "xlsx", "_GONE",
             "LO '[b.xls]South'!$A$1, save '[1]South'!#REF!", {("", "_GONE"): "'[a.xls]South'!#REF!"}, True),
            ("the same, the renamed name of another definition", "xlsx", "_GONE",
             "LO '[b.xls]South'!$A$1, save '[1]South'!#REF!", {("", "_GONE"): "'[a.xls]South'!$A$1"}, False),
            ("a list into another workbook, its deleted area as a cell", "read", "LISTED",
             "LO '[b.xls]South'!$B$9,'[b.xls]South'!$A$1:$B$2, lib %s#REF!,%s$A$1:$B$2" % (south, south), {}, True),
            ("the same, another area", "read", "LISTED",
             "LO '[b.xls]South'!$B$9,'[b.xls]South'!$A$1:$B$3, lib %s#REF!,%s$A$1:$B$2" % (south, south), {}, False),
            ("the same, an area fewer", "read", "LISTED", "LO '[b.xls]South'!$B$9, lib %s#REF!,%s$A$1:$B$2" % (
                south, south), {}, False),
            ("the same, the area not deleted as #REF!", "read", "LISTED",
             "LO '[b.xls]South'!$B$9,'[b.xls]South'!$A$1:$B$2, lib %s$B$9,%s#REF!" % (south, south), {}, False),
            ("an external name into another workbook, renamed", "read", "MACRO.RUN",
             "LO [b.xls]!Macro_run, lib 'C:\\dir\\[a.xls]'!Macro.run", {}, True),
            ("the same, another name", "read", "MACRO.RUN", "LO [b.xls]!Macro_walk, lib 'C:\\dir\\[a.xls]'!Macro.run",
             {}, False),
            ("a renamed name read into another workbook", "read", "SALES_1", "LO '[b.xls]South'!$A$1, lib None", {},
             True),
            ("the same into another cell", "read", "SALES_1", "LO '[b.xls]South'!$A$2, lib None", {}, False),
            ("the same into the entry's workbook", "read", "SALES_1", "LO '[a.xls]North'!$A$1, lib None", {}, False),
            ("a workbook whose name holds a quote", "read", "QUOTED", "LO '[b.xls]Q'!$A$1, lib " +
             lib[("", "QUOTED")], {}, True),
            ("a workbook given by a URL", "read", "WEB", "LO '[b.xls]W'!$A$1, lib " + lib[("", "WEB")], {}, True),
            ("a.xls without the sheet that is gone", "read", "GONE", "LO '[a.xls]'!$A$1, lib 'C:\\dir\\[a.xls]#REF'!$A$1",
             {}, True),
            ("the same from the .xlsx save", "xlsx", "GONE", "LO '[a.xls]'!$A$1, save '[a.xls]#REF'!$A$1", {}, True),
            ("a sheet the entry names", "read", "SOUTH", "LO '[a.xls]'!$A$1, lib 'C:\\dir\\[a.xls]#REF'!$A$1",
             {}, False),
            ("another cell", "read", "GONE", "LO '[a.xls]'!$A$2, lib 'C:\\dir\\[a.xls]#REF'!$A$1", {}, False),
            ("a deleted reference into a.xls", "xlsx", "DELETED", "LO None, save #REF!", {}, True),
            ("the same as LibreOffice reads the save's", "xlsx", "DELETED", "LO None, save [a.xls]South!#REF!", {}, True),
            ("a deleted reference on a sheet of the workbook", "xlsx", "OWN", "LO None, save #REF!", {}, True),
            ("a name LibreOffice renames", "xlsx", "DELETED_1", "LO None, save '[a.xls]#ref'!#ref!", {}, True),
            ("a name of no deleted reference", "xlsx", "SOUTH", "LO None, save #REF!", {}, False),
            ("a reference through a sheet that is gone", "read", "GONE", "LO None, lib #REF!", {}, True),
            ("a deleted reference read as a cell", "xlsx", "DELETED", "LO None, save '[a.xls]South'!$A$1", {}, False),
            ("a.xls read otherwise, the save holding the file's", "xlsx", "SOUTH",
             "LO '[b.xls]South'!$A$1, save '[c.xls]South'!$A$1", {("", "SOUTH"): "'[a.xls]South'!$A$1"}, True),
            ("a renamed name read otherwise, the save holding the file's", "xlsx", "SALES_1",
             "LO '[b.xls]South'!$A$1, save '[c.xls]South'!$A$1", {("", "SALES_1"): "'[a.xls]South'!$A$1"}, True),
            ("the same, the save holding another sheet", "xlsx", "SALES_1",
             "LO '[b.xls]South'!$A$1, save '[c.xls]South'!$A$1", {("", "SALES_1"): "'[a.xls]North'!$A$1"}, False),
            ("a save holding another sheet", "xlsx", "SOUTH", "LO '[b.xls]South'!$A$1, save '[c.xls]South'!$A$1",
             {("", "SOUTH"): "'[a.xls]North'!$A$1"}, False),
            ("a save holding another workbook", "xlsx", "SOUTH", "LO '[b.xls]South'!$A$1, save '[c.xls]South'!$A$1",
             {("", "SOUTH"): "'[c.xls]South'!$A$1"}, False),
            # The save names a linked workbook by its file alone.
            ("a workbook given by a URL, the save holding the file's", "xlsx", "WEB",
             "LO '[b.xls]W'!$A$1, save '[c.xls]W'!$A$1", {("", "WEB"): "'[u.xls]W'!$A$1"}, True),
        ]
        for what, stage, where, detail, saved, excused in cases:
            with self.subTest(what):
                fr = FileResult("book.xls", "book.xls")
                fr.xlrd_names = (names, entries, links)
                fr.lib_book, fr.save_book, fr.xlsx_save = Book(), Book(), "lib.xlsx"
                fr.lib_book.names, fr.save_book.names = dict(lib), dict(saved)
                self.assertEqual(bool(accepted(fr, stage, Difference("name", where, detail))), excused)

    def test_names_libreoffice_reads_through_other_workbooks_are_excused_only_as_the_files_tables_give_them(self):
        # a.xls at a drive's root (its path "C:" and the file, no folder), b.xls in a folder; entries: a.xls's
        # first sheet, b.xls's workbook (for its names); names by a 3-D reference (0x3A), a deleted one
        # (0x3C), an external name (0x39), a 3-D reference after a volatile attribute (0x19) and a list
        # of areas (a 3-D reference after the list's head, 0x29).
        links = [(b"\x01\x00", ("\x01\x01Ca.xls", "North")), (b"\x01\x00", ("\x01\x01@srv\x03d\x03b.xls", "S")),
                 (b"\x01\x00", ())]
        entries = [(0, 0, 0), (1, 0xFFFE, 0xFFFE), (2, 0, 0)]
        ref = lambda token, entry: bytes([token, entry, 0, 0, 0, 0, 0])
        names = [("Cell", -1, ref(0x3A, 0)), ("Gone", -1, ref(0x3C, 0)), ("Rate", -1, ref(0x39, 1)),
                 ("Moving", -1, b"\x19\x01\x00\x00" + ref(0x3A, 0)), ("Areas", -1, b"\x29\x0e\x00" + ref(0x3A, 0)),
                 ("Own", -1, ref(0x3A, 2)), ("Odd name", -1, ref(0x3A, 0)), ("Odd gone", -1, ref(0x3C, 0))]
        lib = {("", "CELL"): "'[C:\\a.xls]North'!$A$1", ("", "GONE"): "'[C:\\a.xls]North'!#REF!",
               ("", "RATE"): "\\\\srv\\d\\[b.xls]Rate", ("", "MOVING"): "OFFSET('[C:\\a.xls]North'!$A$1,1,0)",
               ("", "AREAS"): "'[C:\\a.xls]North'!$A$1,'[C:\\a.xls]North'!$3:$3",
               ("", "OWN"): "North!$A$1", ("", "ODD NAME"): "'[C:\\a.xls]North'!$A$1",
               ("", "ODD GONE"): "'[C:\\a.xls]North'!#REF!"}
        renamed = {("", "ODD_NAME"): "'[z.xls]North'!$A$1"}
        cases = [
            ("a reference read into another workbook", "read", "CELL",
             "LO '[z.xls]North'!$A$1, lib " + lib[("", "CELL")], True),
            ("the same into another cell", "read", "CELL", "LO '[z.xls]North'!$A$2, lib " + lib[("", "CELL")], False),
            ("a deleted reference read as a cell", "read", "GONE", "LO '[z.xls]North'!$B$7, lib " + lib[("", "GONE")],
             True),
            ("the same of the entry's workbook", "read", "GONE", "LO '[a.xls]North'!$B$7, lib " + lib[("", "GONE")],
             True),
            ("no deleted reference read as a cell", "read", "CELL", "LO '[a.xls]North'!$B$7, lib #REF!", False),
            ("an external name of another workbook", "read", "RATE", "LO [z.xls]!Rate, lib " + lib[("", "RATE")], True),
            ("the same, LibreOffice's name another", "read", "RATE", "LO [z.xls]!Cost, lib " + lib[("", "RATE")],
             False),
            ("a reference after a volatile attribute", "read", "MOVING",
             "LO OFFSET('[z.xls]North'!$A$1,1,0), lib " + lib[("", "MOVING")], True),
            ("a list of areas", "read", "AREAS", "LO [z.xls]North!$A$1,[z.xls]North!$A$3:$XFD$3, lib " +
             lib[("", "AREAS")], True),
            ("a reference of this workbook", "read", "OWN", "LO [z.xls]North!$A$1, lib North!$A$1", False),
            ("a renamed name into another workbook", "read", "ODD_NAME", "LO '[z.xls]North'!$A$1, lib None", True),
            ("its name as the file holds it", "read", "ODD NAME", "LO None, lib " + lib[("", "ODD NAME")], True),
            ("a name LibreOffice has under no other name", "read", "CELL", "LO None, lib " + lib[("", "CELL")], False),
            ("a deleted reference read as a cell, the save's #REF!", "xlsx", "GONE",
             "LO '[z.xls]North'!$B$7, save '[a.xls]North'!#ref!", True),
            ("a reference read as a cell, the save's #REF!", "xlsx", "CELL",
             "LO '[z.xls]North'!$B$7, save '[a.xls]North'!#ref!", False),
            ("a renamed name the save holds as the file", "xlsx", "ODD_NAME", "LO '[z.xls]North'!$A$1, save None",
             True),
            ("the file's name in the save", "xlsx", "ODD NAME", "LO None, save '[z.xls]North'!$A$1", True),
            ("a valid name the save holds", "xlsx", "CELL", "LO None, save '[z.xls]North'!$A$1", False),
        ]
        for what, stage, where, detail, excused in cases:
            with self.subTest(what):
                fr = FileResult("book.xls", "book.xls")
                fr.xlrd_names = (names, entries, links)
                fr.lib_book, fr.lo_book, fr.save_book, fr.xlsx_save = Book(), Book(), Book(), "lib.xlsx"
                fr.lib_book.names, fr.lo_book.names = dict(lib), dict(renamed)
                fr.save_book.names = {k: v.replace("C:\\", "") for k, v in lib.items() if k[1] != "CELL"}
                self.assertEqual(bool(accepted(fr, stage, Difference("name", where, detail))), excused)

    def test_definitions_of_names_libreoffice_writes_in_its_own_form(self):
        cases = [("a function it does not know, its arguments left out", "INDEX(#NAME!(),17)",
                  "lib INDEX(GET.WORKSPACE(37),17)", True),
                 ("the same from the save", "INDEX(#NAME!(),17)", "save INDEX(get.workspace(37),17)", True),
                 ("another argument of the known function", "INDEX(#NAME!(),18)", "lib INDEX(GET.WORKSPACE(37),17)",
                  False),
                 ("a function it knows", "INDEX(#NAME!(),17)", "lib INDEX(SUM(A1),17)+1", False),
                 ("an error constant among arguments dropped", "CHOOSE(2,NA(),)", "lib CHOOSE(2,NA(),#NULL!)", True),
                 ("a name LibreOffice leaves out", "None", "lib INDEX(GET.WORKSPACE(37),17)", False)]
        for what, lo, lib, excused in cases:
            with self.subTest(what):
                fr = FileResult("book.xls", "book.xls")
                d = Difference("name", "LOCAL_DATE_SEPARATOR", "LO %s, %s" % (lo, lib))
                self.assertEqual(bool(accepted(fr, "xlsx" if lib.startswith("save") else "read", d)), excused)

    def test_print_areas_the_file_holds_for_the_workbook_or_repeats_are_excused_as_libreoffice_reads_them(self):
        def print_area(scope, entry, last):
            tokens = b"\x3b" + struct.pack("<HHHHH", entry, 0, last, 0, 21)
            return rec(0x0018, struct.pack("<HBBHHHBBBB", 0x20, 0, 1, len(tokens), 0, scope, 0, 0, 0, 0) + b"\x00\x06" +
                       tokens)
        # A print area of the workbook's (scope 0) and three of sheet S (EXTERNSHEET entry 0 is S, 1 another
        # book's), beside the print titles of sheet T.
        titles = rec(0x0018, struct.pack("<HBBHHHBBBB", 0x20, 0, 1, 11, 0, 2, 0, 0, 0, 0) + b"\x00\x07" +
                     b"\x3b" + struct.pack("<HHHHH", 0, 0, 0, 0, 255))
        names = (print_area(0, 1, 86) + print_area(1, 0, 159) + print_area(1, 1, 81) + print_area(1, 1, 81) +
                 titles)
        other = "'[b.xls]Arial'!$A$1:$V$82"
        cases = [("the workbook's, left out", "_XLNM.PRINT_AREA", "LO None, lib " + other, True),
                 ("the workbook's, left out, the save's", "_XLNM.PRINT_AREA", "LO None, save " + other, True),
                 ("the workbook's, read otherwise", "_XLNM.PRINT_AREA", "LO S!$A$1:$V$87, lib " + other, False),
                 ("the sheet's, joined", "'S'!_XLNM.PRINT_AREA",
                  "LO 'S'!$A$1:$X$160,'S'!$A$1:$V$82,'S'!$A$1:$V$82, lib " + other, True),
                 ("the sheet's, joined, the last another area", "'S'!_XLNM.PRINT_AREA",
                  "LO 'S'!$A$1:$X$160,'S'!$A$1:$V$82,'S'!$A$1:$V$80, lib " + other, False),
                 ("fewer areas than the file holds", "'S'!_XLNM.PRINT_AREA", "LO 'S'!$A$1:$V$82, lib " + other, False),
                 ("a sheet of no print area", "'T'!_XLNM.PRINT_AREA", "LO 'T'!$A$1:$V$82, lib " + other, False),
                 ("print titles", "'T'!_XLNM.PRINT_TITLES", "LO None, lib T!$1:$1", False)]
        with tempfile.TemporaryDirectory() as folder:
            path = raw_xls(folder, "book.xls", b"", names)
            for what, where, detail, excused in cases:
                with self.subTest(what):
                    fr = FileResult(path, "book.xls")
                    fr.lib_book = book()
                    fr.lib_book.sheets["T"] = Sheet()
                    stage = "xlsx" if ", save " in detail else "read"
                    self.assertEqual(bool(accepted(fr, stage, Difference("name", where, detail))), excused)

    def test_a_placeholder_name_libreoffice_drops_is_excused_only_as_the_files_name_record_holds_it(self):
        def name(options, text, tokens):
            return rec(0x0018, struct.pack("<HBBHHHBBBB", options, 0, len(text), len(tokens), 0, 0, 0, 0, 0, 0)
                       + b"\x00" + text.encode("latin-1") + tokens)

        names = (name(0x0B, "_xlfn.LAMBDA", b"\x1c\x1d") + name(0x19, "_xlpm.x", b"\x1c\x1d")
                 + name(0x00, "_xlpm.shown", b"\x1c\x1d") + name(0x01, "_xlpm.area", b"\x3a\x00\x00\x00\x00"))
        cases = [("a function's name", "_XLFN.LAMBDA", "LO None, lib #NAME?", "read", True),
                 ("a LAMBDA's parameter", "_XLPM.X", "LO None, lib #NAME?", "read", True),
                 ("the save's", "_XLPM.X", "LO None, save #NAME?", "xlsx", True),
                 ("one the file does not hide", "_XLPM.SHOWN", "LO None, lib #NAME?", "read", False),
                 ("one defined otherwise", "_XLPM.AREA", "LO None, lib #NAME?", "read", False),
                 ("one the file does not hold", "_XLPM.Y", "LO None, lib #NAME?", "read", False),
                 ("another definition of the library's", "_XLPM.X", "LO None, lib S!$A$1", "read", False)]
        with tempfile.TemporaryDirectory() as folder:
            path = raw_xls(folder, "book.xls", b"", names)
            for what, where, detail, stage, excused in cases:
                with self.subTest(what):
                    fr = FileResult(path, "book.xls")
                    self.assertEqual(bool(accepted(fr, stage, Difference("name", where, detail))), excused)
            # A BIFF5 stream's NAME record holds the name's bytes without a flags byte before them.
            biff5 = os.path.join(folder, "biff5.xls")
            with open(biff5, "wb") as out:
                out.write(rec(0x0809, struct.pack("<HHHH", 0x0500, 0x05, 0, 0)) + rec(0x0018, struct.pack(
                    "<HBBHHHBBBB", 0x0B, 0, 11, 2, 0, 0, 0, 0, 0, 0) + b"_xlfn.SHEET" + b"\x1c\x1d")
                          + rec(0x000A, b""))
            for what, where, excused in [("a BIFF5 file's", "_XLFN.SHEET", True), ("another", "_XLFN.SHEETS", False)]:
                with self.subTest(what):
                    fr = FileResult(biff5, "biff5.xls")
                    self.assertEqual(bool(accepted(fr, "read", Difference("name", where, "LO None, lib #NAME?"))),
                                     excused)

    def test_a_name_libreoffice_holds_under_its_characters_turned_into_underscores(self):
        lo = {("", "W_SHOP"): "W.SHOP", ("", "MEN01_02"): '"catalogues"', ("S", "A_B"): "S!$A$1"}
        cases = [("a name of the workbook", "W.SHOP", "LO None, lib W.SHOP", True),
                 ("a text constant, from the save", "MEN01.02", 'LO None, save "catalogues"', True),
                 ("a name of a sheet", "'S'!A.B", "LO None, lib S!$A$1", True),
                 ("another definition", "W.SHOP", "LO None, lib W.MARKET", False),
                 ("a name of another sheet", "'T'!A.B", "LO None, lib S!$A$1", False),
                 ("a name LibreOffice holds under no other name", "W.DEPOT", "LO None, lib W.DEPOT", False),
                 ("a name of letters alone", "W_SHOP", "LO None, lib W.SHOP", False)]
        for what, where, detail, excused in cases:
            with self.subTest(what):
                fr = FileResult("book.xls", "book.xls")
                fr.lo_book = Book()
                fr.lo_book.names = dict(lo)
                stage = "xlsx" if "save" in detail else "read"
                self.assertEqual(bool(accepted(fr, stage, Difference("name", where, detail))), excused)

    def test_a_name_libreoffice_renames_is_excused_only_where_the_library_holds_the_files_with_its_definition(self):
        lib = {("", "W.SHOP"): "S!$A$1", ("", "?SALES?F"): "#REF!", ("S", "A B"): "S!$B$2"}
        cases = [("a point made \"_\"", "W_SHOP", "LO S!$A$1, lib None", True),
                 ("a first \"?\" made \"_\", a later one kept", "_SALES?F", "LO #REF!, lib None", True),
                 ("each \"?\" made \"_\"", "_SALES_F", "LO #REF!, save None", True),
                 ("a blank of a sheet's name", "'S'!A_B", "LO S!$B$2, lib None", True),
                 ("another definition", "_SALES?F", "LO S!$A$1, lib None", False),
                 ("a later \"?\" made another character", "_SALES.F", "LO #REF!, lib None", False),
                 ("a name of another sheet", "'T'!A_B", "LO S!$B$2, lib None", False)]
        for what, where, detail, excused in cases:
            with self.subTest(what):
                fr = FileResult("book.xls", "book.xls")
                fr.lib_book = Book()
                fr.lib_book.names = dict(lib)
                stage = "xlsx" if "save" in detail else "read"
                self.assertEqual(bool(accepted(fr, stage, Difference("name", where, detail))), excused)

    def test_a_name_libreoffice_renames_from_the_xls_alone_is_excused_as_the_save_holds_it(self):
        # The file's "A¿B|" LibreOffice reads from the .xls as "A_B_"; the save holds it as the file's name or as
        # the package's rule makes it ("A¿B_"), which LibreOffice reads as it is.
        # LibreOffice reads its deleted reference as a cell.
        lib = {("", "A¿B|"): "[a.xls]S!#REF!"}
        cases = [("the save holding the file's name", {("", "A¿B|"): "[a.xls]S!#REF!"}, True),
                 ("the save holding the package's name", {("", "A¿B_"): "[a.xls]S!#REF!"}, True),
                 ("the package's name of another definition", {("", "A¿B_"): "[a.xls]S!$A$2"}, False),
                 ("the save without it", {}, False)]
        for what, saved, excused in cases:
            with self.subTest(what):
                fr = FileResult("book.xls", "book.xls")
                fr.lib_book, fr.lo_book, fr.save_book, fr.xlsx_save = Book(), Book(), Book(), "lib.xlsx"
                fr.lib_book.names, fr.save_book.names = dict(lib), dict(saved)
                fr.lo_book.names = {("", "A_B_"): "[b.xls]S!$A$1"}
                d = Difference("name", "A_B_", "LO [b.xls]S!$A$1, save None")
                self.assertEqual(bool(accepted(fr, "xlsx", d)), excused)

    def test_a_macro_function_is_excused_only_where_the_save_calls_it_and_caches_the_files_value(self):
        import xlrd
        number = xlrd.XL_CELL_NUMBER
        cases = [("the file's value, cached by the save", "PAY(B1)", (number, 7.5), True),
                 ("a function of another name", "SUM(B1)", (number, 7.5), False),
                 ("another value in the file", "PAY(B1)", (number, 8.0), False),
                 ("the value of a cell calling it, through another", "E1=D1", (number, 7.5), True),
                 ("a cell of no such call", "E1=B1", (number, 7.5), False)]
        for what, formula, cached, excused in cases:
            with self.subTest(what):
                fr = FileResult("book.xls", "book.xls")
                fr.xlsx_save = "lib.xlsx"
                fr.save_book = book(cells={"A1": ("n", 7.5)},
                                    formulas={"A1": formula, "D1": "C1&\"\"", "C1": "PAY(B1)", "E1": "B2"})
                fr.macro_functions = {"PAY"}
                fr.xlrd_values = xlrd_with_a1(*cached)
                difference = Difference("error", "'S'!A1", "LO #VALUE!, save #NAME?")
                self.assertEqual(bool(accepted(fr, "xlsx", difference)), excused)

    def test_a_result_libreoffice_calculates_otherwise_from_the_xls_is_excused_only_as_the_save_holds_the_files(self):
        import xlrd
        true, zero = (xlrd.XL_CELL_BOOLEAN, 1), (xlrd.XL_CELL_NUMBER, 0.0)
        # (what, LibreOffice's formula of the file, the save's, the save's cached value, the file's, the
        # difference, excused)
        cases = [("a Boolean typed as a number", "B8=B8", "B8=B8", ("b", True), true, "LO 1, save TRUE", True),
                 ("a number typed as a Boolean", "FALSE()*2", "FALSE*2", ("n", 0.0), zero, "LO FALSE, save 0", True),
                 ("another truth", "B8=B8", "B8=B8", ("b", True), true, "LO 0, save TRUE", False),
                 ("two Booleans", "B8=B8", "B8=B8", ("b", True), true, "LO FALSE, save TRUE", False),
                 ("another formula", "B8=B9", "B8=B8", ("b", True), true, "LO 1, save TRUE", False),
                 ("another value cached by the save", "B8=B8", "B8=B8", ("n", 1.0), true, "LO 1, save TRUE", False),
                 ("an error constant dropped", "MODE(1,,2)", "MODE(1,#DIV/0!,2)", ("e", "#DIV/0!"),
                  (xlrd.XL_CELL_ERROR, 7), "LO #N/A, save #DIV/0!", True),
                 ("a dropped error constant in a value", "IF(D7,,3)", "IF(D7,#VALUE!,3)", ("n", 3.0),
                  (xlrd.XL_CELL_NUMBER, 3.0), "LO #N/A, save 3", True),
                 ("#N/A, which LibreOffice keeps", "MODE(1,,2)", "MODE(1,#N/A,2)", ("e", "#N/A"),
                  (xlrd.XL_CELL_ERROR, 0x2A), "LO #DIV/0!, save #N/A", False),
                 ("a constant dropped where the file caches another value", "MODE(1,,2)", "MODE(1,#DIV/0!,2)",
                  ("e", "#DIV/0!"), (xlrd.XL_CELL_NUMBER, 1.0), "LO #N/A, save #DIV/0!", False),
                 ("the same text", "MODE(1,#DIV/0!,2)", "MODE(1,#DIV/0!,2)", ("e", "#DIV/0!"),
                  (xlrd.XL_CELL_ERROR, 7), "LO #N/A, save #DIV/0!", False)]
        for what, lo, saved, value, cached, detail, excused in cases:
            with self.subTest(what):
                fr = FileResult("book.xls", "book.xls")
                fr.xlsx_save = "lib.xlsx"
                fr.lo_book = book(formulas={"A1": lo})
                fr.save_book = book(cells={"A1": value}, formulas={"A1": saved})
                fr.xlrd_values = xlrd_with_a1(*cached)
                kind = "error" if "#" in detail else "value"
                self.assertEqual(bool(accepted(fr, "xlsx", Difference(kind, "'S'!A1", detail))), excused)

    def test_a_lookup_of_a_deleted_reference_is_excused_only_where_libreoffice_makes_the_constant_value_error(self):
        import xlrd
        ref_error, number = (xlrd.XL_CELL_ERROR, 0x17), (xlrd.XL_CELL_NUMBER, 1.0)
        deleted = "LO #REF!, save #VALUE!"
        cases = [("a name the save defines as #REF! for the table", "VLOOKUP(C1,Gone,4,0)", {}, ref_error, deleted,
                  True),
                 ("#REF! for the value looked up", "(VLOOKUP(#REF!,[1]Calc!$A$6:$Z$399,11))", {}, ref_error, deleted,
                  True),
                 ("a sheet's deleted reference for MATCH's list", 'MATCH(1,Other!#REF!,0)&""', {}, ref_error, deleted,
                  True),
                 ("the value of a cell of the sheet taking such a lookup", 'IF(B1="","",1)',
                  {"B1": "INDEX(#REF!,1)"}, ref_error, deleted, True),
                 ("a sum, whose #REF! LibreOffice keeps", "SUM(#REF!)", {}, ref_error, deleted, False),
                 ("#REF! for VLOOKUP's column", "VLOOKUP(1,C1:D2,#REF!)", {}, ref_error, deleted, False),
                 ("a name of cells", "VLOOKUP(C1,Kept,4,0)", {}, ref_error, deleted, False),
                 ("a text of those letters", 'VLOOKUP("#REF!",C1:D2,2)', {}, ref_error, deleted, False),
                 ("another value cached by the file", "VLOOKUP(C1,Gone,4,0)", {}, number, deleted, False),
                 ("another error of LibreOffice", "VLOOKUP(C1,Gone,4,0)", {}, ref_error, "LO #N/A, save #VALUE!",
                  False)]
        for what, formula, others, cached, detail, excused in cases:
            with self.subTest(what):
                fr = FileResult("book.xls", "book.xls")
                fr.xlsx_save = "lib.xlsx"
                fr.save_book = book(cells={"A1": ("e", "#REF!")}, formulas=dict(others, A1=formula))
                fr.save_book.names = {("", "GONE"): "#REF!", ("", "KEPT"): "S!$C$1:$F$9"}
                fr.xlrd_values = xlrd_with_a1(*cached)
                self.assertEqual(bool(accepted(fr, "xlsx", Difference("error", "'S'!A1", detail))), excused)


    def test_a_margin_at_the_footer_is_excused_only_under_a_footer_of_the_sheet(self):
        def margins(bottom, footer):
            return "{'left': '0.75', 'right': '0.75', 'top': '1', 'bottom': '%s', 'footer': '%s'}" % (bottom, footer)

        footer = rec(0x0015, struct.pack("<HB", 4, 0) + b"Page")
        cases = [("a footer the margin is under", footer, margins("0.3", "0.3"), True),
                 ("no footer", b"", margins("0.3", "0.3"), False),
                 ("a bottom other than the footer's", footer, margins("0.4", "0.3"), False)]
        for what, records, lo, excused in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                path = raw_xls(folder, "book.xls", rec(0x0029, struct.pack("<d", 0.0)) + records)
                detail = "LO %s, save %s" % (lo, margins("0", "0.3"))
                fr = FileResult(path, "book.xls")
                self.assertEqual(bool(accepted(fr, "xlsx", Difference("print", "'S'!pageMargins", detail))), excused)

    def test_default_margins_of_a_worksheet_file_are_excused_only_without_their_records(self):
        lo = "{'left': '0.747917', 'right': '0.747917', 'top': '0.984028', 'bottom': '0.984028'}"
        sides = "LO %s, save {'left': '0.75', 'right': '0.75', 'top': '1', 'bottom': '1'}" % lo
        header = "LO {'header': '0.511806'}, save {'header': '0.5'}"
        setup = rec(0x00A1, struct.pack("<6H", 9, 100, 1, 1, 1, 2))
        # A BIFF2 worksheet file: no globals, no sheet names; some producers write its BOF with the later id.
        biff2 = rec(0x0009, struct.pack("<HH", 2, 0x10))
        later = rec(0x0809, struct.pack("<HHHH", 0, 0x10, 0, 0))
        cases = [("no margin records", biff2, b"", sides, True),
                 ("a left margin of its own", biff2, rec(0x0026, struct.pack("<d", 0.75)), sides, False),
                 ("no SETUP record", biff2, b"", header, True),
                 ("a SETUP record", biff2, setup, header, False),
                 ("no margin records under the later BOF", later, b"", sides, True),
                 ("a left margin of its own under the later BOF", later, rec(0x0026, struct.pack("<d", 0.75)), sides,
                  False),
                 ("a workbook's globals of no sheet", rec(0x0809, struct.pack("<HHHH", 0x0600, 0x05, 0, 0)), b"",
                  sides, False)]
        for what, bof, records, detail, excused in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, "sheet.xls")
                with open(path, "wb") as out:
                    out.write(bof + records + rec(0x000A, b""))
                fr = FileResult(path, "sheet.xls")
                difference = Difference("print", "'Sheet1'!pageMargins", detail)
                self.assertEqual(bool(accepted(fr, "xlsx", difference)), excused)

    def test_margins_libreoffice_lays_out_or_rounds_are_excused_only_where_the_save_holds_the_files_records(self):
        def text(rid, t):
            return rec(rid, struct.pack("<HB", len(t), 0) + t.encode("latin-1"))

        def margin(rid, value):
            return rec(rid, struct.pack("<d", value))

        def setup(header, footer):
            return rec(0x00A1, struct.pack("<8Hdd H", 9, 100, 1, 1, 1, 2, 300, 300, header, footer, 1))

        near = 0.3937007874015748
        top = "LO {'top': '%s', 'header': '0.511806'}, save {'top': '1', 'header': '0.5'}"
        bottom = "LO {'bottom': '%s', 'footer': '%s'}, save {'bottom': '%s', 'footer': '%s'}"
        hf = "LO {'header': '0.511806', 'footer': '0.511806'}, save {'header': '0.25', 'footer': '0.375'}"
        cases = [  # what, version, the file's records, the save's margins, the difference, excused
            ("a top under a header of a carriage return", 8, margin(0x28, 1.0) + text(0x14, "&LHead\r"),
             {"top": "1", "header": "0.5"}, top % "1.13889", True),
            ("a top under a header of a lower-case code", 8, margin(0x28, 1.0) + text(0x14, "&f"),
             {"top": "1", "header": "0.5"}, top % "0.861111", True),
            ("a top under a header of one line", 8, margin(0x28, 1.0) + text(0x14, "&LHead"),
             {"top": "1", "header": "0.5"}, top % "1.13889", False),
            ("a top the save does not hold", 8, margin(0x28, 1.0) + text(0x14, "&LHead\r"),
             {"top": "1.25", "header": "0.5"}, top % "1.13889", False),
            ("a top above its header", 8, margin(0x28, 1.0) + text(0x14, "&LHead\r"),
             {"top": "1", "header": "0.5"}, top % "0.4", False),
            ("a bottom rounded to the twip", 8, margin(0x29, 0.984251968503937), {"bottom": "0.984251968503937"},
             bottom % ("0.984028", "0.5", "0.984722", "0.5"), True),
            ("a bottom rounded past the twip", 8, margin(0x29, 0.984251968503937), {"bottom": "0.984251968503937"},
             bottom % ("0.98", "0.5", "0.984722", "0.5"), False),
            ("a bottom nearer the edge than its footer, read back rounded", 8, margin(0x29, near) + text(0x15, "P"),
             {"bottom": repr(near)}, bottom % ("0.511806", "0.511806", "0.39375", "0.511806"), True),
            ("the distances of a BIFF4 SETUP", 4, setup(0.25, 0.375), {"header": "0.25", "footer": "0.375"}, hf,
             True),
            ("the distances of a BIFF8 SETUP", 8, setup(0.25, 0.375), {"header": "0.25", "footer": "0.375"}, hf,
             False),
            ("distances the save does not hold", 4, setup(0.25, 0.375), {"header": "0.5", "footer": "0.5"}, hf,
             False)]
        for what, version, records, saved, detail, excused in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, "sheet.xls")
                with open(path, "wb") as out:  # a worksheet file: no globals, one sheet
                    out.write(rec(0x0409, struct.pack("<HHH", 0, 0x10, 0)) + records + rec(0x000A, b""))
                fr = FileResult(path, "sheet.xls")
                fr.version = version
                fr.xlsx_save = os.path.join(folder, "lib.xlsx")
                margins = '<pageMargins %s/>' % " ".join('%s="%s"' % kv for kv in saved.items())
                changes = dict(replaced("xl/workbook.xml", '<sheet name="S"', '<sheet name="Sheet1"'),
                               **replaced("xl/worksheets/sheet1.xml", '<pageMargins left="0.7" right="0.7" top="0.75" '
                                          'bottom="0.75" header="0.3" footer="0.3"/>', margins))
                with open(fr.xlsx_save, "wb") as out:
                    out.write(package(changes).getvalue())
                difference = Difference("print", "'Sheet1'!pageMargins", detail)
                self.assertEqual(bool(accepted(fr, "xlsx", difference)), excused)

    def test_a_paper_size_libreoffice_does_not_know_is_excused_only_where_the_save_holds_the_files(self):
        def setup(paper):
            return rec(0x00A1, struct.pack("<8Hdd H", paper, 100, 1, 1, 1, 0, 300, 300, 0.5, 0.5, 1))

        detail = "LO {'paperSize': '9', 'orientation': 'landscape'}, save {'paperSize': '77', 'orientation': '%s'}"
        cases = [("a size of no number of the format's", setup(256), "256", detail % "landscape", True),
                 ("a size of the format's", setup(5), "5", detail % "landscape", False),
                 ("a save of another size", setup(256), "9", detail % "landscape", False),
                 ("the orientation besides", setup(256), "256", detail % "portrait", False)]
        for what, records, saved, diff, excused in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                fr = FileResult(raw_xls(folder, "book.xls", records), "book.xls")
                fr.xlsx_save = os.path.join(folder, "lib.xlsx")
                with open(fr.xlsx_save, "wb") as out:
                    out.write(package(replaced("xl/worksheets/sheet1.xml", 'paperSize="9"',
                                               'paperSize="%s"' % saved)).getvalue())
                self.assertEqual(bool(accepted(fr, "xlsx", Difference("print", "'S'!pageSetup", diff))), excused)

    def test_a_page_setup_is_excused_only_as_its_setup_record_leaves_it(self):
        def setup(paper, options):
            return rec(0x00A1, struct.pack("<6H", paper, 100, 1, 1, 1, options))

        first = "LO {'orientation': 'portrait', 'useFirstPageNumber': '1'}, save {'orientation': 'portrait'}"
        paper = "LO {'paperSize': '9', 'useFirstPageNumber': '1'}, save {}"
        cases = [("the first page number's flag clear", 4, setup(1, 2), first, True),
                 ("the flag set", 4, setup(1, 0x82), first, False),
                 ("no paper in the record", 4, setup(0, 2), paper, True),
                 ("a paper of the record's", 4, setup(1, 2), paper, False),
                 ("the orientation besides", 4, setup(1, 2), first.replace("'portrait'}", "'landscape'}"), False),
                 ("no SETUP record", 4, b"", first, False),
                 ("a BIFF5 sheet", 5, setup(1, 2), first, False),
                 ("a BIFF8 sheet without paper", 8, setup(0, 2), "LO {'paperSize': '9'}, save {}", True)]
        for what, version, records, detail, excused in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, "sheet.xls")
                with open(path, "wb") as out:  # a BIFF4 worksheet file: no globals, no sheet names
                    out.write(rec(0x0409, struct.pack("<HHH", 0, 0x10, 0)) + records + rec(0x000A, b""))
                fr = FileResult(path, "sheet.xls")
                fr.version = version
                self.assertEqual(bool(accepted(fr, "xls", Difference("print", "'Sheet1'!pageSetup", detail))), excused)

    def test_a_row_of_the_default_height_fit_by_libreoffice_is_excused_only_as_its_row_record_leaves_it(self):
        def row(height, options):
            return rec(0x0208, struct.pack("<HHHHHHI", 2, 0, 1, height, 0, 0, options | 0x0F0100))

        default = rec(0x0225, struct.pack("<HH", 0, 255))
        cases = [("the default height, not set by hand", default + row(0x8000, 0), "LO 27.45pt, save 12.75pt", True),
                 ("a height set by hand", default + row(0x8000, 0x40), "LO 27.45pt, save 12.75pt", False),
                 ("a height of its own", default + row(0x8000 | 400, 0), "LO 27.45pt, save 12.75pt", False),
                 ("a save not of the default height", default + row(0x8000, 0), "LO 27.45pt, save 15pt", False),
                 ("no default height", row(0x8000, 0), "LO 27.45pt, save 12.75pt", False),
                 ("another row", default + row(0x8000, 0).replace(b"\x02\x00", b"\x05\x00", 1),
                  "LO 27.45pt, save 12.75pt", False)]
        for what, records, detail, excused in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                fr = FileResult(raw_xls(folder, "book.xls", records), "book.xls")
                self.assertEqual(bool(accepted(fr, "xlsx", Difference("row", "'S'!3", detail))), excused)

    def test_a_biff2_row_fit_to_its_contents_is_excused_only_for_the_height_its_row_holds(self):
        def row(height):
            return rec(0x0008, struct.pack("<HHHHHBH", 0, 0, 1, height, 0, 0, 0))

        cases = [("a height not set by hand", row(0x81FE), "LO 12.75pt, save 25.5pt", True),
                 ("a height set by hand", row(0x01FE), "LO 12.75pt, save 25.5pt", False),
                 ("a save of another height", row(0x81FE), "LO 12.75pt, save 15pt", False)]
        for what, records, detail, excused in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, "sheet.xls")
                with open(path, "wb") as out:
                    out.write(rec(0x0009, struct.pack("<HH", 2, 0x10)) + rec(0x0025, struct.pack("<H", 0x80FF)) +
                              records + rec(0x000A, b""))
                fr = FileResult(path, "sheet.xls")
                self.assertEqual(bool(accepted(fr, "xlsx", Difference("row", "'Sheet1'!1", detail))), excused)

    def test_the_1900_date_system_is_excused_only_where_the_file_holds_1904(self):
        for what, held, excused in (("1904 in the file", 1, True), ("1900 in the file", 0, False)):
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, "sheet.xls")
                with open(path, "wb") as out:
                    out.write(rec(0x0009, struct.pack("<HH", 2, 0x10)) + rec(0x0022, struct.pack("<H", held)) +
                              rec(0x0003, struct.pack("<HHBBBd", 0, 0, 0, 0, 0, 1.0)) + rec(0x000A, b""))
                fr = FileResult(path, "sheet.xls")
                difference = Difference("datesystem", "", "LO 1900, lib 1904")
                self.assertEqual(bool(accepted(fr, "read", difference)), excused)

    def test_a_footer_read_with_codes_of_its_own_is_excused_only_where_the_save_holds_the_files_text(self):
        def footer(text):
            return rec(0x0015, struct.pack("<HB", len(text), 0) + text.encode("latin-1"))

        view = rec(0x01AA, b"") + footer("Other") + rec(0x01AB, b"")
        cases = [("a lower-case code dropped", footer("Page &p"), "LO &CPage , save &CPage &P", True),
                 ("the default font put in", footer("Page &p"), 'LO &C&"Arial,Regular"Page , save &CPage &P', True),
                 ("the footer of a custom view passed over", footer("Page &p") + view, "LO &CPage , save &CPage &P",
                  True),
                 ("the code lost by the save", footer("Page &p"), "LO &CPage , save &CPage ", False),
                 ("a colour code read as its digits", footer("&C&12&K000000&P"),
                  "LO &C&12 000000&P, save &C&12&K000000&P", True),
                 ("other digits than the colour's", footer("&C&12&K000000&P"),
                  "LO &C&12 000001&P, save &C&12&K000000&P", False),
                 ("a bold text dropped, and named by the font's style", footer("&L&BInvoice"),
                  'LO &LInvoice, save &L&"Calibri,Bold"Invoice', True),
                 ("a line's end dropped from both", footer("&LA&T\r\n&RB"), "LO &LA&T&RB, save &LA&T_x005F_x000D_&RB",
                  True),
                 ("a line's end kept and another text", footer("&LA&T\r\n&RB"), "LO &LA&T&RB, save &LA&TX&RB",
                  False),
                 ("another text in the save", footer("Page &p"), "LO &CPage , save &CPages &P", False),
                 ("bold dropped, and made the font's style", footer("&BTotal"),
                  'LO &CTotal, save &C&"Calibri,Bold"Total', True),
                 ("italic where the file is bold", footer("&BTotal"), 'LO &CTotal, save &C&"Calibri,Italic"Total',
                  False),
                 ("a font of the file's, dropped", footer('&C&"Arial,Bold"&12Tuner'),
                  'LO &C&12Tuner, save &C&"Arial,Bold"&12Tuner', True),
                 ("the same named in another language", footer('&C&"Arial,Fett"&12Tuner'),
                  'LO &C&12Tuner, save &C&"Arial,Bold"&12Tuner', True)]
        for what, records, detail, excused in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                fr = FileResult(raw_xls(folder, "book.xls", records), "book.xls")
                self.assertEqual(bool(accepted(fr, "xlsx", Difference("print", "'S'!oddFooter", detail))), excused)

    def test_a_note_of_an_old_file_is_excused_only_where_its_records_hold_the_text(self):
        text = "x" * 2048 + "tail"

        def note(row, chunk, total):
            return rec(0x001C, struct.pack("<HHH", row, 0, total) + chunk.encode("latin-1"))

        whole = note(0, text[:2048], len(text)) + note(0xFFFF, text[2048:], 4)
        cases = [("the text in two records", whole, json.dumps(text), True),
                 ("another text", whole, json.dumps(text[:-1] + "!"), False)]
        for what, records, said, excused in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, "sheet.xls")
                with open(path, "wb") as out:
                    out.write(rec(0x0209, struct.pack("<HHH", 0, 0x10, 0)) + records + rec(0x000A, b""))
                fr = FileResult(path, "sheet.xls")
                fr.version = 3
                difference = Difference("note", "'Sheet1'!A1", "LO null, lib " + said)
                self.assertEqual(bool(accepted(fr, "read", difference)), excused)

    def test_a_hidden_column_is_excused_only_without_a_width_in_the_file_and_the_save(self):
        hidden, unflagged, shown = colinfo(2, 0, 3), colinfo(2, 0, 2), colinfo(2, 2560, 2)
        cases = [("hidden without a width in both", hidden, hidden, True),
                 ("of no width in the file, its hidden flag clear", unflagged, hidden, True),
                 ("shown in the file", shown, hidden, False),
                 ("a width in the save", hidden, colinfo(2, 2560, 3), False)]
        for what, file, save, excused in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                fr = FileResult(raw_xls(folder, "book.xls", file), "book.xls")
                fr.xls_save = raw_xls(folder, "lib.xls", save)
                self.assertEqual(bool(accepted(fr, "xls", Difference("column", "'S'!C", "LO 9.06, save 0"))), excused)

    def test_a_width_in_another_unit_is_excused_only_by_the_ratio_of_every_column(self):
        widths = colinfo(0, 2560, 0) + colinfo(1, 5120, 0)
        cases = [("every column by one ratio, the save the file's", {0: 12.0, 1: 24.0}, "LO 12, save 10", True),
                 ("the save not the file's width", {0: 12.0, 1: 24.0}, "LO 12, save 12", False),
                 ("columns by other ratios", {0: 12.0, 1: 20.0}, "LO 12, save 10", False),
                 ("the file's own widths", {0: 10.0, 1: 20.0}, "LO 10, save 9", False)]
        for what, cols, detail, excused in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                fr = FileResult(raw_xls(folder, "book.xls", widths), "book.xls")
                fr.lo_book = book(cols=cols)
                self.assertEqual(bool(accepted(fr, "xlsx", Difference("column", "'S'!A", detail))), excused)

    def test_a_width_of_an_xlsx_in_another_unit_is_excused_only_by_the_ratio_of_every_column(self):
        cols = replaced("xl/worksheets/sheet1.xml", "<sheetData>",
                        '<cols><col min="1" max="1" width="10" customWidth="1"/><col min="2" max="3" width="20"'
                        ' customWidth="1"/><col min="4" max="4" width="30" hidden="1"/></cols><sheetData>')
        cases = [("every column by one ratio, the save the file's", {0: 12.6, 1: 25.2, 2: 25.2}, "LO 12.6, save 10",
                  True),
                 ("a hidden column of its own width", {0: 12.6, 1: 25.2, 2: 25.2, 3: 8}, "LO 12.6, save 10", True),
                 ("columns by other ratios", {0: 12.6, 1: 25.2, 2: 20}, "LO 12.6, save 10", False),
                 ("the save not the file's width", {0: 12.6, 1: 25.2, 2: 25.2}, "LO 12.6, save 12.6", False)]
        for what, lo_cols, detail, excused in cases:
            with self.subTest(what), file_result(cols) as fr:
                fr.lo_book = book(cols=lo_cols)
                self.assertEqual(bool(accepted(fr, "xlsx", Difference("column", "'S'!A", detail))), excused)

    def test_rows_in_whole_pixels_are_excused_only_where_the_save_names_an_application_the_file_does_not(self):
        app = ('<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties">'
               '<Application>%s</Application></Properties>')
        high = {"xl/worksheets/sheet1.xml": PARTS["xl/worksheets/sheet1.xml"].replace('ht="30"', 'ht="18.15"').replace(
            "<sheetData>", '<sheetFormatPr defaultRowHeight="16.4"/><sheetData>')}
        cases = [("the file naming none", None, "LO 18.15pt, save 18pt", True),
                 ("the file naming another", app % "Other", "LO 18.15pt, save 18pt", True),
                 ("the file naming the save's", app % "Writer", "LO 18.15pt, save 18pt", False),
                 ("not a whole pixel", None, "LO 18.15pt, save 18.1pt", False),
                 ("pixels away from the height", None, "LO 18.15pt, save 17.25pt", False),
                 ("the file's height not the save's", None, "LO 19pt, save 18pt", False),
                 ("a row of the sheet's default height", None, "LO 16.4pt, save 15.75pt", True),
                 ("the sheet LibreOffice renames", None, "LO 18.15pt, save 18pt", True),
                 ("a sheet the save lacks", None, "LO 18.15pt, save 18pt", False)]
        for what, file_app, detail, excused in cases:
            where = {"a row of the sheet's default height": "'S'!2", "the sheet LibreOffice renames": "'S -1'!1",
                     "a sheet the save lacks": "'T -1'!1"}.get(what, "'S'!1")
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                path, save = os.path.join(folder, "book.xlsx"), os.path.join(folder, "lib.xlsx")
                with open(path, "wb") as out:
                    out.write(package(dict(high, **{"docProps/app.xml": file_app})).getvalue())
                with open(save, "wb") as out:
                    out.write(package(dict(high, **{"docProps/app.xml": app % "Writer"})).getvalue())
                fr = FileResult(path, "book.xlsx")
                fr.xlsx_save = save
                self.assertEqual(bool(accepted(fr, "xlsx", Difference("row", where, detail))), excused)

    def test_merges_of_an_xlsx_are_excused_only_as_the_file_holds_them(self):
        styles = ('<styleSheet xmlns="%s"><cellXfs count="2"><xf/><xf><alignment horizontal="centerContinuous"/>'
                  '</xf></cellXfs></styleSheet>' % M)
        styled = {"xl/styles.xml": styles, **replaced(
            "xl/_rels/workbook.xml.rels", "</Relationships>",
            '<Relationship Id="rId9" Type="%sstyles" Target="styles.xml"/></Relationships>' % T)}
        centred = replaced("xl/worksheets/sheet1.xml", '<c r="B1" t="inlineStr">', '<c r="C1" s="1"/><c r="B1" s="1" '
                           't="inlineStr">')
        merged = replaced("xl/worksheets/sheet1.xml", "<hyperlinks>",
                          '<mergeCells count="1"><mergeCell ref="A3:B3"/></mergeCells><hyperlinks>')
        cases = [("cells centred across the selection, merged by LibreOffice", dict(styled, **centred),
                  "'S'!B1:C1", "merged in LO's read only", True),
                 ("a cell of the range not centred across", dict(styled, **centred), "'S'!A1:B1",
                  "merged in LO's read only", False),
                 ("a merge the file holds, left out by LibreOffice", merged, "'S'!A3:B3", "merged in lib's read only",
                  True),
                 ("a merge the file does not hold", merged, "'S'!A4:B4", "merged in lib's read only", False)]
        for what, changes, where, detail, excused in cases:
            with self.subTest(what), file_result(changes) as fr:
                self.assertEqual(bool(accepted(fr, "read", Difference("merge", where, detail))), excused)

    def test_cells_centred_across_are_found_from_the_stream_where_xlrd_refuses_the_file(self):
        def xf(align):
            return rec(0x00E0, struct.pack("<HHHB", 0, 0, 0, align) + b"\x00" * 13)

        # A name of a relative area (tAreaN), which xlrd refuses in a name's definition, and two cell
        # formats: the first left alone, the second centred across the selection.
        name = rec(0x0018, struct.pack("<HBBHHHBBBBB", 0, 0, 1, 9, 0, 0, 0, 0, 0, 0, 0) + b"X" +
                   struct.pack("<BHHHH", 0x2D, 0, 0, 0, 1))
        cells = rec(0x00BE, struct.pack("<HHHHHH", 0, 0, 0, 1, 1, 2))  # A1 of the first, B1:C1 of the second
        cases = [("cells centred across", "'S'!B1:C1", True), ("a cell of the range not centred across",
                                                              "'S'!A1:B1", False)]
        for what, where, excused in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                fr = FileResult(raw_xls(folder, "book.xls", cells, shared=name + xf(0) + xf(6)), "book.xls")
                fr.version = 8
                self.assertEqual(bool(accepted(fr, "read", Difference("merge", where, "merged in LO's read only"))),
                                 excused)

    def test_texts_of_a_shared_string_part_declaring_entities_are_dropped_by_libreoffice_alone(self):
        # LibreOffice reads no text of such a part; the library reads each without the entities.
        declared = ('<?xml version="1.0"?>\n<!DOCTYPE foo[\n<!ENTITY a0 "aaa">\n<!ENTITY a1 "&a0;&a0;">\n]>\n'
                    '<sst xmlns="%s"><si><t>test123&a1;&a1;</t></si></sst>' % M)
        plain = '<?xml version="1.0"?>\n<sst xmlns="%s"><si><t>test123</t></si></sst>' % M
        cases = [("a part declaring entities", declared, 'LO nothing, lib "test123"', True),
                 ("the same in the save", declared, 'LO nothing, save "test123"', True),
                 ("another text than the file's", declared, 'LO nothing, lib "test123aaa"', False),
                 ("a part declaring none", plain, 'LO nothing, lib "test123"', False)]
        for what, strings, detail, excused in cases:
            changes = {"xl/sharedStrings.xml": strings,
                       **replaced("xl/worksheets/sheet1.xml", '<c r="B1" t="inlineStr"><is><t></t></is></c>',
                                  '<c r="B1" t="s"><v>0</v></c>'),
                       **replaced("xl/_rels/workbook.xml.rels", "</Relationships>",
                                  '<Relationship Id="rId2" Type="%ssharedStrings" Target="sharedStrings.xml"/>'
                                  '</Relationships>' % T)}
            with self.subTest(what), file_result(changes, "bomb.xlsx") as fr:
                stage = "xlsx" if "save" in detail else "read"
                self.assertEqual(bool(accepted(fr, stage, Difference("value", "'S'!B1", detail))), excused)


    def test_pictures_of_no_extent_are_left_out_by_libreoffice_alone(self):
        pic = ('<xdr:oneCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>2</xdr:row>'
               '<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx="609600" cy="190500"/>')
        # The anchor's own extent in place of the fixture's.
        bare = pic[:pic.index("<xdr:ext")]
        two = ('<xdr:twoCellAnchor><xdr:from><xdr:col>5</xdr:col><xdr:colOff>900</xdr:colOff><xdr:row>0</xdr:row>'
               '<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>5</xdr:col><xdr:colOff>%s</xdr:colOff>'
               '<xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>')
        drawing = "xl/drawings/drawing1.xml"
        anchored = lambda to: {drawing: PARTS[drawing].replace(pic, two % to).replace(
            "</xdr:pic><xdr:clientData/></xdr:oneCellAnchor>", "</xdr:pic><xdr:clientData/></xdr:twoCellAnchor>", 1)}
        cases = [("an extent of no width", replaced(drawing, pic, bare + '<xdr:ext cx="0" cy="5"/>'),
                  "LO 0 pictures, lib 1", True),
                 ("the save's read", replaced(drawing, pic, bare + '<xdr:ext cx="7" cy="0"/>'),
                  "LO 0 pictures, save 1", True),
                 ("an anchor ending before its start", anchored("400"), "LO 0 pictures, lib 1", True),
                 ("an anchor ending past its start", anchored("1000"), "LO 0 pictures, lib 1", False),
                 ("a picture of its own extent", replaced(drawing, pic, bare + '<xdr:ext cx="7" cy="5"/>'),
                  "LO 0 pictures, lib 1", False),
                 ("one picture fewer than the library counts more", replaced(drawing, pic, bare + '<xdr:ext cx="0" '
                                                                             'cy="5"/>'),
                  "LO 0 pictures, lib 2", False)]
        for what, changes, detail, excused in cases:
            with self.subTest(what), file_result(changes, "flat.xlsx") as fr:
                self.assertEqual(bool(accepted(fr, "read", Difference("drawing", "'S'!", detail))), excused)


    def test_charts_and_pictures_of_an_xls_of_no_extent_are_left_out_by_libreoffice_alone(self):
        def record(kind, body, inst=0, ver=0):
            return struct.pack("<HHI", ver | inst << 4, kind, len(body)) + body

        def shape(anchor, kind=0xF010):
            return record(0xF004, record(0xF00A, struct.pack("<II", 1025, 0xA00), 201, 2) +
                          record(kind, struct.pack("<H8H", 0, *anchor)) + record(0xF011, b""), ver=0xF)

        def obj(kind):
            return rec(0x005D, struct.pack("<HHHHH", 0x15, 18, kind, 1, 0x6011) + b"\x00" * 16)

        def sheet(*objects):
            """A sheet's drawing: each (OBJ kind, anchor, anchor record) a shape of its own, one MSODRAWING
            record before each OBJ record; a ChildAnchor puts the shape in a group."""
            shapes = []
            for kind, anchor, anchor_kind in objects:
                s = shape(anchor, anchor_kind)
                if anchor_kind == 0xF00F:
                    s = record(0xF003, shape((0, 0, 0, 0, 4, 0, 4, 0)) + s, ver=0xF)
                shapes.append(s)
            first = record(0xF004, record(0xF009, b"\x00" * 16, ver=1) + record(0xF00A, struct.pack("<II", 1024, 5), 0, 2),
                           ver=0xF)
            group = record(0xF003, first + b"".join(shapes), ver=0xF)
            whole = record(0xF002, record(0xF008, struct.pack("<II", 2, 1026), 1) + group, ver=0xF)
            # The first MSODRAWING holds the drawing's head with the first shape, each other one shape.
            at = len(whole) - len(b"".join(shapes))
            out = []
            for (kind, _, _), s in zip(objects, shapes):
                out.append(rec(0x00EC, whole[:at + len(s)] if not out else whole[at:at + len(s)]) + obj(kind))
                at += len(s)
            return b"".join(out)

        flat, across, wide = (1, 100, 4, 0, 9, 300, 4, 0), (5, 995, 0, 57, 5, 575, 0, 213), (1, 0, 4, 0, 9, 0, 20, 0)
        anchored = 0xF010
        cases = [("two charts of no height", sheet((5, flat, anchored), (5, flat, anchored)), "", "LO 0 charts, lib 2",
                  True),
                 ("beside a chart of its own extent", sheet((5, flat, anchored), (5, wide, anchored)), "",
                  "LO 1 charts, lib 2", True),
                 ("a picture ending left of its start", sheet((8, across, anchored)), "", "LO 1 pictures, lib 2", True),
                 ("charts of their own extent", sheet((5, wide, anchored)), "", "LO 0 charts, lib 1", False),
                 ("fewer flat charts than the library counts more", sheet((5, flat, anchored)), "", "LO 0 charts, lib 2",
                  False),
                 ("a flat chart, not a picture", sheet((5, flat, anchored)), "", "LO 0 pictures, lib 1", False),
                 ("a flat picture in a group", sheet((8, flat, 0xF00F)), "", "LO 0 pictures, lib 1", False),
                 ("the save's read alone at the picture's first cell", sheet((8, flat, anchored)), "B5",
                  "picture picture 0123456789ab only in save's read", True),
                 ("the save's read alone at another cell", sheet((8, flat, anchored)), "B6",
                  "picture picture 0123456789ab only in save's read", False),
                 ("LibreOffice's read alone", sheet((8, flat, anchored)), "B5",
                  "picture picture 0123456789ab only in LO's read", False)]
        for what, records, ref, detail, excused in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                fr = FileResult(raw_xls(folder, "book.xls", records), "book.xls")
                why = accepted(fr, "xlsx" if ref else "read", Difference("drawing", "'S'!" + ref, detail))
                self.assertEqual(bool(why), excused)

    def test_strict_date_cells_are_read_as_the_files_date_times(self):
        # LibreOffice drops the fraction of a second, counts a day more before March 1900 and reads a time
        # alone or a span as its text; the library's number must be the file's date-time.
        cases = [("a date-time", "2014-01-16T15:59:59.99999979045242400", "LO 41655.666655092602, lib "
                  "41655.666666666664", True),
                 ("a date-time read to the second", "2014-01-16T15:59:59.99999979045242400",
                  "LO 41655.666666666664, lib 41655.666655092602", False),
                 ("the first day of 1900", "1900-01-01", "LO 2, lib 1", True),
                 ("the first day of 1900 a day on", "1900-01-01", "LO 1, lib 2", False),
                 ("a time alone", "10:59:59.5", 'LO "10:59:59.5", save 0.45832754629629601', True),
                 ("a time span", "PT24H0M0.000S", 'LO "PT24H0M0.000S", lib 1', True),
                 ("a time span of other hours", "PT12H0M0.000S", 'LO "PT12H0M0.000S", lib 1', False),
                 ("a date of the 1904 system", "1904-01-02", "LO 1463, lib 1", True),
                 ("a date-time of no offset", "2014-02-14T08:27:48.765Z", "LO 41684.3526388889, lib "
                  "41684.352647743057", True),
                 ("a date-time of no offset to the second", "2014-02-14T08:27:48.765Z", "LO 41684.352647743057, "
                  "lib 41684.3526388889", False)]
        for what, text, detail, excused in cases:
            system = '<workbookPr date1904="1"/>' if "1904" in what else "<workbookPr/>"
            changes = dict(replaced("xl/worksheets/sheet1.xml", '<c r="A1" t="b"><v>1</v></c>',
                                    '<c r="A1" t="d"><v>%s</v></c>' % text),
                           **replaced("xl/workbook.xml", '<workbookPr date1904="1"/>', system))
            with self.subTest(what), file_result(changes, "strict.xlsx") as fr:
                stage = "xlsx" if "save" in detail else "read"
                self.assertEqual(bool(accepted(fr, stage, Difference("value", "'S'!A1", detail))), excused)


    def test_a_boolean_the_file_holds_is_read_as_a_number_by_libreoffice_alone(self):
        # LibreOffice keeps a Boolean as the formula TRUE() or FALSE(), cached as 0 in its read before it
        # calculates.
        cases = [("TRUE as 1", "1", "LO 1, lib TRUE", None, True), ("FALSE as 0", "0", "LO 0, save FALSE", None, True),
                 ("another truth", "1", "LO 0, lib TRUE", None, False),
                 ("the library's other truth", "0", "LO 1, lib TRUE", None, False),
                 ("TRUE() not calculated", "1", "LO 0, lib TRUE", "TRUE()", True),
                 ("TRUE() of the save", "1", "LO 0, save TRUE", "TRUE()", False),
                 ("a formula cell whose constant text the picture leaves out", "1", "LO 0, lib TRUE", "TRUE", True),
                 ("a formula of the other truth", "1", "LO 0, lib TRUE", "FALSE()", False),
                 ("TRUE() where the file holds FALSE", "0", "LO 0, lib TRUE", "TRUE()", False)]
        for what, cached, detail, formula, excused in cases:
            changes = replaced("xl/worksheets/sheet1.xml", '<c r="A1" t="b"><v>1</v></c>',
                               '<c r="A1" t="b"><v>%s</v></c>' % cached)
            with self.subTest(what), file_result(changes) as fr:
                fr.lo_book = book(formulas={"A1": formula} if formula != "TRUE" else {},
                                  formula_cells={"A1"}) if formula else None
                stage = "xlsx" if "save" in detail else "read"
                self.assertEqual(bool(accepted(fr, stage, Difference("value", "'S'!A1", detail))), excused)

    def test_a_link_to_another_workbook_libreoffice_leaves_out_keeps_its_number_as_the_file_does(self):
        link_parts = {
            "xl/workbook.xml": PARTS["xl/workbook.xml"].replace(
                "</sheets>", '</sheets><externalReferences><externalReference r:id="rId9"/></externalReferences>'),
            "xl/_rels/workbook.xml.rels": PARTS["xl/_rels/workbook.xml.rels"].replace(
                "</Relationships>", '<Relationship Id="rId9" Type="%sexternalLink" '
                'Target="externalLinks/externalLink1.xml"/></Relationships>' % T),
            "xl/externalLinks/externalLink1.xml": '<externalLink xmlns="%s"><externalBook/></externalLink>' % M,
            "xl/externalLinks/_rels/externalLink1.xml.rels":
                '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%sexternalLinkPath" '
                'Target="/Users/u/Add-In/addin.xla" TargetMode="External"/></Relationships>' % (P, T)}
        cell = replaced("xl/worksheets/sheet1.xml", '<c r="A1" t="b"><v>1</v></c>',
                        '<c r="A1" t="str"><f>[1]!ADDIN("Ist")</f><v>x</v></c>')
        cases = [("the link's workbook", True, '=[1]!ADDIN("Ist")', '=[addin.xla]!ADDIN("Ist")', True),
                 ("another workbook", True, '=[1]!ADDIN("Ist")', '=[other.xla]!ADDIN("Ist")', False),
                 ("a number the file has no link for", True, '=[2]!ADDIN("Ist")', '=[addin.xla]!ADDIN("Ist")',
                  False),
                 ("another formula than the file's", True, '=[1]!ADDIN("Soll")', '=[addin.xla]!ADDIN("Soll")',
                  False),
                 ("a file without the link", False, '=[1]!ADDIN("Ist")', '=[addin.xla]!ADDIN("Ist")', False)]
        for what, linked, lo, lib, excused in cases:
            with self.subTest(what), file_result(dict(cell, **(link_parts if linked else {}))) as fr:
                d = Difference("formula", "'S'!A1", "LO %s, lib %s" % (lo, lib))
                self.assertEqual(bool(accepted(fr, "read", d)), excused)

    def test_a_name_through_a_link_that_lost_its_path_is_left_out_by_libreoffice(self):
        def parts(kind, definition):
            return {
                "xl/workbook.xml": PARTS["xl/workbook.xml"].replace(
                    "</sheets>", '</sheets><externalReferences><externalReference r:id="rId9"/></externalReferences>'
                ).replace("</definedNames>", '<definedName name="s4a1">%s</definedName></definedNames>' % definition),
                "xl/_rels/workbook.xml.rels": PARTS["xl/_rels/workbook.xml.rels"].replace(
                    "</Relationships>", '<Relationship Id="rId9" Type="%sexternalLink" '
                    'Target="externalLinks/externalLink1.xml"/></Relationships>' % T),
                "xl/externalLinks/externalLink1.xml": '<externalLink xmlns="%s"><externalBook/></externalLink>' % M,
                "xl/externalLinks/_rels/externalLink1.xml.rels":
                    '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s" Target="Sheet4" '
                    'TargetMode="External"/></Relationships>' % (P, kind)}
        missing = "http://schemas.microsoft.com/office/2006/relationships/xlExternalLinkPath/xlPathMissing"
        cases = [("through a link without its path", missing, "[1]Sheet4!$A$1", "S4A1", True),
                 ("through a link with its path", T + "externalLinkPath", "[1]Sheet4!$A$1", "S4A1", False),
                 ("through another link", missing, "[2]Sheet4!$A$1", "S4A1", False),
                 ("a name of the workbook's own", missing, "S!$A$1", "S4A1", False),
                 ("a name of a sheet's scope", missing, "[1]Sheet4!$A$1", "S!S4A1", False)]
        for what, kind, definition, where, excused in cases:
            with self.subTest(what), file_result(parts(kind, definition)) as fr:
                d = Difference("name", where, "LO None, lib %s" % definition)
                self.assertEqual(bool(accepted(fr, "read", d)), excused)

    def test_a_headers_blanks_libreoffice_drops_are_excused_where_the_file_does_not_keep_them(self):
        cases = [("blanks the file does not keep", "<oddHeader>&amp;CTitle </oddHeader>", "&CTitle", "&CTitle ", True),
                 ("a font LibreOffice names", '<oddHeader>&amp;C&amp;"-,Bold"Title </oddHeader>',
                  '&C&"Calibri,Bold"Title', '&C&"Calibri,Bold"Title ', True),
                 ("blanks the file keeps", '<oddHeader xml:space="preserve">&amp;CTitle </oddHeader>', "&CTitle",
                  "&CTitle ", False),
                 ("another text than the file's", "<oddHeader>&amp;CTitle  </oddHeader>", "&CTitle", "&CTitle ", False),
                 ("another text of LibreOffice's", "<oddHeader>&amp;CTitle </oddHeader>", "&CTitles", "&CTitle ",
                  False),
                 ("the footer", "<oddHeader>&amp;CTitle </oddHeader>", "&CTitle", "&CTitle ", False)]
        for what, element, lo, save, excused in cases:
            changes = replaced("xl/worksheets/sheet1.xml", "<drawing ",
                               "<headerFooter>%s</headerFooter><drawing " % element)
            which = "oddFooter" if "footer" in what else "oddHeader"
            with self.subTest(what), file_result(changes) as fr:
                d = Difference("print", "'S'!" + which, "LO %s, save %s" % (lo, save))
                self.assertEqual(bool(accepted(fr, "xlsx", d)), excused)

    def test_openpyxl_gives_a_cell_without_a_value_its_links_address(self):
        cases = [("a cell without a value", "C1", "C1", '"http://example.com/a b"', True),
                 ("another address", "C1", "C1", '"http://example.com/a"', False),
                 ("a cell without the link", "C1", "D1", '"http://example.com/a b"', False),
                 ("a cell holding a value", "A1", "A1", '"http://example.com/a b"', False)]
        for what, linked, ref, value, excused in cases:
            changes = replaced("xl/worksheets/sheet1.xml", '<hyperlink ref="A1"', '<hyperlink ref="%s"' % linked)
            with self.subTest(what), file_result(changes) as fr:
                fr.xlsx_save = fr.path
                d = Difference("value", "'S'!" + ref, "lib nothing, openpyxl %s" % value)
                self.assertEqual(bool(accepted(fr, "xlsx-opx", d)), excused)

    def test_a_link_to_a_file_with_a_place_is_the_file_and_the_place_and_the_librarys_whole_target_no_excuse(self):
        # The package holds the file and the place after "#", as LibreOffice reads them: a read that kept the
        # whole target as the address (the "#" escaped) is the library's fault, no form of LibreOffice's own.
        cases = [("a file and a place", "report.xlsx#Sheet1!A1", ("report.xlsx", "Sheet1!A1"),
                  ("report.xlsx%23Sheet1!A1", ""), False),
                 ("the same read", "report.xlsx#Sheet1!A1", ("report.xlsx", "Sheet1!A1"),
                  ("report.xlsx", "Sheet1!A1"), True),
                 ("a web address keeps its fragment", "http://example.com/p#top", ("http://example.com/p#top", ""),
                  ("http://example.com/p#top", ""), True),
                 ("a file alone", "notes.txt", ("notes.txt", ""), ("notes.txt", ""), True)]
        for what, target, package_link, lib_link, excused in cases:
            changes = replaced("xl/worksheets/_rels/sheet1.xml.rels", "http://example.com/a%20b", target)
            with self.subTest(what), file_result(changes) as fr:
                self.assertEqual(book_from_xlsx(fr.path).sheets["S"].hyperlinks["A1"], link(*package_link))
                fr.lib_book = Book()
                fr.lib_book.sheets["S"] = Sheet()
                fr.lib_book.sheets["S"].hyperlinks["A1"] = link(*lib_link)
                d = Difference("hyperlink", "'S'!A1", "LO %s, lib %s" % (package_link, lib_link))
                self.assertEqual(bool(accepted(fr, "read", d)), excused)

    def test_openpyxl_gives_the_link_of_a_cell_a_merge_covers_to_the_merges_first_cell(self):
        # The library holds each HLINK record's link where the record puts it; openpyxl's read of the save gives
        # the link of a covered cell to the range's first cell (the last it meets there), and none to the others.
        from corpus_check.referees.openpyxl_side import book_from_openpyxl, openpyxl_read
        from corpus_check.stages.openpyxl_stage import as_openpyxl_holds
        to = lambda c: '<hyperlink ref="%s" location="%s!A1"/>' % c  # noqa: E731
        cases = [("a link on each cell of the merge", [("D4", "T"), ("E4", "T"), ("F4", "T")], {}),
                 ("a covered cell's link in the place of the first's", [("D4", "T"), ("E4", "U")], {}),
                 ("a link over the merge after one on its first cell", [("D4", "T"), ("D4:F4", "U")], {}),
                 ("a link of a cell no merge covers", [("D4", "T"), ("G4", "U")], {}),
                 ("a link the save loses", [("D4", "T"), ("E4", "U")], {"E4": "T"})]
        for what, links, lost in cases:
            sheet = replaced("xl/worksheets/sheet1.xml", '<hyperlinks><hyperlink ref="A1" r:id="rId2"/></hyperlinks>',
                             '<mergeCells count="1"><mergeCell ref="D4:F4"/></mergeCells><hyperlinks>%s</hyperlinks>'
                             % "".join(to((ref, lost.get(ref, target))) for ref, target in links))
            with self.subTest(what), file_result(sheet) as fr:
                read = book_from_openpyxl(json.loads(json.dumps(openpyxl_read(fr.path))))
                lib = book(hyperlinks={ref: link("", "%s!A1" % target) for ref, target in links},
                           cells={"A1": ("b", True), "B1": ("s", "")})
                got = [d.kind for d in compare(as_openpyxl_holds(lib, read), read, "lib", "openpyxl", basics=False,
                                                 aspects=("hyperlink",))]
                self.assertEqual(got, ["hyperlink"] if lost else [])

    def test_print_names_openpyxl_leaves_out_are_excused_only_where_the_save_holds_the_librarys(self):
        far = "'C:\\d\\[p.xls]Pivots'!$A$1:$G$98"
        cases = [("the workbook's print area", "_XLNM.PRINT_AREA", far, far, True),
                 ("the workbook's print titles", "_XLNM.PRINT_TITLES", "'[p.xls]A:B'!$1:$6", "'[p.xls]A:B'!$1:$6",
                  True),
                 ("the same, the save holding another", "_XLNM.PRINT_AREA", far, "'[p.xls]Pivots'!$A$1:$G$9", False),
                 ("the same, the save without it", "_XLNM.PRINT_AREA", far, None, False),
                 ("a sheet's titles that refer to nothing", "'S'!_XLNM.PRINT_TITLES", "S!#REF!", "S!#REF!", True),
                 ("a sheet's print area of its cells", "'S'!_XLNM.PRINT_AREA", "S!$A$1:$B$2", "S!$A$1:$B$2", False),
                 ("a sheet's area into another workbook", "'S'!_XLNM.PRINT_AREA", far, far, False),
                 ("another name of the workbook", "FAR", far, far, False)]
        for what, where, lib, saved, excused in cases:
            with self.subTest(what):
                scope, _, name = where.rpartition("!")
                key = (scope.strip("'"), name)
                fr = FileResult("book.xls", "book.xls")
                fr.lib_book, fr.save_book, fr.xlsx_save = Book(), Book(), "lib.xlsx"
                fr.lib_book.names = {key: lib}
                fr.save_book.names = {key: saved} if saved else {}
                d = Difference("name", where, "lib %s, openpyxl None" % lib)
                self.assertEqual(bool(accepted(fr, "xlsx-opx", d)), excused)

    def test_a_picture_pil_refuses_is_openpyxls_own_only_where_libreoffices_export_of_the_file_holds_it(self):
        # An enhanced metafile's header: bounds in pixels, the frame, the signature.
        emf = lambda side: (struct.pack("<II4i4i", 1, 88, 0, 0, side, side, 0, 0, 100, 100) + b" EMF" +  # noqa: E731
                            bytes(44)).decode("latin-1")
        error = ("openpyxl: PIL.Image.DecompressionBombError: Image size (400000000 pixels) exceeds limit of"
                 " 178956970 pixels, could be decompression bomb DOS attack. (the save)")
        cases = [("the file's picture, over the limit", emf(20000), emf(20000), error, True),
                 ("another picture in LibreOffice's export", emf(20000), emf(19999), error, False),
                 ("a picture PIL opens", emf(200), emf(200), error, False),
                 ("another refusal", emf(20000), emf(20000), "openpyxl: KeyError: 'x' (the save)", False)]
        for what, saved, exported, detail, excused in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                paths = {}
                for name, picture in (("lib.xlsx", saved), ("lo-file.xlsx", exported)):
                    paths[name] = os.path.join(folder, name)
                    with open(paths[name], "wb") as out:
                        out.write(package({"xl/media/image1.png": picture}).getvalue())
                fr = FileResult(os.path.join(folder, "book.xls"), "book.xls")
                fr.xlsx_save, fr.lo_export = paths["lib.xlsx"], paths["lo-file.xlsx"]
                self.assertEqual(bool(accepted(fr, "xlsx-opx", Difference("refused", "", detail))), excused)

    def test_form_controls_libreoffice_exports_at_a1_are_excused_as_many_as_the_save_warns_of(self):
        corner = ("<xdr:{0}><xdr:col>0</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>0</xdr:row>"
                  "<xdr:rowOff>0</xdr:rowOff></xdr:{0}>")
        empty = ('<xdr:twoCellAnchor editAs="oneCell">' + corner.format("from") + corner.format("to") +
                 '<xdr:sp><xdr:nvSpPr><xdr:cNvPr id="1001" name="Check Box 1"/></xdr:nvSpPr></xdr:sp>'
                 "<xdr:clientData/></xdr:twoCellAnchor>")
        drawing = PARTS["xl/drawings/drawing1.xml"]
        two = {"xl/drawings/drawing1.xml": drawing.replace("<xdr:oneCellAnchor>", empty + empty + "<xdr:oneCellAnchor>", 1)}
        warning = ('W2002: The .xlsx save leaves out the form control of object %d of sheet "%s" over S37:T40, which'
                   ' an .xls save keeps')
        frame = ('W2002: The .xlsx save leaves out the dialog frame of object 1 of sheet "S" over L5:BJ33 ("Title"),'
                 ' which an .xls save keeps')
        cases = [("two controls, both warned", two, [warning % (1, "S"), warning % (2, "S")], "A1", True),
                 ("a dialog's frame and a control, both warned", two, [frame, warning % (2, "S")], "A1", True),
                 ("two controls, one warned", two, [warning % (1, "S")], "A1", False),
                 ("warnings of another sheet", two, [warning % (1, "T"), warning % (2, "T")], "A1", False),
                 ("no control at A1 in the export", {}, [warning % (1, "S"), warning % (2, "S")], "A1", False),
                 ("a shape elsewhere", two, [warning % (1, "S"), warning % (2, "S")], "B3", False)]
        for what, changes, warnings, ref, excused in cases:
            with self.subTest(what), file_result(changes) as export:
                fr = FileResult("book.xls", "book.xls")
                fr.lo_export = export.path
                fr.save_warnings["xlsx"] = warnings
                d = Difference("drawing", "'S'!" + ref, 'shape "Check Box 1" only in LO\'s read')
                self.assertEqual(bool(accepted(fr, "xlsx", d)), excused)

    def test_a_pre_release_workbook_libreoffice_reads_nothing_of(self):
        beta = "http://schemas.microsoft.com/office/excel/2006/2"
        cases = [("the pre-release namespace", beta, {}, True),
                 ("the format's namespace", M, {}, False),
                 ("a cell LibreOffice reads", beta, {"A1": ("n", 1.0)}, False)]
        for what, namespace, lo_cells, excused in cases:
            changes = {"xl/workbook.xml": PARTS["xl/workbook.xml"].replace('xmlns="%s"' % M, 'xmlns="%s"' % namespace)}
            with self.subTest(what), file_result(changes) as fr:
                fr.lo_book = book(cells=lo_cells)
                for stage, d in (("read", Difference("value", "'S'!B1", "LO nothing, lib 111")),
                                 ("xlsx", Difference("sheet", "Sheet2", "sheet only in save's read"))):
                    self.assertEqual(bool(accepted(fr, stage, d)), excused)

    def test_escapes_libreoffice_reads_as_written_are_excused_where_the_library_decodes_the_files_text(self):
        cases = [("a digit's escape", "ABC_x0031_", '"ABC_x0031_"', "lib", '"ABC1"', True),
                 ("another text", "ABC_x0031_", '"ABD_x0031_"', "lib", '"ABC1"', False),
                 ("the library's text not decoded", "ABC_x0031_", '"ABC_x0031_"', "lib", '"ABC_x0031_"', False),
                 ("half a surrogate pair", "_xD801_8", '"?x0038_"', "lib", '"\ufffd8"', True),
                 ("a whole pair", "_xD801__xDC05_", '"?"', "lib", '"\U00010405"', False),
                 ("an escape of fewer digits decoded", "a_xb_b", '"a\\u000bb"', "lib", '"a_xb_b"', True),
                 ("another character", "a_xb_b", '"a\\u000cb"', "lib", '"a_xb_b"', False),
                 ("the save's text decoded", "ABC_x0031_", '"ABC_x0031_"', "save", '"ABC1"', True)]
        for what, held, lo, side, other, excused in cases:
            changes = replaced("xl/worksheets/sheet1.xml", "<is><t></t></is>", "<is><t>%s</t></is>" % held)
            with self.subTest(what), file_result(changes) as fr:
                fr.xlsx_save = fr.path
                d = Difference("value", "'S'!B1", "LO %s, %s %s" % (lo, side, other))
                self.assertEqual(bool(accepted(fr, "read" if side == "lib" else "xlsx", d)), excused)

    def test_openpyxl_refusing_the_file_as_the_save_for_a_text_it_cannot_encode(self):
        changes = replaced("xl/worksheets/sheet1.xml", "<is><t></t></is>", "<is><t>ab_xD801_</t></is>")
        with file_result(changes) as fr:
            for what, detail, excused in (
                    ("the same cause", "openpyxl: UnicodeEncodeError: 'utf-8' codec can't encode character '\\ud801' "
                     "in position 7: surrogates not allowed (the save)", True),
                    ("another cause", "openpyxl: UnicodeEncodeError: 'utf-8' codec can't encode character '\\ud801' "
                     "in position 7: ordinal not in range (the save)", False)):
                with self.subTest(what):
                    self.assertEqual(bool(accepted(fr, "xlsx-opx", Difference("refused", "", detail))), excused)

    def test_a_cell_of_an_array_formula_the_file_holds_no_value_for_is_calculated_by_libreoffice(self):
        changes = replaced("xl/worksheets/sheet1.xml", '<c r="A1" t="b"><v>1</v></c>',
                           '<c r="A1" t="b"><v>1</v></c><c r="C1"><f t="array" ref="C1:C3">TRANSPOSE(A1:A3)</f></c>'
                           '<c r="D1"><f>A1</f></c>')
        cases = [("a cell of the area the file leaves out", "C2", "LO 2, lib nothing", True),
                 ("a cell past the area", "C4", "LO 2, lib nothing", False),
                 ("a value the library reads", "C2", "LO 2, lib 3", False),
                 ("a cell the file holds", "D1", "LO 2, lib nothing", False)]
        for what, ref, detail, excused in cases:
            with self.subTest(what), file_result(changes) as fr:
                fr.lib_book = book(cells={"C2": ("n", 3.0)} if "lib 3" in detail else {})
                self.assertEqual(bool(accepted(fr, "read", Difference("value", "'S'!" + ref, detail))), excused)

    def test_merges_of_whole_columns_or_rows_libreoffice_leaves_out(self):
        merges = '<mergeCells count="3"><mergeCell ref="A:A"/><mergeCell ref="2:4"/><mergeCell ref="E2:E4"/></mergeCells>'
        changes = replaced("xl/worksheets/sheet1.xml", "<hyperlinks>", merges + "<hyperlinks>")
        cases = [("whole columns by their cells", "read", "A1:A1048576", "merged in lib's read only", True),
                 ("whole columns", "xlsx", "A:A", "merged in save's read only", True),
                 ("whole rows", "read", "A2:XFD4", "merged in lib's read only", True),
                 ("part of a column", "read", "A1:A1000", "merged in lib's read only", False),
                 ("a range the file does not merge", "read", "E5:E6", "merged in lib's read only", False),
                 ("a range LibreOffice alone merges", "read", "A:A", "merged in LO's read only", False)]
        for what, stage, ref, detail, excused in cases:
            with self.subTest(what), file_result(changes) as fr:
                self.assertEqual(bool(accepted(fr, stage, Difference("merge", "'S'!" + ref, detail))), excused)
        # A sheet of many merges LibreOffice leaves out has as many differences: its package is read once for
        # them all, not once each (50,000 merges held a run for hours).
        with file_result(changes) as fr, mock.patch("zipfile.ZipFile", wraps=zipfile.ZipFile) as opened:
            for row in range(5, 205, 2):
                accepted(fr, "read", Difference("merge", "'S'!E%d:E%d" % (row, row + 1), "merged in lib's read only"))
            self.assertLess(opened.call_count, 10)
        # openpyxl, which makes an object of each cell a merge covers, gives no answer for the save.
        saved = '<mergeCells count="1"><mergeCell ref="A1:A1048576"/></mergeCells>'
        timeout = Difference("refused", "", "openpyxl: no answer in 180 s (the save)")
        for what, file_merges, save_merges, excused in (("the file's merge", merges, saved, True),
                                                        ("a merge the file lacks", "", saved, False),
                                                        ("no large merge", merges, "", False)):
            with self.subTest(what), file_result(replaced("xl/worksheets/sheet1.xml", "<hyperlinks>",
                                                          file_merges + "<hyperlinks>")) as fr, \
                    file_result(replaced("xl/worksheets/sheet1.xml", "<hyperlinks>", save_merges + "<hyperlinks>"),
                                "lib.xlsx") as save:
                fr.xlsx_save = save.path
                self.assertEqual(bool(accepted(fr, "xlsx-opx", timeout)), excused)

    def test_pictures_in_a_group_the_librarys_count_leaves_out(self):
        pic = '<xdr:pic><xdr:blipFill><a:blip r:embed="rId1"/></xdr:blipFill></xdr:pic>'
        group = '<xdr:oneCellAnchor>' + PARTS["xl/drawings/drawing1.xml"].split("<xdr:oneCellAnchor>")[1].split(
            "<xdr:pic>")[0] + '<xdr:grpSp>%s</xdr:grpSp><xdr:clientData/></xdr:oneCellAnchor>'
        cases = [("two in a group", group % (pic + pic), "LO 3 pictures, lib 1", True),
                 ("more than the group holds", group % pic, "LO 3 pictures, lib 1", False),
                 ("no group", "", "LO 2 pictures, lib 1", False)]
        for what, anchors, detail, excused in cases:
            changes = replaced("xl/drawings/drawing1.xml", "</xdr:wsDr>", anchors + "</xdr:wsDr>")
            with self.subTest(what), file_result(changes) as fr:
                self.assertEqual(bool(accepted(fr, "read", Difference("drawing", "'S'!", detail))), excused)

    def test_a_tables_column_reference_libreoffice_writes_in_its_own_form(self):
        changes = replaced("xl/worksheets/sheet1.xml", '<c r="A1" t="b"><v>1</v></c>',
                           '<c r="A1"><f>SUBTOTAL(109,[Сумма])</f><v>1</v></c>')
        cases = [("lower case, a parenthesis more", "=SUBTOTAL(109,[сумма]))", "=SUBTOTAL(109,[Сумма])", True),
                 ("another column", "=SUBTOTAL(109,[итог]))", "=SUBTOTAL(109,[Сумма])", False),
                 ("another formula than the file's", "=SUBTOTAL(9,[сумма]))", "=SUBTOTAL(9,[Сумма])", False)]
        for what, lo, lib, excused in cases:
            with self.subTest(what), file_result(changes) as fr:
                d = Difference("formula", "'S'!A1", "LO %s, lib %s" % (lo, lib))
                self.assertEqual(bool(accepted(fr, "read", d)), excused)

    def test_embedded_objects_libreoffice_reads_as_pictures_are_counted_in_the_sheet(self):
        ole = '<oleObject progId="Word.Document.8" shapeId="%d" r:id="rId9"/>'
        alternate = ('<mc:AlternateContent><mc:Choice Requires="x14">' + ole % 1026 + '</mc:Choice><mc:Fallback>' +
                     ole % 1026 + '</mc:Fallback></mc:AlternateContent>')
        cases = [("an object", ole % 1025, "read", "LO 2 pictures, lib 1", True),
                 ("a picture more than the objects", ole % 1025, "read", "LO 3 pictures, lib 1", False),
                 ("the choice of an alternate content alone", ole % 1025 + alternate, "read", "LO 2 pictures, lib 0",
                  True),
                 ("a fallback counted too", ole % 1025 + alternate, "read", "LO 3 pictures, lib 0", False),
                 ("a sheet without objects", "", "read", "LO 1 pictures, lib 0", False),
                 ("the save's read", ole % 1025, "xlsx", "LO 1 pictures, save 0", False)]
        for what, objects, stage, detail, excused in cases:
            changes = replaced("xl/worksheets/sheet1.xml", '<drawing r:id="rId1"/>',
                               '<drawing r:id="rId1"/>' + ("<oleObjects>%s</oleObjects>" % objects if objects else ""))
            with self.subTest(what), file_result(changes) as fr:
                self.assertEqual(bool(accepted(fr, stage, Difference("drawing", "'S'!", detail))), excused)

    def test_a_link_libreoffice_reads_in_its_own_form_is_excused_only_as_the_file_holds_it(self):
        bare = replaced("xl/worksheets/sheet1.xml", '<hyperlink ref="A1" r:id="rId2"/>',
                        '<hyperlink ref="A1" display="ID"/>')
        cases = [("the file's address", {}, "A1", link("http://example.com/a%20b", ""), True),
                 ("another address", {}, "A1", link("http://example.com/a", ""), False),
                 ("a cell the file links nothing from", {}, "B1", link("http://example.com/a%20b", ""), False),
                 ("an element without address or location", bare, "A1", link("", ""), True),
                 ("an empty link where the file has an address", {}, "A1", link("", ""), False)]
        for what, changes, ref, lib, excused in cases:
            with self.subTest(what), file_result(changes) as fr:
                fr.lib_book = book(hyperlinks={ref: lib})
                d = Difference("hyperlink", "'S'!" + ref, "LO no link, lib %s" % (lib[0] or "an empty link"))
                self.assertEqual(bool(accepted(fr, "read", d)), excused)
                self.assertFalse(accepted(fr, "xlsx", d))

    def test_a_pivot_tables_output_is_laid_out_by_libreoffice_over_its_area_and_its_row_fields_columns(self):
        table = ('<pivotTableDefinition xmlns="%s" name="P"%s><location ref="%s" firstHeaderRow="1" '
                 'firstDataRow="2" firstDataCol="1"%s/><rowFields count="2"><field x="0"/><field x="2"/></rowFields>'
                 '</pivotTableDefinition>')
        pages = ' rowPageCount="2" colPageCount="1"'
        # (what, compact attribute, the file's area, its page fields, LibreOffice's area, cell, excused)
        cases = [("a cell of the table's area", "", "B2:D5", "", None, "C3", True),
                 ("a column more for the second row field, of a compact table", "", "B2:D5", "", None, "E3", True),
                 ("two columns more", "", "B2:D5", "", None, "F3", False),
                 ("a row below the area", "", "B2:D5", "", None, "C6", False),
                 ("a column more of a table laid out in a column per field", ' compact="0"', "B2:D5", "", None, "E3",
                  False),
                 ("a page field's caption", "", "B5:D7", pages, None, "B2", True),
                 ("a page field's item", "", "B5:D7", pages, None, "C3", True),
                 ("the blank row under the page fields", "", "B5:D7", pages, None, "C4", False),
                 ("the blank column after the page fields", "", "B5:D7", pages, None, "D2", False),
                 ("a row above the page fields", "", "B5:D7", pages, None, "B1", False),
                 ("a cell of the table as LibreOffice places it", "", "B2:D5", "", "B2:H9", "G8", True),
                 ("a cell beyond either table", "", "B2:D5", "", "B2:H9", "I8", False)]
        rel = replaced("xl/worksheets/_rels/sheet1.xml.rels", "</Relationships>",
                       '<Relationship Id="rId7" Type="%spivotTable" Target="../pivotTables/pivotTable1.xml"/>'
                       '</Relationships>' % T)
        for what, compact, area, page, lo_area, ref, excused in cases:
            changes = {"xl/pivotTables/pivotTable1.xml": table % (M, compact, area, page), **rel}
            with self.subTest(what), file_result(changes) as fr, file_result(
                    {"xl/pivotTables/pivotTable1.xml": table % (M, ' compact="0"', lo_area or area, ""), **rel},
                    "lo.xlsx") as lo:
                fr.lo_export = lo.path
                fr.lib_book = book(cells={}, formulas={}, formula_cells=set())  # nothing there, as the file
                d = Difference("value", "'S'!" + ref, "LO 9, lib nothing")
                self.assertEqual(bool(accepted(fr, "read", d)), excused)

    def test_a_pivot_tables_cell_takes_only_the_value_the_file_caches_there(self):
        # LibreOffice lays the output out afresh: the library's value must be the file's own cell's, 17 at C3,
        # TRUE at A1 and the empty header at B1.
        table = ('<pivotTableDefinition xmlns="%s" name="P"><location ref="A1:D5" firstHeaderRow="1" firstDataRow="2" '
                 'firstDataCol="1"/></pivotTableDefinition>' % M)
        changes = {"xl/pivotTables/pivotTable1.xml": table,
                   **replaced("xl/worksheets/_rels/sheet1.xml.rels", "</Relationships>",
                              '<Relationship Id="rId7" Type="%spivotTable" Target="../pivotTables/pivotTable1.xml"/>'
                              '</Relationships>' % T),
                   **replaced("xl/worksheets/sheet1.xml", "</row></sheetData>",
                              '</row><row r="3"><c r="C3"><v>17</v></c></row></sheetData>')}
        cases = [  # (what, cell, the library's value, its detail, excused)
            ("the file's number", "C3", ("n", 17.0), "LO 9, lib 17", True),
            ("another number", "C3", ("n", 4711.0), "LO 9, lib 4711", False),
            ("nothing where the file has a number", "C3", None, "LO 9, lib nothing", False),
            ("the file's Boolean", "A1", ("b", True), "LO 9, lib TRUE", True),
            ("a number for the file's Boolean", "A1", ("n", 1.0), "LO 9, lib 1", False),
            ("a text for the file's empty header", "B1", ("s", "garbage"), 'LO "Row Labels", lib "garbage"', False),
            ("nothing for the file's empty header", "B1", None, 'LO "Row Labels", lib nothing', True),
            ("the save's number", "C3", ("n", 17.0), "LO 9, save 17", True),
            ("the save's other number", "C3", ("n", 4711.0), "LO 9, save 4711", False)]
        for what, ref, value, detail, excused in cases:
            with self.subTest(what), file_result(changes) as fr:
                fr.lib_book = book(cells={ref: value} if value else {}, formulas={}, formula_cells=set())
                fr.save_book = fr.lib_book
                stage = "xlsx" if ", save " in detail else "read"
                self.assertEqual(bool(accepted(fr, stage, Difference("value", "'S'!" + ref, detail))), excused)

    def test_escapes_of_a_cached_text_are_read_as_written_by_libreoffice_alone(self):
        cases = [("a carriage return", "abc_x000D_\ndef", 'LO "abc_x005F_x000D_\\ndef", lib "abc\\ndef"', True),
                 ("a control character", "_x0007_7", 'LO "_x005F_x0007_7", lib "\\u00077"', True),
                 ("another text than the package's", "_x0007_7", 'LO "_x005F_x0007_8", lib "\\u00077"', False),
                 ("the library's text not the decoded one", "_x0007_7", 'LO "_x005F_x0007_7", lib "_x0007_7"', False),
                 ("a text without escapes", "abc", 'LO "abd", lib "abc"', False)]
        for what, cached, detail, excused in cases:
            changes = replaced("xl/worksheets/sheet1.xml", '<c r="A1" t="b"><v>1</v></c>',
                               '<c r="A1" t="str"><f>CHAR(7)</f><v>%s</v></c>' % cached)
            with self.subTest(what), file_result(changes) as fr:
                self.assertEqual(bool(accepted(fr, "read", Difference("value", "'S'!A1", detail))), excused)

    def test_formulas_libreoffice_writes_in_its_own_form(self):
        cases = [("WEEKNUM's return type put in", "=WEEKNUM(B2,1)", "=WEEKNUM(B2)", True),
                 ("another return type", "=WEEKNUM(B2,2)", "=WEEKNUM(B2)", False),
                 ("the type the file gives", "=WEEKNUM(B2,1)", "=WEEKNUM(B2,2)", False),
                 ("a missing argument of IF as 0", "=IF(A1,0,1)", "=IF(A1,,1)", True),
                 ("an argument of IF other than 0", "=IF(A1,2,1)", "=IF(A1,,1)", False),
                 ("a name of the workbook itself without [0]!", "=SUM(col1_)", "=SUM([0]!col1_)", True),
                 ("a name of a linked workbook", "=SUM(col1_)", "=SUM([1]!col1_)", False),
                 ("another name", "=SUM(col2_)", "=SUM([0]!col1_)", False),
                 ("numbers in their shortest form", '=IFERROR(F("1.0"),1)+1.5+2E+20',
                  '=IFERROR(F("1.0"),1.0)+1.50+2e20', True),
                 ("a text's number as written", '=IFERROR(F("1"),1)', '=IFERROR(F("1.0"),1.0)', False),
                 ("another number", "=IFERROR(F(1),1.5)", "=IFERROR(F(1),1.05)", False),
                 ("a macro sheet's function without its arguments", "=#NAME!()",
                  '=GOTO(ABSREF("R[1]C[0]",LAST.ERROR()))', True),
                 ("the same before more of the formula", "=#NAME!()", "=ERROR(2,Recover)+1", False)]
        for what, lo, lib, excused in cases:
            with self.subTest(what), file_result({}) as fr:
                d = Difference("formula", "'S'!B17", "LO %s, lib %s" % (lo, lib))
                self.assertEqual(bool(accepted(fr, "read", d)), excused)

    def test_a_formula_libreoffice_writes_in_its_own_form_from_the_save_alone_is_excused_as_the_save_holds_it(self):
        # LibreOffice's read of the file holds the file's formula; its read of the save, its own form of it.
        cases = [("WEEKNUM's return type put in", "=WEEKNUM(B2)", "=WEEKNUM(B2,1)", "WEEKNUM(B2)", True),
                 ("another return type", "=WEEKNUM(B2)", "=WEEKNUM(B2,2)", "WEEKNUM(B2)", False),
                 ("a save holding another formula", "=WEEKNUM(B2)", "=WEEKNUM(B2,1)", "WEEKNUM(B2,1)", False),
                 ("a save without the formula", "=WEEKNUM(B2)", "=WEEKNUM(B2,1)", None, False)]
        for what, lo, save, saved, excused in cases:
            with self.subTest(what):
                fr = FileResult("book.xls", "book.xls")
                fr.xlsx_save, fr.save_book = "lib.xlsx", book(formulas={"B17": saved} if saved else {})
                d = Difference("formula", "'S'!B17", "LO %s, save %s" % (lo, save))
                self.assertEqual(bool(accepted(fr, "xlsx", d)), excused)

    def test_a_validations_truth_written_as_a_number_is_excused_only_where_the_file_holds_the_librarys_rule(self):
        rule = '<dataValidations count="1"><dataValidation type="list" sqref="C18:C23"><formula1>%s</formula1>' \
               '</dataValidation></dataValidations><hyperlinks>'
        lib_rule = validation("C18:C23", "list", "VLOOKUP(B18,$A$2:$B$8,2,FALSE)", "")
        cases = [("FALSE written as 0", "VLOOKUP(B18,$A$2:$B$8,2,FALSE)", "VLOOKUP(B18,$A$2:$B$8,2,0)", True),
                 ("another number", "VLOOKUP(B18,$A$2:$B$8,2,FALSE)", "VLOOKUP(B18,$A$2:$B$8,2,1)", False),
                 ("a rule the file does not hold", "VLOOKUP(B18,$A$2:$B$8,3,FALSE)", "VLOOKUP(B18,$A$2:$B$8,2,0)",
                  False)]
        for what, held, lo_formula, excused in cases:
            with self.subTest(what), file_result(replaced("xl/worksheets/sheet1.xml", "<hyperlinks>",
                                                          rule % held)) as fr:
                fr.lib_book = book(validations={lib_rule})
                fr.lo_book = book(validations={validation("C18:C23", "list", lo_formula, "")})
                for side in ("LO", "lib"):
                    d = Difference("validation", "'S'!C18:C23", "list/... only in %s's read" % side)
                    self.assertEqual(bool(accepted(fr, "read", d)), excused)

    def test_a_list_libreoffice_cuts_at_255_characters_is_excused_only_where_the_file_holds_it_whole(self):
        rule = '<dataValidations count="1"><dataValidation type="list" sqref="A1"><formula1>%s</formula1>' \
               '</dataValidation></dataValidations><hyperlinks>'
        items = lambda n, last="ab": '"' + ",".join(["ab"] * (n - 1) + [last]) + '"'
        # 85 items of two characters and their commas fill 254 characters: an 86th does not fit.
        cases = [("cut after the last item within 255", items(90), items(85), True),
                 ("cut an item early", items(90), items(84), False),
                 ("a list within 255 in the library's read", items(85), items(84), False),
                 ("a whole list the file does not hold", items(91), items(85), False),
                 ("another item than the file's", items(90), items(85, "ac"), False)]
        for what, whole, cut, excused in cases:
            with self.subTest(what), file_result(replaced("xl/worksheets/sheet1.xml", "<hyperlinks>",
                                                          rule % whole.replace('"', "&quot;"))) as fr:
                fr.lib_book = book(validations={validation("A1", "list", items(90), "")})
                fr.lo_book = book(validations={validation("A1", "list", cut, "")})
                for side in ("LO", "lib"):
                    d = Difference("validation", "'S'!A1", "list/... only in %s's read" % side)
                    self.assertEqual(bool(accepted(fr, "read", d)), excused)

    def test_a_whole_column_validation_libreoffice_cuts_or_reads_otherwise_from_the_save(self):
        rule = validation("A1:A1048576", "list", "TYPES", "")
        held = replaced("xl/worksheets/sheet1.xml", "<hyperlinks>", '<dataValidations count="1"><dataValidation '
                        'type="list" sqref="A1:A1048576"><formula1>Types</formula1></dataValidation></dataValidations>'
                        '<hyperlinks>')
        cut = [("cut at a row of LibreOffice's", "A1:A2240", rule, True),
               ("cut where the library's does not reach the last row", "A1:A2240",
                validation("A1:A3000", "list", "TYPES", ""), False),
               ("another rule", "A1:A2240", validation("A1:A1048576", "list", "KINDS", ""), False),
               ("a name of the sheet's own with the sheet before it", "A1:A2240", rule, True, "S!TYPES", ("S", "TYPES")),
               ("a name of the workbook with the sheet before it", "A1:A2240", rule, False, "S!TYPES", ("", "TYPES")),
               ("another sheet's name", "A1:A2240", rule, False, "T!TYPES", ("T", "TYPES"))]
        for what, lo_sqref, lib_rule, excused, *named in cut:
            lo_formula, scope = named or ("TYPES", None)
            with self.subTest(what), file_result(held) as fr:
                fr.lib_book = book(validations={lib_rule})
                if scope:
                    fr.lib_book.names[scope] = "$A$1:$A$3"
                fr.lo_book = book(validations={validation(lo_sqref, "list", lo_formula, "")})
                d = Difference("validation", "'S'!" + validation(lo_sqref, "list", "", "")[0], "list/TYPES only in LO's "
                               "read")
                self.assertEqual(bool(accepted(fr, "read", d)), excused)
        # The save's sheet holds the file's rule: LibreOffice's reads of the two differ by its own doing.
        other = replaced("xl/worksheets/sheet1.xml", "<hyperlinks>", '<dataValidations count="1"><dataValidation '
                         'type="list" sqref="A1:A1048576"><formula1>Kinds</formula1></dataValidation></dataValidations>'
                         '<hyperlinks>')
        for what, saved, excused in (("the file's rule", held, True), ("another rule", other, False)):
            with self.subTest(what), file_result(held) as fr, file_result(saved, "save.xlsx") as save:
                fr.xlsx_save = save.path
                d = Difference("validation", "'S'!A1:A2240", "list/S!TYPES only in save's read")
                self.assertEqual(bool(accepted(fr, "xlsx", d)), excused)

    def test_a_value_libreoffice_calculates_again_from_the_save_is_excused_only_as_it_did_from_the_file(self):
        def formula(cached):
            return rec(0x0006, struct.pack("<HHHdHIH", 7, 1, 15, cached, 0, 0, 3) + b"\x1e\x03\x00")

        cases = [("LibreOffice's value of the file, the file's cached value saved", 3.0, ("e", "#REF!"), "3", True),
                 ("another value of LibreOffice's read of the file", 3.0, ("n", 4.0), "3", False),
                 ("a save holding another value than the library's", 3.0, ("e", "#REF!"), "5", False),
                 ("a file caching another value", 4.0, ("e", "#REF!"), "3", False)]
        for what, cached, lo_file, saved, excused in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                fr = FileResult(raw_xls(folder, "book.xls", formula(cached)), "book.xls")
                fr.lib_book = book(cells={"B8": ("n", 3.0)}, formula_cells={"B8"})
                fr.lo_book = book(cells={"B8": lo_file})
                d = Difference("error", "'S'!B8", "LO #REF!, save %s" % saved)
                self.assertEqual(bool(accepted(fr, "xlsx", d)), excused)

    def test_a_value_libreoffice_calculates_from_the_save_apart_from_both_caches_is_excused_only_on_its_roads(self):
        def formula(cached):
            return rec(0x0006, struct.pack("<HHHdHIH", 7, 1, 15, cached, 0, 0, 3) + b"\x1e\x03\x00")

        # (what, the file's cached value, LibreOffice's value of the file, the save's formula and value, the
        # library's formula, the difference, excused)
        cases = [("another value from each road", 3.0, ("n", 10.0), "WEEKNUM(B1,3)", ("n", 3.0), "WEEKNUM(B1,3)",
                  "LO 10, save #VALUE!", True),
                 ("#NAME? for USDOLLAR, LibreOffice's read of the .xls caching the value", 3.0, ("n", 3.0),
                  "USDOLLAR(1)", ("n", 3.0), "USDOLLAR(1)", "LO 3, save #NAME?", True),
                 ("#NAME? for a function LibreOffice knows on either road", 3.0, ("n", 3.0), "SUM(1)", ("n", 3.0),
                  "SUM(1)", "LO 3, save #NAME?", False),
                 ("a save caching another value", 3.0, ("n", 10.0), "WEEKNUM(B1,3)", ("n", 4.0), "WEEKNUM(B1,3)",
                  "LO 10, save #VALUE!", False),
                 ("a save of another formula", 3.0, ("n", 10.0), "WEEKNUM(B1,1)", ("n", 3.0), "WEEKNUM(B1,3)",
                  "LO 10, save #VALUE!", False),
                 ("a file caching another value", 4.0, ("n", 10.0), "WEEKNUM(B1,3)", ("n", 3.0), "WEEKNUM(B1,3)",
                  "LO 10, save #VALUE!", False),
                 ("another value of LibreOffice's read of the file", 3.0, ("n", 11.0), "WEEKNUM(B1,3)", ("n", 3.0),
                  "WEEKNUM(B1,3)", "LO 10, save #VALUE!", False)]
        for what, cached, lo_file, saved, save_value, ours, detail, excused in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                fr = FileResult(raw_xls(folder, "book.xls", formula(cached)), "book.xls")
                fr.xlsx_save = "lib.xlsx"
                fr.lib_book = book(cells={"B8": ("n", 3.0)}, formulas={"B8": ours}, formula_cells={"B8"})
                fr.lo_book = book(cells={"B8": lo_file})
                fr.save_book = book(cells={"B8": save_value}, formulas={"B8": saved})
                d = Difference("error" if "#" in detail else "value", "'S'!B8", detail)
                self.assertEqual(bool(accepted(fr, "xlsx", d)), excused)

    def test_a_value_libreoffice_calculates_from_the_save_as_from_its_own_export_is_excused_only_on_that_text(self):
        def formula(cached):
            return rec(0x0006, struct.pack("<HHHdHIH", 7, 1, 15, cached, 0, 0, 3) + b"\x1e\x03\x00")

        text = "D8:(E7) (E9):F8"
        # (what, the file's cached value, LibreOffice's export's formula, the save's formula and value, excused)
        cases = [("the text of LibreOffice's export", 1.0, text, text, ("n", 1.0), True),
                 ("another text of its export", 1.0, "D8:E7 E9:F8", text, ("n", 1.0), False),
                 ("a save caching another value", 1.0, text, text, ("n", 2.0), False),
                 ("a file caching another value", 2.0, text, text, ("n", 1.0), False)]
        for what, cached, lo_text, saved, save_value, excused in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                fr = FileResult(raw_xls(folder, "book.xls", formula(cached)), "book.xls")
                fr.xlsx_save = "lib.xlsx"
                fr.lib_book = book(cells={"B8": ("n", 1.0)}, formulas={"B8": text}, formula_cells={"B8"})
                fr.lo_book = book(cells={"B8": ("n", 1.0)}, formulas={"B8": lo_text})
                fr.save_book = book(cells={"B8": save_value}, formulas={"B8": saved})
                self.assertEqual(bool(accepted(fr, "xlsx", Difference("error", "'S'!B8", "LO 1, save #VALUE!"))),
                                 excused)

    def test_a_biff5_sheet_name_in_a_mac_code_page_is_excused_only_as_its_record_reads_in_either_code_page(self):
        def biff5(folder, page, name):
            data = (rec(0x0809, struct.pack("<HHHH", 0x0500, 0x05, 0, 0)) + rec(0x0042, struct.pack("<H", page)) +
                    rec(0x0085, struct.pack("<IBBB", 0, 0, 0, len(name)) + name) + rec(0x000A, b""))
            path = os.path.join(folder, "book.xls")
            with open(path, "wb") as out:
                out.write(data)
            return path

        # (what, the CODEPAGE, LibreOffice's sheet, the library's, the difference's sheet and reader, excused)
        cases = [("LibreOffice's name", 10029, "\u20acrkusz1", "\u00c4rkusz1", "\u20acrkusz1", "LO", True),
                 ("the library's name", 10029, "\u20acrkusz1", "\u00c4rkusz1", "\u00c4rkusz1", "lib", True),
                 ("the save's name", 10029, "\u20acrkusz1", "\u00c4rkusz1", "\u00c4rkusz1", "save", True),
                 ("a file in a Windows code page", 1250, "\u20acrkusz1", "\u00c4rkusz1", "\u20acrkusz1", "LO", False),
                 ("another name of LibreOffice", 10029, "Xrkusz1", "\u00c4rkusz1", "\u00c4rkusz1", "lib", False),
                 ("another name of the library", 10029, "\u20acrkusz1", "Arkusz1", "\u20acrkusz1", "LO", False)]
        for what, page, lo, ours, where, reader, excused in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                fr = FileResult(biff5(folder, page, b"\x80rkusz1"), "book.xls")
                fr.lo_book, fr.lib_book = Book(), Book()
                fr.lo_book.sheets[lo], fr.lib_book.sheets[ours] = Sheet(), Sheet()
                d = Difference("sheet", where, "sheet only in %s's read" % reader)
                self.assertEqual(bool(accepted(fr, "read" if reader != "save" else "xlsx", d)), excused)

    def test_a_sheet_of_a_workbook_libreoffice_opens_as_text_is_excused_only_for_a_compound_file(self):
        compound, stream = b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + bytes(504), rec(0x0809, bytes(8))
        # (what, the file's first bytes, LibreOffice's one sheet, the difference's reader, excused)
        cases = [("the library's sheet", compound, "book", "lib", True),
                 ("the save's sheet", compound, "book", "save", True),
                 ("a bare workbook stream", stream, "book", "lib", False),
                 ("a sheet of another name in LibreOffice's read", compound, "Data", "lib", False)]
        for what, head, lo_sheet, reader, excused in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                path, export = os.path.join(folder, "book.xls"), os.path.join(folder, "lo.xlsx")
                with open(path, "wb") as out:
                    out.write(head)
                with zipfile.ZipFile(export, "w") as z:
                    z.writestr("xl/workbook.xml", '<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="%s" '
                               'sheetId="1" r:id="rId1"/></sheets></workbook>' % (M, R, lo_sheet))
                fr = FileResult(path, "book.xls")
                fr.lo_export, fr.lo_book, fr.lib_book = export, Book(), Book()
                fr.lo_book.sheets[lo_sheet], fr.lib_book.sheets["Sheet1"] = Sheet(), Sheet()
                d = Difference("sheet", "Sheet1", "sheet only in %s's read" % reader)
                self.assertEqual(bool(accepted(fr, "read" if reader == "lib" else "xls", d)), excused)

    def test_a_link_libreoffice_leaves_out_is_excused_only_on_an_empty_text_under_a_files_hlink_record(self):
        hlink = rec(0x01B8, struct.pack("<HHHH", 4229, 4230, 4, 4) + b"\0" * 24)
        cases = [("an empty text under a HLINK record", hlink, "E4231", ("s", ""), True),
                 ("a text of its own", hlink, "E4231", ("s", "x"), False),
                 ("a number", hlink, "E4231", ("n", 1.0), False),
                 ("a blank (under a merge) under a HLINK record", hlink, "E4231", None, True),
                 ("a cell no HLINK record covers", hlink, "E4232", ("s", ""), False),
                 ("no HLINK record", b"", "E4231", ("s", ""), False)]
        for what, records, ref, cell, excused in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                fr = FileResult(raw_xls(folder, "book.xls", records), "book.xls")
                fr.lib_book = book(cells={ref: cell} if cell else {}, hyperlinks={ref: link("https://h/a.htm", "")})
                fr.lo_book = book(cells={})
                d = Difference("hyperlink", "'S'!" + ref, "LO no link, lib https://h/a.htm")
                self.assertEqual(bool(accepted(fr, "read", d)), excused)

    def test_an_xls_validation_libreoffice_cuts_at_a_row_is_excused_only_as_the_files_dv_record_holds_it(self):
        def dv(*ranges):
            body = struct.pack("<I", 3) + struct.pack("<HB", 0, 0) * 4 + struct.pack("<HH", 0, 0) * 2
            body += struct.pack("<H", len(ranges)) + b"".join(struct.pack("<HHHH", *r) for r in ranges)
            return rec(0x01BE, body)

        whole = dv((559, 1732, 1, 3), (1856, 2157, 1, 3), (2356, 65535, 1, 3))
        lib = "B560:D1733 B1857:D2158 B2357:D65536"
        cases = [("all areas cut at LibreOffice's row", whole, lib, "B560:D1001", True),
                 ("an area below the row kept", whole, lib, "B560:D1001 B1857:D2158", False),
                 ("an area above the row cut short", whole, lib, "B560:D900", True),
                 ("an area cut that reaches no further", whole, lib, "B560:D1500 B1857:D1900", False),
                 ("areas the file does not hold", dv((559, 1732, 1, 3), (2356, 65535, 1, 3)), lib, "B560:D1001",
                  False),
                 ("no area reaching the last row", dv((559, 1732, 1, 3), (1856, 2157, 1, 3)), "B560:D1733 B1857:D2158",
                  "B560:D1001", False)]
        for what, records, lib_sqref, lo_sqref, excused in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                fr = FileResult(raw_xls(folder, "book.xls", records), "book.xls")
                fr.lib_book = book(validations={validation(lib_sqref, "list", "TEAM", "")})
                fr.lo_book = book(validations={validation(lo_sqref, "list", "TEAM", "")})
                for side, sqref in (("LO", lo_sqref), ("lib", lib_sqref)):
                    d = Difference("validation", "'S'!" + norm_sqref(sqref), "list/TEAM only in %s's read" % side)
                    self.assertEqual(bool(accepted(fr, "read", d)), excused, side)

    def test_a_validation_of_an_xls_read_otherwise_from_the_save_is_excused_only_where_the_save_holds_it(self):
        rule = validation("D59:BM59", "list", "RATES", "")
        cases = [("a name of the sheet's own", {rule}, ("S", "RATES"), True),
                 ("a name of the workbook", {rule}, ("", "RATES"), False),
                 ("a save of another rule", {validation("D59:BM59", "list", "KINDS", "")}, ("S", "RATES"), False)]
        for what, saved, name, excused in cases:
            with self.subTest(what):
                fr = FileResult("book.xls", "book.xls")
                fr.lib_book, fr.save_book, fr.xlsx_save = book(validations={rule}), book(validations=saved), "lib.xlsx"
                fr.lib_book.names[name] = "$A$1:$A$3"
                d = Difference("validation", "'S'!D59:BM59", "list/S!RATES only in save's read")
                self.assertEqual(bool(accepted(fr, "xlsx", d)), excused)

    def test_a_sheet_libreoffice_renames_is_excused_only_as_the_file_names_it(self):
        cases = [("the name LibreOffice gives", "S -1", "sheet only in LO's read", ["S -1"], True),
                 ("the file's name", "S", "sheet only in lib's read", ["S -1"], True),
                 ("a name of no number", "S x", "sheet only in LO's read", ["S x"], False),
                 ("a sheet the file does not hold", "T -1", "sheet only in LO's read", ["T -1"], False),
                 ("the file's name, LibreOffice reading it too", "S", "sheet only in lib's read", ["S", "S -1"],
                  False)]
        for what, where, detail, lo_sheets, excused in cases:
            with self.subTest(what), file_result({}) as fr:
                fr.lib_book = book()
                fr.lib_book.sheets["T"] = Sheet()
                fr.lo_book = Book()
                for name in lo_sheets:
                    fr.lo_book.sheets[name] = Sheet()
                self.assertEqual(bool(accepted(fr, "read", Difference("sheet", where, detail))), excused)

    def test_a_sheet_of_the_save_libreoffice_renames_is_excused_only_as_the_save_names_it(self):
        # The save's workbook part names "S"; LibreOffice's read of the save lists the sheets of its export.
        cases = [("the file's name", "S", "sheet only in LO's read", ["S -1"], True),
                 ("the name LibreOffice gives", "S -1", "sheet only in save's read", ["S -1"], True),
                 ("a name of no number", "S x", "sheet only in save's read", ["S x"], False),
                 ("a sheet the save does not name", "T -1", "sheet only in save's read", ["T -1"], False),
                 ("LibreOffice reading the save's name too", "S -1", "sheet only in save's read", ["S", "S -1"], False)]
        for what, where, detail, lo_sheets, excused in cases:
            with self.subTest(what), file_result({}, "book.xls") as fr:
                fr.xlsx_save = fr.path
                fr.lo_save_exports["xlsx"] = export = fr.path + ".lo.xlsx"
                listed = "".join('<sheet name="%s" sheetId="%d" r:id="rId1"/>' % (n, i + 1) for i, n in enumerate(lo_sheets))
                with open(export, "wb") as out:
                    out.write(package(replaced("xl/workbook.xml", '<sheet name="S" sheetId="1" r:id="rId1"/>',
                                               listed)).getvalue())
                fr.lib_book, fr.lo_book = book(), book()
                self.assertEqual(bool(accepted(fr, "xlsx", Difference("sheet", where, detail))), excused)

    def test_print_settings_of_a_sheet_without_a_part_are_libreoffices_own(self):
        partless = replaced("xl/workbook.xml", "</sheets>", '<sheet name=" " sheetId="2" state="veryHidden" r:id=""/>'
                                                          "</sheets>")
        cases = [("the sheet without a part", "' '!oddHeader", "LO &C&A, save None", True),
                 ("its margins", "' '!pageMargins", "LO {'left': '0.7875'}, save {'left': '0.7'}", True),
                 ("a sheet with its part", "'S'!oddHeader", "LO &C&A, save None", False),
                 ("a sheet the file does not hold", "'T'!oddHeader", "LO &C&A, save None", False)]
        for what, where, detail, excused in cases:
            with self.subTest(what), file_result(partless) as fr:
                self.assertEqual(bool(accepted(fr, "xlsx", Difference("print", where, detail))), excused)

    def test_a_header_libreoffice_gives_a_damaged_sheet_is_excused_only_where_the_part_is_damaged_and_told(self):
        told = 'W2002: Sheet "S" can not be read: CRC error in file "xl/worksheets/sheet1.xml" in ZIP; it reads empty,' \
               ' without its notes, drawings and the other parts its part relates, and a save writes it empty'
        cases = [("the damaged sheet's header", True, [told], "'S'!oddHeader", "LO &C&A, save None", True),
                 ("its footer", True, [told], "'S'!oddFooter", "LO &CPage &P, save None", True),
                 ("a header the save holds", True, [told], "'S'!oddHeader", "LO &C&A, save &A", False),
                 ("its page setup", True, [told], "'S'!pageSetup", "LO {'paperSize': '9'}, save None", False),
                 ("the sheet's part whole", False, [told], "'S'!oddHeader", "LO &C&A, save None", False),
                 ("no word that it reads empty", True, [], "'S'!oddHeader", "LO &C&A, save None", False),
                 ("another sheet told", True, [told.replace('"S"', '"T"')], "'S'!oddHeader", "LO &C&A, save None",
                  False)]
        for what, damaged, warnings, where, detail, excused in cases:
            with self.subTest(what), file_result({}) as fr:
                if damaged:
                    with open(fr.path, "wb") as out:
                        out.write(damaged_sheet())
                fr.read_warnings = warnings
                d = Difference("print", where, detail)
                self.assertEqual(bool(accepted(fr, "xlsx", d)), excused)
                self.assertFalse(accepted(fr, "read", d))

    def test_a_relative_link_read_from_folders_of_other_depths_is_excused_only_where_the_save_keeps_its_target(self):
        with tempfile.TemporaryDirectory() as folder:
            # A target climbing to the root from the file's folder; the save lies two folders deeper, where
            # the same target names a folder beside the file's.
            up = "../" * len([p for p in os.path.abspath(folder).split(os.sep) if p])
            save_folder = os.path.join(folder, "k", "0")
            os.makedirs(save_folder)
            kept = (up + "d/T.xlsx", "LO /d/T.xlsx, save ../../d/T.xlsx")
            cases = [("the file's target kept", "A1", up + "d/T.xlsx", kept, True),
                     ("a link over an area holding the cell", "A2", up + "d/T.xlsx", kept, True),
                     ("a target the save changed", "A1", up + "d/T.xlsx",
                      ("../d/T.xlsx", "LO /d/T.xlsx, save ../d/T.xlsx"), False),
                     ("LibreOffice's read of the file another path", "A1", up + "d/T.xlsx",
                      (up + "d/T.xlsx", "LO /e/T.xlsx, save ../../d/T.xlsx"), False),
                     ("a cell the file links nothing from", "B1", up + "d/T.xlsx", kept, False),
                     ("an address", "A1", "http://h/../d/T.xlsx", ("http://h/../d/T.xlsx",
                                                                  "LO http://h/d/T.xlsx, save http://h/../d/T.xlsx"),
                      False)]
            for what, ref, target, (saved, detail), excused in cases:
                with self.subTest(what):
                    link_ = lambda t: replaced("xl/worksheets/_rels/sheet1.xml.rels", "http://example.com/a%20b", t)
                    area = replaced("xl/worksheets/sheet1.xml", '<hyperlink ref="A1"',
                                    '<hyperlink ref="%s"' % ("A1:A2" if ref == "A2" else "A1"))
                    fr = FileResult(os.path.join(folder, "book.xlsx"), "book.xlsx")
                    fr.xlsx_save = os.path.join(save_folder, "lib.xlsx")
                    for path, changes in ((fr.path, dict(link_(target), **area)),
                                          (fr.xlsx_save, dict(link_(saved), **area))):
                        with open(path, "wb") as out:
                            out.write(package(changes).getvalue())
                    d = Difference("hyperlink", "'S'!" + ref, detail)
                    self.assertEqual(bool(accepted(fr, "xlsx", d)), excused)
                    self.assertFalse(accepted(fr, "read", d))

    def test_a_row_under_a_pixel_is_given_libreoffices_default_height(self):
        cases = [("a hidden row", '<row r="1" ht="0.25" hidden="1" customHeight="1">', "LO 12.8pt, lib 0.25pt", True),
                 ("a row shown", '<row r="1" ht="0.25" customHeight="1">', "LO 12.8pt, lib 0.25pt", True),
                 ("a row of another height", '<row r="1" ht="0.5" hidden="1" customHeight="1">',
                  "LO 12.8pt, lib 0.25pt", False),
                 ("a row a pixel high", '<row r="1" ht="0.75" hidden="1" customHeight="1">',
                  "LO 12.8pt, lib 0.75pt", False)]
        for what, row, detail, excused in cases:
            with self.subTest(what), file_result(replaced("xl/worksheets/sheet1.xml",
                                                          '<row r="1" ht="30" customHeight="1">', row)) as fr:
                self.assertEqual(bool(accepted(fr, "read", Difference("row", "'S'!1", detail))), excused)


def rec(rid, body):
    return struct.pack("<HH", rid, len(body)) + body


def colinfo(col, width, options):
    return rec(0x007D, struct.pack("<HHHHHH", col, col, width, 15, options, 0))


def raw_xls(folder, name, records, shared=b""):
    """An .xls workbook stream without a compound file around it (as BIFF2 to BIFF4 files are): one sheet S
    holding Records, the globals holding the records Shared after the sheet's BOUNDSHEET."""
    bof = rec(0x0809, struct.pack("<HHHH", 0x0600, 0x05, 0, 0))
    offset = len(bof) + 4 + 9 + len(shared) + 4
    globals_ = bof + rec(0x0085, struct.pack("<IBBBB", offset, 0, 0, 1, 0) + b"S") + shared + rec(0x000A, b"")
    sheet = rec(0x0809, struct.pack("<HHHH", 0x0600, 0x10, 0, 0)) + records + rec(0x000A, b"")
    path = os.path.join(folder, name)
    with open(path, "wb") as out:
        out.write(globals_ + sheet)
    return path


class XlrdSave(unittest.TestCase):
    def test_cells_of_the_file_and_its_save_compare_numbers_by_their_bits(self):
        from corpus_check.stages.xlrd_save import DATE, NUMBER, TEXT, same_cell
        # Two reads give two NaN objects, which Python's tuples never hold equal.
        cases = [("a NaN kept", (NUMBER, float("nan")), (NUMBER, float("nan")), True),
                 ("a NaN lost", (NUMBER, float("nan")), (NUMBER, 1.5), False),
                 ("the sign of a zero lost", (NUMBER, -0.0), (NUMBER, 0.0), False),
                 ("the last bit lost", (NUMBER, 0.1), (NUMBER, 0.30000000000000004 - 0.2), False),
                 ("a date's last bit lost", (DATE, 45000.1), (DATE, 45000.100000000006), False),
                 ("a number kept", (NUMBER, 0.1), (NUMBER, 0.1), True),
                 ("a number become a text", (NUMBER, 1.0), (TEXT, 1.0), False),
                 ("a cell lost", (NUMBER, 1.0), None, False),
                 ("a text kept", (TEXT, "a"), (TEXT, "a"), True)]
        for what, file_cell, save_cell, equal in cases:
            with self.subTest(what):
                self.assertEqual(same_cell(file_cell, save_cell), equal)


class NameTexts(unittest.TestCase):
    def test_a_sheet_name_differs_only_by_quotes_it_does_not_need(self):
        from corpus_check.stages.names import name_differences
        cases = [("quotes around a name of letters", "Sheet1!$A$1", "'Sheet1'!$A$1", False),
                 ("quotes around letters of another script", "sheet\u65e5\u672c!$A$1", "'sheet\u65e5\u672c'!$A$1",
                  False),
                 ("a year that lost its quotes", "'2024'!$A$1", "2024!$A$1", True),
                 ("a blank that lost its quotes", "'a b'!$A$1", "a b!$A$1", True),
                 ("a sign that is no letter", "'\u20acuro'!$A$1", "\u20acuro!$A$1", True),
                 ("a kana mark written bare", "Sheet\u30fb1!$A$1:$A$9", "'Sheet\u30fb1'!$A$1:$A$9", False),
                 ("a kana mark's sheet moved", "Sheet\u30fb1!$A$1:$A$9", "'Sheet\u30fb2'!$A$1:$A$9", True),
                 ("a cell's name", "'AB12'!$A$1", "AB12!$A$1", True)]
        for what, file_text, save_text, differs in cases:
            with self.subTest(what):
                found = name_differences({("", "N"): file_text}, {("", "N"): save_text}, "file", "openpyxl")
                self.assertEqual(bool(found), differs, found)

    def test_a_bare_sheet_name_of_an_east_asian_script_reaches_its_whole_area(self):
        from corpus_check.model import sheet_areas
        for text in ("Sheet\u30fb1!$A$1:$A$9", "'Sheet\u30fb1'!$A$1:$A$9", "\u65e5\u672c!A1:A9"):
            with self.subTest(text):
                self.assertEqual(sheet_areas(text, "S", {}), [(text.split("!")[0].strip("'").upper(), 0, 0, 0, 8)])


class LocaleFormats(unittest.TestCase):
    def test_a_built_in_format_the_package_leaves_without_a_code_is_libreoffices_own_code(self):
        styles = ('<styleSheet xmlns="%s">%%s<cellXfs count="2"><xf/><xf numFmtId="%%s" applyNumberFormat="1"/>'
                  '</cellXfs></styleSheet>' % M)
        rel = replaced("xl/_rels/workbook.xml.rels", "</Relationships>",
                       '<Relationship Id="rId9" Type="%sstyles" Target="styles.xml"/></Relationships>' % T)
        styled = lambda own, number, s=' s="1"': dict(rel, **{  # noqa: E731
            "xl/styles.xml": styles % (own, number),
            **replaced("xl/worksheets/sheet1.xml", '<c r="A1" t="b">', '<c r="A1"%s t="b">' % s)})
        defined = '<numFmts count="1"><numFmt numFmtId="58" formatCode="m/d"/></numFmts>'
        cases = [("a locale's date the package gives no code", styled("", "58"), 'LO "m/d/yyyy", lib "General"', True),
                 ("the same id given a code", styled(defined, "58"), 'LO "m/d/yyyy", lib "General"', False),
                 ("a built-in format of a code of its own", styled("", "14"), 'LO "m/d/yyyy", lib "General"', False),
                 ("an id of the file's own numbering", styled("", "170"), 'LO "m/d/yyyy", lib "General"', False),
                 ("the library not reading it as General", styled("", "58"), 'LO "m/d/yyyy", lib "0.00"', False),
                 ("a cell without a format of its own", styled("", "58", ""), 'LO "m/d/yyyy", lib "General"', False)]
        for what, changes, detail, excused in cases:
            with self.subTest(what), file_result(changes) as fr:
                said = accepted(fr, "read", Difference("format", "'S'!A1", detail)) or ""
                self.assertEqual("the locale's own" in said, excused, said)


class Pictures(unittest.TestCase):
    def test_a_picture_read_with_the_bytes_after_its_record_is_excused_only_as_the_files_drawing_group_holds_it(self):
        import hashlib
        one, two = b"\xff\xd8first\xff\xd9", b"\xff\xd8second\xff\xd9"

        def blip(inst, uids, picture):
            body = b"\x11" * 16 * uids + b"\xff" + picture
            return struct.pack("<HHI", inst << 4, 0xF01D, len(body)) + body

        def bse(b):
            return struct.pack("<HHI", 0x52, 0xF007, 36 + len(b)) + b"\x05\x05" + b"\x00" * 34 + b

        entries = bse(blip(0x46A, 1, one)) + bse(blip(0x46B, 2, two))
        store = struct.pack("<HHI", 0x2F, 0xF001, len(entries)) + entries
        group = struct.pack("<HHI", 0xF, 0xF000, len(store)) + store + b"\x00\x00\x06\xf0tail of the group"
        # The drawing group goes on in a CONTINUE record, inside the first picture.
        cut = group.index(b"first")
        drawing = rec(0x00EB, group[:cut]) + rec(0x003C, group[cut:])
        after_one = bse(blip(0x46B, 2, two))[:17]
        cases = [("the bytes after the picture's record", one, one + after_one, True),
                 ("those after a picture with two UIDs", two, two + b"\x00\x00\x06\xf0tail", True),
                 ("bytes the file does not hold there", one, one + b"\x00" * 17, False),
                 ("a save's picture of no record", b"\xff\xd8third\xff\xd9", b"\xff\xd8third\xff\xd9" + after_one,
                  False),
                 ("a picture LibreOffice reads shorter", one + after_one, one, False)]
        for what, saved, lo, excused in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                fr = FileResult(raw_xls(folder, "book.xls", b"", drawing), "book.xls")
                for attr, data in (("lo_export", lo), ("xlsx_save", saved)):
                    setattr(fr, attr, os.path.join(folder, attr + ".xlsx"))
                    with zipfile.ZipFile(getattr(fr, attr), "w") as z:
                        z.writestr("xl/media/image1.jpeg", data)
                digest = lambda data: hashlib.sha1(data).hexdigest()[:12]  # noqa: E731
                d = Difference("drawing", "'S'!A1", "LO picture picture %s, save picture picture %s" % (
                    digest(lo), digest(saved)))
                self.assertEqual(bool(accepted(fr, "xlsx", d)), excused)


    def test_a_picture_read_with_the_bytes_after_its_record_from_file_and_xls_save_is_excused_as_both_hold_it(self):
        import hashlib
        one, two = b"\xff\xd8first\xff\xd9", b"\xff\xd8second\xff\xd9"

        def blip(picture):
            body = b"\x11" * 16 + b"\xff" + picture
            return struct.pack("<HHI", 0x46A << 4, 0xF01D, len(body)) + body

        def drawing(*pictures):
            entries = b"".join(struct.pack("<HHI", 0x52, 0xF007, 36 + len(blip(p))) + b"\x05\x05" + b"\x00" * 34 +
                               blip(p) for p in pictures)
            store = struct.pack("<HHI", 0x2F, 0xF001, len(entries)) + entries
            return rec(0x00EB, struct.pack("<HHI", 0xF, 0xF000, len(store)) + store + b"\x00\x00\x06\xf0tail of it")

        # The save holds the pictures in the other order: other bytes follow the first one's record.
        after_file = drawing(one, two)[4 + 8 * 4 + 36 + 17 + len(one):][:17]
        after_save = b"\x00\x00\x06\xf0tail of it"
        cases = [("each read with the bytes its file holds after the record", one + after_file, one + after_save, True),
                 ("the save's read with bytes the save does not hold there", one + after_file, one + after_file, False),
                 ("the file's read with bytes the file does not hold there", one + b"\x00" * 17, one + after_save,
                  False),
                 ("another picture in the save", one + after_file, two + after_save[:5], False)]
        for what, lo, lo_save, excused in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                fr = FileResult(raw_xls(folder, "book.xls", b"", drawing(one, two)), "book.xls")
                fr.xls_save = raw_xls(folder, "lib.xls", b"", drawing(two, one))
                fr.lo_export, fr.lo_save_exports["xls"] = (os.path.join(folder, n) for n in ("lo.xlsx", "lo-xls.xlsx"))
                for path, data in ((fr.lo_export, lo), (fr.lo_save_exports["xls"], lo_save)):
                    with zipfile.ZipFile(path, "w") as z:
                        z.writestr("xl/media/image1.jpeg", data)
                digest = lambda data: hashlib.sha1(data).hexdigest()[:12]  # noqa: E731
                d = Difference("drawing", "'S'!A1", "LO picture picture %s, save picture picture %s" % (
                    digest(lo), digest(lo_save)))
                self.assertEqual(bool(accepted(fr, "xls", d)), excused)


class SharedStrings(unittest.TestCase):
    def test_an_empty_text_of_the_table_is_excused_only_for_the_cells_naming_it(self):
        # The table: "a", "abcd" whose "cd" goes on in a CONTINUE after its option byte, "" and "z".
        sst = rec(0x00FC, struct.pack("<II", 4, 4) + b"\x01\x00\x00a" + b"\x04\x00\x00ab")
        more = rec(0x003C, b"\x00cd" + b"\x00\x00\x00" + b"\x01\x00\x00z")
        cells = b"".join(rec(0x00FD, struct.pack("<HHHI", row, 0, 15, index)) for row, index in enumerate((2, 0, 1, 3)))
        cases = [("the empty text", "A1", 'LO nothing, lib ""', True), ("a text", "A2", 'LO nothing, lib ""', False),
                 ("the text split over two records", "A3", 'LO nothing, lib ""', False),
                 ("the text after the empty one", "A4", 'LO nothing, lib ""', False),
                 ("a cell of no LABELSST", "A9", 'LO nothing, lib ""', False),
                 ("another difference", "A1", 'LO "x", lib ""', False)]
        with tempfile.TemporaryDirectory() as folder:
            fr = FileResult(raw_xls(folder, "book.xls", cells, sst + more), "book.xls")
            for what, ref, detail, excused in cases:
                with self.subTest(what):
                    self.assertEqual(bool(accepted(fr, "read", Difference("value", "'S'!" + ref, detail))), excused)

    def test_the_table_reads_as_xlrd_reads_it(self):
        from corpus_check.accepted.lo_read_cells import sst_strings
        sst = rec(0x00FC, struct.pack("<II", 3, 3) + b"\x01\x00\x01\xe9\x00" + b"\x03\x00\x00ab")
        more = rec(0x003C, b"\x01\x14\x20" + b"\x00\x00\x00")
        self.assertEqual(sst_strings(rec(0x0809, b"\x00" * 8) + sst + more + rec(0x000A, b""), 9),
                         ["\xe9", "ab\u2014", ""])


class LinkedNames(unittest.TestCase):
    # The file: b.xls linked (sheets Prices and Other; Rate a name of Prices, Costs one of the book) and sheet S
    # caching C2 12.3, D2 24.6, E2 36.9, E9 7, F2 5, G2 1, H2 2, I2 3.
    CACHED = {"C2": 12.3, "D2": 24.6, "E2": 36.9, "E9": 7.0, "F2": 5.0, "G2": 1.0, "H2": 2.0, "I2": 3.0}
    SAVED = {"C2": "VLOOKUP(A1,[b.xls]!Costs,2,FALSE)", "D2": "UNITCOST*2", "E2": "D2*3/$A$1", "E9": "A1*2",
             "F2": "[b.xls]!Costs", "G2": "[b.xls]!Missing", "H2": "[b.xls]Other!Rate+1", "I2": "A1*[b.xls]Prices!Rate"}

    def linked(self, folder):
        text = lambda t: struct.pack("<HB", len(t), 0) + t.encode("latin-1")  # noqa: E731
        name = lambda sheet, n: rec(0x0023, struct.pack("<HHH", 0, sheet, 0) + bytes([len(n), 0]) + n.encode() +
                                    b"\x02\x00\x1c\x17")  # noqa: E731
        shared = (rec(0x01AE, struct.pack("<H", 2) + text("\x01\x01Cd\x03b.xls") + text("Prices") + text("Other")) +
                  name(1, "Rate") + name(0, "Costs"))
        cells = b""
        for ref, value in self.CACHED.items():
            col, row = ord(ref[0]) - ord("A"), int(ref[1:]) - 1
            cells += rec(0x0006, struct.pack("<HHHd", row, col, 15, value) + b"\x00" * 6 + b"\x03\x00\x1e\x01\x00")
        fr = FileResult(raw_xls(folder, "book.xls", cells, shared), "book.xls")
        fr.save_book, fr.xlsx_save = Book(), "lib.xlsx"
        sheet = Sheet()
        sheet.formulas = dict(self.SAVED)
        sheet.cells = {ref: ("n", 6.0 if ref == "F2" else value) for ref, value in self.CACHED.items()}
        fr.save_book.sheets["S"] = sheet
        fr.save_book.names = {("", "UNITCOST"): "S!$C$2"}
        return fr

    def test_the_files_linked_names_are_read_with_their_sheets(self):
        from corpus_check.accepted.files import link_names
        from corpus_check.referees.xlrd_side import biff_stream
        with tempfile.TemporaryDirectory() as folder:
            fr = self.linked(folder)
            self.assertEqual(link_names(biff_stream(fr.path)), [("b.xls", ("Prices", "Other"), {(1, "RATE"), (0, "COSTS")})])

    def test_a_cell_calculated_from_a_linked_name_is_excused_only_where_the_save_caches_the_files_value(self):
        cases = [("a call of the book's name", "C2", "LO 12.3, save #NAME?", True),
                 ("a cell taking it through a name", "D2", "LO 24.6, save #NAME?", True),
                 ("a cell taking that one's", "E2", "LO 36.9, save #NAME?", True),
                 ("a name of a sheet of the book", "I2", "LO #VALUE!, save #NAME?", True),
                 ("a cell of no such call", "E9", "LO 7, save #NAME?", False),
                 ("a save caching another value", "F2", "LO 5, save #NAME?", False),
                 ("a name the book does not hold", "G2", "LO 1, save #NAME?", False),
                 ("a name of another sheet of the book", "H2", "LO 2, save #NAME?", False),
                 ("another value from the save", "C2", "LO 12.3, save 12", False)]
        with tempfile.TemporaryDirectory() as folder:
            fr = self.linked(folder)
            for what, ref, detail, excused in cases:
                with self.subTest(what):
                    self.assertEqual(bool(accepted(fr, "xlsx", Difference("error", "'S'!" + ref, detail))), excused)

    def test_a_linked_sheets_name_read_as_name_error_is_excused_only_as_the_file_holds_it(self):
        cases = [("the name of its sheet", "read", "I2", "LO =A1*#NAME!Rate, lib =A1*[b.xls]Prices!Rate", True),
                 ("in quotes after its folder", "read", "I2", "LO =#NAME!Rate+1, lib ='C:\\d\\[b.xls]Prices'!Rate+1",
                  True),
                 ("the name for another sheet", "read", "I2", "LO =A1*#NAME!Rate, lib =A1*[b.xls]Other!Rate", False),
                 ("another book", "read", "I2", "LO =A1*#NAME!Rate, lib =A1*[c.xls]Prices!Rate", False),
                 ("another formula around it", "read", "I2", "LO =A2*#NAME!Rate, lib =A1*[b.xls]Prices!Rate", False),
                 ("a cell of that sheet", "read", "I2", "LO =A1*#NAME!A1, lib =A1*[b.xls]Prices!A1", False),
                 ("the save's formula, read back by number", "xlsx", "I2", "LO =A1*#NAME!Rate, save =A1*[1]prices!rate",
                  True),
                 ("a save holding another formula", "xlsx", "E9", "LO =A1*#NAME!Rate, save =A1*[1]prices!rate", False)]
        with tempfile.TemporaryDirectory() as folder:
            fr = self.linked(folder)
            for what, stage, ref, detail, excused in cases:
                with self.subTest(what):
                    self.assertEqual(bool(accepted(fr, stage, Difference("formula", "'S'!" + ref, detail))), excused)


class Encrypted(unittest.TestCase):
    def test_a_stream_encrypted_under_the_default_password_is_read_decrypted(self):
        import hashlib
        from corpus_check.referees.xlrd_side import biff_stream, rc4
        salt, verifier = bytes(range(16)), b"sixteen byte key"

        def key(password, block):
            base = hashlib.md5((hashlib.md5(password.encode("utf-16-le")).digest()[:5] + salt) * 16).digest()[:5]
            return hashlib.md5(base + struct.pack("<I", block)).digest()

        def stream(password):
            """The plain stream and the stream encrypted under Password: the globals' BOUNDSHEET (its offset
            clear) and a record of 1,500 bytes over the first 1,024, a sheet with its BOF clear."""
            fp = rec(0x002F, b"\x01\x00\x01\x00\x01\x00" + salt +
                     rc4(key(password, 0), verifier + hashlib.md5(verifier).digest()))
            head = rec(0x0809, struct.pack("<HHHH", 0x0600, 0x05, 0, 0)) + fp
            long_ = rec(0x00FC, bytes(i % 251 for i in range(1500)))
            offset = len(head) + 4 + 9 + len(long_) + 4
            plain = (head + rec(0x0085, struct.pack("<IBBBB", offset, 0, 0, 1, 0) + b"S") + long_ + rec(0x000A, b"") +
                     rec(0x0809, struct.pack("<HHHH", 0x0600, 0x10, 0, 0)) + rec(0x0203, struct.pack("<HHHd", 0, 0, 15, 2.5)) +
                     rec(0x000A, b""))
            keys = b"".join(rc4(key(password, block), bytes(1024)) for block in range(len(plain) // 1024 + 1))
            out, pos = bytearray(plain), 0
            while pos < len(plain):
                rid, length = struct.unpack_from("<HH", plain, pos)
                if rid not in (0x0809, 0x002F):
                    for at in range(pos + 4 + (4 if rid == 0x0085 else 0), pos + 4 + length):
                        out[at] ^= keys[at]
                pos += 4 + length
            return plain, bytes(out)
        cases = [("the default password", "VelvetSweatshop", True), ("another password", "secret", False)]
        for what, password, opened in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                plain, encrypted = stream(password)
                path = os.path.join(folder, "book.xls")
                with open(path, "wb") as out:
                    out.write(encrypted)
                self.assertEqual(biff_stream(path), plain if opened else encrypted)


class CellRecords(unittest.TestCase):
    def test_a_number_of_a_file_xlrd_refuses_is_excused_only_as_its_record_holds_it(self):
        from corpus_check.referees.xlrd_side import stream_numbers
        # A table that counts two texts and holds one: xlrd refuses the file.
        sst = rec(0x00FC, struct.pack("<II", 2, 2) + b"\x01\x00\x00a")
        moment = 41581.91699074074
        cells = (rec(0x0203, struct.pack("<HHHd", 0, 0, 15, moment)) +
                 rec(0x027E, struct.pack("<HHHI", 1, 0, 15, 7 << 2 | 2)) +
                 rec(0x027E, struct.pack("<HHHI", 2, 0, 15, 1234 << 2 | 3)) +
                 rec(0x00BD, struct.pack("<HHHIHIH", 3, 0, 15, -5 << 2 & 0xFFFFFFFF | 2, 15,
                                         struct.unpack("<Q", struct.pack("<d", 2.5))[0] >> 32, 1)) +
                 rec(0x0006, struct.pack("<HHHd", 4, 0, 15, 0.1) + b"\x00" * 6 + b"\x03\x00\x1e\x01\x00") +
                 rec(0x0006, struct.pack("<HHH", 5, 0, 15) + b"\x00" * 6 + b"\xff\xff" + b"\x00" * 6 +
                     b"\x03\x00\x17\x00\x00"))
        with tempfile.TemporaryDirectory() as folder:
            path = raw_xls(folder, "book.xls", cells, sst)
            with open(path, "rb") as r:
                self.assertEqual(stream_numbers(r.read()), {"S": {(0, 0): moment, (0, 1): 7.0, (0, 2): 12.34,
                                                                  (0, 3): -5.0, (1, 3): 2.5, (0, 4): 0.1}})
            held = {"A1": moment, "A2": 7.0, "A3": 12.34, "A4": -5.0, "B4": 2.5, "A5": 0.1}
            cases = [(ref + " as its record holds it", ref, number, True) for ref, number in held.items()]
            cases += [("another number than the record's", "A1", moment + 1e-9, False),
                      ("a formula's text result", "A6", 0.0, False), ("a cell of no record", "A9", 1.0, False)]
            for what, ref, number, excused in cases:
                with self.subTest(what):
                    fr = FileResult(path, "book.xls")
                    fr.lib_book = book(cells={ref: ("n", number)}, formula_cells={"A5", "A6"})
                    detail = "LO %r, lib %r" % (number + 1e-11, number)
                    self.assertEqual(bool(accepted(fr, "read", Difference("value", "'S'!" + ref, detail))), excused)


    def test_an_error_cell_read_as_a_formula_is_excused_only_where_the_file_holds_no_formula_there(self):
        # An .xls sheet's BOOLERR record holding #N/A and #DIV/0!, and a FORMULA record of =NA() caching #N/A.
        records = (rec(0x0205, struct.pack("<HHHBB", 0, 0, 15, 0x2A, 1)) +
                   rec(0x0205, struct.pack("<HHHBB", 1, 0, 15, 0x07, 1)) +
                   rec(0x0006, struct.pack("<HHH", 2, 0, 15) + b"\x02\x00\x2a\x00\x00\x00\xff\xff" + b"\x00" * 6 +
                       b"\x03\x00\x21\x0a\x00"))
        xlsx = replaced("xl/worksheets/sheet1.xml", '<c r="A1" t="b"><v>1</v></c>',
                        '<c r="A1" t="e"><v>#N/A</v></c><c r="A3" t="e"><f>NA()</f><v>#N/A</v></c>')
        cases = [("an error cell of an .xls", "xls", "A1", "LO =NA(), lib no formula", True),
                 ("the same read from the save", "xls", "A1", "LO no formula, save =#N/A", True),
                 ("a cell whose record holds another error", "xls", "A2", "LO =NA(), lib no formula", False),
                 ("a formula the library lost", "xls", "A3", "LO =NA(), lib no formula", False),
                 ("a file that does not exist", "none", "A1", "LO =NA(), lib no formula", False),
                 ("an error cell of an .xlsx", "xlsx", "A1", "LO =NA(), lib no formula", True),
                 ("an .xlsx cell with its formula", "xlsx", "A3", "LO =NA(), lib no formula", False)]
        for what, kind, ref, detail, excused in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                if kind == "xlsx":
                    path = os.path.join(folder, "book.xlsx")
                    with open(path, "wb") as out:
                        out.write(package(xlsx).getvalue())
                else:
                    path = raw_xls(folder, "book.xls", records) if kind == "xls" else os.path.join(folder, "gone.xls")
                fr = FileResult(path, os.path.basename(path))
                fr.lib_book = book(cells={ref: ("e", "#N/A")})
                self.assertEqual(bool(accepted(fr, "read", Difference("formula", "'S'!" + ref, detail))), excused)

    def test_a_nan_saved_as_an_error_is_excused_only_where_the_files_number_record_holds_a_nan(self):
        # NUMBER records holding a NaN (A1) and 1.5 (A2).
        records = (rec(0x0203, struct.pack("<HHH", 0, 0, 15) + struct.pack("<Q", 0x7FF8000000000000)) +
                   rec(0x0203, struct.pack("<HHH", 1, 0, 15) + struct.pack("<d", 1.5)))
        nan = float("nan")
        cases = [("a NaN of the file", "xlsx", "A1", ("n", nan), "LO no formula, save =#NUM!", True),
                 ("another error written", "xlsx", "A1", ("n", nan), "LO no formula, save =#N/A", False),
                 ("a number the file holds whole", "xlsx", "A2", ("n", nan), "LO no formula, save =#NUM!", False),
                 ("a number the library read whole", "xlsx", "A1", ("n", 1.5), "LO no formula, save =#NUM!", False),
                 ("the .xls save", "xls", "A1", ("n", nan), "LO no formula, save =#NUM!", False)]
        with tempfile.TemporaryDirectory() as folder:
            path = raw_xls(folder, "book.xls", records)
            for what, stage, ref, cell, detail, excused in cases:
                with self.subTest(what):
                    fr = FileResult(path, "book.xls")
                    fr.lib_book = book(cells={ref: cell})
                    self.assertEqual(bool(accepted(fr, stage, Difference("formula", "'S'!" + ref, detail))), excused)

    def test_a_value_of_a_function_libreoffice_does_not_know_is_excused_only_as_its_formula_record_caches_it(self):
        # A macro sheet's formulas, which xlrd leaves out: =ERROR(2) caching TRUE and =GOTO(A1) caching #N/A.
        cells = (rec(0x0006, struct.pack("<HHH", 0, 0, 15) + b"\x01\x00\x01\x00\x00\x00\xff\xff" + b"\x00" * 6 +
                     b"\x00\x00") +
                 rec(0x0006, struct.pack("<HHH", 1, 0, 15) + b"\x02\x00\x2a\x00\x00\x00\xff\xff" + b"\x00" * 6 +
                     b"\x00\x00"))
        cases = [("a Boolean its record caches", "A1", "=#NAME!()", "ERROR(2)", ("b", True), True),
                 ("an error its record caches", "A2", "=#NAME!()", "GOTO(A1)", ("e", "#N/A"), True),
                 ("another value than the record's", "A1", "=#NAME!()", "ERROR(2)", ("b", False), False),
                 ("a function LibreOffice knows", "A1", "=SUM(B1)", "SUM(B1)", ("b", True), False),
                 ("another formula than LibreOffice's", "A1", "=#NAME!()+1", "ERROR(2)", ("b", True), False)]
        with tempfile.TemporaryDirectory() as folder:
            path = raw_xls(folder, "book.xls", cells)
            for what, ref, lo, lib, value, excused in cases:
                with self.subTest(what):
                    fr = FileResult(path, "book.xls")
                    fr.lo_book = book(formulas={ref: lo})
                    fr.lib_book = book(cells={ref: value}, formulas={ref: lib})
                    detail = "LO #NAME?, lib %s" % ("TRUE" if value == ("b", True) else value[1])
                    self.assertEqual(bool(accepted(fr, "read", Difference("error", "'S'!" + ref, detail))), excused)


    def test_a_format_number_a_biff4_file_does_not_define_is_read_as_general_by_libreoffice_alone(self):
        # Two FORMAT records (numbers 0 and 1), XFs naming formats 0 to 3, and cells of XFs 3, 1 and (a BIFF2
        # cell record) 2.
        formats = rec(0x041E, b"\x00\x00\x07General") + rec(0x041E, b"\x00\x00\x070000.00")
        xfs = b"".join(rec(0x0443, bytes([0, n]) + b"\x00" * 10) for n in range(4))
        cells = (rec(0x0203, struct.pack("<HHHd", 0, 0, 3, 8765.4321)) +
                 rec(0x0203, struct.pack("<HHHd", 1, 0, 1, 8765.4321)) +
                 rec(0x0003, struct.pack("<HH", 2, 0) + b"\x02\x00\x00" + struct.pack("<d", 1234.5678)))
        cases = [("a format the file does not define", 4, "A1", 'LO "General", lib "#,##0"', True),
                 ("the same in the save", 4, "A1", 'LO "General", save "#,##0"', True),
                 ("a BIFF2 cell's", 4, "A3", 'LO "General", lib "0.00"', True),
                 ("a format the file defines", 4, "A2", 'LO "General", lib "0000.00"', False),
                 ("a cell of no record", 4, "A9", 'LO "General", lib "0.00"', False),
                 ("a format LibreOffice reads otherwise", 4, "A1", 'LO "0", lib "#,##0"', False),
                 ("a BIFF8 file", 8, "A1", 'LO "General", lib "#,##0"', False)]
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "book.xls")
            with open(path, "wb") as out:
                out.write(rec(0x0809, struct.pack("<HHHH", 0, 0x10, 0, 0)) + formats + xfs + cells + rec(0x000A, b""))
            for what, version, ref, detail, excused in cases:
                with self.subTest(what):
                    fr = FileResult(path, "book.xls")
                    fr.version = version
                    stage = "xlsx" if "save" in detail else "read"
                    self.assertEqual(bool(accepted(fr, stage, Difference("format", "'Sheet1'!" + ref, detail))),
                                     excused)


class Limits(unittest.TestCase):
    def test_an_encrypted_file_is_excused_only_for_the_encryption_its_record_names(self):
        from corpus_check.accepted import readme_limits
        refused = "Error on reading record # 1, 002F Offs: 00000014 E1002: Unknown type of encryption"
        cases = [("CryptoAPI RC4", rec(0x002F, struct.pack("<HHH", 1, 2, 2) + bytes(16)), refused, True),
                 ("XOR obfuscation", rec(0x002F, struct.pack("<HHH", 0, 0x1234, 0x5678)), refused, True),
                 ("plain RC4, which it opens", rec(0x002F, struct.pack("<HHH", 1, 1, 1) + bytes(48)), refused, False),
                 ("no FILEPASS record", b"", refused, False),
                 ("another refusal", rec(0x002F, struct.pack("<HHH", 1, 2, 2) + bytes(16)), "E1001: damaged", False)]
        for what, filepass, detail, excused in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                fr = FileResult(raw_xls(folder, "book.xls", b"", filepass), "book.xls")
                why = fr.warned("read", Difference("refused", "", detail), readme_limits())
                self.assertEqual(bool(why and why.startswith("README: ")), excused)

    def test_an_encrypted_package_is_excused_only_where_the_file_is_one_and_the_message_says_so(self):
        from corpus_check.accepted import readme_limits
        said = "The workbook is encrypted (with the default password): an encrypted .xlsx workbook is refused"
        cases = [("an encrypted package", True, said, True), ("a plain package", False, said, False),
                 ("another message", True, "The workbook does not read", False)]
        for what, encrypted, detail, excused in cases:
            with self.subTest(what), file_result(None) as fr, \
                    mock.patch("corpus_check.accepted.readme.encrypted_package", return_value=encrypted):
                why = fr.warned("read", Difference("refused", "", detail), readme_limits())
                self.assertEqual(bool(why and why.startswith("README: ")), excused)
        with file_result(None) as fr:
            self.assertIsNone(fr.warned("read", Difference("refused", "", said), readme_limits()))

    def test_a_refused_xls_save_is_excused_only_for_a_biff2_or_biff3_file(self):
        from corpus_check.accepted import readme_limits
        said = "Can not write Excel 2.1/3.0 files"
        for what, version, detail, excused in (("BIFF2", 2, said, True), ("BIFF3", 3, said, True),
                                               ("BIFF4", 4, said, False), ("BIFF2, another cause", 2, "E1: disk full",
                                                                           False)):
            with self.subTest(what):
                fr = FileResult("book.xls", "book.xls")
                fr.version = version
                why = fr.warned("xls", Difference("save", "", detail), readme_limits())
                self.assertEqual(bool(why and why.startswith("README: ")), excused)

    def test_the_entries_of_named_files_excuse_only_the_differences_they_name(self):
        cases = [("49219.xls", "read", "formula", "'S'!A1", "LO no formula, lib =#NUM!", True),
                 ("49219.xls", "read", "formula", "'S'!A1", "LO no formula, lib =1+1", False),
                 ("BooleanFunctionsTestCaseData.xls", "read", "formula", "'S'!A1", "LO =#NAME?, lib =a", True),
                 ("BooleanFunctionsTestCaseData.xls", "read", "formula", "'S'!A1", "LO =#NAME?, lib =b", False),
                 ("book.xls", "read", "name", "TOTAL", "LO #REF!, lib Sheet1!#REF!", True),
                 ("book.xls", "read", "name", "TOTAL", "LO #REF!, lib Sheet1!$A$1", False),
                 ("sheetjs_biff5_defined_names_simple.xls", "read", "error", "'Sheet1'!B2", "LO #NAME?, lib 0", True),
                 ("sheetjs_biff5_defined_names_simple.xls", "read", "error", "'Sheet1'!B2", "LO #NAME?, lib 1", False),
                 # The same file in its folder of the corpus, not flattened with the folder's name before it;
                 # the BIFF8 file of that name beside the folder is another.
                 ("biff5/defined_names_simple.xls", "xls", "formula", "'Sheet1'!B2",
                  "LO =#NAME?-#NAME?, save =SHEETjs-SHEETjs", True),
                 ("defined_names_simple.xls", "xls", "formula", "'Sheet1'!B2",
                  "LO =#NAME?-#NAME?, save =SHEETjs-SHEETjs", False)]
        for name, stage, kind, where, detail, excused in cases:
            with self.subTest(name=name, detail=detail):
                fr = FileResult(os.path.join("corpus", name), name)
                self.assertEqual(bool(accepted(fr, stage, Difference(kind, where, detail))), excused)

    def test_frequency_cells_of_test_rva_are_excused_only_where_the_library_keeps_the_files_value(self):
        # LibreOffice calculates the FREQUENCY array of poi's testRVA.xls to values of its own, from the file
        # and from each save: the library's value, and what each save holds, must be the one the file caches
        # (2 here).
        lib = Book()
        lib.sheets["Sheet1"] = sheet = Sheet()
        sheet.cells = {"G34": ("n", 2.0), "G35": ("n", 2.0), "G36": ("n", 3.0), "G33": ("n", 2.0), "G37": ("n", 2.0)}
        sheet.formula_cells, sheet.array_members = {"G33", "G34", "G36"}, {"G35"}
        saved = Sheet()
        saved.cells = dict(sheet.cells)
        cases = [("testRVA.xls", "read", "'Sheet1'!G34", "LO 1, lib 2", 2.0, True),
                 ("testRVA.xls", "xls", "'Sheet1'!G35", "LO 1, save 0", 2.0, True),
                 ("poi_testRVA.xls", "xlsx", "'Sheet1'!G34", "LO 0, save 1", 2.0, True),
                 ("the library's value another", "read", "'Sheet1'!G36", "LO 1, lib 3", 2.0, False),
                 ("the .xls save's another", "xls", "'Sheet1'!G35", "LO 1, save 0", 3.0, False),
                 ("a cell past the array", "xls", "'Sheet1'!G33", "LO 1, save 2", 2.0, False),
                 ("a constant of the library", "xls", "'Sheet1'!G37", "LO 1, save 2", 2.0, False),
                 ("no difference", "xls", "'Sheet1'!G34", "LO 2, save 2", 2.0, False),
                 ("other.xls", "xls", "'Sheet1'!G34", "LO 1, save 2", 2.0, False)]
        for name, stage, where, detail, in_save, excused in cases:
            held = lambda f, _sheet, _ref: ("n", in_save if f.path == "save.xls" else 2.0)
            with self.subTest(name=name, where=where, detail=detail), \
                    mock.patch("corpus_check.accepted.lo_read_cells.xlrd_cached", side_effect=held), \
                    mock.patch("corpus_check.accepted.lo_read_cells.saved_sheet", return_value=saved):
                name = name if name.endswith(".xls") else "testRVA.xls"
                fr = FileResult(os.path.join("corpus", name), name)
                fr.lib_book, fr.xls_save, fr.xlsx_save = lib, "save.xls", "save.xlsx"
                self.assertEqual(bool(accepted(fr, stage, Difference("value", where, detail))), excused)
        # The file caching 3, or the .xlsx save holding 3.
        with mock.patch("corpus_check.accepted.lo_read_cells.xlrd_cached", return_value=("n", 3.0)):
            fr = FileResult(os.path.join("corpus", "testRVA.xls"), "testRVA.xls")
            fr.lib_book = lib
            self.assertIsNone(accepted(fr, "read", Difference("value", "'Sheet1'!G34", "LO 1, lib 2")))
        saved.cells["G34"] = ("n", 3.0)
        with mock.patch("corpus_check.accepted.lo_read_cells.xlrd_cached", return_value=("n", 2.0)), \
                mock.patch("corpus_check.accepted.lo_read_cells.saved_sheet", return_value=saved):
            fr = FileResult(os.path.join("corpus", "testRVA.xls"), "testRVA.xls")
            fr.lib_book, fr.xlsx_save = lib, "save.xlsx"
            self.assertIsNone(accepted(fr, "xlsx", Difference("value", "'Sheet1'!G34", "LO 0, save 1")))

    def test_names_libreoffice_reads_through_other_books_are_excused_only_where_xlrd_reads_file_and_save_alike(self):
        for what, alike, excused in (("alike", True, True), ("otherwise", False, False)):
            with self.subTest(what), mock.patch("corpus_check.accepted.lo_names.xlrd_names",
                                                side_effect=lambda path: (path.endswith("book.xls") or alike)):
                fr = FileResult("book.xls", "book.xls")
                fr.xls_save = "lib.xls"
                d = Difference("name", "TOTAL", "LO '[1]S'!$A$1, save '[2]S'!$A$1")
                self.assertEqual(bool(accepted(fr, "xls", d)), excused)

    def test_every_limit_quotes_a_line_the_readme_holds(self):
        # A limit whose words the README no longer holds is dropped, and what it covered turns silent.
        from corpus_check.accepted import LIMITS, readme_limits
        self.assertEqual([entry[0] for entry in readme_limits()], [entry[0] for entry in LIMITS])

    def test_a_name_renamed_for_the_package_is_excused_only_under_its_saved_name_and_definition(self):
        # A cell of the .xlsx grid gets "_" in front; a name with characters a name may not hold gets them made "_".
        from corpus_check.accepted import readme_limits
        lib = {("", "MX86"): "S!$A$1", ("", "ON2"): "S!$A$2", ("", "TOTAL"): "S!$A$3", ("", "MX87"): "S!$A$4",
               ("", "A1"): "S!$A$5", ("", "B2"): "MX86", ("", "TWO WORDS"): "S!$A$6", ("", "TWO_WORDS"): "S!$A$7",
               ("", "?RATE-2"): "S!$A$8", ("", "X Y"): "S!$A$9"}
        saved = {("", "_MX86"): "S!$A$1", ("", "__ON2"): "S!$A$2", ("", "_ON2"): "S!$B$9", ("", "_TOTAL"): "S!$A$3",
                 ("", "_MX87"): "S!$B$4", ("", "_A1"): "S!$A$5", ("", "_B2"): "_MX86", ("", "TWO_WORDS"): "S!$A$7",
                 ("", "_TWO_WORDS"): "S!$A$6", ("", "_RATE_2"): "S!$A$8", ("", "X_Y"): "S!$B$9", ("", "X Y"): "S!$A$9"}
        cases = [("a cell's name, saved with \"_\"", "MX86", "lib S!$A$1, save None", True),
                 ("the saved name", "_MX86", "lib None, save S!$A$1", True),
                 ("a cell of the .xls grid too", "A1", "lib S!$A$5, save None", True),
                 ("a name calling a renamed one", "B2", "lib MX86, save None", True),
                 ("saved with more, \"_ON2\" taken", "ON2", "LO S!$A$2, save None", True),
                 ("a name that is no cell", "TOTAL", "lib S!$A$3, save None", False),
                 ("its \"_\" name", "_TOTAL", "lib None, save S!$A$3", False),
                 ("saved with another definition", "MX87", "lib S!$A$4, save None", False),
                 ("kept under its name", "MX86", "lib S!$A$1, save S!$B$1", False),
                 ("a blank made \"_\", more as that is taken", "TWO WORDS", "lib S!$A$6, save None", True),
                 ("its saved name", "_TWO_WORDS", "lib None, save S!$A$6", True),
                 ("signs made \"_\" through openpyxl", "?RATE-2", "lib S!$A$8, openpyxl None", True),
                 ("a blank made \"_\" under another definition", "X_Y", "lib None, save S!$B$9", False),
                 ("a name with a blank saved as it is, another definition", "X Y", "lib S!$A$9, save S!$B$9", False)]
        for what, where, detail, excused in cases:
            with self.subTest(what):
                fr = FileResult("book.xls", "book.xls")
                fr.lib_book, fr.save_book, fr.xlsx_save = Book(), Book(), "lib.xlsx"
                fr.lib_book.names, fr.save_book.names = dict(lib), dict(saved)
                stage = "xlsx-opx" if "openpyxl" in detail else "xlsx-lib"
                why = fr.warned(stage, Difference("name", where, detail), readme_limits())
                self.assertEqual(bool(why and why.startswith("README: ")), excused)

    def test_a_name_made_absolute_by_the_xls_save_is_excused_only_where_its_definition_is_the_same_without_dollars(self):
        from corpus_check.accepted import readme_limits
        cases = [("a relative area made absolute", "xls", "LO S!A1:B2, save S!$A$1:$B$2", True),
                 ("the library's own read of the save", "xls-lib", "lib S!A1, save S!$A$1", True),
                 ("an area moved by the save", "xls", "LO S!$A$1:$B$2, save S!$A$1:$B$3", False),
                 ("another sheet", "xls", "LO S!A1, save T!$A$1", False),
                 ("a name the save lost", "xls", "LO S!$A$1, save None", False)]
        for what, stage, detail, excused in cases:
            with self.subTest(what):
                fr = FileResult("book.xls", "book.xls")
                why = fr.warned(stage, Difference("name", "TOTAL", detail), readme_limits())
                self.assertEqual(bool(why and why.startswith("README: ")), excused)

    def test_a_formula_calling_a_renamed_name_is_excused_only_where_the_save_holds_the_name_renamed(self):
        # The save calls "On2" (column ON of the .xlsx grid) as "_On2", the name it holds with the file's definition.
        from corpus_check.accepted import readme_limits
        lib = {("", "ON2"): "S!$A$2", ("", "TOTAL"): "S!$A$3", ("", "MX87"): "S!$A$4"}
        saved = {("", "_ON2"): "S!$A$2", ("", "TOTAL"): "S!$A$3", ("", "_MX87"): "S!$B$4"}
        cases = [("a call of the renamed name", "lib =SUM(On2), save =SUM(_On2)", True),
                 ("LibreOffice's read of the file", "LO =SUM(On2)*2, save =SUM(_ON2)*2", True),
                 ("a text holding the name is no call", 'lib ="On2", save ="_On2"', False),
                 ("another formula besides", "lib =SUM(On2), save =SUM(_On2)+1", False),
                 ("a name the save keeps", "lib =TOTAL, save =_TOTAL", False),
                 ("renamed under another definition", "lib =MX87, save =_MX87", False)]
        for what, detail, excused in cases:
            with self.subTest(what):
                fr = FileResult("book.xls", "book.xls")
                fr.lib_book, fr.save_book, fr.xlsx_save = Book(), Book(), "lib.xlsx"
                fr.lib_book.names, fr.save_book.names = dict(lib), dict(saved)
                stage = "xlsx" if detail.startswith("LO") else "xlsx-lib"
                why = fr.warned(stage, Difference("formula", "'S'!A1", detail), readme_limits())
                self.assertEqual(bool(why and why.startswith("README: ")), excused)

    def test_a_call_of_pivot_data_is_excused_only_into_a_table_of_the_file_the_save_leaves_out_and_says_so(self):
        from corpus_check.accepted import readme_limits
        # The file's pivot table over B32:O45 (its SXVIEW record); the save caches the cell's 57.
        sxview = rec(0x00B0, struct.pack("<HHHH", 31, 44, 1, 14) + b"\x00" * 36)
        told = 'W2002: The .xlsx save leaves out the pivot table of sheet "S"'
        cases = [("a call into the table", 'GETPIVOTDATA("Sum of Qux",B32)', ("n", 57.0), told, True),
                 ("into it by its sheet", "getpivotdata(\"Sum, of Qux\",'S'!$O$45)+1", ("n", 57.0), told, True),
                 ("into cells beside the table", 'GETPIVOTDATA("Sum of Qux",B46)', ("n", 57.0), told, False),
                 ("a save caching another value", 'GETPIVOTDATA("Sum of Qux",B32)', ("n", 58.0), told, False),
                 ("a save not telling of the table", 'GETPIVOTDATA("Sum of Qux",B32)', ("n", 57.0), "", False),
                 ("another function", "SUM(B32)", ("n", 57.0), told, False)]
        for what, formula, cached, warning, excused in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                fr = FileResult(raw_xls(folder, "book.xls", sxview), "book.xls")
                fr.xlsx_save, fr.save_warnings["xlsx"] = "lib.xlsx", [warning]
                fr.lib_book = book(cells={"B16": ("n", 57.0)}, formulas={"B16": formula})
                fr.save_book = book(cells={"B16": cached}, formulas={"B16": formula})
                why = fr.warned("xlsx", Difference("error", "'S'!B16", "LO 57, save #REF!"), readme_limits())
                self.assertEqual(bool(why and why.startswith("README: ")), excused)

    def test_pictures_of_objects_of_other_programs_are_excused_only_as_the_sheets_obj_records_hold_them(self):
        from corpus_check.accepted import readme_limits

        def obj(kind, *subs):
            cmo = struct.pack("<HHHHH", 0x15, 18, kind, 1, 0x6011) + b"\x00" * 12
            return rec(0x005D, cmo + b"".join(struct.pack("<HH", ft, len(b)) + b for ft, b in subs) + b"\x00" * 4)

        fmla = (0x09, struct.pack("<HIB", 5, 0, 2) + b"\x00" * 3)
        cf, pio = (0x07, b"\x02\x00"), (0x08, b"\x01\x00")
        # Two objects; a plain picture, a control (fCtl) and a text that names a formula are none.
        control = (0x08, b"\x10\x00")
        objects = obj(8, cf, pio, fmla) + obj(8, cf, pio, fmla) + obj(8, cf, pio) + obj(8, cf, control, fmla)
        objects += obj(6, fmla)
        cases = [("a picture for each object", objects, "LO 0 pictures, lib 2", True),
                 ("beside a picture LibreOffice reads", objects, "LO 1 pictures, lib 3", True),
                 ("more pictures than objects", objects, "LO 0 pictures, lib 3", False),
                 ("plain pictures alone", obj(8, cf, pio), "LO 0 pictures, lib 1", False),
                 ("fewer pictures in the library's read", objects, "LO 2 pictures, lib 0", False),
                 ("an object after an embedded chart's records",
                  rec(0x0809, struct.pack("<HHHH", 0x0600, 0x20, 0, 0)) + obj(8, cf, pio, fmla) + rec(0x000A, b"") +
                  obj(8, cf, pio, fmla), "LO 0 pictures, lib 1", True)]
        for what, records, detail, excused in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                fr = FileResult(raw_xls(folder, "book.xls", records), "book.xls")
                why = fr.warned("read", Difference("drawing", "'S'!", detail), readme_limits())
                self.assertEqual(bool(why and why.startswith("README: ")), excused)

    def test_a_names_relative_reference_saved_as_its_offset_on_the_xlsx_grid_is_excused_only_as_that_offset(self):
        from corpus_check.accepted import readme_limits
        cases = [("a row up", "lib Pte!A$48:$L65503, save Pte!A$48:$L1048543", True),
                 ("a column left, through openpyxl", "lib 'a b'!IV1, openpyxl 'a b'!XFD1", True),
                 ("LibreOffice's read of the file", "LO [b.xls]Pte!$L65503, save [b.xls]Pte!$L1048543", True),
                 ("an absolute row", "lib Pte!$L$65503, save Pte!$L$1048543", False),
                 ("another offset", "lib Pte!$L65503, save Pte!$L1048544", False),
                 ("a row of both grids", "lib Pte!$L60000, save Pte!$L60001", False),
                 ("a column past IV that no offset wraps to", "lib None, save Pte!AAA1", False),
                 ("a row past 65536 that no offset wraps to", "lib Pte!A1, save Pte!A70000", False)]
        for what, detail, excused in cases:
            with self.subTest(what):
                fr = FileResult("book.xls", "book.xls")
                stage = "xlsx-opx" if "openpyxl" in detail else "xlsx" if detail.startswith("LO") else "xlsx-lib"
                why = fr.warned(stage, Difference("name", "FMR", detail), readme_limits())
                self.assertEqual(bool(why and why.startswith("README: ")), excused)

    def test_a_value_of_an_old_formula_is_excused_only_where_its_formula_record_caches_the_librarys(self):
        from corpus_check.accepted import readme_limits

        def formula(col, result):  # BIFF3: row, column, cell format, the cached result, flags, tokens (1)
            return rec(0x0206, struct.pack("<HHH", 0, col, 0) + result + struct.pack("<HHB", 0, 1, 0x17))

        error = b"\x02\x00\x1d\x00\x00\x00\xff\xff"  # #NAME?
        records = (formula(0, error) + formula(1, struct.pack("<d", 2.5)) +
                   rec(0x0203, struct.pack("<HHHd", 0, 2, 0, 2.5)))
        cases = [("an error the formula caches", 3, "error", "A1", "LO #VALUE!, lib #NAME?", True),
                 ("read back from the save", 3, "error", "A1", "LO #VALUE!, save #NAME?", True),
                 ("another error than the cache's", 3, "error", "A1", "LO #VALUE!, lib #REF!", False),
                 ("a number the formula caches", 3, "value", "B1", "LO 3, lib 2.5", True),
                 ("a number of no formula", 3, "value", "C1", "LO 3, lib 2.5", False),
                 ("a BIFF5 formula", 5, "error", "A1", "LO #VALUE!, lib #NAME?", False)]
        for what, version, kind, ref, detail, excused in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, "sheet.xls")
                with open(path, "wb") as out:  # a BIFF3 worksheet file: no globals, one sheet
                    out.write(rec(0x0209, struct.pack("<HHH", 0, 0x10, 0)) + records + rec(0x000A, b""))
                fr = FileResult(path, "sheet.xls")
                fr.version = version
                stage = "xlsx" if "save" in detail else "read"
                why = fr.warned(stage, Difference(kind, "'Sheet1'!" + ref, detail), readme_limits())
                self.assertEqual(bool(why and why.startswith("README: ")), excused)

    def test_an_old_formula_is_excused_only_where_the_file_is_biff2_to_biff4_and_holds_its_record(self):
        from corpus_check.accepted import readme_limits

        def formula(col, result):  # BIFF3: row, column, cell format, the cached result, flags, tokens (1)
            return rec(0x0206, struct.pack("<HHH", 0, col, 0) + result + struct.pack("<HHB", 0, 1, 0x17))

        error = b"\x02\x00\x07\x00\x00\x00\xff\xff"  # #DIV/0!
        records = formula(0, error) + formula(1, struct.pack("<d", 2.5)) + rec(0x0203, struct.pack("<HHHd", 0, 2, 0, 2.5))
        biff3 = rec(0x0209, struct.pack("<HHH", 0, 0x10, 0))
        biff8 = rec(0x0809, struct.pack("<HHHH", 0x0600, 0x10, 0, 0))
        cases = [("a formula the library keeps as its value", biff3, 3, "B1", "LO =SUM(C1:D1), lib no formula", True),
                 ("the same from the save", biff3, 3, "B1", "LO =SUM(C1:D1), save no formula", True),
                 ("its cached error as the save's formula", biff3, 3, "A1", "LO =0/0, save =#DIV/0!", True),
                 ("another error than the record caches", biff3, 3, "A1", "LO =0/0, save =#REF!", False),
                 ("a formula the library reads otherwise", biff3, 3, "B1", "LO =SUM(C1:D1), lib =SUM(C1)", False),
                 ("a cell of no formula record", biff3, 3, "C1", "LO =1+1.5, lib no formula", False),
                 ("the library calling a BIFF8 file BIFF3", biff8, 3, "B1", "LO =SUM(C1:D1), lib no formula", False),
                 ("a BIFF5 file", biff3, 5, "B1", "LO =SUM(C1:D1), lib no formula", False)]
        for what, bof, version, ref, detail, excused in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, "sheet.xls")
                with open(path, "wb") as out:  # a worksheet file: no globals, one sheet
                    out.write(bof + records + rec(0x000A, b""))
                fr = FileResult(path, "sheet.xls")
                fr.version = version
                stage = "xlsx" if "save" in detail else "read"
                why = fr.warned(stage, Difference("formula", "'Sheet1'!" + ref, detail), readme_limits())
                self.assertEqual(bool(why and why.startswith("README: ")), excused)

    def test_a_validation_of_the_extension_list_is_excused_where_the_file_holds_it_there(self):
        from corpus_check.accepted import readme_limits
        ext = ('<extLst><ext uri="{CCE6A557-97BC-4b89-ADB6-D9C93CAAB3DF}" xmlns:x14="urn:x14" xmlns:xm="urn:xm">'
               '<x14:dataValidations count="1"><x14:dataValidation type="list"><x14:formula1><xm:f>T!$B$3:$B$7</xm:f>'
               '</x14:formula1><xm:sqref>%s</xm:sqref></x14:dataValidation></x14:dataValidations></ext></extLst>')
        cases = [("the same cells", "E2:E9", "E2:E9", True),
                 ("cut by LibreOffice past the used cells", "E2:E1048576", "E2:E1006", True),
                 ("a whole column cut", "E:E", "E1:E1006", True),
                 ("cut where the file's ends before the last row", "E2:E5000", "E2:E1006", False),
                 ("other columns", "E2:E1048576", "F2:F1006", False),
                 ("another first row", "E2:E1048576", "E3:E1006", False)]
        for what, held, lo, excused in cases:
            with self.subTest(what), file_result(replaced("xl/worksheets/sheet1.xml", "</worksheet>",
                                                          ext % held + "</worksheet>")) as fr:
                why = fr.warned("read", Difference("validation", "'S'!" + lo, "list/T!$B$3:$B$7 only in LO's read"),
                                readme_limits())
                self.assertEqual(bool(why and why.startswith("README: ")), excused)

class EntryPoint(unittest.TestCase):
    def test_the_script_loads_every_module(self):
        p = subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "corpus-check"), "--help"],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertIn(b"--keep", p.stdout)

    def test_a_copy_of_the_scripts_without_the_readme_stops_the_run_naming_it(self):
        # The README's limits excuse differences: a run that could not read them would count them as silent.
        with tempfile.TemporaryDirectory() as tmp:
            shutil.copytree(os.path.join(ROOT, "scripts"), os.path.join(tmp, "scripts"),
                            ignore=shutil.ignore_patterns("__pycache__"))
            os.makedirs(os.path.join(tmp, "in"))
            open(os.path.join(tmp, "in", "book.xls"), "wb").close()
            p = subprocess.run([sys.executable, os.path.join(tmp, "scripts", "corpus-check"), "--sheet-dump",
                                "/bin/true", os.path.join(tmp, "in")], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               universal_newlines=True, timeout=60)
            self.assertNotEqual(p.returncode, 0)
            self.assertIn(os.path.join(tmp, "README.md"), p.stderr)

    def test_a_run_keeps_the_librarys_reads_of_only_the_files_it_is_about_to_compare(self):
        # A run over hundreds of large workbooks was killed for want of memory: the library's reads of files
        # already compared, or queued far ahead of LibreOffice, were all kept to the end.
        from corpus_check import main as entry
        import gc
        import weakref

        class Read:
            pass

        files = [("/in/%02d.xls" % i, "%02d.xls" % i) for i in range(16)]
        reads, seen = {}, []

        def library_side(sheet_dump, path, work, timeout):
            r = Read()
            reads[path] = weakref.ref(r)
            return r

        def check_file(fr, lib, office, work, limits):
            gc.collect()
            seen.append((fr.path, sorted(p for p, r in reads.items() if r() is not None)))

        office = mock.MagicMock(restarts=0)
        with mock.patch.object(entry, "find_files", return_value=files), \
                mock.patch.object(entry, "readme_limits", return_value={}), \
                mock.patch.object(entry, "Office", return_value=office), \
                mock.patch.object(entry, "library_side", library_side), \
                mock.patch.object(entry, "check_file", check_file), \
                mock.patch.object(entry, "report_file"), mock.patch.object(entry, "report_totals", return_value=0), \
                mock.patch.object(sys, "argv", ["corpus-check", "--sheet-dump", "/bin/true", "--jobs", "2", "/in"]):
            self.assertEqual(entry.main(), 0)
        self.assertEqual([path for path, _ in seen], [path for path, _ in files])
        for path, alive in seen:
            self.assertEqual([p for p in alive if p < path], [], "reads of files compared before %s are kept" % path)
        for path, alive in seen:
            self.assertLessEqual(len(alive), 5, "reads kept while comparing %s: %s" % (path, alive))


if __name__ == "__main__":
    unittest.main()
