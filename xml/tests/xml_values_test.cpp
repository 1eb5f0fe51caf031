/*
 * Checks the conversions between XML text and values (integers, floats, booleans, dates, escapes
 * and strings) and the collector that words parse errors. Hand-written tables pin exact results at
 * the limits of each format. Seeded random loops compare the float reader with std::from_chars and
 * the float writer with a text built from std::to_chars, or write a value and read it back.
 * Several tables are run twice, as UTF-16 and through Ascii as bytes, so that the overloads cannot
 * drift apart. The tests share no state of their own, but the locale test changes process-wide
 * settings and has to put them back before it ends.
 */
#include "xml/xml_values.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/error.h"

namespace {

using namespace xml;

// The text as bytes when it is ASCII: what the conversions on bytes are given.
std::optional<std::string> Ascii(std::u16string_view Text) {
  std::string bytes;
  for (const char16_t u : Text) {
    // An empty optional means "not ASCII", which is different from an engaged empty string: the
    // empty row of a table is still tried as bytes, while a row with U+0661 is left out of that
    // check.
    if (u >= 0x80) return std::nullopt;
    bytes += static_cast<char>(u);
  }
  return bytes;
}

// Each row is read by the Try form, the form with a default and, if ASCII, the byte overload.
// Blanks may lead but not follow, so "  -17" reads and "1 " does not. Hex after $ or x may fill
// all 32 bits, so $FFFFFFFF is -1, whereas decimal 2147483648 is refused for not fitting the
// signed range.
TEST(XmlValues, IntegerTextTable) {
  struct Case {
    std::u16string text;
    bool ok;
    std::int32_t value;
  } cases[] = {
      {u"42", true, 42},
      {u"  -17", true, -17},
      {u"+5", true, 5},
      {u"$ff", true, 255},
      {u"x10", true, 16},
      {u"0X1f", true, 31},
      {u"$FFFFFFFF", true, -1},
      {u"2147483647", true, INT32_MAX},
      {u"-2147483648", true, INT32_MIN},
      {u"2147483648", false, 0},
      {u"12a", false, 0},
      {u"1 ", false, 0},
      {u"", false, 0},
      {u"-", false, 0},
      {u"$", false, 0},
      {u"1.5", false, 0},
      {u"\u0661", false, 0},
      {u"$100000000", false, 0},
      // Plain digits up to nine (the short road) and past it.
      {u"007", true, 7},
      {u"999999999", true, 999999999},
      {u"1000000000", true, 1000000000},
      {u"0", true, 0},
      {u"12\u0661", false, 0},
      {u"1:", false, 0},
  };
  for (const Case& c : cases) {
    std::int32_t v = 0;
    EXPECT_EQ(TryXmlStrToInt(c.text, v), c.ok) << std::string(c.text.begin(), c.text.end());
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
    // No row has the value -99, so getting it back proves that the default was used. A new row
    // must not expect -99.
    EXPECT_EQ(XmlStrToIntDef(c.text, -99), c.ok ? c.value : -99);
    // The same text as bytes (a value as written) reads alike.
    if (const auto bytes = Ascii(c.text)) {
      EXPECT_EQ(XmlStrToIntDef(std::string_view(*bytes), -99), c.ok ? c.value : -99);
    }
  }
  // The # form is hex: ffffe1 is 16777215 - 30 = 16777185. Without the # the text is decimal,
  // since "12" gives 12 and not 18.
  EXPECT_EQ(XmlHexStrToIntDef(u"#ffffe1", 0), 16777185);
  EXPECT_EQ(XmlHexStrToIntDef(u"#zz", 7), 7);
  EXPECT_EQ(XmlHexStrToIntDef(u"12", 7), 12);

  std::uint32_t u = 0;
  // A negative text is taken modulo 2^32, so -1 becomes 4294967295, while a positive text one past
  // that limit is refused.
  EXPECT_TRUE(TryXmlStrToLongword(u"-1", u));
  EXPECT_EQ(u, 4294967295u);
  EXPECT_TRUE(TryXmlStrToLongword(u"4294967295", u));
  EXPECT_EQ(u, 4294967295u);
  EXPECT_FALSE(TryXmlStrToLongword(u"4294967296", u));
  EXPECT_FALSE(TryXmlStrToLongword(u"one", u));
}

// Blanks are accepted on both sides here, unlike for integers. The two ends of the exponent range
// differ: 1e999 overflows and fails, 1e-999 underflows and succeeds with 0.
TEST(XmlValues, FloatTextTable) {
  struct Case {
    std::u16string text;
    bool ok;
    double value;
  } cases[] = {
      {u"1.5", true, 1.5},   {u" 2e3 ", true, 2000}, {u"-0.25", true, -0.25}, {u"+7", true, 7},
      {u"1E-7", true, 1e-7}, {u".5", true, 0.5},     {u"5.", true, 5},        {u"1,5", false, 0},
      {u"", false, 0},       {u"e5", false, 0},      {u"1e", false, 0},       {u"0x10", false, 0},
      {u"1e999", false, 0},  {u"1e-999", true, 0},   {u"abc", false, 0},      {u"1.5x", false, 0},
  };
  for (const Case& c : cases) {
    // Starting from -1, which no row expects, shows that a successful read really stores its
    // result, even where that result is 0.
    double v = -1;
    EXPECT_EQ(TryXmlStrToFloat(c.text, v), c.ok) << std::string(c.text.begin(), c.text.end());
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
    double w = -1;
    // The optional is dereferenced without a check, so every row of this table must stay ASCII.
    EXPECT_EQ(TryXmlStrToFloat(std::string_view(*Ascii(c.text)), w), c.ok);
    if (c.ok) {
      EXPECT_EQ(w, c.value);
    }
  }
  // Without a default, text that cannot be read gives 0, the same as a text of zero.
  EXPECT_EQ(XmlStrToFloat(u"1,5"), 0);
  EXPECT_EQ(XmlStrToFloatDef(u"x", 3.5), 3.5);
  EXPECT_TRUE(std::isinf(XmlStrToFloat(u"-INF")));
  // NaN compares unequal to itself, so it is tested with isnan instead of EXPECT_EQ.
  EXPECT_TRUE(std::isnan(XmlStrToFloat(u"NaN")));
}

// Plain decimals of up to 15 digits take a short road; it must give the double the general parser
// gives, bit for bit, at its limits (15 and 16 digits, 15 decimals, -0) as anywhere else.
TEST(XmlValues, ShortDecimalsReadAsTheGeneralParserReadsThem) {
  // The seed is fixed and the standard defines this generator's sequence, so a failing text comes
  // up again on the next run.
  std::mt19937_64 rng(11);
  std::vector<std::string> texts = {"-0",
                                    "0.000000000000001",
                                    "999999999999999",
                                    "9999999999999999",
                                    "0.999999999999999",
                                    "-123456789.012345",
                                    "1234567890123456.5"};
  for (int i = 0; i < 50000; ++i) {
    // Lengths of 1 to 17 digits fall on both sides of the 15-digit limit.
    const int digits = 1 + static_cast<int>(rng() % 17);
    std::string t = rng() % 2 ? "-" : "";
    // The point may land at 0 or at the end, and then none is written. With three digits, 1 gives
    // d.dd and 2 gives dd.d, while 0 and 3 give an integer.
    const int point = static_cast<int>(rng() % (digits + 1));
    for (int k = 0; k < digits; ++k) {
      if (k == point && k > 0) t += '.';
      t += static_cast<char>('0' + rng() % 10);
    }
    texts.push_back(t);
  }
  for (const std::string& t : texts) {
    // The expected value is parsed from the magnitude and negated afterwards, which turns "-0"
    // into -0.0.
    const std::string_view digits = t[0] == '-' ? std::string_view(t).substr(1) : std::string_view(t);
    double expected = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), expected);
    if (t[0] == '-') expected = -expected;
    double v = 0;
    ASSERT_TRUE(TryXmlStrToFloat(std::u16string(t.begin(), t.end()), v)) << t;
    // The bytes are compared because == holds -0.0 and 0.0 equal and would miss a lost sign.
    EXPECT_EQ(std::memcmp(&v, &expected, sizeof v), 0) << t << ": " << v << " against " << expected;
    double w = 0;
    ASSERT_TRUE(TryXmlStrToFloat(std::string_view(t), w)) << t;
    EXPECT_EQ(std::memcmp(&w, &expected, sizeof w), 0) << t << " as bytes";
  }
}

// The rows sit on both sides of the change of notation: 1e-5 is still fixed and 1e-6 is not,
// 999999999999999.9 is fixed and 1e15 is not. The second list adds the smallest subnormal and the
// largest finite double.
TEST(XmlValues, FloatToTextIsShortestAndReadsBack) {
  struct Case {
    double value;
    std::u16string text;
  } cases[] = {
      {0.1, u"0.1"},
      {1.5e20, u"1.5E20"},
      {1e-6, u"1E-6"},
      {1e-5, u"0.00001"},
      {1.5e-7, u"1.5E-7"},
      {123456789012345.0, u"123456789012345"},
      {1e15, u"1E15"},
      {999999999999999.9, u"999999999999999.9"},
      {-2.5, u"-2.5"},
      {0.0, u"0"},
      {-0.0, u"-0"},  // reads back as -0: the sign is data
      {100, u"100"},
      {0.30000000000000004, u"0.30000000000000004"},
      {std::numeric_limits<double>::infinity(), u"INF"},
      {-std::numeric_limits<double>::infinity(), u"-INF"},
      {std::nan(""), u"NAN"},
  };
  for (const Case& c : cases) EXPECT_EQ(XmlFloatToStr(c.value), c.text) << c.value;
  for (double v : {3.141592653589793, 1.0 / 3, 5e-324, 1.7976931348623157e308, 0.1 + 0.2, -1e-5, 12345.678}) {
    EXPECT_EQ(XmlStrToFloat(XmlFloatToStr(v)), v) << v;
  }
}

// Any finite double, of any exponent: its text reads back to the same bits, in fixed notation
// inside [1E-5, 1E15) and as mantissa "E" exponent outside, the mantissa without trailing zeros.
TEST(XmlValues, AnyDoubleIsWrittenInItsRangesFormAndReadsBack) {
  std::mt19937_64 rng(17);
  for (int i = 0; i < 100000; ++i) {
    // Random bits, rather than random numbers, spread the values over the whole exponent range,
    // subnormals included.
    const std::uint64_t bits = rng();
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    // Zero must be skipped: its magnitude is below 1e-5, so it would reach the exponent branch,
    // yet it is written without an E.
    if (!std::isfinite(v) || v == 0) continue;
    const std::u16string text = XmlFloatToStr(v);
    const std::string t(text.begin(), text.end());
    double back = 0;
    ASSERT_TRUE(TryXmlStrToFloat(text, back)) << t;
    ASSERT_EQ(std::memcmp(&back, &v, sizeof v), 0) << t;
    const std::size_t e = t.find('E');
    if (std::fabs(v) >= 1e-5 && std::fabs(v) < 1e15) {
      EXPECT_EQ(e, std::string::npos) << t;
    } else {
      // ASSERT stops here when there is no E, since the lines below index the text from its
      // position.
      ASSERT_NE(e, std::string::npos) << t;
      const std::string mantissa = t.substr(0, e);
      EXPECT_NE(mantissa.back(), '0') << t;
      EXPECT_NE(mantissa.back(), '.') << t;
      EXPECT_NE(t[e + 1], '+') << t;
    }
  }
}

// Numbers equal to a short decimal take a short road; the text must be the one the shortest
// round-trip digits give in fixed notation, for them and for their neighbours.
TEST(XmlValues, ShortNumbersAreWrittenAsTheirShortestDecimal) {
  // Builds the expected text from the shortest scientific form by collecting its digits and
  // placing the point by the exponent. 12.5 arrives as 1.25e+01: digits 125, exponent 1, two whole
  // digits, so "12.5". It writes fixed notation only, so callers must keep to that range.
  auto reference = [](double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
    const std::size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
      if (c != '.') digits += c;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    // stoi copes with the sign and the leading zero of exponents such as +01 and -04.
    const int exp = std::stoi(std::string(sci.substr(e + 1)));
    std::string out = v < 0 ? "-" : "";
    if (exp >= 0) {
      // The whole part has exponent + 1 digits. 2000000 arrives as 2e+06, one digit for seven
      // places, so six zeros are appended and no point is written.
      const std::size_t whole = static_cast<std::size_t>(exp) + 1;
      out += digits.size() <= whole ? digits + std::string(whole - digits.size(), '0')
                                    : digits.substr(0, whole) + "." + digits.substr(whole);
    } else {
      // For 0.0001 the exponent is -4, which puts three zeros between the point and the digit 1.
      out += "0." + std::string(static_cast<std::size_t>(-exp - 1), '0') + digits;
    }
    return std::u16string(out.begin(), out.end());
  };
  std::mt19937_64 rng(5);
  std::vector<double> values = {1e-4, 0.0001, 999999999999999.0, 99999999999.9999, 0.1 + 0.2, 2000000};
  for (int i = 0; i < 50000; ++i) {
    const double scale[] = {1, 10, 100, 1000, 10000, 100000};
    // The cast to signed comes before the subtraction, so the numerator can be negative: it runs
    // from -10^15 up to just below 10^15. The division then leaves at most five decimals.
    const double v =
        static_cast<double>(static_cast<long long>(rng() % 2000000000000000) - 1000000000000000) / scale[rng() % 6];
    // The adjacent doubles above and below are nearly the same number but need their own digits,
    // which catches a short road that accepts a value merely close to a short decimal.
    values.insert(values.end(), {v, std::nextafter(v, 1e300), std::nextafter(v, -1e300)});
  }
  for (double v : values) {
    // Skips what the reference cannot write: zero, and values that belong in exponent notation.
    if (v == 0 || std::fabs(v) < 1e-5 || std::fabs(v) >= 1e15) continue;
    EXPECT_EQ(XmlFloatToStr(v), reference(v)) << std::hexfloat << v;
  }
}

TEST(XmlValues, FloatConversionsIgnoreTheLocale) {
  // The module's own separator and, where one is installed, a C locale with a decimal comma.
  TFormatSettings saved_settings = XpgFormatSettings();
  // The settings are reached through a reference shared by the module, so this change lasts until
  // the saved copy is assigned back.
  XpgFormatSettings().DecimalSeparator = u',';
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // The text is copied because a later setlocale call may overwrite the storage behind the
  // returned pointer.
  std::string saved = old ? old : "C";
  // The second name is tried only if the first fails. A failed setlocale returns null and leaves
  // the locale as it was.
  bool comma_locale = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
  EXPECT_EQ(XmlFloatToStr(1.5), u"1.5");
  EXPECT_EQ(XmlStrToFloat(u"1.5"), 1.5);
  EXPECT_EQ(XmlStrToFloat(u"1,5"), 0);
  EXPECT_EQ(XmlFloatToStr(-2.25e-9), u"-2.25E-9");
  // The checks above use EXPECT, not ASSERT, so that a failure still reaches these two restoring
  // lines.
  std::setlocale(LC_NUMERIC, saved.c_str());
  XpgFormatSettings() = saved_settings;
  if (!comma_locale) std::printf("note: no comma locale installed; checked the module separator only\n");
}

TEST(XmlValues, Booleans) {
  for (const char16_t* t : {u"true", u"TRUE", u"1", u"t", u"T"}) EXPECT_TRUE(XmlStrToBool(t));
  for (const char16_t* f : {u"false", u"0", u"f", u"False"}) EXPECT_FALSE(XmlStrToBool(f));
  try {
    XmlStrToBool(u"yes");
    // Reached only if nothing was thrown; FAIL also leaves the test.
    FAIL();
  } catch (const core::Error& e) {
    EXPECT_STREQ(e.what(), "Invalid boolean value \"yes\"");
  }
  EXPECT_TRUE(XmlStrToBoolDef(u"T", false));
  EXPECT_TRUE(XmlStrToBoolDef(u"yes", true));
  // Leading blanks are not skipped for booleans: if they were, " 1" would read as true instead of
  // giving the default.
  EXPECT_FALSE(XmlStrToBoolDef(u" 1", false));
  // Bytes read as the same text in UTF-16 does, with either default.
  for (const char16_t* t : {u"true", u"TRUE", u"1", u"t", u"T", u"false", u"0", u"f", u"False", u"yes", u" 1", u"",
                            u"tru", u"truee", u"10"})
    for (const bool def : {false, true})
      EXPECT_EQ(XmlStrToBoolDef(std::string_view(*Ascii(t)), def), XmlStrToBoolDef(t, def)) << *Ascii(t);
  bool b = false;
  EXPECT_TRUE(TryXmlStrToBool(u"True", b));
  EXPECT_TRUE(b);
  // The Try form takes the word in any of its cases shown here but refuses "1", which is what
  // XmlBoolToStr writes. That output has to be read with XmlStrToBool or XmlStrToBoolDef.
  EXPECT_FALSE(TryXmlStrToBool(u"1", b));
  EXPECT_EQ(XmlBoolToStr(true), u"1");
  EXPECT_EQ(XmlBoolToStr(false), u"0");
}

TEST(XmlValues, HexAndIntegerText) {
  EXPECT_EQ(XmlIntToRGBHex(255), u"0000FF");
  // Six digits is a minimum and not a cut: 255 is padded to 0000FF, while a value needing eight
  // digits keeps them all.
  EXPECT_EQ(XmlIntToRGBHex(0x12345678), u"12345678");
  EXPECT_EQ(XmlIntToRGBHex(-1), u"FFFFFFFF");
  EXPECT_EQ(XmlIntToHex(255, 2), u"FF");
  EXPECT_EQ(XmlIntToHex(10, 4), u"000A");
  EXPECT_EQ(XmlIntToStr(-12), u"-12");
  // An unsigned argument keeps its value and is not printed as -1.
  EXPECT_EQ(XmlIntToStr(4294967295u), u"4294967295");
}

TEST(XmlValues, DateTimes) {
  TDateTime noon = XmlEncodeDateTime(2000, 1, 1, 12, 0, 0, 0);
  // Day 0 is 1899-12-30, so 2000-01-01 is day 36526, and noon adds half a day.
  EXPECT_EQ(noon, 36526.5);
  EXPECT_EQ(XmlDateTimeToStr(noon), u"2000-01-01T12:00:00Z");
  // Milliseconds are dropped, not rounded; rounding 999 up would move the text to the next day.
  EXPECT_EQ(XmlDateTimeToStr(XmlEncodeDateTime(2026, 12, 10, 23, 59, 59, 999)), u"2026-12-10T23:59:59Z");
  EXPECT_EQ(XmlDateTimeToStr(0), u"1899-12-30T00:00:00Z");
  // What the writer produces reads back, and so does the module's short date format.
  EXPECT_EQ(XmlStrToDateTime(u"2000-01-01T12:00:00Z"), noon);
  EXPECT_EQ(XmlStrToDateTime(u"2000-01-01T12:00:00.5Z"), noon + 500.0 / 86400000.0);
  EXPECT_EQ(XmlStrToDateTime(u"2000/1/1 12:00"), noon);
  // A date that does not exist gives 0, which is also the value of 1899-12-30T00:00:00, so the
  // result alone cannot tell the two apart.
  EXPECT_EQ(XmlStrToDateTime(u"2000-02-30"), 0);
  EXPECT_EQ(XmlStrToDateTime(u"soon"), 0);
  TDateTime v;
  EXPECT_THROW(TryXmlStrToDateTime(u"2000-01-01", v), core::Error);
}

TEST(XmlValues, StringHelpers) {
  std::u16string s = u"\r\na\tb\nc\r\n";
  XmlNormalizeText(s);
  // Line breaks at the ends vanish, the tab is removed without leaving a space, and the inner line
  // feed becomes one space.
  EXPECT_EQ(s, u"ab c");
  s = u"x\n\ry\r\rz";
  XmlNormalizeText(s);
  // A line feed followed by a carriage return counts as one break and gives one space; two
  // carriage returns give two.
  EXPECT_EQ(s, u"x y  z");
  EXPECT_EQ(XmlLocalName(u"r:id"), u"id");
  EXPECT_EQ(XmlLocalName(u"id"), u"id");
  EXPECT_EQ(XmlCPos(u':', u"abc"), -1);
  // Positions count from 1, yet a missing character gives -1 and not 0.
  EXPECT_EQ(XmlCPos(u':', u"a:b:c"), 2);
  EXPECT_EQ(XmlRCPos(u':', u"a:b:c"), 4);
  EXPECT_EQ(XmlStrByteSum(u"a:red"), 470);
  // Both bytes of a unit are added: 0x0102 gives 1 + 2 = 3, not 258.
  EXPECT_EQ(XmlStrByteSum(u"\u0102"), 3);
  std::u16string rest = u"a b", head;
  XmlSplitAtChar(u' ', rest, head);
  EXPECT_EQ(head, u"a");
  EXPECT_EQ(rest, u"b");
  // With no separator left, the head takes the whole remainder and the rest becomes empty, so a
  // loop can stop on an empty rest.
  XmlSplitAtChar(u' ', rest, head);
  EXPECT_EQ(head, u"b");
  EXPECT_EQ(rest, u"");
  // RS hash: hash = hash * a + c with a starting at 63689, times 378551 after each unit.
  std::uint32_t h = 0, a = 63689;
  for (char16_t c : std::u16string(u"c:ser")) {
    // Both products wrap modulo 2^32, so the variables must stay 32-bit unsigned for the hashes to
    // agree.
    h = h * a + c;
    a *= 378551u;
  }
  EXPECT_EQ(XmlStrRSHash(u"c:ser"), h);
  // The same characters in another order must hash differently, which a plain sum would not
  // achieve.
  EXPECT_NE(XmlStrRSHash(u"ab"), XmlStrRSHash(u"ba"));
}

TEST(XmlValues, XEscapesRoundTrip) {
  // _x005F_ decodes to an underscore, and the x0041_ after it stays as it is: decoded output is
  // not scanned again, or the result would hold an A.
  EXPECT_EQ(XmlDecodeXEscapes(u"a_x000D_b_x005F_x0041_"), u"a\rb_x0041_");
  EXPECT_EQ(XmlDecodeXEscapes(u"_x00zz_ _x41_"), u"_x00zz_ _x41_");
  // The literal is split because \x takes every hex digit that follows and would swallow the b.
  // Tab and line feed stay, but a carriage return is escaped, since XML parsers turn a literal one
  // into a line feed.
  EXPECT_EQ(XmlEncodeXEscapes(u"a\x01"
                              u"b\rc\td\ne"),
            u"a_x0001_b_x000D_c\td\ne");
  // An underscore is escaped where it would otherwise start a valid escape, so that literal text
  // survives decoding.
  EXPECT_EQ(XmlEncodeXEscapes(u"_x0041_"), u"_x005F_x0041_");
  // Surrogates without a partner and U+FFFF are not XML characters and can be carried only as
  // escapes.
  EXPECT_EQ(XmlEncodeXEscapes(u"\xD800x\uFFFF"), u"_xD800_x_xFFFF_");
  for (std::u16string t :
       {std::u16string(u"plain"), std::u16string(u"_x0041_\x1F_x_"), std::u16string(u"\xDC00\xD83D\xDE00")})
    EXPECT_EQ(XmlDecodeXEscapes(XmlEncodeXEscapes(t)), t);
  // The variants that spare an allocation agree with the ones that make a new string.
  for (std::u16string t :
       {std::u16string(u""), std::u16string(u"plain"), std::u16string(u"a_x000D_b_x005F_x0041_"),
        std::u16string(u"_x00zz_ _x41_"), std::u16string(u"a\x01_x0041_\xD800"), std::u16string(u"_x0041__x0042_"),
        std::u16string(u"ab_"), std::u16string(u"_x"), std::u16string(u"x_x0041_")}) {
    // Decoding works on a copy because t is still needed unchanged as input for the checks below.
    std::u16string in_place = t;
    XmlDecodeXEscapesInPlace(in_place);
    EXPECT_EQ(in_place, XmlDecodeXEscapes(t));
    EXPECT_EQ(std::u16string(XmlEncodeXEscapesView(t)), XmlEncodeXEscapes(t));
  }
}

TEST(XmlValues, ErrorCollector) {
  TXpgPErrors errors;
  int calls = 0;
  // The handler runs inside each Error call and gets the collector itself; the captured locals
  // outlive it.
  errors.SetOnError([&](TXpgPErrors& sender) {
    ++calls;
    EXPECT_EQ(&sender, &errors);
  });
  errors.Error(1, u"foo", 0);
  EXPECT_EQ(errors.LastError(), u"Row 0: Unknown Element \"foo\"");
  errors.Error(0, u"r:x", 3);
  EXPECT_EQ(errors.LastError(), u"Row 3: Unknown Attribute \"r:x\"");
  // Code 7 yields no wording of its own: the previous message is kept behind a new row prefix and
  // the name is dropped. The handler still runs, which is why four calls are counted below.
  errors.Error(7, u"ignored", 0);
  EXPECT_EQ(errors.LastError(), u"Row 0: Row 3: Unknown Attribute \"r:x\"");
  errors.Error(2, u"c:userShapes", 0);
  EXPECT_EQ(errors.LastError(), u"Row 0: Element Not Written \"c:userShapes\"");
  EXPECT_EQ(calls, 4);
}

}  // namespace
