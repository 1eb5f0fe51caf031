// Conditional formats, data validations and autofilters of .xls sheets: the record objects, the
// LibreOffice-made fixture read into the workbook model, and what a save writes of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "biff/document/sheet_rules.h"
#include "biff/formulas/biff8_decoder.h"
#include "biff/reader/xls_reader.h"
#include "biff/writer/tests/writer_test_support.h"
#include "core/byte_io.h"
#include "core/unicode.h"
#include "platform/storage/compound_file.h"
#include "workbook/colors.h"
#include "workbook/comments_data.h"
#include "workbook/conditional_formats.h"
#include "workbook/error_manager.h"
#include "workbook/manager.h"
#include "workbook/style_sheet.h"
#include "workbook/testing/cell_printers.h"
#include "workbook/testing/validation_settings.h"
#include "workbook/workbook_data.h"
#include "workbook/worksheet_data.h"

namespace biff::testing {
namespace {

namespace wb = workbook;

const std::string kFixtures = THC_RULES_FIXTURES;

core::Bytes Load(const std::string& Name) {
  std::ifstream in(kFixtures + "/" + Name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> Hex(const char* Text) {
  std::vector<std::uint8_t> out;
  std::string s;
  for (const char* p = Text; *p; ++p)
    if (std::isxdigit(static_cast<unsigned char>(*p))) s += *p;
  for (std::size_t i = 0; i + 1 < s.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
  return out;
}

// The records of the rules of a written or fixture file, in file order.
std::vector<Record> RuleRecords(const core::Bytes& File) {
  std::vector<Record> out;
  for (Record& r : Records(File))
    if (r.Id == BIFFRECID_CONDFMT || r.Id == BIFFRECID_CF || r.Id == BIFFRECID_DVAL || r.Id == BIFFRECID_DV ||
        r.Id == BIFFRECID_FILTERMODE || r.Id == BIFFRECID_AUTOFILTERINFO || r.Id == BIFFRECID_AUTOFILTER)
      out.push_back(std::move(r));
  return out;
}

void ReadInto(Book& B, const core::Bytes& File) {
  const core::ByteSpan span(File);
  TXLSReadXLS(*B.doc).Read(&span);
}

// ---------------------------------------------------------------------------------------------
// The format blocks of a condition

TEST(CondFmtBlocks, NewBlocksStateNothing) {
  const TCondFmtFont f;
  EXPECT_FALSE(f.Assigned);
  EXPECT_EQ(f.Height20(), 0u);
  EXPECT_EQ(f.Color(), 64);
  EXPECT_EQ(f.FontStyle(), 0);
  EXPECT_FALSE(f.StyleSet() || f.StrikeSet() || f.EscapementSet() || f.UnderlineSet() || f.ColorSet() || f.HeightSet());
  EXPECT_EQ(core::load_le16(f.Block.data() + 116), 1);
  const TCondFmtBorder b;
  EXPECT_FALSE(b.IsAssigned());
  EXPECT_EQ(core::load_le32(b.Block.data() + 2), 0x20402040u);
  for (std::uint8_t c : {b.LeftColor(), b.RightColor(), b.TopColor(), b.BottomColor()}) EXPECT_EQ(c, 64);
  const TCondFmtData d;
  EXPECT_TRUE(d.CompareCell());
  EXPECT_EQ(d.CompOperator(), coEqual);
  EXPECT_EQ(d.Flags(), 0x003FFFFFu);
  EXPECT_FALSE(d.IsUsed());
}

TEST(CondFmtBlocks, BorderSettersChangeOnlyTheirBits) {
  TCondFmtBorder b;
  b.SetBottomColor(12);
  b.SetTopColor(10);
  EXPECT_EQ(core::load_le32(b.Block.data() + 2),
            (0x20402040u & ~(0x7Fu << 16) & ~(0x7Fu << 23)) | (10u << 16) | (12u << 23));
  EXPECT_EQ(b.TopColor(), 10);
  EXPECT_EQ(b.BottomColor(), 12);
  EXPECT_FALSE(b.IsAssigned());  // colours alone assign no side
  b.SetTopStyle(wb::cbsMedium);
  b.SetTopStyle(wb::cbsThin);
  EXPECT_EQ(b.TopStyle(), wb::cbsThin);  // replaced, not OR-ed
  EXPECT_TRUE(b.TopAssigned);
  b.SetTopStyle(wb::cbsNone);
  EXPECT_FALSE(b.TopAssigned);
}

TEST(CondFmtBlocks, PatternColours) {
  TCondFmtPattern p;
  p.SetFillPattern(wb::efpSolid);
  p.SetForeColor(13);
  p.SetBackColor(34);
  EXPECT_EQ(core::load_le16(p.Block.data()), 0x0400);
  EXPECT_EQ(core::load_le16(p.Block.data() + 2), 34 | (13 << 7));
  p.SetForeColor(64);
  EXPECT_FALSE(p.ForeColorAssigned);
  EXPECT_EQ(p.ForeColor(), 64);  // 0 reads as automatic
  EXPECT_EQ(p.BackColor(), 34);
  p.SetFillPattern(wb::efpNone);
  EXPECT_FALSE(p.PatternAssigned);
  // Over the pattern of a block as read (dark grey, with bits below it this system does not use),
  // only the pattern's bits change.
  TCondFmtPattern q;
  core::store_le16(q.Block.data(), (wb::efpDarkGray << 10) | 0x02A5);
  q.SetFillPattern(wb::efpMediumGray);
  EXPECT_EQ(q.FillPattern(), wb::efpMediumGray);
  EXPECT_EQ(core::load_le16(q.Block.data()), (wb::efpMediumGray << 10) | 0x02A5);
}

// A condition's record sets a side of the border, the pattern or a pattern colour by clearing that
// part's own bit of the flags: read, the condition holds that part set and no other.
TEST(CondFmtBlocks, EachPartIsSetByItsOwnFlagBit) {
  const struct {
    const char* part;
    std::uint32_t bit;
  } parts[] = {{"left", 0x0400},     {"right", 0x0800},        {"top", 0x1000},         {"bottom", 0x2000},
               {"pattern", 0x10000}, {"back colour", 0x20000}, {"fore colour", 0x40000}};
  for (const auto& set : parts) {
    const std::uint32_t flags = (0x003FFFFFu & ~set.bit) | CF_HAS_BORDER | CF_HAS_PATTERN;
    std::vector<std::uint8_t> body = Hex("02 00 03 00 00 00");
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<std::uint8_t>(flags >> (8 * i)));
    const std::vector<std::uint8_t> rest = Hex("00 00  11 11 40 20 40 20 00 00  00 04 22 06  1e 01 00");
    body.insert(body.end(), rest.begin(), rest.end());
    TCondFmtData d;
    d.ReadFromRecord(body.data(), static_cast<int>(body.size()));
    const bool held[] = {d.FmtBorder.LeftAssigned,      d.FmtBorder.RightAssigned,    d.FmtBorder.TopAssigned,
                         d.FmtBorder.BottomAssigned,    d.FmtPattern.PatternAssigned, d.FmtPattern.BackColorAssigned,
                         d.FmtPattern.ForeColorAssigned};
    for (std::size_t i = 0; i < std::size(parts); ++i)
      EXPECT_EQ(held[i], parts[i].bit == set.bit) << set.part << " set, " << parts[i].part << " read";
  }
}

TEST(CondFmtBlocks, FontProperties) {
  struct Case {
    wb::TXc12Underline Underline;
    std::uint8_t Byte;
  };
  for (const Case& c : {Case{wb::xulNone, 0}, Case{wb::xulSingle, 1}, Case{wb::xulDouble, 2},
                        Case{wb::xulSingleAccount, 0x21}, Case{wb::xulDoubleAccount, 0x22}}) {
    TCondFmtFont f;
    f.SetUnderline(c.Underline);
    EXPECT_EQ(f.Block[76], c.Byte);
    EXPECT_EQ(f.Underline(), c.Underline);
    EXPECT_TRUE(f.UnderlineSet() && f.Assigned);
  }
  TCondFmtFont f;
  f.SetFontStyle(wb::FontStyleBit(wb::xfsBold) | wb::FontStyleBit(wb::xfsStrikeOut));
  EXPECT_EQ(core::load_le16(f.Block.data() + 72), 700);
  EXPECT_EQ(core::load_le32(f.Block.data() + 68), 0x80u);
  EXPECT_EQ(core::load_le32(f.Block.data() + 88), 0x18u);  // style and strike-out modified
  EXPECT_EQ(f.FontStyle(), wb::FontStyleBit(wb::xfsBold) | wb::FontStyleBit(wb::xfsStrikeOut));
  f.SetColor(10);
  EXPECT_EQ(f.Color(), 10);
  f.SetColor(64);
  EXPECT_EQ(core::load_le32(f.Block.data() + 80), 0xFFFFFFFFu);
  // Clearing the height keeps a font that sets other parts.
  f.SetHeight20(240);
  f.SetHeight20(0);
  EXPECT_TRUE(f.Assigned);
  EXPECT_EQ(f.Height20(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Records read and written back

// The CONDFMT of two ranges and its two CF records, as LibreOffice wrote them.
struct LORecords {
  core::Bytes File = Load("rules.xls");
  std::vector<Record> Rules = RuleRecords(File);
  std::vector<const Record*> Of(std::uint16_t Id) const { return Find(Rules, Id); }
};

TEST(ConditionalFormatRecords, TwoRangesTwoConditionsComeBackByteForByte) {
  LORecords lo;
  const auto condfmts = lo.Of(BIFFRECID_CONDFMT);
  const auto cfs = lo.Of(BIFFRECID_CF);
  ASSERT_EQ(condfmts.size(), 2u);
  ASSERT_EQ(cfs.size(), 3u);
  TConditionalFormat f;
  ASSERT_EQ(f.ReadCONDFMT(condfmts[0]->Body.data(), static_cast<int>(condfmts[0]->Body.size())), 2);
  ASSERT_EQ(f.Areas.Count(), 2);
  for (int i = 0; i < 2; ++i)
    f.Conditions[static_cast<std::size_t>(i)].ReadFromRecord(cfs[i]->Body.data(),
                                                             static_cast<int>(cfs[i]->Body.size()));
  EXPECT_EQ(f.ConditionCount(), 2);
  EXPECT_FALSE(f.Condition3().IsUsed());
  EXPECT_EQ(f.Condition1().CompOperator(), coGreater);
  EXPECT_EQ(f.Condition2().CompOperator(), coBetween);
  EXPECT_EQ(f.Condition1().FmtFont.Color(), 10);
  EXPECT_EQ(f.Condition1().FmtPattern.ForeColor(), 13);
  EXPECT_EQ(f.Condition2().FmtBorder.TopStyle(), wb::cbsThin);
  EXPECT_EQ(f.Condition2().FmtBorder.TopColor(), 12);
  const std::vector<TRawRecord> out = f.Records();
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].Body, condfmts[0]->Body);
  EXPECT_EQ(out[1].Body, cfs[0]->Body);
  EXPECT_EQ(out[2].Body, cfs[1]->Body);
}

// Whole columns and rows of the .xls grid (rows 1 to 65536, columns A to IV) are whole columns and
// rows of the model ("A:A", "3:3"), and go back to the file as the .xls grid's.
// A conditional format as the model holds it, its rules' formats in a style sheet of its own.
struct ModelRules {
  wb::TXLSErrorManager errors;
  wb::TXc12DataClassFactory factory;
  wb::TXc12Manager m{&factory, &errors};
  wb::TXc12ConditionalFormatting item;
  explicit ModelRules(const TConditionalFormat& F) {
    m.CreateParts();
    int priority = 0;
    CondFmtToModel(F, item, *m.StyleSheet->DXFs, m.StyleSheet->Palette, priority,
                   [](const std::vector<std::uint8_t>&, int, int) { return std::u16string(u"1"); });
  }
};

TEST(ConditionalFormatRecords, WholeColumnsAndRowsStayWhole) {
  LORecords lo;
  const auto condfmts = lo.Of(BIFFRECID_CONDFMT);
  const auto cfs = lo.Of(BIFFRECID_CF);
  TConditionalFormat f;
  ASSERT_EQ(f.ReadCONDFMT(condfmts[0]->Body.data(), static_cast<int>(condfmts[0]->Body.size())), 2);
  for (int i = 0; i < 2; ++i)
    f.Conditions[static_cast<std::size_t>(i)].ReadFromRecord(cfs[i]->Body.data(),
                                                             static_cast<int>(cfs[i]->Body.size()));
  f.Areas.Clear();
  f.Areas.AddArea(0, 0, 0, 65535);
  f.Areas.AddArea(0, 2, 255, 2);
  const ModelRules model(f);
  EXPECT_EQ(model.item.Sqref.GetAsText(), u"A:A 3:3");
  const std::vector<TRawRecord> out = CondFmtRecords(model.item, model.m.StyleSheet->Palette, RuleTextPrint);
  ASSERT_FALSE(out.empty());
  TConditionalFormat back;
  back.ReadCONDFMT(out[0].Body.data(), static_cast<int>(out[0].Body.size()));
  ASSERT_EQ(back.Areas.Count(), 2);
  EXPECT_EQ(back.Areas.Items(0)->Row2, 65535);
  EXPECT_EQ(back.Areas.Items(1)->Col2, 255);
}

// A pattern colour the condition leaves unset is unset in the model's fill, not a colour of the
// palette: a pattern with its back colour alone, and one with its fore colour alone.
TEST(ConditionalFormatRecords, APatternColourLeftUnsetStaysUnset) {
  for (const bool fore : {false, true}) {
    SCOPED_TRACE(fore ? "fore colour alone" : "back colour alone");
    TConditionalFormat f;
    f.Areas.AddArea(0, 0, 1, 1);
    TCondFmtData& c = f.Condition1();
    c.SetCompareCell(false);
    c.SetFormula1({0x1E, 1, 0});  // =1
    c.FmtPattern.SetFillPattern(wb::efpSolid);
    if (fore) c.FmtPattern.SetForeColor(13);
    else c.FmtPattern.SetBackColor(34);
    const ModelRules model(f);
    ASSERT_EQ(model.item.Rules.Count(), 1);
    const wb::TXc12Fill* fill = model.item.Rules.GetItem(0)->dxf->GetFill();
    ASSERT_NE(fill, nullptr);
    const wb::TXc12Color& set = fore ? fill->FgColor : fill->BgColor;
    const wb::TXc12Color& unset = fore ? fill->BgColor : fill->FgColor;
    EXPECT_EQ(set.ColorType, wb::xctIndexed);
    EXPECT_EQ(set.Index, fore ? 13 : 34);
    EXPECT_EQ(unset.ColorType, wb::xctUnassigned);
  }
}

// The option word (the recalculation flag and the format's id) comes back as read, whatever it holds.
TEST(ConditionalFormatRecords, OptionsComeBackAsRead) {
  for (const char* body : {"01 00 00 00 01 00 02 00 03 00 04 00 01 00 01 00 02 00 03 00 04 00",
                           "01 00 03 00 01 00 02 00 03 00 04 00 01 00 01 00 02 00 03 00 04 00",
                           "01 00 fe ff 01 00 02 00 03 00 04 00 01 00 01 00 02 00 03 00 04 00"}) {
    const std::vector<std::uint8_t> b = Hex(body);
    TConditionalFormat f;
    ASSERT_EQ(f.ReadCONDFMT(b.data(), static_cast<int>(b.size())), 1) << body;
    EXPECT_EQ(f.Options, core::load_le16(b.data() + 2)) << body;
    const std::vector<TRawRecord> out = f.Records();
    ASSERT_FALSE(out.empty()) << body;
    EXPECT_EQ(out[0].Body, b) << body;
  }
}

TEST(ConditionalFormatRecords, BadCountsAndShortRecordsAreRefused) {
  const std::vector<std::uint8_t> none = Hex("00 00 01 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00");
  const std::vector<std::uint8_t> four = Hex("04 00 01 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00");
  for (const auto* body : {&none, &four}) {
    TConditionalFormat f;
    try {
      f.ReadCONDFMT(body->data(), static_cast<int>(body->size()));
      ADD_FAILURE() << "accepted";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Bad number of CF records.");
    }
  }
  // A CF whose formula length runs past the record, and one announcing a font block it lacks.
  for (const char* body :
       {"01 03 09 00 00 00 ff ff 3f 00 00 00 1e 01 00", "01 03 03 00 00 00 ff ff 3f 04 00 00 1e 01 00"}) {
    const std::vector<std::uint8_t> b = Hex(body);
    TCondFmtData d;
    EXPECT_THROW(d.ReadFromRecord(b.data(), static_cast<int>(b.size())), Exception) << body;
  }
}

TEST(ConditionalFormatRecords, BlocksThisSystemDoesNotEditAreKept) {
  // Number-format (5 bytes), pattern and protection blocks around the formula = 1.
  const std::vector<std::uint8_t> body =
      Hex("02 00 03 00 00 00 ff ff 3e 62 00 00  05 00 01 02 03  00 04 22 06  01 00  1e 01 00");
  TCondFmtData d;
  d.ReadFromRecord(body.data(), static_cast<int>(body.size()));
  EXPECT_TRUE(d.FmtPattern.PatternAssigned);
  EXPECT_EQ(d.FmtPattern.FillPattern(), wb::efpSolid);
  EXPECT_EQ(d.Formula1(), Hex("1e 01 00"));
  EXPECT_EQ(d.Record().Body, body);
  // Read again from a body without them, the condition holds none of the blocks it held.
  const std::vector<std::uint8_t> bare = Hex("02 00 03 00 00 00 ff ff 3f 00 00 00  1e 02 00");
  d.ReadFromRecord(bare.data(), static_cast<int>(bare.size()));
  EXPECT_FALSE(d.FmtPattern.PatternAssigned);
  EXPECT_EQ(d.Record().Body, bare);
}

TEST(ConditionalFormatRecords, FormatWithoutUsedConditionIsNotWritten) {
  TConditionalFormat f;
  f.Areas.AddArea(0, 0, 1, 1);
  f.Condition1().SetFormula1({0x1E, 1, 0});
  EXPECT_TRUE(f.Records().empty());
  f.Condition1().FmtPattern.SetFillPattern(wb::efpSolid);
  const std::vector<TRawRecord> out = f.Records();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(core::load_le32(out[1].Body.data() + 6) & (CF_HAS_FONT | CF_HAS_BORDER | CF_HAS_PATTERN), CF_HAS_PATTERN);
  EXPECT_EQ(core::load_le32(out[1].Body.data() + 6) & 0x00010000u, 0u);  // the pattern is set
}

TEST(ValidationRecords, OptionBitsAsReadUntilChanged) {
  LORecords lo;
  const auto dvs = lo.Of(BIFFRECID_DV);
  ASSERT_EQ(dvs.size(), 3u);
  TDataValidation v;
  v.ReadFromRecord(dvs[0]->Body.data(), static_cast<int>(dvs[0]->Body.size()));
  EXPECT_EQ(v.ValidationType(), vtList);
  EXPECT_EQ(v.InputTitle, u"Pick one");
  EXPECT_EQ(v.ErrorMsg, u"Only north, south or east");
  EXPECT_EQ(v.Options(), voAllowEmptyCells | voShowPromptBox | voShowErrorBox);
  EXPECT_EQ(v.OptionBits(), core::load_le32(dvs[0]->Body.data()));
  // Bits this system has no name for stay while nothing changes.
  std::vector<std::uint8_t> odd = dvs[0]->Body;
  core::store_le32(odd.data(), core::load_le32(odd.data()) | 0x40000000u);
  TDataValidation w;
  w.ReadFromRecord(odd.data(), static_cast<int>(odd.size()));
  EXPECT_EQ(core::load_le32(w.Record().Body.data()), core::load_le32(odd.data()));
  // Once changed, the bits are rebuilt: the list of choices (one string token) gets 0x80.
  w.SetValidationStyle(vsWarning);
  EXPECT_EQ(w.OptionBits(), 0x000C0100u | 0x80 | vtList | (vsWarning << 4) | (vopEqual << 20));
}

// A rule read again from a record is that record's alone: no text, area or changed bit of what it
// held before stays, where the record's texts have no characters (as some producers write them) too.
TEST(ValidationRecords, ARuleReadAgainHoldsOnlyTheNewRecord) {
  LORecords lo;
  const auto dvs = lo.Of(BIFFRECID_DV);
  ASSERT_FALSE(dvs.empty());
  TDataValidation v;
  v.ReadFromRecord(dvs[0]->Body.data(), static_cast<int>(dvs[0]->Body.size()));
  ASSERT_EQ(v.InputTitle, u"Pick one");
  ASSERT_GT(v.Areas.Count(), 0);
  v.SetValidationStyle(vsWarning);
  // A whole-number rule: four texts of no characters, formula 1 = 1, no areas.
  const std::vector<std::uint8_t> bare =
      Hex("01 00 00 00  00 00 00  00 00 00  00 00 00  00 00 00  03 00 00 00 1e 01 00  00 00 00 00  00 00");
  v.ReadFromRecord(bare.data(), static_cast<int>(bare.size()));
  for (const std::u16string* t : {&v.InputTitle, &v.ErrorTitle, &v.InputMsg, &v.ErrorMsg})
    EXPECT_EQ(core::utf16_to_utf8(*t), "");
  EXPECT_EQ(v.Areas.Count(), 0);
  EXPECT_FALSE(v.Modified());
  EXPECT_EQ(v.OptionBits(), 1u);
}

// A copy of a rule is the rule: the same record, its texts, formulas and areas included.
TEST(ValidationRecords, AssignCopiesTheWholeRule) {
  LORecords lo;
  for (const auto& dv : lo.Of(BIFFRECID_DV)) {
    TDataValidation v;
    v.ReadFromRecord(dv->Body.data(), static_cast<int>(dv->Body.size()));
    TDataValidation c;
    c.Assign(v);
    EXPECT_EQ(c.Record().Body, v.Record().Body);
  }
}

// A sheet's rules: each by its index, an index outside them refused, and the records they make
// (DVAL counting them, then each rule's DV); cleared, none and the DVAL of no drop-down object.
TEST(ValidationRecords, RulesOfASheet) {
  TDataValidations list;
  EXPECT_TRUE(list.Records().empty());
  TDataValidation& first = list.Add();
  first.SetValidationType(vtList);
  TDataValidation& second = list.Add();
  second.SetValidationType(vtDate);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(&list.Items(0), &first);
  EXPECT_EQ(&list.Items(1), &second);
  for (const int bad : {-1, 2}) {
    try {
      list.Items(bad);
      ADD_FAILURE() << "index " << bad << " taken";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "List index out of bounds") << bad;
    }
  }
  const std::vector<TRawRecord> out = list.Records();
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].Id, BIFFRECID_DVAL);
  EXPECT_EQ(core::load_le32(out[0].Body.data() + 10), 0xFFFFFFFFu);
  EXPECT_EQ(core::load_le32(out[0].Body.data() + 14), 2u);
  EXPECT_EQ(out[1].Body, first.Record().Body);
  EXPECT_EQ(out[2].Body, second.Record().Body);
  list.DVAL[10] = 7;
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(list.Records().empty());
  EXPECT_EQ(core::load_le32(list.DVAL.data() + 10), 0xFFFFFFFFu);
}

TEST(ValidationRecords, NewRuleBits) {
  TDataValidation v;
  EXPECT_EQ(v.OptionBits(), 0u);
  v.SetValidationOperator(vopEqual);
  EXPECT_EQ(v.OptionBits(), 0x000C0100u | vtNumber | (vopEqual << 20));
}

// The choices of a list are separated by commas in the model and by NUL characters in the record,
// in a string constant of either form the encoder gives.
TEST(ValidationRecords, ListChoicesAreSeparatedByNulCharacters) {
  const struct {
    const char* what;
    std::vector<std::uint8_t> encoded, written;
  } cases[] = {{"8-bit", Hex("17 03 00 61 2c 62"), Hex("17 03 00 61 00 62")},
               {"16-bit", Hex("17 03 01 61 00 2c 00 62 00"), Hex("17 03 01 61 00 00 00 62 00")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    wb::TXc12DataValidation model;
    model.type = wb::ST_DataValidationType_::list;
    model.formula1 = u"\"a,b\"";
    model.Sqref.Add(0, 0, 0, 3);
    TDataValidation v;
    ValidationFromModel(model, v, [&](const std::u16string&, std::uint8_t, int, int) { return c.encoded; });
    EXPECT_EQ(v.Formula1(), c.written);
  }
}

TEST(ValidationRecords, EmptyTextsAndAreaLimit) {
  // Four empty texts as one NUL character each, formula 1 = 1, and a claim of 5000 areas.
  const std::vector<std::uint8_t> body =
      Hex("01 00 00 00  01 00 00 00  01 00 00 00  01 00 00 00  01 00 00 00  03 00 00 00 1e 01 00  00 00 00 00  88 13");
  TDataValidation v;
  v.ReadFromRecord(body.data(), static_cast<int>(body.size()));
  for (const std::u16string* t : {&v.InputTitle, &v.ErrorTitle, &v.InputMsg, &v.ErrorMsg}) EXPECT_TRUE(t->empty());
  EXPECT_EQ(v.Areas.Count(), 0);
  std::vector<std::uint8_t> expected = body;
  expected[expected.size() - 2] = 0;  // no areas written
  expected[expected.size() - 1] = 0;
  EXPECT_EQ(v.Record().Body, expected);
  // A text whose option byte is neither 8-bit nor UTF-16.
  const std::vector<std::uint8_t> bad = Hex("01 00 00 00  02 00 05 41 42");
  TDataValidation w;
  try {
    w.ReadFromRecord(bad.data(), static_cast<int>(bad.size()));
    ADD_FAILURE() << "accepted";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Unhandled string in DV");
  }
}

TEST(AutoFilterRecords, ConditionsAndColumns) {
  LORecords lo;
  const auto filters = lo.Of(BIFFRECID_AUTOFILTER);
  ASSERT_EQ(filters.size(), 2u);
  TAutoFilters a;
  a.ReadFILTERMODE();
  for (const Record* r : lo.Of(BIFFRECID_AUTOFILTERINFO))
    a.ReadAUTOFILTERINFO(r->Body.data(), static_cast<int>(r->Body.size()));
  // The filter of the third column first: the list then holds nil, nil and the filter.
  a.ReadAUTOFILTER(filters[1]->Body.data(), static_cast<int>(filters[1]->Body.size()));
  ASSERT_EQ(a.Count(), 3);
  EXPECT_EQ(a.Items(0), nullptr);
  EXPECT_EQ(a.Items(1), nullptr);
  ASSERT_NE(a.Items(2), nullptr);
  EXPECT_EQ(a.Items(2)->Condition1.Text, u"north");
  a.ReadAUTOFILTER(filters[0]->Body.data(), static_cast<int>(filters[0]->Body.size()));
  ASSERT_NE(a.Items(0), nullptr);
  // Two text conditions: the second one's characters start after the first one's.
  EXPECT_EQ(a.Items(0)->Condition1.Kind, afkString);
  EXPECT_EQ(a.Items(0)->Condition1.Operator, afcGreater);
  EXPECT_EQ(a.Items(0)->Condition1.Text, u"Al");
  EXPECT_EQ(a.Items(0)->Condition2.Operator, afcLess);
  EXPECT_EQ(a.Items(0)->Condition2.Text, u"Zed");
  const std::vector<TRawRecord> out = a.Records();
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].Id, BIFFRECID_FILTERMODE);
  EXPECT_EQ(out[1].Body, std::vector<std::uint8_t>({3, 0}));
  TAutoFilter back;
  back.ReadFromRecord(out[2].Body.data(), static_cast<int>(out[2].Body.size()));
  EXPECT_EQ(back.Condition2.Text, u"Zed");
}

// The area a filter-database name's BIFF8 tokens hold: an area of a sheet, a cell of a sheet, an area.
// Tokens of another kind, of a length their kind does not have, or none hold no area.
TEST(AutoFilterRecords, FilterDatabaseNameArea) {
  const struct {
    const char* what;
    std::vector<std::uint8_t> tokens;  // behind the 0xFF marker
    const char16_t* area;              // nullptr for none
  } cases[] = {
      {"area of a sheet", {0x3B, 0, 0, 1, 0, 9, 0, 2, 0, 4, 0}, u"C2:E10"},
      {"cell of a sheet", {0x3A, 0, 0, 4, 0, 1, 0}, u"B5"},
      {"area", {0x25, 0, 0, 3, 0, 0, 0, 1, 0}, u"A1:B4"},
      {"an integer", {0x1E, 5, 0}, nullptr},
      {"a cell of a sheet cut short", {0x3A, 0, 0, 4, 0}, nullptr},
      {"no token", {}, nullptr},
  };
  for (const auto& c : cases) {
    wb::TXc12DefinedName name;
    name.Compiled = {0xFF};
    name.Compiled.insert(name.Compiled.end(), c.tokens.begin(), c.tokens.end());
    wb::TXLSCellArea area{};
    const bool found = FilterDatabaseArea(name, area);
    EXPECT_EQ(found, c.area != nullptr) << c.what;
    if (found && c.area) {
      EXPECT_EQ(core::u8(wb::CellAreaToRefStr(area)), core::u8(c.area)) << c.what;
    }
  }
}

TEST(AutoFilterRecords, ValueKinds) {
  struct Case {
    const char* Doper;  // the first DOPER
    std::uint8_t Kind;
    double Number;
    std::uint8_t Value;
    std::uint8_t WrittenType;
  };
  const Case cases[] = {
      {"02 04 7b 05 00 00 00 00 00 00", afkNumber, 3.5, 0, 0x04},  // RK 3.5 (350 / 100)
      {"04 06 00 00 00 00 00 00 24 40", afkNumber, 10, 0, 0x04},
      {"08 02 00 01 00 00 00 00 00 00", afkBoolean, 0, 1, 0x08},
      {"08 02 01 07 00 00 00 00 00 00", afkError, 0, 7, 0x08},
      {"0c 02 00 00 00 00 00 00 00 00", afkAllBlanks, 0, 0, 0x0C},
      {"0e 05 00 00 00 00 00 00 00 00", afkAllNonBlanks, 0, 0, 0x0E},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Doper);
    std::vector<std::uint8_t> body = Hex("01 00 00 00");
    const std::vector<std::uint8_t> d = Hex(c.Doper);
    body.insert(body.end(), d.begin(), d.end());
    body.resize(24, 0);
    TAutoFilter f;
    f.ReadFromRecord(body.data(), static_cast<int>(body.size()));
    EXPECT_EQ(f.Column, 1);
    EXPECT_EQ(f.Condition1.Kind, c.Kind);
    EXPECT_EQ(f.Condition1.Operator, d[1]);
    EXPECT_EQ(f.Condition1.Number, c.Number);
    EXPECT_EQ(f.Condition1.Value, c.Value);
    const TRawRecord r = f.Record();
    EXPECT_EQ(r.Body[4], c.WrittenType);
    EXPECT_EQ(r.Body[5], d[1]);
  }
}

// ---------------------------------------------------------------------------------------------
// The fixture read into the workbook model

class FixtureModel : public ::testing::Test {
protected:
  void SetUp() override {
    file = Load("rules.xls");
    ASSERT_FALSE(file.empty());
    ReadInto(b, file);
    sheet = b.m.Worksheets->GetItem(0);
  }
  // The autofilter's second column, and the same column as a save of the workbook reads back into R.
  wb::TXc12FilterColumn& Column() { return *sheet->AutoFilter->Columns.GetItem(1); }
  const wb::TXc12FilterColumn& SavedColumn(Book& R) {
    ReadInto(R, b.Write());
    return *R.m.Worksheets->GetItem(0)->AutoFilter->Columns.GetItem(1);
  }
  core::Bytes file;
  Book b{true};
  wb::TXc12DataWorksheet* sheet = nullptr;
};

TEST_F(FixtureModel, ConditionalFormats) {
  const wb::TXc12ConditionalFormattings& cf = *sheet->ConditionalFormats;
  ASSERT_EQ(cf.Count(), 2);
  const wb::TXc12ConditionalFormatting& values = *cf.GetItem(0);
  EXPECT_EQ(values.Sqref.GetAsText(), u"B2:B5 E2:E5");
  ASSERT_EQ(values.Rules.Count(), 2);
  const wb::TXc12CfRule& hot = *values.Rules.GetItem(0);
  EXPECT_EQ(hot.type, wb::ST_CfType_::cellIs);
  EXPECT_EQ(hot.Operator, wb::ST_ConditionalFormattingOperator_::greaterThan);
  EXPECT_EQ(hot.Formulas[0], u"50");
  EXPECT_EQ(hot.priority, 1);
  ASSERT_TRUE(hot.dxf && hot.dxf->GetFont() && hot.dxf->GetFill());
  EXPECT_EQ(hot.dxf->GetFont()->GetStyle(), wb::FontStyleBit(wb::xfsBold));
  EXPECT_EQ(hot.dxf->GetFont()->GetColor().ColorType, wb::xctIndexed);
  EXPECT_EQ(hot.dxf->GetFont()->GetColor().Index, 10);  // red
  EXPECT_EQ(hot.dxf->GetFill()->GetPatternType(), wb::efpSolid);
  EXPECT_EQ(hot.dxf->GetFill()->FgColor.Index, 13);  // yellow
  EXPECT_EQ(hot.dxf->GetBorder(), nullptr);
  const wb::TXc12CfRule& mid = *values.Rules.GetItem(1);
  EXPECT_EQ(mid.Operator, wb::ST_ConditionalFormattingOperator_::between);
  EXPECT_EQ(mid.Formulas[0], u"10");
  EXPECT_EQ(mid.Formulas[1], u"20");
  ASSERT_TRUE(mid.dxf && mid.dxf->GetFont() && mid.dxf->GetBorder());
  EXPECT_EQ(mid.dxf->GetFont()->GetStyle(), wb::FontStyleBit(wb::xfsItalic));
  EXPECT_EQ(mid.dxf->GetFont()->GetColor().ColorType, wb::xctUnassigned);
  EXPECT_EQ(mid.dxf->GetBorder()->Top.Style, wb::cbsThin);
  EXPECT_EQ(mid.dxf->GetBorder()->Bottom.Style, wb::cbsThin);
  EXPECT_EQ(mid.dxf->GetBorder()->Top.Color.Index, 12);  // blue
  EXPECT_EQ(mid.dxf->GetBorder()->Left.Style, wb::cbsNone);
  const wb::TXc12ConditionalFormatting& flag = *cf.GetItem(1);
  EXPECT_EQ(flag.Sqref.GetAsText(), u"A2:A5");
  ASSERT_EQ(flag.Rules.Count(), 1);
  const wb::TXc12CfRule& f = *flag.Rules.GetItem(0);
  EXPECT_EQ(f.type, wb::ST_CfType_::expression);
  EXPECT_EQ(f.Formulas[0], u"$B2>=40");
  EXPECT_EQ(f.priority, 3);
  ASSERT_TRUE(f.dxf && f.dxf->GetFont() && f.dxf->GetFill() && f.dxf->GetBorder());
  EXPECT_EQ(f.dxf->GetFont()->GetUnderline(), wb::xulSingle);
  EXPECT_EQ(f.dxf->GetFill()->FgColor.Index, 11);  // bright green
  EXPECT_EQ(f.dxf->GetBorder()->Left.Style, wb::cbsThin);
}

TEST_F(FixtureModel, Validations) {
  const wb::TXc12DataValidations& dv = *sheet->DataValidations;
  ASSERT_EQ(dv.Count(), 3);
  const wb::TXc12DataValidation& choices = *dv.GetItem(0);
  EXPECT_EQ(choices.Sqref.GetAsText(), u"C2:C5");
  EXPECT_EQ(choices.type, wb::ST_DataValidationType_::list);
  EXPECT_EQ(choices.formula1, u"\"north,south,east\"");
  EXPECT_EQ(choices.formula2, u"");
  EXPECT_EQ(choices.errorStyle, wb::ST_DataValidationErrorStyle_::stop);
  EXPECT_TRUE(choices.allowBlank && choices.showInputMessage && choices.showErrorMessage);
  EXPECT_FALSE(choices.showDropDown);
  EXPECT_EQ(choices.promptTitle, u"Pick one");
  EXPECT_EQ(choices.prompt, u"Choose a direction");
  EXPECT_EQ(choices.errorTitle, u"Wrong");
  EXPECT_EQ(choices.error, u"Only north, south or east");
  const wb::TXc12DataValidation& listed = *dv.GetItem(1);
  EXPECT_EQ(listed.Sqref.GetAsText(), u"D2:D5");
  EXPECT_EQ(listed.formula1, u"$H$1:$H$3");
  EXPECT_EQ(listed.errorStyle, wb::ST_DataValidationErrorStyle_::warning);
  EXPECT_FALSE(listed.allowBlank || listed.showInputMessage);
  EXPECT_TRUE(listed.promptTitle.empty() && listed.prompt.empty());
  EXPECT_EQ(listed.errorTitle, u"Not listed");
  const wb::TXc12DataValidation& count = *dv.GetItem(2);
  EXPECT_EQ(count.type, wb::ST_DataValidationType_::whole);
  EXPECT_EQ(count.Operator, wb::ST_DataValidationOperator_::between);
  EXPECT_EQ(count.errorStyle, wb::ST_DataValidationErrorStyle_::information);
  EXPECT_EQ(count.formula1, u"1");
  EXPECT_EQ(count.formula2, u"100");  // the second formula, not the first
  EXPECT_EQ(count.prompt, u"1 to 100");
}

TEST_F(FixtureModel, AutoFilter) {
  const wb::TXc12AutoFilter& af = *sheet->AutoFilter;
  EXPECT_EQ(af.Ref, wb::CellAreaFromBox(0, 0, 2, 4));
  EXPECT_TRUE(sheet->SheetPr.filterMode);
  ASSERT_EQ(af.Columns.Count(), 2);
  const wb::TXc12FilterColumn& a = *af.Columns.GetItem(0);
  EXPECT_EQ(a.colId, 0);
  EXPECT_TRUE(a.CustomFilters.InUse);
  EXPECT_TRUE(a.CustomFilters.And);
  EXPECT_EQ(a.CustomFilters.Filter1.Operator, wb::ST_FilterOperator_::greaterThan);
  EXPECT_EQ(a.CustomFilters.Filter1.val, u"Al");
  EXPECT_EQ(a.CustomFilters.Filter2.Operator, wb::ST_FilterOperator_::lessThan);
  EXPECT_EQ(a.CustomFilters.Filter2.val, u"Zed");
  const wb::TXc12FilterColumn& c = *af.Columns.GetItem(1);
  EXPECT_EQ(c.colId, 2);
  EXPECT_FALSE(c.CustomFilters.InUse);
  EXPECT_EQ(c.Filters.Values, std::vector<std::u16string>({u"north"}));
}

// ---------------------------------------------------------------------------------------------
// Saving

// The rule records of a file grouped by kind: autofilter, conditional formats, validations.
std::vector<std::vector<Record>> Groups(const core::Bytes& File) {
  std::vector<std::vector<Record>> g(3);
  for (Record& r : RuleRecords(File)) {
    const int k = r.Id == BIFFRECID_CONDFMT || r.Id == BIFFRECID_CF ? 1
                  : r.Id == BIFFRECID_DVAL || r.Id == BIFFRECID_DV  ? 2
                                                                    : 0;
    g[static_cast<std::size_t>(k)].push_back(std::move(r));
  }
  return g;
}

void ExpectSameRecords(const std::vector<Record>& A, const std::vector<Record>& B) {
  ASSERT_EQ(A.size(), B.size());
  for (std::size_t i = 0; i < A.size(); ++i) {
    EXPECT_EQ(A[i].Id, B[i].Id) << i;
    EXPECT_EQ(A[i].Body, B[i].Body) << i;
  }
}

TEST_F(FixtureModel, UnchangedRulesAreWrittenAsRead) {
  const auto in = Groups(file);
  const auto out = Groups(b.Write());
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    ExpectSameRecords(in[static_cast<std::size_t>(k)], out[static_cast<std::size_t>(k)]);
  }
}

TEST_F(FixtureModel, ChangedItemsAreBuiltFromTheModel) {
  sheet->DataValidations->GetItem(0)->prompt = u"Choose one of three";
  sheet->ConditionalFormats->GetItem(1)->Rules.GetItem(0)->SetFormula(0, u"$B2>=41");
  sheet->AutoFilter->Columns.GetItem(1)->Filters.Values = {u"south"};
  const core::Bytes written = b.Write();
  const auto in = Groups(file);
  const auto out = Groups(written);
  // The untouched validations and the first conditional format stay byte for byte.
  ASSERT_EQ(out[2].size(), 4u);
  EXPECT_NE(out[2][1].Body, in[2][1].Body);
  EXPECT_EQ(out[2][2].Body, in[2][2].Body);
  EXPECT_EQ(out[2][3].Body, in[2][3].Body);
  ASSERT_EQ(out[1].size(), 5u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(out[1][static_cast<std::size_t>(i)].Body, in[1][static_cast<std::size_t>(i)].Body);
  // The formula rule rebuilt from its text: relative references as offsets from A2, as written by
  // the program that made the fixture.
  const std::vector<std::uint8_t>& cf = out[1][4].Body;
  EXPECT_EQ(std::vector<std::uint8_t>(cf.end() - 9, cf.end()), Hex("4c 00 00 01 80 1e 29 00 0c"));
  Book r(true);
  ReadInto(r, written);
  const wb::TXc12DataWorksheet& s = *r.m.Worksheets->GetItem(0);
  EXPECT_EQ(s.DataValidations->GetItem(0)->prompt, u"Choose one of three");
  EXPECT_EQ(s.DataValidations->GetItem(0)->formula1, u"\"north,south,east\"");
  EXPECT_EQ(s.ConditionalFormats->GetItem(1)->Rules.GetItem(0)->Formulas[0], u"$B2>=41");
  EXPECT_EQ(s.ConditionalFormats->GetItem(1)->Rules.GetItem(0)->dxf->GetFont()->GetUnderline(), wb::xulSingle);
  EXPECT_EQ(s.AutoFilter->Columns.GetItem(1)->Filters.Values, std::vector<std::u16string>({u"south"}));
  EXPECT_EQ(s.AutoFilter->Ref, wb::CellAreaFromBox(0, 0, 2, 4));
}

// A filter of values shows the rows that hold any of them: written as two conditions, they are joined
// by "or" and read back as the same values. Joined by "and", no row could show.
TEST_F(FixtureModel, AFilterOfTwoValuesComesBackAsItsValues) {
  const struct {
    const char* what;
    std::vector<std::u16string> values;
    bool blank;
  } cases[] = {
      {"one value", {u"south"}, false},
      {"two values", {u"south", u"east"}, false},
      {"a value and blank cells", {u"east"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Column().Filters.Values = c.values;
    Column().Filters.blank = c.blank;
    Book r(true);
    const wb::TXc12FilterColumn& back = SavedColumn(r);
    EXPECT_FALSE(back.CustomFilters.InUse);
    EXPECT_EQ(back.Filters.Values, c.values);
    EXPECT_EQ(back.Filters.blank, c.blank);
  }
}

// A filter value is written as the kind its text names: a finite number, a Boolean in any case, an
// error by its BIFF code (#NULL! is code 0), anything else as text.
TEST_F(FixtureModel, AFilterValueIsWrittenAsTheKindItsTextNames) {
  const struct {
    const char16_t* value;
    const char* doper;  // the first condition of the column's AUTOFILTER
  } cases[] = {
      {u"7", "04 02 00 00 00 00 00 00 1c 40"},      {u"-0.5", "04 02 00 00 00 00 00 00 e0 bf"},
      {u"true", "08 02 00 01 00 00 00 00 00 00"},   {u"FALSE", "08 02 00 00 00 00 00 00 00 00"},
      {u"#NULL!", "08 02 01 00 00 00 00 00 00 00"}, {u"#N/A", "08 02 01 2a 00 00 00 00 00 00"},
      {u"inf", "06 02 00 00 00 00 03 00 00 00"},    {u"#null!", "06 02 00 00 00 00 06 00 00 00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(core::u8(c.value));
    Column().Filters.Values = {c.value};
    const auto out = Groups(b.Write());
    const auto column = std::find_if(out[0].begin(), out[0].end(), [&](const Record& r) {
      return r.Id == BIFFRECID_AUTOFILTER && core::load_le16(r.Body.data()) == Column().colId;
    });
    ASSERT_NE(column, out[0].end());
    ASSERT_GE(column->Body.size(), 14u);
    EXPECT_EQ(std::vector<std::uint8_t>(column->Body.begin() + 4, column->Body.begin() + 14), Hex(c.doper));
  }
}

// A top-10 filter keeps its direction, whether it counts percent, its count (none to 500, the most
// the record's nine bits hold) and the threshold it last showed.
TEST_F(FixtureModel, ATopTenFilterComesBackWithItsCountAndDirection) {
  const struct {
    const char* what;
    bool top, percent;
    double val, filterVal, valBack;
  } cases[] = {
      {"the top 10 items", true, false, 10, 41, 10},    {"the bottom 25 percent", false, true, 25, 3.5, 25},
      {"the top 500 items", true, false, 500, -2, 500}, {"a count past 500", false, false, 700, 0, 500},
      {"a count below none", true, false, -3, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    wb::TXc12FilterColumn& column = Column();
    column.Filters.Values.clear();
    column.Top10.InUse = true;
    column.Top10.top = c.top;
    column.Top10.percent = c.percent;
    column.Top10.val = c.val;
    column.Top10.filterVal = c.filterVal;
    Book r(true);
    const wb::TXc12FilterColumn& back = SavedColumn(r);
    EXPECT_TRUE(back.Top10.InUse);
    EXPECT_EQ(back.Top10.top, c.top);
    EXPECT_EQ(back.Top10.percent, c.percent);
    EXPECT_EQ(back.Top10.val, c.valBack);
    EXPECT_EQ(back.Top10.filterVal, c.filterVal);
  }
}

TEST_F(FixtureModel, FormulasThatDoNotCompileAreReported) {
  sheet->DataValidations->GetItem(2)->formula1 = u"1+";
  sheet->ConditionalFormats->GetItem(0)->Rules.GetItem(0)->SetFormula(0, u"SUM(");
  // Raised by the error manager when it does not collect errors.
  EXPECT_THROW(b.Write(), std::exception);
  b.errors.SetSaveToList(true);
  const core::Bytes written = b.Write();
  ASSERT_EQ(b.errors.Messages().size(), 2u);
  // Each names its sheet, its formula and the cause.
  for (const wb::TXLSErrorMessage& m : b.errors.Messages()) {
    EXPECT_EQ(m.Code, 2002);
    EXPECT_EQ(
        m.Text.rfind(u"E2002: A rule of sheet \"" + sheet->Name + u"\" is left out of the file: its formula \"", 0),
        0u);
  }
  EXPECT_NE(b.errors.Messages()[0].Text.find(u"\"SUM(\" does not compile ("), std::u16string::npos);
  EXPECT_NE(b.errors.Messages()[1].Text.find(u"\"1+\" does not compile ("), std::u16string::npos);
  // The two rules are left out; the others are written, the second rule of the first format too.
  const auto out = Groups(written);
  EXPECT_EQ(Find(out[2], BIFFRECID_DV).size(), 2u);
  EXPECT_EQ(core::load_le32(Find(out[2], BIFFRECID_DVAL)[0]->Body.data() + 14), 2u);
  EXPECT_EQ(Find(out[1], BIFFRECID_CF).size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// Rules built through the worksheet interface

// A conditional format over columns C1..C2 of rows R1..R2 of Sheet with one rule of Type whose first
// formula is Formula, and a differential format of its own.
wb::TXc12CfRule* AddRule(Book& B, wb::TXLSWorksheet* Sheet, int C1, int R1, int C2, int R2, std::uint8_t Type,
                         const std::u16string& Formula) {
  wb::TXc12ConditionalFormatting* cf = Sheet->GetConditionalFormats()->Add();
  cf->Sqref.Add(C1, R1, C2, R2);
  wb::TXc12CfRule* rule = cf->Rules.Add();
  rule->type = Type;
  rule->SetFormula(0, Formula);
  rule->dxf = B.m.StyleSheet->DXFs->Add();
  return rule;
}

TEST(BuiltRules, WrittenAndReadBack) {
  Book b;
  wb::TXLSWorksheet* s = b.Sheet(0);
  for (int r = 0; r < 4; ++r) {
    s->SetAsFloat(0, r, r * 10);
    s->SetAsString(1, r, u"a");
  }
  wb::TXc12ConditionalFormatting* cf = s->GetConditionalFormats()->Add();
  cf->Sqref.Add(0, 0, 0, 3);
  wb::TXc12CfRule* rule = cf->Rules.Add();
  rule->type = wb::ST_CfType_::cellIs;
  rule->Operator = wb::ST_ConditionalFormattingOperator_::greaterThanOrEqual;
  rule->SetFormula(0, u"20");
  rule->dxf = b.m.StyleSheet->DXFs->Add();
  wb::TXc12Fill* fill = rule->dxf->AddFill();
  fill->SetPatternType(wb::efpSolid);
  wb::SetXc12ColorRGB(0xFF0000, fill->BgColor);  // a differential fill names its colour as background
  wb::TXc12CfRule* expr = cf->Rules.Add();
  expr->type = wb::ST_CfType_::expression;
  expr->SetFormula(0, u"A1=B1");
  expr->dxf = b.m.StyleSheet->DXFs->Add();
  wb::TXc12Font* font = expr->dxf->AddFont();
  font->SetStyle(wb::FontStyleBit(wb::xfsBold));
  wb::TXc12DataValidation* dv = s->GetDataValidations()->Add();
  dv->Sqref.Add(1, 0, 1, 3);
  dv->type = wb::ST_DataValidationType_::list;
  dv->formula1 = u"\"a,b,c\"";
  dv->showInputMessage = true;
  dv->promptTitle = u"选择";
  dv->prompt = u"a, b or c";
  s->GetAutofilter()->Ref = wb::CellAreaFromBox(0, 0, 1, 3);
  wb::TXc12FilterColumn* col = s->GetAutofilter()->Columns.Add();
  col->colId = 1;
  col->Filters.Values = {u"a"};

  const core::Bytes file = b.Write();
  const auto g = Groups(file);
  const auto cfs = Find(g[1], BIFFRECID_CF);
  ASSERT_EQ(cfs.size(), 2u);
  // The solid fill's colour is the pattern's fore colour (bits 7-13), red is palette index 10.
  const std::vector<std::uint8_t>& hot = cfs[0]->Body;
  EXPECT_EQ(hot[0], 1);
  EXPECT_EQ(hot[1], coGreateEqual);
  EXPECT_EQ(core::load_le32(hot.data() + 6) & (CF_HAS_FONT | CF_HAS_PATTERN), CF_HAS_PATTERN);
  EXPECT_EQ(core::load_le16(hot.data() + 14), 10 << 7);
  // A1=B1 on A1:A4: both references relative to A1.
  const std::vector<std::uint8_t>& e = cfs[1]->Body;
  EXPECT_EQ(std::vector<std::uint8_t>(e.end() - 11, e.end()), Hex("4c 00 00 00 c0 4c 00 00 01 c0 0b"));
  const auto dvs = Find(g[2], BIFFRECID_DV);
  ASSERT_EQ(dvs.size(), 1u);
  EXPECT_EQ(core::load_le32(dvs[0]->Body.data()) & 0x8F, 0x83u);  // a list of choices
  // Its choices are one string, separated by NUL characters (a read turns them back into commas).
  const std::vector<std::uint8_t> choices = Hex("17 05 01 61 00 00 00 62 00 00 00 63 00");
  EXPECT_NE(std::search(dvs[0]->Body.begin(), dvs[0]->Body.end(), choices.begin(), choices.end()), dvs[0]->Body.end());
  // A DVAL made for the model: prompts on, the window at 0,0, no drop-down object (-1), one DV.
  ASSERT_EQ(Find(g[2], BIFFRECID_DVAL).size(), 1u);
  EXPECT_EQ(Find(g[2], BIFFRECID_DVAL)[0]->Body, Hex("00 00 00 00 00 00 00 00 00 00 ff ff ff ff 01 00 00 00"));
  ASSERT_EQ(Find(g[0], BIFFRECID_AUTOFILTERINFO).size(), 1u);
  EXPECT_EQ(Find(g[0], BIFFRECID_AUTOFILTERINFO)[0]->Body, std::vector<std::uint8_t>({2, 0}));
  const wb::TXc12DefinedName* name = FindFilterDatabase(*b.m.Workbook->DefinedNames, 0);
  ASSERT_NE(name, nullptr);
  EXPECT_TRUE(name->Hidden);
  // The definition the model shows (and an .xlsx save writes) is the filter's range, two columns
  // by four rows.
  EXPECT_EQ(core::u8(name->Definition), "Sheet1!$A$1:$B$4");

  Book r(true);
  ReadInto(r, file);
  const wb::TXc12DataWorksheet& rs = *r.m.Worksheets->GetItem(0);
  ASSERT_EQ(rs.ConditionalFormats->Count(), 1);
  const wb::TXc12ConditionalFormatting& rcf = *rs.ConditionalFormats->GetItem(0);
  ASSERT_EQ(rcf.Rules.Count(), 2);
  EXPECT_EQ(rcf.Rules.GetItem(0)->Operator, wb::ST_ConditionalFormattingOperator_::greaterThanOrEqual);
  EXPECT_EQ(rcf.Rules.GetItem(0)->dxf->GetFill()->FgColor.Index, 10);
  EXPECT_EQ(rcf.Rules.GetItem(1)->Formulas[0], u"A1=B1");
  EXPECT_EQ(rcf.Rules.GetItem(1)->dxf->GetFont()->GetStyle(), wb::FontStyleBit(wb::xfsBold));
  ASSERT_EQ(rs.DataValidations->Count(), 1);
  EXPECT_EQ(rs.DataValidations->GetItem(0)->formula1, u"\"a,b,c\"");
  EXPECT_EQ(rs.DataValidations->GetItem(0)->promptTitle, u"选择");
  EXPECT_EQ(rs.AutoFilter->Ref, wb::CellAreaFromBox(0, 0, 1, 3));
  ASSERT_EQ(rs.AutoFilter->Columns.Count(), 1);
  EXPECT_EQ(rs.AutoFilter->Columns.GetItem(0)->colId, 1);
  EXPECT_EQ(rs.AutoFilter->Columns.GetItem(0)->Filters.Values, std::vector<std::u16string>({u"a"}));
  // Saved once more, the name is found again instead of added twice.
  r.Write();
  EXPECT_EQ(r.m.Workbook->DefinedNames->Count(), 1);
}

// DV: each setting of a validation alone (every type, every comparison, each error style, each flag,
// an input mode, each text), then all; the option word is checked in the record and every field
// after a read. The comparisons are numbered in another order in the file than in the model.
TEST(BuiltRules, ValidationFieldsOneByOne) {
  using V = wb::TXc12DataValidation;
  using Set = std::function<void(V&)>;
  namespace t = wb::ST_DataValidationType_;
  namespace o = wb::ST_DataValidationOperator_;
  const struct {
    const char* what;
    Set set;
    std::uint32_t bits;  // the option word written
  } cases[] = {
      {"a whole number between", [](V&) {}, 0x00000001},
      {"a decimal", [](V& v) { v.type = t::decimal; }, 0x00000002},
      {"a list", [](V& v) { v.type = t::list, v.formula1 = u"\"a,b\"", v.formula2.clear(); }, 0x00000083},
      {"a list from cells", [](V& v) { v.type = t::list, v.formula1 = u"$H$1:$H$3", v.formula2.clear(); }, 0x00000003},
      {"a date", [](V& v) { v.type = t::date; }, 0x00000004},
      {"a time", [](V& v) { v.type = t::time; }, 0x00000005},
      {"a text length", [](V& v) { v.type = t::textLength; }, 0x00000006},
      {"a formula", [](V& v) { v.type = t::custom, v.formula1 = u"B2>0", v.formula2.clear(); }, 0x00000007},
      {"not between", [](V& v) { v.Operator = o::notBetween; }, 0x00100001},
      {"equal", [](V& v) { v.Operator = o::equal, v.formula2.clear(); }, 0x00200001},
      {"not equal", [](V& v) { v.Operator = o::notEqual, v.formula2.clear(); }, 0x00300001},
      {"greater than", [](V& v) { v.Operator = o::greaterThan, v.formula2.clear(); }, 0x00400001},
      {"less than", [](V& v) { v.Operator = o::lessThan, v.formula2.clear(); }, 0x00500001},
      {"at least", [](V& v) { v.Operator = o::greaterThanOrEqual, v.formula2.clear(); }, 0x00600001},
      {"at most", [](V& v) { v.Operator = o::lessThanOrEqual, v.formula2.clear(); }, 0x00700001},
      {"a warning", [](V& v) { v.errorStyle = wb::ST_DataValidationErrorStyle_::warning; }, 0x00000011},
      {"information", [](V& v) { v.errorStyle = wb::ST_DataValidationErrorStyle_::information; }, 0x00000021},
      {"blanks allowed", [](V& v) { v.allowBlank = true; }, 0x00000101},
      {"no drop-down", [](V& v) { v.showDropDown = true; }, 0x00000201},
      {"hiragana input", [](V& v) { v.imeMode = wb::ST_DataValidationImeMode_::hiragana; }, 0x00001001},
      {"the prompt shown", [](V& v) { v.showInputMessage = true; }, 0x00040001},
      {"the error shown", [](V& v) { v.showErrorMessage = true; }, 0x00080001},
      {"a prompt title", [](V& v) { v.promptTitle = u"Count"; }, 0x00000001},
      {"a prompt", [](V& v) { v.prompt = u"1 to 9"; }, 0x00000001},
      {"an error title", [](V& v) { v.errorTitle = u"Wrong"; }, 0x00000001},
      {"an error", [](V& v) { v.error = u"Out of range"; }, 0x00000001},
      {"all", wb::SetEveryValidationSetting, 0x001C1726},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Book b;
    V& v = *b.Sheet(0)->GetDataValidations()->Add();
    v.Sqref.Add(1, 1, 2, 4);  // B2:C5
    v.type = t::whole;
    v.Operator = o::between;
    v.formula1 = u"1";
    v.formula2 = u"9";
    c.set(v);
    V& plain = *b.Sheet(0)->GetDataValidations()->Add();  // a neighbour with nothing of its own
    plain.Sqref.Add(5, 5, 5, 5);
    plain.type = t::decimal;
    plain.Operator = o::greaterThan;
    plain.formula1 = u"0";
    const core::Bytes file = b.Write();
    const auto recs = Records(file);
    const auto dvs = Find(recs, BIFFRECID_DV);
    ASSERT_EQ(dvs.size(), 2u);
    EXPECT_EQ(core::load_le32(dvs[0]->Body.data()), c.bits);
    EXPECT_EQ(core::load_le32(dvs[1]->Body.data()), 0x00400002u);

    Book r(true);
    ReadInto(r, file);
    const wb::TXc12DataValidations& read = *r.m.Worksheets->GetItem(0)->DataValidations;
    ASSERT_EQ(read.Count(), 2);
    const V& got = *read.GetItem(0);
    EXPECT_EQ(got.Sqref.GetAsText(), u"B2:C5");
    EXPECT_EQ(wb::ValidationSettings(got), wb::ValidationSettings(v));
    const V& other = *read.GetItem(1);
    EXPECT_EQ(other.Sqref.GetAsText(), u"F6");
    EXPECT_EQ(other.Operator, o::greaterThan);
    EXPECT_FALSE(other.allowBlank || other.showDropDown || other.showInputMessage || other.showErrorMessage);
    EXPECT_TRUE(other.prompt.empty() && other.error.empty());
  }
}

// CF: a "cell is" rule of each comparison, with one value or two, and a formula rule, each on a
// range of its own; the comparison and the formulas are checked in the record and after a read.
// The comparisons are numbered in another order in the file than in the model.
TEST(BuiltRules, ConditionKindsOneByOne) {
  namespace op = wb::ST_ConditionalFormattingOperator_;
  const struct {
    const char* what;
    std::uint8_t type, op;
    const char16_t *f1, *f2;
    std::uint8_t kind, code;  // the record's condition kind and comparison
  } cases[] = {
      {"between", wb::ST_CfType_::cellIs, op::between, u"1", u"9", 1, coBetween},
      {"not between", wb::ST_CfType_::cellIs, op::notBetween, u"2", u"8", 1, coNotBetween},
      {"equal", wb::ST_CfType_::cellIs, op::equal, u"3", u"", 1, coEqual},
      {"not equal", wb::ST_CfType_::cellIs, op::notEqual, u"4", u"", 1, coNotEqual},
      {"greater", wb::ST_CfType_::cellIs, op::greaterThan, u"5", u"", 1, coGreater},
      {"less", wb::ST_CfType_::cellIs, op::lessThan, u"6", u"", 1, coLess},
      {"at least", wb::ST_CfType_::cellIs, op::greaterThanOrEqual, u"7", u"", 1, coGreateEqual},
      {"at most", wb::ST_CfType_::cellIs, op::lessThanOrEqual, u"8", u"", 1, coLessEqual},
      {"a formula", wb::ST_CfType_::expression, wb::kXc12NotGiven, u"A1>B1", u"", 2, coNoComparision},
  };
  Book b;
  wb::TXLSWorksheet* s = b.Sheet(0);
  s->SetAsFloat(0, 0, 1);
  int row = 0;
  for (const auto& c : cases) {
    wb::TXc12CfRule* rule = AddRule(b, s, 0, row, 2, row, c.type, c.f1);
    ++row;
    rule->Operator = c.op;
    if (*c.f2) rule->SetFormula(1, c.f2);
    rule->dxf->AddFont()->SetStyle(wb::FontStyleBit(wb::xfsItalic));
  }
  const core::Bytes file = b.Write();
  const auto recs = Records(file);
  const auto cfs = Find(recs, BIFFRECID_CF);
  ASSERT_EQ(cfs.size(), std::size(cases));
  Book r(true);
  ReadInto(r, file);
  const wb::TXc12ConditionalFormattings& read = *r.m.Worksheets->GetItem(0)->ConditionalFormats;
  ASSERT_EQ(read.Count(), static_cast<int>(std::size(cases)));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.what);
    EXPECT_EQ(cfs[i]->Body[0], c.kind);
    EXPECT_EQ(cfs[i]->Body[1], c.code);
    const wb::TXc12ConditionalFormatting& got = *read.GetItem(static_cast<int>(i));
    EXPECT_EQ(got.Sqref.GetAsText(),
              u"A" + core::u16(std::to_string(i + 1)) + u":C" + core::u16(std::to_string(i + 1)));
    ASSERT_EQ(got.Rules.Count(), 1);
    const wb::TXc12CfRule& rule = *got.Rules.GetItem(0);
    EXPECT_EQ(rule.type, c.type);
    if (c.type == wb::ST_CfType_::cellIs) {
      EXPECT_EQ(rule.Operator, c.op);
    }
    EXPECT_EQ(rule.Formulas[0], c.f1);
    if (*c.f2) {
      EXPECT_EQ(rule.Formulas[1], c.f2);
    }
    ASSERT_TRUE(rule.dxf && rule.dxf->GetFont());
    EXPECT_EQ(rule.dxf->GetFont()->GetStyle(), wb::FontStyleBit(wb::xfsItalic));
  }
}

// CF: each setting of a rule's font alone, each rule on a range of its own; every setting reads
// back as written, and those not set read back as not set.
TEST(BuiltRules, DifferentialFontFieldsOneByOne) {
  const auto bit = [](wb::TXc12FontStyle S) { return wb::FontStyleBit(S); };
  const struct {
    const char* what;
    wb::TXc12FontStyles style;
    wb::TXc12Underline underline;
    wb::TXc12SubSuperscript script;
    int color;    // palette index, 0: none
    double size;  // 0: none
  } cases[] = {
      {"bold", bit(wb::xfsBold), wb::xulNone, wb::xssNone, 0, 0},
      {"italic", bit(wb::xfsItalic), wb::xulNone, wb::xssNone, 0, 0},
      {"struck out", bit(wb::xfsStrikeOut), wb::xulNone, wb::xssNone, 0, 0},
      {"underlined", 0, wb::xulSingle, wb::xssNone, 0, 0},
      {"underlined twice", 0, wb::xulDouble, wb::xssNone, 0, 0},
      {"superscript", 0, wb::xulNone, wb::xssSuperscript, 0, 0},
      {"subscript", 0, wb::xulNone, wb::xssSubscript, 0, 0},
      {"red", 0, wb::xulNone, wb::xssNone, 10, 0},
      {"of 14 points", 0, wb::xulNone, wb::xssNone, 0, 14},
  };
  Book b;
  wb::TXLSWorksheet* s = b.Sheet(0);
  s->SetAsFloat(0, 0, 1);
  int row = 0;
  for (const auto& c : cases) {
    wb::TXc12CfRule* rule = AddRule(b, s, 0, row, 2, row, wb::ST_CfType_::expression, u"A1>0");
    ++row;
    wb::TXc12Font* f = rule->dxf->AddFont();
    f->SetStyle(c.style);
    f->SetUnderline(c.underline);
    f->SetSubSuperscript(c.script);
    if (c.color) {
      wb::TXc12Color color;
      wb::IndexToXc12Color(c.color, color);
      f->SetColor(color);
    }
    if (c.size) f->SetSize(c.size);
  }
  const core::Bytes file = b.Write();
  Book r(true);
  ReadInto(r, file);
  const wb::TXc12ConditionalFormattings& read = *r.m.Worksheets->GetItem(0)->ConditionalFormats;
  ASSERT_EQ(read.Count(), static_cast<int>(std::size(cases)));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.what);
    const wb::TXc12ConditionalFormatting& got = *read.GetItem(static_cast<int>(i));
    ASSERT_EQ(got.Rules.Count(), 1);
    const wb::TXc12CfRule& rule = *got.Rules.GetItem(0);
    ASSERT_TRUE(rule.dxf && rule.dxf->GetFont());
    const wb::TXc12Font& f = *rule.dxf->GetFont();
    EXPECT_EQ(f.GetStyle(), c.style);
    EXPECT_EQ(f.GetUnderline(), c.underline);
    EXPECT_EQ(f.GetSubSuperscript(), c.script);
    if (c.color) {
      EXPECT_EQ(f.GetColor().Index, c.color);
    }
    if (c.size) {
      EXPECT_EQ(f.GetSize(), c.size);
    }
  }
}

// A workbook's own palette holds for the colours of its conditional formats both ways: an RGB
// colour is written as the index of its own entry, and an index read gets that entry's colour.
TEST(BuiltRules, ColoursUseTheWorkbookPalette) {
  Book b;
  constexpr std::uint32_t kRGB = 0x123456;    // far from every default entry
  constexpr std::uint32_t kEntry = 0x563412;  // the same colour as palettes hold it (blue first)
  b.m.StyleSheet->Palette[20] = kEntry;
  wb::TXLSWorksheet* s = b.Sheet(0);
  s->SetAsFloat(0, 0, 1);
  wb::TXc12CfRule* rule = AddRule(b, s, 0, 0, 0, 0, wb::ST_CfType_::expression, u"A1>0");
  wb::TXc12Fill* fill = rule->dxf->AddFill();
  fill->SetPatternType(wb::efpSolid);
  wb::SetXc12ColorRGB(static_cast<std::int32_t>(kRGB), fill->FgColor);
  wb::TXc12Color color;
  wb::SetXc12ColorRGB(static_cast<std::int32_t>(kRGB), color);
  rule->dxf->AddFont()->SetColor(color);

  const core::Bytes file = b.Write();
  const auto cfs = Find(Groups(file)[1], BIFFRECID_CF);
  ASSERT_EQ(cfs.size(), 1u);

  Book r(true);
  ReadInto(r, file);
  const wb::TXc12DXF& dxf = *r.m.Worksheets->GetItem(0)->ConditionalFormats->GetItem(0)->Rules.GetItem(0)->dxf;
  EXPECT_EQ(dxf.GetFill()->FgColor.Index, 20);
  EXPECT_EQ(dxf.GetFill()->FgColor.ARGB, kEntry);
  EXPECT_EQ(dxf.GetFont()->GetColor().Index, 20);
  EXPECT_EQ(dxf.GetFont()->GetColor().ARGB, kEntry);
}

// A workbook stream of one sheet "Rules" holding Sheet (records with their headers); the globals
// hold the sheet's filter-database name, $A$1:$C$5.
core::Bytes SheetWorkbook(const std::vector<std::uint8_t>& Sheet) {
  core::ByteWriter w;
  auto record = [&w](std::uint16_t Id, const std::vector<std::uint8_t>& Body) {
    w.u16le(Id);
    w.u16le(static_cast<std::uint16_t>(Body.size()));
    w.bytes(Body.data(), Body.size());
  };
  std::vector<std::uint8_t> bof = Hex("00 06 05 00 bb 0d cc 07 00 00 00 00 06 00 00 00");
  record(0x0809, bof);
  record(0x0018, Hex("21 00 00 01 0b 00 00 00 01 00 00 00 00 00 00 0d 3b 00 00 00 00 04 00 00 00 02 00"));
  record(0x0085, Hex("00 00 00 00 00 00 05 01 52 00 75 00 6c 00 65 00 73 00"));
  record(0x000A, {});
  bof[2] = 0x10;
  record(0x0809, bof);
  w.bytes(Sheet.data(), Sheet.size());
  record(0x000A, {});
  platform::storage::CompoundFile cf;
  cf.root().create_stream(u"Workbook").data = w.data();
  return cf.serialize();
}

TEST(ReadRules, BrokenAndPartialGroups) {
  struct Case {
    const char* Sheet;
    const char* Error;  // empty: the read succeeds
  };
  const Case cases[] = {
      // CONDFMT announcing one CF, followed by a DV: the format is left out, the sheet read (a
      // producer writes CONDFMT with empty placeholder records in place of rules it cannot store).
      {"b0 01 16 00 01 00 01 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00  be 01 00 00", ""},
      {"b0 01 16 00 02 00 01 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00  ff ff 00 00  ff ff 00 00", ""},
      // DVAL announcing one DV, followed by nothing of the kind: a warning, the sheet read.
      {"b2 01 12 00 00 00 00 00 00 00 00 00 00 00 ff ff ff ff 01 00 00 00", ""},
      // Stray conditions, validations and filters, without the records that introduce them.
      {"b1 01 03 00 01 00 00  be 01 02 00 00 00  9e 00 01 00 00", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sheet);
    const core::Bytes file = SheetWorkbook(Hex(c.Sheet));
    Book b(true);
    if (*c.Error) {
      try {
        ReadInto(b, file);
        ADD_FAILURE() << "read";
      } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find(c.Error), std::string::npos) << e.what();
      }
    } else {
      ASSERT_NO_THROW(ReadInto(b, file));
      EXPECT_TRUE(RuleRecords(b.Write()).empty());
    }
  }
}

// Rules met where no worksheet is being read (here behind a globals BOF inside the sheet's
// substream, as a damaged stream may hold them) belong to no sheet: they are passed over, neither
// given to the sheet read before them nor written.
TEST(ReadRules, RulesOutsideAWorksheetGoToNoSheet) {
  core::ByteWriter w;
  auto record = [&w](std::uint16_t Id, const std::vector<std::uint8_t>& Body) {
    w.u16le(Id);
    w.u16le(static_cast<std::uint16_t>(Body.size()));
    w.bytes(Body.data(), Body.size());
  };
  std::vector<std::uint8_t> globals = Hex("00 06 05 00 bb 0d cc 07 00 00 00 00 06 00 00 00");
  std::vector<std::uint8_t> sheet = globals;
  sheet[2] = 0x10;
  record(0x0809, globals);
  record(0x0085, Hex("00 00 00 00 00 00 01 00 41"));
  record(0x000A, {});
  record(0x0809, sheet);
  record(0x0203, Hex("01 00 02 00 0f 00 00 00 00 00 00 00 14 40"));  // 5 on C2
  record(0x0809, globals);
  // A conditional format on A1 (cell equal to 5) and a validation of whole numbers from 1 on A1.
  record(0x01B0, Hex("01 00 01 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00"));
  record(0x01B1, Hex("01 03 03 00 00 00 00 00 00 00 00 00 1e 05 00"));
  record(0x01B2, Hex("00 00 00 00 00 00 00 00 00 00 ff ff ff ff 01 00 00 00"));
  record(0x01BE, Hex("01 03 08 00  00 00 00  00 00 00  00 00 00  00 00 00"
                     "03 00 00 00 1e 01 00  03 00 00 00 1e 0a 00  01 00 00 00 00 00 00 00 00 00"));
  record(0x000A, {});
  platform::storage::CompoundFile cf;
  cf.root().create_stream(u"Workbook").data = w.data();
  Book b(true);
  ASSERT_NO_THROW(ReadInto(b, cf.serialize()));
  ASSERT_EQ(b.m.Worksheets->Count(), 1);
  const wb::TXc12DataWorksheet& ws = *b.m.Worksheets->GetItem(0);
  wb::TMMUCellRef c2;
  ASSERT_TRUE(ws.Cells->FindCell(2, 1, c2));
  EXPECT_DOUBLE_EQ(wb::TXLSCellMMU::GetFloat(c2), 5);
  EXPECT_EQ(ws.ConditionalFormats->Count(), 0);
  EXPECT_EQ(ws.DataValidations->Count(), 0);
  EXPECT_TRUE(RuleRecords(b.Write()).empty());
}

// Gnumeric writes an empty text as a zero count with its option byte; a validation whose texts
// still do not read is left out with a warning naming the sheet and its range, and the rest of the
// sheet, the validation after it included, is read.
TEST(ReadRules, EmptyTextsWithTheirOptionByteAndDamagedValidations) {
  // Whole number between 1 and 10 on A1, as Gnumeric writes it.
  const char* gnumeric =
      "01 03 08 00  00 00 00  00 00 00  00 00 00  00 00 00"
      "03 00 00 00 1e 01 00  03 00 00 00 1e 0a 00  01 00 00 00 00 00 00 00 00 00";
  // A text with option byte 5, on B2:C3.
  const char* damaged =
      "01 03 08 00  01 00 05 41  00 00 00  00 00 00  00 00 00"
      "03 00 00 00 1e 01 00  00 00 00 00  01 00 01 00 02 00 01 00 02 00";
  auto dv = [](const char* Body) {
    const std::vector<std::uint8_t> b = Hex(Body);
    std::vector<std::uint8_t> r = {0xBE, 0x01, static_cast<std::uint8_t>(b.size()), 0};
    r.insert(r.end(), b.begin(), b.end());
    return r;
  };
  const std::vector<std::uint8_t> dval = Hex("b2 01 12 00 00 00 00 00 00 00 00 00 00 00 ff ff ff ff 02 00 00 00");
  // A number on D4 after the validations.
  const std::vector<std::uint8_t> number = Hex("03 02 0e 00 03 00 03 00 0f 00 00 00 00 00 00 00 14 40");
  struct Case {
    std::vector<const char*> Bodies;
    std::vector<std::u16string> Ranges;  // of the validations read
    const char16_t* Warning;             // empty: none
  } cases[] = {
      {{gnumeric, gnumeric}, {u"A1", u"A1"}, u""},
      {{damaged, gnumeric},
       {u"A1"},
       u"Sheet \"Rules\": data validation at B2:C3 can not be read (Unhandled string in DV); it is left out"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> sheet = dval;
    for (const char* body : c.Bodies) {
      const std::vector<std::uint8_t> r = dv(body);
      sheet.insert(sheet.end(), r.begin(), r.end());
    }
    sheet.insert(sheet.end(), number.begin(), number.end());
    const core::Bytes file = SheetWorkbook(sheet);
    Book b(true);
    b.errors.SetSaveToList(true);
    ASSERT_NO_THROW(ReadInto(b, file));
    const wb::TXc12DataWorksheet& ws = *b.m.Worksheets->GetItem(0);
    const wb::TXc12DataValidations& list = *ws.DataValidations;
    ASSERT_EQ(list.Count(), static_cast<int>(c.Ranges.size()));
    for (int i = 0; i < list.Count(); ++i) {
      const wb::TXc12DataValidation& v = *list.GetItem(i);
      EXPECT_EQ(v.Sqref.GetAsText(), c.Ranges[static_cast<std::size_t>(i)]);
      EXPECT_EQ(v.type, wb::ST_DataValidationType_::whole);
      EXPECT_EQ(v.formula1, u"1");
      EXPECT_TRUE(v.errorTitle.empty() && v.error.empty() && v.promptTitle.empty() && v.prompt.empty());
    }
    wb::TMMUCellRef d4;
    ASSERT_TRUE(ws.Cells->FindCell(3, 3, d4));
    EXPECT_DOUBLE_EQ(wb::TXLSCellMMU::GetFloat(d4), 5);
    std::vector<std::u16string> warnings;
    for (const wb::TXLSErrorMessage& m : b.errors.Messages())
      if (m.Text.find(u"validation") != std::u16string::npos) warnings.push_back(m.Text);
    if (*c.Warning) {
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_NE(warnings[0].find(c.Warning), std::u16string::npos) << core::utf16_to_utf8(warnings[0]);
    } else {
      EXPECT_TRUE(warnings.empty());
    }
  }
}

// A format's font block whose flags say its escapement or its underline is not set reads as
// neither, whatever the field itself holds (a producer may leave a value there).
TEST(ReadRules, FontPartsNotSetAreNotTakenFromTheirFields) {
  Book b;
  wb::TXLSWorksheet* s = b.Sheet(0);
  s->SetAsFloat(0, 0, 1);
  wb::TXc12CfRule* rule = AddRule(b, s, 0, 0, 0, 0, wb::ST_CfType_::expression, u"A1>0");
  rule->dxf->AddFont()->SetStyle(wb::FontStyleBit(wb::xfsBold));
  const core::Bytes file = b.Write();
  const struct {
    const char* what;
    int field, flag;  // offsets in the font block of the value and of its not-set flag
  } cases[] = {{"escapement", 74, 92}, {"underline", 76, 96}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::storage::CompoundFile compound = platform::storage::CompoundFile::parse(file);
    core::Bytes& stream = compound.root().open_stream(u"Workbook")->data;
    std::size_t p = 0;
    while (p + 4 <= stream.size() && core::load_le16(&stream[p]) != BIFFRECID_CF)
      p += 4 + core::load_le16(&stream[p + 2]);
    ASSERT_LT(p + 4, stream.size());
    ASSERT_TRUE(core::load_le32(&stream[p + 4 + 6]) & CF_HAS_FONT);
    std::uint8_t* block = &stream[p + 4 + 12];
    ASSERT_NE(core::load_le32(block + c.flag), 0u) << "written as not set";
    block[c.field] = 1;  // superscript, single underline
    Book r(true);
    ReadInto(r, compound.serialize());
    const wb::TXc12ConditionalFormattings& read = *r.m.Worksheets->GetItem(0)->ConditionalFormats;
    ASSERT_EQ(read.Count(), 1);
    const wb::TXc12Font* f = read.GetItem(0)->Rules.GetItem(0)->dxf->GetFont();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetStyle(), wb::FontStyleBit(wb::xfsBold));
    EXPECT_EQ(f->GetSubSuperscript(), wb::xssNone);
    EXPECT_EQ(f->GetUnderline(), wb::xulNone);
  }
}

TEST(ReadRules, FormulaThatDoesNotDecodeStaysAsRead) {
  // A formula rule on A1 whose formula names a defined name the file does not have.
  const std::vector<std::uint8_t> sheet =
      Hex("b0 01 16 00 01 00 01 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00"
          "b1 01 15 00 02 00 05 00 00 00 ff ff 38 20 00 00 00 04 00 01 43 05 00 00 00");
  const core::Bytes file = SheetWorkbook(sheet);
  Book b(true);
  b.errors.SetSaveToList(true);
  ReadInto(b, file);
  EXPECT_EQ(b.errors.GetWarningCount(), 1);
  const wb::TXc12ConditionalFormattings& cf = *b.m.Worksheets->GetItem(0)->ConditionalFormats;
  ASSERT_EQ(cf.Count(), 1);
  EXPECT_TRUE(cf.GetItem(0)->Rules.GetItem(0)->Formulas[0].empty());
  const auto in = RuleRecords(file);
  const auto out = RuleRecords(b.Write());
  ASSERT_EQ(in.size(), out.size());
  for (std::size_t i = 0; i < in.size(); ++i) EXPECT_EQ(in[i].Body, out[i].Body);
}

TEST(ReadRules, AutoFilterRangeFollowsTheModel) {
  // The filter-database name without AUTOFILTERINFO belongs to an advanced filter: no autofilter
  // in the model, and FILTERMODE written back as read.
  {
    Book b(true);
    ReadInto(b, SheetWorkbook(Hex("9b 00 00 00")));
    EXPECT_FALSE(wb::CellAreaAssigned(b.m.Worksheets->GetItem(0)->AutoFilter->Ref));
    const auto out = RuleRecords(b.Write());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].Id, BIFFRECID_FILTERMODE);
  }
  // An autofilter moved in the model: its name follows, and so does the range read back.
  Book b(true);
  ReadInto(b, Load("rules.xls"));
  b.m.Worksheets->GetItem(0)->AutoFilter->Ref = wb::CellAreaFromBox(0, 0, 2, 9);
  const core::Bytes file = b.Write();
  ASSERT_EQ(b.m.Workbook->DefinedNames->Count(), 1);
  Book r(true);
  ReadInto(r, file);
  EXPECT_EQ(r.m.Worksheets->GetItem(0)->AutoFilter->Ref, wb::CellAreaFromBox(0, 0, 2, 9));
  EXPECT_EQ(r.m.Worksheets->GetItem(0)->AutoFilter->Columns.Count(), 2);
}

TEST(RelativeTokens, ReferencesBecomeOffsets) {
  struct Case {
    const char* In;
    int BaseRow, BaseCol;
    const char* Out;
  };
  const Case cases[] = {
      {"44 01 00 01 c0", 1, 0, "4c 00 00 01 c0"},                          // B2 from A2
      {"44 01 00 01 80", 3, 0, "4c fe ff 01 80"},                          // $B2 from A4: two rows up
      {"44 01 00 01 00", 3, 0, "44 01 00 01 00"},                          // $B$2 stays
      {"25 00 00 02 00 00 c0 01 c0", 2, 3, "2d fe ff 00 00 fd c0 fe c0"},  // A1:B3 from D3
      {"17 02 00 41 42 44 00 00 00 c0", 0, 0, "17 02 00 41 42 4c 00 00 00 c0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.In);
    std::vector<std::uint8_t> t = Hex(c.In);
    BIFFMakeRelativePtgs(t.data(), static_cast<int>(t.size()), c.BaseRow, c.BaseCol);
    EXPECT_EQ(t, Hex(c.Out));
    // And back through the relocation of shared formulas.
    BIFFRelocatePtgs(1, t.data(), static_cast<int>(t.size()), c.BaseRow, c.BaseCol);
    EXPECT_EQ(t, Hex(c.In));
  }
  std::vector<std::uint8_t> bad = Hex("44 01");
  EXPECT_THROW(BIFFMakeRelativePtgs(bad.data(), 2, 0, 0), Exception);
}

}  // namespace
}  // namespace biff::testing
