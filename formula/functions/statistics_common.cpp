#include "formula/functions/statistics_common.h"

#include <cmath>
#include <map>

namespace formula::functions::stats {

std::uint8_t ArgNumbers(TValueStack& S, const TXLSFormulaValue& Arg, bool AForm, std::vector<double>& Out) {
  if (Arg.Kind > fvkArray) return errValue;  // a table reference or another kind that holds no list
  return WalkNumbers(S, Arg, AForm, [&](double v) { Out.push_back(v); });
}

bool CollectNumbers(TValueStack& S, int Count, bool AForm, std::vector<double>& Out) {
  std::vector<TXLSFormulaValue> args(static_cast<std::size_t>(Count < 0 ? 0 : Count));
  for (int i = Count - 1; i >= 0; --i) S.PopArg(args[static_cast<std::size_t>(i)]);
  for (const TXLSFormulaValue& a : args)
    if (const std::uint8_t err = ArgNumbers(S, a, AForm, Out)) {
      S.PushError(err);
      return false;
    }
  return true;
}

bool CollectArg(TValueStack& S, std::vector<double>& Out) {
  TXLSFormulaValue a;
  S.PopArg(a);
  if (const std::uint8_t err = ArgNumbers(S, a, false, Out)) {
    S.PushError(err);
    return false;
  }
  return true;
}

namespace {
bool TakeMissing(TValueStack& S, int Count, int I) {
  if (I >= Count) return true;
  TXLSFormulaValue peek;
  S.PeekArg(0, peek);
  if (peek.Kind == fvkValue && peek.ValueType == fvtEmpty) {
    S.PopArg(peek);
    return true;
  }
  return false;
}
}  // namespace

bool PopOptionalFloat(TValueStack& S, int Count, int I, double Default, double& V) {
  if (TakeMissing(S, Count, I)) {
    V = Default;
    return true;
  }
  return S.PopFloat(V);
}

bool PopOptionalBool(TValueStack& S, int Count, int I, bool Default, bool& V) {
  if (TakeMissing(S, Count, I)) {
    V = Default;
    return true;
  }
  return S.PopBool(V);
}

bool PopTrunc(TValueStack& S, double& V) {
  if (!S.PopFloat(V)) return false;
  V = std::trunc(V);
  return true;
}

namespace {

// The columns and rows of a reference or array; a single value or cell is one of each.
void ShapeOf(const TXLSFormulaValue& V, std::int64_t& Cols, std::int64_t& Rows) {
  Cols = Rows = 1;
  if (V.Kind == fvkArea || V.Kind == fvkXArea) {
    Cols = static_cast<std::int64_t>(V.Col2) - V.Col1 + 1;
    Rows = static_cast<std::int64_t>(V.Row2) - V.Row1 + 1;
  } else if (V.Kind == fvkArray && V.Array) {
    Cols = V.Array->ColCount();
    Rows = V.Array->RowCount();
  }
}

// The numbers of V by their place in reading order (row by row), up to the first error, which is
// returned.
std::uint8_t NumbersInReadingOrder(TValueStack& S, const TXLSFormulaValue& V, std::map<std::int64_t, double>& Out) {
  std::int64_t cols = 1, rows = 1;
  ShapeOf(V, cols, rows);
  const bool area = V.Kind == fvkArea || V.Kind == fvkXArea;
  TValStackIterator& it = S.Iterator();
  it.Init(V, false);
  std::uint8_t err = 0;
  while (it.Next()) {
    if (it.FindError(err)) break;
    if (!it.AllNumbers()) continue;
    const std::int64_t col = area ? it.CurrentCol() - V.Col1 : V.Kind == fvkArray ? it.CurrentCol() : 0;
    const std::int64_t row = area ? it.CurrentRow() - V.Row1 : V.Kind == fvkArray ? it.CurrentRow() : 0;
    Out[row * cols + col] = it.Current().Number;
  }
  return err;
}

}  // namespace

std::uint8_t CollectPairs(TValueStack& S, const TXLSFormulaValue& X, const TXLSFormulaValue& Y, std::vector<double>& XS,
                          std::vector<double>& YS) {
  std::int64_t xc = 1, xr = 1, yc = 1, yr = 1;
  ShapeOf(X, xc, xr);
  ShapeOf(Y, yc, yr);
  if (xc != yc || xr != yr) {
    // Ranges of one size and different shapes pair their cells in reading order (A1:A3 with
    // A1:C1), as the format's own program pairs them.
    std::map<std::int64_t, double> xs, ys;
    if (const std::uint8_t err = NumbersInReadingOrder(S, X, xs)) return err;
    if (const std::uint8_t err = NumbersInReadingOrder(S, Y, ys)) return err;
    for (const auto& [at, x] : xs)
      if (const auto y = ys.find(at); y != ys.end()) {
        XS.push_back(x);
        YS.push_back(y->second);
      }
    return 0;
  }
  TValStackIterator& it = S.Iterator();
  it.InitPair(X, Y, false);
  std::uint8_t err = 0;
  while (it.Next()) {
    if (it.FindError(err)) break;
    if (it.AllNumbers()) {
      XS.push_back(it.Current().Number);
      YS.push_back(it.NextIterator()->Current().Number);
    }
  }
  it.FreeNext();
  return err;
}

}  // namespace formula::functions::stats
