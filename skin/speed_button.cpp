/*
 * Skins a speed button by taking over its WindowProc and drawing it from the skin's button
 * pictures. Messages change bits in FMouseFlags and repaint; SpeedFrame combines those bits with
 * the control's properties, read by name at each paint, into a frame number, and DrawSpeedButton
 * composes the picture in FBuffer before copying it out. Drawing starts from WM_PAINT, on the DC
 * the message carries, or from PaintWindow, on the parent's DC. The hook captures this object, so
 * the old procedure must go back before the object dies.
 */
#include "skin/speed_button.h"

#include "core/unicode.h"
#include "skin/control_painting.h"
#include "skin/draw_primitives.h"
#include "skin/form_skinner.h"

namespace skin {

namespace {
constexpr win::UINT kMsgControlReleased = pc::CM_BASE + 0x21;
constexpr win::UINT kMsgFocusChangedOld = pc::CM_BASE + 0x07;
}  // namespace

TSkinSpeedButton::~TSkinSpeedButton() { GiveBackWindowProc(); }

// Clearing the saved procedure makes later calls do nothing, which matters because the destructor
// and two messages all come here. A control already being destroyed is left untouched.
void TSkinSpeedButton::GiveBackWindowProc() {
  if (FOldWindowProc && FGraphicControl && !FGraphicControl->Destroying()) FGraphicControl->WindowProc = FOldWindowProc;
  FOldWindowProc = nullptr;
}

bool TSkinSpeedButton::Prop(std::string_view name) const {
  return core::ascii_lower(pc::GetEnumPropText(FGraphicControl, name)) == "true";
}

void TSkinSpeedButton::HookGraphicControl(TFormSkinner* form, TSkinData* sd, pc::TCanvas* canvas) {
  FSkinData = sd;
  FCanvas = canvas;
  FGraphicControl = dynamic_cast<pc::TControl*>(Owner());
  FForm = form;
  if (!FGraphicControl) return;
  // Hook only once: a second call would save the lambda itself as the old procedure.
  FOldWindowProc = FGraphicControl->WindowProc;
  FGraphicControl->WindowProc = [this](pc::TMessage& m) { WndProc(m); };
  if (FForm) FForm->RegisterSkinner(this);
  FHooked = true;
  FHookState = 1;
  FTransparent = FGraphicControl->Tag == 5555 || InSet(sd->Options, xoTransparent);
}

bool TSkinSpeedButton::BeforeMessage(pc::TMessage& m) {
  switch (m.Msg) {
    case win::WM_PAINT:
      if (auto dc = reinterpret_cast<gdi::HDC>(m.WParam))
        DrawSpeedButton(dc, {0, 0, FGraphicControl->Width(), FGraphicControl->Height()});
      m.Result = 1;
      return false;
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONDBLCLK:
      // The control's own handler runs first, so a Down state it changes is already in place when
      // SpeedFrame reads it for the repaint.
      CallPrevious(m);
      FMouseFlags |= kPressed;
      PaintWindow(nullptr);
      return false;
    case win::WM_LBUTTONUP: return true;
    default: return TSkinButton::BeforeMessage(m);
  }
}

void TSkinSpeedButton::AfterMessage(pc::TMessage& m) {
  switch (m.Msg) {
    case win::WM_ENABLE:
    case kMsgFocusChangedOld:
    case pc::CM_ENABLEDCHANGED:
    case win::WM_MOUSEMOVE: break;
    case win::WM_NCDESTROY:
    case kMsgControlReleased: GiveBackWindowProc(); break;
    case win::WM_KEYDOWN:
      if (m.WParam == win::VK_SPACE) {
        FMouseFlags |= kPressed;
        PaintWindow(nullptr);
      }
      break;
    case win::WM_KEYUP:
      if (m.WParam != win::VK_SPACE) break;
      [[fallthrough]];
    case win::WM_LBUTTONUP:
      // Only the pressed bit goes, so a button still under the mouse falls back to the hot frame;
      // CM_MOUSELEAVE clears both bits.
      FMouseFlags &= static_cast<std::uint8_t>(~kPressed);
      PaintWindow(nullptr);
      break;
    case pc::CM_MOUSEENTER:
      FMouseFlags |= kHot;
      PaintWindow(nullptr);
      break;
    case pc::CM_MOUSELEAVE:
      FMouseFlags = 0;
      if (FGraphicControl->Visible()) PaintWindow(nullptr);
      break;
    default: TSkinButton::AfterMessage(m); break;
  }
}

void TSkinSpeedButton::PaintWindow(gdi::HDC) {
  pc::TWinControl* parent = FGraphicControl ? FGraphicControl->Parent() : nullptr;
  if (!parent || !parent->HandleAllocated()) return;
  try {
    gdi::HDC dc = win::GetDC(parent->Handle());
    const int saved = gdi::SaveDC(dc);
    // Coordinates from here on are the control's own: with Left 40 and Top 10, point (0, 0) lands
    // on (40, 10) of the parent. The clip rectangle uses the same coordinates, so it must follow
    // the shift.
    gdi::OffsetViewportOrgEx(dc, FGraphicControl->Left(), FGraphicControl->Top(), nullptr);
    gdi::IntersectClipRect(dc, 0, 0, FGraphicControl->Width(), FGraphicControl->Height());
    DrawSpeedButton(dc, {0, 0, FGraphicControl->Width(), FGraphicControl->Height()});
    gdi::RestoreDC(dc, saved);
    win::ReleaseDC(parent->Handle(), dc);
  } catch (...) {
    ReportPaintFailure(*this);
  }
}

// The order of the tests is the priority: a button both Down and disabled gets frame 2, and one
// pressed under the mouse, with both bits set, gets 2 rather than 4.
int TSkinSpeedButton::SpeedFrame() const {
  if (Prop("Down")) return 2;
  if (!Prop("Enabled")) return 3;
  if (FMouseFlags & kPressed) return 2;
  if (FMouseFlags & kHot) return 4;
  return 1;
}

void TSkinSpeedButton::DrawSpeedButton(gdi::HDC dc, const gdi::RECT& R) {
  if (!FSkinData || !FSkinData->FButtons || FSkinData->FButtons->Image.Empty() || !FGraphicControl) return;
  if (core::ascii_lower(pc::GetEnumPropText(FGraphicControl, "Visible")) == "false") return;
  const bool named = !FSpeedGlyphProperty.empty();
  if (named && !pc::IsPublishedProp(FGraphicControl, FSpeedGlyphProperty))
    throw pc::EComponentError("Property " + FSpeedGlyphProperty + " does not exist");
  // A paint that arrives while one is running is dropped, as both would share FBuffer; the guard
  // below clears the flag on early returns and exceptions too.
  if (FPainting) return;
  FPainting = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{FPainting};
  const int s = SpeedFrame();
  // Glyph strips are ordered differently from skin frames: frame 2 (pressed) takes picture 3,
  // frame 3 (disabled) takes picture 2, and Down takes 4 even when disabled.
  int g = s == 2 ? 3 : s == 3 ? 2 : 1;
  if (Prop("Down")) g = 4;
  FEnabled = Prop("Enabled");
  FFocused = false;
  FText = GetWideStrProp(FGraphicControl, "Caption");
  const int n = std::max<int>(1, static_cast<int>(pc::GetIntProp(FGraphicControl, "NumGlyphs")));
  const bool flat = Prop("Flat");
  const gdi::RECT r{0, 0, R.width(), R.height()};
  if (r.right < 1 || r.bottom < 1) return;
  if (FBuffer.Width() != r.right || FBuffer.Height() != r.bottom)
    FBuffer = SkinImage(gdi::Bitmap(r.right, r.bottom, gdi::PixelFormat::k24bit));
  SelectedBitmap buffer(FBuffer.Handle());
  gdi::HDC b = buffer.dc();
  gdi::COLORREF base = FSkinData->FColours[4];
  if (auto* font = GetObjectPropByName<pc::TFont>(FGraphicControl, "Font")) {
    gdi::SelectObject(b, font->Handle());
    base = pc::ColorToRGB(font->Color());
  }
  if (FTransparent) DrawParentBackground(FGraphicControl, b);
  else FillFace(b, r);
  // A flat button shows its frame only when down, pressed or hot; otherwise the background just
  // drawn stays bare.
  if (s == 2 || s == 4 || !flat) DrawSkinObjectFrame(b, r, FSkinData->FButtons->Frame, s, *FSkinData->FButtons);
  auto* glyph =
      GetObjectPropByName<pc::TBitmap>(FGraphicControl, named ? std::string_view(FSpeedGlyphProperty) : "Glyph");
  gdi::SIZE gs{0, 0};
  // A 64-pixel strip with NumGlyphs 4 gives a glyph 16 wide; n was raised to at least 1, so the
  // division cannot be by zero.
  if (glyph && !glyph->Empty()) gs = {glyph->Width() / n, glyph->Height()};
  if (gs.cx * gs.cy != 0) {
    const int layout = GlyphLayoutOf(FGraphicControl);
    const gdi::SIZE ts = MeasureBesideGlyph(b, FText, r, gs, layout);
    const int margin = static_cast<int>(pc::GetIntProp(FGraphicControl, "Margin"));
    const int spacing = static_cast<int>(pc::GetIntProp(FGraphicControl, "Spacing"));
    GlyphLayout pos = LayoutGlyphButton({r.right, r.bottom}, gs, ts, margin, spacing, layout, false);
    // A centred layout with a given spacing starts one pixel further in than a bit button's.
    if (margin == -1 && (spacing != -1 || ts.cx == 0)) {
      // Layouts 0 and 1 move along x by +1 and -1, layouts 2 and 3 along y likewise; glyph and
      // text move together, so the gap between them is unchanged.
      const int d = layout == 1 || layout == 3 ? -1 : 1;
      if (layout < 2) pos.glyph.x += d, pos.text.x += d;
      else pos.glyph.y += d, pos.text.y += d;
    }
    if (named) gdi::DrawKeyedBitmap(b, pos.glyph.x, pos.glyph.y, glyph->Handle(), true);
    else DrawGlyphFrame(b, pos.glyph, n, g, *glyph);
    gdi::SetBkMode(b, gdi::TRANSPARENT);
    gdi::SetTextColor(b, TextColour(s, base, true));
    gdi::RECT tr{pos.text.x, pos.text.y, pos.text.x + ts.cx, pos.text.y + ts.cy};
    DrawTextWide(b, FText, &tr, BiDiFlags(this, gdi::DT_WORDBREAK | pos.flags));
  } else {
    gdi::SetTextColor(b, TextColour(s, base, named));
    DrawButtonCaption(b, r, gdi::DT_CENTER);
  }
  gdi::BitBlt(dc, R.left, R.top, r.right, r.bottom, b, 0, 0, gdi::SRCCOPY);
}

}  // namespace skin
