/*
 * Checks that the images drawn in memory by the generator match the files kept in the source tree,
 * byte for byte. Both the console images and the media player glyph strip are compared, and on a
 * mismatch the message tells which command rewrites them. Further checks look at sizes, background
 * corners and how much is drawn. Two of the tests also write a contact sheet below the build
 * directory for viewing by eye. The source and build directories come from environment variables,
 * with relative fallbacks, so the working directory matters when these are unset.
 */
#include "tools/image-gen/console_images.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/gdi/bmp_file.h"
#include "platform/gdi/png_file.h"

namespace image_gen {
namespace {

std::filesystem::path source_path(const std::string& rel) {
  const char* root = std::getenv("THC_SOURCE_DIR");
  return std::filesystem::path(root ? root : "../..") / rel;
}

// A file that cannot be opened gives an empty vector rather than an error, so callers assert that
// the result is not empty before they compare it.
std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

TEST(ConsoleImages, RegenerateTheCheckedInFilesByteForByte) {
  const auto images = console_images();
  // Collects the expected file names during the loop; the folder scan at the end checks every
  // entry against this set.
  std::set<std::string> names;
  for (const ConsoleImage& image : images) {
    names.insert(image.name + kImageExtension);
    const auto path = source_path(kImageAssetDir) / (image.name + kImageExtension);
    const std::vector<std::uint8_t> checked_in = read_file(path);
    ASSERT_FALSE(checked_in.empty()) << "missing " << path << "; run image-gen " << kImageAssetDir;
    // Compared inside EXPECT_TRUE, so a failure prints the message below and not two long byte
    // dumps.
    EXPECT_TRUE(console_image_file(image) == checked_in)
        << path << " is stale: run `image-gen " << kImageAssetDir << "` from the source root";
    // What the console reads back is what was drawn.
    const platform::gdi::Bitmap back = platform::gdi::read_bmp(checked_in);
    ASSERT_EQ(back.width(), image.bitmap.width()) << image.name;
    for (int y = 0; y < back.height(); ++y)
      for (int x = 0; x < back.width(); ++x) ASSERT_EQ(back.pixel(x, y), image.bitmap.pixel(x, y)) << image.name;
  }
  // Nothing else lies in the folder: a removed image leaves no stale file behind.
  for (const auto& e : std::filesystem::directory_iterator(source_path(kImageAssetDir)))
    EXPECT_TRUE(names.count(e.path().filename().string())) << "stray " << e.path();
}

TEST(ConsoleImages, SheetOfEveryImageIsKeptForAPerson) {
  const auto images = console_images();
  for (const ConsoleImage& image : images) {
    const int w = image.bitmap.width();
    EXPECT_TRUE(w == 16 || w == 32) << image.name;
    EXPECT_EQ(image.bitmap.height(), w) << image.name;
    // Something besides the transparent colour, and the corner that names it is transparent.
    int drawn = 0;
    for (int y = 0; y < w; ++y)
      for (int x = 0; x < w; ++x) drawn += image.bitmap.pixel(x, y) != kTransparentPixel;
    // The integer division gives 25 for a 16 pixel image and 102 for a 32 pixel one, so at least
    // 26 or 103 pixels must differ from the transparent colour.
    EXPECT_GT(drawn, w * w / 10) << image.name;
    EXPECT_EQ(image.bitmap.pixel(0, w - 1), kTransparentPixel) << image.name;
  }
  const char* bin = std::getenv("THC_BINARY_DIR");
  const std::filesystem::path dir = std::filesystem::path(bin ? bin : ".") / "tools" / "image-gen";
  std::filesystem::create_directories(dir);
  // The sheet is only written, not compared with anything.
  platform::gdi::write_png_file((dir / "console_images_sheet.png").string(), contact_sheet(images));
}

TEST(MediaPlayerGlyphs, RegenerateTheCheckedInStripAndKeepEveryStateApart) {
  const auto glyphs = media_player_glyphs();
  // A fatal assertion, because the fixed index 5 below needs the full list. The three names then
  // pin the order of the strip.
  ASSERT_EQ(glyphs.size(), 27u);
  EXPECT_EQ(glyphs.front().name, "EN_MPPLAY");
  EXPECT_EQ(glyphs[5].name, "CL_MPPAUSE");
  EXPECT_EQ(glyphs.back().name, "CL_MPEJECT");
  const std::vector<std::uint8_t> checked_in = read_file(source_path(kMediaPlayerGlyphFile));
  ASSERT_FALSE(checked_in.empty()) << "missing " << kMediaPlayerGlyphFile;
  EXPECT_TRUE(media_player_glyph_file() == checked_in)
      << kMediaPlayerGlyphFile << " is stale: run `image-gen --media-player " << kMediaPlayerGlyphFile << "`";
  // Holds the whole pixel content of each glyph, so two identical drawings collapse into one entry
  // and the size falls below the number of glyphs.
  std::set<std::vector<platform::gdi::Pixel>> distinct;
  for (const ConsoleImage& g : glyphs) {
    // Equal sizes make the flat pixel vectors comparable: the same index is the same position in
    // every glyph.
    ASSERT_EQ(g.bitmap.width(), kMediaPlayerGlyphSize);
    ASSERT_EQ(g.bitmap.height(), kMediaPlayerGlyphSize);
    std::vector<platform::gdi::Pixel> pixels;
    int drawn = 0;
    for (int y = 0; y < g.bitmap.height(); ++y)
      for (int x = 0; x < g.bitmap.width(); ++x) {
        pixels.push_back(g.bitmap.pixel(x, y));
        drawn += g.bitmap.pixel(x, y) != kMediaPlayerBackground;
      }
    EXPECT_GT(drawn, 20) << g.name;
    // The corners show the face: the player replaces the background colour there.
    EXPECT_EQ(g.bitmap.pixel(0, 0), kMediaPlayerBackground) << g.name;
    distinct.insert(std::move(pixels));
  }
  EXPECT_EQ(distinct.size(), glyphs.size()) << "two glyphs are drawn alike";
  const char* bin = std::getenv("THC_BINARY_DIR");
  const std::filesystem::path dir = std::filesystem::path(bin ? bin : ".") / "tools" / "image-gen";
  std::filesystem::create_directories(dir);
  platform::gdi::write_png_file((dir / "media_player_glyphs_sheet.png").string(), contact_sheet(glyphs));
}

}  // namespace
}  // namespace image_gen
