// Multiple-document windows under the skin: the children are skinned as they are made, their frames
// are drawn in the client with their own regions, a maximised child gives up its frame and lends
// its three buttons to the frame's skinned menu bar, and those buttons act on the active child.
// However a maximised child stops being one, the others get their regions and frames back.
#include <gtest/gtest.h>

#include <functional>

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
    // Rounded corners on the title too, so that a minimised child's title shows them.
    start_skin(TSkinData::kDefaultSkinControls, true, true);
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
  static gdi::RECT screen_client(win::HWND h) {
    gdi::RECT r;
    win::GetClientRect(h, &r);
    win::MapWindowPoints(h, nullptr, reinterpret_cast<gdi::POINT*>(&r), 2);
    return r;
  }
  // Presses and releases the left button at a point of a window (window coordinates).
  static void click_at(win::HWND h, int x, int y) {
    gdi::RECT r;
    win::GetWindowRect(h, &r);
    const gdi::POINT p{r.left + x, r.top + y};
    win::inject_mouse_move(p);
    win::inject_mouse_button(p, win::MouseButton::kLeft, true);
    win::inject_mouse_button(p, win::MouseButton::kLeft, false);
  }
  // How every document is drawn: a maximised one fills the client with its own client area (no
  // strip of its frame shows), any other has the skin's frame around its client and a region cut
  // from the borders (a minimised one from its title), and the key colour shows nowhere. The
  // manager knows whether a document is maximised.
  void expect_documents_drawn(const std::vector<pc::TForm*>& docs) {
    const gdi::Bitmap s = screen();
    bool any_maximised = false;
    for (pc::TForm* d : docs) {
      if (!d->HandleAllocated() || !win::IsWindow(d->Handle()) || !win::IsWindowVisible(d->Handle())) continue;
      const win::HWND h = d->Handle();
      SCOPED_TRACE(d->Caption());
      TFormSkinner* f = skinner(d);
      ASSERT_NE(f, nullptr);
      gdi::RECT wr;
      win::GetWindowRect(h, &wr);
      const gdi::RECT cr = screen_client(h);
      win::HRGN rgn = gdi::CreateRectRgn(0, 0, 0, 0);
      const bool has_region = win::GetWindowRgn(h, rgn) != gdi::ERROR;
      if (win::IsZoomed(h)) {
        any_maximised = true;
        EXPECT_EQ(f->FShowState, 1);
        const gdi::RECT area = screen_client(frame_->ClientHandle());
        EXPECT_EQ(cr.left, area.left);
        EXPECT_EQ(cr.top, area.top);
        EXPECT_EQ(cr.right, area.right);
        EXPECT_EQ(cr.bottom, area.bottom);
        EXPECT_EQ(s.pixel((area.left + area.right) / 2, area.top), px(kFace)) << "the client's top row";
      } else if (win::IsIconic(h)) {
        EXPECT_EQ(f->FShowState, 2);
        if (!SkinManager()->FMDIMaximised) {
          EXPECT_TRUE(has_region);
          EXPECT_FALSE(gdi::PtInRegion(rgn, 0, 0));
          EXPECT_FALSE(gdi::PtInRegion(rgn, wr.right - wr.left - 1, 0));
          EXPECT_TRUE(gdi::PtInRegion(rgn, kCorner, 1));
        }
      } else {
        EXPECT_EQ(f->FShowState, 0);
        EXPECT_EQ(cr.left - wr.left, kLeft);
        EXPECT_EQ(cr.top - wr.top, kTitle + f->FMenuBarHeight);
        EXPECT_EQ(wr.right - cr.right, kRight);
        EXPECT_EQ(wr.bottom - cr.bottom, kBottom);
        if (!SkinManager()->FMDIMaximised) {
          EXPECT_TRUE(has_region);
          EXPECT_FALSE(gdi::PtInRegion(rgn, 0, 0));
        }
      }
      gdi::DeleteObject(rgn);
    }
    EXPECT_EQ(SkinManager()->FMDIMaximised, any_maximised);
    gdi::RECT fr;
    win::GetWindowRect(frame_->Handle(), &fr);
    int keyed = 0;
    for (int y = fr.top; y < fr.bottom; ++y)
      for (int x = fr.left; x < fr.right; ++x) keyed += s.pixel(x, y) == px(0xFF00FF);
    EXPECT_EQ(keyed, 0) << "pixels of the key colour on the screen";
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
  EXPECT_TRUE(gdi::PtInRegion(rgn, kLeft + kCorner, 1));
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


TEST_F(MdiSkin, AMaximisedChildShowsItsClientAndNoStripOfItsFrame) {
  const win::HWND client = frame_->ClientHandle();
  struct Way {
    const char* what;
    bool from_minimised;
    std::function<void(win::HWND)> maximise;
  };
  const Way ways[] = {
      {"its maximise button", false,
       [](win::HWND d) {
         gdi::RECT r;
         win::GetWindowRect(d, &r);
         click_at(d, (r.right - r.left) - kMaxX + 8, kButtonTop + 8);
       }},
      {"WM_MDIMAXIMIZE", false,
       [client](win::HWND d) { win::SendMessage(client, win::WM_MDIMAXIMIZE, reinterpret_cast<win::WPARAM>(d), 0); }},
      {"SC_MAXIMIZE", false, [](win::HWND d) { win::SendMessage(d, win::WM_SYSCOMMAND, win::SC_MAXIMIZE, 0); }},
      {"WM_MDIMAXIMIZE of a minimised one", true,
       [client](win::HWND d) { win::SendMessage(client, win::WM_MDIMAXIMIZE, reinterpret_cast<win::WPARAM>(d), 0); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    pc::TForm* a = child("A", 10, 10);
    pc::TForm* b = child("B", 120, 80);
    if (way.from_minimised) win::ShowWindow(b->Handle(), win::SW_MINIMIZE);
    pump();
    way.maximise(b->Handle());
    pump();
    ASSERT_TRUE(win::IsZoomed(b->Handle()));
    expect_documents_drawn({a, b});
    delete a;
    delete b;
    pump();
  }
}

TEST_F(MdiSkin, TheOtherChildrenGetTheirRegionsBackHoweverAMaximisedChildStopsBeingOne) {
  const win::HWND client = frame_->ClientHandle();
  auto to_client = [client](win::UINT msg, pc::TForm* d) {
    win::SendMessage(client, msg, reinterpret_cast<win::WPARAM>(d->Handle()), 0);
  };
  auto command = [](pc::TForm* d, win::UINT sc) { win::SendMessage(d->Handle(), win::WM_SYSCOMMAND, sc, 0); };
  // D minimised, A and C normal, B maximised and active (or B alone); the way ends B's maximised
  // state.
  struct Way {
    const char* what;
    bool alone, frees_b;
    std::function<void(pc::TForm* a, pc::TForm* b)> end;
  };
  const Way ways[] = {
      {"restored (SC_RESTORE)", false, false, [&](pc::TForm*, pc::TForm* b) { command(b, win::SC_RESTORE); }},
      {"restored (WM_MDIRESTORE)", false, false, [&](pc::TForm*, pc::TForm* b) { to_client(win::WM_MDIRESTORE, b); }},
      {"minimised (SC_MINIMIZE)", false, false, [&](pc::TForm*, pc::TForm* b) { command(b, win::SC_MINIMIZE); }},
      {"minimised (Ctrl+F4, the form minimises on close)", false, false,
       [](pc::TForm*, pc::TForm* b) {
         b->OnClose = nullptr;
         win::inject_key(win::VK_CONTROL, true);
         win::inject_key(win::VK_F4, true);
         win::inject_key(win::VK_F4, false);
         win::inject_key(win::VK_CONTROL, false);
       }},
      {"closed", false, false, [&](pc::TForm*, pc::TForm* b) { command(b, win::SC_CLOSE); }},
      {"closed, the last one", true, false, [&](pc::TForm*, pc::TForm* b) { command(b, win::SC_CLOSE); }},
      {"destroyed", false, true, [](pc::TForm*, pc::TForm* b) { delete b; }},
      {"destroyed, the last one", true, true, [](pc::TForm*, pc::TForm* b) { delete b; }},
      {"another child activated", false, false, [&](pc::TForm* a, pc::TForm*) { to_client(win::WM_MDIACTIVATE, a); }},
      {"another child maximised", false, false, [&](pc::TForm* a, pc::TForm*) { to_client(win::WM_MDIMAXIMIZE, a); }},
      {"tiled", false, false,
       [client](pc::TForm*, pc::TForm*) { win::SendMessage(client, win::WM_MDITILE, win::MDITILE_VERTICAL, 0); }},
      {"cascaded", false, false, [client](pc::TForm*, pc::TForm*) { win::SendMessage(client, win::WM_MDICASCADE, 0, 0); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    std::vector<pc::TForm*> docs;
    pc::TForm* a = nullptr;
    if (!way.alone) {
      pc::TForm* d = child("D", 300, 200);
      win::ShowWindow(d->Handle(), win::SW_MINIMIZE);
      a = child("A", 10, 10);
      docs = {d, a, child("C", 60, 60)};
    }
    pc::TForm* b = child("B", 120, 80);
    to_client(win::WM_MDIMAXIMIZE, b);
    pump();
    ASSERT_TRUE(SkinManager()->FMDIMaximised);
    way.end(a, b);
    pump();
    if (!way.frees_b) docs.push_back(b);
    expect_documents_drawn(docs);
    // Made normal again, every child has its frame and region.
    win::SendMessage(client, win::WM_MDICASCADE, 0, 0);
    for (pc::TForm* x : docs)
      if (x->HandleAllocated() && win::IsIconic(x->Handle())) win::ShowWindow(x->Handle(), win::SW_RESTORE);
    pump();
    expect_documents_drawn(docs);
    for (pc::TForm* x : docs) delete x;
    pump();
  }
}

}  // namespace
}  // namespace skin::test
