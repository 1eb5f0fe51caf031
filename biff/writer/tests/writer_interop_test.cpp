// Workbooks built through the programming interface, written as .xls and read back by python3-xlrd
// and by LibreOffice headless (CSV of every sheet). Skipped only when a tool is absent.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <fstream>
#include <set>
#include <sstream>

#include "biff/formula_encoder/biff_formula_handler.h"
#include "biff/reader/xls_reader.h"
#include "biff/tests/biff5_workbook.h"
#include "biff/writer/tests/writer_test_support.h"
#include "core/strings.h"
#include "core/testing/libre_office.h"
#include "core/testing/require_tool.h"
#include "core/testing/temp_dir.h"
#include "core/testing/tool_run.h"
#include "core/unicode.h"
#include "workbook/biff_codecs.h"
#include "workbook/cell_format_editor.h"
#include "workbook/format_settings.h"

namespace biff::testing {
namespace {

namespace wb = workbook;
namespace fs = std::filesystem;

// Shared by BuildSample and the LibreOffice test. The Python in kXlrdScript loops over its own
// literal 10000, and the expected line "strings_ok=10000" repeats it, so a change here has to be
// made in those two places as well.
constexpr int kStrings = 10000;

// The index alone decides the text, so a test can rebuild what a row must hold without keeping a
// list: 20 gives "记录 20" and 21 gives "row 21 text". kXlrdScript applies the same rule in Python,
// and the two must stay alike or the string count drops.
std::u16string NthString(int I) {
  // Every tenth text is Chinese, so the table mixes 8-bit and 16-bit strings.
  return I % 10 == 0 ? core::u16(core::format("记录 %d", I)) : core::u16(core::format("row %d text", I));
}

// The sample: every cell type, formats, merged cells, names, hyperlinks, a frozen pane, column
// widths, row heights and 10,000 distinct strings on a second sheet.
void BuildSample(Book& b) {
  wb::TXLSWorksheet* s = b.Sheet(0);
  s->SetName(u"数据");
  wb::TXLSCellMMU* c = s->GetCells();
  s->SetAsString(0, 0, u"Hello 你好");
  // The coordinates are column first, then row, counted from zero, followed by the format index:
  // this is B1 holding 1. xlrd takes row first, so the same cell appears in its output as "cell 0
  // 1 2 1.0".
  c->WriteFloat(1, 0, 0, 1);
  c->WriteFloat(2, 0, 0, 2.5);
  c->WriteFloat(3, 0, 0, 1234567.89);
  c->WriteFloat(4, 0, 0, -3);
  c->WriteFloat(5, 0, 0, 0.01);
  c->WriteFloat(6, 0, 0, 123456789);
  c->WriteBoolean(0, 1, 0, true);
  c->WriteError(1, 1, 0, wb::errDiv0);
  // Formula takes sheet, column and row, a token stream written by hand, and a callback that sets
  // the cached result. xlrd reports the cached result and LibreOffice works the formula out again,
  // so tokens and cache must agree: D2 has to come out as 3.0 in one and as 3 in the other.
  b.Formula(0, 3, 1, {0x1E, 1, 0, 0x1E, 2, 0, 0x03}, [](wb::TXLSFormulaHelper& F) { F.SetResultFloat(3); });
  b.Formula(0, 4, 1, {0x17, 2, 0, 'a', 'b'}, [](wb::TXLSFormulaHelper& F) { F.SetResultString(u"ab"); });
  b.Formula(0, 5, 1, {0x1D, 1}, [](wb::TXLSFormulaHelper& F) { F.SetResultBoolean(true); });
  // The cached result is the same error that B2 holds as a plain error cell, so both ways of
  // storing an error are read back, and both must arrive in xlrd as type 5 with value 7.
  b.Formula(0, 6, 1, {0x1E, 1, 0, 0x1E, 0, 0, 0x06}, [](wb::TXLSFormulaHelper& F) { F.SetResultError(wb::errDiv0); });
  // =C1*2 (relative reference).
  b.Formula(0, 7, 1, {0x24, 0, 0, 2, 0xC0, 0x1E, 2, 0, 0x05}, [](wb::TXLSFormulaHelper& F) { F.SetResultFloat(5); });
  // Formats: bold 16-point title font, thin borders, a red fill, centred text.
  wb::TXLSRange* r = s->GetRange(u"A1");
  // The title font is checked by name, size and weight together. xlrd gives heights in twentieths
  // of a point, so 16 points come back as 320, and bold comes back as weight 700.
  r->SetFontName(u"宋体");
  r->SetFontSize(16);
  r->SetFontStyle(wb::FontStyleBit(wb::xfsBold));
  r = s->GetRange(u"B1:C1");
  // An outline is drawn round the range as a whole, not round its cells. B1 is the left cell of
  // B1:C1, so it gets top, bottom and left lines but no right one, which is why the expected line
  // is "B1 border 1 1 1 0".
  r->SetBorderOutlineStyle(wb::cbsThin);
  // A BIFF8 cell format holds a fill colour as a palette index, not as RGB. This red is in the
  // palette, so xlrd has to report index 10 with the solid pattern 1.
  r->SetFillColor(0xFF0000);
  r->SetHorizAlignment(wb::chaCenter);
  // A number format on G1.
  s->GetRange(u"G1")->SetFontStyle(wb::FontStyleBit(wb::xfsItalic));
  wb::TXc12NumberFormat* nf = b.m.StyleSheet->NumberFormats->AddFormat(u"#,##0.000", 0);
  // The mask goes onto the format of G1 after the italic style has been applied to that cell. Both
  // settings have to be there in the end: the expected line names the mask and "italic 1"
  // together.
  s->GetCell(6, 0)->GetXF()->SetNumberFormat(nf);
  // I1 has no value, just the format that B1 has by now, so this has to come after the border and
  // fill calls above. xlrd reports it as type 6, a blank cell with a format, which differs from an
  // empty cell.
  c->WriteBlank(8, 0, 0, s->GetCell(1, 0)->GetXF()->Index);
  // Merged cells, column width, row height.
  s->GetDataSheet()->MergedCells->AddArea(wb::CellAreaFromBox(0, 4, 2, 5));
  // Index 1 is column B. The width is in 1/256 of a character, the unit of the file, so xlrd must
  // give back the very same 5000.
  s->GetColumns()->GetItem(1)->SetWidth(5000);
  // Row heights are in twentieths of a point, so 600 is 30 points. WriterRoundTrip checks this
  // number too, through the project's own reader.
  s->GetRows()->GetItem(0)->SetHeight(600);
  // Frozen pane at B3.
  wb::TXc12SheetView* v = s->GetView();
  v->Pane.Present = true;
  v->Pane.state = wb::ST_PaneState_::frozen;
  // For a frozen pane the splits are counts of columns and rows, not distances: one column and two
  // rows stay in place, so the scrolling part starts at column 1, row 2, which is B3. The script
  // prints the row split before the column split, hence "pane 1 2 1".
  v->Pane.xSplit = 1;
  v->Pane.ySplit = 2;
  v->Pane.topLeftCell = wb::CellAreaFromCell(1, 2);
  v->Pane.activePane = wb::ST_Pane_::bottomRight;
  // Hyperlinks.
  s->SetAsString(0, 2, u"link");
  // An external link fills Address, Display and Tooltip, which xlrd shows as url_or_path, desc and
  // quicktip. Location stays unset and must come back as None, not as an empty text.
  wb::TXc12Hyperlink* h = s->GetDataSheet()->Hyperlinks->Add();
  h->Kind = wb::xhltURL;
  h->Address = u"https://example.com/a";
  h->Display = u"link";
  h->Tooltip = u"go there";
  h->Ref = wb::CellAreaFromCell(0, 2);
  // A link inside the workbook carries its target in Location and has no address, so xlrd has to
  // show the target as the text mark and None for the path. It lies on B3, a cell without any
  // value, so the link cannot depend on a cell record being there.
  wb::TXc12Hyperlink* in = s->GetDataSheet()->Hyperlinks->Add();
  in->Kind = wb::xhltWorkbook;
  in->Location = u"Strings!A5";
  in->Ref = wb::CellAreaFromCell(1, 2);
  // Names.
  wb::TXc12DefinedName* n = b.m.Workbook->DefinedNames->Add(u"Values", -1);
  // The name was added with -1, the scope of the whole workbook, which xlrd also reports as -1.
  // The area is B1:G1 on sheet 0. xlrd gives ranges with an exclusive end, so it prints (0, 1, 0,
  // 1, 1, 7): sheets 0 to 1, rows 0 to 1, columns 1 to 7.
  n->RefKind = wb::nrkArea;
  n->RefSheet = 0;
  n->RefArea = wb::CellAreaFromBox(1, 0, 6, 0);
  // A built-in name belongs to a sheet, here index 1. That sheet is added just below, so the index
  // is all that ties the two together: another sheet added in between would take the print area.
  wb::TXc12DefinedName* pa = b.m.Workbook->DefinedNames->AddBuiltIn(wb::bnPrintArea, 1);
  pa->RefKind = wb::nrkArea;
  pa->RefSheet = 1;
  pa->RefArea = wb::CellAreaFromBox(0, 0, 0, 99);

  // This sheet becomes index 1, the one that the print area above, the link to Strings!A5 and the
  // formula below refer to.
  wb::TXLSWorksheet* s2 = b.wb.Add();
  s2->SetName(u"Strings");
  for (int i = 0; i < kStrings; ++i) s2->SetAsString(0, i, NthString(i));
  // 9,000 characters of two bytes each make 18,000 bytes, more than the 8,224 a BIFF8 record may
  // hold, so this text in B1 has to be split over records in the shared string table.
  s2->SetAsString(1, 0, std::u16string(9000, u'長'));
  // A cached formula text too long for one record: its STRING record goes on in CONTINUE records.
  b.Formula(1, 2, 0, {0x17, 1, 0, 'x'}, [](wb::TXLSFormulaHelper& F) {
    // The text changes from characters that fit in one byte to ones that do not, after 12,000 of
    // them. The script counts the two kinds apart, so a character lost or doubled where two
    // records meet shows up in "long_result=20000 12000 8000".
    F.SetResultString(std::u16string(12000, u'a') + std::u16string(8000, u'長'));
  });
}

using core::testing::HavePythonModules;
using core::testing::HaveTool;
using core::testing::Lines;
using core::testing::Quoted;
using core::testing::ReadFile;
using core::testing::RunTool;
using core::testing::TempDir;
using core::testing::ToolRun;

// Prints one line per fact, so that a test can look for each line by itself. Values are printed
// with %r to keep their type visible: 1.0 is a number and 'ab' a text. formatting_info=True is
// needed for fonts, borders, merged cells and blank cells. The output goes out as UTF-8 bytes, so
// the Chinese texts do not depend on the locale of the machine.
constexpr const char* kXlrdScript = R"PY(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
out = []
out.append("sheets=" + "|".join(b.sheet_names()))
s = b.sheet_by_index(0)
for r in range(2):
    for c in range(9):
        cell = s.cell(r, c)
        out.append("cell %d %d %d %r" % (r, c, cell.ctype, cell.value))
def font_of(r, c):
    xf = b.xf_list[s.cell_xf_index(r, c)]
    f = b.font_list[xf.font_index]
    return xf, f
xf, f = font_of(0, 0)
out.append("A1 font %s %d %d" % (f.name, f.height, f.weight))
xf, f = font_of(0, 1)
out.append("B1 border %d %d %d %d" % (xf.border.top_line_style, xf.border.bottom_line_style, xf.border.left_line_style, xf.border.right_line_style))
out.append("B1 fill %d %d" % (xf.background.fill_pattern, xf.background.pattern_colour_index))
out.append("B1 align %d" % xf.alignment.hor_align)
xf, f = font_of(0, 6)
out.append("G1 format %s italic %d" % (b.format_map[xf.format_key].format_str, f.italic))
out.append("merged %r" % sorted(s.merged_cells))
out.append("colwidth %d" % s.colinfo_map[1].width)
out.append("rowheight %d" % s.rowinfo_map[0].height)
out.append("pane %d %d %d" % (s.panes_are_frozen, s.horz_split_pos, s.vert_split_pos))
for h in s.hyperlink_list:
    out.append("link %d %d %s %r %r %r %r" % (h.frowx, h.fcolx, h.type, h.url_or_path, h.desc, h.textmark, h.quicktip))
for n in b.name_obj_list:
    v = n.result.value[0] if n.result is not None and n.result.value else None
    out.append("name %s %d %r" % (n.name, n.scope, v.coords if v is not None else None))
s2 = b.sheet_by_index(1)
ok = 0
for i in range(10000):
    want = ("记录 %d" % i) if i % 10 == 0 else ("row %d text" % i)
    if s2.cell_value(i, 0) == want:
        ok += 1
out.append("strings_ok=%d" % ok)
out.append("long=%d" % len(s2.cell_value(0, 1)))
t = s2.cell_value(0, 2)
out.append("long_result=%d %d %d" % (len(t), t.count("a"), t.count("長")))
sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))
)PY";

// Saves the sample to a real file, lets the script dump it in a process of its own and looks up
// each expected line in the dump. The status is asserted first, because after a Python exception
// the missing lines would say nothing useful.
TEST(WriterInterop, XlrdReadsEverythingBack) {
  REQUIRE_PYTHON_MODULES("xlrd");
  Book b;
  BuildSample(b);
  TempDir dir("thc_xlsw");
  const fs::path file = dir.path() / "sample.xls";
  b.doc->SetFilename(core::u16(file.string()));
  // With nullptr instead of a stream the writer saves to the name given by SetFilename, so the
  // name has to be set first. The tests that hand a file to another program all save this way.
  TXLSWriteXLS(*b.doc).Write(nullptr);
  const fs::path script = dir.path() / "dump.py";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file. Python runs next, and a stream still open could leave it with half a script.
  std::ofstream(script) << kXlrdScript;
  const ToolRun run = RunTool("/usr/bin/python3 " + Quoted(script) + " " + Quoted(file));
  const std::string& out = run.output;
  ASSERT_EQ(run.status, 0) << out;
  // A set makes the check independent of the order of the lines and lets the dump hold lines
  // nobody asks for, such as those of the empty cells H1 and C2.
  std::set<std::string> lines;
  std::stringstream ss(out);
  for (std::string l; std::getline(ss, l);) lines.insert(l);
  // In the cell lines the numbers are row, column and xlrd's cell type: 1 text, 2 number, 4
  // Boolean, 5 error, 6 blank. "cell 1 6 5 7" is thus G2 with error code 7, #DIV/0!. Merged ranges
  // have exclusive ends, so A5:C6 reads (4, 6, 0, 3).
  const char* expected[] = {
      "sheets=数据|Strings",
      "cell 0 0 1 'Hello 你好'",
      "cell 0 1 2 1.0",
      "cell 0 2 2 2.5",
      "cell 0 3 2 1234567.89",
      "cell 0 4 2 -3.0",
      "cell 0 5 2 0.01",
      "cell 0 6 2 123456789.0",
      "cell 0 8 6 ''",
      "cell 1 0 4 1",
      "cell 1 1 5 7",
      "cell 1 3 2 3.0",
      "cell 1 4 1 'ab'",
      "cell 1 5 4 1",
      "cell 1 6 5 7",
      "cell 1 7 2 5.0",
      "A1 font 宋体 320 700",
      "B1 border 1 1 1 0",
      "B1 fill 1 10",
      "B1 align 2",
      "G1 format #,##0.000 italic 1",
      "merged [(4, 6, 0, 3)]",
      "colwidth 5000",
      "rowheight 600",
      "pane 1 2 1",
      "link 2 0 url 'https://example.com/a' 'link' None 'go there'",
      "link 2 1 workbook None None 'Strings!A5' None",
      "name Values -1 (0, 1, 0, 1, 1, 7)",
      "name Print_Area 1 (1, 2, 0, 100, 0, 1)",
      "strings_ok=10000",
      "long=9000",
      "long_result=20000 12000 8000",
  };
  // Uses EXPECT rather than ASSERT so that one run names all the missing lines, each with the full
  // dump beside it, where the value actually read can be found.
  for (const char* e : expected) EXPECT_TRUE(lines.count(e)) << "missing: " << e << "\n--- xlrd said:\n" << out;
}

// The second reader of the same sample. Unlike xlrd it recalculates the formulas, so this test
// checks the token streams, while the xlrd test checks the cached results.
TEST(WriterInterop, LibreOfficeReadsEverySheet) {
  REQUIRE_TOOL("soffice");
  Book b;
  BuildSample(b);
  TempDir dir("thc_xlsw");
  const fs::path file = dir.path() / "sample.xls";
  b.doc->SetFilename(core::u16(file.string()));
  TXLSWriteXLS(*b.doc).Write(nullptr);
  // The filter options ask for comma-separated UTF-8 text, and the -1 at the end for all sheets.
  // With it LibreOffice writes a file for each sheet and adds the sheet's name to the file name,
  // which the paths below rely on.
  const std::string log =
      core::testing::ConvertWithLibreOffice(
          {file}, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1", dir.path())
          .output;
  // LibreOffice reports success even when loading failed: the CSV files are the proof.
  const fs::path first = dir.path() / "sample-数据.csv";
  const fs::path second = dir.path() / "sample-Strings.csv";
  ASSERT_TRUE(fs::exists(first)) << log;
  ASSERT_TRUE(fs::exists(second)) << log;
  // The rows are eight columns wide because H2 has a result, the 5 at the end of the second line.
  // H1 is empty, so the first line ends with a comma after G1.
  std::stringstream csv(ReadFile(first));
  std::string row1, row2;
  std::getline(csv, row1);
  std::getline(csv, row2);
  // The styled blank I1 is no content for LibreOffice.
  EXPECT_EQ(row1, "Hello 你好,1,2.5,1234567.89,-3,0.01,123456789,");
  // Formulas are recalculated by LibreOffice: the token streams decode to what was cached. The raw
  // (not "as shown") export gives Booleans as 1.
  EXPECT_EQ(row2, "1,#DIV/0!,,3,ab,1,#DIV/0!,5");
  std::stringstream s2(ReadFile(second));
  int n = 0, ok = 0;
  // Stops after kStrings lines or at the end of the file, whichever comes first. A short file
  // leaves ok below kStrings, so the check after the loop fails on missing rows too.
  for (std::string l; std::getline(s2, l) && n < kStrings; ++n) {
    const std::string want = core::u8(NthString(n));
    // Compares the start of the line, not all of it, because the first row goes on with the long
    // text of B1 and the formula in C1. Both the bare and the quoted form of the text are
    // accepted.
    if (l.rfind(want, 0) == 0 || l.rfind("\"" + want + "\"", 0) == 0) ++ok;
  }
  EXPECT_EQ(ok, kStrings);
}

// A workbook read and saved again: its 8-bit texts are written compressed (Latin-1), a long one
// split over CONTINUE records, next to 16-bit ones. xlrd and LibreOffice read every text as written.
TEST(WriterInterop, TheTextsOfAReadWorkbookSavedAgainReadAsWritten) {
  // The texts travel through the writer, the project's reader and the writer again, and the second
  // file is then judged by both peers. The first save stays in memory.
  REQUIRE_PYTHON_MODULES("xlrd");
  REQUIRE_TOOL("soffice");
  // All these characters lie below U+0100, so a text made of them can be stored with one byte for
  // each. The accented ones are above U+007F, where a mix-up of Latin-1 with UTF-8 or a code page
  // would show.
  const std::u16string letters = u"abcdefghijklmnopqrstuvwxyz \u00E9\u00FC\u00C5\u00FF\u00B0\u00E0\u00DF";
  std::u16string latin(10000, u'\0'), mixed(9000, u'\0');
  // Steps through the 34 letters seven at a time: a, h, o, v, ü and so on. 7 and 34 share no
  // factor, so all the letters are used, and a piece lost or repeated between records changes the
  // text. At one byte each, 10,000 characters still exceed the 8,224 bytes of a record.
  for (std::size_t i = 0; i < latin.size(); ++i) latin[i] = letters[i * 7 % letters.size()];
  // One wide character in the middle is enough to make this a 16-bit text, although the first
  // 5,000 characters would fit in one byte each.
  for (std::size_t i = 0; i < mixed.size(); ++i) mixed[i] = i == 5000 ? u'\u9577' : letters[i % letters.size()];
  // The position in this list is the row in the sheet, the line in expected.txt and the line in
  // the CSV file. The later comparisons need the texts to be free of line breaks, commas and
  // quotes.
  const std::vector<std::u16string> texts = {u"caf\u00E9 25\u00B0C \u00FF\u00C5", u"\u6E29\u5EA6 25\u00B0C", latin,
                                             mixed, u"plain"};
  Book source;
  source.Sheet(0)->SetName(u"Texts");
  for (std::size_t i = 0; i < texts.size(); ++i) source.Sheet(0)->SetAsString(0, static_cast<int>(i), texts[i]);
  const core::Bytes first = source.Write();
  Book read(true);
  // The span only points into the bytes of the first save, which therefore have to stay alive
  // while the reader runs.
  ReadXLSStream(*read.doc, core::ByteSpan(first.data(), first.size()));
  TempDir dir("thc_xlsw_texts");
  const fs::path file = dir.path() / "texts.xls";
  read.doc->SetFilename(core::u16(file.string()));
  TXLSWriteXLS(*read.doc).Write(nullptr);

  const fs::path expected = dir.path() / "expected.txt";
  {
    // Written in binary mode with one text per line, the last one ending in a line break too: the
    // script splits at the breaks and drops the empty piece after the last. The inner block closes
    // the stream before Python opens the file.
    std::ofstream out(expected, std::ios::binary);
    for (const std::u16string& t : texts) out << core::u8(t) << '\n';
  }
  const fs::path script = dir.path() / "texts.py";
  // Prints the length beside the verdict, so that a failure shows whether a text was cut or its
  // characters changed. The texts themselves, up to 10,000 characters, stay out of the output.
  std::ofstream(script) << R"PY(
import sys, xlrd
want = open(sys.argv[2], encoding="utf-8").read().split("\n")[:-1]
s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
for i, w in enumerate(want):
    v = s.cell_value(i, 0)
    print("row %d %s %d" % (i, "same" if v == w else "DIFFERS", len(v)))
)PY";
  const ToolRun xlrd = RunTool("/usr/bin/python3 " + Quoted(script) + " " + Quoted(file) + " " + Quoted(expected));
  ASSERT_EQ(xlrd.status, 0) << xlrd.output;
  std::string lines;
  // Python counts code points and size() counts UTF-16 units. The two agree here because no text
  // has a character beyond U+FFFF. The third line, for example, must be "row 2 same 10000".
  for (std::size_t i = 0; i < texts.size(); ++i) lines += core::format("row %zu same %zu\n", i, texts[i].size());
  EXPECT_EQ(xlrd.output, lines);

  const std::string log =
      core::testing::ConvertWithLibreOffice(
          {file}, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1", dir.path())
          .output;
  // The name is made of the file's stem and the sheet's name, so it follows from texts.xls and the
  // SetName(u"Texts") above.
  const fs::path csv = dir.path() / "texts-Texts.csv";
  ASSERT_TRUE(fs::exists(csv)) << log;
  std::stringstream in(ReadFile(csv));
  std::size_t row = 0;
  for (std::string l; std::getline(in, l); ++row) {
    // Keeps the index below within the list if LibreOffice writes more lines than there are texts.
    // The check after the loop finds the opposite case, too few lines.
    ASSERT_LT(row, texts.size());
    EXPECT_EQ(core::utf8_to_utf16(l), texts[row]) << "row " << row;
  }
  EXPECT_EQ(row, texts.size());
}

// The long cached texts of cells saved as their values (a data table's cell, here one of 10,000
// characters that runs over CONTINUE records, beside a short text cell) read back whole in xlrd.
TEST(WriterInterop, XlrdReadsALongCachedTextSavedAsAValue) {
  // Here the long text belongs to a formula cell that is saved as its value, not as a formula. It
  // therefore takes another way through the writer than the cached text in BuildSample.
  REQUIRE_PYTHON_MODULES("xlrd");
  std::u16string text(10000, u'\0');
  // Repeats the alphabet, with one wide character at 9000. That makes the whole a 16-bit text of
  // 20,000 bytes, which needs more than two records of 8,224 bytes.
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = i == 9000 ? u'\u9577' : static_cast<char16_t>(u'a' + i % 26);
  Book b;
  b.errors.SetSaveToList(true);
  b.Sheet(0)->SetAsString(0, 0, u"short");
  // Arguments are sheet, column and row, so this is B1, next to the short text in A1. The script
  // reads both, so a long text that upset its neighbour would be noticed.
  b.DataTableCell(0, 1, 0, [&](wb::TXLSFormulaHelper& F) { F.SetResultString(text); });
  TempDir dir("thc_xlsw_cached");
  const fs::path file = dir.path() / "cached.xls";
  b.doc->SetFilename(core::u16(file.string()));
  TXLSWriteXLS(*b.doc).Write(nullptr);
  const fs::path expected = dir.path() / "expected.txt";
  // Written without a line break at the end, because the script compares the whole content of the
  // file with the cell.
  std::ofstream(expected, std::ios::binary) << core::u8(text);
  const fs::path script = dir.path() / "cached.py";
  std::ofstream(script) << R"PY(
import sys, xlrd
s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
want = open(sys.argv[2], encoding="utf-8").read()
print(s.cell_value(0, 0), "same" if s.cell_value(0, 1) == want else "DIFFERS", len(s.cell_value(0, 1)))
)PY";
  const ToolRun xlrd = RunTool("/usr/bin/python3 " + Quoted(script) + " " + Quoted(file) + " " + Quoted(expected));
  ASSERT_EQ(xlrd.status, 0) << xlrd.output;
  EXPECT_EQ(xlrd.output, "short same 10000\n");
}

// A BIFF5 save of a sheet holding what a BIFF5 file has no records for (merged cells, a hyperlink,
// a validation), a protected sheet and a text its code page lacks a character of opens in xlrd as
// a BIFF5 file with the texts written, '?' for the lacking character.
TEST(WriterInterop, XlrdReadsABIFF5SaveThatLeftThingsOut) {
  // What BIFF5 cannot hold must neither stop the save nor spoil the file: the texts still have to
  // be readable by another program, and the user is told through the error list.
  REQUIRE_PYTHON_MODULES("xlrd");
  // Sets the code page for the length of this test. It is a static setting shared with other
  // tests, so the destructor puts it back, also when an ASSERT leaves the function early. The
  // order matters: the member initializer reads the old value before the constructor body replaces
  // it.
  struct CodePage {
    int was = wb::TFormatSettings::GetAnsiCodePage();
    CodePage() { wb::TFormatSettings::SetAnsiCodePage(1252); }
    ~CodePage() { wb::TFormatSettings::SetAnsiCodePage(was); }
  } codePage;
  Book b;
  // Collects messages in a list instead of raising them in another way, so that the number of
  // warnings can be checked after the save.
  b.errors.SetSaveToList(true);
  b.doc->SetVersion(5);
  wb::TXc12DataWorksheet& ws = *b.Sheet(0)->GetDataSheet();
  // U+4E2D does not exist in code page 1252, so the expected output has "a?" for this cell. The a
  // in front shows that the rest of the text is kept.
  b.Sheet(0)->SetAsString(0, 0, u"a\u4E2D");
  b.Sheet(0)->SetAsString(1, 1, u"merged");
  // The area is B2:C3, and its top left cell is the one with the text "merged". That text must
  // still be written when the merge itself is left out.
  ws.MergedCells->AddArea(wb::CellAreaFromBox(1, 1, 2, 2));
  wb::TXc12Hyperlink* h = ws.Hyperlinks->Add();
  h->Kind = wb::xhltURL;
  h->Address = u"http://a.b/";
  h->Ref = wb::CellAreaFromCell(1, 1);
  ws.DataValidations->Add()->Sqref.AddArea(wb::CellAreaFromBox(0, 3, 0, 5));
  ws.SheetProtection.sheet = true;
  ws.SheetProtection.password = 0xDAA7;
  TempDir dir("thc_xlsw_biff5_left_out");
  const fs::path file = dir.path() / "left_out.xls";
  b.doc->SetFilename(core::u16(file.string()));
  TXLSWriteXLS(*b.doc).Write(nullptr);
  // Checks how many messages there are, not what they say. A further warning on this path, or one
  // fewer, makes the test fail.
  EXPECT_EQ(b.errors.Messages().size(), 2u);
  const fs::path script = dir.path() / "left_out.py";
  std::ofstream(script) << R"PY(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1])
s = b.sheet_by_index(0)
print(b.biff_version, s.cell_value(0, 0), s.cell_value(1, 1), len(s.merged_cells))
)PY";
  const ToolRun xlrd = RunTool("/usr/bin/python3 " + Quoted(script) + " " + Quoted(file));
  ASSERT_EQ(xlrd.status, 0) << xlrd.output;
  // xlrd reports the BIFF5 files of this BOF as version 70.
  EXPECT_EQ(xlrd.output, "70 a? merged 0\n");
}

// Tab colours of each kind the model holds, saved in BIFF8: LibreOffice and Gnumeric show each
// sheet's tab coloured (read back from their .xlsx saves of the file). Both read the palette colour
// the record puts in front, the nearest one for an RGB or theme colour, which the record holds beside it.
TEST(WriterInterop, PeersShowTheTabColours) {
  // Both peers convert the same .xls file to .xlsx, and a single openpyxl script reads the two
  // results. The colours compared are thus what each program understood, not what the project's
  // own reader would say.
  REQUIRE_PYTHON_MODULES("openpyxl");
  REQUIRE_TOOL("soffice");
  REQUIRE_TOOL("ssconvert");
  Book b;
  // Starts at 1 because a new book already has one sheet, so there are four in the end, one for
  // each name below.
  for (int i = 1; i < 4; ++i) b.wb.Add();
  const char16_t* names[] = {u"Palette", u"Rgb", u"Theme", u"Set"};
  for (int i = 0; i < 4; ++i) b.Sheet(i)->SetName(names[i]);
  // One sheet for each way a colour can be given: a palette index, an RGB value with an alpha
  // byte, a theme colour, and an RGB value without alpha. Index 10 is plain red and must arrive as
  // FF0000. The others arrive as palette colours near them, for example 00B050 as 008080 and
  // 123456 as 003366.
  wb::IndexToXc12Color(10, b.Sheet(0)->GetDataSheet()->SheetPr.tabColor);
  wb::SetXc12ColorRGB(static_cast<std::int32_t>(0xFF00B050u), b.Sheet(1)->GetDataSheet()->SheetPr.tabColor);
  wb::TXc12Color& theme = b.Sheet(2)->GetDataSheet()->SheetPr.tabColor;
  theme.ColorType = wb::xctTheme;
  theme.Index = 5;
  theme.Tint = 0;
  wb::SetXc12ColorRGB(0x123456, b.Sheet(3)->GetDataSheet()->SheetPr.tabColor);
  TempDir dir("thc_xlsw_tab_colours");
  const fs::path file = dir.path() / "tabs.xls";
  b.doc->SetFilename(core::u16(file.string()));
  TXLSWriteXLS(*b.doc).Write(nullptr);
  // LibreOffice names its result after the input, tabs.xlsx, so it gets a directory of its own.
  // For ssconvert the output name is given outright.
  fs::create_directories(dir.path() / "lo");
  const std::string log =
      core::testing::ConvertWithLibreOffice({file}, "xlsx:Calc MS Excel 2007 XML", dir.path() / "lo").output;
  const ToolRun gnumeric = RunTool("ssconvert " + Quoted(file) + " " + Quoted(dir.path() / "gnumeric.xlsx"));
  ASSERT_EQ(gnumeric.status, 0) << gnumeric.output;
  const fs::path script = dir.path() / "tabs.py";
  // Takes pairs of label and path, so that one run covers both files. The last six hex digits are
  // kept, since the alpha byte in front may differ between programs. A tab without an RGB colour
  // prints the colour object or None, which cannot match an expected line.
  std::ofstream(script) << R"PY(
import sys, warnings, openpyxl
warnings.simplefilter("ignore")
for label, path in zip(sys.argv[1::2], sys.argv[2::2]):
    for s in openpyxl.load_workbook(path).worksheets:
        c = s.sheet_properties.tabColor
        print(label, s.title, c.rgb[-6:] if c is not None and c.type == "rgb" else c)
)PY";
  const ToolRun read = RunTool("/usr/bin/python3 " + Quoted(script) + " lo " + Quoted(dir.path() / "lo" / "tabs.xlsx") +
                               " gnumeric " + Quoted(dir.path() / "gnumeric.xlsx"));
  ASSERT_EQ(read.status, 0) << read.output << log;
  std::string want;
  // Builds the eight lines in the order of the script's arguments, LibreOffice first, and of the
  // sheets in the workbook. The whole output is compared, so a sheet lost or moved fails as well.
  for (const char* peer : {"lo", "gnumeric"})
    for (const char* line : {" Palette FF0000\n", " Rgb 008080\n", " Theme 993366\n", " Set 003366\n"})
      want += peer + std::string(line);
  EXPECT_EQ(read.output, want) << log;
}

// A BIFF5 save of cells, a row and a column with formats of their own writes them on the fixed
// style block's default format, with a warning: xlrd reading the style records and LibreOffice open
// it with the values written.
TEST(WriterInterop, PeersReadAFormattedBIFF5Save) {
  // Gives cells, a row and a column formats that go beyond the default one, then checks that the
  // values survive and that everything written points to the default format.
  REQUIRE_PYTHON_MODULES("xlrd");
  REQUIRE_TOOL("soffice");
  Book b;
  b.errors.SetSaveToList(true);
  b.doc->SetVersion(5);
  wb::TXLSWorksheet& s = *b.Sheet(0);
  s.SetAsString(0, 0, u"bold");
  s.GetRange(u"A1")->SetFontStyle(wb::FontStyleBit(wb::xfsBold));
  s.SetAsFloat(1, 0, 2.5);
  s.GetRange(u"B1")->SetFontSize(14);
  s.GetCell(1, 0)->GetXF()->SetNumberFormat(b.m.StyleSheet->NumberFormats->AddFormat(u"0.000", 0));
  s.GetRange(u"C1")->SetFillColor(0xFF0000);
  // C1 has a fill and no value. The index of its format is used again for the row and the column
  // below, so that all three places a format can be attached to occur in one save.
  const int red = s.GetCell(2, 0)->GetXF()->Index;
  b.Cells(0)->AddRow(1, red);
  wb::TXc12Column* c = b.m.Worksheets->GetItem(0)->Columns.Add(b.m.StyleSheet->XFs->GetItem(red));
  // A run of one column, D, with the same first and last index. It lies beyond the cells used, so
  // its format cannot come from a cell.
  c->Min = c->Max = 3;
  TempDir dir("thc_xlsw_biff5_formats");
  const fs::path file = dir.path() / "formats.xls";
  b.doc->SetFilename(core::u16(file.string()));
  TXLSWriteXLS(*b.doc).Write(nullptr);
  // There is a single message for the whole save, although three cells, a row and a column lose
  // their format. One warning for each of them would fail here.
  ASSERT_EQ(b.errors.Messages().size(), 1u);
  const fs::path script = dir.path() / "formats.py";
  // Prints the number of format records and the format index of A1, B1 and C1, then the font
  // behind format 15. All three cells must show 15, and the height 220 is 11 points, the size
  // LibreOffice is asked about further down.
  std::ofstream(script) << R"PY(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
s = b.sheet_by_index(0)
print(b.biff_version, len(b.xf_list), s.cell_value(0, 0), s.cell_value(0, 1), s.cell_xf_index(0, 0),
      s.cell_xf_index(0, 1), s.cell_xf_index(0, 2))
f = b.font_list[b.xf_list[15].font_index]
print(f.name, f.height, f.bold)
)PY";
  const ToolRun xlrd = RunTool("/usr/bin/python3 " + Quoted(script) + " " + Quoted(file));
  ASSERT_EQ(xlrd.status, 0) << xlrd.output;
  // The cells' font is the workbook's default font.
  EXPECT_EQ(xlrd.output, "70 21 bold 2.5 15 15 15\nCalibri 220 0\n");
  const std::string log =
      core::testing::ConvertWithLibreOffice(
          {file}, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1", dir.path())
          .output;
  // The sheet was never named in this test, so the file carries the default name Sheet1.
  const fs::path csv = dir.path() / "formats-Sheet1.csv";
  ASSERT_TRUE(fs::exists(csv)) << log;
  std::stringstream rows(ReadFile(csv));
  std::string row1;
  std::getline(rows, row1);
  // There is no comma after 2.5, because C1 has no value and LibreOffice does not count it as
  // content.
  EXPECT_EQ(row1, "bold,2.5");
  // LibreOffice takes the default font for its default cell style.
  const std::string flatLog = core::testing::ConvertWithLibreOffice({file}, "fods", dir.path()).output;
  const fs::path fods = dir.path() / "formats.fods";
  ASSERT_TRUE(fs::exists(fods)) << flatLog;
  const std::string flat = ReadFile(fods);
  const std::size_t style = flat.find(R"(style:name="Default" style:family="table-cell")");
  // Has to stop the test here: substr throws when it is given npos as its start.
  ASSERT_NE(style, std::string::npos);
  // Cuts out the one style, up to its closing tag. Searched in the whole document, the font name
  // and size could be found in some other style and the check would pass for the wrong reason.
  const std::string defaultStyle = flat.substr(style, flat.find("</style:style>", style) - style);
  EXPECT_NE(defaultStyle.find(R"(style:font-name="Calibri")"), std::string::npos) << defaultStyle;
  EXPECT_NE(defaultStyle.find(R"(fo:font-size="11pt")"), std::string::npos) << defaultStyle;
}

// ---------------------------------------------------------------------------------------------
// Read-write-read: real files read by the project's reader, written again, and both files read
// by xlrd: values, cached results, number formats, fonts, merged cells, names and formula texts
// must agree.

constexpr const char* kRoundTripScript = R"PY(
import struct, sys, xlrd
from xlrd import formula as xf

def formula_texts(bk, si):
    out = {}
    shared = []
    bk._position = bk._sh_abs_posn[si]
    depth = 0
    while bk._position < len(bk.mem):
        rc, length, data = bk.get_record_parts()
        if rc in (0x0009, 0x0209, 0x0409, 0x0809):
            depth += 1
        elif rc == 0x000A:
            depth -= 1
            if depth <= 0:
                break
        elif rc in (0x00BC, 0x04BC):
            r1, r2, c1, c2 = struct.unpack("<HHBB", data[0:6])
            n = struct.unpack("<H", data[8:10])[0]
            shared.append((r1, r2, c1, c2, data[10:10 + n]))
        elif rc == 0x0006 and depth == 1:
            row, col = struct.unpack("<HH", data[0:4])
            cce = struct.unpack("<H", data[20:22])[0]
            fmla = data[22:22 + cce]
            kind = xf.FMLA_TYPE_CELL
            if cce >= 5 and fmla[0] == 0x01:
                out[(row, col)] = ("exp", struct.unpack("<HH", fmla[1:5]))
                continue
            try:
                out[(row, col)] = xf.decompile_formula(bk, fmla, cce, kind, browx=row, bcolx=col)
            except Exception as e:
                out[(row, col)] = "undecodable"
    # Shared formulas: resolve members whose master is known.
    for k, v in list(out.items()):
        if isinstance(v, tuple):
            mrow, mcol = v[1]
            hit = [s for s in shared if s[0] <= mrow <= s[1] and s[2] <= mcol <= s[3]]
            if hit:
                try:
                    out[k] = xf.decompile_formula(bk, hit[0][4], len(hit[0][4]), xf.FMLA_TYPE_SHARED, browx=k[0], bcolx=k[1])
                except Exception:
                    out[k] = "undecodable"
            else:
                out[k] = "array"
    return out

def dump(path):
    bk = xlrd.open_workbook(path, formatting_info=True, on_demand=True)
    lines = []
    for si in range(bk.nsheets):
        sh = bk.sheet_by_index(si)
        lines.append("sheet %d %s %d" % (si, sh.name, sh.visibility))
        texts = formula_texts(bk, si)
        for r in range(sh.nrows):
            for c in range(sh.ncols):
                cell = sh.cell(r, c)
                if cell.ctype == xlrd.XL_CELL_EMPTY:
                    continue
                x = bk.xf_list[cell.xf_index]
                fmt = bk.format_map[x.format_key].format_str
                f = bk.font_list[x.font_index]
                lines.append("cell %d %d %d %d %r fmt=%r font=%r/%d/%d/%d/%d formula=%r" % (si, r, c, cell.ctype,
                    cell.value, fmt, f.name, f.height, f.weight, f.italic, f.colour_index, texts.get((r, c))))
        for m in sorted(sh.merged_cells):
            lines.append("merged %d %r" % (si, m))
    for n in bk.name_obj_list:
        text = None
        if n.raw_formula:
            try:
                text = xf.decompile_formula(bk, n.raw_formula, len(n.raw_formula), xf.FMLA_TYPE_NAME, browx=0, bcolx=0)
            except Exception:
                text = "undecodable"
        lines.append("name %r %d %d %d %r" % (n.name, n.scope, n.builtin, n.hidden, text))
    return lines

for path in sys.argv[1:]:
    sys.stdout.buffer.write(("=== %s\n" % path).encode("utf-8"))
    sys.stdout.buffer.write(("\n".join(dump(path)) + "\n").encode("utf-8"))
)PY";

// The script prints formats, fonts and formulas as what they stand for rather than as table
// indexes, so the writer is free to renumber its tables. xlrd has no call that returns a cell's
// formula text, so formula_texts walks the sheet's records itself and fills in shared formulas
// from their master. A formula that cannot be turned into text is printed as "undecodable" and
// does not end the dump.
TEST(WriterInterop, ReadWriteReadKeepsValuesFormatsAndNames) {
  REQUIRE_PYTHON_MODULES("xlrd");
  // Without the variable the fixtures are looked for two directories above the working directory.
  const char* src = std::getenv("THC_SOURCE_DIR");
  const fs::path fixtures = fs::path(src ? src : "../..") / "biff/tests/fixtures";
  TempDir dir("thc_xlsw");
  const fs::path script = dir.path() / "dump.py";
  std::ofstream(script) << kRoundTripScript;
  const char* files[] = {"Test97.xls",  "Test97J.xls", "FmtTest.xls",  "Rich.xls",    "namesdemo.xls", "Test1904.xls",
                         "AuthorK.xls", "deaths.xls",  "geometry.xls", "type-me.xls", "oem.xls"};
  // Every file read and written first; then one xlrd run dumps originals and rewrites.
  std::string args;
  // Holds the paths exactly as they are passed to the script. The script prints each path back in
  // its "===" line, and those lines are the keys used for the lookup further down.
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const char* name : files) {
    const fs::path in = fixtures / name;
    if (!fs::exists(in)) continue;  // fetched fixtures are optional; the committed ones are listed first
    SCOPED_TRACE(name);
    // A new book for each file, so nothing of one fixture can carry over into the next.
    Book b(true);
    const std::string bytes = ReadFile(in);
    const core::ByteSpan span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    TXLSReadXLS(*b.doc).Read(&span);
    // The rewrite keeps the fixture's file name but goes into the temporary directory, so the
    // original stays as it is for the comparison.
    const fs::path out = dir.path() / name;
    b.doc->SetFilename(core::u16(out.string()));
    ASSERT_NO_THROW(TXLSWriteXLS(*b.doc).Write(nullptr));
    args += " " + in.string() + " " + out.string();
    pairs.emplace_back(in.string(), out.string());
  }
  const ToolRun run = RunTool("/usr/bin/python3 " + Quoted(script) + args);
  const std::string& dump = run.output;
  ASSERT_EQ(run.status, 0) << dump;
  std::map<std::string, std::vector<std::string>> byFile;
  // Stays null until the first "===" line, so anything printed before that is dropped. The pointer
  // into the map remains valid while more keys are added, because std::map does not move its
  // elements.
  std::vector<std::string>* current = nullptr;
  for (const std::string& l : Lines(dump)) {
    if (l.rfind("=== ", 0) == 0) current = &byFile[l.substr(4)];
    else if (current) current->push_back(l);
  }
  int checked = 0;
  for (const auto& [in, out] : pairs) {
    SCOPED_TRACE(in);
    const auto& a = byFile[in];
    const auto& c = byFile[out];
    ASSERT_FALSE(a.empty());
    std::string diff;
    int shown = 0;
    // Compares line by line at the same position and stops collecting after 12 differences, to
    // keep the message readable. One cell too many or too few shifts all the lines after it, so
    // the first pair shown is the one to look at.
    for (std::size_t i = 0; i < std::max(a.size(), c.size()) && shown < 12; ++i) {
      const std::string& x = i < a.size() ? a[i] : std::string("<none>");
      const std::string& y = i < c.size() ? c[i] : std::string("<none>");
      if (x != y) {
        diff += "- " + x + "\n+ " + y + "\n";
        ++shown;
      }
    }
    EXPECT_TRUE(diff.empty()) << a.size() << " lines before, " << c.size() << " after\n" << diff;
    ++checked;
  }
  // Fixtures that are absent are passed over above, so without this lower limit the test would
  // pass with nothing compared at all.
  EXPECT_GE(checked, 5);
}

// ---------------------------------------------------------------------------------------------
// Files of other producers that the writer could not write back: an array formula and a defined
// name whose tokens carry extra data (array constants, from LibreOffice), a rich-text label
// (RSTRING, as Gnumeric writes one), and an array constant compiled here.

constexpr const char* kArraysFods = R"FODS(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.spreadsheet"><office:body><office:spreadsheet>
<table:table table:name="Data"><table:table-row>
<table:table-cell office:value-type="float" office:value="1"/><table:table-cell office:value-type="float" office:value="2"/>
<table:table-cell table:formula="of:=SUM({1;-2|3;4}*[.A1:.B2])" table:number-matrix-columns-spanned="1"
 table:number-matrix-rows-spanned="1" office:value-type="float" office:value="22"/>
<table:table-cell table:formula="of:=SUM(Consts)" office:value-type="float" office:value="6"/>
</table:table-row><table:table-row>
<table:table-cell office:value-type="float" office:value="3"/><table:table-cell office:value-type="float" office:value="4"/>
</table:table-row></table:table>
<table:named-expressions><table:named-expression table:name="Consts" table:base-cell-address="$Data.$A$1"
 table:expression="of:={1;2;3}"/></table:named-expressions>
</office:spreadsheet></office:body></office:document>
)FODS";

// A BIFF8 workbook of one sheet "Rich" whose A1 is an RSTRING: "plain bold", bold (font 1) from
// character 6.
core::Bytes RichLabelWorkbook() {
  // Builds the records by hand: first the workbook's own part with fonts, formats and the sheet
  // list, then the sheet with its one label. The order gives the tables their indexes, which the
  // label refers to by number.
  TStreamWriter w;
  const Bytes bof = {0x00, 0x06, 0x05, 0x00, 0xCC, 0x07, 0xCD, 0x07, 0, 0, 0, 0, 6, 0, 0, 0};
  w.Record(0x0809, bof);
  // Four fonts that differ in weight alone. The second, index 1, is the bold one that the label's
  // second run points to. The height of 200 is 10 points, found again as sz val="10" in the .xlsx
  // file at the end of the test below.
  for (int weight : {400, 700, 400, 400})
    w.Record(0x0031, Cat({Le16(200),
                          Le16(0),
                          Le16(0x7FFF),
                          Le16(weight),
                          Le16(0),
                          {0, 0, 0, 0},
                          {5, 0},
                          Bytes{'A', 'r', 'i', 'a', 'l'}}));
  // Sixteen alike formats and then a different one, index 16, which is the cell format the label
  // names.
  for (int i = 0; i < 17; ++i)
    w.Record(0x00E0, Cat({Le16(0), Le16(0), Le16(i < 16 ? 0xFFF5 : 0x0001), Le16(0x20), Le16(0), Le16(0), Le16(0),
                          Bytes(4, 0), Le16(0x20C0)}));
  // Remembers where the sheet entry's data will start: four bytes further on, after the record's
  // id and length. Those first four data bytes are the sheet's offset, unknown as yet and written
  // as zeros.
  const int boundsheet = w.Pos() + 4;
  w.Record(0x0085, Cat({Bytes(4, 0), {0, 0}, {4, 0}, Bytes{'R', 'i', 'c', 'h'}}));
  w.Record(0x000A, {});
  // Now that the workbook part is finished, the current position is where the sheet's first record
  // will start, so the zeros can be replaced. This has to happen after the closing record above
  // and before the sheet's first record below.
  core::store_le32(w.Data.data() + boundsheet, static_cast<std::uint32_t>(w.Pos()));
  w.Record(0x0809, Cat({{0x00, 0x06, 0x10, 0x00}, Bytes(12, 0)}));
  // Row 0, column 0, format 16, then a length of 10 that must match the text. Two runs follow,
  // each a start and a font: font 0 from character 0 and font 1 from character 6, which is the b
  // of "bold", since "plain " takes up 0 to 5.
  w.Record(0x00D6, Cat({Le16(0),
                        Le16(0),
                        Le16(16),
                        Le16(10),
                        {0},
                        Bytes{'p', 'l', 'a', 'i', 'n', ' ', 'b', 'o', 'l', 'd'},
                        Le16(2),
                        Le16(0),
                        Le16(0),
                        Le16(6),
                        Le16(1)}));
  w.Record(0x000A, {});
  platform::storage::CompoundFile cf;
  // BIFF8 readers look for the workbook in a stream of exactly this name.
  cf.root().create_stream(u"Workbook").data = w.Data;
  return cf.serialize();
}

// Takes five paths in a fixed order: our arrays file, the LibreOffice original, our rich file, and
// the .xlsx conversions of our two files. The name's tokens are compared byte by byte with the
// original, and the extra bool() keeps two missing names from counting as equal.
constexpr const char* kForeignScript = R"PY(
import sys, zipfile, re, xlrd
from xlrd import formula as xf
arrays, original, rich, arrays_x, rich_x = sys.argv[1:6]
b = xlrd.open_workbook(arrays, formatting_info=True)
s = b.sheet_by_index(0)
print("values", [s.cell_value(0, c) for c in range(4)])
raw = dict((n.name, n.raw_formula.hex()) for n in b.name_obj_list)
raw0 = dict((n.name, n.raw_formula.hex()) for n in xlrd.open_workbook(original).name_obj_list)
print("name Consts same", raw.get("Consts") == raw0.get("Consts") and bool(raw.get("Consts")))
r = xlrd.open_workbook(rich, formatting_info=True)
rs = r.sheet_by_index(0)
runs = rs.rich_text_runlist_map.get((0, 0), [])
print("rich", repr(rs.cell_value(0, 0)), [(at, r.font_list[f].weight) for at, f in runs])
z = zipfile.ZipFile(arrays_x)
sheet = z.read("xl/worksheets/sheet1.xml").decode()
for ref in ("C1", "D1", "E1"):
    m = re.search(r'<c r="%s"[^>]*><f([^>]*)>([^<]*)</f>' % ref, sheet)
    print("lo", ref, ("array " if m and 't="array"' in m.group(1) else "") + (m.group(2) if m else "none"))
m = re.search(r'<definedName[^>]*name="Consts"[^>]*>([^<]*)<', z.read("xl/workbook.xml").decode())
print("lo name Consts", m.group(1) if m else "none")
strings = zipfile.ZipFile(rich_x).read("xl/sharedStrings.xml").decode()
print("lo rich", re.sub(r'\s+', ' ', "".join(re.findall(r'<r>.*?</r>', strings))))
)PY";

// Each input goes through the reader and the writer, then to xlrd directly and to LibreOffice by
// way of .xlsx, where formulas and rich text can be found as plain XML.
TEST(WriterInterop, ArrayConstantsAndRichLabelsOfOtherProducersAreWrittenBack) {
  REQUIRE_TOOL("soffice");
  REQUIRE_PYTHON_MODULES("xlrd");
  TempDir dir("thc_xlsw");
  std::ofstream(dir.path() / "arrays.fods") << kArraysFods;
  // Converts a list of files in one run and returns the program's log. Success is judged by
  // whether the result file exists, with the log as the message.
  auto soffice = [&](const std::string& To, const std::vector<fs::path>& Files) {
    return core::testing::ConvertWithLibreOffice(Files, To, dir.path()).output;
  };
  const std::string made = soffice("xls", {dir.path() / "arrays.fods"});
  ASSERT_TRUE(fs::exists(dir.path() / "arrays.xls")) << made;

  // Read and written back; a cell compiled here with an array constant beside them.
  Book arrays(true);
  const std::string lo = ReadFile(dir.path() / "arrays.xls");
  const core::ByteSpan loSpan(reinterpret_cast<const std::uint8_t*>(lo.data()), lo.size());
  TXLSReadXLS(*arrays.doc).Read(&loSpan);
  std::vector<std::uint8_t> extra;
  // The encoder returns the tokens and puts the values of the array constant into extra, since
  // BIFF8 stores those after the tokens and not among them.
  std::vector<std::uint8_t> code = arrays.doc->Formulas().EncodeFormula(u"SUM({1,-2;3,4})", 0, 1024, 0, &extra);
  // The length of the tokens has to be taken before extra is appended to the same buffer.
  // WriteFormula97 gets one block of bytes with the two lengths apart, and after the insert the
  // boundary could not be found from the size.
  const int tokens = static_cast<int>(code.size());
  code.insert(code.end(), extra.begin(), extra.end());
  // Column 4 of row 0 is E1, just right of the two formulas that came from LibreOffice, and the
  // script looks it up under that name.
  arrays.m.Worksheets->GetItem(0)->Cells->WriteFormula97(4, 0, code.data(), tokens, 0, static_cast<int>(extra.size()));
  // Needs a name other than arrays.xls, because the script opens that file as the original to
  // compare with.
  arrays.doc->SetFilename(core::u16((dir.path() / "ours_arrays.xls").string()));
  ASSERT_NO_THROW(TXLSWriteXLS(*arrays.doc).Write(nullptr));

  Book rich(true);
  const core::Bytes richFile = RichLabelWorkbook();
  const core::ByteSpan richSpan(richFile);
  TXLSReadXLS(*rich.doc).Read(&richSpan);
  rich.doc->SetFilename(core::u16((dir.path() / "ours_rich.xls").string()));
  ASSERT_NO_THROW(TXLSWriteXLS(*rich.doc).Write(nullptr));

  const std::string back = soffice("xlsx", {dir.path() / "ours_arrays.xls", dir.path() / "ours_rich.xls"});
  ASSERT_TRUE(fs::exists(dir.path() / "ours_arrays.xlsx") && fs::exists(dir.path() / "ours_rich.xlsx")) << back;
  const fs::path script = dir.path() / "foreign.py";
  std::ofstream(script) << kForeignScript;
  const ToolRun run =
      RunTool("/usr/bin/python3 " + Quoted(script) + " " + Quoted(dir.path() / "ours_arrays.xls") + " " +
              Quoted(dir.path() / "arrays.xls") + " " + Quoted(dir.path() / "ours_rich.xls") + " " +
              Quoted(dir.path() / "ours_arrays.xlsx") + " " + Quoted(dir.path() / "ours_rich.xlsx"));
  ASSERT_EQ(run.status, 0) << run.output;
  // Looks for pieces of the output rather than the whole of it. C1 must still be an array formula,
  // while D1 and E1 must be ordinary ones, and the constant of the name must read {1,2,3} in
  // LibreOffice.
  for (const char* line : {
           "values [1.0, 2.0, 22.0, 6.0]",
           "name Consts same True",
           "rich 'plain bold' [(0, 400), (6, 700)]",
           "lo C1 array SUM({1,-2;3,4}*A1:B2)",
           "lo D1 SUM(Consts)",
           "lo E1 SUM({1,-2;3,4})",
           "lo name Consts {1,2,3}",
       })
    EXPECT_NE(run.output.find(line), std::string::npos) << "missing: " << line << "\n" << run.output;
  // LibreOffice sees the bold run.
  EXPECT_NE(
      run.output.find(
          R"(<b val="true"/><sz val="10"/><rFont val="Arial"/><family val="0"/></rPr><t xml:space="preserve">bold</t>)"),
      std::string::npos)
      << run.output;
}

}  // namespace
}  // namespace biff::testing

namespace biff::testing {
namespace {

// What python3-xlrd, a reader of its own, sees of a column run, a row and a cell format with every
// field set to a value of its own, a second run and row with none, the sheet's view and its frozen
// pane: field by field, as the library's own round trips check them.
constexpr const char* kXlrdFieldsScript = R"PY(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
s = b.sheet_by_index(0)
for c in (2, 6):
    i = s.colinfo_map[c]
    print("col %d width=%d hidden=%d custom=%d level=%d collapsed=%d" % (c, i.width, i.hidden, i.bit1_flag, i.outline_level, i.collapsed))
for r in (2, 3):
    i = s.rowinfo_map[r]
    print("row %d height=%d hidden=%d custom=%d level=%d collapsed=%d" % (r, i.height, i.hidden, i.height_mismatch, i.outline_level, i.outline_group_starts_ends))
xf = b.xf_list[s.cell_xf_index(2, 1)]
a, d, g, p = xf.alignment, xf.border, xf.background, xf.protection
print("align h=%d v=%d rotation=%d wrap=%d shrink=%d indent=%d" % (a.hor_align, a.vert_align, a.rotation, a.text_wrapped, a.shrink_to_fit, a.indent_level))
print("protection locked=%d hidden=%d" % (p.cell_locked, p.formula_hidden))
print("lines %d/%d %d/%d %d/%d %d/%d %d/%d up=%d down=%d" % (d.left_line_style, d.left_colour_index, d.top_line_style, d.top_colour_index, d.right_line_style, d.right_colour_index, d.bottom_line_style, d.bottom_colour_index, d.diag_line_style, d.diag_colour_index, d.diag_up, d.diag_down))
print("fill pattern=%d fore=%d back=%d" % (g.fill_pattern, g.pattern_colour_index, g.background_colour_index))
f = b.font_list[xf.font_index]
print("font %s height=%d weight=%d italic=%d struck=%d outline=%d shadow=%d underline=%d escapement=%d colour=%d family=%d charset=%d" % (f.name, f.height, f.weight, f.italic, f.struck_out, f.outline, f.shadow, f.underline_type, f.escapement, f.colour_index, f.family, f.character_set))
print("view formulas=%d grid=%d headings=%d zeros=%d gridcolour=%d rtl=%d outline=%d selected=%d top=%d left=%d" % (s.show_formulas, s.show_grid_lines, s.show_sheet_headers, s.show_zero_values, s.automatic_grid_line_colour, s.columns_from_right_to_left, s.show_outline_symbols, s.sheet_selected, s.first_visible_rowx, s.first_visible_colx))
print("pane frozen=%d x=%d y=%d row=%d col=%d" % (s.panes_are_frozen, s.vert_split_pos, s.horz_split_pos, s.horz_split_first_visible, s.vert_split_first_visible))
)PY";

// The fields get values that differ from their neighbours' wherever possible, so that two swapped
// fields cannot cancel out. A second column run and a second row with plain settings show that
// nothing spills over from the first.
TEST(WriterInterop, XlrdReadsEveryFieldOfTheSettingRecords) {
  REQUIRE_PYTHON_MODULES("xlrd");
  Book b;
  wb::TXc12DataWorksheet& ws = *b.m.Worksheets->GetItem(0);
  wb::TXc12Column* col = ws.Columns.Add(nullptr);
  // One run for columns C to F, zero-based and with both ends included. The script looks at column
  // 2 in this run and at column 6, the plain run right behind it, so a run that reached one column
  // too far would show.
  col->Min = 2;
  col->Max = 5;
  // Widths in this model are in characters, and the file has 1/256 of one: 12.5 becomes 3200, and
  // the 3.25 of the next run becomes 832.
  col->Width = 12.5;
  col->Flags = wb::xcfHidden | wb::xcfCustomWidth | wb::xcfCollapsed;
  col->OutlineLevel = 5;
  wb::TXc12Column* plain = ws.Columns.Add(nullptr);
  plain->Min = plain->Max = 6;
  plain->Width = 3.25;
  wb::TXc12DataStyleSheet& ss = *b.m.StyleSheet;
  wb::TXc12Font* font = ss.Fonts->Add();
  font->SetName(u"Gothic");
  font->SetSize(15);
  font->SetStyle(wb::FontStyleBit(wb::xfsBold) | wb::FontStyleBit(wb::xfsItalic) | wb::FontStyleBit(wb::xfsStrikeOut) |
                 wb::FontStyleBit(wb::xfsOutline) | wb::FontStyleBit(wb::xfsShadow));
  // This kind of underline is the value 34 in the file, and subscript below is 2 for the
  // escapement. The size of 15 points comes back as 300.
  font->SetUnderline(wb::xulDoubleAccount);
  font->SetSubSuperscript(wb::xssSubscript);
  wb::TXc12Color red;
  wb::IndexToXc12Color(10, red);
  font->SetColor(red);
  font->SetFamily(3);
  font->SetCharset(128);
  // The format is filled in while it is still owned here and is handed to the table when complete.
  // It gets a font, border and fill of its own, so cells with format 0 are untouched.
  auto xf = std::make_unique<wb::TXc12XF>(ss.XFs.get());
  ss.ResetXF(*xf);
  xf->SetFont(font);
  xf->Alignment.SetHorizAlignment(wb::chaDistributed);
  xf->Alignment.SetVertAlignment(wb::cvaJustify);
  xf->Alignment.SetRotation(135);
  xf->Alignment.SetIndent(3);
  xf->Alignment.SetOptions(wb::foWrapText | wb::foShrinkToFit);
  // One value holds both protection flags. 2 sets hidden and leaves locked off, so the expected
  // line is "locked=0 hidden=1", the reverse of an ordinary cell.
  xf->SetProtection(2);
  wb::TXc12Border* border = ss.Borders->Add();
  const int styles[5] = {wb::cbsThin, wb::cbsMedium, wb::cbsDashed, wb::cbsDotted, wb::cbsDouble};
  const int colors[5] = {10, 12, 17, 20, 53};
  // The line numbers run left, top, right, bottom, diagonal, the order in which the script prints
  // them. Each line has its own style and colour, so 3/17 for the right line shows that no two
  // were exchanged.
  for (int i = 0; i < 5; ++i) {
    wb::TXc12BorderPr& line = border->Line(static_cast<wb::TXc12BorderLine>(i));
    line.Style = static_cast<wb::TXc12CellBorderStyle>(styles[i]);
    wb::IndexToXc12Color(colors[i], line.Color);
  }
  // One direction alone is set, so that up and down can be told apart in the result.
  border->SetOptions(wb::ecboDiagonalUp);
  xf->SetBorder(border);
  wb::TXc12Fill* fill = ss.Fills->Add();
  fill->SetPatternType(wb::efpDarkGray);
  wb::IndexToXc12Color(13, fill->FgColor);
  wb::IndexToXc12Color(14, fill->BgColor);
  xf->SetFill(fill);
  // The plain pointer has to be taken before the move below, which leaves xf empty. The object
  // itself lives on in the format table.
  wb::TXc12XF* raw = xf.get();
  const int index = ss.XFs->AddXF(std::move(xf));
  ss.XFEditor->UseXF(raw);
  wb::TXLSCellMMU& cells = *b.Cells(0);
  // Column 1, row 2, which the script asks for as cell_xf_index(2, 1). The cell carries the index
  // that AddXF returned, and through it xlrd reaches the font, border and fill.
  cells.WriteFloat(1, 2, index, 2.5);
  cells.WriteFloat(1, 3, 0, 3.5);
  // The settings are made through the header that AddRow returns. Row 2 gets all of them and row 3
  // just a height, so its other fields must read 0 in the expected output.
  wb::TMMURowHeader row = cells.AddRow(2, 0);
  row.SetHeight(420);
  row.SetOutlineLevel(6);
  row.SetFlags(wb::TMMURowHeader::rhfCollapsed | wb::TMMURowHeader::rhfHidden | wb::TMMURowHeader::rhfCustomHeight);
  cells.AddRow(3, 0).SetHeight(300);
  wb::TXc12SheetView& v = ws.SheetViews.Count() > 0 ? *ws.SheetViews.GetItem(0) : *ws.SheetViews.Add();
  // These flags and those in the next line are set against the defaults of the SpreadsheetML
  // schema, where the first three are off and the others on. A flag that the writer failed to pass
  // on would therefore show.
  v.showFormulas = v.rightToLeft = v.tabSelected = true;
  v.showGridLines = v.showRowColHeaders = v.showZeros = v.defaultGridColor = v.showOutlineSymbols = false;
  // Braces fill the area as first row, last row, first column, last column, unlike
  // CellAreaFromBox, which takes the column first. This is row 9, column 3, reported as "top=9
  // left=3".
  v.topLeftCell = wb::TXLSCellArea{9, 9, 3, 3};
  v.Pane.Present = true;
  v.Pane.state = wb::ST_PaneState_::frozen;
  // Two columns and five rows are frozen, but the scrolling part starts at row 7, column 4, not
  // right behind the split. The position of the split and the first cell shown are separate
  // fields, and the different numbers tell them apart.
  v.Pane.xSplit = 2;
  v.Pane.ySplit = 5;
  v.Pane.topLeftCell = wb::TXLSCellArea{7, 7, 4, 4};
  v.Pane.activePane = 0;

  TempDir dir("thc_xls_fields");
  const fs::path file = dir.path() / "fields.xls";
  b.doc->SetFilename(core::u16(file.string()));
  TXLSWriteXLS(*b.doc).Write(nullptr);
  const fs::path script = dir.path() / "fields.py";
  std::ofstream(script) << kXlrdFieldsScript;
  const ToolRun run = RunTool("/usr/bin/python3 " + Quoted(script) + " " + Quoted(file));
  ASSERT_EQ(run.status, 0) << run.output;
  // Compares the whole output, so the order of the lines and each number count.
  EXPECT_EQ(
      run.output,
      "col 2 width=3200 hidden=1 custom=1 level=5 collapsed=1\n"
      "col 6 width=832 hidden=0 custom=0 level=0 collapsed=0\n"
      "row 2 height=420 hidden=1 custom=1 level=6 collapsed=1\n"
      "row 3 height=300 hidden=0 custom=0 level=0 collapsed=0\n"
      "align h=7 v=3 rotation=135 wrap=1 shrink=1 indent=3\n"
      "protection locked=0 hidden=1\n"
      "lines 1/10 2/12 3/17 4/20 6/53 up=1 down=0\n"
      "fill pattern=3 fore=13 back=14\n"
      "font Gothic height=300 weight=700 italic=1 struck=1 outline=1 shadow=1 underline=34 escapement=2 colour=10 family=3 "
      "charset=128\n"
      "view formulas=1 grid=0 headings=0 zeros=0 gridcolour=0 rtl=1 outline=0 selected=1 top=9 left=3\n"
      "pane frozen=1 x=2 y=5 row=7 col=4\n");
}

// What python3-xlrd sees of defined names (each flag, a function group, a local scope, a built-in
// name) and of hyperlinks of every kind, with a description holding "#", a location and a tip.
constexpr const char* kXlrdNamesLinksScript = R"PY(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
for n in b.name_obj_list:
    print("name %s hidden=%d func=%d vbasic=%d macro=%d builtin=%d group=%d scope=%d" % (n.name, n.hidden, n.func, n.vbasic, n.macro, n.builtin, n.funcgroup, n.scope))
for h in b.sheet_by_index(0).hyperlink_list:
    print("link %d:%d-%d:%d %s %r desc=%r mark=%r tip=%r" % (h.frowx, h.fcolx, h.lrowx, h.lcolx, h.type, h.url_or_path, h.desc, h.textmark, h.quicktip))
)PY";

// Names differ from one another by a flag, a scope or a group, so a flag that lands in the wrong
// bit is seen in the line of that name and in no other.
TEST(WriterInterop, XlrdReadsEveryFieldOfNamesAndHyperlinks) {
  REQUIRE_PYTHON_MODULES("xlrd");
  Book b;
  // The name "Local" below has scope 1 and needs a second sheet to belong to.
  b.wb.Add();
  // Adds a name with an area reference and returns it, so that a caller can set the one flag it is
  // about. The area is the same for these names, and the script does not print it.
  const auto name = [&](const char16_t* Text, int Local) {
    wb::TXc12DefinedName* n = b.m.Workbook->DefinedNames->Add(Text, Local);
    n->RefKind = wb::nrkArea;
    n->RefSheet = 0;
    n->RefArea = wb::CellAreaFromBox(1, 2, 3, 4);
    return n;
  };
  name(u"Plain", -1);
  name(u"Hidden", -1)->Hidden = true;
  wb::TXc12DefinedName* f = name(u"Func", -1);
  // The group number 14 goes with a name marked as a function and a procedure. The other names
  // must show group 0.
  f->Function = f->VbProcedure = true;
  f->FunctionGroupId = 14;
  name(u"Macro", -1)->Xlm = true;
  name(u"Local", 1);
  wb::TXc12DefinedName* area = b.m.Workbook->DefinedNames->AddBuiltIn(wb::bnPrintArea, 0);
  area->RefKind = wb::nrkArea;
  area->RefSheet = 0;
  area->RefArea = wb::CellAreaFromBox(0, 0, 3, 9);
  wb::TXc12Hyperlinks& links = *b.m.Worksheets->GetItem(0)->Hyperlinks;
  // The area is given in braces by rows first: {1, 3, 2, 4} is rows 1 to 3 and columns 2 to 4,
  // printed as "1:2-3:4".
  const auto link = [&](std::uint8_t Kind, const char16_t* Address, wb::TXLSCellArea Ref) {
    wb::TXc12Hyperlink* h = links.Add();
    h->Kind = Kind;
    h->Address = Address;
    h->Ref = Ref;
    return h;
  };
  wb::TXc12Hyperlink* url = link(wb::xhltURL, u"http://example.com/a", {1, 3, 2, 4});
  // The "#" is part of the description and must not be taken for the start of a location. The real
  // location, part3, is set apart from it and has to come back as the mark.
  url->Display = u"Room #2";
  url->Location = u"part3";
  url->Tooltip = u"a tip";
  // A path from a drive: this reader takes the UTF-16 path without the up-level count in front of it.
  link(wb::xhltFile, u"C:\\logs\\run.txt", {5, 5, 0, 0});
  link(wb::xhltUNC, u"\\\\server\\share\\f.xls", {6, 6, 0, 0});
  // Here the target inside the workbook is passed as the address, while BuildSample sets it as the
  // location. xlrd must see the same in both cases: a mark and no path.
  link(wb::xhltWorkbook, u"Sheet1!C7", {7, 7, 0, 0});

  TempDir dir("thc_xls_names");
  const fs::path file = dir.path() / "names.xls";
  b.doc->SetFilename(core::u16(file.string()));
  TXLSWriteXLS(*b.doc).Write(nullptr);
  const fs::path script = dir.path() / "names.py";
  std::ofstream(script) << kXlrdNamesLinksScript;
  const ToolRun run = RunTool("/usr/bin/python3 " + Quoted(script) + " " + Quoted(file));
  ASSERT_EQ(run.status, 0) << run.output;
  // Backslashes are doubled twice, once by Python's %r and once more by the C++ literal, so four
  // of them here stand for a single one in the path.
  EXPECT_EQ(run.output,
            "name Plain hidden=0 func=0 vbasic=0 macro=0 builtin=0 group=0 scope=-1\n"
            "name Hidden hidden=1 func=0 vbasic=0 macro=0 builtin=0 group=0 scope=-1\n"
            "name Func hidden=0 func=1 vbasic=1 macro=0 builtin=0 group=14 scope=-1\n"
            "name Macro hidden=0 func=0 vbasic=0 macro=1 builtin=0 group=0 scope=-1\n"
            "name Local hidden=0 func=0 vbasic=0 macro=0 builtin=0 group=0 scope=1\n"
            "name Print_Area hidden=0 func=0 vbasic=0 macro=0 builtin=1 group=0 scope=0\n"
            "link 1:2-3:4 url 'http://example.com/a' desc='Room #2' mark='part3' tip='a tip'\n"
            "link 5:0-5:0 local file 'C:\\\\logs\\\\run.txt' desc=None mark=None tip=None\n"
            "link 6:0-6:0 unc '\\\\\\\\server\\\\share\\\\f.xls' desc=None mark=None tip=None\n"
            "link 7:0-7:0 workbook None desc=None mark='Sheet1!C7' tip=None\n");
}

// The sample written and read back by the project's own reader into a new workbook model.
TEST(WriterRoundTrip, OwnReaderReadsTheSampleBack) {
  // Needs no outside tool, so it runs where the peer tests are skipped. The file stays in memory,
  // and the book that was written serves as the expected value for the book that was read.
  Book b;
  BuildSample(b);
  const core::Bytes file = b.Write();
  Book r(true);
  const core::ByteSpan span(file);
  TXLSReadXLS(*r.doc).Read(&span);
  ASSERT_EQ(r.m.Worksheets->Count(), 2);
  for (int s = 0; s < 2; ++s) {
    wb::TXc12DataWorksheet* a = b.m.Worksheets->GetItem(s);
    wb::TXc12DataWorksheet* c = r.m.Worksheets->GetItem(s);
    EXPECT_EQ(a->Name, c->Name);
    // Every cell: kind, value, cached result and the font and fill of its format.
    a->Cells->BeginIterate(0);
    int cells = 0;
    while (a->Cells->IterNext()) {
      const int col = a->Cells->IterCol(), row = a->Cells->IterRow();
      SCOPED_TRACE(core::format("sheet %d cell %d:%d", s, row, col));
      wb::TMMUCellRef ref;
      // Column comes before row here too. A missing cell has to end the test, since ref is used in
      // all the checks that follow.
      ASSERT_TRUE(c->Cells->FindCell(col, row, ref));
      const wb::TCellValueKind kind = a->Cells->IterCellType();
      EXPECT_EQ(wb::TXLSCellMMU::CellType(ref), kind);
      std::u16string t1, t2;
      // The text form exists for all kinds of cell, so this one comparison covers strings,
      // numbers, Booleans, errors and the cached results of formulas.
      a->Cells->GetAsText(col, row, t1);
      c->Cells->GetAsText(col, row, t2);
      EXPECT_EQ(t1, t2);
      if (kind == wb::cvkFloat) {
        // Checked for equality without a tolerance, as the file must give back the same double.
        // The text comparison above might hide a small difference through rounding.
        EXPECT_EQ(a->Cells->IterFloat(), wb::TXLSCellMMU::GetFloat(ref));
      }
      // The two books may number their formats differently, so each index is looked up in its own
      // style sheet and the properties are compared, not the indexes.
      const wb::TXc12XF* x1 = b.m.StyleSheet->XFs->GetItem(a->Cells->IterStyle());
      const wb::TXc12XF* x2 = r.m.StyleSheet->XFs->GetItem(wb::TXLSCellMMU::GetStyle(ref));
      ASSERT_TRUE(x1 && x2);
      EXPECT_EQ(x1->GetFont()->GetName(), x2->GetFont()->GetName());
      EXPECT_EQ(x1->GetFont()->GetSize(), x2->GetFont()->GetSize());
      EXPECT_EQ(x1->GetFont()->GetStyle(), x2->GetFont()->GetStyle());
      EXPECT_EQ(x1->GetFill()->GetPatternType(), x2->GetFill()->GetPatternType());
      EXPECT_EQ(x1->GetBorder()->Bottom.Style, x2->GetBorder()->Bottom.Style);
      EXPECT_EQ(x1->Alignment.GetHorizAlignment(), x2->Alignment.GetHorizAlignment());
      EXPECT_EQ(x1->GetNumberFormat()->GetMask(), x2->GetNumberFormat()->GetMask());
      ++cells;
    }
    // Without this, a sheet that yields no cells would pass, because the checks in the loop would
    // never run.
    EXPECT_GT(cells, 0);
    ASSERT_EQ(a->MergedCells->Count(), c->MergedCells->Count());
    for (int i = 0; i < a->MergedCells->Count(); ++i)
      EXPECT_EQ(a->MergedCells->GetItem(i)->Area, c->MergedCells->GetItem(i)->Area);
  }
  wb::TXc12DataWorksheet* c = r.m.Worksheets->GetItem(0);
  // The row has to be known to exist before its height is asked for. 600 is the height BuildSample
  // gave to row 0.
  ASSERT_TRUE(c->Cells->FindRow(0));
  EXPECT_EQ(c->Cells->FindRow(0).Height(), 600);
  ASSERT_EQ(r.m.Workbook->DefinedNames->Count(), 2);
  // The names must come back in the order in which BuildSample added them. The second is
  // recognised by its built-in kind and must still belong to sheet 1.
  EXPECT_EQ(r.m.Workbook->DefinedNames->GetItems(0)->Name, u"Values");
  EXPECT_EQ(r.m.Workbook->DefinedNames->GetItems(1)->BuiltIn, wb::bnPrintArea);
  EXPECT_EQ(r.m.Workbook->DefinedNames->GetItems(1)->LocalSheetId, 1);
}

}  // namespace
}  // namespace biff::testing
