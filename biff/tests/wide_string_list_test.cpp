/*
 * Checks a list of UTF-16 lines through its public calls: text split into lines, values cut out of
 * attribute lines, and text, objects and change events. The first two tests compare whole lists
 * through a helper that reads them back by index; the last is one running sequence, so its counts
 * depend on statement order.
 */
#include <gtest/gtest.h>

#include "biff/biff_error.h"
#include "biff/document/wide_string_list.h"

using namespace biff;

namespace {

std::vector<std::u16string> items(const TXLSWideStringList& l) {
  std::vector<std::u16string> out;
  for (int i = 0; i < l.Count(); ++i) out.push_back(l.Get(i));
  return out;
}

TEST(WideStringList, SetTextSplitsLines) {
  struct Case {
    std::u16string text;
    std::vector<std::u16string> want;
  };
  // A line end absorbs one LF right after it, so in three LFs the third ends an empty line. A
  // closing line end adds no extra line.
  const Case cases[] = {
      {u"a\r\nb", {u"a", u"b"}},
      {u"a\n\nb", {u"a", u"b"}},  // the second LF belongs to the first line end
      {u"a\n\n\nb", {u"a", u"", u"b"}},
      {u"a\rb\vc\fd\u2028e\u2029f", {u"a", u"b", u"c", u"d", u"e", u"f"}},
      {u"a\n", {u"a"}},
      {u"\n", {u""}},
      {u"", {}},
      {u"one", {u"one"}},
      {u"a\u2028\nb", {u"a", u"b"}},
  };
  for (const Case& c : cases) {
    TXLSWideStringList l;
    // Shows that SetText replaces earlier lines, even when the text is empty.
    l.Add(u"old");
    l.SetText(c.text);
    EXPECT_EQ(items(l), c.want);
  }
}

TEST(WideStringList, AddValueTakesTheTextAfterTheFirstBlank) {
  TXLSWideStringList l;
  l.AddValue(u"Attribute VB_Name = \"Module1\"  ");
  // A blank at index 0 does not count as the separator, so this text stays whole.
  l.AddValue(u" leading");
  l.AddValue(u"noblank");
  l.AddValue(u"x ");
  EXPECT_EQ(items(l), (std::vector<std::u16string>{u"VB_Name = \"Module1\"", u" leading", u"noblank", u""}));
}

TEST(WideStringList, TextObjectsAndEvents) {
  TXLSWideStringList l;
  int changes = 0;
  l.OnChange = [&](TXLSWideStringList* sender) {
    EXPECT_EQ(sender, &l);
    ++changes;
  };
  EXPECT_EQ(l.GetText(), u"");
  EXPECT_EQ(l.AddObject(u"Sheet1", 1234), 0);
  EXPECT_EQ(l.Add(u"\u8868"), 1);
  EXPECT_EQ(l.GetObject(0), 1234);
  EXPECT_EQ(l.GetObject(1), 0);
  EXPECT_EQ(l.GetText(), u"Sheet1\r\n\u8868\r\n");
  std::u16string t;
  l.GetTextWithPrefix(u"Attribute", t);
  EXPECT_EQ(t, u"Attribute Sheet1\r\nAttribute \u8868\r\n");
  EXPECT_EQ(changes, 2);
  l.SetText(u"a\nb\nc");
  EXPECT_EQ(changes, 2 + 1 + 3) << "once for the clear, once per line";
  l.BeginUpdate();
  l.Add(u"d");
  l.Clear();
  l.EndUpdate();
  EXPECT_EQ(changes, 6) << "silent while updating";
  // The silent Clear still emptied the list, so index 0 is out of range.
  EXPECT_THROW(l.Get(0), Exception);
  EXPECT_THROW(l.GetObject(-1), Exception);

  TXLSValueWideStringList v;
  EXPECT_EQ(v.NameValueSeparator(), u'=');
}

}  // namespace
