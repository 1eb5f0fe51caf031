/*
 * Wraps the Windows common controls, menus, an image and a tool bar as components whose state
 * lives in C++ fields and is mirrored to a native window or menu handle. Setters store the value
 * first and send it on if a handle exists; CreateParams picks the window class and style bits, and
 * CreateWnd replays stored state into a new window. Reflected notices come back through WndProc,
 * which updates the fields before calling the event handlers. Pages, tool buttons and menu items
 * hold raw pointers to their containers, so destructors and free notifications must unlink both
 * sides. Menu items and tool buttons draw command ids from one counter.
 */
#include "platform/components/comctrls.h"

#include <algorithm>
#include <set>

#include "platform/win/controls.h"

namespace platform::components {

using namespace platform::win;

namespace {
// The first id handed out is 101. Because menu items and tool buttons share this counter, a
// command id points to one object, and 0 stays free for TPopupMenu::Popup to read as "nothing
// chosen".
int next_command() {
  static int id = 100;
  return ++id;
}

SYSTEMTIME to_system(const core::LocalTime& t) {
  SYSTEMTIME s;
  s.wYear = static_cast<WORD>(t.year);
  s.wMonth = static_cast<WORD>(t.month);
  s.wDay = static_cast<WORD>(t.day);
  s.wDayOfWeek = static_cast<WORD>(t.day_of_week);
  s.wHour = static_cast<WORD>(t.hour);
  s.wMinute = static_cast<WORD>(t.minute);
  s.wSecond = static_cast<WORD>(t.second);
  s.wMilliseconds = static_cast<WORD>(t.millisecond);
  return s;
}

core::LocalTime from_system(const SYSTEMTIME& s) {
  core::LocalTime t;
  t.year = s.wYear;
  t.month = s.wMonth;
  t.day = s.wDay;
  t.day_of_week = s.wDayOfWeek;
  t.hour = s.wHour;
  t.minute = s.wMinute;
  t.second = s.wSecond;
  t.millisecond = s.wMilliseconds;
  return t;
}
}  // namespace

// ---- TLabeledEdit ----
TLabeledEdit::TLabeledEdit(TComponent* owner) : TEdit(owner), label_(new TLabel(this)) {
  label_->SetName("SubLabel");
  label_->FreeNotification(this);  // the label's parent may free it first
  // The getter reads label_ when it is asked, so it yields null once Notification has dropped the
  // label.
  PublishObject("EditLabel", [this] { return label_; });
}

// Clears label_ when the label goes away first; the null tests in the setters below depend on
// this.
void TLabeledEdit::Notification(TComponent* c, TOperation op) {
  TEdit::Notification(c, op);
  if (op == TOperation::opRemove && c == label_) label_ = nullptr;
}

// Puts the label's bottom edge 3 pixels above the edit: with top_ at 50 and a label 13 high, the
// label's top is 50 - 13 - 3 = 34 and its bottom 47. Reads left_ and top_, so it has to run after
// they change.
void TLabeledEdit::place_label() {
  if (label_) label_->SetBounds(left_, top_ - label_->Height() - 3, label_->Width(), label_->Height());
}

// The label lies outside the edit's rectangle, so it is placed in the same parent as a sibling,
// not inside the edit. That is also why moving, showing and enabling have to be passed on to it by
// hand.
void TLabeledEdit::SetParent(TWinControl* parent) {
  TEdit::SetParent(parent);
  if (label_) label_->SetParent(parent);
  place_label();
}

void TLabeledEdit::SetBounds(int left, int top, int width, int height) {
  TEdit::SetBounds(left, top, width, height);
  place_label();
}

void TLabeledEdit::SetVisible(bool v) {
  TEdit::SetVisible(v);
  if (label_) label_->SetVisible(v);
}

void TLabeledEdit::SetEnabled(bool e) {
  TEdit::SetEnabled(e);
  if (label_) label_->SetEnabled(e);
}

// ---- TStatusBar ----
void TStatusPanel::SetText(std::string_view s) {
  text_ = std::string(s);
  if (bar_) bar_->update_text(index_);
}

void TStatusPanel::SetWidth(int w) {
  width_ = w;
  if (bar_) bar_->update_parts();
}

TStatusBar::TStatusBar(TComponent* owner) : TWinControl(owner) {
  height_ = 19;
  TabStop = false;
  // clang-format off
  PublishString("SimpleText", [this] { return SimpleText; }, [this](std::string v) {
    SimpleText = std::move(v);
    if (HandleAllocated() && SimplePanel) SendMessage(Handle(), SB_SETTEXT, SB_SIMPLEID, reinterpret_cast<LPARAM>(SimpleText.c_str()));
  });
  PublishBool("SimplePanel", [this] { return SimplePanel; }, [this](bool v) {
    SimplePanel = v;
    if (HandleAllocated()) SendMessage(Handle(), SB_SIMPLE, v, 0);
  });
  // clang-format on
}

// The index is taken before the push, so the first panel gets 0 and index_ matches the position in
// panels_. Panels are held by unique_ptr, so the returned reference stays good when later calls
// grow the vector.
TStatusPanel& TStatusBar::AddPanel(int width) {
  auto p = std::make_unique<TStatusPanel>();
  p->bar_ = this;
  p->index_ = PanelCount();
  p->width_ = width;
  panels_.push_back(std::move(p));
  update_parts();
  return *panels_.back();
}

TStatusPanel& TStatusBar::Panels(int i) {
  // The check comes before the cast to size_t, which would turn a negative index into a huge one.
  if (i < 0 || i >= PanelCount()) throw EComponentError("List index out of bounds (" + std::to_string(i) + ")");
  return *panels_[static_cast<std::size_t>(i)];
}

void TStatusBar::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.class_name = "msctls_statusbar32";
  p.style |= CCS_BOTTOM;
  // The base class's style may carry the tab stop bit; it is cleared here so that the Tab key
  // passes the bar by.
  p.style &= ~WS_TABSTOP;
}

void TStatusBar::CreateWnd() {
  // Parts come first: a text is addressed to a part by index, so the part has to exist before
  // update_text sends to it. This also delivers widths and texts that were set before there was a
  // window.
  update_parts();
  for (int i = 0; i < PanelCount(); ++i) update_text(i);
  if (SimplePanel) SendMessage(Handle(), SB_SIMPLE, 1, 0);
}

// SB_SETPARTS wants right edges, not widths, so the widths are summed. Panels of 50, 80 and 100
// give 50, 130 and 230, and the last edge then becomes -1, making the edges 50, 130, -1. The last
// panel's own width therefore has no effect on the display.
void TStatusBar::update_parts() {
  if (!HandleAllocated()) return;
  std::vector<int> edges;
  int x = 0;
  for (auto& p : panels_) edges.push_back(x += p->width_);
  if (!edges.empty()) edges.back() = -1;  // the last panel takes the rest
  SendMessage(Handle(), SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
}

// Needs a valid index, as it does no range check of its own. Without a window it does nothing,
// since CreateWnd sends the texts later.
void TStatusBar::update_text(int i) {
  if (!HandleAllocated()) return;
  const std::string& t = panels_[static_cast<std::size_t>(i)]->text_;
  SendMessage(Handle(), SB_SETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t.c_str()));
}

// ---- TTabSheet / TPageControl ----
TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner) {
  // The page body starts hidden and TPageControl::layout shows it when it is the active one. This
  // is separate from tab_visible_, which decides whether the page has a tab in the strip.
  visible_ = false;
  TabStop = false;
  // clang-format off
  PublishInt("PageIndex", [this] { return PageIndex(); }, nullptr);
  PublishBool("TabVisible", [this] { return tab_visible_; }, [this](bool v) { SetTabVisible(v); });
  // clang-format on
}

// A page freed before its page control leaves it.
TTabSheet::~TTabSheet() {
  if (page_control_) page_control_->remove_page(this);
}

// Position among all pages, including those whose tab is hidden; -1 without a page control.
// active_ in TPageControl counts this way, while the native control counts as TabIndex does.
int TTabSheet::PageIndex() const {
  if (!page_control_) return -1;
  auto& p = page_control_->pages_;
  return static_cast<int>(std::find(p.begin(), p.end(), this) - p.begin());
}

// Position in the native tab strip, counting just the pages with a visible tab. For pages A, B
// (tab hidden) and C, C has PageIndex 2 but TabIndex 1, and B gives -1. TPageControl::PageForTab
// is the reverse mapping.
int TTabSheet::TabIndex() const {
  if (!page_control_ || !tab_visible_) return -1;
  int tab = 0;
  for (TTabSheet* p : page_control_->pages_) {
    if (p == this) return tab;
    if (p->tab_visible_) ++tab;
  }
  return -1;
}

void TTabSheet::SetTabVisible(bool v) {
  if (v == tab_visible_) return;
  tab_visible_ = v;
  // Hiding or showing one tab shifts the numbers of those after it, so the whole strip is
  // refilled. The active page is not changed by this.
  if (page_control_) page_control_->rebuild_tabs();
}

// Order matters: the page leaves the old control while page_control_ still points to it, since
// remove_page does not touch that pointer. Then the new pointer and parent are set, and
// insert_page comes last because it ends in a layout that sets the page's bounds and visibility.
void TTabSheet::SetPageControl(TPageControl* pc) {
  if (pc == page_control_) return;
  if (page_control_) page_control_->remove_page(this);
  page_control_ = pc;
  if (pc) {
    SetParent(pc);
    pc->insert_page(this);
  }
}

void TTabSheet::SetText(std::string_view s) {
  TWinControl::SetText(s);
  const int tab = TabIndex();
  // A tab index of 0 or more implies that page_control_ is set, so it needs no null test of its
  // own.
  if (tab >= 0 && page_control_->HandleAllocated()) {
    // pszText needs a writable, null-terminated buffer, and a string_view promises neither, hence
    // the local copy that lives until the send returns.
    std::string text(s);
    TCITEM item;
    item.mask = TCIF_TEXT;
    item.pszText = text.data();
    SendMessage(page_control_->Handle(), TCM_SETITEM, static_cast<WPARAM>(tab), reinterpret_cast<LPARAM>(&item));
  }
}

TPageControl::TPageControl(TComponent* owner) : TWinControl(owner) {
  width_ = 289;
  height_ = 193;
  // clang-format off
  PublishInt("ActivePageIndex", [this] { return active_; }, [this](std::int64_t v) { SetActivePageIndex(static_cast<int>(v)); });
  // Getter and setter cast straight between the enum and an int, so the order of these names has
  // to agree with the enumerators' values.
  PublishEnum("TabPosition", {"tpTop", "tpBottom", "tpLeft", "tpRight"}, [this] { return static_cast<int>(tab_position_); },
              [this](int v) { SetTabPosition(static_cast<TTabPosition>(v)); });
  PublishEnum("Style", {"tsTabs", "tsButtons", "tsFlatButtons"}, [this] { return static_cast<int>(style_); },
              [this](int v) { SetStyle(static_cast<TTabStyle>(v)); });
  // clang-format on
}

// Pages are not deleted here. Clearing their back pointers keeps a page destroyed later from
// calling remove_page on a control that is gone.
TPageControl::~TPageControl() {
  for (TTabSheet* p : pages_) p->page_control_ = nullptr;
}

bool TPageControl::SetEvent(std::string_view name, TNotifyEvent handler) {
  if (name == "OnChange") {
    OnChange = std::move(handler);
    return true;
  }
  return TWinControl::SetEvent(name, std::move(handler));
}

namespace {

// The window style bits of a tab strip on that side.
win::DWORD tab_position_style(TTabPosition position) {
  switch (position) {
    case TTabPosition::tpBottom: return TCS_BOTTOM;
    case TTabPosition::tpLeft: return TCS_VERTICAL;
    // TCS_RIGHT shares its bit with TCS_BOTTOM; it means "right" just because TCS_VERTICAL is set
    // along with it.
    case TTabPosition::tpRight: return TCS_VERTICAL | TCS_RIGHT;
    default: return 0;
  }
}

}  // namespace

void TPageControl::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.class_name = "SysTabControl32";
  p.style |= tab_position_style(tab_position_);
  if (style_ == TTabStyle::tsButtons) p.style |= TCS_BUTTONS;
  // The flat look applies to button-style tabs, so both bits are needed.
  if (style_ == TTabStyle::tsFlatButtons) p.style |= TCS_BUTTONS | TCS_FLATBUTTONS;
}

void TPageControl::CreateWnd() { rebuild_tabs(); }

// The style bits are applied in CreateParams, so an existing window has to be recreated; CreateWnd
// then refills the tabs. Without a window the stored value simply waits. SetTabPosition works the
// same way.
void TPageControl::SetStyle(TTabStyle s) {
  if (s == style_) return;
  style_ = s;
  if (HandleAllocated()) RecreateWnd();
}

void TPageControl::SetTabPosition(TTabPosition p) {
  if (p == tab_position_) return;
  tab_position_ = p;
  if (HandleAllocated()) RecreateWnd();
}

// Turns a native tab number into a page. The order in the test matters: tab counts down only on
// pages whose tab is visible. For A, B (hidden) and C with tab 1, A lowers it to 0, B is skipped
// and C is returned. A negative tab, as TCM_GETCURSEL gives for no selection, yields null.
TTabSheet* TPageControl::PageForTab(int tab) const {
  if (tab < 0) return nullptr;
  for (TTabSheet* p : pages_)
    if (p->tab_visible_ && tab-- == 0) return p;
  return nullptr;
}

// Refills the strip from pages_ and then lays the pages out. Anything that changes the number or
// order of visible tabs has to come through here, or the native tab numbers would no longer match
// TabIndex.
void TPageControl::rebuild_tabs() {
  if (HandleAllocated()) {
    // from_code pairs with the updating() test in WndProc, so that a selection notice raised by
    // these sends is not taken for the user's choice.
    from_code([&] {
      SendMessage(Handle(), TCM_DELETEALLITEMS, 0, 0);
      int tab = 0;
      for (TTabSheet* p : pages_) {
        if (!p->tab_visible_) continue;
        std::string text = p->GetText();
        TCITEM item;
        item.mask = TCIF_TEXT;
        item.pszText = text.data();
        SendMessage(Handle(), TCM_INSERTITEM, static_cast<WPARAM>(tab++), reinterpret_cast<LPARAM>(&item));
      }
      // active_ is a page index and has to be mapped to a tab number. If the active page's tab is
      // hidden this is -1 and no tab is selected.
      const int cur = active_ >= 0 ? pages_[static_cast<std::size_t>(active_)]->TabIndex() : -1;
      if (cur >= 0) SendMessage(Handle(), TCM_SETCURSEL, static_cast<WPARAM>(cur), 0);
    });
  }
  // Runs without a window too, so that the pages already have their bounds and visibility by the
  // time one is created.
  layout();
}

void TPageControl::insert_page(TTabSheet* page) {
  pages_.push_back(page);
  // The first page added becomes the active one; later ones leave the choice alone.
  if (active_ < 0) active_ = 0;
  rebuild_tabs();
}

// Takes the page out of the list but leaves its page_control_ set; the caller either overwrites
// that pointer or is destroying the page. A page that is not in the list is ignored.
void TPageControl::remove_page(TTabSheet* page) {
  auto it = std::find(pages_.begin(), pages_.end(), page);
  if (it == pages_.end()) return;
  const int index = static_cast<int>(it - pages_.begin());
  pages_.erase(it);
  // Keeps the same page active when an earlier one goes: with active_ 2, removing page 0 gives 1.
  // If the active page was the last of three, 2 >= 2 also gives 1. Removing the sole page gives 0
  // >= 0 and so -1, while removing an active page in the middle lets its successor take over the
  // index.
  if (active_ > index || active_ >= PageCount()) --active_;
  if (active_ < 0 && PageCount() > 0) active_ = 0;
  rebuild_tabs();
}

// -1 is accepted and hides all pages; other out-of-range values are ignored without an error.
// OnChange is not called from here, as it reports the user's tab changes.
void TPageControl::SetActivePageIndex(int i) {
  if (i < -1 || i >= PageCount()) return;
  active_ = i;
  const int tab = i >= 0 ? pages_[static_cast<std::size_t>(i)]->TabIndex() : -1;
  // A page whose tab is hidden can still be made active: there is no tab to select, but layout
  // shows its body.
  if (HandleAllocated() && tab >= 0)
    from_code([&] { SendMessage(Handle(), TCM_SETCURSEL, static_cast<WPARAM>(tab), 0); });
  layout();
}

// Gives each page the area inside the tabs and shows just the active one; with active_ at -1 none
// is shown.
void TPageControl::layout() {
  RECT r{0, 0, width_, height_};
  // With 0 as WPARAM the message shrinks a window rectangle to the display area left by the tabs.
  // Before there is a window, the pages get the full size of the control.
  if (HandleAllocated()) SendMessage(Handle(), TCM_ADJUSTRECT, 0, reinterpret_cast<LPARAM>(&r));
  for (int i = 0; i < PageCount(); ++i) {
    TTabSheet* p = pages_[static_cast<std::size_t>(i)];
    p->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
    p->SetVisible(i == active_);
  }
}

void TPageControl::WndProc(TMessage& m) {
  if (m.Msg == CN_NOTIFY) {
    auto* hdr = reinterpret_cast<const NMHDR*>(m.LParam);
    if (hdr->code == TCN_SELCHANGE && !updating()) {
      // The control reports a tab number, so it is mapped to a page and then to that page's index.
      // If no page matches, active_ stays as it was.
      if (TTabSheet* p = PageForTab(static_cast<int>(SendMessage(Handle(), TCM_GETCURSEL, 0, 0))))
        active_ = p->PageIndex();
      layout();
      // Called after active_ and the layout are up to date, so the handler sees the new page.
      if (OnChange) OnChange(this);
    }
    return;
  }
  TWinControl::WndProc(m);
  // Comes after the base class has handled the message, since layout reads width_ and height_.
  if (m.Msg == WM_SIZE) layout();
}

// ---- TTabControl ----
TTabControl::TTabControl(TComponent* owner) : TWinControl(owner) {
  width_ = 289;
  height_ = 193;
  PublishInt(
      "TabIndex", [this] { return static_cast<std::int64_t>(index_); },
      [this](std::int64_t v) { SetTabIndex(static_cast<int>(v)); });
}

bool TTabControl::SetEvent(std::string_view name, TNotifyEvent handler) {
  if (name == "OnChange") {
    OnChange = std::move(handler);
    return true;
  }
  return TWinControl::SetEvent(name, std::move(handler));
}

void TTabControl::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.class_name = "SysTabControl32";
  p.style |= tab_position_style(tab_position_);
}

// Also called by SetTabs on a live window, which is why the old items are deleted first. index_
// has to be within tabs_ by then.
void TTabControl::CreateWnd() {
  from_code([&] {
    SendMessage(Handle(), TCM_DELETEALLITEMS, 0, 0);
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
      std::string text = tabs_[i];
      TCITEM item;
      item.mask = TCIF_TEXT;
      item.pszText = text.data();
      SendMessage(Handle(), TCM_INSERTITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
    if (index_ >= 0) SendMessage(Handle(), TCM_SETCURSEL, static_cast<WPARAM>(index_), 0);
  });
}

// Keeps index_ valid for the new list: going from five tabs with index 4 to two tabs gives 1, and
// an empty list gives -1. If nothing was selected and there are tabs now, the first one is taken.
void TTabControl::SetTabs(std::vector<std::string> tabs) {
  tabs_ = std::move(tabs);
  if (index_ >= static_cast<int>(tabs_.size())) index_ = static_cast<int>(tabs_.size()) - 1;
  if (index_ < 0 && !tabs_.empty()) index_ = 0;
  if (HandleAllocated()) CreateWnd();
}

void TTabControl::SetTabIndex(int i) {
  if (i < -1 || i >= static_cast<int>(tabs_.size())) return;
  index_ = i;
  if (HandleAllocated() && i >= 0) from_code([&] { SendMessage(Handle(), TCM_SETCURSEL, static_cast<WPARAM>(i), 0); });
}

void TTabControl::SetTabPosition(TTabPosition p) {
  if (p == tab_position_) return;
  tab_position_ = p;
  if (HandleAllocated()) RecreateWnd();
}

// Display area inside the tabs, in the control's own coordinates because the rectangle starts at
// 0, 0.
gdi::RECT TTabControl::DisplayRect() {
  RECT r{0, 0, width_, height_};
  SendMessage(Handle(), TCM_ADJUSTRECT, 0, reinterpret_cast<LPARAM>(&r));
  return r;
}

void TTabControl::WndProc(TMessage& m) {
  if (m.Msg == CN_NOTIFY) {
    auto* hdr = reinterpret_cast<const NMHDR*>(m.LParam);
    if (hdr->code == TCN_SELCHANGE && !updating()) {
      // Here the native tab number is the index itself, as each string in tabs_ has a tab; no
      // mapping as in TPageControl is needed.
      index_ = static_cast<int>(SendMessage(Handle(), TCM_GETCURSEL, 0, 0));
      if (OnChange) OnChange(this);
    }
    return;
  }
  TWinControl::WndProc(m);
}

// ---- TDateTimePicker ----
TDateTimePicker::TDateTimePicker(TComponent* owner) : TWinControl(owner) {
  width_ = 186;
  height_ = 21;
  PublishEnum(
      "Kind", {"dtkDate", "dtkTime"}, [this] { return static_cast<int>(Kind); },
      [this](int v) {
        Kind = static_cast<TDateTimeKind>(v);
        // The kind selects a style bit in CreateParams, so the window is built anew. DestroyWnd
        // saves the current value and CreateWnd puts it back.
        RecreateWnd();
      });
}

bool TDateTimePicker::SetEvent(std::string_view name, TNotifyEvent handler) {
  if (name == "OnChange") {
    OnChange = std::move(handler);
    return true;
  }
  return TWinControl::SetEvent(name, std::move(handler));
}

void TDateTimePicker::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.class_name = "SysDateTimePick32";
  if (Kind == TDateTimeKind::dtkTime) p.style |= DTS_TIMEFORMAT;
}

void TDateTimePicker::CreateWnd() {
  // The range is sent before the value, so the limits are already in force when the control
  // receives the date.
  push_range();
  SYSTEMTIME s = to_system(value_);
  SendMessage(Handle(), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&s));
}

// Reads the date out of the control while its window still exists, so that it survives a
// recreation.
void TDateTimePicker::DestroyWnd() { value_ = DateTime(); }

// Slot 0 is the minimum and slot 1 the maximum. Both are filled each time, but the flags tell the
// control which ones count, so an unset limit is passed along and ignored.
void TDateTimePicker::push_range() {
  if (!HandleAllocated()) return;
  SYSTEMTIME r[2] = {to_system(min_), to_system(max_)};
  SendMessage(Handle(), DTM_SETRANGE, (has_min_ ? GDTR_MIN : 0) | (has_max_ ? GDTR_MAX : 0),
              reinterpret_cast<LPARAM>(r));
}

// The window is asked when there is one; value_ is the answer without a window or when the control
// does not report a valid date.
core::LocalTime TDateTimePicker::DateTime() const {
  // Handle() is not callable on a const object, hence the cast.
  auto* self = const_cast<TDateTimePicker*>(this);
  if (!HandleAllocated()) return value_;
  SYSTEMTIME s;
  if (SendMessage(self->Handle(), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&s)) != GDT_VALID) return value_;
  return from_system(s);
}

void TDateTimePicker::SetDateTime(const core::LocalTime& t) {
  value_ = t;
  if (HandleAllocated()) {
    SYSTEMTIME s = to_system(t);
    from_code([&] { SendMessage(Handle(), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&s)); });
  }
}

// Starts from the current value so that the time of day is kept and just the date part changes.
void TDateTimePicker::SetDate(int year, int month, int day) {
  core::LocalTime t = DateTime();
  t.year = year;
  t.month = month;
  t.day = day;
  SetDateTime(core::to_local(core::from_local(t)));  // normalised, weekday filled
}

void TDateTimePicker::SetMinDate(const core::LocalTime& t) {
  min_ = t;
  has_min_ = true;
  // push_range sends both limits together, so setting one keeps the other in force.
  push_range();
}

void TDateTimePicker::SetMaxDate(const core::LocalTime& t) {
  max_ = t;
  has_max_ = true;
  push_range();
}

void TDateTimePicker::WndProc(TMessage& m) {
  if (m.Msg == CN_NOTIFY) {
    auto* hdr = reinterpret_cast<const NMHDR*>(m.LParam);
    if (hdr->code == DTN_DATETIMECHANGE && !updating()) {
      // Brings the stored value up to date before the handler runs.
      value_ = DateTime();
      if (OnChange) OnChange(this);
    }
    return;
  }
  TWinControl::WndProc(m);
}

// ---- TMenuItem / TPopupMenu ----
namespace {

// Addresses of the menu items that exist now, added by the constructor and erased by the
// destructor. FromData uses it to tell an item's address from other data found in a menu message.
// As a local static it is ready on first use.
std::set<const TMenuItem*>& live_items() {
  static std::set<const TMenuItem*> items;
  return items;
}

// Gives the caption as it appears on screen, for measuring. An '&' is skipped and the character
// after it is copied whatever it is, so "&File" gives "File" and "A && B" gives "A & B". An '&' at
// the very end is dropped.
std::string without_prefix(std::string_view caption) {
  std::string out;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    else if (caption[i] == '&') continue;
    out += caption[i];
  }
  return out;
}

}  // namespace

// The low byte is the key and the modifier bits sit above it, so scCtrl | 'S' gives "Ctrl+S" and
// scShift | (VK_F1 + 4) gives "Shift+F5". A key not covered here gives an empty string even with
// modifiers set, and callers then leave the shortcut out.
std::string ShortCutToText(TShortCut shortcut) {
  const unsigned key = shortcut & 0xFF;
  std::string name;
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) name = std::string(1, static_cast<char>(key));
  else if (key >= VK_F1 && key <= VK_F1 + 11) name = "F" + std::to_string(key - VK_F1 + 1);
  else if (key == VK_DELETE) name = "Del";
  else if (key == VK_INSERT) name = "Ins";
  else if (key == VK_RETURN) name = "Enter";
  else if (key == VK_ESCAPE) name = "Esc";
  if (name.empty()) return {};
  std::string out;
  if (shortcut & scShift) out += "Shift+";
  if (shortcut & scCtrl) out += "Ctrl+";
  if (shortcut & scAlt) out += "Alt+";
  return out + name;
}

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner), command_(next_command()) {
  // clang-format off
  PublishString("Caption", [this] { return Caption; }, [this](std::string v) { Caption = std::move(v); });
  PublishBool("Enabled", [this] { return Enabled; }, [this](bool v) { Enabled = v; });
  PublishBool("Checked", [this] { return Checked; }, [this](bool v) { Checked = v; });
  PublishBool("Visible", [this] { return Visible; }, [this](bool v) { Visible = v; });
  PublishBool("Default", [this] { return Default; }, [this](bool v) { Default = v; });
  PublishInt("ImageIndex", [this] { return ImageIndex; }, [this](std::int64_t v) { ImageIndex = static_cast<int>(v); });
  // clang-format on
  live_items().insert(this);
}

// Unlinks both ways: the parent forgets this item and the sub-items lose their parent pointer. The
// sub-items are not deleted here.
TMenuItem::~TMenuItem() {
  live_items().erase(this);
  if (parent_)
    parent_->items_.erase(std::remove(parent_->items_.begin(), parent_->items_.end(), this), parent_->items_.end());
  for (TMenuItem* c : items_) c->parent_ = nullptr;
}

// Looks the address up in the live set before anything is read through it, so data from a foreign
// menu or a destroyed item gives null.
TMenuItem* TMenuItem::FromData(std::uintptr_t data) {
  auto* item = reinterpret_cast<TMenuItem*>(data);
  return live_items().count(item) ? item : nullptr;
}

// Climbs to the topmost item and looks at its owner. This works because both menu classes create
// their root item with themselves as owner; an item not yet added to a menu usually has another
// kind of owner and gives null.
TComponent* TMenuItem::GetParentMenu() const {
  const TMenuItem* root = this;
  while (root->parent_) root = root->parent_;
  TComponent* owner = root->Owner();
  if (dynamic_cast<TPopupMenu*>(owner) || dynamic_cast<TMainMenu*>(owner)) return owner;
  return nullptr;
}

bool TMenuItem::IsRightToLeft() const {
  TComponent* menu = GetParentMenu();
  if (auto* p = dynamic_cast<TPopupMenu*>(menu)) return p->IsRightToLeft();
  if (auto* m = dynamic_cast<TMainMenu*>(menu)) return m->IsRightToLeft();
  return false;
}

TImageList* TMenuItem::MenuImages() const {
  TComponent* menu = GetParentMenu();
  if (auto* p = dynamic_cast<TPopupMenu*>(menu)) return p->Images;
  if (auto* m = dynamic_cast<TMainMenu*>(menu)) return m->Images;
  return nullptr;
}

// Separators are 5 pixels high and ask for no width. Other items take the caption's width, plus 15
// pixels of gap and the shortcut's width if there is one, and the text height plus 6.
void TMenuItem::MeasureItem(TCanvas& canvas, int& width, int& height) {
  if (Caption == "-") {
    width = 0;
    height = 5;
  } else {
    width = canvas.TextWidth(without_prefix(Caption));
    if (const std::string keys = ShortCutToText(ShortCut); !keys.empty()) width += canvas.TextWidth(keys) + 15;
    height = canvas.TextHeight("W") + 6;
  }
  // The handler adjusts the plain size.
  if (OnMeasureItem) OnMeasureItem(this, canvas, width, height);
}

// A handler replaces the whole drawing, background included; the rest is the default look.
void TMenuItem::DrawItem(TCanvas& canvas, const gdi::RECT& r, bool selected) {
  if (OnDrawItem) {
    OnDrawItem(this, canvas, r, selected);
    return;
  }
  HDC dc = canvas.Handle();
  gdi::FillRect(dc, &r, gdi::GetSysColorBrush(selected ? gdi::COLOR_HIGHLIGHT : gdi::COLOR_MENU));
  if (Caption == "-") {
    // A two-pixel band around the middle: for a row from 0 to 5 it runs from 5 / 2 - 1 = 1 to 3.
    RECT line{r.left, (r.top + r.bottom) / 2 - 1, r.right, (r.top + r.bottom) / 2 + 1};
    gdi::DrawEdge(dc, &line, gdi::EDGE_ETCHED, gdi::BF_TOP);
    return;
  }
  gdi::SelectObject(dc, canvas.Font.Handle());
  gdi::SetBkMode(dc, gdi::TRANSPARENT);
  // Disabled wins over selected, so a greyed item stays grey under the highlight.
  gdi::SetTextColor(dc, gdi::GetSysColor(!Enabled   ? gdi::COLOR_GRAYTEXT
                                         : selected ? gdi::COLOR_HIGHLIGHTTEXT
                                                    : gdi::COLOR_MENUTEXT));
  // The text is inset 18 pixels on the left and 4 on the right.
  RECT t{r.left + 18, r.top, r.right - 4, r.bottom};
  gdi::DrawText(dc, Caption, &t, gdi::DT_LEFT | gdi::DT_VCENTER | gdi::DT_SINGLELINE);
}

// Returns true when the message concerned a live TMenuItem and has been answered. False leaves
// m.Result alone, so the caller can pass the message on, for instance when an owner-drawn control
// sent it.
bool DispatchMenuItemDrawing(TMessage& m) {
  if (m.Msg == WM_MEASUREITEM) {
    auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam);
    if (!mis || mis->CtlType != ODT_MENU) return false;
    TMenuItem* item = TMenuItem::FromData(mis->itemData);
    if (!item) return false;
    // WM_MEASUREITEM brings no device context, so the screen's is borrowed and the system menu
    // font is set on the canvas to get true text sizes.
    HDC dc = GetDC(nullptr);
    TCanvas canvas;
    canvas.SetHandle(dc);
    NONCLIENTMETRICS metrics;
    SystemParametersInfo(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0);
    canvas.Font.SetName(metrics.lfMenuFont.lfFaceName);
    // lfHeight is negative when it gives the character height in pixels; at 96 pixels per inch -12
    // becomes 12 * 72 / 96 = 9 points.
    canvas.Font.SetSize(-metrics.lfMenuFont.lfHeight * 72 / 96);
    int w = static_cast<int>(mis->itemWidth), h = static_cast<int>(mis->itemHeight);
    item->MeasureItem(canvas, w, h);
    // A handler may have set a negative size, which would become huge as an unsigned value; it is
    // cut to 0.
    mis->itemWidth = static_cast<UINT>(std::max(w, 0));
    mis->itemHeight = static_cast<UINT>(std::max(h, 0));
    // The canvas lets go of the context before it is released, so it does not hold a dead handle
    // when it is destroyed. The drawing branch below detaches from the menu's context in the same
    // way.
    canvas.SetHandle(nullptr);
    ReleaseDC(nullptr, dc);
    m.Result = 1;
    return true;
  }
  if (m.Msg == WM_DRAWITEM) {
    auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
    if (!dis || dis->CtlType != ODT_MENU) return false;
    TMenuItem* item = TMenuItem::FromData(dis->itemData);
    if (!item) return false;
    TCanvas canvas;
    canvas.SetHandle(dis->hDC);
    item->DrawItem(canvas, dis->rcItem, (dis->itemState & ODS_SELECTED) != 0);
    canvas.SetHandle(nullptr);
    m.Result = 1;
    return true;
  }
  return false;
}

bool TMenuItem::SetEvent(std::string_view name, TNotifyEvent handler) {
  if (name != "OnClick") return false;
  OnClick = std::move(handler);
  return true;
}

// Links the item without taking ownership. The free notification makes Notification drop it from
// items_ when it is destroyed.
void TMenuItem::Add(TMenuItem* item) {
  items_.push_back(item);
  item->parent_ = this;
  item->FreeNotification(this);
}

void TMenuItem::Notification(TComponent* c, TOperation op) {
  if (op == TOperation::opRemove) items_.erase(std::remove(items_.begin(), items_.end(), c), items_.end());
}

void TMenuItem::Click() {
  // A disabled item ignores the click, whether it comes from a menu or from code.
  if (Enabled && OnClick) OnClick(this);
}

TPopupMenu::TPopupMenu(TComponent* owner) : TComponent(owner), root_(new TMenuItem(this)) {
  // clang-format off
  PublishObject("Items", [this] { return root_; });
  PublishBool("OwnerDraw", [this] { return OwnerDraw; }, [this](bool v) { OwnerDraw = v; });
  PublishObject("Images", [this] { return Images; });
  // clang-format on
}

namespace {

// The menu of an item's sub-items (a bar for the main menu's root), every drop-down noted with its
// item; with `owner_draw` every item is marked for its owner's painting (a skin's).
HMENU build_menu(TMenuItem& item, bool bar, bool owner_draw, std::vector<std::pair<HMENU, TMenuItem*>>* dropdowns,
                 bool rtl) {
  // Works recursively: each submenu is filled before it is appended here. An attached submenu is
  // destroyed together with its parent menu, so callers destroy just the top handle.
  HMENU menu = bar ? CreateMenu() : CreatePopupMenu();
  item.SetHandle(menu);
  for (int i = 0; i < item.Count(); ++i) {
    TMenuItem* c = item.Items(i);
    if (!c->Visible) continue;
    UINT flags = (c->Enabled ? MF_ENABLED : MF_GRAYED) | (c->Checked ? MF_CHECKED : 0) | (c->Default ? MF_DEFAULT : 0);
    std::string text = c->Caption;
    // Windows sets the text after a tab character in a column of its own, as in "Open\tCtrl+O".
    if (const std::string keys = ShortCutToText(c->ShortCut); !keys.empty()) text += "\t" + keys;
    if (c->Caption == "-") {
      AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    } else if (c->Count() > 0) {
      HMENU sub = build_menu(*c, false, owner_draw, dropdowns, rtl);
      // Noted after the recursive call, so inner drop-downs come before the one that contains
      // them.
      if (dropdowns) dropdowns->emplace_back(sub, c);
      AppendMenu(menu, flags | MF_POPUP, reinterpret_cast<std::uintptr_t>(sub), text.c_str());
    } else {
      // The command id is what the menu reports when the item is chosen; find_command turns it
      // back into the item.
      AppendMenu(menu, flags, static_cast<std::uintptr_t>(c->Command()), text.c_str());
    }
    // Owner-drawn items keep their text and carry their item for the owner's drawing.
    // A right-to-left menu's items read from the right.
    MENUITEMINFO info;
    info.fMask = MIIM_DATA | (owner_draw || rtl ? MIIM_FTYPE : 0);
    info.dwItemData = reinterpret_cast<ULONG_PTR>(c);
    // The item just appended is the last one. The loop index will not do, as invisible items are
    // skipped and would shift the positions.
    const int pos = GetMenuItemCount(menu) - 1;
    if (owner_draw || rtl) {
      MENUITEMINFO now;
      now.fMask = MIIM_FTYPE;
      // The present type is read first and the new bits are added to it; writing them alone would
      // lose, for example, a separator's type bit.
      GetMenuItemInfo(menu, static_cast<UINT>(pos), TRUE, &now);
      info.fType = now.fType | (owner_draw ? MFT_OWNERDRAW : 0) | (rtl ? MFT_RIGHTORDER : 0);
    }
    SetMenuItemInfo(menu, static_cast<UINT>(pos), TRUE, &info);
  }
  return menu;
}

// Depth-first search through the sub-items. The item passed in is not tested itself, and hidden or
// disabled items are found as well.
TMenuItem* find_command(TMenuItem& item, int command) {
  for (int i = 0; i < item.Count(); ++i) {
    TMenuItem* c = item.Items(i);
    if (c->Command() == command) return c;
    if (TMenuItem* f = find_command(*c, command)) return f;
  }
  return nullptr;
}

}  // namespace

HMENU TPopupMenu::build(TMenuItem& item) { return build_menu(item, false, OwnerDraw, nullptr, IsRightToLeft()); }

TMenuItem* TPopupMenu::find(TMenuItem& item, int command) { return find_command(item, command); }

// ---- TMainMenu ----
TMainMenu::TMainMenu(TComponent* owner) : TComponent(owner), root_(new TMenuItem(this)) {
  // clang-format off
  PublishObject("Items", [this] { return root_; });
  PublishBool("OwnerDraw", [this] { return OwnerDraw; }, [this](bool v) {
    OwnerDraw = v;
    // The owner-draw mark is written into the native items when the menu is built, so the main
    // menu has to be rebuilt. A popup menu needs no such step because it is built anew each time
    // it is shown.
    Rebuild();
  });
  PublishObject("Images", [this] { return Images; });
  // clang-format on
}

// The form lets go of the menu before the handle is destroyed, so its window is not left with a
// dead menu.
TMainMenu::~TMainMenu() {
  if (form_) form_->SetMenu(nullptr);
  destroy_handle();
}

void TMainMenu::Notification(TComponent* c, TOperation op) {
  // Keeps the destructor and Rebuild from reaching a form that no longer exists.
  if (op == TOperation::opRemove && c == form_) form_ = nullptr;
  TComponent::Notification(c, op);
}

// The recorded drop-down handles die with the main handle, so the list has to be emptied too;
// otherwise FindItem could match stale handles.
void TMainMenu::destroy_handle() {
  if (handle_) DestroyMenu(handle_);
  handle_ = nullptr;
  dropdowns_.clear();
}

// Built on first use and kept until destroy_handle, so later changes to items show up after
// Rebuild.
HMENU TMainMenu::Handle() {
  if (!handle_) handle_ = build_menu(*root_, true, OwnerDraw, &dropdowns_, IsRightToLeft());
  return handle_;
}

// Takes the menu off the window before destroying it, then attaches the one that Handle() builds
// afresh. If the form has no window, the old handle is just dropped and the next call of Handle()
// builds a new one.
void TMainMenu::Rebuild() {
  const bool shown = form_ && form_->HandleAllocated();
  if (shown) win::SetMenu(form_->Handle(), nullptr);
  destroy_handle();
  if (shown) {
    win::SetMenu(form_->Handle(), Handle());
    form_->Perform(CM_MENUCHANGED, 0, 0);
  }
}

TMenuItem* TMainMenu::FindItem(std::uintptr_t value, TFindItemKind kind) {
  if (kind == TFindItemKind::fkCommand) return find_command(*root_, static_cast<int>(value));
  // Called for its side effect: it builds the menu if needed, which fills dropdowns_.
  Handle();
  for (auto [menu, item] : dropdowns_)
    if (reinterpret_cast<std::uintptr_t>(menu) == value) return item;
  return nullptr;
}

// True means the command belongs to this menu, even if the item was disabled and Click did
// nothing.
bool TMainMenu::DispatchCommand(int command) {
  TMenuItem* item = find_command(*root_, command);
  if (!item) return false;
  item->Click();
  return true;
}

void TPopupMenu::Popup(int x, int y) {
  // Runs before the menu is built, so the handler can still change, hide or disable items.
  if (OnPopup) OnPopup(this);
  HMENU menu = build(*root_);
  HWND owner = Application().MainForm() ? Application().MainForm()->Handle() : GetActiveWindow();
  // With TPM_RETURNCMD the chosen id is the return value, so the click is handled right here. The
  // call returns when the menu closes, with 0 if nothing was chosen.
  int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_LEFTBUTTON, x, y, 0, owner, nullptr);
  // Destroyed before the click runs; the lookup needs just the TMenuItem tree, not the native
  // handle.
  DestroyMenu(menu);
  if (chosen != 0)
    if (TMenuItem* item = find(*root_, chosen)) item->Click();
}

// ---- TImage ----
TImage::TImage(TComponent* owner) : TGraphicControl(owner) {
  width_ = 105;
  height_ = 105;
  // clang-format off
  PublishObject("Picture", [this] { return &Picture; });
  PublishBool("Stretch", [this] { return Stretch; }, [this](bool v) { Stretch = v; Invalidate(); });
  PublishBool("Transparent", [this] { return Transparent; }, [this](bool v) { Transparent = v; Invalidate(); });
  // clang-format on
}

void TImage::Paint() {
  if (Picture.Empty()) return;
  // Transparency applies to the unscaled picture alone; with Stretch set, the picture is copied
  // opaque.
  if (Transparent && !Stretch) {
    gdi::DrawKeyedBitmap(Canvas.Handle(), 0, 0, Picture.Handle(), true);
    return;
  }
  if (Stretch)
    gdi::StretchBlt(Canvas.Handle(), 0, 0, width_, height_, Picture.Canvas().Handle(), 0, 0, Picture.Width(),
                    Picture.Height(), gdi::SRCCOPY);
  else Canvas.Draw(0, 0, Picture);
}

// ---- TToolButton / TToolBar ----
TToolButton::TToolButton(TComponent* owner) : TComponent(owner), command_(next_command()) {
  // clang-format off
  PublishString("Caption", [this] { return caption_; }, [this](std::string v) { SetCaption(v); });
  PublishBool("Enabled", [this] { return enabled_; }, [this](bool v) { SetEnabled(v); });
  PublishInt("ImageIndex", [this] { return ImageIndex; }, [this](std::int64_t v) { ImageIndex = static_cast<int>(v); });
  PublishEnum("Style", {"tbsButton", "tbsCheck", "tbsDropDown", "tbsSeparator"}, [this] { return static_cast<int>(Style); },
              [this](int v) { Style = static_cast<TToolButtonStyle>(v); });
  // clang-format on
}

bool TToolButton::SetEvent(std::string_view name, TNotifyEvent handler) {
  if (name != "OnClick") return false;
  OnClick = std::move(handler);
  return true;
}

// A button freed before its tool bar leaves it.
TToolButton::~TToolButton() {
  if (bar_) bar_->remove_button(this);
}

// Leaves the old bar first; remove_button also clears bar_ and the free notification. The button
// goes to the end of the list, so on a live window it can simply be appended without a rebuild.
void TToolButton::SetToolBar(TToolBar* bar) {
  if (bar_ == bar) return;
  if (bar_) bar_->remove_button(this);
  bar_ = bar;
  if (bar) {
    bar->buttons_.push_back(this);
    FreeNotification(bar);
    if (bar->HandleAllocated()) bar->add_to_window(this);
  }
}

void TToolButton::SetCaption(std::string_view s) {
  caption_ = std::string(s);
  // The caption is handed over when a button is added to the window, so the buttons are added
  // anew.
  if (bar_) bar_->rebuild();
}

void TToolButton::SetEnabled(bool e) {
  enabled_ = e;
  // The native button is addressed by its command id, not its position. enabled_ is kept as well,
  // for Click and for add_to_window after a rebuild.
  if (bar_ && bar_->HandleAllocated()) SendMessage(bar_->Handle(), TB_ENABLEBUTTON, static_cast<WPARAM>(command_), e);
}

void TToolButton::Click() {
  if (enabled_ && OnClick) OnClick(this);
}

TToolBar::TToolBar(TComponent* owner) : TWinControl(owner) {
  height_ = 29;
  TabStop = false;
  // clang-format off
  PublishBool("ShowCaptions", [this] { return ShowCaptions; }, [this](bool v) { ShowCaptions = v; });
  PublishBool("Flat", [this] { return Flat; }, [this](bool v) {
    Flat = v;
    Invalidate();
  });
  // clang-format on
}

// In the tool bar's client coordinates; an empty rectangle before there is a window.
gdi::RECT TToolBar::ButtonRect(const TToolButton* b) {
  gdi::RECT r{};
  if (HandleAllocated())
    SendMessage(Handle(), TB_GETRECT, static_cast<WPARAM>(b->command_), reinterpret_cast<LPARAM>(&r));
  return r;
}

// The buttons are not deleted here, just unlinked, so that their destructors do not call back into
// a bar that is gone.
TToolBar::~TToolBar() {
  for (TToolButton* b : buttons_) {
    b->bar_ = nullptr;
    b->RemoveFreeNotification(this);
  }
}

void TToolBar::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  p.class_name = "ToolbarWindow32";
  p.style |= TBSTYLE_FLAT | TBSTYLE_LIST | CCS_TOP | CCS_NODIVIDER;
  p.style &= ~WS_TABSTOP;
}

void TToolBar::CreateWnd() {
  // The control must know the size of TBBUTTON before any button is added. The image list also
  // goes in first, so the buttons are added with their images known.
  SendMessage(Handle(), TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  if (Images) SendMessage(Handle(), TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(Images->Handle()));
  for (TToolButton* b : buttons_) add_to_window(b);
}

void TToolBar::add_to_window(TToolButton* b) {
  TBBUTTON tb;
  tb.iBitmap = b->ImageIndex;
  tb.idCommand = b->command_;
  tb.fsState = b->enabled_ ? TBSTATE_ENABLED : 0;
  tb.fsStyle = b->Style == TToolButtonStyle::tbsSeparator  ? BTNS_SEP
               : b->Style == TToolButtonStyle::tbsDropDown ? (BTNS_DROPDOWN | BTNS_AUTOSIZE | BTNS_SHOWTEXT)
               : b->Style == TToolButtonStyle::tbsCheck    ? (BTNS_CHECK | BTNS_AUTOSIZE | BTNS_SHOWTEXT)
                                                           : (BTNS_BUTTON | BTNS_AUTOSIZE | BTNS_SHOWTEXT);
  tb.iString = ShowCaptions ? reinterpret_cast<std::intptr_t>(b->caption_.c_str()) : 0;
  SendMessage(Handle(), TB_ADDBUTTONS, 1, reinterpret_cast<LPARAM>(&tb));
}

// Unlinks the button on both sides, then refills the window from the remaining ones. Called by the
// button's destructor and when it moves to another bar.
void TToolBar::remove_button(TToolButton* b) {
  buttons_.erase(std::remove(buttons_.begin(), buttons_.end(), b), buttons_.end());
  b->bar_ = nullptr;
  b->RemoveFreeNotification(this);
  rebuild();
}

void TToolBar::rebuild() {
  if (!HandleAllocated()) return;
  while (SendMessage(Handle(), TB_BUTTONCOUNT, 0, 0) > 0) SendMessage(Handle(), TB_DELETEBUTTON, 0, 0);
  for (TToolButton* b : buttons_) add_to_window(b);
}

void TToolBar::WndProc(TMessage& m) {
  if (m.Msg == CN_COMMAND) {
    for (TToolButton* b : buttons_)
      if (b->command_ == LOWORD(m.WParam)) b->Click();
    return;
  }
  if (m.Msg == CN_NOTIFY && reinterpret_cast<const NMHDR*>(m.LParam)->code == NM_CUSTOMDRAW) {
    auto* cd = reinterpret_cast<const NMCUSTOMDRAW*>(m.LParam);
    m.Result = CDRF_DODEFAULT;
    // The canvas borrows the control's context for the handlers and gives it up again below,
    // before the message returns.
    Canvas.SetHandle(cd->hdc);
    bool default_draw = true;
    if (cd->dwDrawStage == CDDS_PREPAINT) {
      if (OnCustomDraw) OnCustomDraw(this, cd->rc, default_draw);
      // Notices for single buttons have to be asked for in this answer, which is done just when a
      // button handler is set. A handler that clears default_draw stops the bar's own painting.
      m.Result = (default_draw ? CDRF_DODEFAULT : CDRF_SKIPDEFAULT) | (OnCustomDrawButton ? CDRF_NOTIFYITEMDRAW : 0);
    } else if (cd->dwDrawStage == CDDS_ITEMPREPAINT && OnCustomDrawButton) {
      TToolButton* button = nullptr;
      for (TToolButton* b : buttons_)
        if (static_cast<ULONG_PTR>(b->command_) == cd->dwItemSpec) button = b;
      const UINT s = cd->uItemState;
      unsigned state = 0;
      if (s & CDIS_SELECTED) state |= cdsSelected;
      if (s & CDIS_GRAYED) state |= cdsGrayed;
      if (s & CDIS_DISABLED) state |= cdsDisabled;
      if (s & CDIS_CHECKED) state |= cdsChecked;
      if (s & CDIS_FOCUS) state |= cdsFocused;
      if (s & CDIS_HOT) state |= cdsHot;
      if (s & CDIS_INDETERMINATE) state |= cdsIndeterminate;
      // A button in none of the other states shows its default look.
      if (!(state & (cdsSelected | cdsGrayed | cdsDisabled | cdsFocused | cdsHot))) state |= cdsDefault;
      // The colour is remembered so that a change made by the handler can be noticed, passed on to
      // the control and undone afterwards; otherwise it would carry over to the next button.
      const TColor ink = Canvas.Font.Color();
      if (button) OnCustomDrawButton(this, button, state, default_draw);
      if (default_draw) {
        m.Result = TBCDRF_NOEDGES;
        if (Canvas.Font.Color() != ink) {
          gdi::SetTextColor(cd->hdc, ColorToRGB(Canvas.Font.Color()));
          m.Result |= CDRF_NEWFONT;
        }
      } else {
        m.Result = CDRF_SKIPDEFAULT;
      }
      Canvas.Font.SetColor(ink);
    }
    Canvas.SetHandle(nullptr);
    return;
  }
  if (m.Msg == CN_NOTIFY) {
    auto* nm = reinterpret_cast<const NMTOOLBAR*>(m.LParam);
    if (nm->hdr.code == TBN_DROPDOWN) {
      for (TToolButton* b : buttons_)
        if (b->command_ == nm->iItem && b->DropdownMenu) {
          RECT r{};
          SendMessage(Handle(), TB_GETRECT, static_cast<WPARAM>(b->command_), reinterpret_cast<LPARAM>(&r));
          POINT p{r.left, r.bottom};
          // The button's rectangle is in client coordinates while Popup expects screen ones. The
          // menu opens at the button's lower left corner.
          ClientToScreen(Handle(), &p);
          b->DropdownMenu->Popup(p.x, p.y);
        }
      m.Result = TBDDRET_DEFAULT;
    }
    return;
  }
  TWinControl::WndProc(m);
}

}  // namespace platform::components
