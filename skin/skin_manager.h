// The skin manager: one per process. Its window hook on the GUI thread decides which windows get
// skinned and with which skin data component; it keeps the registry of skinned windows (one form
// skinner each) and of skinned popup menus, and runs the one-shot actions that switch skinning on
// or off or apply a new skin.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/components/controls.h"
#include "platform/win/win.h"
#include "skin/skin_data.h"

namespace skin {

class TFormSkinner;
class TPopupMenuSkinner;

// Private messages of the skin engine.
inline constexpr win::UINT kMsgReskin = 0x3401;          // re-apply the skin to a form
inline constexpr win::UINT kMsgRepaintFrame = 0x3502;    // repaint a window's frame
inline constexpr win::UINT kMsgActivate = 0x3503;        // activate a newly made form skinner
inline constexpr win::UINT kMsgButtonAction = 0x3514;    // a caption button's action nobody handles
inline constexpr win::UINT kMsgButtonVisible = 0x3515;   // is a caption button visible?
inline constexpr win::UINT kMsgRedrawMDIFrame = 0x3516;  // to the MDI client: redraw the frame
inline constexpr win::UINT kMsgRecreateScroll = 0x3517;  // recreate the scroll-bar skinner of a child
inline constexpr win::UINT kMsgOpenMenuBarItem = 0x3518;
inline constexpr win::UINT kMsgIsSkinned = 0x3523;  // answered 1 by skinned windows and menus
inline constexpr win::UINT kMsgPaintNonClient = 0xBC4B;
inline constexpr win::UINT kMsgSkinQuery = 0xBC4D;
inline constexpr win::UINT kMsgSkinApplied = 0xBC4E;
inline constexpr win::LPARAM kSkinMagic = 0x41A2;
inline constexpr win::LPARAM kActivateParam = 1000;

class TSkinManage {
public:
  // The action timer starts disabled at 100 ms.
  TSkinManage();
  // Unhooks and frees every form skinner (nothing resized), gives the popup menus their procedures
  // back and removes the window hook. The skin data components stay their forms'.
  ~TSkinManage();
  TSkinManage(const TSkinManage&) = delete;
  TSkinManage& operator=(const TSkinManage&) = delete;

  // The CBT hook (window creation, destruction, activation) of the calling (GUI) thread; a second
  // call does nothing.
  void InstallHook();
  // Not owned; the first main-form component becomes FMainSkinData. Unregistering also stops it
  // being the main component and the action target.
  void RegisterSkinData(TSkinData* sd);
  void UnregisterSkinData(TSkinData* sd);
  // Skins `w` when it passes every filter; answers whether a skinner was made.
  bool TrySkinWindow(win::HWND w);
  // True without trying for a form not shown or a child window; else TrySkinWindow's answer.
  bool SkinFormIfShown(pc::TCustomForm* form);
  // The skinner of `w`, or null.
  TFormSkinner* FindForm(win::HWND w) const;
  // A form skinner leaves the registry (its destructor calls this).
  void RemoveForm(win::HWND w);
  // Subclasses a menu window when skinning is on, it is not skinned yet and the chosen component is
  // ready and skins menus of its kind; ReleasePopupMenu answers whether `w` was one.
  void SkinPopupMenu(win::HWND w);
  bool ReleasePopupMenu(win::HWND w);
  bool IsPopupMenu(win::HWND w) const;
  void AssignMenuHandle(win::HMENU menu);
  const SkinImage* FindPopupBitmap(win::HMENU menu) const;
  // Runs `action` once after `interval_ms`; before any window was activated, actions 1 and 2 only
  // switch skinning on or off at once.
  void Schedule(int action, unsigned interval_ms);
  void RefreshSkinData();
  // The last registered sfOnlyThisForm component owning `w`, else for dialogs the last sfDialog one,
  // else the last sfMainform one, else the first registered; null with none.
  TSkinData* ChooseSkinData(win::HWND w) const;
  bool FilterClass(win::HWND w, const std::string& class_name) const;
  // An MDI child is shown maximised (or no longer): children drop their regions while it is, and
  // get them back (in the state each is in) when it ends.
  void SetMDIMaximised(bool v);
  // SetMDIMaximised with whether a visible child of the MDI client other than `leaving` (a child
  // being destroyed) is maximised; called whenever a child's show state changes or a child goes.
  void FollowMDIChildren(win::HWND client, win::HWND leaving);

  std::vector<TFormSkinner*> FForms;  // owned unless a form owns them
  std::vector<std::unique_ptr<TPopupMenuSkinner>> FPopupMenus;
  std::vector<TSkinData*> FSkinDatas;
  bool FActive = false;
  bool FForceAll = false;
  int FState = 0;      // 0 nothing activated yet, 1 running, 4 shutting down
  int FPopupKind = 0;  // 0 an application's popup, 1 a menu of a skinned window, 2 its system menu
  int FAction = 0;     // 1 skin all, 2 unskin all, 3 apply a new skin
  TSkinData* FActionTarget = nullptr;
  TSkinData* FMainSkinData = nullptr;
  bool FMDIMaximised = false;
  win::HWND FMDIClient = nullptr;     // the client window of the skinned MDI frame
  pc::TControl* FMDIFrame = nullptr;  // and the frame's form
  std::unique_ptr<pc::TTimer> FTimer;

private:
  win::LRESULT HookProc(int code, win::WPARAM wp, win::LPARAM lp);
  void Purge();
  void RunAction();
  void FreeForm(TFormSkinner* f);

  win::HHOOK hook_ = nullptr;
  bool hook_finished_ = false;
};

// The process's manager: null before the first skin data component is loaded and after the end.
TSkinManage* SkinManager();
TSkinManage& CreateSkinManager();
// Ends skinning (the program's end, and tests): unhooks every window and removes the hook.
void DestroySkinManager();

}  // namespace skin
