// The console's common controls built from a table: status-bar panels, pages, date pickers,
// labelled edits, popup menus and the tool bar.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string_view>

#include "core/testing/time_zone.h"
#include "platform/components/comctrls.h"
#include "platform/components/form_table.h"
#include "platform/components/tests/test_support.h"
#include "platform/win/controls.h"

namespace platform::components::test {
namespace {

const ComponentDef kTable[] = {
    {"StatusBar1", "TStatusBar", ""},
    {"PageControl1",
     "TPageControl",
     "",
     {{"Left", "0"}, {"Top", "40"}, {"Width", "300"}, {"Height", "200"}},
     {},
     {{"OnChange", "PageChange"}}},
    {"ts1", "TTabSheet", "PageControl1", {{"Caption", "报警记录"}}},
    {"ts2", "TTabSheet", "PageControl1", {{"Caption", "历史记录"}}},
    {"DateTimePicker1", "TDateTimePicker", "ts1", {{"Left", "8"}, {"Top", "8"}}, {}, {{"OnChange", "DateChange"}}},
    {"LabeledEdit27",
     "TLabeledEdit",
     "",
     {{"Left", "320"}, {"Top", "60"}, {"EditLabel.Caption", "温度校准"}, {"PasswordChar", "*"}, {"Text", "1234"}},
     {},
     {{"OnDblClick", "ShowPassword"}}},
    {"PopupMenu1", "TPopupMenu", ""},
    {"N1", "TMenuItem", "PopupMenu1", {{"Caption", "扫描"}}, {}, {{"OnClick", "N1Click"}}},
    {"ToolBar1", "TToolBar", "", {{"Left", "0"}, {"Top", "0"}, {"Width", "300"}}},
    {"ToolButton1",
     "TToolButton",
     "ToolBar1",
     {{"Caption", " 连接 "}, {"Style", "tbsDropDown"}},
     {},
     {{"OnClick", "Connect"}}},
};

class CommonControls : public ComponentsTest {
protected:
  void SetUp() override {
    ComponentsTest::SetUp();
    handlers_ = {
        {"PageChange", [this](TObject*) { log_.push_back("page"); }},
        {"DateChange", [this](TObject*) { log_.push_back("date"); }},
        {"ShowPassword",
         [this](TObject* s) {
           static_cast<TLabeledEdit*>(s)->SetPasswordChar(0);
           log_.push_back("dbl");
         }},
        {"N1Click", [this](TObject*) { log_.push_back("N1"); }},
        {"Connect", [this](TObject*) { log_.push_back("connect"); }},
    };
    form_ = Application().CreateForm<TForm>([this](TForm& f) {
      f.SetBounds(0, 0, 640, 400);
      BuildForm(f, kTable, handlers_);
      auto& bar = static_cast<TStatusBar&>(*f.FindComponent("StatusBar1"));
      for (int w : {60, 60, 40, 60, 60, 60, 40, 50}) bar.AddPanel(w);
    });
    form_->Show();
    pump();
  }
  template <typename T>
  T& find(const char* name) {
    return dynamic_cast<T&>(*form_->FindComponent(name));
  }
  // Clicks the middle of a tab the way a user does.
  void click_tab(TPageControl& pc, int i) {
    gdi::RECT tab{};
    win::SendMessage(pc.Handle(), win::TCM_GETITEMRECT, static_cast<win::WPARAM>(i),
                     reinterpret_cast<win::LPARAM>(&tab));
    gdi::POINT p{(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2};
    win::ClientToScreen(pc.Handle(), &p);
    win::inject_mouse_move(p);
    win::inject_mouse_button(p, win::MouseButton::kLeft, true);
    win::inject_mouse_button(p, win::MouseButton::kLeft, false);
    pump();
  }
  HandlerTable handlers_;
  std::vector<std::string> log_;
  TForm* form_ = nullptr;
};

TEST_F(CommonControls, StatusPanelsReachTheWindow) {
  auto& bar = find<TStatusBar>("StatusBar1");
  bar.Panels(3).SetText("COM3");
  char text[64] = {};
  win::SendMessage(bar.Handle(), win::SB_GETTEXT, 3, reinterpret_cast<win::LPARAM>(text));
  EXPECT_STREQ(text, "COM3");
  EXPECT_EQ(win::SendMessage(bar.Handle(), win::SB_GETPARTS, 0, 0), 8);
  EXPECT_THROW(bar.Panels(8), EComponentError);
}

TEST_F(CommonControls, PagesSwitchByCodeSilentlyAndByTheUserWithOnChange) {
  auto& pc = find<TPageControl>("PageControl1");
  auto& ts1 = find<TTabSheet>("ts1");
  auto& ts2 = find<TTabSheet>("ts2");
  EXPECT_EQ(pc.PageCount(), 2);
  EXPECT_EQ(pc.ActivePageIndex(), 0);
  EXPECT_TRUE(win::IsWindowVisible(ts1.Handle()));
  EXPECT_FALSE(win::IsWindowVisible(ts2.Handle()));
  pc.SetActivePageIndex(1);
  EXPECT_TRUE(log_.empty());
  EXPECT_TRUE(win::IsWindowVisible(ts2.Handle()));
  EXPECT_EQ(win::SendMessage(pc.Handle(), win::TCM_GETCURSEL, 0, 0), 1);

  click_tab(pc, 0);
  EXPECT_EQ(log_, std::vector<std::string>{"page"});
  EXPECT_EQ(pc.ActivePageIndex(), 0);
  EXPECT_TRUE(win::IsWindowVisible(ts1.Handle()));
}

TEST_F(CommonControls, SettingTheDateKeepsTheTimeAndFiresNothing) {
  auto& dtp = find<TDateTimePicker>("DateTimePicker1");
  core::LocalTime t;
  t.year = 2024;
  t.month = 3;
  t.day = 9;
  t.hour = 13;
  t.minute = 45;
  t.second = 10;
  dtp.SetDateTime(t);
  dtp.SetDate(2025, 1, 31);
  core::LocalTime got = dtp.DateTime();
  EXPECT_EQ(got.year, 2025);
  EXPECT_EQ(got.month, 1);
  EXPECT_EQ(got.day, 31);
  EXPECT_EQ(got.hour, 13);
  EXPECT_EQ(got.minute, 45);
  EXPECT_TRUE(log_.empty());
}

// The date set is normalised through an instant and back: in a zone with summer time the time of day
// stays what it was, on a summer and a winter date and on the days the clocks change.
TEST_F(CommonControls, SettingTheDateKeepsTheTimeInAZoneWithSummerTime) {
  core::testing::ScopedTimeZone zone(core::testing::kSummerTimeZone);
  auto& dtp = find<TDateTimePicker>("DateTimePicker1");
  const struct {
    int year, month, day, hour, minute, weekday;
  } cases[] = {
      {2026, 7, 15, 13, 45, 3},   // summer time
      {2026, 1, 15, 13, 45, 4},   // standard time
      {2026, 3, 29, 3, 30, 0},    // the spring change, after it
      {2026, 3, 29, 1, 30, 0},    // and before it
      {2026, 10, 25, 1, 30, 0},   // the autumn change, before it
      {2026, 10, 25, 13, 45, 0},  // and after it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute);
    core::LocalTime t;
    t.year = 2025;
    t.month = 12;
    t.day = 1;
    t.hour = c.hour;
    t.minute = c.minute;
    dtp.SetDateTime(t);
    dtp.SetDate(c.year, c.month, c.day);
    const core::LocalTime got = dtp.DateTime();
    EXPECT_EQ(got.day, c.day);
    EXPECT_EQ(got.hour, c.hour);
    EXPECT_EQ(got.minute, c.minute);
    EXPECT_EQ(got.day_of_week, c.weekday);
  }
  EXPECT_TRUE(log_.empty());
}

TEST_F(CommonControls, LabeledEditDoubleClickClearsThePasswordChar) {
  auto& e = find<TLabeledEdit>("LabeledEdit27");
  EXPECT_EQ(win::SendMessage(e.Handle(), win::EM_GETPASSWORDCHAR, 0, 0), '*');
  EXPECT_EQ(e.EditLabel().Caption(), "温度校准");          // set through its published label, as a streamed form does
  EXPECT_EQ(e.FindComponent("SubLabel"), &e.EditLabel());  // the name a streamed form gives it
  EXPECT_EQ(e.EditLabel().Parent(), e.Parent());
  EXPECT_LT(e.EditLabel().Top(), e.Top());
  gdi::RECT r;
  win::GetWindowRect(e.Handle(), &r);
  gdi::POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  win::inject_mouse_move(p);
  for (int i = 0; i < 2; ++i) {
    win::inject_mouse_button(p, win::MouseButton::kLeft, true);
    win::inject_mouse_button(p, win::MouseButton::kLeft, false);
  }
  pump();
  EXPECT_EQ(log_, std::vector<std::string>{"dbl"});
  EXPECT_EQ(win::SendMessage(e.Handle(), win::EM_GETPASSWORDCHAR, 0, 0), 0);
  e.SetVisible(false);
  EXPECT_FALSE(e.EditLabel().Visible());
}

TEST_F(CommonControls, PopupMenuRunsTheChosenItem) {
  auto& menu = find<TPopupMenu>("PopupMenu1");
  win::inject_key(win::VK_DOWN, true);
  win::inject_key(win::VK_DOWN, false);
  win::inject_key(win::VK_RETURN, true, U'\r');
  win::inject_key(win::VK_RETURN, false);
  menu.Popup(100, 100);
  EXPECT_EQ(log_, std::vector<std::string>{"N1"});
}

TEST_F(CommonControls, ToolButtonClickRunsItsHandler) {
  auto& bar = find<TToolBar>("ToolBar1");
  auto& button = find<TToolButton>("ToolButton1");
  EXPECT_EQ(win::SendMessage(bar.Handle(), win::TB_BUTTONCOUNT, 0, 0), 1);
  gdi::RECT r{};
  win::SendMessage(bar.Handle(), win::TB_GETRECT, static_cast<win::WPARAM>(button.Command()),
                   reinterpret_cast<win::LPARAM>(&r));
  gdi::POINT p{r.left + 4, (r.top + r.bottom) / 2};
  win::ClientToScreen(bar.Handle(), &p);
  win::inject_mouse_move(p);
  win::inject_mouse_button(p, win::MouseButton::kLeft, true);
  win::inject_mouse_button(p, win::MouseButton::kLeft, false);
  pump();
  EXPECT_EQ(log_, std::vector<std::string>{"connect"});
  button.SetEnabled(false);
  EXPECT_FALSE(win::SendMessage(bar.Handle(), win::TB_ISBUTTONENABLED, static_cast<win::WPARAM>(button.Command()), 0));
}

TEST_F(CommonControls, ToolButtonArrowDropsItsMenu) {
  auto& bar = find<TToolBar>("ToolBar1");
  auto& button = find<TToolButton>("ToolButton1");
  button.DropdownMenu = &find<TPopupMenu>("PopupMenu1");
  gdi::RECT r{};
  win::SendMessage(bar.Handle(), win::TB_GETRECT, static_cast<win::WPARAM>(button.Command()),
                   reinterpret_cast<win::LPARAM>(&r));
  gdi::POINT p{r.right - 3, (r.top + r.bottom) / 2};  // the arrow part
  win::ClientToScreen(bar.Handle(), &p);
  win::inject_mouse_move(p);
  win::inject_mouse_button(p, win::MouseButton::kLeft, true);
  win::inject_mouse_button(p, win::MouseButton::kLeft, false);
  win::inject_key(win::VK_DOWN, true);
  win::inject_key(win::VK_DOWN, false);
  win::inject_key(win::VK_RETURN, true, U'\r');
  win::inject_key(win::VK_RETURN, false);
  pump();
  EXPECT_EQ(log_, std::vector<std::string>{"N1"});
}

// A drawing request can come for an item already freed (the window's menu still holds its data):
// its data then names no item, so nothing is drawn through a dangling pointer.
TEST_F(CommonControls, MenuItemDataNamesTheItemOnlyWhileItLives) {
  auto* item = new TMenuItem(nullptr);
  const auto data = reinterpret_cast<std::uintptr_t>(item);
  EXPECT_EQ(TMenuItem::FromData(data), item);
  delete item;
  EXPECT_EQ(TMenuItem::FromData(data), nullptr);
}

// Without a drawing handler an item draws the menu's plain look: its fill by state, a separator's
// etched line across the middle, its text in the state's colour straight on the fill (the canvas's
// own background colour, here green, shows nowhere).
TEST_F(CommonControls, MenuItemsDrawThePlainLookWithoutAHandler) {
  const struct {
    const char* caption;
    bool enabled, selected;
    int fill, text;  // system colours; text -1: no text
  } cases[] = {
      {"-", true, false, gdi::COLOR_MENU, -1},
      {"Wide", true, false, gdi::COLOR_MENU, gdi::COLOR_MENUTEXT},
      {"Wide", true, true, gdi::COLOR_HIGHLIGHT, gdi::COLOR_HIGHLIGHTTEXT},
      {"Wide", false, false, gdi::COLOR_MENU, gdi::COLOR_GRAYTEXT},
      {"WWWWWWWWWWWWWWWWWWWW", true, false, gdi::COLOR_MENU, gdi::COLOR_MENUTEXT},
  };
  const gdi::COLORREF prefill = gdi::RGB(255, 0, 0), background = gdi::RGB(0, 255, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.caption << c.enabled << c.selected);
    TMenuItem item(nullptr);
    item.Caption = c.caption;
    item.Enabled = c.enabled;
    TBitmap bmp;
    bmp.SetSize(80, 20);
    bmp.Canvas().BrushColor = clRed;
    bmp.Canvas().FillRect({0, 0, 80, 20});
    const HDC dc = bmp.Canvas().Handle();
    gdi::SetBkColor(dc, background);
    item.DrawItem(bmp.Canvas(), {0, 0, 80, 20}, c.selected);
    const gdi::COLORREF fill = gdi::GetSysColor(c.fill);
    int text = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 80; ++x) {
        const gdi::COLORREF px = gdi::GetPixel(dc, x, y);
        ASSERT_NE(px, prefill) << x << "," << y;
        ASSERT_NE(px, background) << x << "," << y;
        if (c.text >= 0 && px == gdi::GetSysColor(c.text)) ++text;
        if (c.text < 0 && y != 9 && y != 10) {
          ASSERT_EQ(px, fill) << x << "," << y;
        }
      }
    if (c.text >= 0) {
      EXPECT_GT(text, 0);
      // The text stands 18 pixels in from the left and is cut 4 pixels before the right edge (the
      // long caption reaches that cut).
      int margin = 0;
      for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 80; ++x) {
          if (gdi::GetPixel(dc, x, y) != gdi::GetSysColor(c.text)) continue;
          EXPECT_TRUE(x >= 18 && x < 76) << x << "," << y;
          margin += x >= 72;
        }
      if (std::string_view(c.caption).size() > 10) {
        EXPECT_GT(margin, 0);
      }
    } else {
      for (int x = 0; x < 80; ++x) ASSERT_EQ(gdi::GetPixel(dc, x, 9), gdi::GetSysColor(gdi::COLOR_BTNSHADOW)) << x;
    }
  }
}

// The tool bar answers each custom-draw stage as its handlers say; a handler that leaves the flag
// alone, or none at all, keeps the default drawing.
TEST_F(CommonControls, ToolBarDrawsByDefaultUnlessItsHandlersSkip) {
  auto& bar = find<TToolBar>("ToolBar1");
  enum class Handler { none, keeps, skips };
  const struct {
    Handler whole, button;
    win::LRESULT prepaint, item;  // item: -1 when no item stage is asked for
  } cases[] = {
      {Handler::none, Handler::none, win::CDRF_DODEFAULT, -1},
      {Handler::keeps, Handler::keeps, win::CDRF_DODEFAULT | win::CDRF_NOTIFYITEMDRAW, win::TBCDRF_NOEDGES},
      {Handler::keeps, Handler::skips, win::CDRF_DODEFAULT | win::CDRF_NOTIFYITEMDRAW, win::CDRF_SKIPDEFAULT},
      {Handler::skips, Handler::none, win::CDRF_SKIPDEFAULT, -1},
  };
  auto answers = std::make_shared<std::vector<std::pair<win::DWORD, win::LRESULT>>>();
  auto old = bar.WindowProc;
  bar.WindowProc = [answers, old](TMessage& m) {
    old(m);
    if (m.Msg != CN_NOTIFY) return;
    auto* cd = reinterpret_cast<const win::NMCUSTOMDRAW*>(m.LParam);
    if (cd->hdr.code == win::NM_CUSTOMDRAW) answers->emplace_back(cd->dwDrawStage, m.Result);
  };
  auto handler = [](Handler h) {
    return [h](bool& default_draw) {
      if (h == Handler::skips) default_draw = false;
    };
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.whole) << static_cast<int>(c.button));
    bar.OnCustomDraw = nullptr;
    bar.OnCustomDrawButton = nullptr;
    if (c.whole != Handler::none)
      bar.OnCustomDraw = [f = handler(c.whole)](TToolBar*, const gdi::RECT&, bool& d) { f(d); };
    if (c.button != Handler::none)
      bar.OnCustomDrawButton = [f = handler(c.button)](TToolBar*, TToolButton*, unsigned, bool& d) { f(d); };
    answers->clear();
    bar.Invalidate();
    win::UpdateWindow(bar.Handle());
    ASSERT_FALSE(answers->empty());
    EXPECT_EQ(answers->front(), std::make_pair(win::DWORD{win::CDDS_PREPAINT}, c.prepaint));
    bool item_seen = false;
    for (const auto& [stage, result] : *answers) {
      if (stage != win::CDDS_ITEMPREPAINT) continue;
      item_seen = true;
      EXPECT_EQ(result, c.item);
    }
    EXPECT_EQ(item_seen, c.item != -1);
  }
}

// A tool button's drawing handler hears the state the button stands in: the default look only when
// it is in none of the others.
TEST_F(CommonControls, ToolButtonDrawingHearsTheButtonsState) {
  auto& bar = find<TToolBar>("ToolBar1");
  auto& button = find<TToolButton>("ToolButton1");
  std::vector<unsigned> states;
  bar.OnCustomDrawButton = [&](TToolBar*, TToolButton*, unsigned state, bool&) { states.push_back(state); };
  gdi::RECT r{};
  win::SendMessage(bar.Handle(), win::TB_GETRECT, static_cast<win::WPARAM>(button.Command()),
                   reinterpret_cast<win::LPARAM>(&r));
  gdi::POINT over{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, away{over.x, r.bottom + 40};
  win::ClientToScreen(bar.Handle(), &over);
  win::ClientToScreen(bar.Handle(), &away);
  const struct {
    const char* what;
    bool enabled;
    gdi::POINT mouse;
    unsigned state;
  } cases[] = {
      {"left alone", true, away, cdsDefault},
      {"under the mouse", true, over, cdsHot},
      {"disabled", false, away, cdsDisabled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    button.SetEnabled(c.enabled);
    win::inject_mouse_move(c.mouse);
    pump();
    states.clear();
    bar.Invalidate();
    win::UpdateWindow(bar.Handle());
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), c.state);
  }
  button.SetEnabled(true);
}

// A page without a tab keeps its place among the pages; tabs and pages are told apart both ways.
TEST_F(CommonControls, PagesWithoutTabsAndTheTabsSide) {
  auto& pc = find<TPageControl>("PageControl1");
  auto& ts1 = find<TTabSheet>("ts1");
  auto& ts2 = find<TTabSheet>("ts2");
  auto* ts3 = new TTabSheet(form_);
  ts3->SetCaption("第三");
  ts3->SetPageControl(&pc);
  ts2.SetTabVisible(false);
  EXPECT_EQ(pc.PageCount(), 3);
  EXPECT_EQ(win::SendMessage(pc.Handle(), win::TCM_GETITEMCOUNT, 0, 0), 2);
  EXPECT_EQ(ts1.TabIndex(), 0);
  EXPECT_EQ(ts2.TabIndex(), -1);
  EXPECT_EQ(ts3->TabIndex(), 1);
  EXPECT_EQ(pc.PageForTab(1), ts3);
  EXPECT_EQ(pc.PageForTab(2), nullptr);
  char buf[32];
  win::TCITEM get;
  get.mask = win::TCIF_TEXT;
  get.pszText = buf;
  get.cchTextMax = sizeof buf;
  ASSERT_TRUE(win::SendMessage(pc.Handle(), win::TCM_GETITEM, 1, reinterpret_cast<win::LPARAM>(&get)));
  EXPECT_STREQ(buf, "第三");
  // The user's click on tab 1 shows page 2.
  click_tab(pc, 1);
  EXPECT_EQ(pc.ActivePageIndex(), 2);
  EXPECT_TRUE(win::IsWindowVisible(ts3->Handle()));
  // Freeing a page before the shown one keeps the shown one.
  delete &ts1;
  EXPECT_EQ(pc.ActivePageIndex(), 1);
  EXPECT_EQ(pc.Pages(1), ts3);
  EXPECT_EQ(win::SendMessage(pc.Handle(), win::TCM_GETCURSEL, 0, 0), 0);

  // Tabs on each side: the display area lies on the far side of the tabs.
  for (const auto position :
       {TTabPosition::tpBottom, TTabPosition::tpLeft, TTabPosition::tpRight, TTabPosition::tpTop}) {
    pc.SetTabPosition(position);
    EXPECT_EQ(pc.PageCount(), 2);
    gdi::RECT t{};
    ASSERT_TRUE(win::SendMessage(pc.Handle(), win::TCM_GETITEMRECT, 0, reinterpret_cast<win::LPARAM>(&t)));
    const gdi::RECT page = ts3->BoundsRect();
    switch (position) {
      case TTabPosition::tpBottom: EXPECT_LE(page.bottom, t.top); break;
      case TTabPosition::tpLeft: EXPECT_GE(page.left, t.right); break;
      case TTabPosition::tpRight: EXPECT_LE(page.right, t.left); break;
      default: EXPECT_GE(page.top, t.bottom); break;
    }
    gdi::RECT back = page;
    win::SendMessage(pc.Handle(), win::TCM_ADJUSTRECT, 1, reinterpret_cast<win::LPARAM>(&back));
    EXPECT_EQ(back.right - back.left, pc.Width());
    EXPECT_EQ(back.bottom - back.top, pc.Height());
  }
}

// A new tab style reaches the window, which is made anew for it.
TEST_F(CommonControls, PageControlTakesEachTabStyle) {
  auto& pc = find<TPageControl>("PageControl1");
  const struct {
    TTabStyle style;
    win::DWORD bits;
  } cases[] = {
      {TTabStyle::tsButtons, win::TCS_BUTTONS},
      {TTabStyle::tsFlatButtons, win::TCS_BUTTONS | win::TCS_FLATBUTTONS},
      {TTabStyle::tsTabs, 0},
  };
  for (const auto& c : cases) {
    pc.SetStyle(c.style);
    const auto style = static_cast<win::DWORD>(win::GetWindowLongPtr(pc.Handle(), win::GWL_STYLE));
    EXPECT_EQ(style & (win::TCS_BUTTONS | win::TCS_FLATBUTTONS), c.bits) << static_cast<int>(c.style);
  }
}

// Pages and buttons freed before their control leave it: nothing is left pointing at them.
TEST_F(CommonControls, FreedPagesAndButtonsLeaveTheirControl) {
  auto& pc = find<TPageControl>("PageControl1");
  auto& bar = find<TToolBar>("ToolBar1");
  auto* extra = new TToolButton(form_);
  extra->SetCaption("x");
  extra->SetToolBar(&bar);
  EXPECT_EQ(bar.ButtonCount(), 2);
  delete extra;
  EXPECT_EQ(bar.ButtonCount(), 1);
  EXPECT_EQ(win::SendMessage(bar.Handle(), win::TB_BUTTONCOUNT, 0, 0), 1);

  delete &find<TTabSheet>("ts2");
  EXPECT_EQ(pc.PageCount(), 1);
  EXPECT_EQ(win::SendMessage(pc.Handle(), win::TCM_GETITEMCOUNT, 0, 0), 1);
  pc.SetActivePageIndex(0);
  EXPECT_EQ(pc.ActivePageIndex(), 0);
}

}  // namespace
}  // namespace platform::components::test
