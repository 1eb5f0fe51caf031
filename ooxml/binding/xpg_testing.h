// Helpers of the generated round-trip tests: the probes of xpg_probe.h, and comparisons with
// readable failures.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/unicode.h"
#include "ooxml/binding/xpg_document.h"
#include "ooxml/binding/xpg_probe.h"
#include "xml/typed_lists.h"
#include "xml/xml_stream.h"

namespace ooxml {

// Output of the writer without its declaration line and without the CR that ends every tag.
inline std::string Compact(const std::string& written) {
  std::string out;
  const auto body = written.find('\r');
  for (std::size_t i = body == std::string::npos ? 0 : body + 1; i < written.size(); ++i)
    if (written[i] != '\r') out += written[i];
  return out;
}

// The items joined by "; " (the form of XmlCase::reports).
inline std::string Joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& s : items) out += (out.empty() ? "" : "; ") + s;
  return out;
}

// One case of a table of XML in and XML out: what is read, what is written back, and the reports
// the reading gives (joined by "; ").
struct XmlCase {
  const char* title;
  std::string in;
  std::string out;
  std::string reports = {};
};

// A failure saying that what differs after the round trip.
inline ::testing::AssertionResult XpgDiffer(const char* what) {
  return ::testing::AssertionFailure() << what << " differs after the round trip";
}

// Equal values, two NaNs (unset doubles) counting as equal.
inline bool XpgSameDouble(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// The same items as text, in the same order.
inline bool XpgSameList(const TBaseXpgList& a, const TBaseXpgList& b) {
  if (a.GetCount() != b.GetCount()) return false;
  for (int i = 0; i < a.GetCount(); ++i)
    if (a.GetAsString(i) != b.GetAsString(i)) return false;
  return true;
}

// One kept element with two attributes, text and a nested element.
inline void XpgPopulateAny(TXPGAnyElements& list) {
  TXPGAnyElement* e = list.Add(u"x14:kept", u"");
  e->Attributes.emplace_back(u"xmlns:x14", u"urn:example:kept");
  e->Attributes.emplace_back(u"val", u"a<b");
  auto child = std::make_unique<TXPGAnyElement>(list.Owner, u"x14:inner", u"text & more");
  child->Attributes.emplace_back(u"n", u"1");
  child->Depth = 1;
  e->Children.push_back(std::move(child));
}

}  // namespace ooxml
