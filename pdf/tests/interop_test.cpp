// Files written by the document are read back by independent tools: qpdf checks the structure,
// poppler reports, extracts and renders.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/strings.h"
#include "core/testing/require_tool.h"
#include "pdf/document.h"
#include "pdf/page.h"
#include "pdf/tests/test_util.h"

namespace pdf {
namespace {

using test::Quote;
using test::RunTool;

// A page of shapes, colours and line styles, with text in a standard font.
void DrawShapes(TPDFDocument& doc) {
  // p stays on page one, so the drawing after NewPage goes through doc.CurrentPage again.
  TPDFPage* p = doc.CurrentPage;
  p->SaveState();
  p->SetRGBStrokeColor(0, 0, 1);
  p->SetLineWidth(2);
  p->NewPath();
  p->Rectangle(57, 73, 537, 88);
  p->ClosePath();
  p->Stroke();
  p->SetRGBFillColor(1, 0.5, 0);
  p->Ellipse(100, 150, 300, 250);
  p->FillAndStroke();
  p->SetDash("[6 3] 0");
  p->SetLineCap(1);
  p->SetLineJoin(1);
  p->RoundRect(320, 150, 520, 250, 40, 30);
  p->Stroke();
  p->NoDash();
  p->SetRGBFillColor(0, 0.6, 0);
  p->Pie(100, 300, 300, 500, 300, 400, 200, 300);
  p->Fill();
  p->ArcByAngles(320, 300, 520, 500, 0, 270);
  p->Stroke();
  // Drops the colours, line width, cap and join set since SaveState, so the rotated rectangle
  // below is filled in the colour that was current before them.
  p->RestoreState();
  p->SaveState();
  // Translate and Rotate move the coordinate system for whatever follows. The save and restore
  // around them confine the change to this rectangle, so the text after it lands upright at its
  // plain coordinates.
  p->Translate(400, 100);
  p->Rotate(30);
  p->RectanglePt(0, 0, 80, 40);
  p->EoFill();
  p->RestoreState();
  test::PutText(doc, "Shapes (page one)", 72, 780, 14);
  doc.NewPage();
  // The colour needs unequal channels: a black or grey rectangle would leave the rendering test no
  // coloured pixels to count on page two.
  doc.CurrentPage->SetRGBFillColor(0.2, 0.2, 0.8);
  doc.CurrentPage->Rectangle(100, 100, 200, 200);
  doc.CurrentPage->Fill();
  test::PutText(doc, "Second page", 72, 780);
}

// Each call writes a new two-page document and returns its path after EndDoc. Title and author are
// the strings that the pdfinfo test expects, so a change here has to be made there too.
std::string WriteShapes(const test::TempDir& dir, const std::string& name, TCompressionType compression) {
  TPDFDocument doc;
  doc.SetFileName(dir.file(name));
  doc.SetCompression(compression);
  doc.DocumentInfo().Title = "Shapes test";
  doc.DocumentInfo().Author = "thconsole tests";
  doc.BeginDoc();
  DrawShapes(doc);
  doc.EndDoc();
  return dir.file(name);
}

TEST(Interop, QpdfAcceptsAndPdfinfoReports) {
  REQUIRE_TOOL("qpdf");
  REQUIRE_TOOL("pdfinfo");
  test::TempDir dir;
  // Both rounds write to the same path, so each document has to be checked before the next one
  // replaces it.
  for (auto compression : {TCompressionType::ctNone, TCompressionType::ctFlate}) {
    const std::string file = WriteShapes(dir, "shapes.pdf", compression);
    const auto check = RunTool("qpdf --check " + Quote(file));
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_NE(check.output.find("No syntax or stream encoding errors found"), std::string::npos) << check.output;
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
    const auto info = RunTool("pdfinfo " + Quote(file));
    ASSERT_EQ(info.status, 0) << info.output;
    EXPECT_TRUE(std::regex_search(info.output, std::regex("Pages: +2\n"))) << info.output;
    // No page size was set: this is the one a new page starts with.
    EXPECT_TRUE(std::regex_search(info.output, std::regex("Page size: +595 x 842 pts \\(A4\\)"))) << info.output;
    EXPECT_TRUE(std::regex_search(info.output, std::regex("PDF version: +1.3"))) << info.output;
    EXPECT_TRUE(std::regex_search(info.output, std::regex("Title: +Shapes test\n"))) << info.output;
    EXPECT_TRUE(std::regex_search(info.output, std::regex("Author: +thconsole tests\n"))) << info.output;
    // WriteShapes sets no creator, producer or keywords, so these are the document's own defaults.
    // The creation date differs from run to run and is just required to be there.
    EXPECT_TRUE(std::regex_search(info.output, std::regex("Creator: +PDFwrite program\n"))) << info.output;
    EXPECT_TRUE(std::regex_search(info.output, std::regex("Producer: +PDFwrite 3.x\n"))) << info.output;
    EXPECT_TRUE(std::regex_search(info.output, std::regex("Keywords: +PDFwrite\n"))) << info.output;
    EXPECT_TRUE(std::regex_search(info.output, std::regex("CreationDate: +\\S"))) << info.output;
  }
}

TEST(Interop, CompressedAndUncompressedRenderAlike) {
  REQUIRE_TOOL("pdftoppm");
  test::TempDir dir;
  const std::string plain = WriteShapes(dir, "plain.pdf", TCompressionType::ctNone);
  const std::string packed = WriteShapes(dir, "packed.pdf", TCompressionType::ctFlate);
  // Shows that compression took effect; otherwise the comparison below would set two uncompressed
  // files side by side and prove nothing.
  EXPECT_LT(test::ReadFile(packed).size(), test::ReadFile(plain).size());
  for (int page = 1; page <= 2; ++page) {
    const std::string pg = std::to_string(page);
    // With -singlefile the output name gets no page number, so page 1 ends up in a1.ppm and
    // b1.ppm.
    ASSERT_EQ(RunTool("pdftoppm -r 50 -f " + pg + " -l " + pg + " -singlefile " + Quote(plain) + " " +
                      Quote(dir.file("a" + pg)))
                  .status,
              0);
    ASSERT_EQ(RunTool("pdftoppm -r 50 -f " + pg + " -l " + pg + " -singlefile " + Quote(packed) + " " +
                      Quote(dir.file("b" + pg)))
                  .status,
              0);
    const std::string a = test::ReadFile(dir.file("a" + pg + ".ppm"));
    const std::string b = test::ReadFile(dir.file("b" + pg + ".ppm"));
    ASSERT_GT(a.size(), 1000u);
    EXPECT_TRUE(a == b) << "page " << page << " renders differently";
    // The page is not blank: the shapes left coloured pixels. Binary PPM: "P6 w h 255" then RGB.
    std::smatch header;
    ASSERT_TRUE(std::regex_search(a, header, std::regex("^P6\\s+(\\d+)\\s+(\\d+)\\s+255\\s")));
    const std::size_t pixels = std::stoul(header[1]) * std::stoul(header[2]);
    // The pattern takes in the one whitespace character after 255, so its length is the offset of
    // the first pixel byte.
    const std::size_t start = static_cast<std::size_t>(header.length(0));
    ASSERT_EQ(a.size(), start + 3 * pixels);
    // A pixel counts when its three channels are not equal, which leaves out white paper, black
    // text and its grey edges. Page two's 0.2 0.2 0.8 has equal red and green but a different
    // blue, so it counts; its 100 point square covers about 69 x 69 pixels at 50 dpi, far above
    // the limit of 500.
    std::size_t coloured = 0;
    for (std::size_t i = start; i + 2 < a.size(); i += 3)
      if (!(a[i] == a[i + 1] && a[i + 1] == a[i + 2])) ++coloured;
    EXPECT_GT(coloured, 500u) << "page " << page;
  }
}

// A written file together with the key it was encrypted with, as hex digits to compare with the
// key qpdf reports.
struct Encrypted {
  std::string file;
  std::string key_hex;
};

// Writes a protected one-page document for the given key length. The passwords, title and text are
// repeated as literals in the test that reads the file, so both places have to change together.
Encrypted WriteEncrypted(const test::TempDir& dir, TPDFKeyLength length) {
  TPDFDocument doc;
  const std::string name = dir.file(length == TPDFKeyLength::kl128 ? "secret128.pdf" : "secret40.pdf");
  doc.SetFileName(name);
  doc.SetProtectionEnabled(true);
  doc.SetProtectionKeyLength(length);
  doc.SetProtectionOptions(coPrint);
  doc.SetUserPassword("user pw");
  doc.SetOwnerPassword("owner");
  // Pairs the long key with compressed streams and the short one with plain streams, so that
  // encryption is tried on both kinds.
  doc.SetCompression(length == TPDFKeyLength::kl128 ? TCompressionType::ctFlate : TCompressionType::ctNone);
  doc.DocumentInfo().Title = "Secret (title)";
  doc.BeginDoc();
  test::PutText(doc, "Confidential report text", 72, 700);
  doc.CurrentPage->Rectangle(72, 72, 300, 100);
  doc.CurrentPage->Stroke();
  // The key length in bytes: 128 / 8 = 16 and 40 / 8 = 5. Just that many bytes of the key are
  // compared.
  const std::size_t n = length == TPDFKeyLength::kl128 ? 16 : 5;
  // Taken before EndDoc, while the document that uses the key is still open.
  Encrypted e{name, core::to_hex(doc.FileKey().data(), n)};
  doc.EndDoc();
  return e;
}

TEST(Interop, EncryptedFilesOpenOnlyWithThePassword) {
  REQUIRE_TOOL("qpdf");
  REQUIRE_TOOL("pdftotext");
  test::TempDir dir;
  for (auto length : {TPDFKeyLength::kl40, TPDFKeyLength::kl128}) {
    const Encrypted e = WriteEncrypted(dir, length);
    const bool is128 = length == TPDFKeyLength::kl128;
    // The password contains a space and has to stay quoted for the shell.
    const auto show = RunTool("qpdf --show-encryption --show-encryption-key --password='user pw' " + Quote(e.file));
    ASSERT_EQ(show.status, 0) << show.output;
    EXPECT_TRUE(std::regex_search(show.output, std::regex(is128 ? "R = 3" : "R = 2"))) << show.output;
    // Printing is the one permission granted, bit value 4. For 40 bits the other permission bits
    // are clear and the upper ones set: -64 + 4 = -60. Revision 3 has four more permission bits,
    // worth 3840 together, and they are clear too: -60 - 3840 = -3900.
    EXPECT_TRUE(std::regex_search(show.output, std::regex(is128 ? "P = -3900" : "P = -60"))) << show.output;
    // qpdf works the key out from the password and the file's entries, so equality shows that the
    // key derivation agrees, not merely that the file opens.
    EXPECT_NE(show.output.find("Encryption key = " + e.key_hex + "\n"), std::string::npos)
        << "expected key " << e.key_hex << "\n"
        << show.output;
    // The owner password opens it too.
    const auto owner = RunTool("qpdf --check --password=owner " + Quote(e.file));
    EXPECT_EQ(owner.status, 0) << owner.output;
    const auto check = RunTool("qpdf --check --password='user pw' " + Quote(e.file));
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
    // 0 means that a password is needed.
    EXPECT_EQ(RunTool("qpdf --requires-password " + Quote(e.file)).status, 0);
    const auto text = RunTool("pdftotext -upw 'user pw' " + Quote(e.file) + " -");
    EXPECT_EQ(text.status, 0) << text.output;
    EXPECT_NE(text.output.find("Confidential report text"), std::string::npos) << text.output;
    // Without a password the tool has to fail, and the text must not show up in its output either.
    const auto refused = RunTool("pdftotext " + Quote(e.file) + " -");
    EXPECT_NE(refused.status, 0) << refused.output;
    EXPECT_EQ(refused.output.find("Confidential report text"), std::string::npos);
    const auto wrong = RunTool("pdftotext -upw nope " + Quote(e.file) + " -");
    EXPECT_NE(wrong.status, 0);
    // pdfinfo is optional here: without it the title and encryption checks are left out, while the
    // rest of the test still runs. The brackets in the title show that an encrypted string is read
    // back intact.
    if (core::testing::PeerToolPresent("pdfinfo")) {
      const auto info = RunTool("pdfinfo -upw 'user pw' " + Quote(e.file));
      EXPECT_TRUE(std::regex_search(info.output, std::regex("Title: +Secret \\(title\\)\n"))) << info.output;
      EXPECT_TRUE(std::regex_search(info.output, std::regex("Encrypted: +yes"))) << info.output;
    }
  }
}

TEST(Interop, ImagesRotationAndCatalogOptionsStayValid) {
  REQUIRE_TOOL("qpdf");
  REQUIRE_TOOL("pdfinfo");
  test::TempDir dir;
  const std::string file = dir.file("options.pdf");
  TPDFDocument doc;
  doc.SetFileName(file);
  doc.SetVersion(TPDFVersion::v15);
  doc.SetPageLayout(TPageLayout::plOneColumn);
  doc.SetPageMode(TPageMode::pmUseThumbs);
  doc.ViewerPreferences = vpHideToolBar | vpFitWindow;
  // No password is set, so the tools below open the file without one although it is encrypted.
  doc.SetProtectionEnabled(true);
  doc.SetProtectionKeyLength(TPDFKeyLength::kl128);
  doc.BeginDoc();
  const int gray = doc.AddImage(std::make_unique<test::PixelImage>(true));
  const int colour = doc.AddImage(std::make_unique<test::PixelImage>(false));
  // Preset and orientation together give the 792 x 612 page expected below, and rotation 3 is
  // reported as 3 x 90 = 270 degrees.
  doc.CurrentPage->SetSizePreset(1);
  doc.CurrentPage->SetOrientation(1);
  doc.CurrentPage->SetRotation(3);
  doc.CurrentPage->DrawImage(gray, 10, 10, 100, 100, 0);
  doc.CurrentPage->DrawImage(colour, 200, 10, 100, 50, 30);
  // The new page starts from the defaults again: pdfinfo must report 595 x 842 for it, not the
  // size of page one.
  doc.NewPage();
  doc.CurrentPage->DrawImage(colour, 10, 10, 20, 20, 0);
  // doc lives until the end of the test, so the tools read what EndDoc has written, without help
  // from the destructor.
  doc.EndDoc();
  const auto check = RunTool("qpdf --check " + Quote(file));
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
  // Given a page range, pdfinfo reports size and rotation page by page, which the patterns with
  // "Page +1" and "Page +2" rely on.
  const auto info = RunTool("pdfinfo -f 1 -l 2 " + Quote(file));
  EXPECT_TRUE(std::regex_search(info.output, std::regex("Page +1 size: +792 x 612 pts"))) << info.output;
  EXPECT_TRUE(std::regex_search(info.output, std::regex("Page +1 rot: +270"))) << info.output;
  EXPECT_TRUE(std::regex_search(info.output, std::regex("Page +2 size: +595 x 842 pts"))) << info.output;
  EXPECT_TRUE(std::regex_search(info.output, std::regex("PDF version: +1.5"))) << info.output;
  const auto json = RunTool("qpdf --json --json-key=pages " + Quote(file), false);
  ASSERT_EQ(json.status, 0) << json.output;
  // Two images on page one, the colour one again on page two: three image uses, two objects.
  const std::regex use("\"name\": \"/Im([01])\"");
  std::vector<std::string> names;
  // Matches come in the order of the text, so the list compares page one's images first and page
  // two's after them.
  for (auto it = std::sregex_iterator(json.output.begin(), json.output.end(), use); it != std::sregex_iterator(); ++it)
    names.push_back((*it)[1]);
  EXPECT_EQ(names, (std::vector<std::string>{"0", "1", "1"})) << json.output;
}

TEST(Interop, OnePassAndManyPagesStayValid) {
  REQUIRE_TOOL("qpdf");
  REQUIRE_TOOL("pdfinfo");
  test::TempDir dir;
  TPDFDocument doc;
  doc.SetFileName(dir.file("onepass.pdf"));
  doc.SetOnePass(true);
  doc.SetCompression(TCompressionType::ctFlate);
  doc.SetProtectionEnabled(true);
  doc.BeginDoc();
  // BeginDoc has already opened the first page, so NewPage is called 59 times for 60 pages.
  for (int i = 0; i < 60; ++i) {
    test::PutText(doc, "Page " + std::to_string(i + 1), 72, 700);
    for (int row = 0; row < 40; ++row) {
      doc.CurrentPage->SaveState();
      doc.CurrentPage->NewPath();
      // Rows are 15 units high and share their edges: row 0 spans 88 to 103, row 1 103 to 118, and
      // row 39 ends at 688.
      doc.CurrentPage->Rectangle(57, 88 + 15 * row, 537, 103 + 15 * row);
      doc.CurrentPage->ClosePath();
      doc.CurrentPage->Stroke();
    }
    if (i + 1 < 60) doc.NewPage();
  }
  doc.EndDoc();
  const auto check = RunTool("qpdf --check " + Quote(dir.file("onepass.pdf")));
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
  const auto info = RunTool("pdfinfo " + Quote(dir.file("onepass.pdf")));
  EXPECT_TRUE(std::regex_search(info.output, std::regex("Pages: +60\n"))) << info.output;
  // Extracting page 60 alone shows that the last page is reachable and carries its own text, which
  // the page count cannot tell.
  const auto text = RunTool("pdftotext -f 60 -l 60 " + Quote(dir.file("onepass.pdf")) + " -");
  EXPECT_NE(text.output.find("Page 60"), std::string::npos) << text.output;
}

}  // namespace
}  // namespace pdf
