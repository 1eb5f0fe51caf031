#include "core/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The help is asked for by a whole argument, anywhere on the line; the usage goes to standard output
// only then.
TEST(CommandLine, HelpIsAnsweredOnlyForAWholeHelpArgument) {
  struct Case {
    std::vector<std::string> args;  // after the program's name
    bool help;
  } cases[] = {
      {{}, false},
      {{"book.xls"}, false},
      {{"--help"}, true},
      {{"-h"}, true},
      {{"book.xls", "--out", "-h"}, true},
      {{"--helpful", "-hx", "help", "-H"}, false},
  };
  const std::string usage = "usage: prog FILE\n";
  for (const Case& c : cases) {
    std::vector<std::string> words = {"prog"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);  // as main is given it
    SCOPED_TRACE(testing::PrintToString(words));
    testing::internal::CaptureStdout();
    const bool answered = core::AnswerHelp(static_cast<int>(words.size()), argv.data(), usage);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(answered, c.help);
    EXPECT_EQ(printed, c.help ? usage : "");
  }
}

}  // namespace
