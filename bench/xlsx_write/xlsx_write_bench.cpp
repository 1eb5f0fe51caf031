// Writes a workbook of 100,000 rows x 10 columns (numbers and short texts, Chinese among them) as
// .xlsx through the spreadsheet component, next to libxlsxwriter (linked in when its development
// package is installed) in the same run:
//   thconsole            the cells set through the worksheet interface, then the component's save,
//                        at its own compression level (zlib level 1) and at libxlsxwriter's (6)
//   thconsole direct     the component's direct-write road: the cells come from the write event and
//                        never enter the cell store
//   libxlsxwriter        its normal mode and its constant-memory mode (zlib level 6, its only one)
// Every writer runs in a process of its own, the same number of times, all taking turns; its
// median counts. Right after its write each run also times the floor of what it wrote: zlib's
// deflate of the file's parts at the level written. Every file written is then read by openpyxl
// (bench/xlsx_read/peers.py), which reports the cells, the sum of the numbers and the length of the
// texts: a writer whose file disagrees is not counted. Prints the times, the sizes, thconsole's
// time and size against libxlsxwriter's at the same level, each writer's time against its floor,
// thconsole's resident peak against libxlsxwriter's normal mode, the time at twice the rows against
// the time at the rows, and the direct road's peak at twice the rows against its peak at the rows
// (flat memory gives about 1).
//
//   bench_xlsx_write [rows] [--runs K]  the whole comparison (rows defaults to 100,000, runs to 3)
//   bench_xlsx_write --run KIND FILE ROWS
//                                       one writer (own, own-6, direct, lxw, lxw-constant) on FILE,
//                                       one result line "total-ms fill-ms peak-resident-KiB
//                                       floor-ms" (used by the above, and for profiling a writer)
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "core/strings.h"
#include "core/unicode.h"
#include "formula/formula_handler.h"
#include "ooxml/xlsx/xlsx_reader.h"
#include "workbook/manager.h"
#include "workbook/spreadsheet_component.h"
#include "workbook/worksheet_api.h"

#if THC_HAVE_LIBXLSXWRITER
#include <xlsxwriter.h>
#endif

#include "bench/floors.h"
#include "bench/spreadsheet_bench.h"
#include "bench/targets.h"

namespace {

namespace fs = std::filesystem;
namespace wb = workbook;
using bench::Agrees;
using bench::Clock;
using bench::kWords;
using bench::Ms;
using bench::Seen;

// ---------------------------------------------------------------------------------------------
// The cells

constexpr int kCols = 10;

// Columns 2, 4, 7 and 9 hold texts (2 one of its own per row, 4 and 7 words of a small set, 9 a
// short code), the others numbers.
bool IsText(int Col) { return Col == 2 || Col == 4 || Col == 7 || Col == 9; }

double Number(int Row, int Col) {
  switch (Col) {
    case 0: return Row + 1;
    case 1: return 18.5 + (Row % 300) * 0.1;
    case 3: return 40 + (Row % 500) * 0.05;
    case 5: return 2000000.0 + Row * 13;
    case 6: return -(Row % 1000) / 8.0;
    default: return (Row % 977) * 0.001;
  }
}

// The text as UTF-8 into Buffer; returns it.
const char* Text(int Row, int Col, char* Buffer, std::size_t Size) {
  if (Col == 2) std::snprintf(Buffer, Size, "记录%d", Row + 1);
  else if (Col == 4) std::snprintf(Buffer, Size, "%s", kWords[Row % 16]);
  else if (Col == 7) std::snprintf(Buffer, Size, "%s", kWords[(Row / 7) % 16]);
  else std::snprintf(Buffer, Size, "C%d", Row % 4000);
  return Buffer;
}

// What a reader must see: cells, the sum of the numbers, the UTF-16 length of the texts.
Seen Expected(int Rows) {
  Seen s;
  s.ok = true;
  char buf[32];
  for (int r = 0; r < Rows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      ++s.cells;
      if (IsText(c)) s.chars += static_cast<long>(core::utf8_to_utf16(Text(r, c, buf, sizeof buf)).size());
      else s.sum += Number(r, c);
    }
  }
  return s;
}

// ---------------------------------------------------------------------------------------------
// The writers, each timing its filling and the whole

struct Times {
  double total = 0, fill = 0;
};

std::unique_ptr<wb::TXLSSpreadsheet5> NewComponent() {
  wb::TXLSSpreadsheetNeighbours n;
  n.CreateFormulaHandler = [](wb::TXc12Manager* M) { return formula::CreateFormulaHandler(M); };
  ooxml::RegisterXlsxNeighbours(n);
  return std::make_unique<wb::TXLSSpreadsheet5>(n);
}

// The texts as the worksheet interface takes them; the words converted once, as a program would.
struct Texts {
  std::vector<std::u16string> words;
  Texts() {
    for (const char* w : kWords) words.push_back(core::utf8_to_utf16(w));
  }
  std::u16string Get(int Row, int Col) const {
    char buf[32];
    if (Col == 4) return words[Row % 16];
    if (Col == 7) return words[(Row / 7) % 16];
    return core::utf8_to_utf16(Text(Row, Col, buf, sizeof buf));
  }
};

// LevelIndex: the compression level index of the parts (1: zlib level 1, 2: zlib's default, 6).
Times WriteOwn(const char* File, int Rows, int LevelIndex) {
  Times t;
  auto book = NewComponent();
  book->GetManager()->FileData->ZipLevelIndex = LevelIndex;
  const Texts texts;
  const auto t0 = Clock::now();
  wb::TXLSWorksheet& sheet = *book->GetItem(0);
  sheet.SetName(u"数据");
  for (int r = 0; r < Rows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      if (IsText(c)) sheet.SetAsString(c, r, texts.Get(r, c));
      else sheet.SetAsFloat(c, r, Number(r, c));
    }
  }
  const auto t1 = Clock::now();
  book->SaveToFile(core::utf8_to_utf16(File));
  const auto t2 = Clock::now();
  t.fill = Ms(t0, t1);
  t.total = Ms(t0, t2);
  return t;
}

Times WriteDirect(const char* File, int Rows) {
  Times t;
  auto book = NewComponent();
  const Texts texts;
  const auto t0 = Clock::now();
  book->GetItem(0)->SetName(u"数据");
  book->SetDirectWrite(true);
  wb::TXLSEventCell& e = *book->GetManager()->EventCell;
  e.SheetIndex = 0;
  e.FirstRow = 0;
  e.LastRow = Rows - 1;
  e.FirstCol = 0;
  e.LastCol = kCols - 1;
  book->SetOnWriteCell([&texts](wb::TXLSEventCell* Cell) {
    if (IsText(Cell->Col)) Cell->SetAsString(texts.Get(Cell->Row, Cell->Col));
    else Cell->SetAsFloat(Number(Cell->Row, Cell->Col));
  });
  book->SaveToFile(core::utf8_to_utf16(File));
  t.total = Ms(t0, Clock::now());
  return t;
}

#if THC_HAVE_LIBXLSXWRITER
Times WriteLxw(const char* File, int Rows, bool ConstantMemory) {
  Times t;
  const auto t0 = Clock::now();
  lxw_workbook_options options{};
  options.constant_memory = ConstantMemory ? LXW_TRUE : LXW_FALSE;
  lxw_workbook* book = workbook_new_opt(File, &options);
  lxw_worksheet* sheet = workbook_add_worksheet(book, "数据");
  char buf[32];
  for (int r = 0; r < Rows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      if (IsText(c))
        worksheet_write_string(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), Text(r, c, buf, sizeof buf),
                               nullptr);
      else worksheet_write_number(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), Number(r, c), nullptr);
    }
  }
  const auto t1 = Clock::now();
  if (workbook_close(book) != LXW_NO_ERROR) std::exit(1);
  t.fill = Ms(t0, t1);
  t.total = Ms(t0, Clock::now());
  return t;
}
#endif

// The zlib level a writer writes at: thconsole's own (its level index 1), or libxlsxwriter's.
int ZlibLevel(const std::string& Kind) { return Kind == "own" || Kind == "direct" ? 1 : 6; }

int RunOne(const std::string& Kind, const char* File, int Rows) {
  Times t;
  if (Kind == "own") t = WriteOwn(File, Rows, 1);
  else if (Kind == "own-6") t = WriteOwn(File, Rows, 2);
  else if (Kind == "direct") t = WriteDirect(File, Rows);
#if THC_HAVE_LIBXLSXWRITER
  else if (Kind == "lxw") t = WriteLxw(File, Rows, false);
  else if (Kind == "lxw-constant") t = WriteLxw(File, Rows, true);
#endif
  else return 2;
  // The process's resident peak, its whole life long, before the floor's buffers.
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  std::size_t bytes = 0;
  const double floor = bench::DeflateFloorMs(bench::XlsxParts(File), ZlibLevel(Kind), bytes);
  std::printf("%.1f %.1f %ld %.1f\n", t.total, t.fill, ru.ru_maxrss, floor);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Running

using bench::Quoted;

// A writer's runs: the median times and peak, the floor multiple, its file's size and what
// openpyxl read back from it.
struct Result {
  std::string name;
  bool ran = false;
  Times t;
  long peakKiB = 0;
  double floorMs = 0, multiple = 0;
  std::vector<double> totals;
  Seen seen;
  std::uintmax_t bytes = 0;
};

}  // namespace

constexpr char kUsage[] = R"(Usage: bench_xlsx_write [ROWS]

Writes a workbook of ROWS (100000) rows x 10 columns as .xlsx next to libxlsxwriter, reads every
file back with openpyxl, and prints times and peak memory.
)";

int main(int argc, char** argv) {
  if (core::AnswerHelp(argc, argv, kUsage)) return 0;
  if (argc == 5 && std::strcmp(argv[1], "--run") == 0) return RunOne(argv[2], argv[3], std::max(1, std::atoi(argv[4])));
  const auto [rows, runs, growthRuns, measured] = bench::ParsePlan(argc, argv);
  const fs::path dir = fs::temp_directory_path() / core::format("thc_xlsx_write_bench_%d", static_cast<int>(getpid()));
  fs::create_directories(dir);
  const std::string self = Quoted(fs::read_symlink("/proc/self/exe"));
  const fs::path peers = fs::path(THC_XLSX_READ_BENCH_DIR) / "peers.py";
  const bool openpyxl = bench::Have("/usr/bin/python3 -c 'import openpyxl'");
  std::printf(
      "workbook: %d rows x %d columns (%d texts per row); every writer %d run(s), all taking turns; the "
      "median\n",
      rows, kCols, 4, runs);

  struct Writer {
    const char* name;
    const char* kind;
    int rows;
  };
  std::vector<Writer> writers = {{"thconsole (level 1)", "own", rows},
                                 {"thconsole (level 6)", "own-6", rows},
                                 {"thconsole direct (level 1)", "direct", rows}};
#if THC_HAVE_LIBXLSXWRITER
  writers.push_back({"libxlsxwriter (level 6)", "lxw", rows});
  writers.push_back({"libxlsxwriter constant mem", "lxw-constant", rows});
#endif
  auto FileOf = [&](const Writer& W) { return dir / (std::string(W.kind) + "-" + std::to_string(W.rows) + ".xlsx"); };
  auto CommandOf = [&](const Writer& W) {
    return self + " --run " + W.kind + " " + Quoted(FileOf(W)) + " " + std::to_string(W.rows);
  };
  // The runs of the writers, read back by openpyxl from the file of the last run.
  auto Results = [&](const std::vector<Writer>& Ws, int Runs) {
    std::vector<std::string> commands;
    for (const Writer& w : Ws) commands.push_back(CommandOf(w));
    const auto all = bench::InTurns(commands, Runs);
    std::vector<Result> out;
    for (std::size_t k = 0; k < Ws.size(); ++k) {
      Result r;
      r.name = Ws[k].name;
      std::vector<double> fill, peak, floor, multiple;
      r.ran = true;
      for (const bench::Run& run : all[k]) {
        Times t;
        long p = 0;
        double f = 0;
        if (std::sscanf(run.line.c_str(), "%lf %lf %ld %lf", &t.total, &t.fill, &p, &f) != 4) r.ran = false;
        r.totals.push_back(t.total);
        fill.push_back(t.fill);
        peak.push_back(static_cast<double>(p));
        floor.push_back(f);
        // The floor is the saving's: the filling of the cells before it is the program's own work.
        if (f > 0) multiple.push_back((t.total - t.fill) / f);
      }
      if (!r.ran) {
        out.push_back(r);
        continue;
      }
      r.t.total = bench::Median(r.totals);
      r.t.fill = bench::Median(fill);
      r.peakKiB = static_cast<long>(bench::Median(peak));
      r.floorMs = bench::Median(floor);
      r.multiple = bench::Median(multiple);
      const fs::path file = FileOf(Ws[k]);
      r.bytes = fs::file_size(file);
      if (openpyxl) {
        long unused = 0;
        const std::string line =
            bench::RunFirstLine("/usr/bin/python3 " + Quoted(peers) + " openpyxl " + Quoted(file), unused);
        double ms = 0;
        r.seen.ok = std::sscanf(line.c_str(), "%lf %ld %lf %ld", &ms, &r.seen.cells, &r.seen.sum, &r.seen.chars) == 4;
      }
      fs::remove(file);
      out.push_back(r);
    }
    return out;
  };

  const Seen expected = Expected(rows);
  bool allOk = true;
  bench::Targets targets;
  auto Counted = [&](const Result& R, const Seen& E) { return R.ran && (!openpyxl || Agrees(R.seen, E)); };
  const std::vector<Result> results = Results(writers, runs);
  std::printf("%-28s %9s %10s %10s %10s %10s %9s %9s %8s\n", "writer", "ms", "filling ms", "saving ms", "peak KiB",
              "bytes", "floor ms", "floor MB/s", "/ floor");
  for (const Result& r : results) {
    const bool own = r.name.starts_with("thconsole");  // the saving / floor target is thconsole's
    if (!r.ran) {
      std::printf("%-28s no result\n", r.name.c_str());
      if (own) targets.NoFigure(r.name + " saving / floor");
      allOk = false;
      continue;
    }
    const char* verdict = !openpyxl                  ? "  (openpyxl not installed: not verified)"
                          : Agrees(r.seen, expected) ? "  (openpyxl agrees)"
                                                     : "  (VALUES DIFFER: not counted)";
    if (openpyxl && !Agrees(r.seen, expected)) allOk = false;
    if (own && Counted(r, expected) && r.multiple > 0) (void)targets.AtMost(r.name + " saving / floor", r.multiple, 2);
    else if (own) targets.NoFigure(r.name + " saving / floor");
    std::printf("%-28s %9.1f %10.1f %10.1f %10ld %10ju %9.1f %9.0f %8.2f%s\n", r.name.c_str(), r.t.total, r.t.fill,
                r.t.total - r.t.fill, r.peakKiB, r.bytes, r.floorMs,
                r.floorMs > 0 ? static_cast<double>(r.bytes) / 1e3 / r.floorMs : 0.0, r.multiple, verdict);
  }
  std::printf(
      "saving: the time after the cells were set (all of it on the direct road); floor: zlib's deflate of "
      "the file's parts at the level written (MB/s: of the file written); / floor: saving against floor, the median over runs of each "
      "run's ratio (target for thconsole at most 2)\n");
  const Result& own = results[0];
  const Result& own6 = results[1];
#if THC_HAVE_LIBXLSXWRITER
  const Result& lxw = results[3];
  if (Counted(own6, expected) && Counted(lxw, expected)) {
    std::printf("time ratio (thconsole / libxlsxwriter, both at level 6): %.3f (%s)\n", own6.t.total / lxw.t.total,
                targets.AtMost("time / libxlsxwriter", own6.t.total / lxw.t.total, 1).c_str());
    std::printf("size ratio (thconsole / libxlsxwriter, both at level 6): %.3f\n",
                static_cast<double>(own6.bytes) / static_cast<double>(lxw.bytes));
  }
  if (Counted(own, expected) && Counted(lxw, expected)) {
    std::printf("time ratio (thconsole at its level 1 / libxlsxwriter at level 6): %.3f\n", own.t.total / lxw.t.total);
    std::printf("size ratio (thconsole at its level 1 / libxlsxwriter at level 6): %.3f\n",
                static_cast<double>(own.bytes) / static_cast<double>(lxw.bytes));
    const double memory = static_cast<double>(own.peakKiB) / static_cast<double>(lxw.peakKiB);
    std::printf("memory ratio (thconsole / libxlsxwriter normal mode, peak resident): %.3f (%s)\n", memory,
                targets.AtMost("memory / libxlsxwriter", memory, 1).c_str());
  }
  if (!Counted(own6, expected) || !Counted(lxw, expected)) targets.NoFigure("time / libxlsxwriter");
  if (!Counted(own, expected) || !Counted(lxw, expected)) targets.NoFigure("memory / libxlsxwriter");
#else
  std::printf("%-28s not installed (libxlsxwriter-dev; configure again after installing it)\n", "libxlsxwriter");
  targets.NoFigure("time / libxlsxwriter");
  targets.NoFigure("memory / libxlsxwriter");
#endif
  if (Counted(own, expected) && Counted(own6, expected))
    std::printf("thconsole at level 6 / at level 1: time %.2f, size %.3f\n", own6.t.total / own.t.total,
                static_cast<double>(own6.bytes) / static_cast<double>(own.bytes));

  // Growth of both roads: N and 2N written in turns.
  const Seen expected2 = Expected(2 * rows);
  std::printf("time at 2N / at N (%d pairs written in turns, the median; %s):\n", growthRuns, bench::kGrowthTarget);
  for (const char* kind : {"own", "direct"}) {
    const std::vector<Result> pair = Results({{kind, kind, rows}, {kind, kind, 2 * rows}}, growthRuns);
    const char* name = std::strcmp(kind, "own") == 0 ? "thconsole" : "thconsole direct";
    if (!Counted(pair[0], expected) || !Counted(pair[1], expected2)) {
      std::printf("  %-26s no result or VALUES DIFFER\n", kind);
      targets.NoFigure(std::string(name) + " 2N / N");
      allOk = false;
      continue;
    }
    const double growth = bench::MedianRatio(pair[1].totals, pair[0].totals);
    std::printf("  %-26s %.2f (%s)\n", name, growth,
                targets.AtMost(std::string(name) + " 2N / N", growth, bench::kGrowthBound).c_str());
    if (std::strcmp(kind, "direct") == 0)
      std::printf("direct road memory (peak resident at 2x rows / at the rows): %.3f (flat memory: about 1)\n",
                  static_cast<double>(pair[1].peakKiB) / static_cast<double>(pair[0].peakKiB));
  }
  fs::remove_all(dir);
  std::printf("%s\n", allOk ? "all files read back as written" : "A WRITER FAILED");
  targets.PrintLast(measured ? "" : "a small workbook: a check of the programs, not a measurement");
  return allOk ? 0 : 1;
}
