// A workbook read by sheet-dump, written again as .xlsx and checked from outside: the package
// checker, and check_written.py (zipfile, openpyxl, LibreOffice, the library's own second reading).
// For test targets that define THC_SHEET_DUMP and THC_XLSX_TESTS.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/testing/tool_run.h"
#include "ooxml/opc/tests/package_testing.h"

namespace xlsx_testing {

// The faults the package checker finds in the file, one per line.
inline std::string PackageFaults(const std::filesystem::path& File) {
  std::string out;
  for (const std::string& f : opc_testing::CheckPackage(core::testing::ReadFile(File))) out += f + "\n";
  return out;
}

// Reads Original through sheet-dump and saves it as Dir/written.xlsx, reads that back, and lets
// check_written.py compare (Options are its own). Every step's failure is a test failure.
inline void SaveAgainAndCheck(const std::filesystem::path& Original, const std::filesystem::path& Dir,
                              const std::string& Options) {
  using core::testing::Quoted;
  using core::testing::RunTool;
  const std::filesystem::path kSheetDump = THC_SHEET_DUMP, kTests = THC_XLSX_TESTS;
  const std::filesystem::path written = Dir / "written.xlsx", before = Dir / "before.json", after = Dir / "after.json";
  // The JSON goes to its file, the program's complaints (a sanitizer's report among them) to the test.
  const core::testing::ToolRun save = RunTool("(" + Quoted(kSheetDump) + " " + Quoted(Original) + " --save-as " +
                                              Quoted(written) + " > " + Quoted(before) + ")");
  ASSERT_EQ(save.status, 0) << save.output;
  ASSERT_TRUE(std::filesystem::exists(written));
  EXPECT_EQ(PackageFaults(written), "");
  const core::testing::ToolRun read =
      RunTool("(" + Quoted(kSheetDump) + " " + Quoted(written) + " > " + Quoted(after) + ")");
  ASSERT_EQ(read.status, 0) << read.output;
  const core::testing::ToolRun check =
      RunTool("/usr/bin/python3 " + Quoted(kTests / "check_written.py") + " --libreoffice " + Quoted(Dir) + " " +
              Options + " " + Quoted(Original) + " " + Quoted(written) + " " + Quoted(before) + " " + Quoted(after));
  EXPECT_TRUE(check.status == 0 && core::testing::Lines(check.output).back() == "0 differences") << check.output;
}

}  // namespace xlsx_testing
