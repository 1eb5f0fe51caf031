// The suite's deadlines follow the machine's load while it runs: a machine that gets busy after a test
// began stretches the waits that are under way and those that begin later, never below the factor
// THC_TIME_FACTOR configures.
#include "core/testing/time_factor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "core/testing/temp_dir.h"

namespace core::testing {
namespace {

using std::chrono::milliseconds;

// The load the tests report through a file of /proc/loadavg's form, for as long as it lives.
class FakeLoad {
public:
  FakeLoad() : dir_("thc_load") {
    file_ = dir_.file("loadavg");
    Set(0.1, 1);
    ::setenv("THC_LOADAVG_FILE", file_.c_str(), 1);
  }
  ~FakeLoad() { ::unsetenv("THC_LOADAVG_FILE"); }
  void Set(double average, long runnable) {
    std::ofstream(file_, std::ios::trunc) << average << " 0.50 0.40 " << runnable << "/900 12345\n";
  }

private:
  TempDir dir_;
  std::string file_;
};

double Cores() { return static_cast<double>(sysconf(_SC_NPROCESSORS_ONLN)); }

TEST(TimeFactor, TheLoadOverTheCoresRoundedUpWhenBusierThanTheCores) {
  const struct {
    double average;
    long runnable, cores;
    double factor;
  } cases[] = {
      {0.2, 1, 8, 1},  {8.0, 1, 8, 1}, {8.01, 1, 8, 2}, {28, 3, 8, 4}, {32, 3, 8, 4}, {32.5, 3, 8, 5}, {0.2, 33, 8, 4},
      {0.2, 34, 8, 5}, {0.2, 9, 8, 1}, {0.2, 10, 8, 2}, {3, 1, 1, 3},  {3, 1, 0, 1},  {40, 41, 8, 5},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LoadFactor(c.average, c.runnable, c.cores), c.factor) << c.average << " " << c.runnable << " " << c.cores;
}

// The factor is the load's at each wait: idle, then four times the cores by the minute's average, then
// by the tasks runnable at once, then idle again; never below the configured one.
TEST(TimeFactor, EachWaitTakesTheLoadAsItIsThen) {
  FakeLoad load;
  const double least = ConfiguredTimeFactor();
  const double cores = Cores();
  const struct {
    double average;
    long runnable;
    double factor;
  } steps[] = {
      {0.2, 1, 1}, {4 * cores, 2, 4}, {16 * cores, 2, 16}, {0.3, static_cast<long>(16 * cores) + 1, 16}, {0.2, 1, 1},
  };
  for (const auto& s : steps) {
    load.Set(s.average, s.runnable);
    const double want = std::max(least, s.factor);
    EXPECT_EQ(TimeFactor(), want) << s.average;
    EXPECT_EQ(Scaled(milliseconds(1000)), milliseconds(static_cast<long long>(1000 * want))) << s.average;
  }
}

// A wait under way when the machine gets busy is stretched by the new load, and stays stretched when
// the load falls again; without a load the bound passes.
TEST(TimeFactor, AWaitUnderWayFollowsALoadThatRises) {
  FakeLoad load;
  const double least = ConfiguredTimeFactor();
  const double huge = 1000 * least;
  Deadline quiet(milliseconds(5));
  std::this_thread::sleep_for(milliseconds(static_cast<long long>(6 * least)));
  EXPECT_TRUE(quiet.Passed());

  Deadline busy(milliseconds(20));
  std::this_thread::sleep_for(milliseconds(static_cast<long long>(21 * least)));
  load.Set(huge * Cores(), 1);
  EXPECT_FALSE(busy.Passed());
  load.Set(0.1, 1);
  const milliseconds left = busy.Left();
  EXPECT_GT(left, milliseconds(static_cast<long long>(20 * huge / 2)));
  EXPECT_LE(left, milliseconds(static_cast<long long>(20 * huge)));
  EXPECT_FALSE(busy.Passed());
}

}  // namespace
}  // namespace core::testing
