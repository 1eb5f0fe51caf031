// The reader against expat on a corpus of parts written by other producers and by hand: attribute
// values (their TABs and line ends read as blanks), line ends (CR LF and CR as LF) and text, which
// is compared where the reader reports it: from a start tag to the next tag, past comments and
// processing instructions (whose events follow the start tag's).
#include <expat.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <fstream>
#include <sstream>

#include "core/unicode.h"
#include "xml/xml_reader.h"

namespace {

using namespace xml;
using Events = std::vector<std::string>;

// Writes the reader's events as strings in the form ExpatLog uses: "<" with name, attributes and
// "|" text, "/" for an end tag, "!" for a comment and "?" for an instruction. Both logs must keep
// to one format, or equal parses compare as different.
class ReaderLog : public TXpgReadXML {
public:
  Events events;
  void BeginTag() override {
    std::string e = "<" + std::string(RawQualifiedName());
    for (int i = 0; i < Attributes.GetCount(); ++i) {
      e += " " + core::u8(Attributes.GetName(i)) + "=" + core::u8(Attributes.GetValue(i));
    }
    if (HasText()) {
      e += "|" + core::u8(XmlDecodeSpan(RawText()));
      // GetText must agree with decoding the raw bytes by hand.
      EXPECT_EQ(GetText(), XmlDecodeSpan(RawText()));
    }
    events.push_back(e);
  }
  void EndTag() override { events.push_back("/" + std::string(RawQualifiedName())); }
  void Comment() override { events.push_back("!" + core::u8(GetComment())); }
  void ProcessingInstruction() override {
    TXpgReadXML::ProcessingInstruction();
    events.push_back("?" + std::string(RawQualifiedName()));
  }
};

struct ExpatLog {
  Events events;
  std::string text;
  bool after_start = false;
  std::size_t start = 0;  // the event of the start tag the text belongs to

  // Adds the gathered text to its start tag's event, found by index because comments and
  // instructions may have been logged since. For <t>a<!--x-->b</t> the events are "<t" and "!x"
  // until the end tag turns the first into "<t|ab".
  void Flush() {
    if (after_start && !text.empty()) events[start] += "|" + text;
    text.clear();
    after_start = false;
  }
  static void Start(void* self, const XML_Char* name, const XML_Char** atts) {
    auto* log = static_cast<ExpatLog*>(self);
    // Must come before start is reassigned, or the parent's text would land on the child's event.
    log->Flush();
    std::string e = std::string("<") + name;
    for (int i = 0; atts[i]; i += 2) e += std::string(" ") + atts[i] + "=" + atts[i + 1];
    log->start = log->events.size();
    log->events.push_back(e);
    log->after_start = true;
  }
  static void End(void* self, const XML_Char* name) {
    auto* log = static_cast<ExpatLog*>(self);
    log->Flush();
    log->events.push_back(std::string("/") + name);
  }
  static void Chars(void* self, const XML_Char* s, int len) {
    auto* log = static_cast<ExpatLog*>(self);
    // Expat may deliver one text in several calls, and s is not null-terminated, so pieces are
    // appended by length. Text after a child's end tag is skipped, as Flush has cleared
    // after_start.
    if (log->after_start) log->text.append(s, static_cast<std::size_t>(len));
  }
  static void Comment(void* self, const XML_Char* data) {
    static_cast<ExpatLog*>(self)->events.push_back(std::string("!") + data);
  }
  static void PI(void* self, const XML_Char* target, const XML_Char*) {
    static_cast<ExpatLog*>(self)->events.push_back(std::string("?") + target);
  }
  // Expat reports the XML declaration apart from processing instructions, while the reader logs it
  // as one, hence the fixed "?xml".
  static void Decl(void* self, const XML_Char*, const XML_Char*, int) {
    static_cast<ExpatLog*>(self)->events.push_back("?xml");
  }
};

Events WithExpat(const std::string& xml, std::string& error) {
  ExpatLog log;
  XML_Parser p = XML_ParserCreate(nullptr);
  XML_SetUserData(p, &log);
  XML_SetElementHandler(p, ExpatLog::Start, ExpatLog::End);
  XML_SetCharacterDataHandler(p, ExpatLog::Chars);
  XML_SetCommentHandler(p, ExpatLog::Comment);
  XML_SetProcessingInstructionHandler(p, ExpatLog::PI);
  XML_SetXmlDeclHandler(p, ExpatLog::Decl);
  // The final argument marks the input as complete, so a document cut short is an error too. On
  // success error keeps the caller's value.
  if (XML_Parse(p, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_ERROR)
    error = XML_ErrorString(XML_GetErrorCode(p));
  XML_ParserFree(p);
  return log.events;
}

Events WithReader(const std::string& xml, std::size_t buffer) {
  ReaderLog log;
  log.SetInitialBufferSize(buffer);
  XmlMemoryStream in(xml);
  log.Parse(in);
  return log.events;
}

std::string ReadFile(const std::filesystem::path& path) {
  // Binary mode keeps CR LF as stored, so that both parsers face the same line ends.
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(XmlDifferential, CorpusEventsMatchExpat) {
  // Relative to the working directory, so the failure message below prints the absolute path.
  const std::filesystem::path dir = "tests/corpus/diff";
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << std::filesystem::absolute(dir);
  std::set<std::string> producers;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    const std::string xml = ReadFile(entry.path());
    std::string error;
    Events expected = WithExpat(xml, error);
    ASSERT_EQ(error, "") << name << " is not well-formed for the oracle";
    ASSERT_FALSE(expected.empty()) << name;
    EXPECT_EQ(WithReader(xml, 65536), expected) << name;
    // With 61 bytes to start with, tags and texts in longer files fall across block boundaries.
    EXPECT_EQ(WithReader(xml, 61), expected) << name << " (small buffer)";
    // The producer is the part of the file name before "__"; a name without it is taken whole.
    producers.insert(name.substr(0, name.find("__")));
    ++files;
  }
  // Guards against passing on a corpus that is nearly empty or lacks one of these two producers.
  EXPECT_GE(files, 20);
  EXPECT_TRUE(producers.count("hand"));
  EXPECT_TRUE(producers.count("openpyxl"));
}

}  // namespace
