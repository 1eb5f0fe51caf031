#include "biff/stream/file_kind.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace biff {

namespace {

bool StartsWith(core::ByteSpan Head, std::string_view Prefix) {
  return Head.size() >= Prefix.size() && std::equal(Prefix.begin(), Prefix.end(), Head.begin(),
                                                    [](char a, auto b) { return static_cast<std::uint8_t>(a) == b; });
}

// An .xlsx workbook named as an .xls file comes this way.
constexpr const char* kZip =
    "a ZIP archive, as an .xlsx workbook is: such a file is read as one under a name that "
    "does not end in .xls";

// The kinds told by the bytes they begin with.
struct TSignature {
  std::string_view Bytes;
  const char* Kind;
};

// clang-format off
constexpr TSignature kSignatures[] = {
    {"\x89PNG\r\n\x1A\n", "a PNG image"},
    {"\xFF\xD8\xFF", "a JPEG image"},
    {"GIF87a", "a GIF image"},
    {"GIF89a", "a GIF image"},
    {{"II*\0", 4}, "a TIFF image"},
    {{"MM\0*", 4}, "a TIFF image"},
    {"%PDF-", "a PDF document"},
    {"%!PS", "a PostScript document"},
    {"{\\rtf", "an RTF document"},
    {{"PK\x03\x04", 4}, kZip},
    {{"PK\x05\x06", 4}, kZip},
    {"\x1F\x8B", "a gzip archive"},
    {"BZh", "a bzip2 archive"},
    {{"\xFD" "7zXZ\0", 6}, "an xz archive"},
    {"7z\xBC\xAF\x27\x1C", "a 7-Zip archive"},
    {"Rar!\x1A\x07", "a RAR archive"},
    {"\x7F" "ELF", "an ELF program"},
};
// clang-format on

// Bytes no text holds: the control characters other than tab, line feed, form feed, carriage
// return and the end-of-file mark old DOS editors leave.
bool Binary(std::uint8_t c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\f' && c != '\r' && c != 0x1A; }

char Lower(std::uint8_t c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); }

// Text as its bytes run (an 8-bit or UTF-8 text; UTF-16 with its high bytes left out): what it looks
// like, "" when it holds a byte no text holds.
std::string TextKind(const std::string& Text) {
  if (std::any_of(Text.begin(), Text.end(), [](char c) { return Binary(static_cast<std::uint8_t>(c)); })) return "";
  const std::size_t first = Text.find_first_not_of(" \t\r\n\f");
  if (first == std::string::npos) return "text of blanks only";
  if (Text[first] == '<') {
    std::string start;
    for (std::size_t i = first; i < Text.size() && start.size() < 14; ++i) start += Lower(Text[i]);
    if (start.starts_with("<?xml")) return "an XML document";
    if (start.starts_with("<!doctype html") || start.starts_with("<html")) return "an HTML page";
    return "an XML or HTML document";
  }
  // Values separated by commas, semicolons or tabs: the separator its first line holds most of.
  const std::string_view line = std::string_view(Text).substr(first, Text.find('\n', first) - first);
  const std::array<std::pair<char, const char*>, 3> separators = {{
      {',', "text with comma-separated values (CSV)"},
      {';', "text with semicolon-separated values (CSV)"},
      {'\t', "text with tab-separated values"},
  }};
  const char* kind = "plain text";
  std::ptrdiff_t most = 0;
  for (const auto& [separator, name] : separators) {
    const std::ptrdiff_t n = std::count(line.begin(), line.end(), separator);
    if (n > most) {
      most = n;
      kind = name;
    }
  }
  return kind;
}

}  // namespace

std::string FileKindOf(core::ByteSpan Head, std::uint64_t Size) {
  for (const TSignature& s : kSignatures)
    if (StartsWith(Head, s.Bytes)) return s.Kind;
  // A bitmap states its own size after its two letters.
  if (StartsWith(Head, "BM") && Head.size() >= 6 && core::load_le32(Head.data() + 2) == Size) return "a BMP image";
  if (StartsWith(Head, "RIFF") && Head.size() >= 12 && StartsWith(Head.subspan(8), "WEBP")) return "a WebP image";
  if (StartsWith(Head, "MZ")) return "a Windows program";
  const bool little = StartsWith(Head, "\xFF\xFE"), big = StartsWith(Head, "\xFE\xFF");
  if (little || big) {
    // UTF-16: the low byte of each unit is enough to tell separators and markup.
    std::string text;
    for (std::size_t i = 2; i + 1 < Head.size(); i += 2) {
      const std::uint8_t lo = Head[i + (big ? 1 : 0)], hi = Head[i + (big ? 0 : 1)];
      text += hi == 0 ? static_cast<char>(lo) : 'x';
    }
    const std::string kind = TextKind(text);
    return kind.empty() ? "" : kind + " in UTF-16";
  }
  const std::size_t bom = StartsWith(Head, "\xEF\xBB\xBF") ? 3 : 0;
  return TextKind(std::string(Head.begin() + static_cast<std::ptrdiff_t>(bom), Head.end()));
}

std::string NotAWorkbookMessage(core::ByteSpan Head, std::uint64_t Size) {
  if (Size == 0) return "The file is empty: it holds no workbook";
  const std::string head = "The file is not a workbook: ";
  if (!Head.empty() && std::all_of(Head.begin(), Head.end(), [](std::uint8_t b) { return b == 0; }))
    return head + "its first " + std::to_string(Head.size()) + " bytes are all zeros";
  const std::string kind = FileKindOf(Head, Size);
  if (!kind.empty()) return head + "it looks like " + kind;
  return head +
         "it is neither a compound file nor a ZIP archive nor a file of BIFF records, nor any other kind of "
         "file told here";
}

}  // namespace biff
