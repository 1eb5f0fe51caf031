// Menus: the item calls, and TrackPopupMenu driven by scripted mouse and keyboard input.
#include <gtest/gtest.h>

#include "platform/win/tests/controls_test_support.h"

namespace platform::win::test {
namespace {

using Lines = std::vector<std::string>;

// Fixture whose menus live in menus_ until TearDown. TrackPopupMenu does not return until its
// popup closes, so tests queue their input beforehand or inject it from a message hook, and each
// script has to end in a choice or a cancel.
class Menus : public ControlsTest {
protected:
  // The tests count on this layout: Open at position 0, the separator at 1, the grayed item at 2,
  // Save at 3 and the submenu at 4. Only the outer menu is noted for TearDown, as destroying it
  // destroys the submenu too.
  HMENU sample() {
    HMENU sub = CreatePopupMenu();
    AppendMenu(sub, MF_STRING, 201, "子项一");
    AppendMenu(sub, MF_STRING, 202, "子项二");
    HMENU m = CreatePopupMenu();
    AppendMenu(m, MF_STRING, 101, "&Open");
    AppendMenu(m, MF_SEPARATOR, 0, nullptr);
    AppendMenu(m, MF_STRING | MF_GRAYED, 102, "&Gray");
    AppendMenu(m, MF_STRING, 103, "&Save\tCtrl+S");
    AppendMenu(m, MF_POPUP, reinterpret_cast<std::uintptr_t>(sub), "&More");
    menus_.push_back(m);
    return m;
  }
  // Keys pressed once the loop runs.
  static void keys(std::initializer_list<UINT> vks) {
    for (UINT vk : vks) {
      // Letters also carry their lower-case character, which mnemonics need: 'S' is 83, and 83 +
      // 32 is 's'. Other keys carry 0.
      inject_key(vk, true, vk >= 'A' && vk <= 'Z' ? static_cast<char32_t>(vk + 32) : 0);
      inject_key(vk, false);
    }
  }
  void TearDown() override {
    for (HMENU m : menus_) DestroyMenu(m);
    ControlsTest::TearDown();
  }
  std::vector<HMENU> menus_;
};

TEST_F(Menus, ItemCallsKeepIdsStatesAndTexts) {
  HMENU m = sample();
  EXPECT_EQ(GetMenuItemCount(m), 5);
  EXPECT_EQ(GetMenuItemID(m, 0), 101u);
  EXPECT_EQ(GetMenuItemID(m, 4), static_cast<UINT>(-1));  // a submenu
  HMENU sub = GetSubMenu(m, 4);
  ASSERT_NE(sub, nullptr);
  // By command, the search reaches into submenus.
  EXPECT_EQ(CheckMenuItem(m, 202, MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
  // Command 202 exists only in the submenu, at position 1, so the mark set through the outer menu
  // must turn up there.
  EXPECT_TRUE(GetMenuState(sub, 1, MF_BYPOSITION) & MF_CHECKED);
  // The return value is the state before the call, hence grayed although the item is now enabled.
  EXPECT_EQ(EnableMenuItem(m, 102, MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
  char buf[32];
  // Five characters for "&Save", one for the tab and six for "Ctrl+S"; the closing zero is not
  // counted.
  EXPECT_EQ(GetMenuString(m, 103, buf, sizeof buf, MF_BYCOMMAND), 12);
  EXPECT_STREQ(buf, "&Save\tCtrl+S");
  MENUITEMINFO mii;
  mii.fMask = MIIM_TYPE | MIIM_DATA;
  mii.fType = MFT_OWNERDRAW;
  mii.dwItemData = 0x1234;
  // Written by position and read back by command below, which also shows that the id, left out of
  // the mask, survives the change.
  ASSERT_TRUE(SetMenuItemInfo(m, 0, TRUE, &mii));
  MENUITEMINFO back;
  back.fMask = MIIM_FTYPE | MIIM_DATA | MIIM_ID;
  ASSERT_TRUE(GetMenuItemInfo(m, 101, FALSE, &back));
  EXPECT_EQ(back.fType, MFT_OWNERDRAW);
  EXPECT_EQ(back.dwItemData, 0x1234u);
  EXPECT_EQ(back.wID, 101u);
  EXPECT_FALSE(GetMenuItemInfo(m, 999, FALSE, &back));
  // DeleteMenu destroys an attached submenu with its item, unlike RemoveMenu, which would only
  // detach it.
  EXPECT_TRUE(DeleteMenu(m, 4, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(sub));  // deleted with its item
  // A menu cannot hold itself.
  EXPECT_FALSE(AppendMenu(m, MF_POPUP, reinterpret_cast<std::uintptr_t>(m), "loop"));
}

TEST_F(Menus, KeyboardPicksACommandAndTheHookSeesThePopupWindow) {
  std::vector<std::string> created;
  SetWindowsHookEx(
      WH_CBT,
      [&](int code, WPARAM, LPARAM lp) -> LRESULT {
        if (code == HCBT_CREATEWND) {
          auto* cbt = reinterpret_cast<CBT_CREATEWND*>(lp);
          created.push_back(cbt->lpcs->lpszClass);
          // The popup has to be a top-level window, not a child of the owner.
          EXPECT_FALSE(cbt->lpcs->style & WS_CHILD);
        }
        return 0;
      },
      nullptr, 0);
  HMENU m = sample();
  // Down skips the separator and the grayed item is passed over by Enter.
  keys({VK_DOWN, VK_DOWN, VK_RETURN, VK_DOWN, VK_RETURN});
  // Down selects Open, the second Down goes to the grayed item, where Enter does nothing and the
  // menu stays open; the third reaches Save, and Enter returns 103.
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 150, 150, 0, host_, nullptr), 103);
  EXPECT_EQ(created, Lines{kMenuClass});
  EXPECT_EQ(FindWindow(kMenuClass, nullptr), nullptr);  // gone after the loop
  // Into the submenu with Right, then Enter; a mnemonic picks directly; Esc cancels.
  keys({VK_UP, VK_RIGHT, VK_DOWN, VK_RETURN});
  // Up with nothing selected goes to the last item, the submenu. Right opens it with 201 selected,
  // and Down moves on to 202.
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 150, 150, 0, host_, nullptr), 202);
  keys({'S'});
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 150, 150, 0, host_, nullptr), 103);
  keys({VK_ESCAPE});
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 150, 150, 0, host_, nullptr), 0);
  // Without TPM_RETURNCMD the command is posted to the owner.
  notices();
  keys({VK_DOWN, VK_RETURN});
  EXPECT_TRUE(TrackPopupMenu(m, 0, 150, 150, 0, host_, nullptr));
  // The command is only posted, so the owner has not seen it until the queue is pumped.
  pump();
  EXPECT_EQ(notices(), Lines{"menu 101"});
}

TEST_F(Menus, APopupIsPlacedByItsAlignmentFlags) {
  HMENU m = sample();
  // The expected left edge is x + left_from_x * width / divisor. For a popup 120 wide at x = 300
  // that makes 300, 240 and 180.
  const struct {
    const char* what;
    UINT flags;
    int left_from_x;  // the popup's left edge minus x, in popup widths: 0, -1/2 or -1
    int divisor;
  } cases[] = {{"left edge at x", TPM_LEFTALIGN, 0, 1},
               {"centred on x", TPM_CENTERALIGN, -1, 2},
               {"right edge at x", TPM_RIGHTALIGN, -1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty rectangle means "not measured yet": the hook may run for several messages, and only
    // the first one fills it in.
    RECT r{};
    // Declared before it is assigned because the hook's own lambda captures it to call the next
    // hook.
    HHOOK hook = nullptr;
    hook = SetWindowsHookEx(
        WH_MSGFILTER,
        [&](int code, WPARAM wp, LPARAM lp) -> LRESULT {
          if (code == MSGF_MENU && IsRectEmpty(&r)) GetWindowRect(FindWindow(kMenuClass, nullptr), &r);
          return CallNextHookEx(hook, code, wp, lp);
        },
        nullptr, GetCurrentThreadId());
    keys({VK_ESCAPE});  // seen by the hook with the popup open, then closes it
    TrackPopupMenu(m, TPM_RETURNCMD | c.flags, 300, 120, 0, host_, nullptr);
    // The hook refers to locals of this loop pass, so it is removed before the ASSERT can leave
    // the function.
    UnhookWindowsHookEx(hook);
    ASSERT_FALSE(IsRectEmpty(&r));
    EXPECT_EQ(r.left, 300 + c.left_from_x * (r.right - r.left) / c.divisor);
    EXPECT_EQ(r.top, 120);
  }
}

TEST_F(Menus, MouseClickOnAnItemChoosesIt) {
  HMENU m = sample();
  // The hook also runs for the input it injects itself; without this flag every message would
  // trigger another click.
  bool clicked = false;
  SetWindowsHookEx(
      WH_MSGFILTER,
      [&](int code, WPARAM, LPARAM) -> LRESULT {
        if (code == MSGF_MENU && !clicked) {
          clicked = true;
          RECT r;
          // The item's place on screen is known only while the popup is open, which is why the
          // click is worked out inside the hook.
          EXPECT_TRUE(GetMenuItemRect(host_, m, 3, &r));
          POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
          inject_mouse_move(p);
          inject_mouse_button(p, MouseButton::kLeft, true);
          inject_mouse_button(p, MouseButton::kLeft, false);
        }
        return 0;
      },
      nullptr, 0);
  // Something must wake the loop for the filter to see it.
  PostMessage(host_, WM_NULL, 0, 0);
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 120, 120, 0, host_, nullptr), 103);
  // A press outside every popup cancels.
  inject_mouse_button(POINT{5, 5}, MouseButton::kLeft, true);
  inject_mouse_button(POINT{5, 5}, MouseButton::kLeft, false);
  // The flag is still set from the first run, so the hook adds no click here and the queued press
  // at 5,5, well away from the popup at 120,120, decides the result.
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 120, 120, 0, host_, nullptr), 0);
}

TEST_F(Menus, OwnerDrawItemsAreMeasuredAndDrawnByTheOwner) {
  HMENU m = CreatePopupMenu();
  menus_.push_back(m);
  // For an owner-drawn item the text argument carries a plain data value, not a pointer to a
  // string.
  AppendMenu(m, MF_OWNERDRAW, 301, reinterpret_cast<const char*>(0x55));
  AppendMenu(m, MF_OWNERDRAW, 302, reinterpret_cast<const char*>(0x66));
  keys({VK_DOWN, VK_ESCAPE});
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD | TPM_NONOTIFY, 150, 150, 0, host_, nullptr), 0);
  Lines n = notices();
  ASSERT_GE(n.size(), 4u);
  // Both items are measured before any drawing, since the popup's size depends on them. The draw
  // notices are searched for anywhere in the list, leaving their order and number open.
  EXPECT_EQ(n[0], "measure 1 0");
  EXPECT_EQ(n[1], "measure 1 0");
  EXPECT_NE(std::find(n.begin(), n.end(), "draw 1 0 301"), n.end());
  EXPECT_NE(std::find(n.begin(), n.end(), "draw 1 0 302"), n.end());
}

TEST_F(Menus, SystemMenuFollowsTheWindowsStyle) {
  HWND w = CreateWindowEx(0, "Host", "W", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE, 50, 50,
                          200, 150, nullptr, nullptr, nullptr, nullptr);
  HMENU sys = GetSystemMenu(w, FALSE);
  ASSERT_NE(sys, nullptr);
  // FALSE asks for the window's menu without resetting it, so a second call must give the same
  // handle.
  EXPECT_EQ(GetSystemMenu(w, FALSE), sys);
  EXPECT_TRUE(GetMenuState(sys, SC_SIZE, MF_BYCOMMAND) & MF_GRAYED);      // not sizable
  EXPECT_TRUE(GetMenuState(sys, SC_MAXIMIZE, MF_BYCOMMAND) & MF_GRAYED);  // no maximize box
  EXPECT_FALSE(GetMenuState(sys, SC_MINIMIZE, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_FALSE(GetMenuState(sys, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
  // Alt+Space opens it; Up from the first item wraps to Close, Enter sends SC_CLOSE.
  keys({VK_UP, VK_RETURN});
  // The keys are already queued, so the menu's loop finds them and this call returns once the
  // choice is made.
  SendMessage(w, WM_SYSCOMMAND, SC_KEYMENU, VK_SPACE);
  pump();
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(Menus, MenuBarTakesRoomInTheFrameAndOpensItsPopups) {
  HWND w = CreateWindowEx(0, "Host", "W", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 50, 50, 300, 200, nullptr, nullptr,
                          nullptr, nullptr);
  RECT before;
  GetClientRect(w, &before);
  HMENU bar = CreateMenu();
  AppendMenu(bar, MF_POPUP, reinterpret_cast<std::uintptr_t>(sample()), "&File");
  // sample() noted its menu for TearDown, but the bar now destroys it. Leaving the entry in would
  // destroy it twice. It is the first entry because the list was empty before.
  menus_.erase(menus_.begin());  // owned by the bar now
  menus_.push_back(bar);
  ASSERT_TRUE(SetMenu(w, bar));
  RECT after;
  GetClientRect(w, &after);
  EXPECT_LT(after.bottom, before.bottom);
  FrameLayout l = GetFrameLayout(w);
  ASSERT_FALSE(gdi::IsRectEmpty(&l.menu));
  UpdateWindow(w);
  notices();
  // Clicking the title opens the popup; Enter picks its first item.
  RECT wr;
  GetWindowRect(w, &wr);
  // The layout's rectangle is relative to the window's corner, so the window's screen position is
  // added; 5 and 3 pixels further in is inside the first title.
  POINT p{wr.left + l.menu.left + 5, wr.top + l.menu.top + 3};
  inject_mouse_button(p, MouseButton::kLeft, true);
  inject_mouse_button(p, MouseButton::kLeft, false);
  keys({VK_DOWN, VK_RETURN});
  pump();
  Lines n = notices();
  ASSERT_FALSE(n.empty());
  // Only the last notice is checked, as opening the popup may have produced others before it.
  EXPECT_EQ(n.back(), "menu 101");
  // Destroying a window also destroys the menu attached to it, so the bar is detached first and
  // left for TearDown.
  SetMenu(w, nullptr);
  DestroyWindow(w);
}

TEST_F(Menus, RightToLeftItemsLayTheBarOutFromTheRight) {
  HWND w = CreateWindowEx(0, "Host", "W", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 50, 50, 300, 200, nullptr, nullptr,
                          nullptr, nullptr);
  HMENU bar = CreateMenu();
  menus_.push_back(bar);
  AppendMenu(bar, MF_STRING, 11, "One");
  AppendMenu(bar, MF_STRING, 12, "Two");
  ASSERT_TRUE(SetMenu(w, bar));
  UpdateWindow(w);
  RECT one, two, wr;
  ASSERT_TRUE(GetMenuItemRect(w, bar, 0, &one));
  GetWindowRect(w, &wr);
  EXPECT_LT(one.right, wr.left + 100);
  // Marked right to left, the first item sits at the right end and the second to its left.
  for (int i = 0; i < 2; ++i) {
    MENUITEMINFO mii;
    // Only the type is in the mask, so the items keep their texts and ids.
    mii.fMask = MIIM_FTYPE;
    mii.fType = MFT_STRING | MFT_RIGHTORDER;
    SetMenuItemInfo(bar, static_cast<UINT>(i), TRUE, &mii);
  }
  // Changing items does not lay out a bar already on show; this call makes the window do it again
  // before the rectangles are read.
  DrawMenuBar(w);
  UpdateWindow(w);
  ASSERT_TRUE(GetMenuItemRect(w, bar, 0, &one));
  ASSERT_TRUE(GetMenuItemRect(w, bar, 1, &two));
  const FrameLayout l = GetFrameLayout(w);
  EXPECT_EQ(one.right, wr.left + l.menu.right);
  // The items touch without a gap, the second ending exactly where the first begins.
  EXPECT_EQ(two.right, one.left);
  SetMenu(w, nullptr);
  DestroyWindow(w);
}

}  // namespace
}  // namespace platform::win::test
