// The program thconsole closed by a user from the states a user leaves it in: connected and idle, in
// the middle of a history reading, with the end question or an error box open, and after the link
// was pulled mid-reading. The console runs as its own process on a private Xvfb server against the
// simulator program on a pseudo-terminal; every step is the user's input through XTEST. The close is
// the window manager's (the frame's close request), and the program must end with status 0 and
// without a sanitizer report. A picture of every state before the close is kept.
// Skipped where Xvfb is not installed; every wait is bounded.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "console/tests/window_fixture.h"
#include "platform/win/controls.h"
#include "platform/win/win.h"

// Last: the X headers define macros that clash with other headers.
#include "console/tests/x11_fixture.h"

namespace console::test {
namespace {

namespace win = platform::win;
using core::testing::ChildProcess;
using namespace std::chrono_literals;

// Where the user clicks, relative to the main window's top-left corner: taken from a twin of the
// window built in this process on the same server, with the same skin, then hidden. `size` is the
// skinned window's: before the skin takes the window it has another size and place.
struct Layout {
  win::POINT size, arrow, port_box, baud_box, connect, history, query, continuous, read;
};

enum class State { kIdle, kReading, kEndQuestion, kErrorBox, kLinkPulled };

struct ExitCase {
  const char* name;
  State state;
};
void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class ConsoleExitOnX11 : public OnX11<WindowTest>, public ::testing::WithParamInterface<ExitCase> {
protected:
  // The twin: the main window with its port group and history panel open, measured, then hidden.
  Layout Measure() {
    Start();
    win::RECT frame;
    win::GetWindowRect(form_->Handle(), &frame);
    auto at = [&](win::POINT p) { return win::POINT{p.x - frame.left, p.y - frame.top}; };
    auto centre = [&](pc::TWinControl& c) {
      win::RECT r;
      win::GetWindowRect(c.Handle(), &r);
      return at({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    };
    Layout l{};
    l.size = {frame.right - frame.left, frame.bottom - frame.top};
    win::RECT button{};
    win::SendMessage(form_->ToolBar1->Handle(), win::TB_GETRECT,
                     static_cast<win::WPARAM>(form_->ToolButton1->Command()), reinterpret_cast<win::LPARAM>(&button));
    win::POINT arrow{button.right - 4, (button.top + button.bottom) / 2};
    win::ClientToScreen(form_->ToolBar1->Handle(), &arrow);
    l.arrow = at(arrow);
    form_->N1->Click();
    Pump();
    l.port_box = centre(*form_->ComboBox6);
    l.baud_box = centre(*form_->ComboBox7);
    l.connect = centre(*form_->BitBtn2);
    l.history = centre(*form_->BitBtn11);
    form_->BitBtn11->Click();
    Pump();
    l.query = centre(*form_->BitBtn17);
    l.continuous = centre(*form_->CheckBox6);
    l.read = centre(*form_->BitBtn19);
    form_->Hide();
    Pump();
    return l;
  }

  // The simulator program at 9600 baud, sending at the line's speed, on a link in the working folder;
  // its frames are printed on the pipe `frames_`.
  void StartSimulator(const std::string& link) {
    int out[2], err[2];
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(err), 0);
    sim_.pid = ::fork();
    ASSERT_GE(sim_.pid, 0);
    if (sim_.pid == 0) {
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      ::execl(INSTRUMENT_SIM_PROGRAM, "instrument-sim", "--baud", "9600", "--pace", "--verbose", "--history", "1440",
              "--unread", "250", "--link", link.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    std::string line;
    EXPECT_TRUE(core::testing::ReadLineWithin(out[0], &line, 10000)) << "the simulator named no port";
    ::close(out[0]);
    frames_ = err[0];
  }
  // Waits until the simulator has printed at least `n` more frames.
  bool Frames(int n, int ms = 5000) {
    std::string line;
    for (int i = 0; i < n; ++i)
      if (!core::testing::ReadLineWithin(frames_, &line, ms)) return false;
    return true;
  }
  // Drops whatever the simulator printed so far.
  void DrainFrames() {
    std::string line;
    while (core::testing::ReadLineWithin(frames_, &line, 0)) {
    }
  }

  // thconsole in the working folder, its standard error kept in console.err there.
  void StartConsole() {
    console_.pid = ::fork();
    ASSERT_GE(console_.pid, 0);
    if (console_.pid == 0) {
      const int fd = ::open((work_dir_ + "/console.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) ::dup2(fd, 2);
      ::setenv("DISPLAY", server_.display().c_str(), 1);
      ::execl(THC_CONSOLE_PROGRAM, "thconsole", static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  // The console's main window once its skin has taken it: a viewable top-level of the twin's size.
  // Found earlier, it would still move, and every click would miss.
  ::Window FindWindow(win::POINT size) {
    for (int i = 0; i < 200; ++i) {
      ::Window root_ret, parent_ret, *kids = nullptr, target = 0;
      unsigned nkids = 0;
      XQueryTree(peer_, DefaultRootWindow(peer_), &root_ret, &parent_ret, &kids, &nkids);
      for (unsigned k = 0; k < nkids; ++k) {
        XWindowAttributes wa;
        if (XGetWindowAttributes(peer_, kids[k], &wa) && wa.map_state == IsViewable && wa.width == size.x &&
            wa.height == size.y)
          target = kids[k];
      }
      if (kids) XFree(kids);
      if (target) return target;
      std::this_thread::sleep_for(100ms);
    }
    return 0;
  }
  int ViewableTopLevels() {
    ::Window root_ret, parent_ret, *kids = nullptr;
    unsigned nkids = 0;
    XQueryTree(peer_, DefaultRootWindow(peer_), &root_ret, &parent_ret, &kids, &nkids);
    int n = 0;
    for (unsigned k = 0; k < nkids; ++k) {
      XWindowAttributes wa;
      n += XGetWindowAttributes(peer_, kids[k], &wa) && wa.map_state == IsViewable;
    }
    if (kids) XFree(kids);
    return n;
  }
  // The pointer leaves the window after the click: a hint window that it would raise by resting
  // over a button would pass for the box the test waits for. `p` is taken from where the main window
  // is now.
  void Click(win::POINT p) {
    XWindowAttributes wa{};
    ASSERT_TRUE(XGetWindowAttributes(peer_, main_, &wa));
    core::testing::ClickAt(peer_, wa.x + p.x, wa.y + p.y);
    XTestFakeMotionEvent(peer_, 0, DisplayWidth(peer_, 0) - 1, DisplayHeight(peer_, 0) - 1, CurrentTime);
    XSync(peer_, False);
    std::this_thread::sleep_for(100ms);
  }
  // Replaces the text of the box at `p` with `text`, typed.
  void TypeInto(win::POINT p, const std::string& text) {
    Click(p);
    core::testing::TapKey(peer_, XK_End);
    for (int i = 0; i < 24; ++i) core::testing::TapKey(peer_, XK_BackSpace);
    EXPECT_TRUE(core::testing::TypeText(peer_, std::u32string(text.begin(), text.end())));
  }
  // The whole screen, written to exit_`name`.png beside the panels' pictures.
  void ScreenShot(const std::string& name) {
    std::this_thread::sleep_for(300ms);
    WritePicture(0, 0, DisplayWidth(peer_, 0), DisplayHeight(peer_, 0), "exit_" + name);
  }
  // Waits (at most 20 s: a loaded machine may take long to map a window) until `n` top-level windows
  // are viewable.
  bool AwaitTopLevels(int n) {
    for (int i = 0; i < 400; ++i) {
      if (ViewableTopLevels() == n) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  // The close request a window manager sends when the user closes the window by its frame.
  void RequestClose(::Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(peer_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(peer_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(peer_, w, False, NoEventMask, &e);
    XSync(peer_, False);
  }

  ChildProcess sim_, console_;
  int frames_ = -1;
  ::Window main_ = 0;
};

TEST_P(ConsoleExitOnX11, ClosingEndsTheProgramCleanly) {
  const ExitCase& c = GetParam();
  const Layout l = Measure();
  const std::string link = work_dir_ + "/thc-ttyA";
  StartSimulator(link);
  ASSERT_FALSE(HasFailure());
  StartConsole();
  main_ = FindWindow(l.size);
  ASSERT_NE(main_, 0u) << "thconsole did not show its skinned window";
  std::this_thread::sleep_for(500ms);

  // The port group through the tool button's arrow and its menu's one item, then the port and baud.
  // The server gives keys to the window that has the focus when they arrive: wait for the menu to be
  // up before choosing from it, and for it to be gone before typing.
  // A click that comes while the window is still starting up is lost: it is given again.
  bool menu = false;
  for (int attempt = 0; attempt < 3 && !menu; ++attempt) {
    Click(l.arrow);
    menu = AwaitTopLevels(2);
  }
  ASSERT_TRUE(menu) << "the arrow's menu did not open";
  core::testing::TapKey(peer_, XK_Down);
  core::testing::TapKey(peer_, XK_Return);
  ASSERT_TRUE(AwaitTopLevels(1)) << "the arrow's menu did not close";
  TypeInto(l.port_box, c.state == State::kErrorBox ? work_dir_ + "/thc-none" : link);
  TypeInto(l.baud_box, "9600");
  DrainFrames();
  Click(l.connect);
  if (c.state != State::kErrorBox) {
    ASSERT_TRUE(Frames(2)) << "the console did not probe the instrument";
    std::this_thread::sleep_for(500ms);
  }
  if (c.state == State::kReading || c.state == State::kEndQuestion || c.state == State::kLinkPulled) {
    Click(l.history);
    Click(l.query);
    std::this_thread::sleep_for(500ms);
    Click(l.continuous);
    DrainFrames();
    Click(l.read);
    ASSERT_TRUE(Frames(6)) << "no reading";
  }
  if (c.state == State::kEndQuestion) Click(l.read);  // 停止
  if (c.state == State::kLinkPulled) {
    ::kill(sim_.pid, SIGKILL);
    ::waitpid(sim_.pid, nullptr, 0);
    sim_.pid = -1;
    std::this_thread::sleep_for(1s);
  }
  // The close comes while the box is up: a box still on its way would come after the close and
  // wait for a user who is gone.
  if (c.state == State::kEndQuestion || c.state == State::kErrorBox) {
    ASSERT_TRUE(AwaitTopLevels(2)) << "the box is not up over the window";
  }
  ScreenShot(c.name);

  RequestClose(main_);
  int status = -1;
  pid_t done = 0;
  for (int i = 0; i < 300 && done == 0; ++i) {
    done = ::waitpid(console_.pid, &status, WNOHANG);
    if (done == 0) std::this_thread::sleep_for(100ms);
  }
  ASSERT_EQ(done, console_.pid) << "thconsole did not end after the close";
  console_.pid = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::ifstream in(work_dir_ + "/console.err");
  const std::string err{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
  EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
  if (frames_ >= 0) ::close(frames_);
}

INSTANTIATE_TEST_SUITE_P(States, ConsoleExitOnX11,
                         ::testing::Values(ExitCase{"connected_idle", State::kIdle},
                                           ExitCase{"mid_reading", State::kReading},
                                           ExitCase{"end_question", State::kEndQuestion},
                                           ExitCase{"port_error_box", State::kErrorBox},
                                           ExitCase{"link_pulled", State::kLinkPulled}),
                         [](const ::testing::TestParamInfo<ExitCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace console::test
