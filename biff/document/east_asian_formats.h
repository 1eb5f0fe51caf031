// The East Asian built-in number formats 50 to 58, which files use without a FORMAT record: dates
// and times whose masks depend on the language. The reader gives them the masks of the language of
// the workbook's fonts' character set (Japanese, Traditional Chinese, Korean; Simplified Chinese for
// any other); the writer leaves such an implied format out, as the file it came from did.
#pragma once

#include <string_view>

namespace biff {

inline constexpr int kEastAsianFormatFirst = 50, kEastAsianFormatLast = 58;

// clang-format off
inline constexpr const char16_t* kEastAsianFormats[4][9] = {
    {u"[$-411]ge.m.d", u"[$-411]ggge\"\u5E74\"m\"\u6708\"d\"\u65E5\"", u"yyyy\"\u5E74\"m\"\u6708\"",
     u"m\"\u6708\"d\"\u65E5\"", u"[$-411]ggge\"\u5E74\"m\"\u6708\"d\"\u65E5\"", u"yyyy\"\u5E74\"m\"\u6708\"",
     u"m\"\u6708\"d\"\u65E5\"", u"[$-411]ge.m.d", u"[$-411]ggge\"\u5E74\"m\"\u6708\"d\"\u65E5\""},
    {u"[$-404]e/m/d", u"[$-404]e\"\u5E74\"m\"\u6708\"d\"\u65E5\"", u"\u4E0A\u5348/\u4E0B\u5348hh\"\u6642\"mm\"\u5206\"",
     u"\u4E0A\u5348/\u4E0B\u5348hh\"\u6642\"mm\"\u5206\"ss\"\u79D2\"", u"[$-404]e\"\u5E74\"m\"\u6708\"d\"\u65E5\"",
     u"\u4E0A\u5348/\u4E0B\u5348hh\"\u6642\"mm\"\u5206\"", u"\u4E0A\u5348/\u4E0B\u5348hh\"\u6642\"mm\"\u5206\"ss\"\u79D2\"",
     u"[$-404]e/m/d", u"[$-404]e\"\u5E74\"m\"\u6708\"d\"\u65E5\""},
    {u"yyyy\"\u5E74\" mm\"\u6708\" dd\"\u65E5\"", u"mm-dd", u"yyyy-mm-dd", u"yyyy-mm-dd", u"mm-dd", u"yyyy-mm-dd",
     u"yyyy-mm-dd", u"yyyy\"\u5E74\" mm\"\u6708\" dd\"\u65E5\"", u"mm-dd"},
    {u"yyyy\"\u5E74\"m\"\u6708\"", u"m\"\u6708\"d\"\u65E5\"", u"yyyy\"\u5E74\"m\"\u6708\"", u"m\"\u6708\"d\"\u65E5\"",
     u"m\"\u6708\"d\"\u65E5\"", u"\u4E0A\u5348/\u4E0B\u5348h\"\u65F6\"mm\"\u5206\"",
     u"\u4E0A\u5348/\u4E0B\u5348h\"\u65F6\"mm\"\u5206\"ss\"\u79D2\"", u"yyyy\"\u5E74\"m\"\u6708\"", u"m\"\u6708\"d\"\u65E5\""},
};
// clang-format on

// The mask of format Id (50 to 58) in the language of a font character set.
inline const char16_t* EastAsianFormat(int Charset, int Id) {
  switch (Charset) {
    case 128: return kEastAsianFormats[0][Id - kEastAsianFormatFirst];  // Shift-JIS
    case 136: return kEastAsianFormats[1][Id - kEastAsianFormatFirst];  // Big5
    case 129: return kEastAsianFormats[2][Id - kEastAsianFormatFirst];  // Hangul
    default: return kEastAsianFormats[3][Id - kEastAsianFormatFirst];   // GB2312 and any other
  }
}

// Whether Mask is what format Id (50 to 58) means in one of the languages.
inline bool IsEastAsianFormat(int Id, std::u16string_view Mask) {
  if (Id < kEastAsianFormatFirst || Id > kEastAsianFormatLast) return false;
  for (const auto& language : kEastAsianFormats)
    if (Mask == language[Id - kEastAsianFormatFirst]) return true;
  return false;
}

}  // namespace biff
