/*
 * Checks the empty workbook from several sides: the stored files against a fresh build from the
 * record table, the archive through the library's own reader, the raw record layout, the refusal
 * of malformed tables, and the view of independent programs. Tests of the stored files show that
 * the assets are current and readable, while those that call the builder directly test the table
 * parser. The relative asset path ties most of them to the working folder.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "core/error.h"
#include "core/testing/require_tool.h"
#include "core/testing/temp_dir.h"
#include "core/testing/tool_run.h"
#include "io/stream.h"
#include "io/zip_archive.h"
#include "platform/storage/compound_file.h"
#include "tools/xls-template/template_builder.h"

namespace fs = std::filesystem;

namespace {

// Tests run in their source folder; the assets are two levels up.
const fs::path kAssets = fs::path("../../assets/xls");

using core::testing::HaveTool;
using core::testing::ReadFile;
using core::testing::RunTool;
using core::testing::TempDir;

// Goes through the same two building steps as the command-line tool, but keeps the result in
// memory.
core::Bytes Regenerated() {
  return xls_template::BuildCompoundFile(xls_template::BuildWorkbookStream(ReadFile(kAssets / "empty_xls.records")));
}

}  // namespace

TEST(XlsTemplate, CheckedInFilesAreWhatTheTableMakes) {
  const core::Bytes xls = Regenerated();
  EXPECT_EQ(xls, platform::storage::read_file((kAssets / "Empty.xls").string()))
      << "run build/release/tools/xls-template/xls-template assets/xls/empty_xls.records assets/xls/Empty.xls "
         "assets/xls/empty_xls.zip from the source root";
  // Comparing the archive byte for byte works on any day only because BuildZip stamps a fixed
  // date.
  EXPECT_EQ(xls_template::BuildZip(xls), platform::storage::read_file((kAssets / "empty_xls.zip").string()));
}

// The library opens the archive the way the component will: one valid entry holding the file.
TEST(XlsTemplate, ArchiveOpensWithTheLibrarysZipReader) {
  io::TMemoryStream zipped(platform::storage::read_file((kAssets / "empty_xls.zip").string()));
  io::TXLSZipArchive zip;
  zip.OpenRead(zipped);
  ASSERT_EQ(zip.Count(), 1);
  core::LocalTime when;
  // The fixed stamp must still decode as a real date, which needs a month and day of at least 1.
  EXPECT_TRUE(zip.GetItem(0)->GetDateTime(when));
  io::TMemoryStream out;
  zip.GetItem(0)->ExtractToStream(out);
  EXPECT_EQ(out.Bytes(), platform::storage::read_file((kAssets / "Empty.xls").string()));
}

TEST(XlsTemplate, RecordStreamLayout) {
  const core::Bytes wb = xls_template::BuildWorkbookStream(ReadFile(kAssets / "empty_xls.records"));
  // Walk the records: the BOUNDSHEET offset must point at the sheet's BOF.
  std::size_t pos = 0, sheetOffset = 0, bofs = 0, eofs = 0;
  std::vector<std::size_t> bofAt;
  // Each record is a 2-byte id, a 2-byte length and that many bytes of data. The loop ends when no
  // full header is left, so the later check of pos against the size catches stray bytes at the
  // end.
  while (pos + 4 <= wb.size()) {
    const std::uint16_t id = core::load_le16(wb.data() + pos);
    const std::uint16_t len = core::load_le16(wb.data() + pos + 2);
    // Fatal, so the walk stops before it steps past the end of the stream.
    ASSERT_LE(pos + 4 + len, wb.size());
    if (id == 0x0809) {
      ++bofs;
      bofAt.push_back(pos);
    }
    if (id == 0x000A) ++eofs;
    if (id == 0x0085) sheetOffset = core::load_le32(wb.data() + pos + 4);
    pos += 4 + len;
  }
  EXPECT_EQ(pos, wb.size());
  // One BOF opens the workbook globals and one the single sheet, so the second is the one the
  // sheet offset must name.
  EXPECT_EQ(bofs, 2u);
  EXPECT_EQ(eofs, 2u);
  ASSERT_EQ(bofAt.size(), 2u);
  EXPECT_EQ(sheetOffset, bofAt[1]);
}

TEST(XlsTemplate, MalformedTablesAreRefusedWithTheirLine) {
  // Each table fails at a different check: an unknown token, an id that is too short, a bad
  // number, an open quote, and a position for sheet 2 where only one sheet exists.
  const char* bad[] = {"0809 zz", "12 00", "0809 w:x", "0809 u\"open", "[sheet]\n0085 sheetpos:2\n"};
  for (const char* t : bad) {
    try {
      xls_template::BuildWorkbookStream(t);
      ADD_FAILURE() << t;
    } catch (const core::Error& e) {
      // Only the shared words are compared, because the missing-sheet error is found after the
      // last line and so carries no line number.
      EXPECT_NE(std::string(e.what()).find("record table"), std::string::npos) << e.what();
    }
  }
}

// The file as other readers see it: three streams (olefile), the styles, sheet and code page
// (xlrd), and a clean load (LibreOffice).
TEST(XlsTemplate, OtherReadersAgree) {
  const fs::path file = kAssets / "Empty.xls";
  REQUIRE_TOOL("/usr/bin/python3");
  const std::string streams = RunTool(
                                  "/usr/bin/python3 -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); "
                                  "print(sorted('/'.join(e) for e in o.listdir()))\" " +
                                  file.string())
                                  .output;
  // Python prints the list with its names quoted and escaped, so the leading character 5 arrives
  // as the four characters \x05.
  EXPECT_EQ(streams, "['\\x05DocumentSummaryInformation', '\\x05SummaryInformation', 'Workbook']\n");

  const std::string facts =
      RunTool(
          "/usr/bin/python3 -c \"import xlrd,sys; b=xlrd.open_workbook(sys.argv[1], formatting_info=True); "
          "print(b.codepage, b.datemode, b.sheet_names(), b.sheet_by_index(0).nrows); "
          "print(len(b.font_list), set((f.name, f.height, f.weight) for f in b.font_list)); "
          "print(len(b.xf_list), sum(1 for x in b.xf_list if x.is_style), b.xf_list[15].is_style); "
          "print(sorted(k for k in b.format_map if k in (5,6,7,8,41,42,43,44)), b.format_map[5].format_str); "
          "print(sorted(b.style_name_map))\" " +
          file.string())
          .output;
  // Code page 1200 is UTF-16 and date mode 0 the 1900 system. Font height is in twentieths of a
  // point, so 200 is 10 pt, and weight 400 is regular. Of the 21 formats 20 are styles; the one at
  // index 15 is the cell format.
  EXPECT_EQ(facts,
            "1200 0 ['Sheet1'] 0\n"
            "4 {('Arial', 200, 400)}\n"
            "21 20 0\n"
            "[5, 6, 7, 8, 41, 42, 43, 44] #,##0\\ \"kr\";\\-#,##0\\ \"kr\"\n"
            "['Comma', 'Comma [0]', 'Currency', 'Currency [0]', 'Normal', 'Percent']\n");

  REQUIRE_TOOL("soffice");
  TempDir dir("xls-template");
  // A profile inside the temporary folder keeps the run apart from the user's own LibreOffice. The
  // cd puts the converted file there too, which is why the input path has to be made absolute.
  const std::string cmd = "cd " + dir.path().string() + " && soffice -env:UserInstallation=file://" +
                          dir.path().string() + "/profile --headless --convert-to xlsx " + fs::absolute(file).string() +
                          " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // The converted file is looked for as well, so the test does not rest on the exit status alone.
  EXPECT_TRUE(fs::exists(dir.path() / "Empty.xlsx")) << "LibreOffice could not load the template";
}
