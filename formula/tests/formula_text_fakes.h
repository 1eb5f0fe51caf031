// A small workbook for the formula compiler tests: four sheets, two names, one external book and one
// table.
#pragma once

#include <string>
#include <vector>

#include "formula/language/name_resolver.h"
#include "formula/support/locale.h"

namespace formula::testing {

// Resolves sheets, names, external links and tables from small in-memory lists. Lookups of sheets,
// names and links scan a list with CompareTextAsciiI and return the position of the first match,
// or -1; the text methods turn a position back into its text, or into an empty string when it is
// out of range. Positions thus serve as identifiers, and inserting or reordering entries changes
// them. The constructor fills both tables, which the table lookups copy out to the caller.
class FakeNames : public IFormulaNameResolver {
public:
  std::vector<std::u16string> Sheets{u"Sheet1", u"My Sheet", u"Data2", u"Sheet_1", u"It's"};
  struct Name {
    std::u16string Text;
    int Sheet;  // -1 workbook level
  };
  std::vector<Name> Names{{u"Rate", -1}, {u"Local", 0}};
  std::vector<std::u16string> Links{u"Book.xlsx"};
  std::vector<std::u16string> LinkSheets{u"Sheet1", u"Sheet2"};
  // The names of Book.xlsx: Markup is local to its sheet Sheet2 as well.
  std::vector<Name> LinkNames{{u"Costs", -1}, {u"Markup", -1}, {u"Formula", -1}, {u"Markup", 1}};
  TFormulaTableInfo Table1;
  TFormulaTableInfo Table2;  // on sheet Data2: E10:F20, one header row, columns Day and Value

  FakeNames() {
    Table1.Index = 0;
    Table1.Sheet = 0;
    Table1.Name = u"Table1";
    // Columns and rows count from 0 and both ends are included, so 0..2 by 0..5 is A1:C6: headers
    // in row 1, data in rows 2 to 5, totals in row 6.
    Table1.Col1 = 0;
    Table1.Row1 = 0;
    Table1.Col2 = 2;
    Table1.Row2 = 5;
    Table1.HeaderRows = 1;
    Table1.TotalsRows = 1;
    Table1.Columns = {u"Item", u"Amount", u"Qty"};
    // The index counts within one sheet, so both tables have 0 and GetTable needs the sheet to
    // tell them apart.
    Table2.Index = 0;
    Table2.Sheet = 2;
    Table2.Name = u"Table2";
    Table2.Col1 = 4;
    Table2.Row1 = 9;
    Table2.Col2 = 5;
    Table2.Row2 = 19;
    Table2.Columns = {u"Day", u"Value"};
  }

  int FindSheet(std::u16string_view N) const override {
    for (std::size_t i = 0; i < Sheets.size(); ++i)
      if (CompareTextAsciiI(Sheets[i], N) == 0) return static_cast<int>(i);
    return -1;
  }
  std::u16string SheetName(int I) const override {
    return I >= 0 && I < static_cast<int>(Sheets.size()) ? Sheets[static_cast<std::size_t>(I)] : u"";
  }
  int FindName(std::u16string_view N, int Sheet) const override {
    // A name local to the sheet hides a workbook one. "Local" gives 1 for sheet 0 but -1 for sheet
    // 1, while "Rate" gives 0 for either.
    const int l = FindLocalName(N, Sheet);
    return l >= 0 ? l : FindGlobalName(N);
  }
  int FindLocalName(std::u16string_view N, int Sheet) const override {
    // Sheet >= 0 matters because -1 marks workbook names: without it, a query with Sheet -1 would
    // report "Rate" as local.
    for (std::size_t i = 0; i < Names.size(); ++i)
      if (Names[i].Sheet == Sheet && Sheet >= 0 && CompareTextAsciiI(Names[i].Text, N) == 0) return static_cast<int>(i);
    return -1;
  }
  int FindGlobalName(std::u16string_view N) const override {
    for (std::size_t i = 0; i < Names.size(); ++i)
      if (Names[i].Sheet < 0 && CompareTextAsciiI(Names[i].Text, N) == 0) return static_cast<int>(i);
    return -1;
  }
  std::u16string NameText(int I) const override {
    return I >= 0 && I < static_cast<int>(Names.size()) ? Names[static_cast<std::size_t>(I)].Text : u"";
  }
  int MakeUndefinedName(std::u16string_view) const override { return -1; }
  int ExternalLinkCount() const override { return static_cast<int>(Links.size()); }
  int FindExternalLink(std::u16string_view N) const override {
    for (std::size_t i = 0; i < Links.size(); ++i)
      if (CompareTextAsciiI(Links[i], N) == 0) return static_cast<int>(i);
    return -1;
  }
  std::u16string ExternalLinkName(int L) const override {
    return L >= 0 && L < static_cast<int>(Links.size()) ? Links[static_cast<std::size_t>(L)] : u"";
  }
  int FindExternalSheet(int L, std::u16string_view N) const override {
    if (L != 0) return -1;
    for (std::size_t i = 0; i < LinkSheets.size(); ++i)
      if (CompareTextAsciiI(LinkSheets[i], N) == 0) return static_cast<int>(i);
    return -1;
  }
  std::u16string ExternalSheetName(int L, int S) const override {
    return L == 0 && S >= 0 && S < static_cast<int>(LinkSheets.size()) ? LinkSheets[static_cast<std::size_t>(S)] : u"";
  }
  int FindExternalName(int L, std::u16string_view N, int Sheet) const override {
    if (L != 0) return -1;
    // The scope must match exactly, with no fallback to the workbook level: "Markup" gives 1 for
    // Sheet -1 and 3 for Sheet 1, and "Costs" gives -1 for Sheet 1.
    for (std::size_t i = 0; i < LinkNames.size(); ++i)
      if (LinkNames[i].Sheet == Sheet && CompareTextAsciiI(LinkNames[i].Text, N) == 0) return static_cast<int>(i);
    return -1;
  }
  std::u16string ExternalNameText(int L, int I, int& Sheet) const override {
    // Sheet is written only on success; a bad index leaves the caller's value as it was.
    if (L != 0 || I < 0 || I >= static_cast<int>(LinkNames.size())) return u"";
    Sheet = LinkNames[static_cast<std::size_t>(I)].Sheet;
    return LinkNames[static_cast<std::size_t>(I)].Text;
  }
  bool FindTable(std::u16string_view N, int, TFormulaTableInfo& T) const override {
    for (const TFormulaTableInfo* x : {&Table1, &Table2})
      if (CompareTextAsciiI(N, x->Name) == 0) {
        T = *x;
        return true;
      }
    return false;
  }
  bool FindTableByCell(int Sheet, int Col, int Row, TFormulaTableInfo& T) const override {
    // The bounds are inclusive and take in the header and totals rows: column 2, row 5 (C6)
    // matches, column 3 does not.
    if (Sheet != 0 || Col < Table1.Col1 || Col > Table1.Col2 || Row < Table1.Row1 || Row > Table1.Row2) return false;
    T = Table1;
    return true;
  }
  bool GetTable(int Sheet, int Index, TFormulaTableInfo& T) const override {
    if (Index != 0 || (Sheet != 0 && Sheet != 2)) return false;
    T = Sheet == 0 ? Table1 : Table2;
    return true;
  }
};

}  // namespace formula::testing
