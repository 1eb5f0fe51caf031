// How the PDF writer writes numbers, literal and hexadecimal strings, the WinAnsi (Windows-1252)
// character set and code-page text, plus small geometry and sorting helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pdf {

// Windows font character sets the writer distinguishes.
constexpr int ANSI_CHARSET = 0;
constexpr int DEFAULT_CHARSET = 1;
constexpr int GB2312_CHARSET = 134;
// The reference system's default font character set (GB2312), used in place of DEFAULT_CHARSET.
constexpr int SystemDefaultCharset = GB2312_CHARSET;

// "0.####" with '.' whatever the locale: at most four decimals, no trailing zeros, "-0" never
// written. Non-finite values raise TPDFException "Out of range" (they have no PDF form).
std::string FormatReal(double x);
// FormatReal's text appended to Out.
void AppendReal(std::string& out, double x);
// Room for any FormatReal text: the fixed form of the largest double.
constexpr std::size_t kRealTextRoom = 400;
// FormatReal's text written at At, which has kRealTextRoom bytes of room; answers its end.
char* WriteReal(char* at, double x);
// Escapes LF, CR, '(', ')' and '\'; every other byte is copied. Callers add the parentheses.
std::string EscapeLiteral(std::string_view s);
// EscapeLiteral's text appended to Out.
void AppendEscapedLiteral(std::string& out, std::string_view s);
std::string HexOfByte(std::uint8_t b);
std::string HexOfWord(std::uint16_t w);
// HexOfWord's four digits appended to Out.
void AppendHexOfWord(std::string& out, std::uint16_t w);
std::string ZeroPadInt(long long n, int width);
std::string ReplaceChar(std::string_view s, char ch, std::string_view repl);
// 1-based position of SubStr in S at or after Start; 0 when absent or either is empty.
int PosFrom(std::string_view sub, std::string_view s, int start);
inline int ChooseInt(bool cond, int a, int b) { return cond ? a : b; }
inline std::string ChooseStr(bool cond, std::string a, std::string b) { return cond ? a : b; }

// A GDI character set's code page (DEFAULT_CHARSET: the system's); 1252 for one not known.
int CharsetToCodePage(int charset);
// "FEFF" + four uppercase digits per UTF-16 unit of S read in the code page of Charset; empty when
// the conversion yields nothing.
std::string AnsiToUTF16BEHex(std::string_view s, int charset);
// The characters of Windows-1252's bytes 0x80..0x9F: the answers for the rest of the set are
// inline, as most text is ASCII.
bool IsWinAnsiHighChar(char16_t w);
std::uint8_t WinAnsiHighByte(char16_t w);
inline bool IsWinAnsiChar(char16_t w) { return w <= 0x7F || (w >= 0xA0 && w <= 0xFE) || IsWinAnsiHighChar(w); }
// The Windows-1252 byte of a character; 0 when the set lacks it.
inline std::uint8_t UnicodeToWinAnsi(char16_t w) {
  if (w <= 0x7F || (w >= 0xA0 && w <= 0xFE)) return static_cast<std::uint8_t>(w);
  return WinAnsiHighByte(w);
}
// The character a WinAnsi byte stands for (0x80-0x9F mapped, other bytes as they are).
char16_t WinAnsiToUnicode(std::uint8_t b);

struct TRealPoint {
  double X = 0;
  double Y = 0;
};
inline TRealPoint MakeRealPoint(double x, double y) { return {x, y}; }

// Swap the coordinates so that x1 <= x2 and y1 <= y2.
void OrderIntRect(int& x1, int& y1, int& x2, int& y2);
void OrderRealRect(double& x1, double& y1, double& x2, double& y2);
// Angle in degrees.
TRealPoint RotatePoint(double x, double y, double angle);
void SwapInts(int& a, int& b);
void SwapReals(double& a, double& b);
// Sorts Words[0..High] ascending.
void SortWords(std::uint16_t* words, int high);

}  // namespace pdf
