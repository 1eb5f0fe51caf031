// Caption buttons and the other non-client hit objects: visibility, layout, painting, the pointer
// messages of the frame, what each button does, the hover timer with its hints, and the skinned
// system menu.
#include <algorithm>

#include "skin/draw_primitives.h"
#include "skin/form_skinner.h"
#include "skin/menu_bar.h"
#include "skin/image_util.h"
#include "skin/skin_manager.h"

namespace skin {
namespace {

// Actions 3 and 11 are drawn as the window icon instead of a frame of the skin's picture. Action
// 12 opens the same system popup but is painted from its own picture, so it is not included here.
bool is_icon_action(int action) { return action == 3 || action == 11; }

// The coordinates are read as signed values, because a screen point left of or above the primary
// monitor is negative.
gdi::POINT message_point(win::LPARAM lp) { return {win::GET_X_LPARAM(lp), win::GET_Y_LPARAM(lp)}; }

}  // namespace

// ---- hit objects ----
TNCObject::~TNCObject() {
  // Buttons can be freed and rebuilt while the pointer is over them. Clearing both pointers here
  // keeps the form from calling into a destroyed object, and lets callers detect destruction by
  // comparing with FHotObject.
  if (Form->FHotObject == this) Form->FHotObject = nullptr;
  if (Form->FPressedObject == this) Form->FPressedObject = nullptr;
}

// State doubles as the frame number: 1 normal, 2 pressed, 3 hot. The previous hot object must
// leave first, since its MouseLeave clears FHotObject and FPressedObject would otherwise stay with
// it.
void TNCObject::MouseDown() {
  if (Form->FHotObject && Form->FHotObject != this) Form->FHotObject->MouseLeave();
  if (!Visible) return;
  Form->FHotObject = this;
  Form->FPressedObject = this;
  State = 2;
  Paint();
}

void TNCObject::MouseUp() {
  if (!Visible) return;
  State = 3;
  Paint();
}

// Returns at once when the object is already hot, so repeated moves over one button neither
// repaint it nor turn a pressed State 2 back into 3.
void TNCObject::MouseMove() {
  if (Form->FHotObject == this) return;
  if (Form->FHotObject) Form->FHotObject->MouseLeave();
  if (!Visible) return;
  Form->FHotObject = this;
  State = 3;
  Paint();
}

// Leaving also drops the press, so a button dragged off and released elsewhere does nothing. A
// hidden object returns before FHotObject is cleared, which is why the mouse-move and timer
// handlers clear that pointer themselves after calling this.
void TNCObject::MouseLeave() {
  if (Form->FPressedObject == this) Form->FPressedObject = nullptr;
  if (!Visible) return;
  Form->FHotObject = nullptr;
  State = 1;
  Paint();
  // The hint delay starts again from zero for the next button.
  Form->FSkinData->FHintTime = 0;
  HideCaptionHint(*Form->FSkinData);
}

// Paints one button straight into the window DC, outside the normal frame painting, so a state
// change shows at once.
void TWinSysButton::Paint() {
  if (!Visible || SkinObject->Image.Empty() || !win::IsWindow(Form->FHandle)) return;
  const int frames = std::max(SkinObject->Frame, 1);
  int frame = State;
  // A disabled button takes frame 4 only from a picture with more than three frames; a three-frame
  // picture falls back to the normal frame 1, not to the hot one.
  if (!Enabled) frame = frames > 3 ? 4 : 1;
  // Buttons with Visibility 100 show their hot state with frame 4 instead of 3.
  if (SkinObject->Visibility == 100 && frame == 3) frame = 4;
  gdi::HDC dc = win::GetWindowDC(Form->FHandle);
  if (!dc) return;
  if (is_icon_action(SkinObject->Action)) Form->DrawIcon(dc, BoundsRect);
  else DrawFrameStretched(dc, BoundsRect, SkinObject->Image, true, frames, frame);
  win::ReleaseDC(Form->FHandle, dc);
}

// An empty answer means that the action has no hint, and OnHoverTimer then shows nothing.
std::string ButtonHint(int action) {
  switch (action) {
    case 0:
    case 9:
    case 62: return "Close";
    case 1:
    case 22: return "Maximize";
    case 2:
    case 7:
    case 23:
    case 60: return "Minimize";
    case 8:
    case 61: return "Restore";
    default: return {};
  }
}

// ---- the buttons of a window ----
void TFormSkinner::BuildCaptionButtons() {
  // The old buttons go first; their destructors reset the form's hot and pressed pointers.
  FreeCaptionButtons();
  FCaptionButtonCount = static_cast<int>(FSkinData->FSysButtons.size());
  for (auto& object : FSkinData->FSysButtons) {
    if (!object) continue;
    auto button = std::make_unique<TWinSysButton>(this, object.get());
    button->Enabled = true;
    if (is_icon_action(object->Action)) {
      BuildIconBitmap();
      // The skin object is shared data, so the icon is stored as a clone and only where the skin
      // brought no picture. Without a picture LayoutButtons would give the button an empty
      // rectangle and it could not be hit. The icon counts as a single frame.
      if (object->Image.Empty()) object->Image = FSmallIconBitmap.Clone();
      if (FSkinData->FIconBitmap.Empty()) FSkinData->FIconBitmap = FSmallIconBitmap.Clone();
      object->Frame = 1;
    }
    FCaptionButtons.push_back(std::move(button));
  }
}

// Decides visibility from two skin codes that must both hold, then lets the action overrule the
// result. It also refreshes Enabled for the maximize and minimize buttons, so it has to run again
// when the caption capabilities change. An index outside FCaptionButtons throws from at().
bool TFormSkinner::IsButtonVisible(int index) {
  TWinSysButton& button = *FCaptionButtons.at(static_cast<std::size_t>(index));
  const TDataSkinSysButton& o = *button.SkinObject;
  const bool maximised = FShowState == 1, active = FActive;
  const bool max_box = FCaptionCaps & kCapMax, min_box = FCaptionCaps & kCapMin, help = FCaptionCaps & kCapHelp;
  const bool sys_menu = FCaptionCaps & kCapSysMenu;
  // For example, Visibility 1 with Visibility1 3 shows a button only while the window is maximised
  // and active. Some codes are stricter as the first condition: 6 and 8 then need the system menu
  // too, and 10 needs both size boxes to be absent.
  auto condition = [&](int code, bool first) -> bool {
    // Codes 1000 to 2000 are put to the window itself, which shows the button by answering more
    // than zero. The message is sent synchronously, so the window procedure runs inside this call.
    // As the second condition such a code simply passes.
    if (code >= 1000 && code <= 2000) {
      if (!first) return true;
      return win::SendMessage(FHandle, kMsgButtonVisible, static_cast<win::WPARAM>(code), o.Action) > 0;
    }
    switch (code) {
      case 0: return true;
      case 1: return maximised;
      case 2: return !maximised;
      case 3: return active;
      case 4: return !active;
      case 6:
      case 8: return first ? (min_box || max_box) && sys_menu : (min_box || max_box);
      case 7: return !max_box;
      case 9: return !min_box;
      case 10: return first ? help && !min_box && !max_box : help;
      case 100: return first ? ActiveChildMaximised() && FMenuBar != nullptr : true;
      case 200: return !FDialogClass && FBorderKind == 3;
      // Other codes from 201 to 999 count as true; what is left, such as 5 or a negative code,
      // hides the button.
      default: return code >= 201 && code <= 999;
    }
  };
  bool visible = condition(o.Visibility, true) && condition(o.Visibility1, false);
  switch (o.Action) {
    case 0:
      if (!sys_menu) visible = false;
      break;
    case 1: button.Enabled = max_box && sys_menu; break;
    case 2: button.Enabled = min_box && sys_menu; break;
    case 3:
    case 11:
    case 12:
      if (FBorderKind == 3) visible = false;
      break;
    default: break;
  }
  button.Visible = visible;
  return visible;
}

// Turns the skin's coordinates into window coordinates. It relies on FCaptionTextRect,
// FWindowWidth and the menu bar height being up to date. Hidden or pictureless buttons get an
// empty rectangle, which no point can hit.
void TFormSkinner::LayoutButtons() {
  const int W = FWindowWidth;
  for (std::size_t i = 0; i < FCaptionButtons.size(); ++i) {
    TWinSysButton& b = *FCaptionButtons[i];
    const TDataSkinSysButton& o = *b.SkinObject;
    if (!IsButtonVisible(static_cast<int>(i)) || o.Image.Empty()) {
      b.BoundsRect = {};
      continue;
    }
    // The picture holds its frames side by side: 80 pixels with 4 frames give a button 20 wide.
    // With Align 1, Xcoord 30 and a window 400 wide, it spans 370 to 390.
    const int w = o.Image.Width() / std::max(o.Frame, 1), h = o.Image.Height();
    int x = 0, y = 0;
    switch (o.Align) {
      case 0: x = o.Xcoord, y = o.Ycoord; break;
      case 1: x = W - o.Xcoord, y = o.Ycoord; break;
      case 2:
      case 8: x = FCaptionTextRect.left - w - o.Xcoord, y = o.Ycoord; break;
      case 3:
      case 9: x = o.Xcoord + FCaptionTextRect.right, y = o.Ycoord; break;
      case 100:
        x = W - o.Xcoord - FBorderRight - (FSkinData->FMenuBarSkin ? FSkinData->FMenuBarSkin->LeftWidth : 0);
        // Centres the button vertically in the menu bar below the title.
        y = FTitleHeight + (FMenuBarHeight - h) / 2;
        break;
      default: break;
    }
    b.BoundsRect = {x, y, x + w, y + h};
  }
}

// Paints the resting look for a whole frame repaint: hot and pressed states are ignored here and
// come from TWinSysButton::Paint. Buttons with Visibility 100 are left out.
void TFormSkinner::PaintButtons(gdi::HDC dc) {
  for (auto& b : FCaptionButtons) {
    const TDataSkinSysButton& o = *b->SkinObject;
    if (!b->Visible || o.Image.Empty() || o.Visibility == 100) continue;
    if (is_icon_action(o.Action)) {
      DrawIcon(dc, b->BoundsRect);
      continue;
    }
    const int frames = std::max(o.Frame, 1);
    // Frame 4 serves both an inactive window and a disabled button, if the picture has it; with
    // fewer frames the button keeps frame 1.
    const int frame = frames < 4 || (FActive && b->Enabled) ? 1 : 4;
    DrawFrameStretched(dc, b->BoundsRect, o.Image, true, frames, frame);
  }
}

// Caption buttons win over menu bar items, and the first match in skin order wins among
// overlapping buttons. A negative Action makes a button purely decorative: it is painted but
// cannot be hit.
TNCObject* TFormSkinner::ButtonAt(gdi::POINT p) {
  for (auto& b : FCaptionButtons)
    if (b->Visible && b->SkinObject->Action >= 0 && gdi::PtInRect(&b->BoundsRect, p)) return b.get();
  return FMenuBar ? FMenuBar->ItemAt(p) : nullptr;
}

// ---- pointer messages of the frame ----
void TFormSkinner::OnNCHitTest(pc::TMessage& m) {
  m.Result = CallOldProc(m.Msg, m.WParam, m.LParam);
  // Borders, client area and other definite answers of the old procedure stand; only the undecided
  // and caption areas are reassigned.
  if (m.Result != win::HTNOWHERE && m.Result != win::HTCAPTION) return;
  const gdi::POINT p = message_point(m.LParam);
  gdi::RECT wr{};
  win::GetWindowRect(FHandle, &wr);
  const int y = p.y - wr.top;
  // The top rows, 0 to 3, keep the old procedure's answer. Below them everything becomes caption,
  // or menu once past the title when there is a menu bar. With a title of 26, row 30 answers
  // HTMENU.
  if (y <= 3) return;
  m.Result = win::HTCAPTION;
  if (y > FTitleHeight && FMenuBarHeight > 0) m.Result = win::HTMENU;
}

void TFormSkinner::OnNCMouseMove(pc::TMessage& m) {
  m.Result = 0;
  if (!FActive) return;
  const gdi::POINT sp = message_point(m.LParam);
  // Over an object the message ends here and is not passed to the old procedure; elsewhere the hot
  // object is released first.
  if (TNCObject* o = ButtonAt(ScreenToWindowPoint(sp.x, sp.y))) {
    o->MouseMove();
    return;
  }
  if (FHotObject) FHotObject->MouseLeave();
  FHotObject = nullptr;
  m.Result = CallOldProc(m.Msg, m.WParam, m.LParam);
}

void TFormSkinner::OnNCLButtonDown(pc::TMessage& m) {
  HideCaptionHint(*FSkinData);
  const gdi::POINT sp = message_point(m.LParam);
  if (TNCObject* o = ButtonAt(ScreenToWindowPoint(sp.x, sp.y))) {
    if (!FActive) win::SetForegroundWindow(FHandle);
    o->MouseDown();
    m.Result = 0;
    // A menu item opens its drop-down on the press, whereas a caption button waits for the
    // release.
    if (auto* item = dynamic_cast<TMenuBtn*>(o)) {
      FHotObject = item;
      OpenItemMenu(item);
      // The drop-down is closed: the item is at rest again.
      if (FMenuBar && FHotObject == item) {
        item->State = 1;
        item->Paint();
        FHotObject = nullptr;
        FPressedObject = nullptr;
      }
    }
    return;
  }
  FPressedObject = nullptr;
  win::WPARAM hit = m.WParam;
  // A caption press on an active maximised window is passed on as a menu hit, because the default
  // handling of HTCAPTION would begin a window move.
  if (FShowState == 1 && FActive && hit == static_cast<win::WPARAM>(win::HTCAPTION)) hit = win::HTMENU;
  m.Result = CallOldProc(m.Msg, hit, m.LParam);
}

void TFormSkinner::OnNCLButtonUp(pc::TMessage& m) {
  HideCaptionHint(*FSkinData);
  const gdi::POINT sp = message_point(m.LParam);
  TNCObject* o = ButtonAt(ScreenToWindowPoint(sp.x, sp.y));
  // Only a release over the button the press went to acts, and any release ends the press.
  TNCObject* pressed = FPressedObject;
  FPressedObject = nullptr;
  if (!o) {
    m.Result = CallOldProc(m.Msg, m.WParam, m.LParam);
    return;
  }
  m.Result = 0;
  if (o == FHotObject && o == pressed && dynamic_cast<TWinSysButton*>(o)) {
    // MouseUp comes before the action because the action may change FHotObject, which
    // DoButtonAction itself uses to find the button.
    o->MouseUp();
    DoButtonAction(sp.x, sp.y);
  }
}

void TFormSkinner::OnNCLButtonDblClk(pc::TMessage& m) {
  const gdi::POINT sp = message_point(m.LParam);
  if (TNCObject* o = ButtonAt(ScreenToWindowPoint(sp.x, sp.y))) {
    m.Result = 0;
    auto* b = dynamic_cast<TWinSysButton*>(o);
    // A double click on the window icon closes the window, provided that Close is present and not
    // greyed. On other objects it is swallowed, so it does not toggle the window's size.
    if (b && is_icon_action(b->SkinObject->Action) && HasCloseItem(true)) {
      if (FTimer) FTimer->SetEnabled(false);
      PostSysCommand(win::SC_CLOSE);
    }
    return;
  }
  if (FShowState == 1 || FShowState == 2) RestoreWindow();
  else if (FCaptionCaps & kCapMax) ToggleMaximize();
  else m.Result = CallOldProc(m.Msg, m.WParam, m.LParam);
}

void TFormSkinner::OnNCRButtonDown(pc::TMessage& m) {
  HideCaptionHint(*FSkinData);
  if (m.WParam == static_cast<win::WPARAM>(win::HTCAPTION) && !IsMDIChild()) {
    ShowSystemPopup(message_point(m.LParam));
    m.Result = 0;
    return;
  }
  m.Result = CallOldProc(m.Msg, m.WParam, m.LParam);
}

// ---- actions ----
void TFormSkinner::PostSysCommand(win::UINT command) { win::PostMessage(FHandle, win::WM_SYSCOMMAND, command, 0); }

// Systems outside the NT family, or up to major version 4, are taken to have Close without
// looking. Elsewhere the item must exist in FSystemMenu; `enabled_only` additionally rejects a
// greyed one.
bool TFormSkinner::HasCloseItem(bool enabled_only) {
  if (!IsNTPlatform() || PlatformMajorVersion() <= 4) return true;
  win::MENUITEMINFO mi;
  mi.fMask = win::MIIM_STATE | win::MIIM_ID;
  if (!FSystemMenu || !win::GetMenuItemInfo(FSystemMenu, win::SC_CLOSE, win::FALSE, &mi)) return false;
  return !enabled_only || (mi.fState & win::MFS_GRAYED) == 0;
}

// Works on FHotObject, not on the point; the coordinates only place the popup. Actions without a
// case here are posted to the window as kMsgButtonAction with the action in WParam, so the
// application can handle its own buttons.
void TFormSkinner::DoButtonAction(int x, int y) {
  auto* b = dynamic_cast<TWinSysButton*>(FHotObject);
  if (!b) return;
  const int action = b->SkinObject->Action;
  switch (action) {
    case 0:
      if (HasCloseItem(false)) {
        if (FTimer) FTimer->SetEnabled(false);
        PostSysCommand(win::SC_CLOSE);
      }
      return;
    case 1:
    case 22:
      if (b->Enabled) ToggleMaximize();
      return;
    case 2:
    case 23:
      if (b->Enabled) MinimizeWindow();
      return;
    case 3:
    case 11:
    case 12: ShowSystemPopup({x + 1, y + 1}); return;
    case 4: PostSysCommand(win::SC_CONTEXTHELP); return;
    case 7:
    case 60: SendToActiveChild(win::SC_MINIMIZE); return;
    case 8:
    case 61: SendToActiveChild(win::SC_RESTORE); return;
    case 9:
    case 62: SendToActiveChild(win::SC_CLOSE); return;
    default: win::PostMessage(FHandle, kMsgButtonAction, static_cast<win::WPARAM>(action), 0); return;
  }
}

// FShowState is set before the command is even processed, since posting returns immediately. Code
// that runs in between already sees the new state.
void TFormSkinner::ToggleMaximize() {
  if (FShowState == 1) {
    RestoreWindow();
    return;
  }
  if (TSkinManage* mgr = SkinManager(); IsMDIChild() && mgr) mgr->SetMDIMaximised(true);
  FShowState = 1;
  PostSysCommand(win::SC_MAXIMIZE);
  FHotObject = nullptr;
}

void TFormSkinner::RestoreWindow() {
  FShowState = 0;
  PostSysCommand(win::SC_RESTORE);
}

void TFormSkinner::MinimizeWindow() {
  if (FShowState == 2) {
    RestoreWindow();
    return;
  }
  FShowState = 2;
  SetSysMenuStyle(false);
  PostSysCommand(win::SC_MINIMIZE);
}

// ---- hover timer and hints ----
void TFormSkinner::OnHoverTimer() {
  if (FTracking || !FHotObject) return;
  gdi::POINT c{};
  win::GetCursorPos(&c);
  const gdi::POINT p = ScreenToWindowPoint(c.x, c.y);
  if (!gdi::PtInRect(&FHotObject->BoundsRect, p)) {
    FHotObject->MouseLeave();
    FHotObject = nullptr;
    HideCaptionHint(*FSkinData);
    return;
  }
  auto* b = dynamic_cast<TWinSysButton*>(FHotObject);
  if (!b) return;
  FSkinData->FHintTime += FTimer ? FTimer->Interval() : 250;
  const std::uint32_t pause = pc::Application().HintPause, hide = pc::Application().HintHidePause;
  // With a HintPause of 500 and a HintHidePause of 2500, the hint appears once 1000 ms have
  // gathered and is hidden from 3500 ms on. FHintTime grows by one timer interval per tick, so the
  // times are only as fine as that interval.
  if (FSkinData->FHintTime < 2 * pause) return;
  if (FSkinData->FHintTime < 2 * pause + hide) {
    const std::string hint = ButtonHint(b->SkinObject->Action);
    if (!hint.empty()) {
      gdi::RECT wr{};
      win::GetWindowRect(FHandle, &wr);
      const int x = b->BoundsRect.left + wr.left, y = c.y + 24;
      ShowCaptionHint(*FSkinData, {x, y, x, y}, hint);
    }
  } else {
    HideCaptionHint(*FSkinData);
  }
}

// ---- the skinned system menu ----
void TFormSkinner::BuildSystemPopup() {
  FSystemPopup.reset();
  if (!FSystemMenu) return;
  auto popup = std::make_unique<pc::TPopupMenu>(nullptr);
  popup->Tag = 33333;
  const int count = win::GetMenuItemCount(FSystemMenu);
  for (int i = 0; i < count; ++i) {
    char text[81] = {};
    win::MENUITEMINFO mi;
    mi.fMask = win::MIIM_STATE | win::MIIM_ID | win::MIIM_STRING | win::MIIM_FTYPE;
    mi.dwTypeData = text;
    mi.cch = 80;
    if (!win::GetMenuItemInfo(FSystemMenu, static_cast<win::UINT>(i), win::TRUE, &mi)) continue;
    auto* item = new pc::TMenuItem(popup.get());
    // Separators have no text and become "-", the caption that marks a separator line in a popup
    // menu.
    item->Caption = text[0] ? std::string(text) : std::string("-");
    item->Tag = static_cast<std::intptr_t>(mi.wID);
    bool enabled = (mi.fState & win::MFS_GRAYED) == 0;
    // The size commands follow FShowState and the caption capabilities instead of the menu's grey
    // flags. Restore, for instance, is enabled only while the state is not 0.
    switch (mi.wID) {
      case win::SC_SIZE:
      case win::SC_MOVE: enabled = FShowState != 1; break;
      case win::SC_MINIMIZE: enabled = FShowState != 2 && (FCaptionCaps & kCapMin); break;
      case win::SC_MAXIMIZE: enabled = FShowState != 1 && (FCaptionCaps & kCapMax); break;
      case win::SC_RESTORE: enabled = FShowState != 0; break;
      default: break;
    }
    item->Enabled = enabled;
    item->Checked = (mi.fState & win::MFS_CHECKED) != 0;
    const win::HWND hwnd = FHandle;
    // The handler holds the window handle, not the skinner, and posts the command, so it runs
    // after the menu's own click handling has finished.
    item->OnClick = [hwnd, item](pc::TObject*) {
      win::PostMessage(hwnd, win::WM_SYSCOMMAND, static_cast<win::WPARAM>(item->Tag), 0);
    };
    popup->Items().Add(item);
  }
  FSystemPopup = std::move(popup);
}

void TFormSkinner::ShowSystemPopup(gdi::POINT p) {
  const std::uint32_t now = win::GetTickCount();
  // The tick difference is unsigned and stays right when the counter wraps. With a double-click
  // time of 500, a second request after 300 ms opens no menu and goes on to the icon test below.
  if (!FMenuRequested || now - FLastMenuTick > FDoubleClickTime) {
    FMenuRequested = true;
    if (TSkinManage* m = SkinManager()) m->FPopupKind = 2;
    FLastMenuTick = now;
    BuildSystemPopup();
    if (FSystemPopup) FSystemPopup->Popup(p.x, p.y);
    return;
  }
  // A second request within the double-click time: a double click on the window icon closes the
  // window, as the system menu's Close item would.
  auto* b = dynamic_cast<TWinSysButton*>(FHotObject);
  if (!b || !is_icon_action(b->SkinObject->Action) || !HasCloseItem(true)) return;
  if (FTimer) FTimer->SetEnabled(false);
  win::PostMessage(FHandle, win::WM_CLOSE, 0, 0);
}

// ---- the window icon ----
void TFormSkinner::BuildIconBitmap() {
  const int cx = win::GetSystemMetrics(win::SM_CXSMICON), cy = win::GetSystemMetrics(win::SM_CYSMICON);
  // The bitmap is filled with the key colour, so the pixels the icon leaves untouched drop out
  // when DrawIcon draws it as the fallback.
  gdi::Bitmap b(cx, cy, gdi::PixelFormat::k16bit, gdi::pixel_from_colorref(kKeyColour));
  FSmallIconBitmap.Assign(std::move(b));
  FIconSize = cx;
  gdi::HICON icon = win::IsWindow(FHandle) ? WindowIcon(FHandle) : nullptr;
  if (!icon) return;
  // LR_COPYFROMRESOURCE lets the system reload the icon at the small size instead of shrinking a
  // larger one. Only this copy is destroyed; the handle from WindowIcon stays alone.
  auto* copy = static_cast<gdi::HICON>(gdi::CopyImage(icon, gdi::IMAGE_ICON, cx, cy, gdi::LR_COPYFROMRESOURCE));
  SelectedBitmap target(FSmallIconBitmap.Handle());
  gdi::DrawIconEx(target.dc(), 0, 0, copy ? copy : icon, cx, cy, 0, nullptr, gdi::DI_NORMAL);
  if (copy) gdi::DestroyIcon(copy);
}

void TFormSkinner::DrawIcon(gdi::HDC dc, const gdi::RECT& r) {
  // The application's icon: that of the main form's window, else this window's own.
  pc::TCustomForm* main = pc::Application().MainForm();
  win::HWND app = main && main->HandleAllocated() ? main->Handle() : FHandle;
  FIcon = win::IsWindow(app) ? WindowIcon(app) : nullptr;
  if (!FIcon && app != FHandle) FIcon = WindowIcon(FHandle);
  if (FIcon) {
    gdi::DrawIconEx(dc, r.left, r.top, FIcon, FIconSize, FIconSize, 0, nullptr, gdi::DI_NORMAL);
    return;
  }
  DrawTransparentBitmap(dc, r, FSmallIconBitmap, kKeyColour);
}

}  // namespace skin
