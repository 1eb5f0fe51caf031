/*
 * Tests the manager object that workbook readers and writers share: its events, its cell cursor,
 * document dates, lookups and the package parts kept between a read and a write. A fixture gives
 * its tests a fresh manager with its parts created. The package tests put a fake in place of the
 * real package: CollectUnreadParts takes prepared parts from it and sorts them by parent, and the
 * write calls hand them back to be recorded. The save-date tests install a virtual clock, so their
 * results do not depend on the day they run.
 */
#include "workbook/manager.h"

#include <gtest/gtest.h>

#include <chrono>

#include "core/clock.h"
#include "core/testing/time_zone.h"
#include "core/unicode.h"
#include "workbook/format_settings.h"
#include "workbook/testing/cell_printers.h"
#include "xml/xml_values.h"

namespace workbook {
namespace {

// The member order matters: errors and factory are built before the manager that receives their
// addresses, and destroyed after it.
struct ManagerFixture : ::testing::Test {
  TXLSErrorManager errors;
  TXc12DataClassFactory factory;
  TXc12Manager m{&factory, &errors};
  ManagerFixture() { m.CreateParts(); }
};

TEST_F(ManagerFixture, BookPrefix) {
  // Without a file name there is no prefix. Otherwise the brackets go round what follows the last
  // separator, whether it is a slash or a backslash.
  EXPECT_EQ(m.GetBookPrefix(), u"");
  m.Filename = u"C:\\a\\b.xlsx";
  EXPECT_EQ(m.GetBookPrefix(), u"C:\\a\\[b.xlsx]");
  m.Filename = u"/tmp/r.xls";
  EXPECT_EQ(m.GetBookPrefix(), u"/tmp/[r.xls]");
}

TEST_F(ManagerFixture, ProgressWithZeroTotalFiresOnlyBeginAndEnd) {
  std::vector<std::pair<TXLSProgressState, double>> seen;
  m.OnProgress = [&](TXLSProgressType, TXLSProgressState s, double v) { seen.emplace_back(s, v); };
  // A total of 0 allows no fraction, so WorkProgress stays silent instead of dividing by zero.
  m.BeginProgress(xptCompileFormulas, 0);
  m.WorkProgress(1);
  m.EndProgress();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, xpsBegin);
  EXPECT_EQ(seen[1].first, xpsEnd);
  seen.clear();
  m.BeginProgress(xptCompileFormulas, 4);
  m.WorkProgress(1);
  // Begin and one step have fired; EndProgress has not been called. One of four gives the fraction
  // 0.25.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_DOUBLE_EQ(seen[1].second, 0.25);
  EXPECT_EQ(m.ProgressType, xptCompileFormulas);
}

// A reader hands every cell it reads to the read event: to the handler when one is set, and without
// one the read goes on.
TEST_F(ManagerFixture, ReadCellsReachTheHandlerWhenOneIsSet) {
  EXPECT_NO_THROW(m.DoReadCell());
  std::vector<std::pair<int, int>> seen;
  m.OnReadCell = [&](TXLSEventCell* e) {
    // The handler receives the manager's own cell object, not a new one, so it has to copy what it
    // wants to keep after the event, as the next line does.
    EXPECT_EQ(e, m.EventCell.get());
    seen.emplace_back(e->Col, e->Row);
  };
  m.EventCell->Col = 3;
  m.EventCell->Row = 7;
  m.DoReadCell();
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{3, 7}}));
}

TEST_F(ManagerFixture, DirectWriteWalksColumnsThenNextRow) {
  std::vector<std::pair<int, int>> asked;
  m.OnWriteCell = [&](TXLSEventCell* e) { asked.emplace_back(e->Col, e->Row); };
  TXLSEventCell& e = *m.EventCell;
  // Rows 0 and 1 with columns 0 to 255 make 2 x 256 = 512 cells to ask for.
  e.LastRow = 1;
  e.Reset();
  // The guard ends the loop after 2000 rounds if the cursor should never report its end, so a
  // fault fails the count below instead of hanging the run.
  int guard = 0;
  do {
    m.DoWriteCell(false);
    if (!e.MoreCells) {  // the row ended: next row
      m.DoWriteCell(false);
    }
  } while (e.HasCell() && ++guard < 2000);
  // The exact count also shows that the additional call at the end of a row neither skips a cell
  // nor asks for one twice. Columns run fastest: entry 255 closes row 0 and entry 256 opens row 1.
  ASSERT_EQ(asked.size(), 512u);
  EXPECT_EQ(asked.front(), std::make_pair(0, 0));
  EXPECT_EQ(asked[255], std::make_pair(255, 0));
  EXPECT_EQ(asked[256], std::make_pair(0, 1));
  EXPECT_EQ(asked.back(), std::make_pair(255, 1));
}

TEST_F(ManagerFixture, AcceptWriteCellKeepsRowOrder) {
  TXLSEventCell& e = *m.EventCell;
  e.Reset();
  struct Case {
    int col, row;
    bool accepted;
  };
  // A later column of an earlier row is refused: rows must not go backwards.
  const Case cases[] = {{5, 10, true}, {6, 3, false}, {4, 10, false}, {5, 10, false}, {6, 10, true}, {0, 11, true}};
  // After (5,10) is accepted, (4,10) lies to its left and (5,10) is a repeat, so both are refused;
  // (6,10) moves right and (0,11) starts a new row at any column. A refused cell does not change
  // the accepted position, or the (6,3) before them would have shifted the comparison.
  for (const Case& c : cases) {
    e.Col = c.col;
    e.Row = c.row;
    EXPECT_EQ(m.AcceptWriteCell(), c.accepted) << c.col << "," << c.row;
    // MoreCells carries the same verdict as the return value, for code that looks at the cell
    // alone.
    EXPECT_EQ(e.MoreCells, c.accepted);
  }
  EXPECT_EQ(e.AcceptedCol, 0);
  EXPECT_EQ(e.AcceptedRow, 11);
}

TEST(EventCell, ValueKindsFollowFormulaFlag) {
  TXLSEventCell e;
  auto kind = [&e] { return static_cast<TCellValueKind>(e.ValueType); };
  e.SetAsFloat(1);
  EXPECT_EQ(kind(), cvkFloat);
  e.SetAsString(u"x");
  EXPECT_EQ(kind(), cvkString);
  // From here on the setters store the formula variants of the kinds: the value is then the result
  // of the formula, not a constant. The state lasts until ClearValue.
  e.SetFormula(u"A1");
  e.SetAsBoolean(true);
  EXPECT_EQ(kind(), cvkBooleanFormula);
  e.SetAsError(2);
  EXPECT_EQ(kind(), cvkErrorFormula);
  e.SetAsString(u"y");
  EXPECT_EQ(kind(), cvkStringFormula);
  e.SetAsFloat(2);
  EXPECT_EQ(kind(), cvkFloatFormula);
  // Col and Row count from 0, so column C is 2 and row 7 is 6.
  EXPECT_TRUE(e.SetRef(u"C7"));
  EXPECT_EQ(e.Col, 2);
  EXPECT_EQ(e.Row, 6);
  EXPECT_FALSE(e.SetRef(u"nonsense!"));
  // Clearing drops the formula state as well; otherwise the next plain value would be stored as a
  // formula's result.
  e.ClearValue();
  EXPECT_EQ(e.ValueType, 0);  // no value
  EXPECT_FALSE(e.IsFormula);
}

// A new workbook takes the locale's paper where it is one the format names by that number, else A4,
// and its separators from the locale's: a decimal comma makes the array's column separator a
// backslash.
TEST(ManagerLocale, PaperAndSeparatorsComeFromTheLocale) {
  const struct { int LocalePaper, Paper; } papers[] = {{1, 1}, {5, 5}, {8, 8}, {9, 9}, {0, 9}, {2, 9}, {11, 9}};
  for (const auto& p : papers) {
    // The manager takes the process-wide settings when it is constructed, so the setting comes
    // first and every row builds a new manager.
    TFormatSettings::SetPaperSize(p.LocalePaper);
    TXLSErrorManager errors;
    // No factory is needed here: CreateParts is not called, and the checks read plain settings of
    // the manager.
    TXc12Manager m{nullptr, &errors};
    EXPECT_EQ(m.LocalePaperSize, p.Paper) << p.LocalePaper;
  }
  const struct {
    char16_t Decimal, List, ArrayCol;
  } separators[] = {{u'.', u',', u','}, {u',', u';', u'\\'}, {u'.', u'|', u','}};
  // The third row has a list separator of '|' and still expects ',' between array columns: the
  // array separator follows the decimal separator, not the list separator.
  for (const auto& c : separators) {
    TFormatSettings::SetDecimalSeparator(c.Decimal);
    TFormatSettings::SetListSeparator(c.List);
    TXLSErrorManager errors;
    TXc12Manager m{nullptr, &errors};
    EXPECT_EQ(m.ArrayColSeparator, c.ArrayCol) << static_cast<char>(c.Decimal);
    EXPECT_EQ(m.ListSeparator, c.List) << static_cast<char>(c.Decimal);
  }
  // This test has no fixture to clean up after it, so it resets the shared settings itself. The
  // checks above are all EXPECT, which lets execution reach this line after a failure.
  ResetXLSFormatSettings();
}

TEST_F(ManagerFixture, SaveDatesCreatedOnceAndModifiedEachTime) {
  core::VirtualClock clock;
  core::ScopedClock scoped(clock);
  // This is the date of the empty workbook's template, which the first save replaces.
  EXPECT_EQ(m.DocProps->GetCreated(), xml::XmlStrToDateTime(u"2000-01-01T12:00:00Z"));
  m.BeforeSave();
  double created = m.DocProps->GetCreated();
  // Dates count in days, and day 40000 falls in July 2009, well after the template's date.
  EXPECT_GT(created, 40000.0);
  // The node is looked up once and read again after the second save, so BeforeSave has to change
  // its text in place; rebuilding the tree would leave this pointer dangling.
  auto* modified = m.FileData->CoreProperties.Root()->Find(u"cp:coreProperties/dcterms:modified", true);
  std::u16string first = modified->Text;
  // Fifty hours change the date as well as the time, so the two texts differ whatever precision
  // they are written with.
  clock.advance(std::chrono::duration_cast<core::Millis>(std::chrono::hours(50)));
  m.BeforeSave();
  EXPECT_EQ(m.DocProps->GetCreated(), created);
  EXPECT_NE(modified->Text, first);
  // The trailing Z marks the time as UTC.
  EXPECT_EQ(modified->Text.back(), u'Z');
}

// A creation date of the year 2000 or before is the empty workbook's own (its template says
// 2000-01-01): the first save replaces it. A later one is the file's and stays, to the day.
TEST_F(ManagerFixture, ACreationDateFrom2001OnIsKeptBySaving) {
  core::VirtualClock clock(core::WallTime{} + std::chrono::seconds(1784109600));  // 2026-07-15
  core::ScopedClock scoped(clock);
  const struct {
    const char16_t* Created;
    bool Kept;
  } cases[] = {
      {u"1999-06-30T08:00:00Z", false},
      {u"2000-12-31T23:00:00Z", false},
      {u"2001-01-01T00:00:00Z", true},
      {u"2024-12-31T23:59:00Z", true},
  };
  // The same manager serves all rows, so SetCreated first overwrites what the previous save left.
  // The second and third rows are one hour apart and pin the limit to the turn of the year.
  for (const auto& c : cases) {
    const double created = xml::XmlStrToDateTime(c.Created);
    m.DocProps->SetCreated(created);
    m.BeforeSave();
    // The tolerance of 1e-6 day is about 0.09 seconds. In the other branch, day 46000 falls in
    // December 2025, so a larger value can only come from the clock set above.
    if (c.Kept) EXPECT_NEAR(m.DocProps->GetCreated(), created, 1e-6) << core::u8(c.Created);
    else EXPECT_GT(m.DocProps->GetCreated(), 46000.0) << core::u8(c.Created);  // dated 2026
  }
}

// The .xlsx reader decodes _xHHHH_ and its writer encodes it: the table must hold a text as it is
// in every version, or a save escapes it a second time.
TEST_F(ManagerFixture, TextsAreHeldAsTheyAreInEveryVersion) {
  for (TExcelVersion version : {xvExcel97, xvExcel2007}) {
    m.SetVersion(version);
    // Both pieces look like escapes: decoded, _x0041_ would be the letter A and _x005F_ an
    // underscore. Getting the same text back shows that neither adding nor reading converts it.
    const int index = m.SST->AddString(u"_x0041_ and _x005F_");
    EXPECT_EQ(m.SST->GetText(index), u"_x0041_ and _x005F_") << "version " << static_cast<int>(version);
  }
}

TEST_F(ManagerFixture, FindTableAcrossSheets) {
  m.Worksheets->Add(-1);
  TXc12DataWorksheet* s2 = m.Worksheets->Add(-1);
  // The first sheet has no tables, so the search has to go on past it. The result is the table's
  // index within its own sheet, while the sheet index and the table list come back through the
  // arguments.
  s2->Tables.Add()->Name = u"Other";
  s2->Tables.Add()->Name = u"Sales";
  TXc12Tables* tables = nullptr;
  int sheet = -7;
  EXPECT_EQ(m.FindTable(u"sALES", tables, sheet), 1);
  EXPECT_EQ(tables, &s2->Tables);
  EXPECT_EQ(sheet, 1);
  tables = nullptr;
  // A failed search leaves both output arguments alone: tables keeps the null set just before, and
  // sheet keeps the 1 from the earlier search. The return value is what tells success from
  // failure.
  EXPECT_EQ(m.FindTable(u"none", tables, sheet), -1);
  EXPECT_EQ(tables, nullptr);
  EXPECT_EQ(sheet, 1);
}

TEST_F(ManagerFixture, ClearEmptiesEveryPart) {
  // One entry goes into several parts first, so that a part which Clear forgot would show up with
  // a count of 1.
  TXc12DataWorksheet* s = m.Worksheets->Add(-1);
  s->Cells->WriteString(0, 0, 0, u"text");
  m.XLinks->Add();
  m.FileData->WorkbookParts.Add(u"x", u"customXml/item1.xml", {1, 2}, u"application/xml");
  m.Workbook->DefinedNames->Add(u"N", -1);
  m.Clear();
  EXPECT_EQ(m.Worksheets->Count(), 0);
  EXPECT_EQ(m.XLinks->Count(), 0);
  EXPECT_EQ(m.FileData->WorkbookParts.Count(), 0);
  EXPECT_EQ(m.Workbook->DefinedNames->Count(), 0);
  EXPECT_EQ(m.BIFFExternalNames, nullptr);
  // Clear brings back the template's core properties instead of leaving an empty tree; BeforeSave
  // finds the date nodes there.
  EXPECT_NE(m.FileData->CoreProperties.Root()->Find(u"cp:coreProperties/dcterms:created", false), nullptr);
}

// A package that hands over prepared unread parts and records what is written back.
struct FakePackage : IXc12Package {
  // Parts the test prepares for CollectUnreadParts. ParentIndex refers to positions in this list,
  // so the order of the pushes matters.
  std::vector<TXc12UnreadPart> unread;
  // Parent kind and target of the parts written, in the order of the calls.
  std::vector<std::pair<TXc12PartParent, std::u16string>> written;
  int themes = 0;
  void OpenRead(TStream&, bool) override {}
  void OpenWrite(TStream&, bool, int) override {}
  void Close() override {}
  void Clear() override {}
  bool ReadContentTypes(std::vector<std::uint8_t>&) override { return false; }
  bool ReadCoreProperties(std::vector<std::uint8_t>&) override { return false; }
  void AddCoreProperties(const std::vector<std::uint8_t>&) override {}
  void AddTheme(const std::vector<std::uint8_t>& Data, int) override {
    ++themes;
    // A size above 1000 bytes shows that a real theme was passed and not an empty or cut-off one.
    EXPECT_GT(Data.size(), 1000u);
  }
  // The list is moved out, so the prepared parts can be collected once per fake.
  void LoadUnreadParts(std::vector<TXc12UnreadPart>& Parts) override { Parts = std::move(unread); }
  void WritePart(TXc12PartParent Parent, const TXLSSavedFileData& Part) override {
    written.emplace_back(Parent, Part.Target);
  }
  std::vector<std::u16string> problems;
  void AddProblem(const std::u16string& Text) override { problems.push_back(Text); }
};

// An empty parentRel stands for a part directly under the package root; otherwise the parent's
// relationship type decides where the part belongs.
TXc12UnreadPart Part(std::u16string file, std::u16string target, std::u16string rel, std::u16string parentRel,
                     std::u16string parentId = u"") {
  TXc12UnreadPart p;
  p.FileName = std::move(file);
  p.Target = std::move(target);
  p.RelType = std::move(rel);
  p.ParentRelType = std::move(parentRel);
  p.ParentId = std::move(parentId);
  // This reads the field because the parameter has already been moved from.
  p.ParentIsRoot = p.ParentRelType.empty();
  p.Data = {'x'};
  return p;
}

TEST_F(ManagerFixture, KeptPartsAreSortedAndWrittenBack) {
  auto pkg = std::make_unique<FakePackage>();
  // The manager's file data takes ownership of the package, so this plain pointer is the test's
  // way to reach the fake afterwards.
  FakePackage* fake = pkg.get();
  m.FileData->SetPackage(std::move(pkg));
  // The first id registered belongs to sheet 0. Parts whose parent id is rId1 then land in
  // SheetParts(0).
  m.FileData->AddSheetId(u"rId1");
  fake->unread.push_back(Part(u"item1.xml", u"../customXml/item1.xml", u"customXml", kRelTypeOfficeDocument));
  fake->unread.push_back(
      Part(u"printerSettings1.bin", u"../printerSettings/printerSettings1.bin", u"ps", kRelTypeWorksheet, u"rId1"));
  fake->unread.push_back(Part(u"calcChain.xml", u"calcChain.xml", u"calc", kRelTypeOfficeDocument));
  fake->unread.push_back(Part(u"table1.xml", u"../tables/table1.xml", kRelTypeTable, kRelTypeWorksheet, u"rId1"));
  fake->unread.push_back(Part(u"thumb.jpeg", u"docProps/thumb.jpeg", u"thumb", u""));
  TXc12UnreadPart external = Part(u"x", u"http://x", u"link", u"");
  // An external relationship names a target outside the package, so there is no part to keep.
  external.Internal = false;
  fake->unread.push_back(external);
  TMemoryStream s;
  m.FileData->BeginRead(s);
  m.FileData->CollectUnreadParts();
  // Of the six parts three stay: the custom XML under the workbook, the thumbnail under the root
  // and the table in the table list of sheet 0. Printer settings, the calculation chain and the
  // external link are dropped.
  ASSERT_EQ(m.FileData->WorkbookParts.Count(), 1);
  EXPECT_EQ(m.FileData->WorkbookParts.GetItems(0)->Target, u"../customXml/item1.xml");
  EXPECT_EQ(m.FileData->RootParts.Count(), 1);
  ASSERT_NE(m.FileData->SheetParts(0), nullptr);
  EXPECT_EQ(m.FileData->SheetParts(0)->Tables.Count(), 1);
  EXPECT_EQ(m.FileData->SheetParts(0)->Parts.Count(), 0);

  m.FileData->BeginWrite(s);
  m.FileData->WriteSheetParts(0);
  // Sheet 5 has no kept parts; the call has to pass quietly and write nothing, as the count of
  // three below confirms.
  m.FileData->WriteSheetParts(5);
  m.FileData->EndWrite();
  // No theme was among the kept parts, so EndWrite supplies the default one. It also writes the
  // root parts and then the workbook parts, after the sheet parts that were written on their own.
  EXPECT_EQ(fake->themes, 1);
  ASSERT_EQ(fake->written.size(), 3u);
  EXPECT_EQ(fake->written[0].first, TXc12PartParent::Sheet);
  EXPECT_EQ(fake->written[1].first, TXc12PartParent::Root);
  EXPECT_EQ(fake->written[2].first, TXc12PartParent::Workbook);

  // A kept theme part means no second default theme.
  m.FileData->WorkbookParts.Add(kRelTypeTheme, u"theme/theme1.xml", {1}, u"t");
  m.FileData->EndWrite();
  EXPECT_EQ(fake->themes, 1);
}

TEST_F(ManagerFixture, KeptPartsHangUnderTheirKeptOrRewrittenSource) {
  auto pkg = std::make_unique<FakePackage>();
  FakePackage* fake = pkg.get();
  m.FileData->SetPackage(std::move(pkg));
  // 0: custom XML under the workbook; 1: its properties, under it; 2: an image of a drawing the
  // reader consumed; 3: a part under a printer-settings part, which is never kept; 4: a part the
  // package could not load.
  fake->unread.push_back(Part(u"item1.xml", u"../customXml/item1.xml", u"customXml", kRelTypeOfficeDocument));
  TXc12UnreadPart props = Part(u"itemProps1.xml", u"itemProps1.xml", u"props", u"customXml");
  // Index 0 is the custom XML part pushed just before, so this one becomes its child instead of a
  // second workbook part.
  props.ParentIndex = 0;
  fake->unread.push_back(props);
  TXc12UnreadPart image = Part(u"image1.odd", u"../media/image1.odd", u"image", u"drawing");
  // The drawing was consumed by the reader, so no kept part is there to hang the image under. It
  // goes to the root parts with the drawing's part name noted, so that it can be attached again
  // when the drawing is rewritten.
  image.ParentWasRead = true;
  image.ParentPartName = u"xl/drawings/drawing1.xml";
  image.DefaultContentType = u"application/x-odd";
  fake->unread.push_back(image);
  fake->unread.push_back(Part(u"printerSettings1.bin", u"printerSettings1.bin", u"ps", kRelTypeOfficeDocument));
  TXc12UnreadPart orphan = Part(u"x.xml", u"x.xml", u"x", u"ps");
  // Index 3 is the printer-settings part. Since that one is dropped, its child has no place to go
  // and is dropped with it.
  orphan.ParentIndex = 3;
  orphan.PartName = u"xl/x.xml";
  fake->unread.push_back(orphan);
  TXc12UnreadPart missing = Part(u"gone.xml", u"gone.xml", u"g", kRelTypeOfficeDocument);
  missing.HasData = false;
  fake->unread.push_back(missing);
  m.FileData->CollectUnreadParts();
  ASSERT_EQ(m.FileData->WorkbookParts.Count(), 1);
  TXLSSavedFileData* custom = m.FileData->WorkbookParts.GetItems(0);
  ASSERT_EQ(custom->Children->Count(), 1);
  EXPECT_EQ(custom->Children->GetItems(0)->Target, u"itemProps1.xml");
  ASSERT_EQ(m.FileData->RootParts.Count(), 1);
  EXPECT_EQ(m.FileData->RootParts.GetItems(0)->SourcePartName, u"xl/drawings/drawing1.xml");
  EXPECT_EQ(m.FileData->RootParts.GetItems(0)->DefaultContentType, u"application/x-odd");
  // One problem is reported, and it names the orphan. The printer settings and the part without
  // data go without a message.
  ASSERT_EQ(fake->problems.size(), 1u);
  EXPECT_NE(fake->problems[0].find(u"xl/x.xml"), std::u16string::npos);
}

TEST_F(ManagerFixture, UnknownSheetIdAndMissingPackageAreClearErrors) {
  TMemoryStream s;
  // No package has been set yet, and that has to raise an error instead of following a null
  // pointer.
  EXPECT_THROW(m.FileData->BeginRead(s), Exception);
  auto pkg = std::make_unique<FakePackage>();
  // Only ids given to AddSheetId are known, and this test registers none, so rId9 cannot be
  // matched to a sheet.
  pkg->unread.push_back(Part(u"drawing1.xml", u"../drawings/drawing1.xml", u"d", kRelTypeWorksheet, u"rId9"));
  m.FileData->SetPackage(std::move(pkg));
  try {
    m.FileData->CollectUnreadParts();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Unknown OPC sheet id \"rId9\"");
  }
}

TEST(DefaultTheme, ParsesAndCarriesRealEastAsianNames) {
  // Parsing the text first shows that it is well-formed XML with the expected root.
  xml::TXpgSimpleDOM dom;
  dom.LoadFromString(Xc12DefaultTheme());
  auto* root = dom.Root()->Find(u"a:theme", true);
  ASSERT_NE(root, nullptr);
  // Question marks in a row are what is left when characters are lost in a conversion to a
  // narrower character set.
  EXPECT_EQ(Xc12DefaultTheme().find(u"??"), std::u16string::npos);
  EXPECT_NE(Xc12DefaultTheme().find(u"宋体"), std::u16string::npos);
  // Each script's font names its script, with the heading typeface in the major list and the body one in the minor.
  for (const char16_t* font :
       {u"<a:font script=\"Hans\" typeface=\"宋体\"/>", u"<a:font script=\"Arab\" typeface=\"Times New Roman\"/>",
        u"<a:font script=\"Arab\" typeface=\"Arial\"/>"})
    EXPECT_NE(Xc12DefaultTheme().find(font), std::u16string::npos) << core::u8(font);
}

// The creation date is the local time of the first save and the modification date UTC: in a zone
// with summer time the two are two hours apart in July, one in January, and on the days the clocks
// change each side of the change has its own.
TEST_F(ManagerFixture, SaveDatesInAZoneWithSummerTime) {
  core::testing::ScopedTimeZone zone(core::testing::kSummerTimeZone);
  const struct {
    std::int64_t utc;  // seconds since 1970
    double created, modified;
  } cases[] = {
      {1784109600, 46218 + 12 / 24.0, 46218 + 10 / 24.0},  // 2026-07-15 10:00 UTC
      {1768474800, 46037 + 12 / 24.0, 46037 + 11 / 24.0},  // 2026-01-15 11:00 UTC
      {1774746000, 46110 + 3 / 24.0, 46110 + 1 / 24.0},    // 2026-03-29 01:00 UTC
      {1792890000, 46320 + 2 / 24.0, 46320 + 1 / 24.0},    // 2026-10-25 01:00 UTC
  };
  // In the last two rows the clocks change at that very instant. On 29 March 01:00 UTC is already
  // 03:00 local time, two hours ahead; on 25 October 01:00 UTC is 02:00 again, one hour ahead. The
  // offset therefore has to be worked out for the moment of saving, not for the day.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utc);
    core::VirtualClock clock(core::WallTime{} + std::chrono::seconds(c.utc));
    core::ScopedClock scoped(clock);
    // Day 0 lies before 2001, so BeforeSave replaces it. Without this line the date written for
    // the previous row would count as the file's own and stay.
    m.DocProps->SetCreated(0);
    m.BeforeSave();
    EXPECT_NEAR(m.DocProps->GetCreated(), c.created, 1e-6);
    auto* modified = m.FileData->CoreProperties.Root()->Find(u"cp:coreProperties/dcterms:modified", true);
    ASSERT_NE(modified, nullptr);
    // The modification date stays in UTC, so it shows the hour of the table's first column while
    // the creation date is one or two hours ahead.
    EXPECT_NEAR(xml::XmlStrToDateTime(modified->Text), c.modified, 1e-6);
  }
}

}  // namespace
}  // namespace workbook
