/*
 * Answers repeated questions about cells during a calculation: number totals of rectangles,
 * positions of values along a row or column, and arrays read from other workbooks. A rectangle's
 * first read is stored whole and a line's first request is merely noted; running totals and
 * indexes follow on a repeat. A false or nullptr result leaves the reading to the caller. Ids in
 * RunningIds_ and LineIds_ are positions in Running_ and Lines_, and Watchers_ holds the same ids
 * by column. CellChanged must hear of each changed cell, because it cuts back those results and
 * raises the counts that stored first reads are checked against.
 */
#include "formula/evaluator/calc_cache.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>

#include "formula/evaluator/value_stack.h"
#include "formula/support/criteria.h"
#include "formula/support/text_collation.h"

namespace formula {

namespace {

// Running entries and indexed cells a calculation may hold (32 to 80 bytes each).
constexpr std::size_t kMaxEntries = std::size_t{1} << 22;
// Elements of other workbooks' areas a calculation may keep (about 24 bytes each, and their texts):
// as many as one formula may make.
constexpr std::size_t kMaxExternalElements = TArrayBudget::MAX_ELEMENTS;

// The elements an array holds now (ElementCount would first have it keep all its columns).
std::size_t HeldElements(const TXLSArrayItem& A) {
  return static_cast<std::size_t>(A.StoredCols()) * static_cast<std::size_t>(A.StoredRows()) +
         (A.HasTail() ? static_cast<std::size_t>(A.ColCount()) : 0);
}

// The result depends on the order of the calls, so keys with the same numbers in different fields,
// such as columns 1 and 2 against 2 and 1, normally hash apart.
std::size_t Mix(std::size_t H, std::size_t V) { return H ^ (V + 0x9E3779B97F4A7C15ull + (H << 6) + (H >> 2)); }

}  // namespace

std::size_t TCalcCache::TKeyHash::operator()(const TKey& K) const {
  std::size_t h = std::hash<const void*>()(K.Cells);
  h = Mix(h, static_cast<std::size_t>(K.A));
  h = Mix(h, static_cast<std::size_t>(K.B));
  h = Mix(h, static_cast<std::size_t>(K.C));
  return Mix(h, static_cast<std::size_t>(K.D));
}

std::size_t TCalcCache::TColumnHash::operator()(const TColumnKey& K) const {
  return Mix(std::hash<const void*>()(K.Cells), static_cast<std::size_t>(K.Col));
}

std::size_t TCalcCache::TExternalHash::operator()(const TExternalArea& K) const {
  std::size_t h = static_cast<std::size_t>(K.Road);
  for (const int v : {K.Book, K.Sheet, K.Col1, K.Row1, K.Col2, K.Row2}) h = Mix(h, static_cast<std::size_t>(v));
  return h;
}

// Counts the array anew on each hit, because a reader may have made it grow since it was stored.
// When the new total passes the bound, ownership moves to Released, but the object stays where it
// is, so the returned pointer is good for as long as the caller holds Released.
TXLSArrayItem* TCalcCache::ExternalArea(const TExternalArea& Key, std::unique_ptr<TXLSArrayItem>& Released) {
  auto it = External_.find(Key);
  if (it == External_.end()) return nullptr;
  TKept& kept = it->second;
  TXLSArrayItem* array = kept.Array.get();
  const std::size_t now = HeldElements(*array);
  if (now != kept.Elements) {
    ExternalElements_ = ExternalElements_ - kept.Elements + now;
    kept.Elements = now;
    if (ExternalElements_ > kMaxExternalElements) {
      // The total already includes the new count at this point, so that count is taken off, not
      // the one stored before.
      ExternalElements_ -= now;
      Released = std::move(kept.Array);
      External_.erase(it);
    }
  }
  return array;
}

void TCalcCache::KeepExternalArea(const TExternalArea& Key, std::unique_ptr<TXLSArrayItem>& Array) {
  const std::size_t n = HeldElements(*Array);
  // A refusal leaves Array with the caller, who still owns it. An area already kept is not
  // replaced, since values may point at its array.
  if (ExternalElements_ + n > kMaxExternalElements || External_.count(Key)) return;
  ExternalElements_ += n;
  External_.emplace(Key, TKept{std::move(Array), n});
}

std::vector<std::unique_ptr<TXLSArrayItem>> TCalcCache::DropExternalAreas() {
  std::vector<std::unique_ptr<TXLSArrayItem>> out;
  for (auto& [key, kept] : External_) out.push_back(std::move(kept.Array));
  External_.clear();
  ExternalElements_ = 0;
  return out;
}

void TCalcCache::Watch(const workbook::TXLSCellMMU* Cells, int Col1, int Col2, TWatcher W) {
  // A watcher is registered once, when its running totals or line are created, and stays after a
  // change cuts them back, so they can be rebuilt without registering again.
  for (int c = Col1; c <= Col2; ++c) Watchers_[TColumnKey{Cells, c}].push_back(W);
}

// The id maps, the watchers and the vectors they point into have to be emptied together; an id
// left behind would name a wrong or absent element.
void TCalcCache::Clear() {
  Seen_.clear();
  FirstReads_.clear();
  RunningIds_.clear();
  LineIds_.clear();
  Running_.clear();
  ColumnChanges_.clear();
  Lines_.clear();
  Watchers_.clear();
  LastRows_.clear();
  Entries_ = 0;
}

// Change counts only rise between two calls of Clear, so an equal sum means that no column of the
// range changed. With counts 2 and 1 the stamp is 3; one more change in either column makes it 4.
std::uint64_t TCalcCache::ColumnsStamp(const workbook::TXLSCellMMU* Cells, int Col1, int Col2) const {
  if (ColumnChanges_.empty()) return 0;
  std::uint64_t sum = 0;
  for (int c = Col1; c <= Col2; ++c)
    if (auto it = ColumnChanges_.find(TColumnKey{Cells, c}); it != ColumnChanges_.end()) sum += it->second;
  return sum;
}

int TCalcCache::LastRow(workbook::TXLSCellMMU* Cells) {
  auto [it, added] = LastRows_.emplace(Cells, 0);
  if (added) it->second = Cells->LastRow();
  return it->second;
}

void TCalcCache::CellChanged(const workbook::TXLSCellMMU* Cells, int Col, int Row) {
  // Rows below the remembered last row would otherwise be clipped off by RangeNumbers.
  if (auto last = LastRows_.find(Cells); last != LastRows_.end() && Row > last->second) last->second = Row;
  // Counted even when nothing watches the column: rectangles read once have no watcher and rely on
  // this count alone.
  ++ColumnChanges_[TColumnKey{Cells, Col}];
  auto it = Watchers_.find(TColumnKey{Cells, Col});
  if (it == Watchers_.end()) return;
  for (const TWatcher& w : it->second) {
    switch (w.Kind) {
      case wkRunning: {
        // With Row1 = 0 and ten entries, a change in row 4 keeps entries 0 to 3. A change above
        // Row1 or past the last entry cuts nothing.
        TRunning& r = Running_[static_cast<std::size_t>(w.Id)];
        // Entries before the changed row still hold.
        if (Row >= r.Row1 && static_cast<long>(Row) - r.Row1 < static_cast<long>(r.Entries.size()))
          r.Entries.resize(static_cast<std::size_t>(Row - r.Row1));
        // An error in the part cut off may be gone, so it is forgotten here, and Extend finds it
        // again if it still stands.
        if (r.ErrorAt >= static_cast<long>(r.Entries.size())) r.ErrorAt = -1;
        break;
      }
      case wkLine: {
        TLine& l = Lines_[static_cast<std::size_t>(w.Id)];
        const long pos = l.Vertical ? static_cast<long>(Row) - l.Row1 : static_cast<long>(Col) - l.Col1;
        // A horizontal line watches whole columns, so changes in other rows of those columns
        // arrive here too and must be passed over.
        const bool inLine = l.Vertical || Row == l.Row1;
        // The line keeps its id, so the next LineIndex call builds a new index at once instead of
        // waiting for a second request.
        if (inLine && pos >= 0 && pos < l.Length) l.Index.reset();
        break;
      }
    }
  }
}

// Running aggregates up to Entries entries, walking only the rows not yet covered.
void TCalcCache::Extend(TRunning& R, long Entries) {
  const long valid = static_cast<long>(R.Entries.size());
  if (Entries <= valid) return;
  Entries_ += static_cast<std::size_t>(Entries - valid);
  // Until a number is met, Count is 0, Min is plus infinity and Max is minus infinity. These reach
  // Stats as they are, so Count has to be looked at before Min or Max is used.
  TEntry cur{0, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 0};
  if (valid > 0) cur = R.Entries.back();
  // Closes the rows before the current one with the totals so far, which needs cells in ascending
  // row order. With Row1 = 0, 5 in row 0 and 7 in row 3, reaching row 3 writes 5 into entries 0 to
  // 2, and the last fillTo writes 12 into entry 3.
  auto fillTo = [&](long Entry) {
    while (static_cast<long>(R.Entries.size()) < Entry) R.Entries.push_back(cur);
  };
  bool error = R.ErrorAt >= 0;
  R.Cells->ForEachCell(R.Col1, R.Row1 + static_cast<int>(valid), R.Col2, R.Row1 + static_cast<int>(Entries) - 1, false,
                       [&](int, int Row, const workbook::TMMUCellRef& Ref) {
                         fillTo(Row - R.Row1);
                         switch (workbook::TXLSCellMMU::CellType(Ref)) {
                           case workbook::cvkFloat:
                           case workbook::cvkFloatFormula: {
                             const double v = workbook::TXLSCellMMU::GetFloat(Ref);
                             cur.Sum += v;
                             cur.Min = std::min(cur.Min, v);
                             cur.Max = std::max(cur.Max, v);
                             ++cur.Count;
                             break;
                           }
                           case workbook::cvkError:
                           case workbook::cvkErrorFormula:
                             // Only the first error counts. Numbers after it are still added up,
                             // but RangeNumbers answers with the error for each entry from there
                             // on.
                             if (!error) {
                               TXLSFormulaValue e;
                               TValueStack::ReadStoredCell(R.Cells, Ref, e);
                               R.ErrorAt = Row - R.Row1;
                               R.ErrorCode = e.BoolErr;
                               error = true;
                             }
                             break;
                           default: break;
                         }
                         return true;
                       });
  fillTo(Entries);
}

bool TCalcCache::RangeNumbers(workbook::TXLSCellMMU* Cells, int Col1, int Row1, int Col2, int Row2,
                              TNumberStats& Stats) {
  if (!Cells || Col1 > Col2 || Row1 > Row2) return false;
  // Rows past the sheet's last row hold nothing: the totals there are those of the last row.
  Row2 = std::min(Row2, std::max(LastRow(Cells), Row1));
  // Row2 is left out of the key, so ranges that share columns and first row but end at different
  // rows meet in the same entry.
  const TKey key{Cells, Col1, Col2, Row1, 0};
  auto found = RunningIds_.find(key);
  if (found == RunningIds_.end()) {
    auto [first, added] = FirstReads_.try_emplace(key);
    TFirstRead& fr = first->second;
    // Reading rows 0 to 8 twice stays here; a later read of rows 0 to 9 goes on to running totals.
    // Ends past the sheet's last row are clipped first, so they count as the same end.
    if (added || Row2 == fr.Row2) {
      // The rectangle as a whole: from its last read while its columns stand unchanged, else read
      // once more along its row vectors.
      const std::uint64_t stamp = ColumnsStamp(Cells, Col1, Col2);
      if (!added && fr.Stamp == stamp) {
        Stats = fr.Stats;
        return true;
      }
      TNumberStats st;
      st.Min = std::numeric_limits<double>::infinity();
      st.Max = -st.Min;
      Cells->ForEachCell(Col1, Row1, Col2, Row2, false, [&](int, int, const workbook::TMMUCellRef& Ref) {
        switch (workbook::TXLSCellMMU::CellType(Ref)) {
          case workbook::cvkFloat:
          case workbook::cvkFloatFormula: {
            const double v = workbook::TXLSCellMMU::GetFloat(Ref);
            st.Sum += v;
            st.Min = std::min(st.Min, v);
            st.Max = std::max(st.Max, v);
            ++st.Count;
            return true;
          }
          case workbook::cvkError:
          case workbook::cvkErrorFormula: {
            TXLSFormulaValue e;
            TValueStack::ReadStoredCell(Cells, Ref, e);
            // Sums gathered before the error are discarded, and returning false ends the walk, so
            // the result carries the error alone.
            st = TNumberStats();
            st.Error = e.BoolErr;
            return false;
          }
          default: return true;
        }
      });
      fr.Row2 = Row2;
      fr.Stamp = stamp;
      fr.Stats = st;
      Stats = st;
      return true;
    }
    // Another last row: running totals.
    if (Entries_ >= kMaxEntries) return false;
    // The id is the size before the push_back below, which is the position the new element takes.
    found = RunningIds_.emplace(key, static_cast<int>(Running_.size())).first;
    TRunning r;
    r.Cells = Cells;
    r.Col1 = Col1;
    r.Col2 = Col2;
    r.Row1 = Row1;
    Running_.push_back(std::move(r));
    Watch(Cells, Col1, Col2, {wkRunning, found->second});
  }
  TRunning& r = Running_[static_cast<std::size_t>(found->second)];
  const long entry = static_cast<long>(Row2) - Row1;
  if (entry + 1 > static_cast<long>(r.Entries.size())) {
    // Checked before any entry is added, so a refusal leaves the existing entries usable for
    // shorter ranges.
    if (Entries_ + static_cast<std::size_t>(entry + 1) - r.Entries.size() > kMaxEntries) return false;
    Extend(r, entry + 1);
  }
  Stats = TNumberStats();
  // With the first error at entry 4, a range ending at entry 3 still gets its numbers, and one
  // ending at entry 4 or later gets the error.
  if (r.ErrorAt >= 0 && r.ErrorAt <= entry) {
    Stats.Error = r.ErrorCode;
    return true;
  }
  const TEntry& e = r.Entries[static_cast<std::size_t>(entry)];
  Stats.Sum = e.Sum;
  Stats.Count = e.Count;
  Stats.Min = e.Min;
  Stats.Max = e.Max;
  return true;
}

// Hashes the bit pattern, so keys that compare equal must have equal bits. Zero and minus zero do
// not, which is why both the build and FirstEqual turn either into 0.0.
std::size_t TCalcCache::TLineIndex::HashNumber(double Key) {
  std::uint64_t bits;
  std::memcpy(&bits, &Key, sizeof bits);
  bits ^= bits >> 33;
  bits *= 0xFF51AFD7ED558CCDull;
  // The table mask takes the low bits, and multiplication carries upward only, so the high bits
  // are folded down again.
  bits ^= bits >> 33;
  return static_cast<std::size_t>(bits);
}

// The probe ends because the table is a power of two in size and at most half full, so a free slot
// is always met.
void TCalcCache::TLineIndex::AddNumber(double Key, long Pos) {
  const std::size_t mask = Numbers_.size() - 1;
  for (std::size_t i = HashNumber(Key) & mask;; i = (i + 1) & mask) {
    TNumberSlot& slot = Numbers_[i];
    if (slot.Pos < 0) {
      slot = {Key, Pos};
      return;
    }
    if (slot.Key == Key) return;  // the first position stays
  }
}

long TCalcCache::TLineIndex::FirstEqual(const TXLSVarValue& Value) const {
  switch (Value.Type) {
    case fvtFloat: {
      if (Numbers_.empty()) return -1;
      const double key = Value.Number == 0 ? 0.0 : Value.Number;
      const std::size_t mask = Numbers_.size() - 1;
      for (std::size_t i = HashNumber(key) & mask;; i = (i + 1) & mask) {
        const TNumberSlot& slot = Numbers_[i];
        // Slots are never freed one by one, so an empty slot proves that the number is absent.
        if (slot.Pos < 0) return -1;
        if (slot.Key == key) return slot.Pos;
      }
    }
    case fvtString: {
      auto it = Texts_.find(CollationKey(Value.Text));
      return it == Texts_.end() ? -1 : it->second;
    }
    case fvtBoolean: return Booleans_[Value.BoolErr ? 1 : 0];
    case fvtError: return Errors_[Value.BoolErr];
    default: return -1;
  }
}

// SearchByHalves gives an index into Pos, which is then turned into a position on the line. For
// numbers 10, 20, 30 at positions 0, 2, 5 of a six-cell line, 25 finds index 1 and returns
// position 2.
long TCalcCache::TLineIndex::LastNotAbove(const TXLSVarValue& Value) const {
  switch (Value.Type) {
    case fvtFloat: {
      const auto& s = LineNumbers_;
      const long k = SearchByHalves(Length_, s.Pos, false, [&](long I) {
        const double x = s.Numbers[static_cast<std::size_t>(I)];
        return x < Value.Number ? -1 : x > Value.Number ? 1 : 0;
      });
      return k < 0 ? -1 : s.Pos[static_cast<std::size_t>(k)];
    }
    case fvtString: {
      const auto& s = LineTexts_;
      const long k = SearchByHalves(Length_, s.Pos, false, [&](long I) {
        const int c = CollateText(s.Texts[static_cast<std::size_t>(I)], Value.Text);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
      });
      return k < 0 ? -1 : s.Pos[static_cast<std::size_t>(k)];
    }
    case fvtBoolean: return LastBooleans_[Value.BoolErr ? 1 : 0];
    case fvtError: return LastErrors_[Value.BoolErr];
    default: return -1;
  }
}

const TCalcCache::TLineIndex* TCalcCache::LineIndex(workbook::TXLSCellMMU* Cells, int Col1, int Row1, bool Vertical,
                                                    long Length) {
  if (!Cells || Length <= 0) return nullptr;
  const TKey key{Cells, Col1, Row1, Vertical ? 1 : 2, Length};
  auto found = LineIds_.find(key);
  if (found == LineIds_.end()) {
    // The first request only leaves its key in Seen_. Once the bound is reached, no new line is
    // taken on either.
    if (Seen_.insert(key).second || Entries_ >= kMaxEntries) return nullptr;
    const int id = static_cast<int>(Lines_.size());
    found = LineIds_.emplace(key, id).first;
    TLine l;
    l.Col1 = Col1;
    l.Row1 = Row1;
    l.Vertical = Vertical;
    l.Length = Length;
    Lines_.push_back(std::move(l));
    const int lastCol = Vertical ? Col1 : static_cast<int>(std::min<long>(Col1 + Length - 1, workbook::XLS_MAXCOL));
    Watch(Cells, Col1, lastCol, {wkLine, id});
  }
  TLine& line = Lines_[static_cast<std::size_t>(found->second)];
  if (line.Index) return line.Index.get();
  // Build: every stored cell of the line in order; the first of each value is kept for the exact
  // lookups, the numbers and texts in the line's order for the approximate ones.
  auto index = std::make_unique<TLineIndex>();
  TLineIndex& x = *index;
  x.Length_ = Length;
  // These arrays have no initial values in the class, and 0 is a valid position, so they need -1
  // for none.
  std::fill(std::begin(x.Errors_), std::end(x.Errors_), -1);
  std::fill(std::begin(x.LastErrors_), std::end(x.LastErrors_), -1);
  std::vector<std::pair<double, long>> numbers;
  std::vector<std::pair<std::u16string, long>> texts;
  const int col2 = Vertical ? Col1 : static_cast<int>(std::min<long>(Col1 + Length - 1, workbook::XLS_MAXCOL));
  const int row2 = Vertical ? static_cast<int>(std::min<long>(Row1 + Length - 1, workbook::XLS_MAXROW)) : Row1;
  TXLSFormulaValue v;
  Cells->ForEachCell(Col1, Row1, col2, row2, false, [&](int Col, int Row, const workbook::TMMUCellRef& Ref) {
    const long pos = Vertical ? static_cast<long>(Row) - Row1 : static_cast<long>(Col) - Col1;
    TValueStack::ReadStoredCell(Cells, Ref, v);
    switch (v.ValueType) {
      case fvtFloat: numbers.emplace_back(v.Number == 0 ? 0.0 : v.Number, pos); break;
      case fvtString:
        // emplace leaves an existing key alone, so the first position stays. The collation key
        // must be taken before the next line moves the text away.
        x.Texts_.emplace(CollationKey(v.Text), pos);
        texts.emplace_back(std::move(v.Text), pos);
        break;
      case fvtBoolean:
        // The first position is set once, while the last is overwritten at each match.
        if (x.Booleans_[v.BoolErr ? 1 : 0] < 0) x.Booleans_[v.BoolErr ? 1 : 0] = pos;
        x.LastBooleans_[v.BoolErr ? 1 : 0] = pos;
        break;
      case fvtError:
        if (x.Errors_[v.BoolErr] < 0) x.Errors_[v.BoolErr] = pos;
        x.LastErrors_[v.BoolErr] = pos;
        break;
      default: break;
    }
    return true;
  });
  // Numbers in the order of the line, so that each keeps its first position; at most half full.
  std::size_t slots = 16;
  while (slots < 2 * numbers.size()) slots <<= 1;
  x.Numbers_.assign(slots, TLineIndex::TNumberSlot{0, -1});
  for (const auto& [d, pos] : numbers) x.AddNumber(d, pos);
  for (const auto& [d, pos] : numbers) {
    x.LineNumbers_.Numbers.push_back(d);
    x.LineNumbers_.Pos.push_back(pos);
  }
  for (auto& [t, pos] : texts) {
    x.LineTexts_.Texts.push_back(std::move(t));
    x.LineTexts_.Pos.push_back(pos);
  }
  Entries_ += numbers.size() + texts.size();
  line.Index = std::move(index);
  // The index has its own allocation, so the pointer survives growth of Lines_, but not a change
  // on the line or a Clear.
  return line.Index.get();
}

}  // namespace formula
