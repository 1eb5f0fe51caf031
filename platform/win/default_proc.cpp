// The default window procedure: frame layout and hit-testing, the plain default frame and caption,
// activation, the caption move and size loops, system commands, erasing, text and icons; and the
// fixed 96-dpi system profile.
#include <algorithm>
#include <cstring>

#include "core/clock.h"
#include "platform/win/window_internal.h"

namespace platform::win {
namespace detail {

// Fills the metrics on the first call and keeps them in the shared state, so later calls return
// the stored copy. The result is a reference into that state: a later SPI_SETNONCLIENTMETRICS
// changes what it shows, and a caller wanting a snapshot must copy it, as paint_default_frame does
// with the caption font.
const NONCLIENTMETRICS& nc_metrics() {
  auto& s = state();
  if (!s.nc_metrics_set) {
    NONCLIENTMETRICS m;
    m.iBorderWidth = 1;
    m.iScrollWidth = GetSystemMetrics(SM_CXVSCROLL);
    m.iScrollHeight = GetSystemMetrics(SM_CYHSCROLL);
    m.iCaptionWidth = GetSystemMetrics(SM_CXSIZE);
    m.iCaptionHeight = GetSystemMetrics(SM_CYSIZE);
    m.iSmCaptionWidth = GetSystemMetrics(SM_CXSMSIZE);
    m.iSmCaptionHeight = GetSystemMetrics(SM_CYSMSIZE);
    m.iMenuWidth = GetSystemMetrics(SM_CXMENUSIZE);
    m.iMenuHeight = GetSystemMetrics(SM_CYMENUSIZE);
    gdi::LOGFONT lf;
    // A negative height asks for the character height rather than the cell height. At 96 dpi 12
    // pixels is 9 points (9 * 96 / 72 = 12).
    lf.lfHeight = -12;
    lf.lfCharSet = gdi::GB2312_CHARSET;
    lf.lfFaceName = "宋体";
    // Copied before the weight is set below, so these four fonts keep the default weight and only
    // the caption font is bold.
    m.lfMenuFont = m.lfStatusFont = m.lfMessageFont = m.lfSmCaptionFont = lf;
    lf.lfWeight = gdi::FW_BOLD;
    m.lfCaptionFont = lf;
    s.nc_metrics = m;
    s.nc_metrics_set = true;
  }
  return s.nc_metrics;
}

// Carves the window rectangle from the outside in: border, caption, menu, edge, then scroll bars,
// with `in` holding what is left for the client. The order is the layout, so moving a step moves
// the parts. Coordinates start at the window's own top-left corner, and parts the window lacks
// keep their default rectangle. A 400x300 window with a sizing border and caption gets border 4,
// caption {4,4,396,23} and, with no menu, edge or scroll bars, client {4,23,396,296}. Painting,
// hit-testing and WM_NCCALCSIZE all use this one calculation, which keeps them in agreement.
FrameLayout compute_layout(DWORD style, DWORD ex_style, int width, int height, bool child, int menu_height) {
  FrameLayout l;
  l.window = {0, 0, width, height};
  int b = 0;
  // The widest frame wins when several styles are set. WS_CAPTION contains the WS_BORDER and
  // WS_DLGFRAME bits, so a captioned window without a sizing border takes the dialog frame of 3
  // pixels, not the single line.
  if (style & WS_THICKFRAME) b = GetSystemMetrics(SM_CXFRAME);
  else if ((style & WS_DLGFRAME) || (ex_style & WS_EX_DLGMODALFRAME)) b = GetSystemMetrics(SM_CXDLGFRAME);
  else if (style & WS_BORDER) b = GetSystemMetrics(SM_CXBORDER);
  l.border = b;
  RECT in{b, b, width - b, height - b};
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME. Comparing with the whole mask keeps a
  // window with just one of them from getting a caption.
  if ((style & WS_CAPTION) == WS_CAPTION) {
    bool tool = ex_style & WS_EX_TOOLWINDOW;
    int ch = GetSystemMetrics(tool ? SM_CYSMCAPTION : SM_CYCAPTION);
    l.caption = {in.left, in.top, in.right, in.top + ch};
    in.top += ch;
    // Buttons are placed from the right edge leftwards, with x as the right side of the next one.
    // In the 400-wide example ch is 19, so buttons are 16x15: close {378,6,394,21}, a gap of 2,
    // then maximise {360,6,376,21} and minimise {344,6,360,21} touching each other.
    int bh = ch - 4, bw = bh + 1;
    int y = l.caption.top + 2;
    int x = l.caption.right - 2;
    if (style & WS_SYSMENU) {
      l.close_button = {x - bw, y, x, y + bh};
      x -= bw + 2;
      // One of the two boxes is enough for both buttons to get a place. The one the style lacks is
      // drawn disabled by paint_default_frame and ignored by on_nc_lbutton_down.
      if (!tool && (style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX))) {
        l.max_button = {x - bw, y, x, y + bh};
        x -= bw;
        l.min_button = {x - bw, y, x, y + bh};
      }
      if (!tool) l.sys_button = {l.caption.left + 2, y, l.caption.left + 2 + bh, y + bh};
    }
  }
  // Children get no menu bar, whatever height is passed in.
  if (!child && menu_height > 0) {
    l.menu = {in.left, in.top, in.right, in.top + menu_height};
    in.top += menu_height;
  }
  if (ex_style & WS_EX_CLIENTEDGE) gdi::InflateRect(&in, -GetSystemMetrics(SM_CXEDGE), -GetSystemMetrics(SM_CYEDGE));
  else if (ex_style & WS_EX_STATICEDGE) gdi::InflateRect(&in, -1, -1);
  int sv = GetSystemMetrics(SM_CXVSCROLL), sh = GetSystemMetrics(SM_CYHSCROLL);
  bool vs = style & WS_VSCROLL, hs = style & WS_HSCROLL;
  bool left = ex_style & WS_EX_LEFTSCROLLBAR;
  // A scroll bar is dropped when the remaining width cannot hold it, which leaves its rectangle
  // empty. Painting and hit-testing take an empty rectangle as no bar.
  if (vs && in.right - in.left >= sv) {
    if (left) {
      // The vertical bar stops short by the height of the horizontal one, leaving the corner for
      // the size box. With both bars the 400x300 example gives vscroll {379,23,396,279}, hscroll
      // {4,279,379,296} and size box {379,279,396,296}.
      l.vscroll = {in.left, in.top, in.left + sv, in.bottom - (hs ? sh : 0)};
      in.left += sv;
    } else {
      l.vscroll = {in.right - sv, in.top, in.right, in.bottom - (hs ? sh : 0)};
      in.right -= sv;
    }
  }
  if (hs && in.bottom - in.top >= sh) {
    l.hscroll = {in.left, in.bottom - sh, in.right, in.bottom};
    in.bottom -= sh;
    if (vs && !gdi::IsRectEmpty(&l.vscroll))
      l.size_box = left ? RECT{l.vscroll.left, in.bottom, l.vscroll.right, in.bottom + sh}
                        : RECT{l.vscroll.left, in.bottom, l.vscroll.right, in.bottom + sh};
  }
  // A window smaller than its frame would give a client rectangle with negative width or height.
  // It is raised to zero size here, so right >= left and bottom >= top hold for callers.
  in.right = std::max(in.right, in.left);
  in.bottom = std::max(in.bottom, in.top);
  l.client = in;
  return l;
}

namespace {

// Computes the layout afresh from the current style and size on each call. Nothing is cached, so a
// style change shows at the next paint or hit-test.
FrameLayout layout_of(Window* w) {
  int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
  return compute_layout(w->style, w->ex_style, width, height, w->parent != nullptr, menu_height_of(w, width));
}

void fill(HDC dc, RECT r, int sys_color) { gdi::FillRect(dc, &r, gdi::GetSysColorBrush(sys_color)); }

}  // namespace

void draw_button_glyph(HDC dc, const RECT& r, int kind, bool enabled) {
  // kind: 0 close, 1 minimise, 2 maximise, 3 restore.
  RECT box = r;
  fill(dc, box, gdi::COLOR_BTNFACE);
  gdi::DrawEdge(dc, &box, gdi::EDGE_RAISED, gdi::BF_RECT);
  HBRUSH ink = gdi::GetSysColorBrush(enabled ? gdi::COLOR_BTNTEXT : gdi::COLOR_GRAYTEXT);
  int w = r.right - r.left, h = r.bottom - r.top;
  int cx = r.left + w / 2, cy = r.top + h / 2;
  // Half the size of the glyph, never under 3 pixels. A normal 16x15 button gives 15 / 2 - 2 = 5,
  // and the 12x11 button of a tool window gives 11 / 2 - 2 = 3.
  int g = std::max(3, std::min(w, h) / 2 - 2);
  switch (kind) {
    case 0:
      // Each row gets one 2x1 block on either diagonal. The blocks overlap from row to row, so the
      // cross has no gaps; with g = 5 it is 11 rows high.
      for (int i = -g; i <= g; ++i) {
        RECT p1{cx + i - 1, cy + i, cx + i + 1, cy + i + 1};
        RECT p2{cx + i - 1, cy - i, cx + i + 1, cy - i + 1};
        gdi::FillRect(dc, &p1, ink);
        gdi::FillRect(dc, &p2, ink);
      }
      break;
    case 1: {
      RECT bar{cx - g, cy + g - 1, cx + g - 1, cy + g + 1};
      gdi::FillRect(dc, &bar, ink);
      break;
    }
    case 2: {
      RECT f{cx - g, cy - g, cx + g, cy + g};
      gdi::FrameRect(dc, &f, ink);
      // A second row of ink along the top edge, so the outline reads as a window with a title bar.
      RECT top{f.left, f.top, f.right, f.top + 2};
      gdi::FillRect(dc, &top, ink);
      break;
    }
    default: {
      RECT back{cx - g + 2, cy - g, cx + g, cy + g - 2};
      RECT front{cx - g, cy - g + 2, cx + g - 2, cy + g};
      gdi::FrameRect(dc, &back, ink);
      // The front outline's inside is filled with the button colour first, to hide the part of the
      // back outline that lies behind it.
      fill(dc, {front.left, front.top, front.right, front.bottom}, gdi::COLOR_BTNFACE);
      gdi::FrameRect(dc, &front, ink);
      break;
    }
  }
}

namespace {

// Hit-test of the default frame; `p` in window coordinates.
int hit_test(Window* w, POINT p) {
  RECT wr = window_rect_local(w);
  if (!gdi::PtInRect(&wr, p)) return HTNOWHERE;
  // The region is in the same window coordinates as p. Points cut away by it count as outside the
  // window, even within its rectangle.
  if (w->region) {
    const gdi::Region* reg = gdi::GetRegion(w->region);
    if (reg && !reg->contains(p.x, p.y)) return HTNOWHERE;
  }
  // The window's own client rectangle is tested before the computed layout, so where the two
  // differ the client wins.
  RECT cl = client_rect_local(w);
  if (gdi::PtInRect(&cl, p)) return HTCLIENT;
  // A minimised top-level window is caption all over outside its client area, so it can be dragged
  // by any part and its buttons are not looked at.
  if (!w->parent && (w->style & WS_MINIMIZE)) return HTCAPTION;
  FrameLayout l = layout_of(w);
  RECT inner = wr;
  gdi::InflateRect(&inner, -l.border, -l.border);
  if (!gdi::PtInRect(&inner, p)) {
    if (!(w->style & WS_THICKFRAME)) return HTBORDER;
    // The corner zones reach further along the edges than the border is thick: 18 + 4 = 22 pixels
    // with a sizing border. At x = 15 on the top edge the answer is HTTOPLEFT, at x = 30 it is
    // HTTOP.
    int corner = GetSystemMetrics(SM_CYSIZE) + l.border;
    bool left = p.x < corner, right = p.x >= wr.right - corner;
    bool top = p.y < corner, bottom = p.y >= wr.bottom - corner;
    if (p.y < l.border) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
    if (p.y >= wr.bottom - l.border) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
    if (p.x < l.border) return top ? HTTOPLEFT : bottom ? HTBOTTOMLEFT : HTLEFT;
    return top ? HTTOPRIGHT : bottom ? HTBOTTOMRIGHT : HTRIGHT;
  }
  // PtInRect finds no point in an empty rectangle, so buttons and bars the layout left out need no
  // separate test here or below. The gaps between buttons fall through to HTCAPTION.
  if (gdi::PtInRect(&l.caption, p)) {
    if (gdi::PtInRect(&l.sys_button, p)) return HTSYSMENU;
    if (gdi::PtInRect(&l.close_button, p)) return HTCLOSE;
    if (gdi::PtInRect(&l.max_button, p)) return HTMAXBUTTON;
    if (gdi::PtInRect(&l.min_button, p)) return HTMINBUTTON;
    return HTCAPTION;
  }
  if (gdi::PtInRect(&l.menu, p)) return HTMENU;
  if (gdi::PtInRect(&l.vscroll, p)) return HTVSCROLL;
  if (gdi::PtInRect(&l.hscroll, p)) return HTHSCROLL;
  // Under a sizing border the box between the scroll bars works as the bottom-right corner, so
  // pressing it starts a resize.
  if (gdi::PtInRect(&l.size_box, p)) return (w->style & WS_THICKFRAME) ? HTBOTTOMRIGHT : HTSIZE;
  // The parts of a frame the program draws itself are its own to name.
  return w->own_frame ? HTNOWHERE : HTBORDER;
}

// The modal loop of a caption drag or a border resize; ends on button-up, Escape or lost capture.
void move_size_loop(Window* w, UINT sc, POINT start) {
  HWND hwnd = w->handle;
  // The low four bits of the command carry the detail: HTCAPTION for a mouse move, or a WMSZ_ edge
  // code for a resize, as put together in on_nc_lbutton_down.
  int hit = static_cast<int>(sc & 0x0F);
  bool moving = (sc & 0xFFF0) == SC_MOVE;
  if (moving && hit == 0) return;  // keyboard moving is not offered
  if (w->style & WS_MAXIMIZE) return;
  RECT orig;
  GetWindowRect(hwnd, &orig);
  // SetWindowPos takes a child's position relative to its parent, so the start rectangle is
  // converted. The drag distance is the same in both systems and needs no conversion.
  if (w->parent) MapWindowPoints(nullptr, w->parent->handle, reinterpret_cast<POINT*>(&orig), 2);
  // The hook is asked before the capture is taken and before WM_ENTERSIZEMOVE, so a refusal leaves
  // nothing to undo.
  if (call_hooks(WH_CBT, HCBT_MOVESIZE, reinterpret_cast<WPARAM>(hwnd), reinterpret_cast<LPARAM>(&orig)) != 0) return;
  SetCapture(hwnd);
  SendMessage(hwnd, WM_ENTERSIZEMOVE, 0, 0);
  int edge = moving ? 0 : hit;  // WMSZ_ code
  // The limits are read once, before the loop. From here on the loop works with hwnd, not w,
  // because a message handler may destroy the window.
  MINMAXINFO mmi = min_max_info(w);
  bool done = false;
  MSG m;
  // Each pass checks the window and the capture again, since the dispatched messages can end
  // either. on_cancel_mode stops a drag this way, by releasing the capture.
  while (!done && IsWindow(hwnd) && GetCapture() == hwnd) {
    if (!GetMessage(&m, nullptr, 0, 0)) {
      // GetMessage took WM_QUIT from the queue. It is posted again so that the outer message loop
      // sees it too and the program ends.
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    if (CallMsgFilter(&m, MSGF_USER)) continue;
    switch (m.message) {
      case WM_MOUSEMOVE:
      case WM_LBUTTONUP: {
        // The distance is measured from the press and applied to the original rectangle, not to
        // the last one. Rounding or a handler's changes in one step therefore do not add up over
        // the drag.
        int dx = m.pt.x - start.x, dy = m.pt.y - start.y;
        RECT r = orig;
        if (moving) {
          gdi::OffsetRect(&r, dx, dy);
          SendMessage(hwnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(&r));
        } else {
          if (edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT) r.left += dx;
          if (edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT) r.right += dx;
          if (edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT) r.top += dy;
          if (edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT) r.bottom += dy;
          int minw = mmi.ptMinTrackSize.x, minh = mmi.ptMinTrackSize.y;
          // Under the minimum size the dragged edge gives way and the opposite one stays put. With
          // left 100, right 300 and a minimum of 112, dragging the left edge by 150 gives left
          // 250, which is put back to 300 - 112 = 188.
          if (r.right - r.left < minw) {
            if (r.left != orig.left) r.left = r.right - minw;
            else r.right = r.left + minw;
          }
          if (r.bottom - r.top < minh) {
            if (r.top != orig.top) r.top = r.bottom - minh;
            else r.bottom = r.top + minh;
          }
          // Sent after the minimum is applied and before the window is placed, so the program may
          // adjust the rectangle through the pointer.
          SendMessage(hwnd, WM_SIZING, static_cast<WPARAM>(edge), reinterpret_cast<LPARAM>(&r));
        }
        // A move passes SWP_NOSIZE, so only the position that a WM_MOVING handler leaves in the
        // rectangle counts.
        SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE | (moving ? static_cast<UINT>(SWP_NOSIZE) : 0u));
        // Tested after the placement above, so the release point itself is the final position.
        if (m.message == WM_LBUTTONUP) done = true;
        break;
      }
      case WM_KEYDOWN:
        if (m.wParam == VK_ESCAPE) {
          SetWindowPos(hwnd, nullptr, orig.left, orig.top, orig.right - orig.left, orig.bottom - orig.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
          done = true;
        } else if (m.wParam == VK_RETURN) {
          // Return ends the loop where the window stands; Escape above puts the original rectangle
          // back.
          done = true;
        }
        break;
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_RBUTTONUP:
      case WM_KEYUP:
      case WM_CHAR: break;  // swallowed while the loop runs
      // Other messages are dispatched as usual, so windows go on painting and timers go on running
      // during the drag.
      default: TranslateMessage(&m); DispatchMessage(&m);
    }
  }
  if (GetCapture() == hwnd) ReleaseCapture();
  // Pairs with WM_ENTERSIZEMOVE on each way out of the loop, unless the window is gone.
  if (IsWindow(hwnd)) SendMessage(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

// Pressing a caption button: the command comes only when the button is released over it.
void track_caption_button(Window* w, int hit) {
  HWND hwnd = w->handle;
  SetCapture(hwnd);
  MSG m;
  // Stays false when the loop ends by lost capture, WM_QUIT or destruction, so none of these
  // triggers the command.
  bool released_over = false;
  while (IsWindow(hwnd) && GetCapture() == hwnd) {
    if (!GetMessage(&m, nullptr, 0, 0)) {
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    if (m.message == WM_LBUTTONUP) {
      // The window is looked up anew because messages dispatched in the loop may have destroyed
      // it. Its screen position is read now as well, since it may have moved since the press.
      Window* again = get(hwnd);
      if (again) {
        POINT o = screen_origin(again);
        released_over = hit_test(again, {m.pt.x - o.x, m.pt.y - o.y}) == hit;
      }
      break;
    }
    // Mouse moves and further presses are dropped while the button is held, so the program does
    // not see them.
    if (m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONDOWN) continue;
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  if (GetCapture() == hwnd) ReleaseCapture();
  if (!released_over || !IsWindow(hwnd)) return;
  // The maximise button serves for both directions: on a maximised window it asks for SC_RESTORE.
  UINT sc = hit == HTCLOSE ? SC_CLOSE : hit == HTMINBUTTON ? SC_MINIMIZE : (IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE);
  SendMessage(hwnd, WM_SYSCOMMAND, sc, MAKELPARAM(m.pt.x, m.pt.y));
}

// Hands what the default frame leaves to others (menus, scroll bars, context menus) to the extensions.
bool ext_request(Window* w, UINT msg, WPARAM wp, LPARAM lp) {
  auto& s = state();
  // Answers false when no extension is installed, so callers need no test of their own.
  return s.ext.nonclient_request && s.ext.nonclient_request(w->handle, msg, wp, lp);
}

// WM_SYSCOMMAND: move, size, minimise, maximise, restore and close; the menus go to the extensions.
LRESULT on_sys_command(Window* w, WPARAM wp, LPARAM lp) {
  HWND hwnd = w->handle;
  // A nonzero answer from the hook cancels the command. The hook may also have destroyed the
  // window, hence the lookup on the next line before w is used again.
  if (call_hooks(WH_CBT, HCBT_SYSCOMMAND, wp, lp) != 0) return 0;
  if (!get(hwnd)) return 0;
  // The low four bits hold a hit or edge code and are masked off to compare commands.
  // move_size_loop gets the full wp because it needs them.
  UINT sc = static_cast<UINT>(wp) & 0xFFF0;
  // A window without a sizing border or a maximise box cannot be sized or maximised by the user.
  if ((sc == SC_SIZE && !(w->style & WS_THICKFRAME)) || (sc == SC_MAXIMIZE && !(w->style & WS_MAXIMIZEBOX))) return 0;
  switch (sc) {
    case SC_MOVE:
    case SC_SIZE: {
      POINT start{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      move_size_loop(w, static_cast<UINT>(wp), start);
      return 0;
    }
    case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); return 0;
    case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); return 0;
    case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); return 0;
    case SC_CLOSE:
      // A class with CS_NOCLOSE cannot be closed by command, whether it comes from the button, the
      // system-menu box or Alt+F4. Its close button is drawn disabled to match.
      if (w->cls->style & CS_NOCLOSE) return 0;
      SendMessage(hwnd, WM_CLOSE, 0, 0);
      return 0;
    case SC_KEYMENU:
    case SC_MOUSEMENU: ext_request(w, WM_SYSCOMMAND, wp, lp); return 0;
    default: return 0;
  }
}

// ICON_SMALL and ICON_BIG answer only what was set on the window, possibly null. Any other kind,
// ICON_SMALL2 among them, falls back from the window's small icon to its big one, then to the
// class's small and normal icons.
HICON icon_of(Window* w, int kind) {
  switch (kind) {
    case ICON_SMALL: return w->icon_small;
    case ICON_BIG: return w->icon_big;
    default:
      if (w->icon_small) return w->icon_small;
      if (w->icon_big) return w->icon_big;
      return w->cls->icon_small ? w->cls->icon_small : w->cls->icon;
  }
}

void print_window(Window* w, HDC dc, LPARAM flags) {
  constexpr LPARAM PRF_NONCLIENT = 0x2, PRF_CLIENT = 0x4, PRF_ERASEBKGND = 0x8;
  HWND hwnd = w->handle;
  if (flags & PRF_NONCLIENT) paint_default_frame(w, dc);
  // Painting the frame can call extensions, which may destroy the window, so it is looked up again
  // before w is read.
  if (!get(hwnd)) return;
  RECT cl = client_rect_local(w);
  int saved = gdi::SaveDC(dc);
  // Shifts the origin so that the program draws in client coordinates, as in WM_PAINT. The clip
  // after it is given in those shifted coordinates, so it starts at 0,0, and it keeps the drawing
  // off the frame.
  gdi::OffsetViewportOrgEx(dc, cl.left, cl.top, nullptr);
  gdi::IntersectClipRect(dc, 0, 0, cl.right - cl.left, cl.bottom - cl.top);
  if (flags & PRF_ERASEBKGND) send(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  if ((flags & PRF_CLIENT) && get(hwnd)) send(w, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), flags);
  gdi::RestoreDC(dc, saved);
}

}  // namespace

// Paints from the back to the front: the border fill covers the whole window rectangle, and
// caption, menu, edges and scroll bars go over it, so the order matters. SaveDC and RestoreDC
// bracket the work, so the caller's clip, colours and font come back.
void paint_default_frame(Window* w, HDC dc) {
  auto& s = state();
  FrameLayout l = layout_of(w);
  RECT wr = l.window;
  bool active = w->nc_active;
  int saved = gdi::SaveDC(dc);
  RECT cl = client_rect_local(w);
  // Keeps the fills below, which cover the whole window rectangle, out of the client area. Without
  // it each frame repaint would wipe what the program drew.
  gdi::ExcludeClipRect(dc, cl.left, cl.top, cl.right, cl.bottom);
  if (l.border > 0) {
    RECT r = wr;
    if (w->style & WS_THICKFRAME) {
      fill(dc, r, active ? gdi::COLOR_ACTIVEBORDER : gdi::COLOR_INACTIVEBORDER);
      gdi::DrawEdge(dc, &r, gdi::EDGE_RAISED, gdi::BF_RECT);
    } else if (l.border > 1) {
      fill(dc, r, gdi::COLOR_BTNFACE);
      gdi::DrawEdge(dc, &r, gdi::EDGE_RAISED, gdi::BF_RECT);
    } else {
      gdi::FrameRect(dc, &r, gdi::GetSysColorBrush(gdi::COLOR_WINDOWFRAME));
    }
  }
  if (!gdi::IsRectEmpty(&l.caption)) {
    fill(dc, l.caption, active ? gdi::COLOR_ACTIVECAPTION : gdi::COLOR_INACTIVECAPTION);
    RECT text = l.caption;
    text.left += 4;
    if (!gdi::IsRectEmpty(&l.sys_button)) {
      HICON icon = icon_of(w, ICON_SMALL2);
      int sz = l.sys_button.bottom - l.sys_button.top;
      if (icon) gdi::DrawIconEx(dc, l.sys_button.left, l.sys_button.top, icon, sz, sz, 0, nullptr, gdi::DI_NORMAL);
      text.left = l.sys_button.right + 3;
    }
    // The text must end before the leftmost button: minimise when it has a place, otherwise close.
    // A right side of 0 marks a button the layout left out. In the 400-wide example the text runs
    // from 21 + 3 = 24 to 344 - 2 = 342.
    RECT first = l.min_button.right ? l.min_button : l.close_button;
    if (first.right) text.right = first.left - 2;
    gdi::LOGFONT lf = nc_metrics().lfCaptionFont;
    HFONT font = gdi::CreateFontIndirect(&lf);
    HFONT old_font = static_cast<HFONT>(gdi::SelectObject(dc, font));
    gdi::SetBkMode(dc, gdi::TRANSPARENT);
    gdi::SetTextColor(dc, gdi::GetSysColor(active ? gdi::COLOR_CAPTIONTEXT : gdi::COLOR_INACTIVECAPTIONTEXT));
    gdi::DrawText(dc, w->text, &text, gdi::DT_SINGLELINE | gdi::DT_VCENTER | gdi::DT_NOPREFIX | gdi::DT_END_ELLIPSIS);
    // The font must be out of the DC before it is deleted, so the old one goes back first.
    gdi::SelectObject(dc, old_font);
    gdi::DeleteObject(font);
    if (l.close_button.right) draw_button_glyph(dc, l.close_button, 0, !(w->cls->style & CS_NOCLOSE));
    if (l.min_button.right)
      draw_button_glyph(dc, l.min_button, (w->style & WS_MINIMIZE) ? 3 : 1, (w->style & WS_MINIMIZEBOX) != 0);
    if (l.max_button.right)
      draw_button_glyph(dc, l.max_button, (w->style & WS_MAXIMIZE) ? 3 : 2, (w->style & WS_MAXIMIZEBOX) != 0);
  }
  if (!gdi::IsRectEmpty(&l.menu)) {
    if (s.ext.paint_menu_bar) s.ext.paint_menu_bar(w->handle, dc, l.menu);
    else fill(dc, l.menu, gdi::COLOR_MENU);
  }
  if (w->ex_style & WS_EX_CLIENTEDGE) {
    // The layout took the edge off before the scroll bars, while this one is drawn just around the
    // client rectangle.
    RECT e = l.client;
    gdi::InflateRect(&e, GetSystemMetrics(SM_CXEDGE), GetSystemMetrics(SM_CYEDGE));
    gdi::DrawEdge(dc, &e, gdi::EDGE_SUNKEN, gdi::BF_RECT);
  } else if (w->ex_style & WS_EX_STATICEDGE) {
    RECT e = l.client;
    gdi::InflateRect(&e, 1, 1);
    gdi::DrawEdge(dc, &e, gdi::BDR_SUNKENOUTER, gdi::BF_RECT);
  }
  const RECT* vb = gdi::IsRectEmpty(&l.vscroll) ? nullptr : &l.vscroll;
  const RECT* hb = gdi::IsRectEmpty(&l.hscroll) ? nullptr : &l.hscroll;
  if (vb || hb) {
    // The extension gets both bars in one call, with null for one that is absent. Without an
    // extension they are plain filled strips.
    if (s.ext.paint_scroll_bars) s.ext.paint_scroll_bars(w->handle, dc, vb, hb);
    else {
      if (vb) fill(dc, *vb, gdi::COLOR_SCROLLBAR);
      if (hb) fill(dc, *hb, gdi::COLOR_SCROLLBAR);
    }
    if (!gdi::IsRectEmpty(&l.size_box)) fill(dc, l.size_box, gdi::COLOR_BTNFACE);
  }
  gdi::RestoreDC(dc, saved);
}

}  // namespace detail

using namespace detail;

// An unknown handle gives an empty layout rather than an error.
FrameLayout GetFrameLayout(HWND hwnd) {
  Window* w = get(hwnd);
  return w ? layout_of(w) : FrameLayout{};
}

// Replaces the whole set, so members left empty in the new one go back to the plain default
// behaviour.
void SetNonClientExtensions(NonClientExtensions ext) { state().ext = std::move(ext); }

// Constant except for the screen-based values, which follow the display's current size.
// compute_layout builds on these numbers, so changing one shifts the frame and client area of the
// windows laid out with it. An unlisted index gives 0, which a caller cannot tell from a real
// zero.
int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXVIRTUALSCREEN:
    case SM_CXMAXIMIZED: return display().screen_size().cx + (index == SM_CXMAXIMIZED ? 8 : 0);
    case SM_CYSCREEN:
    case SM_CYFULLSCREEN:
    case SM_CYVIRTUALSCREEN:
    case SM_CYMAXIMIZED: return display().screen_size().cy + (index == SM_CYMAXIMIZED ? 8 : 0);
    case SM_CXMAXTRACK: return display().screen_size().cx + 12;
    case SM_CYMAXTRACK: return display().screen_size().cy + 12;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return 17;
    case SM_CYCAPTION: return 19;
    case SM_CYSMCAPTION: return 15;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CYMENU:
    case SM_CYMENUSIZE: return 19;
    case SM_CXMENUSIZE: return 18;
    case SM_CXSIZE:
    case SM_CYSIZE: return 18;
    case SM_CXSMSIZE:
    case SM_CYSMSIZE: return 12;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CXMINTRACK: return 112;
    case SM_CYMINTRACK: return 27;
    case SM_CXMINIMIZED: return 160;
    case SM_CYMINIMIZED: return 19 + 2 * 4;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG: return 4;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK: return 13;
    case SM_CXICONSPACING:
    case SM_CYICONSPACING: return 75;
    case SM_MOUSEWHEELPRESENT:
    case SM_CMONITORS: return 1;
    default: return 0;
  }
}

BOOL SystemParametersInfo(UINT action, UINT, void* data, UINT) {
  constexpr UINT SPI_SETNONCLIENTMETRICS = 0x002A;
  auto& s = state();
  switch (action) {
    case SPI_GETNONCLIENTMETRICS: {
      auto* m = static_cast<NONCLIENTMETRICS*>(data);
      if (!m) return FALSE;
      // The structure's size field belongs to the caller, so it is kept across the copy that
      // overwrites everything.
      UINT size = m->cbSize;
      *m = nc_metrics();
      m->cbSize = size;
      return TRUE;
    }
    case SPI_SETNONCLIENTMETRICS: {
      auto* m = static_cast<const NONCLIENTMETRICS*>(data);
      if (!m) return FALSE;
      // Called for its side effect: it marks the metrics as set. Otherwise the first later read
      // would fill in the defaults over the values stored here.
      nc_metrics();
      s.nc_metrics = *m;
      return TRUE;
    }
    case SPI_GETWORKAREA: {
      auto* r = static_cast<RECT*>(data);
      if (!r) return FALSE;
      // The work area is the full screen; no space is kept back for a task bar.
      SIZE sz = display().screen_size();
      *r = {0, 0, sz.cx, sz.cy};
      return TRUE;
    }
    case SPI_GETMOUSEHOVERTIME:
      if (!data) return FALSE;
      *static_cast<UINT*>(data) = 400;
      return TRUE;
    case SPI_GETWHEELSCROLLLINES:
      if (!data) return FALSE;
      *static_cast<UINT*>(data) = 3;
      return TRUE;
    default: return FALSE;
  }
}

// Major 6, minor 1, build 7601 in the high word (the high bit clear: an NT platform).
DWORD GetVersion() { return 0x1DB10106; }

namespace {

// WM_NCCREATE: the window's text from its creation parameters.
LRESULT on_nc_create(Window* w, LPARAM lp) {
  auto* cs = reinterpret_cast<const CREATESTRUCT*>(lp);
  if (cs && cs->lpszName) w->text = cs->lpszName;
  // FALSE here would make window creation fail.
  return TRUE;
}

// WM_NCCALCSIZE: the client rectangle that the default frame leaves of the proposed window rectangle.
LRESULT on_nc_calc_size(Window* w, LPARAM lp) {
  RECT* r = reinterpret_cast<RECT*>(lp);  // also rgrc[0] of NCCALCSIZE_PARAMS
  if (!r) return 0;
  RECT win = *r;
  FrameLayout l = compute_layout(w->style, w->ex_style, win.right - win.left, win.bottom - win.top,
                                 w->parent != nullptr, menu_height_of(w, win.right - win.left));
  *r = l.client;
  // The layout counts from 0,0, so the result is moved to the proposed position. For the 400x300
  // example, {100,50,500,350} gives client {104,73,496,346}.
  gdi::OffsetRect(r, win.left, win.top);
  return 0;
}

// WM_NCHITTEST: the part of the default frame under a point on the screen.
LRESULT on_nc_hit_test(Window* w, LPARAM lp) {
  POINT o = screen_origin(w);
  return hit_test(w, {GET_X_LPARAM(lp) - o.x, GET_Y_LPARAM(lp) - o.y});
}

// The default frame drawn at once through a window DC.
void repaint_frame(Window* w) {
  HWND hwnd = w->handle;
  HDC dc = GetDCEx(hwnd, nullptr, DCX_WINDOW | DCX_USESTYLE);
  if (dc) {
    paint_default_frame(w, dc);
    ReleaseDC(hwnd, dc);
  }
}

// WM_NCACTIVATE: the frame takes the active or inactive colours.
LRESULT on_nc_activate(Window* w, WPARAM wp) {
  // Stored even when the window is hidden, so the next paint uses the right colours. A visible one
  // is repainted at once rather than invalidated.
  w->nc_active = wp != 0;
  if (is_visible(w)) repaint_frame(w);
  return TRUE;
}

// WM_ACTIVATE: an activated window that is not minimised takes the focus.
LRESULT on_activate(Window* w, WPARAM wp) {
  if (LOWORD(wp) != WA_INACTIVE && !(w->style & WS_MINIMIZE)) SetFocus(w->handle);
  return 0;
}

// WM_MOUSEACTIVATE: a child asks its parent first.
LRESULT on_mouse_activate(Window* w, WPARAM wp, LPARAM lp) {
  if (w->parent) {
    LRESULT r = send(w->parent, WM_MOUSEACTIVATE, wp, lp);
    // A nonzero answer from the parent decides; zero leaves it to the default below.
    if (r) return r;
  }
  return MA_ACTIVATE;
}

// WM_SETCURSOR: the parent first, then the class cursor inside and the sizing arrows on the borders.
LRESULT on_set_cursor(Window* w, WPARAM wp, LPARAM lp) {
  HWND hwnd = w->handle;
  // A parent that handles the message ends it here with TRUE. One that comes to this same default
  // sees another window's handle in wp and answers FALSE, so the child carries on with its own
  // cursor.
  if (w->parent && send(w->parent, WM_SETCURSOR, wp, lp)) return TRUE;
  // Asked on behalf of a child, a window leaves the shape to the child's own class.
  if (reinterpret_cast<HWND>(wp) != hwnd) return FALSE;
  // The cast to short keeps the sign: HTERROR is -2 and would otherwise read as 65534 and miss its
  // case.
  const int hit = static_cast<short>(LOWORD(lp));
  int shape = IDC_ARROW;
  switch (hit) {
    case HTCLIENT:
      // The class cursor; a class without one leaves the pointer as it is.
      if (!w->cls->cursor) return FALSE;
      SetCursor(w->cls->cursor);
      return TRUE;
    case HTERROR:
    case HTNOWHERE: return FALSE;
    case HTLEFT:
    case HTRIGHT: shape = IDC_SIZEWE; break;
    case HTTOP:
    case HTBOTTOM: shape = IDC_SIZENS; break;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
    case HTGROWBOX: shape = IDC_SIZENWSE; break;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: shape = IDC_SIZENESW; break;
    default: break;
  }
  SetCursor(LoadCursor(nullptr, shape));
  return TRUE;
}

// WM_WINDOWPOSCHANGING: a sizable top-level window keeps within its tracking sizes.
LRESULT on_window_pos_changing(Window* w, LPARAM lp) {
  auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
  if (pos && !(pos->flags & SWP_NOSIZE) && !w->parent && (w->style & (WS_THICKFRAME)) &&
      !(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) {
    MINMAXINFO mmi = min_max_info(w);
    // std::clamp needs a lower bound no greater than the upper one. Should the maximum be below
    // the minimum, std::max raises it, so the minimum wins: limits of 112 and 100 both become 112.
    pos->cx = std::clamp<int>(pos->cx, mmi.ptMinTrackSize.x, std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
    pos->cy = std::clamp<int>(pos->cy, mmi.ptMinTrackSize.y, std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
  }
  return 0;
}

// WM_WINDOWPOSCHANGED: WM_MOVE and WM_SIZE for what changed of the client area.
LRESULT on_window_pos_changed(Window* w, LPARAM lp) {
  HWND hwnd = w->handle;
  auto* pos = reinterpret_cast<const WINDOWPOS*>(lp);
  if (!pos) return 0;
  UINT flags = pos->flags;
  if (!(flags & SWP_NOCLIENTMOVE)) send(w, WM_MOVE, 0, MAKELPARAM(w->client.left, w->client.top));
  // The WM_MOVE handler may have destroyed the window, so it is looked up again before its style
  // and client rectangle are read.
  if (!(flags & SWP_NOCLIENTSIZE) && get(hwnd)) {
    WPARAM type = (w->style & WS_MINIMIZE) ? SIZE_MINIMIZED : (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
    send(w, WM_SIZE, type, MAKELPARAM(w->client.right - w->client.left, w->client.bottom - w->client.top));
  }
  return 0;
}

// WM_SETTEXT: the text, and the caption that shows it redrawn.
LRESULT on_set_text(Window* w, LPARAM lp) {
  HWND hwnd = w->handle;
  // A null pointer clears the text.
  w->text = lp ? reinterpret_cast<const char*>(lp) : "";
  if (w->ex_style & WS_EX_MDICHILD) mdi_child_text_changed(w);
  // A window manager's title bar shows the text too.
  if (!w->parent && state().display) state().display->window_changed(hwnd);
  if ((w->style & WS_CAPTION) == WS_CAPTION && is_visible(w)) {
    w->need_ncpaint = true;
    RECT wr = window_rect_local(w);
    RECT cl = client_rect_local(w);
    // Window minus client leaves just the frame, so a new title does not make the program repaint
    // its content.
    invalidate(w, gdi::Region(wr) - gdi::Region(cl), RDW_INVALIDATE | RDW_FRAME | RDW_NOCHILDREN);
  }
  return TRUE;
}

// WM_GETTEXT: as much of the text as the buffer holds, with its terminating zero.
LRESULT on_get_text(Window* w, WPARAM wp, LPARAM lp) {
  auto* buf = reinterpret_cast<char*>(lp);
  if (!buf || wp == 0) return 0;
  // wp counts the terminating zero, so at most wp - 1 bytes of text fit. When the cut falls on a
  // continuation byte (10xxxxxx), n steps back to the start of that character: with a 5-byte
  // buffer and "ab" plus a three-byte character, n goes 4, 3, 2 and only "ab" is copied.
  std::size_t n = std::min<std::size_t>(wp - 1, w->text.size());
  // Never ends inside a UTF-8 sequence.
  while (n > 0 && n < w->text.size() && (static_cast<unsigned char>(w->text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(buf, w->text.data(), n);
  buf[n] = 0;
  return static_cast<LRESULT>(n);
}

// WM_SETFONT: the font, and the window redrawn when asked.
LRESULT on_set_font(Window* w, WPARAM wp, LPARAM lp) {
  // Only the handle is stored; the previous font is not deleted here.
  w->font = reinterpret_cast<HFONT>(wp);
  if (lp) InvalidateRect(w->handle, nullptr, TRUE);
  return 0;
}

// WM_SETICON: the big or small icon; answers the one it replaced.
LRESULT on_set_icon(Window* w, WPARAM wp, LPARAM lp) {
  HICON old;
  if (wp == ICON_BIG) {
    old = w->icon_big;
    w->icon_big = reinterpret_cast<HICON>(lp);
  } else {
    // Any kind other than ICON_BIG sets the small icon. The old handle is returned to the caller
    // and not destroyed here.
    old = w->icon_small;
    w->icon_small = reinterpret_cast<HICON>(lp);
  }
  if ((w->style & WS_CAPTION) == WS_CAPTION)
    RedrawWindow(w->handle, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_NOCHILDREN);
  return reinterpret_cast<LRESULT>(old);
}

// WM_ERASEBKGND: the client area filled with the class brush, when it has one.
LRESULT on_erase_background(Window* w, WPARAM wp) {
  HBRUSH br = w->cls->background;
  // The answer 0 tells the sender that the background was not erased.
  if (!br || !wp) return 0;
  RECT r;
  GetClientRect(w->handle, &r);
  gdi::FillRect(reinterpret_cast<HDC>(wp), &r, br);
  return 1;
}

// WM_PAINT: the invalid area validated, nothing drawn.
LRESULT on_paint(Window* w) {
  HWND hwnd = w->handle;
  PAINTSTRUCT ps;
  // The begin and end pair is needed even with nothing to draw: while an area stays invalid,
  // WM_PAINT keeps coming.
  BeginPaint(hwnd, &ps);
  EndPaint(hwnd, &ps);
  return 0;
}

// WM_NCLBUTTONDOWN: a press on the frame moves, sizes, opens a menu or scroll bar, or presses a button.
LRESULT on_nc_lbutton_down(Window* w, WPARAM wp, LPARAM lp) {
  HWND hwnd = w->handle;
  int hit = static_cast<int>(wp);
  switch (hit) {
    case HTCAPTION: {
      Window* top = root_of(w);
      // The top-level window is activated before the drag starts, while the move command goes to
      // the window that was pressed, which may be a child. Activation runs program code, hence the
      // lookup on the next line.
      if (top != state().active) activate(top, true, true);
      if (get(hwnd)) SendMessage(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lp);
      return 0;
    }
    case HTLEFT:
    case HTRIGHT:
    case HTTOP:
    case HTTOPLEFT:
    case HTTOPRIGHT:
    case HTBOTTOM:
    case HTBOTTOMLEFT:
    case HTBOTTOMRIGHT:
      // The HT and WMSZ edge codes run in the same order, so one subtraction converts them: HTLEFT
      // (10) becomes WMSZ_LEFT (1), and HTBOTTOMRIGHT (17) becomes WMSZ_BOTTOMRIGHT (8).
      SendMessage(hwnd, WM_SYSCOMMAND, SC_SIZE | static_cast<UINT>(hit - HTLEFT + WMSZ_LEFT), lp);
      return 0;
    case HTSYSMENU: SendMessage(hwnd, WM_SYSCOMMAND, SC_MOUSEMENU | HTSYSMENU, lp); return 0;
    case HTMENU:
    case HTVSCROLL:
    case HTHSCROLL: ext_request(w, WM_NCLBUTTONDOWN, wp, lp); return 0;
    case HTCLOSE:
    case HTMINBUTTON:
    case HTMAXBUTTON:
      // A box the window's style does not offer is drawn disabled and does not press.
      if ((hit == HTMAXBUTTON && !(w->style & WS_MAXIMIZEBOX)) || (hit == HTMINBUTTON && !(w->style & WS_MINIMIZEBOX)))
        return 0;
      track_caption_button(w, hit);
      return 0;
    default: return 0;
  }
}

// WM_NCLBUTTONDBLCLK: the caption maximises or restores, the system-menu box closes.
LRESULT on_nc_lbutton_dblclk(Window* w, WPARAM wp, LPARAM lp) {
  if (wp == HTCAPTION && (w->style & WS_MAXIMIZEBOX))
    SendMessage(w->handle, WM_SYSCOMMAND, (w->style & (WS_MAXIMIZE | WS_MINIMIZE)) ? SC_RESTORE : SC_MAXIMIZE, lp);
  else if (wp == HTSYSMENU) SendMessage(w->handle, WM_SYSCOMMAND, SC_CLOSE, lp);
  return 0;
}

// WM_RBUTTONUP: WM_CONTEXTMENU at the release point on the screen.
LRESULT on_rbutton_up(Window* w, LPARAM lp) {
  HWND hwnd = w->handle;
  POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  // The button message carries client coordinates, but WM_CONTEXTMENU carries screen coordinates.
  ClientToScreen(hwnd, &p);
  SendMessage(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(p.x, p.y));
  return 0;
}

// WM_CONTEXTMENU: a child passes it to its parent; a top-level window leaves it to the extensions.
LRESULT on_context_menu(Window* w, WPARAM wp, LPARAM lp) {
  if (w->style & WS_CHILD) return w->parent ? send(w->parent, WM_CONTEXTMENU, wp, lp) : 0;
  ext_request(w, WM_CONTEXTMENU, wp, lp);
  return 0;
}

// WM_SYSKEYDOWN: Alt+F4 closes the top-level window; Alt alone is noted for its release.
LRESULT on_sys_key_down(Window* w, WPARAM wp, LPARAM lp) {
  // Bit 29 of lp, 0x2000 in the high word, is set while Alt is held. The close is posted, not
  // sent, so it runs after this key message has been dealt with.
  if (wp == VK_F4 && (HIWORD(lp) & 0x2000)) {
    PostMessage(root_of(w)->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
    return 0;
  }
  // Any other key pressed with Alt clears the flag. Alt down then up opens the menu bar through
  // on_key_up, while Alt, X, then Alt up does not.
  state().alt_alone = wp == VK_MENU;
  return 0;
}

// WM_KEYUP, WM_SYSKEYUP: Alt released alone, or F10, opens the top-level window's menu bar.
LRESULT on_key_up(Window* w, WPARAM wp) {
  auto& s = state();
  if ((wp == VK_MENU && s.alt_alone) || wp == VK_F10) {
    s.alt_alone = false;
    SendMessage(root_of(w)->handle, WM_SYSCOMMAND, SC_KEYMENU, 0);
  }
  return 0;
}

// WM_SYSCHAR: Alt with a character opens the menu it names (Alt+Space the system menu).
LRESULT on_sys_char(Window* w, WPARAM wp) {
  // The character has used up this press of Alt, so its release must not open the menu bar as
  // well.
  state().alt_alone = false;
  if (wp == VK_SPACE) SendMessage(root_of(w)->handle, WM_SYSCOMMAND, SC_KEYMENU, VK_SPACE);
  else SendMessage(root_of(w)->handle, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wp));
  return 0;
}

// WM_CANCELMODE: the window gives up the mouse capture it holds.
LRESULT on_cancel_mode(Window* w) {
  // Only the window's own capture is released. This also ends a caption drag or button press in
  // progress, as both loops stop when the capture is gone.
  if (state().capture == w) ReleaseCapture();
  return 0;
}

// WM_CTLCOLOR*: the system colours of a control's text and background, and the brush to fill with.
LRESULT on_ctl_color(UINT msg, WPARAM wp) {
  const bool window = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
  const int back = window ? gdi::COLOR_WINDOW : gdi::COLOR_BTNFACE;
  HDC dc = reinterpret_cast<HDC>(wp);
  gdi::SetTextColor(dc, gdi::GetSysColor(gdi::COLOR_WINDOWTEXT));
  gdi::SetBkColor(dc, gdi::GetSysColor(back));
  // This is a system brush, so the control that receives it must not delete it. Scroll bars get a
  // brush of their own, while edit and list boxes take the window colour and the rest the button
  // face.
  return reinterpret_cast<LRESULT>(gdi::GetSysColorBrush(msg == WM_CTLCOLORSCROLLBAR ? gdi::COLOR_SCROLLBAR : back));
}

}  // namespace

// The handle is resolved once and w is passed on. Handlers that send messages or run hooks must
// look the handle up again before using w afterwards, since the window can be destroyed in
// between. Unknown handles and unlisted messages give 0.
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = get(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE: return on_nc_create(w, lp);
    case WM_NCCALCSIZE: return on_nc_calc_size(w, lp);
    case WM_NCHITTEST: return on_nc_hit_test(w, lp);
    case WM_NCPAINT: repaint_frame(w); return 0;
    case WM_NCACTIVATE: return on_nc_activate(w, wp);
    case WM_ACTIVATE: return on_activate(w, wp);
    case WM_MOUSEACTIVATE: return on_mouse_activate(w, wp, lp);
    case WM_SETCURSOR: return on_set_cursor(w, wp, lp);
    // An unhandled wheel turn climbs from parent to parent until one handles it or the top-level
    // window is reached.
    case WM_MOUSEWHEEL: return w->parent ? send(w->parent, msg, wp, lp) : 0;
    case WM_WINDOWPOSCHANGING: return on_window_pos_changing(w, lp);
    case WM_WINDOWPOSCHANGED: return on_window_pos_changed(w, lp);
    // Leaves the structure as the sender filled it, so those values stand as the limits.
    case WM_GETMINMAXINFO: return 0;
    case WM_SETTEXT: return on_set_text(w, lp);
    case WM_GETTEXT: return on_get_text(w, wp, lp);
    // Counted in bytes of UTF-8, not characters, and without the terminating zero, so a buffer for
    // WM_GETTEXT needs one byte more.
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    case WM_SETFONT: return on_set_font(w, wp, lp);
    case WM_GETFONT: return reinterpret_cast<LRESULT>(w->font);
    case WM_SETICON: return on_set_icon(w, wp, lp);
    case WM_GETICON: return reinterpret_cast<LRESULT>(icon_of(w, static_cast<int>(wp)));
    // Destroys the window without asking. A program that wants to confirm must handle WM_CLOSE and
    // not pass it on here.
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_ERASEBKGND: return on_erase_background(w, wp);
    case WM_PAINT: return on_paint(w);
    case WM_PRINT: print_window(w, reinterpret_cast<HDC>(wp), lp); return 0;
    case WM_SYSCOMMAND: return on_sys_command(w, wp, lp);
    case WM_NCLBUTTONDOWN: return on_nc_lbutton_down(w, wp, lp);
    case WM_NCLBUTTONDBLCLK: return on_nc_lbutton_dblclk(w, wp, lp);
    case WM_RBUTTONUP: return on_rbutton_up(w, lp);
    // A release on the frame already carries screen coordinates, so lp goes on unchanged, unlike
    // in on_rbutton_up.
    case WM_NCRBUTTONUP: SendMessage(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), lp); return 0;
    case WM_CONTEXTMENU: return on_context_menu(w, wp, lp);
    case WM_SYSKEYDOWN: return on_sys_key_down(w, wp, lp);
    case WM_KEYUP:
    case WM_SYSKEYUP: return on_key_up(w, wp);
    case WM_SYSCHAR: return on_sys_char(w, wp);
    case WM_CANCELMODE: return on_cancel_mode(w);
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: return on_ctl_color(msg, wp);
    default: return 0;
  }
}

}  // namespace platform::win
