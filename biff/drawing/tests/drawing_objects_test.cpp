/*
 * Tests the item collections laid over a drawing: text boxes, pictures, notes, basic and automatic
 * shapes in one set, form controls in another. Adding an item makes a shape in the shared drawing,
 * and the tests compare what the item reports with the fields, properties and records of that
 * shape. Round trips write one sheet's drawing to bytes and read it into a second sheet, whose
 * OnShapeRead callback must be set before the read, because it is what offers the shapes to the
 * collections. Refused input is checked through the text of the exception.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "biff/drawing/drawing_objects.h"
#include "biff/drawing/tests/drawing_test_util.h"

using namespace biff;
using namespace drawing_test;

namespace {

// Runs Fn and turns its outcome into a string, so that one comparison checks both that it threw
// and with which text. A call that returns normally gives "(no error)", which then shows up in the
// failure output. Something thrown that does not derive from std::exception is not caught here.
std::string Message(const std::function<void()>& Fn) {
  try {
    Fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// One worksheet's worth of drawing state. The members point at one another, so their order
// matters: names and group come before the drawing that uses them, and the collections come last,
// so they are destroyed first. A copy would still point into the original.
struct Sheet {
  FakeNames names;
  TEscherGroup group;
  TEscherDrawing drawing{&group, Services()};
  TDrawingObjects objects{&drawing};
  TControlObjects controls{&drawing};

  // Called from the initializer of drawing, so it may rely only on members declared above that
  // one; here it takes the address of names. TextId gives the same number on each call, which
  // keeps the written bytes repeatable.
  TDrawingServices Services() {
    TDrawingServices s;
    s.TextId = [] { return 0x77u; };
    s.Names = &names;
    return s;
  }
};

}  // namespace

TEST(DrawingObjects, NewTextBoxDefaults) {
  Sheet sh;
  TDrwText& t = sh.objects.Texts.Add();
  EXPECT_EQ(t.GetID(), 0);
  EXPECT_EQ(t.GetName(), "Text 0");
  EXPECT_EQ(t.GetText(), u"");
  // An unset margin reads as -1 divided by 360000, a tiny negative number that marks "none" rather
  // than a length.
  for (int side = 0; side < 4; ++side) EXPECT_DOUBLE_EQ(t.GetMargin(side), -1 / 360000.0) << side;
  t.SetMargin(0, 2.5);
  EXPECT_DOUBLE_EQ(t.GetMargin(0), -1 / 360000.0) << "a new text box has no margin to set";
  // Text is cut to 32767 characters without an error, so 40000 go in and 32767 come back.
  t.SetText(std::u16string(40000, u'q'));
  EXPECT_EQ(t.GetText().size(), 32767u);
  EXPECT_EQ(sh.objects.Texts.Add().GetName(), "Text 1");
}

// A shape read from a file may carry its own name (the wzName property, 896): that name is the
// object's, and renaming it renames the shape, so that a save keeps the new name.
TEST(DrawingObjects, AShapesOwnNameIsTheObjectsName) {
  Sheet sh;
  TDrwText& t = sh.objects.Texts.Add();
  ASSERT_NE(t.Shape, nullptr);
  // Puts the name straight into the shape's properties, as a read would leave it, without going
  // through SetName.
  t.Shape->Properties.AddComplexString(896, u"Legend \u6e29\u5ea6");
  EXPECT_EQ(t.GetName(), "Legend \u6e29\u5ea6");
  t.SetName("Summary");
  EXPECT_EQ(t.Shape->Properties.GetComplexString(896), u"Summary");
  EXPECT_EQ(t.GetName(), "Summary");
  // Without a name of its shape, the object keeps its own.
  TDrwText& plain = sh.objects.Texts.Add();
  plain.SetName("Note A");
  // SetName must not create property 896 on a shape that lacks it; the new name stays with the
  // item alone.
  EXPECT_TRUE(plain.Shape->Properties.GetComplexString(896).empty());
  EXPECT_EQ(plain.GetName(), "Note A");
}

TEST(DrawingObjects, AnchorOffsetsAreClampedAndRounded) {
  Sheet sh;
  TDrwBasic& b = sh.objects.Basics.Add();
  // A column offset is a fraction of the cell width stored in 1024ths: 0.5 gives 512. Input is
  // limited to 0 through 1, so -3 gives 0 and 7 gives 1024, and NaN also gives 0. Exact halves
  // round to the even number: 1/2048 is 0.5 units and becomes 0, 3/2048 is 1.5 units and becomes
  // 2.
  const struct {
    double in;
    std::int32_t stored;
  } cases[] = {{0.5, 512}, {-3, 0}, {std::nan(""), 0}, {7, 1024}, {1.0 / 2048, 0}, {3.0 / 2048, 2}};
  for (const auto& c : cases) {
    b.SetCol1Offset(c.in);
    EXPECT_EQ(b.Shape->Anchor.Dx1, c.stored) << c.in;
  }
  // Row offsets use 256ths instead of 1024ths, so 0.25 is stored as 64 and reads back exactly.
  b.SetRow2Offset(0.25);
  EXPECT_EQ(b.Shape->Anchor.Dy2, 64);
  EXPECT_DOUBLE_EQ(b.Row2Offset(), 0.25);
  b.SetFlipVertical(true);
  EXPECT_TRUE(b.Shape->GetFlipV());
  EXPECT_EQ(b.SpId(), b.Shape->SpId);
}

TEST(DrawingObjects, BasicAndAutoShapeTypes) {
  Sheet sh;
  TDrwBasic& b = sh.objects.Basics.Add();
  b.SetShapeType(bstArrow);
  EXPECT_EQ(b.Shape->ShapeType, 20u);
  EXPECT_EQ(b.Shape->Properties.GetValue(465), 1);
  EXPECT_EQ(b.ShapeType(), bstArrow);
  // Arrow and line differ in property 465, 1 against 0, so going from arrow to line has to write
  // the 0 back or the shape would still read as an arrow.
  b.SetShapeType(bstLine);
  EXPECT_EQ(b.Shape->Properties.GetValue(465), 0);
  EXPECT_EQ(b.ShapeType(), bstLine);
  b.SetShapeType(bstEllipse);
  EXPECT_EQ(b.ShapeType(), bstEllipse);
  EXPECT_EQ(b.Shape->ObjType(), otOval);

  // The properties other programs draw a new shape by: text, fill and line settings; for a line
  // its geometry and its end.
  using Props = std::vector<std::pair<std::uint16_t, std::uint32_t>>;
  const Props closed = {{191, 0x00080008}, {385, 0x0800000D}, {447, 0x00100010}, {448, 0x08000040}};
  auto line = [](std::uint32_t arrowhead) {
    return Props{{191, 0x00080008}, {324, 4},         {383, 0x00010000}, {447, 0x00100000},
                 {448, 0x08000040}, {465, arrowhead}, {511, 0x00100010}};
  };
  const struct {
    TBasicShapeType type;
    Props props;
  } kinds[] = {{bstRectangle, closed}, {bstEllipse, closed}, {bstLine, line(0)}, {bstArrow, line(1)}};
  // The same shape goes through the kinds in turn, so a property left over from the previous kind
  // would show: 385 of the ellipse must be gone once the shape is a line. The comparison covers
  // the order of the entries too, which is ascending by id.
  for (const auto& k : kinds) {
    b.SetShapeType(k.type);
    const TOPT& p = b.Shape->Properties;
    Props got;
    for (int i = 0; i < p.Entries(); ++i) got.emplace_back(p.GetId(i), p.GetValueAt(i));
    EXPECT_EQ(got, k.props) << k.type;
    EXPECT_EQ(p.Count, p.Entries()) << k.type;
  }

  TDrwAutoShape& a = sh.objects.AutoShapes.Add();
  a.SetShapeType(astMoon);
  EXPECT_EQ(a.Shape->ShapeType, 184u);
  a.Shape->ShapeType = 5;
  EXPECT_EQ(a.ShapeType(), astSun);
  a.SetFillColor(0x123);
  EXPECT_EQ(a.FillColor(), 0x123u);
  // With the properties gone there is no line colour to find, and the getter answers 0xFFFFFFFF
  // instead of failing.
  a.Shape->Properties.Clear();
  EXPECT_EQ(a.LineColor(), 0xFFFFFFFFu);
}

TEST(DrawingObjects, PictureIdAndName) {
  Sheet empty;
  TDrwPicture& p0 = empty.objects.Pictures.Add();
  EXPECT_EQ(p0.Shape->Anchor.Flags & 2, 2) << "pictures do not size with the cells";
  // With no pictures in the group there is nothing to check the id against; below, where the group
  // holds two, the same id 3 is refused.
  p0.SetPictureId(3);
  EXPECT_EQ(p0.PictureId(), 3) << "an empty store takes any id";

  Sheet sh;
  TMSOPicture& a = sh.group.AddPicture();
  a.FileName = u"/tmp/Logo.PNG";
  TMSOPicture& b = sh.group.AddPicture();
  b.FileName = u"chart.jpg";
  TDrwPicture& p = sh.objects.Pictures.Add();
  // Ids count from 1, so two pictures allow 1 and 2.
  EXPECT_EQ(Message([&] { p.SetPictureId(3); }), "Picture Id out of range.");
  p.SetPictureId(1);
  // The name is the file name without its folder: "/tmp/Logo.PNG" gives "Logo.PNG".
  EXPECT_EQ(p.PictureName(), u"Logo.PNG");
  // The lookup ignores case, so this finds "chart.jpg", the second picture, and sets id 2.
  p.SetPictureName(u"CHART.JPG");
  EXPECT_EQ(p.PictureId(), 2);
  EXPECT_EQ(Message([&] { p.SetPictureName(u"none.png"); }), "Can not find picture: none.png");
  // Id 0 means no picture: it is accepted even though the group has pictures, and the name is then
  // empty.
  p.SetPictureId(0);
  EXPECT_EQ(p.PictureName(), u"");
}

TEST(DrawingObjects, Macros) {
  Sheet sh;
  TDrwNote& n = sh.objects.Notes.Add();
  EXPECT_EQ(Message([&] { n.AssignMacro(u"M"); }), "Notes can not have macros assigned");
  TDrwText& t = sh.objects.Texts.Add();
  t.AssignMacro(u"Macro1");
  const TBaseRecordStorage& r = t.Shape->ObjRecords;
  // The macro record goes in before ftEnd, which has to stay the last record of the list.
  ASSERT_EQ(r.Count(), 3);
  EXPECT_EQ(r.Items(1)->Id, ftMacro);
  EXPECT_EQ(r.Items(2)->Id, ftEnd);
  // The formula refers to the name by its position counted from 1. The list was empty, so Macro1
  // is number 1, the count that AddProcName returns.
  EXPECT_EQ(r.Items(1)->Body, MacroFormula(1));
  EXPECT_EQ(sh.names.names, std::vector<std::u16string>{u"Macro1"});
  EXPECT_EQ(t.Shape->Properties.GetValue(959), 0x00080008);
  EXPECT_EQ(Message([&] { t.AssignMacro(u"macro1"); }), "Invalid name") << "the NAME list refuses a name it has";
}

TEST(DrawingObjects, NotePropertiesAndFileShapes) {
  Sheet sh;
  TDrwNote& n = sh.objects.Notes.Add();
  n.SetCellCol(2);
  n.SetCellRow(6);
  n.SetAuthor(u"Li");
  n.SetAlwaysVisible(true);
  n.SetText(u"hi");
  sh.objects.Pictures.Add();
  sh.objects.Texts.Add();
  sh.objects.Basics.Add();
  const core::Bytes bytes = Write(sh.drawing);

  Sheet back;
  // Drawing objects get the first chance at each shape, and the controls see only what those
  // decline.
  back.drawing.OnShapeRead = [&](TEscherDrawing&, TShape& s) {
    if (!back.objects.ShapeAdded(s)) back.controls.ShapeAdded(s);
  };
  // Read also passes the fields of the NOTE record to SetNote; the cell, author and visibility
  // checked below depend on that, not on the drawing records alone.
  Read(back.drawing, bytes);
  ASSERT_EQ(back.objects.Notes.Count(), 1);
  EXPECT_EQ(back.objects.Pictures.Count(), 1);
  EXPECT_EQ(back.objects.Texts.Count(), 1);
  EXPECT_EQ(back.objects.Basics.Count(), 0) << "basic shapes of a file get no item";
  TDrwNote& r = back.objects.Notes.Items(0);
  EXPECT_EQ(r.CellCol(), 2);
  EXPECT_EQ(r.CellRow(), 6);
  EXPECT_EQ(r.Author(), u"Li");
  EXPECT_TRUE(r.AlwaysVisible());
  EXPECT_EQ(r.GetText(), u"hi");
  EXPECT_EQ(back.drawing.GetShapeCount(), 4) << "file items make no new shapes";

  // A basic shape and an autoshape made since have their items, which clearing deletes with them.
  back.objects.Basics.Add();
  back.objects.AutoShapes.Add();
  EXPECT_EQ(back.drawing.GetShapeCount(), 6);
  back.objects.Clear();
  EXPECT_EQ(back.objects.Basics.Count() + back.objects.AutoShapes.Count(), 0);
  // Of the six shapes, five have items: the note, picture and text box read, and the two added
  // since. Clearing removes those five.
  EXPECT_EQ(back.drawing.GetShapeCount(), 1) << "the basic shape read has no item";
  // Showing and hiding a note turns its shown flag alone: the other flags a file gave it stay.
  Sheet other;
  TDrwNote& f = other.objects.Notes.Add();
  // A reference into the shape's own data, so the checks below see what SetAlwaysVisible writes
  // without fetching it again.
  std::uint16_t& flags = static_cast<TShapeOutsideMsoNote&>(*f.Shape->Outside).NoteFlags;
  flags = 0x0181;
  f.SetAlwaysVisible(true);
  // Visibility is bit 0x0002: 0x0181 becomes 0x0183, and hiding clears that bit again.
  EXPECT_EQ(flags, 0x0183);
  f.SetAlwaysVisible(false);
  EXPECT_EQ(flags, 0x0181);
}

TEST(ControlObjects, DestCellAndSourceArea) {
  Sheet sh;
  TControlListBox& l = sh.controls.ListBoxes.Add();
  EXPECT_EQ(l.Name, "ListBox 0");
  EXPECT_EQ(l.DestCell(), u"$B$2");
  EXPECT_EQ(Message([&] { (void)l.SourceArea(); }), "No source area assigned");
  // References are stored as absolute, so C5 and $C$5 mean the same cell and both read back with
  // dollar signs.
  l.SetDestCell(u"C5");
  EXPECT_EQ(l.DestCell(), u"$C$5");
  l.SetDestCell(u"$D$5");
  EXPECT_EQ(l.DestCell(), u"$D$5");
  EXPECT_EQ(Message([&] { l.SetDestCell(u"no ref"); }), "Invalid cell reference");
  // A single cell is a valid reference but not an area, which needs both corners.
  EXPECT_EQ(Message([&] { l.SetSourceArea(u"A1"); }), "Invalid area reference");
  l.SetSourceArea(u"A1:A10");
  EXPECT_EQ(l.SourceArea(), u"$A$1:$A$10");

  // This flag changes what Add makes: the drop-down gets another default name, and asking for its
  // destination cell throws instead of giving a default as the list box does.
  sh.controls.ComboBoxes.AutofilterAdd = true;
  TControlComboBox& f = sh.controls.ComboBoxes.Add();
  EXPECT_EQ(f.Name, "ComboBox Autofilter 0");
  EXPECT_EQ(Message([&] { (void)f.DestCell(); }), "Unknown SBS formula.");
}

TEST(ControlObjects, MacroNameAndClear) {
  Sheet sh;
  // Two names already stand in the list, so Go becomes the third. A mix-up of positions would then
  // give back A or B.
  sh.names.names = {u"A", u"B"};
  TControlButton& b = sh.controls.Buttons.Add();
  EXPECT_EQ(b.Text(), u"Button");
  b.SetMacroName(u"Go");
  EXPECT_EQ(sh.names.names.size(), 3u);
  EXPECT_EQ(b.MacroName(), u"Go");

  // One control of each kind: Clear takes every one and its shape.
  Sheet two;
  two.controls.ListBoxes.Add();
  two.controls.ComboBoxes.Add();
  two.controls.Buttons.Add();
  two.controls.CheckBoxes.Add();
  two.controls.RadioButtons.Add();
  EXPECT_EQ(two.drawing.GetShapeCount(), 5);
  two.controls.Clear();
  EXPECT_EQ(two.drawing.GetShapeCount(), 0);
  EXPECT_TRUE(two.group.DGG.Clusters.empty()) << "the drawing's cluster goes with its last shape";
  EXPECT_EQ(two.controls.ListBoxes.Count(), 0);
  EXPECT_EQ(two.controls.ComboBoxes.Count(), 0);
  EXPECT_EQ(two.controls.Buttons.Count(), 0);
  EXPECT_EQ(two.controls.CheckBoxes.Count(), 0);
  EXPECT_EQ(two.controls.RadioButtons.Count(), 0);
}

TEST(ControlObjects, DeleteById) {
  Sheet sh;
  sh.controls.ComboBoxes.Add();
  sh.controls.ComboBoxes.Add();
  sh.controls.ComboBoxes.DeleteById(1);
  ASSERT_EQ(sh.controls.ComboBoxes.Count(), 1);
  EXPECT_EQ(sh.controls.ComboBoxes.Items(0).GetID(), 0);
  // An id that no item has is ignored: nothing is thrown and the remaining shape stays.
  sh.controls.ComboBoxes.DeleteById(7);
  EXPECT_EQ(sh.drawing.GetShapeCount(), 1);
}

// Which collection takes each shape of a drawing read, and into which list: pictures, notes and
// text boxes are drawing objects; list boxes, drop-downs, buttons, check boxes and option buttons
// are controls; a line, an auto shape and a chart (a control's shape type too) get no item here.
TEST(DrawingObjects, EachShapeReadIsTakenIntoItsOwnList) {
  // The values up to kRadioButtons are indexes into the counts vector below, so both must keep the
  // same order. kNone is no index and is tested for before use.
  enum { kPictures, kNotes, kTexts, kListBoxes, kComboBoxes, kButtons, kCheckBoxes, kRadioButtons, kNone };
  const struct {
    const char* what;
    TShapeClientAnchor& (TEscherDrawing::*make)();
    bool object, control;  // what each collection's ShapeAdded answers
    int list;
  } cases[] = {
      {"picture", &TEscherDrawing::AddPicture, true, false, kPictures},
      {"note", &TEscherDrawing::AddNote, true, false, kNotes},
      {"text box", &TEscherDrawing::AddTextBox, true, false, kTexts},
      {"line", &TEscherDrawing::AddBasic, false, false, kNone},
      {"auto shape", &TEscherDrawing::AddAutoShape, false, false, kNone},
      {"list box", &TEscherDrawing::AddListBox, false, true, kListBoxes},
      {"drop-down", &TEscherDrawing::AddComboBox, false, true, kComboBoxes},
      {"button", &TEscherDrawing::AddButton, false, true, kButtons},
      {"check box", &TEscherDrawing::AddCheckBox, false, true, kCheckBoxes},
      {"option button", &TEscherDrawing::AddRadioButton, false, true, kRadioButtons},
      {"chart", &TEscherDrawing::AddChart, false, false, kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sheet sh;
    (sh.drawing.*c.make)();
    const core::Bytes bytes = Write(sh.drawing);
    Sheet back;
    int seen = 0;
    bool object = false, control = false;
    // Both collections are asked about each shape, without stopping at the first yes, so a shape
    // claimed by both would be noticed.
    back.drawing.OnShapeRead = [&](TEscherDrawing&, TShape& s) {
      ++seen;
      object = back.objects.ShapeAdded(s);
      control = back.controls.ShapeAdded(s);
    };
    Read(back.drawing, bytes);
    // Without this check the cases that expect two refusals would pass even if the callback had
    // never run.
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(object, c.object);
    EXPECT_EQ(control, c.control);
    const std::vector<int> counts = {back.objects.Pictures.Count(),    back.objects.Notes.Count(),
                                     back.objects.Texts.Count(),       back.controls.ListBoxes.Count(),
                                     back.controls.ComboBoxes.Count(), back.controls.Buttons.Count(),
                                     back.controls.CheckBoxes.Count(), back.controls.RadioButtons.Count()};
    // Comparing whole vectors also proves that no other list took the shape.
    std::vector<int> want(counts.size(), 0);
    if (c.list != kNone) want[static_cast<std::size_t>(c.list)] = 1;
    EXPECT_EQ(counts, want);
  }
}

// The controls of a drawing read get their items, each in its own list.
TEST(ControlObjects, ControlsOfADrawingReadGetTheirItems) {
  Sheet sh;
  sh.controls.ListBoxes.Add();
  sh.controls.Buttons.Add();
  const core::Bytes bytes = Write(sh.drawing);
  Sheet back;
  back.drawing.OnShapeRead = [&](TEscherDrawing&, TShape& s) { EXPECT_TRUE(back.controls.ShapeAdded(s)); };
  Read(back.drawing, bytes);
  EXPECT_EQ(back.controls.ListBoxes.Count(), 1);
  EXPECT_EQ(back.controls.Buttons.Count(), 1);
}
