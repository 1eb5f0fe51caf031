/*
 * Gives callers a typed view of the shapes in a sheet drawing. A wrapper holds no copy of what it
 * shows: its getters and setters work on the shape's property table, its OBJ records or the object
 * hanging from Outside, so an edit takes effect in the drawing at once. Macro setters also
 * register the name in the drawing's name list, and picture setters look into the store of the
 * drawing group. The list classes at the end make new shapes through a maker function of the
 * drawing, and sort shapes handed to ShapeAdded by shape type and Outside object.
 */
#include "biff/drawing/drawing_objects.h"

#include <cmath>

#include "core/unicode.h"
#include "workbook/cell_references.h"
#include "workbook/library_utils.h"

namespace biff {

namespace {

// Ids in the shape's property table. Some code below uses the same ids as plain numbers:
// SetShapeType of the basic shapes writes 385 and 448, the fill and line colour.
constexpr std::uint16_t kPropWzName = 896;
constexpr std::uint16_t kPropPib = 260;
constexpr std::uint16_t kPropPibName = 261;
constexpr std::uint16_t kPropFillColor = 385;
constexpr std::uint16_t kPropLineColor = 448;
constexpr std::uint16_t kPropLineEndArrowhead = 465;

// Turns a fraction of a cell into whole units, clamped to 0..1 first. With 256 units, 0.3 gives
// 76.8 and is stored as 77; 1.7 gives 256.
std::int32_t Offset(double V, double Units) {
  if (!(V >= 0)) V = 0;  // a NaN too
  if (V > 1) V = 1;
  return static_cast<std::int32_t>(std::nearbyint(V * Units));
}

}  // namespace

// Setters go through this, so a wrapper without a shape raises instead of dereferencing null.
// GetName and GetText test Shape themselves and fall back to a value.
TShapeClientAnchor& TDrwAnchor::CheckedShape() const {
  if (!Shape) throw Exception("Drawing object has no shape");
  return *Shape;
}

// Columns are divided into 1024 parts and rows into 256, so the same fraction gives different
// numbers: 0.25 is stored as 256 for a column and as 64 for a row.
void TDrwAnchor::SetCol1Offset(double V) { Anchor().Dx1 = Offset(V, 1024); }
void TDrwAnchor::SetCol2Offset(double V) { Anchor().Dx2 = Offset(V, 1024); }
void TDrwAnchor::SetRow1Offset(double V) { Anchor().Dy1 = Offset(V, 256); }
void TDrwAnchor::SetRow2Offset(double V) { Anchor().Dy2 = Offset(V, 256); }

// ---- drawing objects ----

void TDrwCustom::AssignMacro(std::u16string_view Name) {
  TShapeClientAnchor& s = CheckedShape();
  // Looked up before anything is changed, so a drawing without a name list leaves the shape's
  // records as they were.
  IDrawingNames* names = Drawing_ ? Drawing_->Services().Names : nullptr;
  if (!names) throw Exception("No name list for macros");
  const core::Bytes macro = MacroFormula(names->AddProcName(Name));
  const int i = s.ObjRecords.IndexOf(ftMacro);
  if (i >= 0) {
    s.ObjRecords.Update(i, static_cast<std::uint16_t>(macro.size()), macro.data());
  } else {
    // ftEnd has to stay the last record. It is taken off, the macro is added, and a new ftEnd
    // closes the list: x, ftEnd becomes x, ftMacro, ftEnd.
    if (s.ObjRecords.Count() > 0 && s.ObjRecords.Items(s.ObjRecords.Count() - 1)->Id == ftEnd)
      s.ObjRecords.Delete(s.ObjRecords.Count() - 1);
    s.ObjRecords.Add(MakeIdLen(ftMacro, static_cast<std::uint16_t>(macro.size())), macro.data());
    s.ObjRecords.Add(MakeIdLen(ftEnd, 0), nullptr);
  }
  s.AddMacroProperties();
}

// The flag has the opposite sense: bit value 2 set means the shape does not size with the cells.
// The other flag bits are kept.
void TDrwCustom::SetSizeWithCells(bool Value) {
  if (Value) Anchor().Flags &= ~2;
  else Anchor().Flags |= 2;
}

// A name in the property table wins; the Name member counts only when that property is empty or
// there is no shape.
std::string TCustomDrwText::GetName() const {
  const std::u16string wz = Shape ? Shape->Properties.GetComplexString(kPropWzName) : std::u16string();
  return wz.empty() ? Name : core::utf16_to_utf8(wz);
}

void TCustomDrwText::SetName(const std::string& Value) {
  // The property is rewritten only if it already holds a name. Otherwise the new name lives in
  // Name alone, which GetName then returns because the property is empty.
  if (Shape && !Shape->Properties.GetComplexString(kPropWzName).empty())
    Shape->Properties.SetComplexString(kPropWzName, core::utf8_to_utf16(Value));
  Name = Value;
}

// No shape, no Outside object and an object without text all give an empty string, whereas SetText
// raises in these cases.
std::u16string TCustomDrwText::GetText() const {
  auto* t = Shape ? dynamic_cast<TShapeOutsideMsoBaseText*>(Shape->Outside.get()) : nullptr;
  return t ? t->Text : std::u16string();
}

void TCustomDrwText::SetText(std::u16string_view Value) {
  auto* t = dynamic_cast<TShapeOutsideMsoBaseText*>(CheckedShape().Outside.get());
  if (!t) throw Exception("Shape has no text");
  t->SetText(Value);
}

// The four margins have consecutive property ids, so Side 0 reads 129 and Side 3 reads 132. They
// are stored in EMU, 360000 to the centimetre.
double TCustomDrwText::GetMargin(int Side) const {
  return workbook::EMUToCm(CheckedShape().Properties.GetValue(static_cast<std::uint16_t>(129 + Side)));
}

void TCustomDrwText::SetMargin(int Side, double Cm) {
  TOPT& p = CheckedShape().Properties;
  const auto id = static_cast<std::uint16_t>(129 + Side);
  // Only a margin already present in the table is changed; for an absent one the call has no
  // effect.
  if (p.IndexOf(id) >= 0) p.SetValue(id, static_cast<std::uint32_t>(workbook::CmToEMU(Cm)));
}

TShapeOutsideMsoNote& TDrwNote::Note() const {
  auto* n = dynamic_cast<TShapeOutsideMsoNote*>(CheckedShape().Outside.get());
  if (!n) throw Exception("Shape is not a note");
  return *n;
}

void TDrwNote::SetAlwaysVisible(bool V) {
  TShapeOutsideMsoNote& n = Note();
  n.NoteFlags = V ? (n.NoteFlags | 0x0002) : (n.NoteFlags & ~0x0002);
}

void TDrwNote::AssignMacro(std::u16string_view) { throw Exception("Notes can not have macros assigned"); }

TBasicShapeType TDrwBasic::ShapeType() const {
  const TShapeClientAnchor& s = CheckedShape();
  switch (s.ShapeType) {
    case 1: return bstRectangle;
    case 3: return bstEllipse;
    // Lines and arrows share type 20, and only an end arrowhead of exactly 1 makes an arrow.
    case 20: return s.Properties.GetValue(kPropLineEndArrowhead) == 1 ? bstArrow : bstLine;
    default: return bstLine;
  }
}

void TDrwBasic::SetShapeType(TBasicShapeType Value) {
  TShapeClientAnchor& s = CheckedShape();
  const std::uint32_t type = Value == bstEllipse ? 3 : Value == bstRectangle ? 1 : 20;
  s.SetShapeType(type);
  TOPT& p = s.Properties;
  // Changing the type starts from an empty table, so colours or a name set in it earlier are lost.
  // Set the type first, then the other properties.
  p.Clear();
  if (type != 20) {
    p.Add(191, 0x00080008);
    p.Add(385, 0x0800000D);
    p.Add(447, 0x00100010);
    p.Add(448, 0x08000040);
  } else {
    p.Add(191, 0x00080008);
    p.Add(324, 4);
    p.Add(383, 0x00010000);
    p.Add(447, 0x00100000);
    p.Add(448, 0x08000040);
    // This value is what ShapeType reads back to tell an arrow from a line.
    p.Add(kPropLineEndArrowhead, Value == bstArrow ? 1 : 0);
    p.Add(511, 0x00100010);
  }
  p.UpdateCount();
}

namespace {
// Indexed by TAutoShapeType, so the order must follow that enum: value 2 is shape type 66.
// ShapeType searches the table for the way back.
constexpr std::uint32_t kAutoShapeTypes[] = {183, 184, 66, 67, 68, 69, 70, 76, 77, 78, 79, 80, 81, 82, 83};
}

TAutoShapeType TDrwAutoShape::ShapeType() const {
  const std::uint32_t t = CheckedShape().ShapeType;
  for (int i = 0; i < static_cast<int>(std::size(kAutoShapeTypes)); ++i)
    if (kAutoShapeTypes[i] == t) return static_cast<TAutoShapeType>(i);
  // A shape type outside the table is reported as astSun too, so this result does not prove the
  // type is 183.
  return astSun;
}

// Value is used as an index without a check and must lie in 0..14. Unlike the basic shapes, the
// property table is not cleared here.
void TDrwAutoShape::SetShapeType(TAutoShapeType Value) { CheckedShape().SetShapeType(kAutoShapeTypes[Value]); }

// Colours pass through as the raw 32-bit property value, with no conversion in either direction.
std::uint32_t TDrwAutoShape::FillColor() const {
  return static_cast<std::uint32_t>(CheckedShape().Properties.GetValue(kPropFillColor));
}
std::uint32_t TDrwAutoShape::LineColor() const {
  return static_cast<std::uint32_t>(CheckedShape().Properties.GetValue(kPropLineColor));
}
void TDrwAutoShape::SetFillColor(std::uint32_t V) { CheckedShape().Properties.SetValue(kPropFillColor, V); }
void TDrwAutoShape::SetLineColor(std::uint32_t V) { CheckedShape().Properties.SetValue(kPropLineColor, V); }

int TDrwPicture::PictureId() const { return CheckedShape().Properties.GetValue(kPropPib); }

void TDrwPicture::SetPictureId(int Value) {
  TShapeClientAnchor& s = CheckedShape();
  TEscherGroup* g = Drawing_ ? Drawing_->Group() : nullptr;
  // Without a group, or with an empty store, the id is written unchecked and the stored picture
  // name stays as it is.
  if (g && g->Count() > 0) {
    // Ids count from 1, so with three pictures 0..3 is accepted: id 3 is store item 2, and 0
    // refers to no item and gets an empty name.
    if (Value < 0 || Value > g->Count()) throw Exception("Picture Id out of range.");
    std::u16string name;
    if (Value > 0) {
      name = g->GetItem(Value - 1).FileName;
      // Only the part after the last slash or backslash is kept: pics/a.png becomes a.png.
      const std::size_t slash = name.find_last_of(u"/\\");
      if (slash != std::u16string::npos) name.erase(0, slash + 1);
    }
    s.Properties.SetComplexString(kPropPibName, name);
  }
  s.Properties.SetValue(kPropPib, static_cast<std::uint32_t>(Value));
}

std::u16string TDrwPicture::PictureName() const { return CheckedShape().Properties.GetComplexString(kPropPibName); }

void TDrwPicture::SetPictureName(std::u16string_view Name) {
  TEscherGroup* g = Drawing_ ? Drawing_->Group() : nullptr;
  // Compared with the whole FileName, directories included. ASCII letters match in either case,
  // and the first match in store order wins.
  const std::u16string want = core::ascii_upper(Name);
  for (int i = 0; g && i < g->Count(); ++i)
    if (core::ascii_upper(g->GetItem(i).FileName) == want) {
      SetPictureId(g->GetItem(i).Index);
      return;
    }
  throw Exception("Can not find picture: " + core::utf16_to_utf8(Name));
}

// clang-format off
TDrawingObjects::TDrawingObjects(TEscherDrawing* Drawing)
    : Texts(Drawing, [](TEscherDrawing& D) -> TShapeClientAnchor& { return D.AddTextBox(); }, "Text "),
      Notes(Drawing, [](TEscherDrawing& D) -> TShapeClientAnchor& { return D.AddNote(); }, "Note "),
      Basics(Drawing, [](TEscherDrawing& D) -> TShapeClientAnchor& { return D.AddBasic(); }, "Basic "),
      AutoShapes(Drawing, [](TEscherDrawing& D) -> TShapeClientAnchor& { return D.AddAutoShape(); }, "AutoShape "),
      Pictures(Drawing, [](TEscherDrawing& D) -> TShapeClientAnchor& { return D.AddPicture(); }, "Picture ") {}
// clang-format on

bool TDrawingObjects::ShapeAdded(TShape& Shape) {
  // True means that one of the lists took the shape. Only types 75 and 202 are sorted here; the
  // types of basic shapes and autoshapes return false.
  auto* s = dynamic_cast<TShapeClientAnchor*>(&Shape);
  if (!s) return false;
  if (s->ShapeType == 75) {
    Pictures.AddFromShape(*s);
    return true;
  }
  if (s->ShapeType == 202) {
    // Notes and text boxes share type 202, so the Outside object decides. A shape without one goes
    // to Texts.
    if (dynamic_cast<TShapeOutsideMsoNote*>(s->Outside.get())) Notes.AddFromShape(*s);
    else Texts.AddFromShape(*s);
    return true;
  }
  return false;
}

void TDrawingObjects::Clear() {
  Texts.Clear();
  Notes.Clear();
  Basics.Clear();
  AutoShapes.Clear();
  Pictures.Clear();
}

// ---- controls ----

TShapeControlListBox& TControlListBox::List() const {
  // Serves drop-downs as well, since their object is also a list-box object.
  auto* l = dynamic_cast<TShapeControlListBox*>(CheckedShape().Outside.get());
  if (!l) throw Exception("Shape is not a list control");
  return *l;
}

std::u16string TControlListBox::SourceArea() const {
  int sheet, c1, r1, c2, r2;
  // The sheet is fetched with the range but does not appear in the returned text.
  List().GetSourceRange(sheet, c1, r1, c2, r2);
  return workbook::AreaToRefStrAbs(c1, r1, c2, r2, true, true, true, true);
}

void TControlListBox::SetSourceArea(std::u16string_view Value) {
  int c1, r1, c2, r2;
  bool a, b, c, d;
  // The four flags for absolute parts are required by the parser and then dropped, so the stored
  // range does not record how the reference was written.
  if (!workbook::AreaStrToColRowAbs(Value, c1, r1, c2, r2, a, b, c, d)) throw Exception("Invalid area reference");
  List().SetSourceRange(0, c1, r1, c2, r2);
}

std::u16string TControlListBox::DestCell() const {
  int col, row;
  List().GetLinkedCell(col, row);
  return workbook::ColRowToRefStrAbs(col, row, true, true);
}

void TControlListBox::SetDestCell(std::u16string_view Value) {
  int col, row;
  bool a, b;
  bool ok = false;
  // The parser can fail by returning false or by throwing. Both end in the same exception below,
  // before the linked cell is touched.
  try {
    ok = workbook::RefStrToColRowAbs(Value, col, row, a, b);
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) throw Exception("Invalid cell reference");
  List().SetLinkedCell(col, row);
}

TShapeOutsideMsoBaseText& TControlText::TextObject() const {
  auto* t = dynamic_cast<TShapeOutsideMsoBaseText*>(CheckedShape().Outside.get());
  if (!t) throw Exception("Shape has no text");
  return *t;
}

std::u16string TControlText::Text() const { return TextObject().Text; }
void TControlText::SetText(std::u16string_view Value) { TextObject().SetText(Value); }

// An object that has text but cannot hold a macro gives an empty name; a shape with no text object
// at all raises in TextObject.
std::u16string TControlTextMacro::MacroName() const {
  auto* m = dynamic_cast<TShapeOutsideMsoBaseTextMacro*>(&TextObject());
  return m ? m->GetMacroName() : std::u16string();
}

void TControlTextMacro::SetMacroName(std::u16string_view Name) {
  auto* m = dynamic_cast<TShapeOutsideMsoBaseTextMacro*>(&TextObject());
  IDrawingNames* names = Drawing_ ? Drawing_->Services().Names : nullptr;
  if (!m || !names) throw Exception("No name list for macros");
  // The name is registered before the object receives it. The result of AddProcName is not needed,
  // because the object takes the name itself, unlike AssignMacro, which builds its record from
  // that result.
  names->AddProcName(Name);
  m->SetMacroName(Name);
}

TControlComboBoxes::TControlComboBoxes(TEscherDrawing* Drawing)
    : TDrwList(
          Drawing, [](TEscherDrawing& D) -> TShapeClientAnchor& { return D.AddComboBox(); }, "ComboBox ") {}

TControlComboBox& TControlComboBoxes::Add() {
  if (!AutofilterAdd) return TDrwList::Add();
  // Autofilter drop-downs are made even while a file is read.
  const bool fileAdd = FileAdd;
  FileAdd = false;
  // TDrwList::Add works from Maker_ and Prefix_, so both are swapped for this one call and the old
  // values kept for the way out.
  TMaker keep = Maker_;
  std::string prefix = Prefix_;
  Maker_ = [](TEscherDrawing& D) -> TShapeClientAnchor& { return D.AddAutofilterComboBox(); };
  Prefix_ = "ComboBox Autofilter ";
  // Putting the old values back in a destructor covers a throwing Add as well as a normal return;
  // otherwise later combo boxes would be made as autofilter ones.
  struct Restore {
    TControlComboBoxes& c;
    TMaker m;
    std::string p;
    bool f;
    ~Restore() {
      c.Maker_ = std::move(m);
      c.Prefix_ = std::move(p);
      c.FileAdd = f;
    }
  } restore{*this, std::move(keep), std::move(prefix), fileAdd};
  return TDrwList::Add();
}

// clang-format off
TControlObjects::TControlObjects(TEscherDrawing* Drawing)
    : ListBoxes(Drawing, [](TEscherDrawing& D) -> TShapeClientAnchor& { return D.AddListBox(); }, "ListBox "),
      ComboBoxes(Drawing),
      Buttons(Drawing, [](TEscherDrawing& D) -> TShapeClientAnchor& { return D.AddButton(); }, "Button "),
      CheckBoxes(Drawing, [](TEscherDrawing& D) -> TShapeClientAnchor& { return D.AddCheckBox(); }, "CheckBox "),
      RadioButtons(Drawing, [](TEscherDrawing& D) -> TShapeClientAnchor& { return D.AddRadioButton(); }, "RadioButton ") {}
// clang-format on

bool TControlObjects::ShapeAdded(TShape& Shape) {
  auto* s = dynamic_cast<TShapeClientAnchor*>(&Shape);
  // Controls share type 201 and differ only in their Outside object, so a shape without one cannot
  // be sorted and is refused.
  if (!s || s->ShapeType != 201 || !s->Outside) return false;
  TShapeOutsideMso* o = s->Outside.get();
  // A drop-down is a list-box object too: it is tested first.
  if (dynamic_cast<TShapeControlComboBox*>(o)) ComboBoxes.AddFromShape(*s);
  else if (dynamic_cast<TShapeControlListBox*>(o)) ListBoxes.AddFromShape(*s);
  else if (dynamic_cast<TShapeControlButton*>(o)) Buttons.AddFromShape(*s);
  else if (dynamic_cast<TShapeControlCheckBox*>(o)) CheckBoxes.AddFromShape(*s);
  else if (dynamic_cast<TShapeControlRadioButton*>(o)) RadioButtons.AddFromShape(*s);
  else return false;
  return true;
}

void TControlObjects::Clear() {
  ListBoxes.Clear();
  ComboBoxes.Clear();
  Buttons.Clear();
  CheckBoxes.Clear();
  RadioButtons.Clear();
}

}  // namespace biff
