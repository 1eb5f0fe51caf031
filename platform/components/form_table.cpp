/*
 * Turns a table of component definitions into a live component tree on a form. BuildForm walks the
 * rows in order, finds a row's factory in the registry, creates the component with the form as
 * owner, hooks it to its parent and lets apply set item lines, properties, stored data and events.
 * A failed lookup or a refused value ends in fault, which throws with the row's name. The registry
 * is shared by the whole program, so a new kind has to be registered before a table that names it
 * is built. Loaded runs only after the last row has been read.
 */
#include "platform/components/form_table.h"

#include "platform/components/comctrls.h"
#include "platform/components/ext_ctrls.h"
#include "platform/components/std_ctrls.h"

namespace platform::components {
namespace {

// The map is a local static filled on the first call, so a registration that runs during another
// file's static initialisation still finds it built. std::less<> lets find take a string_view
// without making a std::string.
std::map<std::string, ComponentFactory, std::less<>>& registry() {
  static std::map<std::string, ComponentFactory, std::less<>> r = [] {
    std::map<std::string, ComponentFactory, std::less<>> m;
    m["TButton"] = [](TComponent* o) { return new TButton(o); };
    m["TBitBtn"] = [](TComponent* o) { return new TBitBtn(o); };
    m["TCheckBox"] = [](TComponent* o) { return new TCheckBox(o); };
    m["TEdit"] = [](TComponent* o) { return new TEdit(o); };
    m["TLabel"] = [](TComponent* o) { return new TLabel(o); };
    m["TPanel"] = [](TComponent* o) { return new TPanel(o); };
    m["TGroupBox"] = [](TComponent* o) { return new TGroupBox(o); };
    m["TComboBox"] = [](TComponent* o) { return new TComboBox(o); };
    m["TListBox"] = [](TComponent* o) { return new TListBox(o); };
    m["TTimer"] = [](TComponent* o) { return new TTimer(o); };
    m["TImageList"] = [](TComponent* o) { return new TImageList(o); };
    m["TLabeledEdit"] = [](TComponent* o) { return new TLabeledEdit(o); };
    m["TStatusBar"] = [](TComponent* o) { return new TStatusBar(o); };
    m["TPageControl"] = [](TComponent* o) { return new TPageControl(o); };
    m["TTabSheet"] = [](TComponent* o) { return new TTabSheet(o); };
    m["TDateTimePicker"] = [](TComponent* o) { return new TDateTimePicker(o); };
    m["TPopupMenu"] = [](TComponent* o) { return new TPopupMenu(o); };
    m["TMenuItem"] = [](TComponent* o) { return new TMenuItem(o); };
    m["TImage"] = [](TComponent* o) { return new TImage(o); };
    m["TToolBar"] = [](TComponent* o) { return new TToolBar(o); };
    m["TToolButton"] = [](TComponent* o) { return new TToolButton(o); };
    m["TMainMenu"] = [](TComponent* o) { return new TMainMenu(o); };
    m["TSpeedButton"] = [](TComponent* o) { return new TSpeedButton(o); };
    m["TRadioButton"] = [](TComponent* o) { return new TRadioButton(o); };
    m["TRadioGroup"] = [](TComponent* o) { return new TRadioGroup(o); };
    m["TTrackBar"] = [](TComponent* o) { return new TTrackBar(o); };
    m["TUpDown"] = [](TComponent* o) { return new TUpDown(o); };
    m["TProgressBar"] = [](TComponent* o) { return new TProgressBar(o); };
    m["TMemo"] = [](TComponent* o) { return new TMemo(o); };
    m["THeaderControl"] = [](TComponent* o) { return new THeaderControl(o); };
    m["TListView"] = [](TComponent* o) { return new TListView(o); };
    m["TCheckListBox"] = [](TComponent* o) { return new TCheckListBox(o); };
    return m;
  }();
  return r;
}

// The component and property a table's name sets. A dotted name the component does not publish as
// such ("EditLabel.Caption") sets a property of a published sub-object, as a streamed form does;
// nullptr when no such property is published.
std::pair<TComponent*, std::string_view> property_target(TComponent& c, std::string_view name) {
  // Example: for "EditLabel.Caption" the full name is not published, so "EditLabel" is fetched as
  // an object and the loop goes on with "Caption" on that object. The full name is tried before it
  // is split, so a property published with a dot in its name wins.
  TComponent* target = &c;
  while (!IsPublishedProp(target, name)) {
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return {nullptr, name};
    // A sub-object that is not a TComponent casts to null and counts as not found, because only a
    // TComponent can be searched further.
    target = dynamic_cast<TComponent*>(GetObjectProp(target, name.substr(0, dot)));
    if (!target) return {nullptr, name};
    name.remove_prefix(dot + 1);
  }
  return {target, name};
}

// Does not return, so callers may use a pointer right after the check that calls it. A row without
// a name is reported as "form".
[[noreturn]] void fault(const ComponentDef& d, const std::string& what) {
  throw EComponentError("Form table, " + std::string(d.name.empty() ? "form" : d.name) + ": " + what);
}

// The order matters: item lines go in before the properties, since an index such as TComboBox's
// ItemIndex is checked against the item count and would fall back to -1 on an empty list. Events
// are bound last, so setting a new component's properties does not call the row's own handlers.
void apply(TComponent& c, const ComponentDef& d, const HandlerTable& handlers) {
  if (!d.items.empty()) {
    auto* items = dynamic_cast<TStrings*>(GetObjectProp(&c, "Items"));
    if (!items) fault(d, "has no Items");
    items->BeginUpdate();
    for (std::string_view line : d.items) items->Add(line);
    items->EndUpdate();
  }
  for (const auto& [prop, value] : d.props) {
    const auto [target, name] = property_target(c, prop);
    if (!target) fault(d, "no property " + std::string(prop));
    bool ok = false;
    // An EComponentError from a setter is thrown again with the row and property added; other
    // exception types pass through unchanged. A plain false result becomes the "invalid value"
    // fault below.
    try {
      ok = SetPropText(target, name, value);
    } catch (const EComponentError& e) {
      fault(d, std::string(prop) + ": " + e.what());
    }
    if (!ok) fault(d, "invalid value '" + std::string(value) + "' for " + std::string(prop));
  }
  for (const auto& [name, data] : d.binary) {
    const TComponent::BinaryProperty* b = c.FindBinaryProperty(name);
    if (!b || !b->read) fault(d, "no stored data " + std::string(name));
    b->read(data);
  }
  for (const auto& [event, handler] : d.events) {
    auto it = handlers.find(handler);
    if (it == handlers.end()) fault(d, "no handler " + std::string(handler));
    if (!c.SetEvent(event, it->second)) fault(d, "no event " + std::string(event));
  }
}

}  // namespace

// Assigns through operator[], so registering a kind that already exists, built-in ones included,
// replaces its factory for forms built later.
void RegisterComponentClass(std::string kind, ComponentFactory factory) {
  registry()[std::move(kind)] = std::move(factory);
}

// When a row fails, only that row's component is deleted. Components from earlier rows stay, owned
// by the form, and what was already set on the form is not undone.
void BuildForm(TCustomForm& form, std::span<const ComponentDef> table, const HandlerTable& handlers) {
  std::vector<TComponent*> loading{&form};
  form.BeginLoading();
  // A fault leaves no component in the loading state.
  struct EndLoading {
    // A reference, so the destructor sees the components added after the guard was made. The
    // qualified TComponent::Loaded call there skips overrides: the loading state ends without
    // running start-up work on a half-built form.
    std::vector<TComponent*>& list;
    bool done = false;
    ~EndLoading() {
      if (!done)
        for (TComponent* c : list) c->TComponent::Loaded();
    }
  } guard{loading};
  for (const ComponentDef& d : table) {
    // A row with an empty kind describes the form itself; an empty name leaves the form's present
    // name alone.
    if (d.kind.empty()) {
      if (!d.name.empty()) form.SetName(d.name);
      apply(form, d, handlers);
      continue;
    }
    auto it = registry().find(d.kind);
    if (it == registry().end()) fault(d, "unknown kind " + std::string(d.kind));
    // A component that is no tab sheet, menu item, tool button or control, such as TImageList,
    // matches no branch below; its parent is then only checked to exist.
    TComponent* parent = &form;
    if (!d.parent.empty()) {
      parent = form.FindComponent(d.parent);
      if (!parent) fault(d, "unknown parent " + std::string(d.parent));
    }
    TComponent* c = it->second(&form);
    try {
      c->BeginLoading();
      c->SetName(d.name);
      // Where a component goes depends on both kinds: a tab sheet joins its page control, a menu
      // item its menu, a tool button its bar, a control its windowed parent.
      if (auto* sheet = dynamic_cast<TTabSheet*>(c); sheet && dynamic_cast<TPageControl*>(parent)) {
        // The cast needs no check, as the condition has just tested the parent. A sheet under some
        // other parent falls through to the later branches.
        sheet->SetPageControl(static_cast<TPageControl*>(parent));
      } else if (auto* item = dynamic_cast<TMenuItem*>(c)) {
        if (auto* menu = dynamic_cast<TPopupMenu*>(parent)) menu->Items().Add(item);
        else if (auto* bar = dynamic_cast<TMainMenu*>(parent)) bar->Items().Add(item);
        else if (auto* up = dynamic_cast<TMenuItem*>(parent)) up->Add(item);
        else fault(d, "a menu item needs a menu or menu item as its parent");
      } else if (auto* button = dynamic_cast<TToolButton*>(c)) {
        auto* bar = dynamic_cast<TToolBar*>(parent);
        if (!bar) fault(d, "a tool button needs a tool bar as its parent");
        button->SetToolBar(bar);
      } else if (auto* control = dynamic_cast<TControl*>(c)) {
        auto* wc = dynamic_cast<TWinControl*>(parent);
        if (!wc) fault(d, "parent " + std::string(d.parent) + " is not a windowed control");
        control->SetParent(wc);
      }
      // Applied once the component has its name and place, so a setter can already reach the
      // parent.
      apply(*c, d, handlers);
    } catch (...) {
      delete c;
      throw;
    }
    // Added only after the row has fully succeeded, so a component deleted in the catch block is
    // not in the list the guard walks.
    loading.push_back(c);
  }
  // Set before the loop, so an exception out of a Loaded override does not make the guard run
  // Loaded a second time on components that are done.
  guard.done = true;
  for (TComponent* c : loading) c->Loaded();
}

}  // namespace platform::components
