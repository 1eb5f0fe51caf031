// A workbook read by sheet-dump, written again as .xlsx and checked from outside: the package
// checker, and check_written.py (zipfile, openpyxl, LibreOffice, the library's own second reading).
// For test targets that define THC_SHEET_DUMP and THC_XLSX_TESTS.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/testing/libre_office.h"
#include "core/testing/tool_run.h"
#include "ooxml/opc/tests/package_testing.h"

namespace xlsx_testing {

// The faults the package checker finds in the file, one per line.
inline std::string PackageFaults(const std::filesystem::path& File) {
  std::string out;
  for (const std::string& f : opc_testing::CheckPackage(core::testing::ReadFile(File))) out += f + "\n";
  return out;
}

// A workbook read by sheet-dump and saved as Dir/written.xlsx, then the save read back (the JSON of
// each reading in Dir/before.json and Dir/after.json), not yet checked.
struct SavedAgain {
  std::filesystem::path Original, Dir;
  std::string Options;  // check_written.py's own
  core::testing::ToolRun Save, Read;
  std::filesystem::path Written() const { return Dir / "written.xlsx"; }
};

inline SavedAgain SaveAgain(const std::filesystem::path& Original, const std::filesystem::path& Dir,
                            const std::string& Options) {
  using core::testing::Quoted;
  using core::testing::RunTool;
  const std::filesystem::path kSheetDump = THC_SHEET_DUMP;
  SavedAgain s{Original, Dir, Options, {}, {}};
  // The JSON goes to its file, the program's complaints (a sanitizer's report among them) to the test.
  s.Save = RunTool("(" + Quoted(kSheetDump) + " " + Quoted(Original) + " --save-as " + Quoted(s.Written()) + " > " +
                   Quoted(Dir / "before.json") + ")");
  if (s.Save.status == 0 && std::filesystem::exists(s.Written()))
    s.Read = RunTool("(" + Quoted(kSheetDump) + " " + Quoted(s.Written()) + " > " + Quoted(Dir / "after.json") + ")");
  return s;
}

// LibreOffice converts every written file of Saved to CSV, each sheet in Dir/csv/written-SHEET.csv as
// check_written.py names them, in one run: its start costs many times a conversion.
inline void ConvertWithLibreOffice(const std::vector<const SavedAgain*>& Saved, const std::filesystem::path& Scratch) {
  namespace fs = std::filesystem;
  const fs::path in = Scratch / "lo-in", out = Scratch / "lo-csv";
  fs::create_directories(in);
  fs::create_directories(out);
  std::vector<fs::path> files;
  for (std::size_t k = 0; k < Saved.size(); ++k) {
    if (!fs::exists(Saved[k]->Written())) continue;
    files.push_back(in / (std::to_string(k) + ".xlsx"));
    fs::copy_file(Saved[k]->Written(), files.back(), fs::copy_options::overwrite_existing);
  }
  if (files.empty()) return;
  core::testing::ConvertWithLibreOffice(
      files, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1", out);
  for (const fs::directory_entry& e : fs::directory_iterator(out)) {
    const std::string name = e.path().filename().string();
    const std::size_t dash = name.find('-');
    if (dash == std::string::npos) continue;
    const SavedAgain& s = *Saved.at(std::stoul(name.substr(0, dash)));
    fs::create_directories(s.Dir / "csv");
    fs::rename(e.path(), s.Dir / "csv" / ("written" + name.substr(dash)));
  }
}

// The checks of a save: it ran, its package is sound, it reads back, and check_written.py finds no
// difference (with LibreOffice's CSV of it made beforehand when Converted).
inline void CheckSavedAgain(const SavedAgain& S, bool Converted) {
  using core::testing::Quoted;
  using core::testing::RunTool;
  const std::filesystem::path kTests = THC_XLSX_TESTS;
  ASSERT_EQ(S.Save.status, 0) << S.Save.output;
  ASSERT_TRUE(std::filesystem::exists(S.Written()));
  EXPECT_EQ(PackageFaults(S.Written()), "");
  ASSERT_EQ(S.Read.status, 0) << S.Read.output;
  const core::testing::ToolRun check =
      RunTool("/usr/bin/python3 " + Quoted(kTests / "check_written.py") + " --libreoffice " + Quoted(S.Dir) +
              (Converted ? " --converted " : " ") + S.Options + " " + Quoted(S.Original) + " " + Quoted(S.Written()) +
              " " + Quoted(S.Dir / "before.json") + " " + Quoted(S.Dir / "after.json"));
  EXPECT_TRUE(check.status == 0 && core::testing::Lines(check.output).back() == "0 differences") << check.output;
}

// Reads Original through sheet-dump and saves it as Dir/written.xlsx, reads that back, and lets
// check_written.py compare (Options are its own). Every step's failure is a test failure.
inline void SaveAgainAndCheck(const std::filesystem::path& Original, const std::filesystem::path& Dir,
                              const std::string& Options) {
  CheckSavedAgain(SaveAgain(Original, Dir, Options), false);
}

}  // namespace xlsx_testing
