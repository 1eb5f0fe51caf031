#include "formula/functions/database_range.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "formula/support/text_collation.h"

namespace formula {

TXLSCriteria DatabaseCriteria(const TXLSVarValue& Value, const TFormulaLocale& Locale) {
  TXLSCriteria c = BuildCriteria(Value, Locale);
  if (Value.Type != fvtString) return c;
  // As the format's own program reads a criteria range: TRUE and FALSE are words, not the logical
  // values ("=TRUE" selects no TRUE cell), and a text without an operator selects the texts that
  // begin with it ("top" selects "top hat"; "" any text, no empty cell).
  if (c.Value.Type == fvtBoolean) {
    std::u16string_view text = Value.Text;
    if (c.HasOperator) text.remove_prefix(text.find_first_not_of(u"<>="));
    c.Value = TXLSVarValue::FromString(std::u16string(text));
  }
  if (!c.HasOperator && c.Value.Type == fvtString) c.Value.Text += u'*';
  return c;
}

TXLSFmlaDatabase::TXLSFmlaDatabase(TValueStack& S, const TXLSFormulaValue& Database, const TXLSFormulaValue& Criteria)
    : S_(S), Database_(Database), Criteria_(Criteria) {}

TXLSVarValue TXLSFmlaDatabase::ReadCell(int Col, int Row) const {
  TXLSFormulaValue v;
  S_.ReadCell(Database_.Cells, Col, Row, v);
  TXLSVarValue r;
  FormulaValueToVarValue(v, r);
  return r;
}

const TXLSDbField* TXLSFmlaDatabase::FindField(const std::u16string& Name) const {
  for (const auto& f : Fields_)
    if (CollateText(f->Name, Name) == 0) return f.get();
  return nullptr;
}

std::uint8_t TXLSFmlaDatabase::Prepare() {
  Fields_.clear();
  FieldColumns_.clear();
  Rows_.clear();
  UsedFields_.clear();
  for (int c = Database_.Col1; c <= Database_.Col2; ++c) {
    auto f = std::make_unique<TXLSDbField>();
    f->Index = c - Database_.Col1;
    TXLSFormulaValue v;
    S_.ReadCell(Database_.Cells, c, Database_.Row1, v);
    if (v.ValueType != fvtEmpty) S_.ToText(v, f->Name);
    if (!f->Name.empty()) FieldColumns_.emplace_back(f->Name, c);
    Fields_.push_back(std::move(f));
  }
  // Rows below the criteria sheet's used area are empty; an empty row selects every record, so one
  // stands for them all (the criteria may be whole columns).
  const workbook::TXLSCellArea used = Criteria_.Cells ? Criteria_.Cells->Dimension() : workbook::TXLSCellArea{};
  // 64-bit rows: an area may end at the last row an int holds.
  const std::int64_t last = workbook::CellAreaAssigned(used)
                                ? std::min<std::int64_t>(Criteria_.Row2, std::max(used.Row2, Criteria_.Row1))
                                : Criteria_.Row1;
  // Every criteria column with a condition names a field: a header that names none (a typo) over a
  // condition is #VALUE!, not a condition left out that would select every record. A column without
  // conditions is no column of the criteria.
  std::vector<std::pair<int, const TXLSDbField*>> columns;
  // A column whose header names no field and whose conditions are all formulas is a computed
  // criterion: each formula is worked out for every record, its references to the first record
  // meeting that record (and a name without a definition that is a field's name, its field), and
  // a record it gives TRUE for meets it.
  std::vector<int> computed;
  const int lastCol = workbook::CellAreaAssigned(used) ? std::min(Criteria_.Col2, used.Col2) : Criteria_.Col1 - 1;
  for (int c = Criteria_.Col1; c <= lastCol; ++c) {
    TXLSFormulaValue v;
    S_.ReadCell(Criteria_.Cells, c, Criteria_.Row1, v);
    // A header that is an error names no field, even one whose header shows the same error.
    if (v.ValueType == fvtError) return errValue;
    std::u16string name;
    if (v.ValueType != fvtEmpty) S_.ToText(v, name);
    if (const TXLSDbField* field = name.empty() ? nullptr : FindField(name)) {
      columns.emplace_back(c, field);
      continue;
    }
    bool formulas = false, constants = false;
    for (std::int64_t r = static_cast<std::int64_t>(Criteria_.Row1) + 1; r <= last; ++r) {
      if (FormulaAt(c, static_cast<int>(r))) {
        formulas = true;
        continue;
      }
      S_.ReadCell(Criteria_.Cells, c, static_cast<int>(r), v);
      if (v.ValueType != fvtEmpty) constants = true;
    }
    // A header over no condition at all selects every record, whatever it names.
    if (constants) return errValue;
    if (formulas) computed.push_back(c);
  }
  for (std::int64_t r = static_cast<std::int64_t>(Criteria_.Row1) + 1; r <= last; ++r) {
    TXLSDbConditionAnd row;
    for (const auto& [c, field] : columns) {
      TXLSFormulaValue v;
      S_.ReadCell(Criteria_.Cells, c, static_cast<int>(r), v);
      if (v.ValueType == fvtEmpty) continue;
      TXLSVarValue value;
      FormulaValueToVarValue(v, value);
      TXLSDbCondition cond;
      cond.Field = field;
      cond.Criteria = DatabaseCriteria(value, S_.Locale());
      row.push_back(cond);
      Fields_[static_cast<std::size_t>(field->Index)]->Used = true;
    }
    for (const int c : computed)
      if (FormulaAt(c, static_cast<int>(r))) {
        TXLSDbCondition cond;
        cond.Col = c;
        cond.Row = static_cast<int>(r);
        row.push_back(cond);
      }
    Rows_.push_back(std::move(row));
  }
  if (last < Criteria_.Row2) Rows_.emplace_back();
  for (const auto& f : Fields_)
    if (f->Used) UsedFields_.push_back(f->Index);
  return 0;
}

bool TXLSFmlaDatabase::FormulaAt(int Col, int Row) const {
  workbook::TMMUCellRef ref;
  return Criteria_.Cells && Criteria_.Cells->FindCell(Col, Row, ref) &&
         workbook::TXLSCellMMU::CellType(ref) >= workbook::cvkFloatFormula;
}

bool TXLSFmlaDatabase::Computed(int Col, int Row, int Record) const {
  if (!S_.MovedFormula) return false;
  TValueStack::TMovedFormula f;
  f.Cells = Criteria_.Cells;
  f.Col = Col;
  f.Row = Row;
  f.RowShift = Record - (Database_.Row1 + 1);
  f.FieldCells = Database_.Cells;
  f.FieldRow = Record;
  f.Fields = &FieldColumns_;
  TXLSFormulaValue v;
  S_.MovedFormula(f, v);
  return v.ValueType == fvtBoolean && v.BoolErr;
}

bool TXLSFmlaDatabase::Match(const std::vector<TXLSVarValue>& Row, int Record) const {
  for (const TXLSDbConditionAnd& conds : Rows_) {
    bool all = true;
    for (const TXLSDbCondition& c : conds)
      if (c.Field ? !c.Matches(Row[static_cast<std::size_t>(c.Field->Index)], S_.Locale())
                  : !Computed(c.Col, c.Row, Record)) {
        all = false;
        break;
      }
    if (all) return true;
  }
  return false;
}

void TXLSFmlaDatabase::Evaluate(int FunctionId, const std::u16string& FieldText, TXLSFormulaValue& Result,
                                bool AllRecords, bool FieldByName) {
  Result.SetError(errValue);
  int offset = -1;
  double n = 0;
  if (AllRecords) {
    offset = 0;
  } else if (!FieldByName && TextToFloat(FieldText, S_.Locale(), n)) {
    n = std::trunc(n);  // a field number is truncated, as every whole-number argument is
    if (n < 1 || n > FieldCount()) return;
    offset = static_cast<int>(n) - 1;
  } else {
    const TXLSDbField* f = FindField(FieldText);
    if (!f) return;
    offset = f->Index;
  }
  const int target = Database_.Col1 + offset;
  std::vector<double> numbers;
  long nonEmpty = 0;
  std::uint8_t firstError = 0;
  TXLSFormulaValue got;
  std::vector<TXLSVarValue> row(Fields_.size());
  // The database is its whole range, empty rows included: an empty row is a record of empty fields.
  // Rows below the sheet's used area hold nothing a field's function takes, so the walk stops there
  // (the database may be whole columns); without a field they are counted after it.
  const workbook::TXLSCellArea used = Database_.Cells ? Database_.Cells->Dimension() : workbook::TXLSCellArea{};
  const std::int64_t last =
      workbook::CellAreaAssigned(used) ? std::min<std::int64_t>(Database_.Row2, used.Row2) : Database_.Row1;
  // Only the fields a condition names are read into a record: the others stay empty and unread, and
  // clearing them for each record cost rows times the database's width (minutes over whole rows).
  for (std::int64_t r = static_cast<std::int64_t>(Database_.Row1) + 1; r <= last; ++r) {
    for (int k : UsedFields_) row[static_cast<std::size_t>(k)] = ReadCell(Database_.Col1 + k, static_cast<int>(r));
    if (!Match(row, static_cast<int>(r))) continue;
    if (AllRecords) {
      numbers.push_back(0);
      ++nonEmpty;
      continue;
    }
    TXLSFormulaValue v;
    S_.ReadCell(Database_.Cells, target, static_cast<int>(r), v);
    if (v.ValueType == fvtEmpty) continue;
    ++nonEmpty;
    got = v;
    if (v.ValueType == fvtFloat) numbers.push_back(v.Number);
    else if (v.ValueType == fvtError && !firstError) firstError = v.BoolErr;
  }
  // Without a field every record meeting the criteria counts, the empty ones past the used area as
  // well: they all meet a condition on their fields alike, and a computed one is asked for each.
  double pastRecords = 0;
  const std::int64_t walked = std::max<std::int64_t>(last, Database_.Row1);
  if (AllRecords && walked < Database_.Row2) {
    const int first = static_cast<int>(walked + 1);
    for (TXLSVarValue& v : row) v = TXLSVarValue();
    for (int k : UsedFields_) row[static_cast<std::size_t>(k)] = ReadCell(Database_.Col1 + k, first);
    bool computed = false;
    for (const TXLSDbConditionAnd& conds : Rows_)
      for (const TXLSDbCondition& c : conds) computed = computed || !c.Field;
    if (!computed) {
      if (Match(row, first)) pastRecords = static_cast<double>(Database_.Row2 - walked);
    } else {
      for (std::int64_t r = first; r <= Database_.Row2; ++r)
        if (Match(row, static_cast<int>(r))) ++pastRecords;
    }
  }
  // A function that computes with the field's numbers gives the first error of a selected record
  // instead of leaving that record out (a sum without it would pass for the whole).
  switch (FunctionId) {
    case dbSum:
    case dbAverage:
    case dbMin:
    case dbMax:
    case dbProduct:
    case dbStdev:
    case dbVar:
    case dbStdevP:
    case dbVarP:
      if (firstError) {
        Result.SetError(firstError);
        return;
      }
      break;
    default: break;
  }
  const double count = static_cast<double>(numbers.size());
  double total = 0;
  for (double x : numbers) total += x;
  auto sumSquares = [&] {
    const double mean = total / count;
    double s = 0;
    for (double x : numbers) s += (x - mean) * (x - mean);
    return s;
  };
  auto number = [&](double V) {
    if (std::isfinite(V)) Result.SetFloat(V);
    else Result.SetError(errNum);
  };
  switch (FunctionId) {
    case dbCount: number(count + pastRecords); break;
    case dbCountA: number(static_cast<double>(nonEmpty) + pastRecords); break;
    case dbSum: number(total); break;
    case dbAverage:
      if (numbers.empty()) Result.SetError(errDiv0);
      else number(total / count);
      break;
    case dbMin:
    case dbMax: {
      double m = numbers.empty() ? 0 : numbers[0];
      for (double x : numbers) m = FunctionId == dbMin ? std::min(m, x) : std::max(m, x);
      number(m);
      break;
    }
    case dbProduct: {
      double p = 1;
      for (double x : numbers) p *= x;
      number(numbers.empty() ? 0 : p);
      break;
    }
    case dbStdev:
    case dbVar:
      if (numbers.size() < 2) {
        Result.SetError(errDiv0);
        break;
      }
      number(FunctionId == dbVar ? sumSquares() / (count - 1) : std::sqrt(sumSquares() / (count - 1)));
      break;
    case dbStdevP:
    case dbVarP:
      if (numbers.empty()) {
        Result.SetError(errDiv0);
        break;
      }
      number(FunctionId == dbVarP ? sumSquares() / count : std::sqrt(sumSquares() / count));
      break;
    case dbGet:
      if (nonEmpty == 1) {
        got.Kind = fvkValue;
        got.Cells = nullptr;
        Result = got;
      } else {
        Result.SetError(nonEmpty == 0 ? errValue : errNum);
      }
      break;
    default: break;
  }
}

}  // namespace formula
