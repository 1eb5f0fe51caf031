// The East Asian built-in number formats 27 to 36 and 50 to 58, which files use without a FORMAT
// record: dates and times whose masks depend on the language. The reader gives them the masks of the
// language of the workbook's fonts' character set (Japanese, Traditional Chinese, Korean; Simplified
// Chinese for any other); the writer leaves such an implied format out, as the file it came from did.
#pragma once

#include <string_view>

namespace biff {

inline constexpr int kEastAsianFormatFirst = 50, kEastAsianFormatLast = 58;
inline constexpr int kEastAsianDateFirst = 27, kEastAsianDateLast = 36;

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

// Formats 27 to 36, in the same order of languages.
inline constexpr const char16_t* kEastAsianDates[4][10] = {
    {u"[$-411]ge.m.d", u"[$-411]ggge\"\u5E74\"m\"\u6708\"d\"\u65E5\"", u"[$-411]ggge\"\u5E74\"m\"\u6708\"d\"\u65E5\"",
     u"m/d/yy", u"yyyy\"\u5E74\"m\"\u6708\"d\"\u65E5\"", u"h\"\u6642\"mm\"\u5206\"",
     u"h\"\u6642\"mm\"\u5206\"ss\"\u79D2\"", u"yyyy\"\u5E74\"m\"\u6708\"", u"m\"\u6708\"d\"\u65E5\"",
     u"[$-411]ge.m.d"},
    {u"[$-404]e/m/d", u"[$-404]e\"\u5E74\"m\"\u6708\"d\"\u65E5\"", u"[$-404]e\"\u5E74\"m\"\u6708\"d\"\u65E5\"",
     u"m/d/yy", u"yyyy\"\u5E74\"m\"\u6708\"d\"\u65E5\"", u"hh\"\u6642\"mm\"\u5206\"",
     u"hh\"\u6642\"mm\"\u5206\"ss\"\u79D2\"", u"\u4E0A\u5348/\u4E0B\u5348hh\"\u6642\"mm\"\u5206\"",
     u"\u4E0A\u5348/\u4E0B\u5348hh\"\u6642\"mm\"\u5206\"ss\"\u79D2\"", u"[$-404]e/m/d"},
    {u"yyyy\"\u5E74\" mm\"\u6708\" dd\"\u65E5\"", u"mm-dd", u"mm-dd", u"mm-dd-yy",
     u"yyyy\"\uB144\" mm\"\uC6D4\" dd\"\uC77C\"", u"h\"\uC2DC\" mm\"\uBD84\"",
     u"h\"\uC2DC\" mm\"\uBD84\" ss\"\uCD08\"", u"yyyy-mm-dd", u"yyyy-mm-dd", u"yyyy\"\u5E74\" mm\"\u6708\" dd\"\u65E5\""},
    {u"yyyy\"\u5E74\"m\"\u6708\"", u"m\"\u6708\"d\"\u65E5\"", u"m\"\u6708\"d\"\u65E5\"", u"m-d-yy",
     u"yyyy\"\u5E74\"m\"\u6708\"d\"\u65E5\"", u"h\"\u65F6\"mm\"\u5206\"", u"h\"\u65F6\"mm\"\u5206\"ss\"\u79D2\"",
     u"\u4E0A\u5348/\u4E0B\u5348h\"\u65F6\"mm\"\u5206\"", u"\u4E0A\u5348/\u4E0B\u5348h\"\u65F6\"mm\"\u5206\"ss\"\u79D2\"",
     u"yyyy\"\u5E74\"m\"\u6708\""},
};
// clang-format on

// Whether Id is one of the East Asian built-in formats (27 to 36, 50 to 58).
inline bool IsEastAsianFormatId(int Id) {
  return (Id >= kEastAsianDateFirst && Id <= kEastAsianDateLast) ||
         (Id >= kEastAsianFormatFirst && Id <= kEastAsianFormatLast);
}

// The mask of East Asian format Id in language Language (0 Japanese, 1 Traditional Chinese, 2 Korean,
// 3 Simplified Chinese).
inline const char16_t* EastAsianMask(int Language, int Id) {
  return Id <= kEastAsianDateLast ? kEastAsianDates[Language][Id - kEastAsianDateFirst]
                                  : kEastAsianFormats[Language][Id - kEastAsianFormatFirst];
}

// The mask of East Asian format Id in the language of a font character set.
inline const char16_t* EastAsianFormat(int Charset, int Id) {
  switch (Charset) {
    case 128: return EastAsianMask(0, Id);  // Shift-JIS
    case 136: return EastAsianMask(1, Id);  // Big5
    case 129: return EastAsianMask(2, Id);  // Hangul
    default: return EastAsianMask(3, Id);   // GB2312 and any other
  }
}

// Whether Mask is what East Asian format Id means in one of the languages.
inline bool IsEastAsianFormat(int Id, std::u16string_view Mask) {
  if (!IsEastAsianFormatId(Id)) return false;
  for (int language = 0; language < 4; ++language)
    if (Mask == EastAsianMask(language, Id)) return true;
  return false;
}

}  // namespace biff
