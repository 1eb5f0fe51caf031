// The independent check of the SpreadsheetML binding tables: every workbook in the source tree that
// an outside producer wrote (openpyxl, libxlsxwriter, LibreOffice, exceljs; the producer names the
// file, "sheet.exceljs.xlsx") has each SpreadsheetML part read through the generated classes and
// written back, and the part as written must hold the elements the producer wrote, in its order and
// under its names, as an XML-aware comparison (tools/xpg-gen/xpg_compare.py) sees them after
// dropping only what the binding documents as never written (attributes at their defaults, empty
// optional children). The generated round-trip tests cannot catch a wrong name, order or default in
// a table, because they read what code from the same table wrote; these files come from elsewhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/testing/require_tool.h"
#include "core/testing/temp_dir.h"
#include "core/testing/tool_run.h"
#include "core/unicode.h"
#include "io/stream.h"
#include "io/zip_archive.h"
#include "ooxml/spreadsheetml/testing/compare_parts.h"
#include "ooxml/spreadsheetml/roundtrip/part_roundtrip.h"

namespace fs = std::filesystem;

namespace ooxml {
namespace {

const char* const kProducers[] = {"openpyxl", "libxlsxwriter", "libreoffice", "exceljs"};

// The producer a fixture's name gives ("parts.libreoffice.xlsx"), empty for none.
std::string ProducerOf(const fs::path& file) {
  const std::string stem = file.stem().string();
  for (const char* p : kProducers)
    if (stem == p || stem.ends_with(std::string(".") + p)) return p;
  return {};
}

// The parts the SpreadsheetML document reads: workbook, styles, shared strings, worksheets,
// chartsheets, dialogsheets, comments and tables.
bool IsSpreadsheetPart(const std::string& name) {
  static const std::regex kPart(
      R"(xl/(workbook\.xml|styles\.xml|sharedStrings\.xml|(worksheets|chartsheets|dialogsheets)/[^/]+\.xml|)"
      R"(comments[^/]*\.xml|tables/[^/]+\.xml))");
  return std::regex_match(name, kPart);
}

// The SpreadsheetML parts of the package, by name.
std::map<std::string, std::string> SpreadsheetParts(const fs::path& file) {
  io::TMemoryStream bytes;
  bytes.LoadFromFile(file.string());
  io::TXLSZipArchive zip;
  zip.OpenRead(bytes);
  std::map<std::string, std::string> parts;
  for (int i = 0; i < zip.Count(); ++i) {
    io::TXLSZipFile* item = zip[i];
    std::string name = core::utf16_to_utf8(item->GetName());
    if (!name.empty() && name[0] == '/') name.erase(0, 1);
    if (!IsSpreadsheetPart(name)) continue;
    io::TMemoryStream out;
    item->ExtractToStream(out);
    parts[name].assign(out.Bytes().begin(), out.Bytes().end());
  }
  return parts;
}

// Every producer-written .xlsx in the fixture folders of the .xlsx libraries.
std::vector<fs::path> ProducerFixtures(const fs::path& root) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root / "ooxml")) {
    if (!entry.is_regular_file() || entry.path().extension() != ".xlsx") continue;
    if (entry.path().generic_string().find("/tests/fixtures/") == std::string::npos) continue;
    if (!ProducerOf(entry.path()).empty()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// What the comparison printed, less the differences a producer causes by writing against the
// schema: exceljs writes a worksheet's tableParts before its legacyDrawing, the binding writes the
// schema's order. Empty when nothing else differs.
std::string Unexplained(const std::string& compared) {
  static const std::regex kProducerOrder(
      R"(^\S+: /worksheet\[\d+\]/: element \{[^}]+\}tableParts against \{[^}]+\}legacyDrawing$)");
  static const std::regex kSummary(R"(^\d+ parts compared, \d+ differ$)");
  std::string left;
  for (const std::string& line : core::testing::Lines(compared)) {
    if (line.starts_with("/usr/bin/python3 ") || std::regex_match(line, kProducerOrder) ||
        std::regex_match(line, kSummary))
      continue;
    left += line + "\n";
  }
  return left.empty() ? std::string() : compared;
}

TEST(ProducerParts, EveryPartComesBackElementForElement) {
  REQUIRE_TOOL("/usr/bin/python3");
  const char* source = std::getenv("THC_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::vector<fs::path> fixtures = ProducerFixtures(source);
  std::set<std::string> producers;
  int parts = 0;
  for (const fs::path& file : fixtures) {
    const std::string rel = fs::relative(file, source).generic_string();
    core::testing::TempDir dir("thc_producer_parts");
    const fs::path in = dir.path() / "in", out = dir.path() / "out";
    for (const auto& [name, xml] : SpreadsheetParts(file)) {
      const sml::testing::PartRoundTrip r = sml::testing::RoundTripPart(xml);
      // An attribute the tables do not bind is reported and kept, and the comparison below sees
      // that it comes back; any other report is a fault of the tables.
      for (const std::string& report : r.reports)
        if (report.find("Unknown Attribute") == std::string::npos)
          ADD_FAILURE() << rel << " " << name << ": " << report;
      for (const auto& [folder, text] : {std::pair<fs::path, const std::string*>{in, &xml}, {out, &r.written}}) {
        fs::create_directories((folder / name).parent_path());
        std::ofstream(folder / name, std::ios::binary) << *text;
      }
      ++parts;
    }
    if (fs::exists(in)) {
      EXPECT_EQ(Unexplained(sml::testing::CompareParts(in, out)), "") << rel;
    }
    producers.insert(ProducerOf(file));
  }
  EXPECT_EQ(producers.size(), std::size(kProducers)) << "a fixture of every producer";
  EXPECT_GE(parts, 100) << fixtures.size() << " fixtures";
}

}  // namespace
}  // namespace ooxml
