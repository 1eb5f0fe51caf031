/*
 * Runs a Python script that compares two trees of parts and turns its exit status into text a test
 * can check: empty for agreement, otherwise the command and what it printed.
 */
#include "ooxml/spreadsheetml/testing/compare_parts.h"

#include <cstdlib>

#include "core/testing/tool_run.h"

namespace ooxml::sml::testing {

namespace {

// An unset variable becomes an empty string, because a std::string must not be built from a null
// pointer.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

std::string CompareParts(const std::filesystem::path& in, const std::filesystem::path& out, const std::string& only) {
  const std::filesystem::path source(Env("THC_SOURCE_DIR"));
  const std::filesystem::path build(Env("THC_BINARY_DIR"));
  std::string command = "/usr/bin/python3 " + core::testing::Quoted(source / "tools/xpg-gen/xpg_compare.py") +
                        " --defaults " +
                        core::testing::Quoted(build / "ooxml/spreadsheetml/gen/spreadsheetml_defaults.json");
  if (!only.empty()) command += " --only " + core::testing::Quoted(only);
  command += " " + core::testing::Quoted(in) + " " + core::testing::Quoted(out);
  const core::testing::ToolRun run = core::testing::RunTool(command);
  // The command comes first so that a failed comparison can be repeated by hand.
  return run.status == 0 ? std::string() : command + "\n" + run.output;
}

}  // namespace ooxml::sml::testing
