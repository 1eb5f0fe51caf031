// Workbooks saved as .xls and read back compare whole with what was saved: every setting of the
// model, not only those a test's author thought of. A workbook with every setting off its default,
// and files of the desktop spreadsheet program and of other producers, read, saved and read again.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "biff/reader/xls_reader.h"
#include "biff/writer/tests/writer_test_support.h"
#include "workbook/testing/model_text.h"

namespace biff::testing {
namespace {

// The differences a save of the .xls format makes on purpose, each with its reason. The format has
// no place for them, or the reader gives them their file's meaning.
const std::vector<std::string> kXlsExcluded = {
    // Colours are palette indexes in the format: a theme or RGB colour comes back as the palette's
    // entry of the colour it shows. Nor has the format font schemes.
    R"(\b(theme|indexed|rgb):)",
    R"( scheme=\d+)",
    // A view holds one normal zoom, compared as zoomScale; a view without one (0) reads back with
    // the zoom written for it (100).
    R"( zoomScaleNormal=\d+)",
    // The format keeps the first page's header and footer (HEADER and FOOTER carry them), not the
    // odd pages' texts, and no flags for other first or even pages.
    R"( differentOddEven=\d+ differentFirst=\d+ oddHeader="[^"]*" oddFooter="[^"]*")",
};

core::Bytes ReadFixture(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  if (!in) throw std::runtime_error("fixture missing: " + Path);
  return core::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> ReadBack(const core::Bytes& File, Book& Into) {
  ReadXLSStream(*Into.doc, core::ByteSpan(File.data(), File.size()));
  return workbook::ModelText(Into.m);
}

TEST(WholeModelXls, AWorkbookWithEverySettingOffItsDefaultComesBackWhole) {
  Book b;
  workbook::FillEverySetting(b.m, 255, 65535);
  b.m.Worksheets->GetItem(0)->SheetFormatPr.defaultRowHeight = 330;  // twips in an .xls
  // A formula of the format's tokens (3*2) with its result.
  b.Formula(0, 6, 0, {0x1E, 3, 0, 0x1E, 2, 0, 0x05}, [](workbook::TXLSFormulaHelper& F) { F.SetResultFloat(6); });
  const std::vector<std::string> before = workbook::ModelText(b.m);
  Book back(true);
  const std::vector<std::string> after = ReadBack(b.Write(), back);
  EXPECT_EQ(workbook::ModelDifferences(before, after, kXlsExcluded), "");
}

// Read, saved and read again: the second reading holds what the first held. Files of the desktop
// program (Test97.xls, FmtTest.xls: custom row heights, best-fit columns, number formats), of
// LibreOffice (formulas of every kind) and of Perl's writer (notes and a chart).
TEST(WholeModelXls, FilesOfTheDesktopProgramAndOfOtherProducersComeBackWhole) {
  const std::string fixtures[] = {
      THC_BIFF_TESTS "/fixtures/Test97.xls",
      THC_BIFF_TESTS "/fixtures/FmtTest.xls",
      THC_BIFF_TESTS "/reader/lo/cells_formulas.xls",
      THC_DRAWING_FIXTURES "/perl_notes_chart.xls",
  };
  for (const std::string& f : fixtures) {
    SCOPED_TRACE(f);
    Book first(true);
    const std::vector<std::string> before = ReadBack(ReadFixture(f), first);
    Book second(true);
    const std::vector<std::string> after = ReadBack(first.Write(), second);
    EXPECT_EQ(workbook::ModelDifferences(before, after, kXlsExcluded), "");
  }
}

}  // namespace
}  // namespace biff::testing
