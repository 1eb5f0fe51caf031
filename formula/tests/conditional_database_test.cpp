// Table tests of the conditional aggregates and the database functions.
#include <gtest/gtest.h>

#include "formula/tests/text_lookup_test_util.h"

namespace formula {
namespace {

using namespace formula::testing;

// A1:A5 1,2,3,4,"apple"; B1:B5 10,20,30,40,50; C1 "x", C2 empty, C3 "text", C4 7, C5 #N/A.
// Database F1:H6: Name, Price, Qty / "North" 12 1 / "South" 8 2 / "North" 15 3 / "East" 25 "n/a" /
// "North" 18 5; F8 empty row, F9 "Far" 30 9 (after the empty row).
class ConditionalTest : public ::testing::Test {
protected:
  ConditionalTest() : wb(2), run(wb) {
    for (int r = 1; r <= 4; ++r) wb.Num(("A" + std::to_string(r)).c_str(), r);
    wb.Str("A5", u"apple");
    for (int r = 1; r <= 5; ++r) wb.Num(("B" + std::to_string(r)).c_str(), r * 10);
    wb.Str("C1", u"x");
    wb.Str("C3", u"text");
    wb.Num("C4", 7);
    wb.Err("C5", errNA);
    const char16_t* names[] = {u"North", u"South", u"North", u"East", u"North"};
    const double prices[] = {12, 8, 15, 25, 18};
    wb.Str("F1", u"Name");
    wb.Str("G1", u"Price");
    wb.Str("H1", u"Qty");
    for (int i = 0; i < 5; ++i) {
      const std::string row = std::to_string(i + 2);
      wb.Str(("F" + row).c_str(), names[i]);
      wb.Num(("G" + row).c_str(), prices[i]);
      if (i == 3) wb.Str(("H" + row).c_str(), u"n/a");
      else wb.Num(("H" + row).c_str(), i + 1);
    }
    wb.Str("F9", u"Far");
    wb.Num("G9", 30);
    wb.Num("H9", 9);
    // Criteria areas: J1:J2 Price >10; K1:L2 Price >10, Price <20; M1:M3 Name North / East;
    // N1 Price alone; O1:P2 Name "North", Qty >2; Q1:Q2 Name "n*"; R1:R2 "price" ">=25".
    wb.Str("J1", u"Price");
    wb.Str("J2", u">10");
    wb.Str("K1", u"Price");
    wb.Str("K2", u">10");
    wb.Str("L1", u"Price");
    wb.Str("L2", u"<20");
    wb.Str("M1", u"Name");
    wb.Str("M2", u"North");
    wb.Str("M3", u"East");
    wb.Str("N1", u"Price");
    wb.Str("O1", u"Name");
    wb.Str("O2", u"North");
    wb.Str("P1", u"Qty");
    wb.Str("P2", u">2");
    wb.Str("Q1", u"Name");
    wb.Str("Q2", u"n*");
    wb.Str("R1", u"price");
    wb.Str("R2", u">=25");
    // Sheet 2 ('My Sheet'): B3:B5 100, 200, 300; its used area starts at row 3.
    wb.Num("B3", 100, 1);
    wb.Num("B4", 200, 1);
    wb.Num("B5", 300, 1);
  }
  void Check(const std::vector<FormulaCase>& Cases) {
    for (const auto& c : Cases) EXPECT_EQ(run.Run(c.formula), c.want) << c.formula;
  }
  FakeWorkbook wb;
  FormulaRunner run;
};

TEST_F(ConditionalTest, CountIfSumIfAverageIf) {
  Check({
      {"COUNTIF(A1:A5,\">2\")", "2"},
      {"COUNTIF(A1:A5,\"a*\")", "1"},
      {"COUNTIF(A1:A5,A2:A3)", "0"},  // no cell of the formula's row (Z100): #VALUE!, which no cell holds
      {"COUNTIF(A1:A5,\"<>3\")", "4"},
      {"COUNTIF(C1:C5,\"\")", "1"},
      {"COUNTIF(C1:C200,\"\")", "196"},          // blanks beyond the used area count too
      {"COUNTIF((C1:C5,C1:C200),\"\")", "197"},  // and in every area of a union
      {"COUNTIF((1:1048576,1:1048576),\"<>\")=2*COUNTA(1:1048576)", "TRUE"},
      {"COUNTIF((1:1048576,1:1048576),\"\")=2*COUNTBLANK(1:1048576)", "TRUE"},
      {"COUNTIF(C1:C5,\"#N/A\")", "1"},
      {"COUNTIF(A1:A5,\"2\")", "1"},  // a number criterion given as text matches the number
      {"SUMIF(A1:A3,1,B1)", "10"},    // a one-cell sum range takes the criteria range's shape
      {"SUMIF(A1:A4,\">=2\",B1:B4)", "90"},
      {"SUMIF(A1:A4,\">2\")", "7"},
      {"SUMIF(A1:A5,\"apple\",C1:C5)", "#N/A"},  // an error where the criterion matches
      {"SUMIF(A1:A4,\">9\",B1:B4)", "0"},
      {"SUMIF(A1:A4,(A1,A2))", "#VALUE!"},  // a criterion from an area list
      {"AVERAGEIF(A1:A4,\">1\",B1:B4)", "30"},
      {"AVERAGEIF(B1:B3,\">10\",C2:C4)", "7"},     // a text average cell is left out
      {"AVERAGEIF(B1:B4,\">10\",C2:C5)", "#N/A"},  // an error average cell is the result
      {"AVERAGEIF(A1:A4,\">9\")", "#DIV/0!"},
  });
}

TEST_F(ConditionalTest, SeveralCriteria) {
  Check({
      {"COUNTIFS(A1:A5,\">1\",B1:B5,\"<40\")", "2"},
      {"COUNTIFS(A1:A3,1,B1:B3)", "#VALUE!"},
      {"COUNTIFS(A1:A3,\">0\",B1:B4,\">0\")", "#VALUE!"},  // ranges of different sizes
      {"SUMIFS(B1:B5,A1:A5,\">1\",A1:A5,\"<4\")", "50"},
      {"SUMIFS(B1:B5,A1:A5,\">1\")", "90"},
      {"SUMIFS(B1:B5,A1:A5)", "#VALUE!"},
      {"AVERAGEIFS(B1:B5,A1:A5,\">=3\")", "35"},
      {"AVERAGEIFS(B1:B5,A1:A5,\">9\")", "#DIV/0!"},
      {"COUNTIFS(C1:C100,\"\",A1:A100,\"\")", "95"},
      // Ranges on sheets whose used areas differ stay aligned by position.
      {"SUMIF(A1:A5,\">=3\",'My Sheet'!B1:B5)", "300"},
      {"SUMIFS('My Sheet'!B1:B5,A1:A5,\">=3\",B1:B5,\"<35\")", "100"},
      {"COUNTIFS(A1:A5,\">=3\",'My Sheet'!B1:B5,\">100\")", "1"},
      // A union: alone it is walked over its used cells; beside another range, position by position.
      {"COUNTIFS((1:1048576,1:1048576),\"\")=2*COUNTBLANK(1:1048576)", "TRUE"},
      {"COUNTIFS((C1:C5,C1:C200),\"\")", "197"},
      {"COUNTIFS((A1:A2,A4:A5),\">1\",(B1:B2,B4:B5),\"<40\")", "1"},
      {"SUMIF(A1:A5,\">1\",(B1:B5,C1:C5))", "90"},
  });
}

// An error given as a criterion selects the cells that hold it, as the desktop spreadsheet program
// counts them; a range that is an error (a reference into deleted cells) is the result.
TEST_F(ConditionalTest, ErrorCriterionSelectsThatError) {
  Check({
      {"COUNTIF(C1:C5,NA())", "1"},
      {"COUNTIF(C1:C5,C5)", "1"},  // from a cell
      {"COUNTIF(A1:A5,C5)", "0"},
      {"COUNTIF(C1:C5,1/0)", "0"},
      {"SUMIF(C1:C5,NA(),B1:B5)", "50"},
      {"SUMIF(A1:A4,1/0,B1:B4)", "0"},
      {"AVERAGEIF(A1:A4,#VALUE!)", "#DIV/0!"},
      {"COUNTIFS(A1:A5,\">1\",B1:B5,1/0)", "0"},
      {"COUNTIFS(C1:C5,NA(),B1:B5,\">40\")", "1"},
      {"SUMIFS(B1:B5,A1:A5,NA(),A1:A5,1/0)", "0"},
      {"COUNTIF(#REF!,1)", "#REF!"},
      {"COUNTIF(#REF!,NA())", "#REF!"},
      {"SUMIF(#REF!,1,B1:B4)", "#REF!"},
      {"SUMIF(A1:A4,NA(),#REF!)", "#REF!"},
      {"COUNTIFS(A1:A5,\">1\",#REF!,1)", "#REF!"},
      {"SUMIFS(#REF!,A1:A5,NA())", "#REF!"},
  });
}

// A criterion area is the cell of the formula's row or column, #VALUE! where it has none: the values
// the desktop spreadsheet program caches in poi's FormulaEvalTestData, whose AA7:AA13 holds #NULL!,
// #DIV/0!, #VALUE!, #REF!, #NAME?, #NUM! and #N/A.
TEST(CriterionAreaTest, TakesTheCellOfTheFormulasRowOrColumn) {
  FakeWorkbook wb(1);
  const std::uint8_t errors[] = {errNull, errDiv0, errValue, errRef, errName, errNum, errNA};
  const double c[] = {0, 1e-05, 1.1, 1.00001, 2.99999, 999999.99999, -999999.99999};
  for (int i = 0; i < 7; ++i) {
    wb.Err(("AA" + std::to_string(7 + i)).c_str(), errors[i]);
    wb.Num(("C" + std::to_string(7 + i)).c_str(), c[i]);
  }
  const double g7[] = {1, 2, 3, 4, 1};
  for (int i = 0; i < 5; ++i) wb.Sheet(0).WriteFloat(6 + i, 6, 0, g7[i]);
  wb.Str("E8", u"nospaces");
  wb.Num("F8", 1);
  wb.Num("G8", 1.001);
  FormulaRunner run(wb);
  EXPECT_EQ(run.Run("COUNTIF(AA7:AA13,1/0)", 4, 295), "1");          // E296
  EXPECT_EQ(run.Run("COUNTIF(G7:K7,E8:G8)", 5, 295), "2");           // F296: F8, 1
  EXPECT_EQ(run.Run("SUMIF(AA7:AA13,C10:D10,C7)", 4, 1323), "1.1");  // E1324: #VALUE!, C9
  EXPECT_EQ(run.Run("SUMIF(AA7:AA13,C10:D10,C7)", 2, 9), "0");       // C10: 1.00001, no such cell
}

// Unions walked side by side visit every position, each counted against the formula's read bound:
// past it the result is #NUM! instead of a walk of billions of positions.
TEST_F(ConditionalTest, UnionsSideBySideStayInTheReadBound) {
  run.Evaluator().SetArrayLimits(TArrayBudget::MAX_ELEMENTS, TArrayBudget::MAX_TEXT, 1u << 12);
  Check({
      {"COUNTIFS((A1:A2,A4:A5),\">1\",(B1:B2,B4:B5),\"<40\")", "1"},
      {"COUNTIFS((1:1048576,1:1048576),\"\",(1:1048576,1:1048576),\"\")", "#NUM!"},
      {"SUMIF(1:1048576,\"\",(1:1048576,1:1048576))", "#NUM!"},
      // A union alone is walked over its used cells and reads no more than them.
      {"COUNTIF((1:1048576,1:1048576),\"<>\")=2*COUNTA(1:1048576)", "TRUE"},
  });
}

TEST_F(ConditionalTest, DatabaseFunctions) {
  Check({
      {"DSUM(F1:H6,\"Price\",J1:J2)", "70"},
      {"DSUM(F1:H6,2,J1:J2)", "70"},
      {"DSUM(F1:H6,\"2\",J1:J2)", "#VALUE!"},  // a text names a header, and none is "2"
      {"DSUM(F1:H6,\"price\",J1:J2)", "70"},
      {"DSUM(F1:H6,0,J1:J2)", "#VALUE!"},
      {"DSUM(F1:H6,9,J1:J2)", "#VALUE!"},
      {"DSUM(F1:H6,\"Cost\",J1:J2)", "#VALUE!"},
      {"DSUM(F1:H6,\"Price\",K1:L2)", "45"},  // both conditions of a row hold
      {"DCOUNT(F1:H6,\"Price\",K1:L2)", "3"},
      {"DCOUNT(F1:H6,\"Price\",M1:M3)", "4"},  // rows are alternatives
      {"DCOUNT(F1:H6,\"Price\",N1)", "#VALUE!"},
      {"DCOUNT(F1:H6,\"Price\",N1:N1)", "0"},  // a header without criteria rows selects nothing
      // Criteria rows below the used area are empty and select every record.
      {"DSUM(F1:H6,\"Price\",J:J)", "78"},
      {"DCOUNT(F1:H6,\"Price\",M1:M1048576)", "5"},
      {"DCOUNT(F1:H6,\"Price\",1:1048576)", "#VALUE!"},  // row 1 holds headers that name no field
      {"DSUM(F1,\"Price\",J1:J2)", "#VALUE!"},
      {"DCOUNT(F1:H6,\"Qty\",O1:P2)", "2"},
      {"DCOUNT(F1:H6,\"Qty\",Q1:Q2)", "3"},
      {"DCOUNTA(F1:H6,\"Qty\",R1:R2)", "1"},
      {"DCOUNT(F1:H6,\"Qty\",R1:R2)", "0"},
      {"DAVERAGE(F1:H6,\"Qty\",R1:R2)", "#DIV/0!"},
      {"DGET(F1:H6,\"Qty\",R1:R2)", "\"n/a\""},
      {"DGET(F1:H6,\"Qty\",M1:M2)", "#NUM!"},
      {"DGET(F1:H6,\"Price\",Q1:Q1)", "#VALUE!"},
      {"DMIN(F1:H6,\"Price\",M1:M2)", "12"},
      {"DMAX(F1:H6,\"Price\",M1:M2)", "18"},
      {"DMIN(F1:H6,\"Price\",R1:R2)", "25"},
      {"DMAX(F1:H6,\"Qty\",R1:R2)", "0"},
      {"DPRODUCT(F1:H6,\"Qty\",M1:M2)", "15"},
      {"DAVERAGE(F1:H6,\"Price\",M1:M2)", "15"},
      {"DVAR(F1:H6,\"Price\",M1:M2)", "9"},
      {"DVARP(F1:H6,\"Price\",M1:M2)", "6"},
      {"DSTDEV(F1:H6,\"Price\",M1:M2)", "3"},
      {"DVAR(F1:H6,\"Qty\",O1:P2)", "2"},
      {"DVAR(F1:H6,\"Price\",R1:R2)", "#DIV/0!"},
      {"DSUM(F1:H9,\"Price\",J1:J2)", "100"},  // the empty rows 7 and 8 end nothing
  });
}

}  // namespace
}  // namespace formula

namespace formula {
namespace {

using namespace formula::testing;

// Every function of these families, called with any kind of argument in any allowed count, leaves
// exactly one value and raises nothing.
TEST(TextLookupFamiliesTest, EveryCallLeavesExactlyOneValue) {
  FakeWorkbook wb(2);
  wb.Num("A1", 1);
  wb.Str("A2", u"Name");
  wb.Num("B1", 2);
  wb.Err("B2", errDiv0);
  wb.Str("B3", u">1");
  TXLSFormulaEvaluator ev(&wb);
  const std::vector<Build> kinds = {
      Num(2),
      Num(-1e300),
      Str(u"a*"),
      Str(u""),
      Err(errNA),
      Missing(),
      testing::Bool(true),
      Ref("A1"),
      Ref("A1", "B3"),
      Ref("A1", "C1"),
      Ref("A1", "B3", 1),
      [](TXLSPtgsBuilder& b) {
        for (double x : {1.0, 2.0, 3.0, 4.0}) b.Number(x);
        b.Array(2, 2);
      },
      [](TXLSPtgsBuilder& b) {  // an area list
        b.Ref(0, 0);
        b.Ref(1, 1);
        b.Op(ptgUnion);
      },
  };
  const int ids[] = {48, 33, 82, 124, 119, 120, 162, 205, 206, 207, 336, 359, 360, 28,  29, 64,
                     75, 76, 77, 78,  86,  100, 101, 102, 125, 219, 244, 261, 839, 40,  41, 42,
                     43, 44, 45, 47,  189, 195, 196, 199, 235, 345, 346, 828, 829, 833, 844};
  unsigned state = 7;
  auto next = [&] {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFF;
  };
  for (int id : ids) {
    int minArgs = 0, maxArgs = 0;
    XLSFuncNames().GetArgRange(id, minArgs, maxArgs);
    for (int count = minArgs; count <= std::min(maxArgs, 6); ++count) {
      for (int round = 0; round < 60; ++round) {
        TXLSPtgsBuilder b;
        for (int a = 0; a < count; ++a)
          kinds[round < static_cast<int>(kinds.size()) ? round : next() % kinds.size()](b);
        if (XLSFuncNames().IsFixedArgs(id)) b.Func(static_cast<std::uint16_t>(id));
        else b.FuncVar(static_cast<std::uint8_t>(count), static_cast<std::uint16_t>(id));
        TXLSFormulaValue v;
        ASSERT_NO_THROW(ev.Evaluate(b.Bytes().data(), b.Size(), 0, 5, 5, v)) << "function " << id << " with " << count;
        EXPECT_EQ(ev.Stack().Top, -1) << "function " << id << " with " << count << " arguments, round " << round;
      }
    }
  }
}

// The database is its whole range, empty rows included; a criteria column whose header names no
// field is #VALUE! where it holds a condition, not a condition left out; without one it selects
// every record. A field number is truncated.
TEST(DatabaseRange, EmptyRowsEndNothingAndACriteriaConditionNamesAField) {
  FakeWorkbook wb(1);
  FillAgreementSheet(wb);
  // V1:W5 Name/Sales: a 10, b 20, an empty row, c 40.
  wb.Str("V1", u"Name");
  wb.Str("W1", u"Sales");
  wb.Str("V2", u"a");
  wb.Num("W2", 10);
  wb.Str("V3", u"b");
  wb.Num("W3", 20);
  wb.Str("V5", u"c");
  wb.Num("W5", 40);
  // Criteria: AC Name = c; AD a typo of Name; AE Name <> c; AF a condition without a header.
  wb.Str("AC1", u"Name");
  wb.Str("AC2", u"c");
  wb.Str("AD1", u"Nmae");
  wb.Str("AD2", u"c");
  wb.Str("AE1", u"Name");
  wb.Str("AE2", u"<>c");
  wb.Str("AF2", u"c");
  // AG a header that names no field over an empty condition, AH beside it Name = c.
  wb.Str("AG1", u"Nmae");
  wb.Str("AH1", u"Name");
  wb.Str("AH2", u"c");
  FormulaRunner run(wb);
  for (const auto& [formula, want] : std::vector<std::pair<std::string, std::string>>{
           {"DSUM(V1:W5,\"Sales\",AC1:AC2)", "40"},
           {"DSUM(V:W,\"Sales\",AC1:AC2)", "40"},
           {"DGET(V1:W5,\"Sales\",AC1:AC2)", "40"},
           {"DSUM(V1:W5,\"Sales\",AE1:AE2)", "30"},
           {"DAVERAGE(V1:W5,\"Sales\",AE1:AE2)", "15"},
           {"DCOUNTA(V1:W5,\"Sales\",AE1:AE2)", "2"},
           {"DSUM(V1:W5,\"Sales\",AD1:AD2)", "#VALUE!"},
           {"DSUM(V1:W5,\"Sales\",AC1:AD2)", "#VALUE!"},  // beside a column that names one
           {"DSUM(V1:W5,\"Sales\",AF1:AF2)", "#VALUE!"},
           {"DSUM(V1:W5,\"Sales\",AG1:AG2)", "70"},
           {"DCOUNT(V1:W5,,AG1:AG2)", "4"},
           {"DSUM(V1:W5,\"Sales\",AG1:AH2)", "40"},
           {"DSUM(V1:W5,2.9,AC1:AC2)", "40"},
           {"DGET(V1:W5,2.5,AC1:AC2)", "40"},
           {"DGET(V1:W5,1.99,AC1:AC2)", "\"c\""},
           {"DSUM(V1:W5,0.5,AC1:AC2)", "#VALUE!"},
       })
    EXPECT_EQ(run.Run(formula, 25, 99), want) << formula;
}

// A database of two records under the headers Name and Qty in A1:B3.
void PutNameQtyRecords(FakeWorkbook& wb) {
  wb.Str("A1", u"Name");
  wb.Str("A2", u"a");
  wb.Str("A3", u"b");
  wb.Str("B1", u"Qty");
  wb.Num("B2", 1);
  wb.Num("B3", 2);
}

// Criteria rows below the sheet's used area select every record even when every criteria row
// inside it names a condition.
TEST(DatabaseCriteria, RowsBelowTheUsedAreaSelectEveryRecord) {
  FakeWorkbook wb(1);
  PutNameQtyRecords(wb);
  wb.Str("C1", u"Name");
  wb.Str("C2", u"zz");
  wb.Str("C3", u"zz");
  FormulaRunner run(wb);
  for (const auto& [formula, want] : std::vector<std::pair<std::string, std::string>>{
           {"DSUM(A1:B3,\"Qty\",C1:C3)", "0"},
           {"DSUM(A1:B3,\"Qty\",C1:C4)", "3"},
           {"DSUM(A1:B3,\"Qty\",C:C)", "3"},
           {"DCOUNT(A1:B3,\"Qty\",1:1048576)", "2"},
       })
    EXPECT_EQ(run.Run(formula, 25, 99), want) << formula;
}

// Without a field DCOUNT and DCOUNTA count the records that meet the criteria, and a record is
// every row of the database below its headers: the rows past the sheet's used area are records of
// empty fields, which a condition such as "<>a" or a blank criteria row selects.
TEST(DatabaseCriteria, WithoutAFieldEveryRowOfTheDatabaseIsARecord) {
  FakeWorkbook wb(1);
  PutNameQtyRecords(wb);
  wb.Str("D1", u"Name");
  wb.Str("D2", u"<>a");
  wb.Str("E1", u"Name");
  wb.Str("E2", u"b");
  wb.Str("F1", u"Name");  // F2 empty: a row without a condition
  FormulaRunner run(wb);
  for (const auto& [formula, want] : std::vector<std::pair<std::string, std::string>>{
           {"DCOUNT(A:B,,D1:D2)", "1048574"},
           {"DCOUNTA(A:B,,D1:D2)", "1048574"},
           {"DCOUNT(A:B,,F1:F2)", "1048575"},
           {"DCOUNT(A1:B200,,F1:F2)", "199"},
           {"DCOUNTA(A1:B200,,D1:D2)", "198"},
           {"DCOUNT(A:B,,E1:E2)", "1"},         // an empty record is no "b"
           {"DCOUNT(A:B,\"Qty\",F1:F2)", "2"},  // with a field, the empty records hold no number
           {"DCOUNTA(A:B,\"Qty\",D1:D2)", "1"},
       })
    EXPECT_EQ(run.Run(formula, 25, 99), want) << formula;
}

// A database as wide as the sheet costs the fields the criteria and the function read for each
// record, not every field: over 65,536 rows of 16,384 fields the walk took minutes (a fuzz input).
TEST(DatabaseRange, RecordsOfTheSheetsWholeWidthReadOnlyTheFieldsAskedFor) {
  FakeWorkbook wb(1);
  PutNameQtyRecords(wb);
  wb.Str("A65536", u"end");
  wb.Str("D1", u"Name");
  wb.Str("D2", u"b");
  FormulaRunner run(wb);
  for (const auto& [formula, want] : std::vector<std::pair<std::string, std::string>>{
           {"DSUM(1:65536,\"Qty\",D1:D2)", "2"},
           {"DCOUNTA(1:65536,1,D1:D2)", "1"},
           {"DCOUNT(1:65536,,D1:D2)", "1"},
       })
    EXPECT_EQ(run.Run(formula, 25, 99), want) << formula;
}

}  // namespace
}  // namespace formula
