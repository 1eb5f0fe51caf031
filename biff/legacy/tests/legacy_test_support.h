// Shared by the tests of the legacy road: a component's neighbours with the legacy document.
#pragma once

#include "biff/legacy/legacy_document.h"
#include "workbook/spreadsheet_component.h"

namespace biff::testing {

inline workbook::TXLSSpreadsheetNeighbours LegacyNeighbours() {
  workbook::TXLSSpreadsheetNeighbours n;
  RegisterLegacyNeighbours(n);
  return n;
}

}  // namespace biff::testing
