// The standard controls driven the way a user drives them: the resulting state and the
// notifications to the parent, in order.
#include <gtest/gtest.h>

#include <functional>

#include "platform/gdi/bitmap.h"
#include "platform/win/tests/controls_test_support.h"

namespace platform::win::test {
namespace {

using Lines = std::vector<std::string>;

std::string cmd(int id, UINT code) { return "cmd " + std::to_string(id) + " " + std::to_string(code); }

class Controls : public ControlsTest {};

TEST_F(Controls, PushButtonClicksOnlyWhenReleasedInside) {
  HWND b = add("Button", "OK", BS_PUSHBUTTON | WS_TABSTOP, 10, 10, 80, 24, 7);
  click(b, 10, 10);
  EXPECT_EQ(notices(), Lines{cmd(7, BN_CLICKED)});
  EXPECT_EQ(GetFocus(), b);
  // Pressed, dragged out and released outside: no click; the pushed state follows the pointer.
  press(b, 10, 10);
  EXPECT_TRUE(SendMessage(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
  move(b, 200, 10);
  EXPECT_FALSE(SendMessage(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
  release(b, 200, 10);
  EXPECT_EQ(notices(), Lines{});
  // The space bar clicks on release; BM_CLICK clicks too; a disabled button ignores both.
  key(VK_SPACE);
  SendMessage(b, BM_CLICK, 0, 0);
  EXPECT_EQ(notices(), (Lines{cmd(7, BN_CLICKED), cmd(7, BN_CLICKED)}));
  EnableWindow(b, FALSE);
  SendMessage(b, BM_CLICK, 0, 0);
  click(b, 10, 10);
  EXPECT_EQ(notices(), Lines{});
  EXPECT_EQ(SendMessage(b, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
}

TEST_F(Controls, CheckBoxesAndRadioGroupsFollowTheirKind) {
  HWND auto_check = add("Button", "A", BS_AUTOCHECKBOX, 10, 10, 80, 20, 1);
  HWND manual = add("Button", "M", BS_CHECKBOX, 10, 40, 80, 20, 2);
  HWND tri = add("Button", "T", BS_AUTO3STATE, 10, 70, 80, 20, 3);
  click(auto_check, 5, 5);
  click(manual, 5, 5);
  click(tri, 5, 5);
  click(tri, 5, 5);
  EXPECT_EQ(SendMessage(auto_check, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessage(manual, BM_GETCHECK, 0, 0), BST_UNCHECKED);  // the parent decides
  EXPECT_EQ(SendMessage(tri, BM_GETCHECK, 0, 0), BST_INDETERMINATE);
  EXPECT_EQ(notices(), (Lines{cmd(1, BN_CLICKED), cmd(2, BN_CLICKED), cmd(3, BN_CLICKED), cmd(3, BN_CLICKED)}));
  // Setting the check from code sends nothing.
  SendMessage(auto_check, BM_SETCHECK, BST_UNCHECKED, 0);
  EXPECT_EQ(notices(), Lines{});
  // A plain check box cannot hold the third state.
  SendMessage(auto_check, BM_SETCHECK, BST_INDETERMINATE, 0);
  EXPECT_EQ(SendMessage(auto_check, BM_GETCHECK, 0, 0), BST_CHECKED);

  // Two groups of automatic radio buttons: a pick clears only its own group.
  HWND r1 = add("Button", "r1", BS_AUTORADIOBUTTON | WS_GROUP, 150, 10, 60, 20, 11);
  HWND r2 = add("Button", "r2", BS_AUTORADIOBUTTON, 150, 40, 60, 20, 12);
  HWND s1 = add("Button", "s1", BS_AUTORADIOBUTTON | WS_GROUP, 250, 10, 60, 20, 21);
  HWND s2 = add("Button", "s2", BS_AUTORADIOBUTTON, 250, 40, 60, 20, 22);
  click(r1, 5, 5);
  click(s2, 5, 5);
  click(r2, 5, 5);
  EXPECT_EQ(SendMessage(r1, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessage(r2, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessage(s1, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessage(s2, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(notices(), (Lines{cmd(11, BN_CLICKED), cmd(22, BN_CLICKED), cmd(12, BN_CLICKED)}));
}

// The mark inside a 13-pixel box that sits at the left, centred in height: a ticked box shows a check
// mark (not a filled square, which reads as the third state), a third-state box a grey square.
TEST_F(Controls, CheckBoxMarksTellTheirStateApart) {
  struct Probe {
    int x, y;
    bool ink;
  };
  struct Case {
    const char* what;
    DWORD style;
    LRESULT check;
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      {"ticked",
       BS_AUTOCHECKBOX,
       BST_CHECKED,
       {{4, 7, true}, {5, 9, true}, {8, 5, true}, {9, 3, true}, {6, 4, false}, {8, 9, false}, {4, 4, false}}},
      {"third state", BS_AUTO3STATE, BST_INDETERMINATE, {{6, 6, true}, {4, 4, true}, {8, 8, true}, {3, 3, false}}},
      {"unticked", BS_AUTOCHECKBOX, BST_UNCHECKED, {{4, 7, false}, {9, 3, false}, {6, 6, false}}},
  };
  for (const Case& c : cases) {
    HWND box = add("Button", "x", c.style, 10, 10, 80, 17, 1);
    SendMessage(box, BM_SETCHECK, static_cast<WPARAM>(c.check), 0);
    UpdateWindow(host_);
    pump();
    const gdi::Bitmap* shown = GetBackingBitmap(host_);
    ASSERT_NE(shown, nullptr);
    RECT hr, br;
    GetWindowRect(host_, &hr);
    GetWindowRect(box, &br);
    const int x0 = br.left - hr.left, y0 = br.top - hr.top + 2;
    const gdi::Pixel paper = shown->pixel(x0 + 3, y0 + 10);
    for (const Probe& p : c.probes)
      EXPECT_EQ(shown->pixel(x0 + p.x, y0 + p.y) != paper, p.ink) << c.what << " at " << p.x << "," << p.y;
    DestroyWindow(box);
  }
}

TEST_F(Controls, OwnerDrawButtonAsksItsParentToDrawWithItsState) {
  HWND b = add("Button", "", BS_OWNERDRAW, 10, 10, 80, 24, 9);
  UpdateWindow(b);
  EXPECT_EQ(notices(), Lines{"draw 4 9 0"});
  press(b, 5, 5);
  Lines n = notices();
  ASSERT_FALSE(n.empty());
  EXPECT_EQ(n.back(), "draw 4 9 0");
  release(b, 5, 5);
  pump();
  n = notices();
  EXPECT_NE(std::find(n.begin(), n.end(), cmd(9, BN_CLICKED)), n.end());
  // Group boxes are transparent to the mouse: a click reaches the host.
  HWND g = add("Button", "Group", BS_GROUPBOX, 100, 100, 150, 80, 10);
  EXPECT_EQ(SendMessage(g, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
}

TEST_F(Controls, StaticNotifiesOnlyWithItsStyle) {
  HWND plain = add("Static", "label", SS_LEFT, 10, 10, 80, 20, 5);
  HWND notify = add("Static", "link", SS_LEFT | SS_NOTIFY, 10, 40, 80, 20, 6);
  EXPECT_EQ(SendMessage(plain, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
  click(notify, 5, 5);
  EXPECT_EQ(notices(), Lines{cmd(6, STN_CLICKED)});
  SetWindowText(plain, "新文字");
  EXPECT_EQ(GetWindowText(plain), "新文字");
}

TEST_F(Controls, EditTypesSelectsAndLimits) {
  HWND e = add("Edit", "", WS_BORDER | ES_AUTOHSCROLL, 10, 10, 150, 22, 3);
  click(e, 5, 5);
  EXPECT_EQ(GetFocus(), e);
  Lines n = notices();
  EXPECT_EQ(n, Lines{cmd(3, EN_SETFOCUS)});
  type("ab温度");
  EXPECT_EQ(GetWindowText(e), "ab温度");
  n = notices();
  EXPECT_EQ(n.size(), 8u);  // EN_UPDATE then EN_CHANGE per character
  EXPECT_EQ(n[0], cmd(3, EN_UPDATE));
  EXPECT_EQ(n[1], cmd(3, EN_CHANGE));
  // Positions count characters: Shift+Home selects the four of them, typing replaces them.
  inject_key(VK_SHIFT, true);
  key(VK_HOME);
  inject_key(VK_SHIFT, false);
  DWORD s = 0, t = 0;
  SendMessage(e, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&t));
  EXPECT_EQ(s, 0u);
  EXPECT_EQ(t, 4u);
  type("x");
  EXPECT_EQ(GetWindowText(e), "x");
  // Backspace, Delete, undo.
  key(VK_BACK);
  inject_key(VK_BACK, true, 8);
  inject_key(VK_BACK, false);
  pump();
  EXPECT_EQ(GetWindowText(e), "");
  SendMessage(e, EM_UNDO, 0, 0);
  EXPECT_EQ(GetWindowText(e), "x");
  // The limit cuts typing and pasting and reports EN_MAXTEXT.
  SetWindowText(e, "");
  SendMessage(e, EM_LIMITTEXT, 4, 0);
  notices();
  type("123456");
  EXPECT_EQ(GetWindowText(e), "1234");
  n = notices();
  EXPECT_EQ(n.back(), cmd(3, EN_MAXTEXT));
  // Read-only: no typing, but copying works; the clipboard belongs to the process.
  SendMessage(e, EM_SETREADONLY, TRUE, 0);
  type("9");
  EXPECT_EQ(GetWindowText(e), "1234");
  SendMessage(e, EM_SETSEL, 1, 3);
  SendMessage(e, WM_COPY, 0, 0);
  EXPECT_EQ(GetClipboardText(), "23");
  SendMessage(e, EM_SETREADONLY, FALSE, 0);
  SendMessage(e, EM_SETSEL, 0, -1);
  SendMessage(e, WM_PASTE, 0, 0);
  EXPECT_EQ(GetWindowText(e), "23");
}

TEST_F(Controls, EditPasswordAndNumberStyles) {
  HWND p = add("Edit", "", ES_PASSWORD, 10, 10, 100, 20, 4);
  EXPECT_EQ(SendMessage(p, EM_GETPASSWORDCHAR, 0, 0), '*');
  SetFocus(p);
  type("pw");
  EXPECT_EQ(GetWindowText(p), "pw");
  // A password is never copied out.
  SetClipboardText("before");
  SendMessage(p, EM_SETSEL, 0, -1);
  SendMessage(p, WM_COPY, 0, 0);
  EXPECT_EQ(GetClipboardText(), "before");
  SendMessage(p, EM_SETPASSWORDCHAR, 0, 0);
  EXPECT_FALSE(GetWindowLongPtr(p, GWL_STYLE) & ES_PASSWORD);
  HWND num = add("Edit", "", ES_NUMBER, 10, 40, 100, 20, 5);
  SetFocus(num);
  type("1a2-3");
  EXPECT_EQ(GetWindowText(num), "123");
}

TEST_F(Controls, ListBoxSelectsByMouseAndKeyboard) {
  HWND lb = add("ListBox", "", LBS_NOTIFY | WS_VSCROLL, 10, 10, 120, 60, 8);
  for (const char* s : {"one", "two", "three", "four", "five", "six", "seven"})
    SendMessage(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  EXPECT_EQ(SendMessage(lb, LB_GETCOUNT, 0, 0), 7);
  EXPECT_EQ(SendMessage(lb, LB_GETCURSEL, 0, 0), LB_ERR);
  int h = static_cast<int>(SendMessage(lb, LB_GETITEMHEIGHT, 0, 0));
  click(lb, 5, h + 2);
  EXPECT_EQ(SendMessage(lb, LB_GETCURSEL, 0, 0), 1);
  key(VK_DOWN);
  key(VK_END);
  EXPECT_EQ(SendMessage(lb, LB_GETCURSEL, 0, 0), 6);
  EXPECT_GT(SendMessage(lb, LB_GETTOPINDEX, 0, 0), 0);  // scrolled to keep it in view
  EXPECT_EQ(notices(),
            (Lines{cmd(8, LBN_SETFOCUS), cmd(8, LBN_SELCHANGE), cmd(8, LBN_SELCHANGE), cmd(8, LBN_SELCHANGE)}));
  // Code changes send nothing.
  SendMessage(lb, LB_SETCURSEL, 0, 0);
  SendMessage(lb, LB_SETTOPINDEX, 6, 0);
  EXPECT_EQ(notices(), Lines{});
  char buf[16];
  EXPECT_EQ(SendMessage(lb, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(buf)), 5);
  EXPECT_STREQ(buf, "three");
  EXPECT_EQ(SendMessage(lb, LB_GETTEXT, 7, reinterpret_cast<LPARAM>(buf)), LB_ERR);
  EXPECT_EQ(SendMessage(lb, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("FOUR")), 3);
  EXPECT_EQ(SendMessage(lb, LB_DELETESTRING, 0, 0), 6);
  EXPECT_EQ(SendMessage(lb, LB_GETCURSEL, 0, 0), LB_ERR);  // the selected item went away
  SendMessage(lb, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessage(lb, LB_GETCOUNT, 0, 0), 0);
}

// The item at a point: the nearest one, marked outside when the point is left or right of the
// items or below the last.
TEST_F(Controls, ListBoxFindsTheItemNearestAPoint) {
  HWND lb = add("ListBox", "", 0, 10, 10, 120, 80, 8);
  for (const char* s : {"one", "two", "three"}) SendMessage(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  const int h = static_cast<int>(SendMessage(lb, LB_GETITEMHEIGHT, 0, 0));
  RECT r;
  GetClientRect(lb, &r);
  ASSERT_GT(r.bottom, 3 * h + 2);
  const struct {
    int x, y;
    int item;
    bool outside;
  } cases[] = {
      {5, 1, 0, false},         {r.right - 1, h + 1, 1, false}, {r.right, h + 1, 1, true},
      {-1, 2 * h + 1, 2, true}, {5, 3 * h + 1, 2, true},
  };
  for (const auto& c : cases) {
    const LRESULT got = SendMessage(lb, LB_ITEMFROMPOINT, 0, MAKELPARAM(c.x, c.y));
    EXPECT_EQ(LOWORD(got), c.item) << c.x << "," << c.y;
    EXPECT_EQ(HIWORD(got), c.outside ? 1 : 0) << c.x << "," << c.y;
  }
}

TEST_F(Controls, SortedAndOwnerDrawnListBoxes) {
  HWND lb = add("ListBox", "", LBS_SORT, 10, 10, 120, 80, 8);
  for (const char* s : {"b", "C", "a"}) SendMessage(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  char buf[8];
  std::string order;
  for (int i = 0; i < 3; ++i) {
    SendMessage(lb, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
    order += buf;
  }
  EXPECT_EQ(order, "abC");
  HWND od = add("ListBox", "", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, 150, 10, 120, 80, 9);
  EXPECT_EQ(notices(), Lines{"measure 2 9"});
  EXPECT_EQ(SendMessage(od, LB_GETITEMHEIGHT, 0, 0), 20);
  SendMessage(od, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x"));
  SendMessage(od, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("y"));
  UpdateWindow(od);
  EXPECT_EQ(notices(), (Lines{"draw 2 9 0", "draw 2 9 1"}));
}

TEST_F(Controls, DropDownListPicksWithTheMouseAndNotifiesInOrder) {
  HWND cb = add("ComboBox", "", CBS_DROPDOWNLIST, 10, 10, 120, 200, 12);
  for (const char* s : {"COM1", "COM2", "COM3"}) SendMessage(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendMessage(cb, CB_SETCURSEL, 0, 0);
  EXPECT_EQ(GetWindowText(cb), "COM1");
  EXPECT_EQ(notices(), Lines{});
  COMBOBOXINFO info;
  ASSERT_TRUE(GetComboBoxInfo(cb, &info));
  EXPECT_EQ(info.hwndItem, cb);
  EXPECT_EQ(GetClassName(info.hwndList), "ComboLBox");
  EXPECT_FALSE(IsWindowVisible(info.hwndList));
  // Press on the combo box: the list drops down, without taking the activation.
  HWND active = GetActiveWindow();
  click(cb, 20, 5);
  EXPECT_TRUE(IsWindowVisible(info.hwndList));
  EXPECT_EQ(SendMessage(cb, CB_GETDROPPEDSTATE, 0, 0), TRUE);
  EXPECT_EQ(GetActiveWindow(), active);
  GetComboBoxInfo(cb, &info);
  EXPECT_EQ(info.stateButton, STATE_SYSTEM_PRESSED);
  EXPECT_EQ(notices(), (Lines{cmd(12, CBN_SETFOCUS), cmd(12, CBN_DROPDOWN)}));
  // Hover over the third item and release there.
  int ih = static_cast<int>(SendMessage(cb, CB_GETITEMHEIGHT, 0, 0));
  move(info.hwndList, 10, 2 * ih + 2);
  click(info.hwndList, 10, 2 * ih + 2);
  EXPECT_FALSE(IsWindowVisible(info.hwndList));
  EXPECT_EQ(SendMessage(cb, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(GetWindowText(cb), "COM3");
  EXPECT_EQ(notices(), (Lines{cmd(12, CBN_SELENDOK), cmd(12, CBN_CLOSEUP), cmd(12, CBN_SELCHANGE)}));
  // Dropped again and closed with a press outside: nothing changes.
  click(cb, 20, 5);
  notices();
  click(host_, 300, 250);
  EXPECT_EQ(SendMessage(cb, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(notices(), (Lines{cmd(12, CBN_SELENDCANCEL), cmd(12, CBN_CLOSEUP)}));
  // Keyboard on the closed box moves the selection; F4 drops it, Enter picks.
  SetFocus(cb);
  notices();
  key(VK_UP);
  EXPECT_EQ(SendMessage(cb, CB_GETCURSEL, 0, 0), 1);
  key(VK_F4);
  key(VK_UP);
  key(VK_RETURN);
  EXPECT_EQ(SendMessage(cb, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(notices(), (Lines{cmd(12, CBN_SELCHANGE), cmd(12, CBN_DROPDOWN), cmd(12, CBN_SELENDOK),
                              cmd(12, CBN_CLOSEUP), cmd(12, CBN_SELCHANGE)}));
  // Selecting by text from code, and an out-of-range index.
  EXPECT_EQ(SetWindowText(cb, "COM2"), TRUE);
  EXPECT_EQ(SendMessage(cb, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendMessage(cb, CB_SETCURSEL, 9, 0), CB_ERR);
  EXPECT_EQ(SendMessage(cb, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(GetWindowText(cb), "");
  EXPECT_EQ(notices(), Lines{});
}

// A drop-down list shows the focus by lighting its item as soon as it takes the focus, and drops
// the light as soon as it loses it, with nothing else asking for a repaint.
TEST_F(Controls, DropDownListLightsItsItemWhileFocused) {
  HWND cb = add("ComboBox", "", CBS_DROPDOWNLIST, 10, 10, 120, 200, 12);
  HWND other = add("Edit", "", 0, 10, 100, 60, 20, 13);
  SendMessage(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("COM1"));
  SendMessage(cb, CB_SETCURSEL, 0, 0);
  COMBOBOXINFO info;
  ASSERT_TRUE(GetComboBoxInfo(cb, &info));
  RECT hr, cr;
  GetWindowRect(host_, &hr);
  GetWindowRect(cb, &cr);
  // Right of the text, inside the focus rectangle.
  const int x = cr.left - hr.left + info.rcItem.right - 6;
  const int y = cr.top - hr.top + (info.rcItem.top + info.rcItem.bottom) / 2;
  auto shown = [&] {
    pump();
    const gdi::Bitmap* b = GetBackingBitmap(host_);
    return b ? b->pixel(x, y) : gdi::Pixel{};
  };
  SetFocus(other);
  const gdi::Pixel plain = shown();
  SetFocus(cb);
  EXPECT_NE(shown(), plain);
  SetFocus(other);
  EXPECT_EQ(shown(), plain);
}

TEST_F(Controls, DropDownComboKeepsTypedTextWhenItemsAreReplaced) {
  HWND cb = add("ComboBox", "", CBS_DROPDOWN, 10, 10, 120, 200, 13);
  COMBOBOXINFO info;
  GetComboBoxInfo(cb, &info);
  ASSERT_NE(info.hwndItem, cb);
  EXPECT_EQ(GetClassName(info.hwndItem), "Edit");
  click(info.hwndItem, 5, 5);
  notices();
  type("96");
  EXPECT_EQ(GetWindowText(cb), "96");
  EXPECT_EQ(notices(), (Lines{cmd(13, CBN_EDITUPDATE), cmd(13, CBN_EDITCHANGE), cmd(13, CBN_EDITUPDATE),
                              cmd(13, CBN_EDITCHANGE)}));
  SendMessage(cb, CB_RESETCONTENT, 0, 0);
  SendMessage(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("9600"));
  EXPECT_EQ(GetWindowText(cb), "96");
  SendMessage(cb, CB_SETCURSEL, 0, 0);
  EXPECT_EQ(GetWindowText(cb), "9600");
  EXPECT_EQ(notices(), Lines{});
  // The drop button is at the right end.
  click(cb, info.rcButton.left + 2, info.rcButton.top + 2);
  EXPECT_EQ(SendMessage(cb, CB_GETDROPPEDSTATE, 0, 0), TRUE);
  SendMessage(cb, CB_SHOWDROPDOWN, FALSE, 0);
  EXPECT_EQ(SendMessage(cb, CB_GETDROPPEDSTATE, 0, 0), FALSE);
}

// With the focus in the edit of an editable combo box, the box's own keys reach the box: Up and
// Down step through the items, F4 and Alt with an arrow drop the list, and while it is dropped the
// arrows move in it, Enter picks and Esc closes it. Enter on a list where nothing was chosen keeps
// the typed text.
TEST_F(Controls, AnEditableComboTakesItsKeysFromItsEdit) {
  HWND cb = add("ComboBox", "", CBS_DROPDOWN, 10, 10, 120, 200, 14);
  for (const char* s : {"9600", "19200", "115200"}) SendMessage(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendMessage(cb, CB_SETCURSEL, 0, 0);
  COMBOBOXINFO info;
  GetComboBoxInfo(cb, &info);
  click(info.hwndItem, 5, 5);
  ASSERT_EQ(GetFocus(), info.hwndItem);
  auto dropped = [&] { return SendMessage(cb, CB_GETDROPPEDSTATE, 0, 0) == TRUE; };
  key(VK_DOWN);
  EXPECT_EQ(SendMessage(cb, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(GetWindowText(cb), "19200");
  key(VK_UP);
  EXPECT_EQ(SendMessage(cb, CB_GETCURSEL, 0, 0), 0);
  key(VK_F4);
  EXPECT_TRUE(dropped());
  key(VK_DOWN);
  key(VK_DOWN);
  key(VK_RETURN);
  EXPECT_FALSE(dropped());
  EXPECT_EQ(SendMessage(cb, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(GetWindowText(cb), "115200");
  inject_key(VK_MENU, true);
  key(VK_DOWN);
  inject_key(VK_MENU, false);
  pump();
  EXPECT_TRUE(dropped());
  key(VK_ESCAPE);
  EXPECT_FALSE(dropped());
  EXPECT_EQ(SendMessage(cb, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(GetFocus(), info.hwndItem);
  // A typed text that is no item stays when the list is dropped and Enter pressed; one that is an
  // item is where the dropped list starts.
  struct Typed {
    const char* text;
    int item;
  };
  for (const Typed& t : {Typed{"38400", -1}, Typed{"9600", 0}}) {
    SCOPED_TRACE(t.text);
    SendMessage(info.hwndItem, EM_SETSEL, 0, -1);
    type(t.text);
    key(VK_F4);
    ASSERT_TRUE(dropped());
    key(VK_RETURN);
    EXPECT_FALSE(dropped());
    EXPECT_EQ(GetWindowText(cb), t.text);
    if (t.item >= 0) {
      EXPECT_EQ(SendMessage(cb, CB_GETCURSEL, 0, 0), t.item);
    }
  }
}

// A disabled control takes no input at all. Each class is disabled with the keyboard focus on it
// (which it loses), then pressed, double-clicked and wheeled all over (its arrows, thumb, header,
// buttons and edit child included) and given every key that moves something: its state stays, its
// parent hears nothing from it, no list or calendar opens, and it neither takes the focus nor holds
// the mouse. The clicks go to the parent instead.
TEST_F(Controls, DisabledControlsTakeNoInput) {
  struct Case {
    const char* cls;
    DWORD style;
    int w, h;
    std::function<void(HWND)> fill;
    // What the user could change.
    std::function<std::string(HWND)> state;
  };
  auto number = [](UINT msg, WPARAM wp = 0) {
    return [msg, wp](HWND h) { return std::to_string(SendMessage(h, msg, wp, 0)); };
  };
  auto items = [](UINT add) {
    return [add](HWND h) {
      for (const char* s : {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten"})
        SendMessage(h, add, 0, reinterpret_cast<LPARAM>(s));
    };
  };
  auto nothing = [](HWND) {};
  const Case cases[] = {
      {"Button", BS_PUSHBUTTON, 80, 24, nothing,
       [](HWND h) { return std::to_string(SendMessage(h, BM_GETSTATE, 0, 0) & BST_PUSHED); }},
      {"Button", BS_AUTOCHECKBOX, 80, 20, nothing, number(BM_GETCHECK)},
      {"Button", BS_AUTORADIOBUTTON, 80, 20, nothing, number(BM_GETCHECK)},
      {"Edit", WS_BORDER, 120, 22, [](HWND h) { SetWindowText(h, "2024"); }, [](HWND h) { return GetWindowText(h); }},
      {"ComboBox", CBS_DROPDOWNLIST, 120, 200, items(CB_ADDSTRING), number(CB_GETCURSEL)},
      {"ComboBox", CBS_DROPDOWN, 120, 200, items(CB_ADDSTRING),
       [](HWND h) { return GetWindowText(h) + "/" + std::to_string(SendMessage(h, CB_GETCURSEL, 0, 0)); }},
      {"ListBox", WS_VSCROLL | LBS_NOTIFY, 120, 80, items(LB_ADDSTRING),
       [](HWND h) {
         return std::to_string(SendMessage(h, LB_GETCURSEL, 0, 0)) + "/" +
                std::to_string(SendMessage(h, LB_GETTOPINDEX, 0, 0));
       }},
      {"SysDateTimePick32", 0, 140, 22, nothing,
       [](HWND h) {
         SYSTEMTIME t;
         SendMessage(h, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&t));
         return std::to_string(t.wYear) + "-" + std::to_string(t.wMonth) + "-" + std::to_string(t.wDay);
       }},
      {"msctls_updown32", 0, 16, 40,
       [](HWND h) {
         SendMessage(h, UDM_SETRANGE32, 0, 10);
         SendMessage(h, UDM_SETPOS32, 0, 5);
       },
       number(UDM_GETPOS32)},
      {"msctls_trackbar32", 0, 200, 30,
       [](HWND h) {
         SendMessage(h, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
         SendMessage(h, TBM_SETPOS, TRUE, 5);
       },
       number(TBM_GETPOS)},
      {"SysTabControl32", 0, 240, 100,
       [](HWND h) {
         for (const char* name : {"一", "二", "三"}) {
           TCITEM it;
           it.mask = TCIF_TEXT;
           it.pszText = const_cast<char*>(name);
           SendMessage(h, TCM_INSERTITEM, static_cast<WPARAM>(SendMessage(h, TCM_GETITEMCOUNT, 0, 0)),
                       reinterpret_cast<LPARAM>(&it));
         }
         SendMessage(h, TCM_SETCURSEL, 1, 0);
       },
       number(TCM_GETCURSEL)},
      {"SysListView32", LVS_REPORT | LVS_SINGLESEL, 240, 100,
       [](HWND h) {
         LVCOLUMN c;
         c.mask = LVCF_TEXT | LVCF_WIDTH;
         c.cx = 100;
         c.pszText = const_cast<char*>("序号");
         SendMessage(h, LVM_INSERTCOLUMN, 0, reinterpret_cast<LPARAM>(&c));
         for (int i = 0; i < 10; ++i) {
           std::string s = std::to_string(i + 1);
           LVITEM it;
           it.mask = LVIF_TEXT;
           it.iItem = i;
           it.pszText = s.data();
           SendMessage(h, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&it));
         }
       },
       [](HWND h) { return std::to_string(SendMessage(h, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)); }},
      {"ScrollBar", SBS_VERT, 17, 120,
       [](HWND h) {
         SCROLLINFO si;
         si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
         si.nMin = 0;
         si.nMax = 99;
         si.nPage = 10;
         si.nPos = 40;
         SetScrollInfo(h, SB_CTL, &si, TRUE);
       },
       number(SBM_GETPOS)},
  };
  // The parent's own clicks.
  int parent_clicks = 0;
  const WNDPROC host_proc = reinterpret_cast<WNDPROC>(GetWindowLongPtr(host_, GWLP_WNDPROC));
  static int* counter = nullptr;
  static WNDPROC previous = nullptr;
  counter = &parent_clicks;
  previous = host_proc;
  SetWindowLongPtr(host_, GWLP_WNDPROC,
                   reinterpret_cast<LONG_PTR>(+[](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
                     if (msg == WM_LBUTTONDOWN) ++*counter;
                     return CallWindowProc(previous, h, msg, wp, lp);
                   }));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + " " + std::to_string(c.style));
    HWND h = add(c.cls, "", c.style | WS_TABSTOP, 20, 20, c.w, c.h, 90);
    ASSERT_NE(h, nullptr);
    c.fill(h);
    SetFocus(h);
    const std::string before = c.state(h);
    EnableWindow(h, FALSE);
    pump();
    EXPECT_FALSE(GetFocus() == h || IsChild(h, GetFocus())) << "the focus stays on a disabled control";
    EXPECT_EQ(SetFocus(h), nullptr);
    actions();
    parent_clicks = 0;
    RECT r;
    GetWindowRect(h, &r);
    const int W = r.right - r.left, H = r.bottom - r.top;
    int presses = 0;
    for (int x : {2, W / 4, W / 2, W - 12, W - 3})
      for (int y : {2, H / 4, H / 2, H - 12, H - 3}) {
        if (x < 0 || y < 0 || x >= W || y >= H) continue;
        const POINT p{r.left + x, r.top + y};
        inject_mouse_move(p);
        for (int k = 0; k < 2; ++k) {
          inject_mouse_button(p, MouseButton::kLeft, true);
          inject_mouse_button(p, MouseButton::kLeft, false);
          ++presses;
        }
        inject_mouse_wheel(p, -WHEEL_DELTA);
        pump();
        EXPECT_EQ(GetCapture(), nullptr) << x << "," << y;
      }
    for (UINT vk : {VK_SPACE, VK_RETURN, VK_DOWN, VK_UP, VK_RIGHT, VK_LEFT, VK_HOME, VK_END, VK_PRIOR, VK_NEXT, VK_F4,
                    VK_DELETE, VK_BACK})
      key(vk);
    type("a1");
    EXPECT_EQ(c.state(h), before);
    EXPECT_EQ(actions(), Lines{});
    EXPECT_FALSE(GetFocus() == h || IsChild(h, GetFocus()));
    const std::string cls = c.cls;
    if (cls == "ComboBox") {
      EXPECT_EQ(SendMessage(h, CB_GETDROPPEDSTATE, 0, 0), FALSE);
    }
    if (cls == "SysDateTimePick32") {
      EXPECT_EQ(SendMessage(h, DTM_GETMONTHCAL, 0, 0), 0);
    }
    // A double click is a press and a double-click message: the parent's class asks for both.
    EXPECT_EQ(parent_clicks, presses / 2) << "the parent did not get the presses";
    DestroyWindow(h);
    pump();
  }
  SetWindowLongPtr(host_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(host_proc));
}

// Whether the window shows a bar of `object` (OBJID_VSCROLL, OBJID_HSCROLL).
bool ShowsBar(HWND h, LONG object) {
  SCROLLBARINFO sbi;
  return GetScrollBarInfo(h, object, &sbi) && !(sbi.rgstate[0] & STATE_SYSTEM_INVISIBLE);
}

TEST_F(Controls, ListBoxShowsItsBarWhileTheLinesExceedIt) {
  struct Case {
    const char* what;
    DWORD style;
    int lines;
    bool bar;
  };
  const Case cases[] = {
      {"empty", WS_VSCROLL, 0, false},
      {"fits", WS_VSCROLL, 3, false},
      {"250 lines", WS_VSCROLL, 250, true},
      {"no bar asked for", 0, 250, false},
      {"bar kept while empty", WS_VSCROLL | LBS_DISABLENOSCROLL, 0, true},
  };
  for (const Case& c : cases) {
    HWND lb = add("ListBox", "", LBS_NOTIFY | WS_BORDER | c.style, 10, 10, 200, 100, 8, WS_EX_CLIENTEDGE);
    for (int i = 0; i < c.lines; ++i) SendMessage(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("line"));
    EXPECT_EQ(ShowsBar(lb, OBJID_VSCROLL), c.bar) << c.what;
    // Emptied and filled again, the bar follows.
    SendMessage(lb, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(ShowsBar(lb, OBJID_VSCROLL), (c.style & LBS_DISABLENOSCROLL) != 0) << c.what;
    for (int i = 0; i < c.lines; ++i) SendMessage(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("line"));
    EXPECT_EQ(ShowsBar(lb, OBJID_VSCROLL), c.bar) << c.what << ", filled again";
    DestroyWindow(lb);
  }
}

TEST_F(Controls, WheelScrollsTheListUnderThePointerWithoutAClick) {
  HWND lb = add("ListBox", "", LBS_NOTIFY | WS_VSCROLL, 10, 10, 120, 60, 8);
  HWND other = add("Edit", "", WS_BORDER, 150, 10, 80, 20, 9);
  for (int i = 0; i < 40; ++i) SendMessage(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("line"));
  SetFocus(other);
  RECT r;
  GetWindowRect(lb, &r);
  inject_mouse_wheel({r.left + 20, r.top + 20}, -WHEEL_DELTA);
  pump();
  EXPECT_EQ(SendMessage(lb, LB_GETTOPINDEX, 0, 0), 3);
  EXPECT_EQ(GetFocus(), other);
}

TEST_F(Controls, ComboBoxHasNoBarOfItsOwnAndItsListScrolls) {
  for (DWORD kind : {CBS_DROPDOWN, CBS_DROPDOWNLIST}) {
    HWND cb = add("ComboBox", "", kind | WS_VSCROLL, 10, 10, 120, 200, 12);
    for (int i = 0; i < 20; ++i) SendMessage(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("item"));
    EXPECT_FALSE(ShowsBar(cb, OBJID_VSCROLL)) << kind;
    RECT wr, cr;
    GetWindowRect(cb, &wr);
    GetClientRect(cb, &cr);
    EXPECT_EQ(cr.right, wr.right - wr.left) << "the client area takes the whole width";
    EnableWindow(cb, FALSE);
    EXPECT_FALSE(ShowsBar(cb, OBJID_VSCROLL)) << kind;
    EnableWindow(cb, TRUE);
    COMBOBOXINFO info;
    ASSERT_TRUE(GetComboBoxInfo(cb, &info));
    SendMessage(cb, CB_SHOWDROPDOWN, TRUE, 0);
    EXPECT_TRUE(ShowsBar(info.hwndList, OBJID_VSCROLL)) << "twenty items in an eight-line list";
    SendMessage(cb, CB_SHOWDROPDOWN, FALSE, 0);
    DestroyWindow(cb);
  }
}

}  // namespace
}  // namespace platform::win::test
