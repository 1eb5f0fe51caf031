// Elements of an .xlsx workbook field by field: defined names, hyperlinks, notes, validations,
// conditional formats, fills, borders, number formats, columns, rows and the cached values of linked
// workbooks. Each field or flag is set alone, then all, each case an element of its own beside its
// neighbours, every number its own, so that a field read from its neighbour's attribute shows; the
// save is read back by the library and by openpyxl (fields_openpyxl.py) and compared field by field.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/testing/require_tool.h"
#include "core/testing/temp_dir.h"
#include "core/testing/tool_run.h"
#include "core/unicode.h"
#include "formula/formula_handler.h"
#include "ooxml/opc/tests/package_testing.h"
#include "ooxml/xlsx/tests/xlsx_book_testing.h"
#include "workbook/cell_format_editor.h"
#include "workbook/cell_references.h"
#include "workbook/cell_store.h"
#include "workbook/comments_data.h"
#include "workbook/conditional_formats.h"
#include "workbook/external_links.h"
#include "workbook/manager.h"
#include "workbook/style_sheet.h"
#include "workbook/testing/validation_settings.h"
#include "workbook/workbook_data.h"
#include "workbook/worksheet_data.h"

namespace {

namespace wb = workbook;
using core::u16;

// A workbook component that reads and writes .xlsx, with the formula engine.
class Book : public xlsx_testing::XlsxBook {
public:
  // Neighbours() runs as the argument of the base constructor, before any part of Book exists,
  // which is why it is static and hands its result back by value.
  Book() : XlsxBook(Neighbours()) {}
  // Lets a test write b->Clear(2) for the component itself, while b.Save(), b.Load() and b.Sheet()
  // go to the test helper around it.
  wb::TXLSSpreadsheet5* operator->() { return &Component(); }
  // The cell store of one sheet by its zero-based index, the first sheet when no index is given.
  // The reference belongs to the book, so it must not outlive it.
  wb::TXLSCellMMU& Cells(int i = 0) { return *Sheet(i).Cells; }
  wb::TXc12DataStyleSheet& Styles() { return *Manager().StyleSheet; }

private:
  static wb::TXLSSpreadsheetNeighbours Neighbours() {
    wb::TXLSSpreadsheetNeighbours n;
    ooxml::RegisterXlsxNeighbours(n, {});
    // Set after the registration, so this factory stands whatever the registration put into the
    // same field. The lambda captures nothing and gets the manager at the call, so it can outlive
    // this function.
    n.CreateFormulaHandler = [](wb::TXc12Manager* M) { return formula::CreateFormulaHandler(M); };
    return n;
  }
};

// openpyxl's lines arrive as UTF-8 bytes while the model holds UTF-16, so a model string passes
// through here before it is compared with such a line or built into one.
std::string U8(const std::u16string& s) { return core::utf16_to_utf8(s); }

// The lines fields_openpyxl.py prints of the package Zip whose kind is Kind, without the kind;
// empty (with a failure under CI) when openpyxl is missing.
std::vector<std::string> Openpyxl(const std::string& Zip, const std::string& Kind) {
  // Without openpyxl the library's own read-back is still worth checking, so the helper returns an
  // empty list instead of ending the test; the callers take an empty list as a sign to leave out
  // the openpyxl comparison.
  if (!core::testing::HavePythonModules("openpyxl")) {
    if (core::testing::UnderCi()) ADD_FAILURE() << "outside peer missing under CI: install python3-openpyxl";
    return {};
  }
  // A local of this function, so the directory lives until the return, which is after the tool has
  // read the file in it.
  const core::testing::TempDir dir("thc_xlsx_fields");
  // The stream is a temporary: it is destroyed at the end of this statement, which flushes and
  // closes the file before the tool is started on it. Given a name, it would stay open with part
  // of the package perhaps still in its buffer. Binary mode keeps the zip bytes from being
  // translated.
  std::ofstream(dir.file("book.xlsx"), std::ios::binary) << Zip;
  // THC_XLSX_TESTS is a macro holding a string literal, joined with its neighbours at compile
  // time; the file path is added at run time. Standard error is joined to the output so that a
  // Python traceback appears in the failure message below, and -W ignore keeps Python's warnings
  // out of that same stream.
  const core::testing::ToolRun run = core::testing::RunTool(
      "/usr/bin/python3 -W ignore " THC_XLSX_TESTS "/fields_openpyxl.py " + dir.file("book.xlsx"),
      core::testing::Stderr::kJoined);
  // An EXPECT, so a failing script is reported with its output and whatever lines it did print are
  // still returned.
  EXPECT_EQ(run.status, 0) << run.output;
  std::vector<std::string> out;
  std::istringstream lines(run.output);
  // The separator is part of the prefix, and it must stand at the start of the line, so asking for
  // "name" does not pick up the "linkname" lines. With Kind "name", the line "name | Name2 |
  // hidden=True" is returned as "Name2 | hidden=True".
  const std::string prefix = Kind + " | ";
  for (std::string l; std::getline(lines, l);)
    if (l.starts_with(prefix)) out.push_back(l.substr(prefix.size()));
  return out;
}

// The area of an A1 reference.
wb::TXLSCellArea Area(const char* Ref) {
  // Filled by the conversion as zero-based columns and rows. A reference that cannot be read is
  // reported with its text through an EXPECT, since the ASSERT macros do not compile in a function
  // that returns a value.
  int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
  EXPECT_TRUE(wb::AreaStrToColRow(u16(Ref), c1, r1, c2, r2)) << Ref;
  return wb::CellAreaFromBox(c1, r1, c2, r2);
}

// ---------------------------------------------------------------------------------------------
// Defined names

TEST(XlsxElementFields, DefinedNames) {
  using N = wb::TXc12DefinedName;
  // Each case's function changes a fresh name, and the last string tells what openpyxl should then
  // report. That string is compared as part of a whole line, so its fields must stand in the order
  // in which the script prints them, as the "all" case shows: local first, then the flags, with
  // the texts at the end.
  const struct {
    const char* what;
    std::function<void(N&)> set;
    const char* openpyxl;  // the fields openpyxl reads besides the name and the formula
  } cases[] = {
      {"plain", [](N&) {}, ""},
      {"hidden", [](N& n) { n.Hidden = true; }, "hidden=True"},
      {"local to the second sheet", [](N& n) { n.LocalSheetId = 1; }, "local=1"},
      {"a function", [](N& n) { n.Function = true; }, "function=True"},
      {"a procedure", [](N& n) { n.VbProcedure = true; }, "vbProcedure=True"},
      {"a macro", [](N& n) { n.Xlm = true; }, "xlm=True"},
      {"of function group 14", [](N& n) { n.FunctionGroupId = 14; }, "functionGroupId=14"},
      {"with a shortcut key", [](N& n) { n.ShortcutKey = u"K"; }, "shortcutKey=K"},
      {"published", [](N& n) { n.PublishToServer = true; }, "publishToServer=True"},
      {"a workbook parameter", [](N& n) { n.WorkbookParameter = true; }, "workbookParameter=True"},
      {"with a comment", [](N& n) { n.Comment = u"why"; }, "comment=why"},
      {"with a menu text", [](N& n) { n.CustomMenu = u"menu"; }, "customMenu=menu"},
      {"with a description", [](N& n) { n.Description = u"what it is"; }, "description=what it is"},
      {"with a help topic", [](N& n) { n.Help = u"topic 7"; }, "help=topic 7"},
      {"with a status bar text", [](N& n) { n.StatusBar = u"bar"; }, "statusBar=bar"},
      {"all",
       [](N& n) {
         // The "all" case gives the texts different contents and most of them different lengths,
         // and the group number 3 differs from the sheet index 1, so two attributes exchanged on
         // the way would not compare equal.
         n.Hidden = n.Function = n.VbProcedure = n.Xlm = n.PublishToServer = n.WorkbookParameter = true;
         n.LocalSheetId = 1;
         n.FunctionGroupId = 3;
         n.ShortcutKey = u"q";
         // A letter outside ASCII, to take the comment through the UTF-8 encoding of the package
         // and of the script's output.
         n.Comment = u"c\u00E9";
         n.CustomMenu = u"m";
         n.Description = u"d";
         n.Help = u"hh";
         n.StatusBar = u"sss";
       },
       "local=1 | hidden=True | function=True | vbProcedure=True | xlm=True | functionGroupId=3 | shortcutKey=q | "
       "publishToServer=True | workbookParameter=True | comment=c\u00E9 | customMenu=m | description=d | help=hh | "
       "statusBar=sss"},
  };
  Book b;
  // Two sheets, because the local names refer to sheet index 1, which is the second one.
  b->Clear(2);
  std::vector<N*> set;
  int i = 0;
  for (const auto& c : cases) {
    // The counter is raised before use, so the first case becomes Name1, and the definition below
    // uses the same number: Name3 refers to Sheet1!$B$3. A definition that ended up at another
    // name would show by its row.
    N& n = *b.Manager().Workbook->DefinedNames->Add(u"Name" + u16(std::to_string(++i)), -1);
    n.SetDefinition(u"Sheet1!$B$" + u16(std::to_string(i)));
    c.set(n);
    // The names stay in b, and the comparisons below read the expected values through these
    // pointers, so b has to live to the end of the test.
    set.push_back(&n);
  }
  const std::string zip = b.Save();
  // A second, fresh book, so that a field the file does not carry cannot be found again in the
  // state left by the first.
  Book r;
  r.Load(zip);
  const wb::TXc12DefinedNames& read = *r.Manager().Workbook->DefinedNames;
  ASSERT_EQ(read.Count(), static_cast<int>(std::size(cases)));
  std::map<std::string, std::string> theirs;
  // The key is the text before the first space: "Name2 | hidden=True | formula=..." is stored
  // under "Name2".
  for (const std::string& l : Openpyxl(zip, "name")) theirs[l.substr(0, l.find(' '))] = l;
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(cases[k].what);
    const N& n = *set[k];
    const N* got = nullptr;
    // Found by name and not by position, so the test does not depend on the order in which the
    // names are saved or read.
    for (int j = 0; j < read.Count(); ++j)
      if (read.GetItem(j)->Name == n.Name) got = read.GetItem(j);
    // An ASSERT, as the pointer is dereferenced next. It leaves the whole test, so the cases after
    // a lost name are not checked in that run.
    ASSERT_NE(got, nullptr);
    std::u16string def;
    got->GetDefinition(def);
    // k counts from zero and the names from one: case 0 is Name1 with the definition Sheet1!$B$1.
    EXPECT_EQ(def, u"Sheet1!$B$" + u16(std::to_string(k + 1)));
    EXPECT_EQ(got->Hidden, n.Hidden);
    EXPECT_EQ(got->LocalSheetId, n.LocalSheetId);
    EXPECT_EQ(got->Function, n.Function);
    EXPECT_EQ(got->VbProcedure, n.VbProcedure);
    EXPECT_EQ(got->Xlm, n.Xlm);
    EXPECT_EQ(got->FunctionGroupId, n.FunctionGroupId);
    EXPECT_EQ(got->ShortcutKey, n.ShortcutKey);
    EXPECT_EQ(got->PublishToServer, n.PublishToServer);
    EXPECT_EQ(got->WorkbookParameter, n.WorkbookParameter);
    EXPECT_EQ(got->Comment, n.Comment);
    EXPECT_EQ(got->CustomMenu, n.CustomMenu);
    EXPECT_EQ(got->Description, n.Description);
    EXPECT_EQ(got->Help, n.Help);
    EXPECT_EQ(got->StatusBar, n.StatusBar);
    if (!theirs.empty()) {
      // The plain case has an empty string here and gets no separator, giving "Name1 |
      // formula=Sheet1!$B$1"; the second case gives "Name2 | hidden=True | formula=Sheet1!$B$2".
      const std::string fields = *cases[k].openpyxl ? std::string(" | ") + cases[k].openpyxl : "";
      // The lookup with [] yields an empty string for a name openpyxl did not report, so a lost
      // name shows as a mismatch of this line.
      EXPECT_EQ(theirs[U8(n.Name)], U8(n.Name) + fields + " | formula=Sheet1!$B$" + std::to_string(k + 1));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Hyperlinks

// Each link's address is classified as the programming interface does it (a network path or a file
// becomes a file URL); a place in the workbook holds its place as its address and its location.
TEST(XlsxElementFields, Hyperlinks) {
  // The kind is not set by the test: it is what SetAddress is expected to make of the address. The
  // other texts are put into the link as they stand, and ref is the cell or range that carries the
  // link.
  const struct {
    const char* what;
    std::uint8_t kind;
    const char16_t *address, *display, *location, *tip;
    const char* ref;
    const char* openpyxl;  // the fields openpyxl reads
  } cases[] = {
      {"a URL", wb::xhltURL, u"http://example.com/a", u"", u"", u"", "A1", "target=http://example.com/a"},
      {"a described URL", wb::xhltURL, u"http://example.com/b", u"the site", u"", u"", "A2",
       "target=http://example.com/b | display=the site"},
      {"a URL with a location", wb::xhltURL, u"http://example.com/c", u"", u"part3", u"", "A3",
       "target=http://example.com/c | location=part3"},
      {"a file", wb::xhltFile, u"..\\data\\x.txt", u"", u"", u"", "A4", "target=..\\data\\x.txt"},
      {"a network path", wb::xhltUNC, u"\\\\server\\share\\f.xlsx", u"", u"", u"", "A5",
       "target=file:///\\\\server\\share\\f.xlsx"},
      {"a place in the workbook", wb::xhltWorkbook, u"Sheet2!C7", u"", u"Sheet2!C7", u"", "A6", "location=Sheet2!C7"},
      {"a tip", wb::xhltURL, u"http://example.com/e", u"", u"", u"hover", "A7",
       "target=http://example.com/e | tooltip=hover"},
      {"a range", wb::xhltURL, u"http://example.com/f", u"", u"", u"", "B8:D9", "target=http://example.com/f"},
      {"a described place with a tip", wb::xhltWorkbook, u"Sheet2!A1", u"inside", u"Sheet2!A1", u"go", "A10",
       "location=Sheet2!A1 | display=inside | tooltip=go"},
      {"all", wb::xhltURL, u"http://example.com/g", u"Room #9", u"Sheet1!A1:B2", u"a tip", "E11:F12",
       "target=http://example.com/g | location=Sheet1!A1:B2 | display=Room #9 | tooltip=a tip"},
  };
  Book b;
  // The second sheet is there for the links that lead to places on Sheet2.
  b->Clear(2);
  std::vector<wb::TXc12Hyperlink*> set;
  for (const auto& c : cases) {
    wb::TXc12Hyperlink& h = *b.Sheet(0).Hyperlinks->Add();
    // Comes before the other fields: it works out the kind, checked on the next line, and may
    // rewrite the address. The location assigned further down therefore stands as the table has
    // it, whatever this call put there.
    h.SetAddress(c.address);
    EXPECT_EQ(h.Kind, c.kind) << c.what;
    set.push_back(&h);
    h.Display = c.display;
    h.Location = c.location;
    h.Tooltip = c.tip;
    h.Ref = Area(c.ref);
  }
  const std::string zip = b.Save();
  Book r;
  r.Load(zip);
  const wb::TXc12Hyperlinks& read = *r.Sheet(0).Hyperlinks;
  ASSERT_EQ(read.Count(), static_cast<int>(std::size(cases)));
  std::map<std::string, std::string> theirs;
  // Keyed by the cell before the first space, such as "A1".
  for (const std::string& l : Openpyxl(zip, "hyperlink")) theirs[l.substr(0, l.find(' '))] = l;
  for (int i = 0; i < read.Count(); ++i) {
    // Links are matched by position, so they have to come back in the order in which they were
    // added. The count asserted above keeps the index inside the table.
    const auto& c = cases[i];
    SCOPED_TRACE(c.what);
    const wb::TXc12Hyperlink& h = *read.GetItem(i);
    // A single cell comes out as "A1" and a range as "B8:D9", the same spellings as in the table,
    // so the text can be compared directly.
    EXPECT_EQ(U8(wb::CellAreaToRefStr(h.Ref)), c.ref);
    // The package holds no kind: the target is classified again, and a network path, held as a file
    // URL, comes back as a URL (a scheme comes first).
    EXPECT_EQ(h.Kind, c.kind == wb::xhltUNC ? std::uint8_t{wb::xhltURL} : c.kind);
    // Compared with the address the first book holds after SetAddress and not with the table's,
    // because a network path has been turned into a file URL by then and would not match the text
    // it was made from.
    EXPECT_EQ(h.Address, set[static_cast<std::size_t>(i)]->Address);
    EXPECT_EQ(h.Display, c.display);
    EXPECT_EQ(h.Location, c.location);
    EXPECT_EQ(h.Tooltip, c.tip);
    if (!theirs.empty()) {
      // openpyxl gives a link over a range to each of its cells: the first one is compared.
      const std::string ref = std::string(c.ref).substr(0, std::string(c.ref).find(':'));
      // For the link over B8:D9 the key is "B8"; a reference without a colon is kept whole, since
      // find then gives npos and substr takes everything.
      EXPECT_EQ(theirs[ref], ref + " | " + c.openpyxl);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Notes

// A note's author, text and cell set alone and together; its shape's anchor and its being shown,
// which the model keeps in the note's VML shape, read from a package and kept through a save.
TEST(XlsxElementFields, Notes) {
  // Column and row are zero-based. The notes are placed on cells that differ from one another, so
  // each has its own reference to be looked up by.
  const struct {
    const char* what;
    const char16_t *author, *text;
    int col, row;
    bool shown;
    const char16_t* anchor;  // the shape's anchor, "" for the template's
  } cases[] = {
      {"plain", u"", u"t", 0, 0, false, u""},
      {"with an author", u"Inspector", u"t", 0, 1, false, u""},
      {"with a longer text", u"", u"Checked by QA\non the line", 0, 2, false, u""},
      {"on a cell of its own", u"", u"t", 5, 30, false, u""},
      {"shown", u"", u"t", 0, 4, true, u""},
      {"with an anchor of its own", u"", u"t", 0, 5, false, u"3, 15, 4, 10, 6, 70, 9, 12"},
      {"all", u"\u674E", u"every field", 7, 11, true, u"8, 16, 10, 11, 11, 71, 14, 13"},
  };
  Book b;
  b->Clear(1);
  wb::TXc12Comments& notes = b.Sheet(0).Comments;
  for (const auto& c : cases) {
    wb::TXc12Comment& n = *notes.Add();
    n.SetCol(c.col);
    n.SetRow(c.row);
    n.Text = c.text;
    // The author list is searched first and a name added only when it is not there, so notes with
    // the same author share one entry. Five of the cases have the empty name and so point to one
    // author object.
    n.Author = notes.Authors.Find(c.author) ? notes.Authors.Find(c.author) : notes.Authors.AddName(c.author);
    // Must come before the lines below, which edit the shape it makes. It is called once the cell,
    // the text and the author are set, so the shape is made for a finished note.
    n.CreateVmlShape();
    xml::TXpgDOMNode& data = *n.Shape->Find(u"x:ClientData", false);
    // Being shown is recorded twice in a note's shape, by the x:Visible element and by the
    // visibility in its style, and both are changed so that the shape does not contradict itself.
    if (c.shown) {
      data.AddChild(u"x:Visible");
      std::u16string style = n.Shape->Attributes.GetValue(u"style");
      // 17 is the length of "visibility:hidden". The replacement counts on the shape's style
      // holding exactly that text: if it did not, find would give npos and replace would throw
      // std::out_of_range, ending the test at once.
      style.replace(style.find(u"visibility:hidden"), 17, u"visibility:visible");
      // The style was edited in a local string, so it has to be written back to the attribute to
      // take effect.
      n.Shape->Attributes.Find(u"style")->Value = style;
    }
    // A case without an anchor adds no element, so its shape keeps the position it was created
    // with.
    if (*c.anchor) data.AddChild(u"x:Anchor")->Text = c.anchor;
  }
  const std::string zip = b.Save();
  Book r;
  r.Load(zip);
  const wb::TXc12Comments& read = r.Sheet(0).Comments;
  ASSERT_EQ(read.Count(), static_cast<int>(std::size(cases)));
  std::map<std::string, std::string> theirs;
  // Keyed by the note's cell, the text before the first space.
  for (const std::string& l : Openpyxl(zip, "note")) theirs[l.substr(0, l.find(' '))] = l;
  for (int i = 0; i < read.Count(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.what);
    const wb::TXc12Comment& n = *read.GetItem(i);
    // Notes are matched by position, so this also checks that they come back in the order of
    // adding.
    EXPECT_EQ(n.Col, c.col);
    EXPECT_EQ(n.Row, c.row);
    EXPECT_EQ(n.Text, c.text);
    // A note with an empty author still has an author object, whose name is empty, and the next
    // line dereferences it.
    ASSERT_NE(n.Author, nullptr);
    EXPECT_EQ(n.Author->GetName(), c.author);
    // The shape lives in a drawing part apart from the note's text, so reading has to bring the
    // two together again; the checks of the visibility and the anchor depend on it.
    ASSERT_TRUE(n.Shape) << "its note shape was found again";
    const xml::TXpgDOMNode* data = n.Shape->Find(u"x:ClientData", false);
    ASSERT_NE(data, nullptr);
    // The presence of the element alone decides. A note that is not shown must come back without
    // it.
    EXPECT_EQ(data->Find(u"x:Visible", false) != nullptr, c.shown);
    // A note that was given no anchor is not compared here, as the table holds no numbers for it.
    if (*c.anchor) {
      std::u16string text;
      // The anchor was written as one text and is compared through the eight numbers read from it,
      // joined again with a comma and a space: "3, 15, 4, 10, 6, 70, 9, 12". The numbers within an
      // anchor differ from one another, so a changed order shows.
      for (int k = 0; k < 8; ++k) text += (k ? u", " : u"") + u16(std::to_string(n.Anchor[k]));
      EXPECT_EQ(text, c.anchor);
    }
    if (!theirs.empty()) {
      const std::string ref = U8(wb::ColRowToRefStr(c.col, c.row));
      std::string want = ref;
      // The author field is left out when the name is empty: the note in A1 gives "A1 | text=t"
      // and the one in A2 "A2 | author=Inspector | text=t".
      if (*c.author) want += " | author=" + U8(c.author);
      std::string text = U8(c.text);
      // The script prints one line for each note, so a line break inside the text is expected as a
      // backslash and an n. The search starts again from the beginning each time and ends because
      // the two characters put in contain no line break.
      for (std::size_t at; (at = text.find('\n')) != std::string::npos;) text.replace(at, 1, "\\n");
      want += " | text=" + text;
      EXPECT_EQ(theirs[ref], want);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Data validations

TEST(XlsxElementFields, DataValidations) {
  using V = wb::TXc12DataValidation;
  namespace t = wb::ST_DataValidationType_;
  namespace o = wb::ST_DataValidationOperator_;
  namespace es = wb::ST_DataValidationErrorStyle_;
  // Each case changes a rule that starts as a whole number between 1 and 9, set up in the loop
  // below. Cases that take one formula clear the second, so that no stale 9 is saved. Where the
  // openpyxl text equals that of the first case, as for hiragana input or the two shown flags, the
  // setting is left to the comparison made by the library.
  const struct {
    const char* what;
    std::function<void(V&)> set;
    const char* openpyxl;  // the fields openpyxl reads
  } cases[] = {
      {"a whole number between", [](V&) {}, "type=whole | formula1=1 | formula2=9"},
      {"a decimal", [](V& v) { v.type = t::decimal; }, "type=decimal | formula1=1 | formula2=9"},
      {"a list", [](V& v) { v.type = t::list, v.formula1 = u"\"a,b\"", v.formula2.clear(); },
       "type=list | formula1=\"a,b\""},
      {"a list from cells", [](V& v) { v.type = t::list, v.formula1 = u"$H$1:$H$3", v.formula2.clear(); },
       "type=list | formula1=$H$1:$H$3"},
      {"a date", [](V& v) { v.type = t::date; }, "type=date | formula1=1 | formula2=9"},
      {"a time", [](V& v) { v.type = t::time; }, "type=time | formula1=1 | formula2=9"},
      {"a text length", [](V& v) { v.type = t::textLength; }, "type=textLength | formula1=1 | formula2=9"},
      {"a formula", [](V& v) { v.type = t::custom, v.formula1 = u"B2>0", v.formula2.clear(); },
       "type=custom | formula1=B2>0"},
      {"any value", [](V& v) { v.type = t::none, v.formula1.clear(), v.formula2.clear(); }, ""},
      {"not between", [](V& v) { v.Operator = o::notBetween; },
       "type=whole | operator=notBetween | formula1=1 | formula2=9"},
      {"equal", [](V& v) { v.Operator = o::equal, v.formula2.clear(); }, "type=whole | operator=equal | formula1=1"},
      {"not equal", [](V& v) { v.Operator = o::notEqual, v.formula2.clear(); },
       "type=whole | operator=notEqual | formula1=1"},
      {"greater than", [](V& v) { v.Operator = o::greaterThan, v.formula2.clear(); },
       "type=whole | operator=greaterThan | formula1=1"},
      {"less than", [](V& v) { v.Operator = o::lessThan, v.formula2.clear(); },
       "type=whole | operator=lessThan | formula1=1"},
      {"at least", [](V& v) { v.Operator = o::greaterThanOrEqual, v.formula2.clear(); },
       "type=whole | operator=greaterThanOrEqual | formula1=1"},
      {"at most", [](V& v) { v.Operator = o::lessThanOrEqual, v.formula2.clear(); },
       "type=whole | operator=lessThanOrEqual | formula1=1"},
      {"a warning", [](V& v) { v.errorStyle = es::warning; },
       "type=whole | errorStyle=warning | formula1=1 | formula2=9"},
      {"information", [](V& v) { v.errorStyle = es::information; },
       "type=whole | errorStyle=information | formula1=1 | formula2=9"},
      {"blanks allowed", [](V& v) { v.allowBlank = true; }, "type=whole | allowBlank=True | formula1=1 | formula2=9"},
      {"no drop-down", [](V& v) { v.showDropDown = true; }, "type=whole | showDropDown=True | formula1=1 | formula2=9"},
      {"hiragana input", [](V& v) { v.imeMode = wb::ST_DataValidationImeMode_::hiragana; },
       "type=whole | formula1=1 | formula2=9"},
      {"the prompt shown", [](V& v) { v.showInputMessage = true; }, "type=whole | formula1=1 | formula2=9"},
      {"the error shown", [](V& v) { v.showErrorMessage = true; }, "type=whole | formula1=1 | formula2=9"},
      {"a prompt title", [](V& v) { v.promptTitle = u"Count"; },
       "type=whole | promptTitle=Count | formula1=1 | formula2=9"},
      {"a prompt", [](V& v) { v.prompt = u"1 to 9"; }, "type=whole | prompt=1 to 9 | formula1=1 | formula2=9"},
      {"an error title", [](V& v) { v.errorTitle = u"Wrong"; },
       "type=whole | errorTitle=Wrong | formula1=1 | formula2=9"},
      {"an error", [](V& v) { v.error = u"Out of range"; },
       "type=whole | error=Out of range | formula1=1 | formula2=9"},
      {"all", wb::SetEveryValidationSetting,
       "type=textLength | operator=notBetween | allowBlank=True | showDropDown=True | errorStyle=information | "
       "promptTitle=pt | prompt=p\u00E9 | errorTitle=et | error=e | formula1=1 | formula2=9"},
  };
  Book b;
  b->Clear(1);
  std::vector<V*> set;
  int row = 0;
  for (const auto& c : cases) {
    V& v = *b.Sheet(0).DataValidations->Add();
    v.Sqref.Add(1, row, 2, row);  // B:C of its own row
    ++row;
    // The common starting rule comes before the case's own function. In the other order it would
    // overwrite the type, the operator and the formulas that a case has just chosen.
    v.type = t::whole;
    v.Operator = o::between;
    v.formula1 = u"1";
    v.formula2 = u"9";
    c.set(v);
    // Keeps the rule as it was set in b, to be compared with the one that is read.
    set.push_back(&v);
  }
  const std::string zip = b.Save();
  Book r;
  r.Load(zip);
  const wb::TXc12DataValidations& read = *r.Sheet(0).DataValidations;
  ASSERT_EQ(read.Count(), static_cast<int>(std::size(cases)));
  std::map<std::string, std::string> theirs;
  // Keyed by the range before the first space, such as "B1:C1".
  for (const std::string& l : Openpyxl(zip, "validation")) theirs[l.substr(0, l.find(' '))] = l;
  for (int i = 0; i < read.Count(); ++i) {
    SCOPED_TRACE(cases[i].what);
    const V& v = *set[static_cast<std::size_t>(i)];
    const V& got = *read.GetItem(i);
    // Row index 0 of the loop above is row 1 in the reference: the first rule is expected on B1:C1
    // and the tenth on B10:C10.
    const std::string sqref = "B" + std::to_string(i + 1) + ":C" + std::to_string(i + 1);
    EXPECT_EQ(U8(got.Sqref.GetAsText()), sqref);
    // Both rules go through the same helper and are compared as one value, so the expected side is
    // the rule as it stood in b and not a second list written by hand.
    EXPECT_EQ(wb::ValidationSettings(got), wb::ValidationSettings(v));
    if (!theirs.empty()) {
      // openpyxl takes an absent showInputMessage or showErrorMessage for true: they are not compared.
      std::string line = theirs[sqref];
      // Cuts the flag out of the line with its leading separator, so the fields on both sides of
      // it stay properly joined. A line without the flag is left as it is.
      for (const char* shown : {" | showInputMessage=True", " | showErrorMessage=True"})
        if (const auto at = line.find(shown); at != std::string::npos) line.erase(at, std::string(shown).size());
      // The rule for any value has no fields to report, so its whole line is the range, "B9:C9".
      EXPECT_EQ(line, sqref + (*cases[i].openpyxl ? std::string(" | ") + cases[i].openpyxl : ""));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Conditional formats

// A rule of every kind the writer writes, each on a range of its own with a priority of its own, the
// flags and numbers of each set where they tell it from the defaults; every rule has a differential
// format of its own (a font, a fill, a number format and a bottom line).
TEST(XlsxElementFields, ConditionalFormats) {
  using R = wb::TXc12CfRule;
  namespace ct = wb::ST_CfType_;
  namespace op = wb::ST_ConditionalFormattingOperator_;
  namespace cv = wb::ST_CfvoType_;
  namespace tp = wb::ST_TimePeriod_;
  // A threshold's kind, value and whether the value itself belongs to the upper part. The last is
  // true unless a case says otherwise, and one threshold of the icon set does.
  const auto cfvo = [](wb::TXc12Cfvo& C, std::uint8_t Type, const char16_t* Val, bool Gte = true) {
    C.type = Type;
    C.val = Val;
    C.gte = Gte;
  };
  // The colour kind is set together with the value, since a colour's number counts as RGB only
  // under that kind.
  const auto rgb = [](std::uint32_t ARGB) {
    wb::TXc12Color c;
    c.ColorType = wb::xctRgb;
    c.RGB = ARGB;
    return c;
  };
  // The function fills in the rule's kind and what belongs to it, but not the priority, range or
  // differential format, which the loop below gives to each rule. The openpyxl text therefore
  // covers the rule's own fields, and the part about the format is added when the lines are
  // compared.
  const struct {
    const char* what;
    std::function<void(R&)> set;
    const char* openpyxl;  // the fields openpyxl reads of the rule
  } cases[] = {
      {"cell between",
       [](R& r) { r.type = ct::cellIs, r.Operator = op::between, r.SetFormula(0, u"1"), r.SetFormula(1, u"9"); },
       "type=cellIs | operator=between | formula=1;9"},
      {"cell not between",
       [](R& r) { r.type = ct::cellIs, r.Operator = op::notBetween, r.SetFormula(0, u"2"), r.SetFormula(1, u"8"); },
       "type=cellIs | operator=notBetween | formula=2;8"},
      {"cell equal", [](R& r) { r.type = ct::cellIs, r.Operator = op::equal, r.SetFormula(0, u"3"); },
       "type=cellIs | operator=equal | formula=3"},
      {"cell not equal", [](R& r) { r.type = ct::cellIs, r.Operator = op::notEqual, r.SetFormula(0, u"4"); },
       "type=cellIs | operator=notEqual | formula=4"},
      {"cell greater", [](R& r) { r.type = ct::cellIs, r.Operator = op::greaterThan, r.SetFormula(0, u"5"); },
       "type=cellIs | operator=greaterThan | formula=5"},
      {"cell less", [](R& r) { r.type = ct::cellIs, r.Operator = op::lessThan, r.SetFormula(0, u"6"); },
       "type=cellIs | operator=lessThan | formula=6"},
      {"cell at least", [](R& r) { r.type = ct::cellIs, r.Operator = op::greaterThanOrEqual, r.SetFormula(0, u"7"); },
       "type=cellIs | operator=greaterThanOrEqual | formula=7"},
      {"cell at most", [](R& r) { r.type = ct::cellIs, r.Operator = op::lessThanOrEqual, r.SetFormula(0, u"8"); },
       "type=cellIs | operator=lessThanOrEqual | formula=8"},
      {"a formula", [](R& r) { r.type = ct::expression, r.SetFormula(0, u"$A$1>B9"); },
       "type=expression | formula=$A$1>B9"},
      {"a formula that stops", [](R& r) { r.type = ct::expression, r.SetFormula(0, u"A1<0"), r.stopIfTrue = true; },
       "type=expression | formula=A1<0 | stopIfTrue=True"},
      {"a rule holding three formulas",
       [](R& r) { r.type = ct::expression, r.SetFormula(0, u"A1>0"), r.SetFormula(1, u"B1"), r.SetFormula(2, u"C1"); },
       "type=expression | formula=A1>0;B1;C1"},
      {"the top 7", [](R& r) { r.type = ct::top10, r.rank = 7; }, "type=top10 | rank=7"},
      {"the bottom 3 percent", [](R& r) { r.type = ct::top10, r.rank = 3, r.percent = r.bottom = true; },
       "type=top10 | percent=True | bottom=True | rank=3"},
      {"unique values", [](R& r) { r.type = ct::uniqueValues; }, "type=uniqueValues"},
      {"duplicate values", [](R& r) { r.type = ct::duplicateValues; }, "type=duplicateValues"},
      {"containing a text",
       [](R& r) {
         // The searched text stands twice in such a rule, as the text field and inside the
         // formula. The test sets both, and both are compared after reading.
         r.type = ct::containsText, r.Operator = op::containsText, r.text = u"ab";
         r.SetFormula(0, u"NOT(ISERROR(SEARCH(\"ab\",A15)))");
       },
       "type=containsText | operator=containsText | formula=NOT(ISERROR(SEARCH(\"ab\",A15))) | text=ab"},
      {"not containing a text",
       [](R& r) {
         // The operator is called notContains while the kind is notContainsText, so the two names
         // cannot be derived from each other by copying.
         r.type = ct::notContainsText, r.Operator = op::notContains, r.text = u"cd";
         r.SetFormula(0, u"ISERROR(SEARCH(\"cd\",A16))");
       },
       "type=notContainsText | operator=notContains | formula=ISERROR(SEARCH(\"cd\",A16)) | text=cd"},
      {"beginning with",
       [](R& r) {
         // The 2 in the formula is the length of the text "ef"; the case for the ending does the
         // same with RIGHT.
         r.type = ct::beginsWith, r.Operator = op::beginsWith, r.text = u"ef";
         r.SetFormula(0, u"LEFT(A17,2)=\"ef\"");
       },
       "type=beginsWith | operator=beginsWith | formula=LEFT(A17,2)=\"ef\" | text=ef"},
      {"ending with",
       [](R& r) {
         r.type = ct::endsWith, r.Operator = op::endsWith, r.text = u"gh";
         r.SetFormula(0, u"RIGHT(A18,2)=\"gh\"");
       },
       "type=endsWith | operator=endsWith | formula=RIGHT(A18,2)=\"gh\" | text=gh"},
      {"blanks", [](R& r) { r.type = ct::containsBlanks, r.SetFormula(0, u"LEN(TRIM(A19))=0"); },
       "type=containsBlanks | formula=LEN(TRIM(A19))=0"},
      {"no blanks", [](R& r) { r.type = ct::notContainsBlanks, r.SetFormula(0, u"LEN(TRIM(A20))>0"); },
       "type=notContainsBlanks | formula=LEN(TRIM(A20))>0"},
      {"errors", [](R& r) { r.type = ct::containsErrors, r.SetFormula(0, u"ISERROR(A21)"); },
       "type=containsErrors | formula=ISERROR(A21)"},
      {"no errors", [](R& r) { r.type = ct::notContainsErrors, r.SetFormula(0, u"NOT(ISERROR(A22))"); },
       "type=notContainsErrors | formula=NOT(ISERROR(A22))"},
      {"yesterday",
       [](R& r) { r.type = ct::timePeriod, r.timePeriod = tp::yesterday, r.SetFormula(0, u"FLOOR(A23,1)=TODAY()-1"); },
       "type=timePeriod | formula=FLOOR(A23,1)=TODAY()-1 | timePeriod=yesterday"},
      {"next week", [](R& r) { r.type = ct::timePeriod, r.timePeriod = tp::nextWeek, r.SetFormula(0, u"A24>TODAY()"); },
       "type=timePeriod | formula=A24>TODAY() | timePeriod=nextWeek"},
      {"below the average", [](R& r) { r.type = ct::aboveAverage, r.aboveAverage = false; },
       "type=aboveAverage | aboveAverage=0"},
      {"at or above the average, two deviations",
       [](R& r) { r.type = ct::aboveAverage, r.equalAverage = true, r.stdDev = 2; },
       "type=aboveAverage | stdDev=2 | equalAverage=True"},
      {"a colour scale",
       [&](R& r) {
         // Thresholds and colours are two lists that belong together by position, so three of one
         // need three of the other. The lowest and highest have no value of their own, since they
         // are taken from the data.
         r.type = ct::colorScale;
         cfvo(*r.ColorScale.Cfvos.Add(), cv::min, u"");
         cfvo(*r.ColorScale.Cfvos.Add(), cv::percentile, u"50");
         cfvo(*r.ColorScale.Cfvos.Add(), cv::max, u"");
         r.ColorScale.Colors.Add(rgb(0xFFF8696B));
         r.ColorScale.Colors.Add(rgb(0xFFFFEB84));
         r.ColorScale.Colors.Add(rgb(0xFF63BE7B));
       },
       "type=colorScale"},
      {"a data bar",
       [&](R& r) {
         r.type = ct::dataBar;
         // None of the three is the format's default (10, 90 and shown), so an attribute that is
         // not written or not read shows as a difference.
         r.DataBar.minLength = 5, r.DataBar.maxLength = 95, r.DataBar.showValue = false;
         // A data bar has exactly two thresholds, held as two members and not as a list, here of
         // different kinds so that an exchange shows.
         cfvo(r.DataBar.Cfvo1, cv::num, u"2");
         cfvo(r.DataBar.Cfvo2, cv::percent, u"80");
         r.DataBar.Color = rgb(0xFF638EC6);
       },
       "type=dataBar"},
      {"an icon set",
       [&](R& r) {
         r.type = ct::iconSet;
         // A set with four icons, which is why four thresholds follow, each of another kind.
         r.IconSet.iconSet = wb::ST_IconSetType_::_4Rating;
         // The format's defaults are true for these two and false for reverse, so each of the
         // three is set against its default.
         r.IconSet.showValue = r.IconSet.percent = false;
         r.IconSet.reverse = true;
         cfvo(*r.IconSet.Cfvos.Add(), cv::percent, u"0");
         // The one threshold that leaves out its own value, between neighbours that include it.
         cfvo(*r.IconSet.Cfvos.Add(), cv::num, u"3", false);
         cfvo(*r.IconSet.Cfvos.Add(), cv::formula, u"$B$1");
         cfvo(*r.IconSet.Cfvos.Add(), cv::percentile, u"90");
       },
       "type=iconSet"},
  };
  Book b;
  b->Clear(1);
  // Differential formats belong to the whole book and not to the sheet, so they are added here and
  // the rules point to them.
  wb::TXc12DataStyleSheet& ss = b.Styles();
  std::vector<R*> set;
  int row = 0;
  for (const auto& c : cases) {
    wb::TXc12ConditionalFormatting& cf = *b.Sheet(0).ConditionalFormats->Add();
    // Uses row while it is still zero-based. The priority line below raises it, so from there on
    // row is the number seen in a reference: the first rule lies on A1:C1 and has priority 1.
    cf.Sqref.Add(0, row, 2, row);  // A:C of its own row
    R& r = *cf.Rules.Add();
    r.priority = ++row;
    c.set(r);
    // A differential format of its own: the row's number in its font colour and number format.
    wb::TXc12DXF& d = *ss.DXFs->Add();
    wb::TXc12Font& f = *d.AddFont();
    // Odd rows are italic and even ones bold, so two neighbouring rules differ in style as well as
    // in colour.
    f.SetStyle(wb::FontStyleBit(row % 2 ? wb::xfsItalic : wb::xfsBold));
    // The row number is the lowest part of the colour: row 12 gives FF00000C.
    f.SetColor(rgb(0xFF000000 + static_cast<std::uint32_t>(row)));
    // The product is taken in 32 unsigned bits and wraps round: row 1 gives FF010000, row 2 gives
    // FE020000 and row 30 gives E21E0000, so each row has a colour of its own. In a differential
    // format a solid fill takes its visible colour from the background colour, so that is the one
    // set.
    d.AddFill()->SetPatternType(wb::efpSolid)->BgColor = rgb(0xFF010000u * static_cast<std::uint32_t>(row));
    // The number sits in quotes as literal text of the mask: row 7 gives 0.0"#7".
    d.AddNumFmt()->SetMask(u"0.0\"#" + u16(std::to_string(row)) + u"\"");
    d.AddBorder()->Bottom.Style = row % 2 ? wb::cbsDashed : wb::cbsDouble;
    // The rule refers to the format kept by the style sheet. In the file this link is a number, so
    // reading back the right font and fill also proves that the number led to the right entry.
    r.dxf = &d;
    set.push_back(&r);
  }
  const std::string zip = b.Save();
  Book rd;
  rd.Load(zip);
  const wb::TXc12ConditionalFormattings& read = *rd.Sheet(0).ConditionalFormats;
  ASSERT_EQ(read.Count(), static_cast<int>(std::size(cases)));
  std::map<std::string, std::string> theirs;
  // The key here contains a space, "A1:C1 #1", range and priority, so it is cut at the full
  // separator and not at the first space.
  for (const std::string& l : Openpyxl(zip, "rule")) theirs[l.substr(0, l.find(" | "))] = l;
  // The checks report the line inside this lambda, so the trace set in the loop is what names the
  // case that failed.
  const auto same_cfvo = [](const wb::TXc12Cfvo& A, const wb::TXc12Cfvo& B) {
    EXPECT_EQ(A.type, B.type);
    EXPECT_EQ(A.val, B.val);
    EXPECT_EQ(A.gte, B.gte);
  };
  const auto same_color = [](const wb::TXc12Color& A, const wb::TXc12Color& B) {
    EXPECT_EQ(A.ColorType, B.ColorType);
    EXPECT_EQ(A.RGB, B.RGB);
  };
  for (int i = 0; i < read.Count(); ++i) {
    SCOPED_TRACE(cases[i].what);
    const R& want = *set[static_cast<std::size_t>(i)];
    const wb::TXc12ConditionalFormatting& cf = *read.GetItem(i);
    const std::string sqref = "A" + std::to_string(i + 1) + ":C" + std::to_string(i + 1);
    EXPECT_EQ(U8(cf.Sqref.GetAsText()), sqref);
    // Each range was given one rule. The assertion comes before the rule is fetched by index.
    ASSERT_EQ(cf.Rules.Count(), 1);
    const R& got = *cf.Rules.GetItem(0);
    EXPECT_EQ(got.type, want.type);
    // The priority was counted from one in the order of adding, so this ties the rule read at
    // position i to the case at position i.
    EXPECT_EQ(got.priority, i + 1);
    EXPECT_EQ(got.Operator, want.Operator);
    EXPECT_EQ(got.stopIfTrue, want.stopIfTrue);
    EXPECT_EQ(got.aboveAverage, want.aboveAverage);
    EXPECT_EQ(got.percent, want.percent);
    EXPECT_EQ(got.bottom, want.bottom);
    EXPECT_EQ(got.rank, want.rank);
    EXPECT_EQ(got.stdDev, want.stdDev);
    EXPECT_EQ(got.equalAverage, want.equalAverage);
    EXPECT_EQ(got.text, want.text);
    EXPECT_EQ(got.timePeriod, want.timePeriod);
    // All three places are compared for each rule, so a formula that appears where none was set
    // shows as well as a lost one.
    for (int k = 0; k < 3; ++k) {
      std::u16string a, w;
      got.GetFormula(k, a);
      want.GetFormula(k, w);
      EXPECT_EQ(a, w) << "formula " << k;
    }
    // Done for each kind of rule: where a rule is no colour scale, both lists should be empty and
    // the loops do nothing. The counts are asserted first because both lists are then read with
    // the same index.
    ASSERT_EQ(got.ColorScale.Cfvos.Count(), want.ColorScale.Cfvos.Count());
    for (int k = 0; k < got.ColorScale.Cfvos.Count(); ++k)
      same_cfvo(*got.ColorScale.Cfvos.GetItem(k), *want.ColorScale.Cfvos.GetItem(k));
    ASSERT_EQ(got.ColorScale.Colors.Count(), want.ColorScale.Colors.Count());
    for (int k = 0; k < got.ColorScale.Colors.Count(); ++k) {
      wb::TXc12Color a, w;
      got.ColorScale.Colors.GetItem(k, a);
      want.ColorScale.Colors.GetItem(k, w);
      same_color(a, w);
    }
    // The fields of a data bar, and of an icon set below, mean something just for a rule of that
    // kind, so they are compared there alone.
    if (want.type == ct::dataBar) {
      EXPECT_EQ(got.DataBar.minLength, want.DataBar.minLength);
      EXPECT_EQ(got.DataBar.maxLength, want.DataBar.maxLength);
      EXPECT_EQ(got.DataBar.showValue, want.DataBar.showValue);
      same_cfvo(got.DataBar.Cfvo1, want.DataBar.Cfvo1);
      same_cfvo(got.DataBar.Cfvo2, want.DataBar.Cfvo2);
      same_color(got.DataBar.Color, want.DataBar.Color);
    }
    if (want.type == ct::iconSet) {
      EXPECT_EQ(got.IconSet.iconSet, want.IconSet.iconSet);
      EXPECT_EQ(got.IconSet.showValue, want.IconSet.showValue);
      EXPECT_EQ(got.IconSet.percent, want.IconSet.percent);
      EXPECT_EQ(got.IconSet.reverse, want.IconSet.reverse);
      ASSERT_EQ(got.IconSet.Cfvos.Count(), want.IconSet.Cfvos.Count());
      for (int k = 0; k < got.IconSet.Cfvos.Count(); ++k)
        same_cfvo(*got.IconSet.Cfvos.GetItem(k), *want.IconSet.Cfvos.GetItem(k));
    }
    ASSERT_NE(got.dxf, nullptr);
    const wb::TXc12DXF& d = *got.dxf;
    // Each of the four parts is optional in a differential format and is read through a pointer,
    // so their presence is asserted before the comparisons.
    ASSERT_TRUE(d.GetFont() && d.GetFill() && d.GetNumFmt() && d.GetBorder());
    // The number that row had when the format was made, after it had been raised: the expressions
    // below repeat those of the loop above and must be changed together with them.
    const int n = i + 1;
    EXPECT_EQ(d.GetFont()->GetStyle(), wb::FontStyleBit(n % 2 ? wb::xfsItalic : wb::xfsBold));
    EXPECT_EQ(d.GetFont()->GetColor().RGB, 0xFF000000u + static_cast<std::uint32_t>(n));
    EXPECT_EQ(d.GetFill()->GetPatternType(), wb::efpSolid);
    EXPECT_EQ(d.GetFill()->BgColor.RGB, 0xFF010000u * static_cast<std::uint32_t>(n));
    EXPECT_EQ(U8(d.GetNumFmt()->GetMask()), "0.0\"#" + std::to_string(n) + "\"");
    EXPECT_EQ(d.GetBorder()->Bottom.Style, n % 2 ? wb::cbsDashed : wb::cbsDouble);
    if (!theirs.empty()) {
      // Eight hexadecimal digits and the closing zero need nine characters.
      char colour[16];
      std::snprintf(colour, sizeof colour, "%08X", 0xFF000000u + static_cast<unsigned>(n));
      char fill[16];
      std::snprintf(fill, sizeof fill, "%08X", 0xFF010000u * static_cast<unsigned>(n));
      // For the first rule this gives " | font=i/rgb:FF000001 | fill=solid/auto/rgb:FF010000 |
      // numFmt=0.0"#1" | border=dashed/auto". The foreground of the fill and the colour of the
      // line were not set, so both are expected as auto.
      const std::string dxf = std::string(" | font=") + (n % 2 ? "i" : "b") + "/rgb:" + colour +
                              " | fill=solid/auto/rgb:" + fill + " | numFmt=0.0\"#" + std::to_string(n) +
                              "\" | border=" + (n % 2 ? "dashed/auto" : "double/auto");
      const std::string key = sqref + " #" + std::to_string(n);
      EXPECT_EQ(theirs[key], key + " | " + cases[i].openpyxl + dxf);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Fills, borders and number formats

// Each pattern of a fill with its two colours, each colour kind (RGB, palette index, theme colour with
// a tint, automatic), each border line with each line style and a colour of its own, the diagonal
// flags, and number formats built in (by id) and of the workbook's own: each a cell format of its own
// on a row of column A.
TEST(XlsxElementFields, FillsBordersAndNumberFormats) {
  // One cell format to be tried. The texts are std::string where they are put together in loops,
  // unlike the literal tables of the other tests.
  struct Format {
    std::string what;
    std::function<void(wb::TXc12Fill&, wb::TXc12Border&)> set;
    // Zero leaves the number format as ResetXF sets it.
    int numFmt = 0;  // a built-in id, or -1 for Mask
    const char16_t* mask = u"";
    std::string openpyxl;  // the fields openpyxl reads
  };
  const auto rgb = [](std::uint32_t ARGB) {
    wb::TXc12Color c;
    c.ColorType = wb::xctRgb;
    c.RGB = ARGB;
    return c;
  };
  // A palette colour, given by its place in the palette.
  const auto indexed = [](int I) {
    wb::TXc12Color c;
    c.ColorType = wb::xctIndexed;
    c.Index = static_cast<std::uint8_t>(I);
    return c;
  };
  // The tint lightens a theme colour when positive and darkens it when negative; both signs are
  // used below.
  const auto theme = [](int I, double Tint) {
    wb::TXc12Color c;
    c.ColorType = wb::xctTheme;
    c.Index = static_cast<std::uint8_t>(I);
    c.Tint = Tint;
    return c;
  };
  // Indexed by the pattern's number, which is also cast to TXc12FillPattern below, so the names
  // must keep the order of that enumeration. The line style names that follow are tied to
  // TXc12CellBorderStyle in the same way.
  static const char* const kPatterns[] = {
      "none",     "solid",     "mediumGray",   "darkGray",    "lightGray",       "darkHorizontal", "darkVertical",
      "darkDown", "darkUp",    "darkGrid",     "darkTrellis", "lightHorizontal", "lightVertical",  "lightDown",
      "lightUp",  "lightGrid", "lightTrellis", "gray125",     "gray0625"};
  static const char* const kStyles[] = {
      "none",         "thin",    "medium",        "dashed",     "dotted",           "thick",       "double", "hair",
      "mediumDashed", "dashDot", "mediumDashDot", "dashDotDot", "mediumDashDotDot", "slantDashDot"};
  // The position in this list is the row of the cell, in the loop that writes and in the one that
  // reads.
  std::vector<Format> formats;
  formats.push_back({"plain", [](wb::TXc12Fill&, wb::TXc12Border&) {}, 0, u"", ""});
  // Starts at 2, after none and solid: solid has cases of its own below, with palette and theme
  // colours, and the formats that set just a border or a number format leave the fill without a
  // pattern.
  for (int p = 2; p <= wb::efpGray0625; ++p) {
    // The pattern's number goes into the lowest byte of one colour and the second-lowest of the
    // other. The product wraps at 32 bits, so pattern 2 has FF100002 and FE000200; exchanged
    // colours or a neighbour's fill would show.
    const std::uint32_t fg = 0xFF100000u + static_cast<std::uint32_t>(p),
                        bg = 0xFF000100u * static_cast<std::uint32_t>(p);
    char text[64];
    std::snprintf(text, sizeof text, "fill=%s/rgb:%08X/rgb:%08X", kPatterns[p], fg, bg);
    // The function runs long after this pass of the loop has ended, so it captures the pattern,
    // the colours and the helper by value; references would dangle.
    formats.push_back({std::string("pattern ") + kPatterns[p],
                       [=](wb::TXc12Fill& f, wb::TXc12Border&) {
                         f.SetPatternType(static_cast<wb::TXc12FillPattern>(p));
                         f.FgColor = rgb(fg);
                         f.BgColor = rgb(bg);
                       },
                       0, u"", text});
  }
  formats.push_back({"solid, palette colours",
                     [=](wb::TXc12Fill& f, wb::TXc12Border&) {
                       f.SetPatternType(wb::efpSolid);
                       f.FgColor = indexed(10);
                       f.BgColor = indexed(64);
                     },
                     0, u"", "fill=solid/indexed:10/indexed:64"});
  formats.push_back({"solid, theme colours with tints",
                     [=](wb::TXc12Fill& f, wb::TXc12Border&) {
                       f.SetPatternType(wb::efpSolid);
                       f.FgColor = theme(4, 0.3999);
                       f.BgColor = theme(9, -0.25);
                     },
                     0, u"", "fill=solid/theme:4~0.3999/theme:9~-0.25"});
  // Automatic colours have a kind but no number, so the kind alone is set.
  formats.push_back({"grey, automatic colours",
                     [=](wb::TXc12Fill& f, wb::TXc12Border&) {
                       f.SetPatternType(wb::efpLightGray);
                       f.FgColor.ColorType = wb::xctAuto;
                       f.BgColor.ColorType = wb::xctAuto;
                     },
                     0, u"", "fill=lightGray/auto/auto"});
  // In the order of TXc12BorderLine, whose number picks both the name here and the line of the
  // border. The script prints right before top, which is why the expected text of the last case
  // does not follow this order.
  static const char* const kLines[] = {"left", "top", "right", "bottom", "diagonal"};
  for (int line = 0; line <= wb::xblDiagonal; ++line)
    for (int style = 1; style <= wb::cbsSlantedDashDot; ++style) {
      // Styles run from 1 to 13, so 16 for each line leaves room for them and no two cases share a
      // colour: right is 2 and thick is 5, giving 37, or FF000025.
      const std::uint32_t colour = 0xFF000000u + static_cast<std::uint32_t>(line * 16 + style);
      char text[64];
      std::snprintf(text, sizeof text, "%s=%s/rgb:%08X", kLines[line], kStyles[style], colour);
      std::string want = text;
      // A diagonal line also needs a direction, which is a flag of the whole border and not of the
      // line. These cases use the upward one; the downward one and both together have cases of
      // their own.
      if (line == wb::xblDiagonal) want += " | diagonalUp=True";
      formats.push_back({std::string(kLines[line]) + " " + kStyles[style],
                         [=](wb::TXc12Fill&, wb::TXc12Border& b) {
                           wb::TXc12BorderPr& pr = b.Line(static_cast<wb::TXc12BorderLine>(line));
                           pr.Style = static_cast<wb::TXc12CellBorderStyle>(style);
                           pr.Color = rgb(colour);
                           if (line == wb::xblDiagonal) b.SetOptions(wb::ecboDiagonalUp);
                         },
                         0, u"", want});
    }
  formats.push_back({"diagonal down",
                     [=](wb::TXc12Fill&, wb::TXc12Border& b) {
                       b.Diagonal.Style = wb::cbsThin;
                       b.Diagonal.Color = indexed(12);
                       b.SetOptions(wb::ecboDiagonalDown);
                     },
                     0, u"", "diagonal=thin/indexed:12 | diagonalDown=True"});
  formats.push_back({"both diagonals, theme colour",
                     [=](wb::TXc12Fill&, wb::TXc12Border& b) {
                       b.Diagonal.Style = wb::cbsMedium;
                       b.Diagonal.Color = theme(5, 0.5);
                       b.SetOptions(wb::ecboDiagonalDown | wb::ecboDiagonalUp);
                     },
                     0, u"", "diagonal=medium/theme:5~0.5 | diagonalUp=True | diagonalDown=True"});
  // The expected openpyxl text has no outline field, so the flag is checked through the border
  // options that the library reads back.
  formats.push_back({"outline",
                     [=](wb::TXc12Fill&, wb::TXc12Border& b) {
                       b.Left.Style = wb::cbsThin;
                       b.Left.Color = indexed(8);
                       b.SetOptions(wb::ecboOutline);
                     },
                     0, u"", "left=thin/indexed:8"});
  // A built-in format is stored in the file as its number alone, and the reader supplies the code.
  // The codes here are those openpyxl has for these numbers.
  for (const auto& [id, code] : std::vector<std::pair<int, const char*>>{{1, "0"},
                                                                         {2, "0.00"},
                                                                         {4, "#,##0.00"},
                                                                         {9, "0%"},
                                                                         {10, "0.00%"},
                                                                         {11, "0.00E+00"},
                                                                         {14, "mm-dd-yy"},
                                                                         {20, "h:mm"},
                                                                         {22, "m/d/yy h:mm"},
                                                                         {49, "@"}})
    formats.push_back({"number format " + std::to_string(id), [](wb::TXc12Fill&, wb::TXc12Border&) {}, id, u"",
                       std::string("numFmt=") + code});
  // Codes of the workbook's own, with quoted text, a colour and two sections, so that the quotes
  // have to survive inside an XML attribute.
  formats.push_back(
      {"a format of its own", [](wb::TXc12Fill&, wb::TXc12Border&) {}, -1, u"0.000\" kg\"", "numFmt=0.000\" kg\""});
  formats.push_back({"another of its own", [](wb::TXc12Fill&, wb::TXc12Border&) {}, -1, u"[Red]-#,##0.0;\"none\"",
                     "numFmt=[Red]-#,##0.0;\"none\""});
  // Each line has another style and the colours mix the RGB, palette and theme kinds, so that a
  // line read from its neighbour shows in both.
  formats.push_back({"all",
                     [=](wb::TXc12Fill& f, wb::TXc12Border& b) {
                       f.SetPatternType(wb::efpDarkTrellis);
                       f.FgColor = theme(2, -0.1);
                       f.BgColor = indexed(22);
                       b.Left.Style = wb::cbsHair, b.Left.Color = rgb(0xFF0000AA);
                       b.Top.Style = wb::cbsThick, b.Top.Color = indexed(17);
                       b.Right.Style = wb::cbsDotted, b.Right.Color = theme(7, 0.75);
                       b.Bottom.Style = wb::cbsDouble, b.Bottom.Color = rgb(0xFF00BB00);
                       b.Diagonal.Style = wb::cbsDashDot, b.Diagonal.Color = rgb(0xFFCC0000);
                       b.SetOptions(wb::ecboDiagonalDown | wb::ecboDiagonalUp | wb::ecboOutline);
                     },
                     -1, u"0.0#",
                     "fill=darkTrellis/theme:2~-0.1/indexed:22 | numFmt=0.0# | left=hair/rgb:FF0000AA | "
                     "right=dotted/theme:7~0.75 | top=thick/indexed:17 | bottom=double/rgb:FF00BB00 | "
                     "diagonal=dashDot/rgb:FFCC0000 | diagonalUp=True | diagonalDown=True"});

  Book b;
  b->Clear(1);
  wb::TXc12DataStyleSheet& ss = b.Styles();
  std::vector<std::pair<wb::TXc12Fill*, wb::TXc12Border*>> set;
  int row = 0;
  for (const Format& f : formats) {
    // Each case has its own fill and border, even when it leaves one of them as created, so the
    // expected values can be read from them later.
    wb::TXc12Fill* fill = ss.Fills->Add();
    wb::TXc12Border* border = ss.Borders->Add();
    f.set(*fill, *border);
    auto xf = std::make_unique<wb::TXc12XF>(ss.XFs.get());
    // Comes before the setters, which it could otherwise undo, and gives the format the basic
    // settings that a case does not mention.
    ss.ResetXF(*xf);
    xf->SetFill(fill);
    xf->SetBorder(border);
    if (f.numFmt > 0) xf->SetNumberFormat(ss.NumberFormats->GetItem(f.numFmt));
    if (f.numFmt < 0) xf->SetNumberFormat(ss.NumberFormats->AddFormat(f.mask, 0));
    // Taken before the move, after which xf no longer points to the format, while UseXF still
    // needs it.
    wb::TXc12XF* raw = xf.get();
    const int index = ss.XFs->AddXF(std::move(xf));
    ss.XFEditor->UseXF(raw);
    // The cell carries the index that AddXF returned, and its row is the case's position in the
    // list.
    b.Cells().WriteFloat(0, row++, index, 1);
    set.push_back({fill, border});
  }
  const std::string zip = b.Save();
  Book r;
  r.Load(zip);
  const wb::TXc12DataStyleSheet& rs = r.Styles();
  std::map<std::string, std::string> theirs;
  for (const std::string& l : Openpyxl(zip, "format")) theirs[l.substr(0, l.find(" | "))] = l;
  // Compares what counts for the colour's kind: the value for RGB, the index for palette and theme
  // colours, and for an automatic colour no number at all. The tint is compared in each case,
  // exactly, without a tolerance.
  const auto same_color = [](const wb::TXc12Color& A, const wb::TXc12Color& B) {
    EXPECT_EQ(A.ColorType, B.ColorType);
    if (A.ColorType == wb::xctRgb) {
      EXPECT_EQ(A.RGB, B.RGB);
    }
    if (A.ColorType == wb::xctIndexed || A.ColorType == wb::xctTheme) {
      EXPECT_EQ(A.Index, B.Index);
    }
    EXPECT_EQ(A.Tint, B.Tint);
  };
  // The same variable walks the rows again in step with the list.
  row = 0;
  for (const Format& f : formats) {
    SCOPED_TRACE(f.what);
    wb::TMMUCellRef ref;
    ASSERT_TRUE(r.Cells().FindCell(0, row, ref));
    // The format is reached through the cell, because the numbering of formats in the book that
    // was read need not be that of the one that was saved.
    const wb::TXc12XF* xf = rs.XFs->GetItem(wb::TXLSCellMMU::GetStyle(ref));
    ASSERT_TRUE(xf && xf->GetFill() && xf->GetBorder() && xf->GetNumberFormat());
    const wb::TXc12Fill& fill = *xf->GetFill();
    const wb::TXc12Fill& wf = *set[static_cast<std::size_t>(row)].first;
    EXPECT_EQ(fill.GetPatternType(), wf.GetPatternType());
    // A fill without a pattern shows no colour, so its colours are not held to the original.
    if (wf.GetPatternType() != wb::efpNone) {
      same_color(fill.FgColor, wf.FgColor);
      same_color(fill.BgColor, wf.BgColor);
    }
    const wb::TXc12Border& border = *xf->GetBorder();
    const wb::TXc12Border& wbd = *set[static_cast<std::size_t>(row)].second;
    // Both diagonal directions and the outline flag at once.
    EXPECT_EQ(border.GetOptions(), wbd.GetOptions());
    for (int line = 0; line <= wb::xblDiagonal; ++line) {
      SCOPED_TRACE(kLines[line]);
      const auto l = static_cast<wb::TXc12BorderLine>(line);
      EXPECT_EQ(border.Line(l).Style, wbd.Line(l).Style);
      // The colour of a line that is not drawn does not matter and is passed over.
      if (wbd.Line(l).Style != wb::cbsNone) same_color(border.Line(l).Color, wbd.Line(l).Color);
    }
    // A built-in format must keep its number. A format of the workbook's own may be given another
    // one on the way, so its code is compared instead.
    if (f.numFmt > 0) {
      EXPECT_EQ(xf->GetNumberFormat()->Index, f.numFmt);
    }
    if (f.numFmt < 0) {
      EXPECT_EQ(xf->GetNumberFormat()->GetMask(), f.mask);
    }
    if (f.numFmt == 0) {
      EXPECT_EQ(xf->GetNumberFormat()->Index, 0);
    }
    if (!theirs.empty()) {
      // A case with nothing to report is expected as the bare cell, such as "A1".
      const std::string key = "A" + std::to_string(row + 1);
      EXPECT_EQ(theirs[key], key + (f.openpyxl.empty() ? "" : " | " + f.openpyxl));
    }
    ++row;
  }
}

// ---------------------------------------------------------------------------------------------
// Columns and rows

// Each flag of a column run and of a row alone, each outline level, then all; widths, heights and
// styles of their own, beside a run and a row with nothing set.
TEST(XlsxElementFields, ColumnsAndRows) {
  using H = wb::TMMURowHeader;
  // The widths are multiples of a quarter and so exact in binary, which allows an exact
  // comparison. Where the openpyxl text shows just the width, as for best fit and phonetic, the
  // flag is left to the library's own reading.
  const struct {
    const char* what;
    double width;
    std::uint8_t flags;
    int level;
    bool styled;
    const char* openpyxl;
  } columns[] = {
      {"plain", 9.5, 0, 0, false, "width=9.5"},
      {"custom width", 12.25, wb::xcfCustomWidth, 0, false, "width=12.25"},
      {"hidden", 9.5, wb::xcfHidden, 0, false, "width=9.5 | hidden=True"},
      {"best fit", 9.5, wb::xcfBestFit, 0, false, "width=9.5"},
      {"phonetic", 9.5, wb::xcfPhonetic, 0, false, "width=9.5"},
      {"collapsed", 9.5, wb::xcfCollapsed, 0, false, "width=9.5 | collapsed=True"},
      {"outline level 1", 9.5, 0, 1, false, "width=9.5 | outlineLevel=1"},
      {"outline level 7", 9.5, 0, 7, false, "width=9.5 | outlineLevel=7"},
      {"styled", 9.5, 0, 0, true, "width=9.5 | bold=True"},
      {"all", 20.75, wb::xcfCustomWidth | wb::xcfHidden | wb::xcfBestFit | wb::xcfPhonetic | wb::xcfCollapsed, 3, true,
       "width=20.75 | hidden=True | outlineLevel=3 | collapsed=True | bold=True"},
  };
  // A twip is a twentieth of a point, so 310 is 15.5 points for openpyxl. The last field has three
  // states: nullptr for no line at all, an empty text for a line with the row number alone, and
  // otherwise the fields after that number.
  const struct {
    const char* what;
    std::uint16_t height;  // twips, 0xFFFF for the default
    std::uint8_t flags;
    int level;
    bool styled;
    const char* openpyxl;  // nullptr: openpyxl keeps no line of a row without attributes
  } rows[] = {
      {"plain", 0xFFFF, 0, 0, false, nullptr},
      {"a height", 310, 0, 0, false, "height=15.5"},
      {"a custom height", 450, H::rhfCustomHeight, 0, false, "height=22.5"},
      {"hidden", 0xFFFF, H::rhfHidden, 0, false, "hidden=True"},
      {"collapsed", 0xFFFF, H::rhfCollapsed, 0, false, "collapsed=True"},
      {"a thick top", 0xFFFF, H::rhfThickTop, 0, false, ""},
      {"a thick bottom", 0xFFFF, H::rhfThickBottom, 0, false, ""},
      {"phonetic", 0xFFFF, H::rhfShowPhonetic, 0, false, ""},
      {"outline level 2", 0xFFFF, 0, 2, false, "outlineLevel=2"},
      {"outline level 7", 0xFFFF, 0, 7, false, "outlineLevel=7"},
      {"styled", 0xFFFF, 0, 0, true, "bold=True"},
      {"all", 505,
       H::rhfCustomHeight | H::rhfHidden | H::rhfCollapsed | H::rhfThickTop | H::rhfThickBottom | H::rhfShowPhonetic, 4,
       true, "height=25.25 | hidden=True | outlineLevel=4 | collapsed=True | bold=True"},
  };
  Book b;
  b->Clear(1);
  wb::TXc12DataStyleSheet& ss = b.Styles();
  // A cell format that columns and rows take: bold.
  wb::TXc12Font* font = ss.Fonts->Add();
  font->SetName(u"Arial");
  font->SetSize(10);
  font->SetStyle(wb::FontStyleBit(wb::xfsBold));
  auto owned = std::make_unique<wb::TXc12XF>(ss.XFs.get());
  ss.ResetXF(*owned);
  owned->SetFont(font);
  // Taken before the move, since columns hold their format as a pointer; rows take the index that
  // AddXF returns on the next line.
  wb::TXc12XF* bold = owned.get();
  const int boldIndex = ss.XFs->AddXF(std::move(owned));
  int col = 0;
  for (const auto& c : columns) {
    // A run without a style of its own takes the first cell format of the book.
    wb::TXc12Column& run = *b.Sheet(0).Columns.Add(c.styled ? bold : ss.XFs->GetItem(0));
    if (c.styled) ss.XFEditor->UseXF(bold);
    // Both ends are zero-based and belong to the run: the first covers columns 0 and 1, the second
    // 3 and 4. The gap keeps neighbours apart, so a run that reached too far would show.
    run.Min = col;
    run.Max = col + 1;  // two columns each
    col += 3;           // and a gap
    run.Width = c.width;
    run.Flags = c.flags;
    run.OutlineLevel = c.level;
  }
  int row = 0;
  for (const auto& c : rows) {
    // The header is a handle on the row in the cell store, so the setters below change the stored
    // row although h is a local.
    H h = b.Cells().AddRow(row, c.styled ? boldIndex : 0);
    if (c.styled) ss.XFEditor->UseXF(bold);
    h.SetHeight(c.height);
    h.SetFlags(c.flags);
    h.SetOutlineLevel(static_cast<std::uint8_t>(c.level));
    // A cell in column B of each row, so that the plain row too has something to be saved for. Its
    // value is the row's own index.
    b.Cells().WriteFloat(1, row, 0, row);
    row += 2;
  }
  const std::string zip = b.Save();
  Book r;
  r.Load(zip);
  const wb::TXc12Columns& rc = r.Sheet(0).Columns;
  // Also shows that no runs were joined and none split, though several have the same width.
  ASSERT_EQ(rc.Count(), static_cast<int>(std::size(columns)));
  std::map<std::string, std::string> theirs;
  for (const std::string& l : Openpyxl(zip, "column")) theirs[l.substr(0, l.find(" | "))] = l;
  for (int i = 0; i < rc.Count(); ++i) {
    const auto& c = columns[i];
    SCOPED_TRACE(c.what);
    const wb::TXc12Column& got = *rc.GetItem(i);
    // Follows from the step of three above: run 2 covers columns 6 and 7.
    EXPECT_EQ(got.Min, 3 * i);
    EXPECT_EQ(got.Max, 3 * i + 1);
    EXPECT_EQ(got.Width, c.width);
    EXPECT_EQ(got.Flags, c.flags);
    EXPECT_EQ(got.OutlineLevel, c.level);
    // A run without a style of its own still has to come back with a format, whose font is read
    // next.
    ASSERT_NE(got.Style, nullptr);
    // Without bold the font should have no style at all, which is zero.
    EXPECT_EQ(got.Style->GetFont()->GetStyle(), c.styled ? wb::FontStyleBit(wb::xfsBold) : 0);
    if (!theirs.empty()) {
      // openpyxl counts columns from one, so run 0 is "1:2" and run 1 is "4:5".
      const std::string key = std::to_string(3 * i + 1) + ":" + std::to_string(3 * i + 2);
      EXPECT_EQ(theirs[key], key + (*c.openpyxl ? std::string(" | ") + c.openpyxl : ""));
    }
  }
  // The map is used again for the rows, so the column lines are removed first.
  theirs.clear();
  for (const std::string& l : Openpyxl(zip, "row")) theirs[l.substr(0, l.find(" | "))] = l;
  row = 0;
  for (const auto& c : rows) {
    SCOPED_TRACE(c.what);
    const H h = r.Cells().FindRow(row);
    // The handle tells whether the row was found, and is read just below.
    ASSERT_TRUE(h);
    // For rows without a height this also checks that 0xFFFF, the mark for the default, comes back
    // and not a height worked out for the row.
    EXPECT_EQ(h.Height(), c.height);
    EXPECT_EQ(h.Flags(), c.flags);
    EXPECT_EQ(h.OutlineLevel(), c.level);
    const wb::TXc12XF* style = r.Styles().XFs->GetItem(h.Style());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->GetFont()->GetStyle(), c.styled ? wb::FontStyleBit(wb::xfsBold) : 0);
    if (!theirs.empty()) {
      const std::string key = std::to_string(row + 1);
      // The row with a height, at index 2, gives "3 | height=15.5". For the plain row the lookup
      // finds nothing and yields an empty text, which is what is expected of it.
      EXPECT_EQ(theirs[key], !c.openpyxl ? "" : *c.openpyxl ? key + " | " + c.openpyxl : key);
    }
    row += 2;
  }
}

// ---------------------------------------------------------------------------------------------
// Linked workbooks

// The cached values of a linked workbook's cells, one of each kind (numbers, texts, both booleans,
// every error, an empty value) on sheets of their own, and its defined names, each with a sheet or
// none.
TEST(XlsxElementFields, LinkedWorkbookNamesAndCachedValues) {
  // Each function is used twice: to fill the cells of the link, and later to make the expected
  // value from a fresh cell. The errors are set by their number and are expected in the file by
  // their text.
  const struct {
    const char* what;
    std::function<void(wb::TXc12XCell&)> set;
    std::uint8_t type;
    const char* openpyxl;  // the cell's type and value as written
  } cells[] = {
      {"a number", [](wb::TXc12XCell& c) { c.SetAsFloat(2.5); }, wb::xvtNumber, "v=2.5"},
      {"a negative fraction", [](wb::TXc12XCell& c) { c.SetAsFloat(-1e-9); }, wb::xvtNumber, "v=-1E-9"},
      {"zero", [](wb::TXc12XCell& c) { c.SetAsFloat(0); }, wb::xvtNumber, "v=0"},
      {"a text", [](wb::TXc12XCell& c) { c.SetAsString(u"kg & m"); }, wb::xvtString, "t=str | v=kg & m"},
      {"an empty text", [](wb::TXc12XCell& c) { c.SetAsString(u""); }, wb::xvtString, "t=str"},
      {"TRUE", [](wb::TXc12XCell& c) { c.SetAsBoolean(true); }, wb::xvtBoolean, "t=b | v=1"},
      {"FALSE", [](wb::TXc12XCell& c) { c.SetAsBoolean(false); }, wb::xvtBoolean, "t=b | v=0"},
      {"#NULL!", [](wb::TXc12XCell& c) { c.SetAsError(1); }, wb::xvtError, "t=e | v=#NULL!"},
      {"#DIV/0!", [](wb::TXc12XCell& c) { c.SetAsError(2); }, wb::xvtError, "t=e | v=#DIV/0!"},
      {"#VALUE!", [](wb::TXc12XCell& c) { c.SetAsError(3); }, wb::xvtError, "t=e | v=#VALUE!"},
      {"#REF!", [](wb::TXc12XCell& c) { c.SetAsError(4); }, wb::xvtError, "t=e | v=#REF!"},
      {"#NAME?", [](wb::TXc12XCell& c) { c.SetAsError(5); }, wb::xvtError, "t=e | v=#NAME?"},
      {"#NUM!", [](wb::TXc12XCell& c) { c.SetAsError(6); }, wb::xvtError, "t=e | v=#NUM!"},
      {"#N/A", [](wb::TXc12XCell& c) { c.SetAsError(7); }, wb::xvtError, "t=e | v=#N/A"},
      {"#GETTING_DATA", [](wb::TXc12XCell& c) { c.SetAsError(8); }, wb::xvtError, "t=e | v=#GETTING_DATA"},
      {"#SPILL!", [](wb::TXc12XCell& c) { c.SetAsError(9); }, wb::xvtError, "t=e | v=#SPILL!"},
      {"empty", [](wb::TXc12XCell& c) { c.SetNil(true); }, wb::xvtNil, ""},
  };
  Book b;
  b->Clear(1);
  wb::TXc12ExternalLink& link = *b.Manager().XLinks->Add();
  // A reference into the link, so the lines below fill the book that is saved; it also serves as
  // the expected side after reading.
  wb::TXc12XExternalBook& book = link.ExternalBook;
  book.Target = u"other.xlsx";
  // The sheet numbers used below for names and values are positions in this list.
  book.SheetNames = {u"First", u"Second"};
  // Rate is local to the first sheet (sheetId 0), Plain a name of the whole book (no sheetId).
  const struct {
    const char16_t *name, *refersTo;
    int sheet;
  } names[] = {{u"Rate", u"=First!$A$1", 0}, {u"Local", u"=Second!$B$2:$C$3", 1}, {u"Plain", u"=3", -1}};
  for (const auto& n : names) {
    wb::TXc12XDefinedName& x = *book.DefinedNames.Add();
    x.name = n.name;
    // The leading equals sign is part of the stored text, so the script's line has two in a row:
    // "refersTo==3".
    x.refersTo = n.refersTo;
    x.sheetId = n.sheet;
  }
  // The cells go to both sheets, in rows of two with a gap between them, so that each has its own
  // sheet, row and column.
  for (int sheet = 0; sheet < 2; ++sheet) {
    wb::TXc12XSheetData& data = *book.SheetDataSet.Add();
    data.sheetId = sheet;
    // Set for the second sheet alone, so the flag has to stay with its own sheet.
    data.refreshError = sheet == 1;
    for (std::size_t i = 0; i < std::size(cells); i += 2) {
      wb::TXc12XRow& row = *data.Add();
      // i is even, so the rows are four apart: 0, 4, 8 and so on, moved down by one on the second
      // sheet.
      row.Row = static_cast<int>(i) * 2 + sheet;
      // There are 17 cases, an odd number, so the last row takes one cell; the minimum keeps k
      // inside the table.
      for (std::size_t k = i; k < std::min(i + 2, std::size(cells)); ++k) {
        wb::TXc12XCell& c = *row.Add();
        // The cell holds its row number as well as its column, besides the row it lies in, and the
        // two must agree.
        c.Row = row.Row;
        // The column runs on through the rows: case 5 on the second sheet lies in column 6 of row
        // 9, which is G10.
        c.Col = static_cast<int>(k) + sheet;
        cells[k].set(c);
      }
    }
  }
  const std::string zip = b.Save();
  Book r;
  r.Load(zip);
  ASSERT_EQ(r.Manager().XLinks->Count(), 1);
  const wb::TXc12XExternalBook& rb = r.Manager().XLinks->GetItem(0)->ExternalBook;
  EXPECT_EQ(rb.SheetNames, book.SheetNames);
  ASSERT_EQ(rb.DefinedNames.Count(), static_cast<int>(std::size(names)));
  for (int i = 0; i < rb.DefinedNames.Count(); ++i) {
    EXPECT_EQ(rb.DefinedNames.GetItem(i)->name, names[i].name);
    EXPECT_EQ(rb.DefinedNames.GetItem(i)->refersTo, names[i].refersTo);
    EXPECT_EQ(rb.DefinedNames.GetItem(i)->sheetId, names[i].sheet);
  }
  ASSERT_EQ(rb.SheetDataSet.Count(), 2);
  const std::vector<std::string> theirs = Openpyxl(zip, "linkcell");
  std::map<std::string, std::string> byRef;
  // The key is the sheet's number and the cell, such as "1!G10".
  for (const std::string& l : theirs) byRef[l.substr(0, l.find(" | "))] = l;
  for (int sheet = 0; sheet < 2; ++sheet) {
    const wb::TXc12XSheetData& data = *rb.SheetDataSet.GetItem(sheet);
    EXPECT_EQ(data.sheetId, sheet);
    EXPECT_EQ(data.refreshError, sheet == 1);
    for (std::size_t k = 0; k < std::size(cells); ++k) {
      SCOPED_TRACE(std::string(cells[k].what) + " on sheet " + std::to_string(sheet));
      // The expected value is made anew by the case's own function, so number, byte and text are
      // all compared, those the kind does not use included.
      wb::TXc12XCell want;
      cells[k].set(want);
      // Repeats the placing of the loop above: k / 2 * 2 is the even index at which the row began.
      // For k = 5 on sheet 1 that is 4, so row 9 and column 6.
      const int rowNumber = static_cast<int>(k / 2 * 2) * 2 + sheet, colNumber = static_cast<int>(k) + sheet;
      wb::TXc12XCellValue got;
      // Asked for the empty value too, which must be found as a cell and not pass for a missing
      // one.
      ASSERT_TRUE(data.FindValue(colNumber, rowNumber, got));
      EXPECT_EQ(got.ValueType, cells[k].type);
      EXPECT_EQ(got.Number, want.Number);
      EXPECT_EQ(got.Byte, want.Byte);
      EXPECT_EQ(got.String, want.String);
      if (!theirs.empty()) {
        const std::string key = std::to_string(sheet) + "!" + U8(wb::ColRowToRefStr(colNumber, rowNumber));
        // An empty value has neither type nor text, so its line is the key alone.
        EXPECT_EQ(byRef[key], key + (*cells[k].openpyxl ? std::string(" | ") + cells[k].openpyxl : ""));
      }
    }
  }
  // The names are few and are compared as one list, so their order and number are checked as well.
  // The name of the whole book has no sheetId field.
  const std::vector<std::string> linkNames = Openpyxl(zip, "linkname");
  if (!linkNames.empty()) {
    EXPECT_EQ(linkNames,
              (std::vector<std::string>{"Rate | refersTo==First!$A$1 | sheetId=0",
                                        "Local | refersTo==Second!$B$2:$C$3 | sheetId=1", "Plain | refersTo==3"}));
  }
}

}  // namespace
