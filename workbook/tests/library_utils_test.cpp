/*
 * Checks the helpers that the workbook code is built on: checksums, ZIP detection, text and number
 * routines, format settings, lists and streams. Many tests walk a table of inputs and expected
 * results, so a new case is usually one more row. The format settings are shared by the whole
 * process, so the tests that change them run under a fixture that puts the defaults back. The list
 * and stream tests are sequences: a step relies on the items or the position that the step before
 * it left.
 */
#include "workbook/library_utils.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include "core/testing/temp_dir.h"
#include "core/unicode.h"
#include "workbook/format_settings.h"
#include "workbook/object_list.h"
#include "workbook/streams.h"

namespace workbook {
namespace {

TEST(CalcCRC32, IsTheComplementOfTheUsualCrc) {
  // The usual CRC-32 of "abc" is 0x352441C2 and its complement is 0xCADBBE3D. The final inversion
  // of the standard algorithm is therefore not applied.
  EXPECT_EQ(CalcCRC32("abc", 3), 0xCADBBE3Du);
  // With nothing to hash the start value comes back, and a negative length counts as nothing
  // instead of turning into a huge unsigned size.
  EXPECT_EQ(CalcCRC32("abc", 0), 0xFFFFFFFFu);
  EXPECT_EQ(CalcCRC32("abc", -5), 0xFFFFFFFFu);
  std::mt19937 rng(7);
  std::vector<std::uint8_t> data(1000);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  // zlib serves as an independent reference on 1000 bytes; the fixed seed gives the same bytes on
  // every run.
  EXPECT_EQ(CalcCRC32(data.data(), 1000), ~static_cast<std::uint32_t>(crc32(0, data.data(), 1000)));
  // Text hashes as its UTF-16LE bytes.
  const std::uint8_t le[] = {'a', 0, 0x29, 0x6E};
  // 温 is U+6E29, so its low byte 0x29 comes first. Two characters hash as four bytes, the zero
  // high byte of 'a' included.
  EXPECT_EQ(CalcCRC32(u"a温"), CalcCRC32(le, 4));
}

// The signature has to be complete from the current position on: at position 1 of a four-byte
// header three bytes remain, and the answer is no. PK 5 6 opens an end record, not a local header,
// and is refused here, though LooksLikeZip accepts it.
TEST(IsZipStream, LooksAtTheNextFourBytesAndKeepsThePosition) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::int64_t pos;
    bool zip;
  } cases[] = {
      {{'P', 'K', 3, 4, 9}, 0, true}, {{0, 'P', 'K', 3, 4}, 1, true}, {{'P', 'K', 3, 4}, 1, false},
      {{'P', 'K', 3}, 0, false},      {{'P', 'K', 5, 6}, 0, false},   {{}, 0, false},
  };
  for (const auto& c : cases) {
    TMemoryStream s(c.bytes);
    s.SetPosition(c.pos);
    EXPECT_EQ(IsZipStream(s), c.zip);
    EXPECT_EQ(s.GetPosition(), c.pos);
  }
}

// The road a file takes: a ZIP archive by its first local header, or, when its start is damaged, by
// the end record that closes it (the archive's reader then says what is wrong with it), never a
// compound file whatever its last bytes hold, nor bytes whose look-alike record would run past them.
TEST(LooksLikeZip, KnowsAnArchiveByItsStartOrByItsEndRecord) {
  // Builds the 22-byte end record followed by its comment. The declared comment length and the
  // number of comment bytes are separate arguments, so a case can make them disagree. The
  // directory offset 0x7FFFFFFF points far beyond the data, yet such records are expected to be
  // recognised, so detection must not depend on following it.
  const auto end_record = [](std::uint16_t comment, std::size_t comment_bytes) {
    std::vector<std::uint8_t> r = {'P', 'K', 5, 6, 0, 0, 0, 0, 1, 0, 1, 0, 46, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F};
    r.push_back(static_cast<std::uint8_t>(comment));
    r.push_back(static_cast<std::uint8_t>(comment >> 8));
    r.insert(r.end(), comment_bytes, 'c');
    return r;
  };
  const auto join = [](std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<std::uint8_t> damaged_start(300, 'X'), compound = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  // A comment length has 16 bits, so an end record starts at most 22 + 65535 = 65557 bytes before
  // the end of the file. The record followed by 70000 bytes starts 70022 bytes before it and
  // cannot close an archive. With a declared length of 6 and 5 bytes present, the record would end
  // one byte past the data.
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool zip;
  } cases[] = {
      {"a local header first", {'P', 'K', 3, 4, 20, 0}, true},
      {"a damaged start and an end record", join(damaged_start, end_record(0, 0)), true},
      {"an end record and its comment", join(damaged_start, end_record(5, 5)), true},
      {"an end record alone", end_record(0, 0), true},
      {"a comment longer than what follows", join(damaged_start, end_record(6, 5)), false},
      {"a compound file ending in an end record", join(join(compound, damaged_start), end_record(0, 0)), false},
      {"an end record 70000 bytes before the end", join(end_record(0, 0), std::vector<std::uint8_t>(70000, 0)), false},
      {"text", damaged_start, false},
      {"nothing", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryStream s(c.bytes);
    EXPECT_EQ(LooksLikeZip(s), c.zip);
    // The end record is searched for at the tail, so the position has to be put back for the
    // reader that is chosen next.
    EXPECT_EQ(s.GetPosition(), 0);
  }
}

TEST(TextRoutines, OneBasedPositionsAndSplits) {
  // Positions count from 1, and a missing character gives -1, not 0. A caller must compare the
  // result, because -1 is true as a condition.
  EXPECT_EQ(CPosW(u'b', u"abcb"), 2);
  EXPECT_EQ(RCPosW(u'b', u"abcb"), 4);
  EXPECT_EQ(CPosW(u'z', u"abc"), -1);
  EXPECT_EQ(RCPos('z', u"abc"), -1);
  // Where char is signed, '\xE9' is negative. Widening it directly would give 0xFFE9 and miss the
  // U+00E9 in the text, so it has to pass through an unsigned byte.
  EXPECT_EQ(CPos('\xE9', u"caf\u00E9"), 4);  // 8-bit character widened
  EXPECT_EQ(CPosW(u'x', u""), -1);

  std::u16string s = u"a!b!c", head;
  // The part before the first separator goes to head, the separator is dropped and the rest stays
  // in s. Without a separator the whole text moves to head and s becomes empty, so a loop over the
  // fields comes to an end.
  SplitAtChar(u'!', s, head);
  EXPECT_EQ(head, u"a");
  EXPECT_EQ(s, u"b!c");
  s = u"!x";
  SplitAtChar(u'!', s, head);
  EXPECT_EQ(head, u"");
  EXPECT_EQ(s, u"x");
  s = u"none";
  SplitAtChar(u'!', s, head);
  EXPECT_EQ(head, u"none");
  EXPECT_EQ(s, u"");

  // A byte string has no character above 0xFF, so U+00FF passes and U+0100 fails. The empty text
  // passes too.
  EXPECT_TRUE(IsByteString(u""));
  EXPECT_TRUE(IsByteString(u"\u00FF abc"));
  EXPECT_FALSE(IsByteString(u"\u0100"));
  // One level is two spaces, so level 3 gives six.
  EXPECT_EQ(MakeIndent(3), u"      ");
  EXPECT_EQ(MakeIndent(0), u"");
  EXPECT_TRUE(CharInSetW(u'+', "+-"));
  EXPECT_FALSE(CharInSetW(u'\u012B', "+-"));  // 0x12B: low byte is '+', but above 255
}

// Negative digits round to the left of the decimal point: 1250 with -2 becomes 12.5 hundreds,
// which rounds to 13 and gives 1300. The halves in the table, such as 0.125 and 2.5, are exact in
// binary, so they are true ties and not values just beside one.
TEST(NumberRoutines, RoundDecimalsRoundsHalvesAwayFromZero) {
  struct Case {
    long double value;
    int digits;
    long double expected;
  } cases[] = {
      {0.125L, 2, 0.13L}, {-0.125L, 2, -0.13L}, {1234, -2, 1200},   {1250, -2, 1300},
      {2.5L, 0, 3},       {-2.5L, 0, -3},       {0.124L, 2, 0.12L},
  };
  for (const auto& c : cases) {
    // Results such as 0.13 have no exact binary form, hence a tolerance instead of equality.
    EXPECT_NEAR(static_cast<double>(RoundDecimals(c.value, c.digits)), static_cast<double>(c.expected), 1e-12)
        << static_cast<double>(c.value) << " " << c.digits;
  }
}

TEST(NumberRoutines, EmuClampAndBool) {
  // One centimetre is 360000 EMU, so 0.25 cm is 90000. Dividing 2.5 by 360000 gives a length of
  // two and a half EMU, which tests the tie.
  EXPECT_DOUBLE_EQ(EMUToCm(360000), 1.0);
  EXPECT_EQ(CmToEMU(0.25), 90000);
  EXPECT_EQ(CmToEMU(2.5 / 360000), 2);  // halves to even
  EXPECT_EQ(CmToEMU(3.5 / 360000), 4);
  // Lengths beyond the 32-bit range stop at its limits. Converting such a double straight to an
  // integer would be undefined behaviour.
  EXPECT_EQ(CmToEMU(1e20), INT32_MAX);
  EXPECT_EQ(CmToEMU(-1e20), INT32_MIN);
  EXPECT_EQ(ClampInt(-5, 0, 10), 0);
  EXPECT_EQ(ClampInt(50, 0, 10), 10);
  EXPECT_EQ(ClampInt(5, 0, 10), 5);
  EXPECT_EQ(BoolToWord(true), 1);
  EXPECT_EQ(BoolToWord(false), 0);
}

// GoogleTest runs TearDown after a failed assertion too, so a test that stops halfway does not
// pass its separators on to the next one.
class LocaleTest : public ::testing::Test {
protected:
  void TearDown() override { ResetXLSFormatSettings(); }
};

TEST_F(LocaleTest, FixedDefaults) {
  // The expected values are literals, so this passes only while the defaults do not depend on the
  // locale of the machine.
  EXPECT_EQ(TFormatSettings::GetDecimalSeparator(), u'.');
  EXPECT_EQ(TFormatSettings::GetListSeparator(), u',');
  EXPECT_EQ(TFormatSettings::GetThousandSeparator(), u',');
  EXPECT_EQ(TFormatSettings::GetPaperSize(), 9);
  EXPECT_EQ(TFormatSettings::GetAnsiCodePage(), 936);
  EXPECT_EQ(XLSFormatSettings().LongMonthNames[11], u"December");
}

// Each setter changes its own setting and no other; the reset brings every default back.
TEST_F(LocaleTest, EachSetterChangesItsOwnSetting) {
  auto all = [] {
    // Field in the table below is an index into this list: 0 decimal, 1 list, 2 thousand, 3 paper,
    // 4 code page. Keep the two in step when a setting is added.
    return std::vector<int>{TFormatSettings::GetDecimalSeparator(), TFormatSettings::GetListSeparator(),
                            TFormatSettings::GetThousandSeparator(), TFormatSettings::GetPaperSize(),
                            TFormatSettings::GetAnsiCodePage()};
  };
  const std::vector<int> defaults = all();
  const struct {
    std::function<void()> Set;
    std::size_t Field;
    int Value;
  } cases[] = {{[] { TFormatSettings::SetDecimalSeparator(u';'); }, 0, u';'},
               {[] { TFormatSettings::SetListSeparator(u'|'); }, 1, u'|'},
               {[] { TFormatSettings::SetThousandSeparator(u'\''); }, 2, u'\''},
               {[] { TFormatSettings::SetPaperSize(11); }, 3, 11},
               {[] { TFormatSettings::SetAnsiCodePage(1251); }, 4, 1251}};
  // Every value set differs from its default; otherwise a setter that did nothing would pass. The
  // reset inside the loop lets the next row start from the defaults again.
  for (const auto& c : cases) {
    c.Set();
    std::vector<int> expected = defaults;
    expected[c.Field] = c.Value;
    EXPECT_EQ(all(), expected) << "setting " << c.Field;
    ResetXLSFormatSettings();
    EXPECT_EQ(all(), defaults) << "setting " << c.Field;
  }
}

TEST_F(LocaleTest, CurrencyConversionFollowsTheSymbolPlace) {
  double v = 0;
  XLSFormatSettings().CurrencyString = u"kr";
  XLSFormatSettings().CurrencyFormat = 1;  // symbol behind
  // The outer spaces go first, then the symbol is taken from the end and 12.5 is left to convert.
  EXPECT_TRUE(TryCurrStrToFloat(u" 12.5kr ", v));
  EXPECT_DOUBLE_EQ(v, 12.5);
  EXPECT_FALSE(TryCurrStrToFloat(u"kr12.5", v));
  XLSFormatSettings().CurrencyFormat = 0;  // symbol in front
  // The sign stands between the symbol and the digits, so it belongs to the number that is left.
  EXPECT_TRUE(TryCurrStrToFloat(u"kr-3", v));
  EXPECT_DOUBLE_EQ(v, -3);
  EXPECT_FALSE(TryCurrStrToFloat(u"12.5kr", v));
  // "k" is shorter than the symbol, and "kr" leaves no digits behind it; both have to fail without
  // reading past the text.
  EXPECT_FALSE(TryCurrStrToFloat(u"k", v));
  EXPECT_FALSE(TryCurrStrToFloat(u"kr", v));
  // The process-wide decimal separator decides.
  TFormatSettings::SetDecimalSeparator(u',');
  EXPECT_TRUE(TryCurrStrToFloat(u"kr1,25", v));
  EXPECT_DOUBLE_EQ(v, 1.25);
  EXPECT_FALSE(TryCurrStrToFloat(u"kr1.25", v));
}

// Apart from spaces around it, the whole text has to be a number: "1,000" and "0x10" fail instead
// of giving 1 and 0 from their first digits. A digit may be missing on one side of the point but
// not on both. Values too large for a double, such as 1e999, fail instead of becoming infinity.
TEST(TryStrToFloat, AcceptsOnlyWholeNumbers) {
  struct Case {
    const char16_t* text;
    bool ok;
    double value;
  } cases[] = {{u"1", true, 1},     {u" -1.5e3 ", true, -1500}, {u".5", true, 0.5},
               {u"5.", true, 5},    {u"+2E-1", true, 0.2},      {u"", false, 0},
               {u"1e", false, 0},   {u"1,000", false, 0},       {u"0x10", false, 0},
               {u"- 1", false, 0},  {u".", false, 0},           {u"1234567890.0987654321", true, 1234567890.0987654321},
               {u"9E9", true, 9e9}, {u"1e999", false, 0},       {u"-1E400", false, 0}};
  for (const auto& c : cases) {
    double v = -99;
    EXPECT_EQ(TryStrToFloat(c.text, v), c.ok) << core::u8(c.text);
    // Nothing is asked of v after a failure, so callers should not count on what it holds then.
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value);
    }
  }
}

TEST(SortDoubleArray, SortsLikeTheStandardSort) {
  std::mt19937 rng(3);
  for (int n : {0, 1, 2, 3, 17, 1000}) {
    std::vector<double> a(static_cast<std::size_t>(n));
    // The values run from -25 to 24, so negative numbers are covered as well.
    for (auto& x : a) x = static_cast<double>(static_cast<int>(rng() % 50)) - 25;  // many duplicates
    auto expected = a;
    std::sort(expected.begin(), expected.end());
    SortDoubleArray(a);
    EXPECT_EQ(a, expected);
  }
  // Despite its name the array starts unsorted, as 0 to 6 repeated. With seven different values in
  // 100000 elements, a quicksort that splits equal keys badly would become very slow or recurse
  // very deeply.
  std::vector<double> sorted(100000);
  for (std::size_t i = 0; i < sorted.size(); ++i) sorted[i] = static_cast<double>(i % 7);
  SortDoubleArray(sorted);
  EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
}

// The value tells the objects apart independently of Index, which the list rewrites as items move.
struct Item : TIndexObject {
  explicit Item(int v) : value(v) {}
  int value;
};

TEST(IndexObjectList, KeepsIndexEqualToPosition) {
  TIndexObjectList<Item> list;
  for (int i = 0; i < 4; ++i) list.Add(std::make_unique<Item>(i * 10));
  EXPECT_EQ(list[3]->Index, 3);
  // The values are 0, 10, 20, 30. Delete(1) destroys 10, and Extract(0) takes 0 out and hands its
  // ownership to the caller, so 20 and 30 move down to indexes 0 and 1.
  list.Delete(1);
  auto taken = list.Extract(0);
  EXPECT_EQ(taken->value, 0);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0]->value, 20);
  EXPECT_EQ(list[0]->Index, 0);
  EXPECT_EQ(list[1]->Index, 1);
  list.Insert(0, std::make_unique<Item>(5));
  EXPECT_EQ(list[2]->Index, 2);
  // The base class answers with null even when asked for the object's own type, since Item does
  // not override it.
  EXPECT_EQ(list[0]->RequestObject(typeid(Item)), nullptr);
  EXPECT_THROW(list.GetItem(3), EListError);
  EXPECT_THROW(list.Delete(-1), EListError);
}

TEST(IntegerList, StackAndBounds) {
  TIntegerList l;
  // Add returns the index of the new item, and Pop takes from the same end, which makes the list a
  // stack.
  EXPECT_EQ(l.Add(5), 0);
  EXPECT_EQ(l.Add(-7), 1);
  EXPECT_EQ(l.GetItems(1), -7);
  EXPECT_EQ(l.Pop(), -7);
  EXPECT_EQ(l.Pop(), 5);
  // The message names -1, the index of the last item when the count is 0. The exception is caught
  // by hand because EXPECT_THROW would check its type but not its text.
  try {
    l.Pop();
    FAIL() << "Pop of an empty list must raise";
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (-1)");
  }
  EXPECT_THROW(l.GetItems(0), EListError);
}

TEST(Streams, MemoryStreamsReadWriteAndSeek) {
  TMemoryStream m;
  m.WriteBuffer("hello", 5);
  m.SetPosition(1);
  // Writing inside the data overwrites it, and the size grows only when a write passes the end, so
  // it stays 5.
  m.WriteBuffer("EL", 2);
  EXPECT_EQ(m.GetSize(), 5);
  m.SetPosition(0);
  char buf[8] = {};
  // Read returns how many bytes it got and may come up short; ReadBuffer demands the full count
  // and throws. The zeroed buffer also ends the text for the comparison below.
  EXPECT_EQ(m.Read(buf, 8), 5);
  EXPECT_STREQ(buf, "hELlo");
  EXPECT_THROW(m.ReadBuffer(buf, 1), EStreamError);
  EXPECT_THROW(m.Seek(-1, TSeekOrigin::soBeginning), EStreamError);

  const char block[] = "abc";
  TPointerMemoryStream p(block, 3);
  // One back from the end of three bytes is position 2, which leaves a single byte for the read of
  // five.
  EXPECT_EQ(p.Seek(-1, TSeekOrigin::soEnd), 2);
  EXPECT_EQ(p.Read(buf, 5), 1);
  EXPECT_EQ(buf[0], 'c');
  EXPECT_THROW(p.WriteBuffer("x", 1), EStreamError);
}

TEST(Streams, FileStreams) {
  const core::testing::TempDir scratch("thc_workbook_stream");
  const std::string path = scratch.file("file_stream.bin");
  {
    // The inner scope destroys the writer before the same file is opened for reading.
    TFileStream f(path, TFileStream::fmCreate);
    f.WriteBuffer("0123456789", 10);
    EXPECT_EQ(f.GetSize(), 10);
  }
  TFileStream f(path, TFileStream::fmOpenRead);
  char buf[4] = {};
  // Position 10 - 3 = 7 leaves exactly "789"; one byte more has to throw.
  EXPECT_EQ(f.Seek(-3, TSeekOrigin::soEnd), 7);
  f.ReadBuffer(buf, 3);
  EXPECT_STREQ(buf, "789");
  EXPECT_THROW(f.ReadBuffer(buf, 1), EStreamError);
  TMemoryStream m;
  m.LoadFromFile(path);
  EXPECT_EQ(m.GetSize(), 10);
  std::remove(path.c_str());
  // A missing file is reported by the constructor, so no stream without a file comes into being.
  EXPECT_THROW(TFileStream(path, TFileStream::fmOpenRead), EStreamError);
}

}  // namespace
}  // namespace workbook
