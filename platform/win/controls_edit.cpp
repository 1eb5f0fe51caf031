// "Edit": a single-line text field with caret, selection, password character, read-only state,
// length limit, undo of the last change, and the display's clipboard and primary selection (copy
// and paste with other programs). ES_MULTILINE keeps line breaks and shows them, which is all the
// console needs of it.
#include <algorithm>

#include "core/unicode.h"
#include "platform/win/controls_internal.h"
#include "platform/win/window_internal.h"

namespace platform::win {

// Runs a text field on its own UTF-32 copy of the text, so caret and selection are plain character
// indexes. Input from keyboard, mouse and program mostly ends in two helpers: set_sel moves the
// caret or selection, and replace_selection makes edits, applying the length limit and recording
// undo. Edits and undo then go through changed, which scrolls to the caret, hands a UTF-8 copy to
// the default window procedure for text queries, redraws and notifies. Painting only reads this
// state. The two clipboard functions pass text to and from the display.
void SetClipboardText(std::string_view text, Selection which) { display().set_selection_text(which, text); }
std::string GetClipboardText(Selection which) { return display().selection_text(which); }

namespace controls {
namespace {

// Between messages both selection ends stay within text_, and scroll_ is not past the caret. Code
// that assigns text_ has to reset the selection too, because width_of and the painting take
// substrings at these indexes.
class Edit : public Control {
public:
  explicit Edit(HWND hwnd) : Control(hwnd) {}

  LRESULT proc(UINT msg, WPARAM wp, LPARAM lp) override {
    switch (msg) {
      case WM_NCCREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCT*>(lp);
        if (cs->lpszName) text_ = core::utf8_to_utf32(cs->lpszName);
        if (cs->style & ES_PASSWORD) password_ = U'*';
        // The bar comes and goes with the text's length; that there is one stays.
        vbar_ = (cs->style & WS_VSCROLL) != 0;
        // The border of the plain look is the client edge.
        if (cs->style & WS_BORDER) {
          SetWindowLongPtr(hwnd_, GWL_STYLE, cs->style & ~static_cast<LONG>(WS_BORDER));
          SetWindowLongPtr(hwnd_, GWL_EXSTYLE, cs->dwExStyle | WS_EX_CLIENTEDGE);
        }
        return DefWindowProc(hwnd_, msg, wp, lp);
      }
      case WM_GETDLGCODE: {
        // The arrows are asked for so that a dialog leaves them to the caret instead of moving the
        // focus. A multi-line field asks for all keys, which lets Enter reach character() rather
        // than press the default button.
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        if (style() & ES_MULTILINE) code |= DLGC_WANTALLKEYS;
        return code;
      }
      case WM_SETTEXT: {
        const char* s = reinterpret_cast<const char*>(lp);
        text_ = core::utf8_to_utf32(s ? s : "");
        // Text set by the program is cut without EN_MAXTEXT; that notice comes only from
        // replace_selection.
        if (limit_ && text_.size() > limit_) text_.resize(limit_);
        sel_start_ = sel_end_ = 0;
        scroll_ = 0;
        top_line_ = 0;
        // New text from the program is a fresh start: the old undo text belongs to other content,
        // and the modified flag counts changes made since.
        undo_.reset();
        modified_ = false;
        sync_text();
        redraw();
        command(EN_UPDATE);
        command(EN_CHANGE);
        return TRUE;
      }
      case WM_GETTEXT:
      // The default procedure answers from the UTF-8 copy that sync_text keeps there, so text_
      // must not change without a sync.
      case WM_GETTEXTLENGTH: return DefWindowProc(hwnd_, msg, wp, lp);
      case WM_SETFONT:
        DefWindowProc(hwnd_, msg, wp, lp);
        if (lp) redraw();
        return 0;
      case WM_SETFOCUS:
        redraw();
        command(EN_SETFOCUS);
        return 0;
      case WM_KILLFOCUS:
        redraw();
        command(EN_KILLFOCUS);
        return 0;
      case WM_ENABLE: redraw(); return 0;
      case WM_LBUTTONDOWN: {
        SetFocus(hwnd_);
        std::size_t pos = pos_from_x(GET_X_LPARAM(lp));
        // With Shift the old anchor stays and only the caret end moves; otherwise both ends land
        // on the click and the drag starts there.
        if (wp & MK_SHIFT) set_sel(sel_anchor(), pos);
        else set_sel(pos, pos);
        SetCapture(hwnd_);
        selecting_ = true;
        return 0;
      }
      case WM_MOUSEMOVE:
        // sel_start_ is the anchor of the drag, so moving left of it leaves sel_end_ smaller than
        // sel_start_. Code that needs an ordered range uses lo() and hi().
        if (selecting_ && GetCapture() == hwnd_) set_sel(sel_start_, pos_from_x(GET_X_LPARAM(lp)));
        return 0;
      case WM_LBUTTONUP:
        if (selecting_) {
          // Cleared before the release, since giving up the capture brings WM_CAPTURECHANGED. The
          // primary selection is offered once here, not at each mouse move.
          selecting_ = false;
          ReleaseCapture();
          offer_selection();
        }
        return 0;
      case WM_CAPTURECHANGED: selecting_ = false; return 0;
      case WM_LBUTTONDBLCLK:
        select_word(pos_from_x(GET_X_LPARAM(lp)));
        offer_selection();
        return 0;
      case WM_MBUTTONDOWN:
      case WM_MBUTTONDBLCLK: {
        // As in X programs: the primary selection goes in where the pointer is.
        if (read_only()) return 0;
        // Fetched before the focus and the caret move, so nothing those steps set off can change
        // what gets pasted.
        const std::string text = GetClipboardText(Selection::kPrimary);
        SetFocus(hwnd_);
        const std::size_t pos = pos_from_x(GET_X_LPARAM(lp));
        set_sel(pos, pos);
        paste(text);
        return 0;
      }
      case WM_KEYDOWN:
        // The combo box gets first refusal on its own keys, and its answer is returned. Other keys
        // edit the text here.
        if (HWND combo = combo_box(); combo && combo_key(combo, static_cast<UINT>(wp)))
          return SendMessage(combo, WM_KEYDOWN, wp, lp);
        key(static_cast<UINT>(wp));
        return 0;
      case WM_SYSKEYDOWN:
        // Alt with an arrow opens or closes the list of the combo box this edit belongs to.
        if (wp == VK_UP || wp == VK_DOWN)
          if (HWND combo = combo_box()) return SendMessage(combo, WM_SYSKEYDOWN, wp, lp);
        break;
      case WM_CHAR: character(static_cast<char32_t>(wp)); return 0;
      case EM_GETSEL: {
        auto lo = static_cast<DWORD>(std::min(sel_start_, sel_end_));
        auto hi = static_cast<DWORD>(std::max(sel_start_, sel_end_));
        if (wp) *reinterpret_cast<DWORD*>(wp) = lo;
        if (lp) *reinterpret_cast<DWORD*>(lp) = hi;
        // The packed result has 16 bits for each end, so larger positions are capped: 70000 comes
        // back as 65535. The pointers receive the full values.
        return static_cast<LRESULT>(
            MAKELONG(static_cast<WORD>(std::min<DWORD>(lo, 0xFFFF)), static_cast<WORD>(std::min<DWORD>(hi, 0xFFFF))));
      }
      case EM_SETSEL: {
        // -1 as start removes the selection; a negative end selects to the end.
        auto start = static_cast<std::intptr_t>(static_cast<int>(wp));
        // Going through int first makes a 32-bit -1 negative even when the message parameter is 64
        // bits wide and was not sign-extended.
        auto end = static_cast<std::intptr_t>(static_cast<int>(lp));
        std::size_t n = text_.size();
        if (start < 0) {
          // Removing the selection leaves the caret where it was, at sel_end_, not at the lower
          // end.
          set_sel(std::min(sel_end_, n), std::min(sel_end_, n));
          return 0;
        }
        std::size_t s = std::min<std::size_t>(static_cast<std::size_t>(start), n);
        // Start and end are not sorted: start becomes the anchor and end the caret. With 5
        // characters, 0 and -1 give 0 to 5, and 2 and 99 give 2 to 5.
        std::size_t e = end < 0 ? n : std::min<std::size_t>(static_cast<std::size_t>(end), n);
        set_sel(s, e);
        return 0;
      }
      case EM_REPLACESEL: {
        const char* s = reinterpret_cast<const char*>(lp);
        replace_selection(core::utf8_to_utf32(s ? s : ""), wp != 0);
        return 0;
      }
      case EM_GETMODIFY: return modified_;
      case EM_SETMODIFY: modified_ = wp != 0; return 0;
      // Zero asks for the default limit, so limit_ is not stored as 0. Text already longer than a
      // new limit is kept; replace_selection then finds no room for more.
      case EM_LIMITTEXT: limit_ = wp ? static_cast<std::size_t>(wp) : 0x7FFFFFFE; return 0;
      case EM_GETLIMITTEXT: return static_cast<LRESULT>(limit_ ? limit_ : 0x7FFFFFFE);
      case EM_SETPASSWORDCHAR: {
        password_ = static_cast<char32_t>(wp);
        LONG_PTR s = GetWindowLongPtr(hwnd_, GWL_STYLE);
        // Drawing and copying go by password_; the style bit is kept in step for callers that read
        // the window style.
        SetWindowLongPtr(hwnd_, GWL_STYLE, password_ ? (s | ES_PASSWORD) : (s & ~static_cast<LONG_PTR>(ES_PASSWORD)));
        redraw();
        return 0;
      }
      case EM_GETPASSWORDCHAR: return static_cast<LRESULT>(password_);
      case EM_SETREADONLY: {
        LONG_PTR s = GetWindowLongPtr(hwnd_, GWL_STYLE);
        SetWindowLongPtr(hwnd_, GWL_STYLE, wp ? (s | ES_READONLY) : (s & ~static_cast<LONG_PTR>(ES_READONLY)));
        redraw();
        return TRUE;
      }
      case EM_CANUNDO: return undo_.has_value();
      case EM_UNDO:
      case WM_UNDO:
        if (undo_) {
          std::u32string t = std::move(*undo_);
          // Undo swaps the current text with the saved one, so a second undo brings the change
          // back. From "abc" with "ab" saved, the first gives "ab" and the next "abc".
          undo_ = text_;
          text_ = std::move(t);
          sel_start_ = sel_end_ = text_.size();
          changed();
        }
        return TRUE;
      case EM_EMPTYUNDOBUFFER: undo_.reset(); return 0;
      case EM_GETLINECOUNT: return 1 + std::count(text_.begin(), text_.end(), U'\n');
      case EM_LINEINDEX: return 0;
      case EM_LINELENGTH: return static_cast<LRESULT>(text_.size());
      case EM_GETRECT:
        if (lp) *reinterpret_cast<RECT*>(lp) = text_rect();
        return 0;
      case EM_SETMARGINS:
        // Bit 1 selects the left margin, in the low word, and bit 2 the right one, in the high
        // word. A margin whose bit is clear keeps its value.
        if (wp & 1) margin_left_ = LOWORD(static_cast<std::uintptr_t>(lp));
        if (wp & 2) margin_right_ = HIWORD(static_cast<std::uintptr_t>(lp));
        redraw();
        return 0;
      case EM_GETMARGINS:
        return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(margin_left_), static_cast<WORD>(margin_right_)));
      case EM_SCROLLCARET: return TRUE;
      // Multi-line: vertical scrolling by whole lines, with the WS_VSCROLL bar kept in step.
      case EM_GETFIRSTVISIBLELINE: return static_cast<LRESULT>(top_line_);
      case EM_LINESCROLL:
        if (style() & ES_MULTILINE) scroll_to(static_cast<long>(top_line_) + static_cast<long>(lp));
        return TRUE;
      case WM_VSCROLL: {
        if (!(style() & ES_MULTILINE)) return 0;
        const long page = std::max(1, visible_lines()), top = static_cast<long>(top_line_);
        switch (LOWORD(wp)) {
          case SB_LINEUP: scroll_to(top - 1); break;
          case SB_LINEDOWN: scroll_to(top + 1); break;
          case SB_PAGEUP: scroll_to(top - page); break;
          case SB_PAGEDOWN: scroll_to(top + page); break;
          case SB_TOP: scroll_to(0); break;
          // One past the last line is fine here, because scroll_to clamps to the last allowed top
          // line.
          case SB_BOTTOM: scroll_to(line_count()); break;
          case SB_THUMBTRACK:
          case SB_THUMBPOSITION: scroll_to(static_cast<short>(HIWORD(wp))); break;
          default: break;
        }
        return 0;
      }
      case WM_MOUSEWHEEL:
        if (!(style() & ES_MULTILINE)) return DefWindowProc(hwnd_, msg, wp, lp);
        // Multiplying before dividing keeps part notches: a delta of 40 gives 3 * 40 / 120 = 1
        // line. Wheel up is positive, hence the subtraction.
        scroll_to(static_cast<long>(top_line_) - 3 * GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA);
        return 0;
      // The number of visible lines depends on the height, so the bar's page size has to follow a
      // resize.
      case WM_SIZE: update_vbar(); return DefWindowProc(hwnd_, msg, wp, lp);
      case WM_COPY: copy(); return 0;
      // On a read-only field a cut still copies; the check below stops only the removal.
      case WM_CUT: copy(); [[fallthrough]];
      case WM_CLEAR:
        if (!read_only()) replace_selection(U"", true);
        return 0;
      case WM_PASTE:
        if (!read_only()) paste(GetClipboardText());
        return 0;
      default: break;
    }
    return painted_proc(msg, wp, lp);
  }

private:
  bool read_only() const { return style() & ES_READONLY; }
  // The combo box this edit is the text part of, if any.
  HWND combo_box() const {
    HWND p = GetParent(hwnd_);
    return p && GetClassName(p) == "ComboBox" ? p : nullptr;
  }
  // Keys of the box, not of its text: Up, Down and F4 step through the items or drop the list, and
  // while the list is dropped Enter picks and Esc closes it.
  static bool combo_key(HWND combo, UINT vk) {
    // These keys go to the box whether or not the list is dropped. Enter and Esc are claimed only
    // while it is, so otherwise they take their usual course.
    if (vk == VK_UP || vk == VK_DOWN || vk == VK_F4) return true;
    return (vk == VK_RETURN || vk == VK_ESCAPE) && SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0);
  }
  std::size_t sel_anchor() const { return sel_start_; }
  std::size_t lo() const { return std::min(sel_start_, sel_end_); }
  std::size_t hi() const { return std::max(sel_start_, sel_end_); }

  RECT text_rect() const {
    RECT r;
    GetClientRect(hwnd_, &r);
    r.left += 1 + margin_left_;
    r.right -= 1 + margin_right_;
    return r;
  }
  // One password character stands for each character of the text, so indexes into the shown string
  // and into text_ are the same. Measuring and drawing both use this string, which keeps the caret
  // on the masked text.
  std::u32string shown() const {
    if (!password_) return text_;
    return std::u32string(text_.size(), password_);
  }
  // Measures the run as a whole instead of adding up single characters. It needs from <= to and
  // from within the text: a smaller `to` would wrap the count, and substr throws on a start past
  // the end.
  int width_of(std::size_t from, std::size_t to) const {
    std::u32string s = shown();
    return text_width(font(), core::utf32_to_utf8(std::u32string_view(s).substr(from, to - from)));
  }
  // Measures growing runs from the first shown character until one reaches past x. An x left of
  // the text gives scroll_, and one past the end gives the text's length.
  std::size_t pos_from_x(int x) const {
    RECT r = text_rect();
    int base = r.left;
    std::size_t best = scroll_;
    for (std::size_t i = scroll_; i <= text_.size(); ++i) {
      int w = width_of(scroll_, i);
      if (base + w > x) {
        // Past the middle of the character: the caret goes after it.
        int prev = i > scroll_ ? width_of(scroll_, i - 1) : 0;
        // Twice the distance is compared with the sum of both edges, which avoids halving. With
        // 10-pixel characters and base 2, x = 9 gives 14 > 0 + 10, so the caret goes after the
        // first character; x = 6 gives 8 and stays before it.
        return (x - base) * 2 > prev + w ? i : (i > scroll_ ? i - 1 : i);
      }
      best = i;
    }
    return best;
  }
  void ensure_caret_visible() {
    if (sel_end_ < scroll_) scroll_ = sel_end_;
    RECT r = text_rect();
    // One pixel is kept for the caret itself, so that it still shows at the right edge. With
    // 10-pixel characters and 50 pixels available, a caret at 7 moves scroll_ from 0 to 2.
    int avail = std::max<int>(1, r.right - r.left - 1);
    while (scroll_ < sel_end_ && width_of(scroll_, sel_end_) > avail) ++scroll_;
  }
  void set_sel(std::size_t start, std::size_t end) {
    start = std::min(start, text_.size());
    end = std::min(end, text_.size());
    // An unchanged selection costs no repaint, which matters while dragging, when many mouse moves
    // fall on the same character.
    if (start == sel_start_ && end == sel_end_) return;
    sel_start_ = start;
    sel_end_ = end;
    ensure_caret_visible();
    redraw();
  }
  // Grows both ways from pos to the nearest white space. In "ab cd" position 4 gives 3 to 5. A
  // position at the end of a word still takes that word, while one with white space on both sides
  // gives an empty selection.
  void select_word(std::size_t pos) {
    auto is_space = [](char32_t c) { return c == U' ' || c == U'\t' || c == U'\r' || c == U'\n'; };
    std::size_t a = pos, b = pos;
    while (a > 0 && !is_space(text_[a - 1])) --a;
    while (b < text_.size() && !is_space(text_[b])) ++b;
    set_sel(a, b);
  }
  void sync_text() {
    // Calls the default procedure directly. Sending WM_SETTEXT to the window would come back to
    // proc, which resets the caret and the undo text and calls sync_text again.
    DefWindowProc(hwnd_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(core::utf32_to_utf8(text_).c_str()));
    // Shorter text may no longer reach the old top line; scrolling to the same line clamps it and
    // updates the bar's range.
    if (style() & ES_MULTILINE) scroll_to(static_cast<long>(top_line_));
  }
  long line_count() const { return 1 + static_cast<long>(std::count(text_.begin(), text_.end(), U'\n')); }
  int visible_lines() const {
    RECT r = text_rect();
    // At least 1, so a window too low for a full line still pages by one, and a zero text height
    // does not divide.
    return std::max(1, static_cast<int>(r.bottom - r.top) / std::max(1, text_height(font())));
  }
  // The first shown line, within what the text allows; the scroll bar follows.
  void scroll_to(long line) {
    // With 10 lines and 4 visible the last top line is 6, so the last line sits at the bottom.
    // Text that fits gives 0.
    const long last = std::max(0L, line_count() - visible_lines());
    const auto top = static_cast<std::size_t>(std::clamp(line, 0L, last));
    const bool moved = top != top_line_;
    top_line_ = top;
    update_vbar();
    if (moved) redraw();
  }
  void update_vbar() {
    if (!(style() & ES_MULTILINE) || !vbar_) return;
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    // The range ends at the last line, not at the last top line, because the bar takes the page
    // off itself: 10 lines and a page of 4 give a highest position of 9 - 4 + 1 = 6, the same as
    // in scroll_to.
    si.nMax = static_cast<int>(line_count() - 1);
    si.nPage = static_cast<UINT>(visible_lines());
    si.nPos = static_cast<int>(top_line_);
    SetScrollInfo(hwnd_, SB_VERT, &si, TRUE);
  }
  // The text from the first shown line on.
  std::u32string_view from_top_line(std::u32string_view s) const {
    std::size_t at = 0;
    // Skips one line break for each line above the top. Only the newline is looked for, so "\r\n"
    // counts once, as it does in line_count().
    for (std::size_t n = 0; n < top_line_ && at < s.size(); ++n) {
      const std::size_t nl = s.find(U'\n', at);
      if (nl == std::u32string_view::npos) return {};
      at = nl + 1;
    }
    return s.substr(at);
  }
  // Expects the new text_ and selection to be in place already. The default procedure's copy is
  // updated before the notifications, so a parent that reads the text on EN_CHANGE gets the new
  // one.
  void changed() {
    modified_ = true;
    ensure_caret_visible();
    sync_text();
    redraw();
    command(EN_UPDATE);
    command(EN_CHANGE);
  }
  // Replaces the selection by `in`, cut to the length limit (EN_MAXTEXT when something is lost).
  void replace_selection(std::u32string in, bool can_undo) {
    // Room is the limit less what remains once the selection is gone: limit 10, 8 characters and 3
    // selected leave 10 - 5 = 5. The inner min gives 0 instead of an unsigned wrap when the text
    // is already over the limit.
    std::size_t room =
        (limit_ ? limit_ : 0x7FFFFFFE) - std::min(text_.size() - (hi() - lo()), limit_ ? limit_ : 0x7FFFFFFE);
    bool cut = false;
    if (in.size() > room) {
      in.resize(room);
      cut = true;
    }
    // Nothing goes in and nothing comes out, so the undo text and the modified flag stay as they
    // are. A full field still reports the lost input.
    if (in.empty() && lo() == hi()) {
      if (cut) command(EN_MAXTEXT);
      return;
    }
    // The whole old text is saved before the replacement, which is what lets undo be a simple
    // swap.
    if (can_undo) undo_ = text_;
    std::size_t at = lo();
    text_.replace(at, hi() - at, in);
    sel_start_ = sel_end_ = at + in.size();
    changed();
    if (cut) command(EN_MAXTEXT);
  }
  void copy() {
    // An empty selection leaves the clipboard's present content alone, and masked text is not
    // copied out.
    if (password_ || lo() == hi()) return;
    SetClipboardText(core::utf32_to_utf8(std::u32string_view(text_).substr(lo(), hi() - lo())));
  }
  // Text the user selected becomes the primary selection (a password's never does).
  void offer_selection() {
    if (password_ || lo() == hi()) return;
    SetClipboardText(core::utf32_to_utf8(std::u32string_view(text_).substr(lo(), hi() - lo())), Selection::kPrimary);
  }
  // Nothing to paste leaves the text and the selection alone; a single line takes what comes before
  // the first line break (a path copied from a terminal ends with one).
  void paste(const std::string& text) {
    std::u32string in = core::utf8_to_utf32(text);
    // Without a line break the find gives npos and substr keeps everything. "a/b\n" becomes "a/b";
    // text that starts with a break becomes empty and is dropped below.
    if (!(style() & ES_MULTILINE)) in = in.substr(0, in.find_first_of(U"\r\n"));
    if (in.empty()) return;
    replace_selection(std::move(in), true);
  }
  void character(char32_t c) {
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    switch (c) {
      case 1:  // Ctrl+A
        set_sel(0, text_.size());
        offer_selection();
        return;
      // The shortcuts go through the messages, so they follow the same read-only and password
      // checks as a program that sends them.
      case 3: SendMessage(hwnd_, WM_COPY, 0, 0); return;      // Ctrl+C
      case 0x16: SendMessage(hwnd_, WM_PASTE, 0, 0); return;  // Ctrl+V
      case 0x18: SendMessage(hwnd_, WM_CUT, 0, 0); return;    // Ctrl+X
      case 0x1A: SendMessage(hwnd_, WM_UNDO, 0, 0); return;   // Ctrl+Z
      case 8:
        if (read_only()) return;
        // Backspace without a selection first selects the character before the caret, so the
        // removal shares undo and notifications with other edits. At position 0 the selection
        // stays empty and replace_selection returns.
        if (lo() == hi() && lo() > 0) sel_start_ = lo() - 1, sel_end_ = hi();
        replace_selection(U"", true);
        return;
      case U'\r':
      case U'\n':
        if ((style() & ES_MULTILINE) && (style() & ES_WANTRETURN) && !read_only()) replace_selection(U"\r\n", true);
        return;
      default: break;
    }
    // Control codes not handled above, and characters typed with Ctrl held, are not text.
    if (c < 0x20 || ctrl || read_only()) return;
    // The style filters from here on apply to typed characters; pasted and programmed text goes
    // straight to replace_selection.
    if ((style() & ES_NUMBER) && (c < U'0' || c > U'9')) return;
    // Only the ASCII letters are converted, whose two cases lie 32 apart: 'a' is 97 and becomes
    // 65.
    if (style() & ES_UPPERCASE) c = (c >= U'a' && c <= U'z') ? c - 32 : c;
    if (style() & ES_LOWERCASE) c = (c >= U'A' && c <= U'Z') ? c + 32 : c;
    replace_selection(std::u32string(1, c), true);
  }
  void key(UINT vk) {
    bool shift = GetKeyState(VK_SHIFT) < 0;
    std::size_t caret = sel_end_;
    std::size_t to = caret;
    switch (vk) {
      // Without Shift an arrow collapses a selection to its edge on that side instead of stepping:
      // with 2 to 5 selected, Left goes to 2 and Right to 5.
      case VK_LEFT: to = (!shift && lo() != hi()) ? lo() : (caret ? caret - 1 : 0); break;
      case VK_RIGHT: to = (!shift && lo() != hi()) ? hi() : std::min(caret + 1, text_.size()); break;
      case VK_HOME: to = 0; break;
      case VK_END: to = text_.size(); break;
      case VK_DELETE:
        if (read_only()) return;
        if (shift) {
          SendMessage(hwnd_, WM_CUT, 0, 0);
          return;
        }
        // Like Backspace, but selects the character after the caret. At the end of the text
        // nothing is selected and nothing happens.
        if (lo() == hi() && hi() < text_.size()) sel_start_ = lo(), sel_end_ = hi() + 1;
        replace_selection(U"", true);
        return;
      case VK_INSERT:
        if (shift) SendMessage(hwnd_, WM_PASTE, 0, 0);
        else if (GetKeyState(VK_CONTROL) < 0) SendMessage(hwnd_, WM_COPY, 0, 0);
        return;
      default: return;
    }
    if (shift) {
      // The anchor stays and the caret end moves, so Shift with repeated keys grows or shrinks one
      // selection.
      set_sel(sel_start_, to);
      offer_selection();
    } else {
      set_sel(to, to);
    }
  }

  void paint(HDC dc) override {
    RECT r;
    GetClientRect(hwnd_, &r);
    bool enabled = IsWindowEnabled(hwnd_);
    HWND p = parent();
    // A disabled or read-only field asks its parent for the colors of a static text, so it looks
    // like part of the dialog. The parent may set colors on dc and return a brush; without one the
    // system color is used.
    UINT color_msg = (!enabled || read_only()) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
    auto brush = reinterpret_cast<HBRUSH>(
        p ? SendMessage(p, color_msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd_)) : 0);
    if (!brush) brush = gdi::GetSysColorBrush(color_msg == WM_CTLCOLOREDIT ? gdi::COLOR_WINDOW : gdi::COLOR_BTNFACE);
    gdi::FillRect(dc, &r, brush);
    // Set after the parent's answer, so grey wins over a text color the parent chose.
    if (!enabled) gdi::SetTextColor(dc, gdi::GetSysColor(gdi::COLOR_GRAYTEXT));
    RECT tr = text_rect();
    std::u32string s = shown();
    int th = text_height(font());
    int y = (style() & ES_MULTILINE) ? tr.top + 1 : tr.top + (tr.bottom - tr.top - th) / 2;
    // A single line starts at scroll_, a character index, and a multi-line text at top_line_, a
    // line count. Each mode ignores the other's offset when drawing.
    std::string visible = (style() & ES_MULTILINE)
                              ? core::utf32_to_utf8(from_top_line(s))
                              : core::utf32_to_utf8(std::u32string_view(s).substr(std::min(scroll_, s.size())));
    gdi::IntersectClipRect(dc, tr.left, tr.top, tr.right, tr.bottom);
    int x0 = tr.left;
    if (!(style() & ES_MULTILINE)) {
      int w = text_width(font(), visible);
      // The max keeps text wider than the field at the left edge, where scroll_ decides what
      // shows. The extra pixel on the right leaves room for the caret.
      if (style() & ES_RIGHT) x0 = std::max<int>(tr.left, tr.right - w - 1);
      else if (style() & ES_CENTER) x0 = std::max<int>(tr.left, tr.left + (tr.right - tr.left - w) / 2);
    }
    if (style() & ES_MULTILINE) {
      RECT mr = tr;
      mr.top = y;
      gdi::DrawText(dc, visible, &mr, gdi::DT_WORDBREAK | gdi::DT_NOPREFIX | gdi::DT_EXPANDTABS);
    } else {
      gdi::TextOut(dc, x0, y, visible);
    }
    bool focused = GetFocus() == hwnd_;
    if ((focused || (style() & ES_NOHIDESEL)) && lo() != hi() && !(style() & ES_MULTILINE)) {
      // The part of the selection scrolled off to the left is clamped away, which also keeps
      // width_of within its from <= to rule. With scroll_ 4 and a selection of 2 to 6, only 4 to 6
      // is highlighted.
      std::size_t a = std::max(lo(), scroll_), b = std::max(hi(), scroll_);
      RECT sel{x0 + width_of(scroll_, a), y, x0 + width_of(scroll_, b), y + th};
      fill(dc, sel, gdi::COLOR_HIGHLIGHT);
      gdi::SetTextColor(dc, gdi::GetSysColor(gdi::COLOR_HIGHLIGHTTEXT));
      // The selected part is drawn a second time, over the highlight that has just covered the
      // normal text.
      gdi::TextOut(dc, sel.left, y, core::utf32_to_utf8(std::u32string_view(s).substr(a, b - a)));
    }
    if (focused && !(style() & ES_MULTILINE)) {
      int cx = x0 + width_of(scroll_, std::max(sel_end_, scroll_));
      RECT caret{cx, y, cx + 1, y + th};
      fill(dc, caret, gdi::COLOR_WINDOWTEXT);
    }
  }

  std::u32string text_;
  // sel_start_ is the anchor and sel_end_ the caret, in either order; equal means no selection.
  // scroll_ is the first character shown of a single line.
  std::size_t sel_start_ = 0, sel_end_ = 0, scroll_ = 0;
  std::size_t top_line_ = 0;  // multi-line: the first line shown
  bool vbar_ = false;         // created with WS_VSCROLL
  std::size_t limit_ = 0x7FFFFFFE;
  // Zero means the text is shown as it is.
  char32_t password_ = 0;
  bool modified_ = false, selecting_ = false;
  int margin_left_ = 1, margin_right_ = 1;
  // The whole text before the last undoable change, or after it once undone; empty when there is
  // nothing to undo.
  std::optional<std::u32string> undo_;
};

}  // namespace

void register_edit() {
  // CS_DBLCLKS is needed for the double-click messages; without it word selection by mouse would
  // not be reached.
  detail::register_system_class("Edit", class_proc<Edit>, CS_DBLCLKS | CS_PARENTDC, nullptr, IDC_IBEAM);
}

}  // namespace controls
}  // namespace platform::win
