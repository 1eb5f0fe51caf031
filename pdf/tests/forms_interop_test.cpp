// A document that uses form pages: a watermark on every page, a sub-form, thumbnails, and text that
// needs more than the BMP or composes combining marks, read back by qpdf, poppler and mupdf.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/testing/require_tool.h"
#include "pdf/document.h"
#include "pdf/image.h"
#include "pdf/metafile_player.h"
#include "pdf/page.h"
#include "pdf/tests/test_util.h"
#include "platform/gdi/metafile_canvas.h"

namespace pdf {
namespace {

namespace gdi = platform::gdi;
using test::Quote;
using test::RunTool;

// Requires a page whose Canvas() is a TPDFCanvas: the result of the cast is dereferenced without a
// check. The watermark and the sub-form are drawn through it, while the ordinary pages use
// PageCanvas(doc).
gdi::Canvas& CanvasOf(TPDFPage& page) { return *dynamic_cast<TPDFCanvas*>(page.Canvas()); }

// A face of the installed fonts with a format 12 map and the character U+20B9F.
constexpr const char* kWideFace = "HanaMinB";

// One document serves all the tests. SetUpTestSuite writes it before the first of them and the
// tests only read file_, so a change to a drawn string, an image size or an object name there has
// to be matched in the expectations.
class FormsInteropTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir;
    file_ = dir_->file("forms.pdf");
    TPDFDocument doc;
    doc.SetFileName(file_);
    doc.SetPageMode(TPageMode::pmUseThumbs);
    doc.BeginDoc();

    // The only watermark of the document, so both pages select it with index 0. It is drawn on its
    // own canvas, and the tests look for it as Form0 in the resources of each page.
    TPDFPage* mark = doc.AddWatermark();
    gdi::Canvas& m = CanvasOf(*mark);
    m.Font.Name = "Arial";
    m.Font.Size = 48;
    m.Font.Color = gdi::RGB(200, 200, 200);
    m.TextOut(150, 500, "DRAFT COPY");

    // Elements of a braced list are evaluated left to right, so thumbs[0] is the first bitmap
    // added. The width of 24 is what the thumbnail test searches for.
    const int thumbs[] = {
        AddImage(doc, TPDFGraphic::FromBitmap(gdi::Bitmap(24, 32, gdi::PixelFormat::k24bit, 0x3060C0)), ikDeflate),
        AddImage(doc, TPDFGraphic::FromBitmap(gdi::Bitmap(24, 32, gdi::PixelFormat::k24bit, 0xC06030)), ikDeflate)};

    TPDFPage& first = *doc.CurrentPage;
    first.SetWatermark(0);
    first.SetThumbnail(thumbs[0]);
    gdi::Canvas& c = *PageCanvas(doc);
    c.Font.Name = "Arial";
    c.Font.Size = 14;
    // Decomposed Vietnamese: each vowel carries its marks as combining characters.
    c.TextOut(80, 80, "Tie\u0302\u0301ng Vie\u0323\u0302t co\u0301 da\u0302\u0301u");
    c.TextOut(80, 120, "2014-04-08 09:05:03");
    // Both characters lie above U+FFFF, so the font's ToUnicode map has to give them as UTF-16
    // surrogate pairs, U+20B9F as D842 DF9F, before pdftotext can return them.
    c.Font.Name = kWideFace;
    c.Font.Size = 20;
    c.TextOut(80, 160, "\U00020B9F \U0002000B");

    // The matrix halves whatever the form draws: the box 350 wide and 70 high shows as 175 by 35,
    // and the text of size 28 as size 14. The same 0.5 is expected in the /Matrix entry read back
    // by mutool.
    TPDFPage* form = first.AddSubForm();
    form->SetFormMatrix(0.5, 0, 0, 0.5, 0, 0);
    gdi::Canvas& f = CanvasOf(*form);
    f.Font.Name = "Arial";
    f.Font.Size = 28;
    f.Rectangle(150, 590, 500, 660);
    f.TextOut(160, 600, "Sub-form 42.5");
    // Do paints the form by its resource name, which puts "Sub-form 42.5" into the text of page 1;
    // q and Q save and restore the graphics state around it. The name has to agree with the one
    // the sub-form has in the page's resources.
    first.AppendOperator("q /IF0 Do Q");

    doc.NewPage();
    // CurrentPage is read again because NewPage has moved it on. This page shares the watermark
    // but gets no sub-form, so the tests can check that IF0 stays with page 1.
    TPDFPage& second = *doc.CurrentPage;
    second.SetWatermark(0);
    second.SetThumbnail(thumbs[1]);
    gdi::Canvas& s = *PageCanvas(doc);
    s.Font.Name = "Arial";
    s.Font.Size = 14;
    s.TextOut(80, 80, "Second page -12.5");
    doc.EndDoc();
  }
  static void TearDownTestSuite() {
    // THC_KEEP_PDF=path keeps a copy of the file for a look with other readers.
    if (const char* keep = std::getenv("THC_KEEP_PDF"))
      std::filesystem::copy_file(file_, keep, std::filesystem::copy_options::overwrite_existing);
    delete dir_;
    dir_ = nullptr;
  }

  // Pages count from 1. Giving the same number to -f and -l limits the run to one page, and the
  // final "-" sends the text to standard output, where RunTool collects it. The exit status is not
  // looked at, so a failed run shows up as missing text in the caller.
  static std::string PageText(int page) {
    const std::string n = std::to_string(page);
    return RunTool("pdftotext -enc UTF-8 -f " + n + " -l " + n + " " + Quote(file_) + " -", false).output;
  }

  // Held by pointer so that SetUpTestSuite and TearDownTestSuite decide how long the directory
  // lives; it is null outside that span.
  static test::TempDir* dir_;
  static std::string file_;
};

test::TempDir* FormsInteropTest::dir_ = nullptr;
std::string FormsInteropTest::file_;

TEST_F(FormsInteropTest, QpdfFindsNoErrors) {
  REQUIRE_TOOL("qpdf");
  const auto r = RunTool("qpdf --check " + Quote(file_));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("No syntax or stream encoding errors"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("WARNING"), std::string::npos) << r.output;
}

// Reads the table that pdffonts prints. In a matching row group 1 is the font name, and groups 4,
// 5 and 6 tell whether the font is embedded, is a subset and has a ToUnicode map.
TEST_F(FormsInteropTest, EveryEmbeddedFontIsANamedSubsetThatMapsBack) {
  REQUIRE_TOOL("pdffonts");
  const auto r = RunTool("pdffonts " + Quote(file_));
  ASSERT_EQ(r.status, 0) << r.output;
  // name, type words, encoding, emb sub uni, object number, generation
  const std::regex row("^(\\S+) +(.+?) +(\\S+) +(yes|no) +(yes|no) +(yes|no) +[0-9]+ +0$");
  int embedded = 0;
  bool wide_face = false;
  std::istringstream lines(r.output);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    // The heading and the line of dashes have no yes/no columns, so they fail the pattern and are
    // skipped like any other line that is not a font row.
    if (!std::regex_match(line, m, row)) continue;
    if (m[4] != "yes") continue;
    ++embedded;
    // The name of a subset starts with a tag of six capitals and a plus sign, as in ABCDEF+Arial.
    EXPECT_TRUE(std::regex_match(m[1].str(), std::regex("[A-Z]{6}\\+.+"))) << line;
    EXPECT_EQ(m[5], "yes") << line;
    EXPECT_EQ(m[6], "yes") << line;
    wide_face = wide_face || m[1].str().find(kWideFace) != std::string::npos;
  }
  // Without a minimum the test would pass when no row matched the pattern, since the checks in the
  // loop would never run.
  EXPECT_GE(embedded, 3) << r.output;
  EXPECT_TRUE(wide_face) << r.output;
}

// The expected Vietnamese is in composed form: e, U+0302, U+0301 must come back as the single
// character U+1EBF, and e, U+0323, U+0302 as U+1EC7.
TEST_F(FormsInteropTest, TextOfPagesFormsAndWatermarkExtracts) {
  REQUIRE_TOOL("pdftotext");
  const std::string first = PageText(1), second = PageText(2);
  for (const char* want :
       {"Tiếng Việt có dấu", "2014-04-08 09:05:03", "\U00020B9F \U0002000B", "Sub-form 42.5", "DRAFT COPY"})
    EXPECT_NE(first.find(want), std::string::npos) << want << "\n" << first;
  // The combining marks were composed, not left beside their letters.
  EXPECT_EQ(first.find("\u0302"), std::string::npos) << first;
  EXPECT_NE(second.find("Second page -12.5"), std::string::npos) << second;
  EXPECT_NE(second.find("DRAFT COPY"), std::string::npos) << second;
  EXPECT_EQ(second.find("Sub-form"), std::string::npos) << second;
}

TEST_F(FormsInteropTest, PagesCarryTheirThumbnailsAndForms) {
  REQUIRE_TOOL("mutool");
  for (int page = 1; page <= 2; ++page) {
    const std::string path = "pages/" + std::to_string(page);
    const auto thumb = RunTool("mutool show " + Quote(file_) + " " + path + "/Thumb", false);
    EXPECT_NE(thumb.output.find("/Subtype /Image"), std::string::npos) << thumb.output;
    EXPECT_NE(thumb.output.find("/Width 24"), std::string::npos) << thumb.output;
    const auto mark = RunTool("mutool show " + Quote(file_) + " " + path + "/Resources/XObject/Form0", false);
    EXPECT_NE(mark.output.find("/Subtype /Form"), std::string::npos) << mark.output;
    // The box is an A4 page in points, so the watermark form covers the whole page.
    EXPECT_NE(mark.output.find("/BBox [ 0 0 595 842 ]"), std::string::npos) << mark.output;
  }
  const auto sub = RunTool("mutool show " + Quote(file_) + " pages/1/Resources/XObject/IF0", false);
  EXPECT_NE(sub.output.find("/Subtype /Form"), std::string::npos) << sub.output;
  // The pattern takes both spellings of the number, 0.5 and .5.
  EXPECT_TRUE(std::regex_search(sub.output, std::regex("/Matrix \\[ 0?\\.5 0 0 0?\\.5 0 0 \\]"))) << sub.output;
  // Page 2 must not have the form of page 1, so only the absence of a form dictionary in the
  // output is checked, not the exit status.
  const auto none = RunTool("mutool show " + Quote(file_) + " pages/2/Resources/XObject/IF0", false);
  EXPECT_EQ(none.output.find("/Subtype /Form"), std::string::npos) << none.output;
}

TEST_F(FormsInteropTest, MupdfRendersEveryPageWithoutWarnings) {
  REQUIRE_TOOL("mutool");
  // mutool replaces %d with the page number, giving m1.png and m2.png. At 36 dpi a page is drawn
  // at half its size in points, about 298 by 421 pixels, which keeps the run short.
  const auto r = RunTool("mutool draw -r 36 -o " + Quote(dir_->file("m%d.png")) + " " + Quote(file_));
  EXPECT_EQ(r.status, 0) << r.output;
  // mupdf built without colour management says so on every run; that is no remark on the file.
  const std::string said = std::regex_replace(r.output, std::regex("warning: ICC support is not available\n"), "");
  EXPECT_EQ(said.find("warning"), std::string::npos) << r.output;
  EXPECT_EQ(said.find("error"), std::string::npos) << r.output;
  EXPECT_TRUE(std::filesystem::exists(dir_->file("m1.png")));
  EXPECT_TRUE(std::filesystem::exists(dir_->file("m2.png")));
}

}  // namespace
}  // namespace pdf
