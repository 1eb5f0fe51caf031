/*
 * Checks the BMP reader and writer and the PNG writer and reader. BMP input is mostly built by
 * hand in make_bmp and decoded by read_bmp, so an error shared by the reader and the writer can't
 * hide; decoded pictures are compared as text through rows_of. Bad input has to end in a BmpError,
 * and the tests look for a telling word in its message. The writer is tested by reading its output
 * back, and the PNG output also goes through a small Python decoder. The random tests use fixed
 * seeds, so a failure repeats on the next run.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>

#include "core/byte_io.h"
#include "core/testing/require_tool.h"
#include "core/testing/temp_dir.h"
#include "core/testing/tool_run.h"
#include "platform/gdi/bmp_file.h"
#include "platform/gdi/png_file.h"

namespace platform::gdi {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A BMP file assembled byte by byte from the published layout (independent of the writer).
Bytes make_bmp(int width, int height, int bpp, std::uint32_t compression, const std::vector<Pixel>& palette,
               const Bytes& pixel_data, const std::vector<std::uint32_t>& masks = {}, int header_size = 40) {
  Bytes info(static_cast<std::size_t>(header_size), 0);
  // The 12-byte header has 16-bit sizes and no fields for compression or colour count, so those
  // arguments have no effect here and a negative height can't be expressed.
  if (header_size == 12) {
    core::store_le32(&info[0], 12);
    core::store_le16(&info[4], static_cast<std::uint16_t>(width));
    core::store_le16(&info[6], static_cast<std::uint16_t>(height));
    core::store_le16(&info[8], 1);
    core::store_le16(&info[10], static_cast<std::uint16_t>(bpp));
  } else {
    core::store_le32(&info[0], static_cast<std::uint32_t>(header_size));
    // Negative values wrap to two's complement: a height of -2 is stored as 0xFFFFFFFE, which
    // marks the rows as top-down.
    core::store_le32(&info[4], static_cast<std::uint32_t>(width));
    core::store_le32(&info[8], static_cast<std::uint32_t>(height));
    core::store_le16(&info[12], 1);
    core::store_le16(&info[14], static_cast<std::uint16_t>(bpp));
    core::store_le32(&info[16], compression);
    core::store_le32(&info[32], static_cast<std::uint32_t>(palette.size()));
  }
  // Masks go in before the colour table, directly behind the 40-byte header, where bit field files
  // keep them.
  Bytes extra;
  for (std::uint32_t m : masks) {
    extra.resize(extra.size() + 4);
    core::store_le32(&extra[extra.size() - 4], m);
  }
  // A Pixel is 0xRRGGBB, but the table stores blue first: 0xFF0000 becomes 00 00 FF, plus a zero
  // byte unless the header is the 12-byte one.
  for (Pixel p : palette) {
    extra.push_back(p & 0xFF);
    extra.push_back((p >> 8) & 0xFF);
    extra.push_back((p >> 16) & 0xFF);
    if (header_size != 12) extra.push_back(0);
  }
  Bytes file(14, 0);
  file[0] = 'B';
  file[1] = 'M';
  // With a 40-byte header and three colours the offset is 14 + 40 + 12 = 66; eight bytes of pixel
  // data then give a file size of 74.
  const std::size_t off = 14 + info.size() + extra.size();
  core::store_le32(&file[2], static_cast<std::uint32_t>(off + pixel_data.size()));
  core::store_le32(&file[10], static_cast<std::uint32_t>(off));
  file.insert(file.end(), info.begin(), info.end());
  file.insert(file.end(), extra.begin(), extra.end());
  file.insert(file.end(), pixel_data.begin(), pixel_data.end());
  return file;
}

// Writes the top row first, whatever the row order in the file. Each pixel is followed by a space,
// even the last of a row, so expected strings need that space before the newline.
std::string rows_of(const Bitmap& b) {
  std::string out;
  char buf[16];
  for (int y = 0; y < b.height(); ++y) {
    for (int x = 0; x < b.width(); ++x) {
      std::snprintf(buf, sizeof buf, "%06X ", b.pixel(x, y));
      out += buf;
    }
    out += "\n";
  }
  return out;
}

// Red is in the high byte, the reverse of a COLORREF: RGB(255, 0, 0) used as a Pixel would be
// blue.
constexpr Pixel R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, W = 0xFFFFFF, K = 0x000000;

TEST(BmpRead, KnownLayoutsDecodeToTheirPixels) {
  struct Case {
    const char* name;
    Bytes file;
    std::string expected;
  };
  // Bottom-up data lists the lowest row first, so in the 8-bit case the second stored row, 2 2 1,
  // comes out on top as B B G. In the RLE8 case the bottom row is R R, then G B R. After the end
  // of line the delta moves two pixels right, one B is drawn at x = 2, and the pixels never
  // written show index 0, black.
  const std::vector<Case> cases = {
      // 8 bits, bottom-up, rows padded to 4 bytes.
      {"8-bit", make_bmp(3, 2, 8, 0, {R, G, B}, {0, 1, 2, 0, 2, 2, 1, 0}),
       "0000FF 0000FF 00FF00 \nFF0000 00FF00 0000FF \n"},
      // 1 bit, 9 pixels wide: the ninth pixel is in the second byte.
      {"1-bit", make_bmp(9, 1, 1, 0, {K, W}, {0xAA, 0x80, 0, 0}),
       "FFFFFF 000000 FFFFFF 000000 FFFFFF 000000 FFFFFF 000000 FFFFFF \n"},
      // 4 bits, top-down (negative height).
      {"4-bit top-down", make_bmp(3, -2, 4, 0, {K, R, G, B}, {0x12, 0x30, 0, 0, 0x33, 0x10, 0, 0}),
       "FF0000 00FF00 0000FF \n0000FF 0000FF FF0000 \n"},
      // 24 bits: BGR order, 2 pixels = 6 bytes padded to 8.
      {"24-bit", make_bmp(2, 1, 24, 0, {}, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0, 0}), "030201 060504 \n"},
      // 16 bits 5-6-5 through bit fields.
      {"16-bit 565", make_bmp(2, 1, 16, 3, {}, {0x00, 0xF8, 0xE0, 0x07}, {0xF800, 0x07E0, 0x001F}), "FF0000 00FF00 \n"},
      // 16 bits default 5-5-5.
      {"16-bit 555", make_bmp(1, 1, 16, 0, {}, {0x1F, 0x00, 0, 0}), "0000FF \n"},
      // 32 bits with unusual masks: red in the low byte.
      {"32-bit bit fields", make_bmp(1, 1, 32, 3, {}, {0x11, 0x22, 0x33, 0x00}, {0x0000FF, 0x00FF00, 0xFF0000}),
       "112233 \n"},
      // Core header with 3-byte colour table entries.
      {"core header", make_bmp(2, 1, 8, 0, {R, B}, {1, 0, 0, 0}, {}, 12), "0000FF FF0000 \n"},
      // RLE8: run of 2, absolute run of 3 (padded), end of line, delta, end of bitmap.
      {"RLE8", make_bmp(5, 2, 8, 1, {K, R, G, B}, {2, 1, 0, 3, 2, 3, 1, 0, 0, 0, 0, 2, 2, 0, 1, 3, 0, 1}),
       "000000 000000 0000FF 000000 000000 \nFF0000 FF0000 00FF00 0000FF FF0000 \n"},
      // RLE4: a run of 3 alternating nibbles 1,2 then an absolute run of 3 (3,1,2).
      {"RLE4", make_bmp(6, 1, 4, 2, {K, R, G, B}, {3, 0x12, 0, 3, 0x31, 0x20, 0, 1}),
       "FF0000 00FF00 FF0000 0000FF FF0000 00FF00 \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap b;
    ASSERT_NO_THROW(b = read_bmp(c.file));
    EXPECT_EQ(rows_of(b), c.expected);
  }
}

TEST(BmpRead, MalformedFilesGiveAClearError) {
  // This file is 74 bytes long: headers up to 54, colour table up to 66, then two rows of four
  // bytes. The offsets in the table below count from the start of the file, so the width, at 4 in
  // the info header, is at 18.
  const Bytes good = make_bmp(3, 2, 8, 0, {R, G, B}, {0, 1, 2, 0, 2, 2, 1, 0});
  struct Mutation {
    const char* name;
    std::size_t at;
    std::vector<std::uint8_t> bytes;
    const char* message_part;
  };
  const Mutation cases[] = {
      {"signature", 0, {'X'}, "signature"},
      {"header size", 14, {41}, "header size"},
      {"planes", 26, {2}, "plane"},
      {"bit count", 28, {7}, "bit count"},
      {"compression", 30, {4}, "compression"},
      {"zero width", 18, {0}, "size"},
      {"huge width", 18, {0xA0, 0x86, 0x01, 0x00}, "too large"},                         // 100000 x 2
      {"huge area", 18, {0x00, 0x40, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00}, "too large"},  // 16384 x 16384
      {"colour table too big", 46, {0x2C, 0x01}, "colour table"},                        // 300 entries
      {"pixel offset past end", 10, {0xFF, 0xFF, 0x00, 0x00}, "offset"},
      {"RLE on 24 bits", 30, {1}, "RLE8"},
  };
  for (const Mutation& m : cases) {
    SCOPED_TRACE(m.name);
    Bytes f = good;
    // Overwrites in place and never grows the file, so offset plus length must stay within the 74
    // bytes.
    std::copy(m.bytes.begin(), m.bytes.end(), f.begin() + static_cast<std::ptrdiff_t>(m.at));
    // This case needs two changes, compression 1 and depth 24, but a Mutation holds one patch. The
    // second is tied to the name, so rename both together.
    if (std::string(m.name) == "RLE on 24 bits") f[28] = 24;
    try {
      read_bmp(f);
      ADD_FAILURE() << "no error";
    } catch (const BmpError& e) {
      EXPECT_NE(std::string(e.what()).find(m.message_part), std::string::npos) << e.what();
    }
  }
  // Every truncation either fails cleanly or (when only the last row's padding is missing) reads
  // the same picture.
  const Bitmap whole = read_bmp(good);
  // The last stored row is 2 2 1 plus one padding byte, so only n = 73 loses nothing but padding.
  // The span hides the cut bytes from the reader, and an exception other than BmpError fails the
  // test.
  for (std::size_t n = 0; n < good.size(); ++n) {
    try {
      EXPECT_EQ(read_bmp(std::span(good).first(n)), whole) << n;
    } catch (const BmpError&) {
    }
  }
  // Run-length data that ends without an end marker.
  const Bytes rle = make_bmp(4, 4, 8, 1, {K, R}, {2, 1, 0, 0, 2, 1});
  EXPECT_THROW(read_bmp(rle), BmpError);
}

// Small inputs never cost a large allocation: run-length data is bounded by what its bytes can
// describe, and every image by the caller's pixel limit.
TEST(BmpRead, DeclaredSizeIsBoundedByTheDataAndTheCallersLimit) {
  // 42 runs of 255 describe 10,710 pixels, while the header of the first case declares over 112
  // million.
  Bytes bomb_runs;
  for (int i = 0; i < 42; ++i) bomb_runs.insert(bomb_runs.end(), {255, 1});
  bomb_runs.insert(bomb_runs.end(), {0, 1});
  // Eight runs of 250 fill a row of 2000 exactly, alternating index 0 and 1. At 18 bytes a row
  // this is close to the densest run-length data, and it must still be accepted.
  Bytes dense_runs;
  for (int row = 0; row < 1000; ++row) {
    for (int run = 0; run < 8; ++run) dense_runs.insert(dense_runs.end(), {250, static_cast<std::uint8_t>(run & 1)});
    dense_runs.insert(dense_runs.end(), {0, 0});
  }
  dense_runs.insert(dense_runs.end(), {0, 1});
  // Rows of 100 bytes are already a multiple of four, so no padding is needed.
  const Bytes plain(100 * 100, 1);
  // Cases sit on both sides of a bound: 10,000 pixels pass a limit of 10000 and fail one of 9999;
  // a blank run-length image passes at 1024 x 1024 and fails one column wider.
  const struct {
    const char* what;
    Bytes file;
    std::int64_t limit;
    const char* message_part;  // nullptr: reads
  } cases[] = {
      {"run-length bomb", make_bmp(25861, 4353, 8, 1, {K, R}, bomb_runs), kMaxBitmapPixels, "cannot describe"},
      {"run-length rows of full runs", make_bmp(2000, 1000, 8, 1, {K, R}, dense_runs), kMaxBitmapPixels, nullptr},
      {"blank run-length image", make_bmp(1024, 1024, 4, 2, {K, R}, {0, 1}), kMaxBitmapPixels, nullptr},
      {"blank run-length image past the free size", make_bmp(1025, 1024, 4, 2, {K, R}, {0, 1}), kMaxBitmapPixels,
       "cannot describe"},
      {"plain image at the caller's limit", make_bmp(100, 100, 8, 0, {K, R}, plain), 10000, nullptr},
      {"plain image over the caller's limit", make_bmp(100, 100, 8, 0, {K, R}, plain), 9999, "limit"},
      {"run-length image over the caller's limit", make_bmp(1024, 1024, 4, 2, {K, R}, {0, 1}), 4096, "limit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      const Bitmap b = read_bmp(c.file, c.limit);
      EXPECT_EQ(c.message_part, nullptr) << "read a " << b.width() << "x" << b.height() << " image";
      // Only the dense case is this wide. Pixel 250 starts the second run and 1999 ends the
      // eighth, both index 1, red. Every row is alike, so row order doesn't matter.
      if (b.width() == 2000) {
        EXPECT_EQ(b.pixel(0, 0), K);
        EXPECT_EQ(b.pixel(250, 999), R);
        EXPECT_EQ(b.pixel(1999, 500), R);
      }
    } catch (const BmpError& e) {
      // Must stop the test here: the search below would otherwise be given a null pointer.
      ASSERT_NE(c.message_part, nullptr) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
    }
  }
}

TEST(BmpRead, RandomCorruptionNeverCrashes) {
  const Bytes seeds[] = {make_bmp(5, 3, 4, 2, {K, R, G, B}, {3, 0x12, 0, 0, 2, 0x13, 0, 1}),
                         make_bmp(9, 2, 1, 0, {K, W}, {0xAA, 0x80, 0, 0, 0x55, 0, 0, 0}),
                         make_bmp(2, 2, 16, 3, {}, {0, 0xF8, 0xE0, 7, 0x1F, 0, 0, 0}, {0xF800, 0x07E0, 0x001F})};
  // The standard fixes the sequence of mt19937, and plain remainders are used instead of
  // distributions, whose results differ between libraries.
  std::mt19937 rng(7);
  int errors = 0, reads = 0;
  for (int i = 0; i < 3000; ++i) {
    // Starts from a fresh copy each time, so damage doesn't pile up over the rounds.
    Bytes f = seeds[i % 3];
    const int flips = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < flips; ++k) f[rng() % f.size()] = static_cast<std::uint8_t>(rng());
    try {
      const Bitmap b = read_bmp(f);
      // Widened to 64 bits before multiplying, so that a huge size can't overflow and slip under
      // the bound.
      EXPECT_LE(static_cast<std::int64_t>(b.width()) * b.height(), kMaxBitmapPixels);
      ++reads;
    } catch (const BmpError&) {
      ++errors;
    }
  }
  // Both outcomes must occur: a reader that refused everything would otherwise pass.
  EXPECT_GT(errors, 0);
  EXPECT_GT(reads, 0);
}

TEST(BmpWrite, EveryFormatRoundTrips) {
  std::mt19937 rng(3);
  struct Case {
    PixelFormat format;
    std::vector<Pixel> colours;  // empty: any colour
  };
  const Case cases[] = {
      {PixelFormat::k1bit, {K, W}},
      {PixelFormat::k4bit, {K, R, G, B, W, 0x808080, 0x123456, 0xFF00FF}},
      {PixelFormat::k8bit, {}},  // filled with 200 distinct colours below
      {PixelFormat::k16bit, {0xF8F8F8, 0x081018, 0xFF0000, 0x00FF00}},
      {PixelFormat::k24bit, {}},
      {PixelFormat::k32bit, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(bits_per_pixel(c.format));
    // Odd widths exercise the row padding: at 24 bits they take 3, 21 and 99 bytes, padded to 4,
    // 24 and 100. At 1 bit, 33 pixels spill into a second group of four bytes.
    for (const int width : {1, 7, 33}) {
      Bitmap b(width, 5, c.format);
      std::vector<Pixel> palette = c.colours;
      // The largest value, 199 * 0x010203, still fits in 24 bits, so the 200 colours stay distinct
      // and fit a table of 256.
      if (c.format == PixelFormat::k8bit)
        for (int i = 0; i < 200; ++i) palette.push_back(static_cast<Pixel>(i * 0x010203));
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < width; ++x) {
          Pixel p = palette.empty() ? (rng() & 0xFFFFFF) : palette[rng() % palette.size()];
          // Walking the list instead of drawing at random makes all four colours appear even at
          // width 1, where x + y runs from 0 to 4.
          if (c.format == PixelFormat::k16bit) p = palette[(x + y) % palette.size()];
          b.set_pixel(x, y, p);
        }
      // 16-bit keeps only 5 bits per channel: the colours above are exact in 5-5-5 after expansion.
      const Bitmap back = read_bmp(write_bmp(b));
      EXPECT_EQ(back.format(), c.format);
      if (c.format == PixelFormat::k16bit) {
        for (int y = 0; y < 5; ++y)
          for (int x = 0; x < width; ++x) {
            const Pixel p = b.pixel(x, y), q = back.pixel(x, y);
            // Only the top five bits of a channel are compared, so 0xF8 and 0xFF count as equal.
            for (int sh : {0, 8, 16}) EXPECT_EQ(((p >> sh) & 0xF8), ((q >> sh) & 0xF8));
          }
      } else {
        EXPECT_EQ(back, b);
      }
    }
  }
  // Too many colours for the format is an error, not a silent change.
  Bitmap many(20, 1, PixelFormat::k4bit);
  // Twenty distinct colours are more than the 16 a 4-bit colour table can hold. The bitmap accepts
  // them; writing is what fails, unless another format is asked for.
  for (int x = 0; x < 20; ++x) many.set_pixel(x, 0, static_cast<Pixel>(x));
  EXPECT_THROW(write_bmp(many), BmpError);
  EXPECT_NO_THROW(write_bmp(many, PixelFormat::k24bit));
}

TEST(Png, SnapshotOpensInAnIndependentReader) {
  Bitmap b(5, 3, PixelFormat::k32bit);
  // Channels reach at most 200, 200 and 120, so none spills into its neighbour. Each depends on x
  // and y differently, which makes swapped channels or axes show: pixel (4, 2) is C8C878.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) b.set_pixel(x, y, static_cast<Pixel>((x * 50) << 16 | (y * 100) << 8 | (x + y) * 20));
  const auto png = write_png(b);
  EXPECT_EQ(read_png(png), b);
  // A reader written with nothing but zlib: checks every chunk CRC, inflates IDAT, undoes the
  // row filters and prints the pixels.
  const core::testing::TempDir scratch("thc_png");
  const std::filesystem::path& dir = scratch.path();
  const std::string path = (dir / "snap.png").string();
  write_png_file(path, b);
  // The checks above need no Python, so they come before this requirement.
  REQUIRE_TOOL("/usr/bin/python3");
  // The raw string passes the backslashes to Python unchanged. A decoded row is 15 bytes behind
  // one filter byte, so rows are 16 bytes apart. Filters are undone in place from left to right,
  // because the left neighbour must already be decoded; the row above the first counts as zeros. A
  // failed assert ends the script with a nonzero status, which is checked below.
  const std::string script = R"PY(
import sys, zlib, struct
d = open(sys.argv[1], 'rb').read()
assert d[:8] == b'\x89PNG\r\n\x1a\n'
p = 8; idat = b''; w = h = 0
while p < len(d):
    n, t = struct.unpack('>I4s', d[p:p+8]); body = d[p+8:p+8+n]
    assert zlib.crc32(t + body) & 0xffffffff == struct.unpack('>I', d[p+8+n:p+12+n])[0], 'crc'
    if t == b'IHDR':
        w, h, depth, ctype = struct.unpack('>IIBB', body[:10]); assert depth == 8 and ctype == 2
    if t == b'IDAT': idat += body
    p += 12 + n
raw = zlib.decompress(idat); s = w * 3; prev = bytearray(s); out = []
for y in range(h):
    f = raw[y*(s+1)]; row = bytearray(raw[y*(s+1)+1:(y+1)*(s+1)])
    for i in range(s):
        a = row[i-3] if i >= 3 else 0; b = prev[i]; c = prev[i-3] if i >= 3 else 0
        if f == 1: row[i] = (row[i] + a) & 255
        elif f == 2: row[i] = (row[i] + b) & 255
        elif f == 3: row[i] = (row[i] + (a + b) // 2) & 255
        elif f == 4:
            pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
            row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    out.append(' '.join('%02X%02X%02X' % tuple(row[x*3:x*3+3]) for x in range(w))); prev = row
print('\n'.join(out))
)PY";
  const std::string script_path = (dir / "read.py").string();
  FILE* sf = std::fopen(script_path.c_str(), "w");
  ASSERT_NE(sf, nullptr);
  std::fputs(script.c_str(), sf);
  // Closing flushes the buffered text; before that Python could find an empty or partial script.
  std::fclose(sf);
  using core::testing::Quoted;
  const core::testing::ToolRun run =
      core::testing::RunTool("/usr/bin/python3 " + Quoted(script_path) + " " + Quoted(path));
  const std::string& got = run.output;
  EXPECT_EQ(run.status, 0) << got;
  // rows_of doesn't fit here: the script puts spaces only between pixels, with none at the end of
  // a row.
  std::string expected;
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      char px[8];
      std::snprintf(px, sizeof px, "%06X", b.pixel(x, y));
      expected += (x ? " " : "") + std::string(px);
    }
    expected += "\n";
  }
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace platform::gdi
