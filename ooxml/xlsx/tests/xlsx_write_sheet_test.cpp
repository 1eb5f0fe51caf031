// The writer's sheets: rows and cells of every kind from the cell store and from the write-cell
// event, columns, comments with their note shapes, merged cells, hyperlinks, the worksheet's other
// records, tables, chartsheets; and workbooks of other producers read, written and read again.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of the bytes allocated and not yet freed.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "core/unicode.h"
#include "formula/formula_handler.h"
#include "ooxml/opc/opc_streams.h"
#include "ooxml/opc/tests/package_testing.h"
#include "ooxml/sheetdrawing/drawing_document.h"
#include "ooxml/xlsx/tests/xlsx_book_testing.h"
#include "ooxml/xlsx/xlsx_reader.h"
#include "ooxml/xlsx/xlsx_writer.h"
#include "workbook/biff_codecs.h"
#include "workbook/cell_references.h"
#include "workbook/cell_format_editor.h"
#include "workbook/cell_store.h"
#include "workbook/comments_data.h"
#include "workbook/error_manager.h"
#include "workbook/exceptions.h"
#include "workbook/manager.h"
#include "workbook/style_sheet.h"
#include "workbook/shared_strings.h"
#include "workbook/spreadsheet_component.h"
#include "workbook/streams.h"
#include "workbook/testing/model_text.h"
#include "workbook/worksheet_api.h"
#include "workbook/worksheet_data.h"
#include "xml/xml_values.h"

namespace {

namespace wb = workbook;
using core::u16;

// A workbook component that reads and writes .xlsx.
class Book : public xlsx_testing::XlsxBook {
public:
  // With Drawings, drawing parts are read into the sheets' drawing documents; without, they are kept
  // whole as parts.
  explicit Book(bool Drawings = false) : XlsxBook(Neighbours(Drawings)) {}
  // Both operators lead to the component itself, so b->Clear(1) or b->SetDirectWrite(true) talks
  // to the component, while b.Save(), b.Load() and b.Sheet() talk to the test book around it. The
  // tests use the two side by side.
  wb::TXLSSpreadsheet5& operator*() { return Component(); }
  wb::TXLSSpreadsheet5* operator->() { return &Component(); }
  // Dereferences the store of sheet i, so a sheet with that index has to exist first; the tests
  // call Clear(n) or Load before they ask for it. Without an argument it means the first sheet,
  // which StageFormula relies on.
  wb::TXLSCellMMU& Cells(int i = 0) { return *Sheet(i).Cells; }

private:
  // Static because it runs as an argument to the base class constructor, before any member of Book
  // exists. It fills the struct of factories that the base class is built from, so the choice
  // about drawings is fixed for the life of the book.
  static wb::TXLSSpreadsheetNeighbours Neighbours(bool Drawings) {
    wb::TXLSSpreadsheetNeighbours n;
    // The one-argument call takes the registration's own default for drawings, the call in the
    // else branch passes an empty value in its place. The test on drawings and printer settings is
    // the one that asks for the first branch; the others keep drawing parts whole.
    if (Drawings) ooxml::RegisterXlsxNeighbours(n);
    else ooxml::RegisterXlsxNeighbours(n, {});
    // The book needs a formula handler in both modes: Compile encodes text with it, and Dump casts
    // it to formula::TXLSFormulaHandler to turn tokens back into text. Setting the factory after
    // the branch serves both.
    n.CreateFormulaHandler = [](wb::TXc12Manager* M) { return formula::CreateFormulaHandler(M); };
    return n;
  }
};

// The package's parts, after the package checker found nothing wrong.
std::map<std::string, std::string> Parts(const std::string& zip) {
  // The check runs on the whole archive before a single part is looked at, so each test that takes
  // its parts from here also checks the package. The expectation is a non-fatal one because the
  // function returns a value; after a fault the parts are still returned and the test goes on.
  const std::vector<std::string> faults = opc_testing::CheckPackage(zip);
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
  return opc_testing::ReadZip(zip);
}

// XML without the line breaks between elements and the blank before "/>" and ">" that the
// binding writes.
std::string Compact(std::string s) {
  // Carriage returns and line feeds go wherever they stand, inside texts as well as between
  // elements. A test that cares about the exact bytes, such as DirectWriteCellsOfEveryKind,
  // therefore compares the raw part instead.
  std::erase_if(s, [](char c) { return c == '\r' || c == '\n'; });
  // The replacement is the pattern without its leading blank, so <c r="B2" > becomes <c r="B2">
  // and <c r="A1" /> becomes <c r="A1"/>. The position is not moved on after a replacement; the
  // loop still ends because the new text no longer starts with the blank searched for.
  for (const char* from : {" />", " >"}) {
    const std::string f = from, t = f.substr(1);
    for (std::size_t p = 0; (p = s.find(f, p)) != std::string::npos;) s.replace(p, f.size(), t);
  }
  return s;
}

// The c element of cell Ref in a sheet part, "" when there is none.
[[maybe_unused]] std::string CellXml(const std::string& sheet, const std::string& ref) {
  // Compacting here lets callers pass either the raw part or one already compacted, since a second
  // pass changes nothing that matters to the search. The closing quote in the search below keeps
  // A1 from matching A10 or A1048576.
  const std::string xml = Compact(sheet);
  const std::size_t at = xml.find("<c r=\"" + ref + "\"");
  if (at == std::string::npos) return "";
  // A cell without content is recognised by its first "/>" ending at its very first ">". For <c
  // r="A1"/> the two meet. For <c r="B8"><f t="dataTable" .../> the first ">" closes the start tag
  // of c and the "/>" comes later, so the search goes on to </c>.
  const std::size_t selfClose = xml.find("/>", at), open = xml.find('>', at);
  if (selfClose != std::string::npos && selfClose + 1 == open) return xml.substr(at, selfClose + 2 - at);
  const std::size_t close = xml.find("</c>", at);
  return xml.substr(at, close + 4 - at);
}

// Every match of the first group of Pattern in Text.
[[maybe_unused]] std::vector<std::string> All(const std::string& text, const std::string& pattern) {
  // The pattern must have a group, since group 1 is what is collected. In this regex grammar a dot
  // does not match a line break, so patterns with ".*" are run on text that went through Compact;
  // the simple ones also work on a raw part, as with the VML drawing.
  std::vector<std::string> out;
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1].str());
  return out;
}

// The relationships of a .rels part as "Id type target", in document order; the type is the last
// segment of its URI, " external" is appended for an external target.
std::vector<std::string> Rels(const std::string& rels) {
  // The result is one readable line per relationship, for example "rId2 comments
  // ../comments1.xml". Comparing whole vectors then checks ids, kinds, targets, their order and
  // that no further relationship is there, all in one expectation.
  std::vector<std::string> out;
  // The blank after the name keeps the enclosing <Relationships ...> element out of the matches.
  const std::regex element("<Relationship [^>]*>");
  // The blank before the name and the equals sign after it make the match exact: asking for Target
  // does not find TargetMode. An attribute that is absent gives an empty string, which is how an
  // internal target ends up without the " external" suffix.
  auto attr = [](const std::string& e, const std::string& name) {
    std::smatch m;
    return std::regex_search(e, m, std::regex(" " + name + "=\"([^\"]*)\"")) ? m[1].str() : std::string();
  };
  for (auto it = std::sregex_iterator(rels.begin(), rels.end(), element); it != std::sregex_iterator(); ++it) {
    const std::string e = it->str();
    // The last segment is what follows the final slash. Were there no slash, rfind gives npos,
    // npos + 1 wraps to 0 and the whole type is kept, so an odd type would show up in the
    // comparison instead of throwing.
    const std::string type = attr(e, "Type");
    out.push_back(attr(e, "Id") + " " + type.substr(type.rfind('/') + 1) + " " + attr(e, "Target") +
                  (attr(e, "TargetMode") == "External" ? " external" : ""));
  }
  return out;
}

// Adds a note at a zero-based column and row, so (1, 1) is B2. The author is looked up by name
// first and added when missing, so two notes by "B" share one author; the comments test counts on
// that when it expects the author ids 0, 1, 1.
wb::TXc12Comment* AddNote(wb::TXc12Comments& Notes, int Col, int Row, const std::u16string& Author,
                          const std::u16string& Text) {
  wb::TXc12Comment* n = Notes.Add();
  n->SetCol(Col);
  n->SetRow(Row);
  n->Text = Text;
  n->Author = Notes.Authors.Find(Author) ? Notes.Authors.Find(Author) : Notes.Authors.AddName(Author);
  return n;
}

// Tokens of Text compiled for the cell (Col, Row) of the first sheet.
std::vector<std::uint8_t> Compile(Book& b, const std::u16string& Text, int Col, int Row) {
  // The tokens depend on the cell they are compiled for, which is why the position is passed along
  // with the text. A count of zero or less means the text did not encode; that is reported without
  // ending the test, and the caller then stages whatever tokens there are.
  std::vector<std::uint8_t> tokens;
  EXPECT_GT(b->OwnFormulaHandler()->EncodeCellFormula(Text, tokens, 0, Col, Row, true), 0) << core::utf16_to_utf8(Text);
  return tokens;
}

// A formula cell staged with its result by Result.
template <class F>
void StageFormula(Book& b, int Col, int Row, const std::vector<std::uint8_t>& Tokens, F Result,
                  std::uint8_t Kind = wb::mfkNormal) {
  // The helper belongs to the cell store and is used again for each formula, so it is cleared
  // before it is filled. Without the clearing, an area, a master cell or a source text staged for
  // the previous formula could be carried into this one.
  wb::TXLSFormulaHelper& h = b.Cells().FormulaHelper();
  h.Clear();
  h.Col = Col;
  h.Row = Row;
  h.Style = 0;
  h.FormulaKind = Kind;
  // With no tokens the helper is left without any, and the formula is then described by what
  // Result sets: a source text, a data table's input cells or the master cell of a member.
  // Otherwise a pointer and a length are handed over; the caller's vector outlives WriteFormula,
  // which runs in this same call.
  if (!Tokens.empty()) {
    h.SetPtgsRef(Tokens.data());
    h.PtgsLen = static_cast<std::int32_t>(Tokens.size());
  }
  // The callback comes after the position, kind and tokens and before the write. It sets the
  // result and may add an area, a master or a source text. Anything set after WriteFormula would
  // miss the cell.
  Result(h);
  b.Cells().WriteFormula();
}

// The cells are staged in the store, saved, compared one by one with the XML expected for them,
// and then partly read back into a second book. Rows 1 to 9 hold plain values, formulas with each
// type of result, an array formula and two data tables.
TEST(XlsxWriteSheet, CellsOfEveryKind) {
  Book b;
  b->Clear(1);
  wb::TXLSCellMMU& c = b.Cells();
  // The arguments are column, row, style and value, with column and row counted from zero: (4, 0,
  // 0, 1.5) is E1 in the default format.
  c.WriteBlank(0, 0, 0, 0);
  c.WriteBoolean(1, 0, 0, true);
  c.WriteError(2, 0, 0, static_cast<std::uint8_t>(wb::ErrorTextToXc12Error(u"#DIV/0!")));
  c.WriteString(3, 0, 0, u"first string");
  c.WriteFloat(4, 0, 0, 1.5);
  // The sum is not the double nearest to 0.3, so its shortest faithful text needs 17 digits:
  // 0.30000000000000004. A writer that rounded to 15 digits would give 0.3 and lose the value,
  // which the exact comparison after reading back would also show.
  c.WriteFloat(5, 0, 0, 0.1 + 0.2);
  c.WriteFloat(6, 0, 0, 1e-7);
  c.WriteFloat(7, 0, 0, -123456789012345678.0);
  const auto sum = Compile(b, u"SUM(A2:A3)", 0, 3);
  // The result is given, not calculated: A2 and A3 are empty here, yet 3 is staged and 3 is
  // expected in the file. The writer's job is to pass the stored result on.
  StageFormula(b, 0, 3, sum, [](wb::TXLSFormulaHelper& h) { h.SetResultFloat(3); });
  const auto concat = Compile(b, u"\"a\"&\"b\"", 1, 3);
  StageFormula(b, 1, 3, concat, [](wb::TXLSFormulaHelper& h) { h.SetResultString(u"a\u0001b"); });
  const auto truth = Compile(b, u"1<2", 2, 3);
  StageFormula(b, 2, 3, truth, [](wb::TXLSFormulaHelper& h) { h.SetResultBoolean(true); });
  const auto na = Compile(b, u"NA()", 3, 3);
  StageFormula(b, 3, 3, na, [](wb::TXLSFormulaHelper& h) {
    h.SetResultError(static_cast<std::uint8_t>(wb::ErrorTextToXc12Error(u"#N/A")));
  });
  // This result already looks like an escape for the letter A. Its first underscore is written as
  // _x005F_, giving _x005F_x0041_; written as it stands, a reader that resolves escapes would turn
  // it into "A".
  StageFormula(b, 5, 3, concat, [](wb::TXLSFormulaHelper& h) { h.SetResultString(u"_x0041_"); });
  // An empty text result: without its value readers show 0 until they calculate.
  StageFormula(b, 6, 3, concat, [](wb::TXLSFormulaHelper& h) { h.SetResultString(u""); });
  // A formula that holds only its source text.
  StageFormula(b, 4, 3, {}, [](wb::TXLSFormulaHelper& h) {
    // The text is staged without tokens and without a leading equals sign, and is expected in the
    // f element just as given. The zero result is still written as a value.
    h.SourceText = u"A1*2";
    h.SetResultFloat(0);
  });
  // An array formula over A5:B6: the master and its three members.
  const auto array = Compile(b, u"A2:B3*2", 0, 4);
  StageFormula(
      b, 0, 4, array,
      [](wb::TXLSFormulaHelper& h) {
        // SetArea takes first column, first row, last column, last row, so (0, 4, 1, 5) is A5:B6.
        // The areas of merged cells and hyperlinks further down list their rows first; the two
        // orders are easy to confuse.
        h.SetArea(0, 4, 1, 5);
        h.SetResultFloat(2);
      },
      wb::mfkArray);
  for (auto [col, row] : {std::pair{1, 4}, {0, 5}, {1, 5}})
    StageFormula(
        b, col, row, {},
        [value = col + row](wb::TXLSFormulaHelper& h) {
          // A member points back to its master by column and row, here A5, and has no text of its
          // own. Its value is the sum of its indexes: B5 is 1 + 4 = 5, A6 is 0 + 5 = 5 and B6 is 1
          // + 5 = 6. In the file members are expected as plain values without an f element.
          h.MasterCol = 0;
          h.MasterRow = 4;
          h.SetResultFloat(value);
        },
        wb::mfkArrayMember);

  // Data tables over B8:C9 with two input cells and over E8:E9 with one: the masters carry the
  // input cells and no text, the member only its value.
  StageFormula(
      b, 1, 7, {},
      [](wb::TXLSFormulaHelper& h) {
        // The area is B8:C9, but the master is the one cell staged for this table. The input cells
        // are given as text and come out as r1 and r2, the two flags as dt2D and dtr.
        h.SetArea(1, 7, 2, 8);
        h.SetDataTableR1Text(u"A1");
        h.SetDataTableR2Text(u"A2");
        h.DataTableFlags = wb::mdtfTwoDim | wb::mdtfRowInput;
        h.SetResultFloat(7);
      },
      wb::mfkDataTable);
  StageFormula(
      b, 4, 7, {},
      [](wb::TXLSFormulaHelper& h) {
        h.SetArea(4, 7, 4, 8);
        h.SetDataTableR1Text(u"D1");
        // The flag replaces the two used above, so this table has neither dt2D nor dtr and comes
        // out with del1="1". The reference D1 is still written beside it.
        h.DataTableFlags = wb::mdtfR1Deleted;
        h.SetResultFloat(8);
      },
      wb::mfkDataTable);
  StageFormula(
      b, 4, 8, {},
      [](wb::TXLSFormulaHelper& h) {
        // The member E9 names E8 as its master (column 4, row 7). As with the array members, the
        // file is expected to hold just its value.
        h.MasterCol = 4;
        h.MasterRow = 7;
        h.SetResultFloat(9);
      },
      wb::mfkDataTableMember);

  // The book is saved here for its parts and once more below for the reading back, so the test
  // also depends on a save leaving the cells in place for the next one.
  const auto parts = Parts(b.Save());
  const std::string& sheet = parts.at("xl/worksheets/sheet1.xml");
  const struct {
    const char* ref;
    const char* xml;
  } cases[] = {
      {"A1", R"(<c r="A1"/>)"},
      {"B1", R"(<c r="B1" t="b"><v>1</v></c>)"},
      {"C1", R"(<c r="C1" t="e"><v>#DIV/0!</v></c>)"},
      {"D1", R"(<c r="D1" t="s"><v>0</v></c>)"},
      {"E1", R"(<c r="E1"><v>1.5</v></c>)"},
      // The shortest text that reads back to the same number.
      {"F1", R"(<c r="F1"><v>0.30000000000000004</v></c>)"},
      {"G1", R"(<c r="G1"><v>1E-7</v></c>)"},
      {"H1", R"(<c r="H1"><v>-1.2345678901234568E17</v></c>)"},
      {"A4", R"(<c r="A4"><f>SUM(A2:A3)</f><v>3</v></c>)"},
      // A character XML cannot hold is escaped.
      {"B4", R"(<c r="B4" t="str"><f>&quot;a&quot;&amp;&quot;b&quot;</f><v>a_x0001_b</v></c>)"},
      // A text that reads as an escape is protected.
      {"F4", R"(<c r="F4" t="str"><f>&quot;a&quot;&amp;&quot;b&quot;</f><v>_x005F_x0041_</v></c>)"},
      {"G4", R"(<c r="G4" t="str"><f>&quot;a&quot;&amp;&quot;b&quot;</f><v></v></c>)"},
      {"C4", R"(<c r="C4" t="b"><f>1&lt;2</f><v>1</v></c>)"},
      {"D4", R"(<c r="D4" t="e"><f>NA()</f><v>#N/A</v></c>)"},
      {"E4", R"(<c r="E4"><f>A1*2</f><v>0</v></c>)"},
      {"A5", R"(<c r="A5"><f t="array" ref="A5:B6">A2:B3*2</f><v>2</v></c>)"},
      {"B5", R"(<c r="B5"><v>5</v></c>)"},
      {"A6", R"(<c r="A6"><v>5</v></c>)"},
      {"B6", R"(<c r="B6"><v>6</v></c>)"},
      {"B8", R"(<c r="B8"><f t="dataTable" ref="B8:C9" dt2D="1" dtr="1" r1="A1" r2="A2"/><v>7</v></c>)"},
      {"E8", R"(<c r="E8"><f t="dataTable" ref="E8:E9" del1="1" r1="D1"/><v>8</v></c>)"},
      {"E9", R"(<c r="E9"><v>9</v></c>)"},
  };
  // Whole elements are compared, so an attribute too many fails as surely as one missing. A cell
  // that is not there gives an empty string and fails under its own reference.
  for (const auto& t : cases) EXPECT_EQ(CellXml(sheet, t.ref), t.xml) << t.ref;
  // The last column and the last row come from different cells: H from H1 and 9 from E9. The area
  // of a data table adds nothing, since C9 is not a cell of the store.
  EXPECT_NE(Compact(sheet).find(R"(<dimension ref="A1:H9"/>)"), std::string::npos);

  // And read back as they were.
  Book r;
  r.Load(b.Save());
  wb::TXLSCellMMU& rc = r.Cells();
  wb::TMMUCellRef ref;
  ASSERT_TRUE(rc.FindCell(5, 0, ref));
  // The numbers are compared for exact equality. That is the point of writing the shortest text
  // that reads back to the same double: no tolerance is needed.
  EXPECT_EQ(wb::TXLSCellMMU::GetFloat(ref), 0.1 + 0.2);
  ASSERT_TRUE(rc.FindCell(7, 0, ref));
  EXPECT_EQ(wb::TXLSCellMMU::GetFloat(ref), -123456789012345678.0);
  ASSERT_TRUE(rc.FindCell(3, 0, ref));
  // The cell holds an index into the shared strings and not the text, so the text is fetched from
  // the string table of the book that was read.
  EXPECT_EQ(r.Manager().SST->GetText(wb::TXLSCellMMU::GetStringIndex(ref)), u"first string");
}

// The column letters where a letter turns over (Z to AA, AZ to BA, ZZ to AAA) and the grid's last
// column and row: each cell's reference as written, and each read back where it was written.
TEST(XlsxWriteSheet, ReferencesWhereTheColumnLettersTurnOver) {
  // The letters count without a zero digit, so the turning points are not powers of 26. Z is index
  // 25 and AA is 26; ZZ is 26 * 26 + 26 - 1 = 701 and AAA is 702. XFD is 24 * 676 + 6 * 26 + 4 =
  // 16384, counted from one, hence index 16383.
  const struct {
    int col, row;
    const char* ref;
  } cases[] = {
      {0, 0, "A1"},
      {24, 1, "Y2"},
      {25, 2, "Z3"},
      {26, 3, "AA4"},
      {51, 4, "AZ5"},
      {52, 5, "BA6"},
      {701, 6, "ZZ7"},
      {702, 7, "AAA8"},
      {16383, 8, "XFD9"},
      {0, 1048575, "A1048576"},
      {16383, 1048575, "XFD1048576"},
  };
  Book b;
  b->Clear(1);
  // The value is made from the position, so it differs from case to case: AA4 holds 26.003 and
  // XFD9 holds 16383.008. A cell written or read under a neighbour's reference therefore shows up
  // as a wrong number as well as a missing cell.
  for (const auto& t : cases) b.Cells().WriteFloat(t.col, t.row, 0, t.col + t.row / 1000.0);
  const std::string saved = b.Save();
  const std::string sheet = Parts(saved).at("xl/worksheets/sheet1.xml");
  Book r;
  r.Load(saved);
  for (const auto& t : cases) {
    SCOPED_TRACE(t.ref);
    // The expected text is looked up in the file first and the position in the reread store
    // second. A mistake made the same way in writing and in reading would cancel out in the second
    // check but not in the first.
    EXPECT_NE(CellXml(sheet, t.ref), "");
    wb::TMMUCellRef ref;
    ASSERT_TRUE(r.Cells().FindCell(t.col, t.row, ref));
    EXPECT_EQ(wb::TXLSCellMMU::GetFloat(ref), t.col + t.row / 1000.0);
  }
  EXPECT_NE(Compact(sheet).find(R"(<dimension ref="A1:XFD1048576"/>)"), std::string::npos);
}

// Heights are held in twentieths of a point: 300 is written as ht="15" and 250 as ht="12.5". The
// value 0xFFFF stands for no height, so no ht appears, even in the row that carries the custom
// height flag. Each expected text is a complete start tag, so an extra attribute would fail too.
TEST(XlsxWriteSheet, RowHeaders) {
  Book b;
  b->Clear(1);
  wb::TXLSCellMMU& c = b.Cells();
  const struct {
    int row;
    std::uint16_t height;
    std::uint8_t flags, level;
    const char* xml;
  } cases[] = {
      {0, 0xFFFF, 0, 0, R"(<row r="1">)"},
      {1, 300, 0, 0, R"(<row r="2" ht="15">)"},
      {2, 0xFFFF, wb::TMMURowHeader::rhfHidden | wb::TMMURowHeader::rhfCustomHeight, 2,
       R"(<row r="3" hidden="1" customHeight="1" outlineLevel="2">)"},
      {3, 250,
       wb::TMMURowHeader::rhfCollapsed | wb::TMMURowHeader::rhfThickTop | wb::TMMURowHeader::rhfThickBottom |
           wb::TMMURowHeader::rhfShowPhonetic,
       0, R"(<row r="4" ht="12.5" collapsed="1" thickTop="1" thickBot="1" ph="1">)"},
  };
  for (const auto& t : cases) {
    // The rows are added without any cells and must be written all the same. The header is held by
    // value, yet its setters reach the stored row, as the attributes expected in the file show;
    // there is no step that puts the header back.
    wb::TMMURowHeader h = c.AddRow(t.row, 0);
    h.SetHeight(t.height);
    h.SetFlags(t.flags);
    h.SetOutlineLevel(t.level);
  }
  // Compacting removes the blank before ">" that the binding writes, which is what makes the
  // expected start tags match.
  const std::string sheet = Compact(Parts(b.Save()).at("xl/worksheets/sheet1.xml"));
  for (const auto& t : cases) EXPECT_NE(sheet.find(t.xml), std::string::npos) << t.xml << "\n" << sheet;
}

// Direct write: the cells of the event's sheet come from the write-cell event and never enter the
// cell store; strings go inline, every other sheet comes from its store.
TEST(XlsxWriteSheet, DirectWriteTakesTheCellsFromTheEvent) {
  // The run without a handler covers direct write switched on with nothing to supply the cells:
  // the first sheet must then come out with an empty sheetData, and the second sheet must still be
  // written from its store.
  for (bool handler : {true, false}) {
    SCOPED_TRACE(handler ? "with a handler" : "without a handler");
    Book b;
    b->Clear(2);
    // This cell of the second sheet goes into the store as usual. Its presence in the file shows
    // that direct write replaces the cells of one sheet and not of the whole book.
    b.Cells(1).WriteFloat(0, 0, 0, 42);
    b->SetDirectWrite(true);
    wb::TXLSEventCell& e = *b.Manager().EventCell;
    // The bounds are inclusive and counted from zero, so 2 and 2 ask for A1:C3, three rows of
    // three cells. They must be set before the save, which raises one event for each position.
    e.LastCol = 2;
    e.LastRow = 2;
    if (handler)
      b->SetOnWriteCell([](wb::TXLSEventCell* c) {
        // The handler looks at the position in the event and fills in a value. Row 2 in the first
        // column gives 2 + 0.5, which is the 2.5 expected in A3; row 1 in the second column gives
        // the text s1 in B2.
        if (c->Col == 0) c->SetAsFloat(c->Row + 0.5);
        if (c->Col == 1) c->SetAsString(u"s" + u16(std::to_string(c->Row)));
        if (c->Col == 2) {
          // The formula is set first and its result second, as in the other tests. The leading
          // equals sign is not part of the file's formula, so A1*2 is expected.
          c->SetFormula(u"=A1*2");
          c->SetAsFloat(1);
        }
      });
    const auto parts = Parts(b.Save());
    const std::string direct = Compact(parts.at("xl/worksheets/sheet1.xml"));
    EXPECT_EQ(CellXml(parts.at("xl/worksheets/sheet2.xml"), "A1"), R"(<c r="A1"><v>42</v></c>)");
    // The texts of the event are written into their cells, and the second sheet holds a number, so
    // there is no string left that would need the shared table.
    EXPECT_FALSE(parts.count("xl/sharedStrings.xml")) << "inline strings only";
    if (!handler) {
      EXPECT_NE(direct.find("<sheetData></sheetData>"), std::string::npos) << direct;
      continue;
    }
    EXPECT_EQ(All(direct, R"re(<row r="(\d+)")re"), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(CellXml(direct, "A3"), R"(<c r="A3"><v>2.5</v></c>)");
    EXPECT_EQ(CellXml(direct, "B2"), R"(<c r="B2" t="str"><v>s1</v></c>)");
    EXPECT_EQ(CellXml(direct, "C1"), R"(<c r="C1"><f>A1*2</f><v>1</v></c>)");
    // A first column of -1 is how the store reports that it has no cells. The check would fail if
    // the writer passed the event's cells through the store on their way out.
    EXPECT_EQ(b.Cells(0).Dimension().Col1, -1) << "nothing entered the store";
  }
}

// Each kind of value the event gives, as the bytes of its cell: a number, one no other program
// reads as such, a Boolean, an error, texts with characters to escape, an empty text, a format
// and a formula.
TEST(XlsxWriteSheet, DirectWriteCellsOfEveryKind) {
  // Unlike most tests here, this one compares the raw bytes, including the blank before ">" and
  // the carriage return after elements. A change in the way the direct writer lays out its XML
  // shows up here even where it would mean the same to a reader.
  struct Case {
    const char* what;
    std::function<void(wb::TXLSEventCell&, wb::TXc12XF*)> set;
    const char* xml;
  } cases[] = {
      {"number", [](wb::TXLSEventCell& c, wb::TXc12XF*) { c.SetAsFloat(-0.125); },
       "<c r=\"B2\" >\r<v>-0.125</v>\r</c>\r"},
      {"infinity", [](wb::TXLSEventCell& c, wb::TXc12XF*) { c.SetAsFloat(HUGE_VAL); },
       "<c r=\"B2\" t=\"e\" >\r<v>#NUM!</v>\r</c>\r"},
      {"Boolean", [](wb::TXLSEventCell& c, wb::TXc12XF*) { c.SetAsBoolean(true); },
       "<c r=\"B2\" t=\"b\" >\r<v>1</v>\r</c>\r"},
      {"error", [](wb::TXLSEventCell& c, wb::TXc12XF*) { c.SetAsError(wb::errDiv0); },
       "<c r=\"B2\" t=\"e\" >\r<v>#DIV/0!</v>\r</c>\r"},
      {"text", [](wb::TXLSEventCell& c, wb::TXc12XF*) { c.SetAsString(u"a<b&c\r_x0041_温"); },
       "<c r=\"B2\" t=\"str\" >\r<v>a&lt;b&amp;c_x000D__x005F_x0041_\xe6\xb8\xa9</v>\r</c>\r"},
      {"empty text", [](wb::TXLSEventCell& c, wb::TXc12XF*) { c.SetAsString(u""); }, "<c r=\"B2\" t=\"str\" />\r"},
      {"format",
       [](wb::TXLSEventCell& c, wb::TXc12XF* xf) {
         // The value comes first and the format second. The format is given as a pointer, and the
         // file is expected to hold its index, s="1", where the default format is 0 and is not
         // written at all.
         c.SetAsFloat(3);
         c.Style = xf;
       },
       "<c r=\"B2\" s=\"1\" >\r<v>3</v>\r</c>\r"},
      {"formula",
       [](wb::TXLSEventCell& c, wb::TXc12XF*) {
         c.SetFormula(u"=A1&\"<\"");
         c.SetAsString(u"x<");
       },
       "<c r=\"B2\" t=\"str\" >\r<f>A1&amp;&quot;&lt;&quot;</f>\r<v>x&lt;</v>\r</c>\r"},
  };
  for (const Case& t : cases) {
    // A new book for each case keeps the cases apart: the string table, the formats and the
    // event's bounds all start afresh.
    Book b;
    b->Clear(1);
    // A second format, in use, to give the cell.
    wb::TXc12XF* xf = b.Manager().StyleSheet->XFs->AddOrReuse();
    // The format is marked as used because no cell in the store refers to it; its one user is the
    // event's cell, which appears only during the save.
    b.Manager().StyleSheet->XFEditor->UseXF(xf);
    b->SetDirectWrite(true);
    wb::TXLSEventCell& e = *b.Manager().EventCell;
    // First and last are both 1 in both directions, so the event is raised for the single cell B2
    // and the row in the file ends right after it. That lets the comparison below run from the
    // cell to the end of the row.
    e.FirstRow = e.LastRow = e.FirstCol = e.LastCol = 1;
    b->SetOnWriteCell([&](wb::TXLSEventCell* c) { t.set(*c, xf); });
    const std::string sheet = Parts(b.Save()).at("xl/worksheets/sheet1.xml");
    // If the cell is missing, at is npos, and a search that starts from npos finds nothing either.
    // The one check on end therefore covers both a missing cell and a missing end of row.
    const std::size_t at = sheet.find("<c r=\"B2\""), end = sheet.find("</row>", at);
    ASSERT_NE(end, std::string::npos) << t.what << "\n" << sheet;
    EXPECT_EQ(sheet.substr(at, end - at), t.xml) << t.what;
  }
}

// Cells of a row must come in ascending order. The handler breaks that once, and the refusal is
// checked in three settings: raised as an exception, collected in a list while the write goes on,
// and thrown when there is no error manager to report to.
TEST(XlsxWriteSheet, DirectWriteRefusesACellNotAfterThePreviousOne) {
  enum Errors { Raised, Collected, NoManager };
  for (Errors how : {Raised, Collected, NoManager}) {
    SCOPED_TRACE(how == Raised ? "errors raised" : how == Collected ? "errors collected" : "no error manager");
    const bool collect = how == Collected;
    Book b;
    b->Clear(1);
    // With the list on, an error is recorded and the call returns; with it off, an error is raised
    // as an exception. The two behaviours need different checks, which is what collect selects
    // below.
    b->GetErrors()->SetSaveToList(collect);
    // Without an error manager the refusal is thrown by the writer itself, with the same code.
    if (how == NoManager) b.Manager().Errors = nullptr;
    b->SetDirectWrite(true);
    wb::TXLSEventCell& e = *b.Manager().EventCell;
    e.LastCol = 2;
    e.LastRow = 1;
    // The events run A1, then B1 moved back to A1 and refused, then B1 again and C1. That B1 is
    // still in the expected list shows that the write steps on from the position the handler left
    // behind. The flag moved is what ends this: without it, B1 would be moved back each time it
    // came round.
    b->SetOnWriteCell([moved = false](wb::TXLSEventCell* c) mutable {
      // The second cell of the first row is moved back onto the first, once.
      if (c->Row == 0 && c->Col == 1 && !moved) {
        c->Col = 0;
        moved = true;
      }
      c->SetAsFloat(c->Col);
    });
    if (!collect) {
      // An exception is expected both from the error manager and from the writer itself, with the
      // same code 1005, so callers can treat the two alike. If the save returns normally, the
      // failure is recorded here and the loop goes on with the next setting.
      try {
        b.Save();
        ADD_FAILURE() << "no error";
      } catch (const wb::Exception& x) {
        EXPECT_EQ(x.code(), 1005);
      }
      continue;
    }
    const std::string sheet = Compact(Parts(b.Save()).at("xl/worksheets/sheet1.xml"));
    // Exactly one message shows that the move was refused once, and that the cells after it were
    // not refused in its wake.
    ASSERT_EQ(b->GetErrors()->Messages().size(), 1u);
    EXPECT_EQ(b->GetErrors()->Messages()[0].Code, 1005);
    // The refused position (A1 a second time) is left out and the write goes on.
    EXPECT_EQ(All(sheet, R"re(<c r="([A-Z]+\d+)")re"), (std::vector<std::string>{"A1", "B1", "C1", "A2", "B2", "C2"}));
  }
}
// A formula whose tokens do not decode (a function id past the table) costs that formula, not the
// save: the cell is written with its value and a warning names it; the formulas beside it are kept.
TEST(XlsxWriteSheet, AFormulaThatDoesNotDecodeIsWrittenAsItsValueWithAWarning) {
  Book b;
  b->Clear(1);
  b->GetErrors()->SetSaveToList(true);
  // The same tokens serve A1 and C1, on either side of the bad formula. That works because
  // SUM(1,2) holds no cell reference, so nothing in the tokens depends on the cell they were
  // compiled for.
  const auto sum = Compile(b, u"SUM(1,2)", 0, 0);
  StageFormula(b, 0, 0, sum, [](wb::TXLSFormulaHelper& h) { h.SetResultFloat(3); });
  // These tokens are put together by hand, since Compile yields tokens only for text that the
  // handler understands. The result 42 is staged with them and is all that is left of the cell in
  // the file.
  const std::vector<std::uint8_t> unknown = {0x21, 0xFF, 0x7F};
  StageFormula(b, 1, 0, unknown, [](wb::TXLSFormulaHelper& h) { h.SetResultFloat(42); });
  StageFormula(b, 2, 0, sum, [](wb::TXLSFormulaHelper& h) { h.SetResultFloat(3); });
  const std::string sheet = Compact(Parts(b.Save()).at("xl/worksheets/sheet1.xml"));
  EXPECT_EQ(All(sheet, R"re(<c r="([A-Z]+\d+)")re"), (std::vector<std::string>{"A1", "B1", "C1"}));
  EXPECT_NE(sheet.find(R"(<c r="B1"><v>42</v></c>)"), std::string::npos) << sheet;
  // Two formulas in the whole sheet, both intact: the cell in the middle lost its f element, and
  // the one after it was not affected.
  EXPECT_EQ(All(sheet, R"re(<f>([^<]*)</f>)re"), (std::vector<std::string>{"SUM(1,2)", "SUM(1,2)"}));
  ASSERT_EQ(b->GetErrors()->Messages().size(), 1u);
  EXPECT_EQ(b->GetErrors()->Messages()[0].Code, 2002);
  const std::string said = core::utf16_to_utf8(b->GetErrors()->Messages()[0].Text);
  EXPECT_NE(said.find("cell B1 of sheet"), std::string::npos) << said;
}

// A formula handler of another kind than the library's own: it decodes every formula to one text,
// or none.
class OtherHandler : public wb::IXLSFormulaHandler {
public:
  // The encoding methods below return 0, which Compile would treat as a failure. Formulas for this
  // handler are therefore compiled with the book's own handler, and this one is used for decoding
  // alone.
  explicit OtherHandler(bool Decodes) : decodes_(Decodes) {}
  int EncodeCellFormula(const std::u16string&, std::vector<std::uint8_t>&, int, int, int, bool) override { return 0; }
  int EncodeFormula(const std::u16string&, std::vector<std::uint8_t>&, int) override { return 0; }
  void SetTables(wb::TXc12Tables*) override {}
  void AdjustSheetRefs(std::uint8_t*, int, int, int) override {}
  void MoveSheetRefs(std::uint8_t*, int, int, int) override {}
  void AdjustCellRefs(std::uint8_t*, int, int, int, const wb::TXc12SheetShift&) override {}
  void Calculate() override {}
  bool DecodeFormula(const std::uint8_t*, int, std::u16string& Text) override {
    // The text is given with a leading equals sign, while the file is expected to hold DECODED()
    // without it, so the writer has to strip it whichever handler the text comes from. When
    // decoding fails, Text is left as it was and the return value alone reports it.
    if (decodes_) Text = u"=DECODED()";
    return decodes_;
  }

private:
  bool decodes_;
};

// A writer given another handler writes a formula's tokens as that handler decodes them; where it
// cannot decode them, or where there is no handler, the cell is written with its value and a warning
// names it.
TEST(XlsxWriteSheet, AFormulaIsWrittenAsAnotherHandlerDecodesIt) {
  // Both handlers live outside the loop because the cases and the writer hold plain pointers to
  // them.
  OtherHandler decodes(true), cannot(false);
  const struct {
    const char* name;
    wb::IXLSFormulaHandler* handler;
    std::vector<std::string> formulas;
  } cases[] = {{"a handler that decodes", &decodes, {"DECODED()"}},
               {"a handler that cannot", &cannot, {}},
               {"no handler", nullptr, {}}};
  for (const auto& c : cases) {
    Book b;
    b->Clear(1);
    b->GetErrors()->SetSaveToList(true);
    const auto tokens = Compile(b, u"1+2", 0, 0);
    StageFormula(b, 0, 0, tokens, [](wb::TXLSFormulaHelper& h) { h.SetResultFloat(3); });
    wb::TMemoryStream s;
    // The writer is constructed directly on the book's manager so that the test can choose the
    // handler, or pass none. The book keeps its own handler meanwhile, which compiled the tokens
    // just above.
    ooxml::TXLSWriteXLSX writer(&b.Manager(), c.handler);
    writer.Write(s);
    const std::string zip(s.Bytes().begin(), s.Bytes().end());
    const std::string sheet = Compact(Parts(zip).at("xl/worksheets/sheet1.xml"));
    EXPECT_EQ(All(sheet, R"re(<f>([^<]*)</f>)re"), c.formulas) << c.name << "\n" << sheet;
    // The value is expected in all three cases. Losing the formula text costs the formula but not
    // the number the user sees in the cell.
    EXPECT_NE(sheet.find("<v>3</v>"), std::string::npos) << c.name << "\n" << sheet;
    const auto& said = b->GetErrors()->Messages();
    if (c.formulas.empty()) {
      ASSERT_EQ(said.size(), 1u) << c.name;
      EXPECT_EQ(said[0].Code, 2002) << c.name;
      const std::string text = core::utf16_to_utf8(said[0].Text);
      EXPECT_NE(text.find("cell A1 of sheet \"Sheet1\" does not decode"), std::string::npos) << c.name << ": " << text;
    } else {
      EXPECT_TRUE(said.empty()) << c.name;
    }
  }
}

// A number no .xlsx spelling holds is written as #NUM! and named by its cell in a warning, whether the
// cell store or the write-cell event gives it.
TEST(XlsxWriteSheet, ANumberThatIsNoNumberIsNamedByItsCell) {
  // The first half goes through the cell store. Column 2 and row 3 is C4, which holds the NaN; the
  // ordinary number beside it in D4 shows that the rest of the row is written as usual.
  Book stored;
  stored->Clear(1);
  stored->GetErrors()->SetSaveToList(true);
  stored.Cells(0).WriteFloat(2, 3, 0, std::nan(""));
  stored.Cells(0).WriteFloat(3, 3, 0, 1.5);
  const std::string sheet = Compact(Parts(stored.Save()).at("xl/worksheets/sheet1.xml"));
  // The expected text spans both cells, so it also fixes their order. The cell changes its type to
  // an error, t="e", because #NUM! in a cell typed as a number would not be a number.
  EXPECT_NE(sheet.find(R"(<c r="C4" t="e"><v>#NUM!</v></c><c r="D4"><v>1.5</v></c>)"), std::string::npos) << sheet;
  ASSERT_EQ(stored->GetErrors()->Messages().size(), 1u);
  std::string said = core::utf16_to_utf8(stored->GetErrors()->Messages()[0].Text);
  EXPECT_NE(said.find("cell C4 of sheet \"Sheet1\" is NaN"), std::string::npos) << said;

  // The second half gives a negative infinity through the event for the single cell B2. Besides
  // the place, the message names the kind of value: "is NaN" above, "is -infinity" here.
  Book direct;
  direct->Clear(1);
  direct->GetErrors()->SetSaveToList(true);
  direct->SetDirectWrite(true);
  wb::TXLSEventCell& e = *direct.Manager().EventCell;
  e.FirstRow = e.LastRow = e.FirstCol = e.LastCol = 1;
  direct->SetOnWriteCell([](wb::TXLSEventCell* c) { c->SetAsFloat(-HUGE_VAL); });
  direct.Save();
  ASSERT_EQ(direct->GetErrors()->Messages().size(), 1u);
  said = core::utf16_to_utf8(direct->GetErrors()->Messages()[0].Text);
  EXPECT_NE(said.find("cell B2 of sheet \"Sheet1\" is -infinity"), std::string::npos) << said;
}

// The authors list carries over from one comments part to the next within a save; a sheet with
// notes and no VML drawing gets one from the default template with a shape per note.
TEST(XlsxWriteSheet, CommentsAuthorsAndNoteShapes) {
  // Three notes by two authors on the first sheet and one by a third author on the second. No
  // drawing is loaded for either, so the shapes have to come from the writer.
  Book b;
  b->Clear(2);
  AddNote(b.Sheet(0).Comments, 0, 0, u"A", u"first");
  AddNote(b.Sheet(0).Comments, 1, 1, u"B", u"second");
  AddNote(b.Sheet(0).Comments, 2, 2, u"B", u"third");
  AddNote(b.Sheet(1).Comments, 3, 3, u"C", u"fourth");
  // Checked before the save so that the later check on the same member means something: the save
  // fills the sheet's VML drawing and so changes the model. Code that compares a book before and
  // after a save has to allow for that.
  ASSERT_TRUE(b.Sheet(0).VmlDrawing.IsEmpty());
  const std::string zip = b.Save();
  const auto parts = Parts(zip);
  const std::string first = Compact(parts.at("xl/comments1.xml")), second = Compact(parts.at("xl/comments2.xml"));
  EXPECT_EQ(All(first, "<author>([^<]*)</author>"), (std::vector<std::string>{"A", "B"}));
  // The ids are positions in the author list, counted from zero. The two notes by B share id 1; on
  // the second sheet C has id 2, because A and B stand before it in the list although neither
  // wrote a note there.
  EXPECT_EQ(All(first, R"re(authorId="(\d+)")re"), (std::vector<std::string>{"0", "1", "1"}));
  EXPECT_EQ(All(first, R"re(<comment ref="(\w+)")re"), (std::vector<std::string>{"A1", "B2", "C3"}));
  EXPECT_EQ(All(second, "<author>([^<]*)</author>"), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(All(second, R"re(authorId="(\d+)")re"), (std::vector<std::string>{"2"}));

  const std::string vml = parts.at("xl/drawings/vmlDrawing1.vml");
  EXPECT_NE(vml.find("<o:shapelayout"), std::string::npos);
  EXPECT_NE(vml.find("id=\"_x0000_t202\""), std::string::npos);
  // The shapes hold the row counted from zero, 0, 1, 2, while the comments part names the same
  // notes A1, B2, C3. A shape belongs to its note through this position, so the two must agree.
  EXPECT_EQ(All(vml, "<x:Row>(\\d+)</x:Row>"), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_FALSE(b.Sheet(0).VmlDrawing.IsEmpty()) << "the sheet keeps the template";
  EXPECT_EQ(
      Rels(parts.at("xl/worksheets/_rels/sheet1.xml.rels")),
      (std::vector<std::string>{"rId1 vmlDrawing ../drawings/vmlDrawing1.vml", "rId2 comments ../comments1.xml"}));
  EXPECT_NE(Compact(parts.at("xl/worksheets/sheet1.xml")).find(R"(<legacyDrawing r:id="rId1"/>)"), std::string::npos);

  Book r;
  r.Load(zip);
  ASSERT_EQ(r.Sheet(0).Comments.Count(), 3);
  const wb::TXc12Comment& n = *r.Sheet(0).Comments.GetItem(2);
  // The third note is checked because its author is one that had already been used, so a reader or
  // writer that confused the note's index with its author's index would fail here.
  EXPECT_EQ(n.Text, u"third");
  EXPECT_EQ(n.Author->GetName(), u"B");
  EXPECT_TRUE(n.Shape) << "its note shape was found again";
  ASSERT_EQ(r.Sheet(1).Comments.Count(), 1);
  EXPECT_EQ(r.Sheet(1).Comments.GetItem(0)->Author->GetName(), u"C");
}

// Form controls keep their VML drawing on a sheet without notes.
TEST(XlsxWriteSheet, KeptVmlWithoutComments) {
  Book b;
  b->Clear(1);
  // The drawing holds a shape with an id of its own and no note shape, so finding that id in the
  // saved part shows that the loaded drawing was written and not the default template.
  b.Sheet(0).VmlDrawing.LoadFromString(
      u"<xml xmlns:v=\"urn:schemas-microsoft-com:vml\"><v:shape id=\"button\"/></xml>");
  const auto parts = Parts(b.Save());
  EXPECT_NE(parts.at("xl/drawings/vmlDrawing1.vml").find("id=\"button\""), std::string::npos);
  EXPECT_FALSE(parts.count("xl/comments1.xml"));
}

TEST(XlsxWriteSheet, MergedCellsAndHyperlinks) {
  Book b;
  b->Clear(2);
  // Areas are rows first: Row1, Row2, Col1, Col2.
  b.Sheet(0).MergedCells->AddArea({0, 1, 0, 1});
  // These areas have equal row and column numbers, so they would read the same with the two
  // swapped. The hyperlinks below are the ones that tell: {9, 9, 1, 1} is B10, and with rows and
  // columns exchanged it would be J2.
  b.Sheet(0).MergedCells->AddArea({2, 3, 2, 3});
  b.Sheet(1).MergedCells->AddArea({4, 5, 4, 5});
  // The note gives the first sheet two relationships of its own, the VML drawing and the comments.
  // The hyperlinks must then begin at rId3, which would go unnoticed on a sheet without other
  // relationships.
  AddNote(b.Sheet(0).Comments, 5, 5, u"A", u"note");
  const struct {
    wb::TXLSCellArea ref;
    std::u16string address, display;
  } links[] = {
      {{9, 9, 0, 0}, u"https://example.com/a?b=1#c", u"web"},
      {{9, 9, 1, 1}, u"Sheet2!B2", u"inside"},
      {{9, 10, 2, 3}, u"mailto:someone@example.com", u""},
  };
  for (const auto& l : links) {
    // The addresses cover a web link with a query and a fragment, a place in the workbook and a
    // mail address over several cells without display text. The address goes through SetAddress
    // and not into the member directly; the kind of link is compared again after reading.
    wb::TXc12Hyperlink& h = *b.Sheet(0).Hyperlinks->Add();
    h.Ref = l.ref;
    h.SetAddress(l.address);
    h.Display = l.display;
  }
  // A link given only its location (no target to classify) is a place in the workbook, not a
  // relationship to nowhere.
  wb::TXc12Hyperlink& place = *b.Sheet(0).Hyperlinks->Add();
  // Rows first: row 11, column 0 is A12. Neither an address nor a display text is given, so the
  // element is expected with just its reference and location.
  place.Ref = {11, 11, 0, 0};
  place.Location = u"Sheet2!C3";
  const std::string zip = b.Save();
  const auto parts = Parts(zip);
  const std::string first = Compact(parts.at("xl/worksheets/sheet1.xml"));
  EXPECT_NE(first.find(R"(<hyperlink ref="A12" location="Sheet2!C3"/>)"), std::string::npos) << first;
  EXPECT_EQ(All(first, R"re(<mergeCell ref="([A-Z0-9:]+)")re"), (std::vector<std::string>{"A1:B2", "C3:D4"}));
  EXPECT_EQ(All(Compact(parts.at("xl/worksheets/sheet2.xml")), R"re(<mergeCell ref="([A-Z0-9:]+)")re"),
            (std::vector<std::string>{"E5:F6"}));
  EXPECT_FALSE(Compact(parts.at("xl/worksheets/sheet2.xml")).find("<hyperlinks>") != std::string::npos);
  // The hyperlink targets come after the sheet's other relationships, in hyperlink order; a
  // place in the workbook has a location and no relationship.
  EXPECT_EQ(Rels(parts.at("xl/worksheets/_rels/sheet1.xml.rels")),
            (std::vector<std::string>{"rId1 vmlDrawing ../drawings/vmlDrawing1.vml", "rId2 comments ../comments1.xml",
                                      "rId3 hyperlink https://example.com/a?b=1#c external",
                                      "rId4 hyperlink mailto:someone@example.com external"}));
  EXPECT_NE(first.find(R"(<hyperlink ref="A10" r:id="rId3" display="web"/>)"), std::string::npos) << first;
  EXPECT_NE(first.find(R"(<hyperlink ref="B10" location="Sheet2!B2" display="inside"/>)"), std::string::npos) << first;
  EXPECT_NE(first.find(R"(<hyperlink ref="C10:D11" r:id="rId4"/>)"), std::string::npos) << first;

  Book r;
  r.Load(zip);
  ASSERT_EQ(r.Sheet(0).Hyperlinks->Count(), 4);
  // The loop covers the three links from the table; the fourth, made from a location alone, is
  // included in the count above and was checked in the XML. The address of the inner link must
  // come back as Sheet2!B2 although the file holds it as a location and not as a target.
  for (int i = 0; i < 3; ++i) {
    const wb::TXc12Hyperlink& h = *r.Sheet(0).Hyperlinks->GetItem(i);
    EXPECT_EQ(wb::CellAreaToRefStr(h.Ref), wb::CellAreaToRefStr(links[i].ref));
    EXPECT_EQ(h.Address, links[i].address);
    EXPECT_EQ(h.Kind, b.Sheet(0).Hyperlinks->GetItem(i)->Kind);
  }
  EXPECT_EQ(r.Sheet(0).MergedCells->Count(), 2);
}

// The first sheet gets one of many different records, the second gets none. The first half of the
// checks reads the XML, the second half a reread book, so a record lost in either direction is
// found.
TEST(XlsxWriteSheet, SheetRecords) {
  Book b;
  b->Clear(2);
  wb::TXc12DataWorksheet& w = b.Sheet(0);
  w.SheetPr.tabColor.ColorType = wb::xctTheme;
  w.SheetPr.tabColor.Index = 4;
  w.SheetPr.tabColor.Tint = 0.5;
  // The second sheet's colour is set to unassigned explicitly, since the test expects no tabColor
  // element for that sheet.
  b.Sheet(1).SheetPr.tabColor.ColorType = wb::xctUnassigned;
  // Held in twentieths of a point: 300 is written as 15 and must be read back as 300.
  w.SheetFormatPr.defaultRowHeight = 300;
  wb::TXc12Column& col = *w.Columns.Add(b.Manager().StyleSheet->XFs->GetItem(0));
  // Columns are counted from zero in the model and from one in the file, so 1 to 3 is written as
  // min="2" max="4", the columns B to D.
  col.Min = 1;
  col.Max = 3;
  col.Width = 12.5;
  col.Flags = wb::xcfHidden | wb::xcfCustomWidth;
  col.OutlineLevel = 1;
  wb::TXc12ConditionalFormatting& cf = *w.ConditionalFormats->Add();
  cf.Sqref.SetAsText(u"A1:A5 C1");
  // Adds a rule to the first conditional format. The priority is the count after adding, so the
  // four rules get 1, 2, 3 and 4, and the rule of the pivot format below takes 5. The upper end of
  // the data bar is the highest value in all of them.
  auto rule = [&](std::uint8_t type, std::uint8_t min, const std::u16string& minVal) {
    wb::TXc12CfRule& r = *cf.Rules.Add();
    r.type = type;
    r.priority = cf.Rules.Count();
    r.DataBar.Cfvo1.type = min;
    r.DataBar.Cfvo1.val = minVal;
    r.DataBar.Cfvo2.type = wb::ST_CfvoType_::max;
    r.DataBar.Color.ColorType = wb::xctRgb;
    r.DataBar.Color.RGB = 0x638EC6;
    return &r;
  };
  namespace cft = wb::ST_CfType_;
  namespace cfvo = wb::ST_CfvoType_;
  rule(cft::dataBar, cfvo::num, u"");        // a minimum that is a number without its value
  rule(cft::dataBar, cfvo::min, u"");        // the lowest value: no value needed
  rule(cft::dataBar, cfvo::percent, u"10");  // ten percent
  // This rule also carries the data bar settings the helper fills in. The list of data bars
  // expected below has three entries and not four, so those settings must stay out of the file for
  // a rule of another type.
  rule(cft::expression, cfvo::num, u"")->SetFormula(0, u"A1>0");
  // A format of a pivot table's area says so.
  wb::TXc12ConditionalFormatting& pivotCf = *w.ConditionalFormats->Add();
  pivotCf.pivot = true;
  pivotCf.Sqref.SetAsText(u"D1");
  wb::TXc12CfRule& pivotRule = *pivotCf.Rules.Add();
  pivotRule.type = cft::expression;
  pivotRule.priority = 5;
  pivotRule.SetFormula(0, u"D1>1");
  wb::TXc12DataValidation& v = *w.DataValidations->Add();
  v.type = wb::ST_DataValidationType_::list;
  v.showErrorMessage = true;
  v.Sqref.SetAsText(u"B1:B4");
  v.formula1 = u"\"yes,no\"";
  wb::TXc12CellSmartTags& tags = *w.SmartTags.Add();
  tags.Ref.SetAsText(u"C4");
  // Smart tags nest three deep: the tags of a cell, one tag in it and the properties of that tag.
  // Each level is counted when read back, so a property hung on the wrong level is noticed.
  wb::TXc12CellSmartTag& tag = *tags.Add();
  tag.type = 3;
  tag.deleted = tag.xmlBased = true;
  wb::TXc12CellSmartTagPr& pr = *tag.Add();
  pr.key = u"unit";
  pr.val = u"°C";

  const std::string zip = b.Save();
  const auto parts = Parts(zip);
  const std::string first = Compact(parts.at("xl/worksheets/sheet1.xml"));
  const std::string second = Compact(parts.at("xl/worksheets/sheet2.xml"));
  // The index 4 of a theme colour comes out as theme="4". The pattern takes all the attributes up
  // to the end, so an rgb or indexed attribute written beside it would fail.
  EXPECT_EQ(All(first, "<tabColor ([^/]*)/>"), (std::vector<std::string>{R"(theme="4" tint="0.5")"}));
  // The sheet that holds none of these records writes none of their elements.
  for (const char* element : {"<tabColor", "<cols", "<conditionalFormatting", "<dataValidations", "<dataConsolidate",
                              "<customSheetViews", "<sortState", "<scenarios", "<autoFilter", "<phoneticPr"})
    EXPECT_EQ(second.find(element), std::string::npos) << element;
  EXPECT_NE(first.find(R"(defaultRowHeight="15")"), std::string::npos);
  EXPECT_NE(
      first.find(R"(<cols><col min="2" max="4" width="12.5" hidden="1" customWidth="1" outlineLevel="1"/></cols>)"),
      std::string::npos)
      << first;
  // The pivot attribute stands before sqref, so this pattern matches the ordinary format alone and
  // the next one the pivot format alone. Had the ordinary one been written with pivot="0", this
  // list would be empty.
  EXPECT_EQ(All(first, R"re(<conditionalFormatting sqref="([^"]*)")re"), (std::vector<std::string>{"A1:A5 C1"}));
  EXPECT_EQ(All(first, R"re(<conditionalFormatting pivot="1" sqref="([^"]*)")re"), (std::vector<std::string>{"D1"}));
  // The first entry has a single cfvo: a minimum of type number without its number is left out,
  // while a minimum of type min is complete without one. The third keeps its value of 10.
  EXPECT_EQ(All(first, R"re(<dataBar>((?:<cfvo[^>]*>)*))re"),
            (std::vector<std::string>{R"(<cfvo type="max"/>)", R"(<cfvo type="min"/><cfvo type="max"/>)",
                                      R"(<cfvo type="percent" val="10"/><cfvo type="max"/>)"}));
  EXPECT_NE(first.find("<formula>A1&gt;0</formula>"), std::string::npos);
  EXPECT_NE(first.find(R"(sqref="B1:B4"><formula1>&quot;yes,no&quot;</formula1>)"), std::string::npos) << first;

  Book r;
  r.Load(zip);
  const wb::TXc12DataWorksheet& rw = r.Sheet(0);
  EXPECT_EQ(rw.SheetFormatPr.defaultRowHeight, 300);
  EXPECT_EQ(rw.SheetPr.tabColor.ColorType, wb::xctTheme);
  ASSERT_EQ(rw.Columns.Count(), 1);
  EXPECT_EQ(rw.Columns.GetItem(0)->Width, 12.5);
  ASSERT_EQ(rw.ConditionalFormats->Count(), 2);
  // All four rules come back, including the data bar whose minimum was left out of the file.
  EXPECT_EQ(rw.ConditionalFormats->GetItem(0)->Rules.Count(), 4);
  EXPECT_FALSE(rw.ConditionalFormats->GetItem(0)->pivot);
  EXPECT_TRUE(rw.ConditionalFormats->GetItem(1)->pivot);
  std::u16string text;
  rw.ConditionalFormats->GetItem(0)->Rules.GetItem(3)->GetFormula(0, text);
  EXPECT_EQ(text, u"A1>0");
  ASSERT_EQ(rw.DataValidations->Count(), 1);
  EXPECT_EQ(rw.DataValidations->GetItem(0)->formula1, u"\"yes,no\"");
  ASSERT_EQ(rw.SmartTags.Count(), 1);
  EXPECT_EQ(rw.SmartTags.GetItem(0)->Ref.GetAsText(), u"C4");
  ASSERT_EQ(rw.SmartTags.GetItem(0)->Count(), 1);
  const wb::TXc12CellSmartTag& rtag = *rw.SmartTags.GetItem(0)->GetItem(0);
  EXPECT_EQ(rtag.type, 3);
  EXPECT_TRUE(rtag.deleted);
  EXPECT_TRUE(rtag.xmlBased);
  ASSERT_EQ(rtag.Count(), 1);
  EXPECT_EQ(rtag.GetItem(0)->key, u"unit");
  EXPECT_EQ(rtag.GetItem(0)->val, u"°C");
}

// A data consolidation is written when it holds anything: its settings alone (chosen before its
// sources are) as well as its references; read again, it holds what it held.
TEST(XlsxWriteSheet, DataConsolidationsWithAndWithoutReferences) {
  namespace fn = wb::ST_DataConsolidateFunction_;
  // Each case sets one part of the record, so a condition that looked at references alone, or at
  // one of the settings, would lose some of them. A sum is the default and is not written, so the
  // first case, a sum with nothing else, expects no element.
  const struct {
    const char* what;
    std::uint8_t function;
    bool left, top, link, reference;
    const char* xml;  // "" for none
  } cases[] = {
      {"nothing", fn::sum, false, false, false, false, ""},
      {"a function", fn::average, false, false, false, false, R"(<dataConsolidate function="average"/>)"},
      {"left labels", fn::sum, true, false, false, false, R"(<dataConsolidate leftLabels="1"/>)"},
      {"top labels", fn::sum, false, true, false, false, R"(<dataConsolidate topLabels="1"/>)"},
      {"a link", fn::sum, false, false, true, false, R"(<dataConsolidate link="1"/>)"},
      {"a reference", fn::sum, false, false, false, true,
       R"(<dataConsolidate><dataRefs count="1"><dataRef ref="A1:B4" sheet="Other"/></dataRefs></dataConsolidate>)"},
      {"all", fn::max, true, true, true, true,
       R"(<dataConsolidate function="max" leftLabels="1" topLabels="1" link="1"><dataRefs count="1">)"
       R"(<dataRef ref="A1:B4" sheet="Other"/></dataRefs></dataConsolidate>)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Book b;
    b->Clear(1);
    wb::TXc12DataConsolidate& d = b.Sheet(0).DataConsolidate;
    d.function = c.function;
    d.leftLabels = c.left;
    d.topLabels = c.top;
    d.link = c.link;
    if (c.reference) {
      wb::TXc12DataRef& r = *d.DataRefs.Add();
      // The box is given as first column, first row, last column, last row: (0, 0, 1, 3) is A1:B4.
      r.ref = wb::CellAreaFromBox(0, 0, 1, 3);
      r.sheet = u"Other";
    }
    const std::string zip = b.Save();
    const std::string sheet = Compact(Parts(zip).at("xl/worksheets/sheet1.xml"));
    // Two forms are accepted: an element closed in its own tag, as <dataConsolidate link="1"/>,
    // and one with references inside, taken up to its end tag. The outer group makes All return
    // the whole element for comparison.
    const std::vector<std::string> written = All(sheet, "(<dataConsolidate(?:[^>]*/>|[^/]*>.*</dataConsolidate>))");
    EXPECT_EQ(written, *c.xml ? std::vector<std::string>{c.xml} : std::vector<std::string>{}) << sheet;
    Book r;
    r.Load(zip);
    // Even the case without an element is read back: function and flags must then come out at
    // their defaults, which are the values the case set.
    const wb::TXc12DataConsolidate& back = r.Sheet(0).DataConsolidate;
    EXPECT_EQ(back.function, c.function);
    EXPECT_EQ(back.leftLabels, c.left);
    EXPECT_EQ(back.topLabels, c.top);
    EXPECT_EQ(back.link, c.link);
    EXPECT_EQ(back.DataRefs.Count(), c.reference ? 1 : 0);
  }
}

// Views, filters, protection and print settings written and read again hold what they held.
TEST(XlsxWriteSheet, ViewFilterAndPrintRecordsReadBack) {
  // Fills many records that are written by separate pieces of the writer and compares them after
  // one round trip. Apart from the count of manual breaks nothing is checked in the XML, so this
  // test is about writer and reader agreeing with each other.
  Book b;
  b->Clear(1);
  wb::TXc12DataWorksheet& w = b.Sheet(0);
  wb::TXc12SheetView& v = *w.SheetViews.GetItem(0);
  v.tabSelected = true;
  v.showGridLines = false;
  v.zoomScale = 85;
  v.Pane.ySplit = 2;
  v.Pane.xSplit = 1;
  // CellAreaFromCell takes column and row, so (1, 2) is B3: the first cell below and to the right
  // of one frozen column and two frozen rows.
  v.Pane.topLeftCell = wb::CellAreaFromCell(1, 2);
  v.Pane.activePane = wb::ST_Pane_::bottomRight;
  v.Pane.state = wb::ST_PaneState_::frozen;
  // The view may already hold selections, and exactly one is expected after reading, so they are
  // removed first.
  v.Selections.Clear();
  wb::TXc12Selection& sel = *v.Selections.Add();
  sel.pane = wb::ST_Pane_::bottomRight;
  sel.activeCell = wb::CellAreaFromCell(3, 4);
  sel.sqref.SetAsText(u"D5:E6 G7");
  // Rows first, A1:C10 with the header in row 1. The sort state below covers {1, 9, 0, 2}, A2:C10,
  // the same area without that header row.
  w.AutoFilter->Ref = {0, 9, 0, 2};
  wb::TXc12FilterColumn& fc = *w.AutoFilter->Columns.Add();
  fc.colId = 1;
  fc.CustomFilters.InUse = true;
  // The two conditions are joined: at least 10 and less than 20. If the flag were lost, the same
  // two conditions would be read as alternatives and let through nearly every number.
  fc.CustomFilters.And = true;
  fc.CustomFilters.Filter1.Operator = wb::ST_FilterOperator_::greaterThanOrEqual;
  fc.CustomFilters.Filter1.val = u"10";
  fc.CustomFilters.Filter2.Operator = wb::ST_FilterOperator_::lessThan;
  fc.CustomFilters.Filter2.val = u"20";
  wb::TXc12FilterColumn& values = *w.AutoFilter->Columns.Add();
  values.colId = 2;
  values.Filters.Values = {u"a", u"b"};
  // Two date groups in the second column: each is written from its own item.
  for (const auto& [year, grouping] :
       {std::pair{2024, wb::ST_DateTimeGrouping_::month}, {2025, wb::ST_DateTimeGrouping_::year}}) {
    // Both groups have month 3 but differ in year and grouping. If the writer took an item's
    // fields from the first item, or the grouping from the last, one of the checks on 2024 and
    // 2025 would fail.
    wb::TXc12DateGroupItem& d = *values.Filters.DateGroupItems.Add();
    d.year = year;
    d.month = 3;
    d.dateTimeGrouping = grouping;
  }
  // A top-ten filter in a third column: the columns without one are written without one, the first
  // one also where it keeps settings of a top-ten filter switched off.
  fc.Top10.percent = true;
  // InUse stays false on this column while its top-ten settings are off their defaults. The flag
  // alone decides whether a filter is written, and the reread columns must have it false.
  fc.Top10.val = 7;
  wb::TXc12FilterColumn& top = *w.AutoFilter->Columns.Add();
  // The entries refer to columns 1, 2 and 0 in that order. They are read back by position in the
  // list, so the checks below also rely on the order of entry being kept and not sorted by column.
  top.colId = 0;
  top.Top10.InUse = true;
  top.Top10.top = false;
  top.Top10.percent = true;
  top.Top10.val = 5;
  top.Top10.filterVal = 42.5;
  w.SortState.Ref = {1, 9, 0, 2};
  wb::TXc12SortCondition& sc = *w.SortState.SortConditions.Add();
  sc.descending = true;
  sc.ref = {1, 9, 1, 1};
  w.SheetProtection.sheet = true;
  w.SheetProtection.password = 0xCC1A;
  w.SheetProtection.formatCells = false;
  wb::TXc12ProtectedRange& pr = *w.ProtectedRanges.Add();
  pr.name = u"Inputs";
  pr.sqref.SetAsText(u"B2:B9");
  w.PageSetup.orientation = wb::ST_Orientation_::landscape;
  w.PageSetup.paperSize = 9;
  w.PageSetup.fitToWidth = 2;
  w.PageMargins.left = 0.25;
  w.PrintOptions.gridLines = true;
  // The ampersands serve two purposes: &C is a code of the header text and the other is a plain
  // one. Both have to be escaped in the XML and come back unchanged.
  w.HeaderFooter.oddHeader = u"&CReadings & more";
  w.HeaderFooter.differentFirst = true;
  wb::TXc12Break& brk = *w.RowBreaks.Add();
  brk.id = 20;
  brk.max = 16383;
  // Marks the break as set by hand, which is why the file is expected to count it twice, once in
  // count and once in manualBreakCount.
  brk.man = true;
  wb::TXc12IgnoredError& ig = *w.IgnoredErrors.Add();
  ig.sqref.SetAsText(u"A1:A9");
  ig.numberStoredAsText = true;

  const std::string zip = b.Save();
  const std::string sheet = Compact(Parts(zip).at("xl/worksheets/sheet1.xml"));
  EXPECT_NE(sheet.find(R"(<rowBreaks count="1" manualBreakCount="1">)"), std::string::npos) << sheet;
  Book r;
  r.Load(zip);
  // From here on, each value set above is compared with the reread sheet. The counts are asserted
  // fatally first, because the lines after them dereference items that would not exist otherwise.
  const wb::TXc12DataWorksheet& rw = r.Sheet(0);
  ASSERT_EQ(rw.SheetViews.Count(), 1);
  const wb::TXc12SheetView& rv = *rw.SheetViews.GetItem(0);
  EXPECT_TRUE(rv.tabSelected);
  EXPECT_FALSE(rv.showGridLines);
  EXPECT_EQ(rv.zoomScale, 85);
  EXPECT_EQ(rv.Pane.xSplit, 1);
  EXPECT_EQ(rv.Pane.ySplit, 2);
  EXPECT_EQ(wb::CellAreaToRefStr(rv.Pane.topLeftCell), u"B3");
  EXPECT_EQ(rv.Pane.activePane, wb::ST_Pane_::bottomRight);
  EXPECT_EQ(rv.Pane.state, wb::ST_PaneState_::frozen);
  ASSERT_EQ(rv.Selections.Count(), 1);
  EXPECT_EQ(wb::CellAreaToRefStr(rv.Selections.GetItem(0)->activeCell), u"D5");
  EXPECT_EQ(rv.Selections.GetItem(0)->sqref.GetAsText(), u"D5:E6 G7");
  EXPECT_EQ(wb::CellAreaToRefStr(rw.AutoFilter->Ref), u"A1:C10");
  ASSERT_EQ(rw.AutoFilter->Columns.Count(), 3);
  const wb::TXc12FilterColumn& rfc = *rw.AutoFilter->Columns.GetItem(0);
  EXPECT_TRUE(rfc.CustomFilters.And);
  EXPECT_EQ(rfc.CustomFilters.Filter1.Operator, wb::ST_FilterOperator_::greaterThanOrEqual);
  EXPECT_EQ(rfc.CustomFilters.Filter1.val, u"10");
  EXPECT_EQ(rfc.CustomFilters.Filter2.Operator, wb::ST_FilterOperator_::lessThan);
  EXPECT_EQ(rfc.CustomFilters.Filter2.val, u"20");
  EXPECT_EQ(rw.AutoFilter->Columns.GetItem(1)->Filters.Values, (std::vector<std::u16string>{u"a", u"b"}));
  const auto& dates = rw.AutoFilter->Columns.GetItem(1)->Filters.DateGroupItems;
  ASSERT_EQ(dates.Count(), 2);
  EXPECT_EQ(dates.GetItem(0)->year, 2024);
  EXPECT_EQ(dates.GetItem(0)->dateTimeGrouping, wb::ST_DateTimeGrouping_::month);
  EXPECT_EQ(dates.GetItem(1)->year, 2025);
  EXPECT_EQ(dates.GetItem(1)->dateTimeGrouping, wb::ST_DateTimeGrouping_::year);
  // The first two columns had no top-ten filter in use: the first kept switched-off settings, the
  // second had none. Neither may have gained one from the third.
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(rw.AutoFilter->Columns.GetItem(i)->Top10.InUse) << i;
  const wb::TXc12Top10& rtop = rw.AutoFilter->Columns.GetItem(2)->Top10;
  EXPECT_TRUE(rtop.InUse);
  EXPECT_FALSE(rtop.top);
  EXPECT_TRUE(rtop.percent);
  EXPECT_EQ(rtop.val, 5);
  EXPECT_EQ(rtop.filterVal, 42.5);
  ASSERT_EQ(rw.SortState.SortConditions.Count(), 1);
  EXPECT_TRUE(rw.SortState.SortConditions.GetItem(0)->descending);
  EXPECT_EQ(wb::CellAreaToRefStr(rw.SortState.SortConditions.GetItem(0)->ref), u"B2:B10");
  EXPECT_TRUE(rw.SheetProtection.sheet);
  EXPECT_EQ(rw.SheetProtection.password, 0xCC1A);
  EXPECT_FALSE(rw.SheetProtection.formatCells);
  ASSERT_EQ(rw.ProtectedRanges.Count(), 1);
  EXPECT_EQ(rw.ProtectedRanges.GetItem(0)->sqref.GetAsText(), u"B2:B9");
  EXPECT_EQ(rw.PageSetup.orientation, wb::ST_Orientation_::landscape);
  EXPECT_EQ(rw.PageSetup.paperSize, 9);
  EXPECT_EQ(rw.PageSetup.fitToWidth, 2);
  EXPECT_EQ(rw.PageMargins.left, 0.25);
  EXPECT_TRUE(rw.PrintOptions.gridLines);
  EXPECT_EQ(rw.HeaderFooter.oddHeader, u"&CReadings & more");
  EXPECT_TRUE(rw.HeaderFooter.differentFirst);
  ASSERT_EQ(rw.RowBreaks.Count(), 1);
  EXPECT_EQ(rw.RowBreaks.GetItem(0)->id, 20);
  EXPECT_TRUE(rw.RowBreaks.GetItem(0)->man);
  ASSERT_EQ(rw.IgnoredErrors.Count(), 1);
  EXPECT_TRUE(rw.IgnoredErrors.GetItem(0)->numberStoredAsText);
}

// A sheet's custom properties made without the part of their value (none kept from a read) are left
// out of a save, each named by a warning, rather than written naming no part.
TEST(XlsxWriteSheet, CustomPropertiesWithoutTheirPartAreLeftOutWithAWarning) {
  Book b;
  b->Clear(1);
  b->GetErrors()->SetSaveToList(true);
  // One property names no relationship and one names rId9, which no kept part answers to. The
  // messages differ in that place: "relationship none" for the first and "relationship rId9" for
  // the second.
  const struct {
    const char16_t* name;
    const char16_t* id;
    const char* told;
  } cases[] = {{u"First", u"",
                "custom property \"First\" of sheet \"Sheet1\": the part that holds its value "
                "(relationship none) is not in the workbook"},
               {u"Second", u"rId9",
                "custom property \"Second\" of sheet \"Sheet1\": the part that holds its value "
                "(relationship rId9) is not in the workbook"}};
  for (const auto& c : cases) {
    wb::TXc12CustomProperty& p = *b.Sheet(0).CustomProperties.Add();
    p.name = c.name;
    p.RId = c.id;
  }
  const std::string zip = b.Save();
  const std::string sheet = Parts(zip).at("xl/worksheets/sheet1.xml");
  EXPECT_EQ(sheet.find("customPr"), std::string::npos) << sheet;
  std::vector<std::string> said;
  for (const auto& m : b->GetErrors()->Messages()) {
    // The messages are collected in the order the properties were added, so they are compared with
    // the cases index by index after the count has been checked.
    EXPECT_EQ(m.Code, 2002);
    said.push_back(core::utf16_to_utf8(m.Text));
  }
  ASSERT_EQ(said.size(), std::size(cases)) << ::testing::PrintToString(said);
  for (std::size_t i = 0; i < said.size(); ++i)
    EXPECT_EQ(said[i], std::string("W2002: The .xlsx save leaves out the ") + cases[i].told);
  Book r;
  r.Load(zip);
  // The saved file is read as well, to show that it opens without the properties and without a
  // trace of them.
  EXPECT_EQ(r.Sheet(0).CustomProperties.Count(), 0);
}

// Embedded objects and controls made through the model hold no part of their own (none kept from a
// read): one naming a relationship is left out of a save, named by a warning, rather than written
// naming no part; an embedded object naming none (a linked one) is written as it is, without an id.
TEST(XlsxWriteSheet, EmbeddedObjectsAndControlsWithoutTheirPartsAreLeftOutWithAWarning) {
  Book b;
  b->Clear(1);
  b->GetErrors()->SetSaveToList(true);
  wb::TXc12DataWorksheet& w = b.Sheet(0);
  // The first object names a relationship but has no part behind it and is left out. The second
  // names none and has a link instead, so there is nothing missing and it is kept.
  const struct {
    const char16_t *progId, *link, *id;
    std::int32_t shapeId;
  } objects[] = {{u"Word.Document.12", u"", u"rId9", 1025}, {u"Excel.Sheet.12", u"[1]!Item", u"", 1026}};
  for (const auto& o : objects) {
    wb::TXc12OleObject& m = *w.OleObjects.Add();
    m.progId = o.progId;
    m.link = o.link;
    m.RId = o.id;
    m.shapeId = o.shapeId;
  }
  // Neither control has a part. Unlike an embedded object, a control that names no relationship is
  // not kept either: the messages below cover both, one with "relationship none" and one with
  // "relationship rId3".
  const struct {
    const char16_t *name, *id;
    std::int32_t shapeId;
  } controls[] = {{u"Button 1", u"", 2049}, {u"Check 2", u"rId3", 2050}};
  for (const auto& c : controls) {
    wb::TXc12Control& m = *w.Controls.Add();
    m.name = c.name;
    m.RId = c.id;
    m.shapeId = c.shapeId;
  }
  const std::string zip = b.Save();
  const std::string sheet = Parts(zip).at("xl/worksheets/sheet1.xml");
  // The pattern returns all the attributes of each object. One entry in the list means that the
  // other object is gone, and the absence of r:id in it shows that the linked one is written
  // without an id.
  EXPECT_EQ(All(Compact(sheet), R"re(<oleObject ([^>]*)/>)re"),
            std::vector<std::string>{
                R"(progId="Excel.Sheet.12" link="[1]!Item" oleUpdate="OLEUPDATE_ALWAYS" shapeId="1026")"});
  EXPECT_EQ(sheet.find("<control"), std::string::npos) << sheet;
  std::vector<std::string> said;
  for (const auto& m : b->GetErrors()->Messages()) {
    EXPECT_EQ(m.Code, 2002);
    said.push_back(core::utf16_to_utf8(m.Text));
  }
  const std::string part = ") of sheet \"Sheet1\": the part that holds it (relationship ";
  // The vector fixes the order of the messages too: the embedded object first, then the controls
  // as they were added. The shape id in each message tells objects of the same name apart.
  EXPECT_EQ(said, (std::vector<std::string>{
                      "W2002: The .xlsx save leaves out the embedded object \"Word.Document.12\" (shape 1025" + part +
                          "rId9) is not in the workbook",
                      "W2002: The .xlsx save leaves out the control \"Button 1\" (shape 2049" + part +
                          "none) is not in the workbook",
                      "W2002: The .xlsx save leaves out the control \"Check 2\" (shape 2050" + part +
                          "rId3) is not in the workbook"}));
  Book r;
  r.Load(zip);
  ASSERT_EQ(r.Sheet(0).OleObjects.Count(), 1);
  EXPECT_EQ(r.Sheet(0).OleObjects.GetItem(0)->link, u"[1]!Item");
  EXPECT_EQ(r.Sheet(0).Controls.Count(), 0);
}

// The page setup, print options, margins and the sheet's view through an .xlsx save: each setting
// alone, then all, every number its own so that a setting read from its neighbour's attribute shows.
TEST(XlsxWriteSheet, PageAndViewSettingsOneByOne) {
  using Set = std::function<void(wb::TXc12DataWorksheet&)>;
  namespace ps = wb::ST_PageOrder_;
  namespace ori = wb::ST_Orientation_;
  namespace cc = wb::ST_CellComments_;
  // Each case changes a fresh sheet through its function and the loop below compares the whole
  // record. A setting that spills into another is therefore caught by the cases in which that
  // other one should have kept its default.
  const struct {
    const char* what;
    Set set;
  } cases[] = {
      {"nothing", [](wb::TXc12DataWorksheet&) {}},
      {"over, then down", [](wb::TXc12DataWorksheet& w) { w.PageSetup.pageOrder = ps::overThenDown; }},
      {"landscape", [](wb::TXc12DataWorksheet& w) { w.PageSetup.orientation = ori::landscape; }},
      {"portrait", [](wb::TXc12DataWorksheet& w) { w.PageSetup.orientation = ori::portrait; }},
      {"black and white", [](wb::TXc12DataWorksheet& w) { w.PageSetup.blackAndWhite = true; }},
      {"draft", [](wb::TXc12DataWorksheet& w) { w.PageSetup.draft = true; }},
      {"notes as displayed", [](wb::TXc12DataWorksheet& w) { w.PageSetup.cellComments = cc::asDisplayed; }},
      {"notes at the end", [](wb::TXc12DataWorksheet& w) { w.PageSetup.cellComments = cc::atEnd; }},
      {"first page number used", [](wb::TXc12DataWorksheet& w) { w.PageSetup.useFirstPageNumber = true; }},
      {"errors as dashes", [](wb::TXc12DataWorksheet& w) { w.PageSetup.errors = wb::ST_PrintError_::dash; }},
      {"errors as #N/A", [](wb::TXc12DataWorksheet& w) { w.PageSetup.errors = wb::ST_PrintError_::NA; }},
      {"centred across", [](wb::TXc12DataWorksheet& w) { w.PrintOptions.horizontalCentered = true; }},
      {"centred down", [](wb::TXc12DataWorksheet& w) { w.PrintOptions.verticalCentered = true; }},
      {"headings printed", [](wb::TXc12DataWorksheet& w) { w.PrintOptions.headings = true; }},
      {"grid lines printed", [](wb::TXc12DataWorksheet& w) { w.PrintOptions.gridLines = true; }},
      {"formulas shown", [](wb::TXc12DataWorksheet& w) { w.SheetViews.GetItem(0)->showFormulas = true; }},
      {"no grid lines", [](wb::TXc12DataWorksheet& w) { w.SheetViews.GetItem(0)->showGridLines = false; }},
      {"no headings", [](wb::TXc12DataWorksheet& w) { w.SheetViews.GetItem(0)->showRowColHeaders = false; }},
      {"no zeros", [](wb::TXc12DataWorksheet& w) { w.SheetViews.GetItem(0)->showZeros = false; }},
      {"right to left", [](wb::TXc12DataWorksheet& w) { w.SheetViews.GetItem(0)->rightToLeft = true; }},
      {"no outline symbols", [](wb::TXc12DataWorksheet& w) { w.SheetViews.GetItem(0)->showOutlineSymbols = false; }},
      {"grid colour of its own",
       [](wb::TXc12DataWorksheet& w) {
         // The colour index is given together with the flag that switches the default grid colour
         // off; both are compared after reading.
         w.SheetViews.GetItem(0)->defaultGridColor = false;
         w.SheetViews.GetItem(0)->colorId = 12;
       }},
      {"page break preview",
       [](wb::TXc12DataWorksheet& w) { w.SheetViews.GetItem(0)->view = wb::ST_SheetViewType_::pageBreakPreview; }},
      {"a frozen pane",
       [](wb::TXc12DataWorksheet& w) {
         // In the frozen cases the splits are counts of columns and rows, and the first cell of
         // the scrolled part follows from them: 2 columns and 5 rows give CellAreaFromCell(2, 5),
         // which is C6.
         wb::TXc12Pane& p = w.SheetViews.GetItem(0)->Pane;
         p.Present = true;
         p.state = wb::ST_PaneState_::frozen;
         p.xSplit = 2;
         p.ySplit = 5;
         p.topLeftCell = wb::CellAreaFromCell(2, 5);
         p.activePane = wb::ST_Pane_::bottomRight;
       }},
      {"a pane frozen after a split",
       [](wb::TXc12DataWorksheet& w) {
         wb::TXc12Pane& p = w.SheetViews.GetItem(0)->Pane;
         p.Present = true;
         p.state = wb::ST_PaneState_::frozenSplit;
         p.xSplit = 3;
         p.ySplit = 1;
         p.topLeftCell = wb::CellAreaFromCell(3, 1);
         p.activePane = wb::ST_Pane_::topRight;
       }},
      {"a split pane",
       [](wb::TXc12DataWorksheet& w) {
         wb::TXc12Pane& p = w.SheetViews.GetItem(0)->Pane;
         p.Present = true;
         // Here the splits are distances and not counts, so the first visible cell, E8, has no
         // relation to them and is stored on its own. The large numbers would also show a split
         // cut down to a small integer type.
         p.state = wb::ST_PaneState_::split;
         p.xSplit = 1440;
         p.ySplit = 600;
         p.topLeftCell = wb::CellAreaFromCell(4, 7);
         p.activePane = wb::ST_Pane_::bottomLeft;
       }},
      {"all",
       [](wb::TXc12DataWorksheet& w) {
         // The combined case sets the flags against their defaults all at once, so that attributes
         // written side by side are also tested for getting in each other's way.
         wb::TXc12PageSetup& s = w.PageSetup;
         s.pageOrder = ps::overThenDown;
         s.orientation = ori::landscape;
         s.blackAndWhite = s.draft = s.useFirstPageNumber = true;
         s.cellComments = cc::atEnd;
         s.errors = wb::ST_PrintError_::blank;
         w.PrintOptions.horizontalCentered = w.PrintOptions.verticalCentered = true;
         w.PrintOptions.headings = w.PrintOptions.gridLines = true;
         wb::TXc12SheetView& v = *w.SheetViews.GetItem(0);
         v.showFormulas = v.rightToLeft = true;
         v.showGridLines = v.showRowColHeaders = v.showZeros = v.showOutlineSymbols = v.defaultGridColor = false;
         v.colorId = 12;
         v.Pane.Present = true;
         v.Pane.state = wb::ST_PaneState_::frozen;
         v.Pane.xSplit = 1;
         v.Pane.ySplit = 1;
         v.Pane.topLeftCell = wb::CellAreaFromCell(1, 1);
         v.Pane.activePane = wb::ST_Pane_::bottomRight;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Book b;
    b->Clear(1);
    wb::TXc12DataWorksheet& w = b.Sheet(0);
    b.Cells().WriteFloat(0, 0, 0, 1);
    wb::TXc12PageSetup& s = w.PageSetup;
    // These numbers are the same in every case and are set before the case's own function runs.
    // Values differ within the page setup, so width and height to fit (2 and 4) or the two
    // resolutions (300 and 150) cannot be exchanged without being noticed.
    s.paperSize = 5;
    s.scale = 85;
    s.firstPageNumber = 3;
    s.fitToWidth = 2;
    s.fitToHeight = 4;
    s.horizontalDpi = 300;
    s.verticalDpi = 150;
    s.copies = 7;
    wb::TXc12PageMargins& m = w.PageMargins;
    // The margins are sums of powers of two, so they have exact decimal texts and exact doubles,
    // and can be compared for equality after the round trip.
    m.left = 0.25, m.right = 0.375, m.top = 0.5, m.bottom = 0.625, m.header = 0.125, m.footer = 0.0625;
    wb::TXc12SheetView& v = *w.SheetViews.GetItem(0);
    v.topLeftCell = wb::CellAreaFromCell(3, 9);
    v.zoomScale = 85;
    v.zoomScaleSheetLayoutView = 60;
    // Runs last so that the case has the final word over the common settings.
    c.set(w);
    Book r;
    r.Load(b.Save());
    const wb::TXc12DataWorksheet& rw = r.Sheet(0);
    const wb::TXc12PageSetup& rs = rw.PageSetup;
    EXPECT_EQ(rs.paperSize, 5);
    EXPECT_EQ(rs.scale, 85);
    EXPECT_EQ(rs.firstPageNumber, 3);
    EXPECT_EQ(rs.fitToWidth, 2);
    EXPECT_EQ(rs.fitToHeight, 4);
    EXPECT_EQ(rs.horizontalDpi, 300);
    EXPECT_EQ(rs.verticalDpi, 150);
    EXPECT_EQ(rs.copies, 7);
    // From here the comparison is with the source sheet and not with constants: s, v and w still
    // refer to the book that was saved, so the expectation follows whatever the case changed.
    EXPECT_EQ(rs.pageOrder, s.pageOrder);
    EXPECT_EQ(rs.orientation, s.orientation);
    EXPECT_EQ(rs.blackAndWhite, s.blackAndWhite);
    EXPECT_EQ(rs.draft, s.draft);
    EXPECT_EQ(rs.cellComments, s.cellComments);
    EXPECT_EQ(rs.useFirstPageNumber, s.useFirstPageNumber);
    EXPECT_EQ(rs.errors, s.errors);
    const wb::TXc12PrintOptions& po = rw.PrintOptions;
    EXPECT_EQ(po.horizontalCentered, w.PrintOptions.horizontalCentered);
    EXPECT_EQ(po.verticalCentered, w.PrintOptions.verticalCentered);
    EXPECT_EQ(po.headings, w.PrintOptions.headings);
    EXPECT_EQ(po.gridLines, w.PrintOptions.gridLines);
    const wb::TXc12PageMargins& rm = rw.PageMargins;
    EXPECT_EQ(rm.left, 0.25);
    EXPECT_EQ(rm.right, 0.375);
    EXPECT_EQ(rm.top, 0.5);
    EXPECT_EQ(rm.bottom, 0.625);
    EXPECT_EQ(rm.header, 0.125);
    EXPECT_EQ(rm.footer, 0.0625);
    ASSERT_GT(rw.SheetViews.Count(), 0);
    const wb::TXc12SheetView& rv = *rw.SheetViews.GetItem(0);
    EXPECT_EQ(rv.showFormulas, v.showFormulas);
    EXPECT_EQ(rv.showGridLines, v.showGridLines);
    EXPECT_EQ(rv.showRowColHeaders, v.showRowColHeaders);
    EXPECT_EQ(rv.showZeros, v.showZeros);
    EXPECT_EQ(rv.rightToLeft, v.rightToLeft);
    EXPECT_EQ(rv.showOutlineSymbols, v.showOutlineSymbols);
    EXPECT_EQ(rv.defaultGridColor, v.defaultGridColor);
    EXPECT_EQ(rv.colorId, v.colorId);
    EXPECT_EQ(rv.view, v.view);
    EXPECT_EQ(wb::CellAreaToRefStr(rv.topLeftCell), u"D10");
    EXPECT_EQ(rv.zoomScale, 85);
    EXPECT_EQ(rv.zoomScaleSheetLayoutView, 60);
    EXPECT_EQ(rv.Pane.Present, v.Pane.Present);
    // Whether a pane is present is compared in each case; its details are compared just where
    // there is one, since without a pane nothing about it is written that could come back.
    if (v.Pane.Present) {
      EXPECT_EQ(rv.Pane.state, v.Pane.state);
      EXPECT_EQ(rv.Pane.xSplit, v.Pane.xSplit);
      EXPECT_EQ(rv.Pane.ySplit, v.Pane.ySplit);
      EXPECT_EQ(wb::CellAreaToRefStr(rv.Pane.topLeftCell), wb::CellAreaToRefStr(v.Pane.topLeftCell));
      EXPECT_EQ(rv.Pane.activePane, v.Pane.activePane);
    }
  }
}

// Cell formats through an .xlsx save: each attribute of a font, of the alignment and of the
// protection alone, then all, each on a cell of its own beside a cell of the default format.
TEST(XlsxWriteSheet, CellFormatsOneByOne) {
  // The defaults in this struct describe the plain format. A case names what differs and leaves
  // the rest, and the loop at the end compares all the members, so each case also checks that the
  // other attributes stayed at these values.
  struct Format {
    const char* what;
    double size = 11;
    wb::TXc12FontStyles style = 0;
    wb::TXc12Underline underline = wb::xulNone;
    wb::TXc12SubSuperscript script = wb::xssNone;
    std::uint8_t h = wb::chaGeneral, v = wb::cvaBottom;
    int rotation = 0, indent = 0, order = 0;
    wb::TXc12AlignmentOptions options = 0;
    int protection = 1;  // locked
  };
  // Styles are held as a set of bits, one per style. A single style is one bit, and the last case
  // joins seven of them.
  const auto bit = [](wb::TXc12FontStyle S) { return wb::FontStyleBit(S); };
  std::vector<Format> formats = {{"plain"}, {"large", 23.5}};
  for (const auto& [what, style] :
       std::vector<std::pair<const char*, wb::TXc12FontStyle>>{{"bold", wb::xfsBold},
                                                               {"italic", wb::xfsItalic},
                                                               {"struck out", wb::xfsStrikeOut},
                                                               {"outlined", wb::xfsOutline},
                                                               {"shadowed", wb::xfsShadow},
                                                               {"condensed", wb::xfsCondense},
                                                               {"extended", wb::xfsExtend}})
    formats.push_back({what, 11, bit(style)});
  for (const auto& [what, u] :
       std::vector<std::pair<const char*, wb::TXc12Underline>>{{"underlined", wb::xulSingle},
                                                               {"underlined twice", wb::xulDouble},
                                                               {"accounting underline", wb::xulSingleAccount},
                                                               {"accounting underline twice", wb::xulDoubleAccount}})
    formats.push_back({what, 11, 0, u});
  formats.push_back({"superscript", 11, 0, wb::xulNone, wb::xssSuperscript});
  formats.push_back({"subscript", 11, 0, wb::xulNone, wb::xssSubscript});
  for (const auto& [what, h] :
       std::vector<std::pair<const char*, std::uint8_t>>{{"left", wb::chaLeft},
                                                         {"centred", wb::chaCenter},
                                                         {"right", wb::chaRight},
                                                         {"filled", wb::chaFill},
                                                         {"justified", wb::chaJustify},
                                                         {"centred across", wb::chaCenterContinuous},
                                                         {"distributed", wb::chaDistributed}}) {
    // The alignments sit in the middle of the struct, so the entry is added with its name alone
    // and then changed in place, which avoids spelling out the defaults before them.
    formats.push_back({what});
    formats.back().h = h;
  }
  for (const auto& [what, v] :
       std::vector<std::pair<const char*, std::uint8_t>>{{"top", wb::cvaTop},
                                                         {"middle", wb::cvaCenter},
                                                         {"vertically justified", wb::cvaJustify},
                                                         {"vertically distributed", wb::cvaDistributed}}) {
    formats.push_back({what});
    formats.back().v = v;
  }
  // Adds a plain format and lets the function change it. The reference from back() is used within
  // this call and not kept, so the vector may move its items when the next one is added.
  const auto with = [&](const char* What, const std::function<void(Format&)>& Set) {
    formats.push_back({What});
    Set(formats.back());
  };
  with("turned up", [](Format& f) { f.rotation = 90; });
  with("turned down", [](Format& f) { f.rotation = 135; });
  with("stacked", [](Format& f) { f.rotation = 255; });
  with("indented", [](Format& f) { f.h = wb::chaLeft, f.indent = 5; });
  with("left to right", [](Format& f) { f.order = 1; });
  with("right to left", [](Format& f) { f.order = 2; });
  with("wrapped", [](Format& f) { f.options = wb::foWrapText; });
  with("shrunk", [](Format& f) { f.options = wb::foShrinkToFit; });
  with("unlocked", [](Format& f) { f.protection = 0; });
  // Protection is a pair of bits: 1 is locked and 2 is hidden. That makes 3 both, 0 neither, and
  // the 2 in the last case hidden without locked.
  with("locked and hidden", [](Format& f) { f.protection = 3; });
  with("all", [&](Format& f) {
    f.size = 15;
    f.style = bit(wb::xfsBold) | bit(wb::xfsItalic) | bit(wb::xfsStrikeOut) | bit(wb::xfsOutline) | bit(wb::xfsShadow) |
              bit(wb::xfsCondense) | bit(wb::xfsExtend);
    f.underline = wb::xulDoubleAccount;
    f.script = wb::xssSubscript;
    f.h = wb::chaRight, f.v = wb::cvaTop;
    f.rotation = 45, f.indent = 3, f.order = 2;
    f.options = wb::foShrinkToFit;
    f.protection = 2;
  });

  Book b;
  b->Clear(1);
  wb::TXc12DataStyleSheet& ss = *b.Manager().StyleSheet;
  int row = 0;
  for (const Format& f : formats) {
    // A new font for each format, so that setting a size or style on one cannot change another
    // that shares it.
    wb::TXc12Font* font = ss.Fonts->Add();
    font->SetName(u"Arial");
    font->SetSize(f.size);
    font->SetStyle(f.style);
    font->SetUnderline(f.underline);
    font->SetSubSuperscript(f.script);
    auto xf = std::make_unique<wb::TXc12XF>(ss.XFs.get());
    // The format is brought to the defaults first and then changed. The order matters: a reset
    // after the setters would undo them.
    ss.ResetXF(*xf);
    xf->SetFont(font);
    xf->Alignment.SetHorizAlignment(f.h);
    xf->Alignment.SetVertAlignment(f.v);
    xf->Alignment.SetRotation(f.rotation);
    xf->Alignment.SetIndent(f.indent);
    xf->Alignment.SetReadingOrder(static_cast<std::uint8_t>(f.order));
    xf->Alignment.SetOptions(f.options);
    xf->SetProtection(static_cast<wb::TXc12CellProtection>(f.protection));
    // The plain pointer is taken before the move, because the unique_ptr is empty once AddXF has
    // taken over the format. UseXF needs the object itself, while the cell needs the index that
    // AddXF returns.
    wb::TXc12XF* raw = xf.get();
    const int index = ss.XFs->AddXF(std::move(xf));
    ss.XFEditor->UseXF(raw);
    // Column A gets the format under test and column B of the same row the default one. The row is
    // advanced in the second call, so both cells land side by side.
    b.Cells().WriteFloat(0, row, index, 1);
    b.Cells().WriteFloat(1, row++, 0, 2);
  }
  Book r;
  r.Load(b.Save());
  wb::TXLSCellMMU& back = r.Cells();
  const wb::TXc12DataStyleSheet& rs = *r.Manager().StyleSheet;
  row = 0;
  for (const Format& f : formats) {
    SCOPED_TRACE(f.what);
    wb::TMMUCellRef ref;
    ASSERT_TRUE(back.FindCell(0, row, ref));
    // The format is found through the cell's style index in the book that was read, not through
    // the index it had before the save, so the test does not depend on formats keeping their
    // numbers.
    const wb::TXc12XF* xf = rs.XFs->GetItem(wb::TXLSCellMMU::GetStyle(ref));
    ASSERT_TRUE(xf && xf->GetFont());
    const wb::TXc12Font& font = *xf->GetFont();
    EXPECT_EQ(font.GetSize(), f.size);
    EXPECT_EQ(font.GetStyle(), f.style);
    EXPECT_EQ(font.GetUnderline(), f.underline);
    EXPECT_EQ(font.GetSubSuperscript(), f.script);
    EXPECT_EQ(xf->Alignment.GetHorizAlignment(), f.h);
    EXPECT_EQ(xf->Alignment.GetVertAlignment(), f.v);
    EXPECT_EQ(xf->Alignment.GetRotation(), f.rotation);
    EXPECT_EQ(xf->Alignment.GetIndent(), f.indent);
    EXPECT_EQ(xf->Alignment.GetReadingOrder(), f.order);
    EXPECT_EQ(xf->Alignment.GetOptions(), f.options);
    EXPECT_EQ(xf->GetProtection(), f.protection);
    // The same ref is filled again, now for column B. The neighbour must still be plain: general
    // alignment, locked, no font style. A format that leaked into the default one would show here
    // in each row.
    ASSERT_TRUE(back.FindCell(1, row++, ref));
    const wb::TXc12XF* plain = rs.XFs->GetItem(wb::TXLSCellMMU::GetStyle(ref));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->Alignment.GetHorizAlignment(), wb::chaGeneral);
    EXPECT_EQ(plain->GetProtection(), 1);
    EXPECT_EQ(plain->GetFont()->GetStyle(), 0);
  }
}

// A first-page header or footer shows only under differentFirst: without it (as an .xls's HEADER and
// FOOTER are read) it is every page's text and is written as the odd-page one.
TEST(XlsxWriteSheet, HeaderAndFooterOfEveryPage) {
  // The rule is applied to header and footer separately. In the second case the first-page header
  // moves up to be the odd one, because no odd header is there, while the odd footer stays as it
  // is. In the fourth an odd header exists, so the first one is written under its own name beside
  // it.
  struct Case {
    const char* name;
    bool differentFirst;
    std::u16string oddHeader, oddFooter, firstHeader, firstFooter;
    const char* xml;
  };
  const Case cases[] = {
      {"first texts alone", false, u"", u"", u"&CTitle", u"Page &P",
       "<headerFooter><oddHeader>&amp;CTitle</oddHeader><oddFooter>Page &amp;P</oddFooter></headerFooter>"},
      {"a first header beside an odd footer", false, u"", u"&RF", u"&CH", u"",
       "<headerFooter><oddHeader>&amp;CH</oddHeader><oddFooter>&amp;RF</oddFooter></headerFooter>"},
      {"differentFirst keeps them apart", true, u"&CEvery", u"", u"&CFirst", u"",
       "<headerFooter differentFirst=\"1\"><oddHeader>&amp;CEvery</oddHeader><firstHeader>&amp;CFirst</firstHeader>"
       "</headerFooter>"},
      {"an odd text beside a hidden first one stays", false, u"&COdd", u"", u"&CFirst", u"",
       "<headerFooter><oddHeader>&amp;COdd</oddHeader><firstHeader>&amp;CFirst</firstHeader></headerFooter>"},
      // A reader that trims dropped the blanks at either end.
      {"blanks at the ends are kept", false, u" &CTitle", u"Page &P ", u"", u"",
       "<headerFooter><oddHeader xml:space=\"preserve\"> &amp;CTitle</oddHeader>"
       "<oddFooter xml:space=\"preserve\">Page &amp;P </oddFooter></headerFooter>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Book b;
    b->Clear(1);
    wb::TXc12HeaderFooter& hf = b.Sheet(0).HeaderFooter;
    hf.differentFirst = c.differentFirst;
    hf.oddHeader = c.oddHeader;
    hf.oddFooter = c.oddFooter;
    hf.firstHeader = c.firstHeader;
    hf.firstFooter = c.firstFooter;
    const std::string sheet = Compact(Parts(b.Save()).at("xl/worksheets/sheet1.xml"));
    // The pattern reaches from the first start tag to the last end tag, so the whole element is
    // compared, including its attributes and any text element that should not be there.
    const std::vector<std::string> found = All(sheet, "(<headerFooter.*</headerFooter>)");
    ASSERT_EQ(found.size(), 1u) << sheet;
    EXPECT_EQ(found[0], c.xml);
  }
}

// Tables are numbered through the package, whatever sheet they belong to.
TEST(XlsxWriteSheet, TablesOnTwoSheets) {
  Book b;
  b->Clear(2);
  for (int i = 0; i < 2; ++i) {
    wb::TXc12Table& t = *b.Sheet(i).Tables.Add();
    t.id = i + 1;
    t.Name = t.displayName = u"T" + u16(std::to_string(i + 1));
    // Rows 0 to 2, columns i to i + 1: A1:B3 on the first sheet and B1:C3 on the second. The shift
    // by one column makes it visible if a table is read back with the other sheet's area.
    t.Ref = {0, 2, i, i + 1};
    t.AutoFilter.Ref = t.Ref;
    t.StyleInfo.name = u"TableStyleMedium2";
    t.StyleInfo.showRowStripes = true;
    for (int c = 0; c < 2; ++c) {
      wb::TXc12TableColumn& col = *t.Columns.Add();
      col.id = c + 1;
      col.Name = u"Col" + u16(std::to_string(c + 1));
      // The header row of the table holds the column names as cell texts, so the cells and the
      // table's own list of names agree.
      b.Cells(i).WriteString(i + c, 0, 0, col.Name);
    }
  }
  const std::string zip = b.Save();
  const auto parts = Parts(zip);
  for (int i = 1; i <= 2; ++i) {
    const std::string n = std::to_string(i);
    // The two numberings differ: table parts are counted through the package, table1 and table2,
    // while relationship ids start again at rId1 on each sheet.
    EXPECT_EQ(Rels(parts.at("xl/worksheets/_rels/sheet" + n + ".xml.rels")),
              (std::vector<std::string>{"rId1 table ../tables/table" + n + ".xml"}));
    EXPECT_NE(Compact(parts.at("xl/worksheets/sheet" + n + ".xml"))
                  .find(R"(<tableParts count="1"><tablePart r:id="rId1"/></tableParts>)"),
              std::string::npos);
    const std::string table = Compact(parts.at("xl/tables/table" + n + ".xml"));
    EXPECT_NE(table.find(R"(name="T)" + n + "\""), std::string::npos) << table;
    EXPECT_EQ(All(table, R"re(<tableColumn id="\d+" name="([^"]*)")re"), (std::vector<std::string>{"Col1", "Col2"}));
  }
  Book r;
  r.Load(zip);
  ASSERT_EQ(r.Sheet(1).Tables.Count(), 1);
  EXPECT_EQ(r.Sheet(1).Tables.GetItem(0)->Name, u"T2");
  EXPECT_EQ(wb::CellAreaToRefStr(r.Sheet(1).Tables.GetItem(0)->Ref), u"B1:C3");
  EXPECT_EQ(r.Sheet(1).Tables.GetItem(0)->StyleInfo.name, u"TableStyleMedium2");
}

// A chartsheet in second place is part number 2, next to worksheet 1.
TEST(XlsxWriteSheet, Chartsheet) {
  Book b;
  b->Clear(2);
  wb::TXc12DataWorksheet& c = b.Sheet(1);
  // The flag alone turns the second worksheet into a chartsheet. The file must then hold it under
  // chartsheets, keep the number of its position in the book, and leave out the cell data.
  c.IsChartsheet = true;
  // The views a worksheet starts with are replaced by one whose settings are known, because the
  // view element is compared as a whole below.
  c.SheetViews.Clear();
  wb::TXc12SheetView& v = *c.SheetViews.Add();
  v.zoomScale = 80;
  v.zoomToFit = true;
  c.SheetProtection.objects = true;
  c.SheetPr.codeName = u"Chart1";
  const std::string zip = b.Save();
  const auto parts = Parts(zip);
  EXPECT_TRUE(parts.count("xl/worksheets/sheet1.xml"));
  ASSERT_TRUE(parts.count("xl/chartsheets/sheet2.xml"));
  const std::string chart = Compact(parts.at("xl/chartsheets/sheet2.xml"));
  EXPECT_NE(chart.find(R"(<sheetPr codeName="Chart1"/>)"), std::string::npos) << chart;
  EXPECT_NE(chart.find(R"(<sheetView zoomScale="80" workbookViewId="0" zoomToFit="1"/>)"), std::string::npos) << chart;
  EXPECT_NE(chart.find(R"(<sheetProtection objects="1"/>)"), std::string::npos) << chart;
  EXPECT_EQ(chart.find("sheetData"), std::string::npos);
  // The content type as the format names it: readers that match it exactly miss a capital C.
  const std::string types = parts.at("[Content_Types].xml");
  EXPECT_NE(types.find(R"(ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.chartsheet+xml")"),
            std::string::npos)
      << types;
  Book r;
  r.Load(zip);
  EXPECT_TRUE(r.Sheet(1).IsChartsheet);
  EXPECT_EQ(r.Sheet(1).SheetViews.GetItem(0)->zoomScale, 80);
}

// ---------------------------------------------------------------------------------------------
// Workbooks of other producers: read, written and read again, they hold the same.

std::string FixtureDir() { return std::string(THC_XLSX_TESTS) + "/fixtures/"; }

std::string U8(const std::u16string& s) { return core::utf16_to_utf8(s); }

// What a round trip must keep, one item a line.
std::string Dump(Book& b) {
  // Builds a text of one line per item, so that a mismatch in EXPECT_EQ points at the cell or
  // record that changed. Sheets come in order, and within a sheet the cells come first, followed
  // by the other records in a fixed sequence.
  std::string o;
  wb::TXc12Manager& m = b.Manager();
  // The cast is needed for the overload that decodes tokens held by a cell store. With a handler
  // of another class it gives null, and the formula's source text is dumped instead.
  auto* handler = dynamic_cast<formula::TXLSFormulaHandler*>(b->OwnFormulaHandler());
  for (int i = 0; i < m.Worksheets->Count(); ++i) {
    wb::TXc12DataWorksheet& w = *m.Worksheets->GetItem(i);
    o += "sheet " + U8(w.Name) + (w.IsChartsheet ? " chartsheet" : "") + "\n";
    wb::TXLSCellMMU& c = *w.Cells;
    // The iteration is two-level: IterNextRow moves to a row, IterResetCol puts the column
    // position before its first cell, and IterNextCol then walks the cells. Leaving out the reset
    // would start a row where the previous one ended.
    c.IterInit(-1);
    while (c.IterNextRow()) {
      c.IterResetCol();
      while (c.IterNextCol()) {
        // The style is dumped as its index, so the round trip is expected to keep the numbering of
        // the formats and not just their look.
        o += U8(wb::ColRowToRefStr(c.IterCol(), c.IterRow())) + " s" + std::to_string(c.IterStyle()) + " ";
        const wb::TCellValueKind kind = c.IterCellType();
        switch (kind) {
          case wb::cvkBlank: o += "blank"; break;
          case wb::cvkBoolean: o += c.IterBoolean() ? "TRUE" : "FALSE"; break;
          case wb::cvkError: o += U8(wb::Xc12ErrorToText(c.IterError())); break;
          case wb::cvkString: o += "'" + U8(m.SST->GetText(c.IterStringIndex())); break;
          case wb::cvkFloat: o += U8(xml::XmlFloatToStr(c.IterFloat())); break;
          default: {
            // Loads the current formula cell into the shared helper, so it has to come before
            // anything is read from that helper. The next formula cell overwrites it, which is why
            // the text is put together at once.
            c.IterReadFormula();
            const wb::TXLSFormulaHelper& h = c.FormulaHelper();
            std::u16string text =
                h.HasPtgs() && handler ? handler->DecodeFormula(&c, w.Index, h.Ptgs, h.PtgsLen, true) : h.SourceText;
            // Decoded text and source text may differ in a leading equals sign; it is removed so
            // that the same formula gives the same line in both books.
            if (!text.empty() && text[0] == u'=') text.erase(0, 1);
            o += "=" + U8(text) + " kind" + std::to_string(h.FormulaKind);
            if (h.HasArea) o += " " + U8(h.GetAreaText());
            // The cell type tells which kind of result the formula has, so one of these four lines
            // applies and the matching getter is used. A formula cell of a further kind would be
            // dumped without a result.
            if (kind == wb::cvkFloatFormula) o += " -> " + U8(xml::XmlFloatToStr(h.GetResultFloat()));
            if (kind == wb::cvkStringFormula) o += " -> '" + U8(h.GetResultString());
            if (kind == wb::cvkBooleanFormula) o += std::string(" -> ") + (h.GetResultBoolean() ? "TRUE" : "FALSE");
            if (kind == wb::cvkErrorFormula) o += " -> " + U8(h.GetResultErrorText());
          }
        }
        o += "\n";
      }
    }
    for (int j = 0; j < w.MergedCells->Count(); ++j) o += "merge " + U8(w.MergedCells->GetItem(j)->GetAsText()) + "\n";
    for (int j = 0; j < w.Hyperlinks->Count(); ++j) {
      const wb::TXc12Hyperlink& h = *w.Hyperlinks->GetItem(j);
      // A location with the fragment marker in front names the same place without it.
      const std::u16string location = !h.Location.empty() && h.Location[0] == u'#' ? h.Location.substr(1) : h.Location;
      o += "link " + U8(wb::CellAreaToRefStr(h.Ref)) + " " + U8(h.Address) + " #" + U8(location) + " '" +
           U8(h.Display) + "' '" + U8(h.Tooltip) + "'\n";
    }
    for (int j = 0; j < w.Comments.Count(); ++j) {
      const wb::TXc12Comment& n = *w.Comments.GetItem(j);
      // A note may have no author, shown as a dash. The text is joined by the number of its font
      // runs and by whether its shape was found, so the loss of either is visible.
      o += "note " + U8(wb::ColRowToRefStr(n.Col, n.Row)) + " " + (n.Author ? U8(n.Author->GetName()) : "-") + ": " +
           U8(n.Text) + " runs" + std::to_string(n.FontRuns.size()) + (n.Shape ? " shape" : "") + "\n";
    }
    for (int j = 0; j < w.ConditionalFormats->Count(); ++j) {
      const wb::TXc12ConditionalFormatting& f = *w.ConditionalFormats->GetItem(j);
      o += "cf " + U8(f.Sqref.GetAsText());
      for (int k = 0; k < f.Rules.Count(); ++k) {
        const wb::TXc12CfRule& r = *f.Rules.GetItem(k);
        std::u16string f1;
        r.GetFormula(0, f1);
        o += " [" + std::to_string(r.type) + " p" + std::to_string(r.priority) + " op" + std::to_string(r.Operator) +
             " dxf" + std::to_string(r.dxf ? r.dxf->Index : -1) + " " + U8(f1) + " cfvo" +
             std::to_string(r.ColorScale.Cfvos.Count() + r.IconSet.Cfvos.Count()) + "]";
      }
      o += "\n";
    }
    for (int j = 0; j < w.DataValidations->Count(); ++j) {
      const wb::TXc12DataValidation& v = *w.DataValidations->GetItem(j);
      o += "validation " + U8(v.Sqref.GetAsText()) + " " + std::to_string(v.type) + "/" + std::to_string(v.Operator) +
           " " + U8(v.formula1) + " " + U8(v.formula2) + " '" + U8(v.prompt) + "'\n";
    }
    for (int j = 0; j < w.Tables.Count(); ++j) {
      const wb::TXc12Table& t = *w.Tables.GetItem(j);
      o += "table " + U8(t.Name) + " " + U8(wb::CellAreaToRefStr(t.Ref)) + " " + U8(t.StyleInfo.name) + ":";
      for (int k = 0; k < t.Columns.Count(); ++k) o += " " + U8(t.Columns.GetItem(k)->Name);
      o += t.QueryTable.IsEmpty() ? "\n" : " query\n";
    }
    // Parts that the library does not interpret are kept with their sheet; a sheet without any may
    // have no record at all, hence the test for null. They are listed by the last segment of their
    // relationship type, as in Rels.
    if (const wb::TXLSSavedFileDataSheet* kept = m.FileData->SheetParts(i))
      for (int j = 0; j < kept->Parts.Count(); ++j) {
        const std::u16string& type = kept->Parts.GetItem(j)->RelType;
        o += "kept " + U8(type.substr(type.rfind(u'/') + 1)) + "\n";
      }
    for (int j = 0; j < w.SheetViews.Count(); ++j) {
      const wb::TXc12SheetView& v = *w.SheetViews.GetItem(j);
      o += "view tab" + std::to_string(v.tabSelected) + " zoom" + std::to_string(v.zoomScale) + " grid" +
           std::to_string(v.showGridLines) + " top " + U8(wb::CellAreaToRefStr(v.topLeftCell)) + " pane " +
           U8(xml::XmlFloatToStr(v.Pane.xSplit)) + "," + U8(xml::XmlFloatToStr(v.Pane.ySplit)) + " " +
           U8(wb::CellAreaToRefStr(v.Pane.topLeftCell)) + " s" + std::to_string(v.Pane.state);
      for (int k = 0; k < v.Selections.Count(); ++k)
        o += " sel" + std::to_string(v.Selections.GetItem(k)->pane) + " " +
             U8(wb::CellAreaToRefStr(v.Selections.GetItem(k)->activeCell)) + " " +
             U8(v.Selections.GetItem(k)->sqref.GetAsText());
      o += "\n";
    }
    for (int j = 0; j < w.Columns.Count(); ++j) {
      const wb::TXc12Column& c = *w.Columns.GetItem(j);
      // A column range may have no format of its own, which is shown as -1 to keep it apart from
      // format 0.
      o += "col " + std::to_string(c.Min) + "-" + std::to_string(c.Max) + " " + U8(xml::XmlFloatToStr(c.Width)) + " f" +
           std::to_string(c.Flags) + " s" + std::to_string(c.Style ? c.Style->Index : -1) + "\n";
    }
    const wb::TXc12PageSetup& ps = w.PageSetup;
    const wb::TXc12PageMargins& pm = w.PageMargins;
    o += "page " + std::to_string(ps.paperSize) + " o" + std::to_string(ps.orientation) + " scale" +
         std::to_string(ps.scale) + " fit" + std::to_string(ps.fitToWidth) + "x" + std::to_string(ps.fitToHeight) +
         " margins " + U8(xml::XmlFloatToStr(pm.left)) + " " + U8(xml::XmlFloatToStr(pm.top)) + " " +
         U8(xml::XmlFloatToStr(pm.header)) + " header '" + U8(w.HeaderFooter.oddHeader) + "' footer '" +
         U8(w.HeaderFooter.oddFooter) + "' breaks " + std::to_string(w.RowBreaks.Count()) + "/" +
         std::to_string(w.ColBreaks.Count()) + " protect" + std::to_string(w.SheetProtection.sheet) + " tab" +
         std::to_string(w.SheetPr.tabColor.ColorType) + " fmt " +
         U8(xml::XmlFloatToStr(w.SheetFormatPr.defaultRowHeight)) + "\n";
    o += "pivots " + std::to_string(w.PivotTables.Count()) + " autofilter " +
         U8(wb::CellAreaToRefStr(w.AutoFilter->Ref)) + " columns " + std::to_string(w.AutoFilter->Columns.Count()) +
         " sort " + std::to_string(w.SortState.SortConditions.Count()) + " vml " +
         std::to_string(!w.VmlDrawing.IsEmpty()) + "\n";
  }
  return o;
}

// The differences an .xlsx save makes on purpose, each with its reason.
const std::vector<std::string> kXlsxExcluded = {
    // A hyperlink's location to a place in the workbook is written without the "#" some producers
    // put in front (exceljs), which names the same place.
    R"x( location="#?)x",
};

TEST(XlsxWriteSheet, AWorkbookWithEverySettingOffItsDefaultComesBackWhole) {
  Book b;
  b->Clear(1);
  // The two numbers are the last column and the last row counted from zero, the same grid limits
  // as in the test on column letters.
  wb::FillEverySetting(b.Manager(), 16383, 1048575);
  b.Sheet().SheetFormatPr.defaultRowHeight = 16.5;  // points in an .xlsx
  // Puts a formula with a reference into G1, column 6 of the first row. Its result of 7.25 is
  // stored as given and must come back as such.
  StageFormula(b, 6, 0, Compile(b, u"3*2+A1", 6, 0), [](wb::TXLSFormulaHelper& h) { h.SetResultFloat(7.25); });
  // The text of the model is taken before the save, because a save can itself change the model, as
  // it does when it supplies a VML drawing for notes.
  const std::vector<std::string> before = wb::ModelText(b.Manager(), b->GetFormulaHandler());
  Book r;
  r.Load(b.Save());
  // The comparison returns the differences as text and expects none, apart from those matched by
  // the excluded patterns.
  EXPECT_EQ(wb::ModelDifferences(before, wb::ModelText(r.Manager(), r->GetFormulaHandler()), kXlsxExcluded), "");
}

TEST(XlsxWriteSheet, FixturesKeepWhatTheyHeldThroughAWrite) {
  const char* fixtures[] = {"date1904.libreoffice.xlsx",   "formulas.exceljs.xlsx",    "formulas.libreoffice.xlsx",
                            "formulas.libxlsxwriter.xlsx", "formulas.openpyxl.xlsx",   "links.libreoffice.xlsx",
                            "links.openpyxl.xlsx",         "pair.libreoffice.xlsx",    "parts.libreoffice.xlsx",
                            "parts.libxlsxwriter.xlsx",    "parts.openpyxl.xlsx",      "sheet.exceljs.xlsx",
                            "sheet.libreoffice.xlsx",      "sheet.libxlsxwriter.xlsx", "sheet.openpyxl.xlsx",
                            "values.libreoffice.xlsx",     "values.openpyxl.xlsx"};
  for (const char* name : fixtures) {
    SCOPED_TRACE(name);
    Book first;
    first.Load(opc_testing::ReadFile(FixtureDir() + name));
    // Both descriptions are taken from the first book before it is saved. What counts is therefore
    // what the reader made of the producer's file, and the second book has to match that after one
    // pass through the writer.
    const std::string before = Dump(first);
    const std::vector<std::string> whole = wb::ModelText(first.Manager(), first->GetFormulaHandler());
    const std::string zip = first.Save();
    EXPECT_TRUE(opc_testing::CheckPackage(zip).empty()) << ::testing::PrintToString(opc_testing::CheckPackage(zip));
    Book second;
    second.Load(zip);
    // Two comparisons with different strengths: the dump is short and easy to read when it fails,
    // the model text covers more settings but needs the list of deliberate differences.
    EXPECT_EQ(Dump(second), before);
    EXPECT_EQ(wb::ModelDifferences(whole, wb::ModelText(second.Manager(), second->GetFormulaHandler()), kXlsxExcluded),
              "");
  }
}

// The drawing part goes under its sheet with the sheet's number; printer settings are copied as
// they are.
TEST(XlsxWriteSheet, DrawingAndPrinterSettings) {
  // Ends in a slash so that a relationship type is made by appending its name. Where the same
  // address is needed as a namespace, the last character is cut off again.
  const std::string ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  const std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  const std::string shape =
      "<xdr:twoCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff>"
      "</xdr:from><xdr:to><xdr:col>4</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>6</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>"
      "<xdr:sp macro=\"\" textlink=\"\"><xdr:nvSpPr><xdr:cNvPr id=\"2\" name=\"Box\"/><xdr:cNvSpPr/></xdr:nvSpPr>"
      "<xdr:spPr><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:sp><xdr:clientData/></xdr:twoCellAnchor>";
  // A minimal package written by hand: two sheets, of which the second has a drawing. The drawing
  // is number 1 and its relationship rId7, both chosen so that neither matches what the writer
  // will give them.
  const opc_testing::Parts source = {
      {"[Content_Types].xml",
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
       "<Override PartName=\"/xl/drawings/drawing1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.drawing+xml\"/></Types>"},
      {"_rels/.rels", rels + "<Relationship Id=\"rId1\" Type=\"" + ns +
                          "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml",
       "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" +
           ns.substr(0, ns.size() - 1) +
           "\"><sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"B\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       rels + "<Relationship Id=\"rId1\" Type=\"" + ns + "worksheet\" Target=\"worksheets/sheet1.xml\"/>" +
           "<Relationship Id=\"rId2\" Type=\"" + ns + "worksheet\" Target=\"worksheets/sheet2.xml\"/></Relationships>"},
      {"xl/worksheets/sheet1.xml",
       "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData/></worksheet>"},
      {"xl/worksheets/sheet2.xml",
       "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" +
           ns.substr(0, ns.size() - 1) + "\"><sheetData/><drawing r:id=\"rId7\"/></worksheet>"},
      {"xl/worksheets/_rels/sheet2.xml.rels", rels + "<Relationship Id=\"rId7\" Type=\"" + ns +
                                                  "drawing\" Target=\"../drawings/drawing1.xml\"/></Relationships>"},
      {"xl/drawings/drawing1.xml",
       "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
       "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">" +
           shape + "</xdr:wsDr>"},
  };
  // Drawings are read into the model here, so the shape found in the saved part was written from
  // the model and not copied along with a kept part.
  Book b(true);
  b.Load(opc_testing::MakeZip(source));
  // The length is given because the data contains a zero byte, at which a plain literal would end:
  // four bytes and the seven letters make 11. The same 11 is expected as the size after the last
  // reading.
  const std::string settings("\x01\x02\x00\xFFprinter", 11);
  b.Sheet(1).PageSetup.LoadPrinterSettings(
      std::make_unique<wb::TMemoryStream>(std::vector<std::uint8_t>(settings.begin(), settings.end())));
  const std::string zip = b.Save();
  const auto parts = Parts(zip);
  // The drawing of the second sheet is drawing 2, whatever number it had.
  ASSERT_TRUE(parts.count("xl/drawings/drawing2.xml"));
  EXPECT_NE(parts.at("xl/drawings/drawing2.xml").find("name=\"Box\""), std::string::npos);
  // The drawing's id has changed from rId7 to rId1 and the printer settings follow as rId2. The
  // two checks on the sheet below make sure that its elements refer to the new ids.
  EXPECT_EQ(Rels(parts.at("xl/worksheets/_rels/sheet2.xml.rels")),
            (std::vector<std::string>{"rId1 drawing ../drawings/drawing2.xml",
                                      "rId2 printerSettings ../printerSettings/printerSettings1.bin"}));
  const std::string sheet = Compact(parts.at("xl/worksheets/sheet2.xml"));
  EXPECT_NE(sheet.find(R"(<drawing r:id="rId1"/>)"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find(R"(r:id="rId2"/>)"), std::string::npos) << sheet;
  EXPECT_EQ(parts.at("xl/printerSettings/printerSettings1.bin"), settings);
  EXPECT_FALSE(parts.count("xl/worksheets/_rels/sheet1.xml.rels")) << "the first sheet has no drawing";

  Book r(true);
  r.Load(zip);
  // The sheet holds its drawing through a base class; the cast shows that the class for .xlsx
  // drawings was created, and gives access to the anchors.
  auto* drawing = dynamic_cast<ooxml::sheetdrawing::TXPGDocXLSXDrawing*>(r.Sheet(1).Drawing.get());
  ASSERT_NE(drawing, nullptr);
  EXPECT_TRUE(ooxml::sheetdrawing::HasAnchors(drawing->GetDrawing()));
  ASSERT_TRUE(r.Sheet(1).PageSetup.PrinterSettings);
  EXPECT_EQ(r.Sheet(1).PageSetup.PrinterSettings->GetSize(), 11);
}

// ---------------------------------------------------------------------------------------------
// Direct write holds no more memory for more rows.

// Bytes the heap holds for the program now (freed blocks waiting in the sanitizer's quarantine
// not counted).
std::size_t LiveHeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
  // Under the sanitizer the allocator is replaced, so the C library's own statistics would not
  // describe the heap; the count of the runtime is used instead.
  return __sanitizer_get_current_allocated_bytes();
#else
  // The field holds the bytes in blocks that are in use. The newer call returns it as a size_t,
  // where the older mallinfo has an int that overflows on a large heap.
  return mallinfo2().uordblks;
#endif
}

// Takes every byte and keeps only the count, so that the archive costs no memory.
class TDiscardStream : public wb::TStream {
public:
  std::int64_t Read(void*, std::int64_t) override { return 0; }
  std::int64_t Write(const void*, std::int64_t Count) override {
    // The position moves on and the size follows it only when it is passed. After writing 100
    // bytes, going back to 10 and writing 20, the position is 30 and the size still 100, so
    // headers that are filled in later do not inflate the total.
    position_ += Count;
    size_ = std::max(size_, position_);
    return Count;
  }
  std::int64_t Seek(std::int64_t Offset, wb::TSeekOrigin Origin) override {
    // An offset from the end is added to the size, so a negative one lands inside the data. The
    // position is not checked against either end.
    position_ = Origin == wb::TSeekOrigin::soBeginning ? Offset
                : Origin == wb::TSeekOrigin::soCurrent ? position_ + Offset
                                                       : size_ + Offset;
    return position_;
  }
  std::int64_t GetSize() override { return size_; }

private:
  std::int64_t position_ = 0, size_ = 0;
};

// The most heap the write of Rows rows of four cells through the write-cell event held above what
// was held before it, and the archive's size.
std::pair<std::size_t, std::int64_t> DirectWritePeak(int Rows) {
  Book b;
  b->Clear(1);
  b->SetDirectWrite(true);
  wb::TXLSEventCell& e = *b.Manager().EventCell;
  e.LastCol = 3;
  // The bounds are inclusive, so the last row is one less than the count; the four columns are 0
  // to 3.
  e.LastRow = Rows - 1;
  // Taken after the book is set up and before the write, so what the book itself occupies does not
  // count towards the result.
  const std::size_t base = LiveHeapBytes();
  std::size_t peak = 0;
  b->SetOnWriteCell([&](wb::TXLSEventCell* c) {
    // One column each for a number, a text, a formula with its result and a Boolean, so that the
    // different paths for writing a cell all take part. The text differs from row to row, and a
    // writer that collected strings would grow with the rows.
    switch (c->Col) {
      case 0: c->SetAsFloat(c->Row * 0.25); break;
      case 1: c->SetAsString(u"reading " + u16(std::to_string(c->Row))); break;
      case 2:
        c->SetFormula(u"A1*2");
        c->SetAsFloat(c->Row * 0.5);
        break;
      default: c->SetAsBoolean(c->Row % 2 == 0);
    }
    // The heap is sampled at the first cell of every 512th row, since asking for each cell would
    // be slow. The small run of 2000 rows gets four samples (rows 0, 512, 1024 and 1536), the
    // large one of 100000 gets 196.
    if (c->Col == 0 && c->Row % 512 == 0) peak = std::max(peak, LiveHeapBytes());
  });
  TDiscardStream out;
  b->SaveToStream(out);
  // Both values are unsigned, so a peak below the base would wrap to a huge number; it is reported
  // as 0 instead.
  return {peak > base ? peak - base : 0, out.GetSize()};
}

TEST(XlsxWriteSheet, DirectWriteHoldsNoMoreMemoryForMoreRows) {
  // The small run sets the standard for the large one. Comparing the two, and not one run with a
  // fixed limit, leaves out the fixed cost of buffers and compression, whatever it is on a given
  // platform.
  const auto [few, fewSize] = DirectWritePeak(2000);
  const auto [many, manySize] = DirectWritePeak(100000);
  // A check that the large run did its work: with fifty times the rows, the archive must be more
  // than twenty times as large. The factor is lower than fifty because compression and the fixed
  // parts of the package do not scale with the rows.
  EXPECT_GT(manySize, fewSize * 20) << "the rows were written";
  // Fifty times the rows: the archive's deflate state and the one reused row, cell and buffers
  // are the same; a byte a cell kept would be 400 KB more.
  EXPECT_LT(many, few + 256 * 1024) << "few rows: " << few << " bytes, many rows: " << many << " bytes";
}
}  // namespace
