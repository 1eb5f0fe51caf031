// What the spreadsheet benchmarks share: their wall-clock timing, the runs of the project and its
// peers taken in turns with their medians, the bound that growth is held to, and the words their
// text cells are filled from (Chinese and Latin, as instrument reports hold them).
#pragma once

#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bench/peer_process.h"
#include "bench/targets.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::time_point A, Clock::time_point B) {
  return std::chrono::duration<double, std::milli>(B - A).count();
}

inline constexpr const char* kWords[] = {"温度", "湿度", "正常",   "报警",   "OK",   "Sensor A", "Sensor B", "上限",
                                         "下限", "断线", "探头一", "探头二", "记录", "Low",      "High",     "露点"};

// The cores this process may run on.
inline std::vector<int> AllowedCores() {
  std::vector<int> cores;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cores;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) cores.push_back(c);
  return cores;
}

// Keeps this process, and the threads it starts, to the first Count cores it may use (all when
// Count is 0); false when it may use fewer.
inline bool KeepToCores(int Count) {
  const std::vector<int> cores = AllowedCores();
  if (Count <= 0) return true;
  if (static_cast<int>(cores.size()) < Count) return false;
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int k = 0; k < Count; ++k) CPU_SET(cores[static_cast<std::size_t>(k)], &set);
  return sched_setaffinity(0, sizeof set, &set) == 0;
}

// The median of Values (of an even count, the mean of the middle two); 0 for none.
inline double Median(std::vector<double> Values) {
  if (Values.empty()) return 0;
  std::sort(Values.begin(), Values.end());
  const std::size_t m = Values.size() / 2;
  return Values.size() % 2 ? Values[m] : (Values[m - 1] + Values[m]) / 2;
}

// Large blocks of memory taken from the system and given back to it each time: every turn of a
// comparison in one process meets fresh memory as a program opening a file does, its pages cleared
// on first touch, and no turn finds the memory an earlier one left behind (which the allocator
// would otherwise keep or give back depending on sizes: the halves of a comparison would then meet
// memory differently).
inline void FreshMemoryEachTurn() {
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
}

// A reader and its floor timed in one process, in turns: one of each that is not counted, then
// Turns turns, the floor first in one and the reader first in the next. Timed in processes of
// their own seconds apart, the two would meet the machine as it is at their moments, and a virtual
// machine shared with other work slows some moments several times over. Read() gives what the
// reader saw, Floor() the floor's time in ms (not positive when it failed). Each counted turn's
// reading with its floor; empty when a floor failed.
template <class R, class F>
auto ReaderAndFloorInTurns(int Turns, R&& Read, F&& Floor) -> std::vector<std::pair<decltype(Read()), double>> {
  std::vector<std::pair<decltype(Read()), double>> out;
  (void)Read();
  if (Floor() <= 0) return out;
  for (int k = 0; k < Turns; ++k) {
    double f = k % 2 == 0 ? Floor() : 0;
    auto read = Read();
    if (k % 2 == 1) f = Floor();
    if (f <= 0) return {};
    out.emplace_back(std::move(read), f);
  }
  return out;
}

// What a comparison's command line "[rows] [--runs K]" asks for. A small workbook is a check of the
// programs (the test tree runs one) with one run each, not a measurement; the 2N / N figure takes
// more pairs than the comparison, the project's own runs being short.
struct Plan {
  int rows = 100000, runs = 0, growthRuns = 0;
  bool measured = true;  // false for a small workbook
};

inline Plan ParsePlan(int Argc, char** Argv) {
  Plan p;
  for (int i = 1; i < Argc; ++i) {
    if (std::strcmp(Argv[i], "--runs") == 0 && i + 1 < Argc) p.runs = std::max(1, std::atoi(Argv[++i]));
    else p.rows = std::max(1, std::atoi(Argv[i]));
  }
  p.measured = p.rows >= 10000;
  if (p.runs == 0) p.runs = p.measured ? 3 : 1;
  p.growthRuns = std::max(p.runs, p.measured ? 9 : 1);
  return p;
}

// One run of a program in a process of its own: its first output line (empty when it failed) and
// the kernel's figure of its resident peak.
struct Run {
  std::string line;
  long peakKiB = 0;
};

// Runs each command Runs times, the commands taking turns (all once, then all again), so that a
// change in the machine's load meets every command alike. The runs of each command, in order.
inline std::vector<std::vector<Run>> InTurns(const std::vector<std::string>& Commands, int Runs) {
  std::vector<std::vector<Run>> out(Commands.size());
  for (int k = 0; k < Runs; ++k)
    for (std::size_t c = 0; c < Commands.size(); ++c) {
      Run r;
      r.line = RunFirstLine(Commands[c], r.peakKiB);
      out[c].push_back(std::move(r));
    }
  return out;
}

// What a reader reports of a workbook in its line "ms cells sum chars peak-KiB [more figures]": the
// time of its reading and walk, the cells it holds, the sum of the numbers, the UTF-16 length of
// the texts and its own resident peak (0: the kernel's figure is taken).
struct Seen {
  bool ok = false;
  double ms = 0;
  long cells = 0;
  double sum = 0;
  long chars = 0;
  long peakKiB = 0;
  std::vector<double> more;  // the figures behind the first five
};

inline Seen Parse(const Run& R) {
  Seen s;
  s.peakKiB = R.peakKiB;
  long own = 0;
  int used = 0;
  s.ok = std::sscanf(R.line.c_str(), "%lf %ld %lf %ld %ld%n", &s.ms, &s.cells, &s.sum, &s.chars, &own, &used) == 5;
  if (!s.ok) return s;
  if (own > 0) s.peakKiB = own;
  const char* p = R.line.c_str() + used;
  for (double v; std::sscanf(p, "%lf%n", &v, &used) == 1; p += used) s.more.push_back(v);
  return s;
}

// A line that holds a time alone (a floor's), as a Seen.
inline Seen ParseMs(const Run& R) {
  Seen s;
  s.ok = std::sscanf(R.line.c_str(), "%lf", &s.ms) == 1 && s.ms > 0;
  return s;
}

// A reader agrees when it saw the cells, the sum (to rounding) and the text length expected.
inline bool Agrees(const Seen& A, const Seen& Expected) {
  return A.ok && A.cells == Expected.cells && A.chars == Expected.chars &&
         (A.sum == Expected.sum || std::abs(A.sum - Expected.sum) <= 1e-9 * std::abs(Expected.sum));
}

// The figures of a reader's runs: the median time and peak, the runs agreeing with Expected only
// when every one of them does.
struct Figures {
  bool ok = false;
  bool agree = false;
  double ms = 0;
  long peakKiB = 0;
  std::vector<Seen> runs;
};

inline Figures Summarise(const std::vector<Run>& Runs, const Seen& Expected) {
  Figures f;
  f.ok = f.agree = !Runs.empty();
  std::vector<double> ms, peak;
  for (const Run& r : Runs) {
    Seen s = Parse(r);
    f.ok = f.ok && s.ok;
    f.agree = f.agree && Agrees(s, Expected);
    ms.push_back(s.ms);
    peak.push_back(static_cast<double>(s.peakKiB));
    f.runs.push_back(std::move(s));
  }
  f.ms = Median(ms);
  f.peakKiB = static_cast<long>(Median(peak));
  return f;
}

// The median over paired runs of A's time against B's (for time at 2N against time at N, or a
// time against the floor measured in the same run: a pair meets the same load). Pairs of which
// either time is not positive are passed over; 0 when none is left.
inline double MedianRatio(const std::vector<double>& A, const std::vector<double>& B) {
  std::vector<double> r;
  for (std::size_t k = 0; k < std::min(A.size(), B.size()); ++k)
    if (A[k] > 0 && B[k] > 0) r.push_back(A[k] / B[k]);
  return Median(r);
}

inline double MedianRatio(const std::vector<Seen>& A, const std::vector<Seen>& B) {
  std::vector<double> a, b;
  for (std::size_t k = 0; k < std::min(A.size(), B.size()); ++k) {
    a.push_back(A[k].ok ? A[k].ms : 0);
    b.push_back(B[k].ok ? B[k].ms : 0);
  }
  return MedianRatio(a, b);
}

// A floor's runs (each line a time alone) and their median time.
struct Floor {
  std::vector<Seen> runs;
  double ms = 0;
};

inline Floor FloorOf(const std::vector<Run>& Runs) {
  Floor f;
  std::vector<double> ms;
  for (const Run& r : Runs) {
    f.runs.push_back(ParseMs(r));
    ms.push_back(f.runs.back().ms);
  }
  f.ms = Median(ms);
  return f;
}

// A reader's time at 2N against its time at N: ReadN and Read2N run in turns Runs times, the
// median of the pairs' ratios. 0 when a run failed or saw other cells than expected.
inline double Growth(const std::string& ReadN, const std::string& Read2N, int Runs, const Seen& ExpectedN,
                     const Seen& Expected2N) {
  const auto pairs = InTurns({ReadN, Read2N}, Runs);
  const Figures n1 = Summarise(pairs[0], ExpectedN), n2 = Summarise(pairs[1], Expected2N);
  return n1.agree && n2.agree ? MedianRatio(n2.runs, n1.runs) : 0;
}

}  // namespace bench
