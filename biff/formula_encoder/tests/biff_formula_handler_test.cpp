// The .xls formula handler over a real document: 3-D references create and reuse EXTERNSHEET
// entries, sheet deletion and insertion keep them in step, and tokens decode back to text.
#include <gtest/gtest.h>

#include <algorithm>

#include "biff/document/biff5_document.h"
#include "biff/formula_encoder/biff_formula_handler.h"
#include "biff/formula_encoder/tests/formula_text_generator.h"
#include "biff/stream/xls_stream.h"
#include "core/byte_io.h"
#include "core/strings.h"
#include "core/unicode.h"

namespace biff {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string HexText(const Bytes& B) {
  std::string S;
  for (std::uint8_t V : B) S += core::format("%.2X ", V);
  return S;
}

struct TEntry {
  int SupBook, First, Last;
  bool operator==(const TEntry&) const = default;
};

// A new .xls document with SheetCount sheets (Sheet1, Sheet2, ...) wired to a handler the way the
// document wires its own.
class BiffFormulaHandler : public ::testing::Test {
protected:
  void MakeBook(int SheetCount) {
    for (int i = 1; i < SheetCount; ++i) Doc.Sheets().Add();
    Handler.OnSheetIndex = [this](const std::u16string& Name, int& Index, int& Count) {
      Doc.FindSheetIndex(Name, Index, Count);
    };
    Handler.OnSheetName = [this](std::uint8_t Kind, int Index, std::u16string& Text, int, int) {
      Doc.GetSheetName(Kind, Index, Text);
    };
  }
  void DeleteSheet(int Index) {
    Doc.Sheets().Delete(Index, false);
    Handler.SheetDeleted(Index);
  }
  std::vector<TEntry> Entries() {
    std::vector<TEntry> R;
    for (const TExtSheetEntry& E : Doc.ExternalNames().ExtSheets) R.push_back({E.SupBook, E.First, E.Last});
    return R;
  }
  std::string Decode(const Bytes& B) {
    std::u16string Text;
    Handler.DecodeFormula(B.data(), static_cast<int>(B.size()), Text);
    return core::utf16_to_utf8(Text);
  }
  int CompileError(const std::u16string& Text, std::string* Message = nullptr) {
    try {
      Handler.EncodeFormula(Text);
    } catch (const FormulaCompileError& E) {
      if (Message) *Message = E.what();
      return E.Code();
    }
    return 0;
  }

  TBIFF5 Doc;
  TFormulaHandler Handler{&Doc.ExternalNames()};
};

TEST_F(BiffFormulaHandler, SheetReferenceAddsOwnSupBookOnceAndReusesItsEntry) {
  MakeBook(2);
  EXPECT_EQ(HexText(Handler.EncodeFormula(u"Sheet2!A1")), "5A 00 00 00 00 00 C0 ");
  TExternalNames& X = Doc.ExternalNames();
  ASSERT_EQ(X.SupBooks.size(), 1u);
  EXPECT_TRUE(X.SupBooks[0]->IsSelf());
  EXPECT_EQ(X.SupBooks[0]->SheetCount, 2);
  EXPECT_EQ(Entries(), (std::vector<TEntry>{{0, 1, 1}}));

  EXPECT_EQ(HexText(Handler.EncodeFormula(u"sheet2!B1")), "5A 00 00 00 00 01 C0 ");
  EXPECT_EQ(Entries(), (std::vector<TEntry>{{0, 1, 1}}));
  EXPECT_EQ(X.SupBooks.size(), 1u);

  EXPECT_EQ(HexText(Handler.EncodeFormula(u"SUM(Sheet1!A1:A3)")), "3B 01 00 00 00 02 00 00 C0 00 C0 42 01 04 00 ");
  EXPECT_EQ(Entries(), (std::vector<TEntry>{{0, 1, 1}, {0, 0, 0}}));
}

TEST_F(BiffFormulaHandler, ChartSeriesRangeOfTheReport) {
  MakeBook(1);
  const Bytes B = Handler.EncodeFormula(u"Sheet1!$B$29:$B$40");
  EXPECT_EQ(HexText(B), "5B 00 00 1C 00 27 00 01 00 01 00 ");
  EXPECT_EQ(Decode(B), "Sheet1!$B$29:$B$40");
  // A series over a whole column stays one.
  const Bytes W = Handler.EncodeFormula(u"Sheet1!$B:$B");
  EXPECT_EQ(HexText(W), "5B 00 00 00 00 FF FF 01 00 01 00 ");
  EXPECT_EQ(Decode(W), "Sheet1!$B:$B");
}

TEST_F(BiffFormulaHandler, UnknownSheetIsNoReference) {
  MakeBook(2);
  std::string Message;
  EXPECT_EQ(CompileError(u"NoSuchSheet!A1", &Message), 7);
  EXPECT_EQ(Message, "Error in formula NoSuchSheet!A1\rUnknown name NoSuchSheet");
  EXPECT_TRUE(Doc.ExternalNames().ExtSheets.empty());
}

TEST_F(BiffFormulaHandler, DecodesBackToTheText) {
  MakeBook(3);
  Doc.GetSheet(1)->SetName(u"My Sheet");
  Doc.GetSheet(2)->SetName(u"温度");
  Handler.InternalNames().Add(u"Rate");
  const char16_t* const Texts[] = {
      u"SUM(Sheet1!A1:B2)+'My Sheet'!C3",
      u"\"    温度平均值:\"&ROUND(AVERAGE(温度!B28:B32028),2)",
      u"Rate*2",
      u"IF(Sheet1!$A$1>0,Rate,-Sheet1!A1%)",
  };
  for (const char16_t* T : Texts) {
    const Bytes B = Handler.EncodeFormula(T);
    EXPECT_EQ(Decode(B), core::utf16_to_utf8(T)) << HexText(B);
  }
  EXPECT_EQ(HexText(Handler.EncodeFormula(u"rate")), "43 01 00 00 00 ");
  Doc.GetSheet(1)->SetName(u"It's");
  const Bytes B = Handler.EncodeFormula(u"'It''s'!A1");
  EXPECT_EQ(Decode(B), "'It''s'!A1");
}

// A handler given a list of defined names encodes and decodes by that list: with an empty one of its
// own in its place, a name the list holds would not compile.
TEST(BiffFormulaHandlerNames, AGivenNameListIsTheOneUsed) {
  TInternalNames Names;
  Names.Add(u"Other");
  Names.Add(u"Rate");
  TFormulaHandler Handler(nullptr, &Names);
  const Bytes B = Handler.EncodeFormula(u"rate*2");
  EXPECT_EQ(HexText(B), "43 02 00 00 00 1E 02 00 05 ");
  std::u16string Text;
  Handler.DecodeFormula(B.data(), static_cast<int>(B.size()), Text);
  EXPECT_EQ(Text, u"Rate*2");
  Names.Add(u"Later");
  EXPECT_EQ(HexText(Handler.EncodeFormula(u"Later")), "43 03 00 00 00 ");
}

TEST_F(BiffFormulaHandler, GeneratedFormulasWithSheetReferencesRoundTrip) {
  MakeBook(3);
  Doc.GetSheet(1)->SetName(u"My Sheet");
  Doc.GetSheet(2)->SetName(u"温度");
  TFormulaGenerator G(7, {u"Sheet1", u"'My Sheet'", u"温度"});
  int Checked = 0;
  for (int i = 0; i < 1500; ++i) {
    const std::u16string Text = G.Expr(3);
    Bytes B;
    try {
      B = Handler.EncodeFormula(Text, 0, 8224);
    } catch (const FormulaCompileError& Err) {
      EXPECT_EQ(Err.Code(), 17) << Err.what();  // IF(x), MIN() and the like
      continue;
    }
    ASSERT_EQ(Decode(B), core::utf16_to_utf8(Text)) << HexText(B);
    ++Checked;
  }
  EXPECT_GT(Checked, 800);
  // One entry per sheet however often each is referred to.
  std::vector<int> Sheets;
  for (const TEntry& E : Entries()) {
    EXPECT_EQ(E.SupBook, 0);
    EXPECT_EQ(E.First, E.Last);
    Sheets.push_back(E.First);
  }
  std::sort(Sheets.begin(), Sheets.end());
  EXPECT_EQ(Sheets, (std::vector<int>{0, 1, 2}));
}

TEST_F(BiffFormulaHandler, DeletedSheetDecodesAsRefError) {
  MakeBook(2);
  // A reference to a sheet that is gone is #REF! as a whole, the text other programs write and read
  // back as the error ("#REF!$B$13:$O$132" compiles to nothing, "#REF!!A1" only in some).
  const Bytes Cell = Handler.EncodeFormula(u"Sheet2!A1");
  const Bytes Area = Handler.EncodeFormula(u"VLOOKUP(1,Sheet2!$B$13:$O$132,2)");
  // Sheet2!#REF!+1: the deleted-reference token through the same sheet entry.
  const Bytes Error = {0x3C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1E, 0x01, 0x00, 0x03};
  EXPECT_EQ(Decode(Cell), "Sheet2!A1");
  DeleteSheet(1);
  EXPECT_EQ(Decode(Cell), "#REF!");
  EXPECT_EQ(Decode(Area), "VLOOKUP(1,#REF!,2)");
  EXPECT_EQ(Decode(Error), "#REF!+1");
}

TEST_F(BiffFormulaHandler, SheetDeletionAndInsertionMoveTheEntries) {
  MakeBook(3);
  Handler.EncodeFormula(u"Sheet1!A1");
  Handler.EncodeFormula(u"Sheet2!A1");
  const Bytes Third = Handler.EncodeFormula(u"Sheet3!A1");
  EXPECT_EQ(Entries(), (std::vector<TEntry>{{0, 0, 0}, {0, 1, 1}, {0, 2, 2}}));
  DeleteSheet(0);
  EXPECT_EQ(Entries(), (std::vector<TEntry>{{0, 0xFFFF, 0xFFFF}, {0, 0, 0}, {0, 1, 1}}));
  EXPECT_EQ(Decode(Third), "Sheet3!A1");
  Handler.SheetInserted(1);
  EXPECT_EQ(Entries(), (std::vector<TEntry>{{0, 0xFFFF, 0xFFFF}, {0, 0, 0}, {0, 2, 2}}));
  // A new reference to a sheet gets its own entry, not the deleted sheet's one.
  EXPECT_EQ(HexText(Handler.EncodeFormula(u"Sheet2!A1")), "5A 01 00 00 00 00 C0 ");
}

// Entries of the workbook's own book that name no sheet stay as they are when a sheet goes: one whose
// sheet went before (0xFFFF), and one through which formulas call the workbook's names (0xFFFE, as
// files of other producers hold it).
TEST_F(BiffFormulaHandler, SheetDeletionLeavesEntriesOfNoSheetAlone) {
  MakeBook(3);
  Handler.InternalNames().Add(u"Rate");
  Handler.EncodeFormula(u"Sheet1!A1");
  Handler.EncodeFormula(u"Sheet3!A1");
  Doc.ExternalNames().ExtSheets.push_back({0, 0xFFFE, 0xFFFE});
  const Bytes Rate = {0x39, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00};  // name 1 through entry 2
  EXPECT_EQ(Decode(Rate), "Rate");
  DeleteSheet(0);
  EXPECT_EQ(Entries(), (std::vector<TEntry>{{0, 0xFFFF, 0xFFFF}, {0, 1, 1}, {0, 0xFFFE, 0xFFFE}}));
  DeleteSheet(0);
  EXPECT_EQ(Entries(), (std::vector<TEntry>{{0, 0xFFFF, 0xFFFF}, {0, 0, 0}, {0, 0xFFFE, 0xFFFE}}));
  EXPECT_EQ(Decode(Rate), "Rate");
}

TEST_F(BiffFormulaHandler, ReferencesIntoOtherWorkbooks) {
  MakeBook(1);
  const Bytes B = Handler.EncodeFormula(u"'C:\\dir\\[Book.xls]Data'!A1");
  EXPECT_EQ(HexText(B), "5A 00 00 00 00 00 C0 ");
  TExternalNames& X = Doc.ExternalNames();
  ASSERT_EQ(X.SupBooks.size(), 1u);
  EXPECT_EQ(core::utf16_to_utf8(X.SupBooks[0]->GetFilename()), "C:\\dir\\Book.xls");
  ASSERT_EQ(X.SupBooks[0]->Sheets.size(), 1u);
  EXPECT_EQ(Decode(B), "'C:\\dir\\[Book.xls]Data'!A1");

  // Another sheet of the same file joins its SUPBOOK with an entry of its own.
  const Bytes Other = Handler.EncodeFormula(u"'C:\\DIR\\[book.xls]Other'!B2:C3");
  EXPECT_EQ(HexText(Other), "5B 01 00 01 00 02 00 01 C0 02 C0 ");
  EXPECT_EQ(X.SupBooks.size(), 1u);
  EXPECT_EQ(X.SupBooks[0]->SheetCount, 2);
  EXPECT_EQ(Entries(), (std::vector<TEntry>{{0, 0, 0}, {0, 1, 1}}));
  EXPECT_EQ(Decode(Other), "'C:\\dir\\[Book.xls]Other'!B2:C3");
  EXPECT_EQ(HexText(Handler.EncodeFormula(u"'C:\\dir\\[Book.xls]Data'!C3")), "5A 00 00 02 00 02 C0 ");

  // A workbook name without a path is another file.
  const Bytes Bare = Handler.EncodeFormula(u"[Book.xls]Data!A1");
  EXPECT_EQ(HexText(Bare), "5A 02 00 00 00 00 C0 ");
  EXPECT_EQ(X.SupBooks.size(), 2u);
  EXPECT_EQ(Decode(Bare), "'[Book.xls]Data'!A1") << "the sheet name starts right after the bracket";

  // A character below a space marks a part of the stored name (a volume, a separator, a URL): a
  // workbook named with one would decode as another, or as none, so it is refused.
  for (const std::u16string& Text :
       {std::u16string(u"[\0]Data!A1", 10),
        std::u16string(u"'[a\x03"
                       u"b.xls]Data'!A1"),
        std::u16string(u"'C:\\d\x01r\\[Book.xls]Data'!A1"), std::u16string(u"'[Book.xls\x05]Data'!A1")})
    EXPECT_THROW(Handler.EncodeFormula(Text), Exception) << core::utf16_to_utf8(Text);
  EXPECT_EQ(X.SupBooks.size(), 2u) << "no workbook added";
}

// A reference into a workbook whose SUPBOOK a read brought, its sheets listed and no entry naming
// them, takes the sheet the SUPBOOK lists (the first as any other) with an entry of its own.
TEST_F(BiffFormulaHandler, ReferencesToSheetsASupBookListsTakeThoseSheets) {
  MakeBook(1);
  TExternalNames& X = Doc.ExternalNames();
  auto Book = std::make_unique<TSupBook>();
  Book->EncodedName = std::u16string(u"C:\\dir") + u'\x03' + u"Book.xls";
  Book->Sheets = {{u"Data", {}}, {u"Other", {}}};
  Book->SheetCount = 2;
  X.SupBooks.push_back(std::move(Book));
  X.ExtSheets.push_back({0, 0xFFFE, 0xFFFE});
  EXPECT_EQ(HexText(Handler.EncodeFormula(u"'C:\\dir\\[Book.xls]Data'!A1")), "5A 01 00 00 00 00 C0 ");
  EXPECT_EQ(HexText(Handler.EncodeFormula(u"'C:\\dir\\[Book.xls]Other'!A1")), "5A 02 00 00 00 00 C0 ");
  EXPECT_EQ(X.SupBooks[0]->Sheets.size(), 2u) << "no sheet added";
  EXPECT_EQ(Entries(), (std::vector<TEntry>{{0, 0xFFFE, 0xFFFE}, {0, 0, 0}, {0, 1, 1}}));
}

TEST_F(BiffFormulaHandler, ExternalNames) {
  MakeBook(1);
  TExternalNames& X = Doc.ExternalNames();
  auto Book = std::make_unique<TSupBook>();
  Book->EncodedName = std::u16string(u"C:\\dir") + u'\x03' + u"Book.xls";
  auto Name = std::make_unique<TExtNameName>();
  Name->Name = u"Rate";
  Book->Names.push_back(std::move(Name));
  X.SupBooks.push_back(std::move(Book));
  X.ExtSheets.push_back({0, 0xFFFE, 0xFFFE});
  EXPECT_EQ(HexText(Handler.EncodeFormula(u"'C:\\dir\\Book.xls'!rate")), "59 00 00 01 00 00 00 ");
  EXPECT_EQ(CompileError(u"'C:\\dir\\Book.xls'!Other"), 7);

  // A function of an add-in is a name of the add-in's SUPBOOK, called as a user-defined function:
  // its text is the function's name alone, as the file's producer wrote it.
  auto AddIn = std::make_unique<TSupBook>();
  AddIn->Marker = TSupBook::MarkerAddIn;
  auto Quotient = std::make_unique<TExtNameName>();
  Quotient->Name = u"QUOTIENT";
  AddIn->Names.push_back(std::move(Quotient));
  X.SupBooks.push_back(std::move(AddIn));
  X.ExtSheets.push_back({1, 0xFFFE, 0xFFFE});
  EXPECT_EQ(
      Decode({0x39, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x1E, 0x07, 0x00, 0x1E, 0x02, 0x00, 0x42, 0x03, 0xFF, 0x00}),
      "QUOTIENT(7,2)");
}

// The list of links writes back the name records it read, each kind with its own second field: a
// name of another workbook its sheet and definition, a DDE item its sheet word, an OLE object's item
// the id of its storage.
TEST_F(BiffFormulaHandler, LinkNamesOfEveryKindAreWrittenAsRead) {
  const struct {
    const char* what;
    std::uint16_t options;
    std::uint32_t field;  // the four bytes after the options
    bool definition;
  } cases[] = {
      {"a name of another workbook", 0x0000, 0x00000000, true},
      {"a DDE item", 0x0002, 0x00000000, false},
      {"an OLE object's item", 0x0010, 0x12345678, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto record = [](core::ByteWriter& W, std::uint16_t Id, const core::Bytes& Body) {
      W.u16le(Id);
      W.u16le(static_cast<std::uint16_t>(Body.size()));
      W.bytes(Body.data(), Body.size());
    };
    core::ByteWriter book, name, in;
    book.u16le(0);
    book.u16le(5);
    book.u8(0);
    for (char ch : std::string("\x01"
                               "a.ob"))
      book.u8(static_cast<std::uint8_t>(ch));
    name.u16le(c.options);
    name.u32le(c.field);
    name.u8(4);
    name.u8(0);
    for (char ch : std::string("Item")) name.u8(static_cast<std::uint8_t>(ch));
    if (c.definition) {
      name.u16le(2);
      name.u8(0x1C);
      name.u8(0x17);
    }
    record(in, 0x01AE, book.data());
    record(in, 0x0023, name.data());
    TExternalNames X;
    X.AddSupBook(book.data().data(), static_cast<int>(book.size()));
    X.AddExternName(name.data().data(), static_cast<int>(name.size()));
    TXLSStream out;
    out.CreateMemory();
    X.WriteToStream(out);
    EXPECT_EQ(HexText(out.MemoryBytes()), HexText(in.data()));
  }
}

TEST_F(BiffFormulaHandler, ClearEmptiesTheLists) {
  MakeBook(2);
  Handler.InternalNames().Add(u"Rate");
  Handler.EncodeFormula(u"Sheet2!A1+Rate");
  Handler.Clear();
  EXPECT_TRUE(Doc.ExternalNames().ExtSheets.empty());
  EXPECT_TRUE(Doc.ExternalNames().SupBooks.empty());
  EXPECT_EQ(CompileError(u"Rate"), 7);
}

// An add-in's function is a name of the workbook's first add-in SUPBOOK: a function that SUPBOOK
// names already is called there, not added again to a later add-in SUPBOOK as a second name.
TEST_F(BiffFormulaHandler, AddInFunctionsAreNamesOfTheFirstAddInSupBook) {
  MakeBook(1);
  TExternalNames& X = Doc.ExternalNames();
  for (int k = 0; k < 2; ++k) {
    auto AddIn = std::make_unique<TSupBook>();
    AddIn->Marker = TSupBook::MarkerAddIn;
    X.SupBooks.push_back(std::move(AddIn));
  }
  auto Name = std::make_unique<TExtNameName>();
  Name->Name = u"MYFUNC";
  X.SupBooks[0]->Names.push_back(std::move(Name));
  X.ExtSheets.push_back({0, 0xFFFE, 0xFFFE});
  EXPECT_EQ(HexText(Handler.EncodeFormula(u"MYFUNC(1)")), "39 00 00 01 00 00 00 1E 01 00 42 02 FF 00 ");
  EXPECT_EQ(X.SupBooks[0]->Names.size(), 1u);
  EXPECT_TRUE(X.SupBooks[1]->Names.empty());
  EXPECT_EQ(X.ExtSheets.size(), 1u);
}

TEST(BiffSheetNameText, QuotesOnlyWhereNeeded) {
  const struct {
    const char16_t* Name;
    const char* Text;
  } Cases[] = {{u"Sheet1", "Sheet1"}, {u"温度", "温度"},   {u"My Sheet", "'My Sheet'"},
               {u"It's", "'It''s'"},  {u"A1", "'A1'"},     {u"1st", "'1st'"},
               {u"a.b", "'a.b'"},     {u"TRUE", "'TRUE'"}, {u"Data_2", "Data_2"}};
  for (const auto& C : Cases) EXPECT_EQ(core::utf16_to_utf8(SheetNameText(C.Name)), C.Text);
}

}  // namespace
}  // namespace biff
