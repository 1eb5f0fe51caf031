// The metafile player's bitmap records: device-independent bits read into a bitmap, block
// transfers with their raster operations, and the bitmap placed on the page as an image.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "pdf/document.h"
#include "pdf/image.h"
#include "pdf/metafile_player_internal.h"

namespace pdf {

using gdi::Bitmap;
using gdi::Pixel;
using gdi::PixelFormat;

namespace {

// Bit k of the code is the result for one combination of inputs: pattern in bit 2 of k, source in
// bit 1, destination in bit 0. Each set bit adds its combination to all pixel bits at once. Code
// 0xCC has bits 2, 3, 6 and 7, exactly those with a source of one, so it returns s.
Pixel Rop3(unsigned code, Pixel p, Pixel s, Pixel d) {
  Pixel r = 0;
  for (unsigned k = 0; k < 8; ++k)
    if (code & (1u << k)) r |= ((k & 4) ? p : ~p) & ((k & 2) ? s : ~s) & ((k & 1) ? d : ~d);
  // The complements also set the top byte, which is not part of a colour.
  return r & 0xFFFFFF;
}

// The part of the source area that lies inside the bitmap: a record's sizes never make the copy
// bigger than the bits it carries.
Bitmap Crop(const Bitmap& src, int x, int y, int w, int h) {
  // The sums are taken in 64 bits, as x + w from a record can exceed an int. With x = -5, w = 20
  // and a source 10 wide, columns 0 to 10 remain. A negative size ends in the error below.
  const long long x0 = std::max<long long>(x, 0), y0 = std::max<long long>(y, 0);
  const long long x1 = std::min<long long>(static_cast<long long>(x) + w, src.width());
  const long long y1 = std::min<long long>(static_cast<long long>(y) + h, src.height());
  if (x1 <= x0 || y1 <= y0) throw core::Error("Empty bitmap area");
  const int cw = static_cast<int>(x1 - x0), ch = static_cast<int>(y1 - y0);
  // A monochrome source stays monochrome, so the palette copied next keeps its meaning.
  Bitmap out(cw, ch, src.monochrome() ? PixelFormat::k1bit : PixelFormat::k24bit, gdi::kWhitePixel);
  out.set_palette(src.palette());
  for (int yy = 0; yy < ch; ++yy)
    for (int xx = 0; xx < cw; ++xx)
      out.set_pixel(xx, yy, src.pixel(static_cast<int>(x0) + xx, static_cast<int>(y0) + yy));
  return out;
}

// Applies a raster operation against a white destination with the brush as pattern.
void ApplyRop(Bitmap& b, std::uint32_t rop, std::uint32_t brush) {
  // The operation's index lies in bits 16 to 23. SRCCOPY, 0x00CC0020, gives 0xCC and leaves the
  // bitmap untouched.
  const unsigned code = (rop >> 16) & 0xFF;
  if (code == 0xCC) return;
  // A colour reference has red in its low byte, while a pixel has it in bits 16 to 23.
  const Pixel p = gdi::pixel_from_colorref(brush);
  for (int y = 0; y < b.height(); ++y) {
    Pixel* row = b.scan_line(y);
    // With every destination bit one, SRCINVERT (0x66) inverts the source, SRCAND (0x88) leaves it
    // as it is and SRCPAINT (0xEE) turns it white.
    for (int x = 0; x < b.width(); ++x) row[x] = Rop3(code, p, row[x], gdi::kWhitePixel);
  }
  // The operation may have written the brush colour or inverted palette colours into the rows, so
  // a two-colour bitmap needs its format and palette set up again.
  if (b.monochrome()) {
    // Back to black and white.
    b.set_format(PixelFormat::k24bit);
    b.set_format(PixelFormat::k1bit);
    b.set_palette({gdi::kBlackPixel, gdi::kWhitePixel});
  }
}

// The raster operations a bit-block transfer is played with.
bool IsBitBltRop(std::uint32_t rop) {
  using namespace platform::gdi;
  static const std::uint32_t kAllowed[] = {BLACKNESS, NOTSRCERASE, NOTSRCCOPY, SRCERASE,   DSTINVERT,
                                           PATINVERT, SRCINVERT,   SRCAND,     MERGEPAINT, MERGECOPY,
                                           SRCCOPY,   SRCPAINT,    PATCOPY,    PATPAINT,   WHITENESS};
  // The whole 32-bit value must match, not just the index that ApplyRop uses.
  return std::find(std::begin(kAllowed), std::end(kAllowed), rop) != std::end(kAllowed);
}

// Blends the bitmap onto white with a constant alpha (0..255); the bits are read as colour only, so
// a per-pixel alpha channel does not take part.
void BlendOnWhite(Bitmap& b, unsigned constant) {
  // Adding 127 rounds to the nearest value. Alpha 255 returns c unchanged, alpha 0 gives 255, and
  // black at alpha 128 becomes (0 + 32385 + 127) / 255 = 127.
  auto blend = [constant](unsigned c) { return (c * constant + 255 * (255 - constant) + 127) / 255; };
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x) {
      const Pixel p = b.pixel(x, y);
      b.set_pixel(x, y, (blend((p >> 16) & 0xFF) << 16) | (blend((p >> 8) & 0xFF) << 8) | blend(p & 0xFF));
    }
}

}  // namespace

// --- bitmaps -----------------------------------------------------------------------------------

std::optional<Bitmap> TEMWParser::ReadDib(std::size_t record, std::size_t size, std::uint32_t off_bmi,
                                          std::uint32_t cb_bmi, std::uint32_t off_bits, std::uint32_t cb_bits,
                                          bool& mono) {
  // No value means that the record carries no bits, which is not an error: PlayBlit then fills
  // with the brush and PlayDibits draws nothing.
  if (cb_bmi == 0 || cb_bits == 0) return std::nullopt;
  // Each length is compared with what is left after its offset, so that no sum can wrap around.
  // The 40 bytes cover the header fields read below.
  if (off_bmi > size || cb_bmi > size - off_bmi || off_bits > size || cb_bits > size - off_bits || cb_bmi < 40)
    throw core::Error("Bitmap outside its record");
  const std::uint8_t* rec = data_.data() + record;
  core::ByteReader h(rec + off_bmi, cb_bmi);
  const std::uint32_t header = h.u32le();
  const std::int32_t width = h.i32le();
  const std::int32_t height = h.i32le();
  h.u16le();
  const int bpp = h.u16le();
  const std::uint32_t compression = h.u32le();
  h.skip(12);
  const std::uint32_t used = h.u32le();
  // A negative height marks rows stored from the top down. INT32_MIN is refused because it cannot
  // be negated for the row count.
  if (header < 40 || header > cb_bmi || width <= 0 || height == 0 || height == INT32_MIN)
    throw core::Error("Invalid bitmap");
  const int rows = height < 0 ? -height : height;
  // A page's picture has at most 2^26 pixels (an A4 page at 600 dpi has 35 million).
  if (!gdi::bitmap_size_allowed(width, rows) || static_cast<long long>(width) * rows > (1LL << 26))
    throw core::Error("Invalid bitmap size");
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) throw core::Error("Invalid bitmap");
  // Compression 0 is plain pixels; 3 is plain pixels too, but with the colour masks given in the
  // data.
  if (compression != 0 && !(compression == 3 && (bpp == 16 || bpp == 32))) throw core::Error("Unsupported bitmap");
  // Without masks of its own, a 16-bit pixel has five bits a channel and a 32-bit pixel has eight,
  // red highest in both.
  std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  if (bpp == 32) {
    masks[0] = 0xFF0000;
    masks[1] = 0xFF00;
    masks[2] = 0xFF;
  }
  std::vector<Pixel> palette;
  std::size_t table = header;
  if (compression == 3) {
    // A 40-byte header has no mask fields, so the three masks follow it and end at byte 52.
    if (header == 40) {
      if (cb_bmi < 52) throw core::Error("Invalid bitmap");
      for (int i = 0; i < 3; ++i) masks[i] = core::load_le32(rec + off_bmi + 40 + 4 * i);
      table = 52;
    } else {
      for (int i = 0; i < 3; ++i) masks[i] = core::load_le32(rec + off_bmi + 40 + 4 * i);
    }
  }
  if (bpp <= 8) {
    // A count of zero stands for the full table, 16 entries at 4 bits. A larger count than the
    // depth can index is cut down to that.
    std::uint32_t count = used != 0 ? used : (1u << bpp);
    if (count > (1u << bpp)) count = 1u << bpp;
    if (table > cb_bmi || (cb_bmi - table) / 4 < count) throw core::Error("Invalid bitmap palette");
    for (std::uint32_t i = 0; i < count; ++i)
      palette.push_back(core::load_le32(rec + off_bmi + table + 4 * i) & 0xFFFFFF);
  }
  // Rows are padded to whole 32-bit words: 10 pixels of 24 bits are 240 bits, so (240 + 31) / 32 =
  // 8 words or 32 bytes.
  const std::size_t stride = ((static_cast<std::size_t>(width) * static_cast<std::size_t>(bpp) + 31) / 32) * 4;
  // This one check covers all the row reads in the loops below, which do not test the length
  // again.
  if (stride * static_cast<std::size_t>(rows) > cb_bits) throw core::Error("Bitmap bits too short");
  mono = bpp == 1;
  Bitmap b(width, rows, mono ? PixelFormat::k1bit : PixelFormat::k24bit, gdi::kWhitePixel);
  // A missing first entry becomes black and a missing second one white, so both bit values have a
  // colour.
  if (mono) {
    while (palette.size() < 2) palette.push_back(palette.empty() ? gdi::kBlackPixel : gdi::kWhitePixel);
    b.set_palette(palette);
  }
  auto channel = [](std::uint32_t v, std::uint32_t mask) -> std::uint32_t {
    // The search for the lowest set bit would not end on an empty mask.
    if (mask == 0) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const std::uint32_t m = mask >> shift;
    // Scales the channel to 0..255 by its own maximum: under mask 0x7C00 the shift is 10 and m is
    // 31, so 31 gives 255 and 16 gives 131.
    return m == 0 ? 0 : ((v & mask) >> shift) * 255 / m;
  };
  const std::uint8_t* bits = rec + off_bits;
  for (int y = 0; y < rows; ++y) {
    // Bottom-up rows are turned over here: of three rows, y = 0 reads stored row 2. The result is
    // always top-down.
    const std::uint8_t* row = bits + stride * static_cast<std::size_t>(height < 0 ? y : rows - 1 - y);
    Pixel* out = b.scan_line(y);
    for (int x = 0; x < width; ++x) {
      Pixel p = 0;
      switch (bpp) {
        case 1:
        case 4:
        case 8: {
          const std::size_t bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(bpp);
          // The leftmost pixel sits in the highest bits. At 4 bits, x = 0 shifts by 4 and x = 1 by
          // 0.
          const unsigned index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
          // A palette may be shorter than the depth allows; an index beyond it is black.
          p = index < palette.size() ? palette[index] : 0;
          break;
        }
        case 16: {
          const std::uint32_t v = core::load_le16(row + 2 * x);
          p = (channel(v, masks[0]) << 16) | (channel(v, masks[1]) << 8) | channel(v, masks[2]);
          break;
        }
        case 24: p = (Pixel{row[3 * x + 2]} << 16) | (Pixel{row[3 * x + 1]} << 8) | row[3 * x]; break;
        default: {
          const std::uint32_t v = core::load_le32(row + 4 * x);
          p = (channel(v, masks[0]) << 16) | (channel(v, masks[1]) << 8) | channel(v, masks[2]);
          break;
        }
      }
      out[x] = p;
    }
  }
  return b;
}

// Two-colour bitmaps go to CCITT group 4 whatever the document's setting, which only chooses
// between JPEG and Deflate for the others.
void TEMWParser::PlaceImage(const Bitmap& bitmap, bool mono, double x, double y, double w, double h) {
  TPDFDocument& doc = page_.Document();
  const int kind = mono ? ikCCITT4 : (doc.EMFImageAsJpeg ? ikJPEG : ikDeflate);
  const int index = AddImage(doc, TPDFGraphic::FromBitmap(bitmap), kind);
  page_.DrawImage(index, x, y, w, h, 0);
}

// The bounds are in device units and include their last row and column, hence the scale without
// PageX and the added one: left 10 and right 19 are 10 units wide.
void TEMWParser::PlaceByBounds(const Bitmap& bitmap, bool mono, const gdi::RECT& b) {
  PlaceImage(bitmap, mono, b.left * ScaleX, b.top * ScaleY, (b.right - b.left + 1) * ScaleX,
             (b.bottom - b.top + 1) * ScaleY);
}

// A block transfer: the source bits placed as an image after the raster operation, or the brush
// filling the area when there are none.
void TEMWParser::PlayBlit(std::uint32_t type, core::ByteReader& r, std::size_t record, std::size_t size) {
  const gdi::RECT bounds = ReadRect(r);
  const std::int32_t xd = r.i32le(), yd = r.i32le(), cxd = r.i32le(), cyd = r.i32le();
  const std::uint32_t rop = r.u32le();
  const std::int32_t xs = r.i32le(), ys = r.i32le();
  r.skip(24 + 4 + 4);
  const std::uint32_t off_bmi = r.u32le(), cb_bmi = r.u32le(), off_bits = r.u32le(), cb_bits = r.u32le();
  // The plain and masked transfers do not stretch, so their source has the destination's size; the
  // other types carry their own size after the offsets.
  std::int32_t cxs = cxd, cys = cyd;
  if (type == gdi::EMR_STRETCHBLT || type == gdi::EMR_TRANSPARENTBLT || type == gdi::EMR_ALPHABLEND) {
    cxs = r.i32le();
    cys = r.i32le();
  }
  if (type == gdi::EMR_BITBLT && !IsBitBltRop(rop)) return;
  const bool was_text = text_mode_;
  // Leaving text mode brings back the brush as fill colour, which FillBlitArea relies on being
  // tracked.
  SetTextMode(false);
  bool mono = false;
  std::optional<Bitmap> src = ReadDib(record, size, off_bmi, cb_bmi, off_bits, cb_bits, mono);
  if (!src || (type == gdi::EMR_ALPHABLEND && (cxs < 1 || cys < 1))) {
    FillBlitArea(rop, xd, yd, cxd, cyd);
  } else {
    Bitmap b;
    if (type == gdi::EMR_BITBLT || type == gdi::EMR_MASKBLT) {
      b = Crop(*src, xs, ys, cxd, cyd);
      ApplyRop(b, type == gdi::EMR_MASKBLT ? (rop & 0xFFFFFF) : rop, brush_color_);
    } else {
      b = Crop(*src, xs, ys, cxs, cys);
      // An alpha blend has its blend function in the field of the raster operation, with the
      // constant alpha in bits 16 to 23. A transparent transfer gets neither step.
      if (type == gdi::EMR_STRETCHBLT) ApplyRop(b, rop, brush_color_);
      else if (type == gdi::EMR_ALPHABLEND) BlendOnWhite(b, (rop >> 16) & 0xFF);
    }
    PlaceByBounds(b, mono, bounds);
  }
  if (was_text) text_mode_ = true;
}

// A block transfer without source bits: the brush fills the area, except where the operation
// fixes the colour.
void TEMWParser::FillBlitArea(std::uint32_t rop, std::int32_t x, std::int32_t y, std::int32_t cx, std::int32_t cy) {
  if (cx == 0 || cy == 0) {
    page_.NewPath();
    return;
  }
  if (rop == gdi::BLACKNESS) SetFillColor(0, false);
  else if (rop == gdi::WHITENESS) SetFillColor(0xFFFFFF, false);
  else ApplyBrushColor(false);
  page_.Rectangle(PageX(x), PageY(y), PageX(x + cx), PageY(y + cy));
  page_.Fill();
  // Puts the brush back after black or white; when the colour did not change, SetFillColor writes
  // nothing.
  ApplyBrushColor(false);
}

// Device-independent bits placed as an image, at their size or stretched into the bounds.
void TEMWParser::PlayDibits(std::uint32_t type, core::ByteReader& r, std::size_t record, std::size_t size) {
  const gdi::RECT bounds = ReadRect(r);
  const std::int32_t xd = r.i32le(), yd = r.i32le(), xs = r.i32le(), ys = r.i32le(), cxs = r.i32le(), cys = r.i32le();
  const std::uint32_t off_bmi = r.u32le(), cb_bmi = r.u32le(), off_bits = r.u32le(), cb_bits = r.u32le();
  r.u32le();  // usage
  bool mono = false;
  std::optional<Bitmap> src = ReadDib(record, size, off_bmi, cb_bmi, off_bits, cb_bits, mono);
  if (!src) return;
  // Source rectangles of device-independent bits count their rows from the bottom.
  Bitmap b = Crop(*src, xs, src->height() - ys - cys, cxs, cys);
  // This record ends without an operation or a destination size, so the size on the page comes
  // from the source size and the mapping's scale.
  if (type == gdi::EMR_SETDIBITSTODEVICE) {
    PlaceImage(b, mono, bounds.left * ScaleX, bounds.top * ScaleY, ExtentRatioX() * ScaleX * M11 * cxs,
               ExtentRatioY() * ScaleY * M22 * cys);
    return;
  }
  const std::uint32_t rop = r.u32le();
  const std::int32_t cxd = r.i32le(), cyd = r.i32le();
  // Against white, index 0xB8 would yield brush OR source in Rop3; the bits are placed unchanged
  // instead.
  if (rop != 0xB8074A) ApplyRop(b, rop, brush_color_);
  // Bounds turned inside out hold no area, so the destination rectangle is mapped to the page
  // instead. Its size may be negative under a mirroring transform, hence the absolute values in
  // the test for a vanishing image.
  if (bounds.right < bounds.left || bounds.bottom < bounds.top) {
    const double w = cxd * ExtentRatioX() * ScaleX * M11, h = cyd * ExtentRatioY() * ScaleY * M22;
    if (std::fabs(w) < 0.01 || std::fabs(h) < 0.01) return;
    PlaceImage(b, mono, PageX(xd), PageY(yd), w, h);
  } else {
    PlaceByBounds(b, mono, bounds);
  }
}

}  // namespace pdf
