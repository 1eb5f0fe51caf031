/*
 * Keeps the state of controls, makes their windows on demand and runs the forms, timers and
 * message loop built on them. A window's messages pass through main_proc, WindowProc and WndProc,
 * and end in the class's own procedure. A control without a window depends on its parent, which
 * paints it, finds it under the mouse and passes messages on. Keys are offered to the nearest
 * control, and by it to the form, before they are dispatched. Bounds, text and flags are also kept
 * in fields, so that a destroyed window can be made again from them.
 */
#include "platform/components/controls.h"

#include <algorithm>
#include <set>

#include "platform/components/comctrls.h"
#include "platform/components/dialogs.h"
#include "platform/components/std_ctrls.h"
#include "platform/win/controls.h"
#include "platform/win/mdi.h"

namespace platform::components {
namespace {

// The window property that leads from a window back to its control: CreateHandle sets it,
// FromHandle reads it and main_proc removes it at WM_NCDESTROY.
constexpr const char* kControlProp = "thc.component";

// Registers a window class of this layer's own (forms, panels, the timer's window) when missing;
// the window system may have been reset since the last registration.
void ensure_class(const std::string& name, bool visible_background) {
  win::WNDCLASSEX existing;
  if (win::GetClassInfoEx(win::GetModuleHandle(nullptr), name.c_str(), &existing)) return;
  win::WNDCLASSEX wc;
  wc.style = win::CS_DBLCLKS;
  wc.lpfnWndProc = win::DefWindowProc;
  wc.hInstance = win::GetModuleHandle(nullptr);
  wc.lpszClassName = name.c_str();
  wc.hCursor = win::LoadCursor(nullptr, win::IDC_ARROW);
  // The window system takes a system colour as a brush when its index plus one is cast to a
  // handle; the one keeps colour index 0 apart from "no brush".
  if (visible_background)
    wc.hbrBackground = reinterpret_cast<gdi::HBRUSH>(static_cast<std::uintptr_t>(gdi::COLOR_BTNFACE + 1));
  win::RegisterClassEx(&wc);
}

// Tells this layer's own messages from those a window procedure understands. The CN_ range has
// room for 0x400 numbers because notifications are passed on as CN_BASE plus the original message:
// WM_COMMAND (0x111) becomes CN_BASE + 0x111, which is inside it.
bool is_layer_message(UINT msg) {
  return (msg >= CM_BASE && msg < CM_BASE + 0x100) || (msg >= CN_BASE && msg < CN_BASE + 0x400);
}

// Translates the key and button bits of a mouse message into the shift set that handlers get;
// MK_SHIFT | MK_LBUTTON gives ssShift | ssLeft.
unsigned shift_of(WPARAM wp) {
  unsigned s = 0;
  if (wp & win::MK_SHIFT) s |= ssShift;
  if (wp & win::MK_CONTROL) s |= ssCtrl;
  if (wp & win::MK_LBUTTON) s |= ssLeft;
  if (wp & win::MK_RBUTTON) s |= ssRight;
  if (wp & win::MK_MBUTTON) s |= ssMiddle;
  return s;
}

}  // namespace

// ---- TControl ----
TControl::TControl(TComponent* owner) : TComponent(owner) {
  // Perform and main_proc call WindowProc and not WndProc directly, so code that replaces this
  // function sees the messages first and can call the former one to go on.
  WindowProc = [this](TMessage& m) { WndProc(m); };
  // clang-format off
  PublishString("Name", [this] { return Name(); }, nullptr);
  // The four bounds properties go through SetBounds with the other three values as they stand, so
  // that a windowed control's window moves along with the fields.
  PublishInt("Left", [this] { return left_; }, [this](std::int64_t v) { SetBounds(static_cast<int>(v), top_, width_, height_); });
  PublishInt("Top", [this] { return top_; }, [this](std::int64_t v) { SetBounds(left_, static_cast<int>(v), width_, height_); });
  PublishInt("Width", [this] { return width_; }, [this](std::int64_t v) { SetBounds(left_, top_, static_cast<int>(v), height_); });
  PublishInt("Height", [this] { return height_; }, [this](std::int64_t v) { SetBounds(left_, top_, width_, static_cast<int>(v)); });
  PublishBool("Visible", [this] { return visible_; }, [this](bool v) { SetVisible(v); });
  PublishBool("Enabled", [this] { return enabled_; }, [this](bool v) { SetEnabled(v); });
  PublishString("Caption", [this] { return GetText(); }, [this](std::string v) { SetText(v); });
  PublishInt("Color", [this] { return static_cast<std::int64_t>(color_); }, [this](std::int64_t v) { SetColor(static_cast<TColor>(v)); });
  PublishObject("Font", [this] { return &Font; });
  PublishString("Hint", [this] { return Hint; }, [this](std::string v) { Hint = std::move(v); });
  // clang-format on
}

// The derived parts are already destroyed here, so remove_control no longer finds a TWinControl
// and its Invalidate call does nothing. What still counts is that the parent's list, mouse target
// and hover pointer let go of this control. The window has to be gone by then, which ~TWinControl
// sees to.
TControl::~TControl() {
  if (parent_) parent_->remove_control(this);
}

// Leaving a parent destroys a windowed control's window; insert_control makes a new one if the new
// parent has a window, and otherwise it waits until the parent gets one. insert_control also sets
// parent_, which is why it is not set here.
void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent == this) throw EComponentError("A control cannot have itself as its parent");
  if (parent_) parent_->remove_control(this);
  parent_ = nullptr;
  if (parent) parent->insert_control(this);
}

// The parent is invalidated before the fields change, so that the place the control leaves is
// painted again; the call at the end covers the new place. Negative sizes become 0.
void TControl::SetBounds(int left, int top, int width, int height) {
  if (parent_ && visible_) parent_->Invalidate();
  left_ = left;
  top_ = top;
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  Invalidate();
}

// The parent is invalidated, not the control, because a graphic control's own Invalidate does
// nothing once visible_ is false and the hidden picture would stay on the screen.
void TControl::SetVisible(bool v) {
  if (v == visible_) return;
  visible_ = v;
  if (parent_) parent_->Invalidate();
  Perform(CM_VISIBLECHANGED, v ? 1 : 0, 0);
}

void TControl::SetEnabled(bool e) {
  if (e == enabled_) return;
  enabled_ = e;
  Invalidate();
  Perform(CM_ENABLEDCHANGED, 0, 0);
}

// The field is set before CM_TEXTCHANGED goes out, so whatever answers the message reads the new
// text. Setting the same text again sends nothing.
void TControl::SetText(std::string_view s) {
  if (s == text_) return;
  text_ = std::string(s);
  Invalidate();
  Perform(CM_TEXTCHANGED, 0, 0);
}

void TControl::SetColor(TColor c) {
  if (c == color_) return;
  color_ = c;
  Invalidate();
  Perform(CM_COLORCHANGED, 0, 0);
}

// Calls the control's message code at once, without a queue and without needing a window. Result
// is 0 unless something answers, and an exception goes to the caller, unlike one raised under
// main_proc.
LRESULT TControl::Perform(UINT msg, WPARAM wp, LPARAM lp) {
  TMessage m{msg, wp, lp, 0};
  WindowProc(m);
  return m.Result;
}

// A plain control has no surface of its own; TGraphicControl and TWinControl override this.
void TControl::Invalidate() {}

// True when the control and all its ancestors are visible. This reads the flags alone, so it can
// be true before any window exists.
bool TControl::Showing() const {
  for (const TControl* c = this; c; c = c->parent_)
    if (!c->visible_) return false;
  return true;
}

bool TControl::SetEvent(std::string_view name, TNotifyEvent handler) {
  if (name == "OnClick") OnClick = std::move(handler);
  else if (name == "OnDblClick") OnDblClick = std::move(handler);
  else return false;
  return true;
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

// Turns mouse messages into events; the coordinates are relative to the control. A click needs a
// press recorded by MouseDown and a release inside the bounds: with width_ 50, x = 49 clicks and x
// = 50 does not. In a double click the second press arrives as WM_LBUTTONDBLCLK, which does not
// set mouse_down_, so the release after it fires no further Click.
void TControl::mouse_event(TMessage& m) {
  int x = win::GET_X_LPARAM(m.LParam), y = win::GET_Y_LPARAM(m.LParam);
  unsigned shift = shift_of(m.WParam);
  switch (m.Msg) {
    case win::WM_LBUTTONDOWN: MouseDown(shift | ssLeft, x, y); break;
    case win::WM_LBUTTONUP: {
      bool was_down = mouse_down_;
      mouse_down_ = false;
      if (OnMouseUp) OnMouseUp(this, shift, x, y);
      if (was_down && click_events_ && x >= 0 && y >= 0 && x < width_ && y < height_) Click();
      break;
    }
    case win::WM_LBUTTONDBLCLK: DblClick(); break;
    case win::WM_MOUSEMOVE:
      if (OnMouseMove) OnMouseMove(this, shift, x, y);
      break;
    default: break;
  }
}

void TControl::MouseDown(unsigned shift, int x, int y) {
  mouse_down_ = true;
  if (OnMouseDown) OnMouseDown(this, shift, x, y);
}

// A disabled control drops its mouse events here, but the message still reaches DefaultHandler.
void TControl::WndProc(TMessage& m) {
  if (enabled_) mouse_event(m);
  DefaultHandler(m);
}

void TControl::DefaultHandler(TMessage&) {}

// ---- TGraphicControl ----
TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner) { click_events_ = true; }

// The area to repaint belongs to the parent's window. HandleAllocated is asked first because
// Handle() would create that window just to invalidate it. The background is erased too, so that
// what lies behind the control shows again.
void TGraphicControl::Invalidate() {
  if (parent_ && parent_->HandleAllocated() && visible_) {
    gdi::RECT r = BoundsRect();
    win::InvalidateRect(parent_->Handle(), &r, win::TRUE);
  }
}

// Paints the control on its parent's DC as if it had one of its own. Moving the origin makes the
// control's (0, 0) land at (left_, top_), and the clip rectangle, given in the moved coordinates,
// keeps the drawing inside the bounds. RestoreDC undoes both, so the next control starts from the
// parent's origin. Going through Perform lets a replaced WindowProc take over the painting.
void TGraphicControl::PaintTo(HDC dc) {
  int saved = gdi::SaveDC(dc);
  gdi::POINT old{};
  gdi::OffsetViewportOrgEx(dc, left_, top_, &old);
  gdi::IntersectClipRect(dc, 0, 0, width_, height_);
  Perform(win::WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
  gdi::RestoreDC(dc, saved);
}

void TGraphicControl::WndProc(TMessage& m) {
  // WM_PAINT carries the DC in WParam here, and the canvas borrows it for the length of Paint. It
  // is detached afterwards because the DC belongs to the caller, which releases it.
  if (m.Msg == win::WM_PAINT) {
    // Without a DC there is nothing to paint on (a control without a window owns none).
    if (auto dc = reinterpret_cast<HDC>(m.WParam)) {
      Canvas.SetHandle(dc);
      Canvas.Font.Assign(Font);
      Paint();
      Canvas.SetHandle(nullptr);
    }
    return;
  }
  TControl::WndProc(m);
}

// ---- TWinControl ----
TWinControl::TWinControl(TComponent* owner) : TControl(owner) {
  // The setter changes the field alone. FindNextControl reads it at each Tab, while the window's
  // WS_TABSTOP style is taken from it when the window is made.
  PublishBool(
      "TabStop", [this] { return TabStop; }, [this](bool v) { TabStop = v; });
}

// The window goes first, while the children are still listed and can take down theirs. Each
// deleted child then removes itself from controls_ through ~TControl, which is what ends the loop.
// The thunk is freed last, since DestroyWindow still sends messages through it.
TWinControl::~TWinControl() {
  DestroyHandle();
  while (!controls_.empty()) delete controls_.back();
  if (instance_) win::FreeProcInstance(instance_);
}

// Null for a null or dead handle, and also for a living window without the property, such as the
// edit inside a combo box. Callers that want the control around such a window walk up with
// GetParent.
TWinControl* TWinControl::FromHandle(HWND hwnd) {
  if (!hwnd || !win::IsWindow(hwnd)) return nullptr;
  return static_cast<TWinControl*>(win::GetProp(hwnd, kControlProp));
}

// parent_ must be set before CreateHandle, which takes the parent window from it. When the parent
// has no window yet nothing is made here; the parent's own CreateHandle makes the child's later.
void TWinControl::insert_control(TControl* c) {
  controls_.push_back(c);
  c->parent_ = this;
  if (auto* w = dynamic_cast<TWinControl*>(c)) {
    if (handle_) {
      if (w->handle_) win::SetParent(w->handle_, handle_);
      else w->CreateHandle();
    }
  } else {
    c->Invalidate();
  }
}

// The window or the picture is removed first, because Invalidate needs parent_ still set. The
// mouse target and hover pointers must be cleared as well, or the next mouse message would be sent
// to a control that has left or been freed.
void TWinControl::remove_control(TControl* c) {
  if (auto* w = dynamic_cast<TWinControl*>(c)) w->DestroyHandle();
  else c->Invalidate();
  controls_.erase(std::remove(controls_.begin(), controls_.end(), c), controls_.end());
  if (mouse_target_ == c) mouse_target_ = nullptr;
  if (hover_ == c) hover_ = nullptr;
  c->parent_ = nullptr;
}

// Asking for the handle creates the window, and through CreateHandle the parent's too. Code that
// must not cause that tests HandleAllocated first.
HWND TWinControl::Handle() {
  if (handle_ && !win::IsWindow(handle_)) handle_ = nullptr;  // the window system was reset
  if (!handle_) CreateHandle();
  return handle_;
}

// Describes a child window from the fields. Leaving class_name empty, as here, makes CreateHandle
// use a class of this layer named after ClassName().
void TWinControl::CreateParams(TCreateParams& p) {
  p.caption = text_;
  p.style = win::WS_CHILD | win::WS_CLIPSIBLINGS | win::WS_CLIPCHILDREN;
  if (visible_) p.style |= win::WS_VISIBLE;
  if (!enabled_) p.style |= win::WS_DISABLED;
  if (TabStop) p.style |= win::WS_TABSTOP;
  p.x = left_;
  p.y = top_;
  p.width = width_;
  p.height = height_;
}

// Makes the window, ties it to the control and then makes the children's windows. The parent must
// have its window first; creating that one runs the loop at the end of this method for the parent,
// which normally makes this window too, hence the second test of handle_.
void TWinControl::CreateHandle() {
  if (handle_) return;
  if (parent_ && !parent_->handle_) {
    parent_->CreateHandle();  // which makes this one too
    if (handle_) return;
  }
  TCreateParams p;
  CreateParams(p);
  if (parent_) p.parent = parent_->handle_;
  // Remembered beyond this call: WM_ERASEBKGND paints an explicit colour just for windows of the
  // layer's own classes and leaves the others to their class.
  own_class_ = p.class_name.empty();
  if (own_class_) {
    p.class_name = ClassName();
    ensure_class(p.class_name, true);
  }
  // For a child window the menu argument of CreateWindowEx is its id, so children get a running
  // number from 1000 up, shared by all parents. Other windows get null, meaning no menu.
  static int next_id = 1000;
  HWND h = win::CreateWindowEx(
      p.ex_style, p.class_name.c_str(), p.caption.c_str(), p.style, p.x, p.y, p.width, p.height, p.parent,
      (p.style & win::WS_CHILD) ? reinterpret_cast<win::HMENU>(static_cast<std::intptr_t>(next_id++)) : nullptr,
      nullptr, nullptr);
  if (!h) throw EComponentError("Error creating window of class " + p.class_name);
  // The handle and the property are set before the procedure is replaced, since main_proc and
  // DefaultHandler need handle_ from their first message on. Messages sent while CreateWindowEx
  // ran did not reach WindowProc; set-up that needs the window belongs in CreateWnd.
  handle_ = h;
  win::SetProp(h, kControlProp, this);
  if (!instance_)
    instance_ =
        win::MakeProcInstance([this](HWND hw, UINT msg, WPARAM wp, LPARAM lp) { return main_proc(hw, msg, wp, lp); });
  // The procedure replaced here is kept, as DefaultHandler passes on to it whatever the control
  // does not answer. The thunk itself is made once and serves later windows of the same control.
  old_proc_ = reinterpret_cast<win::WNDPROC>(
      win::SetWindowLongPtr(h, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(instance_)));
  apply_font();
  // CreateWnd runs before the children get their windows, so they can rely on what it has set up.
  from_code([this] { CreateWnd(); });
  for (TControl* c : controls_)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->CreateHandle();
}

void TWinControl::DestroyHandle() {
  if (!handle_) return;
  // The window is already gone, so there is no text to save and nothing to destroy; forgetting the
  // handle is enough.
  if (!win::IsWindow(handle_)) {
    handle_ = nullptr;
    return;
  }
  // The children go first and by their own DestroyHandle. If they simply died with this window,
  // their DestroyWnd would not run and their texts would be lost.
  for (TControl* c : controls_)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->DestroyHandle();
  DestroyWnd();
  // While a window exists it holds the current text, so it is copied back into text_ here; the
  // next CreateParams hands it to the new window as its caption.
  text_ = win::GetWindowText(handle_);
  HWND h = handle_;
  win::DestroyWindow(h);
  handle_ = nullptr;
}

// Needed after a change that counts only when a window is made. Without a window there is nothing
// to do, as the first creation picks the change up anyway. CM_RECREATEWND goes out while the old
// window can still be read.
void TWinControl::RecreateWnd() {
  if (!handle_) return;
  Perform(CM_RECREATEWND, 0, 0);
  DestroyHandle();
  CreateHandle();
}

void TWinControl::apply_font() {
  if (handle_) win::SendMessage(handle_, win::WM_SETFONT, reinterpret_cast<WPARAM>(Font.Handle()), 0);
}

// The window system calls this, so no C++ exception may leave it; each one goes to the
// application's handler and the message ends with the result set so far. WM_NCDESTROY is a
// window's last message: forgetting the handle then also covers a window destroyed from outside,
// and lets Handle() make a new one.
LRESULT TWinControl::main_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  TMessage m{msg, wp, lp, 0};
  try {
    WindowProc(m);
  } catch (...) {
    Application().HandleCurrentException();
  }
  if (msg == win::WM_NCDESTROY && hwnd == handle_) {
    win::RemoveProp(hwnd, kControlProp);
    handle_ = nullptr;
  }
  return m.Result;
}

void TWinControl::DefaultHandler(TMessage& m) {
  if (is_layer_message(m.Msg)) return;  // messages of this layer end here unless a control answers them
  if (handle_ && old_proc_) m.Result = win::CallWindowProc(old_proc_, handle_, m.Msg, m.WParam, m.LParam);
}

// Searches from the last control added to the first, since paint_graphics draws in list order and
// later ones lie on top. Right and bottom edges are outside: Left 10 with Width 20 covers 10 to
// 29. A disabled control is still found, so it swallows the mouse and nothing behind it reacts.
TControl* TWinControl::graphic_at(int x, int y) const {
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    TControl* c = *it;
    if (dynamic_cast<TWinControl*>(c) || !c->Visible()) continue;
    if (x >= c->Left() && y >= c->Top() && x < c->Left() + c->Width() && y < c->Top() + c->Height()) return c;
  }
  return nullptr;
}

// Draws the children without windows in list order, after the window's own painting. The first
// loop avoids fetching a DC when no such child is visible.
void TWinControl::paint_graphics() {
  bool any = false;
  for (TControl* c : controls_)
    if (!dynamic_cast<TWinControl*>(c) && c->Visible()) any = true;
  if (!any || !handle_) return;
  HDC dc = win::GetDC(handle_);
  for (TControl* c : controls_)
    if (auto* g = dynamic_cast<TGraphicControl*>(c); g && g->Visible()) g->PaintTo(dc);
  win::ReleaseDC(handle_, dc);
}

void TWinControl::WndProc(TMessage& m) {
  // A handler registered for a message replaces all that follows, including the default
  // processing.
  if (auto it = handlers_.find(m.Msg); it != handlers_.end() && it->second) {
    it->second(m);
    return;
  }
  switch (m.Msg) {
    case win::WM_COMMAND:
    case win::WM_HSCROLL:
    case win::WM_VSCROLL:
      // Standard controls report to their parent's window, so the parent hands the message back to
      // the child it came from, where the control's class can answer it. A menu command has no
      // window in LParam, finds no child and goes on.
      if (TWinControl* child = FromHandle(reinterpret_cast<HWND>(m.LParam)); child && child != this) {
        m.Result = child->Perform(CN_BASE + m.Msg, m.WParam, m.LParam);
        return;
      }
      break;
    case win::WM_NOTIFY:
      if (auto* hdr = reinterpret_cast<const win::NMHDR*>(m.LParam)) {
        if (TWinControl* child = FromHandle(hdr->hwndFrom); child && child != this) {
          m.Result = child->Perform(CN_NOTIFY, m.WParam, m.LParam);
          return;
        }
      }
      break;
    case win::WM_DRAWITEM:
      // For a menu item hwndItem holds a menu and not a window, so it must not be looked up;
      // TCustomForm::WndProc deals with those.
      if (auto* di = reinterpret_cast<const win::DRAWITEMSTRUCT*>(m.LParam); di && di->CtlType != win::ODT_MENU) {
        if (TWinControl* child = FromHandle(di->hwndItem); child && child != this) {
          m.Result = child->Perform(CN_DRAWITEM, m.WParam, m.LParam);
          return;
        }
      }
      break;
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONUP:
    case win::WM_LBUTTONDBLCLK:
    case win::WM_MOUSEMOVE: {
      int x = win::GET_X_LPARAM(m.LParam), y = win::GET_Y_LPARAM(m.LParam);
      // The request for WM_MOUSELEAVE is good for one notice. mouse_inside_ has it made at the
      // first move after each entry, and WM_MOUSELEAVE resets the flag.
      if (m.Msg == win::WM_MOUSEMOVE && !mouse_inside_) {
        mouse_inside_ = true;
        win::TRACKMOUSEEVENT tme;
        tme.dwFlags = win::TME_LEAVE;
        tme.hwndTrack = handle_;
        win::TrackMouseEvent(&tme);
        Perform(CM_MOUSEENTER, 0, 0);
      }
      // From press to release the pressed control keeps the mouse, wherever the pointer is, and
      // hovering stands still. Otherwise the topmost control without a window under the pointer
      // gets the message.
      TControl* target = mouse_target_ ? mouse_target_ : graphic_at(x, y);
      if (m.Msg == win::WM_MOUSEMOVE && !mouse_target_ && target != hover_) {
        // Controls without a window hear the mouse come and go from their parent.
        if (hover_) hover_->Perform(CM_MOUSELEAVE, 0, 0);
        hover_ = target;
        if (hover_) hover_->Perform(CM_MOUSEENTER, 0, 0);
      }
      if (target) {
        if (m.Msg == win::WM_LBUTTONDOWN) {
          mouse_target_ = target;
          // The capture brings the release here even when it happens outside the window; without
          // it the control would stay pressed and remain the target.
          win::SetCapture(handle_);
        }
        // The control gets coordinates of its own. With Left 30 and Top 10, a press at (35, 12)
        // arrives as (5, 2); a release at x = 20 arrives as -10, which mouse_event takes as
        // outside, so there is no click.
        m.Result = target->Perform(m.Msg, m.WParam, win::MAKELPARAM(x - target->Left(), y - target->Top()));
        if (m.Msg == win::WM_LBUTTONUP) {
          mouse_target_ = nullptr;
          if (win::GetCapture() == handle_) win::ReleaseCapture();
        }
        return;
      }
      break;
    }
    case win::WM_MOUSELEAVE:
      mouse_inside_ = false;
      if (hover_) {
        TControl* h = hover_;
        // Cleared before the call, so that code run by CM_MOUSELEAVE no longer finds a hovered
        // control.
        hover_ = nullptr;
        h->Perform(CM_MOUSELEAVE, 0, 0);
      }
      Perform(CM_MOUSELEAVE, 0, 0);
      break;
    // IsKeyMsg asks here whether a key is for the form instead of the window. The window's
    // WM_GETDLGCODE answer decides: an edit that wants tabs keeps Tab, and one that wants all keys
    // keeps Enter and Esc too, while system keys go to the form regardless. Result 1 means the
    // form used the key and it is not dispatched; with 0 it travels on as usual.
    case CN_KEYDOWN:
    case CN_SYSKEYDOWN: {
      auto key = static_cast<UINT>(m.WParam);
      LRESULT code = handle_ ? win::SendMessage(handle_, win::WM_GETDLGCODE, m.WParam, 0) : 0;
      bool dialog_key = false;
      if (m.Msg == CN_SYSKEYDOWN) dialog_key = true;
      else if (code & win::DLGC_WANTALLKEYS) dialog_key = false;
      else if (key == win::VK_TAB) dialog_key = !(code & win::DLGC_WANTTAB);
      else if (key == win::VK_LEFT || key == win::VK_RIGHT || key == win::VK_UP || key == win::VK_DOWN)
        dialog_key = !(code & win::DLGC_WANTARROWS);
      else if (key == win::VK_RETURN || key == win::VK_ESCAPE) dialog_key = true;
      m.Result = 0;
      if (dialog_key)
        if (TCustomForm* f = ParentForm()) m.Result = f->Perform(CM_DIALOGKEY, m.WParam, m.LParam) != 0 ? 1 : 0;
      return;
    }
    case win::WM_ERASEBKGND:
      if (own_class_ && !(color_ & 0x80000000u)) {  // an explicit colour; system colours come from the class
        gdi::RECT r;
        win::GetClientRect(handle_, &r);
        gdi::HBRUSH b = gdi::CreateSolidBrush(ColorToRGB(color_));
        gdi::FillRect(reinterpret_cast<HDC>(m.WParam), &r, b);
        gdi::DeleteObject(b);
        m.Result = 1;
        return;
      }
      break;
    case win::WM_PAINT:
      // The class paints first so that the controls without windows appear on top. Returning
      // matters as well: TControl::WndProc would call DefaultHandler a second time.
      DefaultHandler(m);
      paint_graphics();
      return;
    case win::WM_SETFOCUS:
      DefaultHandler(m);
      // Every control of the form hears that the focus moved (a skin repaints focus marks).
      if (TCustomForm* f = ParentForm(); f && f != this) {
        // Walks the whole tree below the form, including controls without windows. The form itself
        // is not told, and nothing is sent when the form is what got the focus.
        std::function<void(TWinControl*)> tell = [&](TWinControl* w) {
          for (int i = 0; i < w->ControlCount(); ++i) {
            TControl* c = w->Controls(i);
            c->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(this));
            if (auto* wc = dynamic_cast<TWinControl*>(c)) tell(wc);
          }
        };
        tell(f);
      }
      if (OnEnter) OnEnter(this);
      return;
    case win::WM_KILLFOCUS:
      DefaultHandler(m);
      Perform(CM_EXIT, 0, 0);
      if (OnExit) OnExit(this);
      return;
    case win::WM_MOVE:
    case win::WM_SIZE:
      // The window may have been moved by the user or the system, so the fields are read back from
      // it. GetWindowRect answers in screen coordinates; a child's are mapped into the parent's,
      // the rectangle being passed as two points. With the parent's client area at 100, a window
      // from 130 to 230 gives left_ 30 and width_ 100.
      if (handle_) {
        gdi::RECT r;
        win::GetWindowRect(handle_, &r);
        if (parent_ && parent_->handle_)
          win::MapWindowPoints(nullptr, parent_->handle_, reinterpret_cast<gdi::POINT*>(&r), 2);
        left_ = r.left;
        top_ = r.top;
        width_ = r.right - r.left;
        height_ = r.bottom - r.top;
      }
      break;
    default: break;
  }
  TControl::WndProc(m);
}

// Without a window the fields wait for CreateParams. With one, the WM_MOVE and WM_SIZE that follow
// write back the size the window really took, which may differ from the one asked for.
void TWinControl::SetBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  if (handle_)
    win::SetWindowPos(handle_, nullptr, left_, top_, width_, height_, win::SWP_NOZORDER | win::SWP_NOACTIVATE);
}

void TWinControl::SetVisible(bool v) {
  if (v == visible_) return;
  visible_ = v;
  // A child is shown without activating it, so making a control visible does not move the
  // activation; a window without a parent is activated.
  if (handle_) win::ShowWindow(handle_, v ? (parent_ ? win::SW_SHOWNOACTIVATE : win::SW_SHOW) : win::SW_HIDE);
  Perform(CM_VISIBLECHANGED, v ? 1 : 0, 0);
}

void TWinControl::SetEnabled(bool e) {
  if (e == enabled_) return;
  enabled_ = e;
  if (handle_) win::EnableWindow(handle_, e);
  Perform(CM_ENABLEDCHANGED, 0, 0);
}

// The window is the source while it lives, because the user may have typed into it and text_ can
// be out of date.
std::string TWinControl::GetText() const {
  if (handle_ && win::IsWindow(handle_)) return win::GetWindowText(handle_);
  return text_;
}

void TWinControl::SetText(std::string_view s) {
  // Compared with the window's text and not with text_: if text_ is "a" and the user has typed
  // "b", setting "a" must still write it.
  if (GetText() == s) return;
  text_ = std::string(s);
  if (handle_) from_code([&] { win::SetWindowText(handle_, s); });
  Perform(CM_TEXTCHANGED, 0, 0);
}

void TWinControl::Invalidate() {
  if (handle_) win::InvalidateRect(handle_, nullptr, win::TRUE);
}

// The search starts with the control itself, so a form answers itself. Null when the control is on
// no form.
TCustomForm* TWinControl::ParentForm() {
  for (TWinControl* w = this; w; w = w->parent_)
    if (auto* f = dynamic_cast<TCustomForm*>(w)) return f;
  return nullptr;
}

// Tab order is the order in which controls were added, depth first. A hidden or disabled container
// takes its whole contents out of it. If current is null or not in the list, the search starts at
// the first or the last control, depending on the direction.
TWinControl* TWinControl::FindNextControl(TWinControl* current, bool forward) {
  std::vector<TWinControl*> order;
  std::function<void(TWinControl*)> collect = [&](TWinControl* w) {
    for (TControl* c : w->controls_)
      if (auto* wc = dynamic_cast<TWinControl*>(c); wc && wc->Visible() && wc->Enabled()) {
        if (wc->TabStop) order.push_back(wc);
        collect(wc);
      }
  };
  collect(this);
  if (order.empty()) return nullptr;
  auto it = std::find(order.begin(), order.end(), current);
  if (it == order.end()) return forward ? order.front() : order.back();
  std::size_t i = static_cast<std::size_t>(it - order.begin());
  // Both directions wrap. With three controls, forward from index 2 gives 3 % 3 = 0, and backward
  // from 0 gives (0 + 3 - 1) % 3 = 2; adding the size first keeps the unsigned index from going
  // below zero.
  return forward ? order[(i + 1) % order.size()] : order[(i + order.size() - 1) % order.size()];
}

void TWinControl::SetFocus() { win::SetFocus(Handle()); }

bool TWinControl::Focused() const { return handle_ && win::GetFocus() == handle_; }

// ---- TCustomForm ----
namespace {
// The application object and the list of every form live in one object of the GUI thread, so that
// their order at the end is fixed whichever was made first: the application goes first, freeing the
// forms it still owns (each leaves the list as it goes), and the list after it. The object ends with
// the GUI thread, before the thread's message queue (made by its constructor, so ending after it)
// and before any static state of the window system: a program that returns from main with its forms
// still open closes them while their windows can still be destroyed.
struct FormsAndApplication {
  std::vector<TCustomForm*> forms;
  std::unique_ptr<TApplication> app;
  FormsAndApplication() {
    // These calls use one facility of the window system after another and give back what they
    // made. Their effect is the state left behind them: it exists before this object is complete,
    // and so outlives it.
    win::GetDesktopWindow();
    win::GetCurrentThreadId();
    win::FreeProcInstance(win::MakeProcInstance([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }));
    win::UnhookWindowsHookEx(win::SetWindowsHookEx(
        win::WH_CBT, [](int, WPARAM, LPARAM) -> LRESULT { return 0; }, nullptr, 0));
    gdi::DeleteObject(gdi::CreateSolidBrush(0));
    win::MSG msg;
    win::PeekMessage(&msg, nullptr, 0, 0, win::PM_NOREMOVE);
  }
  ~FormsAndApplication() { app.reset(); }
  FormsAndApplication(const FormsAndApplication&) = delete;
  FormsAndApplication& operator=(const FormsAndApplication&) = delete;
};

FormsAndApplication& forms_and_application() {
  // One object per thread: another thread that called Application() or made a form would get a
  // separate application and form list, not these.
  thread_local FormsAndApplication process;
  return process;
}

std::vector<TCustomForm*>& form_list() { return forms_and_application().forms; }
}  // namespace

int TApplication::FormCount() { return static_cast<int>(form_list().size()); }

TCustomForm* TApplication::Forms(int index) {
  if (index < 0 || index >= FormCount())
    throw EComponentError("List index out of bounds (" + std::to_string(index) + ")");
  return form_list()[static_cast<std::size_t>(index)];
}

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner) {
  form_list().push_back(this);
  PublishObject("Menu", [this] { return static_cast<TObject*>(menu_); });
  // Set directly and not through the setters, as there is no window to change and nobody to notify
  // yet. A form stays hidden until Show.
  visible_ = false;
  width_ = 640;
  height_ = 480;
  // clang-format off
  PublishEnum("Position", {"poDesigned", "poDefault", "poScreenCenter", "poMainFormCenter"},
              [this] { return static_cast<int>(Position); }, [this](int v) { Position = static_cast<TPosition>(v); });
  PublishBool("AutoScroll", [this] { return AutoScroll; }, [this](bool v) { AutoScroll = v; });
  PublishEnum("BorderStyle", {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"},
              [this] { return static_cast<int>(BorderStyle); },
              [this](int v) { BorderStyle = static_cast<TFormBorderStyle>(v); });
  // Reading the client size without a window gives 0 and does not create one, while setting it
  // does, since SetClientSize needs the real frame. The -1 keeps the other side as it is.
  PublishInt("ClientWidth", [this] { gdi::RECT r{}; if (HandleAllocated()) win::GetClientRect(Handle(), &r); return static_cast<std::int64_t>(r.right); },
             [this](std::int64_t v) { SetClientSize(static_cast<int>(v), -1); });
  PublishInt("ClientHeight", [this] { gdi::RECT r{}; if (HandleAllocated()) win::GetClientRect(Handle(), &r); return static_cast<std::int64_t>(r.bottom); },
             [this](std::int64_t v) { SetClientSize(-1, static_cast<int>(v)); });
  // clang-format on
}

TCustomForm::~TCustomForm() {
  // A menu the form owns is freed after the form's own parts: it must not call back into them.
  if (menu_) menu_->form_ = nullptr;
  auto& forms = form_list();
  forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
  // The handler runs while the window still exists, as ~TWinControl destroys it later, but the
  // form has already left the form list. An exception must be caught here because one leaving a
  // destructor ends the program.
  if (OnDestroy) {
    try {
      OnDestroy(this);
    } catch (const std::exception& e) {
      Application().HandleException(e);
    }
  }
}

void TCustomForm::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  // Replaces the base's style, dropping WS_CHILD and WS_VISIBLE among others; a form is a window
  // of its own and appears when Show is called.
  p.style = win::WS_CLIPCHILDREN;
  switch (BorderStyle) {
    case TFormBorderStyle::bsNone: p.style |= win::WS_POPUP; break;
    case TFormBorderStyle::bsSingle:
      p.style |= win::WS_CAPTION | win::WS_SYSMENU | win::WS_MINIMIZEBOX | win::WS_BORDER;
      break;
    case TFormBorderStyle::bsDialog:
      p.style |= win::WS_CAPTION | win::WS_SYSMENU | win::WS_DLGFRAME;
      p.ex_style |= win::WS_EX_DLGMODALFRAME;
      break;
    case TFormBorderStyle::bsToolWindow:
      p.style |= win::WS_CAPTION | win::WS_SYSMENU;
      p.ex_style |= win::WS_EX_TOOLWINDOW;
      break;
    default: p.style |= win::WS_OVERLAPPEDWINDOW; break;
  }
  if (FormStyle == TFormStyle::fsMDIChild) {
    // The main form is the frame; without one that is, the first frame among the forms.
    TCustomForm* frame = Application().MainForm();
    // The loop stops as soon as frame is an MDI frame. It does not run at all when the main form
    // already is one.
    for (int i = 0; (!frame || frame->FormStyle != TFormStyle::fsMDIForm) && i < TApplication::FormCount(); ++i)
      frame = TApplication::Forms(i);
    if (!frame || frame == this || frame->FormStyle != TFormStyle::fsMDIForm)
      throw EComponentError("Cannot create form. No MDI forms are currently active");
    // Handle() is called first on purpose: it creates the frame's window, whose CreateWnd makes
    // the client window that ClientHandle then returns.
    p.parent = frame->Handle() ? frame->ClientHandle() : nullptr;
    p.style = win::WS_CHILD | win::WS_CLIPSIBLINGS | win::WS_CLIPCHILDREN | win::WS_OVERLAPPEDWINDOW;
    if (visible_) p.style |= win::WS_VISIBLE;
    p.ex_style |= win::WS_EX_MDICHILD;
    return;
  }
  // A 640 pixel wide form on a 1920 pixel wide screen gets x = (1920 - 640) / 2 = 640. The fields
  // are set along with the parameters, so that Left and Top agree with the window.
  if (Position == TPosition::poScreenCenter || Position == TPosition::poMainFormCenter) {
    p.x = (win::GetSystemMetrics(win::SM_CXSCREEN) - width_) / 2;
    p.y = (win::GetSystemMetrics(win::SM_CYSCREEN) - height_) / 2;
    left_ = p.x;
    top_ = p.y;
  }
}

void TCustomForm::SetMenu(TMainMenu* menu) {
  if (menu == menu_) return;
  if (menu_) {
    menu_->form_ = nullptr;
    RemoveFreeNotification(menu_);
  }
  menu_ = menu;
  if (menu_) {
    // A menu belongs to one form at a time, so its former form gives it up first. That has to come
    // before form_ is set, because the former form's SetMenu(nullptr) clears the same pointer.
    if (menu_->form_) menu_->form_->SetMenu(nullptr);
    menu_->form_ = this;
    FreeNotification(menu_);
  }
  if (HandleAllocated()) {
    win::SetMenu(Handle(), menu_ ? menu_->Handle() : nullptr);
    Perform(CM_MENUCHANGED, 0, 0);
  }
}

void TCustomForm::SetIcon(gdi::HICON icon) {
  icon_ = icon;
  if (HandleAllocated()) SendIcon();
}

void TCustomForm::SendIcon() {
  for (const int size : {win::ICON_SMALL, win::ICON_BIG})
    win::SendMessage(Handle(), win::WM_SETICON, static_cast<win::WPARAM>(size), reinterpret_cast<win::LPARAM>(icon_));
}

void TCustomForm::CreateWnd() {
  // The menu bar comes before the MDI client window, since it takes height from the client area
  // that is measured below.
  if (menu_) win::SetMenu(Handle(), menu_->Handle());
  if (icon_) SendIcon();
  if (FormStyle == TFormStyle::fsMDIForm) {
    win::CLIENTCREATESTRUCT ccs;
    ccs.hWindowMenu = WindowMenu ? WindowMenu->Handle() : nullptr;
    // The documents' window ids, which the window list menu also uses as commands, count up from
    // here; the form's own menu commands have to stay below.
    ccs.idFirstChild = 0xFF00;
    gdi::RECT r{};
    win::GetClientRect(Handle(), &r);
    client_ = win::CreateWindowEx(win::WS_EX_CLIENTEDGE, win::kMDIClientClass, "",
                                  win::WS_CHILD | win::WS_VISIBLE | win::WS_CLIPCHILDREN | win::WS_CLIPSIBLINGS, 0, 0,
                                  r.right, r.bottom, Handle(), nullptr, nullptr, &ccs);
  }
}

// Frames and their documents need default procedures of their own, which look after activation,
// the window menu and maximised documents. Ordinary forms, this layer's messages and a form
// without a window take the usual way.
void TCustomForm::DefaultHandler(TMessage& m) {
  if (!HandleAllocated() || is_layer_message(m.Msg) || FormStyle == TFormStyle::fsNormal ||
      FormStyle == TFormStyle::fsStayOnTop) {
    TWinControl::DefaultHandler(m);
    return;
  }
  // A document's window may have been subclassed before this form took it over (a skin does so as
  // the window is made): that procedure comes first and ends in the class's.
  if (OldWindowProc() != win::DefWindowProc) TWinControl::DefaultHandler(m);
  else if (FormStyle == TFormStyle::fsMDIForm)
    m.Result = win::DefFrameProc(Handle(), client_, m.Msg, m.WParam, m.LParam);
  else m.Result = win::DefMDIChildProc(Handle(), m.Msg, m.WParam, m.LParam);
  // The client window dies with its frame, and a new one is made by the next CreateWnd.
  if (m.Msg == win::WM_NCDESTROY) client_ = nullptr;
}

TCustomForm* TCustomForm::ActiveMDIChild() const {
  if (!client_ || !win::IsWindow(client_)) return nullptr;
  auto h = reinterpret_cast<HWND>(win::SendMessage(client_, win::WM_MDIGETACTIVE, 0, 0));
  return dynamic_cast<TCustomForm*>(FromHandle(h));
}

void TCustomForm::Cascade() {
  if (client_) win::SendMessage(client_, win::WM_MDICASCADE, 0, 0);
}

void TCustomForm::Tile() {
  if (client_)
    win::SendMessage(client_, win::WM_MDITILE,
                     TileMode == TTileMode::tbHorizontal ? win::MDITILE_HORIZONTAL : win::MDITILE_VERTICAL, 0);
}

void TCustomForm::ArrangeIcons() {
  if (client_) win::SendMessage(client_, win::WM_MDIICONARRANGE, 0, 0);
}

void TCustomForm::Next() {
  if (client_) win::SendMessage(client_, win::WM_MDINEXT, 0, 0);
}

void TCustomForm::Previous() {
  // A non-zero LParam makes WM_MDINEXT go backwards.
  if (client_) win::SendMessage(client_, win::WM_MDINEXT, 0, 1);
}

void TCustomForm::Notification(TComponent* c, TOperation op) {
  if (op == TOperation::opRemove && c == menu_) menu_ = nullptr;
  TWinControl::Notification(c, op);
}

// Adds the present frame to the wanted client size; a negative side is left alone. With a 640 x
// 480 window whose client area is 632 x 446, the frame takes 8 and 34, so SetClientSize(800, -1)
// gives 808 x 480. Creates the window if there is none.
void TCustomForm::SetClientSize(int width, int height) {
  gdi::RECT client{};
  win::GetClientRect(Handle(), &client);
  int dw = width_ - client.right, dh = height_ - client.bottom;
  SetBounds(left_, top_, width < 0 ? width_ : width + dw, height < 0 ? height_ : height + dh);
}

bool TCustomForm::SetEvent(std::string_view name, TNotifyEvent handler) {
  if (name == "OnCreate") OnCreate = std::move(handler);
  else if (name == "OnDestroy") OnDestroy = std::move(handler);
  else if (name == "OnShow") OnShow = std::move(handler);
  else return TWinControl::SetEvent(name, std::move(handler));
  return true;
}

void TCustomForm::DoCreate() {
  // A failing creation handler is reported like any handler's failure, and the form still opens.
  try {
    if (OnCreate) OnCreate(this);
  } catch (const std::exception& e) {
    Application().HandleException(e);
  }
}

void TCustomForm::Show() {
  HWND h = Handle();
  // Read before visible_ changes, so that CM_VISIBLECHANGED and OnShow follow a real change;
  // calling Show on a visible form just activates it again. A document is activated by its client
  // window, the parent of its own.
  bool was = visible_;
  visible_ = true;
  win::ShowWindow(h, win::SW_SHOW);
  if (FormStyle == TFormStyle::fsMDIChild)
    win::SendMessage(win::GetParent(h), win::WM_MDIACTIVATE, reinterpret_cast<WPARAM>(h), 0);
  else win::SetActiveWindow(h);
  if (!was) {
    Perform(CM_VISIBLECHANGED, 1, 0);
    if (OnShow) OnShow(this);
  }
}

// OnClose may change the action, and caNone keeps the form open. A modal form is not hidden here:
// setting ModalResult ends the loop in ShowModal, which hides it, and a result already chosen is
// kept. Closing the main form ends the program, whatever other action was chosen. The form object
// is not freed on any of these paths.
void TCustomForm::Close() {
  // A document cannot hide in its frame: by default it is minimised there.
  TCloseAction action = FormStyle == TFormStyle::fsMDIChild ? TCloseAction::caMinimize : TCloseAction::caHide;
  if (OnClose) OnClose(this, action);
  if (action == TCloseAction::caNone) return;
  if (modal_) {
    if (ModalResult == 0) ModalResult = 2;  // cancel
    return;
  }
  if (Application().MainForm() == this) Application().Terminate();
  else if (action == TCloseAction::caMinimize) win::ShowWindow(Handle(), win::SW_MINIMIZE);
  else if (FormStyle == TFormStyle::fsMDIChild && HandleAllocated()) {
    // The document's window goes through its client; the form object stays with its owner.
    visible_ = false;
    win::SendMessage(win::GetParent(Handle()), win::WM_MDIDESTROY, reinterpret_cast<WPARAM>(Handle()), 0);
  } else Hide();
}

// Runs a message loop until ModalResult is set or the application ends, with the main form's
// window disabled meanwhile. ModalResult is reset first, as one left from an earlier run would end
// the loop at once. It can still be 0 on return when the application was terminated.
int TCustomForm::ShowModal() {
  if (visible_ || modal_) throw EComponentError("Cannot make a visible window modal");
  HWND owner =
      Application().MainForm() && Application().MainForm() != this && Application().MainForm()->HandleAllocated()
          ? Application().MainForm()->Handle()
          : nullptr;
  if (owner) win::EnableWindow(owner, win::FALSE);
  ModalResult = 0;
  modal_ = true;
  Show();
  try {
    win::RunModalLoop([this] { return ModalResult != 0 || Application().Terminated(); }, 0);
  } catch (...) {
    modal_ = false;
    if (owner) win::EnableWindow(owner, win::TRUE);
    throw;
  }
  modal_ = false;
  // Enabled again before the form hides; a disabled window cannot be activated, so the activation
  // could otherwise go to another program.
  if (owner) win::EnableWindow(owner, win::TRUE);
  Hide();
  return ModalResult;
}

void TCustomForm::WndProc(TMessage& m) {
  // The default processing of WM_CLOSE would destroy the window, so Close decides alone and the
  // message stops here.
  if (m.Msg == win::WM_CLOSE) {
    Close();
    return;
  }
  // A command of the menu bar (no control sent it).
  if (m.Msg == win::WM_COMMAND && m.LParam == 0 && win::HIWORD(m.WParam) == 0 && menu_ &&
      menu_->DispatchCommand(win::LOWORD(m.WParam)))
    return;
  // Owner-drawn items of the form's menus draw themselves.
  if ((m.Msg == win::WM_MEASUREITEM || m.Msg == win::WM_DRAWITEM) && m.WParam == 0 && DispatchMenuItemDrawing(m))
    return;
  if (m.Msg == CM_DIALOGKEY) {
    // Tab moves the focus; Enter and Esc press the default and cancel buttons.
    auto key = static_cast<UINT>(m.WParam);
    // 0 tells the control that asked that the key was not used, and it then goes on to the focused
    // window. Keys other than Tab, Enter and Esc leave with this value.
    m.Result = 0;
    if (key == win::VK_TAB) {
      // The focus may sit in a window inside a control (the edit of an editable combo box): the
      // control is the nearest one it belongs to.
      TWinControl* focused = nullptr;
      for (HWND h = win::GetFocus(); h && !focused; h = win::GetParent(h)) focused = FromHandle(h);
      // GetKeyState is negative while a key is held, so without Shift the search goes forward and
      // with it backward.
      if (TWinControl* next = FindNextControl(focused, win::GetKeyState(win::VK_SHIFT) >= 0)) {
        next->SetFocus();
        m.Result = 1;
      }
      return;
    }
    if (key == win::VK_RETURN) {
      // A button that has the focus takes Enter itself, ahead of the default button.
      if (auto* focused = dynamic_cast<TButton*>(FromHandle(win::GetFocus())); focused && focused->Enabled()) {
        focused->Click();
        m.Result = 1;
        return;
      }
    }
    if (key == win::VK_RETURN || key == win::VK_ESCAPE) {
      // Searches depth first and takes the first match, the default button for Enter and the
      // cancel button for Esc. A hidden or disabled container is skipped with all it holds, so an
      // invisible page cannot answer the key.
      std::function<TControl*(TWinControl*)> find = [&](TWinControl* w) -> TControl* {
        for (int i = 0; i < w->ControlCount(); ++i) {
          TControl* c = w->Controls(i);
          if (!c->Visible() || !c->Enabled()) continue;
          if (auto* b = dynamic_cast<TButton*>(c); b && (key == win::VK_RETURN ? b->Default : b->Cancel)) return b;
          if (auto* wc = dynamic_cast<TWinControl*>(c))
            if (TControl* f = find(wc)) return f;
        }
        return nullptr;
      };
      if (TControl* b = find(this)) {
        b->Click();
        m.Result = 1;
      }
    }
    return;
  }
  TWinControl::WndProc(m);
}

// ---- TTimer ----
TTimer::TTimer(TComponent* owner) : TComponent(owner) {
  // clang-format off
  PublishBool("Enabled", [this] { return enabled_; }, [this](bool v) { SetEnabled(v); });
  // Clamped before the cast to unsigned: -1 becomes 0, which stops the timer, and not a huge
  // interval.
  PublishInt("Interval", [this] { return static_cast<std::int64_t>(interval_); },
             [this](std::int64_t v) { SetInterval(static_cast<unsigned>(std::clamp<std::int64_t>(v, 0, 0x7FFFFFFF))); });
  // clang-format on
  update();
}

// The window goes before the thunk, because destroying it still sends messages through the thunk.
TTimer::~TTimer() {
  if (window_ && win::IsWindow(window_)) win::DestroyWindow(window_);
  if (proc_) win::FreeProcInstance(proc_);
}

void TTimer::SetEnabled(bool e) {
  if (e == enabled_) return;
  enabled_ = e;
  update();
}

void TTimer::SetInterval(unsigned ms) {
  interval_ = ms;
  update();  // also for the same value: the countdown starts again
}

void TTimer::SetOnTimer(TNotifyEvent handler) {
  OnTimer = std::move(handler);
  update();
}

bool TTimer::SetEvent(std::string_view name, TNotifyEvent handler) {
  if (name != "OnTimer") return false;
  SetOnTimer(std::move(handler));
  return true;
}

// Brings the system's timer in line with the fields. The old timer is stopped first in any case,
// so each call starts the countdown afresh. The window is made when first needed, and again if the
// window system was reset, with the same thunk serving the new one.
void TTimer::update() {
  if (window_ && win::IsWindow(window_)) win::KillTimer(window_, 1);
  if (!enabled_ || interval_ == 0) return;
  if (!window_ || !win::IsWindow(window_)) {
    ensure_class("TPUtilWindow", false);
    window_ = win::CreateWindowEx(0, "TPUtilWindow", "", win::WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (!window_) throw EComponentError("Error creating window of class TPUtilWindow");
    if (!proc_)
      proc_ = win::MakeProcInstance([this](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        if (msg != win::WM_TIMER) return win::DefWindowProc(h, msg, wp, lp);
        try {
          if (OnTimer) OnTimer(this);
        } catch (const std::exception& e) {
          Application().HandleException(e);
        }
        return 0;
      });
    win::SetWindowLongPtr(window_, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(proc_));
  }
  if (!win::SetTimer(window_, 1, interval_, nullptr)) throw EComponentError("Not enough timers available");
}

// ---- TApplication ----
TApplication::TApplication() : TComponent(nullptr) {
  PublishString(
      "Title", [this] { return Title; }, [this](std::string v) { Title = std::move(v); });
}

// The components are freed here and not left to the base destructor, so that TApplication's own
// Notification and main_form_ are still there while the forms go.
TApplication::~TApplication() { DestroyComponents(); }

void TApplication::Notification(TComponent* c, TOperation op) {
  if (op == TOperation::opRemove && c == main_form_) main_form_ = nullptr;
}

// Handles messages until the quit message, or until GetMessage fails. An exception from one
// message is reported and the loop goes on. Keys are offered to the controls before
// TranslateMessage, so a key that was used produces no character message.
void TApplication::Run() {
  if (main_form_) main_form_->Show();
  while (!terminated_) {
    win::MSG msg;
    win::BOOL r = win::GetMessage(&msg, nullptr, 0, 0);
    if (r == 0) {
      terminated_ = true;
      break;
    }
    if (r < 0) break;
    try {
      if (IsKeyMsg(msg)) continue;
      win::TranslateMessage(&msg);
      win::DispatchMessage(&msg);
    } catch (const std::exception& e) {
      HandleException(e);
    }
  }
}

bool TApplication::IsKeyMsg(const win::MSG& msg) {
  if (msg.message != win::WM_KEYDOWN && msg.message != win::WM_SYSKEYDOWN) return false;
  // Ctrl+F6 and Ctrl+F4 switch and close the documents of a frame.
  for (int i = 0; i < FormCount(); ++i)
    if (HWND client = Forms(i)->ClientHandle(); client && win::TranslateMDISysAccel(client, &msg)) return true;
  // The window may be a part of a control (a combo box's edit): the nearest control answers.
  TWinControl* c = nullptr;
  for (HWND h = msg.hwnd; h && !c; h = win::GetParent(h)) c = TWinControl::FromHandle(h);
  if (!c) return false;
  UINT code = msg.message == win::WM_KEYDOWN ? CN_KEYDOWN : CN_SYSKEYDOWN;
  return c->Perform(code, msg.wParam, msg.lParam) != 0;
}

// Posts the quit message and returns; terminated_ becomes true when Run or ProcessMessages takes
// that message from the queue.
void TApplication::Terminate() { win::PostQuitMessage(0); }

void TApplication::ProcessMessages() {
  win::MSG msg;
  while (win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE)) {
    if (msg.message == win::WM_QUIT) {
      // The quit message has been removed from the queue here, so GetMessage in Run will not see
      // it; the flag is what ends that loop.
      terminated_ = true;
      break;
    }
    try {
      if (IsKeyMsg(msg)) continue;
      win::TranslateMessage(&msg);
      win::DispatchMessage(&msg);
    } catch (const std::exception& e) {
      HandleException(e);
    }
  }
}

void TApplication::HandleException(const std::exception& e) {
  if (OnException) {
    OnException(this, e);
    return;
  }
  ShowException(e);
}

// To be called from within a catch block: the bare throw raises the current exception again to
// learn its type, and without one it would end the program. Anything that is not a std::exception
// is reported with a fixed text.
void TApplication::HandleCurrentException() {
  try {
    throw;
  } catch (const std::exception& e) {
    HandleException(e);
  } catch (...) {
    HandleException(EComponentError("Unknown exception"));
  }
}

void TApplication::ShowException(const std::exception& e) {
  std::string text = e.what();
  // "List index out of bounds (3)" is shown with a full stop added; a text that ends in one, or an
  // empty text, stays as it is.
  if (!text.empty() && text.back() != '.') text += '.';
  ShowExceptionBox(text, Title);
}

// Made at the first call, and made anew by the first call after ResetApplication, so a reference
// must not be kept across a reset.
TApplication& Application() {
  auto& a = forms_and_application().app;
  if (!a) a = std::make_unique<TApplication>();
  return *a;
}

void ResetApplication() { forms_and_application().app.reset(); }

}  // namespace platform::components
