// "Button" (push, check box, radio button, group box, owner-draw) and "Static".
#include <algorithm>

#include "platform/win/controls_internal.h"
#include "platform/win/window_internal.h"

namespace platform::win::controls {
namespace {

// Fills the background with the brush the parent answers for WM_CTLCOLOR`msg`.
void parent_background(HWND hwnd, HDC dc, UINT msg, const RECT& r) {
  // The message carries the control's DC and handle, so the parent can set text colours on the DC
  // as well as choose the brush. A control without a parent asks DefWindowProc instead, and a null
  // brush leaves the area as it was.
  HWND p = GetParent(hwnd);
  auto brush = reinterpret_cast<HBRUSH>(
      p ? SendMessage(p, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd))
        : DefWindowProc(hwnd, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
  if (brush) gdi::FillRect(dc, &r, brush);
}

// One class serves every button type; type() picks the behaviour on each message, so BM_SETSTYLE
// can turn a live button into another kind. Mouse, space key and BM_CLICK all end in click(),
// which updates the check of the automatic types and then tells the parent. Pushed and checked
// live together in state_, and paint_into() draws from it.
class Button : public Control {
public:
  using Control::Control;

  LRESULT proc(UINT msg, WPARAM wp, LPARAM lp) override {
    switch (msg) {
      // The dialog manager reads these codes to find the default button, to move the default mark
      // between push buttons and to handle radio groups with the arrow keys.
      case WM_GETDLGCODE: {
        switch (type()) {
          case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
          case BS_PUSHBUTTON:
          case BS_OWNERDRAW:
          case BS_USERBUTTON:
          case BS_PUSHBOX: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
          case BS_RADIOBUTTON:
          case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
          case BS_GROUPBOX: return DLGC_STATIC;
          default: return DLGC_BUTTON;
        }
      }
      case WM_NCHITTEST:
        // A group box usually encloses other controls, so it gives up the mouse and the hit test
        // goes on to the windows beneath it.
        if (type() == BS_GROUPBOX) return HTTRANSPARENT;
        break;
      case WM_LBUTTONDBLCLK:
        // These types report the second quick press as BN_DBLCLK and start no new press, so the
        // release that follows finds tracking_ false and does nothing. Other types fall through
        // and treat it as an ordinary press, which lets a quickly clicked check box toggle both
        // times.
        if (type() == BS_RADIOBUTTON || type() == BS_AUTORADIOBUTTON || type() == BS_OWNERDRAW ||
            (style() & BS_NOTIFY)) {
          command(BN_DBLCLK);
          return 0;
        }
        [[fallthrough]];
      case WM_LBUTTONDOWN:
        if (type() == BS_GROUPBOX) return 0;
        SetFocus(hwnd_);
        // Capture keeps the moves and the release coming here even when the pointer leaves the
        // button.
        SetCapture(hwnd_);
        tracking_ = true;
        set_pushed(true);
        return 0;
      case WM_MOUSEMOVE:
        // Dragging off the button lifts it and dragging back presses it again, while tracking_
        // stays set throughout.
        if (tracking_ && GetCapture() == hwnd_) set_pushed(inside(lp));
        return 0;
      case WM_LBUTTONUP:
        if (tracking_) {
          // The order matters. ReleaseCapture sends WM_CAPTURECHANGED at once, so tracking_ is
          // cleared first to keep that handler from cancelling a press already finished. click()
          // comes last, so that the parent's handler runs with the capture free and the button
          // drawn up. A release outside the button clicks nothing.
          bool hit = inside(lp);
          tracking_ = false;
          set_pushed(false);
          ReleaseCapture();
          if (hit) click();
        }
        return 0;
      case WM_CAPTURECHANGED:
        // Here lParam is the window that takes the capture. Losing it to another window in
        // mid-press cancels the press without a click.
        if (tracking_ && reinterpret_cast<HWND>(lp) != hwnd_) {
          tracking_ = false;
          set_pushed(false);
        }
        return 0;
      case WM_KEYDOWN:
        if (wp == VK_SPACE && type() != BS_GROUPBOX) {
          // Key repeat sends this again and again, but set_pushed() does nothing when the state is
          // already right.
          set_pushed(true);
          return 0;
        }
        break;
      case WM_KEYUP:
        // The click waits for the key to come up and needs the pushed bit. WM_KILLFOCUS clears
        // that bit, so a space held while the focus moves away clicks nothing.
        if (wp == VK_SPACE && (state_ & BST_PUSHED)) {
          set_pushed(false);
          click();
          return 0;
        }
        break;
      case WM_CHAR: return 0;
      case BM_CLICK:
        if (!IsWindowEnabled(hwnd_)) return 0;
        // Each set_pushed() call that changes the state paints at once, so the button visibly goes
        // down and up before the click is reported.
        set_pushed(true);
        set_pushed(false);
        click();
        return 0;
      case BM_GETCHECK: return state_ & 3;
      case BM_SETCHECK: {
        LRESULT v = static_cast<LRESULT>(wp) & 3;
        // Only the three-state types can hold the indeterminate value. BM_SETCHECK with 2 on a
        // BS_AUTOCHECKBOX therefore stores 1.
        if (v == BST_INDETERMINATE && type() != BS_3STATE && type() != BS_AUTO3STATE) v = BST_CHECKED;
        if ((state_ & 3) != v) {
          state_ = (state_ & ~3) | v;
          redraw();
        }
        // A checked radio button becomes the group's tab stop, as a user's pick would.
        if (is_radio()) {
          // Clearing a radio button takes its tab stop away. After check_in_group() has cleared
          // the siblings and checked one button, Tab enters the group at that one. This runs even
          // when the check value did not change.
          LONG_PTR s = GetWindowLongPtr(hwnd_, GWL_STYLE);
          SetWindowLongPtr(hwnd_, GWL_STYLE, v ? (s | WS_TABSTOP) : (s & ~static_cast<LONG_PTR>(WS_TABSTOP)));
        }
        return 0;
      }
      // Focus is not kept in state_; it is looked up here, so it cannot go stale.
      case BM_GETSTATE: return state_ | (GetFocus() == hwnd_ ? BST_FOCUS : 0);
      case BM_SETSTATE: set_pushed(wp != 0); return 0;
      case BM_SETSTYLE: {
        LONG_PTR s = GetWindowLongPtr(hwnd_, GWL_STYLE);
        // Only the low 16 bits, the button's own BS_ part, are replaced. The window styles in the
        // high word, such as WS_CHILD or WS_VISIBLE, must survive.
        SetWindowLongPtr(hwnd_, GWL_STYLE, (s & ~static_cast<LONG_PTR>(0xFFFF)) | (static_cast<LONG_PTR>(wp) & 0xFFFF));
        if (LOWORD(static_cast<std::uintptr_t>(lp))) redraw();
        return 0;
      }
      case BM_GETIMAGE: return reinterpret_cast<LRESULT>(image_);
      case BM_SETIMAGE: {
        // The previous handle goes back to the caller. Button deletes neither the old image nor
        // the new one, so freeing them is the caller's task.
        void* old = image_;
        image_ = reinterpret_cast<void*>(lp);
        image_type_ = static_cast<UINT>(wp);
        redraw();
        return reinterpret_cast<LRESULT>(old);
      }
      case WM_SETFOCUS:
      case WM_KILLFOCUS:
        redraw();
        // A button held down by the space key comes up here without a click, because its key-up
        // will go to another window.
        if (msg == WM_KILLFOCUS && (state_ & BST_PUSHED)) set_pushed(false);
        if (style() & BS_NOTIFY) command(msg == WM_SETFOCUS ? BN_SETFOCUS : BN_KILLFOCUS);
        return 0;
      case WM_ENABLE: redraw(); return 0;
      case WM_SETTEXT: {
        // The text has to be stored before the redraw, since paint_into() reads it back with
        // GetWindowText.
        LRESULT r = DefWindowProc(hwnd_, msg, wp, lp);
        redraw();
        return r;
      }
      case WM_SETFONT:
        DefWindowProc(hwnd_, msg, wp, lp);
        if (lp) redraw();
        return 0;
      // Reporting the background as erased avoids a flash between erasing and drawing;
      // paint_into() fills the background itself or leaves it to the owner.
      case WM_ERASEBKGND: return 1;
      case WM_PAINT:
      // WM_PRINTCLIENT brings its own DC in wParam. For WM_PAINT a null DC tells paint() to open
      // one with PaintDc.
      case WM_PRINTCLIENT: paint(msg == WM_PRINTCLIENT ? reinterpret_cast<HDC>(wp) : nullptr); return 0;
      default: break;
    }
    return DefWindowProc(hwnd_, msg, wp, lp);
  }

private:
  // The mask strips flags such as BS_NOTIFY or BS_PUSHLIKE, which would otherwise spoil the
  // comparisons with the type values.
  DWORD type() const { return style() & BS_TYPEMASK; }
  bool is_radio() const { return type() == BS_RADIOBUTTON || type() == BS_AUTORADIOBUTTON; }
  // The coordinates are signed, because a captured mouse can be left of or above the window. Right
  // and bottom are exclusive: in a button 75 wide, x = 74 is inside while 75 and -1 are not.
  bool inside(LPARAM lp) const {
    RECT r;
    GetClientRect(hwnd_, &r);
    POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
  }
  // UpdateWindow paints now instead of waiting for the queue. Without it a quick press and release
  // would merge into one later paint and the pressed look would never show.
  void set_pushed(bool on) {
    LRESULT n = on ? (state_ | BST_PUSHED) : (state_ & ~BST_PUSHED);
    if (n != state_) {
      state_ = n;
      redraw();
      UpdateWindow(hwnd_);
    }
  }
  // The check changes before BN_CLICKED goes out, so a parent that reads BM_GETCHECK in its
  // handler gets the new value. The types that are not automatic report the click and leave the
  // check to the parent.
  void click() {
    switch (type()) {
      case BS_AUTOCHECKBOX: SendMessage(hwnd_, BM_SETCHECK, (state_ & 3) ? BST_UNCHECKED : BST_CHECKED, 0); break;
      // Runs through unchecked, checked, indeterminate and back: 0 to 1, 1 to 2, and (2 + 1) % 3 =
      // 0.
      case BS_AUTO3STATE: SendMessage(hwnd_, BM_SETCHECK, ((state_ & 3) + 1) % 3, 0); break;
      case BS_AUTORADIOBUTTON: check_in_group(); break;
      default: break;
    }
    command(BN_CLICKED);
  }
  // Checks this radio button and clears the other automatic radio buttons of its group (the
  // siblings from the previous WS_GROUP window up to the next one).
  void check_in_group() {
    std::vector<HWND> order = tab_order(parent());
    auto self = std::find(order.begin(), order.end(), hwnd_);
    if (self == order.end()) return;
    // Walks back to the nearest window with WS_GROUP, which may be this button itself, or to the
    // first child if none has it.
    auto first = self;
    while (first != order.begin() && !(GetWindowLongPtr(*first, GWL_STYLE) & WS_GROUP)) --first;
    for (auto it = first; it != order.end(); ++it) {
      HWND h = *it;
      // The group's own first window carries WS_GROUP too, hence the test against first. With
      // A(group) B C D(group) E, a click on C starts at A, clears A and B, and stops at D.
      if (it != first && (GetWindowLongPtr(h, GWL_STYLE) & WS_GROUP)) break;
      if (h == hwnd_) continue;
      // The class is tested as well as the type, because the same low style bits mean something
      // else in other window classes.
      if (GetClassName(h) == "Button" && (GetWindowLongPtr(h, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
        SendMessage(h, BM_SETCHECK, BST_UNCHECKED, 0);
    }
    // Checking comes after the clearing, so two buttons of the group are not checked at once.
    // Going through BM_SETCHECK also moves WS_TABSTOP.
    SendMessage(hwnd_, BM_SETCHECK, BST_CHECKED, 0);
  }

  void paint(HDC given) override {
    if (given) {
      // The DC belongs to the sender of WM_PRINTCLIENT, so its font is put back afterwards.
      HGDIOBJ old = gdi::SelectObject(given, font() ? font() : default_gui_font());
      paint_into(given);
      gdi::SelectObject(given, old);
      return;
    }
    PaintDc pdc(hwnd_, font());
    paint_into(pdc.dc());
  }

  void paint_into(HDC dc) {
    RECT r;
    GetClientRect(hwnd_, &r);
    bool enabled = IsWindowEnabled(hwnd_);
    bool focused = GetFocus() == hwnd_;
    gdi::SetBkMode(dc, gdi::TRANSPARENT);
    // The parent draws the whole button, focus mark included. SendMessage returns only after the
    // parent has drawn, so a DRAWITEMSTRUCT on the stack lives long enough.
    if (type() == BS_OWNERDRAW) {
      DRAWITEMSTRUCT dis;
      dis.CtlType = ODT_BUTTON;
      dis.CtlID = static_cast<UINT>(id());
      dis.itemAction = ODA_DRAWENTIRE;
      dis.itemState =
          ((state_ & BST_PUSHED) ? ODS_SELECTED : 0) | (focused ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
      dis.hwndItem = hwnd_;
      dis.hDC = dc;
      dis.rcItem = r;
      if (HWND p = parent()) SendMessage(p, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
      return;
    }
    std::string text = GetWindowText(hwnd_);
    int text_color = enabled ? gdi::COLOR_BTNTEXT : gdi::COLOR_GRAYTEXT;
    // BS_CENTER is BS_LEFT and BS_RIGHT together, so it must be compared in full and come first;
    // the BS_RIGHT test alone would also match centred text.
    UINT align = (style() & BS_CENTER) == BS_CENTER ? gdi::DT_CENTER
                 : (style() & BS_RIGHT)             ? gdi::DT_RIGHT
                                                    : gdi::DT_LEFT;
    switch (type()) {
      case BS_GROUPBOX: {
        parent_background(hwnd_, dc, WM_CTLCOLORSTATIC, r);
        int th = text_height(font());
        RECT box = r;
        // The top line of the frame runs through the middle of the caption: with text 16 high it
        // lies 8 pixels down.
        box.top += th / 2;
        gdi::DrawEdge(dc, &box, gdi::EDGE_ETCHED, gdi::BF_RECT);
        if (!text.empty()) {
          // This patch interrupts the frame line behind the caption, with 2 pixels to spare on
          // both sides. A caption 40 wide clears x = 8 to 52 and its text runs from 10 to 50.
          RECT tr{r.left + 8, r.top, r.left + 8 + text_width(font(), text) + 4, r.top + th};
          fill(dc, tr, gdi::COLOR_BTNFACE);
          tr.left += 2;
          draw_text(dc, text, tr, gdi::DT_LEFT | gdi::DT_SINGLELINE, text_color);
        }
        return;
      }
      case BS_CHECKBOX:
      case BS_AUTOCHECKBOX:
      case BS_3STATE:
      case BS_AUTO3STATE:
      case BS_RADIOBUTTON:
      case BS_AUTORADIOBUTTON:
        // With BS_PUSHLIKE these types skip the box and fall through to the push button drawing,
        // where a set check shows as pressed.
        if (!(style() & BS_PUSHLIKE)) {
          parent_background(hwnd_, dc, WM_CTLCOLORSTATIC, r);
          const int box = 13;
          bool left_text = style() & BS_LEFTTEXT;
          // Centres the box in the height: a button 21 high gets it at (21 - 13) / 2 = 4.
          int top = r.top + (r.bottom - r.top - box) / 2;
          RECT b{left_text ? r.right - box : r.left, top, left_text ? r.right : r.left + box, top + box};
          fill(dc, b, (state_ & BST_PUSHED) || !enabled ? gdi::COLOR_BTNFACE : gdi::COLOR_WINDOW);
          frame_3d(dc, b, true);
          const int ink = enabled ? gdi::COLOR_WINDOWTEXT : gdi::COLOR_GRAYTEXT;
          if (is_radio()) {
            if (state_ & 3) dot(dc, b, ink);
          } else if ((state_ & 3) == BST_INDETERMINATE) {
            // Four pixels off each side of the 13 pixel box leave a 5 by 5 square.
            RECT mark{b.left + 4, b.top + 4, b.right - 4, b.bottom - 4};
            fill(dc, mark, gdi::COLOR_GRAYTEXT);
          } else if (state_ & 3) {
            tick(dc, b, ink);
          }
          RECT tr = r;
          // The text takes what the box leaves, with a gap of 4 pixels on whichever side the box
          // stands.
          if (left_text) tr.right = b.left - 4;
          else tr.left = b.right + 4;
          draw_text(dc, text, tr, align | gdi::DT_VCENTER | gdi::DT_SINGLELINE, text_color);
          if (focused) {
            RECT fr = tr;
            fr.right = std::min(tr.right, tr.left + text_width(font(), text) + 2);
            gdi::DrawFocusRect(dc, &fr);
          }
          return;
        }
        [[fallthrough]];
      default: {
        bool down = (state_ & BST_PUSHED) || ((style() & BS_PUSHLIKE) && (state_ & 3));
        fill(dc, r, gdi::COLOR_BTNFACE);
        RECT e = r;
        if (type() == BS_DEFPUSHBUTTON) {
          // The default button gets an extra one-pixel frame, and e shrinks by it so that the 3D
          // edge and the focus mark fall inside.
          gdi::FrameRect(dc, &e, gdi::GetSysColorBrush(gdi::COLOR_WINDOWFRAME));
          e.left++, e.top++, e.right--, e.bottom--;
        }
        frame_3d(dc, e, down);
        RECT tr = e;
        // Shifting the contents by one pixel makes the button look pushed in.
        if (down) gdi::OffsetRect(&tr, 1, 1);
        // With no alignment bit set, push buttons centre their caption, unlike check boxes, which
        // start from the left.
        if ((style() & BS_CENTER) == 0) align = gdi::DT_CENTER;
        // An image of another type is not drawn here, and the caption is then laid out alone.
        const HBITMAP glyph = image_type_ == IMAGE_BITMAP ? static_cast<HBITMAP>(image_) : nullptr;
        const gdi::Bitmap* glyph_pixels = glyph ? gdi::GetBitmapPixels(glyph) : nullptr;
        const SIZE gs = glyph_pixels ? SIZE{glyph_pixels->width(), glyph_pixels->height()} : SIZE{0, 0};
        if (gs.cx > 0 && gs.cy > 0) {
          // The glyph left of the caption, the two centred together with a small gap.
          constexpr int kGap = 4;
          const int tw = text.empty() ? 0 : text_width(font(), text);
          const int total = gs.cx + (tw ? kGap + tw : 0);
          // In an area 100 wide, a glyph of 16 and a caption of 40 make 16 + 4 + 40 = 60, so the
          // glyph starts at 20 and the caption at 40. When the two are wider than the area, the 0
          // keeps the glyph from sliding off the left edge.
          const int gx = tr.left + std::max(0, (static_cast<int>(tr.right - tr.left) - total) / 2);
          gdi::DrawKeyedBitmap(dc, gx, tr.top + (tr.bottom - tr.top - gs.cy) / 2, glyph, enabled);
          tr.left = gx + gs.cx + kGap;
          align = gdi::DT_LEFT;
        }
        draw_text(dc, text, tr, align | gdi::DT_VCENTER | gdi::DT_SINGLELINE, text_color);
        if (focused) {
          RECT fr{e.left + 3, e.top + 3, e.right - 3, e.bottom - 3};
          gdi::DrawFocusRect(dc, &fr);
        }
        return;
      }
    }
  }

  // The check mark of a ticked box: a short stroke down to the lower middle, a long one up to the
  // right, three pixels thick.
  static void tick(HDC dc, const RECT& box, int sys_color) {
    HBRUSH ink = gdi::GetSysColorBrush(sys_color);
    auto column = [&](int x, int y) {
      RECT px{box.left + x, box.top + y, box.left + x + 1, box.top + y + 3};
      gdi::FillRect(dc, &px, ink);
    };
    // The first stroke covers x = 3 to 5 with tops at y = 5 to 7, the second x = 6 to 9 with tops
    // from 6 up to 3, so they meet without a gap.
    for (int i = 0; i < 3; ++i) column(3 + i, 5 + i);  // down
    for (int i = 0; i < 4; ++i) column(6 + i, 6 - i);  // up
  }
  // The mark of a chosen radio button: a round dot.
  static void dot(HDC dc, const RECT& box, int sys_color) {
    HBRUSH ink = gdi::GetSysColorBrush(sys_color);
    // Each pair is a first column and the one after the last. The rows are 3, 5, 5, 5 and 3 pixels
    // wide and start 4 pixels down, which centres the dot in a 13 pixel box.
    static constexpr int kRows[][2] = {{5, 8}, {4, 9}, {4, 9}, {4, 9}, {5, 8}};
    for (int i = 0; i < 5; ++i) {
      RECT row{box.left + kRows[i][0], box.top + 4 + i, box.left + kRows[i][1], box.top + 5 + i};
      gdi::FillRect(dc, &row, ink);
    }
  }

  // The low two bits hold the check value and BST_PUSHED the pressed look. Code that changes one
  // must mask so as to keep the other.
  LRESULT state_ = 0;
  // True from a mouse press until its release or the loss of capture; a press by the space key
  // leaves it false.
  bool tracking_ = false;
  // A handle borrowed from the caller of BM_SETIMAGE, to be read according to image_type_.
  void* image_ = nullptr;
  UINT image_type_ = 0;
};

// Shows text, a picture, a plain rectangle or a frame, or lets the parent draw. It takes part in
// mouse input only with SS_NOTIFY, and painting reaches paint() through painted_proc().
class Static : public Control {
public:
  using Control::Control;

  LRESULT proc(UINT msg, WPARAM wp, LPARAM lp) override {
    switch (msg) {
      // Without SS_NOTIFY the mouse passes through to the window beneath, so a label does not
      // swallow clicks meant for its parent.
      case WM_NCHITTEST: return (style() & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
      case WM_GETDLGCODE: return DLGC_STATIC;
      case WM_LBUTTONDOWN:
        if (style() & SS_NOTIFY) command(STN_CLICKED);
        return 0;
      case WM_LBUTTONDBLCLK:
        if (style() & SS_NOTIFY) command(STN_DBLCLK);
        return 0;
      case STM_GETICON: return reinterpret_cast<LRESULT>(image_);
      case STM_GETIMAGE: return reinterpret_cast<LRESULT>(image_);
      case STM_SETICON:
      case STM_SETIMAGE: {
        void* old = image_;
        // STM_SETICON carries the icon in wParam and implies the type; STM_SETIMAGE has the type
        // in wParam and the handle in lParam. In both cases the old handle goes back to the
        // caller, and Static deletes neither.
        image_ = reinterpret_cast<void*>(msg == STM_SETICON ? wp : static_cast<WPARAM>(lp));
        image_type_ = msg == STM_SETICON ? IMAGE_ICON : static_cast<UINT>(wp);
        redraw();
        return reinterpret_cast<LRESULT>(old);
      }
      case WM_SETTEXT: {
        LRESULT r = DefWindowProc(hwnd_, msg, wp, lp);
        redraw();
        return r;
      }
      case WM_ENABLE: redraw(); return 0;
      default: break;
    }
    return painted_proc(msg, wp, lp);
  }

private:
  void paint(HDC dc) override {
    RECT r;
    GetClientRect(hwnd_, &r);
    DWORD kind = style() & SS_TYPEMASK;
    if (kind == SS_OWNERDRAW) {
      DRAWITEMSTRUCT dis;
      dis.CtlType = ODT_STATIC;
      dis.CtlID = static_cast<UINT>(id());
      dis.itemAction = ODA_DRAWENTIRE;
      dis.itemState = IsWindowEnabled(hwnd_) ? 0 : ODS_DISABLED;
      dis.hwndItem = hwnd_;
      dis.hDC = dc;
      dis.rcItem = r;
      if (HWND p = parent()) SendMessage(p, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
      return;
    }
    // These kinds need neither text nor the parent's brush, so they finish before the background
    // is requested.
    switch (kind) {
      case SS_BLACKRECT: fill(dc, r, gdi::COLOR_WINDOWFRAME); return;
      case SS_GRAYRECT: fill(dc, r, gdi::COLOR_BTNSHADOW); return;
      case SS_WHITERECT: fill(dc, r, gdi::COLOR_WINDOW); return;
      case SS_ETCHEDFRAME: gdi::DrawEdge(dc, &r, gdi::EDGE_ETCHED, gdi::BF_RECT); return;
      default: break;
    }
    parent_background(hwnd_, dc, WM_CTLCOLORSTATIC, r);
    // An icon or bitmap control that has no image yet goes on to the text drawing below.
    if (kind == SS_ICON && image_) {
      gdi::DrawIconEx(dc, 0, 0, static_cast<HICON>(image_), 0, 0, 0, nullptr, 3);
      return;
    }
    if (kind == SS_BITMAP && image_) {
      HDC mem = gdi::CreateCompatibleDC(dc);
      HGDIOBJ old = gdi::SelectObject(mem, image_);
      gdi::BitBlt(dc, 0, 0, r.right, r.bottom, mem, 0, 0, gdi::SRCCOPY);
      // The bitmap is taken out of the memory DC before the DC is deleted, because it belongs to
      // the caller and must stay usable.
      gdi::SelectObject(mem, old);
      gdi::DeleteDC(mem);
      return;
    }
    // Plain left, centred and right text wraps at words; the remaining kinds stay on one line.
    UINT f = gdi::DT_EXPANDTABS;
    if (kind == SS_CENTER) f |= gdi::DT_CENTER | gdi::DT_WORDBREAK;
    else if (kind == SS_RIGHT) f |= gdi::DT_RIGHT | gdi::DT_WORDBREAK;
    else if (kind == SS_LEFT) f |= gdi::DT_WORDBREAK;
    else f |= gdi::DT_SINGLELINE;
    if (style() & SS_NOPREFIX) f |= gdi::DT_NOPREFIX;
    // Vertical centring in DrawText works only for a single line, so word wrapping has to give
    // way.
    if (style() & SS_CENTERIMAGE) f = (f & ~gdi::DT_WORDBREAK) | gdi::DT_SINGLELINE | gdi::DT_VCENTER;
    if (style() & SS_ENDELLIPSIS) f |= gdi::DT_END_ELLIPSIS;
    draw_text(dc, GetWindowText(hwnd_), r, f, IsWindowEnabled(hwnd_) ? gdi::COLOR_WINDOWTEXT : gdi::COLOR_GRAYTEXT);
  }

  void* image_ = nullptr;
  UINT image_type_ = 0;
};

}  // namespace

// CS_DBLCLKS is what makes a second quick press arrive as WM_LBUTTONDBLCLK, which both classes
// handle separately from a first press.
void register_button_and_static() {
  detail::register_system_class("Button", class_proc<Button>, CS_DBLCLKS | CS_PARENTDC, nullptr);
  detail::register_system_class("Static", class_proc<Static>, CS_DBLCLKS | CS_PARENTDC, nullptr);
}

}  // namespace platform::win::controls
