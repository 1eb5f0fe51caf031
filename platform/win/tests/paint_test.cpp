// Invalidation, paint messages and composition into the backing bitmaps, with a golden snapshot of a
// window with children and a window region.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/gdi/png_file.h"
#include "platform/win/tests/test_support.h"

namespace platform::win::test {
namespace {

using Lines = std::vector<std::string>;

// Each test builds windows, changes them by invalidating, moving, hiding or activating, and then
// lets the painting happen through pump() or UpdateWindow(). Results are read back in two ways: as
// pixels, from one window's backing bitmap or from the composed screen, and as the messages that
// recording procedures leave in the shared trace. The snapshot test also compares the whole
// composed screen with a stored image. Painting is deferred, so a pixel or trace check is only
// meaningful after the queue was pumped or the window updated. Procedures swapped in by a test are
// put back before they are freed.
class Paint : public WinTest {
protected:
  void SetUp() override {
    WinTest::SetUp();
    // The built-in bitmap font keeps captions the same on every machine.
    NONCLIENTMETRICS m;
    // The current metrics are read first, so that only the caption font's name and height differ
    // when the struct is handed back below.
    SystemParametersInfo(SPI_GETNONCLIENTMETRICS, m.cbSize, &m, 0);
    m.lfCaptionFont.lfFaceName = std::string(gdi::kTestFontFace);
    m.lfCaptionFont.lfHeight = 10;
    SystemParametersInfo(0x002A, m.cbSize, &m, 0);
  }
  // A class whose background is a solid colour.
  void solid_class(const char* name, COLORREF c) {
    WNDCLASSEX wc;
    wc.lpszClassName = name;
    wc.lpfnWndProc = recording_proc;
    wc.hbrBackground = gdi::CreateSolidBrush(c);
    // Remembered because the class keeps painting with this brush; TearDown deletes it.
    brushes_.push_back(wc.hbrBackground);
    ASSERT_NE(RegisterClassEx(&wc), 0);
  }
  // The base teardown runs first and the brushes go last, so they still exist while the base class
  // cleans up.
  void TearDown() override {
    WinTest::TearDown();
    for (HBRUSH b : brushes_) gdi::DeleteObject(b);
  }
  // Reads one pixel of a window's own bitmap. The coordinates start at the window's outer corner,
  // not at its client area: with a one-pixel border, client (0, 0) is (1, 1) here. The bitmap
  // pointer is used unchecked, so the window must have a backing bitmap, which a message-only
  // window does not.
  static COLORREF at(HWND top, int x, int y) {
    const gdi::Bitmap* b = GetBackingBitmap(top);
    return gdi::colorref_from_pixel(b->pixel(x, y));
  }
  std::vector<HBRUSH> brushes_;
};

// Red and blue mirror each other, so swapped colour channels would turn one into the other and
// fail the checks.
constexpr COLORREF kRed = gdi::RGB(220, 0, 0), kBlue = gdi::RGB(0, 0, 220), kWhite = gdi::RGB(255, 255, 255);

// A few single pixels are checked first, each for one rule of composition, so that a failure there
// says more than a differing image does.
TEST_F(Paint, SnapshotOfAWindowWithChildrenAndARegion) {
  set_display(make_headless_display(200, 150));
  solid_class("White", kWhite);
  solid_class("Red", kRed);
  solid_class("Blue", kBlue);
  // Created without WS_VISIBLE: both window regions are in place before anything is painted.
  HWND a = CreateWindowEx(0, "White", "Snap", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 20, 15, 160,
                          120, nullptr, nullptr, nullptr, nullptr);
  HWND red = CreateWindowEx(0, "Red", "", WS_CHILD | WS_VISIBLE, 10, 10, 50, 40, a, nullptr, nullptr, nullptr);
  HWND blue = CreateWindowEx(0, "Blue", "", WS_CHILD | WS_VISIBLE, 40, 30, 60, 40, a, nullptr, nullptr, nullptr);
  // A region given to SetWindowRgn belongs to the system afterwards, so neither this ellipse nor
  // the frame's shape is deleted here. The notch is only combined into the shape and stays the
  // test's to delete.
  SetWindowRgn(blue, gdi::CreateEllipticRgn(0, 0, 60, 40), FALSE);
  HRGN shape = gdi::CreateRectRgn(0, 0, 160, 120);
  HRGN notch = gdi::CreateRectRgn(130, 90, 160, 120);
  gdi::CombineRgn(shape, shape, notch, gdi::RGN_DIFF);
  gdi::DeleteObject(notch);
  SetWindowRgn(a, shape, TRUE);
  ShowWindow(a, SW_SHOW);
  UpdateWindow(a);
  pump();

  gdi::Bitmap screen = ComposeScreen(0x3A6EA5);
  const gdi::Pixel bg = 0x3A6EA5;
  // Client origin on the screen: frame 3, caption 19.
  const int cx = 20 + 3, cy = 15 + 3 + 19;
  EXPECT_EQ(screen.pixel(cx + 12, cy + 12), gdi::pixel_from_colorref(kRed));
  EXPECT_EQ(screen.pixel(cx + 70, cy + 50), gdi::pixel_from_colorref(kBlue));    // blue lies over red
  // Client (41, 31) is (1, 1) inside blue, a corner that the ellipse leaves out, and it still lies
  // in red, which spans 10 to 60 across and 10 to 50 down.
  EXPECT_EQ(screen.pixel(cx + 41, cy + 31), gdi::pixel_from_colorref(kRed));     // outside the ellipse
  EXPECT_EQ(screen.pixel(cx + 120, cy + 10), gdi::pixel_from_colorref(kWhite));  // the frame's own client
  // (150, 110) from the window's corner falls in the notch, which spans 130 to 160 across and 90
  // to 120 down.
  EXPECT_EQ(screen.pixel(20 + 150, 15 + 110), bg);                               // cut out by the region
  EXPECT_EQ(screen.pixel(5, 5), bg);
  EXPECT_EQ(screen.pixel(20 + 60, 15 + 8),
            gdi::pixel_from_colorref(GetSysColor(gdi::COLOR_ACTIVECAPTION)));  // active caption
  (void)red;

  const char* bin = std::getenv("THC_BINARY_DIR");
  std::string out = std::string(bin ? bin : ".") + "/win_snapshot.png";
  // Written before the golden file is looked at, so a failed run still leaves an image to compare.
  gdi::write_png_file(out, screen);
  std::string golden = "tests/golden/win_snapshot.png";
  // In update mode the golden file is replaced first, so the comparison below then reads back what
  // was just written. The path is relative: the test depends on the working directory.
  if (std::getenv("THC_UPDATE_GOLDEN")) gdi::write_png_file(golden, screen);
  ASSERT_TRUE(std::filesystem::exists(golden)) << "missing golden file; the rendering is in " << out;
  gdi::Bitmap expected = gdi::read_png_file(golden);
  // The sizes must match before the loop, which reads the expected image at the screen's
  // coordinates.
  ASSERT_EQ(expected.width(), screen.width());
  ASSERT_EQ(expected.height(), screen.height());
  // Counting gives one failure with a total instead of one per pixel. No difference is tolerated.
  int differing = 0;
  for (int y = 0; y < screen.height(); ++y)
    for (int x = 0; x < screen.width(); ++x) differing += expected.pixel(x, y) != screen.pixel(x, y);
  EXPECT_EQ(differing, 0) << "compare " << out << " with " << golden;
}

TEST_F(Paint, InvalidationLeadsToOnePaintWithTheUpdatedArea) {
  HWND a = make("A", WS_POPUP | WS_VISIBLE, 0, 0, 100, 80);
  pump();
  RECT r{10, 10, 20, 30};
  RECT seen{};
  WNDPROC old = reinterpret_cast<WNDPROC>(GetWindowLongPtr(a, GWLP_WNDPROC));
  // Takes over WM_PAINT to catch the update rectangle that BeginPaint reports, and passes the rest
  // on to the recording procedure.
  WNDPROC spy = MakeProcInstance([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_PAINT) {
      PAINTSTRUCT ps;
      BeginPaint(h, &ps);
      seen = ps.rcPaint;
      EndPaint(h, &ps);
      record(h, m, "A");
      return 0;
    }
    return CallWindowProc(old, h, m, w, l);
  });
  SetWindowLongPtr(a, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(spy));
  trace().clear();
  InvalidateRect(a, &r, FALSE);
  RECT more{15, 25, 40, 35};
  InvalidateRect(a, &more, FALSE);
  pump();
  EXPECT_EQ(trace().lines, (Lines{"A:WM_PAINT"}));  // merged, and no erase was asked for
  // The bounding box of both rectangles: left min(10, 15), top min(10, 25), right max(20, 40),
  // bottom max(30, 35).
  EXPECT_EQ(seen, (RECT{10, 10, 40, 35}));
  trace().clear();
  InvalidateRect(a, nullptr, TRUE);
  // Validating the whole window withdraws the pending erase together with the paint, so the pump
  // finds nothing to do.
  ValidateRect(a, nullptr);
  pump();
  EXPECT_EQ(trace().lines, Lines{});
  InvalidateRect(a, nullptr, TRUE);
  UpdateWindow(a);  // paints at once, erasing first
  // The erase is listed first because BeginPaint sends it, while the spy records WM_PAINT only
  // after EndPaint.
  EXPECT_EQ(trace().lines, (Lines{"A:WM_ERASEBKGND", "A:WM_PAINT"}));
  ShowWindow(a, SW_HIDE);
  trace().clear();
  InvalidateRect(a, nullptr, TRUE);
  pump();
  EXPECT_TRUE(trace().lines.empty());  // hidden windows are not painted
  // The window outlives this test body, so it must get its old procedure back before the thunk,
  // which refers to locals, is freed.
  SetWindowLongPtr(a, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
  FreeProcInstance(spy);
}

TEST_F(Paint, ChildrenAreInvalidatedUnlessTheParentClipsThem) {
  for (DWORD clip : {DWORD{0}, DWORD{WS_CLIPCHILDREN}}) {
    HWND a = make("A", WS_POPUP | WS_VISIBLE | clip, 0, 0, 100, 80);
    make("C", WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, a, 1);
    pump();
    trace().clear();
    InvalidateRect(a, nullptr, TRUE);
    pump();
    // With WS_CLIPCHILDREN the invalidation stops at the parent and the child hears nothing.
    Lines expected = clip ? Lines{"A:WM_ERASEBKGND", "A:WM_PAINT"}
                          : Lines{"A:WM_ERASEBKGND", "A:WM_PAINT", "C:WM_ERASEBKGND", "C:WM_PAINT"};
    std::vector<std::string> got;
    for (auto& l : trace().lines)
      if (l.find("PAINT") != std::string::npos || l.find("ERASE") != std::string::npos) got.push_back(l);
    // WM_ERASEBKGND comes from BeginPaint inside WM_PAINT, so it is recorded after it.
    Lines reordered;
    // Swaps each recorded pair: WM_PAINT, WM_ERASEBKGND becomes WM_ERASEBKGND, WM_PAINT. Comparing
    // i + 1 with the size also keeps an empty list from underflowing.
    for (std::size_t i = 0; i + 1 < got.size(); i += 2) {
      reordered.push_back(got[i + 1]);
      reordered.push_back(got[i]);
    }
    EXPECT_EQ(reordered, expected) << clip;
    DestroyWindow(a);
  }
}

TEST_F(Paint, ParentsNeverPaintOverTheirChildrenAndMovesRepaintWhatWasUncovered) {
  solid_class("White", kWhite);
  solid_class("Red", kRed);
  HWND a = CreateWindowEx(0, "White", "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 80, nullptr, nullptr, nullptr, nullptr);
  HWND c = CreateWindowEx(0, "Red", "", WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, a, nullptr, nullptr, nullptr);
  pump();
  EXPECT_EQ(at(a, 15, 15), kRed);
  // The parent fills everything it is given: the child keeps its pixels.
  HDC dc = GetDC(a);
  // The rectangle covers the child too, and the parent lacks WS_CLIPCHILDREN, so the child's
  // protection does not hang on that style.
  RECT all{0, 0, 100, 80};
  HBRUSH green = gdi::CreateSolidBrush(gdi::RGB(0, 200, 0));
  gdi::FillRect(dc, &all, green);
  ReleaseDC(a, dc);
  gdi::DeleteObject(green);
  EXPECT_EQ(at(a, 15, 15), kRed);
  EXPECT_EQ(at(a, 50, 50), gdi::RGB(0, 200, 0));
  // The child goes from (10, 10) to (50, 40), so (15, 15) is uncovered and (55, 45) is newly
  // covered.
  MoveWindow(c, 50, 40, 20, 20, TRUE);
  pump();
  EXPECT_EQ(at(a, 15, 15), kWhite);  // the uncovered area got the parent's background again
  EXPECT_EQ(at(a, 55, 45), kRed);
  // A window DC reaches the frame; a client DC starts at the client area.
  HWND f = make("F", WS_POPUP | WS_BORDER | WS_VISIBLE, 200, 0, 50, 50);
  pump();
  EXPECT_EQ(at(f, 0, 0), GetSysColor(gdi::COLOR_WINDOWFRAME));
  HDC cdc = GetDC(f);
  gdi::SetPixel(cdc, 0, 0, kBlue);
  // Unclipped, this would land on the border pixel at (0, 0) of the bitmap, which is checked
  // below.
  gdi::SetPixel(cdc, -1, -1, kBlue);  // outside the client area: clipped
  ReleaseDC(f, cdc);
  EXPECT_EQ(at(f, 1, 1), kBlue);
  EXPECT_EQ(at(f, 0, 0), GetSysColor(gdi::COLOR_WINDOWFRAME));
}

TEST_F(Paint, EmptyAndOversizedWindowsAreHarmless) {
  HWND e = make("E", WS_POPUP | WS_VISIBLE, 0, 0, 0, 0);
  ASSERT_TRUE(e);
  HDC dc = GetDC(e);
  RECT r{-5, -5, 50, 50};
  // The rectangle reaches past a window of no size on all sides; drawing through its DC must still
  // work.
  gdi::FillRect(dc, &r, gdi::GetSysColorBrush(gdi::COLOR_HIGHLIGHT));
  ReleaseDC(e, dc);
  pump();
  // A size no screen has is cut down instead of allocating without bound.
  EXPECT_TRUE(SetWindowPos(e, nullptr, 0, 0, 2000000000, 3, SWP_NOZORDER | SWP_NOACTIVATE));
  RECT wr;
  GetWindowRect(e, &wr);
  // Only the width is cut, to 16384; the height of 3 stays as asked, and the bitmap follows the
  // cut width.
  EXPECT_EQ(wr, (RECT{0, 0, 16384, 3}));
  EXPECT_EQ(GetBackingBitmap(e)->width(), 16384);
  pump();
}

TEST_F(Paint, FrameIsPaintedActiveAndInactive) {
  HWND a = make("A", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100);
  pump();
  EXPECT_EQ(at(a, 100, 8), GetSysColor(gdi::COLOR_ACTIVECAPTION));
  // Creating a second visible top-level window takes the activation away from A, which has to
  // repaint its caption.
  make("B", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 0, 200, 100);
  pump();
  EXPECT_EQ(at(a, 100, 8), GetSysColor(gdi::COLOR_INACTIVECAPTION));
  // A procedure that answers WM_NCPAINT itself owns the frame: the default one is not drawn.
  WNDPROC old = reinterpret_cast<WNDPROC>(GetWindowLongPtr(a, GWLP_WNDPROC));
  WNDPROC own = MakeProcInstance([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_NCPAINT) {
      HDC dc = GetWindowDC(h);
      RECT r{0, 0, 200, 23};
      HBRUSH b = gdi::CreateSolidBrush(kBlue);
      gdi::FillRect(dc, &r, b);
      gdi::DeleteObject(b);
      ReleaseDC(h, dc);
      return 0;
    }
    // The default handling of WM_NCACTIVATE would draw the standard caption over the blue one when
    // SetActiveWindow runs below.
    if (m == WM_NCACTIVATE) return TRUE;
    return CallWindowProc(old, h, m, w, l);
  });
  SetWindowLongPtr(a, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own));
  // Nothing moves or changes size; SWP_FRAMECHANGED alone makes the frame be painted again, now
  // through the new procedure.
  SetWindowPos(a, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  pump();
  EXPECT_EQ(at(a, 100, 8), kBlue);
  SetActiveWindow(a);
  pump();
  EXPECT_EQ(at(a, 100, 8), kBlue);
  SetWindowLongPtr(a, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
  FreeProcInstance(own);
}

}  // namespace
}  // namespace platform::win::test
