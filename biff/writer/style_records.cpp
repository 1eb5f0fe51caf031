// Style records (FONT, FORMAT, XF, STYLE, PALETTE, the fixed BIFF5 block) and the shared-string
// table with its EXTSST index.
//
// Numbering. A style sheet filled by the reader from a file (it kept the file's STYLE records)
// holds the file's XFs behind the model's built-in XF 0 and the file's fonts behind the
// built-in font 0, with an empty placeholder at model font 5 where the file has no font 4: BIFF XF
// i is model XF i + 1, FONT i is model font i + 1, and model font 5 is never written. A style sheet
// built through the programming interface has no such file layout: the writer then puts the 15
// style XFs in front, model XF s becomes BIFF XF 15 + s (model XF 0, the default cell format, is
// XF 15), and model font m becomes FONT m, skipping the unused FONT index 4.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "biff/document/east_asian_formats.h"
#include "biff/writer/xls_writer.h"
#include "core/codepage.h"
#include "core/strings.h"
#include "core/unicode.h"
#include "workbook/biff_codecs.h"
#include "workbook/colors.h"
#include "workbook/format_settings.h"
#include "workbook/manager.h"

namespace biff {

namespace wb = workbook;

namespace {

// Largest data length of one BIFF8 record, the four-byte header not counted. SSTBuilder starts a
// CONTINUE record when a piece would pass it.
constexpr int kPiece = 8224;

}  // namespace

// Maps a model style to the XF index that cells carry. With a fresh style sheet style 3 becomes XF
// 18; with a file's layout model XF 16 becomes XF 15, the default cell format. The cap at 0xFFF
// keeps the result within the 12 bits a cell's XF index may use.
std::uint16_t TXLSWriteXLS::XFIndex(int Style) const {
  if (Style <= 0) return 15;
  if (FreshStyles_) return static_cast<std::uint16_t>(std::min(15 + Style, 0xFFF));
  return static_cast<std::uint16_t>(std::min(Style - 1, 0xFFF));
}

// The map filled by WriteFONTs decides, because skipped and substituted fonts shift the numbers.
// The arithmetic below covers a font without a map entry: in a fresh style sheet font 3 stays 3
// and font 4 becomes 5, and in a file's layout font 6 becomes 5.
std::uint16_t TXLSWriteXLS::FontIndex(int ModelFont) const {
  if (ModelFont >= 0 && ModelFont < static_cast<int>(FontMap_.size()) &&
      FontMap_[static_cast<std::size_t>(ModelFont)] >= 0)
    return static_cast<std::uint16_t>(FontMap_[static_cast<std::size_t>(ModelFont)]);
  if (ModelFont <= 0) return 0;
  if (FreshStyles_) return static_cast<std::uint16_t>(ModelFont < 4 ? ModelFont : ModelFont + 1);
  return static_cast<std::uint16_t>(ModelFont - 1);
}

std::uint8_t TXLSWriteXLS::ColorToPaletteIndex(const wb::TXc12Color& Color, std::uint8_t Automatic) const {
  return wb::Xc12ColorToPaletteIndex(Color, Automatic, Manager_.StyleSheet->Palette);
}

// WriteFONTs has to come before WriteXFs: it fills FontMap_, through which FontIndex finds the
// font number stored in an XF.
void TXLSWriteXLS::WriteStyleBlock() {
  WriteFONTs();
  WriteFORMATs();
  WriteXFs();
  WriteSTYLEs();
}

void TXLSWriteXLS::WriteFONT(const wb::TXc12Font* Font) {
  const core::Bytes body = FONTBody(*Font, u"The font name \"" + Font->GetName().substr(0, 32) + u"...\"");
  WriteRecordData(BIFFRECID_FONT, static_cast<int>(body.size()), body.data());
}

// Builds the FONT body for both formats; they differ only in how the name is stored at the end.
// WriteBIFF5Styles calls it as well as WriteFONT, so a changed field shows up in both kinds of
// file. What describes the name and is handed on to the calls that fit it to the limit.
core::Bytes TXLSWriteXLS::FONTBody(const wb::TXc12Font& Font, const std::u16string& What) {
  core::ByteWriter w;
  // The height is in twentieths of a point, so 11 points are stored as 220. The clamp allows 1
  // point up to 8191 twentieths, about 409.5 points.
  w.u16le(static_cast<std::uint16_t>(std::clamp(static_cast<int>(std::lround(Font.GetSize() * 20)), 20, 8191)));
  std::uint16_t o = 0;
  if (Font.GetStyle() & wb::FontStyleBit(wb::xfsItalic)) o |= 0x0002;
  if (Font.GetStyle() & wb::FontStyleBit(wb::xfsStrikeOut)) o |= 0x0008;
  if (Font.GetStyle() & wb::FontStyleBit(wb::xfsOutline)) o |= 0x0010;
  if (Font.GetStyle() & wb::FontStyleBit(wb::xfsShadow)) o |= 0x0020;
  if (Font.GetStyle() & wb::FontStyleBit(wb::xfsCondense)) o |= 0x0040;
  if (Font.GetStyle() & wb::FontStyleBit(wb::xfsExtend)) o |= 0x0080;
  w.u16le(o);
  // Index 0 is asked for as the automatic colour and then replaced by 0x7FFF, the value that means
  // automatic in a FONT record.
  std::uint16_t color = ColorToPaletteIndex(Font.GetColor(), 0) & 0x7F;
  if (color == 0) color = 0x7FFF;
  w.u16le(color);
  // The weight stands in its own field, 700 for bold and 400 for normal, which is why bold is
  // missing from the option bits above.
  w.u16le((Font.GetStyle() & wb::FontStyleBit(wb::xfsBold)) ? 700 : 400);
  w.u16le(static_cast<std::uint16_t>(Font.GetSubSuperscript()));
  // Indexed by the model's underline value: the two accounting underlines are 0x21 and 0x22 in the
  // file, not 3 and 4. The min keeps a value past the last kind inside the table.
  static const std::uint8_t kUnderline[] = {0x00, 0x01, 0x02, 0x21, 0x22};
  w.u8(kUnderline[std::min<int>(Font.GetUnderline(), wb::xulDoubleAccount)]);
  w.u8(static_cast<std::uint8_t>(Font.GetFamily()));
  w.u8(static_cast<std::uint8_t>(Font.GetCharset()));
  w.u8(0);
  // The length byte counts code-page bytes in BIFF5 but 16-bit units in BIFF8, where an option
  // byte of 1 then announces uncompressed 16-bit characters. Either way 255 is the most it can
  // hold.
  if (BIFF5_) {
    const std::string name = FitBytes(Font.GetName(), ToCodePage(Font.GetName(), What), 255, What);
    w.u8(static_cast<std::uint8_t>(name.size()));
    w.raw_string(name);
  } else {
    const std::u16string name = Fit(Font.GetName(), 255, What);
    w.u8(static_cast<std::uint8_t>(name.size()));
    w.u8(1);
    w.u16string_le(name);
  }
  return w.data();
}

// Takes the font of the default cell format: model XF 0 in a fresh style sheet, model XF 16 (BIFF
// XF 15) in a file's layout. If that format is absent or has no font, model font 0 stands in; the
// result is null when the list has no fonts, so callers have to check it.
const wb::TXc12Font* TXLSWriteXLS::DefaultFont() const {
  const wb::TXc12XFs& xfs = *Manager_.StyleSheet->XFs;
  const int def = FreshStyles_ ? 0 : 16;
  if (def < xfs.Count())
    if (const wb::TXc12XF* xf = xfs.GetItem(def); xf && xf->GetFont()) return xf->GetFont();
  const wb::TXc12Fonts& fonts = *Manager_.StyleSheet->Fonts;
  return fonts.Count() > 0 ? fonts.GetItem(0) : nullptr;
}

void TXLSWriteXLS::WriteFONTs() {
  const wb::TXc12Fonts& fonts = *Manager_.StyleSheet->Fonts;
  const int n = fonts.Count();
  // At least one entry, even without fonts, so that the write to FontMap_[0] further down stays in
  // range. -1 marks a font not yet numbered.
  FontMap_.assign(static_cast<std::size_t>(std::max(n, 1)), -1);
  int next = 0;
  auto emit = [&](int m) {
    const wb::TXc12Font* f = fonts.GetItem(m);
    // An empty slot is written as a copy of font 0 rather than skipped, since a skipped record
    // would move the numbers of the fonts after it.
    if (!f) f = fonts.GetItem(0);
    if (next == 4) ++next;  // FONT index 4 does not exist
    WriteFONT(f);
    FontMap_[static_cast<std::size_t>(m)] = next++;
  };
  if (FreshStyles_) {
    for (int m = 0; m < n; ++m) emit(m);
  } else {
    // Model fonts 1 to 4 become FONT 0 to 3. The placeholder 5 is passed over, and model font 6
    // becomes FONT 5 because emit steps over index 4.
    for (int m = 1; m < n; ++m)
      if (m != 5) emit(m);
    // A file read without FONT records still has XFs naming FONT 0: the built-in font becomes it.
    if (next == 0) emit(0);
    // The built-in font and the placeholder have no FONT record of their own in this layout, so an
    // XF that still names one of them is sent to FONT 0.
    FontMap_[0] = 0;
    if (n > 5) FontMap_[5] = 0;
  }
}

void TXLSWriteXLS::WriteFORMATs() {
  const wb::TXc12NumberFormats& formats = *Manager_.StyleSheet->NumberFormats;
  for (int i = 0; i < formats.Count() && i <= 0xFFFF; ++i) {
    const wb::TXc12NumberFormat* f = formats.GetItem(i);
    if (!f) continue;
    // A built-in format is left to the reader of the file, which knows it by its index, unless the
    // model marks it as explicit. The index i itself is stored below, so skipped formats do not
    // shift the others.
    if (i < wb::kXc12BuiltinNumberFormatCount && !f->Explicit) continue;
    if (f->GetMask().empty() || IsEastAsianFormat(i, f->GetMask())) continue;
    const std::u16string mask = Fit(f->GetMask(), 255, u"The number format \"" + f->GetMask().substr(0, 32) + u"...\"");
    core::ByteWriter w;
    w.u16le(static_cast<std::uint16_t>(i));
    w.u16le(static_cast<std::uint16_t>(mask.size()));
    w.u8(1);
    w.u16string_le(mask);
    WriteRecordData(BIFFRECID_FORMAT, static_cast<int>(w.size()), w.data().data());
  }
}

void TXLSWriteXLS::WriteXF(const wb::TXc12XF* XF, bool StyleXF) {
  std::uint8_t b[20];
  XFBody(XF, StyleXF, b);
  WriteRecordData(BIFFRECID_XF, 20, b);
}

// Fills the 20 bytes of a BIFF8 XF. ShowsAsDefault compares formats through this same function, so
// its verdict follows whatever is stored here. A null XF gives font 0, format 0, locked,
// bottom-aligned, without borders or fill.
void TXLSWriteXLS::XFBody(const wb::TXc12XF* XF, bool StyleXF, std::uint8_t (&b)[20]) const {
  std::memset(b, 0, sizeof b);
  std::uint16_t font = 0, format = 0, prot = 1;
  const wb::TXc12CellAlignment* al = nullptr;
  const wb::TXc12Border* border = nullptr;
  const wb::TXc12Fill* fill = nullptr;
  if (XF) {
    font = XF->GetFont() ? FontIndex(XF->GetFont()->Index) : 0;
    format = XF->GetNumberFormat() ? static_cast<std::uint16_t>(XF->GetNumberFormat()->Index) : 0;
    // The two low bits are locked and hidden; the initial value 1 above means locked.
    prot = XF->GetProtection() & 3;
    al = &XF->Alignment;
    border = XF->GetBorder();
    fill = XF->GetFill();
  }
  core::store_le16(b, font);
  core::store_le16(b + 2, format);
  // Type and parent: a style XF has the style bit and parent 0xFFF; a cell XF has parent 0.
  core::store_le16(b + 4, static_cast<std::uint16_t>(StyleXF ? (0xFFF4 | prot) : prot));
  std::uint8_t h = 0, v = 2, rot = 0, indent = 0, order = 0;
  bool wrap = false, shrink = false;
  if (al) {
    h = std::min<std::uint8_t>(al->GetHorizAlignment(), wb::chaDistributed);
    v = std::min<std::uint8_t>(al->GetVertAlignment(), wb::cvaDistributed);
    rot = static_cast<std::uint8_t>(std::clamp(al->GetRotation(), 0, 255));
    indent = static_cast<std::uint8_t>(std::clamp(al->GetIndent(), 0, 15));
    order = static_cast<std::uint8_t>(std::min<int>(al->GetReadingOrder(), 2));
    wrap = (al->GetOptions() & wb::foWrapText) != 0;
    shrink = (al->GetOptions() & wb::foShrinkToFit) != 0;
  }
  // Horizontal alignment sits in bits 0 to 2, wrap in bit 3 and vertical alignment from bit 4.
  // Horizontal 2 with wrap and vertical 1 gives 0x02 | 0x08 | 0x10 = 0x1A.
  b[6] = static_cast<std::uint8_t>(h | (wrap ? 0x08 : 0) | (v << 4));
  b[7] = rot;
  // Every attribute of a cell XF is its own (the "used" flags); a style XF states them all.
  std::uint16_t w8 = static_cast<std::uint16_t>(indent | (shrink ? 0x10 : 0) | (order << 6));
  if (!StyleXF) w8 |= 0xFC00;
  core::store_le16(b + 8, w8);
  // The colours of an XF without borders: 64, the automatic line colour, in each 7-bit field. 64 |
  // 64 << 7 is 0x2040, and adding 64 << 14 for the diagonal gives 0x00102040.
  std::uint16_t styles = 0, colors12 = 0x2040;
  std::uint32_t colors14 = 0x00102040;
  if (border) {
    // Four bits per edge, so line style 1 on the left and the bottom gives 0x1001. The min holds
    // an unknown style at the last known one, which fits the four bits.
    auto line = [&](const wb::TXc12BorderPr& L, int Shift) {
      styles = static_cast<std::uint16_t>(styles | ((std::min<int>(L.Style, wb::cbsSlantedDashDot) & 0xF) << Shift));
    };
    line(border->Left, 0);
    line(border->Right, 4);
    line(border->Top, 8);
    line(border->Bottom, 12);
    auto color = [&](const wb::TXc12BorderPr& L) -> std::uint32_t {
      // An edge without a line takes 64 whatever colour the model holds for it, so a leftover
      // colour neither reaches the file nor makes two formats look different to ShowsAsDefault.
      return L.Style == wb::cbsNone ? 64u : ColorToPaletteIndex(L.Color, 64) & 0x7F;
    };
    colors12 = static_cast<std::uint16_t>(color(border->Left) | (color(border->Right) << 7));
    // Bits 0 to 13 hold the left and right colours; the top two bits say which diagonals are
    // drawn. Both diagonals share the one colour and style stored in colors14.
    if (border->GetOptions() & wb::ecboDiagonalDown) colors12 |= 0x4000;
    if (border->GetOptions() & wb::ecboDiagonalUp) colors12 |= 0x8000;
    colors14 = color(border->Top) | (color(border->Bottom) << 7) | (color(border->Diagonal) << 14) |
               (static_cast<std::uint32_t>(std::min<int>(border->Diagonal.Style, wb::cbsSlantedDashDot) & 0xF) << 21);
  }
  // Foreground 64 and background 65, the automatic pair: 64 | 65 << 7 is 0x20C0. It stays in place
  // for no fill, for pattern 0 and for a gradient, which is written here as no pattern.
  std::uint16_t pattern = 0x20C0;
  if (fill && !fill->IsGradient()) {
    const std::uint32_t p = std::min<std::uint32_t>(fill->GetPatternType(), wb::efpGray0625);
    // The pattern goes into bits 26 to 31 of the word that also holds border colours. This has to
    // follow the border block, whose plain assignment to colors14 would wipe it out.
    colors14 |= p << 26;
    if (p != 0) {
      const std::uint16_t fg = ColorToPaletteIndex(fill->FgColor, 64) & 0x7F;
      const std::uint16_t bg = ColorToPaletteIndex(fill->BgColor, 65) & 0x7F;
      pattern = static_cast<std::uint16_t>(fg | (bg << 7));
    }
  }
  core::store_le16(b + 10, styles);
  core::store_le16(b + 12, colors12);
  core::store_le32(b + 14, colors14);
  core::store_le16(b + 18, pattern);
}

// Writes the XFs in the order XFIndex counts on. Adding, dropping or moving a record here makes
// the cells point at the wrong formats.
void TXLSWriteXLS::WriteXFs() {
  const wb::TXc12XFs& xfs = *Manager_.StyleSheet->XFs;
  const int n = xfs.Count();
  if (FreshStyles_) {
    // The 15 style XFs: Normal and the 14 outline-level styles, all on the default font.
    WriteXF(nullptr, true);
    for (int i = 1; i < 15; ++i) {
      std::uint8_t b[20] = {0, 0, 0, 0, 0xF5, 0xFF, 0x20, 0, 0, 0xF4, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0x20};
      WriteRecordData(BIFFRECID_XF, 20, b);
    }
    // With 15 records in front, model XF 0 lands on XF 15 and model XF 1 on XF 16. An empty slot
    // is written as XF 0 to keep the later ones in place.
    for (int k = 0; k < n; ++k) {
      const wb::TXc12XF* xf = xfs.GetItem(k);
      WriteXF(xf ? xf : xfs.GetItem(0), false);
    }
    return;
  }
  // Model XF 0 is the built-in one the file did not have, so it is left out and model XF 1 becomes
  // XF 0.
  for (int k = 1; k < n; ++k) {
    const wb::TXc12XF* xf = xfs.GetItem(k);
    // A file's XFs 0 to 14 are its style XFs.
    WriteXF(xf ? xf : xfs.GetItem(0), k - 1 < 15);
  }
}

void TXLSWriteXLS::WriteSTYLEs() {
  if (FreshStyles_ || Doc_.Styles().Count() == 0) {
    // Normal on XF 0; the other built-in styles have no style XF of their own here.
    const std::uint8_t normal[4] = {0x00, 0x80, 0x00, 0xFF};
    WriteRecordData(BIFFRECID_STYLE, 4, normal);
    return;
  }
  for (int i = 0; i < Doc_.Styles().Count(); ++i) {
    const core::Bytes& s = Doc_.Styles().Items(i);
    // Fewer than four bytes cannot hold a built-in STYLE record. The check also comes before
    // StyleSize is handed the bytes, and the min below keeps the written length within the stored
    // data.
    if (s.size() < 4) continue;
    WriteRecordData(BIFFRECID_STYLE, static_cast<int>(std::min<std::size_t>(s.size(), TStyles::StyleSize(s.data()))),
                    s.data());
  }
}

// Covers entries 8 to 63, the 56 colours a workbook can change. A BIFF8 file gets the record only
// if one of them differs from the default; a BIFF5 file gets it regardless.
void TXLSWriteXLS::WritePALETTE() {
  const auto& pal = Manager_.StyleSheet->Palette;
  bool changed = BIFF5_;
  for (int i = 8; i < 64 && !changed; ++i)
    changed = pal[static_cast<std::size_t>(i)] != wb::Xc12DefaultPalette[static_cast<std::size_t>(i)];
  if (!changed) return;
  std::uint8_t b[2 + 56 * 4];
  core::store_le16(b, 56);
  // Entry 8 goes to offset 2 and entry 63 to offset 222, filling the 226 bytes. The mask clears
  // the top byte, which is not part of the colour.
  for (int i = 8; i < 64; ++i) core::store_le32(b + 2 + 4 * (i - 8), pal[static_cast<std::size_t>(i)] & 0x00FFFFFF);
  WriteRecordData(BIFFRECID_PALETTE, sizeof b, b);
}

// Writes a fixed set of fonts, formats, XFs and styles in place of the model's. The parts refer to
// one another by position: the XFs name fonts 0 to 2 and the formats listed here, and the STYLE
// records name XFs 0 and 16 to 20.
void TXLSWriteXLS::WriteBIFF5Styles() {
  // The block's four fonts are the workbook's default font, which every cell of the file takes.
  static const std::uint8_t kFont[] = {200, 0, 0, 0, 0xFF, 0x7F, 0x90, 0x01, 0,   0,
                                       0,   0, 0, 0, 5,    'A',  'r',  'i',  'a', 'l'};
  // A ready-made body for 10-point Arial (200 twentieths), kept only if DefaultFont finds no font.
  core::Bytes font(std::begin(kFont), std::end(kFont));
  if (const wb::TXc12Font* f = DefaultFont())
    font = FONTBody(*f, u"The name of the default font \"" + f->GetName() + u"\"");
  for (int i = 0; i < 4; ++i) WriteRecordData(BIFFRECID_FONT, static_cast<int>(font.size()), font.data());
  static const std::pair<int, const char*> kFormats[] = {
      {5, "#,##0\\ \"kr\";\\-#,##0\\ \"kr\""},
      {6, "#,##0\\ \"kr\";[Red]\\-#,##0\\ \"kr\""},
      {7, "#,##0.00\\ \"kr\";\\-#,##0.00\\ \"kr\""},
      {8, "#,##0.00\\ \"kr\";[Red]\\-#,##0.00\\ \"kr\""},
      {42, "_-* #,##0\\ \"kr\"_-;\\-* #,##0\\ \"kr\"_-;_-* \"-\"\\ \"kr\"_-;_-@_-"},
      {41, "_-* #,##0\\ _k_r_-;\\-* #,##0\\ _k_r_-;_-* \"-\"\\ _k_r_-;_-@_-"},
      {44, "_-* #,##0.00\\ \"kr\"_-;\\-* #,##0.00\\ \"kr\"_-;_-* \"-\"??\\ \"kr\"_-;_-@_-"},
      {43, "_-* #,##0.00\\ _k_r_-;\\-* #,##0.00\\ _k_r_-;_-* \"-\"??\\ _k_r_-;_-@_-"},
  };
  for (const auto& [id, mask] : kFormats) {
    core::ByteWriter w;
    w.u16le(static_cast<std::uint16_t>(id));
    const std::size_t n = std::strlen(mask);
    // A BIFF5 format has a one-byte length followed by single-byte characters, unlike the two-byte
    // length and option byte of WriteFORMATs.
    w.u8(static_cast<std::uint8_t>(n));
    w.raw_string(mask);
    WriteRecordData(BIFFRECID_FORMAT, static_cast<int>(w.size()), w.data().data());
  }
  // XFs 0 to 14 are style XFs, XF 15 is the default cell format that BIFF5XF returns, and XFs 16
  // to 20 serve the number styles below. A BIFF5 XF has 16 bytes, not 20.
  for (int i = 0; i < 21; ++i) {
    std::uint8_t b[16] = {0, 0, 0, 0, 0xF5, 0xFF, 0x20, 0xF4, 0xC0, 0x20, 0, 0, 0, 0, 0, 0};
    if (i == 0) b[7] = 0;
    if (i >= 1 && i <= 2) b[0] = 1;
    if (i >= 3 && i <= 4) b[0] = 2;
    // The type word changes from 0xFFF5, a locked style XF with parent 0xFFF, to 0x0001, a locked
    // cell XF whose parent is XF 0.
    if (i == 15) {
      b[4] = 0x01;
      b[5] = 0x00;
      b[7] = 0;
    }
    if (i >= 16) {
      // Number formats 43, 41, 44, 42 and 9 for XFs 16 to 20. The order has to match kStyles,
      // which ties a style to the XF at that position.
      static const std::uint8_t kFmt[] = {0x2B, 0x29, 0x2C, 0x2A, 0x09};
      b[0] = 1;
      b[2] = kFmt[i - 16];
      b[7] = 0xF8;
    }
    WriteRecordData(BIFFRECID_XF, 16, b);
  }
  // The first two bytes are the XF index with the built-in bit 0x8000, then come the built-in
  // style number and the level. {0x10, 0x80, 0x03, 0xFF} therefore puts built-in style 3 on XF 16,
  // which uses number format 43.
  static const std::uint8_t kStyles[6][4] = {{0x10, 0x80, 0x03, 0xFF}, {0x11, 0x80, 0x06, 0xFF},
                                             {0x12, 0x80, 0x04, 0xFF}, {0x13, 0x80, 0x07, 0xFF},
                                             {0x00, 0x80, 0x00, 0xFF}, {0x14, 0x80, 0x05, 0xFF}};
  for (const auto& s : kStyles) WriteRecordData(BIFFRECID_STYLE, 4, s);
}

namespace {

// Ignores case for ASCII letters only: "Arial" equals "ARIAL", while other letters have to match
// exactly. The test against 0x80 also keeps the argument of tolower in its permitted range.
bool SameName(const std::u16string& A, const std::u16string& B) {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char16_t X, char16_t Y) {
           return (X < 0x80 ? std::tolower(X) : X) == (Y < 0x80 ? std::tolower(Y) : Y);
         });
}

// %g drops trailing zeros, so a size of 11 reads "11" and 10.5 reads "10.5".
std::u16string Number(double V) { return core::utf8_to_utf16(core::format("%g", V)); }

// "A, B and C".
std::u16string Listed(const std::vector<std::u16string>& Items) {
  std::u16string out;
  for (std::size_t i = 0; i < Items.size(); ++i)
    out += (i == 0 ? u"" : i + 1 == Items.size() ? u" and " : u", ") + Items[i];
  return out;
}

}  // namespace

// Tells whether a style would look the same as the default cell format once written, so that
// BIFF5XF counts only formats that really lose something. The answer is worked out once per style
// and kept in ShowsAsDefault_: -1 unknown, 0 different, 1 same.
bool TXLSWriteXLS::ShowsAsDefault(int Style) {
  const wb::TXc12XFs& xfs = *Manager_.StyleSheet->XFs;
  // XF 15 of the file layout is the default cell format; a format past the list has nothing to lose.
  if (Style <= 0 || XFIndex(Style) == 15 || Style >= xfs.Count()) return true;
  // A different number of XFs discards the kept answers and also gives the vector its first size.
  if (ShowsAsDefault_.size() != static_cast<std::size_t>(xfs.Count()))
    ShowsAsDefault_.assign(static_cast<std::size_t>(xfs.Count()), -1);
  std::int8_t& known = ShowsAsDefault_[static_cast<std::size_t>(Style)];
  if (known < 0) {
    const wb::TXc12XF* xf = xfs.GetItem(Style);
    const wb::TXc12XF* def = xfs.GetItem(FreshStyles_ ? 0 : 16);
    // What the BIFF8 XF would carry, the font index aside, and the look of the font.
    std::uint8_t a[20], b[20];
    XFBody(xf, false, a);
    XFBody(def, false, b);
    const wb::TXc12Font* fa = xf && xf->GetFont() ? xf->GetFont() : Manager_.StyleSheet->Fonts->GetItem(0);
    const wb::TXc12Font* fb = DefaultFont();
    // Fonts are compared by look, not by index, since two entries of the font list may be
    // identical. If just one of the two is null, the formats count as different.
    bool sameFont = fa == fb;
    if (!sameFont && fa && fb)
      sameFont = SameName(fa->GetName(), fb->GetName()) &&
                 std::lround(fa->GetSize() * 20) == std::lround(fb->GetSize() * 20) &&
                 fa->GetStyle() == fb->GetStyle() && fa->GetUnderline() == fb->GetUnderline() &&
                 fa->GetSubSuperscript() == fb->GetSubSuperscript() &&
                 ColorToPaletteIndex(fa->GetColor(), 0) == ColorToPaletteIndex(fb->GetColor(), 0);
    // Starts at byte 2 to leave out the font index; the remaining 18 bytes cover number format,
    // protection, alignment, borders and fill.
    known = sameFont && std::memcmp(a + 2, b + 2, 18) == 0 ? 1 : 0;
  }
  return known == 1;
}

// The result is 15 on every path, as the fixed block has one cell format. The rest collects, for
// WarnBIFF5Formats, what that costs. Kind is 0 for cells, 1 for rows and 2 for columns, and Count
// is how many of them this call stands for.
std::uint16_t TXLSWriteXLS::BIFF5XF(int Style, int Kind, int Count, const std::function<std::u16string()>& Where) {
  if (ShowsAsDefault(Style)) return 15;
  TLostFormats& l = LostFormats_;
  // Where is called only for the first five places of a kind, so no text is built for places the
  // warning will not name. Listed adds up the cells, rows or columns those places cover.
  if (l.First[Kind].size() < 5) {
    l.First[Kind].push_back(Where());
    l.Listed[Kind] += Count;
  }
  l.Count[Kind] += Count;
  const wb::TXc12XFs& xfs = *Manager_.StyleSheet->XFs;
  if (l.Noted.size() != static_cast<std::size_t>(xfs.Count()))
    l.Noted.assign(static_cast<std::size_t>(xfs.Count()), false);
  // Count has already been raised here, so repeated uses of a style are still counted; only the
  // naming of its font and number format happens once.
  if (l.Noted[static_cast<std::size_t>(Style)]) return 15;
  l.Noted[static_cast<std::size_t>(Style)] = true;
  // The font and number format the format uses where they are not the default's, each named once.
  const wb::TXc12XF* xf = xfs.GetItem(Style);
  const wb::TXc12XF* def = xfs.GetItem(FreshStyles_ ? 0 : 16);
  if (!xf) return 15;
  auto note = [](std::vector<std::u16string>& List, const std::u16string& Name) {
    if (std::find(List.begin(), List.end(), Name) == List.end()) List.push_back(Name);
  };
  const wb::TXc12Font* f = xf->GetFont();
  const wb::TXc12Font* d = def ? def->GetFont() : nullptr;
  if (f && f != d) {
    std::u16string name = u"\"" + f->GetName() + u"\" " + Number(f->GetSize());
    // A different font object alone is not enough: it is named only if its look differs from the
    // default's too. A struck-out 11-point Arial is listed as "Arial" 11 struck out, with the name
    // in quotes.
    if (!d || !SameName(f->GetName(), d->GetName()) || f->GetSize() != d->GetSize() || f->GetStyle() != d->GetStyle() ||
        f->GetUnderline() != d->GetUnderline() || f->GetSubSuperscript() != d->GetSubSuperscript() ||
        ColorToPaletteIndex(f->GetColor(), 0) != ColorToPaletteIndex(d->GetColor(), 0)) {
      const auto style = f->GetStyle();
      if (style & wb::FontStyleBit(wb::xfsBold)) name += u" bold";
      if (style & wb::FontStyleBit(wb::xfsItalic)) name += u" italic";
      if (style & wb::FontStyleBit(wb::xfsStrikeOut)) name += u" struck out";
      if (f->GetUnderline() != wb::xulNone) name += u" underlined";
      if (f->GetSubSuperscript() == wb::xssSuperscript) name += u" superscript";
      if (f->GetSubSuperscript() == wb::xssSubscript) name += u" subscript";
      if (!d || ColorToPaletteIndex(f->GetColor(), 0) != ColorToPaletteIndex(d->GetColor(), 0)) name += u" coloured";
      note(l.Fonts, name);
    }
  }
  const wb::TXc12NumberFormat* n = xf->GetNumberFormat();
  const wb::TXc12NumberFormat* dn = def ? def->GetNumberFormat() : nullptr;
  // Compared by index, with a missing default format taken as 0. A format without a mask is named
  // by its index, for example "number 14".
  if (n && n->Index != (dn ? dn->Index : 0))
    note(l.NumberFormats,
         n->GetMask().empty() ? u"number " + core::u16(std::to_string(n->Index)) : u"\"" + n->GetMask() + u"\"");
  return 15;
}

// Turns what BIFF5XF collected into one warning for the current sheet. It has to run while Sheet_
// is still the sheet the formats came from, because the text takes its name from there.
void TXLSWriteXLS::WarnBIFF5Formats() {
  const TLostFormats l = std::move(LostFormats_);
  // Moving does not clear the plain counters, so the reset is needed to keep one sheet's losses
  // out of the next sheet's warning.
  LostFormats_ = {};
  static const char16_t* const kOne[] = {u"cell ", u"row ", u"column "};
  static const char16_t* const kMany[] = {u"cells ", u"rows ", u"columns "};
  std::vector<std::u16string> parts;
  int total = 0;
  for (int k = 0; k < 3; ++k) {
    if (l.Count[k] == 0) continue;
    total += l.Count[k];
    std::u16string part = l.Count[k] == 1 ? kOne[k] : kMany[k];
    for (std::size_t i = 0; i < l.First[k].size(); ++i) part += (i == 0 ? u"" : u", ") + l.First[k][i];
    // Counts cells, rows or columns, not places: with Count 12 and the listed places covering 5,
    // the text ends in "and 7 more".
    if (l.Count[k] > l.Listed[k]) part += u" and " + core::u16(std::to_string(l.Count[k] - l.Listed[k])) + u" more";
    parts.push_back(part);
  }
  if (parts.empty()) return;
  std::u16string what = std::u16string(u"The .xls save in BIFF5 leaves out the ") +
                        (total == 1 ? u"format" : u"formats") + u" of " + Listed(parts) + u" of sheet \"" +
                        Sheet_->Name + u"\"";
  // The first ten of each, the others counted.
  auto first = [](std::vector<std::u16string> Items) {
    // With 13 fonts the first ten stay and "3 more" becomes the eleventh item, which Listed then
    // joins with "and".
    if (Items.size() > 10) {
      const std::size_t more = Items.size() - 10;
      Items.resize(10);
      Items.push_back(core::u16(std::to_string(more)) + u" more");
    }
    return Listed(Items);
  };
  std::vector<std::u16string> with;
  if (!l.Fonts.empty()) with.push_back((l.Fonts.size() == 1 ? u"the font " : u"the fonts ") + first(l.Fonts));
  if (!l.NumberFormats.empty())
    with.push_back((l.NumberFormats.size() == 1 ? u"the number format " : u"the number formats ") +
                   first(l.NumberFormats));
  if (!with.empty()) what += u", with " + Listed(with);
  SaveWarning(what + u": a BIFF5 save writes every cell in one fixed format");
}

// ---------------------------------------------------------------------------------------------
// Shared strings

namespace {

// SST and its CONTINUE pieces, each record built whole and then written to the stream (the table
// of a large workbook is never held twice): a string header never splits, 16-bit characters never
// split, and each continued piece of characters starts with its option byte.
class SSTBuilder {
public:
  explicit SSTBuilder(TXLSStream& Stream) : Stream_(Stream) {}

  void Begin() { Start(BIFFRECID_SST); }
  // Closes the current piece and opens a CONTINUE record with full room. Strings may carry on
  // there, but only Chars adds the option byte that split characters need.
  void Next() {
    Flush();
    Start(BIFFRECID_CONTINUE);
  }
  void End() { Flush(); }
  // Does not check the room: the caller has to make sure N bytes fit, otherwise Room_ goes
  // negative and the record passes the limit.
  void Put(const void* P, int N) {
    const auto* p = static_cast<const std::uint8_t*>(P);
    Record_.insert(Record_.end(), p, p + N);
    Room_ -= N;
  }
  void U8(std::uint8_t V) { Put(&V, 1); }
  void U16(std::uint16_t V) {
    std::uint8_t b[2];
    core::store_le16(b, V);
    Put(b, 2);
  }
  // Len is in bytes. With 11 bytes of room and 20 bytes of wide text, 10 go into this piece, the
  // odd byte stays unused, and the next piece starts with option byte 1 followed by the other 10.
  // No room at all simply moves the text on to the next piece.
  void Chars(const std::uint8_t* P, int Len, bool Wide) {
    while (Len > Room_) {
      int n = Room_;
      if (Wide && (n & 1)) --n;
      Put(P, n);
      P += n;
      Len -= n;
      Next();
      U8(Wide ? 1 : 0);
    }
    Put(P, Len);
  }
  int Room() const { return Room_; }
  // Absolute stream position of the next byte, and its offset from the current piece's header.
  int StreamPos() { return Stream_.Position() + PieceOffset(); }
  // Record_ begins with the four header bytes, so the first string, behind the eight bytes of
  // counts, has offset 12.
  int PieceOffset() const { return static_cast<int>(Record_.size()); }

private:
  // The length in the header stays 0 until Flush, since it is not known before the piece is
  // complete.
  void Start(std::uint16_t Id) {
    Record_.assign(4, 0);
    core::store_le16(Record_.data(), Id);
    Room_ = kPiece;
  }
  void Flush() {
    // Room used, not record size: the four header bytes do not belong in the length.
    core::store_le16(Record_.data() + 2, static_cast<std::uint16_t>(kPiece - Room_));
    Stream_.WriteRaw(Record_.data(), static_cast<int>(Record_.size()));
  }

  TXLSStream& Stream_;
  std::vector<std::uint8_t> Record_;  // the record being built, its header included
  int Room_ = kPiece;
};

}  // namespace

void TXLSWriteXLS::WriteSST() {
  const wb::TXc12DataSST& sst = *Manager_.SST;
  const int own = sst.Count();
  const int n = own + static_cast<int>(LongTextList_.size());
  // The long texts follow the table's own strings, so long text j has index LongTextBase_ + j.
  // They have to be collected before this call to be counted and written.
  LongTextBase_ = own;
  // Strings per EXTSST bucket, at least 8. For 10000 strings it is 9 + 1 = 10, giving 1000
  // buckets. The formula keeps the buckets to 1027 at most, so the index takes no more than 2 + 8
  // * 1027 = 8218 bytes and fits one record.
  const int perBucket = n / 1027 < 7 ? 8 : n / 1027 + 1;
  std::vector<std::pair<std::uint32_t, std::uint16_t>> buckets;
  SSTBuilder b(*Stream_);
  b.Begin();
  std::uint8_t counts[8];
  core::store_le32(counts, static_cast<std::uint32_t>(n));
  core::store_le32(counts + 4, static_cast<std::uint32_t>(n));
  b.Put(counts, 8);
  std::vector<std::uint8_t> wide;
  for (int i = 0; i < n; ++i) {
    // A string header takes at most five bytes here, so more than 15 left means it cannot split.
    // The move to a new piece has to come before the bucket is noted, or its position would point
    // at the end of the old piece.
    if (b.Room() <= 15) b.Next();
    if (i % perBucket == 0)
      buckets.emplace_back(static_cast<std::uint32_t>(b.StreamPos()), static_cast<std::uint16_t>(b.PieceOffset()));
    if (i >= own) {
      const std::u16string& text = LongTextList_[static_cast<std::size_t>(i - own)];
      wide.resize(2 * text.size());
      for (std::size_t k = 0; k < text.size(); ++k) core::store_le16(wide.data() + 2 * k, text[k]);
      b.U16(static_cast<std::uint16_t>(text.size()));
      b.U8(1);
      b.Chars(wide.data(), static_cast<int>(wide.size()), true);
      continue;
    }
    const wb::TXc12SSTString* rec = sst.GetItems(i);
    // A missing entry is written as an empty string, because cells refer to strings by position.
    if (!rec) {
      b.U16(0);
      b.U8(0);
      continue;
    }
    const int count = wb::TXc12DataSST::GetCharCount(rec);
    const std::uint8_t kind = wb::TXc12DataSST::GetKind(rec);
    const bool is16 = (kind & 1) != 0;
    const int runs = wb::TXc12DataSST::GetFontRunCount(rec);
    // The phonetic block is not kept by the model: only characters and runs are written.
    b.U16(static_cast<std::uint16_t>(count));
    // Bit 0 marks 16-bit characters and bit 3 (8) says that formatting runs follow; the run count
    // is present only with that bit.
    b.U8(static_cast<std::uint8_t>((is16 ? 1 : 0) | (runs > 0 ? 8 : 0)));
    if (runs > 0) b.U16(static_cast<std::uint16_t>(runs));
    b.Chars(wb::TXc12DataSST::GetTextPtr(rec), is16 ? 2 * count : count, is16);
    for (int r = 0; r < runs; ++r) {
      // A run is four bytes and has to stay whole within a piece. No option byte follows the
      // break, as these are not characters.
      if (b.Room() < 4) b.Next();
      const wb::TXc12FontRun run = wb::TXc12DataSST::GetFontRun(rec, r);
      b.U16(static_cast<std::uint16_t>(run.Index));
      // Fonts go through FontIndex, so WriteFONTs must have run. A run without a font takes FONT
      // 0.
      b.U16(run.Font ? FontIndex(run.Font->Index) : 0);
    }
  }
  // The last piece is still in memory until now; it has to reach the stream before EXTSST is
  // written behind it.
  b.End();

  core::ByteWriter x;
  x.u16le(static_cast<std::uint16_t>(perBucket));
  // A bucket takes eight bytes: the stream position of its first string, that string's offset
  // within its record, and two zero bytes.
  for (const auto& [pos, off] : buckets) {
    x.u32le(pos);
    x.u16le(off);
    x.u16le(0);
  }
  WriteRecordData(BIFFRECID_EXTSST, static_cast<int>(x.size()), x.data().data());
}

}  // namespace biff
