// Reading again the records a continuous all-records or range reading lost on the way: the rows of the
// reports wait behind the first gap, each gap's range of days is queried and read through by position
// (a few passes at most), and then every row goes to the reports in order, a gap that could not be
// read as a gap row and in the last row and the end question.
#include "console/record_recovery.h"

#include <algorithm>
#include <chrono>

#include "console/form_helpers.h"
#include "console/main_form.h"
#include "core/clock.h"
#include "core/strings.h"

namespace console {

bool SameRecord(const HistoryRecord& a, const HistoryRecord& b) {
  return a.temperature == b.temperature && a.humidity == b.humidity && a.year == b.year && a.month == b.month &&
         a.day == b.day && a.hour == b.hour && a.minute == b.minute && a.second == b.second;
}

namespace {

QueryDate DateOfRecord(const HistoryRecord& r) { return QueryDate{2000 + r.year, r.month, r.day}; }

bool Before(const QueryDate& a, const QueryDate& b) {
  return a.year != b.year ? a.year < b.year : a.month != b.month ? a.month < b.month : a.day < b.day;
}

bool SameDay(const HistoryRecord& a, const HistoryRecord& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day;
}

std::uint64_t TimeKey(const HistoryRecord& r) {
  return std::uint64_t{r.year} << 40 | std::uint64_t{r.month} << 32 | std::uint64_t{r.day} << 24 |
         std::uint64_t{r.hour} << 16 | std::uint64_t{r.minute} << 8 | r.second;
}

}  // namespace

void RecordRecovery::Place(std::uint32_t count, std::int64_t first, const std::vector<HistoryRecord>& records) {
  // Another range than the last one read: the positions start afresh.
  if (range_count != count) {
    ClearPositions();
    range_count = count;
  }
  if (first < 0 || first + static_cast<std::int64_t>(records.size()) > static_cast<std::int64_t>(count)) return;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::int64_t at = first + static_cast<std::int64_t>(i);
    const auto [it, added] = positions.try_emplace(at, records[i]);
    if (!added) {
      if (SameRecord(it->second, records[i])) continue;
      it->second = records[i];
    }
    placed[TimeKey(records[i])].push_back(at);
  }
}

std::int64_t RecordRecovery::Locate(std::size_t which) const {
  if (which >= gaps.size()) return kGapNotFound;
  const RecordGap& g = gaps[which];
  const std::int64_t n = std::max<std::int64_t>(range_count, 0);
  auto read = [&](std::int64_t i) -> const HistoryRecord* {
    const auto it = positions.find(i);
    return it == positions.end() ? nullptr : &it->second;
  };
  auto at = [&](std::int64_t i, const HistoryRecord& r) {
    const HistoryRecord* p = i >= 0 && i < n ? read(i) : nullptr;
    return p && SameRecord(*p, r);
  };
  // A neighbour that was read must be the gap's; one not read yet (its reply lost too) leaves the
  // other to place the gap.
  auto agrees = [&](std::int64_t i, const std::optional<HistoryRecord>& r) {
    return !r || i < 0 || i >= n || !read(i) || at(i, *r);
  };
  // Only the places where a neighbour's time was read are looked at, in order.
  std::vector<std::int64_t> places;
  for (const auto& r : {g.before, g.after}) {
    if (!r) continue;
    if (const auto it = placed.find(TimeKey(*r)); it != placed.end())
      places.insert(places.end(), it->second.begin(), it->second.end());
  }
  std::sort(places.begin(), places.end());
  std::int64_t before_range = kGapNotFound;
  for (const std::int64_t i : places) {
    // Placed by the record before it ...
    if (g.before && at(i, *g.before) && agrees(i + 1 + g.count, g.after) && i + 1 + g.count <= n) return i + 1;
    // ... or by the record after it.
    if (g.after && at(i, *g.after) && agrees(i - g.count - 1, g.before)) {
      if (i - g.count >= 0) return i - g.count;
      if (before_range == kGapNotFound) before_range = i - g.count;
    }
  }
  if (before_range != kGapNotFound) return before_range;
  // A range that starts where the reading's own did numbers its records as the reading did.
  if (from_reading_start) {
    const std::int64_t start = g.first - 1 + read_number_offset;
    if (start >= 0 && start + g.count <= n) return start;
  }
  // Neither neighbour read this pass (their replies lost too): any record of the reading that was
  // read places the gap, by the position its reply carried and its own number in the reading.
  for (const auto& [number, record] : Anchors()) {
    const auto it = placed.find(TimeKey(record));
    if (it == placed.end()) continue;
    for (const std::int64_t i : it->second) {
      if (!at(i, record)) continue;
      const std::int64_t start = i + (g.first - number);
      if (start + g.count <= n) return start;
    }
  }
  return kGapNotFound;
}

std::vector<std::pair<std::int64_t, HistoryRecord>> RecordRecovery::Anchors() const {
  std::vector<std::pair<std::int64_t, HistoryRecord>> out(lead.begin(), lead.end());
  for (const HeldRow& row : held)
    if (row.gap < 0) out.emplace_back(row.number, row.record);
  for (const RecordGap& g : gaps) {
    if (g.before) out.emplace_back(g.first - 1, *g.before);
    if (g.after) out.emplace_back(g.first + g.count, *g.after);
    for (const auto& [offset, r] : g.found) out.emplace_back(g.first + offset, r);
  }
  return out;
}

std::int64_t RecordGap::FirstMissing() const {
  std::int64_t k = 0;
  for (auto it = found.begin(); it != found.end() && it->first == k; ++it) ++k;
  return k;
}

std::optional<HistoryRecord> RecordGap::BeforeFirstMissing() const {
  const std::int64_t k = FirstMissing();
  if (k == 0) return before;
  return found.at(k - 1);
}

int PlanQueries(const std::vector<bool>& lost, std::int64_t target, int fallback) {
  const std::size_t n = lost.size();
  if (std::find(lost.begin(), lost.end(), true) == lost.end()) return fallback;
  // The shortest beat the replies kept, seen twice over at least.
  std::size_t beat = 0;
  for (std::size_t p = 1; 2 * p <= n && beat == 0; ++p) {
    bool keeps = true;
    for (std::size_t i = p; i < n && keeps; ++i) keeps = lost[i] == lost[i - p];
    if (keeps) beat = p;
  }
  if (beat == 0) return fallback;
  // Reply t after now, on the beat.
  const auto loses = [&](std::int64_t t) { return lost[n - beat + static_cast<std::size_t>(t % beat)]; };
  for (std::int64_t queries = 1; queries <= static_cast<std::int64_t>(beat); ++queries) {
    // The pass: its queries (a lost acknowledgement does not end it), then its reads up to the target.
    const std::int64_t last = queries + target;
    std::int64_t got = 0, missed = 0;
    bool ends = false;
    for (std::int64_t t = 0; t <= last && !ends; ++t) {
      if (!loses(t)) ++got;
      else ends = ++missed > got + kPassLossMargin && t >= queries;
    }
    if (!ends && !loses(last)) return static_cast<int>(queries);
  }
  return fallback;
}

void RecordRecovery::NoteReply(bool lost) {
  replies.push_back(lost);
  if (replies.size() > kReplyHistory) replies.erase(replies.begin());
}

std::optional<std::int64_t> RecordRecovery::ReadsBeforeMissing(const QueryDate& from) const {
  if (gap >= gaps.size() || !range_from) return std::nullopt;
  const std::int64_t start = Locate();
  if (start == kGapNotFound || start + gaps[gap].FirstMissing() < 0) return std::nullopt;
  const std::int64_t missing = start + gaps[gap].FirstMissing();
  std::int64_t at = missing;
  if (Before(*range_from, from) || Before(from, *range_from)) {
    // A range from another day: the records read before the missing one that it holds too.
    at = 0;
    for (auto it = positions.begin(); it != positions.end() && it->first < missing; ++it)
      if (!Before(DateOfRecord(it->second), from)) ++at;
  }
  return at / kMaxFastRecords;
}

std::int64_t RecordRecovery::ReadAgain() const {
  std::int64_t n = 0;
  for (const RecordGap& g : gaps) n += g.Read();
  return n;
}

bool RecordRecovery::Resolve() {
  for (std::size_t j = gap; j < gaps.size(); ++j) {
    RecordGap& g = gaps[j];
    if (g.Filled()) continue;
    const std::int64_t start = Locate(j);
    if (start == kGapNotFound) continue;
    for (auto it = positions.lower_bound(std::max<std::int64_t>(start, 0));
         it != positions.end() && it->first < start + g.count; ++it)
      g.found[it->first - start] = it->second;
  }
  return gap < gaps.size() && gaps[gap].Filled();
}

namespace {

// Seconds since 1 January 2000 of a record's time; nothing for a time that does not exist.
std::optional<std::int64_t> SecondsOf(const HistoryRecord& r) {
  const std::chrono::year_month_day day{std::chrono::year(2000 + r.year), std::chrono::month(r.month),
                                        std::chrono::day(r.day)};
  if (!day.ok() || r.hour > 23 || r.minute > 59 || r.second > 59) return std::nullopt;
  const auto days = std::chrono::sys_days(day) - std::chrono::sys_days(std::chrono::year(2000) / 1 / 1);
  return days.count() * 86400LL + r.hour * 3600LL + r.minute * 60LL + r.second;
}

}  // namespace

std::optional<double> RecordRecovery::SecondsPerRecord() const {
  const HeldRow *first = nullptr, *last = nullptr;
  for (const HeldRow& row : held) {
    if (row.gap >= 0) continue;
    if (!first) first = &row;
    last = &row;
  }
  if (!first || last->number <= first->number) return std::nullopt;
  const auto a = SecondsOf(first->record), b = SecondsOf(last->record);
  if (!a || !b || *b <= *a) return std::nullopt;
  return static_cast<double>(*b - *a) / (last->number - first->number);
}

namespace {

QueryDate Tomorrow() {
  const core::LocalTime t = core::local_now();
  const std::chrono::year_month_day next{std::chrono::sys_days(std::chrono::year(t.year) / t.month / t.day) +
                                         std::chrono::days(1)};
  return QueryDate{static_cast<int>(next.year()), static_cast<int>(static_cast<unsigned>(next.month())),
                   static_cast<int>(static_cast<unsigned>(next.day()))};
}

}  // namespace

void Tform1::NoteRecord(const HistoryRecord& r, std::int32_t number) {
  auto& v = recovery_;
  if (!v.holding) {
    if (!v.lead.empty() && !SameDay(v.lead.back().second, r)) v.lead.clear();
    v.lead.emplace_back(number, r);
    if (v.lead.size() > kLeadRecords) v.lead.pop_front();
  }
  if (v.awaiting_after && !v.gaps.empty()) v.gaps.back().after = r;
  v.awaiting_after = false;
  v.last_record = r;
}

bool Tform1::HoldsGaps() const {
  const ReplyState rs = state_.ReplyState;
  return state_.ContinuousRead &&
         (rs == ReplyState::rsHistoryRecords || rs == ReplyState::rsRangeRecords || rs == ReplyState::rsDayRecords);
}

void Tform1::HoldGap(std::int64_t first, std::int64_t count) {
  auto& v = recovery_;
  if (!v.holding) {
    const ReplyState rs = state_.ReplyState;
    v.reading = rs == ReplyState::rsDayRecords     ? RecordReading::kDay
                : rs == ReplyState::rsRangeRecords ? RecordReading::kRange
                                                   : RecordReading::kAll;
  }
  v.holding = true;
  RecordGap g;
  g.first = first;
  g.count = count;
  g.before = v.last_record;
  g.list_index = ListBox2->Count() - 1;
  v.gaps.push_back(g);
  v.held.push_back(HeldRow{0, {}, static_cast<std::ptrdiff_t>(v.gaps.size() - 1)});
  v.awaiting_after = true;
}

bool Tform1::StartRecovery(RecordReading reading) {
  auto& v = recovery_;
  if (v.gaps.empty() || v.active) return false;
  v.active = true;
  v.reading = reading;
  v.gap = 0;
  NextGap(false);
  // The counts name as missing what the progress sets out to read, the last gap included.
  ShowReadStatistics();
  ShowRecoveryProgress();
  RecoveryQuery();
  return true;
}

void Tform1::ShowRecoveryProgress() {
  const auto& v = recovery_;
  std::int64_t total = 0, read = 0;
  for (const RecordGap& g : v.gaps) {
    total += g.count;
    read += g.Read();
  }
  SetStatus(kCommPanel,
            core::format("正在补读缺失记录 %lld/%lld", static_cast<long long>(read), static_cast<long long>(total)));
}

void Tform1::NoteReadNumber(std::uint32_t count, std::uint32_t left) {
  const std::int64_t last = left < count ? static_cast<std::int64_t>(count) - left : 0;
  recovery_.read_number_offset = last - state_.RecordNumber;
}

void Tform1::ShowRecoveryReadNumber() {
  const auto& v = recovery_;
  // The all-records tab shows what is unread, which the re-reading does not change.
  if (v.reading == RecordReading::kAll) return;
  pc::TEdit* edit = v.reading == RecordReading::kDay ? LabeledEdit18 : LabeledEdit26;
  std::int64_t last = EditNumber(edit);
  for (const RecordGap& g : v.gaps)
    if (!g.found.empty()) last = std::max(last, g.first + g.found.rbegin()->first + v.read_number_offset);
  edit->SetText(std::to_string(last));
}

QueryDate Tform1::RecoveryFrom(const RecordGap& g) {
  const auto& v = recovery_;
  if (g.before) return DateOfRecord(*g.before);
  if (v.reading == RecordReading::kRange) return DateOf(DateTimePicker2);
  // A gap at the start of an all-records reading: its records came just before the one after it,
  // about as far apart as the reading's other records. The range reaches back that far, with room,
  // and twice as far after each pass whose range began too late; a reading with too few records to
  // tell goes back a day at a time instead.
  const std::optional<std::int64_t> after = g.after ? SecondsOf(*g.after) : std::nullopt;
  if (!after) throw RangeError("the record after the gap has no valid time");
  const std::optional<double> pace = v.SecondsPerRecord();
  const std::int64_t back = pace ? static_cast<std::int64_t>(*pace * static_cast<double>(g.count + 1)) << v.widen
                                 : ((std::int64_t{1} << v.widen) - 1) * 86400;
  const std::int64_t at = std::max<std::int64_t>(0, *after - back);
  const std::chrono::year_month_day day{std::chrono::sys_days(std::chrono::year(2000) / 1 / 1) +
                                        std::chrono::days(at / 86400)};
  return QueryDate{static_cast<int>(day.year()), static_cast<int>(static_cast<unsigned>(day.month())),
                   static_cast<int>(static_cast<unsigned>(day.day()))};
}

void Tform1::RecoveryQuery() {
  auto& v = recovery_;
  // A gap with no record read on either side of it cannot be found again in an all-records reading,
  // whose records' days are not known; a day or range reading finds it by its numbers. One an earlier
  // pass went over may be filled already.
  const auto lost_whole = [&](const RecordGap& g) { return !g.before && !g.after && v.reading == RecordReading::kAll; };
  while (v.gap < v.gaps.size() && (lost_whole(v.gaps[v.gap]) || v.gaps[v.gap].Filled())) ++v.gap;
  if (v.gap >= v.gaps.size()) return FinishRecovery();
  const RecordGap& g = v.gaps[v.gap];
  Frame frame;
  try {
    // A day's records lie on its day; the others from the gap's neighbours to the reading's end. A
    // later pass starts at the day of the gap's first record still missing: what lies before it was
    // read again already, and a line that loses replies in bursts may never let a pass get that far
    // from the first day.
    const bool day = v.reading == RecordReading::kDay;
    QueryDate from = day ? DateOf(DateTimePicker1) : RecoveryFrom(g);
    v.restarted = false;
    if (!day && !v.no_restart) {
      if (const auto last = g.BeforeFirstMissing(); last && Before(from, DateOfRecord(*last))) {
        from = DateOfRecord(*last);
        v.restarted = true;
      }
    }
    QueryDate to = day                                  ? from
                   : g.after                            ? DateOfRecord(*g.after)
                   : v.reading == RecordReading::kRange ? DateOf(DateTimePicker3)
                                                        : Tomorrow();
    if (Before(to, from)) to = from;
    const QueryDate reading_start = day ? from : DateOf(DateTimePicker2);
    v.from_reading_start =
        v.reading != RecordReading::kAll && !Before(from, reading_start) && !Before(reading_start, from);
    frame = RangeQueryFrame(AddressFromEdit(), from, to);
    // The pass is laid on the line's beat of lost replies, where it keeps one, so that the read of the
    // gap's first missing record comes back; otherwise each pass asks for its range once more than
    // the pass before: the passes differ in length by a reply, so a line that loses every n-th reply
    // cannot lose the same records on every pass.
    const int fallback = 1 + v.passes % kRecoveryAttempts;
    const auto target = v.ReadsBeforeMissing(from);
    v.queries_left = (target ? PlanQueries(v.replies, *target, fallback) : fallback) - 1;
    // Positions are those of one range: another first day numbers them afresh.
    if (v.range_from && (Before(*v.range_from, from) || Before(from, *v.range_from))) v.ClearPositions();
    v.range_from = from;
  } catch (const std::exception&) {
    // A record with an impossible date gives no range to ask for.
    return GiveUpGap();
  }
  v.querying = true;
  v.pass_lost = v.pass_good = 0;
  v.read_before_pass = v.ReadAgain();
  v.query = frame;
  state_.DeviceAddress = frame[0];
  SendRaw(frame);
  Timer1->SetInterval(1000);
  Timer1->SetEnabled(true);
}

void Tform1::RecoveryQueried() {
  auto& v = recovery_;
  if (v.queries_left > 0) {
    --v.queries_left;
    SendRaw(v.query);
    Timer1->SetInterval(1000);
    Timer1->SetEnabled(true);
    return;
  }
  v.querying = false;
  RecoveryRead();
}

void Tform1::RecoveryRead() {
  recovery_.batch = kMaxFastRecords;
  SendRaw(RecordReadFrame(state_.DeviceAddress, kRangeRegister, RecordReadQuantity(recovery_.batch)));
  if (const auto timeout = ContinuousReadTimeout(state_.BaudIndex)) Timer1->SetInterval(*timeout);
  Timer1->SetEnabled(true);
}

void Tform1::RecoveryReply() {
  auto& s = state_;
  auto& v = recovery_;
  const auto& f = s.RxFrame;
  Timer1->SetEnabled(false);
  s.RxAccumulatorCount = 0;
  ++v.pass_good;
  v.NoteReply(false);
  if (f[1] > 0x80) return RecoveryAttemptEnded();  // the range is refused or read to its end
  if (IsRegisterWrite(f[1])) {
    if (!v.querying) return;
    return RecoveryQueried();
  }
  // A late reply to a read from before the query is of no use.
  if (v.querying) return;
  if (s.RxLength <= 11) return RecoveryAttemptEnded();
  const std::uint32_t count = LoadCount32(&f[3]), left = LoadCount32(&f[7]);
  const std::int32_t n = s.RxLength >= 21 ? RecordsPresent(s.RxLength, 11, v.batch) : 0;
  std::vector<HistoryRecord> records;
  for (std::int32_t i = 0; i < n; ++i)
    records.push_back(DecodeHistoryRecord(&f[11 + kHistoryRecordSize * static_cast<std::size_t>(i)]));
  const std::int64_t first = static_cast<std::int64_t>(count) - left - n;
  v.Place(count, first, records);
  const bool filled = v.Resolve();
  ShowRecoveryReadNumber();
  ShowRecoveryProgress();
  const std::int64_t read_to = first + n;  // the range's next position
  if (filled) {
    // The pass goes on to the next gap still missing records where this range holds it ahead.
    NextGap(true);
    while (v.gap < v.gaps.size() && v.gaps[v.gap].Filled()) ++v.gap;
    const std::int64_t next = v.Locate();
    if (v.gap < v.gaps.size() && left > 0 && next != kGapNotFound && next + v.gaps[v.gap].FirstMissing() >= read_to)
      return RecoveryRead();
    return RecoveryQuery();
  }
  const RecordGap& g = v.gaps[v.gap];
  const std::int64_t start = v.Locate();
  if (start != kGapNotFound && start + g.FirstMissing() < 0) {
    // The gap's missing records lie before this range: the next pass asks for more days (or, where
    // it started at a day of the gap's, starts where the first pass did).
    if (v.restarted) v.no_restart = true;
    else ++v.widen;
    return RecoveryAttemptEnded();
  }
  // Read past the gap's place without all of its records: the next pass reads them again, and
  // what lies further on is of no use.
  if (start != kGapNotFound && read_to >= start + g.count) return RecoveryAttemptEnded();
  if (left > 0) return RecoveryRead();
  RecoveryAttemptEnded();
}

bool Tform1::RecoveryPassEndsOnLoss() {
  auto& v = recovery_;
  ++v.pass_lost;
  v.NoteReply(true);
  if (v.querying || v.PassOutlastsLoss()) return false;
  state_.RetryCount = 0;
  Timer1->SetEnabled(false);
  RecoveryAttemptEnded();
  return true;
}

void Tform1::RecoveryAttemptEnded() {
  auto& v = recovery_;
  v.querying = false;
  ++v.passes;
  // A pass that read records again starts the count of fruitless passes afresh: every such pass
  // leaves fewer missing, so the passes end.
  if (v.ReadAgain() > v.read_before_pass) v.attempts = 0;
  else ++v.attempts;
  if (v.attempts < kRecoveryAttempts) return RecoveryQuery();
  GiveUpGap();
}

void Tform1::NextGap(bool advance) {
  auto& v = recovery_;
  if (advance) ++v.gap;
  v.attempts = 0;
  v.passes = 0;
  v.widen = 0;
  v.no_restart = false;
  v.restarted = false;
}

void Tform1::GiveUpGap() {
  auto& v = recovery_;
  NextGap(true);
  v.querying = false;
  v.ClearPositions();
  v.range_from.reset();
  RecoveryQuery();
}

void Tform1::FlushHeldRows() {
  auto& s = state_;
  auto& v = recovery_;
  int shift = 0;  // lines the list gained by gaps replaced before
  for (const HeldRow& row : v.held) {
    if (row.gap < 0) {
      AddToReports(row.record, RecordTimeText(row.record), row.number);
      continue;
    }
    const RecordGap& g = v.gaps[static_cast<std::size_t>(row.gap)];
    if (g.found.empty()) {
      ReportGap(g.first, g.count);
      continue;
    }
    // The gap's line in the list gives way to the records read again, and to a line for each run of
    // those still missing; the reports get the same rows.
    const auto first32 = static_cast<std::int32_t>(std::min<std::int64_t>(g.first, 0x7FFFFFFF));
    auto& items = ListBox2->Items();
    const int at = g.list_index + shift;
    // The user may have cleared the list meanwhile: it changes only where the gap's line still is.
    const bool listed = at >= 0 && at < items.Count() && items.Get(at) == GapLine(g.first, g.count);
    int line = at;
    auto list = [&](const std::string& text) {
      if (listed) items.Insert(line++, text);
    };
    items.BeginUpdate();
    if (listed) items.Delete(at);
    // Each run still missing, then each record read again, in order.
    auto missing = [&](std::int64_t from, std::int64_t to) {
      if (to <= from) return;
      list(GapLine(g.first + from, to - from));
      ReportGap(g.first + from, to - from);
    };
    std::int64_t k = 0;
    for (const auto& [offset, r] : g.found) {
      missing(k, offset);
      const auto number = static_cast<std::int32_t>(first32 + static_cast<std::int32_t>(offset));
      list(v.reading == RecordReading::kDay ? DayLine(number, r) : HistoryLine(number, r));
      AddToReports(r, RecordTimeText(r), number);
      k = offset + 1;
    }
    missing(k, g.count);
    items.EndUpdate();
    if (listed) shift += line - at - 1;
    const std::int64_t read = g.Read();
    s.SuccessCount += static_cast<std::int32_t>(read);
    s.MissingRecordCount -= read;
  }
  v = RecordRecovery{};
}

void Tform1::FinishRecovery() {
  Timer1->SetEnabled(false);
  const RecordReading reading = recovery_.reading;
  FlushHeldRows();
  // The records read again went in above the end of the list.
  ScrollToEnd(ListBox2);
  SetStatus(kCommPanel, state_.MissingRecordCount > 0 ? GapText(state_.MissingRecordCount) : "正常");
  if (reading == RecordReading::kDay) EndDayReading(true);
  else EndHistoryReading(reading == RecordReading::kRange);
}

}  // namespace console
