// Small string helpers that several libraries need.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// s without the ASCII white space (blank, TAB, CR, LF, FF, VT) at its ends; a view into s.
std::string_view trim(std::string_view s);
std::u16string_view trim(std::u16string_view s);
// The parts between separators, empty ones kept: "a,,b" gives three, "" gives one empty part.
std::vector<std::string> split(std::string_view s, char separator);
// Prefix and suffix tests that ignore the case of A-Z only.
bool starts_with_icase(std::string_view s, std::string_view prefix);
bool ends_with_icase(std::string_view s, std::string_view suffix);
// s with every occurrence of from, left to right and not overlapping, replaced by to; s unchanged
// when from is empty.
std::string replace_all(std::string_view s, std::string_view from, std::string_view to);

// printf-style formatting into a std::string (C locale rules: '.' decimal point).
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vformat(const char* fmt, std::va_list args);

// Text a message quotes from a file or a device: whole up to kQuotedMost characters, else its first
// kQuotedMost characters followed by "... (N characters)", so that hostile text of megabytes (a name,
// a cell reference) makes a message one can read. No character is split.
inline constexpr std::size_t kQuotedMost = 100;
std::string quoted_cut(std::string_view utf8);
std::u16string quoted_cut(std::u16string_view text);
// The message with each quoted text ("...") cut as quoted_cut cuts it, but for one that is keep (the
// name of the file the message is about).
std::string cut_quotes(std::string_view message, std::string_view keep = {});

// Hex digits of bytes, lower case ("0a1b").
std::string to_hex(const void* data, std::size_t size, bool upper = false);

}  // namespace core
