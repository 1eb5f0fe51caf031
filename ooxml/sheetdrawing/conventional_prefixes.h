// The drawing and chart bindings know their elements by the conventional prefixes ("xdr:", "a:",
// "c:", "r:"). A part may bind those namespaces to other prefixes, or make one the default
// namespace (some writers put every drawing element in the default namespace): such a part is
// read after its names are put under the conventional prefixes. The SpreadsheetML parts are read
// the same way, with the main namespace as the default one (no prefix).
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "io/stream.h"
#include "xml/xml_stream.h"

namespace ooxml::sheetdrawing {

// A namespace and the prefix its elements carry where the bindings know them; an empty Prefix is
// the default namespace.
struct TConventionalPrefix {
  std::string_view Namespace, Prefix;
};

// Spreadsheet drawing, DrawingML main, chart and relationships ("xdr", "a", "c", "r").
std::span<const TConventionalPrefix> DrawingPrefixes();
// SpreadsheetML main (the default namespace) and relationships ("r").
std::span<const TConventionalPrefix> SpreadsheetMLPrefixes();

// Xml with every element, attribute and namespace declaration of the namespaces of Known under
// their conventional prefixes; Xml unchanged when it already uses them, when a conventional prefix
// is bound to another namespace, or when it cannot be cut into tags.
std::string ConventionalPrefixes(std::string Xml, std::span<const TConventionalPrefix> Known);
// Whether Xml (a whole part, or its beginning cut after a tag) already names the namespaces of Known
// by their conventional prefixes, or cannot be put right.
bool HasConventionalPrefixes(std::string_view Xml, std::span<const TConventionalPrefix> Known);

// ConventionalPrefixes with DrawingPrefixes (the parser reports what cannot be cut into tags).
std::string ConventionalPrefixes(std::string Xml);

// The rest of Part, from its current position, as ConventionalPrefixes gives it, to be parsed.
std::unique_ptr<xml::XmlMemoryStream> ConventionalPart(io::TStream& Part);

}  // namespace ooxml::sheetdrawing
