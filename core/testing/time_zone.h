// The process's time zone for a scope, for tests of local times (the suites run in UTC otherwise),
// and a zone with summer time given by its rule, so that no zone database is needed.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace core::testing {

// Central European time: one hour ahead of UTC, two in summer time, which runs from the last Sunday
// of March, 02:00 (01:00 UTC), to the last Sunday of October, 03:00 (01:00 UTC).
inline constexpr const char* kSummerTimeZone = "CET-1CEST,M3.5.0,M10.5.0/3";

class ScopedTimeZone {
public:
  explicit ScopedTimeZone(const char* Zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", Zone, 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    if (old_) ::setenv("TZ", old_->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
  std::optional<std::string> old_;
};

}  // namespace core::testing
