/*
 * Decides which windows of the GUI thread get skinned and keeps the skinners made for them. Window
 * creation, activation and destruction arrive through a CBT hook and go on to TrySkinWindow,
 * SkinPopupMenu or ReleasePopupMenu; the first two filter the window and take a skin data
 * component from ChooseSkinData. Switching skinning or applying a new skin goes through Schedule,
 * whose timer ends in RunAction; FActionTarget must be set before the timer fires, or nothing
 * happens. FState guards the ends of this life: 0 until the hook sees a first activation, 4 from
 * the start of the destructor.
 */
#include "skin/skin_manager.h"

#include <algorithm>

#include "core/unicode.h"
#include "skin/foreign_classes.h"
#include "skin/form_skinner.h"
#include "skin/popup_menu_skinner.h"

namespace skin {
namespace {

std::unique_ptr<TSkinManage>& manager_slot() {
  // The manager lives on the GUI thread and is made after the application's forms, so that when the
  // thread ends without DestroySkinManager it ends first: it puts back the procedures of the windows
  // it skinned and unhooks while those windows and the thread's queue still exist.
  pc::TApplication::FormCount();
  // Thread-local objects are destroyed in the reverse order of their construction, which is what
  // the FormCount call above relies on. Another thread has its own, empty slot.
  thread_local std::unique_ptr<TSkinManage> m;
  return m;
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

}  // namespace

TSkinManage* SkinManager() { return manager_slot().get(); }

TSkinManage& CreateSkinManager() {
  auto& m = manager_slot();
  if (!m) m = std::make_unique<TSkinManage>();
  return *m;
}

void DestroySkinManager() {
  // Out of the slot first, so that what the destruction calls finds no manager to report to.
  std::unique_ptr<TSkinManage> m = std::move(manager_slot());
  m.reset();
}

TSkinManage::TSkinManage() : FTimer(std::make_unique<pc::TTimer>(nullptr)) {
  FTimer->SetEnabled(false);
  FTimer->SetInterval(100);
  // The callback holds a bare `this`, so the timer must not outlive the manager.
  FTimer->SetOnTimer([this](pc::TObject*) { RunAction(); });
}

TSkinManage::~TSkinManage() {
  // State 4 makes RemoveForm and Purge return at once, so a skinner's destructor cannot change
  // FForms while the loop below empties it.
  FState = 4;
  FActive = false;
  // The timer goes first, so no action can start on a manager that is half taken down.
  FTimer.reset();
  while (!FForms.empty()) {
    TFormSkinner* f = FForms.back();
    // Off the list before it is deleted, so FForms never holds a dangling pointer.
    FForms.pop_back();
    f->UnhookForDestroy();
    delete f;
  }
  for (auto& p : FPopupMenus) p->Unsubclass();
  FPopupMenus.clear();
  FSkinDatas.clear();
  // The hook stays installed while the windows are unskinned; a notification in that time finds
  // FActive false and skins nothing.
  if (hook_) win::UnhookWindowsHookEx(hook_);
  hook_ = nullptr;
  hook_finished_ = true;
}

void TSkinManage::InstallHook() {
  if (hook_) return;
  // The thread id limits the hook to this thread's windows, and a procedure inside the process
  // needs no module handle.
  hook_ = win::SetWindowsHookEx(
      win::WH_CBT, [this](int code, win::WPARAM wp, win::LPARAM lp) { return HookProc(code, wp, lp); }, nullptr,
      win::GetCurrentThreadId());
}

// For the three codes handled here `wp` is the window. A nonzero answer from a CBT hook would
// forbid the operation, so the next hook's answer is returned whatever was done here.
win::LRESULT TSkinManage::HookProc(int code, win::WPARAM wp, win::LPARAM lp) {
  if (!hook_finished_) {
    auto hwnd = reinterpret_cast<win::HWND>(wp);
    switch (code) {
      case win::HCBT_CREATEWND: {
        auto* cbt = reinterpret_cast<win::CBT_CREATEWND*>(lp);
        const win::CREATESTRUCT* cs = cbt ? cbt->lpcs : nullptr;
        if (cs && !(static_cast<win::DWORD>(cs->style) & win::WS_CHILD) && cs->lpszClass &&
            std::string_view(cs->lpszClass) == win::kMenuClass)
          SkinPopupMenu(hwnd);
        // A document window of an MDI frame is skinned as it is made.
        if (cs && (static_cast<win::DWORD>(cs->dwExStyle) & win::WS_EX_MDICHILD)) TrySkinWindow(hwnd);
        break;
      }
      case win::HCBT_DESTROYWND: ReleasePopupMenu(hwnd); break;
      case win::HCBT_ACTIVATE:
        // From now on Schedule starts the timer instead of only flipping FActive. Testing for 0
        // keeps the shutdown state 4 from being overwritten.
        if (FState == 0) FState = 1;
        TrySkinWindow(hwnd);
        break;
      default: break;
    }
  }
  return win::CallNextHookEx(hook_, code, wp, lp);
}

void TSkinManage::RegisterSkinData(TSkinData* sd) {
  FSkinDatas.push_back(sd);
  if (!FMainSkinData && sd->SkinFormtype == TSkinFormType::sfMainform) FMainSkinData = sd;
}

void TSkinManage::UnregisterSkinData(TSkinData* sd) {
  FSkinDatas.erase(std::remove(FSkinDatas.begin(), FSkinDatas.end(), sd), FSkinDatas.end());
  // No other sfMainform component moves up. The place stays empty until one registers, and
  // FilterClass accepts every window in the meantime.
  if (FMainSkinData == sd) FMainSkinData = nullptr;
  if (FActionTarget == sd) FActionTarget = nullptr;
}

void TSkinManage::FreeForm(TFormSkinner* f) {
  // Erased before the delete, so the RemoveForm call from the skinner's destructor finds the entry
  // already gone.
  FForms.erase(std::remove(FForms.begin(), FForms.end(), f), FForms.end());
  delete f;
}

// Frees the skinners whose FSkinState is 6, so that FindForm no longer reports their windows as
// skinned.
void TSkinManage::Purge() {
  if (FState == 4) return;
  for (std::size_t i = FForms.size(); i-- > 0;) {
    // Freeing one skinner may take others off the list, so the index is checked against the size
    // again on each round.
    if (i >= FForms.size()) continue;
    if (FForms[i]->FSkinState == 6) FreeForm(FForms[i]);
  }
}

TFormSkinner* TSkinManage::FindForm(win::HWND w) const {
  for (TFormSkinner* f : FForms)
    if (f->FHandle == w) return f;
  return nullptr;
}

// Only drops the pointer and frees nothing, which lets a skinner call it from its own destructor.
void TSkinManage::RemoveForm(win::HWND w) {
  if (FState == 4) return;
  FForms.erase(std::remove_if(FForms.begin(), FForms.end(), [w](TFormSkinner* f) { return f->FHandle == w; }),
               FForms.end());
}

// The skinner enters FForms only after SkinForm or SkinWindow returns; until then FindForm does
// not know the window.
bool TSkinManage::TrySkinWindow(win::HWND w) {
  if (!FActive) return false;
  Purge();
  if (!win::IsWindow(w)) return false;
  // A window can be skinned without being in FForms, as a popup menu is, so it is asked by message
  // as well as looked up.
  if (win::SendMessage(w, kMsgIsSkinned, 0, 0) == 1 || FindForm(w)) return false;
  pc::TControl* form = nullptr;
  for (int i = 0; i < pc::TApplication::FormCount(); ++i) {
    pc::TCustomForm* f = pc::TApplication::Forms(i);
    if (f->HandleAllocated() && f->Handle() == w) {
      form = f;
      break;
    }
  }
  if (!form) form = FindControlOfWindow(w);
  const auto style = static_cast<win::DWORD>(win::GetWindowLong(w, win::GWL_STYLE));
  const std::string class_name = win::GetClassName(w);
  const auto ex_style = static_cast<win::DWORD>(win::GetWindowLong(w, win::GWL_EXSTYLE));
  const bool mdi_child = ex_style & win::WS_EX_MDICHILD;
  // An embedded form is part of its host; a document window of an MDI client is not embedded.
  if (!FForceAll && (style & win::WS_CHILD) && !mdi_child &&
      core::ascii_lower(win::GetClassName(win::GetParent(w))) != "mdiclient")
    return false;
  // A window without a form must come from the program's own module, which leaves the windows of
  // loaded libraries alone. Class #32770, the system's dialog class, is let through from any
  // module.
  if (!form &&
      reinterpret_cast<win::HINSTANCE>(win::GetWindowLongPtr(w, win::GWLP_HINSTANCE)) !=
          win::GetModuleHandle(nullptr) &&
      class_name != "#32770")
    return false;
  gdi::RECT r{};
  win::GetWindowRect(w, &r);
  // An MDI child is tried while it is still being created, when it may have no size yet, so it is
  // excused from this test.
  if ((r.right - r.left == 0 || r.bottom - r.top == 0) && !mdi_child) return false;
  // A form opts out of skinning with a Tag of 99.
  if (form && form->Tag == 99) return false;
  for (std::string_view part : kUnskinnedClassParts)
    if (contains(class_name, part)) return false;
  if (class_name == "TApplication") return false;
  if (!FilterClass(w, class_name)) return false;
  TSkinData* sd = ChooseSkinData(w);
  if (!sd || sd->FSkinNotReady) return false;
  auto f = std::make_unique<TFormSkinner>(form);
  f->FHandle = w;
  f->FWindowName = class_name;
  if (form) f->SkinForm(sd, form);
  else f->SkinWindow(sd);
  // Until here an exception frees the skinner again; from here on the bare pointer in FForms
  // stands for it.
  FForms.push_back(f.release());
  // Posted rather than sent, so it is handled after the hook callback or message that led here has
  // finished.
  win::PostMessage(w, kMsgActivate, 0, kActivateParam);
  return true;
}

bool TSkinManage::FilterClass(win::HWND w, const std::string& class_name) const {
  bool result = true;
  if (!FMainSkinData) return result;
  const std::string lower = core::ascii_lower(class_name);
  if (contains(lower, "preview") && !InSet(FMainSkinData->Options, xoPreview)) result = false;
  if (class_name == "#32770" && (win::GetWindowLong(w, win::GWL_STYLE) & 0x200)) result = false;
  if (lower == kUnskinnedLowerClass) result = false;
  // The main component is called last, with the verdict of the tests above.
  FMainSkinData->FilterWindow(w, class_name, result);
  return result;
}

TSkinData* TSkinManage::ChooseSkinData(win::HWND w) const {
  // Walked from the back so that the latest registered component wins. An owner that is not a
  // windowed control gives null in the cast and is passed over.
  for (auto it = FSkinDatas.rbegin(); it != FSkinDatas.rend(); ++it) {
    TSkinData* sd = *it;
    if (sd->SkinFormtype != TSkinFormType::sfOnlyThisForm) continue;
    if (auto* owner = dynamic_cast<pc::TWinControl*>(sd->Owner());
        owner && owner->HandleAllocated() && owner->Handle() == w)
      return sd;
  }
  const std::string lower = core::ascii_lower(win::GetClassName(w));
  // Dialogs with no sfDialog component fall through to the main-form search below.
  if (lower == "tmessageform" || lower == "#32770") {
    for (auto it = FSkinDatas.rbegin(); it != FSkinDatas.rend(); ++it)
      if ((*it)->SkinFormtype == TSkinFormType::sfDialog) return *it;
  }
  for (auto it = FSkinDatas.rbegin(); it != FSkinDatas.rend(); ++it)
    if ((*it)->SkinFormtype == TSkinFormType::sfMainform) return *it;
  // Any kind will do here: with only an sfDialog component registered, ordinary windows get it
  // too.
  return FSkinDatas.empty() ? nullptr : FSkinDatas.front();
}

bool TSkinManage::SkinFormIfShown(pc::TCustomForm* form) {
  if (!form->Visible() || !form->HandleAllocated()) return true;
  if (win::GetWindowLong(form->Handle(), win::GWL_STYLE) & win::WS_CHILD) return true;
  return TrySkinWindow(form->Handle());
}

bool TSkinManage::IsPopupMenu(win::HWND w) const {
  return std::any_of(FPopupMenus.begin(), FPopupMenus.end(), [w](const auto& p) { return p->Window() == w; });
}

void TSkinManage::SkinPopupMenu(win::HWND w) {
  if (!FActive || win::SendMessage(w, kMsgIsSkinned, 0, 0) == 1 || IsPopupMenu(w)) return;
  TSkinData* sd = ChooseSkinData(w);
  if (!sd || sd->FSkinNotReady) return;
  // Each kind of menu has its own switch in SkinControls; for kind 1 either xcMainMenu or
  // xcMenuItem is enough.
  switch (FPopupKind) {
    case 0:
      if (!InSet(sd->SkinControls, xcPopupMenu)) return;
      break;
    case 1:
      if (!InSet(sd->SkinControls, xcMainMenu) && !InSet(sd->SkinControls, xcMenuItem)) return;
      break;
    case 2:
      if (!InSet(sd->SkinControls, xcSystemMenu)) return;
      break;
    default: break;
  }
  auto p = std::make_unique<TPopupMenuSkinner>();
  p->Subclass(w, sd, nullptr);
  FPopupMenus.push_back(std::move(p));
}

// The hook calls this for each window being destroyed, so finding no entry is an ordinary outcome.
bool TSkinManage::ReleasePopupMenu(win::HWND w) {
  auto it = std::find_if(FPopupMenus.begin(), FPopupMenus.end(), [w](const auto& p) { return p->Window() == w; });
  bool found = it != FPopupMenus.end();
  if (found) {
    (*it)->Unsubclass();
    FPopupMenus.erase(it);
  }
  // Reset only when the last popup is gone, so submenus keep the kind of the menu they opened
  // from.
  if (FPopupMenus.empty()) FPopupKind = 0;
  return found;
}

void TSkinManage::AssignMenuHandle(win::HMENU menu) {
  // Each item drawn asks again. A menu is open in one window at a time: once a popup has it, an
  // older popup still without a menu (its items not drawn yet) must not take it as well, or its
  // background would be the one found for the menu.
  if (FindPopupBitmap(menu)) return;
  // The newest popup without a menu gets it: if the older of two already has its own, the younger
  // takes this one.
  for (auto it = FPopupMenus.rbegin(); it != FPopupMenus.rend(); ++it) {
    if ((*it)->MenuHandle()) continue;
    (*it)->SetMenuHandle(menu);
    return;
  }
}

// Needs a real handle: null would match a popup that has not been given its menu yet.
const SkinImage* TSkinManage::FindPopupBitmap(win::HMENU menu) const {
  for (const auto& p : FPopupMenus)
    if (p->MenuHandle() == menu) return &p->Background();
  return nullptr;
}

// Holds one pending action. A second call before the timer fires replaces the action and the
// interval, so only the last one runs.
void TSkinManage::Schedule(int action, unsigned interval_ms) {
  FAction = action;
  FTimer->SetInterval(interval_ms);
  if (FState != 0) {
    FTimer->SetEnabled(true);
    return;
  }
  // Before any window was activated there is nothing to do but remember the switch.
  if (action == 1) FActive = true;
  else if (action == 2) FActive = false;
}

// Works on the skinners of FActionTarget, so it has to be called before RunAction clears that
// target.
void TSkinManage::RefreshSkinData() {
  for (TFormSkinner* f : FForms)
    if (f->FSkinData == FActionTarget) f->FreeCaptionButtons();
}

void TSkinManage::RunAction() {
  // Stopping the timer first makes the action run once and not on every interval.
  FTimer->SetEnabled(false);
  TSkinData* sd = FActionTarget;
  if (!sd) return;
  auto unskin = [this](TFormSkinner* f) {
    f->Unskin();
    // The handle is copied because FreeForm deletes the skinner, and the window is repainted only
    // after that.
    const win::HWND h = f->FHandle;
    FreeForm(f);
    TFormSkinner::RepaintWindow(h);
  };
  if (sd->SkinFormtype == TSkinFormType::sfOnlyThisForm) {
    switch (FAction) {
      case 1:
        FActive = true;
        FForceAll = true;
        for (int i = pc::TApplication::FormCount(); i-- > 0;) {
          pc::TCustomForm* form = pc::TApplication::Forms(i);
          if (form == sd->Owner()) {
            SkinFormIfShown(form);
            break;
          }
        }
        FForceAll = false;
        break;
      case 2:
        FActive = false;
        Purge();
        for (auto it = FForms.rbegin(); it != FForms.rend(); ++it) {
          if ((*it)->FSkinData != sd) continue;
          unskin(*it);
          // Unskinning erased an element of FForms and so invalidated the iterator; the loop must
          // end here.
          break;
        }
        break;
      case 3:
        Purge();
        for (TFormSkinner* f : FForms) {
          if (f->FSkinData != sd) continue;
          f->FreeCaptionButtons();
          f->ComputeFrameSizes();
          f->Reskin();
          break;
        }
        break;
      default: break;
    }
  } else {
    switch (FAction) {
      case 1:
        FActive = true;
        FForceAll = true;
        Purge();
        for (int i = pc::TApplication::FormCount(); i-- > 0;) {
          // Skinning a form may change the list of forms, so the index is checked again before it
          // is used.
          if (i < pc::TApplication::FormCount()) SkinFormIfShown(pc::TApplication::Forms(i));
        }
        FForceAll = false;
        break;
      case 2:
        FActive = false;
        Purge();
        while (!FForms.empty()) unskin(FForms.front());
        break;
      case 3: {
        Purge();
        // Collected first so that the passes below do not depend on FForms staying unchanged.
        // Every frame size is computed before the first form is reskinned.
        std::vector<TFormSkinner*> mine;
        for (TFormSkinner* f : FForms)
          if (f->FSkinData == sd) mine.push_back(f);
        for (TFormSkinner* f : mine) {
          f->FreeCaptionButtons();
          f->ComputeFrameSizes();
        }
        for (TFormSkinner* f : mine) f->Reskin();
        break;
      }
      default: break;
    }
  }
  sd->SkinChanged();
  // A later tick returns at the top until someone sets a new target.
  FActionTarget = nullptr;
}

}  // namespace skin

namespace skin {

void TSkinManage::SetMDIMaximised(bool v) {
  // Only a change does any work, so FollowMDIChildren can report the same state repeatedly at no
  // cost.
  if (v == FMDIMaximised) return;
  FMDIMaximised = v;
  // The frame's menu bar shows the maximised child's buttons only while there is one.
  if (FMDIClient) win::PostMessage(win::GetParent(FMDIClient), kMsgRepaintFrame, 0, 0);
  if (FMainSkinData && InSet(FMainSkinData->Options, xoMDIChildBorder)) return;
  // Walks a copy, as the calls on a child may change FForms; the IsWindow test skips windows
  // already gone.
  for (TFormSkinner* f : std::vector<TFormSkinner*>(FForms)) {
    if (f->FMDIKind != 2 || !win::IsWindow(f->FHandle)) continue;
    if (v) {
      if (f->FHasRegion) f->RemoveRegion();
    } else if (!win::IsZoomed(f->FHandle)) {
      // A minimised child stays minimised and gets its title's region.
      f->ReadShowState();
      f->UpdateRegion();
      if (!f->FHasRegion) f->FrameChanged();
    }
  }
}

// A child being destroyed is still among the client's windows, so it is excluded by handle;
// otherwise closing the only maximised child would leave the state at maximised.
void TSkinManage::FollowMDIChildren(win::HWND client, win::HWND leaving) {
  bool maximised = false;
  for (win::HWND c = win::GetWindow(client, win::GW_CHILD); c && !maximised; c = win::GetWindow(c, win::GW_HWNDNEXT))
    maximised = c != leaving && (win::GetWindowLong(c, win::GWL_EXSTYLE) & win::WS_EX_MDICHILD) &&
                win::IsWindowVisible(c) && win::IsZoomed(c);
  SetMDIMaximised(maximised);
}

}  // namespace skin
