/*
 * Plain text work on bytes and UTF-16 units, with no state between calls. Trimming returns views
 * into the caller's text, while the functions that return std::string copy what they keep. format
 * hands its arguments to vformat, which measures the result before it allocates. cut_quotes walks
 * a message from quote to quote and passes the quoted texts to quoted_cut, which counts characters
 * rather than bytes.
 */
#include "core/strings.h"

#include <cstdio>

#include "core/unicode.h"

namespace core {

namespace {
template <class View>
View trim_view(View s) {
  auto space = [](auto c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  // b stops at e and e stops at b, so text of nothing but white space gives an empty view: for two
  // blanks both end at 2.
  std::size_t b = 0, e = s.size();
  while (b < e && space(s[b])) ++b;
  while (e > b && space(s[e - 1])) --e;
  return s.substr(b, e - b);
}
}  // namespace

std::string_view trim(std::string_view s) { return trim_view(s); }
std::u16string_view trim(std::u16string_view s) { return trim_view(s); }

std::vector<std::string> split(std::string_view s, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    // A separator at the very end leaves start equal to s.size(), where substr is still valid, so
    // "a," gives "a" and an empty part.
    std::size_t at = s.find(separator, start);
    if (at == std::string_view::npos) {
      parts.emplace_back(s.substr(start));
      return parts;
    }
    parts.emplace_back(s.substr(start, at - start));
    start = at + 1;
  }
}

bool starts_with_icase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && ascii_iequals(s.substr(0, prefix.size()), prefix);
}

bool ends_with_icase(std::string_view s, std::string_view suffix) {
  // The size test must come first: with a longer suffix the subtraction would wrap round and
  // substr would throw.
  return s.size() >= suffix.size() && ascii_iequals(s.substr(s.size() - suffix.size()), suffix);
}

std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
  // An empty from matches at every position without moving start, so the loop below would never
  // end.
  if (from.empty()) return std::string(s);
  std::string out;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = s.find(from, start);
    if (at == std::string_view::npos) break;
    out.append(s.substr(start, at - start));
    out.append(to);
    // The search goes on in s behind the match and never looks at inserted text, so replacing "a"
    // by "aa" ends. With "aa" to "b", "aaa" becomes "ba".
    start = at + from.size();
  }
  out.append(s.substr(start));
  return out;
}

std::string vformat(const char* fmt, std::va_list args) {
  std::va_list copy;
  // vsnprintf uses up the list it is given; measuring on a copy leaves args fresh for the second
  // call.
  va_copy(copy, args);
  char small[256];
  int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return std::string();
  // n leaves out the terminating zero: 255 characters still fit in small, 256 take the second
  // pass.
  if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, static_cast<std::size_t>(n));
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), fmt, args);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string format(const char* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  std::string out = vformat(fmt, args);
  va_end(args);
  return out;
}

std::string to_hex(const void* data, std::size_t size, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  const auto* p = static_cast<const unsigned char*>(data);
  std::string out(size * 2, '0');
  for (std::size_t i = 0; i < size; ++i) {
    out[2 * i] = digits[p[i] >> 4];
    out[2 * i + 1] = digits[p[i] & 15];
  }
  return out;
}

std::string quoted_cut(std::string_view utf8) {
  // Characters are counted by their first bytes: continuation bytes are 10xxxxxx.
  std::size_t characters = 0, cut = utf8.size();
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
    // The first byte of character 101 sets cut, and the loop runs on to count the rest. With
    // exactly 100 characters cut is not needed.
    if (characters == kQuotedMost) cut = i;
    ++characters;
  }
  if (characters <= kQuotedMost) return std::string(utf8);
  return std::string(utf8.substr(0, cut)) + "... (" + std::to_string(characters) + " characters)";
}

std::u16string quoted_cut(std::u16string_view text) {
  std::size_t characters = 0, cut = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The second half of a surrogate pair belongs to the character before it; a half without its
    // partner counts as one character.
    if (text[i] >= 0xDC00 && text[i] <= 0xDFFF && i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF) continue;
    if (characters == kQuotedMost) cut = i;
    ++characters;
  }
  if (characters <= kQuotedMost) return std::u16string(text);
  std::u16string out(text.substr(0, cut));
  out += u"... (";
  for (const char c : std::to_string(characters)) out += static_cast<char16_t>(c);
  return out + u" characters)";
}

std::string cut_quotes(std::string_view message, std::string_view keep) {
  std::string out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t open = message.find('"', at);
    // A missing opening quote is passed on as npos, since npos + 1 would wrap to 0 and search from
    // the start. A quote left open has its text copied uncut.
    const std::size_t close = open == std::string_view::npos ? open : message.find('"', open + 1);
    if (close == std::string_view::npos) return out.append(message.substr(at));
    out.append(message.substr(at, open + 1 - at));
    const std::string_view quoted = message.substr(open + 1, close - open - 1);
    if (quoted == keep) out += quoted;
    else out += quoted_cut(quoted);
    out += '"';
    at = close + 1;
  }
}

}  // namespace core
