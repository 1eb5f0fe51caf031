// The dump is what other tests compare with outside readers: each value it shows must be the one the
// library read, in its own field. Files made by other programs, each with values no neighbour could
// stand in for: a formula result of each type, an array formula's member, a reference to the first
// sheet (the bound of the sheet table), rich text of several runs and of one (a file written by hand,
// fixtures/make_one_run.py), a rule whose type and operator differ, a 3-D chart, a solid fill whose
// pattern colour is not its background, and a font of a theme colour (no colour the file fixes).
#include <gtest/gtest.h>

#include <string>

#include "tools/sheet-dump/sheet_dump.h"

namespace {

TEST(SheetDump, ShowsEachValueInItsOwnField) {
  const struct {
    const char* file;
    const char* line;
  } cases[] = {
      {"biff/tests/reader/lo/cells_formulas.xls",
       R"j({"ref": "B5", "row": 4, "col": 1, "type": "formula", "result_type": "number", "value": 5.9500000000000002, )j"
       R"j("cached": true, "formula": "ROUND(AVERAGE(B2:B4),2)")j"},
      {"biff/tests/reader/lo/cells_formulas.xls",
       R"j({"ref": "A7", "row": 6, "col": 0, "type": "formula", "result_type": "boolean", "value": true, "cached": true)j"},
      {"biff/tests/reader/lo/cells_formulas.xls",
       R"j({"ref": "E5", "row": 4, "col": 4, "type": "formula", "result_type": "error", "value": "#DIV/0!", )j"},
      {"biff/tests/reader/lo/cells_formulas.xls",
       R"j({"ref": "F5", "row": 4, "col": 5, "type": "formula", "result_type": "string", "value": "warm", )j"},
      {"biff/tests/reader/lo/cells_formulas.xls",
       R"j({"ref": "A11", "row": 10, "col": 0, "type": "formula", "result_type": "number", "value": -37.5, "cached": true, )j"
       R"j("array_member": true, "formula": "", )j"},
      {"biff/tests/reader/lo/cells_formulas.xls", R"j("formula": "Readings!B2+'Sheet with space'!B1")j"},
      {"ooxml/spreadsheetml/tests/fixtures/libxlsxwriter.xlsx",
       R"j("value": "dew point high 2 white", "runs": [{"at": 10, "italic": true, "font_color": "FF0000"}, {"at": 14}, )j"
       R"j({"at": 16, "bold": true, "font_color": "FFFFFF"}], "format_id")j"},
      {"tools/sheet-dump/tests/fixtures/one_run.xlsx",
       R"j("value": "plain bold", "runs": [{"at": 6, "bold": true}], "format_id")j"},
      {"biff/tests/rules/rules.xls", R"j({"type": 1, "operator": 5, "priority": 1, "formulas": ["50"])j"},
      {"biff/tests/reader/fixtures/Chart2.xls", R"j("types": ["pie3DChart")j"},
      {"biff/tests/fixtures/FmtTest.xls",
       R"j({"ref": "I15", "row": 14, "col": 8, "type": "blank", "value": null, "format_id": 0, "format": "General", )j"
       R"j("font_color": "000000", "fill_color": "FF0000"})j"},
      {"ooxml/xlsx/tests/fixtures/values.openpyxl.xlsx",
       R"j({"ref": "A1", "row": 0, "col": 0, "type": "string", "value": "Time", "format_id": 0, "format": "General"},)j"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string json = sheet_dump::TWorkbookDump(std::string(THC_SOURCE_DIR) + "/" + c.file).Json();
    EXPECT_NE(json.find(c.line), std::string::npos) << c.line;
  }
}

}  // namespace
