// Lookups over arrays made from areas that reach past their sheet's used area: the rows past it are
// kept as one element a column (the tail), which a lookup finds like any kept row when it holds a
// value.
#include <gtest/gtest.h>

#include <string>

#include "formula/formula_handler.h"
#include "formula/tests/text_lookup_test_util.h"

namespace formula {
namespace {

using namespace formula::testing;

// A1:A3 1, 2, 3; nothing below row 3, so A1:A10 reaches past the used area.
TEST(LookupTails, ATailThatHoldsAValueIsFound) {
  FakeWorkbook wb;
  for (int r = 1; r <= 3; ++r) wb.Num(("A" + std::to_string(r)).c_str(), r);
  FormulaRunner run(wb);
  const FormulaCase cases[] = {
      {"MATCH(7,A1:A10+7,0)", "4"},      // the first row of the tail: empty + 7
      {"MATCH(8,A1:A10+7,0)", "1"},      // a kept row before it
      {"MATCH(99,A1:A10+7,0)", "#N/A"},  // in neither
      {"MATCH(7,A1:A10*0+7,0)", "1"},    // every row 7, kept or tail
  };
  for (const FormulaCase& c : cases) EXPECT_EQ(run.Run(c.formula), c.want) << c.formula;
}

}  // namespace
}  // namespace formula
