// Reads a generated .xlsx workbook of 100,000 rows x 10 columns (numbers and short shared strings,
// Chinese text among them) through the spreadsheet component's .xlsx road, and the same file with
// the peers found here in the same run: SheetJS and exceljs (npm packages in this folder), openpyxl
// read-only, and LibreOffice's headless conversion to CSV. Every reader times its reading and its
// walk over every cell, and reports the cells it saw, the sum of the numbers and the length of the
// texts; a reader that disagrees is not a correct peer. Every reader runs the same number of times,
// each in a process of its own, all taking turns, and its median counts. Prints each reader's time
// and thconsole's time against it; thconsole's time against the floor (read the file, inflate every
// part and scan it once: what any reader must do), twice: thconsole kept to one core against the
// floor on one thread (inflate, then scan), and thconsole on two cores, where it inflates ahead on
// the second, against the floor on two threads (one inflating while the other scans); thconsole's
// time at 2N against N; and its peak heap against its bound: twice the cell store's own size for
// these cells plus the package's largest part. The cores are the first one or two the bench may
// use: run it under taskset with two cores (taskset -c 4,5) to choose them.
//
// The one-core line, which holds a target, is measured in one process, in turns (as bench_xls_read
// measures each reader against its floor): timed in processes of their own seconds apart, a reader
// and its floor meet the machine as it is at their moments, and on a virtual machine shared with
// other work some moments are several times slower than others. Each turn meets fresh memory, as a
// program opening a file does; the ratio of each turn counts, the median of the turns, and the
// median of the processes. The two-core line, a figure held to no target, is the median of the
// ratios of processes run in turns with the other readers.
//
//   bench_xlsx_read [rows] [--runs K]   the whole comparison (rows defaults to 100,000, runs to 3)
//   bench_xlsx_read --read FILE [C]     thconsole alone on FILE, on the first C cores it may use
//                                       (all when C is missing or 0), one result line
//   bench_xlsx_read --floor FILE [T]    the floor on FILE on T threads (1 or 2) and as many cores,
//                                       its time in ms
//   bench_xlsx_read --turns FILE K      thconsole on one core and the floor on one thread, in one
//                                       process in K turns, one result line
//   bench_xlsx_read --write FILE [rows] writes the workbook only (for profiling the reading)
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/floors.h"
#include "bench/peer_process.h"
#include "bench/spreadsheet_bench.h"
#include "bench/targets.h"
#include "core/command_line.h"
#include "core/strings.h"
#include "core/unicode.h"
#include "io/stream.h"
#include "io/zip_archive.h"
#include "ooxml/xlsx/xlsx_reader.h"
#include "workbook/manager.h"
#include "workbook/shared_strings.h"
#include "workbook/spreadsheet_component.h"
#include "workbook/worksheet_data.h"

#include "bench/heap_peak.h"

namespace {

namespace fs = std::filesystem;
namespace wb = workbook;
using bench::Clock;
using bench::AllowedCores;
using bench::KeepToCores;
using bench::Ms;
using bench::kWords;

// ---------------------------------------------------------------------------------------------
// The workbook

constexpr int kCols = 10;

// Columns 0, 1, 3, 5, 6, 8 hold numbers; 2 a text of its own per row, 4 and 7 words of a small set,
// 9 a short code.
bool IsText(int Col) { return Col == 2 || Col == 4 || Col == 7 || Col == 9; }

double Number(int Row, int Col) {
  switch (Col) {
    case 0: return Row + 1;
    case 1: return Row * 0.25;
    case 3: return 20 + (Row % 400) * 0.05;
    case 5: return 1000000.0 + Row * 37;
    case 6: return -(Row % 1000) / 8.0;
    default: return (Row % 977) * 0.001;
  }
}

std::string Text(int Row, int Col) {
  if (Col == 2) return core::format("第%d行", Row + 1);
  if (Col == 4) return kWords[Row % 16];
  if (Col == 7) return kWords[(Row / 3) % 16];
  return core::format("T%d", Row % 5000);
}

std::string Escaped(const std::string& S) {
  std::string o;
  for (char c : S) {
    if (c == '&') o += "&amp;";
    else if (c == '<') o += "&lt;";
    else o += c;
  }
  return o;
}

std::string ColName(int Col) { return std::string(1, static_cast<char>('A' + Col)); }

// The package as common producers write it: shared strings, one worksheet, a minimal style sheet.
std::vector<std::uint8_t> MakeWorkbook(int Rows, std::size_t& LargestPart) {
  std::vector<std::string> strings;
  std::unordered_map<std::string, int> stringIndex;
  std::string sheet =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<dimension ref=\"A1:J" +
      std::to_string(Rows) + "\"/><sheetData>";
  auto StringIndex = [&](const std::string& T) {
    auto [it, added] = stringIndex.try_emplace(T, static_cast<int>(strings.size()));
    if (added) strings.push_back(T);
    return it->second;
  };
  for (int r = 0; r < Rows; ++r) {
    sheet += "<row r=\"" + std::to_string(r + 1) + "\">";
    for (int c = 0; c < kCols; ++c) {
      const std::string ref = ColName(c) + std::to_string(r + 1);
      if (IsText(c)) {
        sheet += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(StringIndex(Text(r, c))) + "</v></c>";
      } else {
        // The shortest text that reads back as the number, as common producers write numbers.
        char number[32];
        const auto written = std::to_chars(number, number + sizeof number, Number(r, c));
        sheet += "<c r=\"" + ref + "\"><v>" + std::string(number, written.ptr) + "</v></c>";
      }
    }
    sheet += "</row>";
  }
  sheet += "</sheetData></worksheet>";
  std::string sst =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"" +
      std::to_string(Rows * 4) + "\" uniqueCount=\"" + std::to_string(strings.size()) + "\">";
  for (const std::string& s : strings) sst += "<si><t>" + Escaped(s) + "</t></si>";
  sst += "</sst>";
  LargestPart = std::max(sheet.size(), sst.size());

  const std::pair<const char*, std::string> parts[] = {
      {"[Content_Types].xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
       "<Override PartName=\"/xl/workbook.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
       "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
       "<Override PartName=\"/xl/styles.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
       "<Override PartName=\"/xl/sharedStrings.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
       "</Types>"},
      {"_rels/.rels",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" "
       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
       "Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
       "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
       "<sheets><sheet name=\"数据\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" "
       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
       "Target=\"worksheets/sheet1.xml\"/>"
       "<Relationship Id=\"rId2\" "
       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
       "<Relationship Id=\"rId3\" "
       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
       "Target=\"sharedStrings.xml\"/></Relationships>"},
      {"xl/styles.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
       "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
       "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
       "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
       "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
       "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
       "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
       "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
       "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
       "</styleSheet>"},
      {"xl/sharedStrings.xml", std::move(sst)},
      {"xl/worksheets/sheet1.xml", std::move(sheet)},
  };
  io::TMemoryStream out;
  io::TXLSZipArchive zip;
  zip.OpenWrite(out);
  for (const auto& [name, body] : parts) {
    io::TMemoryStream s(std::vector<std::uint8_t>(body.begin(), body.end()));
    zip.AddStream(core::utf8_to_utf16(name), s);
  }
  zip.Close();
  return out.Bytes();
}

// What a reader must see: cells, the sum of the numbers, the UTF-16 length of the texts.
bench::Seen Expected(int Rows) {
  bench::Seen r;
  r.ok = true;
  for (int row = 0; row < Rows; ++row) {
    for (int c = 0; c < kCols; ++c) {
      ++r.cells;
      if (IsText(c)) r.chars += static_cast<long>(core::utf8_to_utf16(Text(row, c)).size());
      else r.sum += Number(row, c);
    }
  }
  return r;
}

// ---------------------------------------------------------------------------------------------
// thconsole's side. Its time holds the reading and the walk over every cell, as each peer's does.

struct Reading {
  bench::Seen seen;
  long heapPeak = 0, heapKept = 0;  // bytes the reading took at most, and kept
  std::size_t store = 0;            // the cell store's own size
};

Reading Read(const char* File) {
  wb::TXLSSpreadsheetNeighbours n;
  ooxml::RegisterXlsxNeighbours(n);
  // The component exists before any file is read: its own objects are not the reading's.
  auto book = std::make_unique<wb::TXLSSpreadsheet5>(n);
  Reading out;
  const long before = bench::HeapMark();
  const auto t0 = Clock::now();
  book->LoadFromFile(core::utf8_to_utf16(File));
  wb::TXc12Manager& m = *book->GetManager();
  bench::Seen& r = out.seen;
  std::u16string text;  // each text in turn, as a program that looks at every text reads it
  for (int s = 0; s < m.Worksheets->Count(); ++s) {
    wb::TXLSCellMMU& c = *m.Worksheets->GetItem(s)->Cells;
    c.BeginIterate(0);
    while (c.IterNext()) {
      ++r.cells;
      switch (c.IterCellType()) {
        case wb::cvkFloat: r.sum += c.IterFloat(); break;
        case wb::cvkString:
          m.SST->GetText(c.IterStringIndex(), text);
          r.chars += static_cast<long>(text.size());
          break;
        default: break;
      }
    }
  }
  r.ms = Ms(t0, Clock::now());
  r.ok = true;
  out.heapPeak = bench::HeapPeak() - before;
  out.heapKept = bench::HeapLive() - before;
  for (int s = 0; s < m.Worksheets->Count(); ++s) out.store += m.Worksheets->GetItem(s)->Cells->MemoryUsed();
  return out;
}

// thconsole alone, in a process of its own so that its heap figures are its alone.
int ReadOne(const char* File) {
  const Reading read = Read(File);
  const bench::Seen& r = read.seen;
  std::printf("%.1f %ld %.17g %ld %ld %ld %ld %zu\n", r.ms, r.cells, r.sum, r.chars, bench::OwnPeakKiB(), read.heapPeak,
              read.heapKept, read.store);
  return 0;
}

// thconsole kept to one core and the floor on one thread, in one process, in turns
// (bench::ReaderAndFloorInTurns), Turns turns, each meeting fresh memory. One line: the median of
// thconsole's times, the cells it saw (of its last turn), then the median of the turns' ratios,
// the floor's median, and the fastest turn of each.
int TurnsOne(const char* File, int Turns) {
  if (!KeepToCores(1)) return 1;
  bench::FreshMemoryEachTurn();
  const auto turns = bench::ReaderAndFloorInTurns(
      Turns, [&] { return Read(File).seen; }, [&] { return bench::XlsxReadFloorMs(File); });
  if (turns.empty()) return 1;
  std::vector<double> own, floor, ratio;
  for (const auto& [read, f] : turns) {
    own.push_back(read.ms);
    floor.push_back(f);
    ratio.push_back(read.ms / f);
  }
  const bench::Seen& r = turns.back().first;
  std::printf("%.2f %ld %.17g %ld 0 %.3f %.2f %.2f %.2f\n", bench::Median(own), r.cells, r.sum, r.chars,
              bench::Median(ratio), bench::Median(floor), *std::min_element(own.begin(), own.end()),
              *std::min_element(floor.begin(), floor.end()));
  return 0;
}

// Turns of thconsole and the floor in one process (see TurnsOne).
constexpr int kTurns = 9;

void WriteFile(const fs::path& File, const std::vector<std::uint8_t>& Bytes) {
  std::ofstream(File, std::ios::binary)
      .write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
}

using bench::Quoted;

}  // namespace

constexpr char kUsage[] = R"(Usage: bench_xlsx_read [ROWS]

Reads a generated .xlsx workbook of ROWS (100000) rows x 10 columns next to SheetJS, exceljs,
openpyxl and LibreOffice, and prints the times and thconsole's peak heap. thconsole runs on the
first core the bench may use against the floor on one thread (the two in one process, in turns),
and on the first two against the floor on two threads: run it under taskset with two cores
(taskset -c 4,5) to choose them.
)";

int main(int argc, char** argv) {
  if (core::AnswerHelp(argc, argv, kUsage)) return 0;
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--read") == 0) {
    if (!KeepToCores(argc == 4 ? std::atoi(argv[3]) : 0)) return 1;
    return ReadOne(argv[2]);
  }
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--floor") == 0) {
    const int threads = argc == 4 ? std::atoi(argv[3]) : 1;
    if ((threads != 1 && threads != 2) || !KeepToCores(threads)) return 1;
    const double ms = threads == 1 ? bench::XlsxReadFloorMs(argv[2]) : bench::XlsxReadFloorTwoThreadsMs(argv[2]);
    std::printf("%.3f\n", ms);
    return ms > 0 ? 0 : 1;
  }
  if (argc == 4 && std::strcmp(argv[1], "--turns") == 0) return TurnsOne(argv[2], std::max(1, std::atoi(argv[3])));
  if (argc >= 3 && std::strcmp(argv[1], "--write") == 0) {
    std::size_t largest = 0;
    WriteFile(argv[2], MakeWorkbook(argc > 3 ? std::max(1, std::atoi(argv[3])) : 100000, largest));
    return 0;
  }
  const auto [rows, runs, growthRuns, measured] = bench::ParsePlan(argc, argv);
  const fs::path dir = fs::temp_directory_path() / core::format("thc_xlsx_read_bench_%d", static_cast<int>(getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "book.xlsx", twice = dir / "twice.xlsx";
  std::size_t largest = 0;
  {
    const std::vector<std::uint8_t> bytes = MakeWorkbook(rows, largest);
    WriteFile(file, bytes);
    std::size_t unused = 0;
    WriteFile(twice, MakeWorkbook(2 * rows, unused));
    std::printf("workbook: %d rows x %d columns, %zu bytes, largest part %zu bytes\n", rows, kCols, bytes.size(),
                largest);
  }
  std::printf(
      "every reader: %d run(s), all readers taking turns; the median; each time holds the reading and a walk "
      "over every cell\n",
      runs);
  const bench::Seen expected = Expected(rows), expected2 = Expected(2 * rows);

  // The readers: thconsole against the floor on one core in one process in turns, the floor on two
  // threads, thconsole on one core and on two, then the peers found here, each timing its own
  // reading (start-up of the interpreter or office left out). The peers run on every core the bench
  // may use.
  const std::string self = Quoted(fs::read_symlink("/proc/self/exe"));
  const fs::path here = THC_XLSX_READ_BENCH_DIR;
  struct Reader {
    std::string name, command, missing;
  };
  const std::size_t cores = AllowedCores().size();
  const std::string two = cores >= 2 ? "" : "not run (the bench may use one core)";
  std::printf("cores the bench may use: %zu%s\n", cores, cores > 2 ? " (run it under taskset -c A,B for two)" : "");
  std::vector<Reader> readers = {
      {"one core / floor in turns", self + " --turns " + Quoted(file) + " " + std::to_string(kTurns), ""},
      {"floor, two threads", self + " --floor " + Quoted(file) + " 2", two},
      {"thconsole, one core", self + " --read " + Quoted(file) + " 1", ""},
      {"thconsole, two cores", self + " --read " + Quoted(file) + " 2", two}};
  constexpr std::size_t kPeers = 4;  // the readers before the peers
  const bool node = bench::Have("command -v node");
  const bool npm = fs::exists(here / "node_modules" / "xlsx") && fs::exists(here / "node_modules" / "exceljs");
  const std::string js = "node " + Quoted(here / "peers.js") + " ";
  readers.push_back({"SheetJS", js + "sheetjs " + Quoted(file),
                     node && npm ? "" : "not installed (npm ci --prefix " + here.string() + ")"});
  readers.push_back({"exceljs", js + "exceljs " + Quoted(file),
                     node && npm ? "" : "not installed (npm ci --prefix " + here.string() + ")"});
  const std::string py = "/usr/bin/python3 " + Quoted(here / "peers.py") + " ";
  readers.push_back({"openpyxl (read-only)", py + "openpyxl " + Quoted(file),
                     bench::Have("/usr/bin/python3 -c 'import openpyxl'") ? "" : "not installed (python3-openpyxl)"});
  readers.push_back({"LibreOffice (to CSV)", py + "libreoffice " + Quoted(file) + " " + Quoted(dir),
                     bench::Have("command -v soffice") ? "" : "not installed (libreoffice-calc-nogui)"});
  std::vector<std::string> commands;
  // Where each reader's runs are in all (-1 when it does not run).
  std::vector<int> slot(readers.size(), -1);
  for (std::size_t k = 0; k < readers.size(); ++k) {
    const Reader& r = readers[k];
    if (!r.missing.empty()) {
      std::printf("%-24s %s\n", r.name.c_str(), r.missing.c_str());
      continue;
    }
    slot[k] = static_cast<int>(commands.size());
    commands.push_back(r.command);
  }
  const auto all = bench::InTurns(commands, runs);

  const bench::Figures turns1 = bench::Summarise(all[static_cast<std::size_t>(slot[0])], expected);
  const bench::Figures own1 = bench::Summarise(all[static_cast<std::size_t>(slot[2])], expected);
  const bool dual = slot[1] >= 0 && slot[3] >= 0;
  const bench::Floor floor2 = dual ? bench::FloorOf(all[static_cast<std::size_t>(slot[1])]) : bench::Floor();
  const bench::Figures own2 = dual ? bench::Summarise(all[static_cast<std::size_t>(slot[3])], expected) : own1;
  // The peers are set against thconsole on two cores, where it has them.
  const bench::Figures& own = own2;
  bool ok = own1.agree && own2.agree && turns1.agree;
  bench::Targets targets;
  std::printf("%-24s %9s %10s %16s\n", "reader", "ms", "peak KiB", "thconsole / it");
  std::printf("%-24s %9.1f %10ld%s\n", "thconsole, one core", own1.ms, own1.peakKiB,
              own1.agree ? "" : "  (CELLS DIFFER)");
  if (dual)
    std::printf("%-24s %9.1f %10ld%s\n", "thconsole, two cores", own2.ms, own2.peakKiB,
                own2.agree ? "" : "  (CELLS DIFFER)");
  double fastest = 0;
  std::string fastestName;
  for (std::size_t k = kPeers; k < readers.size(); ++k) {
    if (slot[k] < 0) continue;
    const bench::Figures f = bench::Summarise(all[static_cast<std::size_t>(slot[k])], expected);
    if (!f.ok) {
      std::printf("%-24s no result\n", readers[k].name.c_str());
      continue;
    }
    std::printf("%-24s %9.1f %10ld %16.3f%s\n", readers[k].name.c_str(), f.ms, f.peakKiB, own.ms / f.ms,
                f.agree ? "" : "  (cells differ: not counted)");
    if (f.agree && (fastestName.empty() || f.ms < fastest)) {
      fastest = f.ms;
      fastestName = readers[k].name;
    }
  }
  if (!fastestName.empty() && own.agree)
    std::printf("ratio (thconsole%s / %s, the fastest peer): %.3f (%s)\n", dual ? " on two cores" : "",
                fastestName.c_str(), own.ms / fastest,
                targets.AtMost("thconsole / fastest peer", own.ms / fastest, 0.5).c_str());
  else targets.NoFigure("thconsole / fastest peer");
  // On one core, thconsole and the floor in one process in turns (TurnsOne): the median of the
  // turns' ratios in each process, and the median of the processes. Timed in processes of their own
  // seconds apart, the two would meet the machine at different moments.
  std::vector<double> ratio1, floorMs1, best1;
  for (const bench::Seen& r : turns1.runs)
    if (r.more.size() == 4) {
      ratio1.push_back(r.more[0]);
      floorMs1.push_back(r.more[1]);
      best1.push_back(r.more[2] / r.more[3]);
    }
  const double multiple1 = turns1.agree && ratio1.size() == turns1.runs.size() ? bench::Median(ratio1) : 0;
  if (multiple1 > 0) {
    std::string each;
    for (const double r : ratio1) each += core::format("%s%.2f", each.empty() ? "" : ", ", r);
    std::printf(
        "thconsole on one core against the floor on one thread, in one process in turns (%d turns, fresh memory each "
        "turn; %zu process(es), the median): thconsole %.1f ms, floor (read the file, inflate every part, then scan "
        "it) %.1f ms, %.0f MB/s of the file; thconsole on one core / floor %.2f (each process: %s; %s); the fastest "
        "turn of each %.2f\n",
        kTurns, ratio1.size(), turns1.ms, bench::Median(floorMs1),
        static_cast<double>(fs::file_size(file)) / 1e3 / bench::Median(floorMs1), multiple1, each.c_str(),
        targets.AtMost("one core / floor", multiple1, 2.5).c_str(), bench::Median(best1));
  } else {
    std::printf("floor on one thread: no result (a read failed or its CELLS DIFFER)\n");
    targets.NoFigure("one core / floor");
  }
  ok = ok && multiple1 > 0;
  // On two cores, thconsole and the floor each in processes of their own, taking turns with the
  // other readers: the median of the runs' ratios (a figure shown, held to no target).
  if (dual) {
    const double multiple2 = bench::MedianRatio(own2.runs, floor2.runs);
    std::printf(
        "floor on two threads (one inflating while the other scans): %.1f ms; thconsole on two cores / floor "
        "%.2f\n",
        floor2.ms, multiple2);
    ok = ok && multiple2 > 0;
  }

  // Growth: N and 2N read in turns.
  const double growth = bench::Growth(self + " --read " + Quoted(file), self + " --read " + Quoted(twice), growthRuns,
                                      expected, expected2);
  if (growth > 0)
    std::printf("thconsole time at 2N / at N: %.2f (%d pairs read in turns, the median; %s: %s)\n", growth, growthRuns,
                bench::kGrowthTarget, targets.AtMost("2N / N", growth, bench::kGrowthBound).c_str());
  else {
    std::printf("thconsole time at 2N / at N: no result (a read failed or its CELLS DIFFER)\n");
    targets.NoFigure("2N / N");
  }
  ok = ok && growth > 0;

  if (!THC_HEAP_MEASURED) {
    std::printf("thconsole heap: not measured in a sanitizer build\n");
    targets.NoFigure("heap peak / bound (a sanitizer build)");
  } else if (own.ok) {
    const bench::Seen& first = own.runs.front();
    const double heapPeak = first.more[0], kept = first.more[1], store = first.more[2];
    const double bound = 2.0 * store + static_cast<double>(largest);
    std::printf("thconsole heap: peak %.1f MB while reading, %.1f MB kept by the workbook (cell store %.1f MB)\n",
                heapPeak / 1e6, kept / 1e6, store / 1e6);
    std::printf("peak / bound (2 x cell store + largest part = %.1f MB): %.3f (%s)\n", bound / 1e6, heapPeak / bound,
                targets.AtMost("heap peak / bound", heapPeak / bound, 1).c_str());
  } else targets.NoFigure("heap peak / bound");
  fs::remove_all(dir);
  targets.PrintLast(measured ? "" : "a small workbook: a check of the programs, not a measurement");
  return ok ? 0 : 1;
}
