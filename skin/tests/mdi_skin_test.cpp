// Multiple-document windows under the skin: the children are skinned as they are made, their frames
// are drawn in the client with their own regions, a maximised child gives up its frame and lends
// its three buttons to the frame's skinned menu bar, and those buttons act on the active child.
// However a maximised child stops being one, the others get their regions and frames back. The
// frame's hold on its client window takes the client's scroll bars away, keeps the menu bar while
// children are made through the client, and rebuilds the bar from a new frame menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/components/comctrls.h"
#include "platform/components/std_ctrls.h"
#include "platform/gdi/png_file.h"
#include "platform/win/mdi.h"
#include "skin/control_skinner.h"
#include "skin/form_skinner.h"
#include "skin/menu_bar.h"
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
    open_ = new pc::TMenuItem(menu);
    open_->Caption = "Open";
    file->Add(open_);
    save_ = new pc::TMenuItem(menu);
    save_->Caption = "Save";
    file->Add(save_);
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
  // The skin the console ships in place of the synthetic one.
  void use_house_skin() {
    DestroySkinManager();
    delete sd_;
    const char* src = std::getenv("THC_SOURCE_DIR");
    std::ifstream in(std::string(src ? src : "..") + "/assets/skin/thconsole.skin", std::ios::binary);
    const std::vector<std::uint8_t> package{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    sd_ = new TSkinData(nullptr);
    sd_->BeginLoading();
    sd_->SetActive(true);
    sd_->ReadSkinStream(stream_of(package));
    ASSERT_FALSE(sd_->FSkinNotReady);
    sd_->Loaded();
  }
  // The window of a child as the screen shows it.
  gdi::Bitmap window_shot(win::HWND h) {
    const gdi::Bitmap s = screen();
    gdi::RECT wr;
    win::GetWindowRect(h, &wr);
    gdi::Bitmap shot(wr.right - wr.left, wr.bottom - wr.top);
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) shot.set_pixel(x, y, s.pixel(wr.left + x, wr.top + y));
    return shot;
  }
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
    // The frame's bar shows the child buttons (the minimise one first) only while a child is maximised.
    const int bar_y = kTitle + (SkinManager()->FindForm(frame_->Handle())->FMenuBarHeight - kButtonSize) / 2 + 8;
    const gdi::Pixel button =
        window_pixel(s, frame_->Handle(), (fr.right - fr.left) - (kButtonSize + 4) * 3 - kRight + 8, bar_y);
    if (any_maximised) EXPECT_EQ(button, px(frame_colour(kTagMdi, 1)));
    else EXPECT_EQ(button, window_pixel(s, frame_->Handle(), kLeft + 1, bar_y)) << "the bar's own colour";
    int keyed = 0;
    for (int y = fr.top; y < fr.bottom; ++y)
      for (int x = fr.left; x < fr.right; ++x) keyed += s.pixel(x, y) == px(0xFF00FF);
    EXPECT_EQ(keyed, 0) << "pixels of the key colour on the screen";
  }
  // The captions of the frame's skinned menu bar.
  std::vector<std::u16string> bar_captions() {
    std::vector<std::u16string> out;
    for (const auto& b : SkinManager()->FindForm(frame_->Handle())->FMenuBar->MenuButtons) out.push_back(b->Caption);
    return out;
  }
  pc::TForm* frame_ = nullptr;
  pc::TMenuItem *open_ = nullptr, *save_ = nullptr;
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

// A minimised document's title strip, under the skin the console ships (whose title text keeps clear
// of three buttons of a whole title bar), shows as much of its title as fits before its buttons: a
// short title whole, a long one cut short with an ellipsis that reaches to the buttons.
TEST_F(MdiSkin, AMinimisedChildShowsAsMuchOfItsTitleAsFits) {
  ASSERT_NO_FATAL_FAILURE(use_house_skin());
  const struct {
    const char* title;
    bool fills;  // as wide as the room before the buttons, or wider (then cut short)
  } cases[] = {{"Doc", false}, {"文档 3", true}, {"A document whose title is far longer than the strip", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    pc::TForm* d = child(c.title, 10, 10);
    win::ShowWindow(d->Handle(), win::SW_MINIMIZE);
    pump();
    ASSERT_TRUE(win::IsIconic(d->Handle()));
    TFormSkinner* f = skinner(d);
    ASSERT_NE(f, nullptr);
    const gdi::Bitmap s = screen();
    gdi::RECT wr;
    win::GetWindowRect(d->Handle(), &wr);
    const int W = wr.right - wr.left;
    // Where the text may show: between the icon and the leftmost button on the right (whose glyphs
    // may have the text's colour).
    int icon = 0, buttons = W;
    for (const auto& b : f->FCaptionButtons) {
      const gdi::RECT& r = b->BoundsRect;
      if (r.right <= r.left) continue;
      if (b->SkinObject->Align == 1) buttons = std::min(buttons, static_cast<int>(r.left));
      else icon = std::max(icon, static_cast<int>(r.right));
    }
    ASSERT_LT(buttons, W) << "no button on the strip";
    const gdi::Pixel text = px(gdi::resolve_color(sd_->FColours[f->FActive ? 1 : 2]));
    int first = W, last = -1;
    for (int y = 0; y < f->FTitleHeight; ++y)
      for (int x = icon; x < buttons; ++x)
        if (window_pixel(s, d->Handle(), x, y) == text) first = std::min(first, x), last = std::max(last, x);
    ASSERT_GE(last, 0) << "no title shows";
    if (c.fills) {
      // More than an ellipsis: the title's first letters, up to the buttons.
      EXPECT_GT(last - first, 24) << "only an ellipsis shows";
      EXPECT_GT(last, buttons - 16) << "the title does not reach the buttons";
    } else {
      EXPECT_LT(last, buttons - 16) << "a short title takes no more room than its letters";
    }
    // The strip as the screen shows it, kept for a person to look at.
    gdi::Bitmap strip(W, wr.bottom - wr.top);
    for (int y = 0; y < strip.height(); ++y)
      for (int x = 0; x < W; ++x) strip.set_pixel(x, y, s.pixel(wr.left + x, wr.top + y));
    const char* bin = std::getenv("THC_BINARY_DIR");
    gdi::write_png_file(std::string(bin ? bin : ".") + "/mdi_minimised_title_" + std::to_string(&c - cases) + ".png",
                        strip);
    d->Close();
    pump();
  }
}

// A minimised document is its title strip only: the controls of its client stay hidden, whatever
// part of the strip they would lie under. Its strip shows as that of a document without them.
TEST_F(MdiSkin, AMinimisedChildShowsNoneOfTheControlsOfItsClient) {
  ASSERT_NO_FATAL_FAILURE(use_house_skin());
  const struct {
    const char* what;
    int x, y;  // the button's place in the document's client
  } cases[] = {{"a button under the lower half of the title", 20, 20}, {"a button at the client's corner", 0, 0}};
  const auto minimised = [&](bool with_button, int x, int y) {
    pc::TForm* d = child("文档 1", 10, 10);
    if (with_button) {
      auto* button = new pc::TButton(d);
      button->SetParent(d);
      button->SetCaption("确定");
      button->SetBounds(x, y, 80, 26);
      pump();
    }
    win::ShowWindow(d->Handle(), win::SW_MINIMIZE);
    pump();
    EXPECT_TRUE(win::IsIconic(d->Handle()));
    gdi::Bitmap shot = window_shot(d->Handle());
    d->Close();
    pump();
    return shot;
  };
  const gdi::Bitmap bare = minimised(false, 0, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const gdi::Bitmap shot = minimised(true, c.x, c.y);
    ASSERT_EQ(shot.width(), bare.width());
    ASSERT_EQ(shot.height(), bare.height());
    int differ = 0, first_row = -1;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        if (shot.pixel(x, y) != bare.pixel(x, y)) {
          ++differ;
          if (first_row < 0) first_row = y;
        }
    EXPECT_EQ(differ, 0) << "pixels of the strip differ from a document's without the button, from row " << first_row;
    const char* bin = std::getenv("THC_BINARY_DIR");
    gdi::write_png_file(
        std::string(bin ? bin : ".") + "/mdi_minimised_with_button_" + std::to_string(&c - cases) + ".png", shot);
  }
}

TEST_F(MdiSkin, AMaximisedChildLendsItsButtonsToTheSkinnedMenuBar) {
  child("A", 10, 10);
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
  gdi::DeleteObject(rgn);
}

TEST_F(MdiSkin, TheMenuBarButtonsMinimiseRestoreAndCloseTheActiveChild) {
  const win::HWND client = frame_->ClientHandle();
  TFormSkinner* fs = SkinManager()->FindForm(frame_->Handle());
  ASSERT_NE(fs, nullptr);
  // The three MDI buttons, and the same objects under the actions of a skin's own buttons.
  std::vector<TDataSkinSysButton*> objects;
  for (const auto& b : fs->FCaptionButtons)
    if (b->SkinObject->Visibility == 100) objects.push_back(b->SkinObject);
  ASSERT_EQ(objects.size(), 3u);
  enum class End { kMinimised, kRestored, kClosed };
  const struct {
    int action;
    int button;  // 0 minimise, 1 restore, 2 close
    End end;
  } cases[] = {{7, 0, End::kMinimised},  {8, 1, End::kRestored},  {9, 2, End::kClosed},
               {60, 0, End::kMinimised}, {61, 1, End::kRestored}, {62, 2, End::kClosed}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    pc::TForm* a = child("A", 10, 10);
    pc::TForm* b = child("B", 120, 80);
    win::SendMessage(client, win::WM_MDIMAXIMIZE, reinterpret_cast<win::WPARAM>(b->Handle()), 0);
    pump();
    screen();
    objects[static_cast<std::size_t>(c.button)]->Action = c.action;
    gdi::RECT fr;
    win::GetWindowRect(frame_->Handle(), &fr);
    click_at(frame_->Handle(), (fr.right - fr.left) - (kButtonSize + 4) * (3 - c.button) - kRight + 8,
             kTitle + (fs->FMenuBarHeight - kButtonSize) / 2 + 8);
    pump();
    objects[static_cast<std::size_t>(c.button)]->Action = 7 + c.button;
    const bool open = b->HandleAllocated() && win::IsWindow(b->Handle());
    EXPECT_EQ(open, c.end != End::kClosed);
    if (open) {
      EXPECT_EQ(win::IsIconic(b->Handle()) != 0, c.end == End::kMinimised);
      EXPECT_FALSE(win::IsZoomed(b->Handle()));
      EXPECT_FALSE(SkinManager()->FMDIMaximised);
    }
    EXPECT_TRUE(win::IsWindow(a->Handle())) << "only the active child";
    delete a;
    delete b;
    pump();
  }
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
      {"cascaded", false, false,
       [client](pc::TForm*, pc::TForm*) { win::SendMessage(client, win::WM_MDICASCADE, 0, 0); }},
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

TEST_F(MdiSkin, TheClientLosesItsScrollBarStylesUnlessTheSkinKeepsThem) {
  const win::HWND client = frame_->ClientHandle();
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    if (keep) sd_->Options |= SetOf(xoMDIScrollbar);
    else sd_->Options &= static_cast<TSkinOptions>(~SetOf(xoMDIScrollbar));
    const auto style = win::GetWindowLong(client, win::GWL_STYLE);
    win::SetWindowLong(client, win::GWL_STYLE, style | static_cast<win::LONG>(win::WS_VSCROLL | win::WS_HSCROLL));
    win::SetWindowPos(
        client, nullptr, 0, 0, 0, 0,
        win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE | win::SWP_FRAMECHANGED);
    const auto now = static_cast<win::DWORD>(win::GetWindowLong(client, win::GWL_STYLE));
    EXPECT_EQ((now & win::WS_VSCROLL) != 0, keep);
    EXPECT_EQ((now & win::WS_HSCROLL) != 0, keep);
  }
}

// A child's frame that cannot be painted (a child wider than any picture can be) is left as it is,
// and the failure is named once: the window's class and the painter's message.
TEST_F(MdiSkin, AFrameThatCannotBePaintedIsNamedOnce) {
  std::vector<std::string> lines;
  const TPaintFailureReport previous = SetPaintFailureReport([&](const std::string& l) { lines.push_back(l); });
  pc::TForm* wide = child("Wide", 10, 10);
  // Borders that cut nothing: the region stays a rectangle, and only the painter meets the width.
  for (auto& border : sd_->FBorders)
    if (border) border->Trans = 0;
  wide->SetBounds(0, 0, 40000, 150);
  pump();
  TFormSkinner* f = skinner(wide);
  ASSERT_NE(f, nullptr);
  for (int i = 0; i < 2; ++i) EXPECT_NO_THROW(f->PaintNonClient(nullptr));
  SetPaintFailureReport(previous);
  EXPECT_EQ(lines, std::vector<std::string>{"skin: window of class TForm could not be painted: bitmap size " +
                                            std::to_string(40000 - kLeft - kRight) + "x" + std::to_string(kBottom) +
                                            " is beyond the allowed limits"});
}

TEST_F(MdiSkin, ChildrenMadeThroughTheClientHoldTheBarUntilTheLastOneGoes) {
  const win::HWND client = frame_->ClientHandle();
  ASSERT_TRUE(sd_->MenuUpdate);
  const win::HWND one = win::CreateMDIWindow("SkinRec", "One", 0, 10, 10, 200, 150, client, nullptr, 0);
  const win::HWND two = win::CreateMDIWindow("SkinRec", "Two", 0, 40, 40, 200, 150, client, nullptr, 0);
  pump();
  ASSERT_NE(SkinManager()->FindForm(one), nullptr);
  EXPECT_FALSE(sd_->MenuUpdate) << "the bar is not rebuilt while children are made";
  // The frame's menu changes while the children are open; the bar follows it once the last one
  // has gone, and the frame is without its own menu again.
  const win::HMENU other = win::CreateMenu();
  win::AppendMenu(other, win::MF_STRING, 501, "Other");
  win::AppendMenu(other, win::MF_STRING, 502, "Menu");
  win::SetMenu(frame_->Handle(), other);
  win::SendMessage(client, win::WM_MDIMAXIMIZE, reinterpret_cast<win::WPARAM>(two), 0);
  win::SendMessage(client, win::WM_MDIDESTROY, reinterpret_cast<win::WPARAM>(two), 0);
  pump();
  EXPECT_FALSE(sd_->MenuUpdate);
  EXPECT_EQ(bar_captions(), std::vector<std::u16string>{u"File"});
  EXPECT_TRUE(SkinManager()->FMDIMaximised) << "the other child took the maximised state over";
  win::SendMessage(client, win::WM_MDIDESTROY, reinterpret_cast<win::WPARAM>(one), 0);
  pump();
  EXPECT_TRUE(sd_->MenuUpdate);
  EXPECT_FALSE(SkinManager()->FMDIMaximised);
  EXPECT_EQ(bar_captions(), (std::vector<std::u16string>{u"Other", u"Menu"}));
  EXPECT_EQ(win::GetMenu(frame_->Handle()), nullptr);
  win::DestroyMenu(other);
}

TEST_F(MdiSkin, ANewFrameMenuThroughTheClientIsRebuiltFromItsHandle) {
  const win::HWND client = frame_->ClientHandle();
  // An item with text keeps it, even where an item of the form's menu has its command; an item
  // without text takes the caption of the form's item.
  const win::HMENU fresh = win::CreateMenu();
  const win::HMENU drop = win::CreatePopupMenu();
  win::AppendMenu(drop, win::MF_STRING, 601, "Inside");
  win::AppendMenu(fresh, win::MF_POPUP, reinterpret_cast<std::uintptr_t>(drop), "Fresh");
  win::AppendMenu(fresh, win::MF_STRING, static_cast<std::uintptr_t>(save_->Command()), "Text");
  win::AppendMenu(fresh, win::MF_STRING, static_cast<std::uintptr_t>(open_->Command()), "");
  win::SendMessage(client, win::WM_MDISETMENU, reinterpret_cast<win::WPARAM>(fresh), 0);
  ASSERT_EQ(bar_captions(), (std::vector<std::u16string>{u"Fresh", u"Text", u"Open"}));
  EXPECT_EQ(win::GetMenu(frame_->Handle()), nullptr);
  const auto& items = SkinManager()->FindForm(frame_->Handle())->FMenuBar->MenuButtons;
  EXPECT_EQ(items[0]->SubMenu, drop);
  EXPECT_EQ(items[1]->MenuItem, nullptr);
  EXPECT_EQ(items[2]->MenuItem, open_);
  // Laid out at once, before the frame is painted again.
  EXPECT_EQ(items[0]->BoundsRect.left, kLeft + 6);
  EXPECT_EQ(items[1]->BoundsRect.left, items[0]->BoundsRect.right);
  // A frame skinned without a menu bar does not take the menu either.
  pc::TForm plain(&pc::Application());
  plain.FormStyle = pc::TFormStyle::fsMDIForm;
  plain.SetBounds(40, 40, 300, 200);
  show(plain.Handle());
  ASSERT_NE(SkinManager()->FindForm(plain.Handle()), nullptr);
  win::SendMessage(plain.ClientHandle(), win::WM_MDISETMENU, reinterpret_cast<win::WPARAM>(fresh), 0);
  EXPECT_EQ(win::GetMenu(plain.Handle()), nullptr);
  win::DestroyMenu(fresh);
}

TEST_F(MdiSkin, TheClientRedrawsTheWholeFrameOnRequest) {
  pc::TForm* a = child("A", 10, 10);
  screen();
  // Something painted over the frame's title and the child's is gone after the request.
  for (win::HWND h : {frame_->Handle(), a->Handle()}) {
    gdi::HDC dc = win::GetWindowDC(h);
    const gdi::RECT r{0, 0, 200, kTitle};
    gdi::HBRUSH black = gdi::CreateSolidBrush(0);
    gdi::FillRect(dc, &r, black);
    gdi::DeleteObject(black);
    win::ReleaseDC(h, dc);
  }
  EXPECT_EQ(window_pixel(win::ComposeScreen(), a->Handle(), 100, 2), 0u);
  win::SendMessage(frame_->ClientHandle(), kMsgRedrawMDIFrame, 0, 0);
  const gdi::Bitmap s = win::ComposeScreen();
  EXPECT_EQ(window_pixel(s, frame_->Handle(), 150, 2), px(frame_colour(kTagTop, 1)));
  EXPECT_EQ(window_pixel(s, a->Handle(), 100, 2), px(frame_colour(kTagTop, 1)));
  delete a;
}

}  // namespace
}  // namespace skin::test
