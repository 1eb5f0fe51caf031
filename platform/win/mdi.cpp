// Multiple-document windows: the "MDIClient" class, the bookkeeping of its children, and the
// default procedures of frames and children.
#include "platform/win/mdi.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "platform/win/controls_internal.h"
#include "platform/win/window_internal.h"

namespace platform::win {
namespace {

using detail::Window;

// Items of the child list go at most this far; more children stay out of the menu.
constexpr int kListedChildren = 9;

// What one client window knows about its children and the menus it writes into. The record lives
// from the client's WM_NCCREATE to its WM_NCDESTROY.
struct ClientData {
  HWND frame = nullptr;
  HMENU window_menu = nullptr;
  // Child i of `children` has the id first_id + i. DefFrameProc counts on this to turn a menu
  // command back into a child.
  UINT first_id = 0;
  std::vector<HWND> children;  // creation order
  HWND active = nullptr;
  // The child whose system menu and buttons are in the frame's menu bar, and that bar.
  HWND in_bar = nullptr;
  // Kept apart from the frame's present menu, so the items can still be taken out of the old bar
  // after the frame got another one.
  HMENU bar = nullptr;
  bool separator_added = false;  // the child list's separator in `window_menu`
};

// Map entries stay where they are when others come or go, so a ClientData pointer holds until its
// own client is destroyed.
std::map<HWND, ClientData>& clients() {
  static std::map<HWND, ClientData> c;
  return c;
}

// Null for a window that is not a live client. Code that sends messages calls this again
// afterwards, since a handler may have destroyed the client and its record.
ClientData* data_of(HWND client) {
  auto it = clients().find(client);
  return it == clients().end() ? nullptr : &it->second;
}

// The extended style alone is not enough: the parent must have a client record too, so callers can
// use data_of on it without a check.
bool is_mdi_child(const Window* w) {
  return w && (w->ex_style & WS_EX_MDICHILD) && w->parent && data_of(w->parent->handle);
}

// The client's children in z-order, topmost first.
std::vector<HWND> z_order(HWND client) {
  std::vector<HWND> out;
  ClientData* d = data_of(client);
  if (!d) return out;
  // Only listed children count. One that is being destroyed drops out as soon as it leaves
  // `children`, even if it is still a window.
  for (HWND h = GetWindow(client, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
    if (std::find(d->children.begin(), d->children.end(), h) != d->children.end()) out.push_back(h);
  return out;
}

bool frame_active(const ClientData& d) {
  HWND a = GetActiveWindow();
  // Also true when the active window contains the frame, as when the frame is itself a child
  // window.
  return a && (a == d.frame || IsChild(a, d.frame));
}

// The frame's menu bar carries the maximised active child's system menu (first) and its buttons
// (at the right end); any other state carries none of them.
void update_bar(HWND client) {
  ClientData* d = data_of(client);
  if (!d) return;
  HWND want = d->active && IsZoomed(d->active) ? d->active : nullptr;
  HMENU menu = GetMenu(d->frame);
  // Nothing to do when no child is wanted and none is shown, or when the wanted one is already in
  // this very menu. A new frame menu fails the test, and the items move over.
  if (want == d->in_bar && (!want || menu == d->bar)) return;
  if (d->in_bar && IsMenu(d->bar)) {
    MENUITEMINFO info;
    info.fMask = MIIM_BITMAP;
    // The first item goes only if it carries the system bitmap, so a program's own first item
    // stays. RemoveMenu detaches the popup without destroying it, as it is still the child's
    // system menu.
    if (GetMenuItemInfo(d->bar, 0, TRUE, &info) && info.hbmpItem == HBMMENU_SYSTEM)
      RemoveMenu(d->bar, 0, MF_BYPOSITION);
    for (UINT sc : {SC_MINIMIZE, SC_RESTORE, SC_CLOSE})
      for (int i = GetMenuItemCount(d->bar); i-- > 0;)
        if (GetMenuItemID(d->bar, i) == sc && !GetSubMenu(d->bar, i))
          RemoveMenu(d->bar, static_cast<UINT>(i), MF_BYPOSITION);
  }
  // Reset even if nothing can be put in below: with a maximised child but no frame menu, a later
  // call tries again.
  d->in_bar = nullptr;
  d->bar = nullptr;
  if (want && menu) {
    HMENU system = GetSystemMenu(want, FALSE);
    if (system) {
      // Put at position 0, where the removal above looks for it.
      InsertMenu(menu, 0, MF_BYPOSITION | MF_POPUP | MF_BITMAP, reinterpret_cast<std::uintptr_t>(system),
                 reinterpret_cast<const char*>(HBMMENU_SYSTEM));
      MENUITEMINFO info;
      info.fMask = MIIM_DATA;
      info.dwItemData = reinterpret_cast<ULONG_PTR>(want);
      SetMenuItemInfo(menu, 0, TRUE, &info);
    }
    const auto style = static_cast<DWORD>(GetWindowLongPtr(want, GWL_STYLE));
    const UINT right = MF_BITMAP | MFT_RIGHTJUSTIFY;
    // The restore and close buttons are enabled whatever the child's style; minimise is greyed
    // when the child has no minimise box.
    AppendMenu(menu, right | ((style & WS_MINIMIZEBOX) ? 0 : MF_GRAYED), SC_MINIMIZE,
               reinterpret_cast<const char*>(HBMMENU_MBAR_MINIMIZE));
    AppendMenu(menu, right, SC_RESTORE, reinterpret_cast<const char*>(HBMMENU_MBAR_RESTORE));
    AppendMenu(menu, right, SC_CLOSE, reinterpret_cast<const char*>(HBMMENU_MBAR_CLOSE));
    d->in_bar = want;
    d->bar = menu;
  }
  DrawMenuBar(d->frame);
}

// Numbers the children from the first child id on and lists them at the end of the window menu,
// the active one checked.
void refresh_list(HWND client) {
  ClientData* d = data_of(client);
  if (!d) return;
  // All children are numbered afresh, so ids have no gaps: when the second of three closes, the
  // third takes its id. This happens even without a window menu.
  for (std::size_t i = 0; i < d->children.size(); ++i)
    SetWindowLongPtr(d->children[i], GWLP_ID, static_cast<LONG_PTR>(d->first_id + i));
  HMENU m = d->window_menu;
  if (!IsMenu(m)) return;
  // Walks backwards so that a removal does not shift the positions still to be visited. Entries
  // with a submenu are not the list's and stay.
  for (int i = GetMenuItemCount(m); i-- > 0;) {
    UINT id = GetMenuItemID(m, i);
    if (id >= d->first_id && id < d->first_id + kListedChildren && !GetSubMenu(m, i))
      RemoveMenu(m, static_cast<UINT>(i), MF_BYPOSITION);
  }
  // With the entries gone, the separator added earlier should be last. It is removed only if the
  // last item is indeed a separator, in case the program has appended something since.
  if (d->separator_added) {
    int last = GetMenuItemCount(m) - 1;
    MENUITEMINFO info;
    info.fMask = MIIM_FTYPE;
    if (last >= 0 && GetMenuItemInfo(m, static_cast<UINT>(last), TRUE, &info) && (info.fType & MFT_SEPARATOR))
      RemoveMenu(m, static_cast<UINT>(last), MF_BYPOSITION);
    d->separator_added = false;
  }
  if (d->children.empty()) return;
  // An otherwise empty menu gets no separator above the list.
  if (GetMenuItemCount(m) > 0) {
    AppendMenu(m, MF_SEPARATOR, 0, nullptr);
    d->separator_added = true;
  }
  // Entries read "&1 Title", so the digit is the access key. A tenth child still has its id but no
  // entry.
  for (std::size_t i = 0; i < d->children.size() && i < kListedChildren; ++i) {
    std::string text = "&" + std::to_string(i + 1) + " " + GetWindowText(d->children[i]);
    AppendMenu(m, MF_STRING | (d->children[i] == d->active ? MF_CHECKED : 0), d->first_id + i, text.c_str());
  }
}

// Places for the client's minimised children along its bottom, left to right.
void arrange_icons(HWND client) {
  RECT c;
  GetClientRect(client, &c);
  const int w = GetSystemMetrics(SM_CXMINIMIZED), h = GetSystemMetrics(SM_CYMINIMIZED);
  int x = 0;
  // Goes in creation order, so icons keep their sequence whatever the z-order: with a width of 160
  // they stand at 0, 160 and 320.
  for (HWND child : data_of(client)->children) {
    if (!IsIconic(child)) continue;
    SetWindowPos(child, nullptr, x, c.bottom - h, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    x += w;
  }
}

// The client area grown by the child's own frame, so that the child's client area fills it and
// caption and borders fall outside. Left and top are therefore usually negative.
RECT maximised_rect(HWND client, const Window* child) {
  RECT r;
  GetClientRect(client, &r);
  AdjustWindowRectEx(&r, child->style & ~(WS_MAXIMIZE | WS_MINIMIZE), FALSE, child->ex_style);
  return r;
}

// Makes `child` the active document window, or none when it is null. Both windows get
// WM_MDIACTIVATE with the old handle in wParam and the new one in lParam. Each message may destroy
// the client or the child, hence the repeated lookups. A call for the child already active returns
// at once, which ends the recursion through focus and size changes.
void activate_child(HWND client, HWND child) {
  ClientData* d = data_of(client);
  if (!d || child == d->active) return;
  if (child && std::find(d->children.begin(), d->children.end(), child) == d->children.end()) return;
  HWND old = d->active;
  // Read before any message goes out, since the old child's handlers may change its state.
  const bool was_maximised = old && IsZoomed(old);
  if (old) {
    SendMessage(old, WM_NCACTIVATE, FALSE, 0);
    if (!(d = data_of(client))) return;
    SendMessage(old, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
    if (!(d = data_of(client))) return;
  }
  // Set before the calls below, so that mdi_child_state_changed, on seeing the child maximised,
  // finds it active already and does not start another activation.
  d->active = child;
  if (child) {
    SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Only one child is maximised: the one that takes over keeps the client filled.
    if (was_maximised && IsWindow(old)) {
      ShowWindow(child, SW_MAXIMIZE);
      ShowWindow(old, SW_RESTORE);
    }
    if (!(d = data_of(client)) || !IsWindow(child)) return;
    // The child's caption looks active only while its frame is active.
    SendMessage(child, WM_NCACTIVATE, frame_active(*d) ? TRUE : FALSE, 0);
    SendMessage(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
    if (!(d = data_of(client)) || !IsWindow(child)) return;
    HWND focus = GetFocus();
    // SetFocus would activate the frame's top-level window, so a child activated in the background
    // leaves the focus alone. A focus already inside the child stays where it is.
    if (frame_active(*d) && focus != child && !IsChild(child, focus)) SetFocus(child);
  }
  refresh_list(client);
  update_bar(client);
}

// The child to activate when `leaving` goes: the next one in z-order that is not minimised, else
// any.
HWND successor(HWND client, HWND leaving) {
  // Remembers the topmost minimised child as the fallback. Null comes back only when no other
  // visible child exists.
  HWND any = nullptr;
  for (HWND h : z_order(client)) {
    if (h == leaving || !IsWindowVisible(h)) continue;
    if (!IsIconic(h)) return h;
    if (!any) any = h;
  }
  return any;
}

// Switches to the neighbour of `from`, or of the active child when it is null, among the visible
// and enabled children. With fewer than two of these nothing happens.
void next_child(HWND client, HWND from, bool previous) {
  ClientData* d = data_of(client);
  if (!d) return;
  if (!from) from = d->active;
  std::vector<HWND> order = z_order(client);
  order.erase(
      std::remove_if(order.begin(), order.end(), [](HWND h) { return !IsWindowVisible(h) || !IsWindowEnabled(h); }),
      order.end());
  if (order.size() < 2 || !from) return;
  auto at = std::find(order.begin(), order.end(), from);
  if (at == order.end()) return;
  // From the order A, B, C, next activates B and sends A to the bottom, giving B, C, A. Previous
  // brings up the bottom child, giving C, A, B, so each undoes the other.
  if (previous) {
    activate_child(client, order.back());
  } else {
    HWND target = std::next(at) == order.end() ? order.front() : *std::next(at);
    activate_child(client, target);
    // The one left goes to the bottom, so that repeated switching visits every child.
    if (IsWindow(from)) SetWindowPos(from, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

// The children that cascade and tile move: visible, not minimised (and enabled when asked).
std::vector<HWND> arranged(HWND client, bool skip_disabled) {
  ClientData* d = data_of(client);
  // A maximised child is restored before the list is made, so that it is placed at normal size
  // among the others.
  if (d && d->active && IsZoomed(d->active)) ShowWindow(d->active, SW_RESTORE);
  std::vector<HWND> out;
  for (HWND h : z_order(client))
    if (IsWindowVisible(h) && !IsIconic(h) && !(skip_disabled && !IsWindowEnabled(h))) out.push_back(h);
  return out;
}

RECT arrange_area(HWND client) {
  RECT c;
  GetClientRect(client, &c);
  // One minimised child is enough to keep the bottom row free, since the icons share a single row.
  for (HWND h : data_of(client)->children)
    if (IsIconic(h) && IsWindowVisible(h)) {
      c.bottom -= GetSystemMetrics(SM_CYMINIMIZED);
      break;
    }
  return c;
}

int cascade(HWND client, bool skip_disabled) {
  std::vector<HWND> order = arranged(client, skip_disabled);
  RECT c = arrange_area(client);
  const int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
  // Three quarters of the area, but at least 100 by 60: an area of 800 by 600 gives windows of 600
  // by 450.
  const int w = std::max(100, (c.right - c.left) * 3 / 4), h = std::max(60, (c.bottom - c.top) * 3 / 4);
  // The bottom-most child first; the topmost (the active one) ends at the front, furthest in.
  int i = 0;
  // With a step of 24 and three children the bottom-most goes to offset 0, the next to 24 and the
  // topmost to 48. Z-order is left as it is.
  for (auto it = order.rbegin(); it != order.rend(); ++it, ++i)
    SetWindowPos(*it, nullptr, c.left + i * step, c.top + i * step, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  return static_cast<int>(order.size());
}

int tile(HWND client, UINT how) {
  std::vector<HWND> order = arranged(client, how & MDITILE_SKIPDISABLED);
  const int n = static_cast<int>(order.size());
  if (n == 0) return 0;
  RECT c = arrange_area(client);
  const bool side_by_side = !(how & MDITILE_HORIZONTAL);
  // Lines of children (columns side by side, or rows one above the other); the first lines take
  // one more child when they do not share evenly.
  const int lines = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
  const int across = side_by_side ? c.right - c.left : c.bottom - c.top;
  const int along = side_by_side ? c.bottom - c.top : c.right - c.left;
  int k = 0;
  for (int line = 0; line < lines && k < n; ++line) {
    const int count = n / lines + (line < n % lines ? 1 : 0);
    // Both edges come from the same formula, so neighbours meet without gaps and the last one
    // reaches the border: 800 pixels in three lines are cut at 266, 533 and 800.
    const int a0 = across * line / lines, a1 = across * (line + 1) / lines;
    for (int j = 0; j < count; ++j, ++k) {
      const int b0 = along * j / count, b1 = along * (j + 1) / count;
      RECT r = side_by_side ? RECT{c.left + a0, c.top + b0, c.left + a1, c.top + b1}
                            : RECT{c.left + b0, c.top + a0, c.left + b1, c.top + a1};
      SetWindowPos(order[static_cast<std::size_t>(k)], nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  return n;
}

// Replaces the frame's menu, the window menu or both; a null handle keeps the present one. Returns
// the frame's previous menu. The caller must have made sure that the client has a record.
LRESULT set_menu(HWND client, HMENU frame_menu, HMENU window_menu) {
  ClientData* d = data_of(client);
  HMENU old = GetMenu(d->frame);
  // The maximised child's items and the child list leave the menus they were put in first.
  const HWND active = d->active;
  std::vector<HWND> children;
  // With no children and no active child recorded, update_bar and refresh_list only take their
  // items out. The real values return before both run again on the new menus.
  children.swap(d->children);
  d->active = nullptr;
  update_bar(client);
  refresh_list(client);
  d->children.swap(children);
  d->active = active;
  if (frame_menu) SetMenu(d->frame, frame_menu);
  if (window_menu) d->window_menu = window_menu;
  refresh_list(client);
  update_bar(client);
  return reinterpret_cast<LRESULT>(old);
}

HWND create_child(HWND client, const MDICREATESTRUCT* mcs) {
  ClientData* d = data_of(client);
  if (!d || !mcs) return nullptr;
  RECT c;
  GetClientRect(client, &c);
  const int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
  // Default places step down the diagonal and start over after eight: with three children and a
  // step of 24 the next goes to 72, 72, and the ninth is back in the corner.
  const int n = static_cast<int>(d->children.size()) % 8;
  int x = mcs->x, y = mcs->y, cx = mcs->cx, cy = mcs->cy;
  // CW_USEDEFAULT in x replaces both coordinates, and in cx both sizes; in y or cy alone it is not
  // looked at.
  if (x == CW_USEDEFAULT) x = n * step, y = n * step;
  if (cx == CW_USEDEFAULT) cx = std::max(100, c.right * 3 / 4), cy = std::max(60, c.bottom * 3 / 4);
  DWORD style = mcs->style | WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX |
                WS_MAXIMIZEBOX | WS_VISIBLE;
  // The id is the next free one; refresh_list renumbers later. The child receives the
  // MDICREATESTRUCT itself as its creation parameter.
  return CreateWindowEx(WS_EX_MDICHILD | WS_EX_WINDOWEDGE, mcs->szClass, mcs->szTitle, style, x, y, cx, cy, client,
                        reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(d->first_id + d->children.size())),
                        mcs->hOwner, const_cast<MDICREATESTRUCT*>(mcs));
}

LRESULT client_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  ClientData* d = data_of(hwnd);
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCT*>(lp);
      ClientData fresh;
      fresh.frame = GetParent(hwnd);
      // A client made without a CLIENTCREATESTRUCT works too, but has no window menu and numbers
      // its children from 0.
      if (cs && cs->lpCreateParams) {
        auto* ccs = static_cast<const CLIENTCREATESTRUCT*>(cs->lpCreateParams);
        fresh.window_menu = ccs->hWindowMenu;
        fresh.first_id = ccs->idFirstChild;
      }
      clients()[hwnd] = fresh;
      return DefWindowProc(hwnd, msg, wp, lp);
    }
    // Erasing the record leaves `d` dangling, so this case returns without using it.
    case WM_NCDESTROY: clients().erase(hwnd); return DefWindowProc(hwnd, msg, wp, lp);
    default: break;
  }
  if (!d) return DefWindowProc(hwnd, msg, wp, lp);
  switch (msg) {
    case WM_MDICREATE:
      return reinterpret_cast<LRESULT>(create_child(hwnd, reinterpret_cast<const MDICREATESTRUCT*>(lp)));
    case WM_MDIDESTROY: {
      auto child = reinterpret_cast<HWND>(wp);
      // Only a handle on this client's own list is destroyed; any other is ignored.
      if (std::find(d->children.begin(), d->children.end(), child) != d->children.end()) DestroyWindow(child);
      return 0;
    }
    case WM_MDIACTIVATE: activate_child(hwnd, reinterpret_cast<HWND>(wp)); return 0;
    case WM_MDIGETACTIVE:
      if (lp) *reinterpret_cast<BOOL*>(lp) = d->active && IsZoomed(d->active) ? TRUE : FALSE;
      return reinterpret_cast<LRESULT>(d->active);
    case WM_MDINEXT: next_child(hwnd, reinterpret_cast<HWND>(wp), lp != 0); return 0;
    case WM_MDIMAXIMIZE: ShowWindow(reinterpret_cast<HWND>(wp), SW_MAXIMIZE); return 0;
    case WM_MDIRESTORE: ShowWindow(reinterpret_cast<HWND>(wp), SW_RESTORE); return 0;
    case WM_MDICASCADE: return cascade(hwnd, wp & MDITILE_SKIPDISABLED);
    case WM_MDITILE: return tile(hwnd, static_cast<UINT>(wp));
    case WM_MDIICONARRANGE: arrange_icons(hwnd); return 0;
    case WM_MDISETMENU: return set_menu(hwnd, reinterpret_cast<HMENU>(wp), reinterpret_cast<HMENU>(lp));
    case WM_MDIREFRESHMENU:
      refresh_list(hwnd);
      update_bar(hwnd);
      return reinterpret_cast<LRESULT>(GetMenu(d->frame));
    case WM_SIZE: {
      DefWindowProc(hwnd, msg, wp, lp);
      // A maximised child has to follow the client's new size, and the icons below move to the new
      // bottom edge.
      if (d->active && IsZoomed(d->active)) {
        Window* w = detail::get(d->active);
        RECT r = maximised_rect(hwnd, w);
        SetWindowPos(d->active, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      }
      arrange_icons(hwnd);
      return 0;
    }
    case WM_SETFOCUS:
      // The client passes the focus on to the active child. Together with WM_SETFOCUS in
      // DefFrameProc this takes it from frame to client to document.
      if (d->active && IsWindowVisible(d->active) && !IsIconic(d->active)) SetFocus(d->active);
      return 0;
    default: return DefWindowProc(hwnd, msg, wp, lp);
  }
}

HWND client_of(HWND child) {
  Window* w = detail::get(child);
  return is_mdi_child(w) ? w->parent->handle : nullptr;
}

}  // namespace

namespace controls {
void register_mdi_client() {
  // A class background may be a system colour index plus one, which keeps index 0 apart from a
  // null brush.
  detail::register_system_class(kMDIClientClass, client_proc, 0,
                                reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>(gdi::COLOR_APPWORKSPACE + 1)));
}
}  // namespace controls

namespace detail {

void mdi_child_created(Window* w) {
  if (!is_mdi_child(w)) return;
  HWND client = w->parent->handle, h = w->handle;
  // Listed before it is activated, because activate_child refuses a handle that is not in the
  // list.
  data_of(client)->children.push_back(h);
  activate_child(client, h);
}

void mdi_child_destroying(Window* w) {
  if (!is_mdi_child(w)) return;
  HWND client = w->parent->handle, h = w->handle;
  ClientData* d = data_of(client);
  const bool was_active = d->active == h, was_maximised = was_active && IsZoomed(h);
  // The items leave the frame's bar while the child and its system menu still exist. With no
  // active child recorded, update_bar wants nothing there and takes them out.
  if (d->in_bar == h) {
    d->active = nullptr;
    update_bar(client);
    if (!(d = data_of(client))) return;
  }
  d->children.erase(std::remove(d->children.begin(), d->children.end(), h), d->children.end());
  if (was_active) {
    // Cleared so that activate_child sees no old child and sends no deactivation messages to the
    // dying window.
    d->active = nullptr;
    HWND next = successor(client, h);
    activate_child(client, next);
    // activate_child could not tell that the old child was maximised, so the state is handed on
    // here.
    if (next && was_maximised && IsWindow(next)) ShowWindow(next, SW_MAXIMIZE);
  }
  refresh_list(client);
  update_bar(client);
}

// Gives the rectangle for a child about to be maximised or minimised, maximising first if both are
// asked. False means that the window is no MDI child or neither state is asked, and `r` is left
// untouched.
bool mdi_state_rect(Window* w, bool to_min, bool to_max, RECT* r) {
  if (!is_mdi_child(w) || !(to_min || to_max)) return false;
  HWND client = w->parent->handle;
  if (to_max) {
    *r = maximised_rect(client, w);
    return true;
  }
  RECT c;
  GetClientRect(client, &c);
  const int cw = GetSystemMetrics(SM_CXMINIMIZED), ch = GetSystemMetrics(SM_CYMINIMIZED);
  // The new icon goes after the other minimised children: with two of them and a width of 160 it
  // starts at 320.
  int x = 0;
  for (HWND other : data_of(client)->children)
    if (other != w->handle && IsIconic(other)) x += cw;
  *r = {x, c.bottom - ch, x + cw, c.bottom};
  return true;
}

void mdi_child_state_changed(Window* w) {
  if (!is_mdi_child(w)) return;
  HWND client = w->parent->handle, h = w->handle;
  // The loop runs over a copy of the list, since restoring a child runs window code that may
  // change the original. For the same reason the record is looked up again afterwards.
  if (IsZoomed(h)) {
    // One maximised child at a time, and it is the active one.
    for (HWND other : std::vector<HWND>(data_of(client)->children))
      if (other != h && IsZoomed(other)) ShowWindow(other, SW_RESTORE);
    if (data_of(client) && data_of(client)->active != h) activate_child(client, h);
  }
  if (data_of(client)) update_bar(client);
}

// Climbs from the pressed window to the nearest MDI child, so a click on a control deep inside a
// document activates that document. Only the innermost one is considered.
void mdi_mouse_down(Window* target) {
  for (Window* w = target; w; w = w->parent)
    if (is_mdi_child(w)) {
      if (data_of(w->parent->handle)->active != w->handle) activate_child(w->parent->handle, w->handle);
      return;
    }
}

void mdi_child_text_changed(Window* w) {
  // The menu entries contain the window titles, so a new title means a new list.
  if (is_mdi_child(w)) refresh_list(w->parent->handle);
}

}  // namespace detail

LRESULT DefFrameProc(HWND frame, HWND client, UINT msg, WPARAM wp, LPARAM lp) {
  ClientData* d = client ? data_of(client) : nullptr;
  if (d) switch (msg) {
      case WM_COMMAND: {
        const UINT id = LOWORD(wp);
        // Tested before the system commands, so the child ids must stay below 0xF000 to keep the
        // two apart. The range covers all children, not just the nine listed in the menu.
        if (id >= d->first_id && id < d->first_id + d->children.size()) {
          HWND child = d->children[id - d->first_id];
          // activate_child does not restore a minimised child, so choosing one from the menu does
          // it here.
          if (IsIconic(child)) ShowWindow(child, SW_RESTORE);
          activate_child(client, child);
          return 0;
        }
        // The maximised child's system menu and buttons in the frame's bar act on that child.
        if (id >= 0xF000 && d->active) {
          SendMessage(d->active, WM_SYSCOMMAND, id, lp);
          return 0;
        }
        break;
      }
      case WM_SIZE: MoveWindow(client, 0, 0, LOWORD(lp), HIWORD(lp), TRUE); return 0;
      case WM_NCACTIVATE:
        // The active child's caption follows the frame's, and the frame then gets its default
        // handling as well.
        if (d->active) SendMessage(d->active, WM_NCACTIVATE, wp, 0);
        break;
      case WM_SETFOCUS: SetFocus(client); return 0;
      default: break;
    }
  return DefWindowProc(frame, msg, wp, lp);
}

LRESULT DefMDIChildProc(HWND child, UINT msg, WPARAM wp, LPARAM lp) {
  HWND client = client_of(child);
  if (client) switch (msg) {
      // Closing goes through the client, which destroys the child only if it is on its list.
      case WM_CLOSE: SendMessage(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0); return 0;
      case WM_CHILDACTIVATE: activate_child(client, child); return 0;
      case WM_SYSCOMMAND:
        // The low four bits of a system command are used by the system and must be masked off
        // before comparing.
        if ((wp & 0xFFF0) == SC_NEXTWINDOW || (wp & 0xFFF0) == SC_PREVWINDOW) {
          SendMessage(client, WM_MDINEXT, 0, (wp & 0xFFF0) == SC_PREVWINDOW ? 1 : 0);
          return 0;
        }
        break;
      default: break;
    }
  return DefWindowProc(child, msg, wp, lp);
}

// TRUE means that the key was used up and the caller should not dispatch the message. Ctrl+F6 goes
// to the next child, with Shift to the previous one, and Ctrl+F4 closes the active one. Without an
// enabled active child Ctrl+F4 is not taken.
BOOL TranslateMDISysAccel(HWND client, const MSG* msg) {
  ClientData* d = data_of(client);
  if (!d || !msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  // GetKeyState is negative while a key is held, so this leaves when Ctrl is up.
  if (GetKeyState(VK_CONTROL) >= 0) return FALSE;
  if (msg->wParam == VK_F6) {
    SendMessage(client, WM_MDINEXT, 0, GetKeyState(VK_SHIFT) < 0 ? 1 : 0);
    return TRUE;
  }
  if (msg->wParam == VK_F4 && d->active && IsWindowEnabled(d->active)) {
    // Sent as a system command rather than destroying the child, so its own procedure can still
    // ask or refuse.
    SendMessage(d->active, WM_SYSCOMMAND, SC_CLOSE, 0);
    return TRUE;
  }
  return FALSE;
}

HWND CreateMDIWindow(const char* class_name, const char* title, DWORD style, int x, int y, int width, int height,
                     HWND client, HINSTANCE instance, LPARAM param) {
  // Lives only for the duration of the send: a child that wants anything from it later must copy
  // it while being created.
  MDICREATESTRUCT mcs;
  mcs.szClass = class_name;
  mcs.szTitle = title;
  mcs.hOwner = instance;
  mcs.x = x;
  mcs.y = y;
  mcs.cx = width;
  mcs.cy = height;
  mcs.style = style;
  mcs.lParam = param;
  return reinterpret_cast<HWND>(SendMessage(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
}

}  // namespace platform::win
