// The styles part into the style sheet and the shared-strings part into the shared-string table.
// Every record keeps its file index: the n-th font, fill, border, format and string of the file is
// record n of the model, so the indexes the cells carry need no translation.
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "core/unicode.h"
#include "io/zip_data_error.h"
#include "ooxml/opc/opc_xlsx.h"
#include "ooxml/spreadsheetml/gen/spreadsheetml.h"
#include "ooxml/xlsx/xlsx_reader.h"
#include "ooxml/xlsx/xlsx_writer.h"
#include "workbook/cell_format_editor.h"
#include "workbook/exceptions.h"
#include "workbook/manager.h"
#include "workbook/shared_strings.h"
#include "workbook/style_sheet.h"
#include "xml/xml_reader.h"

namespace ooxml {

namespace wb = workbook;
using namespace sml;

namespace {

constexpr std::uint8_t kUnsetEnum = ST_PatternType_::XPG_UNSET;  // every SpreadsheetML enumeration's

std::uint8_t EnumOrDefault(std::uint8_t Value, std::uint8_t Default) { return Value == kUnsetEnum ? Default : Value; }

// An index of a record list as a file gives it; an index outside the list is a damaged file.
template <class TList>
auto* Record(const TList& List, int Index, const char* What) {
  if (Index < 0 || Index >= List.Count())
    throw wb::Exception(std::string("The styles part refers to ") + What + " " + std::to_string(Index) +
                        ", which it does not hold");
  return List.GetItem(Index);
}

// A font list element or the properties of a rich-text run: the same leaves under other names.
template <class T>
void FontFromLeaves(const T& E, const std::u16string& Name, wb::TXc12Font& Font) {
  Font.SetCharset(E.charset->Assigned() ? E.charset->val : 0);
  if (E.family->Assigned()) Font.SetFamily(E.family->val);
  Font.SetName(Name);
  if (E.scheme->Assigned() && E.scheme->val != kUnsetEnum)
    Font.SetScheme(static_cast<wb::TXc12FontScheme>(E.scheme->val));
  // The binding's underline: single 0, double 1, singleAccounting 2, doubleAccounting 3, none 4.
  const std::uint8_t u = E.u->Assigned() ? E.u->val : 4;
  Font.SetUnderline(static_cast<wb::TXc12Underline>(u >= 4 ? 0 : u + 1));
  if (E.vertAlign->Assigned() && E.vertAlign->val != kUnsetEnum)
    Font.SetSubSuperscript(static_cast<wb::TXc12SubSuperscript>(E.vertAlign->val));
  Font.SetSize(E.sz->Assigned() ? E.sz->val : 0);
  wb::TXc12FontStyles st = 0;
  const TCT_BooleanProperty* bits[] = {E.b.get(),      E.i.get(),        E.strike.get(), E.outline.get(),
                                       E.shadow.get(), E.condense.get(), E.extend.get()};
  for (int i = 0; i < 7; ++i)
    if (bits[i]->Assigned() && bits[i]->val) st |= static_cast<wb::TXc12FontStyles>(1 << i);
  Font.SetStyle(st);
}

}  // namespace

void TXLSReadXLSX::ReadStyles() {
  // A package's indexed colours 0..7 are the eight basic colours.
  Manager_->StyleSheet->Palette = wb::Xc12FullDefaultPalette();
  std::unique_ptr<wb::TStream> part = Package_->ReadStyles();
  if (!part) return;
  std::unique_ptr<TXPGDocXLSX> doc = NewDocument();
  try {
    LoadPart(*doc, *part, *doc->Root().styleSheet, u"styleSheet", u"styles");
  } catch (const io::EZipDataError& e) {
    // Formats read from damaged data may be wrong anywhere: the workbook reads with the default
    // styles, as other readers show it, and says so once for every cell, row and column.
    StylesLeftOut_ = true;
    WarnPartLeftOut(e, u"styles part", u"and the cells, rows and columns read with the default format");
    return;
  }
  const TCT_Stylesheet& s = *doc->Root().styleSheet;
  WarnExtensions(s.extLst.get(), u"styles");
  // The palette first: the colours of fonts and fills resolve against this workbook's own.
  ReadPalette(s);
  ReadNumFmts(s);
  ReadFonts(s);
  ReadFills(s);
  ReadBorders(s);
  wb::TXc12DataStyleSheet& sheet = *Manager_->StyleSheet;
  ReadXFs(*sheet.StyleXFs, s.cellStyleXfs->xf);
  ReadXFs(*sheet.XFs, s.cellXfs->xf);
  ReadCellStyles(s);
  ReadDXFs(s);
  ReadTableStyles(s);
  for (int i = 0; i < s.colors->mruColors->color.Count(); ++i) {
    wb::TXc12Color c;
    ReadColor(*s.colors->mruColors->color[i], c);
    sheet.ColorObjs->AddColor(c);
  }
}

void TXLSReadXLSX::ReadPalette(const TCT_Stylesheet& S) {
  const TCT_RgbColorXpgList& list = S.colors->indexedColors->rgbColor;
  // The file's entries are kept as written for the next save; only the entries the workbook's
  // palette has room for take part in resolving colours (64 and 65 stay the automatic colours).
  wb::TXc12Palette& palette = Manager_->StyleSheet->Palette;
  for (int i = 0; i < list.Count(); ++i) {
    const std::uint32_t argb = static_cast<std::uint32_t>(list[i]->rgb < 0 ? 0 : list[i]->rgb);
    Manager_->StyleSheet->IndexColorObjs->Add()->SetRGB(argb);
    if (i < 64) palette[static_cast<std::size_t>(i)] = ((argb & 0xFF) << 16) | (argb & 0xFF00) | ((argb >> 16) & 0xFF);
  }
}

void TXLSReadXLSX::ReadNumFmts(const TCT_Stylesheet& S) {
  const TCT_NumFmtXpgList& list = S.numFmts->numFmt;
  for (int i = 0; i < list.Count(); ++i) {
    const TCT_NumFmt& f = *list[i];
    // Ids far beyond any file's would make the list as long as the id.
    if (f.numFmtId < 0 || f.numFmtId > 0xFFFF)
      throw wb::Exception("The styles part holds number format id " + std::to_string(f.numFmtId));
    Manager_->StyleSheet->NumberFormats->SetFormatById(f.formatCode, f.numFmtId);
  }
}

// The first records of a fresh list are built in: the file's first elements overwrite them, the
// rest are appended, so that record i is element i of the file.
template <class TList, class TElements, class TRead>
static void OverwriteThenAppend(TList& List, const TElements& Elements, TRead Read) {
  const int builtin = List.GetDefaultCount();
  for (int i = 0; i < Elements.Count(); ++i) {
    auto* record = i < builtin && i < List.Count() ? List.GetItem(i) : List.Add();
    if (i < builtin) record->Clear();
    Read(*Elements[i], *record);
  }
}

void TXLSReadXLSX::ReadFonts(const TCT_Stylesheet& S) {
  OverwriteThenAppend(*Manager_->StyleSheet->Fonts, S.fonts->font,
                      [this](const TCT_Font& e, wb::TXc12Font& f) { ReadFont(e, f); });
}

void TXLSReadXLSX::ReadFills(const TCT_Stylesheet& S) {
  OverwriteThenAppend(*Manager_->StyleSheet->Fills, S.fills->fill,
                      [this](const TCT_Fill& e, wb::TXc12Fill& f) { ReadFill(e, f); });
}

void TXLSReadXLSX::ReadBorders(const TCT_Stylesheet& S) {
  OverwriteThenAppend(*Manager_->StyleSheet->Borders, S.borders->border,
                      [this](const TCT_Border& e, wb::TXc12Border& b) { ReadBorder(e, b); });
}

template <class TList>
void TXLSReadXLSX::ReadXFs(wb::TXc12XFs& List, const TList& XFs) {
  wb::TXc12DataStyleSheet& sheet = *Manager_->StyleSheet;
  const int builtin = List.GetDefaultCount();
  for (int i = 0; i < XFs.Count(); ++i) {
    const TCT_Xf& e = *XFs[i];
    wb::TXc12XF* xf =
        i < builtin && i < List.Count() ? List.GetItem(i) : List.GetItem(List.AddXF(std::make_unique<wb::TXc12XF>()));
    xf->SetApply(static_cast<wb::TXc12XFApply>((e.applyNumberFormat ? 1 : 0) | (e.applyFont ? 2 : 0) |
                                               (e.applyFill ? 4 : 0) | (e.applyBorder ? 8 : 0) |
                                               (e.applyAlignment ? 16 : 0) | (e.applyProtection ? 32 : 0)));
    // A font, fill or border the file lacks costs the format that names it, not the workbook: the
    // first of its list stands in, said with the format.
    auto part = [&](const auto& Records, int Index, const char* What) {
      if (Records.Count() > 0 && (Index < 0 || Index >= Records.Count())) {
        if (Manager_->Errors)
          Manager_->Errors->Warning(
              std::u16string(&List == sheet.StyleXFs.get() ? u"Cell style format " : u"Cell format ") +
                  core::u16(std::to_string(i)) + u" of the styles part names " + core::u16(What) + u" " +
                  core::u16(std::to_string(Index)) + u", which the file does not hold: it is read with the first",
              2002);
        Index = 0;
      }
      return Record(Records, Index, What);
    };
    xf->SetFill(part(*sheet.Fills, e.fillId, "fill"));
    xf->SetBorder(part(*sheet.Borders, e.borderId, "border"));
    xf->SetFont(part(*sheet.Fonts, e.fontId, "font"));
    int numFmtId = e.numFmtId;
    if (numFmtId < 0) {
      if (Manager_->Errors)
        Manager_->Errors->Warning(
            std::u16string(&List == sheet.StyleXFs.get() ? u"Cell style format " : u"Cell format ") +
                core::u16(std::to_string(i)) +
                u" of the styles part has a number format id that is no whole number from 0 to "
                u"2147483647: it is read with the general format",
            2002);
      numFmtId = 0;
    }
    wb::TXc12NumberFormat* nf =
        numFmtId < sheet.NumberFormats->Count() ? sheet.NumberFormats->GetItem(numFmtId) : nullptr;
    if (numFmtId >= wb::kXc12BuiltinNumberFormatCount && numFmtId < kFirstOwnNumFmtId &&
        (!nf || nf->GetMask().empty())) {
      // Ids below the file's own numbering are built in, some with a code of the reader's locale
      // (East Asian dates among them) that no file spells out: read as general, the id is kept, so
      // that a save names the same built-in format.
      if (Manager_->Errors)
        Manager_->Errors->Warning(
            std::u16string(&List == sheet.StyleXFs.get() ? u"Cell style format " : u"Cell format ") +
                core::u16(std::to_string(i)) + u" of the styles part uses number format " +
                core::u16(std::to_string(numFmtId)) +
                u", a built-in format whose code depends on the locale and that the file "
                u"does not give: it is read with the general format and saved under its id",
            2002);
      if (!nf) nf = sheet.NumberFormats->SetFormatById(u"", numFmtId);
    }
    if (!nf)
      throw wb::Exception("The styles part refers to number format " + std::to_string(numFmtId) +
                          ", which it does not hold");
    xf->SetNumberFormat(nf);
    // A style format refers to nothing when the list has no such entry yet (style formats
    // themselves, and damaged files).
    xf->SetStyleXF(e.xfId >= 0 && e.xfId < sheet.StyleXFs->Count() ? sheet.StyleXFs->GetItem(e.xfId) : nullptr);
    if (e.alignment->Assigned()) ReadAlignment(*e.alignment, xf->Alignment);
    if (e.protection->Assigned())
      xf->SetProtection(
          static_cast<wb::TXc12CellProtection>((e.protection->locked ? 1 : 0) | (e.protection->hidden ? 2 : 0)));
    xf->SetQuotePrefix(e.quotePrefix ? 1 : 0);
    xf->SetPivotButton(e.pivotButton ? 1 : 0);
  }
}

void TXLSReadXLSX::ReadCellStyles(const TCT_Stylesheet& S) {
  wb::TXc12DataStyleSheet& sheet = *Manager_->StyleSheet;
  const TCT_CellStyleXpgList& list = S.cellStyles->cellStyle;
  // The built-in "Normal" record, until the file's own Normal style (builtinId 0) takes it under the
  // file's name (a localised one): a second Normal style beside it makes other readers refuse a save.
  wb::TXc12CellStyle* normal = sheet.CellStyles->Find(u"Normal");
  if (normal && (!normal->IsDefault || normal->GetBuiltinId() != 0)) normal = nullptr;
  for (int i = 0; i < list.Count(); ++i) {
    const TCT_CellStyle& e = *list[i];
    wb::TXc12CellStyle* style = sheet.CellStyles->Find(e.name);
    if (!style && e.builtinId == 0 && normal) {
      style = normal;
      style->SetName(e.name);
    } else if (!style) {
      style = sheet.CellStyles->FindOrAdd(e.name);
    }
    if (style == normal) normal = nullptr;
    style->SetBuiltinId(e.builtinId);
    style->SetCustomBuiltin(e.customBuiltin ? 1 : 0);
    style->SetHidden(e.hidden ? 1 : 0);
    style->SetILevel(e.iLevel);
    style->SetXF(Record(*sheet.StyleXFs, e.xfId, "cell style format"));
    sheet.XFEditor->UseStyleXF(e.xfId);
  }
}

void TXLSReadXLSX::ReadColor(const TCT_Color& E, wb::TXc12Color& Color) const {
  if (!E.Assigned()) {
    // No colour element: the automatic colour (never white).
    wb::SetXc12ColorAuto(0, Color);
    return;
  }
  if (E.automatic) {
    Color.ColorType = wb::xctAuto;
  } else if (E.theme >= 0) {
    Color.ColorType = wb::xctTheme;
    Color.Index = static_cast<std::uint8_t>(std::min(E.theme, 255));
  } else if (E.indexed >= 0) {
    Color.ColorType = wb::xctIndexed;
    Color.Index = static_cast<std::uint8_t>(std::min(E.indexed, 255));
  } else if (E.rgb >= 0) {
    Color.ColorType = wb::xctRgb;
    Color.RGB = static_cast<std::uint32_t>(E.rgb);
  } else {
    wb::SetXc12ColorAuto(0, Color);
  }
  Color.Tint = E.tint;
  if (Color.ColorType == wb::xctIndexed)
    Color.ARGB = Color.Index < wb::kXc12PaletteSize ? Manager_->StyleSheet->Palette[Color.Index] : 0;
  else Color.ARGB = wb::Xc12ColorToRGB(Color);
}

void TXLSReadXLSX::ReadFont(const TCT_Font& E, wb::TXc12Font& Font) const {
  FontFromLeaves(E, E.name->val, Font);
  wb::TXc12Color c;
  if (E.color->Assigned()) ReadColor(*E.color, c);
  else wb::SetXc12ColorAuto(0, c);
  Font.SetColor(c);
}

namespace {

// What fonts are compared by, exactly (a theme colour's tint too, where the comparison allows a hair
// of difference): fonts of one key are equal.
std::u16string RunFontKey(const wb::TXc12Font& F) {
  const wb::TXc12Color& c = F.GetColor();
  const double numbers[] = {static_cast<double>(F.GetCharset()),
                            static_cast<double>(F.GetFamily()),
                            static_cast<double>(F.GetStyle()),
                            static_cast<double>(F.GetUnderline()),
                            static_cast<double>(F.GetSubSuperscript()),
                            F.GetSize(),
                            static_cast<double>(F.GetScheme()),
                            static_cast<double>(c.ColorType),
                            c.ColorType == wb::xctRgb    ? c.RGB
                            : c.ColorType == wb::xctAuto ? 0.0
                                                         : c.Index,
                            c.ColorType == wb::xctTheme ? c.Tint : 0.0};
  std::u16string key = core::unicode_upper(F.GetName());
  key.push_back(u'\0');
  constexpr std::size_t kUnits = std::size(numbers) * sizeof(double) / sizeof(char16_t);
  key.append(reinterpret_cast<const char16_t*>(numbers), kUnits);
  return key;
}

}  // namespace

wb::TXc12Font* TXLSReadXLSX::ReadRunFont(const TCT_RPrElt& E) {
  auto scratch = std::make_unique<wb::TXc12Font>();
  FontFromLeaves(E, E.rFont->val, *scratch);
  wb::TXc12Color c;
  if (E.color->Assigned()) ReadColor(*E.color, c);
  else wb::SetXc12ColorAuto(0, c);
  scratch->SetColor(c);
  wb::TXc12Fonts& fonts = *Manager_->StyleSheet->Fonts;
  for (; RunFontsIndexed_ < fonts.Count(); ++RunFontsIndexed_)
    if (wb::TXc12Font* f = fonts.GetItem(RunFontsIndexed_)) RunFonts_.emplace(RunFontKey(*f), f);
  // Producers write run fonts that no cell format uses: such a font joins the list rather than
  // failing the read.
  const auto it = RunFonts_.find(RunFontKey(*scratch));
  return it != RunFonts_.end() ? it->second : fonts.AddFont(std::move(scratch));
}

void TXLSReadXLSX::ReadFill(const TCT_Fill& E, wb::TXc12Fill& Fill) const {
  if (E.patternFill->Assigned()) {
    Fill.SetPatternType(static_cast<wb::TXc12FillPattern>(EnumOrDefault(E.patternFill->patternType, wb::efpNone)));
    ReadColor(*E.patternFill->fgColor, Fill.FgColor);
    ReadColor(*E.patternFill->bgColor, Fill.BgColor);
  } else if (E.gradientFill->Assigned()) {
    const TCT_GradientFill& g = *E.gradientFill;
    Fill.SetIsGradient(true);
    wb::TXc12GradientFill& gf = *Fill.GetGradient();
    for (int i = 0; i < g.stop.Count(); ++i) {
      wb::TXc12Color c;
      ReadColor(*g.stop[i]->color, c);
      gf.Stops.AddStop(c, g.stop[i]->position);
    }
    gf.SetGradientType(g.type);
    gf.SetDegree(g.degree);
    gf.SetLeft(g.left);
    gf.SetRight(g.right);
    gf.SetTop(g.top);
    gf.SetBottom(g.bottom);
  }
}

void TXLSReadXLSX::ReadBorder(const TCT_Border& E, wb::TXc12Border& Border) const {
  Border.SetOptions(
      static_cast<wb::TXc12BorderOptions>((E.diagonalDown ? 1 : 0) | (E.diagonalUp ? 2 : 0) | (E.outline ? 4 : 0)));
  ReadBorderPr(*E.left, Border.Left);
  ReadBorderPr(*E.right, Border.Right);
  ReadBorderPr(*E.top, Border.Top);
  ReadBorderPr(*E.bottom, Border.Bottom);
  ReadBorderPr(*E.diagonal, Border.Diagonal);
  ReadBorderPr(*E.vertical, Border.Vertical);
  ReadBorderPr(*E.horizontal, Border.Horizontal);
}

void TXLSReadXLSX::ReadBorderPr(const TCT_BorderPr& E, wb::TXc12BorderPr& Line) const {
  ReadColor(*E.color, Line.Color);
  Line.Style = static_cast<wb::TXc12CellBorderStyle>(E.style);
}

void TXLSReadXLSX::ReadAlignment(const TCT_CellAlignment& E, wb::TXc12CellAlignment& A) const {
  A.SetHorizAlignment(EnumOrDefault(E.horizontal, wb::chaGeneral));
  A.SetVertAlignment(EnumOrDefault(E.vertical, wb::cvaBottom));
  A.SetRotation(E.textRotation);
  A.SetOptions(static_cast<wb::TXc12AlignmentOptions>((E.wrapText ? 1 : 0) | (E.shrinkToFit ? 2 : 0) |
                                                      (E.justifyLastLine ? 4 : 0)));
  A.SetIndent(E.indent);
  A.SetRelativeIndent(E.relativeIndent);
  A.SetReadingOrder(static_cast<std::uint8_t>(E.readingOrder));
}

// ---------------------------------------------------------------------------------------------
// Shared strings

void TXLSReadXLSX::ReadSharedStrings() {
  std::unique_ptr<wb::TStream> part = Package_->ReadSharedStrings();
  // A table that the relationships name but the archive lacks: its cells read empty.
  SharedStringsMissing_ =
      !part && Package_->WorkbookItem && Package_->WorkbookItem->FindSingleByType(reltype::kSharedStrings);
  if (!part) return;
  // The texts go into one block, as an .xls file's do: a record mostly takes fewer bytes than its
  // text and markup in the part (at least 16 bytes a string), and records past the block come from
  // the heap one by one. The size is the package's word: at most 256 MiB, which is only address
  // space until written.
  const auto bytes = static_cast<std::size_t>(std::clamp<std::int64_t>(part->GetSize(), 0, std::int64_t{1} << 28));
  Manager_->SST->Reserve(static_cast<int>(bytes / 16), bytes);
  std::unique_ptr<TXPGDocXLSX> doc = NewDocument();
  doc->Root().sst->OnReadSi = [this](TCT_Rst& si) { ReadSharedString(si); };
  doc->Reader.SetShortcut(doc->Root().sst.get(), [this](std::string_view b) { return TakePlainStrings(b); });
  try {
    LoadPart(*doc, *part, *doc->Root().sst, u"sst", u"shared strings");
  } catch (const io::EZipDataError& e) {
    // Texts read from damaged data may be wrong anywhere: the cells read as without the table, as
    // other readers show them.
    Manager_->SST->Clear();
    SharedStringsMissing_ = true;
    WarnPartLeftOut(e, u"shared strings part", u"and the cells that refer into it read empty");
  }
}

void TXLSReadXLSX::ReadSharedString(TCT_Rst& Si) {
  wb::TXc12DataSST& sst = *Manager_->SST;
  if (Si.r.Count() == 0) {
    sst.AddStringNoDedupe(Si.t);
  } else {
    std::u16string text;
    wb::TXc12DynFontRunArray runs;
    ReadRichText(Si, text, runs);
    if (runs.empty()) sst.AddStringNoDedupe(text);
    else sst.AddRichString(text, runs);
  }
}

namespace {

// Bytes a plain string's text may hold: printable ASCII but "&" (a reference), "_" (an escape) and
// "<", and every byte of a multi-byte UTF-8 sequence, which the decoding checks.
constexpr std::array<bool, 256> kPlainTextByte = [] {
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x7F; ++c) t[static_cast<std::size_t>(c)] = c != '&' && c != '_' && c != '<';
  for (int c = 0x80; c < 0x100; ++c) t[static_cast<std::size_t>(c)] = true;
  return t;
}();

// Past the blanks at P; End holds a "<", where every scan stops.
const char* SkipBlanks(const char* P) {
  while (*P == ' ' || *P == '\t' || *P == '\r' || *P == '\n') ++P;
  return P;
}

bool Follows(const char* P, const char* End, std::string_view Tag) {
  return static_cast<std::size_t>(End - P) >= Tag.size() && std::memcmp(P, Tag.data(), Tag.size()) == 0;
}

}  // namespace

std::size_t TXLSReadXLSX::TakePlainStrings(std::string_view Bytes) {
  wb::TXc12DataSST& sst = *Manager_->SST;
  const char* const begin = Bytes.data();
  const char* const end = begin + Bytes.size();
  const char* taken = begin;
  for (;;) {
    const char* p = SkipBlanks(taken);
    if (!Follows(p, end, "<si>")) break;
    p = SkipBlanks(p + 4);
    if (!Follows(p, end, "<t>")) break;
    const char* const from = p + 3;
    const char* to = from;
    while (kPlainTextByte[static_cast<unsigned char>(*to)]) ++to;
    // Blanks at either end are the general road's to keep or drop.
    if (to == from || from[0] == ' ' || to[-1] == ' ' || !Follows(to, end, "</t>")) break;
    p = SkipBlanks(to + 4);
    if (!Follows(p, end, "</si>")) break;
    // Decoded as the parser decodes text; bytes that are no UTF-8 are told by the general road.
    xml::TXmlDroppedEntities dropped;
    PlainText_.clear();
    xml::XmlDecodeAppend(PlainText_, std::string_view(from, static_cast<std::size_t>(to - from)), &dropped);
    if (dropped.NotUtf8 || dropped.BareAmpersand || !dropped.BadCharacter.empty()) break;
    sst.AddStringNoDedupe(PlainText_);
    taken = p + 5;
  }
  return static_cast<std::size_t>(taken - begin);
}

void TXLSReadXLSX::ReadRichText(const TCT_Rst& E, std::u16string& Text, wb::TXc12DynFontRunArray& Runs) {
  Text.clear();
  Runs.clear();
  if (E.r.Count() == 0) {
    Text = E.t;
    return;
  }
  // A plain t before the runs (some writers put the text's start there) begins the text.
  Text = E.t;
  int first = 0;
  if (!E.r[0]->rPr->Assigned()) {
    Text += E.r[0]->t;
    first = 1;
  }
  for (int i = first; i < E.r.Count(); ++i) {
    const TCT_RElt& run = *E.r[i];
    wb::TXc12FontRun fr;
    fr.Index = static_cast<std::int32_t>(Text.size());
    fr.Font = run.rPr->Assigned() ? ReadRunFont(*run.rPr) : nullptr;
    Runs.push_back(fr);
    Text += run.t;
  }
}

}  // namespace ooxml
