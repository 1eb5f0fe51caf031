/*
 * Keeps a workbook's formatting records and rebuilds, compares, hashes and dumps them. The style
 * sheet owns one list per kind of record. A cell format only points at its number format, font,
 * fill and border, so equal looks can share records. Entry 0 of each part list serves as the
 * default part, which means the part lists must be filled before any cell format is reset; Clear
 * keeps that order. Freeing a cell format leaves an empty slot that AddOrReuse can fill later, so
 * code walking that list has to expect null entries.
 */
#include "workbook/style_sheet.h"

#include <cstdio>

#include "core/unicode.h"
#include "workbook/cell_format_editor.h"
#include "workbook/cell_references.h"
#include "workbook/exceptions.h"
#include "workbook/library_utils.h"

namespace workbook {

// clang-format off
const std::array<const char16_t*, kXc12BuiltinNumberFormatCount> Xc12BuiltinNumberFormats = {
    u"",           u"0",          u"0.00",        u"#,##0",       u"#,##0.00",
    u"",           u"",           u"",            u"",            u"0%",
    u"0.00%",      u"0.00E+00",   u"# ?/?",       u"# ?""?/?""?", u"m/d/yy",
    u"d-mmm-y",    u"d-mmm",      u"mmmm-yy",     u"h:mm AM/PM",  u"h:mm:ss AM/PM",
    u"h:mm",       u"h:mm:SS",    u"m/d/yy h:mm", u"",            u"",
    u"",           u"",           u"",            u"",            u"",
    u"",           u"",           u"",            u"",            u"",
    u"",           u"",           u"_(#,##0_);(#,##0)", u"_(#,##0_);[Red](#,##0)", u"_(#,##0.00_);(#,##0.00)",
    u"_(#,##0.00_);[Red](#,##0.00)", u"", u"", u"", u"",
    u"mm:ss",      u"[h]:mm:ss",  u"mm:ss.0",     u"# #0.0E+0",   u"@"};
// clang-format on

const std::array<const char16_t*, 34> Xc12LegacyNumberFormats = {
    u"General",
    u"0",
    u"0.00",
    u"#,##0",
    u"#,##0.00",
    u"#,##0\\ _$;\\-#,##0\\ _$",
    u"#,##0\\ _$;[Red]\\-#,##0\\ _$",
    u"#,##0.00\\ _$;\\-#,##0.00\\ _$",
    u"#,##0.00\\ _$;[Red]\\-#,##0.00\\ _$",
    u"#,##0\\ \"kr\";\\-#,##0\\ \"kr\"",
    u"#,##0\\ \"kr\";[Red]\\-#,##0\\ \"kr\"",
    u"#,##0.00\\ \"kr\";\\-#,##0.00\\ \"kr\"",
    u"#,##0.00\\ \"kr\";[Red]\\-#,##0.00\\ \"kr\"",
    u"0%",
    u"0.00%",
    u"0.00E+00",
    u"#\" \"?/?",
    u"#\" \"?"
    "?/?"
    "?",
    u"yyyy/mm/dd",
    u"dd/mmm/yy",
    u"dd/mmm",
    u"mmm/yy",
    u"h:mm\\ AM/PM",
    u"h:mm:ss\\ AM/PM",
    u"hh:mm",
    u"hh:mm:ss",
    u"yyyy/mm/dd\\ hh:mm",
    u"##0.0E+0",
    u"mm:ss",
    u"@",
    u"_-* #,##0\\ \"$\"_-;\\-* #,##0\\ \"$\"_-;_-* \"-\"\\ \"$\"_-;_-@_-",
    u"_-* #,##0\\ _$_-;\\-* #,##0\\ _$_-;_-* \"-\"\\ _$_-;_-@_-",
    u"_-* #,##0.00\\ \"kr\"_-;\\-* #,##0.00\\ \"kr\"_-;_-* \"-\"??\\ \"kr\"_-;_-@_-",
    u"_-* #,##0.00\\ _$_-;\\-* #,##0.00\\ _$_-;_-* \"-\"??\\ _$_-;_-@_-",
};

namespace {
// Appends and never clears, so each DumpText empties its output first. Lines end in CR LF.
void AddLine(std::u16string& Text, int Level, std::u16string_view S) {
  Text += MakeIndent(Level);
  Text += S;
  Text += u"\r\n";
}
// Widening char by char is enough because the output is only digits and a minus sign. A 64-bit
// value needs at most 20 characters plus the terminator, well within the buffer.
std::u16string IntText(long long V) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld", V);
  return std::u16string(buf, buf + std::char_traits<char>::length(buf));
}
// Hash sums are done unsigned, where overflow wraps instead of being undefined, and are turned
// signed only for storage: 0xFFFFFFFF is stored as -1.
std::int32_t Wrap(std::uint32_t V) { return static_cast<std::int32_t>(V); }
// Parts compare by content; a missing part equals only a missing part.
template <class T>
bool SamePart(const T* A, const T* B) {
  if (!A || !B) return A == B;
  // Two formats often share the very same record, so the pointer test spares the content
  // comparison.
  return A == B || A->Equal(*B);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Number formats

void TXc12NumberFormat::CalcHash() { HashValue = Wrap(CalcCRC32(Mask_)); }

// The cast is unchecked: callers must pass a number format. Only the mask counts, so records at
// different indexes can be equal.
bool TXc12NumberFormat::Equal(const TXLSStyleObject& Other) const {
  return Mask_ == static_cast<const TXc12NumberFormat&>(Other).Mask_;
}

void TXc12NumberFormat::DumpText(int Level, std::u16string& Text) const {
  Text.clear();
  // An empty mask is shown as the text format "@"; the stored mask stays empty.
  AddLine(Text, Level, Mask_.empty() ? u"@" : Mask_);
}

void TXc12NumberFormat::Assign(const TXc12NumberFormat& Other) {
  // Default records keep their mask: assigning to one silently does nothing.
  if (IsDefault == 0) Mask_ = Other.Mask_;
}

// Tells whether the mask differs from what its index already implies. Index 9 with "0%" matches
// the table and gives false, while index 9 with "0.0%" gives true. Any mask at an index outside
// the table is user defined, and so is a non-empty mask at an index whose table entry is blank,
// such as 5.
bool TXc12NumberFormat::IsUserDefined() const {
  if (Mask_.empty()) return false;
  if (Index < 0 || Index >= kXc12BuiltinNumberFormatCount) return true;
  return Mask_ != Xc12BuiltinNumberFormats[static_cast<std::size_t>(Index)];
}

void TXc12NumberFormats::AddDefaults() {
  // The position in the table doubles as the format id, so the list must be empty when this runs.
  // Blank entries are added too, to keep the later ids in place.
  for (const char16_t* mask : Xc12BuiltinNumberFormats) AddFormat(mask, 1);
}

TXc12NumberFormat* TXc12NumberFormats::AddFormat(const std::u16string& Mask, std::uint8_t IsDefault) {
  TXc12NumberFormat* f = Add();
  f->SetMask(Mask);
  f->IsDefault = IsDefault;
  return f;
}

TXc12NumberFormat* TXc12NumberFormats::SetFormatById(const std::u16string& Mask, int Id) {
  // Format ids come from files: both formats store them in 16 bits at most, and a larger id
  // would make the list grow without bound.
  if (Id < 0 || Id > 0xFFFF) throw Exception("Number format id out of range");
  // An id in the built-in range that already has a record is overwritten in place and marked
  // Explicit, which sets it apart from a built-in left untouched.
  if (Id < kXc12BuiltinNumberFormatCount && Id < Count()) {
    TXc12NumberFormat* f = GetItem(Id);
    f->SetMask(Mask);
    f->Explicit = 1;
    return f;
  }
  while (Count() <= Id) Add();
  // The loop above has filled any gap with fresh records, so the id equals the list position. With
  // 50 records, id 52 adds 50, 51 and 52, and only 52 gets the mask.
  TXc12NumberFormat* f = GetItem(Id);
  f->SetMask(Mask);
  return f;
}

// ---------------------------------------------------------------------------------------------
// Cell formats

void TXc12XF::CalcHash() {
  // Parts are mixed in by the hash of their content, not by address or index, so formats with
  // separate but equal parts hash alike. A missing part adds nothing.
  std::int32_t h = Alignment.GetHashValue() ^ Protection_;
  if (NumberFormat_) h ^= NumberFormat_->GetHashValue();
  if (Font_) h ^= Font_->GetHashValue();
  if (Fill_) h ^= Fill_->GetHashValue();
  if (Border_) h ^= Border_->GetHashValue();
  if (StyleXF_) h ^= StyleXF_->GetHashValue();
  HashValue = Wrap(static_cast<std::uint32_t>(h) + QuotePrefix_ + PivotButton_);
  HashValid = 1;
}

// Index, reference count and default flag take no part, so two slots holding the same look compare
// equal. The plain fields are tested first because they cost less than comparing parts.
bool TXc12XF::Equal(const TXLSStyleObject& Other) const {
  const auto& o = static_cast<const TXc12XF&>(Other);
  if (!Alignment.Equal(o.Alignment) || Protection_ != o.Protection_ || QuotePrefix_ != o.QuotePrefix_ ||
      PivotButton_ != o.PivotButton_)
    return false;
  if (!SamePart(NumberFormat_, o.NumberFormat_) || !SamePart(Font_, o.Font_) || !SamePart(Fill_, o.Fill_) ||
      !SamePart(Border_, o.Border_))
    return false;
  if (StyleXF_ && o.StyleXF_ && StyleXF_->Index != o.StyleXF_->Index) return false;
  return true;
}

void TXc12XF::DumpText(int Level, std::u16string& Text) const {
  Text.clear();
  // A part's DumpText clears the string it is given, so it writes to this scratch string; passing
  // Text would wipe the lines already dumped.
  std::u16string part;
  AddLine(Text, Level, u"This XF: " + IntText(Index));
  auto dumpPart = [&](const char16_t* label, const TXLSStyleObject* p) {
    AddLine(Text, Level, label + (p ? IntText(p->Index) : std::u16string(u"-")));
    if (p) {
      p->DumpText(Level + 1, part);
      Text += part;
    }
  };
  dumpPart(u"NumberFormat: ", NumberFormat_);
  dumpPart(u"Font: ", Font_);
  dumpPart(u"Fill: ", Fill_);
  dumpPart(u"Border: ", Border_);
  AddLine(Text, Level, u"Alignment: ");
  if (StyleXF_) AddLine(Text, Level, u"XF: " + IntText(StyleXF_->Index));
  if (Protection_ != 0) {
    AddLine(Text, Level, u"Protection:");
    // Protection is a bit set: 1 is locked, 2 is hidden, and 3 prints both lines.
    if (Protection_ & 1) AddLine(Text, Level + 1, u"Locked");
    if (Protection_ & 2) AddLine(Text, Level + 1, u"Hidden");
  }
  if (QuotePrefix_) AddLine(Text, Level, u"QuotePrfix: True");
  if (PivotButton_) AddLine(Text, Level, u"PivotButton: True");
}

void TXc12XF::SetProtection(TXc12CellProtection Value) {
  // The hash goes stale only on a real change, so the comparison has to come before the store.
  if (Value != Protection_) HashValid = 0;
  Protection_ = Value;
}
void TXc12XF::SetQuotePrefix(std::uint8_t Value) {
  if (Value != QuotePrefix_) HashValid = 0;
  QuotePrefix_ = Value;
}
void TXc12XF::SetPivotButton(std::uint8_t Value) {
  if (Value != PivotButton_) HashValid = 0;
  PivotButton_ = Value;
}

// Parts are shared by pointer, not cloned, so source and target must draw on part lists that
// outlive them both. Index, IsDefault and RefCount stay those of the target.
void TXc12XF::Assign(const TXc12XF& Other) {
  if (&Other == this) return;
  AssignLocal(Other);
  NumberFormat_ = Other.NumberFormat_;
  Font_ = Other.Font_;
  Border_ = Other.Border_;
  Fill_ = Other.Fill_;
  SetStyleXF(Other.StyleXF_);
  HashValid = 0;
}

// Copies only what the format holds itself and leaves its part pointers and style link alone.
void TXc12XF::AssignLocal(const TXc12XF& Other) {
  if (&Other == this) return;
  Alignment.Assign(Other.Alignment);
  SetProtection(Other.Protection_);
  SetQuotePrefix(Other.QuotePrefix_);
  SetPivotButton(Other.PivotButton_);
  // The setters above notice only their own fields; this also covers the alignment just copied.
  HashValid = 0;
}

// This entry has no parts yet. They come from the ResetXF loop in Reset.
void TXc12XFs::AddDefaults() { Add()->IsDefault = 1; }

int TXc12XFs::AddXF(std::unique_ptr<TXc12XF> XF) { return TXLSStyleObjectList::Add(std::move(XF)); }

TXc12XF* TXc12XFs::AddOrReuse() {
  // Starts at 1 so that the default format in slot 0 is never handed out. Beyond that, a slot is
  // free when it is null or holds a non-default record with no references. A caller must therefore
  // take a reference before calling again, or it may get the same record back.
  for (int i = 1; i < Count(); ++i) {
    TXc12XF* xf = GetItem(i);
    if (xf && (xf->IsDefault != 0 || xf->RefCount > 0)) continue;
    if (!xf) {
      auto fresh = std::make_unique<TXc12XF>(this);
      xf = fresh.get();
      items_[static_cast<std::size_t>(i)] = std::move(fresh);
    }
    // A fresh record was put straight into items_, bypassing Add, so the list is renumbered before
    // the record is handed out.
    Reindex(0);
    StyleSheet_->ResetXF(*xf);
    return xf;
  }
  // An appended slot starts from the default parts too: a part the caller leaves would stay nil.
  TXc12XF* xf = Add();
  StyleSheet_->ResetXF(*xf);
  return xf;
}

// Empties the slot without erasing it, so later formats keep their positions. The record is
// destroyed here, and pointers to it must be gone by then. A format not in this list is ignored.
void TXc12XFs::FreeSlot(TXc12XF* XF) {
  if (!XF) return;
  for (auto& item : items_)
    if (item.get() == XF) {
      item.reset();
      return;
    }
}

std::u16string CellFormatNotDefinedText(int Col, int Row, int LastCol, const std::u16string& Sheet, std::int64_t Index,
                                        int Count) {
  // A negative Col means a whole row and a negative Row means a column range; LastCol matters only
  // in that second case. Rows count from 0 but are shown from 1, so Row 4 reads "Row 5". A
  // negative Index stands for a value that could not be read as a valid number.
  std::u16string place;
  if (Col < 0) place = u"Row " + core::u16(std::to_string(Row + 1));
  else if (Row < 0) place = u"Columns " + ColToStr(Col) + u":" + ColToStr(LastCol);
  else place = u"Cell " + ColRowToRefStr(Col, Row);
  const std::u16string format = Index >= 0 ? u"cell format " + core::u16(std::to_string(Index))
                                           : u"a cell format that is no whole number from 0 to 2147483647";
  return place + u" of sheet \"" + Sheet + u"\" has " + format + u", but the file defines " +
         core::u16(std::to_string(Count)) + u"; it is read with the default format";
}

// Needs entry 0 in the style sheet's border, fill, font and number format lists, since ResetXF
// fetches it from each.
void TXc12XFs::Reset() {
  Clear();
  AddDefaults();
  for (const auto& item : items_)
    if (item) StyleSheet_->ResetXF(*static_cast<TXc12XF*>(item.get()));
}

// ---------------------------------------------------------------------------------------------
// Cell styles

void TXc12CellStyle::CalcHash() {
  std::uint32_t h = CalcCRC32(Name_) + CustomBuiltin_ + static_cast<std::uint32_t>(BuiltinId_) + Hidden_ +
                    static_cast<std::uint32_t>(ILevel_);
  if (XF_) h ^= static_cast<std::uint32_t>(XF_->HashValue);
  HashValue = Wrap(h);
}

bool TXc12CellStyle::Equal(const TXLSStyleObject& Other) const {
  const auto& o = static_cast<const TXc12CellStyle&>(Other);
  return BuiltinId_ == o.BuiltinId_ && CustomBuiltin_ == o.CustomBuiltin_ && Hidden_ == o.Hidden_ &&
         ILevel_ == o.ILevel_ && Name_ == o.Name_ && SamePart(XF_, o.XF_);
}

void TXc12CellStyles::AddDefaults() {
  TXc12CellStyle* s = Add();
  s->SetName(u"Normal");
  s->IsDefault = 1;
}

// Returns the first match in list order, or null. Names are matched with SameTextAZ, not ==, so
// FindOrAdd may return a style whose stored spelling differs from the one asked for.
TXc12CellStyle* TXc12CellStyles::Find(const std::u16string& Name) const {
  for (const auto& item : items_)
    if (item && SameTextAZ(static_cast<const TXc12CellStyle*>(item.get())->GetName(), Name))
      return static_cast<TXc12CellStyle*>(item.get());
  return nullptr;
}

TXc12CellStyle* TXc12CellStyles::FindOrAdd(const std::u16string& Name) {
  if (TXc12CellStyle* s = Find(Name)) return s;
  TXc12CellStyle* s = Add();
  s->SetName(Name);
  return s;
}

// ---------------------------------------------------------------------------------------------
// Style sheet

TXc12DataStyleSheet::TXc12DataStyleSheet()
    : XFs(std::make_unique<TXc12XFs>(this)),
      DXFs(std::make_unique<TXc12DXFs>()),
      StyleXFs(std::make_unique<TXc12XFs>(this)),
      NumberFormats(std::make_unique<TXc12NumberFormats>()),
      Fonts(std::make_unique<TXc12Fonts>()),
      Fills(std::make_unique<TXc12Fills>()),
      Borders(std::make_unique<TXc12Borders>()),
      CellStyles(std::make_unique<TXc12CellStyles>()),
      TableStyles(std::make_unique<TXc12TableStyles>()),
      ColorObjs(std::make_unique<TXc12ColorObjs>()),
      IndexColorObjs(std::make_unique<TXc12IndexColorObjs>()),
      XFEditor(std::make_unique<TXc12XFEditor>(this)) {
  // The cell format lists are built before the part lists exist, so defaults can be filled in only
  // here, once every list is in place.
  Clear();
}

TXc12DataStyleSheet::~TXc12DataStyleSheet() = default;

void TXc12DataStyleSheet::Clear() {
  XFEditor->Restart();  // no pending edit may point at records about to go
  // Cell formats refer to the parts, so the parts go last and come back first.
  XFs->Clear();
  StyleXFs->Clear();
  DXFs->Clear();
  CellStyles->Clear();
  NumberFormats->Reset();
  Fonts->Reset();
  Fills->Reset();
  Borders->Reset();
  CellStyles->Reset();
  TableStyles->Clear();
  ColorObjs->Clear();
  IndexColorObjs->Clear();
  // ResetXF reads entry 0 of the four part lists, so these two calls must stay below the part
  // resets.
  XFs->Reset();
  StyleXFs->Reset();
  DXFs->Clear();
  Palette = Xc12StartPalette();
  XFEditor->Restart();
}

// Changes only the four parts and the style link; alignment, protection and the two flags stay as
// they are.
void TXc12DataStyleSheet::ResetXF(TXc12XF& XF) {
  XF.SetBorder(Borders->GetItem(0));
  XF.SetFill(Fills->GetItem(0));
  XF.SetFont(Fonts->GetItem(0));
  XF.SetNumberFormat(NumberFormats->GetItem(0));
  XF.SetStyleXF(nullptr);
}

void TXc12DataStyleSheet::Compact() {
  XFEditor->ForcePurgeNext();
  // Purging comes before renumbering, so that the indexes reflect the lists as they are
  // afterwards. Index values saved before Compact may no longer match.
  XFEditor->PurgeUnused();
  NumberFormats->Reindex(0);
  Fonts->Reindex(0);
  Fills->Reindex(0);
  Borders->Reindex(0);
  CellStyles->Reindex(0);
  TableStyles->Reindex(0);
  ColorObjs->Reindex(0);
  IndexColorObjs->Reindex(0);
  XFs->Reindex(0);
  StyleXFs->Reindex(0);
  DXFs->Reindex(0);
}

// Must be called after Palette is changed; Clear replaces the palette without calling it.
void TXc12DataStyleSheet::ApplyPalette() {
  Fills->ApplyPalette(Palette);
  ColorObjs->ApplyPalette(Palette);
  Fonts->ApplyPalette(Palette);
}

void TXc12DataStyleSheet::GetDPI(int& X, int& Y) const {
  if (OnGetDPI) {
    // The sheet's own hook wins over the global one and must set both values itself, as the 96
    // default is assigned only below.
    OnGetDPI(X, Y);
    return;
  }
  X = Y = 96;
  if (Xc12FontMetrics().GetDisplayDPI) Xc12FontMetrics().GetDisplayDPI(X, Y);
}

}  // namespace workbook
