// The form skinner's lifecycle: hooking a window, its three-stage message handler, the form-level
// handler, activation, re-skinning and the three ways of unhooking.
#include "skin/form_skinner.h"

#include "platform/win/mdi.h"

#include "skin/control_skinner.h"
#include "skin/menu_bar.h"
#include "skin/menu_items.h"
#include "skin/skin_manager.h"

namespace skin {
namespace {

// Colour 3 of the skin is the face; it is resolved first, since a skin colour may be a system
// colour index.
pc::TColor face_colour(const TSkinData& sd) { return static_cast<pc::TColor>(gdi::resolve_color(sd.FColours[3])); }

}  // namespace

TFormSkinner::TFormSkinner(pc::TComponent* owner) : pc::TComponent(owner) {
  FDoubleClickTime = win::GetDoubleClickTime();
  win::NONCLIENTMETRICS metrics;
  metrics.cbSize = 340;
  gdi::LOGFONT lf;
  // This font stands in when the system does not give its caption font.
  lf.lfHeight = -12;
  lf.lfFaceName = "宋体";
  if (win::SystemParametersInfo(win::SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0)) lf = metrics.lfCaptionFont;
  FCaptionFont = gdi::CreateFontIndirect(&lf);
  FActive = true;
}

// The control skinners go first, then both window procedures are put back, and then what their
// handlers use is freed: caption buttons, timer, popup and font. The manager is told last, by
// handle.
TFormSkinner::~TFormSkinner() {
  FreeSkinners();
  // A skinner freed while its window still runs through it puts the window back first.
  if (FWndProcInstance) ReleaseProcedures();
  UnsubclassClient();
  FreeCaptionButtons();
  FTimer.reset();
  FSystemPopup.reset();
  if (FCaptionFont) gdi::DeleteObject(FCaptionFont);
  if (TSkinManage* m = SkinManager()) m->RemoveForm(FHandle);
}

pc::TCustomForm* TFormSkinner::AsForm() const { return dynamic_cast<pc::TCustomForm*>(FForm); }

void TFormSkinner::SetFormColour(pc::TColor colour) {
  if (FForm) FForm->SetColor(colour);
}

// Hands a message to the procedure the window had before HookWindow. FOldWndProc keeps its value
// after ReleaseProcedures, but a handler that unhooks must copy it first, as WM_NCDESTROY does.
win::LRESULT TFormSkinner::CallOldProc(win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  return win::CallWindowProc(FOldWndProc, FHandle, msg, wp, lp);
}

// Skins a form of the component library. FForm must be set before HookWindow, which passes it to
// the manager as the MDI frame, and HookWindow must run before the test of FSkinFrame, which it
// decides. The form's own WindowProc is hooked as well when the frame is skinned, so messages the
// library sends straight to the form reach FormWndProc.
void TFormSkinner::SkinForm(TSkinData* sd, pc::TControl* form) {
  FForm = form;
  if (sd->OnBeforeSkinForm) sd->OnBeforeSkinForm(form, FHandle, FWindowName);
  if (InSet(sd->SkinControls, xcMenuItem)) pc::SetPropText(form, "AutoScroll", "False");
  HookWindow(sd);
  if (FSkinFrame) {
    FOldWindowProc = form->WindowProc;
    form->WindowProc = [this](pc::TMessage& m) { FormWndProc(m); };
  }
  // RestoreFormState gives this colour back when the skin is taken off.
  FSavedColor = form->Color();
  form->SetColor(face_colour(*sd));
  if (InSet(sd->SkinControls, xcMenuItem)) SetMainMenusOwnerDraw(this, form, true);
}

void TFormSkinner::SkinWindow(TSkinData* sd) { HookWindow(sd); }

// Reads what kind of window this is, installs WndProc and prepares the frame's sizes, but changes
// no size and applies no skin yet: that is Activate's work, when kMsgActivate arrives. A second
// call on a hooked window does nothing.
void TFormSkinner::HookWindow(TSkinData* sd) {
  if (FWndProcInstance) return;
  TSkinManage* m = SkinManager();
  if (m) m->FState = 1;
  FSkinData = sd;
  FTimer = std::make_unique<pc::TTimer>(nullptr);
  // Made at rest; Activate starts it, and OnNCActivate then lets it run while the window is
  // active.
  FTimer->SetEnabled(false);
  FTimer->SetInterval(250);
  FTimer->SetOnTimer([this](pc::TObject*) { OnHoverTimer(); });
  // Decides between the two ways a window is handled: with a skinned frame it goes through all
  // three stages, without one the first stage alone, and UnhookPlain later undoes it.
  FSkinFrame = InSet(sd->SkinControls, xcMainMenu);
  const auto style = static_cast<std::uint32_t>(win::GetWindowLong(FHandle, win::GWL_STYLE));
  const auto ex_style = static_cast<std::uint32_t>(win::GetWindowLong(FHandle, win::GWL_EXSTYLE));
  FStyle = style;
  FRightToLeft = ex_style & win::WS_EX_LEFTSCROLLBAR;
  FChildWindow = style & win::WS_CHILD;
  FClassName = win::GetClassName(FHandle).substr(0, 100);
  FOwnerWnd = win::GetWindow(FHandle, win::GW_OWNER);
  FCaptionCaps = 0;
  if (style & win::WS_SYSMENU) FCaptionCaps |= kCapSysMenu;
  if (style & win::WS_MINIMIZEBOX) FCaptionCaps |= kCapMin;
  if (style & win::WS_MAXIMIZEBOX) FCaptionCaps |= kCapMax;
  if (ex_style & win::WS_EX_CONTEXTHELP) FCaptionCaps |= kCapHelp;
  ReadShowState();
  FMDIKind = 0;
  // A child of class MDIClient makes this window an MDI frame (kind 1); an MDI child becomes kind
  // 2 below.
  for (win::HWND c = win::GetTopWindow(FHandle); c; c = win::GetWindow(c, win::GW_HWNDNEXT))
    if (win::GetClassName(c) == "MDIClient") {
      FMDIKind = 1;
      FClientWnd = c;
      if (TSkinManage* mgr = SkinManager()) {
        mgr->FMDIClient = c;
        mgr->FMDIFrame = FForm;
      }
      break;
    }
  if (ex_style & win::WS_EX_MDICHILD) {
    FMDIKind = 2;
    if (InSet(sd->Options, xoMDIChildBorder)) FSkinFrame = false;
  }
  // Kinds: 0 can be sized, 1 has a fixed frame, 2 has no caption, 3 is a dialog. WS_CAPTION
  // consists of two bits, so both must be compared; a window with WS_BORDER alone is kind 2. The
  // extended dialog style and the dialog classes override the earlier choice.
  FBorderKind = 1;
  if ((style & win::WS_CAPTION) != win::WS_CAPTION) FBorderKind = 2;
  else if (style & win::WS_THICKFRAME) FBorderKind = 0;
  else if (style & win::DS_MODALFRAME) FBorderKind = 3;
  if (ex_style & win::WS_EX_DLGMODALFRAME) FBorderKind = 3;
  if (FClassName == "#32770" || FClassName == "TMessageForm") {
    FBorderKind = 3;
    FDialogClass = true;
  }
  // Windows that keep their system-menu style: an application window, or one without an owner, on
  // platforms of minor version 0.
  if (PlatformMajorVersion() > 4 && PlatformMinorVersion() == 0 &&
      ((IsNTPlatform() && (ex_style & win::WS_EX_APPWINDOW)) || (!FOwnerWnd && !IsMDIChild())))
    FCaptionCaps |= kCapKeepSysMenu;
  FUnicode = win::IsWindowUnicode(FHandle);
  // This clears the choice in the skin data itself, so it holds for whatever else uses the same
  // data.
  if (!IsNTPlatform()) sd->SkinControls &= ~SetOf(xcSystemMenu);
  if (FMDIKind == 1) {
    // ClientProc switches MenuUpdate off when a child is created and puts this value back when the
    // last one is gone.
    FSavedMenuUpdate = sd->MenuUpdate;
    SubclassClient();
  }

  // From the next statement on messages run through WndProc, which reads FSkinData, FForm and the
  // style fields, so those are filled in above.
  FWndProcInstance = win::MakeProcInstance(
      [this](win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) { return WndProc(hwnd, msg, wp, lp); });
  FOldWndProc = reinterpret_cast<win::WNDPROC>(
      win::SetWindowLongPtr(FHandle, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(FWndProcInstance)));

  if (FSkinFrame) {
    FMenuHandle = win::GetMenu(FHandle);
    if (FMenuHandle && !FChildWindow) {
      FMenuBar = std::make_unique<TMenuBarSkinner>(this);
      // Set before ComputeFrameSizes, which clears it again for a window without a caption.
      FMenuBarHeight = win::GetSystemMetrics(win::SM_CYMENU);
      FMenuBar->BuildItems();
    }
    // The whole frame is drawn here: on a screen with a window manager the window goes undecorated.
    if (!FChildWindow && FBorderKind != 2) win::SetWindowOwnFrame(FHandle, win::TRUE);
    ComputeFrameSizes();
  } else {
    // Without a skinned frame there is nothing to size, so the state goes straight to 1 and
    // Activate skips its frame steps.
    FSkinState = 1;
  }
  if (IsMDIChild() && FSkinFrame) {
    // The child's title strip grows to the system caption's height.
    const int system = win::GetSystemMetrics(win::SM_CYCAPTION) + win::GetSystemMetrics(win::SM_CXFRAME);
    // For an MDI child FMenuBarHeight is thus not a menu bar but the missing part of the title
    // strip: a system height of 26 and a skin title of 20 give 6.
    if (FTitleHeight < system) FMenuBarHeight = system - FTitleHeight;
    TSkinManage* mgr = SkinManager();
    if (FShowState == 1 && mgr && !mgr->FMDIMaximised) mgr->SetMDIMaximised(true);
  }
}

// Sets FShowState: 0 normal, 1 maximised, 2 minimised. If the system gives no placement, the last
// known state stays.
void TFormSkinner::ReadShowState() {
  win::WINDOWPLACEMENT wp;
  if (!win::GetWindowPlacement(FHandle, &wp)) return;
  switch (wp.showCmd) {
    case win::SW_SHOWMINIMIZED:
    case win::SW_MINIMIZE:
    case win::SW_SHOWMINNOACTIVE: FShowState = 2; break;
    case win::SW_SHOWMAXIMIZED: FShowState = 1; break;
    default: FShowState = 0; break;
  }
}

// Finishes what HookWindow began. The system menu and the system frame are read first, since
// sizing and painting under the skin change both; then the controls are skinned, the window takes
// the frame's size, and the skin is announced to the window and to OnAfterSkinForm.
void TFormSkinner::Activate() {
  FSystemMenu = win::GetSystemMenu(FHandle, win::FALSE);
  BuildIconBitmap();
  MeasureSystemFrame();
  SkinControls();
  if (FSkinState == 0 && IsMDIChild()) {
    if (FShowState == 1) {
      // A maximised child shows no frame of its own, so the MDI frame is asked to redraw instead.
      if (TSkinManage* mgr = SkinManager(); mgr && mgr->FMDIClient)
        win::PostMessage(mgr->FMDIClient, kMsgRedrawMDIFrame, 0, 0);
    } else if (FShowState == 0 && FSkinFrame) {
      // State 5 covers the resizing: being non-zero it lets stage 3 answer WM_NCCALCSIZE with the
      // skin's sizes, while PaintNonClient and OnSize's region update still hold back. State 1
      // then lets the finished frame be drawn and cut.
      FSkinState = 5;
      ApplyFrameSize(false);
      FSkinState = 1;
      UpdateRegion();
    }
  } else if (FSkinState == 0 && !FChildWindow && FBorderKind != 2 && FShowState != 2) {
    FSkinState = 5;
    ApplyFrameSize(false);
    FSkinState = 1;
    // A maximised window gets no region here; another frame change in state 1 has its frame drawn,
    // which state 5 held back.
    if (FShowState == 1) FrameChanged();
    else UpdateRegion();
  }
  win::SendMessage(FHandle, kMsgSkinApplied, 0, kSkinMagic);
  if (FSkinData->OnAfterSkinForm) FSkinData->OnAfterSkinForm(FForm, FHandle, FWindowName);
  // Also ends state 0 for windows that took neither branch above, such as a minimised one.
  FSkinState = 1;
  FTimer->SetEnabled(true);
}

// Each message of the hooked window comes in here. Stage 1 answers it or returns false to hand it
// on; after an exception the result is whatever had been set by then, 0 at the start.
win::LRESULT TFormSkinner::WndProc(win::HWND, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  pc::TMessage m{msg, wp, lp, 0};
  try {
    if (!HandleStage1(m)) HandleStages2And3(m);
  } catch (...) {
    // The window stays up; the failure (a menu item's handler, say) reaches the application.
    pc::Application().HandleCurrentException();
  }
  return m.Result;
}

// Handles what windows with and without a skinned frame share, and returns true when the message
// is finished. For a window without a form it also paints the background and the static texts'
// brush, which a form gets through its colour.
bool TFormSkinner::HandleStage1(pc::TMessage& m) {
  auto pass_on = [&] { m.Result = CallOldProc(m.Msg, m.WParam, m.LParam); };
  switch (m.Msg) {
    case win::WM_NCPAINT:
      if (FSkinState != 0) break;
      m.Result = 0;  // no system frame before the skin is applied
      return true;
    case win::WM_ERASEBKGND:
      pass_on();
      if (!FForm && FSkinData->FFaceBrush) {
        gdi::RECT r;
        win::GetClientRect(FHandle, &r);
        gdi::FillRect(reinterpret_cast<gdi::HDC>(m.WParam), &r, FSkinData->FFaceBrush);
        m.Result = 1;
      }
      return true;
    case win::WM_NCDESTROY:
      // State 4 marks a window on its way out: ReleaseProcedures and RestoreFormState then leave
      // its looks alone.
      FSkinState = 4;
      {
        // Copied before unhooking, so that the window's last message still reaches its old
        // procedure directly. The parent is read now, while the window is still whole.
        const win::WNDPROC old = FOldWndProc;
        const win::HWND h = FHandle, parent = win::GetParent(h);
        UnhookForDestroy();
        m.Result = win::CallWindowProc(old, h, m.Msg, m.WParam, m.LParam);
        // State 6 keeps UpdateRegion away from the dead window.
        FSkinState = 6;
        // A document destroyed while maximised takes the maximised state with it.
        if (TSkinManage* mgr = SkinManager(); IsMDIChild() && mgr) mgr->FollowMDIChildren(parent, h);
      }
      return true;
    case win::WM_NCACTIVATE:
      // Before the skin is applied the old procedure does not see this message, so it draws no
      // system caption; an MDI child goes on to the later stages.
      if (FSkinState != 0 || IsMDIChild()) break;
      m.Result = 0;
      return true;
    case 0xAE: m.Result = 0; return true;
    case win::WM_INITMENUPOPUP:
      // Kind 2 marks the system menu, 1 any other popup. The second test keeps a null menu from
      // matching a window without a system menu.
      if (TSkinManage* mgr = SkinManager())
        mgr->FPopupKind = reinterpret_cast<win::HMENU>(m.WParam) == FSystemMenu && FSystemMenu ? 2 : 1;
      pass_on();
      return true;
    case win::WM_CTLCOLORBTN:
      pass_on();
      if (!FForm) gdi::SetBkMode(reinterpret_cast<gdi::HDC>(m.WParam), gdi::TRANSPARENT);
      return true;
    case win::WM_CTLCOLORSTATIC:
      pass_on();
      if (!FForm) {
        gdi::SetBkMode(reinterpret_cast<gdi::HDC>(m.WParam), gdi::TRANSPARENT);
        m.Result = reinterpret_cast<win::LRESULT>(FSkinData->FFaceBrush);
      }
      return true;
    case kMsgActivate: Activate(); return true;
    case kMsgRecreateScroll: RecreateScrollSkinner(reinterpret_cast<win::HWND>(m.WParam)); return true;
    case kMsgIsSkinned:
      m.Result = 1;
      win::PostMessage(FHandle, kMsgSkinApplied, 0, kSkinMagic);
      return true;
    default: break;
  }
  // Any other message: a window whose frame is not skinned has it handled as before.
  if (FSkinFrame) return false;
  pass_on();
  return true;
}

void TFormSkinner::HandleStages2And3(pc::TMessage& m) {
  auto pass_on = [&] { m.Result = CallOldProc(m.Msg, m.WParam, m.LParam); };
  // Plain child windows have no frame of their own to skin; an MDI child is a child window too,
  // but has one.
  if ((FStyle & win::WS_CHILD) && !IsMDIChild()) {
    pass_on();
    return;
  }
  // Stage 2: bookkeeping of every message of a framed window.
  bool pass_later = true;
  switch (m.Msg) {
    case win::WM_SIZE:
      OnSize(m);
      pass_later = false;
      break;
    case win::WM_ACTIVATE:
    case win::WM_NCACTIVATE: FActive = m.WParam != 0; break;
    case win::WM_GETMINMAXINFO:
      pass_on();
      ReadShowState();
      return;
    case win::WM_WINDOWPOSCHANGED:
      ReadShowState();
      pass_on();
      return;
    case win::WM_WINDOWPOSCHANGING:
      // A change of show state is made by now: the frame's size that follows is the new state's.
      ReadShowState();
      break;
    case win::WM_SETICON:
      // The old procedure stores the new icon first; the bitmap is built from it afterwards.
      pass_on();
      BuildIconBitmap();
      return;
    case win::WM_COMMAND: OnCommand(m); return;
    case win::WM_SYSCOMMAND: OnSysCommand(m); return;
    case kMsgOpenMenuBarItem: OnMenuPoint(m); return;
    case pc::CM_MENUCHANGED:
      // The menu change can draw the frame several times on its way, so painting is held back
      // until the old procedure is done. The bar then takes in the new items, and the native menu
      // is taken off the window again, or the system would show its own bar besides the skin's.
      FSkinData->FNCPaintEnabled = false;
      pass_on();
      FSkinData->FNCPaintEnabled = true;
      if (win::GetMenu(FHandle)) {
        if (FMenuBar && FSkinData->MenuUpdate) {
          FMenuBar->BuildItems();
          PaintNonClient(nullptr);
        }
        win::SetMenu(FHandle, nullptr);
      }
      return;
    default: break;
  }
  // Stage 3: the frame itself, once the skin is applied (a maximised MDI child shows none).
  if (FSkinState == 0 || IsMaximisedMDIChild()) {
    if (pass_later) pass_on();
    return;
  }
  switch (m.Msg) {
    case win::WM_SIZE: OnSize(m); return;
    case win::WM_WINDOWPOSCHANGING: pass_on(); return;
    case win::WM_NCCALCSIZE: OnNCCalcSize(m); return;
    case win::WM_NCHITTEST: OnNCHitTest(m); return;
    case win::WM_NCPAINT: OnNCPaint(m); return;
    case win::WM_NCACTIVATE: OnNCActivate(m); return;
    case win::WM_NCMOUSEMOVE: OnNCMouseMove(m); return;
    case win::WM_NCLBUTTONDOWN: OnNCLButtonDown(m); return;
    case win::WM_NCLBUTTONUP: OnNCLButtonUp(m); return;
    case win::WM_NCLBUTTONDBLCLK: OnNCLButtonDblClk(m); return;
    case win::WM_NCRBUTTONDOWN: OnNCRButtonDown(m); return;
    case kMsgRepaintFrame: PaintNonClient(nullptr); return;
    case win::WM_MEASUREITEM: OnMeasureItem(m); return;
    case win::WM_DRAWITEM: OnDrawItem(m); return;
    default:
      if (pass_later) pass_on();
      return;
  }
}

// Passes the message on, then brings FShowState, the manager and the window's outline up to date.
// A minimised main window, a maximised child, or one whose siblings are shown maximised, needs no
// outline.
void TFormSkinner::OnSize(pc::TMessage& m) {
  m.Result = CallOldProc(m.Msg, m.WParam, m.LParam);
  switch (m.WParam) {
    case win::SIZE_RESTORED: FShowState = 0; break;
    case win::SIZE_MINIMIZED: FShowState = 2; break;
    case win::SIZE_MAXIMIZED: FShowState = 1; break;
    default: break;
  }
  TSkinManage* mgr = SkinManager();
  // However a document got its new state, the manager learns whether one is maximised now.
  if (IsMDIChild() && mgr) mgr->FollowMDIChildren(win::GetParent(FHandle), nullptr);
  if (FShowState == 2 && !IsMDIChild()) return;
  if (IsMaximisedMDIChild() || (mgr && mgr->FMDIMaximised)) return;
  if (FSkinState == 1 || FSkinState == 3) UpdateRegion();
}

// A main window's message is kept from the old procedure, which would draw the system caption; an
// MDI child's is passed on but its answer dropped. An MDI frame tells its client, so the active
// document can follow the frame's look. The answer 1 lets the activation change go ahead.
void TFormSkinner::OnNCActivate(pc::TMessage& m) {
  FActive = m.WParam != 0;
  if (FTimer) FTimer->SetEnabled(FActive);
  if (FMDIKind == 1 && FClientWnd) win::SendMessage(FClientWnd, win::WM_NCACTIVATE, m.WParam, 0);
  if (IsMDIChild()) CallOldProc(m.Msg, m.WParam, m.LParam);
  if (!IsMaximisedMDIChild()) PaintNonClient(nullptr);
  m.Result = 1;
}

void TFormSkinner::OnCommand(pc::TMessage& m) {
  const auto cmd = static_cast<win::UINT>(m.WParam & 0xFFFF);
  switch (cmd) {
    case win::SC_SIZE:
    case win::SC_MOVE:
    case win::SC_MINIMIZE:
    case win::SC_MAXIMIZE:
    case win::SC_NEXTWINDOW:
    case win::SC_PREVWINDOW:
    case win::SC_CLOSE:
    // System commands that come as menu commands are turned into WM_SYSCOMMAND. They are posted,
    // so they run after the present message has ended.
    case win::SC_RESTORE: win::PostMessage(FHandle, win::WM_SYSCOMMAND, cmd, 0); return;
    default: m.Result = CallOldProc(m.Msg, m.WParam, m.LParam); return;
  }
}

void TFormSkinner::OnSysCommand(pc::TMessage& m) {
  // The system uses the low four bits itself: a double click on a caption sends 0xF032, which must
  // still count as SC_MAXIMIZE, 0xF030. The show state is set before the old procedure acts, so
  // the frame messages sent during the change already see it.
  switch (static_cast<win::UINT>(m.WParam) & 0xFFF0) {
    case win::SC_MINIMIZE: FShowState = 2; break;
    case win::SC_MAXIMIZE: FShowState = 1; break;
    case win::SC_RESTORE:
      FShowState = 0;
      if (TSkinManage* mgr = SkinManager(); IsMDIChild() && mgr && mgr->FMDIMaximised) mgr->SetMDIMaximised(false);
      break;
    case win::SC_KEYMENU:
      if (FMenuBar && OnKeyMenu(m)) return;
      // Alt+Space opens the skin's system popup at the client area's corner instead of the
      // system's, unless a menu is being tracked.
      if (m.LParam == ' ' && !FTracking) {
        gdi::POINT p{0, 0};
        win::ClientToScreen(FHandle, &p);
        ShowSystemPopup(p);
        return;
      }
      break;
    default: break;
  }
  m.Result = CallOldProc(m.Msg, m.WParam, m.LParam);
}

// Stands in front of the form's own WindowProc. It redraws the caption after a text change and
// answers the engine's private messages; the rest goes to FOldWindowProc.
void TFormSkinner::FormWndProc(pc::TMessage& m) {
  switch (m.Msg) {
    case win::WM_SETTEXT:
      FOldWindowProc(m);
      if (win::IsWindowVisible(FHandle)) {
        // A maximised document has no title bar of its own to redraw, so the MDI client is asked
        // to have the frame repainted.
        if (TSkinManage* mgr = SkinManager(); FShowState == 1 && mgr && mgr->FMDIClient)
          win::PostMessage(mgr->FMDIClient, kMsgRedrawMDIFrame, reinterpret_cast<win::WPARAM>(FHandle), 0);
        if (FShowState == 2) PaintNonClient(nullptr);
        else FrameChanged();
      }
      return;
    case kMsgReskin: Reskin(); return;
    case pc::CM_DIALOGKEY:
      if (FMenuBar || IsMDIChild()) OnDialogKey(m);
      else FOldWindowProc(m);
      return;
    case kMsgPaintNonClient:
      // A caller with the engine's mark gets the frame drawn into the DC in wParam. The mark comes
      // back even without a DC, so the message also serves to ask whether the window is skinned.
      if (m.LParam == kSkinMagic) {
        if (m.WParam) PaintNonClient(reinterpret_cast<gdi::HDC>(m.WParam));
        m.Result = kSkinMagic;
      }
      return;
    case kMsgSkinQuery: m.Result = m.LParam == kSkinMagic ? kSkinMagic : 1; return;
    default: FOldWindowProc(m); return;
  }
}

// Applies changed skin data to a window already hooked: colours first, then the controls, then the
// frame around an unchanged client area.
void TFormSkinner::Reskin() {
  if (FForm) {
    const pc::TColor face = face_colour(*FSkinData);
    FForm->SetColor(face);
    for (int i = 0; i < FForm->ComponentCount(); ++i)
      if (auto* sub = dynamic_cast<pc::TCustomForm*>(FForm->Components(i))) sub->SetColor(face);
  }
  // Runs over a copy, so the list itself may change while a control is being refreshed.
  for (TSkinControl* s : std::vector<TSkinControl*>(FSkinControls)) s->RefreshSkin();
  // State 3 has ApplyFrameSize read the client area again and UpdateRegion cut a new outline even
  // at the same size, while painting stays allowed.
  FSkinState = 3;
  if (FSkinFrame) {
    if (FForm) SetPopupMenusOwnerDraw(this, FForm, true);
    ApplyFrameSize(true);
    if (FForm) {
      const int h = FForm->Height();
      // One pixel higher and back again makes two real size changes, so the form lays itself out
      // even when its outer size came out as before.
      FForm->SetBounds(FForm->Left(), FForm->Top(), FForm->Width(), h + 1);
      FForm->SetBounds(FForm->Left(), FForm->Top(), FForm->Width(), h);
    }
  }
  win::SendMessage(FHandle, kMsgSkinApplied, 0, kSkinMagic);
  if (FSkinData->OnAfterSkinForm) FSkinData->OnAfterSkinForm(FForm, FHandle, FWindowName);
  FSkinState = 1;
}

// Undoes both hooks, the form's WindowProc and the window's procedure. It may be called twice:
// what has been put back is cleared. For a window already gone just the procedure instance is
// freed.
void TFormSkinner::ReleaseProcedures() {
  if (FOldWindowProc && FForm) FForm->WindowProc = FOldWindowProc;
  FOldWindowProc = nullptr;
  if (FWndProcInstance) {
    if (win::IsWindow(FHandle)) {
      win::SetWindowLongPtr(FHandle, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(FOldWndProc));
      // A window on its way out keeps its looks to the end.
      if (FSkinFrame && FSkinState != 4) win::SetWindowOwnFrame(FHandle, win::FALSE);
    }
    win::FreeProcInstance(FWndProcInstance);
    FWndProcInstance = nullptr;
  }
}

// Undoes what SkinForm and Reskin changed on the form: the owner-drawn menus and the colour. It
// needs FSkinData, and does nothing for a window without a form.
void TFormSkinner::RestoreFormState() {
  if (!FForm) return;
  SetPopupMenusOwnerDraw(this, FForm, false);
  if (InSet(FSkinData->SkinControls, xcMenuItem)) SetMainMenusOwnerDraw(this, FForm, false);
  if (FSkinState != 4) FForm->SetColor(FSavedColor);
}

// The common start of Unskin and UnhookForDestroy. A window without a skinned frame is undone
// completely here, and false tells the caller that nothing is left to do.
bool TFormSkinner::BeginFrameUnhook() {
  if (!FSkinFrame) {
    UnhookPlain();
    return false;
  }
  FSystemPopup.reset();
  if (FTimer) FTimer->SetEnabled(false);
  return true;
}

// Takes the skin off a window that lives on. The procedures go back first, so that the menu, style
// and size changes below are handled by the window's own procedure and not by the skin's frame.
void TFormSkinner::Unskin() {
  if (!BeginFrameUnhook() || !FWndProcInstance) return;
  ReleaseProcedures();
  FreeSkinners();
  FreeCaptionButtons();
  if (FMenuBar) {
    if (win::IsWindow(FHandle)) win::SetMenu(FHandle, FMenuBar->MenuHandle);
    FMenuBar.reset();
  }
  RestoreFormState();
  SetSysMenuStyle(false);
  UnsubclassClient();
  if (FSkinState != 4 && (!FChildWindow || IsMDIChild()) && win::IsWindow(FHandle)) {
    gdi::RECT r;
    win::GetWindowRect(FHandle, &r);
    const int sys_w = FSystemFrame.right - FSystemFrame.left, sys_h = FSystemFrame.bottom - FSystemFrame.top;
    // Swaps the skin's borders for the system's around the same client area. With skin sides of 4
    // and 4 and a system width of 16, a window of 408 becomes 416; with a title of 30, a bottom of
    // 4 and a system height of 39, a height of 434 becomes 439.
    const int w = (r.right - r.left) - (FBorderLeft + FBorderRight - sys_w);
    const int h = (r.bottom - r.top) - (FTitleHeight + FBorderBottom - sys_h);
    win::SetWindowPos(FHandle, nullptr, 0, 0, w, h,
                      win::SWP_NOMOVE | win::SWP_FRAMECHANGED | win::SWP_NOACTIVATE | win::SWP_NOZORDER);
  }
  if (win::IsWindow(FHandle)) win::SetWindowRgn(FHandle, nullptr, win::TRUE);
  FHasRegion = false;
  FRegion = nullptr;
}

// The short way for WM_NCDESTROY: it releases the hooks and frees the skinners, but restores no
// menu, style, size or region, since the window is about to vanish.
void TFormSkinner::UnhookForDestroy() {
  if (!BeginFrameUnhook()) return;
  ReleaseProcedures();
  UnsubclassClient();
  FreeSkinners();
  FreeCaptionButtons();
  FMenuBar.reset();
}

// Undoes the skin of a window whose frame was left to the system, so there is no size, menu or
// region to restore. The form's controls are then invalidated to show their own looks.
void TFormSkinner::UnhookPlain() {
  if (FTimer) FTimer->SetEnabled(false);
  FreeSkinners();
  RestoreFormState();
  ReleaseProcedures();
  UnsubclassClient();
  if (FForm && FSkinState != 4) {
    for (int i = 0; i < FForm->ComponentCount(); ++i)
      if (auto* c = dynamic_cast<pc::TControl*>(FForm->Components(i))) c->Invalidate();
  }
}

void TFormSkinner::FreeCaptionButtons() {
  // Both pointers refer to buttons held in the list, so they are cleared before the list frees
  // them.
  FHotObject = nullptr;
  FPressedObject = nullptr;
  FCaptionButtons.clear();
}

}  // namespace skin

namespace skin {

// Looks in the form's main menu, by command id or, with fkHandle, by submenu handle; null without
// a form, a menu or a match.
pc::TMenuItem* TFormSkinner::FindBarItem(std::uintptr_t value, pc::TMainMenu::TFindItemKind kind) const {
  auto* form = AsForm();
  pc::TMainMenu* menu = form ? form->Menu() : nullptr;
  return menu ? menu->FindItem(value, kind) : nullptr;
}

// Sizes an owner-drawn menu item in one of three ways: an item of the form's main menu by its own
// measure, an unknown id from 1 to 4095 by the old procedure, and the rest, such as SC_CLOSE, from
// its text. OnDrawItem sorts items the same way and must stay in step.
void TFormSkinner::OnMeasureItem(pc::TMessage& m) {
  auto* mis = reinterpret_cast<win::MEASUREITEMSTRUCT*>(m.LParam);
  if (!mis || mis->CtlType != win::ODT_MENU || !FMenuHandle) {
    m.Result = CallOldProc(m.Msg, m.WParam, m.LParam);
    return;
  }
  if (FForm) {
    if (pc::TMenuItem* item = FindBarItem(mis->itemID)) {
      gdi::HDC dc = win::GetWindowDC(FHandle);
      pc::TCanvas canvas;
      canvas.SetHandle(dc);
      gdi::SelectObject(dc, ScreenMenuFont());
      int w = static_cast<int>(mis->itemWidth), h = static_cast<int>(mis->itemHeight);
      MeasureBarMenuItem(*FSkinData, *item, canvas, w, h);
      // The structure's fields are unsigned, so a negative measure would turn into a huge one.
      mis->itemWidth = static_cast<win::UINT>(std::max(w, 0));
      mis->itemHeight = static_cast<win::UINT>(std::max(h, 0));
      // The canvas lets go of the DC before it is released.
      canvas.SetHandle(nullptr);
      win::ReleaseDC(FHandle, dc);
      m.Result = 1;
      return;
    }
    if (mis->itemID >= 1 && mis->itemID <= 4095) {
      m.Result = CallOldProc(m.Msg, m.WParam, m.LParam);
      return;
    }
  }
  // Measured from the tracked menu's text.
  char text[81] = {};
  win::GetMenuString(FTrackedMenu, mis->itemID, text, 80, win::MF_BYCOMMAND);
  gdi::HDC dc = win::GetDC(nullptr);
  gdi::HGDIOBJ old = gdi::SelectObject(dc, ScreenMenuFont());
  gdi::SIZE size{};
  gdi::GetTextExtentPoint32(dc, std::string_view(text), &size);
  gdi::SelectObject(dc, old);
  win::ReleaseDC(nullptr, dc);
  // Text of 60 x 13 with a skin left width of 20 gives an item 106 wide and 17 high. An item
  // without text, as a separator is, becomes 8 high.
  int w = size.cx + 26;
  if (FSkinData->FMenuItem) w += FSkinData->FMenuItem->LeftWidth;
  mis->itemWidth = static_cast<win::UINT>(w);
  mis->itemHeight = static_cast<win::UINT>(text[0] ? size.cy + 4 : 8);
  m.Result = 1;
}

// Draws the item OnMeasureItem has sized, choosing by the same id ranges, and notes a selected
// item of the main menu for the bar's tracking.
void TFormSkinner::OnDrawItem(pc::TMessage& m) {
  auto* dis = reinterpret_cast<win::DRAWITEMSTRUCT*>(m.LParam);
  if (!dis || dis->CtlType != win::ODT_MENU || !FMenuHandle) {
    m.Result = CallOldProc(m.Msg, m.WParam, m.LParam);
    return;
  }
  // For a menu item the system puts the menu's handle, not a window's, into hwndItem.
  const auto menu = reinterpret_cast<win::HMENU>(dis->hwndItem);
  if (TSkinManage* mgr = SkinManager()) mgr->AssignMenuHandle(menu);
  const bool selected = dis->itemState & win::ODS_SELECTED;
  if (FForm) {
    if (pc::TMenuItem* item = FindBarItem(dis->itemID)) {
      if (selected) NoteMenuItemSelected(item);
      if (FSkinData->FMenuItem) DrawSkinMenuItem(*FSkinData, *item, dis->hDC, dis->rcItem, selected);
      else DrawFlatMenuItem(*FSkinData, *item, dis->hDC, dis->rcItem, selected);
      m.Result = 1;
      return;
    }
    if (dis->itemID >= 1 && dis->itemID <= 4095) {
      m.Result = CallOldProc(m.Msg, m.WParam, m.LParam);
      return;
    }
  }
  // An item that opens a submenu has that submenu for its id; the bar's tracking still learns that
  // it is the selected one (Right then opens its submenu instead of moving along the bar).
  if (selected && FForm) NoteMenuItemSelected(FindBarItem(dis->itemID, pc::TMainMenu::TFindItemKind::fkHandle));
  gdi::SelectObject(dis->hDC, ScreenMenuFont());
  DrawRawMenuItem(*FSkinData, menu, dis->itemID, dis->hDC, dis->rcItem, selected);
  m.Result = 1;
}

// ---- the MDI client of a skinned frame ----

void TFormSkinner::SubclassClient() {
  // A second call must not hook again: the old procedure would then be ClientProc itself, and
  // passing a message on would never end.
  if (!FClientWnd || FClientProcInstance) return;
  FClientProcInstance = win::MakeProcInstance(
      [this](win::HWND, win::UINT msg, win::WPARAM wp, win::LPARAM lp) { return ClientProc(msg, wp, lp); });
  FOldClientProc = reinterpret_cast<win::WNDPROC>(
      win::SetWindowLongPtr(FClientWnd, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(FClientProcInstance)));
}

// May be called more than once; the later calls find no instance and return. A client window
// already gone is not touched, but the instance is freed.
void TFormSkinner::UnsubclassClient() {
  if (!FClientProcInstance) return;
  if (win::IsWindow(FClientWnd))
    win::SetWindowLongPtr(FClientWnd, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(FOldClientProc));
  win::FreeProcInstance(FClientProcInstance);
  FClientProcInstance = nullptr;
  // Another frame's client may have taken this place since, and its entries must stay.
  if (TSkinManage* mgr = SkinManager(); mgr && mgr->FMDIClient == FClientWnd) {
    mgr->FMDIClient = nullptr;
    mgr->FMDIFrame = nullptr;
  }
}

// Watches the MDI client for what changes the frame's menu bar or the maximised state of its
// documents. Handlers that need the outcome pass the message on first and then ask the client.
win::LRESULT TFormSkinner::ClientProc(win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  // Copies, so the calls below do not depend on fields that other handlers may change while a
  // message is being passed on.
  const win::HWND client = FClientWnd;
  const win::WNDPROC old = FOldClientProc;
  auto pass_on = [&] { return win::CallWindowProc(old, client, msg, wp, lp); };
  TSkinManage* mgr = SkinManager();
  switch (msg) {
    case win::WM_NCDESTROY: {
      const win::LRESULT r = pass_on();
      UnsubclassClient();
      return r;
    }
    case win::WM_NCCALCSIZE:
      if (FSkinFrame && !InSet(FSkinData->Options, xoMDIScrollbar)) {
        const auto style = static_cast<win::LONG>(win::GetWindowLong(client, win::GWL_STYLE));
        // The bits are taken off before the old procedure sees the message, so it works out the
        // client area without them.
        win::SetWindowLong(client, win::GWL_STYLE, style & ~static_cast<win::LONG>(0x00300000));
      }
      return pass_on();
    case win::WM_MDICREATE: FSkinData->MenuUpdate = false; return pass_on();
    case win::WM_MDIDESTROY: {
      // Passed on first: the document has to be gone before the client is asked which one is
      // active now. With none left, the saved MenuUpdate comes back and the bar is built anew.
      const win::LRESULT r = pass_on();
      if (FSkinFrame) {
        win::BOOL maximised = win::FALSE;
        const auto active = reinterpret_cast<win::HWND>(
            win::SendMessage(client, win::WM_MDIGETACTIVE, 0, reinterpret_cast<win::LPARAM>(&maximised)));
        if (mgr) mgr->SetMDIMaximised(active && maximised);
        if (!active && FMenuBar) {
          FSkinData->MenuUpdate = FSavedMenuUpdate;
          FMenuBar->BuildItems();
          PaintNonClient(nullptr);
        }
      }
      return r;
    }
    case win::WM_MDITILE:
    case win::WM_MDICASCADE:
      // Tiling and cascading bring a maximised document back to normal size, so the manager leaves
      // the maximised state first.
      if (FSkinFrame && mgr && mgr->FMDIMaximised) mgr->SetMDIMaximised(false);
      return pass_on();
    case win::WM_MDISETMENU: {
      const win::LRESULT r = pass_on();
      if (FSkinFrame) {
        // The old procedure has just put the new menu on the frame. The bar takes it over, and
        // then it comes off the window, so that no system bar appears.
        if (wp && FMenuBar) FMenuBar->RebuildFromHandle();
        win::SetMenu(FHandle, nullptr);
      }
      return r;
    }
    case kMsgRedrawMDIFrame:
      win::RedrawWindow(
          FHandle, nullptr, nullptr,
          win::RDW_INVALIDATE | win::RDW_ERASE | win::RDW_ALLCHILDREN | win::RDW_UPDATENOW | win::RDW_FRAME);
      return 0;
    default: return pass_on();
  }
}

// Asks the client instead of trusting a stored flag. It answers false for a window that is not an
// MDI frame and when no document is active.
bool TFormSkinner::ActiveChildMaximised() const {
  if (FMDIKind != 1 || !FClientWnd) return false;
  win::BOOL maximised = win::FALSE;
  const auto active = win::SendMessage(FClientWnd, win::WM_MDIGETACTIVE, 0, reinterpret_cast<win::LPARAM>(&maximised));
  return active && maximised;
}

// Gives the active document a system command such as SC_RESTORE, and returns after the document
// has handled it; without a document nothing happens.
void TFormSkinner::SendToActiveChild(win::UINT command) {
  if (FMDIKind != 1 || !FClientWnd) return;
  const auto active = reinterpret_cast<win::HWND>(win::SendMessage(FClientWnd, win::WM_MDIGETACTIVE, 0, 0));
  if (active) win::SendMessage(active, win::WM_SYSCOMMAND, command, 0);
}

}  // namespace skin
