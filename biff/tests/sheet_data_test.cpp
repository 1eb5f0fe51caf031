/*
 * Checks the sheet collection and the state of a single sheet: names and ids, order, options, used
 * range, selections and panes. The tests share no objects, so ids start at 1 again in each new
 * TSheets and expected names can be written out. Sheets are used through the pointers Add()
 * returns, also after further sheets were added, so growth of the collection must leave them
 * valid. The option setters are checked in the stored records too.
 */
#include "biff/document/sheet_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "biff/biff_error.h"
#include "biff/stream/record_ids.h"
#include "core/byte_io.h"

namespace {

// Reads the first two bytes of the WINDOW2 body, low byte first, past Options(), so a test also
// sees bits that Options() does not report.
std::uint16_t Window2Options(biff::TSheet& S) { return core::load_le16(S.Records().WINDOW2()->Body.data()); }

TEST(Sheets, NamesFollowTheCollectionId) {
  biff::TSheets Sheets;
  std::vector<int> Deleted;
  Sheets.OnSheetDeleted = [&](int Index) { Deleted.push_back(Index); };
  EXPECT_EQ(Sheets.Add()->Name(), u"Sheet1");
  EXPECT_EQ(Sheets.Add()->Name(), u"Sheet2");
  Sheets.Clear();
  EXPECT_EQ(Sheets.Count(), 0);
  EXPECT_EQ(Sheets.ClearAndAdd()->Name(), u"Sheet3");  // ids are never reused

  Sheets.Add();
  // Sheet3 goes and Sheet4 stays. The list compared next holds a single entry, so Clear() and
  // ClearAndAdd() above did not call the handler.
  Sheets.Delete(0, true);
  EXPECT_EQ(Deleted, std::vector<int>{0});
  Sheets.Delete(0, true);  // the last one: replaced, the handler is not told
  ASSERT_EQ(Sheets.Count(), 1);
  EXPECT_EQ(Sheets.Items(0)->Name(), u"Sheet5");
  EXPECT_EQ(Deleted, std::vector<int>{0});
  Sheets.Delete(0, false);
  EXPECT_EQ(Sheets.Count(), 0);
  EXPECT_EQ(Deleted, (std::vector<int>{0, 0}));
  EXPECT_THROW(Sheets.Delete(0, false), biff::Exception);
}

// A sheet moved goes to its new position, the others keep their order; a position outside the list
// at either end is refused and leaves the list as it was.
TEST(Sheets, MoveReordersAndRefusesPositionsOutsideTheList) {
  const struct {
    int from, to;
    std::vector<std::u16string> order;  // empty: refused
  } cases[] = {
      {0, 2, {u"Sheet2", u"Sheet3", u"Sheet1"}},
      {2, 0, {u"Sheet3", u"Sheet1", u"Sheet2"}},
      {1, 1, {u"Sheet1", u"Sheet2", u"Sheet3"}},
      {3, 0, {}},
      {-1, 0, {}},
      {0, 3, {}},
      {0, -1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    biff::TSheets Sheets;
    for (int i = 0; i < 3; ++i) Sheets.Add();
    if (c.order.empty()) {
      EXPECT_THROW(Sheets.Move(c.from, c.to), biff::Exception);
    } else {
      // The target is the position in the finished list: 0 to 2 takes Sheet1 out and puts it last.
      Sheets.Move(c.from, c.to);
    }
    const std::vector<std::u16string> want =
        c.order.empty() ? std::vector<std::u16string>{u"Sheet1", u"Sheet2", u"Sheet3"} : c.order;
    std::vector<std::u16string> got;
    for (int i = 0; i < Sheets.Count(); ++i) got.push_back(Sheets.Items(i)->Name());
    EXPECT_EQ(got, want);
  }
}

TEST(Sheets, RenameIgnoresCaseAndRefusesDuplicates) {
  biff::TSheets Sheets;
  biff::TSheet* A = Sheets.Add();
  biff::TSheet* B = Sheets.Add();
  A->SetName(u"sheet1");
  EXPECT_EQ(A->Name(), u"Sheet1");  // same name in other case: the old spelling stays
  EXPECT_THROW(A->SetName(u"SHEET2"), biff::Exception);
  EXPECT_EQ(A->Name(), u"Sheet1");
  B->SetName(u"Données");
  // The lookup folds case beyond ASCII: É finds é.
  EXPECT_EQ(Sheets.FindByName(u"DONNÉES"), B);
  EXPECT_EQ(Sheets.FindByName(u"sheet1"), A);
  EXPECT_EQ(Sheets.FindByName(u"Sheet3"), nullptr);
  try {
    // Clashes with B in spite of the case; the message quotes the name as passed, in small letters
    // and as UTF-8, not B's stored spelling.
    A->SetName(u"données");
    FAIL();
  } catch (const biff::Exception& E) {
    EXPECT_STREQ(E.what(), "Sheet name \"données\" allready exists");
  }
  EXPECT_EQ(B->Index(), 1);
}

TEST(Sheet, OptionsLiveInTheStoredRecords) {
  biff::TSheets Sheets;
  biff::TSheet& S = *Sheets.Add();
  EXPECT_EQ(S.Options(), biff::soGridlines | biff::soRowColHeadings | biff::soShowZeros);  // 0x04B6
  S.SetOptions(0);
  // 0x04B6 less the three option bits, 0x0016; the rest of the word has to survive the setter.
  EXPECT_EQ(Window2Options(S), 0x04A0);
  EXPECT_EQ(S.Options(), 0);
  S.SetOptions(biff::soFrozenPanes | biff::soProtected | biff::soR1C1Mode);
  // Of the three flags only 0x0008 reaches this word; the copy made below reads back soFrozenPanes
  // alone.
  EXPECT_EQ(Window2Options(S), 0x04A8);

  EXPECT_EQ(S.WorkspaceOptions(),
            biff::woShowAutoBreaks | biff::woRowSumsBelow | biff::woColSumsRight | biff::woOutlineSymbols);
  S.SetWorkspaceOptions(biff::woFitToPage | 0x0002);
  // The new set replaces the old one, so the default bits go, and the extra 0x0002 is dropped
  // before the store.
  EXPECT_EQ(S.Records().GetWSBOOL(), 0x0100);

  S.SetZoom(150);
  S.SetZoomPreview(60);
  S.SetDefaultColWidth(12);
  EXPECT_EQ(S.Zoom(), 150);
  EXPECT_EQ(S.ZoomPreview(), 60);
  EXPECT_EQ(S.DefaultColWidth(), 12);

  S.MergedCells().AddArea(0, 0, 1, 1);
  S.Hidden = biff::THiddenState::hsHidden;
  biff::TSheet& T = *Sheets.Add();
  T.Assign(&S);
  EXPECT_EQ(T.Zoom(), 150);
  EXPECT_EQ(T.Options(), biff::soFrozenPanes);
  EXPECT_EQ(T.WorkspaceOptions(), biff::woFitToPage);
  EXPECT_EQ(T.Hidden, biff::THiddenState::hsHidden);
  EXPECT_EQ(T.MergedCells().Count(), 1);
  EXPECT_THROW(T.Assign(nullptr), biff::Exception);

  S.Reset();
  EXPECT_EQ(S.Zoom(), 0);
  EXPECT_EQ(S.Options(), biff::soGridlines | biff::soRowColHeadings | biff::soShowZeros);
  EXPECT_EQ(S.MergedCells().Count(), 0);
  EXPECT_EQ(S.Pane().ActivePane, 3);
}

TEST(Sheet, UsedRangeFromDimensions) {
  biff::TSheets Sheets;
  biff::TSheet& S = *Sheets.Add();
  const std::uint8_t Dim8[14] = {2, 0, 0, 0, 10, 0, 0, 0, 1, 0, 4, 0, 0, 0};
  S.Records().SetRecord(biff::MakeIdLen(biff::BIFFRECID_DIMENSIONS, 14), Dim8);
  S.UpdateUsedRange(7);  // later versions keep what they have
  EXPECT_EQ(S.LastRow, 0);
  S.UpdateUsedRange(6);
  // The record stores the ends one past the last used row and column: 10 and 4 become 9 and 3,
  // while the starts 2 and 1 are taken as they are.
  EXPECT_EQ((std::vector<int>{S.FirstRow, S.LastRow, S.FirstCol, S.LastCol}), (std::vector<int>{2, 9, 1, 3}));

  biff::TSheet& E = *Sheets.Add();
  E.UpdateUsedRange(6);  // the default record of an empty sheet
  EXPECT_EQ((std::vector<int>{E.FirstRow, E.LastRow, E.FirstCol, E.LastCol}), (std::vector<int>{0, 0, 0, 0}));
}

TEST(Selection, MoveLeavesOneActiveCell) {
  biff::TSelectedAreas Sel;
  ASSERT_EQ(Sel.Count(), 1);
  Sel.AddCell(3, 4);
  EXPECT_EQ(Sel.ActiveCol, 3);
  EXPECT_EQ(Sel.ActiveRow, 4);
  Sel.AddArea(1, 1, 5, 5);
  // Drops the earlier areas and leaves a single cell at column 7, row 8.
  Sel.Move(7, 8);
  ASSERT_EQ(Sel.Count(), 1);
  EXPECT_EQ(Sel.Items(0)->Col1, 7);
  EXPECT_EQ(Sel.Items(0)->Row2, 8);
  EXPECT_EQ(Sel.ActiveRow, 8);

  biff::TPane Pane;
  EXPECT_EQ(Pane.ActivePane, 0);
  Pane.PaneType = biff::TPaneType::ptFrozen;
  Pane.Selections.Add(biff::MakeIdLen(0x001D, 0), nullptr);
  Pane.Clear();
  EXPECT_EQ(Pane.PaneType, biff::TPaneType::ptNone);
  // A cleared pane differs from a newly built one: ActivePane starts at 0, but Clear() sets 3.
  EXPECT_EQ(Pane.ActivePane, 3);
  EXPECT_EQ(Pane.Selections.Count(), 0);
}

}  // namespace
