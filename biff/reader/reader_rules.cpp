// Conditional formats (CONDFMT, CF), data validations (DVAL, DV) and the autofilter (FILTERMODE,
// AUTOFILTERINFO, AUTOFILTER) of a sheet, read into the workbook model. The records as read stay
// with the sheet, so that a save writes the items nobody changed as they came.
#include "biff/biff_error.h"
#include "biff/document/biff5_document.h"
#include "biff/document/sheet_rules.h"
#include "biff/formula_encoder/biff_formula_handler.h"
#include "biff/formulas/biff8_decoder.h"
#include "biff/reader/xls_reader.h"
#include "biff/stream/body_reader.h"
#include "core/byte_io.h"
#include "core/strings.h"
#include "core/unicode.h"
#include "workbook/cell_references.h"
#include "workbook/comments_data.h"
#include "workbook/conditional_formats.h"
#include "workbook/error_manager.h"
#include "workbook/manager.h"
#include "workbook/style_sheet.h"
#include "workbook/workbook_data.h"
#include "workbook/worksheet_data.h"

namespace biff {

namespace wb = workbook;

namespace {

// The ranges a DV record ends with (a count, then 8 bytes per range), found from the record's end
// so that a record whose texts do not read still names where it stood; empty when none fit.
std::u16string ValidationRange(const std::vector<std::uint8_t>& Body) {
  const int len = static_cast<int>(Body.size());
  for (int n = 1; n <= 64 && len - 2 - 8 * n >= 4; ++n) {
    const int pos = len - 2 - 8 * n;
    if (core::load_le16(Body.data() + pos) != n) continue;
    std::u16string text;
    for (int k = 0; k < n; ++k) {
      const std::uint8_t* a = Body.data() + pos + 2 + 8 * k;
      const int r1 = core::load_le16(a), r2 = core::load_le16(a + 2), c1 = core::load_le16(a + 4),
                c2 = core::load_le16(a + 6);
      if (r2 < r1 || c2 < c1 || c2 > wb::XLS_MAXCOL97) return u"";
      text += (k ? u" " : u"") + (r1 == r2 && c1 == c2 ? wb::ColRowToRefStr(c1, r1) : wb::AreaToRefStr(c1, r1, c2, r2));
    }
    return text;
  }
  return u"";
}

}  // namespace

std::u16string TXLSReadXLS::DecodeRuleFormula(const std::vector<std::uint8_t>& Tokens, int BaseCol, int BaseRow) {
  TFormulaHandler& f = Doc_.Formulas();
  // A name token finds the names read so far in the model: the handler's own list of names is
  // filled only when the read is done.
  const wb::TXc12DefinedNames& names = *M_.Workbook->DefinedNames;
  auto nameText = [&names](int Index) {
    if (Index < 0 || Index >= names.Count()) throw Exception(core::format("Name %d is not defined", Index + 1));
    return names.GetItems(Index)->GetDisplayName();
  };
  std::u16string text;
  try {
    DecodeFormulaBIFF(
        Tokens.data(), static_cast<int>(Tokens.size()), -1, text, u',',
        [this, &f, &nameText](std::uint8_t Kind, int Index, std::u16string& T, int A, int B, int NameIndex) {
          // A name of this workbook, by a name token or an external-name token through its own book.
          if (Kind == 0 || (Kind == 2 && NameIndex > 0 && Doc_.ExternalNames().GetInternalSheetIndex(Index) == 0xFFFE))
            T = nameText(NameIndex - 1);
          else f.RefText(Kind, Index, T, A, B, NameIndex);
        },
        BaseRow, BaseCol);
  } catch (const std::exception& E) {
    // The rule stays in the file as it was read; the model shows no formula for it.
    RuleWarning(u"a formula of the rule at " + wb::ColRowToRefStr(BaseCol, BaseRow) + u" can not be read (" +
                core::u16(E.what()) + u"); the rule keeps no formula there, and a save as .xls writes it as read");
    text.clear();
  }
  return text;
}

void TXLSReadXLS::RecCONDFMT() {
  StoreRaw_ = false;
  TConditionalFormat f;
  TReadRule read;
  read.Records.push_back({BIFFRECID_CONDFMT, std::vector<std::uint8_t>(Body_, Body_ + Header_.Length)});
  const int count = f.ReadCONDFMT(Body_, Header_.Length);
  std::uint16_t id;
  for (int i = 0; i < count; ++i) {
    if (!ReadNext(BIFFRECID_CF, BIFFRECID_CF, id, Buf2_)) {
      // Some writers count rules they cannot store in this form and write an empty record of id
      // $FFFF in their place, or nothing: the format is left out, the rest of the sheet is read.
      while (i++ < count && ReadNext(0xFFFF, 0xFFFF, id, Buf2_) && Buf2_.empty()) {
      }
      RuleWarning(u"Expected record missing: CF; conditional format left out");
      return;
    }
    f.Conditions[static_cast<std::size_t>(i)].ReadFromRecord(Buf2_.data(), static_cast<int>(Buf2_.size()));
    read.Records.push_back({BIFFRECID_CF, Buf2_});
  }
  if (!Worksheet_ || SheetIndex_ < 0 || SheetIndex_ >= Doc_.Sheets().Count()) return;
  wb::TXc12ConditionalFormattings& list = *Worksheet_->ConditionalFormats;
  int priority = 0;
  for (int i = 0; i < list.Count(); ++i) priority += list.GetItem(i)->Rules.Count();
  wb::TXc12ConditionalFormatting& item = *list.Add();
  CondFmtToModel(
      f, item, *M_.StyleSheet->DXFs, M_.StyleSheet->Palette, priority,
      [this](const std::vector<std::uint8_t>& T, int Col, int Row) { return DecodeRuleFormula(T, Col, Row); });
  read.Print = RecordsBytes(CondFmtRecords(item, M_.StyleSheet->Palette, RuleTextPrint));
  Doc_.Sheets().Items(SheetIndex_)->Rules().CondFmts.push_back(std::move(read));
}

void TXLSReadXLS::RecDVAL() {
  StoreRaw_ = false;
  TDataValidations v;
  const std::uint32_t count = v.ReadDVAL(Body_, Header_.Length);
  const bool take = Worksheet_ && SheetIndex_ >= 0 && SheetIndex_ < Doc_.Sheets().Count();
  TSheetRules* rules = take ? &Doc_.Sheets().Items(SheetIndex_)->Rules() : nullptr;
  if (rules) {
    rules->DVAL = {BIFFRECID_DVAL, std::vector<std::uint8_t>(Body_, Body_ + Header_.Length)};
    wb::TXc12DataValidations& list = *Worksheet_->DataValidations;
    list.disablePrompts = (v.DVAL[0] & 1) != 0;
    list.xWindow = static_cast<std::int32_t>(core::load_le32(v.DVAL.data() + 2));
    list.yWindow = static_cast<std::int32_t>(core::load_le32(v.DVAL.data() + 6));
  }
  std::uint16_t id;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!ReadNext(BIFFRECID_DV, BIFFRECID_DV, id, Buf2_)) {
      RuleWarning(u"of " + core::u16(std::to_string(count)) + u" data validations announced, " +
                  core::u16(std::to_string(i)) + u" stand in the file; the others are left out");
      break;
    }
    TDataValidation d;
    try {
      d.ReadFromRecord(Buf2_.data(), static_cast<int>(Buf2_.size()));
    } catch (const std::exception& E) {
      const std::u16string range = ValidationRange(Buf2_);
      RuleWarning(u"data validation" + (range.empty() ? std::u16string() : u" at " + range) + u" can not be read (" +
                  core::u16(E.what()) + u"); it is left out");
      continue;
    }
    if (!rules) continue;
    wb::TXc12DataValidation& item = *Worksheet_->DataValidations->Add();
    ValidationToModel(d, item, [this](const std::vector<std::uint8_t>& T, int Col, int Row) {
      return DecodeRuleFormula(T, Col, Row);
    });
    TReadRule read;
    read.Records.push_back({BIFFRECID_DV, Buf2_});
    read.Print = RecordsBytes(ValidationRecords(item, RuleTextPrint));
    rules->Validations.push_back(std::move(read));
  }
  // The validations left out are not counted in the DVAL written back as read; without any, none
  // is written.
  if (rules && rules->DVAL.Body.size() >= 18 &&
      core::load_le32(rules->DVAL.Body.data() + 14) != rules->Validations.size()) {
    if (rules->Validations.empty()) rules->DVAL = {};
    else core::store_le32(rules->DVAL.Body.data() + 14, static_cast<std::uint32_t>(rules->Validations.size()));
  }
}

void TXLSReadXLS::RuleWarning(const std::u16string& What) {
  if (!M_.Errors) return;
  const std::u16string sheet = Worksheet_ ? u"Sheet \"" + Worksheet_->Name + u"\": " : std::u16string();
  M_.Errors->Warning(sheet + What, 2002);
}

void TXLSReadXLS::RecAutoFilter() {
  StoreRaw_ = false;
  // Older versions keep their filters in another form: dropped.
  if (Version_ < 6 || !Worksheet_ || SheetIndex_ < 0 || SheetIndex_ >= Doc_.Sheets().Count()) return;
  TSheetRules& rules = Doc_.Sheets().Items(SheetIndex_)->Rules();
  // The records of the sheet's autofilter, with those of an earlier group the file split off.
  std::vector<TRawRecord>& records = rules.AutoFilter.Records;
  records.push_back({Header_.RecID, std::vector<std::uint8_t>(Body_, Body_ + Header_.Length)});
  std::uint16_t id;
  if (Header_.RecID == BIFFRECID_FILTERMODE && ReadNext(BIFFRECID_AUTOFILTERINFO, BIFFRECID_AUTOFILTERINFO, id, Buf2_))
    records.push_back({id, Buf2_});
  while (ReadNext(BIFFRECID_AUTOFILTER, BIFFRECID_AUTOFILTER, id, Buf2_)) records.push_back({id, Buf2_});
  TAutoFilters filters;
  for (const TRawRecord& r : records) {
    const int len = static_cast<int>(r.Body.size());
    if (r.Id == BIFFRECID_FILTERMODE) filters.ReadFILTERMODE();
    if (r.Id == BIFFRECID_AUTOFILTERINFO) filters.ReadAUTOFILTERINFO(r.Body.data(), len);
    if (r.Id == BIFFRECID_AUTOFILTER) filters.ReadAUTOFILTER(r.Body.data(), len);
  }
  rules.HasAutoFilter = true;
  Worksheet_->SheetPr.filterMode = filters.FilterMode;
  wb::TXc12AutoFilter* af = Worksheet_->AutoFilter.get();
  if (!af) return;
  af->Clear();
  // The range is the sheet's filter-database name (read with the workbook globals); without
  // AUTOFILTERINFO the name belongs to an advanced filter, which the model does not hold.
  wb::TXLSCellArea area;
  const wb::TXc12DefinedName* name = FindFilterDatabase(*M_.Workbook->DefinedNames, SheetIndex_);
  if (filters.HasInfo && name && FilterDatabaseArea(*name, area)) {
    af->Ref = area;
    AutoFilterToModel(filters, *af);
  }
  rules.AutoFilter.Print = RecordsBytes(AutoFilterRecords(*af, Worksheet_->SheetPr.filterMode));
}

}  // namespace biff
