// Conversion between Windows code-page bytes and UTF-16, used only where a file format or a device
// carries code-page text. Bytes that do not decode become U+FFFD; characters the code page cannot
// hold become '?', as the platform's own converters substitute them.
#pragma once

#include <string>
#include <string_view>

namespace core {

// Code pages the project converts: 874, 932, 936, 949, 950, 1250..1258, 20127 (ASCII),
// 28591 (Latin-1), 65001 (UTF-8), the DOS pages 437, 737, 775, 850, 852, 855, 857, 858, 860..866
// and 869, 1361 (Johab), and the Macintosh pages 10000 (Roman), 10007 (Cyrillic), 10017
// (Ukrainian), 10029 (Central European) and 10079 (Icelandic).
bool codepage_supported(int codepage);

// Throws core::Error for a code page that is not supported.
std::u16string codepage_to_utf16(int codepage, std::string_view bytes);
// `lossy`, when given, is set to whether any character had to be substituted.
std::string utf16_to_codepage(int codepage, std::u16string_view text, bool* lossy = nullptr);

// As codepage_to_utf16, in UTF-8; throws core::Error for a code page that is not supported.
std::string codepage_to_utf8(int codepage, std::string_view bytes);

// The code page of a font's character set (a font record's or a device context's charset byte);
// 0 for the sets that name none (ANSI 0, default 1, symbol 2, OEM 255 and unknown values).
int charset_codepage(int charset);
// As utf16_to_codepage, from UTF-8 (ill-formed UTF-8 becomes U+FFFD first, then '?').
std::string utf8_to_codepage(int codepage, std::string_view utf8, bool* lossy = nullptr);

}  // namespace core
