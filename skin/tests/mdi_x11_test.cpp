// The MDI demo on a private Xvfb server: a skinned frame with two skinned documents. A click with
// real X input into the document behind makes it the active one; the screenshot is kept in the
// build folder for a person to look at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "core/testing/private_xvfb.h"
#include "core/testing/require_tool.h"
#include "platform/gdi/png_file.h"

// Last: the X headers define macros that clash with other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

using core::testing::ChildProcess;
using core::testing::ReadLineWithin;

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
};

platform::gdi::Bitmap screenshot(::Display* dpy, const char* name) {
  const int sw = DisplayWidth(dpy, 0), sh = DisplayHeight(dpy, 0);
  XImage* img = XGetImage(dpy, RootWindow(dpy, 0), 0, 0, static_cast<unsigned>(sw), static_cast<unsigned>(sh), AllPlanes,
                          ZPixmap);
  platform::gdi::Bitmap shot(sw, sh);
  if (!img) return shot;
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < sw; ++x) shot.set_pixel(x, y, static_cast<platform::gdi::Pixel>(XGetPixel(img, x, y) & 0xFFFFFF));
  XDestroyImage(img);
  const char* bin = std::getenv("THC_BINARY_DIR");
  platform::gdi::write_png_file(std::string(bin ? bin : ".") + "/" + name, shot);
  return shot;
}

TEST(MdiX11Demo, ASkinnedFrameWithTwoDocumentsAnswersAClickIntoTheDocumentBehind) {
  core::testing::PrivateXvfb xvfb("640x480x24");
  REQUIRE_TOOL("Xvfb");
  ASSERT_TRUE(xvfb.launched());
  REQUIRE_PEER(xvfb.started(), "xvfb (installed, but Xvfb did not start)");
  ::Display* dpy = XOpenDisplay(xvfb.display().c_str());
  ASSERT_NE(dpy, nullptr);

  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ChildProcess demo;
  demo.pid = ::fork();
  if (demo.pid == 0) {
    ::close(pipe_fds[0]);
    ::dup2(pipe_fds[1], 1);
    ::setenv("DISPLAY", xvfb.display().c_str(), 1);
    ::execl(THC_MDI_DEMO, "thc_mdi_demo", "60", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  const int out = pipe_fds[0];
  auto next_line = [&] {
    std::string l;
    return ReadLineWithin(out, &l, 20000) ? l : std::string();
  };
  std::istringstream ready(next_line());
  std::string word;
  Box frame;
  int cx = 0, cy = 0;
  ready >> word >> frame.x >> frame.y >> frame.w >> frame.h >> cx >> cy;
  ASSERT_EQ(word, "ready") << "the demo did not show its frame";
  Box docs[2];
  for (Box& d : docs) {
    std::istringstream in(next_line());
    int n = 0;
    in >> word >> n >> d.x >> d.y >> d.w >> d.h;
    ASSERT_EQ(word, "child");
  }
  XSync(dpy, False);
  ::usleep(300000);  // the server shows what the demo put up (a bounded settle, not a wait for a result)
  const auto before = screenshot(dpy, "mdi_x11_screenshot.png");
  // The frame and both documents are on the screen, not the server's empty root.
  const platform::gdi::Pixel root = before.pixel(630, 470);
  EXPECT_NE(before.pixel(frame.x + frame.w / 2, frame.y + 5), root);
  EXPECT_NE(before.pixel(docs[0].x + 10, docs[0].y + docs[0].h - 10), root);
  EXPECT_NE(before.pixel(docs[1].x + docs[1].w - 10, docs[1].y + docs[1].h - 10), root);

  // The second document is active; a click into the first one's uncovered part activates it.
  const int px = docs[0].x + 15, py = docs[0].y + docs[0].h - 15;
  ASSERT_LT(px, docs[1].x);
  XTestFakeMotionEvent(dpy, 0, px, py, CurrentTime);
  XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
  XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
  XSync(dpy, False);
  EXPECT_EQ(next_line(), "active 文档 1");
  XCloseDisplay(dpy);
  ::close(out);
}

}  // namespace
