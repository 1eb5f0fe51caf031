// Recalculates N exact lookups down whole columns of a table of R rows by 6 columns (R defaults to
// 3,000, N to 2,000), at N and at 2N formulas, with the table in two places:
//   external  the copy of another workbook's sheet that an .xlsx link keeps (the workbook model's
//             cached cells): =VLOOKUP(A(i),[1]Sheet1!$A:$F,3,FALSE)
//   own sheet the same cells on the formulas' own sheet, in columns H:M: =VLOOKUP(A(i),$H:$M,3,FALSE)
// Each workbook is built and calculated once; then its full recalculation (every formula again) is
// timed K times (5), in processor time of the process (the machine may be busy with other work),
// N and 2N taking turns, and the medians count. Every lookup's value is checked against the table.
//
//   bench_external_areas [--rows R] [--formulas N] [--runs K]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bench/spreadsheet_bench.h"
#include "bench/targets.h"
#include "core/command_line.h"
#include "core/strings.h"
#include "core/unicode.h"
#include "formula/formula_handler.h"
#include "workbook/external_links.h"
#include "workbook/manager.h"
#include "workbook/spreadsheet_component.h"
#include "workbook/worksheet_api.h"

namespace {

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Row r of the table: key 2r + 1, then r + 0.5, the text "item r", r * 3, r % 7, 1.
double Key(int R) { return 2.0 * R + 1; }
double Third(int R) { return R + 0.5; }

// The key looked up by formula i: every row of the table is met, in a scattered order.
int RowOf(int I, int Rows) { return static_cast<int>((static_cast<long long>(I) * 7919) % Rows); }

class TBook {
public:
  TBook(bool External, int Rows, int Formulas) : xls_(Neighbours()), formulas_(Formulas), rows_(Rows) {
    workbook::TXLSWorksheet& s = *xls_.GetItem(0);
    if (External) {
      workbook::TXc12XExternalBook& book = xls_.GetManager()->XLinks->Add()->ExternalBook;
      book.Target = u"table.xlsx";
      book.SheetNames = {u"Sheet1"};
      workbook::TXc12XSheetData* sheet = book.SheetDataSet.Add();
      for (int r = 0; r < Rows; ++r) {
        workbook::TXc12XRow* row = sheet->Add();
        row->Row = r;
        for (int c = 0; c < 6; ++c) {
          workbook::TXc12XCell* cell = row->Add();
          cell->Col = c;
          cell->Row = r;
          if (c == 2) cell->SetAsString(u"item " + core::utf8_to_utf16(std::to_string(r)));
          else cell->SetAsFloat(Value(c, r));
        }
      }
    } else {
      for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < 6; ++c) {
          if (c == 2) s.SetAsString(7 + c, r, u"item " + core::utf8_to_utf16(std::to_string(r)));
          else s.SetAsFloat(7 + c, r, Value(c, r));
        }
    }
    const std::u16string table = External ? u"[1]Sheet1!$A:$F" : u"$H:$M";
    for (int i = 0; i < Formulas; ++i) {
      s.SetAsFloat(0, i, Key(RowOf(i, Rows)));
      s.SetAsFormula(1, i, u"VLOOKUP(A" + core::utf8_to_utf16(std::to_string(i + 1)) + u"," + table + u",2,FALSE)");
    }
    Calculate();
  }

  void Calculate() { static_cast<formula::TXLSFormulaHandler*>(xls_.OwnFormulaHandler())->Calculate(); }

  // Whether every lookup found its row.
  bool Agrees() {
    workbook::TXLSWorksheet& s = *xls_.GetItem(0);
    for (int i = 0; i < formulas_; ++i) {
      workbook::TMMUCellRef ref;
      if (!s.GetCells()->FindCell(1, i, ref) || workbook::TXLSCellMMU::CellType(ref) != workbook::cvkFloatFormula ||
          workbook::TXLSCellMMU::GetFormulaFloat(ref) != Third(RowOf(i, rows_)))
        return false;
    }
    return true;
  }

private:
  static workbook::TXLSSpreadsheetNeighbours Neighbours() {
    workbook::TXLSSpreadsheetNeighbours n;
    n.CreateFormulaHandler = [](workbook::TXc12Manager* M) { return formula::CreateFormulaHandler(M); };
    return n;
  }
  static double Value(int C, int R) {
    switch (C) {
      case 0: return Key(R);
      case 1: return Third(R);
      case 3: return R * 3.0;
      case 4: return R % 7;
      default: return 1;
    }
  }
  workbook::TXLSSpreadsheet5 xls_;
  int formulas_, rows_;
};

struct Figures {
  bool ok = true;
  std::vector<double> ms[2];  // at N and at 2N
};

// Recalculates the books at N and 2N formulas in turns, Runs times each.
Figures Measure(bool External, int Rows, int Formulas, int Runs) {
  Figures f;
  TBook n(External, Rows, Formulas), n2(External, Rows, 2 * Formulas);
  f.ok = n.Agrees() && n2.Agrees();
  for (int k = 0; k < Runs && f.ok; ++k)
    for (int j = 0; j < 2; ++j) {
      TBook& b = (j == (k % 2)) ? n : n2;  // the first in one turn, the second in the next
      const double t = CpuMs();
      b.Calculate();
      f.ms[&b == &n ? 0 : 1].push_back(CpuMs() - t);
    }
  f.ok = f.ok && n.Agrees() && n2.Agrees();
  return f;
}

int IntArg(const char* S) { return std::max(1, std::atoi(S)); }

}  // namespace

constexpr char kUsage[] = R"(Usage: bench_external_areas [--rows R] [--formulas N] [--runs K]

Recalculates N (2000) and 2N exact lookups down whole columns of a table of R (3000) rows kept as
another workbook's copy, and over the same table on the formulas' own sheet, K (5) times each,
and prints the medians of the processor times and the time at 2N against the time at N.
)";

int main(int argc, char** argv) {
  if (core::AnswerHelp(argc, argv, kUsage)) return 0;
  int rows = 3000, formulas = 2000, runs = 5;
  for (int i = 1; i < argc; i += 2) {
    if (i + 1 < argc && std::strcmp(argv[i], "--rows") == 0) rows = IntArg(argv[i + 1]);
    else if (i + 1 < argc && std::strcmp(argv[i], "--formulas") == 0) formulas = IntArg(argv[i + 1]);
    else if (i + 1 < argc && std::strcmp(argv[i], "--runs") == 0) runs = IntArg(argv[i + 1]);
    else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  std::printf("%d run(s) of each, N and 2N taking turns; the medians of the processor times\n", runs);
  bench::Targets targets;
  bool ok = true;
  double median[2][2] = {};
  for (int e = 0; e < 2; ++e) {
    const bool external = e == 0;
    const std::string what = core::format("%s, %d rows", external ? "external copy" : "own sheet", rows);
    const Figures f = Measure(external, rows, formulas, runs);
    if (!f.ok) {
      std::printf("%-28s no result (a lookup found another value)\n", what.c_str());
      targets.NoFigure(what);
      ok = false;
      continue;
    }
    median[e][0] = bench::Median(f.ms[0]);
    median[e][1] = bench::Median(f.ms[1]);
    const double growth = bench::MedianRatio(f.ms[1], f.ms[0]);
    std::printf("%-28s N = %d: %9.1f ms (%.3f ms a formula)   2N: %9.1f ms   2N / N: %.2f (%s)\n", what.c_str(),
                formulas, median[e][0], median[e][0] / formulas, median[e][1], growth,
                targets.AtMost(what + " 2N / N", growth, bench::kGrowthBound).c_str());
  }
  if (ok && median[1][0] > 0)
    std::printf("external copy / own sheet at N: %.2f, at 2N: %.2f\n", median[0][0] / median[1][0],
                median[0][1] / median[1][1]);
  targets.PrintLast();
  return ok ? 0 : 1;
}
