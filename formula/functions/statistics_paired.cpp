// Functions over two ranges read in step (correlation, covariance, the straight line and the sums
// of paired squares), SUMPRODUCT, the array-returning fits and the chi-squared, F, z and t tests.
#include <algorithm>
#include <cmath>
#include <memory>

#include "formula/functions/numeric_routines.h"
#include "formula/functions/statistics_common.h"
#include "formula/functions/statistics_families.h"
#include "formula/support/special_functions.h"
#include "formula/support/value_arrays.h"

namespace formula::functions {

namespace {

using namespace stats;

// clang-format off
enum : int {
  fidLinest = 49, fidTrend = 50, fidLogest = 51, fidGrowth = 52, fidSumProduct = 228, fidSumXMY2 = 303,
  fidSumX2MY2 = 304, fidSumX2PY2 = 305, fidChiTest = 306, fidCorrel = 307, fidCovar = 308, fidForecast = 309,
  fidFTest = 310, fidIntercept = 311, fidPearson = 312, fidRsq = 313, fidSteyx = 314, fidSlope = 315,
  fidZTest = 324, fidFTest2 = 815, fidCovarianceS = 834, fidChisqTest = 850, fidCovarianceP = 852,
  fidZTest2 = 865,
};
// clang-format on

// The centred sums of the number pairs of two ranges.
struct TPairStats {
  double N = 0, MeanX = 0, MeanY = 0, Sxx = 0, Syy = 0, Sxy = 0;
};

// Pops the second and then the first argument and forms the sums over their number pairs. Ranges of
// different sizes are #N/A, and so are single values unless Values (a value pairs as one cell);
// an error item is the result.
bool PopPairs(TValueStack& S, std::vector<double>& X, std::vector<double>& Y, bool Values = false) {
  TXLSFormulaValue b, a;
  S.PopArg(b);
  S.PopArg(a);
  const bool values = Values && a.Kind == fvkValue && b.Kind == fvkValue;
  if (!values && !SameCellCount(a, b)) {
    S.PushError(a.IsError() ? a.BoolErr : b.IsError() ? b.BoolErr : static_cast<std::uint8_t>(errNA));
    return false;
  }
  if (const std::uint8_t err = CollectPairs(S, a, b, X, Y)) {
    S.PushError(err);
    return false;
  }
  return true;
}

TPairStats Sums(const std::vector<double>& X, const std::vector<double>& Y) {
  TPairStats p;
  p.N = static_cast<double>(X.size());
  const long double mx = MeanOf(X), my = MeanOf(Y);
  p.MeanX = static_cast<double>(mx);
  p.MeanY = static_cast<double>(my);
  long double sxx = 0, syy = 0, sxy = 0;
  for (std::size_t i = 0; i < X.size(); ++i) {
    const long double dx = X[i] - mx, dy = Y[i] - my;
    sxx += dx * dx;
    syy += dy * dy;
    sxy += dx * dy;
  }
  p.Sxx = static_cast<double>(sxx);
  p.Syy = static_cast<double>(syy);
  p.Sxy = static_cast<double>(sxy);
  return p;
}

enum class TLine { Correl, Rsq, CovarP, CovarS, Slope, Intercept, Steyx };

void LineFunction(TValueStack& S, TLine Kind) {
  std::vector<double> first, second;
  if (!PopPairs(S, first, second)) return;
  // The fits take (known_y, known_x): x is the second argument.
  const TPairStats p = Sums(second, first);
  if (p.N == 0) {
    S.PushError(errDiv0);
    return;
  }
  switch (Kind) {
    case TLine::Correl:
    case TLine::Rsq: {
      if (p.Sxx == 0 || p.Syy == 0) {
        S.PushError(errDiv0);
        return;
      }
      const double r = std::clamp(p.Sxy / std::sqrt(p.Sxx * p.Syy), -1.0, 1.0);
      PushNumber(S, Kind == TLine::Rsq ? r * r : r);
      return;
    }
    case TLine::CovarP: PushNumber(S, p.Sxy / p.N); return;
    case TLine::CovarS:
      if (p.N < 2) S.PushError(errDiv0);
      else PushNumber(S, p.Sxy / (p.N - 1));
      return;
    case TLine::Slope:
    case TLine::Intercept: {
      if (p.Sxx == 0) {
        S.PushError(errDiv0);
        return;
      }
      const double b = p.Sxy / p.Sxx;
      PushNumber(S, Kind == TLine::Slope ? b : p.MeanY - b * p.MeanX);
      return;
    }
    case TLine::Steyx: {
      if (p.N < 3 || p.Sxx == 0) {
        S.PushError(errDiv0);
        return;
      }
      const double resid = std::max(0.0, p.Syy - p.Sxy * p.Sxy / p.Sxx);
      PushNumber(S, std::sqrt(resid / (p.N - 2)));
      return;
    }
  }
}

void Forecast(TValueStack& S) {
  std::vector<double> ky, kx;
  // FORECAST(x, known_y, known_x): the pair comes first from the stack.
  TXLSFormulaValue bx, by;
  S.PopArg(bx);
  S.PopArg(by);
  double x = 0;
  if (!S.PopFloat(x)) return;
  if (!SameCellCount(by, bx)) {
    S.PushError(errNA);
    return;
  }
  if (const std::uint8_t err = CollectPairs(S, by, bx, ky, kx)) {
    S.PushError(err);
    return;
  }
  const TPairStats p = Sums(kx, ky);
  if (p.N == 0 || !(p.Sxx > 0)) {
    S.PushError(errDiv0);
    return;
  }
  const double b = p.Sxy / p.Sxx;
  PushNumber(S, p.MeanY + b * (x - p.MeanX));
}

enum class TPairSum { X2MY2, X2PY2, XMY2 };

void PairSum(TValueStack& S, TPairSum Kind) {
  std::vector<double> x, y;
  if (!PopPairs(S, x, y, true)) return;
  // Without a pair of numbers there is no sum, as the format's own program caches it.
  if (x.empty()) {
    S.PushError(errDiv0);
    return;
  }
  long double s = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const long double a = x[i], b = y[i];
    switch (Kind) {
      case TPairSum::X2MY2: s += a * a - b * b; break;
      case TPairSum::X2PY2: s += a * a + b * b; break;
      case TPairSum::XMY2: s += (a - b) * (a - b); break;
    }
  }
  PushNumber(S, static_cast<double>(s));
}

// One SUMPRODUCT argument: a rectangle of values (an area, an array, or a single value), and its
// numbers over the positions visited, packed in reading order (a position that holds no number is
// not Number[k]).
struct TGridArg {
  TXLSFormulaValue V;
  long long Cols = 0, Rows = 0;
  std::vector<double> Numbers;
  std::vector<std::uint8_t> IsNumber;
  std::uint8_t Error = 0;  // an area's first error in reading order
};

// Columns C1..C2 of rows that a pass along the row vectors reads: their first error in reading order
// and, unless Numbers is null, their numbers packed in reading order.
struct TPackTarget {
  long long C1 = 0, C2 = -1;
  std::vector<double>* Numbers = nullptr;
  std::vector<std::uint8_t>* IsNumber = nullptr;
  std::uint8_t* Error = nullptr;
};

// Rows R1..R2 of a store read once for all the targets (each the columns of one argument).
void ReadPacked(workbook::TXLSCellMMU* Cells, long long R1, long long R2, const std::vector<TPackTarget>& Targets) {
  long long c1 = Targets.front().C1, c2 = Targets.front().C2;
  bool numbers = false;
  for (const TPackTarget& t : Targets) {
    c1 = std::min(c1, t.C1);
    c2 = std::max(c2, t.C2);
    *t.Error = 0;
    if (!t.Numbers) continue;
    numbers = true;
    const std::size_t n = static_cast<std::size_t>(t.C2 - t.C1 + 1) * static_cast<std::size_t>(R2 - R1 + 1);
    t.Numbers->assign(n, 0.0);
    t.IsNumber->assign(n, 0);
  }
  if (!Cells) return;
  std::size_t open = Targets.size();  // targets without an error yet
  TXLSFormulaValue e;
  Cells->ForEachCell(static_cast<int>(c1), static_cast<int>(R1), static_cast<int>(c2), static_cast<int>(R2), false,
                     [&](int Col, int Row, const workbook::TMMUCellRef& Ref) {
                       const workbook::TCellValueKind kind = workbook::TXLSCellMMU::CellType(Ref);
                       const bool number = kind == workbook::cvkFloat || kind == workbook::cvkFloatFormula;
                       const bool error = kind == workbook::cvkError || kind == workbook::cvkErrorFormula;
                       if (!number && !error) return true;
                       const double x = number ? StoredNumber(Ref) : 0;
                       if (error) TValueStack::ReadStoredCell(Cells, Ref, e);
                       for (const TPackTarget& t : Targets) {
                         if (Col < t.C1 || Col > t.C2) continue;
                         if (number && t.Numbers) {
                           const std::size_t k =
                               static_cast<std::size_t>(Row - R1) * static_cast<std::size_t>(t.C2 - t.C1 + 1) +
                               static_cast<std::size_t>(Col - t.C1);
                           (*t.Numbers)[k] = x;
                           (*t.IsNumber)[k] = 1;
                         } else if (error && !*t.Error) {
                           // Visited along each row, rows in order: the first met is the first in reading order.
                           *t.Error = e.BoolErr;
                           --open;
                         }
                       }
                       return numbers || open > 0;
                     });
}

// The sum of products of areas of one store over the same rows, each one column: the products
// formed during one pass along the row vectors (see SumColumnProducts), with no packed copy. False
// when the areas do not fit; each target's Error is its first error in reading order.
bool StreamProducts(workbook::TXLSCellMMU* Cells, long long R1, long long R2, const std::vector<TPackTarget>& Targets,
                    long double& Sum) {
  const std::size_t count = Targets.size();
  std::vector<int> columns;
  for (const TPackTarget& t : Targets) {
    if (t.C1 != t.C2) return false;
    columns.push_back(static_cast<int>(t.C1));
  }
  std::vector<std::uint8_t> errors(count, 0);
  Sum = 0;
  if (Cells && !SumColumnProducts(*Cells, static_cast<int>(R1), static_cast<int>(R2), columns.data(),
                                  static_cast<int>(count), errors.data(), Sum))
    return false;
  for (std::size_t i = 0; i < count; ++i) *Targets[i].Error = errors[i];
  return true;
}

// SUMPRODUCT of arguments that are all arrays of one shape (operator results, most often): the
// products straight from the elements in reading order, each argument's first error met on the
// way; no packed copy. The rows from which on every argument reads alike (a whole column's rows
// past the used area) are worked out once and count as many times as there are. False when some
// argument is not an array.
bool SumArrayProducts(TValueStack& S, int Count, const std::vector<TGridArg>& Args) {
  for (int i = 0; i < Count; ++i) {
    const TXLSFormulaValue& v = Args[static_cast<std::size_t>(i)].V;
    if (v.Kind != fvkArray || !v.Array) return false;
  }
  const TXLSArrayItem& shape = *Args[0].V.Array;
  const int rows = shape.RowCount(), cols = shape.ColCount();
  int distinct = 0;
  for (int i = 0; i < Count; ++i)
    distinct = std::max(distinct, Args[static_cast<std::size_t>(i)].V.Array->DistinctRows());
  distinct = std::min(distinct, rows);
  thread_local std::vector<const TXLSArrayItem*> arr;
  thread_local std::vector<std::uint8_t> error;
  arr.resize(static_cast<std::size_t>(Count));
  error.assign(static_cast<std::size_t>(Count), 0);
  bool packed = true;  // every argument keeps each of its rows: the elements are read in place
  for (int i = 0; i < Count; ++i) {
    arr[static_cast<std::size_t>(i)] = Args[static_cast<std::size_t>(i)].V.Array;
    packed = packed && !arr[static_cast<std::size_t>(i)]->HasTail();
  }
  // The product of row R's elements at column C; R past the kept rows reads the tails.
  auto product = [&](int C, int R, long double& Prod) {
    Prod = 1;
    bool zero = false;  // some argument holds no number here: the product is 0
    for (std::size_t i = 0; i < static_cast<std::size_t>(Count); ++i) {
      const TXLSArrayItem::TElement& e =
          packed ? arr[i]->Elements()[static_cast<std::size_t>(C) * static_cast<std::size_t>(rows) +
                                      static_cast<std::size_t>(R)]
                 : arr[i]->ElementAt(C, R);
      if (e.Type == fvtFloat && !e.Empty) Prod *= e.Number;
      else {
        zero = true;
        if (e.Type == fvtError && !error[i]) error[i] = e.BoolErr;
      }
    }
    return !zero;
  };
  long double sum = 0, prod = 0;
  for (int r = 0; r < distinct; ++r)
    for (int c = 0; c < cols; ++c)
      if (product(c, r, prod)) sum += prod;
  if (distinct < rows)
    for (int c = 0; c < cols; ++c)
      if (product(c, distinct, prod)) sum += prod * static_cast<long double>(rows - distinct);
  for (const std::uint8_t err : error)
    if (err) {
      S.PushError(err);
      return true;
    }
  PushNumber(S, static_cast<double>(sum));
  return true;
}

void SumProduct(TValueStack& S, int Count) {
  // The packed numbers of the arguments, kept from one call to the next: a formula over whole
  // columns reads as many at every calculation.
  thread_local std::vector<TGridArg> args;
  if (args.size() < static_cast<std::size_t>(Count)) args.resize(static_cast<std::size_t>(Count));
  for (int i = Count - 1; i >= 0; --i) S.PopArg(args[static_cast<std::size_t>(i)].V);
  std::uint8_t shapeErr = 0;
  for (int i = 0; i < Count; ++i) {
    TGridArg& a = args[static_cast<std::size_t>(i)];
    const TXLSFormulaValue& v = a.V;
    switch (v.Kind) {
      case fvkValue:
      case fvkCell:
        if (v.ValueType == fvtError) {
          S.PushError(v.BoolErr);
          return;
        }
        a.Cols = a.Rows = 1;
        break;
      case fvkArea:
      case fvkXArea:
        a.Cols = static_cast<long long>(v.Col2) - v.Col1 + 1;
        a.Rows = static_cast<long long>(v.Row2) - v.Row1 + 1;
        break;
      case fvkArray:
        a.Cols = v.Array ? v.Array->ColCount() : 0;
        a.Rows = v.Array ? v.Array->RowCount() : 0;
        break;
      default: shapeErr = errValue; break;
    }
    if (a.Cols != args[0].Cols || a.Rows != args[0].Rows) shapeErr = errValue;
  }
  if (shapeErr) {
    S.PushError(shapeErr);
    return;
  }
  // Single cells multiply as values: a text in one is no number, where a larger range counts it 0.
  if (args[0].Cols == 1 && args[0].Rows == 1)
    for (int i = 0; i < Count; ++i) {
      const TXLSFormulaValue& v = args[static_cast<std::size_t>(i)].V;
      TXLSFormulaValue cell = v;
      if (v.Kind == fvkArea) S.ReadCell(v.Cells, v.Col1, v.Row1, cell);
      else if (v.Kind != fvkCell) continue;
      if (cell.ValueType == fvtError) break;  // the leftmost error is the result, as below
      if (cell.ValueType == fvtString) {
        S.PushError(errValue);
        return;
      }
    }
  if (SumArrayProducts(S, Count, args)) return;
  // The positions worth visiting: an area contributes only inside its sheet's used area (elsewhere
  // its cells are empty and the product 0), so a whole column costs no more than its used part.
  long long c1 = 0, r1 = 0, c2 = args[0].Cols - 1, r2 = args[0].Rows - 1;
  for (int i = 0; i < Count; ++i) {
    const TGridArg& a = args[static_cast<std::size_t>(i)];
    if (a.V.Kind != fvkArea && a.V.Kind != fvkXArea) continue;
    const workbook::TXLSCellArea used = a.V.Cells ? a.V.Cells->Dimension() : workbook::TXLSCellArea{};
    if (!workbook::CellAreaAssigned(used)) {
      c2 = c1 - 1;
      break;
    }
    c1 = std::max(c1, static_cast<long long>(used.Col1) - a.V.Col1);
    r1 = std::max(r1, static_cast<long long>(used.Row1) - a.V.Row1);
    c2 = std::min(c2, static_cast<long long>(used.Col2) - a.V.Col1);
    r2 = std::min(r2, static_cast<long long>(used.Row2) - a.V.Row1);
  }
  const bool any = c1 <= c2 && r1 <= r2;
  const std::size_t width = any ? static_cast<std::size_t>(c2 - c1 + 1) : 0;
  const std::size_t n = any ? width * static_cast<std::size_t>(r2 - r1 + 1) : 0;
  // Errors anywhere in the arguments are the result, the leftmost argument's first (an area's within
  // its used area); each argument's numbers over the positions visited, packed. Areas of one store
  // whose used part is the part visited are read together, in one pass along their rows.
  std::vector<TPackTarget> together;
  workbook::TXLSCellMMU* togetherCells = nullptr;
  long long togetherRow = 0;
  for (int i = 0; i < Count; ++i) {
    TGridArg& a = args[static_cast<std::size_t>(i)];
    a.Error = 0;
    if (a.V.Kind == fvkArray && a.V.Array) {
      const TXLSArrayItem& arr = *a.V.Array;
      // Rows past the distinct ones read as it does (a tail).
      const int rows = std::min(arr.RowCount(), arr.DistinctRows() + 1);
      for (int r = 0; r < rows && !a.Error; ++r)
        for (int c = 0; c < arr.ColCount(); ++c)
          if (arr.ElementAt(c, r).Type == fvtError) {
            a.Error = arr.ElementAt(c, r).BoolErr;
            break;
          }
      a.Numbers.assign(n, 0.0);
      a.IsNumber.assign(n, 0);
      // In reading order, row by row (the elements lie column by column).
      std::size_t k = 0;
      for (std::size_t r = static_cast<std::size_t>(r1); k < n; ++r)
        for (std::size_t c = static_cast<std::size_t>(c1); c <= static_cast<std::size_t>(c2); ++c, ++k) {
          const TXLSArrayItem::TElement& e = arr.ElementAt(static_cast<int>(c), static_cast<int>(r));
          if (e.Type == fvtFloat && !e.Empty) {
            a.Numbers[k] = e.Number;
            a.IsNumber[k] = 1;
          }
        }
    } else if (a.V.Kind == fvkArea || a.V.Kind == fvkXArea) {
      // The area's own used part, where its errors count.
      const workbook::TXLSCellArea used = a.V.Cells ? a.V.Cells->Dimension() : workbook::TXLSCellArea{};
      long long e1 = 0, f1 = 0, e2 = -1, f2 = -1;
      if (workbook::CellAreaAssigned(used)) {
        e1 = std::max(0LL, static_cast<long long>(used.Col1) - a.V.Col1);
        f1 = std::max(0LL, static_cast<long long>(used.Row1) - a.V.Row1);
        e2 = std::min(a.Cols - 1, static_cast<long long>(used.Col2) - a.V.Col1);
        f2 = std::min(a.Rows - 1, static_cast<long long>(used.Row2) - a.V.Row1);
      }
      if (any && e1 == c1 && f1 == r1 && e2 == c2 && f2 == r2 &&
          (together.empty() || (a.V.Cells == togetherCells && a.V.Row1 + r1 == togetherRow))) {
        togetherCells = a.V.Cells;
        togetherRow = a.V.Row1 + r1;
        together.push_back({a.V.Col1 + c1, a.V.Col1 + c2, &a.Numbers, &a.IsNumber, &a.Error});
        continue;
      }
      if (e1 <= e2 && f1 <= f2)
        ReadPacked(a.V.Cells, a.V.Row1 + f1, a.V.Row1 + f2,
                   {{a.V.Col1 + e1, a.V.Col1 + e2, nullptr, nullptr, &a.Error}});
      std::uint8_t ignored = 0;
      if (any)
        ReadPacked(a.V.Cells, a.V.Row1 + r1, a.V.Row1 + r2,
                   {{a.V.Col1 + c1, a.V.Col1 + c2, &a.Numbers, &a.IsNumber, &ignored}});
      else {
        a.Numbers.clear();
        a.IsNumber.clear();
      }
    } else {
      const bool number = a.V.ValueType == fvtFloat;
      a.Numbers.assign(n, number ? a.V.Number : 0.0);
      a.IsNumber.assign(n, number ? 1 : 0);
    }
  }
  // Every argument an area read together: the products are formed during the read.
  long double sum = 0;
  const bool streamed = static_cast<int>(together.size()) == Count &&
                        StreamProducts(togetherCells, togetherRow, togetherRow + (r2 - r1), together, sum);
  if (!together.empty() && !streamed) ReadPacked(togetherCells, togetherRow, togetherRow + (r2 - r1), together);
  for (int i = 0; i < Count; ++i)
    if (const std::uint8_t err = args[static_cast<std::size_t>(i)].Error) {
      S.PushError(err);
      return;
    }
  if (streamed) {
    PushNumber(S, static_cast<double>(sum));
    return;
  }
  // The products in reading order, a position without a number in some argument giving 0.
  for (std::size_t k = 0; k < n; ++k) {
    long double prod = 1;
    for (int i = 0; i < Count; ++i) {
      const TGridArg& a = args[static_cast<std::size_t>(i)];
      if (!a.IsNumber[k]) {
        prod = 0;
        break;
      }
      prod *= a.Numbers[k];
    }
    sum += prod;
  }
  PushNumber(S, static_cast<double>(sum));
}

// The known lists of a fit: known_y, known_x (1..n when not given) and the constant flag.
struct TFitInput {
  std::vector<double> Y, X, NewX;
  bool Const = true;
  bool Stats = false;
};

bool MissingArg(TValueStack& S) {
  TXLSFormulaValue peek;
  S.PeekArg(0, peek);
  return peek.Kind == fvkValue && peek.ValueType == fvtEmpty;
}

// Pops an optional list; Given tells whether it was there.
bool PopOptionalList(TValueStack& S, int Count, int I, std::vector<double>& Out, bool& Given) {
  Given = false;
  if (I >= Count) return true;
  if (MissingArg(S)) {
    TXLSFormulaValue skip;
    S.PopArg(skip);
    return true;
  }
  Given = true;
  return CollectArg(S, Out);
}

bool Shape(const TXLSFormulaValue& V, long long& Rows, long long& Cols);

// The cells of a list argument as laid out: Given is false for a single value or another kind.
struct TListShape {
  bool Given = false;
  long long Rows = 0, Cols = 0;
  long long Cells() const { return Rows * Cols; }
  bool Vector() const { return Rows == 1 || Cols == 1; }
  bool SameLayout(const TListShape& O) const { return Rows == O.Rows && Cols == O.Cols; }
};

// LINEST and LOGEST read (known_y, [known_x], [const], [stats]); TREND and GROWTH read (known_y,
// [known_x], [new_x], [const]). For TREND and GROWTH, as the desktop program answers: known_y left out,
// or a known_y or known_x with a cell that is no number, is #VALUE!; a known_x laid out otherwise than
// known_y where either is no vector is #REF!; a single point is fitted (as a flat line).
bool PopFitInput(TValueStack& S, int Count, bool NewXForm, TFitInput& In) {
  TListShape shapeY, shapeX;
  bool missingY = false;
  if (NewXForm && Count >= 1) {
    TXLSFormulaValue v;
    S.PeekArg(Count - 1, v);
    missingY = v.Kind == fvkValue && v.ValueType == fvtEmpty;
    shapeY.Given = Shape(v, shapeY.Rows, shapeY.Cols);
    if (Count >= 2) {
      S.PeekArg(Count - 2, v);
      shapeX.Given = Shape(v, shapeX.Rows, shapeX.Cols);
    }
  }
  bool givenX = false, givenNew = false;
  if (NewXForm) {
    if (!PopOptionalBool(S, Count, 3, true, In.Const)) return false;
    if (!PopOptionalList(S, Count, 2, In.NewX, givenNew)) return false;
  } else {
    if (!PopOptionalBool(S, Count, 3, false, In.Stats)) return false;
    if (!PopOptionalBool(S, Count, 2, true, In.Const)) return false;
  }
  if (!PopOptionalList(S, Count, 1, In.X, givenX)) return false;
  if (!CollectArg(S, In.Y)) return false;
  if (missingY || (shapeY.Given && shapeY.Cells() != static_cast<long long>(In.Y.size())) ||
      (givenX && shapeX.Given && shapeX.Cells() != static_cast<long long>(In.X.size()))) {
    S.PushError(errValue);
    return false;
  }
  if (givenX && shapeY.Given && shapeX.Given && !(shapeY.Vector() && shapeX.Vector()) && !shapeY.SameLayout(shapeX)) {
    S.PushError(errRef);
    return false;
  }
  if (!givenX)
    for (std::size_t i = 1; i <= In.Y.size(); ++i) In.X.push_back(static_cast<double>(i));
  if (NewXForm && !givenNew) In.NewX = In.X;
  if (In.X.size() != In.Y.size()) {
    S.PushError(errRef);
    return false;
  }
  if (In.Y.empty() || (!NewXForm && In.Y.size() == 1)) {
    S.PushError(errNum);
    return false;
  }
  return true;
}

// LINEST and LOGEST: a 2 x 5 array of the fit and its statistics.
void Linest(TValueStack& S, int Count, bool Log) {
  TFitInput in;
  if (!PopFitInput(S, Count, false, in)) return;
  TFitRecord f;
  const TFitStatus st = Log ? LogLinearFit(in.Y, in.X, in.Const, f) : LinearFit(in.Y, in.X, in.Const, f);
  if (st != TFitStatus::Ok) {
    S.PushError(errNum);
    return;
  }
  auto a = std::make_unique<TXLSArrayItem>(2, 5);
  auto put = [&](int c, int r, double v) {
    if (std::isfinite(v)) a->SetFloat(c, r, v);
    else a->SetError(c, r, errNum);
  };
  put(0, 0, f.Slope);
  put(1, 0, f.Intercept);
  put(0, 1, f.SeSlope);
  if (in.Const) put(1, 1, f.SeIntercept);
  else a->SetError(1, 1, errNA);  // no intercept was estimated
  put(0, 2, f.RSquared);
  put(1, 2, f.SeY);
  put(0, 3, f.F);
  put(1, 3, f.DF);
  put(0, 4, f.SSReg);
  put(1, 4, f.SSResid);
  S.PushArray(std::move(a));
}

// The layout of TREND's and GROWTH's results: that of new_x, or where it is left out of the list that
// stands for it (known_x, else known_y). Read before the arguments are popped: argument J of Count lies
// at depth Count - 1 - J. False for a single value or another kind, which give one column.
bool FitResultShape(TValueStack& S, int Count, long long& Rows, long long& Cols) {
  for (int j = std::min(Count, 3) - 1; j >= 0; --j) {
    TXLSFormulaValue v;
    S.PeekArg(Count - 1 - j, v);
    if (v.Kind == fvkValue && v.ValueType == fvtEmpty) continue;
    return Shape(v, Rows, Cols);
  }
  return false;
}

// TREND and GROWTH: the fitted values at the new x, laid out as the new x are (a row of new x gives a
// row) where every cell of them is a number, else one column. GROWTH fits ln y and is evaluated as
// e^(a + b x), which stays finite where b^x alone would overflow.
void Trend(TValueStack& S, int Count, bool Log) {
  long long rows = 0, cols = 0;
  const bool shaped = FitResultShape(S, Count, rows, cols);
  TFitInput in;
  if (!PopFitInput(S, Count, true, in)) return;
  if (Log) {
    for (double& y : in.Y) {
      if (!(y > 0)) {
        S.PushError(errNum);
        return;
      }
      y = std::log(y);
    }
  }
  TFitRecord f;
  const TFitStatus st = LinearFit(in.Y, in.X, in.Const, f);
  if (st == TFitStatus::NoXSpread && in.Const) {
    // No spread of x (one point, or every x alike): the fit is the flat line through the mean of y.
    long double sum = 0;
    for (double y : in.Y) sum += y;
    f.Slope = 0;
    f.MeanX = 0;
    f.MeanY = static_cast<double>(sum / static_cast<long double>(in.Y.size()));
  } else if (st == TFitStatus::NoXSpread) {
    S.PushError(errDiv0);
    return;
  }
  if (st == TFitStatus::TooFew) {
    S.PushError(errNum);
    return;
  }
  if (in.NewX.empty()) {
    S.PushError(errValue);
    return;
  }
  const long long n = static_cast<long long>(in.NewX.size());
  if (!shaped || rows * cols != n) {
    rows = n;
    cols = 1;
  }
  auto a = std::make_unique<TXLSArrayItem>(static_cast<int>(cols), static_cast<int>(rows));
  for (long long i = 0; i < n; ++i) {
    const double line = static_cast<double>(f.MeanY + f.Slope * (in.NewX[static_cast<std::size_t>(i)] - f.MeanX));
    const double v = Log ? std::exp(line) : line;
    const int c = static_cast<int>(i % cols), r = static_cast<int>(i / cols);  // reading order, as read
    if (std::isfinite(v)) a->SetFloat(c, r, v);
    else a->SetError(c, r, errNum);
  }
  S.PushArray(std::move(a));
}

// The rows and columns of a range or array argument; False for other kinds.
bool Shape(const TXLSFormulaValue& V, long long& Rows, long long& Cols) {
  if (V.Kind == fvkArea || V.Kind == fvkXArea || V.Kind == fvkCell) {
    Rows = static_cast<long long>(V.Row2) - V.Row1 + 1;
    Cols = static_cast<long long>(V.Col2) - V.Col1 + 1;
    return true;
  }
  if (V.Kind == fvkArray && V.Array) {
    Rows = V.Array->RowCount();
    Cols = V.Array->ColCount();
    return true;
  }
  return false;
}

void ChiTest(TValueStack& S) {
  TXLSFormulaValue expected, actual;
  S.PopArg(expected);
  S.PopArg(actual);
  long long rows = 0, cols = 0;
  if (!SameCellCount(actual, expected) || CellCount(expected) < 2 || !Shape(expected, rows, cols)) {
    S.PushError(errNA);
    return;
  }
  std::vector<double> a, e;
  if (const std::uint8_t err = CollectPairs(S, actual, expected, a, e)) {
    S.PushError(err);
    return;
  }
  long double stat = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (e[i] < 0) {
      S.PushError(errNum);
      return;
    }
    if (e[i] == 0) {
      S.PushError(errDiv0);
      return;
    }
    stat += static_cast<long double>(a[i] - e[i]) * (a[i] - e[i]) / e[i];
  }
  const double df = rows > 1 && cols > 1 ? static_cast<double>((rows - 1) * (cols - 1))
                    : rows > 1           ? static_cast<double>(rows - 1)
                                         : static_cast<double>(cols - 1);
  const TMathResult r = MathGammaQ(df / 2, static_cast<double>(stat) / 2);
  if (r.Ok()) S.PushFloat(r.Value);
  else S.PushError(r.Error);
}

// F.TEST: two-tailed probability that the variances of the two samples do not differ.
void FTest(TValueStack& S) {
  TXLSFormulaValue bv, av;
  S.PopArg(bv);
  S.PopArg(av);
  std::vector<double> a, b;
  if (const std::uint8_t err = ArgNumbers(S, av, false, a)) {
    S.PushError(err);
    return;
  }
  if (const std::uint8_t err = ArgNumbers(S, bv, false, b)) {
    S.PushError(err);
    return;
  }
  if (a.size() < 2 || b.size() < 2) {
    S.PushError(errDiv0);
    return;
  }
  const double d1 = static_cast<double>(a.size()) - 1, d2 = static_cast<double>(b.size()) - 1;
  const double va = DevSqOf(a, MeanOf(a)) / d1, vb = DevSqOf(b, MeanOf(b)) / d2;
  if (!(va > 0) || !(vb > 0)) {
    S.PushError(errDiv0);
    return;
  }
  const double f = va / vb;
  const double z = d1 * f / (d1 * f + d2);
  const TMathResult lower = MathIbeta(d1 / 2, d2 / 2, z), upper = MathIbetac(d1 / 2, d2 / 2, z);
  if (!lower.Ok() || !upper.Ok()) {
    S.PushError(errNum);
    return;
  }
  PushNumber(S, std::min(1.0, 2 * std::min(lower.Value, upper.Value)));
}

void ZTest(TValueStack& S, int Count) {
  double sigma = -1;
  bool hasSigma = false;
  if (Count >= 3) {
    if (MissingArg(S)) {
      TXLSFormulaValue skip;
      S.PopArg(skip);
    } else {
      if (!S.PopFloat(sigma)) return;
      hasSigma = true;
    }
  }
  double x = 0;
  if (!S.PopFloat(x)) return;
  std::vector<double> v;
  if (!CollectArg(S, v)) return;
  if (v.empty()) {
    S.PushError(errNA);
    return;
  }
  if (hasSigma && sigma < 0) {
    S.PushError(errNum);
    return;
  }
  const double p = ZTestP(v, x, hasSigma ? sigma : -1);
  if (std::isnan(p)) S.PushError(errDiv0);
  else PushNumber(S, p);
}

}  // namespace

bool RunPairedStatistics(TValueStack& S, int Id, int Count) {
  switch (Id) {
    case fidCorrel:
    case fidPearson: LineFunction(S, TLine::Correl); return true;
    case fidRsq: LineFunction(S, TLine::Rsq); return true;
    case fidCovar:
    case fidCovarianceP: LineFunction(S, TLine::CovarP); return true;
    case fidCovarianceS: LineFunction(S, TLine::CovarS); return true;
    case fidSlope: LineFunction(S, TLine::Slope); return true;
    case fidIntercept: LineFunction(S, TLine::Intercept); return true;
    case fidSteyx: LineFunction(S, TLine::Steyx); return true;
    case fidForecast: Forecast(S); return true;
    case fidSumX2MY2: PairSum(S, TPairSum::X2MY2); return true;
    case fidSumX2PY2: PairSum(S, TPairSum::X2PY2); return true;
    case fidSumXMY2: PairSum(S, TPairSum::XMY2); return true;
    case fidSumProduct: SumProduct(S, Count); return true;
    case fidLinest: Linest(S, Count, false); return true;
    case fidLogest: Linest(S, Count, true); return true;
    case fidTrend: Trend(S, Count, false); return true;
    case fidGrowth: Trend(S, Count, true); return true;
    case fidChiTest:
    case fidChisqTest: ChiTest(S); return true;
    case fidFTest:
    case fidFTest2: FTest(S); return true;
    case fidZTest:
    case fidZTest2: ZTest(S, Count); return true;
    default: return false;
  }
}

}  // namespace formula::functions
