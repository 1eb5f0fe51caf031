/*
 * Exercises the objects that hang on a worksheet or workbook: links, notes, print settings,
 * validations, page breaks, pivot caches and defined names. Tests build a workbook of their own,
 * act through its interface objects and then check the data objects underneath, which both sides
 * share. Where formulas matter, a small fake handler is passed in through the neighbours'
 * CreateFormulaHandler, so the test itself decides which texts compile and to what bytes. For
 * names, data runs from SetDefinition through Compile, which asks the handler for byte code and a
 * reference kind, to GetDefinition, which turns the result back into text.
 */
#include "workbook/sheet_objects.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/unicode.h"
#include "workbook/spreadsheet_component.h"

namespace workbook {
namespace {

// Compiles references of the form Sheet1!<cell>, and, as the formula compiler does, any text without
// a blank or a backslash as a name (a file name "report.xls" among them); everything else fails
// loudly: reported to the workbook's errors, as the formula compiler reports, and thrown.
struct RefOnlyFormulas : IXLSFormulaHandler {
  // Without a manager a failing text is still thrown, but nothing is reported to an error list.
  explicit RefOnlyFormulas(TXc12Manager* Manager = nullptr) : manager(Manager) {}
  TXc12Manager* manager;
  int EncodeCellFormula(const std::u16string& Text, std::vector<std::uint8_t>& Tokens, int, int, int, bool) override {
    // The name test comes first and also shuts out "!" and "%". So "B2:C4" passes as a name of
    // five bytes, "Sheet1!B2" falls through to the prefix test below and gives three, and "a%2Fb"
    // or an empty text fails both.
    if (!Text.empty() && Text.find_first_of(u" \\!%") == std::u16string::npos) {
      Tokens = {0x23, 1, 0, 0, 0};
      return 5;
    }
    // Searching backwards from position 0 can match at the start alone, which makes this a prefix
    // test.
    if (Text.rfind(u"Sheet1!", 0) != 0) {
      if (manager && manager->Errors) manager->Errors->Error(Text, 4006);
      throw Exception("Unexpected character");
    }
    Tokens = {0x3A, 0, 0};
    return 3;
  }
  int EncodeFormula(const std::u16string& Text, std::vector<std::uint8_t>& Tokens, int SheetIndex) override {
    return EncodeCellFormula(Text, Tokens, SheetIndex, 0, 0, false);
  }
  void SetTables(TXc12Tables*) override {}
  void AdjustSheetRefs(std::uint8_t*, int, int, int) override {}
  void AdjustCellRefs(std::uint8_t*, int, int, int, const TXc12SheetShift&) override {}
  void MoveSheetRefs(std::uint8_t*, int, int From, int To) override { moves.emplace_back(From, To); }
  std::vector<std::pair<int, int>> moves;
  void Calculate() override {}
};

TXLSSpreadsheetNeighbours WithFormulas() {
  TXLSSpreadsheetNeighbours n;
  // The handler gets the workbook's own manager, so its failures land in the error list the link
  // test counts at its end.
  n.CreateFormulaHandler = [](TXc12Manager* Manager) { return std::make_unique<RefOnlyFormulas>(Manager); };
  return n;
}

TEST(Hyperlinks, ClassifiedAndEncodedByAddress) {
  TXLSSpreadsheet5 xls{WithFormulas()};
  // The name has to exist before the addresses are set, because SetAddress classifies at once. It
  // is what separates "Rates" and "rates", places in the workbook, from "Unknown", which compiles
  // just as well but ends up a file.
  xls.GetManager()->Workbook->DefinedNames->Add(u"Rates", 0);
  TXc12Hyperlinks& links = *xls.GetItem(0)->GetDataSheet()->Hyperlinks;
  struct Case {
    const char16_t* address;
    std::uint8_t kind;
    const char16_t* stored;
    const char16_t* location;
  };
  // Stored addresses keep an escape that is already there and escape a stray percent sign: "a%2Fb"
  // stays as it is, while "%zz" becomes "%25zz". Location is filled for places in the workbook and
  // left empty for files and web addresses.
  const Case cases[] = {
      {u"http://a.b/c d#e", xhltURL, u"http://a.b/c%20d#e", u""},
      {u"WWW.example.com/?a=1&b", xhltURL, u"WWW.example.com/?a=1&b", u""},
      {u"https://[::1]:8080/q?x=a+b,c;d&y=@~#f$", xhltURL, u"https://[::1]:8080/q?x=a+b,c;d&y=@~#f$", u""},
      {u"https://h/{a}^`b\x7f%zz", xhltURL, u"https://h/%7Ba%7D%5E%60b%7F%25zz", u""},
      {u"c:\\data\\r 1.xls", xhltFile, u"file:///c:\\data\\r%201.xls", u""},
      {u"FILE:///x y", xhltURL, u"FILE:///x%20y", u""},  // a scheme comes first
      {u"\\\\srv\\share", xhltUNC, u"file:///\\\\srv\\share", u""},
      {u"mailto:a@b.c", xhltURL, u"mailto:a@b.c", u""},
      {u"Sheet1!B2", xhltWorkbook, u"Sheet1!B2", u"#Sheet1!B2"},
      // A text that compiles is a place in the workbook only when it is a reference or one of the
      // workbook's names; a file beside the workbook compiles as a name too.
      {u"B2:C4", xhltWorkbook, u"B2:C4", u"#B2:C4"},
      {u"Rates", xhltWorkbook, u"Rates", u"#Rates"},
      {u"rates", xhltWorkbook, u"rates", u"#rates"},
      {u"report.xls", xhltFile, u"report.xls", u""},
      {u"Unknown", xhltFile, u"Unknown", u""},
      {u"report 100%.xls", xhltFile, u"report%20100%25.xls", u""},
      {u"a%2Fb", xhltFile, u"a%2Fb", u""},
  };
  for (const Case& c : cases) {
    TXc12Hyperlink* h = links.Add();
    h->SetAddress(c.address);
    EXPECT_EQ(h->Kind, c.kind) << core::utf16_to_utf8(c.address);
    EXPECT_EQ(h->Address, c.stored) << core::utf16_to_utf8(c.address);
    EXPECT_EQ(h->Location, c.location) << core::utf16_to_utf8(c.address);
  }
  // The handler reports a text it cannot compile before it throws. A count of zero therefore shows
  // that classifying addresses such as "report 100%.xls" leaves no error behind for the user.
  EXPECT_EQ(xls.GetErrors()->GetErrorCount(), 0);
}

TEST(Hyperlinks, EncodeUrlTable) {
  // Called with one argument, the encoder escapes the reserved characters too. With true as second
  // argument, as in the last check, "#$&+,;=@[]" and "~" pass unchanged, while blanks, "^", the
  // backquote, braces and 0x7F are still escaped.
  EXPECT_EQ(EncodeURL(u" #$&+,;=@[]^`{}~\x7f"), u"%20%23%24%26%2B%2C%3B%3D%40%5B%5D%5E%60%7B%7D%7E%7F");
  // "%4a" is followed by two hex digits and is kept; "%zz" and the lone "%" at the end are not
  // escapes, so their percent signs become "%25".
  EXPECT_EQ(EncodeURL(u"%4a%zz%"), u"%4a%25zz%25");
  EXPECT_EQ(EncodeURL(u"温度/a"), u"温度/a");
  EXPECT_EQ(EncodeURL(u" #$&+,;=@[]^`{}~\x7f", true), u"%20#$&+,;=@[]%5E%60%7B%7D~%7F");
}

TEST(Comments, AuthorPrefixRunsAndAreas) {
  TXLSSpreadsheet5 xls{TXLSSpreadsheetNeighbours{}};
  TXLSComments* notes = xls.GetItem(0)->GetComments();
  TXLSComment* plain = notes->Add(1, 1, u"plain");
  EXPECT_EQ(plain->GetText(), u"plain");
  EXPECT_EQ(plain->GetData()->FontRuns.size(), 1u);
  // The author is set after the first note was added, so that one has no prefix and a single font
  // run.
  notes->Author = u"Op";
  TXLSComment* signed_ = notes->Add(2, 2, u"hot");
  EXPECT_EQ(signed_->GetText(), u"Op:\rhot");
  ASSERT_EQ(signed_->GetData()->FontRuns.size(), 2u);
  // The prefix "Op:" fills characters 0 to 2, so the second run starts at 3, on the line break
  // before the note's own text.
  EXPECT_EQ(signed_->GetData()->FontRuns[1].Index, 3);
  ASSERT_NE(signed_->GetData()->Author, nullptr);
  notes->Add(2, 2, u"again");  // replaces the note of that cell
  EXPECT_EQ(notes->GetCount(), 2);
  notes->Add(9, 9, u"far");
  // The area covers columns and rows 0 to 5, which takes the notes at (1, 1) and (2, 2) and leaves
  // the one at (9, 9). The data list checked last must shrink along with the interface list.
  notes->DeleteArea(0, 0, 5, 5);
  ASSERT_EQ(notes->GetCount(), 1);
  EXPECT_EQ(notes->GetItem(0)->GetCol(), 9);
  EXPECT_EQ(notes->GetData()->Count(), 1);
}

TEST(PrintSettings, PaperSizeFromLocaleAndSetter) {
  TXLSSpreadsheet5 xls{TXLSSpreadsheetNeighbours{}};
  TXLSPrintSettings* ps = xls.GetItem(0)->GetPrintSettings();
  EXPECT_EQ(ps->GetPaperSize(), 9);  // the library's locale: A4
  ps->SetPaperSize(1);
  EXPECT_EQ(ps->GetPaperSize(), 1);
  TXLSSelectedAreas* sel = xls.GetItem(0)->GetSelection();
  EXPECT_EQ(sel->Count(), 1);
  sel->SetActiveCell(3, 4);
  // Making a cell active adds an area to the one a new sheet starts with.
  EXPECT_EQ(sel->Count(), 2);
  EXPECT_EQ(sel->ActiveCol, 3);
}

TEST(SheetObjects, FactoryMakesInterfaceClasses) {
  TXLSSpreadsheet5 xls{WithFormulas()};
  TXLSWorksheet* sheet = xls.GetItem(0);
  TXc12DataWorksheet* ds = sheet->GetDataSheet();
  ASSERT_NE(dynamic_cast<TXLSMergedCells*>(ds->MergedCells.get()), nullptr);
  // The item is added through the data layer's own list, yet must come out as the interface class:
  // the factory, not the caller, picks the type.
  EXPECT_NE(dynamic_cast<TXLSMergedCell*>(ds->MergedCells->Add(0, 0, 3, 0)), nullptr);
  ASSERT_NE(dynamic_cast<TXLSDataValidations*>(sheet->GetDataValidations()), nullptr);
  ASSERT_NE(dynamic_cast<TXLSConditionalFormats*>(sheet->GetConditionalFormats()), nullptr);
  auto* af = dynamic_cast<TXLSAutofilter*>(sheet->GetAutofilter());
  ASSERT_NE(af, nullptr);
  EXPECT_EQ(af->Owner, ds);
  EXPECT_EQ(af->Names, xls.GetNames());
  EXPECT_NE(dynamic_cast<TXLSAutofilterColumn*>(af->Columns.Add()), nullptr);
  auto* cf = dynamic_cast<TXLSConditionalFormat*>(sheet->GetConditionalFormats()->Add());
  ASSERT_NE(cf, nullptr);
  EXPECT_EQ(cf->Manager, xls.GetManager());
  // The format shares the workbook's handler instead of making a second one.
  EXPECT_EQ(cf->FormulaHandler, xls.OwnFormulaHandler());
  auto* dv = dynamic_cast<TXLSDataValidation*>(sheet->GetDataValidations()->Add());
  ASSERT_NE(dv, nullptr);

  // Both follow cell moves through their areas; narrowing to a rectangle cuts only the format.
  cf->Sqref.SetAsText(u"B2:C3");
  dv->Sqref.SetAsText(u"B2:C3");
  for (TXc12AreaMoveCopyItem* item :
       {static_cast<TXc12AreaMoveCopyItem*>(cf), static_cast<TXc12AreaMoveCopyItem*>(dv)}) {
    // B2:C3 is columns 1 to 2 and rows 1 to 2, so it meets this rectangle in C3 alone. The call
    // tests without cutting: had it cut, B2:B3 could not be left at the end.
    EXPECT_TRUE(item->Intersect(2, 2, 9, 9));
    EXPECT_FALSE(item->Intersect(5, 5, 9, 9));
    // Arguments run column, row, column, row. Columns 0 to 1 and rows 0 to 9 leave the format
    // B2:B3, while the validation ignores the call and keeps B2:C3.
    item->Include(0, 0, 1, 9);
  }
  EXPECT_EQ(cf->Sqref.GetAsText(), u"B2:B3");
  EXPECT_EQ(dv->Sqref.GetAsText(), u"B2:C3");
  sheet->InsertRows(0, 2);
  EXPECT_EQ(dv->Sqref.GetAsText(), u"B4:C5");
  // Rows 0 to 9 over all columns cover both areas, which the inserted rows have moved to B4:B5 and
  // B4:C5.
  sheet->ClearCells(0, 0, 16383, 9, TXLSWorksheet::ccoValidations | TXLSWorksheet::ccoConditionalFormats);
  // Left without cells, both are dropped.
  EXPECT_EQ(sheet->GetDataValidations()->Count(), 0);
  EXPECT_EQ(sheet->GetConditionalFormats()->Count(), 0);
}

TEST(SheetObjects, PageBreaksPaneProtectionAndOptions) {
  TXLSSpreadsheet5 xls{TXLSSpreadsheetNeighbours{}};
  TXLSWorksheet* sheet = xls.GetItem(0);
  TXc12DataWorksheet* ds = sheet->GetDataSheet();
  // A break read from a file is wrapped and marked manual.
  ds->RowBreaks.Add()->id = 40;
  xls.CreateSheetObjects();
  // CreateSheetObjects builds the interface objects anew, so the worksheet must be fetched again;
  // the data sheet in ds stays the same.
  sheet = xls.GetItem(0);
  TXLSHorizPagebreaks* rows = sheet->GetPrintSettings()->GetHorizPagebreaks();
  ASSERT_EQ(rows->GetCount(), 1);
  EXPECT_TRUE(ds->RowBreaks.GetItem(0)->man);
  TXLSHorizPagebreak* b = rows->Add(20);
  // Adding a break where one exists returns the existing object, so the count stays at two.
  EXPECT_EQ(rows->Add(20), b);
  ASSERT_EQ(ds->RowBreaks.Count(), 2);
  // Breaks keep the order they were added in: 20 stands after 40, and Delete(0) below removes 40.
  EXPECT_EQ(ds->RowBreaks.GetItem(1)->id, 20);
  // A row break reaches to the last column, 16383, and a column break to the last row, 1048575.
  EXPECT_EQ(ds->RowBreaks.GetItem(1)->max, 16383);
  TXLSVertPagebreaks* cols = sheet->GetPrintSettings()->GetVertPagebreaks();
  cols->Add(5);
  EXPECT_EQ(ds->ColBreaks.GetItem(0)->max, 1048575);
  rows->Delete(0);
  ASSERT_EQ(ds->RowBreaks.Count(), 1);
  EXPECT_EQ(ds->RowBreaks.GetItem(0)->id, 20);

  // Data points into the sheet's own record, so a write through the interface object shows there
  // with no further step.
  sheet->GetPane()->Data->ySplit = 3;
  EXPECT_EQ(sheet->GetView()->Pane.ySplit, 3);
  sheet->GetProtection()->Data->sheet = true;
  EXPECT_TRUE(ds->SheetProtection.sheet);
  sheet->GetPrintSettings()->GetHeaderFooter()->Data->oddHeader = u"&C报表";
  EXPECT_EQ(ds->HeaderFooter.oddHeader, u"&C报表");
  EXPECT_EQ(sheet->RequestObject(typeid(TCellAreas)), sheet->GetSelection());

  // The options' first flag clears the tab-selected mark of every view before writing.
  xls.GetOptionsDialog()->WorkbookPr->date1904 = true;
  EXPECT_TRUE(xls.GetManager()->Workbook->WorkbookPr.date1904);
  ds->SheetViews.GetItem(0)->tabSelected = true;
  xls.PrepareWrite();
  EXPECT_TRUE(ds->SheetViews.GetItem(0)->tabSelected);
  xls.GetOptionsDialog()->Flags[0] = 1;
  xls.PrepareWrite();
  EXPECT_FALSE(ds->SheetViews.GetItem(0)->tabSelected);
  xls.Clear(1);
  EXPECT_EQ(xls.GetOptionsDialog()->Flags[0], 0);
  EXPECT_EQ(xls.GetClipboard()->Manager, xls.GetManager());
  EXPECT_EQ(xls.GetWorkbookData()->Data, xls.GetManager()->Workbook.get());
}

TEST(PivotData, CachesFoundByIdAndTablesTiedToThem) {
  TXLSSpreadsheet5 xls{TXLSSpreadsheetNeighbours{}};
  TXLSPivotCacheDefinitions& caches = xls.GetManager()->Workbook->PivotCaches;
  caches.Add()->CacheId = 7;
  caches.Add()->CacheId = 3;
  // Index is the position in the list and CacheId a number given from outside; lookups by id must
  // not mix them up.
  EXPECT_EQ(caches.GetItems(1)->Index, 1);
  EXPECT_EQ(caches.GetItems(1)->Records.Stream.GetSize(), 0);
  ASSERT_EQ(caches.FindByCacheId(3), caches.GetItems(1));
  EXPECT_EQ(caches.FindByCacheId(4), nullptr);
  TXLSPivotTable* t = xls.GetItem(0)->GetDataSheet()->PivotTables.Add();
  t->CacheDefinition = caches.FindByCacheId(7);
  // Assigning the cache to the table does not count as a use; the caller has to raise the count
  // itself.
  t->CacheDefinition->IncUseCount();
  EXPECT_EQ(caches.GetItems(0)->UseCount, 1);
  xls.Clear(1);
  EXPECT_EQ(caches.Count(), 0);
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

// Understands "<sheet index>:<cell>" definitions as one absolute 3-D cell reference and anything
// with "+" as a formula; "bad" does not compile.
struct NameFormulas : RefOnlyFormulas {
  int EncodeFormula(const std::u16string& Text, std::vector<std::uint8_t>& Tokens, int) override {
    if (Text == u"bad") return 0;
    // The byte code is simply the text's characters, which lets the two methods below read it
    // back. "bad" returns a length of 0 instead of throwing, the other way a compile can fail.
    Tokens.assign(Text.begin(), Text.end());
    return static_cast<int>(Tokens.size());
  }
  std::uint8_t PtgsToArea3D(const std::uint8_t* P, int Len, int& Sheet, TXLSCellArea& Area) override {
    std::string s(P, P + Len);
    if (s.find('+') != std::string::npos) return nrkFormula;
    // Reads one digit, a colon, one letter and one digit, so at least four bytes are needed.
    // "2:B3" gives sheet 2, column 1 and row 2, with the top bit of each set to mark it absolute,
    // which is why it shows as $B$3.
    Sheet = s[0] - '0';
    Area.Col1 = Area.Col2 = static_cast<std::int32_t>(0x8000u | static_cast<unsigned>(s[2] - 'A'));
    Area.Row1 = Area.Row2 = static_cast<std::int32_t>(0x80000000u | static_cast<unsigned>(s[3] - '1'));
    return nrkCell;
  }
  bool DecodeFormula(const std::uint8_t* P, int Len, std::u16string& Text) override {
    Text.assign(P, P + Len);
    // The suffix proves that a shown text came from the decoder and not from the stored
    // definition.
    Text += u" (decoded)";
    return true;
  }
};

TEST(Names, CompileShowAndFollowDeletedSheets) {
  TXLSSpreadsheetNeighbours n;
  n.CreateFormulaHandler = [](TXc12Manager*) { return std::make_unique<NameFormulas>(); };
  TXLSSpreadsheet5 xls{n};
  xls.Add();
  xls.Add();
  // The blank in the sheet name forces the quotes expected in the shown reference.
  xls.GetItem(2)->SetName(u"Day 3");
  TXc12DefinedNames& names = *xls.GetManager()->Workbook->DefinedNames;
  auto* cell = dynamic_cast<TXLSName*>(names.Add(u"Cell", -1));
  ASSERT_NE(cell, nullptr);
  cell->SetDefinition(u"2:B3");
  cell->Compile();
  std::u16string text;
  cell->GetDefinition(text);
  EXPECT_EQ(text, u"'Day 3'!$B$3");
  auto* formula = dynamic_cast<TXLSName*>(names.Add(u"Sum", -1));
  formula->SetDefinition(u"1+2");
  formula->Compile();
  formula->GetDefinition(text);
  EXPECT_EQ(text, u"1+2 (decoded)");
  auto* bad = dynamic_cast<TXLSName*>(names.Add(u"Bad", -1));
  bad->SetDefinition(u"bad");
  // Messages must be set to be kept before Compile runs, or the list read below would have nothing
  // to show.
  xls.GetErrors()->SetSaveToList(true);
  bad->Compile();
  // A name that does not compile is a warning; it keeps its text.
  ASSERT_FALSE(xls.GetErrors()->Messages().empty());
  EXPECT_EQ(xls.GetErrors()->Messages().back().Code, 4034);
  bad->GetDefinition(text);
  EXPECT_EQ(text, u"bad");
  // A reference to a sheet the workbook does not have shows #REF! as well.
  auto* far = dynamic_cast<TXLSName*>(names.Add(u"Far", -1));
  far->SetDefinition(u"7:A1");
  far->Compile();
  // Compiling accepts sheet 7 although there is none; the missing sheet is noticed when the
  // definition is shown.
  ASSERT_EQ(far->RefKind, nrkCell);
  far->GetDefinition(text);
  EXPECT_EQ(text, u"#REF!");
  // The referenced sheet goes: the name shows #REF!.
  xls.Delete(2, 1);
  cell->GetDefinition(text);
  EXPECT_EQ(text, u"#REF!");
}

// A name added where a deleted one was compiles its own definition, not the deleted name's byte
// code the slot held.
TEST(Names, ANewNameInADeletedOnesSlotCompilesItsOwnDefinition) {
  TXLSSpreadsheetNeighbours n;
  n.CreateFormulaHandler = [](TXc12Manager*) { return std::make_unique<NameFormulas>(); };
  TXLSSpreadsheet5 xls{n};
  xls.Add();
  xls.Add();
  TXc12DefinedNames& names = *xls.GetManager()->Workbook->DefinedNames;
  auto* local = dynamic_cast<TXLSName*>(names.Add(u"Local", 1));
  local->SetDefinition(u"1:B2");
  local->Compile();
  ASSERT_EQ(local->RefKind, nrkCell);
  xls.Delete(1, 1);
  // The deleted name's object stays in the list with a mark, and the next Add hands out the same
  // object. Pointers to a deleted name may thus come to mean another name.
  ASSERT_TRUE(local->Deleted);
  auto* fresh = dynamic_cast<TXLSName*>(names.Add(u"Fresh", -1));
  ASSERT_EQ(fresh, local);
  fresh->SetDefinition(u"1+2");
  fresh->Compile();
  // Old bytes from "1:B2" would have given a cell reference here.
  EXPECT_EQ(fresh->RefKind, nrkFormula);
  std::u16string text;
  fresh->GetDefinition(text);
  EXPECT_EQ(text, u"1+2 (decoded)");
}

// Byte code the handler cannot step through is not kept, also when telling the user raises.
TEST(Names, ANameWhoseByteCodeCannotBeSteppedThroughKeepsNone) {
  struct Stepless : NameFormulas {
    std::uint8_t PtgsToArea3D(const std::uint8_t*, int, int&, TXLSCellArea&) override {
      throw Exception("Unknown token");
    }
  };
  TXLSSpreadsheetNeighbours n;
  n.CreateFormulaHandler = [](TXc12Manager*) { return std::make_unique<Stepless>(); };
  TXLSSpreadsheet5 xls{n};
  xls.GetErrors()->SetOnError([](TXLSErrorManager*, TXLSErrorLevel, const std::u16string&) {
    // The callback throws out of Compile while the failure is being reported, so the byte code
    // must already be dropped by then for the checks below to hold.
    throw std::runtime_error("stopped by the user");
  });
  auto* name = dynamic_cast<TXLSName*>(xls.GetManager()->Workbook->DefinedNames->Add(u"Sum", -1));
  name->SetDefinition(u"1+2");
  EXPECT_THROW(name->Compile(), std::runtime_error);
  EXPECT_TRUE(name->Compiled.empty());
  EXPECT_EQ(name->RefKind, nrkFormula);
}

TEST(Names, FollowInsertedAndDeletedSheets) {
  struct Counting : NameFormulas {
    std::vector<std::pair<int, int>> adjusts;
    void AdjustSheetRefs(std::uint8_t*, int, int Index, int Delta) override { adjusts.emplace_back(Index, Delta); }
  };
  TXLSSpreadsheetNeighbours n;
  // The workbook owns the handler; this pointer only watches it and is good for as long as xls
  // lives.
  Counting* handler = nullptr;
  n.CreateFormulaHandler = [&handler](TXc12Manager*) {
    auto h = std::make_unique<Counting>();
    handler = h.get();
    return h;
  };
  TXLSSpreadsheet5 xls{n};
  auto& names = *dynamic_cast<TXLSNames*>(xls.GetNames());
  // A Local of -1 makes the name belong to the whole workbook; other values are the index of the
  // sheet it belongs to.
  auto add = [&](const char16_t* Name, int Local, const char16_t* Definition) {
    auto* name = dynamic_cast<TXLSName*>(names.Add(Name, Local));
    name->SetDefinition(Definition);
    name->Compile();
    return name;
  };
  TXLSName* onTwo = add(u"OnTwo", -1, u"2:B3");
  TXLSName* onFour = add(u"OnFour", -1, u"4:A1");
  TXLSName* local = add(u"Local", 2, u"0:A1");
  TXLSName* later = add(u"Later", 3, u"0:A1");
  TXLSName* sum = add(u"Sum", -1, u"1+2");
  // Called directly, so only the names change. The reference to sheet 2 becomes invalid and the
  // name local to it is deleted, while the reference to sheet 4 and the name local to sheet 3 each
  // move down by one.
  names.AdjustSheetRefs(2, -1);  // sheet 2 of five deleted
  EXPECT_EQ(onTwo->RefKind, nrkInvalid);
  EXPECT_EQ(onFour->RefSheet, 3);
  EXPECT_TRUE(local->Deleted);
  EXPECT_EQ(later->LocalSheetId, 2);
  // Cell references are renumbered through RefSheet, so the handler is not asked to touch their
  // bytes.
  ASSERT_EQ(handler->adjusts.size(), 1u);  // only the formula's byte code
  EXPECT_EQ(handler->adjusts[0], std::make_pair(2, -1));
  EXPECT_FALSE(sum->Deleted);
  // Set by hand to the highest index a reference can hold: inserting a sheet in front would make
  // it 255, and the name turns invalid instead.
  onFour->RefSheet = 254;
  names.AdjustSheetRefs(0, 1);
  EXPECT_EQ(onFour->RefKind, nrkInvalid);
  std::u16string text;
  onFour->GetDefinition(text);
  EXPECT_EQ(text, u"#REF!");
  EXPECT_EQ(later->LocalSheetId, 3);
}

}  // namespace
}  // namespace workbook
