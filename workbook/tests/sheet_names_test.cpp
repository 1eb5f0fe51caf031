#include "workbook/sheet_names.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace workbook {
namespace {

// Each sheet a file names as an earlier one, whatever its case, gets a number of its own, the
// renamed ones among the names taken; a name of more than 31 characters is kept and told of.
TEST(SheetNames, EverySheetOfATakenNameGetsANameOfItsOwn) {
  const std::u16string longName(32, u'x');
  const struct {
    const char16_t* name;
    const char16_t* read;
    bool warned;
  } sheets[] = {
      {u"Data", u"Data", false},         {u"data", u"data -1", true}, {u"DATA", u"DATA 0", true},
      {u"Data -1", u"Data -1 -1", true}, {u"Other", u"Other", false}, {longName.c_str(), longName.c_str(), true},
  };
  std::unordered_set<std::u16string> taken;
  int number = 0;
  for (const auto& s : sheets) {
    ++number;
    SCOPED_TRACE(number);
    std::u16string warning;
    EXPECT_EQ(ReadSheetName(s.name, number, taken, u"Sheet", warning), s.read);
    EXPECT_EQ(!warning.empty(), s.warned) << std::string(warning.begin(), warning.end());
  }
  EXPECT_EQ(taken.size(), std::size(sheets));
}

}  // namespace
}  // namespace workbook
