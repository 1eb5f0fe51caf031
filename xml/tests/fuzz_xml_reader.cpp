// Fuzz target of the XML reader: strict and lenient parses of any bytes must end in events or a
// core::Error, never a crash; strict events must not depend on where the buffer boundaries fall, with
// names under known prefixes or as written (as many of them either way); and a tree the DOM builds
// must save to XML that parses again to the same tree.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/error.h"
#include "xml/simple_dom.h"
#include "xml/tests/event_log.h"

namespace {

using xml::testing::EventLog;

struct Outcome {
  std::vector<std::string> events;
  std::string error;
};

// Namespaces reported under other prefixes than the input's (two of them the default namespace).
constexpr xml::TXmlKnownNamespace kKnown[] = {
    {"urn:a", "a", "urn:a"}, {"urn:b", "", "urn:b"}, {"urn:strict-b", "", "urn:b"}, {"urn:c", "xdr", "urn:c"}};

Outcome Run(const std::string& input, bool tolerant, std::size_t buffer, bool known = false) {
  EventLog log;
  log.SetInitialBufferSize(buffer);
  if (known) log.SetKnownNamespaces(kKnown);
  xml::XmlMemoryStream in(input);
  Outcome out;
  try {
    if (tolerant) log.ParseTolerant(in);
    else log.Parse(in);
  } catch (const core::Error& e) {
    out.error = e.what();
  }
  for (auto& e : log.events) out.events.push_back(e);
  // Everything else a caller may ask after the parse.
  (void)log.LineCount();
  return out;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  Outcome strict = Run(input, false, 65536);
  Outcome small = Run(input, false, 8 + size % 23);
  Check(strict.events == small.events && strict.error == small.error);
  // Names reported under known prefixes: the same events wherever the boundaries fall, and as many.
  Outcome named = Run(input, false, 65536, true);
  Outcome namedSmall = Run(input, false, 8 + size % 19, true);
  Check(named.events == namedSmall.events && named.error == namedSmall.error);
  Check(named.events.size() == strict.events.size() && named.error == strict.error);
  Run(input, true, 8 + size % 17);

  xml::TXpgSimpleDOM dom;
  try {
    xml::XmlMemoryStream in(input);
    dom.Parse(in);
  } catch (const core::Error&) {
    return 0;
  }
  xml::XmlMemoryStream saved;
  dom.SaveToStream(saved);
  saved.SetPosition(0);
  xml::TXpgSimpleDOM again;
  again.Parse(saved);  // must not throw: the writer's output is well-formed
  xml::XmlMemoryStream resaved;
  again.SaveToStream(resaved);
  Check(resaved.Data() == saved.Data());
  return 0;
}
