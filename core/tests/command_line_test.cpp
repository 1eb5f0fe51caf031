#include "core/command_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/testing/temp_dir.h"

namespace {

// What reaches standard output (descriptor 1) during `call`, read before anything else flushes the
// stdio buffer: the usage is out when AnswerHelp returns, whatever the program does next.
std::string WrittenToStandardOutput(const std::function<void()>& call) {
  core::testing::TempDir dir("thc_help");
  const int file = ::open(dir.file("out").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  EXPECT_GE(file, 0);
  std::fflush(stdout);
  const int saved = ::dup(1);
  ::dup2(file, 1);
  call();
  std::string out(4096, '\0');
  const ssize_t n = ::pread(file, out.data(), out.size(), 0);
  ::dup2(saved, 1);
  ::close(saved);
  ::close(file);
  out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return out;
}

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
    bool answered = false;
    const std::string printed = WrittenToStandardOutput(
        [&] { answered = core::AnswerHelp(static_cast<int>(words.size()), argv.data(), usage); });
    EXPECT_EQ(answered, c.help);
    EXPECT_EQ(printed, c.help ? usage : "");
  }
}

}  // namespace
