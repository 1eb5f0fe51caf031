// sheet-dump [--password PASSWORD] [--calculate] FILE [--save-as OUT.xlsx|OUT.xls]: prints what the
// library reads from an .xls or .xlsx workbook as JSON, and with --save-as writes the workbook as read
// to OUT, as .xlsx or .xls by its extension (the library's read and write round trip, for checking
// with other readers); the password opens an encrypted workbook. --calculate recalculates every
// formula before the dump (and the save), each result replacing the value the file cached. The
// read's warnings go to standard error too.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/command_line.h"
#include "core/input_file.h"
#include "core/unicode.h"
#include "tools/sheet-dump/sheet_dump.h"

constexpr char kUsage[] =
    R"(Usage: sheet-dump [--password PASSWORD] [--calculate] FILE.xls|FILE.xlsx [--save-as OUT.xlsx|OUT.xls]

Prints what the library reads from a workbook as JSON, and with --save-as writes it again.
--calculate recalculates every formula first, its result replacing the cached value.
)";

int main(int argc, char** argv) {
  // Nothing escapes: every failure is a message and an exit code.
  try {
    if (core::AnswerHelp(argc, argv, kUsage)) return 0;
    const char* input = nullptr;
    const char* saveAs = nullptr;
    const char* password = nullptr;
    bool bad = false, calculate = false;
    for (int i = 1; i < argc; ++i) {
      if (std::strcmp(argv[i], "--calculate") == 0) calculate = true;
      else if (std::strcmp(argv[i], "--save-as") == 0 && i + 1 < argc && !saveAs) saveAs = argv[++i];
      else if (std::strcmp(argv[i], "--password") == 0 && i + 1 < argc && !password) password = argv[++i];
      else if (!input && argv[i][0] != '-') input = argv[i];
      else bad = true;
    }
    if (bad || !input) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    // A file that cannot be opened is named with the system's reason, as every tool names it; what
    // is no regular file (a FIFO without a writer would never answer) is refused before it is opened.
    try {
      const core::InputFile probe{std::string(input)};
    } catch (const std::exception& e) {
      std::fprintf(stderr, "sheet-dump: %s\n", e.what());
      return 1;
    }
    // The library's own file road: it refuses what is no regular file and its errors name the file.
    sheet_dump::TWorkbookDump book(std::string(input), password ? core::utf8_to_utf16(password) : std::u16string());
    if (calculate) book.Calculate();
    for (const std::u16string& w : book.Warnings())
      std::fprintf(stderr, "sheet-dump: %s\n", core::utf16_to_utf8(w).c_str());
    // The JSON goes out as it is made: that of millions of cells is never held whole.
    book.WriteJson([](std::string_view Piece) {
      if (std::fwrite(Piece.data(), 1, Piece.size(), stdout) != Piece.size())
        throw std::runtime_error(std::string("cannot write the JSON to standard output: ") + std::strerror(errno));
    });
    if (std::fflush(stdout) != 0)
      throw std::runtime_error(std::string("cannot write the JSON to standard output: ") + std::strerror(errno));
    if (saveAs) {
      const std::size_t read = book.Warnings().size();
      book.SaveAs(saveAs);
      for (std::size_t i = read; i < book.Warnings().size(); ++i)
        std::fprintf(stderr, "sheet-dump: %s\n", core::utf16_to_utf8(book.Warnings()[i]).c_str());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sheet-dump: %s\n", e.what());
    return 1;
  } catch (...) {
    std::fputs("sheet-dump: unknown failure\n", stderr);
    return 1;
  }
  return 0;
}
