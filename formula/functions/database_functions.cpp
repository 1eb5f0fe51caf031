// Conditional aggregation and database worksheet functions. Each runs inside the argument window the
// dispatcher opened, reads its arguments last-first and pushes one result.
#include "formula/functions/families.h"

#include "formula/functions/conditional_functions.h"
#include "formula/functions/database_range.h"

namespace formula::functions {

namespace {

enum : int {
  fidSumIf = 345,
  fidCountIf = 346,
  fidAverageIf = 828,
  fidAverageIfs = 829,
  fidCountIfs = 833,
  fidSumIfs = 844,
};

bool IsDatabaseId(int Id) {
  switch (Id) {
    case TXLSFmlaDatabase::dbCount:
    case TXLSFmlaDatabase::dbSum:
    case TXLSFmlaDatabase::dbAverage:
    case TXLSFmlaDatabase::dbMin:
    case TXLSFmlaDatabase::dbMax:
    case TXLSFmlaDatabase::dbStdev:
    case TXLSFmlaDatabase::dbVar:
    case TXLSFmlaDatabase::dbProduct:
    case TXLSFmlaDatabase::dbStdevP:
    case TXLSFmlaDatabase::dbVarP:
    case TXLSFmlaDatabase::dbCountA:
    case TXLSFmlaDatabase::dbGet: return true;
    default: return false;
  }
}

void Database(TValueStack& S, int Id) {
  TXLSFormulaValue criteria, database;
  S.PopArg(criteria);
  // DCOUNT and DCOUNTA without a field count the matching records.
  TXLSFormulaValue fieldArg;
  S.PeekArg(0, fieldArg);
  const bool noField = fieldArg.Kind == fvkValue && fieldArg.ValueType == fvtEmpty;
  std::u16string field;
  S.PopArg(fieldArg);
  S.PopArg(database);
  // The first error in argument order is the result: a database or criteria whose reference was
  // deleted is #REF!, not a wrong kind of argument.
  auto isArea = [](const TXLSFormulaValue& V) { return V.Kind == fvkArea || V.Kind == fvkXArea; };
  auto errorOf = [](const TXLSFormulaValue& V) -> std::uint8_t {
    return V.Kind == fvkValue && V.ValueType == fvtError ? V.BoolErr : 0;
  };
  std::uint8_t err = errorOf(database);
  if (!err && !noField) err = S.ToText(fieldArg, field);
  const bool fieldByName = fieldArg.Kind <= fvkCell && fieldArg.ValueType == fvtString;
  if (!err) err = errorOf(criteria);
  if (!err && (!isArea(database) || !isArea(criteria))) err = errValue;
  if (err) {
    S.PushError(err);
    return;
  }
  TXLSFmlaDatabase db(S, database, criteria);
  if ((err = db.Prepare())) {
    S.PushError(err);
    return;
  }
  TXLSFormulaValue result;
  if (noField && Id != TXLSFmlaDatabase::dbCount && Id != TXLSFmlaDatabase::dbCountA) result.SetError(errValue);
  else db.Evaluate(Id, field, result, noField, fieldByName);
  S.PushValue(result);
}

}  // namespace

bool RunDatabaseFunction(TValueStack& S, int Id, int Count) {
  switch (Id) {
    case fidCountIf: CountIf(S); return true;
    case fidSumIf: SumIf(S, Count, false); return true;
    case fidAverageIf: SumIf(S, Count, true); return true;
    case fidCountIfs: IfsFunction(S, Count, 0); return true;
    case fidSumIfs: IfsFunction(S, Count, 1); return true;
    case fidAverageIfs: IfsFunction(S, Count, 2); return true;
    default:
      if (!IsDatabaseId(Id)) return false;
      Database(S, Id);
      return true;
  }
}

}  // namespace formula::functions
