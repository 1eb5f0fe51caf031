// Style sheet and style records: built-in records, look-ups, equality, screen-font measures.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "workbook/cell_format_editor.h"
#include "workbook/style_sheet.h"

using namespace workbook;

namespace {

// Returns the text as a std::string, so that EXPECT_EQ compares contents. Comparing what() with a
// char pointer directly would compare two addresses.
std::string Msg(const std::exception& e) { return e.what(); }

// IndexToXc12Color fills in the ARGB value besides the index: Indexed(10) dumps as ARGB 000000FF
// in the colour text test. The palette tests therefore set ARGB to 0 themselves before they look
// for a refresh.
TXc12Color Indexed(int I) {
  TXc12Color c;
  IndexToXc12Color(I, c);
  return c;
}
// The value arrives in ARGB unchanged and with a zero top byte, so Rgb(0x12AB34) dumps as
// 0012AB34.
TXc12Color Rgb(std::int32_t V) {
  TXc12Color c;
  SetXc12ColorRGB(V, c);
  return c;
}

}  // namespace

// The counts are the starting state the other tests build on: number formats 0 to 49, fills 0 and
// 1, and one record each of font, border, cell format, style format and cell style. Records added
// by a test come after these, so the first added fill is number 2 and the first added font number
// 1.
TEST(StyleSheet, NewSheetHoldsTheBuiltInRecords) {
  TXc12DataStyleSheet ss;
  EXPECT_EQ(ss.XFs->Count(), 1);
  EXPECT_EQ(ss.StyleXFs->Count(), 1);
  EXPECT_EQ(ss.NumberFormats->Count(), 50);
  EXPECT_EQ(ss.Fonts->Count(), 1);
  EXPECT_EQ(ss.Fills->Count(), 2);
  EXPECT_EQ(ss.Borders->Count(), 1);
  EXPECT_EQ(ss.CellStyles->Count(), 1);
  EXPECT_EQ(ss.DXFs->Count(), 0);
  EXPECT_EQ(ss.TableStyles->Count(), 0);
  EXPECT_EQ(ss.ColorObjs->Count(), 0);
  EXPECT_EQ(ss.IndexColorObjs->Count(), 0);
  EXPECT_EQ(ss.Fills->GetDefaultCount(), 2);
  EXPECT_EQ(ss.NumberFormats->GetDefaultCount(), 50);

  const TXc12Font* f = ss.Fonts->GetDefaultFont();
  EXPECT_EQ(f->GetName(), u"Calibri");
  EXPECT_EQ(f->GetSize(), 11);
  EXPECT_EQ(f->GetFamily(), 2);
  EXPECT_EQ(f->GetScheme(), efsMinor);
  EXPECT_EQ(f->GetColor().ColorType, xctTheme);
  EXPECT_EQ(f->GetColor().Index, 1);
  EXPECT_EQ(ss.Fills->GetItem(0)->GetPatternType(), efpNone);
  EXPECT_EQ(ss.Fills->GetItem(1)->GetPatternType(), efpGray125);
  EXPECT_EQ(ss.CellStyles->GetItem(0)->GetName(), u"Normal");
  // The built-in cell style has no format of its own, although StyleXFs already holds one record.
  // Code that goes from a style to its format has to expect null here.
  EXPECT_EQ(ss.CellStyles->GetItem(0)->GetXF(), nullptr);

  // The parts are compared by address: the default cell format and the default style format share
  // the first font, fill, border and number format of the sheet instead of holding copies. Neither
  // has a style format above it.
  for (const TXc12XFs* list : {ss.XFs.get(), ss.StyleXFs.get()}) {
    const TXc12XF* xf = list->GetDefaultXF();
    EXPECT_EQ(xf->IsDefault, 1);
    EXPECT_EQ(xf->GetFont(), ss.Fonts->GetItem(0));
    EXPECT_EQ(xf->GetFill(), ss.Fills->GetItem(0));
    EXPECT_EQ(xf->GetBorder(), ss.Borders->GetItem(0));
    EXPECT_EQ(xf->GetNumberFormat(), ss.NumberFormats->GetItem(0));
    EXPECT_EQ(xf->GetStyleXF(), nullptr);
    EXPECT_EQ(xf->GetProtection(), 1);
    EXPECT_EQ(xf->Alignment.GetVertAlignment(), cvaBottom);
  }
}

TEST(StyleSheet, ClearBringsBackTheBuiltInsAndCompactRenumbers) {
  TXc12DataStyleSheet ss;
  // Every list touched here is made longer than its default, and the default table style gets a
  // name, so that the checks after Clear can tell a real reset from a sheet that was never
  // changed.
  ss.Fonts->Add()->SetName(u"Arial");
  ss.XFs->Add();
  ss.DXFs->Add();
  ss.TableStyles->Add();
  ss.TableStyles->DefaultTableStyle = u"T";
  ss.Clear();
  EXPECT_EQ(ss.Fonts->Count(), 1);
  EXPECT_EQ(ss.XFs->Count(), 1);
  EXPECT_EQ(ss.DXFs->Count(), 0);
  EXPECT_EQ(ss.TableStyles->Count(), 0);
  EXPECT_EQ(ss.TableStyles->DefaultTableStyle, u"");
  // Clear must leave the default format pointing at the font that is in the list now. A format
  // still tied to a font from before the call would fail this comparison of addresses.
  EXPECT_EQ(ss.XFs->GetItem(0)->GetFont(), ss.Fonts->GetItem(0));

  // Compact purges what nobody uses right away, then numbers every list from 0.
  TXc12Font* unused = ss.Fonts->Add();
  // No cell format is given this font, so nothing refers to it when Compact runs. The pointer is
  // not used after that call, since the record has left the list.
  unused->SetName(u"Unused");
  ss.Compact();
  EXPECT_EQ(ss.Fonts->Count(), 1);
}

TEST(NumberFormats, BuiltInMasksAndLookups) {
  TXc12DataStyleSheet ss;
  TXc12NumberFormats& nf = *ss.NumberFormats;
  EXPECT_EQ(nf.GetItem(0)->GetMask(), u"");
  // The mask is written in adjacent pieces because two question marks followed by a slash form a
  // trigraph, which a compiler with trigraphs on turns into a backslash. Trigraphs are replaced
  // before adjacent literals are joined, so the pieces come together unharmed. The legacy mask
  // further down is split for the same reason.
  EXPECT_EQ(nf.GetItem(13)->GetMask(),
            u"# ?"
            u"?/?"
            u"?");
  EXPECT_EQ(nf.GetItem(22)->GetMask(), u"m/d/yy h:mm");
  EXPECT_EQ(nf.GetItem(40)->GetMask(), u"_(#,##0.00_);[Red](#,##0.00)");
  EXPECT_EQ(nf.GetItem(49)->GetMask(), u"@");
  EXPECT_EQ(nf.GetItem(14)->Index, 14);
  EXPECT_EQ(std::u16string(Xc12LegacyNumberFormats[9]), u"#,##0\\ \"kr\";\\-#,##0\\ \"kr\"");
  EXPECT_EQ(std::u16string(Xc12LegacyNumberFormats[17]),
            u"#\" \"?"
            u"?/?"
            u"?");

  TXc12NumberFormat probe;
  // A new record has an empty mask, and so has format 0, which makes it the match. Find goes by
  // the text of the mask, letter for letter: "0.00%" gives format 10, while the same mask with a
  // space before the percent sign gives null.
  EXPECT_EQ(nf.Find(probe), nf.GetItem(0));
  probe.SetMask(u"0.00%");
  EXPECT_EQ(nf.Find(probe), nf.GetItem(10));
  probe.SetMask(u"0.00 %");
  EXPECT_EQ(nf.Find(probe), nullptr);

  struct Case {
    int id;
    const char16_t* mask;
    bool user;
  } cases[] = {{14, u"m/d/yy", false}, {14, u"yyyy-mm-dd", true}, {0, u"", false},
               {1, u"0", false},       {5, u"", false},           {5, u"0.0", true}};
  for (const Case& c : cases) {
    // Ids 14 and 5 come up twice and SetMask changes the record, so each case gets a sheet of its
    // own. Whether a format is user-defined depends on its mask and not on its id alone: id 14
    // stays built-in with m/d/yy and becomes user-defined with yyyy-mm-dd.
    TXc12DataStyleSheet fresh;
    TXc12NumberFormat* f = fresh.NumberFormats->GetItem(c.id);
    f->SetMask(c.mask);
    EXPECT_EQ(f->IsUserDefined(), c.user) << c.id;
  }
}

TEST(NumberFormats, SetFormatById) {
  TXc12DataStyleSheet ss;
  TXc12NumberFormats& nf = *ss.NumberFormats;
  // An id is also a position in the list. Asking for 164 when there are 50 records adds 115 of
  // them: fillers with empty masks for 50 to 163, then the one asked for, which brings the count
  // to 165.
  TXc12NumberFormat* f = nf.SetFormatById(u"0.000", 164);
  EXPECT_EQ(nf.Count(), 165);
  EXPECT_EQ(f->Index, 164);
  EXPECT_EQ(f->GetMask(), u"0.000");
  EXPECT_TRUE(f->IsUserDefined());
  for (int i = 50; i < 164; ++i) ASSERT_EQ(nf.GetItem(i)->GetMask(), u"") << i;

  // An id the list already reaches gets its new mask in place and adds no record. Explicit is set
  // to 1 although 14 is a built-in id.
  f = nf.SetFormatById(u"yyyy-mm-dd", 14);
  EXPECT_EQ(f, nf.GetItem(14));
  EXPECT_EQ(f->GetMask(), u"yyyy-mm-dd");
  EXPECT_EQ(f->Explicit, 1);

  // A built-in format keeps its mask on Assign.
  TXc12NumberFormat other;
  other.SetMask(u"0.0");
  nf.GetItem(2)->Assign(other);
  EXPECT_EQ(nf.GetItem(2)->GetMask(), u"0.00");
  // Number 100 is one of the fillers made above and has no built-in mask to protect, so here
  // Assign does copy the mask.
  nf.GetItem(100)->Assign(other);
  EXPECT_EQ(nf.GetItem(100)->GetMask(), u"0.0");

  // Ids from files are bounded; a huge one must not grow the list without end.
  EXPECT_THROW(nf.SetFormatById(u"x", -1), Exception);
  EXPECT_THROW(nf.SetFormatById(u"x", 0x7FFFFFFF), Exception);
  EXPECT_THROW(nf.SetFormatById(u"x", 0x10000), Exception);
  // The count is still that of the first call, so an id out of range is refused before any filler
  // is added.
  EXPECT_EQ(nf.Count(), 165);
  // The largest id 16 bits hold is taken.
  EXPECT_EQ(nf.SetFormatById(u"0.0000", 0xFFFF)->Index, 0xFFFF);
  // Ids start at 0, so the highest one, 0xFFFF, needs 0x10000 records.
  EXPECT_EQ(nf.Count(), 0x10000);
}

TEST(CellStyles, FindIgnoresTheCaseOfLatinLettersOnly) {
  TXc12DataStyleSheet ss;
  // "NORMAL" finds "Normal", but the five letters of "Norma" do not: case is ignored, length is
  // not.
  EXPECT_EQ(ss.CellStyles->Find(u"NORMAL"), ss.CellStyles->GetItem(0));
  EXPECT_EQ(ss.CellStyles->Find(u"Norma"), nullptr);
  // The first call finds no such name and adds a style, which makes two. The second call returns
  // that same record, so a name is not added twice.
  TXc12CellStyle* s = ss.CellStyles->FindOrAdd(u"样式");
  EXPECT_EQ(ss.CellStyles->Count(), 2);
  EXPECT_EQ(ss.CellStyles->FindOrAdd(u"样式"), s);
  // Two names an 8-bit code page would both turn into "??" stay apart.
  EXPECT_EQ(ss.CellStyles->Find(u"标题"), nullptr);
}

TEST(CellFormats, AddOrReuseTakesFreedOrUnusedSlotsElseAppends) {
  TXc12DataStyleSheet ss;
  TXc12XFs& xfs = *ss.XFs;
  // AddOrReuse does not count a reference itself. Without the IncRef in each round the slot would
  // still be unused, and the next call would hand out the same one instead of moving on to 2, 3
  // and 4. The default format at 0 is not given away.
  for (int i = 1; i <= 4; ++i) {
    TXc12XF* xf = xfs.AddOrReuse();
    EXPECT_EQ(xf->Index, i);
    xf->IncRef();
  }
  TXc12XF* third = xfs.GetItem(3);
  // Freeing a slot leaves a null in the list and does not close the gap, so number 4 remains
  // number 4 and indexes already handed out stay good. Anything that walks this list has to allow
  // for null entries.
  xfs.FreeSlot(third);
  EXPECT_EQ(xfs.GetItem(3), nullptr);
  EXPECT_EQ(xfs.GetItem(4)->Index, 4);
  // The gap at 3 is filled before the list grows. The new record takes over the index and starts
  // with the default parts.
  TXc12XF* reused = xfs.AddOrReuse();
  EXPECT_EQ(reused->Index, 3);
  EXPECT_EQ(xfs.GetItem(3), reused);
  EXPECT_EQ(reused->GetFont(), ss.Fonts->GetItem(0));
  // This marks slot 3 as taken. With 1 to 4 all in use again, the next call has nothing to reuse
  // and appends number 5.
  reused->IncRef();

  TXc12XF* appended = xfs.AddOrReuse();
  EXPECT_EQ(appended->Index, 5);
  EXPECT_EQ(xfs.Count(), 6);

  // An unused slot keeps its Apply bits but gets the default parts again.
  xfs.GetItem(2)->DecRef();
  // Slot 2 has just lost its only reference. It gets a setting that reuse must keep (the apply
  // bits) and two that reuse must undo (no font, and a style format).
  xfs.GetItem(2)->SetApply(xfaFont);
  xfs.GetItem(2)->SetFont(nullptr);
  ASSERT_GT(ss.StyleXFs->Count(), 0);
  xfs.GetItem(2)->SetStyleXF(ss.StyleXFs->GetItem(0));
  // Number 5 was never referenced either, yet slot 2 is returned: the lower unused slot goes
  // first.
  TXc12XF* again = xfs.AddOrReuse();
  EXPECT_EQ(again->Index, 2);
  EXPECT_EQ(again->GetApply(), xfaFont);
  EXPECT_EQ(again->GetFont(), ss.Fonts->GetItem(0));
  EXPECT_EQ(again->GetStyleXF(), nullptr);  // the old format's cell style is not the new one's
  // A position past the end throws, while a freed slot inside the list gave null above. Callers
  // have two different outcomes to handle.
  EXPECT_THROW(xfs.GetItem(99), EListError);
}

TEST(CellFormats, Equality) {
  TXc12DataStyleSheet ss;
  // ResetXF gives a record the default parts of the sheet without putting it in a list, so the two
  // formats can be changed freely while the lists stay as they are.
  auto make = [&] {
    auto xf = std::make_unique<TXc12XF>();
    ss.ResetXF(*xf);
    return xf;
  };
  auto a = make(), b = make();
  b->SetApply(xfaFont | xfaFill);
  EXPECT_TRUE(a->Equal(*b)) << "Apply is not compared";

  // Parts compare by content, not identity.
  TXc12Font otherCalibri;
  otherCalibri.Assign(*ss.Fonts->GetItem(0));
  b->SetFont(&otherCalibri);
  EXPECT_TRUE(a->Equal(*b));
  // The format holds a pointer to the font and no copy, so a change to the font itself shows in
  // the next comparison.
  otherCalibri.SetSize(12);
  EXPECT_FALSE(a->Equal(*b));
  // The local font is destroyed before the two formats, because it was declared after them.
  // Pointing back to the font of the sheet keeps the format from holding a dead pointer.
  b->SetFont(ss.Fonts->GetItem(0));

  b->SetProtection(3);
  EXPECT_FALSE(a->Equal(*b));
  b->SetProtection(1);
  b->Alignment.SetIndent(2);
  EXPECT_FALSE(a->Equal(*b));
  b->Alignment.SetIndent(0);

  // A style format on one side only does not matter; two different ones do.
  ss.StyleXFs->Add();
  b->SetStyleXF(ss.StyleXFs->GetItem(0));
  EXPECT_TRUE(a->Equal(*b));
  a->SetStyleXF(ss.StyleXFs->GetItem(1));
  EXPECT_FALSE(a->Equal(*b));

  // A format cannot be its own style format. The attempt leaves none at all: the earlier setting
  // is gone too, which rules out a format whose style chain leads back to itself.
  b->SetStyleXF(b.get());
  EXPECT_EQ(b->GetStyleXF(), nullptr);
  EXPECT_TRUE(ss.XFs->GetItem(0)->IsDefaultXF());
}

TEST(CellFormats, HashIsCachedAndFollowsTheLocalFields) {
  TXc12DataStyleSheet ss;
  TXc12XF* xf = ss.XFs->GetItem(0);
  std::int32_t h = xf->GetHashValue();
  EXPECT_EQ(xf->HashValid, 1);
  // The value is 1 already, as in every default format, so the setter finds nothing to change and
  // leaves the cached hash in place.
  xf->SetProtection(1);
  EXPECT_EQ(xf->HashValid, 1) << "unchanged value keeps the hash";
  xf->SetQuotePrefix(1);
  EXPECT_EQ(xf->HashValid, 0);
  // The setter only marks the hash as stale, and GetHashValue works it out again. The prefix went
  // from 0 to 1 and adds its own value, so the result is exactly one higher.
  EXPECT_EQ(xf->GetHashValue(), h + 1);
}

TEST(Fonts, Equality) {
  struct Case {
    const char* what;
    std::function<void(TXc12Font&)> change;
    bool equal;
  } cases[] = {
      {"name case", [](TXc12Font& f) { f.SetName(u"ARIAL"); }, true},
      {"size 10.0000001", [](TXc12Font& f) { f.SetSize(10.0000001); }, false},
      {"bold", [](TXc12Font& f) { f.SetStyle(FontStyleBit(xfsBold)); }, false},
      {"colour", [](TXc12Font& f) { f.SetColor(Indexed(10)); }, false},
      {"underline", [](TXc12Font& f) { f.SetUnderline(xulDouble); }, false},
      {"scheme", [](TXc12Font& f) { f.SetScheme(efsMajor); }, false},
      {"charset", [](TXc12Font& f) { f.SetCharset(134); }, false},
      {"other CJK name", [](TXc12Font& f) { f.SetName(u"黑体"); }, false},
  };
  // Each case changes one setting of the second font alone. The size is compared exactly: 10 and
  // 10.0000001 are different sizes. Names ignore case, as "ARIAL" against "Arial" shows.
  for (const Case& c : cases) {
    TXc12Font a, b;
    for (TXc12Font* f : {&a, &b}) {
      // The last case needs a base name of the same kind: two names of two characters each, which
      // would look alike if they were reduced to an 8-bit code page. Wrapping the literal in
      // std::string makes the test compare text and not addresses.
      f->SetName(c.what == std::string("other CJK name") ? u"宋体" : u"Arial");
      f->SetSize(10);
    }
    c.change(b);
    EXPECT_EQ(a.Equal(b), c.equal) << c.what;
    // Equal fonts must share a hash, or a look-up by hash would miss them. The reverse is not
    // demanded here, because unequal records may happen to share one.
    if (c.equal) {
      EXPECT_EQ(a.GetHashValue(), b.GetHashValue()) << c.what;
    }
  }
}

TEST(Fonts, ScreenFontIsScaledFromWholePoints) {
  TXc12Font f;
  f.SetName(u"Arial");
  f.SetSize(10.5);
  f.SetStyle(FontStyleBit(xfsBold) | FontStyleBit(xfsItalic));
  f.SetUnderline(xulDouble);
  TXc12LogFont lf;
  std::uint32_t color = 1;
  f.GetLogFont(lf, color);
  // Here the height is the size times 20 with the half point kept: 10.5 * 20 = 210. The handle
  // below is worked out differently, in pixels and with a negative sign.
  EXPECT_EQ(lf.Height, 210);
  EXPECT_EQ(lf.Weight, 700);
  EXPECT_EQ(lf.Italic, 1);
  EXPECT_EQ(lf.Underline, 0) << "only a single underline maps";
  EXPECT_EQ(lf.FaceName, u"Arial");

  const TXc12LogFont* h = f.GetHandle(96);
  // The size counts as 10 whole points: 10 * 96 / 72 = 13.3, rounded to 13. With the half point it
  // would have been 14.
  EXPECT_EQ(h->Height, -13);
  EXPECT_EQ(h->OutPrecision, 7);
  // The cached font is returned whatever resolution is asked for, so this one is still scaled for
  // 96 dpi. A caller that needs another resolution cannot get it merely by passing a different
  // number.
  EXPECT_EQ(f.GetHandle(300), h) << "cached until the face changes";
  f.SetName(u"Tahoma");
  EXPECT_FALSE(f.HasHandle());
  f.SetSize(11);
  // 11 * 96 / 72 = 14.67, which rounds up to 15. The rename above had dropped the old font, so
  // this one is built anew.
  EXPECT_EQ(f.GetHandle(96)->Height, -15);
}

TEST(Fonts, DigitWidthIsMeasuredWhenFontZeroGetsItsSize) {
  Xc12FontMetrics().MeasureChar = [](const TXc12LogFont& lf, char16_t c) {
    return (c == u'4' ? 9 : 6) + (lf.Height == -15 ? 0 : 100);
  };
  {
    TXc12DataStyleSheet ss;
    EXPECT_EQ(ss.Fonts->MaxDigitWidth, 9);
    EXPECT_EQ(ss.Fonts->DefaultFontHeight, -15);
    ss.Fonts->Add()->SetSize(20);  // not font 0: no new measure
    EXPECT_EQ(ss.Fonts->MaxDigitWidth, 9);
    // 12 points are 12 * 96 / 72 = 16 pixels. The height is no longer -15, so the widest digit
    // becomes 9 + 100 = 109. Only a change of size on font 0 leads here.
    ss.Fonts->GetItem(0)->SetSize(12);
    EXPECT_EQ(ss.Fonts->MaxDigitWidth, 109);
    EXPECT_EQ(ss.Fonts->DefaultFontHeight, -16);
    ss.Fonts->GetItem(0)->SetSize(0);  // no size: nothing to measure by, the last measure holds
    EXPECT_EQ(ss.Fonts->MaxDigitWidth, 109);
    EXPECT_EQ(ss.Fonts->DefaultFontHeight, -16);
  }
  // The hook would otherwise stay in force for every later test in the process. The sheet made
  // next shows the standard measure again: 7 for the default font.
  ResetXc12FontMetrics();
  TXc12DataStyleSheet ss;
  EXPECT_EQ(ss.Fonts->MaxDigitWidth, 7);
  int x = 0, y = 0;
  ss.GetDPI(x, y);
  EXPECT_EQ(x, 96);
  // The callback belongs to this one sheet and replaces the 96 dpi it reported before.
  ss.OnGetDPI = [](int& X, int& Y) { X = 120, Y = 144; };
  ss.GetDPI(x, y);
  EXPECT_EQ(y, 144);
}

// A host without a display resolution gets the screen font scaled at 96 dpi: 36 points are 48
// pixels (at 97 dpi they would round to 49).
TEST(Fonts, WithoutADisplayResolutionTheScreenFontIsAt96Dpi) {
  // Cleared before the sheet exists, so that both building it and changing the size run without a
  // resolution.
  Xc12FontMetrics().GetDisplayDPI = nullptr;
  {
    TXc12DataStyleSheet ss;
    ss.Fonts->GetItem(0)->SetSize(36);
    EXPECT_EQ(ss.Fonts->DefaultFontHeight, -48);
  }
  ResetXc12FontMetrics();
}

TEST(Fonts, CommentFontIsAddedOnceAndNeverPurged) {
  TXc12DataStyleSheet ss;
  // The first call adds the font and the second finds it again, so the list grows by one only. The
  // argument chooses between the plain and the bold font, which are two separate records.
  TXc12Font* a = ss.Fonts->GetCommentFont(false);
  TXc12Font* b = ss.Fonts->GetCommentFont(false);
  EXPECT_EQ(a, b);
  EXPECT_EQ(ss.Fonts->Count(), 2);
  EXPECT_EQ(a->GetName(), u"Tahoma");
  EXPECT_EQ(a->GetSize(), 8);
  // Black, of the swiss family, as notes' fonts are written.
  EXPECT_EQ(a->GetColor().ColorType, xctRgb);
  EXPECT_EQ(a->GetColor().RGB, 0u);
  EXPECT_EQ(a->GetFamily(), 2);
  // The record is marked as a default although it is not font 0. No cell format uses it or its
  // bold counterpart, and still both are there after Compact.
  EXPECT_EQ(a->IsDefault, 1);
  TXc12Font* bold = ss.Fonts->GetCommentFont(true);
  EXPECT_NE(bold, a);
  EXPECT_EQ(ss.Fonts->Count(), 3);
  ss.Compact();
  EXPECT_EQ(ss.Fonts->Count(), 3);
}

TEST(Fills, Equality) {
  TXc12Fill pattern, gradient;
  gradient.SetIsGradient(true);
  // Checked both ways round, since either side may be the one whose kind is looked at first.
  EXPECT_FALSE(pattern.Equal(gradient));
  EXPECT_FALSE(gradient.Equal(pattern));

  TXc12Fill autoBg, indexedBg;
  indexedBg.BgColor = Indexed(64);
  EXPECT_FALSE(autoBg.Equal(indexedBg));

  TXc12Fill g1, g2;
  g1.SetIsGradient(true);
  g2.SetIsGradient(true);
  g1.GetGradient()->Stops.AddStop(Rgb(0xFF0000), 0.5);
  // Stop positions are compared with a small tolerance: a difference of 0.0000005 passes and one
  // of 0.01 does not. Font sizes, by contrast, are compared exactly.
  g2.GetGradient()->Stops.AddStop(Rgb(0xFF0000), 0.5000005);
  EXPECT_TRUE(g1.Equal(g2));
  g2.GetGradient()->Stops.GetItem(0)->Position = 0.51;
  EXPECT_FALSE(g1.Equal(g2));
  // The position goes back to that of the first fill, so that the angle is the only difference
  // left.
  g2.GetGradient()->Stops.GetItem(0)->Position = 0.5;
  g2.GetGradient()->SetDegree(90);
  EXPECT_FALSE(g1.Equal(g2));
}

TEST(Fills, AssignFollowsTheKindOfTheSource) {
  TXc12Fill pattern;
  pattern.SetPatternType(efpSolid)->FgColor = Rgb(0x00FF00);
  TXc12Fill target;
  // The target starts as the other kind, so Assign has to turn a gradient back into a pattern and
  // not just copy fields across.
  target.SetIsGradient(true);
  target.Assign(pattern);
  EXPECT_FALSE(target.IsGradient());
  EXPECT_TRUE(target.Equal(pattern));

  TXc12Fill path;
  path.SetIsGradient(true);
  path.GetGradient()->SetGradientType(ST_GradientType_::path);
  path.GetGradient()->Stops.AddStop(Rgb(1), 0);
  path.GetGradient()->Stops.AddStop(Rgb(2), 1);
  TXc12Fill copy;
  copy.Assign(path);
  ASSERT_TRUE(copy.IsGradient());
  TXc12GradientFill* g = copy.GetGradient();
  EXPECT_EQ(g->GetGradientType(), ST_GradientType_::path);
  EXPECT_EQ(g->Stops.Count(), 2);
  // No side was set on the source, yet a copied path gradient reports all four as assigned.
  EXPECT_TRUE(g->LeftAssigned() && g->RightAssigned() && g->TopAssigned() && g->BottomAssigned());
  EXPECT_TRUE(copy.Equal(path));
  copy.Clear();
  EXPECT_FALSE(copy.IsGradient());
  EXPECT_EQ(copy.GetPatternType(), efpNone);
}

TEST(Borders, LinesColoursAndEquality) {
  TXc12Border a, b;
  EXPECT_TRUE(a.Equal(b));
  b.Bottom.Style = cbsThin;
  EXPECT_FALSE(a.Equal(b));
  a.Assign(b);
  EXPECT_TRUE(a.Equal(b));
  // The setter and the getter use opposite byte orders: 0x112233 comes back as 0x332211. Passing a
  // value read here straight into the setter would swap red and blue.
  b.Diagonal.SetColorRGB(0x112233);
  EXPECT_EQ(b.Diagonal.GetColorRGB(), 0x332211u);
  EXPECT_FALSE(a.Equal(b));
  b.SetOptions(ecboDiagonalUp);
  a.Assign(b);
  EXPECT_TRUE(a.Equal(b));
  EXPECT_EQ(a.GetHashValue(), b.GetHashValue());
  a.Clear();
  EXPECT_EQ(a.GetOptions(), 0);
  EXPECT_EQ(a.Diagonal.Color.ColorType, xctAuto);
}

TEST(Alignments, AssignCopiesEachSetting) {
  // Each setting unlike the others, so that one taken from another field shows.
  TXc12CellAlignment source, copy;
  source.SetHorizAlignment(1);
  source.SetVertAlignment(2);
  source.SetRotation(45);
  source.SetOptions(8);
  source.SetIndent(3);
  // A negative number, because the relative indent is signed. An unsigned field along the way
  // would lose it.
  source.SetRelativeIndent(-4);
  source.SetReadingOrder(6);
  copy.Assign(source);
  EXPECT_EQ(copy.GetHorizAlignment(), 1);
  EXPECT_EQ(copy.GetVertAlignment(), 2);
  EXPECT_EQ(copy.GetRotation(), 45);
  EXPECT_EQ(copy.GetOptions(), 8);
  EXPECT_EQ(copy.GetIndent(), 3);
  EXPECT_EQ(copy.GetRelativeIndent(), -4);
  EXPECT_EQ(copy.GetReadingOrder(), 6);
}

TEST(DifferentialFormats, EachPartOnce) {
  TXc12DXF dxf;
  EXPECT_EQ(dxf.GetFont(), nullptr);
  // All five parts start out null and are made by their Add call. Each can be added once, so the
  // calls below must all be refused.
  dxf.AddFont()->SetName(u"Arial");
  dxf.AddNumFmt()->SetMask(u"0.0");
  dxf.AddFill();
  dxf.AddBorder();
  dxf.AddAlignment();
  struct Case {
    std::function<void()> add;
    const char* message;
  } cases[] = {{[&] { dxf.AddFont(); }, "DXF->Font is allready set"},
               {[&] { dxf.AddNumFmt(); }, "DXF->NumFmt is allready set"},
               {[&] { dxf.AddFill(); }, "DXF->Fill is allready set"},
               {[&] { dxf.AddBorder(); }, "DXF->Border is allready set"},
               {[&] { dxf.AddAlignment(); }, "DXF->Alignment is allready set"}};
  for (const Case& c : cases) {
    try {
      c.add();
      // Reached only when the call did not throw. Without it a part replaced in silence would pass
      // the test.
      ADD_FAILURE() << c.message;
    } catch (const Exception& e) {
      EXPECT_EQ(Msg(e), c.message);
    }
  }
  // The refused call left the first font alone, name included.
  EXPECT_EQ(dxf.GetFont()->GetName(), u"Arial");
  // Comparing is not supported for this type and throws even for a record against itself. That is
  // why the rest of the test goes by the hash.
  EXPECT_THROW(dxf.Equal(dxf), Exception);
  // The hash is made of the parts there are: one without parts has one, and a font's name tells two
  // apart that differ in nothing else.
  TXc12DXF none, other_none, courier;
  // HashValue is a plain field that holds a result only after CalcHash, so each record is worked
  // out by hand before it is read.
  none.CalcHash();
  other_none.CalcHash();
  EXPECT_EQ(none.HashValue, other_none.HashValue);
  courier.AddFont()->SetName(u"Courier New");
  courier.AddNumFmt()->SetMask(u"0.0");
  courier.AddFill();
  courier.AddBorder();
  courier.AddAlignment();
  dxf.CalcHash();
  courier.CalcHash();
  EXPECT_NE(dxf.HashValue, courier.HashValue);
}

TEST(TableStyles, DefaultsAndClear) {
  TXc12DataStyleSheet ss;
  TXc12TableStyle* t = ss.TableStyles->Add();
  EXPECT_EQ(t->GetPivot(), 1);
  EXPECT_EQ(t->GetTable(), 1);
  TXc12TableStyleElement* e = t->GetTableStyleElements().Add();
  EXPECT_EQ(e->GetType(), ST_TableStyleType_::XPG_UNSET);
  EXPECT_EQ(e->GetSize(), 1);
  t->SetName(u"Mine");
  // Clear empties the style's name and its list of elements. The element pointer from above is not
  // used after this point.
  t->Clear();
  EXPECT_EQ(t->GetName(), u"");
  EXPECT_EQ(t->GetTableStyleElements().Count(), 0);
  EXPECT_THROW(t->CalcHash(), Exception);
}

TEST(StyleSheet, ApplyPaletteRefreshesIndexedColoursExceptBorders) {
  TXc12DataStyleSheet ss;
  TXc12Fill* fill = ss.Fills->Add();
  fill->FgColor = Indexed(10);
  // The colour keeps its index but loses its value, so any value found later must have come from
  // ApplyPalette. The font, the colour list entry and the border are prepared in the same way.
  fill->FgColor.ARGB = 0;
  TXc12Font* font = ss.Fonts->Add();
  TXc12Color c = Indexed(12);
  c.ARGB = 0;
  font->SetColor(c);
  TXc12ColorObj* entry = ss.ColorObjs->AddColor(Indexed(13));
  entry->Color.ARGB = 0;
  TXc12Border* border = ss.Borders->Add();
  border->Left.Color = Indexed(10);
  border->Left.Color.ARGB = 0;

  // The style sheet's own palette decides; the process palette is not consulted.
  ss.Palette[10] = 0x00123456;
  Xc12Palette()[12] = 0x00ABCDEF;
  ss.ApplyPalette();
  EXPECT_EQ(fill->FgColor.ARGB, 0x00123456u);
  EXPECT_EQ(font->GetColor().ARGB, Xc12StartPalette()[12]);
  EXPECT_EQ(entry->Color.ARGB, ss.Palette[13]);
  // Borders are left out of the refresh: the value is still the 0 set above, although the fill
  // with the same index has been given its colour.
  EXPECT_EQ(border->Left.Color.ARGB, 0u);
  // The process palette outlives this test, so it is put back for the others.
  ResetXc12Palette();
  ss.Palette[10] = 1;
  ss.Clear();
  EXPECT_EQ(ss.Palette, Xc12StartPalette());
}

// A list's slot may be empty (the lists take a nil record); the palette passes over it and still
// reaches the records behind it.
TEST(StyleSheet, ApplyPalettePassesOverEmptySlots) {
  TXc12DataStyleSheet ss;
  // The qualified call reaches the Add of the base list, which takes a record and so accepts null.
  // The Add of the list itself takes nothing and makes a record.
  ss.Fonts->TXLSStyleObjectList::Add(nullptr);
  ss.Fills->TXLSStyleObjectList::Add(nullptr);
  ss.ColorObjs->TXLSStyleObjectList::Add(nullptr);
  TXc12Font* font = ss.Fonts->Add();
  TXc12Color c = Indexed(12);
  c.ARGB = 0;
  font->SetColor(c);
  TXc12Fill* fill = ss.Fills->Add();
  fill->FgColor = Indexed(10);
  fill->FgColor.ARGB = 0;
  TXc12ColorObj* entry = ss.ColorObjs->AddColor(Indexed(13));
  entry->Color.ARGB = 0;
  ss.ApplyPalette();
  EXPECT_EQ(font->GetColor().ARGB, ss.Palette[12]);
  EXPECT_EQ(fill->FgColor.ARGB, ss.Palette[10]);
  EXPECT_EQ(entry->Color.ARGB, ss.Palette[13]);
}

// A colour's diagnostic text names its kind with its own index or value.
TEST(StyleSheet, ColourTextsOfEachKind) {
  TXc12Color theme;
  theme.ColorType = xctTheme;
  theme.Index = 7;
  theme.Tint = -0.25;
  theme.ARGB = 0xFF1F497D;
  TXc12Color unassigned;
  unassigned.ColorType = xctUnassigned;
  const struct {
    TXc12Color Color;
    const char16_t* Text;
  } cases[] = {
      {TXc12Color{}, u"  ARGB: 00000000\r\n  Tint: 0.00\r\n  Color type:\r\n    Auto\r\n"},
      {Indexed(10), u"  ARGB: 000000FF\r\n  Tint: 0.00\r\n  Color type:\r\n    Indexed: 10\r\n"},
      {Rgb(0x12AB34), u"  ARGB: 0012AB34\r\n  Tint: 0.00\r\n  Color type:\r\n    RGB: 0012AB34\r\n"},
      {theme, u"  ARGB: FF1F497D\r\n  Tint: -0.25\r\n  Color type:\r\n    Theme: 7\r\n"},
      {unassigned, u"  ARGB: 00000000\r\n  Tint: 0.00\r\n  Color type:\r\n    !UNASSIGNED!\r\n"},
  };
  for (const auto& c : cases) {
    std::u16string text;
    // The second argument is the indent level, at two spaces a level. At level 1 the kind of
    // colour stands one step further in, at four spaces.
    DumpColorText(c.Color, 1, text);
    EXPECT_EQ(text, c.Text) << static_cast<int>(c.Color.ColorType);
  }
}

TEST(StyleSheet, DiagnosticTexts) {
  TXc12DataStyleSheet ss;
  std::u16string text;
  ss.NumberFormats->GetItem(0)->DumpText(0, text);
  // The mask of format 0 is empty, and its text shows @ instead.
  EXPECT_EQ(text, u"@\r\n");
  // The string still holds the previous text. DumpText replaces it and does not append, which the
  // checks below rely on as they go on using the same string.
  ss.NumberFormats->GetItem(1)->DumpText(1, text);
  EXPECT_EQ(text, u"  0\r\n");

  TXc12Fill gradient;
  gradient.SetIsGradient(true);
  gradient.DumpText(0, text);
  EXPECT_EQ(text, u"[Gradient - not shown]\r\n");

  TXc12Fill solid;
  solid.SetPatternType(efpSolid)->FgColor = Rgb(0xC0C0C0);
  solid.DumpText(0, text);
  EXPECT_EQ(text,
            u"Pattern:\r\n  Solid\r\n"
            u"Foreground color:\r\n  ARGB: 00C0C0C0\r\n  Tint: 0.00\r\n  Color type:\r\n    RGB: 00C0C0C0\r\n"
            u"Background color:\r\n  ARGB: 00000000\r\n  Tint: 0.00\r\n  Color type:\r\n    Auto\r\n")
      << "only the record's own text, each colour one level in";

  TXc12Font font;
  font.SetName(u"Arial");
  font.SetSize(9);
  font.SetStyle(FontStyleBit(xfsBold));
  font.DumpText(0, text);
  // Only the first 31 characters and two later passages are compared, so the lines between them
  // may change without breaking the test.
  EXPECT_EQ(text.substr(0, 31), u"Name   : Arial\r\nSize   : 9\r\nSty");
  EXPECT_NE(text.find(u"Style  :\r\n  Bold\r\n"), std::u16string::npos);
  EXPECT_NE(text.find(u"Color  :\r\n  ARGB: 00000000\r\n  Tint: 0.00\r\n  Color type:\r\n    Auto\r\n"),
            std::u16string::npos);

  TXc12Border border;
  border.Left.Style = cbsThin;
  border.DumpText(0, text);
  EXPECT_EQ(text.substr(0, 23), u"Left: \r\n  Style: Thin\r\n") << "only the record's own text";
  // A line without a style leaves no entry in the text, so a border with only a left line does not
  // mention the top.
  EXPECT_EQ(text.find(u"Top: "), std::u16string::npos);
  // The options come first, each set one on a line of its own.
  const struct {
    TXc12BorderOptions Options;
    const char16_t* Text;
  } options[] = {
      {ecboDiagonalDown, u"Options: \r\n  DiagonalDown\r\n"},
      {ecboDiagonalUp, u"Options: \r\n  DiagonalUp\r\n"},
      {ecboOutline, u"Options: \r\n  Outline\r\n"},
      {ecboDiagonalDown | ecboDiagonalUp | ecboOutline,
       u"Options: \r\n  DiagonalDown\r\n  DiagonalUp\r\n  Outline\r\n"},
  };
  for (const auto& o : options) {
    TXc12Border lines;
    lines.SetOptions(o.Options);
    lines.DumpText(0, text);
    EXPECT_EQ(text, o.Text) << static_cast<int>(o.Options);
  }

  ss.XFs->GetItem(0)->DumpText(0, text);
  EXPECT_EQ(text.substr(0, 11), u"This XF: 0\r") << "the border's text replaced";
  EXPECT_NE(text.find(u"Protection:\r\n  Locked\r\n"), std::u16string::npos);

  // A record without a text of its own gives an empty one.
  TXc12DXF dxf;
  // The string comes in with the long text of the cell format and must go out empty.
  dxf.DumpText(0, text);
  EXPECT_EQ(text, u"");
}

// Whichever way a record leaves a list, those behind it are renumbered to their new positions,
// the first one included.
TEST(StyleObjectList, RecordsBehindOneRemovedTakeTheirNewPositions) {
  // The value stays with the record while Index is rewritten by the list. Comparing both shows
  // that the right records remained and that they were renumbered.
  struct Item : TIndexObject {
    explicit Item(int V) : Value(V) {}
    int Value;
  };
  const struct {
    const char* What;
    std::function<void(TXLSIndexObjectList&)> Remove;
  } cases[] = {
      {"deleted", [](TXLSIndexObjectList& L) { L.Delete(0); }},
      {"deleted where picked",
       [](TXLSIndexObjectList& L) {
         L.DeleteWhere([](const TIndexObject* O) { return static_cast<const Item*>(O)->Value == 10; });
       }},
      {"extracted", [](TXLSIndexObjectList& L) { EXPECT_EQ(static_cast<Item*>(L.Extract(0).get())->Value, 10); }},
  };
  for (const auto& c : cases) {
    TXLSIndexObjectList list;
    for (int i = 1; i <= 4; ++i) list.AddObject(std::make_unique<Item>(i * 10));
    // Whichever way is used takes 10 out of 10, 20, 30, 40. The rest is 20, 30, 40, so position i
    // holds (i + 2) * 10.
    c.Remove(list);
    ASSERT_EQ(list.Count(), 3) << c.What;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(static_cast<Item*>(list.GetObject(i))->Value, (i + 2) * 10) << c.What;
      EXPECT_EQ(list.GetObject(i)->Index, i) << c.What;
    }
  }
}

// A position outside the list is refused with a list error, whichever way a record is to leave
// it, and the list stays whole: nothing is read or erased past its ends.
TEST(StyleObjectList, RemovingAtAPositionOutsideTheListIsRefused) {
  struct Item : TIndexObject {
    explicit Item(int V) : Value(V) {}
    int Value;
  };
  const struct {
    const char* What;
    std::function<void(TXLSIndexObjectList&, int)> Remove;
  } ways[] = {
      {"deleted", [](TXLSIndexObjectList& L, int At) { L.Delete(At); }},
      {"extracted", [](TXLSIndexObjectList& L, int At) { (void)L.Extract(At); }},
  };
  // With three records, 3 is the first position past the end and the one a check with the wrong
  // comparison would let through.
  for (const auto& w : ways)
    for (const int at : {-1, 3, 4}) {
      TXLSIndexObjectList list;
      for (int i = 1; i <= 3; ++i) list.AddObject(std::make_unique<Item>(i * 10));
      EXPECT_THROW(w.Remove(list, at), EListError) << w.What << " at " << at;
      ASSERT_EQ(list.Count(), 3) << w.What << " at " << at;
      for (int i = 0; i < 3; ++i) EXPECT_EQ(static_cast<Item*>(list.GetObject(i))->Value, (i + 1) * 10);
    }
}

// Each setting of a shared record counts: changed alone it makes the records unequal and their
// hashes differ, and Assign carries it over. Every case starts from a record whose settings all
// differ from their defaults and from each other, so that a setting copied from or compared with
// another field shows.
namespace {

void BaseFont(TXc12Font& F) {
  F.SetName(u"Arial");
  F.SetCharset(161);
  F.SetFamily(2);
  F.SetStyle(FontStyleBit(xfsItalic));
  F.SetUnderline(xulSingle);
  F.SetSubSuperscript(xssSuperscript);
  F.SetColor(Rgb(0x123456));
  F.SetSize(10);
  F.SetScheme(efsMinor);
}

// Each case's change alone tells a record from its base, both ways and by the hash; where Copied,
// Assign carries it over with its hash.
template <class T, bool Copied, class Base, class Cases>
void ExpectEachChangeCounts(const Base& MakeBase, const Cases& cases) {
  for (const auto& c : cases) {
    T a, b;
    MakeBase(a);
    MakeBase(b);
    // If the two base records already differed, the inequality checks after the change would prove
    // nothing, so the test stops here.
    ASSERT_TRUE(a.Equal(b)) << c.What;
    c.Change(b);
    EXPECT_FALSE(a.Equal(b)) << c.What;
    EXPECT_FALSE(b.Equal(a)) << c.What;
    // Unequal records may share a hash in general. This holds for the values chosen in the cases,
    // so a change to how a hash is made may call for other values.
    EXPECT_NE(a.GetHashValue(), b.GetHashValue()) << c.What;
    // For a type used with Copied false the block is not compiled at all, so such a type needs no
    // Assign.
    if constexpr (Copied) {
      T copy;
      // The copy starts as the base and differs from the changed record in one setting only, so it
      // can become equal only if Assign carries that setting over.
      MakeBase(copy);
      copy.Assign(b);
      EXPECT_TRUE(copy.Equal(b)) << c.What;
      EXPECT_EQ(copy.GetHashValue(), b.GetHashValue()) << c.What;
    }
  }
}

}  // namespace

// Several cases move a setting by the smallest step, such as charset 161 to 162 or colour 0x123456
// to 0x123457, so a setting that is rounded or cut short would show up as equal.
TEST(Fonts, EachSettingCountsAndIsCopied) {
  const struct {
    const char* What;
    std::function<void(TXc12Font&)> Change;
  } cases[] = {
      {"name", [](TXc12Font& f) { f.SetName(u"Tahoma"); }},
      {"charset", [](TXc12Font& f) { f.SetCharset(162); }},
      {"family", [](TXc12Font& f) { f.SetFamily(3); }},
      {"style", [](TXc12Font& f) { f.SetStyle(FontStyleBit(xfsItalic) | FontStyleBit(xfsStrikeOut)); }},
      {"underline", [](TXc12Font& f) { f.SetUnderline(xulDoubleAccount); }},
      {"sub/superscript", [](TXc12Font& f) { f.SetSubSuperscript(xssSubscript); }},
      {"colour", [](TXc12Font& f) { f.SetColor(Rgb(0x123457)); }},
      {"size", [](TXc12Font& f) { f.SetSize(10.5); }},
      {"scheme", [](TXc12Font& f) { f.SetScheme(efsMajor); }},
  };
  ExpectEachChangeCounts<TXc12Font, true>(BaseFont, cases);
}

TEST(Fonts, ClearMakesANewFontAndTheScreenFontFollowsTheFace) {
  TXc12Font f, fresh;
  BaseFont(f);
  // Builds the screen font, so that Clear has one to drop.
  f.GetHandle(96);
  f.Clear();
  EXPECT_TRUE(f.Equal(fresh));
  EXPECT_EQ(f.GetSize(), 0);
  EXPECT_FALSE(f.HasHandle());

  // Whatever makes the screen font look different drops the cached one; a colour does not.
  const struct {
    const char* What;
    std::function<void(TXc12Font&)> Change;
    bool Dropped;
  } cases[] = {
      {"name", [](TXc12Font& x) { x.SetName(u"Tahoma"); }, true},
      {"family", [](TXc12Font& x) { x.SetFamily(3); }, true},
      {"style", [](TXc12Font& x) { x.SetStyle(FontStyleBit(xfsBold)); }, true},
      {"sub/superscript", [](TXc12Font& x) { x.SetSubSuperscript(xssSubscript); }, true},
      {"size", [](TXc12Font& x) { x.SetSize(12); }, true},
      {"colour", [](TXc12Font& x) { x.SetColor(Rgb(1)); }, false},
  };
  for (const auto& c : cases) {
    TXc12Font x;
    BaseFont(x);
    x.GetHandle(96);
    // The colour is not part of the screen font: GetLogFont hands it out in an argument of its
    // own. That is why the cached font survives this one change.
    c.Change(x);
    EXPECT_EQ(x.HasHandle(), !c.Dropped) << c.What;
  }
}

TEST(Fonts, DefaultDigitWidthFollowsThePixelHeight) {
  // The measure is process-wide, so the standard one is put back before it is tested.
  ResetXc12FontMetrics();
  // About 7/15 of the pixel height, one more when bold, never under one pixel.
  const struct {
    int Height, Weight, Width;
  } cases[] = {{-15, 400, 7}, {15, 400, 7}, {-15, 699, 7}, {-15, 700, 8}, {-16, 400, 7}, {-17, 400, 8}, {-30, 400, 14},
               {-2, 400, 1},  {-1, 400, 1}, {1, 400, 1},   {0, 400, 1},   {-1, 700, 1},  {-3, 700, 2}};
  // The sign of the height is ignored and the result is rounded to the nearest pixel: 16 * 7 / 15
  // = 7.47 gives 7, and 17 * 7 / 15 = 7.93 gives 8. Bold starts at weight 700. Its extra pixel is
  // added before the minimum of 1 applies: a bold height of 1 gives 0 + 1 = 1, and one of 3 gives
  // 1 + 1 = 2.
  for (const auto& c : cases) {
    TXc12LogFont lf;
    lf.Height = c.Height;
    lf.Weight = c.Weight;
    EXPECT_EQ(Xc12FontMetrics().MeasureChar(lf, u'8'), c.Width) << c.Height << " " << c.Weight;
  }
}

TEST(Fills, EachSettingCountsAndIsCopied) {
  auto base = [](TXc12Fill& F) {
    F.SetPatternType(efpDarkGrid);
    F.FgColor = Rgb(0x102030);
    F.BgColor = Indexed(12);
  };
  const struct {
    const char* What;
    std::function<void(TXc12Fill&)> Change;
  } cases[] = {
      {"pattern", [](TXc12Fill& f) { f.SetPatternType(efpLightGrid); }},
      {"foreground", [](TXc12Fill& f) { f.FgColor = Rgb(0x102031); }},
      {"background", [](TXc12Fill& f) { f.BgColor = Indexed(13); }},
  };
  ExpectEachChangeCounts<TXc12Fill, true>(base, cases);
  // Clear makes a new fill: no pattern and no colours.
  TXc12Fill cleared;
  base(cleared);
  cleared.Clear();
  EXPECT_TRUE(cleared.Equal(TXc12Fill()));
}

TEST(Fills, EachGradientSettingCountsAndIsCopied) {
  auto base = [](TXc12Fill& F) {
    // The fill has to be switched to a gradient first, as GetGradient is used right after it.
    F.SetIsGradient(true);
    TXc12GradientFill& g = *F.GetGradient();
    g.SetGradientType(ST_GradientType_::path);
    g.SetDegree(30);
    g.SetLeft(0.1);
    g.SetRight(0.2);
    g.SetTop(0.3);
    g.SetBottom(0.4);
    g.Stops.AddStop(Rgb(0xAA0000), 0.25);
    g.Stops.AddStop(Indexed(20), 0.75);
  };
  const struct {
    const char* What;
    std::function<void(TXc12GradientFill&)> Change;
  } cases[] = {
      {"type", [](TXc12GradientFill& g) { g.SetGradientType(ST_GradientType_::linear); }},
      {"degree", [](TXc12GradientFill& g) { g.SetDegree(31); }},
      {"left", [](TXc12GradientFill& g) { g.SetLeft(0.11); }},
      {"right", [](TXc12GradientFill& g) { g.SetRight(0.21); }},
      {"top", [](TXc12GradientFill& g) { g.SetTop(0.31); }},
      {"bottom", [](TXc12GradientFill& g) { g.SetBottom(0.41); }},
      {"second stop's colour", [](TXc12GradientFill& g) { g.Stops.GetItem(1)->Color = Indexed(21); }},
      {"second stop's place", [](TXc12GradientFill& g) { g.Stops.GetItem(1)->Position = 0.8; }},
      {"a third stop", [](TXc12GradientFill& g) { g.Stops.AddStop(Rgb(0xAA0000), 1); }},
  };
  // The cases change the gradient inside the fill and not the fill itself, so they do not fit
  // ExpectEachChangeCounts and the comparison is written out here.
  for (const auto& c : cases) {
    TXc12Fill a, b;
    base(a);
    base(b);
    ASSERT_TRUE(a.Equal(b)) << c.What;
    c.Change(*b.GetGradient());
    EXPECT_FALSE(a.Equal(b)) << c.What;
    TXc12Fill copy;
    base(copy);
    // The copy already has two stops of its own. It ends up equal to the source, which has two or
    // three, so Assign replaces the old stops and does not add to them.
    copy.Assign(b);
    EXPECT_TRUE(copy.Equal(b)) << c.What;
  }
}

TEST(Borders, EachLineAndOptionCountsAndIsCopied) {
  // Each line its own style and colour; a change to one line alone must show.
  auto base = [](TXc12Border& B) {
    B.SetOptions(ecboDiagonalDown);
    for (int l = xblLeft; l <= xblVertical; ++l) {
      // Takes the lines as consecutive numbers and gives each the style that many steps after
      // cbsThin, with a matching grey: line number 2 gets cbsThin + 2 and colour 0x030303.
      B.Line(static_cast<TXc12BorderLine>(l)).Style = static_cast<TXc12CellBorderStyle>(cbsThin + l);
      B.Line(static_cast<TXc12BorderLine>(l)).Color = Rgb(0x010101 * (l + 1));
    }
  };
  // Runs one step past the last line. That extra round stands for the options: first another
  // diagonal replaces the one in the base, then the outline is added to it.
  for (int l = xblLeft; l <= xblVertical + 1; ++l) {
    for (int what = 0; what < 2; ++what) {
      TXc12Border a, b;
      base(a);
      base(b);
      ASSERT_TRUE(a.Equal(b));
      if (l > xblVertical) {
        b.SetOptions(what == 0 ? ecboDiagonalUp : ecboDiagonalDown | ecboOutline);
      } else if (what == 0) {
        // This must not be the style the base gave to the same line, or the change would be none.
        b.Line(static_cast<TXc12BorderLine>(l)).Style = cbsSlantedDashDot;
      } else {
        b.Line(static_cast<TXc12BorderLine>(l)).Color = Indexed(40);
      }
      EXPECT_FALSE(a.Equal(b)) << l << " " << what;
      EXPECT_NE(a.GetHashValue(), b.GetHashValue()) << l << " " << what;
      TXc12Border copy;
      base(copy);
      copy.Assign(b);
      EXPECT_TRUE(copy.Equal(b)) << l << " " << what;
      copy.Clear();
      EXPECT_TRUE(copy.Equal(TXc12Border())) << l << " " << what;
    }
  }
}

TEST(Alignments, EachSettingCounts) {
  auto base = [](TXc12CellAlignment& A) {
    A.SetHorizAlignment(chaRight);
    A.SetVertAlignment(cvaCenter);
    A.SetRotation(45);
    A.SetOptions(foWrapText);
    A.SetIndent(3);
    // The case below turns -4 into 4, so the sign alone has to count, in the comparison and in the
    // hash.
    A.SetRelativeIndent(-4);
    A.SetReadingOrder(1);
  };
  const struct {
    const char* What;
    std::function<void(TXc12CellAlignment&)> Change;
  } cases[] = {
      {"horizontal", [](TXc12CellAlignment& a) { a.SetHorizAlignment(chaFill); }},
      {"vertical", [](TXc12CellAlignment& a) { a.SetVertAlignment(cvaTop); }},
      {"rotation", [](TXc12CellAlignment& a) { a.SetRotation(90); }},
      {"options", [](TXc12CellAlignment& a) { a.SetOptions(foShrinkToFit); }},
      {"indent", [](TXc12CellAlignment& a) { a.SetIndent(5); }},
      {"relative indent", [](TXc12CellAlignment& a) { a.SetRelativeIndent(4); }},
      {"reading order", [](TXc12CellAlignment& a) { a.SetReadingOrder(2); }},
  };
  // Assign is left out here, because AssignCopiesEachSetting checks it for alignments.
  ExpectEachChangeCounts<TXc12CellAlignment, false>(base, cases);
}

TEST(CellFormats, EachSettingAndPartCountsAndIsCopied) {
  TXc12DataStyleSheet ss;
  // A second record of each part, unequal to the first, for a cell format to switch to.
  TXc12Font* font = ss.Fonts->Add();
  font->SetName(u"Tahoma");
  TXc12Fill* fill = ss.Fills->Add();
  fill->SetPatternType(efpSolid);
  TXc12Border* border = ss.Borders->Add();
  border->Top.Style = cbsDouble;
  TXc12NumberFormat* format = ss.NumberFormats->GetItem(10);
  ss.StyleXFs->Add();
  auto base = [&](TXc12XF& X) {
    ss.ResetXF(X);
    X.SetProtection(2);
    X.SetQuotePrefix(1);
    X.SetPivotButton(0);
    X.Alignment.SetIndent(1);
    // A style format counts only when both sides have one, as the Equality test shows. Without one
    // in the base, switching to the second style format would go unnoticed.
    X.SetStyleXF(ss.StyleXFs->GetItem(0));
  };
  const struct {
    const char* What;
    std::function<void(TXc12XF&)> Change;
  } cases[] = {
      {"protection", [](TXc12XF& x) { x.SetProtection(3); }},
      {"quote prefix", [](TXc12XF& x) { x.SetQuotePrefix(0); }},
      {"pivot button", [](TXc12XF& x) { x.SetPivotButton(1); }},
      {"alignment", [](TXc12XF& x) { x.Alignment.SetIndent(2); }},
      {"number format", [&](TXc12XF& x) { x.SetNumberFormat(format); }},
      {"font", [&](TXc12XF& x) { x.SetFont(font); }},
      {"fill", [&](TXc12XF& x) { x.SetFill(fill); }},
      {"border", [&](TXc12XF& x) { x.SetBorder(border); }},
      {"style format", [&](TXc12XF& x) { x.SetStyleXF(ss.StyleXFs->GetItem(1)); }},
  };
  ExpectEachChangeCounts<TXc12XF, true>(base, cases);
  // Assign leaves the copy's own apply flags, whatever setting it copies.
  for (const auto& c : cases) {
    TXc12XF b, copy;
    base(b);
    c.Change(b);
    base(copy);
    // Equal does not look at the apply flags, so the check above could not tell whether Assign had
    // touched them. The copy gets a flag the source was not given.
    copy.SetApply(xfaFill);
    copy.Assign(b);
    EXPECT_TRUE(copy.Equal(b)) << c.What;
    EXPECT_EQ(copy.GetApply(), xfaFill) << c.What;
  }
  // AssignLocal takes the cell format's own settings and leaves its parts.
  TXc12XF local, source;
  base(local);
  base(source);
  source.SetProtection(0);
  source.SetQuotePrefix(0);
  source.SetPivotButton(1);
  source.Alignment.SetRotation(30);
  // The source also gets another font, which must not come across: at the end the local format
  // still has the first font of the sheet.
  source.SetFont(font);
  local.AssignLocal(source);
  EXPECT_EQ(local.GetProtection(), 0);
  EXPECT_EQ(local.GetQuotePrefix(), 0);
  EXPECT_EQ(local.GetPivotButton(), 1);
  EXPECT_EQ(local.Alignment.GetRotation(), 30);
  EXPECT_EQ(local.GetFont(), ss.Fonts->GetItem(0));
}

TEST(CellStyles, EachSettingCounts) {
  TXc12DataStyleSheet ss;
  // Protection is 1 by default. Setting it to 0 makes the second style format differ in content
  // from the first, which the "format" case needs.
  ss.StyleXFs->Add()->SetProtection(0);
  auto base = [&](TXc12CellStyle& S) {
    S.SetBuiltinId(3);
    S.SetCustomBuiltin(1);
    S.SetHidden(0);
    S.SetILevel(2);
    S.SetName(u"Comma");
    S.SetXF(ss.StyleXFs->GetItem(0));
  };
  const struct {
    const char* What;
    std::function<void(TXc12CellStyle&)> Change;
  } cases[] = {
      {"built-in id", [](TXc12CellStyle& s) { s.SetBuiltinId(4); }},
      {"custom built-in", [](TXc12CellStyle& s) { s.SetCustomBuiltin(0); }},
      {"hidden", [](TXc12CellStyle& s) { s.SetHidden(1); }},
      {"level", [](TXc12CellStyle& s) { s.SetILevel(5); }},
      {"name", [](TXc12CellStyle& s) { s.SetName(u"Comma "); }},
      {"format", [&](TXc12CellStyle& s) { s.SetXF(ss.StyleXFs->GetItem(1)); }},
      {"no format", [](TXc12CellStyle& s) { s.SetXF(nullptr); }},  // as the default style is made
  };
  // A style's hash takes its cell format's.
  ss.StyleXFs->GetItem(0)->CalcHash();
  // Both formats have their hashes worked out up front, so the "format" case has two values to
  // tell apart.
  ss.StyleXFs->GetItem(1)->CalcHash();
  // The "no format" case also takes the hash of a style whose format is null, so working out the
  // hash has to cope with that. Assign is not tried for this type.
  ExpectEachChangeCounts<TXc12CellStyle, false>(base, cases);
}
