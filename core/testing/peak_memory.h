// This process's peak of resident memory, for tests that bound what a read may cost: reset it,
// do the work, and read how far it rose.
#pragma once

#include <fstream>
#include <string>

namespace core::testing {

// Starts a new peak from the memory resident now (Linux's clear_refs).
inline void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The peak in KiB since the last reset (VmHWM), -1 where it cannot be read.
inline long PeakMemoryKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// The resident memory now in KiB (VmRSS), -1 where it cannot be read.
inline long ResidentMemoryKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

}  // namespace core::testing
