/*
 * Checks which reader or writer the spreadsheet component picks from the version, file name and
 * content, and what state the workbook is in before and after. Fake neighbours stand in for the
 * real readers and writers and note each call in a shared Calls object, so a test can compare the
 * whole sequence. AllNeighbours ties the fakes to that object by reference, so it is declared
 * before the component and outlives it. Components built without neighbours show how a missing
 * format is refused.
 */
#include "workbook/spreadsheet_component.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "core/unicode.h"
#include "workbook/formatting.h"
#include "workbook/streams.h"

namespace workbook {
namespace {

// What the fake neighbours were asked to do.
struct Calls {
  std::vector<std::string> log;
  std::u16string written_as;      // the workbook's file name as the .xlsx writer wrote it
  std::vector<int> tabs_written;  // the views marked tab-selected when each writer ran
};

// Counts over the views of all sheets at the moment of the call, so a writer records the state it
// would have put in the file.
int SelectedTabs(const TXc12Manager* m) {
  int n = 0;
  for (int s = 0; s < m->Worksheets->Count(); ++s)
    for (const auto& v : m->Worksheets->GetItem(s)->SheetViews) n += v->tabSelected ? 1 : 0;
  return n;
}

// A reader runs with the manager in its reading state: a read that finds it otherwise says so.
std::string Reading(const TXc12Manager* m) { return m->IsReading ? "" : " (manager not reading)"; }

// Stands in for the legacy document. It borrows the call log and the manager and owns neither.
struct FakeLegacy : IXLSLegacyDocument {
  Calls* calls;
  TXc12Manager* m;
  std::u16string file;
  FakeLegacy(Calls* c, TXc12Manager* mm, const TXLSLegacyOptions& o) : calls(c), m(mm), file(o.FileName) {}
  void SheetAdded() override { calls->log.push_back("legacy sheet added"); }
  void SheetDeleted(int) override { calls->log.push_back("legacy sheet deleted"); }
  void SheetMoved(int From, int To) override {
    calls->log.push_back("legacy sheet moved " + std::to_string(From) + " " + std::to_string(To));
  }
  // Ignores the formula's text and always encodes the integer 1: a token byte, then the value with
  // its low byte first. The return value is the number of bytes written.
  int EncodeFormula(const std::u16string&, std::uint8_t* Buffer, int, int, int, int, int& ExtraLen) override {
    Buffer[0] = 0x1E;  // an integer token
    Buffer[1] = 1;
    Buffer[2] = 0;
    ExtraLen = 0;
    return 3;
  }
  void SetFilename(const std::u16string& F) override { file = F; }
  // Adds a sheet without clearing what is there, so a count of 1 after several loads shows that
  // the component emptied the workbook first.
  void Fill() {
    TXc12DataWorksheet* s = m->Worksheets->Add(-1);
    s->Name = u"Sheet1";
  }
  void Read() override {
    calls->log.push_back("legacy read " + core::utf16_to_utf8(file) + Reading(m));
    Fill();
  }
  void ReadStream(TStream& Stream) override {
    // Logs the first four bytes, which proves the stream arrived at its beginning. The array has
    // no terminating zero, hence the explicit length.
    char head[4] = {};
    Stream.Read(head, 4);
    calls->log.push_back("legacy read stream " + std::string(head, 4) + Reading(m));
    Fill();
  }
  void Write() override {
    calls->log.push_back("legacy write " + core::utf16_to_utf8(file));
    calls->tabs_written.push_back(SelectedTabs(m));
  }
  void WriteStream(TStream&) override {
    calls->log.push_back("legacy write stream");
    calls->tabs_written.push_back(SelectedTabs(m));
  }
  TObject* ExternalNames() override { return nullptr; }
  // Notes for the one sheet Fill makes and for a sheet past it, which the workbook lacks: those are
  // left out, and the read goes on.
  std::vector<TNote> SheetNotes(int SheetIndex) override {
    if (SheetIndex == 0) return {TNote{2, 3, u"note", u"Ann"}};
    if (SheetIndex == 1) return {TNote{0, 0, u"past the workbook's sheets", u""}};
    return {};
  }
};

// The pointers are filled in by AllNeighbours after construction. The sheet name Data tells this
// road from the legacy one, which makes Sheet1.
struct FakeReader : IXLSXReader {
  Calls* calls;
  TXc12Manager* m;
  void Read(TStream&) override {
    calls->log.push_back("xlsx read" + Reading(m));
    m->Worksheets->Add(-1)->Name = u"Data";
  }
};

struct FakeWriter : IXLSXWriter {
  Calls* calls;
  TXc12Manager* m;
  void Write(TStream& S) override {
    calls->log.push_back("xlsx write");
    // Taken while the save is running, so it shows the name the writer saw, not one set
    // afterwards.
    calls->written_as = m->Filename;
    calls->tabs_written.push_back(SelectedTabs(m));
    S.Write("PK", 2);
  }
};

// Builds the archive from which the component starts an empty legacy workbook. Its entry begins
// with BIFF, the text the fake then logs when it reads the template.
std::vector<std::uint8_t> TemplateZip() {
  TMemoryStream out;
  TXLSZipArchive zip;
  zip.OpenWrite(out);
  TMemoryStream xls(std::vector<std::uint8_t>{'B', 'I', 'F', 'F', 0, 0});
  zip.AddStream(u"Empty.xls", xls);
  // The archive's directory is written on closing, so the bytes are complete only after this.
  zip.Close();
  return out.Bytes();
}

// Supplies all the factories and the template. The lambdas keep a reference to calls, which must
// therefore outlive any component built from the result.
TXLSSpreadsheetNeighbours AllNeighbours(Calls& calls) {
  TXLSSpreadsheetNeighbours n;
  n.CreateLegacyDocument = [&calls](TXc12Manager* m, IXLSFormulaHandler*, const TXLSLegacyOptions& o) {
    return std::make_unique<FakeLegacy>(&calls, m, o);
  };
  n.CreateXlsxReader = [&calls](TXc12Manager* m, IXLSFormulaHandler*) {
    auto r = std::make_unique<FakeReader>();
    r->calls = &calls;
    r->m = m;
    return r;
  };
  n.CreateXlsxWriter = [&calls](TXc12Manager* m, IXLSFormulaHandler*) {
    auto w = std::make_unique<FakeWriter>();
    w->calls = &calls;
    w->m = m;
    return w;
  };
  n.EmptyLegacyTemplate = TemplateZip();
  return n;
}

struct TempFile {
  std::filesystem::path path;
  TempFile(const std::string& name, const std::string& content) {
    // The process id keeps test runs side by side from using each other's files.
    path = std::filesystem::temp_directory_path() / ("thc_k5_" + std::to_string(::getpid()) + "_" + name);
    // The temporary stream closes at the end of this statement, so the content is on disk before a
    // test opens the file.
    std::ofstream(path, std::ios::binary) << content;
  }
  ~TempFile() { std::filesystem::remove(path); }
  std::u16string u16() const { return core::utf8_to_utf16(path.string()); }
};

TEST(Spreadsheet, NewComponentAndClear) {
  TXLSSpreadsheet5 xls{TXLSSpreadsheetNeighbours{}};
  EXPECT_EQ(xls.GetVersion(), xvExcel2007);
  EXPECT_EQ(xls.GetComponentVersion(), u"5.0.1a");
  ASSERT_EQ(xls.GetCount(), 1);
  EXPECT_EQ(xls.GetItem(0)->GetName(), u"Sheet1");
  EXPECT_EQ(xls.GetBIFF(), nullptr);
  // The number of sheets is held between 0 and 255: 300 gives 255, and -1 gives none.
  xls.Clear(300);
  EXPECT_EQ(xls.GetCount(), 255);
  EXPECT_EQ(xls.GetManager()->Worksheets->Count(), 255);
  xls.Clear(-1);
  EXPECT_EQ(xls.GetCount(), 0);
}

// The workbook's pending format works on the workbook's own style sheet, and a cleared workbook
// starts it afresh: no part is left marked as changed.
TEST(Spreadsheet, PendingFormatIsTheWorkbooksAndClearedWithIt) {
  TXLSSpreadsheet5 xls{TXLSSpreadsheetNeighbours{}};
  // The pointer is used again after Clear, so Clear must reset this same object and not replace
  // it.
  TXLSCmdFormat* pending = xls.GetCmdFormat();
  ASSERT_NE(pending, nullptr);
  EXPECT_EQ(pending->GetStyleSheet(), xls.GetManager()->StyleSheet.get());
  pending->Font().Color().SetRGB(0xFF0000);
  // Makes sure the change was registered; otherwise the check after Clear would pass without
  // proving anything.
  ASSERT_EQ(pending->Changed[TXLSCmdFormat::fcFont], 1);
  xls.Clear(1);
  EXPECT_EQ(pending->Changed[TXLSCmdFormat::fcFont], 0);
  EXPECT_EQ(pending->GetStyleSheet(), xls.GetManager()->StyleSheet.get());
}

TEST(Spreadsheet, MissingRoadsAreClearErrorsAndKeepTheWorkbook) {
  TXLSSpreadsheet5 xls{TXLSSpreadsheetNeighbours{}};
  // This cell is the witness: if a refused call had already emptied the workbook, it would be
  // gone.
  xls.GetItem(0)->SetAsFloat(0, 0, 42);
  TMemoryStream out;
  struct Case {
    const char* what;
    std::function<void()> run;
    const char* message;
  };
  // Starts with the signature of a ZIP archive, which is what sends the file down the .xlsx road.
  TempFile zip("book.xlsx", std::string("PK\x03\x04", 4) + "rest");
  // Neither report.xls nor the folder of x.xlsx needs to exist, because the expected error is
  // about the missing reader or writer and not about the file.
  const Case cases[] = {
      {"legacy file", [&] { xls.LoadFromFile(u"report.xls"); }, ".xls"},
      {"zip stream", [&] { xls.LoadFromFile(zip.u16()); }, ".xlsx"},
      {"write xlsx", [&] { xls.SaveToStream(out); }, ".xlsx"},
      {"write file", [&] { xls.SaveToFile(u"/nonexistent/x.xlsx"); }, ".xlsx"},
      {"legacy version", [&] { xls.SetVersion(xvExcel97); }, ".xls"},
  };
  for (const Case& c : cases) {
    try {
      c.run();
      ADD_FAILURE() << c.what << " did not fail";
    } catch (const Exception& e) {
      // The message must both name the format and say that it is not available.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find("not available"), std::string::npos) << e.what();
    }
    ASSERT_EQ(xls.GetCount(), 1) << c.what;
    EXPECT_FALSE(xls.GetItem(0)->IsEmpty()) << c.what;
  }
}

// A save to a file is written under that file's name (the .xlsx writer types the package by it, as
// one holding macros or not), and the workbook goes by that name after it.
TEST(Spreadsheet, ASaveToAFileIsWrittenUnderItsName) {
  Calls calls;
  TXLSSpreadsheet5 xls{AllNeighbours(calls)};
  // The same component saves twice, so the second pass also shows that the new name replaces the
  // earlier one.
  for (const char* name : {"book.xlsm", "book.xlsx"}) {
    SCOPED_TRACE(name);
    TempFile target(name, "");
    xls.SaveToFile(target.u16());
    EXPECT_EQ(calls.written_as, target.u16());
    EXPECT_EQ(xls.GetFilename(), target.u16());
  }
}

// Loads go into one component one after another, switching roads, so each also shows that nothing
// of the previous workbook is left.
TEST(Spreadsheet, ReadRoadsByNameAndContent) {
  Calls calls;
  TXLSSpreadsheet5 xls{AllNeighbours(calls)};
  // The .dat ending says nothing about the format, so these two files are told apart by their
  // first bytes.
  TempFile zip("book.dat", std::string("PK\x03\x04", 4) + "rest");
  TempFile biff("old.dat", "BIFFdata");
  // No such file is needed: the ending decides before any content is read, whatever its case, and
  // the fake does not open it.
  xls.LoadFromFile(u"/data/REPORT.XLS");
  EXPECT_EQ(xls.GetVersion(), xvExcel97);
  EXPECT_EQ(xls.GetFilename(), u"/data/REPORT.XLS");
  xls.LoadFromFile(zip.u16());
  EXPECT_EQ(xls.GetVersion(), xvExcel2007);
  ASSERT_EQ(xls.GetCount(), 1);
  EXPECT_EQ(xls.GetItem(0)->GetName(), u"Data");
  xls.LoadFromFile(biff.u16());
  EXPECT_EQ(xls.GetVersion(), xvExcel97);
  xls.LoadFromFile(u"macros.Xlm");
  EXPECT_EQ(xls.GetVersion(), xvExcel97);
  // Without the content check a stream always takes the .xlsx road.
  TMemoryStream notZip(std::vector<std::uint8_t>{'B', 'I', 'F', 'F'});
  xls.LoadFromStream(notZip, false);
  EXPECT_EQ(xls.GetVersion(), xvExcel2007);
  TMemoryStream legacyStream(std::vector<std::uint8_t>{'B', 'I', 'F', 'F'});
  xls.LoadFromStream(legacyStream, true);
  EXPECT_EQ(xls.GetVersion(), xvExcel97);
  // A file that is no ZIP archive is read by its name, whatever it is called.
  const std::vector<std::string> expected = {
      "legacy read /data/REPORT.XLS", "xlsx read", "legacy read " + biff.path.string(),
      "legacy read macros.Xlm",       "xlsx read", "legacy read stream BIFF"};
  EXPECT_EQ(calls.log, expected);
  // Comes after the log was compared, since this load adds another entry.
  xls.LoadFromFile(biff.u16());
  // Notes of a legacy workbook become comments.
  ASSERT_EQ(xls.GetItem(0)->GetComments()->GetCount(), 1);
  EXPECT_EQ(xls.GetItem(0)->GetComments()->GetItem(0)->GetCol(), 2);
  EXPECT_EQ(xls.GetItem(0)->GetComments()->GetItem(0)->GetRow(), 3);
  EXPECT_EQ(xls.GetItem(0)->GetComments()->GetItem(0)->GetText(), u"note");
  const TXc12Author* author = xls.GetItem(0)->GetComments()->GetItem(0)->GetData()->Author;
  ASSERT_NE(author, nullptr);
  EXPECT_EQ(author->Name, u"Ann");
  EXPECT_THROW(xls.LoadFromFile(u"/nonexistent/dir/file.xlsx"), Exception);
}

// A refusal quotes what the file held cut to a readable length (a cell reference of 4 MB came whole,
// in one line), the file's own name whole, whether the reader named the file or the component does.
TEST(Spreadsheet, ARefusalQuotesTheFilesTextCutToAReadableLength) {
  // Raises a message chosen by the test with code 7, so the cut text and the kept code can both be
  // checked.
  struct HostileReader : IXLSXReader {
    std::string message;
    void Read(TStream&) override { throw Exception(message, 7); }
  };
  // 4 << 20 is 4194304, the number of characters quoted in the expected messages.
  const std::string huge(4 << 20, 'A');
  // The name is longer than the 100 characters that quoted text is cut to, so a name that comes
  // through whole proves it is exempt.
  TempFile zip(std::string(150, 'n') + ".xlsx", std::string("PK\x03\x04", 4) + "rest");
  const std::string file = zip.path.string();
  // The first message lacks the file's name and gets it put in front. The second already holds it
  // and gets no second one. The third is short and passes through uncut.
  const struct {
    std::string raised, refusal;
  } cases[] = {
      {"Invalid cell reference \"" + huge + "\"",
       file + ": Invalid cell reference \"" + huge.substr(0, 100) + "... (4194304 characters)\""},
      {"The sheet \"" + huge + "\" of \"" + file + "\" does not read",
       "The sheet \"" + huge.substr(0, 100) + "... (4194304 characters)\" of \"" + file + "\" does not read"},
      {"Invalid cell reference \"A1:B\"", file + ": Invalid cell reference \"A1:B\""},
  };
  for (const auto& c : cases) {
    // Only the start of the text goes into the trace, which keeps failure output short.
    SCOPED_TRACE(c.refusal.substr(0, 40));
    Calls calls;
    TXLSSpreadsheetNeighbours neighbours = AllNeighbours(calls);
    neighbours.CreateXlsxReader = [&](TXc12Manager*, IXLSFormulaHandler*) {
      auto r = std::make_unique<HostileReader>();
      r->message = c.raised;
      return r;
    };
    TXLSSpreadsheet5 xls{neighbours};
    try {
      xls.LoadFromFile(zip.u16());
      ADD_FAILURE() << "the read was not refused";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), c.refusal);
      EXPECT_EQ(e.code(), 7);
    }
  }
}

TEST(Spreadsheet, LegacyVersionFromTemplate) {
  Calls calls;
  TXLSSpreadsheet5 xls{AllNeighbours(calls)};
  // There is no file to load here, so the switch reads the template through the legacy reader,
  // which accounts for the one log entry expected below. The workbook is still empty, so no
  // warning is due.
  xls.SetVersion(xvExcel97);
  EXPECT_EQ(xls.GetVersion(), xvExcel97);
  ASSERT_NE(xls.GetBIFF(), nullptr);
  ASSERT_EQ(xls.GetCount(), 1);
  EXPECT_EQ(xls.GetItem(0)->GetName(), u"Sheet1");
  EXPECT_EQ(xls.GetErrors()->GetWarningCount(), 0);
  xls.SetVersion(xvExcel97);  // already there: nothing
  EXPECT_EQ(calls.log.size(), 1u);
  // Formulas now go through the legacy compiler.
  xls.GetItem(0)->SetAsFormula(0, 0, u"1");
  // The formula is stored compiled but not calculated, so its value is still 0 although the fake
  // encodes the constant 1.
  TMMUCellRef ref;
  ASSERT_TRUE(xls.GetItem(0)->GetCells()->FindCell(0, 0, ref));
  EXPECT_EQ(TXLSCellMMU::GetFormulaFloat(ref), 0);
  xls.Add();
  EXPECT_EQ(calls.log.back(), "legacy sheet added");
  // A non-empty workbook switched again is discarded with a warning.
  xls.SetVersion(xvExcel2007);
  EXPECT_EQ(xls.GetBIFF(), nullptr);
  // One filled cell is enough to make the workbook count as not empty at the next switch.
  xls.GetItem(0)->SetAsFloat(0, 0, 1);
  std::vector<std::u16string> said;
  // Set just before the switch and filtered by level, so the list holds that switch's warnings and
  // nothing else.
  xls.GetErrors()->SetOnError([&](TXLSErrorManager*, TXLSErrorLevel level, const std::u16string& text) {
    if (level == xelWarning) said.push_back(text);
  });
  xls.SetVersion(xvExcel97);
  EXPECT_EQ(xls.GetErrors()->GetWarningCount(), 1);
  EXPECT_EQ(said,
            std::vector<std::u16string>{u"W6003: Workbook not empty. Data will be discarded when changing filetype."});
  EXPECT_TRUE(xls.GetItem(0)->IsEmpty());
}

TEST(Spreadsheet, WriteRoads) {
  Calls calls;
  TXLSSpreadsheet5 xls{AllNeighbours(calls)};
  TMemoryStream out;
  xls.SaveToStream(out);
  // The two bytes are the PK of the fake writer, so the stream got its output and no more.
  EXPECT_EQ(out.Bytes().size(), 2u);
  xls.SetVersion(xvExcel97);
  xls.SaveToStream(out);
  // Write takes no name and uses the one set here. In the expected log, the read between the
  // writes is SetVersion loading the template.
  xls.SetFilename(u"r.xls");
  xls.Write();
  const std::vector<std::string> expected = {"xlsx write", "legacy read stream BIFF", "legacy write stream",
                                             "legacy write r.xls"};
  EXPECT_EQ(calls.log, expected);
}

// With the options' first flag set, every save clears the tab-selected mark of the sheets' views
// before its writer runs, whichever road writes.
TEST(Spreadsheet, EverySaveClearsTheSelectedTabsWhenTheOptionsAsk) {
  struct Case {
    const char* what;
    bool legacy;
    std::function<void(TXLSSpreadsheet5&, TStream&)> save;
  } cases[] = {
      {"xlsx stream", false, [](TXLSSpreadsheet5& x, TStream& out) { x.SaveToStream(out); }},
      {"legacy stream", true, [](TXLSSpreadsheet5& x, TStream& out) { x.SaveToStream(out); }},
      {"legacy file", true, [](TXLSSpreadsheet5& x, TStream&) { x.SaveToFile(u"r.xls"); }},
      {"legacy as xlsx", true, [](TXLSSpreadsheet5& x, TStream& out) { x.SaveLegacyAsXlsx(out); }},
  };
  for (const Case& c : cases) {
    Calls calls;
    TXLSSpreadsheet5 xls{AllNeighbours(calls)};
    // Must come before the view is marked, because switching the version rebuilds the workbook and
    // its sheets.
    if (c.legacy) xls.SetVersion(xvExcel97);
    xls.GetManager()->Worksheets->GetItem(0)->SheetViews.Add()->tabSelected = true;
    xls.GetOptionsDialog()->Flags[0] = 1;
    TMemoryStream out;
    c.save(xls, out);
    // A list with a single 0 says two things: exactly one writer ran, and it found no view marked.
    EXPECT_EQ(calls.tabs_written, std::vector<int>{0}) << c.what;
  }
}

}  // namespace
}  // namespace workbook
