// How much longer than on a quiet machine a test may have to wait for an event. Tests wait for events,
// never for time; a deadline only says when to give up, and every deadline of the suite is the quiet
// machine's figure times a factor. THC_TIME_FACTOR sets the least factor (ctest's time limits are set
// from the same variable when the tree is configured); the machine's load raises it while the suite
// runs, since a machine may get busy after the suite started: each wait reads the load when it begins,
// and again when its bound would pass. Header-only.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace core::testing {

// The factor that a load gives on `cores` processors: the load over the cores, rounded up, when the
// machine is busier than its cores, else 1. The load is the greater of the last minute's average and
// the tasks runnable at this moment (less the one asking), so that a load that has just risen counts
// before the average catches up with it.
inline double LoadFactor(double average, long runnable, long cores) {
  if (cores <= 0) return 1.0;
  const double load = std::max(average, static_cast<double>(runnable - 1));
  return load > static_cast<double>(cores) ? std::ceil(load / static_cast<double>(cores)) : 1.0;
}

// The factor the machine's load gives now, from /proc/loadavg (or the file THC_LOADAVG_FILE names, in
// the same form, for the tests of this header).
inline double MachineLoadFactor() {
  const char* path = std::getenv("THC_LOADAVG_FILE");
  double average = 0;
  long runnable = 0, tasks = 0;
  if (std::FILE* file = std::fopen(path && *path ? path : "/proc/loadavg", "r")) {
    double five = 0, fifteen = 0;
    if (std::fscanf(file, "%lf %lf %lf %ld/%ld", &average, &five, &fifteen, &runnable, &tasks) < 1) average = 0;
    std::fclose(file);
  }
  return LoadFactor(average, runnable, sysconf(_SC_NPROCESSORS_ONLN));
}

// The factor THC_TIME_FACTOR sets, at least 1; read once a process.
inline double ConfiguredTimeFactor() {
  static const double factor = [] {
    const char* text = std::getenv("THC_TIME_FACTOR");
    const double set = text ? std::strtod(text, nullptr) : 0;
    return set >= 1 ? set : 1.0;
  }();
  return factor;
}

// The factor now: the configured one, or the load's when that is greater.
inline double TimeFactor() { return std::max(ConfiguredTimeFactor(), MachineLoadFactor()); }

// A quiet machine's deadline made this machine's, as it is now.
template <class Rep, class Period>
std::chrono::milliseconds Scaled(std::chrono::duration<Rep, Period> quiet) {
  const double ms = std::chrono::duration<double, std::milli>(quiet).count() * TimeFactor();
  return std::chrono::milliseconds(static_cast<long long>(ms));
}

// The end of a wait whose bound is a quiet machine's: it passes once the time waited exceeds the bound
// times the greatest factor seen since the wait began, so that a machine getting busy during a wait
// stretches it. The load is read again only when the bound as it stands has passed.
class Deadline {
public:
  using Clock = std::chrono::steady_clock;
  template <class Rep, class Period>
  explicit Deadline(std::chrono::duration<Rep, Period> quiet)
      : start_(Clock::now()), quiet_(std::chrono::duration<double, std::milli>(quiet).count()), factor_(TimeFactor()) {}

  bool Passed() { return Left() <= std::chrono::milliseconds(0); }
  // What is left of the wait, as the bound stands now (0 once it passed).
  std::chrono::milliseconds Left() {
    double waited = std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
    if (waited >= quiet_ * factor_) {
      factor_ = std::max(factor_, TimeFactor());
      waited = std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
    }
    const double left = quiet_ * factor_ - waited;
    return std::chrono::milliseconds(left > 0 ? static_cast<long long>(std::ceil(left)) : 0);
  }

private:
  Clock::time_point start_;
  double quiet_;  // ms
  double factor_;
};

}  // namespace core::testing
