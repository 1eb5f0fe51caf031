// The memory of an .xls whose shared-string table is large: a generated workbook of one text cell
// for each of its strings (8-bit texts, Latin-1 letters among them, and every 50th text with a
// Chinese character), MB megabytes of table, is read, and read and saved, each in a process of its
// own, and the memory each took at its peak is held to its targets: the read to the 500 MB a reading
// keeps to, the save (the workbook it holds included) to a small multiple of the read. The saved
// file is read back: every text must be the one generated, and the file about the size of the one
// read (an 8-bit text written as 16-bit characters nearly doubles the table).
//
// The memory is the kernel's figure of each process's resident peak: the table's records are carved
// from a block reserved with room to spare, whose pages are mapped only as they are written, so a
// count of the bytes the heap hands out would hold address space that is never memory.
//
//   bench_xls_strings [MB]          the whole run (MB defaults to 200)
//   bench_xls_strings --write FILE MB   writes the workbook only
//   bench_xls_strings --read FILE       reads FILE, one result line
//   bench_xls_strings --save FILE OUT   reads FILE and saves it as OUT, one result line
//   bench_xls_strings --check OUT MB    reads OUT and compares every text with the generated ones
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/peer_process.h"
#include "bench/spreadsheet_bench.h"
#include "bench/targets.h"
#include "biff/legacy/legacy_document.h"
#include "core/command_line.h"
#include "core/strings.h"
#include "core/unicode.h"
#include "workbook/cell_store.h"
#include "workbook/manager.h"
#include "workbook/shared_strings.h"
#include "workbook/spreadsheet_component.h"
#include "workbook/worksheet_api.h"
#include "workbook/worksheet_data.h"

namespace {

namespace fs = std::filesystem;
namespace wb = workbook;
using bench::Clock;
using bench::Ms;

constexpr int kRows = 50000;
constexpr int kCols = 40;
constexpr long kCellsPerSheet = static_cast<long>(kRows) * kCols;
// The bound a reading keeps to, as the other readers do.
constexpr double kReadBound = 500e6;
// The save holds the workbook read, the workbook stream it writes (whose buffer is copied as it
// grows) and the image of the compound file made from it: at most this many times the read's peak.
constexpr double kSaveMultiple = 3;

// Text I: 40 to 160 characters, Latin-1 letters among them; every 50th holds a Chinese character.
std::u16string Text(long I) {
  std::u16string t = core::u16(core::format("%ld:", I));
  const long length = 40 + (I * 37) % 121;
  static constexpr char16_t kLetters[] = u"abcdefghij KLMNOP\u00E9\u00B0\u00FC\u00C5\u00FF0123456789";
  constexpr long kCount = sizeof kLetters / sizeof kLetters[0] - 1;
  for (long k = static_cast<long>(t.size()); k < length; ++k) t.push_back(kLetters[(I + k * 7) % kCount]);
  if (I % 50 == 7) t[t.size() / 2] = u'\u6E29';
  return t;
}

// The number of texts whose table takes MB megabytes (3 bytes of header and one a character).
long TextCount(double MB) {
  double bytes = 0;
  long n = 0;
  while (bytes < MB * 1e6) {
    bytes += 3 + static_cast<double>(40 + (n * 37) % 121);
    ++n;
  }
  return n;
}

std::unique_ptr<wb::TXLSSpreadsheet5> NewComponent() {
  wb::TXLSSpreadsheetNeighbours n;
  biff::RegisterLegacyNeighbours(n);
  return std::make_unique<wb::TXLSSpreadsheet5>(n);
}

void Place(long I, int& Sheet, int& Col, int& Row) {
  Sheet = static_cast<int>(I / kCellsPerSheet);
  const long at = I % kCellsPerSheet;
  Col = static_cast<int>(at / kRows);
  Row = static_cast<int>(at % kRows);
}

int WriteFile(const char* File, double MB) {
  auto book = NewComponent();
  book->SetVersion(wb::xvExcel97);
  const long n = TextCount(MB);
  for (long i = 0; i < n; ++i) {
    int s = 0, c = 0, r = 0;
    Place(i, s, c, r);
    while (book->GetCount() <= s) book->Add();
    book->GetItem(s)->SetAsString(c, r, Text(i));
  }
  book->SaveToFile(core::utf8_to_utf16(File));
  return 0;
}

// Every text cell of the book against the generated texts: the number of cells that hold theirs.
long Matching(wb::TXLSSpreadsheet5& Book, long Count, long& Chars) {
  wb::TXc12Manager& m = *Book.GetManager();
  long same = 0;
  std::u16string text;
  for (int s = 0; s < m.Worksheets->Count(); ++s) {
    wb::TXLSCellMMU& c = *m.Worksheets->GetItem(s)->Cells;
    c.BeginIterate(0);
    while (c.IterNext()) {
      if (c.IterCellType() != wb::cvkString) continue;
      m.SST->GetText(c.IterStringIndex(), text);
      Chars += static_cast<long>(text.size());
      const long i = static_cast<long>(s) * kCellsPerSheet + static_cast<long>(c.IterCol()) * kRows + c.IterRow();
      if (i < Count && text == Text(i)) ++same;
    }
  }
  return same;
}

// "ms strings": the read's time and the table's count.
int ReadOne(const char* File) {
  auto book = NewComponent();
  const auto t0 = Clock::now();
  book->LoadFromFile(core::utf8_to_utf16(File));
  const double ms = Ms(t0, Clock::now());
  std::printf("%.1f %d\n", ms, book->GetManager()->SST->Count());
  return 0;
}

// "ms read-KiB": the save's time and the resident peak of the read before it (the process's peak
// at its end is the save's, the workbook it holds included).
int SaveOne(const char* File, const char* Out) {
  auto book = NewComponent();
  book->LoadFromFile(core::utf8_to_utf16(File));
  const long read = bench::OwnPeakKiB();
  const auto t0 = Clock::now();
  book->SaveToFile(core::utf8_to_utf16(Out));
  const double ms = Ms(t0, Clock::now());
  std::printf("%.1f %ld\n", ms, read);
  return 0;
}

// "same chars": the cells holding their generated text, and the length of all texts.
int CheckOne(const char* File, double MB) {
  auto book = NewComponent();
  book->LoadFromFile(core::utf8_to_utf16(File));
  long chars = 0;
  const long same = Matching(*book, TextCount(MB), chars);
  std::printf("%ld %ld\n", same, chars);
  return 0;
}

}  // namespace

constexpr char kUsage[] = R"(Usage: bench_xls_strings [MB]

Writes an .xls whose shared-string table takes MB (200) megabytes of texts, then reads it, and
reads and saves it, each in a process of its own, and prints the memory each took at its peak
against its target, with the saved file's size and a check of its texts.
)";

int main(int argc, char** argv) {
  if (core::AnswerHelp(argc, argv, kUsage)) return 0;
  try {
    if (argc == 4 && std::strcmp(argv[1], "--write") == 0) return WriteFile(argv[2], std::atof(argv[3]));
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0) return ReadOne(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "--save") == 0) return SaveOne(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "--check") == 0) return CheckOne(argv[2], std::atof(argv[3]));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_xls_strings: %s\n", e.what());
    return 1;
  }
  const double mb = argc > 1 ? std::atof(argv[1]) : 200;
  if (!(mb > 0)) {
    std::fprintf(stderr, "bench_xls_strings: the table's size must be a positive number of megabytes\n");
    return 2;
  }
  const bool measured = mb >= 100;
  const fs::path dir = fs::temp_directory_path() / core::format("thc_xls_strings_bench_%d", static_cast<int>(getpid()));
  fs::create_directories(dir);
  const std::string self = bench::Quoted(fs::read_symlink("/proc/self/exe"));
  const fs::path file = dir / "strings.xls", saved = dir / "saved.xls";
  const long count = TextCount(mb);
  long kib = 0;
  bench::Targets targets;
  bool ok = true;
  bench::RunFirstLine(self + " --write " + bench::Quoted(file) + core::format(" %g", mb), kib);
  if (!fs::exists(file)) {
    std::printf("the workbook could not be written: no result\n");
    targets.NoFigure("read peak / bound");
    targets.NoFigure("save peak / read peak");
    targets.PrintLast();
    fs::remove_all(dir);
    return 1;
  }
  const auto fileBytes = static_cast<double>(fs::file_size(file));
  std::printf("%ld texts, %.1f MB of shared-string table, in a file of %.1f MB\n", count, mb, fileBytes / 1e6);

  double readMs = 0, saveMs = 0;
  long readPeak = 0, savePeak = 0, saveReadPeak = 0;  // KiB
  int strings = 0;
  const std::string readLine = bench::RunFirstLine(self + " --read " + bench::Quoted(file), readPeak);
  const bool read = std::sscanf(readLine.c_str(), "%lf %d", &readMs, &strings) == 2 && strings == count;
  const std::string saveLine =
      bench::RunFirstLine(self + " --save " + bench::Quoted(file) + " " + bench::Quoted(saved), savePeak);
  const bool save = std::sscanf(saveLine.c_str(), "%lf %ld", &saveMs, &saveReadPeak) == 2;
  long same = 0, chars = 0;
  const std::string checkLine =
      save ? bench::RunFirstLine(self + " --check " + bench::Quoted(saved) + core::format(" %g", mb), kib) : "";
  const bool back = std::sscanf(checkLine.c_str(), "%ld %ld", &same, &chars) == 2 && same == count;

  // Peaks in MB of 10^6 bytes, as the bound.
  const double readMB = readPeak * 1024.0 / 1e6, saveMB = savePeak * 1024.0 / 1e6;
  if (read) std::printf("read  %9.1f ms  resident peak %8.1f MB\n", readMs, readMB);
  else std::printf("read  no result (%s)\n", readLine.empty() ? "the read failed" : "STRINGS DIFFER");
  if (save)
    std::printf("save  %9.1f ms  resident peak %8.1f MB, the workbook read included (%.1f MB after the read)\n", saveMs,
                saveMB, saveReadPeak * 1024.0 / 1e6);
  else std::printf("save  no result (the save failed)\n");
  if (save && back)
    std::printf("saved file %.1f MB, %.3f of the file read; %ld texts back as written\n",
                static_cast<double>(fs::file_size(saved)) / 1e6, static_cast<double>(fs::file_size(saved)) / fileBytes,
                same);
  else if (save) std::printf("saved file: no result (%ld of %ld texts back: STRINGS DIFFER)\n", same, count);
  ok = read && save && back;

  if (read)
    std::printf("read peak / %.0f MB: %.3f (%s)\n", kReadBound / 1e6, readMB * 1e6 / kReadBound,
                targets.AtMost("read peak / bound", readMB * 1e6 / kReadBound, 1).c_str());
  else targets.NoFigure("read peak / bound");
  if (read && save && readPeak > 0)
    std::printf("save peak / read peak: %.3f (%s)\n", saveMB / readMB,
                targets.AtMost("save peak / read peak", saveMB / readMB, kSaveMultiple).c_str());
  else targets.NoFigure("save peak / read peak");
  if (save && back)
    std::printf(
        "saved file / file read: %.3f (%s)\n", static_cast<double>(fs::file_size(saved)) / fileBytes,
        targets.AtMost("saved / read file size", static_cast<double>(fs::file_size(saved)) / fileBytes, 1.05).c_str());
  else targets.NoFigure("saved / read file size");
  fs::remove_all(dir);
  targets.PrintLast(measured ? "" : "a small table: a check of the programs, not a measurement");
  return ok ? 0 : 1;
}
