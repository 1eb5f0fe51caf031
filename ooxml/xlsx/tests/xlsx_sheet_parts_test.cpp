// The parts a sheet refers to (comments with their VML note shapes, tables with their query tables,
// pivot tables, drawings with their images) and chartsheets, read from small packages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/unicode.h"
#include "ooxml/chart/gen/chart.h"
#include "ooxml/opc/tests/package_testing.h"
#include "ooxml/xlsx/tests/xlsx_book_testing.h"
#include "ooxml/sheetdrawing/drawing_document.h"
#include "ooxml/xlsx/tests/drawing_parts_testing.h"
#include "ooxml/xlsx/xlsx_reader.h"
#include "workbook/cell_store.h"
#include "workbook/comments_data.h"
#include "workbook/drawing_interface.h"
#include "workbook/error_manager.h"
#include "workbook/manager.h"
#include "workbook/picture_store.h"
#include "workbook/pivot_data.h"
#include "workbook/spreadsheet_component.h"
#include "workbook/streams.h"
#include "workbook/worksheet_api.h"
#include "workbook/workbook_data.h"
#include "workbook/worksheet_data.h"

namespace {

namespace wb = workbook;
using namespace xlsx_testing;

// The leading space lets the string be joined straight onto an element name, as in "<comments" +
// kMainNs + ">". It binds the main namespace as the default and "r" for the r:id attributes, so
// fixture XML that uses r:id has to carry it on an enclosing element.
const char kMainNs[] =
    R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
// An opening tag left open on purpose: whoever appends Rel() entries to it also has to append
// "</Relationships>", as Pkg::Zip and the fixtures with part relationships of their own do.
const char kRelNs[] = R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
// Ends in a slash because Rel() joins the short type name to it: "comments" becomes
// ".../relationships/comments".
const char kRelType[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
const char kVmlNs[] =
    R"( xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office" xmlns:x="urn:schemas-microsoft-com:office:excel")";

// Nothing is escaped, so id, type and target must hold no quotes, ampersands or angle brackets.
// The target is relative to the part that owns the relationships: from xl/worksheets/sheet1.xml,
// "../comments1.xml" means xl/comments1.xml.
std::string Rel(const std::string& id, const std::string& type, const std::string& target) {
  return R"(<Relationship Id=")" + id + R"(" Type=")" + kRelType + type + R"(" Target=")" + target + R"("/>)";
}

// A package of one sheet ("xl/worksheets/sheet1.xml", or a chartsheet "xl/chartsheets/sheet1.xml")
// with the sheet's relationships and any further parts; Workbook adds children to the workbook
// element after the sheets, BookRels relationships to the workbook part.
struct Pkg {
  // The children of the sheet's root element, put in as they stand. The default suits a worksheet.
  // A test that sets Chartsheet replaces it too, since a chartsheet has no sheetData.
  std::string Sheet = "<sheetData/>";
  // Rel() entries joined together, without the enclosing element. Left empty, the sheet gets no
  // relationships part at all, which is how the tests make an r:id that leads nowhere.
  std::string SheetRels;
  // Switches three things together in Zip: the sheet's part name and its relationships part, the
  // relationship type in the workbook, and the sheet's root element. They have to agree for the
  // reader to meet a consistent chartsheet.
  bool Chartsheet = false;
  std::string Workbook;
  std::string BookRels;
  opc_testing::Parts More;

  // Builds the package anew from the fields at each call, so a test may change Sheet or More after
  // a helper such as WithDrawing has filled them, as long as it does so before calling Zip.
  std::string Zip() const {
    const std::string kind = Chartsheet ? "chartsheet" : "worksheet";
    const std::string sheetPart = Chartsheet ? "xl/chartsheets/sheet1.xml" : "xl/worksheets/sheet1.xml";
    const std::string rels =
        Chartsheet ? "xl/chartsheets/_rels/sheet1.xml.rels" : "xl/worksheets/_rels/sheet1.xml.rels";
    // Content types are given by file extension alone, with no override for single parts. Parts
    // ending in .xml thus share one general type, and what a part is has to be told from the
    // relationship that leads to it. A .gif part has no type entry here.
    opc_testing::Parts parts = {
        {"[Content_Types].xml",
         R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
         R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
         R"(<Default Extension="xml" ContentType="application/xml"/><Default Extension="vml" ContentType="application/vnd.openxmlformats-officedocument.vmlDrawing"/>)"
         R"(<Default Extension="png" ContentType="image/png"/></Types>)"},
        {"_rels/.rels", std::string(kRelNs) + Rel("rId1", "officeDocument", "xl/workbook.xml") + "</Relationships>"},
        {"xl/workbook.xml", std::string("<workbook") + kMainNs +
                                R"(><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets>)" + Workbook +
                                "</workbook>"},
        {"xl/_rels/workbook.xml.rels",
         std::string(kRelNs) + Rel("rId1", kind, Chartsheet ? "chartsheets/sheet1.xml" : "worksheets/sheet1.xml") +
             BookRels + "</Relationships>"},
        {sheetPart, "<" + kind + kMainNs + ">" + Sheet + "</" + kind + ">"}};
    // The relationships part exists just when there is something to put in it, so a sheet without
    // relationships is tested as a package that lacks the part, not as one with an empty list.
    if (!SheetRels.empty()) parts.push_back({rels, std::string(kRelNs) + SheetRels + "</Relationships>"});
    // The further parts go in last and unchecked. Their names must differ from the fixed ones
    // above, and a part in More that has relationships needs its own _rels entry there, as
    // table1.xml and drawing1.xml have.
    parts.insert(parts.end(), More.begin(), More.end());
    return opc_testing::MakeZip(parts);
  }
};

// A component on the registered .xlsx road (sheets' drawing documents and their loader), or with
// the drawing loader given (an empty one leaves drawing parts unread).
class Book : public xlsx_testing::XlsxBook {
public:
  using XlsxBook::XlsxBook;
  wb::TXc12Manager& M() { return Manager(); }
  wb::TXLSSpreadsheet5& X() { return Component(); }
  wb::TXc12DataWorksheet& W() { return Sheet(); }
  // Names of the kept parts of the sheet, as their targets.
  std::vector<std::string> KeptNames() {
    // Gathers package-wide parts first, then the workbook's, then those of the first sheet. Tests
    // look for name fragments in the result, either to prove that a part was kept unread or that a
    // part that was read is not kept a second time.
    std::vector<std::string> names;
    wb::TXc12FileData& f = *M().FileData;
    Collect(f.RootParts, names);
    Collect(f.WorkbookParts, names);
    // SheetParts gives a pointer that may be null, in which case the sheet adds no names. Index 0
    // is enough because Pkg holds a single sheet.
    if (wb::TXLSSavedFileDataSheet* s = f.SheetParts(0)) {
      Collect(s->Parts, names);
      Collect(s->Tables, names);
    }
    return names;
  }

private:
  // Walks the tree depth first, a parent before its children. Without the descent, the image and
  // the chart kept below a drawing would not be listed, and
  // WithoutDrawingBindingsTheDrawingIsKeptWhole looks for both.
  static void Collect(const wb::TXLSSavedFileDataList& List, std::vector<std::string>& Names) {
    for (int i = 0; i < List.Count(); ++i) {
      Names.push_back(core::utf16_to_utf8(List.GetItems(i)->Target));
      if (List.GetItems(i)->Children) Collect(*List.GetItems(i)->Children, Names);
    }
  }
};

// The order of the authors matters: a comment's authorId is a zero-based index into that list, so
// with Ann and Bo, authorId="1" is Bo. Both arguments are ready-made XML.
std::string Comments(const std::string& authors, const std::string& list) {
  return std::string("<comments") + kMainNs + "><authors>" + authors + "</authors><commentList>" + list +
         "</commentList></comments>";
}

// Column and row are zero-based, and the column comes first in the arguments though the row is
// written first: "2", "4" is cell C5. An empty col, row or anchor leaves that element out, which
// is how incomplete shapes are made. attrs must start with a space, as it follows a quoted
// attribute directly.
std::string NoteShape(const std::string& attrs, const std::string& col, const std::string& row,
                      const std::string& anchor) {
  std::string s =
      R"(<v:shape type="#_x0000_t202")" + attrs + R"(><v:fill color2="#ffffe1"/><x:ClientData ObjectType="Note">)";
  if (!anchor.empty()) s += "<x:Anchor>" + anchor + "</x:Anchor>";
  if (!row.empty()) s += "<x:Row>" + row + "</x:Row>";
  if (!col.empty()) s += "<x:Column>" + col + "</x:Column>";
  return s + "</x:ClientData></v:shape>";
}

// Puts a shapelayout and a shapetype ahead of the shapes. They are no note shapes, so they must
// survive in the tree. This is why the expected child lists in the tests begin with these two
// names.
std::string Vml(const std::string& shapes) {
  return std::string("<xml") + kVmlNs +
         R"(><o:shapelayout v:ext="edit"><o:idmap v:ext="edit" data="1"/></o:shapelayout>)" +
         R"(<v:shapetype id="_x0000_t202" coordsize="21600,21600" o:spt="202"/>)" + shapes + "</xml>";
}

// The sheet XML names just the VML part, by rId2. Nothing in it refers to rId1, so the comments
// part has to be found by its relationship type. Both arguments are whole parts, and either may be
// damaged on purpose.
Pkg WithNotes(const std::string& comments, const std::string& vml) {
  Pkg p;
  p.Sheet = R"(<sheetData/><legacyDrawing r:id="rId2"/>)";
  p.SheetRels = Rel("rId1", "comments", "../comments1.xml") + Rel("rId2", "vmlDrawing", "../drawings/vmlDrawing1.vml");
  p.More = {{"xl/comments1.xml", comments}, {"xl/drawings/vmlDrawing1.vml", vml}};
  return p;
}

// The names of the children of the VML document element, in order.
std::vector<std::u16string> VmlChildren(const wb::TXc12DataWorksheet& W) {
  // Root() is a holder above the document element, hence the step to its item 0. A count of zero
  // means that no VML was read, and the result is then empty. Names keep the prefix the file used,
  // so the tests compare "v:shape" and not a namespace.
  std::vector<std::u16string> names;
  if (W.VmlDrawing.Root()->GetCount() == 0) return names;
  const xml::TXpgDOMNode& xml = *W.VmlDrawing.Root()->GetItem(0);
  for (int i = 0; i < xml.GetCount(); ++i) names.push_back(xml.GetItem(i)->Name);
  return names;
}

// Notes are joined to shapes by cell, not by position: the VML lists C5, F6, A1 and B2, the
// comments part C5, A1 and B2. The extra shape between them would shift A1 and B2 to wrong shapes
// if the order were used.
TEST(XlsxSheetParts, NotesTakeTheirAuthorsTextsAndShapes) {
  const std::string comments = Comments(
      "<author>Ann</author><author>Bo</author>",
      R"(<comment ref="C5" authorId="1" guid="{G1}"><text><t>plain</t></text></comment>)"
      R"(<comment ref="A1" authorId="0"><text><r><rPr><b/><sz val="9"/></rPr><t>Ann:</t></r><r><t xml:space="preserve"> rich</t></r></text></comment>)"
      R"(<comment ref="B2" authorId="0"><text><t>no anchor</t></text></comment>)");
  const std::string vml = Vml(NoteShape(R"( fillcolor="#ff0000")", "2", "4", "2, 15, 3, 10, 4, 15, 7, 4") +
                              NoteShape("", "5", "5", "1,2,3,4,5,6,7,8") +  // a cell without a note
                              NoteShape(R"( fillcolor="infoBackground [80]")", "0", "0", "0,1,2,3,4,5,6,7") +
                              NoteShape(R"( fillcolor="#00ff00")", "1", "1", "1, 2, x, 4, 5, 6, 7, 8"));
  Book b;
  b.Load(WithNotes(comments, vml).Zip());
  const wb::TXc12Comments& notes = b.W().Comments;
  // Checked with ASSERT because the lines below take notes 0 to 2 without testing the index.
  ASSERT_EQ(notes.Count(), 3);
  ASSERT_EQ(notes.Authors.Count(), 2);

  // Notes keep the order of the comments part and are not sorted by cell, so C5 comes first,
  // before A1. The reference turns into zero-based numbers: column C is 2, row 5 is 4.
  const wb::TXc12Comment& c5 = *notes.GetItems(0);
  EXPECT_EQ(c5.Col, 2);
  EXPECT_EQ(c5.Row, 4);
  EXPECT_EQ(c5.FirstCol, 2);
  EXPECT_EQ(c5.FirstRow, 4);
  EXPECT_EQ(c5.Text, u"plain");
  // Text given by a bare <t> yields no font runs. The note at A1, built from <r> runs, has them,
  // and its text is the runs put together: "Ann:" and " rich" give "Ann: rich".
  EXPECT_TRUE(c5.FontRuns.empty());
  EXPECT_EQ(c5.Guid, u"{G1}");
  ASSERT_NE(c5.Author, nullptr);
  EXPECT_EQ(c5.Author->Name, u"Bo");
  // The red byte is the highest: "#ff0000" must read as 0xFF0000. With red and blue swapped it
  // would be 0x0000FF. The green of B2 reads the same either way and could not show this.
  EXPECT_EQ(c5.FillColor, 0xFF0000u);
  const std::int32_t anchor[8] = {2, 15, 3, 10, 4, 15, 7, 4};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(c5.Anchor[i], anchor[i]) << i;
  ASSERT_NE(c5.Shape, nullptr);
  EXPECT_EQ(c5.Shape->Attributes.GetValue(u"fillcolor"), u"#ff0000");

  const wb::TXc12Comment& a1 = *notes.GetItems(1);
  EXPECT_EQ(a1.Text, u"Ann: rich");
  EXPECT_FALSE(a1.FontRuns.empty());
  EXPECT_EQ(a1.Author->Name, u"Ann");
  // A fill colour that is no number keeps the default note colour.
  EXPECT_EQ(a1.FillColor, 0xFFFFE1u);
  // The last of the eight numbers is 7 in this shape's anchor, so the check shows that the list
  // was read to its end.
  EXPECT_EQ(a1.Anchor[7], 7);

  // A damaged anchor costs only the anchor: the note keeps its shape and fill.
  const wb::TXc12Comment& b2 = *notes.GetItems(2);
  // The third field of this anchor is "x". The two good numbers before it are dropped as well: the
  // anchor stays at eight zeros instead of holding 1, 2 and then zeros.
  EXPECT_NE(b2.Shape, nullptr);
  EXPECT_EQ(b2.FillColor, 0x00FF00u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(b2.Anchor[i], 0) << i;

  // The shape of the cell without a note and everything that is no shape stay in the VML tree.
  const std::vector<std::u16string> left = {u"o:shapelayout", u"v:shapetype", u"v:shape"};
  // Four shapes went in and one is left: those for C5, A1 and B2 moved to their notes, and the one
  // for F6 (column 5, row 5) found none. A shape taken by a note must leave the tree, or it would
  // be held in two places.
  EXPECT_EQ(VmlChildren(b.W()), left);
}

TEST(XlsxSheetParts, NotesAndVmlAlone) {
  {
    SCOPED_TRACE("comments without a VML drawing keep the default fill and anchor");
    Pkg p;
    // The sheet has the default content, without a legacyDrawing element, so there is no VML to
    // look for. The comments part is still found through this relationship.
    p.SheetRels = Rel("rId1", "comments", "../comments1.xml");
    p.More = {{"xl/comments1.xml",
               Comments("<author>A</author>", R"(<comment ref="D4" authorId="0"><text><t>x</t></text></comment>)")}};
    Book b;
    b.Load(p.Zip());
    ASSERT_EQ(b.W().Comments.Count(), 1);
    const wb::TXc12Comment& n = *b.W().Comments.GetItems(0);
    EXPECT_EQ(n.FillColor, 0xFFFFE1u);
    EXPECT_EQ(n.Shape, nullptr);
    EXPECT_TRUE(b.W().VmlDrawing.IsEmpty());
  }
  {
    SCOPED_TRACE("a VML drawing without comments is kept whole");
    // The comments part exists but lists no author and no comment. The shape for A1 therefore has
    // no note to go to and must stay with its neighbours.
    Pkg p = WithNotes(Comments("", ""), Vml(NoteShape("", "0", "0", "0,0,0,0,1,1,1,1")));
    Book b;
    b.Load(p.Zip());
    EXPECT_EQ(b.W().Comments.Count(), 0);
    const std::vector<std::u16string> all = {u"o:shapelayout", u"v:shapetype", u"v:shape"};
    EXPECT_EQ(VmlChildren(b.W()), all);
  }
  {
    SCOPED_TRACE("shapes under prefixes of their own are found by namespace");
    // Both shapes claim cell A1. The first is real VML under the invented prefixes ns0 and ns2,
    // the second has the usual prefixes bound to "urn:other". Matching by prefix would pick the
    // second, matching by namespace the first, and the fill and the anchor below tell which one
    // was taken.
    const std::string vml =
        R"(<xml><ns0:shape xmlns:ns0="urn:schemas-microsoft-com:vml" fillcolor="#123456"><ns2:ClientData xmlns:ns2="urn:schemas-microsoft-com:office:excel" ObjectType="Note">)"
        R"(<ns2:Anchor>1,2,3,4,5,6,7,8</ns2:Anchor><ns2:Row>0</ns2:Row><ns2:Column>0</ns2:Column></ns2:ClientData></ns0:shape>)"
        R"(<v:shape xmlns:v="urn:other"><x:ClientData xmlns:x="urn:other"><x:Row>0</x:Row><x:Column>0</x:Column></x:ClientData></v:shape></xml>)";
    Pkg p = WithNotes(
        Comments("<author>A</author>", R"(<comment ref="A1" authorId="0"><text><t>x</t></text></comment>)"), vml);
    Book b;
    b.Load(p.Zip());
    const wb::TXc12Comment& n = *b.W().Comments.GetItems(0);
    ASSERT_NE(n.Shape, nullptr);
    EXPECT_EQ(n.FillColor, 0x123456u);
    EXPECT_EQ(n.Anchor[7], 8);
    // "v:" bound to another namespace is no VML shape.
    EXPECT_EQ(VmlChildren(b.W()), std::vector<std::u16string>{u"v:shape"});
  }
  {
    SCOPED_TRACE("shapes without column or row stay");
    // The first shape has a row but no column, the second column 0 and row -1. Neither names a
    // cell, so A1 must not take one of them by reading the absent or negative number as 0.
    Pkg p =
        WithNotes(Comments("<author>A</author>", R"(<comment ref="A1" authorId="0"><text><t>x</t></text></comment>)"),
                  Vml(NoteShape("", "", "0", "0,0,0,0,1,1,1,1") + NoteShape("", "0", "-1", "0,0,0,0,1,1,1,1")));
    Book b;
    b.Load(p.Zip());
    EXPECT_EQ(b.W().Comments.GetItems(0)->Shape, nullptr);
    // Four children: the shapelayout, the shapetype and the two shapes that no note took.
    EXPECT_EQ(VmlChildren(b.W()).size(), 4u);
  }
}

TEST(XlsxSheetParts, DamagedNotesAndMissingParts) {
  // One damaged package with what is expected of it. The warning is searched for as a fragment of
  // the collected text, so it may stop before details that vary, as the one for unreadable VML
  // does. Left empty, no warning is looked for.
  struct Case {
    const char* name;
    Pkg pkg;
    std::string error;  // "" when the read succeeds
    int notes;
    std::string warning = {};  // one the read gives, when it succeeds
  };
  const std::string shape = Vml(NoteShape("", "0", "0", "0,0,0,0,1,1,1,1"));
  // The sheet names rId2 but has no relationships part, so the lookup of the id itself fails. The
  // table case below does the same with rId4.
  Pkg vmlMissing;
  vmlMissing.Sheet = R"(<sheetData/><legacyDrawing r:id="rId2"/>)";
  Pkg tableMissing;
  tableMissing.Sheet = R"(<sheetData/><tableParts count="1"><tablePart r:id="rId4"/></tableParts>)";
  // The other way round: the relationship exists and its target does not. No element in the sheet
  // mentions pivot tables, so the relationship alone leads to the part. The warning gives the
  // resolved name: "../pivotTables/pivotTable9.xml" from xl/worksheets becomes
  // xl/pivotTables/pivotTable9.xml.
  Pkg pivotMissing;
  pivotMissing.SheetRels = Rel("rId3", "pivotTable", "../pivotTables/pivotTable9.xml");
  const Case cases[] = {
      {"an author beyond the authors list",
       WithNotes(Comments("<author>A</author>", R"(<comment ref="A1" authorId="1"><text><t>x</t></text></comment>)"),
                 shape),
       "", 1,
       "Comment at A1 of sheet \"S\" names author 1, which the comments part does not list: it reads without an "
       "author"},
      {"a comment without a usable cell is left out",
       WithNotes(Comments("<author>A</author>", R"(<comment ref="1A" authorId="0"><text><t>x</t></text></comment>)"
                                                R"(<comment ref="B1" authorId="0"><text><t>y</t></text></comment>)"),
                 shape),
       "", 1},
      {"a VML part that is no XML",
       WithNotes(Comments("<author>A</author>", R"(<comment ref="A1" authorId="0"><text><t>x</t></text></comment>)"),
                 "<xml><v:shape></xml>"),
       "", 1, "The VML drawing of sheet \"S\" part can not be read: "},
      {"a missing VML part", vmlMissing, "", 0,
       "Sheet \"S\" names its VML drawing by relationship \"rId2\", which is not in the sheet's relationships"},
      {"a missing table part", tableMissing, "", 0,
       "Sheet \"S\" names its table by relationship \"rId4\", which is not in the sheet's relationships"},
      {"a missing pivot table part", pivotMissing, "", 0,
       "Part \"xl/pivotTables/pivotTable9.xml\" is missing from the package"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Book b;
    // Has to be set before the read below, since the messages looked at afterwards are those
    // gathered while the package was being read.
    b.M().Errors->SetSaveToList(true);
    const std::string error = b.Error(c.pkg.Zip());
    if (!c.warning.empty()) {
      std::string warnings;
      // Messages are UTF-16 and are joined into one UTF-8 text, one to a line. A case thus passes
      // whatever other warnings stand beside the expected one, and a failure prints the whole
      // list.
      for (const auto& m : b.M().Errors->Messages()) warnings += core::utf16_to_utf8(m.Text) + "\n";
      EXPECT_NE(warnings.find(c.warning), std::string::npos) << warnings;
    }
    if (c.error == "*") {
      EXPECT_FALSE(error.empty());
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      if (c.error.empty()) {
        EXPECT_EQ(b.W().Comments.Count(), c.notes);
      }
    }
  }
}

// A manager may be given no error manager (its warnings then go nowhere): a note naming an author
// the part does not list still reads, without an author, beside a note whose author is listed.
TEST(XlsxSheetParts, ANoteOfAnUnlistedAuthorReadsWithoutAnErrorManager) {
  // Author 3 of a list of one is out of range, while author 0 in the second comment is valid.
  // Having both shows that the bad index costs that note its author and leaves the next note
  // alone.
  const std::string zip =
      WithNotes(Comments("<author>A</author>", R"(<comment ref="A1" authorId="3"><text><t>x</t></text></comment>)"
                                               R"(<comment ref="B1" authorId="0"><text><t>y</t></text></comment>)"),
                Vml(NoteShape("", "0", "0", "0,0,0,0,1,1,1,1")))
          .Zip();
  wb::TXc12DataClassFactory factory;
  // The manager is set up by hand because the one in Book carries an error manager, which the test
  // above uses. The null second argument is the point of this test: the path that warns about the
  // author must cope with it.
  wb::TXc12Manager manager(&factory, nullptr);
  // The parts are created, the version is set and BeforeRead is called before the reader gets the
  // manager. Keep this order when copying the set-up.
  manager.CreateParts();
  manager.SetVersion(wb::xvExcel2007);
  manager.BeforeRead();
  ooxml::TXLSReadXLSX reader(&manager, nullptr);
  // The stream is given a pointer to the bytes of zip, which is a named variable and so outlives
  // the call to Read.
  wb::TPointerMemoryStream s(zip.data(), static_cast<std::int64_t>(zip.size()));
  reader.Read(s);
  ASSERT_EQ(manager.Worksheets->Count(), 1);
  const wb::TXc12Comments& notes = manager.Worksheets->GetItem(0)->Comments;
  ASSERT_EQ(notes.Count(), 2);
  EXPECT_EQ(notes.GetItems(0)->Text, u"x");
  // The author is a null pointer and not an empty author, so code that uses Author has to test it
  // first.
  EXPECT_EQ(notes.GetItems(0)->Author, nullptr);
  ASSERT_NE(notes.GetItems(1)->Author, nullptr);
  EXPECT_EQ(notes.GetItems(1)->Author->Name, u"A");
}

// A table that fills many attributes at once. It covers B2:D6 with one totals row, so its filter
// ends a row earlier, at D5. The line break in the third column's name is written as &#10; because
// an XML parser turns a raw line break in an attribute into a space.
const char kTable[] =
    R"(<table xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" id="3" name="Sales" displayName="Sales" ref="B2:D6")"
    R"( totalsRowCount="1" headerRowDxfId="4" comment="q1" connectionId="2" tableType="queryTable">)"
    R"(<autoFilter ref="B2:D5"><filterColumn colId="1"><filters><filter val="7"/></filters></filterColumn></autoFilter>)"
    R"(<sortState ref="B3:D5"><sortCondition descending="1" ref="C3:C5"/></sortState>)"
    R"(<tableColumns count="3"><tableColumn id="1" name="Item" totalsRowLabel="Total" queryTableFieldId="1"/>)"
    R"(<tableColumn id="2" name="Qty" totalsRowFunction="sum" dataDxfId="5"><totalsRowFormula>SUBTOTAL(109,[Qty])</totalsRowFormula></tableColumn>)"
    R"(<tableColumn id="3" name="Twice&#10;Qty" uniqueName="u3"><calculatedColumnFormula array="1">Sales[[#This Row],[Qty]]*2</calculatedColumnFormula>)"
    R"(<xmlColumnPr mapId="1" xpath="/r/q" xmlDataType="integer"/></tableColumn></tableColumns>)"
    R"(<tableStyleInfo name="TableStyleMedium2" showFirstColumn="0" showLastColumn="1" showRowStripes="1" showColumnStripes="0"/></table>)";

TEST(XlsxSheetParts, TablesWithTheirColumnsAndQueryTables) {
  // The first table has a relationships part of its own that leads to a query table. The second
  // has none and switches off the header row, so the two cover both sides of each of these
  // choices.
  Pkg p;
  p.Sheet = R"(<sheetData/><tableParts count="2"><tablePart r:id="rId4"/><tablePart r:id="rId5"/></tableParts>)";
  p.SheetRels = Rel("rId4", "table", "../tables/table1.xml") + Rel("rId5", "table", "../tables/table2.xml");
  p.More = {
      {"xl/tables/table1.xml", kTable},
      {"xl/tables/_rels/table1.xml.rels",
       std::string(kRelNs) + Rel("rId1", "queryTable", "../queryTables/queryTable1.xml") + "</Relationships>"},
      {"xl/queryTables/queryTable1.xml",
       R"(<queryTable xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" name="Q" connectionId="2"><queryTableRefresh nextId="4"/></queryTable>)"},
      {"xl/tables/table2.xml",
       std::string("<table") + kMainNs +
           R"( id="4" name="T2" displayName="T2" ref="F1:F3" headerRowCount="0" totalsRowShown="0"><tableColumns count="1"><tableColumn id="1" name="A"/></tableColumns></table>)"}};
  Book b;
  b.Load(p.Zip());
  const wb::TXc12Tables& tables = b.W().Tables;
  ASSERT_EQ(tables.Count(), 2);
  const wb::TXc12Table& t = *tables.GetItems(0);
  EXPECT_EQ(t.id, 3);
  EXPECT_EQ(t.Name, u"Sales");
  EXPECT_EQ(t.comment, u"q1");
  // The reference becomes zero-based with both corners included: B2:D6 gives columns 1 to 3 and
  // rows 1 to 5.
  EXPECT_EQ(t.Ref.Col1, 1);
  EXPECT_EQ(t.Ref.Row1, 1);
  EXPECT_EQ(t.Ref.Col2, 3);
  EXPECT_EQ(t.Ref.Row2, 5);
  EXPECT_EQ(t.tableType, wb::ST_TableType_::queryTable);
  EXPECT_EQ(t.totalsRowCount, 1);
  // kTable says nothing about header rows, so this 1 is the default. The second table writes
  // headerRowCount="0", and the check further down shows that a stated zero is not mistaken for an
  // absent value.
  EXPECT_EQ(t.headerRowCount, 1);
  // The format index is kept as text, as dataDxfId is below, so it is compared with a string and
  // not with a number.
  EXPECT_EQ(t.headerRowDxfId, u"4");
  EXPECT_EQ(t.connectionId, 2);
  // The filter's own range B2:D5, zero-based last row 4, and not the table's, whose last row is 5.
  EXPECT_EQ(t.AutoFilter.Ref.Row2, 4);
  ASSERT_EQ(t.AutoFilter.Columns.Count(), 1);
  EXPECT_EQ(t.AutoFilter.Columns.GetItems(0)->colId, 1);
  ASSERT_EQ(t.SortState.SortConditions.Count(), 1);
  EXPECT_TRUE(t.SortState.SortConditions.GetItems(0)->descending);
  ASSERT_EQ(t.Columns.Count(), 3);
  EXPECT_EQ(t.Columns.GetItems(0)->totalsRowLabel, u"Total");
  EXPECT_EQ(t.Columns.GetItems(0)->queryTableFieldId, 1);
  const wb::TXc12TableColumn& qty = *t.Columns.GetItems(1);
  EXPECT_EQ(qty.totalsRowFunction, wb::ST_TotalsRowFunction_::sum);
  EXPECT_EQ(qty.dataDxfId, u"5");
  EXPECT_EQ(qty.TotalsRowFormula.Text, u"SUBTOTAL(109,[Qty])");
  // Array is false here because the totalsRowFormula element has no array attribute. The
  // calculated column below sets array="1" and must come out true.
  EXPECT_FALSE(qty.TotalsRowFormula.Array);
  const wb::TXc12TableColumn& twice = *t.Columns.GetItems(2);
  EXPECT_EQ(twice.Name, u"Twice\nQty");
  EXPECT_EQ(twice.uniqueName, u"u3");
  EXPECT_TRUE(twice.CalculatedColumnFormula.Array);
  EXPECT_EQ(twice.CalculatedColumnFormula.Text, u"Sales[[#This Row],[Qty]]*2");
  EXPECT_EQ(twice.XmlColumnPr.mapId, 1);
  EXPECT_EQ(twice.XmlColumnPr.xpath, u"/r/q");
  EXPECT_EQ(t.StyleInfo.name, u"TableStyleMedium2");
  EXPECT_TRUE(t.StyleInfo.showLastColumn);
  EXPECT_TRUE(t.StyleInfo.showRowStripes);
  EXPECT_FALSE(t.StyleInfo.showFirstColumn);
  // The query table hangs on the table and not on the sheet: it is reached through table1.xml's
  // own relationships. ASSERT, because the lines below take the first item of its tree.
  ASSERT_FALSE(t.QueryTable.IsEmpty());
  EXPECT_EQ(t.QueryTable.Root()->GetItem(0)->Attributes.GetValue(u"name"), u"Q");
  EXPECT_NE(t.QueryTable.Root()->GetItem(0)->Find(u"queryTableRefresh", false), nullptr);

  const wb::TXc12Table& t2 = *tables.GetItems(1);
  EXPECT_EQ(t2.headerRowCount, 0);
  EXPECT_FALSE(t2.totalsRowShown);
  EXPECT_TRUE(t2.QueryTable.IsEmpty());
  // Tables and query tables are read, so they are no longer kept as unknown parts.
  for (const std::string& n : b.KeptNames()) EXPECT_EQ(n.find("table"), std::string::npos) << n;
}

TEST(XlsxSheetParts, PivotTablesFindTheirCache) {
  // The percent sign marks where the cache id goes. It must stay the first one in the text, since
  // withCache replaces the first it finds.
  const std::string pivot =
      R"(<pivotTableDefinition xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" name="P" cacheId="%"><location ref="A3:B7"/></pivotTableDefinition>)";
  // Builds the same workbook around a pivot table that asks for the given cache id. The workbook's
  // own cache keeps id 5, and the pivot table part has no relationship to it, so the id is all
  // that can join the two.
  auto withCache = [&](const std::string& cacheId) {
    Pkg p;
    p.SheetRels = Rel("rId3", "pivotTable", "../pivotTables/pivotTable1.xml");
    std::string part = pivot;
    part.replace(part.find('%'), 1, cacheId);
    p.More = {{"xl/pivotTables/pivotTable1.xml", part},
              {"xl/pivotCache/pivotCacheDefinition1.xml",
               std::string("<pivotCacheDefinition") + kMainNs +
                   R"( recordCount="0"><cacheSource type="worksheet"/></pivotCacheDefinition>)"}};
    p.Workbook = R"(<pivotCaches><pivotCache cacheId="5" r:id="rId7"/></pivotCaches>)";
    // Uses rId7 because Zip already gives rId1 to the sheet in the same relationships part, and
    // ids must not repeat there.
    p.BookRels = Rel("rId7", "pivotCacheDefinition", "pivotCache/pivotCacheDefinition1.xml");
    return p.Zip();
  };
  struct Case {
    const char* name;
    std::string cacheId;
    bool linked;
  };
  const Case cases[] = {{"a matching cache id", "5", true}, {"no cache of that id", "6", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Book b;
    b.Load(withCache(c.cacheId));
    ASSERT_EQ(b.W().PivotTables.Count(), 1);
    const wb::TXLSPivotTable& t = *b.W().PivotTables.GetItems(0);
    EXPECT_EQ(t.DOM.Root()->GetItem(0)->Attributes.GetValue(u"name"), u"P");
    ASSERT_EQ(b.M().Workbook->PivotCaches.Count(), 1);
    wb::TXLSPivotCacheDefinition* cache = b.M().Workbook->PivotCaches.GetItems(0);
    // The pointer itself is compared: a linked table shares the workbook's definition. With id 6
    // the table is still read but points to nothing, and the cache stays in the workbook with a
    // use count of 0.
    EXPECT_EQ(t.CacheDefinition, c.linked ? cache : nullptr);
    EXPECT_EQ(cache->UseCount, c.linked ? 1 : 0);
  }
}

// A drawing of two pictures that show the same image part, a GIF picture and a chart.
Pkg WithDrawing(bool chartsheet) {
  // For a chartsheet the views stand where a worksheet has its cells; the drawing behind them is
  // the same. Tests change the result afterwards, and one reaches the drawing part as More[0], so
  // that entry has to stay first.
  Pkg p;
  p.Chartsheet = chartsheet;
  p.Sheet =
      chartsheet
          ? R"(<sheetViews><sheetView zoomScale="80" workbookViewId="0" zoomToFit="1"/></sheetViews><drawing r:id="rId1"/>)"
          : R"(<sheetData/><drawing r:id="rId1"/>)";
  p.SheetRels = Rel("rId1", "drawing", "../drawings/drawing1.xml");
  // rId1 and rId2 are separate relationships with the same target, so sharing must be recognised
  // by the part and not by the relationship id. The images hold little more than a file signature:
  // these tests look at storage, not at pixels.
  p.More = {{"xl/drawings/drawing1.xml",
             DrawingXml(Picture(2, "rId1") + Picture(3, "rId2") + Picture(4, "rId3") + ChartFrame(5, "rId4"))},
            {"xl/drawings/_rels/drawing1.xml.rels",
             std::string(kRelNs) + Rel("rId1", "image", "../media/image1.png") +
                 Rel("rId2", "image", "../media/image1.png") + Rel("rId3", "image", "../media/picture.gif") +
                 Rel("rId4", "chart", "../charts/chart1.xml") + "</Relationships>"},
            {"xl/media/image1.png", std::string("\x89PNG\r\n\x1a\n", 8)},
            {"xl/media/picture.gif", "GIF89a"},
            {"xl/charts/chart1.xml", LineChart("S!$B$2:$B$6")}};
  return p;
}

TEST(XlsxSheetParts, DrawingsAndTheirImages) {
  for (bool chartsheet : {false, true}) {
    SCOPED_TRACE(chartsheet ? "chartsheet" : "worksheet");
    Book b;
    b.Load(WithDrawing(chartsheet).Zip());
    EXPECT_EQ(b.W().IsChartsheet, chartsheet);
    const wb::TXc12GraphicImages& images = b.M().Graphics->Images;
    // Three pictures but two image parts. ASSERT, because the checks that follow read both
    // entries.
    ASSERT_EQ(images.Count(), 2);
    // One image part used twice is stored once with two uses.
    EXPECT_EQ(images.GetItems(0)->Name, u"xl/media/image1.png");
    EXPECT_EQ(images.GetItems(0)->RefCount, 2);
    EXPECT_EQ(images.GetItems(0)->ImageType, wb::xitPng);
    EXPECT_EQ(images.GetItems(0)->Data.size(), 8u);
    EXPECT_EQ(images.GetItems(0)->OwnerId, u"xl/drawings/drawing1.xml");
    // An image type the store has no kind for keeps its own name (and so its extension).
    EXPECT_EQ(images.GetItems(1)->Name, u"xl/media/picture.gif");
    EXPECT_EQ(images.GetItems(1)->ImageType, wb::xitUnknown);
    EXPECT_EQ(images.GetItems(1)->RelationshipId, u"rId3");
    // The three pictures and the chart are in the sheet's drawing document, each picture showing
    // its stored image.
    auto* doc = dynamic_cast<ooxml::sheetdrawing::TXPGDocXLSXDrawing*>(b.W().Drawing.get());
    ASSERT_NE(doc, nullptr);
    std::vector<wb::TXLSAnchorInfo> anchors;
    doc->GetAnchors(anchors);
    ASSERT_EQ(anchors.size(), 4u);
    // Filled by the loop in anchor order, which follows the order of the objects in the drawing
    // part: ids 2, 3 and 4, then the chart at index 3.
    const wb::TXc12GraphicImage* shown[3] = {};
    for (int i = 0; i < 3; ++i) {
      wb::TXLSAnchorMarker from, to;
      wb::TXc12GraphicImage* image = nullptr;
      EXPECT_TRUE(anchors[i].PictureWithBlip);
      ASSERT_TRUE(doc->GetPictureAnchor(anchors[i].Element, from, to, image));
      shown[i] = image;
    }
    // Pointers into the image store are compared. The first two pictures must give the same
    // object, not two images with equal bytes, or the use count of 2 would not describe what the
    // drawing shows.
    EXPECT_EQ(shown[0], images.GetItems(0));
    EXPECT_EQ(shown[1], images.GetItems(0));
    EXPECT_EQ(shown[2], images.GetItems(1));
    EXPECT_TRUE(anchors[3].Chart);
    ASSERT_NE(anchors[3].ChartRef, nullptr);
    // Nothing of the drawing is kept besides: it is all in the document.
    for (const std::string& n : b.KeptNames()) EXPECT_EQ(n.find("drawing"), std::string::npos) << n;
  }
}

TEST(XlsxSheetParts, WithoutDrawingBindingsTheDrawingIsKeptWhole) {
  // An empty loader in place of the registered one: nothing turns the drawing part into a
  // document, so it has to be carried along as raw parts. That is the reverse of the test above,
  // where no kept name may contain "drawing".
  Book b{ooxml::TXlsxDrawingLoader()};
  b.Load(WithDrawing(false).Zip());
  EXPECT_EQ(b.M().Graphics->Images.Count(), 0);
  const std::vector<std::string> kept = b.KeptNames();
  // The drawing and the parts it refers to are looked for. The image and the chart are reached
  // through the drawing's relationships, so they would be lost if the drawing were kept without
  // its children.
  for (const char* part : {"drawing1.xml", "image1.png", "chart1.xml"}) {
    bool found = false;
    for (const std::string& n : kept) found = found || n.find(part) != std::string::npos;
    EXPECT_TRUE(found) << part;
  }
}

// The worksheet's drawing interface over the drawing document of a read sheet: it lists the
// pictures, text boxes, shapes, word art and charts the part holds; a chart series changed through
// it is changed in the sheet's drawing document, which writes it out so; a picture added through it
// goes into that document and the picture shared by two anchors is written once.
TEST(XlsxSheetParts, TheWorksheetDrawingInterfaceRunsOnTheReadDocument) {
  // One object of each kind the interface lists, and a second picture on the same image. The ids
  // are out of order, with 1500 far above the rest, so that a plain count of the objects could not
  // pass for the highest id.
  Pkg p;
  p.Sheet = R"(<sheetData/><drawing r:id="rId1"/>)";
  p.SheetRels = Rel("rId1", "drawing", "../drawings/drawing1.xml");
  p.More = {
      {"xl/drawings/drawing1.xml",
       DrawingXml(Picture(2, "rId1") + Shape(7, "rect", true, "A note") + ChartFrame(8, "rId2") +
                  Shape(9, "ellipse", false, "Text in an ellipse") + WordArt(3) + Picture(1500, "rId1"))},
      {"xl/drawings/_rels/drawing1.xml.rels", std::string(kRelNs) + Rel("rId1", "image", "../media/image1.png") +
                                                  Rel("rId2", "chart", "../charts/chart1.xml") + "</Relationships>"},
      {"xl/media/image1.png", std::string("\x89PNG\r\n\x1a\n", 8)},
      {"xl/charts/chart1.xml", LineChart("S!$B$2:$B$6")}};
  Book b;
  b.Load(p.Zip());
  wb::TXLSDrawing& d = *b.X().GetItem(0)->GetDrawing();
  ASSERT_NE(d.GetDocument(), nullptr);
  EXPECT_EQ(d.Images.Count(), 2);
  // The two shapes are told apart by their text box flag, not by whether they hold text: the
  // ellipse has text and still counts under Shapes.
  EXPECT_EQ(d.TextBoxes.Count(), 1);
  EXPECT_EQ(d.Shapes.Count(), 1);
  EXPECT_EQ(d.WordArts.Count(), 1);
  ASSERT_EQ(d.Charts.Count(), 1);
  // This is the highest id in use, not one beyond it: with ids 2, 7, 8, 9, 3 and 1500 it holds
  // 1500.
  EXPECT_EQ(d.NextId, 1500);

  // Both pictures show the one stored image, where the part places them.
  const wb::TXc12GraphicImages& images = b.M().Graphics->Images;
  ASSERT_EQ(images.Count(), 1);
  wb::TXLSAnchorMarker from, to;
  wb::TXc12GraphicImage* image = nullptr;
  // Items hands out a general element type, hence the cast to the picture class. It holds because
  // this list is the one for images.
  ASSERT_TRUE(static_cast<wb::TXLSDrawingImage*>(d.Images.Items.GetItem(0))->GetPlacement(from, to, image));
  EXPECT_EQ(image, images.GetItems(0));
  EXPECT_EQ(from.Col, 1);
  EXPECT_EQ(from.Row, 2);
  EXPECT_EQ(to.Col, 3);
  EXPECT_EQ(to.ColOff, 12700);
  EXPECT_EQ(to.RowOff, 25400);

  // The chart's one series, changed through the interface.
  auto* chart = static_cast<ooxml::chart::TXPGDocXLSXChart*>(
      static_cast<wb::TXLSDrawingChart*>(d.Charts.Items.GetItem(0))->ChartRef);
  // Tested before the steps below follow the chart space down to its series, through pointers that
  // are used without further checks.
  ASSERT_NE(chart, nullptr);
  const ooxml::chart::TCT_PlotArea& plot = *chart->GetChartSpace()->chart->plotArea;
  ASSERT_EQ(plot.charts.Count(), 1);
  EXPECT_EQ(plot.charts.NameAt(0), u"c:lineChart");
  auto* line = dynamic_cast<ooxml::chart::TCT_LineChart*>(plot.charts.GetItems(0));
  ASSERT_NE(line, nullptr);
  ASSERT_EQ(line->shared->ser.Count(), 1);
  ooxml::chart::TCT_LineSer& series = *line->shared->ser[0];
  EXPECT_EQ(series.shared->tx->strRef->f, u"S!B1");
  EXPECT_EQ(series.cat->strRef->f, u"S!$A$2:$A$6");
  EXPECT_EQ(series.val->numRef->f, u"S!$B$2:$B$6");
  // Changes the series in place. Nothing is handed back to the sheet, so the new range can reach
  // the saved chart part only if the interface works on the sheet's own document and not on a
  // copy.
  series.val->numRef->f = u"S!$C$2:$C$6";

  // A picture added on top.
  const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0,
                                         13,   'I', 'H', 'D', 'R',  0,    0,    0,    2, 0, 0,
                                         0,    3,   8,   6,   0,    0,    0,    0,    0, 0, 0};
  // Points at the bytes of png, which is declared in the test body and stays valid until the end
  // of the test.
  wb::TPointerMemoryStream added(png.data(), static_cast<std::int64_t>(png.size()));
  ASSERT_NE(d.AddImage(u"dot.png", added, wb::TXLSImageAnchor{4, 4, 6, 8, 0, 0, 0.5, 0.5}), nullptr);
  EXPECT_EQ(d.Images.Count(), 3);

  // The sheet's drawing document, written: the changed reference, each image part once.
  auto* doc = dynamic_cast<ooxml::sheetdrawing::TXPGDocXLSXDrawing*>(b.W().Drawing.get());
  ASSERT_NE(doc, nullptr);
  // Both sides are brought to the interface type before comparing, so that the question is whether
  // they are the same object, the one the sheet owns.
  EXPECT_EQ(static_cast<wb::IXLSDrawingDocument*>(doc), d.GetDocument());
  // Declared outside the block below because its bytes are read after the package object is gone.
  io::TMemoryStream out;
  {
    // A package of its own, with just enough in it for the drawing: an empty workbook item and an
    // empty sheet item that the drawing can be attached to. The parts checked afterwards are thus
    // written by SaveToPackage and not by a workbook save.
    ooxml::TOPC_XLSX package;
    package.OpenWrite(out, false);
    io::TMemoryStream empty;
    package.WriteItem(package.CreateWorkbook(), empty);
    ooxml::TOPCItem* sheet = package.CreateWorksheet(1);
    package.WriteItem(sheet, empty);
    // The image store belongs to the manager and outlives a single package, so its record of what
    // has been written is reset before the document goes into this new one.
    b.M().Graphics->ResetWritten();
    ASSERT_NE(doc->SaveToPackage(package, sheet, 1), nullptr);
    package.Close();
  }
  const std::string written(out.Bytes().begin(), out.Bytes().end());
  const auto parts = opc_testing::ReadZip(written);
  std::vector<std::string> media;
  for (const auto& [name, bytes] : parts)
    if (name.rfind("xl/media/", 0) == 0) media.push_back(name);
  // Three pictures but two media parts: the two read from the file share the first, and the added
  // one has the second.
  EXPECT_EQ(media, (std::vector<std::string>{"xl/media/image1.png", "xl/media/image2.png"}));
  ASSERT_EQ(parts.count("xl/charts/chart1.xml"), 1u);
  EXPECT_NE(parts.at("xl/charts/chart1.xml").find("<c:f>S!$C$2:$C$6</c:f>"), std::string::npos);
  const std::string& drawing = parts.at("xl/drawings/drawing1.xml");
  for (const char* object :
       {"name=\"Shape 7\"", "name=\"Shape 9\"", "name=\"WordArt\"", "name=\"Picture 1500\"", "name=\"Chart 8\""})
    EXPECT_NE(drawing.find(object), std::string::npos) << object;
  int pictures = 0;
  // The search text ends with the closing bracket, so end tags and longer element names starting
  // with "pic" are not counted. Each search resumes one character after the last hit.
  for (std::size_t at = drawing.find("<xdr:pic>"); at != std::string::npos; at = drawing.find("<xdr:pic>", at + 1))
    ++pictures;
  EXPECT_EQ(pictures, 3);
}

// Reads a chartsheet, checks the fields, saves it and looks at the text written. The second case
// fills the sheet's settings. The first has none, so that it shows the defaults and that the save
// invents no page setup or sheet properties.
TEST(XlsxSheetParts, Chartsheets) {
  struct Case {
    const char* name;
    std::string xml;
    int views;
    int zoom;
    bool zoomToFit;
  };
  // The number of views also marks the case in the checks below: c.views == 2 stands for the sheet
  // with all the settings. A new case with two views would have to carry the same settings.
  const Case cases[] = {
      {"without views the sheet keeps its default view", R"(<drawing r:id="rId1"/>)", 1, 100, false},
      {"views replace the default",
       R"(<sheetPr codeName="Chart1" published="0"><tabColor rgb="FF00B050"/></sheetPr><sheetViews><sheetView zoomScale="80" workbookViewId="0" zoomToFit="1" tabSelected="1"/>)"
       R"(<sheetView workbookViewId="1"/></sheetViews><sheetProtection password="CC1A" algorithmName="SHA-512" )"
       R"(hashValue="aGFzaA==" saltValue="c2FsdA==" spinCount="100000" content="1" objects="1"/>)"
       R"(<pageMargins left="0.5" right="0.5" top="1" bottom="1" header="0.3" footer="0.3"/>)"
       R"(<pageSetup paperSize="8" orientation="landscape" blackAndWhite="1" copies="2"/>)"
       R"(<headerFooter><oddHeader>&amp;CChart</oddHeader></headerFooter><drawing r:id="rId1"/>)",
       2, 80, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pkg p = WithDrawing(true);
    p.Sheet = c.xml;
    Book b;
    b.Load(p.Zip());
    const wb::TXc12DataWorksheet& w = b.W();
    EXPECT_TRUE(w.IsChartsheet);
    // A sheet starts out with one default view at 100 percent. The two views of the file must take
    // its place: adding them to it would give 3.
    ASSERT_EQ(w.SheetViews.Count(), c.views);
    EXPECT_EQ(w.SheetViews.GetItem(0)->zoomScale, c.zoom);
    EXPECT_EQ(w.SheetViews.GetItem(0)->zoomToFit, c.zoomToFit);
    if (c.views == 2) {
      EXPECT_TRUE(w.SheetViews.GetItem(0)->tabSelected);
      EXPECT_EQ(w.SheetViews.GetItem(1)->workbookViewId, 1);
      EXPECT_EQ(w.SheetPr.codeName, u"Chart1");
      EXPECT_FALSE(w.SheetPr.published);
      EXPECT_EQ(w.SheetPr.tabColor.RGB, 0xFF00B050u);
      // The attribute is hexadecimal text: "CC1A" is the number 0xCC1A, and it is written back
      // below as the same four digits.
      EXPECT_EQ(w.SheetProtection.password, 0xCC1A);
      EXPECT_TRUE(w.SheetProtection.objects);
      // A chartsheet's protection has a content attribute where a worksheet's has sheet. It is
      // read into the same flag, and the save must turn it back into content="1", which is checked
      // below.
      EXPECT_TRUE(w.SheetProtection.sheet);
      EXPECT_EQ(w.SheetProtection.algorithmName, u"SHA-512");
      EXPECT_EQ(w.SheetProtection.spinCount, 100000);
      EXPECT_DOUBLE_EQ(w.PageMargins.left, 0.5);
      EXPECT_EQ(w.HeaderFooter.oddHeader, u"&CChart");
      EXPECT_EQ(w.PageSetup.paperSize, 8);
      EXPECT_EQ(w.PageSetup.orientation, wb::ST_Orientation_::landscape);
      EXPECT_TRUE(w.PageSetup.blackAndWhite);
      EXPECT_EQ(w.PageSetup.copies, 2);
    }
    // The protection goes through a save whole (without content the chart would open editable), and
    // the page setup (paper, orientation) with it; a sheet without one gets none.
    std::string saved;
    // Ending in ".xml" picks the sheet part and passes over its relationships, whose name ends in
    // ".xml.rels".
    for (const auto& [name, bytes] : opc_testing::ReadZip(b.Save()))
      if (name.find("chartsheets/") != std::string::npos && name.ends_with(".xml")) saved = bytes;
    const std::size_t setup = saved.find("<pageSetup");
    EXPECT_EQ(setup != std::string::npos, c.views == 2) << saved;
    if (c.views == 2) {
      // Cuts the start tag from "<pageSetup" up to its first ">", so an attribute of some other
      // element can not satisfy the search. This relies on the values holding no raw ">".
      const std::string element = saved.substr(setup, saved.find('>', setup) - setup);
      for (const char* attr :
           {R"(paperSize="8")", R"(orientation="landscape")", R"(blackAndWhite="1")", R"(copies="2")"})
        EXPECT_NE(element.find(attr), std::string::npos) << attr << " in " << element;
    }
    // A chart sheet kept from publishing says so again; one published (the default) says nothing.
    const std::size_t pr = saved.find("<sheetPr");
    ASSERT_EQ(pr != std::string::npos, c.views == 2) << saved;
    if (c.views == 2) {
      const std::string element = saved.substr(pr, saved.find('>', pr) - pr);
      for (const char* attr : {R"(published="0")", R"(codeName="Chart1")"})
        EXPECT_NE(element.find(attr), std::string::npos) << attr << " in " << element;
    }
    if (c.views == 2) {
      const std::size_t at = saved.find("<sheetProtection");
      // ASSERT, because substr throws when it is given npos as its start.
      ASSERT_NE(at, std::string::npos) << saved;
      const std::string element = saved.substr(at, saved.find('>', at) - at);
      for (const char* attr : {R"(password="CC1A")", R"(algorithmName="SHA-512")", R"(hashValue="aGFzaA==")",
                               R"(saltValue="c2FsdA==")", R"(spinCount="100000")", R"(content="1")", R"(objects="1")"})
        EXPECT_NE(element.find(attr), std::string::npos) << attr << " in " << element;
    }
    // A chartsheet has no cells.
    w.Cells->BeginIterate(0);
    EXPECT_FALSE(w.Cells->IterNext());
  }
}

// A chart sheet holds a drawing whatever became of its chart: one read without any (none in the
// file, its chart frame naming no chart, its drawing part damaged) was saved without the drawing
// element its part must hold, which readers refuse.
TEST(XlsxSheetParts, AChartSheetIsSavedWithItsDrawing) {
  struct Case {
    const char* name;
    Pkg package;
  };
  std::vector<Case> cases = {{"no drawing", {}}, {"a frame naming no chart", WithDrawing(true)}};
  // This case is a chartsheet with a view and nothing else: no drawing element, no relationships,
  // no further parts. The save has to make up the drawing from nothing.
  cases[0].package.Chartsheet = true;
  cases[0].package.Sheet = R"(<sheetViews><sheetView workbookViewId="0"/></sheetViews>)";
  // Replaces the text of drawing1.xml, the first entry of More. The drawing's relationships end at
  // rId4, so rId9 leads to no chart.
  cases[1].package.More[0].second = DrawingXml(ChartFrame(5, "rId9"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Book b;
    b.Load(c.package.Zip());
    EXPECT_TRUE(b.W().IsChartsheet);
    const std::string written = b.Save();
    for (const std::string& fault : opc_testing::CheckPackage(written)) ADD_FAILURE() << fault;
    const auto entries = opc_testing::ReadZip(written);
    const std::string& sheet = entries.at("xl/chartsheets/sheet1.xml");
    const std::size_t at = sheet.find("<drawing r:id=\"");
    // Reports the failure and goes on with the next case. An ASSERT here would leave the test and
    // hide what the second case does.
    if (at == std::string::npos) {
      ADD_FAILURE() << "no drawing: " << sheet;
      continue;
    }
    // Skips past the opening quote, so that the next quote ends the id. From <drawing
    // r:id="rId1"/> this takes rId1, which must then be found in the sheet's relationships.
    const std::size_t from = at + std::string("<drawing r:id=\"").size();
    const std::string id = sheet.substr(from, sheet.find('"', from) - from);
    const std::string& rels = entries.at("xl/chartsheets/_rels/sheet1.xml.rels");
    EXPECT_NE(rels.find("Id=\"" + id + "\""), std::string::npos) << rels;
    EXPECT_NE(rels.find("drawings/drawing1.xml"), std::string::npos) << rels;
    // The root element of a drawing part. It must be there even when the sheet was read without a
    // drawing, so that the relationship does not lead to an empty part.
    EXPECT_NE(entries.at("xl/drawings/drawing1.xml").find("wsDr"), std::string::npos);
  }
}

// A sheet's tab colour goes through a save as the file has it: a sheet properties element without
// one gave the sheet the automatic colour, which the save then wrote as <tabColor auto="1"/>.
TEST(XlsxSheetParts, TabColourKeptOrLeftOut) {
  struct Case {
    const char* name;
    bool chartsheet;
    std::string sheetPr;
    // Tells "no element" ("-") apart from the automatic colour, which is an element of its own
    // (auto="1"). Mixing up these two is what the test guards against.
    std::string saved;  // the attributes of the save's tabColor, "-" for none
  };
  const Case cases[] = {
      {"worksheet without sheetPr", false, "", "-"},
      {"worksheet whose sheetPr has no colour", false, R"(<sheetPr filterMode="1"/>)", "-"},
      {"worksheet with the automatic colour", false, R"(<sheetPr><tabColor auto="1"/></sheetPr>)", R"(auto="1")"},
      {"worksheet with a theme colour", false, R"(<sheetPr><tabColor theme="4"/></sheetPr>)", R"(theme="4")"},
      {"chart sheet whose sheetPr has no colour", true, R"(<sheetPr codeName="Chart1"/>)", "-"},
      {"chart sheet with the automatic colour", true, R"(<sheetPr><tabColor auto="1"/></sheetPr>)", R"(auto="1")"},
      {"chart sheet with an RGB colour", true, R"(<sheetPr><tabColor rgb="FF00B050"/></sheetPr>)", R"(rgb="FF00B050")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pkg p = WithDrawing(c.chartsheet);
    // The sheet properties go in front because the format wants sheetPr as the first child of the
    // sheet element, for worksheets and chartsheets alike.
    p.Sheet = c.sheetPr + p.Sheet;
    Book b;
    b.Load(p.Zip());
    std::string saved;
    for (const auto& [name, bytes] : opc_testing::ReadZip(b.Save()))
      if ((name.starts_with("xl/worksheets/") || name.starts_with("xl/chartsheets/")) && name.ends_with(".xml"))
        saved = bytes;
    const std::size_t at = saved.find("<tabColor ");
    // The text searched for is ten characters long, its space included, so at + 10 is where the
    // attributes begin. <tabColor theme="4"/> gives theme="4", and with no such element the result
    // is "-".
    const std::string tab = at == std::string::npos ? "-" : saved.substr(at + 10, saved.find("/>", at) - at - 10);
    // Cuts off trailing spaces, so a save that leaves a space before "/>" compares equal to one
    // that does not.
    EXPECT_EQ(tab.substr(0, tab.find_last_not_of(' ') + 1), c.saved) << saved;
  }
}

// The workbooks of three producers (fixtures/make_parts_fixtures.py): every note gets its author
// and its shape with the anchor the VML part gives (read here from the part's text), tables keep
// their totals row, LibreOffice's pivot table finds its cache, chart sheets stand in their place.
TEST(XlsxSheetParts, ProducersWorkbooks) {
  struct Case {
    const char* file;
    std::vector<std::u16string> sheets;  // "*" marks a chart sheet
    // One entry for each note of the first sheet, in the order of the notes, and not the list of
    // distinct authors. That is why LibreOffice's single blank author stands here twice.
    std::vector<std::u16string> authors;
    std::vector<std::u16string> tables;  // of the first sheet, each with a totals row
    int pivots;                          // pivot tables of the last sheet
  };
  const Case cases[] = {
      {"parts.openpyxl.xlsx", {u"Data", u"*Prices"}, {u"Ann", u"Bo"}, {u"Sales"}, 0},
      // LibreOffice writes one blank author for all notes.
      {"parts.libreoffice.xlsx", {u"Data", u"Prices", u"Pivot"}, {u" ", u" "}, {u"Sales", u"Stock"}, 1},
      {"parts.libxlsxwriter.xlsx", {u"Data", u"*Trend", u"Other"}, {u"Ann", u"Bo"}, {u"Stock"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string zip = opc_testing::ReadFile(std::string(THC_XLSX_TESTS) + "/fixtures/" + c.file);
    // Stops here when the fixture could not be read or is empty, before the later checks fail for
    // a less obvious reason.
    ASSERT_FALSE(zip.empty());
    Book b;
    b.Load(zip);
    wb::TXc12DataWorksheets& sheets = *b.M().Worksheets;
    ASSERT_EQ(sheets.Count(), static_cast<int>(c.sheets.size()));
    for (int i = 0; i < sheets.Count(); ++i) {
      // The star is a mark of this table and not part of the sheet's name, so it is cut off before
      // the names are compared.
      const bool chart = c.sheets[i][0] == u'*';
      EXPECT_EQ(sheets.GetItem(i)->Name, chart ? c.sheets[i].substr(1) : c.sheets[i]);
      EXPECT_EQ(sheets.GetItem(i)->IsChartsheet, chart);
    }
    // The anchors the VML part holds, in order, read from its text.
    std::vector<std::string> anchors;
    for (const auto& [name, bytes] : opc_testing::ReadZip(zip)) {
      if (name.find(".vml") == std::string::npos) continue;
      for (std::size_t p = bytes.find("Anchor>"); p != std::string::npos; p = bytes.find("Anchor>", p + 7))
        if (bytes[p - 1] != '/') anchors.push_back(bytes.substr(p + 7, bytes.find('<', p) - p - 7));
    }
    const wb::TXc12DataWorksheet& data = *sheets.GetItem(0);
    const wb::TXc12Comments& notes = data.Comments;
    // Besides checking the number of notes, this keeps c.authors[i] in the loop below within its
    // bounds.
    ASSERT_EQ(notes.Count(), static_cast<int>(c.authors.size()));
    for (int i = 0; i < notes.Count(); ++i) {
      const wb::TXc12Comment& n = *notes.GetItems(i);
      ASSERT_NE(n.Author, nullptr);
      EXPECT_EQ(n.Author->Name, c.authors[i]);
      EXPECT_NE(n.Shape, nullptr) << i;
      if (anchors.size() != static_cast<std::size_t>(notes.Count())) continue;
      std::string mine;
      for (int k = 0; k < 8; ++k) mine += (k ? "," : "") + std::to_string(n.Anchor[k]);
      std::string theirs = anchors[static_cast<std::size_t>(i)];
      std::erase(theirs, ' ');
      EXPECT_EQ(mine, theirs) << i;
    }
    // Every note shape went to its note.
    for (const std::u16string& left : VmlChildren(data))
      EXPECT_FALSE(left.size() >= 6 && left.substr(left.size() - 6) == u":shape") << core::utf16_to_utf8(left);
    // The table names are indexed by the same loop variable as the tables, so the counts have to
    // agree first.
    ASSERT_EQ(data.Tables.Count(), static_cast<int>(c.tables.size()));
    for (int i = 0; i < data.Tables.Count(); ++i) {
      EXPECT_EQ(data.Tables.GetItems(i)->displayName, c.tables[i]);
      EXPECT_EQ(data.Tables.GetItems(i)->totalsRowCount, 1);
    }
    // The pivot table is looked for on the last sheet, so a fixture with pivot tables must have
    // them there. The count is also checked when it is 0, which shows that the other producers'
    // files yield none.
    const wb::TXc12DataWorksheet& last = *sheets.GetItem(sheets.Count() - 1);
    ASSERT_EQ(last.PivotTables.Count(), c.pivots);
    if (c.pivots) {
      // Must hold before the use count is read through the pointer. A count of 1 means that this
      // one table is the cache's single user.
      ASSERT_NE(last.PivotTables.GetItems(0)->CacheDefinition, nullptr);
      EXPECT_EQ(last.PivotTables.GetItems(0)->CacheDefinition->UseCount, 1);
    }
  }
}

}  // namespace
