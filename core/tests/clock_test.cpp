/*
 * Checks the replaceable clock behind the time functions, and the conversion between wall time and
 * local calendar fields. A ScopedClock makes a VirtualClock the current one, and sleep_ms,
 * tick_count and current_clock then work on it until the scope ends. The local time tests go
 * through from_local and to_local; those on summer time set their own zone and compare with UTC
 * instants computed by std::chrono.
 */
#include "core/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/testing/time_zone.h"

namespace {

using namespace core;
using namespace std::chrono_literals;

TEST(VirtualClock, SleepAdvancesTimeWithoutWaiting) {
  VirtualClock vc;
  ScopedClock scope(vc);
  // Taken from std::chrono directly, as current_clock() is the virtual one by now.
  auto real_start = std::chrono::steady_clock::now();
  WallTime wall = current_clock().now();
  Millis mono = current_clock().monotonic();
  std::uint32_t ticks = tick_count();

  sleep_ms(3600 * 1000);  // an hour
  current_clock().sleep(30ms);

  // 3,600,000 ms from sleep_ms and 30 ms from the clock's own sleep add up to 3,600,030, which
  // every view of the clock has to show.
  EXPECT_EQ(current_clock().monotonic() - mono, 3600030ms);
  EXPECT_EQ(current_clock().now() - wall, 3600030ms);
  EXPECT_EQ(tick_count() - ticks, 3600030u);
  EXPECT_EQ(vc.slept(), 3600030ms);
  EXPECT_LT(std::chrono::steady_clock::now() - real_start, 1s);
}

TEST(VirtualClock, HookSeesEachAdvance) {
  VirtualClock vc;
  Millis seen{0};
  int calls = 0;
  vc.set_advance_hook([&](Millis d) {
    seen += d;
    ++calls;
  });
  vc.advance(10ms);
  vc.sleep(5ms);
  vc.sleep(0ms);   // no time passes, no call
  vc.sleep(-3ms);  // nor for a time gone by
  vc.sleep(1ms);   // the shortest sleep counts
  // The hook hears of advance and sleep alike, 10 + 5 + 1 = 16 ms in three calls, while slept()
  // leaves out the advance: 5 + 1 = 6 ms.
  EXPECT_EQ(seen, 16ms);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(vc.slept(), 6ms);
}

TEST(VirtualClock, ScopedClockRestoresThePrevious) {
  Clock* real = &current_clock();
  {
    VirtualClock vc;
    // Declared after vc and so destroyed before it: the previous clock is current again before vc
    // is gone.
    ScopedClock scope(vc);
    EXPECT_EQ(&current_clock(), &vc);
  }
  EXPECT_EQ(&current_clock(), real);
}

TEST(LocalTime, RoundTripsCalendarFields) {
  LocalTime lt;
  lt.year = 2026;
  lt.month = 12;
  lt.day = 10;
  lt.hour = 13;
  lt.minute = 54;
  lt.second = 7;
  lt.millisecond = 250;
  // The weekday was not set above, so the 4 expected below has to be worked out from the date.
  LocalTime back = to_local(from_local(lt));
  EXPECT_EQ(back.year, 2026);
  EXPECT_EQ(back.month, 12);
  EXPECT_EQ(back.day, 10);
  EXPECT_EQ(back.hour, 13);
  EXPECT_EQ(back.minute, 54);
  EXPECT_EQ(back.second, 7);
  EXPECT_EQ(back.millisecond, 250);
  EXPECT_EQ(back.day_of_week, 4);  // a Thursday
}

// The instant of a UTC date and time, computed without the process's time zone, so that the
// expected values don't depend on the conversions under test.
WallTime Utc(int Y, int Mo, int D, int H, int Mi, int S) {
  using namespace std::chrono;
  return sys_days(year_month_day(year(Y), month(static_cast<unsigned>(Mo)), day(static_cast<unsigned>(D)))) + hours(H) +
         minutes(Mi) + seconds(S);
}

// Local calendar fields in a zone with summer time: a July day is two hours ahead of UTC, a January
// day one, and on the days the clocks change each side of the change has its own offset.
TEST(LocalTime, SummerTimeIsTakenFromTheDate) {
  core::testing::ScopedTimeZone zone(core::testing::kSummerTimeZone);
  // The last field of each local time is its weekday, 0 for Sunday. No case lies between 02:00 and
  // 03:00 on a day of change: that hour is missing in spring and comes twice in autumn, so
  // from_local would have no single answer.
  const struct {
    const char* what;
    LocalTime local;
    WallTime utc;
  } cases[] = {
      {"a July noon", {2026, 7, 15, 12, 0, 0, 0, 3}, Utc(2026, 7, 15, 10, 0, 0)},
      {"a January noon", {2026, 1, 15, 12, 0, 0, 0, 4}, Utc(2026, 1, 15, 11, 0, 0)},
      {"spring: before the change", {2026, 3, 29, 1, 30, 0, 0, 0}, Utc(2026, 3, 29, 0, 30, 0)},
      {"spring: after the change", {2026, 3, 29, 3, 30, 0, 0, 0}, Utc(2026, 3, 29, 1, 30, 0)},
      {"autumn: the evening before", {2026, 10, 24, 23, 30, 0, 0, 6}, Utc(2026, 10, 24, 21, 30, 0)},
      {"autumn: after the change", {2026, 10, 25, 4, 0, 0, 0, 0}, Utc(2026, 10, 25, 3, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(from_local(c.local), c.utc);
    const LocalTime back = to_local(c.utc);
    EXPECT_EQ(back.year, c.local.year);
    EXPECT_EQ(back.month, c.local.month);
    EXPECT_EQ(back.day, c.local.day);
    EXPECT_EQ(back.hour, c.local.hour);
    EXPECT_EQ(back.minute, c.local.minute);
    EXPECT_EQ(back.day_of_week, c.local.day_of_week);
  }
  // The last second before each change and the first after it.
  const struct {
    // Only to_local is checked here, since 02:00:00 to 02:59:59 in autumn stands for two instants.
    // One second takes the spring clock from 01:59:59 to 03:00:00 and the autumn clock from
    // 02:59:59 back to 02:00:00.
    WallTime utc;
    int hour, minute, second;
  } edges[] = {
      {Utc(2026, 3, 29, 0, 59, 59), 1, 59, 59},
      {Utc(2026, 3, 29, 1, 0, 0), 3, 0, 0},
      {Utc(2026, 10, 25, 0, 59, 59), 2, 59, 59},
      {Utc(2026, 10, 25, 1, 0, 0), 2, 0, 0},
  };
  for (const auto& e : edges) {
    const LocalTime lt = to_local(e.utc);
    // Packs the time into one number, so that a failure shows it whole: 01:59:59 is 15959.
    EXPECT_EQ(lt.hour * 10000 + lt.minute * 100 + lt.second, e.hour * 10000 + e.minute * 100 + e.second)
        << std::chrono::system_clock::to_time_t(e.utc);
  }
}

}  // namespace
