// Fuzz target: token strings from outside (BIFF8 tokens from files, the library's byte code) are
// evaluated against a small sheet and a copy of another workbook's cells. Any input yields a value
// or raises one of the library's exceptions; nothing reads past the end and nothing recurses
// without bound.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "formula/evaluator/evaluator.h"
#include "formula/tests/fake_workbook.h"
#include "workbook/exceptions.h"

namespace {

// Name i is the input from its byte i on (name 0 the input itself), so names may refer to
// themselves and to chains of other names.
class SelfNames : public formula::IFormulaNames {
public:
  bool GetName(int Index, formula::TFormulaNameDef& Def) override {
    if (Index < 0 || Index >= Len) return false;
    Def.Kind = formula::TFormulaNameDef::nkFormula;
    Def.Ptgs = Data + Index;
    Def.Len = Len - Index;
    return true;
  }
  const std::uint8_t* Data = nullptr;
  int Len = 0;
};

// The other workbook's copy, as both roads read it: a few cells near its top and one far down, so
// that whole columns of it are arrays with an empty tail.
const std::map<std::pair<int, int>, formula::TXLSFormulaValue>& OtherBookCopy() {
  static const auto* cells = [] {
    auto* m = new std::map<std::pair<int, int>, formula::TXLSFormulaValue>;
    (*m)[{0, 0}].SetFloat(10);
    (*m)[{0, 1}].SetFloat(-2.5);
    (*m)[{1, 0}].SetString(u"a");
    (*m)[{1, 2}].SetString(u"");
    (*m)[{2, 1}].SetBool(true);
    (*m)[{2, 2}].SetError(formula::errDiv0);
    (*m)[{3, 999}].SetFloat(7);
    return m;
  }();
  return *cells;
}

void HandCopy(int Col1, int Row1, int Col2, int Row2,
              const std::function<void(int, int, const formula::TXLSFormulaValue&)>& Cell) {
  for (const auto& [at, v] : OtherBookCopy())
    if (at.first >= Col1 && at.first <= Col2 && at.second >= Row1 && at.second <= Row2) Cell(at.first, at.second, v);
}

// Entry 0 is the sheet, entry 1 this workbook's names, entry 2 the other workbook's first sheet and
// entry 3 its first two sheets (only the first holds cells); its external name 1 is A1:D1000.
class OneSheetExtern : public formula::IExternSheetResolver {
public:
  bool GetExtSheetTabs(int Index, int& First, int& Last) const override {
    First = Last = Index == 0 ? 0 : (Index == 1 ? 0xFFFE : -1);
    return Index <= 1;
  }
  bool GetOtherBookSheets(int Index, int& First, int& Last) const override {
    if (Index != 2 && Index != 3) return false;
    First = 0;
    Last = Index - 2;
    return true;
  }
  bool GetOtherBookNameArea(int Index, int NameIndex, int& Sheet, int& Col1, int& Row1, int& Col2,
                            int& Row2) const override {
    if (Index != 2 || NameIndex != 1) return false;
    Sheet = Col1 = Row1 = 0;
    Col2 = 3;
    Row2 = 999;
    return true;
  }
  void OtherBookCells(int Index, int Sheet, int Col1, int Row1, int Col2, int Row2,
                      const TOtherBookCell& Cell) const override {
    if ((Index == 2 || Index == 3) && Sheet == 0) HandCopy(Col1, Row1, Col2, Row2, Cell);
  }
};

// The .xlsx road's link 0: the same copy as its sheet 0, listed as a link keeps it; its name 1 is
// the same area.
class OneLink : public formula::IExternalCells {
public:
  bool GetValue(int Link, int Sheet, int Col, int Row, formula::TXLSFormulaValue& Value) const override {
    auto it = OtherBookCopy().find({Col, Row});
    if (Link != 0 || Sheet != 0 || it == OtherBookCopy().end()) return false;
    Value = it->second;
    return true;
  }
  void CachedCells(int Link, int Sheet, int Col1, int Row1, int Col2, int Row2,
                   const TCachedCell& Cell) const override {
    if (Link == 0 && Sheet == 0) HandCopy(Col1, Row1, Col2, Row2, Cell);
  }
  bool GetNameArea(int Link, int Index, int& Sheet, int& Col1, int& Row1, int& Col2, int& Row2) const override {
    if (Link != 0 || Index != 1) return false;
    Sheet = Col1 = Row1 = 0;
    Col2 = 3;
    Row2 = 999;
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static formula::testing::FakeWorkbook* wb = [] {
    auto* w = new formula::testing::FakeWorkbook(1);
    w->Num("A1", 1);
    w->Str("B2", u"x");
    w->Err("C3", formula::errNA);
    // Used rows enough for a whole column to be read from the numbers the sheet keeps of it.
    w->Num("A3000", 2);
    return w;
  }();
  // The bytes are copied so that reads past the end are caught by the sanitizers.
  std::vector<std::uint8_t> copy(data, data + size);
  SelfNames names;
  names.Data = copy.data();
  names.Len = static_cast<int>(copy.size());
  OneSheetExtern ext;
  OneLink link;
  formula::TXLSFormulaEvaluator ev(wb);
  ev.SetNames(&names);
  ev.SetExternSheets(&ext);
  ev.SetExternalCells(&link);
  // A smaller array budget than a workbook's, so that every input runs in well under a second under
  // the sanitizers; the bounds are enforced the same way whatever their size.
  ev.SetArrayLimits(1u << 14, 1u << 18, 1u << 16);
  formula::TXLSFormulaValue v;
  try {
    ev.Evaluate(copy.data(), static_cast<int>(copy.size()), 0, 4, 4, v);
  } catch (const workbook::Exception&) {
  }
  return 0;
}
