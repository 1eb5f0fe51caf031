/*
 * Draws the cover panel of a media player and passes mouse presses on to the player beneath it.
 * TSkinMP creates the panel when the player is hooked, moves, shows and hides it with the player,
 * and deletes it on unhooking. Paint reads the player's button sets by property name and stores
 * the visible flags and the button width. HitTest works from those stored values, so a click is
 * judged by the layout last painted. Glyphs are cut once from the embedded strip and kept by the
 * panel for its lifetime.
 */
#include "skin/media_player.h"

#include "platform/gdi/bmp_file.h"
#include "skin/control_painting.h"
#include "skin/draw_primitives.h"
#include "skin/form_skinner.h"

namespace skin {

namespace {

// The name and code tables run in the order of TMPBtnType, because one `kind` indexes both of
// them, FMPButtons and the glyph strip. A new kind needs its place in all of them.
constexpr const char* kMPButtonNames[kMPButtonKinds] = {"btPlay", "btPause", "btStop",   "btNext", "btPrev",
                                                        "btStep", "btBack",  "btRecord", "btEject"};
constexpr const char* kMPButtonCodes[kMPButtonKinds] = {"MPPLAY", "MPPAUSE", "MPSTOP",   "MPNEXT", "MPPREV",
                                                        "MPSTEP", "MPBACK",  "MPRECORD", "MPEJECT"};
// This order is also the glyph index that DrawMPButton computes: 0 enabled, 1 disabled, 2
// coloured.
constexpr const char* kMPStateCodes[3] = {"EN", "DI", "CL"};
constexpr int kGlyphSize = 16;
// Pixels of this colour in a glyph show the face behind it.
constexpr gdi::COLORREF kGlyphBackground = 32896;

// A set property's text ("[btPlay,btStop]"); a player without the property shows an empty set.
std::string set_text(const pc::TControl* player, std::string_view name) {
  if (!player || !pc::IsPublishedProp(player, name)) return {};
  return pc::GetStrProp(player, name);
}

bool in_set(const std::string& set, const char* name) {
  // After a hit that fails the end test, the search goes on one character later, so a longer name
  // with the same beginning does not hide a later exact one.
  for (std::size_t at = set.find(name); at != std::string::npos; at = set.find(name, at + 1)) {
    const std::size_t end = at + std::string_view(name).size();
    // Whole identifiers only ("btStep" is not "btSte").
    if (end == set.size() || set[end] == ',' || set[end] == ']' || set[end] == ' ') return true;
  }
  return false;
}

}  // namespace

gdi::Bitmap MediaPlayerGlyph(std::string_view name) {
  // Decoded on the first call and kept, since the constructor asks for 27 glyphs in a row.
  static const gdi::Bitmap strip = gdi::read_bmp(MediaPlayerGlyphStrip());
  for (int kind = 0; kind < kMPButtonKinds; ++kind)
    for (int state = 0; state < 3; ++state) {
      if (name != std::string(kMPStateCodes[state]) + "_" + kMPButtonCodes[kind]) continue;
      // Glyphs lie in groups of three states for each kind. "DI_MPSTOP" is kind 2, state 1, so it
      // is glyph 7 and starts at x = 112; the strip must then be at least 128 pixels wide.
      const int x0 = (kind * 3 + state) * kGlyphSize;
      if (strip.height() < kGlyphSize || strip.width() < x0 + kGlyphSize) return {};
      gdi::Bitmap g(kGlyphSize, kGlyphSize, gdi::PixelFormat::k24bit);
      for (int y = 0; y < kGlyphSize; ++y)
        for (int x = 0; x < kGlyphSize; ++x) g.set_pixel(x, y, strip.pixel(x0 + x, y));
      return g;
    }
  return {};
}

TWMediaPlayer::TWMediaPlayer(pc::TComponent* owner) : pc::TCustomControl(owner) {
  // Each glyph from the program's resource "<state>_<button>"; one it lacks stays empty.
  for (int kind = 0; kind < kMPButtonKinds; ++kind)
    for (int state = 0; state < 3; ++state) {
      // A slot gets a bitmap object even when its glyph is missing, so DrawMPButton has to test
      // Empty() as well as null.
      auto* g = new pc::TBitmap();
      const gdi::Bitmap picture = MediaPlayerGlyph(std::string(kMPStateCodes[state]) + "_" + kMPButtonCodes[kind]);
      if (picture.width() > 0) g->Assign(picture);
      FMPButtons[static_cast<std::size_t>(kind)].glyphs[static_cast<std::size_t>(state)] = g;
    }
}

TWMediaPlayer::~TWMediaPlayer() {
  for (Button& b : FMPButtons)
    for (auto*& g : b.glyphs) {
      delete g;
      g = nullptr;
    }
}

void TWMediaPlayer::AttachTo(TSkinMP* skinner, pc::TControl* player) {
  FPlayer = player;
  FSkinner = skinner;
  // `skinner` must already hold its skin data here, as the pointer is copied once and read for the
  // tag on the next line.
  FSkinData = skinner->FSkinData;
  Tag = FSkinData->DisableTag;
  CopyBounds(player);
  SetParent(player->Parent());
}

void TWMediaPlayer::CopyBounds(pc::TControl* player) {
  SetBounds(player->Left(), player->Top(), player->Width(), player->Height());
}

// Uses the flags and width left by the last Paint; before the first one nothing is visible and the
// answer is kMPNoButton. Both edges count, and the earlier button wins a shared edge: with a width
// of 30, x = 30 is the first visible button and x = 31 the second.
int TWMediaPlayer::HitTest(int x) const {
  int s = 0;
  for (int k = 0; k < kMPButtonKinds; ++k) {
    if (!FMPButtons[static_cast<std::size_t>(k)].visible) continue;
    if (s <= x && x <= s + FButtonWidth) return k;
    s += FButtonWidth;
  }
  return kMPNoButton;
}

void TWMediaPlayer::WndProc(pc::TMessage& m) {
  switch (m.Msg) {
    // Claims the background as erased, because Paint fills the whole panel itself and an erase
    // before it would flicker.
    case win::WM_ERASEBKGND: m.Result = 1; return;
    case win::WM_PAINT:
      PaintMessage(
          Handle(), m, [this](gdi::HDC dc) { Paint(dc); }, this, FPaintFailureReported);
      return;
    case win::WM_LBUTTONDOWN:
      FMouseDown = true;
      pc::TCustomControl::WndProc(m);
      // The coordinates go on unchanged, which holds because the panel has the player's parent,
      // place and size.
      if (auto* w = dynamic_cast<pc::TWinControl*>(FPlayer)) win::SendMessage(w->Handle(), m.Msg, m.WParam, m.LParam);
      win::ReleaseCapture();
      FHitButton = HitTest(win::GET_X_LPARAM(m.LParam));
      // Remembered for the release, which compares its own button with this one, and for the
      // pressed face in DrawMPButton.
      FDownButton = FHitButton;
      Invalidate();
      return;
    case win::WM_LBUTTONUP:
      FMouseDown = false;
      pc::TCustomControl::WndProc(m);
      FHitButton = HitTest(win::GET_X_LPARAM(m.LParam));
      // The player gets the release only when it ends on the button that was pressed; sliding to
      // another button withholds it.
      if (FHitButton == FDownButton)
        if (auto* w = dynamic_cast<pc::TWinControl*>(FPlayer)) win::SendMessage(w->Handle(), m.Msg, m.WParam, m.LParam);
      FDownButton = FHitButton;
      Invalidate();
      return;
    default: pc::TCustomControl::WndProc(m); return;
  }
}

void TWMediaPlayer::Paint(gdi::HDC dc) {
  // The sets are read afresh at each paint, so a change in the player's properties shows at the
  // next repaint without any notice from the player.
  const std::string visible = set_text(FPlayer, "VisibleButtons"), enabled = set_text(FPlayer, "EnabledButtons"),
                    coloured = set_text(FPlayer, "ColoredButtons");
  FVisibleCount = 0;
  for (int k = 0; k < kMPButtonKinds; ++k) {
    Button& b = FMPButtons[static_cast<std::size_t>(k)];
    b.visible = in_set(visible, kMPButtonNames[k]);
    b.enabled = in_set(enabled, kMPButtonNames[k]);
    b.coloured = in_set(coloured, kMPButtonNames[k]);
    FVisibleCount += b.visible;
  }
  const gdi::COLORREF face = gdi::resolve_color(FSkinData->FColours[3]);
  const int w = Width(), h = Height();
  // Leaving here also keeps the division below from dividing by zero.
  if (FVisibleCount == 0) {
    FillRectColor(dc, {0, 0, w, h}, face);
    return;
  }
  // The division rounds down and the rest stays face-coloured at the right: 100 pixels for 3
  // buttons gives 33 each and one spare column.
  FButtonWidth = w / FVisibleCount;
  SkinImage picture(
      gdi::Bitmap(std::max(1, w), std::max(1, h), gdi::PixelFormat::k24bit, gdi::pixel_from_colorref(face)));
  {
    // GDI allows a bitmap in one device context at a time, so this selection must end with the
    // block before `from` selects the same picture.
    SelectedBitmap b(picture.Handle());
    int x = 0;
    for (int k = 0; k < kMPButtonKinds; ++k) {
      if (!FMPButtons[static_cast<std::size_t>(k)].visible) continue;
      DrawMPButton(b.dc(), k, {x, 0, x + FButtonWidth, h});
      x += FButtonWidth;
    }
  }
  SelectedBitmap from(picture.Handle());
  gdi::BitBlt(dc, 0, 0, w, h, from.dc(), 0, 0, gdi::SRCCOPY);
}

void TWMediaPlayer::DrawMPButton(gdi::HDC dc, int kind, const gdi::RECT& r) {
  const Button& b = FMPButtons[static_cast<std::size_t>(kind)];
  // Disabled takes precedence over coloured when a button is not in the enabled set.
  const int state = b.enabled ? (b.coloured ? 2 : 0) : 1;
  // Face frames are 1 up, 2 pressed and 3 disabled; the disabled test comes last so that a press
  // cannot change a disabled button's face.
  int frame = FMouseDown && kind == FDownButton ? 2 : 1;
  if (!b.enabled) frame = 3;
  if (const TDataSkinButton* faces = FSkinData->FButtons.get())
    DrawNineGrid(dc, r, faces->Image, false, faces->Tile != 0, faces->Trans != 0, faces->Frame, frame,
                 faces->Margins());
  const pc::TBitmap* g = b.glyphs[static_cast<std::size_t>(state)];
  const gdi::Bitmap* pixels = g && !g->Empty() ? gdi::GetBitmapPixels(g->Handle()) : nullptr;
  if (!pixels) return;
  int x = (r.width() - g->Width()) / 2, y = (r.height() - g->Height()) / 2;
  if (frame == 2) ++x, ++y;
  // The glyph with its background colour replaced by the face colour.
  gdi::Bitmap copy = *pixels;
  // The recolouring is done on a copy, since the stored glyph must keep its background colour to
  // be matched again at the next paint.
  const gdi::Pixel behind = gdi::pixel_from_colorref(gdi::resolve_color(FSkinData->FColours[3]));
  for (int py = 0; py < copy.height(); ++py)
    for (int px = 0; px < copy.width(); ++px)
      if (copy.pixel(px, py) == gdi::pixel_from_colorref(kGlyphBackground)) copy.set_pixel(px, py, behind);
  SkinImage glyph(std::move(copy));
  SelectedBitmap from(glyph.Handle());
  gdi::BitBlt(dc, r.left + x, y, glyph.Width(), glyph.Height(), from.dc(), 0, 0, gdi::SRCCOPY);
}

// ---- the skinner ----

TSkinMP::~TSkinMP() {
  // The panel can outlive this object, so it must forget it, or its later removal would notify a
  // destroyed skinner.
  if (FOverlay) FOverlay->RemoveFreeNotification(this);
}

void TSkinMP::Notification(pc::TComponent* c, pc::TOperation op) {
  // The form skinner may free the panel first; clearing the pointer lets the tests of FOverlay
  // elsewhere in this class stay valid.
  if (op == pc::TOperation::opRemove && c == FOverlay) FOverlay = nullptr;
  TSkinControl::Notification(c, op);
}

void TSkinMP::HookControl(TFormSkinner* form, TSkinData* sd, bool set_color, pc::TCanvas* canvas) {
  TSkinControl::HookControl(form, sd, set_color, canvas);
  // A repeated hook keeps the existing panel instead of laying a second one over it.
  if (!FControl || FOverlay) return;
  FOverlay = new TWMediaPlayer(form);
  FOverlay->FreeNotification(this);
  FOverlay->AttachTo(this, FControl);
  FOverlay->SetVisible(FControl->Visible());
}

// The two cases handled here end without the inherited AfterMessage; other messages go on to it.
void TSkinMP::AfterMessage(pc::TMessage& m) {
  switch (m.Msg) {
    case win::WM_WINDOWPOSCHANGED:
      if (FOverlay) FOverlay->CopyBounds(FControl);
      break;
    case pc::CM_VISIBLECHANGED:
      if (FOverlay) FOverlay->SetVisible(FControl->Visible());
      break;
    default: TSkinControl::AfterMessage(m); break;
  }
}

void TSkinMP::Unhook() {
  TSkinControl::Unhook();
  // In state 6 the panel is left to its owner. Otherwise the pointer and the notification are
  // dropped before the delete, so the panel's destruction does not call back into Notification.
  if (FHookState != 6 && FOverlay) {
    TWMediaPlayer* overlay = FOverlay;
    FOverlay = nullptr;
    overlay->RemoveFreeNotification(this);
    delete overlay;
  }
}

}  // namespace skin
