// The process-wide locale: fixed values, and values a scope installs and takes back.
#include "core/locale.h"

#include <gtest/gtest.h>

namespace core {
namespace {

TEST(LocaleDefaults, FixedValuesUntilATestInstallsOthers) {
  EXPECT_EQ(locale_defaults().decimal_separator, u'.');
  EXPECT_EQ(locale_defaults().list_separator, u',');
  EXPECT_EQ(locale_defaults().paper_size, kPaperA4);
  EXPECT_EQ(locale_defaults().ansi_code_page, 936);
  EXPECT_EQ(locale_defaults().thousand_separator, u',');
  EXPECT_EQ(locale_defaults().default_charset, 134);
  {
    // Every field a value of its own, so that one taken for another shows.
    ScopedLocaleDefaults german(LocaleDefaults{.decimal_separator = u',',
                                               .thousand_separator = u'.',
                                               .list_separator = u';',
                                               .paper_size = kPaperLetter,
                                               .ansi_code_page = 1252,
                                               .default_charset = 0});
    const LocaleDefaults now = locale_defaults();
    EXPECT_EQ(now.decimal_separator, u',');
    EXPECT_EQ(now.thousand_separator, u'.');
    EXPECT_EQ(now.list_separator, u';');
    EXPECT_EQ(now.paper_size, kPaperLetter);
    EXPECT_EQ(now.ansi_code_page, 1252);
    EXPECT_EQ(now.default_charset, 0);
  }
  EXPECT_EQ(locale_defaults().decimal_separator, u'.');
  EXPECT_EQ(locale_defaults().list_separator, u',');
}

}  // namespace
}  // namespace core
