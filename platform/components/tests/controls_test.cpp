// The application loop, item lists of list and combo boxes, and drawing through canvases.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/components/hint_window.h"
#include "platform/components/std_ctrls.h"
#include "platform/components/tests/test_support.h"
#include "platform/win/controls.h"

namespace platform::components::test {
namespace {

using namespace std::chrono_literals;

// Run does not return until the application ends, so the test has to end it from inside the loop:
// the third tick posts WM_CLOSE to the main form, and closing that form terminates the
// application.
TEST_F(ComponentsTest, RunDispatchesUntilTheMainFormCloses) {
  auto* form = Application().CreateForm<TForm>();
  auto* t = new TTimer(form);
  int ticks = 0;
  bool asked = false;
  // The handler leaves its TCloseAction untouched, so the close goes ahead.
  form->OnClose = [&](TObject*, TCloseAction&) { asked = true; };
  t->SetInterval(100);
  t->SetOnTimer([&](TObject*) {
    // The count goes up before the comparison, so the post comes on the third tick. Posting
    // instead of sending lets the timer handler return before the form closes, and the close is
    // handled before another 100 ms pass, so ticks stays at 3.
    if (++ticks == 3) win::PostMessage(form->Handle(), win::WM_CLOSE, 0, 0);
  });
  Application().Run();  // waiting passes virtual time
  EXPECT_EQ(ticks, 3);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(Application().Terminated());
}

TEST_F(ComponentsTest, AFailingCreateHandlerIsReportedAndTheFormStillOpens) {
  // The expectation must stand before the form is made, because the handler may throw as early as
  // CreateForm. The dialog shows the exception's text with a full stop added: "I/O error 5"
  // becomes "I/O error 5.".
  dialogs_->Expect(DialogKind::kException, "", "I/O error 5.");
  // OnCreate is set in the callback, which gets the form before the event fires; set on the
  // returned form, it could come too late.
  auto* form = Application().CreateForm<TForm>(
      [](TForm& f) { f.OnCreate = [](TObject*) { throw std::runtime_error("I/O error 5"); }; });
  form->Show();
  EXPECT_TRUE(win::IsWindowVisible(form->Handle()));
}

TEST_F(ComponentsTest, AMessageHandlerTakesTheMessageAndTheColourPaintsTheForm) {
  auto* form = Application().CreateForm<TForm>();
  std::vector<win::WPARAM> notices;
  form->SetMessageHandler(win::WM_DEVICECHANGE, [&](TMessage& m) { notices.push_back(m.WParam); });
  form->SetColor(clWhite);
  form->SetBounds(0, 0, 200, 150);
  form->Show();
  // Posted messages wait in the queue, so nothing reaches the handler until pump() runs. They come
  // out in the order they went in, which the comparison of notices relies on.
  win::PostMessage(form->Handle(), win::WM_DEVICECHANGE, 0x8000, 0);
  win::PostMessage(form->Handle(), win::WM_DEVICECHANGE, 0x8004, 0);
  pump();
  EXPECT_EQ(notices, (std::vector<win::WPARAM>{0x8000, 0x8004}));
  HDC dc = win::GetDC(form->Handle());
  EXPECT_EQ(gdi::GetPixel(dc, 50, 50), gdi::RGB(255, 255, 255));
  win::ReleaseDC(form->Handle(), dc);
}

// The keys and buttons a mouse message says are held reach the handler each as its own flag.
TEST_F(ComponentsTest, MouseHandlersSeeEachHeldKeyAndButtonApart) {
  auto* form = Application().CreateForm<TForm>();
  form->SetBounds(0, 0, 200, 150);
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  panel->SetBounds(0, 0, 100, 100);
  form->Show();
  pump();
  std::vector<unsigned> seen;
  // Attached after the first pump(), so that messages caused by showing the form are not recorded.
  panel->OnMouseMove = [&](TObject*, unsigned shift, int, int) { seen.push_back(shift); };
  const struct {
    win::WPARAM held;
    unsigned shift;
  } cases[] = {
      {0, 0},
      {win::MK_SHIFT, ssShift},
      {win::MK_CONTROL, ssCtrl},
      {win::MK_LBUTTON, ssLeft},
      {win::MK_RBUTTON, ssRight},
      {win::MK_MBUTTON, ssMiddle},
      {win::MK_SHIFT | win::MK_CONTROL | win::MK_RBUTTON, ssShift | ssCtrl | ssRight},
  };
  for (const auto& c : cases) {
    seen.clear();
    // SendMessage returns only after the handler has run, so no pump() is needed before the check.
    win::SendMessage(panel->Handle(), win::WM_MOUSEMOVE, c.held, win::MAKELPARAM(10, 10));
    // The braces make a list of one element, not a vector of c.shift elements. The case {0, 0}
    // therefore still demands one call, with no flag set, and an empty seen would fail.
    EXPECT_EQ(seen, std::vector<unsigned>{c.shift}) << c.held;
  }
}

TEST_F(ComponentsTest, ShowModalEndsWithTheButtonsModalResult) {
  auto* main = Application().CreateForm<TForm>();
  main->Show();
  auto* dlg = Application().CreateForm<TForm>();
  auto* ok = new TButton(dlg);
  ok->ModalResult = 1;
  ok->SetParent(dlg);
  // The click is posted before ShowModal because that call does not return until the dialog ends.
  // The message waits in the queue for the modal loop, which also leaves time to set OnClick
  // below.
  win::PostMessage(ok->Handle(), win::BM_CLICK, 0, 0);
  // Starts as true so that the check below fails if OnClick never runs.
  bool main_enabled_during = true;
  ok->OnClick = [&](TObject*) { main_enabled_during = win::IsWindowEnabled(main->Handle()); };
  // The button's ModalResult of 1 both ends the loop and becomes the return value.
  EXPECT_EQ(dlg->ShowModal(), 1);
  EXPECT_FALSE(main_enabled_during);
  EXPECT_TRUE(win::IsWindowEnabled(main->Handle()));
  EXPECT_FALSE(win::IsWindowVisible(dlg->Handle()));
}

TEST_F(ComponentsTest, DialogKeysReachTheFormAsCmDialogKey) {
  auto* form = Application().CreateForm<TForm>();
  auto* e1 = new TEdit(form);
  e1->SetBounds(8, 8, 100, 21);
  e1->SetParent(form);
  auto* e2 = new TEdit(form);
  e2->SetBounds(8, 40, 100, 21);
  e2->SetParent(form);
  auto* ok = new TButton(form);
  ok->Default = true;
  ok->SetBounds(8, 70, 75, 25);
  ok->SetParent(form);
  int clicks = 0;
  ok->OnClick = [&](TObject*) { ++clicks; };
  std::vector<win::WPARAM> keys;
  // The earlier procedure is kept and called for every message; without that call the form would
  // stop handling its messages while the recorder is in place.
  TWndMethod old = form->WindowProc;
  form->WindowProc = [&keys, old](TMessage& m) {
    if (m.Msg == CM_DIALOGKEY) keys.push_back(m.WParam);
    old(m);
  };
  form->Show();
  e1->SetFocus();
  // Each press pumps before the next one, since the focus must have moved to e2 before the letter
  // is typed.
  auto press = [&](win::UINT vk, char32_t ch) {
    win::inject_key(vk, true, ch);
    win::inject_key(vk, false);
    pump();
  };
  press(win::VK_TAB, U'\t');
  EXPECT_TRUE(e2->Focused());
  press('A', U'a');  // not a dialog key: the edit takes it
  EXPECT_EQ(e2->GetText(), "a");
  // The focus is in e2, which is no button, so Enter falls to the default button.
  press(win::VK_RETURN, U'\r');
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(keys, (std::vector<win::WPARAM>{win::VK_TAB, win::VK_RETURN}));
  // The form outlives this test body but keys does not, so the recorder that refers to keys is
  // taken off again.
  form->WindowProc = old;
}

// Enter presses the button that has the focus, and the default button when the focus is elsewhere.
TEST_F(ComponentsTest, EnterPressesTheFocusedButtonElseTheDefaultOne) {
  auto* form = Application().CreateForm<TForm>();
  auto* edit = new TEdit(form);
  edit->SetBounds(8, 8, 100, 21);
  edit->SetParent(form);
  auto* query = new TButton(form);
  query->SetBounds(8, 40, 75, 25);
  query->SetParent(form);
  auto* ok = new TButton(form);
  ok->Default = true;
  ok->SetBounds(8, 70, 75, 25);
  ok->SetParent(form);
  std::vector<std::string> clicked;
  query->OnClick = [&](TObject*) { clicked.push_back("query"); };
  ok->OnClick = [&](TObject*) { clicked.push_back("ok"); };
  form->Show();
  struct Case {
    TWinControl* focus;
    const char* pressed;
  };
  // Default is set on ok alone, so query shows that the focus wins over it, and edit shows the
  // fallback.
  const Case cases[] = {{query, "query"}, {ok, "ok"}, {edit, "ok"}};
  for (const Case& c : cases) {
    // Two cases expect "ok", so the one with the focus in the edit is traced as "edit" to tell
    // them apart.
    SCOPED_TRACE(c.focus == edit ? "edit" : c.pressed);
    clicked.clear();
    c.focus->SetFocus();
    pump();
    win::inject_key(win::VK_RETURN, true, U'\r');
    win::inject_key(win::VK_RETURN, false);
    pump();
    EXPECT_EQ(clicked, std::vector<std::string>{c.pressed});
  }
}

// Tab and Shift+Tab from an editable combo box (the focus is in the edit inside it) go to the
// controls beside the box, not back to the form's first control.
TEST_F(ComponentsTest, TabLeavesAnEditableComboBoxForItsNeighbours) {
  auto* form = Application().CreateForm<TForm>();
  // A control of its own ahead of the neighbour, so that a Tab that starts over from the beginning
  // lands somewhere other than on a right answer.
  auto* first = new TEdit(form);
  first->SetBounds(8, 8, 100, 21);
  first->SetParent(form);
  auto* before = new TEdit(form);
  before->SetBounds(8, 40, 100, 21);
  before->SetParent(form);
  auto* combo = new TComboBox(form);
  combo->Style = TComboBoxStyle::csDropDown;
  combo->SetBounds(8, 70, 100, 21);
  combo->SetParent(form);
  auto* after = new TEdit(form);
  after->SetBounds(8, 100, 100, 21);
  after->SetParent(form);
  form->Show();
  auto press_tab = [&](bool shift) {
    // Shift goes down before Tab and comes up after it, so that it is held while Tab is pressed.
    if (shift) win::inject_key(win::VK_SHIFT, true);
    win::inject_key(win::VK_TAB, true, U'\t');
    win::inject_key(win::VK_TAB, false);
    if (shift) win::inject_key(win::VK_SHIFT, false);
    pump();
  };
  for (const bool shift : {false, true}) {
    SCOPED_TRACE(shift ? "Shift+Tab" : "Tab");
    // The focus is put back each round, because the previous Tab moved it to a neighbour.
    combo->SetFocus();
    pump();
    ASSERT_NE(win::GetFocus(), nullptr);
    press_tab(shift);
    EXPECT_TRUE((shift ? before : after)->Focused());
    EXPECT_FALSE(first->Focused());
  }
}

TEST_F(ComponentsTest, CloseCanBeRefused) {
  auto* form = Application().CreateForm<TForm>();
  form->Show();
  // The action is passed by reference; caNone written into it stops the close, so the form stays
  // visible and the application keeps running.
  form->OnClose = [](TObject*, TCloseAction& a) { a = TCloseAction::caNone; };
  win::SendMessage(form->Handle(), win::WM_CLOSE, 0, 0);
  pump();
  EXPECT_FALSE(Application().Terminated());
  EXPECT_TRUE(win::IsWindowVisible(form->Handle()));
}

TEST_F(ComponentsTest, ComboItemsReplacedKeepAnEditableBoxsText) {
  auto* form = Application().CreateForm<TForm>();
  auto* combo = new TComboBox(form);
  combo->SetParent(form);
  form->Show();
  // A text that is in neither the old nor the new items, so it can only survive as the edit's own
  // text, with no item selected.
  combo->SetText("COM7");
  combo->Items().BeginUpdate();
  combo->Items().Clear();
  for (const char* s : {"COM1", "COM3"}) combo->Items().Add(s);
  combo->Items().EndUpdate();
  EXPECT_EQ(combo->Text(), "COM7");
  EXPECT_EQ(combo->ItemIndex(), -1);
  // Asks the window itself, not the item list, to show that the replacement got through to it.
  EXPECT_EQ(win::SendMessage(combo->Handle(), win::CB_GETCOUNT, 0, 0), 2);
  // With COM1 gone, COM3 moves from index 1 to index 0 in the window too.
  combo->Items().Delete(0);
  char text[16] = {};
  win::SendMessage(combo->Handle(), win::CB_GETLBTEXT, 0, reinterpret_cast<win::LPARAM>(text));
  EXPECT_STREQ(text, "COM3");
  combo->SetItemIndex(5);  // out of range: none
  EXPECT_EQ(combo->ItemIndex(), -1);
}

// Items kept sorted land in the window where the list put them, so that an index names the same
// line in both (the window itself does not sort).
TEST_F(ComponentsTest, SortedItemsStandInTheWindowAtTheirOwnIndex) {
  auto* form = Application().CreateForm<TForm>();
  auto* combo = new TComboBox(form);
  combo->SetParent(form);
  form->Show();
  combo->Items().SetSorted(true);
  // Added out of order on purpose: COM3 goes in at 0, COM1 at 0 before it, and COM2 at 1 between
  // them. A window that merely appended would hold COM3, COM1, COM2.
  for (const char* s : {"COM3", "COM1", "COM2"}) combo->Items().Add(s);
  ASSERT_EQ(win::SendMessage(combo->Handle(), win::CB_GETCOUNT, 0, 0), 3);
  for (int i = 0; i < 3; ++i) {
    char text[16] = {};
    win::SendMessage(combo->Handle(), win::CB_GETLBTEXT, static_cast<win::WPARAM>(i),
                     reinterpret_cast<win::LPARAM>(text));
    EXPECT_EQ(text, "COM" + std::to_string(i + 1));
    EXPECT_EQ(combo->Items()[i], text);
  }
}

TEST_F(ComponentsTest, ListBoxKeepsItsLinesAcrossARecreatedWindow) {
  auto* form = Application().CreateForm<TForm>();
  auto* list = new TListBox(form);
  list->SetParent(form);
  form->Show();
  for (int i = 0; i < 30; ++i) list->Items().Add("line " + std::to_string(i));
  // Scrolls away from the top; TopIndex need not become 29, as a list may stop at its last full
  // page, so only a value above 0 is asked for.
  list->SetTopIndex(list->Count() - 1);
  EXPECT_GT(list->TopIndex(), 0);
  std::vector<UINT> seen;
  TWndMethod old = list->WindowProc;
  // Counts the recreate messages passing through the control's method; one call of RecreateWnd
  // must send exactly one.
  list->WindowProc = [&seen, old](TMessage& m) {
    if (m.Msg == CM_RECREATEWND) seen.push_back(m.Msg);
    old(m);
  };
  HWND before = list->Handle();
  list->RecreateWnd();
  EXPECT_NE(list->Handle(), before);
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(win::SendMessage(list->Handle(), win::LB_GETCOUNT, 0, 0), 30);
  list->WindowProc = old;
}

// The extent of `text` in `font`, measured apart from the label.
gdi::SIZE TextExtent(TFont& font, const std::string& text) {
  HDC dc = gdi::CreateCompatibleDC(nullptr);
  // The DC's former font is kept and selected back before the DC is deleted, so that the label's
  // font is not left selected in it.
  auto old = gdi::SelectObject(dc, font.Handle());
  gdi::SIZE s{};
  gdi::GetTextExtentPoint32(dc, text, &s);
  gdi::SelectObject(dc, old);
  gdi::DeleteDC(dc);
  return s;
}

TEST_F(ComponentsTest, LabelsTakeTheSizeOfTheirText) {
  auto* form = Application().CreateForm<TForm>();
  auto* label = new TLabel(form);
  label->SetParent(form);
  label->SetBounds(10, 10, 65, 13);
  struct Step {
    const char* what;
    std::function<void()> act;
    std::string text;
  };
  // The steps build on each other: the font step changes no caption, so its expected text is still
  // the one set before it. The first caption ends in blanks, which count towards the width.
  const Step steps[] = {
      {"a long caption", [&] { label->SetCaption("当日记录条数      "); }, "当日记录条数      "},
      {"a short one", [&] { label->SetCaption("年"); }, "年"},
      {"a larger font", [&] { label->Font.SetSize(18); }, "年"},
      {"Latin text", [&] { label->SetCaption("rh% 1234567890"); }, "rh% 1234567890"},
  };
  for (const Step& s : steps) {
    s.act();
    // Measured after the step has run, since a step may change the font.
    const gdi::SIZE want = TextExtent(label->Font, s.text);
    EXPECT_EQ(label->Width(), want.cx) << s.what;
    EXPECT_EQ(label->Height(), want.cy) << s.what;
    EXPECT_EQ(label->Left(), 10) << s.what;
  }
  // Without AutoSize the label keeps the size it is given.
  label->SetAutoSize(false);
  // With AutoSize off, the longer caption below must leave the width at 30.
  label->SetBounds(10, 10, 30, 13);
  label->SetCaption("温度显示单位 ");
  EXPECT_EQ(label->Width(), 30);
}

TEST_F(ComponentsTest, CanvasAndBitmapDraw) {
  TBitmap bmp;
  bmp.SetSize(20, 10);
  bmp.Canvas().BrushColor = clRed;
  bmp.Canvas().FillRect({0, 0, 20, 10});
  EXPECT_EQ(gdi::GetPixel(bmp.Canvas().Handle(), 5, 5), gdi::RGB(255, 0, 0));
  TImageList images(nullptr, 10, 10);
  // Add returns the index of the first image it made, 0, although the 20-pixel bitmap yields two.
  EXPECT_EQ(images.Add(bmp), 0);
  EXPECT_EQ(images.Count(), 2);  // the strip is cut into images of the list's width
  TBitmap target;
  target.SetSize(10, 10);
  images.Draw(target.Canvas(), 0, 0, 1);
  EXPECT_EQ(gdi::GetPixel(target.Canvas().Handle(), 3, 3), gdi::RGB(255, 0, 0));
  EXPECT_GT(target.Canvas().TextWidth("读取"), 0);
  EXPECT_THROW(bmp.SetSize(-1, 3), EComponentError);
}

TEST_F(ComponentsTest, AHintShowsItsTextOnTopWithoutTakingTheActivation) {
  auto* form = Application().CreateForm<TForm>();
  form->Show();
  pump();
  ASSERT_EQ(win::GetActiveWindow(), form->Handle());
  THintWindow hint(nullptr);
  // A font with known cell sizes makes the rectangles below exact.
  hint.Font.SetName(gdi::kTestFontFace);
  hint.Font.SetSize(7);  // 10-pixel cells of 6 pixels
  // One line of 5 cells, and a long text broken into lines no wider than the limit.
  gdi::RECT r = hint.CalcHintRect(500, "Close");
  EXPECT_EQ(r.left, 0);
  // 5 cells of 6 pixels plus 6 give 36; the height is one line of 10 plus 2, which is 12.
  EXPECT_EQ(r.right, 5 * 6 + 6);
  EXPECT_EQ(r.bottom, 10 + 2);
  // Two words of 4 cells and their blank fit in 60 pixels: two lines of 9 cells.
  gdi::RECT wrapped = hint.CalcHintRect(60, "aaaa bbbb cccc dddd");
  // A third word would need 14 cells, or 84 pixels, which is over the limit of 60. The result is 9
  // * 6 + 6 = 60 wide and 2 * 10 + 2 = 22 high.
  EXPECT_EQ(wrapped.right, 9 * 6 + 6);
  EXPECT_EQ(wrapped.bottom, 2 * 10 + 2);

  // CalcHintRect starts at 0, 0, so the caller moves the rectangle to its screen place: 0, 0, 36,
  // 12 becomes 300, 200, 336, 212.
  gdi::OffsetRect(&r, 300, 200);
  hint.ActivateHint(r, "Close");
  pump();
  HWND h = hint.Handle();
  EXPECT_TRUE(win::IsWindowVisible(h));
  EXPECT_EQ(win::GetActiveWindow(), form->Handle());
  EXPECT_EQ(win::GetTopWindow(nullptr), h);
  gdi::RECT wr;
  win::GetWindowRect(h, &wr);
  EXPECT_EQ(wr.left, 300);
  EXPECT_EQ(wr.top, 200);
  EXPECT_EQ(wr.right, r.right);
  const gdi::Bitmap* shot = win::GetBackingBitmap(h);
  ASSERT_NE(shot, nullptr);
  // Inside the border: the hint colour, and ink where the text is.
  EXPECT_EQ(shot->pixel(1, 1), gdi::pixel_from_colorref(gdi::GetSysColor(gdi::COLOR_INFOBK)));
  // Counts the pixels in the text colour, leaving out the outermost rows and columns so that the
  // border cannot pass for text.
  int ink = 0;
  for (int y = 1; y < shot->height() - 1; ++y)
    for (int x = 1; x < shot->width() - 1; ++x)
      ink += shot->pixel(x, y) == gdi::pixel_from_colorref(gdi::GetSysColor(gdi::COLOR_INFOTEXT));
  EXPECT_GT(ink, 10);
  // The pointer over a hint still reaches what lies below it.
  EXPECT_EQ(win::SendMessage(h, win::WM_NCHITTEST, 0, win::MAKELPARAM(310, 205)), win::HTTRANSPARENT);
  win::ShowWindow(h, win::SW_HIDE);
  EXPECT_FALSE(win::IsWindowVisible(h));
}

}  // namespace
}  // namespace platform::components::test
