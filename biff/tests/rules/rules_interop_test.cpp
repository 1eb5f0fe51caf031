// Conditional formats, validations and autofilters as other programs see them in the files the
// library writes: LibreOffice headless converts them to .xlsx (lo_rules_view.py lists what it
// made of them) and python3-xlrd reads every cell. Skipped only when a tool is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "biff/legacy/legacy_document.h"
#include "biff/reader/xls_reader.h"
#include "biff/writer/tests/writer_test_support.h"
#include "core/testing/libre_office.h"
#include "core/testing/require_tool.h"
#include "core/testing/temp_dir.h"
#include "core/testing/tool_run.h"
#include "core/unicode.h"
#include "workbook/comments_data.h"
#include "workbook/conditional_formats.h"
#include "workbook/manager.h"
#include "workbook/spreadsheet_component.h"
#include "workbook/style_sheet.h"
#include "workbook/worksheet_data.h"

namespace biff::testing {
namespace {

namespace wb = workbook;
namespace fs = std::filesystem;

using core::testing::HavePythonModules;
using core::testing::HaveTool;
using core::testing::Lines;
using core::testing::Quoted;
using core::testing::RunTool;
using core::testing::TempDir;
using core::testing::ToolRun;

// Directory of both lo_rules_view.py and rules.xls. The macro must expand to a string, since paths
// are formed by appending to it.
const std::string kRules = THC_RULES_FIXTURES;

// What lo_rules_view.py printed, by file.
std::map<std::string, std::vector<std::string>> LibreOfficeView(const TempDir& Dir,
                                                                const std::vector<fs::path>& Files) {
  // One script run takes all the files. Each path is quoted by itself, so a space within one does
  // not split the argument.
  std::string args;
  for (const fs::path& f : Files) args += " " + Quoted(f);
  // Standard error is dropped so that only the script's own lines reach the parser. The exit
  // status is not looked at here: a failed run shows as missing sections, which the tests notice
  // because they require lines to be present.
  const ToolRun run = RunTool("/usr/bin/python3 " + Quoted(kRules + "/lo_rules_view.py") + " --profile " +
                                  Quoted(core::testing::LibreOfficeProfile()) + " " + Quoted(Dir.path()) + args,
                              core::testing::Stderr::kDiscarded);
  std::map<std::string, std::vector<std::string>> out;
  std::vector<std::string>* current = nullptr;
  for (const std::string& l : Lines(run.output)) {
    // A line such as "=== /tmp/a.xls" opens the section keyed "/tmp/a.xls", so the key must equal
    // the string() of the path passed in. Lines before the first header are dropped. The pointer
    // into the map stays valid because std::map does not move its elements on insertion.
    if (l.rfind("=== ", 0) == 0) current = &out[l.substr(4)];
    else if (current) current->push_back(l);
  }
  return out;
}

// Every cell of every sheet as python3-xlrd reads it.
std::vector<std::string> XlrdCells(const fs::path& File) {
  // Values are printed with %r, which tells a number (45.0) from a text ('high'). The bytes go out
  // as UTF-8 whatever the locale, because sheet names may be outside ASCII. Rows and columns count
  // from 0.
  const char* script =
      "import sys, xlrd\n"
      "b = xlrd.open_workbook(sys.argv[1])\n"
      "for s in b.sheets():\n"
      "    for r in range(s.nrows):\n"
      "        for c in range(s.ncols):\n"
      "            v = s.cell(r, c)\n"
      "            if v.ctype != xlrd.XL_CELL_EMPTY:\n"
      "                sys.stdout.buffer.write(('%s %d %d %r\\n' % (s.name, r, c, v.value)).encode('utf-8'))\n";
  const ToolRun run = RunTool("/usr/bin/python3 -c " + Quoted(script) + " " + Quoted(File));
  // Without this check, two failed runs with equal output would pass as equal cells.
  EXPECT_EQ(run.status, 0) << run.output;
  return Lines(run.output);
}

core::Bytes Load(const fs::path& P) {
  std::ifstream in(P, std::ios::binary);
  // Stream buffer iterators take the raw bytes, whitespace included. A file that does not open
  // gives empty bytes.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Save(const fs::path& P, const core::Bytes& B) {
  // The temporary stream closes at the end of this statement, so the file is complete before
  // another program opens it.
  std::ofstream(P, std::ios::binary)
      .write(reinterpret_cast<const char*>(B.data()), static_cast<std::streamsize>(B.size()));
}

// The expected view of the changed file is not spelled out: it is the fixture's own view with the
// four edited texts replaced, so any other difference LibreOffice sees makes the test fail.
TEST(RulesInterop, FixtureReadAndWrittenShowsTheSameRules) {
  REQUIRE_TOOL("soffice");
  REQUIRE_PYTHON_MODULES("xlrd");
  TempDir dir("thc_rules");
  const fs::path fixture = fs::path(kRules) / "rules.xls";
  const core::Bytes original = Load(fixture);
  // Read and written as it is, and read and written with one rule of each kind changed.
  const fs::path same = dir.path() / "same.xls";
  const fs::path changed = dir.path() / "changed.xls";
  {
    Book b(true);
    const core::ByteSpan span(original);
    TXLSReadXLS(*b.doc).Read(&span);
    // Must come before the edits below, as both files are saved from the same book.
    Save(same, b.Write());
    wb::TXc12DataWorksheet& s = *b.m.Worksheets->GetItem(0);
    // The quotes belong to the formula: a list of choices is one string constant.
    s.DataValidations->GetItem(0)->formula1 = u"\"north,south,east,west\"";
    s.ConditionalFormats->GetItem(0)->Rules.GetItem(0)->SetFormula(0, u"49");
    s.ConditionalFormats->GetItem(1)->Rules.GetItem(0)->SetFormula(0, u"$B2>=$E2");
    // GetItem takes the position in the list of filtered columns, not the column: item 1 is the
    // filter the view lists as "filter 2".
    s.AutoFilter->Columns.GetItem(1)->Filters.Values = {u"east"};
    Save(changed, b.Write());
  }
  auto view = LibreOfficeView(dir, {fixture, same, changed});
  const std::vector<std::string>& before = view[fixture.string()];
  // Guards the comparisons below, since a failed conversion would give empty views that equal each
  // other.
  ASSERT_GE(before.size(), 10u) << "LibreOffice did not convert the fixture";
  EXPECT_EQ(view[same.string()], before);
  std::vector<std::string> expected = before;
  for (std::string& l : expected) {
    // Replaces the first match in a line and leaves a line without one alone. The brackets and the
    // bar in the patterns tie them to whole formulas, so "[50]" does not touch a 50 elsewhere.
    auto swap = [&l](const std::string& From, const std::string& To) {
      if (const auto p = l.find(From); p != std::string::npos) l.replace(p, From.size(), To);
    };
    swap("[\"north,south,east\"|", "[\"north,south,east,west\"|");
    swap("[50]", "[49]");
    swap("[$B2>=40]", "[$B2>=$E2]");
    swap("filter 2 value=north", "filter 2 value=east");
  }
  EXPECT_EQ(view[changed.string()], expected);
  // Every cell stays readable and the same.
  EXPECT_EQ(XlrdCells(same), XlrdCells(fixture));
  // Changing rules, the filter's value included, must not alter or drop any cell.
  EXPECT_EQ(XlrdCells(changed), XlrdCells(fixture));
}

TEST(RulesInterop, RulesBuiltThroughTheWorksheetInterface) {
  REQUIRE_TOOL("soffice");
  REQUIRE_PYTHON_MODULES("xlrd");
  TempDir dir("thc_rules");
  const fs::path file = dir.path() / "built.xls";
  {
    // Declared before the spreadsheet that is built with it, so it is destroyed after it.
    wb::TXLSSpreadsheetNeighbours n;
    RegisterLegacyNeighbours(n);
    wb::TXLSSpreadsheet5 xls{n};
    xls.SetVersion(wb::xvExcel97);
    wb::TXLSWorksheet* data = xls.GetItem(0);
    data->SetName(u"温度");
    wb::TXLSWorksheet* lists = xls.Add();
    lists->SetName(u"Lists");
    // Cell arguments are column, then row: this fills A1:A3, the range the list validation refers
    // to.
    for (int i = 0; i < 3; ++i) lists->SetAsString(0, i, i == 0 ? u"low" : i == 1 ? u"mid" : u"high");
    data->SetAsString(0, 0, u"Reading");
    data->SetAsString(1, 0, u"Level");
    data->SetAsString(2, 0, u"Count");
    for (int r = 1; r <= 6; ++r) {
      // Row index 6 gets 6 * 7.5 = 45, the value looked for at the end.
      data->SetAsFloat(0, r, r * 7.5);
      data->SetAsString(1, r, r % 2 ? u"low" : u"high");
      data->SetAsFloat(2, r, r);
    }
    wb::TXc12DXFs& dxfs = *xls.GetManager()->StyleSheet->DXFs;
    wb::TXc12ConditionalFormatting* cf = data->GetConditionalFormats()->Add();
    // The order is first column, first row, last column, last row, from 0: this is A2:A7, below
    // the heading.
    cf->Sqref.Add(0, 1, 0, 6);
    wb::TXc12CfRule* hot = cf->Rules.Add();
    hot->type = wb::ST_CfType_::cellIs;
    hot->Operator = wb::ST_ConditionalFormattingOperator_::greaterThan;
    hot->SetFormula(0, u"30");
    hot->dxf = dxfs.Add();
    wb::TXc12Font* bold = hot->dxf->AddFont();
    bold->SetStyle(wb::FontStyleBit(wb::xfsBold));
    wb::SetXc12ColorRGB(0xFF0000, bold->ColorRef());
    wb::TXc12CfRule* mid = cf->Rules.Add();
    mid->type = wb::ST_CfType_::cellIs;
    mid->Operator = wb::ST_ConditionalFormattingOperator_::notBetween;
    mid->SetFormula(0, u"10");
    // The second operand of a two-sided comparison goes in slot 1; the view shows both as
    // [10|$C$2*5].
    mid->SetFormula(1, u"$C$2*5");
    mid->dxf = dxfs.Add();
    wb::TXc12Border* border = mid->dxf->AddBorder();
    border->Bottom.Style = wb::cbsDouble;
    wb::IndexToXc12Color(12, border->Bottom.Color);
    wb::TXc12ConditionalFormatting* odd = data->GetConditionalFormats()->Add();
    // Two adjoining ranges, B2:B7 and C2:C7, which LibreOffice lists as the single range B2:C7.
    odd->Sqref.Add(1, 1, 1, 6);
    odd->Sqref.Add(2, 1, 2, 6);
    wb::TXc12CfRule* expr = odd->Rules.Add();
    expr->type = wb::ST_CfType_::expression;
    // The column is fixed and the row relative to the range's first row, so the cells of B and C
    // in a row both test C of that row.
    expr->SetFormula(0, u"MOD($C2,2)=1");
    expr->dxf = dxfs.Add();
    wb::TXc12Fill* fill = expr->dxf->AddFill();
    fill->SetPatternType(wb::efpSolid);
    // Set as the foreground of a solid pattern, yet LibreOffice lists it as bg, yellow.
    wb::IndexToXc12Color(13, fill->FgColor);
    wb::TXc12DataValidation* level = data->GetDataValidations()->Add();
    level->Sqref.Add(1, 1, 1, 6);
    level->type = wb::ST_DataValidationType_::list;
    level->formula1 = u"Lists!$A$1:$A$3";
    level->allowBlank = true;
    level->showErrorMessage = true;
    level->errorTitle = u"Level";
    // Mixes a character outside Latin-1 with plain ones, so the text cannot be stored in 8-bit
    // form.
    level->error = u"低, mid or high";
    wb::TXc12DataValidation* count = data->GetDataValidations()->Add();
    count->Sqref.Add(2, 1, 2, 6);
    count->type = wb::ST_DataValidationType_::whole;
    count->Operator = wb::ST_DataValidationOperator_::between;
    count->formula1 = u"1";
    count->formula2 = u"10";
    count->errorStyle = wb::ST_DataValidationErrorStyle_::warning;
    count->showInputMessage = true;
    count->promptTitle = u"Count";
    count->prompt = u"1 to 10";
    // A1:C7, heading row included. The hidden _FilterDatabase name expected below is not added
    // here; it comes from the save.
    data->GetAutofilter()->Ref = wb::CellAreaFromBox(0, 0, 2, 6);
    // Text conditions: LibreOffice 7.4 drops numeric filter conditions of .xls files, its own too.
    wb::TXc12FilterColumn* column = data->GetAutofilter()->Columns.Add();
    column->colId = 1;
    column->CustomFilters.InUse = true;
    column->CustomFilters.Filter1.Operator = wb::ST_FilterOperator_::notEqual;
    column->CustomFilters.Filter1.val = u"mid";
    column->CustomFilters.Filter2.Operator = wb::ST_FilterOperator_::notEqual;
    column->CustomFilters.Filter2.val = u"med";
    // Both conditions must hold. Joined by "or", two different notEqual values would let every row
    // through.
    column->CustomFilters.And = true;
    xls.SaveToFile(core::u16(file.string()));
  }
  auto view = LibreOfficeView(dir, {file});
  // LibreOffice lists a font for every differential format and no colour of a border's side.
  const std::vector<std::string> expected = {
      "温度 autofilter A1:C7",
      "温度 filter 1 and=true notEqual:mid notEqual:med",
      "温度 cf A2:A7 cellIs op=greaterThan [30] font(b=1 i=0 color=rgb:FFFF0000)",
      "温度 cf A2:A7 cellIs op=notBetween [10|$C$2*5] font(color=-) border(bottom=double/-)",
      "温度 cf B2:C7 expression op=None [MOD($C2,2)=1] font(color=-) fill(- fg=- bg=rgb:FFFFFF00)",
      "温度 dv B2:B7 type=list operator=between errorStyle=stop allowBlank=true showDropDown=false "
      "showInputMessage=false showErrorMessage=true errorTitle=Level error=低, mid or high [Lists!$A$1:$A$3|0]",
      "温度 dv C2:C7 type=whole operator=between errorStyle=warning allowBlank=false showDropDown=false "
      "showInputMessage=true showErrorMessage=false promptTitle=Count prompt=1 to 10 [1|10]",
      "name _xlnm._FilterDatabase sheet=0 hidden=true 温度!$A$1:$C$7",
  };
  // Compares the whole list, so an extra, missing or reordered line fails too.
  EXPECT_EQ(view[file.string()], expected);
  std::vector<std::string> cells = XlrdCells(file);
  // Three headings, six rows of three cells and three list entries: 24 cells.
  EXPECT_EQ(cells.size(), 3u + 6 * 3 + 3);
  EXPECT_NE(std::find(cells.begin(), cells.end(), "温度 6 0 45.0"), cells.end());
  EXPECT_NE(std::find(cells.begin(), cells.end(), "Lists 2 0 'high'"), cells.end());
}

}  // namespace
}  // namespace biff::testing
