// Records of a continuous all-records, range or day reading that the instrument counted as read but
// no reply carried (a lost reply), read again through the range reading before the reading's reports
// are closed. The range reading gives each record of a range of days a fixed position, so a gap is found
// again between the records read on either side of it, and what one pass misses another can fill.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "console/frames.h"
#include "console/records.h"

namespace console {

// Passes over a gap's range of days before the gap is given up.
inline constexpr int kRecoveryAttempts = 5;
// What RecordRecovery::Locate answers when it cannot place the current gap.
inline constexpr std::int64_t kGapNotFound = -1;     // neither neighbour read yet
inline constexpr std::int64_t kGapBeforeRange = -2;  // the range starts after the gap's first records

// Every field equal: both values in tenths and the time to the second.
bool SameRecord(const HistoryRecord& a, const HistoryRecord& b);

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
  bool awaiting_after = false;  // the last gap still waits for the record after it
  // Reading again.
  bool active = false;
  RecordReading reading = RecordReading::kAll;
  std::size_t gap = 0;  // the gap being read again
  int attempts = 0;
  int widen = 0;                         // passes of the current gap whose range started after it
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
  // the position of any other record of the reading read again; kGapNotFound or kGapBeforeRange
  // when it cannot be placed.
  std::int64_t Locate(std::size_t which) const;
  std::int64_t Locate() const { return Locate(gap); }
  // The records of the reading that were read, with their numbers in it: what places a gap whose
  // neighbours were not read again.
  std::vector<std::pair<std::int64_t, HistoryRecord>> Anchors() const;
  // The records of the current gap and of the gaps after it that the positions read so far hold go
  // into their `found`, beside those of earlier passes: a pass fills every gap it goes over. True
  // once the current gap holds all its records.
  bool Resolve();
  // Seconds between two records of the reading, from the first and the last record held behind its
  // gaps; nothing while fewer than two are held.
  std::optional<double> SecondsPerRecord() const;
};

}  // namespace console
