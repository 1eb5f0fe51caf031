// Button-style tabs, pages, bare dialogs, size grips and page controls that take tab pictures: the
// frames, colours and pictures each shows, probed on the screen.
#include <gtest/gtest.h>

#include "platform/components/comctrls.h"
#include "platform/components/graphics.h"
#include "platform/components/std_ctrls.h"
#include "platform/win/controls.h"
#include "skin/page_skinners.h"
#include "skin/tests/skinned_form.h"
#include "skin/value_skinners.h"

namespace skin::test {
namespace {

// Draws page controls, tab sheets and bare windows with a test skin and checks the result by
// reading single pixels or counting pixels of one colour. A test sets up its controls and, where
// the case calls for it, changes the skin's data before the form is shown, since showing it is
// what attaches the skinners. It then takes a picture of the screen and compares it with colours
// computed from the skin's test pictures. All tests work on the skin data in sd_, so a change made
// for one case stays in force for the later cases of the same test.
constexpr int kTabsTag = 3;

// Any [Tabs] picture: page controls are skinned only with one.
void use_tabs(TSkinData* sd) {
  // The strip is made with 5 as its last argument and Frame is 5 as well; the two have to agree
  // for a frame number to pick the right part of the picture. Frame 1 is later expected on a
  // normal tab and frame 2 on the active one.
  auto tabs = std::make_unique<TDataSkinBorder>("Tabs");
  tabs->Image.Assign(strip_of(kTabsTag, 20, 20, 5));
  tabs->Frame = 5;
  tabs->LeftWidth = tabs->TopHeight = tabs->RightWidth = tabs->BottomHeight = 2;
  sd->FTabs = std::move(tabs);
}

// How many pixels of `area` (client coordinates of w) show `ink`, and the leftmost and rightmost
// columns holding one.
struct Ink {
  // Without a matching pixel lo and hi both stay -1, and hi - lo + 1 then gives 1 instead of 0, so
  // check count before using the width.
  int count = 0, lo = -1, hi = -1;
};
// Goes column by column from the left, so the first hit fixes lo and the last one leaves hi. The
// area's right and bottom are exclusive. Only exact matches count; a pixel blended with the
// background does not.
Ink ink_in(const gdi::Bitmap& screen, win::HWND w, const gdi::RECT& area, gdi::COLORREF ink) {
  Ink out;
  for (int x = area.left; x < area.right; ++x)
    for (int y = area.top; y < area.bottom; ++y)
      if (client_pixel(screen, w, x, y) == px(ink)) {
        ++out.count;
        if (out.lo < 0) out.lo = x;
        out.hi = x;
      }
  return out;
}

class PageSkins : public SkinnedFormTest {
protected:
  // The base class has to run first because it provides sd_; the tabs picture must be in place
  // before a test shows its form.
  void SetUp() override {
    SkinnedFormTest::SetUp();
    use_tabs(sd_);
  }
  pc::TPageControl* pages(int x, int y, int w, pc::TTabStyle style, const std::vector<std::string>& captions) {
    pc::TPageControl* p = add_pages(x, y, w, captions);
    p->SetStyle(style);
    return p;
  }
  static gdi::RECT display_rect(pc::TPageControl* p) {
    gdi::RECT r{0, 0, p->Width(), p->Height()};
    // With 0 as its first parameter the message turns the control's whole rectangle into the
    // display area, in place; r holds the input and the answer.
    win::SendMessage(p->Handle(), win::TCM_ADJUSTRECT, 0, reinterpret_cast<win::LPARAM>(&r));
    return r;
  }
};

TEST_F(PageSkins, ButtonTabsShowTheButtonFramesOfTheirState) {
  const pc::TTabStyle styles[] = {pc::TTabStyle::tsButtons, pc::TTabStyle::tsFlatButtons};
  std::vector<pc::TPageControl*> controls;
  for (const pc::TTabStyle style : styles) {
    // The two styles sit one above the other, at 10 and 150, so that a single picture of the
    // screen covers both.
    controls.push_back(pages(10, style == pc::TTabStyle::tsButtons ? 10 : 150, 300, style, {"One", "Two", "Three"}));
    controls.back()->SetActivePageIndex(1);
  }
  show_form();
  const gdi::Bitmap screen = shot();
  for (pc::TPageControl* p : controls) {
    SCOPED_TRACE(static_cast<int>(p->Style()));
    ASSERT_NE(dynamic_cast<TSkinTabBtn*>(skinner_of(p)), nullptr);
    const win::HWND h = p->Handle();
    for (int i = 0; i < 3; ++i) {
      const gdi::RECT t = tab_rect(p, i);
      // The second tab was selected above, so it shows frame 2 and its neighbours frame 1.
      const int k = i == 1 ? 2 : 1;
      // Drawn one pixel down: the frame's edge on the rectangle's second row and below its last.
      EXPECT_EQ(client_pixel(screen, h, t.left + 4, t.top + 1), px(five_frame_colour(kTagButtons, k))) << i;
      EXPECT_EQ(client_pixel(screen, h, t.left, t.bottom), px(five_frame_colour(kTagButtons, k))) << i;
    }
    // The strip is face-coloured beside the tabs and ends 3 pixels above the display area.
    const gdi::RECT d = display_rect(p);
    // Ten pixels right of the last tab no button is drawn, so only the strip shows. With a display
    // area starting at row 30, row 26 is still face-coloured and row 27 no longer is.
    const int x = tab_rect(p, 2).right + 10;
    EXPECT_EQ(client_pixel(screen, h, x, d.top - 4), px(kFace));
    EXPECT_NE(client_pixel(screen, h, x, d.top - 3), px(kFace));
  }
}

TEST_F(PageSkins, ButtonTabTextColours) {
  struct Case {
    bool normal, pressed;
    gdi::COLORREF expected[3];  // the first tab, the selected second one, the third one
  };
  // A COLORREF keeps red in its lowest byte, so these are a green and a red, easily told from the
  // black of a tab without a colour.
  constexpr gdi::COLORREF kNormal = 0x0000A000, kPressed = 0x000000C0;
  // A tab whose state has no colour keeps the colour the tab before it left.
  const Case cases[] = {{false, false, {0, 0, 0}},
                        {true, true, {kNormal, kPressed, kNormal}},
                        {false, true, {0, kPressed, kPressed}},
                        {true, false, {kNormal, kNormal, kNormal}}};
  pc::TPageControl* p = pages(10, 10, 400, pc::TTabStyle::tsButtons, {"WWWW", "WWWW", "WWWW"});
  p->SetActivePageIndex(1);
  show_form();
  // A reference to the live skin data: the flags change while the form is on screen, and each new
  // picture has to show them.
  TDataSkinButton& b = *sd_->FButtons;
  // In the third case the first tab finds no normal colour and stays black, the selected second
  // one sets red, and the third, again without a normal colour, is drawn in that red.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.normal) + std::to_string(c.pressed));
    b.HasNormalColour2 = c.normal;
    b.HasPressedColour2 = c.pressed;
    b.NormalColour2 = kNormal;
    b.PressedColour2 = kPressed;
    const gdi::Bitmap screen = shot();
    for (int i = 0; i < 3; ++i) {
      gdi::RECT t = tab_rect(p, i);
      // Keeps the tab's frame out of the count, leaving the caption.
      gdi::InflateRect(&t, -3, -3);
      EXPECT_GT(ink_in(screen, p->Handle(), t, c.expected[i]).count, 10) << i;
      // The other two colours must be absent altogether, so a caption drawn partly in a
      // neighbour's colour fails too.
      for (const gdi::COLORREF other : {gdi::COLORREF{0}, kNormal, kPressed}) {
        if (other == c.expected[i]) continue;
        EXPECT_EQ(ink_in(screen, p->Handle(), t, other).count, 0) << i << " " << other;
      }
    }
  }
}

TEST_F(PageSkins, ALongTabCaptionShowsItsFirst79Characters) {
  // The form and the control are wide so that the caption is cut by its length and not by the
  // window's edge.
  form_->SetBounds(0, 0, 1000, 300);
  pc::TPageControl* p = pages(4, 4, 980, pc::TTabStyle::tsButtons, {std::string(100, 'n')});
  show_form();
  const gdi::Bitmap screen = shot();
  const gdi::RECT t = tab_rect(p, 0);
  const Ink ink = ink_in(screen, p->Handle(), t, 0);
  // The extent of n characters in the control's font.
  auto extent = [&](std::size_t n) {
    // Measures in a memory context with the font the control reports. The old font is selected
    // back before the context is deleted, because the control's font is still in use.
    gdi::HDC dc = gdi::CreateCompatibleDC(nullptr);
    gdi::HGDIOBJ old =
        gdi::SelectObject(dc, reinterpret_cast<gdi::HFONT>(win::SendMessage(p->Handle(), win::WM_GETFONT, 0, 0)));
    gdi::SIZE s{};
    gdi::GetTextExtentPoint32(dc, std::u16string(n, u'n'), &s);
    gdi::SelectObject(dc, old);
    gdi::DeleteDC(dc);
    return s.cx;
  };
  ASSERT_GT(ink.count, 0);
  // Ink is slightly narrower than the extent, hence a range. If n were 6 pixels wide, 78
  // characters would take 468 and 79 would take 474, so widths from 469 to 474 pass and an 80th
  // character would not fit.
  EXPECT_GT(ink.hi - ink.lo + 1, extent(78));
  EXPECT_LE(ink.hi - ink.lo + 1, extent(79));
}

TEST_F(PageSkins, WithoutAButtonPictureTheTabsPaintThemselves) {
  sd_->FButtons->Image.Clear();
  pc::TPageControl* p = pages(10, 10, 300, pc::TTabStyle::tsButtons, {"One", "Two"});
  show_form();
  ASSERT_NE(dynamic_cast<TSkinTabBtn*>(skinner_of(p)), nullptr);
  const win::HWND h = p->Handle();
  auto edge = [&](const gdi::Bitmap& screen, int i) {
    const gdi::RECT t = tab_rect(p, i);
    return client_pixel(screen, h, t.left + 5, t.top);
  };
  const gdi::Bitmap before = shot();
  // The control's own colours are not known in advance, so they are sampled here, with the first
  // tab selected. If both looked alike the comparison after the switch would prove nothing, hence
  // the assertion.
  const gdi::Pixel pushed = edge(before, 0), raised = edge(before, 1);
  ASSERT_NE(pushed, raised);
  // The pushed-in look follows the selection: the control paints its own strip again.
  p->SetActivePageIndex(1);
  const gdi::Bitmap after = shot();
  EXPECT_EQ(edge(after, 0), raised);
  EXPECT_EQ(edge(after, 1), pushed);
  EXPECT_GT(ink_in(after, h, tab_rect(p, 1), gdi::GetSysColor(gdi::COLOR_BTNTEXT)).count, 10);
}

TEST_F(PageSkins, APageIsFaceColouredWithItsLabelsOnTop) {
  pc::TPageControl* p = pages(10, 10, 300, pc::TTabStyle::tsTabs, {"One", "Two"});
  pc::TTabSheet* sheet = p->Pages(0);
  auto* label = new pc::TLabel(form_);
  label->SetParent(sheet);
  label->SetBounds(10, 10, 60, 16);
  label->SetCaption("WWW");
  show_form();
  ASSERT_NE(dynamic_cast<TSkinTabSheet*>(skinner_of(sheet)), nullptr);
  const gdi::Bitmap screen = shot();
  const win::HWND h = sheet->Handle();
  EXPECT_EQ(client_pixel(screen, h, 150, 60), px(kFace));
  EXPECT_EQ(client_pixel(screen, h, 2, 2), px(kFace));
  // The area is the label's bounds in the page's coordinates: 10 + 60 gives 70 and 10 + 16 gives
  // 26. It fails if the page's background is painted over the label.
  EXPECT_GT(ink_in(screen, h, {10, 10, 70, 26}, pc::ColorToRGB(label->Font.Color())).count, 10);
  // Printed into a context of its own, the page shows the same.
  gdi::Bitmap printed(sheet->Width(), sheet->Height(), gdi::PixelFormat::k24bit);
  {
    // The bitmap moves into target, so the result is read from there and no longer from printed.
    SkinImage target(std::move(printed));
    SelectedBitmap b(target.Handle());
    win::SendMessage(h, win::WM_PRINT, reinterpret_cast<win::WPARAM>(b.dc()), 0);
    EXPECT_EQ(target.Pixels()->pixel(150, 60), px(kFace));
  }
}

TEST_F(PageSkins, StaticTextsOfABareDialogGetTheFaceColour) {
  const win::HWND top = make("Box", win::WS_OVERLAPPEDWINDOW, 40, 40, 300, 200);
  const win::HWND dialog = win::CreateWindowEx(0, win::kDialogClass, "", win::WS_CHILD | win::WS_VISIBLE, 10, 10, 200,
                                               100, top, nullptr, nullptr, nullptr);
  const win::HWND text = win::CreateWindowEx(0, "Static", "WWW", win::WS_CHILD | win::WS_VISIBLE | win::SS_LEFT, 10, 10,
                                             80, 20, dialog, nullptr, nullptr, nullptr);
  show(top);
  TFormSkinner* f = SkinManager()->FindForm(top);
  ASSERT_NE(f, nullptr);
  EXPECT_NE(dynamic_cast<TSkinBoxH*>(f->FindSkinnerByHandle(dialog)), nullptr);
  // A static control asks its parent for its background brush with this message. It is sent by
  // hand without a device context, and only the returned brush is compared.
  EXPECT_EQ(reinterpret_cast<gdi::HBRUSH>(
                win::SendMessage(dialog, win::WM_CTLCOLORSTATIC, 0, reinterpret_cast<win::LPARAM>(text))),
            sd_->FFaceBrush);
  win::RedrawWindow(top, nullptr, nullptr,
                    win::RDW_INVALIDATE | win::RDW_ERASE | win::RDW_ALLCHILDREN | win::RDW_UPDATENOW);
  pump();
  const gdi::Bitmap screen = win::ComposeScreen(0);
  // The first point lies in the dialog outside the text, which ends at 90, 30; the second lies
  // inside the text window, near its right edge.
  EXPECT_EQ(client_pixel(screen, dialog, 150, 70), px(kFace));
  EXPECT_EQ(client_pixel(screen, text, 75, 15), px(kFace));
  win::DestroyWindow(top);
}

TEST_F(PageSkins, ABareSizeGripIsFaceColoured) {
  const win::HWND top = make("Grip", win::WS_OVERLAPPEDWINDOW, 40, 40, 300, 200);
  const win::HWND grip = win::CreateWindowEx(0, "ScrollBar", "", win::WS_CHILD | win::WS_VISIBLE | win::SBS_SIZEGRIP,
                                             100, 100, 16, 16, top, nullptr, nullptr, nullptr);
  show(top);
  TFormSkinner* f = SkinManager()->FindForm(top);
  ASSERT_NE(f, nullptr);
  EXPECT_NE(dynamic_cast<TSkinSizer*>(f->FindSkinnerByHandle(grip)), nullptr);
  win::RedrawWindow(top, nullptr, nullptr,
                    win::RDW_INVALIDATE | win::RDW_ERASE | win::RDW_ALLCHILDREN | win::RDW_UPDATENOW);
  pump();
  const gdi::Bitmap screen = win::ComposeScreen(0);
  // The first, a middle and the last pixel of the 16 by 16 grip's diagonal.
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{8, 8}, std::pair{15, 15}})
    EXPECT_EQ(client_pixel(screen, grip, x, y), px(kFace));
  win::DestroyWindow(top);
}

// A page control of another library that takes its tab pictures through bitmap properties.
class PicturePages : public pc::TWinControl {
public:
  // The getters return the addresses of the members, so whatever the skin assigns through these
  // properties lands in normal and active, where the test reads it.
  explicit PicturePages(pc::TComponent* owner) : pc::TWinControl(owner) {
    PublishObject("TabBackGround", [this] { return &normal; });
    PublishObject("TabBackGroundActive", [this] { return &active; });
  }
  // Must equal the name before the "=" in the line the test adds to Skin3rd, which ties this class
  // to its skinner.
  std::string ClassName() const override { return "TPicturePages"; }
  pc::TBitmap normal, active;
};

TEST_F(PageSkins, PageControlsOfAnotherLibraryTakeTabPictures) {
  struct Case {
    bool has_tabs;
  };
  // Without [Tabs] last: the skin loses it for good.
  const Case cases[] = {{true}, {false}};
  sd_->Skin3rd().Add("TPicturePages=advpagecontrol");
  TFormSkinner* f = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.has_tabs);
    if (!c.has_tabs) sd_->FTabs.reset();
    auto* p = add<PicturePages>(10, 10, 200, 100);
    // The control's own pictures, which a skin without tabs leaves alone.
    gdi::Bitmap own(8, 8, gdi::PixelFormat::k24bit);
    own.fill(px(0x123456));
    p->normal.Assign(own);
    p->active.Assign(own);
    const pc::TColor saved = p->Color();
    // The first case shows the form, which skins the control. By the second the form is already
    // open and its skinners have been freed, so the new control is skinned by an explicit call.
    if (!f) {
      f = show_form();
    } else {
      f->SkinControls();
    }
    auto* s = dynamic_cast<TSkinAdvPage*>(skinner_of(p));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->FPageKind, 4);
    // These pixels are read before FreeSkinners runs, which empties both bitmaps in the case with
    // tabs.
    const gdi::Bitmap* normal = gdi::GetBitmapPixels(p->normal.Handle());
    const gdi::Bitmap* active = gdi::GetBitmapPixels(p->active.Handle());
    ASSERT_NE(normal, nullptr);
    ASSERT_NE(active, nullptr);
    if (c.has_tabs) {
      EXPECT_EQ(p->normal.Width(), TSkinAdvPage::kTabPictureWidth);
      EXPECT_EQ(p->normal.Height(), TSkinAdvPage::kTabPictureHeight);
      EXPECT_EQ(normal->pixel(50, 10), px(strip_colour(kTabsTag, 1)));
      EXPECT_EQ(active->pixel(50, 10), px(strip_colour(kTabsTag, 2)));
      EXPECT_EQ(p->Color(), static_cast<pc::TColor>(gdi::resolve_color(sd_->FColours[3])));
    } else {
      EXPECT_EQ(p->normal.Width(), 8);
      EXPECT_EQ(normal->pixel(4, 4), px(0x123456));
    }
    // Its scroll arrows are skinned at the first paint after they appear.
    const win::HWND arrows = win::CreateWindowEx(0, "msctls_updown32", "", win::WS_CHILD | win::WS_VISIBLE, 160, 2, 30,
                                                 16, p->Handle(), nullptr, nullptr, nullptr);
    shot();
    EXPECT_NE(dynamic_cast<TSkinUpDown*>(f->FindSkinnerByHandle(arrows)), nullptr);
    // The page's skinner refers to the same object the form's skinner finds for the arrows, not to
    // a second one.
    EXPECT_EQ(s->FUpDown, f->FindSkinnerByHandle(arrows));
    // Unskinned, it has its own colour again and none of the skin's pictures.
    f->FreeSkinners();
    EXPECT_EQ(p->Color(), saved);
    // With tabs the pictures end up empty: the control's own 8 by 8 ones were replaced and do not
    // come back. Without tabs they were left alone and are still there.
    EXPECT_EQ(p->normal.Empty(), c.has_tabs);
    EXPECT_EQ(p->active.Empty(), c.has_tabs);
    // Deleted only after its skinners are gone; the next case puts a fresh control in the same
    // place.
    delete p;
  }
}

}  // namespace
}  // namespace skin::test
