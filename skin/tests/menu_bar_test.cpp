// The skinned menu bar of a form with a main menu: the bar is taken off the window and drawn in
// the frame, and the keyboard (Alt, F10, Alt+letter, the arrows) and the pointer move along it.
#include "skin/menu_bar.h"

#include <gtest/gtest.h>

#include "platform/components/comctrls.h"
#include "skin/tests/skin_fixture.h"

namespace skin::test {
namespace {

class MenuBar : public SkinTest {
protected:
  void SetUp() override {
    SkinTest::SetUp();
    use_test_menu_font();
    start_skin();
    form_ = new pc::TForm(&pc::Application());
    form_->SetBounds(30, 30, 400, 300);
    menu_ = new pc::TMainMenu(form_);
    if (right_to_left()) {
      menu_->BiDiMode = pc::TBiDiMode::bdRightToLeft;
      const auto ex = win::GetWindowLong(form_->Handle(), win::GWL_EXSTYLE);
      win::SetWindowLong(form_->Handle(), win::GWL_EXSTYLE, ex | static_cast<win::LONG>(win::WS_EX_LEFTSCROLLBAR));
    }
    auto item = [&](pc::TMenuItem& parent, const char* caption) {
      auto* i = new pc::TMenuItem(form_);
      i->Caption = caption;
      parent.Add(i);
      return i;
    };
    file_ = item(menu_->Items(), "&File");
    item(*file_, "Open");
    recent_ = item(*file_, "Recent");
    item(*recent_, "One");
    edit_ = item(menu_->Items(), "&Edit");
    item(*edit_, "Cut");
    help_ = item(menu_->Items(), "&Help");
    help_->OnClick = [this](pc::TObject*) { ++help_clicks_; };
    form_->SetMenu(menu_);
    form_->Show();
    pump();
    pump();
    f_ = SkinManager()->FindForm(form_->Handle());
    ASSERT_NE(f_, nullptr);
    ASSERT_NE(f_->FMenuBar, nullptr);
  }
  void TearDown() override {
    delete form_;
    SkinTest::TearDown();
  }
  virtual bool right_to_left() const { return false; }
  // Runs keys; each time a bar item's menu drops down, its index is noted and that drop-down's
  // keys of `script` are typed into it.
  std::vector<int> drive(const std::vector<std::pair<win::UINT, bool>>& start,
                         const std::vector<std::vector<win::UINT>>& script) {
    std::vector<int> opened;
    win::HMENU seen = nullptr;
    win::HHOOK hook = nullptr;
    hook = win::SetWindowsHookEx(
        win::WH_MSGFILTER,
        [&](int code, win::WPARAM wp, win::LPARAM lp) -> win::LRESULT {
          if (code == win::MSGF_MENU && f_->FTrackedMenu && f_->FTracking && f_->FTrackedMenu != seen) {
            seen = f_->FTrackedMenu;
            for (auto& b : f_->FMenuBar->MenuButtons)
              if (b->SubMenu == seen) opened.push_back(b->Index);
            const std::size_t k = opened.size() - 1;
            for (win::UINT key : k < script.size() ? script[k] : std::vector<win::UINT>{win::VK_ESCAPE}) {
              win::inject_key(key, true);
              win::inject_key(key, false);
            }
          }
          return win::CallNextHookEx(hook, code, wp, lp);
        },
        nullptr, win::GetCurrentThreadId());
    for (auto [key, down] : start) win::inject_key(key, down, key >= 'A' && key <= 'Z' ? key + 32 : 0);
    pump();
    pump();
    win::UnhookWindowsHookEx(hook);
    return opened;
  }

  // Keys that start a walk, the keys typed into each drop-down that opens, and what comes of it.
  struct WalkCase {
    const char* what;
    std::vector<std::pair<win::UINT, bool>> start;
    std::vector<std::vector<win::UINT>> script;
    std::vector<int> opened;  // the bar items whose drop-downs opened, in order
    int help;                 // clicks on the item without a drop-down
  };
  inline static const std::vector<std::pair<win::UINT, bool>> kF10 = {{win::VK_F10, true}, {win::VK_F10, false}};
  inline static const std::vector<std::pair<win::UINT, bool>> kAltE = {
      {win::VK_MENU, true}, {'E', true}, {'E', false}, {win::VK_MENU, false}};
  void expect_walks(const std::vector<WalkCase>& cases) {
    for (const WalkCase& c : cases) {
      SCOPED_TRACE(c.what);
      help_clicks_ = 0;
      EXPECT_EQ(drive(c.start, c.script), c.opened);
      EXPECT_EQ(help_clicks_, c.help);
      EXPECT_FALSE(f_->FTracking);
    }
  }

  pc::TForm* form_ = nullptr;
  pc::TMainMenu* menu_ = nullptr;
  pc::TMenuItem *file_ = nullptr, *recent_ = nullptr, *edit_ = nullptr, *help_ = nullptr;
  TFormSkinner* f_ = nullptr;
  int help_clicks_ = 0;
};

TEST_F(MenuBar, TheMenuIsTakenOffTheWindowAndDrawnInTheFrame) {
  EXPECT_EQ(win::GetMenu(form_->Handle()), nullptr);
  const auto& items = f_->FMenuBar->MenuButtons;
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]->Caption, u"&File");
  EXPECT_EQ(items[2]->SubMenu, nullptr);
  // Without a menu-bar picture the items start 6 pixels into the bar, each its text width + 10 wide.
  EXPECT_EQ(items[0]->BoundsRect.left, kLeft + 6);
  EXPECT_EQ(items[0]->BoundsRect.top, kTitle);
  EXPECT_EQ(items[1]->BoundsRect.left, items[0]->BoundsRect.right);
  EXPECT_EQ(items[1]->BoundsRect.right - items[1]->BoundsRect.left, 4 * 6 + 10);
  EXPECT_EQ(f_->FMenuBar->ItemAt({items[1]->BoundsRect.left + 2, items[1]->BoundsRect.top + 2}), items[1].get());
  // The client area lies below the bar.
  gdi::POINT origin{0, 0};
  win::ClientToScreen(form_->Handle(), &origin);
  gdi::RECT wr;
  win::GetWindowRect(form_->Handle(), &wr);
  EXPECT_EQ(origin.y - wr.top, kTitle + win::GetSystemMetrics(win::SM_CYMENU));
  // Unskinned, the window has its menu again.
  sd_->SetActive(false);
  pass(250);
  EXPECT_EQ(win::GetMenu(form_->Handle()), menu_->Handle());
}

TEST_F(MenuBar, TheKeyboardOpensAndWalksTheBar) {
  expect_walks({
      {"Alt alone, then Escape", {{win::VK_MENU, true}, {win::VK_MENU, false}}, {{win::VK_ESCAPE}}, {0}, 0},
      {"F10", kF10, {{win::VK_ESCAPE}}, {0}, 0},
      {"Alt+E", kAltE, {{win::VK_ESCAPE}}, {1}, 0},
      {"Right twice reaches the item without a drop-down", kF10, {{win::VK_RIGHT}, {win::VK_RIGHT}}, {0, 1}, 1},
      {"Left from the first wraps to the last", kF10, {{win::VK_LEFT}}, {0}, 1},
      {"Left and Right move back", kAltE, {{win::VK_LEFT}, {win::VK_RIGHT}, {win::VK_ESCAPE}}, {1, 0, 1}, 0},
  });
}

TEST_F(MenuBar, RightOnAnItemWithASubmenuStaysInTheDropDown) {
  // Down to "Recent", which has sub-items: Right belongs to it, not to the bar.
  EXPECT_EQ(drive(kF10, {{win::VK_DOWN, win::VK_RIGHT, win::VK_ESCAPE, win::VK_ESCAPE}}), std::vector<int>{0});
}

TEST_F(MenuBar, AClickOnAnItemDropsItsMenuAndAnItemWithoutOneSendsItsCommand) {
  const auto& items = f_->FMenuBar->MenuButtons;
  gdi::RECT wr;
  win::GetWindowRect(form_->Handle(), &wr);
  auto centre = [&](int i) {
    return gdi::POINT{wr.left + (items[i]->BoundsRect.left + items[i]->BoundsRect.right) / 2,
                      wr.top + (items[i]->BoundsRect.top + items[i]->BoundsRect.bottom) / 2};
  };
  std::vector<int> opened;
  win::HHOOK hook = nullptr;
  hook = win::SetWindowsHookEx(
      win::WH_MSGFILTER,
      [&](int code, win::WPARAM wp, win::LPARAM lp) -> win::LRESULT {
        if (code == win::MSGF_MENU && f_->FTracking &&
            (opened.empty() || items[opened.back()]->SubMenu != f_->FTrackedMenu)) {
          for (auto& b : items)
            if (b->SubMenu == f_->FTrackedMenu) opened.push_back(b->Index);
          // Moving the pointer over the next item switches to it; the second menu is closed.
          if (opened.size() == 1) win::inject_mouse_move(centre(1));
          else win::inject_key(win::VK_ESCAPE, true);
        }
        return win::CallNextHookEx(hook, code, wp, lp);
      },
      nullptr, win::GetCurrentThreadId());
  win::inject_mouse_move(centre(0));
  win::inject_mouse_button(centre(0), win::MouseButton::kLeft, true);
  win::inject_mouse_button(centre(0), win::MouseButton::kLeft, false);
  pump();
  pump();
  win::UnhookWindowsHookEx(hook);
  EXPECT_EQ(opened, (std::vector<int>{0, 1}));
  win::inject_mouse_button(centre(2), win::MouseButton::kLeft, true);
  win::inject_mouse_button(centre(2), win::MouseButton::kLeft, false);
  pump();
  EXPECT_EQ(help_clicks_, 1);
}

// The same bar on a right-to-left window with a right-to-left menu.
class RightToLeftMenuBar : public MenuBar {
protected:
  bool right_to_left() const override { return true; }
};

TEST_F(RightToLeftMenuBar, TheItemsRunFromTheRightEndOfTheBar) {
  ASSERT_TRUE(f_->FRightToLeft);
  auto& items = f_->FMenuBar->MenuButtons;
  ASSERT_EQ(items.size(), 3u);
  gdi::RECT wr;
  win::GetWindowRect(form_->Handle(), &wr);
  const int bar_right = (wr.right - wr.left) - kRight;
  auto expect_laid_out = [&] {
    EXPECT_EQ(items[0]->BoundsRect.right, bar_right - 6);
    EXPECT_EQ(items[0]->BoundsRect.left, items[0]->BoundsRect.right - (4 * 6 + 10));
    EXPECT_EQ(items[1]->BoundsRect.right, items[0]->BoundsRect.left);
    EXPECT_EQ(items[2]->BoundsRect.right, items[1]->BoundsRect.left);
    EXPECT_EQ(items[2]->BoundsRect.top, kTitle);
  };
  {
    SCOPED_TRACE("as painted");
    expect_laid_out();
    // The captions are drawn there: the bar left of the last item holds no ink.
    win::UpdateWindow(form_->Handle());
    const gdi::Bitmap s = on_screen(form_->Handle());
    const gdi::Pixel bar = s.pixel(kLeft + 1, kTitle + 2);
    int ink_left = 0, ink_in_first = 0;
    for (int y = kTitle; y < items[0]->BoundsRect.bottom; ++y) {
      for (int x = kLeft; x < items[2]->BoundsRect.left; ++x) ink_left += s.pixel(x, y) != bar;
      for (int x = items[0]->BoundsRect.left; x < items[0]->BoundsRect.right; ++x) ink_in_first += s.pixel(x, y) != bar;
    }
    EXPECT_EQ(ink_left, 0);
    EXPECT_GT(ink_in_first, 0);
  }
  {
    SCOPED_TRACE("laid out without painting");
    for (auto& b : items) b->BoundsRect = {};
    f_->FMenuBar->LayoutItems();
    expect_laid_out();
  }
}

TEST_F(RightToLeftMenuBar, ADropDownOpensUnderItsItemWithItsRightEdgeThere) {
  const auto& item = *f_->FMenuBar->MenuButtons[0];
  gdi::RECT popup{};
  win::HHOOK hook = nullptr;
  hook = win::SetWindowsHookEx(
      win::WH_MSGFILTER,
      [&](int code, win::WPARAM wp, win::LPARAM lp) -> win::LRESULT {
        if (code == win::MSGF_MENU && gdi::IsRectEmpty(&popup)) {
          win::GetWindowRect(win::FindWindow("#32768", nullptr), &popup);
          win::inject_key(win::VK_ESCAPE, true);
          win::inject_key(win::VK_ESCAPE, false);
        }
        return win::CallNextHookEx(hook, code, wp, lp);
      },
      nullptr, win::GetCurrentThreadId());
  f_->OpenItemMenu(f_->FMenuBar->MenuButtons[0].get());
  win::UnhookWindowsHookEx(hook);
  gdi::RECT wr;
  win::GetWindowRect(form_->Handle(), &wr);
  ASSERT_FALSE(gdi::IsRectEmpty(&popup));
  EXPECT_EQ(popup.right, wr.left + item.BoundsRect.right);
  EXPECT_EQ(popup.top, wr.top + item.BoundsRect.bottom);
}

TEST_F(RightToLeftMenuBar, TheArrowKeysWorkMirrored) {
  // The next item lies to the left: Left moves to it, Right back.
  expect_walks({
      {"Left twice reaches the item without a drop-down", kF10, {{win::VK_LEFT}, {win::VK_LEFT}}, {0, 1}, 1},
      {"Right from the first wraps to the last", kF10, {{win::VK_RIGHT}}, {0}, 1},
      {"Right and Left move back", kAltE, {{win::VK_RIGHT}, {win::VK_LEFT}, {win::VK_ESCAPE}}, {1, 0, 1}, 0},
  });
}

}  // namespace
}  // namespace skin::test
