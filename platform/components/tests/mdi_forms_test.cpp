// Multiple-document forms: a frame form's client window, document forms made in it, the active
// document, the "Window" menu's list, arranging, Ctrl+F6 through the application's key handling,
// and closing (a document is minimised by default, destroyed when its handler says so).
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/components/comctrls.h"
#include "platform/components/tests/test_support.h"
#include "platform/win/mdi.h"

namespace platform::components::test {
namespace {

class MdiForms : public ComponentsTest {
protected:
  void SetUp() override {
    ComponentsTest::SetUp();
    frame_ = Application().CreateForm<TForm>();
    frame_->FormStyle = TFormStyle::fsMDIForm;
    frame_->SetBounds(10, 10, 500, 400);
    menu_ = new TMainMenu(frame_);
    window_ = new TMenuItem(menu_);
    window_->Caption = "&Window";
    auto* cascade = new TMenuItem(menu_);
    cascade->Caption = "&Cascade";
    window_->Add(cascade);
    menu_->Items().Add(window_);
    frame_->SetMenu(menu_);
    frame_->WindowMenu = window_;
    frame_->Show();
    pump();
  }
  TForm* doc(const char* caption, int x) {
    auto* f = new TForm(frame_);
    f->FormStyle = TFormStyle::fsMDIChild;
    f->SetCaption(caption);
    f->SetBounds(x, 10, 150, 100);
    f->Show();
    pump();
    return f;
  }
  TForm* frame_ = nullptr;
  TMainMenu* menu_ = nullptr;
  TMenuItem* window_ = nullptr;
};

TEST_F(MdiForms, DocumentsLiveInTheFramesClientAndFollowItsCommands) {
  const HWND client = frame_->ClientHandle();
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(win::GetClassName(client), "MDIClient");
  TForm* a = doc("A", 0);
  TForm* b = doc("B", 200);
  EXPECT_EQ(win::GetParent(a->Handle()), client);
  EXPECT_TRUE(win::GetWindowLong(a->Handle(), win::GWL_EXSTYLE) & win::WS_EX_MDICHILD);
  EXPECT_EQ(frame_->ActiveMDIChild(), b);
  // The documents are listed under the frame's "Window" item, after a separator.
  win::HMENU list = window_->Handle();
  ASSERT_EQ(win::GetMenuItemCount(list), 4);
  char text[32] = {};
  win::GetMenuString(list, 3, text, sizeof text, win::MF_BYPOSITION);
  EXPECT_STREQ(text, "&2 B");
  EXPECT_TRUE(win::GetMenuState(list, 3, win::MF_BYPOSITION) & win::MF_CHECKED);

  // Ctrl+F6 goes through the application's key handling to the client.
  win::inject_key(win::VK_CONTROL, true);
  win::inject_key(win::VK_F6, true);
  win::inject_key(win::VK_F6, false);
  win::inject_key(win::VK_CONTROL, false);
  pump();
  EXPECT_EQ(frame_->ActiveMDIChild(), a);

  frame_->TileMode = TTileMode::tbVertical;
  frame_->Tile();
  gdi::RECT c, ra;
  win::GetClientRect(client, &c);
  win::GetWindowRect(a->Handle(), &ra);
  EXPECT_EQ(ra.right - ra.left, c.right / 2);
  EXPECT_EQ(ra.bottom - ra.top, c.bottom);

  // Closing a document minimises it by default; with caFree its window goes and the other one is
  // active.
  a->Close();
  pump();
  EXPECT_TRUE(win::IsIconic(a->Handle()));
  b->OnClose = [](TObject*, TCloseAction& action) { action = TCloseAction::caFree; };
  b->Close();
  pump();
  EXPECT_FALSE(b->HandleAllocated());
  EXPECT_EQ(frame_->ActiveMDIChild(), a);
}

TEST_F(MdiForms, ADocumentNeedsAFrame) {
  auto* lone = new TForm(&Application());
  lone->FormStyle = TFormStyle::fsMDIChild;
  frame_->FormStyle = TFormStyle::fsNormal;  // no frame among the forms any more
  EXPECT_THROW(lone->HandleNeeded(), EComponentError);
  frame_->FormStyle = TFormStyle::fsMDIForm;
  delete lone;
}

// A program ends (std::exit after its loop, or from inside a modal loop) while the application still
// owns its forms: a frame with documents in every state, another top-level form, a modal box. The
// application object, its forms and the list of forms end in an order that touches nothing already
// gone; the sanitizers of the test build turn a use after free into a failing exit status.
TEST_F(MdiForms, TheProgramExitsCleanlyWhateverFormsItStillHolds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  enum class Ending { kAfterTheLoop, kInsideAModalBox };
  const struct {
    const char* what;
    int showing[3];  // SW_ states of three documents
    Ending ending;
  } cases[] = {
      {"documents normal", {win::SW_SHOWNORMAL, win::SW_SHOWNORMAL, win::SW_SHOWNORMAL}, Ending::kAfterTheLoop},
      {"a document minimised", {win::SW_SHOWNORMAL, win::SW_MINIMIZE, win::SW_SHOWNORMAL}, Ending::kAfterTheLoop},
      {"a document maximised", {win::SW_MINIMIZE, win::SW_SHOWNORMAL, win::SW_MAXIMIZE}, Ending::kAfterTheLoop},
      {"a modal box open", {win::SW_MINIMIZE, win::SW_MAXIMIZE, win::SW_SHOWNORMAL}, Ending::kInsideAModalBox},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(
        {
          for (int i = 0; i < 3; ++i) win::ShowWindow(doc("D", 20 * i)->Handle(), c.showing[i]);
          TForm* other = Application().CreateForm<TForm>();
          other->SetCaption("other");
          other->Show();
          pump();
          if (c.ending == Ending::kInsideAModalBox) {
            auto* box = new TForm(Application().MainForm());
            box->BorderStyle = TFormBorderStyle::bsDialog;
            box->OnShow = [](TObject*) { std::exit(0); };
            box->ShowModal();
          }
          frame_->Close();
          Application().Run();
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace platform::components::test
