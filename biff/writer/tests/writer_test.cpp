#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "biff/chart/chart_model.h"
#include "biff/drawing/escher_drawing.h"
#include "biff/drawing/shape_objects.h"
#include "biff/reader/xls_reader.h"
#include "biff/tests/biff5_workbook.h"
#include "biff/tests/reader/record_bytes.h"
#include "biff/writer/tests/writer_test_support.h"
#include "core/codepage.h"
#include "workbook/biff_codecs.h"
#include "core/unicode.h"
#include "workbook/cell_format_editor.h"
#include "workbook/format_settings.h"

namespace biff::testing {
namespace {

namespace wb = workbook;

TEST(WriterRK, PacksOnlyNumbersThatReadBackExactly) {
  struct Case {
    double v;
    bool packs;
    std::uint32_t rk;
  } cases[] = {
      {1, true, 0x3FF00000},
      {2.5, true, 0x40040000},
      {-3, true, 0xC0080000},
      {0.01, true, 0x3FF00001},
      {0.1, true, 0x40240001},
      {123456789, true, 123456789u * 4u + 2u},
      {-123456789, true, static_cast<std::uint32_t>(-123456789 * 4 + 2)},
      {1234567.89, false, 0},
      {0.123456789, false, 0},
  };
  for (const auto& c : cases) {
    std::int32_t rk = 0;
    EXPECT_EQ(TXLSWriteXLS::EncodeRK(rk, c.v), c.packs) << c.v;
    if (c.packs) {
      EXPECT_EQ(static_cast<std::uint32_t>(rk), c.rk) << c.v;
      EXPECT_EQ(wb::DecodeRK(rk), c.v);
    }
  }
}

// A document without a workbook has nothing to write: the writer refuses it before it binds to
// the workbook, rather than binding a reference to none.
TEST(Writer, ADocumentWithoutAWorkbookIsRefused) {
  TBIFF5 doc(nullptr);
  try {
    TXLSWriteXLS writer(doc);
    ADD_FAILURE() << "a writer was made";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Document has no workbook");
  }
}

TEST(Writer, NewDocumentGlobalsAndSheetOffsets) {
  Book b;
  b.wb.Add();
  b.Sheet(1)->SetName(u"第二");
  const auto recs = Records(b.Write());
  ASSERT_FALSE(recs.empty());
  EXPECT_EQ(recs[0].Id, 0x0809);
  EXPECT_EQ(recs[1].Id, 0x005C);            // WRITEACCESS follows the BOF without a password
  EXPECT_TRUE(Find(recs, 0x01C1).empty());  // no RECALCID
  const auto tabid = Find(recs, 0x013D);
  ASSERT_EQ(tabid.size(), 1u);
  EXPECT_EQ(tabid[0]->Body, (core::Bytes{1, 0, 2, 0}));
  const auto bs = Find(recs, 0x0085);
  ASSERT_EQ(bs.size(), 2u);
  for (const Record* r : bs) {
    const int pos = static_cast<int>(core::load_le32(r->Body.data()));
    auto it = std::find_if(recs.begin(), recs.end(), [&](const Record& x) { return x.Pos == pos; });
    ASSERT_NE(it, recs.end());
    EXPECT_EQ(it->Id, 0x0809);
    EXPECT_EQ(core::load_le16(it->Body.data() + 2), 0x0010);
  }
  // Second sheet's name in UTF-16.
  EXPECT_EQ(bs[1]->Body[6], 2);
  EXPECT_EQ(bs[1]->Body[7], 1);
  EXPECT_EQ(core::load_le16(bs[1]->Body.data() + 8), u'第');
  // The globals end with COUNTRY, the SST block and EOF.
  const auto eofs = Find(recs, 0x000A);
  EXPECT_EQ(eofs.size(), 3u);
}

// A TABID record lists every sheet of a workbook up to the 4,112 ids its body of at most 8,224 bytes
// holds: a workbook of more sheets is written with the ids of the first 4,112, not with a record too
// long to write. (A workbook of that many sheets takes a minute to build and write under the
// sanitizers: the count is asked of the writer's own rule.)
TEST(Writer, TabIdsOfMoreSheetsThanOneRecordHolds) {
  const struct {
    int sheets, body, ids;
  } cases[] = {{1, 8224, 1}, {4112, 8224, 4112}, {4113, 8224, 4112}, {60000, 8224, 4112}, {1041, 2080, 1040}};
  for (const auto& c : cases) EXPECT_EQ(TabIdCount(c.sheets, c.body), c.ids) << c.sheets << " sheets, " << c.body;
}

// Blank cells of a row: two or more side by side make one MULBLANK, wherever the run starts; a blank
// alone, or one after a gap, is a BLANK, and the blanks after it start a run of their own.
TEST(Writer, BlankRunsWhereverTheyStart) {
  const struct {
    const char* what;
    std::vector<int> cols;                      // the blank cells of row 2
    std::vector<std::pair<int, int>> mulblank;  // each run's first and last column
    std::vector<int> blank;                     // the columns of the BLANK records
  } cases[] = {
      {"a run from A", {0, 1, 2}, {{0, 2}}, {}},
      {"a run from C", {2, 3, 4}, {{2, 4}}, {}},
      {"one blank in F", {5}, {}, {5}},
      {"a run, a gap, then a blank and a run", {1, 2, 4, 5, 6}, {{1, 2}, {5, 6}}, {4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Book b;
    for (int col : c.cols) b.Cells(0)->WriteBlank(col, 2, 0, 0);
    const auto recs = Records(b.Write());
    std::vector<std::pair<int, int>> runs;
    for (const Record* r : Find(recs, 0x00BE)) {
      const core::Bytes& m = r->Body;
      ASSERT_GE(m.size(), 6u);
      EXPECT_EQ(core::load_le16(m.data()), 2);
      const int first = core::load_le16(m.data() + 2), last = core::load_le16(m.data() + m.size() - 2);
      EXPECT_EQ(m.size(), 6u + 2u * static_cast<std::size_t>(last - first + 1)) << "one format for each cell";
      runs.emplace_back(first, last);
    }
    EXPECT_EQ(runs, c.mulblank);
    std::vector<int> blanks;
    for (const Record* r : Find(recs, 0x0201)) blanks.push_back(core::load_le16(r->Body.data() + 2));
    EXPECT_EQ(blanks, c.blank);
  }
}

// A formula the workbook holds as its text alone (never compiled) goes through the writer's encoder:
// the FORMULA record holds its cached value, the fixed part and the tokens the encoder gives.
TEST(Writer, AFormulaHeldAsItsTextIsWrittenWithTheEncodersTokens) {
  Book b;
  wb::TXLSFormulaHelper& F = b.Cells(0)->FormulaHelper();
  F.Clear();
  F.Col = 1;
  F.Row = 2;
  F.Style = 0;
  F.FormulaKind = wb::mfkNormal;
  F.SetResultFloat(3);
  F.SourceText = u"1+2";
  b.Cells(0)->WriteFormula();
  const core::Bytes tokens = {0x1E, 1, 0, 0x1E, 2, 0, 0x03};
  std::u16string asked;
  core::Bytes out;
  TXLSWriteXLS w(*b.doc);
  w.FormulaEncoder = [&](wb::TXc12Manager&, int, const std::u16string& Text, core::Bytes& Extra) {
    asked = Text;
    Extra.clear();
    return tokens;
  };
  w.Write(&out);
  EXPECT_EQ(asked, u"1+2");
  const auto recs = Records(out);
  const auto formulas = Find(recs, 0x0006);
  ASSERT_EQ(formulas.size(), 1u);
  const core::Bytes& f = formulas[0]->Body;
  ASSERT_EQ(f.size(), 22u + tokens.size());
  EXPECT_EQ(core::load_le16(f.data()), 2);
  EXPECT_EQ(core::load_le16(f.data() + 2), 1);
  EXPECT_EQ(core::load_le_double(f.data() + 6), 3.0);
  EXPECT_EQ(core::load_le16(f.data() + 20), tokens.size());
  EXPECT_EQ(core::Bytes(f.begin() + 22, f.end()), tokens);
}

TEST(Writer, CellRunsAndRecordBytes) {
  Book b;
  wb::TXLSCellMMU* c = b.Cells(0);
  c->WriteFloat(0, 0, 0, 1);
  c->WriteFloat(1, 0, 0, 2);
  c->WriteFloat(3, 0, 0, 4);  // D1 breaks the run: NUMBER
  c->WriteFloat(4, 0, 0, 5);  // E1 starts a new run
  c->WriteFloat(0, 1, 0, 1234567.89);
  c->WriteBlank(0, 2, 0, 0);
  c->WriteBlank(1, 2, 0, 0);
  c->WriteBoolean(0, 3, 0, true);
  c->WriteError(1, 3, 0, wb::errNA);
  b.Formula(0, 0, 4, {0x1E, 1, 0, 0x1E, 0, 0, 0x06}, [](wb::TXLSFormulaHelper& F) { F.SetResultError(wb::errDiv0); });
  b.Formula(0, 1, 4, {0x17, 2, 0, 'a', 'b'}, [](wb::TXLSFormulaHelper& F) { F.SetResultString(u"ab"); });
  b.Formula(0, 2, 4, {0x17, 0, 0}, [](wb::TXLSFormulaHelper& F) { F.SetResultString(u""); });
  const auto recs = Records(b.Write());

  const auto mulrk = Find(recs, 0x00BD);
  ASSERT_EQ(mulrk.size(), 1u);
  EXPECT_EQ(mulrk[0]->Body.size(), 2 * 6 + 6u);
  EXPECT_EQ(core::load_le16(mulrk[0]->Body.data() + 2), 0);
  EXPECT_EQ(core::load_le16(mulrk[0]->Body.data() + 16), 1);
  EXPECT_EQ(core::load_le16(mulrk[0]->Body.data() + 4), 15);  // no style: XF 15
  const auto numbers = Find(recs, 0x0203);
  ASSERT_EQ(numbers.size(), 2u);
  EXPECT_EQ(core::load_le16(numbers[0]->Body.data() + 2), 3);
  EXPECT_EQ(core::load_le_double(numbers[1]->Body.data() + 6), 1234567.89);
  const auto rk = Find(recs, 0x027E);
  ASSERT_EQ(rk.size(), 1u);
  EXPECT_EQ(core::load_le16(rk[0]->Body.data() + 2), 4);
  EXPECT_EQ(Find(recs, 0x00BE).size(), 1u);  // MULBLANK
  const auto boolerr = Find(recs, 0x0205);
  ASSERT_EQ(boolerr.size(), 2u);
  EXPECT_EQ(boolerr[0]->Body[6], 1);
  EXPECT_EQ(boolerr[0]->Body[7], 0);
  EXPECT_EQ(boolerr[1]->Body[6], 0x2A);
  EXPECT_EQ(boolerr[1]->Body[7], 1);

  const auto formulas = Find(recs, 0x0006);
  ASSERT_EQ(formulas.size(), 3u);
  EXPECT_EQ(core::Bytes(formulas[0]->Body.begin() + 6, formulas[0]->Body.begin() + 14),
            (core::Bytes{2, 0, 7, 0, 0, 0, 0xFF, 0xFF}));
  EXPECT_EQ(core::load_le16(formulas[0]->Body.data() + 20), 7);
  EXPECT_EQ(formulas[0]->Body.size(), 22 + 7u);
  EXPECT_EQ(formulas[1]->Body[6], 0);
  EXPECT_EQ(formulas[2]->Body[6], 3);  // empty cached text: no STRING
  const auto strings = Find(recs, 0x0207);
  ASSERT_EQ(strings.size(), 1u);
  EXPECT_EQ(strings[0]->Body, (core::Bytes{2, 0, 1, 'a', 0, 'b', 0}));
  // STRING directly follows its FORMULA.
  auto it = std::find_if(recs.begin(), recs.end(), [&](const Record& r) { return &r == formulas[1]; });
  EXPECT_EQ((it + 1)->Id, 0x0207);
}

TEST(Writer, RowHeadersPastTheGridAreNotWritten) {
  // A row past the grid that holds no cell carries only formatting: it is left out, and the
  // rows inside the grid are written.
  Book b;
  wb::TXLSCellMMU* c = b.Cells(0);
  c->WriteFloat(0, 5, 0, 1);
  b.Sheet(0)->GetRows()->GetItem(5)->SetHeight(310);
  b.Sheet(0)->GetRows()->GetItem(70000)->SetHeight(400);
  const auto recs = Records(b.Write());
  const auto rows = Find(recs, 0x0208);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(core::load_le16(rows[0]->Body.data()), 5);
  EXPECT_EQ(core::load_le16(rows[0]->Body.data() + 6), 310);
  EXPECT_EQ(Find(recs, 0x027E).size(), 1u);
}

TEST(Writer, CellsPastTheGridAreRefused) {
  // A cell or a hyperlink the format has no place for fails the write, naming the cell, its sheet and
  // row (or column), and nothing reaches the output.
  struct Case {
    int version, col, row;
    bool link;
    const char* message;
  } cases[] = {
      {6, 0, 65536, false,
       "Cell A65537 (row 65537) of sheet \"Data 2\" is past the last row (65536) of the file format"},
      {6, 0, 70000, false,
       "Cell A70001 (row 70001) of sheet \"Data 2\" is past the last row (65536) of the file format"},
      {6, 256, 3, false, "Cell IW4 (column 257) of sheet \"Data 2\" is past the last column (256) of the file format"},
      {5, 0, 16384, false,
       "Cell A16385 (row 16385) of sheet \"Data 2\" is past the last row (16384) of the file format"},
      {6, 300, 0, true,
       "Hyperlink at cell KO1 (column 301) of sheet \"Data 2\" is past the last column (256) of the file format"},
      {6, 1, 65536, true,
       "Hyperlink at cell B65537 (row 65537) of sheet \"Data 2\" is past the last row (65536) of the file format"},
  };
  for (const Case& k : cases) {
    Book b;
    b.doc->SetVersion(static_cast<std::uint8_t>(k.version));
    b.wb.Add();
    b.Sheet(1)->SetName(u"Data 2");
    b.Cells(0)->WriteFloat(0, 0, 0, 1);
    b.Cells(1)->WriteFloat(0, k.version == 6 ? 65535 : 16383, 0, 1);  // the last row the version holds
    if (k.link) {
      wb::TXc12Hyperlink* h = b.Sheet(1)->GetDataSheet()->Hyperlinks->Add();
      h->Kind = wb::xhltURL;
      h->Address = u"http://a.b/";
      h->Ref = wb::CellAreaFromCell(k.col, k.row);
    } else {
      b.Cells(1)->WriteFloat(k.col, k.row, 0, 2);
    }
    core::Bytes out;
    TXLSWriteXLS w(*b.doc);
    try {
      w.Write(&out);
      ADD_FAILURE() << k.message;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), k.message);
    }
    EXPECT_TRUE(out.empty()) << k.message;
  }
  // The last row of each version is written.
  for (int version : {6, 5}) {
    Book b;
    b.doc->SetVersion(static_cast<std::uint8_t>(version));
    const int last = version == 6 ? 65535 : 16383;
    b.Cells(0)->WriteFloat(255, last, 0, 7);
    const auto recs = Records(b.Write(), version == 6 ? u"Workbook" : u"Book");
    const auto rk = Find(recs, 0x027E);
    ASSERT_EQ(rk.size(), 1u) << version;
    EXPECT_EQ(core::load_le16(rk[0]->Body.data()), last);
    EXPECT_EQ(core::load_le16(rk[0]->Body.data() + 2), 255);
  }
}

TEST(Writer, HyperlinksRunningPastTheGridAreShortenedWithAWarning) {
  // A link that starts inside the grid but runs past it is written over the part that fits, and a
  // warning names the range, its sheet and the bounds written; read back, the link has those bounds.
  const struct {
    wb::TXLSCellArea Ref, Written;
    const char16_t* Warning;  // "" for none
  } cases[] = {
      {wb::CellAreaFromBox(1, 1, 3, 9), wb::CellAreaFromBox(1, 1, 3, 9), u""},
      {wb::CellAreaFromBox(0, 0, 255, 65535), wb::CellAreaFromBox(0, 0, 255, 65535), u""},
      {wb::CellAreaFromBox(1, 65530, 2, 70000), wb::CellAreaFromBox(1, 65530, 2, 65535),
       u"Hyperlink at B65531:C70001 of sheet \"Data\" runs past the last row (65536) of the file format; "
       u"written as B65531:C65536"},
      {wb::CellAreaFromBox(250, 2, 300, 4), wb::CellAreaFromBox(250, 2, 255, 4),
       u"Hyperlink at IQ3:KO5 of sheet \"Data\" runs past the last column (256) of the file format; "
       u"written as IQ3:IV5"},
      {wb::CellAreaFromBox(3, 7, 16383, 1048575), wb::CellAreaFromBox(3, 7, 255, 65535),
       u"Hyperlink at D8:XFD1048576 of sheet \"Data\" runs past the last row (65536) and the last column (256) "
       u"of the file format; written as D8:IV65536"},
  };
  const auto stage = [](Book& b, const wb::TXLSCellArea& Ref) {
    b.Sheet(0)->SetName(u"Data");
    b.Cells(0)->WriteFloat(0, 0, 0, 1);
    wb::TXc12Hyperlink* h = b.Sheet(0)->GetDataSheet()->Hyperlinks->Add();
    h->Kind = wb::xhltURL;
    h->Address = u"http://a.b/";
    h->Ref = Ref;
  };
  for (const auto& c : cases) {
    const std::string name = core::utf16_to_utf8(wb::CellAreaToRefStr(c.Ref));
    Book b;
    b.errors.SetSaveToList(true);
    stage(b, c.Ref);
    const core::Bytes file = b.Write();
    if (*c.Warning == 0) {
      EXPECT_TRUE(b.errors.Messages().empty()) << name;
    } else {
      ASSERT_EQ(b.errors.Messages().size(), 1u) << name;
      EXPECT_EQ(b.errors.Messages()[0].Code, 2002) << name;
      EXPECT_EQ(core::utf16_to_utf8(b.errors.Messages()[0].Text),
                core::utf16_to_utf8(u"W2002: " + std::u16string(c.Warning)));
    }
    Book back(true);
    ReadXLSStream(*back.doc, core::ByteSpan(file.data(), file.size()));
    const wb::TXc12Hyperlinks& links = *back.m.Worksheets->GetItem(0)->Hyperlinks;
    ASSERT_EQ(links.Count(), 1) << name;
    EXPECT_EQ(wb::CellAreaToRefStr(links.GetItem(0)->Ref), wb::CellAreaToRefStr(c.Written)) << name;

    // Without an error manager to tell, the write fails rather than store other bounds.
    if (*c.Warning == 0) continue;
    Book quiet;
    quiet.m.Errors = nullptr;
    stage(quiet, c.Ref);
    core::Bytes out;
    TXLSWriteXLS w(*quiet.doc);
    try {
      w.Write(&out);
      ADD_FAILURE() << name;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), core::utf16_to_utf8(c.Warning));
    }
    EXPECT_TRUE(out.empty()) << name;
  }
}

TEST(Writer, AFormulaWithoutAResultIsMarkedForCalculationOnLoad) {
  // Its stored 0 is no value: a reader that trusts stored results must calculate it. A formula whose
  // result is 0 keeps its result and no mark.
  Book b;
  b.Formula(0, 0, 0, {0x1E, 2, 0}, [](wb::TXLSFormulaHelper& F) {
    F.SetResultFloat(0);
    F.NoResult = true;
  });
  b.Formula(0, 1, 0, {0x1E, 0, 0}, [](wb::TXLSFormulaHelper& F) { F.SetResultFloat(0); });
  const auto recs = Records(b.Write());
  const auto formulas = Find(recs, 0x0006);
  ASSERT_EQ(formulas.size(), 2u);
  EXPECT_EQ(core::load_le16(formulas[0]->Body.data() + 14) & 0x0002, 0x0002);
  EXPECT_EQ(core::load_le16(formulas[1]->Body.data() + 14) & 0x0002, 0);
  EXPECT_EQ(core::load_le_double(formulas[1]->Body.data() + 6), 0.0);
}

// Tokens with extra data (array constants), as a read file or the compiler gives them: an array
// formula's ARRAY record, a formula's FORMULA record and a name's NAME record count the tokens only
// and carry the extra data right behind them.
TEST(Writer, ArrayConstantsFollowTheirTokens) {
  const core::Bytes tokens = {0x60, 0, 0, 0, 0, 0, 0, 0, 0x42, 0x01, 0x04, 0x00};  // SUM({..})
  const core::Bytes extra = {0x01, 0x00, 0x00, 0x04, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x2A, 0, 0, 0, 0, 0, 0, 0};
  core::Bytes stored = {0xFE, static_cast<std::uint8_t>(extra.size()), 0};
  stored.insert(stored.end(), tokens.begin(), tokens.end());
  stored.insert(stored.end(), extra.begin(), extra.end());
  core::Bytes body = tokens;
  body.insert(body.end(), extra.begin(), extra.end());
  Book b;
  wb::TXLSFormulaHelper& F = b.Cells(0)->FormulaHelper();
  F.Clear();
  F.Col = 1;
  F.Row = 0;
  F.Style = 0;
  F.FormulaKind = wb::mfkArray;
  F.SetArea(1, 0, 1, 1);
  F.SetResultFloat(1);
  F.SetPtgsCopy(stored.data(), static_cast<int>(stored.size()));
  b.Cells(0)->WriteFormula();
  b.Cells(0)->WriteFormula97(2, 0, body.data(), static_cast<int>(tokens.size()), 0, static_cast<int>(extra.size()));
  wb::TXc12DefinedName* n = b.m.Workbook->DefinedNames->Add(u"Consts", -1);
  n->Compiled = stored;
  n->Description = u"d";
  const auto recs = Records(b.Write());
  const auto arrays = Find(recs, 0x0221);
  ASSERT_EQ(arrays.size(), 1u);
  EXPECT_EQ(core::load_le16(arrays[0]->Body.data() + 12), tokens.size());
  EXPECT_EQ(core::Bytes(arrays[0]->Body.begin() + 14, arrays[0]->Body.end()), body);
  const auto formulas = Find(recs, 0x0006);
  ASSERT_EQ(formulas.size(), 2u);
  EXPECT_EQ(core::load_le16(formulas[1]->Body.data() + 20), tokens.size());
  EXPECT_EQ(core::Bytes(formulas[1]->Body.begin() + 22, formulas[1]->Body.end()), body);
  const auto names = Find(recs, 0x0018);
  ASSERT_EQ(names.size(), 1u);
  const core::Bytes& nb = names[0]->Body;
  EXPECT_EQ(core::load_le16(nb.data() + 4), tokens.size());
  // Flags, name, then the tokens and their extra data, then the description.
  const std::size_t at = 14 + 1 + 2 * 6;
  EXPECT_EQ(core::Bytes(nb.begin() + at, nb.begin() + at + body.size()), body);
  EXPECT_EQ(core::Bytes(nb.begin() + at + body.size(), nb.end()), (core::Bytes{1, 'd', 0}));

  // Read back, the name's tokens keep their extra data, not taken for its description.
  Book back(true);
  const core::Bytes file = b.Write();
  const core::ByteSpan span(file.data(), file.size());
  ReadXLSStream(*back.doc, span);
  const wb::TXc12DefinedName* r = back.m.Workbook->DefinedNames->GetItems(0);
  EXPECT_EQ(r->Compiled, stored);
  EXPECT_EQ(r->Description, u"d");
}

TEST(Writer, SharedStringTableSplitsAndIndexes) {
  Book b;
  // Strings long enough to cross several CONTINUE records, 16-bit ones at odd room included.
  std::u16string wide(5000, u'漢');
  b.Sheet(0)->SetAsString(0, 0, u"x");
  b.Sheet(0)->SetAsString(0, 1, wide);
  for (int i = 0; i < 30; ++i)
    b.Sheet(0)->SetAsString(1, i,
                            std::u16string(777, static_cast<char16_t>(u'a' + i % 26)) + core::u16(std::to_string(i)));
  const auto recs = Records(b.Write());
  auto sst = std::find_if(recs.begin(), recs.end(), [](const Record& r) { return r.Id == 0x00FC; });
  ASSERT_NE(sst, recs.end());
  EXPECT_EQ(core::load_le32(sst->Body.data() + 4), 32u);
  // Every piece is at most 8224 bytes; each CONTINUE that splits characters starts with the option
  // byte, and a 16-bit piece has whole characters.
  int continues = 0;
  for (auto it = sst; it != recs.end() && (it == sst || it->Id == 0x003C); ++it) {
    EXPECT_LE(it->Body.size(), 8224u);
    if (it != sst) ++continues;
  }
  EXPECT_GE(continues, 3);
  auto ext = std::find_if(recs.begin(), recs.end(), [](const Record& r) { return r.Id == 0x00FF; });
  ASSERT_NE(ext, recs.end());
  EXPECT_EQ(core::load_le16(ext->Body.data()), 8);
  ASSERT_EQ(ext->Body.size(), 2 + 8 * 4u);  // strings 0, 8, 16, 24
  // Each bucket points at a string header inside the record whose header starts at pos - offset.
  for (int k = 0; k < 4; ++k) {
    const int pos = static_cast<int>(core::load_le32(ext->Body.data() + 2 + 8 * k));
    const int off = core::load_le16(ext->Body.data() + 6 + 8 * k);
    auto rec = std::find_if(recs.begin(), recs.end(), [&](const Record& r) { return r.Pos == pos - off; });
    ASSERT_NE(rec, recs.end()) << k;
    EXPECT_TRUE(rec->Id == 0x00FC || rec->Id == 0x003C);
  }
}

TEST(Writer, EmptySharedStringTable) {
  Book b;
  const auto recs = Records(b.Write());
  const auto sst = Find(recs, 0x00FC);
  ASSERT_EQ(sst.size(), 1u);
  EXPECT_EQ(sst[0]->Body, core::Bytes(8, 0));
  const auto ext = Find(recs, 0x00FF);
  ASSERT_EQ(ext.size(), 1u);
  EXPECT_EQ(ext[0]->Body, (core::Bytes{8, 0}));
}

TEST(Writer, SettingsRecords) {
  Book b;
  wb::TXc12DataWorksheet* ws = b.Sheet(0)->GetDataSheet();
  ws->SheetFormatPr.defaultRowHeight = 15.5;
  ws->SheetFormatPr.customHeight = true;
  for (int i = 0; i < 2000; ++i) ws->MergedCells->AddArea(wb::CellAreaFromBox(0, 2 * i, 1, 2 * i));
  ws->MergedCells->AddArea(wb::CellAreaFromBox(250, 5000, 256, 5000));
  ws->PageMargins.right = 0;
  ws->SheetPr.PageSetUpPr.fitToPage = true;
  ws->SheetPr.OutlinePr.summaryRight = false;
  ws->PrintOptions.horizontalCentered = true;
  const auto recs = Records(b.Write());
  // Centred across the page, not down it; no row and column headings printed.
  ASSERT_EQ(Find(recs, 0x0083).size(), 1u);
  EXPECT_EQ(Find(recs, 0x0083)[0]->Body, (core::Bytes{1, 0}));
  ASSERT_EQ(Find(recs, 0x0084).size(), 1u);
  EXPECT_EQ(Find(recs, 0x0084)[0]->Body, (core::Bytes{0, 0}));
  // The sheet's options: automatic page breaks, outline sums below their rows (not right of their
  // columns), fitted to the page.
  const auto wsbool = Find(recs, 0x0081);
  ASSERT_EQ(wsbool.size(), 1u);
  EXPECT_EQ(wsbool[0]->Body, (core::Bytes{0x41, 0x01}));
  const auto drh = Find(recs, 0x0225);
  ASSERT_EQ(drh.size(), 1u);
  EXPECT_EQ(drh[0]->Body, (core::Bytes{1, 0, 16, 0}));
  const auto merged = Find(recs, 0x00E5);
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(core::load_le16(merged[0]->Body.data()), 1027);
  EXPECT_EQ(core::load_le16(merged[1]->Body.data()), 973);
  // Margins: left, top, right and bottom. A right margin of 0 has its record too: without it a
  // reader takes the format's default.
  EXPECT_EQ(Find(recs, 0x0026).size(), 1u);
  ASSERT_EQ(Find(recs, 0x0027).size(), 1u);
  EXPECT_EQ(core::load_le_double(Find(recs, 0x0027)[0]->Body.data()), 0.0);
  EXPECT_EQ(core::load_le_double(Find(recs, 0x0028)[0]->Body.data()), 0.75);
  // Orientation "default" prints portrait.
  const auto setup = Find(recs, 0x00A1);
  ASSERT_EQ(setup.size(), 1u);
  EXPECT_TRUE(core::load_le16(setup[0]->Body.data() + 10) & 0x0002);
  // No selection: one SELECTION of pane 3 holding A1.
  const auto sel = Find(recs, 0x001D);
  ASSERT_EQ(sel.size(), 1u);
  EXPECT_EQ(sel[0]->Body.size(), 15u);
  EXPECT_EQ(sel[0]->Body[0], 3);
  // New sheets get the model's calculation settings.
  EXPECT_EQ(Find(recs, 0x000D)[0]->Body, (core::Bytes{1, 0}));
  EXPECT_EQ(Find(recs, 0x000C)[0]->Body, (core::Bytes{100, 0}));
}

// CALCMODE holds the model's mode as a signed word: "automatic except tables" is -1, not the model's 2;
// a mode the record cannot hold writes no record.
TEST(Writer, CalculationModeRecord) {
  struct Case {
    std::uint8_t mode;
    std::vector<core::Bytes> bodies;
  } cases[] = {
      {wb::ST_CalcMode_::manual, {{0, 0}}},
      {wb::ST_CalcMode_::auto_, {{1, 0}}},
      {wb::ST_CalcMode_::autoNoTable, {{0xFF, 0xFF}}},
      {3, {}},
  };
  for (const Case& c : cases) {
    Book b;
    b.wb.Add();
    b.m.Workbook->CalcPr.calcMode = c.mode;
    const auto recs = Records(b.Write());
    const auto found = Find(recs, 0x000D);
    std::vector<core::Bytes> bodies;
    for (const Record* r : found) bodies.push_back(r->Body);
    // One record per sheet.
    std::vector<core::Bytes> want;
    for (int sheet = 0; sheet < 2; ++sheet) want.insert(want.end(), c.bodies.begin(), c.bodies.end());
    EXPECT_EQ(bodies, want) << "mode " << int{c.mode};
  }
}

TEST(Writer, DefaultRowHeightKeepsItsFlags) {
  struct Case {
    double height;
    bool custom, hidden, thickTop, thickBottom;
    core::Bytes body;
  } cases[] = {
      {255, false, false, false, false, {0, 0, 255, 0}}, {256, true, false, false, false, {1, 0, 0, 1}},
      {300, false, true, false, false, {2, 0, 0x2C, 1}}, {300, false, false, true, true, {12, 0, 0x2C, 1}},
      {0, true, false, false, false, {0, 0, 255, 0}},
  };
  for (const Case& c : cases) {
    Book b;
    wb::TXc12SheetFormatPr& f = b.Sheet(0)->GetDataSheet()->SheetFormatPr;
    f.defaultRowHeight = c.height;
    f.customHeight = c.custom;
    f.zeroHeight = c.hidden;
    f.thickTop = c.thickTop;
    f.thickBottom = c.thickBottom;
    const auto recs = Records(b.Write());
    const auto drh = Find(recs, 0x0225);
    ASSERT_EQ(drh.size(), 1u);
    EXPECT_EQ(drh[0]->Body, c.body) << c.height;
  }
}

TEST(Writer, FrozenPaneKeepsItsUnits) {
  Book b;
  wb::TXc12SheetView* v = b.Sheet(0)->GetView();
  ASSERT_NE(v, nullptr);
  v->Pane.Present = true;
  v->Pane.state = wb::ST_PaneState_::frozen;
  v->Pane.xSplit = 2;
  v->Pane.ySplit = 3;
  v->Pane.topLeftCell = wb::CellAreaFromCell(2, 3);
  v->Pane.activePane = wb::ST_Pane_::bottomRight;
  const auto recs = Records(b.Write());
  const auto pane = Find(recs, 0x0041);
  ASSERT_EQ(pane.size(), 1u);
  EXPECT_EQ(pane[0]->Body, (core::Bytes{2, 0, 3, 0, 3, 0, 2, 0, 0, 0}));
  EXPECT_EQ(core::load_le16(Find(recs, 0x023E)[0]->Body.data()) & 0x0108, 0x0108);
}

TEST(Writer, NamesAndHyperlinks) {
  Book b;
  b.wb.Add();
  wb::TXc12DefinedName* pa = b.m.Workbook->DefinedNames->AddBuiltIn(wb::bnPrintArea, 1);
  pa->RefKind = wb::nrkArea;
  pa->RefSheet = 1;
  pa->RefArea = wb::CellAreaFromBox(0, 0, 3, 9);
  wb::TXc12Hyperlink* h = b.Sheet(0)->GetDataSheet()->Hyperlinks->Add();
  h->Kind = wb::xhltURL;
  h->Address = u"http://a.b/";
  h->Display = u"abcd";
  h->Tooltip = u"tip";
  h->Ref = wb::CellAreaFromCell(1, 1);
  wb::TXc12Hyperlink* f = b.Sheet(0)->GetDataSheet()->Hyperlinks->Add();
  f->Kind = wb::xhltFile;
  f->Address = u"..\\..\\x.txt";
  f->Ref = wb::CellAreaFromCell(2, 2);
  const auto recs = Records(b.Write());

  const auto names = Find(recs, 0x0018);
  ASSERT_EQ(names.size(), 1u);
  const core::Bytes& n = names[0]->Body;
  EXPECT_EQ(core::load_le16(n.data()), 0x0020);
  EXPECT_EQ(n[3], 1);
  EXPECT_EQ(core::load_le16(n.data() + 4), 11);
  EXPECT_EQ(core::load_le16(n.data() + 8), 2);
  EXPECT_EQ(core::Bytes(n.begin() + 14, n.end()), (core::Bytes{0, 6, 0x3B, 1, 0, 0, 0, 9, 0, 0, 0, 3, 0}));
  // SUPBOOK and EXTERNSHEET come right before the first NAME.
  auto it = std::find_if(recs.begin(), recs.end(), [](const Record& r) { return r.Id == 0x0018; });
  EXPECT_EQ((it - 1)->Id, 0x0017);
  EXPECT_EQ((it - 2)->Id, 0x01AE);
  EXPECT_EQ((it - 2)->Body, (core::Bytes{2, 0, 1, 4}));

  const auto links = Find(recs, 0x01B8);
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(core::load_le32(links[0]->Body.data() + 28), 0x17u);
  EXPECT_EQ(links[0]->Body.size(), 32 + 14 + 20 + (2 * 11 + 2u));
  EXPECT_EQ(core::load_le16(links[0]->Body.data()), 1);
  // The tooltip follows its link directly.
  auto l = std::find_if(recs.begin(), recs.end(), [&](const Record& r) { return &r == links[0]; });
  EXPECT_EQ((l + 1)->Id, 0x0800);
  EXPECT_EQ(core::load_le16(links[1]->Body.data() + 48), 2);  // two up-levels
  EXPECT_EQ(f->Address, u"..\\..\\x.txt");
}

// A workbook with a sheet table of its own (here one that lists only the first sheet, as a file read
// with a reference to that sheet has): a name on a sheet the table does not list yet still refers to
// its own sheet, through an entry added for it, and one on a listed sheet takes the listed entry. A
// name whose sheet was deleted (its byte code kept, its reference gone) is #REF!, not a cell of
// whatever sheet took the deleted one's place.
TEST(Writer, NamesReferToTheirOwnSheetThroughTheFilesTable) {
  Book b;
  b.wb.Add();
  b.wb.Add();
  b.doc->ExternalNames().GetInternalSheetRef(0, 3);
  const struct {
    const char16_t* name;
    std::uint8_t kind;
    int sheet;  // -1: the definition is #REF!
  } cases[] = {
      {u"OnFirst", wb::nrkArea, 0},
      {u"OnThird", wb::nrkArea, 2},
      {u"OnSecond", wb::nrkCell, 1},
      {u"SheetGone", wb::nrkInvalid, -1},
  };
  for (const auto& c : cases) {
    wb::TXc12DefinedName* n = b.m.Workbook->DefinedNames->Add(c.name, -1);
    n->RefKind = static_cast<wb::TXc12NameRefKind>(c.kind);
    n->RefSheet = c.sheet < 0 ? 1 : c.sheet;
    n->RefArea = wb::CellAreaFromBox(1, 2, c.kind == wb::nrkArea ? 3 : 1, c.kind == wb::nrkArea ? 4 : 2);
    // The engine's byte code of an area on the second sheet, as the name held before its sheet went.
    if (c.kind == wb::nrkInvalid) n->Compiled = {0xA6, 2, 0, 0, 0, 4, 0, 0, 0, 1, 0, 3, 0, 1};
  }
  const auto recs = Records(b.Write());
  const auto books = Find(recs, 0x01AE);
  ASSERT_EQ(books.size(), 1u);
  EXPECT_EQ(books[0]->Body, (core::Bytes{3, 0, 1, 4})) << "the workbook itself, three sheets";
  const auto sheets = Find(recs, 0x0017);
  ASSERT_EQ(sheets.size(), 1u);
  const core::Bytes& x = sheets[0]->Body;
  const int entries = core::load_le16(x.data());
  ASSERT_EQ(x.size(), 2u + 6u * static_cast<std::size_t>(entries));
  const auto names = Find(recs, 0x0018);
  ASSERT_EQ(names.size(), std::size(cases));
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(i);
    const core::Bytes& n = names[i]->Body;
    const std::size_t head = 15 + 2 * std::char_traits<char16_t>::length(cases[i].name);
    ASSERT_EQ(core::load_le16(n.data() + 4), n.size() - head) << "the definition's length";
    if (cases[i].sheet < 0) {
      EXPECT_EQ(core::Bytes(n.begin() + static_cast<std::ptrdiff_t>(head), n.end()), (core::Bytes{0x1C, 0x17}));
      continue;
    }
    ASSERT_EQ(n.size(), head + 11);
    const std::uint8_t* def = n.data() + head;
    ASSERT_EQ(def[0], 0x3B);
    const int ixti = core::load_le16(def + 1);
    ASSERT_LT(ixti, entries);
    // The entry: the own workbook (SUPBOOK 0), the name's sheet as first and last.
    EXPECT_EQ(core::load_le16(x.data() + 2 + 6 * ixti), 0);
    EXPECT_EQ(core::load_le16(x.data() + 4 + 6 * ixti), cases[i].sheet);
    EXPECT_EQ(core::load_le16(x.data() + 6 + 6 * ixti), cases[i].sheet);
    if (cases[i].sheet == 0) {
      EXPECT_EQ(ixti, 0) << "the listed entry taken";
    }
  }
}

// An add-in's functions are names of its SUPBOOK, which lists one sheet and the add-in marker; each
// function follows it as an EXTERNNAME of its own, its value #REF!.
TEST(Writer, AnAddInsSupBookListsItsFunctions) {
  Book b;
  int ext = -1, index = -1;
  b.doc->ExternalNames().AddInFunction(u"MYFUNC", ext, index);
  const auto recs = Records(b.Write());
  auto book = std::find_if(recs.begin(), recs.end(), [](const Record& r) { return r.Id == 0x01AE; });
  ASSERT_NE(book, recs.end());
  EXPECT_EQ(book->Body, (core::Bytes{1, 0, 1, 0x3A}));
  ASSERT_NE(book + 1, recs.end());
  EXPECT_EQ((book + 1)->Id, 0x0023);
  EXPECT_EQ((book + 1)->Body,
            (core::Bytes{0, 0, 0, 0, 0, 0, 6, 1, 'M', 0, 'Y', 0, 'F', 0, 'U', 0, 'N', 0, 'C', 0, 2, 0, 0x1C, 0x17}));
}

// A link's HLINK holds at most a record's 8224 bytes: a URL that fills them to the last is written,
// one character more is refused naming the cell. A URL link takes 32 bytes of head, 16 of moniker,
// its byte count and its characters with their closing zero: 54 + 2 bytes a character.
TEST(Writer, AHyperlinkFillsItsRecordToTheLastByte) {
  for (const auto& [chars, fits] : {std::pair{4085, true}, {4086, false}}) {
    SCOPED_TRACE(chars);
    Book b;
    wb::TXc12Hyperlink* h = b.Sheet(0)->GetDataSheet()->Hyperlinks->Add();
    h->Kind = wb::xhltURL;
    h->Address = u"http://" + std::u16string(static_cast<std::size_t>(chars - 7), u'a');
    h->Ref = wb::CellAreaFromCell(1, 2);
    if (fits) {
      const auto recs = Records(b.Write());
      const auto links = Find(recs, 0x01B8);
      ASSERT_EQ(links.size(), 1u);
      EXPECT_EQ(links[0]->Body.size(), 8224u);
    } else {
      try {
        b.Write();
        ADD_FAILURE() << "written";
      } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Hyperlink in cell 2:1 too long");
      }
    }
  }
}

// The flags of a macro's name (a function of the VBA project a cell calls) come back as they were
// read: without the procedure flag LibreOffice reads each call of it as #NAME?.
TEST(Writer, NameFlagsOfMacrosAreKept) {
  struct Case {
    const char16_t* Name;
    bool Function, VbProcedure, Xlm, Hidden;
    std::uint16_t Options;
  } cases[] = {
      {u"getColumnSum", true, true, true, false, 0x000E},
      {u"xlmCommand", false, false, true, false, 0x0008},
      {u"hiddenFunction", true, false, false, true, 0x0003},
      {u"plain", false, false, false, false, 0x0000},
  };
  Book b;
  for (const Case& c : cases) {
    wb::TXc12DefinedName* n = b.m.Workbook->DefinedNames->Add(c.Name, -1);
    n->Function = c.Function;
    n->VbProcedure = c.VbProcedure;
    n->Xlm = c.Xlm;
    n->Hidden = c.Hidden;
  }
  const core::Bytes file = b.Write();
  const auto recs = Records(file);
  const auto names = Find(recs, 0x0018);
  ASSERT_EQ(names.size(), std::size(cases));
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(core::load_le16(names[i]->Body.data()), cases[i].Options) << i;

  Book back(true);
  ReadXLSStream(*back.doc, core::ByteSpan(file.data(), file.size()));
  wb::TXc12DefinedNames& read = *back.m.Workbook->DefinedNames;
  ASSERT_EQ(read.Count(), static_cast<int>(std::size(cases)));
  for (int i = 0; i < read.Count(); ++i) {
    const Case& c = cases[i];
    const wb::TXc12DefinedName& n = *read.GetItems(i);
    EXPECT_EQ(n.Name, c.Name);
    EXPECT_EQ(n.Function, c.Function) << i;
    EXPECT_EQ(n.VbProcedure, c.VbProcedure) << i;
    EXPECT_EQ(n.Xlm, c.Xlm) << i;
    EXPECT_EQ(n.Hidden, c.Hidden) << i;
  }
}
// A name whose definition the encoder refuses is written without it, and the error says which name,
// what its definition was and why, not the formula parser's bare "Error in formula".
TEST(Writer, ANameThatDoesNotCompileIsReportedWithItsDefinition) {
  Book b;
  wb::TXc12DefinedName* n = b.m.Workbook->DefinedNames->Add(u"Rate", -1);
  n->Definition = u"1+";
  n->Compiled = {0x1E, 1, 0};
  core::Bytes out;
  TXLSWriteXLS w(*b.doc);
  w.FormulaEncoder = [](wb::TXc12Manager&, int, const std::u16string&, core::Bytes&) -> core::Bytes {
    throw Exception("Missing operand");
  };
  EXPECT_THROW(w.Write(&out), std::exception);
  b.errors.SetSaveToList(true);
  out.clear();
  w.Write(&out);
  ASSERT_EQ(b.errors.Messages().size(), 1u);
  EXPECT_EQ(b.errors.Messages()[0].Text,
            u"E2002: The name \"Rate\" is written without its definition: \"1+\" does not compile (Missing operand)");
  const auto recs = Records(out);
  const auto names = Find(recs, 0x0018);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(core::load_le16(names[0]->Body.data() + 4), 0) << "no definition";
}

TEST(Writer, StylesFontsAndFormats) {
  Book b;
  b.Sheet(0)->SetAsString(0, 0, u"t");
  wb::TXLSRange* r = b.Sheet(0)->GetRange(u"A1");
  r->SetFontName(u"宋体");
  r->SetFontStyle(wb::FontStyleBit(wb::xfsBold));
  r->SetBorderBottomStyle(wb::cbsThin);
  r->SetFillColor(0xFF0000);
  // The cell's font takes the automatic colour; the default font stays black.
  wb::TMMUCellRef a1;
  ASSERT_TRUE(b.Cells(0)->FindCell(0, 0, a1));
  b.m.StyleSheet->XFs->GetItem(wb::TXLSCellMMU::GetStyle(a1))->GetFont()->ColorRef().ColorType = wb::xctAuto;
  const auto recs = Records(b.Write());
  const auto fonts = Find(recs, 0x0031);
  ASSERT_GE(fonts.size(), 2u);
  const auto xfs = Find(recs, 0x00E0);
  ASSERT_GE(xfs.size(), 17u);
  // The cell's XF comes after the 15 style XFs and the default cell XF.
  const auto sst = Find(recs, 0x00FD);
  ASSERT_EQ(sst.size(), 1u);
  const int xf = core::load_le16(sst[0]->Body.data() + 4);
  ASSERT_GE(xf, 16);
  const core::Bytes& x = xfs[static_cast<std::size_t>(xf)]->Body;
  const int font = core::load_le16(x.data());
  ASSERT_NE(font, 4);
  const core::Bytes& fb = fonts[static_cast<std::size_t>(font < 4 ? font : font - 1)]->Body;
  EXPECT_EQ(core::load_le16(fb.data() + 6), 700);
  EXPECT_EQ(core::load_le16(fb.data() + 16), u'宋');
  EXPECT_EQ(core::load_le16(fb.data() + 4), 0x7FFF) << "the automatic colour";
  EXPECT_EQ(core::load_le16(fonts[0]->Body.data() + 4), 8) << "black";
  EXPECT_EQ(core::load_le16(x.data() + 10) >> 12, wb::cbsThin);
  EXPECT_TRUE(core::load_le16(x.data() + 8) & 0x2000);
  EXPECT_EQ(core::load_le32(x.data() + 14) >> 26, 1u);   // solid
  EXPECT_EQ(core::load_le16(x.data() + 18) & 0x7F, 10);  // red is palette index 10
  EXPECT_TRUE(Find(recs, 0x0092).empty());               // palette unchanged
}

// A workbook read from a BIFF8 file keeps the file's numbering of its formats (its default cell
// format is XF 15, not the model's first): a BIFF5 save of it names only the cells whose formats
// differ from that default.
TEST(Writer, ABIFF5SaveOfAReadWorkbookNamesOnlyItsFormattedCells) {
  Book b;
  b.Sheet(0)->SetAsString(0, 0, u"plain");
  b.Sheet(0)->SetAsFloat(0, 1, 2);
  b.Sheet(0)->SetAsString(1, 0, u"bold");
  b.Sheet(0)->GetRange(u"B1")->SetFontStyle(wb::FontStyleBit(wb::xfsBold));
  const core::Bytes first = b.Write();
  Book back(true);
  ReadXLSStream(*back.doc, core::ByteSpan(first.data(), first.size()));
  back.errors.SetSaveToList(true);
  back.doc->SetVersion(5);
  back.Write();
  const std::vector<std::string> got = back.MessageTexts();
  EXPECT_EQ(got, std::vector<std::string>{"W2002: The .xls save in BIFF5 leaves out the format of cell B1 of sheet "
                                          "\"Sheet1\", with the font \"Calibri\" 11 bold: a BIFF5 save writes every "
                                          "cell in one fixed format"});
}

// A workbook read from a BIFF8 file keeps the records it has no model for as read; a BIFF5 save
// writes no BIFF8 record, and names those it leaves out. Records stating nothing but the format's
// defaults (all zero, as DSF and PROT4REV here) are no loss.
TEST(Writer, ABIFF5SaveOfABIFF8FileNamesTheRecordsItLeavesOut) {
  Book b;
  b.Sheet(0)->SetAsString(0, 0, u"x");
  b.Write();  // fills the storages
  const std::uint8_t selfs[] = {1, 0}, zoom[] = {3, 0, 2, 0};
  b.doc->Globals().Insert(b.doc->Globals().IndexOf(BIFFRECID_EOF), MakeIdLen(0x0160, 2), selfs);
  TBaseRecordStorage& sheet = b.doc->GetSheet(0)->Records();
  sheet.Insert(sheet.IndexOf(BIFFRECID_EOF), MakeIdLen(0x00A0, 4), zoom);
  sheet.Insert(sheet.IndexOf(BIFFRECID_EOF), MakeIdLen(0x00A0, 4), zoom);
  const core::Bytes first = b.Write();
  Book back(true);
  ReadXLSStream(*back.doc, core::ByteSpan(first.data(), first.size()));
  back.errors.SetSaveToList(true);
  back.doc->SetVersion(5);
  back.Write();
  const std::vector<std::string> got = back.MessageTexts();
  EXPECT_EQ(got, (std::vector<std::string>{
                     "W2002: The .xls save in BIFF5 leaves out 1 record of the workbook globals that was kept as read "
                     "from a BIFF8 file (id 0x0160): a BIFF5 file does not hold it in that form",
                     "W2002: The .xls save in BIFF5 leaves out 2 records of sheet \"Sheet1\" that were kept as read "
                     "from a BIFF8 file (id 0x00A0): a BIFF5 file does not hold them in that form"}));
}

// The TABLE record of a data table read from a file is kept as read; it belongs right after the
// FORMULA of the table's first cell (whose tokens name that cell), before its STRING, where readers
// look for it: written among the sheet's other records, the table was lost to them.
TEST(Writer, ADataTableRecordFollowsItsFirstCell) {
  for (const bool text : {false, true}) {
    SCOPED_TRACE(text ? "text result" : "number result");
    Book b;
    b.Sheet(0)->SetAsFloat(0, 0, 1);
    const std::vector<std::uint8_t> table = {0x02, 3, 0, 4, 0};  // ptgTbl naming E4 itself
    b.Formula(0, 4, 3, table, [&](wb::TXLSFormulaHelper& F) {
      if (text) {
        F.SetResultString(u"t");
      } else {
        F.SetResultFloat(2.5);
      }
    });
    b.Formula(0, 4, 4, table, [](wb::TXLSFormulaHelper& F) { F.SetResultFloat(3.5); });
    b.Write();  // fills the storages
    // TABLE for E4:E5: first and last row, first and last column, options, input cells.
    const std::uint8_t body[] = {3, 0, 4, 0, 4, 4, 0, 0, 3, 0, 3, 0, 0, 0, 0, 0};
    TBaseRecordStorage& sheet = b.doc->GetSheet(0)->Records();
    sheet.Insert(sheet.IndexOf(BIFFRECID_EOF), MakeIdLen(BIFFRECID_TABLE, sizeof body), body);
    const auto recs = Records(b.Write());
    std::vector<std::uint16_t> after;  // the records after the FORMULA of E4
    for (std::size_t i = 0; i + 2 < recs.size(); ++i)
      if (recs[i].Id == BIFFRECID_FORMULA && core::load_le16(recs[i].Body.data()) == 3 &&
          core::load_le16(recs[i].Body.data() + 2) == 4)
        after = {recs[i + 1].Id, recs[i + 2].Id};
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0], BIFFRECID_TABLE);
    EXPECT_EQ(after[1] == BIFFRECID_STRING, text);
    EXPECT_EQ(Find(recs, BIFFRECID_TABLE).size(), 1u);
  }
}

// A BIFF5 text cut to fit its record is cut between characters of the code page, never inside a
// double-byte one: a half character would make the whole text unreadable to other programs.
TEST(Writer, ABIFF5CutKeepsWholeDoubleByteCharacters) {
  struct CodePage {
    int was = wb::TFormatSettings::GetAnsiCodePage();
    CodePage() { wb::TFormatSettings::SetAnsiCodePage(936); }
    ~CodePage() { wb::TFormatSettings::SetAnsiCodePage(was); }
  } codePage;
  const std::u16string han(200, u'\u4E2D');  // two bytes each in code page 936
  struct Case {
    const char* name;
    std::function<void(Book&)> stage;
    std::uint16_t record;
    int at;     // where the text's length is, a byte (LengthBytes 1) or a word
    int width;  // of the length
    int keeps;  // bytes
  } cases[] = {
      {"a cell's text", [&](Book& B) { B.Sheet(0)->SetAsString(0, 0, han); }, 0x0204, 6, 2, 254},
      {"a formula's cached text",
       [&](Book& B) {
         B.Formula(0, 0, 0, {0x1E, 1, 0}, [&](wb::TXLSFormulaHelper& F) { F.SetResultString(han); });
       },
       0x0204, 6, 2, 254},
      {"a header", [&](Book& B) { B.m.Worksheets->GetItem(0)->HeaderFooter.oddHeader = han; }, 0x0014, 0, 1, 254},
      {"the user name", [&](Book& B) { B.m.Workbook->FileSharing.userName = han; }, 0x005C, 0, 1, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Book b;
    b.errors.SetSaveToList(true);
    b.doc->SetVersion(5);
    c.stage(b);
    const core::Bytes file = b.Write();
    const std::vector<Record> all = Records(file, u"Book");
    const auto recs = Find(all, c.record);
    ASSERT_EQ(recs.size(), 1u);
    const core::Bytes& body = recs[0]->Body;
    const int n = c.width == 1 ? body[static_cast<std::size_t>(c.at)] : core::load_le16(body.data() + c.at);
    EXPECT_EQ(n, c.keeps);
    // The bytes kept read back as the first characters.
    const std::string kept(body.begin() + c.at + c.width, body.begin() + c.at + c.width + n);
    EXPECT_EQ(core::utf16_to_utf8(core::codepage_to_utf16(936, kept)), core::utf16_to_utf8(han.substr(0, n / 2)));
  }
}

// A row past the last row of the file format (its height, format or hidden state set, no cells) has
// no ROW record there: the save names the rows it leaves out rather than write a record readers
// throw away.
TEST(Writer, RowsPastTheLastRowAreNamed) {
  struct Case {
    const char* name;
    int version;
    std::vector<int> rows;  // 0-based, each with a height of its own
    std::vector<std::u16string> warnings;
    int lastRowWritten;  // 1-based, 0 for none
  } cases[] = {
      {"BIFF5, the last row fits", 5, {16383}, {}, 16384},
      {"BIFF5, past it",
       5,
       {3, 16384, 30000},
       {u"W2002: The .xls save leaves out rows 16385, 30001 of sheet \"Sheet1\", past the last row (16384) of the "
        u"file format, with their heights and formats"},
       4},
      {"BIFF8, past it",
       6,
       {65535, 70000},
       {u"W2002: The .xls save leaves out row 70001 of sheet \"Sheet1\", past the last row (65536) of the file "
        u"format, with its height and format"},
       65536},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Book b;
    b.errors.SetSaveToList(true);
    if (c.version == 5) b.doc->SetVersion(5);
    for (int row : c.rows) {
      wb::TMMURowHeader h = b.Cells(0)->AddRow(row, 0);
      h.SetHeight(600);
      h.SetFlags(h.Flags() | wb::TMMURowHeader::rhfCustomHeight);
    }
    const core::Bytes file = b.Write();
    const std::vector<std::string> got = b.MessageTexts();
    std::vector<std::string> want;
    for (const auto& w : c.warnings) want.push_back(core::utf16_to_utf8(w));
    EXPECT_EQ(got, want);
    const std::vector<Record> all = Records(file, c.version == 5 ? u"Book" : u"Workbook");
    int last = 0;
    for (const Record* r : Find(all, 0x0208)) last = std::max(last, core::load_le16(r->Body.data()) + 1);
    EXPECT_EQ(last, c.lastRowWritten);
  }
}

// A workbook read from a BIFF5 file keeps the records it has no model for as read; its .xls save is
// BIFF8 and writes none of them back, and names those it leaves out. The older drawing objects are
// named on their own (a picture with its image data, a chart with its substream, which stays out of
// the sheet's), and records stating nothing but the defaults (all zero) are no loss; nor are those
// the save writes from the model (a sheet's copy of the workbook's WINDOW1).
TEST(Writer, ABIFF8SaveOfABIFF5FileNamesTheRecordsItLeavesOut) {
  struct Kept {
    bool globals;
    std::uint16_t id;
    std::vector<std::uint8_t> body;
  };
  const std::vector<std::uint8_t> chart = {0, 0, 0, 0, 5, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                           0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<std::uint8_t> picture = {0, 0, 0, 0, 8, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0,
                                             0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const struct {
    const char* what;
    std::vector<Kept> kept;
    std::vector<std::string> warnings;
  } cases[] = {
      {"zoom of a sheet",
       {{false, 0x00A0, {3, 0, 2, 0}}},
       {"W2002: The .xls save leaves out 1 record of sheet \"Sheet1\" that was kept as read from a BIFF5 file "
        "(id 0x00A0): the save writes no record of the older version back"}},
      {"globals and a sheet",
       {{true, 0x00DE, {0, 0, 0, 0, 9, 0, 3, 0}}, {false, 0x004D, {1, 2, 3}}, {false, 0x00A0, {3, 0, 2, 0}}},
       {"W2002: The .xls save leaves out 1 record of the workbook globals that was kept as read from a BIFF5 "
        "file (id 0x00DE): the save writes no record of the older version back",
        "W2002: The .xls save leaves out 2 records of sheet \"Sheet1\" that were kept as read from a BIFF5 file "
        "(ids 0x004D, 0x00A0): the save writes no record of the older version back"}},
      {"only defaults", {{true, 0x01AF, {0, 0}}, {false, 0x00A0, {0, 0, 0, 0}}}, {}},
      {"a picture with its image data",
       {{false, 0x005D, picture}, {false, 0x007F, {9, 0, 1, 0, 0, 0, 0, 0}}, {false, 0x003C, {7, 7}}},
       {"W2002: The .xls save leaves out the picture of object 1 of sheet \"Sheet1\" over B3:D5: it was read "
        "from a BIFF5 file, whose objects a BIFF8 file does not hold"}},
      {"a chart with its substream",
       {{false, 0x005D, chart},
        {false, 0x0809, {0, 5, 0x20, 0, 0, 0, 0, 0}},
        {false, 0x1002, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0}},
        {false, 0x000A, {}}},
       {"W2002: The .xls save leaves out the chart of object 2 of sheet \"Sheet1\" over A1:B2: it was read "
        "from a BIFF5 file, whose objects a BIFF8 file does not hold"}},
      {"printer settings, continued",
       {{false, 0x004D, {1, 2, 3}}, {false, 0x003C, {4, 5}}},
       {"W2002: The .xls save leaves out 1 record of sheet \"Sheet1\" that was kept as read from a BIFF5 file "
        "(id 0x004D): the save writes no record of the older version back"}},
      // An empty body stands for the WINDOW1 of the globals as written.
      {"a sheet's copy of the workbook window", {{false, 0x003D, {}}}, {}},
      {"a sheet's window of its own",
       {{false, 0x003D, {0, 0, 0, 0, 0, 1, 0, 1, 0x38, 0, 0, 0, 0, 0, 1, 0, 0x58, 2}}},
       {"W2002: The .xls save leaves out 1 record of sheet \"Sheet1\" that was kept as read from a BIFF5 file "
        "(id 0x003D): the save writes no record of the older version back"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A BIFF5 file as written, with the kept records put before the EOF of the globals or the sheet
    // (the sheet's BOUNDSHEET offset moves with what goes before it).
    Book b;
    b.Sheet(0)->SetAsString(0, 0, u"x");
    b.doc->SetVersion(5);
    const core::Bytes file = b.Write();
    const std::vector<Record> written = Records(file, u"Book");
    core::Bytes first;
    auto put = [&first](std::uint16_t Id, const std::vector<std::uint8_t>& Body) {
      const std::uint8_t h[] = {static_cast<std::uint8_t>(Id), static_cast<std::uint8_t>(Id >> 8),
                                static_cast<std::uint8_t>(Body.size()), static_cast<std::uint8_t>(Body.size() >> 8)};
      first.insert(first.end(), h, h + 4);
      first.insert(first.end(), Body.begin(), Body.end());
    };
    std::uint32_t added = 0;
    for (const Kept& k : c.kept) added += k.globals ? 4 + static_cast<std::uint32_t>(k.body.size()) : 0;
    bool globals = true;
    for (const Record& r : written) {
      std::vector<std::uint8_t> body(r.Body.begin(), r.Body.end());
      if (r.Id == 0x0085) core::store_le32(body.data(), core::load_le32(body.data()) + added);
      if (r.Id == BIFFRECID_EOF) {
        for (const Kept& k : c.kept)
          if (k.globals == globals)
            put(k.id, k.id == 0x003D && k.body.empty() ? Find(written, 0x003D).at(0)->Body : k.body);
        globals = false;
      }
      put(r.Id, body);
    }
    platform::storage::CompoundFile cf = platform::storage::CompoundFile::parse(file);
    cf.root().open_stream(u"Book")->data = first;
    first = cf.serialize();
    Book back(true);
    ReadXLSStream(*back.doc, core::ByteSpan(first.data(), first.size()));
    back.errors.SetSaveToList(true);
    back.Write();
    const std::vector<std::string> got = back.MessageTexts();
    EXPECT_EQ(got, c.warnings);
    // One substream for the globals and one for the sheet, none inside it.
    const std::vector<Record> saved = Records(back.Write());
    EXPECT_EQ(Find(saved, 0x0809).size(), 2u);
    EXPECT_EQ(Find(saved, BIFFRECID_EOF).size(), 2u);
  }
}

// A workbook read from an .xls file holds its FONT records from model font 1 on (model font 0 is the
// built-in one, which such a save does not write): a cell format added after the read with the model's
// font 0 is saved naming the first FONT record, the workbook's default font, not the one after it.
TEST(Writer, AFormatAddedAfterAReadWithTheBuiltInFontNamesTheFirstFont) {
  Book b;
  wb::TXc12DataStyleSheet& ss = *b.m.StyleSheet;
  while (ss.Fonts->Count() < 2) ss.Fonts->Add()->Assign(*ss.Fonts->GetItem(0));
  ss.Fonts->GetItem(1)->SetStyle(wb::FontStyleBit(wb::xfsBold));
  ASSERT_EQ(ss.Fonts->GetItem(0)->GetStyle(), 0);
  b.Sheet(0)->SetAsString(0, 0, u"read");
  const core::Bytes first = b.Write();
  Book back(true);
  ReadXLSStream(*back.doc, core::ByteSpan(first.data(), first.size()));
  wb::TXc12DataStyleSheet& rs = *back.m.StyleSheet;
  auto xf = std::make_unique<wb::TXc12XF>(rs.XFs.get());
  rs.ResetXF(*xf);
  ASSERT_EQ(xf->GetFont(), rs.Fonts->GetItem(0));
  wb::TXc12XF* raw = xf.get();
  const int index = rs.XFs->AddXF(std::move(xf));
  rs.XFEditor->UseXF(raw);
  back.m.Worksheets->GetItem(0)->Cells->WriteFloat(0, 3, index, 1.0 / 3);  // a NUMBER, not an RK
  const core::Bytes second = back.Write();

  const auto recs = Records(second);
  const auto numbers = Find(recs, 0x0203);
  ASSERT_EQ(numbers.size(), 1u);
  const int cellXF = core::load_le16(numbers[0]->Body.data() + 4);
  const auto xfs = Find(recs, 0x00E0);
  ASSERT_LT(static_cast<std::size_t>(cellXF), xfs.size());
  EXPECT_EQ(core::load_le16(xfs[static_cast<std::size_t>(cellXF)]->Body.data()), 0) << "the XF's FONT index";
  const auto fonts = Find(recs, 0x0031);
  ASSERT_GE(fonts.size(), 2u);
  EXPECT_EQ(core::load_le16(fonts[0]->Body.data() + 6), 400) << "FONT 0 is the plain default";
  EXPECT_EQ(core::load_le16(fonts[1]->Body.data() + 6), 700) << "FONT 1 is the bold one";
}

// A workbook read from a file without FONT records (its formats name font 0 all the same) keeps its
// file's style layout when saved: the save writes the model's built-in font as FONT 0, which every
// XF it writes names, where it wrote no FONT record at all.
TEST(Writer, AReadWorkbookWithoutFontsIsSavedWithTheFontItsFormatsName) {
  Book b;
  b.Sheet(0)->SetAsString(0, 0, u"read");
  const core::Bytes written = b.Write();
  platform::storage::CompoundFile cf = platform::storage::CompoundFile::parse(written);
  core::Bytes& stream = cf.root().open_stream(u"Workbook")->data;
  for (const Record& r : Records(written))
    if (r.Id == 0x0031) core::store_le16(stream.data() + r.Pos, 0x00EF);  // a record no reader knows
  const core::Bytes fontless = cf.serialize();
  Book back(true);
  ReadXLSStream(*back.doc, core::ByteSpan(fontless.data(), fontless.size()));
  ASSERT_EQ(back.m.StyleSheet->Fonts->Count(), 1);
  ASSERT_GE(back.m.StyleSheet->XFs->Count(), 17) << "saved with the file's style layout";

  const auto recs = Records(back.Write());
  const auto fonts = Find(recs, 0x0031);
  ASSERT_EQ(fonts.size(), 1u);
  EXPECT_EQ(core::load_le16(fonts[0]->Body.data()), back.m.StyleSheet->Fonts->GetItem(0)->GetSize() * 20);
  for (const Record* x : Find(recs, 0x00E0)) EXPECT_EQ(core::load_le16(x->Body.data()), 0) << "XF at " << x->Pos;
}

// The palette is the workbook's: the writer writes it and picks the nearest entries from it, the
// reader fills the reading workbook's, and the process's palette is left alone by both.
TEST(Writer, PaletteBelongsToTheWorkbook) {
  const wb::TXc12Palette process = wb::Xc12Palette();
  Book b;
  b.m.StyleSheet->Palette[40] = 0x00123456;
  b.Sheet(0)->SetAsString(0, 0, u"t");
  b.Sheet(0)->GetRange(u"A1")->SetFillColor(0x563412);  // 0xRRGGBB; the palette holds 0x00BBGGRR
  const core::Bytes file = b.Write();
  const auto recs = Records(file);
  const auto palette = Find(recs, 0x0092);
  ASSERT_EQ(palette.size(), 1u);
  EXPECT_EQ(core::load_le32(palette[0]->Body.data() + 2 + 4 * (40 - 8)), 0x00123456u);
  const auto xfs = Find(recs, 0x00E0);
  const auto sst = Find(recs, 0x00FD);
  ASSERT_EQ(sst.size(), 1u);
  const core::Bytes& x = xfs[core::load_le16(sst[0]->Body.data() + 4)]->Body;
  EXPECT_EQ(core::load_le16(x.data() + 18) & 0x7F, 40);
  EXPECT_EQ(wb::Xc12Palette(), process);

  Book back(true);
  const core::ByteSpan span(file.data(), file.size());
  ReadXLSStream(*back.doc, span);
  EXPECT_EQ(back.m.StyleSheet->Palette[40], 0x00123456u);
  EXPECT_EQ(back.m.StyleSheet->Palette[41], wb::Xc12DefaultPalette[41]);
  EXPECT_EQ(wb::Xc12Palette(), process);
  // A fresh workbook starts from the default palette, whatever another one holds.
  Book other;
  EXPECT_EQ(other.m.StyleSheet->Palette[40], wb::Xc12StartPalette()[40]);
}

TEST(Writer, RefusesWhatItCannotWrite) {
  {
    // Only BIFF8 has the encryption: a BIFF5 workbook with a password is not written in clear.
    Book b;
    b.doc->SetVersion(5);
    b.doc->Password = u"secret";
    EXPECT_THROW(b.Write(), Exception);
  }
  {
    // A failure inside the globals carries the record number: here stored tokens whose extra data
    // would run past their end.
    Book b;
    b.m.Workbook->DefinedNames->Add(u"arr", -1)->Compiled = {0xFE, 5, 0, 0x1E, 1, 0};
    try {
      b.Write();
      FAIL();
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Error on writing record # ", 0), 0u) << e.what();
      // One line: a bare carriage return would overwrite the record number on a terminal.
      EXPECT_NE(std::string(e.what()).find(": Invalid stored formula"), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find_first_of("\r\n"), std::string::npos) << e.what();
    }
  }
  {
    Book b;
    b.Cells(0)->WriteError(0, 0, 0, 0);
    try {
      b.Write();
      FAIL();
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find("Invalid error value in cell 0:0"), std::string::npos);
    }
  }
}

// A workbook read from a BIFF2 or BIFF3 worksheet file keeps records that no .xls version written here
// holds: its .xls save is refused whatever version it was set to, rather than written unreadable.
TEST(Writer, AWorkbookReadFromBIFF2OrBIFF3IsNotSavedAsXls) {
  for (const int read : {2, 3}) {
    biff_testing::Stream s;
    if (read == 2) s.rec(0x0009, biff_testing::B().u16(2).u16(0x10).d);
    else s.rec(0x0209, biff_testing::B().u16(0).u16(0x10).u16(0).d);
    if (read == 2) s.rec(0x0003, biff_testing::B().u16(0).u16(0).u8(0).u8(0).u8(0).f64(1000).d);
    else s.rec(0x0203, biff_testing::B().u16(0).u16(0).u16(0).f64(1000).d);
    s.eof();
    for (const int target : {5, 8}) {
      SCOPED_TRACE("BIFF" + std::to_string(read) + " saved as BIFF" + std::to_string(target));
      // A worksheet file of plain records, read through the file road.
      const std::string path = ::testing::TempDir() + "thc_writer_biff" + std::to_string(read) + ".xls";
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(s.d.data()), static_cast<std::streamsize>(s.d.size()));
      Book b(true);
      ReadXLSFile(*b.doc, core::utf8_to_utf16(path));
      std::remove(path.c_str());
      ASSERT_EQ(b.doc->VersionRead, read);
      b.doc->SetVersion(target == 5 ? 5 : 6);
      std::string error;
      try {
        b.Write();
      } catch (const Exception& e) {
        error = e.what();
      }
      EXPECT_EQ(error, "Can not write Excel 2.1/3.0 files: the workbook was read from a BIFF" + std::to_string(read) +
                           " file");
    }
  }
}

TEST(Writer, BIFF5WritesBIFF5RecordsOnly) {
  Book b;
  b.doc->SetVersion(5);
  b.Sheet(0)->SetAsString(0, 0, u"abc");
  b.Cells(0)->WriteFloat(1, 0, 0, 2.5);
  b.m.Workbook->FileSharing.userName = u"Ann";
  b.Formula(0, 2, 0, {0x1E, 1, 0}, [](wb::TXLSFormulaHelper& F) { F.SetResultFloat(1); });
  const auto recs = Records(b.Write(), u"Book");
  EXPECT_EQ(recs[0].Body.size(), 8u);
  EXPECT_TRUE(Find(recs, 0x00FC).empty());
  EXPECT_TRUE(Find(recs, 0x00FD).empty());
  EXPECT_TRUE(Find(recs, 0x0006).empty());
  EXPECT_TRUE(Find(recs, 0x0161).empty());
  const auto xfs = Find(recs, 0x00E0);
  ASSERT_EQ(xfs.size(), 21u);
  // The cell formats of the built-in number styles (Comma, Comma [0], Currency, Currency [0],
  // Percent), each with its own number format.
  const int styleFormats[] = {43, 41, 44, 42, 9};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(xfs[static_cast<std::size_t>(16 + i)]->Body[2], styleFormats[i]) << 16 + i;
  const auto label = Find(recs, 0x0204);
  ASSERT_EQ(label.size(), 1u);
  EXPECT_EQ(core::Bytes(label[0]->Body.begin() + 6, label[0]->Body.end()), (core::Bytes{3, 0, 'a', 'b', 'c'}));
  EXPECT_EQ(Find(recs, 0x0200)[0]->Body.size(), 10u);
  EXPECT_EQ(Find(recs, 0x023E)[0]->Body.size(), 10u);
  const auto wa = Find(recs, 0x005C);
  ASSERT_EQ(wa.size(), 1u);
  EXPECT_EQ(core::Bytes(wa[0]->Body.begin(), wa[0]->Body.begin() + 5), (core::Bytes{3, 'A', 'n', 'n', ' '}));
}

// BIFF5 holds no BIFF8 tokens: each formula cell is saved as its cached value, in the record of
// that value's kind.
TEST(Writer, BIFF5SavesFormulasAsTheirCachedValues) {
  Book b;
  b.doc->SetVersion(5);
  const std::vector<std::uint8_t> one = {0x1E, 1, 0};
  b.Formula(0, 0, 0, one, [](wb::TXLSFormulaHelper& F) { F.SetResultFloat(2.5); });
  b.Formula(0, 1, 0, one, [](wb::TXLSFormulaHelper& F) { F.SetResultString(u"Hi"); });
  b.Formula(0, 2, 0, one, [](wb::TXLSFormulaHelper& F) { F.SetResultBoolean(true); });
  b.Formula(0, 3, 0, one, [](wb::TXLSFormulaHelper& F) { F.SetResultError(wb::errDiv0); });
  const auto recs = Records(b.Write(), u"Book");
  EXPECT_TRUE(Find(recs, 0x0006).empty());
  const auto number = Find(recs, 0x0203), label = Find(recs, 0x0204), boolerr = Find(recs, 0x0205);
  ASSERT_EQ(number.size(), 1u);
  EXPECT_EQ(core::load_le_double(number[0]->Body.data() + 6), 2.5);
  ASSERT_EQ(label.size(), 1u);
  EXPECT_EQ(core::Bytes(label[0]->Body.begin() + 6, label[0]->Body.end()), (core::Bytes{2, 0, 'H', 'i'}));
  ASSERT_EQ(boolerr.size(), 2u);
  EXPECT_EQ(core::Bytes(boolerr[0]->Body.begin() + 6, boolerr[0]->Body.end()), (core::Bytes{1, 0}));
  EXPECT_EQ(core::Bytes(boolerr[1]->Body.begin() + 6, boolerr[1]->Body.end()), (core::Bytes{0x07, 1}));
}

// A BIFF5 file carries the fixed style block of 21 XFs: cells, rows and columns with formats of
// their own name its default cell XF, none past the table; its six STYLE records are the built-in
// styles, each naming its XF of the block.
TEST(Writer, BIFF5FormatsNameOnlyXFsOfItsTable) {
  Book b;
  b.doc->SetVersion(5);
  b.Sheet(0)->SetAsString(0, 0, u"abc");
  // Formats enough that the last one's model index is past the 21 XFs of the file.
  for (int i = 0; i < 8; ++i)
    b.Sheet(0)->GetRange(u"A" + core::u16(std::to_string(i + 1)))->SetFillColor(0x100000 * (i + 1));
  wb::TMMUCellRef a8;
  ASSERT_TRUE(b.Cells(0)->FindCell(0, 7, a8));
  wb::TXc12XF* xf = b.m.StyleSheet->XFs->GetItem(wb::TXLSCellMMU::GetStyle(a8));
  ASSERT_NE(xf, nullptr);
  ASSERT_GE(xf->Index, 6);
  wb::TXc12Column* column = b.m.Worksheets->GetItem(0)->Columns.Add(xf);
  column->Min = column->Max = 2;
  column->Width = 20;
  const auto recs = Records(b.Write(), u"Book");
  const std::size_t xfs = Find(recs, 0x00E0).size();
  EXPECT_EQ(xfs, 21u);
  const auto colinfo = Find(recs, 0x007D);
  ASSERT_EQ(colinfo.size(), 1u);
  EXPECT_EQ(core::load_le16(colinfo[0]->Body.data() + 6), 15);
  EXPECT_EQ(core::load_le16(Find(recs, 0x0204)[0]->Body.data() + 4), 15);
  const auto styles = Find(recs, 0x0293);
  // The built-in flag and the XF, then the style's id and its level (none).
  const std::uint16_t expected[][2] = {{0x8010, 0xFF03}, {0x8011, 0xFF06}, {0x8012, 0xFF04},
                                       {0x8013, 0xFF07}, {0x8000, 0xFF00}, {0x8014, 0xFF05}};
  ASSERT_EQ(styles.size(), std::size(expected));
  for (std::size_t i = 0; i < styles.size(); ++i) {
    EXPECT_EQ(core::load_le16(styles[i]->Body.data()), expected[i][0]) << "STYLE " << i;
    EXPECT_EQ(core::load_le16(styles[i]->Body.data() + 2), expected[i][1]) << "STYLE " << i;
  }
}

// The number formats of a BIFF5 file's fixed style block stand under their own numbers, the ones
// its XFs name: currency 5 to 8 and accounting 41 to 44. Under another number one would take the
// place of a built-in format (9 is the percent format of the block's Percent style).
TEST(Writer, BIFF5StyleBlockNumbersItsFormats) {
  Book b;
  b.doc->SetVersion(5);
  b.Sheet(0)->SetAsString(0, 0, u"abc");
  const auto recs = Records(b.Write(), u"Book");
  std::vector<int> ids;
  for (const auto* format : Find(recs, 0x041E)) ids.push_back(core::load_le16(format->Body.data()));
  EXPECT_EQ(ids, (std::vector<int>{5, 6, 7, 8, 42, 41, 44, 43}));
}

// The fixed style block of a BIFF5 file draws no line on any side: read back, each of its XFs has
// four sides alike, without a line and in one colour.
TEST(Writer, BIFF5StyleBlockHasNoBorders) {
  Book b;
  b.doc->SetVersion(5);
  b.Sheet(0)->SetAsString(0, 0, u"abc");
  const core::Bytes file = b.Write();
  Book back(true);
  ReadXLSStream(*back.doc, core::ByteSpan(file.data(), file.size()));
  const wb::TXc12XFs& xfs = *back.m.StyleSheet->XFs;
  ASSERT_GE(xfs.Count(), 21);
  for (int i = 0; i < 21; ++i) {
    const wb::TXc12Border* d = xfs.GetItem(i)->GetBorder();
    ASSERT_NE(d, nullptr) << i;
    for (const wb::TXc12BorderPr* side : {&d->Top, &d->Left, &d->Right, &d->Bottom}) {
      EXPECT_EQ(side->Style, wb::cbsNone) << "XF " << i;
      EXPECT_EQ(side->Color.ColorType, d->Top.Color.ColorType) << "XF " << i;
      EXPECT_EQ(side->Color.Index, d->Top.Color.Index) << "XF " << i;
    }
  }
}

// Every cell of a BIFF5 save takes the fixed block's default format, whose font is the workbook's
// default font: its face, size and look read back as they were, for a workbook built here and for
// one read from a BIFF8 file. A face the code page cannot spell is written with '?' and named.
TEST(Writer, BIFF5StyleBlockCarriesTheDefaultFont) {
  struct CodePage {
    int was = wb::TFormatSettings::GetAnsiCodePage();
    ~CodePage() { wb::TFormatSettings::SetAnsiCodePage(was); }
  } codePage;
  const struct {
    const char* name;
    int codePage;
    bool readFromBIFF8;
    std::function<void(wb::TXc12Font&)> set;
    std::u16string face;  // as read back
    double size;
    int style;
    std::vector<std::string> warnings;
  } cases[] = {
      {"the model's own", 1252, false, [](wb::TXc12Font&) {}, u"Calibri", 11, 0, {}},
      {"another face and look",
       1252,
       false,
       [](wb::TXc12Font& F) {
         F.SetName(u"Courier New");
         F.SetSize(9.5);
         F.SetStyle(wb::FontStyleBit(wb::xfsBold) | wb::FontStyleBit(wb::xfsItalic));
       },
       u"Courier New",
       9.5,
       wb::FontStyleBit(wb::xfsBold) | wb::FontStyleBit(wb::xfsItalic),
       {}},
      {"read from a BIFF8 file",
       1252,
       true,
       [](wb::TXc12Font& F) {
         F.SetName(u"Times New Roman");
         F.SetSize(12);
       },
       u"Times New Roman",
       12,
       0,
       {}},
      {"a face in its code page",
       936,
       false,
       [](wb::TXc12Font& F) {
         F.SetName(u"\u5B8B\u4F53");
         F.SetSize(18);
       },
       u"\u5B8B\u4F53",
       18,
       0,
       {}},
      {"a face its code page lacks",
       1252,
       false,
       [](wb::TXc12Font& F) {
         F.SetName(u"\u5B8B\u4F53");
         F.SetSize(18);
       },
       u"??",
       18,
       0,
       {"W2002: The name of the default font \"\u5B8B\u4F53\" holds characters code page 1252 lacks: the .xls save "
        "writes \"?\" for each"}},
      // A FONT record holds a face of 255 bytes; a longer one is cut, with a warning.
      {"a face of 255 characters",
       1252,
       false,
       [](wb::TXc12Font& F) { F.SetName(std::u16string(255, u'f')); },
       std::u16string(255, u'f'),
       11,
       0,
       {}},
      {"a face of 256 characters",
       1252,
       false,
       [](wb::TXc12Font& F) { F.SetName(std::u16string(256, u'f')); },
       std::u16string(255, u'f'),
       11,
       0,
       {"W2002: The name of the default font \"" + std::string(256, 'f') +
        "\" holds 256 bytes, more than its .xls record holds: the .xls save keeps the first 255"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wb::TFormatSettings::SetAnsiCodePage(c.codePage);
    Book made;
    c.set(*made.m.StyleSheet->XFs->GetItem(0)->GetFont());
    made.Sheet(0)->SetAsString(0, 0, u"t");
    Book read(true);
    Book& b = c.readFromBIFF8 ? read : made;
    if (c.readFromBIFF8) {
      const core::Bytes biff8 = made.Write();
      ReadXLSStream(*read.doc, core::ByteSpan(biff8.data(), biff8.size()));
    }
    b.errors.SetSaveToList(true);
    b.doc->SetVersion(5);
    const core::Bytes file = b.Write();
    EXPECT_EQ(b.MessageTexts(), c.warnings);
    Book back(true);
    ReadXLSStream(*back.doc, core::ByteSpan(file.data(), file.size()));
    wb::TMMUCellRef a1;
    ASSERT_TRUE(back.m.Worksheets->GetItem(0)->Cells->FindCell(0, 0, a1));
    const wb::TXc12XF* xf = back.m.StyleSheet->XFs->GetItem(wb::TXLSCellMMU::GetStyle(a1));
    ASSERT_TRUE(xf && xf->GetFont());
    EXPECT_EQ(core::utf16_to_utf8(xf->GetFont()->GetName()), core::utf16_to_utf8(c.face));
    EXPECT_EQ(xf->GetFont()->GetSize(), c.size);
    EXPECT_EQ(static_cast<int>(xf->GetFont()->GetStyle()), c.style);
  }
}

// Workbook and sheet protection: written once per substream, read back as written, and kept by a
// second save of the file read. Sheet 1 is locked with a password and what it still allows, sheet 2
// without a password, sheet 3 not at all.
TEST(Writer, ProtectionIsWrittenOnceAndReadBack) {
  Book b;
  b.wb.Add();
  b.wb.Add();
  b.m.Workbook->WorkbookProtection.lockStructure = true;
  b.m.Workbook->WorkbookProtection.workbookPassword = 0x1234;
  wb::TXc12SheetProtection& one = b.m.Worksheets->GetItem(0)->SheetProtection;
  one.sheet = true;
  one.password = 0xDAA7;
  one.objects = one.scenarios = one.selectLockedCells = true;  // only unlocked cells may be selected
  // A new protected sheet allows editing objects and scenarios, which LibreOffice takes from FEATHDR
  // alone; the last sheet allows selecting cells only, which needs no FEATHDR.
  b.m.Worksheets->GetItem(1)->SheetProtection.sheet = true;
  b.wb.Add();
  wb::TXc12SheetProtection& last = b.m.Worksheets->GetItem(3)->SheetProtection;
  last.sheet = last.objects = last.scenarios = true;
  struct Want {
    int Protect;  // -1: no PROTECT and no PASSWORD
    std::uint16_t Password;
    int Feathdr;  // the bits of FEATHDR, -1 for none
  } want[] = {{1, 0x1234, -1}, {1, 0xDAA7, 0x4000}, {1, 0, 0x4403}, {-1, 0, -1}, {1, 0, -1}};
  auto check = [&](const core::Bytes& File, const char* Which) {
    SCOPED_TRACE(Which);
    const auto recs = Records(File);
    std::size_t at = 0;
    for (const Want& w : want) {
      // The substream from its BOF to its EOF.
      std::vector<Record> sub;
      for (; at < recs.size(); ++at) {
        sub.push_back(recs[at]);
        if (recs[at].Id == 0x000A) break;
      }
      ++at;
      const auto protect = Find(sub, 0x0012), password = Find(sub, 0x0013), feathdr = Find(sub, 0x0867);
      if (w.Protect < 0) {
        EXPECT_TRUE(protect.empty() && password.empty() && feathdr.empty());
        continue;
      }
      ASSERT_EQ(protect.size(), 1u);
      EXPECT_EQ(core::load_le16(protect[0]->Body.data()), w.Protect);
      ASSERT_EQ(password.size(), 1u);
      EXPECT_EQ(core::load_le16(password[0]->Body.data()), w.Password);
      if (w.Feathdr < 0) {
        EXPECT_TRUE(feathdr.empty());
      } else {
        ASSERT_EQ(feathdr.size(), 1u);
        EXPECT_EQ(core::load_le32(feathdr[0]->Body.data() + 19), static_cast<std::uint32_t>(w.Feathdr));
      }
    }
  };
  const core::Bytes file = b.Write();
  check(file, "written");
  Book back(true);
  ReadXLSStream(*back.doc, core::ByteSpan(file.data(), file.size()));
  const wb::TXc12WorkbookProtection& book = back.m.Workbook->WorkbookProtection;
  EXPECT_TRUE(book.lockStructure);
  EXPECT_EQ(book.workbookPassword, 0x1234);
  for (int i = 0; i < 4; ++i) {
    const wb::TXc12SheetProtection& a = b.m.Worksheets->GetItem(i)->SheetProtection;
    const wb::TXc12SheetProtection& r = back.m.Worksheets->GetItem(i)->SheetProtection;
    EXPECT_EQ(r.sheet, a.sheet) << i;
    EXPECT_EQ(r.password, a.password) << i;
    EXPECT_EQ(r.objects, a.objects) << i;
    EXPECT_EQ(r.scenarios, a.scenarios) << i;
    if (i == 0) {
      EXPECT_TRUE(r.selectLockedCells && !r.selectUnlockedCells && r.formatCells && r.sort && r.deleteRows);
    }
  }
  check(back.Write(), "read and written again");
}

// A password hash of later editions has no place in the format: the save says that it leaves it out,
// and the sheets and the workbook stay protected, with their 16-bit hash where they have one.
TEST(Writer, APasswordHashOfLaterEditionsIsLeftOutWithAWarning) {
  Book b;
  b.wb.Add();
  b.errors.SetSaveToList(true);
  wb::TXc12WorkbookProtection& book = b.m.Workbook->WorkbookProtection;
  book.lockStructure = true;
  book.workbookAlgorithmName = u"SHA-512";
  book.workbookHashValue = u"aGFzaA==";
  for (int i = 0; i < 2; ++i) {
    wb::TXc12SheetProtection& p = b.m.Worksheets->GetItem(i)->SheetProtection;
    p.sheet = true;
    p.algorithmName = u"SHA-512";
    p.hashValue = u"aGFzaA==";
    p.saltValue = u"c2FsdA==";
    p.spinCount = 100000;
  }
  b.m.Worksheets->GetItem(1)->SheetProtection.password = 0xDAA7;
  const auto recs = Records(b.Write());
  std::vector<std::u16string> warnings;
  for (const auto& m : b.errors.Messages()) warnings.push_back(m.Text);
  EXPECT_EQ(warnings,
            (std::vector<std::u16string>{
                u"W2002: The .xls save leaves out the SHA-512 password hash of the workbook: it stays "
                u"protected without a password",
                u"W2002: The .xls save leaves out the SHA-512 password hash of sheet \"" +
                    b.m.Worksheets->GetItem(0)->Name + u"\": it stays protected without a password",
                u"W2002: The .xls save leaves out the SHA-512 password hash of sheet \"" +
                    b.m.Worksheets->GetItem(1)->Name + u"\": it stays protected with its 16-bit password hash",
            }));
  // PROTECT 1 in the globals and in each sheet, each sheet's PASSWORD its 16-bit hash.
  const auto protect = Find(recs, 0x0012), password = Find(recs, 0x0013);
  ASSERT_EQ(protect.size(), 3u);
  for (const Record* r : protect) EXPECT_EQ(core::load_le16(r->Body.data()), 1);
  ASSERT_EQ(password.size(), 3u);
  EXPECT_EQ(core::load_le16(password[1]->Body.data()), 0);
  EXPECT_EQ(core::load_le16(password[2]->Body.data()), 0xDAA7);
}

// A workbook read from a BIFF5 file is saved as BIFF8 with its formulas and names, every cell on an
// XF of the table written;
// its chart sheet, whose records only a BIFF5 file holds, is left out with a warning.
TEST(Writer, ABIFF5WorkbookIsSavedAsBIFF8WithItsFormulas) {
  const core::Bytes biff5 = BIFF5Workbook(true);
  Book b(true);
  b.errors.SetSaveToList(true);
  ReadXLSStream(*b.doc, core::ByteSpan(biff5.data(), biff5.size()));
  wb::TXLSCellMMU& calc = *b.m.Worksheets->GetItem(1)->Cells;
  // C1, Data!A1*2, refers to the first sheet alone.
  {
    wb::TMMUCellRef r;
    ASSERT_TRUE(calc.FindCell(2, 0, r));
    const std::uint8_t* p = nullptr;
    ASSERT_GT(wb::TXLSCellMMU::GetFormulaPtgs(r, p), 4);
    ASSERT_EQ(p[1], 0x5A);
    int first = -1, last = -1;
    ASSERT_TRUE(b.doc->ExternalNames().GetExtSheetTabs(core::load_le16(p + 2), first, last));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);
  }
  const core::Bytes file = b.Write();
  const auto recs = Records(file);
  for (const Record* bof : Find(recs, 0x0809)) {
    ASSERT_EQ(bof->Body.size(), 16u);
    EXPECT_EQ(core::load_le16(bof->Body.data()), 0x0600);
  }
  EXPECT_EQ(Find(recs, 0x0809).size(), 3u);  // the globals and the two worksheets
  // Rate, and Comment, which has no definition: a macro's name, a procedure hidden.
  const auto names = Find(recs, 0x0018);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(core::load_le16(names[0]->Body.data()), 0x0000);
  EXPECT_EQ(core::load_le16(names[1]->Body.data()), 0x0009);
  const int formulas = static_cast<int>(Formulas().size()) + 3;
  EXPECT_EQ(static_cast<int>(Find(recs, 0x0006).size()), formulas);
  // Every XF a cell or a column names is in the table.
  const std::size_t xfs = Find(recs, 0x00E0).size();
  for (const Record& r : recs) {
    if (r.Id == 0x0203 || r.Id == 0x027E || r.Id == 0x00FD || r.Id == 0x0006 || r.Id == 0x0201) {
      EXPECT_LT(core::load_le16(r.Body.data() + 4), xfs) << std::hex << r.Id;
    }
  }

  Book back(true);
  ReadXLSStream(*back.doc, core::ByteSpan(file.data(), file.size()));
  wb::TXLSCellMMU& again = *back.m.Worksheets->GetItem(1)->Cells;
  for (const TFormula& f : Formulas()) {
    wb::TMMUCellRef r1, r2;
    ASSERT_TRUE(calc.FindCell(f.Col, f.Row, r1) && again.FindCell(f.Col, f.Row, r2)) << f.Text;
    const std::uint8_t *p1 = nullptr, *p2 = nullptr;
    const int n1 = wb::TXLSCellMMU::GetFormulaPtgs(r1, p1), n2 = wb::TXLSCellMMU::GetFormulaPtgs(r2, p2);
    ASSERT_GT(n1, 0) << f.Text;
    EXPECT_EQ(core::Bytes(p1, p1 + n1), core::Bytes(p2, p2 + n2)) << f.Text;
  }
  bool warned = false;
  for (const wb::TXLSErrorMessage& m : b.errors.Messages())
    warned = warned || m.Text.find(u"Chart sheet \"Chart1\"") != std::u16string::npos;
  EXPECT_TRUE(warned);
}

// A BIFF8 file's globals BOF keeps the year and the history and version flags another program
// wrote; its build becomes this library's, as the read sets it. Only a file read in another version
// gets a BOF of the writer's own.
TEST(Writer, TheGlobalsBOFOfABIFF8FileKeepsItsYearAndFlags) {
  Book made;
  made.Sheet(0)->SetAsFloat(0, 0, 1);
  core::Bytes file = made.Write();
  const core::Bytes head = {0x09, 0x08, 0x10, 0x00, 0x00, 0x06, 0x05, 0x00};
  const auto at = std::search(file.begin(), file.end(), head.begin(), head.end());
  ASSERT_NE(at, file.end());
  const core::Bytes other = {0x00, 0x06, 0x05, 0x00, 0x75, 0x27, 0xCE, 0x07,
                             0xC1, 0x00, 0x01, 0x00, 0x06, 0x04, 0x00, 0x00};
  std::copy(other.begin(), other.end(), at + 4);
  core::Bytes saved = other;
  core::store_le16(saved.data() + 4, 6319);
  Book read(true);
  ReadXLSStream(*read.doc, core::ByteSpan(file.data(), file.size()));
  const auto recs = Records(read.Write());
  ASSERT_FALSE(recs.empty());
  EXPECT_EQ(recs[0].Id, 0x0809);
  EXPECT_EQ(recs[0].Body, saved);
}

// A data table read from an .xlsx (its first cell's formula of kind data table over B2:C3, the other
// cells members) has no TABLE record in this writer: each cell keeps its cached value, as a number,
// a text, a boolean or an error, and one warning names the table's cells.
TEST(Writer, DataTableCellsKeepTheirValuesAndAreNamed) {
  Book b;
  b.errors.SetSaveToList(true);
  struct Cell {
    int col, row;
    std::function<void(wb::TXLSFormulaHelper&)> result;
    std::uint16_t record;
    core::Bytes value;  // the record's bytes after row, column and XF
  } cells[] = {
      {1, 1, [](wb::TXLSFormulaHelper& F) { F.SetResultFloat(2.5); }, 0x0203, {0, 0, 0, 0, 0, 0, 4, 0x40}},
      {2, 1, [](wb::TXLSFormulaHelper& F) { F.SetResultString(u"ab"); }, 0x0204, {2, 0, 1, 'a', 0, 'b', 0}},
      {1, 2, [](wb::TXLSFormulaHelper& F) { F.SetResultBoolean(true); }, 0x0205, {1, 0}},
      {2, 2, [](wb::TXLSFormulaHelper& F) { F.SetResultError(wb::errDiv0); }, 0x0205, {0x07, 1}},
  };
  for (const Cell& c : cells) {
    wb::TXLSFormulaHelper& F = b.Cells(0)->FormulaHelper();
    F.Clear();
    F.Col = c.col;
    F.Row = c.row;
    F.Style = 0;
    if (c.col == 1 && c.row == 1) {
      F.FormulaKind = wb::mfkDataTable;
      F.SetArea(1, 1, 2, 2);
    } else {
      F.FormulaKind = wb::mfkDataTableMember;
      F.MasterCol = 1;
      F.MasterRow = 1;
    }
    c.result(F);
    b.Cells(0)->WriteFormula();
  }
  const auto recs = Records(b.Write());
  EXPECT_TRUE(Find(recs, 0x0006).empty());
  for (const Cell& c : cells) {
    const auto found = std::find_if(recs.begin(), recs.end(), [&](const Record& R) {
      return R.Id == c.record && R.Body.size() >= 6 && core::load_le16(R.Body.data()) == c.row &&
             core::load_le16(R.Body.data() + 2) == c.col;
    });
    ASSERT_NE(found, recs.end()) << c.col << ":" << c.row;
    EXPECT_EQ(core::Bytes(found->Body.begin() + 6, found->Body.end()), c.value) << c.col << ":" << c.row;
  }
  ASSERT_EQ(b.errors.Messages().size(), 1u);
  EXPECT_EQ(b.errors.Messages()[0].Text, u"W2002: The data table cells B2:C3 of sheet \"" +
                                             b.m.Worksheets->GetItem(0)->Name +
                                             u"\" are saved as their values: the .xls save writes no TABLE "
                                             u"formula for them");
}

// Each sheet names its own data table cells: a cell whose first cell is not on its sheet is named by
// itself, whatever the sheets before held at that place.
TEST(Writer, DataTableCellsAreNamedSheetBySheet) {
  Book b;
  b.errors.SetSaveToList(true);
  b.wb.Add();
  // Sheet 1 holds a whole table at B2:C2, sheet 2 only the second cell of one whose first cell is B2.
  for (const auto& [sheet, col, kind] : {std::tuple{0, 1, wb::mfkDataTable}, std::tuple{0, 2, wb::mfkDataTableMember},
                                         std::tuple{1, 2, wb::mfkDataTableMember}}) {
    wb::TXLSFormulaHelper& F = b.Cells(sheet)->FormulaHelper();
    F.Clear();
    F.Col = col;
    F.Row = 1;
    F.Style = 0;
    F.FormulaKind = kind;
    if (kind == wb::mfkDataTable) F.SetArea(1, 1, 2, 1);
    F.MasterCol = 1;
    F.MasterRow = 1;
    F.SetResultFloat(col);
    b.Cells(sheet)->WriteFormula();
  }
  b.Write();
  ASSERT_EQ(b.errors.Messages().size(), 2u);
  for (int sheet : {0, 1})
    EXPECT_EQ(b.errors.Messages()[static_cast<std::size_t>(sheet)].Text,
              u"W2002: The data table cells " + std::u16string(sheet == 0 ? u"B2:C2" : u"C2") + u" of sheet \"" +
                  b.m.Worksheets->GetItem(sheet)->Name +
                  u"\" are saved as their values: the .xls save writes no TABLE formula for them");
}

// A formula cell saved as its value (a data table's cell, a formula past its record) keeps its whole
// cached text: past the 255 characters of a LABEL record it goes in the shared strings. Only the
// warnings of the formulas themselves are given.
TEST(Writer, ACachedTextPastALabelIsSavedWhole) {
  const std::u16string longText = std::u16string(300, u'x') + u"end";
  const std::u16string hugeText = std::u16string(32000, u'y') + u"\u4E2D";
  // A reference to A1 repeated past a record, then additions: too long for a FORMULA record.
  std::vector<std::uint8_t> tooLong;
  for (int i = 0; i < 2100; ++i) {
    tooLong.insert(tooLong.end(), {0x24, 0, 0, 0, 0});
    if (i > 0) tooLong.push_back(0x03);
  }
  struct Case {
    const char* name;
    wb::TMMUFormulaKind kind;
    bool pastRecord;
    std::u16string text;
    const char16_t* warning;
  } cases[] = {
      {"data table", wb::mfkDataTable, false, longText,
       u"W2002: The data table cells B2:B2 of sheet \"Sheet1\" are saved as their values: the .xls save writes no "
       u"TABLE formula for them"},
      {"data table, the longest text", wb::mfkDataTable, false, hugeText,
       u"W2002: The data table cells B2:B2 of sheet \"Sheet1\" are saved as their values: the .xls save writes no "
       u"TABLE formula for them"},
      {"formula past its record", wb::mfkNormal, true, longText,
       u"W2002: The formula of cell B2 of sheet \"Sheet1\" is too long for an .xls record: the .xls save keeps "
       u"the cached value without the formula"},
  };
  for (const Case& c : cases) {
    Book b;
    b.errors.SetSaveToList(true);
    b.Sheet(0)->SetAsString(0, 0, u"short");
    const auto result = [&](wb::TXLSFormulaHelper& F) { F.SetResultString(c.text); };
    if (c.kind == wb::mfkDataTable) b.DataTableCell(0, 1, 1, result);
    else b.Formula(0, 1, 1, c.pastRecord ? tooLong : std::vector<std::uint8_t>{0x1E, 1, 0}, result);
    const core::Bytes file = b.Write();
    ASSERT_EQ(b.errors.Messages().size(), 1u) << c.name;
    EXPECT_EQ(core::utf16_to_utf8(b.errors.Messages()[0].Text), core::utf16_to_utf8(c.warning)) << c.name;
    Book back(true);
    ReadXLSStream(*back.doc, core::ByteSpan(file.data(), file.size()));
    std::u16string t;
    back.m.Worksheets->GetItem(0)->Cells->GetAsText(1, 1, t);
    EXPECT_EQ(t.size(), c.text.size()) << c.name;
    EXPECT_TRUE(t == c.text) << c.name;
    back.m.Worksheets->GetItem(0)->Cells->GetAsText(0, 0, t);
    EXPECT_EQ(core::utf16_to_utf8(t), "short") << c.name;
  }
}

// Globals without the place of the shared strings (a storage of another producer's order) get no
// SST: a long cached text then falls back to a LABEL of 255 characters, named, rather than an index
// into no table.
TEST(Writer, ALongCachedTextWithoutASharedStringTableIsCutAndNamed) {
  Book b;
  b.errors.SetSaveToList(true);
  b.DataTableCell(0, 1, 1, [](wb::TXLSFormulaHelper& F) { F.SetResultString(std::u16string(300, u'x')); });
  b.doc->Globals().UseDefaults();
  for (int i = b.doc->Globals().Count() - 1; i >= 0; --i)
    if (b.doc->Globals().Items(i)->Id == 0x8005) b.doc->Globals().Delete(i);
  const auto recs = Records(b.Write());
  EXPECT_TRUE(Find(recs, 0x00FC).empty());
  EXPECT_TRUE(Find(recs, 0x00FD).empty());
  const auto labels = Find(recs, 0x0204);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(core::load_le16(labels[0]->Body.data() + 6), 255);
  ASSERT_EQ(b.errors.Messages().size(), 2u);
  EXPECT_EQ(core::utf16_to_utf8(b.errors.Messages()[1].Text),
            "W2002: The text of cell B2 of sheet \"Sheet1\" holds 300 characters, more than an .xls cell record "
            "holds: the .xls save keeps its first 255");
}

// What a record cannot hold whole is cut to fit it (or left out), and the save names it: a BIFF5
// cell's text (a constant or a formula's cached value) past 255 bytes, a header or footer past 255,
// a user name past the WRITEACCESS record, a defined name's description past 255 characters or its
// shortcut key past 8 bits, a hyperlink's tooltip past 4,000 characters.
TEST(Writer, ATextCutToFitItsRecordIsNamed) {
  const std::u16string t300(300, u'a');
  struct Case {
    const char* name;
    int version;
    std::function<void(Book&)> stage;
    const char16_t* warning;
    const char16_t* before = nullptr;  // a warning given first, of the same save
  } cases[] = {
      {"BIFF5 text cell", 5, [&](Book& B) { B.Sheet(0)->SetAsString(2, 3, t300); },
       u"W2002: The text of cell C4 of sheet \"Sheet1\" holds 300 bytes, more than an .xls cell record holds: the "
       u".xls save keeps its first 255"},
      {"BIFF5 cached text", 5,
       [&](Book& B) {
         B.Formula(0, 1, 0, {0x1E, 1, 0}, [&](wb::TXLSFormulaHelper& F) { F.SetResultString(t300); });
       },
       u"W2002: The text of cell B1 of sheet \"Sheet1\" holds 300 bytes, more than an .xls cell record holds: the "
       u".xls save keeps its first 255",
       u"W2002: The formula of cell B1 of sheet \"Sheet1\" is saved as its cached value: the .xls save in BIFF5 "
       u"writes no formulas"},
      {"two BIFF5 cells", 5,
       [&](Book& B) {
         B.Sheet(0)->SetAsString(0, 0, t300);
         B.Sheet(0)->SetAsString(1, 0, std::u16string(256, u'b'));
       },
       u"W2002: The texts of cells A1 (300 bytes), B1 (256 bytes) of sheet \"Sheet1\" are longer than an .xls cell "
       u"record holds: the .xls save keeps the first 255 of each"},
      {"header", 8, [&](Book& B) { B.m.Worksheets->GetItem(0)->HeaderFooter.oddHeader = t300; },
       u"W2002: The header of sheet \"Sheet1\" holds 300 characters, more than its .xls record holds: the .xls save "
       u"keeps the first 255"},
      {"BIFF5 footer", 5, [&](Book& B) { B.m.Worksheets->GetItem(0)->HeaderFooter.oddFooter = t300; },
       u"W2002: The footer of sheet \"Sheet1\" holds 300 bytes, more than its .xls record holds: the .xls save "
       u"keeps the first 255"},
      {"user name", 8, [&](Book& B) { B.m.Workbook->FileSharing.userName = std::u16string(60, u'u'); },
       u"W2002: The user name holds 60 characters, more than its .xls record holds: the .xls save keeps the first "
       u"54"},
      {"BIFF5 user name", 5, [&](Book& B) { B.m.Workbook->FileSharing.userName = std::u16string(40, u'u'); },
       u"W2002: The user name holds 40 bytes, more than its .xls record holds: the .xls save keeps the first 31"},
      {"name's description", 8,
       [&](Book& B) {
         wb::TXc12DefinedName* pa = B.m.Workbook->DefinedNames->AddBuiltIn(wb::bnPrintArea, 0);
         pa->RefKind = wb::nrkArea;
         pa->RefSheet = 0;
         pa->RefArea = wb::CellAreaFromBox(0, 0, 3, 9);
         pa->Description = t300;
       },
       u"W2002: The description of name \"_xlnm.Print_Area\" holds 300 characters, more than its .xls record holds: the "
       u".xls save keeps the first 255"},
      {"name's shortcut key", 8,
       [&](Book& B) {
         wb::TXc12DefinedName* pa = B.m.Workbook->DefinedNames->AddBuiltIn(wb::bnPrintArea, 0);
         pa->RefKind = wb::nrkArea;
         pa->RefSheet = 0;
         pa->RefArea = wb::CellAreaFromBox(0, 0, 3, 9);
         pa->ShortcutKey = u"\u4E2D";
       },
       u"W2002: The shortcut key of name \"_xlnm.Print_Area\" is no 8-bit character, which its .xls record holds: "
       u"the .xls save leaves it out"},
      {"hyperlink's tooltip", 8,
       [&](Book& B) {
         wb::TXc12Hyperlink* h = B.Sheet(0)->GetDataSheet()->Hyperlinks->Add();
         h->Kind = wb::xhltURL;
         h->Address = u"http://a.b/";
         h->Tooltip = std::u16string(4100, u't');
         h->Ref = wb::CellAreaFromCell(1, 2);
       },
       u"W2002: The tooltip of the hyperlink at B3 of sheet \"Sheet1\" holds 4100 characters, more than its .xls "
       u"record holds: the .xls save keeps the first 4000"},
  };
  for (const Case& c : cases) {
    Book b;
    b.errors.SetSaveToList(true);
    b.doc->SetVersion(c.version);
    c.stage(b);
    b.Write();
    const std::vector<std::string> got = b.MessageTexts();
    std::vector<std::string> want;
    if (c.before) want.push_back(core::utf16_to_utf8(c.before));
    want.push_back(core::utf16_to_utf8(c.warning));
    EXPECT_EQ(got, want) << c.name;
  }
}

// A BIFF5 file has no records for merged cells, conditional formats, data validations, hyperlinks
// or (as written here) autofilters: the save names, sheet by sheet, what it leaves out. Sheet
// protection has BIFF5 records and is kept. Texts go in the workbook's code page; a character it
// lacks is written as '?' and the save names the text that held it.
TEST(Writer, ABIFF5SaveNamesWhatItCannotCarry) {
  // The texts below are checked against the code page 1252, whatever the machine's.
  struct CodePage {
    int was = wb::TFormatSettings::GetAnsiCodePage();
    CodePage() { wb::TFormatSettings::SetAnsiCodePage(1252); }
    ~CodePage() { wb::TFormatSettings::SetAnsiCodePage(was); }
  } codePage;
  const std::u16string han = u"a\u4E2D";
  auto addMerged = [](Book& B, int Sheet, int Count) {
    for (int i = 0; i < Count; ++i)
      B.Sheet(Sheet)->GetDataSheet()->MergedCells->AddArea(wb::CellAreaFromBox(0, 2 * i, 1, 2 * i));
  };
  auto addLink = [](Book& B) {
    wb::TXc12Hyperlink* h = B.Sheet(0)->GetDataSheet()->Hyperlinks->Add();
    h->Kind = wb::xhltURL;
    h->Address = u"http://a.b/";
    h->Ref = wb::CellAreaFromCell(1, 2);
  };
  auto addRules = [](Book& B) {
    wb::TXc12DataWorksheet& ws = *B.Sheet(0)->GetDataSheet();
    ws.ConditionalFormats->Add()->Sqref.AddArea(wb::CellAreaFromBox(0, 0, 0, 4));
    ws.DataValidations->Add()->Sqref.AddArea(wb::CellAreaFromBox(1, 0, 1, 4));
    ws.DataValidations->Add()->Sqref.AddArea(wb::CellAreaFromBox(2, 0, 2, 4));
  };
  // A cell format of its own, from the defaults with Set's changes; its index.
  auto addXF = [](Book& B, const std::function<void(wb::TXc12XF&)>& Set) {
    wb::TXc12DataStyleSheet& ss = *B.m.StyleSheet;
    auto xf = std::make_unique<wb::TXc12XF>(ss.XFs.get());
    ss.ResetXF(*xf);
    Set(*xf);
    wb::TXc12XF* raw = xf.get();
    const int index = ss.XFs->AddXF(std::move(xf));
    ss.XFEditor->UseXF(raw);
    return index;
  };
  auto styleOf = [](Book& B, int Sheet, int Col, int Row) {
    wb::TMMUCellRef ref;
    EXPECT_TRUE(B.Cells(Sheet)->FindCell(Col, Row, ref));
    return wb::TXLSCellMMU::GetStyle(ref);
  };
  struct Case {
    const char* name;
    std::function<void(Book&)> stage;
    std::vector<std::u16string> warnings;
    const char* a1 = nullptr;  // the text A1 reads back as, where it is checked
  } cases[] = {
      {"merged cells",
       [&](Book& B) { addMerged(B, 0, 1); },
       {u"W2002: The .xls save in BIFF5 leaves out 1 merged cell range of sheet \"Sheet1\": a BIFF5 file does not "
        u"hold them"}},
      {"every kind, two sheets",
       [&](Book& B) {
         B.wb.Add();
         addMerged(B, 0, 2);
         addLink(B);
         addRules(B);
         B.Sheet(0)->GetDataSheet()->AutoFilter->Ref = wb::CellAreaFromBox(0, 0, 2, 9);
         addMerged(B, 1, 3);
       },
       {u"W2002: The .xls save in BIFF5 leaves out 2 merged cell ranges, 1 conditional format, 2 data "
        u"validations, 1 hyperlink and the autofilter of sheet \"Sheet1\": a BIFF5 file does not hold them",
        u"W2002: The .xls save in BIFF5 leaves out 3 merged cell ranges of sheet \"Sheet2\": a BIFF5 file does not "
        u"hold them"}},
      {"formulas",
       [&](Book& B) {
         B.Formula(0, 0, 0, {0x1E, 1, 0}, [&](wb::TXLSFormulaHelper& F) { F.SetResultFloat(1); });
         B.Formula(0, 2, 3, {0x1E, 2, 0}, [&](wb::TXLSFormulaHelper& F) { F.SetResultFloat(2); });
       },
       {u"W2002: The formulas of cells A1, C4 of sheet \"Sheet1\" are saved as their cached values: the .xls save "
        u"in BIFF5 writes no formulas"}},
      {"drawing objects; a note is kept",
       [&](Book& B) {
         TEscherDrawing& d = B.doc->GetSheet(0)->Drawing();
         auto& note = static_cast<TShapeOutsideMsoNote&>(*d.AddNote().Outside);
         note.SetText(u"kept");
         note.Col = 1;
         note.Row = 1;
         static_cast<TShapeOutsideMsoBaseText&>(*d.AddTextBox().Outside).SetText(u"box");
         B.doc->EscherGroup().AddPicture().LoadFromStream(core::Bytes(64, 7), "p.png", msoblipPNG);
         d.AddPicture().Properties.SetValue(260, 1);
         B.doc->GetSheet(0)->AddChart();
       },
       {u"W2002: The .xls save in BIFF5 leaves out 1 chart and 2 drawing objects of sheet \"Sheet1\": a BIFF5 "
        u"file does not hold them"}},
      {"notes with an author or always shown",
       [&](Book& B) {
         TEscherDrawing& d = B.doc->GetSheet(0)->Drawing();
         auto note = [&](int Col, int Row, const std::u16string& Author, std::uint16_t Flags) {
           auto& n = static_cast<TShapeOutsideMsoNote&>(*d.AddNote().Outside);
           n.SetText(u"t");
           n.Col = Col;
           n.Row = Row;
           n.Author = Author;
           n.NoteFlags = Flags;
         };
         note(1, 1, u"QA", 0);
         note(2, 1, u"", 0);  // text alone: nothing lost
         note(3, 4, u"", 2);
       },
       {u"W2002: The notes of cells B2, D5 of sheet \"Sheet1\" are saved as their texts alone (no author, not "
        u"always shown): a BIFF5 note holds only its text"}},
      {"a defined name",
       [&](Book& B) {
         wb::TXc12DefinedName* pa = B.m.Workbook->DefinedNames->AddBuiltIn(wb::bnPrintArea, 0);
         pa->RefKind = wb::nrkArea;
         pa->RefSheet = 0;
         pa->RefArea = wb::CellAreaFromBox(0, 0, 3, 9);
       },
       {u"W2002: The .xls save in BIFF5 leaves out the 1 defined name of the workbook"}},
      {"the view's zoom, a grid colour off the palette and the tab colour",
       [&](Book& B) {
         wb::TXc12DataWorksheet& ws = *B.m.Worksheets->GetItem(0);
         wb::TXc12SheetView& v = ws.SheetViews.Count() > 0 ? *ws.SheetViews.GetItem(0) : *ws.SheetViews.Add();
         v.zoomScale = 150;
         v.defaultGridColor = false;
         v.colorId = 80;
         wb::IndexToXc12Color(12, ws.SheetPr.tabColor);
       },
       {u"W2002: The .xls save in BIFF5 leaves out the zoom (150%), the grid colour and the tab colour of sheet "
        u"\"Sheet1\": a BIFF5 file does not hold them"}},
      {"a grid colour of the palette is kept",
       [&](Book& B) {
         wb::TXc12DataWorksheet& ws = *B.m.Worksheets->GetItem(0);
         wb::TXc12SheetView& v = ws.SheetViews.Count() > 0 ? *ws.SheetViews.GetItem(0) : *ws.SheetViews.Add();
         v.defaultGridColor = false;
         v.colorId = 10;
       },
       {}},
      {"a sheet not published, its conditional formats not calculated",
       [&](Book& B) {
         wb::TXc12SheetPr& p = B.m.Worksheets->GetItem(0)->SheetPr;
         p.published = p.enableFormatConditionsCalculation = false;
       },
       {u"W2002: The .xls save in BIFF5 leaves out the mark that it is not published and the option that its "
        u"conditional formats are not calculated of sheet \"Sheet1\": a BIFF5 file does not hold them"}},
      {"a view at full size with the default grid",
       [&](Book& B) {
         wb::TXc12DataWorksheet& ws = *B.m.Worksheets->GetItem(0);
         wb::TXc12SheetView& v = ws.SheetViews.Count() > 0 ? *ws.SheetViews.GetItem(0) : *ws.SheetViews.Add();
         v.zoomScale = 100;
         v.defaultGridColor = true;
         v.colorId = 10;
       },
       {}},
      {"a sheet without a view", [&](Book& B) { B.m.Worksheets->GetItem(0)->SheetViews.Clear(); }, {}},
      {"sheet protection is kept",
       [&](Book& B) {
         wb::TXc12SheetProtection& p = B.m.Worksheets->GetItem(0)->SheetProtection;
         p.sheet = p.objects = true;
         p.password = 0xDAA7;
       },
       {}},
      {"a cell's text",
       [&](Book& B) { B.Sheet(0)->SetAsString(2, 3, han); },
       {u"W2002: The text of cell C4 of sheet \"Sheet1\" holds characters code page 1252 lacks: the .xls save "
        u"writes \"?\" for each"}},
      {"cells' texts, constant and cached",
       [&](Book& B) {
         B.Sheet(0)->SetAsString(0, 0, han);
         B.Sheet(0)->SetAsString(0, 1, u"plain");
         B.Formula(0, 1, 1, {0x1E, 1, 0}, [&](wb::TXLSFormulaHelper& F) { F.SetResultString(han); });
       },
       {u"W2002: The formula of cell B2 of sheet \"Sheet1\" is saved as its cached value: the .xls save in BIFF5 "
        u"writes no formulas",
        u"W2002: The texts of cells A1, B2 of sheet \"Sheet1\" hold characters code page 1252 lacks: the .xls save "
        u"writes \"?\" for each"},
       "a?"},
      {"a cell's text names only its own sheet",
       [&](Book& B) {
         B.wb.Add();
         B.Sheet(0)->SetAsString(0, 0, han);
         B.Sheet(1)->SetAsString(0, 1, u"plain");
       },
       {u"W2002: The text of cell A1 of sheet \"Sheet1\" holds characters code page 1252 lacks: the .xls save "
        u"writes \"?\" for each"},
       "a?"},
      {"sheet name",
       [&](Book& B) { B.Sheet(0)->SetName(han); },
       {u"W2002: The name of sheet \"" + han +
        u"\" holds characters code page 1252 lacks: the .xls save writes \"?\" for each"}},
      {"header and user name",
       [&](Book& B) {
         B.m.Worksheets->GetItem(0)->HeaderFooter.oddHeader = han;
         B.m.Workbook->FileSharing.userName = han;
       },
       {u"W2002: The user name holds characters code page 1252 lacks: the .xls save writes \"?\" for each",
        u"W2002: The header of sheet \"Sheet1\" holds characters code page 1252 lacks: the .xls save writes \"?\" "
        u"for each"}},
      {"cells' formats, with their font and number format",
       [&](Book& B) {
         B.Sheet(0)->SetAsString(0, 0, u"t");
         B.Sheet(0)->GetRange(u"A1")->SetFontStyle(wb::FontStyleBit(wb::xfsBold));
         const int thousandths = addXF(
             B, [&](wb::TXc12XF& X) { X.SetNumberFormat(B.m.StyleSheet->NumberFormats->AddFormat(u"0.000", 0)); });
         B.Cells(0)->WriteFloat(1, 1, thousandths, 2.5);
       },
       {u"W2002: The .xls save in BIFF5 leaves out the formats of cells A1, B2 of sheet \"Sheet1\", with the font "
        u"\"Calibri\" 11 bold and the number format \"0.000\": a BIFF5 save writes every cell in one fixed format"},
       "t"},
      {"many cells, a row and columns; each sheet its own",
       [&](Book& B) {
         B.wb.Add();
         B.Sheet(0)->GetRange(u"A1:A7")->SetFillColor(0xFF0000);
         const int red = styleOf(B, 0, 0, 0);
         B.Cells(0)->AddRow(2, red);
         wb::TXc12Column* c = B.m.Worksheets->GetItem(0)->Columns.Add(B.m.StyleSheet->XFs->GetItem(red));
         c->Min = 1;
         c->Max = 2;
         c->Width = 12;
         B.Sheet(1)->SetAsString(1, 0, u"b");
         B.Sheet(1)->GetRange(u"B1")->SetFontStyle(wb::FontStyleBit(wb::xfsItalic));
       },
       {u"W2002: The .xls save in BIFF5 leaves out the formats of cells A1, A2, A3, A4, A5 and 2 more, row 3 and "
        u"columns B:C of sheet \"Sheet1\": a BIFF5 save writes every cell in one fixed format",
        u"W2002: The .xls save in BIFF5 leaves out the format of cell B1 of sheet \"Sheet2\", with the font "
        u"\"Calibri\" 11 italic: a BIFF5 save writes every cell in one fixed format"}},
      {"texts with character formats",
       [&](Book& B) {
         wb::TXc12Font* bold = B.m.StyleSheet->Fonts->Add();
         bold->SetName(u"Arial");
         bold->SetSize(10);
         bold->SetStyle(wb::FontStyleBit(wb::xfsBold));
         B.Cells(0)->WriteStringIndex(0, 0, 0, B.m.SST->AddRichString(u"ab", {{1, bold}}));
         B.Cells(0)->WriteStringIndex(2, 1, 0, B.m.SST->AddRichString(u"cd", {{0, bold}}));
         B.Sheet(0)->SetAsString(1, 0, u"plain");
       },
       {u"W2002: The texts of cells A1, C2 of sheet \"Sheet1\" are saved without their character formats: the "
        u".xls save in BIFF5 writes plain texts"},
       "ab"},
      {"a format of its own that looks like the default",
       [&](Book& B) {
         const int same = addXF(B, [](wb::TXc12XF&) {});
         ASSERT_GT(same, 0);
         B.Cells(0)->WriteFloat(0, 0, same, 1.5);
         B.Cells(0)->AddRow(1, same);
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Book b;
    b.errors.SetSaveToList(true);
    b.doc->SetVersion(5);
    c.stage(b);
    const core::Bytes file = b.Write();
    const std::vector<std::string> got = b.MessageTexts();
    std::vector<std::string> want;
    for (const auto& w : c.warnings) want.push_back(core::utf16_to_utf8(w));
    EXPECT_EQ(got, want);
    // What the save keeps reads back; a lacking character as '?'.
    Book back(true);
    ReadXLSStream(*back.doc, core::ByteSpan(file.data(), file.size()));
    const wb::TXc12SheetProtection& a = b.m.Worksheets->GetItem(0)->SheetProtection;
    const wb::TXc12SheetProtection& r = back.m.Worksheets->GetItem(0)->SheetProtection;
    EXPECT_EQ(r.sheet, a.sheet);
    EXPECT_EQ(r.objects, a.objects);
    EXPECT_EQ(r.password, a.password);
    std::u16string t;
    back.m.Worksheets->GetItem(0)->Cells->GetAsText(0, 0, t);
    if (c.a1) {
      EXPECT_EQ(core::utf16_to_utf8(t), c.a1);
    }
  }
}

}  // namespace
}  // namespace biff::testing
