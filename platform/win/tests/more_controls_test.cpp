// Progress bar, track bar, up-down, header, list view and tool bar: user input, their
// notifications, and the queries the skin engine sends.
#include <gtest/gtest.h>

#include "platform/win/tests/controls_test_support.h"

namespace platform::win::test {
namespace {

using Lines = std::vector<std::string>;

// Builds the line the trace holds for a WM_NOTIFY from the control with this id. Notification
// codes are negative numbers kept in an unsigned type, so the cast is needed to print them as the
// trace does: NM_CUSTOMDRAW from control 75 reads "notify 75 -12".
std::string nt(int id, UINT code) {
  return "notify " + std::to_string(id) + " " + std::to_string(static_cast<int>(code));
}

class MoreControls : public ControlsTest {};

TEST_F(MoreControls, ProgressBarClampsStepsAndWraps) {
  HWND p = add("msctls_progress32", "", 0, 10, 10, 200, 16, 70);
  PBRANGE r;
  // With TRUE the return value is the lower limit, here 0, while the structure receives both
  // limits. No range has been set yet, so this is the default of 0 to 100.
  EXPECT_EQ(SendMessage(p, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&r)), 0);
  EXPECT_EQ(r.iHigh, 100);
  SendMessage(p, PBM_SETRANGE32, 0, 50);
  // Answers the position before the change, 0, and not the new one. The requested 80 is beyond the
  // upper limit, so 50 is stored.
  EXPECT_EQ(SendMessage(p, PBM_SETPOS, 80, 0), 0);
  EXPECT_EQ(SendMessage(p, PBM_GETPOS, 0, 0), 50);
  SendMessage(p, PBM_SETPOS, 45, 0);
  SendMessage(p, PBM_STEPIT, 0, 0);  // 55 is past the end: wraps to 5
  EXPECT_EQ(SendMessage(p, PBM_GETPOS, 0, 0), 5);
  // The answer is the previous colour, which is the default as none had been set.
  EXPECT_EQ(SendMessage(p, PBM_SETBARCOLOR, 0, 0x0000FF), static_cast<LRESULT>(CLR_DEFAULT));
}

TEST_F(MoreControls, TrackBarMovesByKeysPagesAndThumb) {
  HWND t = add("msctls_trackbar32", "", 0, 10, 10, 216, 30, 71);
  SendMessage(t, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
  SetFocus(t);
  // Reading the actions also empties the list, so what focusing caused does not count towards the
  // key press.
  actions();
  key(VK_RIGHT);
  EXPECT_EQ(SendMessage(t, TBM_GETPOS, 0, 0), 1);
  // Each line is the scroll code and a position. Code 1 is one step forward and 8 the end of the
  // action. The position is 0 in both because only the thumb codes carry one, so a parent has to
  // ask with TBM_GETPOS.
  EXPECT_EQ(actions(), (Lines{"hscroll 1 0", "hscroll 8 0"}));
  RECT thumb, channel;
  SendMessage(t, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  SendMessage(t, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
  EXPECT_LT(channel.left, thumb.left);
  click(t, channel.right - 2, 10);                  // right of the thumb: a page
  EXPECT_EQ(SendMessage(t, TBM_GETPOS, 0, 0), 10);  // a page of 20 clamped to the end
  EXPECT_EQ(actions(), (Lines{"hscroll 3 0", "hscroll 8 0"}));
  // Drag the thumb from the start to the far end.
  SendMessage(t, TBM_SETPOS, TRUE, 0);
  // The thumb has moved since it was last measured, so its rectangle is read again before pressing
  // on its centre.
  SendMessage(t, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  int cx = (thumb.left + thumb.right) / 2;
  press(t, cx, 10);
  // Dragging 20 beyond the channel checks that the position stops at the upper limit of 10.
  move(t, channel.right + 20, 10);
  release(t, channel.right + 20, 10);
  EXPECT_EQ(SendMessage(t, TBM_GETPOS, 0, 0), 10);
  // Code 5 follows the thumb during the drag, 4 gives its final position on release, and 8 ends
  // the action. TBM_SETPOS above added no line, as setting the position from code does not notify
  // the parent.
  EXPECT_EQ(actions(), (Lines{"hscroll 5 10", "hscroll 4 10", "hscroll 8 0"}));
}

TEST_F(MoreControls, TrackBarOffersItsPartsForCustomDrawing) {
  // Set before the control is added, so that its very first painting already asks about the parts.
  custom_draw().ask_items = true;
  add("msctls_trackbar32", "", 0, 10, 10, 216, 30, 71);
  // Each entry is the drawing stage and the part. Stage 1 is the whole control before painting;
  // 65537 is 0x10000 + 1, the same stage for a single part. The parts come as ticks (1), channel
  // (3) and thumb (2), so the thumb is painted over the channel.
  EXPECT_EQ(custom_draw().seen, (std::vector<std::string>{"1 0", "65537 1", "65537 3", "65537 2"}));
}

// Each part the parent leaves to the control is drawn by it; the others are left to the parent.
TEST_F(MoreControls, TrackBarDrawsThePartsItsParentLeavesToIt) {
  // The parts the parent hands back to the control, and which of the channel and thumb should then
  // be visible. Ticks appear in the last case but are not checked.
  struct Case {
    std::vector<ULONG_PTR> drawn_by_control;
    bool channel, thumb;
  };
  const Case cases[] = {
      {{}, false, false},
      {{TBCD_THUMB}, false, true},
      {{TBCD_CHANNEL}, true, false},
      {{TBCD_TICS, TBCD_CHANNEL, TBCD_THUMB}, true, true},
  };
  for (const Case& c : cases) {
    custom_draw().ask_items = true;
    custom_draw().drawn_by_control = c.drawn_by_control;
    HWND t = add("msctls_trackbar32", "", 0, 10, 10, 216, 30, 71);
    // The pixels are read from the host's bitmap, so all pending painting has to be finished
    // first.
    UpdateWindow(host_);
    pump();
    RECT thumb, channel, hr, tr;
    SendMessage(t, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    SendMessage(t, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    GetWindowRect(host_, &hr);
    GetWindowRect(t, &tr);
    // A child has no bitmap of its own. The host's covers the whole window, frame included, so the
    // offset comes from the two window rectangles and not from client coordinates.
    const int x0 = tr.left - hr.left, y0 = tr.top - hr.top;
    const gdi::Bitmap* shown = GetBackingBitmap(host_);
    ASSERT_NE(shown, nullptr);
    // The edges' dark sides: the channel's sunken top and the thumb's raised bottom, apart from each other.
    const gdi::Pixel face = shown->pixel(x0 + 150, y0 + 25);
    const bool channel_drawn = shown->pixel(x0 + 150, y0 + channel.top) != face;
    // The bottom of a rectangle is exclusive, so the thumb's last row is at bottom - 1.
    const bool thumb_drawn = shown->pixel(x0 + (thumb.left + thumb.right) / 2, y0 + thumb.bottom - 1) != face;
    EXPECT_EQ(channel_drawn, c.channel) << c.drawn_by_control.size();
    EXPECT_EQ(thumb_drawn, c.thumb) << c.drawn_by_control.size();
    // Each case needs a freshly painted control at the same place and with the same id.
    DestroyWindow(t);
    pump();
  }
}

TEST_F(MoreControls, UpDownSpinsItsBuddyAndAsksTheParent) {
  // The edit must exist before the up-down control, because UDS_AUTOBUDDY picks its buddy from the
  // windows already there.
  HWND e = add("Edit", "0", 0, 10, 10, 60, 20, 72);
  HWND ud =
      add("msctls_updown32", "", UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS, 0, 0, 16, 20, 73);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(ud, UDM_GETBUDDY, 0, 0)), e);
  SendMessage(ud, UDM_SETRANGE32, 0, 3);
  notices();
  click(ud, 8, 2);  // the upper arrow
  EXPECT_EQ(SendMessage(ud, UDM_GETPOS32, 0, 0), 1);
  // UDS_SETBUDDYINT writes each new position into the buddy as text.
  EXPECT_EQ(GetWindowText(e), "1");
  Lines n = notices();
  ASSERT_GE(n.size(), 3u);
  // UDN_DELTAPOS comes first because it asks the parent before the position changes. The scroll
  // messages, 4 with the new position and 8 for the end, report it afterwards. The middle one is
  // searched for, since other notices may lie between.
  EXPECT_EQ(n[0], nt(73, UDN_DELTAPOS));
  EXPECT_NE(std::find(n.begin(), n.end(), "vscroll 4 1"), n.end());
  EXPECT_EQ(n.back(), "vscroll 8 1");
  // At the limit without UDS_WRAP it stays.
  SendMessage(ud, UDM_SETPOS32, 0, 3);
  click(ud, 8, 2);
  EXPECT_EQ(SendMessage(ud, UDM_GETPOS32, 0, 0), 3);
}

TEST_F(MoreControls, ListViewReportRowsSelectAndNotify) {
  HWND lv = add("SysListView32", "", LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 10, 10, 300, 150, 74);
  HWND header = reinterpret_cast<HWND>(SendMessage(lv, LVM_GETHEADER, 0, 0));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(GetClassName(header), "SysHeader32");
  const char* cols[] = {"序号", "时间", "温度"};
  for (int i = 0; i < 3; ++i) {
    LVCOLUMN c;
    c.mask = LVCF_TEXT | LVCF_WIDTH;
    c.cx = 80;
    c.pszText = const_cast<char*>(cols[i]);
    // Answers the index of the new column. The columns are kept by the header, which is why it
    // counts three of them below.
    EXPECT_EQ(SendMessage(lv, LVM_INSERTCOLUMN, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&c)), i);
  }
  EXPECT_EQ(SendMessage(header, HDM_GETITEMCOUNT, 0, 0), 3);
  for (int i = 0; i < 4; ++i) {
    std::string s = std::to_string(i + 1);
    LVITEM it;
    it.mask = LVIF_TEXT;
    it.iItem = i;
    it.pszText = s.data();
    SendMessage(lv, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&it));
    // The same structure is used again for the third column of the row; the second column stays
    // empty. Both s and t end with this pass, yet the text is read back after the loop, so the
    // control must keep its own copy.
    it.iSubItem = 2;
    std::string t = "25." + s;
    it.pszText = t.data();
    SendMessage(lv, LVM_SETITEMTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
  }
  EXPECT_EQ(SendMessage(lv, LVM_GETITEMCOUNT, 0, 0), 4);
  char buf[16];
  LVITEM get;
  get.iSubItem = 2;
  get.pszText = buf;
  get.cchTextMax = sizeof buf;
  // Answers the length of the text. Row 3 got "25." followed by 3 + 1, hence "25.4" and 4.
  EXPECT_EQ(SendMessage(lv, LVM_GETITEMTEXT, 3, reinterpret_cast<LPARAM>(&get)), 4);
  EXPECT_STREQ(buf, "25.4");
  notices();
  RECT r;
  SendMessage(lv, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
  click(lv, 10, r.top + 2);
  // Starting from -1 searches from the first row onwards.
  EXPECT_EQ(SendMessage(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);
  Lines n;
  // Painting can add custom-draw requests at any point, so they are taken out before the order is
  // checked.
  for (auto& s : notices())
    if (s != nt(74, NM_CUSTOMDRAW)) n.push_back(s);
  EXPECT_NE(std::find(n.begin(), n.end(), nt(74, LVN_ITEMCHANGED)), n.end());
  EXPECT_EQ(n.back(), nt(74, NM_CLICK));
  key(VK_DOWN);
  EXPECT_EQ(SendMessage(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 2);
  EXPECT_EQ(SendMessage(lv, LVM_GETSELECTEDCOUNT, 0, 0), 1);  // single selection
  // A click on a column header becomes a column click.
  notices();
  RECT hr;
  SendMessage(header, HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&hr));
  click(header, hr.left + 5, 3);
  n.clear();
  for (auto& s : notices())
    if (s != nt(74, NM_CUSTOMDRAW)) n.push_back(s);
  // The header notifies the list view, which tells its own parent under its own id, 74. The parent
  // sees nothing else from the click.
  EXPECT_EQ(n, Lines{nt(74, LVN_COLUMNCLICK)});
}

TEST_F(MoreControls, HeaderItemsAreSetReadAndDeletedThroughTheListViewsColumns) {
  HWND lv = add("SysListView32", "", LVS_REPORT, 10, 10, 300, 150, 75);
  HWND header = reinterpret_cast<HWND>(SendMessage(lv, LVM_GETHEADER, 0, 0));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(SendMessage(header, HDM_INSERTITEM, 0, 0), -1);  // no fields
  LVCOLUMN c{.mask = LVCF_TEXT, .pszText = const_cast<char*>("温度")};
  EXPECT_EQ(SendMessage(lv, LVM_INSERTCOLUMN, 0, reinterpret_cast<LPARAM>(&c)), 0);
  // An index beyond the last column appends, so 9 becomes 1.
  EXPECT_EQ(SendMessage(lv, LVM_INSERTCOLUMN, 9, reinterpret_cast<LPARAM>(&c)), 1);  // past the end
  EXPECT_EQ(SendMessage(lv, LVM_GETCOLUMNWIDTH, 1, 0), 50);  // the width of a column without one
  EXPECT_TRUE(SendMessage(lv, LVM_SETCOLUMNWIDTH, 1, 120));
  // Just the columns 0 and 1 exist. Setting the width of column 2 fails, and asking for it below
  // gives 0.
  EXPECT_FALSE(SendMessage(lv, LVM_SETCOLUMNWIDTH, 2, 120));
  EXPECT_EQ(SendMessage(lv, LVM_GETCOLUMNWIDTH, 1, 0), 120);
  EXPECT_EQ(SendMessage(lv, LVM_GETCOLUMNWIDTH, 2, 0), 0);
  EXPECT_FALSE(SendMessage(header, HDM_SETITEM, 0, 0));
  EXPECT_FALSE(SendMessage(header, HDM_GETITEM, 0, 0));
  char buf[16];
  HDITEM h{.mask = HDI_TEXT | HDI_WIDTH, .pszText = buf, .cchTextMax = sizeof buf};
  // Header items and list view columns are the same things under the same indexes, so the width of
  // 120 set through the list view is read back here.
  ASSERT_TRUE(SendMessage(header, HDM_GETITEM, 1, reinterpret_cast<LPARAM>(&h)));
  EXPECT_STREQ(buf, "温度");
  EXPECT_EQ(h.cxy, 120);
  EXPECT_TRUE(SendMessage(lv, LVM_DELETECOLUMN, 0, 0));
  // After column 0 is deleted the remaining one has index 0, so there is no column 1 left to
  // delete.
  EXPECT_FALSE(SendMessage(lv, LVM_DELETECOLUMN, 1, 0));
  EXPECT_EQ(SendMessage(header, HDM_GETITEMCOUNT, 0, 0), 1);
  EXPECT_EQ(SendMessage(lv, LVM_GETCOLUMNWIDTH, 0, 0), 120);  // the second column moved up
}

TEST_F(MoreControls, ToolBarClicksDropsDownAndAsksForCustomDraw) {
  HWND tb = add("ToolbarWindow32", "", TBSTYLE_FLAT, 0, 0, 0, 0, 75);
  // The tool bar has to know the size of TBBUTTON before any buttons are added, as it uses this to
  // step through the array.
  SendMessage(tb, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  TBBUTTON b[2];
  b[0].idCommand = 501;
  b[0].fsState = TBSTATE_ENABLED;
  b[0].fsStyle = BTNS_DROPDOWN;
  // The field is an integer that can hold either a string index or, as here, a pointer to the
  // text.
  b[0].iString = reinterpret_cast<std::intptr_t>(" 连接 ");
  b[1].idCommand = 502;
  b[1].fsState = TBSTATE_ENABLED;
  b[1].fsStyle = BTNS_CHECK;
  b[1].iString = reinterpret_cast<std::intptr_t>("Check");
  EXPECT_TRUE(SendMessage(tb, TB_ADDBUTTONS, 2, reinterpret_cast<LPARAM>(b)));
  EXPECT_EQ(SendMessage(tb, TB_BUTTONCOUNT, 0, 0), 2);
  RECT r0, r1;
  SendMessage(tb, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r0));
  SendMessage(tb, TB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r1));
  EXPECT_EQ(r1.left, r0.right);
  notices();
  click(tb, r0.left + 5, r0.top + 5);
  click(tb, r0.right - 4, r0.top + 5);  // on the arrow
  click(tb, r1.left + 5, r1.top + 5);
  Lines n;
  for (auto& s : notices())
    if (s.rfind("notify 75 -12", 0) != 0) n.push_back(s);  // custom-draw requests aside
  // The main part of a drop-down button sends its command, while its arrow sends only
  // TBN_DROPDOWN. The check button sends its command and also changes its state, which is read by
  // command id and not by index.
  EXPECT_EQ(n, (Lines{"cmd 501 0", nt(75, TBN_DROPDOWN), "cmd 502 0"}));
  EXPECT_TRUE(SendMessage(tb, TB_ISBUTTONCHECKED, 502, 0));
  // Button 501 is disabled from here on, so the click below must bring no command, and hovering
  // over it must not make it hot.
  SendMessage(tb, TB_ENABLEBUTTON, 501, FALSE);
  click(tb, r0.left + 5, r0.top + 5);
  n.clear();
  for (auto& s : notices())
    if (s.rfind("notify 75 -12", 0) != 0) n.push_back(s);
  EXPECT_EQ(n, Lines{});
  // The pointer over a disabled button makes it no hot item, so it draws no hover frame; over an
  // enabled one it does.
  const struct {
    const RECT* button;
    LRESULT hot;
  } moves[] = {{&r1, 1}, {&r0, -1}, {&r1, 1}};
  // Going to the enabled button, the disabled one and back shows that the hot item is cleared as
  // well as set. The answer is the button's index, 1, and not its command 502; -1 means none.
  for (const auto& m : moves) {
    SendMessage(tb, WM_MOUSEMOVE, 0, MAKELPARAM(m.button->left + 5, m.button->top + 5));
    EXPECT_EQ(SendMessage(tb, TB_GETHOTITEM, 0, 0), m.hot);
  }
  // Painting asks for custom draw first.
  InvalidateRect(tb, nullptr, TRUE);
  // Paints at once without waiting for the queue, so the request is already among the notices read
  // next.
  UpdateWindow(tb);
  EXPECT_EQ(notices().front(), nt(75, NM_CUSTOMDRAW));
}

}  // namespace
}  // namespace platform::win::test
