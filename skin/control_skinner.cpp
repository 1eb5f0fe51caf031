/*
 * Redirects the messages of one control or bare window so that the skin can paint it. Once hooked,
 * messages enter WndProc, which offers them to BeforeMessage, hands them to the replaced procedure
 * through CallPrevious and then lets AfterMessage repaint over the result. While FSkinned is false
 * they go straight to the replaced procedure, so Unhook ends the skinning without touching the
 * hooks. Painting ends in the virtual PaintSkin; what a painter throws is caught here and reported
 * once per skinner.
 */
#include "skin/control_skinner.h"

#include <cstdio>
#include <utility>

#include "core/unicode.h"
#include "skin/form_skinner.h"
#include "skin/skin_manager.h"

namespace skin {

TSkinControl::TSkinControl(pc::TComponent* owner) : pc::TComponent(owner) {}

pc::TControl* TSkinControl::LiveControl() const {
  if (!FControl || FControl->Destroying()) return nullptr;
  return FControl;
}

TSkinControl::~TSkinControl() {
  if (FOldWindowProc) {
    // The hook captured a bare `this`, so it has to leave the control before this object goes. A
    // control that is being freed is not touched.
    if (pc::TControl* c = LiveControl()) c->WindowProc = FOldWindowProc;
    FOldWindowProc = nullptr;
  }
  if (FObjectInstance) {
    // The window may already be gone, hence the IsWindow test. The old procedure goes back before
    // the instance is freed; in the other order the window would call into a freed instance.
    if (win::IsWindow(FHandle))
      win::SetWindowLongPtr(FHandle, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(FOldWndProc));
    win::FreeProcInstance(FObjectInstance);
    FObjectInstance = nullptr;
  }
  if (FForm) FForm->UnregisterSkinner(this);
}

void TSkinControl::HookControl(TFormSkinner* form, TSkinData* sd, bool set_color, pc::TCanvas* canvas) {
  if (FHooked) return;
  FSetColor = set_color;
  FSkinData = sd;
  FForm = form;
  FCanvas = canvas;
  FControl = dynamic_cast<pc::TControl*>(Owner());
  // An owner that is no control leaves FHooked false, so a later call is not turned away as a
  // repeat.
  if (!FControl) return;
  if (auto* w = dynamic_cast<pc::TWinControl*>(FControl)) FHandle = w->Handle();
  FUnicode = FHandle && win::IsWindowUnicode(FHandle);
  // Saved before it is replaced: CallPrevious and the destructor both depend on this copy.
  FOldWindowProc = FControl->WindowProc;
  FControl->WindowProc = [this](pc::TMessage& m) { WndProc(m); };
  if (FForm) FForm->RegisterSkinner(this);
  if (FSetColor) {
    // The background switch and the saved colour come before SetColor, so that FSavedColor holds
    // the control's own colour and not the skin's. Unhook undoes both.
    SwitchParentBackground(true);
    FSavedColor = FControl->Color();
    FControl->SetColor(static_cast<pc::TColor>(gdi::resolve_color(FSkinData->FColours[3])));
  }
  if (FParentBackgroundOff) FMode = 1;
  FControl->Invalidate();
  FHooked = true;
  FHookState = 1;
}

void TSkinControl::HookHandle(win::HWND handle, TSkinData* sd, TFormSkinner* form, pc::TCanvas* canvas) {
  FSkinData = sd;
  FCanvas = canvas;
  FForm = form;
  FHandle = handle;
  FEnabled = true;
  FMode = 0;
  if (FForm) FForm->RegisterSkinner(this);
  FUnicode = win::IsWindowUnicode(handle);
  FText = GetWindowTextWide(handle);
  FObjectInstance = win::MakeProcInstance([this](win::HWND, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
    pc::TMessage m{msg, wp, lp, 0};
    WndProc(m);
    return m.Result;
  });
  // The procedure returned here is what CallPrevious calls for a bare window. FOldWindowProc stays
  // empty on this path, and that is how CallPrevious tells the two kinds of hook apart.
  FOldWndProc = reinterpret_cast<win::WNDPROC>(
      win::SetWindowLongPtr(handle, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(FObjectInstance)));
  win::InvalidateRect(handle, nullptr, win::TRUE);
  FHooked = true;
  FHookState = 1;
}

void TSkinControl::WndProc(pc::TMessage& m) {
  try {
    // Tested before FSkinned, because a switched-off skinner must still hear the message that
    // switches it on again. The WParam is read as signed, so 0 and negative values both switch the
    // skin off.
    if (m.Msg == kMsgSkinSwitch) {
      FSkinned = static_cast<std::intptr_t>(m.WParam) > 0;
      if (FSkinned) Redraw();
      return;
    }
    if (!FSkinned) {
      CallPrevious(m);
      return;
    }
    if (BeforeMessage(m)) {
      CallPrevious(m);
      AfterMessage(m);
    }
  } catch (...) {
    // Painters catch their own failures; what arrives here comes from the control's handlers (a
    // button's OnClick, say) and goes to the application, as it would without the skin.
    pc::Application().HandleCurrentException();
  }
}

void TSkinControl::CallPrevious(pc::TMessage& m) {
  if (FOldWindowProc) {
    FOldWindowProc(m);
    return;
  }
  if (FOldWndProc) m.Result = win::CallWindowProc(FOldWndProc, FHandle, m.Msg, m.WParam, m.LParam);
}

bool TSkinControl::BeforeMessage(pc::TMessage& m) {
  switch (m.Msg) {
    case win::WM_NCDESTROY:
      // State 6 is set first so that Unhook leaves the colours of a dying window alone. The
      // message is passed on here, since the false returned below keeps WndProc from doing it.
      FHookState = 6;
      CallPrevious(m);
      if (FSkinned) Unhook();
      return false;
    case kMsgIsSkinned: m.Result = 1; return false;
    default: return true;
  }
}

void TSkinControl::AfterMessage(pc::TMessage& m) {
  switch (m.Msg) {
    case win::WM_SETFOCUS:
    case win::WM_KILLFOCUS:
    case win::WM_ENABLE:
    case win::WM_SETTEXT:
    case pc::CM_ENABLEDCHANGED: Redraw(); break;
    // The control has painted itself by now, and the skin goes over it. A DC carried in WParam is
    // painted into; with none, PaintWindow takes the window's own DC.
    case win::WM_PAINT: PaintWindow(reinterpret_cast<gdi::HDC>(m.WParam)); break;
    case kMsgSkinSwitch: FSkinned = static_cast<std::intptr_t>(m.WParam) > 0; break;
    default: break;
  }
}

void TSkinControl::PaintWindow(gdi::HDC dc) {
  try {
    gdi::RECT r;
    if (!win::GetWindowRect(FHandle, &r)) return;
    FWindowRect = r;
    // Screen coordinates become coordinates from the window's corner: (100, 50, 180, 76) turns
    // into (0, 0, 80, 26). FWindowRect keeps the screen values.
    gdi::OffsetRect(&r, -r.left, -r.top);
    if (dc) {
      PaintSkin(dc, r);
      return;
    }
    gdi::HDC wdc = win::GetWindowDC(FHandle);
    try {
      PaintSkin(wdc, r);
    } catch (...) {
      // The DC is released on the failing path too; the rethrow then takes the exception to the
      // outer handler, which reports it.
      win::ReleaseDC(FHandle, wdc);
      throw;
    }
    win::ReleaseDC(FHandle, wdc);
  } catch (...) {
    ReportPaintFailure(*this);
  }
}

namespace {

TPaintFailureReport& PaintFailureReport() {
  // Built on first use, so a report can be set even while other static objects are still being
  // constructed.
  static TPaintFailureReport report;
  return report;
}

}  // namespace

TPaintFailureReport SetPaintFailureReport(TPaintFailureReport report) {
  return std::exchange(PaintFailureReport(), std::move(report));
}

void ReportSkinFailure(const std::string& line) {
  if (PaintFailureReport()) PaintFailureReport()(line);
  else std::fprintf(stderr, "%s\n", line.c_str());
}

std::string CurrentExceptionText() {
  try {
    // Rethrows the exception being handled to find its type. With none being handled, this `throw`
    // would end the program.
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an exception of unknown type";
  }
}

void ReportPaintFailure(win::HWND hwnd, const pc::TControl* control, bool& reported) {
  if (reported) return;
  // Set before reporting, so that a report which itself throws is not tried again on the next
  // paint.
  reported = true;
  const std::string who =
      control ? control->ClassName() + " \"" + control->Name() + "\"" : "window of class " + win::GetClassName(hwnd);
  ReportSkinFailure("skin: " + who + " could not be painted: " + CurrentExceptionText());
}

void ReportPaintFailure(TSkinControl& s) {
  // A speed button has no window of its own: its graphic control names it.
  const pc::TControl* c = s.FControl ? s.FControl : s.FGraphicControl;
  ReportPaintFailure(s.FHandle, c && !c->Destroying() ? c : nullptr, s.FPaintFailureReported);
}

void TSkinControl::Unhook() {
  if (!FSkinned) return;
  FSkinned = false;
  pc::TControl* c = LiveControl();
  // The colours go back only if HookControl changed them, the window was not destroyed and the
  // control is not being freed.
  if (FHookState != 6 && FSetColor && c) {
    SwitchParentBackground(false);
    c->SetColor(FSavedColor);
  }
}

void TSkinControl::RefreshSkin() {
  // FSavedColor is left as it is, so Unhook still returns to the colour from before the first
  // skin.
  if (FSetColor && LiveControl())
    FControl->SetColor(static_cast<pc::TColor>(gdi::resolve_color(FSkinData->FColours[3])));
  Redraw();
}

void TSkinControl::Redraw() {
  if (FGraphicControl) {
    FGraphicControl->Invalidate();
  } else if (FHandle) {
    win::InvalidateRect(FHandle, nullptr, win::TRUE);
    win::UpdateWindow(FHandle);
  }
}

void TSkinControl::SwitchParentBackground(bool entering) {
  if (InSet(FSkinData->Options, xoParentBackGround) || !FControl || !pc::IsPublishedProp(FControl, "ParentBackground"))
    return;
  if (entering) {
    // Remembers whether the property was on, so that leaving turns it back on only for a control
    // that had it on.
    FParentBackgroundOff = core::ascii_lower(pc::GetEnumPropText(FControl, "ParentBackground")) == "true";
    if (FParentBackgroundOff) pc::SetPropText(FControl, "ParentBackground", "False");
  } else if (FParentBackgroundOff) {
    pc::SetPropText(FControl, "ParentBackground", "True");
  }
}

pc::TColor TSkinControl::ParentColor(pc::TColor fallback) const {
  if (!FControl || !FControl->Parent()) return fallback;
  if (pc::PropKind(FControl->Parent(), "Color") != pc::TypeKind::kInteger) return fallback;
  return static_cast<pc::TColor>(pc::GetIntProp(FControl->Parent(), "Color"));
}

void TSkinControl::FillFace(gdi::HDC dc, const gdi::RECT& r) const {
  gdi::HBRUSH b = gdi::CreateSolidBrush(gdi::resolve_color(FSkinData->FColours[3]));
  gdi::FillRect(dc, &r, b);
  gdi::DeleteObject(b);
}

void TSkinControl::FillParentColor(gdi::HDC dc, const gdi::RECT& r) const {
  gdi::HBRUSH b = gdi::CreateSolidBrush(pc::ColorToRGB(ParentColor(static_cast<pc::TColor>(FSkinData->FColours[3]))));
  gdi::FillRect(dc, &r, b);
  gdi::DeleteObject(b);
}

void TSkinControl::DrawTextFocusRect(gdi::HDC dc, win::UINT flags, const gdi::RECT& r) {
  gdi::RECT m = r;
  DrawTextWide(dc, FText, &m, flags | gdi::DT_CALCRECT | gdi::DT_NOCLIP);
  const int mw = m.right - m.left, mh = m.bottom - m.top;
  if (flags & gdi::DT_CENTER) {
    // DT_CALCRECT leaves the measured text at the top left of r, so it is moved to where it will
    // be drawn. Text of 30 x 13 in an 80 x 26 box moves by (25, 5) and, after the inflation, gives
    // (23, 4, 57, 19). The limits below keep the frame inside r.
    gdi::OffsetRect(&m, ((r.right - r.left) - mw) / 2, ((r.bottom - r.top) - mh) / 2 - 1);
  } else if (flags & gdi::DT_RIGHT) {
    gdi::OffsetRect(&m, (r.right - r.left) - mw, 0);
  }
  gdi::InflateRect(&m, 2, 1);
  m.left = std::max(m.left, r.left);
  m.top = std::max(m.top, r.top);
  m.right = std::min(m.right, r.right);
  m.bottom = std::min(m.bottom, r.bottom);
  gdi::DrawFocusRect(dc, &m);
}

void TSkinControl::FireMouseDown(const pc::TMessage& m) {
  pc::TControl* c = LiveControl();
  if (!c) return;
  unsigned shift = pc::ssLeft;
  if (m.WParam & win::MK_SHIFT) shift |= pc::ssShift;
  if (m.WParam & win::MK_CONTROL) shift |= pc::ssCtrl;
  if (m.WParam & win::MK_RBUTTON) shift |= pc::ssRight;
  if (m.WParam & win::MK_MBUTTON) shift |= pc::ssMiddle;
  gdi::POINT p{win::GET_X_LPARAM(m.LParam), win::GET_Y_LPARAM(m.LParam)};
  // Points of very large controls do not fit the message's 16-bit halves.
  if ((c->Width() > 32768 || c->Height() > 32768) && FHandle) {
    // A signed 16-bit half reaches 32767, the last point of a control 32768 wide, so only larger
    // ones need the cursor's position.
    win::GetCursorPos(&p);
    win::ScreenToClient(FHandle, &p);
  }
  c->MouseDown(shift, p.x, p.y);
}

bool TSkinControl::RightToLeft() const {
  const pc::TControl* c = FControl ? FControl : FGraphicControl;
  return c && pc::GetEnumPropText(c, "BiDiMode") == "bdRightToLeft";
}

void PaintOnWMPaint(TSkinControl& s, pc::TMessage& m) {
  gdi::HDC dc = reinterpret_cast<gdi::HDC>(m.WParam);
  win::PAINTSTRUCT ps;
  const bool begun = dc == nullptr;
  // A DC in WParam belongs to the sender and is neither begun nor ended here. Otherwise BeginPaint
  // is called even if nothing can be drawn, because without it the update region stays and
  // WM_PAINT keeps coming.
  if (begun) dc = win::BeginPaint(s.FHandle, &ps);
  gdi::RECT r;
  if (win::GetWindowRect(s.FHandle, &r)) {
    s.FWindowRect = r;
    gdi::OffsetRect(&r, -r.left, -r.top);
    try {
      s.PaintSkin(dc, r);
    } catch (...) {
      // Kept from the control's messages, which would hand it to the application on every paint.
      ReportPaintFailure(s);
    }
  }
  if (begun) win::EndPaint(s.FHandle, &ps);
}

void EraseToParent(TSkinControl& s, pc::TMessage& m) {
  gdi::HDC dc = reinterpret_cast<gdi::HDC>(m.WParam);
  if (s.FControl) {
    DrawParentBackground(s.FControl, dc);
  } else {
    gdi::RECT r;
    win::GetClientRect(s.FHandle, &r);
    // Without a control there is no parent to ask, so this fills with the skin's face colour.
    s.FillParentColor(dc, r);
  }
  m.Result = 1;
}

std::u16string GetWindowTextWide(win::HWND hwnd) { return AnsiToWide(win::GetWindowText(hwnd)); }

std::u16string GetWideStrProp(const pc::TComponent* c, std::string_view name) {
  return AnsiToWide(pc::GetStrProp(c, name));
}

void DrawParentBackground(pc::TControl* control, gdi::HDC dc) {
  pc::TWinControl* parent = control ? control->Parent() : nullptr;
  if (!parent) return;
  gdi::RECT r{0, 0, control->Width(), control->Height()};
  const int saved = gdi::SaveDC(dc);
  // Moves the origin so that the parent's point under the control's corner falls on (0, 0) of the
  // DC: for a control at (30, 40), the parent's (30, 40) lands there. The clip keeps the parent
  // from drawing outside the control, and RestoreDC undoes both.
  gdi::OffsetViewportOrgEx(dc, -control->Left(), -control->Top(), nullptr);
  gdi::OffsetRect(&r, control->Left(), control->Top());
  gdi::IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
  parent->Perform(win::WM_ERASEBKGND, reinterpret_cast<win::WPARAM>(dc), 0);
  parent->Perform(win::WM_PAINT, reinterpret_cast<win::WPARAM>(dc), 0);
  gdi::RestoreDC(dc, saved);
}

}  // namespace skin
