// The text side of a page: font selection, text operators, measuring, text at a position, links
// made of addresses found in text, and underline and strike-out bars.
#include <cmath>

#include "core/codepage.h"
#include "core/unicode.h"
#include "pdf/document.h"
#include "pdf/errors.h"
#include "pdf/fonts.h"
#include "pdf/page.h"

namespace pdf {
namespace {

double Radians(double degrees) { return degrees * M_PI / 180.0; }

// True for a UTF-16 unit that WinAnsi cannot hold. Such text goes through the two-byte font as
// glyph numbers (FontMode 1); the rest is written as single bytes (FontMode 0).
bool Mode16(char16_t c) { return !IsWinAnsiChar(c); }

// The code point at text[i] and the number of UTF-16 units it takes: a surrogate pair is one
// character beyond the BMP; a lone surrogate stands for itself.
char32_t CodePointAt(std::u16string_view text, std::size_t i, std::size_t& units) {
  const char16_t c = text[i];
  if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
    units = 2;
    // Each surrogate carries ten bits above its base. For D83D DE00 the high half gives 0x3D << 10
    // = 0xF400 and the low half 0x200, so the sum with 0x10000 is 0x1F600.
    return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
  }
  units = 1;
  return c;
}

}  // namespace

// Null when no font is selected or the selected one is not a TPDFTextFont, which is why Font8 and
// Font16 test it before reuse.
TPDFTextFont* TPDFPage::Selected() const { return dynamic_cast<TPDFTextFont*>(SelectedFont); }

// Finds the one-byte font for measuring. Unlike SelectFont it writes no operator and leaves
// FontMode alone, so a width can be asked for without changing the page content. The selected font
// is reused only while it still matches the name and style and is not the two-byte one.
TPDFTextFont* TPDFPage::Font8() {
  if (FontChanged || FontMode == 1 || !Selected()) return GetFont(document_, FontName, FontStyle, false);
  return Selected();
}

TPDFTextFont* TPDFPage::Font16() {
  if (FontChanged || FontMode == 0 || !Selected()) return GetFont(document_, FontName, FontStyle, true);
  return Selected();
}

// Writes the font operator only when the font, its style or the mode differs from what the content
// stream already has. The size given to Tf is always 1: the real size sits in the matrix of
// SetTextMatrix, so distances in text space are counted in ems.
void TPDFPage::SelectFont(bool unicode) {
  const int mode = unicode ? 1 : 0;
  if (!FontChanged && FontMode == mode && SelectedFont) return;
  BeginText();
  UsesText = true;
  TPDFTextFont* font = GetFont(document_, FontName, FontStyle, unicode);
  AddFont(font);
  Line("/" + font->ResourceName + " 1 Tf");
  font->Referenced = true;
  SelectedFont = font;
  FontChanged = false;
  FontMode = mode;
  FontDepth = StateDepth();
}

// Places the text origin, in points, and scales by FontSize because the font itself is selected at
// size 1. At size 12 an angle of 0 gives 12 0 0 12 x y, and 90 degrees gives 0 12 -12 0 x y. The
// position and angle are kept because DrawTextDecoration draws its bars from them.
void TPDFPage::SetTextMatrix(double x, double y, double angle) {
  BeginText();
  const double a = Radians(angle);
  const double c = std::cos(a) * FontSize, s = std::sin(a) * FontSize;
  Operation({c, s, -s, c, x, y}, "Tm");
  TextX = x;
  TextY = y;
  TextAngle = angle;
}

void TPDFPage::SetCharacterSpacing(double x) { SetCharSpacingPt(x / scale_); }

void TPDFPage::SetCharSpacingPt(double x) {
  // The field mirrors the last Tc written, so an equal value needs no operator. Writing Tc
  // elsewhere without updating the field would make this test skip a needed change.
  if (x == CharacterSpacing) return;
  BeginText();
  Operation({x}, "Tc");
  CharacterSpacing = x;
}

void TPDFPage::SetWordSpacing(double x) {
  x /= scale_;
  if (x == WordSpacing) return;
  BeginText();
  Operation({x}, "Tw");
  WordSpacing = x;
}

void TPDFPage::SetHorizontalScaling(double percent) {
  if (percent == HorizontalScaling) return;
  BeginText();
  Operation({percent}, "Tz");
  HorizontalScaling = percent;
}

std::u16string TPDFPage::ConvertText(std::string_view text) const {
  const int cp = CharsetToCodePage(FontCharset);
  std::u16string out;
  if (core::codepage_supported(cp)) out = core::codepage_to_utf16(cp, text);
  // An unsupported code page leaves the result empty, so it raises the same exception as a
  // conversion that yields nothing.
  if (out.empty()) throw TPDFException("Cannot convert text to unicode");
  return out;
}

// ---------------------------------------------------------------- showing
TPDFTextFont* TPDFPage::SelectWinAnsiFont(std::string& text) {
  SelectFont(false);
  TPDFTextFont* font = Selected();
  // An embedded font has no glyph for the no-break space: it shows as a plain one.
  if (!font->Standard)
    for (char& c : text)
      if (static_cast<unsigned char>(c) == 0xA0) c = ' ';
  // Marked after the replacement above, so that the font records the characters really shown.
  font->MarkUsed(text);
  return font;
}

// Shows single-byte text at the current matrix. Control bytes become spaces first; with a non-zero
// charset the bytes are converted and take the UTF-16 path.
void TPDFPage::ShowText(std::string_view in) {
  std::string text(in);
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  UsesText = true;
  if (FontCharset != 0) {
    ShowTextW(ConvertText(text));
    // ShowTextW has drawn any underline or strike-out bars by now; going on would show the text
    // and the bars twice.
    return;
  }
  SelectWinAnsiFont(text);
  Line("(" + EscapeLiteral(text) + ") Tj");
  if (FontStyle & (fsUnderline | fsStrikeOut)) DrawTextDecoration(TextWidthPt(text));
}

// Shows UTF-16 text as a series of runs, each in one font mode. A Latin letter, a Cyrillic one and
// another Latin letter become three Tj operators with a font change between them.
void TPDFPage::ShowTextW(std::u16string_view in) {
  if (in.empty()) return;
  std::u16string text(in);
  for (char16_t& c : text)
    if (c == 0xA0) c = 0x20;
  UsesText = true;
  // Sets FontMode from the first character, so the loop's first comparison does not see a mode
  // left by earlier text.
  SelectFont(Mode16(text[0]));
  std::string run;
  // Writes the collected run in the form its mode needs: hex glyph numbers for the two-byte font,
  // an escaped literal for the one-byte font.
  const auto flush = [&] {
    if (run.empty()) return;
    if (FontMode == 1) {
      Line("<" + run + "> Tj");
    } else {
      Selected()->MarkUsed(run);
      Line("(" + EscapeLiteral(run) + ") Tj");
    }
    run.clear();
  };
  for (std::size_t i = 0, units = 1; i < text.size(); i += units) {
    const char32_t c = CodePointAt(text, i, units);
    const int mode = Mode16(text[i]) ? 1 : 0;
    if (mode != FontMode) {
      // The run must go out before the font changes, since its codes have a meaning only in the
      // font they were collected for.
      flush();
      SelectFont(mode == 1);
    }
    if (mode == 1) run += HexOfWord(Selected()->TTFData->GlyphOf(c));
    else run.push_back(static_cast<char>(UnicodeToWinAnsi(text[i])));
  }
  flush();
  if (FontStyle & (fsUnderline | fsStrikeOut)) DrawTextDecoration(TextWidthPtW(text));
}

// Shows each character with its own Tj and then moves by its advance. Td counts from the start of
// the current line, not from the end of the shown glyph, so the advance alone decides where the
// next character lands. Advances are in ems; a character without one uses the font's own width, so
// 500 units become 0.5.
void TPDFPage::ShowTextAdvances(std::string_view in, const std::vector<double>& advances) {
  if (in.empty()) return;
  UsesText = true;
  // Earlier scaling or spacing would distort glyphs placed by explicit advances. The three resets
  // stay in force for later text.
  SetHorizontalScaling(100);
  SetWordSpacing(0);
  SetCharacterSpacing(0);
  std::string text(in);
  if (FontCharset != 0) {
    ShowTextAdvancesW(ConvertText(text), advances);
    return;
  }
  TPDFTextFont* font = SelectWinAnsiFont(text);
  double sum = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const double adv = i < advances.size() ? advances[i] : font->CharWidth(static_cast<std::uint8_t>(text[i])) / 1000.0;
    sum += adv;
    Line("(" + EscapeLiteral(text.substr(i, 1)) + ") Tj " + FormatReal(adv) + " 0 Td");
  }
  // The sum is in ems, so the font size turns it into points for the bars.
  if (FontStyle & (fsUnderline | fsStrikeOut)) DrawTextDecoration(sum * FontSize);
}

void TPDFPage::ShowTextAdvancesW(std::u16string_view in, const std::vector<double>& advances) {
  if (in.empty()) return;
  SetWordSpacing(0);
  // Text without a no-break space, which is most text, is shown as it comes.
  if (in.find(char16_t{0xA0}) == std::u16string_view::npos) {
    ShowRunsW(in, advances, nullptr);
    return;
  }
  std::u16string text(in);
  for (char16_t& c : text)
    if (c == 0xA0) c = 0x20;
  ShowRunsW(text, advances, nullptr);
}

void TPDFPage::ShowRunsW(std::u16string_view text, const std::vector<double>& advances,
                         const std::vector<std::uint16_t>* glyphs) {
  UsesText = true;
  // With glyph numbers the text is not read at all; ShowGlyphs passes it empty, and the mode is
  // fixed to two-byte.
  const std::size_t n = glyphs ? glyphs->size() : text.size();
  const double scaling = HorizontalScaling;
  double total = 0;
  std::size_t i = 0;
  std::string run;
  while (i < n) {
    const int mode = glyphs ? 1 : (Mode16(text[i]) ? 1 : 0);
    SelectFont(mode == 1);
    TPDFTextFont* font = Selected();
    // For the current run, r sums the natural widths, s the wanted advances and k counts the
    // characters, all restarted for each run.
    double r = 0, s = 0;
    int k = 0;
    run.clear();
    bool spaced = false;
    while (i < n && (glyphs || (Mode16(text[i]) ? 1 : 0) == mode)) {
      double w;
      std::size_t units = 1;
      if (glyphs) {
        const std::uint16_t g = (*glyphs)[i];
        // Records the glyph as used on its entry when FindGlyph has one, otherwise by its number.
        if (TTTFData::Entry* e = font->TTFData->FindGlyph(g)) e->Used = true;
        else font->TTFData->MarkGlyphUsed(g);
        w = font->TTFData->WidthOfGlyph(g);
        AppendHexOfWord(run, g);
      } else if (mode == 0) {
        std::uint8_t b = UnicodeToWinAnsi(text[i]);
        if (b < 0x20) b = ' ';
        font->MarkUsedChar(b);
        w = font->CharWidth(b);
        run.push_back(static_cast<char>(b));
      } else {
        // A pair of surrogates is one glyph, advanced by what both units were given.
        const char32_t c = CodePointAt(text, i, units);
        w = font->TTFData->WidthOf(c);
        AppendHexOfWord(run, font->TTFData->GlyphOf(c));
      }
      // Font widths are thousandths of an em. The scaling makes them comparable with the advances:
      // 500 units at 80 percent become 0.4.
      w /= 1000;
      if (scaling != 100) w *= scaling / 100;
      double adv = i < advances.size() ? advances[i] : w;
      // A pair's second unit adds its own advance, or nothing if the list ends between the two.
      if (units == 2 && i < advances.size()) adv += i + 1 < advances.size() ? advances[i + 1] : 0;
      total += adv;
      i += units;
      // A difference of up to a tenth of an em is spread over the run by character spacing.
      if (std::fabs(w - adv) <= 0.1) {
        r += w;
        s += adv;
        ++k;
        continue;
      }
      // The average is taken before the outlying character joins the sums, so its large difference
      // does not shift the others. With k at 0 it stands alone, and no spacing is needed because
      // Td fixes what comes next.
      if (k > 0) SetCharSpacingPt((s - r) / k);
      spaced = true;
      s += adv;
      ++k;
      break;
    }
    // Covers runs ended by a mode change or by the end of the text, where no outlier has set the
    // spacing.
    if (!spaced && k > 0) SetCharSpacingPt((s - r) / k);
    if (!run.empty()) {
      if (mode == 1) {
        // The run is appended straight to the content and Line closes the operator, which avoids
        // joining temporary strings.
        content_.push_back('<');
        content_.append(run);
        Line("> Tj");
      } else {
        content_.push_back('(');
        AppendEscapedLiteral(content_, run);
        Line(") Tj");
      }
    }
    // Moves from the start of this run to the start of the next by the full sum of advances,
    // whatever the glyphs themselves covered. The last run has nothing after it to place.
    if (i < n) Operation({s, 0}, "Td");
  }
  if (FontStyle & (fsUnderline | fsStrikeOut)) DrawTextDecoration(total * FontSize);
}

// Shows glyphs by number through the two-byte font. A standard font ends the call before TTFData
// is used. With advances the work goes to ShowRunsW; without them one Tj holds all glyphs, and the
// width is summed only for the bars.
void TPDFPage::ShowGlyphs(const std::vector<std::uint16_t>& glyphs, const std::vector<double>* advances) {
  if (glyphs.empty()) return;
  SelectFont(true);
  TPDFTextFont* font = Selected();
  if (font->Standard) return;
  if (advances) {
    ShowRunsW(u"", *advances, &glyphs);
    return;
  }
  std::string hex;
  double sum = 0;
  int blanks = 0;
  for (std::uint16_t g : glyphs) {
    TTTFData::Entry* e = font->TTFData->FindGlyph(g);
    if (e) {
      e->Used = true;
      // Blanks are recognised by the character code of the glyph's entry, and are counted so that
      // word spacing can widen the bars.
      if (e->Code == 0x20) ++blanks;
    } else {
      font->TTFData->MarkGlyphUsed(g);
    }
    sum += font->TTFData->WidthOfGlyph(g);
    hex += HexOfWord(g);
  }
  Line("<" + hex + "> Tj");
  if (FontStyle & (fsUnderline | fsStrikeOut)) {
    double w = sum * FontSize / 1000;
    if (HorizontalScaling != 100) w *= HorizontalScaling / 100;
    if (WordSpacing > 0) w += WordSpacing * blanks;
    if (CharacterSpacing > 0) w += CharacterSpacing * static_cast<double>(glyphs.size());
    DrawTextDecoration(w);
  }
}

void TPDFPage::TextAtPt(double x, double y, double angle, std::string_view text) {
  SetTextMatrix(x, y, angle);
  ShowText(text);
}

void TPDFPage::TextAtPtW(double x, double y, double angle, std::u16string_view text) {
  SetTextMatrix(x, y, angle);
  ShowTextW(text);
}

void TPDFPage::TextAdvancesAtPt(double x, double y, double angle, std::string_view text,
                                const std::vector<double>& advances) {
  SetTextMatrix(x, y, angle);
  ShowTextAdvances(text, advances);
}

void TPDFPage::TextAdvancesAtPtW(double x, double y, double angle, std::u16string_view text,
                                 const std::vector<double>& advances) {
  SetTextMatrix(x, y, angle);
  ShowTextAdvancesW(text, advances);
}

void TPDFPage::GlyphsAtPt(double x, double y, double angle, const std::vector<std::uint16_t>& glyphs,
                          const std::vector<double>* advances) {
  SetTextMatrix(x, y, angle);
  ShowGlyphs(glyphs, advances);
}

// ---------------------------------------------------------------- measuring
double TPDFPage::TextWidthPt(std::string_view text) {
  if (text.empty() || HorizontalScaling <= 0) return 0;
  // Other charsets are measured as the UTF-16 text that ShowText would show.
  if (FontCharset != 0) return TextWidthPtW(ConvertText(text));
  TPDFTextFont* font = Font8();
  double sum = 0;
  int chars = 0, blanks = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool last = i + 1 == text.size();
    const int w = font->CharWidth(static_cast<std::uint8_t>(text[i]));
    sum += w;
    // A final character of zero width does not count for character spacing, nor a final blank for
    // word spacing. In "a b " only the first blank is counted.
    if (!(last && w == 0)) ++chars;
    if (text[i] == ' ' && !last) ++blanks;
  }
  return SpacedWidthPt(sum, chars, blanks);
}

// Turns a sum of font units into points with the spacing added. With 2000 units at size 12 and 50
// percent scaling the width is 12; word spacing 2 for one blank and character spacing 1 for four
// characters make it 18.
double TPDFPage::SpacedWidthPt(double units, int chars, int blanks) const {
  double result = units * FontSize / 1000;
  if (HorizontalScaling != 100) result *= HorizontalScaling / 100;
  if (WordSpacing > 0) result += WordSpacing * blanks;
  if (CharacterSpacing > 0) result += CharacterSpacing * chars;
  return result;
}

double TPDFPage::TextWidthPtW(std::u16string_view text) {
  if (text.empty() || HorizontalScaling <= 0) return 0;
  // Each font is looked up when the first character needs it, so plain WinAnsi text does not ask
  // for the two-byte font.
  TPDFTextFont* f8 = nullptr;
  TPDFTextFont* f16 = nullptr;
  double sum = 0;
  int chars = 0, blanks = 0;
  for (std::size_t i = 0, units = 1; i < text.size(); i += units) {
    const char32_t c = text[i] == 0xA0 ? U' ' : CodePointAt(text, i, units);
    const bool last = i + units == text.size();
    int w;
    // The range test must come before the cast, which would cut U+10041 down to 0x41 and measure
    // it as the letter A.
    if (c < 0x10000 && IsWinAnsiChar(static_cast<char16_t>(c))) {
      if (!f8) f8 = Font8();
      w = f8->CharWidth(UnicodeToWinAnsi(static_cast<char16_t>(c)));
      if (c == 0x20 && !last) ++blanks;
    } else {
      if (!f16) f16 = Font16();
      w = f16->TTFData->WidthOf(c);
    }
    sum += w;
    if (!(last && w == 0)) ++chars;
  }
  return SpacedWidthPt(sum, chars, blanks);
}

// The distance in points from the caller's y down to the baseline. It is 0 when baseline_ is set,
// since y then already names the baseline. After a font change the new font is looked up, so the
// old one's ascent is not used.
double TPDFPage::TextAscent() {
  if (baseline_) return 0;
  TPDFTextFont* font = FontChanged ? nullptr : Selected();
  if (font == nullptr) font = GetFont(document_, FontName, FontStyle, false);
  return font->GetAscent() * FontSize / 1000;
}

// ---------------------------------------------------------------- at a position
namespace {

// Converts advances from page units to ems: with scale 2 and size 12, an advance of 24 is 12
// points or 1 em. A size of 0 gives 0 instead of dividing by it.
std::vector<double> EmAdvances(const std::vector<float>& advances, double scale, double size) {
  std::vector<double> em;
  em.reserve(advances.size());
  for (float a : advances) em.push_back(size == 0 ? 0 : a / scale / size);
  return em;
}

// Keeps exactly one byte per UTF-16 unit, so positions found in the result also index the original
// text and its advances.
std::string LowBytes(std::u16string_view text) {
  std::string s;
  for (char16_t c : text) s.push_back(static_cast<char>(c & 0xFF));
  return s;
}

constexpr std::string_view kLinkPrefixes[3] = {"http://", "ftp://", "mailto:"};

// Whether the low bytes of the text hold a prefix MakeLinks looks for, in any case: most text
// holds none and is answered without the copies MakeLinks makes.
template <typename Char>
bool MayHoldLink(std::basic_string_view<Char> text) {
  for (std::string_view p : kLinkPrefixes)
    for (std::size_t at = 0; at + p.size() <= text.size(); ++at) {
      std::size_t k = 0;
      while (k < p.size() && core::ascii_lower(static_cast<char>(text[at + k] & 0xFF)) == p[k]) ++k;
      if (k == p.size()) return true;
    }
  return false;
}

}  // namespace

void TPDFPage::MakeLinks(double x, double y, double a, const std::string& text, const std::vector<float>* advances,
                         const std::function<double(std::size_t, std::size_t)>& width) {
  if (!document_.AutoCreateURL || IsFormPage) return;
  const std::string low = core::ascii_lower(text);
  bool any = false;
  for (std::string_view p : kLinkPrefixes) any = any || low.find(p) != std::string::npos;
  if (!any) return;
  // Given advances are already in page units and are summed, so the rectangle follows the placed
  // characters; otherwise the caller's function measures the substring.
  auto page_width = [&](std::size_t from, std::size_t count) {
    if (!advances) return width(from, count);
    double sum = 0;
    for (std::size_t i = from; i < from + count && i < advances->size(); ++i) sum += (*advances)[i];
    return sum;
  };
  for (std::string_view prefix : kLinkPrefixes) {
    const std::string p(prefix);
    std::size_t at = 0;
    while ((at = low.find(p, at)) != std::string::npos) {
      if (at == 0 || low[at - 1] == ' ') {
        std::size_t end = low.find(' ', at);
        if (end == std::string::npos) end = low.size();
        const std::string link = text.substr(at, end - at);
        const double w1 = page_width(0, at), w2 = page_width(at, end - at);
        const int left = static_cast<int>(std::trunc(x + w1));
        const int right = static_cast<int>(std::trunc(x + w1 + w2));
        const int top = static_cast<int>(std::trunc(y));
        // With baseline_ set the box reaches up from y by the font size, otherwise down from y by
        // the ascent. At scale 1 and y 100, size 12 gives 88 and an ascent of 9 gives 109.
        const int bottom = baseline_ ? static_cast<int>(std::trunc(y - FontSize * scale_))
                                     : static_cast<int>(std::trunc(y + a * scale_));
        if (document_.OnURLLink) document_.OnURLLink(*this, left, top, right, bottom, link);
      }
      // Steps past the prefix even when it was not taken as a link, so the search always moves on.
      at += p.size();
    }
  }
}

// Turns the caller's point into the baseline origin by moving one ascent at right angles to the
// text. With an ascent of 9, angle 0 lowers py by 9, while 90 degrees raises px by 9. Returns the
// ascent for MakeLinks.
double TPDFPage::TextOriginPt(double x, double y, double angle, double& px, double& py) {
  const double a = TextAscent();
  const double r = Radians(angle);
  px = angle == 0 ? ToPointsX(x) : ToPointsX(x) + std::sin(r) * a;
  py = angle == 0 ? ToPointsY(y) - a : ToPointsY(y) - std::cos(r) * a;
  return a;
}

void TPDFPage::DrawText(double x, double y, double angle, std::string_view text) {
  DrawTextAdvances(x, y, angle, text, nullptr);
}

void TPDFPage::DrawTextW(double x, double y, double angle, std::u16string_view text) {
  DrawTextAdvancesW(x, y, angle, text, nullptr);
}

void TPDFPage::DrawTextAdvances(double x, double y, double angle, std::string_view text,
                                const std::vector<float>* advances) {
  if (text.empty()) return;
  double px = 0, py = 0;
  const double a = TextOriginPt(x, y, angle, px, py);
  if (advances) TextAdvancesAtPt(px, py, angle, text, EmAdvances(*advances, scale_, FontSize));
  else TextAtPt(px, py, angle, text);
  // MakeLinks builds upright rectangles only, so rotated text gets no links.
  if (angle != 0 || !MayHoldLink(text)) return;
  const std::string copy(text);
  MakeLinks(x, y, a, copy, advances,
            [&](std::size_t from, std::size_t count) { return TextWidth(std::string_view(copy).substr(from, count)); });
}

void TPDFPage::DrawTextAdvancesW(double x, double y, double angle, std::u16string_view text,
                                 const std::vector<float>* advances) {
  if (text.empty()) return;
  double px = 0, py = 0;
  const double a = TextOriginPt(x, y, angle, px, py);
  if (advances) TextAdvancesAtPtW(px, py, angle, text, EmAdvances(*advances, scale_, FontSize));
  else TextAtPtW(px, py, angle, text);
  if (angle != 0 || !MayHoldLink(text)) return;
  const std::u16string copy(text);
  // The search runs on the low bytes, but widths are measured on the full UTF-16 copy at the same
  // positions.
  MakeLinks(x, y, a, LowBytes(text), advances, [&](std::size_t from, std::size_t count) {
    return TextWidthW(std::u16string_view(copy).substr(from, count));
  });
}

void TPDFPage::DrawGlyphs(double x, double y, double angle, const std::vector<std::uint16_t>& glyphs,
                          const std::vector<float>* advances) {
  if (glyphs.empty()) return;
  double px = 0, py = 0;
  TextOriginPt(x, y, angle, px, py);
  if (advances) {
    const std::vector<double> em = EmAdvances(*advances, scale_, FontSize);
    GlyphsAtPt(px, py, angle, glyphs, &em);
  } else {
    GlyphsAtPt(px, py, angle, glyphs, nullptr);
  }
}

// ---------------------------------------------------------------- decoration
void TPDFPage::DrawTextDecoration(double width) {
  const bool underline = FontStyle & fsUnderline, strike = FontStyle & fsStrikeOut;
  if (!underline && !strike) return;
  // The bars start at the point and angle kept by the last SetTextMatrix; the width is in points
  // along the baseline.
  const double x = TextX, y = TextY, angle = TextAngle, s = FontSize;
  const double r = Radians(angle);
  if (underline) {
    // At size 20 the bar starts 1 point below the baseline and is 1 point thick, growing
    // downwards.
    if (angle == 0) RectanglePt(x, y - 0.05 * s, width, -0.05 * s);
    else RotatedRectPt(x + 3 * std::sin(r), y - 3 * std::cos(r), width, -0.05 * s, angle);
  }
  if (strike) {
    // The bar lies a quarter of the size above the baseline, 5 points at size 20; for rotated text
    // the same offset is turned with the angle.
    if (angle == 0) RectanglePt(x, y + s / 4, width, 0.05 * s);
    else RotatedRectPt(x - std::sin(r) * s / 4, y + std::cos(r) * s / 4, width, 0.05 * s, angle);
  }
  // The bars are painted as the glyphs are: outlined in mode 1, filled and outlined in mode 2, and
  // filled otherwise.
  if (RenderingMode == 1) Stroke();
  else if (RenderingMode == 2) FillAndStroke();
  else Fill();
}

}  // namespace pdf
