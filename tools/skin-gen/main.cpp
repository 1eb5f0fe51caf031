// skin-gen: writes the console's skin package (and, on request, a PNG sheet of its bitmaps).
//   skin-gen <package path> [<sheet.png>]
//   skin-gen --corpus <dir>    seed inputs of the skin loader's fuzz target
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "platform/gdi/png_file.h"
#include "tools/skin-gen/house_skin.h"

namespace {

// Says on standard error what failed, the system's reason for a file it could not open included.
bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  errno = 0;
  std::ofstream out(path, std::ios::binary);
  if (!out) {
    std::fprintf(stderr, "skin-gen: %s\n", core::CannotOpen(path, errno).c_str());
    return false;
  }
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) std::fprintf(stderr, "skin-gen: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

// The fuzz target reads a mode byte first: 0 compressed package, 1 package body, 2 INI text.
int write_corpus(const std::string& dir) {
  std::vector<std::uint8_t> package{0};
  const std::vector<std::uint8_t> packed = skin_gen::house_skin_package();
  package.insert(package.end(), packed.begin(), packed.end());
  std::vector<std::uint8_t> body{1};
  // A few entries only, so that each mutation of the body stays cheap to pack.
  std::vector<skin::SkinEntry> few;
  for (skin::SkinEntry& e : skin_gen::house_skin_entries()) {
    if (e.name == "top.bmp" || e.name == "close.bmp" || e.name == "check.bmp" || e.name == "skin.ini") {
      few.push_back(std::move(e));
    }
  }
  const std::vector<std::uint8_t> plain = skin::build_skin_package_body(few);
  body.insert(body.end(), plain.begin(), plain.end());
  std::vector<std::uint8_t> ini{2};
  const std::string text = skin_gen::house_skin_ini();
  ini.insert(ini.end(), text.begin(), text.end());
  const bool ok = write_file(dir + "/house_package", package) && write_file(dir + "/house_body", body) &&
                  write_file(dir + "/house_ini", ini);
  return ok ? 0 : 1;
}

}  // namespace

constexpr char kUsage[] = R"(Usage: skin-gen <package path> [<sheet.png>] | --corpus <folder>

Writes the console's skin package (and a PNG sheet of its pictures), or the seed corpus of the
skin fuzz targets.
)";

int main(int argc, char** argv) {
  if (core::AnswerHelp(argc, argv, kUsage)) return 0;
  if (argc < 2 || argc > 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    if (argc == 3 && std::string(argv[1]) == "--corpus") return write_corpus(argv[2]);
    const std::vector<std::uint8_t> package = skin_gen::house_skin_package();
    if (!write_file(argv[1], package)) return 1;
    if (argc == 3) platform::gdi::write_png_file(argv[2], skin_gen::contact_sheet(skin_gen::house_skin_pictures()));
    std::printf("%s: %zu bytes\n", argv[1], package.size());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "skin-gen: %s\n", e.what());
    return 1;
  }
  return 0;
}
