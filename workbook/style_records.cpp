/*
 * Hashes, compares, copies and dumps the formatting records of a workbook, and keeps the lists
 * that own them numbered. A lookup in a list compares content through the record's Equal, so
 * records that Equal accepts must also hash alike, and a new property has to be considered in
 * both. Removals go through the base list, which renumbers what is left. Font 0 of a font list has
 * an extra role: giving it a size rebuilds its logical font, measures the digits through the
 * replaceable metrics and stores the result in the list. Indexed colours get their ARGB value when
 * a list's ApplyPalette runs.
 */
#include "workbook/style_records.h"

#include <cmath>
#include <cstdio>

#include "workbook/biff_codecs.h"
#include "workbook/exceptions.h"
#include "workbook/library_utils.h"
#include "workbook/style_sheet.h"

namespace workbook {

namespace {

// Widens byte by byte without decoding anything, so S must be plain ASCII and end with a zero.
std::u16string Ascii(const char* S) { return std::u16string(S, S + std::char_traits<char>::length(S)); }

void AddLine(std::u16string& Text, int Level, std::u16string_view S) {
  Text += MakeIndent(Level);
  Text += S;
  Text += u"\r\n";
}

// Format must take exactly one double. Output beyond 63 characters would be cut, not overflow the
// buffer, because snprintf is given its size.
std::u16string Fmt(const char* Format, double V) {
  char buf[64];
  std::snprintf(buf, sizeof buf, Format, V);
  return Ascii(buf);
}
// Format must use the ll length modifier, since the argument is passed as a long long whatever the
// width of the field it came from.
std::u16string FmtInt(const char* Format, long long V) {
  char buf[64];
  std::snprintf(buf, sizeof buf, Format, V);
  return Ascii(buf);
}

// The hashes are summed as unsigned numbers, where overflow wraps instead of being undefined, and
// the 32 bits are then kept as a signed value: 0xFFFFFFFF becomes -1.
std::int32_t Wrap(std::uint32_t V) { return static_cast<std::int32_t>(V); }

// Absolute tolerance for gradient angles, positions and sides, so that tiny rounding differences
// do not make two gradients differ.
bool Near(double A, double B) { return std::fabs(A - B) <= 1e-6; }

}  // namespace

// Other letters must match exactly: "Total" equals "TOTAL", but a capital and a small accented
// letter differ. The length test comes first and also keeps B[i] in range.
bool SameTextAZ(std::u16string_view A, std::u16string_view B) {
  if (A.size() != B.size()) return false;
  for (std::size_t i = 0; i < A.size(); ++i) {
    char16_t a = A[i], b = B[i];
    // Capital and small ASCII letters lie 32 apart: 'A' is 65 and 'a' is 97.
    if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a + 32);
    if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b + 32);
    if (a != b) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------

void TXLSStyleObject::DumpText(int, std::u16string& Text) const { Text.clear(); }

// Runs before an index is cast to size_t, where a negative one would turn into a huge position.
void TXLSIndexObjectList::Check(int Index) const {
  if (Index < 0 || Index >= Count()) RaiseListIndexError(Index);
}

int TXLSIndexObjectList::AddObject(std::unique_ptr<TIndexObject> Item) {
  items_.push_back(std::move(Item));
  int index = Count() - 1;
  // A null item is appended as an empty slot and still takes up a position; there is just no Index
  // to set.
  if (items_.back()) items_.back()->Index = index;
  return index;
}

void TXLSIndexObjectList::Delete(int Index) {
  Check(Index);
  // The item is held in a local until the method returns, so its destructor runs when the list is
  // already closed up and renumbered.
  std::unique_ptr<TIndexObject> gone = std::move(items_[static_cast<std::size_t>(Index)]);
  items_.erase(items_.begin() + Index);
  Reindex(0);
}

// Drop is also asked about empty slots and so must accept null. The kept items move forward in
// their old order: with A, B, C, D and B dropped, C goes to slot 1, D to slot 2, and the list is
// cut to 3.
void TXLSIndexObjectList::DeleteWhere(const std::function<bool(const TIndexObject*)>& Drop) {
  std::vector<std::unique_ptr<TIndexObject>> gone;  // freed once the list is whole again
  std::size_t kept = 0;
  // Until something is dropped, an item is moved onto itself. That is harmless for unique_ptr,
  // which releases the pointer before storing it again.
  for (std::unique_ptr<TIndexObject>& item : items_) {
    if (Drop(item.get())) gone.push_back(std::move(item));
    else items_[kept++] = std::move(item);
  }
  items_.resize(kept);
  Reindex(0);
}

// The item leaves with the Index it had, as only the items still in the list are renumbered.
std::unique_ptr<TIndexObject> TXLSIndexObjectList::Extract(int Index) {
  Check(Index);
  std::unique_ptr<TIndexObject> out = std::move(items_[static_cast<std::size_t>(Index)]);
  items_.erase(items_.begin() + Index);
  Reindex(0);
  return out;
}

void TXLSIndexObjectList::Reindex(int Start) {
  // A negative Start counts as 0; a Start at or past the end changes nothing. Empty slots are
  // passed over but keep their number.
  for (std::size_t i = static_cast<std::size_t>(Start < 0 ? 0 : Start); i < items_.size(); ++i)
    if (items_[i]) items_[i]->Index = static_cast<int>(i);
}

int TXLSStyleObjectList::Add(std::unique_ptr<TXLSStyleObject> Item) {
  // The owner has to be set before the move, after which Item is null.
  if (Item) Item->Owner = this;
  return AddObject(std::move(Item));
}

// Stops at the first empty slot or ordinary record, so a built-in record further back, such as a
// comment font added later, is not counted.
int TXLSStyleObjectList::GetDefaultCount() const {
  int n = 0;
  for (const auto& item : items_) {
    if (!item || static_cast<const TXLSStyleObject*>(item.get())->IsDefault == 0) break;
    ++n;
  }
  return n;
}

// ---------------------------------------------------------------------------------------------
// Colours

void DumpColorText(const TXc12Color& Color, int Level, std::u16string& Text) {
  // The precision of 8 pads with zeros on the left, so FF0000 is written as 00FF0000.
  AddLine(Text, Level, u"ARGB: " + FmtInt("%.8llX", Color.ARGB));
  AddLine(Text, Level, u"Tint: " + Fmt("%.2f", Color.Tint));
  AddLine(Text, Level, u"Color type:");
  switch (Color.ColorType) {
    case xctAuto: AddLine(Text, Level + 1, u"Auto"); break;
    case xctIndexed: AddLine(Text, Level + 1, u"Indexed: " + FmtInt("%lld", Color.Index)); break;
    case xctRgb: AddLine(Text, Level + 1, u"RGB: " + FmtInt("%.8llX", Color.RGB)); break;
    case xctTheme: AddLine(Text, Level + 1, u"Theme: " + FmtInt("%lld", Color.Index)); break;
    default: AddLine(Text, Level + 1, u"!UNASSIGNED!"); break;
  }
}

static void ApplyPaletteTo(TXc12Color& C, const TXc12Palette& Palette) {
  // Only the resolved ARGB is replaced; type and index stay, so another palette can be applied
  // later. The range test keeps the lookup inside the palette, and an index beyond it leaves the
  // colour as it is.
  if (C.ColorType == xctIndexed && C.Index < kXc12PaletteSize) C.ARGB = Palette[C.Index];
}

// ---------------------------------------------------------------------------------------------
// Font metrics

namespace {
void DefaultDPI(int& X, int& Y) { X = Y = 96; }
// Without a display the widest digit is taken as 7/15 of the pixel height (7 pixels for the
// 11-point default at 96 dpi), one more when bold: stable on every machine.
int DefaultMeasure(const TXc12LogFont& F, char16_t) {
  // Accepts both signs because a scaled logical font carries its pixel height as a negative
  // number.
  int h = F.Height < 0 ? -F.Height : F.Height;
  // Adding 7 before dividing by 15 rounds to the nearest pixel: a height of 15 gives 112 / 15 = 7,
  // and 17 gives 126 / 15 = 8.
  int w = (h * 7 + 7) / 15;
  if (F.Weight >= 700) ++w;
  // A height of 0 would give width 0, so one pixel is the least returned.
  return w < 1 ? 1 : w;
}
}  // namespace

// One instance for the whole program, made on first use. The reference is writable, which is how a
// host puts in its own functions; widths already measured stay as they are until CalcMaxDigitWidth
// runs again.
TXc12FontMetrics& Xc12FontMetrics() {
  static TXc12FontMetrics metrics{DefaultDPI, DefaultMeasure};
  return metrics;
}

void ResetXc12FontMetrics() {
  Xc12FontMetrics().GetDisplayDPI = DefaultDPI;
  Xc12FontMetrics().MeasureChar = DefaultMeasure;
}

// ---------------------------------------------------------------------------------------------
// Fonts

TXc12Font::TXc12Font(TXLSStyleObjectList* AOwner) : TXLSStyleObject(AOwner) {}

// A plain sum, so names with the same letters in another order hash alike and Equal has to decide.
// HashValid is not set here, so GetHashValue sums again while it is 0, which also picks up colours
// changed through ColorRef.
void TXc12Font::CalcHash() {
  std::uint32_t h = 0;
  // Upper-cased like the comparison, so that equal fonts hash alike.
  for (char16_t c : UpperCaseW(Name_)) h += c;
  // The size goes in as hundredths of a point, 10.5 as 1050. Sizes closer than that may share a
  // hash although Equal, which compares them exactly, tells them apart.
  h += static_cast<std::uint32_t>(Charset_) + static_cast<std::uint32_t>(Family_) + Style_ + Underline_ +
       SubSuperscript_ + static_cast<std::uint32_t>(Xc12ColorHash(Color_)) +
       static_cast<std::uint32_t>(static_cast<std::int64_t>(std::llround(Size_ * 100))) + Scheme_;
  HashValue = Wrap(h);
}

// Other must be a font, as the cast is not checked. The names are compared as they stand first,
// which spares the upper-casing when they are identical.
bool TXc12Font::Equal(const TXLSStyleObject& Other) const {
  const auto& o = static_cast<const TXc12Font&>(Other);
  return Charset_ == o.Charset_ && Family_ == o.Family_ && Style_ == o.Style_ && Underline_ == o.Underline_ &&
         SubSuperscript_ == o.SubSuperscript_ && Size_ == o.Size_ && Scheme_ == o.Scheme_ &&
         Xc12ColorEqual(Color_, o.Color_) && (Name_ == o.Name_ || UpperCaseW(Name_) == UpperCaseW(o.Name_));
}

// Replaces Text rather than adding to it. Properties at their zero value are left out, except
// name, size and colour.
void TXc12Font::DumpText(int Level, std::u16string& Text) const {
  Text.clear();
  AddLine(Text, Level, u"Name   : " + Name_);
  AddLine(Text, Level, u"Size   : " + Fmt("%g", Size_));
  if (Charset_ != 0) AddLine(Text, Level, u"CharSet: " + FmtInt("%lld", Charset_));
  if (Family_ != 0) AddLine(Text, Level, u"Family : " + FmtInt("%lld", Family_));
  if (Style_ != 0) {
    AddLine(Text, Level, u"Style  :");
    // In the order of TXc12FontStyle, because the loop uses the bit number as the index; a new
    // style needs its name here and a higher loop limit.
    static const char16_t* names[] = {u"Bold", u"Italic", u"StrikeOut", u"Outline", u"Shadow", u"Condense", u"Extend"};
    for (int b = 0; b < 7; ++b)
      if (Style_ & (1u << b)) AddLine(Text, Level + 1, names[b]);
  }
  static const char16_t* ul[] = {nullptr, u"Underline: Single", u"Underline: Double", u"Underline: SingleAccount",
                                 u"Underline: DoubleAccount"};
  // The test keeps the index inside the five entries and away from the null one for no underline.
  if (Underline_ > 0 && Underline_ <= 4) AddLine(Text, Level, ul[Underline_]);
  if (SubSuperscript_ == xssSuperscript) AddLine(Text, Level, u"SubSuperscript: Superscript");
  if (SubSuperscript_ == xssSubscript) AddLine(Text, Level, u"SubSuperscript: Subscript");
  if (Scheme_ == efsMajor) AddLine(Text, Level, u"Scheme : Major");
  if (Scheme_ == efsMinor) AddLine(Text, Level, u"Scheme : Minor");
  AddLine(Text, Level, u"Color  :");
  DumpColorText(Color_, Level + 1, Text);
}

void TXc12Font::SetName(const std::u16string& Value) {
  Name_ = Value;
  HashValid = 0;
  FreeHandle();
}
void TXc12Font::SetCharset(std::int32_t Value) {
  Charset_ = Value;
  HashValid = 0;
}
void TXc12Font::SetFamily(std::int32_t Value) {
  Family_ = Value;
  HashValid = 0;
  FreeHandle();
}
void TXc12Font::SetStyle(TXc12FontStyles Value) {
  Style_ = Value;
  HashValid = 0;
  FreeHandle();
}
void TXc12Font::SetUnderline(TXc12Underline Value) {
  Underline_ = Value;
  HashValid = 0;
}
void TXc12Font::SetSubSuperscript(TXc12SubSuperscript Value) {
  SubSuperscript_ = Value;
  HashValid = 0;
  FreeHandle();
}
void TXc12Font::SetColor(const TXc12Color& Value) {
  Color_ = Value;
  HashValid = 0;
}
void TXc12Font::SetScheme(TXc12FontScheme Value) {
  Scheme_ = Value;
  HashValid = 0;
}
void TXc12Font::SetSize(double Value) {
  // The old logical font must go before the measuring below, which would otherwise take the cached
  // one with the previous size.
  FreeHandle();
  Size_ = Value;
  // Only font 0 of a font list sets the digit width. A font without an owner, such as a search
  // probe or a part of a differential format, fails the cast and measures nothing. The count is
  // checked first because GetItem raises an error on an empty list.
  if (auto* fonts = dynamic_cast<TXc12Fonts*>(Owner);
      fonts && Value > 0 && fonts->Count() > 0 && fonts->GetItem(0) == this)
    fonts->CalcMaxDigitWidth();
  HashValid = 0;
}

void TXc12Font::Assign(const TXc12Font& Other) {
  if (&Other == this) return;
  SetName(Other.Name_);
  SetCharset(Other.Charset_);
  SetFamily(Other.Family_);
  SetStyle(Other.Style_);
  SetUnderline(Other.Underline_);
  SetSubSuperscript(Other.SubSuperscript_);
  SetColor(Other.Color_);
  // Comes after name, charset, family and style because, on font 0, it measures the digits at once
  // and needs them in place. The scheme may follow, as the logical font does not use it.
  SetSize(Other.Size_);
  SetScheme(Other.Scheme_);
}

void TXc12Font::Clear() {
  SetName(u"");
  SetCharset(0);
  SetFamily(0);
  SetStyle(0);
  SetUnderline(xulNone);
  SetSubSuperscript(xssNone);
  SetColor(TXc12Color{});
  // Written directly instead of through SetSize; the list's digit width keeps its last value.
  Size_ = 0;
  FreeHandle();
  SetScheme(efsNone);
}

void TXc12Font::GetLogFont(TXc12LogFont& LogFont, std::uint32_t& Color) const {
  LogFont = TXc12LogFont{};
  // Twentieths of a point: 11 points give 220, and 10.5 give 210.
  LogFont.Height = static_cast<std::int32_t>(std::llround(Size_ * 20));
  LogFont.Weight = (Style_ & FontStyleBit(xfsBold)) ? 700 : 400;
  LogFont.Italic = (Style_ & FontStyleBit(xfsItalic)) ? 1 : 0;
  LogFont.StrikeOut = (Style_ & FontStyleBit(xfsStrikeOut)) ? 1 : 0;
  // Only the single underline is passed on; the double and accounting kinds leave the flag at 0.
  LogFont.Underline = Underline_ == xulSingle ? 1 : 0;
  LogFont.CharSet = static_cast<std::uint8_t>(Charset_ & 0xFF);
  LogFont.FaceName = Name_.substr(0, 32);
  Color = Color_.ARGB;
}

// DPI counts only when the logical font is made. Later calls return the cached one whatever they
// pass, until FreeHandle drops it. The font keeps ownership, so the pointer is valid no longer
// than that.
const TXc12LogFont* TXc12Font::GetHandle(int DPI) {
  if (Handle_) return Handle_.get();
  auto lf = std::make_unique<TXc12LogFont>();
  std::uint32_t color = 0;
  GetLogFont(*lf, color);
  if (DPI > 0) {
    // Whole points only, scaled with rounding like the platform's MulDiv.
    long long points = lf->Height / 20;
    long long num = points * DPI;
    // Half of 72 is added before dividing, on the magnitude, so both signs round alike. At 96 dpi,
    // 11 points give (1056 + 36) / 72 = 15, stored as -15; 10.5 points are first cut to 10 and
    // give (960 + 36) / 72 = 13.
    long long scaled = num >= 0 ? (num + 36) / 72 : -((-num + 36) / 72);
    lf->Height = static_cast<std::int32_t>(-scaled);
    lf->OutPrecision = 7;  // TrueType outlines only
  }
  Handle_ = std::move(lf);
  return Handle_.get();
}

void TXc12Fonts::AddDefaults() {
  TXc12Font* f = Add();
  f->IsDefault = 1;
  f->SetName(u"Calibri");
  TXc12Color c;
  c.ColorType = xctTheme;
  c.Index = 1;
  c.Tint = 0;
  c.ARGB = Xc12ThemeColor(1);
  f->SetColor(c);
  f->SetFamily(2);
  f->SetScheme(efsMinor);
  // Set last: in a list that was empty this is font 0, so the digit width is measured here, with
  // the name and family already known.
  f->SetSize(11);
}

TXc12Font* TXc12Fonts::AddFont(std::unique_ptr<TXc12Font> Font) {
  // Taken before the move empties Font. The pointer outlives growth of the list, which moves the
  // owning pointers and not the fonts.
  TXc12Font* raw = Font.get();
  // Named with its class because the Add without arguments in TXLSStyleList hides this one.
  TXLSStyleObjectList::Add(std::move(Font));
  return raw;
}

void TXc12Fonts::ApplyPalette(const TXc12Palette& Palette) {
  for (const auto& item : items_)
    if (item) ApplyPaletteTo(static_cast<TXc12Font*>(item.get())->ColorRef(), Palette);
}

// With the default metrics and an 11-point regular font 0, the height is -15, each digit measures
// 7, and so MaxDigitWidth becomes 7. An empty list gives 0 and keeps the last DefaultFontHeight.
void TXc12Fonts::CalcMaxDigitWidth() {
  MaxDigitWidth = 0;
  if (Count() == 0) return;
  int dx = 96, dy = 96;
  // Either metrics function may be empty: without this one 96 dpi is used, without the other every
  // digit counts as 0 wide.
  if (Xc12FontMetrics().GetDisplayDPI) Xc12FontMetrics().GetDisplayDPI(dx, dy);
  TXc12Font* f0 = GetItem(0);
  // The vertical resolution is used because it scales a height.
  const TXc12LogFont* h = f0->GetHandle(dy);
  for (char16_t d = u'0'; d <= u'9'; ++d) {
    int w = Xc12FontMetrics().MeasureChar ? Xc12FontMetrics().MeasureChar(*h, d) : 0;
    if (w > MaxDigitWidth) MaxDigitWidth = w;
  }
  DefaultFontHeight = h->Height;
}

TXc12Font* TXc12Fonts::GetCommentFont(bool Bold) {
  // Has no owner yet, so setting its size does not touch the digit width of this list. It is freed
  // on return when an equal font is found.
  auto probe = std::make_unique<TXc12Font>();
  probe->SetName(u"Tahoma");
  probe->SetSize(8);
  TXc12Color c;
  SetXc12ColorRGB(0, c);
  probe->SetColor(c);
  probe->SetFamily(2);
  if (Bold) probe->SetStyle(FontStyleBit(xfsBold));
  TXc12Font* f = Find(*probe);
  if (!f) f = AddFont(std::move(probe));
  // Also marks a font that was already in the list as an ordinary record, so that a purge does not
  // remove it from under the comments.
  f->IsDefault = 1;
  return f;
}

// ---------------------------------------------------------------------------------------------
// Fills

TXc12GradientStop* TXc12GradientStopList::AddStop(const TXc12Color& Color, double Position) {
  auto s = std::make_unique<TXc12GradientStop>();
  s->Color = Color;
  s->Position = Position;
  return Add(std::move(s));
}

// Stops are compared pair by pair in list order, so the same stops in another order make a
// different gradient.
bool TXc12GradientFill::Equal(const TXLSStyleObject& Other) const {
  const auto& o = static_cast<const TXc12GradientFill&>(Other);
  if (Stops.Count() != o.Stops.Count()) return false;
  for (int i = 0; i < Stops.Count(); ++i) {
    const auto* a = Stops.GetItem(i);
    const auto* b = o.Stops.GetItem(i);
    if (!Xc12ColorEqual(a->Color, b->Color) || !Near(a->Position, b->Position)) return false;
  }
  return GradientType_ == o.GradientType_ && Near(Degree_, o.Degree_) && Near(Left_, o.Left_) &&
         Near(Right_, o.Right_) && Near(Top_, o.Top_) && Near(Bottom_, o.Bottom_);
}

void TXc12GradientFill::Assign(const TXc12GradientFill& Other) {
  // Needed for more than speed: clearing the stops below would empty the source as well.
  if (&Other == this) return;
  Stops.Clear();
  for (const auto& s : Other.Stops) Stops.AddStop(s->Color, s->Position);
  GradientType_ = Other.GradientType_;
  Degree_ = Other.Degree_;
  SetLeft(Other.Left_);
  SetRight(Other.Right_);
  SetTop(Other.Top_);
  SetBottom(Other.Bottom_);
}

void TXc12GradientFill::Assign(const TXc12Fill& Fill) {
  // A pattern fill has no gradient to give and leaves this one unchanged.
  if (Fill.GetGradient()) Assign(*Fill.GetGradient());
}

TXc12Fill::TXc12Fill(TXLSStyleObjectList* AOwner) : TXLSStyleObject(AOwner) {}

void TXc12Fill::CalcHash() {
  if (Gradient_) {
    // A gradient's own hash is always 0, so gradient fills share one value and Equal alone tells
    // them apart.
    HashValue = Gradient_->GetHashValue();
    return;
  }
  HashValue = Wrap(static_cast<std::uint32_t>(Xc12ColorHash(FgColor)) +
                   static_cast<std::uint32_t>(Xc12ColorHash(BgColor)) + PatternType_);
}

bool TXc12Fill::Equal(const TXLSStyleObject& Other) const {
  const auto& o = static_cast<const TXc12Fill&>(Other);
  // A gradient fill never equals a pattern fill. Once both have a gradient, pattern and colours no
  // longer count.
  if ((Gradient_ != nullptr) != (o.Gradient_ != nullptr)) return false;
  if (Gradient_) return Gradient_->Equal(*o.Gradient_);
  return PatternType_ == o.PatternType_ && Xc12ColorEqual(FgColor, o.FgColor) && Xc12ColorEqual(BgColor, o.BgColor);
}

void TXc12Fill::DumpText(int Level, std::u16string& Text) const {
  Text.clear();
  if (Gradient_) {
    AddLine(Text, Level, u"[Gradient - not shown]");
    return;
  }
  static const char16_t* names[] = {u"None",           u"Solid",           u"MediumGray",    u"DarkGray",  u"LightGray",
                                    u"DarkHorizontal", u"DarkVertical",    u"DarkDown",      u"DarkUp",    u"DarkGrid",
                                    u"DarkTrellis",    u"LightHorizontal", u"LightVertical", u"LightDown", u"LightUp",
                                    u"LightGrid",      u"LightTrellis",    u"Gray125",       u"Gray0625"};
  AddLine(Text, Level, u"Pattern:");
  // The names follow the order of TXc12FillPattern, and the test keeps a stored value past the
  // last pattern from reading beyond the table.
  AddLine(Text, Level + 1, PatternType_ <= efpGray0625 ? names[PatternType_] : u"?");
  AddLine(Text, Level, u"Foreground color:");
  DumpColorText(FgColor, Level + 1, Text);
  AddLine(Text, Level, u"Background color:");
  DumpColorText(BgColor, Level + 1, Text);
}

void TXc12Fill::SetIsGradient(bool Value) {
  // An existing gradient is kept with its stops; only a missing one is created.
  if (Value && !Gradient_) Gradient_ = std::make_unique<TXc12GradientFill>();
  if (!Value) Gradient_.reset();
}

void TXc12Fill::Assign(const TXc12Fill& Other) {
  if (&Other == this) return;
  // Copies what Equal looks at: for a gradient its content, with this fill's pattern and colours
  // left alone, otherwise pattern and both colours.
  if (Other.Gradient_) {
    SetIsGradient(true);
    Gradient_->Assign(*Other.Gradient_);
  } else {
    Gradient_.reset();
    PatternType_ = Other.PatternType_;
    FgColor = Other.FgColor;
    BgColor = Other.BgColor;
  }
}

void TXc12Fill::Clear() {
  Gradient_.reset();
  PatternType_ = efpNone;
  FgColor = TXc12Color{};
  BgColor = TXc12Color{};
}

void TXc12Fills::AddDefaults() {
  // The order matters: the fill without a pattern must be item 0, which GetDefaultFill returns,
  // and the Gray125 one follows as item 1.
  Add()->IsDefault = 1;
  TXc12Fill* f = Add();
  f->SetPatternType(efpGray125);
  f->IsDefault = 1;
}

void TXc12Fills::ApplyPalette(const TXc12Palette& Palette) {
  for (const auto& item : items_) {
    if (!item) continue;
    auto* f = static_cast<TXc12Fill*>(item.get());
    ApplyPaletteTo(f->FgColor, Palette);
    ApplyPaletteTo(f->BgColor, Palette);
    if (f->GetGradient())
      for (const auto& s : f->GetGradient()->Stops) ApplyPaletteTo(s->Color, Palette);
  }
}

// ---------------------------------------------------------------------------------------------
// Borders

void TXc12BorderPr::Clear() {
  Color = TXc12Color{};
  Style = cbsNone;
}
bool TXc12BorderPr::Equal(const TXc12BorderPr& Other) const {
  return Style == Other.Style && Xc12ColorEqual(Color, Other.Color);
}
std::int32_t TXc12BorderPr::Hash() const { return Wrap(static_cast<std::uint32_t>(Xc12ColorHash(Color)) + Style); }

TXc12Border::TXc12Border(TXLSStyleObjectList* AOwner) : TXLSStyleObject(AOwner) {}

TXc12BorderPr& TXc12Border::Line(TXc12BorderLine L) {
  // Reuses the const lookup. Casting the const away is allowed because this overload is only
  // called on a border that is not const.
  return const_cast<TXc12BorderPr&>(static_cast<const TXc12Border*>(this)->Line(L));
}
const TXc12BorderPr& TXc12Border::Line(TXc12BorderLine L) const {
  switch (L) {
    case xblLeft: return Left;
    case xblTop: return Top;
    case xblRight: return Right;
    case xblBottom: return Bottom;
    case xblDiagonal: return Diagonal;
    case xblHorizontal: return Horizontal;
    // Serves xblVertical and would also catch a value outside the enumeration, so a reference is
    // always returned.
    default: return Vertical;
  }
}

// Equal lines cancel in pairs under XOR: a box of four identical outer lines hashes like a border
// without lines if the options and the other three lines match. A shared hash therefore says
// little, and Equal must confirm.
void TXc12Border::CalcHash() {
  HashValue = Left.Hash() ^ Options_ ^ Top.Hash() ^ Right.Hash() ^ Bottom.Hash() ^ Diagonal.Hash() ^ Horizontal.Hash() ^
              Vertical.Hash();
}

bool TXc12Border::Equal(const TXLSStyleObject& Other) const {
  const auto& o = static_cast<const TXc12Border&>(Other);
  if (Options_ != o.Options_) return false;
  // Relies on the sides being numbered without gaps from xblLeft to xblVertical, as do the other
  // loops over the sides.
  for (int l = xblLeft; l <= xblVertical; ++l)
    if (!Line(static_cast<TXc12BorderLine>(l)).Equal(o.Line(static_cast<TXc12BorderLine>(l)))) return false;
  return true;
}

void TXc12Border::DumpText(int Level, std::u16string& Text) const {
  Text.clear();
  if (Options_ != 0) {
    AddLine(Text, Level, u"Options: ");
    if (Options_ & ecboDiagonalDown) AddLine(Text, Level + 1, u"DiagonalDown");
    if (Options_ & ecboDiagonalUp) AddLine(Text, Level + 1, u"DiagonalUp");
    if (Options_ & ecboOutline) AddLine(Text, Level + 1, u"Outline");
  }
  static const char16_t* lines[] = {u"Left: ",     u"Top: ",        u"Right: ",   u"Bottom: ",
                                    u"Diagonal: ", u"Horizontal: ", u"Vertical: "};
  static const char16_t* styles[] = {u"None",
                                     u"Thin",
                                     u"Medium",
                                     u"Dashed",
                                     u"Dotted",
                                     u"Thick",
                                     u"Double",
                                     u"Hair",
                                     u"MediumDashed",
                                     u"DashDot",
                                     u"MediumDashDot",
                                     u"DashDotDot",
                                     u"MediumDashDotDot",
                                     u"SlantedDashDot"};
  for (int l = xblLeft; l <= xblVertical; ++l) {
    const TXc12BorderPr& p = Line(static_cast<TXc12BorderLine>(l));
    // A side without a line is skipped together with its colour, although Equal does compare that
    // colour.
    if (p.Style == cbsNone) continue;
    AddLine(Text, Level, lines[l]);
    AddLine(Text, Level + 1, std::u16string(u"Style: ") + (p.Style <= cbsSlantedDashDot ? styles[p.Style] : u"?"));
    AddLine(Text, Level + 1, u"Color: ");
    DumpColorText(p.Color, Level + 2, Text);
  }
}

void TXc12Border::Assign(const TXc12Border& Other) {
  if (&Other == this) return;
  Options_ = Other.Options_;
  for (int l = xblLeft; l <= xblVertical; ++l)
    Line(static_cast<TXc12BorderLine>(l)).Assign(Other.Line(static_cast<TXc12BorderLine>(l)));
}

void TXc12Border::Clear() {
  Options_ = 0;
  for (int l = xblLeft; l <= xblVertical; ++l) Line(static_cast<TXc12BorderLine>(l)).Clear();
}

void TXc12Borders::AddDefaults() { Add()->IsDefault = 1; }

// ---------------------------------------------------------------------------------------------
// Alignment

void TXc12CellAlignment::Assign(const TXc12CellAlignment& Other) {
  HorizAlignment_ = Other.HorizAlignment_;
  VertAlignment_ = Other.VertAlignment_;
  Rotation_ = Other.Rotation_;
  Options_ = Other.Options_;
  Indent_ = Other.Indent_;
  RelativeIndent_ = Other.RelativeIndent_;
  ReadingOrder_ = Other.ReadingOrder_;
}

bool TXc12CellAlignment::Equal(const TXc12CellAlignment& Other) const {
  return HorizAlignment_ == Other.HorizAlignment_ && VertAlignment_ == Other.VertAlignment_ &&
         Rotation_ == Other.Rotation_ && Options_ == Other.Options_ && Indent_ == Other.Indent_ &&
         RelativeIndent_ == Other.RelativeIndent_ && ReadingOrder_ == Other.ReadingOrder_;
}

std::int32_t TXc12CellAlignment::GetHashValue() {
  if (!HashValid_) {
    // Negative rotations or indents simply wrap in the unsigned sum. A default alignment gives 2,
    // the number of cvaBottom, as its other fields are 0.
    Hash_ = Wrap(static_cast<std::uint32_t>(HorizAlignment_) + VertAlignment_ + static_cast<std::uint32_t>(Rotation_) +
                 Options_ + static_cast<std::uint32_t>(Indent_) + static_cast<std::uint32_t>(RelativeIndent_) +
                 ReadingOrder_);
    HashValid_ = 1;
  }
  return Hash_;
}

// ---------------------------------------------------------------------------------------------
// Differential formats

TXc12DXF::TXc12DXF(TXLSStyleObjectList* AOwner) : TXLSStyleObject(AOwner) {}
// Defined here and not in the header, where TXc12NumberFormat is only declared and its unique_ptr
// could not be destroyed.
TXc12DXF::~TXc12DXF() = default;

void TXc12DXF::CalcHash() {
  std::int32_t h = 0;
  if (Font_) {
    // Calls CalcHash directly, so a part edited since the last call is hashed afresh whatever its
    // HashValid says. A missing part adds nothing.
    Font_->CalcHash();
    h ^= Font_->HashValue;
  }
  if (NumFmt_) {
    NumFmt_->CalcHash();
    h ^= NumFmt_->HashValue;
  }
  if (Fill_) {
    Fill_->CalcHash();
    h ^= Fill_->HashValue;
  }
  if (Border_) {
    Border_->CalcHash();
    h ^= Border_->HashValue;
  }
  if (Alignment_) h ^= Alignment_->GetHashValue();
  HashValue = Wrap(static_cast<std::uint32_t>(h) + Protection_);
}

bool TXc12DXF::Equal(const TXLSStyleObject&) const { throw Exception("TODO"); }

// The part is made without an owner list and belongs to this format alone, so setting its size
// measures no digits. The same holds for the other parts that are style records. The exception
// comes before anything is replaced, so pointers handed out earlier stay valid.
TXc12Font* TXc12DXF::AddFont() {
  if (Font_) throw Exception("DXF->Font is allready set");
  Font_ = std::make_unique<TXc12Font>();
  return Font_.get();
}
TXc12NumberFormat* TXc12DXF::AddNumFmt() {
  if (NumFmt_) throw Exception("DXF->NumFmt is allready set");
  NumFmt_ = std::make_unique<TXc12NumberFormat>();
  return NumFmt_.get();
}
TXc12Fill* TXc12DXF::AddFill() {
  if (Fill_) throw Exception("DXF->Fill is allready set");
  Fill_ = std::make_unique<TXc12Fill>();
  return Fill_.get();
}
TXc12Border* TXc12DXF::AddBorder() {
  if (Border_) throw Exception("DXF->Border is allready set");
  Border_ = std::make_unique<TXc12Border>();
  return Border_.get();
}
TXc12CellAlignment* TXc12DXF::AddAlignment() {
  if (Alignment_) throw Exception("DXF->Alignment is allready set");
  Alignment_ = std::make_unique<TXc12CellAlignment>();
  return Alignment_.get();
}

// ---------------------------------------------------------------------------------------------
// Table styles and colour lists

void TXc12TableStyle::CalcHash() { throw Exception("TODO"); }
bool TXc12TableStyle::Equal(const TXLSStyleObject&) const { throw Exception("TODO"); }
void TXc12TableStyle::Clear() {
  // Frees the elements but not the differential formats they point to, which they do not own.
  Elements_.Clear();
  Name_.clear();
  Pivot_ = 1;
  Table_ = 1;
}

bool TXc12ColorObj::Equal(const TXLSStyleObject& Other) const {
  return Xc12ColorEqual(Color, static_cast<const TXc12ColorObj&>(Other).Color);
}

// Does not look for an equal colour first, so duplicates are kept as separate records.
TXc12ColorObj* TXc12ColorObjs::AddColor(const TXc12Color& Color) {
  TXc12ColorObj* c = Add();
  c->Color = Color;
  return c;
}

void TXc12ColorObjs::ApplyPalette(const TXc12Palette& Palette) {
  for (const auto& item : items_)
    if (item) ApplyPaletteTo(static_cast<TXc12ColorObj*>(item.get())->Color, Palette);
}

// All 32 bits count, so two entries that differ only in alpha are different.
bool TXc12IndexColorObj::Equal(const TXLSStyleObject& Other) const {
  return RGB_ == static_cast<const TXc12IndexColorObj&>(Other).RGB_;
}

}  // namespace workbook
