/*
 * Turns conditional formats into CONDFMT and CF records and back. The font, border and pattern
 * blocks stay as raw bytes that getters and setters reach at fixed offsets, so bytes no setter
 * touches are written back as they were read. Assigned flags, set by loading or by the setters,
 * decide which of these blocks Record announces and writes. ReadCONDFMT takes the areas and
 * returns the number of conditions, each of which is parsed by ReadFromRecord. On writing, Records
 * puts one CONDFMT in front of its CF records, and the sheet's list strings these groups together.
 */
#include "biff/document/conditional_formats.h"

#include <algorithm>
#include <cstring>

#include "biff/biff_error.h"
#include "biff/stream/body_reader.h"
#include "core/byte_io.h"
#include "workbook/biff_codecs.h"

namespace biff {

namespace wb = workbook;

namespace {
// A palette index as the blocks read it: values above 64 read as 64 (automatic).
std::uint8_t Clamp(std::uint32_t Index) {
  // Capped before narrowing: 0x10008 cast straight to 16 bits would become the valid index 8.
  return wb::ClampColorIndex(static_cast<std::uint16_t>(std::min<std::uint32_t>(Index, 0xFFFF)));
}
}  // namespace

// ---- font block

TCondFmtFont::TCondFmtFont() {
  // The starting values read back as nothing set: all ones at 64 and 80 give height 0 and colour
  // 64, and weight 400 is below the bold limit. Assigned is left alone, so a fresh font does not
  // ask to be written.
  SetU32(64, 0xFFFFFFFF);
  core::store_le16(Block.data() + 72, 400);
  SetU32(80, 0xFFFFFFFF);
  SetU32(88, 0x9A);
  SetU32(92, 1);
  SetU32(96, 1);
  core::store_le16(Block.data() + 116, 1);
}

std::uint32_t TCondFmtFont::U32(int Offset) const { return core::load_le32(Block.data() + Offset); }

void TCondFmtFont::SetU32(int Offset, std::uint32_t Value) { core::store_le32(Block.data() + Offset, Value); }

std::uint8_t TCondFmtFont::Color() const {
  const std::uint32_t c = U32(80);
  return c == 0xFFFFFFFF ? 64 : Clamp(c);
}

void TCondFmtFont::SetColor(std::uint8_t Value) {
  // Automatic is stored as all ones, not as 64, which Color turns back into 64.
  SetU32(80, Value == 64 ? 0xFFFFFFFF : (Value & 0x7Fu));
  Assigned = true;
}

wb::TXc12FontStyles TCondFmtFont::FontStyle() const {
  wb::TXc12FontStyles s = 0;
  if (core::load_le16(Block.data() + 72) >= 700) s |= wb::FontStyleBit(wb::xfsBold);
  if (U32(68) & 0x02) s |= wb::FontStyleBit(wb::xfsItalic);
  if (U32(68) & 0x80) s |= wb::FontStyleBit(wb::xfsStrikeOut);
  return s;
}

void TCondFmtFont::SetFontStyle(wb::TXc12FontStyles Value) {
  // Assigned is part of the test so that setting a style equal to the default on a fresh font
  // still marks the font as assigned.
  if (Value == FontStyle() && Assigned) return;
  // options holds the styles that are on, while nm starts full and loses the bit of each style
  // set. Italic with strikeout gives options 0x82 and nm 0x18.
  std::uint32_t options = 0, nm = 0x9A;
  if (Value & wb::FontStyleBit(wb::xfsItalic)) {
    options |= 0x02;
    nm &= ~0x02u;
  }
  if (Value & wb::FontStyleBit(wb::xfsStrikeOut)) {
    options |= 0x80;
    nm &= ~0x80u;
  }
  if (Value & wb::FontStyleBit(wb::xfsBold)) {
    core::store_le16(Block.data() + 72, 700);
    // Bold clears the same mask bit as italic, although its value is the weight at offset 72. Bold
    // alone gives options 0 and nm 0x98.
    nm &= ~0x02u;
  } else {
    core::store_le16(Block.data() + 72, 400);
  }
  SetU32(68, options);
  SetU32(88, nm);
  Assigned = true;
}

std::uint32_t TCondFmtFont::Height20() const {
  const std::uint32_t h = U32(64);
  return h == 0xFFFFFFFF ? 0 : h;
}

void TCondFmtFont::SetHeight20(std::uint32_t Value) {
  // Zero is kept as the all ones mark, so Height20 gives 0 again.
  SetU32(64, Value == 0 ? 0xFFFFFFFF : Value);
  // A height that is not set leaves a font that sets other parts assigned.
  if (Value != 0) Assigned = true;
}

wb::TXc12SubSuperscript TCondFmtFont::Escapment() const {
  const std::uint16_t e = core::load_le16(Block.data() + 74);
  // A loaded block can hold any 16-bit value, so those above 2 read as none instead of being cast
  // to an undefined enum value.
  return e <= 2 ? static_cast<wb::TXc12SubSuperscript>(e) : wb::xssNone;
}

void TCondFmtFont::SetEscapment(wb::TXc12SubSuperscript Value) {
  core::store_le16(Block.data() + 74, Value);
  // The constructor puts 1 here; 0 goes with an escapement that has been set, even when it is set
  // to none. SetUnderline does the same at offset 96.
  SetU32(92, 0);
  Assigned = true;
}

wb::TXc12Underline TCondFmtFont::Underline() const {
  switch (Block[76]) {
    case 1: return wb::xulSingle;
    case 2: return wb::xulDouble;
    case 0x21: return wb::xulSingleAccount;
    case 0x22: return wb::xulDoubleAccount;
    default: return wb::xulNone;
  }
}

void TCondFmtFont::SetUnderline(wb::TXc12Underline Value) {
  // Indexed by the enum value, so the order must follow the enum and agree with the switch in
  // Underline. Values past the last entry store 0.
  static const std::uint8_t kValues[] = {0, 1, 2, 0x21, 0x22};
  Block[76] = Value <= wb::xulDoubleAccount ? kValues[Value] : 0;
  SetU32(96, 0);
  Assigned = true;
}

void TCondFmtFont::LoadFromRecord(const std::uint8_t* Data) {
  // Copies without a length check; the caller must supply kSize readable bytes.
  std::memcpy(Block.data(), Data, kSize);
  Assigned = true;
}

// ---- border block

TCondFmtBorder::TCondFmtBorder() { core::store_le32(Block.data() + 2, 0x20402040); }

wb::TXc12CellBorderStyle TCondFmtBorder::Style(int Shift) const {
  // Shift is the bit position of a four-bit field in the first word.
  return static_cast<wb::TXc12CellBorderStyle>((core::load_le16(Block.data()) >> Shift) & 0xF);
}

void TCondFmtBorder::SetStyle(int Shift, wb::TXc12CellBorderStyle Value, bool& Assigned) {
  std::uint16_t w = core::load_le16(Block.data());
  // Clears the one field, then fills it: 0x1111 with Shift 4 and Value 2 becomes 0x1121.
  w = static_cast<std::uint16_t>((w & ~(0xF << Shift)) | ((Value & 0xF) << Shift));
  core::store_le16(Block.data(), w);
  // The flag passed in belongs to the side being set, so style none takes that side out of the
  // format again.
  Assigned = Value != wb::cbsNone;
}

std::uint8_t TCondFmtBorder::Color(int Shift) const {
  return Clamp((core::load_le32(Block.data() + 2) >> Shift) & 0x7F);
}

void TCondFmtBorder::SetColor(int Shift, std::uint8_t Value) {
  std::uint32_t c = core::load_le32(Block.data() + 2);
  // Replaces seven bits and leaves the other colours in the word alone. No assigned flag changes
  // here.
  c = (c & ~(0x7Fu << Shift)) | (static_cast<std::uint32_t>(Value & 0x7F) << Shift);
  core::store_le32(Block.data() + 2, c);
}

void TCondFmtBorder::LoadFromRecord(const std::uint8_t* Data, std::uint32_t Flags) {
  std::memcpy(Block.data(), Data, kSize);
  // The bits are inverted: a set bit means that the record leaves this side alone. Flags 0x3800
  // therefore mark just the left side as assigned.
  LeftAssigned = (Flags & 0x0400) == 0;
  RightAssigned = (Flags & 0x0800) == 0;
  TopAssigned = (Flags & 0x1000) == 0;
  BottomAssigned = (Flags & 0x2000) == 0;
}

// ---- pattern block

wb::TXc12FillPattern TCondFmtPattern::FillPattern() const {
  // The pattern sits in the top six bits of the word; numbers past the last known pattern read as
  // none.
  const int p = core::load_le16(Block.data()) >> 10;
  return p <= wb::efpGray0625 ? static_cast<wb::TXc12FillPattern>(p) : wb::efpNone;
}

void TCondFmtPattern::SetFillPattern(wb::TXc12FillPattern Value) {
  std::uint16_t w = core::load_le16(Block.data());
  // The low ten bits are not part of the pattern and are kept; pattern 1 is stored as 0x0400.
  w = static_cast<std::uint16_t>((w & 0x03FF) | ((Value & 0x3F) << 10));
  core::store_le16(Block.data(), w);
  PatternAssigned = Value != wb::efpNone;
}

std::uint8_t TCondFmtPattern::Color(int Shift) const {
  const std::uint8_t c = Clamp((core::load_le16(Block.data() + 2) >> Shift) & 0x7F);
  // SetColor stores both 0 and 64 as an empty field, so an empty field must read as 64, automatic.
  return c == 0 ? 64 : c;
}

void TCondFmtPattern::SetColor(int Shift, std::uint8_t Value, bool& Assigned) {
  std::uint16_t w = core::load_le16(Block.data() + 2);
  // Cleared ahead of the test, so an automatic colour leaves zero bits behind.
  w = static_cast<std::uint16_t>(w & ~(0x7F << Shift));
  if (Value == 0 || Value == 64) {
    Assigned = false;
  } else {
    w = static_cast<std::uint16_t>(w | ((Value & 0x7F) << Shift));
    Assigned = true;
  }
  core::store_le16(Block.data() + 2, w);
}

void TCondFmtPattern::LoadFromRecord(const std::uint8_t* Data, std::uint32_t Flags) {
  std::memcpy(Block.data(), Data, kSize);
  // Inverted like the border bits: clear means that the record sets this part.
  PatternAssigned = (Flags & 0x00010000) == 0;
  BackColorAssigned = (Flags & 0x00020000) == 0;
  ForeColorAssigned = (Flags & 0x00040000) == 0;
}

// ---- condition

TCondFmtData::TCondFmtData() {
  Header[0] = 1;
  Header[1] = coEqual;
  // Turns on all the bits that say a border side or pattern part is not set. Record relies on
  // this, since it just clears the bits of assigned parts.
  SetFlags(0x003FFFFF);
}

std::uint32_t TCondFmtData::Flags() const { return core::load_le32(Header.data() + 6); }

void TCondFmtData::SetFlags(std::uint32_t Value) { core::store_le32(Header.data() + 6, Value); }

void TCondFmtData::ReadFromRecord(const std::uint8_t* Body, int Len) {
  const TRecordBody b(Body, Len);
  std::memcpy(Header.data(), b.At(0, 12), 12);
  const int cce1 = b.U16(2), cce2 = b.U16(4);
  const std::uint32_t flags = Flags();
  // The formulas close the record; what lies between the header and them is the format.
  const int formulas = Len - cce1 - cce2;
  // Formula sizes that run into the 12-byte header are refused before any block is located.
  if (formulas < 12) throw Exception("record too short");
  int fixed = 0;
  if (flags & CF_HAS_FONT) fixed += TCondFmtFont::kSize;
  if (flags & CF_HAS_ALIGN) fixed += 8;
  if (flags & CF_HAS_BORDER) fixed += TCondFmtBorder::kSize;
  if (flags & CF_HAS_PATTERN) fixed += TCondFmtPattern::kSize;
  if (flags & CF_HAS_PROTECT) fixed += 2;
  // The record gives no length for the number format, so it is whatever the other blocks leave.
  // With formulas at 40 and just the alignment and protection blocks, 40 - 12 - 10 leaves 18
  // bytes.
  const int numfmt = formulas - 12 - fixed;
  // Leftover bytes without the number format flag mean that the sizes do not add up, so the record
  // is refused.
  if (numfmt < 0 || (numfmt > 0 && !(flags & CF_HAS_NUMFMT))) throw Exception("record too short");
  int pos = 12;
  // Each call moves pos on, so the blocks must be taken in file order: number format, font,
  // alignment, border, pattern, protection, formulas. Record writes the same order.
  auto take = [&](std::vector<std::uint8_t>& Dest, int Size) {
    const std::uint8_t* p = b.At(pos, Size);
    Dest.assign(p, p + Size);
    pos += Size;
  };
  NumFmt_.clear();
  Align_.clear();
  Protect_.clear();
  // Fresh blocks, so that reading into a used object does not keep Assigned flags from its earlier
  // content.
  FmtFont = TCondFmtFont();
  FmtBorder = TCondFmtBorder();
  FmtPattern = TCondFmtPattern();
  if (flags & CF_HAS_NUMFMT) take(NumFmt_, numfmt);
  if (flags & CF_HAS_FONT) {
    FmtFont.LoadFromRecord(b.At(pos, TCondFmtFont::kSize));
    pos += TCondFmtFont::kSize;
  }
  if (flags & CF_HAS_ALIGN) take(Align_, 8);
  if (flags & CF_HAS_BORDER) {
    FmtBorder.LoadFromRecord(b.At(pos, TCondFmtBorder::kSize), flags);
    pos += TCondFmtBorder::kSize;
  }
  if (flags & CF_HAS_PATTERN) {
    FmtPattern.LoadFromRecord(b.At(pos, TCondFmtPattern::kSize), flags);
    pos += TCondFmtPattern::kSize;
  }
  if (flags & CF_HAS_PROTECT) take(Protect_, 2);
  take(Formula1_, cce1);
  take(Formula2_, cce2);
}

TRawRecord TCondFmtData::Record() const {
  std::array<std::uint8_t, 12> h = Header;
  std::uint32_t flags = core::load_le32(h.data() + 6);
  // These three flags are worked out anew from the blocks, because setters may have changed them
  // since the header was read.
  flags &= ~(CF_HAS_FONT | CF_HAS_BORDER | CF_HAS_PATTERN);
  if (FmtFont.Assigned) flags |= CF_HAS_FONT;
  if (FmtBorder.IsAssigned()) {
    flags |= CF_HAS_BORDER;
    // Clearing the bit says that the side is set, the reverse of LoadFromRecord.
    if (FmtBorder.LeftAssigned) flags &= ~0x0400u;
    if (FmtBorder.RightAssigned) flags &= ~0x0800u;
    if (FmtBorder.TopAssigned) flags &= ~0x1000u;
    if (FmtBorder.BottomAssigned) flags &= ~0x2000u;
  }
  if (FmtPattern.IsAssigned()) {
    flags |= CF_HAS_PATTERN;
    if (FmtPattern.PatternAssigned) flags &= ~0x00010000u;
    if (FmtPattern.BackColorAssigned) flags &= ~0x00020000u;
    if (FmtPattern.ForeColorAssigned) flags &= ~0x00040000u;
  }
  // Blocks kept from the file stay announced; none is made here.
  if (NumFmt_.empty()) flags &= ~CF_HAS_NUMFMT;
  if (Align_.empty()) flags &= ~CF_HAS_ALIGN;
  if (Protect_.empty()) flags &= ~CF_HAS_PROTECT;
  core::store_le32(h.data() + 6, flags);
  // The sizes come from the formulas held now, not from the header that was read, since a reader
  // finds the formulas by them.
  core::store_le16(h.data() + 2, static_cast<std::uint16_t>(Formula1_.size()));
  core::store_le16(h.data() + 4, static_cast<std::uint16_t>(Formula2_.size()));
  core::ByteWriter w;
  w.bytes(h.data(), h.size());
  // The byte vectors need no flag test: an empty one writes nothing, and its flag was cleared
  // above.
  w.bytes(NumFmt_.data(), NumFmt_.size());
  if (flags & CF_HAS_FONT) w.bytes(FmtFont.Block.data(), FmtFont.Block.size());
  w.bytes(Align_.data(), Align_.size());
  if (flags & CF_HAS_BORDER) w.bytes(FmtBorder.Block.data(), FmtBorder.Block.size());
  if (flags & CF_HAS_PATTERN) w.bytes(FmtPattern.Block.data(), FmtPattern.Block.size());
  w.bytes(Protect_.data(), Protect_.size());
  w.bytes(Formula1_.data(), Formula1_.size());
  w.bytes(Formula2_.data(), Formula2_.size());
  return {BIFFRECID_CF, w.data()};
}

// ---- one conditional format

int TConditionalFormat::ConditionCount() const {
  return static_cast<int>(
      std::count_if(Conditions.begin(), Conditions.end(), [](const TCondFmtData& C) { return C.IsUsed(); }));
}

void TConditionalFormat::Assign(const TConditionalFormat& Source) {
  Conditions = Source.Conditions;
  // The area list cannot be copied by assignment, so its areas are added one by one and get new
  // ids.
  Areas.Assign(Source.Areas);
  Options = Source.Options;
  ReadCount = Source.ReadCount;
}

int TConditionalFormat::ReadCONDFMT(const std::uint8_t* Body, int Len) {
  const TRecordBody b(Body, Len);
  const int cfs = b.U16(0);
  Options = b.U16(2);
  // Bytes 4 to 11 are skipped: they are where Records writes the bounding box, which it computes
  // from the areas.
  const int ranges = b.U16(12);
  // AddRef reads straight from Body, so the length of all the areas has to be checked first.
  b.Need(14, ranges * 8);
  for (int i = 0; i < ranges; ++i) Areas.AddRef(Body + 14 + 8 * i);
  // Records looks at three conditions, so a higher count could not be written back.
  if (cfs == 0 || cfs > 3) throw Exception("Bad number of CF records.");
  ReadCount = cfs;
  return cfs;
}

std::vector<TRawRecord> TConditionalFormat::Records() {
  std::vector<TRawRecord> out;
  std::vector<const TCondFmtData*> written;
  // After a read, the first ReadCount conditions are written, used or not. With a negative
  // ReadCount the used ones are picked, so conditions 0 and 2 can be written without 1.
  for (int i = 0; i < 3; ++i)
    if (ReadCount >= 0 ? i < ReadCount : Conditions[static_cast<std::size_t>(i)].IsUsed())
      written.push_back(&Conditions[static_cast<std::size_t>(i)]);
  if (written.empty() || Areas.Count() == 0) return out;
  // Must come before BoundingBox, which takes first columns from Col1 and last ones from Col2: an
  // area left as 5 to 2 would give a box from 5 to 2. It changes the stored areas.
  Areas.Normalize();
  const TAreaBox97 box = Areas.BoundingBox();
  core::ByteWriter w;
  w.u16le(static_cast<std::uint16_t>(written.size()));
  w.u16le(Options);
  WriteAreaRef(w, box.Row1, box.Row2, box.Col1, box.Col2);
  // A record holds at most (8224 - 14) / 8 areas.
  const int n = std::min(Areas.Count(), 1026);
  w.u16le(static_cast<std::uint16_t>(n));
  for (int i = 0; i < n; ++i) {
    const TCellArea97& a = *Areas.Items(i);
    WriteAreaRef(w, a.Row1, a.Row2, a.Col1, a.Col2);
  }
  out.push_back({BIFFRECID_CONDFMT, w.data()});
  // The conditions follow their CONDFMT directly, as many as its first word announces.
  for (const TCondFmtData* c : written) out.push_back(c->Record());
  return out;
}

// ---- the sheet's list

TConditionalFormat& TConditionalFormats::Items(int Index) const {
  if (Index < 0 || Index >= Count()) throw Exception("List index out of bounds");
  return *Items_[static_cast<std::size_t>(Index)];
}

TConditionalFormat& TConditionalFormats::Add() {
  // Held by pointer, so references handed out earlier stay valid when the list grows.
  Items_.push_back(std::make_unique<TConditionalFormat>());
  return *Items_.back();
}

std::vector<TRawRecord> TConditionalFormats::Records() {
  std::vector<TRawRecord> out;
  for (auto& f : Items_) {
    std::vector<TRawRecord> r = f->Records();
    out.insert(out.end(), std::make_move_iterator(r.begin()), std::make_move_iterator(r.end()));
  }
  return out;
}

}  // namespace biff
