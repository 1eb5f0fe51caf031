/*
 * Paints a complete skin in memory, loads it into a TSkinData the way a form would stream it, and
 * gives tests windows whose messages and pixels they can check. synthetic_skin_package joins the
 * pictures and an ini text into a package, stream_of puts its length in front, and start_skin
 * loads the result. SetUp registers the window class, so it has to run before make can create a
 * window. Messages collect in the global g_trace, which SetUp empties for the next test.
 */
#include "skin/tests/skin_fixture.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "platform/gdi/bmp_file.h"
#include "platform/gdi/png_file.h"
#include "skin/skin_reader.h"

namespace skin::test {
namespace {

// Fills the rounded corners; the Trans keys of the ini text decide whether the window region
// leaves these pixels out.
constexpr gdi::COLORREF kKey = 0xFF00FF;

// Integer division picks the frame: with frame_w 6 and count 2 the picture is 12 wide, x = 5 falls
// in frame 1 and x = 6 in frame 2.
gdi::Bitmap solid_frames(int tag, int frame_w, int frame_h, int count, bool vertical) {
  const int w = vertical ? frame_w : frame_w * count, h = vertical ? frame_h * count : frame_h;
  gdi::Bitmap b(w, h, gdi::PixelFormat::k24bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.set_pixel(x, y, gdi::pixel_from_colorref(frame_colour(tag, (vertical ? y / frame_h : x / frame_w) + 1)));
  return b;
}

// Cuts the rounded corner into the top-left (or top-right) corner of a w x h frame at (x0, y0).
void cut_corner(gdi::Bitmap& b, int x0, int y0, int w, bool left) {
  // Row y loses kCorner - y pixels, so 3, 2 and 1. w is the width of one frame, not of the
  // picture: on the right with w = 6, row 0 paints x0 + 5, x0 + 4 and x0 + 3.
  for (int y = 0; y < kCorner; ++y)
    for (int i = 0; i < kCorner - y; ++i)
      b.set_pixel(x0 + (left ? i : w - 1 - i), y0 + y, gdi::pixel_from_colorref(kKey));
}

// A side border of two frames with the rounded corner cut on the outer side.
gdi::Bitmap side_border(int tag, int width, bool left) {
  gdi::Bitmap b = solid_frames(tag, width, 40, 2, false);
  for (int f = 0; f < 2; ++f) cut_corner(b, f * width, 0, width, left);
  return b;
}

// The title: two stacked frames, with or without the rounded corner at both top corners.
gdi::Bitmap title_bar(int height, bool corners) {
  gdi::Bitmap b = solid_frames(kTagTop, 60, height, 2, true);
  // The frames are stacked, so x0 stays 0 and the second frame's corners start at row height, 28
  // for the default title.
  if (corners)
    for (int f = 0; f < 2; ++f)
      for (bool left : {true, false}) cut_corner(b, 0, f * height, 60, left);
  return b;
}

}  // namespace
// A global because a window procedure is a plain function without access to the fixture object,
// and outside the unnamed namespace because the header declares it extern.
std::vector<std::string> g_trace;
namespace {

win::LRESULT recording_proc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  // The system uses the low four bits of a WM_SYSCOMMAND wParam itself, so they are masked off to
  // leave the bare command.
  if (msg == win::WM_SYSCOMMAND) g_trace.push_back(std::to_string(msg) + ":" + std::to_string(wp & 0xFFF0));
  else if (msg == kMsgButtonAction) g_trace.push_back(std::to_string(msg) + ":" + std::to_string(wp));
  else g_trace.push_back(std::to_string(msg));
  // Recording comes before this call, so messages that the default handling sends in turn appear
  // after the one that caused them.
  return win::DefWindowProc(hwnd, msg, wp, lp);
}

}  // namespace

gdi::COLORREF frame_colour(int tag, int k) { return gdi::RGB(30 * tag, 60 * k, 90); }
// The smaller green step keeps the fifth frame within a byte: 45 * 5 = 225, where the 60 of
// frame_colour would give 300.
gdi::COLORREF five_frame_colour(int tag, int k) { return gdi::RGB(10 * tag, 45 * k, 150); }

namespace {
gdi::Bitmap five_frames(int tag, int fw, int fh) {
  gdi::Bitmap b(fw * 5, fh, gdi::PixelFormat::k24bit);
  for (int y = 0; y < fh; ++y)
    for (int x = 0; x < fw * 5; ++x) b.set_pixel(x, y, gdi::pixel_from_colorref(five_frame_colour(tag, x / fw + 1)));
  return b;
}
}  // namespace

std::vector<std::uint8_t> synthetic_skin_package(bool trans, int title, bool title_corners) {
  auto bmp = [](const gdi::Bitmap& b) { return gdi::write_bmp(b, gdi::PixelFormat::k24bit); };
  std::vector<SkinEntry> entries = {
      {"top.bmp", bmp(title_bar(title, title_corners))},
      {"left.bmp", bmp(side_border(kTagLeft, kLeft, true))},
      {"right.bmp", bmp(side_border(kTagRight, kRight, false))},
      {"bottom.bmp", bmp(solid_frames(kTagBottom, 40, kBottom, 2, true))},
      {"close.bmp", bmp(solid_frames(kTagClose, kButtonSize, kButtonSize, 4, false))},
      {"max.bmp", bmp(solid_frames(kTagMax, kButtonSize, kButtonSize, 4, false))},
      {"min.bmp", bmp(solid_frames(kTagMin, kButtonSize, kButtonSize, 4, false))},
      {"menu.bmp", bmp(solid_frames(kTagMenu, 30, 30, 1, false))},
      {"button.bmp", bmp(five_frames(kTagButtons, kButtonFrame, kButtonFrame))},
      {"menuitem.bmp", bmp(five_frames(kTagMenuItem, kItemFrameW, kItemFrameH))},
      {"mdi.bmp", bmp(solid_frames(kTagMdi, kButtonSize, kButtonSize, 12, false))},
  };
  // Reaches the Trans keys of the four borders only. The numbers in the text below repeat
  // constants of the header and must change with them: Xcoord 26, 44 and 62 are kCloseX, kMaxX and
  // kMinX, and ButtonFace 192,208,224 is C0, D0, E0 in hex, which kFace holds with blue in the
  // high position as 0x00E0D0C0.
  const std::string t = trans ? "1" : "0";
  // clang-format off
  const std::string ini =
      "[Personality]\n"
      "Top=top.bmp\nTopFrame=2\nTopTopHeight=10\nTopBotHeight=10\nTopTrans=" + t + "\n"
      "Left=left.bmp\nLeftFrame=2\nLeftTopHeight=4\nLeftBotHeight=4\nLeftTrans=" + t + "\n"
      "Right=right.bmp\nRightFrame=2\nRightTopHeight=4\nRightBotHeight=4\nRightTrans=" + t + "\n"
      "Bottom=bottom.bmp\nBottomFrame=2\nBottomTopHeight=10\nBottomBotHeight=10\nBottomTrans=" + t + "\n"
      "TextShift=30\nTextShiftVert=0\nTextRightClip=70\nTextAlignment=0\n"
      "[Button0]\nButtonImage=close.bmp\nframe=4\nAction=0\nAlign=1\nXcoord=26\nYcoord=6\n"
      "[Button1]\nButtonImage=max.bmp\nframe=4\nAction=1\nAlign=1\nXcoord=44\nYcoord=6\nVisibility=6\nVisibility1=6\n"
      "[Button2]\nButtonImage=min.bmp\nframe=4\nAction=2\nAlign=1\nXcoord=62\nYcoord=6\nVisibility=6\nVisibility1=6\n"
      "[Button3]\nAction=3\nAlign=0\nXcoord=8\nYcoord=6\n"
      "[MDICONTROLS]\nImage=mdi.bmp\n"
      "[MenuBackground]\nImage=menu.bmp\nLeftWidth=3\nTopHeight=3\nRightWidth=3\nBottomHeight=3\n"
      "[Buttons]\nBitmap=button.bmp\nLeftWidth=2\nTopHeight=2\nRightWidth=2\nBottomHeight=2\nTrans=0\n"
      "[MenuItem]\nImage=menuitem.bmp\nLeftWidth=3\nTopHeight=3\nRightWidth=3\nBottomHeight=3\n"
      "[Colours]\nButtonFace=192,208,224\nTitleTextActive=255,255,255\nTitleTextNoActive=64,64,64\n"
      "ButtonText=0,0,128\nMenu=250,250,240\nMenuText=0,64,0\nHilight=0,0,200\nHilightText=255,255,0\n"
      "ButtonShadow=128,128,128\n";
  // clang-format on
  entries.push_back({"skin.ini", std::vector<std::uint8_t>(ini.begin(), ini.end())});
  return build_skin_package(entries);
}

// Works like solid_frames but with strip_colour, whose steps of 20 keep twelve frames distinct:
// frame 12 has green 240.
gdi::Bitmap strip_of(int tag, int fw, int fh, int count, bool vertical) {
  const int w = vertical ? fw : fw * count, h = vertical ? fh * count : fh;
  gdi::Bitmap b(w, h, gdi::PixelFormat::k24bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.set_pixel(x, y, px(strip_colour(tag, (vertical ? y / fh : x / fw) + 1)));
  return b;
}

gdi::Pixel client_pixel(const gdi::Bitmap& screen, win::HWND hwnd, int x, int y) {
  gdi::POINT p{x, y};
  // Rewrites p in place to screen coordinates, so the picture passed in has to be of the whole
  // screen, not of one window.
  win::ClientToScreen(hwnd, &p);
  return screen.pixel(p.x, p.y);
}

// The ASSERT macros leave only this function, so the calling test carries on after a missing file
// or a size mismatch.
void expect_golden(const std::string& name, const gdi::Bitmap& shot) {
  const char* bin = std::getenv("THC_BINARY_DIR");
  const std::string out = std::string(bin ? bin : ".") + "/" + name + ".png";
  // Written before the checks, so a failed comparison still leaves the rendering to look at.
  gdi::write_png_file(out, shot);
  const std::string golden = "tests/golden/" + name + ".png";
  // The variable's presence alone counts, whatever its value, and the comparison then runs against
  // the file just written. The golden path is relative, so the tests must run from the directory
  // that holds tests/golden.
  if (std::getenv("THC_UPDATE_GOLDEN")) gdi::write_png_file(golden, shot);
  ASSERT_TRUE(std::filesystem::exists(golden)) << "missing golden file; the rendering is in " << out;
  const gdi::Bitmap expected = gdi::read_png_file(golden);
  // The sizes have to agree first, because the loop below reads both pictures at the coordinates
  // of shot.
  ASSERT_EQ(expected.width(), shot.width()) << name;
  ASSERT_EQ(expected.height(), shot.height()) << name;
  int differing = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) differing += expected.pixel(x, y) != shot.pixel(x, y);
  EXPECT_EQ(differing, 0) << "compare " << out << " with " << golden;
}

std::vector<std::uint8_t> stream_of(const std::vector<std::uint8_t>& package) {
  // A package of 300 bytes (0x012C) gets the prefix 2C 01 00 00.
  const auto n = static_cast<std::uint32_t>(package.size());
  std::vector<std::uint8_t> s = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                 static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
  s.insert(s.end(), package.begin(), package.end());
  return s;
}

void SkinTest::SetUp() {
  ComponentsTest::SetUp();
  g_trace.clear();
  // Captions in the deterministic test font.
  win::NONCLIENTMETRICS m;
  m.cbSize = 340;
  // The current metrics are read first so that the fields other than the caption font keep their
  // values.
  win::SystemParametersInfo(win::SPI_GETNONCLIENTMETRICS, m.cbSize, &m, 0);
  m.lfCaptionFont = gdi::LOGFONT{};
  m.lfCaptionFont.lfHeight = -10;
  m.lfCaptionFont.lfFaceName = std::string(gdi::kTestFontFace);
  win::SystemParametersInfo(0x002A, m.cbSize, &m, 0);
  win::WNDCLASSEX wc;
  wc.lpfnWndProc = recording_proc;
  wc.lpszClassName = "SkinRec";
  wc.style = win::CS_DBLCLKS;
  // Win32 accepts a system colour index plus one in place of a brush handle; the added one keeps
  // index 0 from looking like a null brush.
  wc.hbrBackground = reinterpret_cast<gdi::HBRUSH>(static_cast<std::uintptr_t>(gdi::COLOR_BTNFACE + 1));
  ASSERT_NE(win::RegisterClassEx(&wc), 0);
}

void SkinTest::TearDown() {
  DestroySkinManager();
  // Deleting a null pointer does nothing, so tests that never call start_skin can end here too.
  delete sd_;
  sd_ = nullptr;
  ComponentsTest::TearDown();
}

void SkinTest::start_skin(TSkinControlTypes controls, bool trans, bool title_corners) {
  sd_ = new TSkinData(nullptr);
  // BeginLoading and Loaded bracket the setup, so the properties and the skin stream are in place
  // before Loaded runs. sd_ holds one component and TearDown deletes one, so call this once per
  // test.
  sd_->BeginLoading();
  sd_->SkinControls = controls;
  sd_->SetActive(true);
  sd_->ReadSkinStream(stream_of(synthetic_skin_package(trans, kTitle, title_corners)));
  ASSERT_FALSE(sd_->FSkinNotReady);
  sd_->Loaded();
  ASSERT_NE(SkinManager(), nullptr);
}

win::HWND SkinTest::make(const char* caption, win::DWORD style, int x, int y, int w, int h, win::DWORD ex_style) {
  return win::CreateWindowEx(ex_style, "SkinRec", caption, style, x, y, w, h, nullptr, nullptr, nullptr, nullptr);
}

void SkinTest::show(win::HWND hwnd) {
  win::ShowWindow(hwnd, win::SW_SHOW);
  win::SetActiveWindow(hwnd);
  // Handles what showing and activating queued; UpdateWindow then paints what is still invalid,
  // and the second pump handles messages posted meanwhile.
  pump();
  win::UpdateWindow(hwnd);
  pump();
}

void SkinTest::use_test_menu_font() {
  win::NONCLIENTMETRICS m;
  // Reading the metrics back first keeps the caption font that SetUp chose.
  win::SystemParametersInfo(win::SPI_GETNONCLIENTMETRICS, m.cbSize, &m, 0);
  m.lfMenuFont = gdi::LOGFONT{};
  m.lfMenuFont.lfHeight = -10;
  m.lfMenuFont.lfFaceName = std::string(gdi::kTestFontFace);
  win::SystemParametersInfo(0x002A, m.cbSize, &m, 0);
}

void SkinTest::pass(int ms) {
  // Time moves first, in a single jump, so that whatever falls due within ms is already due when
  // pump runs.
  clock_.advance(std::chrono::milliseconds(ms));
  pump();
}

std::vector<std::string>& SkinTest::trace() { return g_trace; }

gdi::Bitmap SkinTest::on_screen(win::HWND hwnd) {
  gdi::RECT r;
  win::GetWindowRect(hwnd, &r);
  // Composes the whole screen rather than the window alone, so another window lying on top shows
  // up in the result.
  const gdi::Bitmap screen = win::ComposeScreen(0x000000);
  gdi::Bitmap out(r.right - r.left, r.bottom - r.top, gdi::PixelFormat::k24bit);
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x) out.set_pixel(x, y, screen.pixel(r.left + x, r.top + y));
  return out;
}

}  // namespace skin::test
