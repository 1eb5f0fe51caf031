// The form skinner: one per skinned top-level window. It replaces the window's procedure (and, for a
// form, the form's window-procedure method), answers the non-client messages itself, sizes and
// paints the frame, title bar and caption buttons from the skin, cuts the window to a region that
// follows the border bitmaps, and puts back everything it replaced when it is unhooked.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/components/comctrls.h"
#include "platform/components/controls.h"
#include "platform/components/graphics.h"
#include "platform/win/controls.h"
#include "platform/win/win.h"
#include "skin/control_mapping.h"
#include "skin/skin_data.h"

namespace skin {

class TFormSkinner;
class TSkinControl;
class TMenuBtn;
class TMenuBarSkinner;

// A non-client hit object: a caption button (or an item of a skinned menu bar).
class TNCObject {
public:
  explicit TNCObject(TFormSkinner* form) : Form(form) {}
  // Stops being the form's hot or pressed object. The form must outlive its objects.
  virtual ~TNCObject();
  TNCObject(const TNCObject&) = delete;
  TNCObject& operator=(const TNCObject&) = delete;

  // Each moves State (2 pressed, 3 hot, 1 normal) and repaints, keeping the form's hot and pressed
  // objects; an invisible object keeps its State and is not painted. Leaving hides the caption hint.
  virtual void MouseDown();
  virtual void MouseUp();
  virtual void MouseMove();
  virtual void MouseLeave();
  virtual void Paint() {}

  TFormSkinner* Form;
  gdi::RECT BoundsRect{};
  bool Visible = false;
  std::int32_t State = 1;  // 1 normal, 2 pressed, 3 hot
  bool Enabled = true;
};

// A caption button drawn from a caption-button object of the skin.
class TWinSysButton : public TNCObject {
public:
  TWinSysButton(TFormSkinner* form, TDataSkinSysButton* object) : TNCObject(form), SkinObject(object) {}
  // Frame State of its picture (disabled: 4 of a strip of more than three, else 1) on the window's
  // DC; an icon button draws the window's icon. Nothing while hidden or without a picture.
  void Paint() override;
  TDataSkinSysButton* SkinObject;
};

// Caption-button hints by action.
std::string ButtonHint(int action);

class TFormSkinner : public pc::TComponent {
public:
  // Takes the caption font of the system's non-client metrics; frees it with itself.
  explicit TFormSkinner(pc::TComponent* owner);
  // Frees its control skinners, puts the window's procedures back if it still holds them, and
  // leaves the skin manager's list of forms.
  ~TFormSkinner() override;
  std::string ClassName() const override { return "TFormSkinner"; }

  // Entry points: a form (or another control of the component layer) and any other window.
  void SkinForm(TSkinData* sd, pc::TControl* form);
  void SkinWindow(TSkinData* sd);
  // Takes the window's procedure (once; a second call does nothing) and reads its style, caption
  // buttons and MDI kind. The frame is skinned when the skin covers xcMainMenu, except for a
  // document under xoMDIChildBorder: the skin then draws the menu bar, and a top-level window with a
  // caption gets no decoration from the window manager.
  void HookWindow(TSkinData* sd);
  // Skinning switched off: the window lives on as it was before.
  void Unskin();
  // The window is going (or the manager ends): procedures back, nothing resized.
  void UnhookForDestroy();
  // Frame skinning off: procedures and colours back.
  void UnhookPlain();
  // Takes up a newly read skin: face colours, every control skinner refreshed, frame sizes applied
  // again keeping the client area; tells the window (kMsgSkinApplied) and OnAfterSkinForm.
  void Reskin();
  void FreeCaptionButtons();

  // ---- frame geometry, painting and region ----
  // Border widths and title height in pixels from the skin's border pictures (one frame's size), all
  // 0 for a window without a caption; nothing while the skin is not ready.
  void ComputeFrameSizes();
  void PaintNonClient(gdi::HDC dc);
  void PaintTitleArea(gdi::HDC dc);
  void PaintBorderPart(int index, const gdi::RECT& r, gdi::HDC dc);
  void PaintCaptionText(gdi::HDC dc, const gdi::RECT& r);
  // The window's region: cut along the key colour of borders that have Trans=1, a plain rectangle
  // when none has; kept while the size is unchanged, except after a new skin and for documents.
  void UpdateRegion();
  void RemoveRegion();
  // Resizes the window to the skin's frame around its client area (`keep_client`: the present one;
  // else the form's ClientWidth and ClientHeight). A dialog is widened to its caption, its controls
  // moved to stay centred. A maximised window only has its frame recomputed.
  void ApplyFrameSize(bool keep_client);
  void MeasureSystemFrame();
  void FrameChanged();
  // Takes WS_SYSMENU off the window (the skin draws its own buttons) or gives it back when it has a
  // system menu; nothing for a window marked to keep its own.
  void SetSysMenuStyle(bool hide);
  // Screen to window coordinates of the skinned frame (client coordinates for a minimised document).
  gdi::POINT ScreenToWindowPoint(int x, int y);
  static void RepaintWindow(win::HWND wnd);
  void ReadShowState();

  // ---- caption buttons ----
  void BuildCaptionButtons();
  // Throws std::out_of_range for an index outside the caption buttons; also sets the button's Enabled.
  bool IsButtonVisible(int index);
  void LayoutButtons();
  void PaintButtons(gdi::HDC dc);
  // The visible caption button with an action under `p` (window coordinates), else the menu bar's
  // item there, else null.
  TNCObject* ButtonAt(gdi::POINT p);
  // Runs the action of the hot caption button (none: nothing); (x, y) is where the system popup
  // opens, in screen coordinates.
  void DoButtonAction(int x, int y);
  void ToggleMaximize();
  void RestoreWindow();
  void MinimizeWindow();
  void OnHoverTimer();
  void BuildSystemPopup();
  void ShowSystemPopup(gdi::POINT p);
  void BuildIconBitmap();
  void DrawIcon(gdi::HDC dc, const gdi::RECT& r);

  // The window's procedure from before the hook (0 without one).
  win::LRESULT CallOldProc(win::UINT msg, win::WPARAM wp, win::LPARAM lp);

  // ---- the skinned menu bar ----
  std::unique_ptr<TMenuBarSkinner> FMenuBar;
  // Drops an item's menu down at the item (its command is posted first) and tracks it.
  void OpenItemMenu(TMenuBtn* item);
  // A click on the item, posted: the menu being tracked closes and the item's opens.
  void ClickItem(TMenuBtn* item);
  // The first enabled visible item whose caption has `key` as its '&' accelerator, else null.
  TMenuBtn* FindAccelItem(win::UINT key);
  // The highlighted item of the tracked drop-down (told by its drawing).
  void NoteMenuItemSelected(pc::TMenuItem* item);
  void OnMenuPoint(pc::TMessage& m);
  void OnDialogKey(pc::TMessage& m);
  // Alt alone, F10 and Alt+letter open the bar's menus; answers whether the key was taken.
  bool OnKeyMenu(pc::TMessage& m);

  // ---- control skinners ----
  // Answers true when the skinner was listed already.
  bool RegisterSkinner(TSkinControl* s);
  void UnregisterSkinner(TSkinControl* s);
  TSkinControl* FindSkinnerByHandle(win::HWND w) const;
  bool IsSkinned(pc::TControl* c);
  void PurgeDeadSkinners();
  void FreeSkinners();
  void RecreateScrollSkinner(win::HWND w);
  // The walk over a form's controls at activation (a bare window: MapChildWindows).
  void SkinControls();
  void MapControl(pc::TControl* c, pc::TComponent* container);
  bool MapByKind(const std::string& name, pc::TControl* c);
  void MapChildren(pc::TControl* c);
  void MapComponents(pc::TComponent* owner);
  void MapChildWindows(win::HWND w);
  void MapWindow(win::HWND w);
  // Tool-bar painters installed by the mapping.
  void PaintToolBarBackground(pc::TToolBar* bar, const gdi::RECT& r);
  void PaintToolBarButton(pc::TToolBar* bar, pc::TToolButton* button, unsigned state);
  // Makes the skinner a mapping chose (null for a kind this engine does not draw).
  virtual TSkinControl* CreateSkinner(const SkinnerChoice& choice, pc::TComponent* owner);
  std::vector<TSkinControl*> FSkinControls;
  pc::TCanvas FControlCanvas;
  // The tool bars that draw through this skinner's painters.
  std::vector<pc::TToolBar*> FPaintedToolBars;

  // ---- state ----
  pc::TWndMethod FOldWindowProc;
  win::WNDPROC FOldWndProc = nullptr;
  win::WNDPROC FWndProcInstance = nullptr;
  gdi::HFONT FCaptionFont = nullptr;  // the system caption font (owned)
  std::unique_ptr<pc::TTimer> FTimer;
  std::u16string FCaptionPrefix = u"  ", FCaptionSuffix = u" ";
  std::string FClassName;
  bool FSkinFrame = false;
  gdi::RECT FClientRect{};
  std::uint32_t FLastMenuTick = 0;
  bool FMenuRequested = false;  // FLastMenuTick holds a request (the tick count may start near 0)
  std::uint32_t FDoubleClickTime = 0;
  int FCaptionTextWidth = 0;
  win::HWND FOwnerWnd = nullptr;
  gdi::HICON FIcon = nullptr;
  int FIconSize = 0;
  std::u16string FCaptionText;
  int FBorderLeft = 0, FTitleHeight = 0, FBorderRight = 0, FBorderBottom = 0;
  gdi::RECT FWindowRect{};
  gdi::RECT FCaptionTextRect{};
  gdi::RECT FSystemFrame{};
  int FMenuBarHeight = 0;
  int FCaptionButtonCount = 0;
  bool FTracking = false;
  bool FRightToLeft = false;
  bool FUnicode = true;
  bool FDialogClass = false;
  bool FChildWindow = false;
  std::unique_ptr<pc::TPopupMenu> FSystemPopup;
  win::HMENU FMenuHandle = nullptr;
  win::HMENU FSystemMenu = nullptr;
  win::HMENU FTrackedMenu = nullptr;  // the drop-down opened from the menu bar
  pc::TColor FSavedColor = pc::clBtnFace;
  std::uint32_t FStyle = 0;
  int FCaptionClip = 0;
  TNCObject* FHotObject = nullptr;
  // The caption button the last non-client press went to: only a release over it acts.
  TNCObject* FPressedObject = nullptr;
  bool FHasRegion = false;
  gdi::HRGN FRegion = nullptr;
  pc::TControl* FForm = nullptr;
  win::HWND FHandle = nullptr;
  TSkinData* FSkinData = nullptr;
  std::vector<std::unique_ptr<TWinSysButton>> FCaptionButtons;
  SkinImage FSmallIconBitmap;
  SkinImage FFrameBitmap;  // the title area, composed off screen
  int FWindowWidth = 0, FWindowHeight = 0;
  int FRegionWidth = 0, FRegionHeight = 0;
  bool FActive = true;
  std::uint8_t FBorderKind = 0;   // 0 sizeable, 1 single, 2 none, 3 dialog
  std::uint8_t FCaptionCaps = 0;  // bit 0 max box, 1 min box, 2 help, 3 system menu, 4 keep WS_SYSMENU
  std::uint8_t FShowState = 0;    // 0 normal, 1 maximised, 2 minimised
  std::uint32_t FSkinState = 0;   // 0 created, 1 active, 3 re-skinning, 4 going, 5 resizing, 6 destroyed
  std::string FWindowName;
  bool FPaintFailureReported = false;  // a frame painter's failure has been named (PaintNonClient)
  // The lines naming controls the walk left unskinned (MapControl), each said once.
  std::set<std::string> FUnskinnedReported;
  // Multiple-document windows: 0 an ordinary window, 1 an MDI frame (it has a client window of
  // class "MDIClient"), 2 an MDI child.
  std::uint8_t FMDIKind = 0;
  win::HWND FClientWnd = nullptr;
  win::WNDPROC FOldClientProc = nullptr, FClientProcInstance = nullptr;
  bool FSavedMenuUpdate = true;
  bool IsMDIChild() const { return FMDIKind == 2; }
  bool IsMaximisedMDIChild() const { return FMDIKind == 2 && FShowState == 1; }
  // Whether the frame's active child is maximised (false for windows other than MDI frames).
  bool ActiveChildMaximised() const;
  // WM_SYSCOMMAND(command) to the frame's active child, when there is one.
  void SendToActiveChild(win::UINT command);

  static constexpr std::uint8_t kCapMax = 1, kCapMin = 2, kCapHelp = 4, kCapSysMenu = 8, kCapKeepSysMenu = 16;

protected:
  void Notification(pc::TComponent* c, pc::TOperation op) override;

private:
  // Makes, configures and hooks the chosen skinner of `control` (owned by `owner`).
  TSkinControl* Attach(const SkinnerChoice& choice, pc::TControl* control, pc::TComponent* owner);
  TSkinControl* Attach(SkinnerKind kind, pc::TControl* control, bool set_color = false);
  win::LRESULT WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp);
  bool HandleStage1(pc::TMessage& m);
  void HandleStages2And3(pc::TMessage& m);
  void FormWndProc(pc::TMessage& m);
  win::LRESULT ClientProc(win::UINT msg, win::WPARAM wp, win::LPARAM lp);
  void SubclassClient();
  void UnsubclassClient();
  void Activate();
  void OnSize(pc::TMessage& m);
  void OnNCActivate(pc::TMessage& m);
  void OnNCCalcSize(pc::TMessage& m);
  void OnNCPaint(pc::TMessage& m);
  void OnNCHitTest(pc::TMessage& m);
  void OnNCMouseMove(pc::TMessage& m);
  void OnNCLButtonDown(pc::TMessage& m);
  void OnNCLButtonUp(pc::TMessage& m);
  void OnNCLButtonDblClk(pc::TMessage& m);
  void OnNCRButtonDown(pc::TMessage& m);
  void OnSysCommand(pc::TMessage& m);
  void OnCommand(pc::TMessage& m);
  void OnMeasureItem(pc::TMessage& m);
  void OnDrawItem(pc::TMessage& m);
  // The item of the form's main menu with this command (or, by kind, this submenu handle), or null.
  pc::TMenuItem* FindBarItem(std::uintptr_t value,
                             pc::TMainMenu::TFindItemKind kind = pc::TMainMenu::TFindItemKind::fkCommand) const;
  // The start of both unhook paths of a skinned frame: the system popup and the timer stop. A window
  // whose frame is not skinned is unhooked plainly instead (answer false).
  bool BeginFrameUnhook();
  void ReleaseProcedures();
  void RestoreFormState();
  void PostSysCommand(win::UINT command);
  // Whether the system menu has a Close item, and whether that item is enabled.
  bool HasCloseItem(bool enabled_only);
  pc::TCustomForm* AsForm() const;
  void SetFormColour(pc::TColor colour);

  friend class TWinSysButton;
  friend class TNCObject;
};

}  // namespace skin
