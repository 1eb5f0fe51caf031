// The console's own small images: the glyphs of its buttons, the tool button's image, the window's
// icon, the help and data-folder icons. Each is drawn here pixel by pixel from a table of colour letters, so that the
// checked-in files come out the same on every machine; the colour of the bottom-left pixel is the
// transparent one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/bitmap.h"

namespace image_gen {

struct ConsoleImage {
  std::string name;
  platform::gdi::Bitmap bitmap;
};

// Every image, in a fixed order: the 16 x 16 glyphs, then the 32 x 32 icons.
std::vector<ConsoleImage> console_images();
// The image as a 24-bit BMP file.
std::vector<std::uint8_t> console_image_file(const ConsoleImage& image);
// All images side by side on a neutral ground, four times their size, for a person to look at.
platform::gdi::Bitmap contact_sheet(const std::vector<ConsoleImage>& images);

// The media player's button glyphs, 16 x 16 each, on the player's background colour (olive, which
// the player's face shows through): nine kinds (play, pause, stop, next, previous, step, back,
// record, eject) in three states each (enabled, disabled, coloured), named "<state>_<kind>" as
// "EN_MPPLAY", in that order: kind by kind, the states of one kind together.
std::vector<ConsoleImage> media_player_glyphs();
// The glyphs side by side in the order above, as one 24-bit BMP file (the skin engine embeds it).
std::vector<std::uint8_t> media_player_glyph_file();
inline constexpr const char* kMediaPlayerGlyphFile = "assets/skin/mediaplayer_glyphs.bmp";
inline constexpr int kMediaPlayerGlyphSize = 16;
inline constexpr platform::gdi::Pixel kMediaPlayerBackground = 0x808000;

// Where the files are checked in, relative to the source root, and their extension.
inline constexpr const char* kImageAssetDir = "assets/images";
inline constexpr const char* kImageExtension = ".bmp";
// The transparent colour of every image.
inline constexpr platform::gdi::Pixel kTransparentPixel = 0xFF00FF;

}  // namespace image_gen
