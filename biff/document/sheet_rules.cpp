/*
 * Converts a sheet's conditional formats, data validations and autofilter between the legacy
 * record objects and the workbook model, and gathers the records of all three for a save. The
 * functions towards the model get formulas through a decode callback and those towards records
 * through an encode callback, so the conversion of formulas stays with the caller. Relative
 * references hang on one base cell, the top left of a rule's first area. SheetRuleRecords drives
 * the save: it prints each model item to bytes, compares them with the print held from the read,
 * and on a match reuses the records as they were read. Otherwise the item is encoded anew, and a
 * formula that fails to encode is reported and its rule left out.
 */
#include "biff/document/sheet_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <tuple>

#include "biff/biff_error.h"
#include "core/strings.h"
#include "core/unicode.h"
#include "workbook/biff_codecs.h"
#include "workbook/cell_references.h"
#include "workbook/comments_data.h"
#include "workbook/conditional_formats.h"
#include "workbook/style_records.h"
#include "workbook/workbook_data.h"
#include "workbook/worksheet_data.h"

namespace biff {

namespace wb = workbook;

namespace {

namespace cft = wb::ST_CfType_;
namespace cfo = wb::ST_ConditionalFormattingOperator_;
namespace dvt = wb::ST_DataValidationType_;
namespace dvo = wb::ST_DataValidationOperator_;
namespace fo = wb::ST_FilterOperator_;

// CF comparison (1 between .. 8 less or equal) to the model's operator.
constexpr std::uint8_t kCFToModel[9] = {wb::kXc12NotGiven,   cfo::between,     cfo::notBetween, cfo::equal,
                                        cfo::notEqual,       cfo::greaterThan, cfo::lessThan,   cfo::greaterThanOrEqual,
                                        cfo::lessThanOrEqual};
// Validation operator (between, notBetween, equal, notEqual, greater, less, greaterEqual,
// lessEqual) to the model's, and back.
constexpr std::uint8_t kDVToModel[8] = {
    dvo::between,  dvo::notBetween,         dvo::equal,          dvo::notEqual, dvo::greaterThan,
    dvo::lessThan, dvo::greaterThanOrEqual, dvo::lessThanOrEqual};
// Searches the table above backwards instead of keeping a second one, so the two directions cannot
// drift apart. An operator that is not in the table becomes "between".
constexpr std::uint8_t ModelToDV(std::uint8_t Op) {
  for (std::uint8_t i = 0; i < 8; ++i)
    if (kDVToModel[i] == Op) return i;
  return vopBetween;
}
// Validation types are the same list in both.
static_assert(vtAny == dvt::none && vtInteger == dvt::whole && vtNumber == dvt::decimal && vtList == dvt::list &&
              vtDate == dvt::date && vtTime == dvt::time && vtTextLength == dvt::textLength && vtCustom == dvt::custom);
namespace dves = wb::ST_DataValidationErrorStyle_;
// ValidationToModel and ValidationFromModel carry type and style across by a plain cast, which
// holds only while these values agree.
static_assert(vsStop == dves::stop && vsWarning == dves::warning && vsInfo == dves::information);
// Filter comparison code (1 less, 2 equal, 3 less or equal, 4 greater, 5 not equal, 6 greater or
// equal) to the model's custom-filter operator, and back.
constexpr std::uint8_t kFilterToModel[7] = {
    fo::equal, fo::lessThan, fo::equal, fo::lessThanOrEqual, fo::greaterThan, fo::notEqual, fo::greaterThanOrEqual};
// Any operator without a case of its own becomes "equal", just as code 0 does in the table above.
// A stored 0 therefore comes back as 2.
constexpr std::uint8_t ModelToFilter(std::uint8_t Op) {
  switch (Op) {
    case fo::lessThan: return afcLess;
    case fo::lessThanOrEqual: return afcLessEqual;
    case fo::notEqual: return afcNotEqual;
    case fo::greaterThanOrEqual: return afcGreaterEqual;
    case fo::greaterThan: return afcGreater;
    default: return afcEqual;
  }
}

// The search starts at 1 because entry 0 is the "not given" mark and no real comparison. For an
// operator that is not found CondFmtRecords gets coNoComparision and drops the rule.
std::uint8_t ModelOperatorToCF(std::uint8_t Op) {
  for (std::uint8_t i = 1; i < 9; ++i)
    if (kCFToModel[i] == Op) return i;
  return coNoComparision;
}

// Callers pass 64 for a colour the format does not set, which gives an unassigned colour that
// ColorSet later reports as not set. Below 64 the ARGB value is taken from the given palette, as
// IndexToXc12Color is not handed one.
void SetIndexColor(std::uint8_t Index, wb::TXc12Color& Color, const wb::TXc12Palette& Palette) {
  if (Index >= 64) {
    Color = wb::TXc12Color{};
    Color.ColorType = wb::xctUnassigned;
  } else {
    wb::IndexToXc12Color(Index, Color);
    Color.ARGB = Palette[Index];
  }
}

// Automatic and unassigned colours both count as "no colour", so the save writes no index for
// them.
bool ColorSet(const wb::TXc12Color& Color) {
  return Color.ColorType != wb::xctAuto && Color.ColorType != wb::xctUnassigned;
}

std::uint8_t PaletteIndex(const wb::TXc12Color& Color, const wb::TXc12Palette& Palette) {
  return wb::Xc12ColorToPaletteIndex(Color, 64, Palette);
}

// The areas of a model list inside the legacy grid; the first is the base of relative references.
void AreasFromModel(const wb::TCellAreas& Source, TCellAreas97& Dest) {
  for (int i = 0; i < Source.Count(); ++i) {
    const wb::TCellArea& a = *Source.GetItem(i);
    int c1 = a.GetCol1(), r1 = a.GetRow1(), c2 = a.GetCol2(), r2 = a.GetRow2();
    // An area for which clipping fails is dropped. Dest can thus stay empty although the model has
    // areas, and its first area, the base for formulas, need not be the model's first.
    if (wb::ClipArea97(c1, r1, c2, r2)) Dest.AddArea(c1, r1, c2, r2);
  }
}

// An area is widened only when it spans the legacy grid from edge to edge. One from column 1 to
// the last legacy column keeps its end, while one from column 0 to that same column reaches the
// model's last column.
void AreasToModel(const TCellAreas97& Source, wb::TCellAreas& Dest) {
  for (int i = 0; i < Source.Count(); ++i) {
    const TCellArea97& a = *Source.Items(i);
    // Whole columns and rows of the legacy grid are whole columns and rows of the model.
    Dest.Add(a.Col1, a.Row1, a.Col1 == 0 && a.Col2 == wb::XLS_MAXCOL97 ? wb::XLS_MAXCOL : a.Col2,
             a.Row1 == 0 && a.Row2 == wb::XLS_MAXROW97 ? wb::XLS_MAXROW : a.Row2);
  }
}

// Uses the top left cell of the first area, not of the box around all areas. An empty list gives
// column 0, row 0.
void Base(const TCellAreas97& Areas, int& Col, int& Row) {
  Col = Row = 0;
  if (Areas.Count() > 0) {
    Col = Areas.Items(0)->Col1;
    Row = Areas.Items(0)->Row1;
  }
}

// The one token of a string constant, else nullptr.
std::uint8_t* SingleString(std::vector<std::uint8_t>& T) {
  // The token is the byte 0x17, a character count, a flag byte and the characters, two bytes each
  // when bit 0 of the flags is set. Three narrow characters make 3 + 3 = 6 bytes, three wide ones
  // 3 + 6 = 9. The size must be that of the whole formula, so one that merely starts with a string
  // is refused.
  if (T.size() < 3 || T[0] != 0x17) return nullptr;
  const std::size_t size = 3 + static_cast<std::size_t>(T[1]) * ((T[2] & 1) ? 2 : 1);
  return size == T.size() ? T.data() : nullptr;
}

// A list of choices is one string whose items are separated by NUL characters in the file and by
// commas in the model.
void ReplaceInString(std::uint8_t* P, char16_t From, char16_t To) {
  // P must come from SingleString, which has checked that the counted characters are really there.
  // Characters are exchanged in place, so count and size stay right; in a narrow string To has to
  // fit in one byte.
  const int n = P[1];
  const bool wide = P[2] & 1;
  for (int i = 0; i < n; ++i) {
    std::uint8_t* c = P + 3 + (wide ? 2 * i : i);
    const char16_t v = wide ? static_cast<char16_t>(core::load_le16(c)) : *c;
    if (v != From) continue;
    if (wide) core::store_le16(c, To);
    else *c = static_cast<std::uint8_t>(To);
  }
}

// Without a precision to_chars gives the shortest text that reads back as the same double,
// whatever the locale, so 0.1 stays "0.1". It writes no terminator, hence the end is taken from
// r.ptr.
std::u16string NumberText(double V) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, V);
  return std::u16string(buf, r.ptr);
}

// The spellings are those ConditionOf recognises, so numbers and Booleans get their kind back on
// the way to records. Kinds that carry no value give an empty text.
std::u16string ConditionText(const TAutoFilterCondition& C) {
  switch (C.Kind) {
    case afkNumber: return NumberText(C.Number);
    case afkString: return C.Text;
    case afkBoolean: return C.Value ? u"TRUE" : u"FALSE";
    case afkError: return wb::BIFFErrorToText(C.Value);
    default: return u"";
  }
}

// A filter value of the model as a condition: a number, a Boolean, an error or a text.
TAutoFilterCondition ConditionOf(const std::u16string& Text, std::uint8_t Operator) {
  TAutoFilterCondition c;
  c.Operator = Operator;
  const std::string s = core::u8(Text);
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // The number must use up the whole text, so "12" is a number but "12a" and " 12" are texts.
  // from_chars also accepts "inf" and "nan"; the finite test sends those on to the text branch.
  if (!s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v)) {
    c.Kind = afkNumber;
    c.Number = v;
  } else if (core::ascii_iequals(Text, u"TRUE") || core::ascii_iequals(Text, u"FALSE")) {
    c.Kind = afkBoolean;
    c.Value = core::ascii_iequals(Text, u"TRUE") ? 1 : 0;
  } else if (const int e = wb::ErrorTextToXc12Error(Text); e > 0) {
    c.Kind = afkError;
    c.Value = wb::Xc12ErrorToBIFFError(static_cast<std::uint8_t>(e));
  } else {
    c.Kind = afkString;
    // A text keeps at most its first 255 UTF-16 units.
    c.Text = Text.substr(0, 255);
  }
  return c;
}

// The records are moved, not copied, so Source must not be read afterwards. Callers hand over
// temporaries or a list they have finished with.
void AppendRecords(std::vector<TRawRecord>& Dest, std::vector<TRawRecord>&& Source) {
  Dest.insert(Dest.end(), std::make_move_iterator(Source.begin()), std::make_move_iterator(Source.end()));
}

// Raised after a rule's formula error was reported: the rule is left out.
struct TSkipRule {};

}  // namespace

// Has the signature of an encoder but writes the formula text itself: 0xFF, the argument class,
// then each character low byte first. "A1" with class 0 gives FF 00 41 00 31 00. It parses
// nothing, so building a print raises no formula error, and equal texts give equal bytes. The
// leading 0xFF also keeps SingleString from taking the result for a string constant.
std::vector<std::uint8_t> RuleTextPrint(const std::u16string& Text, std::uint8_t ArgClass, int, int) {
  std::vector<std::uint8_t> out{0xFF, ArgClass};
  for (char16_t c : Text) {
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return out;
}

// Flattens a record list to one byte string for comparison. Id and length precede each body, so
// lists that divide the same bytes differently do not compare equal.
core::Bytes RecordsBytes(const std::vector<TRawRecord>& Records) {
  core::ByteWriter w;
  for (const TRawRecord& r : Records) {
    w.u16le(r.Id);
    w.u32le(static_cast<std::uint32_t>(r.Body.size()));
    w.bytes(r.Body.data(), r.Body.size());
  }
  return w.data();
}

// ---- conditional formats

void CondFmtToModel(const TConditionalFormat& Source, wb::TXc12ConditionalFormatting& Dest, wb::TXc12DXFs& DXFs,
                    const wb::TXc12Palette& Palette, int& Priority, const TRuleDecode& Decode) {
  AreasToModel(Source.Areas, Dest.Sqref);
  int col, row;
  Base(Source.Areas, col, row);
  // A ReadCount of 0 or more limits the loop to that many conditions, 3 at most. A negative one
  // means no count is known: all three slots are visited and the unused ones skipped below. So 2
  // visits slots 0 and 1, and -1 visits all three.
  const int n = Source.ReadCount >= 0 ? std::min(Source.ReadCount, 3) : 3;
  for (int i = 0; i < n; ++i) {
    const TCondFmtData& c = Source.Conditions[static_cast<std::size_t>(i)];
    if (Source.ReadCount < 0 && !c.IsUsed()) continue;
    wb::TXc12CfRule* rule = Dest.Rules.Add();
    // Priority is the caller's running counter, raised before use. Entering with 4 and adding two
    // rules gives them 5 and 6 and leaves 6, so formats converted one after the other with the
    // same counter get rising priorities.
    rule->priority = ++Priority;
    if (c.CompareCell()) {
      rule->type = cft::cellIs;
      // A stored operator of 9 or more lies outside the table and must not index it.
      rule->Operator = c.CompOperator() < 9 ? kCFToModel[c.CompOperator()] : wb::kXc12NotGiven;
    } else {
      rule->type = cft::expression;
    }
    if (!c.Formula1().empty()) rule->SetFormula(0, Decode(c.Formula1(), col, row));
    if (!c.Formula2().empty()) rule->SetFormula(1, Decode(c.Formula2(), col, row));
    // A condition counted by ReadCount still becomes a rule when it is not in use, but then gets
    // no differential format.
    if (!c.IsUsed()) continue;
    // The format is made in the list shared through DXFs, and the rule just points to it.
    wb::TXc12DXF* dxf = DXFs.Add();
    rule->dxf = dxf;
    if (c.FmtFont.Assigned) {
      const TCondFmtFont& b = c.FmtFont;
      wb::TXc12Font* f = dxf->AddFont();
      wb::TXc12FontStyles style = 0;
      const wb::TXc12FontStyles s = b.FontStyle();
      // Bold and italic share one "is set" flag while strikeout has its own. Style bits whose flag
      // is off are masked out, so leftover values in the stored font do not reach the model.
      if (b.StyleSet()) style |= s & (wb::FontStyleBit(wb::xfsBold) | wb::FontStyleBit(wb::xfsItalic));
      if (b.StrikeSet()) style |= s & wb::FontStyleBit(wb::xfsStrikeOut);
      f->SetStyle(style);
      if (b.UnderlineSet()) f->SetUnderline(b.Underline());
      if (b.EscapementSet()) f->SetSubSuperscript(b.Escapment());
      wb::TXc12Color color;
      // Index 64 makes the colour unassigned, so a font that sets no colour does not get one on
      // the next save.
      SetIndexColor(b.ColorSet() ? b.Color() : 64, color, Palette);
      f->SetColor(color);
      // Stored heights are twentieths: 220 becomes size 11.
      if (b.HeightSet()) f->SetSize(b.Height20() / 20.0);
    }
    if (c.FmtBorder.IsAssigned()) {
      const TCondFmtBorder& b = c.FmtBorder;
      wb::TXc12Border* border = dxf->AddBorder();
      auto side = [&Palette](wb::TXc12BorderPr& P, bool Assigned, wb::TXc12CellBorderStyle Style, std::uint8_t Color) {
        // A side the format does not set stays as AddBorder made it.
        if (!Assigned) return;
        P.Style = Style;
        SetIndexColor(Color, P.Color, Palette);
      };
      side(border->Left, b.LeftAssigned, b.LeftStyle(), b.LeftColor());
      side(border->Right, b.RightAssigned, b.RightStyle(), b.RightColor());
      side(border->Top, b.TopAssigned, b.TopStyle(), b.TopColor());
      side(border->Bottom, b.BottomAssigned, b.BottomStyle(), b.BottomColor());
    }
    if (c.FmtPattern.IsAssigned()) {
      const TCondFmtPattern& b = c.FmtPattern;
      wb::TXc12Fill* fill = dxf->AddFill();
      if (b.PatternAssigned) fill->SetPatternType(b.FillPattern());
      SetIndexColor(b.ForeColorAssigned ? b.ForeColor() : 64, fill->FgColor, Palette);
      SetIndexColor(b.BackColorAssigned ? b.BackColor() : 64, fill->BgColor, Palette);
    }
  }
}

std::vector<TRawRecord> CondFmtRecords(const wb::TXc12ConditionalFormatting& Source, const wb::TXc12Palette& Palette,
                                       const TRuleEncode& Encode) {
  std::vector<TRawRecord> out;
  TCellAreas97 areas;
  AreasFromModel(Source.Sqref, areas);
  // Without an area in the legacy grid there is no base cell to encode against and nothing to
  // write, so this comes before any formula is touched.
  if (areas.Count() == 0) return out;
  int col, row;
  Base(areas, col, row);
  std::vector<TCondFmtData> conditions;
  for (int i = 0; i < Source.Rules.Count(); ++i) {
    const wb::TXc12CfRule& rule = *Source.Rules.GetItem(i);
    TCondFmtData c;
    try {
      if (rule.type == cft::cellIs) {
        const std::uint8_t op = ModelOperatorToCF(rule.Operator);
        // A comparison needs both an operator with a legacy code and a first formula; a rule
        // lacking either is left out without a report.
        if (op == coNoComparision || rule.Formulas[0].empty()) continue;
        c.SetCompareCell(true);
        c.SetCompOperator(static_cast<TConditionOperator>(op));
        c.SetFormula1(Encode(rule.Formulas[0], 0, col, row));
        // A second formula is encoded just for the two operators that compare with a pair of
        // values; for others it is ignored even if the model holds one.
        if ((op == coBetween || op == coNotBetween) && !rule.Formulas[1].empty())
          c.SetFormula2(Encode(rule.Formulas[1], 0, col, row));
      } else if (!rule.Formulas[0].empty() && rule.type != cft::colorScale && rule.type != cft::dataBar &&
                 rule.type != cft::iconSet) {
        // Expressions, and the rules whose condition the model keeps as a formula (texts,
        // blanks, errors, ...), are formula conditions; colour scales, data bars and icon sets
        // have no form here.
        c.SetCompareCell(false);
        c.SetCompOperator(coNoComparision);
        c.SetFormula1(Encode(rule.Formulas[0], 0, col, row));
      } else {
        continue;
      }
    } catch (const TSkipRule&) {
      continue;  // reported; the format keeps its other rules
    }
    if (const wb::TXc12DXF* dxf = rule.dxf) {
      if (const wb::TXc12Font* f = dxf->GetFont()) {
        const wb::TXc12FontStyles s = f->GetStyle() & (wb::FontStyleBit(wb::xfsBold) | wb::FontStyleBit(wb::xfsItalic) |
                                                       wb::FontStyleBit(wb::xfsStrikeOut));
        // Font properties are set only where the model gives a value other than the default,
        // because each setter call would make the property part of the stored format.
        if (s != 0) c.FmtFont.SetFontStyle(s);
        if (f->GetUnderline() != wb::xulNone) c.FmtFont.SetUnderline(f->GetUnderline());
        if (f->GetSubSuperscript() != wb::xssNone) c.FmtFont.SetEscapment(f->GetSubSuperscript());
        if (ColorSet(f->GetColor())) c.FmtFont.SetColor(PaletteIndex(f->GetColor(), Palette));
        // Sizes go back to twentieths, rounded and held between 20 and 8191: 11 becomes 220, while
        // 500 would be 10000 and is cut to 8191.
        if (f->GetSize() > 0)
          c.FmtFont.SetHeight20(static_cast<std::uint32_t>(std::clamp(std::lround(f->GetSize() * 20), 20L, 8191L)));
      }
      if (const wb::TXc12Border* b = dxf->GetBorder()) {
        using TStyleSetter = void (TCondFmtBorder::*)(wb::TXc12CellBorderStyle);
        using TColorSetter = void (TCondFmtBorder::*)(std::uint8_t);
        // Pairs each side of the model's border with the setters of the same side, so that one
        // loop serves all four. A wrong pairing here would compile and swap borders.
        const std::tuple<const wb::TXc12BorderPr*, TStyleSetter, TColorSetter> sides[] = {
            {&b->Left, &TCondFmtBorder::SetLeftStyle, &TCondFmtBorder::SetLeftColor},
            {&b->Right, &TCondFmtBorder::SetRightStyle, &TCondFmtBorder::SetRightColor},
            {&b->Top, &TCondFmtBorder::SetTopStyle, &TCondFmtBorder::SetTopColor},
            {&b->Bottom, &TCondFmtBorder::SetBottomStyle, &TCondFmtBorder::SetBottomColor}};
        for (const auto& [side, style, color] : sides) {
          if (side->Style == wb::cbsNone) continue;
          (c.FmtBorder.*style)(side->Style);
          (c.FmtBorder.*color)(PaletteIndex(side->Color, Palette));
        }
      }
      // Gradient fills are left out, since the legacy pattern takes one pattern and two palette
      // indexes.
      if (const wb::TXc12Fill* f = dxf->GetFill(); f && !f->IsGradient()) {
        // From here on index 0 stands for "no colour"; the choices below depend on it.
        std::uint8_t fore = ColorSet(f->FgColor) ? PaletteIndex(f->FgColor, Palette) : 0;
        std::uint8_t back = ColorSet(f->BgColor) ? PaletteIndex(f->BgColor, Palette) : 0;
        wb::TXc12FillPattern pattern = f->GetPatternType();
        // A differential fill with a colour and no pattern, or a solid one that names its colour
        // as the background, is a solid fill of that colour.
        if (pattern == wb::efpNone && (fore || back)) pattern = wb::efpSolid;
        // For example, no pattern with fore 0 and back 13 first becomes solid, then the swap gives
        // fore 13 and back 0.
        if (pattern == wb::efpSolid && fore == 0) std::swap(fore, back);
        c.FmtPattern.SetFillPattern(pattern);
        c.FmtPattern.SetForeColor(fore);
        c.FmtPattern.SetBackColor(back);
      }
    }
    // Conditions not in use are dropped before the grouping below, so they take up none of the
    // three places of a format.
    if (c.IsUsed()) conditions.push_back(std::move(c));
  }
  // A legacy format holds three conditions, so a longer list is spread over several formats with
  // the same areas, in the model's order. Seven conditions give formats of 3, 3 and 1.
  for (std::size_t first = 0; first < conditions.size(); first += 3) {
    TConditionalFormat f;
    f.Areas.Assign(areas);
    for (std::size_t k = 0; k < 3 && first + k < conditions.size(); ++k) f.Conditions[k] = conditions[first + k];
    AppendRecords(out, f.Records());
  }
  return out;
}

// ---- validations

void ValidationToModel(const TDataValidation& Source, wb::TXc12DataValidation& Dest, const TRuleDecode& Decode) {
  // Types above vtCustom are unknown and become "none"; a style above the last known one becomes
  // "information".
  Dest.type = Source.ValidationType() <= vtCustom ? static_cast<std::uint8_t>(Source.ValidationType()) : dvt::none;
  Dest.errorStyle = std::min<std::uint8_t>(Source.ValidationStyle(), dves::information);
  Dest.imeMode = Source.ImeMode();
  // The mask keeps the index within the eight entries: a stored 9 is read as 1, "notBetween".
  Dest.Operator = kDVToModel[Source.ValidationOperator() & 7];
  const std::uint8_t o = Source.Options();
  Dest.allowBlank = (o & voAllowEmptyCells) != 0;
  // In spite of its name, the model's showDropDown is true when the drop-down is suppressed. The
  // bit is therefore copied without negation, here and in ValidationFromModel.
  Dest.showDropDown = (o & voSupressDropDown) != 0;
  Dest.showInputMessage = (o & voShowPromptBox) != 0;
  Dest.showErrorMessage = (o & voShowErrorBox) != 0;
  Dest.promptTitle = Source.InputTitle;
  Dest.errorTitle = Source.ErrorTitle;
  Dest.prompt = Source.InputMsg;
  Dest.error = Source.ErrorMsg;
  AreasToModel(Source.Areas, Dest.Sqref);
  int col, row;
  Base(Source.Areas, col, row);
  if (!Source.Formula1().empty()) {
    Dest.formula1 = Decode(Source.Formula1(), col, row);
    // The items Yes and No, stored with a NUL between them, read "Yes,No" in the model.
    if (Source.ValidationType() == vtList) std::replace(Dest.formula1.begin(), Dest.formula1.end(), u'\0', u',');
  }
  // A second formula counts for the comparisons between two values only.
  const bool two = Source.ValidationOperator() == vopBetween || Source.ValidationOperator() == vopNotBetween;
  const TValidationType t = Source.ValidationType();
  // The operator bits may hold "between" for types that do not compare, so the type is tested as
  // well.
  if (!Source.Formula2().empty() && two && t != vtAny && t != vtList && t != vtCustom)
    Dest.formula2 = Decode(Source.Formula2(), col, row);
}

// Fills Dest from the model. Encode may throw part way and leave Dest half filled, so a caller
// should drop the object then, as ValidationRecords does with its local one.
void ValidationFromModel(const wb::TXc12DataValidation& Source, TDataValidation& Dest, const TRuleEncode& Encode) {
  Dest.SetValidationType(static_cast<TValidationType>(Source.type <= dvt::custom ? Source.type : dvt::none));
  Dest.SetValidationStyle(static_cast<TValidationStyle>(std::min<std::uint8_t>(Source.errorStyle, vsInfo)));
  Dest.SetValidationOperator(static_cast<TValidationOperator>(ModelToDV(Source.Operator)));
  std::uint8_t o = 0;
  if (Source.allowBlank) o |= voAllowEmptyCells;
  if (Source.showDropDown) o |= voSupressDropDown;
  if (Source.showInputMessage) o |= voShowPromptBox;
  if (Source.showErrorMessage) o |= voShowErrorBox;
  Dest.SetOptions(o);
  Dest.SetImeMode(Source.imeMode);
  Dest.InputTitle = Source.promptTitle;
  Dest.ErrorTitle = Source.errorTitle;
  Dest.InputMsg = Source.prompt;
  Dest.ErrorMsg = Source.error;
  // The areas must be converted before the formulas are compiled, because the base cell comes from
  // the clipped areas and not from the model's.
  AreasFromModel(Source.Sqref, Dest.Areas);
  int col, row;
  Base(Dest.Areas, col, row);
  auto compile = [&](const std::u16string& Text) {
    std::vector<std::uint8_t> t = Encode(Text, 0x20, col, row);
    // Commas turn into NULs only when the list is one string constant. A list given by a reference
    // or a longer formula keeps its tokens untouched.
    if (Source.type == vtList)
      if (std::uint8_t* s = SingleString(t)) ReplaceInString(s, u',', u'\0');
    return t;
  };
  // An empty formula is stored as no bytes and never reaches the encoder, which might reject it.
  Dest.SetFormula1Bytes(Source.formula1.empty() ? std::vector<std::uint8_t>() : compile(Source.formula1));
  Dest.SetFormula2Bytes(Source.formula2.empty() ? std::vector<std::uint8_t>() : compile(Source.formula2));
}

// Gives one record, or none when no area lies in the legacy grid. The formulas are encoded before
// that test, so a formula error is raised even for a validation that would not be written.
std::vector<TRawRecord> ValidationRecords(const wb::TXc12DataValidation& Source, const TRuleEncode& Encode) {
  TDataValidation v;
  ValidationFromModel(Source, v, Encode);
  if (v.Areas.Count() == 0) return {};
  return {v.Record()};
}

// ---- autofilter

void AutoFilterToModel(const TAutoFilters& Source, wb::TXc12AutoFilter& Dest) {
  // Replaces the columns only; the filter's range is not set here.
  Dest.Columns.Clear();
  for (int i = 0; i < Source.Count(); ++i) {
    const TAutoFilter* f = Source.Items(i);
    // Columns without a filter have no item. The position i is the column's offset within the
    // filter range, not a sheet column.
    if (!f) continue;
    wb::TXc12FilterColumn* column = Dest.Columns.Add();
    column->colId = i;
    if (f->Options & AF_TOP10) {
      column->Top10.InUse = true;
      column->Top10.top = (f->Options & AF_TOP) != 0;
      column->Top10.percent = (f->Options & AF_PERCENT) != 0;
      // The count sits above the seven flag bits: an Options word with 1280 in its upper part
      // gives 1280 >> 7 = 10.
      column->Top10.val = f->Options >> 7;
      if (f->Condition1.Kind == afkNumber) column->Top10.filterVal = f->Condition1.Number;
      // In a top-ten filter the first condition holds the threshold, so it must not also be read
      // as a comparison below.
      continue;
    }
    std::vector<const TAutoFilterCondition*> used;
    for (const TAutoFilterCondition* c : {&f->Condition1, &f->Condition2})
      if (c->Kind != afkNone) used.push_back(c);
    // A lone condition has nothing to be joined to and counts as "or", so that a single equality
    // can become a value list.
    const bool orJoin = (f->Options & AF_JOIN_OR) != 0 || used.size() < 2;
    // A value list can express only "equals one of these". Equal 5 or equal 7 becomes the values
    // "5" and "7", while greater than 5, two conditions joined by "and", and Booleans or errors go
    // to custom filters. all_of is true for an empty list, hence the extra test below.
    const bool values =
        orJoin && std::all_of(used.begin(), used.end(), [](const TAutoFilterCondition* c) {
          return c->Operator == afcEqual && (c->Kind == afkNumber || c->Kind == afkString || c->Kind == afkAllBlanks);
        });
    if (values && !used.empty()) {
      for (const TAutoFilterCondition* c : used) {
        if (c->Kind == afkAllBlanks) column->Filters.blank = true;
        else column->Filters.Values.push_back(ConditionText(*c));
      }
      continue;
    }
    column->CustomFilters.InUse = true;
    column->CustomFilters.And = (f->Options & AF_JOIN_OR) == 0;
    wb::TXc12CustomFilter* filters[2] = {&column->CustomFilters.Filter1, &column->CustomFilters.Filter2};
    // The used conditions are packed, so a filter with just its second condition set ends up in
    // Filter1.
    for (std::size_t k = 0; k < used.size(); ++k) {
      const TAutoFilterCondition& c = *used[k];
      if (c.Kind == afkAllNonBlanks || c.Kind == afkAllBlanks) {
        // Non-blank cells are those not equal to a single space; blank cells those equal to none.
        filters[k]->Operator = c.Kind == afkAllNonBlanks ? fo::notEqual : fo::equal;
        filters[k]->val = c.Kind == afkAllNonBlanks ? u" " : u"";
      } else {
        filters[k]->Operator = c.Operator < 7 ? kFilterToModel[c.Operator] : fo::equal;
        filters[k]->val = ConditionText(c);
      }
    }
  }
}

std::vector<TRawRecord> AutoFilterRecords(const wb::TXc12AutoFilter& Source, bool FilterMode) {
  if (!wb::CellAreaAssigned(Source.Ref)) return {};
  int c1 = Source.Ref.Col1, r1 = Source.Ref.Row1, c2 = Source.Ref.Col2, r2 = Source.Ref.Row2;
  if (!wb::ClipArea97(c1, r1, c2, r2)) return {};
  // The width is that of the clipped range. In a grid of 256 columns a range over columns 250 to
  // 260 is cut to 250 to 255, so the width is 6 and filters with a colId of 6 or more are skipped
  // below.
  const int width = c2 - c1 + 1;
  TAutoFilters a;
  a.HasInfo = true;
  a.InfoCount = width;
  a.FilterMode = FilterMode;
  for (int i = 0; i < Source.Columns.Count(); ++i) {
    const wb::TXc12FilterColumn& column = *Source.Columns.GetItem(i);
    if (column.colId < 0 || column.colId >= width) continue;
    TAutoFilter f;
    if (column.Top10.InUse) {
      // The count is limited to 500 so that it fits above the flags: 500 << 7 is 64000, within the
      // 16 bits of the word.
      f.Options = static_cast<std::uint16_t>(AF_TOP10 | (column.Top10.top ? AF_TOP : 0) |
                                             (column.Top10.percent ? AF_PERCENT : 0) |
                                             (std::clamp(static_cast<int>(column.Top10.val), 0, 500) << 7));
      f.Condition1.Kind = afkNumber;
      // The threshold is the last value still shown, so top filters keep cells from it upwards and
      // bottom filters cells up to it.
      f.Condition1.Operator = column.Top10.top ? afcGreaterEqual : afcLessEqual;
      f.Condition1.Number = column.Top10.filterVal;
    } else if (column.CustomFilters.InUse) {
      const wb::TXc12CustomFilter* filters[2] = {&column.CustomFilters.Filter1, &column.CustomFilters.Filter2};
      TAutoFilterCondition* conds[2] = {&f.Condition1, &f.Condition2};
      for (int k = 0; k < 2; ++k) {
        const wb::TXc12CustomFilter& m = *filters[k];
        const std::uint8_t op = ModelToFilter(m.Operator);
        // An "equal" filter with an empty text means blank cells in first place but a missing
        // filter in second. Without this break a single custom filter would gain a second
        // condition for blanks.
        if (k == 1 && m.val.empty() && m.Operator == fo::equal) break;
        if (op == afcNotEqual && m.val == u" ") {
          conds[k]->Operator = afcNotEqual;
          conds[k]->Kind = afkAllNonBlanks;
        } else if (op == afcEqual && m.val.empty()) {
          conds[k]->Operator = afcEqual;
          conds[k]->Kind = afkAllBlanks;
        } else {
          *conds[k] = ConditionOf(m.val, op);
        }
      }
    } else if (column.Filters.blank || !column.Filters.Values.empty()) {
      // Two values at most: the record has two conditions, joined by "or".
      std::vector<TAutoFilterCondition> conds;
      for (const std::u16string& v : column.Filters.Values) conds.push_back(ConditionOf(v, afcEqual));
      if (column.Filters.blank) {
        TAutoFilterCondition b;
        b.Operator = afcEqual;
        b.Kind = afkAllBlanks;
        conds.push_back(b);
      }
      // At least one condition exists here, as this branch is entered only with a value or the
      // blank flag.
      f.Condition1 = conds[0];
      if (conds.size() > 1) {
        f.Condition2 = conds[1];
        f.Options |= AF_JOIN_OR;
      }
    } else {
      // A column entry without any criterion gets no filter in the records.
      continue;
    }
    // The join counts only between two conditions.
    if (column.CustomFilters.InUse && !column.CustomFilters.And && f.Condition2.Kind != afkNone)
      f.Options |= AF_JOIN_OR;
    // The simple flags mark equality conditions and are set after the branches, so value lists and
    // custom filters share the rule. Top-ten filters do not get them, as their operator is one of
    // the two inequalities.
    if (f.Condition1.Operator == afcEqual && f.Condition1.Kind != afkNone) f.Options |= AF_SIMPLE1;
    if (f.Condition2.Operator == afcEqual && f.Condition2.Kind != afkNone) f.Options |= AF_SIMPLE2;
    a.Add(column.colId) = f;
  }
  return a.Records();
}

// ---- the filter-database name

wb::TXc12DefinedName* FindFilterDatabase(wb::TXc12DefinedNames& Names, int SheetIndex) {
  for (int i = 0; i < Names.Count(); ++i) {
    wb::TXc12DefinedName* n = Names.GetItems(i);
    if (n->Deleted || n->LocalSheetId != SheetIndex) continue;
    // The name counts either when it was recognised as the built-in one or when it was left
    // unrecognised but still carries the raw code 0x0D.
    if (n->BuiltIn == wb::bnFilterDatabase || (n->BuiltIn == wb::bnNone && n->RawBuiltInCode == 0x0D)) return n;
  }
  return nullptr;
}

// Reads the range of the filter-database name from its compiled tokens when they carry the leading
// 0xFF, else from the reference held in the name. On false Area is untouched. Tagged tokens of
// another form give false at once, without a look at the held reference.
bool FilterDatabaseArea(const wb::TXc12DefinedName& Name, wb::TXLSCellArea& Area) {
  const std::vector<std::uint8_t>& c = Name.Compiled;
  if (!c.empty() && c[0] == 0xFF) {
    const std::uint8_t* t = c.data() + 1;
    const std::size_t n = c.size() - 1;
    if (n == 0) return false;
    // Folds the three operand classes of a token into one id: 0x3B, 0x5B and 0x7B all give 0x3B.
    const std::uint8_t id = static_cast<std::uint8_t>((t[0] & 0x1F) | 0x20);
    auto word = [t](int At) { return static_cast<int>(core::load_le16(t + At)); };
    switch (id) {
      case 0x3B:
        // The exact size ensures that the area is the whole formula: one id byte, a two-byte sheet
        // index, two rows and two columns make 11. The cell form has one row and one column, 7
        // bytes, and the area without a sheet index has 9.
        if (n != 11) return false;
        // The high byte of a column word holds the relative flags, so the mask keeps just the
        // column: 0xC002 gives 2.
        Area = wb::CellAreaFromBox(word(7) & 0xFF, word(3), word(9) & 0xFF, word(5));
        return true;
      case 0x3A:
        if (n != 7) return false;
        Area = wb::CellAreaFromBox(word(5) & 0xFF, word(3), word(5) & 0xFF, word(3));
        return true;
      case 0x25:
        if (n != 9) return false;
        // With no sheet index the rows and columns lie two bytes earlier than in the first case.
        Area = wb::CellAreaFromBox(word(5) & 0xFF, word(1), word(7) & 0xFF, word(3));
        return true;
      default: return false;
    }
  }
  if (Name.RefKind != wb::nrkArea && Name.RefKind != wb::nrkCell) return false;
  const wb::TXLSCellArea& r = Name.RefArea;
  Area = wb::CellAreaFromBox(r.Col1 & 0x7FFF, r.Row1 & 0x7FFFFFFF, r.Col2 & 0x7FFF, r.Row2 & 0x7FFFFFFF);
  // For a single cell the second corner is not relied on but copied from the first.
  if (Name.RefKind == wb::nrkCell) {
    Area.Col2 = Area.Col1;
    Area.Row2 = Area.Row1;
  }
  return true;
}

// ---- a sheet's records for a save

TSheetRuleRecords SheetRuleRecords(const wb::TXc12DataWorksheet& Sheet, const TSheetRules* Read,
                                   const wb::TXc12Palette& Palette, const TRuleEncode& Encode,
                                   const TRuleError& OnError) {
  TSheetRuleRecords out;
  // Wraps the caller's encoder so that a failure is reported once, with the formula text, and then
  // travels as TSkipRule. That type is no std::exception, so it stays apart from other errors.
  // CondFmtRecords catches it per rule, the validation loop below per validation.
  const TRuleEncode encode = [&](const std::u16string& Text, std::uint8_t ArgClass, int Col, int Row) {
    try {
      return Encode(Text, ArgClass, Col, Row);
    } catch (const std::exception& E) {
      OnError(Text, E.what());
      throw TSkipRule{};
    }
  };

  if (Sheet.AutoFilter) {
    // An autofilter has no formulas to encode, so its print is simply its records. The filter mode
    // is part of them, so a change of that flag alone also causes new records.
    core::Bytes print = RecordsBytes(AutoFilterRecords(*Sheet.AutoFilter, Sheet.SheetPr.filterMode));
    if (Read && Read->HasAutoFilter && print == Read->AutoFilter.Print) out.AutoFilter = Read->AutoFilter.Records;
    else out.AutoFilter = AutoFilterRecords(*Sheet.AutoFilter, Sheet.SheetPr.filterMode);
  }

  if (const wb::TXc12ConditionalFormattings* list = Sheet.ConditionalFormats.get()) {
    for (int i = 0; i < list->Count(); ++i) {
      const wb::TXc12ConditionalFormatting& item = *list->GetItem(i);
      // Items are matched by position: after one is deleted, those behind it meet another item's
      // print and are normally encoded anew. The prints held from the read must be made with
      // RuleTextPrint in the same way, or no format with a formula would match. Palette indexes
      // are part of the print too.
      if (Read && i < static_cast<int>(Read->CondFmts.size()) &&
          RecordsBytes(CondFmtRecords(item, Palette, RuleTextPrint)) ==
              Read->CondFmts[static_cast<std::size_t>(i)].Print) {
        const auto& r = Read->CondFmts[static_cast<std::size_t>(i)].Records;
        out.CondFmts.insert(out.CondFmts.end(), r.begin(), r.end());
        continue;
      }
      try {
        AppendRecords(out.CondFmts, CondFmtRecords(item, Palette, encode));
      } catch (const TSkipRule&) {
      }
    }
  }

  if (const wb::TXc12DataValidations* list = Sheet.DataValidations.get()) {
    std::vector<TRawRecord> dvs;
    // Tells whether the validation block as a whole is unchanged: a header was read, the count is
    // the same and, after the loop, each item matched its print.
    bool asRead =
        Read && Read->DVAL.Id == BIFFRECID_DVAL && static_cast<int>(Read->Validations.size()) == list->Count();
    for (int i = 0; i < list->Count(); ++i) {
      const wb::TXc12DataValidation& item = *list->GetItem(i);
      if (Read && i < static_cast<int>(Read->Validations.size()) &&
          RecordsBytes(ValidationRecords(item, RuleTextPrint)) ==
              Read->Validations[static_cast<std::size_t>(i)].Print) {
        const auto& r = Read->Validations[static_cast<std::size_t>(i)].Records;
        dvs.insert(dvs.end(), r.begin(), r.end());
        continue;
      }
      asRead = false;
      try {
        AppendRecords(dvs, ValidationRecords(item, encode));
      } catch (const TSkipRule&) {
      }
    }
    // The header body as used here: a flags word at 0, xWindow at 2, yWindow at 6, a field at 10
    // that is only carried along, and the number of records at 14, which makes 18 bytes.
    std::vector<std::uint8_t> dval(18, 0);
    if (Read && Read->DVAL.Id == BIFFRECID_DVAL && Read->DVAL.Body.size() >= 18) {
      // Starting from the header as read preserves the flag bits and the field at 10, which the
      // model does not supply.
      dval.assign(Read->DVAL.Body.begin(), Read->DVAL.Body.begin() + 18);
    } else {
      core::store_le32(dval.data() + 10, 0xFFFFFFFF);
    }
    // Replaces bit 0 alone: a stored 0x0004 with prompts disabled becomes 0x0005.
    const std::uint16_t word =
        static_cast<std::uint16_t>((core::load_le16(dval.data()) & ~1u) | (list->disablePrompts ? 1 : 0));
    asRead = asRead && word == core::load_le16(dval.data()) &&
             static_cast<std::int32_t>(core::load_le32(dval.data() + 2)) == list->xWindow &&
             static_cast<std::int32_t>(core::load_le32(dval.data() + 6)) == list->yWindow;
    // An unchanged block gets its header back exactly as read, including its stored count and
    // anything behind the first 18 bytes.
    if (asRead) {
      out.Validations.push_back(Read->DVAL);
    } else if (!dvs.empty()) {
      core::store_le16(dval.data(), word);
      core::store_le32(dval.data() + 2, static_cast<std::uint32_t>(list->xWindow));
      core::store_le32(dval.data() + 6, static_cast<std::uint32_t>(list->yWindow));
      // Counts the records really made, not the model's items. With five validations, of which one
      // has a faulty formula and one lies outside the legacy grid, the header says 3.
      core::store_le32(dval.data() + 14, static_cast<std::uint32_t>(dvs.size()));
      out.Validations.push_back({BIFFRECID_DVAL, dval});
    }
    // The header has to precede the records it counts. When none was pushed, dvs is empty too, so
    // no validation goes out without one.
    if (!out.Validations.empty()) AppendRecords(out.Validations, std::move(dvs));
  }
  return out;
}

}  // namespace biff
