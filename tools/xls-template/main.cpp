// Writes the empty legacy workbook and its ZIP archive from the record table.
// Usage: xls-template <table.records> <Empty.xls> <empty_xls.zip>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/command_line.h"
#include "platform/storage/compound_file.h"
#include "tools/xls-template/template_builder.h"

constexpr char kUsage[] = R"(Usage: xls-template <table.records> <Empty.xls> <empty_xls.zip>

Writes the empty .xls workbook and its ZIP archive from the record table.
)";

int main(int argc, char** argv) {
  if (core::AnswerHelp(argc, argv, kUsage)) return 0;
  // Exit status: 2 for a wrong argument count, 1 when reading, building or writing throws, 0 for
  // success and for help.
  if (argc != 4) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    // Cleared first, so that the value given to CannotOpen cannot stem from an earlier call.
    errno = 0;
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) throw std::runtime_error(core::CannotOpen(argv[1], errno));
    std::stringstream table;
    table << in.rdbuf();
    const core::Bytes xls = xls_template::BuildCompoundFile(xls_template::BuildWorkbookStream(table.str()));
    platform::storage::write_file_atomically(argv[2], xls);
    // The archive wraps the same bytes just written, so the two outputs agree; if this step
    // throws, the .xls has already been written.
    platform::storage::write_file_atomically(argv[3], xls_template::BuildZip(xls));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "xls-template: %s\n", e.what());
    return 1;
  }
  return 0;
}
