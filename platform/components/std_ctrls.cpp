/*
 * Maps button, edit, list and label components onto the native controls. For a windowed control,
 * CreateParams picks the window class and styles, CreateWnd sends the remembered state to the new
 * window and DestroyWnd reads it back, so fields hold the state while there is no window. The
 * native control's notifications come back as CN_COMMAND, and WndProc turns them into Click or
 * OnChange unless updating() says the code itself is making the change. TControlItems keeps a
 * string list and a native list's rows in step. TLabel has no window and paints on its canvas.
 */
#include "platform/components/std_ctrls.h"

#include "platform/win/controls.h"

namespace platform::components {

using namespace platform::win;  // message and style codes

namespace {
// The pointer is good only while s lives. That is enough for SendMessage, which returns after the
// message has been handled.
LPARAM text_param(const std::string& s) { return reinterpret_cast<LPARAM>(s.c_str()); }
}  // namespace

// ---- TButton ----
TButton::TButton(TComponent* owner) : TWinControl(owner) {
  // clang-format off
  PublishBool("Default", [this] { return Default; }, [this](bool v) { Default = v; });
  PublishBool("Cancel", [this] { return Cancel; }, [this](bool v) { Cancel = v; });
  PublishInt("ModalResult", [this] { return ModalResult; }, [this](std::int64_t v) { ModalResult = static_cast<int>(v); });
  // clang-format on
}

void TButton::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.class_name = "Button";
  // Default is read only here, so a change shows when the window is next created.
  p.style |= Default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
}

// Hands a non-zero ModalResult to the nearest enclosing form before the inherited Click runs, so
// what that calls sees the result and may still change it. Zero leaves the form's value alone.
void TButton::Click() {
  if (ModalResult != 0) {
    for (TWinControl* w = Parent(); w; w = w->Parent())
      if (auto* f = dynamic_cast<TCustomForm*>(w)) {
        f->ModalResult = ModalResult;
        break;
      }
  }
  TWinControl::Click();
}

void TButton::WndProc(TMessage& m) {
  if (m.Msg == CN_COMMAND) {
    if (HIWORD(m.WParam) == BN_CLICKED && !updating()) Click();
    // Reflected commands stop here, whether or not they led to a click.
    return;
  }
  TWinControl::WndProc(m);
}

TBitBtn::TBitBtn(TComponent* owner) : TButton(owner) {
  // clang-format off
  PublishObject("Glyph", [this] { return &Glyph; });
  PublishInt("NumGlyphs", [this] { return NumGlyphs; }, [this](std::int64_t v) { NumGlyphs = static_cast<int>(v); });
  // The names must stand in the enum's order, because the position is cast straight to
  // TBitBtnKind: "bkOK" is 1. The same holds for Layout below.
  PublishEnum("Kind", {"bkCustom", "bkOK", "bkCancel", "bkHelp", "bkYes", "bkNo", "bkClose", "bkAbort", "bkRetry", "bkIgnore", "bkAll"},
              [this] { return static_cast<int>(Kind); }, [this](int v) { Kind = static_cast<TBitBtnKind>(v); });
  PublishEnum("Layout", {"blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom"},
              [this] { return static_cast<int>(Layout); }, [this](int v) { Layout = static_cast<TButtonLayout>(v); });
  PublishInt("Margin", [this] { return Margin; }, [this](std::int64_t v) { Margin = static_cast<int>(v); });
  PublishInt("Spacing", [this] { return Spacing; }, [this](std::int64_t v) { Spacing = static_cast<int>(v); });
  // clang-format on
}

void TBitBtn::SetGlyph(const gdi::Bitmap& picture) {
  Glyph.Assign(picture);
  // Assign has freed the bitmap the button was showing, so CreateWnd is run again to hand it the
  // new one.
  if (HandleAllocated()) CreateWnd();
}

void TBitBtn::CreateWnd() {
  TButton::CreateWnd();
  // An empty glyph sends null, which takes the image off the button.
  SendMessage(Handle(), BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(Glyph.Empty() ? nullptr : Glyph.Handle()));
}

// ---- TCheckBox ----
TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner) {
  width_ = 97;
  height_ = 17;
  // clang-format off
  PublishBool("Checked", [this] { return Checked(); }, [this](bool v) { SetChecked(v); });
  // Only two states are kept: "cbGrayed" arrives as 2, is not 1, and so clears the box.
  PublishEnum("State", {"cbUnchecked", "cbChecked", "cbGrayed"}, [this] { return Checked() ? 1 : 0; },
              [this](int v) { SetChecked(v == 1); });
  // clang-format on
}

void TCheckBox::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.class_name = "Button";
  p.style |= BS_AUTOCHECKBOX;
}

void TCheckBox::CreateWnd() { SendMessage(Handle(), BM_SETCHECK, checked_ ? BST_CHECKED : BST_UNCHECKED, 0); }
// Must run while the window still exists, since Checked asks the window for the state.
void TCheckBox::DestroyWnd() { checked_ = Checked(); }

// The native box toggles itself on a click, so the window's answer counts while there is one and
// checked_ only otherwise. The const_cast is there to call Handle from a const method.
bool TCheckBox::Checked() const {
  auto* self = const_cast<TCheckBox*>(this);
  if (HandleAllocated()) return SendMessage(self->Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED;
  return checked_;
}

void TCheckBox::SetChecked(bool c) {
  checked_ = c;
  if (HandleAllocated()) from_code([&] { SendMessage(Handle(), BM_SETCHECK, c ? BST_CHECKED : BST_UNCHECKED, 0); });
}

void TCheckBox::WndProc(TMessage& m) {
  if (m.Msg == CN_COMMAND) {
    if (HIWORD(m.WParam) == BN_CLICKED && !updating()) {
      // The box has already toggled when BN_CLICKED arrives, so the field is brought up to date
      // before Click runs the handlers.
      checked_ = Checked();
      Click();
    }
    return;
  }
  TWinControl::WndProc(m);
}

// ---- TEdit ----
TEdit::TEdit(TComponent* owner) : TWinControl(owner) {
  width_ = 121;
  height_ = 21;
  color_ = clWindow;
  // clang-format off
  PublishString("Text", [this] { return GetText(); }, [this](std::string v) { SetText(v); });
  PublishInt("MaxLength", [this] { return max_length_; }, [this](std::int64_t v) { SetMaxLength(static_cast<int>(v)); });
  PublishBool("ReadOnly", [this] { return read_only_; }, [this](bool v) { SetReadOnly(v); });
  // Published as text: an empty string means no masking, and only the first byte of a longer one
  // counts, so "*#" gives '*'.
  PublishString("PasswordChar", [this] { return password_ ? std::string(1, password_) : std::string(); },
                [this](std::string v) { SetPasswordChar(v.empty() ? 0 : v[0]); });
  // clang-format on
}

// The handler is moved on only one of the two paths. A false from the base class means the event
// name is unknown, which a form table reports as a fault.
bool TEdit::SetEvent(std::string_view name, TNotifyEvent handler) {
  if (name == "OnChange") {
    OnChange = std::move(handler);
    return true;
  }
  return TWinControl::SetEvent(name, std::move(handler));
}

void TEdit::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.class_name = "Edit";
  p.style |= ES_AUTOHSCROLL | WS_BORDER;
  if (read_only_) p.style |= ES_READONLY;
  if (password_) p.style |= ES_PASSWORD;
  p.ex_style |= WS_EX_CLIENTEDGE;
}

void TEdit::CreateWnd() {
  // Zero does not mean no typing: the edit control then uses its own large default limit. The
  // limit holds for typed text, not for text set by code.
  SendMessage(Handle(), EM_LIMITTEXT, static_cast<WPARAM>(max_length_), 0);
  // The cast to unsigned char stops a byte of 0x80 or more from being sign-extended into a
  // different character code.
  SendMessage(Handle(), EM_SETPASSWORDCHAR, static_cast<unsigned char>(password_), 0);
}

void TEdit::SetMaxLength(int n) {
  max_length_ = std::max(0, n);
  if (HandleAllocated()) SendMessage(Handle(), EM_LIMITTEXT, static_cast<WPARAM>(max_length_), 0);
}

void TEdit::SetReadOnly(bool r) {
  read_only_ = r;
  if (HandleAllocated()) SendMessage(Handle(), EM_SETREADONLY, r, 0);
}

void TEdit::SetPasswordChar(char c) {
  password_ = c;
  if (HandleAllocated()) {
    SendMessage(Handle(), EM_SETPASSWORDCHAR, static_cast<unsigned char>(c), 0);
    // Repaints so that text already on screen shows the new masking.
    Invalidate();
  }
}

void TEdit::WndProc(TMessage& m) {
  if (m.Msg == CN_COMMAND) {
    if (HIWORD(m.WParam) == EN_CHANGE && !updating() && OnChange) OnChange(this);
    return;
  }
  TWinControl::WndProc(m);
}

// ---- TLabel ----
TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) {
  width_ = 65;
  height_ = 13;
  // clang-format off
  PublishBool("Transparent", [this] { return Transparent; }, [this](bool v) { Transparent = v; Invalidate(); });
  PublishBool("AutoSize", [this] { return auto_size_; }, [this](bool v) { SetAutoSize(v); });
  PublishBool("WordWrap", [this] { return word_wrap_; }, [this](bool v) { SetWordWrap(v); });
  // clang-format on
  Font.OnChange = [this](TObject*) {
    AdjustBounds();
    Invalidate();
  };
  AdjustBounds();
}

void TLabel::SetAutoSize(bool on) {
  auto_size_ = on;
  AdjustBounds();
}

void TLabel::SetWordWrap(bool on) {
  word_wrap_ = on;
  AdjustBounds();
  Invalidate();
}

void TLabel::SetText(std::string_view s) {
  TGraphicControl::SetText(s);
  AdjustBounds();
}

// Shared by AdjustBounds and Paint, so the text is drawn with the same line breaking it was
// measured with.
unsigned TLabel::TextFormat() const { return gdi::DT_LEFT | (word_wrap_ ? gdi::DT_WORDBREAK : gdi::DT_SINGLELINE); }

// The text's extent in the label's font: one line, or the lines of the present width when wrapping.
void TLabel::AdjustBounds() {
  if (!auto_size_) return;
  // The label has no window to take a DC from, so it measures on a temporary memory DC.
  HDC dc = gdi::CreateCompatibleDC(nullptr);
  auto old = gdi::SelectObject(dc, Font.Handle());
  // On one line the starting width of 0 is no limit, as DT_CALCRECT widens the rectangle to fit.
  // When wrapping, the present width sets the line breaks.
  gdi::RECT r{0, 0, word_wrap_ ? width_ : 0, 0};
  // A space stands in for empty text so that the label keeps the height of one line; its width is
  // then set to 0 below.
  gdi::DrawText(dc, text_.empty() ? std::string(" ") : text_, &r, TextFormat() | gdi::DT_CALCRECT);
  gdi::SelectObject(dc, old);
  gdi::DeleteDC(dc);
  const int w = text_.empty() ? 0 : r.right - r.left, h = r.bottom - r.top;
  // When wrapping, the width stays and only the height follows the text: a 100-wide label whose
  // lines measure 80 x 26 becomes 100 x 26.
  if (w != width_ || h != height_) SetBounds(left_, top_, word_wrap_ ? width_ : w, h);
}

void TLabel::Paint() {
  gdi::RECT r{0, 0, width_, height_};
  if (!Transparent) {
    Canvas.BrushColor = color_;
    Canvas.FillRect(r);
  }
  HDC dc = Canvas.Handle();
  gdi::SelectObject(dc, Canvas.Font.Handle());
  gdi::SetBkMode(dc, gdi::TRANSPARENT);
  gdi::SetTextColor(dc, ColorToRGB(enabled_ ? Font.Color() : (0x80000000u | gdi::COLOR_GRAYTEXT)));
  gdi::DrawText(dc, text_, &r, TextFormat());
}

// ---- TPanel ----
TPanel::TPanel(TComponent* owner) : TCustomControl(owner) {
  width_ = 185;
  height_ = 41;
}

void TPanel::WndProc(TMessage& m) {
  // The inherited paint runs first, so the caption lands on top of the finished background. It is
  // drawn through a separate DC, because the paint cycle is over by then.
  TCustomControl::WndProc(m);
  if (m.Msg == WM_PAINT && !text_.empty() && HandleAllocated()) {
    HDC dc = GetDC(Handle());
    gdi::RECT r{0, 0, width_, height_};
    gdi::SelectObject(dc, Font.Handle());
    gdi::SetBkMode(dc, gdi::TRANSPARENT);
    gdi::SetTextColor(dc, ColorToRGB(Font.Color()));
    gdi::DrawText(dc, GetText(), &r, gdi::DT_CENTER | gdi::DT_VCENTER | gdi::DT_SINGLELINE);
    ReleaseDC(Handle(), dc);
  }
}

// ---- TGroupBox ----
TGroupBox::TGroupBox(TComponent* owner) : TCustomControl(owner) {
  width_ = 185;
  height_ = 105;
  TabStop = false;
}

void TGroupBox::CreateParams(TCreateParams& p) {
  TCustomControl::CreateParams(p);
  p.class_name = "Button";
  p.style |= BS_GROUPBOX;
  // Cleared after the base class has filled in the style, as the frame itself should not take the
  // focus.
  p.style &= ~WS_TABSTOP;
}

// ---- TControlItems ----
void TControlItems::Put(int index, std::string_view s) {
  // Delete drops the attached object, so it is fetched first and put back on the new row. Delete
  // and Insert also carry the change to the native list.
  TObject* o = Objects(index);
  BeginUpdate();
  Delete(index);
  Insert(index, s);
  PutObject(index, o);
  EndUpdate();
}

void TControlItems::Insert(int index, std::string_view s) {
  TStringList::Insert(index, s);
  if (control_.HandleAllocated()) {
    // The native message needs text ending in a zero byte, which a string_view does not promise,
    // hence the copy.
    std::string str(s);
    SendMessage(control_.Handle(), codes_.insert, static_cast<WPARAM>(index), text_param(str));
  }
}

int TControlItems::Add(std::string_view s) {
  int i = TStringList::Add(s);
  if (control_.HandleAllocated()) {
    std::string str(s);
    // Sends the insert code with the index that TStringList::Add returned, so the native row gets
    // the same position as the list's line.
    SendMessage(control_.Handle(), codes_.insert, static_cast<WPARAM>(i), text_param(str));
  }
  return i;
}

void TControlItems::Delete(int index) {
  TStringList::Delete(index);
  if (control_.HandleAllocated()) SendMessage(control_.Handle(), codes_.remove, static_cast<WPARAM>(index), 0);
}

void TControlItems::Clear() {
  TStringList::Clear();
  if (control_.HandleAllocated()) SendMessage(control_.Handle(), codes_.reset, 0, 0);
}

// Resets the native list first, so filling it again does not double the rows. Rows are then added
// in list order.
void TControlItems::Fill() {
  HWND h = control_.Handle();
  SendMessage(h, codes_.reset, 0, 0);
  for (int i = 0; i < Count(); ++i) {
    std::string s = Get(i);
    SendMessage(h, codes_.add, 0, text_param(s));
  }
}

// ---- TComboBox ----
TComboBox::TComboBox(TComponent* owner)
    : TWinControl(owner), items_(*this, {CB_ADDSTRING, CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT}) {
  width_ = 145;
  height_ = 21;
  color_ = clWindow;
  // clang-format off
  PublishString("Text", [this] { return GetText(); }, [this](std::string v) { SetText(v); });
  PublishInt("ItemIndex", [this] { return ItemIndex(); }, [this](std::int64_t v) { SetItemIndex(static_cast<int>(v)); });
  // The kind of combo box is a creation style, so a change of Style needs a new window.
  PublishEnum("Style", {"csDropDown", "csSimple", "csDropDownList"}, [this] { return static_cast<int>(Style); },
              [this](int v) { Style = static_cast<TComboBoxStyle>(v); RecreateWnd(); });
  PublishObject("Items", [this] { return &items_; });
  PublishInt("DropDownCount", [this] { return DropDownCount; }, [this](std::int64_t v) { DropDownCount = static_cast<int>(v); });
  // clang-format on
  // Replacing the items keeps an editable box's text; a list-only box loses its selection.
  items_.OnChange = [this](TObject*) {
    // Without a window the remembered index must not outlive its row: index 4 with 3 items left
    // becomes -1. With a window, the native control holds the selection.
    if (!HandleAllocated()) {
      if (item_index_ >= items_.Count()) item_index_ = -1;
    }
  };
}

bool TComboBox::SetEvent(std::string_view name, TNotifyEvent handler) {
  if (name == "OnChange") {
    OnChange = std::move(handler);
    return true;
  }
  return TWinControl::SetEvent(name, std::move(handler));
}

void TComboBox::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.class_name = "ComboBox";
  p.style |= WS_VSCROLL | (Style == TComboBoxStyle::csDropDownList ? CBS_DROPDOWNLIST
                           : Style == TComboBoxStyle::csSimple     ? CBS_SIMPLE
                                                                   : CBS_DROPDOWN | CBS_AUTOHSCROLL);
}

void TComboBox::CreateWnd() {
  std::string text = text_;
  items_.Fill();
  // Rows must be in place before one can be selected. Index -1 clears the selection and the edit
  // field with it, which is why the next line puts typed text back. A list-only box has no free
  // text to restore.
  SendMessage(Handle(), CB_SETCURSEL, static_cast<WPARAM>(item_index_), 0);
  if (item_index_ < 0 && Style != TComboBoxStyle::csDropDownList) SetWindowText(Handle(), text);
}

// Reads the selection from the window while it still exists, so CreateWnd can restore it in the
// next one.
void TComboBox::DestroyWnd() { item_index_ = ItemIndex(); }

int TComboBox::ItemIndex() const {
  auto* self = const_cast<TComboBox*>(this);
  if (HandleAllocated()) return static_cast<int>(SendMessage(self->Handle(), CB_GETCURSEL, 0, 0));
  return item_index_;
}

void TComboBox::SetItemIndex(int i) {
  // An index outside the list means no selection: with 3 items, 3 becomes -1. The items therefore
  // have to be filled in before the index is set.
  if (i < -1 || i >= items_.Count()) i = -1;
  // Without a window, text_ also takes the chosen row's text, or becomes empty for -1, as the
  // native box would show it.
  item_index_ = i;
  if (HandleAllocated()) from_code([&] { SendMessage(Handle(), CB_SETCURSEL, static_cast<WPARAM>(i), 0); });
  else text_ = i >= 0 ? items_.Get(i) : std::string();
}

void TComboBox::WndProc(TMessage& m) {
  if (m.Msg == CN_COMMAND) {
    UINT code = HIWORD(m.WParam);
    // CBN_EDITCHANGE reports typing, so OnChange covers both picking a row and editing the text.
    // The index is read again before the handler runs.
    if ((code == CBN_SELCHANGE || code == CBN_EDITCHANGE) && !updating()) {
      item_index_ = ItemIndex();
      if (OnChange) OnChange(this);
    }
    return;
  }
  TWinControl::WndProc(m);
}

// ---- TListBox ----
TListBox::TListBox(TComponent* owner)
    : TWinControl(owner), items_(*this, {LB_ADDSTRING, LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT}) {
  width_ = 121;
  height_ = 97;
  color_ = clWindow;
  // clang-format off
  PublishInt("ItemIndex", [this] { return ItemIndex(); }, [this](std::int64_t v) { SetItemIndex(static_cast<int>(v)); });
  PublishInt("TopIndex", [this] { return TopIndex(); }, [this](std::int64_t v) { SetTopIndex(static_cast<int>(v)); });
  PublishObject("Items", [this] { return &items_; });
  // clang-format on
}

void TListBox::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.class_name = "ListBox";
  // LBS_NOTIFY makes the list report clicks to its parent. LBS_NOINTEGRALHEIGHT keeps the height
  // as set instead of shrinking it to whole rows.
  p.style |= LBS_NOTIFY | WS_VSCROLL | WS_BORDER | LBS_NOINTEGRALHEIGHT;
  p.ex_style |= WS_EX_CLIENTEDGE;
}

// The order matters: filling resets selection and scrolling, and selecting a row may scroll it
// into view, so the top row is set last.
void TListBox::CreateWnd() {
  items_.Fill();
  SendMessage(Handle(), LB_SETCURSEL, static_cast<WPARAM>(item_index_), 0);
  SendMessage(Handle(), LB_SETTOPINDEX, static_cast<WPARAM>(top_index_), 0);
}

// Both values are read while the window still exists; the user may have changed either one since
// they were last stored.
void TListBox::DestroyWnd() {
  item_index_ = ItemIndex();
  top_index_ = TopIndex();
}

int TListBox::ItemIndex() const {
  auto* self = const_cast<TListBox*>(this);
  if (HandleAllocated()) return static_cast<int>(SendMessage(self->Handle(), LB_GETCURSEL, 0, 0));
  return item_index_;
}

void TListBox::SetItemIndex(int i) {
  item_index_ = i;
  if (HandleAllocated()) SendMessage(Handle(), LB_SETCURSEL, static_cast<WPARAM>(i), 0);
}

int TListBox::TopIndex() const {
  auto* self = const_cast<TListBox*>(this);
  if (HandleAllocated()) return static_cast<int>(SendMessage(self->Handle(), LB_GETTOPINDEX, 0, 0));
  return top_index_;
}

void TListBox::SetTopIndex(int i) {
  // Negative values become 0, the first row.
  top_index_ = std::max(0, i);
  if (HandleAllocated()) SendMessage(Handle(), LB_SETTOPINDEX, static_cast<WPARAM>(top_index_), 0);
}

}  // namespace platform::components
