// A workbook of running totals and their summary, written as an .xlsx package without cached
// values, loaded, compiled and calculated through the spreadsheet component beside LibreOffice's
// load and calculateAll of the same file, in the same run. Sheet "Data" holds rows i = 1..R of
//   A = i, B = (7i mod 1000)/10, C = A*B, D = D(i-1)+C (a running total), E = IF(B>50,C,-C),
//   F = ROUND(E/7,2)
// (six cells a row, four of them formulas), sheet "Summary" SUM, AVERAGE, MAX, COUNTIF, SUMIF,
// SUMPRODUCT and VLOOKUP over the columns. The file comes in two forms: "full", every formula's text
// in its cell (as this project and LibreOffice write them), and "shared", each column's formulas a
// shared formula given once at its first cell (as other spreadsheet programs write them).
//
// Each turn of each side is a process of its own, meeting fresh memory as a program opening a file
// does; the engine at N and 2N cells and LibreOffice at N take turns, the same number each, and the
// median of each figure counts. Wall-clock times, the processor time beside them; the office runs on
// the cores the bench is given (run it under taskset with two cores), its start not counted.
//   load     the file read into the workbook (the engine: TXLSSpreadsheet5::LoadFromFile; the
//            office: loadComponentFromURL)
//   compile  the formulas' texts compiled to byte code (the engine's CompileFormulas; the office
//            compiles as it loads); beside it, each text compiled on its own and stored in its
//            cell, as the sheet compilation did before it compiled a formula repeated down a
//            column once
//   first    the first calculation of every formula (the handler's Calculate; calculateAll)
//   repeat   a calculation of the calculated workbook (the median of the repeats)
// with the peak resident memory of each side (the office's beside its size before the load). The
// floors: the same arithmetic as a plain loop over doubles (calculation), and reading the file and
// inflating every part with one scan (load). Every side's summary values must equal the floor's.
//
//   bench_formula_workbook [CELLS...] [--runs K] [--repeats K] [--form full|shared|both] [--no-peers]
//   bench_formula_workbook --write FILE CELLS [shared]   the workbook only (for a profiler)
//   bench_formula_workbook --engine FILE REPEATS         one turn of the engine, one result line
// CELLS default to 10000 100000 1000000; K runs to 3, repeats to 5.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/floors.h"
#include "bench/peer_process.h"
#include "bench/spreadsheet_bench.h"
#include "bench/targets.h"
#include "core/command_line.h"
#include "core/strings.h"
#include "core/unicode.h"
#include "formula/formula_handler.h"
#include "io/stream.h"
#include "io/zip_archive.h"
#include "ooxml/xlsx/xlsx_reader.h"
#include "workbook/cell_store.h"
#include "workbook/manager.h"
#include "workbook/spreadsheet_component.h"
#include "workbook/worksheet_data.h"

namespace {

namespace fs = std::filesystem;
namespace wb = workbook;
using bench::Clock;
using bench::Median;
using bench::Ms;

constexpr int kSummary = 7;  // the summary's formulas, in A1:A7 of its sheet

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

int RowsFor(long Cells) { return static_cast<int>(std::max(2L, Cells / 6)); }

// B of row I (1-based) as the file writes it: a decimal with one place.
std::string BText(int I) {
  const int k = static_cast<int>((7LL * I) % 1000);
  return std::to_string(k / 10) + "." + std::to_string(k % 10);
}

std::string Summary(int Rows, int K) {
  const std::string r = std::to_string(Rows);
  switch (K) {
    case 0: return "SUM(Data!C1:C" + r + ")";
    case 1: return "AVERAGE(Data!D1:D" + r + ")";
    case 2: return "MAX(Data!E1:E" + r + ")";
    case 3: return "COUNTIF(Data!B1:B" + r + ",\"&gt;50\")";
    case 4: return "SUMIF(Data!B1:B" + r + ",\"&gt;50\",Data!C1:C" + r + ")";
    case 5: return "SUMPRODUCT(Data!A1:A" + r + ",Data!F1:F" + r + ")";
    default: return "VLOOKUP(" + std::to_string(Rows / 2) + ",Data!A1:F" + r + ",6,FALSE)";
  }
}

std::string DataSheet(int Rows, bool Shared) {
  std::string x;
  x.reserve(static_cast<std::size_t>(Rows) * (Shared ? 190 : 150));
  x += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
       "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  const std::string last = std::to_string(Rows);
  for (int i = 1; i <= Rows; ++i) {
    const std::string n = std::to_string(i), p = std::to_string(i - 1);
    x += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"B" + n + "\"><v>" + BText(i) + "</v></c>";
    const std::string texts[4] = {"A" + n + "*B" + n, i == 1 ? "C1" : "D" + p + "+C" + n,
                                  "IF(B" + n + "&gt;50,C" + n + ",-C" + n + ")", "ROUND(E" + n + "/7,2)"};
    for (int k = 0; k < 4; ++k) {
      const char col = static_cast<char>('C' + k);
      x += "<c r=\"";
      x += col;
      x += n + "\"><f";
      // The running total's first cell stands alone; its shared formula starts a row later.
      const int first = k == 1 ? 2 : 1;
      if (!Shared || (k == 1 && i == 1)) x += ">" + texts[k] + "</f>";
      else if (i == first)
        x += std::string(" t=\"shared\" ref=\"") + col + n + ":" + col + last + "\" si=\"" + std::to_string(k) + "\">" +
             texts[k] + "</f>";
      else x += " t=\"shared\" si=\"" + std::to_string(k) + "\"/>";
      x += "</c>";
    }
    x += "</row>";
  }
  return x + "</sheetData></worksheet>";
}

std::string SummarySheet(int Rows) {
  std::string x =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  for (int k = 0; k < kSummary; ++k) {
    const std::string n = std::to_string(k + 1);
    x += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><f>" + Summary(Rows, k) + "</f></c></row>";
  }
  return x + "</sheetData></worksheet>";
}

std::vector<std::uint8_t> Package(int Rows, bool Shared) {
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  const std::string sheetType = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
  const std::vector<std::pair<std::string, std::string>> parts = {
      {"[Content_Types].xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
       "<Override PartName=\"/xl/workbook.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
       "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" +
           sheetType +
           "\"/>"
           "<Override PartName=\"/xl/worksheets/sheet2.xml\" ContentType=\"" +
           sheetType + "\"/></Types>"},
      {"_rels/.rels",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" +
           rel + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
       "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
       "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Summary\" sheetId=\"2\" "
       "r:id=\"rId2\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" +
           rel + "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + rel +
           "worksheet\" Target=\"worksheets/sheet2.xml\"/></Relationships>"},
      {"xl/worksheets/sheet1.xml", DataSheet(Rows, Shared)},
      {"xl/worksheets/sheet2.xml", SummarySheet(Rows)},
  };
  io::TMemoryStream out;
  io::TXLSZipArchive zip;
  zip.OpenWrite(out);
  for (const auto& [name, body] : parts) {
    io::TMemoryStream s(std::vector<std::uint8_t>(body.begin(), body.end()));
    zip.AddStream(core::utf8_to_utf16(name), s);
  }
  zip.Close();
  return out.Bytes();
}

void WriteFile(const fs::path& File, const std::vector<std::uint8_t>& Bytes) {
  std::ofstream f(File, std::ios::binary);
  f.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + File.string());
}

// ---------------------------------------------------------------------------------------------
// The floor: the workbook's arithmetic as a plain loop over doubles, and the summary it gives.

struct Columns {
  std::vector<double> A, B, C, D, E, F;
};

double Round2(double V) { return std::round(V * 100) / 100; }

void Summarise(const Columns& W, double* Out) {
  const std::size_t n = W.A.size();
  double sum = 0, total = 0, max = -HUGE_VAL, count = 0, sumIf = 0, product = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sum += W.C[i];
    total += W.D[i];
    max = std::max(max, W.E[i]);
    if (W.B[i] > 50) ++count, sumIf += W.C[i];
    product += W.A[i] * W.F[i];
  }
  Out[0] = sum;
  Out[1] = total / static_cast<double>(n);
  Out[2] = max;
  Out[3] = count;
  Out[4] = sumIf;
  Out[5] = product;
  Out[6] = W.F[n / 2 - 1];  // the key R/2 is in row R/2
}

double CalcFloorMs(int Rows, double* Values) {
  Columns w;
  for (auto* v : {&w.A, &w.B, &w.C, &w.D, &w.E, &w.F}) v->resize(static_cast<std::size_t>(Rows));
  std::vector<double> times;
  for (int k = 0; k < 9; ++k) {
    const auto t = Clock::now();
    for (int i = 0; i < Rows; ++i) {
      w.A[i] = i + 1;
      w.B[i] = static_cast<double>((7LL * (i + 1)) % 1000) / 10;
      w.C[i] = w.A[i] * w.B[i];
      w.D[i] = (i ? w.D[i - 1] : 0) + w.C[i];
      w.E[i] = w.B[i] > 50 ? w.C[i] : -w.C[i];
      w.F[i] = Round2(w.E[i] / 7);
    }
    Summarise(w, Values);
    times.push_back(Ms(t, Clock::now()));
  }
  return Median(times);
}

bool Same(double A, double B) { return std::fabs(A - B) <= 1e-9 * std::max(1.0, std::fabs(B)); }

// ---------------------------------------------------------------------------------------------
// The engine's turn, in a process of its own.

// Prints "load compile each first repeat load-cpu compile-cpu first-cpu repeat-cpu formulas v1..v7":
// each text compiled on its own is timed on a second load of the file.
int EngineTurn(const char* File, int Repeats) {
  wb::TXLSSpreadsheetNeighbours n;
  ooxml::RegisterXlsxNeighbours(n);
  n.CreateFormulaHandler = [](wb::TXc12Manager* M) { return formula::CreateFormulaHandler(M); };
  auto book = std::make_unique<wb::TXLSSpreadsheet5>(n);
  auto t = Clock::now();
  double c = CpuMs();
  auto lap = [&](double& Wall, double& Cpu) {
    const auto now = Clock::now();
    const double cpu = CpuMs();
    Wall = Ms(t, now);
    Cpu = cpu - c;
    t = Clock::now();
    c = CpuMs();
  };
  double load, loadCpu, compile, compileCpu, first, firstCpu;
  book->LoadFromFile(core::utf8_to_utf16(File));
  lap(load, loadCpu);
  book->CompileFormulas();
  lap(compile, compileCpu);
  wb::IXLSFormulaHandler* handler = book->GetFormulaHandler();
  handler->Calculate();
  lap(first, firstCpu);
  std::vector<double> walls, cpus;
  for (int k = 0; k < Repeats; ++k) {
    double w, u;
    handler->Calculate();
    lap(w, u);
    walls.push_back(w);
    cpus.push_back(u);
  }
  wb::TXc12Manager& m = *book->GetManager();
  std::string values;
  wb::TXLSCellMMU& summary = *m.Worksheets->GetItem(1)->Cells;
  for (int k = 0; k < kSummary; ++k) {
    wb::TMMUCellRef ref;
    const bool found = summary.FindCell(0, k, ref) && wb::TXLSCellMMU::CellType(ref) == wb::cvkFloatFormula;
    values += core::format(" %.17g", found ? wb::TXLSCellMMU::GetFormulaFloat(ref) : std::nan(""));
  }
  // The formulas of the file compiled as the sheet compilation did before it compiled a formula
  // repeated down a column once: each text compiled on its own with the handler and its byte code
  // stored in its cell (on a fresh load, whose texts are not compiled yet; the cells of a shared
  // formula hold byte code already and cost nothing here).
  long formulas = 0;
  double each = 0;
  {
    auto again = std::make_unique<wb::TXLSSpreadsheet5>(n);
    again->LoadFromFile(core::utf8_to_utf16(File));
    wb::TXc12Manager& m2 = *again->GetManager();
    wb::IXLSFormulaHandler* h = again->GetFormulaHandler();
    const auto e = Clock::now();
    for (int s = 0; s < m2.Worksheets->Count(); ++s) {
      wb::TXLSCellMMU& cells = *m2.Worksheets->GetItem(s)->Cells;
      std::vector<std::pair<int, int>> pending;
      cells.BeginIterate(0);
      while (cells.IterNext()) {
        if (cells.IterCellType() < wb::cvkFloatFormula || cells.IterCellType() > wb::cvkErrorFormula) continue;
        ++formulas;
        if (!wb::TXLSCellMMU::FormulaIsCompiled(*cells.IterCellRef()))
          pending.emplace_back(cells.IterCol(), cells.IterRow());
      }
      std::u16string text;
      std::vector<std::uint8_t> tokens;
      for (auto [col, row] : pending) {
        wb::TMMUCellRef ref;
        if (!cells.FindCell(col, row, ref)) continue;
        wb::TXLSCellMMU::GetFormulaSourceText(ref, text);
        const int len = h->EncodeFormula(text, tokens, s);
        if (len > 0) cells.ReplaceFormulaPtgs(col, row, ref, tokens.data(), len);
      }
    }
    each = Ms(e, Clock::now());
  }
  std::printf("%.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %ld%s\n", load, compile, each, first, Median(walls),
              loadCpu, compileCpu, firstCpu, Median(cpus), formulas, values.c_str());
  return 0;
}

// ---------------------------------------------------------------------------------------------
// The comparison.

struct Turn {
  bool ok = false;
  double load = 0, compile = 0, each = 0, first = 0, repeat = 0;
  double loadCpu = 0, compileCpu = 0, firstCpu = 0, repeatCpu = 0;
  long formulas = 0, peakKiB = 0, idleKiB = 0;
  double values[kSummary] = {};
};

Turn ParseEngine(const bench::Run& R) {
  Turn t;
  t.peakKiB = R.peakKiB;
  t.ok = std::sscanf(R.line.c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf %lf %ld %lf %lf %lf %lf %lf %lf %lf", &t.load,
                     &t.compile, &t.each, &t.first, &t.repeat, &t.loadCpu, &t.compileCpu, &t.firstCpu, &t.repeatCpu,
                     &t.formulas, &t.values[0], &t.values[1], &t.values[2], &t.values[3], &t.values[4], &t.values[5],
                     &t.values[6]) == 17;
  return t;
}

double JsonNumber(const std::string& Json, const char* Name) {
  const std::size_t k = Json.find(std::string("\"") + Name + "\":");
  return k == std::string::npos ? -1.0 : std::atof(Json.c_str() + k + std::strlen(Name) + 3);
}

Turn ParseOffice(const bench::Run& R) {
  Turn t;
  const std::string& j = R.line;
  t.load = JsonNumber(j, "load_ms");
  t.first = JsonNumber(j, "first_ms");
  t.repeat = JsonNumber(j, "repeat_ms");
  t.loadCpu = JsonNumber(j, "load_cpu");
  t.firstCpu = JsonNumber(j, "first_cpu");
  t.repeatCpu = JsonNumber(j, "repeat_cpu");
  t.peakKiB = static_cast<long>(JsonNumber(j, "peak_kib"));
  t.idleKiB = static_cast<long>(JsonNumber(j, "idle_kib"));
  const std::size_t v = j.find("\"values\":[");
  t.ok = t.first >= 0 && v != std::string::npos;
  if (!t.ok) return t;
  const char* p = j.c_str() + v + 10;
  for (int k = 0; k < kSummary && t.ok; ++k) {
    while (*p == ',' || *p == '"' || *p == '\'') ++p;
    char* end = nullptr;
    t.values[k] = std::strtod(p, &end);
    t.ok = end != p;
    p = end;
  }
  return t;
}

template <class F>
double MedianOf(const std::vector<Turn>& Turns, F Field) {
  std::vector<double> v;
  for (const Turn& t : Turns)
    if (t.ok) v.push_back(Field(t));
  return v.empty() ? -1 : Median(v);
}

std::string Ratio(double A, double B) { return A > 0 && B > 0 ? core::format("%.3f", A / B) : "-"; }

}  // namespace

constexpr char kUsage[] =
    R"(Usage: bench_formula_workbook [CELLS...] [--runs K] [--repeats K] [--form full|shared|both] [--no-peers]
       bench_formula_workbook --write FILE CELLS [shared]
       bench_formula_workbook --engine FILE REPEATS

Loads, compiles and calculates a workbook of running totals and their summary (.xlsx without cached
values) at CELLS (10000 100000 1000000) and twice as many, beside LibreOffice's load and calculateAll.
)";

int main(int argc, char** argv) {
  if (core::AnswerHelp(argc, argv, kUsage)) return 0;
  if (argc >= 4 && std::strcmp(argv[1], "--write") == 0) {
    WriteFile(argv[2], Package(RowsFor(std::atol(argv[3])), argc > 4 && std::strcmp(argv[4], "shared") == 0));
    return 0;
  }
  if (argc >= 4 && std::strcmp(argv[1], "--engine") == 0) return EngineTurn(argv[2], std::atoi(argv[3]));
  std::vector<long> sizes;
  int runs = 3, repeats = 5;
  bool peers = true;
  std::vector<bool> forms = {false, true};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--repeats" && i + 1 < argc) repeats = std::max(1, std::atoi(argv[++i]));
    else if (a == "--no-peers") peers = false;
    else if (a == "--form" && i + 1 < argc) {
      const std::string f = argv[++i];
      forms = f == "full" ? std::vector<bool>{false} : f == "shared" ? std::vector<bool>{true} : forms;
    } else sizes.push_back(std::max(60L, std::atol(argv[i])));
  }
  if (sizes.empty()) sizes = {10000, 100000, 1000000};
  const bool office = peers && bench::Have("command -v soffice") && bench::Have("/usr/bin/python3 -c 'import uno'");
  if (peers && !office) std::printf("LibreOffice: not installed (soffice, python3-uno), no comparison\n");
  const fs::path tmp = fs::temp_directory_path() / ("thc_formula_workbook_" + std::to_string(::getpid()));
  fs::create_directories(tmp);
  const std::string self = fs::canonical("/proc/self/exe").string();
  const std::string script = (fs::path(THC_BENCH_SOURCE_DIR) / "libreoffice_load.py").string();
  const std::vector<int> cores = bench::AllowedCores();
  std::printf(
      "wall-clock ms (processor ms in brackets), the median of %d turns each, every turn a process of its own; "
      "repeat: the median of %d calculations; cores allowed: %zu; load average at the start: %s\n",
      runs, repeats, cores.size(),
      [] {
        std::ifstream f("/proc/loadavg");
        std::string s;
        std::getline(f, s);
        return s;
      }()
          .c_str());
  bench::Targets targets;
  bool agree = true;
  for (long cells : sizes) {
    for (bool shared : forms) {
      const char* form = shared ? "shared" : "full";
      const int rows[2] = {RowsFor(cells), RowsFor(2 * cells)};
      fs::path files[2];
      for (int k = 0; k < 2; ++k) {
        files[k] = tmp / core::format("book-%d-%s.xlsx", k, form);
        WriteFile(files[k], Package(rows[k], shared));
      }
      double expected[kSummary];
      const double floorCalc = CalcFloorMs(rows[0], expected);
      std::vector<double> floorLoads;
      for (int k = 0; k < 3; ++k) floorLoads.push_back(bench::XlsxReadFloorMs(files[0].string()));
      const double floorLoad = Median(floorLoads);
      std::vector<std::string> commands = {
          bench::Quoted(self) + " --engine " + bench::Quoted(files[0]) + " " + std::to_string(repeats),
          bench::Quoted(self) + " --engine " + bench::Quoted(files[1]) + " " + std::to_string(repeats)};
      if (office)
        commands.push_back("/usr/bin/python3 " + bench::Quoted(script) + " " + bench::Quoted(files[0]) + " " +
                           std::to_string(repeats) + " 1 0 0 " + std::to_string(kSummary - 1));
      const std::vector<std::vector<bench::Run>> out = bench::InTurns(commands, runs);
      std::vector<Turn> engine[2], lo;
      for (int k = 0; k < 2; ++k)
        for (const bench::Run& r : out[static_cast<std::size_t>(k)]) engine[k].push_back(ParseEngine(r));
      if (office)
        for (const bench::Run& r : out[2]) lo.push_back(ParseOffice(r));
      auto med = [&](const std::vector<Turn>& T, double Turn::*F) {
        return MedianOf(T, [F](const Turn& t) { return t.*F; });
      };
      const std::vector<Turn>& e = engine[0];
      const long formulas = e.empty() ? 0 : e[0].formulas;
      const double load = med(e, &Turn::load), compile = med(e, &Turn::compile), each = med(e, &Turn::each),
                   first = med(e, &Turn::first), repeat = med(e, &Turn::repeat);
      const double total = MedianOf(e, [](const Turn& t) { return t.load + t.compile + t.first; });
      std::printf("\n%ld cells (%d rows, %ld formulas), %s formulas; floors: calculation %.3f ms, load %.3f ms\n",
                  cells, rows[0], formulas, form, floorCalc, floorLoad);
      std::printf(
          "  engine       load %9.1f (%9.1f)  compile %8.1f (%8.1f), each text alone %8.1f  first %8.1f (%8.1f)  "
          "repeat %8.1f (%8.1f)  peak %7.1f MB\n",
          load, med(e, &Turn::loadCpu), compile, med(e, &Turn::compileCpu), each, first, med(e, &Turn::firstCpu),
          repeat, med(e, &Turn::repeatCpu),
          MedianOf(e, [](const Turn& t) { return static_cast<double>(t.peakKiB); }) / 1024);
      std::printf(
          "  engine       compile %.3f us a formula (each text alone %.3f); first calculation %.1fx the floor, "
          "load %.1fx the floor\n",
          1e3 * compile / std::max(1L, formulas), 1e3 * each / std::max(1L, formulas),
          first / std::max(floorCalc, 1e-6), load / std::max(floorLoad, 1e-6));
      const std::vector<Turn>& e2 = engine[1];
      const double total2 = MedianOf(e2, [](const Turn& t) { return t.load + t.compile + t.first; });
      const double first2 = med(e2, &Turn::first);
      std::printf("  engine at 2N / N: load %s, compile %s, first %s, repeat %s, load + compile + first %s\n",
                  Ratio(med(e2, &Turn::load), load).c_str(), Ratio(med(e2, &Turn::compile), compile).c_str(),
                  Ratio(first2, first).c_str(), Ratio(med(e2, &Turn::repeat), repeat).c_str(),
                  Ratio(total2, total).c_str());
      for (const Turn& t : e)
        for (int k = 0; k < kSummary; ++k)
          if (!t.ok || !Same(t.values[k], expected[k])) {
            std::printf("  VALUES DIFFER: the engine's summary value %d is %.17g, the floor's %.17g\n", k + 1,
                        t.ok ? t.values[k] : NAN, expected[k]);
            agree = false;
            break;
          }
      const std::string what = core::format("%ld %s", cells, form);
      if (formulas > 0 && each > 0 && !shared)
        std::printf("  compile against each text alone %s (%s)\n", Ratio(compile, each).c_str(),
                    targets.AtMost("compile/alone " + what, compile / each, 0.5).c_str());
      if (cells >= 100000)
        std::printf("  first calculation at 2N / N %s (%s)\n", Ratio(first2, first).c_str(),
                    targets.AtMost("first 2N/N " + what, first2 / first, bench::kGrowthBound).c_str());
      if (!office) continue;
      const double oLoad = med(lo, &Turn::load), oFirst = med(lo, &Turn::first), oRepeat = med(lo, &Turn::repeat);
      std::printf(
          "  LibreOffice  load %9.1f (%9.1f)  first %8.1f (%8.1f)  repeat %8.1f (%8.1f)  peak %7.1f MB "
          "(%.1f MB before the load)\n",
          oLoad, med(lo, &Turn::loadCpu), oFirst, med(lo, &Turn::firstCpu), oRepeat, med(lo, &Turn::repeatCpu),
          MedianOf(lo, [](const Turn& t) { return static_cast<double>(t.peakKiB); }) / 1024,
          MedianOf(lo, [](const Turn& t) { return static_cast<double>(t.idleKiB); }) / 1024);
      for (const Turn& t : lo)
        for (int k = 0; k < kSummary; ++k)
          if (!t.ok || !Same(t.values[k], expected[k])) {
            std::printf("  VALUES DIFFER: LibreOffice's summary value %d is %.17g, the floor's %.17g\n", k + 1,
                        t.ok ? t.values[k] : NAN, expected[k]);
            agree = false;
            break;
          }
      const double oTotal = MedianOf(lo, [](const Turn& t) { return t.load + t.first; });
      if (oFirst <= 0) {
        targets.NoFigure("LibreOffice " + what);
        continue;
      }
      std::printf(
          "  engine / LibreOffice: first %s (%s), repeat %s (%s), load + compile + first against load + first "
          "%s (%s)\n",
          Ratio(first, oFirst).c_str(), targets.AtMost("first " + what, first / oFirst, 0.5).c_str(),
          Ratio(repeat, oRepeat).c_str(), targets.AtMost("repeat " + what, repeat / oRepeat, 0.3).c_str(),
          Ratio(total, oTotal).c_str(), targets.AtMost("total " + what, total / oTotal, 0.3).c_str());
      std::fflush(stdout);
    }
  }
  fs::remove_all(tmp);
  targets.PrintLast();
  return agree ? 0 : 1;
}
