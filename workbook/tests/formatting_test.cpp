// Formatting ranges and cells through the cell format editor, on a real style sheet, string table
// and cell store.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "workbook/cell_format_editor.h"
#include "workbook/cell_store_links.h"
#include "workbook/formatting.h"
#include "workbook/shared_strings.h"
#include "workbook/style_sheet.h"

namespace workbook {
namespace {

// Members are built in declaration order and the later ones take pointers to the earlier ones: the
// string table to the styles, the store to both, the cell to styles and store, the range to the
// cell. Reordering them would hand out pointers to objects not yet built. baseXF0 comes last, so
// it records the uses of format 0 before a test writes a cell.
class FormattingTest : public ::testing::Test {
protected:
  TXc12DataStyleSheet styles;
  TXc12DataSST sst{&styles};
  std::unique_ptr<TXLSCellMMU> cells = CreateCellStore(0, &sst, &styles);
  TXLSCell cell{&styles, cells.get()};
  TXLSRange range{&cell};
  const int baseXF0 = styles.XFs->GetItem(0)->RefCount;  // uses the style sheet holds itself

  // Returns null for a missing cell, which differs from an existing cell of format 0. Formats are
  // shared objects, so tests compare the returned pointers to see whether cells use the same one.
  TXc12XF* XFAt(int Col, int Row) {
    TMMUCellRef ref;
    if (!cells->FindCell(Col, Row, ref)) return nullptr;
    return styles.XFs->GetItem(TXLSCellMMU::GetStyle(ref));
  }
  int LiveXFs() {
    int n = 0;
    for (int i = 0; i < styles.XFs->Count(); ++i)
      if (styles.XFs->GetItem(i)) ++n;
    return n;
  }
  // Every cell format's use count equals the cells and rows that refer to it.
  void CheckXFUses() {
    // Expected uses by format index, rebuilt from the store: one for a cell, one for a row header.
    // For example, two cells and a row header of format 3 must give that format a RefCount of 3.
    std::map<int, int> uses;
    cells->BeginIterate(0);
    while (cells->IterNext()) ++uses[cells->IterStyle()];
    for (int r = 0; r <= cells->LastRow(); ++r)
      if (TMMURowHeader h = cells->FindRow(r)) ++uses[h.Style()];
    // Format 0 is also held by the style sheet itself, so those uses are added on top of the cells
    // and rows.
    uses[0] += baseXF0;
    for (int i = 0; i < styles.XFs->Count(); ++i) {
      TXc12XF* xf = styles.XFs->GetItem(i);
      if (!xf) continue;
      EXPECT_EQ(xf->RefCount, uses.count(i) ? uses[i] : 0) << "XF " << i;
    }
  }
};

TEST_F(FormattingTest, GetItemShapes) {
  // Shape is 0 for a single cell, 1 for several rows of one column, 2 for several columns of one
  // row and 3 for a block. Corners may come reversed: D5:B2 becomes columns 1 to 3, rows 1 to 4. A
  // whole column runs to XLS_MAXROW.
  struct Case {
    const char16_t* Ref;
    int Col1, Row1, Col2, Row2, Shape;
  } cases[] = {{u"A1:D27", 0, 0, 3, 26, 3}, {u"A1", 0, 0, 0, 0, 0},    {u"A1:A5", 0, 0, 0, 4, 1},
               {u"A1:D1", 0, 0, 3, 0, 2},   {u"D5:B2", 1, 1, 3, 4, 3}, {u"Sheet1!B:B", 1, 0, 1, XLS_MAXROW, 1}};
  for (const Case& c : cases) {
    // GetItem moves the range it is called on and returns that same object, so an earlier result
    // follows the new area.
    TXLSRange* r = range.GetItem(c.Ref);
    EXPECT_EQ(r, &range);
    EXPECT_TRUE(r->SameBounds(c.Col1, c.Row1, c.Col2, c.Row2)) << std::string(c.Ref, c.Ref + 3);
    EXPECT_EQ(r->Shape(), c.Shape);
  }
  range.GetItem(u"not an area");
  EXPECT_FALSE(range.Valid());
  range.SetFillColor(0xFF0000);  // does nothing
  EXPECT_EQ(cells->LastRow(), -1);
}

TEST_F(FormattingTest, OutlineBordersAndMissingCells) {
  range.GetItem(u"A3:D8")->SetBorderOutlineStyle(cbsThin);
  range.GetItem(u"A3:D8")->SetBorderOutlineColor(0x123456);
  const std::uint32_t outline = 0x563412;  // as the border reads it back, blue first
  for (int r = 2; r <= 7; ++r) {
    for (int c = 0; c <= 3; ++c) {
      TXc12XF* xf = XFAt(c, r);
      ASSERT_NE(xf, nullptr) << c << "," << r;
      const TXc12Border& b = *xf->GetBorder();
      // A side is set where the cell lies on that edge, so the corner A3 at column 0, row 2 has
      // left and top, while an edge cell between corners has one.
      EXPECT_EQ(b.Left.Style, c == 0 ? cbsThin : cbsNone) << c << "," << r;
      EXPECT_EQ(b.Right.Style, c == 3 ? cbsThin : cbsNone) << c << "," << r;
      EXPECT_EQ(b.Top.Style, r == 2 ? cbsThin : cbsNone) << c << "," << r;
      EXPECT_EQ(b.Bottom.Style, r == 7 ? cbsThin : cbsNone) << c << "," << r;
      EXPECT_EQ(b.Left.GetColorRGB() == outline, c == 0) << c << "," << r;
      EXPECT_EQ(b.Right.GetColorRGB() == outline, c == 3) << c << "," << r;
      EXPECT_EQ(b.Top.GetColorRGB() == outline, r == 2) << c << "," << r;
      EXPECT_EQ(b.Bottom.GetColorRGB() == outline, r == 7) << c << "," << r;
    }
  }
  EXPECT_EQ(XFAt(1, 4)->Index, 0);  // an inner cell: a blank of format 0
  EXPECT_EQ(XFAt(4, 4), nullptr);
  CheckXFUses();
}

TEST_F(FormattingTest, InsideLines) {
  // One row has no line between rows, so the style changes nothing, yet the missing cells are
  // still created.
  range.GetItem(u"B2:E2")->SetBorderInsideHorizStyle(cbsThin);
  for (int c = 1; c <= 4; ++c) EXPECT_EQ(XFAt(c, 1)->Index, 0);  // created, unchanged
  range.GetItem(u"B4:D6")->SetBorderInsideHorizStyle(cbsMedium);
  range.GetItem(u"B4:D6")->SetBorderInsideVertStyle(cbsDashed);
  for (int r = 3; r <= 5; ++r)
    for (int c = 1; c <= 3; ++c) {
      // An inside line is expected as the bottom of the upper cell or the right side of the left
      // one. Rows 3 to 5 therefore have medium bottoms on 3 and 4, and columns 1 to 3 dashed right
      // sides on 1 and 2.
      EXPECT_EQ(XFAt(c, r)->GetBorder()->Bottom.Style, r < 5 ? cbsMedium : cbsNone);
      EXPECT_EQ(XFAt(c, r)->GetBorder()->Right.Style, c < 3 ? cbsDashed : cbsNone);
    }
  CheckXFUses();
}

TEST_F(FormattingTest, FillTwiceAddsNoFormat) {
  // A2 has a cell before the fill and B2 to D2 do not; all four must end up on one shared format.
  cells->WriteString(0, 1, 0, u"记录");
  range.GetItem(u"A2:D2")->SetFillColor(0xC0C0C0);
  TXc12XF* xf = XFAt(0, 1);
  for (int c = 0; c <= 3; ++c) EXPECT_EQ(XFAt(c, 1), xf);
  EXPECT_EQ(xf->GetFill()->GetPatternType(), efpSolid);
  EXPECT_EQ(Xc12ColorToRGB(xf->GetFill()->FgColor), 0xC0C0C0u);
  const int before = LiveXFs();
  range.SetFillColor(0xC0C0C0);
  EXPECT_EQ(LiveXFs(), before);
  EXPECT_EQ(XFAt(0, 1), xf);
  std::u16string t;
  TMMUCellRef ref;
  cells->FindCell(0, 1, ref);
  cells->GetString(ref, t);
  EXPECT_EQ(t, u"记录");
  CheckXFUses();
}

// Rows the appender places whole count their uses of the default format and of their cells' own
// formats, as rows written cell by cell do; a second format stands beside the default.
TEST_F(FormattingTest, RowsOfTheAppenderCountTheirFormats) {
  range.GetItem(u"A1")->SetFillColor(0xC0C0C0);
  const int filled = XFAt(0, 0)->Index;
  ASSERT_NE(filled, 0);
  TXLSCellAppender appender(*cells);
  for (int r = 2; r <= 6; ++r) {
    ASSERT_TRUE(appender.Float(0, r, 0, r));
    // Rows 3 and 5 take the filled format, the others 0. With A1 the filled format has 3 uses, and
    // the default gets 8 from cells.
    ASSERT_TRUE(appender.Float(1, r, r % 2 ? filled : 0, r));
  }
  appender.Flush();
  CheckXFUses();
}

TEST_F(FormattingTest, FontOnDefaultCellLeavesFormatZero) {
  cells->WriteFloat(0, 0, 0, 12.5);
  // Noted before the change, since an edit of the shared font in place would alter format 0 and
  // with it the other cells that use it.
  TXc12Font* defaultFont = styles.XFs->GetItem(0)->GetFont();
  const std::u16string defaultName = defaultFont->GetName();
  range.GetItem(u"A1")->SetFontSize(18);
  range.SetFontName(u"宋体");
  TXc12XF* xf = XFAt(0, 0);
  ASSERT_NE(xf->Index, 0);
  EXPECT_EQ(xf->GetFont()->GetName(), u"宋体");
  EXPECT_EQ(xf->GetFont()->GetSize(), 18);
  EXPECT_EQ(styles.XFs->GetItem(0)->GetFont()->GetName(), defaultName);
  EXPECT_EQ(TXLSCellMMU::GetFloat([&] {
              TMMUCellRef r;
              cells->FindCell(0, 0, r);
              return r;
            }()),
            12.5);
  CheckXFUses();
}

TEST_F(FormattingTest, SameAreaTwiceAddsNoFormats) {
  // Calls on range without GetItem act on the area chosen last, so the order of these lines
  // matters: font and horizontal alignment go to A1:D1, borders and vertical alignment to A3:D8,
  // the fill to A2:D2.
  auto layout = [&] {
    range.GetItem(u"A1:D1")->SetFontName(u"宋体");
    range.SetFontSize(18);
    range.SetFontStyle(FontStyleBit(xfsBold));
    range.SetHorizAlignment(chaCenter);
    range.GetItem(u"A3:D8")->SetBorderOutlineStyle(cbsThin);
    range.SetBorderInsideHorizStyle(cbsThin);
    range.SetBorderInsideVertStyle(cbsThin);
    range.SetVertAlignment(cvaCenter);
    range.GetItem(u"A2:D2")->SetFillColor(0xC0C0C0);
  };
  layout();
  const int live = LiveXFs();
  std::set<int> used;
  cells->BeginIterate(0);
  while (cells->IterNext()) used.insert(cells->IterStyle());
  layout();
  // The count alone could hide one format replaced by another, so the indices in use are compared
  // as well.
  EXPECT_EQ(LiveXFs(), live);
  std::set<int> usedAgain;
  cells->BeginIterate(0);
  while (cells->IterNext()) usedAgain.insert(cells->IterStyle());
  EXPECT_EQ(usedAgain, used);
  CheckXFUses();
}

TEST_F(FormattingTest, WholeColumnsAreClippedToTheUsedArea) {
  range.GetItem(u"B:B")->SetFillColor(0x00FF00);  // empty sheet: nothing to format
  EXPECT_EQ(cells->LastRow(), -1);
  for (int r = 0; r < 10; ++r) cells->WriteFloat(0, r, 0, r);
  // The used area is column A, rows 0 to 9. B and C lie outside it, but its rows limit them, so
  // the two columns get cells in those ten rows and no further down.
  range.GetItem(u"B:C")->SetFillColor(0x00FF00);
  EXPECT_EQ(cells->LastRow(), 9);
  for (int r = 0; r < 10; ++r) {
    ASSERT_NE(XFAt(1, r), nullptr);
    EXPECT_EQ(XFAt(2, r)->GetFill()->GetPatternType(), efpSolid);
  }
  range.GetItem(u"3:4")->SetFontStyle(FontStyleBit(xfsItalic));
  EXPECT_EQ(XFAt(0, 2)->GetFont()->GetStyle(), FontStyleBit(xfsItalic));
  EXPECT_EQ(XFAt(3, 2), nullptr);  // beyond the used columns
  // An explicit area too large to fill cell by cell is refused.
  EXPECT_THROW(range.GetItem(u"A1:Z1000000")->SetFillColor(1), Exception);
  CheckXFUses();
}

TEST_F(FormattingTest, WholeColumnsAndRowsOfASheetUsedInOneRowOrColumn) {
  // The used area a single row, column or cell: a whole column or row clipped to it still holds
  // that row's or column's cell.
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> used;  // (column, row) of each written cell
    const char16_t* range;
    int col, row;  // the cell the range must format
  } cases[] = {
      {"one cell, its column", {{4, 1}}, u"E:E", 4, 1},
      {"one cell, its row", {{4, 1}}, u"2:2", 4, 1},
      {"one row, a column of it", {{0, 1}, {1, 1}, {2, 1}}, u"B:C", 2, 1},
      {"one column, a row of it", {{1, 0}, {1, 1}, {1, 2}}, u"2:3", 1, 2},
  };
  // The case needs a store whose used area is exactly its own cells, so the fixture's store is not
  // used.
  for (const Case& c : cases) {
    TXc12DataStyleSheet ss;
    TXc12DataSST strings{&ss};
    std::unique_ptr<TXLSCellMMU> store = CreateCellStore(0, &strings, &ss);
    TXLSCell at{&ss, store.get()};
    TXLSRange r{&at};
    for (const auto& [col, row] : c.used) store->WriteFloat(col, row, 0, 1);
    r.GetItem(c.range)->SetFillColor(0x00FF00);
    TMMUCellRef ref;
    ASSERT_TRUE(store->FindCell(c.col, c.row, ref)) << c.what;
    EXPECT_EQ(ss.XFs->GetItem(TXLSCellMMU::GetStyle(ref))->GetFill()->GetPatternType(), efpSolid) << c.what;
  }
}

TEST_F(FormattingTest, CursorAndPendingFormat) {
  // Without a cell there the cursor has no target: SetPos gives null and a setter throws instead
  // of creating the cell.
  EXPECT_EQ(cell.SetPos(5, 5), nullptr);
  EXPECT_THROW(cell.SetFillColor(0x123456), Exception);
  cells->WriteBoolean(5, 5, 0, true);
  ASSERT_EQ(cell.SetPos(5, 5), &cell);
  cell.SetBorderTopColor(0x0000FF);
  cell.SetBorderTopStyle(cbsThick);
  EXPECT_EQ(XFAt(5, 5)->GetBorder()->Top.Style, cbsThick);
  EXPECT_EQ(XFAt(5, 5)->GetBorder()->Top.GetColorRGB(), 0xFF0000u);  // 0x00BBGGRR
  CheckXFUses();

  // A pending format collects settings away from the cells and records in Changed which parts were
  // touched. Locked is 2 until it is set.
  TXLSCmdFormat pending(&styles);
  EXPECT_EQ(pending.Protection().Locked, 2);
  EXPECT_EQ(pending.Number().Settings[2], 536870912);
  EXPECT_EQ(pending.Font().Scratch()->GetName(), styles.Fonts->GetDefaultFont()->GetName());
  // Setting a colour through the returned object has side effects: it marks the foreground as set,
  // makes the pattern solid and flags the fill part.
  pending.Fill().FgColor().SetRGB(0xC0C0C0);
  EXPECT_TRUE(pending.Fill().ForegroundSet);
  EXPECT_EQ(pending.Fill().Scratch()->GetPatternType(), efpSolid);
  EXPECT_EQ(pending.Changed[TXLSCmdFormat::fcFill], 1);
  pending.Font().Color().SetRGB(0xFF0000);
  EXPECT_EQ(pending.Font().Changed[2], 1);
  EXPECT_EQ(pending.Changed[TXLSCmdFormat::fcFont], 1);
  // Values are written straight into the fields, away from their initial state, so that Reset has
  // something to clear in these parts.
  pending.Alignment().Flags[3] = 1;
  pending.Number().Flags[1] = 1;
  pending.Protection().Locked = 1;
  pending.Fill().Spare = 1;
  pending.Border().SideStates.fill(1);
  pending.Border().LineStyle = cbsThick;
  pending.Scratch()->SetQuotePrefix(1);
  pending.Reset();
  // Reset leaves no part marked as changed.
  const auto cleared = [](const auto& Flags) {
    return std::all_of(Flags.begin(), Flags.end(), [](auto F) { return F == 0; });
  };
  EXPECT_TRUE(cleared(pending.Changed));
  EXPECT_TRUE(cleared(pending.Alignment().Flags));
  EXPECT_TRUE(cleared(pending.Number().Flags));
  EXPECT_TRUE(cleared(pending.Font().Changed));
  EXPECT_EQ(pending.Fill().Scratch()->GetPatternType(), styles.Fills->GetDefaultFill()->GetPatternType());
  EXPECT_EQ(pending.Protection().Locked, 2);
  EXPECT_EQ(pending.Fill().Spare, 0);
  EXPECT_EQ(pending.Scratch()->GetQuotePrefix(), styles.XFs->GetDefaultXF()->GetQuotePrefix());
  // Side states go back to 2, not 0, so the cleared check does not fit them.
  for (std::size_t i = 0; i < pending.Border().SideStates.size(); ++i)
    EXPECT_EQ(pending.Border().SideStates[i], 2) << "side " << i;
  EXPECT_EQ(pending.Border().LineStyle, styles.Borders->GetDefaultBorder()->Left.Style);
  EXPECT_FALSE(pending.Fill().ForegroundSet || pending.Fill().BackgroundSet || pending.Fill().PatternSet);
  // A background colour gives the fill all its parts: foreground, background and pattern.
  pending.Fill().BgColor().SetRGB(0x00FF00);
  EXPECT_TRUE(pending.Fill().ForegroundSet);
  EXPECT_TRUE(pending.Fill().BackgroundSet);
  EXPECT_TRUE(pending.Fill().PatternSet);
  EXPECT_EQ(pending.Changed[TXLSCmdFormat::fcFill], 1);
}

// A cell of format 0 has no style field: its first change of format writes it again, and the
// cursor's second change must act on the cell as written, not on where it was.
TEST_F(FormattingTest, SecondChangeOnTheCursorKeepsTheValue) {
  // The text is stored away from the tested cells to learn its index; the same text written later
  // must get the same index.
  const int text = [&] {
    cells->WriteString(9, 9, 0, u"温度");
    TMMUCellRef r;
    cells->FindCell(9, 9, r);
    return TXLSCellMMU::GetStringIndex(r);
  }();
  const struct {
    const char* what;
    std::function<void(int Col)> write;
    std::function<void(const TMMUCellRef&)> check;
  } cases[] = {
      {"number", [&](int C) { cells->WriteFloat(C, 2, 0, 21.75); },
       [](const TMMUCellRef& R) { EXPECT_EQ(TXLSCellMMU::GetFloat(R), 21.75); }},
      {"true", [&](int C) { cells->WriteBoolean(C, 2, 0, true); },
       [](const TMMUCellRef& R) { EXPECT_TRUE(TXLSCellMMU::GetBoolean(R)); }},
      {"error", [&](int C) { cells->WriteError(C, 2, 0, 0x2A); },
       [](const TMMUCellRef& R) { EXPECT_EQ(TXLSCellMMU::GetError(R), 0x2A); }},
      {"string", [&](int C) { cells->WriteString(C, 2, 0, u"温度"); },
       [&](const TMMUCellRef& R) { EXPECT_EQ(TXLSCellMMU::GetStringIndex(R), text); }},
  };
  int col = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.write(col);
    ASSERT_EQ(cell.SetPos(col, 2), &cell);
    cell.SetFontSize(18);
    cell.SetFillColor(0x00FF00);
    TMMUCellRef ref;
    ASSERT_TRUE(cells->FindCell(col, 2, ref));
    c.check(ref);
    TXc12XF* xf = XFAt(col, 2);
    EXPECT_EQ(xf->GetFont()->GetSize(), 18);
    EXPECT_EQ(xf->GetFill()->GetPatternType(), efpSolid);
    ++col;
  }
  CheckXFUses();
}

}  // namespace
}  // namespace workbook
