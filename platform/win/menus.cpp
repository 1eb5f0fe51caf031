// Menus: menu objects, the menu bar of a top-level window, the system menu, and the modal menu
// loop whose popups are real windows of class "#32768".
#include <algorithm>
#include <map>
#include <memory>

#include "platform/win/controls_internal.h"
#include "platform/win/mdi.h"
#include "platform/win/window_internal.h"

namespace platform::win {
namespace controls {
namespace {

// One entry of a popup or of a menu bar. `type` holds what kind of item it is and `state` how it
// stands now (grayed, checked, default); the functions below test the two separately, so keep bits
// of one out of the other.
struct MenuItem {
  UINT type = MFT_STRING;
  UINT state = 0;
  UINT id = 0;
  // A handle and not a pointer: the submenu lives in the table on its own. Code that follows it
  // goes through menu_of, so a submenu destroyed in the meantime is found missing instead of being
  // read.
  HMENU sub = nullptr;
  // For an owner-drawn item this is the owner's own value, handed back in WM_MEASUREITEM and
  // WM_DRAWITEM. For a bar item with HBMMENU_SYSTEM it is the window whose icon is drawn.
  ULONG_PTR data = 0;
  std::string text;
  HBITMAP bitmap = nullptr;
  // Layout inside the popup (client coordinates) or the bar (window coordinates).
  RECT rect{};
};

struct Menu {
  bool popup = true;
  // Set by default_system_menu. TrackPopupMenu reads it to decide whether a choice is posted as
  // WM_SYSCOMMAND or as WM_COMMAND.
  bool system = false;
  // Items are held by value, so inserting or erasing moves them: a MenuItem pointer or reference
  // does not outlive a change to this vector.
  std::vector<MenuItem> items;
};

// Owns the menu objects. An HMENU is a key into `menus` and not an address, which is why a stale
// or made-up handle can be looked up without reading freed memory.
struct MenuTable {
  std::map<std::uintptr_t, std::unique_ptr<Menu>> menus;
  // Counts up and is not wound back, so the handle of a destroyed menu is not handed out again for
  // another one.
  std::uintptr_t next = 0x20010;
  // Menu bar of each window that has one. GetMenu drops the entry of a window that is gone,
  // DestroyMenu the entries that name the destroyed menu.
  std::map<HWND, HMENU> bars;
  // Filled by GetSystemMenu when a window's system menu is first asked for; the same function
  // clears out entries of windows that no longer exist.
  std::map<HWND, HMENU> system_menus;
};

// Built on the first call, so menu functions also work when they are called while other files'
// static objects are still being constructed.
MenuTable& table() {
  static MenuTable t;
  return t;
}

// Answers nullptr for a null, unknown or destroyed handle, and the callers lean on that as their
// validity check. The pointer stays good while other menus come and go, because the map holds
// unique_ptrs, but ends with DestroyMenu of this menu.
Menu* menu_of(HMENU h) {
  auto it = table().menus.find(reinterpret_cast<std::uintptr_t>(h));
  return it == table().menus.end() ? nullptr : it->second.get();
}

HMENU new_menu(bool popup) {
  auto& t = table();
  auto m = std::make_unique<Menu>();
  m->popup = popup;
  auto h = t.next++;
  t.menus[h] = std::move(m);
  return reinterpret_cast<HMENU>(h);
}

// The item `item` by command id (searching submenus) or by position; `owner` gets its menu.
MenuItem* find_item(HMENU menu, UINT item, bool by_position, HMENU* owner = nullptr, int depth = 0) {
  Menu* m = menu_of(menu);
  // The depth limit ends the search when submenus refer back to one another. InsertMenu turns down
  // a menu placed directly in itself, but not a longer ring such as A in B in A.
  if (!m || depth > 16) return nullptr;
  if (by_position) {
    if (item >= m->items.size()) return nullptr;
    if (owner) *owner = menu;
    return &m->items[item];
  }
  // Depth first, in item order: the contents of a submenu are searched before the item that opens
  // it. With the same id inside a submenu at index 0 and directly at index 1, the one inside the
  // submenu is found.
  for (auto& it : m->items) {
    if (it.sub) {
      if (MenuItem* found = find_item(it.sub, item, false, owner, depth + 1)) return found;
      // set_from_flags gives a popup item its submenu's handle as id, so the item can be found by
      // that handle. Id 0 counts as "no id" here.
      if (it.id == item && it.id != 0) {
        if (owner) *owner = menu;
        return &it;
      }
      continue;
    }
    // Separators are passed over because they are commonly added with id 0, as default_system_menu
    // does, and would otherwise answer a search for command 0.
    if (it.id == item && !(it.type & MFT_SEPARATOR)) {
      if (owner) *owner = menu;
      return &it;
    }
  }
  return nullptr;
}

// Says whether the highlight may rest on the item. Grayed items qualify: they can be highlighted,
// while choose and open_sub refuse to act on them.
bool selectable(const MenuItem& it) { return !(it.type & MFT_SEPARATOR); }
bool enabled(const MenuItem& it) { return !(it.state & MFS_GRAYED); }

// Splits the combined MF_ flags into type and state and reads the last two arguments according to
// them. ModifyMenu calls it on an existing item, where fields the new flags do not cover keep
// their values: a text item turned into an owner-drawn one still has its old text.
void set_from_flags(MenuItem& it, UINT flags, std::uintptr_t id_or_popup, const char* text) {
  it.type = flags & (MF_SEPARATOR | MF_OWNERDRAW | MF_BITMAP | MF_MENUBREAK | MF_MENUBARBREAK | MFT_RADIOCHECK |
                     MFT_RIGHTJUSTIFY | MFT_RIGHTORDER);
  it.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT | MF_HILITE);
  if (flags & MF_POPUP) {
    it.sub = reinterpret_cast<HMENU>(id_or_popup);
    it.id = static_cast<UINT>(id_or_popup);
  } else {
    it.sub = nullptr;
    it.id = static_cast<UINT>(id_or_popup);
  }
  // `text` has three meanings: the owner's value for an owner-drawn item, a bitmap handle for a
  // bitmap item, otherwise a string. Just the string is copied; the other two are stored as they
  // come, so what they refer to must outlive the item. Owner-drawn is tested first and wins if
  // both flags are set.
  if (flags & MF_OWNERDRAW) it.data = reinterpret_cast<ULONG_PTR>(text);
  else if (flags & MF_BITMAP) it.bitmap = reinterpret_cast<HBITMAP>(const_cast<char*>(text));
  else if (!(flags & MF_SEPARATOR)) it.text = text ? text : "";
}

// Builds the menu from the window's style and state at the time of the call. For a maximised
// window with a sizing border and both boxes, Restore and Minimise are enabled while Move, Size
// and Maximise are grayed. The caller takes over the new menu; GetSystemMenu keeps it in the
// table.
HMENU default_system_menu(HWND hwnd) {
  HMENU m = new_menu(true);
  menu_of(m)->system = true;
  auto style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
  bool sizable = style & WS_THICKFRAME;
  AppendMenu(m, IsZoomed(hwnd) || IsIconic(hwnd) ? MF_STRING : MF_GRAYED, SC_RESTORE, "还原(&R)");
  AppendMenu(m, IsZoomed(hwnd) ? MF_GRAYED : MF_STRING, SC_MOVE, "移动(&M)");
  AppendMenu(m, sizable && !IsZoomed(hwnd) ? MF_STRING : MF_GRAYED, SC_SIZE, "大小(&S)");
  AppendMenu(m, (style & WS_MINIMIZEBOX) && !IsIconic(hwnd) ? MF_STRING : MF_GRAYED, SC_MINIMIZE, "最小化(&N)");
  AppendMenu(m, (style & WS_MAXIMIZEBOX) && !IsZoomed(hwnd) ? MF_STRING : MF_GRAYED, SC_MAXIMIZE, "最大化(&X)");
  AppendMenu(m, MF_SEPARATOR, 0, nullptr);
  // A document window of a multiple-document frame closes with Ctrl+F4 and offers the next one.
  const bool document = GetWindowLongPtr(hwnd, GWL_EXSTYLE) & WS_EX_MDICHILD;
  AppendMenu(m, MF_STRING | MF_DEFAULT, SC_CLOSE, document ? "关闭(&C)\tCtrl+F4" : "关闭(&C)\tAlt+F4");
  if (document) {
    AppendMenu(m, MF_SEPARATOR, 0, nullptr);
    AppendMenu(m, MF_STRING, SC_NEXTWINDOW, "下一个(&T)\tCtrl+F6");
  }
  return m;
}

// ---- layout and painting ----
constexpr int kPad = 4, kCheckWidth = 16, kArrowWidth = 12, kSeparatorHeight = 7;

// Keyed by face name and height, so a changed system setting gives a new font while the earlier
// one stays valid for whoever has it selected. The cache keeps the handles; callers must not
// delete them.
HFONT menu_font() {
  static std::map<std::pair<std::string, int>, HFONT> cache;
  NONCLIENTMETRICS m;
  SystemParametersInfo(SPI_GETNONCLIENTMETRICS, m.cbSize, &m, 0);
  auto key = std::make_pair(std::string(m.lfMenuFont.lfFaceName), static_cast<int>(m.lfMenuFont.lfHeight));
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  HFONT f = gdi::CreateFontIndirect(&m.lfMenuFont);
  cache.emplace(key, f);
  return f;
}

// With a text height of 13 and SM_CYMENU at 20 this is max(19, 19) = 19. The bar's height hook
// adds 1 again, so a bar comes out at least SM_CYMENU high.
int item_height() { return std::max(text_height(menu_font()) + 6, GetSystemMetrics(SM_CYMENU) - 1); }

// Sizes the items of a popup (owner-drawn ones through WM_MEASUREITEM to `owner`); answers the
// popup's client size.
SIZE layout_popup(HMENU menu, HWND owner) {
  // Not checked for nullptr: the menu must be live, which open_popup makes sure of just before the
  // call.
  Menu* m = menu_of(menu);
  // `width` collects the widest label and `shortcut` the widest part after a tab, so the shortcuts
  // share one column. A label of 30 gives 30 + 16 + 12 + 8 = 66, a shortcut of 40 gives 40 + 16 =
  // 56, and the popup becomes 122 wide.
  int width = 0, y = 0, shortcut = 0;
  for (auto& it : m->items) {
    int h = item_height(), w = 0;
    // An owner-drawn item (a separator too) is measured by its owner.
    if ((it.type & MFT_SEPARATOR) && !(it.type & MFT_OWNERDRAW)) {
      h = kSeparatorHeight;
    } else if (it.type & MFT_OWNERDRAW) {
      MEASUREITEMSTRUCT mis;
      mis.CtlType = ODT_MENU;
      mis.itemID = it.id;
      mis.itemData = it.data;
      // The usual height goes in as a default, so an owner that leaves the field alone still gets
      // a normal row.
      mis.itemHeight = static_cast<UINT>(h);
      if (owner) SendMessage(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
      h = static_cast<int>(mis.itemHeight);
      w = static_cast<int>(mis.itemWidth);
    } else {
      std::string_view t = it.text;
      std::size_t tab = t.find('\t');
      w = text_width(menu_font(), t.substr(0, tab));
      if (tab != std::string_view::npos) shortcut = std::max(shortcut, text_width(menu_font(), t.substr(tab + 1)) + 16);
      w += kCheckWidth + kArrowWidth + 2 * kPad;
    }
    it.rect = RECT{0, y, 0, y + h};
    width = std::max(width, w);
    y += h;
  }
  width += shortcut;
  // A second pass, because the common width is known only after the last item has been measured.
  for (auto& it : m->items) it.rect.right = width;
  return SIZE{width, y};
}

void draw_item(HDC dc, HMENU menu, const MenuItem& it, bool hot, HWND owner, bool bar) {
  RECT r = it.rect;
  // Tested before the separator case, as in layout_popup, so that an owner-drawn separator is
  // painted by the same owner that measured it.
  if (it.type & MFT_OWNERDRAW) {
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_MENU;
    dis.itemID = it.id;
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = (hot ? ODS_SELECTED : 0) | ((it.state & MFS_GRAYED) ? ODS_GRAYED | ODS_DISABLED : 0) |
                    ((it.state & MFS_CHECKED) ? ODS_CHECKED : 0) | ((it.state & MFS_DEFAULT) ? ODS_DEFAULT : 0);
    // For ODT_MENU this field carries the menu's handle, not a window; the cast is just to fit the
    // field's type.
    dis.hwndItem = reinterpret_cast<HWND>(menu);
    dis.hDC = dc;
    dis.rcItem = r;
    dis.itemData = it.data;
    if (owner) SendMessage(owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
    return;
  }
  if (it.type & MFT_SEPARATOR) {
    // Two pixels around the middle of the row: for a separator from 20 to 27 the middle is 23 and
    // the line's box runs from 22 to 24.
    RECT line{r.left + 2, (r.top + r.bottom) / 2 - 1, r.right - 2, (r.top + r.bottom) / 2 + 1};
    gdi::DrawEdge(dc, &line, gdi::EDGE_ETCHED, gdi::BF_TOP);
    return;
  }
  fill(dc, r, hot ? gdi::COLOR_HIGHLIGHT : gdi::COLOR_MENU);
  // Gray comes before the highlight colour, so a grayed item under the pointer gets the highlight
  // background but keeps its gray text.
  int color = !enabled(it) ? gdi::COLOR_GRAYTEXT : hot ? gdi::COLOR_HIGHLIGHTTEXT : gdi::COLOR_MENUTEXT;
  std::string_view t = it.text;
  std::size_t tab = t.find('\t');
  RECT tr = r;
  // A bar has no check, arrow or shortcut columns: the part before a tab is centred in the item
  // and the rest is not drawn.
  if (bar) {
    draw_text(dc, t.substr(0, tab), tr, gdi::DT_CENTER | gdi::DT_VCENTER | gdi::DT_SINGLELINE, color);
    return;
  }
  // A right-to-left item is the mirror image: check mark and text from the right, the shortcut
  // and the submenu arrow at the left.
  const bool rtl = it.type & MFT_RIGHTORDER;
  // Label and shortcut are drawn into the same rectangle from opposite ends. In a popup 122 wide
  // the rectangle runs from 20 to 106, and those 86 pixels are the label's 30, the shortcut's 40
  // and a gap of 16 as reserved by layout_popup.
  tr.left += rtl ? kArrowWidth + kPad : kCheckWidth + kPad;
  tr.right -= rtl ? kCheckWidth + kPad : kArrowWidth + kPad;
  const UINT lead = rtl ? gdi::DT_RIGHT | gdi::DT_RTLREADING : gdi::DT_LEFT, trail = rtl ? gdi::DT_LEFT : gdi::DT_RIGHT;
  draw_text(dc, t.substr(0, tab), tr, lead | gdi::DT_VCENTER | gdi::DT_SINGLELINE, color);
  // DT_NOPREFIX makes an '&' in the shortcut show as itself; in the label it marks the underlined
  // mnemonic.
  if (tab != std::string_view::npos)
    draw_text(dc, t.substr(tab + 1), tr, trail | gdi::DT_VCENTER | gdi::DT_SINGLELINE | gdi::DT_NOPREFIX, color);
  if (it.state & MFS_CHECKED) {
    // The mark is 6 pixels wide and 5 from its edge in both directions: left + 5 to left + 11, or
    // right - 11 to right - 5.
    const int x0 = rtl ? r.right - 11 : r.left + 5;
    RECT mark{x0, (r.top + r.bottom) / 2 - 3, x0 + 6, (r.top + r.bottom) / 2 + 3};
    fill(dc, mark, color);
  }
  if (it.sub) {
    int cx = rtl ? r.left + kArrowWidth / 2 + 2 : r.right - kArrowWidth / 2 - 2, cy = (r.top + r.bottom) / 2;
    // The sign turns the triangle: with 2 its tip lies to the right of the centre, with -2 to the
    // left, the side on which the arrow column sits.
    const int d = rtl ? -2 : 2;
    POINT tri[3] = {{cx - d, cy - 4}, {cx - d, cy + 4}, {cx + d, cy}};
    HGDIOBJ ob = gdi::SelectObject(dc, gdi::GetSysColorBrush(color));
    HGDIOBJ op = gdi::SelectObject(dc, gdi::GetStockObject(gdi::NULL_PEN));
    gdi::Polygon(dc, tri, 3);
    // The old pen and brush go back so that the caller's DC is left as it was. The brush is the
    // system's own and must not be deleted.
    gdi::SelectObject(dc, op);
    gdi::SelectObject(dc, ob);
  }
}

// A bitmap item of a menu bar: a maximised document window's system menu (its icon) or one of its
// buttons.
void draw_bar_bitmap(HDC dc, const MenuItem& it) {
  RECT r = it.rect;
  fill(dc, r, gdi::COLOR_MENU);
  gdi::InflateRect(&r, -1, -1);
  // The HBMMENU_ values are small markers and not GDI objects, so they are compared as numbers and
  // must not be selected into a DC.
  const auto kind = reinterpret_cast<std::uintptr_t>(it.bitmap);
  if (kind == reinterpret_cast<std::uintptr_t>(HBMMENU_SYSTEM)) {
    // The window may have been destroyed since the item was made, hence IsWindow before asking it
    // for its icon. Without an icon a small framed box with a caption strip is drawn instead.
    auto owner = reinterpret_cast<HWND>(it.data);
    auto icon = reinterpret_cast<HICON>(IsWindow(owner) ? SendMessage(owner, WM_GETICON, ICON_SMALL, 0) : 0);
    if (icon) {
      gdi::DrawIconEx(dc, r.left, r.top, icon, r.right - r.left, r.bottom - r.top, 0, nullptr, gdi::DI_NORMAL);
    } else {
      RECT box{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
      gdi::FrameRect(dc, &box, gdi::GetSysColorBrush(gdi::COLOR_MENUTEXT));
      RECT title{box.left, box.top, box.right, box.top + 3};
      fill(dc, title, gdi::COLOR_ACTIVECAPTION);
    }
    return;
  }
  const int glyph = kind == reinterpret_cast<std::uintptr_t>(HBMMENU_MBAR_CLOSE)      ? 0
                    : kind == reinterpret_cast<std::uintptr_t>(HBMMENU_MBAR_MINIMIZE) ? 1
                    : kind == reinterpret_cast<std::uintptr_t>(HBMMENU_MBAR_RESTORE)  ? 3
                                                                                      : -1;
  // A bitmap that is none of the known markers keeps -1 and leaves just the background filled
  // above.
  if (glyph >= 0) detail::draw_button_glyph(dc, r, glyph, enabled(it));
}

// ---- the modal loop ----
struct OpenPopup {
  HMENU menu = nullptr;
  HWND window = nullptr;
  // Index into the menu's items, -1 while nothing is highlighted.
  int hot = -1;
};

// State of one menu session, from opening to the choice. It is a local of track_frame_menu or
// TrackPopupMenu; the helpers get it by reference, while the window procedure, the bar painter and
// EndMenu reach it through g_tracker.
struct Tracker {
  HWND owner = nullptr;
  // The TPM_ flags of TrackPopupMenu. It stays 0 for menus opened from the frame, so those send
  // their notifications and do not choose with the right button.
  UINT flags = 0;
  bool system = false;
  HMENU bar = nullptr;  // set while tracking the menu bar
  HWND bar_window = nullptr;
  int bar_hot = -1;
  // Open popups from the outermost at the front to the deepest submenu at the back; a popup's
  // index here is the `level` used below. Opening or closing can move the entries, so take
  // references anew afterwards.
  std::vector<OpenPopup> stack;
  // Ends run_loop at its next check. Setting it does not close the popups at once; that happens
  // after the loop.
  bool done = false;
  UINT chosen = 0;
  // Kept apart from `chosen` because an item may have command id 0, which alone could not be told
  // from "nothing chosen".
  bool any_chosen = false;
  bool seen_down = false;
};

// The running session, or nullptr. Besides giving the painting code its state it works as a lock:
// both ways of starting a menu refuse to begin a second session while it is set.
Tracker* g_tracker = nullptr;

// The pointer leads into the tracker's vector; do not hold it across open_popup or close_from.
OpenPopup* popup_of_window(HWND w) {
  if (!g_tracker) return nullptr;
  for (auto& p : g_tracker->stack)
    if (p.window == w) return &p;
  return nullptr;
}

LRESULT menu_window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    // A click in a popup must not take the activation away from the owner window.
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    // Claims the background as erased, since WM_PAINT fills the whole client area; erasing
    // separately would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      OpenPopup* p = popup_of_window(hwnd);
      // A window that is not on the stack, as while it is being created or torn down, has nothing
      // to draw. BeginPaint and EndPaint still run, otherwise the area would stay invalid and
      // WM_PAINT would keep coming.
      if (p && menu_of(p->menu)) {
        RECT r;
        GetClientRect(hwnd, &r);
        fill(dc, r, gdi::COLOR_MENU);
        HGDIOBJ of = gdi::SelectObject(dc, menu_font());
        gdi::SetBkMode(dc, gdi::TRANSPARENT);
        Menu* m = menu_of(p->menu);
        for (std::size_t i = 0; i < m->items.size(); ++i)
          draw_item(dc, p->menu, m->items[i], static_cast<int>(i) == p->hot, g_tracker->owner, false);
        gdi::SelectObject(dc, of);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    default: break;
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}

void notify_select(Tracker& t, HMENU menu, int index) {
  if (t.flags & TPM_NONOTIFY) return;
  Menu* m = menu_of(menu);
  // An index outside the menu, -1 for "no highlight" included, is reported with flags 0xFFFF and
  // no menu.
  if (!m || index < 0 || index >= static_cast<int>(m->items.size())) {
    SendMessage(t.owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    return;
  }
  const MenuItem& it = m->items[static_cast<std::size_t>(index)];
  // An item with a submenu is reported by its position and MF_POPUP, a plain one by its command
  // id: the submenu at index 2 gives 2, the command 101 gives 101.
  UINT f = (it.state & (MF_GRAYED | MF_DISABLED | MF_CHECKED)) | MF_HILITE | (it.sub ? MF_POPUP : 0) |
           (it.type & (MF_OWNERDRAW | MF_SEPARATOR)) | (t.system ? MF_SYSMENU : 0);
  SendMessage(t.owner, WM_MENUSELECT,
              MAKEWPARAM(static_cast<int>(it.sub ? static_cast<UINT>(index) : it.id), static_cast<int>(f)),
              reinterpret_cast<LPARAM>(menu));
}

void open_popup(Tracker& t, HMENU menu, POINT at, int align_right_edge = -1) {
  if (!menu_of(menu)) return;
  // Sent before the layout, because owners add, gray or check items in answer to this message and
  // the sizes must include those changes.
  if (!(t.flags & TPM_NONOTIFY))
    SendMessage(t.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
                MAKELPARAM(0, t.system && t.stack.empty() ? 1 : 0));
  // Checked a second time: while handling the message the owner may have destroyed the menu or
  // called EndMenu.
  if (!menu_of(menu) || t.done) return;
  SIZE size = layout_popup(menu, t.owner);
  int w = size.cx + 2 * GetSystemMetrics(SM_CXBORDER) + 2, h = size.cy + 2 * GetSystemMetrics(SM_CYBORDER) + 2;
  int x = at.x, y = at.y;
  // The alignment flags describe how the first popup lies to the caller's point. Submenus are
  // placed against their parent and ignore them.
  if (t.stack.empty()) {
    if (t.flags & TPM_RIGHTALIGN) x -= w;
    else if (t.flags & TPM_CENTERALIGN) x -= w / 2;
    if (t.flags & TPM_BOTTOMALIGN) y -= h;
    else if (t.flags & TPM_VCENTERALIGN) y -= h / 2;
  }
  // Kept on the screen: a popup that would leave it opens on the other side.
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  // Example on a screen 1280 wide: a parent from 900 to 1100 passes x = 1097 and 903 as the edge.
  // A submenu of 200 would end at 1297, so it opens at 903 - 200 = 703, left of the parent.
  // Without an edge it is pushed back to end at the screen's right side.
  if (x + w > sw) x = align_right_edge >= 0 ? align_right_edge - w : sw - w;
  if (y + h > sh) y = std::max(0, sh - h);
  // Last, so that a popup wider than the room it has shows its left part.
  x = std::max(0, x);
  HWND win = CreateWindowEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_DLGMODALFRAME, kMenuClass, "",
                            WS_POPUP | WS_BORDER, x, y, w, h, t.owner, nullptr, nullptr, nullptr);
  if (!win) return;
  // Pushed after the window exists but before it is shown: WM_PAINT finds its state through the
  // stack, and a failed creation leaves no entry behind.
  t.stack.push_back({menu, win, -1});
  // Shown without activation, so the owner keeps its active caption while the menu is open.
  SetWindowPos(win, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  UpdateWindow(win);
}

// Closes from the deepest popup up until `level` of them are left; 0 closes the whole menu. The
// entry is popped before its window is destroyed and the owner told, so code run by those messages
// finds a stack without it. IsWindow covers popups that already went with their owner.
void close_from(Tracker& t, std::size_t level) {
  while (t.stack.size() > level) {
    OpenPopup p = t.stack.back();
    t.stack.pop_back();
    if (IsWindow(p.window)) DestroyWindow(p.window);
    if (!(t.flags & TPM_NONOTIFY)) SendMessage(t.owner, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(p.menu), 0);
  }
}

void set_hot(Tracker& t, std::size_t level, int index) {
  OpenPopup& p = t.stack[level];
  // Mouse moves within one item end here, which saves a repaint and a repeated WM_MENUSELECT.
  if (p.hot == index) return;
  p.hot = index;
  // The highlight is drawn at once, before the next key is handled (an owner that draws the items
  // learns which one is selected from that drawing).
  InvalidateRect(p.window, nullptr, TRUE);
  UpdateWindow(p.window);
  notify_select(t, p.menu, index);
}

// Opens the submenu of the hot item at `level` (closing deeper levels first).
void open_sub(Tracker& t, std::size_t level) {
  close_from(t, level + 1);
  // Taken after close_from, which calls out to the owner and shortens the stack.
  OpenPopup& p = t.stack[level];
  Menu* m = menu_of(p.menu);
  if (!m || p.hot < 0) return;
  const MenuItem& it = m->items[static_cast<std::size_t>(p.hot)];
  if (!it.sub || !enabled(it)) return;
  RECT wr;
  GetWindowRect(p.window, &wr);
  // The submenu overlaps its parent by 3 pixels and starts level with the item. The mirrored edge
  // passed below overlaps by the same amount when it has to open on the left.
  POINT at{wr.right - 3, wr.top + it.rect.top};
  HWND win = p.window;
  open_popup(t, it.sub, at, wr.left + 3);
  (void)win;
}

// A refused item leaves the menu open. Otherwise the id is copied and the loop told to end; the
// command itself is posted after the popups are closed, when the item may no longer exist.
void choose(Tracker& t, const MenuItem& it) {
  if (!enabled(it) || it.sub || (it.type & MFT_SEPARATOR)) return;
  t.chosen = it.id;
  t.any_chosen = true;
  t.done = true;
}

// The popup level and item under a screen point; false when the point is over none.
bool hit(Tracker& t, POINT screen, std::size_t* level, int* index) {
  // Deepest popup first, because submenus lie on top of their parents' edges. The test `l-- > 0`
  // lets the unsigned counter go down to level 0 and stop there.
  for (std::size_t l = t.stack.size(); l-- > 0;) {
    RECT wr;
    GetWindowRect(t.stack[l].window, &wr);
    if (screen.x < wr.left || screen.x >= wr.right || screen.y < wr.top || screen.y >= wr.bottom) continue;
    POINT c = screen;
    ScreenToClient(t.stack[l].window, &c);
    *level = l;
    *index = -1;
    Menu* m = menu_of(t.stack[l].menu);
    for (std::size_t i = 0; m && i < m->items.size(); ++i) {
      const RECT& r = m->items[i].rect;
      // Comparing y is enough, as popup items span the full width. A separator leaves the index at
      // -1 while the answer is still true: the point is over the menu, but over nothing that can
      // be picked.
      if (c.y >= r.top && c.y < r.bottom && selectable(m->items[i])) *index = static_cast<int>(i);
    }
    return true;
  }
  return false;
}

// Uses the rectangles left by the last painting of the bar. They are in window coordinates, so the
// window's corner is added: an item from 8 to 60 in a window at x = 100 is hit from 108 to 159.
// Answers -1 when no bar is being tracked.
int bar_item_at(Tracker& t, POINT screen) {
  if (!t.bar) return -1;
  RECT wr;
  GetWindowRect(t.bar_window, &wr);
  Menu* m = menu_of(t.bar);
  for (std::size_t i = 0; m && i < m->items.size(); ++i) {
    RECT r = m->items[i].rect;
    gdi::OffsetRect(&r, wr.left, wr.top);
    if (screen.x >= r.left && screen.x < r.right && screen.y >= r.top && screen.y < r.bottom)
      return static_cast<int>(i);
  }
  return -1;
}

// Switches the bar to another title: old popups go first, then the highlight moves, then the new
// popup opens below the title. A title without a submenu is just highlighted and is run by
// run_loop when the button is released on it.
void open_bar_item(Tracker& t, int index) {
  close_from(t, 0);
  t.bar_hot = index;
  // Repaints the frame, where paint_menu_bar reads bar_hot; the children are left out because
  // nothing inside the window changed.
  RedrawWindow(t.bar_window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
  Menu* m = menu_of(t.bar);
  if (!m || index < 0 || index >= static_cast<int>(m->items.size())) return;
  notify_select(t, t.bar, index);
  const MenuItem& it = m->items[static_cast<std::size_t>(index)];
  if (!it.sub || !enabled(it)) return;
  RECT wr;
  GetWindowRect(t.bar_window, &wr);
  open_popup(t, it.sub, POINT{wr.left + it.rect.left, wr.top + it.rect.bottom});
}

// Handles a key for the deepest open popup. `level` and `p` are taken once at the start, so after
// a step that opens or closes popups `p` must not be used again.
void key(Tracker& t, UINT vk) {
  // Happens with a highlighted bar title that has no popup; Escape is then the one key that acts.
  if (t.stack.empty()) {
    if (vk == VK_ESCAPE) t.done = true;
    return;
  }
  std::size_t level = t.stack.size() - 1;
  OpenPopup& p = t.stack[level];
  Menu* m = menu_of(p.menu);
  int n = m ? static_cast<int>(m->items.size()) : 0;
  // Moves the highlight past separators and around the ends. With three items and a separator at
  // 1, Down from 0 tries 1 and lands on 2; Up from 0 gives (0 - 1 + 3) % 3 = 2. From -1 it starts
  // at the end it comes from. At most n tries, so a menu of separators cannot hang it.
  auto step = [&](int dir) {
    if (n == 0) return;
    int i = p.hot;
    for (int k = 0; k < n; ++k) {
      i = i < 0 ? (dir > 0 ? 0 : n - 1) : (i + dir + n) % n;
      if (selectable(m->items[static_cast<std::size_t>(i)])) break;
    }
    set_hot(t, level, i);
  };
  switch (vk) {
    case VK_DOWN: step(1); break;
    case VK_UP: step(-1); break;
    case VK_RIGHT:
      if (p.hot >= 0 && m->items[static_cast<std::size_t>(p.hot)].sub) {
        open_sub(t, level);
        // open_sub may have opened nothing, for instance for a grayed item, so the stack is
        // checked before its top is taken for the new submenu. The first selectable item is then
        // highlighted, as keyboard users expect.
        if (t.stack.size() > level + 1) {
          OpenPopup& child = t.stack.back();
          Menu* cm = menu_of(child.menu);
          for (std::size_t i = 0; cm && i < cm->items.size(); ++i)
            if (selectable(cm->items[i])) {
              set_hot(t, t.stack.size() - 1, static_cast<int>(i));
              break;
            }
        }
      } else if (t.bar) {
        int count = GetMenuItemCount(t.bar);
        if (count > 0) open_bar_item(t, (t.bar_hot + 1) % count);
      }
      break;
    case VK_LEFT:
      // In a submenu Left goes back one level; from the outermost popup it moves to the previous
      // bar title.
      if (level > 0) close_from(t, level);
      else if (t.bar) {
        int count = GetMenuItemCount(t.bar);
        if (count > 0) open_bar_item(t, (t.bar_hot + count - 1) % count);
      }
      break;
    case VK_RETURN:
      if (p.hot >= 0) {
        const MenuItem& it = m->items[static_cast<std::size_t>(p.hot)];
        if (it.sub) key(t, VK_RIGHT);
        else choose(t, it);
      }
      break;
    case VK_ESCAPE:
      // Escape in a submenu closes that one popup and the menu goes on; at the outermost level it
      // ends the session. `level` still holds the value from before the closing, so leaving a
      // submenu does not count as level 0.
      if (level > 0 || t.bar) close_from(t, level);
      if (level == 0) t.done = true;
      break;
    default: break;
  }
}

// A typed character picks the item whose '&' mnemonic it is.
void mnemonic(Tracker& t, char32_t ch) {
  if (t.stack.empty()) return;
  std::size_t level = t.stack.size() - 1;
  Menu* m = menu_of(t.stack[level].menu);
  if (!m) return;
  // Just the letters a to z are folded to capitals, here and for the item's character below;
  // others must match as typed.
  char32_t want = (ch >= U'a' && ch <= U'z') ? ch - 32 : ch;
  for (std::size_t i = 0; i < m->items.size(); ++i) {
    const std::string& s = m->items[i].text;
    // "&&" stands for a plain ampersand and is skipped in pairs: in "A && &B" the search passes
    // index 2, continues at 4 and stops at 5, in front of B.
    std::size_t amp = s.find('&');
    while (amp != std::string::npos && amp + 1 < s.size() && s[amp + 1] == '&') amp = s.find('&', amp + 2);
    if (amp == std::string::npos || amp + 1 >= s.size()) continue;
    char32_t c = static_cast<unsigned char>(s[amp + 1]);
    if (c >= U'a' && c <= U'z') c -= 32;
    if (c == want) {
      // Highlighting and then pressing Return reuses the key handling: a submenu opens, a command
      // is chosen. The first match ends the search even if it is grayed and nothing happens.
      set_hot(t, level, static_cast<int>(i));
      key(t, VK_RETURN);
      return;
    }
  }
}

// Makes `t` the running menu loop for the popups' painting, for its lifetime.
struct TrackerScope {
  // The destructor puts the previous value back on each way out of the function, so g_tracker does
  // not point at a Tracker that has gone out of scope. Declare the scope after its Tracker, so
  // that it is undone first.
  explicit TrackerScope(Tracker& t) : outer(g_tracker) { g_tracker = &t; }
  ~TrackerScope() { g_tracker = outer; }
  Tracker* outer;
};

void run_loop(Tracker& t) {
  // The capture brings mouse messages here even when the pointer is over another window, which is
  // how a press outside the menu is noticed.
  HWND capture_window = t.stack.empty() ? t.bar_window : t.stack.front().window;
  if (capture_window) SetCapture(capture_window);
  MSG m;
  while (!t.done) {
    if (t.stack.empty() && !t.bar) break;
    // WM_QUIT ends this loop but was meant for the program's own one, so it is posted again for
    // the outer loop to find.
    if (!GetMessage(&m, nullptr, 0, 0)) {
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    // Gives message-filter hooks the first look; a message one of them takes is not handled here.
    if (CallMsgFilter(&m, MSGF_MENU)) continue;
    switch (m.message) {
      case WM_MOUSEMOVE:
      case WM_NCMOUSEMOVE: {
        std::size_t level;
        int index;
        if (hit(t, m.pt, &level, &index)) {
          // The pointer rests on the item whose submenu is already open; closing and reopening it
          // with each move would flicker.
          if (level + 1 < t.stack.size() && t.stack[level].hot == index) break;
          close_from(t, level + 1);
          set_hot(t, level, index);
          // Submenus open as soon as the pointer reaches their item, without a delay.
          if (index >= 0) open_sub(t, level);
        } else if (t.bar) {
          int b = bar_item_at(t, m.pt);
          // Once a bar is active, sliding along it switches titles without a press. The title
          // already open is left alone.
          if (b >= 0 && b != t.bar_hot) open_bar_item(t, b);
        }
        break;
      }
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_NCLBUTTONDOWN:
      case WM_NCRBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
      case WM_NCLBUTTONDBLCLK: {
        t.seen_down = true;
        std::size_t level;
        int index;
        // A press on a popup does nothing yet; the choice is made when the button is released.
        if (!hit(t, m.pt, &level, &index)) {
          int b = bar_item_at(t, m.pt);
          if (b >= 0 && b == t.bar_hot) t.done = true;  // a second press on the open title closes
          else if (b >= 0) open_bar_item(t, b);
          else {
            // A press away from the menu closes it and still reaches its window afterwards.
            t.done = true;
            if (m.hwnd && !popup_of_window(m.hwnd)) PostMessage(m.hwnd, m.message, m.wParam, m.lParam);
          }
        }
        break;
      }
      case WM_LBUTTONUP:
      case WM_RBUTTONUP:
      case WM_NCLBUTTONUP:
      case WM_NCRBUTTONUP: {
        // The right button chooses only if the caller asked for it with TPM_RIGHTBUTTON.
        if (m.message != WM_LBUTTONUP && m.message != WM_NCLBUTTONUP && !(t.flags & TPM_RIGHTBUTTON)) {
          if (m.message == WM_RBUTTONUP || m.message == WM_NCRBUTTONUP) break;
        }
        std::size_t level;
        int index;
        // A release outside the items is ignored. That matters for the click that opened the menu:
        // its release lands on the title, and the menu must stay open.
        if (hit(t, m.pt, &level, &index) && index >= 0) {
          Menu* mm = menu_of(t.stack[level].menu);
          if (mm) choose(t, mm->items[static_cast<std::size_t>(index)]);
        } else if (t.bar && t.stack.empty()) {
          // A bar item without a popup (a document window's button) is a command of its own.
          int b = bar_item_at(t, m.pt);
          Menu* bm = menu_of(t.bar);
          if (b >= 0 && b == t.bar_hot && bm) choose(t, bm->items[static_cast<std::size_t>(b)]);
        }
        break;
      }
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        if (m.wParam == VK_MENU || m.wParam == VK_F10) {
          t.done = true;
          break;
        }
        key(t, static_cast<UINT>(m.wParam));
        // Takes lPrivate as the character that goes with the key; values below 0x20 are control
        // characters. Return and Escape have already done their work in key().
        if (m.lPrivate >= 0x20 && m.wParam != VK_RETURN && m.wParam != VK_ESCAPE)
          mnemonic(t, static_cast<char32_t>(m.lPrivate));
        break;
      case WM_KEYUP:
      case WM_SYSKEYUP:
      case WM_CHAR:
      // Swallowed, so that what is typed at the menu does not also reach the window with the
      // focus.
      case WM_SYSCHAR: break;
      // Everything else goes its normal way, so windows keep painting and timers keep running
      // while the menu is open.
      default: DispatchMessage(&m); break;
    }
    if (!IsWindow(t.owner)) t.done = true;
    // The menu ends when something else takes the capture. If the capture window itself is gone,
    // as after moving from the first bar title to another, the loop goes on.
    if (!t.done && GetCapture() != capture_window && capture_window && IsWindow(capture_window)) t.done = true;
  }
  // The common end for each way out of the loop, whether by choice, cancel, quit or a lost owner.
  close_from(t, 0);
  if (GetCapture() == capture_window) ReleaseCapture();
}

// Tracking of the menu bar or the system menu from the frame.
bool track_frame_menu(HWND hwnd, bool system, int first, bool from_key) {
  // False means the window has no such menu and the request was not handled. True also covers the
  // case of a menu that is already running, so the request goes no further.
  HMENU menu = system ? GetSystemMenu(hwnd, FALSE) : GetMenu(hwnd);
  if (!menu) return false;
  if (g_tracker) return true;
  Tracker t;
  TrackerScope scope(t);
  t.owner = hwnd;
  t.system = system;
  SendMessage(hwnd, WM_ENTERMENULOOP, FALSE, 0);
  // Sent before the menu is shown, so that the owner can bring its items up to date.
  SendMessage(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
  if (system) {
    RECT wr;
    GetWindowRect(hwnd, &wr);
    FrameLayout l = GetFrameLayout(hwnd);
    open_popup(t, menu, POINT{wr.left + l.sys_button.left, wr.top + l.caption.bottom});
    // Opened from the keyboard, the menu starts with its first item highlighted. The stack is
    // checked because the owner may have prevented the opening.
    if (from_key && !t.stack.empty()) key(t, VK_DOWN);
  } else {
    // Both bar fields must be set before open_bar_item, which redraws that window and looks up the
    // title in that menu.
    t.bar = menu;
    t.bar_window = hwnd;
    open_bar_item(t, first);
  }
  run_loop(t);
  // Cleared before the redraw: g_tracker still points at `t` here, and the painter would otherwise
  // show the title highlighted.
  t.bar_hot = -1;
  if (!system) DrawMenuBar(hwnd);
  // The window may have been destroyed while its menu was open.
  if (IsWindow(hwnd)) {
    SendMessage(hwnd, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    SendMessage(hwnd, WM_EXITMENULOOP, FALSE, 0);
    // Posted and not sent, so the command runs after this function has returned and can itself
    // open a menu.
    if (t.any_chosen) {
      if (system) PostMessage(hwnd, WM_SYSCOMMAND, t.chosen, 0);
      else PostMessage(hwnd, WM_COMMAND, t.chosen, 0);
    }
  }
  return true;
}

}  // namespace

// With CS_DBLCLKS a quick second press arrives as WM_LBUTTONDBLCLK, which run_loop treats like a
// first one.
void register_menu_class() {
  detail::register_system_class(kMenuClass, menu_window_proc, CS_SAVEBITS | CS_DBLCLKS, nullptr);
}

// Hooks the menu bar into the window frame: its height, its painting, and the mouse,
// system-command and context-menu requests that start a menu.
void install_menus(NonClientExtensions& ext) {
  ext.menu_bar_height = [](HWND hwnd, int) { return GetMenu(hwnd) ? item_height() + 1 : 0; };
  // Lays the bar out as well as painting it. The rectangles stored here are what bar_item_at,
  // open_bar_item and the click handling below go by, so changed items are not hit correctly until
  // the bar has been painted again.
  ext.paint_menu_bar = [](HWND hwnd, HDC dc, const RECT& bar) {
    HMENU menu = GetMenu(hwnd);
    Menu* m = menu_of(menu);
    if (!m) return;
    fill(dc, bar, gdi::COLOR_MENU);
    HGDIOBJ of = gdi::SelectObject(dc, menu_font());
    gdi::SetBkMode(dc, gdi::TRANSPARENT);
    // Items from the first right-justified one on sit at the bar's right end; a right-to-left
    // bar runs from the right.
    const bool rtl =
        std::any_of(m->items.begin(), m->items.end(), [](const MenuItem& it) { return it.type & MFT_RIGHTORDER; });
    // Equal to the item count when no item is right-justified; the second group is then empty and
    // the jump below does not happen.
    std::size_t split = m->items.size();
    for (std::size_t i = 0; i < m->items.size(); ++i)
      if (m->items[i].type & MFT_RIGHTJUSTIFY) {
        split = i;
        break;
      }
    // A bitmap item is square, 19 wide in a bar 20 high; a text item gets 16 pixels more than its
    // text.
    auto width_of = [&](const MenuItem& it) {
      return (it.type & MFT_BITMAP) ? bar.bottom - 1 - bar.top : text_width(menu_font(), it.text) + 16;
    };
    int tail = 0;
    for (std::size_t i = split; i < m->items.size(); ++i) tail += width_of(m->items[i]);
    int x = rtl ? bar.right : bar.left;
    for (std::size_t i = 0; i < m->items.size(); ++i) {
      MenuItem& it = m->items[i];
      // With a bar from 0 to 400 and two bitmap items of 19 at the end, tail is 38 and the group
      // starts at 362.
      if (i == split) x = rtl ? bar.left + tail : bar.right - tail;
      int w = width_of(it);
      // x is the near edge of the next item: its left one normally, its right one in a
      // right-to-left bar, where x runs downwards.
      it.rect = rtl ? RECT{x - w, bar.top, x, bar.bottom - 1} : RECT{x, bar.top, x + w, bar.bottom - 1};
      x += rtl ? -w : w;
      // The menu is compared too, so that the bars of other windows stay without a highlight.
      bool hot = g_tracker && g_tracker->bar == menu && g_tracker->bar_hot == static_cast<int>(i);
      if (it.type & MFT_BITMAP) draw_bar_bitmap(dc, it);
      else draw_item(dc, menu, it, hot, hwnd, true);
    }
    gdi::SelectObject(dc, of);
  };
  // The handler installed before is copied into the new one, and requests that are not for menus
  // are passed on to it at the end.
  auto previous = ext.nonclient_request;
  ext.nonclient_request = [previous](HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCLBUTTONDOWN && wp == HTMENU) {
      HMENU menu = GetMenu(hwnd);
      Menu* m = menu_of(menu);
      if (!m) return false;
      RECT wr;
      GetWindowRect(hwnd, &wr);
      // The message brings screen coordinates; taking off the window's corner gives the
      // coordinates in which the bar's items are stored.
      POINT p{GET_X_LPARAM(lp) - wr.left, GET_Y_LPARAM(lp) - wr.top};
      for (std::size_t i = 0; i < m->items.size(); ++i) {
        const RECT& r = m->items[i].rect;
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom)
          return track_frame_menu(hwnd, false, static_cast<int>(i), false);
      }
      // A press on the empty part of the bar counts as handled and does nothing.
      return true;
    }
    if (msg == WM_SYSCOMMAND) {
      // The low four bits of the command are not part of it; for SC_MOUSEMENU they hold the
      // hit-test code that tells the system menu from the bar.
      UINT sc = static_cast<UINT>(wp) & 0xFFF0;
      if (sc == SC_MOUSEMENU) return track_frame_menu(hwnd, (wp & 0xF) == static_cast<WPARAM>(HTSYSMENU), 0, false);
      if (sc == SC_KEYMENU) {
        // Alt+Space opens the system menu; Alt alone (or a letter) the menu bar.
        if (lp == VK_SPACE || !GetMenu(hwnd))
          return (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_SYSMENU) && track_frame_menu(hwnd, true, 0, true);
        return track_frame_menu(hwnd, false, 0, true);
      }
    }
    if (msg == WM_CONTEXTMENU) {
      // On the caption the system menu opens at the pointer.
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      LRESULT h = SendMessage(hwnd, WM_NCHITTEST, 0, lp);
      if ((h == HTCAPTION || h == HTSYSMENU) && (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_SYSMENU)) {
        HMENU sys = GetSystemMenu(hwnd, FALSE);
        // TPM_RETURNCMD brings the id back instead of having it posted, so that it can go out
        // below together with the pointer position. An id of 0 means that nothing was chosen.
        UINT id = static_cast<UINT>(TrackPopupMenu(sys, TPM_RETURNCMD | TPM_RIGHTBUTTON, p.x, p.y, 0, hwnd, nullptr));
        if (id) PostMessage(hwnd, WM_SYSCOMMAND, id, lp);
        return true;
      }
    }
    return previous ? previous(hwnd, msg, wp, lp) : false;
  };
}

}  // namespace controls

using namespace controls;

HMENU CreateMenu() { return new_menu(false); }
HMENU CreatePopupMenu() { return new_menu(true); }

BOOL IsMenu(HMENU menu) { return menu_of(menu) != nullptr; }

// Destroys the submenus too, so a menu that is to be kept must first be taken out with RemoveMenu.
BOOL DestroyMenu(HMENU menu) {
  auto& t = table();
  auto it = t.menus.find(reinterpret_cast<std::uintptr_t>(menu));
  if (it == t.menus.end()) return FALSE;
  std::unique_ptr<Menu> m = std::move(it->second);
  // Out of the table before the submenus are followed: if one of them leads back here, the lookup
  // fails and the recursion ends.
  t.menus.erase(it);
  for (auto& item : m->items)
    if (item.sub) DestroyMenu(item.sub);
  // Windows that had it as their bar lose it, but they are not redrawn here.
  for (auto b = t.bars.begin(); b != t.bars.end();) b = b->second == menu ? t.bars.erase(b) : std::next(b);
  return TRUE;
}

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, std::uintptr_t id_or_popup, const char* text) {
  Menu* m = menu_of(menu);
  if (!m) return FALSE;
  // A popup item needs a live menu other than the one it goes into.
  if ((flags & MF_POPUP) &&
      (!menu_of(reinterpret_cast<HMENU>(id_or_popup)) || reinterpret_cast<HMENU>(id_or_popup) == menu))
    return FALSE;
  MenuItem it;
  set_from_flags(it, flags, id_or_popup, text);
  std::size_t at = m->items.size();
  // Position -1 appends. By position, a number beyond the end is cut to the end. By command, the
  // new item goes before the one found, but only if that lies directly in this menu; for an id
  // found in a submenu, or not at all, it is appended.
  if (position != static_cast<UINT>(-1)) {
    if (flags & MF_BYPOSITION) {
      at = std::min<std::size_t>(position, m->items.size());
    } else {
      HMENU owner = nullptr;
      MenuItem* before = find_item(menu, position, false, &owner);
      if (before && owner == menu) at = static_cast<std::size_t>(before - m->items.data());
    }
  }
  m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(it));
  return TRUE;
}

BOOL AppendMenu(HMENU menu, UINT flags, std::uintptr_t id_or_popup, const char* text) {
  return InsertMenu(menu, static_cast<UINT>(-1), flags | MF_BYPOSITION, id_or_popup, text);
}

BOOL InsertMenuItem(HMENU menu, UINT item, BOOL by_position, const MENUITEMINFO* info) {
  if (!info) return FALSE;
  UINT flags = MF_BYPOSITION;
  Menu* m = menu_of(menu);
  if (!m) return FALSE;
  UINT pos = static_cast<UINT>(m->items.size());
  if (by_position) pos = std::min<UINT>(item, pos);
  else if (HMENU owner = nullptr; MenuItem* it = find_item(menu, item, false, &owner))
    if (owner == menu) pos = static_cast<UINT>(it - m->items.data());
  // Inserts an empty item and lets SetMenuItemInfo fill it in, so that the rules for the fields
  // stand in one place.
  if (!InsertMenu(menu, pos, flags, 0, "")) return FALSE;
  return SetMenuItemInfo(menu, pos, TRUE, info);
}

BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, std::uintptr_t id_or_popup, const char* text) {
  MenuItem* it = find_item(menu, position, flags & MF_BYPOSITION);
  if (!it) return FALSE;
  set_from_flags(*it, flags, id_or_popup, text);
  return TRUE;
}

namespace {
// `owner` is the menu that really holds the item, which may be a submenu of `menu`. The submenu
// handle is saved before the erase, which destroys the item it is read from.
BOOL remove_item(HMENU menu, UINT position, UINT flags, bool destroy) {
  HMENU owner = nullptr;
  MenuItem* it = find_item(menu, position, flags & MF_BYPOSITION, &owner);
  if (!it) return FALSE;
  Menu* m = menu_of(owner);
  HMENU sub = it->sub;
  m->items.erase(m->items.begin() + (it - m->items.data()));
  if (destroy && sub) DestroyMenu(sub);
  return TRUE;
}
}  // namespace

// Leaves the item's submenu alive for further use; the caller then has to destroy it. DeleteMenu
// destroys it along with the item.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return remove_item(menu, position, flags, false); }
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return remove_item(menu, position, flags, true); }

// -1 stands for a bad handle, 0 for an empty menu.
int GetMenuItemCount(HMENU menu) {
  Menu* m = menu_of(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  Menu* m = menu_of(menu);
  if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return static_cast<UINT>(-1);
  const MenuItem& it = m->items[static_cast<std::size_t>(position)];
  return it.sub ? static_cast<UINT>(-1) : it.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
  Menu* m = menu_of(menu);
  if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return nullptr;
  return m->items[static_cast<std::size_t>(position)].sub;
}

UINT GetMenuState(HMENU menu, UINT id, UINT flags) {
  MenuItem* it = find_item(menu, id, flags & MF_BYPOSITION);
  if (!it) return static_cast<UINT>(-1);
  UINT s = it->state | it->type;
  // For a popup item the flags keep the low byte and the number of subitems goes into the next
  // one: five items give 0x0500 plus MF_POPUP and the flags.
  if (it->sub) s = (s & 0xFF) | MF_POPUP | (static_cast<UINT>(GetMenuItemCount(it->sub)) << 8);
  return s;
}

int GetMenuString(HMENU menu, UINT id, char* buffer, int size, UINT flags) {
  MenuItem* it = find_item(menu, id, flags & MF_BYPOSITION);
  if (!it) return 0;
  // Without a buffer the answer is the text's length in bytes, so a caller can ask for the size
  // first.
  if (!buffer || size <= 0) return static_cast<int>(it->text.size());
  return static_cast<int>(copy_out(it->text, buffer, size));
}

BOOL GetMenuItemInfo(HMENU menu, UINT item, BOOL by_position, MENUITEMINFO* info) {
  MenuItem* it = find_item(menu, item, by_position);
  if (!it || !info) return FALSE;
  if (info->fMask & (MIIM_FTYPE | MIIM_TYPE)) info->fType = it->type;
  if (info->fMask & MIIM_STATE) info->fState = it->state;
  if (info->fMask & MIIM_ID) info->wID = it->id;
  if (info->fMask & MIIM_SUBMENU) info->hSubMenu = it->sub;
  if (info->fMask & MIIM_DATA) info->dwItemData = it->data;
  if (info->fMask & MIIM_BITMAP) info->hbmpItem = it->bitmap;
  if (info->fMask & (MIIM_STRING | MIIM_TYPE)) {
    if (info->dwTypeData && info->cch > 0) copy_out(it->text, info->dwTypeData, static_cast<int>(info->cch));
    // On the way in cch is the buffer's size, on the way out the full text length, even when the
    // copy had less room.
    info->cch = static_cast<UINT>(it->text.size());
  }
  return TRUE;
}

BOOL SetMenuItemInfo(HMENU menu, UINT item, BOOL by_position, const MENUITEMINFO* info) {
  MenuItem* it = find_item(menu, item, by_position);
  if (!it || !info) return FALSE;
  if (info->fMask & (MIIM_FTYPE | MIIM_TYPE)) it->type = info->fType;
  if (info->fMask & MIIM_STATE) it->state = info->fState;
  if (info->fMask & MIIM_ID) it->id = info->wID;
  if (info->fMask & MIIM_SUBMENU) {
    // The same rule as in InsertMenu: the submenu must exist and must not be the menu itself. A
    // null handle is allowed and takes the submenu away.
    if (info->hSubMenu && (!menu_of(info->hSubMenu) || info->hSubMenu == menu)) return FALSE;
    it->sub = info->hSubMenu;
  }
  if (info->fMask & MIIM_DATA) it->data = info->dwItemData;
  if (info->fMask & MIIM_BITMAP) it->bitmap = info->hbmpItem;
  // With MIIM_TYPE alone the text is set just for string items, because for the other types
  // dwTypeData does not hold a string.
  if ((info->fMask & MIIM_STRING) ||
      ((info->fMask & MIIM_TYPE) && !(info->fType & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW))))
    it->text = info->dwTypeData ? info->dwTypeData : "";
  return TRUE;
}

DWORD CheckMenuItem(HMENU menu, UINT id, UINT check) {
  MenuItem* it = find_item(menu, id, check & MF_BYPOSITION);
  if (!it) return static_cast<DWORD>(-1);
  // The answer is the state before the change; -1 means that there is no such item.
  DWORD old = it->state & MF_CHECKED;
  it->state = (it->state & ~MF_CHECKED) | (check & MF_CHECKED);
  return old;
}

BOOL EnableMenuItem(HMENU menu, UINT id, UINT enable) {
  MenuItem* it = find_item(menu, id, enable & MF_BYPOSITION);
  if (!it) return -1;
  BOOL old = static_cast<BOOL>(it->state & (MF_GRAYED | MF_DISABLED));
  it->state = (it->state & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return old;
}

BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT by_position) {
  Menu* m = menu_of(menu);
  if (!m) return FALSE;
  // Cleared throughout the menu first, as it can have one default; item -1 asks for no more than
  // this clearing.
  for (auto& it : m->items) it.state &= ~MF_DEFAULT;
  if (item == static_cast<UINT>(-1)) return TRUE;
  MenuItem* it = find_item(menu, item, by_position != 0);
  if (!it) return FALSE;
  it->state |= MF_DEFAULT;
  return TRUE;
}

HMENU GetMenu(HWND hwnd) {
  auto& b = table().bars;
  auto it = b.find(hwnd);
  if (it == b.end()) return nullptr;
  // The entry of a destroyed window is dropped here, so that a later window with the same handle
  // does not inherit its menu.
  if (!IsWindow(hwnd)) {
    b.erase(it);
    return nullptr;
  }
  return it->second;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  // Child windows cannot have a menu bar.
  if (!IsWindow(hwnd) || (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_CHILD)) return FALSE;
  if (menu && !menu_of(menu)) return FALSE;
  if (menu) table().bars[hwnd] = menu;
  else table().bars.erase(hwnd);
  // SWP_FRAMECHANGED has the frame worked out again, since the height reserved for the bar depends
  // on whether GetMenu finds one. Position, size and order stay as they are.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return TRUE;
}

// Call it after changing the items of a bar: the functions that edit menus do not repaint
// anything.
BOOL DrawMenuBar(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  return RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
}

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  if (!IsWindow(hwnd)) return nullptr;
  auto& sm = table().system_menus;
  // Each call clears out the system menus of windows that are gone.
  for (auto it = sm.begin(); it != sm.end();) {
    if (!IsWindow(it->first)) {
      DestroyMenu(it->second);
      it = sm.erase(it);
    } else {
      ++it;
    }
  }
  auto it = sm.find(hwnd);
  // Throws away the window's own copy with the changes made to it; the next call without `revert`
  // builds a fresh one.
  if (revert) {
    if (it != sm.end()) {
      DestroyMenu(it->second);
      sm.erase(it);
    }
    return nullptr;
  }
  if (it != sm.end()) return it->second;
  if (!(GetWindowLongPtr(hwnd, GWL_STYLE) & WS_SYSMENU)) return nullptr;
  HMENU m = default_system_menu(hwnd);
  // Kept, so that items a program adds to its system menu are still there the next time it opens.
  sm[hwnd] = m;
  return m;
}

BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT position, RECT* out) {
  Menu* m = menu_of(menu);
  if (!m || !out || position >= m->items.size()) return FALSE;
  RECT r = m->items[position].rect;
  HWND base = hwnd;
  // An open popup has its own window and its items are stored relative to that, so it takes the
  // place of `hwnd` as the base.
  if (g_tracker)
    for (auto& p : g_tracker->stack)
      if (p.menu == menu) base = p.window;
  if (!base) return FALSE;
  RECT wr;
  GetWindowRect(base, &wr);
  // Popup items are in client coordinates, bar items in window coordinates, so different origins
  // are added. With a popup's client area at (300, 200), an item from (0, 19) to (120, 38) becomes
  // (300, 219) to (420, 238).
  if (base != hwnd || GetMenu(hwnd) != menu) {
    POINT o{0, 0};
    ClientToScreen(base, &o);
    gdi::OffsetRect(&r, o.x, o.y);
  } else {
    gdi::OffsetRect(&r, wr.left, wr.top);
  }
  *out = r;
  return TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  InitControls();
  if (!menu_of(menu) || !IsWindow(owner) || g_tracker) return FALSE;
  Tracker t;
  TrackerScope scope(t);
  t.owner = owner;
  t.flags = flags;
  t.system = menu_of(menu)->system;
  if (!(flags & TPM_NONOTIFY)) {
    SendMessage(owner, WM_ENTERMENULOOP, TRUE, 0);
    SendMessage(owner, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
  }
  open_popup(t, menu, POINT{x, y});
  // Nothing opened, because the owner ended or destroyed the menu in WM_INITMENUPOPUP or the
  // window could not be made. WM_EXITMENULOOP is still sent to match the WM_ENTERMENULOOP above.
  if (t.stack.empty()) {
    if (!(flags & TPM_NONOTIFY) && IsWindow(owner)) SendMessage(owner, WM_EXITMENULOOP, TRUE, 0);
    return FALSE;
  }
  run_loop(t);
  if (IsWindow(owner) && !(flags & TPM_NONOTIFY)) {
    SendMessage(owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    SendMessage(owner, WM_EXITMENULOOP, TRUE, 0);
  }
  // With TPM_RETURNCMD the answer is the command id, 0 for none, and nothing is posted. Without it
  // the command is posted and the answer says whether there was one.
  if (flags & TPM_RETURNCMD) return t.any_chosen ? static_cast<BOOL>(t.chosen) : 0;
  if (t.any_chosen && IsWindow(owner)) PostMessage(owner, t.system ? WM_SYSCOMMAND : WM_COMMAND, t.chosen, 0);
  return t.any_chosen;
}

BOOL EndMenu() {
  if (!g_tracker) return FALSE;
  g_tracker->done = true;
  // run_loop may be waiting in GetMessage; the empty message wakes it so that it sees `done`.
  PostMessage(nullptr, WM_NULL, 0, 0);
  return TRUE;
}

}  // namespace platform::win
