// Small operations on the window's controls that several handler files share.
#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include "console/records.h"
#include "platform/components/comctrls.h"
#include "platform/components/std_ctrls.h"

namespace console {

namespace pc = platform::components;

// Sets each control enabled (`on`) or disabled.
inline void Enable(std::initializer_list<pc::TControl*> controls, bool on) {
  for (pc::TControl* c : controls) c->SetEnabled(on);
}
inline void EnableAll(const std::vector<pc::TControl*>& controls, bool on) {
  for (pc::TControl* c : controls) c->SetEnabled(on);
}
// Scrolls a list so that its last line shows.
inline void ScrollToEnd(pc::TListBox* list) {
  if (list->Count() > 0) list->SetTopIndex(list->Count() - 1);
}

// Runs its action when the scope ends, by an exception too: a reading's end leaves the window idle
// even when saving its report fails.
template <class F>
class AtScopeEnd {
public:
  explicit AtScopeEnd(F f) : f_(std::move(f)) {}
  ~AtScopeEnd() { f_(); }
  AtScopeEnd(const AtScopeEnd&) = delete;
  AtScopeEnd& operator=(const AtScopeEnd&) = delete;

private:
  F f_;
};

// A picker's date as a query gives it.
inline QueryDate DateOf(const pc::TDateTimePicker* picker) {
  const core::LocalTime t = picker->DateTime();
  return QueryDate{t.year, t.month, t.day};
}

}  // namespace console
