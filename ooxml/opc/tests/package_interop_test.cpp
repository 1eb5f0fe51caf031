// Packages made by other producers are opened, walked and saved again through the container and
// the file data, as the .xlsx reader and writer drive them; nothing may be lost, the project's
// checker must accept the result, and openpyxl and LibreOffice must read the same workbook from it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <fstream>
#include <regex>

#include <unistd.h>

#include "core/testing/require_tool.h"
#include "core/testing/temp_dir.h"
#include "core/testing/tool_run.h"
#include "core/unicode.h"
#include "ooxml/opc/file_data.h"
#include "ooxml/opc/tests/package_testing.h"

namespace ooxml {
namespace {

namespace fs = std::filesystem;

std::string U8(const std::u16string& s) { return core::utf16_to_utf8(s); }

std::string ReadAll(io::TStream& s) {
  std::string r(static_cast<std::size_t>(s.GetSize()), '\0');
  // An empty stream is not read at all, and the result is then the empty string.
  if (!r.empty()) s.ReadBuffer(r.data(), static_cast<std::int64_t>(r.size()));
  return r;
}

// The writer numbers relationships afresh; the parts it writes refer to the new ids.
std::string Renumber(const std::string& xml, const std::map<std::string, std::string>& ids) {
  // Matches a prefixed attribute such as r:id="rId3", with the name in group 1 and the value in
  // group 2. An attribute without a prefix, such as id or sheetId, is left alone.
  static const std::regex attr(R"re(([A-Za-z0-9_]+:id)="([^"]*)")re");
  std::string out;
  auto last = xml.cbegin();
  // All ids are replaced in one pass over the source text. With rId1 mapped to rId2 and rId2 to
  // rId1 the two simply swap, where repeated replacing would turn both into the same id.
  for (std::sregex_iterator it(xml.begin(), xml.end(), attr), end; it != end; ++it) {
    out.append(last, (*it)[0].first);
    auto m = ids.find((*it)[2].str());
    // An id that is not in the map is kept as it was.
    out += (*it)[1].str() + "=\"" + (m == ids.end() ? (*it)[2].str() : m->second) + "\"";
    last = (*it)[0].second;
  }
  out.append(last, xml.cend());
  return out;
}

// Old id -> new id of the same part (or the same external target).
std::map<std::string, std::string> IdMap(const TOPCItem& before, const TOPCItem& after,
                                         std::map<std::string, std::string> ids = {}) {
  for (int i = 0; i < before.GetCount(); ++i) {
    const TOPCItem* old = before.GetItem(i);
    // Entries supplied by the caller win. Sheets need this, since they are numbered afresh by
    // position: a third sheet stored as sheet5.xml is written as sheet3.xml, and matching by name
    // would miss it or find another sheet.
    if (ids.count(old->GetId())) continue;
    for (int k = 0; k < after.GetCount(); ++k) {
      const TOPCItem* now = after.GetItem(k);
      // An external relationship has no part in the package, so its target text is compared.
      // Internal ones are compared by resolved part name, which stays the same however the target
      // is spelled.
      bool same = old->TargetMode == kOPCExternal
                      ? now->TargetMode == kOPCExternal && now->GetTarget() == old->GetTarget()
                      : now->TargetMode == kOPCInternal && now->GetPartName() == old->GetPartName();
      // The first match is taken. An old relationship without a counterpart gets no entry, so
      // Renumber leaves its id unchanged.
      if (same) {
        ids[old->GetId()] = now->GetId();
        break;
      }
    }
  }
  return ids;
}

// One sheet held between reading and writing. The id is the relationship id from the input package
// and serves as the key for finding the sheet's old relationships later.
struct SheetRead {
  std::string id;
  bool chart = false;
  std::string bytes;
};

// Reads what the .xlsx reader reads, keeps the rest, and writes the package again.
std::string RoundTrip(const std::string& input, std::vector<std::string>& problems) {
  io::TPointerMemoryStream in(input.data(), static_cast<std::int64_t>(input.size()));
  workbook::TXc12FileData fd;
  // The same package object is used for reading and then for writing, so whatever the second half
  // needs has to be copied out before BeginWrite.
  TOPC_XLSX& p = OPCPackageOf(fd);
  fd.BeginRead(in);
  std::string workbook = ReadAll(*p.ReadWorkbook());
  // Styles and shared strings are optional, and a missing one becomes an empty string, which the
  // write below skips.
  auto readOrEmpty = [](std::unique_ptr<io::TStream> s) { return s ? ReadAll(*s) : std::string(); };
  std::string styles = readOrEmpty(p.ReadStyles());
  std::string sst = readOrEmpty(p.ReadSharedStrings());
  std::string app;
  if (TOPCItem* a = p.OpenItemByType(p.Root(), reltype::kExtendedProperties)) {
    app = ReadAll(*p.ReadItem(a));
    p.CloseItem(a);
  }
  std::vector<SheetRead> sheets;
  // Sheets are taken in the order of the workbook's relationships. That order also decides their
  // new numbers.
  for (int i = 0; i < p.WorkbookItem->GetCount(); ++i) {
    TOPCItem* item = p.WorkbookItem->GetItem(i);
    if (item->RelType != reltype::kWorksheet && item->RelType != reltype::kChartsheet) continue;
    SheetRead s{item->GetId(), p.IsChartsheet(item->GetId()), ""};
    // Ids are added in the same order as the entries of sheets, so index i means the same sheet in
    // WriteSheetParts below.
    fd.AddSheetId(core::utf8_to_utf16(s.id));
    s.bytes = ReadAll(*(s.chart ? p.ReadChartsheet(s.id) : p.ReadWorksheet(s.id)));
    // Each sheet is closed before the next one is opened.
    p.CloseSheet();
    sheets.push_back(std::move(s));
  }
  // The read tree outlives the write, which clears the package: keep what the ids are mapped from.
  fd.CollectUnreadParts();
  // Problems found while reading are collected before the write begins; those of the write are
  // added after Close.
  for (const auto& x : p.Problems) problems.push_back(U8(x));
  // A second, separate reading of the input, used only for its relationship tree. It has a stream
  // of its own and is untouched by the write.
  TOPC_XLSX shadow;
  io::TPointerMemoryStream again(input.data(), static_cast<std::int64_t>(input.size()));
  shadow.OpenRead(again, false);

  io::TMemoryStream out;
  fd.BeginWrite(out);
  auto store = [&](TOPCItem* item, const std::string& bytes) {
    io::TMemoryStream s(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    p.WriteItem(item, s);
    p.CloseItem(item);
  };
  if (!app.empty()) {
    io::TMemoryStream s(std::vector<std::uint8_t>(app.begin(), app.end()));
    p.AddAppProperties(s);
  }
  // The workbook item must exist before styles and sheets can be created, but its content is
  // stored last, because it refers to ids that are not known yet.
  TOPCItem* wb = p.CreateWorkbook();
  if (!styles.empty()) store(p.CreateStyles(), styles);
  if (!sst.empty()) store(p.CreateSharedStrings(), sst);
  std::map<std::string, std::string> sheetIds;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    // Sheet numbers start at 1 and indexes at 0: the first sheet becomes sheet1.xml and uses
    // WriteSheetParts(0).
    int n = static_cast<int>(i) + 1;
    TOPCItem* sheet = sheets[i].chart ? p.CreateChartsheet(n) : p.CreateWorksheet(n);
    sheetIds[sheets[i].id] = sheet->GetId();
    fd.WriteSheetParts(static_cast<int>(i));  // under the sheet just created
    TOPCItem* old = shadow.WorkbookItem->FindById(sheets[i].id);
    for (int k = 0; k < old->GetCount(); ++k) {
      const TOPCItem* rel = old->GetItem(k);
      // External targets, such as those of hyperlinks, are created again by hand. This comes
      // before IdMap, which can only map to relationships that already exist on the new sheet.
      if (rel->TargetMode == kOPCExternal) p.CreateExternalItem(sheet, rel->RelType, rel->GetTarget());
    }
    store(sheet, Renumber(sheets[i].bytes, IdMap(*old, *sheet)));
    // The sheet was closed as a plain item by store, so the current sheet is cleared here before
    // the next one is created.
    p.SheetItem = nullptr;
  }
  // EndWrite, with the workbook part stored once the ids of its kept parts are known.
  if (!fd.WorkbookParts.FindByRelType(reltype::kTheme)) fd.WriteDefaultTheme();
  // Adds the remaining kept parts, which gives them the new ids that the workbook's content is
  // mapped to in the next step.
  fd.WriteSavedParts();
  store(wb, Renumber(workbook, IdMap(*shadow.WorkbookItem, *wb, sheetIds)));
  p.Close();
  for (const auto& x : p.Problems) problems.push_back(U8(x));
  return std::string(out.Bytes().begin(), out.Bytes().end());
}

// Each name is the stem of a fixture, a key of trips_ and part of the scratch file names. A new
// producer needs a matching .xlsx fixture, and the LibreOffice test expects two sheets from it.
const char* const kProducers[] = {"openpyxl", "libxlsxwriter", "libreoffice", "exceljs"};

// The result for one producer. If the round trip threw, error holds the message and output stays
// empty.
struct Trip {
  std::string input, output, error;
  std::vector<std::string> problems;
};

// Every producer's package is saved again once; the tests look at the results and at the files
// written for the outside readers.
class PackageInterop : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    scratch_ = std::make_unique<core::testing::TempDir>("thc_opc_interop");
    dir_ = scratch_->path();
    for (const char* producer : kProducers) {
      Trip& t = trips_[producer];
      t.input = opc_testing::ReadFile(opc_testing::FixturePath(std::string(producer) + ".xlsx"));
      // An exception is stored and not passed on, so one producer's failure does not keep the
      // others from being tried.
      try {
        t.output = RoundTrip(t.input, t.problems);
      } catch (const std::exception& e) {
        t.error = e.what();
      }
      // The temporary stream is destroyed at the end of the statement, which closes the file
      // before any outside program opens it.
      std::ofstream(dir_ / (std::string(producer) + ".in.xlsx"), std::ios::binary) << t.input;
      std::ofstream(dir_ / (std::string(producer) + ".out.xlsx"), std::ios::binary) << t.output;
    }
  }
  static void TearDownTestSuite() { scratch_.reset(); }
  static inline std::unique_ptr<core::testing::TempDir> scratch_;
  static fs::path dir_;
  static std::map<std::string, Trip> trips_;
};
fs::path PackageInterop::dir_;
std::map<std::string, Trip> PackageInterop::trips_;

TEST_F(PackageInterop, ProducersPackagesSurviveOpenWalkAndSave) {
  for (const char* producer : kProducers) {
    SCOPED_TRACE(producer);
    const Trip& t = trips_[producer];
    const std::string& input = t.input;
    const std::string& output = t.output;
    ASSERT_FALSE(input.empty());
    // Checks the input by the same rules first, so that a fault already in the fixture is not
    // mistaken for one made by saving.
    EXPECT_EQ(opc_testing::CheckPackage(input), std::vector<std::string>{}) << "the producer's own package";
    ASSERT_EQ(t.error, "");
    EXPECT_EQ(t.problems, std::vector<std::string>{});
    EXPECT_EQ(opc_testing::CheckPackage(output), std::vector<std::string>{});
    auto before = opc_testing::ReadZip(input);
    auto after = opc_testing::ReadZip(output);
    // Part names in a package are compared without regard to case, so a part may come back with
    // different capitals and still count as kept.
    std::map<std::string, std::string> lower;
    for (const auto& [name, data] : after) lower[core::ascii_lower(name)] = name;
    for (const auto& [name, data] : before) {
      // Directory entries are not parts. The calculation chain is marked as read when the package
      // opens, so it is not among the parts carried over.
      if (name.back() == '/' || name.find("calcChain") != std::string::npos ||
          name.find("printerSettings") != std::string::npos) {
        continue;
      }
      auto it = lower.find(core::ascii_lower(name));
      ASSERT_NE(it, lower.end()) << "lost " << name;
      // These must still be present, but their bytes may differ, mostly because of the new ids.
      // The pattern "sheets/sheet" covers worksheets and chartsheets alike. All other parts must
      // match byte for byte.
      bool rewritten = name.find(".rels") != std::string::npos || name == "[Content_Types].xml" ||
                       name == "docProps/core.xml" || name == "xl/workbook.xml" ||
                       name.find("sheets/sheet") != std::string::npos;
      if (!rewritten) {
        EXPECT_EQ(after[it->second], data) << name;
      }
    }
  }
}

// openpyxl reads the same sheets, cells, comments, hyperlinks and tables from the saved packages.
TEST_F(PackageInterop, OpenpyxlReadsTheSavedPackages) {
  REQUIRE_PYTHON_MODULES("openpyxl");
  // The script flattens each workbook into one list in reading order and compares the lists of the
  // .in and .out files. Its first argument is the folder, the others are the stems.
  const char* script = R"py(
import sys, warnings, openpyxl
warnings.simplefilter('ignore')
def dump(path):
    wb = openpyxl.load_workbook(path)
    out = []
    for ws in wb.worksheets:
        out.append(('sheet', ws.title))
        for row in ws.iter_rows():
            for c in row:
                if c.value is not None: out.append((c.coordinate, c.value))
                if c.comment is not None: out.append(('comment', c.coordinate, c.comment.text))
                if c.hyperlink is not None: out.append(('link', c.coordinate, c.hyperlink.target))
        out.extend(('table', t) for t in sorted(ws.tables))
        out.append(('images', len(ws._images)))
    return out
for stem in sys.argv[2:]:
    a = dump(sys.argv[1] + '/' + stem + '.in.xlsx')
    b = dump(sys.argv[1] + '/' + stem + '.out.xlsx')
    print(stem, 'same' if a == b else 'differs: %r -> %r' % (a, b))
)py";
  std::ofstream(dir_ / "check.py") << script;
  std::string cmd = "/usr/bin/python3 " + (dir_ / "check.py").string() + " " + dir_.string();
  for (const char* p : kProducers) cmd += std::string(" ") + p;
  std::string result = core::testing::RunTool(cmd).output;
  for (const char* p : kProducers) {
    // Each producer needs its own "same" line. If the script stops early the line is missing, so
    // the test fails and shows the output.
    EXPECT_NE(result.find(std::string(p) + " same"), std::string::npos) << result;
  }
}

// LibreOffice converts every sheet of the saved packages to the same text as the producers' own.
TEST_F(PackageInterop, LibreOfficeReadsTheSavedPackages) {
  // Each input and its saved copy are converted in a single run, and the resulting text files are
  // then compared in pairs.
  REQUIRE_TOOL("soffice");
  // UTF-8 text, every sheet into a file of its own ("<file>-<sheet>.csv").
  std::string cmd = "cd " + dir_.string() +
                    " && timeout 180 soffice --headless --norestore -env:UserInstallation=file://" +
                    (dir_ / "profile").string() +
                    " --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1'"
                    " --outdir csv";
  for (const char* p : kProducers) cmd += std::string(" ") + p + ".in.xlsx " + p + ".out.xlsx";
  core::testing::RunTool(cmd);
  for (const char* p : kProducers) {
    SCOPED_TRACE(p);
    int sheets = 0;
    std::string in_prefix = std::string(p) + ".in-";
    // The converter's own result is not looked at; a missing output folder is the sign that it did
    // nothing.
    ASSERT_TRUE(fs::exists(dir_ / "csv")) << "LibreOffice converted nothing";
    for (const auto& entry : fs::directory_iterator(dir_ / "csv")) {
      std::string name = entry.path().filename().string();
      // Accepts only names that start with the prefix. For exceljs, "exceljs.in-Data.csv" is then
      // paired with "exceljs.out-Data.csv".
      if (name.rfind(in_prefix, 0) != 0) continue;
      ++sheets;
      std::string out = std::string(p) + ".out-" + name.substr(in_prefix.size());
      EXPECT_EQ(opc_testing::ReadFile(entry.path().string()), opc_testing::ReadFile((dir_ / "csv" / out).string()))
          << name;
    }
    // Guards against a loop that passes because it found nothing, or too few sheets, to compare.
    EXPECT_EQ(sheets, 2);
  }
}

}  // namespace
}  // namespace ooxml
