// Images: encoding kinds, the fax coder's bit output, refusals, and the image object as written.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/strings.h"
#include "pdf/ccitt.h"
#include "pdf/document.h"
#include "pdf/errors.h"
#include "pdf/image.h"
#include "pdf/page.h"
#include "pdf/tests/test_util.h"

namespace pdf {
namespace {

using platform::gdi::Bitmap;
using platform::gdi::PixelFormat;

// BytesPerRow comes from the width alone and is not compared with the rows given. Rows(16,
// {{0xFF}}) therefore states two bytes per row but holds one, which the refusal test makes use of.
TMonoBits Rows(int width, std::vector<std::vector<std::uint8_t>> rows) {
  TMonoBits m;
  m.Width = width;
  m.Height = static_cast<int>(rows.size());
  m.BytesPerRow = (width + 7) / 8;
  for (auto& r : rows) m.Bits.insert(m.Bits.end(), r.begin(), r.end());
  return m;
}

// The loop variable is unsigned so that a byte such as 0xB6 prints as B6 and is not widened as a
// negative number.
std::string Hex(const std::string& s) {
  std::string out;
  for (unsigned char c : s) out += core::format("%02X", c);
  return out;
}

// Bit strings worked out by hand from the T.4/T.6 code tables; the input bits are "set" = white, so
// 0x00 bytes are black pixels.
TEST(CCITTTest, CodesWorkedByHand) {
  // In these cases mode 0 is one-dimensional coding, 1 is two-dimensional Group 3 and 2 is Group
  // 4. The expected hex includes the zero bits that fill the last byte.
  struct Case {
    const char* name;
    int mode;
    TMonoBits bits;
    const char* hex;
  } cases[] = {
      // White run 8 = 10011, padded: 1001 1000.
      {"1-D white row", 0, Rows(8, {{0xFF}}), "98"},
      // White 0 (00110101), black 8 (000101): 0011 0101 0001 01|00.
      {"1-D black row", 0, Rows(8, {{0x00}}), "3514"},
      // Black 4 then white 4: white 0 (00110101), black 4 (011), white 4 (1011).
      {"1-D black then white", 0, Rows(8, {{0x0F}}), "3576"},
      // White 4 then black 4: white 4 (1011), black 4 (011): 1011 011|0.
      {"1-D white then black", 0, Rows(8, {{0xF0}}), "B6"},
      // A black run that begins inside one byte and ends inside the next: white 4 (1011), black 8
      // (000101), white 4 (1011): 1011 0001 0110 11|00.
      {"1-D black run across a byte", 0, Rows(16, {{0xF0, 0x0F}}), "B16C"},
      // A white run across a byte: white 0 (00110101), black 4 (011), white 8 (10011), black 4 (011):
      // 0011 0101 0111 0011 011|0 0000.
      {"1-D white run across a byte", 0, Rows(16, {{0x0F, 0xF0}}), "357360"},
      // V0, then EOFB (two EOL codes): 1 000000000001 000000000001.
      {"G4 white row", 2, Rows(8, {{0xFF}}), "80080080"},
      // EOL, tag 0, V0: 000000000001 0 1 -> 0000 0000 0001 01|00.
      {"G3 2-D white row", 1, Rows(8, {{0xFF}}), "0014"},
      // Against a white reference: horizontal mode, white 0, black 8, then EOFB.
      {"G4 black row", 2, Rows(8, {{0x00}}), "26A280080080"},
  };
  // The last case in bits: 001 for horizontal mode, 00110101 for white 0, 000101 for black 8, then
  // twice 000000000001. These 41 bits, filled up to 48, read 26 A2 80 08 00 80.
  for (const Case& c : cases) {
    std::string out;
    EncodeCCITT(c.bits, out, c.mode);
    EXPECT_EQ(Hex(out), c.hex) << c.name;
  }
}

TEST(CCITTTest, RefusesMissingStreamAndColourPictures) {
  TMonoBits colour;
  // Valid is the mark of a usable black and white picture; clearing it stands for a colour source.
  colour.Valid = false;
  std::string out;
  try {
    TCCITTCompression(&out, 2).Encode(colour);
    // FAIL() records the failure and returns from the test without throwing, so the handler below
    // sees nothing but the coder's own error.
    FAIL();
  } catch (const core::Error& e) {
    EXPECT_STREQ(e.what(), "Not b/w image.");
  }
  try {
    TCCITTCompression(nullptr, 2).Encode(Rows(8, {{0xFF}}));
    FAIL();
  } catch (const core::Error& e) {
    EXPECT_STREQ(e.what(), "Not set output stream.");
  }
  // Stated rows longer than the data are refused instead of read past the end.
  TMonoBits short_data = Rows(16, {{0xFF}});
  EXPECT_THROW(TCCITTCompression(&out, 0).Encode(short_data), core::Error);
  // A picture without rows writes nothing at all, not even the end marker of mode 2. As out is
  // shared with the refused calls above, the check also shows that they left no bytes behind.
  TMonoBits empty;
  TCCITTCompression(&out, 2).Encode(empty);
  EXPECT_TRUE(out.empty());
}

// Each pixel is black with a chance of about one in three on a white ground. The same seed gives
// the same picture, and black_is_1 changes only which palette index stands for black.
Bitmap MonoBitmap(int w, int h, bool black_is_1, unsigned seed) {
  Bitmap b(w, h, PixelFormat::k1bit, platform::gdi::kWhitePixel);
  if (black_is_1) b.set_palette({platform::gdi::kWhitePixel, platform::gdi::kBlackPixel});
  std::mt19937 gen(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (gen() % 3 == 0) b.set_pixel(x, y, platform::gdi::kBlackPixel);
  return b;
}

class ImageDocTest : public ::testing::Test {
protected:
  // The document is written to a string, so that tests can search the bytes of the finished file
  // in out.
  void SetUp() override {
    doc.SetOutputStream(&out);
    doc.BeginDoc();
  }
  // Several tests never call EndDoc. The open document is aborted here, while out still exists:
  // members are destroyed in reverse order, so out goes before the document that writes to it.
  void TearDown() override {
    if (doc.Generating()) doc.Abort();
  }
  TPDFDocument doc;
  std::string out;
};

TEST_F(ImageDocTest, RefusalsCarryTheirMessages) {
  // Two accepted images for the cases to point at: plain lacks the mask flag and mask has it. The
  // index 99 used below stays out of bounds only while the document holds fewer images than that.
  const int plain = AddImage(doc, TPDFGraphic::FromBitmap(Bitmap(4, 4, PixelFormat::k24bit)), ikDeflate);
  const int mask = AddImage(doc, TPDFGraphic::FromBitmap(Bitmap(4, 4, PixelFormat::k24bit)), ikDeflate, -1, true);
  const std::string jpeg = EncodeJpeg(Bitmap(4, 4, PixelFormat::k24bit, 0x336699), 80);
  struct Case {
    const char* message;
    std::function<void()> add;
  } cases[] = {
      {"Mask Image cannot have mask",
       [&] { AddImage(doc, TPDFGraphic::FromBitmap(Bitmap(2, 2)), ikDeflate, -1, true, mask); }},
      {"Unknow Mask Image. Out of bound.",
       [&] { AddImage(doc, TPDFGraphic::FromBitmap(Bitmap(2, 2)), ikDeflate, -1, false, 99); }},
      {"Mask Image not marked as \"Mask Image\".",
       [&] { AddImage(doc, TPDFGraphic::FromBitmap(Bitmap(2, 2)), ikDeflate, -1, false, plain); }},
      {"Create Mask available only for bitmap images",
       [&] { AddImage(doc, TPDFGraphic::FromJpeg(jpeg), ikJPEG, -1, true); }},
      {"Not valid image.", [&] { AddImage(doc, TPDFGraphic{}, ikDeflate); }},
      {"CCITT compression work only for bitmap", [&] { AddImage(doc, TPDFGraphic::FromJpeg(jpeg), ikCCITT4); }},
      {"Cannot compress not monochrome image via CCITT",
       [&] { AddImage(doc, TPDFGraphic::FromBitmap(Bitmap(2, 2, PixelFormat::k24bit)), ikCCITT4); }},
  };
  for (const Case& c : cases) {
    // A refusal must leave the image list as it was, so the count is taken again before each case.
    const int before = doc.Images().Count();
    try {
      c.add();
      // Unlike FAIL(), this does not return, so the remaining cases still run after one that
      // failed to throw.
      ADD_FAILURE() << c.message;
    } catch (const core::Error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(doc.Images().Count(), before) << c.message;
  }
}

TEST_F(ImageDocTest, BadJpegDataIsAClearError) {
  std::string jpeg = EncodeJpeg(Bitmap(8, 8, PixelFormat::k24bit, 0x808080), 80);
  // Twenty bytes keep the start of the file but end before any pixel data.
  std::string truncated = jpeg.substr(0, 20);
  EXPECT_THROW(AddImage(doc, TPDFGraphic::FromJpeg(truncated), ikDeflate), core::Error);
  EXPECT_THROW(AddImage(doc, TPDFGraphic::FromJpeg("not a jpeg"), ikJPEG), core::Error);
  // A header that claims 60000 x 60000 pixels is refused before its pixels are allocated.
  std::string huge = jpeg;
  // FF C0 starts the baseline frame header: two bytes of marker, two of length and one of
  // precision. The height is thus at offsets 5 and 6 and the width at 7 and 8, high byte first,
  // and EA 60 is 60000.
  const auto sof = huge.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  huge[sof + 5] = '\xEA';
  huge[sof + 6] = '\x60';
  huge[sof + 7] = '\xEA';
  huge[sof + 8] = '\x60';
  EXPECT_THROW(AddImage(doc, TPDFGraphic::FromJpeg(huge), ikDeflate), core::Error);
  // None of the three refused pictures may remain in the document.
  EXPECT_EQ(doc.Images().Count(), 0);
}

TEST_F(ImageDocTest, ImageObjectsAsWritten) {
  // Drawn with the palette in which index 1 is black; this is what BlackIs1 and the /BlackIs1
  // entry are checked against further down.
  const Bitmap mono = MonoBitmap(19, 7, true, 1);
  const int fax = AddImage(doc, TPDFGraphic::FromBitmap(mono), ikCCITT4);
  Bitmap picture(6, 5, PixelFormat::k24bit, 0x00FF00);
  picture.set_pixel(0, 4, 0xFF0000);
  // The colour argument 0xFF0000 matches the single pixel set above. The result is used as the
  // mask of the next image and is never drawn by itself.
  const int mask = AddImage(doc, TPDFGraphic::FromBitmap(picture), ikDeflate, 0xFF0000, true);
  const int masked = AddImage(doc, TPDFGraphic::FromBitmap(picture), ikDeflate, -1, false, mask);
  auto* fax_image = dynamic_cast<TPDFBitmapImage*>(doc.Images().Items(fax));
  ASSERT_NE(fax_image, nullptr);
  EXPECT_TRUE(fax_image->BlackIs1);
  // The resource name carries the index: fax is 0, mask is 1 and this image is 2.
  EXPECT_EQ(doc.Images().Items(masked)->ResourceName, "Im2");
  // Drawn on two pages: written once, before the first page that uses it.
  doc.CurrentPage->DrawImage(masked, 10, 10, 60, 50, 0);
  doc.CurrentPage->DrawImage(fax, 10, 100, 19, 7, 0);
  doc.NewPage();
  doc.CurrentPage->DrawImage(masked, 10, 10, 60, 50, 0);
  doc.EndDoc();
  std::size_t pos = 0, count = 0;
  while ((pos = out.find("/Subtype /Image", pos)) != std::string::npos) ++count, ++pos;
  // Three objects, for fax, mask and masked, although masked is drawn on both pages. The mask is
  // among them because masked refers to it.
  EXPECT_EQ(count, 3u);
  EXPECT_NE(out.find("/DecodeParms [<</K -1 /Columns 19 /Rows 7/BlackIs1 true>>]"), std::string::npos);
  // "/Mask " does not match inside "/ImageMask true", as the slash has to stand directly before
  // the word. The two searches therefore find the mask's own dictionary and the reference to it.
  const auto mask_at = out.find("/ImageMask true");
  const auto masked_at = out.find("/Mask ");
  ASSERT_NE(mask_at, std::string::npos);
  ASSERT_NE(masked_at, std::string::npos);
  EXPECT_LT(mask_at, masked_at);
  // Searches back from the mask's dictionary to its object header and then to the start of that
  // line. For a header "12 0 obj" the number cut out is 12, and the other image must then contain
  // "/Mask 12 0 R".
  const auto mask_obj = out.rfind(" 0 obj", mask_at);
  const auto mask_num = out.rfind("\n", mask_obj) + 1;
  EXPECT_NE(out.find("/Mask " + out.substr(mask_num, mask_obj - mask_num) + " 0 R"), std::string::npos);
  const auto mask_dict = out.substr(mask_num, masked_at - mask_num);
  EXPECT_NE(mask_dict.find("/ColorSpace /DeviceGray"), std::string::npos);
  EXPECT_NE(mask_dict.find("/BitsPerComponent 1"), std::string::npos);
  // The mask was added as ikDeflate from a 24-bit picture, yet it is expected as one-bit gray with
  // Group 4 fax coding, which a negative K stands for.
  EXPECT_NE(mask_dict.find("/K -1"), std::string::npos);
}

// Crosses the sources with the kinds: JPEG data added as ikDeflate becomes an image with 8 bits
// per component, and a bitmap added as ikJPEG must hold data that ReadJpegInfo can parse.
TEST_F(ImageDocTest, KindDecidesTheEncodingNotTheSource) {
  const Bitmap colour(5, 3, PixelFormat::k24bit, 0x123456);
  const std::string jpeg = EncodeJpeg(colour, 90);
  const int a = AddImage(doc, TPDFGraphic::FromJpeg(jpeg), ikDeflate);
  const int b = AddImage(doc, TPDFGraphic::FromBitmap(colour), ikJPEG);
  auto* ia = dynamic_cast<TPDFBitmapImage*>(doc.Images().Items(a));
  auto* ib = dynamic_cast<TPDFBitmapImage*>(doc.Images().Items(b));
  EXPECT_EQ(ia->ImageKind, ikDeflate);
  EXPECT_EQ(ia->BitsPerComponent, 8);
  EXPECT_EQ(ReadJpegInfo(ib->Data()).Width, 5);
  EXPECT_FALSE(ReadJpegInfo(ib->Data()).Progressive);
  EXPECT_EQ(ReadJpegInfo(ib->Data()).Components, 3);  // colour in, colour data, as its colour space says
  // A grayscale JPEG stays gray.
  const int g = AddImage(doc, TPDFGraphic::FromJpeg(EncodeJpeg(colour, 80, true)), ikJPEG);
  // Both images have the kind ikJPEG. Only the one encoded with the gray flag reports Grayscale,
  // so the answer depends on the JPEG data and not on the kind.
  EXPECT_TRUE(doc.Images().Items(g)->Grayscale);
  EXPECT_FALSE(ib->Grayscale);
}

}  // namespace
}  // namespace pdf
