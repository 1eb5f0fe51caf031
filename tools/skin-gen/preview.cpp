/*
 * Composes a picture of two console windows in memory through GDI calls and the skin engine's
 * drawing routines. window_preview owns the canvas and calls window once for each activation
 * state; window derives all its positions from the thickness of the border pictures, then paints
 * from back to front: face, borders, caption, tabs, pane, controls, status panels. Later steps
 * cover earlier ones, so their order is part of the result. The small helpers create, use and
 * delete their own GDI objects, leaving only text mode and text colour changed in the shared
 * device context.
 */
#include "tools/skin-gen/preview.h"

#include <string>

#include "platform/gdi/gdi.h"
#include "skin/draw_primitives.h"
#include "skin/image_util.h"

namespace skin_gen {

namespace gdi = platform::gdi;
using gdi::RECT;

namespace {

// The captions are Chinese, so the face must have Chinese glyphs.
constexpr const char* kFace = "WenQuanYi Micro Hei";

// Flags choose only the alignment, because the single-line and no-prefix flags are always added. r
// is a copy, so the caller's rectangle stays as it was.
void text(gdi::HDC dc, const std::string& s, RECT r, gdi::COLORREF colour, int height, gdi::UINT flags) {
  // A negative height asks GDI for a character height in pixels; a positive one would mean the
  // cell height, which includes internal leading, and give smaller text.
  gdi::HFONT font = gdi::CreateFont(-height, 0, 0, 0, gdi::FW_NORMAL, 0, 0, 0, gdi::GB2312_CHARSET, 0, 0,
                                    gdi::ANTIALIASED_QUALITY, 0, kFace);
  gdi::HGDIOBJ old = gdi::SelectObject(dc, font);
  gdi::SetBkMode(dc, gdi::TRANSPARENT);
  gdi::SetTextColor(dc, colour);
  gdi::DrawText(dc, s, &r, flags | gdi::DT_SINGLELINE | gdi::DT_NOPREFIX);
  // The old font goes back first, since a font must not be deleted while it is selected into a
  // device context.
  gdi::SelectObject(dc, old);
  gdi::DeleteObject(font);
}

// FillRect leaves out the right and bottom edges, so rectangles that share a coordinate meet
// without overlapping.
void fill(gdi::HDC dc, RECT r, gdi::COLORREF c) {
  gdi::HBRUSH b = gdi::CreateSolidBrush(gdi::resolve_color(c));
  gdi::FillRect(dc, &r, b);
  gdi::DeleteObject(b);
}

// Without button pictures nothing is drawn, not even the caption. Frames count from 1.
void button(gdi::HDC dc, const skin::TSkinObjects& s, RECT r, int frame, const std::string& caption) {
  if (!s.FButtons) return;
  skin::DrawNineGrid(dc, r, s.FButtons->Image, false, s.FButtons->Tile != 0, s.FButtons->Trans != 0, s.FButtons->Frame,
                     frame, s.FButtons->Margins());
  text(dc, caption, r, s.FColours[4], 13, gdi::DT_CENTER | gdi::DT_VCENTER);
}

// FBorders[1] to FBorders[4] and FTitle must be loaded, as they are used unconditionally; tabs,
// buttons and status panels are left out when their objects are null.
void window(gdi::HDC dc, const skin::TSkinObjects& s, int x, int y, int w, int h, bool active) {
  const auto& top = *s.FBorders[3];
  const auto& left = *s.FBorders[1];
  const auto& right = *s.FBorders[2];
  const auto& bottom = *s.FBorders[4];
  // Top and bottom pictures stack their frames vertically, while the side pictures place them next
  // to each other, so thickness is height or width divided by the frame count. A title picture 56
  // pixels high with 2 frames gives T = 28. The max keeps a frame count of 0 from dividing by
  // zero.
  const int T = top.Image.Height() / std::max(top.Frame, 1), L = left.Image.Width() / std::max(left.Frame, 1);
  const int R = right.Image.Width() / std::max(right.Frame, 1), B = bottom.Image.Height() / std::max(bottom.Frame, 1);
  const int frame = active ? 1 : 2;
  fill(dc, {x + L, y + T, x + w - R, y + h - B}, s.FColours[3]);
  skin::DrawNineGrid(dc, {x, y, x + w, y + T}, top.Image, true, top.Tile != 1, true, top.Frame, frame, top.Margins());
  skin::DrawNineGrid(dc, {x, y + T, x + L, y + h - B}, left.Image, false, left.Tile != 1, true, left.Frame, frame,
                     left.Margins());
  skin::DrawNineGrid(dc, {x + w - R, y + T, x + w, y + h - B}, right.Image, false, right.Tile != 1, true, right.Frame,
                     frame, right.Margins());
  skin::DrawNineGrid(dc, {x, y + h - B, x + w, y + h}, bottom.Image, true, bottom.Tile != 1, true, bottom.Frame, frame,
                     bottom.Margins());
  // Caption and caption buttons (close and minimise shown, maximise disabled as on a fixed window).
  const auto& title = *s.FTitle;
  // With x = y = 20, w = 480, T = 28 and title margins of 30 left, 6 top and 96 right, this is
  // {50, 26, 404, 48}. The right margin keeps long titles clear of the caption buttons; the
  // ellipsis flag shortens what does not fit.
  const RECT caption{x + title.LeftWidth, y + title.TopHeight, x + w - title.RightWidth, y + T};
  text(dc, "温湿度记录仪控制台 - 设备 01", caption, active ? title.ActiveText : title.InActiveText, title.FontHeight,
       gdi::DT_LEFT | gdi::DT_END_ELLIPSIS);
  fill(dc, {x + 8, y + 6, x + 24, y + 22}, gdi::RGB(250, 250, 250));  // stands in for the window icon
  for (const auto& b : s.FSysButtons) {
    if (b->Image.Empty() || b->Visibility == 100 || b->Align != 1) continue;
    const int bw = b->Image.Width() / std::max(b->Frame, 1), bh = b->Image.Height();
    // Xcoord is measured from the window's right edge to the button's left edge: with w = 480 and
    // Xcoord = 34, a button 26 wide covers 446 to 472 from the window's left.
    const int bx = x + w - b->Xcoord, by = y + b->Ycoord;
    // An inactive window shows state 4 for every button it draws. In the active one, action 1 also
    // gets 4, action 0 gets 3 and the others get 1.
    const int state = !active ? 4 : b->Action == 1 ? 4 : b->Action == 0 ? 3 : 1;
    skin::DrawFrameStretched(dc, {bx, by, bx + bw, by + bh}, b->Image, true, b->Frame, state);
  }
  // Tabs and the pane.
  const int cx = x + L + 10, cy = y + T + 10;
  if (s.FTabs) {
    const char* tabs[3] = {"实时数据", "历史记录", "参数设置"};
    for (int i = 0; i < 3; ++i) {
      // Tabs are 84 wide and touch. The first is the selected one, with frame 2 and its own text
      // colour.
      const RECT tr{cx + 84 * i, cy, cx + 84 * i + 84, cy + 26};
      skin::DrawNineGrid(dc, tr, s.FTabs->Image, false, s.FTabs->Tile != 0, s.FTabs->Trans != 0, s.FTabs->Frame,
                         i == 0 ? 2 : 1, s.FTabs->Margins());
      text(dc, tabs[i], tr, i == 0 ? s.FTabs->MouseOverColour2 : s.FTabs->NormalColour2, 13,
           gdi::DT_CENTER | gdi::DT_VCENTER);
    }
    // The pane starts at cy + 25 while the tabs end at cy + 26, so it must be drawn after them to
    // cover their last row and join up with them.
    skin::DrawNineGrid(dc, {cx, cy + 25, x + w - R - 10, cy + 120}, s.FTabs->Image2, false, false, false, 1, 1,
                       {4, 5, 4, 4});
  }
  // Controls on the pane: an edit, a combo, a check box, a radio button and buttons.
  const int py = cy + 38;
  if (s.FSunkEdge) {
    text(dc, "采样间隔", {cx + 12, py, cx + 80, py + 22}, s.FColours[0], 13, gdi::DT_LEFT | gdi::DT_VCENTER);
    // A combo box: the derived combo picture over the edit's white.
    fill(dc, {cx + 82, py + 2, cx + 198, py + 20}, gdi::RGB(255, 255, 255));
    // Drawn with transparency on, so the white fill has to be there first to show through the
    // key-coloured pixels.
    skin::DrawNineGrid(dc, {cx + 80, py, cx + 200, py + 22}, s.FComboButton->Image, false, false, true,
                       s.FComboButton->Frame, 1, s.FComboButton->Margins());
    text(dc, "60 秒", {cx + 86, py, cx + 180, py + 22}, s.FColours[0], 13, gdi::DT_LEFT | gdi::DT_VCENTER);
  }
  if (s.FButtons && !s.FButtons->CheckButton.Empty()) {
    // The cells lie side by side, so one cell is the picture's width over its frame count, at the
    // picture's full height.
    const int fw = s.FButtons->CheckButton.Width() / s.FButtons->CheckButtonFrame;
    skin::DrawFrameStretched(dc, {cx + 220, py + 4, cx + 220 + fw, py + 4 + s.FButtons->CheckButton.Height()},
                             s.FButtons->CheckButton, true, s.FButtons->CheckButtonFrame, 2);
    text(dc, "超限报警", {cx + 238, py, cx + 320, py + 22}, s.FColours[0], 13, gdi::DT_LEFT | gdi::DT_VCENTER);
    const int rw = s.FButtons->RadioButton.Width() / s.FButtons->RadioButtonFrame;
    skin::DrawFrameStretched(dc, {cx + 320, py + 4, cx + 320 + rw, py + 4 + s.FButtons->RadioButton.Height()},
                             s.FButtons->RadioButton, true, s.FButtons->RadioButtonFrame, 2);
    text(dc, "摄氏度", {cx + 338, py, cx + 420, py + 22}, s.FColours[0], 13, gdi::DT_LEFT | gdi::DT_VCENTER);
  }
  // The four buttons use different frames, so several looks can be compared in one picture.
  button(dc, s, {cx + 12, py + 40, cx + 100, py + 68}, 1, "读取数据");
  button(dc, s, {cx + 110, py + 40, cx + 198, py + 68}, 4, "保存报表");
  button(dc, s, {cx + 208, py + 40, cx + 296, py + 68}, 5, "设置时钟");
  button(dc, s, {cx + 306, py + 40, cx + 394, py + 68}, 3, "停止");
  // Status bar panels.
  if (s.FStatusBarEdges) {
    // The status row takes the 22 pixels just above the bottom border.
    const int sy = y + h - B - 22;
    const char* panels[3] = {"COM3 已连接", "温度 23.5 °C", "湿度 45.2 %RH"};
    for (int i = 0; i < 3; ++i) {
      // Panels are 146 wide at a pitch of 150, which leaves gaps of 4 pixels.
      const RECT pr{x + L + 2 + 150 * i, sy + 2, x + L + 148 + 150 * i, sy + 20};
      skin::DrawNineGrid(dc, pr, s.FStatusBarEdges->Image, false, false, false, s.FStatusBarEdges->Frame, 1,
                         s.FStatusBarEdges->Margins());
      text(dc, panels[i], {pr.left + 6, pr.top, pr.right, pr.bottom}, s.FColours[0], 12,
           gdi::DT_LEFT | gdi::DT_VCENTER);
    }
  }
}

}  // namespace

gdi::Bitmap window_preview(const skin::TSkinObjects& skin) {
  // Each window is 480 x 250, at y = 20 and y = 290, so a 20-pixel strip of desktop stays visible
  // around and between them.
  constexpr int W = 520, H = 560;
  skin::SkinImage canvas(
      gdi::Bitmap(W, H, gdi::PixelFormat::k24bit, gdi::pixel_from_colorref(gdi::RGB(206, 212, 220))));
  {
    // The inner block ends the selection's lifetime before the pixels are read below.
    skin::SelectedBitmap dc(canvas.Handle());
    window(dc.dc(), skin, 20, 20, W - 40, 250, true);
    window(dc.dc(), skin, 20, 290, W - 40, 250, false);
  }
  return *canvas.Pixels();
}

}  // namespace skin_gen
