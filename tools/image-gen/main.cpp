// image-gen: writes the console's images as BMP files into a folder (and, on request, a PNG sheet of
// them), or the media player's glyph strip that the skin engine embeds.
//   image-gen <folder> [<sheet.png>]
//   image-gen --media-player <file.bmp>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/command_line.h"
#include "platform/gdi/png_file.h"
#include "tools/image-gen/console_images.h"

namespace {

// Writes the bytes over whatever the file held before; returns 0, or 1 after a message on stderr,
// which main passes on as its exit code.
int write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  // Cleared so that the message below cannot report an error left over from an earlier call.
  errno = 0;
  // Binary, because text mode on Windows would put a carriage return before each byte 0x0A of the
  // picture.
  std::ofstream out(path, std::ios::binary);
  if (!out) {
    std::fprintf(stderr, "image-gen: %s\n", core::CannotOpen(path.string(), errno).c_str());
    return 1;
  }
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "image-gen: cannot write %s\n", path.string().c_str());
    return 1;
  }
  return 0;
}

}  // namespace

constexpr char kUsage[] = R"(Usage: image-gen <folder> [<sheet.png>] | --media-player <file.bmp>

Writes the console's images as BMP files into <folder> (and a PNG sheet of them), or the media
player's glyph strip.
)";

int main(int argc, char** argv) {
  if (core::AnswerHelp(argc, argv, kUsage)) return 0;
  // The count is tested first, so argv[1] is read only when it exists. Without the last test a
  // lone --media-player would be taken for a folder name.
  if (argc < 2 || argc > 3 || (std::string(argv[1]) == "--media-player" && argc != 3)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    if (std::string(argv[1]) == "--media-player") {
      if (write_file(argv[2], image_gen::media_player_glyph_file()) != 0) return 1;
      std::printf("%s: %zu glyphs\n", argv[2], image_gen::media_player_glyphs().size());
      return 0;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    // All images are drawn before the first file is written, so a mistake in the tables leaves
    // existing files untouched.
    const auto images = image_gen::console_images();
    for (const image_gen::ConsoleImage& image : images) {
      const std::filesystem::path path = dir / (image.name + image_gen::kImageExtension);
      if (write_file(path, image_gen::console_image_file(image)) != 0) return 1;
    }
    if (argc == 3) platform::gdi::write_png_file(argv[2], image_gen::contact_sheet(images));
    std::printf("%s: %zu images\n", argv[1], images.size());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "image-gen: %s\n", e.what());
    return 1;
  }
  return 0;
}
