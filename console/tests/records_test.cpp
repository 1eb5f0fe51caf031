// The record layouts, texts, sizes and requests, without a window.
#include "console/records.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "console/crc16.h"
#include "console/record_recovery.h"

namespace console {
namespace {

Frame WithCrc(Frame b) {
  AppendCrc(b);
  return b;
}

TEST(AlarmTexts, EveryClassAndTheKindsWithoutText) {
  struct Case {
    std::uint8_t cls, kind;
    std::int16_t value;
    const char* type;
    const char* text;
  };
  const Case cases[] = {
      {1, 1, 1, "DO1闭合", "1"},
      {1, 1, 0, "DO1打开", "0"},
      {1, 2, 0, "DO2打开", "0"},
      {1, 2, 1, "DO2闭合", "1"},
      {1, 3, 1, "", ""},
      {2, 1, 356, "高温告警", "35.6℃"},
      {2, 4, -52, "低温告警解除", "-5.2℃"},
      {2, 5, 853, "高湿告警", "85.3"},
      {2, 8, 210, "低湿告警解除", "21.0"},
      {2, 0, 1, "", ""},
      {2, 9, 1, "", ""},
      {3, 1, 12, "本地修改地址", "12"},
      {3, 5, 360, "本地修改高温告警", "36.0"},
      {4, 10, 15, "远程修改湿度缓冲值", "1.5"},
      {4, 17, 2, "远程修改用户密码", "2"},
      {4, 20, 11, "远程修改zigbee 频道", "11"},
      {3, 29, 0, "本地清除记录", "0"},
      {4, 26, 0, "远程修改时间", "0"},
      {4, 22, 5, "", ""},
      {3, 0, 5, "", ""},
      {4, 30, 5, "", ""},
      {0, 1, 5, "", ""},
      {5, 1, 5, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cls) + "/" + std::to_string(c.kind));
    const AlarmTexts t = AlarmRecordTexts(c.cls, c.kind, c.value);
    EXPECT_EQ(t.type, c.type);
    EXPECT_EQ(t.value, c.text);
  }
  EXPECT_EQ(AlarmLine(5, AlarmRecordTexts(2, 1, 356), RecordTimeText(2018, 4, 8, 9, 5, 7)),
            "(5):高温告警:(35.6℃),2018-04-08 09:05:07");
}

TEST(HistoryRecords, DecodingAndLines) {
  const std::uint8_t bytes[] = {0xFF, 0x9C, 0x02, 0x58, 18, 4, 8, 9, 5, 7};
  const HistoryRecord r = DecodeHistoryRecord(bytes);
  EXPECT_EQ(r.temperature, -100);
  EXPECT_EQ(r.humidity, 600);
  EXPECT_EQ(RecordTimeText(r), "2018-04-08 09:05:07");
  EXPECT_EQ(HistoryLine(12, r), "(12):温度:-10.0,湿度:60.0;2018-04-08 09:05:07");
  EXPECT_EQ(DayLine(3, r), "(3):温度:-10.0,湿度:60.0;09:05:07");
  EXPECT_EQ(PushedRecordLine(0, r), "(0)温度:-10.0,湿度:60.0;2018-04-08 09:05:07");
  EXPECT_EQ(TenthsText(-5), "-0.5");
}

// The records a reading lacks as its end question names them: a short list as it stands; a longer
// one under a count, broken after its commas into lines a 1280-pixel screen holds (40 characters of
// at most 12 pixels), every record named up to ten lines and the rest left to the report's last row.
TEST(MissingRecords, TheEndQuestionsListFitsTheScreen) {
  auto alternate = [](int first, int last) {
    std::string list;
    for (int n = first; n <= last; n += 2) list += (list.empty() ? "" : ",") + std::to_string(n);
    return list;
  };
  const struct {
    const char* what;
    std::string gaps;
    std::string head;  // the first line
    bool whole;        // every number of the list shown
  } cases[] = {
      {"a short list", "5-7", "以下记录未能读取：5-7", true},
      {"two ranges", "2,15-144", "以下记录未能读取：2,15-144", true},
      {"every second record of a day", alternate(1, 143), "以下72条记录未能读取：", true},
      {"a long reading", alternate(1, 9999), "以下5000条记录未能读取：", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string notice = MissingRecordsNotice(c.gaps);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at <= notice.size();) {
      const std::size_t end = std::min(notice.find('\n', at), notice.size());
      lines.push_back(notice.substr(at, end - at));
      at = end + 1;
    }
    EXPECT_EQ(lines.front(), c.head);
    EXPECT_LE(lines.size(), 11u);
    std::string shown;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const auto chars = std::count_if(lines[i].begin(), lines[i].end(),
                                       [](char ch) { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; });
      EXPECT_LE(chars, 40) << lines[i];
      shown += lines[i];
    }
    if (lines.size() == 1) continue;
    if (c.whole) {
      EXPECT_EQ(shown, c.gaps);
    } else {
      ASSERT_EQ(shown.substr(shown.size() - 3), "…");
      shown.resize(shown.size() - 3);
      EXPECT_EQ(c.gaps.rfind(shown, 0), 0u) << "the lines are the list's start";
      EXPECT_GT(shown.size(), 300u);
    }
  }
}

TEST(ReadingSizes, FastBatchesTimeOutsAndRecordsPresent) {
  struct Batch {
    std::int32_t to_read, batch;
    std::uint16_t quantity;
  };
  for (const Batch& b : {Batch{37, 37, 189}, Batch{250, 100, 504}, Batch{7, 7, 39}, Batch{0, 0, 4}, Batch{-3, 0, 4}}) {
    SCOPED_TRACE(b.to_read);
    EXPECT_EQ(FastReadBatch(b.to_read), b.batch);
    EXPECT_EQ(RecordReadQuantity(FastReadBatch(b.to_read)), b.quantity);
  }
  const std::uint32_t timeouts[] = {2000, 1500, 1000, 1500, 1000, 800, 600};
  for (std::uint8_t i = 0; i < 7; ++i) EXPECT_EQ(ContinuousReadTimeout(i), timeouts[i]);
  EXPECT_EQ(ContinuousReadTimeout(7), std::nullopt);

  // Records at 11.., the CRC after them.
  EXPECT_EQ(RecordsPresent(23, 11, 1), 1);
  EXPECT_EQ(RecordsPresent(22, 11, 1), 0);
  EXPECT_EQ(RecordsPresent(21, 11, 1), 0);
  EXPECT_EQ(RecordsPresent(13 + 1000, 11, 100), 100);
  EXPECT_EQ(RecordsPresent(13 + 999, 11, 100), 99);
  EXPECT_EQ(RecordsPresent(13 + 30, 11, 100), 3);
  EXPECT_EQ(RecordsPresent(13 + 30, 11, 2), 2);
  EXPECT_EQ(RecordsPresent(5, 11, 5), 0);
  EXPECT_EQ(RecordsPresent(19, 7, 1), 1);
  EXPECT_EQ(RecordsPresent(17, 7, 1), 0);

  const std::uint8_t big[] = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(LoadCount32(big), 0xFFFFFFFFu);
  EXPECT_EQ(ClampCount(0xFFFFFFFFu), 2147483647);
  EXPECT_EQ(ClampCount(37), 37);
}

TEST(RecordRequests, FramesAndTheirLimits) {
  EXPECT_EQ(DayQueryFrame(1, {2014, 4, 8}), WithCrc({1, 0x10, 0x0B, 0xB8, 0, 2, 0x04, 0x0E, 0x04, 0x08, 0x00}));
  EXPECT_EQ(RangeQueryFrame(3, {2000, 1, 1}, {2255, 12, 31}),
            WithCrc({3, 0x10, 0x0F, 0xA0, 0, 4, 8, 0, 1, 1, 0, 255, 12, 31, 0}));
  EXPECT_THROW(DayQueryFrame(1, {1999, 12, 31}), RangeError);
  EXPECT_THROW(RangeQueryFrame(1, {2014, 1, 1}, {2256, 1, 1}), RangeError);
  EXPECT_EQ(HistoryUnreadResetFrame(1, 2147483647), WithCrc({1, 0x10, 0x07, 0xD2, 0, 2, 4, 0x7F, 0xFF, 0xFF, 0xFF}));
  EXPECT_THROW(HistoryUnreadResetFrame(1, -1), RangeError);
  EXPECT_EQ(AlarmUnreadResetFrame(2, 0xFFFF), WithCrc({2, 6, 0x03, 0xE9, 0xFF, 0xFF}));
  EXPECT_EQ(RecordReadFrame(1, kRangeRegister, 504), WithCrc({1, 3, 0x13, 0x88, 0x01, 0xF8}));
  EXPECT_THROW(RecordReadFrame(1, kHistoryRegister, 505), RangeError);
  EXPECT_THROW(RecordReadFrame(1, kHistoryRegister, 3), RangeError);
  EXPECT_EQ(DayCountsFrame(1, true), WithCrc({1, 3, 0x0B, 0xB8, 0, 4}));
  EXPECT_EQ(DayCountsFrame(1, false), WithCrc({1, 3, 0x0B, 0xB8, 0, 2}));
  EXPECT_EQ(RangeCountsFrame(1), WithCrc({1, 3, 0x0F, 0xA0, 0, 4}));
}

// A record of 9 April 2018 at the given minute, which tells records apart.
HistoryRecord record(std::uint8_t minute) {
  HistoryRecord r;
  r.year = 18;
  r.month = 4;
  r.day = 9;
  r.minute = minute;
  return r;
}

// A range count and gap sizes come from the instrument, up to 2^32: the re-reading holds only the
// records it reads, and still places a gap by its neighbours at the top of such a range.
TEST(RecordRecovery, HoldsOnlyWhatWasReadOfAHugeRange) {
  RecordRecovery v;
  RecordGap g;
  g.first = 4000000001;
  g.count = 3000000000;  // far more than could ever be held
  g.before = record(1);
  g.after = record(5);
  v.gaps.push_back(g);
  const std::uint32_t count = 0xFFFFFFFFu;
  const std::int64_t start = 1000000000;
  v.Place(count, start - 1, {record(1), record(2), record(3)});
  v.Place(count, start + g.count, {record(5)});
  EXPECT_EQ(v.positions.size(), 4u);
  EXPECT_EQ(v.Locate(), start);
  EXPECT_FALSE(v.Resolve());
  ASSERT_EQ(v.gaps[0].Read(), 2);
  EXPECT_EQ(v.gaps[0].found.begin()->first, 0);
  EXPECT_EQ(v.gaps[0].found.rbegin()->first, 1);
  EXPECT_EQ(v.gaps[0].found.rbegin()->second.minute, 3);
  // Another range starts afresh.
  v.Place(10, 0, {record(7)});
  EXPECT_EQ(v.positions.size(), 1u);
}

// A gap whose neighbours were not read again this pass (their replies lost too) is placed by a
// neighbour of another gap that was read, by its number in the reading.
TEST(RecordRecovery, AGapIsPlacedByAnotherGapsNeighbourWhenItsOwnWereNotRead) {
  // Records 3-4 and 8 of the reading are missing; a record's minute is its number. The range holds
  // the reading's records from position 0 on, so the first gap starts at position 2.
  const struct {
    const char* read;
    std::int64_t position;
    std::uint8_t minute;
    std::int64_t located;
  } cases[] = {
      {"the second gap's record before it", 6, 7, 2},
      {"the second gap's record after it", 8, 9, 2},
      {"a record of no gap's", 0, 1, kGapNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.read);
    RecordRecovery v;
    RecordGap first, second;
    first.first = 3;
    first.count = 2;
    first.before = record(2);
    first.after = record(5);
    second.first = 8;
    second.count = 1;
    second.before = record(7);
    second.after = record(9);
    v.gaps = {first, second};
    v.Place(12, c.position, {record(c.minute)});
    EXPECT_EQ(v.Locate(0), c.located);
  }
}

// A pass of the re-reading planned from the fates of the replies before it, on lines that lose
// replies on a beat: at every phase of the beat and for a missing record that the first, third or
// seventh read of the pass takes, the planned pass (its queries, then its reads) keeps going up to that
// read, and that read comes back. Where the replies keep no beat, the plan is the fallback.
TEST(RecoveryPasses, APassIsLaidOnTheBeatOfTheLostReplies) {
  // A burst of `n` lost replies in every `period`.
  const auto burst = [](std::size_t n, std::size_t period) {
    std::vector<bool> beat(period);
    std::fill(beat.end() - static_cast<std::ptrdiff_t>(n), beat.end(), true);
    return beat;
  };
  const struct {
    const char* what;
    std::vector<bool> beat;  // true where a reply is lost
  } lines[] = {
      {"every 2nd reply", {false, true}},
      {"every 3rd reply", {false, false, true}},
      {"every 5th reply", {false, false, false, false, true}},
      {"bursts of 2 in 6", burst(2, 6)},
      {"bursts of 3 in 8", burst(3, 8)},
      {"bursts of 4 in 10", burst(4, 10)},
      {"bursts of 5 in 11", burst(5, 11)},
      {"bursts of 9 in 19", burst(9, 19)},
      {"4 in 10, two runs", {true, false, true, true, false, false, false, true, false, false}},
  };
  for (const auto& l : lines) {
    const std::size_t period = l.beat.size();
    for (std::size_t phase = 0; phase < period; ++phase) {
      for (const std::int64_t target : {0, 2, 6}) {
        SCOPED_TRACE(std::string(l.what) + " at phase " + std::to_string(phase) + ", read " +
                     std::to_string(target + 1));
        // The last 60 replies, the next one falling on `phase` of the beat.
        std::vector<bool> seen;
        for (std::size_t i = 0; i < 60; ++i) seen.push_back(l.beat[(phase + period * 60 - 60 + i) % period]);
        const int queries = PlanQueries(seen, target, -1);
        ASSERT_GE(queries, 1);
        // The pass as the line treats it: a lost acknowledgement of a query does not end it, a read
        // lost once the pass has lost more than kPassLossMargin replies beyond those it got does.
        std::int64_t got = 0, missed = 0;
        for (std::int64_t t = 0; t <= queries + target; ++t) {
          const bool lost = l.beat[(phase + static_cast<std::size_t>(t)) % period];
          if (!lost) {
            ++got;
          } else if (++missed > got + kPassLossMargin) {
            EXPECT_LT(t, queries) << "the pass ends at reply " << t;
          }
          if (t == queries + target) {
            EXPECT_FALSE(lost) << "the read of the missing record is lost";
          }
        }
      }
    }
  }
  // No beat to lay a pass on: nothing lost, too few replies to see a beat twice, or no beat at all.
  EXPECT_EQ(PlanQueries({}, 0, 3), 3);
  EXPECT_EQ(PlanQueries(std::vector<bool>(40, false), 2, 3), 3);
  EXPECT_EQ(PlanQueries({false, false, false, true, true}, 0, 4), 4);
  std::vector<bool> random;
  std::uint32_t x = 12345;
  for (int i = 0; i < 96; ++i) random.push_back(((x = x * 1103515245u + 12345u) >> 16) % 10 < 4);
  EXPECT_EQ(PlanQueries(random, 1, 2), 2);
}

}  // namespace
}  // namespace console
