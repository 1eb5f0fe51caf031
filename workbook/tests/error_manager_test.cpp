/*
 * Checks where a reported error or warning ends up: thrown as an Exception, kept in a list, handed
 * to a callback, or counted. The parameterised test sends one error through different settings,
 * and the plain tests cover message texts, warnings, cumulative counters and the initial state.
 * With neither a list nor a callback to take it, an error is thrown, which is why several tests
 * switch the list on before reporting.
 */
#include "workbook/error_manager.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/unicode.h"

namespace workbook {
namespace {

// Settings come first and expected results after them. The rows below fill the struct by position,
// so swapping two bool members would still compile with shifted meanings.
struct ErrorCase {
  const char* name;
  bool silent;
  bool saveToList;
  bool withEvent;
  TXLSErrorLevels filter;
  // expected
  bool raises;
  bool listed;
  bool eventCalled;
  int errorCount;
};

class ErrorSteps : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorSteps, FollowTheReportingOrder) {
  const ErrorCase& c = GetParam();
  TXLSErrorManager m;
  m.SetSilent(c.silent);
  m.SetSaveToList(c.saveToList);
  m.SetFilter(c.filter);
  int calls = 0;
  std::u16string seen;
  if (c.withEvent) {
    m.SetOnError([&](TXLSErrorManager* sender, TXLSErrorLevel level, const std::u16string& text) {
      EXPECT_EQ(sender, &m);
      EXPECT_EQ(level, xelError);
      seen = text;
      ++calls;
    });
  }
  // Whether Error throws depends on the case, so the outcome goes into a flag and the checks below
  // run either way.
  bool raised = false;
  try {
    m.Error(u"Sheet1", 3003);
  } catch (const Exception& e) {
    raised = true;
    EXPECT_STREQ(e.what(), "E3003: There is allready a sheet with name \"Sheet1\"");
    EXPECT_EQ(e.code(), 3003);
  }
  EXPECT_EQ(raised, c.raises);
  // The silent case too must record the code, although it counts, lists and throws nothing.
  EXPECT_EQ(m.GetLastError(), 3003);
  EXPECT_EQ(m.Messages().size(), c.listed ? 1u : 0u);
  if (c.listed) {
    EXPECT_EQ(m.Messages()[0].Code, 3003);
    EXPECT_EQ(m.Messages()[0].Text, u"E3003: There is allready a sheet with name \"Sheet1\"");
  }
  EXPECT_EQ(calls, c.eventCalled ? 1 : 0);
  if (c.eventCalled) {
    EXPECT_EQ(seen, u"E3003: There is allready a sheet with name \"Sheet1\"");
  }
  EXPECT_EQ(m.GetErrorCount(), c.errorCount);
}

const TXLSErrorLevels kDebugOnly{xelDebug};
// With errors filtered the callback does not take the error, so event_filtered throws although a
// callback is set, while listed_event_filtered is satisfied by the list.
const TXLSErrorLevels kErrorFiltered{xelDebug, xelError};

INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorSteps,
    ::testing::Values(ErrorCase{"plain", false, false, false, kDebugOnly, true, false, false, 1},
                      ErrorCase{"silent", true, true, true, kDebugOnly, false, false, false, 0},
                      ErrorCase{"listed", false, true, false, kDebugOnly, false, true, false, 1},
                      ErrorCase{"event", false, false, true, kDebugOnly, false, false, true, 1},
                      ErrorCase{"listed_and_event", false, true, true, kDebugOnly, false, true, true, 1},
                      ErrorCase{"event_filtered", false, false, true, kErrorFiltered, true, false, false, 1},
                      ErrorCase{"listed_event_filtered", false, true, true, kErrorFiltered, false, true, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ErrorManager, UnknownCodeGivesPrefixAndCodeOnly) {
  TXLSErrorManager m;
  m.SetSaveToList(true);
  // 1234 has no template, so the text stops after the prefix and the argument is dropped.
  m.Error(u"ignored", 1234);
  ASSERT_EQ(m.Messages().size(), 1u);
  EXPECT_EQ(m.Messages()[0].Text, u"E1234: ");
}

TEST(ErrorManager, BuildMessageFillsTheArgument) {
  TXLSErrorManager m;
  // BuildMessage puts no level letter before the code, unlike the E and W texts that Error and
  // Warning deliver.
  EXPECT_EQ(m.BuildMessage(u"x", 3005), u"3005: Invalid cell value");  // no %s: argument ignored
  EXPECT_EQ(m.BuildMessage(u"Merge", 6004), u"6004: Merge can not be performed on multiple selected areas");
  EXPECT_EQ(m.BuildMessage(u"Load", 6001), u"6001: Filename is missing in Load");
  // Text beyond any 8-bit code page survives.
  EXPECT_EQ(m.BuildMessage(u"温度", 3001), u"3001: Can not find Defined Name \"温度\"");
  EXPECT_EQ(XLSErrorTemplate(1003),
            u"File is encrypted, password missing. If you think the file is unencrypted, try \"VelvetSweatshop\"");
  EXPECT_EQ(XLSErrorTemplate(4027), u"Table \"%s\" is missing end bracket\"");
}

// Every code of the table has a text of its own: a code moved onto its neighbour would leave one
// code without its text and give another two.
TEST(ErrorManager, EveryCodeHasATextOfItsOwn) {
  std::vector<int> codes;
  // Both ends are inclusive, 59 codes in all; a new code has to be added here to be covered.
  for (auto [first, last] : {std::pair{1002, 1005},
                             {2001, 2002},
                             {3001, 3009},
                             {3101, 3102},
                             {4001, 4034},
                             {5001, 5002},
                             {6001, 6005},
                             {7001, 7001}})
    for (int c = first; c <= last; ++c) codes.push_back(c);
  std::set<std::u16string> texts;
  for (int c : codes) {
    const std::u16string text = XLSErrorTemplate(c);
    EXPECT_FALSE(text.empty()) << c;
    EXPECT_TRUE(texts.insert(text).second) << c << " repeats a text";
  }
}

TEST(ErrorManager, WarningsNeverRaiseAndXmlWarningIsDropped) {
  TXLSErrorManager m;
  int calls = 0;
  TXLSErrorLevel level = xelMessage;
  std::u16string text;
  m.SetOnError([&](TXLSErrorManager*, TXLSErrorLevel l, const std::u16string& t) {
    ++calls;
    level = l;
    text = t;
  });
  m.SetSaveToList(true);
  // IgnoreXMLWarnings is on by default, and 2001 is dropped before it reaches the callback, the
  // counter or the list.
  m.Warning(u"bad tag", 2001);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(m.GetWarningCount(), 0);
  EXPECT_TRUE(m.Messages().empty());

  m.SetLastError(77);
  m.Warning(u"b.gif", 3006);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(level, xelWarning);
  EXPECT_EQ(text, u"W3006: Unknown image type \"b.gif\"");
  EXPECT_EQ(m.GetLastError(), 77);  // warnings leave LastError alone

  // With the callback gone and the list off, nothing takes the warning; an error would be thrown
  // here, a warning must not.
  m.SetFilter({xelWarning});
  m.SetOnError(nullptr);
  m.SetSaveToList(false);
  EXPECT_NO_THROW(m.Warning(u"", 6003));
}

// A level's count adds the more severe ones: 3 errors and 2 warnings give 5 warnings, and 5 hints
// with no hint reported, while fatal stays 0 because lower levels do not count upwards.
TEST(ErrorManager, CountsIncludeTheHigherLevels) {
  TXLSErrorManager m;
  m.SetSaveToList(true);
  for (int i = 0; i < 3; ++i) m.Error(u"", 4006);
  for (int i = 0; i < 2; ++i) m.Warning(u"", 6003);
  EXPECT_EQ(m.GetErrorCount(), 3);
  EXPECT_EQ(m.GetWarningCount(), 5);
  EXPECT_EQ(m.GetHintCount(), 5);
  EXPECT_EQ(m.GetFatalCount(), 0);
  EXPECT_EQ(m.Messages().size(), 5u);
}

TEST(ErrorManager, Defaults) {
  TXLSErrorManager m;
  EXPECT_EQ(m.GetFilter(), TXLSErrorLevels{xelDebug});
  EXPECT_FALSE(m.GetSaveToList());
  EXPECT_FALSE(m.GetSilent());
  EXPECT_TRUE(m.GetIgnoreXMLWarnings());
  EXPECT_EQ(m.GetLastError(), 0);
}

}  // namespace
}  // namespace workbook
