/*
 * Turns range arguments and plain lists of numbers into the counts, sums, fits, probabilities and
 * amounts that worksheet functions need. The first group inspects argument shapes and reads stored
 * cells; the rest is arithmetic on vectors and scalars. The statistics build on MeanOf and
 * DevSqOf, while GrowthAt goes through LogLinearFit, which hands logarithms to LinearFit. Failure
 * is signalled by a status, False, NaN or an Err code depending on the routine, so a caller has to
 * test that before using the number. Nothing is kept here between calls, but PairSums drives the
 * iterator owned by the caller's stack.
 */
#include "formula/functions/numeric_routines.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/calendar.h"
#include "formula/support/locale.h"
#include "formula/support/special_functions.h"
#include "workbook/library_utils.h"

namespace formula::functions {

void PushNumber(TValueStack& S, double V) {
  if (std::isfinite(V)) S.PushFloat(V);
  else S.PushError(errNum);
}

long double MeanOf(const std::vector<double>& V) {
  long double s = 0;
  for (double v : V) s += v;
  return V.empty() ? 0.0L : s / static_cast<long double>(V.size());
}

// Two passes in extended precision, so that large offsets cancel exactly.
double DevSqOf(const std::vector<double>& V, long double Mean) {
  // Mean must be the mean of this same V; the callers here divide the sum by n - 1 to get a sample
  // variance.
  long double s = 0;
  for (double v : V) {
    const long double d = v - Mean;
    s += d * d;
  }
  return static_cast<double>(s);
}

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

std::int64_t CellCount(const TXLSFormulaValue& Value) {
  switch (Value.Kind) {
    case fvkValue:
    case fvkCell: return 1;
    case fvkArea:
    case fvkXArea:
      // Bounds are inclusive, hence the + 1: columns 1..3 by rows 1..2 give 3 x 2 = 6. Widening
      // before the subtraction keeps the product of large areas in 64 bits.
      return (static_cast<std::int64_t>(Value.Col2) - Value.Col1 + 1) *
             (static_cast<std::int64_t>(Value.Row2) - Value.Row1 + 1);
    case fvkAreaList: return Value.Areas ? Value.Areas->GetCellCount() : 0;
    case fvkArray:
      return Value.Array ? static_cast<std::int64_t>(Value.Array->ColCount()) * Value.Array->RowCount() : 0;
    default: return 0;
  }
}

namespace {
// Area lists are left out, so SameCellCount is False for them even when the totals agree.
bool RefOrArray(const TXLSFormulaValue& V) {
  return V.Kind == fvkCell || V.Kind == fvkArea || V.Kind == fvkXArea || V.Kind == fvkArray;
}
}  // namespace

// Only totals are compared, not shapes: a 2 x 3 area matches a 3 x 2 or a 1 x 6 one.
bool SameCellCount(const TXLSFormulaValue& A, const TXLSFormulaValue& B) {
  return RefOrArray(A) && RefOrArray(B) && CellCount(A) == CellCount(B);
}

bool IsVector(const TXLSFormulaValue& Value) {
  if (Value.Kind == fvkArea || Value.Kind == fvkXArea) {
    const bool oneCol = Value.Col1 == Value.Col2, oneRow = Value.Row1 == Value.Row2;
    // The inequality acts as an exclusive or: a single cell (both true) and a 2 x 2 block (both
    // false) are rejected alike.
    return oneCol != oneRow;
  }
  if (Value.Kind == fvkArray && Value.Array) return (Value.Array->ColCount() > 1) != (Value.Array->RowCount() > 1);
  return false;
}

void ReduceToLine(TXLSFormulaValue& Value, bool First) {
  if (Value.Kind != fvkArea && Value.Kind != fvkXArea) return;
  // A square area is not wider than tall, so it is cut to a column. With 3 columns by 2 rows, 2 >
  // 1 holds and one row stays.
  if (Value.Col2 - Value.Col1 > Value.Row2 - Value.Row1) {
    if (First) Value.Row2 = Value.Row1;
    else Value.Row1 = Value.Row2;
  } else {
    if (First) Value.Col2 = Value.Col1;
    else Value.Col1 = Value.Col2;
  }
}

std::uint8_t ReadCellFloat(TValueStack& S, workbook::TXLSCellMMU* Cells, int Col, int Row, bool& NoValue,
                           double& Number) {
  TXLSFormulaValue v;
  S.ReadCell(Cells, Col, Row, v);
  NoValue = false;
  Number = 0;
  switch (v.ValueType) {
    // NoValue is still False and Number 0 here, so a caller has to look at the returned code
    // before trusting either.
    case fvtError: return v.BoolErr;
    case fvtFloat: Number = v.Number; return 0;
    case fvtBoolean: Number = v.BoolErr ? 1 : 0; return 0;
    case fvtString:
      if (!TextToFloat(v.Text, S.Locale(), Number)) {
        Number = 0;
        NoValue = true;
      }
      return 0;
    default: NoValue = true; return 0;
  }
}

bool IsCellBlank(workbook::TXLSCellMMU* Cells, int Col, int Row) {
  workbook::TMMUCellRef ref;
  // A null store and a position without a stored cell both count as blank, like a cell stored with
  // the blank kind.
  if (!Cells || !Cells->FindCell(Col, Row, ref)) return true;
  return workbook::TXLSCellMMU::CellType(ref) == workbook::cvkBlank;
}

int CellIsNumber(workbook::TXLSCellMMU* Cells, int Col, int Row) {
  workbook::TMMUCellRef ref;
  if (!Cells || !Cells->FindCell(Col, Row, ref)) return 0;
  using namespace workbook;
  // Formula cells are classed by the type of their result, together with constants of that type.
  switch (TXLSCellMMU::CellType(ref)) {
    case cvkBoolean:
    case cvkBooleanFormula: return 2;
    case cvkError:
    case cvkErrorFormula: return 3;
    case cvkString:
    case cvkStringFormula: return 4;
    case cvkFloat:
    case cvkFloatFormula: return 1;
    default: return 0;
  }
}

int PairSums(TValueStack& S, const TXLSFormulaValue& X, const TXLSFormulaValue& Y, double& SumX, double& SumY) {
  TValStackIterator& it = S.Iterator();
  // X is walked by the stack's own iterator and Y by the one linked to it, so no other walk on
  // this stack may be under way during the call.
  it.InitPair(X, Y, false);
  int n = 0;
  long double sx = 0, sy = 0;
  while (it.NextNumber()) {
    ++n;
    sx += it.Current().Number;
    sy += it.NextIterator()->Current().Number;
  }
  // Ends the pairing set up by InitPair, as the iterator is shared with later users of the stack.
  it.FreeNext();
  SumX = static_cast<double>(sx);
  SumY = static_cast<double>(sy);
  return n;
}

bool PercentileOf(const std::vector<double>& Sorted, double P, double& Result) {
  // Written as a negated range test so that a NaN P is refused too.
  if (Sorted.empty() || !(P >= 0 && P <= 1)) return false;
  // h is a zero-based fractional position. For {10, 20, 30, 40} and P = 0.5, h = 1.5, so k = 1, f
  // = 0.5 and the result is 20 + 0.5 x 10 = 25. At P = 1 the position is the last element, and the
  // i + 1 test keeps the read inside the list.
  const double h = static_cast<double>(Sorted.size() - 1) * P;
  const double k = std::floor(h);
  const double f = h - k;
  const std::size_t i = static_cast<std::size_t>(k);
  Result = f != 0 && i + 1 < Sorted.size() ? Sorted[i] + f * (Sorted[i + 1] - Sorted[i]) : Sorted[i];
  return true;
}

TFitStatus LinearFit(const std::vector<double>& Y, const std::vector<double>& X, bool WithConst, TFitRecord& Fit) {
  Fit = TFitRecord();
  const std::size_t n = Y.size();
  if (n == 0 || X.size() != n) return TFitStatus::TooFew;
  // With both means 0 the sums below are taken about the origin, which is what forces the line
  // through it.
  const long double mx = WithConst ? MeanOf(X) : 0.0L, my = WithConst ? MeanOf(Y) : 0.0L;
  long double sxx = 0, syy = 0, sxy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const long double dx = X[i] - mx, dy = Y[i] - my;
    sxx += dx * dx;
    syy += dy * dy;
    sxy += dx * dy;
  }
  // Guards the division by sxx; the negated form also stops a NaN sum.
  if (!(sxx > 0)) return TFitStatus::NoXSpread;
  const double slope = static_cast<double>(sxy / sxx);
  Fit.Slope = slope;
  Fit.MeanX = mx;
  Fit.MeanY = my;
  Fit.Intercept = WithConst ? static_cast<double>(my - slope * mx) : 0.0;
  // All y equal: the line is still defined (flat), but no statistics are.
  if (!(syy > 0)) return TFitStatus::NoYSpread;
  // The residuals summed directly: Syy - b Sxy cancels badly for a near-perfect fit.
  long double resid = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const long double e = Y[i] - (Fit.Intercept + slope * X[i]);
    resid += e * e;
  }
  // One degree of freedom is spent per fitted parameter. It cannot go negative: a single point
  // with a constant has no x spread and has already returned.
  const double df = static_cast<double>(n) - (WithConst ? 2.0 : 1.0);
  Fit.DF = df;
  Fit.SSResid = static_cast<double>(resid);
  Fit.SSReg = static_cast<double>(syy - resid);
  // Rounding can leave resid slightly above syy, which would make RSquared negative.
  if (Fit.SSReg < 0) Fit.SSReg = 0;
  Fit.RSquared = Fit.SSReg / static_cast<double>(syy);
  if (df > 0) {
    Fit.SeY = std::sqrt(Fit.SSResid / df);
    // For x {1, 2, 3} and y {2, 4, 7} the slope is 2.5, SSResid 1/6, SSReg 12.5 and df 1, so F =
    // 75. A zero residual takes the constant instead of dividing by zero.
    Fit.F = Fit.SSResid == 0 ? PERFECT_FIT_F : df * Fit.SSReg / Fit.SSResid;
    Fit.SeSlope = Fit.SeY / std::sqrt(static_cast<double>(sxx));
    Fit.SeIntercept =
        WithConst ? Fit.SeY * static_cast<double>(std::sqrt(1.0L / static_cast<long double>(n) + mx * mx / sxx)) : 0.0;
  } else {
    // As many parameters as points: the line passes through them all, F is undefined.
    Fit.F = kNaN;
  }
  return TFitStatus::Ok;
}

TFitStatus LogLinearFit(const std::vector<double>& Y, const std::vector<double>& X, bool WithConst, TFitRecord& Fit) {
  std::vector<double> ly(Y.size());
  for (std::size_t i = 0; i < Y.size(); ++i) {
    // The logarithm needs a positive y; Fit is cleared so that no earlier record survives the
    // refusal.
    if (!(Y[i] > 0)) {
      Fit = TFitRecord();
      return TFitStatus::TooFew;
    }
    ly[i] = std::log(Y[i]);
  }
  const TFitStatus st = LinearFit(ly, X, WithConst, Fit);
  if (st != TFitStatus::Ok && st != TFitStatus::NoYSpread) return st;
  // ln y = a + b x becomes y = e^a (e^b)^x: y {2, 4, 8} at x {1, 2, 3} gives intercept 1 and slope
  // 2. The other fields, MeanY and the standard errors included, stay on the logarithmic scale.
  Fit.Intercept = std::exp(Fit.Intercept);
  Fit.Slope = std::exp(Fit.Slope);
  return st;
}

bool GrowthAt(const std::vector<double>& Y, const std::vector<double>& X, double At, double& Result) {
  TFitRecord f;
  const TFitStatus st = LogLinearFit(Y, X, true, f);
  // Equal y values still define a flat curve, so NoYSpread is accepted.
  if (st != TFitStatus::Ok && st != TFitStatus::NoYSpread) return false;
  Result = f.Intercept * std::pow(f.Slope, At);
  // An overflowed power has already been written to Result, so it is usable only when True is
  // returned.
  return std::isfinite(Result);
}

double DiscountSum(const std::vector<double>& Values, double Rate) {
  const double a = 1.0 / (1.0 + Rate);
  double r = 0;
  // Horner's scheme: each step discounts everything gathered so far by one more period. With Rate
  // 0.1 and {121, 110}, r ends at 220 and the final factor gives 200, that is 121 / 1.21 + 110 /
  // 1.1.
  for (double v : Values) r = r * a + v;
  return r * a;
}

double FDistRightTail(double A, double B, double X) {
  const double z = B / (A * X + B);
  // At the ends z already equals the tail: X = 0 gives z = 1, and a huge X drives z to 0.
  if (z == 0 || z == 1) return z;
  const TMathResult r = MathIbeta(B / 2, A / 2, z);
  return r.Ok() ? r.Value : kNaN;
}

int DayCount(int Basis, double Start, double End) {
  if (Basis >= 1 && Basis <= 3) return static_cast<int>(std::lround(End - Start));
  if (Basis != 0 && Basis != 4) return 0;
  int y1, m1, d1, y2, m2, d2;
  DecodeSerialDate(Start, y1, m1, d1);
  DecodeSerialDate(End, y2, m2, d2);
  // Every month counts as 30 days: 15 January to 20 March of one year is 2 x 30 + 5 = 65.
  int days = (m2 - m1 + 12 * (y2 - y1)) * 30 + d2 - d1;
  if (Basis == 0 && m1 == 2 && m2 != 2 && y1 == y2) {
    --days;
    if (!core::is_leap_year(y1)) --days;
  }
  return days;
}

int YearDays(int Basis, double Date) {
  switch (Basis) {
    case 1: {
      int y, m, d;
      DecodeSerialDate(Date, y, m, d);
      return core::is_leap_year(y) ? 366 : 365;
    }
    case 3: return 365;
    // Basis 2 pairs a 360-day year with the actual days DayCount returns for it. An unknown basis
    // yields 0, so check before dividing by the result.
    case 0:
    case 2:
    case 4: return 360;
    default: return 0;
  }
}

double DBPeriod(double Life, int Period, int Month, double Salvage, double Cost) {
  // A zero salvage would make the rate exactly 1 and write off everything at once.
  if (Salvage == 0) Salvage = 0.001;
  if (Month == 0) Month = 12;
  // The rate is rounded to three decimals before use: cost 10000, salvage 1000 and life 5 give
  // 0.369, hence 3690 in a full first year and 6310 x 0.369 = 2328.39 in the second.
  const double rate = static_cast<double>(workbook::RoundDecimals(1.0L - std::pow(Salvage / Cost, 1.0 / Life), 3));
  double total = 0, amount = 0;
  // Each period depends on the total written off before it, so all earlier periods are replayed.
  for (int p = 1; p <= Period; ++p) {
    if (p == 1) amount = Cost * rate * Month / 12;
    else if (p == Life + 1) amount = (Cost - total) * rate * (12 - Month) / 12;
    else amount = (Cost - total) * rate;
    total += amount;
  }
  return Period < 1 ? 0 : amount;
}

double DDBPeriod(double Factor, double Period, double Life, double Salvage, double Cost) {
  if (Life <= 2) return Period == 1 ? Cost - Salvage : 0;
  const double rate = Factor / Life;
  const double v = Cost * std::pow(1 - rate, Period - 1);
  // v is the book value at the start of the period, and the cap stops it falling below Salvage.
  // With cost 1000, salvage 100, life 5 and factor 2, period 5 starts at 129.6 and takes 29.6
  // rather than 51.84; in period 6 the cap is negative and the result 0.
  double amount = std::min(rate * v, v - Salvage);
  return amount < 0 ? 0 : amount;
}

double VDBSpan(bool NoSwitch, double Factor, double Start, double End, double Life, double Salvage, double Cost) {
  if (Factor == 0) Factor = 2;
  const double rate = Factor / Life;
  // The difference between the book values at Start and End, so fractional periods work as well.
  const double declining = Cost * (std::pow(1 - rate, Start) - std::pow(1 - rate, End));
  if (NoSwitch) return declining;
  const double straight = (Cost - Salvage) * (End - Start) / Life;
  return std::max(declining, straight);
}

double ZTestP(const std::vector<double>& Values, double X, double Sigma) {
  const double n = static_cast<double>(Values.size());
  if (Values.empty()) return kNaN;
  const long double m = MeanOf(Values);
  double se;
  if (Sigma < 0) {
    if (Values.size() < 2) return kNaN;
    // Sample variance over n, the squared standard error of the mean: {1, 2, 3} gives sqrt(1 / 3).
    se = std::sqrt(DevSqOf(Values, m) / (n - 1) / n);
  } else {
    se = Sigma / std::sqrt(n);
  }
  if (!(se > 0)) return kNaN;
  // 1 - Phi(z) as Phi(-z), which keeps its digits far in the upper tail.
  const TMathResult r = MathNormalCdf(static_cast<double>(-(m - X) / se));
  return r.Ok() ? r.Value : kNaN;
}

double TTestP(const std::vector<double>& A, const std::vector<double>& B, int Tails, int Type, std::uint8_t& Err) {
  Err = 0;
  double t = 0, df = 0;
  if (Type == 1) {
    if (A.size() != B.size()) {
      Err = errNA;
      return kNaN;
    }
    std::vector<double> d(A.size());
    // Pairing reduces the test to one sample, whose mean difference is compared with 0.
    for (std::size_t i = 0; i < A.size(); ++i) d[i] = A[i] - B[i];
    const double n = static_cast<double>(d.size());
    if (d.size() < 2) {
      Err = errDiv0;
      return kNaN;
    }
    const long double m = MeanOf(d);
    const double var = DevSqOf(d, m) / (n - 1);
    if (!(var > 0)) {
      Err = errDiv0;
      return kNaN;
    }
    t = static_cast<double>(m / std::sqrt(var / n));
    df = n - 1;
  } else {
    const double na = static_cast<double>(A.size()), nb = static_cast<double>(B.size());
    if (A.size() < 2 || B.size() < 2) {
      Err = errDiv0;
      return kNaN;
    }
    const long double ma = MeanOf(A), mb = MeanOf(B);
    const double va = DevSqOf(A, ma) / (na - 1), vb = DevSqOf(B, mb) / (nb - 1);
    if (Type == 2) {
      df = na + nb - 2;
      // Each variance is weighted by its own degrees of freedom, so the larger sample counts for
      // more.
      const double pooled = ((na - 1) * va + (nb - 1) * vb) / df;
      const double se = std::sqrt(pooled * (1 / na + 1 / nb));
      if (!(se > 0)) {
        Err = errDiv0;
        return kNaN;
      }
      t = static_cast<double>((ma - mb) / se);
    } else {
      const double qa = va / na, qb = vb / nb;
      const double se2 = qa + qb;
      if (!(se2 > 0)) {
        Err = errDiv0;
        return kNaN;
      }
      t = static_cast<double>((ma - mb) / std::sqrt(se2));
      // Welch's degrees of freedom are usually fractional and go into the beta function unrounded.
      df = se2 * se2 / (qa * qa / (na - 1) + qb * qb / (nb - 1));
    }
  }
  // The upper tail at |t| through the incomplete beta function, which keeps small p-values exact.
  const TMathResult tail = MathIbeta(df / 2, 0.5, df / (df + t * t));
  if (!tail.Ok()) {
    Err = errNum;
    return kNaN;
  }
  // The beta value covers both tails, hence the halving. Paired differences {1, 2, 3} give t =
  // 3.464 and df = 2, so the argument is 2 / 14, both tails 0.074 and one tail 0.037. Only t
  // squared enters, so the sign of the difference is lost.
  const double oneTail = tail.Value / 2;
  return Tails == 1 ? oneTail : 2 * oneTail;
}

}  // namespace formula::functions
