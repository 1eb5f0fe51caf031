// A reader and its floor timed in one process take turns: which goes first alternates, the first
// pair is not counted, each reading is paired with its own turn's floor, and a failed floor leaves
// no figures.
#include <gtest/gtest.h>

#include <string>

#include "bench/spreadsheet_bench.h"

namespace {

TEST(ReaderAndFloorInTurns, AlternateWhoGoesFirstAndPairEachReadingWithItsTurnsFloor) {
  std::string order;
  int reads = 0, floors = 0;
  const auto turns = bench::ReaderAndFloorInTurns(
      3,
      [&] {
        order += 'R';
        return ++reads;
      },
      [&] {
        order += 'F';
        return 10.0 * ++floors;
      });
  EXPECT_EQ(order, "RFFRRFFR");  // the pair not counted, then floor first, reader first, floor first
  ASSERT_EQ(turns.size(), 3u);
  // Turn 1 reads second after its floor (20), turn 2 first before its floor (30).
  const std::pair<int, double> expected[] = {{2, 20}, {3, 30}, {4, 40}};
  for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(turns[k], expected[k]) << k;
}

TEST(ReaderAndFloorInTurns, AFloorThatFailsInAnyTurnLeavesNoFigures) {
  for (const int failing : {1, 2, 4}) {  // the floor not counted, the first turn's, the last turn's
    SCOPED_TRACE(failing);
    int floors = 0;
    const auto turns = bench::ReaderAndFloorInTurns(
        3, [] { return 1; }, [&] { return ++floors == failing ? -1.0 : 5.0; });
    EXPECT_TRUE(turns.empty());
  }
}

}  // namespace
