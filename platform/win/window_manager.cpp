// Classes, windows, hierarchy, geometry, show state, text and per-window data.
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "core/error.h"
#include "core/unicode.h"
#include "platform/win/window_internal.h"

namespace platform::win {
namespace detail {

// Keeps the table of windows and classes and carries out the calls that create, place, show, query
// and destroy them. A handle is resolved through the table under its lock, and the resulting
// pointer leads into a tree of parents and children whose sibling lists run from topmost to
// bottommost. State changes reach the program as messages through send, and a procedure may
// destroy windows while it runs. Code that continues after a message therefore looks the handle up
// again before it touches the window. Windows freed during nested calls wait in the graveyard
// until the outermost call returns. Showing, hiding and resizing meet in SetWindowPos, which
// updates the rectangles, the z-order, the backing bitmap and the display.
State& state() {
  static State s;
  return s;
}

// The lock covers the lookup, not the use of the result, so the pointer is good only until
// something can destroy the window. The mutex is not recursive: calling this while holding
// table_mutex would deadlock.
Window* get(HWND hwnd) {
  if (!hwnd) return nullptr;
  auto& s = state();
  std::lock_guard lock(s.table_mutex);
  auto it = s.windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
  if (it == s.windows.end() || it->second->dead) return nullptr;
  return it->second.get();
}

// Follows parent links and ignores owners, so an owned popup is its own root.
Window* root_of(Window* w) {
  while (w && w->parent) w = w->parent;
  return w;
}

// Tests the WS_VISIBLE bit up the whole parent chain. It ignores clipping and covering, so a
// window wholly hidden behind another still counts as visible. A null pointer answers true.
bool is_visible(const Window* w) {
  for (; w; w = w->parent)
    if (!(w->style & WS_VISIBLE)) return false;
  return true;
}

// A window's rect is relative to its parent's client area, so the client origin of each ancestor
// is added on the way up. With rect.left 5, a parent whose client.left is 12 and a top-level
// window whose client.left is 108, the result is x = 125.
POINT screen_origin(const Window* w) {
  POINT p{w->rect.left, w->rect.top};
  for (const Window* a = w->parent; a; a = a->parent) {
    p.x += a->client.left;
    p.y += a->client.top;
  }
  return p;
}

// rect and client share one coordinate system, so their difference is the frame's thickness at the
// left and top. A window at screen x 100 with rect.left 20 and client.left 28 has its client area
// at x 108.
POINT client_screen_origin(const Window* w) {
  POINT o = screen_origin(w);
  return {o.x + w->client.left - w->rect.left, o.y + w->client.top - w->rect.top};
}

POINT origin_in_top(const Window* w) {
  const Window* top = w;
  while (top->parent) top = top->parent;
  POINT o = screen_origin(w);
  return {o.x - top->rect.left, o.y - top->rect.top};
}

RECT window_rect_local(const Window* w) { return {0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top}; }

RECT client_rect_local(const Window* w) {
  return {w->client.left - w->rect.left, w->client.top - w->rect.top, w->client.right - w->rect.left,
          w->client.bottom - w->rect.top};
}

namespace {

// The window's region is kept in window coordinates, so it must be intersected before the result
// is moved to `origin`. If the region handle resolves to nothing, the full rectangle is used.
gdi::Region shape_of(const Window* w, POINT origin) {
  RECT r = window_rect_local(w);
  gdi::Region reg(r);
  if (w->region) {
    if (const gdi::Region* wr = gdi::GetRegion(w->region)) reg = reg & *wr;
  }
  reg.offset(origin.x, origin.y);
  return reg;
}

}  // namespace

// Starts from the window's own shape and cuts away what cannot show: parts outside the ancestors,
// parts under higher siblings and parts under its own children. Everything is expressed in the
// top-level window's coordinates. The result is empty when the window or an ancestor is hidden.
gdi::Region visible_region(const Window* w, bool client_only) {
  if (!is_visible(w)) return {};
  POINT o = origin_in_top(w);
  gdi::Region reg = shape_of(w, o);
  if (client_only) {
    RECT c = client_rect_local(w);
    gdi::OffsetRect(&c, o.x, o.y);
    reg = reg & gdi::Region(c);
  }
  // Clipped by every ancestor's client area and shape, and by the siblings above on each level.
  const Window* cur = w;
  while (cur->parent) {
    const Window* p = cur->parent;
    POINT po = origin_in_top(p);
    RECT pc = client_rect_local(p);
    gdi::OffsetRect(&pc, po.x, po.y);
    reg = reg & gdi::Region(pc) & shape_of(p, po);
    // The list runs from the top down, so siblings met before `cur` lie above it and cover it.
    // Those after it lie below and must not be subtracted, hence the break.
    for (const Window* sib : p->children) {
      if (sib == cur) break;
      if (sib->style & WS_VISIBLE) reg = reg - shape_of(sib, origin_in_top(sib));
    }
    cur = p;
  }
  // Children are always clipped out, so that the composition never depends on paint order; only
  // where they show, inside the client area (a minimised window has none: its frame is whole).
  if (w->children.empty()) return reg;
  RECT inside = client_rect_local(w);
  gdi::OffsetRect(&inside, o.x, o.y);
  for (const Window* c : w->children)
    if (c->style & WS_VISIBLE) reg = reg - (shape_of(c, origin_in_top(c)) & gdi::Region(inside));
  return reg;
}

// Runs the window's current procedure while counting the nesting depth. A window freed inside the
// call stays allocated until the outermost send returns. After that `w` may dangle, so callers
// keep the handle and test it with get before using the pointer again.
LRESULT send(Window* w, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (!w || w->dead) return 0;
  auto& s = state();
  ++s.call_depth;
  LRESULT r = CallWindowProc(w->proc, w->handle, msg, wparam, lparam);
  // Clearing the graveyard at a deeper level would free windows that callers further up the stack
  // still point to.
  if (--s.call_depth == 0) s.graveyard.clear();
  return r;
}

int menu_height_of(Window* w, int width) {
  auto& s = state();
  if (!w || (w->style & WS_CHILD) || !s.ext.menu_bar_height) return 0;
  return s.ext.menu_bar_height(w->handle, width);
}

namespace {

// Compares names without regard to ASCII case, so "Button" and "BUTTON" are the same class. The
// pointer stays valid until the class is unregistered, because the list holds each class by
// unique_ptr and growing it does not move the objects.
WindowClass* find_class(std::string_view name) {
  for (auto& c : state().classes)
    if (core::ascii_iequals(c->name, name)) return c.get();
  return nullptr;
}

// The address of a static variable serves as a non-null handle that stays the same for the whole
// run. It identifies the module and must not be dereferenced as one.
HINSTANCE module_instance() {
  static int marker;
  return reinterpret_cast<HINSTANCE>(&marker);
}

// ---- procedure instances: real procedure pointers bound to state ----
constexpr std::size_t kProcSlots = 2048;
// A WNDPROC is a plain function pointer and cannot carry state. Each slot holds a callable, and
// the trampoline with the same index is the function pointer that reaches it. The mutex guards the
// slots.
struct ProcSlots {
  std::mutex mutex;
  std::array<std::shared_ptr<ProcInstanceFn>, kProcSlots> fns;
};
ProcSlots& proc_slots() {
  static ProcSlots p;
  return p;
}
template <std::size_t I>
LRESULT trampoline(HWND h, UINT m, WPARAM w, LPARAM l) {
  // The callable is copied out under the lock and run after the lock is released. It may therefore
  // create or free instances itself without deadlock, and it stays alive until it returns even if
  // its slot is cleared meanwhile. An empty slot falls back to DefWindowProc.
  std::shared_ptr<ProcInstanceFn> fn;
  {
    std::lock_guard lock(proc_slots().mutex);
    fn = proc_slots().fns[I];
  }
  return fn ? (*fn)(h, m, w, l) : DefWindowProc(h, m, w, l);
}
template <std::size_t... I>
constexpr std::array<WNDPROC, sizeof...(I)> make_trampolines(std::index_sequence<I...>) {
  return {&trampoline<I>...};
}
// Entry i of this table calls slot i of ProcSlots::fns; MakeProcInstance and FreeProcInstance both
// rely on that pairing.
constexpr auto kTrampolines = make_trampolines(std::make_index_sequence<kProcSlots>{});

// Picks the list from the current parent and message_only, so it must run before either is
// changed. SetParent depends on this order. Removing a window that is not in the list does
// nothing.
void unlink(Window* w) {
  auto& s = state();
  if (w->parent) {
    auto& v = w->parent->children;
    v.erase(std::remove(v.begin(), v.end(), w), v.end());
  } else {
    auto& v = w->message_only ? s.message_windows : s.top_levels;
    v.erase(std::remove(v.begin(), v.end(), w), v.end());
  }
}

// Places w in its sibling list below `after` (HWND_TOP/HWND_BOTTOM/a sibling).
void link(Window* w, HWND after) {
  auto& s = state();
  std::vector<Window*>* list =
      w->parent ? &w->parent->children : (w->message_only ? &s.message_windows : &s.top_levels);
  // Taking the window out first turns a second link into a move and keeps the list free of
  // duplicates.
  list->erase(std::remove(list->begin(), list->end(), w), list->end());
  if (after == HWND_BOTTOM) {
    list->push_back(w);
    return;
  }
  bool topmost = !w->parent && (w->ex_style & WS_EX_TOPMOST);
  if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST || after == nullptr) {
    // A child goes to the very front, and so does a topmost window. Another top-level window goes
    // below the topmost group: with T1 and T2 topmost, linking C into T1, T2, A, B gives T1, T2,
    // C, A, B.
    auto pos = list->begin();
    if (!w->parent && !topmost)  // below the topmost windows
      while (pos != list->end() && ((*pos)->ex_style & WS_EX_TOPMOST)) ++pos;
    list->insert(pos, w);
    return;
  }
  // If `after` is stale or belongs to another list, the search fails and the window is placed at
  // the front.
  Window* a = get(after);
  auto it = std::find(list->begin(), list->end(), a);
  if (it == list->end()) list->insert(list->begin(), w);
  else list->insert(it + 1, w);
}

// Final stage of destruction: tells the procedure, removes the references other state holds to the
// window, then takes it out of the table. It sends no WM_DESTROY; DestroyWindow does that first
// through send_destroy.
void free_window(Window* w) {
  auto& s = state();
  // Children go first: they see WM_NCDESTROY before their parent.
  std::vector<Window*> kids = w->children;
  for (Window* c : kids)
    if (!c->dead) free_window(c);
  // The window is still in the table here, so the procedure can use its handle while it handles
  // its last message.
  send(w, WM_NCDESTROY, 0, 0);
  // Timers and queued messages of the window die with it.
  if (auto q = queue_of(w->thread)) {
    q->timers.erase(
        std::remove_if(q->timers.begin(), q->timers.end(), [&](const Timer& t) { return t.hwnd == w->handle; }),
        q->timers.end());
    // Other threads post into this queue, so the purge takes its lock. It comes after WM_NCDESTROY
    // so that messages the procedure posts to itself during that call are dropped too.
    std::lock_guard lock(q->mutex);
    q->posted.erase(
        std::remove_if(q->posted.begin(), q->posted.end(), [&](const MSG& m) { return m.hwnd == w->handle; }),
        q->posted.end());
  }
  if (s.focus == w) s.focus = nullptr;
  if (s.active == w) s.active = nullptr;
  if (s.capture == w) s.capture = nullptr;
  if (s.track_hwnd == w->handle) s.track_hwnd = nullptr;
  // Windows that outlive their owner lose the link, since `owner` is a raw pointer and would
  // dangle.
  for (Window* t : s.top_levels)
    if (t->owner == w) t->owner = nullptr;
  if (w->region) gdi::DeleteObject(w->region);
  w->region = nullptr;
  bool top = !w->parent && !w->message_only;
  unlink(w);
  if (top && s.display) s.display->window_destroyed(w->handle);
  // Declared outside the locked block so that a Window destroyed at once is destroyed after
  // table_mutex has been released.
  std::unique_ptr<Window> owned;
  {
    // Other threads look windows up under this lock (posting, IsWindow).
    std::lock_guard lock(s.table_mutex);
    w->dead = true;
    auto it = s.windows.find(reinterpret_cast<std::uintptr_t>(w->handle));
    if (it != s.windows.end()) {
      owned = std::move(it->second);
      s.windows.erase(it);
    }
  }
  if (owned) {
    // Inside a nested call, callers up the stack may still hold this pointer, so the object is
    // parked. At depth zero `owned` simply goes out of scope and deletes it.
    if (s.call_depth > 0) s.graveyard.push_back(std::move(owned));
  }
}

// Sends WM_DESTROY to the parent before its children, the reverse of the WM_NCDESTROY order in
// free_window. A handler may destroy a child early; its `dead` flag can still be read because
// DestroyWindow keeps the call depth above zero.
void send_destroy(Window* w) {
  send(w, WM_DESTROY, 0, 0);
  std::vector<Window*> kids = w->children;
  for (Window* c : kids)
    if (!c->dead) send_destroy(c);
}

// Lays the client area out by WM_NCCALCSIZE for the window rectangle `r` (parent coordinates).
RECT calc_client(Window* w, const RECT& r) {
  // The procedure edits the rectangle in place and may answer anything, so the result is forced
  // inside the window. The left edge is settled before the right: in a window from 0 to 100, an
  // answer of left 30 and right 10 becomes 30 to 30, an empty client rather than a negative one.
  RECT c = r;
  send(w, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&c));
  c.left = std::clamp(c.left, r.left, r.right);
  c.right = std::clamp(c.right, c.left, r.right);
  c.top = std::clamp(c.top, r.top, r.bottom);
  c.bottom = std::clamp(c.bottom, c.top, r.bottom);
  return c;
}

// The maximised default is larger than the screen by the border on each side, which puts the
// border out of sight. With a 1920 wide screen and a border of 4, the width is 1928 and the
// position -4.
void fill_min_max(Window* w, MINMAXINFO* mmi) {
  SIZE screen = display().screen_size();
  FrameLayout l = compute_layout(w->style, w->ex_style, 200, 200, w->parent != nullptr, 0);
  int b = l.border;
  mmi->ptMaxSize = {screen.cx + 2 * b, screen.cy + 2 * b};
  mmi->ptMaxPosition = {-b, -b};
  mmi->ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
  mmi->ptMaxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
}

// True for a thick frame, and also for an overlapped window, meaning one with neither WS_POPUP nor
// WS_CHILD, even if it has no thick frame.
bool resizable(const Window* w) { return (w->style & WS_THICKFRAME) || !(w->style & (WS_POPUP | WS_CHILD)); }

// A top-level window owns a bitmap of its size; sizes beyond any screen are cut down to this.
constexpr int kMaxTopLevelSide = 16384;
// Negative sides become 0. Children have no bitmap of their own, so their limit of 1 << 30 merely
// keeps the coordinate sums small.
int clamp_side(const Window* w, int v) { return std::clamp(v, 0, w->parent ? 1 << 30 : kMaxTopLevelSide); }

}  // namespace

MINMAXINFO min_max_info(Window* w) {
  MINMAXINFO mmi;
  fill_min_max(w, &mmi);
  send(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  return mmi;
}

void destroy_all_windows() {
  // Both loops read the front of the list afresh each time, because destroying one window can
  // remove others, such as the windows it owns, and would invalidate an iterator.
  auto& s = state();
  while (!s.top_levels.empty()) DestroyWindow(s.top_levels.front()->handle);
  while (!s.message_windows.empty()) DestroyWindow(s.message_windows.front()->handle);
}

void register_system_class(const char* name, WNDPROC proc, UINT style, HBRUSH bg, int cursor) {
  // A second registration under the same name is ignored, so repeated set-up does no harm.
  if (find_class(name)) return;
  auto c = std::make_unique<WindowClass>();
  c->name = name;
  c->proc = proc;
  c->style = style;
  c->background = bg;
  c->cursor = LoadCursor(nullptr, cursor);
  c->system = true;
  state().classes.push_back(std::move(c));
}

void unregister_program_classes() {
  auto& v = state().classes;
  // Windows point straight at their class, so the windows of program classes have to be gone
  // before this runs.
  v.erase(std::remove_if(v.begin(), v.end(), [](const auto& c) { return !c->system; }), v.end());
}

}  // namespace detail

using namespace detail;

// ---- classes ----
ATOM RegisterClassEx(const WNDCLASSEX* wc) {
  if (!wc || !wc->lpszClassName || !*wc->lpszClassName || !wc->lpfnWndProc) return 0;
  auto& s = state();
  // The comparison covers system classes too, so a program cannot register a name the window
  // system already uses.
  for (auto& c : s.classes)
    if (core::ascii_iequals(c->name, wc->lpszClassName)) return 0;
  auto c = std::make_unique<WindowClass>();
  c->name = wc->lpszClassName;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->instance = wc->hInstance;
  c->icon = wc->hIcon;
  c->icon_small = wc->hIconSm;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  c->wnd_extra = wc->cbWndExtra;
  s.classes.push_back(std::move(c));
  // Derived from the class count after insertion: the third class gives 0xC003. The value is not
  // stored with the class, and find_class goes by name.
  return static_cast<ATOM>(0xC000 + s.classes.size());
}

BOOL UnregisterClass(const char* name, HINSTANCE) {
  auto& s = state();
  for (auto it = s.classes.begin(); it != s.classes.end(); ++it) {
    if (!core::ascii_iequals((*it)->name, name ? name : "")) continue;
    if ((*it)->system) return FALSE;
    // The lock is held during the scan, so the dead flag is read directly; get would try to take
    // the same mutex. A class with a live window is refused because that window holds a raw
    // pointer to it.
    std::lock_guard lock(s.table_mutex);
    for (auto& [h, w] : s.windows)
      if (w->cls == it->get() && !w->dead) return FALSE;  // still in use
    s.classes.erase(it);
    return TRUE;
  }
  return FALSE;
}

BOOL GetClassInfoEx(HINSTANCE, const char* name, WNDCLASSEX* out) {
  WindowClass* c = nullptr;
  for (auto& k : state().classes)
    if (core::ascii_iequals(k->name, name ? name : "")) c = k.get();
  if (!c || !out) return FALSE;
  out->style = c->style;
  out->lpfnWndProc = c->proc;
  out->hInstance = c->instance;
  out->hIcon = c->icon;
  out->hIconSm = c->icon_small;
  out->hCursor = c->cursor;
  out->hbrBackground = c->background;
  out->cbWndExtra = c->wnd_extra;
  // Points into the class's own string, so it is valid only while the class stays registered.
  out->lpszClassName = c->name.c_str();
  return TRUE;
}

std::string GetClassName(HWND hwnd) {
  Window* w = get(hwnd);
  return w ? w->cls->name : std::string();
}

int GetClassName(HWND hwnd, char* buffer, int size) {
  Window* w = get(hwnd);
  if (!w || !buffer || size <= 0) return 0;
  // Leaves room for the terminating zero: with size 4, "Button" is copied as "But" and the result
  // is 3.
  int n = std::min<int>(size - 1, static_cast<int>(w->cls->name.size()));
  std::memcpy(buffer, w->cls->name.data(), static_cast<std::size_t>(n));
  buffer[n] = 0;
  return n;
}

LONG_PTR GetClassLongPtr(HWND hwnd, int index) {
  Window* w = get(hwnd);
  if (!w) return 0;
  switch (index) {
    case GCLP_HBRBACKGROUND: return reinterpret_cast<LONG_PTR>(w->cls->background);
    case GCLP_HCURSOR: return reinterpret_cast<LONG_PTR>(w->cls->cursor);
    case GCLP_HICON: return reinterpret_cast<LONG_PTR>(w->cls->icon);
    case GCLP_HICONSM: return reinterpret_cast<LONG_PTR>(w->cls->icon_small);
    case GCLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->cls->proc);
    case GCL_STYLE: return w->cls->style;
    default: return 0;
  }
}

// Changes the class object itself, so the new cursor, icon or background is seen through each
// window of that class. A new GCLP_WNDPROC reaches later windows only, since CreateWindowEx copies
// the procedure into the window. A result of 0 can mean failure or an old value of 0.
LONG_PTR SetClassLongPtr(HWND hwnd, int index, LONG_PTR value) {
  Window* w = get(hwnd);
  if (!w) return 0;
  LONG_PTR old = GetClassLongPtr(hwnd, index);
  switch (index) {
    case GCLP_HBRBACKGROUND: w->cls->background = reinterpret_cast<HBRUSH>(value); break;
    case GCLP_HCURSOR: w->cls->cursor = reinterpret_cast<HCURSOR>(value); break;
    case GCLP_HICON: w->cls->icon = reinterpret_cast<HICON>(value); break;
    case GCLP_HICONSM: w->cls->icon_small = reinterpret_cast<HICON>(value); break;
    case GCLP_WNDPROC: w->cls->proc = reinterpret_cast<WNDPROC>(value); break;
    case GCL_STYLE: w->cls->style = static_cast<UINT>(value); break;
    default: return 0;
  }
  return old;
}

HINSTANCE GetModuleHandle(const char*) { return module_instance(); }

// ---- procedure instances ----
WNDPROC MakeProcInstance(ProcInstanceFn fn) {
  auto& p = proc_slots();
  std::lock_guard lock(p.mutex);
  // Takes the first empty slot and answers its trampoline. When all 2048 slots are taken the call
  // throws, so instances have to be given back with FreeProcInstance.
  for (std::size_t i = 0; i < kProcSlots; ++i) {
    if (!p.fns[i]) {
      p.fns[i] = std::make_shared<ProcInstanceFn>(std::move(fn));
      return kTrampolines[i];
    }
  }
  throw core::Error("no free window procedure instance");
}

// The function pointer stays callable afterwards and leads to DefWindowProc until the slot is
// reused. It must then no longer be used for the old purpose, since a later MakeProcInstance can
// hand out the same pointer for another callable.
void FreeProcInstance(WNDPROC proc) {
  auto& p = proc_slots();
  std::lock_guard lock(p.mutex);
  for (std::size_t i = 0; i < kProcSlots; ++i)
    if (kTrampolines[i] == proc) p.fns[i].reset();
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (!proc) return 0;
  return proc(hwnd, msg, wparam, lparam);
}

// ---- creation and destruction ----
HWND CreateWindowEx(DWORD ex_style, const char* class_name, const char* window_name, DWORD style, int x, int y,
                    int width, int height, HWND parent_handle, HMENU menu_or_id, HINSTANCE instance, void* param) {
  auto& s = state();
  WindowClass* cls = find_class(class_name ? class_name : "");
  if (!cls) return nullptr;
  // HWND_MESSAGE is a marker and not a real window, so it must not be looked up as a parent.
  bool message_only = parent_handle == HWND_MESSAGE;
  Window* parent = message_only ? nullptr : get(parent_handle);
  if ((style & WS_CHILD) && !parent) return nullptr;
  // A non-null parent that no longer exists is an error, even for a popup, rather than a silent
  // creation without an owner.
  if (parent_handle && !message_only && !parent) return nullptr;
  if (!s.gui_thread) s.gui_thread = GetCurrentThreadId();

  if (!(style & WS_CHILD) && !(style & WS_POPUP)) style |= WS_CAPTION | WS_CLIPSIBLINGS;  // overlapped
  // The requested show bits are remembered for the end and stripped from the live style. The
  // window is then set up hidden and in its normal state. If WS_MAXIMIZE were already set,
  // change_state would take the later ShowWindow for no change and never compute the maximised
  // rectangle.
  DWORD requested_style = style;
  style &= ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);

  // Default placement of overlapped windows.
  SIZE screen = display().screen_size();
  // A default x replaces y as well, whatever the caller passed for it.
  if (x == CW_USEDEFAULT) {
    if (style & WS_CHILD) x = y = 0;
    else {
      static int cascade = 0;
      // Each window is 26 pixels further along than the last, from 0 up to 182, and the ninth
      // starts at 0 again.
      x = y = 26 * (cascade++ % 8);
    }
  }
  if (width == CW_USEDEFAULT) {
    if (style & WS_CHILD) width = height = 0;
    else {
      // On a 1920 by 1080 screen this gives 1440 by 810. The given height is ignored when the
      // width is the default.
      width = screen.cx * 3 / 4;
      height = screen.cy * 3 / 4;
    }
  }

  auto owned = std::make_unique<Window>();
  Window* w = owned.get();
  {
    std::lock_guard lock(s.table_mutex);
    w->handle = reinterpret_cast<HWND>(s.next_handle);
    // Handles start at 0x10010 and grow by 4. They are not handed out again, so a stale handle
    // does not come to mean a newer window.
    s.next_handle += 4;
    s.windows.emplace(reinterpret_cast<std::uintptr_t>(w->handle), std::move(owned));
  }
  w->cls = cls;
  w->thread = GetCurrentThreadId();
  w->style = style;
  w->ex_style = ex_style;
  w->proc = cls->proc;
  w->instance = instance ? instance : module_instance();
  w->message_only = message_only;
  if (style & WS_CHILD) {
    w->parent = parent;
    // For a child the menu argument carries its numeric id instead.
    w->id = reinterpret_cast<LONG_PTR>(menu_or_id);
  } else if (parent) {
    // Owners are always stored as root windows, so passing a child here makes its top-level window
    // the owner. GA_ROOTOWNER relies on this when it follows owner links alone.
    w->owner = root_of(parent);
  }

  CREATESTRUCT cs;
  cs.lpCreateParams = param;
  cs.hInstance = w->instance;
  cs.hMenu = menu_or_id;
  cs.hwndParent = message_only ? HWND_MESSAGE : parent_handle;
  cs.x = x;
  cs.y = y;
  cs.cx = width;
  cs.cy = height;
  cs.style = static_cast<LONG>(requested_style);
  cs.lpszName = window_name;
  cs.lpszClass = cls->name.c_str();
  cs.dwExStyle = ex_style;

  // The hook sees the window before any message and may veto it; then nothing else happens.
  CBT_CREATEWND cbt{&cs, HWND_TOP};
  // The window is in the table but not yet in a sibling list, and has no bitmap or display window.
  // Erasing the table entry is therefore enough to undo it, and no message is sent.
  if (call_hooks(WH_CBT, HCBT_CREATEWND, reinterpret_cast<WPARAM>(w->handle), reinterpret_cast<LPARAM>(&cbt)) != 0) {
    std::lock_guard lock(s.table_mutex);
    s.windows.erase(reinterpret_cast<std::uintptr_t>(w->handle));
    return nullptr;
  }
  // The hook may have edited the position and size in `cs`, so they are read back. The size is
  // clamped before the bitmap is made from it.
  x = cs.x;
  y = cs.y;
  width = clamp_side(w, cs.cx);
  height = clamp_side(w, cs.cy);

  link(w, cbt.hwndInsertAfter);
  w->rect = {x, y, x + width, y + height};
  // Provisional: the client covers the whole window until WM_NCCALCSIZE is sent after WM_NCCREATE.
  w->client = w->rect;
  w->normal_rect = w->rect;
  if (!w->parent && !message_only) {
    w->backing = std::make_unique<gdi::Bitmap>(width, height, gdi::PixelFormat::k32bit, 0);
    if (s.display) s.display->window_created(w->handle);
  }

  HWND h = w->handle;
  if (!w->parent && resizable(w) && !message_only) {
    MINMAXINFO mmi = min_max_info(w);
    // The procedure ran inside min_max_info and may have destroyed the window, in which case `w`
    // is gone. The same test follows the messages below for the same reason, and it uses the saved
    // handle.
    if (!get(h)) return nullptr;
    width = std::min<int>(width, mmi.ptMaxTrackSize.x);
    height = std::min<int>(height, mmi.ptMaxTrackSize.y);
    w->rect = {x, y, x + width, y + height};
    w->client = w->rect;
    w->normal_rect = w->rect;
    if (w->backing) w->backing->resize(width, height);
  }

  // A refusal here frees the window directly, so it gets WM_NCDESTROY but no WM_DESTROY. A refusal
  // of WM_CREATE below goes through the whole of DestroyWindow instead.
  if (!send(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    if (get(h)) free_window(w);
    return nullptr;
  }
  if (!get(h)) return nullptr;
  w->client = calc_client(w, w->rect);
  if (send(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(h);
    return nullptr;
  }
  if (!get(h)) return nullptr;
  send(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w->client.right - w->client.left, w->client.bottom - w->client.top));
  if (!get(h)) return nullptr;
  send(w, WM_MOVE, 0, MAKELPARAM(w->client.left, w->client.top));
  if (!get(h)) return nullptr;
  if (w->parent && !(w->ex_style & WS_EX_NOPARENTNOTIFY))
    send(w->parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, static_cast<int>(w->id)), reinterpret_cast<LPARAM>(h));
  if (!get(h)) return nullptr;
  if ((requested_style & WS_VISIBLE) && !message_only) {
    // If both state bits were requested, maximised wins.
    int cmd = SW_SHOW;
    if (requested_style & WS_MAXIMIZE) cmd = SW_SHOWMAXIMIZED;
    else if (requested_style & WS_MINIMIZE) cmd = SW_SHOWMINIMIZED;
    ShowWindow(h, cmd);
  }
  if (Window* made = get(h); made && (made->ex_style & WS_EX_MDICHILD)) mdi_child_created(made);
  // Showing the window runs program code, so it may be gone by now, and the answer then is null.
  return get(h) ? h : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
  Window* w = get(hwnd);
  if (!w) return FALSE;
  // A handler that destroys its own window again while it is being destroyed lands here, which
  // stops the recursion and still reports success.
  if (w->destroying) return TRUE;
  auto& s = state();
  // The veto is asked for before `destroying` is set, so a refused window can be destroyed by a
  // later call.
  if (call_hooks(WH_CBT, HCBT_DESTROYWND, reinterpret_cast<WPARAM>(hwnd), 0) != 0) return FALSE;
  // Here and below, finding the window gone after program code has run means that the goal is
  // reached, so the answer is TRUE.
  if (!get(hwnd)) return TRUE;
  w->destroying = true;
  if (w->ex_style & WS_EX_MDICHILD) {
    mdi_child_destroying(w);
    if (!get(hwnd)) return TRUE;
  }

  if (s.capture && (s.capture == w || IsChild(hwnd, s.capture->handle))) ReleaseCapture();
  if (w->style & WS_VISIBLE) {
    // Hiding runs before the messages of destruction, so the area behind is uncovered while the
    // window's geometry is still known.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (!get(hwnd)) return TRUE;
  }
  if (!w->parent && s.active == w) activate_other(w);
  // Focus also has to leave when a descendant holds it, since the descendants go too. A child's
  // focus passes to its parent.
  if (s.focus && (s.focus == w || IsChild(hwnd, s.focus->handle))) {
    if (w->parent) SetFocus(w->parent->handle);
    else SetFocus(nullptr);
  }
  // Owned windows go before their owner.
  if (!w->parent) {
    // Handles are collected first because each DestroyWindow changes top_levels. A handle that has
    // gone stale in the meantime is simply refused.
    std::vector<HWND> owned;
    for (Window* t : s.top_levels)
      if (t->owner == w) owned.push_back(t->handle);
    for (HWND o : owned) DestroyWindow(o);
  }
  if (!get(hwnd)) return TRUE;
  if (w->parent && !(w->ex_style & WS_EX_NOPARENTNOTIFY))
    send(w->parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, static_cast<int>(w->id)), reinterpret_cast<LPARAM>(hwnd));
  if (!get(hwnd)) return TRUE;
  // Raising the depth by hand keeps the freed window in the graveyard, so that w->dead can still
  // be read after send_destroy even if a handler has freed it.
  ++s.call_depth;
  send_destroy(w);
  if (!w->dead) free_window(w);
  if (--s.call_depth == 0) s.graveyard.clear();
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return get(hwnd) ? TRUE : FALSE; }

// Follows parent links to any depth. A window is not its own child, and owned windows do not
// count.
BOOL IsChild(HWND parent, HWND hwnd) {
  Window* p = get(parent);
  Window* w = get(hwnd);
  if (!p || !w) return FALSE;
  for (Window* a = w->parent; a; a = a->parent)
    if (a == p) return TRUE;
  return FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  Window* w = get(hwnd);
  return w && is_visible(w) ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Window* w = get(hwnd);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
  Window* w = get(hwnd);
  return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
  Window* w = get(hwnd);
  return w && (w->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

BOOL IsWindowUnicode(HWND hwnd) { return get(hwnd) ? TRUE : FALSE; }

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* process) {
  Window* w = get(hwnd);
  // The process id is a constant 1 and is written even when the handle is stale; only the thread
  // id tells whether the window exists.
  if (process) *process = 1;
  return w ? w->thread : 0;
}

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
  Window* w = get(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
      // Gives the owner for a top-level window, unlike GetParent, which names an owner only for
      // WS_POPUP windows.
      return reinterpret_cast<LONG_PTR>(w->parent ? w->parent->handle : (w->owner ? w->owner->handle : nullptr));
    case GWLP_ID: return w->id;
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->ex_style);
    case GWLP_USERDATA: return w->user_data;
    default: return 0;
  }
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
  Window* w = get(hwnd);
  if (!w) return 0;
  LONG_PTR old = GetWindowLongPtr(hwnd, index);
  switch (index) {
    case GWLP_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); break;
    case GWLP_HINSTANCE: w->instance = reinterpret_cast<HINSTANCE>(value); break;
    case GWLP_ID: w->id = value; break;
    case GWLP_USERDATA: w->user_data = value; break;
    case GWLP_HWNDPARENT:
      // For a top-level window this sets the owner, taken up to its root. A child is left as it
      // is; moving a window between parents is the work of SetParent.
      if (!w->parent) {
        Window* o = get(reinterpret_cast<HWND>(value));
        w->owner = o ? root_of(o) : nullptr;
      }
      break;
    case GWL_STYLE:
    case GWL_EXSTYLE: {
      // The procedure may change styleNew while it handles WM_STYLECHANGING, so the style is taken
      // from `ss` afterwards and not from `value`.
      STYLESTRUCT ss{static_cast<DWORD>(old), static_cast<DWORD>(value)};
      WPARAM which = static_cast<WPARAM>(index == GWL_STYLE ? -16 : -20);
      send(w, WM_STYLECHANGING, which, reinterpret_cast<LPARAM>(&ss));
      if (!get(hwnd)) return old;
      if (index == GWL_STYLE) {
        // Visibility changes only through ShowWindow; the bit is kept as it is.
        w->style = (ss.styleNew & ~WS_VISIBLE) | (w->style & WS_VISIBLE);
      } else {
        w->ex_style = ss.styleNew;
      }
      send(w, WM_STYLECHANGED, which, reinterpret_cast<LPARAM>(&ss));
      break;
    }
    default: return 0;
  }
  return old;
}

// ---- hierarchy ----
HWND GetParent(HWND hwnd) {
  Window* w = get(hwnd);
  if (!w) return nullptr;
  if (w->parent) return w->parent->handle;
  if ((w->style & WS_POPUP) && w->owner) return w->owner->handle;
  return nullptr;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  Window* w = get(hwnd);
  if (!w) return nullptr;
  switch (flags) {
    case GA_PARENT: return w->parent ? w->parent->handle : GetDesktopWindow();
    case GA_ROOT: return root_of(w)->handle;
    case GA_ROOTOWNER: {
      // Climbs to the top-level window first, then along the owners, which are themselves roots.
      Window* r = root_of(w);
      while (r->owner) r = r->owner;
      return r->handle;
    }
    default: return nullptr;
  }
}

// Moves a window under another parent, or makes it top-level when the parent is null, keeping its
// place on the screen. The WS_CHILD and WS_POPUP bits are not touched. A visible window is hidden
// for the move and shown again without activation.
HWND SetParent(HWND hwnd, HWND parent_handle) {
  Window* w = get(hwnd);
  Window* p = get(parent_handle);
  if (!w || (parent_handle && !p)) return nullptr;
  for (Window* a = p; a; a = a->parent)
    if (a == w) return nullptr;  // would make a cycle
  HWND old = w->parent ? w->parent->handle : GetDesktopWindow();
  bool was_visible = w->style & WS_VISIBLE;
  if (was_visible) ShowWindow(hwnd, SW_HIDE);
  if (!get(hwnd)) return nullptr;
  // The screen position must be taken while the old parent is still linked, because screen_origin
  // walks the parent chain.
  POINT so = screen_origin(w);
  unlink(w);
  auto& s = state();
  if (!w->parent && s.display) s.display->window_destroyed(hwnd);
  // Both rectangles are relative to the window's corner, so they survive the move, and local.right
  // and local.bottom are its width and height.
  RECT local = window_rect_local(w);
  RECT cl = client_rect_local(w);
  w->parent = p;
  POINT base{0, 0};
  if (p) {
    w->owner = nullptr;
    // The new position is the screen position less this origin: a window at screen x 300 under a
    // parent whose client starts at 220 gets x = 80. A child needs no bitmap of its own, so its
    // backing is dropped; a new top-level window gets one below.
    base = client_screen_origin(p);
    w->backing.reset();
  } else {
    w->backing = std::make_unique<gdi::Bitmap>(local.right, local.bottom, gdi::PixelFormat::k32bit, 0);
    if (s.display) s.display->window_created(hwnd);
  }
  // Keeps the window's place on the screen.
  int nx = so.x - base.x, ny = so.y - base.y;
  w->rect = {nx, ny, nx + local.right, ny + local.bottom};
  w->client = {nx + cl.left, ny + cl.top, nx + cl.right, ny + cl.bottom};
  link(w, HWND_TOP);
  if (was_visible) ShowWindow(hwnd, SW_SHOWNA);
  return old;
}

// A fixed value below the first handle given out, so it is not in the table and get answers null
// for it. Functions that accept the desktop test for it separately.
HWND GetDesktopWindow() { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x10000)); }

HWND GetWindow(HWND hwnd, UINT relation) {
  Window* w = get(hwnd);
  if (!w) return nullptr;
  auto& s = state();
  const std::vector<Window*>& sibs =
      w->parent ? w->parent->children : (w->message_only ? s.message_windows : s.top_levels);
  auto it = std::find(sibs.begin(), sibs.end(), w);
  switch (relation) {
    case GW_HWNDFIRST: return sibs.empty() ? nullptr : sibs.front()->handle;
    case GW_HWNDLAST: return sibs.empty() ? nullptr : sibs.back()->handle;
    // Lists run from the top down, so the next window is the one directly below and the previous
    // one lies above.
    case GW_HWNDNEXT: return (it != sibs.end() && it + 1 != sibs.end()) ? (*(it + 1))->handle : nullptr;
    case GW_HWNDPREV: return (it != sibs.end() && it != sibs.begin()) ? (*(it - 1))->handle : nullptr;
    case GW_OWNER: return w->owner ? w->owner->handle : nullptr;
    case GW_CHILD: return w->children.empty() ? nullptr : w->children.front()->handle;
    case GW_ENABLEDPOPUP:
      for (Window* t : s.top_levels)
        if (t->owner == w && (t->style & WS_VISIBLE) && !(t->style & WS_DISABLED)) return t->handle;
      return nullptr;
    default: return nullptr;
  }
}

HWND GetTopWindow(HWND hwnd) {
  if (!hwnd || hwnd == GetDesktopWindow()) {
    auto& s = state();
    return s.top_levels.empty() ? nullptr : s.top_levels.front()->handle;
  }
  Window* w = get(hwnd);
  return w && !w->children.empty() ? w->children.front()->handle : nullptr;
}

HWND FindWindowEx(HWND parent_handle, HWND after, const char* class_name, const char* window_name) {
  auto& s = state();
  const std::vector<Window*>* list = &s.top_levels;
  if (parent_handle == HWND_MESSAGE) list = &s.message_windows;
  else if (parent_handle && parent_handle != GetDesktopWindow()) {
    Window* p = get(parent_handle);
    if (!p) return nullptr;
    list = &p->children;
  }
  // The search starts just below `after`, so passing the last result continues it. If `after` is
  // not in this list, nothing is found.
  bool started = after == nullptr;
  for (Window* w : *list) {
    if (!started) {
      if (w->handle == after) started = true;
      continue;
    }
    // A null criterion matches anything. Class names ignore ASCII case, while the window text has
    // to match exactly.
    if (class_name && !core::ascii_iequals(w->cls->name, class_name)) continue;
    if (window_name && w->text != window_name) continue;
    return w->handle;
  }
  return nullptr;
}

BOOL EnumChildWindows(HWND parent_handle, const std::function<BOOL(HWND)>& fn) {
  Window* p = get(parent_handle);
  if (!p) return FALSE;
  // All descendants are collected before the first callback, each parent ahead of its children.
  // The callback may thus create, destroy or reorder windows. Handles are kept rather than
  // pointers, so that those destroyed meanwhile can be skipped.
  std::vector<HWND> all;
  std::function<void(Window*)> walk = [&](Window* w) {
    for (Window* c : w->children) {
      all.push_back(c->handle);
      walk(c);
    }
  };
  walk(p);
  for (HWND h : all)
    if (get(h) && !fn(h)) return FALSE;
  return TRUE;
}

int GetDlgCtrlID(HWND hwnd) {
  Window* w = get(hwnd);
  return w && w->parent ? static_cast<int>(w->id) : 0;
}

HWND GetDlgItem(HWND parent_handle, int id) {
  Window* p = get(parent_handle);
  if (!p) return nullptr;
  // Looks at direct children only. If two share an id, the one higher in the z-order is found.
  for (Window* c : p->children)
    if (c->id == id) return c->handle;
  return nullptr;
}

namespace {
// The point is moved into window coordinates, which the region uses too. PtInRect leaves out the
// right and bottom edges, so touching windows do not both claim a point.
bool shape_contains(const Window* w, POINT screen) {
  POINT o = screen_origin(w);
  int x = screen.x - o.x, y = screen.y - o.y;
  RECT r = window_rect_local(w);
  if (!gdi::PtInRect(&r, {x, y})) return false;
  if (w->region) {
    const gdi::Region* reg = gdi::GetRegion(w->region);
    if (reg && !reg->contains(x, y)) return false;
  }
  return true;
}

Window* deepest_at(Window* w, POINT screen) {
  // The children of a disabled window take no input either: the search stops at it.
  if (w->style & WS_DISABLED) return w;
  POINT co = client_screen_origin(w);
  RECT c{co.x, co.y, co.x + (w->client.right - w->client.left), co.y + (w->client.bottom - w->client.top)};
  // A point on the frame, outside the client area, belongs to the window itself, so its children
  // are not searched.
  if (!gdi::PtInRect(&c, screen)) return w;
  // The first match from the top wins, and the search then goes down into it. Parts of a child
  // outside its parent's client area cannot be hit, because of the test above.
  for (Window* child : w->children)
    if ((child->style & WS_VISIBLE) && shape_contains(child, screen)) return deepest_at(child, screen);
  return w;
}
}  // namespace

HWND WindowFromPoint(POINT screen) {
  for (Window* t : state().top_levels)
    if ((t->style & WS_VISIBLE) && shape_contains(t, screen)) return deepest_at(t, screen)->handle;
  return nullptr;
}

HWND ChildWindowFromPoint(HWND parent_handle, POINT client) {
  Window* p = get(parent_handle);
  if (!p) return nullptr;
  POINT screen = client;
  ClientToScreen(parent_handle, &screen);
  RECT c{0, 0, p->client.right - p->client.left, p->client.bottom - p->client.top};
  if (!gdi::PtInRect(&c, client)) return nullptr;
  // Unlike WindowFromPoint, this goes one level deep and also finds hidden and disabled children.
  // A point in the client area that no child covers gives the parent itself.
  for (Window* child : p->children)
    if (shape_contains(child, screen)) return child->handle;
  return parent_handle;
}

// ---- geometry ----
BOOL GetWindowRect(HWND hwnd, RECT* out) {
  Window* w = get(hwnd);
  if (!w || !out) return FALSE;
  POINT o = screen_origin(w);
  *out = {o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* out) {
  Window* w = get(hwnd);
  if (!w || !out) return FALSE;
  *out = {0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* p) {
  Window* w = get(hwnd);
  if (!w || !p) return FALSE;
  POINT o = client_screen_origin(w);
  p->x -= o.x;
  p->y -= o.y;
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* p) {
  Window* w = get(hwnd);
  if (!w || !p) return FALSE;
  POINT o = client_screen_origin(w);
  p->x += o.x;
  p->y += o.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  POINT a{0, 0}, b{0, 0};
  if (from && from != GetDesktopWindow()) {
    Window* w = get(from);
    if (!w) return 0;
    a = client_screen_origin(w);
  }
  if (to && to != GetDesktopWindow()) {
    Window* w = get(to);
    if (!w) return 0;
    b = client_screen_origin(w);
  }
  // One offset serves all points. From a client origin of (100, 50) to one of (30, 20) it is (70,
  // 30). Null and the desktop both stand for screen coordinates, with origin (0, 0). The result
  // packs the low 16 bits of each part.
  int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

// Central path for a change of place, size, z-order or visibility. It asks the procedure, computes
// the new rectangles, applies them together, then updates painting, display and activation, and
// finally reports the outcome.
BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
  Window* w = get(hwnd);
  if (!w) return FALSE;
  auto& s = state();
  // These two flags are results that are worked out below, so values coming from the caller are
  // dropped, as are those set by the procedure further down.
  flags &= ~(SWP_NOCLIENTSIZE | SWP_NOCLIENTMOVE);
  bool visible_now = w->style & WS_VISIBLE;
  // Showing a visible window or hiding a hidden one is reduced to no change, so the steps tied to
  // a real switch do not run.
  if ((flags & SWP_SHOWWINDOW) && visible_now) flags &= ~SWP_SHOWWINDOW;
  if ((flags & SWP_HIDEWINDOW) && !visible_now) flags &= ~SWP_HIDEWINDOW;
  if (w->parent) flags |= SWP_NOACTIVATE;  // children are never activated

  WINDOWPOS wp{hwnd, insert_after, x, y, std::max(0, cx), std::max(0, cy), flags};
  // For the parts that stay as they are, the current values replace the caller's arguments, so
  // that the procedure sees the real rectangle.
  if (flags & SWP_NOMOVE) {
    wp.x = w->rect.left;
    wp.y = w->rect.top;
  }
  if (flags & SWP_NOSIZE) {
    wp.cx = w->rect.right - w->rect.left;
    wp.cy = w->rect.bottom - w->rect.top;
  }
  if (!(flags & SWP_NOSENDCHANGING)) {
    send(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    if (!get(hwnd)) return FALSE;
  }
  // The procedure may have edited the position, size or flags, so from here on `wp` counts and the
  // original arguments do not.
  flags = wp.flags & ~(SWP_NOCLIENTSIZE | SWP_NOCLIENTMOVE);
  RECT old_rect = w->rect;
  RECT old_client = w->client;
  RECT new_rect = old_rect;
  // Moving shifts the whole rectangle and keeps its size; the size is then measured from the new
  // top-left corner. This order lets one call do both.
  if (!(flags & SWP_NOMOVE)) gdi::OffsetRect(&new_rect, wp.x - old_rect.left, wp.y - old_rect.top);
  if (!(flags & SWP_NOSIZE)) {
    new_rect.right = new_rect.left + clamp_side(w, wp.cx);
    new_rect.bottom = new_rect.top + clamp_side(w, wp.cy);
  }
  bool size_changed = (new_rect.right - new_rect.left) != (old_rect.right - old_rect.left) ||
                      (new_rect.bottom - new_rect.top) != (old_rect.bottom - old_rect.top);
  bool moved = new_rect.left != old_rect.left || new_rect.top != old_rect.top;

  RECT new_client;
  if ((w->style & WS_MINIMIZE) && (size_changed || (flags & SWP_FRAMECHANGED))) {
    // A minimised window is all frame: its client is empty at the window's top-left corner, so that
    // client coordinates are window coordinates (the skin places its caption buttons by them).
    new_client = {new_rect.left, new_rect.top, new_rect.left, new_rect.top};
  } else if (size_changed || (flags & SWP_FRAMECHANGED)) {
    // The procedure receives the proposed window rectangle, the old one and the old client. Only
    // the first comes back, as the new client, and it is clamped into the window as in
    // calc_client.
    NCCALCSIZE_PARAMS p;
    p.rgrc[0] = new_rect;
    p.rgrc[1] = old_rect;
    p.rgrc[2] = old_client;
    p.lppos = &wp;
    send(w, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&p));
    if (!get(hwnd)) return FALSE;
    new_client = p.rgrc[0];
    new_client.left = std::clamp(new_client.left, new_rect.left, new_rect.right);
    new_client.right = std::clamp(new_client.right, new_client.left, new_rect.right);
    new_client.top = std::clamp(new_client.top, new_rect.top, new_rect.bottom);
    new_client.bottom = std::clamp(new_client.bottom, new_client.top, new_rect.bottom);
  } else {
    // A plain move needs no new layout: the client shifts by the same amount as the window.
    new_client = old_client;
    gdi::OffsetRect(&new_client, new_rect.left - old_rect.left, new_rect.top - old_rect.top);
  }
  if (new_client.right - new_client.left == old_client.right - old_client.left &&
      new_client.bottom - new_client.top == old_client.bottom - old_client.top)
    wp.flags |= SWP_NOCLIENTSIZE;
  if (new_client.left == old_client.left && new_client.top == old_client.top) wp.flags |= SWP_NOCLIENTMOVE;

  // Apply.
  RECT old_screen;
  GetWindowRect(hwnd, &old_screen);
  // Looks at the ancestors as well, so showing a child of a hidden parent does not count as a
  // change in what is on screen.
  bool was_visible = is_visible(w);
  w->rect = new_rect;
  w->client = new_client;
  if (!(flags & SWP_NOZORDER)) link(w, wp.hwndInsertAfter);
  if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
  if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
  // The bitmap has to have the new size before the repaint below is worked out.
  if (w->backing && size_changed) w->backing->resize(new_rect.right - new_rect.left, new_rect.bottom - new_rect.top);
  bool shown = (flags & SWP_SHOWWINDOW) != 0;
  bool vis_changed = was_visible != is_visible(w);
  // SWP_NOREDRAW does not hold back the update when visibility changes, since the area on screen
  // really differs. A moved child is passed on like a resized one because its place in the
  // top-level bitmap changes; a moved top-level window keeps its place in its own bitmap.
  if (!(flags & SWP_NOREDRAW) || vis_changed) {
    if (size_changed || moved || vis_changed || !(flags & SWP_NOZORDER) || (flags & SWP_FRAMECHANGED))
      on_geometry_changed(w, old_rect, size_changed || (flags & SWP_FRAMECHANGED) || (moved && w->parent), vis_changed);
  }
  if (!w->parent && s.display) s.display->window_changed(hwnd);

  if (!(flags & SWP_NOACTIVATE) && !w->parent && is_visible(w)) {
    activate(w, false, false);
    if (!get(hwnd)) return TRUE;
  } else if (!(flags & SWP_NOZORDER) && !w->parent && s.display) {
    s.display->window_changed(hwnd);
  }
  if (shown && !(flags & SWP_NOREDRAW)) {
    erase_now(w);
    if (!get(hwnd)) return TRUE;
  }
  // Sent after the change is applied, so the procedure can query the new state. The two client
  // flags in `wp` tell it whether the client area moved or changed size.
  send(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : static_cast<UINT>(SWP_NOREDRAW)));
}

namespace {

int show_state_of(const Window* w) {
  if (w->style & WS_MINIMIZE) return SW_SHOWMINIMIZED;
  if (w->style & WS_MAXIMIZE) return SW_SHOWMAXIMIZED;
  return SW_SHOWNORMAL;
}

// Changes between normal, minimised and maximised; answers the SetWindowPos flags and rectangle.
UINT change_state(Window* w, int cmd, RECT* r) {
  bool to_min = cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE || cmd == SW_FORCEMINIMIZE;
  // SW_MAXIMIZE and SW_SHOWMAXIMIZED are the same value in Win32, so one test covers both.
  bool to_max = cmd == SW_MAXIMIZE;
  // The value ~0u means that there is no new state to apply, either because the hook refused or
  // because the window is already in that state. ShowWindow then keeps the rectangle and only
  // shows the window.
  if (call_hooks(WH_CBT, HCBT_MINMAX, reinterpret_cast<WPARAM>(w->handle), cmd) != 0) return ~0u;
  // Saved only from the normal state. A window maximised from 800 by 600 and then minimised still
  // restores to 800 by 600, because the second change does not overwrite the saved rectangle.
  if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normal_rect = w->rect;
  if (to_min) {
    if (w->style & WS_MINIMIZE) return ~0u;
    w->style = (w->style & ~WS_MAXIMIZE) | WS_MINIMIZE;
    if (!mdi_state_rect(w, true, false, r))
      *r = {w->rect.left, w->rect.top, w->rect.left + GetSystemMetrics(SM_CXMINIMIZED),
            w->rect.top + GetSystemMetrics(SM_CYMINIMIZED)};
  } else if (to_max) {
    if (w->style & WS_MAXIMIZE) return ~0u;
    MINMAXINFO mmi = min_max_info(w);
    w->style = (w->style & ~WS_MINIMIZE) | WS_MAXIMIZE;
    if (mdi_state_rect(w, false, true, r)) {
      // An MDI child fills its client with its frame outside it.
    } else if (w->parent) {
      RECT c;
      // A child's rectangle is in its parent's client coordinates, so the client rectangle
      // starting at (0, 0) can be used unchanged.
      GetClientRect(w->parent->handle, &c);
      *r = c;
    } else {
      *r = {mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxPosition.x + mmi.ptMaxSize.x,
            mmi.ptMaxPosition.y + mmi.ptMaxSize.y};
    }
  } else {  // restore
    if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) return ~0u;
    w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    *r = w->normal_rect;
  }
  // Forces WM_NCCALCSIZE even if the size happens to stay the same, because the style bits that
  // shape the frame have changed.
  return SWP_FRAMECHANGED;
}

}  // namespace

// Turns a show command into SetWindowPos flags, with change_state supplying a new rectangle where
// the state changes. The result tells whether the window was visible before, not whether the call
// succeeded.
BOOL ShowWindow(HWND hwnd, int cmd) {
  Window* w = get(hwnd);
  if (!w) return FALSE;
  auto& s = state();
  bool was_visible = w->style & WS_VISIBLE;
  UINT flags = SWP_NOSIZE | SWP_NOMOVE;
  RECT r{};
  bool state_change = false;
  switch (cmd) {
    case SW_HIDE:
      if (!was_visible) return FALSE;
      flags |= SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER;
      break;
    case SW_SHOWMINNOACTIVE:
    case SW_MINIMIZE:
    case SW_FORCEMINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMAXIMIZED:
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT: {
      UINT extra = change_state(w, cmd, &r);
      if (!get(hwnd)) return FALSE;
      flags |= SWP_SHOWWINDOW;
      if (extra != ~0u) {
        // Lifting SWP_NOSIZE and SWP_NOMOVE makes SetWindowPos use `r`. Without a state change `r`
        // is all zero, and those two flags keep it from being applied.
        flags = (flags & ~(SWP_NOSIZE | SWP_NOMOVE)) | extra;
        state_change = true;
      }
      if (cmd == SW_SHOWMINNOACTIVE || cmd == SW_MINIMIZE || cmd == SW_FORCEMINIMIZE)
        flags |= SWP_NOACTIVATE | SWP_NOZORDER;
      break;
    }
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA: flags |= SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER; break;
    default:  // SW_SHOW
      flags |= SWP_SHOWWINDOW;
      break;
  }
  if (w->parent) flags |= SWP_NOACTIVATE | SWP_NOZORDER;
  bool showing = cmd != SW_HIDE;
  // Sent only when visibility is about to change, and before the style bit changes, so a handler
  // still sees the old state.
  if (showing != was_visible) {
    send(w, WM_SHOWWINDOW, showing ? TRUE : FALSE, 0);
    if (!get(hwnd)) return was_visible;
  }
  if (!state_change && !(flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)) && was_visible == showing) return was_visible;
  SetWindowPos(hwnd, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
  if (!get(hwnd)) return was_visible;
  if (state_change && (w->ex_style & WS_EX_MDICHILD)) {
    mdi_child_state_changed(w);
    if (!get(hwnd)) return was_visible;
  }
  if (cmd == SW_HIDE) {
    // Activation moves on after the window is hidden, and focus leaves it or its descendants. A
    // child hands focus to its parent.
    if (!w->parent && s.active == w) activate_other(w);
    if (s.focus && (s.focus == w || IsChild(hwnd, s.focus->handle))) SetFocus(w->parent ? w->parent->handle : nullptr);
  } else if ((w->style & WS_MINIMIZE) && !w->parent && s.active == w && (flags & SWP_NOACTIVATE)) {
    // An active window minimised by a command that does not activate would otherwise stay active.
    // SW_SHOWMINIMIZED lacks that flag and keeps it active.
    activate_other(w);
  }
  return was_visible;
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* out) {
  Window* w = get(hwnd);
  if (!w || !out) return FALSE;
  out->flags = 0;
  out->showCmd = (w->style & WS_VISIBLE) ? static_cast<UINT>(show_state_of(w)) : static_cast<UINT>(SW_HIDE);
  // A hidden minimised window is reported as minimised, whereas a hidden maximised one is reported
  // as SW_HIDE.
  if (!(w->style & WS_VISIBLE) && (w->style & WS_MINIMIZE)) out->showCmd = SW_SHOWMINIMIZED;
  out->ptMinPosition = {-1, -1};
  out->ptMaxPosition = {-1, -1};
  // normal_rect is refreshed when the window leaves the normal state, so in that state the current
  // rectangle is the right answer.
  out->rcNormalPosition = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) ? w->normal_rect : w->rect;
  return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* wp) {
  Window* w = get(hwnd);
  if (!w || !wp) return FALSE;
  // The rectangle is set before ShowWindow runs. A restore then reads it from normal_rect, and a
  // maximise from the normal state saves the rectangle just applied.
  if (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) w->normal_rect = wp->rcNormalPosition;
  else {
    const RECT& r = wp->rcNormalPosition;
    SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (get(hwnd)) ShowWindow(hwnd, static_cast<int>(wp->showCmd));
  return TRUE;
}

BOOL AdjustWindowRectEx(RECT* r, DWORD style, BOOL menu, DWORD ex_style) {
  if (!r) return FALSE;
  // Measures the frame on a trial window of 1000 by 1000 and adds its thickness to each side. If
  // the trial client runs from 8 to 992, the left edge moves out by 8 and the right by 1000 - 992
  // = 8.
  FrameLayout l =
      compute_layout(style, ex_style, 1000, 1000, (style & WS_CHILD) != 0, menu ? GetSystemMetrics(SM_CYMENU) : 0);
  r->left -= l.client.left;
  r->top -= l.client.top;
  r->right += 1000 - l.client.right;
  r->bottom += 1000 - l.client.bottom;
  return TRUE;
}

int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw) {
  Window* w = get(hwnd);
  if (!w) return 0;
  if (region && !gdi::GetRegion(region)) return 0;
  RECT old = w->rect;
  // The window owns the region from this call on and deletes it when it is replaced or the window
  // is freed, so the caller must not delete it. Setting the same handle again must not delete it,
  // hence the comparison. Null removes the shape.
  if (w->region && w->region != region) gdi::DeleteObject(w->region);
  w->region = region;
  // A top-level window is updated even when the caller asks for no redraw.
  if (redraw || !w->parent) on_geometry_changed(w, old, true, false);
  auto& s = state();
  if (!w->parent && s.display) s.display->window_changed(hwnd);
  return 1;
}

BOOL SetWindowOwnFrame(HWND hwnd, BOOL own) {
  Window* w = get(hwnd);
  if (!w || w->parent) return FALSE;
  if (w->own_frame == (own != FALSE)) return TRUE;
  w->own_frame = own != FALSE;
  if (auto& d = state().display) d->window_changed(hwnd);
  return TRUE;
}

BOOL HasWindowOwnFrame(HWND hwnd) {
  Window* w = get(hwnd);
  return w && w->own_frame ? TRUE : FALSE;
}

int GetWindowRgn(HWND hwnd, HRGN out) {
  Window* w = get(hwnd);
  if (!w || !w->region || !out) return gdi::ERROR;
  // Fills the caller's own region with a copy, so the window's region stays under its control.
  return gdi::CombineRgn(out, w->region, nullptr, gdi::RGN_COPY);
}

// ---- text and data ----
BOOL SetWindowText(HWND hwnd, std::string_view text) {
  Window* w = get(hwnd);
  if (!w) return FALSE;
  // A string_view need not end in a zero, but WM_SETTEXT passes a C string. The copy supplies the
  // zero and lives until the send returns.
  std::string copy(text);
  return static_cast<BOOL>(send(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(copy.c_str())));
}

int GetWindowText(HWND hwnd, char* buffer, int size) {
  Window* w = get(hwnd);
  if (!w || !buffer || size <= 0) return 0;
  // If the procedure writes nothing, the caller still gets an empty string.
  buffer[0] = 0;
  return static_cast<int>(send(w, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

std::string GetWindowText(HWND hwnd) {
  int n = GetWindowTextLength(hwnd);
  if (n <= 0) return {};
  // One byte more than the reported length, for the terminating zero: a length of 5 takes a buffer
  // of 6. The procedure answers both messages and the two may disagree, so the copied count is
  // clamped before the string is cut to it.
  std::string buf(static_cast<std::size_t>(n) + 1, '\0');
  int got = GetWindowText(hwnd, buf.data(), n + 1);
  buf.resize(static_cast<std::size_t>(std::clamp(got, 0, n)));
  return buf;
}

int GetWindowTextLength(HWND hwnd) {
  Window* w = get(hwnd);
  return w ? static_cast<int>(send(w, WM_GETTEXTLENGTH, 0, 0)) : 0;
}

BOOL SetProp(HWND hwnd, std::string_view name, void* data) {
  Window* w = get(hwnd);
  if (!w) return FALSE;
  // Replaces an earlier value of the same name. Only the pointer is stored, and erasing the entry
  // does not free what it points to.
  w->props[std::string(name)] = data;
  return TRUE;
}

void* GetProp(HWND hwnd, std::string_view name) {
  Window* w = get(hwnd);
  if (!w) return nullptr;
  // The map's transparent comparison finds a string_view without building a std::string. A missing
  // name and a stored null pointer give the same answer.
  auto it = w->props.find(name);
  return it == w->props.end() ? nullptr : it->second;
}

void* RemoveProp(HWND hwnd, std::string_view name) {
  Window* w = get(hwnd);
  if (!w) return nullptr;
  auto it = w->props.find(name);
  if (it == w->props.end()) return nullptr;
  void* d = it->second;
  w->props.erase(it);
  // The pointer goes back to the caller, who can then release what it refers to.
  return d;
}

// Answers whether the window was disabled before the call. If it is already in the wanted state,
// no message is sent.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Window* w = get(hwnd);
  if (!w) return FALSE;
  auto& s = state();
  BOOL was_disabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
  if (enable && was_disabled) {
    w->style &= ~WS_DISABLED;
    send(w, WM_ENABLE, TRUE, 0);
  } else if (!enable && !was_disabled) {
    // Sent while the window is still enabled, so it can end a drag or menu before it loses input.
    // Focus and capture are taken away once the bit is set, and WM_ENABLE comes last.
    send(w, WM_CANCELMODE, 0, 0);
    if (!get(hwnd)) return was_disabled;
    w->style |= WS_DISABLED;
    if (s.focus && (s.focus == w || IsChild(hwnd, s.focus->handle))) SetFocus(nullptr);
    if (s.capture == w) ReleaseCapture();
    send(w, WM_ENABLE, FALSE, 0);
  }
  return was_disabled;
}

}  // namespace platform::win
