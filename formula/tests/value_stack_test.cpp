/*
 * Checks the evaluator's value stack and the iterator it hands out, against a small workbook built
 * in memory. A test fills cells, pushes values, references or arrays as a formula would, then
 * either reads them back through an argument window opened by BeginArgs or walks them with the
 * iterator. Bad data, such as text where a number is needed, comes back as an error value on the
 * stack, while a misuse such as reading past the bottom raises a workbook::Exception. Columns and
 * rows count from 0 in the calls, so (3, 6) is D7. The iterator belongs to the stack, so options
 * set on it last from one walk to the next within a test.
 */
#include "formula/evaluator/value_stack.h"

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "formula/tests/fake_workbook.h"
#include "workbook/exceptions.h"

namespace formula {
namespace {

using testing::FakeWorkbook;

// Runs F and hands back the text of the workbook::Exception it raises, so that a test can compare
// the exact message. Other exception types are not caught here and fail the test.
std::string Message(const std::function<void()>& F) {
  try {
    F();
  } catch (const workbook::Exception& e) {
    return e.what();
  }
  return "";
}

// Positions an iterator visits, as "A1" texts.
std::vector<std::u16string> Visits(TValStackIterator& it) {
  // This uses up the walk: a second call needs a new Init first. After the final Next the iterator
  // still shows the last item visited, which WalkOptions relies on.
  std::vector<std::u16string> out;
  while (it.Next()) out.push_back(workbook::ColRowToRefStr(it.CurrentCol(), it.CurrentRow()));
  return out;
}

class ValueStackTest : public ::testing::Test {
protected:
  // The stack gets a pointer to wb, so wb has to be declared before s: members are built in that
  // order and destroyed in reverse. The workbook has two sheets, with indexes 0 and 1.
  ValueStackTest() : wb(2), s(&wb) { s.Reset(false, 0, 3, 6); }  // formula cell D7
  FakeWorkbook wb;
  TValueStack s;
};

TEST_F(ValueStackTest, ArgumentWindowDiscardsUnreadArguments) {
  s.PushFloat(99);  // below the call
  s.PushFloat(1);
  s.PushString(u"x");
  s.PushBool(true);
  // Four values are on the stack, in slots 0 to 3, and the window covers slots 1 to 3. Arguments
  // are read from the last one back: TRUE, then "x". The 1 in slot 1 is never read, yet the push
  // of 42 replaces it and Top ends at 1, with the 99 below untouched.
  s.BeginArgs(3);
  TXLSFormulaValue v;
  s.PopArg(v);
  EXPECT_EQ(v.ValueType, fvtBoolean);
  s.PeekArg(0, v);
  EXPECT_EQ(v.Text, u"x");
  s.PopArg(v);
  s.PushFloat(42);  // the function's one result lands in the first argument's slot
  EXPECT_EQ(s.Top, 1);
  EXPECT_EQ(s.At(1).Number, 42);
  EXPECT_EQ(s.At(0).Number, 99);
}

TEST_F(ValueStackTest, ReadingBelowTheBottomRaises) {
  TXLSFormulaValue v;
  EXPECT_EQ(Message([&] { s.PopTop(v); }), "Empty stack");
  // The window may not claim more arguments than the stack holds; here it asks for one on an empty
  // stack.
  EXPECT_EQ(Message([&] { s.BeginArgs(1); }), "Empty stack");
  s.PushFloat(1);
  s.BeginArgs(1);
  s.PopArg(v);
  // The single argument has been taken already, so one read too many raises instead of returning a
  // stale value.
  EXPECT_EQ(Message([&] { s.PopArg(v); }), "Empty stack");
  s.Reset(false, 0, 0, 0);
  // An operator without its operand has its own message, and the failed call leaves Top at -1.
  EXPECT_EQ(Message([&] { s.DropOperand(); }), "Missing operand in expression");
  EXPECT_EQ(s.Top, -1);
}

TEST_F(ValueStackTest, TypedReadersOfAnEmptyCell) {
  s.PushCellRefHere(0, 0);  // A1 holds nothing
  EXPECT_EQ(s.TopValue().NoCell, 1);
  s.BeginArgs(1);
  // Starts at -1 so that the 0 expected below can only have been written by PopFloat.
  double d = -1;
  EXPECT_TRUE(s.PopFloat(d));
  EXPECT_EQ(d, 0);
  s.Reset(false, 0, 0, 0);
  s.PushCellRefHere(0, 0);
  s.BeginArgs(1);
  // Unlike PopFloat, PeekNumber does not take a missing cell as 0. It returns false and leaves
  // #VALUE! on top as the function's result, so a caller just has to return.
  EXPECT_FALSE(s.PeekNumber(0, d));
  EXPECT_EQ(s.TopValue().ValueType, fvtError);
  EXPECT_EQ(s.TopValue().BoolErr, errValue);
}

// Runs one typed reader per row on a single argument. The rows pin the edges: dates are accepted
// from 1 up to and including 2958465, PopInt cuts -2.7 to -2 and answers 3e9, too big for 32 bits,
// with errNum, and an error argument such as errNA is passed on unchanged.
TEST_F(ValueStackTest, TypedReaderTable) {
  // clang-format off
  struct Case {
    const char* Name;
    std::function<void(TValueStack&)> Push;
    // Returns the reader's own success flag, in some rows joined with a check of the converted
    // value, so a wrong conversion also shows up as a failed read.
    std::function<bool(TValueStack&)> Read;
    std::uint8_t Error;  // 0: the read succeeds
  } cases[] = {
      {"date 0", [](TValueStack& t) { t.PushFloat(0); }, [](TValueStack& t) { double d; return t.PopDate(d); }, errValue},
      {"date 1", [](TValueStack& t) { t.PushFloat(1); }, [](TValueStack& t) { double d; return t.PopDate(d); }, 0},
      {"date max", [](TValueStack& t) { t.PushFloat(2958465); }, [](TValueStack& t) { double d; return t.PopDate(d); }, 0},
      {"date past", [](TValueStack& t) { t.PushFloat(2958466); }, [](TValueStack& t) { double d; return t.PopDate(d); }, errValue},
      {"float of text", [](TValueStack& t) { t.PushString(u"abc"); }, [](TValueStack& t) { double d; return t.PopFloat(d); }, errValue},
      {"float of error", [](TValueStack& t) { t.PushError(errNA); }, [](TValueStack& t) { double d; return t.PopFloat(d); }, errNA},
      {"int truncates", [](TValueStack& t) { t.PushFloat(-2.7); }, [](TValueStack& t) { std::int32_t i; return t.PopInt(i) && i == -2; }, 0},
      {"int too big", [](TValueStack& t) { t.PushFloat(3e9); }, [](TValueStack& t) { std::int32_t i; return t.PopInt(i); }, errNum},
      {"int of date text", [](TValueStack& t) { t.PushString(u"1/2/2020"); }, [](TValueStack& t) { std::int32_t i; return t.PopInt(i); }, errValue},
      {"int min", [](TValueStack& t) { t.PushFloat(0); }, [](TValueStack& t) { std::int32_t i; return t.PopIntMin(1, i); }, errValue},
      {"string empty", [](TValueStack& t) { t.PushString(u""); }, [](TValueStack& t) { std::u16string x; return t.PopString(false, x); }, errValue},
      {"string empty allowed", [](TValueStack& t) { t.PushString(u""); }, [](TValueStack& t) { std::u16string x; return t.PopString(true, x); }, 0},
      {"string of number", [](TValueStack& t) { t.PushFloat(0.5); }, [](TValueStack& t) { std::u16string x; return t.PopString(false, x) && x == u"0.5"; }, 0},
      {"bool of text", [](TValueStack& t) { t.PushString(u"false"); }, [](TValueStack& t) { bool b = true; return t.PopBool(b) && !b; }, 0},
      {"bool of other text", [](TValueStack& t) { t.PushString(u"yes"); }, [](TValueStack& t) { bool b; return t.PopBool(b); }, errValue},
      {"source of text", [](TValueStack& t) { t.PushString(u"yes"); }, [](TValueStack& t) { return t.PopCellsSource() != nullptr; }, errValue},
  };
  // clang-format on
  for (const auto& c : cases) {
    s.Reset(false, 0, 0, 0);
    c.Push(s);
    s.BeginArgs(1);
    const bool ok = c.Read(s);
    EXPECT_EQ(ok, c.Error == 0) << c.Name;
    if (c.Error) {
      // A failed read has replaced the argument by the error, so exactly one value remains. This
      // is an ASSERT because the next lines look at the top value.
      ASSERT_EQ(s.Top, 0) << c.Name;
      EXPECT_EQ(s.TopValue().ValueType, fvtError) << c.Name;
      EXPECT_EQ(s.TopValue().BoolErr, c.Error) << c.Name;
    } else {
      // A successful read consumes the argument and pushes nothing.
      EXPECT_EQ(s.Top, -1) << c.Name;
    }
  }
  s.Reset(false, 0, 0, 0);
  TXLSFormulaValue x;
  x.Kind = fvkXArea;
  s.PushValue(x);
  s.BeginArgs(1);
  EXPECT_EQ(Message([&] { s.PopCellsSource(); }), "TODO XArea");
}

TEST_F(ValueStackTest, ReadCellByKind) {
  wb.Num("A1", 2.5);
  wb.Str("B1", u"t");
  wb.Bool("C1", true);
  wb.Err("D1", errDiv0);
  wb.Blank("E1");
  struct Case {
    int Col;
    // NoCell tells a blank cell that exists (E1: 0) from a position without a cell (F1: 1); both
    // have the type fvtEmpty.
    std::uint8_t Type, NoCell;
  } cases[] = {{0, fvtFloat, 0}, {1, fvtString, 0}, {2, fvtBoolean, 0},
               {3, fvtError, 0}, {4, fvtEmpty, 0},  {5, fvtEmpty, 1}};
  for (const auto& c : cases) {
    TXLSFormulaValue v;
    s.ReadCell(&wb.Sheet(), c.Col, 0, v);
    EXPECT_EQ(v.ValueType, c.Type) << c.Col;
    EXPECT_EQ(v.NoCell, c.NoCell) << c.Col;
  }
  s.PushCellRefHere(1, 0);
  EXPECT_EQ(s.TopValue().Kind, fvkCell);
  EXPECT_EQ(s.TopValue().Text, u"t");
  // A bad sheet index does not raise; the push leaves a #REF! value, so evaluation can carry on
  // with it.
  s.PushCellRefOn(7, 0, 0);  // no such sheet
  EXPECT_EQ(s.TopValue().BoolErr, errRef);
}

TEST_F(ValueStackTest, ImplicitIntersection) {
  wb.Num("B7", 7);
  // Both are in and out parameters: they enter as the formula cell and leave as the cell where its
  // row or column meets the area. For B5:B9 the row stays 6 and the column becomes 1, which is B7.
  int c = 3, r = 6;  // D7
  TXLSFormulaValue a;
  a.Kind = fvkArea;
  a.Cells = &wb.Sheet();
  a.Col1 = a.Col2 = 1;
  a.Row1 = 4;
  a.Row2 = 8;  // B5:B9
  EXPECT_TRUE(s.IntersectArea(a, c, r));
  EXPECT_EQ(c, 1);
  EXPECT_EQ(r, 6);
  a.Col2 = 2;  // B5:C9
  // The call above has overwritten c with 1, so the formula cell is set again.
  c = 3, r = 6;
  EXPECT_FALSE(s.IntersectArea(a, c, r));
  a.Col2 = 1;
  // Takes no position, since it uses the formula cell given to Reset, D7. It changes the value in
  // place, from the area B5:B9 to the single cell B7 with its content loaded.
  ASSERT_TRUE(s.ImplicitIntersection(a));
  EXPECT_EQ(a.Kind, fvkCell);
  EXPECT_EQ(a.Number, 7);
  TXLSFormulaValue row;  // C2:F2 from D7: column D of row 2
  row.Kind = fvkArea;
  row.Col1 = 2, row.Col2 = 5, row.Row1 = row.Row2 = 1;
  c = 3, r = 6;
  EXPECT_TRUE(s.IntersectArea(row, c, r));
  EXPECT_EQ(c, 3);
  EXPECT_EQ(r, 1);
}

TEST_F(ValueStackTest, AreaWalkIsClippedToTheUsedArea) {
  for (const char* ref : {"B2", "B3", "B4", "B5"}) wb.Num(ref, 1);
  TXLSFormulaValue a;
  // The area has 3 * 65536 = 196608 positions, but the sheet holds cells in B2:B5 alone, so four
  // visits are expected.
  s.PushAreaHere(0, 0, 2, 65535);  // A1:C65536
  a = s.TopValue();
  s.Iterator().Init(a, false);
  EXPECT_EQ(Visits(s.Iterator()), (std::vector<std::u16string>{u"B2", u"B3", u"B4", u"B5"}));
  // An area beside the used area visits nothing; so does an empty sheet.
  s.PushAreaHere(4, 0, 5, 9);
  s.Iterator().Init(s.TopValue(), false);
  EXPECT_TRUE(Visits(s.Iterator()).empty());
  s.PushAreaOn(1, 0, 0, 3, 3);
  s.Iterator().Init(s.TopValue(), false);
  EXPECT_TRUE(Visits(s.Iterator()).empty());
}

TEST_F(ValueStackTest, PairedWalksStayAligned) {
  // Criteria range A1:A4 holds data in rows 3..4 only; the paired range C1:C4 in rows 1..2 only.
  wb.Num("A3", 1);
  wb.Num("A4", 2);
  wb.Num("C1", 10);
  wb.Num("C2", 20);
  wb.Num("C3", 30);
  wb.Num("C4", 40);
  TXLSFormulaValue a, b;
  s.PushAreaHere(0, 0, 0, 3);
  a = s.TopValue();
  s.PushAreaHere(2, 0, 2, 3);
  b = s.TopValue();
  // Next moves both iterators by one position, and the partner is read through NextIterator.
  // Positions without a cell must still be visited and read as 0: A1 and A2 are missing, yet they
  // have to meet 10 and 20.
  s.Iterator().InitPair(a, b, false);
  std::vector<std::pair<double, double>> pairs;
  while (s.Iterator().Next())
    pairs.emplace_back(s.Iterator().Current().Number, s.Iterator().NextIterator()->Current().Number);
  EXPECT_EQ(pairs, (std::vector<std::pair<double, double>>{{0, 10}, {0, 20}, {1, 30}, {2, 40}}));
  // Ranges on different sheets are aligned by position too.
  wb.Num("B2", 5, 1);
  TXLSFormulaValue other;
  s.PushAreaOn(1, 1, 0, 1, 3);  // Sheet2!B1:B4
  other = s.TopValue();
  // Sheet2 holds just B2. If its range were clipped to that cell, the 5 would meet A1 instead of
  // A2.
  s.Iterator().InitPair(a, other, false);
  pairs.clear();
  while (s.Iterator().Next())
    pairs.emplace_back(s.Iterator().Current().Number, s.Iterator().NextIterator()->Current().Number);
  EXPECT_EQ(pairs, (std::vector<std::pair<double, double>>{{0, 0}, {0, 5}, {1, 0}, {2, 0}}));
}

// An array walked beside an area pairs every position of the two, also where the area lies outside
// the sheet's used area; past the last row that either may hold something (the used area's end, an
// array's empty tail) nothing pairs with anything, and the walk stops there.
TEST_F(ValueStackTest, ArraysPairedWithAreasStayAligned) {
  wb.Num("B1", 10);
  wb.Num("B2", 20);
  wb.Num("B3", 30);
  auto pairs = [&](std::unique_ptr<TXLSArrayItem> Array, int Col1, int Row1, int Col2, int Row2) {
    s.PushArray(std::move(Array));
    const TXLSFormulaValue a = s.TopValue();
    s.PushAreaHere(Col1, Row1, Col2, Row2);
    const TXLSFormulaValue b = s.TopValue();
    s.Iterator().InitPair(a, b, false);
    std::vector<std::pair<double, double>> out;
    // The limit of 10 ends a walk that runs on down a whole column, so that such an error shows as
    // a wrong list and not as a very long test.
    while (s.Iterator().Next() && out.size() < 10)
      out.emplace_back(s.Iterator().Current().Number, s.Iterator().NextIterator()->Current().Number);
    s.Iterator().FreeNext();
    return out;
  };
  // {1,2;3,4} beside B1:C2, whose column C lies outside the used area.
  auto square = std::make_unique<TXLSArrayItem>(2, 2);
  // SetFloat takes the column first, then the row. The walk goes along a row before it moves down,
  // so the order is 1, 2, 3, 4.
  square->SetFloat(0, 0, 1);
  square->SetFloat(1, 0, 2);
  square->SetFloat(0, 1, 3);
  square->SetFloat(1, 1, 4);
  EXPECT_EQ(pairs(std::move(square), 1, 0, 2, 1),
            (std::vector<std::pair<double, double>>{{1, 10}, {2, 0}, {3, 20}, {4, 0}}));
  // A whole column's two numbers, then an empty tail, beside B:B's three numbers.
  auto column = std::make_unique<TXLSArrayItem>(1, 1048576, 2, TXLSArrayItem::TUnfilled{});
  // The array was created unfilled, so its elements are set to empty before use; the fill must
  // come before SetFloat or it would wipe the two numbers. The expected walk ends after row 3, the
  // last one with a number on either side, not after 1048576 rows.
  std::fill_n(column->Elements(), column->ElementCount(), TXLSArrayItem::EMPTY_ELEMENT);
  column->SetFloat(0, 0, 1);
  column->SetFloat(0, 1, 2);
  EXPECT_EQ(pairs(std::move(column), 1, 0, 1, 1048575),
            (std::vector<std::pair<double, double>>{{1, 10}, {2, 20}, {0, 30}}));
}

TEST_F(ValueStackTest, WalkOptions) {
  wb.Num("A1", 1);
  wb.Err("A2", errDiv0);
  wb.Num("A3", 3);
  TXLSFormulaValue a;
  s.PushAreaHere(0, 0, 0, 2);
  a = s.TopValue();
  // StopAtError yields the error once, then ends.
  s.Iterator().Init(a, true);
  EXPECT_EQ(Visits(s.Iterator()).size(), 2u);
  EXPECT_EQ(s.Iterator().Current().BoolErr, errDiv0);
  // This option is set on the iterator, not passed to Init, and it stays until cleared, which is
  // why it is switched off again below. With the error in A2 passed over the sum is 1 + 3 = 4.
  s.Iterator().SkipErrors = true;
  s.Iterator().Init(a, false);
  double sum = 0;
  while (s.Iterator().NextNumber()) sum += s.Iterator().Current().Number;
  EXPECT_EQ(sum, 4);
  s.Iterator().SkipErrors = false;
  // A hidden row is passed over.
  wb.Sheet().FindRow(2).SetFlags(workbook::TMMURowHeader::rhfHidden);
  s.Iterator().SkipHiddenRows = true;
  s.Iterator().Init(a, false);
  // Three rows less the hidden one leave two visits.
  EXPECT_EQ(Visits(s.Iterator()).size(), 2u);
  s.Iterator().SkipHiddenRows = false;
  // A direct error value walked with StopAtError: one item.
  TXLSFormulaValue e;
  e.SetError(errNA);
  s.Iterator().Init(e, true);
  EXPECT_TRUE(s.Iterator().Next());
  EXPECT_FALSE(s.Iterator().Next());
}

TEST_F(ValueStackTest, AreaListsAndArraysWalkInOrder) {
  wb.Num("A1", 1, 0);
  wb.Num("B1", 2, 0);
  wb.Num("A1", 3, 1);
  // Sheet index 1 is passed before 0, yet the walk starts on sheet 0: the list holds one area per
  // sheet, in workbook order.
  s.PushAreaList(1, 0, 0, 0, 1, 0);  // Sheet1:Sheet2!A1:B1
  TXLSFormulaValue list = s.TopValue();
  ASSERT_EQ(list.Kind, fvkAreaList);
  ASSERT_EQ(list.Areas->Count(), 2);
  s.Iterator().Init(list, false);
  std::vector<double> seen;
  while (s.Iterator().Next()) seen.push_back(s.Iterator().CurrentAsNumberA());
  // Sheet2's B1 lies outside its used area and is not visited, as in a lone area's walk.
  EXPECT_EQ(seen, (std::vector<double>{1, 2, 3}));
  // In a chain every position is visited, so that the items stay aligned.
  s.Iterator().InitPair(list, list, false);
  seen.clear();
  while (s.Iterator().Next()) seen.push_back(s.Iterator().NextIterator()->CurrentAsNumberA());
  EXPECT_EQ(seen, (std::vector<double>{1, 2, 3, 0}));
  s.Iterator().FreeNext();
  auto arr = std::make_unique<TXLSArrayItem>(2, 2);
  arr->SetFloat(0, 0, 1);
  arr->SetFloat(1, 0, 2);
  // CurrentAsNumberA counts TRUE as 1 and the text "x" as 0, which gives the last two numbers
  // expected below.
  arr->SetBoolean(0, 1, true);
  arr->SetString(1, 1, u"x");
  s.PushArray(std::move(arr));
  s.Iterator().Init(s.TopValue(), false);
  seen.clear();
  while (s.Iterator().Next()) seen.push_back(s.Iterator().CurrentAsNumberA());
  EXPECT_EQ(seen, (std::vector<double>{1, 2, 1, 0}));
  // The stack keeps count of the objects it holds for pushed lists and arrays; Reset has to let go
  // of them, or they would pile up from one formula to the next.
  EXPECT_GT(s.OwnedCount(), 0);
  s.Reset(false, 0, 0, 0);
  EXPECT_EQ(s.OwnedCount(), 0);
}

TEST_F(ValueStackTest, MatrixPushesAsArray) {
  TXLSMatrix m(2, 3);
  // A matrix is indexed by row, then column, but an array by column, then row. The 6 put at (1, 2)
  // is therefore read back at (2, 1), and the 2 by 3 matrix becomes an array of 3 columns and 2
  // rows.
  m.Put(1, 2, 6);
  s.PushMatrix(m);
  ASSERT_EQ(s.TopValue().Kind, fvkArray);
  EXPECT_EQ(s.TopValue().Array->ColCount(), 3);
  EXPECT_EQ(s.TopValue().Array->RowCount(), 2);
  EXPECT_EQ(s.TopValue().Array->GetFloat(2, 1), 6);
}

}  // namespace
}  // namespace formula
