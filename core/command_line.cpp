/*
 * Looks for an argument that is exactly --help or -h, skipping argv[0] and stopping at the first
 * match, and words the message for failed opens.
 */
#include "core/command_line.h"

#include <cstdio>
#include <cstring>

namespace core {

bool AnswerHelp(int argc, char** argv, std::string_view usage) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a != "--help" && a != "-h") continue;
    std::fwrite(usage.data(), 1, usage.size(), stdout);
    std::fflush(stdout);
    return true;
  }
  return false;
}

std::string CannotOpen(std::string_view path, int error) {
  return "cannot open " + std::string(path) + ": " + std::strerror(error);
}

}  // namespace core
