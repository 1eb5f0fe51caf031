/*
 * Turns the shared pieces of an OfficeArt tree into bytes and back: record headers, flat lists of
 * raw records, and the property table of a shape. A table is stored as a block of 6-byte entries
 * followed by the data of its complex entries in the same order, so loading and saving both make
 * two passes. Edits work on the entries in memory and leave Count alone, and Count is what the
 * saved header carries, so UpdateCount has to run between adding entries and writing the record.
 */
#include "biff/drawing/office_art.h"

#include <algorithm>

namespace biff {

// The bytes 33 00 0B F0 12 00 00 00 give version 3, instance 3, type 0xF00B and length 18.
TMSOHeader TMSOHeader::Read(core::ByteReader& R) {
  TMSOHeader h;
  h.VerInst = R.u16le();
  h.RecType = R.u16le();
  h.Length = R.u32le();
  return h;
}

void TMSOHeader::Write(core::ByteWriter& W) const {
  W.u16le(VerInst);
  W.u16le(RecType);
  W.u32le(Length);
}

// TMSORecords

int TMSORecords::Add(const TMSOHeader& Header, core::ByteSpan Data) {
  TRecord r{Header, {}};
  if (!Header.IsContainer()) {
    // Checked before the copy, which would otherwise run past the end of Data. Bytes beyond
    // Header.Length are ignored, and a throw leaves the list as it was.
    if (Data.size() < Header.Length) throw Exception("OfficeArt record body is shorter than its length");
    r.Data.assign(Data.begin(), Data.begin() + Header.Length);
  }
  records_.push_back(std::move(r));
  return Count() - 1;
}

// A container's Length is left out because its children are entries of their own and would count
// twice: a container of length 24 followed by a record with a 16-byte body gives 8 + 8 + 16 = 32.
int TMSORecords::GetSize() const {
  std::int64_t size = 0;
  for (const TRecord& r : records_) size += 8 + (r.Header.IsContainer() ? 0 : r.Header.Length);
  return static_cast<int>(size);
}

void TMSORecords::WriteTo(core::ByteWriter& W) const {
  for (const TRecord& r : records_) {
    r.Header.Write(W);
    if (!r.Header.IsContainer()) W.bytes(r.Data);
  }
}

void TMSORecords::WriteToStream(TXLSStream& Stream) const {
  for (const TRecord& r : records_) {
    Stream.WriteEscherHeader(r.Header.Version(), r.Header.Instance(), r.Header.RecType,
                             static_cast<std::int32_t>(r.Header.Length));
    if (!r.Header.IsContainer() && !r.Data.empty()) Stream.Write(r.Data.data(), static_cast<int>(r.Data.size()));
  }
}

// Appends to what Dest already holds; call Clear on it first for an exact copy.
void TMSORecords::CopyTo(TMSORecords& Dest) const {
  Dest.records_.insert(Dest.records_.end(), records_.begin(), records_.end());
}

// TOPT

namespace {

constexpr std::uint16_t propRotation = 4;
constexpr std::uint16_t propTextId = 128;

// Low byte first: "AB" becomes 41 00 42 00 00 00, six bytes with the terminator.
core::Bytes ZeroTerminatedUtf16(std::u16string_view S) {
  core::Bytes b;
  b.reserve(S.size() * 2 + 2);
  for (char16_t c : S) {
    b.push_back(static_cast<std::uint8_t>(c));
    b.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  b.push_back(0);
  b.push_back(0);
  return b;
}

}  // namespace

// The flags are masked off before the test. A second rotation lands before the first, so IndexOf
// then finds the newer one. LoadFromBuffer does not come through here and keeps the order of the
// body.
void TOPT::Insert(TEntry E) {
  if ((E.Id & IdMask) == propRotation) entries_.insert(entries_.begin(), std::move(E));
  else entries_.push_back(std::move(E));
}

void TOPT::Add(std::uint16_t Id, std::uint32_t Value, bool IsBlip) {
  Insert({static_cast<std::uint16_t>(IsBlip ? Id | BlipFlag : Id), Value, false, {}});
}

void TOPT::AddComplexString(std::uint16_t Id, std::u16string_view S) {
  core::Bytes data = ZeroTerminatedUtf16(S);
  // Value of a complex entry is its data length in bytes, terminator included: 6 for "AB".
  const auto size = static_cast<std::uint32_t>(data.size());
  Insert({static_cast<std::uint16_t>(Id | ComplexFlag | BlipFlag), size, true, std::move(data)});
}

// Returns the first match, so later duplicates of an id are out of reach of the methods that look
// up by id.
int TOPT::IndexOf(std::uint16_t Id) const {
  for (int i = 0; i < Entries(); ++i)
    if ((entries_[i].Id & IdMask) == Id) return i;
  return -1;
}

// A stored 0xFFFFFFFF also comes back as -1; use IndexOf to tell it from an absent property. For a
// complex entry the result is the data length.
std::int32_t TOPT::GetValue(std::uint16_t Id) const {
  const int i = IndexOf(Id);
  return i < 0 ? -1 : static_cast<std::int32_t>(entries_[i].Value);
}

void TOPT::SetValue(std::uint16_t Id, std::uint32_t Value) {
  const int i = IndexOf(Id);
  if (i >= 0) entries_[i].Value = Value;
}

void TOPT::SetValueAt(int Index, std::uint32_t Value) {
  TEntry& e = entries_.at(Index);
  // The value of a complex entry is the length of its data, so changing it alone would put the two
  // out of step.
  if (e.Id & ComplexFlag) throw Exception("OPT value is complex");
  e.Value = Value;
}

std::u16string TOPT::GetComplexString(std::uint16_t Id) const {
  const int i = IndexOf(Id);
  if (i < 0 || !entries_[i].HasData) return {};
  const core::Bytes& d = entries_[i].Data;
  // The last two bytes are taken as the terminator, whatever they hold: 6 bytes give 2 characters,
  // and fewer than 2 give an empty string.
  const std::size_t chars = d.size() >= 2 ? (d.size() - 2) / 2 : 0;
  std::u16string s(chars, u'\0');
  for (std::size_t k = 0; k < chars; ++k) s[k] = static_cast<char16_t>(core::load_le16(d.data() + 2 * k));
  return s;
}

void TOPT::SetComplexString(std::uint16_t Id, std::u16string_view S) {
  const int i = IndexOf(Id);
  if (i < 0) return;
  TEntry& e = entries_[i];
  e.Data = ZeroTerminatedUtf16(S);
  // The length must follow the new data, since a reader uses it to find where the next entry's
  // data start.
  e.Value = static_cast<std::uint32_t>(e.Data.size());
  e.HasData = true;
}

// Complex entries are passed over even with BlipFlag set, because their value is a length and not
// a picture number.
std::int32_t TOPT::GetBlipId() const {
  for (const TEntry& e : entries_)
    if ((e.Id & BlipFlag) && !(e.Id & ComplexFlag)) return static_cast<std::int32_t>(e.Value);
  return -1;
}

void TOPT::SetBlipId(std::uint32_t Value) {
  for (TEntry& e : entries_)
    if ((e.Id & BlipFlag) && !(e.Id & ComplexFlag)) {
      e.Value = Value;
      return;
    }
  throw Exception("Shape has no Blip Id");
}

std::int32_t TOPT::GetTextId() const {
  const int i = IndexOf(propTextId);
  return i < 0 ? 0 : static_cast<std::int32_t>(entries_[i].Value);
}

int TOPT::GetSize() const {
  std::int64_t size = 0;
  // An array read with the header its length leaves out holds more data than its length says.
  for (const TEntry& e : entries_)
    size += 6 + (e.HasData ? std::max<std::int64_t>(e.Value, static_cast<std::int64_t>(e.Data.size())) : 0);
  return static_cast<int>(size);
}

// Walks the fixed entries first while "length" tracks the bytes not yet claimed, then hands out
// the data. An 18-byte body with a simple entry and a complex one of 6 bytes goes 18, 12, 0. Count
// takes ACount even when the body holds fewer entries.
void TOPT::LoadFromBuffer(core::ByteSpan Body, int ACount) {
  Clear();
  Count = ACount;
  struct TRead {
    TEntry Entry;
    bool Kept;
    bool Header;  // the data hold a 6-byte array header the entry's length leaves out
  };
  std::vector<TRead> read;
  core::ByteReader r(Body);
  // Signed, so an entry claiming more data than the body has drives it below zero and fails the
  // check after the loop instead of wrapping round.
  std::int64_t length = static_cast<std::int64_t>(Body.size());
  int kept = 0;
  // Some producers write an array's length (a freeform's vertices) as its elements' bytes alone, the
  // record holding the array's 6-byte header (count, count allocated, element size; 0xFFF0 for 4)
  // before them all the same: once the counted entries are read, bytes left over that are exactly such
  // headers belong to the data, not to another entry.
  const auto headersExplain = [&]() {
    // The data would start right after the entries read so far. With one entry of value 16 in a
    // 28-byte body, a header of count 4 and size 0xFFF0 gives 4 * 4 = 16, a match; the walk ends
    // at 6 + 6 + 16 = 28 and the 6 header bytes equal the 6 left over.
    std::size_t at = read.size() * 6;
    std::int64_t headers = 0;
    std::vector<bool> header(read.size(), false);
    for (std::size_t i = 0; i < read.size() && at <= Body.size(); ++i) {
      const TEntry& e = read[i].Entry;
      if (!e.HasData) continue;
      if (at + 6 <= Body.size()) {
        const std::uint16_t n = core::load_le16(Body.data() + at), cb = core::load_le16(Body.data() + at + 4);
        const std::uint64_t elements = std::uint64_t{n} * (cb == 0xFFF0 ? 4u : cb);
        header[i] = cb != 0 && elements == e.Value;
      }
      if (header[i]) {
        at += 6;
        headers += 6;
      }
      at += e.Value;
    }
    // Both must hold: the headers account for every byte left over, and the walk ends exactly at
    // the end of the body. Until then no entry is marked, so a failed try changes nothing and can
    // be repeated after the next entry.
    if (headers != length || at != Body.size()) return false;
    for (std::size_t i = 0; i < read.size(); ++i) read[i].Header = header[i];
    return true;
  };
  bool arrays = false;
  while (length >= 6) {
    if (kept == ACount && (arrays = headersExplain())) break;
    TEntry e;
    e.Id = r.u16le();
    e.Value = r.u32le();
    length -= 6;
    // A complex entry of length 0 has no data and takes just its 6 bytes.
    if ((e.Id & ComplexFlag) && e.Value != 0) {
      e.HasData = true;
      length -= e.Value;
    }
    const bool keep = kept < ACount;
    if (keep) ++kept;
    // Entries beyond ACount are remembered too, because their data still have to be stepped over.
    read.push_back({std::move(e), keep, false});
  }
  if (length != 0 && !arrays) throw Exception("Error when reading OPT items, Length <> 0");
  // The data of complex entries follow the last entry in entry order; a dropped entry's data are
  // skipped so that the next entry's data are not read from the wrong place.
  for (TRead& x : read) {
    if (x.Entry.HasData) {
      // The reader now stands behind the last fixed entry. An array header stays in front of the
      // elements in Data, which makes Data 6 bytes longer than Value.
      core::ByteSpan d = r.take(x.Entry.Value + (x.Header ? 6u : 0u));
      x.Entry.Data.assign(d.begin(), d.end());
    }
    if (x.Kept) entries_.push_back(std::move(x.Entry));
  }
}

void TOPT::ReadFromStream(TXLSStream& Stream, int Length, int ACount) {
  if (Length < 0) throw Exception("Error when reading OPT items, Length <> 0");
  // The whole body is read before the table is touched, so a short stream leaves the old entries
  // in place.
  core::Bytes body(static_cast<std::size_t>(Length));
  if (Length > 0 && Stream.Read(body.data(), Length) != Length) throw Exception("Unexpected end of OPT record");
  LoadFromBuffer(body, ACount);
}

// The instance comes from Count, not from the number of entries. Values are written as stored, so
// an array whose length left out its header goes out the same way it came in.
core::Bytes TOPT::SaveToBuffer(bool WithHeader) const {
  core::ByteWriter w;
  if (WithHeader)
    TMSOHeader::Make(3, static_cast<std::uint16_t>(Count), msoOPT, static_cast<std::uint32_t>(GetSize())).Write(w);
  for (const TEntry& e : entries_) {
    w.u16le(e.Id);
    w.u32le(e.Value);
  }
  for (const TEntry& e : entries_)
    if (e.HasData) w.bytes(e.Data);
  return w.take();
}

void TOPT::WriteToStream(TXLSStream& Stream) const {
  const core::Bytes b = SaveToBuffer(true);
  Stream.Write(b.data(), static_cast<int>(b.size()));
}

// Copies by way of the bytes. Passing Entries() instead of Count keeps every entry and sets
// Dest.Count to the real number.
void TOPT::AssignTo(TOPT& Dest) const { Dest.LoadFromBuffer(SaveToBuffer(false), Entries()); }

}  // namespace biff
