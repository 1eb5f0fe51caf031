/*
 * Builds linked workbooks in memory and checks how their stored data is looked up: a link by
 * number or target, a sheet or defined name within its book, and a cell value by zero-based
 * position. Values are also read back as text, which depends on shared boolean texts and a shared
 * decimal separator, so the test that changes those puts them back. Names are matched without
 * regard to case, beyond ASCII too.
 */
#include "workbook/external_links.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "workbook/biff_codecs.h"
#include "workbook/format_settings.h"

namespace workbook {
namespace {

class XLinksTest : public ::testing::Test {
protected:
  void SetUp() override {
    TXc12ExternalLink* a = links.Add();
    a->ExternalBook.Target = u"Book1.xlsx";
    TXc12ExternalLink* b = links.Add();
    b->ExternalBook.Target = u"Daten/Übersicht.xlsx";
    b->ExternalBook.SheetNames = {u"Sheet1", u"Summe"};
    TXc12XSheetData* s0 = b->ExternalBook.SheetDataSet.Add();
    b->ExternalBook.SheetDataSet.Add();
    TXc12XRow* r = s0->Add();
    r->Row = 4;
    TXc12XCell* c = r->Add();
    c->SetRef(u"C5");
    c->SetAsFloat(12.5);
    // A repeated reference: GetValue must return 12.5 from the first cell, not 99.
    TXc12XCell* dup = r->Add();
    dup->SetRef(u"C5");
    dup->SetAsFloat(99);
    TXc12XRow* r2 = s0->Add();  // a second row of the same number is never reached
    r2->Row = 4;
    r2->Add()->SetRef(u"D5");
  }
  TXc12DataXLinks links;
};

// Digits are taken as a one-based link number, so "2" gives index 1; other text is compared with
// the targets. A number out of range, even one too big for 32 bits, gives -1.
TEST_F(XLinksTest, FindByNumberAndByTarget) {
  struct Case {
    const char16_t* text;
    int expected;
  };
  const Case cases[] = {
      {u"1", 0},
      {u"2", 1},
      {u"3", -1},
      {u"0", -1},
      {u"-1", -1},
      {u"99999999999", -1},
      {u"book1.XLSX", 0},
      {u"DATEN/Übersicht.XLSX", 1},
      {u"daten/übersicht.xlsx", 1},
      {u"", -1},
      {u"Book2.xlsx", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(links.Find(c.text), c.expected);
}

TEST_F(XLinksTest, GetValue) {
  TXc12XCellValue v;
  // A marker value: the three failed lookups below must leave the caller's value alone.
  v.SetAsString(u"untouched");
  EXPECT_FALSE(links.GetValue(-1, 0, 2, 4, v));
  EXPECT_FALSE(links.GetValue(2, 0, 2, 4, v));
  EXPECT_FALSE(links.GetValue(1, 5, 2, 4, v));  // no such external sheet
  EXPECT_EQ(v.GetAsString(), u"untouched");
  ASSERT_TRUE(links.GetValue(1, 0, 2, 4, v));
  EXPECT_EQ(v.ValueType, xvtNumber);
  EXPECT_DOUBLE_EQ(v.Number, 12.5);  // the first cell of the first row
  EXPECT_FALSE(links.GetValue(1, 0, 3, 4, v));
  EXPECT_FALSE(links.GetValue(1, 1, 2, 4, v));
  EXPECT_EQ(links.GetItem(1)->ExternalBook.FindSheet(u"SUMME"), 1);
  EXPECT_EQ(links.GetItem(1)->ExternalBook.FindSheet(u"Other"), -1);
  links.GetItem(1)->ExternalBook.SheetNames.push_back(u"Größe");
  EXPECT_EQ(links.GetItem(1)->ExternalBook.FindSheet(u"GRÖßE"), 2);
}

// A linked book's names: found by name and scope, and the cell or area each refers to.
TEST(XLinkNames, FoundByScopeAndReadAsTheirArea) {
  TXc12XExternalBook book;
  book.SheetNames = {u"Sheet1", u"It's", u"Größe"};
  const struct {
    const char16_t* Name;
    int SheetId;
    const char16_t* RefersTo;
  } names[] = {{u"Rate", -1, u"=Sheet1!$B$2"}, {u"Rate", 1, u"='It''s'!$A$1:$C$3"},
               {u"Size", -1, u"GRÖßE!D4:E5"},  {u"Lost", -1, u"=Missing!A1"},
               {u"Sum", -1, u"=1+2"},          {u"NoRow", -1, u"=Sheet1!AB"},
               {u"Half", -1, u"=Sheet1!A1:C"}, {u"Quoted", -1, u"='Sheet1'!C7"},
               {u"Odd", -5, u"=Größe!A1"}};
  // Names are added in table order, so a position in the table is the index that FindName returns
  // and NameArea takes.
  for (const auto& n : names) {
    TXc12XDefinedName* d = book.DefinedNames.Add();
    d->name = n.Name;
    d->sheetId = n.SheetId;
    d->refersTo = n.RefersTo;
  }
  EXPECT_EQ(book.FindName(u"RATE", -1), 0);
  EXPECT_EQ(book.FindName(u"rate", 1), 1);
  // A name of the whole book or of sheet 1 is not offered as a fallback for sheet 0.
  EXPECT_EQ(book.FindName(u"Rate", 0), -1);
  EXPECT_EQ(book.FindName(u"size", -1), 2);
  EXPECT_EQ(book.FindName(u"Odd", -1), 8);  // any scope below 0 is the whole book
  EXPECT_EQ(book.FindName(u"Missing", -1), -1);

  // Name 1 loses its quotes and the doubled apostrophe to match sheet 1, and $A$1:$C$3 becomes 0,0
  // to 2,2. A single cell gives equal corners, as C7 does with 2,6. The leading = may be absent.
  // An unknown sheet, a formula, a reference without a row, a half area and an index outside 0 to
  // 8 are refused.
  const struct {
    int Index;
    bool Ok;
    int Sheet, Col1, Row1, Col2, Row2;
  } areas[] = {{0, true, 0, 1, 1, 1, 1},  {1, true, 1, 0, 0, 2, 2},  {2, true, 2, 3, 3, 4, 4},
               {3, false, 0, 0, 0, 0, 0}, {4, false, 0, 0, 0, 0, 0}, {5, false, 0, 0, 0, 0, 0},
               {6, false, 0, 0, 0, 0, 0}, {7, true, 0, 2, 6, 2, 6},  {-1, false, 0, 0, 0, 0, 0},
               {9, false, 0, 0, 0, 0, 0}};
  for (const auto& a : areas) {
    // -9 is no expected result, so an output left unset shows up in the comparison.
    int sheet = -9, c1 = -9, r1 = -9, c2 = -9, r2 = -9;
    ASSERT_EQ(book.NameArea(a.Index, sheet, c1, r1, c2, r2), a.Ok) << a.Index;
    if (a.Ok) {
      EXPECT_EQ(std::vector<int>({sheet, c1, r1, c2, r2}), std::vector<int>({a.Sheet, a.Col1, a.Row1, a.Col2, a.Row2}))
          << a.Index;
    }
  }
}

TEST(XLinkValues, TextsAndStates) {
  TXc12XCellValue v;
  EXPECT_EQ(v.ValueType, xvtNumber);
  EXPECT_EQ(v.GetAsString(), u"0");
  v.SetAsError(errNA);
  EXPECT_EQ(v.GetAsString(), u"#N/A");
  v.SetAsError(errGettingData);
  EXPECT_EQ(v.GetAsString(), u"#GETTING_DATA");
  v.SetAsBoolean(true);
  EXPECT_EQ(v.GetAsString(), u"TRUE");
  // The text is chosen when it is read, not when the value is set, so the same stored true now
  // reads WAHR.
  BooleanTexts().True = u"WAHR";
  EXPECT_EQ(v.GetAsString(), u"WAHR");
  ResetBooleanTexts();
  v.SetAsString(u"first");
  v.SetAsString(u"second");
  EXPECT_EQ(v.GetAsString(), u"second");
  // SetNil(false) does not bring back the earlier value; it leaves the number 0 and an empty
  // string.
  v.SetNil(false);
  EXPECT_EQ(v.ValueType, xvtNumber);
  EXPECT_EQ(v.Number, 0);
  EXPECT_TRUE(v.String.empty());
  v.SetNil(true);
  EXPECT_EQ(v.ValueType, xvtNil);
  EXPECT_EQ(v.GetAsString(), u"");

  struct Num {
    double value;
    const char16_t* text;
  };
  // Numbers are written with up to 15 significant digits, so the 18-digit value is rounded to
  // 1.23456789012346E17; the exponent has no plus sign or padding, and negative zero loses its
  // sign.
  const Num nums[] = {{1.5, u"1.5"},
                      {-0.25, u"-0.25"},
                      {-0.0, u"0"},
                      {100, u"100"},
                      {1.0 / 3, u"0.333333333333333"},
                      {1e20, u"1E20"},
                      {1.5e-7, u"1.5E-7"},
                      {123456789012345678.0, u"1.23456789012346E17"}};
  for (const Num& n : nums) {
    v.SetAsFloat(n.value);
    EXPECT_EQ(v.GetAsString(), n.text);
  }
  TFormatSettings::SetDecimalSeparator(u',');
  v.SetAsFloat(2.5);
  EXPECT_EQ(v.GetAsString(), u"2,5");
  TFormatSettings::SetDecimalSeparator(u'.');
}

TEST(XLinkValues, EachSetterKeepsNothingOfTheValueBefore) {
  struct Case {
    const char* what;
    std::function<void(TXc12XCellValue&)> set;
    std::uint8_t type, byte;
    double number;
    std::u16string text;
  } cases[] = {
      {"boolean", [](TXc12XCellValue& v) { v.SetAsBoolean(true); }, xvtBoolean, 1, 0, u""},
      {"error", [](TXc12XCellValue& v) { v.SetAsError(errNA); }, xvtError, static_cast<std::uint8_t>(errNA), 0, u""},
      {"number", [](TXc12XCellValue& v) { v.SetAsFloat(2.5); }, xvtNumber, 0, 2.5, u""},
      {"text", [](TXc12XCellValue& v) { v.SetAsString(u"new"); }, xvtString, 0, 0, u"new"},
      {"nil", [](TXc12XCellValue& v) { v.SetNil(true); }, xvtNil, 0, 0, u""},
      {"not nil", [](TXc12XCellValue& v) { v.SetNil(false); }, xvtNumber, 0, 0, u""},
  };
  for (const Case& c : cases) {
    // Every field away from its default and from each case's own.
    TXc12XCellValue v;
    v.ValueType = xvtString;
    v.Byte = 7;
    v.Number = 9.75;
    v.String = u"old";
    c.set(v);
    EXPECT_EQ(v.ValueType, c.type) << c.what;
    EXPECT_EQ(v.Byte, c.byte) << c.what;
    EXPECT_EQ(v.Number, c.number) << c.what;
    EXPECT_EQ(v.String, c.text) << c.what;
  }
}

TEST(XLinkValues, CellRefs) {
  TXc12XCell c;
  EXPECT_TRUE(c.SetRef(u"AB12"));
  // A is 1 and B is 2, so AB is 1*26+2 = 28, or 27 counted from zero.
  EXPECT_EQ(c.Col, 27);
  EXPECT_EQ(c.Row, 11);
  EXPECT_EQ(c.GetRef(), u"AB12");
  // A failed parse keeps the previous position.
  EXPECT_FALSE(c.SetRef(u"nonsense"));
  EXPECT_EQ(c.Col, 27);
}

}  // namespace
}  // namespace workbook
