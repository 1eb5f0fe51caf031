/*
 * Checks the objects behind shapes: OBJ sub-records, text objects, list controls and controls that
 * carry a macro. Text objects are tested directly on a memory stream of BIFF records. Controls are
 * mostly added to a drawing, changed through their fields or setters, written, and read into a
 * second drawing with a group of its own. A control that was read and not changed must give back
 * the same bytes, while one marked as changed is rebuilt from its values, so several tests go
 * through both paths. Errors are compared by their exact message.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "biff/drawing/tests/drawing_test_util.h"
#include "core/byte_io.h"
#include "core/unicode.h"

using namespace biff;
using namespace drawing_test;

namespace {

// The text id is a fixed number, so two writes of the same drawing can be compared byte for byte.
// Without a name list a control can still carry its macro bytes, as the list control tests do.
TDrawingServices Services(IDrawingNames* Names = nullptr) {
  TDrawingServices s;
  s.TextId = [] { return 0x4242u; };
  s.Names = Names;
  return s;
}

// A call that does not throw yields "(no error)", so a missing exception shows up as a plain text
// mismatch in the test's output.
std::string Message(const std::function<void()>& Fn) {
  try {
    Fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// The text records a text object writes, read back by a fresh object.
std::vector<Rec> WriteText(TShapeOutsideMsoBaseText& T) {
  TXLSStream s;
  s.CreateMemory();
  T.WriteTextRecords(s);
  return Records(s.MemoryBytes());
}

void ReadText(TShapeOutsideMsoBaseText& T, const std::vector<Rec>& Rs) {
  TXLSStream s;
  s.CreateMemory();
  const core::Bytes b = Join(Rs);
  s.Write(b.data(), static_cast<int>(b.size()));
  // Writing leaves the position at the end; the reader has to start at the first record.
  s.Seek(0, 0);
  T.ReadTextRecords(s);
}

// Drops the leading records. WriteText returns one record ahead of the TXO, while ReadTextRecords
// expects to start at the TXO itself, so callers pass 1.
std::vector<Rec> Without(std::vector<Rec> Rs, std::size_t First) {
  Rs.erase(Rs.begin(), Rs.begin() + static_cast<std::ptrdiff_t>(First));
  return Rs;
}

}  // namespace

// An OBJ sub-record holds at most 0xFFFF bytes, the most its 16-bit length can say: one of that size
// is written whole behind its id and length, one a byte longer is refused.
TEST(ObjSubRecords, TheLongestSubRecordIsWrittenAndALongerOneRefused) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{0xFFFF}, std::size_t{0x10000}}) {
    SCOPED_TRACE(size);
    const core::Bytes data(size, 0x5A);
    core::ByteWriter w;
    // Wrapped in a lambda so that the same call can run under Message for the refused size and
    // plainly for the others.
    const auto write = [&] { WriteOBJSubRecord(w, 0x0015, core::ByteSpan(data.data(), data.size())); };
    if (size > 0xFFFF) {
      EXPECT_EQ(Message(write), "OBJ sub-record too large");
      continue;
    }
    write();
    // Two bytes of id and two of length precede the data. Size 0 must still produce these four.
    ASSERT_EQ(w.size(), 4 + size);
    EXPECT_EQ(core::load_le16(w.data().data()), 0x0015);
    EXPECT_EQ(core::load_le16(w.data().data() + 2), size);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), w.data().begin() + 4));
  }
}

// Each piece is one option byte and whole UTF-16 characters: 1 + 4111 * 2 = 8223, one below
// BIFF8's limit of 8224 because a character is not split. So 4112 characters leave 1 + 2 = 3 bytes
// for a second piece, and 10000 leave 1778, or 3557 bytes.
TEST(TextObject, LongTextsAreCutIntoContinueRecords) {
  const struct {
    std::size_t chars;
    std::vector<std::size_t> pieces;
  } cases[] = {
      {4111, {8223}},
      {4112, {8223, 3}},
      {10000, {8223, 8223, 3557}},
  };
  for (const auto& c : cases) {
    TShapeOutsideMsoBaseText t;
    t.SetDefaultText();
    std::u16string text;
    // These characters lie above 0xFF, so the text needs the 16-bit form and the byte counts above
    // apply.
    for (std::size_t i = 0; i < c.chars; ++i) text.push_back(static_cast<char16_t>(0x4E00 + i % 500));
    t.SetText(text);
    const std::vector<Rec> rs = WriteText(t);
    std::vector<std::size_t> pieces;
    // Starts after the leading record and the TXO and leaves out the last record, which holds the
    // formatting runs.
    for (std::size_t i = 2; i + 1 < rs.size(); ++i) pieces.push_back(rs[i].body.size());
    EXPECT_EQ(pieces, c.pieces) << c.chars;
    EXPECT_EQ(rs.back().body.size(), 16u) << "runs";
    TShapeOutsideMsoBaseText back;
    ReadText(back, Without(rs, 1));
    EXPECT_EQ(back.Text, text) << c.chars;
  }
}

TEST(TextObject, EmptyTextWritesTXOAlone) {
  TShapeOutsideMsoNote n;
  n.SetDefaultText();
  const std::vector<Rec> rs = WriteText(n);
  ASSERT_EQ(rs.size(), 2u);
  EXPECT_EQ(rs[1].id, BIFFRECID_TXO);
  // The words at 10 and 12 are the text length and the byte size of the runs. With both zero no
  // CONTINUE may follow, or a reader would not expect it.
  EXPECT_EQ(core::load_le16(rs[1].body.data() + 10), 0);
  EXPECT_EQ(core::load_le16(rs[1].body.data() + 12), 0);
  EXPECT_EQ(core::load_le16(rs[1].body.data()), 0x0212);
  TShapeOutsideMsoNote back;
  // Old contents are put in first, so the test fails if reading an empty text merely leaves the
  // fields alone.
  back.Text = u"stale";
  back.Runs.assign(2, TTXORun{3, 4, 0});
  ReadText(back, Without(rs, 1));
  EXPECT_EQ(back.Text, u"");
  EXPECT_TRUE(back.Runs.empty());
}

TEST(TextObject, PiecesOfEitherWidthMayFollowEachOther) {
  // 8-bit (Latin-1) first, then UTF-16: read by each piece's own option byte.
  core::Bytes txo(18, 0);
  // Announces 5 characters and 16 bytes of runs. The pieces supply 3 and 2 characters, which ends
  // the text, and the remaining 16 bytes make two runs of 8.
  core::store_le16(txo.data() + 10, 5);
  core::store_le16(txo.data() + 12, 16);
  const std::vector<Rec> rs = {{BIFFRECID_TXO, txo},
                               {BIFFRECID_CONTINUE, {0, 'a', 0xE9, 'c'}},
                               {BIFFRECID_CONTINUE, {1, 0x2D, 0x4E, 'z', 0}},
                               {BIFFRECID_CONTINUE, core::Bytes(16, 0)}};
  TShapeOutsideMsoBaseText t;
  ReadText(t, rs);
  EXPECT_EQ(t.Text, u"a\u00e9c\u4e2dz");
  EXPECT_EQ(t.Runs.size(), 2u);
  // The TXO still promises text, but a record of another type follows it, so the reader must
  // report the gap instead of taking that record's bytes as characters.
  const std::vector<Rec> missing = {{BIFFRECID_TXO, txo}, {0x0203, {0}}};
  EXPECT_EQ(Message([&] { ReadText(t, missing); }), "Excpected record missing: CONTINUE");
  EXPECT_EQ(Message([&] { ReadText(t, {{BIFFRECID_TXO, {1, 2}}}); }), "TXO record too short");
  EXPECT_EQ(Message([&] { ReadText(t, {{0x0203, {}}}); }), "Excpected record missing: TXO");
}

TEST(TextObject, SetTextKeepsAtMostTheLongestText) {
  TShapeOutsideMsoBaseText t;
  // A text that is too long is cut without an error.
  t.SetText(std::u16string(40000, u'x'));
  EXPECT_EQ(t.Text.size(), 32767u);
}

TEST(ListControls, LinkedCellAndSourceRange) {
  TEscherGroup g;
  TEscherDrawing d(&g, Services());
  auto& list = static_cast<TShapeControlListBox&>(*d.AddListBox().Outside);
  int col = -1, row = -1;
  list.GetLinkedCell(col, row);
  EXPECT_EQ(col, 1);
  EXPECT_EQ(row, 1);
  // Cleared by hand so that the checks below see just what SetLinkedCell does to the flag.
  list.Changed = false;
  list.SetLinkedCell(1, 1);
  EXPECT_FALSE(list.Changed) << "the same cell changes nothing";
  list.SetLinkedCell(2, 4);
  EXPECT_TRUE(list.Changed);
  list.GetLinkedCell(col, row);
  EXPECT_EQ(col, 2);
  EXPECT_EQ(row, 4);
  // Changes the column alone. A comparison that looked at the row only would take this for the
  // same cell and drop it.
  list.SetLinkedCell(5, 4);
  list.GetLinkedCell(col, row);
  EXPECT_EQ(col, 5) << "same row, other column";

  int sheet, c1, r1, c2, r2;
  EXPECT_EQ(Message([&] { list.GetSourceRange(sheet, c1, r1, c2, r2); }), "No source area assigned");
  // A 3-D source range read from a file, then replaced by a plain one.
  list.LBS->Tokens = {0x3B, 2, 0, 3, 0, 7, 0, 1, 0, 1, 0};
  list.GetSourceRange(sheet, c1, r1, c2, r2);
  EXPECT_EQ((std::vector<int>{sheet, c1, r1, c2, r2}), (std::vector<int>{2, 1, 3, 1, 7}));
  list.SetSourceRange(0, 0, 0, 2, 9);
  // A plain area, 0x25, has no sheet index: 1 + 4 * 2 = 9 bytes instead of 11. The sheet is
  // therefore left out of the comparison below.
  EXPECT_EQ(list.LBS->Tokens.size(), 9u);
  EXPECT_EQ(list.LBS->Tokens[0], 0x25);
  list.GetSourceRange(sheet, c1, r1, c2, r2);
  EXPECT_EQ((std::vector<int>{c1, r1, c2, r2}), (std::vector<int>{0, 0, 2, 9}));
  // Token 0x24 refers to a single cell, which is not accepted as a source range.
  list.LBS->Tokens = {0x24, 0, 0, 0, 0};
  EXPECT_EQ(Message([&] { list.GetSourceRange(sheet, c1, r1, c2, r2); }), "Unknown LBS formula.");
}

// Both the getter and the setter refuse, since there is no link formula to read or replace. The
// autofilter state is one-way: it cannot be switched off on an existing control.
TEST(ListControls, AutofilterDropDownHasNoLinkedCell) {
  TEscherGroup g;
  TEscherDrawing d(&g, Services());
  auto& combo = static_cast<TShapeControlListBox&>(*d.AddAutofilterComboBox().Outside);
  int col, row;
  EXPECT_EQ(Message([&] { combo.GetLinkedCell(col, row); }), "Unknown SBS formula.");
  EXPECT_EQ(Message([&] { combo.SetLinkedCell(1, 1); }), "Unknown SBS formula.");
  EXPECT_EQ(Message([&] { combo.SetAutofilter(false); }), "An autofilter combo box can not be changed to a normal.");
  EXPECT_EQ(combo.ObjFlags, 0x2101);
  EXPECT_EQ(combo.LBS->Flags, 0x0301);
}

TEST(ListControls, DropDownReadAndWrittenUnchangedKeepsItsBytes) {
  TEscherGroup g;
  TEscherDrawing d(&g, Services());
  auto& combo = static_cast<TShapeControlListBox&>(*d.AddComboBox().Outside);
  combo.SetSourceRange(0, 0, 0, 0, 4);
  const core::Bytes written = Write(d);
  TEscherGroup g2;
  TEscherDrawing r(&g2, Services());
  Read(r, written);
  auto& back = static_cast<TShapeControlListBox&>(*r.GetShape(0).Outside);
  // Reading must not set Changed, because the flag decides whether the control is written as it
  // was read or rebuilt.
  EXPECT_FALSE(back.Changed);
  EXPECT_EQ(back.SbsFmla.size(), 12u);
  int col, row;
  back.GetLinkedCell(col, row);
  EXPECT_EQ(col, 1);
  // Written unchanged: the same OBJ record, not four bytes longer on every save.
  EXPECT_EQ(Write(r), written);
  const std::vector<Rec> rs = Records(written);
  EXPECT_EQ(core::load_le32(rs[1].body.data() + rs[1].body.size() - 4), 0u)
      << "a new drop-down ends with four zero bytes";
  // Moving the link sets Changed and forces a rebuild. One cell reference takes as much room as
  // another, so the record's size must stay the same.
  back.SetLinkedCell(3, 3);
  const std::vector<Rec> changed = Records(Write(r));
  EXPECT_EQ(changed[1].body.size(), rs[1].body.size()) << "changed: rebuilt from the values";
}

TEST(ListControls, ListDataAfterTheFieldsIsReadBack) {
  // A multi-select list box keeps one selection byte per line, a drop-down its style, line count
  // and width; each is read back, and kept when the control is rebuilt from its values.
  TEscherGroup g;
  TEscherDrawing d(&g, Services());
  auto& list = static_cast<TShapeControlListBox&>(*d.AddListBox().Outside);
  auto& lbs = static_cast<TObjLBSListBox&>(*list.LBS);
  lbs.Flags = 0x10;
  // The number of lines and the number of selection bytes go together; change one and the other
  // must follow.
  lbs.cLines = 3;
  lbs.Selection = {1, 0, 1};
  auto& combo = static_cast<TShapeControlListBox&>(*d.AddComboBox().Outside);
  auto& drop = static_cast<TObjLBSComboBox&>(*combo.LBS);
  drop.wStyle = 2;
  drop.cLine = 7;
  drop.dxMin = 40;
  core::Bytes bytes = Write(d);
  // The order matters: the first pass reads the bytes of the new drawing, and the second replaces
  // them with a rebuilt version before reading.
  for (const bool rebuilt : {false, true}) {
    SCOPED_TRACE(rebuilt ? "rebuilt" : "as read");
    if (rebuilt) {
      TEscherGroup g1;
      TEscherDrawing first(&g1, Services());
      Read(first, bytes);
      // Cell (4, 5) differs from the one a new control is linked to; setting the same cell again
      // would not count as a change and nothing would be rebuilt.
      for (int i = 0; i < 2; ++i) static_cast<TShapeControlListBox&>(*first.GetShape(i).Outside).SetLinkedCell(4, 5);
      bytes = Write(first);
    }
    TEscherGroup g2;
    TEscherDrawing r(&g2, Services());
    Read(r, bytes);
    const auto& l = static_cast<TObjLBSListBox&>(*static_cast<TShapeControlListBox&>(*r.GetShape(0).Outside).LBS);
    EXPECT_EQ(l.cLines, 3);
    EXPECT_EQ(l.Selection, (core::Bytes{1, 0, 1}));
    const auto& c = static_cast<TObjLBSComboBox&>(*static_cast<TShapeControlListBox&>(*r.GetShape(1).Outside).LBS);
    EXPECT_EQ((std::vector<int>{c.wStyle, c.cLine, c.dxMin}), (std::vector<int>{2, 7, 40}));
  }
}

// A list box or drop-down with a macro assigned keeps it through a read: its macro sub-record is the
// control's own, not one it refuses.
TEST(ListControls, TheMacroOfAListControlIsReadBack) {
  for (const bool combo : {false, true}) {
    SCOPED_TRACE(combo ? "drop-down" : "list box");
    TEscherGroup g;
    TEscherDrawing d(&g, Services());
    auto& control = static_cast<TShapeControlListBox&>(*(combo ? d.AddComboBox() : d.AddListBox()).Outside);
    // The macro bytes are set directly and the drawing has no name list, so this tests that they
    // are carried along and not that they lead to a name.
    control.Macro = {7, 0, 0, 0, 0, 0, 0x39, 0, 0, 2, 0, 0, 0, 0};
    const core::Bytes bytes = Write(d);
    TEscherGroup g2;
    TEscherDrawing r(&g2, Services());
    Read(r, bytes);
    EXPECT_EQ(static_cast<TShapeControlListBox&>(*r.GetShape(0).Outside).Macro, control.Macro);
    EXPECT_EQ(Write(r), bytes);
  }
}

// The scroll data of a list box or drop-down (its value, bounds, steps and flags) is written and
// read back byte for byte, whether the control is written as read or rebuilt from its values.
TEST(ListControls, TheScrollDataOfAListControlIsReadBack) {
  core::Bytes sbs(20);
  // Twenty different values, 0x31 to 0x44, so that a shifted or swapped byte is noticed.
  for (std::size_t i = 0; i < sbs.size(); ++i) sbs[i] = static_cast<std::uint8_t>(0x31 + i);
  for (const bool combo : {false, true}) {
    SCOPED_TRACE(combo ? "drop-down" : "list box");
    TEscherGroup g;
    TEscherDrawing d(&g, Services());
    auto& control = static_cast<TShapeControlListBox&>(*(combo ? d.AddComboBox() : d.AddListBox()).Outside);
    control.Sbs = sbs;
    const core::Bytes bytes = Write(d);
    TEscherGroup g2;
    TEscherDrawing r(&g2, Services());
    Read(r, bytes);
    auto& back = static_cast<TShapeControlListBox&>(*r.GetShape(0).Outside);
    EXPECT_EQ(back.Sbs, sbs);
    // The first read has been checked as it came; this change makes the next Write rebuild the
    // record, and a third drawing reads that result.
    back.SetLinkedCell(2, 3);
    TEscherGroup g3;
    TEscherDrawing rebuilt(&g3, Services());
    Read(rebuilt, Write(r));
    EXPECT_EQ(static_cast<TShapeControlListBox&>(*rebuilt.GetShape(0).Outside).Sbs, sbs) << "rebuilt";
  }
}

TEST(MacroControls, MacroNameThroughTheNameList) {
  FakeNames names;
  names.names = {u"Print_Area", u"Other", u"Run_Report"};
  TEscherGroup g;
  TEscherDrawing d(&g, Services(&names));
  auto& button = static_cast<TShapeControlButton&>(*d.AddButton().Outside);
  EXPECT_EQ(button.GetMacroName(), u"");
  // The name is found although the case differs, and the getter returns the list's own spelling.
  button.SetMacroName(u"run_report");
  EXPECT_EQ(button.GetMacroName(), u"Run_Report");
  // The word at offset 9 is the name's index counted from 1: Run_Report is at position 2 in the
  // list and is stored as 3.
  EXPECT_EQ(button.Macro, (core::Bytes{7, 0, 0, 0, 0, 0, 0x39, 0, 0, 3, 0, 0, 0, 0}));
  EXPECT_EQ(Message([&] { button.SetMacroName(u"Missing"); }), "Can not find Name Missing");
  // Moves the stored index and leaves the list alone: 3 becomes 2, which is "Other".
  button.ShiftNameIndex(-1);
  EXPECT_EQ(button.GetMacroName(), u"Other");

  // The macro travels with the button through a file.
  const core::Bytes bytes = Write(d);
  TEscherGroup g2;
  // The file holds an index and not the name, so the reading drawing needs the same list to give
  // the name back.
  TEscherDrawing r(&g2, Services(&names));
  Read(r, bytes);
  EXPECT_EQ(static_cast<TShapeControlButton&>(*r.GetShape(0).Outside).GetMacroName(), u"Other");
}

// Each control gets one sub-record that it does not handle and must name it in the error. The
// label at the end of the message does not identify the control: button and list box both say LBS,
// check box and scroll bar both say CBLS.
TEST(MacroControls, ForeignSubRecordsAreRefused) {
  struct Case {
    std::unique_ptr<TShapeOutsideMso> control;
    std::uint16_t ft;
    std::string want;
  };
  std::vector<Case> cases;
  cases.push_back({std::make_unique<TShapeControlButton>(nullptr), ftCbls, "Unknown record 000A in OBJ LBS"});
  cases.push_back({std::make_unique<TShapeControlCheckBox>(nullptr), ftRbo, "Unknown record 000B in OBJ CBLS"});
  cases.push_back({std::make_unique<TShapeControlRadioButton>(nullptr), ftNts, "Unknown record 000D in OBJ RBO"});
  cases.push_back({std::make_unique<TShapeControlScrollBar>(), ftCbls, "Unknown record 000A in OBJ CBLS"});
  cases.push_back({std::make_unique<TShapeControlListBox>(0), ftCf, "Unknown record 0007 in OBJ LBS"});
  for (Case& c : cases) {
    // The controls are made without a drawing and fed from a record storage, so the error comes
    // from ReadFromRecords itself.
    TBaseRecordStorage rs;
    const core::Bytes body(4, 0);
    rs.Add(MakeIdLen(c.ft, 4), body.data());
    EXPECT_EQ(Message([&] { c.control->ReadFromRecords(rs); }), c.want);
  }
}

TEST(MacroControls, CheckBoxAndOptionButtonBodiesRoundTrip) {
  TEscherGroup g;
  TEscherDrawing d(&g, Services());
  auto& check = static_cast<TShapeControlCheckBox&>(*d.AddCheckBox().Outside);
  auto& radio = static_cast<TShapeControlRadioButton&>(*d.AddRadioButton().Outside);
  EXPECT_EQ(check.Cbls, core::Bytes(12, 0));
  // Every body holds bytes of its own, so that one read into another's place, or left out, shows.
  const std::pair<core::Bytes TShapeControlCheckBox::*, const char*> checkBodies[] = {
      {&TShapeControlCheckBox::Macro, "Macro"},
      {&TShapeControlCheckBox::Cbls, "Cbls"},
      {&TShapeControlCheckBox::CblsFmla, "CblsFmla"},
      {&TShapeControlCheckBox::CblsData, "CblsData"}};
  const std::pair<core::Bytes TShapeControlRadioButton::*, const char*> radioBodies[] = {
      {&TShapeControlRadioButton::Macro, "Macro"},       {&TShapeControlRadioButton::Cbls, "Cbls"},
      {&TShapeControlRadioButton::Rbo, "Rbo"},           {&TShapeControlRadioButton::CblsData, "CblsData"},
      {&TShapeControlRadioButton::CblsFmla, "CblsFmla"}, {&TShapeControlRadioButton::RboData, "RboData"}};
  // Runs on through both loops, so the check box and the option button share no fill value.
  std::uint8_t tag = 1;
  for (const auto& [body, name] : checkBodies) {
    // Lengths vary as well as contents: tag 1 gives 8 bytes, 2 gives 10, 3 gives 6, and then the
    // cycle repeats.
    check.*body = core::Bytes(6 + tag % 3 * 2, tag);
    ++tag;
  }
  for (const auto& [body, name] : radioBodies) {
    radio.*body = core::Bytes(6 + tag % 3 * 2, tag);
    ++tag;
  }
  const core::Bytes bytes = Write(d);
  MaybeSaveSeed("controls.bin", bytes);
  // Each control's OBJ closes with its end sub-record, which other readers look for.
  int objs = 0;
  for (const Rec& rec : Records(bytes)) {
    if (rec.id != BIFFRECID_OBJ) continue;
    ++objs;
    ASSERT_GE(rec.body.size(), 4u);
    // The end sub-record has id 0 and length 0, hence four zero bytes.
    EXPECT_EQ(core::Bytes(rec.body.end() - 4, rec.body.end()), core::Bytes(4, 0)) << "OBJ " << objs;
  }
  // Without this count the loop above would also pass if no OBJ record had been written.
  EXPECT_EQ(objs, 2);
  TEscherGroup g2;
  TEscherDrawing r(&g2, Services());
  Read(r, bytes);
  auto& rc = static_cast<TShapeControlCheckBox&>(*r.GetShape(0).Outside);
  auto& rr = static_cast<TShapeControlRadioButton&>(*r.GetShape(1).Outside);
  for (const auto& [body, name] : checkBodies) EXPECT_EQ(rc.*body, check.*body) << "check box " << name;
  for (const auto& [body, name] : radioBodies) EXPECT_EQ(rr.*body, radio.*body) << "option button " << name;
  EXPECT_EQ(rc.Text, u"CheckBox");
  EXPECT_EQ(rr.Text, u"RadioButton");
  EXPECT_EQ(rr.ObjFlags, 0x0011);
  // Neither control was changed after the read, so both are expected back exactly as they were,
  // including the order of their sub-records.
  EXPECT_EQ(Write(r), bytes);
}
