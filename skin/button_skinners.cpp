/*
 * Paints push, glyph and menu buttons from a skin image and tracks the input state that selects
 * the frame. BeforeMessage and AfterMessage keep the pressed and hot bits in FMouseFlags and
 * trigger repaints; the PaintSkin methods turn those bits, focus and the enabled state into a
 * frame number. A paint goes through BeginPaint, PrepareBuffer, font selection, measuring and
 * drawing, then FinishBuffer, which copies the finished picture to the target. PrepareBuffer and
 * FinishBuffer share buffer_dc_, so they must be called in pairs. The free layout functions work
 * in coordinates relative to the button's top left corner.
 */
#include "skin/button_skinners.h"

#include <algorithm>

#include "core/unicode.h"
#include "platform/components/std_ctrls.h"
#include "skin/control_painting.h"
#include "skin/form_skinner.h"

namespace skin {

namespace {

// The font of a control (its "Font" property), or null.
pc::TFont* control_font(pc::TControl* c) { return c ? GetObjectPropByName<pc::TFont>(c, "Font") : nullptr; }

// The width of t is the limit for word breaking; t is a copy, so the caller's rectangle is
// unchanged. Empty text must give 0 x 0, because LayoutGlyphButton drops the spacing when the text
// width is 0.
gdi::SIZE measure(gdi::HDC dc, std::u16string_view text, gdi::RECT t, win::UINT flags) {
  if (text.empty()) return {0, 0};
  DrawTextWide(dc, text, &t, flags | gdi::DT_CALCRECT);
  return {t.width(), t.height()};
}

}  // namespace

// ---- push button ----

void TSkinButton::HookControl(TFormSkinner* form, TSkinData* sd, bool set_color, pc::TCanvas* canvas) {
  TSkinControl::HookControl(form, sd, set_color, canvas);
  FMode = 0;
  if (FControl) {
    const std::string cls = core::ascii_lower(FControl->ClassName());
    // Mode 1 keeps the button-down case of BeforeMessage from calling FireMouseDown for these
    // classes.
    if (cls.starts_with("trz") || cls.starts_with("tel")) FMode = 1;
    // Makes PrepareBuffer put the parent's background under the frame instead of the plain face. A
    // Tag of 5555 turns this on for a single control, whatever the skin's options say.
    FTransparent = FControl->Tag == 5555 || InSet(sd->Options, xoTransparent);
  }
}

bool TSkinButton::BeforeMessage(pc::TMessage& m) {
  switch (m.Msg) {
    case win::WM_PAINT: PaintOnWMPaint(*this, m); return false;
    // A result of 1 tells Windows that the background is dealt with; the buffered paint covers the
    // whole rectangle anyway.
    case win::WM_ERASEBKGND: m.Result = 1; return false;
    case win::WM_TIMER: win::KillTimer(FHandle, 1); return false;
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONDBLCLK:
      if (!FFocused) win::SetFocus(FHandle);
      // Set before the repaint, so that StateFrame already picks the pressed frame.
      FMouseFlags |= kPressed;
      PaintWindow(nullptr);
      if (FMode == 0 && FControl) FireMouseDown(m);
      return false;
    default: return TSkinControl::BeforeMessage(m);
  }
}

void TSkinButton::AfterMessage(pc::TMessage& m) {
  switch (m.Msg) {
    case win::WM_SETTEXT: PaintWindow(nullptr); break;
    case win::WM_KEYDOWN:
      // Space changes only the look here and on release: neither case calls Click.
      if (m.WParam == win::VK_SPACE) {
        FMouseFlags |= kPressed;
        Redraw();
      }
      break;
    case win::WM_KEYUP:
      if (m.WParam == win::VK_SPACE) {
        FMouseFlags &= static_cast<std::uint8_t>(~kPressed);
        Redraw();
      }
      break;
    case win::WM_MOUSEMOVE:
      // Only the first move over the button repaints; later ones find the hot bit set. The leave
      // notice is still requested on each move, because a Windows tracking request ends once it
      // has fired.
      if (FEnabled && !(FMouseFlags & kHot)) {
        FMouseFlags |= kHot;
        Redraw();
      }
      TrackMouseLeave(FHandle);
      break;
    case win::WM_LBUTTONUP:
      // The press is cleared and redrawn before Click, so the button already looks released while
      // the click handler runs.
      if (FMouseFlags & kPressed) {
        FMouseFlags &= static_cast<std::uint8_t>(~kPressed);
        Redraw();
        Click();
      }
      break;
    case win::WM_MOUSELEAVE:
      // Drops the pressed bit along with the hot one, so a release after the pointer has left
      // finds no press and causes no click.
      FMouseFlags = 0;
      Redraw();
      break;
    case pc::CM_DIALOGKEY:
    case pc::CM_FOCUSCHANGED: Redraw(); break;
    default: TSkinControl::AfterMessage(m); break;
  }
}

void TSkinButton::Click() {
  if (FControl) {
    FControl->Click();
    return;
  }
  // Without a control object the click becomes a WM_COMMAND to the parent. For an id that fits 16
  // bits the high word is 0, which is BN_CLICKED: id 1 gives a WParam of 1. It is posted, so this
  // returns before the parent handles it.
  const win::HWND parent = win::GetParent(FHandle);
  const auto window = reinterpret_cast<win::LPARAM>(FHandle);
  if (core::ascii_lower(win::GetClassName(FHandle)) != "tbutton")
    win::PostMessage(parent, win::WM_COMMAND, static_cast<win::WPARAM>(win::GetDlgCtrlID(FHandle)), window);
  else win::PostMessage(parent, win::WM_COMMAND, 0, window);
}

// Frames are 1 normal, 2 pressed, 3 disabled, 4 hot, 5 focused or default. The order of the tests
// is the priority: a disabled button shows 3 even if its pressed bit is still set, and a pressed
// one shows 2 although it is also hot.
int TSkinButton::StateFrame(bool is_default) const {
  if (!FEnabled) return 3;
  if (FMouseFlags & kPressed) return 2;
  if (FMouseFlags & kHot) return 4;
  if (FFocused || is_default) return 5;
  return 1;
}

// Later assignments win, so the disabled colour overrides all the others. With
// normal_only_in_state_1 set, the skin's normal colour applies to frame 1 alone: at s = 5 the
// caption keeps base, where otherwise it would take NormalColour2.
gdi::COLORREF TSkinButton::TextColour(int s, gdi::COLORREF base, bool normal_only_in_state_1) const {
  const TDataSkinButton& b = *FSkinData->FButtons;
  gdi::COLORREF c = base;
  if (b.HasNormalColour2 && (!normal_only_in_state_1 || s == 1)) c = b.NormalColour2;
  if (s == 4 && b.HasMouseOverColour2) c = b.MouseOverColour2;
  if (s == 2 && b.HasPressedColour2) c = b.PressedColour2;
  if (!FEnabled) c = gdi::GetSysColor(gdi::COLOR_BTNSHADOW);
  return gdi::resolve_color(c);
}

// False means that there is no skin picture to draw with; the later paint steps dereference
// FButtons unchecked, so a caller must stop there. FText is read anew for each paint because the
// caption code edits it in place.
bool TSkinButton::BeginPaint() {
  if (!FSkinData || !FSkinData->FButtons || FSkinData->FButtons->Image.Empty()) return false;
  FFocused = win::GetFocus() == FHandle;
  FEnabled = !(static_cast<std::uint32_t>(win::GetWindowLong(FHandle, win::GWL_STYLE)) & win::WS_DISABLED);
  FText = FControl ? GetWideStrProp(FControl, "Caption") : GetWindowTextWide(FHandle);
  return true;
}

gdi::HDC TSkinButton::PrepareBuffer(const gdi::RECT& r, int frame) {
  // The bitmap is kept between paints and replaced only when the size changes. The lower bound of
  // 1 keeps an empty rectangle from asking for a zero-sized bitmap.
  if (FBuffer.Width() != r.width() || FBuffer.Height() != r.height())
    FBuffer = SkinImage(gdi::Bitmap(std::max(1, r.width()), std::max(1, r.height()), gdi::PixelFormat::k24bit));
  buffer_dc_ = gdi::CreateCompatibleDC(nullptr);
  buffer_old_bitmap_ = gdi::SelectObject(buffer_dc_, FBuffer.Handle());
  if (FTransparent) DrawParentBackground(FControl, buffer_dc_);
  else FillFace(buffer_dc_, r);
  DrawSkinObjectFrame(buffer_dc_, r, FSkinData->FButtons->Frame, frame, *FSkinData->FButtons);
  return buffer_dc_;
}

void TSkinButton::FinishBuffer(gdi::HDC dc, const gdi::RECT& rect) {
  gdi::BitBlt(dc, rect.left, rect.top, rect.width(), rect.height(), buffer_dc_, 0, 0, gdi::SRCCOPY);
  // The bitmap outlives the DC and is selected again by the next PrepareBuffer, so it has to be
  // taken out before the DC goes.
  gdi::SelectObject(buffer_dc_, buffer_old_bitmap_);
  gdi::DeleteDC(buffer_dc_);
  buffer_dc_ = nullptr;
}

void TSkinButton::PaintSkin(gdi::HDC dc, const gdi::RECT& rect) {
  if (!BeginPaint()) return;
  const bool is_default = FControl && core::ascii_lower(pc::GetEnumPropText(FControl, "Default")) == "true";
  const int s = StateFrame(is_default);
  const gdi::RECT r{0, 0, rect.width(), rect.height()};
  gdi::HDC b = PrepareBuffer(r, s);
  // This order matters: the first call returns the DC's original font, which is restored before
  // FinishBuffer, while the second may replace the window's font with the control's own and does
  // not report what it replaced.
  gdi::HGDIOBJ old_font = SelectWindowFont(b);
  const gdi::COLORREF base = SelectBufferFont(b);
  gdi::SetTextColor(b, TextColour(s, base));
  DrawButtonCaption(b, r, gdi::DT_CENTER);
  gdi::SelectObject(b, old_font);
  FinishBuffer(dc, rect);
}

void TSkinButton::DrawButtonCaption(gdi::HDC dc, const gdi::RECT& r, win::UINT align) {
  FText = ReplaceFirst(FText, u"||", u"\r\n");
  gdi::RECT m = r;
  gdi::InflateRect(&m, -2, -2);
  gdi::SetBkMode(dc, gdi::TRANSPARENT);
  const win::UINT flags = align | gdi::DT_EXPANDTABS | gdi::DT_WORDBREAK;
  // This pass only measures; the result is then moved to the origin and centred, 1 pixel above the
  // middle. In a 100 x 30 button a 40 x 13 text goes to x = (100 - 40) / 2 = 30 and y = (30 - 13)
  // / 2 - 1 = 7.
  DrawTextWide(dc, FText, &m, flags | gdi::DT_CALCRECT | gdi::DT_NOCLIP);
  gdi::OffsetRect(&m, -m.left, -m.top);
  if (align == gdi::DT_CENTER) {
    gdi::OffsetRect(&m, (r.width() - m.width()) / 2, (r.height() - m.height()) / 2 - 1);
  } else {
    gdi::OffsetRect(&m, 0, (r.height() - m.height()) / 2 - 1);
    // For other alignments the rectangle gets the full width back, so that the align flag has room
    // to act.
    m.left = r.left;
    m.right = r.right;
  }
  DrawTextWide(dc, FText, &m, BiDiFlags(this, flags));
  gdi::SetBkMode(dc, gdi::OPAQUE);
  if (FFocused && !InSet(FSkinData->Options, xoNoFocusRect)) {
    gdi::InflateRect(&m, 2, 2);
    gdi::DrawFocusRect(dc, &m);
  }
}

// ---- glyph buttons ----

GlyphLayout LayoutGlyphButton(gdi::SIZE c, gdi::SIZE g, gdi::SIZE t, int margin, int spacing, int layout,
                              bool centred) {
  // A margin or spacing of -1 means automatic. With a 100 wide button, a 16 wide glyph on the left
  // and 40 wide text, spacing 4 and margin -1 give a margin of (100 - 60) / 2 = 20, so the glyph
  // is at 20 and the text at 40. With both at -1 each becomes (100 - 56) / 3 = 14.
  GlyphLayout out;
  const bool vertical = layout == 2 || layout == 3;
  if (vertical) {
    out.glyph.x = (c.cx - g.cx + 1) / 2;
    out.text.x = (c.cx - t.cx + 1) / 2;
  } else {
    out.glyph.y = (c.cy - g.cy + 1) / 2;
    out.text.y = (c.cy - t.cy + 1) / 2;
  }
  // With only one of the two present there is no gap to keep. This also replaces a spacing of -1,
  // so the lone item is centred by halves and not placed by thirds.
  if (t.cx == 0 || g.cx == 0) spacing = 0;
  const int cm = vertical ? c.cy : c.cx, gm = vertical ? g.cy : g.cx, tm = vertical ? t.cy : t.cx;
  // A centred caption overrides whatever margin was passed in.
  if (margin == -1 || centred) {
    if (spacing == -1) {
      margin = (cm - (gm + tm)) / 3;
      spacing = margin;
    } else {
      margin = (cm - (gm + spacing + tm)) / 2;
    }
  } else if (spacing == -1) {
    // The margin is fixed, so the text is centred in what remains beyond the glyph: margin 4,
    // glyph 16 and text 40 in 100 give (80 - 40) / 2 = 20.
    spacing = ((cm - (margin + gm)) - tm) / 2;
  }
  switch (layout) {
    case 1:
      out.glyph.x = c.cx - margin - g.cx;
      out.text.x = out.glyph.x - spacing - t.cx;
      out.flags = gdi::DT_RIGHT;
      break;
    case 2:
      out.glyph.y = margin;
      out.text.y = margin + g.cy + spacing;
      out.flags = gdi::DT_CENTER;
      break;
    case 3:
      out.glyph.y = c.cy - margin - g.cy;
      out.text.y = out.glyph.y - spacing - t.cy;
      out.flags = gdi::DT_CENTER;
      break;
    default:
      out.glyph.x = margin;
      out.text.x = margin + g.cx + spacing;
      break;
  }
  out.margin = margin;
  out.spacing = spacing;
  return out;
}

// Lays out glyph, text and arrow in a row. With both values at -1, a 100 wide button, a 16 wide
// glyph and 40 wide text leave 100 - 64 = 36, a quarter of which is 9: the glyph is at 9, the text
// at 34 and the arrow at 34 + 18 + 40 = 92.
GlyphLayout LayoutMenuButton(gdi::SIZE c, gdi::SIZE g, gdi::SIZE t, int margin, int spacing, gdi::POINT* arrow) {
  constexpr gdi::SIZE a{8, 3};
  if (margin == -1 && spacing == -1) {
    margin = (c.cx - (g.cx + t.cx + a.cx)) / 4;
    spacing = margin;
  } else if (margin == -1) {
    margin = (c.cx - (g.cx + 2 * spacing + t.cx + a.cx)) / 2;
  } else if (spacing == -1) {
    spacing = ((c.cx - (2 * margin + g.cx - a.cx)) - t.cx) / 2;
  }
  GlyphLayout out;
  out.margin = margin;
  out.spacing = spacing;
  out.glyph = {margin, (c.cy - g.cy) / 2};
  out.text = {margin + g.cx + spacing, (c.cy - t.cy + 1) / 2};
  if (arrow) *arrow = {out.text.x + 2 * spacing + t.cx, (c.cy - a.cy) / 2};
  return out;
}

void DrawGlyphFrame(gdi::HDC dc, gdi::POINT at, int n, int k, const pc::TBitmap& glyph) {
  const gdi::Bitmap* pixels = glyph.Empty() ? nullptr : gdi::GetBitmapPixels(glyph.Handle());
  if (!pixels) return;
  n = std::max(n, 1);
  // Pictures in the strip count from 1, and a number beyond the strip falls back to the first. In
  // a strip 64 wide with n = 4, k = 3 copies the 16 columns from x = 32.
  const int kk = n < k ? 1 : std::max(k, 1);
  const int gw = pixels->width() / n, h = pixels->height();
  gdi::Bitmap frame;
  // A strip with a single picture has none for the disabled state, so one is derived from it.
  if (k == 2 && n == 1) {
    frame = CreateDisabledGlyph(*pixels);
  } else {
    frame = gdi::Bitmap(std::max(gw, 1), h, gdi::PixelFormat::k24bit);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < gw; ++x) frame.set_pixel(x, y, pixels->pixel(gw * (kk - 1) + x, y));
  }
  SkinImage image(std::move(frame));
  gdi::DrawKeyedBitmap(dc, at.x, at.y, image.Handle(), true);
}

gdi::COLORREF TSkinButton::SelectBufferFont(gdi::HDC b) {
  if (pc::TFont* f = control_font(FControl)) {
    gdi::SelectObject(b, f->Handle());
    return pc::ColorToRGB(f->Color());
  }
  return FSkinData->FColours[4];
}

gdi::HGDIOBJ TSkinButton::SelectWindowFont(gdi::HDC b) {
  return gdi::SelectObject(b, reinterpret_cast<gdi::HFONT>(win::SendMessage(FHandle, win::WM_GETFONT, 0, 0)));
}

void TSkinButton::DrawGlyphCaption(gdi::HDC b, gdi::RECT tr, win::UINT flags) {
  // Without a caption there is no focus rectangle either, as it is drawn around the text.
  if (FText.empty()) return;
  DrawTextWide(b, FText, &tr, flags);
  gdi::SetBkMode(b, gdi::OPAQUE);
  if (FFocused && !InSet(FSkinData->Options, xoNoFocusRect)) {
    gdi::InflateRect(&tr, 2, 2);
    gdi::DrawFocusRect(b, &tr);
  }
}

// The codes are those LayoutGlyphButton expects: 1 right, 2 top, 3 bottom. Any other text, even
// none, counts as 0, glyph on the left.
int GlyphLayoutOf(const pc::TComponent* c) {
  const std::string l = core::ascii_lower(pc::GetEnumPropText(c, "Layout"));
  return l == "blglyphright" ? 1 : l == "blglyphtop" ? 2 : l == "blglyphbottom" ? 3 : 0;
}

gdi::SIZE MeasureBesideGlyph(gdi::HDC dc, std::u16string_view text, const gdi::RECT& r, gdi::SIZE glyph, int layout) {
  gdi::RECT t = r;
  gdi::InflateRect(&t, -2, -2);
  // The glyph takes room from the width when beside the text and from the height when above or
  // below it. A 100 wide button with a 16 wide glyph leaves 96 - 18 = 78 for a line.
  if (layout < 2) t.right -= glyph.cx + 2;
  else t.bottom -= glyph.cy + 2;
  return measure(dc, text, t, gdi::DT_WORDBREAK);
}

// The caption's font must already be selected into b, since the text is measured here. FText is
// changed too, so the caller draws the same line breaks that were measured.
GlyphLayout TSkinBitButton::PlaceGlyph(gdi::HDC b, const gdi::RECT& r, gdi::SIZE glyph, gdi::SIZE* text) {
  FText = ReplaceFirst(FText, u"||", u"\r\n");
  const int layout = GlyphLayoutOf(FControl);
  *text = MeasureBesideGlyph(b, FText, r, glyph, layout);
  const bool centred = core::ascii_lower(pc::GetEnumPropText(FControl, "Alignment")) == "tacenter";
  return LayoutGlyphButton({r.width(), r.height()}, glyph, *text, static_cast<int>(pc::GetIntProp(FControl, "Margin")),
                           static_cast<int>(pc::GetIntProp(FControl, "Spacing")), layout, centred);
}

void TSkinBitButton::PaintSkin(gdi::HDC dc, const gdi::RECT& rect) {
  // Tested ahead of the branch because PaintNamedGraphic ignores the result of BeginPaint.
  if (!FSkinData || !FSkinData->FButtons || FSkinData->FButtons->Image.Empty()) return;
  if (!FGlyphProperty.empty()) {
    PaintNamedGraphic(dc, rect);
    return;
  }
  BeginPaint();
  const bool is_default = FControl && core::ascii_lower(pc::GetEnumPropText(FControl, "Default")) == "true";
  const int s = StateFrame(is_default);
  // Glyph strips number their pictures differently from skin frames: the second is for disabled
  // and the third for pressed, the reverse of frames 2 and 3. Hot, focused and normal share the
  // first.
  const int g = s == 2 ? 3 : s == 3 ? 2 : 1;
  const gdi::RECT r{0, 0, rect.width(), rect.height()};
  gdi::HDC b = PrepareBuffer(r, s);
  gdi::HGDIOBJ old_font = SelectWindowFont(b);
  // A strip of 0 glyphs would divide by zero: it counts as one glyph.
  const int n = std::max<int>(1, static_cast<int>(pc::GetIntProp(FControl, "NumGlyphs")));
  auto* glyph = GetObjectPropByName<pc::TBitmap>(FControl, "Glyph");
  auto* images = GetObjectPropByName<pc::TImageList>(FControl, "Images");
  const int image_index = static_cast<int>(pc::GetIntProp(FControl, "ImageIndex"));
  gdi::SIZE gs{0, 0};
  if (glyph && !glyph->Empty()) gs = {glyph->Width() / n, glyph->Height()};
  else if (images && image_index != -1) gs = {images->Width(), images->Height()};
  const gdi::COLORREF base = SelectBufferFont(b);
  gdi::SIZE ts{};
  const GlyphLayout l = PlaceGlyph(b, r, gs, &ts);
  if (glyph && !glyph->Empty()) {
    DrawGlyphFrame(b, l.glyph, n, g, *glyph);
  } else if (images) {
    // With a DisabledIndex of -1 a disabled button falls back to the image at ImageIndex.
    const int disabled_index = static_cast<int>(pc::GetIntProp(FControl, "DisabledIndex"));
    pc::TCanvas canvas;
    canvas.SetHandle(b);
    if (FEnabled && image_index != -1) images->Draw(canvas, l.glyph.x, l.glyph.y, image_index, true);
    else if (!FEnabled && (disabled_index != -1 || image_index != -1))
      images->Draw(canvas, l.glyph.x, l.glyph.y, disabled_index != -1 ? disabled_index : image_index, false);
  }
  gdi::SetBkMode(b, gdi::TRANSPARENT);
  gdi::SetTextColor(b, TextColour(s, base));
  DrawGlyphCaption(b, {l.text.x, l.text.y, l.text.x + ts.cx, l.text.y + ts.cy},
                   BiDiFlags(this, gdi::DT_WORDBREAK | l.flags));
  gdi::SelectObject(b, old_font);
  FinishBuffer(dc, rect);
}

void TSkinBitButton::PaintNamedGraphic(gdi::HDC dc, const gdi::RECT& rect) {
  // Raised before PrepareBuffer, so no buffer DC is left open by the exception.
  if (!pc::IsPublishedProp(FControl, FGlyphProperty))
    throw pc::EComponentError("Property " + FGlyphProperty + " does not exist");
  BeginPaint();
  // Unlike StateFrame this takes no account of a default button, which stays at frame 1 until it
  // has focus.
  int s = 1;
  if (!FEnabled) s = 3;
  else if (FMouseFlags & kPressed) s = 2;
  else if (FMouseFlags & kHot) s = 4;
  else if (FFocused) s = 5;
  const gdi::RECT r{0, 0, rect.width(), rect.height()};
  gdi::HDC b = PrepareBuffer(r, s);
  gdi::HGDIOBJ old_font = SelectWindowFont(b);
  auto* graphic = GetObjectPropByName<pc::TBitmap>(FControl, FGlyphProperty);
  const gdi::SIZE gs = graphic && !graphic->Empty() ? gdi::SIZE{graphic->Width(), graphic->Height()} : gdi::SIZE{0, 0};
  const gdi::COLORREF base = SelectBufferFont(b);
  gdi::SIZE ts{};
  const GlyphLayout l = PlaceGlyph(b, r, gs, &ts);
  // The whole graphic, whatever the state.
  if (graphic && !graphic->Empty()) gdi::DrawKeyedBitmap(b, l.glyph.x, l.glyph.y, graphic->Handle(), true);
  gdi::SetBkMode(b, gdi::TRANSPARENT);
  gdi::SetTextColor(b, TextColour(s, base, true));
  DrawGlyphCaption(b, {l.text.x, l.text.y, l.text.x + ts.cx, l.text.y + ts.cy}, gdi::DT_WORDBREAK | l.flags);
  gdi::SelectObject(b, old_font);
  FinishBuffer(dc, rect);
}

void TSkinMenuButton::PaintSkin(gdi::HDC dc, const gdi::RECT& rect) {
  if (!BeginPaint()) return;
  // Focus shares the hot frame here, so frame 5 is not used. The disabled test comes last and
  // overrides the rest.
  int s = 1;
  if (FMouseFlags & kPressed) s = 2;
  else if (FFocused || (FMouseFlags & kHot)) s = 4;
  if (!FEnabled) s = 3;
  const gdi::RECT r{0, 0, rect.width(), rect.height()};
  gdi::HDC b = PrepareBuffer(r, s);
  gdi::HGDIOBJ old_font = SelectWindowFont(b);
  auto* glyph = GetObjectPropByName<pc::TBitmap>(FControl, "Glyph");
  const gdi::SIZE gs = glyph && !glyph->Empty() ? gdi::SIZE{glyph->Width(), glyph->Height()} : gdi::SIZE{0, 0};
  const gdi::COLORREF base = SelectBufferFont(b);
  FText = ReplaceFirst(FText, u"||", u"\r\n");
  // Keeps the glyph's width and 8 pixels for the arrow out of the text area: 100 wide with a 16
  // wide glyph leaves 76, or 72 after the inset.
  gdi::RECT t{0, 0, r.right - gs.cx - 8, r.bottom};
  gdi::InflateRect(&t, -2, -2);
  const gdi::SIZE ts = measure(b, FText, t, gdi::DT_WORDBREAK);
  gdi::POINT arrow{};
  const GlyphLayout l =
      LayoutMenuButton({r.width(), r.height()}, gs, ts, static_cast<int>(pc::GetIntProp(FControl, "Margin")),
                       static_cast<int>(pc::GetIntProp(FControl, "Spacing")), &arrow);
  if (glyph && !glyph->Empty()) DrawGlyphFrame(b, l.glyph, 1, 1, *glyph);
  const gdi::COLORREF ink = FEnabled ? pc::ColorToRGB(pc::clWindowText) : gdi::GetSysColor(gdi::COLOR_BTNSHADOW);
  gdi::SetTextColor(b, TextColour(s, base, true));
  gdi::HBRUSH brush = gdi::CreateSolidBrush(ink);
  gdi::HPEN pen = gdi::CreatePen(gdi::PS_SOLID, 1, ink);
  gdi::HGDIOBJ old_brush = gdi::SelectObject(b, brush), old_pen = gdi::SelectObject(b, pen);
  // A triangle pointing down, with arrow.x as its middle: an arrow at (92, 13) has its tip at (92,
  // 15) and its base from (89, 12) to (95, 12).
  const gdi::POINT tri[3] = {{arrow.x, arrow.y + 2}, {arrow.x - 3, arrow.y - 1}, {arrow.x + 3, arrow.y - 1}};
  gdi::Polygon(b, tri, 3);
  // The old objects go back first, since GDI does not delete a pen or brush that is still
  // selected.
  gdi::SelectObject(b, old_brush);
  gdi::SelectObject(b, old_pen);
  gdi::DeleteObject(brush);
  gdi::DeleteObject(pen);
  gdi::SetBkMode(b, gdi::TRANSPARENT);
  DrawGlyphCaption(b, {l.text.x, l.text.y, l.text.x + ts.cx, l.text.y + ts.cy}, gdi::DT_WORDBREAK);
  gdi::SelectObject(b, old_font);
  FinishBuffer(dc, rect);
}

}  // namespace skin
