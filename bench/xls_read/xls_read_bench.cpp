// Reads .xls workbooks of N and 2N cells (rows x 10 columns, in sheets of 50,000 rows: numbers,
// shared strings, formulas with their cached results) through the spreadsheet component, next to
// xlrd (formatting off and on) and SheetJS in the same run, and next to the component's own .xlsx
// reading of the same cells. Each size comes as two files: one the project writes and one
// LibreOffice writes from the same cells (when soffice is installed). Every reader times its
// reading and its walk over every cell, and reports the cells it saw, the sum of the numbers and
// the length of the texts; a reader that disagrees is not counted. Every reader runs the same
// number of times, each in a process of its own, all readers of a size taking turns, and its
// median counts. Prints each reader's time and peak resident memory and thconsole's ratios to each
// peer and to its own .xlsx reading, process against process.
//
// Each .xls read against its floor (read the file, gather the workbook stream, walk its records),
// the .xlsx read on one core against its floor on one thread (read the file, inflate every part,
// scan it once; the reading and the walk over every cell counted, as bench_xlsx_read's one-core
// line counts them) and the .xls growth from N to 2N are measured in one process, in turns: timed
// in processes of their own seconds apart, a reader and its floor meet the machine as it is at
// their moments, and on a virtual machine shared with other work some moments are several times
// slower than others (the floor of one file took from 31 to 252 ms from run to run). Each turn
// meets fresh memory, as a program opening a file does. The ratio of each turn counts, the median
// of the turns, and the median of the processes.
//
//   bench_xls_read [rows] [--runs K]   the whole comparison (rows defaults to 100,000: 1M cells; runs to 3)
//   bench_xls_read --read FILE [C]     thconsole alone on FILE (.xls or .xlsx), on the first C cores
//                                      it may use (all when C is missing or 0), one result line
//   bench_xls_read --floor FILE        the floor of FILE (.xls or .xlsx, on one core), its time in ms
//   bench_xls_read --turns FILE K      thconsole and the floor of FILE in K turns, one result line (an .xlsx
//                                      read on one core)
//   bench_xls_read --growth N 2N K     thconsole on the .xls files N and 2N in K turns, one result line
//   bench_xls_read --write DIR rows    writes DIR/own.xls and DIR/own.xlsx only (for profiling)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/core_speed.h"
#include "bench/floors.h"
#include "bench/peer_process.h"
#include "bench/spreadsheet_bench.h"
#include "bench/targets.h"
#include "biff/legacy/legacy_document.h"
#include "core/command_line.h"
#include "core/strings.h"
#include "core/unicode.h"
#include "ooxml/xlsx/xlsx_reader.h"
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
using bench::kWords;

// ---------------------------------------------------------------------------------------------
// The cells

constexpr int kCols = 10;
// An .xls sheet holds at most 65536 rows: the rows are spread over sheets of this many.
constexpr int kRowsPerSheet = 50000;

enum class Kind { Number, Text, Formula };

// Columns 0, 1, 2, 3, 8 numbers (a counter, two readings with one decimal, an arbitrary double, a
// small integer); 4, 5, 9 texts (a word of a small set, a text of its own per row, a short code);
// 6 =B+C and 7 =A*2 with their results.
Kind KindOf(int Col) {
  switch (Col) {
    case 4:
    case 5:
    case 9: return Kind::Text;
    case 6:
    case 7: return Kind::Formula;
    default: return Kind::Number;
  }
}

double Number(int Row, int Col) {
  switch (Col) {
    case 0: return Row + 1;
    case 1: return (200 + Row % 400) / 10.0;
    case 2: return (300 + (Row * 7) % 600) / 10.0;
    case 3: return 1000000.0 + Row * 37.123;
    case 6: return Number(Row, 1) + Number(Row, 2);
    case 7: return Number(Row, 0) * 2;
    default: return Row % 200;
  }
}

std::string Text(int Row, int Col) {
  if (Col == 4) return kWords[Row % 16];
  if (Col == 5) return core::format("第%d行", Row + 1);
  return core::format("T%d", Row % 5000);
}

// BIFF8 tokens of the two formulas: relative references to the same row.
std::vector<std::uint8_t> FormulaTokens(int Row, int Col) {
  const auto lo = static_cast<std::uint8_t>(Row & 0xFF), hi = static_cast<std::uint8_t>(Row >> 8);
  if (Col == 6) return {0x24, lo, hi, 0x01, 0xC0, 0x24, lo, hi, 0x02, 0xC0, 0x03};  // B+C
  return {0x24, lo, hi, 0x00, 0xC0, 0x1E, 0x02, 0x00, 0x05};                        // A*2
}

std::unique_ptr<wb::TXLSSpreadsheet5> NewComponent() {
  wb::TXLSSpreadsheetNeighbours n;
  biff::RegisterLegacyNeighbours(n);
  ooxml::RegisterXlsxNeighbours(n);
  return std::make_unique<wb::TXLSSpreadsheet5>(n);
}

// DIR/own.xls written by the component, then read back and written as DIR/own.xlsx with the
// legacy document in place (the component's .xlsx road for a workbook read from .xls).
void WriteFiles(const fs::path& Dir, int Rows) {
  {
    auto book = NewComponent();
    book->SetVersion(wb::xvExcel97);  // the legacy document decodes the formulas' tokens
    std::vector<std::u16string> words;
    for (const char* w : kWords) words.push_back(core::utf8_to_utf16(w));
    for (int first = 0, s = 0; first < Rows; first += kRowsPerSheet, ++s) {
      wb::TXLSWorksheet& sheet = s == 0 ? *book->GetItem(0) : *book->Add();
      sheet.SetName(core::utf8_to_utf16(core::format("数据%d", s + 1)));
      wb::TXLSCellMMU& cells = *sheet.GetCells();
      for (int r = 0; r < std::min(kRowsPerSheet, Rows - first); ++r) {
        const int g = first + r;  // the values run on over the sheets
        for (int c = 0; c < kCols; ++c) {
          switch (KindOf(c)) {
            case Kind::Number: sheet.SetAsFloat(c, r, Number(g, c)); break;
            case Kind::Text: sheet.SetAsString(c, r, c == 4 ? words[g % 16] : core::utf8_to_utf16(Text(g, c))); break;
            case Kind::Formula: {
              const std::vector<std::uint8_t> t = FormulaTokens(r, c);
              wb::TXLSFormulaHelper& f = cells.FormulaHelper();
              f.Clear();
              f.Col = c;
              f.Row = r;
              f.Style = 0;
              f.SetPtgs97(t.data(), static_cast<int>(t.size()));
              f.SetResultFloat(Number(g, c));
              cells.WriteFormula();
              break;
            }
          }
        }
      }
    }
    book->SaveToFile(core::utf8_to_utf16((Dir / "own.xls").string()));
  }
  auto book = NewComponent();
  book->LoadFromFile(core::utf8_to_utf16((Dir / "own.xls").string()));
  std::unique_ptr<wb::IXLSXWriter> writer =
      book->Neighbours().CreateXlsxWriter(book->GetManager(), book->GetFormulaHandler());
  book->PrepareWrite();
  book->CalcDimensions();
  book->GetManager()->BeforeSave();
  wb::TFileStream file((Dir / "own.xlsx").string(), wb::TFileStream::fmCreate);
  writer->Write(file);
}

// What a reader must see: cells, the sum of the numbers (formula results included), the UTF-16
// length of the texts.
bench::Seen Expected(int Rows) {
  bench::Seen r;
  r.ok = true;
  for (int row = 0; row < Rows; ++row) {
    for (int c = 0; c < kCols; ++c) {
      ++r.cells;
      if (KindOf(c) == Kind::Text) r.chars += static_cast<long>(core::utf8_to_utf16(Text(row, c)).size());
      else r.sum += Number(row, c);
    }
  }
  return r;
}

// thconsole reads File into a workbook (from the file on disk to the cells in the store), then
// walks over every cell, each text read into one string as a program looking at every text reads
// it (the walk of bench_xlsx_read): Load holds the reading alone, Seen's time the reading and the
// walk, as each peer's does.
struct Reading {
  bench::Seen seen;
  double load = 0;
};

Reading ReadBook(const char* File) {
  Reading out;
  auto book = NewComponent();
  const auto t0 = Clock::now();
  book->LoadFromFile(core::utf8_to_utf16(File));
  out.load = Ms(t0, Clock::now());
  wb::TXc12Manager& m = *book->GetManager();
  bench::Seen& r = out.seen;
  std::u16string text;
  for (int s = 0; s < m.Worksheets->Count(); ++s) {
    wb::TXLSCellMMU& c = *m.Worksheets->GetItem(s)->Cells;
    c.BeginIterate(0);
    while (c.IterNext()) {
      switch (c.IterCellType()) {
        case wb::cvkFloat:
          ++r.cells;
          r.sum += c.IterFloat();
          break;
        case wb::cvkFloatFormula:
          ++r.cells;
          r.sum += wb::TXLSCellMMU::GetFormulaFloat(*c.IterCellRef());
          break;
        case wb::cvkString:
          ++r.cells;
          m.SST->GetText(c.IterStringIndex(), text);
          r.chars += static_cast<long>(text.size());
          break;
        case wb::cvkBlank: break;
        default: ++r.cells; break;
      }
    }
  }
  r.ms = Ms(t0, Clock::now());
  r.ok = true;
  return out;
}

// thconsole on one file, in a process of its own, on the first Cores cores it may use (all when 0).
int ReadOne(const char* File, int Cores) {
  if (!bench::KeepToCores(Cores)) return 1;
  const bench::Seen r = ReadBook(File).seen;
  std::printf("%.1f %ld %.17g %ld %ld\n", r.ms, r.cells, r.sum, r.chars, bench::OwnPeakKiB());
  return 0;
}

// The floor of reading File (.xls or .xlsx, on one thread): its time in ms, -1 when it failed.
double FloorMs(const std::string& File) {
  return File.ends_with(".xlsx") ? bench::XlsxReadFloorMs(File) : bench::XlsReadFloorMs(File);
}

// The reader and the floor of File in one process, in turns (bench::ReaderAndFloorInTurns): an
// .xls, or an .xlsx with the reader kept to one core, as the floor keeps to one thread. One line:
// the medians of the reader's load, of the turns' load / floor ratios and of their (load + walk) /
// floor ratios, the cells the reader saw (of its last turn), then the floor's median, the fastest
// load and floor, and the fastest and the median load + walk.
int TurnsOne(const std::string& File, int Turns) {
  // Where it may use two cores, the .xlsx reader inflates ahead on the second.
  if (File.ends_with(".xlsx") && !bench::KeepToCores(1)) return 1;
  bench::FreshMemoryEachTurn();
  const auto turns = bench::ReaderAndFloorInTurns(
      Turns, [&] { return ReadBook(File.c_str()); }, [&] { return FloorMs(File); });
  if (turns.empty()) return 1;
  std::vector<double> load, walk, floor, ratio, walkRatio;
  for (const auto& [read, f] : turns) {
    load.push_back(read.load);
    walk.push_back(read.seen.ms);
    floor.push_back(f);
    ratio.push_back(read.load / f);
    walkRatio.push_back(read.seen.ms / f);
  }
  const bench::Seen& r = turns.back().first.seen;
  std::printf("%.2f %ld %.17g %ld 0 %.3f %.3f %.2f %.2f %.2f %.2f %.2f\n", bench::Median(load), r.cells, r.sum, r.chars,
              bench::Median(ratio), bench::Median(walkRatio), bench::Median(floor),
              *std::min_element(load.begin(), load.end()), *std::min_element(floor.begin(), floor.end()),
              *std::min_element(walk.begin(), walk.end()), bench::Median(walk));
  return 0;
}

// thconsole's reading of FileN and of File2N in one process, in turns (N first in one turn, 2N
// first in the next), Turns times after one of each that is not counted. One line: the medians of
// the loads at 2N / N and of the floors at 2N / N, each taken turn by turn, then the cells and the
// text length the reader saw at N and at 2N.
int GrowthOne(const char* FileN, const char* File2N, int Turns) {
  bench::FreshMemoryEachTurn();
  (void)ReadBook(FileN);
  (void)ReadBook(File2N);
  std::vector<double> own, floor;
  Reading n, n2;
  for (int k = 0; k < Turns; ++k) {
    const char* first = k % 2 == 0 ? FileN : File2N;
    const char* second = k % 2 == 0 ? File2N : FileN;
    (k % 2 == 0 ? n : n2) = ReadBook(first);
    (k % 2 == 0 ? n2 : n) = ReadBook(second);
    const double a = k % 2 == 0 ? n.load : n2.load, b = k % 2 == 0 ? n2.load : n.load;
    const double fa = bench::XlsReadFloorMs(first), fb = bench::XlsReadFloorMs(second);
    if (fa <= 0 || fb <= 0) return 1;
    own.push_back(k % 2 == 0 ? b / a : a / b);
    floor.push_back(k % 2 == 0 ? fb / fa : fa / fb);
  }
  std::printf("%.3f %.3f %ld %ld %ld %ld\n", bench::Median(own), bench::Median(floor), n.seen.cells, n.seen.chars,
              n2.seen.cells, n2.seen.chars);
  return 0;
}

// The floor of reading File (.xls or .xlsx), in a process of its own on one core: its time in ms.
int FloorOne(const std::string& File) {
  if (!bench::KeepToCores(1)) return 1;
  const double ms = FloorMs(File);
  std::printf("%.3f\n", ms);
  return ms > 0 ? 0 : 1;
}

// Turns of the reader and the floor in one process (see TurnsOne), and of N and 2N (GrowthOne).
constexpr int kTurns = 9;

// The figures of the processes that compared a file with its floor in turns, one line of TurnsOne
// each. An .xls is held to its load / floor, an .xlsx to its load and walk / floor (its "walk" is
// then the load and walk's time, not a ratio); best is the fastest turns' ratio.
struct TurnFigures {
  std::vector<double> ratio, walk, floor, best;
};

// False when a process failed or saw other cells than expected.
bool CollectTurns(const bench::Figures& Turns, bool Xlsx, TurnFigures& Out) {
  if (!Turns.agree) return false;
  for (const bench::Seen& r : Turns.runs) {
    if (r.more.size() != 7) return false;
    Out.ratio.push_back(r.more[Xlsx ? 1 : 0]);
    Out.walk.push_back(r.more[Xlsx ? 6 : 1]);
    Out.floor.push_back(r.more[2]);
    Out.best.push_back(Xlsx ? r.more[5] / r.more[4] : r.more[3] / r.more[4]);
  }
  return true;
}

// A floor's own throughput, so that a slow floor shows as such rather than as a fast reader.
double MBPerSecond(std::uintmax_t Bytes, double Ms) { return Ms > 0 ? static_cast<double>(Bytes) / 1e3 / Ms : 0; }

// The .xls against its floor; the load / floor ratio is held to its target under Name.
bool PrintFloor(const bench::Figures& Turns, int Runs, std::uintmax_t Bytes, bench::Targets& Targets,
                const std::string& Name) {
  TurnFigures t;
  const bool ok = CollectTurns(Turns, false, t);
  const auto& [ratio, walk, floor, best] = t;
  if (!ok) {
    std::printf("    %-32s no result (a read failed or its CELLS DIFFER)\n", "against the floor");
    Targets.NoFigure(Name + " load / floor");
    return false;
  }
  std::string each;
  for (const double r : ratio) each += core::format("%s%.2f", each.empty() ? "" : ", ", r);
  std::printf(
      "    against its floor, in one process in turns (%d turns, fresh memory each turn; %d process(es), the "
      "median):\n",
      kTurns, Runs);
  std::printf("    %-32s %9.1f ms  (from the file on disk to the cells in the store)\n", "thconsole load", Turns.ms);
  std::printf("    %-32s %9.1f ms  %7.0f MB/s  (read the file, gather the stream, walk the records)\n", "floor",
              bench::Median(floor), MBPerSecond(Bytes, bench::Median(floor)));
  const double median = bench::Median(ratio);
  std::printf("    %-32s %.2f  (each process: %s; %s)\n", "thconsole load / floor", median, each.c_str(),
              Targets.AtMost(Name + " load / floor", median, 2.5).c_str());
  std::printf("    %-32s %.2f  (the load and a walk over every cell)\n", "thconsole load + walk / floor",
              bench::Median(walk));
  // Other work on the machine slows the two unlike (the load is mostly the processor's work, the
  // floor mostly the memory's): the fastest turns of each show what the code does undisturbed.
  std::printf("    %-32s %.2f  (the fastest turn of each, for the spread the machine adds)\n",
              "thconsole load / floor, best", bench::Median(best));
  return true;
}

// The .xlsx of the same cells against its floor, from the processes that compared them in turns
// (TurnsOne): the reader on one core, its load and its walk over every cell, against the floor on
// one thread. The ratio is held to its target under Name; false when a process failed or saw other
// cells than expected.
bool PrintXlsxFloor(const bench::Figures& Turns, int Runs, std::uintmax_t Bytes, bench::Targets& Targets,
                    const std::string& Name) {
  TurnFigures t;
  const bool ok = CollectTurns(Turns, true, t);
  const auto& [ratio, walk, floor, best] = t;
  if (!ok) {
    std::printf("  %-34s no result (a read failed or its CELLS DIFFER)\n", "floor of the .xlsx");
    Targets.NoFigure(Name);
    return false;
  }
  std::string each;
  for (const double r : ratio) each += core::format("%s%.2f", each.empty() ? "" : ", ", r);
  std::printf(
      "  .xlsx against its floor, in one process in turns (%d turns, fresh memory each turn; %d process(es), the "
      "median):\n",
      kTurns, Runs);
  std::printf("  %-34s %9.1f ms  (from the file on disk to the cells in the store, and a walk over every cell)\n",
              "thconsole .xlsx, one core", bench::Median(walk));
  const double median = bench::Median(ratio);
  std::printf(
      "  %-34s %9.1f ms  %7.0f MB/s of the file  (read the file, inflate every part, then scan it, on one thread); "
      "thconsole on one core / floor %.2f (each process: %s; %s)\n",
      "floor of the .xlsx", bench::Median(floor), MBPerSecond(Bytes, bench::Median(floor)), median, each.c_str(),
      Targets.AtMost(Name, median, 2.5).c_str());
  std::printf("  %-34s %.2f  (the fastest turn of each, for the spread the machine adds)\n", "one core / floor, best",
              bench::Median(best));
  return true;
}

struct Peer {
  std::string name;
  std::string command;  // FILE stands for the file to read
  std::string missing;
};

std::string WithFile(std::string Command, const fs::path& File) {
  const std::size_t at = Command.find("FILE");
  return Command.replace(at, 4, bench::Quoted(File));
}

// LibreOffice's .xls of the same cells (converted from the project's .xlsx); false without soffice
// or when the conversion gave nothing.
bool WriteLibreOffice(const fs::path& Dir) {
  const fs::path out = Dir / "lo";
  fs::create_directories(out);
  const std::string cmd = "soffice -env:UserInstallation=file://" + (Dir / "profile").string() +
                          " --headless --convert-to 'xls:MS Excel 97' --outdir " + bench::Quoted(out) + " " +
                          bench::Quoted(Dir / "own.xlsx") + " > /dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return false;
  // soffice exits 0 even when it could not load the file: the output decides.
  return fs::exists(out / "own.xls");
}

}  // namespace

constexpr char kUsage[] = R"(Usage: bench_xls_read [ROWS]

Reads .xls workbooks of ROWS (100000) and twice as many rows x 10 columns next to xlrd, SheetJS
and the .xlsx road, and prints each reader's time and peak memory with the ratios.
)";

int main(int argc, char** argv) {
  if (core::AnswerHelp(argc, argv, kUsage)) return 0;
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--read") == 0)
    return ReadOne(argv[2], argc == 4 ? std::atoi(argv[3]) : 0);
  if (argc == 3 && std::strcmp(argv[1], "--floor") == 0) return FloorOne(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "--turns") == 0) return TurnsOne(argv[2], std::max(1, std::atoi(argv[3])));
  if (argc == 5 && std::strcmp(argv[1], "--growth") == 0)
    return GrowthOne(argv[2], argv[3], std::max(1, std::atoi(argv[4])));
  if (argc == 4 && std::strcmp(argv[1], "--write") == 0) {
    WriteFiles(argv[2], std::max(1, std::atoi(argv[3])));
    return 0;
  }
  const bench::Plan plan = bench::ParsePlan(argc, argv);
  const int rows = plan.rows, runs = plan.runs;
  const fs::path dir = fs::temp_directory_path() / core::format("thc_xls_read_bench_%d", static_cast<int>(getpid()));
  const std::string self = bench::Quoted(fs::read_symlink("/proc/self/exe"));
  const std::vector<int> cores = bench::AllowedCores();  // the cores the comparison runs on
  const fs::path interop = THC_BIFF_INTEROP_DIR;
  const fs::path js = fs::path(THC_XLSX_READ_BENCH_DIR) / "peers.js";
  const fs::path py = fs::path(THC_XLS_READ_BENCH_DIR) / "peers.py";

  std::vector<Peer> peers;
  const bool node = bench::Have("command -v node") && fs::exists(interop / "node_modules" / "xlsx");
  const bool xlrd = bench::Have("/usr/bin/python3 -c 'import xlrd'");
  peers.push_back({"xlrd", "/usr/bin/python3 " + bench::Quoted(py) + " xlrd FILE", xlrd ? "" : "python3-xlrd"});
  peers.push_back({"xlrd (formatting_info)", "/usr/bin/python3 " + bench::Quoted(py) + " xlrd-formatting FILE",
                   xlrd ? "" : "python3-xlrd"});
  peers.push_back({"SheetJS", "node " + bench::Quoted(js) + " sheetjs FILE " + bench::Quoted(interop / "node_modules"),
                   node ? "" : "npm ci --prefix " + interop.string()});
  const bool office = bench::Have("command -v soffice");

  bool allOk = true;
  bench::Targets targets;
  // Under CI a missing peer fails the run; elsewhere it is named and passed over.
  const char* ci = std::getenv("CI");
  const bool strict = ci && std::strcmp(ci, "true") == 0;
  auto Missing = [&](const std::string& Name, const std::string& Install) {
    std::printf("    %-32s %s (%s)\n", Name.c_str(), strict ? "PEER MISSING" : "not installed", Install.c_str());
    if (strict) allOk = false;
  };
  std::printf(
      "every reader: %d run(s) of each file, all readers of a size taking turns; the median; each time holds "
      "the reading and a walk over every cell\n",
      runs);
  fs::path ownFile[2][2];  // [producer][size]
  for (int size = 0; size < 2; ++size) {
    const int n = rows * (size + 1);
    const fs::path sub = dir / std::to_string(n);
    fs::create_directories(sub);
    WriteFiles(sub, n);
    const bench::Seen expected = Expected(n);
    std::printf("\n%d rows x %d columns = %ld cells (numbers, shared strings, formulas with results)\n", n, kCols,
                expected.cells);
    struct File {
      const char* producer;
      fs::path path;
    };
    std::vector<File> files = {{"written by thconsole", sub / "own.xls"}};
    if (!office) Missing("LibreOffice", "libreoffice-calc-nogui");
    else if (WriteLibreOffice(sub)) files.push_back({"written by LibreOffice", sub / "lo" / "own.xls"});
    else {
      std::printf("  LibreOffice: no result (the conversion wrote no file)\n");
      allOk = false;
    }
    if (files.size() < 2) targets.NoFigure(core::format("%d rows LibreOffice .xls (no file to read)", n));
    // Every reader of this size in one set of turns: thconsole on the .xlsx of the same cells (on one
    // core, as bench_xlsx_read's one-core line; the .xls reader keeps to one thread anyway), then per
    // .xls thconsole and the peers: the processes set against each other.
    std::vector<std::string> commands = {self + " --read " + bench::Quoted(sub / "own.xlsx") + " 1"};
    std::vector<const Peer*> present;
    for (const Peer& p : peers)
      if (p.missing.empty()) present.push_back(&p);
    for (const File& f : files) {
      commands.push_back(self + " --read " + bench::Quoted(f.path) + " 1");
      for (const Peer* p : present) commands.push_back(WithFile(p->command, f.path));
    }
    const auto all = bench::InTurns(commands, runs);
    // The .xlsx and each .xls against its floor in processes of their own, the files taking turns.
    std::vector<std::string> turns = {self + " --turns " + bench::Quoted(sub / "own.xlsx") + " " +
                                      std::to_string(kTurns)};
    for (const File& f : files)
      turns.push_back(self + " --turns " + bench::Quoted(f.path) + " " + std::to_string(kTurns));
    const bench::CoreSpeeds before = bench::ProbeCores();
    const auto inTurns = bench::InTurns(turns, runs);
    const bench::CoreSpeeds after = bench::ProbeCores();
    const bench::Figures xlsx = bench::Summarise(all[0], expected);
    allOk = allOk && xlsx.agree;
    const std::string at = core::format("%d rows", n);
    // The ratios to the floors below come from those turns: how fast their cores ran then.
    bench::PrintCoreSpeeds("  ", "the turns against the floors", before, after, cores);
    std::printf("  %-34s %9.1f ms  %8ld KiB peak resident%s  (in processes of their own, as the .xls below)\n",
                "thconsole .xlsx (own.xlsx), one core", xlsx.ms, xlsx.peakKiB, xlsx.agree ? "" : "  (CELLS DIFFER)");
    // Printed and held to its target whatever failed before it.
    const bool xlsxFloor = PrintXlsxFloor(bench::Summarise(inTurns[0], expected), runs, fs::file_size(sub / "own.xlsx"),
                                          targets, at + " .xlsx / floor");
    allOk = allOk && xlsxFloor;
    // The same measure as bench_xlsx_read's one-core line, on another workbook: this one holds the
    // .xls's cells, with formulas whose text the reader parses and the floor does not.
    std::printf(
        "  %-34s measured as bench_xlsx_read's one-core line, but this .xlsx holds the .xls's cells: 2 of its 10 "
        "columns formulas (their text parsed into tokens, which the floor does not do), %d sheet(s); "
        "bench_xlsx_read's holds numbers and texts in one sheet\n",
        "", (n + kRowsPerSheet - 1) / kRowsPerSheet);
    for (std::size_t f = 0; f < files.size(); ++f) {
      const std::size_t base = 1 + f * (1 + present.size());
      std::printf("  .xls %s, %ju bytes\n", files[f].producer,
                  static_cast<std::uintmax_t>(fs::file_size(files[f].path)));
      const bench::Figures own = bench::Summarise(all[base], expected);
      allOk = allOk && own.agree;
      ownFile[f][size] = files[f].path;
      std::printf("    %-32s %9.1f ms  %8ld KiB peak resident%s\n", "thconsole", own.ms, own.peakKiB,
                  own.agree ? "" : "  (CELLS DIFFER)");
      const std::string name = at + (f == 0 ? " own .xls" : " LibreOffice .xls");
      const bool floor =
          PrintFloor(bench::Summarise(inTurns[1 + f], expected), runs, fs::file_size(files[f].path), targets, name);
      allOk = allOk && floor;
      if (own.agree && xlsx.agree)
        std::printf("    %-32s time %.3f  peak %.3f  (time: %s)\n", "ratio thconsole / own .xlsx", own.ms / xlsx.ms,
                    static_cast<double>(own.peakKiB) / static_cast<double>(xlsx.peakKiB),
                    targets.AtMost(name + " / own .xlsx", own.ms / xlsx.ms, 1).c_str());
      else targets.NoFigure(name + " / own .xlsx");
      for (std::size_t k = 0; k < present.size(); ++k) {
        const Peer& p = *present[k];
        const bench::Figures r = bench::Summarise(all[base + 1 + k], expected);
        const bool held = p.name == "xlrd";  // the one peer with a target
        if (!r.ok) {
          std::printf("    %-32s no result\n", p.name.c_str());
          if (held) targets.NoFigure(name + " / xlrd");
          allOk = false;
          continue;
        }
        std::printf("    %-32s %9.1f ms  %8ld KiB peak resident%s\n", p.name.c_str(), r.ms, r.peakKiB,
                    r.agree ? "" : "  (cells differ: not counted)");
        if (r.agree && own.agree)
          std::printf("    %-32s time %.3f  peak %.3f%s\n", ("ratio thconsole / " + p.name).c_str(), own.ms / r.ms,
                      static_cast<double>(own.peakKiB) / static_cast<double>(r.peakKiB),
                      held ? ("  (time: " + targets.AtMost(name + " / xlrd", own.ms / r.ms, 0.1) + ")").c_str() : "");
        else if (held) targets.NoFigure(name + " / xlrd");
      }
      for (const Peer& p : peers)
        if (!p.missing.empty()) {
          Missing(p.name, p.missing);
          if (p.name == "xlrd") targets.NoFigure(name + " / xlrd");
        }
    }
  }
  // Runs of N and 2N taken in turns: a change in the machine's load between the two sizes would
  // otherwise show in their ratio. A read that failed gives no figure and fails the run.
  std::printf(
      "\nthconsole load 2N / N (N and 2N read in one process in turns, %d turns, fresh memory each turn; the median "
      "of %d process(es); %s), and the floor's:\n",
      kTurns, runs, bench::kGrowthTarget);
  const char* producers[2] = {"written by thconsole", "written by LibreOffice"};
  for (int f = 0; f < 2; ++f) {
    if (ownFile[f][0].empty() || ownFile[f][1].empty()) continue;
    const bench::CoreSpeeds before = bench::ProbeCores();
    const auto growth = bench::InTurns({self + " --growth " + bench::Quoted(ownFile[f][0]) + " " +
                                        bench::Quoted(ownFile[f][1]) + " " + std::to_string(kTurns)},
                                       runs)[0];
    const bench::CoreSpeeds after = bench::ProbeCores();
    bench::PrintCoreSpeeds("  ", std::string("the turns ") + producers[f], before, after, cores);
    std::vector<double> own, floor;
    std::string each;
    const bench::Seen n = Expected(rows), n2 = Expected(2 * rows);
    for (const bench::Run& r : growth) {
      double a = 0, b = 0;
      long cells = 0, chars = 0, cells2 = 0, chars2 = 0;
      if (std::sscanf(r.line.c_str(), "%lf %lf %ld %ld %ld %ld", &a, &b, &cells, &chars, &cells2, &chars2) != 6 ||
          cells != n.cells || chars != n.chars || cells2 != n2.cells || chars2 != n2.chars)
        a = b = 0;
      own.push_back(a);
      floor.push_back(b);
      each += core::format("%s%.2f", each.empty() ? "" : ", ", a);
    }
    const double g = std::count(own.begin(), own.end(), 0.0) == 0 ? bench::Median(own) : 0;
    const std::string name = std::string("2N / N ") + (f == 0 ? "own .xls" : "LibreOffice .xls");
    if (g > 0)
      std::printf("  %s %.2f (each process: %s), floor %.2f (%s)\n", producers[f], g, each.c_str(),
                  bench::Median(floor), targets.AtMost(name, g, bench::kGrowthBound).c_str());
    else {
      std::printf("  %s no result (a read failed or its CELLS DIFFER)\n", producers[f]);
      targets.NoFigure(name);
    }
    allOk = allOk && g > 0;
  }
  fs::remove_all(dir);
  targets.PrintLast(plan.measured ? "" : "a small workbook: a check of the programs, not a measurement");
  return allOk ? 0 : 1;
}
