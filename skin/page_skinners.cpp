/*
 * Paints tab strips, pages and bare containers by catching their messages, and supplies tab
 * pictures to page controls that draw themselves. The painting classes answer paint or erase
 * messages in BeforeMessage and return false once they have handled one; other messages go to the
 * base class. The page-control skinner works the other way round: it fills the control's bitmap
 * properties when hooked or refreshed, and uses later paint calls only to look for the scroll
 * arrows.
 */
#include "skin/page_skinners.h"

#include "platform/components/graphics.h"
#include "platform/win/controls.h"
#include "skin/container_skinners.h"
#include "skin/control_painting.h"
#include "skin/draw_primitives.h"
#include "skin/value_skinners.h"

namespace skin {

// ---- button-style tabs ----

bool TSkinTabBtn::HasButtonPicture() const {
  const TDataSkinButton* b = FSkinData->FButtons.get();
  return b && !b->Image.Empty();
}

bool TSkinTabBtn::BeforeMessage(pc::TMessage& m) {
  // Without a button picture the control keeps its own painting rather than leaving its strip unpainted.
  if (m.Msg == win::WM_PAINT && HasButtonPicture()) {
    PaintOnWMPaint(*this, m);
    return false;
  }
  return TSkinControl::BeforeMessage(m);
}

void TSkinTabBtn::PaintSkin(gdi::HDC dc, const gdi::RECT& R) {
  if (!HasButtonPicture()) return;
  const TDataSkinButton& buttons = *FSkinData->FButtons;
  FEnabled = FControl ? FControl->Enabled() : win::IsWindowEnabled(FHandle);
  // TCM_ADJUSTRECT turns the control's rectangle into the display area below the tabs, and growing
  // that by 4 takes its border in. A display top of 28 becomes 24, so the strip ends at 25 and the
  // page below is left alone.
  gdi::RECT D = R;
  win::SendMessage(FHandle, win::TCM_ADJUSTRECT, 0, reinterpret_cast<win::LPARAM>(&D));
  gdi::InflateRect(&D, 4, 4);
  const gdi::RECT S{R.left, R.top, R.right, D.top + 1};
  const int w = S.width(), h = S.height();
  if (w <= 0 || h <= 0) return;
  const int n = static_cast<int>(win::SendMessage(FHandle, win::TCM_GETITEMCOUNT, 0, 0));
  const int focus = static_cast<int>(win::SendMessage(FHandle, win::TCM_GETCURFOCUS, 0, 0));
  auto* list = reinterpret_cast<gdi::HIMAGELIST>(win::SendMessage(FHandle, win::TCM_GETIMAGELIST, 0, 0));

  // The strip is composed off screen and copied once at the end, so half-drawn tabs do not show.
  SkinImage strip(gdi::Bitmap(w, h, gdi::PixelFormat::k24bit));
  SelectedBitmap b(strip.Handle());
  FillFace(b.dc(), {0, 0, w, h});
  const auto font = reinterpret_cast<gdi::HFONT>(win::SendMessage(FHandle, win::WM_GETFONT, 0, 0));
  gdi::HGDIOBJ old_font = font ? gdi::SelectObject(b.dc(), font) : nullptr;
  gdi::SetTextColor(b.dc(), 0);
  for (int i = 0; i < n; ++i) {
    char text[(kMaxCaption + 1) * 4] = {};  // UTF-8 room for the characters shown
    win::TCITEM item;
    item.mask = win::TCIF_TEXT | win::TCIF_IMAGE | win::TCIF_PARAM;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    win::SendMessage(FHandle, FUnicode ? win::TCM_GETITEMW : win::TCM_GETITEMA, static_cast<win::WPARAM>(i),
                     reinterpret_cast<win::LPARAM>(&item));
    std::u16string caption = AnsiToWide(text);
    if (caption.size() > kMaxCaption) {
      caption.resize(kMaxCaption);
      // Never half a surrogate pair.
      if (caption.back() >= 0xD800 && caption.back() < 0xDC00) caption.pop_back();
    }
    gdi::RECT T{};
    // A tab whose rectangle cannot be had is passed over; the others are still drawn.
    if (!win::SendMessage(FHandle, win::TCM_GETITEMRECT, static_cast<win::WPARAM>(i),
                          reinterpret_cast<win::LPARAM>(&T)))
      continue;
    gdi::OffsetRect(&T, 0, 1);
    const int state = i == focus ? 2 : 1;
    // The selected tab takes frame 2 of the button picture and the others frame 1.
    DrawNineGrid(b.dc(), T, buttons.Image, false, buttons.Tile != 0, buttons.Trans != 0, buttons.Frame, state,
                 buttons.Margins());
    // A tab without a colour of its own keeps the one the tab before it set.
    if (state == 1 && buttons.HasNormalColour2) gdi::SetTextColor(b.dc(), gdi::resolve_color(buttons.NormalColour2));
    if (state == 2 && buttons.HasPressedColour2) gdi::SetTextColor(b.dc(), gdi::resolve_color(buttons.PressedColour2));
    DrawIconAndText(this, b.dc(), T, 1, caption, item.iImage, list);
  }
  if (old_font) gdi::SelectObject(b.dc(), old_font);
  gdi::BitBlt(dc, S.left, S.top, w, h, b.dc(), 0, 0, gdi::SRCCOPY);
}

// ---- pages ----

bool TSkinTabSheet::BeforeMessage(pc::TMessage& m) {
  // The base class sees each message first. Its answer stands except for the paint and erase
  // messages handled below.
  const bool r = TSkinControl::BeforeMessage(m);
  if (FMode != 0) return r;
  switch (m.Msg) {
    case win::WM_PAINT:
    case win::WM_PRINT: PaintOnWMPaint(*this, m); return false;
    case win::WM_ERASEBKGND: {
      gdi::RECT c;
      win::GetClientRect(FHandle, &c);
      gdi::FillRect(reinterpret_cast<gdi::HDC>(m.WParam), &c, FSkinData->FFaceBrush);
      // A nonzero result tells Windows that the background is already erased.
      m.Result = 1;
      return false;
    }
    default: return r;
  }
}

void TSkinTabSheet::PaintSkin(gdi::HDC dc, const gdi::RECT& R) {
  FillFace(dc, R);
  // Windowless controls have no paint message of their own, so they must be drawn here, after the
  // face that would cover them.
  PaintGraphicChildren(FControl, dc);
}

// ---- bare containers ----

bool TSkinBoxH::BeforeMessage(pc::TMessage& m) {
  switch (m.Msg) {
    case win::WM_ERASEBKGND: {
      gdi::RECT r;
      win::GetWindowRect(FHandle, &r);
      // Moves the window's rectangle to the origin, which keeps its size and drops its place on
      // the screen.
      gdi::OffsetRect(&r, -r.left, -r.top);
      FillFace(reinterpret_cast<gdi::HDC>(m.WParam), r);
      m.Result = 0;
      return false;
    }
    case win::WM_CTLCOLORSTATIC:
      CallPrevious(m);  // the window sets the static's text colours up
      // Replaces the brush the window returned, while the text colours it set in the DC stay in
      // force.
      m.Result = reinterpret_cast<win::LRESULT>(FSkinData->FFaceBrush);
      return false;
    default: return TSkinControl::BeforeMessage(m);
  }
}

void TSkinSizer::PaintSkin(gdi::HDC dc, const gdi::RECT& R) { FillFace(dc, R); }

// ---- page controls with tab pictures ----

void TSkinAdvPage::HookControl(TFormSkinner* form, TSkinData* sd, bool set_color, pc::TCanvas* canvas) {
  // A repeated call does nothing, so the pictures are not handed over a second time through here.
  if (FHooked) return;
  TSkinControl::HookControl(form, sd, set_color, canvas);
  // Reads FSkinData and FControl, so it follows the base class's hooking.
  ApplyTabPictures();
  FHooked = true;
  FHookState = 1;
}

void TSkinAdvPage::RefreshSkin() { ApplyTabPictures(); }

void TSkinAdvPage::PaintSkin(gdi::HDC, const gdi::RECT&) { FindUpDown(); }

void TSkinAdvPage::Unhook() {
  // Only pictures this skinner made are taken away; the control's own stay.
  if (pictures_handed_ && FControl && !FControl->Destroying())
    for (const char* name : {"TabBackGround", "TabBackGroundActive"})
      if (auto* picture = GetObjectPropByName<pc::TBitmap>(FControl, name)) picture->SetSize(0, 0);
  // The control also gets its own colours back, as every other skinned control does.
  TSkinControl::Unhook();
}

void TSkinAdvPage::ApplyTabPictures() {
  const TDataSkinBorder* tabs = FSkinData->FTabs.get();
  if (FPageKind != 4 || !tabs || !FControl) return;
  const gdi::RECT box{0, 0, kTabPictureWidth, kTabPictureHeight};
  auto hand = [&](const char* name, int frame) {
    // A control without this property is skipped quietly, and the other picture is still tried.
    auto* picture = GetObjectPropByName<pc::TBitmap>(FControl, name);
    if (!picture) return;
    const SkinImage made =
        BuildNineGridBitmap(box, tabs->Image, tabs->Margins(), false, tabs->Tile != 0, tabs->Frame, frame);
    if (const gdi::Bitmap* pixels = made.Pixels()) {
      picture->Assign(*pixels);
      // Set only once pixels were really assigned, because Unhook relies on it to decide whether
      // there is anything to empty.
      pictures_handed_ = true;
    }
  };
  // The first [Tabs] frame is for tabs at rest, the second for the active one.
  hand("TabBackGround", 1);
  hand("TabBackGroundActive", 2);
}

void TSkinAdvPage::FindUpDown() {
  const win::HWND arrows = win::FindWindowEx(FHandle, nullptr, "msctls_updown32", nullptr);
  // Nothing happens until the arrows exist, and once FUpDown is set later paint calls stop here,
  // so only one skinner is made.
  if (!arrows || FUpDown) return;
  FUpDown = new TSkinUpDown(Owner());
  FUpDown->HookHandle(arrows, FSkinData, FForm, FCanvas);
}

}  // namespace skin
