// The console as a user meets it on X: the main window on a private Xvfb server, the instrument
// simulator on a pseudo-terminal, and every step taken with the keyboard and mouse through the XTEST
// extension, so that each event takes the path a user's does (the server, Xlib's queue, the input
// method, the message loop). A screenshot of every work panel is kept for a person to look at.
// Skipped where Xvfb is not installed; every wait is bounded.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "console/device_watcher.h"
#include "console/reports/console_reports.h"
#include "console/tests/recording_reports.h"
#include "console/tests/simulator_fixture.h"
#include "core/strings.h"
#include "core/unicode.h"
#include "platform/gdi/png_file.h"
#include "platform/os/device_notices.h"
#include "platform/os/drives.h"
#include "platform/os/services.h"
#include "platform/win/controls.h"
#include "platform/win/win.h"
#include "tools/instrument-sim/tf_card.h"

// Last: the X headers define macros that clash with other headers.
#include "console/tests/x11_fixture.h"

namespace console::test {
namespace {

namespace win = platform::win;

class ConsoleUserOnX11 : public OnX11<SimulatorWindowTest> {
protected:
  // The centre of a windowed control on the screen.
  static win::POINT Centre(pc::TWinControl& c) {
    win::RECT r;
    win::GetWindowRect(c.Handle(), &r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  void ClickOn(pc::TWinControl& c) {
    ASSERT_TRUE(c.Showing()) << c.Name() << " is not on screen";
    const win::POINT p = Centre(c);
    core::testing::ClickAt(peer_, p.x, p.y);
  }
  // The TF-card panel opened, the card of device 17 found by "TF卡搜索" and the export box ticked, by
  // clicks.
  void SearchCardAndTickExport() {
    ClickOn(*form_->BitBtn22);
    ASSERT_TRUE(PumpUntil([&] { return form_->Panel7->Visible(); }));
    ClickOn(*form_->BitBtn28);
    ASSERT_TRUE(PumpUntil([&] { return form_->ComboBox19->Text() == "17" && form_->CheckBox4->Enabled(); }))
        << form_->Edit7->Text();
    ClickOn(*form_->CheckBox4);
    ASSERT_TRUE(PumpUntil([&] { return form_->CheckBox4->Checked(); }));
  }
  // The main window's own top-level X window (where a window manager sends its close), 0 when none.
  ::Window MainXWindow() {
    win::RECT frame;
    win::GetWindowRect(form_->Handle(), &frame);
    ::Window root = 0, parent = 0, *children = nullptr, main = 0;
    unsigned count = 0;
    XQueryTree(peer_, DefaultRootWindow(peer_), &root, &parent, &children, &count);
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(peer_, children[i], &a) && a.map_state == IsViewable && a.x == frame.left &&
          a.y == frame.top)
        main = children[i];
    }
    if (children) XFree(children);
    return main;
  }
  // Waits until the server gives the main window the keyboard focus.
  bool Focused() {
    return PumpUntil([&] {
      ::Window focus = 0;
      int revert = 0;
      XGetInputFocus(peer_, &focus, &revert);
      return focus != None && focus != PointerRoot && focus != DefaultRootWindow(peer_);
    });
  }
  // The main window as the X server shows it, written to `name`.png in the build folder.
  void Screenshot(const std::string& name) {
    // What the loop presents when it next waits, presented now.
    Pump();
    const platform::gdi::Bitmap* shown = win::GetBackingBitmap(form_->Handle());
    ASSERT_NE(shown, nullptr);
    win::display().present(form_->Handle(), *shown);
    win::RECT r;
    win::GetWindowRect(form_->Handle(), &r);
    WritePicture(r.left, r.top, r.right - r.left, r.bottom - r.top, name);
  }

  // What the screen shows of a windowed control, the main window presented first.
  std::vector<unsigned long> ScreenOf(pc::TWinControl& c) {
    Pump();
    win::display().present(form_->Handle(), *win::GetBackingBitmap(form_->Handle()));
    XSync(peer_, False);
    win::RECT r;
    win::GetWindowRect(c.Handle(), &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    XImage* img = XGetImage(peer_, DefaultRootWindow(peer_), r.left, r.top, static_cast<unsigned>(w),
                            static_cast<unsigned>(h), AllPlanes, ZPixmap);
    std::vector<unsigned long> out;
    if (!img) return out;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) out.push_back(XGetPixel(img, x, y) & 0xFFFFFF);
    XDestroyImage(img);
    return out;
  }

  // The screen around the main window and a popup of it (both presented first), written to
  // `name`.png beside the panels' pictures.
  void ScreenRegionShot(win::HWND popup, win::HWND main, const std::string& name) {
    win::display().present(main, *win::GetBackingBitmap(main));
    XSync(peer_, False);
    win::RECT a, b;
    win::GetWindowRect(popup, &a);
    win::GetWindowRect(main, &b);
    const int x0 = std::max(0, std::min(a.left, b.left)), y0 = std::max(0, std::min(a.top, b.top));
    const int x1 = std::min(DisplayWidth(peer_, 0), static_cast<int>(std::max(a.right, b.right)));
    const int y1 = std::min(DisplayHeight(peer_, 0), static_cast<int>(std::max(a.bottom, b.bottom)));
    XImage* img = XGetImage(peer_, DefaultRootWindow(peer_), x0, y0, static_cast<unsigned>(x1 - x0),
                            static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap);
    if (!img) return;
    platform::gdi::Bitmap shot(x1 - x0, y1 - y0);
    for (int y = 0; y < y1 - y0; ++y)
      for (int x = 0; x < x1 - x0; ++x)
        shot.set_pixel(x, y, static_cast<platform::gdi::Pixel>(XGetPixel(img, x, y) & 0xFFFFFF));
    XDestroyImage(img);
    const char* bin = std::getenv("THC_BINARY_DIR");
    const std::filesystem::path dir = std::filesystem::path(bin ? bin : old_dir_) / "console_panels";
    std::filesystem::create_directories(dir);
    platform::gdi::write_png_file((dir / (name + ".png")).string(), shot);
  }

  // While it lives, the first modal box that shows is painted whole (frame and title included) with
  // the main window behind it, and their picture kept as `name`.png; `seen` runs on the box first.
  class BoxShot {
  public:
    BoxShot(ConsoleUserOnX11& test, std::string name, std::function<void(win::HWND)> seen = {}) {
      hook_ = win::SetWindowsHookEx(
          win::WH_MSGFILTER,
          [this, &test, name, seen](int code, win::WPARAM wp, win::LPARAM lp) -> win::LRESULT {
            win::HWND box = win::FindWindow(win::kDialogClass, nullptr);
            if (code == win::MSGF_DIALOGBOX && box && !taken_) {
              taken_ = true;
              if (seen) seen(box);
              const win::UINT all = win::RDW_INVALIDATE | win::RDW_FRAME | win::RDW_ALLCHILDREN | win::RDW_UPDATENOW;
              win::RedrawWindow(box, nullptr, nullptr, all);
              win::RedrawWindow(test.form_->Handle(), nullptr, nullptr, all);
              win::display().present(box, *win::GetBackingBitmap(box));
              test.ScreenRegionShot(box, test.form_->Handle(), name);
            }
            return win::CallNextHookEx(hook_, code, wp, lp);
          },
          nullptr, 0);
    }
    ~BoxShot() { win::UnhookWindowsHookEx(hook_); }
    BoxShot(const BoxShot&) = delete;
    BoxShot& operator=(const BoxShot&) = delete;
    bool taken() const { return taken_; }

  private:
    win::HHOOK hook_ = nullptr;
    bool taken_ = false;
  };

  // The simulator at 9600 baud on a link in the working folder (answered: its path), the window
  // focused with its port group open, and 9600 typed into the baud box.
  std::string StartWithPortGroup() {
    sim::Instrument inst;
    inst.set_baud(9600);
    for (const sim::HistoryRecord& r : sim::generate_history({2024, 5, 1, 0, 0, 0}, 3600, 50)) inst.add_history(r);
    const std::string link = work_dir_ + "/thc-ttyA";
    StartSimulator(std::move(inst), link);
    ports_.set_ports({"/dev/thc-port0"});
    Start();
    WatchLine();
    EXPECT_TRUE(Focused());
    form_->N1->Click();
    EXPECT_TRUE(PumpUntil([&] { return form_->GroupBox3->Showing(); }));
    ClickOn(*form_->ComboBox7);
    core::testing::TapKey(peer_, XK_End);
    for (std::size_t i = 0; i < form_->ComboBox7->Text().size(); ++i) core::testing::TapKey(peer_, XK_BackSpace);
    EXPECT_TRUE(core::testing::TypeText(peer_, U"9600"));
    EXPECT_TRUE(PumpUntil([&] { return form_->ComboBox7->Text() == "9600"; })) << form_->ComboBox7->Text();
    return link;
  }
};

// The steps "Trying it without an instrument" gives: the port settings through the small arrow
// beside " 连接 ", the simulator's link typed into the port box, 9600 typed into the baud box, one
// click on "连接"; then every work panel through its navigation button.
TEST_F(ConsoleUserOnX11, ConnectingByHandAndEveryWorkPanel) {
  sim::Instrument inst;
  inst.set_baud(9600);
  for (const sim::HistoryRecord& r : sim::generate_history({2024, 5, 1, 0, 0, 0}, 3600, 250)) inst.add_history(r);
  for (const sim::AlarmRecord& r : sim::generate_alarms({2024, 5, 1, 8, 0, 0}, 16)) inst.add_alarm(r);
  const std::string link = work_dir_ + "/thc-ttyA";
  StartSimulator(std::move(inst), link);
  Start();
  WatchLine();
  ASSERT_TRUE(Focused());
  Screenshot("start");

  // The drop-down arrow of the tool button opens its menu; its one item is clicked once the menu's
  // window is up (the hook runs inside the menu's own loop, which a posted message wakes).
  // Each hook passes the notice on, so that the skin's own hooks see the menu too.
  win::HHOOK wake = nullptr;
  wake = win::SetWindowsHookEx(
      win::WH_CBT,
      [this, &wake](int code, win::WPARAM wp, win::LPARAM lp) -> win::LRESULT {
        auto* cbt = reinterpret_cast<win::CBT_CREATEWND*>(lp);
        if (code == win::HCBT_CREATEWND && std::string(cbt->lpcs->lpszClass) == win::kMenuClass)
          win::PostMessage(form_->Handle(), win::WM_NULL, 0, 0);
        return win::CallNextHookEx(wake, code, wp, lp);
      },
      nullptr, 0);
  bool chose = false;
  win::LRESULT menu_skinned = 0;
  // The console's buttons, tool bar and popup menu are drawn by the skin.
  EXPECT_EQ(form_->BitBtn9->Perform(0x3523, 0, 0), 1);
  EXPECT_EQ(form_->BitBtn2->Perform(0x3523, 0, 0), 1);
  EXPECT_TRUE(form_->ToolBar1->OnCustomDrawButton);
  EXPECT_TRUE(form_->PopupMenu1->OwnerDraw);
  EXPECT_TRUE(form_->N1->OnDrawItem);
  win::HHOOK choose = nullptr;
  choose = win::SetWindowsHookEx(
      win::WH_MSGFILTER,
      [&](int code, win::WPARAM wp, win::LPARAM lp) -> win::LRESULT {
        win::HWND menu = win::FindWindow(win::kMenuClass, nullptr);
        if (code == win::MSGF_MENU && menu && !chose) {
          chose = true;
          // The menu window is the skin's, and so are its items; kept as a picture for a person.
          menu_skinned = win::SendMessage(menu, 0x3523, 0, 0);
          win::UpdateWindow(menu);
          win::display().present(menu, *win::GetBackingBitmap(menu));
          ScreenRegionShot(menu, form_->Handle(), "popup_menu");
          win::RECT r;
          win::GetWindowRect(menu, &r);
          core::testing::ClickAt(peer_, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        }
        return win::CallNextHookEx(choose, code, wp, lp);
      },
      nullptr, 0);
  win::RECT button{};
  win::SendMessage(form_->ToolBar1->Handle(), win::TB_GETRECT, static_cast<win::WPARAM>(form_->ToolButton1->Command()),
                   reinterpret_cast<win::LPARAM>(&button));
  win::POINT arrow{button.right - 4, (button.top + button.bottom) / 2};
  win::ClientToScreen(form_->ToolBar1->Handle(), &arrow);
  core::testing::ClickAt(peer_, arrow.x, arrow.y);
  ASSERT_TRUE(PumpUntil([&] { return form_->GroupBox3->Showing(); })) << "the port settings did not open";
  EXPECT_TRUE(chose);
  EXPECT_EQ(menu_skinned, 1);
  win::UnhookWindowsHookEx(choose);
  win::UnhookWindowsHookEx(wake);

  // The port box: its text replaced by the link, typed.
  ClickOn(*form_->ComboBox6);
  core::testing::TapKey(peer_, XK_End);
  for (std::size_t i = 0; i < form_->ComboBox6->Text().size(); ++i) core::testing::TapKey(peer_, XK_BackSpace);
  std::u32string typed(link.begin(), link.end());
  ASSERT_TRUE(core::testing::TypeText(peer_, typed));
  ASSERT_TRUE(PumpUntil([&] { return form_->ComboBox6->Text() == link; })) << form_->ComboBox6->Text();
  // The baud box: 9600 typed over its text.
  ClickOn(*form_->ComboBox7);
  core::testing::TapKey(peer_, XK_End);
  for (std::size_t i = 0; i < form_->ComboBox7->Text().size(); ++i) core::testing::TapKey(peer_, XK_BackSpace);
  ASSERT_TRUE(core::testing::TypeText(peer_, U"9600"));
  ASSERT_TRUE(PumpUntil([&] { return form_->ComboBox7->Text() == "9600"; })) << form_->ComboBox7->Text();

  // One click on "连接" is one connect: the probe goes out and the instrument's model comes back.
  ClickOn(*form_->BitBtn2);
  ASSERT_TRUE(Await([&] { return form_->Status(kCommPanel) == "正常"; })) << form_->Status(kCommPanel);
  EXPECT_TRUE(form_->State().Connected);
  EXPECT_EQ(BaudOfIndex(form_->State().BaudIndex), 9600);
  EXPECT_GE(sim_->stats().answered, 1u);
  Screenshot("connected");

  // Every work panel through its button, as the user sees it.
  struct PanelCase {
    pc::TBitBtn* button;
    pc::TPanel* panel;
    const char* name;
  };
  const PanelCase panels[] = {{form_->BitBtn9, form_->Panel2, "parameters"},
                              {form_->BitBtn11, form_->Panel5, "history"},
                              {form_->BitBtn10, form_->Panel4, "alarms"},
                              {form_->BitBtn22, form_->Panel7, "tf_card"}};
  for (const PanelCase& c : panels) {
    SCOPED_TRACE(c.name);
    ClickOn(*c.button);
    ASSERT_TRUE(PumpUntil([&] { return c.panel->Showing(); })) << c.name << " not shown";
    ASSERT_TRUE(Await([&] { return LineIdle(); }));
    Pump();
    Screenshot(std::string("panel_") + c.name);
    if (c.panel == form_->Panel2) {
      // The live values read from the instrument, in the parameter panel's measuring group.
      ClickOn(*form_->BitBtn1);
      ASSERT_TRUE(Await([&] { return !form_->LabeledEdit1->Text().empty(); }));
      ASSERT_TRUE(Await([&] { return LineIdle(); }));
      Pump();
      Screenshot("panel_live_values");
    }
  }
  // The history panel's pages are drawn by the skin too.
  for (pc::TTabSheet* sheet : {form_->ts1, form_->ts2, form_->ts3})
    EXPECT_EQ(sheet->Perform(0x3523, 0, 0), 1) << sheet->Name();
}

// A user who types slowly: half of a path into the port box, a pause past the port-list refresh (the
// system's list changes meanwhile), then the rest. The box keeps every character where it was typed.
// A path that does not exist says why in a box with the program's title; the right path connects.
// Kept as pictures: the error box, the typed box, the window connected, and a date picker whose arrow
// is on the left with its calendar open.
TEST_F(ConsoleUserOnX11, APortPathTypedSlowlyConnects) {
  const std::string link = StartWithPortGroup(), missing = work_dir_ + "/thc-none";
  ASSERT_FALSE(HasFailure());

  // Types `path` into the port box in two halves with a refresh between them.
  int refreshes = 0;
  auto type_slowly = [&](const std::string& path) {
    ClickOn(*form_->ComboBox6);
    core::testing::TapKey(peer_, XK_End);
    for (std::size_t i = 0; i < form_->ComboBox6->Text().size(); ++i) core::testing::TapKey(peer_, XK_BackSpace);
    ASSERT_TRUE(PumpUntil([&] { return form_->ComboBox6->Text().empty(); })) << form_->ComboBox6->Text();
    const std::u32string typed(path.begin(), path.end());
    const std::size_t half = typed.size() / 2;
    ASSERT_TRUE(core::testing::TypeText(peer_, typed.substr(0, half)));
    ASSERT_TRUE(PumpUntil([&] { return form_->ComboBox6->Text() == path.substr(0, half); }))
        << form_->ComboBox6->Text();
    // The system's list changes while the user pauses; the refresh comes and goes.
    ++refreshes;
    std::vector<std::string> names = {"/dev/thc-port0"};
    for (int k = 0; k < refreshes; ++k) names.push_back("/dev/thc-usb" + std::to_string(k));
    ports_.set_ports(names);
    Pass(3500);
    Pump();
    ASSERT_TRUE(core::testing::TypeText(peer_, typed.substr(half)));
    ASSERT_TRUE(PumpUntil([&] { return form_->ComboBox6->Text().size() >= path.size(); }));
    Pump();
    EXPECT_EQ(form_->ComboBox6->Text(), path);
  };

  type_slowly(missing);
  // The box is shown a second before the script presses OK; its picture is taken meanwhile.
  dialogs_->Expect(pc::DialogKind::kMessageBox, kWindowTitle, "打开端口错误,可能已被打开\nNo such file or directory", 1,
                   "", 1000);
  std::string box_title;
  BoxShot shot(*this, "port_error_box", [&](win::HWND box) { box_title = win::GetWindowText(box); });
  ClickOn(*form_->BitBtn2);
  ASSERT_TRUE(PumpUntil([&] { return dialogs_->pending() == 0; }));
  EXPECT_TRUE(shot.taken());
  EXPECT_EQ(box_title, kWindowTitle);
  EXPECT_FALSE(form_->State().Connected);
  EXPECT_EQ(form_->Status(kPortPanel), "关闭");
  // The disconnected window: the disabled buttons show their glyphs greyed.
  Screenshot("disabled_glyphs");

  type_slowly(link);
  Screenshot("port_box_typed_slowly");
  ClickOn(*form_->BitBtn2);
  ASSERT_TRUE(Await([&] { return form_->Status(kCommPanel) == "正常"; })) << form_->Status(kCommPanel);
  EXPECT_TRUE(form_->State().Connected);
  Screenshot("connected_after_slow_typing");

  // A date picker laid out right to left has its arrow on the left; a click on it opens the calendar.
  ClickOn(*form_->BitBtn11);
  ASSERT_TRUE(PumpUntil([&] { return form_->Panel5->Showing(); }));
  form_->PageControl1->SetActivePageIndex(1);
  Pump();
  pc::TDateTimePicker& picker = *form_->DateTimePicker2;
  win::SetWindowLong(picker.Handle(), win::GWL_EXSTYLE,
                     win::GetWindowLong(picker.Handle(), win::GWL_EXSTYLE) | win::WS_EX_LEFTSCROLLBAR);
  win::RedrawWindow(picker.Handle(), nullptr, nullptr,
                    win::RDW_INVALIDATE | win::RDW_FRAME | win::RDW_ALLCHILDREN | win::RDW_UPDATENOW);
  Pump();
  const win::HWND arrow = win::GetWindow(picker.Handle(), win::GW_CHILD);
  ASSERT_NE(arrow, nullptr) << "the skin put no arrow over the picker";
  win::RECT pr, ar;
  win::GetWindowRect(picker.Handle(), &pr);
  win::GetWindowRect(arrow, &ar);
  EXPECT_LT(ar.left - pr.left, (pr.right - pr.left) / 2) << "the arrow is not on the left";
  core::testing::ClickAt(peer_, (ar.left + ar.right) / 2, (ar.top + ar.bottom) / 2);
  win::HWND calendar = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    calendar = reinterpret_cast<win::HWND>(win::SendMessage(picker.Handle(), win::DTM_GETMONTHCAL, 0, 0));
    return calendar != nullptr;
  })) << "the calendar did not open";
  win::UpdateWindow(calendar);
  win::display().present(calendar, *win::GetBackingBitmap(calendar));
  ScreenRegionShot(calendar, form_->Handle(), "picker_left_arrow_calendar");
  win::SendMessage(picker.Handle(), win::WM_KEYDOWN, win::VK_ESCAPE, 0);
  Pump();
}

// A path copied in a terminal (xclip holds it, with the line end a terminal gives) pastes into the
// port box with Ctrl+V, and the console connects through it. Connected, the port and baud boxes are
// disabled: they are drawn so, and a click on them drops no list. On the TF-card panel the date pickers
// are disabled before a search: a click on a picker's arrow opens no calendar and changes no date.
// Kept as pictures: the pasted path, the disabled boxes, the disabled pickers.
TEST_F(ConsoleUserOnX11, APastedPathConnectsAndDisabledControlsTakeNoClicks) {
  REQUIRE_TOOL("xclip");
  const std::string link = StartWithPortGroup();
  ASSERT_FALSE(HasFailure());

  // Ctrl+A, then Ctrl+V over the port box's text.
  const auto xclip = core::testing::OfferWithXclip(peer_, "clipboard", link + "\n", work_dir_);
  ClickOn(*form_->ComboBox6);
  const KeyCode control = XKeysymToKeycode(peer_, XK_Control_L);
  for (const KeySym key : {XK_a, XK_v}) {
    XTestFakeKeyEvent(peer_, control, True, CurrentTime);
    core::testing::TapKey(peer_, key);
    XTestFakeKeyEvent(peer_, control, False, CurrentTime);
  }
  XSync(peer_, False);
  ASSERT_TRUE(PumpUntil([&] { return form_->ComboBox6->Text() == link; })) << form_->ComboBox6->Text();
  Screenshot("port_box_pasted");
  ClickOn(*form_->BitBtn2);
  ASSERT_TRUE(Await([&] { return form_->Status(kCommPanel) == "正常"; })) << form_->Status(kCommPanel);
  ASSERT_TRUE(form_->State().Connected);

  // The pointer goes to a place of no consequence after the clicks; once the window has seen it
  // there, it has seen the clicks.
  auto settle = [&] {
    const win::POINT away = Centre(*form_->ListBox2);
    XTestFakeMotionEvent(peer_, 0, away.x, away.y, CurrentTime);
    XSync(peer_, False);
    ASSERT_TRUE(PumpUntil([&] {
      win::POINT at{};
      win::GetCursorPos(&at);
      return at.x == away.x && at.y == away.y;
    }));
    Pump();
  };
  for (pc::TComboBox* box : {form_->ComboBox6, form_->ComboBox7}) {
    SCOPED_TRACE(box->Name());
    EXPECT_FALSE(box->Enabled());
    const std::string text = box->Text();
    win::RECT r;
    win::GetWindowRect(box->Handle(), &r);
    core::testing::ClickAt(peer_, r.right - 6, (r.top + r.bottom) / 2);  // the arrow
    core::testing::ClickAt(peer_, r.left + 10, (r.top + r.bottom) / 2);  // the text
    settle();
    EXPECT_EQ(win::SendMessage(box->Handle(), win::CB_GETDROPPEDSTATE, 0, 0), win::FALSE);
    EXPECT_EQ(box->Text(), text);
  }
  Screenshot("disabled_port_and_baud_boxes");

  ClickOn(*form_->BitBtn22);
  ASSERT_TRUE(PumpUntil([&] { return form_->Panel7->Showing(); }));
  for (pc::TDateTimePicker* picker : {form_->DateTimePicker4, form_->DateTimePicker5}) {
    SCOPED_TRACE(picker->Name());
    ASSERT_FALSE(picker->Enabled());
    const core::LocalTime before = picker->DateTime();
    const std::string progress = form_->Edit7->Text();
    const win::HWND arrow = win::GetWindow(picker->Handle(), win::GW_CHILD);
    ASSERT_NE(arrow, nullptr) << "the skin put no arrow over the picker";
    win::RECT ar;
    win::GetWindowRect(arrow, &ar);
    core::testing::ClickAt(peer_, (ar.left + ar.right) / 2, (ar.top + ar.bottom) / 2);
    settle();
    EXPECT_EQ(win::SendMessage(picker->Handle(), win::DTM_GETMONTHCAL, 0, 0), 0) << "a calendar opened";
    EXPECT_EQ(picker->DateTime().day, before.day);
    EXPECT_EQ(picker->DateTime().month, before.month);
    EXPECT_EQ(form_->Edit7->Text(), progress) << "the change handler ran";
  }
  Screenshot("disabled_tf_card_pickers");
}

// A lossy line (every second reply lost, the reading's first among them) at 9600 baud: the reading's
// records 1-100 went with a lost reply, before any record it read. The re-reading shows its progress
// in the status bar; "停止" pressed then ends it at once: the status bar says so with the final
// counts, and the question names the records that could not be read instead of plain success. Kept as
// pictures: the progress, and the question over the window.
TEST_F(ConsoleUserOnX11, StoppingTheReReadingOfLostRecordsNamesThem) {
  Connect(sim::generate_history({2018, 4, 1, 0, 0, 0}, 600, 1440), nullptr, 9600);
  form_->SetReports(std::make_unique<ConsoleReports>(form_->MakeReportHost()));
  Sim([](sim::Instrument& i) {
    i.set_history_unread(250);
    return 0;
  });
  ASSERT_TRUE(Focused());
  ClickOn(*form_->BitBtn17);
  ASSERT_TRUE(Await([&] { return form_->LabeledEdit16->Text() == "250"; }));
  ClickOn(*form_->CheckBox6);
  ASSERT_TRUE(PumpUntil([&] { return form_->CheckBox6->Checked(); }));
  Sim([&](sim::Instrument&) {
    sim_->faults().once(sim::Fault::no_answer());
    sim_->faults().every(sim::parse_fault("silent"), 2);
    return 0;
  });
  ClickOn(*form_->BitBtn19);
  ASSERT_TRUE(Await([&] { return form_->Status(kCommPanel).rfind("正在补读缺失记录", 0) == 0; }, 120))
      << form_->Status(kCommPanel);
  Screenshot("re_reading_progress");

  // The question is up a second before the script answers it; its picture is taken meanwhile, with
  // the status bar as it stands then.
  std::string status5, status7;
  BoxShot shot(*this, "stopped_re_reading_question", [&](win::HWND) {
    status5 = form_->Status(kCommPanel);
    status7 = form_->Status(kCountsPanel);
  });
  dialogs_->Expect(pc::DialogKind::kMessageBox, "询问", "读取已停止。", 2, "", 1000);
  ClickOn(*form_->BitBtn19);  // 停止
  ASSERT_TRUE(PumpUntil([&] { return dialogs_->pending() == 0; }));
  EXPECT_TRUE(shot.taken());
  EXPECT_FALSE(Reading());
  const std::string question = dialogs_->seen().back().text;
  EXPECT_NE(question.find("以下记录未能读取：1-100"), std::string::npos) << question;
  EXPECT_EQ(question.find("导出成功"), std::string::npos) << question;
  EXPECT_EQ(status5, "已停止");
  const int read = form_->State().SuccessCount;
  EXPECT_EQ(status7, core::format("成功:%d,失败:%d,缺失:%d", read, form_->State().FailureCount,
                                  static_cast<int>(form_->State().MissingRecordCount)));
}

// One record a request on the lossy line (every second reply lost), stopped half-way: the question
// names every record the report lacks, dozens of single numbers and the unread rest, under their
// count and in short lines, and the box stays on the screen. Kept as a picture.
TEST_F(ConsoleUserOnX11, TheQuestionNamingManyMissingRecordsStaysOnTheScreen) {
  Connect(sim::generate_history({2018, 4, 1, 0, 0, 0}, 600, 1440), nullptr, 9600);
  form_->SetReports(std::make_unique<ConsoleReports>(form_->MakeReportHost()));
  Sim([](sim::Instrument& i) {
    i.set_history_unread(250);
    return 0;
  });
  ASSERT_TRUE(Focused());
  ClickOn(*form_->BitBtn17);
  ASSERT_TRUE(Await([&] { return form_->LabeledEdit16->Text() == "250"; }));
  if (!form_->CheckBox3->Checked()) ClickOn(*form_->CheckBox3);
  if (form_->CheckBox10->Checked()) ClickOn(*form_->CheckBox10);
  ClickOn(*form_->CheckBox6);
  ASSERT_TRUE(PumpUntil([&] { return form_->CheckBox6->Checked() && !form_->CheckBox10->Checked(); }));
  Sim([&](sim::Instrument&) {
    sim_->faults().every(sim::parse_fault("silent"), 2);
    return 0;
  });
  ClickOn(*form_->BitBtn19);
  ASSERT_TRUE(Await([&] { return form_->ListBox2->Count() >= 150; }, 600)) << form_->Status(kCommPanel);

  win::RECT box_rect{};
  BoxShot shot(*this, "question_naming_many_missing_records",
               [&](win::HWND box) { win::GetWindowRect(box, &box_rect); });
  dialogs_->Expect(pc::DialogKind::kMessageBox, "询问", "读取已停止。", 2, "", 1000);
  ClickOn(*form_->BitBtn19);  // 停止
  ASSERT_TRUE(PumpUntil([&] { return dialogs_->pending() == 0; }));
  ASSERT_TRUE(shot.taken());
  const std::string question = dialogs_->seen().back().text;
  EXPECT_NE(question.find("条记录未能读取：\n2,4,6,"), std::string::npos) << question;
  EXPECT_NE(question.find("-250"), std::string::npos) << question;
  EXPECT_GE(box_rect.left, 0);
  EXPECT_LE(box_rect.right, win::GetSystemMetrics(win::SM_CXSCREEN));
  EXPECT_LE(box_rect.bottom, win::GetSystemMetrics(win::SM_CYSCREEN));
}

// Names are bytes: the console started in a folder named in GBK exports a day file from a card whose
// folder is named in Latin-1. The report is saved in that folder's data folder under the very bytes,
// and OK clicked on the open question (a real click on the box's own button) opens that file.
TEST_F(ConsoleUserOnX11, AReportInAFolderNamedInGbkIsSavedAndOpenedByItsName) {
  const std::filesystem::path folder = std::filesystem::path(work_dir_) / "\xB1\xA8\xB1\xED";  // GBK
  const std::filesystem::path card = std::filesystem::path(work_dir_) / "carte_m\xE9moire";    // Latin-1
  std::filesystem::create_directories(folder);
  ASSERT_EQ(sim::write_tf_card(card, 17, sim::generate_history({2018, 4, 1, 0, 0, 0}, 600, 144)).size(), 1u);
  std::filesystem::current_path(folder);
  platform::os::FolderDriveLister drives({card.string()});
  platform::os::Services doubles;
  doubles.drives = &drives;
  platform::os::ScopedServices scoped(doubles);
  Start();
  form_->SetReports(std::make_unique<ConsoleReports>(form_->MakeReportHost()));
  ASSERT_TRUE(Focused());
  ASSERT_NO_FATAL_FAILURE(SearchCardAndTickExport());

  // The script would press Cancel only after an hour of the window's time: the user's click on OK
  // comes first, once the box shows on the screen.
  dialogs_->Expect(pc::DialogKind::kMessageBox, "询问", "导出成功，是否打开文件？", win::IDCANCEL, "", 3600 * 1000);
  bool clicked = false;
  win::HHOOK hook = win::SetWindowsHookEx(
      win::WH_MSGFILTER,
      [&](int code, win::WPARAM wp, win::LPARAM lp) -> win::LRESULT {
        win::HWND box = win::FindWindow(win::kDialogClass, nullptr);
        win::HWND ok = box ? win::GetDlgItem(box, win::IDOK) : nullptr;
        if (code == win::MSGF_DIALOGBOX && ok && !clicked && win::IsWindowVisible(ok)) {
          clicked = true;
          win::display().present(box, *win::GetBackingBitmap(box));
          XSync(peer_, False);
          win::RECT r;
          win::GetWindowRect(ok, &r);
          core::testing::ClickAt(peer_, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        }
        return win::CallNextHookEx(hook, code, wp, lp);
      },
      nullptr, 0);
  ClickOn(*form_->BitBtn30);
  const bool opened = PumpUntil([&] { return !shell_.calls().empty(); }, std::chrono::seconds(60));
  win::UnhookWindowsHookEx(hook);
  ASSERT_TRUE(opened) << form_->Edit7->Text() << " / " << form_->Status(kCommPanel);
  EXPECT_TRUE(clicked);
  EXPECT_EQ(form_->Edit7->Text(), "导出完成,共导出1天144条记录!");

  std::vector<std::filesystem::path> saved;
  for (const auto& e : std::filesystem::directory_iterator(folder / kDataFolder)) saved.push_back(e.path());
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].extension(), ".xls");
  EXPECT_EQ(shell_.calls().front().target, saved[0].string());
  std::ifstream in(saved[0], std::ios::binary);
  char magic[4] = {};
  in.read(magic, 4);
  EXPECT_EQ(std::string(magic, 4), "\xD0\xCF\x11\xE0");
}

// A read-only edit showing its caret, one with its text selected (Ctrl+A) and a date picker with a
// field highlighted lose the focus to a button the user clicks: each shows at once what a repaint of
// it then shows, without the caret or the highlight it had while focused. Kept as a picture: the day
// page after the picker lost the focus.
TEST_F(ConsoleUserOnX11, ControlsThatLoseTheFocusKeepNoCaretOrHighlight) {
  Connect(sim::generate_history({2018, 4, 1, 0, 0, 0}, 600, 1440), nullptr, 9600);
  ASSERT_TRUE(Focused());
  ClickOn(*form_->BitBtn9);
  ASSERT_TRUE(PumpUntil([&] { return form_->Panel2->Showing(); }));
  ClickOn(*form_->BitBtn1);
  ASSERT_TRUE(Await([&] { return !form_->LabeledEdit1->Text().empty() && LineIdle(); }));
  const struct {
    const char* what;
    pc::TBitBtn* panel;  // shows the control's panel
    int page;            // of the history panel, or -1
    pc::TWinControl* control;
    bool select_all;
    pc::TBitBtn* away;  // takes the focus
  } cases[] = {
      {"read-only edit with its caret", form_->BitBtn9, -1, form_->LabeledEdit1, false, form_->BitBtn9},
      {"read-only edit with its text selected", form_->BitBtn9, -1, form_->LabeledEdit2, true, form_->BitBtn9},
      {"date picker with its year highlighted", form_->BitBtn11, 2, form_->DateTimePicker1, false, form_->BitBtn11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClickOn(*c.panel);
    if (c.page >= 0) form_->PageControl1->SetActivePageIndex(c.page);
    ASSERT_TRUE(PumpUntil([&] { return c.control->Showing(); }));
    ASSERT_TRUE(Await([&] { return LineIdle(); }));
    ClickOn(*c.control);
    ASSERT_TRUE(PumpUntil([&] { return win::GetFocus() == c.control->Handle(); }));
    if (c.select_all) {
      const KeyCode control = XKeysymToKeycode(peer_, XK_Control_L);
      XTestFakeKeyEvent(peer_, control, True, CurrentTime);
      core::testing::TapKey(peer_, XK_a);
      XTestFakeKeyEvent(peer_, control, False, CurrentTime);
      XSync(peer_, False);
      const auto length = static_cast<win::DWORD>(core::utf8_to_utf32(win::GetWindowText(c.control->Handle())).size());
      ASSERT_GT(length, 0u);
      ASSERT_TRUE(PumpUntil([&] {
        win::DWORD from = 1, to = 0;
        win::SendMessage(c.control->Handle(), win::EM_GETSEL, reinterpret_cast<win::WPARAM>(&from),
                         reinterpret_cast<win::LPARAM>(&to));
        return from == 0 && to == length;
      }));
    }
    const auto focused = ScreenOf(*c.control);
    ClickOn(*c.away);
    ASSERT_TRUE(PumpUntil([&] { return win::GetFocus() == c.away->Handle(); }));
    ASSERT_TRUE(Await([&] { return LineIdle(); }));
    const auto left = ScreenOf(*c.control);
    win::RedrawWindow(
        c.control->Handle(), nullptr, nullptr,
        win::RDW_INVALIDATE | win::RDW_ERASE | win::RDW_FRAME | win::RDW_ALLCHILDREN | win::RDW_UPDATENOW);
    const auto repainted = ScreenOf(*c.control);
    ASSERT_FALSE(left.empty());
    ASSERT_EQ(focused.size(), left.size());
    ASSERT_EQ(repainted.size(), left.size());
    std::size_t shows_focus = 0, stale = 0;
    for (std::size_t i = 0; i < left.size(); ++i) {
      shows_focus += focused[i] != repainted[i];
      stale += left[i] != repainted[i];
    }
    EXPECT_GT(shows_focus, 0u) << "the focused look shows nothing of the focus";
    EXPECT_EQ(stale, 0u) << "pixels of the control still look focused";
  }
  Screenshot("focus_left_the_date_picker");
}

// The port panel tells of the port in use only: a second instrument on a pseudo-terminal of its own goes
// away, and the system's notice of it comes, while the console's own link reads on; then the console's
// own instrument goes away.
TEST_F(ConsoleUserOnX11, OnlyTheLossOfThePortInUseShowsInThePortPanel) {
  std::vector<std::string> reports;
  Connect({}, std::make_unique<RecordingReports>(&reports), 9600);
  ASSERT_FALSE(HasFailure());
  auto other = std::make_unique<sim::Simulator>(sim::Instrument());
  const std::string other_port = other->port_path();
  std::jthread other_runner([s = other.get()](std::stop_token stop) { s->run(stop, std::chrono::milliseconds(5)); });
  platform::os::FakeDeviceNotices notices;
  platform::os::Services doubles;
  doubles.notices = &notices;
  platform::os::ScopedServices scoped(doubles);
  DeviceWatcher watcher(form_->Handle());
  const auto removal = [&](const std::string& port) {
    notices.post({platform::os::DeviceChange::Removal, platform::os::DeviceClass::Serial, port.substr(5),
                  "/devices/virtual/tty/" + port.substr(5)});
  };
  ASSERT_EQ(form_->Status(kPortPanel), "打开");

  other_runner = {};
  other.reset();
  ASSERT_FALSE(std::filesystem::exists(other_port)) << "the pseudo-terminal outlived its simulator";
  removal(other_port);
  EXPECT_FALSE(PumpUntil([&] { return form_->Status(kPortPanel) != "打开"; }, std::chrono::milliseconds(2000)))
      << form_->Status(kPortPanel);
  // The link reads on.
  form_->BitBtn9->Click();
  ASSERT_TRUE(Await([&] { return LineIdle() && form_->Status(kCommPanel) == "正常"; }));
  // A reading of the parameters may begin and end within one turn of the message loop on a loaded
  // machine: what is awaited is its end with the parameters shown again, never the moment it runs.
  form_->LabeledEdit1->SetText("");
  ClickOn(*form_->BitBtn1);
  const auto read = [&] {
    return !form_->LabeledEdit1->Text().empty() && LineIdle() && form_->Status(kCommPanel) == "正常";
  };
  EXPECT_TRUE(PumpUntil(read, std::chrono::seconds(20)) || Await(read)) << form_->Status(kCommPanel);
  EXPECT_TRUE(form_->State().Connected);
  EXPECT_EQ(form_->Status(kPortPanel), "打开");
  Screenshot("port_panel_another_port_removed");

  const std::string own_port = sim_->port_path();
  runner_ = {};
  sim_.reset();
  removal(own_port);
  EXPECT_TRUE(PumpUntil([&] { return form_->Status(kPortPanel) == "设备移出"; })) << form_->Status(kPortPanel);
  Screenshot("port_panel_own_port_removed");
}

// "当前读取序号" shows the number of the last record read: after a whole day's reading and after a
// range's, the last of their records.
TEST_F(ConsoleUserOnX11, TheReadNumberShowsTheLastRecordRead) {
  std::vector<std::string> reports;
  // Two days of 144 records each.
  Connect(sim::generate_history({2024, 5, 1, 0, 0, 0}, 600, 288), std::make_unique<RecordingReports>(&reports), 115200);
  ASSERT_FALSE(HasFailure());
  form_->BitBtn11->Click();
  // The click on the read button comes through the X server: on a loaded machine it may take longer
  // than the idle steps of Await, which serve the console's timers in virtual time, so the wait is in
  // real time first. A short reading may begin and end within one turn of the message loop: what is
  // awaited is its end with every record listed, never the moment it runs.
  const auto read_all = [this](int records) {
    return [this, records] { return !Reading() && LineIdle() && form_->ListBox2->Count() == records; };
  };

  form_->PageControl1->SetActivePageIndex(2);
  form_->PageControl1Change(form_->PageControl1);
  form_->DateTimePicker1->SetDate(2024, 5, 1);
  ClickOn(*form_->BitBtn21);
  ASSERT_TRUE(Await([&] { return form_->LabeledEdit17->Text() == "144"; })) << form_->Status(kCommPanel);
  EXPECT_EQ(form_->LabeledEdit18->Text(), "0");
  if (!form_->CheckBox3->Checked()) ClickOn(*form_->CheckBox3);
  ClickOn(*form_->BitBtn19);
  ASSERT_TRUE(PumpUntil(read_all(144), std::chrono::seconds(20)) || Await(read_all(144))) << form_->ListBox2->Count();
  EXPECT_EQ(form_->LabeledEdit18->Text(), "144");
  Screenshot("read_number_after_a_day");

  form_->BitBtn20->Click();
  form_->PageControl1->SetActivePageIndex(1);
  form_->PageControl1Change(form_->PageControl1);
  form_->DateTimePicker2->SetDate(2024, 5, 1);
  form_->DateTimePicker3->SetDate(2024, 5, 2);
  ClickOn(*form_->BitBtn29);
  ASSERT_TRUE(Await([&] { return form_->LabeledEdit25->Text() == "288"; })) << form_->Status(kCommPanel);
  EXPECT_EQ(form_->LabeledEdit26->Text(), "0");
  if (!form_->CheckBox3->Checked()) ClickOn(*form_->CheckBox3);
  ClickOn(*form_->BitBtn19);
  ASSERT_TRUE(PumpUntil(read_all(288), std::chrono::seconds(20)) || Await(read_all(288))) << form_->ListBox2->Count();
  EXPECT_EQ(form_->LabeledEdit26->Text(), "288");
  Screenshot("read_number_after_a_range");
}

// An export of 200,000 records from a card: the window stays drawn while it runs (the X server shows
// the greyed export button and the progress lines, not the window as it was before the click), and
// the window closed by its frame meanwhile stops the export cleanly: the report begun is dropped, a
// box says that nothing was saved, and the program ends.
TEST_F(ConsoleUserOnX11, ALongCardExportStaysDrawnAndAnswersAClose) {
  const std::filesystem::path card = std::filesystem::path(work_dir_) / "card";
  std::filesystem::create_directories(card);
  std::vector<sim::HistoryRecord> history;
  for (int day = 1; day <= 20; ++day)
    for (const sim::HistoryRecord& r : sim::generate_history({2018, 4, day, 0, 0, 0}, 8, 10000)) history.push_back(r);
  ASSERT_EQ(sim::write_tf_card(card, 17, history).size(), 20u);
  platform::os::FolderDriveLister drives({card.string()});
  platform::os::Services doubles;
  doubles.drives = &drives;
  platform::os::ScopedServices scoped(doubles);
  Start();
  std::vector<std::string> reports;
  form_->SetReports(std::make_unique<RecordingReports>(&reports));
  ASSERT_TRUE(Focused());
  ASSERT_NO_FATAL_FAILURE(SearchCardAndTickExport());
  const std::vector<unsigned long> button_before = ScreenOf(*form_->BitBtn30);
  const std::vector<unsigned long> list_before = ScreenOf(*form_->ListBox3);

  // The window's own X window, as a window manager would close it.
  const ::Window main = MainXWindow();
  ASSERT_NE(main, 0u);

  // Halfway through, what the server shows, and the user closes the window.
  std::vector<unsigned long> button_during, list_during;
  const auto screen = [&](pc::TWinControl& c) {
    XSync(peer_, False);
    win::RECT r;
    win::GetWindowRect(c.Handle(), &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    std::vector<unsigned long> out;
    XImage* img = XGetImage(peer_, DefaultRootWindow(peer_), r.left, r.top, static_cast<unsigned>(w),
                            static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (!img) return out;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) out.push_back(XGetPixel(img, x, y) & 0xFFFFFF);
    XDestroyImage(img);
    return out;
  };
  pc::TStatusBar* bar = form_->StatusBar1;
  const pc::TWndMethod old = bar->WindowProc;
  bar->WindowProc = [&](pc::TMessage& m) {
    old(m);
    if (m.Msg == win::SB_SETTEXT && (m.WParam & 0xFF) == kCountsPanel && button_during.empty() &&
        form_->Status(kCountsPanel).starts_with("已导出10天")) {
      button_during = screen(*form_->BitBtn30);
      list_during = screen(*form_->ListBox3);
      win::RECT frame;
      win::GetWindowRect(form_->Handle(), &frame);
      WritePicture(frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, "tf_export_under_way");
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = main;
      e.xclient.message_type = XInternAtom(peer_, "WM_PROTOCOLS", False);
      e.xclient.format = 32;
      e.xclient.data.l[0] = static_cast<long>(XInternAtom(peer_, "WM_DELETE_WINDOW", False));
      e.xclient.data.l[1] = CurrentTime;
      XSendEvent(peer_, main, False, NoEventMask, &e);
      XSync(peer_, False);
    }
  };
  dialogs_->Expect(pc::DialogKind::kMessageBox, kWindowTitle, "导出已停止");
  ClickOn(*form_->BitBtn30);
  ASSERT_TRUE(PumpUntil(
      [&] { return CountCalls(reports, "FinishReportWorkbook") + CountCalls(reports, "EmptyReportWorkbook") > 0; },
      std::chrono::seconds(120)))
      << form_->Edit7->Text();
  EXPECT_EQ(dialogs_->pending(), 0u);
  bar->WindowProc = old;
  ASSERT_FALSE(button_during.empty()) << "the export never reached its tenth day";
  EXPECT_NE(button_during, button_before) << "the export button was not shown greyed";
  EXPECT_NE(list_during, list_before) << "no progress line was shown";
  // Stopped cleanly: no report saved, the one begun dropped, and the program ends.
  EXPECT_TRUE(pc::Application().Terminated());
  EXPECT_EQ(CountCalls(reports, "FinishReportWorkbook"), 0u);
  EXPECT_EQ(CountCalls(reports, "EmptyReportWorkbook"), 1u);
  EXPECT_LT(CountCalls(reports, "AddReportRow"), 200000u);
}

// The window closed by its frame while an export of 200,000 records from a card runs into the real
// workbook: while the records are taken, as the save begins, and while the workbook is made and saved. The close is
// answered at once: the export stops, no report is saved (nor anything left of one in the data
// folder), and a box says so with the records read. Each run prints how long the box took after the
// close.
struct CardExportClose {
  const char* name;
  const char* what;
  // Whether the list of the export's progress lines, with `line` just added, is where the user
  // closes the window.
  std::function<bool(const std::string& line)> close_at;
};
void PrintTo(const CardExportClose& c, std::ostream* os) { *os << c.what; }

class ConsoleCardExportClose : public ConsoleUserOnX11, public ::testing::WithParamInterface<CardExportClose> {};

TEST_P(ConsoleCardExportClose, StopsTheExportAndSavesNothing) {
  const CardExportClose& c = GetParam();
  const std::filesystem::path card = std::filesystem::path(work_dir_) / "card";
  std::filesystem::create_directories(card);
  std::vector<sim::HistoryRecord> history;
  for (int day = 1; day <= 20; ++day)
    for (const sim::HistoryRecord& r : sim::generate_history({2018, 4, day, 0, 0, 0}, 8, 10000)) history.push_back(r);
  ASSERT_EQ(sim::write_tf_card(card, 17, history).size(), 20u);
  platform::os::FolderDriveLister drives({card.string()});
  platform::os::Services doubles;
  doubles.drives = &drives;
  platform::os::ScopedServices scoped(doubles);
  Start();
  form_->SetReports(std::make_unique<ConsoleReports>(form_->MakeReportHost()));
  ASSERT_TRUE(Focused());
  ASSERT_NO_FATAL_FAILURE(SearchCardAndTickExport());

  // The window's own X window, closed as a window manager closes it.
  const ::Window main = MainXWindow();
  ASSERT_NE(main, 0u);
  std::optional<std::chrono::steady_clock::time_point> closed, answered;
  pc::TListBox* list = form_->ListBox3;
  const pc::TWndMethod old = list->WindowProc;
  list->WindowProc = [&](pc::TMessage& m) {
    old(m);
    if ((m.Msg != win::LB_ADDSTRING && m.Msg != win::LB_INSERTSTRING) || closed || list->Count() == 0) return;
    if (!c.close_at(list->Items().Get(list->Count() - 1))) return;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = main;
    e.xclient.message_type = XInternAtom(peer_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(peer_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(peer_, main, False, NoEventMask, &e);
    XSync(peer_, False);
    closed = std::chrono::steady_clock::now();
  };
  dialogs_->Expect(pc::DialogKind::kMessageBox, kWindowTitle, "导出已停止，未保存报表文件");
  BoxShot shot(*this, std::string("tf_export_stopped_") + c.name,
               [&](win::HWND) { answered = std::chrono::steady_clock::now(); });
  ClickOn(*form_->BitBtn30);
  ASSERT_TRUE(
      PumpUntil([&] { return dialogs_->pending() == 0 || form_->BitBtn28->Enabled(); }, std::chrono::seconds(600)))
      << form_->Edit7->Text();
  list->WindowProc = old;
  ASSERT_TRUE(closed) << "the export never reached the point of the close";
  EXPECT_EQ(dialogs_->pending(), 0u) << form_->Edit7->Text();
  EXPECT_TRUE(dialogs_->unexpected().empty());
  EXPECT_TRUE(pc::Application().Terminated());
  if (answered)
    std::printf("card export closed %s: the box came %.3f s after the close: %s\n", c.what,
                std::chrono::duration<double>(*answered - *closed).count(), dialogs_->seen().back().text.c_str());
  // Nothing of a report in the data folder, finished or partial.
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(work_dir_) / "data"))
    left.push_back(e.path().filename().string());
  EXPECT_TRUE(left.empty()) << left.front();
}

INSTANTIATE_TEST_SUITE_P(
    WithTheRealWorkbook, ConsoleCardExportClose,
    ::testing::Values(CardExportClose{"WhileTheRecordsAreTaken", "while the records are taken",
                                      [](const std::string& line) {
                                        return line.starts_with("正在导出记录...已导出50000条");
                                      }},
                      CardExportClose{"WhenTheSaveBegins", "when the save begins",
                                      [](const std::string& line) { return line.starts_with("共导出"); }},
                      CardExportClose{"WhileTheWorkbookIsSaved", "while the workbook is saved",
                                      [](const std::string& line) { return line.starts_with("正在处理文件"); }}),
    [](const ::testing::TestParamInfo<CardExportClose>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace console::test
