// Text output: TextOut, ExtTextOut, DrawText and the measuring calls.
#include <algorithm>
#include <optional>

#include "core/unicode.h"
#include "platform/gdi/font_engine.h"
#include "platform/gdi/objects_internal.h"

namespace platform::gdi {
namespace {

// Resolves the font on first use and keeps the result in the font object, so later calls with the
// same object skip the lookup. The answer refers into that object, so it must not be held longer
// than the object keeps its instance.
const FontInstance& font_of(DeviceContext& d) {
  FontObject* f = d.font();
  if (!f->instance) f->instance = resolve_font(f->lf);
  return *f->instance;
}

// The result has one element per code point, the unit in which all advances, marks and breaks
// below are counted.
std::u32string to_u32(std::u16string_view s) { return core::utf8_to_utf32(core::utf16_to_utf8(s)); }

// Fills a surface rectangle with a colour, clipped by the DC and optionally by `extra`.
void fill_solid(DeviceContext& d, RECT r, Pixel color, const std::optional<RECT>& extra) {
  // An empty intersection means nothing is left to paint. The rectangle is a by-value copy, so
  // shrinking it here does not reach the caller.
  if (extra && !IntersectRect(&r, &r, &*extra)) return;
  BrushObject b;
  b.color = colorref_from_pixel(color);
  fill_rect_surface(d, r, PatternSource(d, &b), 0xF0);
}

// Blends one glyph's coverage in the text colour at pen position (x, baseline), surface coordinates.
void blend_glyph(DeviceContext& d, const GlyphImage& g, int x, int baseline, Pixel color,
                 const std::optional<RECT>& extra) {
  Bitmap* s = d.surface();
  if (!s || g.width == 0) return;
  // The top bearing counts rows upwards from the baseline while y grows downwards: with baseline
  // 28 and a top of 7 the first glyph row is 21.
  const RECT box{x + g.left, baseline - g.top, x + g.left + g.width, baseline - g.top + g.height};
  const bool mono = s->monochrome();
  const unsigned cr = (color >> 16) & 0xFF, cg = (color >> 8) & 0xFF, cb = color & 0xFF;
  // Each clip rectangle is blended separately, so they must not overlap: a partly covered pixel in
  // two of them would be blended twice and come out too heavy.
  for (const RECT& c : d.clip_rects()) {
    RECT r;
    if (!IntersectRect(&r, &c, &box)) continue;
    if (extra && !IntersectRect(&r, &r, &*extra)) continue;
    for (int y = r.top; y < r.bottom; ++y) {
      Pixel* row = s->scan_line(y);
      // Coverage rows are packed at g.width bytes with no padding. The index counts from the
      // unclipped box, because clipping may have removed the first rows and columns of r.
      const std::uint8_t* cov = g.coverage.data() + static_cast<std::size_t>(y - box.top) * g.width;
      for (int px = r.left; px < r.right; ++px) {
        const unsigned a = cov[px - box.left];
        if (a == 0) continue;
        if (mono) {
          // A monochrome surface cannot hold a mixed colour, so a pixel is set when it is at least
          // about half covered and otherwise left alone.
          if (a >= 128) row[px] = to_mono(color);
          continue;
        }
        if (a == 255) {
          row[px] = color;
          continue;
        }
        const Pixel dst = row[px];
        const unsigned dr = (dst >> 16) & 0xFF, dg = (dst >> 8) & 0xFF, db = dst & 0xFF;
        // Adding 127 before dividing by 255 rounds to the nearest value: colour 10 over 0 at
        // coverage 100 is 1000 / 255 = 3.9, which gives 4 where plain division would give 3.
        const unsigned nr = (cr * a + dr * (255 - a) + 127) / 255;
        const unsigned ng = (cg * a + dg * (255 - a) + 127) / 255;
        const unsigned nb = (cb * a + db * (255 - a) + 127) / 255;
        row[px] = (nr << 16) | (ng << 8) | nb;
      }
    }
  }
}

// The sum of the advances, kept within the coordinate limits whatever the caller's advances are.
int run_width(const FontInstance& font, std::u32string_view text, const int* dx) {
  // The sum is clamped after every step, in 64 bits, so that a long text or huge caller advances
  // cannot overflow before the limit is applied.
  std::int64_t width = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    width = DeviceContext::clamp(width + (dx ? dx[i] : font.advance(text[i])));
  return static_cast<int>(width);
}

// Draws a run at (x, top) in surface coordinates (top of the character cells); answers its width.
// `underlined` marks characters drawn with a prefix underline; `prefix_only` draws only those.
int draw_run(DeviceContext& d, const FontInstance& font, std::u32string_view text, int x, int top, const int* dx,
             const std::optional<RECT>& extra, bool opaque_bk, const std::vector<bool>* underlined = nullptr,
             bool prefix_only = false) {
  const TEXTMETRIC& tm = font.metrics();
  const int width = run_width(font, text, dx);
  const Pixel color = dc_pixel(d, d.state.text_color);
  // The background goes down before any glyph, since the glyphs blend with whatever the surface
  // holds. It spans the whole run, so no glyph's cell can erase its neighbour.
  if (opaque_bk && !prefix_only)
    fill_solid(d, {x, top, x + width, top + tm.tmHeight}, dc_pixel(d, d.state.bk_color), extra);
  // From here on everything is placed relative to the baseline: the glyphs, the prefix underline
  // one row below it, and the font's own lines.
  const int baseline = top + tm.tmAscent;
  int pen = x;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int adv = dx ? dx[i] : font.advance(text[i]);
    if (!prefix_only) blend_glyph(d, font.glyph(text[i]), pen, baseline, color, extra);
    // The mark list may be shorter than the text, and characters past its end count as unmarked.
    // The line is as wide as the font's advance, even when the caller supplies other spacing.
    if (underlined && i < underlined->size() && (*underlined)[i])
      fill_solid(d, {pen, baseline + 1, pen + font.advance(text[i]), baseline + 2}, color, extra);
    pen = DeviceContext::clamp(std::int64_t{pen} + adv);
  }
  if (!prefix_only) {
    // The font's own underline and strike-out are drawn once over the full width, after the
    // glyphs, so they stay unbroken across gaps that the advances leave.
    if (font.underline()) {
      const int uy = baseline + font.underline_position();
      fill_solid(d, {x, uy, x + width, uy + font.line_thickness()}, color, extra);
    }
    if (font.strike_out()) {
      // A third of the ascent above the baseline: with ascent 8 and the cell at row 0 the baseline
      // is 8 and the line starts at row 6.
      const int sy = baseline - tm.tmAscent / 3;
      fill_solid(d, {x, sy, x + width, sy + font.line_thickness()}, color, extra);
    }
  }
  return width;
}

// Places a run by the DC's text alignment and draws it. The rectangle is handled before the text,
// so an empty text with ETO_OPAQUE still fills it and answers TRUE.
BOOL ext_text_out(HDC dc, int x, int y, UINT options, const RECT* rect, std::u32string_view text, const int* dx) {
  DeviceContext* d = get_dc(dc);
  if (!d) return FALSE;
  const FontInstance& font = font_of(*d);
  const TEXTMETRIC& tm = font.metrics();
  std::optional<RECT> extra;
  if (rect) {
    RECT r = *rect;
    // A reversed rectangle is put in order first; otherwise it would intersect nothing, and both
    // the fill and the clipped text would vanish.
    if (r.right < r.left) std::swap(r.left, r.right);
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
    const RECT s = d->to_surface(r);
    // This fill depends only on the option, not on the background mode, and comes before the text
    // so that it cannot cover it.
    if (options & ETO_OPAQUE) fill_solid(*d, s, dc_pixel(*d, d->state.bk_color), std::nullopt);
    if (options & ETO_CLIPPED) extra = s;
  }
  const int width = run_width(font, text, dx);
  const UINT align = d->state.text_align;
  // With TA_UPDATECP the current position replaces the caller's x and y, and is moved on after
  // drawing so that successive calls continue one another.
  if (align & TA_UPDATECP) {
    x = d->state.cur_pos.x;
    y = d->state.cur_pos.y;
  }
  POINT p = d->to_surface(x, y);
  int left = p.x;
  // TA_CENTER contains the TA_RIGHT bit, so the whole mask is compared and centring is tested
  // first. For a 6-pixel character at x 20 the cell starts at 17 when centred and at 14 when
  // right-aligned.
  if ((align & TA_CENTER) == TA_CENTER) left -= width / 2;
  else if (align & TA_RIGHT) left -= width;
  int top = p.y;
  // TA_BASELINE likewise contains the TA_BOTTOM bit. With y 20, ascent 8 and height 10 the cell
  // top is 12 for the baseline and 10 for the bottom.
  if ((align & TA_BASELINE) == TA_BASELINE) top -= tm.tmAscent;
  else if (align & TA_BOTTOM) top -= tm.tmHeight;
  draw_run(*d, font, text, left, top, dx, extra, d->state.bk_mode == OPAQUE);
  if (align & TA_UPDATECP) {
    // Centred text leaves the current position where it is. The empty branch is needed because the
    // TA_RIGHT test below would also match TA_CENTER.
    if ((align & TA_CENTER) == TA_CENTER) {
    } else if (align & TA_RIGHT) {
      d->state.cur_pos.x -= width;
    } else {
      d->state.cur_pos.x += width;
    }
  }
  return TRUE;
}

// ---------------------------------------------------------------- DrawText layout
struct Ch {
  char32_t c;
  bool prefix;  // underlined as the '&' prefix character
};

// These all allow a break after them, but wrapping removes only the plain space around a break;
// tabs and U+3000 stay in the line.
bool is_space(char32_t c) { return c == U' ' || c == U'\t' || c == 0x3000; }
// Chinese punctuation that must not start a line, and opening marks that must not end one.
bool no_line_start(char32_t c) {
  // This is consulted only for breaks beside a wide character. After a space a line may still
  // start with one of these marks.
  static constexpr std::u32string_view s = U"，。、；：？！）」』】》〕〉”’…—·,.;:?!)]}";
  return s.find(c) != std::u32string_view::npos;
}
bool no_line_end(char32_t c) {
  static constexpr std::u32string_view s = U"（「『【《〔〈“‘([{";
  return s.find(c) != std::u32string_view::npos;
}

// The width must equal Layout::width_of(chars), so whoever changes the characters has to measure
// them again.
struct Line {
  std::vector<Ch> chars;
  int width = 0;
};

// Measures, wraps and shortens lines in pixels without touching a DC, so measuring and drawing
// share the same results. It keeps a reference to the font and must not outlive it.
class Layout {
public:
  Layout(const FontInstance& font, UINT fmt, int tab_chars) : font_(font), fmt_(fmt) {
    // The lower bound of 1 matters because char_width divides by this, and DT_TABSTOP can supply a
    // tab length of 0. Eight characters of 6 pixels give stops every 48.
    tab_ = std::max(1, tab_chars * font.metrics().tmAveCharWidth);
  }

  int char_width(char32_t c, int x) const {
    // A tab runs to the next stop strictly beyond x: with stops every 48 it is 42 wide at x 6, and
    // a full 48 wide at x 48.
    if (c == U'\t' && (fmt_ & DT_EXPANDTABS)) return (x / tab_ + 1) * tab_ - x;
    return font_.advance(c);
  }
  int width_of(const std::vector<Ch>& chars) const {
    // Widths are summed from the left because a tab's width depends on where it starts; parts of a
    // line measured separately do not simply add up.
    int x = 0;
    for (const Ch& ch : chars) x += char_width(ch.c, x);
    return x;
  }

  // Breaks a paragraph into lines no wider than `limit` where the text allows it.
  void wrap(const std::vector<Ch>& para, int limit, std::vector<Line>& out) const {
    // Greedy wrapping: each pass fills one line, remembers the latest place where a break is
    // allowed, and cuts there once a character passes the limit.
    const bool break_wide = !(fmt_ & DT_NOFULLWIDTHCHARBREAK);
    std::size_t start = 0;
    while (true) {
      // Skip the spaces a break leaves at the start of a continued line.
      if (start > 0)
        while (start < para.size() && para[start].c == U' ') ++start;
      // An empty paragraph still yields one empty line, so blank lines take up height. Running out
      // after a break, when only spaces were left, adds no line.
      if (start >= para.size()) {
        if (start == 0) out.push_back({});
        return;
      }
      int x = 0;
      std::size_t i = start, last_break = 0;  // last_break: index where the next line may start
      bool have_break = false;
      for (; i < para.size(); ++i) {
        const char32_t c = para[i].c;
        if (i > start) {
          const char32_t prev = para[i - 1].c;
          // A break is allowed where a run of spaces ends, or next to a wide character unless
          // punctuation forbids it. "中文，字符" at limit 30 with 12-pixel characters becomes "中",
          // "文，", "字符": the comma may not start a line, so it takes "文" along.
          const bool opportunity =
              (is_space(prev) && !is_space(c)) || (break_wide && (is_wide_char(c) || is_wide_char(prev)) &&
                                                   !is_space(c) && !no_line_start(c) && !no_line_end(prev));
          if (opportunity) {
            last_break = i;
            have_break = true;
          }
        }
        const int w = char_width(c, x);
        // Spaces may hang over the limit, as they are trimmed at the break. Requiring i > start
        // puts at least one character on every line, so the loop advances even when the limit is
        // zero or negative. With no break found yet, the word simply runs on past the limit.
        if (x + w > limit && i > start && !is_space(c)) {
          if (have_break) break;
          if (fmt_ & DT_EDITCONTROL) {  // a word longer than the line is broken by characters
            last_break = i;
            have_break = true;
            break;
          }
        }
        x += w;
      }
      // Stopping early implies a break was found; otherwise the rest of the paragraph fits or
      // cannot be broken, and it all goes on this line.
      const std::size_t end = i < para.size() && have_break ? last_break : para.size();
      Line line;
      // Spaces before the break are then dropped, but the paragraph's last line keeps its own.
      // "aaa bbb ccc" at limit 45 with 6-pixel cells gives "aaa bbb", 42 wide, then "ccc".
      line.chars.assign(para.begin() + static_cast<std::ptrdiff_t>(start),
                        para.begin() + static_cast<std::ptrdiff_t>(end));
      while (!line.chars.empty() && line.chars.back().c == U' ' && end < para.size()) line.chars.pop_back();
      // Measured afresh, because x also counted the trimmed spaces and any characters after the
      // chosen break.
      line.width = width_of(line.chars);
      out.push_back(std::move(line));
      if (end >= para.size()) return;
      start = end;
    }
  }

  // Cuts a line so that it and "..." fit in `limit`.
  void ellipsize(Line& line, int limit) const {
    if (line.width <= limit) return;
    // The dots are added even if they alone exceed the limit, so the result can be wider than
    // asked. At limit 40 with 6-pixel cells, "abcdefghij" keeps three characters: 18 + 18 = 36.
    const int dots = dots_width();
    while (!line.chars.empty() && width_of(line.chars) + dots > limit) line.chars.pop_back();
    append_dots(line.chars);
    line.width = width_of(line.chars);
  }

  // As `ellipsize`, but the cut falls after a whole word (a run between spaces, or one wide
  // character) when one fits; only a first word too long for the line is cut inside.
  void ellipsize_words(Line& line, int limit) const {
    if (line.width <= limit) return;
    const int dots = dots_width();
    const auto& c = line.chars;
    // The number of characters kept, which is always the end of a word, so no space is left before
    // the dots; 0 means not even the first word fits.
    std::size_t best = 0;
    for (std::size_t k = 1; k <= c.size(); ++k) {
      const bool word_end = !is_space(c[k - 1].c) &&
                            (k == c.size() || is_space(c[k].c) || is_wide_char(c[k].c) || is_wide_char(c[k - 1].c));
      if (!word_end) continue;
      // Longer prefixes are only wider, so the search ends here. "ab cd ef gh" at limit 60 with
      // 6-pixel cells: two characters need 30, five need 48, eight need 66, so "ab cd..." remains.
      if (width_of({c.begin(), c.begin() + static_cast<std::ptrdiff_t>(k)}) + dots > limit) break;
      best = k;
    }
    if (best == 0) {
      ellipsize(line, limit);
      return;
    }
    line.chars.resize(best);
    append_dots(line.chars);
    line.width = width_of(line.chars);
  }

  // Path ellipsis: keeps the last part of a path (from its last '\' or '/') and as much of the
  // beginning as fits, with "..." between them. Without a separator the end is cut; when even
  // "..." and the last part are too wide, that is cut at its end.
  void ellipsize_path(Line& line, int limit) const {
    if (line.width <= limit) return;
    const auto& c = line.chars;
    // The size of the line stands for "no separator found", since no index can equal it.
    std::size_t sep = c.size();
    for (std::size_t k = c.size(); k-- > 0;)
      if (c[k].c == U'\\' || c[k].c == U'/') {
        sep = k;
        break;
      }
    if (sep == c.size()) {
      ellipsize(line, limit);
      return;
    }
    // The tail includes its separator. For "C:\dir\sub\file.txt" at limit 100 with 6-pixel cells,
    // the dots and "\file.txt" take 72, leaving room for the four characters "C:\d".
    const std::vector<Ch> tail(c.begin() + static_cast<std::ptrdiff_t>(sep), c.end());
    const int rest = dots_width() + width_of(tail);
    std::vector<Ch> head(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(sep));
    while (!head.empty() && width_of(head) + rest > limit) head.pop_back();
    append_dots(head);
    head.insert(head.end(), tail.begin(), tail.end());
    line.chars = std::move(head);
    line.width = width_of(line.chars);
    // Does nothing when the line now fits. Otherwise the head is already gone and the end is cut
    // as well: at limit 60 the same path becomes "...\fil...".
    ellipsize(line, limit);
  }

private:
  int dots_width() const { return 3 * font_.advance(U'.'); }
  static void append_dots(std::vector<Ch>& chars) {
    for (int k = 0; k < 3; ++k) chars.push_back({U'.', false});
  }

  const FontInstance& font_;
  UINT fmt_;
  int tab_ = 8;
};

// `modified`, when given, receives the shown text with DT_MODIFYSTRING (see DrawText).
int draw_text(HDC dc, std::u32string_view text, RECT* rect, UINT fmt, std::u32string* modified = nullptr) {
  // Measuring and drawing run through the same steps up to the DT_CALCRECT return, so the measured
  // size matches what a drawing call with the same flags lays out.
  DeviceContext* d = get_dc(dc);
  if (!d || !rect) return 0;
  // Work on a copy kept within the coordinate limits, so that "everything" rectangles cannot
  // overflow; measured results are written back at the end.
  const RECT rc{DeviceContext::clamp(rect->left), DeviceContext::clamp(rect->top), DeviceContext::clamp(rect->right),
                DeviceContext::clamp(rect->bottom)};
  int tab_chars = 8;
  if (fmt & DT_TABSTOP) {
    tab_chars = static_cast<int>((fmt >> 8) & 0xFF);  // the second byte holds the tab length, not flags
    // Left in place, these bits would be read as flags: a tab length of 4 is the bit of
    // DT_CALCRECT, and the text would be measured instead of drawn.
    fmt &= ~0xFF00u;
  }
  const FontInstance& font = font_of(*d);
  const TEXTMETRIC& tm = font.metrics();
  const int lh = tm.tmHeight + ((fmt & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
  const Layout layout(font, fmt, tab_chars);

  // Handled apart because the code below would turn an empty text into one empty line. Without
  // DT_SINGLELINE it must have no height at all.
  if (text.empty()) {
    if (fmt & DT_CALCRECT) {
      rect->right = rc.left;
      rect->bottom = rc.top + ((fmt & DT_SINGLELINE) ? lh : 0);
    }
    return (fmt & DT_SINGLELINE) ? lh : 0;
  }

  // '&' prefixes: "&x" underlines x, "&&" is one '&'.
  std::vector<Ch> chars;
  chars.reserve(text.size());
  const bool prefixes = !(fmt & DT_NOPREFIX);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (prefixes && text[i] == U'&') {
      // An '&' with nothing after it is dropped. "a&&b" leaves three characters, none of them
      // marked.
      if (i + 1 < text.size() && text[i + 1] == U'&') {
        chars.push_back({U'&', false});
        ++i;
      } else if (i + 1 < text.size()) {
        // A line break after '&' is kept but not marked, so the paragraph split below still sees
        // it.
        chars.push_back({text[i + 1], !(fmt & DT_HIDEPREFIX) && text[i + 1] != U'\r' && text[i + 1] != U'\n'});
        ++i;
      }
      continue;
    }
    chars.push_back({text[i], false});
  }

  // Paragraphs end at CR LF, CR or LF unless the text is one line.
  std::vector<std::vector<Ch>> paras(1);
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i].c;
    if (!(fmt & DT_SINGLELINE) && (c == U'\r' || c == U'\n')) {
      // CR LF is a single break; without the skip it would produce an extra empty line.
      if (c == U'\r' && i + 1 < chars.size() && chars[i + 1].c == U'\n') ++i;
      paras.emplace_back();
      continue;
    }
    paras.back().push_back(chars[i]);
  }
  // A break at the very end starts no further line.
  if (paras.size() > 1 && paras.back().empty()) paras.pop_back();

  // Subtracting in 64 bits and bounding the result keeps later sums with it inside int. It is
  // negative when the right edge lies left of the left edge.
  const int limit = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{rc.right} - rc.left, -(1 << 29), 1 << 29));
  std::vector<Line> lines;
  for (const auto& p : paras) {
    // DT_SINGLELINE wins over DT_WORDBREAK; the code below relies on this to have exactly one line
    // in that case.
    if ((fmt & DT_WORDBREAK) && !(fmt & DT_SINGLELINE)) {
      layout.wrap(p, limit, lines);
    } else {
      Line l;
      l.chars = p;
      l.width = layout.width_of(p);
      lines.push_back(std::move(l));
    }
  }
  const bool ellipsis = fmt & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS);
  // The ellipsis calls change lines in place, so the original is copied first for the comparison
  // that decides whether the string was modified.
  const std::vector<Ch> before = lines.size() == 1 ? lines.front().chars : std::vector<Ch>{};
  for (Line& l : lines) {
    // When several kinds are given, the path form wins over the word form, and that over the end
    // form. Each line is shortened on its own.
    if (fmt & DT_PATH_ELLIPSIS) layout.ellipsize_path(l, limit);
    else if (fmt & DT_WORD_ELLIPSIS) layout.ellipsize_words(l, limit);
    else if (fmt & DT_END_ELLIPSIS) layout.ellipsize(l, limit);
  }
  // The text of a single line as it is shown, with its prefixes written back, so that drawing
  // the modified text again shows the same.
  if (modified && (fmt & DT_MODIFYSTRING) && ellipsis && lines.size() == 1 && paras.size() == 1) {
    const auto& shown = lines.front().chars;
    // Comparing lengths is not enough, since three dots may replace three characters: "中文字符" with
    // 12-pixel characters and 6-pixel dots becomes "中..." at limit 40, four characters both times.
    const bool changed = shown.size() != before.size() ||
                         !std::equal(shown.begin(), shown.end(), before.begin(),
                                     [](const Ch& a, const Ch& b) { return a.c == b.c && a.prefix == b.prefix; });
    if (changed) {
      // The output is written only on a change; callers take an empty string to mean that their
      // text stays as it is.
      modified->clear();
      for (const Ch& ch : shown) {
        // A literal '&' is doubled again and a marked character gets its '&' back: "a&&bcdefghij"
        // comes out as "a&&b...".
        if (prefixes && (ch.prefix || ch.c == U'&')) modified->push_back(U'&');
        modified->push_back(ch.c);
      }
    }
  }

  const int count = (fmt & DT_SINGLELINE) ? 1 : static_cast<int>(lines.size());
  const int height = count * lh;
  int max_width = 0;
  for (int i = 0; i < count; ++i) max_width = std::max(max_width, lines[static_cast<std::size_t>(i)].width);

  int y = rc.top;
  if (fmt & DT_SINGLELINE) {
    if (fmt & DT_VCENTER) y = rc.top + (rc.bottom - rc.top - lh) / 2;
    else if (fmt & DT_BOTTOM) y = rc.bottom - lh;
  }
  if (fmt & DT_CALCRECT) {
    // Only the right and bottom edges are written, so the rectangle keeps its origin and shrinks
    // or grows to the text.
    rect->right = rc.left + max_width;
    rect->bottom = rc.top + height;
    // With vertical placement the answer runs from the rectangle's top to the text's bottom: a
    // 10-pixel line centred in 30 starts at 10 and answers 20.
    return (fmt & DT_SINGLELINE) && (fmt & (DT_VCENTER | DT_BOTTOM)) ? y - rc.top + height : height;
  }

  std::optional<RECT> clip;
  if (!(fmt & DT_NOCLIP)) {
    clip = d->to_surface(rc);
  }
  const bool opaque = d->state.bk_mode == OPAQUE;
  const bool prefix_only = fmt & DT_PREFIXONLY;
  for (int i = 0; i < count; ++i) {
    const Line& l = lines[static_cast<std::size_t>(i)];
    int x = rc.left;
    // A line wider than the rectangle gives a negative offset and overhangs on both sides. For
    // width 42 in a rectangle from 2 to 47 the line starts at 2 + 3 / 2 = 3.
    if (fmt & DT_CENTER) x = rc.left + (limit - l.width) / 2;
    else if (fmt & DT_RIGHT) x = rc.right - l.width;
    const POINT s = d->to_surface(x, y + i * lh);
    // Runs between tabs are drawn at their tab stops.
    std::u32string run;
    std::vector<bool> marks;
    // pos is the pen position within the line, and run_x is where the pending run began. Both
    // start at 0 so that tab stops count from the start of the line, as in width_of.
    int run_x = 0, pos = 0;
    const auto flush = [&] {
      if (!run.empty()) draw_run(*d, font, run, s.x + run_x, s.y, nullptr, clip, opaque, &marks, prefix_only);
      run.clear();
      marks.clear();
    };
    for (const Ch& ch : l.chars) {
      const int w = layout.char_width(ch.c, pos);
      if (ch.c == U'\t' && (fmt & DT_EXPANDTABS)) {
        // The pending run must be drawn before run_x moves, or it would land at the new stop. In
        // "a\tb" with 6-pixel cells, "a" is drawn at 0 and "b" at 48.
        flush();
        pos += w;
        run_x = pos;
        continue;
      }
      run.push_back(ch.c);
      marks.push_back(ch.prefix);
      pos += w;
    }
    // The text after the last tab, or the whole line when it has none, is still waiting here.
    flush();
  }
  return (fmt & DT_SINGLELINE) && (fmt & (DT_VCENTER | DT_BOTTOM)) ? y - rc.top + height : height;
}

}  // namespace

BOOL TextOut(HDC dc, int x, int y, std::string_view text) {
  return ext_text_out(dc, x, y, 0, nullptr, core::utf8_to_utf32(text), nullptr);
}
BOOL TextOut(HDC dc, int x, int y, std::u16string_view text) {
  return ext_text_out(dc, x, y, 0, nullptr, to_u32(text), nullptr);
}
// Here the advances are indexed by decoded character, not by byte, so dx needs one entry for each
// code point.
BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* r, std::string_view text, const int* dx) {
  return ext_text_out(dc, x, y, options, r, core::utf8_to_utf32(text), dx);
}
BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* r, std::u16string_view text, const int* dx) {
  // Advances are given per UTF-16 unit; characters outside the BMP take the first of their pair.
  if (!dx) return ext_text_out(dc, x, y, options, r, to_u32(text), nullptr);
  std::u32string t;
  std::vector<int> adv;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    int a = dx[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // Combines a surrogate pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // 0x1F600. An unpaired surrogate fails the test above and passes through unchanged.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      // The pair's two advances are added, so entries of 5 and 7 move the pen by 12 and the text
      // after it stays where the caller's spacing puts it.
      a += dx[i + 1];
      ++i;
    }
    t.push_back(c);
    adv.push_back(a);
  }
  return ext_text_out(dc, x, y, options, r, t, adv.data());
}

int DrawText(HDC dc, std::string_view text, RECT* r, UINT format) {
  return draw_text(dc, core::utf8_to_utf32(text), r, format);
}
int DrawText(HDC dc, std::u16string_view text, RECT* r, UINT format) { return draw_text(dc, to_u32(text), r, format); }
int DrawText(HDC dc, std::string* text, RECT* r, UINT format) {
  if (!text) return 0;
  std::u32string shown;
  const int h = draw_text(dc, core::utf8_to_utf32(*text), r, format, &shown);
  // Nothing is written back unless the text was really shortened, so the caller's string otherwise
  // keeps its exact bytes.
  if (!shown.empty()) *text = core::utf32_to_utf8(shown);
  return h;
}
int DrawText(HDC dc, std::u16string* text, RECT* r, UINT format) {
  if (!text) return 0;
  std::u32string shown;
  const int h = draw_text(dc, to_u32(*text), r, format, &shown);
  if (!shown.empty()) *text = core::utf8_to_utf16(core::utf32_to_utf8(shown));
  return h;
}

BOOL GetTextExtentPoint32(HDC dc, std::string_view text, SIZE* size) {
  DeviceContext* d = get_dc(dc);
  if (!d || !size) return FALSE;
  const FontInstance& font = font_of(*d);
  int w = 0;
  // A plain sum of advances: tabs, line breaks and '&' get no special treatment here, unlike in
  // DrawText.
  for (char32_t c : core::utf8_to_utf32(text)) w += font.advance(c);
  *size = {w, font.metrics().tmHeight};
  return TRUE;
}

BOOL GetTextExtentPoint32(HDC dc, std::u16string_view text, SIZE* size) {
  return GetTextExtentPoint32(dc, core::utf16_to_utf8(text), size);
}

BOOL GetTextExtentExPoint(HDC dc, std::u16string_view text, int max_extent, int* fit, int* dx, SIZE* size) {
  DeviceContext* d = get_dc(dc);
  if (!d) return FALSE;
  const FontInstance& font = font_of(*d);
  int w = 0, n = 0;
  // Once a character does not fit this stays false, so the count describes an unbroken prefix even
  // if a later width were to drop back under the limit.
  bool fitting = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    const bool pair = c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
    if (pair) c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
    w += font.advance(c);
    // The count is in UTF-16 units, so a pair adds 2 or nothing and is never split. "Ab中文" at
    // extent 25 with widths 6, 6, 12, 12 reaches 24 after three characters, so 3 fit.
    if (fitting && w <= max_extent) n += pair ? 2 : 1;
    else fitting = false;
    if (dx) {
      // Entries are running totals for the whole text, including what did not fit, so dx needs
      // room for every UTF-16 unit. Both halves of a pair get the same total.
      dx[i] = w;
      if (pair) dx[i + 1] = w;
    }
    if (pair) ++i;
  }
  if (fit) *fit = n;
  // The size covers the whole text, not just the part that fits.
  if (size) *size = {w, font.metrics().tmHeight};
  return TRUE;
}

BOOL GetTextMetrics(HDC dc, TEXTMETRIC* tm) {
  DeviceContext* d = get_dc(dc);
  if (!d || !tm) return FALSE;
  *tm = font_of(*d).metrics();
  return TRUE;
}

int GetTextFace(HDC dc, std::string* face) {
  DeviceContext* d = get_dc(dc);
  if (!d) return 0;
  const std::string& name = font_of(*d).face_name();
  if (face) *face = name;
  // The answer is the length of the name in bytes plus one, as if for a terminating null, and is
  // given even when no string is passed.
  return static_cast<int>(name.size()) + 1;
}

}  // namespace platform::gdi
