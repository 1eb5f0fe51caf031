// The metafile player's text records: the font chosen for the page from the recorded one, text
// metrics from the drawing layer, and the text records with their alignment, clip and advances.
#include <algorithm>
#include <cmath>
#include <string>

#include "pdf/diacritics.h"
#include "pdf/document.h"
#include "pdf/fonts.h"
#include "pdf/font_provider.h"
#include "pdf/font_queries.h"
#include "pdf/metafile_player_internal.h"

namespace pdf {

namespace {

// With this option each character's advance is a pair of 32-bit values, so ExtTextOut steps 8
// bytes instead of 4 and reads the first of each pair.
constexpr std::uint32_t ETO_PDY = 0x2000;

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

// --- text --------------------------------------------------------------------------------------

gdi::TEXTMETRIC TEMWParser::Metrics() {
  // The measuring font is built on first need and kept. SelectFont deletes and nulls it when the
  // recorded font changes, so the next call here rebuilds it from font_.
  if (measure_font_ == nullptr) {
    measure_font_ = gdi::CreateFontIndirect(&font_);
    gdi::SelectObject(measure_dc_, measure_font_);
  }
  gdi::TEXTMETRIC tm;
  gdi::GetTextMetrics(measure_dc_, &tm);
  return tm;
}

int TEMWParser::MeasureHeight(const char16_t* text) {
  // Called for its side effect: the measuring font must exist and be selected before the extent is
  // taken.
  Metrics();
  gdi::SIZE s;
  gdi::GetTextExtentPoint32(measure_dc_, std::u16string_view(text), &s);
  return s.cy;
}

int TEMWParser::WidthOfA(int lf_width) {
  gdi::LOGFONT lf = font_;
  lf.lfWidth = lf_width;
  // A context of its own leaves measure_dc_ and its selected font alone. It is deleted before the
  // font, so the font is no longer selected when it goes.
  gdi::HDC dc = gdi::CreateCompatibleDC(nullptr);
  gdi::HFONT f = gdi::CreateFontIndirect(&lf);
  gdi::SelectObject(dc, f);
  gdi::SIZE s;
  gdi::GetTextExtentPoint32(dc, std::u16string_view(u"A"), &s);
  gdi::DeleteDC(dc);
  gdi::DeleteObject(f);
  return s.cx;
}

// Sets the page's font, size and horizontal scaling from font_, but only when font_changed_ is
// set. Code that makes the page lose its font, such as a popped clip, has to set that flag, or the
// next text would skip the selection.
void TEMWParser::SelectFontForText() {
  if (!font_changed_) return;
  font_changed_ = false;
  unsigned style = 0;
  if (font_.lfWeight >= 600) style |= fsBold;
  if (font_.lfItalic) style |= fsItalic;
  if (font_.lfUnderline) style |= fsUnderline;
  if (font_.lfStrikeOut) style |= fsStrikeOut;
  std::string face = font_.lfFaceName;
  const std::string upper = Upper(face);
  int charset = font_.lfCharSet;
  bool substituted = false;
  if (upper == "HELVETICA" && charset != 0) substituted = true;
  if (upper == "WINGDINGS") charset = 2;
  const TFontEnumerator& fonts = page_.Document().FontProvider();
  // A face without the wanted charset is replaced further down, but the system default charset
  // gets a second try as DEFAULT_CHARSET first.
  if (!substituted && !FaceHasCharset(fonts, face, charset)) {
    if (charset == SystemDefaultCharset && FaceHasCharset(fonts, face, DEFAULT_CHARSET)) charset = DEFAULT_CHARSET;
    else substituted = true;
  }
  const ReferenceDeviceContext& ref = page_.Document().ReferenceDC();
  double size;
  // A negative height is the character height; otherwise it is the cell height, so the internal
  // leading is taken off. For lfHeight -16 at 96 dots per inch the size is 16 * 72 / 96 = 12
  // points, before the scaling by the transform and the extents.
  if (font_.lfHeight < 0) {
    size = MulDiv(-font_.lfHeight, 72, ref.LogPixelsY);
  } else {
    const gdi::TEXTMETRIC tm = Metrics();
    size = static_cast<double>(tm.tmHeight - tm.tmInternalLeading) * 72 / ref.LogPixelsY;
  }
  size *= std::fabs(M22) * ExtentRatioY();
  if (!substituted) {
    page_.SetActiveFont(face, style, size, 0);
  } else if (upper == "COURIER") {
    page_.SetActiveFont("Courier New", style, size, charset);
  } else if (upper == "TIMES") {
    page_.SetActiveFont("Times New Roman", style, size, charset);
  } else {
    const std::string other = FaceForCharset(fonts, charset);
    if (!other.empty()) page_.SetActiveFont(other, style, size, charset);
    else page_.SetActiveFont("Arial", style, size, 0);
  }
  if (font_.lfWidth != 0) {
    // The scaling compares the letter A at the recorded width with A at width 0, the font's
    // natural width: 8 against 10 gives 80 percent. A natural width of 0 yields 100 instead of a
    // division by zero.
    const int natural = WidthOfA(0);
    page_.SetHorizontalScaling(natural > 0 ? 100.0 * WidthOfA(font_.lfWidth) / natural : 100);
  } else {
    page_.SetHorizontalScaling(100);
  }
}

// On false the caller draws the text unchanged and must ignore both output vectors.
bool TEMWParser::ComposeDiacritics(std::u16string_view text, const std::vector<float>& advances,
                                   std::vector<std::uint16_t>& glyphs, std::vector<float>& glyph_advances) {
  // Most text has no mark at all: that is answered before the font is looked up.
  if (std::none_of(text.begin(), text.end(), [](char16_t c) { return c >= 0x300 && c < 0x370; })) return false;
  const TPDFTextFont* font = GetFont(page_.Document(), page_.FontName, page_.FontStyle, true);
  if (font->Standard || !font->TTFData) return false;
  const TTTFData& ttf = *font->TTFData;
  const std::optional<TComposedText> composed =
      pdf::ComposeDiacritics(text, [&](char32_t c) { return ttf.GlyphOfCode(c) != 0; });
  if (!composed) return false;
  glyphs.clear();
  for (char32_t c : composed->Chars) glyphs.push_back(ttf.GlyphOfCode(c));
  // Owner maps each source character to its glyph, so the advances of merged characters add up. A
  // letter and its mark with advances 5 and 1 that become one glyph give it 6, and the following
  // text keeps its place.
  glyph_advances.assign(advances.empty() ? 0 : glyphs.size(), 0.0f);
  for (std::size_t i = 0; i < advances.size() && i < composed->Owner.size(); ++i)
    glyph_advances[composed->Owner[i]] += advances[i];
  return true;
}

// Replaces any active clip. The rectangle is still the current path on return, so the caller must
// either fill it or drop it with NewPath. clip_active_ stays false meanwhile; EndTextClip does the
// matching restore.
void TEMWParser::BeginTextClip(const gdi::RECT& rc) {
  if (clip_active_) {
    page_.RestoreState();
    clip_active_ = false;
  }
  page_.SaveState();
  page_.NewPath();
  page_.Rectangle(PageX(rc.left), PageY(rc.top), PageX(rc.right), PageY(rc.bottom));
  page_.Clip();
}

void TEMWParser::EndTextClip() {
  page_.RestoreState();
  font_changed_ = true;  // the restored state no longer has the font selected for the text
  clip_active_ = false;
  // A rectangle kept by PushClipRect was popped by BeginTextClip and is set up again here; without
  // one, no clip remains active.
  if (!stored_clip_) return;
  page_.SaveState();
  page_.Rectangle(clip_l_, clip_t_, clip_r_, clip_b_);
  page_.Clip();
  page_.NewPath();
  clip_active_ = true;
}

void TEMWParser::ExtTextOut(std::uint32_t type, core::ByteReader& r, std::size_t size) {
  const bool wide = type == gdi::EMR_EXTTEXTOUTW;
  r.skip(28);  // the bounds, the graphics mode and the two scales are not played
  const gdi::POINT ref = ReadPoint(r);
  const std::uint32_t n = r.u32le();
  const std::uint32_t off_string = r.u32le();
  const std::uint32_t options = r.u32le();
  const gdi::RECT rc = ReadRect(r);
  const std::uint32_t off_dx = r.u32le();
  const std::size_t unit = wide ? 2 : 1;
  // Dividing the space left avoids an overflow that multiplying n could cause, and the offset is
  // tested before it is subtracted. With size 100, offset 76 and wide text, 24 / 2 = 12 characters
  // fit and 13 throw.
  if (n > size || off_string > size || (size - off_string) / unit < n)
    throw core::TruncatedInput("Metafile text outside its record");
  // Offsets count from the start of the record, whose 8 bytes of type and size lie before the
  // reader's data.
  const std::uint8_t* base = r.data().data() - 8;
  std::u16string& text16 = text16_;
  std::string text8;
  if (wide) {
    text16.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) text16[i] = static_cast<char16_t>(core::load_le16(base + off_string + 2 * i));
  } else {
    text16.clear();
    text8.assign(reinterpret_cast<const char*>(base + off_string), n);
  }
  std::vector<int>& dx = dx_;
  dx.clear();
  const std::size_t dx_step = (options & ETO_PDY) ? 8 : 4;
  // Missing or out-of-range advances are no error: dx stays empty and the text is drawn without
  // explicit advances.
  if (off_dx != 0 && off_dx <= size && (size - off_dx) / dx_step >= n) {
    dx.resize(n);
    for (std::uint32_t i = 0; i < n; ++i)
      dx[i] = static_cast<std::int32_t>(core::load_le32(base + off_dx + dx_step * i));
  }

  page_.SetBaselineOrigin(false);
  const bool glyphs = (options & gdi::ETO_GLYPH_INDEX) != 0;
  const bool clipped = (options & gdi::ETO_CLIPPED) != 0;
  const bool opaque = (options & gdi::ETO_OPAQUE) != 0 || dc_.BkMode != gdi::TRANSPARENT;
  const bool has_rect = rc.right > rc.left && rc.bottom > rc.top;
  std::uint32_t remembered_fill = last_fill_;
  if (clipped || opaque) {
    remembered_fill = last_fill_;
    const std::uint32_t bk = ResolveColor(dc_.BkColor);
    if (clipped && n >= 1) {
      BeginTextClip(rc);
      if (opaque && has_rect) {
        // The path left by BeginTextClip is the rectangle itself, so it needs no second
        // construction before the fill.
        SetFillColor(bk, true);
        page_.Fill();
      } else {
        page_.NewPath();
      }
    } else if (!clipped && opaque && has_rect) {
      // Reached for n == 0 too, so a record without characters can still paint its background
      // rectangle.
      SetFillColor(bk, false);
      page_.NewPath();
      page_.Rectangle(PageX(rc.left), PageY(rc.top), PageX(rc.right), PageY(rc.bottom));
      page_.Fill();
    }
  }
  if (n >= 1) {
    ApplyTextColor();
    SelectFontForText();

    std::vector<float>& advances = advances_;
    advances.clear();
    double width = 0;
    if (!dx.empty()) {
      long long sum = 0;
      const double ratio = std::fabs(M22) * ExtentRatioX();
      advances.resize(dx.size());
      for (std::size_t i = 0; i < dx.size(); ++i) {
        advances[i] = static_cast<float>(ratio * dx[i] * ScaleX);
        sum += dx[i];
      }
      width = ExtentRatioX() * static_cast<double>(sum);
    } else {
      // Without advances the rectangle's width stands in for the text's width in the alignment
      // below.
      width = rc.right - rc.left;
    }

    double x = ref.x, y = ref.y;
    const unsigned align = dc_.TextAlign;
    // Centre and baseline each contain the bit of right and bottom, so both bits are compared
    // first. An align of 30 (6 + 24) gives halign 1 and valign 1, centred on the baseline.
    const int halign = (align & 6) == 6 ? 1 : ((align & 2) ? 2 : 0);
    const int valign = (align & 24) == 24 ? 1 : ((align & 8) ? 2 : 0);
    const double escapement = font_.lfEscapement;
    if (align & gdi::TA_UPDATECP) {
      // The current position replaces the record's reference point, then moves along the baseline:
      // forward for left-aligned text, backward for right-aligned, not at all for centred.
      // Escapement is in tenths of a degree, so 900 gives a quarter turn and the position moves
      // up, toward smaller y.
      x = cp_x_;
      y = cp_y_;
      const double a = escapement * kPi / 1800;
      if (halign == 0) {
        cp_x_ += width * std::cos(a);
        cp_y_ -= width * std::sin(a);
      } else if (halign == 2) {
        cp_x_ -= width * std::cos(a);
        cp_y_ += width * std::sin(a);
      }
    }
    if (escapement != 0 && (halign != 0 || valign != 0)) {
      const gdi::TEXTMETRIC tm = Metrics();
      const double v = valign == 1 ? tm.tmAscent : (valign == 2 ? tm.tmHeight : 0);
      const double h = halign == 1 ? width / 2 : (halign == 2 ? width : 0);
      const double a = escapement * kPi / 1800;
      const double rr = std::sqrt(v * v + h * h);
      // With v == 0 the distance rr can be 0 as well, which would make the division in the other
      // branch invalid.
      if (v == 0) {
        x += -std::cos(a) * h;
        y += std::sin(a) * h;
      } else {
        // The offset to the text's origin is turned as one vector of length rr. With h 40, v 30
        // and no rotation, rr is 50 and the shift is 40 left and 30 up; the escapement turns that
        // same shift.
        const double b = a - std::asin(v / rr);
        x += -std::cos(b) * rr;
        y += std::sin(b) * rr;
      }
    } else {
      if (valign == 1) page_.SetBaselineOrigin(true);
      else if (valign == 2) y -= MeasureHeight(u"Wg");
      if (halign == 1) x -= width / 2;
      else if (halign == 2) x -= width;
    }
    const double px = PageX(x), py = PageY(y);
    const double angle = escapement / 10;
    const std::vector<float>* adv = advances.empty() ? nullptr : &advances;
    std::vector<std::uint16_t> composed_glyphs;
    std::vector<float> composed_advances;
    if (glyphs) {
      // The codes already are glyph ids, so no composition is tried. Narrow ones pass through
      // uint8_t because a signed char would turn 0xE9 into 0xFFE9.
      std::vector<std::uint16_t> ids;
      if (wide)
        for (char16_t c : text16) ids.push_back(static_cast<std::uint16_t>(c));
      else
        for (char c : text8) ids.push_back(static_cast<std::uint8_t>(c));
      page_.DrawGlyphs(px, py, angle, ids, adv);
    } else if (wide && ComposeDiacritics(text16, advances, composed_glyphs, composed_advances)) {
      page_.DrawGlyphs(px, py, angle, composed_glyphs, adv != nullptr ? &composed_advances : nullptr);
    } else if (wide) {
      if (adv != nullptr) page_.DrawTextAdvancesW(px, py, angle, text16, adv);
      else page_.DrawTextW(px, py, angle, text16);
    } else {
      if (adv != nullptr) page_.DrawTextAdvances(px, py, angle, text8, adv);
      else page_.DrawText(px, py, angle, text8);
    }
  }
  if (clipped && n >= 1) {
    // The condition must match the one that called BeginTextClip, or page state saves and restores
    // would no longer pair up.
    EndTextClip();
    last_fill_ = remembered_fill;
  }
}

void TEMWParser::SmallTextOut(core::ByteReader& r, std::size_t) {
  const std::int32_t x = r.i32le();
  const std::int32_t y0 = r.i32le();
  const std::uint32_t n = r.u32le();
  const std::uint32_t options = r.u32le();
  // These three fields are not used, but reading them moves the reader on to the optional
  // rectangle and the text.
  r.u32le();
  r.f32le();
  r.f32le();
  gdi::RECT clip{};
  if (!(options & gdi::ETO_NO_RECT)) clip = ReadRect(r);
  if (n == 0) return;
  const bool small = (options & gdi::ETO_SMALL_CHARS) != 0;
  // Checked before the loop, so a huge count fails before the strings grow. With 10 bytes left, 6
  // small characters pass while 6 wide ones throw.
  if (n > r.remaining() / (small ? 1 : 2)) throw core::TruncatedInput("Metafile text outside its record");
  std::string text8;
  std::u16string text16;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (small) text8.push_back(static_cast<char>(r.u8()));
    else text16.push_back(static_cast<char16_t>(r.u16le()));
  }
  page_.SetCharacterSpacing(0);
  page_.SetBaselineOrigin(false);
  double y = y0;
  const unsigned align = dc_.TextAlign;
  if ((align & 24) == 24) page_.SetBaselineOrigin(true);
  else if (align & 8) y -= MeasureHeight(u"Wg");
  const double px = PageX(x), py = PageY(y);
  ApplyTextColor();
  SelectFontForText();
  auto draw = [&] {
    if (options & gdi::ETO_GLYPH_INDEX) {
      std::vector<std::uint16_t> ids;
      if (small)
        for (char c : text8) ids.push_back(static_cast<std::uint8_t>(c));
      else
        for (char16_t c : text16) ids.push_back(static_cast<std::uint16_t>(c));
      page_.DrawGlyphs(px, py, 0, ids, nullptr);
    } else if (small) {
      page_.DrawText(px, py, 0, text8);
    } else {
      page_.DrawTextW(px, py, 0, text16);
    }
  };
  if (options & gdi::ETO_NO_RECT) {
    draw();
    return;
  }
  BeginTextClip(clip);
  // Drops the rectangle path BeginTextClip left behind, as this record paints no background.
  page_.NewPath();
  draw();
  EndTextClip();
}

}  // namespace pdf
