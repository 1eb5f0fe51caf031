#include "biff/document/biff5_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "biff/biff_error.h"
#include "biff/stream/record_ids.h"
#include "biff/stream/record_storage.h"
#include "workbook/biff_codecs.h"

namespace {

TEST(BIFF5Document, NewDocumentHasOneSheet) {
  biff::TBIFF5 Doc;
  ASSERT_EQ(Doc.Sheets().Count(), 1);
  EXPECT_EQ(Doc.GetSheet(0)->Name(), u"Sheet1");
  EXPECT_EQ(Doc.Version(), 6);
  EXPECT_EQ(Doc.MaxRecordBody(), 8224);
  EXPECT_TRUE(Doc.DefaultStyles);
  EXPECT_TRUE(Doc.WriteVBA);
  EXPECT_FALSE(Doc.Globals().Defaults().empty());

  Doc.Sheets().Add();
  Doc.GetSheet(1)->SetName(u"Data");
  Doc.DefaultStyles = false;
  Doc.VersionRead = 5;
  Doc.FileSharing = {1, 2, 3};
  const std::uint8_t Style[4] = {0x00, 0x80, 0x00, 0xFF};
  Doc.Styles().Add(Style, 4);
  Doc.Clear();
  // The globals are a new document's again, their default records included.
  biff::TBIFF5 Fresh;
  EXPECT_EQ(Doc.Globals().Count(), Fresh.Globals().Count());
  const auto& got = Doc.Globals().Defaults();
  const auto& want = Fresh.Globals().Defaults();
  ASSERT_FALSE(want.empty());
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i]->Id, want[i]->Id) << i;
    EXPECT_EQ(got[i]->Body, want[i]->Body) << i;
  }
  EXPECT_EQ(Doc.Sheets().Count(), 1);
  EXPECT_TRUE(Doc.DefaultStyles);
  EXPECT_EQ(Doc.VersionRead, 0);
  EXPECT_TRUE(Doc.FileSharing.empty());
  EXPECT_EQ(Doc.Styles().Count(), 0);
}

// A sheet moved left goes before the sheet that stood at To, one moved right after it; every
// sheet's tab position follows its new place, and a move to where it stands or past the list
// changes nothing.
TEST(BIFF5Document, AMovedSheetTakesItsPlaceAndTheTabPositionsFollow) {
  const struct {
    int From, To;
    std::vector<std::u16string> Order;
  } cases[] = {{0, 2, {u"A1", u"B1", u"A2", u"B2"}},
               {3, 1, {u"A2", u"B2", u"A1", u"B1"}},
               {2, 0, {u"B1", u"A2", u"A1", u"B2"}},
               {1, 1, {u"A2", u"A1", u"B1", u"B2"}},
               {0, 4, {u"A2", u"A1", u"B1", u"B2"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.From) + " to " + std::to_string(c.To));
    biff::TBIFF5 Doc;
    const char16_t* names[] = {u"A2", u"A1", u"B1", u"B2"};
    Doc.GetSheet(0)->SetName(names[0]);
    for (int i = 1; i < 4; ++i) Doc.Sheets().Add()->SetName(names[i]);
    for (int i = 0; i < 4; ++i) Doc.Sheets().Items(i)->TabPosition = i;
    Doc.MoveSheet(c.From, c.To);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(Doc.GetSheet(i)->Name(), c.Order[static_cast<std::size_t>(i)]) << i;
      EXPECT_EQ(Doc.Sheets().Items(i)->TabPosition, i) << i;
    }
  }
}

// The ids of a TABID read go to the sheets by their tab positions; a sheet past the ids the record
// holds gets none (0: the writer numbers it anew), whatever follows the record's last whole id.
TEST(BIFF5Document, TabIdsGoToTheSheetsByTabPosition) {
  const struct {
    const char* what;
    std::vector<std::uint8_t> body;
    std::vector<int> ids;  // of the sheets at tab positions 0, 1, 2
  } cases[] = {
      {"an id for every sheet", {7, 0, 9, 0, 4, 0}, {7, 9, 4}},
      {"ids for two of three sheets", {7, 0, 9, 0}, {7, 9, 0}},
      {"an odd byte after two ids", {7, 0, 9, 0, 5}, {7, 9, 0}},
      {"no id", {}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    biff::TBIFF5 Doc;
    Doc.Sheets().Add();
    Doc.Sheets().Add();
    // Sheets in reverse tab order: the ids follow the positions, not the list.
    for (int i = 0; i < 3; ++i) Doc.Sheets().Items(i)->TabPosition = 2 - i;
    Doc.Globals().Add(biff::MakeIdLen(biff::BIFFRECID_TABID, static_cast<std::uint16_t>(c.body.size())), c.body.data());
    Doc.TakeTabIds();
    std::vector<int> ids;
    for (int i = 2; i >= 0; --i) ids.push_back(Doc.Sheets().Items(i)->TabId);
    EXPECT_EQ(ids, c.ids);
  }
}

TEST(BIFF5Document, VersionSetsTheRecordLimitAndWritability) {
  biff::TBIFF5 Doc;
  std::vector<int> Progress;
  Doc.OnProgress = [&](biff::TBIFF5&, int Percent) { Progress.push_back(Percent); };
  for (std::uint8_t V : {2, 3}) {
    Doc.SetVersion(V);
    EXPECT_EQ(Doc.MaxRecordBody(), 2080);
    EXPECT_THROW(Doc.PrepareWrite(), biff::Exception);
  }
  EXPECT_TRUE(Progress.empty());
  Doc.SetVersion(4);
  Doc.Abort = true;
  Doc.PrepareWrite();
  EXPECT_FALSE(Doc.Aborted());
  EXPECT_EQ(Progress, std::vector<int>{0});
  EXPECT_EQ(Doc.ProgressTotal, Doc.GetSheet(0)->Records().Count());
  Doc.SetVersion(6);
  EXPECT_EQ(Doc.MaxRecordBody(), 8224);
}

TEST(BIFF5Document, AnswersTheFormulaHandler) {
  biff::TBIFF5 Doc;
  Doc.Sheets().Add()->SetName(u"Totals");
  int Index = 7, Count = 7;
  Doc.FindSheetIndex(u"TOTALS", Index, Count);
  EXPECT_EQ(Index, 1);
  EXPECT_EQ(Count, 2);
  Doc.FindSheetIndex(u"Nope", Index, Count);
  EXPECT_EQ(Index, -1);
  EXPECT_EQ(Count, 0);
  std::u16string Name = u"x";
  Doc.GetSheetName(0, 1, Name);
  EXPECT_EQ(Name, u"Totals");
  Doc.GetSheetName(2, 0, Name);
  EXPECT_EQ(Name, u"Totals");
  Doc.GetSheetName(1, 0, Name);
  EXPECT_EQ(Name, u"");

  biff::TBIFF5::SetTrueText(u"WAHR");
  EXPECT_EQ(workbook::BooleanTexts().True, u"WAHR");
  biff::TBIFF5 Other;  // a new document sets the texts back
  EXPECT_EQ(workbook::BooleanTexts().True, u"TRUE");
}

TEST(Styles, CopiesOnlyTheUsedPartAndChecksLengths) {
  struct Case {
    std::vector<std::uint8_t> Body;
    int Size;  // -1: refused
  };
  const Case Cases[] = {
      {{0x00, 0x80, 0x03, 0xFF, 0xAA, 0xBB}, 4},            // built-in
      {{0x10, 0x00, 0x00, 0x00, 0x01}, 4},                  // user style without a name
      {{0x10, 0x00, 0x02, 0x00, 0x00, 'a', 'b', 0xCC}, 7},  // 8-bit name
      {{0x10, 0x00, 0x02, 0x00, 0x01, 'a', 0, 'b', 0}, 9},  // UTF-16 name
      {{0x10, 0x00, 0x02, 0x00, 0x07, 'a', 'b'}, 6},        // other option byte
      {{0x10, 0x00, 0x05, 0x00, 0x01, 'a', 0}, -1},         // name past the body
      {{0x10, 0x00, 0x02}, -1},                             // header cut short
  };
  for (const auto& C : Cases) {
    biff::TStyles S;
    if (C.Size < 0) {
      EXPECT_THROW(S.Add(C.Body.data(), static_cast<int>(C.Body.size())), biff::Exception);
      continue;
    }
    S.Add(C.Body.data(), static_cast<int>(C.Body.size()));
    ASSERT_EQ(S.Count(), 1);
    EXPECT_EQ(S.Items(0), std::vector<std::uint8_t>(C.Body.begin(), C.Body.begin() + C.Size));
  }
}

}  // namespace
