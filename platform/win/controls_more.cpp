// "msctls_progress32", "msctls_trackbar32", "msctls_updown32", "SysHeader32", "SysListView32"
// (report view) and "ToolbarWindow32".
#include <algorithm>
#include <cstdio>

#include "platform/win/controls_internal.h"
#include "platform/win/window_internal.h"

namespace platform::win::controls {
namespace {

// The right and bottom edges are outside, as with Windows rectangles, so two neighbouring items
// that share an edge do not both claim a point. A rectangle of zero width or height contains no
// point, which is how hidden tool bar buttons and zero-width header columns escape hit testing.
bool in(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }
// The macros sign-extend both halves. While the mouse is captured the pointer may be left of or
// above the window, where x is, for example, -1; a plain LOWORD would turn that into 65535.
POINT point_of(LPARAM lp) { return POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}; }

// CLR_DEFAULT means that no colour was set and picks the system colour index in `fallback`. For a
// real colour the brush is made for this one call, so it has to be deleted here or each paint
// would leak a GDI object.
void fill_color(HDC dc, const RECT& r, COLORREF c, int fallback) {
  if (c == CLR_DEFAULT) {
    fill(dc, r, fallback);
    return;
  }
  HBRUSH b = gdi::CreateSolidBrush(c);
  gdi::FillRect(dc, &r, b);
  gdi::DeleteObject(b);
}

// Keeps lo_ <= pos_ <= hi_ at all times: set_range and set_pos are the only places that write
// these three, and both clamp. The bar's length in WM_PAINT relies on it.
class Progress : public Control {
public:
  using Control::Control;
  LRESULT proc(UINT msg, WPARAM wp, LPARAM lp) override {
    switch (msg) {
      case PBM_SETRANGE: {
        // The old limits must be packed before set_range overwrites them. The reply has only 16
        // bits for each limit, the low one in the low word, so limits set with PBM_SETRANGE32 may
        // come back cut; PBM_GETRANGE gives them in full.
        LRESULT old = MAKELONG(static_cast<WORD>(lo_), static_cast<WORD>(hi_));
        // Each half of lp is a signed 16-bit limit, so the casts to int16_t keep negative limits:
        // a word of 0xFFF6 becomes -10, not 65526.
        set_range(static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(lp))),
                  static_cast<std::int16_t>(HIWORD(static_cast<std::uintptr_t>(lp))));
        return old;
      }
      case PBM_SETRANGE32: {
        LRESULT old = MAKELONG(static_cast<WORD>(lo_), static_cast<WORD>(hi_));
        set_range(static_cast<int>(wp), static_cast<int>(lp));
        return old;
      }
      case PBM_GETRANGE:
        if (lp) {
          auto* r = reinterpret_cast<PBRANGE*>(lp);
          r->iLow = lo_;
          r->iHigh = hi_;
        }
        // wp chooses which limit is the return value, the low one when nonzero. The structure,
        // when given, receives both either way.
        return wp ? lo_ : hi_;
      case PBM_SETPOS: return set_pos(static_cast<int>(wp));
      // The cast to int lets a negative delta through WPARAM, which is unsigned. set_pos then
      // clamps, so a delta past a limit stops at the limit instead of wrapping as PBM_STEPIT does.
      case PBM_DELTAPOS: return set_pos(pos_ + static_cast<int>(wp));
      case PBM_GETPOS: return pos_;
      case PBM_SETSTEP: {
        int old = step_;
        step_ = static_cast<int>(wp);
        return old;
      }
      case PBM_STEPIT: {
        // Stepping past the end starts again from the low end.
        int n = pos_ + step_;
        // The overshoot is carried over to the other end: in the range 0 to 100, position 95 with
        // step 10 gives 105, which becomes 0 + 5 = 5. A negative step wraps the other way, so 3 -
        // 10 = -7 becomes 93. If a step longer than the range still lands outside, set_pos clamps
        // it.
        if (n > hi_) n = lo_ + (n - hi_);
        if (n < lo_) n = hi_ - (lo_ - n);
        return set_pos(n);
      }
      case PBM_SETBARCOLOR: {
        COLORREF old = bar_;
        bar_ = static_cast<COLORREF>(lp);
        redraw();
        return old;
      }
      case PBM_SETBKCOLOR: {
        COLORREF old = back_;
        back_ = static_cast<COLORREF>(lp);
        redraw();
        return old;
      }
      // Claims the erase as done, because WM_PAINT fills the whole client area itself. Letting the
      // default erase run first would make the bar flicker.
      case WM_ERASEBKGND: return 1;
      case WM_PAINT: {
        PaintDc pdc(hwnd_, nullptr);
        RECT r;
        GetClientRect(hwnd_, &r);
        fill_color(pdc.dc(), r, back_, gdi::COLOR_BTNFACE);
        frame_3d(pdc.dc(), r, true);
        RECT inner{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
        // At least 1, so that an empty range does not divide by zero. With lo_ equal to hi_ the
        // position equals lo_ too, and the bar is drawn with no length.
        long long span = std::max(1, hi_ - lo_);
        RECT done = inner;
        // The filled part grows up from the bottom for a vertical bar and from the left otherwise.
        // With an inner width of 200, the range 0 to 100 and position 25, it is 200 * 25 / 100 =
        // 50 pixels wide.
        if (style() & PBS_VERTICAL)
          done.top = inner.bottom - static_cast<int>((inner.bottom - inner.top) * (pos_ - lo_) / span);
        else done.right = inner.left + static_cast<int>((inner.right - inner.left) * (pos_ - lo_) / span);
        fill_color(pdc.dc(), done, bar_, gdi::COLOR_HIGHLIGHT);
        return 0;
      }
      default: break;
    }
    return DefWindowProc(hwnd_, msg, wp, lp);
  }

private:
  // An upper limit below the lower one is raised to it, which leaves an empty range. That also
  // meets the rule of std::clamp that its low bound must not exceed its high bound.
  void set_range(int lo, int hi) {
    lo_ = lo;
    hi_ = std::max(lo, hi);
    pos_ = std::clamp(pos_, lo_, hi_);
    redraw();
  }
  // Answers the position before the change, which is what PBM_SETPOS, PBM_DELTAPOS and PBM_STEPIT
  // return. It redraws only when the clamped position really differs, so repeated equal updates
  // cost no repaint.
  LRESULT set_pos(int p) {
    int old = pos_;
    pos_ = std::clamp(p, lo_, hi_);
    if (pos_ != old) redraw();
    return old;
  }
  int lo_ = 0, hi_ = 100, pos_ = 0, step_ = 10;
  COLORREF bar_ = CLR_DEFAULT, back_ = CLR_DEFAULT;
};

// The position lives in pos_, and the thumb is derived from it by thumb_rect; pos_from is the
// inverse used while dragging. Moves made by the user are reported to the parent through scroll,
// while those made by TBM_ messages are silent. The code keeps min_ <= pos_ <= max_.
class Trackbar : public Control {
public:
  using Control::Control;
  LRESULT proc(UINT msg, WPARAM wp, LPARAM lp) override {
    switch (msg) {
      case TBM_GETPOS: return pos_;
      case TBM_GETRANGEMIN: return min_;
      case TBM_GETRANGEMAX: return max_;
      case TBM_SETPOS:
        pos_ = std::clamp(static_cast<int>(lp), min_, max_);
        // For the setters that take a redraw flag it is in wp; without it the new value is stored
        // but shows only at the next paint.
        if (wp) redraw();
        return 0;
      case TBM_SETRANGE:
        min_ = static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(lp)));
        // A high word below the low word gives an empty range at min_ rather than a reversed one,
        // since the clamp on the next line needs min_ <= max_.
        max_ = std::max(min_, static_cast<int>(static_cast<std::int16_t>(HIWORD(static_cast<std::uintptr_t>(lp)))));
        pos_ = std::clamp(pos_, min_, max_);
        if (wp) redraw();
        return 0;
      case TBM_SETRANGEMIN:
        // The new minimum stops at max_, so the limits cannot cross. Moving the range by these two
        // messages therefore depends on their order: from 0 to 100, going to 200 to 300 needs the
        // maximum set first, or the minimum ends at 100.
        min_ = std::min(static_cast<int>(lp), max_);
        pos_ = std::max(pos_, min_);
        if (wp) redraw();
        return 0;
      case TBM_SETRANGEMAX:
        max_ = std::max(static_cast<int>(lp), min_);
        pos_ = std::min(pos_, max_);
        if (wp) redraw();
        return 0;
      case TBM_SETPAGESIZE: {
        int o = page_;
        page_ = static_cast<int>(lp);
        return o;
      }
      case TBM_GETPAGESIZE: return page_;
      case TBM_SETLINESIZE: {
        int o = line_;
        line_ = static_cast<int>(lp);
        return o;
      }
      case TBM_GETLINESIZE: return line_;
      case TBM_GETTHUMBRECT:
        if (lp) *reinterpret_cast<RECT*>(lp) = thumb_rect();
        return 0;
      case TBM_GETCHANNELRECT:
        if (lp) *reinterpret_cast<RECT*>(lp) = channel_rect();
        return 0;
      // Asks a dialog to pass the arrow keys here; otherwise it would use them to move the focus
      // between controls, and WM_KEYDOWN would not see them.
      case WM_GETDLGCODE: return DLGC_WANTARROWS;
      case WM_LBUTTONDBLCLK:
      case WM_LBUTTONDOWN: {
        SetFocus(hwnd_);
        POINT p = point_of(lp);
        RECT t = thumb_rect();
        if (in(t, p)) {
          dragging_ = true;
          // Remembers where inside the thumb the button went down. WM_MOUSEMOVE subtracts it
          // again, so the thumb follows the pointer without first jumping to put its edge under
          // it.
          grab_ = vertical() ? p.y - t.top : p.x - t.left;
          SetCapture(hwnd_);
          return 0;
        }
        int along = vertical() ? p.y : p.x, thumb_at = vertical() ? t.top : t.left;
        // A press beside the thumb moves by one page toward the pointer. change clamps the target,
        // and TB_ENDTRACK follows at once because this press starts no drag.
        change(along < thumb_at ? pos_ - page_ : pos_ + page_, along < thumb_at ? TB_PAGEUP : TB_PAGEDOWN);
        scroll(TB_ENDTRACK, 0);
        return 0;
      }
      case WM_MOUSEMOVE:
        if (dragging_) {
          int p = pos_from(vertical() ? GET_Y_LPARAM(lp) - grab_ : GET_X_LPARAM(lp) - grab_);
          // The parent hears only of moves that change the position. Several pixels can map to the
          // same position when the range is shorter than the channel.
          if (p != pos_) {
            pos_ = p;
            redraw();
            scroll(TB_THUMBTRACK, pos_);
          }
        }
        return 0;
      case WM_LBUTTONUP:
        if (dragging_) {
          // Cleared before ReleaseCapture, which itself brings WM_CAPTURECHANGED. The parent first
          // gets the final position with TB_THUMBPOSITION and then TB_ENDTRACK.
          dragging_ = false;
          ReleaseCapture();
          scroll(TB_THUMBPOSITION, pos_);
          scroll(TB_ENDTRACK, 0);
        }
        return 0;
      // Another window may take the capture in the middle of a drag; without this, later mouse
      // moves would go on moving the thumb with no button held. The position reached so far is
      // kept.
      case WM_CAPTURECHANGED: dragging_ = false; return 0;
      case WM_KEYDOWN: {
        switch (wp) {
          case VK_LEFT:
          case VK_UP: change(pos_ - line_, TB_LINEUP); break;
          case VK_RIGHT:
          case VK_DOWN: change(pos_ + line_, TB_LINEDOWN); break;
          case VK_PRIOR: change(pos_ - page_, TB_PAGEUP); break;
          case VK_NEXT: change(pos_ + page_, TB_PAGEDOWN); break;
          case VK_HOME: change(min_, TB_TOP); break;
          case VK_END: change(max_, TB_BOTTOM); break;
          // Other keys leave before the TB_ENDTRACK below, so the parent gets that notice only
          // after a key that went through change.
          default: return 0;
        }
        scroll(TB_ENDTRACK, 0);
        return 0;
      }
      case WM_SETFOCUS:
      case WM_KILLFOCUS: redraw(); return 0;
      case WM_ERASEBKGND: return 1;
      case WM_PAINT: {
        PaintDc pdc(hwnd_, nullptr);
        HDC dc = pdc.dc();
        RECT r;
        GetClientRect(hwnd_, &r);
        fill(dc, r, gdi::COLOR_BTNFACE);
        // Custom draw as the skin takes it over: the whole control first, then ticks, channel, thumb.
        NMCUSTOMDRAW cd;
        cd.dwDrawStage = CDDS_PREPAINT;
        cd.hdc = dc;
        cd.rc = r;
        LRESULT want = notify(&cd.hdr, NM_CUSTOMDRAW);
        if (want & CDRF_SKIPDEFAULT) return 0;
        // Asks the owner about one part and answers whether the control should still draw it.
        // Owners that did not ask for item notices with CDRF_NOTIFYITEMDRAW are not sent any, and
        // the part is drawn as usual.
        auto part = [&](ULONG_PTR part_id, const RECT& pr) {
          if (!(want & CDRF_NOTIFYITEMDRAW)) return true;
          NMCUSTOMDRAW item;
          item.dwDrawStage = CDDS_ITEMPREPAINT;
          item.hdc = dc;
          item.rc = pr;
          item.dwItemSpec = part_id;
          item.uItemState = GetFocus() == hwnd_ ? CDIS_FOCUS : 0;
          return !(notify(&item.hdr, NM_CUSTOMDRAW) & CDRF_SKIPDEFAULT);
        };
        // The answer is not used because the control draws no ticks of its own; the call gives the
        // owner its chance to draw them.
        part(TBCD_TICS, r);
        RECT c = channel_rect();
        // channel_rect is in horizontal terms even for a vertical bar, so its axes are swapped
        // back here before it is used as real client coordinates.
        if (vertical()) c = RECT{c.top, c.left, c.bottom, c.right};
        if (part(TBCD_CHANNEL, c)) frame_3d(dc, c, true);
        if (!(style() & TBS_NOTHUMB)) {
          RECT t = thumb_rect();
          if (part(TBCD_THUMB, t)) {
            fill(dc, t, gdi::COLOR_BTNFACE);
            frame_3d(dc, t, false);
          }
        }
        if (GetFocus() == hwnd_) gdi::DrawFocusRect(dc, &r);
        return 0;
      }
      default: break;
    }
    return DefWindowProc(hwnd_, msg, wp, lp);
  }

private:
  bool vertical() const { return style() & TBS_VERT; }
  static constexpr int kThumbLong = 21, kThumbShort = 11, kMargin = 8;
  // Also the basis of thumb_rect and pos_from, so the two stay in step when the margin changes.
  // The right edge is held at or beyond the left one, so a window too small for both margins gives
  // an empty channel, not a reversed one.
  RECT channel_rect() const {
    RECT r;
    GetClientRect(hwnd_, &r);
    // Always in horizontal terms, as the skin expects (it swaps for vertical bars itself).
    int length = vertical() ? r.bottom : r.right;
    return RECT{kMargin, 8, std::max(kMargin, length - kMargin), 12};
  }
  // Centres the thumb on the point of the channel that matches pos_. In a window 216 wide the
  // channel runs from 8 to 208, so position 50 of 0 to 100 has its centre at 8 + 200 * 50 / 100 =
  // 108, and the thumb covers 103 up to 114. The product is 64-bit so that a wide range does not
  // overflow it.
  RECT thumb_rect() const {
    RECT c = channel_rect();
    int span = std::max(1, max_ - min_);
    int travel = std::max(0, static_cast<int>(c.right - c.left));
    int center = c.left + static_cast<int>(static_cast<long long>(travel) * (pos_ - min_) / span);
    RECT h{center - kThumbShort / 2, 0, center - kThumbShort / 2 + kThumbShort, kThumbLong};
    if (!vertical()) return h;
    // The thumb is worked out as for a horizontal bar, and swapping the axes turns it into the
    // vertical one.
    return RECT{h.top, h.left, h.bottom, h.right};
  }
  // Undoes thumb_rect: `start` is the thumb's leading edge along the bar, and adding half the
  // thumb gives its centre. With a channel from 8 to 208 and the range 0 to 100, start 103 gives
  // 103 + 5 - 8 = 100, and (100 * 100 + 100) / 200 = 50. Adding travel / 2 rounds to the nearest
  // position; the clamp covers a pointer beyond the ends.
  int pos_from(int start) const {
    RECT c = channel_rect();
    int travel = std::max(1, static_cast<int>(c.right - c.left));
    int at = start + kThumbShort / 2 - c.left;
    return std::clamp(min_ + static_cast<int>((static_cast<long long>(at) * (max_ - min_) + travel / 2) / travel), min_,
                      max_);
  }
  // The position goes in the high word of wParam and so is cut to 16 bits. A parent that uses
  // larger ranges has to ask for it with TBM_GETPOS.
  void scroll(int code, int pos) {
    if (HWND p = parent())
      SendMessage(p, vertical() ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(hwnd_));
  }
  // Shared by the keys and by clicks beside the thumb. The parent is told even when the clamped
  // position stays the same, as at the end of the range, and the notice carries 0, so it must read
  // the position with TBM_GETPOS. From 95 with a page of 20 the target 115 becomes 100.
  void change(int to, int code) {
    to = std::clamp(to, min_, max_);
    if (to != pos_) {
      pos_ = to;
      redraw();
    }
    scroll(code, 0);
  }
  int min_ = 0, max_ = 100, pos_ = 0, page_ = 20, line_ = 1, grab_ = 0;
  bool dragging_ = false;
};

// The limits may be reversed, with lower_ greater than upper_, and they are so by default (100 and
// 0). Code that needs an ordered pair takes the min and max of the two, and spin works out the
// direction from their order.
class UpDown : public Control {
public:
  using Control::Control;
  LRESULT proc(UINT msg, WPARAM wp, LPARAM lp) override {
    switch (msg) {
      case WM_CREATE:
        if (style() & UDS_AUTOBUDDY) {
          std::vector<HWND> order = tab_order(parent());
          auto self = std::find(order.begin(), order.end(), hwnd_);
          // The buddy is the window just before this one in the order that tab_order gives. When
          // this control is first or not found there is no such window, and *(self - 1) would read
          // outside the vector.
          if (self != order.end() && self != order.begin()) set_buddy(*(self - 1));
        }
        return 0;
      case UDM_SETRANGE:
        // The low word is the upper limit and the high word the lower one, the opposite of the
        // 32-bit message, where wp is the lower. MAKELONG(100, 0) therefore sets the range 0 to
        // 100.
        upper_ = static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(lp)));
        lower_ = static_cast<std::int16_t>(HIWORD(static_cast<std::uintptr_t>(lp)));
        return 0;
      case UDM_SETRANGE32:
        lower_ = static_cast<int>(wp);
        upper_ = static_cast<int>(lp);
        return 0;
      case UDM_GETRANGE: return MAKELONG(static_cast<WORD>(upper_), static_cast<WORD>(lower_));
      case UDM_GETRANGE32:
        if (wp) *reinterpret_cast<int*>(wp) = lower_;
        if (lp) *reinterpret_cast<int*>(lp) = upper_;
        return 0;
      case UDM_SETPOS:
      case UDM_SETPOS32: {
        int old = pos_;
        int v = msg == UDM_SETPOS ? static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(lp)))
                                  : static_cast<int>(lp);
        // std::clamp needs its bounds in order, and the limits may be reversed. The buddy's text
        // follows, but the parent gets no notice; those come only from spin.
        pos_ = std::clamp(v, std::min(lower_, upper_), std::max(lower_, upper_));
        update_buddy();
        return old;
      }
      case UDM_GETPOS: return MAKELONG(static_cast<WORD>(pos_), 0);
      case UDM_GETPOS32:
        // The position comes from pos_ and not from the buddy's text, so there is no parse that
        // could fail and the error flag is cleared.
        if (lp) *reinterpret_cast<BOOL*>(lp) = FALSE;
        return pos_;
      case UDM_SETBUDDY: {
        HWND old = buddy_;
        set_buddy(reinterpret_cast<HWND>(wp));
        return reinterpret_cast<LRESULT>(old);
      }
      case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(buddy_);
      case WM_LBUTTONDBLCLK:
      case WM_LBUTTONDOWN: {
        RECT r;
        GetClientRect(hwnd_, &r);
        POINT p = point_of(lp);
        bool first_half = (style() & UDS_HORZ) ? p.x < r.right / 2 : p.y < r.bottom / 2;
        // The top (or right) arrow goes toward the upper limit.
        bool toward_upper = (style() & UDS_HORZ) ? !first_half : first_half;
        // 1 stands for the arrow toward the upper limit and 2 for the one toward the lower,
        // whatever the layout; 0 is none. WM_PAINT turns this back into a half: the first half is
        // number 1 in a vertical control but number 2 in a horizontal one.
        pressed_ = toward_upper ? 1 : 2;
        redraw();
        // The capture brings the button release here even when the pointer has left the control,
        // so the arrow does not stay drawn as pressed.
        SetCapture(hwnd_);
        spin(toward_upper);
        return 0;
      }
      case WM_LBUTTONUP:
        if (pressed_) {
          pressed_ = 0;
          redraw();
          ReleaseCapture();
          scroll(SB_ENDSCROLL);
        }
        return 0;
      case WM_CAPTURECHANGED:
        pressed_ = 0;
        redraw();
        return 0;
      case WM_ERASEBKGND: return 1;
      case WM_PAINT: {
        PaintDc pdc(hwnd_, nullptr);
        RECT r;
        GetClientRect(hwnd_, &r);
        bool horz = style() & UDS_HORZ;
        RECT a = horz ? RECT{0, 0, r.right / 2, r.bottom} : RECT{0, 0, r.right, r.bottom / 2};
        RECT b = horz ? RECT{r.right / 2, 0, r.right, r.bottom} : RECT{0, r.bottom / 2, r.right, r.bottom};
        fill(pdc.dc(), r, gdi::COLOR_BTNFACE);
        frame_3d(pdc.dc(), a, pressed_ == (horz ? 2 : 1));
        frame_3d(pdc.dc(), b, pressed_ == (horz ? 1 : 2));
        return 0;
      }
      default: break;
    }
    return DefWindowProc(hwnd_, msg, wp, lp);
  }

private:
  // With an alignment style the two windows share the space the buddy had. A buddy 100 wide at x =
  // 10 and an arrow control 17 wide give, aligned right, a buddy of 83 and the arrows at x = 93.
  // Without an alignment style, or for a null buddy, only the handle changes.
  void set_buddy(HWND b) {
    buddy_ = b;
    if (!b || !(style() & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT))) return;
    // Sits on the buddy's edge, taking its width from the buddy.
    RECT br, me;
    GetWindowRect(b, &br);
    GetWindowRect(hwnd_, &me);
    POINT tl{br.left, br.top};
    // GetWindowRect gives screen coordinates, but MoveWindow places a child in its parent's client
    // coordinates, so the corner is converted first. Widths and heights need no conversion.
    ScreenToClient(GetParent(b), &tl);
    int w = me.right - me.left, h = br.bottom - br.top, bw = br.right - br.left;
    if (style() & UDS_ALIGNRIGHT) {
      MoveWindow(b, tl.x, tl.y, std::max(0, bw - w), h, TRUE);
      MoveWindow(hwnd_, tl.x + std::max(0, bw - w), tl.y, w, h, TRUE);
    } else {
      MoveWindow(hwnd_, tl.x, tl.y, w, h, TRUE);
      MoveWindow(b, tl.x + w, tl.y, std::max(0, bw - w), h, TRUE);
    }
  }
  void update_buddy() {
    if (!buddy_ || !(style() & UDS_SETBUDDYINT)) return;
    // Enough for the longest int, "-2147483648", which takes 11 characters and the ending null.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", pos_);
    SetWindowText(buddy_, buf);
  }
  void scroll(int code) {
    if (HWND p = parent())
      SendMessage(p, (style() & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(code, pos_),
                  reinterpret_cast<LPARAM>(hwnd_));
  }
  // Moves one step, first asking the parent, then changing the position, the buddy's text and last
  // telling the parent, so a handler of the scroll message already finds the new value in place.
  void spin(bool toward_upper) {
    // Toward the upper limit means +1 only when that limit is the greater. With the default
    // limits, lower 100 and upper 0, the upper arrow gives -1 and counts down.
    int delta = (upper_ >= lower_) == toward_upper ? 1 : -1;
    NMUPDOWN n;
    n.iPos = pos_;
    n.iDelta = delta;
    if (notify(&n.hdr, UDN_DELTAPOS)) return;  // the parent refused
    int lo = std::min(lower_, upper_), hi = std::max(lower_, upper_);
    // Uses n.iDelta, not `delta`: the parent may have written another step into the structure
    // while handling UDN_DELTAPOS.
    int next = pos_ + n.iDelta;
    // In the range 0 to 10, a step up from 10 gives 11, which becomes 0 with UDS_WRAP and 10
    // without. In the second case the position is unchanged, and the return below leaves out the
    // update and the notice.
    if (next > hi) next = (style() & UDS_WRAP) ? lo : hi;
    if (next < lo) next = (style() & UDS_WRAP) ? hi : lo;
    if (next == pos_) return;
    pos_ = next;
    update_buddy();
    scroll(SB_THUMBPOSITION);
  }
  int lower_ = 100, upper_ = 0, pos_ = 0, pressed_ = 0;
  HWND buddy_ = nullptr;
};

class Header : public Control {
public:
  struct Item {
    std::string text;
    // What an item has when the mask of the inserting message leaves a field out.
    int width = 50, fmt = HDF_LEFT | HDF_STRING, image = -1;
    LPARAM param = 0;

    // The fields the mask names.
    void apply(const HDITEM& it) {
      // A negative width is stored as 0. item_rect adds up the widths, so a negative one would
      // make the items after it overlap earlier ones.
      if (it.mask & HDI_WIDTH) width = std::max(0, it.cxy);
      // The text is copied into the item, so the caller's buffer need not outlive the message. A
      // null pointer clears the text.
      if (it.mask & HDI_TEXT) text = it.pszText ? it.pszText : "";
      if (it.mask & HDI_FORMAT) fmt = it.fmt;
      if (it.mask & HDI_LPARAM) param = it.lParam;
      if (it.mask & HDI_IMAGE) image = it.iImage;
    }
    // The fields the mask asks for, the text within the caller's buffer.
    void read(HDITEM& it) const {
      if (it.mask & HDI_WIDTH) it.cxy = width;
      if ((it.mask & HDI_TEXT) && it.pszText && it.cchTextMax > 0) copy_out(text, it.pszText, it.cchTextMax);
      if (it.mask & HDI_FORMAT) it.fmt = fmt;
      if (it.mask & HDI_LPARAM) it.lParam = param;
      if (it.mask & HDI_IMAGE) it.iImage = image;
    }
  };
  using Control::Control;
  LRESULT proc(UINT msg, WPARAM wp, LPARAM lp) override {
    switch (msg) {
      case HDM_GETITEMCOUNT: return static_cast<LRESULT>(items_.size());
      case HDM_INSERTITEMA:
      case HDM_INSERTITEMW: {
        LRESULT at = insert_item(items_, wp, reinterpret_cast<const HDITEM*>(lp));
        if (at >= 0) redraw();
        return at;
      }
      // The comma expression repaints only when something was removed and still gives TRUE as the
      // message's answer.
      case HDM_DELETEITEM: return erase_item(items_, wp) ? (redraw(), TRUE) : FALSE;
      case HDM_SETITEMA:
      case HDM_SETITEMW: return set_item(items_, wp, reinterpret_cast<const HDITEM*>(lp)) ? (redraw(), TRUE) : FALSE;
      case HDM_GETITEMA:
      case HDM_GETITEMW: return get_item(items_, wp, reinterpret_cast<HDITEM*>(lp));
      case HDM_GETITEMRECT:
        // wp is unsigned, so an index of -1 turns into a huge value and fails this one test as
        // well.
        if (wp >= items_.size() || !lp) return FALSE;
        *reinterpret_cast<RECT*>(lp) = item_rect(static_cast<int>(wp));
        return TRUE;
      case HDM_HITTEST: {
        auto* h = reinterpret_cast<HDHITTESTINFO*>(lp);
        if (!h) return -1;
        h->iItem = index_at(h->pt);
        h->flags = h->iItem < 0 ? HHT_NOWHERE : HHT_ONHEADER;
        return h->iItem;
      }
      case HDM_SETIMAGELIST: {
        void* o = images_;
        images_ = reinterpret_cast<void*>(lp);
        return reinterpret_cast<LRESULT>(o);
      }
      case HDM_GETIMAGELIST: return reinterpret_cast<LRESULT>(images_);
      case WM_LBUTTONDBLCLK:
      case WM_LBUTTONDOWN:
        // A press on an item only marks it and takes the capture. The click is reported on
        // release, and only if the pointer is still over the same item.
        pressed_ = index_at(point_of(lp));
        if (pressed_ >= 0) {
          SetCapture(hwnd_);
          redraw();
        }
        return 0;
      case WM_LBUTTONUP:
        if (pressed_ >= 0) {
          // Saved first, because pressed_ is cleared here and ReleaseCapture also brings
          // WM_CAPTURECHANGED, which clears it again. The comparison below needs the old index.
          int i = pressed_;
          pressed_ = -1;
          ReleaseCapture();
          redraw();
          if (index_at(point_of(lp)) == i) {
            NMHEADER n;
            n.iItem = i;
            notify(&n.hdr, HDN_ITEMCLICK);
          }
        }
        return 0;
      case WM_CAPTURECHANGED: pressed_ = -1; return 0;
      case WM_ERASEBKGND: return 1;
      case WM_PAINT: {
        PaintDc pdc(hwnd_, font());
        RECT r;
        GetClientRect(hwnd_, &r);
        fill(pdc.dc(), r, gdi::COLOR_BTNFACE);
        for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
          RECT ir = item_rect(i);
          frame_3d(pdc.dc(), ir, i == pressed_);
          RECT tr{ir.left + 4, ir.top, ir.right - 4, ir.bottom};
          // The two low bits of the format hold the alignment; the others, such as HDF_STRING,
          // have to be masked off before the comparison.
          int fmt = items_[static_cast<std::size_t>(i)].fmt & 3;
          draw_text(pdc.dc(), items_[static_cast<std::size_t>(i)].text, tr,
                    (fmt == HDF_RIGHT    ? gdi::DT_RIGHT
                     : fmt == HDF_CENTER ? gdi::DT_CENTER
                                         : gdi::DT_LEFT) |
                        gdi::DT_VCENTER | gdi::DT_SINGLELINE | gdi::DT_END_ELLIPSIS,
                    gdi::COLOR_BTNTEXT);
        }
        return 0;
      }
      default: break;
    }
    return DefWindowProc(hwnd_, msg, wp, lp);
  }
  // Read by the list view to lay out its cells. The reference is to the live vector, so it must
  // not be kept across messages that insert or delete items or destroy the header.
  const std::vector<Item>& items() const { return items_; }

private:
  // Items stand side by side from x = 0 in index order, so the left edge is the sum of the widths
  // before it: widths 50, 80 and 40 put item 2 at 130 to 170. The index must be valid, as only the
  // sum is independent of it.
  RECT item_rect(int i) const {
    RECT r;
    GetClientRect(hwnd_, &r);
    int x = 0;
    for (int k = 0; k < i; ++k) x += items_[static_cast<std::size_t>(k)].width;
    return RECT{x, 0, x + items_[static_cast<std::size_t>(i)].width, r.bottom};
  }
  int index_at(POINT p) const {
    for (int i = 0; i < static_cast<int>(items_.size()); ++i)
      if (in(item_rect(i), p)) return i;
    return -1;
  }
  std::vector<Item> items_;
  int pressed_ = -1;
  void* images_ = nullptr;
};

// The columns live in a child header control and only there; widths are read from it on each
// layout or hit test, so the two cannot disagree. The rows live here. After insertion, row states
// change through set_state, which also informs the parent.
class ListView : public Control {
public:
  struct Row {
    // Indexed by column and may be shorter than the number of columns; a missing entry counts as
    // empty text.
    std::vector<std::string> texts;
    UINT state = 0;
    LPARAM param = 0;
    int image = -1;
  };
  using Control::Control;
  LRESULT proc(UINT msg, WPARAM wp, LPARAM lp) override {
    switch (msg) {
      case WM_CREATE: return on_create();
      case WM_SIZE: return on_size(lp);
      case WM_SETFONT: return on_set_font(wp, lp);
      case LVM_GETHEADER: return reinterpret_cast<LRESULT>(header_);
      case LVM_INSERTCOLUMNA:
      case LVM_INSERTCOLUMNW: return on_insert_column(wp, reinterpret_cast<const LVCOLUMN*>(lp));
      case LVM_DELETECOLUMN: return on_delete_column(wp);
      case LVM_GETCOLUMNWIDTH: return on_get_column_width(wp);
      case LVM_SETCOLUMNWIDTH: return on_set_column_width(wp, lp);
      case LVM_GETITEMCOUNT: return static_cast<LRESULT>(rows_.size());
      case LVM_INSERTITEMA:
      case LVM_INSERTITEMW: return on_insert_item(reinterpret_cast<const LVITEM*>(lp));
      case LVM_DELETEITEM: return on_delete_item(wp);
      case LVM_DELETEALLITEMS:
        rows_.clear();
        top_ = 0;
        redraw();
        return TRUE;
      case LVM_SETITEMTEXTA:
      case LVM_SETITEMTEXTW: return on_set_item_text(wp, reinterpret_cast<const LVITEM*>(lp));
      case LVM_GETITEMTEXTA:
      case LVM_GETITEMTEXTW: return on_get_item_text(wp, reinterpret_cast<LVITEM*>(lp));
      case LVM_GETITEMA:
      case LVM_GETITEMW: return on_get_item(reinterpret_cast<LVITEM*>(lp));
      case LVM_SETITEMA:
      case LVM_SETITEMW: return on_set_item(lp);
      case LVM_GETITEMSTATE:
        // The state is masked by lp, so the caller sees only the bits it asked about. An index out
        // of range, -1 included, answers 0.
        return wp < rows_.size() ? static_cast<LRESULT>(rows_[wp].state & static_cast<UINT>(lp)) : 0;
      case LVM_SETITEMSTATE: return on_set_item_state(wp, reinterpret_cast<const LVITEM*>(lp));
      case LVM_GETNEXTITEM: return on_get_next_item(wp, lp);
      case LVM_GETSELECTEDCOUNT: return on_get_selected_count();
      case LVM_GETITEMRECT: return on_get_item_rect(wp, lp);
      case LVM_GETTOPINDEX: return top_;
      case LVM_GETCOUNTPERPAGE: return rows_per_page();
      case LVM_ENSUREVISIBLE: ensure_visible(static_cast<int>(wp)); return TRUE;
      case LVM_HITTEST:
      case LVM_SUBITEMHITTEST: return on_hit_test(reinterpret_cast<LVHITTESTINFO*>(lp));
      case LVM_SETEXTENDEDLISTVIEWSTYLE: return on_set_extended_style(wp, lp);
      case LVM_GETEXTENDEDLISTVIEWSTYLE: return ex_style_;
      case LVM_SETBKCOLOR:
        back_ = static_cast<COLORREF>(lp);
        redraw();
        return TRUE;
      case LVM_GETBKCOLOR: return back_;
      case WM_NOTIFY: return on_notify(reinterpret_cast<NMHDR*>(lp));
      case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
      case WM_LBUTTONDOWN: return on_button_down(wp, lp);
      case WM_LBUTTONDBLCLK: return on_double_click();
      case WM_KEYDOWN: return on_key_down(wp);
      case WM_MOUSEWHEEL: return on_mouse_wheel(wp);
      case WM_SETFOCUS:
      case WM_KILLFOCUS: redraw(); return 0;
      default: break;
    }
    return painted_proc(msg, wp, lp);
  }

private:
  // WM_CREATE: the column header along the top, hidden with LVS_NOCOLUMNHEADER.
  LRESULT on_create() {
    RECT r;
    GetClientRect(hwnd_, &r);
    header_ = CreateWindowEx(0, "SysHeader32", "", WS_CHILD | ((style() & LVS_NOCOLUMNHEADER) ? 0 : WS_VISIBLE), 0, 0,
                             r.right, header_height(), hwnd_, nullptr, nullptr, nullptr);
    // Returning -1 from WM_CREATE makes the window's creation fail, so a list without its header
    // does not come into use. The column methods send to header_ without testing it.
    return header_ ? 0 : -1;
  }
  // WM_SIZE: the header keeps the list's width.
  LRESULT on_size(LPARAM lp) {
    // The test covers a WM_SIZE that comes while the header does not exist yet.
    if (header_) MoveWindow(header_, 0, 0, LOWORD(static_cast<std::uintptr_t>(lp)), header_height(), TRUE);
    return 0;
  }
  // WM_SETFONT: the header takes the font too.
  LRESULT on_set_font(WPARAM wp, LPARAM lp) {
    DefWindowProc(hwnd_, WM_SETFONT, wp, lp);
    if (header_) SendMessage(header_, WM_SETFONT, wp, lp);
    return 0;
  }
  // LVM_INSERTCOLUMN: a column is a header item.
  LRESULT on_insert_column(WPARAM wp, const LVCOLUMN* c) {
    if (!c) return -1;
    HDITEM h;
    h.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT;
    // A column given without a width gets 50 pixels, and one without text gets a null pointer,
    // which the header stores as empty.
    h.cxy = (c->mask & LVCF_WIDTH) ? c->cx : 50;
    h.pszText = (c->mask & LVCF_TEXT) ? c->pszText : nullptr;
    // The alignment values of list view columns and header items are the same in the two low bits,
    // so they are copied over. The image and other flags of the column format are dropped.
    h.fmt = ((c->mask & LVCF_FMT) ? c->fmt & 3 : HDF_LEFT) | HDF_STRING;
    LRESULT i = SendMessage(header_, HDM_INSERTITEM, wp, reinterpret_cast<LPARAM>(&h));
    redraw();
    return i;
  }
  // LVM_DELETECOLUMN: the header item goes.
  LRESULT on_delete_column(WPARAM wp) {
    LRESULT r = SendMessage(header_, HDM_DELETEITEM, wp, 0);
    redraw();
    return r;
  }
  // LVM_GETCOLUMNWIDTH: the header item's width, 0 for no such column.
  LRESULT on_get_column_width(WPARAM wp) const {
    HDITEM h;
    h.mask = HDI_WIDTH;
    // The header fills h.cxy only when the item exists, so the field is read only after a
    // successful answer.
    return SendMessage(header_, HDM_GETITEM, wp, reinterpret_cast<LPARAM>(&h)) ? h.cxy : 0;
  }
  // LVM_SETCOLUMNWIDTH: the header item's width.
  LRESULT on_set_column_width(WPARAM wp, LPARAM lp) {
    HDITEM h;
    h.mask = HDI_WIDTH;
    // The width is the signed low word of lp; the rest of lp is ignored.
    h.cxy = static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(lp)));
    LRESULT r = SendMessage(header_, HDM_SETITEM, wp, reinterpret_cast<LPARAM>(&h));
    redraw();
    return r;
  }
  // LVM_INSERTITEM: a row at the index asked for (the end when past it), with its first column's text.
  LRESULT on_insert_item(const LVITEM* it) {
    if (!it || it->iSubItem != 0 || it->iItem < 0) return -1;
    std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(it->iItem), rows_.size());
    Row row;
    // Makes the first column's entry exist even when the item has no text, so that texts[0] can be
    // written below.
    row.texts.resize(1);
    if (it->mask & LVIF_TEXT) row.texts[0] = it->pszText ? it->pszText : "";
    if (it->mask & LVIF_PARAM) row.param = it->lParam;
    if (it->mask & LVIF_IMAGE) row.image = it->iImage;
    // Only the bits named by stateMask are taken. This sets the first state directly and sends no
    // LVN_ITEMCHANGED.
    if (it->mask & LVIF_STATE) row.state = it->state & it->stateMask;
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), std::move(row));
    redraw();
    return static_cast<LRESULT>(at);
  }
  // LVM_DELETEITEM: the row goes; the top row stays within the rows left.
  LRESULT on_delete_item(WPARAM wp) {
    if (!erase_item(rows_, wp)) return FALSE;
    // Keeps top_ on a row that exists, or at 0 for an empty list. With 10 rows and top_ = 9,
    // deleting one leaves 9 rows and top_ becomes 8.
    top_ = std::min(top_, std::max(0, static_cast<int>(rows_.size()) - 1));
    redraw();
    return TRUE;
  }
  // LVM_SETITEMTEXT: the text of one column of a row (up to column 255).
  LRESULT on_set_item_text(WPARAM wp, const LVITEM* it) {
    // The limit on the column matters because the vector grows to reach it below; without it one
    // message could ask for a huge allocation.
    if (!it || wp >= rows_.size() || it->iSubItem < 0 || it->iSubItem > 255) return FALSE;
    Row& row = rows_[wp];
    if (row.texts.size() <= static_cast<std::size_t>(it->iSubItem))
      row.texts.resize(static_cast<std::size_t>(it->iSubItem) + 1);
    row.texts[static_cast<std::size_t>(it->iSubItem)] = it->pszText ? it->pszText : "";
    redraw();
    return TRUE;
  }
  // The text of the column `it` names copied into its buffer (empty past the row's texts).
  static LRESULT copy_column_text(const Row& row, LVITEM* it) {
    std::size_t sub = static_cast<std::size_t>(std::max(0, it->iSubItem));
    return copy_out(sub < row.texts.size() ? row.texts[sub] : std::string(), it->pszText, it->cchTextMax);
  }
  // LVM_GETITEMTEXT: one column's text of a row, copied into the caller's buffer.
  LRESULT on_get_item_text(WPARAM wp, LVITEM* it) const {
    if (!it || wp >= rows_.size() || !it->pszText || it->cchTextMax <= 0) return 0;
    return copy_column_text(rows_[wp], it);
  }
  // LVM_GETITEM: the fields the mask asks for.
  LRESULT on_get_item(LVITEM* it) const {
    if (!it || it->iItem < 0 || static_cast<std::size_t>(it->iItem) >= rows_.size()) return FALSE;
    const Row& row = rows_[static_cast<std::size_t>(it->iItem)];
    if (it->mask & LVIF_STATE) it->state = row.state & it->stateMask;
    if (it->mask & LVIF_PARAM) it->lParam = row.param;
    if (it->mask & LVIF_IMAGE) it->iImage = row.image;
    if ((it->mask & LVIF_TEXT) && it->pszText && it->cchTextMax > 0) copy_column_text(row, it);
    return TRUE;
  }
  // LVM_SETITEM: the fields the mask names; text and state through their own paths, which notify.
  LRESULT on_set_item(LPARAM lp) {
    auto* it = reinterpret_cast<const LVITEM*>(lp);
    if (!it || it->iItem < 0 || static_cast<std::size_t>(it->iItem) >= rows_.size()) return FALSE;
    Row& row = rows_[static_cast<std::size_t>(it->iItem)];
    if (it->mask & LVIF_PARAM) row.param = it->lParam;
    if (it->mask & LVIF_IMAGE) row.image = it->iImage;
    if (it->mask & LVIF_TEXT) SendMessage(hwnd_, LVM_SETITEMTEXTA, static_cast<WPARAM>(it->iItem), lp);
    if (it->mask & LVIF_STATE) set_state(it->iItem, it->state, it->stateMask);
    redraw();
    return TRUE;
  }
  // LVM_SETITEMSTATE: the state of one row, or of all of them (-1).
  LRESULT on_set_item_state(WPARAM wp, const LVITEM* it) {
    if (!it) return FALSE;
    int i = static_cast<int>(wp);
    if (i == -1) {
      for (int k = 0; k < static_cast<int>(rows_.size()); ++k) set_state(k, it->state, it->stateMask);
    } else if (i >= 0 && i < static_cast<int>(rows_.size())) {
      set_state(i, it->state, it->stateMask);
    } else {
      return FALSE;
    }
    return TRUE;
  }
  // LVM_GETNEXTITEM: the next row after `wp` that is selected or focused as asked; -1 for none.
  LRESULT on_get_next_item(WPARAM wp, LPARAM lp) const {
    // Both flags together ask for a row that has both. With neither flag `want` is 0 and the next
    // row matches whatever its state, so the message can also walk through the rows.
    UINT want = LOWORD(static_cast<std::uintptr_t>(lp)) & (LVNI_SELECTED | LVNI_FOCUSED);
    // Starts after `wp`, so passing -1 searches from row 0.
    for (int i = static_cast<int>(wp) + 1; i < static_cast<int>(rows_.size()); ++i)
      if ((rows_[static_cast<std::size_t>(i)].state & want) == want) return i;
    return -1;
  }
  // LVM_GETSELECTEDCOUNT: how many rows are selected.
  LRESULT on_get_selected_count() const {
    return std::count_if(rows_.begin(), rows_.end(), [](const Row& r) { return r.state & LVIS_SELECTED; });
  }
  // LVM_GETITEMRECT: the row's rectangle in the client area.
  LRESULT on_get_item_rect(WPARAM wp, LPARAM lp) const {
    if (wp >= rows_.size() || !lp) return FALSE;
    *reinterpret_cast<RECT*>(lp) = row_rect(static_cast<int>(wp));
    return TRUE;
  }
  // LVM_HITTEST, LVM_SUBITEMHITTEST: the row and column under the point.
  LRESULT on_hit_test(LVHITTESTINFO* h) const {
    if (!h) return -1;
    h->iItem = row_at(h->pt);
    // The column is found from x alone, so it can be set even where iItem is -1, for instance
    // below the last row.
    h->iSubItem = column_at(h->pt.x);
    h->flags = h->iItem < 0 ? LVHT_NOWHERE : LVHT_ONITEMLABEL;
    return h->iItem;
  }
  // LVM_SETEXTENDEDLISTVIEWSTYLE: the styles of the mask (all for none); answers the old ones.
  LRESULT on_set_extended_style(WPARAM wp, LPARAM lp) {
    DWORD old = ex_style_;
    DWORD mask = wp ? static_cast<DWORD>(wp) : 0xFFFFFFFF;
    // Bits outside the mask keep their old value. With old styles 0x01, mask 0x20 and lp 0x21 the
    // result is 0x21; with lp 0 it is 0x01.
    ex_style_ = (ex_style_ & ~mask) | (static_cast<DWORD>(lp) & mask);
    redraw();
    return old;
  }
  // WM_NOTIFY: clicks on the column header are passed on as column clicks.
  LRESULT on_notify(NMHDR* h) {
    // The header's parent is this list, so its clicks arrive here and not at the list's parent.
    // The cast is right only for header codes that carry an NMHEADER, which is why the sender and
    // the code are tested first.
    if (h && h->hwndFrom == header_ && h->code == HDN_ITEMCLICK) {
      NMLISTVIEW n;
      n.iSubItem = reinterpret_cast<NMHEADER*>(h)->iItem;
      notify(&n.hdr, LVN_COLUMNCLICK);
    }
    return 0;
  }
  // WM_LBUTTONDOWN: the row under the mouse is selected (Ctrl toggles) and focused; the parent is told.
  LRESULT on_button_down(WPARAM wp, LPARAM lp) {
    SetFocus(hwnd_);
    int i = row_at(point_of(lp));
    if (i >= 0) {
      if ((wp & MK_CONTROL) && !(style() & LVS_SINGLESEL))
        set_state(i, rows_[static_cast<std::size_t>(i)].state ^ LVIS_SELECTED, LVIS_SELECTED);
      else select_only(i);
      set_focus_row(i);
    }
    // Sent after the selection has changed, so a handler that asks for the selected row gets the
    // new one. A click on empty space is reported too, with the selection left as it was.
    NMHDR h;
    notify(&h, NM_CLICK);
    return 0;
  }
  // WM_LBUTTONDBLCLK: the parent hears of it.
  LRESULT on_double_click() {
    NMHDR h;
    notify(&h, NM_DBLCLK);
    return 0;
  }
  // WM_KEYDOWN: the arrows, Home and End move the selection and the focus.
  LRESULT on_key_down(WPARAM wp) {
    int n = static_cast<int>(rows_.size());
    if (n == 0) return 0;
    int cur = focus_row();
    // -2 marks a key that does not move the selection. With no focused row focus_row gives -1, so
    // Down goes to row 0.
    int next = wp == VK_UP ? cur - 1 : wp == VK_DOWN ? cur + 1 : wp == VK_HOME ? 0 : wp == VK_END ? n - 1 : -2;
    if (next == -2) return 0;
    // Up on the first row and Down on the last stay where they are, and the index is valid for the
    // calls below.
    next = std::clamp(next, 0, n - 1);
    select_only(next);
    set_focus_row(next);
    ensure_visible(next);
    return 0;
  }
  // WM_MOUSEWHEEL: three rows a notch.
  LRESULT on_mouse_wheel(WPARAM wp) {
    // Turning the wheel away gives a positive delta and scrolls up: one notch of 120 lowers top_
    // by 3, and -240 raises it by 6. The upper bound stops where the last page is full; with fewer
    // rows than a page it is 0.
    top_ = std::clamp(top_ - GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA * 3, 0,
                      std::max(0, static_cast<int>(rows_.size()) - rows_per_page()));
    redraw();
    return 0;
  }
  // Also the y where the rows begin, so it is 0 when there is no visible header. Layout and hit
  // testing both go through it.
  int header_height() const { return (style() & LVS_NOCOLUMNHEADER) ? 0 : text_height(font()) + 6; }
  int row_height() const { return text_height(font()) + 4; }
  int rows_per_page() const {
    RECT r;
    GetClientRect(hwnd_, &r);
    // Counts whole rows only: 130 pixels with a header of 22 and rows of 20 give 108 / 20 = 5. The
    // minimum of 1 keeps scrolling possible in a window that is too low for a row.
    return std::max(1, (r.bottom - header_height()) / row_height());
  }
  const std::vector<Header::Item>* columns() const {
    // The cast relies on header_ being the SysHeader32 window made in on_create, whose control is
    // a Header. The result is null when that window has no control, and callers test for it.
    auto* h = static_cast<Header*>(control_of(header_));
    return h ? &h->items() : nullptr;
  }
  // The width is the sum of the column widths, not that of the window, so a list without columns
  // has empty rows. With a header of 22, rows of 20 and top_ = 3, row 5 starts at 22 + 2 * 20 =
  // 62. Rows before top_ get rectangles above the visible area.
  RECT row_rect(int i) const {
    int w = 0;
    if (auto* c = columns())
      for (auto& col : *c) w += col.width;
    int y = header_height() + (i - top_) * row_height();
    return RECT{0, y, w, y + row_height()};
  }
  int row_at(POINT p) const {
    // Needed because integer division rounds toward zero: at y = 10 with a header of 22 and rows
    // of 20, -12 / 20 is 0, and a point over the header would count as the top row.
    if (p.y < header_height()) return -1;
    int i = top_ + (p.y - header_height()) / row_height();
    if (i < 0 || i >= static_cast<int>(rows_.size())) return -1;
    RECT r = row_rect(i);
    // A point to the right of the last column hits no row, though it is level with one.
    return p.x < r.right ? i : -1;
  }
  int column_at(int x) const {
    int left = 0, k = 0;
    if (auto* c = columns())
      for (auto& col : *c) {
        if (x >= left && x < left + col.width) return k;
        left += col.width;
        ++k;
      }
    return -1;
  }
  // Scrolls by the least amount that brings the row fully into view. With 5 rows a page, row 12
  // seen from top_ = 0 gives 12 - 5 + 1 = 8, so rows 8 to 12 show and the row is last.
  void ensure_visible(int i) {
    if (i < top_) top_ = i;
    else if (i >= top_ + rows_per_page()) top_ = i - rows_per_page() + 1;
    redraw();
  }
  int focus_row() const {
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i)
      if (rows_[static_cast<std::size_t>(i)].state & LVIS_FOCUSED) return i;
    return -1;
  }
  // Takes the focus from the other rows first, so that at most one row has it and focus_row finds
  // the right one. Each real change sends its own LVN_ITEMCHANGED.
  void set_focus_row(int i) {
    for (int k = 0; k < static_cast<int>(rows_.size()); ++k)
      if (k != i && (rows_[static_cast<std::size_t>(k)].state & LVIS_FOCUSED)) set_state(k, 0, LVIS_FOCUSED);
    set_state(i, LVIS_FOCUSED, LVIS_FOCUSED);
  }
  // Other rows are deselected before this one is selected, so the parent sees the removals first.
  // Rows that already have the wanted state cause no notice.
  void select_only(int i) {
    for (int k = 0; k < static_cast<int>(rows_.size()); ++k)
      if (k != i && (rows_[static_cast<std::size_t>(k)].state & LVIS_SELECTED)) set_state(k, 0, LVIS_SELECTED);
    set_state(i, LVIS_SELECTED, LVIS_SELECTED);
  }
  // Changes a row's state and tells the parent (LVN_ITEMCHANGED) when it changed.
  void set_state(int i, UINT state, UINT mask) {
    Row& row = rows_[static_cast<std::size_t>(i)];
    UINT old = row.state;
    UINT now = (old & ~mask) | (state & mask);
    if (now == old) return;
    // With LVS_SINGLESEL a newly selected row first takes the selection from the others. The
    // nested calls only clear the bit, so they do not come back into this branch and the recursion
    // is one level deep.
    if ((style() & LVS_SINGLESEL) && (now & LVIS_SELECTED) && !(old & LVIS_SELECTED))
      for (int k = 0; k < static_cast<int>(rows_.size()); ++k)
        if (k != i && (rows_[static_cast<std::size_t>(k)].state & LVIS_SELECTED)) set_state(k, 0, LVIS_SELECTED);
    // Stored before the notice goes out, so a handler that reads the row's state sees the new one.
    // uOldState lets it tell a selection from a deselection.
    row.state = now;
    redraw();
    NMLISTVIEW n;
    n.iItem = i;
    n.uNewState = now;
    n.uOldState = old;
    n.uChanged = LVIF_STATE;
    n.lParam = row.param;
    notify(&n.hdr, LVN_ITEMCHANGED);
  }
  void paint(HDC dc) override {
    RECT r;
    GetClientRect(hwnd_, &r);
    fill_color(dc, r, back_, gdi::COLOR_WINDOW);
    NMCUSTOMDRAW cd;
    cd.dwDrawStage = CDDS_PREPAINT;
    cd.hdc = dc;
    cd.rc = r;
    LRESULT want = notify(&cd.hdr, NM_CUSTOMDRAW);
    if (want & CDRF_SKIPDEFAULT) return;
    auto* cols = columns();
    bool focused = GetFocus() == hwnd_;
    // Starts at the first visible row and stops at the first one that begins below the window, so
    // the cost depends on the window's height and not on the number of rows.
    for (int i = top_; i < static_cast<int>(rows_.size()); ++i) {
      RECT rr = row_rect(i);
      if (rr.top >= r.bottom) break;
      const Row& row = rows_[static_cast<std::size_t>(i)];
      if (want & CDRF_NOTIFYITEMDRAW) {
        NMCUSTOMDRAW item;
        item.dwDrawStage = CDDS_ITEMPREPAINT;
        item.hdc = dc;
        item.rc = rr;
        item.dwItemSpec = static_cast<ULONG_PTR>(i);
        item.uItemState =
            ((row.state & LVIS_SELECTED) ? CDIS_SELECTED : 0) | ((row.state & LVIS_FOCUSED) ? CDIS_FOCUS : 0);
        item.lItemlParam = row.param;
        if (notify(&item.hdr, NM_CUSTOMDRAW) & CDRF_SKIPDEFAULT) continue;
      }
      bool sel = row.state & LVIS_SELECTED;
      // A selected row is highlighted while the list has the focus. Without the focus it is marked
      // only with LVS_SHOWSELALWAYS, and then in the paler button colour with normal text.
      if (sel && (focused || (style() & LVS_SHOWSELALWAYS)))
        fill(dc, rr, focused ? gdi::COLOR_HIGHLIGHT : gdi::COLOR_BTNFACE);
      int x = 0;
      for (std::size_t c = 0; cols && c < cols->size(); ++c) {
        int w = (*cols)[c].width;
        // A small gap on both sides keeps the text of neighbouring columns apart.
        RECT cell{x + 4, rr.top, x + w - 2, rr.bottom};
        if (c < row.texts.size())
          draw_text(dc, row.texts[c], cell,
                    gdi::DT_SINGLELINE | gdi::DT_VCENTER | gdi::DT_NOPREFIX | gdi::DT_END_ELLIPSIS,
                    sel && focused ? gdi::COLOR_HIGHLIGHTTEXT : gdi::COLOR_WINDOWTEXT);
        x += w;
      }
      if (focused && (row.state & LVIS_FOCUSED)) gdi::DrawFocusRect(dc, &rr);
    }
  }

  HWND header_ = nullptr;
  std::vector<Row> rows_;
  int top_ = 0;
  DWORD ex_style_ = 0;
  COLORREF back_ = CLR_DEFAULT;
};

// Messages name a button either by its index or by its command id; index_of turns the second into
// the first. Positions are not stored but added up by button_rect from the widths, so any change
// to the buttons needs only a redraw. pressed_ and hot_ are indices into buttons_, with -1 for
// none.
class Toolbar : public Control {
public:
  struct Button {
    // The structure as the caller gave it, with fsState kept up to date; this is what TB_GETBUTTON
    // copies out.
    TBBUTTON b;
    std::string text;
  };
  using Control::Control;
  LRESULT proc(UINT msg, WPARAM wp, LPARAM lp) override {
    switch (msg) {
      case WM_CREATE: autosize(); return 0;
      case WM_SIZE:
        // autosize moves the window, which brings another WM_SIZE; without the flag the two would
        // call each other.
        if (!in_autosize_) autosize();
        return 0;
      case TB_BUTTONSTRUCTSIZE: return 0;
      case TB_ADDBUTTONSA:
      case TB_ADDBUTTONSW: {
        auto* b = reinterpret_cast<const TBBUTTON*>(lp);
        // An upper limit on the count, tested before the caller's array is read.
        if (!b || wp > 1024) return FALSE;
        for (WPARAM i = 0; i < wp; ++i) insert(buttons_.size(), b[i]);
        redraw();
        return TRUE;
      }
      case TB_INSERTBUTTONA:
      case TB_INSERTBUTTONW: {
        auto* b = reinterpret_cast<const TBBUTTON*>(lp);
        if (!b) return FALSE;
        // An index past the end appends the button.
        insert(std::min<std::size_t>(wp, buttons_.size()), *b);
        redraw();
        return TRUE;
      }
      case TB_DELETEBUTTON: return erase_item(buttons_, wp) ? (redraw(), TRUE) : FALSE;
      case TB_BUTTONCOUNT: return static_cast<LRESULT>(buttons_.size());
      case TB_GETBUTTON: {
        if (wp >= buttons_.size() || !lp) return FALSE;
        *reinterpret_cast<TBBUTTON*>(lp) = buttons_[wp].b;
        return TRUE;
      }
      case TB_COMMANDTOINDEX: return index_of(static_cast<int>(wp));
      case TB_GETITEMRECT:
        if (wp >= buttons_.size() || !lp) return FALSE;
        *reinterpret_cast<RECT*>(lp) = button_rect(static_cast<int>(wp));
        return TRUE;
      // Here wp is a command id, whereas TB_GETITEMRECT just above takes an index.
      case TB_GETRECT: {
        int i = index_of(static_cast<int>(wp));
        if (i < 0 || !lp) return FALSE;
        *reinterpret_cast<RECT*>(lp) = button_rect(i);
        return TRUE;
      }
      case TB_ENABLEBUTTON:
        return set_flag(static_cast<int>(wp), TBSTATE_ENABLED, LOWORD(static_cast<std::uintptr_t>(lp)) != 0);
      case TB_CHECKBUTTON:
        return set_flag(static_cast<int>(wp), TBSTATE_CHECKED, LOWORD(static_cast<std::uintptr_t>(lp)) != 0);
      case TB_PRESSBUTTON:
        return set_flag(static_cast<int>(wp), TBSTATE_PRESSED, LOWORD(static_cast<std::uintptr_t>(lp)) != 0);
      case TB_HIDEBUTTON:
        return set_flag(static_cast<int>(wp), TBSTATE_HIDDEN, LOWORD(static_cast<std::uintptr_t>(lp)) != 0);
      case TB_ISBUTTONENABLED: return flag(static_cast<int>(wp), TBSTATE_ENABLED);
      case TB_ISBUTTONCHECKED: return flag(static_cast<int>(wp), TBSTATE_CHECKED);
      case TB_ISBUTTONPRESSED: return flag(static_cast<int>(wp), TBSTATE_PRESSED);
      case TB_GETSTATE: {
        int i = index_of(static_cast<int>(wp));
        return i < 0 ? -1 : buttons_[static_cast<std::size_t>(i)].b.fsState;
      }
      case TB_SETSTATE: {
        int i = index_of(static_cast<int>(wp));
        if (i < 0) return FALSE;
        // Replaces the whole state byte, unlike the messages above that change one flag, so the
        // caller must pass every flag that is to stay on.
        buttons_[static_cast<std::size_t>(i)].b.fsState = static_cast<BYTE>(LOWORD(static_cast<std::uintptr_t>(lp)));
        redraw();
        return TRUE;
      }
      case TB_SETBUTTONSIZE:
        button_w_ = LOWORD(static_cast<std::uintptr_t>(lp));
        button_h_ = HIWORD(static_cast<std::uintptr_t>(lp));
        autosize();
        return TRUE;
      case TB_GETBUTTONSIZE: return MAKELONG(static_cast<WORD>(button_w_), static_cast<WORD>(height()));
      case TB_AUTOSIZE: autosize(); return 0;
      case TB_SETIMAGELIST: {
        void* o = images_;
        // Only the handle is kept, and the previous one is handed back. The control does not
        // destroy an image list, so its owner must keep it alive while it is set here.
        images_ = reinterpret_cast<void*>(lp);
        return reinterpret_cast<LRESULT>(o);
      }
      case TB_GETIMAGELIST: return reinterpret_cast<LRESULT>(images_);
      case TB_GETHOTITEM: return hot_;
      case WM_MOUSEMOVE: {
        int i = index_at(point_of(lp));
        // A disabled button does not light up under the pointer.
        if (i >= 0 && !(buttons_[static_cast<std::size_t>(i)].b.fsState & TBSTATE_ENABLED)) i = -1;
        if (i != hot_) {
          hot_ = i;
          redraw();
          TRACKMOUSEEVENT tme;
          // A leave request serves once and ends when WM_MOUSELEAVE has come, so it is made again
          // when the hot button changes. Without it the last button would stay lit after the
          // pointer left the window.
          tme.dwFlags = TME_LEAVE;
          tme.hwndTrack = hwnd_;
          TrackMouseEvent(&tme);
        }
        // While the mouse button is held, the pressed look follows the pointer: it goes when the
        // pointer leaves the button and returns with it. set_flag_at redraws only on a real
        // change, so this is cheap on each move.
        if (pressed_ >= 0) set_flag_at(pressed_, TBSTATE_PRESSED, i == pressed_);
        return 0;
      }
      case WM_MOUSELEAVE:
        hot_ = -1;
        redraw();
        return 0;
      case WM_LBUTTONDBLCLK:
      case WM_LBUTTONDOWN: {
        int i = index_at(point_of(lp));
        if (i < 0) return 0;
        Button& b = buttons_[static_cast<std::size_t>(i)];
        if (!(b.b.fsState & TBSTATE_ENABLED) || (b.b.fsStyle & BTNS_SEP)) return 0;
        RECT r = button_rect(i);
        // A button that is all drop-down opens from any point, one with a separate arrow only from
        // its last 13 pixels. If it spans 0 to 36, x = 23 and beyond opens the list and x = 22
        // presses the button.
        bool on_arrow = (b.b.fsStyle & BTNS_WHOLEDROPDOWN) ||
                        ((b.b.fsStyle & BTNS_DROPDOWN) && GET_X_LPARAM(lp) >= r.right - kArrowWidth);
        if (on_arrow) {
          set_flag_at(i, TBSTATE_PRESSED, true);
          NMTOOLBAR n;
          n.iItem = b.b.idCommand;
          // Copied before the notice, because the parent may change the buttons while it handles
          // it and leave `b` pointing at nothing.
          n.tbButton = b.b;
          n.rcButton = r;
          notify(&n.hdr, TBN_DROPDOWN);
          // The handler can run for long, for example with a menu open, and may destroy the tool
          // bar or delete buttons. The window is tested first, before a member is read, and then
          // the index.
          if (IsWindow(hwnd_) && static_cast<std::size_t>(i) < buttons_.size()) set_flag_at(i, TBSTATE_PRESSED, false);
          return 0;
        }
        // Set only for a normal press. The drop-down path above leaves it at -1, so the release
        // that follows does not send a command.
        pressed_ = i;
        set_flag_at(i, TBSTATE_PRESSED, true);
        SetCapture(hwnd_);
        return 0;
      }
      case WM_LBUTTONUP: {
        if (pressed_ < 0) return 0;
        int i = pressed_;
        pressed_ = -1;
        ReleaseCapture();
        set_flag_at(i, TBSTATE_PRESSED, false);
        // Letting go outside the button cancels the click: the pressed look is gone already and no
        // state or command follows.
        if (index_at(point_of(lp)) != i) return 0;
        Button& b = buttons_[static_cast<std::size_t>(i)];
        if (b.b.fsStyle & BTNS_CHECK) {
          if ((b.b.fsStyle & BTNS_GROUP)) {
            // The check-group buttons are all cleared before this one is set, so clicking the one
            // that is already checked leaves it checked. A check button without BTNS_GROUP simply
            // toggles.
            for (auto& o : buttons_)
              if ((o.b.fsStyle & (BTNS_CHECK | BTNS_GROUP)) == (BTNS_CHECK | BTNS_GROUP))
                o.b.fsState &= static_cast<BYTE>(~TBSTATE_CHECKED);
            b.b.fsState |= TBSTATE_CHECKED;
          } else {
            b.b.fsState ^= TBSTATE_CHECKED;
          }
          redraw();
        }
        // Sent last, so a handler that asks with TB_ISBUTTONCHECKED gets the state after the
        // click.
        if (HWND p = parent())
          SendMessage(p, WM_COMMAND, MAKEWPARAM(b.b.idCommand, BN_CLICKED), reinterpret_cast<LPARAM>(hwnd_));
        return 0;
      }
      case WM_CAPTURECHANGED:
        // The capture was lost during a press, which cancels it without a command. The index is
        // tested because buttons may have been deleted since the press.
        if (pressed_ >= 0 && static_cast<std::size_t>(pressed_) < buttons_.size())
          set_flag_at(pressed_, TBSTATE_PRESSED, false);
        pressed_ = -1;
        return 0;
      default: break;
    }
    return painted_proc(msg, wp, lp);
  }

private:
  static constexpr int kArrowWidth = 13;
  void insert(std::size_t at, const TBBUTTON& b) {
    Button nb;
    nb.b = b;
    // iString holds either a pointer or a small string index. Values below 0x10000 cannot be
    // string pointers, so such a button gets no text. A real string is copied into nb.text.
    if (b.iString >= 0x10000) nb.text = reinterpret_cast<const char*>(b.iString);
    buttons_.insert(buttons_.begin() + static_cast<std::ptrdiff_t>(at), nb);
  }
  // With equal ids the first button wins, so messages by id reach only that one.
  int index_of(int id) const {
    for (int i = 0; i < static_cast<int>(buttons_.size()); ++i)
      if (buttons_[static_cast<std::size_t>(i)].b.idCommand == id) return i;
    return -1;
  }
  LRESULT flag(int id, BYTE f) const {
    int i = index_of(id);
    return i >= 0 && (buttons_[static_cast<std::size_t>(i)].b.fsState & f);
  }
  void set_flag_at(int i, BYTE f, bool on) {
    BYTE& s = buttons_[static_cast<std::size_t>(i)].b.fsState;
    BYTE n = on ? static_cast<BYTE>(s | f) : static_cast<BYTE>(s & ~f);
    if (n != s) {
      s = n;
      redraw();
    }
  }
  LRESULT set_flag(int id, BYTE f, bool on) {
    int i = index_of(id);
    if (i < 0) return FALSE;
    set_flag_at(i, f, on);
    return TRUE;
  }
  // 0 in button_h_ means that no size was set, and the height then follows the font.
  int height() const { return button_h_ ? button_h_ : text_height(font()) + 10; }
  int width_of(const Button& b) const {
    // For a separator iBitmap is not an image index but its width in pixels; 8 is used when none
    // is given.
    if (b.b.fsStyle & BTNS_SEP) return b.b.iBitmap > 0 ? b.b.iBitmap : 8;
    int w = button_w_ ? button_w_ : 23;
    int iw = 0, ih = 0;
    auto* list = static_cast<gdi::HIMAGELIST>(images_);
    const bool image = list && b.b.iBitmap >= 0 && gdi::ImageList_GetIconSize(list, &iw, &ih);
    // The caption can only widen a button. A caption of 30 pixels gives 30 + 14 = 44 over the
    // default of 23, and in a list tool bar with 16-pixel images 30 + 14 + 16 + 3 = 63. A
    // drop-down arrow adds 13 more.
    if (!b.text.empty())
      w = std::max(w, text_width(font(), b.text) + 14 + (image && (style() & TBSTYLE_LIST) ? iw + 3 : 0));
    if (b.b.fsStyle & BTNS_DROPDOWN) w += kArrowWidth;
    return w;
  }
  RECT button_rect(int i) const {
    int x = 0;
    for (int k = 0; k < i; ++k)
      if (!(buttons_[static_cast<std::size_t>(k)].b.fsState & TBSTATE_HIDDEN))
        x += width_of(buttons_[static_cast<std::size_t>(k)]);
    const Button& b = buttons_[static_cast<std::size_t>(i)];
    // A hidden button keeps its index but takes no width, so the next one moves into its place and
    // index_at cannot hit it.
    if (b.b.fsState & TBSTATE_HIDDEN) return RECT{x, 2, x, 2 + height()};
    return RECT{x, 2, x + width_of(b), 2 + height()};
  }
  int index_at(POINT p) const {
    for (int i = 0; i < static_cast<int>(buttons_.size()); ++i)
      if (in(button_rect(i), p)) return i;
    return -1;
  }
  void autosize() {
    // With CCS_NORESIZE the owner places the bar. Otherwise it goes to the top of the parent at
    // full width; the 4 added to the height leave 2 pixels above and below the buttons, which
    // start at y = 2.
    if ((style() & CCS_NORESIZE) || !parent()) return;
    RECT pr;
    GetClientRect(parent(), &pr);
    in_autosize_ = true;
    MoveWindow(hwnd_, 0, 0, pr.right, height() + 4, TRUE);
    in_autosize_ = false;
  }
  void paint(HDC dc) override {
    RECT r;
    GetClientRect(hwnd_, &r);
    NMCUSTOMDRAW cd;
    cd.dwDrawStage = CDDS_PREPAINT;
    cd.hdc = dc;
    cd.rc = r;
    // The background first, so that what the owner draws at the start of the paint stays.
    fill(dc, r, gdi::COLOR_BTNFACE);
    LRESULT want = notify(&cd.hdr, NM_CUSTOMDRAW);
    if (want & CDRF_SKIPDEFAULT) return;
    for (int i = 0; i < static_cast<int>(buttons_.size()); ++i) {
      const Button& b = buttons_[static_cast<std::size_t>(i)];
      RECT br = button_rect(i);
      if ((b.b.fsState & TBSTATE_HIDDEN) || br.right <= br.left) continue;
      bool enabled = b.b.fsState & TBSTATE_ENABLED;
      UINT state = ((b.b.fsState & TBSTATE_PRESSED) ? CDIS_SELECTED : 0) |
                   ((b.b.fsState & TBSTATE_CHECKED) ? CDIS_CHECKED : 0) | (enabled ? 0 : CDIS_DISABLED) |
                   (i == hot_ && enabled ? CDIS_HOT : 0) |
                   ((b.b.fsState & TBSTATE_INDETERMINATE) ? CDIS_INDETERMINATE : 0);
      // Kept beyond the notice, because the owner's answer also decides later whether the edges
      // are drawn and whose font the caption uses.
      LRESULT item_answer = CDRF_DODEFAULT;
      if (want & CDRF_NOTIFYITEMDRAW) {
        NMCUSTOMDRAW item;
        item.dwDrawStage = CDDS_ITEMPREPAINT;
        item.hdc = dc;
        item.rc = br;
        item.dwItemSpec = static_cast<ULONG_PTR>(b.b.idCommand);
        item.uItemState = state;
        item.lItemlParam = static_cast<LPARAM>(b.b.dwData);
        item_answer = notify(&item.hdr, NM_CUSTOMDRAW);
        if (item_answer & CDRF_SKIPDEFAULT) continue;
      }
      if (b.b.fsStyle & BTNS_SEP) {
        RECT line{(br.left + br.right) / 2 - 1, br.top + 2, (br.left + br.right) / 2 + 1, br.bottom - 2};
        gdi::DrawEdge(dc, &line, gdi::EDGE_ETCHED, gdi::BF_LEFT);
        // A separator has only its line; the edge, image and caption steps below are for real
        // buttons.
        continue;
      }
      bool down = b.b.fsState & (TBSTATE_PRESSED | TBSTATE_CHECKED);
      // In a flat tool bar only a button that is down or under the pointer has an edge; otherwise
      // every button has one, unless the owner answered TBCDRF_NOEDGES.
      if (!(item_answer & TBCDRF_NOEDGES) && (down || (i == hot_ && enabled) || !(style() & TBSTYLE_FLAT))) {
        RECT e = br;
        gdi::DrawEdge(dc, &e, down ? gdi::BDR_SUNKENOUTER : gdi::BDR_RAISEDINNER, gdi::BF_RECT);
      }
      RECT tr = br;
      if (b.b.fsStyle & BTNS_DROPDOWN) {
        // The arrow's strip is taken out of the content area, so the image and the caption are
        // centred in what is left.
        tr.right -= kArrowWidth;
        int cx = br.right - kArrowWidth / 2 - 1, cy = (br.top + br.bottom) / 2;
        drop_arrow(dc, cx, cy, enabled);
      }
      // Shifts the content by a pixel to make the button look pushed in. It comes after the arrow
      // is placed, so the arrow itself stays still.
      if (down) gdi::OffsetRect(&tr, 1, 1);
      UINT align = gdi::DT_CENTER;
      int iw = 0, ih = 0;
      auto* list = static_cast<gdi::HIMAGELIST>(images_);
      // The index is tested against the list, since the caller may give a button an image number
      // that the list does not have; such a button shows its caption only.
      if (list && b.b.iBitmap >= 0 && b.b.iBitmap < gdi::ImageList_GetImageCount(list) &&
          gdi::ImageList_GetIconSize(list, &iw, &ih)) {
        // The image beside the caption in a list tool bar, above it otherwise.
        const bool beside = style() & TBSTYLE_LIST;
        const int ix = beside ? tr.left + 4 : (tr.left + tr.right - iw) / 2;
        const int iy = beside ? (tr.top + tr.bottom - ih) / 2 : tr.top + 3;
        if (enabled) gdi::ImageList_Draw(list, b.b.iBitmap, dc, ix, iy, gdi::ILD_TRANSPARENT);
        else gdi::ImageList_DrawDisabled(list, b.b.iBitmap, dc, ix, iy);
        if (beside) {
          tr.left = ix + iw + 3;
          align = gdi::DT_LEFT;
        } else {
          // The caption gets the space below the image and is centred within it.
          tr.top = iy + ih;
        }
      }
      // An owner that chose a font (and its colour) for the item keeps it.
      if ((item_answer & CDRF_NEWFONT) && enabled) {
        gdi::DrawText(dc, b.text, &tr, align | gdi::DT_VCENTER | gdi::DT_SINGLELINE);
      } else {
        draw_text(dc, b.text, tr, align | gdi::DT_VCENTER | gdi::DT_SINGLELINE,
                  enabled ? gdi::COLOR_BTNTEXT : gdi::COLOR_GRAYTEXT);
      }
    }
  }

  std::vector<Button> buttons_;
  int button_w_ = 0, button_h_ = 0, hot_ = -1, pressed_ = -1;
  bool in_autosize_ = false;
  void* images_ = nullptr;
};

}  // namespace

// Has to run before windows of these classes are created, the list view included, since it makes
// its own SysHeader32 child. CS_DBLCLKS decides whether a fast second press arrives as
// WM_LBUTTONDBLCLK, which the list view needs for NM_DBLCLK. The up-down control goes without it,
// so quick clicks arrive as plain presses and each one steps.
void register_more_common_controls() {
  detail::register_system_class("msctls_progress32", class_proc<Progress>, CS_HREDRAW | CS_VREDRAW, nullptr);
  detail::register_system_class("msctls_trackbar32", class_proc<Trackbar>, CS_DBLCLKS, nullptr);
  detail::register_system_class("msctls_updown32", class_proc<UpDown>, CS_HREDRAW | CS_VREDRAW, nullptr);
  detail::register_system_class("SysHeader32", class_proc<Header>, CS_DBLCLKS, nullptr);
  detail::register_system_class("SysListView32", class_proc<ListView>, CS_DBLCLKS, nullptr);
  detail::register_system_class("ToolbarWindow32", class_proc<Toolbar>, CS_DBLCLKS, nullptr);
}

}  // namespace platform::win::controls
