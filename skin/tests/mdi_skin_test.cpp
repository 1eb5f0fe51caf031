// Multiple-document windows under the skin: the children are skinned as they are made, their frames
// are drawn in the client with their own regions, a maximised child gives up its frame and lends
// its three buttons to the frame's skinned menu bar, and those buttons act on the active child.
#include <gtest/gtest.h>

#include "platform/components/comctrls.h"
#include "platform/win/mdi.h"
#include "skin/form_skinner.h"
#include "skin/tests/skin_fixture.h"

namespace skin::test {
namespace {

class MdiSkin : public SkinTest {
protected:
  void SetUp() override {
    SkinTest::SetUp();
    start_skin();
    frame_ = new pc::TForm(&pc::Application());
    frame_->FormStyle = pc::TFormStyle::fsMDIForm;
    frame_->SetBounds(10, 10, 600, 440);
    auto* menu = new pc::TMainMenu(frame_);
    auto* file = new pc::TMenuItem(menu);
    file->Caption = "File";
    auto* open = new pc::TMenuItem(menu);
    open->Caption = "Open";
    file->Add(open);
    menu->Items().Add(file);
    frame_->SetMenu(menu);
    show(frame_->Handle());
  }
  void TearDown() override {
    delete frame_;
    frame_ = nullptr;
    SkinTest::TearDown();
  }
  pc::TForm* child(const char* caption, int x, int y) {
    auto* f = new pc::TForm(frame_);
    f->FormStyle = pc::TFormStyle::fsMDIChild;
    f->SetCaption(caption);
    f->SetBounds(x, y, 200, 150);
    f->OnClose = [](pc::TObject*, pc::TCloseAction& a) { a = pc::TCloseAction::caFree; };
    f->Show();
    pump();
    return f;
  }
  TFormSkinner* skinner(pc::TForm* f) { return SkinManager()->FindForm(f->Handle()); }
  gdi::Bitmap screen() {
    win::UpdateWindow(frame_->Handle());
    pump();
    return win::ComposeScreen();
  }
  // A window-coordinate point of a child as the screen shows it.
  static gdi::Pixel window_pixel(const gdi::Bitmap& s, win::HWND h, int x, int y) {
    gdi::RECT r;
    win::GetWindowRect(h, &r);
    return s.pixel(r.left + x, r.top + y);
  }
  pc::TForm* frame_ = nullptr;
};

TEST_F(MdiSkin, ChildrenAreSkinnedWhenMadeAndFramedInTheClient) {
  TFormSkinner* fs = SkinManager()->FindForm(frame_->Handle());
  ASSERT_NE(fs, nullptr);
  EXPECT_EQ(fs->FMDIKind, 1);
  EXPECT_EQ(SkinManager()->FMDIClient, frame_->ClientHandle());
  pc::TForm* a = child("A", 10, 10);
  pc::TForm* b = child("B", 120, 80);
  ASSERT_NE(skinner(a), nullptr);
  ASSERT_NE(skinner(b), nullptr);
  EXPECT_EQ(skinner(a)->FMDIKind, 2);
  EXPECT_EQ(skinner(a)->FSkinState, 1u);
  // The skin's borders replace the system frame; the client keeps the form's client size.
  gdi::RECT wr, cr;
  win::GetWindowRect(b->Handle(), &wr);
  win::GetClientRect(b->Handle(), &cr);
  EXPECT_EQ((wr.right - wr.left) - cr.right, kLeft + kRight);
  EXPECT_EQ((wr.bottom - wr.top) - cr.bottom, kTitle + kBottom);
  // The rounded corner of the borders is cut out of each child's region.
  win::HRGN rgn = gdi::CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(win::GetWindowRgn(b->Handle(), rgn), gdi::ERROR);
  EXPECT_FALSE(gdi::PtInRegion(rgn, 0, 0));
  EXPECT_TRUE(gdi::PtInRegion(rgn, kLeft + 1, 1));
  const gdi::Bitmap s = screen();
  // B is active (frame 1 of its title and borders), A inactive (frame 2) where B does not cover it.
  EXPECT_EQ(window_pixel(s, b->Handle(), 1, kTitle + 10), px(frame_colour(kTagLeft, 1)));
  EXPECT_EQ(window_pixel(s, b->Handle(), 100, 2), px(frame_colour(kTagTop, 1)));
  EXPECT_EQ(window_pixel(s, a->Handle(), 1, kTitle + 10), px(frame_colour(kTagLeft, 2)));
  EXPECT_EQ(window_pixel(s, a->Handle(), 60, 2), px(frame_colour(kTagTop, 2)));
  gdi::DeleteObject(rgn);
}

TEST_F(MdiSkin, AMaximisedChildLendsItsButtonsToTheSkinnedMenuBar) {
  pc::TForm* a = child("A", 10, 10);
  pc::TForm* b = child("B", 120, 80);
  const win::HWND client = frame_->ClientHandle();
  win::SendMessage(client, win::WM_MDIMAXIMIZE, reinterpret_cast<win::WPARAM>(b->Handle()), 0);
  pump();
  EXPECT_TRUE(SkinManager()->FMDIMaximised);
  EXPECT_EQ(skinner(b)->FShowState, 1);
  win::HRGN rgn = gdi::CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(win::GetWindowRgn(b->Handle(), rgn), gdi::ERROR) << "a maximised child keeps no region";
  // The three buttons sit in the frame's bar at W - Xcoord - R, Xcoord (w + 4) * (3 - i).
  TFormSkinner* fs = SkinManager()->FindForm(frame_->Handle());
  ASSERT_NE(fs, nullptr);
  const gdi::Bitmap s = screen();
  gdi::RECT fr;
  win::GetWindowRect(frame_->Handle(), &fr);
  const int W = fr.right - fr.left;
  for (int i = 0; i < 3; ++i) {
    const int x = W - (kButtonSize + 4) * (3 - i) - kRight;
    const int y = kTitle + (fs->FMenuBarHeight - kButtonSize) / 2;
    EXPECT_EQ(window_pixel(s, frame_->Handle(), x + 8, y + 8), px(frame_colour(kTagMdi, 4 * i + 1))) << "button " << i;
  }
  // The restore button (the second) restores the active child; the regions come back.
  auto click_button = [&](int i) {
    const int x = W - (kButtonSize + 4) * (3 - i) - kRight + 8;
    const int y = kTitle + (fs->FMenuBarHeight - kButtonSize) / 2 + 8;
    gdi::POINT p{fr.left + x, fr.top + y};
    win::inject_mouse_move(p);
    win::inject_mouse_button(p, win::MouseButton::kLeft, true);
    win::inject_mouse_button(p, win::MouseButton::kLeft, false);
    pump();
  };
  click_button(1);
  EXPECT_FALSE(win::IsZoomed(b->Handle()));
  EXPECT_FALSE(SkinManager()->FMDIMaximised);
  EXPECT_NE(win::GetWindowRgn(b->Handle(), rgn), gdi::ERROR);
  // Maximised again, the close button closes the active child only.
  win::SendMessage(client, win::WM_MDIMAXIMIZE, reinterpret_cast<win::WPARAM>(b->Handle()), 0);
  pump();
  win::UpdateWindow(frame_->Handle());
  click_button(2);
  EXPECT_FALSE(b->HandleAllocated() && win::IsWindow(b->Handle()));
  EXPECT_TRUE(win::IsWindow(a->Handle()));
  // Tiling ends the maximised state.
  win::SendMessage(client, win::WM_MDITILE, win::MDITILE_VERTICAL, 0);
  pump();
  EXPECT_FALSE(SkinManager()->FMDIMaximised);
  EXPECT_FALSE(win::IsZoomed(a->Handle()));
  gdi::DeleteObject(rgn);
}

}  // namespace
}  // namespace skin::test
