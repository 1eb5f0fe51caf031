// Scroll bars: the WS_HSCROLL/WS_VSCROLL bars of the non-client area, their info calls, the
// tracking loop with auto-repeat, and the "ScrollBar" control.
#include <algorithm>
#include <map>

#include "platform/win/controls_internal.h"
#include "platform/win/window_internal.h"

namespace platform::win::controls {
namespace {

// Timer id set on the tracked window; the tracking loop handles it itself instead of dispatching
// it.
constexpr std::uintptr_t kRepeatTimer = 0xFFF0;
// An arrow held for one second scrolls once at the press, then at 400, 450 and so on up to 1000
// ms, about 14 times in all.
constexpr UINT kFirstRepeatMs = 400, kRepeatMs = 50;

struct BarState {
  // A bar nobody has configured has the range 0 to 100, no page size and position 0.
  SCROLLINFO info{sizeof(SCROLLINFO), 0, 0, 100, 0, 0, 0};
  // ESB_DISABLE_* bits: one bit switches off one arrow, both together the whole bar.
  UINT disabled = ESB_ENABLE_BOTH;
  int tracking_part = -1;  // the pressed part while tracking (index into rgstate)
};

struct WindowBars {
  BarState bar[3];  // SB_HORZ, SB_VERT, SB_CTL
};

// Map nodes do not move, so a BarState reference survives the adding of other windows. It ends
// when a sweep erases the entry of its destroyed window.
std::map<HWND, WindowBars>& bars() {
  static std::map<HWND, WindowBars> m;
  return m;
}

// The bars of a window, made on first use; entries of destroyed windows are swept now and then.
WindowBars& bars_of(HWND hwnd) {
  auto& m = bars();
  // Sweeping happens only when a new window is about to be added to more than 256 entries, so
  // looking up a known window never erases anything.
  if (m.size() > 256 && !m.count(hwnd)) {
    for (auto it = m.begin(); it != m.end();) it = IsWindow(it->first) ? std::next(it) : m.erase(it);
  }
  return m[hwnd];
}

bool is_control(HWND hwnd) { return GetClassName(hwnd) == "ScrollBar"; }

// The bar's rectangle in window coordinates and whether it is vertical.
bool bar_rect(HWND hwnd, int bar, RECT* out, bool* vertical) {
  // A control's bar is its whole client area and is always reported as there. For a window's own
  // bar the frame layout decides, and an empty rectangle gives false.
  if (bar == SB_CTL) {
    GetClientRect(hwnd, out);
    // Client coordinates of a control equal window coordinates shifted by the border.
    FrameLayout l = GetFrameLayout(hwnd);
    gdi::OffsetRect(out, l.client.left, l.client.top);
    *vertical = GetWindowLongPtr(hwnd, GWL_STYLE) & SBS_VERT;
    return true;
  }
  FrameLayout l = GetFrameLayout(hwnd);
  *out = bar == SB_VERT ? l.vscroll : l.hscroll;
  *vertical = bar == SB_VERT;
  return !gdi::IsRectEmpty(out);
}

// Distances run along the bar, so the same numbers serve both directions. Without a thumb,
// thumb_top and thumb_bottom stay 0 and must not be used as positions.
struct Geometry {
  int length = 0;     // along the bar
  int arrow = 0;      // size of each arrow button
  int thumb_top = 0;  // from the bar's start
  int thumb_bottom = 0;
  bool thumb = false;  // room for a thumb and a range to scroll
};

// Example: length 200, thickness 16, range 0 to 99, page 10, position 45. The arrows take 16 each
// and leave a track of 168; the thumb is 168 * 10 / 100 = 16, if the minimum is no larger. Its
// offset is (168 - 16) * 45 / 90 = 76, so it spans 92 to 108.
Geometry geometry(const BarState& b, int length, int thickness) {
  Geometry g;
  g.length = length;
  // On a short bar the arrows share the length: 20 long and 16 thick gives two arrows of 10 and no
  // track.
  g.arrow = std::min(thickness, length / 2);
  int track = length - 2 * g.arrow;
  const SCROLLINFO& si = b.info;
  int range = si.nMax - si.nMin + 1;
  int min_thumb = std::min(GetSystemMetrics(SM_CYVTHUMB) / 2 + 2, track);
  // No thumb is given for an empty range, a track too short for it, a fully disabled bar, or a
  // page that covers the whole range.
  if (range <= 0 || track < min_thumb || b.disabled == ESB_DISABLE_BOTH ||
      (si.nPage && static_cast<int>(si.nPage) >= range))
    return g;
  // The thumb's share of the track is the page's share of the range; without a page size it has a
  // fixed length. The product is taken in 64 bits because track times page can exceed an int.
  int thumb = si.nPage ? std::max<int>(min_thumb, static_cast<int>(static_cast<long long>(track) * si.nPage / range))
                       : std::min(GetSystemMetrics(SM_CYVTHUMB), track);
  int pos_range = si.nMax - si.nMin - std::max<int>(static_cast<int>(si.nPage) - 1, 0);
  // While the thumb is dragged it follows nTrackPos, since nPos stays put until the owner sets it.
  int pos = (b.tracking_part == 3 ? si.nTrackPos : si.nPos) - si.nMin;
  // A zero pos_range would divide by zero, so the thumb then stays at the start.
  int off = pos_range > 0
                ? static_cast<int>(static_cast<long long>(track - thumb) * std::clamp(pos, 0, pos_range) / pos_range)
                : 0;
  g.thumb = true;
  g.thumb_top = g.arrow + off;
  g.thumb_bottom = g.thumb_top + thumb;
  return g;
}

// The last position is the one where the final page just fits: range 0 to 99 with page 10 stops at
// 90. The inner max keeps the upper bound from falling below nMin, which std::clamp requires.
int clamp_pos(const SCROLLINFO& si, int pos) {
  int max_pos = si.nMax - std::max<int>(static_cast<int>(si.nPage) - 1, 0);
  return std::clamp(pos, si.nMin, std::max(si.nMin, max_pos));
}

void paint_bar(HDC dc, const RECT& r, bool vertical, const BarState& b) {
  int length = vertical ? r.bottom - r.top : r.right - r.left;
  int thick = vertical ? r.right - r.left : r.bottom - r.top;
  Geometry g = geometry(b, length, thick);
  // Turns a stretch along the bar into a rectangle, so the drawing below need not care about the
  // direction, apart from the arrow shapes.
  auto part = [&](int from, int to) {
    return vertical ? RECT{r.left, r.top + from, r.right, r.top + to}
                    : RECT{r.left + from, r.top, r.left + to, r.bottom};
  };
  fill(dc, r, gdi::COLOR_SCROLLBAR);
  // The arrows are also greyed when there is nothing to scroll. A single disabled arrow is not
  // drawn differently.
  bool enabled = b.disabled != ESB_DISABLE_BOTH && g.thumb;
  for (int i = 0; i < 2; ++i) {
    RECT a = i == 0 ? part(0, g.arrow) : part(length - g.arrow, length);
    fill(dc, a, gdi::COLOR_BTNFACE);
    frame_3d(dc, a, b.tracking_part == (i == 0 ? 1 : 5));
    int cx = (a.left + a.right) / 2, cy = (a.top + a.bottom) / 2;
    POINT tri[3];
    if (vertical) {
      // d is the direction the arrow points in: for -1 the base lies at cy + 2 and the tip at cy -
      // 2, so it points up.
      int d = i == 0 ? -1 : 1;
      tri[0] = {cx - 3, cy - d * 2};
      tri[1] = {cx + 4, cy - d * 2};
      tri[2] = {cx, cy + d * 2 + (d < 0 ? 0 : 0)};
    } else {
      int d = i == 0 ? -1 : 1;
      tri[0] = {cx - d * 2, cy - 3};
      tri[1] = {cx - d * 2, cy + 4};
      tri[2] = {cx + d * 2, cy};
    }
    HGDIOBJ ob = gdi::SelectObject(dc, gdi::GetSysColorBrush(enabled ? gdi::COLOR_BTNTEXT : gdi::COLOR_GRAYTEXT));
    HGDIOBJ op = gdi::SelectObject(dc, gdi::GetStockObject(gdi::NULL_PEN));
    gdi::Polygon(dc, tri, 3);
    // The DC's own pen and brush go back in before the next pass and before the caller uses the DC
    // again.
    gdi::SelectObject(dc, op);
    gdi::SelectObject(dc, ob);
  }
  if (g.thumb) {
    // A pressed page area is darkened up to the thumb's edge, from the same geometry that part_at
    // uses for hit testing.
    if (b.tracking_part == 2) fill(dc, part(g.arrow, g.thumb_top), gdi::COLOR_3DDKSHADOW);
    if (b.tracking_part == 4) fill(dc, part(g.thumb_bottom, length - g.arrow), gdi::COLOR_3DDKSHADOW);
    RECT t = part(g.thumb_top, g.thumb_bottom);
    fill(dc, t, gdi::COLOR_BTNFACE);
    frame_3d(dc, t, false);
  }
}

// A window's own bars lie in the frame, and without RDW_FRAME the invalidation would be cut down
// to the client area. A control's bar is client area, so a plain invalidation will do.
void redraw_bar(HWND hwnd, int bar) {
  if (bar == SB_CTL) InvalidateRect(hwnd, nullptr, FALSE);
  else RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
}

// Shows or hides a window's own bar as its range needs it, as SetScrollInfo does.
void update_visibility(HWND hwnd, int bar, bool disable_no_scroll) {
  if (bar == SB_CTL) return;
  const SCROLLINFO& si = bars_of(hwnd).bar[bar].info;
  int range = si.nMax - si.nMin + 1;
  // With a page size the bar is needed only if the page is smaller than the range: 0 to 9 with
  // page 10 hides it, with page 9 shows it.
  bool needed = range > 0 && (si.nPage == 0 ? si.nMax > si.nMin : static_cast<int>(si.nPage) < range);
  if (disable_no_scroll) needed = true;
  ShowScrollBar(hwnd, bar, needed);
}

// A control reports to its parent and passes its own handle in lParam; a window's own bar reports
// to the window itself with lParam 0. MAKEWPARAM keeps 16 bits of the position, so 70000 arrives
// as 4464; GetScrollInfo with SIF_TRACKPOS gives the full value.
void send_scroll(HWND hwnd, int bar, int code, int pos) {
  HWND target = bar == SB_CTL ? GetParent(hwnd) : hwnd;
  bool vertical = bar == SB_VERT || (bar == SB_CTL && (GetWindowLongPtr(hwnd, GWL_STYLE) & SBS_VERT));
  if (target)
    SendMessage(target, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos),
                bar == SB_CTL ? reinterpret_cast<LPARAM>(hwnd) : 0);
}

// The part of the bar under a point given along the bar: 1 top arrow, 2 page up, 3 thumb,
// 4 page down, 5 bottom arrow, -1 none.
int part_at(const Geometry& g, int along) {
  // Each part includes its start but not its end: with a thumb from 92 to 108, 107 is the thumb
  // and 108 is page down. Without a thumb the track between the arrows belongs to no part.
  if (along < 0 || along >= g.length) return -1;
  if (along < g.arrow) return 1;
  if (along >= g.length - g.arrow) return 5;
  if (!g.thumb) return -1;
  if (along < g.thumb_top) return 2;
  if (along < g.thumb_bottom) return 3;
  return 4;
}

// The control keeps no scroll state itself. It lives in the SB_CTL entry of bars_of, so SBM_
// messages and direct calls to the scroll functions work on the same values.
class ScrollBarControl : public Control {
public:
  using Control::Control;
  LRESULT proc(UINT msg, WPARAM wp, LPARAM lp) override {
    switch (msg) {
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK: {
        if (style() & (SBS_SIZEGRIP | SBS_SIZEBOX)) break;
        POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        // track_scroll_bar takes screen coordinates, while the mouse message carries client ones.
        ClientToScreen(hwnd_, &p);
        track_scroll_bar(hwnd_, SB_CTL, p);
        return 0;
      }
      case WM_NCHITTEST:
        // A size grip answers as a window corner, and presses on it are left to DefWindowProc
        // instead of starting to scroll.
        if (style() & (SBS_SIZEGRIP | SBS_SIZEBOX)) return HTBOTTOMRIGHT;
        break;
      case WM_GETDLGCODE: return DLGC_WANTARROWS;
      case WM_KEYDOWN: {
        bool vertical = style() & SBS_VERT;
        int code = -1;
        switch (wp) {
          case VK_UP: code = vertical ? SB_LINEUP : -1; break;
          case VK_DOWN: code = vertical ? SB_LINEDOWN : -1; break;
          case VK_LEFT: code = vertical ? -1 : SB_LINELEFT; break;
          case VK_RIGHT: code = vertical ? -1 : SB_LINERIGHT; break;
          case VK_PRIOR: code = SB_PAGEUP; break;
          case VK_NEXT: code = SB_PAGEDOWN; break;
          case VK_HOME: code = SB_TOP; break;
          case VK_END: code = SB_BOTTOM; break;
          default: break;
        }
        if (code >= 0) {
          // Keys do not change the position here; the owner gets the request and sets the new
          // position itself. Arrow keys across the bar's direction leave code at -1 and send
          // nothing.
          send_scroll(hwnd_, SB_CTL, code, 0);
          send_scroll(hwnd_, SB_CTL, SB_ENDSCROLL, 0);
        }
        return 0;
      }
      case WM_ENABLE: InvalidateRect(hwnd_, nullptr, FALSE); return 0;
      case SBM_SETPOS: return SetScrollPos(hwnd_, SB_CTL, static_cast<int>(wp), static_cast<BOOL>(lp));
      case SBM_GETPOS: return GetScrollPos(hwnd_, SB_CTL);
      case SBM_SETRANGE:
      case SBM_SETRANGEREDRAW: {
        // Read before the range is set, since a smaller range may clamp the position.
        int old = GetScrollPos(hwnd_, SB_CTL);
        SetScrollRange(hwnd_, SB_CTL, static_cast<int>(wp), static_cast<int>(lp), msg == SBM_SETRANGEREDRAW);
        return old;
      }
      case SBM_GETRANGE:
        GetScrollRange(hwnd_, SB_CTL, reinterpret_cast<int*>(wp), reinterpret_cast<int*>(lp));
        return 0;
      case SBM_ENABLE_ARROWS: return EnableScrollBar(hwnd_, SB_CTL, static_cast<UINT>(wp));
      case SBM_SETSCROLLINFO:
        return SetScrollInfo(hwnd_, SB_CTL, reinterpret_cast<const SCROLLINFO*>(lp), static_cast<BOOL>(wp));
      case SBM_GETSCROLLINFO: return GetScrollInfo(hwnd_, SB_CTL, reinterpret_cast<SCROLLINFO*>(lp));
      case SBM_GETSCROLLBARINFO: return GetScrollBarInfo(hwnd_, OBJID_CLIENT, reinterpret_cast<SCROLLBARINFO*>(lp));
      // Claims the background as erased, because WM_PAINT fills the whole client area anyway.
      case WM_ERASEBKGND: return 1;
      case WM_PAINT: {
        PaintDc pdc(hwnd_, nullptr);
        RECT r;
        GetClientRect(hwnd_, &r);
        if (style() & (SBS_SIZEGRIP | SBS_SIZEBOX)) {
          fill(pdc.dc(), r, gdi::COLOR_BTNFACE);
          return 0;
        }
        // Works on a copy, so a disabled window is drawn grey without overwriting the stored arrow
        // bits.
        BarState b = bars_of(hwnd_).bar[SB_CTL];
        if (!IsWindowEnabled(hwnd_)) b.disabled = ESB_DISABLE_BOTH;
        paint_bar(pdc.dc(), r, style() & SBS_VERT, b);
        return 0;
      }
      default: break;
    }
    return DefWindowProc(hwnd_, msg, wp, lp);
  }
};

}  // namespace

// Runs its own message loop from the button press until release, Escape, loss of capture, WM_QUIT
// or the window's destruction. It never sets nPos: the owner must do so in answer to the scroll
// messages, or the thumb goes back when tracking ends.
void track_scroll_bar(HWND hwnd, int bar, POINT screen) {
  RECT r;
  bool vertical = false;
  if (!bar_rect(hwnd, bar, &r, &vertical)) return;
  RECT wr;
  GetWindowRect(hwnd, &wr);
  auto along = [&](POINT p) { return vertical ? p.y - wr.top - r.top : p.x - wr.left - r.left; };
  auto across_ok = [&](POINT p) {
    int a = vertical ? p.x - wr.left - r.left : p.y - wr.top - r.top;
    int thick = vertical ? r.right - r.left : r.bottom - r.top;
    // For a bar 16 thick, offsets from -32 to 47 across it are accepted.
    return a >= -thick * 2 && a < thick * 3;  // the thumb stays grabbed a little outside the bar
  };
  int length = vertical ? r.bottom - r.top : r.right - r.left;
  int thick = vertical ? r.right - r.left : r.bottom - r.top;
  BarState& b = bars_of(hwnd).bar[bar];
  if (b.disabled == ESB_DISABLE_BOTH) return;
  Geometry g = geometry(b, length, thick);
  int part = part_at(g, along(screen));
  if (part < 0) return;
  if (part == 1 && (b.disabled & ESB_DISABLE_LTUP)) return;
  if (part == 5 && (b.disabled & ESB_DISABLE_RTDN)) return;
  auto code_of = [](int p) { return p == 1 ? SB_LINEUP : p == 5 ? SB_LINEDOWN : p == 2 ? SB_PAGEUP : SB_PAGEDOWN; };
  // Where on the thumb it was gripped. Subtracting it during a drag keeps the thumb from jumping
  // its top edge to the pointer.
  int grab = along(screen) - g.thumb_top;
  b.tracking_part = part;
  // geometry switches to nTrackPos once the thumb is pressed, so an old value would make the thumb
  // jump.
  b.info.nTrackPos = b.info.nPos;
  redraw_bar(hwnd, bar);
  SetCapture(hwnd);
  if (part != 3) {
    // The first step goes out at once; the timer only adds the repeats.
    send_scroll(hwnd, bar, code_of(part), 0);
    SetTimer(hwnd, kRepeatTimer, kFirstRepeatMs, nullptr);
  }
  POINT last = screen;
  bool done = false;
  MSG m;
  while (!done && IsWindow(hwnd)) {
    if (!GetMessage(&m, nullptr, 0, 0)) {
      // The WM_QUIT taken out here is posted again so that the outer message loop ends too.
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    if (CallMsgFilter(&m, MSGF_SCROLLBAR)) continue;
    switch (m.message) {
      case WM_MOUSEMOVE:
      case WM_LBUTTONUP: {
        last = m.pt;
        if (part == 3) {
          // Fetched afresh for each message, because the owner may have changed range, page or
          // position in the meantime.
          BarState& cur = bars_of(hwnd).bar[bar];
          Geometry cg = geometry(cur, length, thick);
          // The free travel of the thumb, not the whole track: 168 less a thumb of 16 leaves 152.
          int track = length - 2 * cg.arrow - (cg.thumb_bottom - cg.thumb_top);
          int pos_range = cur.info.nMax - cur.info.nMin - std::max<int>(static_cast<int>(cur.info.nPage) - 1, 0);
          // The fallback when the pointer strays too far from the bar: the thumb returns to nPos,
          // and a release out there reports nPos.
          int pos = cur.info.nPos;
          // Adding half the travel rounds to the nearest position: 38 of 152 pixels over 90
          // positions gives (38 * 90 + 76) / 152 = 23.
          if (across_ok(last) && track > 0)
            pos = cur.info.nMin +
                  static_cast<int>(
                      (static_cast<long long>(std::clamp(along(last) - grab - cg.arrow, 0, track)) * pos_range +
                       track / 2) /
                      track);
          if (m.message == WM_MOUSEMOVE) {
            // Mouse moves that do not change the position send nothing.
            if (pos != cur.info.nTrackPos) {
              cur.info.nTrackPos = pos;
              redraw_bar(hwnd, bar);
              send_scroll(hwnd, bar, SB_THUMBTRACK, pos);
            }
          } else {
            cur.info.nTrackPos = pos;
            send_scroll(hwnd, bar, SB_THUMBPOSITION, pos);
          }
        }
        if (m.message == WM_LBUTTONUP) done = true;
        break;
      }
      case WM_TIMER:
        if (m.hwnd == hwnd && m.wParam == kRepeatTimer) {
          // Setting the same timer id again replaces the long first delay with the short one.
          SetTimer(hwnd, kRepeatTimer, kRepeatMs, nullptr);
          BarState& cur = bars_of(hwnd).bar[bar];
          Geometry cg = geometry(cur, length, thick);
          // Pages repeat only while the pointer stays over the same part (the thumb moves toward it).
          if (part_at(cg, along(last)) == part && across_ok(last)) send_scroll(hwnd, bar, code_of(part), 0);
          break;
        }
        DispatchMessage(&m);
        break;
      case WM_KEYDOWN:
        // Escape ends a drag without SB_THUMBPOSITION, so the owner gets just SB_ENDSCROLL. Other
        // key presses are swallowed.
        if (m.wParam == VK_ESCAPE) done = true;
        break;
      case WM_CAPTURECHANGED: DispatchMessage(&m); break;
      default:
        if (m.message >= WM_MOUSEMOVE && m.message <= WM_MBUTTONDBLCLK) break;  // other mouse input is eaten
        TranslateMessage(&m);
        DispatchMessage(&m);
        break;
    }
    // Capture is checked after each handled message, because a scroll handler may have given it to
    // another window.
    if (GetCapture() != hwnd) done = true;
  }
  // Nothing may be touched once the window is gone: bars_of would create a new entry for the dead
  // handle.
  if (!IsWindow(hwnd)) return;
  KillTimer(hwnd, kRepeatTimer);
  if (GetCapture() == hwnd) ReleaseCapture();
  // Reset before the redraw, so that the thumb is drawn from nPos again and no part looks pressed.
  bars_of(hwnd).bar[bar].tracking_part = -1;
  redraw_bar(hwnd, bar);
  send_scroll(hwnd, bar, SB_ENDSCROLL, 0);
}

void register_scroll_bar() {
  // With CS_DBLCLKS the second of two quick presses arrives as WM_LBUTTONDBLCLK, which the control
  // therefore treats as a press.
  detail::register_system_class("ScrollBar", class_proc<ScrollBarControl>, CS_DBLCLKS | CS_PARENTDC, nullptr);
}

void install_scroll_bars(NonClientExtensions& ext) {
  ext.paint_scroll_bars = [](HWND hwnd, HDC dc, const RECT* vbar, const RECT* hbar) {
    WindowBars& wb = bars_of(hwnd);
    // A null rectangle means that bar is not to be painted.
    if (vbar) paint_bar(dc, *vbar, true, wb.bar[SB_VERT]);
    if (hbar) paint_bar(dc, *hbar, false, wb.bar[SB_HORZ]);
  };
  // The handler already installed is kept and gets the requests not handled here, so install order
  // decides who sees a message first.
  auto previous = ext.nonclient_request;
  ext.nonclient_request = [previous](HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCLBUTTONDOWN && (wp == HTVSCROLL || wp == HTHSCROLL)) {
      track_scroll_bar(hwnd, wp == HTVSCROLL ? SB_VERT : SB_HORZ, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      return true;
    }
    return previous ? previous(hwnd, msg, wp, lp) : false;
  };
}

}  // namespace platform::win::controls

namespace platform::win {
using namespace controls;

// Range, page and position are applied in that order, as each is limited by the one before.
// Returns the position actually stored; 0 may also mean that the arguments were refused.
int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw) {
  if (!IsWindow(hwnd) || !info || bar < SB_HORZ || bar > SB_CTL || (bar == SB_CTL && !is_control(hwnd))) return 0;
  BarState& b = bars_of(hwnd).bar[bar];
  SCROLLINFO& si = b.info;
  if (info->fMask & SIF_RANGE) {
    si.nMin = info->nMin;
    // A maximum below the minimum becomes the minimum, a range of one position.
    si.nMax = std::max(info->nMin, info->nMax);
  }
  if (info->fMask & SIF_PAGE)
    si.nPage = std::min<UINT>(info->nPage, static_cast<UINT>(std::max(0, si.nMax - si.nMin + 1)));
  if (info->fMask & SIF_POS) si.nPos = info->nPos;
  // Clamped even when no position was given, since a new range or page can leave the old one out
  // of bounds: with 0 to 99 and page 10, 95 becomes 90.
  si.nPos = clamp_pos(si, si.nPos);
  if (info->fMask & (SIF_RANGE | SIF_PAGE)) update_visibility(hwnd, bar, info->fMask & SIF_DISABLENOSCROLL);
  if (redraw) redraw_bar(hwnd, bar);
  return si.nPos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info) {
  if (!IsWindow(hwnd) || !info || bar < SB_HORZ || bar > SB_CTL || (bar == SB_CTL && !is_control(hwnd))) return FALSE;
  const SCROLLINFO& si = bars_of(hwnd).bar[bar].info;
  // Only the fields named in fMask are written; the rest of the caller's structure stays as it
  // was.
  if (info->fMask & SIF_RANGE) info->nMin = si.nMin, info->nMax = si.nMax;
  if (info->fMask & SIF_PAGE) info->nPage = si.nPage;
  if (info->fMask & SIF_POS) info->nPos = si.nPos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = si.nTrackPos;
  return TRUE;
}

// Returns the position from before the call, not the one SetScrollInfo stores after clamping.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  SCROLLINFO si;
  si.fMask = SIF_POS;
  if (!GetScrollInfo(hwnd, bar, &si)) return 0;
  int old = si.nPos;
  si.nPos = pos;
  SetScrollInfo(hwnd, bar, &si, redraw);
  return old;
}

int GetScrollPos(HWND hwnd, int bar) {
  SCROLLINFO si;
  si.fMask = SIF_POS;
  return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw) {
  // Subtracted in 64 bits, as the difference can exceed an int: -2000000000 to 2000000000 spans
  // 4000000000 and is refused.
  if (static_cast<long long>(max) - min > 0x7FFFFFFF) return FALSE;
  SCROLLINFO si;
  si.fMask = SIF_RANGE;
  si.nMin = min;
  si.nMax = max;
  if (!IsWindow(hwnd)) return FALSE;
  SetScrollInfo(hwnd, bar, &si, redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max) {
  SCROLLINFO si;
  si.fMask = SIF_RANGE;
  if (!GetScrollInfo(hwnd, bar, &si)) return FALSE;
  if (min) *min = si.nMin;
  if (max) *max = si.nMax;
  return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  if (!IsWindow(hwnd)) return FALSE;
  if (bar == SB_CTL) {
    ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE);
    return TRUE;
  }
  // A value other than SB_VERT or SB_HORZ, such as SB_BOTH, means both bars of the window.
  DWORD bits = bar == SB_VERT ? WS_VSCROLL : bar == SB_HORZ ? WS_HSCROLL : (WS_VSCROLL | WS_HSCROLL);
  auto s = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
  DWORD n = show ? (s | bits) : (s & ~bits);
  // The frame is recalculated only if a style bit changes, so repeated calls from
  // update_visibility cost little.
  if (n != s) {
    SetWindowLongPtr(hwnd, GWL_STYLE, static_cast<LONG_PTR>(n));
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
  return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
  if (!IsWindow(hwnd) || bar > SB_BOTH) return FALSE;
  for (int b = 0; b < 3; ++b) {
    // SB_BOTH stands for the horizontal and vertical bars of the window and leaves the control's
    // entry alone.
    if (!(static_cast<int>(bar) == b || (bar == SB_BOTH && b != SB_CTL))) continue;
    // The bits are replaced, not added to, so passing 0 enables both arrows again.
    bars_of(hwnd).bar[b].disabled = arrows & ESB_DISABLE_BOTH;
    redraw_bar(hwnd, b);
  }
  return TRUE;
}

BOOL GetScrollBarInfo(HWND hwnd, LONG object, SCROLLBARINFO* info) {
  if (!IsWindow(hwnd) || !info) return FALSE;
  int bar = object == OBJID_VSCROLL   ? SB_VERT
            : object == OBJID_HSCROLL ? SB_HORZ
            : object == OBJID_CLIENT  ? SB_CTL
                                      : -1;
  if (bar < 0 || (bar == SB_CTL && !is_control(hwnd))) return FALSE;
  RECT r;
  bool vertical = false;
  bool present = bar_rect(hwnd, bar, &r, &vertical);
  auto style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
  // A window's bar counts as present only if its style bit is set and the frame layout gives it
  // room.
  if (bar != SB_CTL) present = present && (style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL));
  RECT wr;
  GetWindowRect(hwnd, &wr);
  for (auto& s : info->rgstate) s = 0;
  if (!present) {
    // An absent bar still answers where it would be, marked invisible.
    info->rcScrollBar = RECT{wr.left, wr.top, wr.left, wr.top};
    info->dxyLineButton = info->xyThumbTop = info->xyThumbBottom = 0;
    info->rgstate[0] = STATE_SYSTEM_INVISIBLE;
    return TRUE;
  }
  info->rcScrollBar = r;
  gdi::OffsetRect(&info->rcScrollBar, wr.left, wr.top);
  const BarState& b = bars_of(hwnd).bar[bar];
  int length = vertical ? r.bottom - r.top : r.right - r.left;
  int thick = vertical ? r.right - r.left : r.bottom - r.top;
  Geometry g = geometry(b, length, thick);
  // The thumb's edges are counted from the bar's start, while rcScrollBar is in screen
  // coordinates.
  info->dxyLineButton = g.arrow;
  info->xyThumbTop = g.thumb_top;
  info->xyThumbBottom = g.thumb_bottom;
  if (!g.thumb || !IsWindowEnabled(hwnd)) info->rgstate[0] |= STATE_SYSTEM_UNAVAILABLE;
  if (!g.thumb) info->rgstate[3] = STATE_SYSTEM_INVISIBLE;
  if (b.disabled & ESB_DISABLE_LTUP) info->rgstate[1] |= STATE_SYSTEM_UNAVAILABLE;
  if (b.disabled & ESB_DISABLE_RTDN) info->rgstate[5] |= STATE_SYSTEM_UNAVAILABLE;
  // rgstate[0] describes the whole bar and 1 to 5 the parts as part_at numbers them, so the
  // tracked part serves directly as the index.
  if (b.tracking_part > 0) info->rgstate[b.tracking_part] |= STATE_SYSTEM_PRESSED;
  return TRUE;
}

}  // namespace platform::win
