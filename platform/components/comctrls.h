// The common controls of the console's form: labelled edits, status bar with panels, page control
// with tab sheets, date-time picker, popup menus, images and the tool bar.
#pragma once

#include <string>
#include <vector>

#include "core/clock.h"
#include "platform/components/std_ctrls.h"

namespace platform::components {

// An edit with a label above it (the label sits on the edit's parent).
class TLabeledEdit : public TEdit {
public:
  // Also makes its label, "SubLabel", a component of the edit freed with it.
  explicit TLabeledEdit(TComponent* owner);
  std::string ClassName() const override { return "TLabeledEdit"; }
  // The label is the edit's own component; it follows the edit's parent, place (3 pixels above it),
  // visibility and enabled state. Not to be called once the label's parent has freed it.
  TLabel& EditLabel() { return *label_; }
  void SetParent(TWinControl* parent) override;
  void SetBounds(int left, int top, int width, int height) override;
  void SetVisible(bool v) override;
  void SetEnabled(bool e) override;

protected:
  void Notification(TComponent* c, TOperation op) override;

private:
  void place_label();
  TLabel* label_;
};

class TStatusBar;
enum class TStatusPanelBevel { pbNone, pbLowered, pbRaised };
enum class TStatusPanelStyle { psText, psOwnerDraw };
enum class TPanelAlignment { taLeftJustify, taRightJustify, taCenter };
class TStatusPanel {
public:
  // How a skin frames and places the panel (the window draws its own panels plainly).
  TPanelAlignment Alignment = TPanelAlignment::taLeftJustify;
  TStatusPanelBevel Bevel = TStatusPanelBevel::pbLowered;
  TStatusPanelStyle Style = TStatusPanelStyle::psText;
  bool RightToLeft = false;
  const std::string& Text() const { return text_; }
  void SetText(std::string_view s);
  int Width() const { return width_; }
  void SetWidth(int w);

private:
  friend class TStatusBar;
  TStatusBar* bar_ = nullptr;
  int index_ = 0;
  std::string text_;
  int width_ = 50;
};

class TStatusBar : public TWinControl {
public:
  // Starts 19 pixels high, out of the tab order, with SimpleText and SimplePanel published.
  explicit TStatusBar(TComponent* owner);
  std::string ClassName() const override { return "TStatusBar"; }
  // Widths in pixels. The bar owns its panels; Panels throws EComponentError for an index outside them.
  TStatusPanel& AddPanel(int width);
  int PanelCount() const { return static_cast<int>(panels_.size()); }
  TStatusPanel& Panels(int i);
  bool SimplePanel = false;
  std::string SimpleText;
  // Draws an owner-drawn panel's contents on the bar's canvas (a skin calls it for every panel).
  std::function<void(TStatusBar* bar, TStatusPanel& panel, const gdi::RECT& r)> OnDrawPanel;
  TCanvas Canvas;

protected:
  void CreateParams(TCreateParams& p) override;
  void CreateWnd() override;

private:
  friend class TStatusPanel;
  void update_parts();
  void update_text(int i);
  std::vector<std::unique_ptr<TStatusPanel>> panels_;
};

class TPageControl;
class TTabSheet : public TWinControl {
public:
  // Starts hidden, out of the tab order and in no page control; freeing it takes it out of its control.
  explicit TTabSheet(TComponent* owner);
  ~TTabSheet() override;
  std::string ClassName() const override { return "TTabSheet"; }
  TPageControl* PageControl() const { return page_control_; }
  // Moves the sheet to `pc` (also its parent), as its last page; null takes it out. The page control
  // does not own its sheets.
  void SetPageControl(TPageControl* pc);
  void SetText(std::string_view s) override;
  // -1 without a page control.
  int PageIndex() const;
  // A page without a tab stays in the page control but shows no tab.
  bool TabVisible() const { return tab_visible_; }
  void SetTabVisible(bool v);
  // The index of the page's tab among the tabs shown, -1 when it shows none.
  int TabIndex() const;

private:
  friend class TPageControl;
  TPageControl* page_control_ = nullptr;
  bool tab_visible_ = true;
};

enum class TTabPosition { tpTop, tpBottom, tpLeft, tpRight };
enum class TTabStyle { tsTabs, tsButtons, tsFlatButtons };

// A strip of tabs without pages: the application shows what the chosen tab stands for in the
// controls it puts on the tab control itself.
class TTabControl : public TWinControl {
public:
  // Starts 289 x 193 pixels with no tabs; Tabs are their captions in order.
  explicit TTabControl(TComponent* owner);
  std::string ClassName() const override { return "TTabControl"; }
  const std::vector<std::string>& Tabs() const { return tabs_; }
  // A TabIndex past the new tabs moves to the last one; none (-1) becomes the first when there are tabs.
  void SetTabs(std::vector<std::string> tabs);
  int TabIndex() const { return index_; }
  void SetTabIndex(int i);  // fires no OnChange
  TTabPosition TabPosition() const { return tab_position_; }
  void SetTabPosition(TTabPosition p);
  // The area inside the tab strip and frame (client coordinates).
  gdi::RECT DisplayRect();
  TNotifyEvent OnChange;
  bool SetEvent(std::string_view name, TNotifyEvent handler) override;

protected:
  void CreateParams(TCreateParams& p) override;
  void CreateWnd() override;
  void WndProc(TMessage& m) override;

private:
  std::vector<std::string> tabs_;
  int index_ = -1;
  TTabPosition tab_position_ = TTabPosition::tpTop;
};

class TPageControl : public TWinControl {
public:
  // Starts 289 x 193 pixels with no pages; the sheets are its children, freed with it.
  explicit TPageControl(TComponent* owner);
  ~TPageControl() override;
  std::string ClassName() const override { return "TPageControl"; }
  // Pages throws std::out_of_range outside 0..PageCount()-1; -1 as the active index: no page.
  int PageCount() const { return static_cast<int>(pages_.size()); }
  TTabSheet* Pages(int i) const { return pages_.at(static_cast<std::size_t>(i)); }
  int ActivePageIndex() const { return active_; }
  void SetActivePageIndex(int i);  // fires no OnChange
  // The page that tab `tab` shows (pages without a tab have none), or null.
  TTabSheet* PageForTab(int tab) const;
  TTabPosition TabPosition() const { return tab_position_; }
  void SetTabPosition(TTabPosition p);
  TTabStyle Style() const { return style_; }
  void SetStyle(TTabStyle s);
  TNotifyEvent OnChange;
  bool SetEvent(std::string_view name, TNotifyEvent handler) override;

protected:
  void CreateParams(TCreateParams& p) override;
  void CreateWnd() override;
  void WndProc(TMessage& m) override;

private:
  friend class TTabSheet;
  void insert_page(TTabSheet* page);
  void remove_page(TTabSheet* page);
  void layout();
  // The window's tabs again from the pages that show one.
  void rebuild_tabs();
  std::vector<TTabSheet*> pages_;
  int active_ = -1;
  TTabPosition tab_position_ = TTabPosition::tpTop;
  TTabStyle style_ = TTabStyle::tsTabs;
};

enum class TDateTimeKind { dtkDate, dtkTime };

class TDateTimePicker : public TWinControl {
public:
  // Starts 186 x 21 pixels; a new Kind makes the window again.
  explicit TDateTimePicker(TComponent* owner);
  std::string ClassName() const override { return "TDateTimePicker"; }
  // The window's value while it has one, else the last value set (the time of creation at first).
  core::LocalTime DateTime() const;
  void SetDateTime(const core::LocalTime& t);  // fires no OnChange
  // The date part only; the time of day is kept.
  void SetDate(int year, int month, int day);
  void SetMinDate(const core::LocalTime& t);
  void SetMaxDate(const core::LocalTime& t);
  TDateTimeKind Kind = TDateTimeKind::dtkDate;
  TNotifyEvent OnChange;
  bool SetEvent(std::string_view name, TNotifyEvent handler) override;

protected:
  void CreateParams(TCreateParams& p) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void WndProc(TMessage& m) override;

private:
  void push_range();
  core::LocalTime value_ = core::local_now();
  core::LocalTime min_{1752, 9, 14}, max_{9999, 12, 31};
  bool has_min_ = false, has_max_ = false;
};

// A key with its modifiers: the virtual-key code in the low byte, scShift, scCtrl, scAlt above.
using TShortCut = std::uint16_t;
inline constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000;
// "Ctrl+S", "Shift+F5"; empty for no key.
std::string ShortCutToText(TShortCut shortcut);

// Owner drawing of a menu item: its size on a canvas in the menu font, then its picture.
using TMenuMeasureItemEvent = std::function<void(TObject* sender, TCanvas& canvas, int& width, int& height)>;
using TMenuDrawItemEvent = std::function<void(TObject* sender, TCanvas& canvas, const gdi::RECT& r, bool selected)>;

// Reading order of a menu: right-to-left menus lay their bars out from the right and draw their items
// mirrored.
enum class TBiDiMode { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };

class TMenuItem : public TComponent {
public:
  // Gets a command number of its own; Caption, Enabled, Checked, Visible, Default, ImageIndex published.
  explicit TMenuItem(TComponent* owner);
  // Leaves its parent item; its sub-items stay alive (their owner frees them), parentless.
  ~TMenuItem() override;
  std::string ClassName() const override { return "TMenuItem"; }
  std::string Caption;
  bool Enabled = true, Checked = false, Visible = true;
  // The menu's default item (drawn bold).
  bool Default = false;
  int ImageIndex = -1;
  TShortCut ShortCut = 0;
  TNotifyEvent OnClick;
  TMenuMeasureItemEvent OnMeasureItem;
  TMenuDrawItemEvent OnDrawItem;
  bool SetEvent(std::string_view name, TNotifyEvent handler) override;
  // Appends a sub-item without owning it; a sub-item freed elsewhere leaves the list.
  void Add(TMenuItem* item);
  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int i) const { return items_.at(static_cast<std::size_t>(i)); }
  TMenuItem* Parent() const { return parent_; }
  // The menu of the item's sub-items as last built (null before).
  win::HMENU Handle() const { return handle_; }
  void SetHandle(win::HMENU menu) { handle_ = menu; }
  // The popup or main menu the item belongs to, or null.
  TComponent* GetParentMenu() const;
  // The image list of that menu, or null.
  TImageList* MenuImages() const;
  // Whether that menu reads right to left (no menu: left to right).
  bool IsRightToLeft() const;
  int Command() const { return command_; }
  // Runs OnClick when the item is enabled.
  virtual void Click();
  // Owner drawing: OnMeasureItem and OnDrawItem, or the menu's plain look without them.
  void MeasureItem(TCanvas& canvas, int& width, int& height);
  void DrawItem(TCanvas& canvas, const gdi::RECT& r, bool selected);
  // The item whose owner-draw data this is, while it lives; null otherwise.
  static TMenuItem* FromData(std::uintptr_t data);

protected:
  void Notification(TComponent* c, TOperation op) override;

private:
  friend class TPopupMenu;
  std::vector<TMenuItem*> items_;
  TMenuItem* parent_ = nullptr;
  win::HMENU handle_ = nullptr;
  int command_;
};

// Hands a WM_MEASUREITEM or WM_DRAWITEM of an owner-drawn menu item to the item; answers whether the
// message was one (its result is then set).
bool DispatchMenuItemDrawing(TMessage& m);

class TPopupMenu : public TComponent {
public:
  // Makes its root item, a component of the menu.
  explicit TPopupMenu(TComponent* owner);
  std::string ClassName() const override { return "TPopupMenu"; }
  // The root item (owned by the menu); its sub-items are the menu's entries.
  TMenuItem& Items() { return *root_; }
  // Items are drawn by their OnMeasureItem and OnDrawItem (as a skin asks).
  bool OwnerDraw = false;
  TImageList* Images = nullptr;
  TBiDiMode BiDiMode = TBiDiMode::bdLeftToRight;
  bool IsRightToLeft() const { return BiDiMode != TBiDiMode::bdLeftToRight; }
  // Runs the menu at a screen point as a modal loop; the chosen item's OnClick runs.
  void Popup(int x, int y);
  TNotifyEvent OnPopup;

private:
  win::HMENU build(TMenuItem& item);
  TMenuItem* find(TMenuItem& item, int command);
  TMenuItem* root_;
};

// A form's menu bar: its items become the window's menu when the form has a window (the form's
// Menu), and a chosen command runs its item's OnClick.
class TMainMenu : public TComponent {
public:
  // Makes its root item, a component of the menu; a new OwnerDraw builds the bar again.
  explicit TMainMenu(TComponent* owner);
  // Takes itself off the form that shows it and destroys its menu bar.
  ~TMainMenu() override;
  std::string ClassName() const override { return "TMainMenu"; }
  // The root item (owned by the menu); its sub-items are the bar's menus.
  TMenuItem& Items() { return *root_; }
  // Items are drawn by their owner (WM_MEASUREITEM / WM_DRAWITEM), as a skin asks.
  bool OwnerDraw = false;
  TImageList* Images = nullptr;
  TBiDiMode BiDiMode = TBiDiMode::bdLeftToRight;
  bool IsRightToLeft() const { return BiDiMode != TBiDiMode::bdLeftToRight; }
  // The menu bar built from the items (rebuilt after Rebuild); owned by the menu.
  win::HMENU Handle();
  // Builds the bar again from the items and shows it on the form that uses it.
  void Rebuild();
  enum class TFindItemKind { fkCommand, fkHandle };
  // The item with the command or, for fkHandle, whose drop-down is that menu.
  TMenuItem* FindItem(std::uintptr_t value, TFindItemKind kind);
  // Runs the item of a menu command; answers whether the command was one of this menu's.
  bool DispatchCommand(int command);

protected:
  void Notification(TComponent* c, TOperation op) override;

private:
  friend class TCustomForm;
  void destroy_handle();
  TMenuItem* root_;
  win::HMENU handle_ = nullptr;
  std::vector<std::pair<win::HMENU, TMenuItem*>> dropdowns_;
  TCustomForm* form_ = nullptr;
};

class TImage : public TGraphicControl {
public:
  // Starts 105 x 105 pixels, the picture drawn at its top left unless Stretch is set.
  explicit TImage(TComponent* owner);
  std::string ClassName() const override { return "TImage"; }
  TBitmap Picture;
  bool Stretch = false;
  // The colour of the picture's bottom-left pixel shows what lies behind the image.
  bool Transparent = false;
  void Paint() override;
};

class TToolBar;
enum class TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator };

class TToolButton : public TComponent {
public:
  // Gets a command number of its own; freeing it takes it off its tool bar.
  explicit TToolButton(TComponent* owner);
  ~TToolButton() override;
  std::string ClassName() const override { return "TToolButton"; }
  // A new caption rebuilds the bar's buttons; a new Enabled state reaches the bar's window at once.
  std::string Caption() const { return caption_; }
  void SetCaption(std::string_view s);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool e);
  TToolButtonStyle Style = TToolButtonStyle::tbsButton;
  int ImageIndex = -1;
  TPopupMenu* DropdownMenu = nullptr;
  TNotifyEvent OnClick;
  // Binds "OnClick" only; false for any other name.
  bool SetEvent(std::string_view name, TNotifyEvent handler) override;
  // Appends the button to `bar` (null: to none); the bar does not own its buttons.
  void SetToolBar(TToolBar* bar);
  int Command() const { return command_; }
  // Runs OnClick when the button is enabled.
  virtual void Click();

private:
  friend class TToolBar;
  TToolBar* bar_ = nullptr;
  std::string caption_;
  bool enabled_ = true;
  int command_;
};

// The state of a tool-bar button being custom-drawn (a set of these bits).
enum TCustomDrawStateBit : unsigned {
  cdsSelected = 1,
  cdsGrayed = 2,
  cdsDisabled = 4,
  cdsChecked = 8,
  cdsFocused = 16,
  cdsDefault = 32,
  cdsHot = 64,
  cdsMarked = 128,
  cdsIndeterminate = 256
};
using TToolBarCustomDrawEvent = std::function<void(TToolBar* sender, const gdi::RECT& r, bool& default_draw)>;
using TToolBarCustomDrawButtonEvent =
    std::function<void(TToolBar* sender, TToolButton* button, unsigned state, bool& default_draw)>;

class TToolBar : public TWinControl {
public:
  // Starts 29 pixels high, out of the tab order; freeing it leaves its buttons alive, on no bar.
  explicit TToolBar(TComponent* owner);
  ~TToolBar() override;
  std::string ClassName() const override { return "TToolBar"; }
  // Buttons throws std::out_of_range outside 0..ButtonCount()-1.
  int ButtonCount() const { return static_cast<int>(buttons_.size()); }
  TToolButton* Buttons(int i) const { return buttons_.at(static_cast<std::size_t>(i)); }
  TImageList* Images = nullptr;
  bool ShowCaptions = true;
  bool Flat = false;
  // Custom drawing: the bar's background when a paint starts (Canvas is the paint's DC), then each
  // button before the bar draws it; a handler that leaves default_draw set lets the bar draw the
  // button's image and caption (in Canvas.Font's colour), without its edges.
  TToolBarCustomDrawEvent OnCustomDraw;
  TToolBarCustomDrawButtonEvent OnCustomDrawButton;
  TCanvas Canvas;
  // The button's rectangle in the bar (empty without a window).
  gdi::RECT ButtonRect(const TToolButton* b);

protected:
  void CreateParams(TCreateParams& p) override;
  void CreateWnd() override;
  void WndProc(TMessage& m) override;

private:
  friend class TToolButton;
  void add_to_window(TToolButton* b);
  void remove_button(TToolButton* b);
  void rebuild();
  std::vector<TToolButton*> buttons_;
};

}  // namespace platform::components
