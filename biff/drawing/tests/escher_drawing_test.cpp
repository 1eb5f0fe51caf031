#include <gtest/gtest.h>

#include <algorithm>

#include "biff/drawing/tests/drawing_test_util.h"
#include "core/strings.h"

using namespace biff;
using namespace drawing_test;

namespace {

TDrawingServices FixedIds() {
  TDrawingServices s;
  s.TextId = [n = std::uint32_t(0x1000)]() mutable { return n++; };
  s.DefaultFontIndex = [] { return 0; };
  return s;
}

std::string Message(const std::function<void()>& Fn) {
  try {
    Fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

std::vector<std::uint16_t> Ids(const std::vector<Rec>& Rs) {
  std::vector<std::uint16_t> ids;
  for (const Rec& r : Rs) ids.push_back(r.id);
  return ids;
}

// The total of the drawing bytes must equal what the DgContainer says it holds.
void ExpectConsistentLengths(const core::Bytes& Stream) {
  std::int64_t drawing = 0;
  std::uint32_t declared = 0;
  bool first = true;
  for (const Rec& r : Records(Stream)) {
    if (r.id != BIFFRECID_MSODRAWING) continue;
    if (first) declared = core::load_le32(r.body.data() + 4);
    first = false;
    drawing += static_cast<std::int64_t>(r.body.size());
  }
  EXPECT_EQ(drawing, static_cast<std::int64_t>(declared) + 8);
}

TEscherDrawing& Reread(std::unique_ptr<TEscherDrawing>& Out, TEscherGroup& G, const core::Bytes& Bytes) {
  Out = std::make_unique<TEscherDrawing>(&G, FixedIds());
  Read(*Out, Bytes);
  return *Out;
}

}  // namespace

TEST(EscherDrawing, FirstNoteTakesTheFirstIds) {
  TEscherGroup g;
  TEscherDrawing d(&g, FixedIds());
  TShapeClientAnchor& note = d.AddNote();
  EXPECT_EQ(d.DgId(), 1u);
  EXPECT_EQ(d.Root().SpId, 1024u);
  EXPECT_EQ(d.Root().Flags, 5u);
  EXPECT_EQ(note.SpId, 1025u);
  EXPECT_EQ(note.Outside->ObjId, 1);
  EXPECT_EQ(note.ObjId(), 2);
  EXPECT_EQ(note.ObjType(), otNote);
  // Written, the Dg record after the container's header is of version 0, its instance the drawing's id.
  const std::vector<Rec> recs = Records(Write(d));
  ASSERT_FALSE(recs.empty());
  ASSERT_EQ(recs[0].id, BIFFRECID_MSODRAWING);
  ASSERT_GE(recs[0].body.size(), 12u);
  EXPECT_EQ(core::load_le16(recs[0].body.data() + 8), 0x0010);
  EXPECT_EQ(core::load_le16(recs[0].body.data() + 10), 0xF008);
  EXPECT_EQ(note.Anchor.Col1, 1);
  EXPECT_EQ(note.Anchor.Row2, 5);
  // A note is filled front and back with the same system colour (0x08000000 marks a system colour).
  EXPECT_EQ(note.Properties.GetValue(385), 0x08000050);
  EXPECT_EQ(note.Properties.GetValue(387), 0x08000050);
  // Hidden until pointed at and printed with the sheet: the shape's Boolean properties set both, each
  // with the bit that makes it count, and no other.
  EXPECT_EQ(note.Properties.GetValue(575), 0x00030003u);
  EXPECT_EQ(d.AddTextBox().SpId, 1026u);
  EXPECT_EQ(g.DGG.Clusters.size(), 1u);
}

TEST(EscherDrawing, MakersGiveTheirShapeTypesAnchorsAndObjects) {
  TEscherGroup g;
  TEscherDrawing d(&g, FixedIds());
  struct Case {
    const char* name;
    TShapeClientAnchor& (TEscherDrawing::*make)();
    std::uint32_t type;
    int col1, row1, col2, row2;
    std::uint16_t ot;
    std::int32_t textId;  // the shape's text id, from the services in the order made; 0 for none
  } cases[] = {
      {"text box", &TEscherDrawing::AddTextBox, 202, 1, 1, 3, 5, otText, 0x1000},
      {"line", &TEscherDrawing::AddBasic, 20, 1, 1, 3, 5, otLine, 0},
      {"list box", &TEscherDrawing::AddListBox, 201, 3, 1, 5, 5, otListBox, 0},
      {"drop-down", &TEscherDrawing::AddComboBox, 201, 3, 1, 5, 2, otDropDown, 0},
      {"button", &TEscherDrawing::AddButton, 201, 3, 1, 4, 2, otButton, 0x1001},
      {"note", &TEscherDrawing::AddNote, 202, 1, 1, 3, 5, otNote, 0x1002},
      {"auto shape", &TEscherDrawing::AddAutoShape, 183, 1, 1, 2, 5, otOfficeArt, 0},
      {"picture", &TEscherDrawing::AddPicture, 75, 1, 1, 3, 7, otPicture, 0},
      {"option button", &TEscherDrawing::AddRadioButton, 201, 3, 1, 4, 2, otOptionButton, 0x1003},
      {"chart", &TEscherDrawing::AddChart, 201, 2, 1, 8, 16, otChart, 0},
      {"check box", &TEscherDrawing::AddCheckBox, 201, 3, 1, 4, 2, otCheckBox, 0x1004},
  };
  for (const Case& c : cases) {
    TShapeClientAnchor& s = (d.*c.make)();
    EXPECT_EQ(s.ShapeType, c.type) << c.name;
    EXPECT_EQ(s.Flags, 0xA00u) << c.name;
    EXPECT_EQ(s.Anchor.Col1, c.col1) << c.name;
    EXPECT_EQ(s.Anchor.Row1, c.row1) << c.name;
    EXPECT_EQ(s.Anchor.Col2, c.col2) << c.name;
    EXPECT_EQ(s.Anchor.Row2, c.row2) << c.name;
    EXPECT_EQ(s.ObjType(), c.ot) << c.name;
    EXPECT_EQ(s.Properties.Count, s.Properties.Entries()) << c.name;
    // A shape that holds text carries its text id, which a copy of the shape renews.
    EXPECT_EQ(s.Properties.GetTextId(), c.textId) << c.name;
  }
  // Every spid is unique, and every OBJ id too.
  std::vector<std::uint32_t> spids;
  std::vector<int> objids;
  for (int i = 0; i < d.GetShapeCount(); ++i) {
    spids.push_back(d.GetShape(i).SpId);
    objids.push_back(d.GetShape(i).ObjId());
  }
  std::sort(spids.begin(), spids.end());
  std::sort(objids.begin(), objids.end());
  EXPECT_EQ(std::adjacent_find(spids.begin(), spids.end()), spids.end());
  EXPECT_EQ(std::adjacent_find(objids.begin(), objids.end()), objids.end());
}

// Each new shape's property table as written and read back: every id (with its picture and
// complex flags) and value, in order. Other programs draw the shape from these alone: a property
// under a neighbouring id is one they read as something else, or not at all. Colours with bit 27
// set name a system colour by its index; the Boolean properties, the last of each group of 64 ids
// (191, 383, 447, 511, 575, 959), hold each bit with the bit 16 places up that makes it count.
TEST(EscherDrawing, NewShapesWriteTheirWholePropertyTables) {
  using P = std::vector<std::pair<std::uint16_t, std::uint32_t>>;
  constexpr std::uint32_t T = 0x1000;  // the first text id of the services
  // Option buttons and check boxes are drawn alike.
  const P buttonLike = {{127, 0x01000100}, {128, T},          {133, 1},          {139, 2},          {191, 0x001A0008},
                        {383, 0x00290029}, {385, 0x08000041}, {447, 0x00100000}, {448, 0x08000040}, {511, 0x00080000}};
  const struct {
    const char* name;
    TShapeClientAnchor& (TEscherDrawing::*make)();
    P props;
  } cases[] = {
      {"text box",
       &TEscherDrawing::AddTextBox,
       {{128, T}, {139, 2}, {191, 0x00080008}, {385, 0x08000041}, {448, 0x08000040}}},
      {"line",
       &TEscherDrawing::AddBasic,
       {{191, 0x00080008}, {324, 4}, {383, 0x00010000}, {447, 0x00100000}, {448, 0x08000040}, {511, 0x00100010}}},
      {"list box",
       &TEscherDrawing::AddListBox,
       {{127, 0x01040104}, {191, 0x00080008}, {448, 0x08000040}, {511, 0x00100010}}},
      {"drop-down",
       &TEscherDrawing::AddComboBox,
       {{127, 0x01040104}, {191, 0x00080008}, {448, 0x08000040}, {511, 0x00100010}}},
      {"button",
       &TEscherDrawing::AddButton,
       {{127, 0x01040104},
        {128, T},
        {133, 1},
        {139, 2},
        {191, 0x001A0008},
        {385, 0x08000043},
        {387, 0x08000043},
        {447, 0x00110011},
        {448, 0x08000040},
        {959, 0x00080008}}},
      {"note",
       &TEscherDrawing::AddNote,
       {{128, T},
        {139, 2},
        {191, 0x00080008},
        {344, 0},
        {385, 0x08000050},
        {387, 0x08000050},
        {389, 0x100000F4},
        {447, 0x00100010},
        {451, 0x100000F4},
        {513, 0},
        {515, 0x100000F4},
        {575, 0x00030003},
        {959, 0x00020002}}},
      {"auto shape", &TEscherDrawing::AddAutoShape, {{191, 0x00080008}, {385, 0x08000041}, {448, 0x08000040}}},
      // The picture reference (a picture-store entry) and its name, a complex property of 12 bytes:
      // "[???]" and a closing zero in UTF-16.
      {"picture", &TEscherDrawing::AddPicture, {{260 | 0x4000, 0}, {261 | 0xC000, 12}}},
      {"option button", &TEscherDrawing::AddRadioButton, buttonLike},
      {"check box", &TEscherDrawing::AddCheckBox, buttonLike},
      {"chart",
       &TEscherDrawing::AddChart,
       {{127, 0x01040104},
        {191, 0x00080008},
        {385, 0x0800004E},
        {387, 0x0800004D},
        {447, 0x00100010},
        {448, 0x0800004D},
        {511, 0x00100010},
        {575, 0x00020000}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TEscherGroup g;
    TEscherDrawing d(&g, FixedIds());
    (d.*c.make)();
    TEscherGroup g2;
    std::unique_ptr<TEscherDrawing> back;
    TEscherDrawing& r = Reread(back, g2, Write(d));
    ASSERT_EQ(r.GetShapeCount(), 1);
    const TOPT& props = r.GetShape(0).Properties;
    EXPECT_EQ(props.Count, static_cast<int>(c.props.size())) << "the count in the record's header";
    P got;
    for (int i = 0; i < props.Entries(); ++i) got.emplace_back(props.GetId(i), props.GetValueAt(i));
    EXPECT_EQ(got, c.props);
  }
}

TEST(EscherDrawing, TextBoxWritesItsRecordsInOrder) {
  TEscherGroup g;
  TEscherDrawing d(&g, FixedIds());
  TShapeClientAnchor& box = d.AddTextBox();
  static_cast<TShapeOutsideMsoBaseText&>(*box.Outside).SetText(u"Hello");
  const core::Bytes bytes = Write(d);
  const std::vector<Rec> rs = Records(bytes);
  ASSERT_EQ(Ids(rs), (std::vector<std::uint16_t>{BIFFRECID_MSODRAWING, BIFFRECID_OBJ, BIFFRECID_MSODRAWING,
                                                 BIFFRECID_TXO, BIFFRECID_CONTINUE, BIFFRECID_CONTINUE}));
  EXPECT_EQ(rs[0].body.size(), static_cast<std::size_t>(80 + box.GetSize() - 8));
  EXPECT_EQ(rs[2].body, (core::Bytes{0, 0, 0x0D, 0xF0, 0, 0, 0, 0})) << "the ClientTextbox alone";
  EXPECT_EQ(core::load_le16(rs[3].body.data() + 10), 5) << "cchText";
  EXPECT_EQ(core::load_le16(rs[3].body.data() + 12), 16) << "cbRuns: two runs";
  EXPECT_EQ(rs[4].body.size(), 11u);
  EXPECT_EQ(rs[4].body[0], 1) << "UTF-16";
  EXPECT_EQ(core::load_le16(rs[5].body.data() + 8), 5) << "the last run closes the text";
  ExpectConsistentLengths(bytes);
}

// Every shape that carries a text starts from the same settings: left and top aligned, locked, two
// formatting runs. A control built without them would write its TXO options as zeros.
TEST(EscherDrawing, TextShapesWriteTheDefaultTextSettings) {
  const struct {
    const char* name;
    TShapeClientAnchor& (TEscherDrawing::*make)();
  } cases[] = {
      {"text box", &TEscherDrawing::AddTextBox},
      {"button", &TEscherDrawing::AddButton},
      {"check box", &TEscherDrawing::AddCheckBox},
      {"option button", &TEscherDrawing::AddRadioButton},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TEscherGroup g;
    TEscherDrawing d(&g, FixedIds());
    TShapeClientAnchor& s = (d.*c.make)();
    static_cast<TShapeOutsideMsoBaseText&>(*s.Outside).SetText(u"Hello");
    const std::vector<Rec> rs = Records(Write(d));
    const auto txo = std::find_if(rs.begin(), rs.end(), [](const Rec& r) { return r.id == BIFFRECID_TXO; });
    ASSERT_NE(txo, rs.end());
    EXPECT_EQ(core::load_le16(txo->body.data()), 0x0212) << "alignment and lock";
    EXPECT_EQ(core::load_le16(txo->body.data() + 10), 5) << "cchText";
    EXPECT_EQ(core::load_le16(txo->body.data() + 12), 16) << "cbRuns: two runs";
  }
}

TEST(EscherDrawing, TwoNotesWriteTwoNOTERecordsInShapeOrder) {
  TEscherGroup g;
  TEscherDrawing d(&g, FixedIds());
  TShapeClientAnchor& a = d.AddNote();
  d.AddBasic();
  TShapeClientAnchor& b = d.AddNote();
  auto& na = static_cast<TShapeOutsideMsoNote&>(*a.Outside);
  auto& nb = static_cast<TShapeOutsideMsoNote&>(*b.Outside);
  na.Col = 2;
  na.Row = 7;
  na.Author = u"Ann";
  na.NoteFlags = 2;
  nb.Col = 0;
  nb.Row = 0;
  const std::vector<Rec> rs = Records(Write(d));
  std::vector<Rec> notes;
  for (const Rec& r : rs)
    if (r.id == BIFFRECID_NOTE) notes.push_back(r);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(rs.back().id, BIFFRECID_NOTE);
  EXPECT_EQ(notes[0].body,
            (core::Bytes{7, 0, 2, 0, 2, 0, static_cast<std::uint8_t>(a.ObjId()), 0, 3, 0, 1, 'A', 0, 'n', 0, 'n', 0}));
  EXPECT_EQ(notes[1].body.size(), 11u) << "an empty author: the option byte 0 alone";
  EXPECT_EQ(core::load_le16(notes[1].body.data() + 6), b.ObjId());
  EXPECT_EQ(notes[1].body[10], 0);
}

TEST(EscherDrawing, RoundTripOfPictureNoteTextBoxAndControls) {
  TEscherGroup g;
  TEscherDrawing d(&g, FixedIds());
  TShapeClientAnchor& pic = d.AddPicture();
  pic.Anchor.Dx1 = 100;
  pic.Anchor.Dy2 = 200;
  pic.SetFlipH(true);
  TShapeClientAnchor& note = d.AddNote();
  auto& n = static_cast<TShapeOutsideMsoNote&>(*note.Outside);
  n.SetText(u"Checked by \u5f20\u4e09");
  n.Author = u"QA";
  n.Col = 3;
  n.Row = 9;
  TShapeClientAnchor& box = d.AddTextBox();
  static_cast<TShapeOutsideMsoBaseText&>(*box.Outside).SetText(u"Box text");
  TShapeClientAnchor& button = d.AddButton();
  TShapeClientAnchor& list = d.AddListBox();
  static_cast<TShapeControlListBox&>(*list.Outside).SetSourceRange(0, 1, 2, 1, 9);
  d.AddCheckBox();
  d.AddComboBox();
  const core::Bytes first = Write(d);
  ExpectConsistentLengths(first);
  MaybeSaveSeed("round_trip.bin", first);

  TEscherGroup g2;  // outlives the drawing that binds a cluster in it
  std::unique_ptr<TEscherDrawing> back;
  TEscherDrawing& r = Reread(back, g2, first);
  ASSERT_EQ(r.GetShapeCount(), d.GetShapeCount());
  EXPECT_EQ(r.DgId(), d.DgId());
  EXPECT_EQ(r.Root().SpId, 1024u);
  for (int i = 0; i < d.GetShapeCount(); ++i) {
    EXPECT_EQ(r.GetShape(i).SpId, d.GetShape(i).SpId) << i;
    EXPECT_EQ(r.GetShape(i).ShapeType, d.GetShape(i).ShapeType) << i;
    EXPECT_EQ(r.GetShape(i).ObjType(), d.GetShape(i).ObjType()) << i;
    EXPECT_EQ(r.GetShape(i).ObjId(), d.GetShape(i).ObjId()) << i;
  }
  EXPECT_EQ(r.GetShape(0).Properties.GetValue(260), 0) << "picture reference 0 kept";
  EXPECT_EQ(r.GetShape(0).Properties.GetComplexString(261), u"[???]");
  EXPECT_TRUE(r.GetShape(0).GetFlipH());
  EXPECT_EQ(r.GetShape(0).ClientAnchor()->Dx1, 100);
  EXPECT_EQ(r.GetShape(0).ClientAnchor()->Dy2, 200);
  auto* rn = dynamic_cast<TShapeOutsideMsoNote*>(r.GetShape(1).Outside.get());
  ASSERT_NE(rn, nullptr);
  EXPECT_EQ(rn->Text, u"Checked by \u5f20\u4e09");
  EXPECT_EQ(rn->Author, u"QA");
  EXPECT_EQ(rn->Col, 3);
  EXPECT_EQ(rn->Row, 9);
  EXPECT_EQ(rn->ObjFlags, 0x4011) << "the flags of the note's ftCmo";
  EXPECT_EQ(static_cast<TShapeOutsideMsoBaseText&>(*r.GetShape(2).Outside).Text, u"Box text");
  EXPECT_EQ(static_cast<TShapeOutsideMsoBaseText&>(*r.GetShape(2).Outside).ObjFlags, 0x6011);
  auto* rb = dynamic_cast<TShapeControlButton*>(r.GetShape(3).Outside.get());
  ASSERT_NE(rb, nullptr);
  EXPECT_EQ(rb->Text, u"Button");
  EXPECT_EQ(rb->ObjId, static_cast<TShapeOutsideMso&>(*button.Outside).ObjId);
  auto* rl = dynamic_cast<TShapeControlListBox*>(r.GetShape(4).Outside.get());
  ASSERT_NE(rl, nullptr);
  int sheet, c1, r1, c2, r2;
  rl->GetSourceRange(sheet, c1, r1, c2, r2);
  EXPECT_EQ((std::vector<int>{c1, r1, c2, r2}), (std::vector<int>{1, 2, 1, 9}));
  EXPECT_NE(dynamic_cast<TShapeControlCheckBox*>(r.GetShape(5).Outside.get()), nullptr);
  EXPECT_NE(dynamic_cast<TShapeControlComboBox*>(r.GetShape(6).Outside.get()), nullptr);
  EXPECT_EQ(r.HighestObjId(), d.HighestObjId());

  // What was read is written back byte for byte.
  EXPECT_EQ(Write(r), first);
}

TEST(EscherDrawing, RoundTripThroughACompoundFile) {
  TEscherGroup g;
  TEscherDrawing d(&g, FixedIds());
  static_cast<TShapeOutsideMsoBaseText&>(*d.AddNote().Outside).SetText(u"n");
  d.AddPicture();
  core::Bytes file;
  {
    TXLSStream s;
    s.SetOutputStream(&file);
    s.CreateFile("", xvExcel97);
    d.WriteToStream(s);
    s.WriteHeader(0x000A, 0);
    s.Close();
  }
  TXLSStream s;
  s.SetInputStream(file);
  ASSERT_EQ(s.Open(""), xvExcel97);
  TBIFFHeader h;
  ASSERT_EQ(s.ReadHeader(h), 4);
  s.BeginCONTINUERead();  // as the reader does; the drawing follows the records itself
  TEscherGroup g2;
  TEscherDrawing r(&g2, FixedIds());
  r.ReadFromStream(s, h.Length);
  s.EndCONTINUERead();
  EXPECT_EQ(r.GetShapeCount(), 2);
  ASSERT_EQ(s.ReadHeader(h), 4);
  EXPECT_EQ(h.RecID, BIFFRECID_NOTE);
}

TEST(EscherDrawing, IMDATABetweenDrawingRecordsIsSkipped) {
  TEscherGroup g;
  TEscherDrawing d(&g, FixedIds());
  d.AddBasic();
  d.AddAutoShape();
  std::vector<Rec> rs = Records(Write(d));
  ASSERT_EQ(Ids(rs),
            (std::vector<std::uint16_t>{BIFFRECID_MSODRAWING, BIFFRECID_OBJ, BIFFRECID_MSODRAWING, BIFFRECID_OBJ}));
  rs.insert(rs.begin() + 2, {{BIFFRECID_IMDATA, core::Bytes(30, 7)},
                             {BIFFRECID_CONTINUE, core::Bytes(20, 8)},
                             {BIFFRECID_CONTINUE, core::Bytes(10, 9)}});
  MaybeSaveSeed("imdata.bin", Join(rs));
  TEscherGroup g2;
  TEscherDrawing r(&g2, FixedIds());
  const std::vector<Rec> rest = Read(r, Join(rs));
  ASSERT_EQ(r.GetShapeCount(), 2);
  EXPECT_EQ(r.GetShape(1).ShapeType, 183u);
  EXPECT_TRUE(rest.empty());
}

TEST(EscherDrawing, NOTEWithoutItsShapeFails) {
  TEscherGroup g;
  TEscherDrawing d(&g, FixedIds());
  d.AddNote();
  EXPECT_EQ(Message([&] { d.SetNote(1, 1, u"x", 7, 0); }), "Can not find shape for note #7");
  EXPECT_EQ(Message([&] { d.SetNote(1, 1, u"x", 1, 0); }), "Can not find shape for note #1")
      << "the note is found by its ftCmo id, not by the id of the object beside";
  d.SetNote(4, 5, u"Bo", 2, 2);
}

TEST(EscherDrawing, DeletingTheLastShapeRemovesTheCluster) {
  TEscherGroup g;
  TEscherDrawing d(&g, FixedIds());
  TShapeClientAnchor& a = d.AddTextBox();
  const std::uint32_t keep = d.AddBasic().SpId;
  d.DeleteShape(a.SpId);
  EXPECT_EQ(d.GetShapeCount(), 1);
  EXPECT_EQ(g.DGG.Clusters.size(), 1u);
  d.DeleteShape(9999);
  EXPECT_EQ(d.GetShapeCount(), 1) << "an unknown spid deletes nothing";
  d.DeleteShape(keep);
  EXPECT_EQ(d.DgId(), 0u);
  EXPECT_TRUE(g.DGG.Clusters.empty());
  EXPECT_TRUE(Write(d).empty()) << "no shapes: no records";
  TShapeClientAnchor& b = d.AddNote();
  EXPECT_EQ(g.DGG.Clusters.size(), 1u);
  EXPECT_EQ(d.Root().SpId, 2048u) << "a new cluster has a new spid base";
  EXPECT_EQ(b.SpId, 2049u);
}

// Extract is public through Root(): an index outside the children is an error, as for GetItem,
// not a read and an erase past the list.
TEST(EscherDrawing, ExtractOutsideTheChildrenIsAnErrorAndTakesNothing) {
  TEscherGroup g;
  TEscherDrawing d(&g, FixedIds());
  const std::uint32_t first = d.AddTextBox().SpId;
  const std::uint32_t second = d.AddBasic().SpId;
  for (const int index : {-1, 2, 1000}) {
    SCOPED_TRACE(index);
    EXPECT_THROW(d.Root().Extract(index), std::out_of_range);
    EXPECT_EQ(d.GetShapeCount(), 2);
  }
  const std::unique_ptr<TShape> taken = d.Root().Extract(1);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->SpId, second);
  ASSERT_EQ(d.Root().GetCount(), 1);
  EXPECT_EQ(d.Root().GetItem(0).SpId, first);
}

TEST(EscherDrawing, ShapesOfAFileWithAStaleSpIdCurGetFreshIds) {
  TEscherGroup g;
  TEscherDrawing d(&g, FixedIds());
  d.AddTextBox();
  d.AddBasic();  // spid 1026
  core::Bytes bytes = Write(d);
  // Another producer stores the last spid used (1026) rather than the next one.
  core::store_le32(bytes.data() + 4 + 8 + 8 + 4, 1026);
  TEscherGroup g2;
  TEscherDrawing r(&g2, FixedIds());
  Read(r, bytes);
  EXPECT_EQ(r.AddAutoShape().SpId, 1027u);
}

TEST(EscherDrawing, SolverContainerIsKept) {
  TEscherGroup g;
  TEscherDrawing d(&g, FixedIds());
  d.AddBasic();
  std::vector<Rec> rs = Records(Write(d));
  // A solver container with one rule after the shapes, in an MSODRAWING of its own.
  core::ByteWriter w;
  TMSOHeader::Make(0xF, 1, msoSolverContainer, 16).Write(w);
  TMSOHeader::Make(0, 0, 0xF012, 8).Write(w);
  w.u32le(1);
  w.u32le(2);
  core::store_le32(rs[0].body.data() + 4, core::load_le32(rs[0].body.data() + 4) + 24);
  rs.push_back({BIFFRECID_MSODRAWING, w.data()});
  const core::Bytes in = Join(rs);
  MaybeSaveSeed("solver.bin", in);
  TEscherGroup g2;
  TEscherDrawing r(&g2, FixedIds());
  Read(r, in);
  ASSERT_NE(r.SolverContainer(), nullptr);
  EXPECT_EQ(r.SolverContainer()->Count(), 2);
  EXPECT_EQ(Write(r), in);

  // Its rules connect the shapes read: a drawing cleared and drawn anew writes none of them.
  r.Clear();
  EXPECT_EQ(r.SolverContainer(), nullptr);
  r.AddBasic();
  const std::vector<Rec> anew = Records(Write(r));
  ASSERT_EQ(Ids(anew), (std::vector<std::uint16_t>{BIFFRECID_MSODRAWING, BIFFRECID_OBJ}));
  EXPECT_EQ(core::load_le32(anew[0].body.data() + 4), core::load_le32(Records(Write(d))[0].body.data() + 4))
      << "the container's length holds no solver";
}

// The regroup items (an FRITCONTAINER between the drawing's FDG and its shapes) are written back as
// read; a drawing cleared and drawn anew writes none.
TEST(EscherDrawing, RegroupItemsAreKept) {
  TEscherGroup g;
  TEscherDrawing d(&g, FixedIds());
  d.AddBasic();
  std::vector<Rec> rs = Records(Write(d));
  const std::vector<std::uint32_t> items = {0x00010002, 0x00030004, 7};
  core::ByteWriter w;
  TMSOHeader::Make(0, static_cast<std::uint16_t>(items.size()), msoFRITContainer, 4 * items.size()).Write(w);
  for (const std::uint32_t x : items) w.u32le(x);
  core::Bytes& first = rs[0].body;
  // Behind the DgContainer's header and its FDG (8 bytes each, the FDG's body 8).
  first.insert(first.begin() + 24, w.data().begin(), w.data().end());
  core::store_le32(first.data() + 4, core::load_le32(first.data() + 4) + static_cast<std::uint32_t>(w.size()));
  const core::Bytes in = Join(rs);
  MaybeSaveSeed("regroup.bin", in);
  TEscherGroup g2;
  TEscherDrawing r(&g2, FixedIds());
  Read(r, in);
  EXPECT_EQ(r.RegroupItems(), items);
  EXPECT_EQ(Write(r), in);
  // A second drawing read into the same sheet's drawing gives its own items, not both lists.
  Read(r, in);
  EXPECT_EQ(r.RegroupItems(), items);
  r.Clear();
  EXPECT_TRUE(r.RegroupItems().empty());
  r.AddBasic();
  EXPECT_EQ(Records(Write(r))[0].body.size(), Records(Write(d))[0].body.size()) << "no regroup items written";
}

TEST(EscherDrawing, GroupsAreReadAndWrittenWithTheirChildren) {
  // A group of two child shapes built by hand and written by the drawing itself.
  TEscherGroup g;
  TEscherDrawing d(&g, FixedIds());
  d.AddBasic();
  auto group = std::make_unique<TShapeGroupClientAnchor>(&d);
  group->SpId = d.NextSpId();
  group->Flags = spfGroup | spfHaveAnchor;
  group->GroupRect = {0, 0, 100, 50};
  const core::Bytes cmo = {0, 0, 9, 0, 0x11, 0x60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  group->ObjRecords.Add(MakeIdLen(ftCmo, 18), cmo.data());
  group->ObjRecords.Add(MakeIdLen(ftEnd, 0), nullptr);
  for (int i = 0; i < 2; ++i) {
    auto child = std::make_unique<TShapeChildAnchor>();
    child->SpId = d.NextSpId();
    child->ShapeType = 1;
    child->Flags = spfChild | spfHaveAnchor | spfHaveSpt;
    child->Rect = {i * 10, 0, i * 10 + 5, 5};
    core::Bytes c = cmo;
    c[0] = otRectangle;
    c[2] = static_cast<std::uint8_t>(10 + i);
    child->ObjRecords.Add(MakeIdLen(ftCmo, 18), c.data());
    child->ObjRecords.Add(MakeIdLen(ftEnd, 0), nullptr);
    group->Add(std::move(child));
  }
  d.Root().Add(std::move(group));
  d.AddNote();
  const core::Bytes bytes = Write(d);
  ExpectConsistentLengths(bytes);
  MaybeSaveSeed("group.bin", bytes);
  TEscherGroup g2;
  TEscherDrawing r(&g2, FixedIds());
  int seen = 0;
  r.OnShapeRead = [&](TEscherDrawing&, TShape&) { ++seen; };
  Read(r, bytes);
  ASSERT_EQ(r.GetShapeCount(), 3);
  ASSERT_TRUE(r.GetShape(1).IsGroup());
  auto& rg = static_cast<TShapeGroup&>(r.GetShape(1));
  ASSERT_EQ(rg.GetCount(), 2);
  EXPECT_EQ(rg.GetItem(1).ChildAnchor()->Left, 10);
  EXPECT_EQ(rg.GroupRect.Right, 100);
  EXPECT_EQ(r.GetShape(2).ObjType(), otNote);
  EXPECT_EQ(seen, 5);
  EXPECT_EQ(Write(r), bytes);
}

// Groups nested to the limit read with their innermost shape; one level deeper is a damaged drawing.
TEST(EscherDrawing, GroupsReadNestedToTheLimit) {
  const auto nested = [](int Groups) {
    TEscherGroup g;
    TEscherDrawing d(&g, FixedIds());
    d.AddBasic();
    core::Bytes cmo = {0, 0, 0, 0, 0x11, 0x60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    int id = 100;
    const auto withObj = [&](TShape& S, std::uint8_t Ot) {
      cmo[0] = Ot;
      cmo[2] = static_cast<std::uint8_t>(id++);
      S.ObjRecords.Add(MakeIdLen(ftCmo, 18), cmo.data());
      S.ObjRecords.Add(MakeIdLen(ftEnd, 0), nullptr);
    };
    auto outer = std::make_unique<TShapeGroupClientAnchor>(&d);
    outer->SpId = d.NextSpId();
    outer->Flags = spfGroup | spfHaveAnchor;
    outer->GroupRect = {0, 0, 100, 100};
    withObj(*outer, 0);
    TShapeGroup* at = &static_cast<TShapeGroup&>(d.Root().Add(std::move(outer)));
    for (int k = 1; k < Groups; ++k) {
      auto inner = std::make_unique<TShapeGroupChildAnchor>(&d);
      inner->SpId = d.NextSpId();
      inner->Flags = spfGroup | spfChild | spfHaveAnchor;
      inner->Rect = inner->GroupRect = {0, 0, 100, 100};
      withObj(*inner, 0);
      at = &static_cast<TShapeGroup&>(at->Add(std::move(inner)));
    }
    auto leaf = std::make_unique<TShapeChildAnchor>();
    leaf->SpId = d.NextSpId();
    leaf->ShapeType = 1;
    leaf->Flags = spfChild | spfHaveAnchor | spfHaveSpt;
    leaf->Rect = {1, 2, 3, 4};
    withObj(*leaf, otRectangle);
    at->Add(std::move(leaf));
    return Write(d);
  };
  for (const int groups : {32, 33}) {
    SCOPED_TRACE(std::to_string(groups) + " groups");
    const core::Bytes bytes = nested(groups);
    TEscherGroup g;
    TEscherDrawing r(&g, FixedIds());
    const std::string m = Message([&] { Read(r, bytes); });
    if (groups > 32) {
      EXPECT_TRUE(m.ends_with("\rShape groups nested too deep")) << m;
      continue;
    }
    ASSERT_EQ(m, "(no error)");
    ASSERT_EQ(r.GetShapeCount(), 2);
    const TShape* at = &r.GetShape(1);
    for (int k = 0; k < groups; ++k) {
      ASSERT_TRUE(at->IsGroup()) << k;
      const auto& group = static_cast<const TShapeGroup&>(*at);
      ASSERT_EQ(group.GetCount(), 1) << k;
      at = &group.GetItem(0);
    }
    EXPECT_EQ(at->ObjType(), otRectangle);
    EXPECT_EQ(const_cast<TShape*>(at)->ChildAnchor()->Right, 3);
    EXPECT_EQ(Write(r), bytes);
    // Each shape inside a group, the inner groups and the innermost shape, has its anchor in the
    // group's space: a child anchor record of version and instance 0, 16 bytes long.
    const core::Bytes childAnchor = {0x00, 0x00, 0x0F, 0xF0, 0x10, 0x00, 0x00, 0x00};
    int anchors = 0;
    for (auto at = bytes.begin();
         (at = std::search(at, bytes.end(), childAnchor.begin(), childAnchor.end())) != bytes.end(); ++at)
      ++anchors;
    EXPECT_EQ(anchors, groups);
  }
}

// A damaged drawing fails naming the shape by its number and, as far as its records have named it, by
// its id and the cells it covers: the warning of a drawing left out points at the shape.
TEST(EscherDrawing, DamagedDrawingsFailWithTheShapeNumber) {
  TEscherGroup g;
  TEscherDrawing d(&g, FixedIds());
  d.AddBasic();
  d.AddPicture();
  const core::Bytes good = Write(d);
  const std::vector<Rec> rs = Records(good);
  struct Case {
    const char* name;
    std::function<void(std::vector<Rec>&)> damage;
    std::string want;
  } cases[] = {
      {"no DgContainer", [](std::vector<Rec>& r) { r[0].body[2] = 0x00; }, "Expected record missing: DGCONTAINER"},
      {"no DG", [](std::vector<Rec>& r) { r[0].body[10] = 0x00; },
       "Error on reading shape #0\rExpected record missing: DG"},
      {"root not patriarch", [](std::vector<Rec>& r) { r[0].body[8 + 16 + 8 + 8 + 24 + 8 + 4] = 0x01; },
       "Error on reading shape #0\rSP is not root"},
      {"unknown ft 0x16", [](std::vector<Rec>& r) { r[3].body[0] = 0x16; },
       "Error on reading shape #2 (id 1026 over B2:D8)\rUnknown OBJ record 16"},
      {"OBJ missing", [](std::vector<Rec>& r) { r[1].id = 0x0203; },
       "Error on reading shape #1 (id 1025 over B2:D6)\rExpected record missing: OBJ"},
      {"ClientData with a body",
       [](std::vector<Rec>& r) {
         const std::size_t at = r[2].body.size() - 4;
         core::store_le32(r[2].body.data() + at, 4);
         core::store_le32(r[2].body.data() + 4, core::load_le32(r[2].body.data() + 4) + 4);
         r[2].body.insert(r[2].body.end(), 4, 0);
       },
       "Error on reading shape #2 (id 1026 over B2:D8)\rSize of CLIENTDATA > 0"},
      {"shape longer than its record", [](std::vector<Rec>& r) { r.resize(2); },
       "Error on reading shape #2\rExpected record missing: MSODRAWING"},
      {"sub-record past its record", [](std::vector<Rec>& r) { r[1].body[2] = 200; },
       "Error on reading shape #1 (id 1025 over B2:D6)\rOBJ sub-record 15 longer than its record"},
  };
  for (const Case& c : cases) {
    std::vector<Rec> bad = rs;
    c.damage(bad);
    TEscherGroup g2;
    TEscherDrawing r(&g2, FixedIds());
    EXPECT_EQ(Message([&] { Read(r, Join(bad)); }), c.want) << c.name;
  }
}

// A text box some producers write without text: its container holds no ClientTextbox and no TXO
// follows its OBJ. Whether the next shape's drawing record or the NOTE records come after it, the
// box is kept without text (its OBJ as read), the shapes around it, a note among them, are read,
// and a save writes the records back as they were.
TEST(EscherDrawing, ATextBoxWithoutTextRecordsIsReadWithoutText) {
  struct Case {
    const char* name;
    bool boxFirst;
  } cases[] = {{"the next shape after the box", true}, {"the NOTE records after the box", false}};
  for (const Case& c : cases) {
    TEscherGroup g;
    TEscherDrawing d(&g, FixedIds());
    TShapeClientAnchor* box = c.boxFirst ? &d.AddTextBox() : nullptr;
    TShapeClientAnchor& note = d.AddNote();
    static_cast<TShapeOutsideMsoNote&>(*note.Outside).SetText(u"kept");
    if (!box) box = &d.AddTextBox();
    const int boxAt = c.boxFirst ? 0 : 1;
    std::vector<Rec> rs = Records(Write(d));
    // The box's records: its drawing record, its OBJ, then the ClientTextbox, the TXO and its
    // CONTINUE records, which go; its container and the ones around it lose the ClientTextbox.
    std::size_t at = 0;
    for (int shape = 0; shape <= boxAt; ++at)
      if (rs[at].id == BIFFRECID_MSODRAWING && rs[at].body.size() > 8 && shape++ == boxAt) break;
    ASSERT_EQ(rs[at + 1].id, BIFFRECID_OBJ) << c.name;
    std::size_t end = at + 2;
    while (end < rs.size() && (rs[end].id == BIFFRECID_TXO || rs[end].id == BIFFRECID_CONTINUE ||
                               (rs[end].id == BIFFRECID_MSODRAWING && rs[end].body.size() == 8)))
      ++end;
    rs.erase(rs.begin() + static_cast<std::ptrdiff_t>(at + 2), rs.begin() + static_cast<std::ptrdiff_t>(end));
    const auto shorten = [](core::Bytes& B, std::size_t At) {
      core::store_le32(B.data() + At, core::load_le32(B.data() + At) - 8);
    };
    shorten(rs[0].body, 4);   // the DgContainer
    shorten(rs[0].body, 28);  // the SpgrContainer
    shorten(rs[at].body, at == 0 ? 84 : 4);
    const core::Bytes bad = Join(rs);
    TEscherGroup g2;
    TEscherDrawing r(&g2, FixedIds());
    ASSERT_EQ(Message([&] { Read(r, bad); }), "(no error)") << c.name;
    ASSERT_EQ(r.GetShapeCount(), 2) << c.name;
    EXPECT_EQ(r.GetShape(boxAt).ObjType(), otText) << c.name;
    EXPECT_FALSE(r.GetShape(boxAt).HasTextObject()) << c.name;
    auto* n = dynamic_cast<TShapeOutsideMsoNote*>(r.GetShape(1 - boxAt).Outside.get());
    ASSERT_NE(n, nullptr) << c.name;
    EXPECT_EQ(n->Text, u"kept") << c.name;
    EXPECT_EQ(Write(r), bad) << c.name;
  }
}

TEST(EscherDrawing, PictureReferencesBeforeWritingAndAfterReading) {
  TEscherGroup g;
  g.AddPicture().Data = {1, 2, 3};
  g.AddPicture().Data = {4, 5};
  TEscherDrawing d(&g, FixedIds());
  TShapeClientAnchor& zero = d.AddPicture();
  TShapeClientAnchor& two = d.AddPicture();
  two.Properties.SetBlipId(2);
  d.MarkUsedPictures();
  EXPECT_EQ(g.GetItem(0).RefCount, 0);
  EXPECT_EQ(g.GetItem(1).RefCount, 1);
  two.Properties.SetBlipId(3);
  EXPECT_EQ(Message([&] { d.MarkUsedPictures(); }), "Unassigned picture in file.");

  // File positions 5 and 3: a reference to file picture 3 (B = 4) becomes store entry 2.
  two.Properties.SetBlipId(4);
  d.RemapBlipIds({5, 3});
  EXPECT_EQ(two.Properties.GetBlipId(), 2);
  EXPECT_EQ(zero.Properties.GetBlipId(), 0) << "references of 0 stay";
  two.Properties.SetBlipId(9);
  EXPECT_EQ(Message([&] { d.RemapBlipIds({5, 3}); }), "Can not find Blip Id #9");
}

TEST(EscherDrawing, ChartShapeCarriesItsChartSubStream) {
  TEscherGroup g;
  TEscherDrawing d(&g, FixedIds());
  TShapeClientAnchor& s = d.AddChart();
  auto& chart = static_cast<TShapeOutsideMsoChart&>(*s.Outside);
  AddDefaultChartRecords(chart.Root(), 0, {});
  const int records = chart.Root().Count();
  ASSERT_GT(records, 0);
  const core::Bytes bytes = Write(d);
  const std::vector<Rec> rs = Records(bytes);
  ASSERT_GE(rs.size(), 3u);
  EXPECT_EQ(rs[1].id, BIFFRECID_OBJ);
  EXPECT_EQ(rs[2].id, 0x0809) << "the chart's BOF follows its OBJ";
  EXPECT_EQ(rs.back().id, 0x000A);
  MaybeSaveSeed("chart.bin", bytes);
  TEscherGroup g2;
  TEscherDrawing r(&g2, FixedIds());
  EXPECT_TRUE(Read(r, bytes).empty()) << "the chart sub-stream belongs to the shape";
  auto* rc = dynamic_cast<TShapeOutsideMsoChart*>(r.GetShape(0).Outside.get());
  ASSERT_NE(rc, nullptr);
  EXPECT_EQ(rc->Root().Count(), records);
  EXPECT_EQ(Write(r), bytes);
}

TEST(EscherDrawing, ClearFreesShapesAndCluster) {
  TEscherGroup g;
  {
    TEscherDrawing d(&g, FixedIds());
    d.AddNote();
    d.Clear();
    EXPECT_EQ(d.GetShapeCount(), 0);
    EXPECT_TRUE(g.DGG.Clusters.empty());
    d.AddNote();
    EXPECT_EQ(g.DGG.Clusters.size(), 1u);
  }
  EXPECT_TRUE(g.DGG.Clusters.empty()) << "destroying the drawing removes its cluster";
}

TEST(EscherDrawing, AFullClusterGoesOnInANewOneWithoutTakingOtherIds) {
  TEscherGroup g;
  TEscherDrawing a(&g, FixedIds());
  TEscherDrawing b(&g, FixedIds());
  a.AddNote();
  b.AddNote();  // the cluster from 2048
  std::vector<std::uint32_t> ids = {a.Root().SpId, b.Root().SpId, b.GetShape(0).SpId};
  for (int i = 0; i < 1100; ++i) ids.push_back(a.AddBasic().SpId);
  ids.push_back(a.GetShape(0).SpId);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
  EXPECT_EQ(g.DGG.Clusters.size(), 3u) << "two clusters for the full drawing";
  a.Clear();
  EXPECT_EQ(g.DGG.Clusters.size(), 1u) << "clearing frees both";
}

TEST(EscherDrawing, AssignCopiesShapesAndGroups) {
  TEscherGroup g;
  TEscherDrawing d(&g, FixedIds());
  TShapeClientAnchor& note = d.AddNote();
  static_cast<TShapeOutsideMsoNote&>(*note.Outside).SetText(u"copy me");
  static_cast<TShapeOutsideMsoNote&>(*note.Outside).Author = u"A";
  TShapeClientAnchor copy;
  note.Assign(copy);
  EXPECT_EQ(copy.SpId, 0u);
  EXPECT_EQ(copy.ShapeType, 202u);
  EXPECT_EQ(copy.Anchor.Row2, 5);
  EXPECT_EQ(copy.ObjId(), note.ObjId());
  auto* n = dynamic_cast<TShapeOutsideMsoNote*>(copy.Outside.get());
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->Text, u"copy me");
  EXPECT_EQ(n->Author, u"A");
  TShapeClientAnchor button;
  EXPECT_EQ(Message([&] { d.AddButton().Assign(button); }), "Can not assign this interface");
  // A chart is copied into a shape that holds a chart; a shape without one cannot take it.
  TShapeClientAnchor& chart = d.AddChart();
  TChartRecord& source = static_cast<TShapeOutsideMsoChart&>(*chart.Outside).Root();
  AddDefaultChartRecords(source, 0, {});
  TShapeClientAnchor& target = d.AddChart();
  chart.Assign(target);
  EXPECT_EQ(static_cast<TShapeOutsideMsoChart&>(*target.Outside).Root().Count(), source.Count());
  TShapeClientAnchor bare;
  EXPECT_EQ(Message([&] { chart.Assign(bare); }), "Can not assign this interface");

  TShapeGroupClientAnchor group(&d);
  auto child = std::make_unique<TShapeChildAnchor>();
  child->ShapeType = 1;
  child->Rect = {1, 2, 3, 4};
  group.Add(std::move(child));
  TShapeGroupClientAnchor copied(&d);
  group.Assign(copied);
  ASSERT_EQ(copied.GetCount(), 1);
  EXPECT_EQ(copied.GetItem(0).ChildAnchor()->Right, 3);
  EXPECT_NE(copied.GetItem(0).SpId, 0u) << "children get ids of the drawing";
  group.Assign(copied);
  EXPECT_EQ(copied.GetCount(), 1) << "a copy onto a group replaces its children";
  group.Add(std::make_unique<TShapeClientAnchor>());
  EXPECT_EQ(Message([&] { group.Assign(copied); }), "ClientAnchor in ShapeGroup");
}

// A chart's drawing may hold a chart in turn; each chart and each chart's drawing is one level of
// the reader's nesting limit of 8, so four charts with a drawing in the last read and five do not.
TEST(EscherDrawing, ChartsInsideChartDrawingsReadToTheNestingLimit) {
  const auto chart_drawing = [] {
    TEscherGroup g;
    TEscherDrawing d(&g, FixedIds());
    AddDefaultChartRecords(static_cast<TShapeOutsideMsoChart&>(*d.AddChart().Outside).Root(), 0, {});
    return Write(d);
  };
  const auto text_drawing = [] {
    TEscherGroup g;
    TEscherDrawing d(&g, FixedIds());
    static_cast<TShapeOutsideMsoBaseText&>(*d.AddTextBox().Outside).SetText(u"innermost");
    return Write(d);
  };
  // Charts nested Charts deep, the last holding Inner (if any) before its EOF.
  const auto nested = [&](int Charts, const core::Bytes& Inner) {
    core::Bytes out = Inner;
    for (int i = 0; i < Charts; ++i) {
      std::vector<Rec> rs = Records(chart_drawing());
      const core::Bytes head = Join(std::vector<Rec>(rs.begin(), rs.end() - 1));
      core::Bytes level = head;
      level.insert(level.end(), out.begin(), out.end());
      const core::Bytes eof = Join({rs.back()});
      level.insert(level.end(), eof.begin(), eof.end());
      out = level;
    }
    return out;
  };
  struct Case {
    int charts;
    bool inner_drawing;
    bool reads;
  };
  for (const Case c : {Case{4, true, true}, Case{5, false, false}, Case{4, false, true}, Case{5, true, false}}) {
    const core::Bytes bytes = nested(c.charts, c.inner_drawing ? text_drawing() : core::Bytes{});
    TEscherGroup g;
    TEscherDrawing r(&g, FixedIds());
    const std::string m = Message([&] { Read(r, bytes); });
    SCOPED_TRACE(std::to_string(c.charts) + (c.inner_drawing ? " charts and a drawing" : " charts"));
    if (!c.reads) {
      EXPECT_TRUE(m.ends_with("\rCharts nested too deep")) << m;
      continue;
    }
    ASSERT_EQ(m, "(no error)");
    const TEscherDrawing* at = &r;
    for (int i = 0; i < c.charts; ++i) {
      ASSERT_EQ(at->GetShapeCount(), 1);
      auto* chart = dynamic_cast<TShapeOutsideMsoChart*>(const_cast<TEscherDrawing*>(at)->GetShape(0).Outside.get());
      ASSERT_NE(chart, nullptr) << "level " << i;
      at = chart->Drawing();
      if (i + 1 < c.charts || c.inner_drawing) {
        ASSERT_NE(at, nullptr) << "level " << i;
      }
    }
    if (c.inner_drawing) {
      ASSERT_EQ(at->GetShapeCount(), 1);
      EXPECT_EQ(static_cast<TShapeOutsideMsoBaseText&>(*const_cast<TEscherDrawing*>(at)->GetShape(0).Outside).Text,
                u"innermost");
    }
  }
}

// Turning one flip off or on touches that flip's bit alone: the shape's other flags are written as they were.
TEST(EscherDrawing, FlipSettersChangeOnlyTheirOwnBit) {
  struct Case {
    const char* name;
    void (TShape::*set)(bool);
    std::uint32_t bit;
  };
  for (const Case c :
       {Case{"horizontal", &TShape::SetFlipH, spfFlipH}, Case{"vertical", &TShape::SetFlipV, spfFlipV}}) {
    SCOPED_TRACE(c.name);
    TEscherGroup g;
    TEscherDrawing d(&g, FixedIds());
    TShapeClientAnchor& pic = d.AddPicture();
    pic.SetFlipH(true);
    pic.SetFlipV(true);
    const std::uint32_t all = pic.Flags;
    ASSERT_EQ(all & (spfFlipH | spfFlipV), static_cast<std::uint32_t>(spfFlipH | spfFlipV));
    (pic.*c.set)(false);
    EXPECT_EQ(pic.Flags, all & ~c.bit);
    (pic.*c.set)(true);
    EXPECT_EQ(pic.Flags, all);
  }
}

// List data run to the end of their OBJ. A list box or drop-down takes its sub-records over; any other
// object keeps them as read and writes its OBJ back as it was, with no end sub-record after the list data.
TEST(EscherDrawing, ListDataOfAnObjectOtherThanAListIsWrittenBackAsRead) {
  TEscherGroup g;
  TEscherDrawing d(&g, FixedIds());
  d.AddBasic();
  std::vector<Rec> rs = Records(Write(d));
  ASSERT_EQ(Ids(rs), (std::vector<std::uint16_t>{BIFFRECID_MSODRAWING, BIFFRECID_OBJ}));
  core::Bytes& obj = rs[1].body;
  ASSERT_EQ(core::load_le16(obj.data() + obj.size() - 4), ftEnd);
  obj.resize(obj.size() - 4);
  for (std::uint8_t b : {0x13, 0x00, 0x06, 0x00, 1, 2, 3, 4, 5, 6}) obj.push_back(b);  // ftLbsData, six bytes
  TEscherGroup g2;
  TEscherDrawing r(&g2, FixedIds());
  EXPECT_TRUE(Read(r, Join(rs)).empty());
  ASSERT_EQ(r.GetShapeCount(), 1);
  const std::vector<Rec> back = Records(Write(r));
  ASSERT_EQ(Ids(back), Ids(rs));
  EXPECT_EQ(back[1].body, obj);
}
