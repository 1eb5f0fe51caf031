// Table tests of the date and time functions: serials count from 30 December 1899 (DAY(1) = 31).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "formula/functions/date_time_calendar.h"
#include "formula/tests/evaluator_test_util.h"

namespace formula {
namespace {

using namespace formula::testing;

// A1:A3 holidays 43836 (Monday 6 January 2020), text "x", 43831 (Wednesday 1 January 2020).
class DateTimeFunctionsTest : public ::testing::Test {
protected:
  // The values lie along row 1: Ref("A1", "B1") covers the two holidays, and Ref("A1", "C1") also
  // takes in the text, which makes WORKDAY return #VALUE!.
  DateTimeFunctionsTest() : ev(&wb) {
    wb.Num("A1", 43836);
    wb.Num("B1", 43831);
    wb.Str("C1", u"x");
  }

public:
  // Public, because RunCases is a free function and reaches the evaluator through a reference to
  // the fixture.
  std::string Run(const Build& F) { return RunFormula(ev, F); }
  // Must stay declared before ev: members are built in declaration order and destroyed in reverse,
  // and ev is given the address of wb.
  FakeWorkbook wb;
  TXLSFormulaEvaluator ev;
};

// Builds a DATE call rather than a serial, so the rows of other functions that use it depend on
// DATE as well. The parameters are doubles so that fractions and values such as 1e300 can be
// passed through.
Build Date(double Y, double M, double D) { return Fn("DATE", {Num(Y), Num(M), Num(D)}); }
Build Arr(std::vector<double> V) {
  // Captures V by value, because the returned builder runs after Arr has returned. The numbers are
  // pushed first and the array token after them, with their count, which has to fit in 16 bits.
  return [=](TXLSPtgsBuilder& b) {
    for (double x : V) b.Number(x);
    b.Array(static_cast<std::uint16_t>(V.size()), 1);
  };
}

struct Case {
  const char* what;
  Build formula;
  // The expected result as text: numbers with up to 15 significant digits, as in
  // 0.0416666666666667, errors by their name, and text results in double quotes.
  const char* want;
};

// Uses EXPECT, so a failing row is reported by its description and the rows after it still run.
// All rows of a test share one evaluator.
void RunCases(DateTimeFunctionsTest& T, const std::vector<Case>& Cases) {
  for (const Case& c : Cases) EXPECT_EQ(T.Run(c.formula), c.want) << c.what;
}

// Serial 2 is 1 January 1900, 60 is 28 February and 61 is 1 March. Counting days from January or
// February 1900 past the end of February gives one less than plain addition: DATE(1900,1,22222)
// would be 2 + 22221 = 22223 but is 22222, and 30 February would be 33 + 29 = 62 but is 61.
// DATE(1900,1,59) stays at 2 + 58 = 60.
TEST_F(DateTimeFunctionsTest, DateAndParts) {
  // Years below 1900 have 1900 added, so 99 means 1999 and 1899 means 3799. Near midnight SECOND
  // and HOUR differ on purpose: 0.999999 of a day is 86399.9136 seconds, which rounds up to second
  // 0, while the hour remains 23 instead of moving into the next day.
  const std::vector<Case> cases = {
      {"1 March 1900", Date(1900, 3, 1), "61"},
      {"1 January 1900 is serial 2", Date(1900, 1, 1), "2"},
      // Days counted from a month before March 1900 into March or later name the desktop program's
      // serial: DATE(1900,1,22222) is cached as 22222 in poi's FormulaEvalTestData.
      {"days from January 1900 past February", Date(1900, 1, 22222), "22222"},
      {"30 February 1900 is 1 March", Date(1900, 2, 30), "61"},
      {"days from January 1900 up to February", Date(1900, 1, 59), "60"},
      {"days from March 1900 back into February", Date(1900, 3, 0), "60"},
      {"month 13 rolls into the next year", Date(2020, 13, 1), "44197"},
      {"month 0 is December before", Date(2020, 0, 1), "43800"},
      {"month -1 is November before", Date(2020, -1, 1), "43770"},
      {"day 0 is the last day of the month before", Date(2020, 3, 0), "43890"},
      {"day 32 rolls into the next month", Date(2020, 1, 32), "43862"},
      {"two-digit years count from 1900", Date(99, 1, 1), "36161"},
      {"year 0 is 1900", Date(0, 1, 1), "2"},
      {"year 1899 is 3799", Date(1899, 1, 1), "693598"},
      {"fractions are truncated", Date(2020.9, 1.9, 1.9), "43831"},
      {"an array stands for its first element", Fn("DATE", {Arr({2020, 1999}), Num(1), Num(1)}), "43831"},
      {"last day of the calendar", Date(9999, 12, 31), "2958465"},
      {"past the calendar", Date(9999, 12, 32), "#NUM!"},
      {"negative year", Date(-1, 1, 1), "#NUM!"},
      {"year 10000", Date(10000, 1, 1), "#NUM!"},
      {"before day 0", Date(1900, 1, -5), "#NUM!"},
      {"huge day count", Date(2020, 1, 1e300), "#NUM!"},
      {"text year", Fn("DATE", {Str(u"a"), Num(1), Num(1)}), "#VALUE!"},
      {"the leftmost error wins", Fn("DATE", {Num(2020), Fn("NA", {}), Op(ptgDiv, Num(1), Num(0))}), "#N/A"},
      {"DAY(1) is 31 December 1899", Fn("DAY", {Num(1)}), "31"},
      {"DAY(0) is 30 December 1899", Fn("DAY", {Num(0)}), "30"},
      {"YEAR(2)", Fn("YEAR", {Num(2)}), "1900"},
      {"MONTH(61)", Fn("MONTH", {Num(61)}), "3"},
      {"DAY(60) is 28 February 1900: no 29 February 1900", Fn("DAY", {Num(60)}), "28"},
      {"DAY of the last serial", Fn("DAY", {Num(2958465.9)}), "31"},
      {"YEAR past the calendar", Fn("YEAR", {Num(2958466)}), "#NUM!"},
      {"DAY negative", Fn("DAY", {Num(-1)}), "#NUM!"},
      {"DAY of date text", Fn("DAY", {Str(u"1/2/2020")}), "2"},
      {"MONTH of ISO date text", Fn("MONTH", {Str(u"2020-07-04")}), "7"},
      {"DAY of other text", Fn("DAY", {Str(u"soon")}), "#VALUE!"},
      {"DAY of an error", Fn("DAY", {Err(errRef)}), "#REF!"},
      {"HOUR", Fn("HOUR", {Num(0.75)}), "18"},
      {"MINUTE", Fn("MINUTE", {Fn("TIME", {Num(10), Num(30), Num(0)})}), "30"},
      {"SECOND", Fn("SECOND", {Fn("TIME", {Num(1), Num(2), Num(3)})}), "3"},
      {"SECOND rounds to the nearest second", Fn("SECOND", {Num(0.999999)}), "0"},
      {"HOUR stays in its day as DAY does", Fn("HOUR", {Num(0.999999)}), "23"},
      {"HOUR of a date-time", Fn("HOUR", {Num(43831.5)}), "12"},
      {"HOUR of time text", Fn("HOUR", {Str(u"1:05:30 PM")}), "13"},
  };
  RunCases(*this, cases);
}

// The parts of serials close to the end of a second, a minute, a day and a month, and TEXT of them,
// agree with LibreOffice Calc's (libreoffice/date_parts.tsv, made by
// libreoffice/gen_date_parts_table.py): the date and the clock come from one decode.
TEST_F(DateTimeFunctionsTest, PartsAgreeWithLibreOfficeTable) {
  // The path is built from a compile-time directory, so the test does not depend on where it is
  // started.
  std::ifstream in(std::string(THC_FORMULA_TESTS_DIR) + "/libreoffice/date_parts.tsv");
  ASSERT_TRUE(in) << "libreoffice/date_parts.tsv is missing";
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // Each row is serial, call and expected result, split by tabs. With no tab at all, t1 is npos
    // and t1 + 1 wraps to 0, so the second search fails too; checking t2 therefore covers both
    // missing tabs.
    const std::size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
    ASSERT_NE(t2, std::string::npos) << line;
    const double serial = std::strtod(line.substr(0, t1).c_str(), nullptr);
    const std::string call = line.substr(t1 + 1, t2 - t1 - 1), want = line.substr(t2 + 1);
    // Just the function name and, for TEXT, the mask are taken from the call; the argument comes
    // from the serial column. A new row must therefore use a function of one argument, or TEXT.
    const std::string name = call.substr(0, call.find('('));
    std::vector<Build> args = {Num(serial)};
    if (name == "TEXT") {
      const std::size_t q1 = call.find('"'), q2 = call.rfind('"');
      // The mask runs from the first quote to the last, so quotes inside it are kept. It is
      // widened byte by byte, which holds for ASCII masks only.
      const std::string mask = call.substr(q1 + 1, q2 - q1 - 1);
      args.push_back(Str(std::u16string(mask.begin(), mask.end())));
      // A clock whose rest below the unit shown (a second, or a thousandth after "ss.000") is half
      // a unit or more: the desktop program rounds it up, as the workbooks it saved show; LibreOffice
      // cuts it.
      const double units = 86400.0 * (mask.find(".000") != std::string::npos ? 1000 : 1);
      // The time of day in seconds or thousandths. For 0.999999 that is 86399.9136 seconds, and
      // the rest of 0.9136 makes the row one to skip.
      const double scaled = (serial - std::floor(serial)) * units;
      // Masks without "h" or "s" are compared even just before midnight. The 1e-6 keeps a rest of
      // exactly one half from slipping under the limit through floating-point error.
      if (mask.find_first_of("hs") != std::string::npos && scaled - std::floor(scaled) >= 0.5 - 1e-6) continue;
    }
    // Text results come back in quotes, so the expected text is wrapped the same way.
    EXPECT_EQ(Run(Fn(name.c_str(), args)), name == "TEXT" ? "\"" + want + "\"" : want) << call << " of " << serial;
  }
}

// TIME adds its parts up before checking the sign: 1 hour and -30 minutes is 1800 seconds, 1800 /
// 86400 = 0.0208333, while a total of -60 seconds is #NUM!. Whole days drop out, so 25 hours
// equals 1 hour. For WEEKDAY, 5 January 2020 is serial 43835 = 7 * 6262 + 1, the same weekday as
// serial 1, a Sunday; type 14 counts from Thursday, which makes Sunday 4.
TEST_F(DateTimeFunctionsTest, TimeAndWeekday) {
  const std::vector<Case> cases = {
      {"TIME", Fn("TIME", {Num(12), Num(0), Num(0)}), "0.5"},
      {"TIME wraps past 24 hours", Fn("TIME", {Num(25), Num(0), Num(0)}), "0.0416666666666667"},
      {"TIME minutes above 59 carry", Fn("TIME", {Num(1), Num(90), Num(0)}), "0.104166666666667"},
      {"TIME negative minutes within the total", Fn("TIME", {Num(1), Num(-30), Num(0)}), "0.0208333333333333"},
      {"TIME negative total", Fn("TIME", {Num(0), Num(-1), Num(0)}), "#NUM!"},
      {"TIME negative hour", Fn("TIME", {Num(-1), Num(0), Num(0)}), "#NUM!"},
      {"TIME argument too large", Fn("TIME", {Num(0), Num(0), Num(32768)}), "#NUM!"},
      {"TIME truncates", Fn("TIME", {Num(1.9), Num(0), Num(0)}), "0.0416666666666667"},
      {"WEEKDAY of a Sunday", Fn("WEEKDAY", {Date(2020, 1, 5)}), "1"},
      {"WEEKDAY type 2", Fn("WEEKDAY", {Date(2020, 1, 5), Num(2)}), "7"},
      {"WEEKDAY type 3", Fn("WEEKDAY", {Date(2020, 1, 5), Num(3)}), "6"},
      {"WEEKDAY type 11 (Monday 1)", Fn("WEEKDAY", {Date(2020, 1, 5), Num(11)}), "7"},
      {"WEEKDAY type 14 (Thursday 1)", Fn("WEEKDAY", {Date(2020, 1, 5), Num(14)}), "4"},
      {"WEEKDAY type 17 (Sunday 1)", Fn("WEEKDAY", {Date(2020, 1, 5), Num(17)}), "1"},
      {"WEEKDAY type 4", Fn("WEEKDAY", {Date(2020, 1, 5), Num(4)}), "#NUM!"},
      {"serial 1 is a Sunday", Fn("WEEKDAY", {Num(1)}), "1"},
      {"serial 0 is a Saturday", Fn("WEEKDAY", {Num(0)}), "7"},
      {"WEEKDAY negative", Fn("WEEKDAY", {Num(-3)}), "#NUM!"},
  };
  RunCases(*this, cases);
}

// DAYS360 counts 30 days a month plus the difference of the days. From 15 January to 31 March that
// is 60 + 16 = 76, or 75 in the European method, which turns the 31st into a 30th. A start on the
// last of February counts as day 30, yet an end on the 31st stays: 30 + 31 - 30 = 31.
TEST_F(DateTimeFunctionsTest, DayCounts) {
  // 1 January to 1 July 2020 is 182 days, divided by 366, 360 or 365 according to the basis. Over
  // several years basis 1 divides by the mean year length: 731 days / ((365 + 366 + 365) / 3) =
  // 2.000912.
  const std::vector<Case> cases = {
      {"DAYS360 to the end of February", Fn("DAYS360", {Date(2020, 1, 15), Date(2020, 2, 29)}), "44"},
      {"DAYS360 European", Fn("DAYS360", {Date(2020, 1, 15), Date(2020, 2, 29), Bool(true)}), "44"},
      {"DAYS360 31st to 31st", Fn("DAYS360", {Date(2020, 1, 31), Date(2020, 3, 31)}), "60"},
      {"DAYS360 the end 31st stays after a start below 30", Fn("DAYS360", {Date(2020, 1, 15), Date(2020, 3, 31)}),
       "76"},
      {"DAYS360 European end 31st", Fn("DAYS360", {Date(2020, 1, 15), Date(2020, 3, 31), Bool(true)}), "75"},
      {"DAYS360 from the last of February", Fn("DAYS360", {Date(2020, 2, 29), Date(2020, 3, 15)}), "15"},
      {"DAYS360 from the last of February to a 31st", Fn("DAYS360", {Date(2020, 2, 29), Date(2020, 3, 31)}), "31"},
      {"DAYS360 from a 28 February that is no last day", Fn("DAYS360", {Date(2020, 2, 28), Date(2020, 3, 31)}), "33"},
      {"DAYS360 backwards", Fn("DAYS360", {Date(2020, 3, 1), Date(2020, 1, 1)}), "-60"},
      {"DAYS360 one argument", Fn("DAYS360", {Num(1)}), "#VALUE!"},
      {"DAYS360 negative date", Fn("DAYS360", {Num(-1), Num(5)}), "#NUM!"},
      {"EOMONTH into a leap February", Fn("EOMONTH", {Date(2020, 1, 31), Num(1)}), "43890"},
      {"EOMONTH back a month", Fn("EOMONTH", {Date(2020, 1, 15), Num(-1)}), "43830"},
      {"EOMONTH of the same month", Fn("EOMONTH", {Date(2021, 2, 3), Num(0)}), "44255"},
      {"EOMONTH before the calendar", Fn("EOMONTH", {Num(1), Num(-1)}), "#NUM!"},
      {"EOMONTH far away", Fn("EOMONTH", {Num(1), Num(1e9)}), "#NUM!"},
      {"YEARFRAC actual/actual in a leap year", Fn("YEARFRAC", {Date(2020, 1, 1), Date(2020, 7, 1), Num(1)}),
       "0.497267759562842"},
      {"YEARFRAC 30/360", Fn("YEARFRAC", {Date(2020, 1, 1), Date(2020, 7, 1)}), "0.5"},
      {"YEARFRAC swaps the dates", Fn("YEARFRAC", {Date(2020, 7, 1), Date(2020, 1, 1), Num(0)}), "0.5"},
      {"YEARFRAC actual/360", Fn("YEARFRAC", {Date(2020, 1, 1), Date(2020, 7, 1), Num(2)}), "0.505555555555556"},
      {"YEARFRAC actual/365", Fn("YEARFRAC", {Date(2020, 1, 1), Date(2020, 7, 1), Num(3)}), "0.498630136986301"},
      {"YEARFRAC European 30/360", Fn("YEARFRAC", {Date(2020, 1, 31), Date(2020, 3, 31), Num(4)}), "0.166666666666667"},
      {"YEARFRAC over several years averages the year length",
       Fn("YEARFRAC", {Date(2019, 6, 1), Date(2021, 6, 1), Num(1)}), "2.00091240875912"},
      {"YEARFRAC equal dates", Fn("YEARFRAC", {Num(100), Num(100), Num(1)}), "0"},
      {"YEARFRAC basis 5", Fn("YEARFRAC", {Num(1), Num(2), Num(5)}), "#NUM!"},
      {"YEARFRAC negative basis", Fn("YEARFRAC", {Num(1), Num(2), Num(-1)}), "#NUM!"},
  };
  RunCases(*this, cases);
}

// WORKDAY does not count its start, while NETWORKDAYS counts both ends. From Friday 43833 one
// working day leads to Monday 43836, or to Tuesday 43837 when that Monday is a holiday. Holidays
// on a weekend or listed twice must not be taken off again: 43836, 43836 and 43834 reduce the 23
// weekdays of January to 22. The whole calendar is 2958466 days, exactly 422638 weeks, hence 5 *
// 422638 = 2113190.
TEST_F(DateTimeFunctionsTest, WorkingDays) {
  const Build fri = Date(2020, 1, 3), sat = Date(2020, 1, 4);
  const std::vector<Case> cases = {
      {"WORKDAY over a weekend", Fn("WORKDAY", {fri, Num(1)}), "43836"},
      {"WORKDAY backwards", Fn("WORKDAY", {fri, Num(-1)}), "43832"},
      {"WORKDAY from a Saturday", Fn("WORKDAY", {sat, Num(1)}), "43836"},
      {"WORKDAY back from a Saturday", Fn("WORKDAY", {sat, Num(-1)}), "43833"},
      {"WORKDAY zero days keeps the start", Fn("WORKDAY", {sat, Num(0)}), "43834"},
      {"WORKDAY ten days", Fn("WORKDAY", {fri, Num(10)}), "43847"},
      {"WORKDAY skips a holiday", Fn("WORKDAY", {fri, Num(1), Ref("A1")}), "43837"},
      {"WORKDAY skips holidays given as an array", Fn("WORKDAY", {fri, Num(1), Arr({43836, 43837})}), "43838"},
      {"WORKDAY back over a holiday", Fn("WORKDAY", {Date(2020, 1, 2), Num(-1), Ref("B1")}), "43830"},
      {"WORKDAY with a holiday on a weekend", Fn("WORKDAY", {fri, Num(1), Num(43835)}), "43836"},
      {"WORKDAY with text among the holidays", Fn("WORKDAY", {fri, Num(1), Ref("A1", "C1")}), "#VALUE!"},
      {"WORKDAY before the calendar", Fn("WORKDAY", {Num(1), Num(-1)}), "#NUM!"},
      {"WORKDAY past the calendar", Fn("WORKDAY", {fri, Num(1e9)}), "#NUM!"},
      {"WORKDAY start out of range", Fn("WORKDAY", {Num(-5), Num(1)}), "#NUM!"},
      {"NETWORKDAYS of January 2020", Fn("NETWORKDAYS", {Date(2020, 1, 1), Date(2020, 1, 31)}), "23"},
      {"NETWORKDAYS backwards", Fn("NETWORKDAYS", {Date(2020, 1, 31), Date(2020, 1, 1)}), "-23"},
      {"NETWORKDAYS with holidays", Fn("NETWORKDAYS", {Date(2020, 1, 1), Date(2020, 1, 31), Ref("A1", "B1")}), "21"},
      {"NETWORKDAYS counts a repeated holiday once",
       Fn("NETWORKDAYS", {Date(2020, 1, 1), Date(2020, 1, 31), Arr({43836, 43836, 43834})}), "22"},
      {"NETWORKDAYS of one weekday", Fn("NETWORKDAYS", {fri, fri}), "1"},
      {"NETWORKDAYS of one Saturday", Fn("NETWORKDAYS", {sat, sat}), "0"},
      {"NETWORKDAYS over the whole calendar", Fn("NETWORKDAYS", {Num(0), Num(2958465)}), "2113190"},
      {"NETWORKDAYS error in the end", Fn("NETWORKDAYS", {fri, Err(errNA)}), "#N/A"},
  };
  RunCases(*this, cases);
}

// Every serial of the calendar reads back as the date it was built from.
TEST(DateTimeCalendarTest, SerialRoundTrip) {
  double expect = 0;
  int y0, m0, d0;
  // Serial 0 lies before the loop's first date, 1 January 1900, so it is checked by itself, with
  // the date packed into one number.
  functions::YmdOf(0, y0, m0, d0);
  ASSERT_EQ(y0 * 10000 + m0 * 100 + d0, 18991230);
  for (int y = 1900; y <= 9999; ++y)
    for (int m = 1; m <= 12; ++m)
      for (int d = 1; d <= functions::DaysInMonth(y, m); ++d) {
        const double s = functions::SerialOf(y, m, d);
        // The first serial is taken as found, so inside the loop only the steps of one are
        // checked. The final check fixes the start as well: the loop covers 2958464 days, so it
        // can end at 2958465 only if it began at 2.
        if (y == 1900 && m == 1 && d == 1) expect = s;
        // ASSERT stops at the first mismatch; one wrong month would otherwise report a failure for
        // nearly every later day.
        ASSERT_EQ(s, expect) << y << "-" << m << "-" << d;
        int yy, mm, dd;
        functions::YmdOf(s, yy, mm, dd);
        ASSERT_TRUE(yy == y && mm == m && dd == d) << s;
        expect = s + 1;
      }
  EXPECT_EQ(expect - 1, 2958465);
}

// Working days forward and back agree with a day-by-day walk, with holidays on every weekday.
TEST(DateTimeCalendarTest, WorkdaysAgreeWithWalking) {
  // Must stay in ascending order, because isWork uses binary_search. 43841 is a Saturday and so no
  // working day in any case, and 43850 to 43852 are three holidays in a row.
  const std::vector<double> holidays = {43836, 43840, 43841, 43850, 43851, 43852, 43900};
  auto isWork = [&](double d) {
    // Indexes below 5 are taken as Monday to Friday.
    return functions::WeekdayIndex(d) < 5 && !std::binary_search(holidays.begin(), holidays.end(), d);
  };
  // Fifty starts, some on weekends and holidays, each with 61 offsets, zero included.
  for (double start = 43820; start < 43870; ++start)
    for (int days = -30; days <= 30; ++days) {
      double d = start;
      // Each step moves one calendar day, but only a working day uses up the count. From Friday
      // 43833 with one day, the walk passes the weekend and the holiday 43836 and stops at 43837.
      // With zero days the start is kept, even on a weekend.
      for (int left = std::abs(days); left > 0;) {
        d += days > 0 ? 1 : -1;
        if (isWork(d)) --left;
      }
      ASSERT_EQ(functions::AddWorkdays(start, days, holidays), d) << start << " " << days;
      double n = 0;
      // Here days is a calendar offset, not a number of working days. Both ends count, and a
      // backward range gives the negated count: from Sunday 43835 back to Friday 43833 there is
      // one working day, so -1 is expected.
      const double a = std::min(start, start + days), b = std::max(start, start + days);
      for (double x = a; x <= b; ++x) n += isWork(x);
      ASSERT_EQ(functions::CountWorkdays(start, start + days, holidays), days < 0 ? -n : n) << start << " " << days;
    }
}

}  // namespace
}  // namespace formula
