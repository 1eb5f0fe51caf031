// The MDI demo on a private Xvfb server, driven by real X input: documents are activated, maximised,
// minimised, restored, closed, made, tiled and cascaded through their caption buttons, the buttons
// a maximised document puts into the frame's menu bar, the frame's menus and the keyboard. A
// screenshot of every state is kept in the build folder (mdi_x11_<step>_<state>.png) for a person
// to look at; in none of them may the skin's key colour show, nor the button-face colour inside the
// frame's client, where only documents (drawn from the skin) and the client's background belong.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "core/testing/private_xvfb.h"
#include "core/testing/require_tool.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/png_file.h"

// Last: the X headers define macros that clash with other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using core::testing::ChildProcess;
using core::testing::ReadLineWithin;
namespace gdi = platform::gdi;

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
};

struct Doc {
  std::string state;  // normal, maximised, minimised or closed
  Box box;
};

// The house skin's geometry: caption buttons 26 x 20 at Ycoord 4, right-aligned at these Xcoords;
// a maximised document's buttons 16 x 14 in the frame's bar (title 28, bar 19, right border 3).
constexpr int kMinimiseX = 86, kMaximiseX = 60, kCloseX = 34, kButtonY = 4;
constexpr int kTitle = 28, kBarHeight = 19, kBorderRight = 3, kBarButton = 16, kBarButtonHeight = 14;

class MdiDemo {
public:
  MdiDemo(::Display* dpy, const std::string& display) : dpy_(dpy) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    process_.pid = ::fork();
    if (process_.pid == 0) {
      ::close(fds[0]);
      ::dup2(fds[1], 1);
      ::setenv("DISPLAY", display.c_str(), 1);
      ::execl(THC_MDI_DEMO, "thc_mdi_demo", "300", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    out_ = fds[0];
  }
  ~MdiDemo() {
    if (out_ >= 0) ::close(out_);
  }

  // Reads the first report: the frame and the inside of its client.
  bool start() {
    std::string line;
    if (!ReadLineWithin(out_, &line, 20000)) return false;
    std::istringstream in(line);
    std::string word;
    in >> word >> frame.x >> frame.y >> frame.w >> frame.h >> client.x >> client.y >> client.w >> client.h;
    return word == "ready";
  }
  // Takes in what the demo reports until `done` holds (at most 20 s) and then until the demo has
  // been quiet for 400 ms (a bounded settle: it tells each change within 50 ms).
  void settle(const std::function<bool()>& done = [] { return true; }) {
    XSync(dpy_, False);
    std::string line;
    for (int waited = 0; !done() && waited < 20000; waited += 100)
      if (ReadLineWithin(out_, &line, 100)) take(line);
    while (ReadLineWithin(out_, &line, 400)) take(line);
  }

  // Real X input. A hand holds the button down for a moment: the demo handles the press (and what
  // it sets off, such as raising the document) before the release arrives.
  void click(int x, int y, int times = 1) {
    XTestFakeMotionEvent(dpy_, 0, x, y, CurrentTime);
    for (int i = 0; i < times; ++i) {
      XTestFakeButtonEvent(dpy_, 1, True, CurrentTime);
      XSync(dpy_, False);
      ::usleep(100 * 1000);
      XTestFakeButtonEvent(dpy_, 1, False, CurrentTime);
      XSync(dpy_, False);
    }
  }
  // Presses the keys in order and releases them in reverse order.
  void keys(std::initializer_list<KeySym> symbols) {
    for (KeySym k : symbols) XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, k), True, CurrentTime);
    for (auto it = std::rbegin(symbols); it != std::rend(symbols); ++it)
      XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, *it), False, CurrentTime);
    XSync(dpy_, False);
  }
  // A caption button of document n (its Xcoord from the right edge).
  void caption_button(int n, int xcoord) {
    const Box& b = docs[n].box;
    click(b.x + b.w - xcoord + 13, b.y + kButtonY + 10);
  }
  // The i-th of the buttons a maximised document puts into the frame's bar (0 minimise, 1 restore,
  // 2 close).
  void bar_button(int i) {
    const int x = frame.w - (kBarButton + 4) * (3 - i) - kBorderRight;
    click(frame.x + x + kBarButton / 2, frame.y + kTitle + (kBarHeight - kBarButtonHeight) / 2 + kBarButtonHeight / 2);
  }
  // A command of the frame's menu: Alt and the menu's letter, then the item's letter.
  void menu_command(KeySym menu, KeySym item) {
    keys({XK_Alt_L, menu});
    settle();
    keys({item});
  }

  // Waits up to `ms` for the demo to end; its wait status, or -1 while it still runs.
  int ended_within(int ms) {
    for (int waited = 0; waited <= ms; waited += 50) {
      int status = 0;
      if (::waitpid(process_.pid, &status, WNOHANG) == process_.pid) {
        process_.pid = -1;
        return status;
      }
      ::usleep(50 * 1000);
    }
    return -1;
  }

  Box frame, client;
  std::map<int, Doc> docs;
  std::string active;

private:
  void take(const std::string& line) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "active") {
      std::getline(in >> std::ws, active);
    } else if (word == "doc") {
      int n = 0;
      Doc d;
      in >> n >> d.state >> d.box.x >> d.box.y >> d.box.w >> d.box.h;
      docs[n] = d;
    }
  }

  ::Display* dpy_;
  ChildProcess process_;
  int out_ = -1;
};

gdi::Bitmap screenshot(::Display* dpy, const std::string& name) {
  const int sw = DisplayWidth(dpy, 0), sh = DisplayHeight(dpy, 0);
  XImage* img = XGetImage(dpy, RootWindow(dpy, 0), 0, 0, static_cast<unsigned>(sw), static_cast<unsigned>(sh),
                          AllPlanes, ZPixmap);
  gdi::Bitmap shot(sw, sh);
  if (!img) return shot;
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < sw; ++x) shot.set_pixel(x, y, static_cast<gdi::Pixel>(XGetPixel(img, x, y) & 0xFFFFFF));
  XDestroyImage(img);
  const char* bin = std::getenv("THC_BINARY_DIR");
  gdi::write_png_file(std::string(bin ? bin : ".") + "/" + name, shot);
  return shot;
}

int count_in(const gdi::Bitmap& shot, const Box& b, gdi::Pixel colour) {
  int n = 0;
  for (int y = b.y; y < b.y + b.h; ++y)
    for (int x = b.x; x < b.x + b.w; ++x) n += shot.pixel(x, y) == colour;
  return n;
}

TEST(MdiX11Demo, NoStateOfTheDocumentsShowsTheKeyColourOrAButtonFaceStrip) {
  core::testing::PrivateXvfb xvfb("640x480x24");
  REQUIRE_TOOL("Xvfb");
  ASSERT_TRUE(xvfb.launched());
  REQUIRE_PEER(xvfb.started(), "xvfb (installed, but Xvfb did not start)");
  std::unique_ptr<::Display, int (*)(::Display*)> display(XOpenDisplay(xvfb.display().c_str()), XCloseDisplay);
  ::Display* dpy = display.get();
  ASSERT_NE(dpy, nullptr);
  MdiDemo demo(dpy, xvfb.display());
  ASSERT_TRUE(demo.start()) << "the demo did not show its frame";
  demo.settle([&] { return demo.docs.size() == 2 && !demo.active.empty(); });
  ASSERT_EQ(demo.docs.size(), 2u);

  const gdi::Pixel key = gdi::pixel_from_colorref(0xFF00FF);
  const gdi::Pixel face = gdi::pixel_from_colorref(gdi::GetSysColor(gdi::COLOR_BTNFACE));
  const Box screen{0, 0, 640, 480};
  struct Step {
    const char* state;
    std::function<void()> act;
    std::map<int, std::string> expected;  // documents' states after the step
    std::string active = {};              // the active document after it, when it matters
  };
  const Step steps[] = {
      {"start", [] {}, {{1, "normal"}, {2, "normal"}}, "文档 2"},
      {"doc1_activated",
       [&] {
         const Box& b = demo.docs[1].box;
         demo.click(b.x + 15, b.y + b.h - 15);  // the part that document 2 does not cover
       },
       {{1, "normal"}, {2, "normal"}},
       "文档 1"},
      {"doc1_maximised", [&] { demo.caption_button(1, kMaximiseX); }, {{1, "maximised"}, {2, "normal"}}},
      {"doc1_minimised_from_the_bar", [&] { demo.bar_button(0); }, {{1, "minimised"}, {2, "normal"}}},
      {"doc1_restored_by_a_double_click",
       [&] {
         const Box& b = demo.docs[1].box;
         demo.click(b.x + 50, b.y + 12, 2);
       },
       {{1, "normal"}, {2, "normal"}}},
      {"doc2_maximised", [&] { demo.caption_button(2, kMaximiseX); }, {{1, "normal"}, {2, "maximised"}}},
      {"doc2_closed_by_ctrl_f4",
       [&] {
         demo.keys({XK_Control_L, XK_F4});
       },
       {{1, "maximised"}, {2, "closed"}}},
      {"doc1_restored_from_the_bar", [&] { demo.bar_button(1); }, {{1, "normal"}}},
      {"doc3_made", [&] { demo.menu_command(XK_f, XK_n); }, {{1, "normal"}, {3, "normal"}}},
      {"doc4_made", [&] { demo.menu_command(XK_f, XK_n); }, {{3, "normal"}, {4, "normal"}}},
      {"doc4_maximised", [&] { demo.caption_button(4, kMaximiseX); }, {{1, "normal"}, {3, "normal"}, {4, "maximised"}}},
      {"tiled", [&] { demo.menu_command(XK_w, XK_t); }, {{1, "normal"}, {3, "normal"}, {4, "normal"}}},
      {"doc3_minimised", [&] { demo.caption_button(3, kMinimiseX); }, {{1, "normal"}, {3, "minimised"}, {4, "normal"}}},
      {"doc1_maximised", [&] { demo.caption_button(1, kMaximiseX); }, {{1, "maximised"}, {3, "minimised"}}},
      // The next document is the minimised one: it takes the maximised state over.
      {"doc3_maximised_by_ctrl_f6",
       [&] {
         demo.keys({XK_Control_L, XK_F6});
       },
       {{1, "normal"}, {3, "maximised"}},
       "文档 3"},
      {"cascaded", [&] { demo.menu_command(XK_w, XK_c); }, {{1, "normal"}, {3, "normal"}, {4, "normal"}}},
      {"doc4_closed", [&] { demo.caption_button(4, kCloseX); }, {{1, "normal"}, {3, "normal"}, {4, "closed"}}},
      {"doc1_maximised", [&] { demo.caption_button(1, kMaximiseX); }, {{1, "maximised"}, {3, "normal"}}},
      {"doc1_closed_from_the_bar", [&] { demo.bar_button(2); }, {{1, "closed"}, {3, "maximised"}}},
      {"doc3_minimised_from_the_bar", [&] { demo.bar_button(0); }, {{3, "minimised"}}},
      {"doc3_closed_by_ctrl_f4",
       [&] {
         demo.keys({XK_Control_L, XK_F4});
       },
       {{3, "closed"}}},
  };
  int index = 0;
  for (const Step& step : steps) {
    char name[80];
    std::snprintf(name, sizeof name, "mdi_x11_%02d_%s.png", index++, step.state);
    SCOPED_TRACE(name);
    step.act();
    demo.settle([&] {
      for (const auto& [n, state] : step.expected)
        if (demo.docs[n].state != state) return false;
      return step.active.empty() || demo.active == step.active;
    });
    for (const auto& [n, state] : step.expected) EXPECT_EQ(demo.docs[n].state, state) << "document " << n;
    if (!step.active.empty()) {
      EXPECT_EQ(demo.active, step.active);
    }
    const gdi::Bitmap shot = screenshot(dpy, name);
    EXPECT_EQ(count_in(shot, screen, key), 0) << "pixels of the key colour";
    EXPECT_EQ(count_in(shot, demo.client, face), 0) << "pixels of the button face inside the client";
    // Something is drawn: the frame's title is not the server's empty root.
    EXPECT_NE(shot.pixel(demo.frame.x + demo.frame.w / 2, demo.frame.y + 5), shot.pixel(630, 470));
  }
  EXPECT_EQ(demo.active, "-");
}

// File > 退出 with the documents in each state ends the demo with status 0: no crash and, in the
// sanitizer build, no report of a use after free or a leak while the forms go.
TEST(MdiX11Demo, FileExitEndsTheDemoCleanlyFromEveryStateOfTheDocuments) {
  core::testing::PrivateXvfb xvfb("640x480x24");
  REQUIRE_TOOL("Xvfb");
  ASSERT_TRUE(xvfb.launched());
  REQUIRE_PEER(xvfb.started(), "xvfb (installed, but Xvfb did not start)");
  std::unique_ptr<::Display, int (*)(::Display*)> display(XOpenDisplay(xvfb.display().c_str()), XCloseDisplay);
  ::Display* dpy = display.get();
  ASSERT_NE(dpy, nullptr);
  const struct {
    const char* state;
    int minimise, maximise;  // documents put into that state first (0: none)
    std::map<int, std::string> expected;
  } cases[] = {
      {"normal", 0, 0, {{1, "normal"}, {2, "normal"}}},
      {"doc1_minimised", 1, 0, {{1, "minimised"}, {2, "normal"}}},
      {"doc2_maximised", 0, 2, {{1, "normal"}, {2, "maximised"}}},
      {"doc1_minimised_doc2_maximised", 1, 2, {{1, "minimised"}, {2, "maximised"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    MdiDemo demo(dpy, xvfb.display());
    ASSERT_TRUE(demo.start()) << "the demo did not show its frame";
    demo.settle([&] { return demo.docs.size() == 2 && !demo.active.empty(); });
    if (c.minimise) {
      demo.caption_button(c.minimise, kMinimiseX);
      demo.settle([&] { return demo.docs[c.minimise].state == "minimised"; });
    }
    if (c.maximise) {
      demo.caption_button(c.maximise, kMaximiseX);
      demo.settle([&] { return demo.docs[c.maximise].state == "maximised"; });
    }
    for (const auto& [n, state] : c.expected) EXPECT_EQ(demo.docs[n].state, state) << "document " << n;
    screenshot(dpy, std::string("mdi_x11_exit_from_") + c.state + ".png");
    demo.menu_command(XK_f, XK_x);
    const int status = demo.ended_within(20000);
    ASSERT_NE(status, -1) << "the demo did not end";
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
  }
}

// The caption buttons of a minimised document act on a click as on a normal one: its minimise
// button restores it, its maximise button maximises it, its close button closes it, whether or not
// it is the active document.
TEST(MdiX11Demo, AMinimisedDocumentsCaptionButtonsActOnAClick) {
  core::testing::PrivateXvfb xvfb("640x480x24");
  REQUIRE_TOOL("Xvfb");
  ASSERT_TRUE(xvfb.launched());
  REQUIRE_PEER(xvfb.started(), "xvfb (installed, but Xvfb did not start)");
  std::unique_ptr<::Display, int (*)(::Display*)> display(XOpenDisplay(xvfb.display().c_str()), XCloseDisplay);
  ::Display* dpy = display.get();
  ASSERT_NE(dpy, nullptr);
  const struct {
    const char* what;
    int button;
    bool activate_other;  // document 2 made the active one first
    std::string after;
  } cases[] = {
      {"restored", kMinimiseX, false, "normal"},
      {"maximised", kMaximiseX, false, "maximised"},
      {"closed", kCloseX, false, "closed"},
      {"restored_while_inactive", kMinimiseX, true, "normal"},
      {"closed_while_inactive", kCloseX, true, "closed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MdiDemo demo(dpy, xvfb.display());
    ASSERT_TRUE(demo.start()) << "the demo did not show its frame";
    demo.settle([&] { return demo.docs.size() == 2 && !demo.active.empty(); });
    demo.caption_button(1, kMinimiseX);
    demo.settle([&] { return demo.docs[1].state == "minimised"; });
    ASSERT_EQ(demo.docs[1].state, "minimised");
    if (c.activate_other) {
      const Box& b = demo.docs[2].box;
      demo.click(b.x + b.w / 2, b.y + b.h - 15);
      demo.settle([&] { return demo.active == "文档 2"; });
      ASSERT_EQ(demo.active, "文档 2");
    }
    demo.caption_button(1, c.button);
    demo.settle([&] { return demo.docs[1].state == c.after; });
    EXPECT_EQ(demo.docs[1].state, c.after);
    screenshot(dpy, std::string("mdi_x11_minimised_doc1_") + c.what + ".png");
    EXPECT_EQ(demo.docs[2].state, "normal");
  }
}

}  // namespace
