// Skinners that lay scroll-bar overlays over the native bars of a scrolling window and keep them in
// step with it: for a control of the component layer (list boxes, memos, grids ...), for a bare
// window, and for a stand-alone scroll-bar control. The native bars stay and keep working; the
// skinners hear of every move, resize, scroll and repaint through the window's messages and answer
// by placing or repainting the overlays.
#pragma once

#include <string>

#include "skin/control_skinner.h"
#include "skin/scroll_overlay.h"
#include "skin/skin_manager.h"

namespace skin {

class TSkinScrollbar : public TSkinControl {
public:
  explicit TSkinScrollbar(pc::TComponent* owner) : TSkinControl(owner) {}
  // Frees its two overlays.
  ~TSkinScrollbar() override;
  std::string ClassName() const override { return "TSkinScrollbar"; }

  // The only way this skinner is hooked.
  virtual void HookScrollControl(pc::TControl* control, TSkinData* sd, TFormSkinner* form, pc::TCanvas* canvas);
  void Unhook() override;
  bool BeforeMessage(pc::TMessage& m) override;
  void AfterMessage(pc::TMessage& m) override;
  void PaintSkin(gdi::HDC dc, const gdi::RECT& r) override;
  void RefreshSkin() override;

  // Shows each overlay over its bar of the window, or hides it when the bar is not shown.
  void PlaceOverlays();
  // Two rings around `r`: the skin's shadow colour outside, its face colour inside.
  void DrawBorder(gdi::HDC dc, const gdi::RECT& r) const;
  // DrawBorder around the window rectangle (moved to 0, 0) on `dc`; failures are swallowed.
  void PaintBorder(gdi::HDC dc);

  TWScrollbar* FHorzBar = nullptr;
  TWScrollbar* FVertBar = nullptr;
  bool FDrawBorder = false;

protected:
  void FreeOverlays();
};

class TSkinScrollbarH : public TSkinControl {
public:
  explicit TSkinScrollbarH(pc::TComponent* owner) : TSkinControl(owner) {}
  // Frees its two overlays.
  ~TSkinScrollbarH() override;
  std::string ClassName() const override { return "TSkinScrollbarH"; }
  // Lays an overlay (owned by this skinner) over each scroll bar of a window of no control; they
  // follow its size and scrolling and hide while it is hidden.
  void HookHandle(win::HWND handle, TSkinData* sd, TFormSkinner* form, pc::TCanvas* canvas) override;
  void Unhook() override;
  void AfterMessage(pc::TMessage& m) override;
  void PaintSkin(gdi::HDC dc, const gdi::RECT& r) override;
  void PlaceOverlays();

  TWScrollbar* FHorzBar = nullptr;
  TWScrollbar* FVertBar = nullptr;

private:
  void FreeOverlays();
};

class TSkinScControl : public TSkinControl {
public:
  explicit TSkinScControl(pc::TComponent* owner) : TSkinControl(owner) {}
  // Frees its overlay.
  ~TSkinScControl() override;
  std::string ClassName() const override { return "TSkinScControl"; }
  // Lays one overlay (owned by this skinner) over a scroll-bar control; it follows the control's
  // place, visibility and position. Unhook frees it unless the window is being destroyed.
  void HookScrollBar(pc::TControl* control, TSkinData* sd, TFormSkinner* form, pc::TCanvas* canvas);
  void Unhook() override;
  void AfterMessage(pc::TMessage& m) override;
  void PaintSkin(gdi::HDC dc, const gdi::RECT& r) override;

  TWScrollbar* FBar = nullptr;
};

}  // namespace skin
