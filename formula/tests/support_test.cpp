// Value arrays, cell sources, matrices and the locale layer.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "formula/evaluator/formula_value.h"
#include "formula/support/locale.h"
#include "formula/support/matrix.h"
#include "formula/support/value_arrays.h"
#include "formula/tests/fake_workbook.h"
#include "workbook/exceptions.h"

namespace formula {
namespace {

// An area's corners are zero-based and inclusive, so columns 1 to 3 and rows 1 to 2 give 3 - 1 + 1
// = 3 columns and 2 - 1 + 1 = 2 rows.
TEST(ValueArrays, ShapesFromValues) {
  TXLSFormulaValue v;
  v.Kind = fvkArea;
  v.Col1 = 1, v.Row1 = 1, v.Col2 = 3, v.Row2 = 2;  // B2:D3
  auto a = TXLSArrayItem::CreateFromValue(v);
  EXPECT_EQ(a->ColCount(), 3);
  EXPECT_EQ(a->RowCount(), 2);
  // The area's corners are still set here; a value of cell kind must ignore Col2 and Row2 and give
  // a single column.
  v.Kind = fvkCell;
  EXPECT_EQ(TXLSArrayItem::CreateFromValue(v)->ColCount(), 1);
  // A list of areas has no one rectangle to take a shape from, so it is refused with an exception.
  v.Kind = fvkAreaList;
  EXPECT_THROW(TXLSArrayItem::CreateFromValue(v), workbook::Exception);
  // With no columns there are no elements, and the row count then reads 0 even though 5 was asked
  // for.
  EXPECT_EQ(TXLSArrayItem(0, 5).RowCount(), 0);
}

TEST(ValueArrays, CopyRepeatAndIndexes) {
  // The constructor and the element accessors take the column first, then the row: dst has 2
  // columns and 4 rows.
  TXLSArrayItem src(3, 3), dst(2, 4);
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) src.SetFloat(c, r, c * 10 + r);
  dst.SetFloat(1, 3, -1);
  // Only the common 2 columns by 3 rows are copied, and dst keeps its own shape. Element (1, 2)
  // becomes 1 * 10 + 2 = 12.
  dst.CopyFrom(src);
  EXPECT_EQ(dst.GetFloat(1, 2), 12);
  EXPECT_EQ(dst.GetFloat(1, 3), -1);  // outside the overlap: untouched
  TXLSArrayItem col(1, 3);
  col.SetFloat(0, 1, 7);
  EXPECT_THROW(col.GetItem(5, 1), workbook::Exception);
  col.Repeat = true;
  EXPECT_EQ(col.GetFloat(5, 1), 7);  // column 5 of a one-column array reads column 0
  // Repeat stretches only a dimension of size one. This array has three rows, so row 3 is still
  // out of range.
  EXPECT_THROW(col.GetItem(0, 3), workbook::Exception);
  col.ClearAll();
  EXPECT_EQ(col.GetItem(0, 1).Empty, 1);
  col.SetString(0, 1, u"s");
  EXPECT_EQ(col.GetItem(0, 1).Empty, 0);
  TXLSFormulaValue f;
  f.SetError(errNum);
  // The result tells whether the value held something: true for an error, which is stored as one,
  // and false for an empty value.
  EXPECT_TRUE(col.SetFromFormulaValue(0, 0, f));
  EXPECT_EQ(col.GetError(0, 0), errNum);
  f.SetEmpty();
  EXPECT_FALSE(col.SetFromFormulaValue(0, 2, f));
}

// An element written over keeps the bytes of its old number: only a number reads as one.
TEST(ValueArrays, OnlyANumberElementReadsAsANumber) {
  TXLSArrayItem a(3, 1);
  for (int c = 0; c < 3; ++c) a.SetFloat(c, 0, 5);
  a.SetString(0, 0, u"five");
  a.SetBoolean(1, 0, true);
  EXPECT_EQ(a.GetFloat(0, 0), 0);
  EXPECT_EQ(a.GetFloat(1, 0), 0);
  EXPECT_EQ(a.GetFloat(2, 0), 5);
  EXPECT_EQ(a.GetError(2, 0), 0) << "a number is no error";
}

// Each element is turned into a short tag: the value cut to an integer, "n" if it is not a number,
// and "e" plus the code if it is an error. The order of the tags proves the walk goes along a row
// before moving down: A1, B1, A2, B2.
TEST(CellsSource, WalksAreasAndArrays) {
  testing::FakeWorkbook wb;
  wb.Num("A1", 1);
  wb.Num("B1", 2);
  wb.Str("A2", u"x");
  wb.Err("B2", errDiv0);
  auto src = TXLSCellsSource::CreateFromArea(&wb.Sheet(), 0, 0, 1, 1);
  std::vector<std::string> seen;
  while (src->Next()) {
    const double v = src->Current();
    seen.push_back(std::to_string(static_cast<int>(v)) + (src->NotNumber ? "n" : "") +
                   (src->ErrorCode ? "e" + std::to_string(src->ErrorCode) : ""));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "0n", "0e2"}));
  EXPECT_FALSE(src->Next());
  TXLSArrayItem arr(4, 1);
  arr.SetFloat(0, 0, 1);
  arr.SetString(1, 0, u"t");
  arr.SetBoolean(2, 0, true);
  arr.SetError(3, 0, errDiv0);
  auto asrc = TXLSCellsSource::CreateFromArray(&arr);
  seen.clear();
  while (asrc->Next()) {
    const double v = asrc->Current();
    seen.push_back(std::to_string(static_cast<int>(v)) + (asrc->NotNumber ? "n" : "") +
                   (asrc->ErrorCode ? "e" + std::to_string(asrc->ErrorCode) : ""));
  }
  // A boolean inside an array counts as not a number and yields 0, not 1. An error yields 0 with
  // its code but does not set NotNumber.
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "0n", "0n", "0e2"}));
  EXPECT_EQ(asrc->ColCount(), 4);
  EXPECT_EQ(asrc->RowCount(), 1);
}

// Builds a matrix from values listed row by row; v must hold at least rows * cols of them, as the
// index is not checked. Matrices take the row first, unlike the value arrays.
std::unique_ptr<TXLSMatrix> M(int rows, int cols, std::vector<double> v) {
  auto m = std::make_unique<TXLSMatrix>(rows, cols);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) m->Put(r, c, v[static_cast<std::size_t>(r * cols + c)]);
  return m;
}

TEST(Matrix, DeterminantsAndInverses) {
  double d = 0;
  EXPECT_TRUE(M(2, 2, {1, 2, 3, 4})->Determinant(d));
  EXPECT_EQ(d, -2);
  // The determinant is 2 * (3 - 2) + 1 * (1 - 3) = 0, but elimination may leave a rounding
  // residue, hence the tolerance. Inverse must still return null for it.
  auto singular = M(3, 3, {2, 0, 1, 1, 3, 2, 1, 1, 1});
  EXPECT_TRUE(singular->Determinant(d));
  EXPECT_NEAR(d, 0, 1e-12);
  EXPECT_EQ(singular->Inverse(), nullptr);
  EXPECT_EQ(M(3, 3, {1, 2, 3, 2, 4, 6, 7, 8, 9})->Inverse(), nullptr);  // rows dependent: exact zero pivot
  // The marker 99 shows that a non-square matrix makes Determinant return false without touching
  // the output.
  d = 99;
  EXPECT_FALSE(M(2, 3, {1, 2, 3, 4, 5, 6})->Determinant(d));
  EXPECT_EQ(d, 99);
  EXPECT_EQ(M(2, 3, {1, 2, 3, 4, 5, 6})->Inverse(), nullptr);
  // The zero in the top left corner forces a row exchange before elimination can go on.
  auto inv = M(3, 3, {0, 1, 0, 1, 0, 0, 0, 0, 2})->Inverse();
  ASSERT_NE(inv, nullptr);
  const double want[] = {0, 1, 0, 1, 0, 0, 0, 0, 0.5};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(inv->Get(i / 3, i % 3), want[i]);
  EXPECT_EQ(M(1, 1, {4})->Inverse()->Get(0, 0), 0.25);
  auto d2 = M(2, 2, {2, 0, 0, 4})->Inverse();
  EXPECT_EQ(d2->Get(0, 0), 0.5);
  EXPECT_EQ(d2->Get(1, 1), 0.25);
  EXPECT_EQ(d2->Get(0, 1), 0);
  EXPECT_EQ(M(1, 1, {0})->Inverse(), nullptr);
}

TEST(Matrix, LargeMatricesAreFastAndAccurate) {
  // A 60 x 60 system: the cofactor expansion would never finish; LU takes microseconds.
  std::mt19937 rng(5);
  const int n = 60;
  TXLSMatrix a(n, n);
  // Off-diagonal entries lie between -10 and 9.9, and the diagonal is lifted by 50. The fixed seed
  // gives the same matrix on each run.
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) a.Put(r, c, static_cast<double>(rng() % 200) / 10.0 - 10 + (r == c ? 50 : 0));
  auto inv = a.Inverse();
  ASSERT_NE(inv, nullptr);
  // The product uses a again, so Inverse must leave its own matrix unchanged.
  auto id = a.Multiply(*inv);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) EXPECT_NEAR(id->Get(r, c), r == c ? 1.0 : 0.0, 1e-9);
  // det(A) det(A^-1) = 1; the determinant of a triangular matrix is its diagonal product.
  double da = 0, di = 0;
  a.Determinant(da);
  inv->Determinant(di);
  EXPECT_NEAR(da * di, 1.0, 1e-9);
  auto t = M(4, 4, {2, 1, 1, 1, 0, 3, 1, 1, 0, 0, 4, 1, 0, 0, 0, 5});
  t->Determinant(da);
  EXPECT_DOUBLE_EQ(da, 120);
  // One exchange of the outer rows turns this into the identity, so the sign must flip once for
  // that exchange.
  auto swap = M(3, 3, {0, 0, 1, 0, 1, 0, 1, 0, 0});
  swap->Determinant(da);
  EXPECT_EQ(da, -1);
}

TEST(Matrix, ProductAndElementOperations) {
  auto p = M(2, 3, {1, 2, 3, 4, 5, 6})->Multiply(*M(3, 1, {1, 0, -1}));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Rows(), 2);
  EXPECT_EQ(p->Cols(), 1);
  EXPECT_EQ(p->Get(0, 0), -2);
  EXPECT_EQ(p->Get(1, 0), -2);
  // Three columns against two rows do not fit; the result is null, not an exception.
  EXPECT_EQ(M(2, 3, {1, 2, 3, 4, 5, 6})->Multiply(*M(2, 3, {1, 2, 3, 4, 5, 6})), nullptr);
  auto m = M(2, 3, {1, 2, 3, 4, 5, 6});
  // Leaves out row 0 and column 1, so 4 and 6 remain from the second row. The matrix need not be
  // square.
  auto minor = m->Minor(0, 1);
  EXPECT_EQ(minor->Rows(), 1);
  EXPECT_EQ(minor->Get(0, 0), 4);
  EXPECT_EQ(minor->Get(0, 1), 6);
  EXPECT_EQ(m->Minor(2, 0), nullptr);
  // Swap takes column before row, the reverse of Get: (2, 1) is column 2 of row 1, which holds 6.
  m->Swap(0, 0, 2, 1);
  EXPECT_EQ(m->Get(0, 0), 6);
  m->SetIdentity();
  EXPECT_EQ(m->Get(1, 1), 1);
  EXPECT_EQ(m->Get(1, 2), 0);
  m->Scale(3);
  EXPECT_EQ(TXLSMatrix::CreateCopy(*m)->Get(0, 0), 3);
}

TEST(Locale, NumberText) {
  const TFormulaLocale& inv = TFormulaLocale::Invariant();
  // clang-format off
  const TFormulaLocale comma = TFormulaLocale::CommaDecimal();
  // Text keeps 15 significant digits, so 0.1 + 0.2 prints as 0.3. The cases pin both switches to
  // an exponent: 123456789012345 stays plain while 1e15 does not, and 1e-10 stays plain while
  // -1.5e-11 does not.
  struct Case {
    double V;
    const char16_t* Text;
  } cases[] = {{1.0 / 3, u"0.333333333333333"}, {1e20, u"1E+20"}, {1e-20, u"1E-20"}, {-1.5e-7, u"-0.00000015"},
               {0.000001, u"0.000001"}, {1e-10, u"0.0000000001"}, {-1.5e-11, u"-1.5E-11"},
               {1.5e20, u"1.5E+20"}, {-1.5e-20, u"-1.5E-20"}, {1e300, u"1E+300"}, {1e-300, u"1E-300"},
               {0.00001, u"0.00001"}, {123456789012345.0, u"123456789012345"}, {1e15, u"1E+15"}, {0, u"0"},
               {-2.5, u"-2.5"}, {0.1 + 0.2, u"0.3"}, {100, u"100"}, {1234.5678, u"1234.5678"}};
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(FloatToText15(c.V, inv), c.Text);
  EXPECT_EQ(FloatToText15(-2.5, comma), u"-2,5");
}

TEST(Locale, ParsingNumbersAndDates) {
  const TFormulaLocale& inv = TFormulaLocale::Invariant();
  const TFormulaLocale comma = TFormulaLocale::CommaDecimal();
  // V counts only where Ok is true. Outer blanks are accepted, an exponent needs digits, and a
  // number too large for a double is refused, not turned into infinity.
  struct Case {
    const char16_t* Text;
    bool Ok;
    double V;
  } numbers[] = {{u"1.5", true, 1.5},  {u" -2e3 ", true, -2000}, {u".5", true, 0.5},  {u"5.", true, 5},
                 {u"1e", false, 0},    {u"abc", false, 0},       {u"1,5", false, 0},  {u"", false, 0},
                 {u"1e999", false, 0}, {u"+3", true, 3},         {u"1.2.3", false, 0}};
  for (const auto& c : numbers) {
    double v = 0;
    EXPECT_EQ(TextToFloat(c.Text, inv, v), c.Ok) << std::u16string(c.Text).size();
    if (c.Ok) {
      EXPECT_EQ(v, c.V);
    }
  }
  double v = 0;
  EXPECT_TRUE(TextToFloat(u"1,5", comma, v));
  EXPECT_EQ(v, 1.5);
  // The whole part counts days and the fraction is the time: 6:00 PM is 18 / 24 = 0.75. Here the
  // month comes first and 99 means 1999, so 1/2/99 is 2 January 1999. A date without a year is
  // refused.
  Case dates[] = {{u"1/1/2020", true, 43831}, {u"2020-01-02", true, 43832}, {u"12:00", true, 0.5},
                  {u"6:00 PM", true, 0.75},   {u"12:00 AM", true, 0},       {u"1/1/2020 06:00", true, 43831.25},
                  {u"2/30/2020", false, 0},   {u"13:61", false, 0},         {u"1/1", false, 0},
                  {u"3/1/1900", true, 61},    {u"1/2/99", true, 36162},     {u"x", false, 0}};
  for (const auto& c : dates) {
    // Midnight is a valid 0, so starting from -1 shows that the parser really wrote it.
    v = -1;
    EXPECT_EQ(TextToDateTime(c.Text, inv, v), c.Ok) << std::u16string(c.Text).size();
    if (c.Ok) {
      EXPECT_DOUBLE_EQ(v, c.V);
    }
  }
  // The comma locale reads the day first: this is 2 January, not 1 February.
  EXPECT_TRUE(TextToDateTime(u"2.1.2020", comma, v));
  EXPECT_EQ(v, 43832);
}

TEST(Locale, SerialCalendarRoundTrips) {
  int y, m, d;
  // Serial 1 is 31 December 1899, which makes 1 March 1900 serial 61 without any 29 February 1900
  // in between.
  DecodeSerialDate(1, y, m, d);
  EXPECT_EQ(d, 31);
  EXPECT_EQ(m, 12);
  EXPECT_EQ(y, 1899);
  // Steps of 97 days sample the whole range up to the last serial; the first mismatch ends the
  // test.
  for (double s = 1; s <= MAX_SERIAL_DATE; s += 97) {
    DecodeSerialDate(s, y, m, d);
    double back = 0;
    ASSERT_TRUE(EncodeSerialDate(y, m, d, back));
    ASSERT_EQ(back, s);
  }
  double s = 0;
  EXPECT_TRUE(EncodeSerialDate(9999, 12, 31, s));
  EXPECT_EQ(s, MAX_SERIAL_DATE);
  EXPECT_FALSE(EncodeSerialDate(1900, 2, 29, s));
  EXPECT_FALSE(EncodeSerialDate(2021, 13, 1, s));
  EXPECT_EQ(CompareTextAsciiI(u"abc", u"ABD"), -1);
  EXPECT_EQ(CompareTextAsciiI(u"ab", u"AB"), 0);
  // Without folding, the two letters compare by code unit, and 0xE9 is above 0xC9.
  EXPECT_EQ(CompareTextAsciiI(u"\u00E9", u"\u00C9"), 1);  // only a-z fold
}

}  // namespace
}  // namespace formula
