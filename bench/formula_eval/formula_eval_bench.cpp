// Builds and recalculates five workbooks with the formula handler and with HyperFormula under node
// in the same run, at a size N and at 2N:
//   report       10 sheets of 3.2 N rows x 2 numeric columns under a text header, six formulas each
//                ("label"&ROUND(AVERAGE(..),2), MIN, MAX over the columns), as the console writes them
//   independent  10 N formulas =A(i)*2+1
//   chain        10 N formulas B(i)=B(i-1)+A(i)
//   fan-in       N running totals =SUM($A$1:A(i)) and N/10 sliding windows =SUM(B(j):B(j+999)) over
//                those totals
//   lookups      N exact =VLOOKUP(C(j),$A$1:$B$N,2,0) into an N-row table of unique keys
// and five workbooks of one formula over two columns A and B of 10 N numbers in [0, 1) (ranges and
// array operators):
//   sumproduct   =SUMPRODUCT(A1:A(10N),B1:B(10N))
//   sp-cond      =SUMPRODUCT((A1:A(10N)>0.5)*B1:B(10N))
//   sp-2cond     =SUMPRODUCT((A1:A(10N)>0.5)*(B1:B(10N)<0.5)*B1:B(10N))
//   sum-if       {=SUM(IF(A1:A(10N)>0.5,B1:B(10N)))}, an array formula
//   countifs     =COUNTIFS(A:A,">0.5",B:B,"<0.5") over whole columns
// each beside its floor: the same arithmetic as a plain loop over the same doubles in two arrays.
// Each side does the same work twice, timed apart:
//   build        the cells put in, the formulas compiled and everything calculated once (the
//                engine: cell store writes, byte code, the handler's Calculate; HyperFormula:
//                buildFromSheets)
//   change       one input cell changed and the workbook's values brought up to date (the engine:
//                the cell written and Calculate again, which recalculates every formula;
//                HyperFormula: setCellContents, which recalculates what depends on the cell)
// Both sides print the value of one cell after each step, which must agree. Every run is a fresh
// workbook on each side; the engine and HyperFormula at N and 2N take turns, 5 runs each, and the
// median of each counts. Times are processor time of the process (the machine may be busy with
// other work). With --libreoffice, LibreOffice Calc (headless, python3-uno) also recalculates each
// workbook in full (the median of 9 calculateAll) beside the engine's full Calculate of a built
// workbook (the median of 9 after the first build), in the same run: as many calculations each.
//
//   bench_formula_eval [N] [--libreoffice] [--only NAME] [--no-peers]   (N defaults to 10000)
// --only runs one workbook, --no-peers the engine alone (for a profiler).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/spreadsheet_bench.h"
#include "core/command_line.h"
#include "core/strings.h"
#include "bench/targets.h"
#include "formula/formula_handler.h"
#include "formula/tests/fake_workbook.h"

namespace {

namespace fs = std::filesystem;
using bench::Median;

// Processor time of this process in milliseconds: the machine may be busy with other work, which
// the wall clock would count.
double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Cell {
  int Row = 0, Col = 0;
  bool IsText = false;  // Text holds a text, or a formula when it starts with '='
  double Number = 0;
  std::string Text;
};

struct Book {
  std::string Name;
  std::vector<std::vector<Cell>> Sheets;
  int AskSheet = 0, AskRow = 0, AskCol = 0;  // the cell whose value both engines print
  int Formulas = 0;
  // The input changed after the build, and its new value.
  int InputSheet = 0, InputRow = 0, InputCol = 0;
  double InputValue = 0;
  // For the range workbooks: what their formula computes, as a plain loop over columns A and B.
  double (*Floor)(const std::vector<double>& A, const std::vector<double>& B) = nullptr;
  std::vector<double> A = {}, B = {};
};

void Num(std::vector<Cell>& S, int Row, int Col, double V) { S.push_back({Row, Col, false, V, {}}); }
void Txt(std::vector<Cell>& S, int Row, int Col, std::string T) { S.push_back({Row, Col, true, 0, std::move(T)}); }

std::string A1(int Col, int Row, bool Abs = false) {
  std::string c;
  for (int n = Col + 1; n > 0; n = (n - 1) / 26) c.insert(c.begin(), static_cast<char>('A' + (n - 1) % 26));
  return Abs ? "$" + c + "$" + std::to_string(Row + 1) : c + std::to_string(Row + 1);
}

Book Report(int N) {
  Book b{"report", {}, 0, 0, 0, 0};
  const int rows = N * 16 / 5, header = 27;
  for (int s = 0; s < 10; ++s) {
    std::vector<Cell> cells;
    Txt(cells, header, 1, "Temperature");
    Txt(cells, header, 2, "Humidity");
    for (int i = 0; i < rows; ++i) {
      Num(cells, header + 1 + i, 1, 20 + (i * 7 + s) % 150 / 10.0);
      Num(cells, header + 1 + i, 2, 40 + (i * 13 + s) % 400 / 10.0);
    }
    const int last = header + rows;
    for (int c = 1; c <= 2; ++c) {
      const std::string range = A1(c, header) + ":" + A1(c, last);
      const int row = (c - 1) * 3;
      Txt(cells, row, 4, "=\"    average:\"&ROUND(AVERAGE(" + range + "),2)");
      Txt(cells, row + 1, 4, "=\"    minimum:\"&MIN(" + range + ")");
      Txt(cells, row + 2, 4, "=\"    maximum:\"&MAX(" + range + ")");
      b.Formulas += 3;
    }
    b.Sheets.push_back(std::move(cells));
  }
  // The humidity maximum of the last sheet, which the change raises (an average of 32 N readings
  // would not show it in two decimals).
  b.AskSheet = 9;
  b.AskRow = 5;
  b.AskCol = 4;
  // A humidity reading of that sheet, above every other.
  b.InputSheet = 9;
  b.InputRow = header + 1;
  b.InputCol = 2;
  b.InputValue = 99.5;
  return b;
}

Book Independent(int N) {
  Book b{"independent", {{}}, 0, 10 * N - 1, 1, 10 * N, 0, 10 * N - 1, 0, 1000};
  for (int i = 0; i < 10 * N; ++i) {
    Num(b.Sheets[0], i, 0, (i + 1) % 97);
    Txt(b.Sheets[0], i, 1, "=" + A1(0, i) + "*2+1");
  }
  return b;
}

Book Chain(int N) {
  Book b{"chain", {{}}, 0, 10 * N - 1, 1, 10 * N, 0, 0, 0, 1000};
  for (int i = 0; i < 10 * N; ++i) {
    Num(b.Sheets[0], i, 0, (i + 1) % 97);
    Txt(b.Sheets[0], i, 1, i == 0 ? "=A1" : "=" + A1(1, i - 1) + "+" + A1(0, i));
  }
  return b;
}

Book FanIn(int N) {
  Book b{"fan-in", {{}}, 0, N / 10 - 1, 2, N + N / 10, 0, 0, 0, 1000};
  for (int i = 0; i < N; ++i) {
    Num(b.Sheets[0], i, 0, (i % 97) * 0.1);
    Txt(b.Sheets[0], i, 1, "=SUM($A$1:" + A1(0, i) + ")");
  }
  for (int j = 0; j < N / 10; ++j)
    Txt(b.Sheets[0], j, 2, "=SUM(" + A1(1, j) + ":" + A1(1, std::min(N - 1, j + 999)) + ")");
  return b;
}

Book Lookups(int N) {
  // The asked lookup's key becomes 1.
  Book b{"lookups", {{}}, 0, N - 1, 3, N, 0, N - 1, 2, 1};
  const std::string table = "$A$1:" + A1(1, N - 1, true);
  for (int i = 0; i < N; ++i) {
    const long long key = (static_cast<long long>(i) * 7919) % N + 1;  // a permutation of 1..N
    Num(b.Sheets[0], i, 0, static_cast<double>(key));
    Num(b.Sheets[0], i, 1, static_cast<double>(key * 2 + 1));
    Num(b.Sheets[0], i, 2, static_cast<double>((static_cast<long long>(i) * 31) % N + 1));
    Txt(b.Sheets[0], i, 3, "=VLOOKUP(" + A1(2, i) + "," + table + ",2,0)");
  }
  return b;
}

// Two columns of 10 N numbers in [0, 1) and one formula in D1 ("{=...}" an array formula over its
// cell); the change rewrites A2.
Book Ranges(const char* Name, int N, const std::string& Formula,
            double (*Floor)(const std::vector<double>&, const std::vector<double>&)) {
  Book b{Name, {{}}, 0, 0, 3, 1, 0, 1, 0, 0.75};
  b.Floor = Floor;
  std::uint32_t state = 12345;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / 16777216.0;
  };
  for (int i = 0; i < 10 * N; ++i) {
    b.A.push_back(next());
    b.B.push_back(next());
    Num(b.Sheets[0], i, 0, b.A.back());
    Num(b.Sheets[0], i, 1, b.B.back());
  }
  const std::string last = std::to_string(10 * N);
  std::string f = Formula;
  for (std::size_t k; (k = f.find("#")) != std::string::npos;) f.replace(k, 1, last);
  Txt(b.Sheets[0], 0, 3, f);
  return b;
}

Book SumProduct(int N) {
  return Ranges("sumproduct", N, "=SUMPRODUCT(A1:A#,B1:B#)", [](const auto& A, const auto& B) {
    long double s = 0;
    for (std::size_t i = 0; i < A.size(); ++i) s += A[i] * B[i];
    return static_cast<double>(s);
  });
}
Book SumProductCondition(int N) {
  return Ranges("sp-cond", N, "=SUMPRODUCT((A1:A#>0.5)*B1:B#)", [](const auto& A, const auto& B) {
    long double s = 0;
    for (std::size_t i = 0; i < A.size(); ++i) s += (A[i] > 0.5) * B[i];
    return static_cast<double>(s);
  });
}
Book SumProductTwoConditions(int N) {
  return Ranges("sp-2cond", N, "=SUMPRODUCT((A1:A#>0.5)*(B1:B#<0.5)*B1:B#)", [](const auto& A, const auto& B) {
    long double s = 0;
    for (std::size_t i = 0; i < A.size(); ++i) s += (A[i] > 0.5) * (B[i] < 0.5) * B[i];
    return static_cast<double>(s);
  });
}
Book SumIf(int N) {
  return Ranges("sum-if", N, "{=SUM(IF(A1:A#>0.5,B1:B#))}", [](const auto& A, const auto& B) {
    double s = 0;
    for (std::size_t i = 0; i < A.size(); ++i)
      if (A[i] > 0.5) s += B[i];
    return s;
  });
}
Book CountIfs(int N) {
  return Ranges("countifs", N, "=COUNTIFS(A:A,\">0.5\",B:B,\"<0.5\")", [](const auto& A, const auto& B) {
    double n = 0;
    for (std::size_t i = 0; i < A.size(); ++i) n += A[i] > 0.5 && B[i] < 0.5;
    return n;
  });
}

// The floor's time: the loop over the book's two columns, the median of 9 (the result is kept so
// that the loop is not optimised away).
double FloorMs(const Book& B, double& Result) {
  std::vector<double> times;
  for (int k = 0; k < 9; ++k) {
    const double t = CpuMs();
    Result = B.Floor(B.A, B.B);
    times.push_back(CpuMs() - t);
  }
  return Median(times);
}

std::u16string Wide(const std::string& S) { return std::u16string(S.begin(), S.end()); }

std::string ValueText(workbook::TXLSCellMMU& Cells, int Col, int Row) {
  workbook::TMMUCellRef ref;
  if (!Cells.FindCell(Col, Row, ref)) return "(none)";
  switch (workbook::TXLSCellMMU::CellType(ref)) {
    case workbook::cvkFloatFormula: {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.15g", workbook::TXLSCellMMU::GetFormulaFloat(ref));
      return buf;
    }
    case workbook::cvkStringFormula: {
      std::u16string t;
      workbook::TXLSCellMMU::GetFormulaString(ref, t);
      return std::string(t.begin(), t.end());
    }
    case workbook::cvkErrorFormula: return "error " + std::to_string(workbook::TXLSCellMMU::GetFormulaError(ref));
    default: return "(other)";
  }
}

// A workbook built in the engine: values written, formulas compiled to byte code, everything
// calculated once.
struct Built {
  explicit Built(const Book& B) : wb(static_cast<int>(B.Sheets.size())), handler(&wb) {
    std::vector<std::uint8_t> tokens;
    for (std::size_t s = 0; s < B.Sheets.size(); ++s) {
      workbook::TXLSCellMMU& cells = wb.Sheet(static_cast<int>(s));
      for (const Cell& c : B.Sheets[s]) {
        if (!c.IsText) {
          cells.WriteFloat(c.Col, c.Row, 0, c.Number);
        } else if (c.Text[0] == '=' || c.Text.rfind("{=", 0) == 0) {
          const bool array = c.Text[0] == '{';
          const std::string text = array ? c.Text.substr(2, c.Text.size() - 3) : c.Text.substr(1);
          if (handler.EncodeCellFormula(Wide(text), tokens, static_cast<int>(s), c.Col, c.Row, true) <= 0) {
            std::fprintf(stderr, "cannot compile %s\n", c.Text.c_str());
            std::exit(1);
          }
          if (!array) {
            cells.WriteFormulaPtgs(c.Col, c.Row, 0, tokens.data(), static_cast<int>(tokens.size()), 0);
            continue;
          }
          // An array formula over its one cell.
          workbook::TXLSFormulaHelper& f = cells.FormulaHelper();
          f.Clear();
          f.Col = c.Col;
          f.Row = c.Row;
          f.Style = 0;
          f.SetPtgsCopy(tokens.data(), static_cast<int>(tokens.size()));
          f.SetArea(c.Col, c.Row, c.Col, c.Row);
          f.SetResultFloat(0);
          cells.WriteFormula();
        } else {
          cells.WriteString(c.Col, c.Row, 0, Wide(c.Text));
        }
      }
    }
    handler.Calculate();
  }
  formula::testing::FakeWorkbook wb;
  formula::TXLSFormulaHandler handler;
};

// One run of the engine on a book: the processor time of each step and the asked cell's value
// after the build and after the change.
struct EngineRun {
  double buildMs = 0, changeMs = 0;
  std::vector<double> recalcMs;
  std::string built, changed;
};

EngineRun RunEngine(const Book& B) {
  EngineRun r;
  double t = CpuMs();
  Built built(B);
  r.buildMs = CpuMs() - t;
  r.built = ValueText(built.wb.Sheet(B.AskSheet), B.AskCol, B.AskRow);
  // Full recalculations of the built workbook: what LibreOffice's calculateAll does.
  for (int k = 0; k < 9; ++k) {
    t = CpuMs();
    built.handler.Calculate();
    r.recalcMs.push_back(CpuMs() - t);
  }
  t = CpuMs();
  built.wb.Sheet(B.InputSheet).WriteFloat(B.InputCol, B.InputRow, 0, B.InputValue);
  built.handler.Calculate();
  r.changeMs = CpuMs() - t;
  r.changed = ValueText(built.wb.Sheet(B.AskSheet), B.AskCol, B.AskRow);
  return r;
}

std::string JsonString(const std::string& S) {
  std::string o = "\"";
  for (char c : S) {
    if (c == '"' || c == '\\') o += '\\';
    o += c;
  }
  return o + "\"";
}

// The workbook as the peers' scripts read it: {"sheets": [{"name", "cells": [[row, col, v]]}],
// "array_arithmetic": whether operators take ranges element by element, "ask": [sheet, row, col],
// "change": [sheet, row, col, value]}.
void WriteJson(const Book& B, const fs::path& File) {
  std::ofstream f(File);
  f << "{\"sheets\":[";
  for (std::size_t s = 0; s < B.Sheets.size(); ++s) {
    f << (s ? "," : "") << "{\"name\":\"Sheet" << s + 1 << "\",\"cells\":[";
    bool first = true;
    for (const Cell& c : B.Sheets[s]) {
      f << (first ? "" : ",") << "[" << c.Row << "," << c.Col << ",";
      if (c.IsText) f << JsonString(c.Text);
      else f << core::format("%.17g", c.Number);  // every digit: the peers read the same numbers
      f << "]";
      first = false;
    }
    f << "]}";
  }
  // Array arithmetic on ranges ((A1:A9>0.5)*B1:B9 inside SUMPRODUCT) for the peer that asks for it.
  f << "],\"array_arithmetic\":" << (B.Floor ? "true" : "false");
  f << ",\"ask\":[" << B.AskSheet << "," << B.AskRow << "," << B.AskCol << "],\"change\":[" << B.InputSheet << ","
    << B.InputRow << "," << B.InputCol << "," << B.InputValue << "]}";
}

std::string RunCommand(const std::string& Cmd) {
  FILE* p = popen(Cmd.c_str(), "r");
  if (!p) return {};
  std::string out;
  char buf[4096];
  std::size_t got;
  while ((got = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, got);
  pclose(p);
  return out;
}

double Field(const std::string& Json, const char* Name) {
  const std::size_t k = Json.find(std::string("\"") + Name + "\":");
  return k == std::string::npos ? -1.0 : std::atof(Json.c_str() + k + std::string(Name).size() + 3);
}

std::string TextField(const std::string& Json, const char* Name) {
  const std::size_t k = Json.find(std::string("\"") + Name + "\":");
  if (k == std::string::npos) return "?";
  std::size_t b = k + std::string(Name).size() + 3, e = b;
  if (Json[b] == '"') {
    e = Json.find('"', b + 1);
    return Json.substr(b + 1, e - b - 1);
  }
  while (e < Json.size() && Json[e] != ',' && Json[e] != '}') ++e;
  return Json.substr(b, e - b);
}

// Two printed values agree when they are the same text or numbers within rounding.
bool SameValue(const std::string& A, const std::string& B) {
  if (A == B) return true;
  char* ea = nullptr;
  char* eb = nullptr;
  const double a = std::strtod(A.c_str(), &ea), b = std::strtod(B.c_str(), &eb);
  return ea != A.c_str() && eb != B.c_str() && *ea == '\0' && *eb == '\0' &&
         std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
}

}  // namespace

constexpr char kUsage[] = R"(Usage: bench_formula_eval [N] [--libreoffice] [--no-peers] [--no-hf] [--only WORKBOOK]

Recalculates ten workbooks at N (10000) and 2N next to HyperFormula and LibreOffice.
)";

int main(int argc, char** argv) {
  if (core::AnswerHelp(argc, argv, kUsage)) return 0;
  int n = 10000;
  bool liveLibreOffice = false, peers = true, withHf = true;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--libreoffice") liveLibreOffice = true;
    else if (a == "--no-peers") peers = false;
    else if (a == "--no-hf") withHf = false;
    else if (a == "--only" && i + 1 < argc) only = argv[++i];
    else n = std::max(100, std::atoi(argv[i]));
  }
  constexpr int kRuns = 5;
  const fs::path hfDir = fs::path(THC_FORMULA_SOURCE_DIR) / "tests" / "hyperformula";
  const fs::path benchDir = fs::path(THC_BENCH_SOURCE_DIR);
  const bool hf = peers && withHf && fs::exists(hfDir / "node_modules" / "hyperformula") &&
                  std::system("command -v node > /dev/null 2>&1") == 0;
  const fs::path tmp = fs::temp_directory_path() / ("thc_formula_bench_" + std::to_string(::getpid()));
  fs::create_directories(tmp);
  if (peers && withHf && !hf) std::printf("HyperFormula: not installed, no comparison\n");
  std::printf(
      "processor time in ms, the median of %d runs (the engine and HyperFormula at N and 2N taking turns, "
      "a fresh workbook each run); ratio: engine / HyperFormula, below 1 the engine is faster\n",
      kRuns);
  std::printf("%-12s %7s %9s | %-30s | %-30s%s\n", "", "", "", "build (put in, compile, calculate)",
              "change one input, recalculate", liveLibreOffice ? " | full recalculation" : "");
  std::printf("%-12s %7s %9s | %9s %9s %9s | %9s %9s %9s%s\n", "workbook", "N", "formulas", "engine", "HF", "ratio",
              "engine", "HF", "ratio", liveLibreOffice ? " |    engine LibreOffice    ratio" : "");

  using Maker = Book (*)(int);
  const std::pair<const char*, Maker> books[] = {{"report", Report},
                                                 {"independent", Independent},
                                                 {"chain", Chain},
                                                 {"fan-in", FanIn},
                                                 {"lookups", Lookups},
                                                 {"sumproduct", SumProduct},
                                                 {"sp-cond", SumProductCondition},
                                                 {"sp-2cond", SumProductTwoConditions},
                                                 {"sum-if", SumIf},
                                                 {"countifs", CountIfs}};
  bool agree = true;
  for (const auto& [name, make] : books) {
    if (!only.empty() && only != name) continue;
    const Book sized[2] = {make(n), make(2 * n)};
    const fs::path json[2] = {tmp / "book-n.json", tmp / "book-2n.json"};
    if (hf || liveLibreOffice)
      for (int k = 0; k < 2; ++k) WriteJson(sized[k], json[k]);
    std::vector<double> build[2], recalc[2], change[2], hfBuild[2], hfChange[2];
    std::string values[2][2], hfValues[2][2] = {{"-", "-"}, {"-", "-"}};
    for (int r = 0; r < kRuns; ++r) {
      for (int k = 0; k < 2; ++k) {
        const EngineRun e = RunEngine(sized[k]);
        build[k].push_back(e.buildMs);
        if (r == 0) recalc[k] = e.recalcMs;
        change[k].push_back(e.changeMs);
        values[k][0] = e.built;
        values[k][1] = e.changed;
      }
      if (!hf) continue;
      for (int k = 0; k < 2; ++k) {
        const std::string out = RunCommand("node " + (hfDir / "bench_oracle.js").string() + " " + json[k].string());
        hfBuild[k].push_back(Field(out, "build_ms"));
        hfChange[k].push_back(Field(out, "change_ms"));
        hfValues[k][0] = TextField(out, "built");
        hfValues[k][1] = TextField(out, "changed");
      }
    }
    for (int k = 0; k < 2; ++k) {
      const int size = k == 0 ? n : 2 * n;
      const double eb = Median(build[k]), ec = Median(change[k]);
      const double hb = hf ? Median(hfBuild[k]) : -1, hc = hf ? Median(hfChange[k]) : -1;
      auto Ratio = [](double E, double P) {
        char buf[32] = "-";
        if (E > 0 && P > 0) std::snprintf(buf, sizeof buf, "%.3f", E / P);
        return std::string(buf);
      };
      std::string lo;
      if (liveLibreOffice && peers) {
        const std::string out =
            RunCommand("/usr/bin/python3 " + (benchDir / "libreoffice_bench.py").string() + " " + json[k].string());
        const double loMs = Field(out, "calc_ms"), er = Median(recalc[k]);
        lo = core::format(" | %9.1f %11.1f %8s", er, loMs, Ratio(er, loMs).c_str());
        if (!SameValue(values[k][1], TextField(out, "last")) && !SameValue(values[k][0], TextField(out, "last"))) {
          lo += "  (LibreOffice's value differs: " + TextField(out, "last") + ")";
          agree = false;
        }
      }
      std::printf("%-12s %7d %9d | %9.1f %9.1f %9s | %9.1f %9.1f %9s%s   (values: engine %s then %s, HF %s then %s)\n",
                  name, size, sized[k].Formulas, eb, hb, Ratio(eb, hb).c_str(), ec, hc, Ratio(ec, hc).c_str(),
                  lo.c_str(), values[k][0].c_str(), values[k][1].c_str(), hfValues[k][0].c_str(),
                  hfValues[k][1].c_str());
      if (hf && (!SameValue(values[k][0], hfValues[k][0]) || !SameValue(values[k][1], hfValues[k][1]))) {
        std::printf("%-12s VALUES DIFFER between the engine and HyperFormula\n", name);
        agree = false;
      }
      std::fflush(stdout);
    }
    std::printf("%-12s engine time at 2N / at N: build %.2f, change %.2f, full recalculation %.2f\n", name,
                Median(build[1]) / Median(build[0]), Median(change[1]) / Median(change[0]),
                Median(recalc[1]) / Median(recalc[0]));
    if (sized[0].Floor) {
      // The floor beside the engine's full recalculation, which must give the floor's value.
      for (int k = 0; k < 2; ++k) {
        double result = 0;
        const double floorMs = FloorMs(sized[k], result);
        char value[40];
        std::snprintf(value, sizeof value, "%.15g", result);
        std::printf(
            "%-12s %7d floor (a plain loop over the doubles) %9.3f ms, engine's full recalculation %9.3f ms, "
            "%.0fx the floor; floor's value %s\n",
            name, k == 0 ? n : 2 * n, floorMs, Median(recalc[k]), Median(recalc[k]) / std::max(floorMs, 1e-6), value);
        if (!SameValue(values[k][0], value)) {
          std::printf("%-12s VALUES DIFFER between the engine (%s) and its floor\n", name, values[k][0].c_str());
          agree = false;
        }
      }
    }
  }
  fs::remove_all(tmp);
  bench::Targets().PrintLast("figures only: no target is set for this bench");
  return agree ? 0 : 1;
}
