// Every bench and tool of the project answers --help with its usage on standard output and the exit
// status 0, and names a file it cannot open together with the system's reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/testing/temp_dir.h"
#include "core/testing/tool_run.h"

namespace {

namespace fs = std::filesystem;
using core::testing::Quoted;

// The build passes the programs' paths in one macro, split here at each '|'. Empty pieces are
// dropped, so "a||b" gives a and b.
std::vector<std::string> Programs() {
  std::vector<std::string> out;
  std::stringstream list(THC_COMMAND_LINE_PROGRAMS);
  for (std::string p; std::getline(list, p, '|');)
    if (!p.empty()) out.push_back(p);
  return out;
}

// Matches the file name alone, so the directory does not matter. An unknown name gives an empty
// string, which the caller must rule out before running it.
std::string Program(const std::string& name) {
  for (const std::string& p : Programs())
    if (fs::path(p).filename() == name) return p;
  return {};
}

// The program's standard output and error apart, and its status.
struct ProgramRun {
  int status = -1;
  std::string out, err;
};

ProgramRun RunProgram(const std::string& program, const std::string& arguments, const core::testing::TempDir& dir) {
  // The redirection keeps standard error out of r.output, so the two can be checked apart. Each
  // run in the same dir overwrites the file.
  const std::string err = dir.file("stderr.txt");
  const core::testing::ToolRun r =
      core::testing::RunTool(Quoted(program) + " " + arguments + " 2>" + Quoted(err), core::testing::Stderr::kShown);
  return {r.status, r.output, core::testing::ReadFile(err)};
}

TEST(CommandLines, EveryBenchAndToolAnswersHelp) {
  const core::testing::TempDir dir("thc_help");
  // Without this bound, an empty or shortened list would let the loop below pass having checked
  // little or nothing.
  ASSERT_GE(Programs().size(), 15u);
  for (const std::string& program : Programs()) {
    SCOPED_TRACE(program);
    const ProgramRun r = RunProgram(program, "--help", dir);
    EXPECT_EQ(r.status, 0);
    // Searching backwards from position 0 can match only at the very start, so any output printed
    // before the usage fails.
    EXPECT_EQ(r.out.rfind("Usage: " + fs::path(program).filename().string(), 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
  }
}

TEST(CommandLines, AFileThatCannotBeOpenedIsNamedWithTheSystemsReason) {
  const core::testing::TempDir dir("thc_open");
  // Nothing here creates the directory "missing", so opening the path fails with ENOENT, whose
  // text is expected below.
  const std::string missing = dir.file("missing/file");
  const struct {
    const char* program;
    std::string arguments;
  } cases[] = {
      {"sheet-dump", Quoted(missing)},
      {"xls-template", Quoted(missing) + " " + Quoted(dir.file("Empty.xls")) + " " + Quoted(dir.file("empty.zip"))},
      {"instrument-sim", "--seed " + Quoted(missing)},
      {"skin-gen", Quoted(missing)},
      {"image-gen", "--media-player " + Quoted(missing)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string program = Program(c.program);
    ASSERT_FALSE(program.empty());
    const ProgramRun r = RunProgram(program, c.arguments, dir);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("cannot open " + missing + ": No such file or directory"), std::string::npos) << r.err;
  }
}

}  // namespace
