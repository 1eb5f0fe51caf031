#include "workbook/shared_strings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "core/memory.h"
#include "workbook/cell_format_editor.h"
#include "workbook/exceptions.h"

namespace workbook {

namespace {

constexpr std::size_t kBuckets = 65535;
constexpr int kGrowStep = 255;

std::int32_t LoadI32(const std::uint8_t* P) {
  std::int32_t v;
  std::memcpy(&v, P, 4);
  return v;
}
void StoreI32(std::uint8_t* P, std::int32_t V) { std::memcpy(P, &V, 4); }
std::uint16_t LoadU16(const std::uint8_t* P) {
  std::uint16_t v;
  std::memcpy(&v, P, 2);
  return v;
}
void StoreU16(std::uint8_t* P, std::uint16_t V) { std::memcpy(P, &V, 2); }

int TextOffset(std::uint8_t Kind) {
  switch (Kind) {
    case 0:
    case 1: return 7;
    case 8:
    case 9: return 10;
    case 4:
    case 5: return 12;
    case 12:
    case 13: return 16;
    default: throw Exception("SST: Unhandled string type.");
  }
}

bool NeedsWide(std::u16string_view Text) {
  return std::any_of(Text.begin(), Text.end(), [](char16_t c) { return c > 0xFF; });
}

void CheckLength(std::size_t Chars) {
  // The record counts characters in 16 bits; a longer text would wrap and corrupt the record.
  if (Chars > static_cast<std::size_t>(kSSTMaxChars)) throw Exception("SST: string too long");
}

std::size_t RecordBytes(std::uint8_t Kind, std::size_t Chars, int Runs) {
  return static_cast<std::size_t>(TextOffset(Kind)) + Chars * ((Kind & sstKind16Bit) ? 2 : 1) +
         static_cast<std::size_t>(Runs) * kSSTFontRunSize;
}

// Slab records start on 8 bytes, as heap blocks do.
constexpr std::size_t kSlabAlign = 8;
// Pages of a slab are mapped this many bytes ahead of the records written.
constexpr std::size_t kSlabMapStep = 256 * 1024;
// A table smaller than this is not worth a slab.
constexpr std::size_t kMinSlab = 64 * 1024;

std::size_t RecordSize(const std::uint8_t* Rec) {
  const std::uint8_t kind = Rec[6];
  std::size_t n = static_cast<std::size_t>(TextOffset(kind)) +
                  static_cast<std::size_t>(LoadU16(Rec + 4)) * ((kind & sstKind16Bit) ? 2 : 1);
  if (kind & sstKindRich) n += static_cast<std::size_t>(LoadU16(Rec + 8)) * kSSTFontRunSize;
  return n;
}

// FNV-1a, one step per UTF-16 unit, so that 8-bit and 16-bit records of one text hash alike.
struct UnitHasher {
  std::size_t h = 1469598103934665603ull;
  void Add(char16_t c) {
    h ^= static_cast<std::size_t>(c);
    h *= 1099511628211ull;
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Index keyed by the record's text (exact UTF-16 comparison: no code-page narrowing, so that two
// different texts never share a record).

std::size_t TXc12DataSST::KeyHash::operator()(int I) const {
  const std::uint8_t* rec = Table->Items_[static_cast<std::size_t>(I)];
  const int n = LoadU16(rec + 4);
  const std::uint8_t* p = GetTextPtr(rec);
  UnitHasher h;
  if (rec[6] & sstKind16Bit) {
    for (int i = 0; i < n; ++i) h.Add(static_cast<char16_t>(LoadU16(p + 2 * i)));
  } else {
    for (int i = 0; i < n; ++i) h.Add(p[i]);
  }
  return h.h;
}

std::size_t TXc12DataSST::KeyHash::operator()(std::u16string_view Text) const {
  UnitHasher h;
  for (char16_t c : Text) h.Add(c);
  return h.h;
}

bool TXc12DataSST::KeyEqual::operator()(int A, std::u16string_view B) const {
  const std::uint8_t* rec = Table->Items_[static_cast<std::size_t>(A)];
  const std::size_t n = LoadU16(rec + 4);
  if (n != B.size()) return false;
  const std::uint8_t* p = GetTextPtr(rec);
  if (rec[6] & sstKind16Bit) {
    for (std::size_t i = 0; i < n; ++i)
      if (static_cast<char16_t>(LoadU16(p + 2 * i)) != B[i]) return false;
  } else {
    for (std::size_t i = 0; i < n; ++i)
      if (p[i] != B[i]) return false;
  }
  return true;
}

bool TXc12DataSST::KeyEqual::operator()(int A, int B) const {
  if (A == B) return true;
  return (*this)(A, std::u16string_view(RecordText(Table->Items_[static_cast<std::size_t>(B)])));
}

// ---------------------------------------------------------------------------------------------

TXc12DataSST::TXc12DataSST(TXc12DataStyleSheet* StyleSheet)
    : StyleSheet_(StyleSheet),
      Fonts_(StyleSheet ? StyleSheet->Fonts.get() : nullptr),
      Hash_(kBuckets, KeyHash{this}, KeyEqual{this}) {}

TXc12DataSST::~TXc12DataSST() { Clear(); }

void TXc12DataSST::CheckIndex(int I) const {
  if (I < 0 || I >= Count_) throw Exception("Index out of range");
}

TXc12SSTString* TXc12DataSST::MakeRecord(std::uint8_t Kind, std::u16string_view Text, int Runs, bool FromSlab) {
  CheckLength(Text.size());
  const int off = TextOffset(Kind);
  const std::size_t size = RecordBytes(Kind, Text.size(), Runs);
  std::uint8_t* rec = nullptr;
  if (FromSlab && !Slabs_.empty()) {
    TSlab& slab = Slabs_.back();
    const std::size_t at = (slab.Used + kSlabAlign - 1) & ~(kSlabAlign - 1);
    if (at <= slab.Size && size <= slab.Size - at) {
      if (at + size > slab.Mapped) {
        const std::size_t upto = std::min(slab.Size, at + size + kSlabMapStep);
        core::prefault_for_writing(slab.Data + slab.Mapped, upto - slab.Mapped);
        slab.Mapped = upto;
      }
      rec = slab.Data + at;
      slab.Used = at + size;
      std::memset(rec, 0, size);
    }
  }
  if (!rec) rec = new std::uint8_t[size]();
  StoreU16(rec + 4, static_cast<std::uint16_t>(Text.size()));
  rec[6] = Kind;
  if (Kind & sstKindRich) StoreU16(rec + 8, static_cast<std::uint16_t>(Runs));
  std::uint8_t* p = rec + off;
  if (Kind & sstKind16Bit) {
    std::memcpy(p, Text.data(), Text.size() * 2);
  } else {
    for (std::size_t i = 0; i < Text.size(); ++i) p[i] = static_cast<std::uint8_t>(Text[i]);
  }
  return rec;
}

bool TXc12DataSST::InSlab(const TXc12SSTString* Rec) const {
  for (const TSlab& slab : Slabs_)
    if (std::less_equal<const std::uint8_t*>()(slab.Data, Rec) &&
        std::less<const std::uint8_t*>()(Rec, slab.Data + slab.Size))
      return true;
  return false;
}

void TXc12DataSST::FreeSlabs() {
  for (TSlab& slab : Slabs_) core::free_array(slab.Data, slab.Size);
  Slabs_.clear();
}

int TXc12DataSST::AppendNew(TXc12SSTString* Rec) {
  try {
    return Append(Rec);
  } catch (...) {
    if (!InSlab(Rec)) delete[] Rec;
    throw;
  }
}

void TXc12DataSST::Grow() {
  // Within the room reserved for a table read (its declared count) the slots grow into it, never
  // past it: one slot beyond would copy the whole index into a new array twice its size.
  std::size_t size = Items_.size() + kGrowStep;
  if (Items_.capacity() > Items_.size()) size = std::min(size, Items_.capacity());
  Items_.resize(size, nullptr);
}

void TXc12DataSST::Reserve(int Records, std::size_t Bytes) {
  if (Records > 0) Items_.reserve(static_cast<std::size_t>(Count_) + static_cast<std::size_t>(Records));
  if (Bytes < kMinSlab) return;
  // Only the pages written are ever mapped: a generous bound costs address space, not memory. In
  // whole huge pages from its start: from the heap, a slab began up to 2 MiB before its first huge
  // page, and a table of a few MiB met most of its records in small pages, each fresh one a fault.
  TSlab slab;
  try {
    slab.Data = static_cast<std::uint8_t*>(core::allocate_array(Bytes));
  } catch (const std::bad_alloc&) {
    return;  // no slab: the records come from the heap
  }
  slab.Size = Bytes;
  try {
    Slabs_.push_back(slab);
  } catch (...) {
    core::free_array(slab.Data, Bytes);
    throw;
  }
}

int TXc12DataSST::Append(TXc12SSTString* Rec) {
  if (Count_ >= static_cast<int>(Items_.size())) Grow();
  Items_[static_cast<std::size_t>(Count_)] = Rec;
  return Count_++;
}

void TXc12DataSST::EnterKey(int I) {
  // A later record of the same text is found before an earlier one.
  auto it = Hash_.find(I);
  if (it != Hash_.end()) Hash_.erase(it);
  Hash_.insert(I);
}

int TXc12DataSST::AddString(std::u16string_view Text) {
  if (!HashValid_) RebuildHash();
  std::u16string escaped;
  if (!AlreadyEscaped && NeedsEscape(Text)) {
    escaped.assign(Text);
    EscapeLiteralX(escaped);
    Text = escaped;
  }
  auto it = Hash_.find(Text);
  if (it != Hash_.end()) return *it;

  TXc12SSTString* rec = MakeRecord(NeedsWide(Text) ? 1 : 0, Text, 0, false);
  int index;
  if (EmptySlots_ > 0) {
    index = FreeSlots_.top();
    FreeSlots_.pop();
    --EmptySlots_;
    Items_[static_cast<std::size_t>(index)] = rec;
  } else {
    index = AppendNew(rec);
  }
  EnterKey(index);
  return index;
}

int TXc12DataSST::AddRichString(std::u16string_view Text, const TXc12DynFontRunArray& FontRuns) {
  if (FontRuns.size() > 0xFFFF) throw Exception("SST: too many font runs");
  const bool wide = NeedsWide(Text);
  TXc12SSTString* rec = MakeRecord(static_cast<std::uint8_t>(sstKindRich | (wide ? 1 : 0)), Text,
                                   static_cast<int>(FontRuns.size()), true);
  std::uint8_t* p = rec + 10 + Text.size() * (wide ? 2 : 1);
  for (const TXc12FontRun& run : FontRuns) {
    StoreI32(p, run.Index);
    std::memcpy(p + 8, &run.Font, sizeof(TXc12Font*));
    p += kSSTFontRunSize;
  }
  const int index = AppendNew(rec);
  // The record holds its run fonts until it is freed, which gives them back.
  if (StyleSheet_) StyleSheet_->XFEditor->UseFontRuns(FontRuns);
  return index;
}

int TXc12DataSST::AddRawString8(int CharCount, const std::uint8_t* Data) {
  // The index does not know the new record: it is rebuilt when next needed, with the later of two
  // equal texts found first.
  InvalidateHash();
  if (CharCount < 0 || (CharCount > 0 && !Data)) throw Exception("SST: bad string data");
  CheckLength(static_cast<std::size_t>(CharCount));
  std::u16string text(static_cast<std::size_t>(CharCount), u'\0');
  for (int i = 0; i < CharCount; ++i) text[static_cast<std::size_t>(i)] = Data[i];
  TXc12SSTString* rec = MakeRecord(0, text, 0, true);
  return AppendNew(rec);
}

int TXc12DataSST::AddRawString16(int CharCount, const char16_t* Data) {
  InvalidateHash();
  if (CharCount < 0 || (CharCount > 0 && !Data)) throw Exception("SST: bad string data");
  CheckLength(static_cast<std::size_t>(CharCount));
  const std::u16string_view text(Data, static_cast<std::size_t>(CharCount));
  TXc12SSTString* rec = MakeRecord(NeedsWide(text) ? 1 : 0, text, 0, true);
  return AppendNew(rec);
}

int TXc12DataSST::AddStringNoDedupe(std::u16string_view Text) {
  InvalidateHash();
  TXc12SSTString* rec = MakeRecord(NeedsWide(Text) ? 1 : 0, Text, 0, true);
  return AppendNew(rec);
}

TXc12SSTString* TXc12DataSST::UseString(int Index, int Count) {
  CheckIndex(Index);
  TXc12SSTString* rec = Items_[static_cast<std::size_t>(Index)];
  if (!rec) throw Exception("SST String is Nil");
  StoreI32(rec, LoadI32(rec) + Count);
  return rec;
}

void TXc12DataSST::FreeRecord(TXc12SSTString* Rec, std::vector<TXc12Font*>& RunFonts) {
  if ((Rec[6] & sstKindRich) && StyleSheet_)
    for (int i = 0; i < GetFontRunCount(Rec); ++i) RunFonts.push_back(GetFontRun(Rec, i).Font);
  if (!InSlab(Rec)) delete[] Rec;
}

void TXc12DataSST::FreeRecord(TXc12SSTString* Rec) {
  std::vector<TXc12Font*> fonts;
  FreeRecord(Rec, fonts);
  if (!fonts.empty()) StyleSheet_->XFEditor->ReleaseFonts(fonts);
}

void TXc12DataSST::ReleaseString(int Index) {
  CheckIndex(Index);
  TXc12SSTString* rec = Items_[static_cast<std::size_t>(Index)];
  if (!rec) return;
  const std::int32_t count = LoadI32(rec) - 1;
  StoreI32(rec, count);
  if (count >= 1) return;
  if (IsPlain(rec)) {
    auto it = Hash_.find(Index);
    if (it != Hash_.end() && *it == Index) Hash_.erase(it);
  }
  Items_[static_cast<std::size_t>(Index)] = nullptr;
  if (Index == Count_ - 1) {
    --Count_;
  } else {
    ++EmptySlots_;
    FreeSlots_.push(Index);
  }
  FreeRecord(rec);
}

TXc12SSTString* TXc12DataSST::GetItems(int Index) const {
  CheckIndex(Index);
  return Items_[static_cast<std::size_t>(Index)];
}

void TXc12DataSST::GetText(int Index, std::u16string& Text) const {
  CheckIndex(Index);
  const TXc12SSTString* rec = Items_[static_cast<std::size_t>(Index)];
  if (!rec) throw Exception("SST String is Nil");
  // Into Text's own storage: a caller that walks many cells with one string allocates once.
  const std::size_t n = LoadU16(rec + 4);
  const std::uint8_t* p = GetTextPtr(rec);
  Text.resize(n);
  if (rec[6] & sstKind16Bit) {
    std::memcpy(Text.data(), p, n * 2);
  } else {
    for (std::size_t i = 0; i < n; ++i) Text[i] = p[i];
  }
}

void TXc12DataSST::Clear() {
  Hash_.clear();
  // The run fonts of all strings go back together: one string at a time, every font leaving would
  // close up the font list again.
  std::vector<TXc12Font*> fonts;
  for (int i = 0; i < Count_; ++i) {
    TXc12SSTString* rec = Items_[static_cast<std::size_t>(i)];
    Items_[static_cast<std::size_t>(i)] = nullptr;
    if (rec) FreeRecord(rec, fonts);
  }
  if (!fonts.empty()) StyleSheet_->XFEditor->ReleaseFonts(fonts);
  FreeSlabs();
  Items_.clear();
  Items_.shrink_to_fit();
  Count_ = 0;
  EmptySlots_ = 0;
  FreeSlots_ = {};
  HashValid_ = false;
}

void TXc12DataSST::InvalidateHash() {
  if (!HashValid_) return;
  Hash_.clear();
  HashValid_ = false;
}

void TXc12DataSST::RebuildHash() {
  Hash_.clear();
  for (int i = 0; i < Count_; ++i) {
    const TXc12SSTString* rec = Items_[static_cast<std::size_t>(i)];
    if (rec && IsPlain(rec)) EnterKey(i);
  }
  HashValid_ = true;
}

bool TXc12DataSST::NeedsEscape(std::u16string_view Text) {
  for (std::size_t i = 0; i + 7 <= Text.size(); ++i)
    if (Text[i] == u'_' && Text[i + 1] == u'x' && Text[i + 6] == u'_') return true;
  return false;
}

void TXc12DataSST::EscapeLiteralX(std::u16string& Text) {
  std::size_t i = 0;
  while (i + 7 <= Text.size()) {
    if (Text[i] == u'_' && Text[i + 1] == u'x' && Text[i + 6] == u'_') {
      Text.insert(i, u"_x005F");
      i += 13;
    } else {
      ++i;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Record accessors

std::int32_t TXc12DataSST::GetRefCount(const TXc12SSTString* Rec) { return LoadI32(Rec); }

int TXc12DataSST::GetCharCount(const TXc12SSTString* Rec) { return LoadU16(Rec + 4); }

const std::uint8_t* TXc12DataSST::GetTextPtr(const TXc12SSTString* Rec) { return Rec + TextOffset(Rec[6]); }

std::u16string TXc12DataSST::RecordText(const TXc12SSTString* Rec) {
  const int n = LoadU16(Rec + 4);
  const std::uint8_t* p = GetTextPtr(Rec);
  std::u16string s(static_cast<std::size_t>(n), u'\0');
  if (Rec[6] & sstKind16Bit) {
    std::memcpy(s.data(), p, static_cast<std::size_t>(n) * 2);
  } else {
    for (int i = 0; i < n; ++i) s[static_cast<std::size_t>(i)] = p[i];
  }
  return s;
}

const std::uint8_t* TXc12DataSST::GetFontRuns(const TXc12SSTString* Rec) {
  if (!(Rec[6] & sstKindRich)) return nullptr;
  return GetTextPtr(Rec) + static_cast<std::size_t>(LoadU16(Rec + 4)) * ((Rec[6] & sstKind16Bit) ? 2 : 1);
}

int TXc12DataSST::GetFontRunCount(const TXc12SSTString* Rec) { return (Rec[6] & sstKindRich) ? LoadU16(Rec + 8) : 0; }

TXc12FontRun TXc12DataSST::GetFontRun(const TXc12SSTString* Rec, int Run) {
  if (Run < 0 || Run >= GetFontRunCount(Rec)) throw Exception("Index out of range");
  const std::uint8_t* p = GetFontRuns(Rec) + static_cast<std::size_t>(Run) * kSSTFontRunSize;
  TXc12FontRun r;
  r.Index = LoadI32(p);
  std::memcpy(&r.Font, p + 8, sizeof(TXc12Font*));
  return r;
}

std::size_t TXc12DataSST::MemoryUsed() const {
  std::size_t n = Items_.capacity() * sizeof(TXc12SSTString*);
  for (int i = 0; i < Count_; ++i)
    if (const TXc12SSTString* rec = Items_[static_cast<std::size_t>(i)]; rec && !InSlab(rec)) n += RecordSize(rec);
  // A slab holds the pages written so far, released records' bytes among them.
  for (const TSlab& slab : Slabs_) n += slab.Used;
  // Buckets plus one node (next pointer, key, cached hash) per entry.
  n += Hash_.bucket_count() * sizeof(void*) + Hash_.size() * (sizeof(void*) + sizeof(int) + sizeof(std::size_t));
  return n;
}

}  // namespace workbook
