/*
 * Draws the skin's borders and buttons over edits, combo boxes and date-time pickers whose own
 * procedures keep doing the work. Messages arrive in AfterMessage, which updates the hot and
 * pressed flags or asks for a paint, and PaintSkin turns style, focus and those flags into a
 * picture frame. The combo box also watches its inner edit through a replaced window procedure and
 * hooks the list's scroll bar; the picker carries a TArrowButton child that passes clicks on to
 * it. Helper skinners can be freed from elsewhere, so the edit and the combo box clear their
 * pointers in Notification.
 */
#include "skin/edit_skinners.h"

#include <algorithm>

#include "core/unicode.h"
#include "skin/control_painting.h"
#include "skin/draw_primitives.h"
#include "skin/drop_list.h"
#include "skin/form_skinner.h"
#include "skin/scroll_skinners.h"
#include "skin/skin_manager.h"
#include "skin/value_skinners.h"

namespace skin {

namespace {

constexpr gdi::COLORREF kWhite = 0xFFFFFF;

void frame_with(gdi::HDC dc, const gdi::RECT& r, gdi::COLORREF colour) {
  gdi::HBRUSH b = gdi::CreateSolidBrush(colour);
  gdi::FrameRect(dc, &r, b);
  gdi::DeleteObject(b);
}

// A one-pixel frame in the skin's shadow colour with `white` white rings inside it.
void flat_border(const TSkinData& sd, gdi::HDC dc, gdi::RECT r, int white) {
  frame_with(dc, r, gdi::resolve_color(sd.FColours[7]));
  for (int i = 0; i < white; ++i) {
    gdi::InflateRect(&r, -1, -1);
    frame_with(dc, r, kWhite);
  }
}

// Whether the window's client area fills its whole rectangle (no border to skin).
bool has_no_border(win::HWND h, const gdi::RECT& r) {
  gdi::RECT c;
  win::GetClientRect(h, &c);
  // A client rectangle starts at (0, 0), so right and bottom are its size; filling one direction
  // is enough to count as borderless.
  return c.right >= r.right - r.left || c.bottom >= r.bottom - r.top;
}

std::string lower_class(win::HWND h) { return core::ascii_lower(win::GetClassName(h)); }

}  // namespace

// ---- edit ----

void TSkinEdit::AfterMessage(pc::TMessage& m) {
  switch (m.Msg) {
    case win::WM_PAINT: PaintWindow(reinterpret_cast<gdi::HDC>(m.WParam)); break;
    case win::WM_PRINT: PaintPrintFrame(reinterpret_cast<gdi::HDC>(m.WParam)); break;
    case kMsgPaintClient:
      if (m.LParam == kSkinMagic) {
        if (m.WParam) {
          // The request carries its DC in WParam, as the paint message here does, so the edit
          // draws its client area into the caller's DC. The magic result tells the sender it was
          // answered, even when no DC came and nothing was drawn.
          pc::TMessage paint{win::WM_PAINT, m.WParam, 0, 0};
          CallPrevious(paint);
        }
        m.Result = kSkinMagic;
        break;
      }
      TSkinControl::AfterMessage(m);
      break;
    default: TSkinControl::AfterMessage(m); break;
  }
}

// Hooks the first child that looks like a spin button: the common control's class, or a name
// containing spin or updown in any letter case, so TSpinButton matches. Without one FUpDown stays
// null and PaintSkin looks again at the next paint.
void TSkinEdit::FindSpinButton() {
  for (win::HWND child = win::GetTopWindow(FHandle); child; child = win::GetWindow(child, win::GW_HWNDNEXT)) {
    const std::string cls = lower_class(child);
    if (cls != "msctls_updown32" && cls.find("spin") == std::string::npos && cls.find("updown") == std::string::npos)
      continue;
    FUpDown = new TSkinUpDown(Owner());
    FUpDown->FreeNotification(this);
    FUpDown->HookHandle(child, FSkinData, FForm, FCanvas);
    FUpDown->FEmbedded = true;
    return;
  }
}

void TSkinEdit::Notification(pc::TComponent* c, pc::TOperation op) {
  if (op == pc::TOperation::opRemove && c == FUpDown) FUpDown = nullptr;
  TSkinControl::Notification(c, op);
}

void TSkinEdit::PaintSkin(gdi::HDC dc, const gdi::RECT& r) {
  // Comes before the border test, so a borderless edit still gets its spin button skinned.
  if (InSet(FSkinData->SkinControls, xcSpin) && !FUpDown) FindSpinButton();
  if (has_no_border(FHandle, r)) return;
  flat_border(*FSkinData, dc, r, 2);
}

void TSkinEdit::PaintPrintFrame(gdi::HDC dc) {
  try {
    gdi::RECT r;
    if (!win::GetWindowRect(FHandle, &r)) return;
    gdi::OffsetRect(&r, -r.left, -r.top);
    gdi::RECT c;
    win::GetClientRect(FHandle, &c);
    // Needs more than 2 pixels of border in both directions: a window 100 wide with a client width
    // of 98 is left alone, one of 96 gets its frame.
    if (c.right + 2 >= r.right || c.bottom + 2 >= r.bottom) return;
    const bool own = dc == nullptr;
    if (own) dc = win::GetWindowDC(FHandle);
    // The inner ring in the DC's current brush, the outer one in the shadow colour.
    gdi::RECT in = r;
    gdi::InflateRect(&in, -1, -1);
    gdi::FrameRect(dc, &in, static_cast<gdi::HBRUSH>(gdi::GetCurrentObject(dc, gdi::OBJ_BRUSH)));
    frame_with(dc, r, gdi::resolve_color(FSkinData->FColours[7]));
    if (own) win::ReleaseDC(FHandle, dc);
  } catch (...) {
    ReportPaintFailure(*this);
  }
}

// ---- combo box ----

TSkinComBox::~TSkinComBox() {
  ReleaseEdit();
  FreeListSkinners(false);
}

bool TSkinComBox::ReadInfo() {
  FInfo = win::COMBOBOXINFO{};
  return win::GetComboBoxInfo(FHandle, &FInfo) != win::FALSE;
}

void TSkinComBox::HookControl(TFormSkinner* form, TSkinData* sd, bool set_color, pc::TCanvas* canvas) {
  if (FHooked) return;
  TSkinControl::HookControl(form, sd, set_color, canvas);
  if (!FHandle) return;
  FStyle = WindowStyle(FHandle);
  FListBar = nullptr;
  // The low two bits are the combo box type: 1 simple, 2 drop-down, 3 drop-down list.
  if ((FStyle & 3) != win::CBS_SIMPLE) {
    AttachDropBar();
    SubclassEdit();
    // AttachDropBar has used it by now; FListWnd is kept only for a simple combo box, whose list
    // is part of the control.
    FListWnd = nullptr;
    return;
  }
  if (!ReadInfo()) return;
  FListWnd = FInfo.hwndList;
  // FStyle now describes the list, not the combo box; PaintSkin reads the combo box's style afresh
  // before using it.
  FStyle = WindowStyle(FListWnd);
  if (!IsPopupWindow(FListWnd) && (FStyle & win::WS_CHILD)) {
    FListBar = new TSkinScrollbarH(Owner());
    FListBar->FreeNotification(this);
    FListBar->HookHandle(FListWnd, sd, form, nullptr);
  }
}

// For a combo box known only by its window: the edit is watched or the list window noted, but no
// scroll bar skinner is made, unlike in HookControl.
void TSkinComBox::HookHandle(win::HWND handle, TSkinData* sd, TFormSkinner* form, pc::TCanvas* canvas) {
  if (FHooked) return;
  TSkinControl::HookHandle(handle, sd, form, canvas);
  FStyle = WindowStyle(handle);
  FListBar = nullptr;
  if ((FStyle & 3) != win::CBS_SIMPLE) {
    SubclassEdit();
    FListWnd = nullptr;
    return;
  }
  if (!ReadInfo()) return;
  FListWnd = FInfo.hwndList;
  FStyle = WindowStyle(FListWnd);
}

void TSkinComBox::AttachDropBar() {
  FStyle = WindowStyle(FHandle);
  FDropBar = nullptr;
  // CBS_DROPDOWN is bit value 2, which the drop-down list style 3 contains too, so both kinds with
  // a pop-up list pass.
  if (!(FStyle & win::CBS_DROPDOWN) || !ReadInfo() || !FInfo.hwndList) return;
  FListWnd = FInfo.hwndList;
  FDropBar = new TComboxScrollBar(Owner());
  FDropBar->FreeNotification(this);
  FDropBar->HookHandle(FListWnd, FSkinData, FForm, nullptr);
}

void TSkinComBox::SubclassEdit() {
  // Every window of this window system takes the same procedure form, so the edit is watched
  // whatever its character set.
  FEditWnd = win::GetTopWindow(FHandle);
  // A drop-down list usually has no child window; FEditInstance then stays null and ReleaseEdit
  // has nothing to undo.
  if (!FEditWnd) return;
  // The thunk holds this object, so it must be taken off the edit before the object goes, which
  // the destructor and Unhook see to.
  FEditInstance = win::MakeProcInstance(
      [this](win::HWND h, win::UINT msg, win::WPARAM wp, win::LPARAM lp) { return EditWndProc(h, msg, wp, lp); });
  FOldEditProc = reinterpret_cast<win::WNDPROC>(
      win::SetWindowLongPtr(FEditWnd, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(FEditInstance)));
}

// The old procedure goes back before the thunk is freed, or the edit would call freed code; an
// edit already destroyed needs only the freeing. The null afterwards lets Unhook and the
// destructor both call this.
void TSkinComBox::ReleaseEdit() {
  if (!FEditInstance) return;
  if (win::IsWindow(FEditWnd))
    win::SetWindowLongPtr(FEditWnd, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(FOldEditProc));
  win::FreeProcInstance(FEditInstance);
  FEditInstance = nullptr;
  FOldEditProc = nullptr;
}

win::LRESULT TSkinComBox::EditWndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  // The edit works first and its result is returned unchanged, so the skin is painted over a
  // finished edit.
  const win::LRESULT result = win::CallWindowProc(FOldEditProc, hwnd, msg, wp, lp);
  if (!FSkinned) return result;
  try {
    if (msg == win::WM_PAINT) PaintWindow(nullptr);
    else TrackPress(msg);
  } catch (...) {
    // Kept from the edit's own procedure, which the window system calls and which has no way out.
    ReportPaintFailure(*this);
  }
  return result;
}

void TSkinComBox::TrackPress(win::UINT msg) {
  if (msg == win::WM_LBUTTONDOWN || msg == win::WM_LBUTTONDBLCLK) FMouseFlags |= kPressed;
  else if (msg == win::WM_LBUTTONUP) FMouseFlags &= static_cast<std::uint8_t>(~kPressed);
  else return;
  Redraw();
}

void TSkinComBox::Notification(pc::TComponent* c, pc::TOperation op) {
  if (op == pc::TOperation::opRemove) {
    if (c == FListBar) FListBar = nullptr;
    if (c == FDropBar) FDropBar = nullptr;
  }
  TSkinControl::Notification(c, op);
}

// The bars are hooked to windows of their own, so each is freed apart from the combo box.
// Unhooking is left out when the destructor calls, and for a bar whose FHookState is 6.
void TSkinComBox::FreeListSkinners(bool unhook) {
  if (FListBar) {
    if (unhook && FListBar->FHookState != 6) FListBar->Unhook();
    delete FListBar;
  }
  if (FDropBar) {
    if (unhook && FDropBar->FHookState != 6) FDropBar->Unhook();
    delete FDropBar;
  }
  FListBar = nullptr;
  FDropBar = nullptr;
}

void TSkinComBox::Unhook() {
  TSkinControl::Unhook();
  ReleaseEdit();
  FreeListSkinners(true);
}

void TSkinComBox::AfterMessage(pc::TMessage& m) {
  switch (m.Msg) {
    case win::WM_SETFOCUS:
    // Focus changes end here without a redraw; the frame shows the new focus at the next paint.
    case win::WM_KILLFOCUS: break;
    case win::WM_MOUSEMOVE: {
      const gdi::POINT p{win::GET_X_LPARAM(m.LParam), win::GET_Y_LPARAM(m.LParam)};
      // FButtonRect and FEnabled date from the last paint. Redraw runs only when the pointer
      // crosses the button's edge, not on each move.
      const bool over = gdi::PtInRect(&FButtonRect, p) != win::FALSE;
      if ((FMouseFlags & kHot) && !over && FEnabled) {
        FMouseFlags &= static_cast<std::uint8_t>(~kHot);
        Redraw();
      } else if (!(FMouseFlags & kHot) && over && FEnabled) {
        FMouseFlags |= kHot;
        Redraw();
      }
      break;
    }
    case win::WM_DRAWITEM:
    case win::WM_NCPAINT: Redraw(); break;
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONDBLCLK:
    case win::WM_LBUTTONUP: TrackPress(m.Msg); break;
    case pc::CN_COMMAND:
      // The release of a press that dropped the list goes to the list, not here: the button is
      // no longer pressed once the list closes.
      if (win::HIWORD(m.WParam) == win::CBN_CLOSEUP && (FMouseFlags & kPressed)) {
        FMouseFlags &= static_cast<std::uint8_t>(~kPressed);
        Redraw();
      }
      TSkinControl::AfterMessage(m);
      break;
    case pc::CM_MOUSELEAVE:
      if (FMouseFlags & kHot) {
        FMouseFlags &= static_cast<std::uint8_t>(~kHot);
        Redraw();
      }
      break;
    default: TSkinControl::AfterMessage(m); break;
  }
}

void TSkinComBox::PaintSkin(gdi::HDC dc, const gdi::RECT& R) {
  const TDataSkinBorder* button = FSkinData->FComboButton.get();
  if (!button || button->Image.Empty()) return;
  FStyle = WindowStyle(FHandle);
  FExStyle = WindowExStyle(FHandle);
  if (ReadInfo()) {
    // Taken even for a hidden button; the paths below that draw the button at a place of their own
    // overwrite it, so hot tracking follows what is seen.
    FButtonRect = FInfo.rcButton;
    if (FInfo.stateButton & win::STATE_SYSTEM_INVISIBLE) return;
  }
  if (button->Style == 1) {
    PaintFlatButton(dc, R);
    return;
  }
  const win::HWND focus = win::GetFocus();
  // The keyboard focus of an editable combo box sits in its edit.
  FFocused = focus && (focus == FHandle || win::IsChild(FHandle, focus));
  FEnabled = !(FStyle & win::WS_DISABLED);
  // Frame numbers shared by the pictures: 1 normal, 2 pressed, 3 disabled, 4 hot or focused. A
  // press beats hot, and disabled beats both.
  int s = (FMouseFlags & kPressed) ? 2 : (FFocused || (FMouseFlags & kHot)) ? 4 : 1;
  if (!FEnabled) s = 3;
  const int a = win::GetSystemMetrics(win::SM_CXHSCROLL);
  if (FExtended) {
    PaintExFrame(dc, R);
    PaintExButton(dc, s);
    return;
  }
  const bool left = FExStyle & win::WS_EX_LEFTSCROLLBAR;
  if (button->Style == 2) {
    const TDataSkinObject* o = left && FSkinData->FSunkEdge ? FSkinData->FSunkEdge.get() : button;
    DrawNineGrid(dc, R, o->Image, false, false, true, o->Frame, s, o->Margins());
    return;
  }
  gdi::RECT B, G;
  const SkinImage* picture;
  const int saved = gdi::SaveDC(dc);
  // The edit area stays free of the edge picture.
  if (left) {
    gdi::ExcludeClipRect(dc, a + 4, 2, R.right - 2, R.bottom - 2);
    B = {R.left, R.top, R.left + a + 2, R.bottom};
    G = {2, R.top, a + 2, R.bottom};
    picture = &button->Image2;
  } else {
    // With R 200 wide and a = 17, columns 2 to 179 are excluded, B spans 181 to 200 and G, where
    // the extra picture is centred, 181 to 198.
    gdi::ExcludeClipRect(dc, 2, 2, R.right - a - 4, R.bottom - 2);
    B = {R.right - a - 2, R.top, R.right, R.bottom};
    G = {R.right - a - 2, R.top, R.right - 2, R.bottom};
    picture = &button->Image;
  }
  if (const TDataSkinObject* edge = FSkinData->FSunkEdge.get(); edge && !edge->Image.Empty())
    DrawSkinObjectFrame(dc, R, edge->Frame, s, *edge);
  DrawKeyedFrame(dc, B, button->Frame, s, picture->Empty() ? button->Image : *picture);
  FButtonRect = B;
  if (const TDataSkinObject* extra = FSkinData->FExtraImages.get(); extra && !extra->Image.Empty()) {
    const int gw = extra->Image.Width() / std::max(1, extra->Frame), gh = extra->Image.Height();
    const int x = G.left + (G.width() - gw) / 2, y = G.top + (G.height() - gh) / 2;
    DrawKeyedFrame(dc, {x, y, x + gw, y + gh}, extra->Frame, s, extra->Image);
  }
  gdi::RestoreDC(dc, saved);
}

// Wipes the native border and button with the DC's brush, then draws the skin's button on top.
void TSkinComBox::PaintFlatButton(gdi::HDC dc, const gdi::RECT& R) {
  const TDataSkinBorder& button = *FSkinData->FComboButton;
  const win::HWND focus = win::GetFocus();
  FFocused = focus && (focus == FHandle || win::IsChild(FHandle, focus));
  FEnabled = !(WindowStyle(FHandle) & win::WS_DISABLED);
  const int s = (FMouseFlags & kPressed) ? 2 : (FFocused || (FMouseFlags & kHot)) ? 4 : FEnabled ? 1 : 3;
  const int fw = button.Image.Width() / std::max(1, button.Frame), fh = button.Image.Height();
  const int f = win::GetSystemMetrics(win::SM_CYVTHUMB);
  const bool left = WindowExStyle(FHandle) & win::WS_EX_LEFTSCROLLBAR;
  const auto brush = static_cast<gdi::HBRUSH>(gdi::GetCurrentObject(dc, gdi::OBJ_BRUSH));
  gdi::RECT I = R;
  gdi::InflateRect(&I, -1, -1);
  gdi::FrameRect(dc, &I, brush);
  gdi::InflateRect(&I, -1, -1);
  // The native button is wiped over f pixels, since the picture may be narrower: an inner right
  // edge of 118, f = 17 and fw = 13 wipe from 101 but draw from 105.
  const gdi::RECT native =
      left ? gdi::RECT{I.left, I.top, I.left + f, I.bottom} : gdi::RECT{I.right - f, I.top, I.right, I.bottom};
  gdi::FillRect(dc, &native, brush);
  gdi::RECT P =
      left ? gdi::RECT{I.left, I.top, I.left + fw, I.bottom} : gdi::RECT{I.right - fw, I.top, I.right, I.bottom};
  // A picture lower than f keeps its own height at the top; others take the full inner height.
  if (fh < f) P.bottom = P.top + fh;
  frame_with(dc, R, gdi::resolve_color(FSkinData->FColours[7]));
  FButtonRect = P;
  DrawKeyedFrame(dc, P, button.Frame, s, button.Image);
}

void TSkinComBox::PaintExFrame(gdi::HDC dc, const gdi::RECT& R) {
  gdi::RECT c;
  win::GetClientRect(FHandle, &c);
  if (c.right >= R.right - R.left || c.bottom >= R.bottom - R.top) return;
  frame_with(dc, R, gdi::resolve_color(FSkinData->FColours[7]));
  gdi::RECT in = R;
  gdi::InflateRect(&in, -1, -1);
  frame_with(dc, in, kWhite);
}

void TSkinComBox::PaintExButton(gdi::HDC dc, int state) {
  const TDataSkinObject* arrow = FSkinData->FComboxArrow.get();
  gdi::RECT own, r;
  if (!FEditWnd || !win::GetWindowRect(FEditWnd, &r) || !win::GetWindowRect(FHandle, &own)) return;
  // Both rectangles are in screen coordinates; the shift puts the child's into the combo box's
  // window DC. In the extended form, the button covers that whole child.
  gdi::OffsetRect(&r, -own.left, -own.top);
  FillFace(dc, r);
  if (arrow && !arrow->Image.Empty()) DrawKeyedFrame(dc, r, arrow->Frame, state, arrow->Image);
}

// ---- date-time picker ----

TSkinDateTime::~TSkinDateTime() {
  delete FArrow;
  FArrow = nullptr;
}

void TSkinDateTime::HookControl(TFormSkinner* form, TSkinData* sd, bool set_color, pc::TCanvas* canvas) {
  if (FHooked) return;
  TSkinControl::HookControl(form, sd, set_color, canvas);
  auto* picker = dynamic_cast<pc::TWinControl*>(FControl);
  if (!picker) return;
  FArrow = new TArrowButton(this);
  FArrow->Attach(this, picker);
}

void TSkinDateTime::AfterMessage(pc::TMessage& m) {
  // The arrow is repainted at once after a resize, and the message ends here; its place is
  // corrected by PaintSkin.
  if (m.Msg == win::WM_SIZE && FArrow && FArrow->HandleAllocated()) {
    FArrow->Invalidate();
    win::UpdateWindow(FArrow->Handle());
    return;
  }
  TSkinControl::AfterMessage(m);
}

void TSkinDateTime::PaintSkin(gdi::HDC dc, const gdi::RECT& r) {
  if (FArrow) FArrow->Reposition(r);
  if (has_no_border(FHandle, r)) return;
  flat_border(*FSkinData, dc, r, 1);
}

TArrowButton::TArrowButton(pc::TComponent* owner) : pc::TCustomControl(owner) {
  FButtonWidth = win::GetSystemMetrics(win::SM_CXHSCROLL);
  TabStop = false;
}

void TArrowButton::CreateParams(pc::TCreateParams& p) {
  pc::TCustomControl::CreateParams(p);
  p.style &= ~win::WS_TABSTOP;
  // Without a parent control the arrow's window becomes a child of the picker's window; Attach
  // must therefore set FPickerWnd before HandleNeeded.
  if (!parent_) p.parent = FPickerWnd;
}

void TArrowButton::Attach(TSkinDateTime* skin, pc::TWinControl* picker) {
  FSkin = skin;
  FPicker = picker;
  FPickerWnd = picker->Handle();
  gdi::RECT wr{};
  win::GetWindowRect(FPickerWnd, &wr);
  // Leaves 4 pixels at the right: a picker 186 wide with a 17-pixel arrow gives 165. A mirrored
  // picker has it at 2.
  const int left = (WindowExStyle(FPickerWnd) & win::WS_EX_LEFTSCROLLBAR) ? 2 : (wr.right - wr.left) - FButtonWidth - 4;
  SetBounds(left, 0, FButtonWidth, picker->Height() - 4);
  HandleNeeded();
  // Keeps the picker from painting over the arrow.
  win::SetWindowLong(FPickerWnd, win::GWL_STYLE,
                     static_cast<win::LONG>(WindowStyle(FPickerWnd) | win::WS_CLIPCHILDREN));
}

void TArrowButton::Reposition(const gdi::RECT& r) {
  const int left = (WindowExStyle(FPickerWnd) & win::WS_EX_LEFTSCROLLBAR) ? 2 : r.right - FButtonWidth - 4;
  gdi::RECT now{};
  win::GetWindowRect(Handle(), &now);
  gdi::POINT at{now.left, now.top};
  win::ScreenToClient(FPickerWnd, &at);
  // Moves only on a real difference, as this runs in every skin paint; the vertical position is
  // kept.
  if (at.x != left)
    win::SetWindowPos(Handle(), nullptr, left, at.y, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
}

void TArrowButton::WndProc(pc::TMessage& m) {
  switch (m.Msg) {
    case win::WM_ERASEBKGND: m.Result = 1; return;
    case win::WM_PAINT:
      PaintMessage(
          Handle(), m, [this](gdi::HDC dc) { Paint(dc); }, this, FPaintFailureReported);
      return;
    case pc::CM_MOUSEENTER:
    case pc::CM_MOUSELEAVE:
      // A disabled picker leaves the hot flag as it was; Paint then shows frame 3 whatever the
      // flag.
      if (FPicker && FPicker->Enabled()) {
        FArrowHot = m.Msg == pc::CM_MOUSEENTER;
        Invalidate();
      }
      pc::TCustomControl::WndProc(m);
      return;
    case win::WM_LBUTTONDOWN: {
      pc::TCustomControl::WndProc(m);
      // The point in the picker's client coordinates, from where the arrow's window really is (its
      // control's Left and Top need not be the picker's: a layout flipped to the left moves the window).
      gdi::POINT p{win::GET_X_LPARAM(m.LParam), win::GET_Y_LPARAM(m.LParam)};
      win::ClientToScreen(Handle(), &p);
      win::ScreenToClient(FPickerWnd, &p);
      const win::LPARAM point = win::MAKELPARAM(static_cast<win::WORD>(p.x), static_cast<win::WORD>(p.y));
      // The picker opens its calendar as for a click on its own button.
      win::PostMessage(FPickerWnd, win::WM_LBUTTONDOWN, m.WParam, point);
      // The real release goes to the arrow, so the picker gets its own right after the press.
      win::PostMessage(FPickerWnd, win::WM_LBUTTONUP, m.WParam, point);
      Invalidate();
      return;
    }
    case win::WM_LBUTTONUP:
      pc::TCustomControl::WndProc(m);
      if (win::IsWindow(FPickerWnd)) win::SetFocus(FPickerWnd);
      return;
    default: pc::TCustomControl::WndProc(m); return;
  }
}

void TArrowButton::Paint(gdi::HDC dc) {
  if (!FSkin || !FSkin->FSkinData || !FPicker) return;
  const TSkinData& sd = *FSkin->FSkinData;
  const gdi::RECT r{0, 0, Width(), FPicker->Height() - 4};
  FillRectColor(dc, r, gdi::resolve_color(sd.FColours[3]));
  const TDataSkinObject* arrow = sd.FComboxArrow.get();
  if (!arrow || arrow->Image.Empty()) {
    // A skin without the arrow picture: a plain small arrow on the face.
    DrawSmallArrow(dc, r.width() / 2, r.height() / 2 - 1, 1);
    return;
  }
  // The disabled frame for a disabled picker, as the combo box's button shows it.
  const int state = !FPicker->Enabled() ? 3 : FArrowHot ? 4 : 1;
  const gdi::RECT f = FrameRect(arrow->Image, arrow->Frame, state);
  SelectedBitmap src(arrow->Image.Handle());
  // COLORONCOLOR keeps stretched pixels unmixed; the old mode is put back because the DC is the
  // caller's.
  const int old = gdi::SetStretchBltMode(dc, gdi::COLORONCOLOR);
  gdi::StretchBlt(dc, r.left, r.top, r.width(), r.height(), src.dc(), f.left, f.top, f.width(), f.height(),
                  gdi::SRCCOPY);
  gdi::SetStretchBltMode(dc, old);
}

}  // namespace skin
