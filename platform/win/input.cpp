// Focus, activation, capture, and the routing of mouse and keyboard input to window messages.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "core/clock.h"
#include "platform/win/window_internal.h"

namespace platform::win {
namespace detail {

namespace {

// Moves a top-level window to the front of its band in the list, which runs from topmost to
// bottom. A window without WS_EX_TOPMOST stops behind the leading topmost ones: with T topmost,
// raising B in [T, A, B] gives [T, B, A]. A window that is not listed, or is already first, is
// left alone and the display hears nothing.
void raise_top(Window* top) {
  auto& v = state().top_levels;
  auto it = std::find(v.begin(), v.end(), top);
  if (it == v.end() || it == v.begin()) return;
  v.erase(it);
  auto pos = v.begin();
  if (!(top->ex_style & WS_EX_TOPMOST))
    while (pos != v.end() && ((*pos)->ex_style & WS_EX_TOPMOST)) ++pos;
  v.insert(pos, top);
  if (auto& d = state().display) d->window_changed(top->handle);
}

// Packs the WM_ACTIVATE wParam: how the window is activated in the low word, 1 in the high word
// when it is minimised.
WPARAM activate_wparam(int how, const Window* w) { return MAKEWPARAM(how, (w->style & WS_MINIMIZE) ? 1 : 0); }

}  // namespace

// Makes the root of `top` the active window, or none when `top` is null. Every send can run window
// code that destroys windows or activates another one, so handles are noted first and looked up
// again after each step. False means that a hook refused, the window died on the way or a handler
// changed the active window.
bool activate(Window* top, bool mouse, bool click) {
  auto& s = state();
  if (top) top = root_of(top);
  if (top == s.active) {
    if (top) raise_top(top);
    return true;
  }
  Window* old = s.active;
  HWND old_h = old ? old->handle : nullptr;
  HWND new_h = top ? top->handle : nullptr;
  if (top) {
    CBTACTIVATESTRUCT cas{mouse ? TRUE : FALSE, old_h};
    // The hook is asked before any state changes, so a nonzero answer leaves the old window active
    // and unaware of the attempt.
    if (call_hooks(WH_CBT, HCBT_ACTIVATE, reinterpret_cast<WPARAM>(new_h), reinterpret_cast<LPARAM>(&cas)) != 0)
      return false;
    if (!get(new_h)) return false;
  }
  // The old window hears first, while it is still recorded as the active one.
  if (old && get(old_h)) {
    send(old, WM_NCACTIVATE, FALSE, reinterpret_cast<LPARAM>(new_h));
    if (get(old_h)) send(old, WM_ACTIVATE, activate_wparam(WA_INACTIVE, old), reinterpret_cast<LPARAM>(new_h));
  }
  if (top && !get(new_h)) return false;
  s.active = top;
  // True only when activation goes from no window to some window or back. A switch between two
  // windows of the program sends no WM_ACTIVATEAPP.
  bool app_change = (old == nullptr) != (top == nullptr);
  if (app_change) {
    // Handles are copied first because a handler may create or destroy top-level windows while the
    // loop runs. Those that die in the meantime are skipped by the lookup.
    std::vector<HWND> tops;
    for (Window* t : s.top_levels) tops.push_back(t->handle);
    for (HWND h : tops)
      if (Window* t = get(h)) send(t, WM_ACTIVATEAPP, top ? TRUE : FALSE, 0);
  }
  if (!top) {
    if (s.focus) {
      Window* f = s.focus;
      // Cleared before the send, so a handler that calls GetFocus already sees no focus.
      s.focus = nullptr;
      send(f, WM_KILLFOCUS, 0, 0);
    }
    return true;
  }
  // A WM_ACTIVATEAPP handler may have destroyed the window or activated another. Going on would
  // send activation messages to a window that is no longer active.
  if (!get(new_h) || s.active != top) return false;
  raise_top(top);
  send(top, WM_NCACTIVATE, TRUE, reinterpret_cast<LPARAM>(old_h));
  if (!get(new_h)) return false;
  send(top, WM_ACTIVATE, activate_wparam(click ? WA_CLICKACTIVE : WA_ACTIVE, top), reinterpret_cast<LPARAM>(old_h));
  if (!get(new_h)) return false;
  if (s.display) s.display->window_activated(new_h);
  return true;
}

// Picks the window that takes over from `leaving`: its owner if visible and enabled, else the
// first window in z-order that is visible, enabled, not being destroyed and not marked
// WS_EX_NOACTIVATE. If there is none, activate gets null and no window stays active.
void activate_other(Window* leaving) {
  auto& s = state();
  Window* next = nullptr;
  if (leaving->owner && (leaving->owner->style & WS_VISIBLE) && !(leaving->owner->style & WS_DISABLED))
    next = leaving->owner;
  if (!next) {
    for (Window* t : s.top_levels) {
      if (t == leaving || !(t->style & WS_VISIBLE) || (t->style & WS_DISABLED) || (t->ex_style & WS_EX_NOACTIVATE) ||
          t->destroying)
        continue;
      next = t;
      break;
    }
  }
  activate(next, false, false);
}

// Moves the focus and sends the two focus messages. It neither activates the top-level window nor
// tests for disabled windows; SetFocus does both before it calls here.
void focus_window(Window* w) {
  auto& s = state();
  Window* old = s.focus;
  if (old == w) return;
  HWND old_h = old ? old->handle : nullptr;
  HWND new_h = w ? w->handle : nullptr;
  // The focus moves before the old window hears of it: what it paints then (a skin repaints at once)
  // is its unfocused look, and a control asking where the focus went gets the new window.
  s.focus = w;
  if (old) {
    send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(new_h), 0);
    if (s.focus != w) return;  // the handler moved the focus itself
  }
  // The WM_KILLFOCUS handler destroyed the new window, so the focus must not keep pointing at it.
  if (w && !get(new_h)) {
    s.focus = nullptr;
    return;
  }
  // The old handle is passed on only if that window outlived its own WM_KILLFOCUS.
  if (w) send(w, WM_SETFOCUS, reinterpret_cast<WPARAM>(get(old_h) ? old_h : nullptr), 0);
}

namespace {

// Builds the MK_ flags from the key table, so they are as current as the last set_key: a button
// press includes its own button, a release no longer does.
UINT mk_flags() {
  auto& s = state();
  UINT f = 0;
  if (s.keys[VK_LBUTTON] & 0x80) f |= MK_LBUTTON;
  if (s.keys[VK_RBUTTON] & 0x80) f |= MK_RBUTTON;
  if (s.keys[VK_MBUTTON] & 0x80) f |= MK_MBUTTON;
  if (s.keys[VK_SHIFT] & 0x80) f |= MK_SHIFT;
  if (s.keys[VK_CONTROL] & 0x80) f |= MK_CONTROL;
  return f;
}

// Bit 0x80 says that the key is down, bit 0x01 flips on each new press. Two strokes take an entry
// from 0x00 through 0x81, 0x01 and 0x80 back to 0x00. A repeated press without a release between
// leaves the toggle bit as it is.
void set_key(UINT vk, bool down) {
  auto& s = state();
  vk &= 0xFF;
  if (down) {
    if (!(s.keys[vk] & 0x80)) s.keys[vk] ^= 0x01;  // toggle on each press
    s.keys[vk] |= 0x80;
  } else {
    s.keys[vk] &= static_cast<std::uint8_t>(~0x80);
  }
}

std::int64_t now_ms() { return core::current_clock().monotonic().count(); }

// Posted rather than sent, so no window code runs while the caller is halfway through an input
// event or a change of tracking.
void post_leave(HWND hwnd, bool nonclient) {
  state().leave_posted = true;
  PostMessage(hwnd, nonclient ? WM_NCMOUSELEAVE : WM_MOUSELEAVE, 0, 0);
}

// The pointer may wander this far (half the hover rectangle) while a hover notice is awaited.
constexpr int kHoverSlack = 2;

// Starts the hover wait at `at`, counted from the tick `when` (the input event's time).
void start_hover(POINT at, DWORD when) {
  auto& s = state();
  s.hover_origin = at;
  // The event's age is taken off the wait: handled 30 ms late with a hover time of 400, the notice
  // is due in 370 ms. The signed cast keeps the age right when the tick counter wraps between the
  // two readings.
  s.hover_due = now_ms() - static_cast<std::int32_t>(core::tick_count() - when) + s.hover_time;
}

// Ends mouse tracking when the pointer is no longer where the tracking asked for (with a leave
// notice when one was asked), and starts the hover wait again when the pointer moved on.
void check_leave(HWND target, int hit, POINT pt, DWORD when) {
  auto& s = state();
  if (!s.track_hwnd) return;
  bool nc = s.track_flags & TME_NONCLIENT;
  // Client tracking holds only over HTCLIENT, nonclient tracking over every other hit code. Going
  // from the client area to the caption of the same window therefore counts as leaving.
  bool still = target == s.track_hwnd && (nc ? hit != HTCLIENT : hit == HTCLIENT);
  if (still) {
    // The slack is tested per axis against the place where the wait began: 2 pixels off keeps the
    // wait running, 3 starts it again from here.
    if ((s.track_flags & TME_HOVER) &&
        (std::abs(pt.x - s.hover_origin.x) > kHoverSlack || std::abs(pt.y - s.hover_origin.y) > kHoverSlack))
      start_hover(pt, when);
    return;
  }
  // Copied out because end_mouse_tracking clears both before the notice is posted.
  HWND h = s.track_hwnd;
  bool leave = s.track_flags & TME_LEAVE;
  end_mouse_tracking();
  if (leave) post_leave(h, nc);
}

// These four tables share one index: 0 left, 1 right, 2 middle. convert_input clamps the event's
// button to that range before it indexes them.
const UINT kDown[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
const UINT kUp[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
const UINT kDbl[3] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK};
const UINT kVk[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};

}  // namespace

// Turns one raw input event into the message to deliver. False means that there is nothing to
// deliver, but key states, cursor position and tracking may have changed all the same. Hit
// testing, cursor and activation messages are sent from in here, so the target is looked up again
// by handle after them.
bool convert_input(InputEvent& ev, MSG* out) {
  auto& s = state();
  *out = MSG{};
  out->time = ev.time;
  if (ev.kind == InputEvent::kKey) {
    out->pt = s.cursor;
    // Read before set_key changes the table, so the release of Alt itself still counts as a key
    // with Alt held and becomes WM_SYSKEYUP.
    bool alt = (s.keys[VK_MENU] & 0x80) != 0;
    if (ev.vk == VK_MENU) alt = true;
    Window* target = s.focus ? s.focus : s.active;
    set_key(ev.vk, ev.down);
    // The left and right variants also drive the common code, which is what mk_flags and the tests
    // here read.
    if (ev.vk == VK_LSHIFT || ev.vk == VK_RSHIFT) set_key(VK_SHIFT, ev.down);
    if (ev.vk == VK_LCONTROL || ev.vk == VK_RCONTROL) set_key(VK_CONTROL, ev.down);
    if (ev.vk == VK_LMENU || ev.vk == VK_RMENU) set_key(VK_MENU, ev.down);
    // With neither focus nor active window the key goes nowhere, but its state is already
    // recorded.
    if (!target) return false;
    bool ctrl = (s.keys[VK_CONTROL] & 0x80) != 0;
    // Alt makes a system key unless Ctrl is held too, so Ctrl+Alt combinations arrive as ordinary
    // keys. F10 is a system key by itself, and so is every key that falls to the active window for
    // want of a focus.
    bool sys = (alt && !ctrl) || ev.vk == VK_F10 || !s.focus;
    out->hwnd = target->handle;
    out->message = ev.down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    out->wParam = ev.vk;
    // A repeat count of 1, bit 29 for Alt, and bits 30 and 31 on release: Alt with a key pressed
    // gives 0x20000001, a plain release 0xC0000001.
    LPARAM lp = 1;
    if (alt) lp |= LPARAM{1} << 29;
    if (!ev.down) lp |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
    out->lParam = lp;
    // The character travels with the press only; a release carries 0.
    out->lPrivate = ev.down ? static_cast<DWORD>(ev.ch) : 0;
    return true;
  }

  out->pt = ev.pt;
  s.cursor = ev.pt;
  int b = std::clamp(ev.button, 0, 2);
  // Must come before mk_flags is called, so that the message's flags already reflect this button.
  if (ev.kind == InputEvent::kButton) set_key(kVk[b], ev.down);

  if (ev.kind == InputEvent::kWheel) {
    // The wheel scrolls what is under the pointer (what holds the mouse while something does), as
    // on today's desktops; away from every enabled window it goes to the focus.
    Window* target = s.capture;
    if (!target) {
      target = get(WindowFromPoint(ev.pt));
      while (target && (target->style & WS_DISABLED)) target = target->parent;
    }
    if (!target) target = s.focus ? s.focus : s.active;
    if (!target) return false;
    out->hwnd = target->handle;
    out->message = WM_MOUSEWHEEL;
    out->wParam = MAKEWPARAM(static_cast<int>(mk_flags()), ev.delta);
    out->lParam = MAKELPARAM(ev.pt.x, ev.pt.y);
    return true;
  }

  Window* target = nullptr;
  // While a window holds the capture no hit test is made: its input counts as client input
  // wherever the pointer is.
  int hit = HTCLIENT;
  if (s.capture) {
    target = s.capture;
  } else {
    target = get(WindowFromPoint(ev.pt));
    while (target) {
      HWND th = target->handle;
      hit = static_cast<int>(send(target, WM_NCHITTEST, 0, MAKELPARAM(ev.pt.x, ev.pt.y)));
      if (!get(th)) return false;
      // HTTRANSPARENT hands the question on to the parent, until a window claims the point or
      // there are no more parents.
      if (hit != HTTRANSPARENT) break;
      target = target->parent;
    }
    // A disabled window's input goes to its first enabled ancestor; a disabled top-level gets none.
    while (target && (target->style & WS_DISABLED)) {
      target = target->parent;
      // The hit code described the disabled window, so it says nothing about the ancestor, which
      // gets plain client input.
      if (target) hit = HTCLIENT;
    }
    if (!target || hit == HTERROR) {
      // The pointer is over no window that takes input, so running tracking ends here, with its
      // leave notice if one was asked for.
      check_leave(nullptr, HTNOWHERE, ev.pt, ev.time);
      return false;
    }
  }
  HWND th = target->handle;
  check_leave(th, hit, ev.pt, ev.time);

  if (ev.kind == InputEvent::kMove) {
    // Comes after check_leave, so tracking is brought up to date even when the move itself is
    // dropped.
    if (th == s.last_move_hwnd && ev.pt == s.last_move_pt) return false;  // no movement, no message
    s.last_move_hwnd = th;
    s.last_move_pt = ev.pt;
  }

  UINT msg = 0;
  if (ev.kind == InputEvent::kMove) msg = WM_MOUSEMOVE;
  else msg = ev.down ? kDown[b] : kUp[b];

  if (!s.capture) {
    // The cursor question goes out before the mouse message and only without capture, so a
    // capturing window keeps the shape it has set.
    send(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(th), MAKELPARAM(hit, static_cast<int>(msg)));
    if (!get(th)) return false;
  }

  if (ev.kind == InputEvent::kButton && ev.down && !s.capture) {
    // Clicking an inactive window activates it (the window may refuse or eat the click).
    Window* top = root_of(target);
    if (top != s.active && !(top->ex_style & WS_EX_NOACTIVATE)) {
      LRESULT ma =
          send(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top->handle), MAKELPARAM(hit, static_cast<int>(msg)));
      if (!get(th)) return false;
      // An answer of 0 counts as MA_ACTIVATE.
      if (ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT || ma == 0) activate(top, true, true);
      if (!get(th)) return false;
      // An eaten press returns before the click record below is written, so it cannot become the
      // first half of a double-click.
      if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT) return false;
    }
    // A press inside a document window of a multiple-document frame makes it the active one.
    mdi_mouse_down(target);
    if (!get(th)) return false;
  }

  bool client = hit == HTCLIENT;
  if (ev.kind == InputEvent::kButton && ev.down) {
    // Client and nonclient button messages lie a fixed distance apart: 0x201 less 0x160 is 0xA1.
    // Recording the shifted code keeps a press on the caption from pairing with one in the client
    // area.
    UINT kind = client ? msg : msg - (WM_LBUTTONDOWN - WM_NCLBUTTONDOWN);
    bool dbl = s.last_click_hwnd == th && s.last_click_msg == kind &&
               ev.time - s.last_click_time <= s.double_click_time &&
               std::abs(ev.pt.x - s.last_click_pt.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
               std::abs(ev.pt.y - s.last_click_pt.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    // Client double-clicks need the class style CS_DBLCLKS, nonclient ones do not. Without the
    // style the second press is recorded as a new first click.
    if (dbl && (!client || (target->cls->style & CS_DBLCLKS))) {
      msg = kDbl[b];
      // Forgetting the window makes a third quick press a plain one that starts a new pair.
      s.last_click_hwnd = nullptr;
    } else {
      s.last_click_hwnd = th;
      s.last_click_msg = kind;
      s.last_click_time = ev.time;
      s.last_click_pt = ev.pt;
    }
  }

  out->hwnd = th;
  // Client messages carry key flags and client coordinates; nonclient ones carry the hit code and
  // screen coordinates.
  if (client) {
    POINT c = ev.pt;
    ScreenToClient(th, &c);
    out->message = msg;
    out->wParam = mk_flags();
    out->lParam = MAKELPARAM(c.x, c.y);
  } else {
    out->message = msg - (WM_MOUSEMOVE - WM_NCMOUSEMOVE);
    out->wParam = static_cast<WPARAM>(hit);
    out->lParam = MAKELPARAM(ev.pt.x, ev.pt.y);
  }
  return true;
}

void end_mouse_tracking() {
  auto& s = state();
  s.track_hwnd = nullptr;
  s.track_flags = 0;
  s.hover_time = 400;
  s.hover_due = 0;
}

// Posts the hover notice once its time has come. Returns the milliseconds still to wait, 0 when
// earlier mouse input must be handled first, and -1 when there is nothing to wait for. The queue
// is locked only for the scan, not while window code runs.
std::int64_t post_due_hover(ThreadQueue& q) {
  auto& s = state();
  if (!s.track_hwnd || !(s.track_flags & TME_HOVER)) return -1;
  const std::int64_t now = now_ms();
  if (now < s.hover_due) return s.hover_due - now;
  {
    // Input from before the due time goes first: it may move the pointer on.
    std::lock_guard lock(q.mutex);
    for (const InputEvent& ev : q.input)
      if (ev.kind != InputEvent::kKey && static_cast<std::int32_t>(ev.time - static_cast<DWORD>(s.hover_due)) < 0)
        return 0;
  }
  HWND h = s.track_hwnd;
  Window* w = get(h);
  if (!w) {
    end_mouse_tracking();
    return -1;
  }
  s.track_flags &= ~TME_HOVER;  // one notice per request
  POINT p = s.cursor;
  if (s.track_flags & TME_NONCLIENT) {
    LRESULT hit = send(w, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
    PostMessage(h, WM_NCMOUSEHOVER, static_cast<WPARAM>(hit), MAKELPARAM(p.x, p.y));
  } else {
    ScreenToClient(h, &p);
    PostMessage(h, WM_MOUSEHOVER, mk_flags(), MAKELPARAM(p.x, p.y));
  }
  // A leave request outlives the hover notice; with nothing else asked, tracking is over.
  if (!(s.track_flags & TME_LEAVE)) end_mouse_tracking();
  return -1;
}

}  // namespace detail

using namespace detail;

// Activates the window's root first if needed, then moves the focus. Returns the window that had
// it before, so null can mean either failure or that none had it. A minimised window may take the
// focus itself, but the windows inside it may not.
HWND SetFocus(HWND hwnd) {
  auto& s = state();
  HWND old = s.focus ? s.focus->handle : nullptr;
  if (!hwnd) {
    focus_window(nullptr);
    return old;
  }
  Window* w = get(hwnd);
  if (!w) return nullptr;
  // A disabled window, or one inside a disabled window, takes no keys.
  for (Window* a = w; a; a = a->parent)
    if ((a->style & WS_DISABLED) || ((a->style & WS_MINIMIZE) && a != w)) return nullptr;
  if (call_hooks(WH_CBT, HCBT_SETFOCUS, reinterpret_cast<WPARAM>(hwnd), reinterpret_cast<LPARAM>(old)) != 0)
    return nullptr;
  if (!get(hwnd)) return nullptr;
  Window* top = root_of(w);
  // Activation comes first, since its messages may move the focus or destroy the window. The focus
  // set below then has the last word.
  if (top != s.active) {
    if (!activate(top, false, false)) return nullptr;
    if (!get(hwnd)) return nullptr;
  }
  focus_window(w);
  return old;
}

HWND GetFocus() {
  auto& s = state();
  return s.focus ? s.focus->handle : nullptr;
}

// A child's handle activates its top-level window, and null leaves none active. Null comes back on
// failure, but also when no window was active before.
HWND SetActiveWindow(HWND hwnd) {
  auto& s = state();
  HWND old = s.active ? s.active->handle : nullptr;
  Window* w = get(hwnd);
  if (hwnd && !w) return nullptr;
  if (!activate(w, false, false)) return nullptr;
  return old;
}

HWND GetActiveWindow() {
  auto& s = state();
  return s.active ? s.active->handle : nullptr;
}

BOOL SetForegroundWindow(HWND hwnd) {
  Window* w = get(hwnd);
  if (!w) return FALSE;
  return activate(w, false, false) ? TRUE : FALSE;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

// The new capture is recorded before the old window is told, so its handler sees the new holder in
// GetCapture. Capturing the same window again sends it nothing, and an unknown handle changes
// nothing.
HWND SetCapture(HWND hwnd) {
  auto& s = state();
  Window* w = get(hwnd);
  Window* old = s.capture;
  HWND old_h = old ? old->handle : nullptr;
  if (!w) return old_h;
  s.capture = w;
  if (old && old != w) send(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  if (s.display) s.display->capture_changed(hwnd);
  return old_h;
}

BOOL ReleaseCapture() {
  auto& s = state();
  Window* old = s.capture;
  // Cleared before the send, so a handler that calls ReleaseCapture in turn finds nothing to
  // release and the calls do not recurse.
  s.capture = nullptr;
  if (old) {
    send(old, WM_CAPTURECHANGED, 0, 0);
    if (s.display) s.display->capture_changed(nullptr);
  }
  return TRUE;
}

HWND GetCapture() {
  auto& s = state();
  return s.capture ? s.capture->handle : nullptr;
}

BOOL GetCursorPos(POINT* p) {
  if (!p) return FALSE;
  *p = state().cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  state().cursor = {x, y};
  return TRUE;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme) {
  if (!tme) return FALSE;
  auto& s = state();
  // A query only reports the running request and changes nothing; without one, all three fields
  // come back empty.
  if (tme->dwFlags & TME_QUERY) {
    tme->hwndTrack = s.track_hwnd;
    tme->dwFlags = s.track_hwnd ? s.track_flags : 0;
    tme->dwHoverTime = s.track_hwnd ? s.hover_time : 0;
    return TRUE;
  }
  const DWORD asked = tme->dwFlags & (TME_LEAVE | TME_HOVER);
  const bool nc = tme->dwFlags & TME_NONCLIENT;
  if (tme->dwFlags & TME_CANCEL) {
    // Cancels what is named, for the window it was asked for.
    if (s.track_hwnd == tme->hwndTrack && ((s.track_flags & TME_NONCLIENT) != 0) == nc) {
      // Cancelling one kind leaves the other running: with leave and hover asked, cancelling the
      // hover keeps the leave notice.
      s.track_flags &= ~asked;
      if (!(s.track_flags & (TME_LEAVE | TME_HOVER))) end_mouse_tracking();
    }
    return TRUE;
  }
  Window* w = get(tme->hwndTrack);
  if (!w) return FALSE;
  if (!asked) return TRUE;
  // The pointer must be over the window (in the asked-for part) now; if not, a leave comes at
  // once and a hover never.
  HWND under = WindowFromPoint(s.cursor);
  int hit = HTNOWHERE;
  if (under == tme->hwndTrack)
    hit = static_cast<int>(SendMessage(under, WM_NCHITTEST, 0, MAKELPARAM(s.cursor.x, s.cursor.y)));
  bool inside = under == tme->hwndTrack && (nc ? hit != HTCLIENT : hit == HTCLIENT);
  if (!inside) {
    if (asked & TME_LEAVE) post_leave(tme->hwndTrack, nc);
    return TRUE;
  }
  if (s.track_hwnd && (s.track_hwnd != tme->hwndTrack || ((s.track_flags & TME_NONCLIENT) != 0) != nc)) {
    // Tracking moves to another window or part; the one left behind hears it was left.
    HWND h = s.track_hwnd;
    bool old_nc = s.track_flags & TME_NONCLIENT, old_leave = s.track_flags & TME_LEAVE;
    end_mouse_tracking();
    if (old_leave) post_leave(h, old_nc);
  }
  s.track_hwnd = tme->hwndTrack;
  // A second request for the same window and part adds to the first: asking for hover while leave
  // is tracked keeps both.
  s.track_flags = (s.track_flags & (TME_LEAVE | TME_HOVER)) | asked | (nc ? TME_NONCLIENT : 0);
  if (asked & TME_HOVER) {
    s.hover_time = (tme->dwHoverTime == HOVER_DEFAULT || tme->dwHoverTime == 0) ? 400 : tme->dwHoverTime;
    start_hover(s.cursor, core::tick_count());
  }
  return TRUE;
}

namespace {
// A cursor handle is the address of an entry in this table. Handles are compared by address, so
// the table must stay in place for the whole run and LoadCursor must return the entry itself, not
// a copy.
constexpr int kCursorNames[] = {IDC_ARROW,    IDC_IBEAM,    IDC_WAIT,        IDC_CROSS,  IDC_UPARROW,
                                IDC_SIZENWSE, IDC_SIZENESW, IDC_SIZEWE,      IDC_SIZENS, IDC_SIZEALL,
                                IDC_NO,       IDC_HAND,     IDC_APPSTARTING, IDC_HELP};
}  // namespace

int detail::cursor_name(HCURSOR cursor) {
  for (const int& n : kCursorNames)
    if (cursor == &n) return n;
  return 0;
}

HCURSOR LoadCursor(HINSTANCE instance, int name) {
  if (instance) return nullptr;  // the program carries no cursor resources
  for (const int& n : kCursorNames)
    if (n == name) return const_cast<int*>(&n);
  return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
  auto& s = state();
  // A pointer from outside the table is ignored and the current shape is returned unchanged.
  if (cursor && !cursor_name(cursor)) return s.cursor_shape;  // not a cursor of this layer
  HCURSOR old = std::exchange(s.cursor_shape, cursor);
  if (old != cursor && s.display) s.display->cursor_changed(cursor_name(cursor));
  return old;
}

HCURSOR GetCursor() { return state().cursor_shape; }

// A held key sets the top bit, which makes the result negative, so callers can test for a value
// below 0. Bit 0 is the toggle.
short GetKeyState(int vk) {
  std::uint8_t k = state().keys[vk & 0xFF];
  return static_cast<short>(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}
// Reads the same table as GetKeyState, so it too shows the input converted so far, not events
// still in the queue. The toggle bit is dropped.
short GetAsyncKeyState(int vk) { return static_cast<short>(GetKeyState(vk) & 0x8000); }

namespace {
// Stamps the event and queues it for the GUI thread, or for the calling thread while none is set;
// without a queue it is dropped. Key states and cursor position change only later, when
// convert_input takes the event out.
void push_input(InputEvent ev) {
  auto& s = state();
  ev.time = core::tick_count();
  DWORD gui = s.gui_thread;
  DWORD thread = gui ? gui : GetCurrentThreadId();
  auto q = queue_of(thread);
  if (!q) return;
  std::lock_guard lock(q->mutex);
  q->input.push_back(std::move(ev));
  q->wake.set();
}
}  // namespace

void inject_mouse_move(POINT screen) {
  InputEvent ev;
  ev.kind = InputEvent::kMove;
  ev.pt = screen;
  push_input(ev);
}

void inject_mouse_button(POINT screen, MouseButton button, bool down) {
  InputEvent ev;
  ev.kind = InputEvent::kButton;
  ev.pt = screen;
  ev.button = static_cast<int>(button);
  ev.down = down;
  push_input(ev);
}

void inject_mouse_wheel(POINT screen, int delta) {
  InputEvent ev;
  ev.kind = InputEvent::kWheel;
  ev.pt = screen;
  ev.delta = delta;
  push_input(ev);
}

void inject_key(UINT vk, bool down, char32_t ch) {
  InputEvent ev;
  ev.kind = InputEvent::kKey;
  ev.vk = vk;
  ev.down = down;
  ev.ch = ch;
  push_input(ev);
}

}  // namespace platform::win
