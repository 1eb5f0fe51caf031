// Reads the two kinds of .xlsx package that come nearest to the bound every input is held to (read
// or refused within 5 s and 500 MB), each at N and at 2N, and prints the time of each, its resident
// peak and the time at 2N against the time at N:
//   entries   a workbook of one cell in a package of N more tiny entries nothing relates to (empty,
//             stored), as many as a ZIP with a 64-bit end record holds (N defaults to 500,000)
//   formulas  a sheet of C formula cells of T tokens each (=1+1+...+1); N doubles the cells, and
//             then the tokens (C defaults to 1,000 and T to 3,000)
//   prolog    a sheet part whose root element follows P bytes of tiny processing instructions
//             (<?p?>), which the look for the root element reads through (P defaults to 256 KiB,
//             so that 2P stays within the megabyte that look reads)
// Every reading runs in a process of its own (its peak is its alone) with the wall-clock and the
// processor time of its reading: the machine may be busy with other work, which the wall clock
// counts. Pairs at N and 2N take turns, and the median of their ratios counts.
//
//   bench_xlsx_bounds [--runs K] [--entries N] [--cells C] [--tokens T] [--prolog P]
//   bench_xlsx_bounds --read FILE                  one reading, one result line
//   bench_xlsx_bounds --write-entries FILE N       the package of N tiny entries only (for profiling)
//   bench_xlsx_bounds --write-formulas FILE C T    the package of C formulas of T tokens only
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "bench/peer_process.h"
#include "bench/spreadsheet_bench.h"
#include "bench/targets.h"
#include "core/command_line.h"
#include "core/strings.h"
#include "core/unicode.h"
#include "workbook/manager.h"
#include "workbook/spreadsheet_component.h"
#include "workbook/worksheet_data.h"
#include "ooxml/xlsx/xlsx_reader.h"

namespace {

namespace fs = std::filesystem;
namespace wb = workbook;
using bench::Clock;
using bench::Ms;

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// ---------------------------------------------------------------------------------------------
// The packages, written here byte by byte: the library's own writer stops at the 65,535 entries a
// ZIP without a 64-bit end record holds.

void Put16(std::string& S, unsigned V) {
  S += static_cast<char>(V & 0xFF);
  S += static_cast<char>((V >> 8) & 0xFF);
}
void Put32(std::string& S, std::uint32_t V) {
  Put16(S, V & 0xFFFF);
  Put16(S, V >> 16);
}
void Put64(std::string& S, std::uint64_t V) {
  Put32(S, static_cast<std::uint32_t>(V));
  Put32(S, static_cast<std::uint32_t>(V >> 32));
}

class TZipOut {
public:
  explicit TZipOut(const fs::path& File) : out_(File, std::ios::binary) {}

  // A stored entry.
  void Add(const std::string& Name, const std::string& Data) {
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(Data.data()), static_cast<uInt>(Data.size())));
    std::string h;
    Put32(h, 0x04034B50);
    Put16(h, 20);
    Put16(h, 0);
    Put16(h, 0);
    Put16(h, 0);
    Put16(h, 0x21);
    Put32(h, crc);
    Put32(h, static_cast<std::uint32_t>(Data.size()));
    Put32(h, static_cast<std::uint32_t>(Data.size()));
    Put16(h, static_cast<unsigned>(Name.size()));
    Put16(h, 0);
    h += Name;
    Put32(central_, 0x02014B50);
    Put16(central_, 20);
    central_.append(h, 4, 26);
    Put16(central_, 0);
    Put16(central_, 0);
    Put16(central_, 0);
    Put32(central_, 32);
    Put32(central_, static_cast<std::uint32_t>(offset_));
    central_ += Name;
    out_.write(h.data(), static_cast<std::streamsize>(h.size()));
    out_.write(Data.data(), static_cast<std::streamsize>(Data.size()));
    offset_ += h.size() + Data.size();
    ++count_;
  }

  // The central directory and the end records: a 64-bit end record and its locator when the count
  // does not fit in 16 bits, as ZIP writers give them.
  void Close() {
    out_.write(central_.data(), static_cast<std::streamsize>(central_.size()));
    const std::uint64_t centralAt = offset_, end64At = offset_ + central_.size();
    const bool wide = count_ >= 0xFFFF;
    std::string e;
    if (wide) {
      Put32(e, 0x06064B50);
      Put64(e, 44);
      Put16(e, 45);
      Put16(e, 45);
      Put32(e, 0);
      Put32(e, 0);
      Put64(e, count_);
      Put64(e, count_);
      Put64(e, central_.size());
      Put64(e, centralAt);
      Put32(e, 0x07064B50);
      Put32(e, 0);
      Put64(e, end64At);
      Put32(e, 1);
    }
    Put32(e, 0x06054B50);
    Put16(e, 0);
    Put16(e, 0);
    Put16(e, wide ? 0xFFFF : static_cast<unsigned>(count_));
    Put16(e, wide ? 0xFFFF : static_cast<unsigned>(count_));
    Put32(e, static_cast<std::uint32_t>(central_.size()));
    Put32(e, static_cast<std::uint32_t>(centralAt));
    Put16(e, 0);
    out_.write(e.data(), static_cast<std::streamsize>(e.size()));
    out_.close();
  }

private:
  std::ofstream out_;
  std::string central_;
  std::uint64_t offset_ = 0, count_ = 0;
};

constexpr char kHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// The parts of a workbook of one sheet whose sheet data is SheetData, its root element after Prolog.
void AddWorkbook(TZipOut& Zip, const std::string& SheetData, const std::string& Prolog = "") {
  Zip.Add("[Content_Types].xml",
          std::string(kHead) +
              "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
              "<Override PartName=\"/xl/workbook.xml\" "
              "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
              "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
              "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
              "</Types>");
  Zip.Add("_rels/.rels", std::string(kHead) +
                             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                             "<Relationship Id=\"rId1\" "
                             "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                             "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
  Zip.Add("xl/workbook.xml", std::string(kHead) +
                                 "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                                 "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                                 "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
  Zip.Add("xl/_rels/workbook.xml.rels",
          std::string(kHead) +
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" "
              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
              "Target=\"worksheets/sheet1.xml\"/></Relationships>");
  Zip.Add("xl/worksheets/sheet1.xml",
          std::string(kHead) + Prolog +
              "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + SheetData +
              "</sheetData></worksheet>");
}

void WriteEntries(const fs::path& File, int Entries) {
  TZipOut zip(File);
  AddWorkbook(zip, "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
  for (int i = 0; i < Entries; ++i) zip.Add(core::format("x/%d.bin", i), "");
  zip.Close();
}

// C cells of =1+1+...+1, T tokens each (an odd count: the ones and the pluses between them).
void WriteFormulas(const fs::path& File, int Cells, int Tokens) {
  std::string formula = "1";
  for (int t = 2; t < Tokens; t += 2) formula += "+1";
  std::string data;
  for (int r = 1; r <= Cells; ++r)
    data += core::format("<row r=\"%d\"><c r=\"A%d\"><f>", r, r) + formula + "</f></c></row>";
  TZipOut zip(File);
  AddWorkbook(zip, data);
  zip.Close();
}

// One cell after Bytes of tiny processing instructions.
void WriteProlog(const fs::path& File, int Bytes) {
  std::string prolog;
  while (prolog.size() < static_cast<std::size_t>(Bytes)) prolog += "<?p?>";
  TZipOut zip(File);
  AddWorkbook(zip, "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", prolog);
  zip.Close();
}

// ---------------------------------------------------------------------------------------------
// One reading: "wall-ms cells formula-cells peak-KiB cpu-ms".

int ReadOne(const char* File) {
  wb::TXLSSpreadsheetNeighbours n;
  ooxml::RegisterXlsxNeighbours(n);
  auto book = std::make_unique<wb::TXLSSpreadsheet5>(n);
  const double c0 = CpuMs();
  const auto t0 = Clock::now();
  try {
    book->LoadFromFile(core::utf8_to_utf16(File));
  } catch (const std::exception& e) {
    std::printf("refused after %.1f ms: %s\n", Ms(t0, Clock::now()), e.what());
    return 0;
  }
  wb::TXc12Manager& m = *book->GetManager();
  long cells = 0, formulas = 0;
  for (int s = 0; s < m.Worksheets->Count(); ++s) {
    wb::TXLSCellMMU& c = *m.Worksheets->GetItem(s)->Cells;
    c.BeginIterate(0);
    while (c.IterNext()) {
      ++cells;
      if (c.IterCellType() >= wb::cvkFloatFormula) ++formulas;
    }
  }
  const auto t1 = Clock::now();
  const double c1 = CpuMs();
  std::printf("%.1f %ld %ld %ld %.1f\n", Ms(t0, t1), cells, formulas, bench::OwnPeakKiB(), c1 - c0);
  return 0;
}

struct Reading {
  bool ok = false;
  std::string refused;
  double ms = 0, cpuMs = 0;
  long cells = 0, formulas = 0, peakKiB = 0;
};

Reading ParseReading(const bench::Run& R) {
  Reading r;
  if (R.line.rfind("refused after ", 0) == 0) {
    const std::size_t colon = R.line.find(": ");
    r.ms = std::atof(R.line.c_str() + 14);
    r.refused = colon == std::string::npos ? R.line : R.line.substr(colon + 2);
    r.peakKiB = R.peakKiB;
    return r;
  }
  r.ok = std::sscanf(R.line.c_str(), "%lf %ld %ld %ld %lf", &r.ms, &r.cells, &r.formulas, &r.peakKiB, &r.cpuMs) == 5;
  return r;
}

// The bound every input is held to: read or refused within this time and resident peak.
constexpr double kBoundMs = 5000;
constexpr double kBoundKiB = 500.0 * 1000 * 1000 / 1024;

// Holds the slowest and largest of a pair's readings to the input bound under What.
void HoldToBound(bench::Targets& Targets, const std::string& What, double Ms, long PeakKiB) {
  (void)Targets.AtMost(What + " time / 5 s", Ms / kBoundMs, 1);
  (void)Targets.AtMost(What + " peak / 500 MB", static_cast<double>(PeakKiB) / kBoundKiB, 1);
}

// Reads FileN and File2N in turns Runs times and prints the medians and their ratio, held to the
// growth target and the input bound under Targets.
bool Compare(const std::string& Self, const std::string& What, const fs::path& FileN, const fs::path& File2N,
             long CellsN, long Cells2N, int Runs, bench::Targets& Targets) {
  const auto runs =
      bench::InTurns({Self + " --read " + bench::Quoted(FileN), Self + " --read " + bench::Quoted(File2N)}, Runs);
  std::vector<double> ms[2], cpu[2];
  long peak[2] = {0, 0};
  bool ok = true;
  for (int k = 0; k < 2; ++k) {
    for (const bench::Run& run : runs[static_cast<std::size_t>(k)]) {
      const Reading r = ParseReading(run);
      if (!r.refused.empty()) {
        // A refusal ends the comparison: the size the other reading had is printed beside it.
        std::printf("%-40s %s refused after %.1f ms within %ld KiB: %s\n", What.c_str(), k == 0 ? "N" : "2N", r.ms,
                    r.peakKiB, r.refused.c_str());
        if (k == 1 && !ms[0].empty())
          std::printf("%-40s N: %8.1f ms (processor %8.1f ms) %8ld KiB\n", "", bench::Median(ms[0]),
                      bench::Median(cpu[0]), peak[0]);
        // A refusal within the bound is what the bound asks of an input past it; no growth to hold.
        HoldToBound(Targets, What, r.ms, r.peakKiB);
        return true;
      }
      const long expected = k == 0 ? CellsN : Cells2N;
      if (!r.ok || r.cells != expected) {
        std::printf("%-40s no result (%s)\n", What.c_str(), r.ok ? "CELLS DIFFER" : "the reading failed");
        Targets.NoFigure(What);
        ok = false;
        break;
      }
      ms[k].push_back(r.ms);
      cpu[k].push_back(r.cpuMs);
      peak[k] = std::max(peak[k], r.peakKiB);
    }
  }
  if (!ok) return false;
  std::printf("%-40s N: %8.1f ms (processor %8.1f ms) %8ld KiB   2N: %8.1f ms (processor %8.1f ms) %8ld KiB\n",
              What.c_str(), bench::Median(ms[0]), bench::Median(cpu[0]), peak[0], bench::Median(ms[1]),
              bench::Median(cpu[1]), peak[1]);
  const double growth = bench::MedianRatio(ms[1], ms[0]);
  std::printf("%-40s time at 2N / at N: %.2f, processor time %.2f (%s; %s)\n", "", growth,
              bench::MedianRatio(cpu[1], cpu[0]), Targets.AtMost(What + " 2N / N", growth, bench::kGrowthBound).c_str(),
              bench::kGrowthWhy);
  HoldToBound(Targets, What, *std::max_element(ms[1].begin(), ms[1].end()), peak[1]);
  return true;
}

int IntArg(const char* S) { return std::max(1, std::atoi(S)); }

}  // namespace

constexpr char kUsage[] = R"(Usage: bench_xlsx_bounds [--runs K] [--entries N] [--cells C] [--tokens T] [--prolog P]
       bench_xlsx_bounds --read FILE
       bench_xlsx_bounds --write-entries FILE N | --write-formulas FILE C T | --write-prolog FILE P

Reads a package of N (500000) tiny entries and 2N, a sheet of C (1000) formulas of T (3000)
tokens and of 2C, of 2C formulas of 2T tokens, and a sheet whose root element follows P
(262144) bytes of processing instructions and 2P, each in a process of its own, and prints
each reading's time and resident peak and the time at 2N against the time at N.
)";

int main(int argc, char** argv) {
  if (core::AnswerHelp(argc, argv, kUsage)) return 0;
  if (argc == 3 && std::strcmp(argv[1], "--read") == 0) return ReadOne(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "--write-entries") == 0) {
    WriteEntries(argv[2], IntArg(argv[3]));
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "--write-prolog") == 0) {
    WriteProlog(argv[2], IntArg(argv[3]));
    return 0;
  }
  if (argc == 5 && std::strcmp(argv[1], "--write-formulas") == 0) {
    WriteFormulas(argv[2], IntArg(argv[3]), IntArg(argv[4]));
    return 0;
  }
  int runs = 3, entries = 500000, cells = 1000, tokens = 3001, prolog = 1 << 18;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = IntArg(argv[i + 1]);
    else if (std::strcmp(argv[i], "--entries") == 0) entries = IntArg(argv[i + 1]);
    else if (std::strcmp(argv[i], "--cells") == 0) cells = IntArg(argv[i + 1]);
    else if (std::strcmp(argv[i], "--tokens") == 0) tokens = IntArg(argv[i + 1]) | 1;
    else if (std::strcmp(argv[i], "--prolog") == 0) prolog = IntArg(argv[i + 1]);
    else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  const std::string self = bench::Quoted(fs::canonical("/proc/self/exe"));
  const fs::path dir = fs::temp_directory_path() / core::format("thc_xlsx_bounds_bench_%d", static_cast<int>(getpid()));
  fs::create_directories(dir);
  std::printf("%d run(s) of each, N and 2N taking turns; the medians\n", runs);
  bool ok = true;
  bench::Targets targets;
  {
    const fs::path n = dir / "entries.xlsx", n2 = dir / "entries2.xlsx";
    WriteEntries(n, entries);
    WriteEntries(n2, 2 * entries);
    ok = Compare(self, core::format("%d and %d tiny entries", entries, 2 * entries), n, n2, 1, 1, runs, targets) && ok;
    fs::remove(n);
    fs::remove(n2);
  }
  {
    const fs::path n = dir / "formulas.xlsx", c2 = dir / "cells2.xlsx", t2 = dir / "tokens2.xlsx";
    WriteFormulas(n, cells, tokens);
    WriteFormulas(c2, 2 * cells, tokens);
    WriteFormulas(t2, 2 * cells, 2 * tokens - 1);
    ok = Compare(self, core::format("%d and %d formulas of %d tokens", cells, 2 * cells, tokens), n, c2, cells,
                 2 * cells, runs, targets) &&
         ok;
    ok = Compare(self, core::format("%d formulas of %d and %d tokens", 2 * cells, tokens, 2 * tokens - 1), c2, t2,
                 2 * cells, 2 * cells, runs, targets) &&
         ok;
  }
  {
    const fs::path n = dir / "prolog.xlsx", n2 = dir / "prolog2.xlsx";
    WriteProlog(n, prolog);
    WriteProlog(n2, 2 * prolog);
    ok = Compare(self, core::format("%d and %d bytes of prolog", prolog, 2 * prolog), n, n2, 1, 1, runs, targets) && ok;
    fs::remove(n);
    fs::remove(n2);
  }
  fs::remove_all(dir);
  targets.PrintLast();
  return ok ? 0 : 1;
}
