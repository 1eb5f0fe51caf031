// Multiple-document windows: children made through the client and through CreateWindowEx, which
// one is active, the "Window" menu's list, maximising into the frame's menu bar, minimising,
// tiling, cascading, keyboard switching and closing.
#include <gtest/gtest.h>

#include "platform/win/mdi.h"
#include "platform/win/tests/controls_test_support.h"

namespace platform::win::test {
namespace {

using Lines = std::vector<std::string>;

// DefFrameProc wants the client's handle as an argument, and a window procedure has no link to the
// fixture, so the handle is kept here. It is null while SetUp creates the frame, and filled in
// once the client exists.
HWND g_client = nullptr;

LRESULT frame_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Recording does not consume the command: DefFrameProc must still see it, since it turns the ids
  // from kFirst up into activations and hands system commands on to a maximised child.
  if (msg == WM_COMMAND) record(hwnd, msg, ("command " + std::to_string(LOWORD(wp))).c_str());
  return DefFrameProc(hwnd, g_client, msg, wp, lp);
}

// Documents record their activation notices as "<name>:act <deactivated> <activated>".
LRESULT doc_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_MDIACTIVATE) {
    // A zero handle becomes "-", so the first child ever activated records "A:act - A".
    auto name = [](LPARAM h) { return h ? GetWindowText(reinterpret_cast<HWND>(h)) : std::string("-"); };
    trace().lines.push_back(GetWindowText(hwnd) + ":act " + name(static_cast<LPARAM>(wp)) + " " + name(lp));
  }
  return DefMDIChildProc(hwnd, msg, wp, lp);
}

class Mdi : public ControlsTest {
protected:
  // Child ids count up from here in creation order: 0xFF00, 0xFF01 and so on. The base must stay
  // clear of the frame's own commands 201 and 301, or choosing one of those would activate a
  // child.
  static constexpr UINT kFirst = 0xFF00;
  void SetUp() override {
    ControlsTest::SetUp();
    WNDCLASSEX wc;
    wc.lpfnWndProc = frame_proc;
    wc.lpszClassName = "MdiFrame";
    // A class brush may be a system colour index plus one; the one keeps index 0 distinct from a
    // null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(gdi::COLOR_BTNFACE + 1));
    RegisterClassEx(&wc);
    wc.lpfnWndProc = doc_proc;
    wc.lpszClassName = "MdiDoc";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(gdi::COLOR_WINDOW + 1));
    RegisterClassEx(&wc);
    // The menu starts with an item of its own, so the child list has to put a separator in front
    // of itself; the tests look for "&Cascade", "-" and then the children.
    window_menu_ = CreatePopupMenu();
    AppendMenu(window_menu_, MF_STRING, 301, "&Cascade");
    HMENU file = CreatePopupMenu();
    AppendMenu(file, MF_STRING, 201, "&Open");
    bar_ = CreateMenu();
    AppendMenu(bar_, MF_POPUP, reinterpret_cast<std::uintptr_t>(file), "&File");
    AppendMenu(bar_, MF_POPUP, reinterpret_cast<std::uintptr_t>(window_menu_), "&Window");
    frame_ = CreateWindowEx(0, "MdiFrame", "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 500, 400, nullptr,
                            nullptr, nullptr, nullptr);
    // The bar goes on before GetClientRect below, because it takes height from the frame's client
    // area and the client is sized to what remains.
    SetMenu(frame_, bar_);
    CLIENTCREATESTRUCT ccs;
    ccs.hWindowMenu = window_menu_;
    ccs.idFirstChild = kFirst;
    RECT c;
    GetClientRect(frame_, &c);
    client_ = CreateWindowEx(WS_EX_CLIENTEDGE, kMDIClientClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                             c.right, c.bottom, frame_, nullptr, nullptr, &ccs);
    g_client = client_;
    SetActiveWindow(frame_);
    pump();
  }
  void TearDown() override {
    // Destroying the frame takes the client and its children along. g_client is cleared only
    // afterwards, as frame_proc still passes it on while the frame goes down.
    if (IsWindow(frame_)) DestroyWindow(frame_);
    DestroyMenu(bar_);
    g_client = nullptr;
    ControlsTest::TearDown();
  }
  HWND doc(const char* name, int x = CW_USEDEFAULT, int y = CW_USEDEFAULT, int w = CW_USEDEFAULT,
           int h = CW_USEDEFAULT) {
    return CreateMDIWindow("MdiDoc", name, 0, x, y, w, h, client_, nullptr, 0);
  }
  // Null when there is no child left. The maximised flag is written only if the caller hands in a
  // place for it.
  HWND active(BOOL* maximised = nullptr) {
    return reinterpret_cast<HWND>(SendMessage(client_, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(maximised)));
  }
  // Flattens each item to one string so that a whole menu can be compared at once: the text, "-"
  // for a separator or "bitmap <handle value>", then " *" if checked and " >" if right-justified.
  Lines menu_texts(HMENU m) {
    Lines out;
    for (int i = 0; i < GetMenuItemCount(m); ++i) {
      // Declared afresh for every item, because GetMenuItemInfo writes the text length back into
      // cch; a reused struct would offer the next item too small a buffer.
      MENUITEMINFO info;
      char buf[64] = {};
      info.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_STATE | MIIM_BITMAP;
      info.dwTypeData = buf;
      info.cch = sizeof buf;
      GetMenuItemInfo(m, static_cast<UINT>(i), TRUE, &info);
      std::string t = (info.fType & MFT_SEPARATOR) ? "-"
                      : (info.fType & MFT_BITMAP)
                          ? "bitmap " + std::to_string(reinterpret_cast<std::uintptr_t>(info.hbmpItem))
                          : buf;
      if (info.fState & MFS_CHECKED) t += " *";
      if (info.fType & MFT_RIGHTJUSTIFY) t += " >";
      out.push_back(t);
    }
    return out;
  }
  // The two corners are mapped as two points from screen to client coordinates. Results can be
  // negative, as for a maximised child whose frame lies above the client.
  RECT rect_in_client(HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    MapWindowPoints(nullptr, client_, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  HWND frame_ = nullptr, client_ = nullptr;
  HMENU bar_ = nullptr, window_menu_ = nullptr;
};

TEST_F(Mdi, ChildrenFromBothPathsAreListedAndActivatedByCallClickAndMenu) {
  Lines created;
  HHOOK hook = SetWindowsHookEx(
      WH_CBT,
      [&](int code, WPARAM wp, LPARAM lp) -> LRESULT {
        if (code == HCBT_CREATEWND) {
          auto* cbt = reinterpret_cast<CBT_CREATEWND*>(lp);
          // Child A is made without naming this style, so its presence in the list shows that the
          // message road ends in the same extended style as the direct one.
          if (cbt->lpcs->dwExStyle & WS_EX_MDICHILD)
            created.push_back(std::string(cbt->lpcs->lpszName) +
                              (cbt->lpcs->hwndParent == client_ ? " in client" : ""));
        }
        return CallNextHookEx(nullptr, code, wp, lp);
      },
      nullptr, GetCurrentThreadId());
  // Drops what SetUp recorded, so that the activation lines below can be compared exactly.
  trace().clear();
  HWND a = doc("A", 0, 0, 150, 100);
  // The other road: CreateWindowEx with the extended style and the client as parent.
  HWND b = CreateWindowEx(WS_EX_MDICHILD, "MdiDoc", "B", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, 40, 40, 200, 150,
                          client_, nullptr, nullptr, nullptr);
  // The hook refers to the local list, so it comes off before the first ASSERT, which could leave
  // the test early.
  UnhookWindowsHookEx(hook);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(created, (Lines{"A in client", "B in client"}));
  EXPECT_EQ(active(), b);
  EXPECT_EQ(GetTopWindow(client_), b);
  EXPECT_EQ(GetDlgCtrlID(a), static_cast<int>(kFirst));
  EXPECT_EQ(GetDlgCtrlID(b), static_cast<int>(kFirst + 1));
  // The child losing activation is told before the one gaining it, and both get the same pair of
  // handles.
  EXPECT_EQ(trace().lines, (Lines{"A:act - A", "A:act A B", "B:act A B"}));
  EXPECT_EQ(GetFocus(), b);
  EXPECT_EQ(menu_texts(window_menu_), (Lines{"&Cascade", "-", "&1 A", "&2 B *"}));

  // By message, by a click into the other child, and by its item in the "Window" menu.
  SendMessage(client_, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(a), 0);
  EXPECT_EQ(active(), a);
  EXPECT_EQ(GetTopWindow(client_), a);
  EXPECT_EQ(menu_texts(window_menu_), (Lines{"&Cascade", "-", "&1 A *", "&2 B"}));
  RECT rb = rect_in_client(b), ra = rect_in_client(a);
  ASSERT_GT(rb.right, ra.right);  // B shows to the right of A
  // B spans 40,40 to 240,190 and A ends at 150,100, so the click at 230,180 lands on B alone. In
  // the overlap it would hit A, which is on top.
  click(client_, rb.right - 10, rb.bottom - 10);
  EXPECT_EQ(active(), b);
  SendMessage(frame_, WM_COMMAND, kFirst, 0);
  EXPECT_EQ(active(), a);
  // A renamed child is renamed in the list.
  SetWindowText(a, "A2");
  EXPECT_EQ(menu_texts(window_menu_), (Lines{"&Cascade", "-", "&1 A2 *", "&2 B"}));
}

TEST_F(Mdi, AMaximisedChildFillsTheClientAndLendsItsButtonsToTheFramesMenuBar) {
  HWND a = doc("A", 10, 10, 200, 150);
  HWND b = doc("B", 60, 60, 200, 150);
  RECT c;
  GetClientRect(client_, &c);
  SendMessage(client_, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(b), 0);
  // Starts FALSE so that a TRUE can only have come from the call.
  BOOL maximised = FALSE;
  EXPECT_EQ(active(&maximised), b);
  EXPECT_TRUE(maximised);
  // The child's client area is the client window's; its frame lies outside, out of sight.
  RECT cb;
  GetClientRect(b, &cb);
  EXPECT_EQ(cb.right, c.right);
  EXPECT_EQ(cb.bottom, c.bottom);
  EXPECT_LT(rect_in_client(b).top, 0);
  const std::string sys = std::to_string(reinterpret_cast<std::uintptr_t>(HBMMENU_SYSTEM));
  auto button = [](HBITMAP kind) { return "bitmap " + std::to_string(reinterpret_cast<std::uintptr_t>(kind)) + " >"; };
  // The system icon goes in front and shifts the bar's own items by one; the buttons follow at
  // positions 3, 4 and 5, which the rectangle lookups below rely on.
  EXPECT_EQ(menu_texts(bar_), (Lines{"bitmap " + sys, "&File", "&Window", button(HBMMENU_MBAR_MINIMIZE),
                                     button(HBMMENU_MBAR_RESTORE), button(HBMMENU_MBAR_CLOSE)}));
  // The icon opens the child's own system menu, the same handle and not a copy.
  EXPECT_EQ(GetSubMenu(bar_, 0), GetSystemMenu(b, FALSE));
  // The buttons sit at the bar's right end: clicking the restore button restores the child.
  UpdateWindow(frame_);
  RECT restore;
  ASSERT_TRUE(GetMenuItemRect(frame_, bar_, 4, &restore));
  RECT fr;
  GetWindowRect(frame_, &fr);
  RECT close;
  ASSERT_TRUE(GetMenuItemRect(frame_, bar_, 5, &close));
  EXPECT_GE(close.right, fr.right - 8);
  // GetMenuItemRect answers in screen coordinates, which is what the injected mouse input takes.
  POINT p{(restore.left + restore.right) / 2, (restore.top + restore.bottom) / 2};
  inject_mouse_button(p, MouseButton::kLeft, true);
  inject_mouse_button(p, MouseButton::kLeft, false);
  pump();
  EXPECT_FALSE(IsZoomed(b));
  EXPECT_EQ(menu_texts(bar_), (Lines{"&File", "&Window"}));

  // Switching while maximised hands the maximised state on; tiling restores it first.
  ShowWindow(a, SW_MAXIMIZE);
  EXPECT_EQ(active(), a);
  SendMessage(client_, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(b), 0);
  EXPECT_TRUE(IsZoomed(b));
  EXPECT_FALSE(IsZoomed(a));
  EXPECT_EQ(GetSubMenu(bar_, 0), GetSystemMenu(b, FALSE));
  // The close button of the bar closes the maximised child; the next one takes over maximised.
  SendMessage(frame_, WM_COMMAND, SC_CLOSE, 0);
  pump();
  EXPECT_FALSE(IsWindow(b));
  maximised = FALSE;
  EXPECT_EQ(active(&maximised), a);
  EXPECT_TRUE(maximised);
  EXPECT_EQ(GetSubMenu(bar_, 0), GetSystemMenu(a, FALSE));
  // Restoring A takes the icon and buttons off the bar again, leaving a plain layout for the
  // minimise checks.
  SendMessage(client_, WM_MDIRESTORE, reinterpret_cast<WPARAM>(a), 0);
  EXPECT_EQ(menu_texts(bar_), (Lines{"&File", "&Window"}));

  // Minimised children line up along the client's bottom.
  HWND d = doc("D", 30, 30, 200, 150);
  ShowWindow(a, SW_MINIMIZE);
  ShowWindow(d, SW_MINIMIZE);
  const int mw = GetSystemMetrics(SM_CXMINIMIZED), mh = GetSystemMetrics(SM_CYMINIMIZED);
  // A takes the first slot from the left, 0 to mw, and D the next, mw to 2 * mw, both resting on
  // the client's bottom edge.
  EXPECT_EQ(rect_in_client(a), (RECT{0, c.bottom - mh, mw, c.bottom}));
  EXPECT_EQ(rect_in_client(d), (RECT{mw, c.bottom - mh, 2 * mw, c.bottom}));
}

TEST_F(Mdi, TileCascadeKeyboardSwitchingAndDestroy) {
  HWND a = doc("A", 10, 10, 100, 80);
  HWND b = doc("B", 50, 50, 100, 80);
  RECT c;
  GetClientRect(client_, &c);
  // Two children side by side, then one above the other; the active one first.
  EXPECT_EQ(SendMessage(client_, WM_MDITILE, MDITILE_VERTICAL, 0), 2);
  // The halves share the edge c.right / 2, so an odd width gives its spare pixel to the second
  // child: 101 splits into 0 to 50 and 50 to 101.
  EXPECT_EQ(rect_in_client(b), (RECT{0, 0, c.right / 2, c.bottom}));
  EXPECT_EQ(rect_in_client(a), (RECT{c.right / 2, 0, c.right, c.bottom}));
  SendMessage(client_, WM_MDITILE, MDITILE_HORIZONTAL, 0);
  EXPECT_EQ(rect_in_client(b), (RECT{0, 0, c.right, c.bottom / 2}));
  EXPECT_EQ(rect_in_client(a), (RECT{0, c.bottom / 2, c.right, c.bottom}));
  // Cascade: the bottom child at the corner, the active one a caption further in, both 3/4 size.
  EXPECT_EQ(SendMessage(client_, WM_MDICASCADE, 0, 0), 2);
  const int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
  // Multiplying before dividing matters for the exact comparison: a width of 490 gives 1470 / 4 =
  // 367, while 490 / 4 * 3 would give 366.
  EXPECT_EQ(rect_in_client(a), (RECT{0, 0, c.right * 3 / 4, c.bottom * 3 / 4}));
  EXPECT_EQ(rect_in_client(b), (RECT{step, step, step + c.right * 3 / 4, step + c.bottom * 3 / 4}));

  // Ctrl+F6 visits every child in turn, Ctrl+Shift+F6 goes back; Ctrl+F4 closes the active one.
  HWND d = doc("D", 20, 20, 100, 80);
  // Modifiers are held around the key press and released after it. The queue is then drained here
  // instead of by pump(), since each message must first be offered to TranslateMDISysAccel; one it
  // accepts is not dispatched again.
  auto keys = [&](std::initializer_list<UINT> held, UINT vk) {
    for (UINT h : held) inject_key(h, true);
    inject_key(vk, true);
    inject_key(vk, false);
    for (UINT h : held) inject_key(h, false);
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
      if (!TranslateMDISysAccel(client_, &m)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
      }
  };
  EXPECT_EQ(active(), d);
  std::vector<HWND> seen;
  // D starts on top with B and then A beneath, so three presses visit B and A and come back to D.
  for (int i = 0; i < 3; ++i) {
    keys({VK_CONTROL}, VK_F6);
    seen.push_back(active());
  }
  EXPECT_EQ(seen, (std::vector<HWND>{b, a, d}));
  keys({VK_CONTROL, VK_SHIFT}, VK_F6);
  EXPECT_EQ(active(), a);
  keys({VK_CONTROL}, VK_F4);
  EXPECT_FALSE(IsWindow(a));
  // Some child must take over from A; which one is left open.
  EXPECT_NE(active(), nullptr);
  // The list is renumbered; destroying the last children empties it, separator and all.
  EXPECT_EQ(GetDlgCtrlID(b), static_cast<int>(kFirst));
  EXPECT_EQ(GetDlgCtrlID(d), static_cast<int>(kFirst + 1));
  // Children are destroyed through the client, so that it can update the active child and the menu
  // list as they go.
  SendMessage(client_, WM_MDIDESTROY, reinterpret_cast<WPARAM>(b), 0);
  SendMessage(client_, WM_MDIDESTROY, reinterpret_cast<WPARAM>(d), 0);
  EXPECT_EQ(active(), nullptr);
  EXPECT_EQ(menu_texts(window_menu_), (Lines{"&Cascade"}));
}

TEST_F(Mdi, SetMenuMovesTheListAndTheMaximisedChildsItemsToTheNewMenus) {
  HWND a = doc("A", 10, 10, 100, 80);
  // Maximised first, so that both kinds of borrowed items, the list and the bar's icon and
  // buttons, have to move.
  ShowWindow(a, SW_MAXIMIZE);
  HMENU window2 = CreatePopupMenu();
  HMENU bar2 = CreateMenu();
  AppendMenu(bar2, MF_POPUP, reinterpret_cast<std::uintptr_t>(window2), "&Windows");
  auto old = reinterpret_cast<HMENU>(
      SendMessage(client_, WM_MDISETMENU, reinterpret_cast<WPARAM>(bar2), reinterpret_cast<LPARAM>(window2)));
  EXPECT_EQ(old, bar_);
  EXPECT_EQ(GetMenu(frame_), bar2);
  EXPECT_EQ(menu_texts(bar_), (Lines{"&File", "&Window"}));
  EXPECT_EQ(menu_texts(window_menu_), (Lines{"&Cascade"}));
  // No separator this time: the new menu had no items for the list to be set apart from.
  EXPECT_EQ(menu_texts(window2), (Lines{"&1 A *"}));
  // One popup of its own plus A's icon and three buttons.
  EXPECT_EQ(GetMenuItemCount(bar2), 5);
  // The frame gets its first bar back and A is destroyed before bar2 goes, so bar2 is no longer
  // attached when it is destroyed along with window2.
  SetMenu(frame_, bar_);
  DestroyWindow(a);
  DestroyMenu(bar2);
}

}  // namespace
}  // namespace platform::win::test
