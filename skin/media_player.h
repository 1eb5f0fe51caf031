// Media players are not repainted in place: a panel of the same size and position covers the player
// and draws its visible buttons on skin faces with the player's glyphs; presses and releases on one
// button pass through to the player underneath, which keeps producing its own clicks.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/components/controls.h"
#include "skin/control_skinner.h"

namespace skin {

class TSkinMP;

// The program's glyphs of the player's buttons: one BMP strip of 16 x 16 glyphs (embedded at build
// time from assets/skin/mediaplayer_glyphs.bmp, which tools/image-gen draws).
std::span<const std::uint8_t> MediaPlayerGlyphStrip();
// The glyph resource of that name ("EN_MPPLAY": state code, then button code); an empty bitmap for a
// name the program does not hold.
gdi::Bitmap MediaPlayerGlyph(std::string_view name);

// Button kinds, in the player's order.
enum TMPBtnType { btPlay, btPause, btStop, btNext, btPrev, btStep, btBack, btRecord, btEject };
inline constexpr int kMPButtonKinds = 9, kMPNoButton = 9;

class TWMediaPlayer : public pc::TCustomControl {
public:
  // Loads every button's three glyphs from the program's resources (a missing one stays empty) and
  // frees them with itself.
  explicit TWMediaPlayer(pc::TComponent* owner);
  ~TWMediaPlayer() override;
  std::string ClassName() const override { return "TWMediaPlayer"; }
  // Covers `player` on its parent, tagged with the skin's DisableTag so that it is never skinned
  // itself. Keeps both pointers without owning them.
  void AttachTo(TSkinMP* skinner, pc::TControl* player);
  // Takes the player's place and size (the skinner calls it as the player moves).
  void CopyBounds(pc::TControl* player);
  // The visible button kind at `x`, or kMPNoButton.
  int HitTest(int x) const;

  struct Button {
    bool visible = false, enabled = false, coloured = false;
    std::array<pc::TBitmap*, 3> glyphs{};  // by glyph state: enabled, disabled, coloured
  };
  std::array<Button, kMPButtonKinds> FMPButtons;
  int FVisibleCount = 0;
  TSkinData* FSkinData = nullptr;
  bool FMouseDown = false;
  int FDownButton = kMPNoButton, FHitButton = kMPNoButton;
  int FButtonWidth = 0;
  pc::TControl* FPlayer = nullptr;
  TSkinMP* FSkinner = nullptr;

protected:
  void WndProc(pc::TMessage& m) override;

private:
  bool FPaintFailureReported = false;  // a painter's failure has been named (PaintMessage)
  void Paint(gdi::HDC dc);
  void DrawMPButton(gdi::HDC dc, int kind, const gdi::RECT& r);
};

class TSkinMP : public TSkinControl {
public:
  explicit TSkinMP(pc::TComponent* owner) : TSkinControl(owner) {}
  // Leaves the overlay to its owner, the form skinner.
  ~TSkinMP() override;
  std::string ClassName() const override { return "TSkinMP"; }
  // Lays a TWMediaPlayer (owned by the form skinner) over the player, which follows its place and
  // visibility; Unhook frees it unless the window is being destroyed.
  void HookControl(TFormSkinner* form, TSkinData* sd, bool set_color, pc::TCanvas* canvas) override;
  void Unhook() override;
  void AfterMessage(pc::TMessage& m) override;
  TWMediaPlayer* FOverlay = nullptr;

protected:
  void Notification(pc::TComponent* c, pc::TOperation op) override;
};

}  // namespace skin
