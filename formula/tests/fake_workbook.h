// A workbook of real cell stores with a plain shared-string list, for the engine's tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "formula/evaluator/engine_context.h"
#include "formula/support/var_value.h"
#include "workbook/cell_references.h"
#include "workbook/cell_store.h"

namespace formula::testing {

// Backs the engine's tests with in-memory sheets that can be filled by cell name. A write turns
// the name into a column and row, stores the value in that sheet's cell store and then
// recalculates the used area. The stores share one string list, where equal texts get one index
// and an index stays valid because nothing is removed. The engine reaches the sheets through the
// workbook interface, while tests fill them through the helpers or work on a store directly.
class FakeStrings : public workbook::ICellStoreStrings {
public:
  int AddString(const std::u16string& Text) override {
    for (std::size_t i = 0; i < Items.size(); ++i)
      if (Items[i] == Text) return static_cast<int>(i);
    Items.push_back(Text);
    return static_cast<int>(Items.size()) - 1;
  }
  // Uses are not counted: a text stays in the list after its last cell is gone, so tests may rely
  // on the index.
  void UseString(int) override {}
  void ReleaseString(int) override {}
  void GetText(int Index, std::u16string& Text) override { Text = Items.at(static_cast<std::size_t>(Index)); }
  std::vector<std::u16string> Items;
};

class FakeWorkbook : public IFormulaWorkbook {
public:
  explicit FakeWorkbook(int Sheets = 1) {
    for (int i = 0; i < Sheets; ++i)
      Sheets_.push_back(std::make_unique<workbook::TXLSCellMMU>(i, 0, &Strings, nullptr));
  }
  int SheetCount() const override { return static_cast<int>(Sheets_.size()); }
  // An index outside the workbook gives null here, whereas Sheet() throws for it.
  workbook::TXLSCellMMU* SheetCells(int Index) override {
    return Index >= 0 && Index < SheetCount() ? Sheets_[static_cast<std::size_t>(Index)].get() : nullptr;
  }
  workbook::TXLSCellMMU& Sheet(int Index = 0) { return *Sheets_.at(static_cast<std::size_t>(Index)); }
  // A new empty sheet at Index (the later ones move up), a sheet removed, and a sheet's cells
  // loaded anew: a fresh store in its place.
  void InsertSheet(int Index) {
    // Index may equal SheetCount(), which appends. The stores sit behind pointers, so those that
    // move up keep their addresses.
    Sheets_.insert(Sheets_.begin() + Index, std::make_unique<workbook::TXLSCellMMU>(Index, 0, &Strings, nullptr));
  }
  // Destroys the store, so a pointer taken from SheetCells for this sheet must not be used
  // afterwards.
  void DeleteSheet(int Index) { Sheets_.erase(Sheets_.begin() + Index); }
  void ReplaceSheet(int Index) {
    Sheets_.at(static_cast<std::size_t>(Index)) = std::make_unique<workbook::TXLSCellMMU>(Index, 0, &Strings, nullptr);
  }

  // "A1" style helpers; each keeps the sheet's used area current.
  void Num(const char* Ref, double V, int SheetIndex = 0) {
    Put(Ref, SheetIndex, [&](int c, int r) { Sheet(SheetIndex).WriteFloat(c, r, 0, V); });
  }
  void Str(const char* Ref, const std::u16string& V, int SheetIndex = 0) {
    Put(Ref, SheetIndex, [&](int c, int r) { Sheet(SheetIndex).WriteString(c, r, 0, V); });
  }
  void Bool(const char* Ref, bool V, int SheetIndex = 0) {
    Put(Ref, SheetIndex, [&](int c, int r) { Sheet(SheetIndex).WriteBoolean(c, r, 0, V); });
  }
  void Err(const char* Ref, std::uint8_t V, int SheetIndex = 0) {
    Put(Ref, SheetIndex, [&](int c, int r) { Sheet(SheetIndex).WriteError(c, r, 0, V); });
  }
  void Blank(const char* Ref, int SheetIndex = 0) {
    Put(Ref, SheetIndex, [&](int c, int r) { Sheet(SheetIndex).WriteBlank(c, r, 0, 0); });
  }

  static void Pos(const char* Ref, int& Col, int& Row) {
    std::u16string s;
    for (const char* p = Ref; *p; ++p) s.push_back(static_cast<char16_t>(*p));
    workbook::RefStrToColRow(s, Col, Row);
  }

  // Declared before Sheets_ so that it is destroyed after the stores, which hold its address.
  FakeStrings Strings;

private:
  template <class F>
  void Put(const char* Ref, int SheetIndex, F Write) {
    int c = 0, r = 0;
    Pos(Ref, c, r);
    Write(c, r);
    // Must follow the write, or the used area would not yet cover the new cell.
    Sheet(SheetIndex).CalcDimension();
  }
  std::vector<std::unique_ptr<workbook::TXLSCellMMU>> Sheets_;
};

// The small sheet of the agreement tests: A1:A3 = 1, 5, 3; B1:B3 = 10, 20, 30; N1 = 2; O1 = 25;
// G1 = #DIV/0!.
inline void FillAgreementSheet(FakeWorkbook& wb) {
  const double a[] = {1, 5, 3}, b[] = {10, 20, 30};
  for (int r = 0; r < 3; ++r) {
    wb.Num(("A" + std::to_string(r + 1)).c_str(), a[r]);
    wb.Num(("B" + std::to_string(r + 1)).c_str(), b[r]);
  }
  wb.Num("N1", 2);
  wb.Num("O1", 25);
  wb.Err("G1", errDiv0);
}

}  // namespace formula::testing
