// The skinned non-client frame: its sizes, where the client area lies, painting of borders, title
// and caption, and the window region cut from the border bitmaps.
#include <algorithm>

#include "core/unicode.h"
#include "skin/control_skinner.h"
#include "skin/draw_primitives.h"
#include "skin/form_skinner.h"
#include "skin/image_util.h"
#include "skin/menu_bar.h"
#include "skin/skin_manager.h"

namespace skin {
namespace {

// A missing object or a stored count below 1 counts as one frame, so the divisions by this number
// in ComputeFrameSizes cannot divide by zero.
int frame_count(const TDataSkinObject* o) { return o ? std::max(o->Frame, 1) : 1; }

// A memory DC over a new picture of w x h.
struct Canvas {
  // A width or height below 1 becomes 1, so there is a bitmap to select even for an empty part.
  Canvas(int w, int h, gdi::Pixel fill = 0)
      : image(gdi::Bitmap(std::max(w, 1), std::max(h, 1), gdi::PixelFormat::k24bit, fill)), select(image.Handle()) {}
  // The order of these two members matters: `select` is built from the picture's handle and, being
  // declared last, is destroyed first, so the bitmap leaves the DC before it is freed.
  SkinImage image;
  SelectedBitmap select;
  gdi::HDC dc() const { return select.dc(); }
};

}  // namespace

// Takes the frame's thickness from the border pictures: 1 is left, 2 right, 3 the title, 4 the
// bottom. A picture holds its frames in a row, so one frame's share is the size: a title picture
// 60 high with 2 frames gives FTitleHeight 30. A missing picture gives 0.
void TFormSkinner::ComputeFrameSizes() {
  if (!FSkinData || FSkinData->FSkinNotReady) return;
  if (FBorderKind == 2) {
    // A window without a caption gets no skin frame; this also clears the menu bar height that
    // HookWindow has set just before.
    FBorderLeft = FTitleHeight = FBorderRight = FBorderBottom = FMenuBarHeight = 0;
  } else {
    const auto& b = FSkinData->FBorders;
    auto height = [](const TDataSkinBorder* o) { return o ? o->Image.Height() / frame_count(o) : 0; };
    auto width = [](const TDataSkinBorder* o) { return o ? o->Image.Width() / frame_count(o) : 0; };
    FTitleHeight = height(b[3].get());
    FBorderLeft = width(b[1].get());
    FBorderRight = width(b[2].get());
    FBorderBottom = height(b[4].get());
  }
  BuildCaptionButtons();
}

// Keeps how much wider and higher the window is than its client area, as right and bottom of a
// rectangle at 0, 0: a window of 816 x 639 around a client of 800 x 600 gives 16 and 39. Activate
// calls it while the system's frame still stands, and Unskin needs the result to give the window
// its old outer size.
void TFormSkinner::MeasureSystemFrame() {
  win::GetClientRect(FHandle, &FClientRect);
  gdi::RECT wr{};
  win::GetWindowRect(FHandle, &wr);
  FSystemFrame = {0, 0, (wr.right - wr.left) - FClientRect.right, (wr.bottom - wr.top) - FClientRect.bottom};
}

// Turns a screen point into one counted from the window's top left corner, the origin
// PaintNonClient draws from. With a left border of 4, a title of 30 and a bar of 20, the client
// point (-2, -40) becomes (2, 10), which lies in the title.
gdi::POINT TFormSkinner::ScreenToWindowPoint(int x, int y) {
  gdi::POINT p{x, y};
  win::ScreenToClient(FHandle, &p);
  // A minimised MDI child gets the client point unshifted.
  if (IsMDIChild() && FShowState == 2) return p;
  p.x += FBorderLeft;
  p.y += FTitleHeight + FMenuBarHeight;
  return p;
}

void TFormSkinner::OnNCCalcSize(pc::TMessage& m) {
  // The old procedure sees the message first, but where the skin has a frame its client rectangle
  // is replaced below.
  m.Result = CallOldProc(m.Msg, m.WParam, m.LParam);
  if (!m.WParam) {
    m.Result = 0;
    return;
  }
  auto* p = reinterpret_cast<win::NCCALCSIZE_PARAMS*>(m.LParam);
  // Without a skin frame, or for a maximised or minimised MDI child, the client area stays as the
  // old procedure worked it out.
  if (FBorderKind == 2 || (IsMDIChild() && FShowState != 0)) {
    p->rgrc[1] = p->rgrc[0];
    m.Result = win::WVR_VALIDRECTS;
    return;
  }
  // By now rgrc[0] holds the old procedure's client rectangle, so the proposed window is taken
  // from lppos. A window at (100, 100) of 400 x 300, with side and bottom borders of 4, a title of
  // 30 and a bar of 20, gets the client {104, 150, 496, 396}.
  gdi::RECT window = p->rgrc[0];
  if (p->lppos) window = {p->lppos->x, p->lppos->y, p->lppos->x + p->lppos->cx, p->lppos->y + p->lppos->cy};
  p->rgrc[0] = {window.left + FBorderLeft, window.top + FTitleHeight + FMenuBarHeight, window.right - FBorderRight,
                window.bottom - FBorderBottom};
  // With WVR_VALIDRECTS, rgrc[1] is where the system puts the old client pixels it keeps, so it
  // must be the new client area and not the whole window.
  p->rgrc[1] = p->rgrc[0];
  m.Result = win::WVR_VALIDRECTS;
}

// SWP_FRAMECHANGED makes the system send WM_NCCALCSIZE although nothing moves; the other flags
// have it ignore the zero position and size.
void TFormSkinner::FrameChanged() {
  win::SetWindowPos(
      FHandle, nullptr, 0, 0, 0, 0,
      win::SWP_NOSIZE | win::SWP_NOMOVE | win::SWP_NOZORDER | win::SWP_FRAMECHANGED | win::SWP_NOACTIVATE);
}

// Sizes the window so that the skin's frame fits around its client area. With `keep_client` the
// present client area counts, as when Reskin changes the borders; otherwise the form's own
// ClientWidth and ClientHeight, or the measured client rectangle for a window without a form.
void TFormSkinner::ApplyFrameSize(bool keep_client) {
  // A maximised window keeps the size the system gave it; its client area is merely worked out
  // anew.
  if (FShowState == 1) {
    FrameChanged();
    return;
  }
  win::GetWindowRect(FHandle, &FWindowRect);
  // Elsewhere FClientRect still holds what MeasureSystemFrame read. In state 3, set by Reskin, it
  // must be read again here, because the width below is computed before the `keep_client` branch
  // refreshes it.
  if (FDialogClass || FSkinState == 3) win::GetClientRect(FHandle, &FClientRect);
  int width = FClientRect.right + FBorderLeft + FBorderRight;
  int height = 0;
  if (keep_client) {
    win::GetClientRect(FHandle, &FClientRect);
    height = FClientRect.bottom + FTitleHeight + FBorderBottom + FMenuBarHeight;
  } else {
    int client_bottom = FClientRect.bottom;
    if (FForm) {
      width = static_cast<int>(pc::GetIntProp(FForm, "ClientWidth")) + FBorderLeft + FBorderRight;
      // The bar's height is taken off here and added again below, so it cancels out except for an
      // MDI child, where it is the extra height of the title strip. With ClientHeight 400, a bar
      // of 20, a title of 30 and a bottom of 4, a main window becomes 434 high and an MDI child
      // 454.
      client_bottom = static_cast<int>(pc::GetIntProp(FForm, "ClientHeight")) - FMenuBarHeight;
      if (IsMDIChild()) client_bottom += FMenuBarHeight;
    }
    height = client_bottom + FTitleHeight + FBorderBottom + FMenuBarHeight;
  }
  if (FDialogClass && !keep_client) {
    // A dialog as wide as its caption needs; its controls move to stay centred.
    FCaptionText = core::utf8_to_utf16(win::GetWindowText(FHandle));
    gdi::HDC dc = win::GetWindowDC(FHandle);
    gdi::HGDIOBJ old = gdi::SelectObject(dc, FCaptionFont);
    gdi::SIZE size{};
    gdi::GetTextExtentPoint32(dc, std::u16string_view(FCaptionText), &size);
    gdi::SelectObject(dc, old);
    win::ReleaseDC(FHandle, dc);
    FCaptionTextWidth = size.cx;
    const TDataSkinTitle* t = FSkinData->FTitle.get();
    const int needed = (t ? t->LeftWidth : 0) + FCaptionTextWidth + (t ? t->RightWidth : 0);
    if (width < needed) {
      // Half of the added width goes to the left of the controls: a dialog of 200 that needs 260
      // moves them by 30.
      const int shift = (needed - width) / 2;
      for (win::HWND c = win::GetTopWindow(FHandle); c; c = win::GetWindow(c, win::GW_HWNDNEXT)) {
        gdi::RECT cr;
        win::GetWindowRect(c, &cr);
        // GetWindowRect answers in screen coordinates, while SetWindowPos places a child in its
        // parent's client coordinates.
        win::MapWindowPoints(nullptr, FHandle, reinterpret_cast<gdi::POINT*>(&cr), 2);
        win::SetWindowPos(c, nullptr, cr.left + shift, cr.top, 0, 0,
                          win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE | win::SWP_NOSENDCHANGING |
                              win::SWP_NOOWNERZORDER);
      }
      width = needed;
    }
  }
  win::SetWindowPos(FHandle, nullptr, 0, 0, width, height,
                    win::SWP_NOMOVE | win::SWP_NOZORDER | win::SWP_FRAMECHANGED | win::SWP_NOACTIVATE);
}

// Takes WS_SYSMENU off the window or puts it back; windows marked kCapKeepSysMenu by HookWindow
// are left alone. The style comes back just for a window that had a system menu when Activate
// asked for it. FStyle is read afresh here, and PaintCaptionText relies on it.
void TFormSkinner::SetSysMenuStyle(bool hide) {
  if (FCaptionCaps & kCapKeepSysMenu) return;
  if (!win::IsWindow(FHandle)) return;
  FStyle = static_cast<std::uint32_t>(win::GetWindowLong(FHandle, win::GWL_STYLE));
  const std::uint32_t before = FStyle;
  if (hide) FStyle &= ~win::WS_SYSMENU;
  else if (FSystemMenu) FStyle |= win::WS_SYSMENU;
  // OnNCPaint comes through here at each frame paint, so an unchanged style is not written again;
  // a write would send the window style-change messages.
  if (FStyle != before) win::SetWindowLong(FHandle, win::GWL_STYLE, static_cast<win::LONG>(FStyle));
}

void TFormSkinner::OnNCPaint(pc::TMessage& m) {
  SetSysMenuStyle(true);
  m.Result = 0;
  // Switched off while HandleStages2And3 passes on a menu change, so that the frame is not drawn
  // between the old bar and the new one.
  if (!FSkinData->FNCPaintEnabled) return;
  if (FBorderKind == 2 || IsMaximisedMDIChild()) {
    m.Result = CallOldProc(m.Msg, m.WParam, m.LParam);
    return;
  }
  PaintNonClient(nullptr);
}

// Draws the whole frame into `given`, which stays the caller's, or into the window's own DC, which
// is released here. Nothing is drawn in states other than 1 (skinned) and 3 (being re-skinned), so
// messages that arrive while Activate is still sizing the window leave no half-made frame.
void TFormSkinner::PaintNonClient(gdi::HDC given) {
  if (FSkinState != 1 && FSkinState != 3) return;
  if (FBorderKind == 2 || IsMaximisedMDIChild() || !win::IsWindow(FHandle)) return;
  gdi::HDC dc = given ? given : win::GetWindowDC(FHandle);
  if (!dc) return;
  try {
    win::GetWindowRect(FHandle, &FWindowRect);
    const int W = FWindowRect.right - FWindowRect.left, H = FWindowRect.bottom - FWindowRect.top;
    FWindowWidth = W;
    FWindowHeight = H;
    if (FShowState == 2) {
      PaintTitleArea(dc);
    } else {
      // The side borders run the full height and the bottom lies between them. They must be drawn
      // before the title, because PaintTitleArea copies the top of the window as its background
      // and later writes that full width back.
      PaintBorderPart(1, {0, 0, FBorderLeft, H}, dc);
      PaintBorderPart(2, {W - FBorderRight, 0, W, H}, dc);
      PaintBorderPart(4, {FBorderLeft, H - FBorderBottom, W - FBorderRight, H}, dc);
      PaintTitleArea(dc);
      const gdi::RECT bar{FBorderLeft, FTitleHeight, W - FBorderRight, FTitleHeight + FMenuBarHeight};
      if (FMenuBar) FMenuBar->PaintBar(dc, bar);
      else if (FMenuBarHeight > 0) gdi::FillRect(dc, &bar, FSkinData->FFaceBrush);
    }
  } catch (...) {
    // A frame that cannot be drawn is left as it is, and named once.
    ReportPaintFailure(FHandle, FForm && !FForm->Destroying() ? FForm : nullptr, FPaintFailureReported);
  }
  // Every button is drawn at rest now, except one still held down: the press on an inactive window's
  // button raises the window, whose frame is drawn again before the release, and the release must act.
  FHotObject = FPressedObject;
  if (FPressedObject) FPressedObject->Paint();
  if (!given) win::ReleaseDC(FHandle, dc);
}

// Draws one border part into `r`, in frame 1 for an active window and frame 2 for an inactive one;
// a picture with a single frame serves both. UpdateRegion also calls it on a scratch bitmap, so it
// must depend on nothing but `r`, `dc` and the active state.
void TFormSkinner::PaintBorderPart(int index, const gdi::RECT& r, gdi::HDC dc) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w < 0 || h < 0 || index < 1 || index > 4) return;
  const TDataSkinBorder* o = FSkinData->FBorders[static_cast<std::size_t>(index)].get();
  if (!o || w == 0 || h == 0) return;
  const int frames = frame_count(o);
  const int frame = FActive || frames == 1 ? 1 : 2;
  // The test index >= 3 sets the title and bottom, whose frames share the picture's height, apart
  // from the sides, whose frames share its width, as in ComputeFrameSizes.
  SkinImage part = BuildNineGridBitmap({0, 0, w, h}, o->Image, o->Margins(), index >= 3, o->Tile != 1, frames, frame);
  if (part.Empty()) return;
  SelectedBitmap src(part.Handle());
  gdi::BitBlt(dc, r.left, r.top, w, h, src.dc(), 0, 0, gdi::SRCCOPY);
}

// Composes title, text and buttons in FFrameBitmap and copies them to the window in one go, so the
// steps do not flicker. The window's size comes from FWindowWidth and FWindowHeight, which
// PaintNonClient must have set.
void TFormSkinner::PaintTitleArea(gdi::HDC dc) {
  const int W = FWindowWidth, H = FWindowHeight, T = FTitleHeight;
  gdi::RECT title;
  if (FShowState == 2) {
    // A minimised window is drawn whole from this bitmap: the face colour everywhere, then the
    // title across the full width, since PaintNonClient draws no borders for it.
    FFrameBitmap.Assign(gdi::Bitmap(std::max(W, 1), std::max(H, 1), gdi::PixelFormat::k24bit,
                                    gdi::pixel_from_colorref(gdi::resolve_color(FSkinData->FColours[3]))));
    title = {0, 0, W, T};
  } else {
    FFrameBitmap.Assign(gdi::Bitmap(std::max(W, 1), std::max(T, 1), gdi::PixelFormat::k24bit));
    title = {FBorderLeft, 0, W - FBorderRight, T};
  }
  if (FFrameBitmap.Empty()) return;
  SelectedBitmap bits(FFrameBitmap.Handle());
  // Brings in the tops of the side borders already on the window; without them the final copy
  // would paint over both corners.
  if (FShowState != 2) gdi::BitBlt(bits.dc(), 0, 0, W, T, dc, 0, 0, gdi::SRCCOPY);
  PaintBorderPart(3, title, bits.dc());
  PaintCaptionText(bits.dc(), title);
  // The window's width may have changed since the last paint, so the buttons are placed again
  // before they are drawn.
  LayoutButtons();
  PaintButtons(bits.dc());
  gdi::BitBlt(dc, 0, 0, FFrameBitmap.Width(), FFrameBitmap.Height(), bits.dc(), 0, 0, gdi::SRCCOPY);
  gdi::SetBkMode(dc, gdi::OPAQUE);
}

void TFormSkinner::PaintCaptionText(gdi::HDC dc, const gdi::RECT& R) {
  FCaptionSuffix = u" ";
  FCaptionClip = 0;
  for (std::size_t i = 0; i < FCaptionButtons.size(); ++i) {
    const TDataSkinSysButton* o = FCaptionButtons[i]->SkinObject;
    // FCaptionClip becomes the reach of the right-hand buttons, counted from the right edge: with
    // visible buttons at Xcoord 25, 48 and 71 it is 71.
    if (o->Align == 1 && !o->Image.Empty() && IsButtonVisible(static_cast<int>(i)))
      FCaptionClip = std::max(FCaptionClip, o->Xcoord);
  }
  // A minimised document's strip is only as wide as the system makes it: the skin's right clip,
  // meant for a whole title bar, would leave room for an ellipsis alone. Its title goes up to the
  // buttons, without the blanks around it, so that as much of it as fits shows.
  const bool strip = IsMDIChild() && FShowState == 2;
  const std::u16string title = core::utf8_to_utf16(win::GetWindowText(FHandle));
  const std::u16string text = strip ? title : FCaptionPrefix + title + FCaptionSuffix;
  const TDataSkinTitle* t = FSkinData->FTitle.get();
  const int shift = t ? t->LeftWidth : 0, shift_vert = t ? t->TopHeight : 0;
  const int right_clip = strip && FCaptionClip > 0 ? FCaptionClip + 2 : t ? t->RightWidth : 0;
  const int align = t ? t->TextAlignment : 0, back_left = t ? t->TXTBackleft : 0, back_right = t ? t->TXTBackRight : 0;

  const int old_mode = gdi::SetBkMode(dc, gdi::TRANSPARENT);
  gdi::HGDIOBJ old_font = gdi::SelectObject(dc, FCaptionFont);
  try {
    gdi::SetTextColor(dc, gdi::resolve_color(FSkinData->FColours[FActive ? 1 : 2]));
    gdi::RECT tx = R;
    // DT_CALCRECT draws nothing; it shrinks the rectangle to the text, still at the title's top
    // left corner, and the offsets below move it into place.
    DrawTextWide(dc, text, &tx, gdi::DT_CALCRECT | gdi::DT_NOCLIP | gdi::DT_NOPREFIX);
    tx.right += back_left + back_right;
    const int rw = R.right - R.left, tw = tx.right - tx.left;
    int dx = 0;
    switch (align) {
      // With 300 pixels of title, 100 of text and a right clip of 60, centred text starts at 100
      // and right-aligned text at 140.
      case 0: dx = shift; break;
      case 1: dx = (rw - tw) / 2; break;
      case 2: dx = rw - right_clip - tw; break;
      default: break;
    }
    // Right-to-left swaps the sides and keeps clear of the buttons: with the same sizes and a
    // button reach of 70, alignment 0 starts at 130 and alignment 1 at 65.
    if (FRightToLeft) {
      switch (align) {
        case 0: dx = rw - FCaptionClip - tw; break;
        case 1: dx = (rw - tw - FCaptionClip) / 2; break;
        case 2: dx = shift; break;
        default: break;
      }
    }
    // Centred, then lowered by half the skin's top height: text of 14 in a title of 30 with a top
    // height of 4 starts at 10.
    const int dy = ((R.bottom - R.top) - (tx.bottom - tx.top)) / 2 + shift_vert / 2;
    gdi::OffsetRect(&tx, dx, dy);
    if (FRightToLeft && dx <= 0) tx.left = shift;
    if (FStyle & win::WS_POPUP) {
      if (FRightToLeft) gdi::OffsetRect(&tx, 10, 0);
      else if (R.right - FCaptionClip - 5 < tx.right && FCaptionClip > 5) tx.right = R.right - FCaptionClip - 5;
    } else {
      if (FRightToLeft) gdi::OffsetRect(&tx, 10, 0);
      else if (R.right - right_clip < tx.right) tx.right = R.right - right_clip;
    }
    // Just the left edge moves, so the rectangle also grows by 16.
    if (FBorderKind == 3 && align == 0) tx.left -= 16;
    // Kept with the room for the backdrop's ends still in it; the text itself is drawn inside
    // them.
    FCaptionTextRect = tx;
    if (t && !t->Image.Empty())
      DrawThreePartStrip(dc, {tx.left, R.top, tx.right, R.bottom}, t->Image, true, true, 2, FActive ? 1 : 2,
                         {back_left, 0, back_right, 0});
    tx.left += back_left;
    tx.right -= back_right;
    win::UINT format = gdi::DT_SINGLELINE | gdi::DT_NOPREFIX | gdi::DT_END_ELLIPSIS;
    if (FRightToLeft) format |= gdi::DT_RIGHT | gdi::DT_RTLREADING;
    DrawTextWide(dc, text, &tx, format);
  } catch (...) {
    // The font and mode go back before the failure travels on to PaintNonClient, so that the DC
    // does not keep FCaptionFont selected.
    gdi::SelectObject(dc, old_font);
    gdi::SetBkMode(dc, old_mode);
    throw;
  }
  gdi::SelectObject(dc, old_font);
  gdi::SetBkMode(dc, old_mode);
}

// Cuts the window to the outline of its border pictures: the inside is a plain rectangle, and a
// part whose Trans is 1 is drawn and stripped of its key-coloured pixels. It needs current frame
// sizes, so it runs after ApplyFrameSize and after a size change.
void TFormSkinner::UpdateRegion() {
  if (FSkinState == 6 || !FSkinFrame || !win::IsWindow(FHandle)) return;
  if (IsMaximisedMDIChild()) return;
  gdi::RECT wr{};
  win::GetWindowRect(FHandle, &wr);
  const int W = wr.right - wr.left, H = wr.bottom - wr.top;
  if (W <= 0 || H <= 0) return;
  // An unchanged size needs no new region, except in state 3, where new border pictures can have
  // another outline, and for MDI children.
  if (FHasRegion && W == FRegionWidth && H == FRegionHeight && FSkinState != 3 && !IsMDIChild()) return;
  const auto& b = FSkinData->FBorders;
  auto cuts = [&](int i) { return b[static_cast<std::size_t>(i)] && b[static_cast<std::size_t>(i)]->Trans == 1; };
  if (!cuts(1) && !cuts(2) && !cuts(3) && !cuts(4)) {
    win::SetWindowRgn(FHandle, gdi::CreateRectRgn(0, 0, W, H), win::TRUE);
    return;
  }
  FRegionWidth = W;
  FRegionHeight = H;
  const int L = FBorderLeft, R = FBorderRight, T = FTitleHeight, B = FBorderBottom;
  // The region of one border part as drawn now, at (x, y) of the window.
  auto part_region = [&](int index, int w, int h, int x, int y) -> gdi::HRGN {
    // An empty part still yields a region handle, so the unions below need no special case.
    if (w <= 0 || h <= 0) return gdi::CreateRectRgn(x, y, x + std::max(w, 0), y + std::max(h, 0));
    Canvas scratch(w, h);
    PaintBorderPart(index, {0, 0, w, h}, scratch.dc());
    return BitmapToRegion(scratch.image, x, y, 1, 1, 1, kKeyColour);
  };
  // A minimised document shows its title across its whole width, the face below it.
  const bool minimised_child = IsMDIChild() && FShowState == 2;
  gdi::HRGN region = nullptr;
  if (minimised_child) {
    region = gdi::CreateRectRgn(0, T, W, H);
    gdi::HRGN top = cuts(3) && T > 1 ? part_region(3, W, T, 0, 0) : gdi::CreateRectRgn(0, 0, W, T);
    gdi::CombineRgn(region, region, top, gdi::RGN_OR);
    gdi::DeleteObject(top);
  } else {
    region = gdi::CreateRectRgn(L, T, W - R, H - B);
  }
  if (FBorderKind != 2 && !minimised_child) {
    // For a window of 400 x 300 with borders of 4 and a title of 30, the inside is {4, 30, 396,
    // 296}, the title part 392 x 30 at (4, 0) and the bottom part 392 x 4 at (4, 296). Parts that
    // do not cut join as full rectangles.
    gdi::HRGN left = cuts(1) && H > 1 ? part_region(1, L, H, 0, 0) : gdi::CreateRectRgn(0, 0, L, H);
    gdi::HRGN right = cuts(2) && H > 1 ? part_region(2, R, H, W - R, 0) : gdi::CreateRectRgn(W - R, 0, W, H);
    gdi::HRGN bottom =
        cuts(4) && B >= 2 ? part_region(4, W - L - R, B, L, H - B) : gdi::CreateRectRgn(L, H - B, W - R, H);
    gdi::HRGN top =
        cuts(3) && T > 1 && W - L - R > 0 ? part_region(3, W - L - R, T, L, 0) : gdi::CreateRectRgn(L, 0, W - R, T);
    gdi::CombineRgn(left, left, right, gdi::RGN_OR);
    gdi::CombineRgn(top, top, bottom, gdi::RGN_OR);
    gdi::CombineRgn(left, left, top, gdi::RGN_OR);
    gdi::CombineRgn(region, region, left, gdi::RGN_OR);
    for (gdi::HRGN r : {left, right, bottom, top}) gdi::DeleteObject(r);
  }
  // The window system owns the region from here on, so it is not deleted like the parts; FRegion
  // is a mere note of it.
  win::SetWindowRgn(FHandle, region, win::TRUE);
  FHasRegion = true;
  FRegion = region;
}

// A null region gives the window back its full rectangle. The change is drawn at once just for an
// MDI child.
void TFormSkinner::RemoveRegion() {
  if (!FHasRegion) return;
  win::SetWindowRgn(FHandle, nullptr, IsMDIChild() ? win::TRUE : win::FALSE);
  FHasRegion = false;
  FRegion = nullptr;
}

// Invalidates the window with its frame and children, then has the window itself paint at once
// instead of when its queue runs empty.
void TFormSkinner::RepaintWindow(win::HWND wnd) {
  if (!win::IsWindow(wnd)) return;
  win::RedrawWindow(wnd, nullptr, nullptr,
                    win::RDW_INVALIDATE | win::RDW_ERASE | win::RDW_FRAME | win::RDW_ALLCHILDREN);
  win::UpdateWindow(wnd);
}

}  // namespace skin
