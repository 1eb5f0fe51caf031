// The engine's side of the differential test (formula_diff.py): reads cases from a file, builds
// each one as a workbook through the worksheet API, applies its edit steps and prints the values
// and texts of the asked formula cells after every fresh calculation. Each case runs on two roads:
// the typed road (the engine's own tokens) and the .xls road (the workbook of the .xls version,
// its formulas compiled into BIFF8 tokens, written as .xls and read back before its first
// calculation, then edited and calculated from the tokens read).
//
//     formula_diff_engine CASES      one line per "ask": ID <tab> STEP <tab> VALUE <tab> FORMULA <tab> XLS
//
// CASES holds lines of tab-separated fields:
//   case ID                       starts a workbook with the sheets "Data" and "Calc"
//   name NAME DEFINITION          a defined name of the workbook (before the cells that use it)
//   table S NAME DISPLAY C1 R1 C2 R2 TOTALS COLUMN...
//                                 a table of sheet S over C1:R1..C2:R2 (a header row, TOTALS
//                                 totals rows, one column name per column, escaped as CONTENT is),
//                                 before its formulas
//   cell S C R KIND CONTENT       KIND n (number), s (text), b (0 or 1), f (formula text, no "=")
//   calc                          calculates and counts a step
//   ask S C R                     prints the cell's value after the last calculation
//   insrows S R N / delrows S R N / inscols S C N / delcols S C N
//   clear S C1 R1 C2 R2           removes the cells of the rectangle
// Columns and rows count from 0. A VALUE (and XLS, the .xls road's value) reads n:NUMBER (17
// digits), s:TEXT, b:TRUE, e:#ERROR, "empty" where the cell holds no formula, x:MESSAGE when the
// case raised on that road.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "biff/legacy/legacy_document.h"
#include "core/unicode.h"
#include "formula/formula_handler.h"
#include "workbook/sheet_objects.h"
#include "workbook/spreadsheet_component.h"

namespace {

using workbook::TXLSCellMMU;

std::vector<std::string> Fields(const std::string& Line) {
  std::vector<std::string> out;
  std::string::size_type start = 0;
  for (;;) {
    const auto tab = Line.find('\t', start);
    out.push_back(Line.substr(start, tab - start));
    if (tab == std::string::npos) return out;
    start = tab + 1;
  }
}

// Tabs, line ends and backslashes of a text as escapes, so that one value stays one field.
std::string Escaped(const std::string& Text) {
  std::string out;
  for (char c : Text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out.push_back(c);
  }
  return out;
}

std::string Unescaped(const std::string& Text) {
  std::string out;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] != '\\' || i + 1 == Text.size()) {
      out.push_back(Text[i]);
      continue;
    }
    const char c = Text[++i];
    out.push_back(c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c);
  }
  return out;
}

class Case {
public:
  // Xls: the .xls road (a workbook of the .xls version, written and read back before it is first
  // calculated).
  explicit Case(bool Xls) : xls_(std::make_unique<workbook::TXLSSpreadsheet5>(Neighbours(Xls))), legacy_(Xls) {
    if (Xls) xls_->SetVersion(workbook::xvExcel97);
    while (xls_->GetCount() < 2) xls_->Add();
    xls_->GetItem(0)->SetName(u"Data");
    xls_->GetItem(1)->SetName(u"Calc");
  }

  void Name(const std::string& Name, const std::string& Definition) {
    workbook::TXc12DefinedNames& names = *xls_->GetManager()->Workbook->DefinedNames;
    names.Add(core::utf8_to_utf16(Name), -1)->SetDefinition(core::utf8_to_utf16(Definition));
    dynamic_cast<workbook::TXLSNames&>(names).CompileAll();
  }
  void Table(int S, const std::vector<std::string>& F) {
    workbook::TXc12Tables& tables = xls_->GetManager()->Worksheets->GetItem(S)->Tables;
    workbook::TXc12Table* t = tables.Add();
    t->id = tables.Count();
    t->Name = core::utf8_to_utf16(F.at(2));
    t->displayName = core::utf8_to_utf16(F.at(3));
    const auto I = [&](std::size_t k) { return std::atoi(F.at(k).c_str()); };
    workbook::SetCellAreaBox(t->Ref, I(4), I(5), I(6), I(7));
    t->headerRowCount = 1;
    t->totalsRowCount = I(8);
    for (std::size_t k = 9; k < F.size(); ++k) {
      workbook::TXc12TableColumn* c = t->Columns.Add();
      c->id = static_cast<std::int32_t>(k - 8);
      c->Name = core::utf8_to_utf16(Unescaped(F[k]));
    }
  }
  void Cell(int S, int C, int R, const std::string& Kind, const std::string& Content) {
    workbook::TXLSWorksheet* sheet = xls_->GetItem(S);
    if (Kind == "n") sheet->SetAsFloat(C, R, std::strtod(Content.c_str(), nullptr));
    else if (Kind == "s") sheet->SetAsString(C, R, core::utf8_to_utf16(Content));
    else if (Kind == "b") sheet->GetCells()->WriteBoolean(C, R, 0, Content == "1");
    else if (Kind == "f") Formula(sheet, C, R, Content);
    else throw std::runtime_error("unknown cell kind " + Kind);
  }
  void Calculate() {
    if (legacy_ && !read_) {
      // The workbook as the .xls road reads it: written, then read into a fresh component.
      workbook::TMemoryStream stream;
      xls_->SaveToStream(stream);
      stream.Seek(0, workbook::TSeekOrigin::soBeginning);
      auto back = std::make_unique<workbook::TXLSSpreadsheet5>(Neighbours(true));
      back->LoadBIFFFromStream(stream);
      xls_ = std::move(back);
      read_ = true;
    }
    xls_->GetFormulaHandler()->Calculate();
  }
  workbook::TXLSWorksheet* Sheet(int S) { return xls_->GetItem(S); }

  // VALUE <tab> FORMULA of the cell.
  std::string Ask(int S, int C, int R) {
    TXLSCellMMU* cells = xls_->GetItem(S)->GetCells();
    std::u16string shown;
    if (cells->GetAsText(C, R, shown) && shown.rfind(kRefused, 0) == 0) {
      const std::size_t n = static_cast<std::size_t>(std::stoi(core::utf16_to_utf8(shown.substr(kRefused.size()))));
      return "x:" + refusals_.at(n) + "\t";
    }
    workbook::TMMUCellRef ref;
    if (!cells->FindCell(C, R, ref)) return "empty\t";
    std::string value;
    switch (TXLSCellMMU::CellType(ref)) {
      case workbook::cvkFloatFormula: {
        char buf[40];
        std::snprintf(buf, sizeof buf, "n:%.17g", TXLSCellMMU::GetFormulaFloat(ref));
        value = buf;
        break;
      }
      case workbook::cvkBooleanFormula: value = TXLSCellMMU::GetFormulaBoolean(ref) ? "b:TRUE" : "b:FALSE"; break;
      case workbook::cvkErrorFormula: {
        static const char* const kErrors[] = {"#?",     "#NULL!", "#DIV/0!", "#VALUE!",      "#REF!",
                                              "#NAME?", "#NUM!",  "#N/A",    "#GETTING_DATA"};
        const std::uint8_t e = TXLSCellMMU::GetFormulaError(ref);
        value = std::string("e:") + (e < 9 ? kErrors[e] : "#?");
        break;
      }
      case workbook::cvkStringFormula: {
        std::u16string t;
        TXLSCellMMU::GetFormulaString(ref, t);
        value = "s:" + Escaped(core::utf16_to_utf8(t));
        break;
      }
      default: return "empty\t";
    }
    const std::uint8_t* p = nullptr;
    const int n = TXLSCellMMU::GetFormulaPtgs(ref, p);
    auto& handler = *static_cast<formula::TXLSFormulaHandler*>(xls_->GetFormulaHandler());
    return value + "\t" + Escaped(core::utf16_to_utf8(handler.DecodeFormula(cells, S, p, n, false)));
  }

private:
  // A formula the .xls road refuses (the format cannot hold it) leaves a text in its cell that
  // stands for the refusal and moves with the edits: the cell's asks answer with the message.
  static inline const std::u16string kRefused = u"\x01refused ";
  void Formula(workbook::TXLSWorksheet* Sheet, int C, int R, const std::string& Text) {
    if (!legacy_) return Sheet->SetAsFormula(C, R, core::utf8_to_utf16(Text));
    try {
      Sheet->SetAsFormula(C, R, core::utf8_to_utf16(Text));
    } catch (const std::exception& e) {
      std::string why = e.what();
      for (char& c : why)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
      Sheet->SetAsString(C, R, kRefused + core::utf8_to_utf16(std::to_string(refusals_.size())));
      refusals_.push_back(why);
    }
  }
  std::vector<std::string> refusals_;

  static workbook::TXLSSpreadsheetNeighbours Neighbours(bool Xls) {
    workbook::TXLSSpreadsheetNeighbours n;
    if (Xls) biff::RegisterLegacyNeighbours(n);
    else n.CreateFormulaHandler = [](workbook::TXc12Manager* M) { return formula::CreateFormulaHandler(M); };
    return n;
  }
  std::unique_ptr<workbook::TXLSSpreadsheet5> xls_;
  bool legacy_ = false;
  bool read_ = false;
};

void Step(Case& Book, const std::vector<std::string>& F, const std::string& Id, int& StepNo, std::ostream& Out) {
  auto I = [&](std::size_t k) { return std::atoi(F.at(k).c_str()); };
  const std::string& op = F[0];
  if (op == "name") Book.Name(F.at(1), Unescaped(F.at(2)));
  else if (op == "table") Book.Table(I(1), F);
  else if (op == "cell") Book.Cell(I(1), I(2), I(3), F.at(4), Unescaped(F.size() > 5 ? F[5] : ""));
  else if (op == "calc") {
    ++StepNo;
    Book.Calculate();
  } else if (op == "ask") Out << Id << '\t' << StepNo << '\t' << Book.Ask(I(1), I(2), I(3)) << '\n';
  else if (op == "insrows") Book.Sheet(I(1))->InsertRows(I(2), I(3));
  else if (op == "delrows") Book.Sheet(I(1))->DeleteRows(I(2), I(3));
  else if (op == "inscols") Book.Sheet(I(1))->InsertColumns(I(2), I(3));
  else if (op == "delcols") Book.Sheet(I(1))->DeleteColumns(I(2), I(3));
  else if (op == "clear")
    Book.Sheet(I(1))->ClearCells(I(2), I(3), I(4), I(5),
                                 workbook::TXLSWorksheet::ccoCells | workbook::TXLSWorksheet::ccoDeleteCells);
  else throw std::runtime_error("unknown step " + op);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: formula_diff_engine CASES\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "formula_diff_engine: cannot read " << argv[1] << "\n";
    return 2;
  }
  // The cases are read whole first: a case that raises answers its remaining asks with the message.
  std::vector<std::pair<std::string, std::vector<std::vector<std::string>>>> cases;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::vector<std::string> f = Fields(line);
    if (f[0] == "case") cases.emplace_back(f.at(1), std::vector<std::vector<std::string>>{});
    else if (f[0] != "end" && !cases.empty()) cases.back().second.push_back(std::move(f));
  }
  // Each case on each road: the lines of its asks, in order.
  const auto run = [](const std::string& Id, const std::vector<std::vector<std::string>>& Steps, bool Xls) {
    std::ostringstream out;
    int stepNo = -1;
    std::size_t k = 0;
    try {
      Case book(Xls);
      for (; k < Steps.size(); ++k) Step(book, Steps[k], Id, stepNo, out);
    } catch (const std::exception& e) {
      std::string why = e.what();
      for (char& c : why)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
      for (; k < Steps.size(); ++k) {
        if (Steps[k][0] == "calc") ++stepNo;
        if (Steps[k][0] == "ask") out << Id << '\t' << stepNo << "\tx:" << why << "\t\n";
      }
    }
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  };
  std::ostringstream out;
  for (const auto& [id, steps] : cases) {
    const std::vector<std::string> typed = run(id, steps, false), xls = run(id, steps, true);
    for (std::size_t i = 0; i < typed.size(); ++i) {
      // The .xls road's value: the third field of its line.
      std::string value = "<missing>";
      if (i < xls.size()) {
        const std::vector<std::string> f = Fields(xls[i]);
        if (f.size() > 2) value = f[2];
      }
      out << typed[i] << '\t' << value << '\n';
    }
  }
  std::cout << out.str();
  return 0;
}
