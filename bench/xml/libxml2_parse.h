// Feeds a whole document to a libxml2 SAX2 push parser in 64 KB pieces, as the expat helper does:
// no tree is built, the handlers see every element, attribute and text.
#pragma once

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace bench {

// One timed parse with a counter that has static Start(self, namespace declarations as (prefix, URI)
// pairs, their count, attributes as libxml2's SAX2 quintuples, their count), End(self) and
// Chars(self, len) members: the seconds the parse took, or a negative value
// when the document is not well-formed.
template <class Counter>
double Libxml2TimedParse(Counter& counter, const std::string& bytes) {
  xmlSAXHandler sax{};
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = [](void* self, const xmlChar*, const xmlChar*, const xmlChar*, int nb_namespaces,
                          const xmlChar** namespaces, int nb_attributes, int, const xmlChar** attributes) {
    Counter::Start(self, namespaces, nb_namespaces, attributes, nb_attributes);
  };
  sax.endElementNs = [](void* self, const xmlChar*, const xmlChar*, const xmlChar*) { Counter::End(self); };
  sax.characters = [](void* self, const xmlChar*, int len) { Counter::Chars(self, len); };
  const std::size_t chunk = 65536;
  const auto start = std::chrono::steady_clock::now();
  xmlParserCtxtPtr ctx = xmlCreatePushParserCtxt(&sax, &counter, nullptr, 0, nullptr);
  if (!ctx) return -1.0;
  xmlCtxtUseOptions(ctx, XML_PARSE_NONET | XML_PARSE_HUGE);
  bool ok = true;
  for (std::size_t at = 0; ok && at < bytes.size(); at += chunk) {
    const std::size_t n = std::min(chunk, bytes.size() - at);
    ok = xmlParseChunk(ctx, bytes.data() + at, static_cast<int>(n), at + n == bytes.size()) == 0;
  }
  ok = ok && ctx->wellFormed;
  const auto end = std::chrono::steady_clock::now();
  if (!ok) std::fprintf(stderr, "libxml2: the document is not well-formed\n");
  xmlFreeParserCtxt(ctx);
  return ok ? std::chrono::duration<double>(end - start).count() : -1.0;
}

}  // namespace bench
