// Package parts written by other producers (openpyxl, libxlsxwriter, LibreOffice; see
// fixtures/make_fixtures.py) are read without a single report, written back, and compared with the
// input by an independent parser after normalisation (tools/xpg-gen/xpg_compare.py).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/testing/require_tool.h"
#include "core/testing/tool_run.h"
#include "ooxml/binding/gen/content_types.h"
#include "ooxml/binding/gen/docprops_app.h"
#include "ooxml/binding/gen/external_link.h"
#include "ooxml/binding/gen/opc_relationships.h"
#include "ooxml/binding/xpg_testing.h"

namespace fs = std::filesystem;

namespace ooxml {
namespace {

// Sends stored package parts through a load and a save and checks that their content survives. The
// relative path of a part selects the document class, the result is written under the same
// relative path in the build tree, and an outside script then compares the two trees once per
// producer. The source and build directories come from environment variables; an unset one becomes
// an empty string, since a std::string must not be built from a null pointer.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The document class that binds a part, by its name in the package.
std::unique_ptr<TXPGDocBase> DocumentFor(const std::string& part) {
  // Relationship parts are matched by suffix because a package holds them in several folders. A
  // name that matches nothing yields null, which stops the test at its ASSERT_NE.
  if (part.ends_with(".rels")) return std::make_unique<opc::TXPGDocOPC>();
  if (part == "[Content_Types].xml") return std::make_unique<content_types::TXPGDocContentType>();
  if (part == "docProps/app.xml") return std::make_unique<docprops::TXPGDocDocPropsApp>();
  if (part.starts_with("xl/externalLinks/") && part.ends_with(".xml")) return std::make_unique<xlink::TXPGDocXLink>();
  return nullptr;
}

using core::testing::ReadFile;

TEST(BindingFixtures, PartsOfOtherProducersRoundTrip) {
  REQUIRE_TOOL("/usr/bin/python3");
  const bool xmllint = fs::exists("/usr/bin/xmllint");
  const fs::path fixtures = fs::path(Env("THC_SOURCE_DIR")) / "ooxml/binding/tests/fixtures";
  const fs::path build = fs::path(Env("THC_BINARY_DIR")) / "ooxml/binding";
  ASSERT_TRUE(fs::is_directory(fixtures)) << fixtures;
  int parts = 0;
  for (const char* producer : {"openpyxl", "libxlsxwriter", "libreoffice"}) {
    const fs::path in = fixtures / producer;
    const fs::path out = build / "roundtrip" / producer;
    // Clears earlier results so that a part left from a previous run cannot enter the comparison.
    fs::remove_all(out);
    for (const auto& entry : fs::recursive_directory_iterator(in)) {
      if (!entry.is_regular_file()) continue;
      const std::string rel = fs::relative(entry.path(), in).generic_string();
      auto doc = DocumentFor(rel);
      ASSERT_NE(doc, nullptr) << rel;
      std::vector<std::string> reports;
      doc->Errors.SetOnError([&](TXpgPErrors& e) { reports.push_back(ToUtf8(e.LastError())); });
      XpgLoad(*doc, ReadFile(entry.path()));
      // The message is evaluated only when the check fails, so front() is not called on an empty
      // list.
      EXPECT_TRUE(reports.empty()) << producer << "/" << rel << ": " << reports.front();
      fs::create_directories((out / rel).parent_path());
      // The temporary stream closes at the end of this statement, so the part is complete on disk
      // before xmllint opens it.
      std::ofstream(out / rel, std::ios::binary) << XpgSave(*doc);
      if (xmllint) {
        const std::string check = "/usr/bin/xmllint --noout \"" + (out / rel).string() + "\"";
        EXPECT_EQ(std::system(check.c_str()), 0) << "well-formed: " << rel;
      }
      ++parts;
    }
    std::string command =
        "/usr/bin/python3 \"" + (fs::path(Env("THC_SOURCE_DIR")) / "tools/xpg-gen/xpg_compare.py").string() + "\"";
    for (const char* unit : {"opc_relationships", "content_types", "docprops_app", "external_link"})
      command += " --defaults \"" + (build / "gen" / (std::string(unit) + "_defaults.json")).string() + "\"";
    command += " \"" + in.string() + "\" \"" + out.string() + "\"";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }
  // Guards against a run that passes because the fixture directories were empty.
  EXPECT_GE(parts, 15);
}

}  // namespace
}  // namespace ooxml
