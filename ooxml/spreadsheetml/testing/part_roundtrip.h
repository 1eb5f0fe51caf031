// Test and fuzzing support: a SpreadsheetML part read through the unit's document and written back,
// for the binding tests, the fuzz target and whatever reads or writes .xlsx parts through the
// bindings.
#pragma once

#include <string>
#include <vector>

namespace ooxml::sml::testing {

struct PartRoundTrip {
  std::string written;               // the part as written back
  std::vector<std::string> reports;  // every report of the read
  int items = 0;                     // streamed items that went through the read events
};

// Reads xml (any of the eight SpreadsheetML parts) and writes it back as the document element it
// held. Every streamed item (shared strings, rows and their cells, column records, merged cells,
// hyperlinks, defined names, comments) is kept as the XML it writes when its read event hands it
// over, and given back to the write event in the same order.
PartRoundTrip RoundTripPart(const std::string& xml);

}  // namespace ooxml::sml::testing
