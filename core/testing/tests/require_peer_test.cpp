// A test whose outside peer is missing skips outside CI and fails under it, naming the package.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/testing/require_tool.h"

namespace core::testing {
namespace {

// Sets CI for the scope and puts back what was there.
class CiVariable {
public:
  // A null value unsets CI. The old value is copied before setenv or unsetenv can invalidate the
  // pointer from getenv.
  explicit CiVariable(const char* value) {
    if (const char* old = std::getenv("CI")) old_ = old, had_ = true;
    if (value) setenv("CI", value, 1);
    else unsetenv("CI");
  }
  ~CiVariable() {
    if (had_) setenv("CI", old_.c_str(), 1);
    else unsetenv("CI");
  }

private:
  std::string old_;
  // Tells a CI that was set but empty from one that was not set at all.
  bool had_ = false;
};

// The macros return from the function they stand in, so these wrappers let a test go on after the
// expected failure.
void RequireMissingTool() { REQUIRE_TOOL("thc-no-such-tool-here"); }
// One missing module fails the whole list, though json comes with Python.
void RequireMissingModule() { REQUIRE_PYTHON_MODULES("json, openpyxl_no_such_module"); }

TEST(RequirePeer, OnlyCiTrueCountsAsCi) {
  for (const auto& [value, ci] :
       {std::pair<const char*, bool>{"true", true}, {"1", false}, {"false", false}, {"", false}, {nullptr, false}}) {
    CiVariable set(value);
    EXPECT_EQ(UnderCi(), ci) << (value ? value : "(unset)");
  }
}

TEST(RequirePeer, MissingPeerFailsUnderCiNamingThePackage) {
  CiVariable set("true");
  // The text given is a substring to find in the failure message, not the whole of it.
  EXPECT_FATAL_FAILURE(RequireMissingTool(), "install thc-no-such-tool-here (scripts/bootstrap)");
  EXPECT_FATAL_FAILURE(RequireMissingModule(), "install python3");
}

TEST(RequirePeer, PresentPeerPassesUnderCi) {
  CiVariable set("true");
  REQUIRE_TOOL("sh");
  REQUIRE_PEER(true, "anything");
  SUCCEED();
}

TEST(RequirePeer, PackagesOfToolsAndModules) {
  EXPECT_EQ(PackageOfTool("pdftotext"), "poppler-utils");
  // The folder part of a tool's path is ignored.
  EXPECT_EQ(PackageOfTool("/usr/bin/unzip"), "unzip");
  EXPECT_EQ(PackageOfTool("soffice"), "libreoffice-calc-nogui");
  EXPECT_EQ(PackagesOfPythonModules("xlrd, olefile"), "python3-xlrd python3-olefile");
  // Modules of the standard library map to python3, which is named once for both.
  EXPECT_EQ(PackagesOfPythonModules("json,zipfile"), "python3");
}

}  // namespace
}  // namespace core::testing
