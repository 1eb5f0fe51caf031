// Fills a cell store with N and 2N numbers (small integers and doubles, row by row, ten columns;
// N = 5,000,000), with N and 2N instrument readings (one decimal place, the console's records),
// and with N and 2N shared-string cells (N = 1,000,000), and does the same with a
// naive std::map<(row, col), variant> store. Reports writes per second, a full read walk, bytes per
// cell (heap in use, from the allocator, before and after each fill) and the store/map ratios of
// time and memory at N and 2N. A sanitizer build keeps its own allocator: the bytes are not
// measured there, and the bench says so.
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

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

double Seconds(std::chrono::steady_clock::time_point Since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Since).count();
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
  double WriteSeconds = 0, ReadSeconds = 0;
  std::size_t Bytes = 0;
  double Checksum = 0;
};

void Print(const char* What, long Cells, const Result& R) {
  std::printf("%-34s %10.0f writes/s  %10.0f reads/s  ", What, Cells / R.WriteSeconds, Cells / R.ReadSeconds);
  if (kHeapMeasured)
    std::printf("%7.2f bytes/cell", static_cast<double>(R.Bytes) / Cells);
  else
    std::printf("bytes/cell not measured (sanitizer build: no allocator statistics)");
  std::printf("  (checksum %.6g)\n", R.Checksum);
}

void PrintRatios(const char* What, const Result& Store, const Result& Map) {
  std::printf("%-34s write time %.3f  read time %.3f  memory ", What, Store.WriteSeconds / Map.WriteSeconds,
              Store.ReadSeconds / Map.ReadSeconds);
  if (kHeapMeasured)
    std::printf("%.3f\n", static_cast<double>(Store.Bytes) / static_cast<double>(Map.Bytes));
  else
    std::printf("not measured\n");
}

// The numeric fill of both stores; prints their lines and returns (store, map).
std::pair<Result, Result> Numeric(long numericCells, bool Readings, std::mt19937_64& rng) {
  const int cols = 10;
  std::vector<double> values(static_cast<std::size_t>(numericCells));
  std::uniform_real_distribution<double> any(-1e6, 1e6);
  for (long i = 0; i < numericCells; ++i) {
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

  std::printf("%ld numeric cells (%s), %d columns\n", numericCells,
              Readings ? "readings with one decimal" : "small integers and doubles", cols);
  Result own, map;
  {
    Formats xf;
    Result& r = own;
    std::size_t before = HeapInUse();
    auto store = std::make_unique<TXLSCellMMU>(0, 0, nullptr, &xf);
    auto t = std::chrono::steady_clock::now();
    for (long i = 0; i < numericCells; ++i)
      store->WriteFloat(static_cast<int>(i % cols), static_cast<int>(i / cols), 0, values[static_cast<std::size_t>(i)]);
    r.WriteSeconds = Seconds(t);
    r.Bytes = HeapInUse() - before;
    t = std::chrono::steady_clock::now();
    store->BeginIterate(0);
    while (store->IterNext()) r.Checksum += store->IterFloat();
    r.ReadSeconds = Seconds(t);
    Print("cell store", numericCells, r);
    std::printf("%-34s %7.2f bytes/cell in block buffers and records\n", "",
                static_cast<double>(store->MemoryUsed()) / numericCells);
  }
  {
    Result& r = map;
    std::size_t before = HeapInUse();
    auto naive = std::make_unique<NaiveStore>();
    auto t = std::chrono::steady_clock::now();
    for (long i = 0; i < numericCells; ++i)
      naive->emplace_hint(naive->end(), std::make_pair(static_cast<int>(i / cols), static_cast<int>(i % cols)),
                          NaiveValue(values[static_cast<std::size_t>(i)]));
    r.WriteSeconds = Seconds(t);
    r.Bytes = HeapInUse() - before;
    t = std::chrono::steady_clock::now();
    for (const auto& [k, v] : *naive) r.Checksum += std::get<double>(v);
    r.ReadSeconds = Seconds(t);
    Print("std::map<(row,col),variant>", numericCells, r);
  }
  return {own, map};
}

// The shared-string fill of both stores; prints their lines and returns (store, map).
std::pair<Result, Result> StringFill(long stringCells, std::mt19937_64& rng) {
  const int cols = 10;
  std::printf("%ld shared-string cells, %d columns, 10000 distinct texts\n", stringCells, cols);
  std::vector<std::u16string> texts;
  for (int i = 0; i < 10000; ++i) texts.push_back(u"记录 " + std::u16string(1, char16_t(u'A' + i % 26)) + std::u16string(i / 26 + 1, u'x'));
  std::vector<int> pick(static_cast<std::size_t>(stringCells));
  for (auto& p : pick) p = static_cast<int>(rng() % texts.size());
  Result own, map;
  {
    Formats xf;
    Strings sst;
    for (const auto& s : texts) sst.AddString(s);  // the table itself is not counted below
    Result& r = own;
    std::size_t before = HeapInUse();
    auto store = std::make_unique<TXLSCellMMU>(0, 0, &sst, &xf);
    auto t = std::chrono::steady_clock::now();
    for (long i = 0; i < stringCells; ++i)
      store->WriteString(static_cast<int>(i % cols), static_cast<int>(i / cols), 0, texts[static_cast<std::size_t>(pick[static_cast<std::size_t>(i)])]);
    r.WriteSeconds = Seconds(t);
    r.Bytes = HeapInUse() - before;
    t = std::chrono::steady_clock::now();
    store->BeginIterate(0);
    while (store->IterNext()) r.Checksum += store->IterStringIndex();
    r.ReadSeconds = Seconds(t);
    Print("cell store", stringCells, r);
  }
  {
    Strings sst;
    for (const auto& s : texts) sst.AddString(s);
    Result& r = map;
    std::size_t before = HeapInUse();
    auto naive = std::make_unique<NaiveStore>();
    auto t = std::chrono::steady_clock::now();
    for (long i = 0; i < stringCells; ++i) {
      int index = sst.AddString(texts[static_cast<std::size_t>(pick[static_cast<std::size_t>(i)])]);
      sst.UseString(index);
      naive->emplace_hint(naive->end(), std::make_pair(static_cast<int>(i / cols), static_cast<int>(i % cols)),
                          NaiveValue(index));
    }
    r.WriteSeconds = Seconds(t);
    r.Bytes = HeapInUse() - before;
    t = std::chrono::steady_clock::now();
    for (const auto& [k, v] : *naive) r.Checksum += std::get<int>(v);
    r.ReadSeconds = Seconds(t);
    Print("std::map<(row,col),variant>", stringCells, r);
  }
  return {own, map};
}

}  // namespace

constexpr char kUsage[] = R"(Usage: bench_cell_store [NUMBER_CELLS] [STRING_CELLS]

Fills a cell store and a std::map with N and 2N cells (numbers, readings, shared strings;
N = 5000000 numbers, 1000000 strings by default) and prints the ratios of time and memory.
)";

int main(int argc, char** argv) {
  if (core::AnswerHelp(argc, argv, kUsage)) return 0;
  // N of each kind; every fill runs at N and at 2N.
  const long numericCells = argc > 1 ? std::atol(argv[1]) : 5000000;
  const long stringCells = argc > 2 ? std::atol(argv[2]) : 1000000;
  std::mt19937_64 rng(42);
  std::pair<Result, Result> numeric[2], readings[2], strings[2];
  for (int k = 0; k < 2; ++k) {
    numeric[k] = Numeric(numericCells * (k + 1), false, rng);
    std::printf("\n");
  }
  for (int k = 0; k < 2; ++k) {
    readings[k] = Numeric(numericCells * (k + 1), true, rng);
    std::printf("\n");
  }
  for (int k = 0; k < 2; ++k) {
    strings[k] = StringFill(stringCells * (k + 1), rng);
    std::printf("\n");
  }
  std::printf("ratios cell store / std::map (below 1: the store is faster or smaller)\n");
  PrintRatios("numbers, N", numeric[0].first, numeric[0].second);
  PrintRatios("numbers, 2N", numeric[1].first, numeric[1].second);
  PrintRatios("readings, N", readings[0].first, readings[0].second);
  PrintRatios("readings, 2N", readings[1].first, readings[1].second);
  PrintRatios("shared strings, N", strings[0].first, strings[0].second);
  PrintRatios("shared strings, 2N", strings[1].first, strings[1].second);
  return 0;
}
