/*
 * Replaces a window's system menu bar with a drawn one and runs its drop-downs. The window's menu
 * is copied into a list of buttons and then detached, so Windows no longer draws it. Layout and
 * painting give the buttons their bounds in window coordinates, which hit testing and the
 * drop-down's position rely on. Opening an item blocks in TrackPopupMenu, while a message hook
 * watches keys and mouse to move to a neighbouring item. The hook and the form skinner share one
 * process-wide tracking record, filled before the menu opens and reset after it closes.
 */
#include "skin/menu_bar.h"

#include "core/unicode.h"
#include "skin/control_painting.h"
#include "skin/draw_primitives.h"
#include "skin/menu_items.h"
#include "skin/skin_manager.h"

namespace skin {

namespace {

// The tracking of one bar drop-down at a time in the process.
struct Tracking {
  // Set only while OpenItemMenu is running its drop-down.
  win::HHOOK hook = nullptr;
  // Position in the bar of the open item, or -1 between drop-downs; Left and Right count from it.
  int index = -1;
  pc::TMenuItem* last = nullptr;  // the last highlighted item of the drop-down
  TFormSkinner* form = nullptr;
  // Set at opening and cleared by the first menu message the hook sees.
  bool first_key = false;
  // True from the request for another bar item until the next selection or a Return or Escape;
  // meanwhile the closing of the old drop-down does not clear FTracking.
  bool switching = false;
  gdi::POINT last_pos{};
};
// A hook procedure is given no pointer of its own, so its state has to be reachable from here.
Tracking g_track;

// The item of the bar's menu that a WM_MENUSELECT names.
pc::TMenuItem* selected_item(pc::TMainMenu* menu, win::WPARAM wp, win::LPARAM lp) {
  if (!menu) return nullptr;
  const auto flags = static_cast<win::UINT>(win::HIWORD(wp));
  // For an item with a submenu the low word is a position within the menu in `lp`, not a command,
  // so the submenu's handle identifies it.
  if (flags & win::MF_POPUP) {
    win::HMENU sub = win::GetSubMenu(reinterpret_cast<win::HMENU>(lp), win::LOWORD(wp));
    return menu->FindItem(reinterpret_cast<std::uintptr_t>(sub), pc::TMainMenu::TFindItemKind::fkHandle);
  }
  return menu->FindItem(win::LOWORD(wp), pc::TMainMenu::TFindItemKind::fkCommand);
}

// Sees the messages of the menu's own loop, which the window procedure does not get. It follows
// the highlighted item and, on Left, Right or a mouse movement to another bar item, requests that
// item's drop-down.
win::LRESULT menu_track_hook(int code, win::WPARAM wp, win::LPARAM lp) {
  // In a right-to-left menu the arrow keys work mirrored.
  if (auto* msg = reinterpret_cast<win::MSG*>(lp);
      msg && g_track.last && g_track.last->IsRightToLeft() &&
      (msg->message == win::WM_KEYDOWN || msg->message == win::WM_SYSKEYDOWN)) {
    // Changed in the message itself and before the next hook is called, so that the other hooks,
    // the switch below and the menu all see the mirrored key.
    if (msg->wParam == win::VK_LEFT) msg->wParam = win::VK_RIGHT;
    else if (msg->wParam == win::VK_RIGHT) msg->wParam = win::VK_LEFT;
  }
  const win::LRESULT next = win::CallNextHookEx(g_track.hook, code, wp, lp);
  if (next != 0 || code != win::MSGF_MENU || !g_track.form || !g_track.form->FMenuBar) return next;
  auto* msg = reinterpret_cast<win::MSG*>(lp);
  TFormSkinner& f = *g_track.form;
  TMenuBarSkinner& bar = *f.FMenuBar;
  // The posted Down key highlights the first item of a freshly opened drop-down.
  if (g_track.first_key) {
    g_track.first_key = false;
    win::PostMessage(msg->hwnd, win::WM_KEYDOWN, win::VK_DOWN, 0);
  }
  const int n = static_cast<int>(bar.MenuButtons.size());
  TMenuBtn* target = nullptr;
  switch (msg->message) {
    case win::WM_KEYDOWN:
      // These keys end the menu, so a pending switch is dropped and the closing notice below may
      // clear FTracking.
      if (msg->wParam == win::VK_RETURN || msg->wParam == win::VK_ESCAPE) g_track.switching = false;
      if (msg->wParam == win::VK_LEFT && n > 0) {
        // Not from an item of a deeper submenu: Left closes that one first.
        const pc::TMenuItem* last = g_track.last;
        const bool deeper =
            last && last->Handle() != f.FTrackedMenu && !(last->Parent() && last->Parent()->Handle() == f.FTrackedMenu);
        // Adding n - 1 steps back without going negative: from index 0 of 5 items, (0 + 4) % 5
        // gives the last one, 4.
        if (!deeper) target = bar.MenuButtons[static_cast<std::size_t>((g_track.index + n - 1) % n)].get();
      } else if (msg->wParam == win::VK_RIGHT && n > 0) {
        // On an item with a submenu, Right opens that submenu, so the bar stays where it is.
        if (!(g_track.last && g_track.last->Count() > 0))
          target = bar.MenuButtons[static_cast<std::size_t>((g_track.index + 1) % n)].get();
      }
      break;
    case win::WM_SYSKEYDOWN:
      if (msg->wParam == win::VK_MENU) {
        f.FTracking = false;
        return next;
      }
      break;
    case win::WM_MENUSELECT:
      // Flags of 0xFFFF with a null menu are how Windows announces that the menu has closed.
      if (win::HIWORD(msg->wParam) == 0xFFFF && msg->lParam == 0) {
        if (!g_track.switching) f.FTracking = false;
        return next;
      }
      g_track.switching = false;
      g_track.last = selected_item(bar.Menu, msg->wParam, msg->lParam);
      break;
    case win::WM_MOUSEMOVE:
      // Only a real movement counts; otherwise a pointer resting on one bar item would undo a
      // switch made with the arrow keys.
      if (msg->pt.x != g_track.last_pos.x || msg->pt.y != g_track.last_pos.y) {
        g_track.last_pos = msg->pt;
        target = bar.ItemAt(f.ScreenToWindowPoint(msg->pt.x, msg->pt.y));
      }
      break;
    default: break;
  }
  // The open item is not requested again. ClickItem merely posts a message, so the hook returns
  // before the next drop-down starts.
  if (target && target->Index != g_track.index) {
    g_track.switching = true;
    f.ClickItem(target);
  }
  return next;
}

}  // namespace

// The first single ampersand decides, and a doubled one is skipped as a literal character: "R&&D
// &Tools" answers to T, not D. Case is folded for ASCII letters only, and an ampersand at the very
// end marks nothing.
bool IsAccel(win::UINT key, std::u16string_view caption) {
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != u'&') continue;
    if (caption[i + 1] == u'&') {
      ++i;
      continue;
    }
    return core::ascii_lower(caption[i + 1]) == core::ascii_lower(static_cast<char16_t>(key));
  }
  return false;
}

// ---- the bar ----

TMenuBarSkinner::TMenuBarSkinner(TFormSkinner* form) : SkinData(form->FSkinData), Form(form) {}

gdi::RECT TMenuBarSkinner::Strip() const {
  gdi::RECT wr{};
  // Only the width is taken from the screen rectangle; the result is relative to the window's own
  // corner, as the items' bounds are.
  win::GetWindowRect(Form->FHandle, &wr);
  return {Form->FBorderLeft, Form->FTitleHeight, (wr.right - wr.left) - Form->FBorderRight,
          Form->FTitleHeight + Form->FMenuBarHeight};
}

// Rebuilds the list from MenuHandle, which destroys the old buttons, so no pointer to one may be
// kept across a call. With the flag false, a component item that is found overrides what Windows
// reports; with it true, that happens only where Windows gave no text.
void TMenuBarSkinner::FillFromHandle(bool consult_items_for_empty_text_only) {
  MenuButtons.clear();
  ItemCount = win::GetMenuItemCount(MenuHandle);
  if (ItemCount <= 0) return;
  for (int i = 0; i < ItemCount; ++i) {
    win::MENUITEMINFO info;
    // Zeroed so that an item for which no text is written reads as empty in the test further down.
    char text[81] = {};
    info.fMask = win::MIIM_STATE | win::MIIM_ID | win::MIIM_SUBMENU | win::MIIM_TYPE;
    info.dwTypeData = text;
    info.cch = 80;
    win::GetMenuItemInfo(MenuHandle, static_cast<win::UINT>(i), win::TRUE, &info);
    auto b = std::make_unique<TMenuBtn>(Form, this);
    b->Index = i;
    b->SubMenu = info.hSubMenu;
    // Either of the two lowest state bits makes the item disabled.
    b->ItemEnabled = (info.fState & 3) == 0;
    b->Visible = true;
    b->Command = info.wID;
    b->Caption = AnsiToWide(text);
    pc::TMenuItem* item = Menu ? Menu->FindItem(info.wID, pc::TMainMenu::TFindItemKind::fkCommand) : nullptr;
    if (item && (!consult_items_for_empty_text_only || text[0] == 0)) {
      b->Caption = AnsiToWide(item->Caption);
      b->ItemEnabled = item->Enabled;
      b->MenuItem = item;
      b->Command = static_cast<win::UINT>(item->Command());
      b->SubMenu = item->Count() > 0 ? item->Handle() : nullptr;
    }
    MenuButtons.push_back(std::move(b));
  }
}

// Without a menu on the window the present list stays untouched. A form must also have a menu
// component; other windows go by the handle alone.
void TMenuBarSkinner::BuildItems() {
  const win::HMENU current = win::GetMenu(Form->FHandle);
  if (!current) return;
  MenuHandle = current;
  if (auto* form = dynamic_cast<pc::TCustomForm*>(Form->FForm)) {
    Menu = form->Menu();
    if (!Menu) return;
  }
  FillFromHandle(false);
  // Taken off only after the items are read. SetMenu does not destroy the menu, so MenuHandle and
  // the submenu handles remain usable.
  win::SetMenu(Form->FHandle, nullptr);
}

// For a window that has been given a menu again after the first build; unlike BuildItems it also
// lays the items out.
void TMenuBarSkinner::RebuildFromHandle() {
  const win::HMENU current = win::GetMenu(Form->FHandle);
  if (!current) return;
  MenuHandle = current;
  FillFromHandle(true);
  win::SetMenu(Form->FHandle, nullptr);
  LayoutItems();
}

// Distance of the first item from the bar's leading edge, which is the right one in right-to-left
// forms. A skin with a LeftWidth of 10 gives 14, but a bar narrower than 14 gets 12.
int TMenuBarSkinner::StartOffset(int bar_width) const {
  const TDataSkinObject* o = SkinData->FMenuBarSkin.get();
  if (!o) return 6;
  const int s = (Form->FRightToLeft ? o->RightWidth + 8 : o->LeftWidth + 4);
  return bar_width < s ? 12 : s;
}

// DT_CALCRECT measures without drawing. The 10 extra pixels are the spacing around the caption; an
// empty caption takes no room at all.
int TMenuBarSkinner::ItemWidth(gdi::HDC dc, const TMenuBtn& b) const {
  gdi::RECT r{0, 0, 0, 0};
  DrawTextWide(dc, b.Caption, &r, gdi::DT_CALCRECT | gdi::DT_NOCLIP | gdi::DT_SINGLELINE);
  return r.width() > 0 ? r.width() + 10 : 0;
}

// Sets the bounds without painting, measuring in a memory device context with the font that
// PaintBar uses, so that both arrive at the same widths.
void TMenuBarSkinner::LayoutItems() {
  const gdi::RECT bar = Strip();
  if (bar.width() <= 0 || bar.height() <= 0) return;
  gdi::HDC dc = gdi::CreateCompatibleDC(nullptr);
  gdi::SelectObject(dc, ScreenMenuFont());
  int s = StartOffset(bar.width());
  // From here `s` is where the next item ends, counted from the bar's left. With a bar of 400, an
  // offset of 12 and a width of 50, the first item spans 338 to 388 and the next ends at 338.
  if (Form->FRightToLeft) s = bar.width() - s;
  for (auto& b : MenuButtons) {
    if (!b->Visible) {
      b->BoundsRect = {};
      continue;
    }
    const int w = ItemWidth(dc, *b);
    if (Form->FRightToLeft) {
      b->BoundsRect = {bar.left + s - w, bar.top, bar.left + s, bar.bottom - 1};
      s -= w;
    } else {
      b->BoundsRect = {bar.left + s, bar.top, bar.left + s + w, bar.bottom - 1};
      s += w;
    }
  }
  gdi::DeleteDC(dc);
}

void TMenuBarSkinner::PaintBar(gdi::HDC dc, const gdi::RECT& r) {
  const int w = r.width(), h = r.height();
  if (w <= 0 || h <= 0) return;
  // Everything is composed off screen and copied in one step at the end, so no half-drawn bar
  // shows.
  SkinImage scratch(gdi::Bitmap(w, h, gdi::PixelFormat::k24bit));
  SelectedBitmap b(scratch.Handle());
  const gdi::RECT local{0, 0, w, h};
  if (const TDataSkinObject* o = SkinData->FMenuBarSkin.get(); o && !o->Image.Empty()) {
    const int frame = Form->FActive ? 1 : 2;
    if (o->Tile == 1)
      DrawNineGrid(b.dc(), local, o->Image, true, false, false, 2, frame, {o->LeftWidth, 0, o->RightWidth, 0});
    else DrawThreePartStrip(b.dc(), local, o->Image, true, false, 2, frame, {o->LeftWidth, 0, o->RightWidth, 0});
  } else {
    FillRectColor(b.dc(), local, gdi::resolve_color(SkinData->FColours[13]));
  }
  BarRect = r;
  // Must be taken after the bar's image and before the captions: TMenuBtn::Paint restores an
  // item's ground from it, and text in it would show through.
  Background = scratch.Clone();
  gdi::SelectObject(b.dc(), ScreenMenuFont());
  gdi::SetBkMode(b.dc(), gdi::TRANSPARENT);
  Painting = true;
  int s = StartOffset(w);
  if (Form->FRightToLeft) s = w - s;
  // The caption buttons of a maximised MDI child sit in the bar: right-to-left items end before them.
  const bool child_buttons = Form->ActiveChildMaximised();
  if (child_buttons && Form->FRightToLeft)
    for (const auto& cb : Form->FCaptionButtons)
      if (cb->Visible && cb->SkinObject->Visibility == 100 && !cb->SkinObject->Image.Empty())
        s = std::min(s, cb->BoundsRect.left - r.left - 5);
  for (auto& item : MenuButtons) {
    if (!item->Visible) {
      item->BoundsRect = {};
      continue;
    }
    const int iw = ItemWidth(b.dc(), *item);
    gdi::RECT ir = Form->FRightToLeft ? gdi::RECT{s - iw, 0, s, h - 1} : gdi::RECT{s, 0, s + iw, h - 1};
    s += Form->FRightToLeft ? -iw : iw;
    gdi::SetTextColor(b.dc(), gdi::resolve_color(SkinData->FColours[item->ItemEnabled ? 14 : 7]));
    DrawCentredText(b.dc(), ir, item->Caption, 2, true);
    // Drawn in the picture's own coordinates first, then moved to window coordinates, which ItemAt
    // and TMenuBtn::Paint expect.
    gdi::OffsetRect(&ir, r.left, r.top);
    item->BoundsRect = ir;
  }
  Painting = false;
  if (child_buttons) {
    for (const auto& cb : Form->FCaptionButtons) {
      const TDataSkinSysButton& o = *cb->SkinObject;
      if (!cb->Visible || o.Visibility != 100 || o.Image.Empty()) continue;
      gdi::RECT at = cb->BoundsRect;
      // The opposite shift to that of the items: these bounds are already in window coordinates
      // and the picture starts at 0, 0.
      gdi::OffsetRect(&at, -r.left, -r.top);
      DrawFrameStretched(b.dc(), at, o.Image, true, std::max(o.Frame, 1), 1);
    }
    // The flag is tested first so that repeated paints do not report the same state again.
    if (TSkinManage* mgr = SkinManager(); mgr && !mgr->FMDIMaximised) mgr->SetMDIMaximised(true);
  }
  gdi::BitBlt(dc, r.left, r.top, w, h, b.dc(), 0, 0, gdi::SRCCOPY);
}

// Takes window coordinates. Hidden items have an empty rectangle and so never match, and as
// PtInRect excludes the right edge, adjoining items do not overlap.
TMenuBtn* TMenuBarSkinner::ItemAt(gdi::POINT p) const {
  for (const auto& b : MenuButtons)
    if (!b->Caption.empty() && gdi::PtInRect(&b->BoundsRect, p)) return b.get();
  return nullptr;
}

// Redraws one item straight on the window, for a change of state without a whole PaintBar. It
// needs the background that PaintBar saved and does nothing before that exists.
void TMenuBtn::Paint() {
  if (Bar->Background.Empty()) return;
  gdi::HDC dc = win::GetWindowDC(Form->FHandle);
  const gdi::RECT& bar = Bar->BarRect;
  {
    SelectedBitmap bg(Bar->Background.Handle());
    // The saved background begins at the bar's left edge, so the source is shifted by it: an item
    // at 60 in a bar starting at 4 is read from 56.
    gdi::BitBlt(dc, BoundsRect.left, bar.top, BoundsRect.right - BoundsRect.left, bar.bottom - bar.top, bg.dc(),
                BoundsRect.left - bar.left, 0, gdi::SRCCOPY);
  }
  if (State == 2 || State == 3) {
    gdi::HBRUSH frame = gdi::CreateSolidBrush(gdi::resolve_color(Form->FSkinData->FColours[5]));
    gdi::FrameRect(dc, &BoundsRect, frame);
    gdi::DeleteObject(frame);
  }
  gdi::HGDIOBJ old = gdi::SelectObject(dc, ScreenMenuFont());
  gdi::SetTextColor(dc, gdi::resolve_color(Form->FSkinData->FColours[ItemEnabled ? 14 : 7]));
  DrawCentredText(dc, BoundsRect, Caption, 2, true);
  gdi::SelectObject(dc, old);
  win::ReleaseDC(Form->FHandle, dc);
}

// ---- the form skinner's side ----

void TFormSkinner::ClickItem(TMenuBtn* item) {
  // Posts a press one pixel inside the item, in screen coordinates as non-client messages carry
  // them, so that keyboard and hook requests take the same way as the mouse.
  gdi::RECT wr{};
  win::GetWindowRect(FHandle, &wr);
  win::PostMessage(FHandle, win::WM_NCLBUTTONDOWN, 1,
                   win::MAKELPARAM(wr.left + item->BoundsRect.left + 1, wr.top + item->BoundsRect.top + 1));
}

// The first match in bar order wins; disabled and hidden items are passed over, so a later item
// with the same letter can still answer.
TMenuBtn* TFormSkinner::FindAccelItem(win::UINT key) {
  if (!FMenuBar) return nullptr;
  for (auto& b : FMenuBar->MenuButtons)
    if (b->ItemEnabled && b->Visible && IsAccel(key, b->Caption)) return b.get();
  return nullptr;
}

// The item's command is posted even when it has a submenu. With one, the call does not return
// until the drop-down has closed.
void TFormSkinner::OpenItemMenu(TMenuBtn* item) {
  if (!item) return;
  win::PostMessage(FHandle, win::WM_COMMAND, item->Command, 0);
  if (!item->SubMenu) return;
  g_track.index = item->Index;
  g_track.form = this;
  win::GetWindowRect(FHandle, &FWindowRect);
  // Every item of the drop-down and its submenus is drawn by the skin.
  std::function<void(win::HMENU)> owner_draw = [&](win::HMENU menu) {
    for (int i = 0; i < win::GetMenuItemCount(menu); ++i) {
      win::MENUITEMINFO info;
      info.fMask = win::MIIM_FTYPE | win::MIIM_SUBMENU;
      win::GetMenuItemInfo(menu, static_cast<win::UINT>(i), win::TRUE, &info);
      // Narrowed before writing back, so that only the type is set and the submenu just read is
      // left alone. The flag is added to the existing type, which keeps separators as they are.
      info.fMask = win::MIIM_FTYPE;
      info.fType |= win::MFT_OWNERDRAW;
      win::SetMenuItemInfo(menu, static_cast<win::UINT>(i), win::TRUE, &info);
      if (info.hSubMenu) owner_draw(info.hSubMenu);
    }
  };
  owner_draw(item->SubMenu);
  FTracking = true;
  win::UINT flags = win::TPM_NONOTIFY | win::TPM_RIGHTBUTTON;
  int x = FWindowRect.left + item->BoundsRect.left;
  const int y = FWindowRect.top + item->BoundsRect.bottom;
  if (FRightToLeft) {
    // Right-to-left drop-downs line up with the item's right edge and extend to the left.
    x = FWindowRect.left + item->BoundsRect.right;
    flags |= win::TPM_RIGHTALIGN;
  }
  if (TSkinManage* m = SkinManager()) m->FPopupKind = 1;
  FTrackedMenu = item->SubMenu;
  g_track.switching = false;
  g_track.first_key = true;
  // The starting point for the hook's movement test; without it the first mouse message would
  // count as a movement.
  win::GetCursorPos(&g_track.last_pos);
  if (!g_track.hook)
    g_track.hook = win::SetWindowsHookEx(win::WH_MSGFILTER, menu_track_hook, nullptr, win::GetCurrentThreadId());
  // Returns once the menu is closed, so the lines below are the clean-up. A disabled item skips
  // the menu but still passes through them.
  if (item->ItemEnabled) win::TrackPopupMenu(item->SubMenu, flags, x, y, 0, FHandle, nullptr);
  win::UnhookWindowsHookEx(g_track.hook);
  g_track.hook = nullptr;
  // The hook reads this item to judge Left and Right, so one from a closed menu must not remain
  // for the next drop-down.
  g_track.last = nullptr;
  g_track.index = -1;
  g_track.first_key = false;
  g_track.form = nullptr;
  FTracking = false;
}

// Ignored unless this form owns the open drop-down, as the tracking record is shared by all forms.
void TFormSkinner::NoteMenuItemSelected(pc::TMenuItem* item) {
  if (g_track.form == this && item) g_track.last = item;
}

void TFormSkinner::OnMenuPoint(pc::TMessage& m) {
  const gdi::POINT p{win::GET_X_LPARAM(m.LParam), win::GET_Y_LPARAM(m.LParam)};
  // ButtonAt may return a button of another kind; the cast gives null for those and nothing opens.
  if (auto* item = dynamic_cast<TMenuBtn*>(ButtonAt(p))) OpenItemMenu(item);
  m.Result = 0;
}

// The window's own procedure has the first say, and a nonzero result ends the matter. Next come
// this bar's accelerators, then the MDI frame for a document or the main form for another
// non-modal form.
void TFormSkinner::OnDialogKey(pc::TMessage& m) {
  FOldWindowProc(m);
  if (m.Result != 0) return;
  // A negative key state means the key is down. Requiring Control to be up also leaves out AltGr,
  // which Windows reports as Control with Alt.
  const bool alt_only = win::GetKeyState(win::VK_MENU) < 0 && win::GetKeyState(win::VK_SHIFT) >= 0 &&
                        win::GetKeyState(win::VK_CONTROL) >= 0;
  if (TMenuBtn* item = FindAccelItem(static_cast<win::UINT>(m.WParam)); item && alt_only) {
    ClickItem(item);
    m.Result = 1;
    return;
  }
  auto* form = AsForm();
  pc::TCustomForm* main = pc::Application().MainForm();
  TSkinManage* mgr = SkinManager();
  if (IsMDIChild()) {
    // A document hands the key to its frame.
    if (mgr && mgr->FMDIFrame && mgr->FMDIFrame->Perform(m.Msg, m.WParam, m.LParam) != 0) {
      m.Result = 0;
      return;
    }
  } else if (form && main && form != main && !form->Modal()) {
    main->Perform(m.Msg, m.WParam, m.LParam);
  }
  m.Result = 0;
}

bool TFormSkinner::OnKeyMenu(pc::TMessage& m) {
  // Alt+Space and Alt+Minus belong to the window menus of the form and of an MDI document, so they
  // are left unhandled, as is any key during tracking or a mouse capture.
  if (FTracking || m.LParam == ' ' || m.LParam == '-' || win::GetCapture()) return false;
  TMenuBtn* item = nullptr;
  // No character means that Alt or F10 was pressed alone, which opens the first item of the bar.
  if (m.LParam == 0) item = FMenuBar && !FMenuBar->MenuButtons.empty() ? FMenuBar->MenuButtons.front().get() : nullptr;
  else item = FindAccelItem(static_cast<win::UINT>(m.LParam));
  // A letter that matches no item is left to the caller. A bare menu key counts as handled even
  // with no bar, since OpenItemMenu accepts null.
  if (m.LParam != 0 && !item) return false;
  OpenItemMenu(item);
  m.Result = 1;
  return true;
}

}  // namespace skin
