// How much longer than on a quiet machine a test may have to wait for an event. Tests wait for events,
// never for time; a deadline only says when to give up, and every deadline of the suite is the quiet
// machine's figure times this one factor. THC_TIME_FACTOR sets it (ctest's time limits are set from the
// same variable when the tree is configured); without it, a machine already busier than its cores when
// the test starts gets the ratio of its load to its cores, rounded up. Header-only.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace core::testing {

// The factor, at least 1; read once a process.
inline double TimeFactor() {
  static const double factor = [] {
    if (const char* text = std::getenv("THC_TIME_FACTOR")) {
      const double set = std::strtod(text, nullptr);
      if (set >= 1) return set;
    }
    double load = 0;
    if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
      if (std::fscanf(file, "%lf", &load) != 1) load = 0;
      std::fclose(file);
    }
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    return cores > 0 && load > cores ? std::ceil(load / static_cast<double>(cores)) : 1.0;
  }();
  return factor;
}

// A quiet machine's deadline made this machine's.
template <class Rep, class Period>
std::chrono::milliseconds Scaled(std::chrono::duration<Rep, Period> quiet) {
  const double ms = std::chrono::duration<double, std::milli>(quiet).count() * TimeFactor();
  return std::chrono::milliseconds(static_cast<long long>(ms));
}

}  // namespace core::testing
