// Fills a cell store with N and 2N numbers (small integers and doubles, row by row, ten columns;
// N = 5,000,000), with N and 2N instrument readings (one decimal place, the console's records),
// and with N and 2N shared-string cells (N = 1,000,000), and does the same with a naive
// std::map<(row, col), variant> store; then walks each in order (the store's cursor, the map's
// loop), adding up the values.
//
// Writes: every fill runs in a fresh process of its own, as a program that loads a workbook meets
// it: the memory it fills is new to the process, and its first touch (a page fault per page, some
// microseconds each on a virtual machine) is part of the cost. Each fill runs 5 times, the store and
// the map taking turns, and the median counts.
//
// Reads: a walk takes some tens of milliseconds, and the two walks do different work against the
// machine: the store's is mostly arithmetic on a few bytes per cell, the map's mostly loads from
// memory, a node of 64 bytes a cell, and other work on a shared machine does not slow them alike.
// Timed in processes of their own, seconds apart, each met the machine as it was at its moment,
// and their ratio swung from 0.8 to 1.5 from run to run. So one process
// holds both and walks them in turns, the store and then the map, 9 times (each walk following the
// other's, so that both meet the caches as the other left them); the ratio of each turn's two walks
// is taken and their median counts, over 5 such processes.
//
// Times are the processor time of the working thread, page faults included, so that other work
// on a shared machine does not show in them. Reports writes and reads per second, bytes per cell
// (heap in use, from the allocator, before and after the fill) and the store/map ratios of time
// and memory at N and 2N. A sanitizer build keeps its own allocator: the bytes are not measured
// there, and the bench says so.
//
//   bench_cell_store [N] [S]                 the comparison (N numbers, S strings)
//   bench_cell_store --fill KIND WHO CELLS   one fill (KIND numbers, readings or strings; WHO store
//                                            or map), one line "write-s bytes store-bytes checksum"
//   bench_cell_store --walk KIND CELLS       both filled and walked in turns, one line "store-read-s
//                                            map-read-s store/map checksum-store checksum-map"
//                                            (both used by the above, and for profiling)
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "bench/spreadsheet_bench.h"
#include "bench/targets.h"
#include "core/command_line.h"
#include "workbook/cell_store.h"

using namespace workbook;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kHeapMeasured = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kHeapMeasured = false;
#else
constexpr bool kHeapMeasured = true;
#endif
#else
constexpr bool kHeapMeasured = true;
#endif

std::size_t HeapInUse() {
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;  // small chunks and mapped large ones
}

// Processor time of this thread in seconds.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

constexpr int kRuns = 5;
// Walks of each structure in one walk process, in turns.
constexpr int kWalks = 9;

// Stand-ins that keep use counts the way the style sheet and string table do: a counter per index.
class Formats : public ICellStoreFormats {
public:
  std::vector<long> Uses = std::vector<long>(64);
  void UseXFIndex(int I) override { ++Uses[static_cast<std::size_t>(I)]; }
  void UseDefaultXF() override { ++Uses[0]; }
  void ReleaseXF(int I) override { --Uses[static_cast<std::size_t>(I)]; }
  void DecXFRefs(int I) override { ReleaseXF(I); }
};

class Strings : public ICellStoreStrings {
public:
  std::vector<std::u16string> Texts;
  std::vector<long> Uses;
  std::unordered_map<std::u16string, int> Index;
  int AddString(const std::u16string& T) override {
    auto [it, added] = Index.try_emplace(T, static_cast<int>(Texts.size()));
    if (added) {
      Texts.push_back(T);
      Uses.push_back(0);
    }
    return it->second;
  }
  void UseString(int I) override { ++Uses[static_cast<std::size_t>(I)]; }
  void ReleaseString(int I) override { --Uses[static_cast<std::size_t>(I)]; }
  void GetText(int I, std::u16string& T) override { T = Texts[static_cast<std::size_t>(I)]; }
};

using NaiveValue = std::variant<double, bool, std::uint8_t, int>;  // number, boolean, error, string index
using NaiveStore = std::map<std::pair<int, int>, NaiveValue>;

struct Result {
  bool ok = false;
  double WriteSeconds = 0, ReadSeconds = 0, ReadRatio = 0;
  double Bytes = 0, StoreBytes = 0, Checksum = 0;
};

// The numbers of a fill, the same for the store and the map.
std::vector<double> Numbers(long Cells, bool Readings) {
  std::mt19937_64 rng(42);
  std::vector<double> values(static_cast<std::size_t>(Cells));
  std::uniform_real_distribution<double> any(-1e6, 1e6);
  for (long i = 0; i < Cells; ++i) {
    double v;
    if (Readings) {
      // Temperature and humidity pairs with one decimal place, as an instrument's records give them.
      if (i % 2 == 0) v = static_cast<double>(static_cast<long>(rng() % 1200) - 400) / 10.0;
      else v = static_cast<double>(rng() % 1001) / 10.0;
    } else if (i % 2 == 0) {
      // Even columns small integers, odd columns doubles, of which half are report-like decimals
      // (one decimal place) and half arbitrary.
      v = static_cast<double>(rng() % 200);
    } else if (i % 4 == 1) {
      v = static_cast<double>(static_cast<long>(rng() % 2000) - 1000) / 10.0;
    } else {
      v = any(rng);
    }
    values[static_cast<std::size_t>(i)] = v;
  }
  return values;
}

// What a fill writes, the same for the store and the map: numbers, or texts picked from a table.
struct Content {
  bool IsStrings = false;
  std::vector<double> Values;
  std::vector<std::u16string> Texts;
  std::vector<int> Pick;
  Content(const std::string& Kind, long Cells) {
    IsStrings = Kind == "strings";
    if (IsStrings) {
      for (int i = 0; i < 10000; ++i)
        Texts.push_back(u"记录 " + std::u16string(1, char16_t(u'A' + i % 26)) + std::u16string(i / 26 + 1, u'x'));
      std::mt19937_64 rng(42);
      Pick.resize(static_cast<std::size_t>(Cells));
      for (auto& p : Pick) p = static_cast<int>(rng() % Texts.size());
    } else {
      Values = Numbers(Cells, Kind == "readings");
    }
  }
  const std::u16string& Text(long I) const {
    return Texts[static_cast<std::size_t>(Pick[static_cast<std::size_t>(I)])];
  }
  // The string table holds the texts in their order before any cell is written, so that a string
  // cell of any fill holds the same index.
  void Table(Strings& Sst) const {
    for (const auto& t : Texts) Sst.AddString(t);
  }
};

constexpr int kCols = 10;

void FillStore(TXLSCellMMU& Store, const Content& C, long Cells) {
  for (long i = 0; i < Cells; ++i) {
    const int col = static_cast<int>(i % kCols), row = static_cast<int>(i / kCols);
    if (C.IsStrings) Store.WriteString(col, row, 0, C.Text(i));
    else Store.WriteFloat(col, row, 0, C.Values[static_cast<std::size_t>(i)]);
  }
}

void FillMap(NaiveStore& Map, Strings& Sst, const Content& C, long Cells) {
  for (long i = 0; i < Cells; ++i) {
    const auto key = std::make_pair(static_cast<int>(i / kCols), static_cast<int>(i % kCols));
    if (C.IsStrings) {
      const int index = Sst.AddString(C.Text(i));
      Sst.UseString(index);
      Map.emplace_hint(Map.end(), key, NaiveValue(index));
    } else {
      Map.emplace_hint(Map.end(), key, NaiveValue(C.Values[static_cast<std::size_t>(i)]));
    }
  }
}

// The walks: every value added up (a string cell gives its index). The kind is decided outside
// the loops, so that they do nothing but walk and add.
double WalkStore(TXLSCellMMU& Store, bool Strings) {
  double sum = 0;
  Store.BeginIterate(0);
  if (Strings)
    while (Store.IterNext()) sum += Store.IterStringIndex();
  else
    while (Store.IterNext()) sum += Store.IterFloat();
  return sum;
}

double WalkMap(const NaiveStore& Map, bool Strings) {
  double sum = 0;
  if (Strings)
    for (const auto& [k, v] : Map) sum += std::get<int>(v);
  else
    for (const auto& [k, v] : Map) sum += std::get<double>(v);
  return sum;
}

// One fill in this process: the processor time it takes and the heap it keeps; prints its line.
int Fill(const std::string& Kind, const std::string& Who, long Cells) {
  Result r;
  Formats xf;
  Strings sst;
  const Content content(Kind, Cells);
  content.Table(sst);  // not counted below
  const std::size_t before = HeapInUse();
  if (Who == "store") {
    auto store = std::make_unique<TXLSCellMMU>(0, 0, &sst, &xf);
    const double t = ThreadSeconds();
    FillStore(*store, content, Cells);
    r.WriteSeconds = ThreadSeconds() - t;
    r.Bytes = static_cast<double>(HeapInUse() - before);
    r.StoreBytes = static_cast<double>(store->MemoryUsed());
    r.Checksum = WalkStore(*store, content.IsStrings);
  } else {
    auto naive = std::make_unique<NaiveStore>();
    const double t = ThreadSeconds();
    FillMap(*naive, sst, content, Cells);
    r.WriteSeconds = ThreadSeconds() - t;
    r.Bytes = static_cast<double>(HeapInUse() - before);
    r.Checksum = WalkMap(*naive, content.IsStrings);
  }
  std::printf("%.6f %.0f %.0f %.17g\n", r.WriteSeconds, r.Bytes, r.StoreBytes, r.Checksum);
  return 0;
}

// Both filled in this process, then walked in turns, the store's walk and then the map's, once
// untimed and kWalks times timed: each walk follows the other's, so that both meet the caches as
// the other left them. Prints the median walk of each, the median of the turns' ratios and both
// sums.
int Walk(const std::string& Kind, long Cells) {
  Formats xf;
  Strings sst;
  const Content content(Kind, Cells);
  content.Table(sst);
  auto store = std::make_unique<TXLSCellMMU>(0, 0, &sst, &xf);
  FillStore(*store, content, Cells);
  auto naive = std::make_unique<NaiveStore>();
  FillMap(*naive, sst, content, Cells);
  std::vector<double> storeSeconds, mapSeconds, ratios;
  double storeSum = 0, mapSum = 0;
  for (int k = -1; k < kWalks; ++k) {
    double t = ThreadSeconds();
    storeSum = WalkStore(*store, content.IsStrings);
    const double own = ThreadSeconds() - t;
    t = ThreadSeconds();
    mapSum = WalkMap(*naive, content.IsStrings);
    const double map = ThreadSeconds() - t;
    if (k < 0) continue;
    storeSeconds.push_back(own);
    mapSeconds.push_back(map);
    ratios.push_back(own / map);
  }
  std::printf("%.6f %.6f %.6f %.17g %.17g\n", bench::Median(storeSeconds), bench::Median(mapSeconds),
              bench::Median(ratios), storeSum, mapSum);
  return 0;
}

// The store's and the map's fills in processes of their own, kRuns times each taking turns, and
// kRuns walk processes: the median times and walk ratio, the bytes and checksum of the first run.
std::pair<Result, Result> Compare(const std::string& Self, const char* Kind, long Cells) {
  const std::string fill = Self + " --fill " + Kind + " ";
  const auto runs =
      bench::InTurns({fill + "store " + std::to_string(Cells), fill + "map " + std::to_string(Cells)}, kRuns);
  auto Medians = [](const std::vector<bench::Run>& Runs) {
    Result r;
    std::vector<double> w;
    for (const bench::Run& run : Runs) {
      Result x;
      x.ok =
          std::sscanf(run.line.c_str(), "%lf %lf %lf %lf", &x.WriteSeconds, &x.Bytes, &x.StoreBytes, &x.Checksum) == 4;
      if (!x.ok) return Result{};
      if (w.empty()) r = x;
      w.push_back(x.WriteSeconds);
    }
    r.WriteSeconds = bench::Median(w);
    return r;
  };
  std::pair<Result, Result> out{Medians(runs[0]), Medians(runs[1])};
  const auto walks = bench::InTurns({Self + " --walk " + Kind + " " + std::to_string(Cells)}, kRuns)[0];
  std::vector<double> own, map, ratio;
  for (const bench::Run& run : walks) {
    double s = 0, m = 0, q = 0, ownSum = 0, mapSum = 0;
    if (std::sscanf(run.line.c_str(), "%lf %lf %lf %lf %lf", &s, &m, &q, &ownSum, &mapSum) != 5 || ownSum != mapSum ||
        ownSum != out.first.Checksum)
      return {};
    own.push_back(s);
    map.push_back(m);
    ratio.push_back(q);
  }
  out.first.ReadSeconds = bench::Median(own);
  out.second.ReadSeconds = bench::Median(map);
  out.first.ReadRatio = out.second.ReadRatio = bench::Median(ratio);
  return out;
}

void Print(const char* What, long Cells, const Result& R) {
  if (!R.ok) {
    std::printf("%-34s no result\n", What);
    return;
  }
  std::printf("%-34s %10.0f writes/s  %10.0f reads/s  ", What, Cells / R.WriteSeconds, Cells / R.ReadSeconds);
  if (kHeapMeasured) std::printf("%7.2f bytes/cell", R.Bytes / Cells);
  else std::printf("bytes/cell not measured (sanitizer build: no allocator statistics)");
  std::printf("  (checksum %.6g)\n", R.Checksum);
}

void PrintRatios(const char* What, const Result& Store, const Result& Map) {
  std::printf("%-34s write time %.3f  read time %.3f  memory ", What, Store.WriteSeconds / Map.WriteSeconds,
              Store.ReadRatio);
  if (kHeapMeasured) std::printf("%.3f\n", Store.Bytes / Map.Bytes);
  else std::printf("not measured\n");
}

}  // namespace

constexpr char kUsage[] = R"(Usage: bench_cell_store [NUMBER_CELLS] [STRING_CELLS]

Fills a cell store and a std::map with N and 2N cells (numbers, readings, shared strings;
N = 5000000 numbers, 1000000 strings by default) and prints the ratios of time and memory.
)";

int main(int argc, char** argv) {
  if (core::AnswerHelp(argc, argv, kUsage)) return 0;
  if (argc == 5 && std::strcmp(argv[1], "--fill") == 0) return Fill(argv[2], argv[3], std::atol(argv[4]));
  if (argc == 4 && std::strcmp(argv[1], "--walk") == 0) return Walk(argv[2], std::atol(argv[3]));
  // N of each kind; every fill runs at N and at 2N.
  const long numericCells = argc > 1 ? std::atol(argv[1]) : 5000000;
  const long stringCells = argc > 2 ? std::atol(argv[2]) : 1000000;
  const std::string self = bench::Quoted(std::filesystem::read_symlink("/proc/self/exe"));
  struct Kind {
    const char* name;
    const char* title;
    long cells;
    std::pair<Result, Result> sizes[2];
  } kinds[] = {{"numbers", "numeric cells (small integers and doubles), 10 columns", numericCells, {}},
               {"readings", "numeric cells (readings with one decimal), 10 columns", numericCells, {}},
               {"strings", "shared-string cells, 10 columns, 10000 distinct texts", stringCells, {}}};
  std::printf(
      "every fill in a fresh process, %d runs of the store and the map taking turns: the median processor "
      "time of the filling thread; walks: %d processes that hold both and walk them %d times in turns, the "
      "median of the turns' ratios (reads/s: the median walk)\n\n",
      kRuns, kRuns, kWalks);
  bool ok = true;
  for (Kind& k : kinds) {
    for (int n = 0; n < 2; ++n) {
      const long cells = k.cells * (n + 1);
      k.sizes[n] = Compare(self, k.name, cells);
      std::printf("%ld %s\n", cells, k.title);
      const Result& own = k.sizes[n].first;
      Print("cell store", cells, own);
      if (own.ok) std::printf("%-34s %7.2f bytes/cell in block buffers and records\n", "", own.StoreBytes / cells);
      Print("std::map<(row,col),variant>", cells, k.sizes[n].second);
      ok = ok && own.ok && k.sizes[n].second.ok && own.Checksum == k.sizes[n].second.Checksum;
      std::printf("\n");
    }
  }
  std::printf(
      "ratios cell store / std::map (below 1: the store is faster or smaller; read time: the median of the "
      "paired walks' ratios)\n");
  for (const Kind& k : kinds)
    for (int n = 0; n < 2; ++n)
      if (k.sizes[n].first.ok && k.sizes[n].second.ok)
        PrintRatios((std::string(k.name) + (n ? ", 2N" : ", N")).c_str(), k.sizes[n].first, k.sizes[n].second);
  // A number cell, plain or a reading, is held to 6 bytes at both sizes.
  bench::Targets targets;
  for (const Kind& k : kinds)
    for (int n = 0; n < 2; ++n) {
      if (std::strcmp(k.name, "strings") == 0) continue;
      const std::string name = core::format("%s, %s bytes/cell", k.name, n ? "2N" : "N");
      const Result& own = k.sizes[n].first;
      if (!kHeapMeasured) targets.NoFigure(name + " (a sanitizer build)");
      else if (!own.ok) targets.NoFigure(name);
      else (void)targets.AtMost(name, own.Bytes / static_cast<double>(k.cells * (n + 1)), 6);
    }
  targets.PrintLast();
  return ok ? 0 : 1;
}
