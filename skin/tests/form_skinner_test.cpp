// A captioned window skinned by the creation hook: its frame sizes, region, look, hit-testing,
// caption buttons, system menu, hints, and the ways of unhooking it.
#include "skin/form_skinner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/components/comctrls.h"
#include "platform/gdi/png_file.h"
#include "skin/tests/skin_fixture.h"

namespace skin::test {
namespace {

// Makes real windows under an active skin, drives them with injected input, sent messages and a
// clock moved by hand, and checks what the skinner did. The tests call start_skin first, since a
// window is skinned as it is shown, and mostly go through skinned(), which notes the window's
// plain sizes and procedure before showing it. Results are read from three places: the skinner's
// fields, pixels taken from the screen, and g_trace, the messages that got through to the window's
// own procedure. Injected input takes effect in pump(), and delayed work such as hints or
// unhooking needs pass().
constexpr win::DWORD kCaptioned = win::WS_CAPTION | win::WS_SYSMENU | win::WS_MINIMIZEBOX;

// Counts from the outer corner of the window, not from its client area: with the window at (100,
// 80), the point (200, 14) becomes (300, 94).
gdi::POINT screen_point(win::HWND h, int x, int y) {
  gdi::RECT r;
  win::GetWindowRect(h, &r);
  return {r.left + x, r.top + y};
}

// WM_NCHITTEST and the non-client mouse messages carry screen coordinates packed into their
// lParam, so window coordinates have to go through here first.
win::LPARAM screen_lparam(win::HWND h, int x, int y) {
  const gdi::POINT p = screen_point(h, x, y);
  return win::MAKELPARAM(p.x, p.y);
}

// The window's region equals `expected` (which is used up).
void expect_region(win::HWND h, gdi::HRGN expected) {
  // GetWindowRgn copies into a region that must already exist, hence the empty one.
  gdi::HRGN actual = gdi::CreateRectRgn(0, 0, 0, 0);
  // ERROR means that the window has no region at all, which is a different failure from having one
  // of another shape.
  EXPECT_NE(win::GetWindowRgn(h, actual), gdi::ERROR);
  EXPECT_TRUE(gdi::EqualRgn(actual, expected));
  gdi::DeleteObject(actual);
  gdi::DeleteObject(expected);
}

// Keeps what a window was like before the skin next to the skinner that the manager attached to
// it, so that a test can compare both states. Call skinned() before using the helpers, because
// they read h_ and skinner_.
class FormSkinning : public SkinTest {
protected:
  // A 400 x 300 captioned window with system menu and minimise box, shown and skinned.
  win::HWND skinned(const char* caption = "Skinned") {
    // The sizes and the procedure are taken between creating and showing the window. Read after
    // show, they would already be those of the skinned window and the comparisons would prove
    // nothing.
    h_ = make(caption, kCaptioned, 100, 80, 400, 300);
    win::GetClientRect(h_, &client0_);
    win::GetWindowRect(h_, &window0_);
    proc0_ = win::GetWindowLongPtr(h_, win::GWLP_WNDPROC);
    show(h_);
    // This is null when the manager left the window alone, so a test that goes on to use skinner_
    // relies on the window having been accepted.
    skinner_ = SkinManager()->FindForm(h_);
    return h_;
  }
  // Finds a caption button by its action code; in these tests 0 is close, 1 maximise, 2 minimise
  // and 3 the icon. The pointer is borrowed from the skinner's list and dies when that list is
  // emptied, as ApplySkin does.
  TWinSysButton* button(int action) {
    for (auto& b : skinner_->FCaptionButtons)
      if (b->SkinObject->Action == action) return b.get();
    return nullptr;
  }
  // Counts the trace entries of one message since g_trace was last cleared. An entry is the bare
  // number or the number, a colon and a parameter, so 274 matches "274" and "274:5" but, thanks to
  // the colon, not "2745".
  int count(win::UINT msg) const {
    const std::string m = std::to_string(msg);
    return static_cast<int>(std::count_if(g_trace.begin(), g_trace.end(),
                                          [&](const std::string& s) { return s == m || s.rfind(m + ":", 0) == 0; }));
  }
  // Where the caption buttons are (window coordinates of their middles).
  gdi::POINT middle(int x_from_right) const {
    // x_from_right is the distance from the window's right edge to the button's left edge. For a
    // window 400 wide, a distance of 30 and a button size of 16 the middle is at 400 - 30 + 8 =
    // 378. The width is read on each call, so the result follows a resized window.
    gdi::RECT r;
    win::GetWindowRect(h_, &r);
    return {r.right - r.left - x_from_right + kButtonSize / 2, kButtonTop + kButtonSize / 2};
  }

  win::HWND h_ = nullptr;
  // Client and window rectangle before skinning; the skin must keep the first and give back the
  // second when it is switched off.
  gdi::RECT client0_{}, window0_{};
  // The window procedure before skinning, used to tell whether the window is hooked and whether
  // unhooking put it back.
  win::LONG_PTR proc0_ = 0;
  // Looked up in the manager, not owned here.
  TFormSkinner* skinner_ = nullptr;
};

// The skin keeps the client area and fits the window around it: the outer size becomes the client
// size plus the skin's borders and title. The top left corner stays where it was, so any change in
// size shows at the right and at the bottom.
TEST_F(FormSkinning, TheHookSkinsAWindowAroundItsClientAreaAndCutsItsRegion) {
  start_skin();
  skinned();
  ASSERT_NE(skinner_, nullptr);
  EXPECT_EQ(win::SendMessage(h_, kMsgIsSkinned, 0, 0), 1);
  EXPECT_NE(win::GetWindowLongPtr(h_, win::GWLP_WNDPROC), proc0_);
  EXPECT_EQ(count(win::WM_NCPAINT), 0);  // the system frame is never drawn

  gdi::RECT wr, cr;
  win::GetWindowRect(h_, &wr);
  win::GetClientRect(h_, &cr);
  EXPECT_EQ(cr.right, client0_.right);
  EXPECT_EQ(cr.bottom, client0_.bottom);
  const int W = wr.right - wr.left, H = wr.bottom - wr.top;
  EXPECT_EQ(W, client0_.right + kLeft + kRight);
  EXPECT_EQ(H, client0_.bottom + kTitle + kBottom);
  EXPECT_EQ(wr.left, window0_.left);
  EXPECT_EQ(wr.top, window0_.top);
  // The client area's corner in screen coordinates shows that the borders lie on the proper sides,
  // which the total size alone could not tell.
  gdi::POINT origin{0, 0};
  win::ClientToScreen(h_, &origin);
  EXPECT_EQ(origin.x - wr.left, kLeft);
  EXPECT_EQ(origin.y - wr.top, kTitle);

  // The region is the window without the key-coloured corner pixels of the side borders.
  gdi::HRGN expected = gdi::CreateRectRgn(0, 0, W, H);
  // Each row loses a pixel less than the one above it. If kCorner were 3, rows 0, 1 and 2 would
  // lose 3, 2 and 1 pixels at either side. Right and bottom edges of a region rectangle are
  // exclusive, so y to y + 1 is a single row.
  for (int y = 0; y < kCorner; ++y) {
    gdi::HRGN cut = gdi::CreateRectRgn(0, y, kCorner - y, y + 1);
    gdi::HRGN cut_right = gdi::CreateRectRgn(W - (kCorner - y), y, W, y + 1);
    gdi::CombineRgn(expected, expected, cut, gdi::RGN_DIFF);
    gdi::CombineRgn(expected, expected, cut_right, gdi::RGN_DIFF);
    // CombineRgn has put its result into expected, so the two pieces are no longer needed and
    // would leak if kept.
    gdi::DeleteObject(cut);
    gdi::DeleteObject(cut_right);
  }
  expect_region(h_, expected);
}

TEST_F(FormSkinning, BordersWithoutTheCutFlagGiveThePlainRectangle) {
  // The first argument is just the default, spelled out to reach the second, which takes the cut
  // flag off the borders. The window still has to have a region, since expect_region fails when
  // there is none.
  start_skin(TSkinData::kDefaultSkinControls, false);
  skinned();
  gdi::RECT wr;
  win::GetWindowRect(h_, &wr);
  gdi::HRGN expected = gdi::CreateRectRgn(0, 0, wr.right - wr.left, wr.bottom - wr.top);
  expect_region(h_, expected);
}

TEST_F(FormSkinning, ActiveInactiveAndLongCaptionLooksMatchTheGoldens) {
  start_skin();
  skinned();
  expect_golden("skinned_active", on_screen(h_));
  // Frame 1 of every border while active.
  const gdi::Bitmap active = on_screen(h_);
  // Reads one pixel inside each of the four borders, well away from the corners, so a mismatch
  // names the border at fault where the golden picture can only say that something differs.
  EXPECT_EQ(active.pixel(2, 150), px(frame_colour(kTagLeft, 1)));
  EXPECT_EQ(active.pixel(active.width() - 2, 150), px(frame_colour(kTagRight, 1)));
  EXPECT_EQ(active.pixel(200, active.height() - 2), px(frame_colour(kTagBottom, 1)));
  EXPECT_EQ(active.pixel(200, 2), px(frame_colour(kTagTop, 1)));
  EXPECT_EQ(active.pixel(0, 0), 0u);  // cut away: the screen shows through

  // Showing a second window takes the activation away from the first. It stands well to the right
  // and below, so it does not cover the pixels that are read next.
  win::HWND other = make("Other", kCaptioned, 600, 500, 150, 100);
  show(other);
  ASSERT_NE(win::GetActiveWindow(), h_);
  const gdi::Bitmap inactive = on_screen(h_);
  EXPECT_EQ(inactive.pixel(2, 150), px(frame_colour(kTagLeft, 2)));
  EXPECT_EQ(inactive.pixel(200, 2), px(frame_colour(kTagTop, 2)));
  expect_golden("skinned_inactive", inactive);

  // Shown again to make it active, so the long caption is compared in the active look.
  show(h_);
  win::SetWindowText(h_, "A caption far too long to fit between the icon and the buttons of this window frame");
  pump();
  const gdi::Bitmap long_caption = on_screen(h_);
  // The text ends before the right-hand clip of the title.
  EXPECT_LE(skinner_->FCaptionTextRect.right, long_caption.width() - kRight - 70);
  expect_golden("skinned_long_caption", long_caption);
}

// Asks two questions of each point: what WM_NCHITTEST answers, and which caption button ButtonAt
// finds. They are separate because a point on a button answers HTCAPTION just like the bare title,
// so the hit code cannot identify a button.
TEST_F(FormSkinning, HitTestsAndButtonsByPoint) {
  start_skin();
  skinned();
  gdi::RECT wr;
  win::GetWindowRect(h_, &wr);
  const int W = wr.right - wr.left, H = wr.bottom - wr.top;
  struct Case {
    gdi::POINT at;  // window coordinates
    win::LRESULT hit;
    int action;  // of the caption button found there, -1 none
  };
  // The two rows at kButtonTop pin down the edges of the close button: its left column belongs to
  // it, while the column kButtonSize further right is already outside.
  const Case cases[] = {
      {{0, 0}, win::HTNOWHERE, -1},     // cut corner, top rows keep the answer
      {{200, 1}, win::HTBORDER, -1},    // top edge
      {{200, 15}, win::HTCAPTION, -1},  // title
      {{200, kTitle - 1}, win::HTCAPTION, -1},
      {{2, 150}, win::HTBORDER, -1},  // the outer pixels of the side borders
      {{kLeft - 1, 150}, win::HTCAPTION, -1},
      {{200, H - 1}, win::HTBORDER, -1},
      {{200, 150}, win::HTCLIENT, -1},
      {{kLeft, kTitle}, win::HTCLIENT, -1},
      {middle(kCloseX), win::HTCAPTION, 0},
      {middle(kMaxX), win::HTCAPTION, 1},
      {middle(kMinX), win::HTCAPTION, 2},
      {{W - kCloseX, kButtonTop}, win::HTCAPTION, 0},
      {{W - kCloseX + kButtonSize, kButtonTop}, win::HTCAPTION, -1},
      {{kIconX + 2, kIconY + 2}, win::HTCAPTION, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(win::SendMessage(h_, win::WM_NCHITTEST, 0, screen_lparam(h_, c.at.x, c.at.y)), c.hit)
        << c.at.x << "," << c.at.y;
    // ButtonAt works in window coordinates, so the point makes the round trip through the screen
    // to test ScreenToWindowPoint as well.
    const gdi::POINT s = screen_point(h_, c.at.x, c.at.y);
    // The cast gives null both for no object and for one that is not a caption button; either way
    // the action counts as -1.
    auto* b = dynamic_cast<TWinSysButton*>(skinner_->ButtonAt(skinner_->ScreenToWindowPoint(s.x, s.y)));
    EXPECT_EQ(b ? b->SkinObject->Action : -1, c.action) << c.at.x << "," << c.at.y;
  }
}

TEST_F(FormSkinning, PointerInputGivesHotAndPressedFramesAndActsOnlyOnAReleaseOverThePressedButton) {
  start_skin();
  skinned();
  TWinSysButton* close = button(0);
  TWinSysButton* min = button(2);
  ASSERT_NE(close, nullptr);
  ASSERT_NE(min, nullptr);
  // Samples the screen 8 pixels into the button. BoundsRect is in window coordinates, which are
  // also those of the captured picture.
  auto look = [&](TWinSysButton* b) { return on_screen(h_).pixel(b->BoundsRect.left + 8, b->BoundsRect.top + 8); };
  const gdi::POINT close_at = screen_point(h_, middle(kCloseX).x, middle(kCloseX).y);
  const gdi::POINT min_at = screen_point(h_, middle(kMinX).x, middle(kMinX).y);

  win::inject_mouse_move(close_at);
  pump();
  // State has the number of the frame drawn: 1 at rest, 2 pressed, 3 hot. Checking the pixel too
  // shows that the change was painted and not just noted.
  EXPECT_EQ(close->State, 3);
  EXPECT_EQ(look(close), px(frame_colour(kTagClose, 3)));
  win::inject_mouse_button(close_at, win::MouseButton::kLeft, true);
  pump();
  EXPECT_EQ(close->State, 2);
  EXPECT_EQ(look(close), px(frame_colour(kTagClose, 2)));
  // Released over another button: nothing happens, and the pointer there makes that one hot.
  win::inject_mouse_move(min_at);
  // The press began on the close button, so a release over the minimise button must trigger
  // neither of them.
  win::inject_mouse_button(min_at, win::MouseButton::kLeft, false);
  pump();
  EXPECT_EQ(count(win::WM_SYSCOMMAND), 0);
  EXPECT_EQ(close->State, 1);
  EXPECT_EQ(look(close), px(frame_colour(kTagClose, 1)));
  EXPECT_EQ(min->State, 3);
  // Leaving the buttons for the title puts the hot one back.
  const gdi::POINT title = screen_point(h_, 200, 14);
  win::inject_mouse_move(title);
  pump();
  EXPECT_EQ(min->State, 1);
  EXPECT_EQ(look(min), px(frame_colour(kTagMin, 1)));

  // Pressed and released over the minimise button: the window is minimised.
  win::inject_mouse_move(min_at);
  win::inject_mouse_button(min_at, win::MouseButton::kLeft, true);
  win::inject_mouse_button(min_at, win::MouseButton::kLeft, false);
  pump();
  // Counted from the start of the test, so it also confirms that the earlier stray release sent
  // nothing late.
  EXPECT_EQ(count(win::WM_SYSCOMMAND), 1);
  EXPECT_NE(std::find(g_trace.begin(), g_trace.end(), "274:" + std::to_string(win::SC_MINIMIZE)), g_trace.end());
  EXPECT_TRUE(win::IsIconic(h_));
  EXPECT_EQ(skinner_->FShowState, 2);
}

// Pressing a button of an inactive window raises the window, and its frame is drawn again before the
// hand lets go: the button stays pressed through that paint and the release acts. A release ends the
// press, so a later paint draws every button at rest.
TEST_F(FormSkinning, AFrameDrawnWhileAButtonIsHeldKeepsThePressAndTheReleaseStillActs) {
  start_skin();
  skinned();
  TWinSysButton* min = button(2);
  ASSERT_NE(min, nullptr);
  auto look = [&] { return on_screen(h_).pixel(min->BoundsRect.left + 8, min->BoundsRect.top + 8); };
  // RDW_UPDATENOW has the frame painted before the call returns, so the checks after it need no
  // pump().
  auto paint_frame = [&] {
    win::RedrawWindow(h_, nullptr, nullptr, win::RDW_FRAME | win::RDW_INVALIDATE | win::RDW_UPDATENOW);
  };
  const gdi::POINT min_at = screen_point(h_, middle(kMinX).x, middle(kMinX).y);

  win::inject_mouse_move(min_at);
  // The press is pumped through before the frame is redrawn; otherwise the paint would meet a
  // button that is not yet held.
  win::inject_mouse_button(min_at, win::MouseButton::kLeft, true);
  pump();
  paint_frame();
  EXPECT_EQ(min->State, 2);
  EXPECT_EQ(look(), px(frame_colour(kTagMin, 2)));
  win::inject_mouse_button(min_at, win::MouseButton::kLeft, false);
  pump();
  EXPECT_EQ(count(win::WM_SYSCOMMAND), 1);
  EXPECT_TRUE(win::IsIconic(h_));

  // The release minimised the window, so it has to be restored before its frame can be seen again.
  win::ShowWindow(h_, win::SW_RESTORE);
  pump();
  paint_frame();
  EXPECT_EQ(look(), px(frame_colour(kTagMin, 1)));
}

TEST_F(FormSkinning, TheCloseButtonClosesAndTheDisabledMaximiseButtonDoesNothing) {
  start_skin();
  skinned();
  // The window is created without a maximise box, yet the button is still there: visible, disabled
  // and drawn with frame 4.
  TWinSysButton* max = button(1);
  ASSERT_NE(max, nullptr);
  EXPECT_TRUE(max->Visible);
  EXPECT_FALSE(max->Enabled);  // no maximise box
  EXPECT_EQ(on_screen(h_).pixel(max->BoundsRect.left + 8, max->BoundsRect.top + 8), px(frame_colour(kTagMax, 4)));
  // Maximise goes first because the click on close destroys the window. The buttons share one row,
  // so the y of either middle will do.
  for (int action : {1, 0}) {
    const gdi::POINT at = screen_point(h_, middle(action ? kMaxX : kCloseX).x, middle(kMaxX).y);
    win::inject_mouse_move(at);
    win::inject_mouse_button(at, win::MouseButton::kLeft, true);
    win::inject_mouse_button(at, win::MouseButton::kLeft, false);
    pump();
  }
  // A distance of 0 from the end means that find met no such entry: the disabled button sent no
  // command.
  EXPECT_EQ(g_trace.end() - std::find(g_trace.begin(), g_trace.end(), "274:" + std::to_string(win::SC_MAXIMIZE)), 0);
  EXPECT_NE(std::find(g_trace.begin(), g_trace.end(), "274:" + std::to_string(win::SC_CLOSE)), g_trace.end());
  EXPECT_FALSE(win::IsWindow(h_));  // the default answer to SC_CLOSE destroys it
}

// The system menu's window during its modal loop, seen from a creation hook that runs before the
// skin manager's.
struct MenuWatch {
  // The members are static because a hook procedure is a plain function with no object passed to
  // it.
  static inline win::HHOOK hook = nullptr;
  // Stays -1 until a menu window is destroyed, so a menu that did not open is told apart from one
  // that opened without a skin, which gives 0.
  static inline int skinned = -1;
  static inline gdi::Pixel corner = 0;
  // Looks at the menu at HCBT_DESTROYWND, when it has been painted but its window still exists.
  // The test itself cannot look, since it gets control back after the menu's loop has ended. The
  // code is checked before wp is used, because wp is a window handle just for some hook codes.
  static win::LRESULT proc(int code, win::WPARAM wp, win::LPARAM lp) {
    auto w = reinterpret_cast<win::HWND>(wp);
    if (code == win::HCBT_DESTROYWND && win::GetClassName(w) == win::kMenuClass) {
      skinned = static_cast<int>(win::SendMessage(w, kMsgIsSkinned, 0, 0));
      if (const gdi::Bitmap* b = win::GetBackingBitmap(w)) {
        corner = b->pixel(1, 1);
        // Kept for a person to look at.
        const char* bin = std::getenv("THC_BINARY_DIR");
        gdi::write_png_file(std::string(bin ? bin : ".") + "/skinned_system_menu.png", *b);
      }
    }
    // Passed on so that the hooks installed earlier, the skin manager's among them, get the
    // notification too.
    return win::CallNextHookEx(hook, code, wp, lp);
  }
};

TEST_F(FormSkinning, ARightClickOnTheCaptionOpensTheSkinnedSystemMenu) {
  start_skin();
  skinned();
  // Installed after start_skin because the newest hook is called first; in the other order the
  // manager would see the menu go before it was examined.
  MenuWatch::hook = win::SetWindowsHookEx(win::WH_CBT, MenuWatch::proc, nullptr, win::GetCurrentThreadId());
  const gdi::POINT title = screen_point(h_, 200, 14);
  // The clicks and the Escape key are all queued before pump(). The menu runs a loop of its own
  // inside that call, and without a waiting Escape nothing would end it.
  win::inject_mouse_move(title);
  win::inject_mouse_button(title, win::MouseButton::kRight, true);
  win::inject_mouse_button(title, win::MouseButton::kRight, false);
  win::inject_key(win::VK_ESCAPE, true);  // read by the menu's loop
  win::inject_key(win::VK_ESCAPE, false);
  pump();
  // Taken off before the checks, so a failing ASSERT cannot leave the hook behind for the tests
  // that follow.
  win::UnhookWindowsHookEx(MenuWatch::hook);
  EXPECT_EQ(MenuWatch::skinned, 1);
  EXPECT_EQ(MenuWatch::corner, px(frame_colour(kTagMenu, 1)));
  EXPECT_TRUE(SkinManager()->FPopupMenus.empty());  // released with its window

  ASSERT_NE(skinner_->FSystemPopup, nullptr);
  struct Expect {
    win::UINT id;
    bool enabled;
  };
  // Restore is off because the window is in its normal state, and maximise because it has no
  // maximise box.
  const Expect expected[] = {{win::SC_RESTORE, false}, {win::SC_MOVE, true},      {win::SC_SIZE, true},
                             {win::SC_MINIMIZE, true}, {win::SC_MAXIMIZE, false}, {win::SC_CLOSE, true}};
  pc::TMenuItem& items = skinner_->FSystemPopup->Items();
  for (const Expect& e : expected) {
    // The items are matched by Tag, which holds the system command, so neither their order nor
    // their text matters.
    pc::TMenuItem* found = nullptr;
    for (int i = 0; i < items.Count(); ++i)
      if (items.Items(i)->Tag == static_cast<std::intptr_t>(e.id)) found = items.Items(i);
    ASSERT_NE(found, nullptr) << std::hex << e.id;
    EXPECT_EQ(found->Enabled, e.enabled) << std::hex << e.id;
  }
  // Escape left the menu without choosing an entry, so the window must still be there.
  EXPECT_TRUE(win::IsWindow(h_));
}

TEST_F(FormSkinning, ASecondSystemMenuRequestClosesOnlyThroughTheIconAndOnlyWhenCloseIsEnabled) {
  start_skin();
  skinned();
  struct Case {
    int hot_action;  // -1: nothing hot
    bool close_grayed;
    bool closes;
  };
  const Case cases[] = {{3, false, true}, {0, false, false}, {-1, false, false}, {3, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hot_action);
    win::EnableMenuItem(skinner_->FSystemMenu, win::SC_CLOSE, c.close_grayed ? win::MF_GRAYED : win::MF_ENABLED);
    // Queued before the menu opens, so the modal loop of the first request finds it and returns.
    win::inject_key(win::VK_ESCAPE, true);
    win::inject_key(win::VK_ESCAPE, false);
    skinner_->ShowSystemPopup({300, 200});  // the first request opens the menu
    // Set by hand in place of moving the pointer: the second request looks at which object is hot.
    skinner_->FHotObject = c.hot_action < 0 ? nullptr : button(c.hot_action);
    // Cleared between the requests, so a WM_CLOSE counted below comes from the second one.
    g_trace.clear();
    skinner_->ShowSystemPopup({300, 200});  // within the double-click time
    pump();
    EXPECT_EQ(count(win::WM_CLOSE), c.closes ? 1 : 0);
    EXPECT_EQ(win::IsWindow(h_), !c.closes);
    if (c.closes) break;
    clock_.advance(std::chrono::milliseconds(win::GetDoubleClickTime() + 1));
  }
}

// With a pause of 500 and a hide pause of 2500, the hint appears at 2 * 500 = 1000 ms and goes at
// 1000 + 2500 = 3500 ms. The clock moves in steps of 250 ms, so the last step before each change
// is checked as well.
TEST_F(FormSkinning, ACaptionButtonHintComesAndGoesOnTheVirtualClock) {
  start_skin();
  skinned();
  pc::Application().HintPause = 500;
  pc::Application().HintHidePause = 2500;
  const gdi::POINT at = screen_point(h_, middle(kCloseX).x, middle(kCloseX).y);
  win::inject_mouse_move(at);
  pump();
  ASSERT_EQ(skinner_->FHotObject, button(0));
  pc::THintWindow& hint = *sd_->FHintWindow;
  // HandleAllocated is asked first, so Handle is not requested from a hint that has no window yet.
  auto shown = [&] { return hint.HandleAllocated() && win::IsWindowVisible(hint.Handle()); };
  for (int t = 250; t < 1000; t += 250) {
    pass(250);
    EXPECT_FALSE(shown()) << t;
  }
  pass(250);  // twice the hint pause
  ASSERT_TRUE(shown());
  EXPECT_EQ(win::GetWindowText(hint.Handle()), "Close");
  gdi::RECT hr, wr;
  win::GetWindowRect(hint.Handle(), &hr);
  win::GetWindowRect(h_, &wr);
  // The hint lines up with the left edge of the button, not with the pointer; its top is 24 pixels
  // below the pointer.
  EXPECT_EQ(hr.left, wr.left + button(0)->BoundsRect.left);
  EXPECT_EQ(hr.top, at.y + 24);
  // Showing the hint must not take the activation, or the form would switch to its inactive look.
  EXPECT_EQ(win::GetActiveWindow(), h_);
  for (int t = 1250; t < 3500; t += 250) {
    pass(250);
    EXPECT_TRUE(shown()) << t;
  }
  pass(250);  // and the hint hide pause later
  EXPECT_FALSE(shown());
  // Leaving the button resets the count.
  win::inject_mouse_move(screen_point(h_, 200, 150));
  pump();
  pass(250);
  EXPECT_EQ(skinner_->FHotObject, nullptr);
  EXPECT_EQ(sd_->FHintTime, 0u);
}

TEST_F(FormSkinning, EachCaptionButtonActionPostsItsCommand) {
  start_skin();
  skinned();
  struct Case {
    int action;
    // The trace entry to look for. Action 50 reaches the window as kMsgButtonAction with the
    // action as its parameter, while the others here become system commands.
    std::string posted;
  };
  // Close comes last because it destroys the window that the other cases still need.
  const Case cases[] = {
      {2, "274:" + std::to_string(win::SC_MINIMIZE)},
      {4, "274:" + std::to_string(win::SC_CONTEXTHELP)},
      {50, std::to_string(kMsgButtonAction) + ":50"},
      {0, "274:" + std::to_string(win::SC_CLOSE)},
  };
  // The pointer goes to the same spot for every case; what changes is the action of the button
  // found there.
  const gdi::POINT at = screen_point(h_, middle(kCloseX).x, middle(kCloseX).y);
  for (const Case& c : cases) {
    ASSERT_TRUE(win::IsWindow(h_));
    // The minimise case leaves the window minimised, with no caption button to click, so each
    // round starts by restoring it.
    win::ShowWindow(h_, win::SW_RESTORE);
    pump();
    TWinSysButton* b = nullptr;
    // Searched by position because button() goes by the action, which the previous round has
    // overwritten. Taking kButtonSize / 2 off the middle cancels what middle() added and gives the
    // exact left edge.
    for (auto& x : skinner_->FCaptionButtons)
      if (x->BoundsRect.left == middle(kCloseX).x - kButtonSize / 2) b = x.get();
    ASSERT_NE(b, nullptr);
    b->SkinObject->Action = c.action;
    // Cleared after the restore, so the entry found must come from this click.
    g_trace.clear();
    win::inject_mouse_move(at);
    win::inject_mouse_button(at, win::MouseButton::kLeft, true);
    win::inject_mouse_button(at, win::MouseButton::kLeft, false);
    pump();
    EXPECT_NE(std::find(g_trace.begin(), g_trace.end(), c.posted), g_trace.end()) << c.action;
    win::inject_mouse_move(screen_point(h_, 200, 150));  // away, so the next press starts afresh
    pump();
    clock_.advance(std::chrono::milliseconds(win::GetDoubleClickTime() + 1));  // and is no double click
  }
  EXPECT_FALSE(win::IsWindow(h_));
}

TEST_F(FormSkinning, DoubleClicksOnTheIconCloseAndOnTheTitleDoNotWithoutAMaximiseBox) {
  start_skin();
  skinned();
  g_trace.clear();
  // Both double clicks are sent with the same hit code, HTCAPTION. The position in the lParam is
  // what tells the icon from the title, so it has to be in screen coordinates.
  win::SendMessage(h_, win::WM_NCLBUTTONDBLCLK, win::HTCAPTION, screen_lparam(h_, 200, 14));
  pump();
  EXPECT_EQ(count(win::WM_SYSCOMMAND), 0);
  EXPECT_EQ(count(win::WM_NCLBUTTONDBLCLK), 1);  // passed on
  win::SendMessage(h_, win::WM_NCLBUTTONDBLCLK, win::HTCAPTION, screen_lparam(h_, kIconX + 2, kIconY + 2));
  pump();
  EXPECT_NE(std::find(g_trace.begin(), g_trace.end(), "274:" + std::to_string(win::SC_CLOSE)), g_trace.end());
  EXPECT_FALSE(win::IsWindow(h_));
}

TEST_F(FormSkinning, WindowKindsGetTheirFrames) {
  start_skin();
  // No caption: no frame, no region, the system's non-client painting.
  win::HWND bare = make("Bare", win::WS_POPUP | win::WS_BORDER, 50, 50, 200, 120);
  show(bare);
  TFormSkinner* f = SkinManager()->FindForm(bare);
  ASSERT_NE(f, nullptr);
  // FBorderKind is 2 for this captionless window, 0 for the sizeable one below and 3 for a dialog.
  EXPECT_EQ(f->FBorderKind, 2);
  EXPECT_EQ(f->FBorderLeft + f->FTitleHeight + f->FBorderRight + f->FBorderBottom, 0);
  gdi::RECT r;
  win::GetWindowRect(bare, &r);
  EXPECT_EQ(r.right - r.left, 200);
  EXPECT_EQ(r.bottom - r.top, 120);
  EXPECT_FALSE(win::GetWindowRgn(bare, gdi::CreateRectRgn(0, 0, 0, 0)) != gdi::ERROR);
  g_trace.clear();
  win::RedrawWindow(bare, nullptr, nullptr, win::RDW_FRAME | win::RDW_INVALIDATE | win::RDW_UPDATENOW);
  EXPECT_EQ(std::count(g_trace.begin(), g_trace.end(), std::to_string(win::WM_NCPAINT)), 1);
  win::DestroyWindow(bare);

  // A sizeable window: WM_SIZE reaches its procedure twice while the skin is on.
  win::HWND sizeable = make("Sizeable", kCaptioned | win::WS_THICKFRAME, 50, 50, 300, 200);
  show(sizeable);
  EXPECT_EQ(SkinManager()->FindForm(sizeable)->FBorderKind, 0);
  // Showing the window may have sent its own WM_SIZE, so the count starts just before the resize.
  g_trace.clear();
  win::SetWindowPos(sizeable, nullptr, 0, 0, 320, 220, win::SWP_NOMOVE | win::SWP_NOZORDER);
  EXPECT_EQ(std::count(g_trace.begin(), g_trace.end(), std::to_string(win::WM_SIZE)), 2);
  win::DestroyWindow(sizeable);
}

// When the caption needs more room than the skinned window offers, the dialog is widened to fit
// it, and the children move by half of the extra width so that they stay centred.
TEST_F(FormSkinning, ADialogIsAsWideAsItsCaptionAndShowsNoIcon) {
  start_skin();
  const char* caption = "A dialog caption that needs more room than the dialog has";
  win::HWND d = win::CreateWindowEx(0, win::kDialogClass, caption, win::WS_POPUP | kCaptioned | win::WS_THICKFRAME, 40,
                                    40, 150, 100, nullptr, nullptr, nullptr, nullptr);
  // One child at a known place, to measure how far the contents are shifted.
  win::HWND child = win::CreateWindowEx(0, "SkinRec", "c", win::WS_CHILD | win::WS_VISIBLE, 10, 10, 30, 20, d, nullptr,
                                        nullptr, nullptr);
  gdi::RECT c0;
  win::GetClientRect(d, &c0);
  show(d);
  TFormSkinner* f = SkinManager()->FindForm(d);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->FDialogClass);
  // The style asks for a sizeable border, but the dialog class decides.
  EXPECT_EQ(f->FBorderKind, 3);  // even with a thick frame
  // The caption's width in the caption font, with the title's text margins (30 and 70).
  gdi::HDC dc = win::GetDC(nullptr);
  // Measured in the skinner's own caption font, since another font would give another width. The
  // old font is selected back before the context is released.
  gdi::HGDIOBJ old = gdi::SelectObject(dc, f->FCaptionFont);
  gdi::SIZE text{};
  gdi::GetTextExtentPoint32(dc, std::string_view(caption), &text);
  gdi::SelectObject(dc, old);
  win::ReleaseDC(nullptr, dc);
  // A text 300 pixels wide, for instance, needs 30 + 300 + 70 = 400.
  const int needed = 30 + text.cx + 70;
  // Makes sure that the caption really is too long; with a shorter one the dialog would not have
  // to grow and the checks below would test nothing.
  ASSERT_GT(needed, c0.right + kLeft + kRight);
  gdi::RECT wr;
  win::GetWindowRect(d, &wr);
  EXPECT_EQ(wr.right - wr.left, needed);
  gdi::RECT cr;
  win::GetWindowRect(child, &cr);
  gdi::POINT origin{0, 0};
  win::ClientToScreen(d, &origin);
  // If the dialog grew by 100 pixels, a child that was at 10 now stands at 10 + 50 = 60.
  EXPECT_EQ(cr.left - origin.x, 10 + (needed - (c0.right + kLeft + kRight)) / 2);
  for (auto& b : f->FCaptionButtons) {
    if (b->SkinObject->Action == 3) {
      EXPECT_FALSE(b->Visible);
    }
  }
  win::DestroyWindow(d);
}

TEST_F(FormSkinning, ACentredRightToLeftCaptionCentresLeftOfTheButtons) {
  start_skin();
  // Set before the window exists, so the caption is laid out with it from the start.
  sd_->FTitle->TextAlignment = 1;
  h_ = make("Centred", kCaptioned, 100, 80, 400, 300, win::WS_EX_LEFTSCROLLBAR);
  show(h_);
  skinner_ = SkinManager()->FindForm(h_);
  ASSERT_NE(skinner_, nullptr);
  EXPECT_TRUE(skinner_->FRightToLeft);
  gdi::RECT wr;
  win::GetWindowRect(h_, &wr);
  const int W = wr.right - wr.left;
  gdi::HDC dc = win::GetDC(nullptr);
  gdi::HGDIOBJ old = gdi::SelectObject(dc, skinner_->FCaptionFont);
  gdi::SIZE text{};
  // The width counted is that of the caption with two blanks before it and one after it; measuring
  // the bare caption would put the expected position off by half of the blanks.
  gdi::GetTextExtentPoint32(dc, std::string_view("  Centred "), &text);
  gdi::SelectObject(dc, old);
  win::ReleaseDC(nullptr, dc);
  // The widest right-aligned visible button reaches kMinX from the right edge.
  EXPECT_EQ(skinner_->FCaptionClip, kMinX);
  const int title_width = W - kLeft - kRight;
  // What the text and the buttons leave free is halved, then 10 is added. A title 380 wide with a
  // text of 60 and a clip of 80 gives (380 - 60 - 80) / 2 + 10 = 130 from the left border.
  EXPECT_EQ(skinner_->FCaptionTextRect.left, kLeft + (title_width - text.cx - kMinX) / 2 + 10);
}

TEST_F(FormSkinning, FrameCountsOfZeroCountAsOne) {
  start_skin();
  // Changed before the window is made, because the frame sizes are worked out from these counts.
  for (int i : {1, 3}) sd_->FBorders[static_cast<std::size_t>(i)]->Frame = 0;
  for (auto& b : sd_->FSysButtons) b->Frame = 0;
  skinned();
  EXPECT_EQ(skinner_->FBorderLeft, 2 * kLeft);  // the whole picture is one frame
  EXPECT_EQ(skinner_->FTitleHeight, 2 * kTitle);
  gdi::RECT wr;
  win::GetWindowRect(h_, &wr);
  // The title is doubled, but the bottom border keeps its own frame count and so its usual height.
  EXPECT_EQ(wr.bottom - wr.top, client0_.bottom + 2 * kTitle + kBottom);
  win::HWND other = make("Other", kCaptioned, 600, 500, 150, 100);
  show(other);  // inactive: frame 2 of a one-frame picture is its only frame
  const gdi::Bitmap inactive = on_screen(h_);
  // The whole picture is now drawn at once, so both of its former frames show: side by side in the
  // left border, one above the other in the title.
  EXPECT_EQ(inactive.pixel(1, 150), px(frame_colour(kTagLeft, 1)));
  EXPECT_EQ(inactive.pixel(kLeft + 1, 150), px(frame_colour(kTagLeft, 2)));
  EXPECT_EQ(inactive.pixel(200, 2), px(frame_colour(kTagTop, 1)));
  EXPECT_EQ(inactive.pixel(200, kTitle + 2), px(frame_colour(kTagTop, 2)));
}

// ---- unhooking ----

bool has_region(win::HWND h) {
  // The region exists just to receive the copy; what counts is whether the call reports ERROR,
  // meaning the window has none.
  gdi::HRGN r = gdi::CreateRectRgn(0, 0, 0, 0);
  const bool has = win::GetWindowRgn(h, r) != gdi::ERROR;
  gdi::DeleteObject(r);
  return has;
}

// Unhooking has to undo everything the skin changed: the window procedure, the hidden style bit,
// the outer size and the region. Leaving out any of them would give a window with a system frame
// in the wrong shape.
TEST_F(FormSkinning, SwitchingTheSkinOffPutsBackProcedureStyleSizeAndRegion) {
  start_skin();
  skinned();
  const auto style0 = kCaptioned | win::WS_VISIBLE;
  g_trace.clear();
  // Forces a frame paint while the skin is on. The same call near the end of the test expects one
  // WM_NCPAINT, so the two counts differ by the skin alone.
  win::RedrawWindow(h_, nullptr, nullptr, win::RDW_FRAME | win::RDW_INVALIDATE | win::RDW_UPDATENOW);
  EXPECT_EQ(count(win::WM_NCPAINT), 0);
  EXPECT_EQ(static_cast<win::DWORD>(win::GetWindowLong(h_, win::GWL_STYLE)) & win::WS_SYSMENU,
            0u);  // hidden under the skin

  // The switch does not unhook at once. The skinner is still found after 200 ms and is gone after
  // 250, so code that runs in between meets a window that is still hooked.
  sd_->SetActive(false);
  pass(200);
  EXPECT_NE(SkinManager()->FindForm(h_), nullptr);  // 250 ms after the switch
  pass(50);
  EXPECT_EQ(SkinManager()->FindForm(h_), nullptr);
  EXPECT_EQ(win::GetWindowLongPtr(h_, win::GWLP_WNDPROC), proc0_);
  // Masked with the original style, so each of its bits must be back, WS_SYSMENU included, while
  // other bits are left out of the comparison.
  EXPECT_EQ(static_cast<win::DWORD>(win::GetWindowLong(h_, win::GWL_STYLE)) & style0, style0);
  gdi::RECT wr, cr;
  win::GetWindowRect(h_, &wr);
  win::GetClientRect(h_, &cr);
  EXPECT_EQ(wr.right - wr.left, window0_.right - window0_.left);
  EXPECT_EQ(wr.bottom - wr.top, window0_.bottom - window0_.top);
  EXPECT_EQ(cr.right, client0_.right);
  EXPECT_EQ(cr.bottom, client0_.bottom);
  EXPECT_FALSE(has_region(h_));
  EXPECT_FALSE(win::HasWindowOwnFrame(h_));
  EXPECT_EQ(win::SendMessage(h_, kMsgIsSkinned, 0, 0), 0);
  g_trace.clear();
  win::RedrawWindow(h_, nullptr, nullptr, win::RDW_FRAME | win::RDW_INVALIDATE | win::RDW_UPDATENOW);
  EXPECT_EQ(count(win::WM_NCPAINT), 1);  // the system frame is back
  // New windows are left alone while the skin is off.
  win::HWND later = make("Later", kCaptioned, 600, 500, 150, 100);
  show(later);
  EXPECT_EQ(win::SendMessage(later, kMsgIsSkinned, 0, 0), 0);
}

// Changing the skin takes two steps. ApplySkin drops the caption buttons at once, and 250 ms later
// the window gets the new frame sizes and a new set of buttons; pointers taken from button()
// earlier must not be kept across this.
TEST_F(FormSkinning, ANewSkinIsTakenUpAroundTheSameClientArea) {
  start_skin();
  skinned();
  int changed = 0;
  sd_->OnSkinChanged = [&](pc::TObject*) { ++changed; };
  // The new package differs in its title height of 40, which makes the change measurable.
  sd_->ReadSkinStream(stream_of(synthetic_skin_package(true, 40)));
  sd_->ApplySkin();
  EXPECT_TRUE(skinner_->FCaptionButtons.empty());  // they referred to the old skin's objects
  pass(250);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(skinner_->FTitleHeight, 40);
  EXPECT_EQ(skinner_->FCaptionButtons.size(), sd_->FSysButtons.size());
  gdi::RECT wr, cr;
  win::GetWindowRect(h_, &wr);
  win::GetClientRect(h_, &cr);
  EXPECT_EQ(cr.right, client0_.right);
  EXPECT_EQ(cr.bottom, client0_.bottom);
  EXPECT_EQ(wr.bottom - wr.top, client0_.bottom + 40 + kBottom);
  // Row 39 is the last one of a title 40 high, so its colour shows that the new height was painted
  // as well as calculated.
  EXPECT_EQ(on_screen(h_).pixel(200, 39), px(frame_colour(kTagTop, 1)));
}

TEST_F(FormSkinning, AFormGetsTheSkinColourAndItsOwnBackWhenTheSkinGoesAndComesBack) {
  start_skin();
  auto* form = new pc::TForm(&pc::Application());
  form->SetBounds(50, 50, 400, 300);
  // Read before Show, because showing the form puts the skin's colour in place of its own.
  const pc::TColor colour0 = form->Color();
  form->Show();
  pump();
  win::HWND h = form->Handle();
  ASSERT_NE(SkinManager()->FindForm(h), nullptr);
  EXPECT_EQ(gdi::resolve_color(form->Color()), kFace);
  // The handler answers by returning the magic word it was given; once the skin is off, the same
  // query gives 0.
  EXPECT_EQ(form->Perform(kMsgSkinQuery, 0, kSkinMagic), kSkinMagic);  // the form-level handler answers
  // Kept from the first skinning, so that the second one can be shown to give the same size and
  // not to add its borders to an already enlarged form.
  const int width = form->Width(), height = form->Height();
  const int client_w = static_cast<int>(pc::GetIntProp(form, "ClientWidth"));

  sd_->SetActive(false);
  pass(250);
  EXPECT_EQ(SkinManager()->FindForm(h), nullptr);
  EXPECT_EQ(form->Color(), colour0);
  EXPECT_EQ(form->Perform(kMsgSkinQuery, 0, kSkinMagic), 0);
  EXPECT_EQ(static_cast<int>(pc::GetIntProp(form, "ClientWidth")), client_w);
  EXPECT_EQ(win::SendMessage(h, kMsgIsSkinned, 0, 0), 0);

  // Switched on again, the visible form is skinned anew.
  sd_->SetActive(true);
  pass(250);
  ASSERT_NE(SkinManager()->FindForm(h), nullptr);
  pump();
  EXPECT_EQ(gdi::resolve_color(form->Color()), kFace);
  EXPECT_EQ(form->Width(), width);
  EXPECT_EQ(form->Height(), height);
  delete form;
  pump();
  // Deleting the form leaves no entry in the manager's list.
  EXPECT_TRUE(SkinManager()->FForms.empty());
}

TEST_F(FormSkinning, AFormRepaintsItsCaptionOnANewTextAndPaintsItsFrameIntoAGivenContext) {
  start_skin();
  auto* form = new pc::TForm(&pc::Application());
  form->SetBounds(50, 50, 300, 200);
  form->SetCaption("Short");
  form->Show();
  pump();
  TFormSkinner* f = SkinManager()->FindForm(form->Handle());
  ASSERT_NE(f, nullptr);
  // The right end of the caption text stands for its width: it can grow just if the new text was
  // laid out again without a further request.
  const int short_right = f->FCaptionTextRect.right;
  form->SetCaption("A longer caption");
  pump();
  EXPECT_GT(f->FCaptionTextRect.right, short_right);
  // Painting the frame into a context handed over (as a print does).
  SkinImage target(gdi::Bitmap(form->Width(), form->Height(), gdi::PixelFormat::k24bit, 0x000000));
  {
    // The inner scope ends the selection of the bitmap before its pixels are read.
    SelectedBitmap s(target.Handle());
    EXPECT_EQ(form->Perform(kMsgPaintNonClient, reinterpret_cast<win::WPARAM>(s.dc()), kSkinMagic), kSkinMagic);
  }
  EXPECT_EQ(target.PixelColour(2, form->Height() / 2), frame_colour(kTagLeft, 1));
  EXPECT_EQ(target.PixelColour(form->Width() / 2, 2), frame_colour(kTagTop, 1));
  EXPECT_EQ(form->Perform(kMsgPaintNonClient, 0, 0), 0);  // without the magic word nothing happens
  delete form;
}

// The skinner outlives its window for a while: it stays in the list in state 6 and is removed when
// the next window is skinned. Code that walks FForms can therefore meet entries whose window is
// gone.
TEST_F(FormSkinning, ADestroyedWindowUnhooksItselfAndIsPurgedLater) {
  start_skin();
  skinned();
  g_trace.clear();
  win::DestroyWindow(h_);
  ASSERT_FALSE(g_trace.empty());
  EXPECT_EQ(g_trace.back(), std::to_string(win::WM_NCDESTROY));  // the last message reached the own procedure
  ASSERT_EQ(SkinManager()->FForms.size(), 1u);
  EXPECT_EQ(SkinManager()->FForms.front()->FSkinState, 6u);
  win::HWND next = make("Next", kCaptioned, 600, 500, 150, 100);
  show(next);
  ASSERT_EQ(SkinManager()->FForms.size(), 1u);
  // The count alone would also fit the old entry, so the handle is checked to show that the one
  // left belongs to the new window.
  EXPECT_EQ(SkinManager()->FForms.front()->FHandle, next);
}

TEST_F(FormSkinning, TheManagerEndingUnhooksLiveWindowsWithoutResizingThem) {
  start_skin();
  skinned();
  gdi::RECT skinned_rect;
  win::GetWindowRect(h_, &skinned_rect);
  // Unlike switching the skin off, this puts the procedure back at once and leaves the window at
  // its skinned size. From here on the test asks the window and not skinner_, which belonged to
  // the manager.
  DestroySkinManager();
  EXPECT_EQ(win::GetWindowLongPtr(h_, win::GWLP_WNDPROC), proc0_);
  EXPECT_EQ(win::SendMessage(h_, kMsgIsSkinned, 0, 0), 0);
  gdi::RECT wr;
  win::GetWindowRect(h_, &wr);
  EXPECT_EQ(wr.right - wr.left, skinned_rect.right - skinned_rect.left);
  EXPECT_EQ(wr.bottom - wr.top, skinned_rect.bottom - skinned_rect.top);
  win::DestroyWindow(h_);
}

TEST_F(FormSkinning, WithoutFrameSkinningAWindowIsHookedButKeepsTheSystemFrame) {
  // Without xcMainMenu among the skinned controls the frame is left to the system, although the
  // window is still hooked and still reports itself as skinned.
  start_skin(TSkinData::kDefaultSkinControls & ~SetOf(xcMainMenu));
  skinned();
  ASSERT_NE(skinner_, nullptr);
  EXPECT_FALSE(skinner_->FSkinFrame);
  EXPECT_EQ(win::SendMessage(h_, kMsgIsSkinned, 0, 0), 1);
  gdi::RECT wr;
  win::GetWindowRect(h_, &wr);
  // No skin borders are added, so the window keeps the outer size it was created with.
  EXPECT_EQ(wr.right - wr.left, 400);
  EXPECT_EQ(wr.bottom - wr.top, 300);
  g_trace.clear();
  win::RedrawWindow(h_, nullptr, nullptr, win::RDW_FRAME | win::RDW_INVALIDATE | win::RDW_UPDATENOW);
  // The frame paint now gets through to the window's own procedure, which is what draws the system
  // frame.
  EXPECT_EQ(count(win::WM_NCPAINT), 1);
  sd_->SetActive(false);
  pass(250);
  EXPECT_EQ(win::GetWindowLongPtr(h_, win::GWLP_WNDPROC), proc0_);
  EXPECT_EQ(win::SendMessage(h_, kMsgIsSkinned, 0, 0), 0);
}

// ---- which windows the manager skins ----

TEST_F(FormSkinning, TheManagerFiltersWindowsByKindClassAndTag) {
  start_skin();
  struct Case {
    const char* class_name;
    win::DWORD style;
    int width;
    bool skinned;
  };
  // The same caption style is used nearly throughout, so the class name decides the outcome. The
  // exceptions are the second row, which has no size, and the last, which has one more style bit.
  const Case cases[] = {
      {"SkinRec", kCaptioned, 150, true},
      {"SkinRec", kCaptioned, 0, false},  // no area
      {"TTERenderWindowX", kCaptioned, 150, false},
      {"XTcxPopupEditPopupWindow", kCaptioned, 150, false},
      {"TApplication", kCaptioned, 150, false},
      {"SysMonthCal32", kCaptioned, 150, false},
      {"TPopupDBTreeView", kCaptioned, 150, false},
      {"TPrintPreview", kCaptioned, 150, true},  // previews are skinned with xoPreview
      {"#32770", kCaptioned | 0x200, 150, false},
  };
  for (const Case& c : cases) {
    win::WNDCLASSEX wc;
    wc.lpfnWndProc = win::DefWindowProc;
    wc.lpszClassName = c.class_name;
    // The result is not checked here; a class that does not exist shows up as a null window in the
    // ASSERT below.
    win::RegisterClassEx(&wc);
    win::HWND w = win::CreateWindowEx(0, c.class_name, "w", c.style, 10, 10, c.width, c.width ? 100 : 0, nullptr,
                                      nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr) << c.class_name;
    show(w);
    // Looked up while the window is still alive, since destroying it changes the manager's entry.
    EXPECT_EQ(SkinManager()->FindForm(w) != nullptr, c.skinned) << c.class_name;
    win::DestroyWindow(w);
  }
  // A form tagged 99 is never skinned, whatever the disabling tag says.
  sd_->DisableTag = 5;
  auto* form = new pc::TForm(&pc::Application());
  form->Tag = 99;
  form->Show();
  pump();
  EXPECT_EQ(SkinManager()->FindForm(form->Handle()), nullptr);
  delete form;
  // Without xoPreview previews are left alone; the application may veto any class.
  sd_->Options &= static_cast<TSkinOptions>(~SetOf(xoPreview));
  for (const char* name : {"TPrintPreview", "SkinRec"}) {
    // The veto is installed for the second class alone. In the first round the preview is
    // therefore refused because of the missing option, not by the handler.
    if (name == std::string("SkinRec"))
      sd_->OnFormSkin = [](pc::TObject*, const std::string& n, bool& ok) { ok = n != "SkinRec"; };
    win::HWND w = win::CreateWindowEx(0, name, "w", kCaptioned, 10, 10, 150, 100, nullptr, nullptr, nullptr, nullptr);
    show(w);
    EXPECT_EQ(SkinManager()->FindForm(w), nullptr) << name;
    win::DestroyWindow(w);
  }
}

}  // namespace
}  // namespace skin::test
