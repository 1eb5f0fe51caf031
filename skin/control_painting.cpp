/*
 * Paints pieces of skinned controls into a device context supplied by the caller. Pictures are
 * first composed in a temporary bitmap, then copied whole or with the key colour left out.
 * Captions are laid out by measuring the text with DT_CALCRECT, moving the measured box into place
 * and drawing in it. The text routines change the background mode, and for disabled text the text
 * colour, and leave both set in the caller's context. PaintMessage supplies the context for a
 * WM_PAINT and runs the caller's paint function inside it.
 */
#include "skin/control_painting.h"

#include <algorithm>

#include "skin/draw_primitives.h"

namespace skin {

namespace {
// Asked from the system on each call, so a changed colour scheme takes effect at the next paint.
gdi::COLORREF shadow() { return gdi::GetSysColor(gdi::COLOR_BTNSHADOW); }
}  // namespace

// This index order differs from DrawIconAndText, where 1 is centre and 2 is right, so one index
// cannot serve both. The default 0 equals DT_LEFT.
win::UINT AlignmentFlag(int alignment) {
  switch (alignment) {
    case 1: return gdi::DT_RIGHT;
    case 2: return gdi::DT_CENTER;
    default: return 0;
  }
}

void DrawSkinObjectFrame(gdi::HDC dc, const gdi::RECT& r, int count, int index, const TDataSkinObject& object) {
  if (r.right < r.left || r.bottom < r.top) return;
  SkinImage frame = BuildNineGridBitmap(r, object.Image, object.Margins(), false, object.Tile != 0, count, index);
  if (frame.Empty()) return;
  // Only a Trans of exactly 1 leaves out key-coloured pixels; with other values the frame
  // overwrites the whole rectangle.
  if (object.Trans == 1) {
    DrawTransparentBitmap(dc, r, frame, kKeyColour);
  } else {
    SelectedBitmap src(frame.Handle());
    gdi::BitBlt(dc, r.left, r.top, r.width(), r.height(), src.dc(), 0, 0, gdi::SRCCOPY);
  }
}

void DrawKeyedFrame(gdi::HDC dc, const gdi::RECT& r, int count, int index, const SkinImage& bitmap) {
  if (r.width() <= 0 || r.height() <= 0 || bitmap.Empty()) return;
  const gdi::RECT source = FrameRect(bitmap, count, index);
  SkinImage stretched(gdi::Bitmap(r.width(), r.height(), gdi::PixelFormat::k24bit));
  {
    // The inner scope deselects both bitmaps before the stretched one is drawn below, since GDI
    // allows a bitmap in only one device context at a time.
    SelectedBitmap from(bitmap.Handle()), to(stretched.Handle());
    // COLORONCOLOR drops or repeats pixels without blending them. Blended edges would no longer
    // equal the key colour and would show as a tinted fringe.
    gdi::SetStretchBltMode(to.dc(), gdi::COLORONCOLOR);
    gdi::StretchBlt(to.dc(), 0, 0, r.width(), r.height(), from.dc(), source.left, source.top, source.width(),
                    source.height(), gdi::SRCCOPY);
  }
  DrawTransparentBitmap(dc, r, stretched, kKeyColour);
}

win::UINT BiDiFlags(const TSkinControl* s, win::UINT flags) {
  return s && s->RightToLeft() ? flags | gdi::DT_RTLREADING : flags;
}

void DrawCaptionText(const TSkinControl* s, gdi::HDC dc, const gdi::RECT& r, win::UINT align, bool enabled,
                     std::u16string_view text) {
  gdi::SetBkMode(dc, gdi::TRANSPARENT);
  gdi::RECT m = r;
  DrawTextWide(dc, text, &m, align | gdi::DT_CALCRECT | gdi::DT_NOCLIP | gdi::DT_EXPANDTABS);
  // Centres the text vertically, then lifts it one pixel: a height of 20 with text 13 high gives 7
  // / 2 - 1 = 2.
  const int dy = (r.height() - m.height()) / 2 - 1;
  if (align == gdi::DT_CENTER) {
    gdi::OffsetRect(&m, (r.width() - m.width()) / 2, dy);
  } else {
    gdi::OffsetRect(&m, 0, dy);
    // The measured box is only as wide as the text, so the full width is restored to let DT_RIGHT
    // align against the edge of `r`.
    m.left = r.left;
    m.right = r.right;
  }
  if (!enabled) gdi::SetTextColor(dc, shadow());
  DrawTextWide(dc, text, &m, BiDiFlags(s, align | gdi::DT_EXPANDTABS));
}

void DrawIconAndText(const TSkinControl* s, gdi::HDC dc, const gdi::RECT& r, int alignment, std::u16string_view text,
                     int image, gdi::HIMAGELIST list) {
  int cx = 0, cy = 0;
  if (list) gdi::ImageList_GetIconSize(list, &cx, &cy);
  gdi::RECT icon{0, 0, 0, 0};
  // An icon at least as wide as `r` is dropped, and cx becomes 0 so that the text takes its place.
  if (image != -1 && list && cx < r.width()) icon = {0, 0, cx, cy};
  else cx = 0;
  const win::UINT f = gdi::DT_END_ELLIPSIS | gdi::DT_EXPANDTABS | gdi::DT_WORDBREAK;
  gdi::RECT t = r;
  if (list && image != -1) t.right += cx + 2;
  if (!text.empty()) DrawTextWide(dc, text, &t, f | gdi::DT_CALCRECT | gdi::DT_NOCLIP);
  else t.right = t.left;
  gdi::OffsetRect(&icon, r.left, r.top);
  int x = 3;
  // The icon and text are placed as one group. With a width of 100, an icon of 16 and a text box
  // of 40, centring gives x = (84 - 40) / 2 = 22 and the text starts at 38; right alignment gives
  // x = 42, so the text ends at 98.
  if (alignment == 1) x = ((r.width() - cx) - t.width()) / 2;
  else if (alignment == 2) x = (r.width() - cx) - t.width() - 2;
  // Content too wide for `r` gives a small or negative x; it then starts one pixel from the left
  // edge and is cut on the right.
  if (x < 2) x = 1;
  gdi::OffsetRect(&icon, x, (r.height() - cx) / 2);
  gdi::OffsetRect(&t, x + cx, (r.height() - t.height()) / 2);
  // An icon that did not fit was given no box: it is left out.
  if (list && image != -1 && icon.right > icon.left)
    gdi::ImageList_Draw(list, image, dc, icon.left, icon.top, gdi::ILD_TRANSPARENT);
  if (text.empty()) return;
  gdi::SetBkMode(dc, gdi::TRANSPARENT);
  if (s && !s->FEnabled) gdi::SetTextColor(dc, shadow());
  // Clamping to `r` gives DT_END_ELLIPSIS a real limit to shorten the text against.
  t.left = std::max(t.left, r.left);
  t.right = std::min(t.right, r.right);
  DrawTextWide(dc, text, &t, BiDiFlags(s, f));
}

void DrawCentredText(gdi::HDC dc, const gdi::RECT& r, std::u16string_view text, int alignment, bool enabled) {
  const win::UINT a = AlignmentFlag(alignment);
  gdi::SetBkMode(dc, gdi::TRANSPARENT);
  gdi::RECT m = r;
  DrawTextWide(dc, text, &m, a | gdi::DT_CALCRECT | gdi::DT_NOCLIP | gdi::DT_EXPANDTABS | gdi::DT_SINGLELINE);
  // The measured box is centred both ways whatever the alignment index says, because the box is
  // already as wide as the text.
  gdi::OffsetRect(&m, (r.width() - m.width()) / 2, (r.height() - m.height()) / 2);
  if (!enabled) gdi::SetTextColor(dc, shadow());
  DrawTextWide(dc, text, &m, a | gdi::DT_EXPANDTABS | gdi::DT_SINGLELINE);
}

void DrawSmallArrow(gdi::HDC dc, int x, int y, int direction) {
  // LineTo leaves out the end point, so the coordinates below run one step past the last pixel
  // drawn.
  auto line = [dc](int x0, int y0, int x1, int y1) {
    gdi::MoveToEx(dc, x0, y0, nullptr);
    gdi::LineTo(dc, x1, y1);
  };
  switch (direction) {
    case 0:
      // One pixel at the tip (x, y); the lines below widen it to x - 3 .. x + 3 at y + 3. Case 1
      // mirrors this, with its tip at y + 3.
      line(x, y, x, y - 1);
      line(x + 1, y + 1, x + 4, y + 4);
      line(x, y + 1, x + 3, y + 4);
      line(x, y + 2, x + 2, y + 4);
      line(x - 1, y + 1, x - 4, y + 4);
      line(x, y + 2, x - 3, y + 4);
      line(x, y + 1, x - 2, y + 4);
      break;
    case 1:
      line(x, y + 3, x, y + 4);
      line(x + 1, y + 2, x + 4, y - 1);
      line(x, y + 2, x + 3, y - 1);
      line(x, y + 1, x + 2, y);
      line(x - 1, y + 2, x - 4, y - 1);
      line(x, y + 2, x - 3, y - 1);
      line(x, y + 1, x - 2, y);
      break;
    case 2:
    case 3: {
      // The sign of d mirrors the shape: the tip lies at x - d and the upright side at x + d, from
      // y - 2 to y + 2.
      const int d = direction == 2 ? 1 : -1;
      const gdi::POINT p[5] = {{x, y}, {x + d, y + 2}, {x + d, y - 2}, {x - d, y}, {x + d, y + 2}};
      gdi::Polyline(dc, p, 5);
      break;
    }
    default: break;
  }
}

std::u16string ReplaceFirst(std::u16string_view text, std::u16string_view pattern, std::u16string_view replacement) {
  std::u16string out(text);
  // An empty pattern would be found at position 0 and put the replacement in front of the text.
  if (pattern.empty()) return out;
  const std::size_t at = out.find(pattern);
  if (at != std::u16string::npos) out.replace(at, pattern.size(), replacement);
  return out;
}

void FillRectColor(gdi::HDC dc, const gdi::RECT& r, gdi::COLORREF colour) {
  gdi::HBRUSH b = gdi::CreateSolidBrush(colour);
  gdi::FillRect(dc, &r, b);
  gdi::DeleteObject(b);
}

bool IsPopupWindow(win::HWND hwnd) {
  const auto style = static_cast<std::uint32_t>(win::GetWindowLong(hwnd, win::GWL_STYLE));
  return (style & win::WS_POPUP) != 0 || (hwnd && win::GetParent(hwnd) == win::GetDesktopWindow());
}

gdi::Bitmap CreateDisabledGlyph(const gdi::Bitmap& glyph) {
  const int w = glyph.width(), h = glyph.height();
  gdi::Bitmap out(w, h, gdi::PixelFormat::k24bit, gdi::pixel_from_colorref(gdi::GetSysColor(gdi::COLOR_BTNFACE)));
  // The set bits of the mask: the glyph's dark pixels, those nearer black than white, as a colour
  // picture turned monochrome keeps them (a monochrome glyph's clear bits). Only pure black would leave
  // a glyph drawn in colours without outlines blank. The glyph's transparent colour (its bottom-left
  // pixel) is background, never part of the shape.
  const gdi::Pixel transparent = w > 0 && h > 0 ? glyph.pixel(0, h - 1) : gdi::kWhitePixel;
  auto set = [&](int x, int y) {
    const gdi::Pixel p = glyph.pixel(x, y);
    if (glyph.monochrome()) return p != gdi::kWhitePixel;
    if (p == transparent) return false;
    const gdi::COLORREF c = gdi::colorref_from_pixel(p);
    const int r = static_cast<int>(c & 0xFF), g = static_cast<int>((c >> 8) & 0xFF),
              b = static_cast<int>((c >> 16) & 0xFF);
    // Compares squared distances to black and to white, which comes down to r + g + b < 382.5:
    // grey 127 (sum 381) counts as dark, grey 128 (sum 384) does not.
    return r * r + g * g + b * b < (255 - r) * (255 - r) + (255 - g) * (255 - g) + (255 - b) * (255 - b);
  };
  const gdi::Pixel light = gdi::pixel_from_colorref(gdi::GetSysColor(gdi::COLOR_BTNHIGHLIGHT));
  const gdi::Pixel dark = gdi::pixel_from_colorref(gdi::GetSysColor(gdi::COLOR_BTNSHADOW));
  // The highlight goes first so that the shadow pass overwrites it where they overlap. The loops
  // stop one short because the pixel written is one further right and down.
  for (int y = 0; y + 1 < h; ++y)
    for (int x = 0; x + 1 < w; ++x)
      if (set(x, y)) out.set_pixel(x + 1, y + 1, light);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (set(x, y)) out.set_pixel(x, y, dark);
  return out;
}

std::uint32_t WindowStyle(win::HWND h) { return static_cast<std::uint32_t>(win::GetWindowLong(h, win::GWL_STYLE)); }
std::uint32_t WindowExStyle(win::HWND h) { return static_cast<std::uint32_t>(win::GetWindowLong(h, win::GWL_EXSTYLE)); }

void PaintMessage(win::HWND hwnd, const pc::TMessage& m, const std::function<void(gdi::HDC)>& paint,
                  const pc::TControl* control, bool& reported) {
  win::PAINTSTRUCT ps;
  gdi::HDC dc = reinterpret_cast<gdi::HDC>(m.WParam);
  // Recorded before dc is replaced: only a context obtained here from BeginPaint is ended here,
  // while one passed in the message stays the sender's.
  const bool begun = dc == nullptr;
  if (begun) dc = win::BeginPaint(hwnd, &ps);
  try {
    paint(dc);
  } catch (...) {
    // Swallowing the exception keeps it out of the window procedure's caller and lets EndPaint
    // run, without which BeginPaint would stay unmatched.
    ReportPaintFailure(hwnd, control, reported);
  }
  if (begun) win::EndPaint(hwnd, &ps);
}

SkinImage FilledPicture(int w, int h, gdi::COLORREF colour) {
  return SkinImage(
      gdi::Bitmap(std::max(1, w), std::max(1, h), gdi::PixelFormat::k24bit, gdi::pixel_from_colorref(colour)));
}

}  // namespace skin
