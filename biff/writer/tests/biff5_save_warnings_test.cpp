// What a BIFF5 save cannot carry is named, and only that: a cell format that only looks otherwise
// than the default, and each sheet's cells with the sheet.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "biff/writer/tests/writer_test_support.h"
#include "core/unicode.h"
#include "workbook/shared_strings.h"
#include "workbook/style_sheet.h"
#include "workbook/worksheet_api.h"

namespace biff::testing {
namespace {

namespace wb = workbook;

// A BIFF5 save writes every cell in one fixed format. A cell whose format has a font record of its
// own that looks as the default font does (name in any letter case, size to a twentieth of a point,
// style, underline, position and colour) loses nothing and is not named; a font that differs in any
// one of them is.
TEST(WriterBIFF5Warnings, AFontRecordOfItsOwnIsNamedOnlyWhereItLooksOtherwise) {
  const struct {
    const char* name;
    std::function<void(wb::TXc12Font&)> change;
    bool named;
  } cases[] = {
      {"the same look", [](wb::TXc12Font&) {}, false},
      {"its name in capitals",
       [](wb::TXc12Font& F) {
         std::u16string upper = F.GetName();
         for (char16_t& c : upper)
           if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
         F.SetName(upper);
       },
       false},
      {"superscript", [](wb::TXc12Font& F) { F.SetSubSuperscript(wb::xssSuperscript); }, true},
      {"underlined", [](wb::TXc12Font& F) { F.SetUnderline(wb::xulSingle); }, true},
      {"a twentieth of a point larger", [](wb::TXc12Font& F) { F.SetSize(F.GetSize() + 0.05); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Book b;
    b.errors.SetSaveToList(true);
    b.doc->SetVersion(5);
    wb::TXc12DataStyleSheet& ss = *b.m.StyleSheet;
    const wb::TXc12Font* standard = ss.XFs->GetItem(0)->GetFont();
    ASSERT_NE(standard, nullptr);
    wb::TXc12Font* font = ss.Fonts->Add();
    font->Assign(*standard);
    c.change(*font);
    auto xf = std::make_unique<wb::TXc12XF>(ss.XFs.get());
    ss.ResetXF(*xf);
    xf->SetFont(font);
    wb::TXc12XF* raw = xf.get();
    const int index = ss.XFs->AddXF(std::move(xf));
    ss.XFEditor->UseXF(raw);
    ASSERT_GT(index, 0);
    ASSERT_NE(ss.XFs->GetItem(index)->GetFont(), standard) << "a font record of its own";
    b.Cells(0)->WriteFloat(0, 0, index, 1.5);
    b.Write();
    const std::vector<std::string> got = b.MessageTexts();
    if (!c.named) {
      EXPECT_EQ(got, std::vector<std::string>{});
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].rfind("W2002: The .xls save in BIFF5 leaves out the format of cell A1 of sheet \"Sheet1\"", 0), 0u)
        << got[0];
  }
}

// A column of a format of its own (beside a cell of that format) is named by its letter, a run of
// them by the first and the last.
TEST(WriterBIFF5Warnings, AFormattedColumnIsNamedByItsLetters) {
  for (const auto& [min, max, named] : {std::tuple{1, 1, "column B"}, std::tuple{1, 2, "columns B:C"}}) {
    SCOPED_TRACE(named);
    Book b;
    b.errors.SetSaveToList(true);
    b.doc->SetVersion(5);
    b.Sheet(0)->GetRange(u"E5")->SetFillColor(0xFF0000);
    wb::TMMUCellRef ref;
    ASSERT_TRUE(b.Cells(0)->FindCell(4, 4, ref));
    const int red = wb::TXLSCellMMU::GetStyle(ref);
    wb::TXc12Column* c = b.m.Worksheets->GetItem(0)->Columns.Add(b.m.StyleSheet->XFs->GetItem(red));
    c->Min = min;
    c->Max = max;
    c->Width = 12;
    b.Write();
    const std::vector<std::string> got = b.MessageTexts();
    EXPECT_EQ(got, std::vector<std::string>{
                       "W2002: The .xls save in BIFF5 leaves out the formats of cell E5 and " + std::string(named) +
                       " of sheet \"Sheet1\": a BIFF5 save writes every cell in one fixed format"});
  }
}

// Each sheet's warning names that sheet's cells alone, the second sheet's none of the first's:
// texts with character formats, characters the code page lacks, texts past a cell record.
TEST(WriterBIFF5Warnings, EachSheetNamesItsOwnCells) {
  struct CodePage {
    int was = wb::TFormatSettings::GetAnsiCodePage();
    CodePage() { wb::TFormatSettings::SetAnsiCodePage(1252); }
    ~CodePage() { wb::TFormatSettings::SetAnsiCodePage(was); }
  } codePage;
  const struct {
    const char* name;
    std::function<void(Book&, int Sheet, int Col, int Row)> put;
    const char* warning;  // after "The text of cell X of sheet \"S\""
  } cases[] = {
      {"character formats",
       [](Book& B, int Sheet, int Col, int Row) {
         wb::TXc12Font* bold = B.m.StyleSheet->Fonts->Add();
         bold->SetName(u"Arial");
         bold->SetSize(10);
         bold->SetStyle(wb::FontStyleBit(wb::xfsBold));
         B.Cells(Sheet)->WriteStringIndex(Col, Row, 0, B.m.SST->AddRichString(u"ab", {{1, bold}}));
       },
       " is saved without its character formats: the .xls save in BIFF5 writes plain texts"},
      {"characters the code page lacks",
       [](Book& B, int Sheet, int Col, int Row) { B.Sheet(Sheet)->SetAsString(Col, Row, u"a\u4E2D"); },
       " holds characters code page 1252 lacks: the .xls save writes \"?\" for each"},
      {"a text past its record",
       [](Book& B, int Sheet, int Col, int Row) { B.Sheet(Sheet)->SetAsString(Col, Row, std::u16string(300, u't')); },
       " holds 300 bytes, more than an .xls cell record holds: the .xls save keeps its first 255"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Book b;
    b.errors.SetSaveToList(true);
    b.doc->SetVersion(5);
    b.wb.Add();
    c.put(b, 0, 0, 0);
    c.put(b, 1, 2, 1);
    b.Write();
    const std::vector<std::string> got = b.MessageTexts();
    EXPECT_EQ(got,
              (std::vector<std::string>{"W2002: The text of cell A1 of sheet \"Sheet1\"" + std::string(c.warning),
                                        "W2002: The text of cell C2 of sheet \"Sheet2\"" + std::string(c.warning)}));
  }
}

}  // namespace
}  // namespace biff::testing
