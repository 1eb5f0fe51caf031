/*
 * Converts bitmaps to and from PNG with libpng's simplified png_image API. In both directions the
 * pixels pass through a tightly packed buffer of R, G, B bytes, because a Pixel holds its colour
 * as one 0xRRGGBB integer. The file functions add disk access around the in-memory ones and turn
 * core::Error into PngError, so a caller has one exception type to catch for file and format
 * failures.
 */
#include "platform/gdi/png_file.h"

#include <png.h>

#include "core/input_file.h"
#include "core/replace_file.h"

namespace platform::gdi {

std::vector<std::uint8_t> write_png(const Bitmap& bitmap) {
  if (bitmap.empty()) throw PngError("PNG: cannot write an empty bitmap");
  const int w = bitmap.width(), h = bitmap.height();
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    const Pixel* s = bitmap.scan_line(y);
    std::uint8_t* d = rgb.data() + static_cast<std::size_t>(y) * w * 3;
    for (int x = 0; x < w; ++x) {
      d[3 * x] = (s[x] >> 16) & 0xFF;
      d[3 * x + 1] = (s[x] >> 8) & 0xFF;
      d[3 * x + 2] = s[x] & 0xFF;
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // With a null buffer libpng just works out the size needed; the second call below does the
  // writing. The row stride of 0 means tightly packed rows, which is how rgb is laid out.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr))
    throw PngError(std::string("PNG: ") + image.message);
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr))
    throw PngError(std::string("PNG: ") + image.message);
  out.resize(size);
  return out;
}

void write_png_file(const std::string& path, const Bitmap& bitmap) {
  // Encoding finishes before the file is touched. It also stays outside the try, so that its
  // PngError, itself a core::Error, does not get the prefix twice.
  const auto bytes = write_png(bitmap);
  try {
    core::replace_file(path, bytes);
  } catch (const core::Error& e) {
    throw PngError(std::string("PNG: ") + e.what());
  }
}

Bitmap read_png(std::span<const std::uint8_t> data) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size()))
    throw PngError(std::string("PNG: ") + image.message);
  // The dimensions come from the PNG header, so they are checked before the pixel buffer is sized
  // from them. Leaving here skips png_image_finish_read, which would otherwise release libpng's
  // read state, hence the explicit free.
  if (!bitmap_size_allowed(image.width, image.height)) {
    png_image_free(&image);
    throw PngError("PNG: image too large");
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  png_color black{0, 0, 0};
  if (!png_image_finish_read(&image, &black, rgb.data(), 0, nullptr))
    throw PngError(std::string("PNG: ") + image.message);
  Bitmap out(static_cast<int>(image.width), static_cast<int>(image.height), PixelFormat::k24bit);
  for (int y = 0; y < out.height(); ++y) {
    const std::uint8_t* s = rgb.data() + static_cast<std::size_t>(y) * out.width() * 3;
    Pixel* d = out.scan_line(y);
    for (int x = 0; x < out.width(); ++x) d[x] = (Pixel{s[3 * x]} << 16) | (Pixel{s[3 * x + 1]} << 8) | s[3 * x + 2];
  }
  return out;
}

Bitmap read_png_file(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  try {
    bytes = core::ReadWholeFile(path);
  } catch (const core::Error& e) {
    throw PngError(std::string("PNG: ") + e.what());
  }
  return read_png(bytes);
}

}  // namespace platform::gdi
