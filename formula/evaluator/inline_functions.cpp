// The small worksheet functions computed inside the dispatchers (information, text, date and a few
// statistical ones), and INDIRECT.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/codepage.h"
#include "formula/evaluator/evaluator.h"
#include "formula/evaluator/inline_functions.h"
#include "formula/functions/financial_arguments.h"
#include "formula/support/special_functions.h"
#include "formula/support/text_collation.h"
#include "workbook/cell_references.h"

namespace formula {

namespace {

// Texts longer than a cell can hold are #VALUE!.
constexpr std::size_t kMaxText = 32767;

// Shifts only a to z, as in 'a' (97) to 'A' (65); any other character comes back as it is.
// Indirect uses it to prepare reference text for the parsers.
char16_t Upper(char16_t C) { return C >= u'a' && C <= u'z' ? static_cast<char16_t>(C - 32) : C; }

// The raw argument's value type: a cell reference its cell's, an area the cell the formula cell
// meets (an area it does not meet has none), a plain value its own.
std::uint8_t RawType(const TXLSFormulaValue& V) {
  // 0xFF marks an operand with no single type. The IS functions then try to reduce an area to one
  // cell; an area list or an array keeps the mark.
  if (V.Kind == fvkArea || V.Kind == fvkAreaList || V.Kind == fvkXArea || V.Kind == fvkArray) return 0xFF;
  return V.ValueType;
}

// The last argument is on top of the stack, so the count is popped before the text.
void Rept(TValueStack& S) {
  std::int32_t count = 0;
  std::u16string text;
  if (!S.PopInt(count)) return;
  if (!S.PopString(true, text)) return;
  // The sign is tested before the cast, because a negative count would turn into a huge size_t.
  // With a two-character text, 16383 repeats make 32766 characters and pass, while 16384 make
  // 32768 and give #VALUE!.
  if (count < 0 || (count > 0 && text.size() * static_cast<std::size_t>(count) > kMaxText)) {
    S.PushError(errValue);
    return;
  }
  std::u16string out;
  out.reserve(text.size() * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) out += text;
  S.PushString(out);
}

// The arguments are read by position through TFunctionArgs instead of being popped one by one.
// Positions and lengths count UTF-16 units, for MIDB as well.
void Mid(TValueStack& S, int Count) {
  functions::TFunctionArgs a(S, Count);
  std::int32_t count = 0, start = 0;
  std::u16string text;
  if (!a.Text(0, text) || !a.Int(1, start) || !a.Int(2, count)) return;
  if (start < 1 || count < 0) {
    S.PushError(errValue);
    return;
  }
  // Start is 1-based. For "abc", start 2 and count 10 give from = 1 and "bc", as substr cuts the
  // count at the end. Start 4 gives an empty text; the test is needed because substr throws when
  // from lies beyond the size.
  const std::size_t from = static_cast<std::size_t>(start - 1);
  S.PushString(from >= text.size() ? std::u16string() : text.substr(from, static_cast<std::size_t>(count)));
}

// Serves LEFT, RIGHT and their B forms. Without a second argument one character is taken, and
// nothing but the text is popped.
void LeftRight(TValueStack& S, int Count, bool Left) {
  std::int32_t count = 1;
  std::u16string text;
  if (Count >= 2 && !S.PopInt(count)) return;
  if (!S.PopString(true, text)) return;
  if (count < 0) {
    S.PushError(errValue);
    return;
  }
  // Limiting n to the text's length keeps size() - n from wrapping below zero: RIGHT of "abc" with
  // count 5 takes n = 3, the whole text.
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(count));
  S.PushString(Left ? text.substr(0, n) : text.substr(text.size() - n));
}

void Proper(TValueStack& S) {
  std::u16string text;
  if (!S.PopString(true, text)) return;
  // True while the next letter would begin a word. "it's 2nd" becomes "It'S 2Nd", since the
  // apostrophe and the digit both set it again.
  bool start = true;
  for (char16_t& c : text) {
    c = start ? UpperLetter(c) : LowerLetter(c);
    // A word starts after any character that is no letter (digits and apostrophes included).
    start = !IsWordLetter(c);
  }
  S.PushString(text);
}

// Leading and trailing blanks go, and runs of blanks inside become one.
void Trim(TValueStack& S) {
  std::u16string text, out;
  if (!S.PopString(true, text)) return;
  bool blank = false;
  for (char16_t c : text) {
    if (c == u' ') {
      // A blank is only remembered here and written when another character follows, so trailing
      // blanks vanish; leading ones are dropped because out is still empty. "  a  b " gives "a b".
      // Only the plain space counts as a blank, so tabs and no-break spaces stay.
      blank = !out.empty();
      continue;
    }
    if (blank) out.push_back(u' ');
    blank = false;
    out.push_back(c);
  }
  S.PushString(out);
}

// CHAR: the code page 1252 character of a byte code 1..255.
void Char(TValueStack& S) {
  std::int32_t code = 0;
  if (!S.PopInt(code)) return;
  // The range is checked before the cast to char, which would otherwise keep only the low byte:
  // 321 would pass for 65.
  if (code < 1 || code > 255) {
    S.PushError(errValue);
    return;
  }
  const std::string byte(1, static_cast<char>(code));
  S.PushString(core::codepage_to_utf16(1252, byte));
}

void Code(TValueStack& S) {
  std::u16string text;
  if (!S.PopString(false, text)) return;
  // Code page 1252 characters give their byte, others their UTF-16 unit.
  bool lossy = false;
  // Only the first UTF-16 unit is converted. The lossy flag tells a real code page byte from a
  // substitute for a character the page lacks.
  const std::string bytes = core::utf16_to_codepage(1252, text.substr(0, 1), &lossy);
  // The unsigned cast keeps bytes above 127 positive: the euro sign is byte 0x80 and gives 128,
  // not -128. A Cyrillic letter such as U+0416 has no byte there and gives 1046.
  if (!lossy && bytes.size() == 1) S.PushFloat(static_cast<unsigned char>(bytes[0]));
  else S.PushFloat(text[0]);
}

// DOLLAR and FIXED: the number rounded to Decimals (negative rounds left of the point), with
// thousands separators unless NoCommas; DOLLAR adds the currency sign.
std::u16string FixedText(double X, int Decimals, bool Commas, const TFormulaLocale& L) {
  // For negative Decimals the scale is the unit to round to: 1234 with -2 has scale 100, and 12.34
  // rounds to 12, giving 1200.
  const double scale = std::pow(10.0, std::abs(Decimals));
  if (Decimals < 0) X = std::round(X / scale) * scale;
  char buf[400];
  // The sign is dropped here and put back by DollarFixed. The buffer is ample because DollarFixed
  // admits only magnitudes below 1e100 and at most 127 decimals.
  std::snprintf(buf, sizeof buf, "%.*f", Decimals > 0 ? Decimals : 0, std::fabs(X));
  std::string digits = buf;
  const std::size_t point = digits.find('.');
  std::string whole = digits.substr(0, point), frac = point == std::string::npos ? "" : digits.substr(point + 1);
  std::u16string out;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    // A separator goes in wherever the digits still to come form whole groups of three. In
    // "1234567" that is at i = 1 (six left) and i = 4 (three left), giving 1,234,567.
    if (Commas && i > 0 && (whole.size() - i) % 3 == 0) out.push_back(L.ThousandSeparator);
    out.push_back(static_cast<char16_t>(whole[i]));
  }
  if (!frac.empty()) {
    out.push_back(L.DecimalSeparator);
    for (char c : frac) out.push_back(static_cast<char16_t>(c));
  }
  return out;
}

// Shared by DOLLAR and FIXED. DOLLAR groups its thousands in any case and has no third argument to
// read; FIXED groups them unless that argument is true.
void DollarFixed(TValueStack& S, int Count, bool Dollar) {
  functions::TFunctionArgs a(S, Count);
  double x = 0, decimals = 2;
  bool noCommas = false;
  // A decimals argument left empty between commas reads 0.
  if (!a.Number(0, x) || (Count >= 2 && !a.Number(1, decimals)) || (!Dollar && !a.Bool(2, false, noCommas))) return;
  const bool commas = !noCommas;
  // The limit is tested on the value before truncation, so 127.5 is refused too, and the cast to
  // int below stays in range.
  if (decimals > 127 || decimals < -127) {
    S.PushError(errValue);
    return;
  }
  const int d = static_cast<int>(std::trunc(decimals));
  // Round half away from zero at d decimals first, as the text shows it.
  if (d >= 0) {
    // Rounding here matters because printf takes the exact half 2.5 to the even "2", while
    // std::round gives 3. The scale stops at 1e15, so for more decimals the rounding is at the
    // 15th. Negative d is left to FixedText.
    const double scale = std::pow(10.0, std::min(d, 15));
    const double scaled = std::round(x * scale) / scale;
    // x * scale can overflow to infinity for a very large x, which then keeps its unrounded value.
    if (std::isfinite(scaled)) x = scaled;
  }
  if (std::fabs(x) >= 1e100) {
    S.PushError(errValue);
    return;
  }
  const TFormulaLocale& l = S.Locale();
  std::u16string body = FixedText(x, d, Dollar || commas, l);
  // The sign depends on the text as well as on x, so that a number rounded to nothing shows no
  // minus: -4 with -2 decimals has the body "0" and stays "0".
  const bool negative = x < 0 && body.find_first_not_of(u"0.,") != std::u16string::npos;
  if (!Dollar) {
    S.PushString(negative ? u"-" + body : body);
    return;
  }
  // The locale's currency format chooses the side of the sign and whether a space parts it from
  // the number.
  std::u16string money;
  switch (l.CurrencyFormat) {
    case 1: money = body + l.CurrencyString; break;
    case 2: money = l.CurrencyString + u" " + body; break;
    case 3: money = body + u" " + l.CurrencyString; break;
    default: money = l.CurrencyString + body; break;
  }
  // DOLLAR shows a negative amount in parentheses around number and sign together: with "$" in
  // front, -1234.5 gives ($1,234.50).
  S.PushString(negative ? u"(" + money + u")" : money);
}

// Serial date-time of a local calendar time.
double SerialOf(const core::LocalTime& T, bool WithTime) {
  double serial = 0;
  EncodeSerialDate(T.year, T.month, T.day, serial);
  // The time is added as a fraction of a day of 86400 seconds: 18:00 is 64800 seconds, or 0.75.
  // TODAY leaves it out and so gets a whole number.
  if (WithTime) serial += (T.hour * 3600.0 + T.minute * 60.0 + T.second + T.millisecond / 1000.0) / 86400.0;
  return serial;
}

// DATEVALUE and TIMEVALUE parse the same way and differ in the part they keep: a serial of
// 45000.75 gives 45000 for the date and 0.75 for the time.
void DateTimeValue(TValueStack& S, bool Date) {
  std::u16string text;
  if (!S.PopString(false, text)) return;
  double serial = 0;
  if (!TextToDateTime(text, S.Locale(), serial)) {
    S.PushError(errValue);
    return;
  }
  S.PushFloat(Date ? std::floor(serial) : serial - std::floor(serial));
}

// Turns the result of a special function into exactly one pushed value, the number or its error
// code.
void PushMath(TValueStack& S, const TMathResult& R) {
  if (R.Ok()) S.PushFloat(R.Value);
  else S.PushError(R.Error);
}

// T.INV: the left-tailed quantile; T.INV.2T (TwoTailed): the two-tailed one, positive.
void TInv(TValueStack& S, bool TwoTailed) {
  double dfArg = 0, p = 0;
  if (!S.PopFloat(dfArg)) return;
  if (!S.PopFloat(p)) return;
  const double df = std::trunc(dfArg);
  // p = 1 is allowed only for the two-tailed form, where it leads to the quantile at 0.5, which is
  // 0. The left-tailed quantile at 1 would be infinite. Degrees of freedom are truncated first, so
  // 0.9 counts as 0 and gives #NUM!.
  if (df < 1 || p <= 0 || p > 1 || (!TwoTailed && p >= 1)) {
    S.PushError(errNum);
    return;
  }
  if (TwoTailed) {
    // Half of p lies in each tail, and the quantile at p / 2 is negative or zero, hence the
    // absolute value: p = 0.05 with 10 degrees of freedom gives about 2.228. An error result
    // passes through unchanged.
    const TMathResult q = MathStudentsTQuantile(df, p / 2);
    PushMath(S, q.Ok() ? TMathResult{std::fabs(q.Value), 0} : q);
    return;
  }
  PushMath(S, MathStudentsTQuantile(df, p));
}

// The numbers of one T.TEST argument, in reading order; Slots gets whether each position visited
// holds one. The walk leaves out an array's empty tail (its last positions): Unvisited gets their
// number. Its empty columns are walked, as the positions pair in reading order.
bool CollectNumbers(TValueStack& S, const TXLSFormulaValue& V, std::vector<double>& Out, std::vector<bool>* Slots,
                    std::uint64_t* Unvisited = nullptr) {
  // This has to come before the walk, as a skipped empty column would shift the later positions
  // and pair the wrong elements. Without Slots positions don't matter, so the array is left as it
  // is.
  if (Slots && V.Kind == fvkArray && V.Array) V.Array->KeepAllColumns();
  if (Unvisited)
    *Unvisited = V.Kind == fvkArray && V.Array
                     ? static_cast<std::uint64_t>(V.Array->ColCount()) *
                           static_cast<std::uint64_t>(V.Array->RowCount() - V.Array->UsedRows())
                     : 0;
  // A single value is handled without the iterator. Text, a boolean or an empty value adds a slot
  // marked false but no number. A false return means that the error has already been pushed, so
  // the caller just returns.
  if (V.Kind == fvkValue) {
    if (V.ValueType == fvtError) {
      S.PushError(V.BoolErr);
      return false;
    }
    if (V.ValueType == fvtFloat) Out.push_back(V.Number);
    if (Slots) Slots->push_back(V.ValueType == fvtFloat);
    return true;
  }
  TValStackIterator& it = S.Iterator();
  it.Init(V, true);
  while (it.Next()) {
    const TXLSFormulaValue& e = it.Current();
    // The first error met in the walk becomes the result of the whole test.
    if (e.ValueType == fvtError && e.Kind <= fvkCell) {
      S.PushError(e.BoolErr);
      return false;
    }
    // Out holds the numbers alone while Slots has one entry per visited position, so the two can
    // differ in length.
    const bool number = e.ValueType == fvtFloat;
    if (number) Out.push_back(e.Number);
    if (Slots) Slots->push_back(number);
  }
  return true;
}

// T.TEST (array1, array2, tails, type): type 1 paired, 2 equal variances, 3 unequal (Welch).
void TTest(TValueStack& S) {
  std::int32_t type = 0, tails = 0;
  if (!S.PopInt(type)) return;
  if (!S.PopInt(tails)) return;
  TXLSFormulaValue a2, a1;
  S.PopArg(a2);
  S.PopArg(a1);
  // The check waits until both arrays are off the stack, so that #NUM! takes the place of the four
  // arguments.
  if (type < 1 || type > 3 || tails < 1 || tails > 2) {
    S.PushError(errNum);
    return;
  }
  std::vector<double> x, y;
  double t = 0, df = 0;
  if (type == 1) {
    // Pairs by position; a pair counts only when both are numbers.
    std::vector<double> xa, ya;
    std::vector<bool> sx, sy;
    std::uint64_t tx = 0, ty = 0;
    if (!CollectNumbers(S, a1, xa, &sx, &tx) || !CollectNumbers(S, a2, ya, &sy, &ty)) return;
    // The unvisited tails count as positions, so two ranges of equal size match even if one ends
    // in empty rows. Only the totals are compared, not the shapes: 2 by 3 pairs with 3 by 2 in
    // reading order.
    if (sx.size() + tx != sy.size() + ty) {
      S.PushError(errNA);
      return;
    }
    // Past the shorter walk one side is empty: no pair.
    std::vector<double> d;
    // ix and iy index the packed number lists and advance only at positions that hold a number.
    // With x = 5, text, 9 and y = 1, 2, 3 the differences are 5 - 1 = 4 and 9 - 3 = 6; the 2 is
    // passed over.
    std::size_t ix = 0, iy = 0;
    for (std::size_t i = 0; i < std::min(sx.size(), sy.size()); ++i) {
      const bool bx = sx[i], by = sy[i];
      if (bx && by) d.push_back(xa[ix] - ya[iy]);
      ix += bx;
      iy += by;
    }
    const double n = static_cast<double>(d.size());
    // One pair would leave n - 1 = 0 as the divisor of the variance.
    if (d.size() < 2) {
      S.PushError(errDiv0);
      return;
    }
    double mean = 0, ss = 0;
    for (double v : d) mean += v;
    mean /= n;
    for (double v : d) ss += (v - mean) * (v - mean);
    const double sd = std::sqrt(ss / (n - 1));
    // Equal differences have no spread, and t would divide by zero.
    if (sd == 0) {
      S.PushError(errDiv0);
      return;
    }
    // The mean difference over its standard error: differences 1, 2, 3 have mean 2 and sd 1, so t
    // is 2 / (1 / sqrt(3)), about 3.46, with 2 degrees of freedom.
    t = mean / (sd / std::sqrt(n));
    df = n - 1;
  } else {
    // The samples are independent here, so they may differ in size and no slots are needed.
    if (!CollectNumbers(S, a1, x, nullptr) || !CollectNumbers(S, a2, y, nullptr)) return;
    if (x.size() < 2 || y.size() < 2) {
      S.PushError(errDiv0);
      return;
    }
    // Mean and sample variance. The divisor is size - 1, so the test above for at least two
    // numbers must come first.
    auto stats = [](const std::vector<double>& v, double& Mean, double& Var) {
      Mean = 0;
      for (double e : v) Mean += e;
      Mean /= static_cast<double>(v.size());
      double ss = 0;
      for (double e : v) ss += (e - Mean) * (e - Mean);
      Var = ss / static_cast<double>(v.size() - 1);
    };
    double m1, v1, m2, v2;
    stats(x, m1, v1);
    stats(y, m2, v2);
    const double n1 = static_cast<double>(x.size()), n2 = static_cast<double>(y.size());
    if (type == 2) {
      df = n1 + n2 - 2;
      // Each variance is weighted by its own degrees of freedom: sizes 3 and 5 with variances 1
      // and 4 give (2 * 1 + 4 * 4) / 6 = 3.
      const double pooled = ((n1 - 1) * v1 + (n2 - 1) * v2) / df;
      const double se = std::sqrt(pooled * (1 / n1 + 1 / n2));
      if (se == 0) {
        S.PushError(errDiv0);
        return;
      }
      t = (m1 - m2) / se;
    } else {
      const double a = v1 / n1, b = v2 / n2;
      if (a + b == 0) {
        S.PushError(errDiv0);
        return;
      }
      t = (m1 - m2) / std::sqrt(a + b);
      // These degrees of freedom are usually fractional and go to the distribution untruncated.
      // With a = b = 1 and five numbers on each side they are 4 / (1/4 + 1/4) = 8.
      df = (a + b) * (a + b) / (a * a / (n1 - 1) + b * b / (n2 - 1));
    }
  }
  // Taking -|t| gives the area of one tail whatever the sign of t, so swapping the arrays leaves
  // the result unchanged. Multiplying by tails doubles it for a two-tailed test, and the cap at 1
  // absorbs rounding when t is near 0.
  const TMathResult cdf = MathStudentsTCdf(df, -std::fabs(t));
  if (!cdf.Ok()) {
    S.PushError(cdf.Error);
    return;
  }
  S.PushFloat(std::min(1.0, cdf.Value * tails));
}

}  // namespace

// True means that Id was handled here, even when the outcome is an error value. For an Id it does
// not know it returns false and leaves the stack untouched, so the caller can look elsewhere.
bool RunInlineFunction(TXLSFormulaEvaluator& E, TValueStack& S, int Id, int Count) {
  switch (Id) {
    case fidRow:
    case fidColumn: {
      // Without an argument the formula's own cell is meant. Positions are zero-based inside the
      // engine, hence the + 1.
      if (Count == 0) {
        S.PushFloat((Id == fidRow ? S.Row : S.Col) + 1);
        return true;
      }
      TXLSFormulaValue v;
      S.PopArg(v);
      // Of a list of areas only the first one counts.
      if (v.Kind == fvkAreaList && v.Areas && v.Areas->Count() > 0) {
        const workbook::TCellArea* a = v.Areas->GetItem(0);
        S.PushFloat((Id == fidRow ? a->GetRow1() : a->GetCol1()) + 1);
      } else if (S.ArrayMode && v.Kind == fvkArea && (Id == fidRow ? v.Row2 > v.Row1 : v.Col2 > v.Col1)) {
        // In an array context the numbers of all the rows (columns) of the area.
        const std::int64_t size = Id == fidRow ? static_cast<std::int64_t>(v.Row2) - v.Row1 + 1 : v.Col2 - v.Col1 + 1;
        ChargeArrayElements(static_cast<std::uint64_t>(size));  // before an int could not count it
        // Checked before the narrowing to int, which sizes the array and bounds the loop.
        if (size > INT32_MAX) throw TWorkExceeded();
        const int n = static_cast<int>(size);
        // ROW builds one column of n rows, COLUMN one row of n columns. For A3:A5 Row1 is 2, so
        // ROW stores 3, 4 and 5.
        auto numbers = std::make_unique<TXLSArrayItem>(Id == fidRow ? 1 : n, Id == fidRow ? n : 1);
        for (int k = 0; k < n; ++k)
          numbers->SetFloat(Id == fidRow ? 0 : k, Id == fidRow ? k : 0, (Id == fidRow ? v.Row1 : v.Col1) + k + 1);
        S.PushArray(std::move(numbers));
      } else if (v.IsRef() || v.Kind == fvkXArea) {
        // Outside an array context an area gives only its first row or column: ROW(B3:B5) is 3.
        S.PushFloat((Id == fidRow ? v.Row1 : v.Col1) + 1);
      } else {
        S.PushErrorOf(errRef, v);
      }
      return true;
    }
    case fidDollar: DollarFixed(S, Count, true); return true;
    case fidFixed: DollarFixed(S, Count, false); return true;
    case fidRept: Rept(S); return true;
    case fidMid:
    case fidMidB: Mid(S, Count); return true;
    case fidLen:
    case fidLenB: {
      std::u16string text;
      // Counts UTF-16 units, for LENB too, so a character stored as a surrogate pair counts as 2.
      if (S.PopString(true, text)) S.PushFloat(static_cast<double>(text.size()));
      return true;
    }
    case fidLeft:
    case fidLeftB: LeftRight(S, Count, true); return true;
    case fidRight:
    case fidRightB: LeftRight(S, Count, false); return true;
    case fidRand: S.PushFloat(E.Random().Next()); return true;
    case fidNow: S.PushFloat(SerialOf(core::local_now(), true)); return true;
    case fidToday: S.PushFloat(SerialOf(core::local_now(), false)); return true;
    case fidIsRef: {
      TXLSFormulaValue v;
      S.PopArg(v);
      // Only the kind of the operand is looked at. A reference to a cell holding an error is still
      // a reference, and an error held as a plain value answers FALSE.
      S.PushBool(v.IsRef() || v.Kind == fvkXArea);
      return true;
    }
    case fidChar: Char(S); return true;
    case fidLower:
    case fidUpper: {
      std::u16string text;
      if (!S.PopString(true, text)) return true;
      text = Id == fidUpper ? UpperText(text) : LowerText(text);
      S.PushString(text);
      return true;
    }
    case fidProper: Proper(S); return true;
    case fidExact: {
      std::u16string a, b;
      if (!S.PopString(true, b)) return true;
      if (!S.PopString(true, a)) return true;
      // Compares unit by unit with no folding, so "a" and "A" differ.
      S.PushBool(a == b);
      return true;
    }
    case fidTrim: Trim(S); return true;
    case fidCode: Code(S); return true;
    case fidIsErr:
    case fidIsText:
    case fidIsNumber:
    case fidIsLogical:
    case fidIsNonText: {
      TXLSFormulaValue v;
      // The operand is popped raw, without conversion, so that an error in it can be tested
      // instead of ending the call.
      S.PopArg(v);
      std::uint8_t type = RawType(v);
      if (type == 0xFF) {
        // An area: its cell in the formula's row or column, when there is one.
        TXLSFormulaValue cell = v;
        // The intersection works on a copy, and v keeps the area. In row 4, ISNUMBER(A1:A10) tests
        // A4. Arrays, area lists and areas the formula does not meet stay at 0xFF, which is FALSE
        // for ISTEXT, ISNUMBER and ISLOGICAL and TRUE for ISNONTEXT.
        type = v.Kind == fvkArea && S.ImplicitIntersection(cell) ? cell.ValueType : 0xFF;
        if (type == 0xFF && Id == fidIsErr) type = fvtError;  // #VALUE!
      }
      bool r = false;
      switch (Id) {
        // ISERR: any error but #N/A.
        case fidIsErr: r = type == fvtError && S.GetErrorCode(v) != errNA; break;
        case fidIsText: r = type == fvtString; break;
        case fidIsNumber: r = type == fvtFloat; break;
        case fidIsLogical: r = type == fvtBoolean; break;
        // ISNONTEXT is true for whatever is not text, empty cells and errors included.
        default: r = type != fvtString; break;
      }
      S.PushBool(r);
      return true;
    }
    case fidIsBlank: {
      TXLSFormulaValue v;
      S.PopArg(v);
      if (v.Kind == fvkArea) {
        TXLSFormulaValue cell = v;
        // An area the formula cell does not meet falls back to its first cell, unlike in the IS
        // functions above, which have no cell then.
        if (!S.ImplicitIntersection(cell)) S.ReadCell(v.Cells, v.Col1, v.Row1, cell);
        v = cell;
      }
      // An empty cell, also one an array formula walks (an empty value a function gave is no blank).
      S.PushBool((v.Kind == fvkCell || v.NoCell) && v.ValueType == fvtEmpty);
      return true;
    }
    case fidT: {
      TXLSFormulaValue v;
      S.PopArg(v);
      TXLSFormulaValue cell = v;
      // A range gives its first cell's text, wherever the formula stands, as the format's own
      // program caches it (T(L7:N7) in N9 reads L7).
      if (v.Kind == fvkArea) S.ReadCell(v.Cells, v.Col1, v.Row1, cell);
      // Errors pass through, while numbers, booleans and empty cells give an empty text.
      if (cell.ValueType == fvtError) S.PushError(cell.BoolErr);
      else S.PushString(cell.ValueType == fvtString ? cell.Text : std::u16string());
      return true;
    }
    case fidN: {
      TXLSFormulaValue v;
      S.PopArg(v);
      TXLSFormulaValue cell = v;
      // N reports #VALUE! for an area it does not meet, where ISBLANK falls back to the first
      // cell.
      if (v.Kind == fvkArea && !S.ImplicitIntersection(cell)) cell.SetError(errValue);
      // Text and empty values count as 0, TRUE as 1; only an error stays what it is.
      switch (cell.ValueType) {
        case fvtFloat: S.PushFloat(cell.Number); break;
        case fvtBoolean: S.PushFloat(cell.BoolErr ? 1 : 0); break;
        case fvtError: S.PushError(cell.BoolErr); break;
        default: S.PushFloat(0); break;
      }
      return true;
    }
    case fidDateValue: DateTimeValue(S, true); return true;
    case fidTimeValue: DateTimeValue(S, false); return true;
    case fidGammaLn:
    case fidGammaLnPrecise: {
      double x = 0;
      if (!S.PopFloat(x)) return true;
      if (x <= 0) S.PushError(errNum);
      else PushMath(S, MathLgamma(x));
      return true;
    }
    case fidTInv: TInv(S, false); return true;
    case fidTInv2T:
    // The older T inverse function shares the two-tailed form, not the left-tailed one.
    case fidTInvLegacy: TInv(S, true); return true;
    case fidTTest:
    case fidTTestLegacy: TTest(S); return true;
    case fidIndirect: E.Indirect(Count); return true;
    default: return false;
  }
}

// Splits off an optional sheet, tries the rest as a reference in the chosen style and, when that
// fails, as a defined name. It pushes a reference, not the cell's value, so the enclosing function
// can still treat the result as a range.
void TXLSFormulaEvaluator::Indirect(int ArgCount) {
  TValueStack& s = Stack_;
  bool a1 = true;
  if (ArgCount >= 2 && !s.PopBool(a1)) return;
  std::u16string text;
  if (!s.PopString(true, text)) return;
  int sheet = s.SheetIndex;
  bool named = false;
  std::u16string ref = text;
  // The last exclamation mark is the separator, since a quoted sheet name may contain one itself.
  // A text that starts with its only mark has no sheet part and is kept whole.
  const std::size_t bang = text.rfind(u'!');
  if (bang != std::u16string::npos && bang >= 1) {
    std::u16string sheetName = text.substr(0, bang);
    ref = text.substr(bang + 1);
    if (sheetName.size() >= 2 && (sheetName[0] == u'\'' || sheetName[0] == u'"')) {
      sheetName = sheetName.substr(1, sheetName.size() - 2);
      // A doubled apostrophe inside a quoted name stands for one.
      std::u16string unq;
      // Skips the second of two apostrophes: 'It''s'!A1 looks for the sheet It's.
      for (std::size_t i = 0; i < sheetName.size(); ++i) {
        unq.push_back(sheetName[i]);
        if (sheetName[i] == u'\'' && i + 1 < sheetName.size() && sheetName[i + 1] == u'\'') ++i;
      }
      sheetName = unq;
    }
    // A workbook in brackets is dropped and the sheet is looked up by name alone:
    // [Book.xlsx]Sheet1 becomes Sheet1. The quotes must be off by now, as they enclose both parts.
    const std::size_t close = sheetName.find(u']');
    if (close != std::u16string::npos && close >= 1) sheetName = sheetName.substr(close + 1);
    sheet = Resolver_ ? Resolver_->FindSheet(sheetName) : -1;
    if (sheet < 0) {
      s.PushError(errRef);
      return;
    }
    named = true;
  }
  std::u16string upper;
  // Only the parsers get the upper-case copy; ref keeps its spelling for the name look-up below.
  for (char16_t c : ref) upper.push_back(Upper(c));
  int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
  bool parsed = false;
  if (a1) {
    parsed = BIFFMode_ ? workbook::AreaStrToColRow97(upper, c1, r1, c2, r2)
                       : workbook::AreaStrToColRow(upper, c1, r1, c2, r2);
  } else {
    bool cr1 = false, rr1 = false, cr2 = false, rr2 = false;
    parsed = workbook::R1C1AreaStrToColRow(upper, c1, r1, c2, r2, cr1, rr1, cr2, rr2);
    if (parsed) {
      // A flag marks a coordinate written in brackets, an offset from the formula's cell. In D5
      // (column 3, row 4) the text R[1]C[-1] gives column 2 and row 5, which is C6.
      if (cr1) c1 += s.Col;
      if (rr1) r1 += s.Row;
      if (cr2) c2 += s.Col;
      if (rr2) r2 += s.Row;
      const int maxCol = BIFFMode_ ? workbook::XLS_MAXCOL97 : workbook::XLS_MAXCOL;
      const int maxRow = BIFFMode_ ? workbook::XLS_MAXROW97 : workbook::XLS_MAXROW;
      // The bounds are tested after the offsets are added, as only then can a coordinate leave the
      // sheet: R[-1] in the first row gives -1 and #REF!, with no wrapping to the other end. BIFF8
      // formulas use the smaller sheet.
      if (c1 < 0 || r1 < 0 || c2 < 0 || r2 < 0 || c1 > maxCol || c2 > maxCol || r1 > maxRow || r2 > maxRow) {
        s.PushError(errRef);
        return;
      }
    }
  }
  if (!parsed) {
    EvalNameText(ref, named ? sheet : s.SheetIndex);
    return;
  }
  // The corners may come in either order, as in B5:A1 or through relative offsets, so they are
  // sorted to put the upper left one first.
  if (c1 > c2) std::swap(c1, c2);
  if (r1 > r2) std::swap(r1, r2);
  if (c1 == c2 && r1 == r2) s.PushCellRefOn(sheet, c1, r1);
  else s.PushAreaOn(sheet, c1, r1, c2, r2);
}

void TXLSFormulaEvaluator::EvalNameText(const std::u16string& Name, int SheetIndex) {
  int index = -1;
  if (Resolver_ && !Name.empty()) {
    // On the formula's own sheet the resolver chooses in one look-up. For another sheet a
    // workbook-wide name wins, and one local to that sheet is tried only when there is none.
    if (SheetIndex == Stack_.SheetIndex) {
      index = Resolver_->FindName(Name, SheetIndex);
    } else {
      index = Resolver_->FindGlobalName(Name);
      if (index < 0) index = Resolver_->FindLocalName(Name, SheetIndex);
    }
  }
  // An empty text, an unknown name and a missing resolver end alike in #REF!.
  if (index < 0) {
    Stack_.PushError(errRef);
    return;
  }
  // The stack's array mode is handed on, so the name's formula runs in the same context as the
  // INDIRECT call that reached it.
  PushName(index, false, Stack_.ArrayMode);
}

}  // namespace formula
