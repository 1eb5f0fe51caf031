// Fills a cell store with N and 2N numbers (small integers and doubles, row by row, ten columns;
// N = 5,000,000), with N and 2N instrument readings (one decimal place, the console's records),
// and with N and 2N shared-string cells (N = 1,000,000), and does the same with a naive
// std::map<(row, col), variant> store, then walks each in order 5 times (the store's cursor, the
// map's loop; the median walk counts). Every fill runs in a fresh process of its own, as a program that loads a workbook meets
// it: the memory it fills is new to the process, and its first touch (a page fault per page, some
// microseconds each on a virtual machine) is part of the cost. Each fill runs 5 times, the store
// and the map taking turns, and the median counts; times are the processor time of the filling
// thread, page faults included, so that other work on a shared machine does not show in them.
// Reports writes and reads per second, bytes per cell (heap in use, from the allocator, before and
// after the fill) and the store/map ratios of time and memory at N and 2N. A sanitizer build keeps
// its own allocator: the bytes are not measured there, and the bench says so.
//
//   bench_cell_store [N] [S]                 the comparison (N numbers, S strings)
//   bench_cell_store --fill KIND WHO CELLS   one fill (KIND numbers, readings or strings; WHO store
//                                            or map), one line "write-s read-s bytes store-bytes
//                                            checksum" (used by the above, and for profiling)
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
// A walk takes a tenth of its fill's time, too short for one to stand for it: each fill walks its
// cells this many times, and the median walk counts.
constexpr int kWalks = 5;

// The median thread time of kWalks calls of Walk; Checksum gets the first walk's sum.
template <class F>
double MedianWalk(F&& Walk, double& Checksum) {
  std::vector<double> seconds;
  for (int k = 0; k < kWalks; ++k) {
    double sum = 0;
    const double t = ThreadSeconds();
    Walk(sum);
    seconds.push_back(ThreadSeconds() - t);
    if (k == 0) Checksum = sum;
  }
  return bench::Median(seconds);
}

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
  double WriteSeconds = 0, ReadSeconds = 0;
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
      if (i % 2 == 0)
        v = static_cast<double>(static_cast<long>(rng() % 1200) - 400) / 10.0;
      else
        v = static_cast<double>(rng() % 1001) / 10.0;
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

// One fill and walk in this process; prints its line.
int Fill(const std::string& Kind, const std::string& Who, long Cells) {
  const int cols = 10;
  Result r;
  Formats xf;
  Strings sst;
  std::vector<double> values;
  std::vector<std::u16string> texts;
  std::vector<int> pick;
  if (Kind == "strings") {
    for (int i = 0; i < 10000; ++i)
      texts.push_back(u"记录 " + std::u16string(1, char16_t(u'A' + i % 26)) + std::u16string(i / 26 + 1, u'x'));
    std::mt19937_64 rng(42);
    pick.resize(static_cast<std::size_t>(Cells));
    for (auto& p : pick) p = static_cast<int>(rng() % texts.size());
    for (const auto& t : texts) sst.AddString(t);  // the table itself is not counted below
  } else {
    values = Numbers(Cells, Kind == "readings");
  }
  auto Text = [&](long I) -> const std::u16string& { return texts[static_cast<std::size_t>(pick[static_cast<std::size_t>(I)])]; };
  const std::size_t before = HeapInUse();
  if (Who == "store") {
    auto store = std::make_unique<TXLSCellMMU>(0, 0, &sst, &xf);
    double t = ThreadSeconds();
    for (long i = 0; i < Cells; ++i) {
      const int col = static_cast<int>(i % cols), row = static_cast<int>(i / cols);
      if (Kind == "strings") store->WriteString(col, row, 0, Text(i));
      else store->WriteFloat(col, row, 0, values[static_cast<std::size_t>(i)]);
    }
    r.WriteSeconds = ThreadSeconds() - t;
    r.Bytes = static_cast<double>(HeapInUse() - before);
    r.StoreBytes = static_cast<double>(store->MemoryUsed());
    r.ReadSeconds = MedianWalk(
        [&](double& Sum) {
          store->BeginIterate(0);
          while (store->IterNext()) Sum += Kind == "strings" ? store->IterStringIndex() : store->IterFloat();
        },
        r.Checksum);
  } else {
    auto naive = std::make_unique<NaiveStore>();
    double t = ThreadSeconds();
    for (long i = 0; i < Cells; ++i) {
      const auto key = std::make_pair(static_cast<int>(i / cols), static_cast<int>(i % cols));
      if (Kind == "strings") {
        const int index = sst.AddString(Text(i));
        sst.UseString(index);
        naive->emplace_hint(naive->end(), key, NaiveValue(index));
      } else {
        naive->emplace_hint(naive->end(), key, NaiveValue(values[static_cast<std::size_t>(i)]));
      }
    }
    r.WriteSeconds = ThreadSeconds() - t;
    r.Bytes = static_cast<double>(HeapInUse() - before);
    r.ReadSeconds = MedianWalk(
        [&](double& Sum) {
          for (const auto& [k, v] : *naive) Sum += Kind == "strings" ? std::get<int>(v) : std::get<double>(v);
        },
        r.Checksum);
  }
  std::printf("%.6f %.6f %.0f %.0f %.17g\n", r.WriteSeconds, r.ReadSeconds, r.Bytes, r.StoreBytes, r.Checksum);
  return 0;
}

// The store's and the map's fills in processes of their own, kRuns times each taking turns: the
// median times, the bytes and checksum of the first run.
std::pair<Result, Result> Compare(const std::string& Self, const char* Kind, long Cells) {
  const std::string fill = Self + " --fill " + Kind + " ";
  const auto runs = bench::InTurns({fill + "store " + std::to_string(Cells), fill + "map " + std::to_string(Cells)}, kRuns);
  auto Medians = [](const std::vector<bench::Run>& Runs) {
    Result r;
    std::vector<double> w, rd;
    for (const bench::Run& run : Runs) {
      Result x;
      x.ok = std::sscanf(run.line.c_str(), "%lf %lf %lf %lf %lf", &x.WriteSeconds, &x.ReadSeconds, &x.Bytes, &x.StoreBytes,
                         &x.Checksum) == 5;
      if (!x.ok) return Result{};
      if (w.empty()) r = x;
      w.push_back(x.WriteSeconds);
      rd.push_back(x.ReadSeconds);
    }
    r.WriteSeconds = bench::Median(w);
    r.ReadSeconds = bench::Median(rd);
    return r;
  };
  return {Medians(runs[0]), Medians(runs[1])};
}

void Print(const char* What, long Cells, const Result& R) {
  if (!R.ok) {
    std::printf("%-34s no result\n", What);
    return;
  }
  std::printf("%-34s %10.0f writes/s  %10.0f reads/s  ", What, Cells / R.WriteSeconds, Cells / R.ReadSeconds);
  if (kHeapMeasured)
    std::printf("%7.2f bytes/cell", R.Bytes / Cells);
  else
    std::printf("bytes/cell not measured (sanitizer build: no allocator statistics)");
  std::printf("  (checksum %.6g)\n", R.Checksum);
}

void PrintRatios(const char* What, const Result& Store, const Result& Map) {
  std::printf("%-34s write time %.3f  read time %.3f  memory ", What, Store.WriteSeconds / Map.WriteSeconds,
              Store.ReadSeconds / Map.ReadSeconds);
  if (kHeapMeasured)
    std::printf("%.3f\n", Store.Bytes / Map.Bytes);
  else
    std::printf("not measured\n");
}

}  // namespace

constexpr char kUsage[] = R"(Usage: bench_cell_store [NUMBER_CELLS] [STRING_CELLS]

Fills a cell store and a std::map with N and 2N cells (numbers, readings, shared strings;
N = 5000000 numbers, 1000000 strings by default) and prints the ratios of time and memory.
)";

int main(int argc, char** argv) {
  if (core::AnswerHelp(argc, argv, kUsage)) return 0;
  if (argc == 5 && std::strcmp(argv[1], "--fill") == 0) return Fill(argv[2], argv[3], std::atol(argv[4]));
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
  std::printf("every fill in a fresh process, %d runs of the store and the map taking turns: the median processor "
              "time of the filling thread; each run walks its cells %d times, the median walk counts\n\n",
              kRuns, kWalks);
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
  std::printf("ratios cell store / std::map (below 1: the store is faster or smaller)\n");
  for (const Kind& k : kinds)
    for (int n = 0; n < 2; ++n)
      if (k.sizes[n].first.ok && k.sizes[n].second.ok)
        PrintRatios((std::string(k.name) + (n ? ", 2N" : ", N")).c_str(), k.sizes[n].first, k.sizes[n].second);
  return ok ? 0 : 1;
}
