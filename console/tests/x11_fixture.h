// A window test whose windows live on a private Xvfb server, with a second connection (peer_) that
// types and clicks through the XTEST extension as a user does. Include it last: the X headers
// define macros that clash with other headers.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/testing/private_xvfb.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/png_file.h"
#include "platform/win/display.h"
#include "core/testing/x11_input.h"
#include "core/testing/require_tool.h"
#undef Status

namespace console::test {

template <class Base>
class OnX11 : public Base {
protected:
  void SetUp() override {
    Base::SetUp();
    REQUIRE_TOOL("Xvfb");
    ASSERT_TRUE(server_.launched());
    REQUIRE_PEER(server_.started(), "xvfb (installed, but Xvfb did not start)");
    auto d = platform::win::make_x11_display(server_.display().c_str());
    ASSERT_NE(d, nullptr);
    platform::win::set_display(std::move(d));
    peer_ = XOpenDisplay(server_.display().c_str());
    ASSERT_NE(peer_, nullptr);
    int ev = 0, err = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(peer_, &ev, &err, &major, &minor)) << "the server has no XTEST";
  }
  void TearDown() override {
    Base::TearDown();
    if (peer_) XCloseDisplay(peer_);
  }

  // What the server shows of the screen rectangle, written to console_panels/`File`.png in the build
  // folder, kept among the test's pictures.
  void WritePicture(int X, int Y, int W, int H, const std::string& File) {
    XImage* img = XGetImage(peer_, DefaultRootWindow(peer_), X, Y, static_cast<unsigned>(W), static_cast<unsigned>(H),
                            AllPlanes, ZPixmap);
    ASSERT_NE(img, nullptr);
    platform::gdi::Bitmap shot(W, H);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        shot.set_pixel(x, y, static_cast<platform::gdi::Pixel>(XGetPixel(img, x, y) & 0xFFFFFF));
    XDestroyImage(img);
    const char* bin = std::getenv("THC_BINARY_DIR");
    const std::filesystem::path dir = std::filesystem::path(bin ? bin : this->old_dir_) / "console_panels";
    std::filesystem::create_directories(dir);
    platform::gdi::write_png_file((dir / (File + ".png")).string(), shot);
  }

  core::testing::PrivateXvfb server_{"1024x768x24"};
  ::Display* peer_ = nullptr;
};

}  // namespace console::test
