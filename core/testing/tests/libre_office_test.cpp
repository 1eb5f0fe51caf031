// A LibreOffice run converts a whole list: two inputs it would convert to one name are refused
// before anything runs, rather than the second conversion overwriting the first.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/testing/libre_office.h"
#include "core/testing/temp_dir.h"

namespace core::testing {
namespace {

namespace fs = std::filesystem;

TEST(ConvertWithLibreOffice, RefusesAListThatWouldWriteOneNameTwice) {
  const TempDir dir("thc_lo_names");
  fs::create_directory(dir.path() / "other");
  const fs::path profile = dir.path() / "profile";
  struct Case {
    std::vector<fs::path> Files;
    std::string Named;  // the later file of the clash
  } cases[] = {
      {{dir.path() / "book.xls", dir.path() / "other" / "book.xls"}, "other/book.xls"},
      {{dir.path() / "a.fods", dir.path() / "book.xls", dir.path() / "book.xlsx"}, "book.xlsx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Named);
    for (const fs::path& f : c.Files) std::ofstream(f) << "1\n";
    const ToolRun run = ConvertWithLibreOffice(c.Files, "csv", dir.path() / "out", profile);
    EXPECT_EQ(run.status, -1);
    EXPECT_NE(run.output.find((dir.path() / c.Named).string()), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(profile)) << "LibreOffice ran";
    EXPECT_FALSE(fs::exists(dir.path() / "out"));
  }
  EXPECT_EQ(ConvertWithLibreOffice({}, "csv", dir.path() / "out", profile).status, -1);
}

}  // namespace
}  // namespace core::testing
