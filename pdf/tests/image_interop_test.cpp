// Images read back by poppler: fax, deflated and JPEG pictures decode to the pixels they were made
// from; qpdf and ghostscript accept the files.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "core/strings.h"
#include "core/testing/require_tool.h"
#include "pdf/document.h"
#include "pdf/image.h"
#include "pdf/page.h"
#include "pdf/tests/test_util.h"

namespace pdf {
namespace {

using platform::gdi::Bitmap;
using platform::gdi::PixelFormat;
using test::Quote;
using test::RunTool;

// A netpbm file (P4 or P6) as pixels 0x00RRGGBB.
Bitmap ReadPnm(const std::string& data) {
  std::istringstream in(data);
  std::string magic;
  int w = 0, h = 0, max = 1;
  in >> magic >> w >> h;
  // Only P6 has a maximum sample value after the size. Reading one from a P4 header would take
  // bytes of the bitmap.
  if (magic == "P6") in >> max;
  // Exactly one whitespace byte separates the header from the pixels. Skipping more would lose
  // pixel bytes that happen to look like spaces or line ends.
  in.get();
  Bitmap b(w, h, PixelFormat::k24bit);
  if (magic == "P4") {
    // P4 rows are padded to whole bytes: a width of 2701 takes 2708 / 8 = 338 bytes.
    const int bpr = (w + 7) / 8;
    std::string row(static_cast<std::size_t>(bpr), '\0');
    for (int y = 0; y < h; ++y) {
      in.read(row.data(), bpr);
      // The leftmost pixel is the highest bit and a set bit is black. For x = 10 the test is byte
      // 1 with mask 0x80 >> 2 = 0x20.
      for (int x = 0; x < w; ++x)
        b.set_pixel(
            x, y,
            (static_cast<unsigned char>(row[static_cast<std::size_t>(x / 8)]) & (0x80 >> (x % 8))) ? 0 : 0xFFFFFF);
    }
  } else {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        unsigned char rgb[3];
        in.read(reinterpret_cast<char*>(rgb), 3);
        b.set_pixel(x, y, (rgb[0] << 16) | (rgb[1] << 8) | rgb[2]);
      }
  }
  return b;
}

// Long white and black runs (beyond the 2560 makeup code), short runs and random noise.
Bitmap FaxPicture(bool black_is_1) {
  // 2701 is 337 * 8 + 5, so the last byte of a row holds five pixels and three bits of padding,
  // which must not turn up as pixels.
  const int w = 2701, h = 24;
  Bitmap b(w, h, PixelFormat::k1bit, platform::gdi::kWhitePixel);
  // Swaps which index means black while the drawn colours stay the same, so both palettes must
  // decode to the same picture.
  if (black_is_1) b.set_palette({platform::gdi::kWhitePixel, platform::gdi::kBlackPixel});
  // The fixed seed gives the same noise on every call, so the fax kinds are compared on equal
  // input.
  std::mt19937 gen(7);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      bool black = false;
      // Rows 1 and 3 are black over the full width. The next branch draws a black run of 2690 - 30
      // = 2660 pixels, and the stripes are 9 pixels wide in row 8 and grow to 16 in row 15.
      if (y < 4) black = (y % 2 == 1);                  // whole rows
      else if (y < 8) black = x >= 30 && x < 2690;      // one long run
      else if (y < 16) black = (x / (1 + y)) % 2 == 0;  // regular stripes
      else black = gen() % 4 == 0;                      // noise
      if (black) b.set_pixel(x, y, platform::gdi::kBlackPixel);
    }
  }
  return b;
}

// The largest red is 36 * 7 = 252 and the largest green 22 * 11 = 242, so neither spills into the
// next channel; x * y can reach 792 and is masked. A row is 37 * 3 = 111 bytes, not a multiple of
// four.
Bitmap ColourPicture() {
  Bitmap b(37, 23, PixelFormat::k24bit);
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x) b.set_pixel(x, y, ((x * 7) << 16) | ((y * 11) << 8) | ((x * y) & 0xFF));
  return b;
}

TEST(ImageInteropTest, PicturesDecodeToTheirPixels) {
  REQUIRE_TOOL("pdfimages");
  REQUIRE_TOOL("qpdf");
  test::TempDir dir;
  const std::string file = dir.file("images.pdf");
  TPDFDocument doc;
  doc.SetFileName(file);
  doc.BeginDoc();
  // type is the text expected in the enc column of pdfimages, not in its own type column.
  struct Expect {
    Bitmap picture;
    int kind;
    const char* type;
  };
  std::vector<Expect> expects = {
      {FaxPicture(false), ikCCITT3, "ccitt"}, {FaxPicture(false), ikCCITT32d, "ccitt"},
      {FaxPicture(false), ikCCITT4, "ccitt"}, {FaxPicture(true), ikCCITT4, "ccitt"},
      {ColourPicture(), ikDeflate, "image"},
  };
  double y = 20;
  // The order of this list is the order in which the images are added, and the later checks match
  // listed rows and extracted files by the same position. The JPEG comes last, at y = 20 + 5 * 50
  // = 270.
  for (const Expect& e : expects) {
    const int index = AddImage(doc, TPDFGraphic::FromBitmap(e.picture), e.kind);
    doc.CurrentPage->DrawImage(index, 20, y, 500, 40, 0);
    y += 50;
  }
  const std::string jpeg = EncodeJpeg(ColourPicture(), 85);
  const int jpeg_index = AddImage(doc, TPDFGraphic::FromJpeg(jpeg), ikJPEG);
  doc.CurrentPage->DrawImage(jpeg_index, 20, y, 74, 46, 0);
  doc.EndDoc();

  const auto check = RunTool("qpdf --check " + Quote(file));
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;

  const auto list = RunTool("pdfimages -list " + Quote(file));
  ASSERT_EQ(list.status, 0) << list.output;
  std::istringstream lines(list.output);
  std::string line;
  // Two lines are dropped first, the headings and the dashes under them.
  std::getline(lines, line);
  std::getline(lines, line);
  // Runs one past the list on purpose: the extra row is the JPEG added after the others.
  for (std::size_t i = 0; i <= expects.size(); ++i) {
    ASSERT_TRUE(std::getline(lines, line)) << list.output;
    std::istringstream f(line);
    std::string page, num, type, width, height, color, comp, bpc, enc;
    f >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc;
    if (i < expects.size()) {
      EXPECT_EQ(enc, expects[i].type) << line;
      EXPECT_EQ(width, std::to_string(expects[i].picture.width())) << line;
      // Relies on the fax kinds being numbered from ikCCITT3 upwards, with ikDeflate below them.
      // The choice between .pbm and .ppm further down rests on the same order.
      EXPECT_EQ(bpc, expects[i].kind >= ikCCITT3 ? "1" : "8") << line;
    } else {
      EXPECT_EQ(enc, "jpeg") << line;
    }
  }

  // With -j pdfimages saves JPEG data as .jpg and the other pictures as .pbm or .ppm, numbered
  // from 000.
  const auto extracted = RunTool("pdfimages -j " + Quote(file) + " " + Quote(dir.file("x")));
  ASSERT_EQ(extracted.status, 0) << extracted.output;
  for (std::size_t i = 0; i < expects.size(); ++i) {
    const std::string ext = expects[i].kind >= ikCCITT3 ? ".pbm" : ".ppm";
    const Bitmap got = ReadPnm(test::ReadFile(dir.file(core::format("x-%03d", static_cast<int>(i)) + ext)));
    Bitmap want = expects[i].picture;
    // ReadPnm returns 24-bit bitmaps, so the one-bit originals are converted before they are
    // compared.
    want.set_format(PixelFormat::k24bit);
    EXPECT_TRUE(got == want) << "image " << i << " differs";
  }
  // The JPEG data goes into the file unchanged.
  EXPECT_EQ(test::ReadFile(dir.file(core::format("x-%03d.jpg", static_cast<int>(expects.size())))), jpeg);

  // Ghostscript is used only where it is installed. The two stop options make it end with a
  // failure on an error or a warning in the file, so its status is enough to judge by.
  if (core::testing::PeerToolPresent("gs")) {
    const auto gs =
        RunTool("gs -q -dNOPAUSE -dBATCH -dPDFSTOPONERROR -dPDFSTOPONWARNING -sDEVICE=nullpage " + Quote(file));
    EXPECT_EQ(gs.status, 0) << gs.output;
  }
}

}  // namespace
}  // namespace pdf
