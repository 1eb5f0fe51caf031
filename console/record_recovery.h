// Records of a continuous all-records, range or day reading that the instrument counted as read but
// no reply carried (a lost reply), read again through the range reading before the reading's reports
// are closed. The range reading gives each record of a range of days a fixed position, so a gap is found
// again between the records read on either side of it, and what one pass misses another can fill.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "console/frames.h"
#include "console/records.h"

namespace console {

// Passes in a row that read none of a gap's records again before the gap is given up.
inline constexpr int kRecoveryAttempts = 5;
// Replies a pass may lose beyond those it got before it ends: a burst longer than a request and its
// retries does not end a pass on a line that loses under half its replies.
inline constexpr int kPassLossMargin = 4;
// Records read before the first gap that are kept to place gaps by.
inline constexpr std::size_t kLeadRecords = 1500;
// Replies of the re-reading remembered, as lost or come, to plan the next pass by.
inline constexpr std::size_t kReplyHistory = 96;
// What RecordRecovery::Locate answers when it cannot place the current gap.
inline constexpr std::int64_t kGapNotFound = std::numeric_limits<std::int64_t>::min();

// Every field equal: both values in tenths and the time to the second.
bool SameRecord(const HistoryRecord& a, const HistoryRecord& b);

// How many times a pass sends its range query before it reads (at least once). `lost` holds the fates
// of the latest replies, oldest first (true where one was lost). Where they repeat on a beat, the pass
// is laid so that the read `target` reads after its first one comes back and no run of losses before
// it ends the pass; otherwise, or where no such pass exists, `fallback`.
int PlanQueries(const std::vector<bool>& lost, std::int64_t target, int fallback);

// The reading whose records are read again: it gives the range of days and how the reading ends.
enum class RecordReading { kAll, kRange, kDay };

// One run of missing records.
struct RecordGap {
  std::int64_t first = 0, count = 0;           // their numbers in the reading
  std::optional<HistoryRecord> before, after;  // the records read just before and just after them
  int list_index = -1;                         // the gap's line in the record list
  // The records read again by their place in the gap (held apart: a count from the instrument may
  // be far larger than what is ever read).
  std::map<std::int64_t, HistoryRecord> found;

  // How many of the gap's records were read again, and whether that is all of them.
  std::int64_t Read() const { return static_cast<std::int64_t>(found.size()); }
  bool Filled() const { return Read() == count; }
  // The place in the gap of its first record not read again yet.
  std::int64_t FirstMissing() const;
  // The last record known before that one (read again, or the gap's own `before`): a later pass
  // starts at its day.
  std::optional<HistoryRecord> BeforeFirstMissing() const;
};

// A row of the reading's reports as it waits behind a gap: a record, or a gap.
struct HeldRow {
  std::int32_t number = 0;
  HistoryRecord record;
  std::ptrdiff_t gap = -1;  // index into the gaps, or -1 for a record
};

struct RecordRecovery {
  // Once a gap is seen the reports' rows wait here, so that the records read again go in their place.
  bool holding = false;
  std::vector<HeldRow> held;
  std::vector<RecordGap> gaps;
  std::optional<HistoryRecord> last_record;
  // The records read before the first gap on the day of the last of them (the latest kLeadRecords),
  // with their numbers: a range from that day holds them before the gap, so they place it where the
  // replies of its own neighbours are lost again.
  std::deque<std::pair<std::int64_t, HistoryRecord>> lead;
  bool awaiting_after = false;  // the last gap still waits for the record after it
  // Reading again.
  bool active = false;
  RecordReading reading = RecordReading::kAll;
  std::size_t gap = 0;                   // the gap being read again
  int attempts = 0;                      // passes in a row that read none of the gap's records again
  int passes = 0;                        // passes over the current gap
  int widen = 0;                         // passes of the current gap whose range started after it
  int pass_lost = 0, pass_good = 0;      // replies this pass lost and got
  std::int64_t read_before_pass = 0;     // records of the gaps read again before this pass
  bool restarted = false;                // this pass starts at the day of the gap's first missing record
  bool no_restart = false;               // the gap's missing records lie before such a day: start as at first
  std::optional<QueryDate> range_from;   // the first day of the range read
  std::vector<bool> replies;             // the fates of the latest replies, oldest first (true: lost)
  std::int32_t batch = kMaxFastRecords;  // records a read of this pass asks for
  bool querying = false;                 // the range query waits for its acknowledgement
  Frame query;                           // the range query of this pass
  int queries_left = 0;                  // times it is yet to be sent again this pass
  bool from_reading_start = false;       // the range starts on the day or range reading's first day
  // The range's records by position, as read, of a range of `range_count` (-1 before the first
  // read); only what was read is held, whatever count the instrument gives.
  std::map<std::int64_t, HistoryRecord> positions;
  std::int64_t range_count = -1;
  // The day's or range's number of a record ("当前读取序号", from the instrument's counts) less the
  // reading's own number of it, taken at every reply that carried records: the records read again
  // are shown in the tab's numbering.
  std::int64_t read_number_offset = 0;
  // Where records of each time were placed among the positions (a record's time nearly always
  // tells it from the others; where it does not, the record itself does).
  std::unordered_map<std::uint64_t, std::vector<std::int64_t>> placed;

  // Forgets the positions read, for a new range.
  void ClearPositions() {
    positions.clear();
    placed.clear();
    range_count = -1;
  }
  // Records the range positions [first, first + records.size()) of a range of `count` records hold.
  void Place(std::uint32_t count, std::int64_t first, const std::vector<HistoryRecord>& records);
  // Where the records of gap `which` start among the positions read so far: right after its
  // `before` record or right before its `after` record (the other, where read, agreeing), else by
  // the position of any other record of the reading read, or read again; kGapNotFound when it cannot
  // be placed. Below 0 where the range starts inside the gap or after it.
  std::int64_t Locate(std::size_t which) const;
  std::int64_t Locate() const { return Locate(gap); }
  // The records of the reading that were read or read again, with their numbers in it: what places
  // a gap whose neighbours were not read again.
  std::vector<std::pair<std::int64_t, HistoryRecord>> Anchors() const;
  // The records of the current gap and of the gaps after it that the positions read so far hold go
  // into their `found`, beside those of earlier passes: a pass fills every gap it goes over. True
  // once the current gap holds all its records.
  bool Resolve();
  // Seconds between two records of the reading, from the first and the last record held behind its
  // gaps; nothing while fewer than two are held.
  std::optional<double> SecondsPerRecord() const;
  // Records of the gaps read again so far.
  std::int64_t ReadAgain() const;
  // Whether the pass goes on after a lost reply: while it has lost no more than kPassLossMargin
  // replies beyond those it got.
  bool PassOutlastsLoss() const { return pass_lost <= pass_good + kPassLossMargin; }
  // Notes a reply that came (or was lost) for the pass and the plan of the next.
  void NoteReply(bool lost);
  // The reads a pass over the range that starts on `from` makes before the one that takes the current
  // gap's first missing record, as far as the positions read so far tell; nothing where the gap was
  // not placed.
  std::optional<std::int64_t> ReadsBeforeMissing(const QueryDate& from) const;
};

}  // namespace console
