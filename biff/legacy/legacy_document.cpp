#include "biff/legacy/legacy_document.h"

#include <algorithm>
#include <typeinfo>

#include "biff/chart/chart_model.h"
#include "biff/drawing/escher_drawing.h"
#include "biff/drawing/shape_objects.h"
#include "biff/formulas/biff8_decoder.h"
#include "biff/reader/xls_reader.h"
#include "biff/writer/xls_writer.h"
#include "core/strings.h"
#include "core/byte_io.h"
#include "core/unicode.h"
#include "formula/language/function_table.h"
#include "workbook/biff_codecs.h"
#include "workbook/cell_references.h"
#include "workbook/external_links.h"
#include "workbook/manager.h"

namespace biff {

namespace wb = workbook;

namespace {

constexpr std::uint32_t kPictureFrame = 75;      // msosptPictureFrame
constexpr std::uint16_t kPropPictureBlip = 260;  // pib: 1-based position in the picture store

// An .xls keeps the functions BIFF8 has no number for as calls of hidden names "_xlfn.NAME". Those
// of them an .xlsx file has as its own functions are written there bare: with the prefix, readers
// take them for functions they do not know (#NAME?). The later ones keep it, as .xlsx has them.
std::u16string XlsxFunctionName(const std::u16string& Name) {
  const std::u16string_view bare = formula::WithoutNewerFunctionPrefix(Name);
  if (bare.size() == Name.size() || formula::IsNewerFunction(bare)) return Name;
  return std::u16string(bare);
}

// The hidden name "_xlfn.SUMIFS" an .xls calls SUMIFS by shows as the function it calls, as a
// formula typed in gives it; the prefix stays on a function the engine lacks.
std::u16string ShownFunctionName(const std::u16string& Name) {
  const std::u16string_view bare = formula::WithoutNewerFunctionPrefix(Name);
  if (bare.size() == Name.size() || formula::XLSFuncNames().FindName(bare) < 0) return Name;
  return std::u16string(bare);
}

}  // namespace

TLegacyFormulaHandler::TLegacyFormulaHandler(wb::TXc12Manager* Manager)
    : formula::TXLSFormulaHandler(Manager),
      Link_(std::make_shared<TLegacyLink>()),
      ExternSheets_(*Link_),
      Decoder_(*Link_) {
  SetExternSheets(&ExternSheets_);
  SetBIFF8Decoder(&Decoder_);
}

bool TLegacyFormulaHandler::TExternSheets::GetExtSheetTabs(int Index, int& First, int& Last) const {
  First = Last = -1;
  if (!Link_.Document) return false;
  const TExternalNames& names = Link_.Document->Formulas().ExternalNames();
  if (Index < 0 || Index >= static_cast<int>(names.ExtSheets.size())) return false;
  // Another workbook's sheets are none of this one's, whatever their positions.
  if (names.OtherBookOf(Index) >= 0) return false;
  return names.GetExtSheetTabs(Index, First, Last);
}

bool TLegacyFormulaHandler::TExternSheets::GetOtherBookSheets(int Index, int& First, int& Last) const {
  First = Last = -1;
  if (!Link_.Document) return false;
  const TExternalNames& names = Link_.Document->Formulas().ExternalNames();
  const int book = names.OtherBookOf(Index);
  if (book < 0) return false;
  // A sheet the workbook's list lacks (one deleted there, 0xFFFF) stays -1: a reference to nothing.
  const TExtSheetEntry& e = names.ExtSheets[static_cast<std::size_t>(Index)];
  const std::size_t sheets = names.SupBooks[static_cast<std::size_t>(book)]->Sheets.size();
  if (e.First <= e.Last && e.Last < sheets) {
    First = e.First;
    Last = e.Last;
  }
  return true;
}

std::u16string TLegacyFormulaHandler::TExternSheets::AddInName(int Index, int NameIndex) const {
  if (!Link_.Document) return {};
  return Link_.Document->Formulas().ExternalNames().AddInName(Index, NameIndex);
}

std::u16string TLegacyFormulaHandler::TDecoder::DecodeFormula(const std::uint8_t* Ptgs, int Len,
                                                              char16_t ListSeparator) {
  return Decode(Ptgs, Len, ListSeparator, false);
}

std::u16string TLegacyFormulaHandler::TDecoder::DecodeDefinition(const std::uint8_t* Ptgs, int Len,
                                                                 char16_t ListSeparator) {
  return Decode(Ptgs, Len, ListSeparator, true);
}

std::u16string TLegacyFormulaHandler::TDecoder::Decode(const std::uint8_t* Ptgs, int Len, char16_t ListSeparator,
                                                       bool Definition) {
  if (!Link_.Document) throw Exception("No legacy document to decode BIFF8 tokens");
  TFormulaHandler& f = Link_.Document->Formulas();
  std::u16string text;
  const TDecodeRefEvent onRef = [&f](std::uint8_t Kind, int Index, std::u16string& Text, int A, int B, int NameIndex) {
    f.RefText(Kind, Index, Text, A, B, NameIndex);
  };
  if (Definition) DecodeNameBIFF(Ptgs, Len, 0, text, ListSeparator, onRef);
  else DecodeFormulaBIFF(Ptgs, Len, 0, text, ListSeparator, onRef, 0, 0);
  // The decoder names a token it does not know as the text: kept in an .xlsx file, that would be a
  // formula no program reads (a cell of a data table, ptgTbl, is one). The save writes the value.
  if (f.ExternalNames().XlsxSave && text.starts_with(u"Unknown ptg[")) {
    const bool table = Len > 1 && Ptgs[0] == 0xFF && Ptgs[1] == 0x02;
    throw Exception(core::utf16_to_utf8(text) + (table ? ": a cell of a data table" : ""));
  }
  return text;
}

TLegacyDocument::TLegacyDocument(wb::TXc12Manager* Manager, wb::IXLSFormulaHandler* Handler,
                                 const wb::TXLSLegacyOptions& Options)
    : Manager_(Manager), Doc_(std::make_unique<TBIFF5>(Manager)) {
  Doc_->SetFilename(Options.FileName);
  // Only a read from a named file applies the VBA option; the stream road keeps the default.
  if (!Options.FileName.empty()) Doc_->SetVBA(Options.KeepVBA != 0);
  if (Options.OnPassword)
    Doc_->OnPassword = [Event = Options.OnPassword](std::u16string& Password) { Event(nullptr, Password); };
  Formulas_ = std::make_unique<TFormulaHandler>(&Doc_->ExternalNames());
  // Sheets are the workbook model's: the document's own sheet list only follows it.
  Formulas_->OnSheetIndex = [this](const std::u16string& Name, int& Index, int& Count) {
    Index = -1;
    Count = Manager_->Worksheets->Count();
    for (int i = 0; i < Count; ++i) {
      if (core::ascii_iequals(Manager_->Worksheets->GetItem(i)->Name, Name)) {
        Index = i;
        return;
      }
    }
  };
  Formulas_->OnSheetName = [this](std::uint8_t Kind, int Index, std::u16string& Text, int, int) {
    if (Kind == 0 && Index >= 0 && Index < Manager_->Worksheets->Count())
      Text = Manager_->Worksheets->GetItem(Index)->Name;
    else if (Kind == 1) Text.clear();
  };
  // Defined names are the workbook model's, in the order the writer gives their NAME records: a
  // name token holds the model index + 1. A formula means the name of its own sheet before the
  // workbook's.
  Formulas_->OnFindName = [this](const std::u16string& Name, int SheetIndex) {
    const wb::TXc12DefinedNames& names = *Manager_->Workbook->DefinedNames;
    int global = -1;
    for (int i = 0; i < names.Count(); ++i) {
      const wb::TXc12DefinedName& n = *names.GetItems(i);
      if (n.Deleted || !core::ascii_iequals(n.GetDisplayName(), Name)) continue;
      if (n.LocalSheetId >= 0 && n.LocalSheetId == SheetIndex) return i;
      if (n.LocalSheetId < 0 && global < 0) global = i;
    }
    return global;
  };
  Formulas_->OnNameText = [this](int Index) {
    const wb::TXc12DefinedNames& names = *Manager_->Workbook->DefinedNames;
    if (Index < 0 || Index >= names.Count()) return std::u16string(u"#NAME?");
    const wb::TXc12DefinedName& n = *names.GetItems(Index);
    const std::u16string name = n.GetDisplayName();
    if (Doc_->ExternalNames().XlsxSave) return XlsxFunctionName(name);
    return n.Function ? ShownFunctionName(name) : name;
  };
  Formulas_->OnNameSheet = [this](int Index) {
    const wb::TXc12DefinedNames& names = *Manager_->Workbook->DefinedNames;
    if (Index < 0 || Index >= names.Count()) return -1;
    const int sheet = names.GetItems(Index)->LocalSheetId;
    return sheet >= 0 && sheet < Manager_->Worksheets->Count() ? sheet : -1;
  };
  // A later function is called through a hidden name of the workbook, as the format's own program
  // writes it: a function's name (in its group 14) defined as #NAME?, which no other formula uses.
  Formulas_->OnFunctionName = [this](const std::u16string& Name) {
    wb::TXc12DefinedNames& names = *Manager_->Workbook->DefinedNames;
    for (int i = 0; i < names.Count(); ++i) {
      const wb::TXc12DefinedName& n = *names.GetItems(i);
      if (!n.Deleted && n.LocalSheetId < 0 && n.Function && core::ascii_iequals(n.Name, Name)) return i + 1;
    }
    wb::TXc12DefinedName* n = names.Add(Name, -1);
    n->Hidden = n->Function = n->Xlm = true;
    n->FunctionGroupId = 14;
    n->SetDefinition(u"#NAME?");
    n->Compiled = {0xFF, 0x1C, 0x1D};
    return names.Count();
  };
  if (auto* h = dynamic_cast<TLegacyFormulaHandler*>(Handler)) {
    Link_ = h->Link();
    Link_->Document = this;
  }
}

TLegacyDocument::~TLegacyDocument() {
  if (Link_ && Link_->Document == this) Link_->Document = nullptr;
}

void TLegacyDocument::SheetAdded() {
  const int index = Doc_->Sheets().Count();
  Doc_->Sheets().Add();
  Formulas_->SheetInserted(index);
  Doc_->ExternalNames().SetInternalTabCount(Doc_->Sheets().Count());
}

void TLegacyDocument::SheetDeleted(int Index) {
  if (Index >= 0 && Index < Doc_->Sheets().Count()) Doc_->Sheets().Delete(Index, true);
  Formulas_->SheetDeleted(Index);
  Doc_->ExternalNames().SetInternalTabCount(Doc_->Sheets().Count());
}

int TLegacyDocument::EncodeFormula(const std::u16string& Text, std::uint8_t* Buffer, int MaxLen, int SheetIndex,
                                   int Col, int Row, int& ExtraLen) {
  // A formula the format cannot hold is refused naming its cell, and why.
  const auto where = [&] {
    const bool sheet = Manager_->Worksheets && SheetIndex >= 0 && SheetIndex < Manager_->Worksheets->Count();
    return core::u8(u"Cell " + wb::ColRowToRefStr(Col, Row) + u" of sheet \"" +
                    (sheet ? Manager_->Worksheets->GetItem(SheetIndex)->Name : std::u16string()) + u"\": ");
  };
  core::Bytes extra, tokens;
  try {
    tokens = EncodeForWriter(Text, SheetIndex, extra);
  } catch (const FormulaCompileError& e) {
    throw FormulaCompileError(e.Code(), where() + e.what());
  } catch (const Exception& e) {
    throw Exception(where() + e.what());
  }
  if (tokens.size() + extra.size() > static_cast<std::size_t>(std::max(MaxLen, 0)))
    throw Exception(where() + "Formula buffer overflow.");
  std::copy(tokens.begin(), tokens.end(), Buffer);
  std::copy(extra.begin(), extra.end(), Buffer + tokens.size());
  ExtraLen = static_cast<int>(extra.size());
  return static_cast<int>(tokens.size());
}

core::Bytes TLegacyDocument::EncodeForWriter(const std::u16string& Text, int SheetIndex, core::Bytes& Extra) {
  std::u16string_view t = Text;
  if (!t.empty() && t.front() == u'=') t.remove_prefix(1);
  return Formulas_->EncodeFormula(t, 0, 1024, SheetIndex, &Extra);
}

void TLegacyDocument::Read() { ReadXLSFile(*Doc_, Doc_->Filename()); }

void TLegacyDocument::ReadStream(wb::TStream& Stream) {
  // The reader takes the bytes of the whole file, from the stream's position on.
  core::Bytes data;
  std::uint8_t buf[65536];
  for (;;) {
    const std::int64_t n = Stream.Read(buf, sizeof buf);
    if (n <= 0) break;
    data.insert(data.end(), buf, buf + n);
  }
  ReadXLSStream(*Doc_, core::ByteSpan(data.data(), data.size()));
}

void TLegacyDocument::NotesFromComments() {
  // The sheets' comments are the notes the file gets: notes whose comment was deleted go, changed
  // texts and authors are taken, comments added since the read become new notes.
  while (Doc_->Sheets().Count() < Manager_->Worksheets->Count()) Doc_->Sheets().Add();
  for (int s = 0; s < Manager_->Worksheets->Count(); ++s) {
    const wb::TXc12Comments& comments = Manager_->Worksheets->GetItem(s)->Comments;
    TSheet& sheet = *Doc_->GetSheet(s);
    if (comments.Count() == 0 && !sheet.DrawingIfAny()) continue;
    TEscherDrawing& drawing = sheet.Drawing();
    std::vector<const wb::TXc12Comment*> pending;
    for (int i = 0; i < comments.Count(); ++i) pending.push_back(comments.GetItem(i));
    std::vector<std::uint32_t> gone;
    for (int i = 0; i < drawing.GetShapeCount(); ++i) {
      TShape& shape = drawing.GetShape(i);
      auto* note = dynamic_cast<TShapeOutsideMsoNote*>(shape.Outside.get());
      if (!note) continue;
      const auto it = std::find_if(pending.begin(), pending.end(), [&](const wb::TXc12Comment* c) {
        return c && c->Col == note->Col && c->Row == note->Row;
      });
      if (it == pending.end()) {
        gone.push_back(shape.SpId);
        continue;
      }
      if (note->Text != (*it)->Text) note->SetText((*it)->Text);
      if ((*it)->Author) note->Author = (*it)->Author->Name;
      *it = nullptr;
    }
    for (std::uint32_t id : gone) drawing.DeleteShape(id);
    for (const wb::TXc12Comment* c : pending) {
      if (!c) continue;
      // As with cells, a note the format has no place for fails the save instead of going missing.
      if (c->Row > wb::XLS_MAXROW97 || c->Col > wb::XLS_MAXCOL97)
        throw Exception(core::format("The note of row %d, column %d of sheet \"", c->Row + 1, c->Col + 1) +
                        core::utf16_to_utf8(Manager_->Worksheets->GetItem(s)->Name) +
                        "\" is past the last row or column of the file format");
      auto& note = static_cast<TShapeOutsideMsoNote&>(*drawing.AddNote().Outside);
      note.Col = c->Col;
      note.Row = c->Row;
      note.SetText(c->Text);
      if (c->Author) note.Author = c->Author->Name;
    }
  }
}

void TLegacyDocument::WriteBytes(core::Bytes* Out) {
  NotesFromComments();
  Doc_->PrepareWrite();
  TXLSWriteXLS writer(*Doc_);
  writer.FormulaEncoder = [this](wb::TXc12Manager&, int SheetIndex, const std::u16string& Text, core::Bytes& Extra) {
    return EncodeForWriter(Text, SheetIndex, Extra);
  };
  // Rule formulas name sheets by the workbook's names, as cell formulas do.
  writer.RuleEncoder = [this](const std::u16string& Text, std::uint8_t ArgClass) {
    return Formulas_->EncodeFormula(Text, ArgClass, 1024);
  };
  writer.Write(Out);
}

void TLegacyDocument::Write() {
  if (Doc_->Filename().empty()) throw Exception("No file name to write the workbook to");
  WriteBytes(nullptr);
}

void TLegacyDocument::WriteStream(wb::TStream& Stream) {
  core::Bytes out;
  WriteBytes(&out);
  if (Stream.Write(out.data(), static_cast<std::int64_t>(out.size())) != static_cast<std::int64_t>(out.size()))
    throw Exception("Stream write error");
}

std::vector<wb::IXLSLegacyDocument::TNote> TLegacyDocument::SheetNotes(int SheetIndex) {
  std::vector<TNote> notes;
  if (SheetIndex < 0 || SheetIndex >= Doc_->Sheets().Count()) return notes;
  const TEscherDrawing* drawing = Doc_->GetSheet(SheetIndex)->DrawingIfAny();
  if (!drawing) return notes;
  // The notes are the sheet drawing's note shapes, in the drawing's order.
  for (int i = 0; i < drawing->GetShapeCount(); ++i) {
    const auto* n = dynamic_cast<const TShapeOutsideMsoNote*>(drawing->GetShape(i).Outside.get());
    if (n) notes.push_back({n->Col, n->Row, n->Text, n->Author});
  }
  return notes;
}

namespace {

// The charts of a drawing, groups included.
void Charts(const TShapeGroup& Group, std::vector<const TShape*>& Out) {
  for (int i = 0; i < Group.GetCount(); ++i) {
    const TShape& shape = Group.GetItem(i);
    if (shape.IsGroup()) Charts(static_cast<const TShapeGroup&>(shape), Out);
    else if (dynamic_cast<const TShapeOutsideMsoChart*>(shape.Outside.get())) Out.push_back(&shape);
  }
}

// The text boxes of a drawing, groups included: shapes whose object is text alone (not a note, not a
// control), which the drawing of an .xlsx save does not take.
void TextBoxes(const TShapeGroup& Group, std::vector<const TShape*>& Out) {
  for (int i = 0; i < Group.GetCount(); ++i) {
    const TShape& shape = Group.GetItem(i);
    if (shape.IsGroup()) {
      TextBoxes(static_cast<const TShapeGroup&>(shape), Out);
      continue;
    }
    if (!shape.Outside) continue;
    // Named apart: clang takes a dereference inside typeid for a side effect.
    const auto& outside = *shape.Outside;
    if (typeid(outside) == typeid(TShapeOutsideMsoBaseText)) Out.push_back(&shape);
  }
}

// The cells a shape anchored to the sheet's cells covers ("B2", or "B2:D5"), or "" for a shape that
// has no client anchor.
std::u16string AnchorCells(const TShape& Shape) {
  const TMSOObjCLIENTANCHOR* a = nullptr;
  if (const auto* s = dynamic_cast<const TShapeClientAnchor*>(&Shape)) a = &s->Anchor;
  else if (const auto* g = dynamic_cast<const TShapeGroupClientAnchor*>(&Shape)) a = &g->Anchor;
  if (!a) return u"";
  std::u16string cells = wb::ColRowToRefStr(a->Col1, a->Row1);
  if (a->Col2 != a->Col1 || a->Row2 != a->Row1) cells += u":" + wb::ColRowToRefStr(a->Col2, a->Row2);
  return cells;
}

// The sheet's shapes that the drawing of an .xlsx save does not take and that no other warning names:
// groups, shapes drawn by the program (lines, rectangles, arrows) and form controls. The save takes
// notes, pictures placed on the cells, and names charts and text boxes on their own.
void OtherShapes(const TEscherDrawing& Drawing, std::vector<std::pair<const TShape*, const char16_t*>>& Out) {
  for (int i = 0; i < Drawing.GetShapeCount(); ++i) {
    const TShape& shape = Drawing.GetShape(i);
    if (shape.IsGroup()) {
      Out.emplace_back(&shape, u"group of shapes");
      continue;
    }
    const TShapeOutsideMso* outside = shape.Outside.get();
    if (dynamic_cast<const TShapeOutsideMsoNote*>(outside) || dynamic_cast<const TShapeOutsideMsoChart*>(outside) ||
        (outside && typeid(*outside) == typeid(TShapeOutsideMsoBaseText)))
      continue;
    if (shape.ShapeType == kPictureFrame && dynamic_cast<const TShapeClientAnchor*>(&shape)) continue;
    // An autofilter's drop-down: the save writes the autofilter.
    if (const auto* list = dynamic_cast<const TShapeControlListBox*>(outside);
        list && list->IsCombo && (list->ObjFlags & 0x0100))
      continue;
    const bool control = dynamic_cast<const TShapeOutsideMsoBaseTextMacro*>(outside) ||
                         dynamic_cast<const TShapeControl*>(outside) ||
                         dynamic_cast<const TShapeControlScrollBar*>(outside);
    Out.emplace_back(&shape, control ? u"form control" : u"shape");
  }
}

}  // namespace

namespace {

// A name of the workbook's own that has no definition (an .xls NAME record may hold none): an .xlsx
// workbook has no form for it, and peers take an empty definedName for a damaged workbook.
bool Undefined(const wb::TXc12DefinedName& N) {
  if (N.Deleted || N.BuiltIn != wb::bnNone || N.RawBuiltInCode != 0 || N.Name.empty()) return false;
  std::u16string text;
  try {
    N.GetDefinition(text);
  } catch (...) {
    return false;
  }
  return text.empty();
}

}  // namespace

namespace {}  // namespace

std::vector<std::u16string> TLegacyDocument::LeftOutOfXlsx() {
  std::vector<std::u16string> out;
  const wb::TXc12DefinedNames& names = *Manager_->Workbook->DefinedNames;
  for (int i = 0; i < names.Count(); ++i)
    if (Undefined(*names.GetItems(i)))
      out.push_back(u"the name \"" + names.GetItems(i)->Name + u"\", which has no definition");
  auto count = [&](int N, const char16_t* One, const char16_t* Many, const std::u16string& Sheet) {
    if (N == 1) out.push_back(u"the " + std::u16string(One) + u" of sheet \"" + Sheet + u"\"");
    else if (N > 1)
      out.push_back(u"the " + core::u16(std::to_string(N)) + u" " + Many + u" of sheet \"" + Sheet + u"\"");
  };
  // Whether an .xls save keeps the objects of the older OBJ form: not those of a BIFF4 or BIFF5 file.
  const bool kept = Doc_->VersionRead != 4 && Doc_->VersionRead != 5;
  for (int i = 0; i < Doc_->Sheets().Count(); ++i) {
    TSheet& sheet = *Doc_->GetSheet(i);
    const std::u16string name =
        i < Manager_->Worksheets->Count() ? Manager_->Worksheets->GetItem(i)->Name : sheet.Name();
    const TEscherDrawing* drawing = sheet.DrawingIfAny();
    // Each chart by its object and cells, as the shapes below: a reader of the warning finds it.
    std::vector<const TShape*> charts;
    if (drawing) Charts(drawing->Root(), charts);
    for (const TShape* chart : charts) {
      const std::u16string cells = AnchorCells(*chart);
      out.push_back(u"the chart of object " + core::u16(std::to_string(chart->ObjId())) + u" of sheet \"" + name +
                    u"\"" + (cells.empty() ? u"" : u" over " + cells));
    }
    std::vector<const TShape*> boxes;
    if (drawing) TextBoxes(drawing->Root(), boxes);
    for (const TShape* box : boxes) {
      const std::u16string& text = static_cast<const TShapeOutsideMsoBaseText&>(*box->Outside).Text;
      const std::u16string cells = AnchorCells(*box);
      // A dialog sheet's frame (OBJ kind 15) holds its title as a text object's text does.
      out.push_back(std::u16string(box->ObjType() == 15 ? u"the dialog frame" : u"the text box") + u" of object " +
                    core::u16(std::to_string(box->ObjId())) + u" of sheet \"" + name + u"\"" +
                    (cells.empty() ? u"" : u" over " + cells) + u" (\"" +
                    (text.size() > 40 ? text.substr(0, 40) + u"..." : text) + u"\"), which an .xls save keeps");
    }
    // A picture that shows the object of another program (a document embedded or linked): the save
    // writes the picture, which is all the package's drawing takes of it.
    for (int k = 0; drawing && k < drawing->GetShapeCount(); ++k) {
      const TShape& shape = drawing->GetShape(k);
      if (shape.ShapeType != kPictureFrame || !dynamic_cast<const TShapeClientAnchor*>(&shape) ||
          shape.IndexOfObjRecord(ftPictFmla) < 0)
        continue;
      const std::u16string cells = AnchorCells(shape);
      out.push_back(u"the embedded or linked object of object " + core::u16(std::to_string(shape.ObjId())) +
                    u" of sheet \"" + name + u"\"" + (cells.empty() ? u"" : u" over " + cells) +
                    u" (keeping the picture it shows), which an .xls save keeps");
    }
    std::vector<std::pair<const TShape*, const char16_t*>> others;
    if (drawing) OtherShapes(*drawing, others);
    for (const auto& [shape, kind] : others) {
      const std::u16string cells = AnchorCells(*shape);
      out.push_back(u"the " + std::u16string(kind) + u" of object " + core::u16(std::to_string(shape->ObjId())) +
                    u" of sheet \"" + name + u"\"" + (cells.empty() ? u"" : u" over " + cells) +
                    u", which an .xls save keeps");
    }
    // Objects in the older OBJ form are kept as records by an .xls save; the package has no form for
    // them, and they were left out without a word. Those of a BIFF4 or BIFF5 file, saved as BIFF8, the
    // .xls save leaves out as well (and names them).
    for (int k = 0; k < sheet.Records().Count(); ++k) {
      const TBIFFRecord& record = *sheet.Records().Items(k);
      if (record.Id != BIFFRECID_OBJ) continue;
      const std::u16string object = OlderObjectName(record.Body, u"sheet \"" + name + u"\"");
      if (!object.empty()) out.push_back(object + (kept ? u", which an .xls save keeps" : u""));
    }
    // A pivot table is kept as its records, from the SXVIEW that starts each.
    int pivots = 0;
    for (int k = 0; k < sheet.Records().Count(); ++k)
      if (sheet.Records().Items(k)->Id == BIFFRECID_SXVIEW) ++pivots;
    count(pivots, u"pivot table", u"pivot tables", name);
  }
  // One among the workbook globals as well, which no sheet holds.
  for (int k = 0; k < Doc_->Globals().Count(); ++k) {
    const TBIFFRecord& record = *Doc_->Globals().Items(k);
    if (record.Id != BIFFRECID_OBJ) continue;
    const std::u16string object = OlderObjectName(record.Body, u"the workbook globals");
    if (!object.empty()) out.push_back(object + (kept ? u", which an .xls save keeps" : u""));
  }
  for (int i = 0; i < Doc_->SheetCharts().Count(); ++i)
    out.push_back(u"chart sheet \"" + Doc_->SheetCharts().GetItem(i).Name + u"\"");
  // Links to other workbooks become external link parts (BeginXlsxSave); DDE and OLE links do not.
  for (const std::unique_ptr<TSupBook>& book : Doc_->ExternalNames().SupBooks) {
    if (!book->IsDdeOrOle()) continue;
    for (const std::unique_ptr<TExtName>& n : book->Names)
      if (n->Kind() != 0)
        out.push_back(std::u16string(n->Kind() == 1 ? u"the DDE link \"" : u"the OLE link \"") + book->GetFilename() +
                      u"|" + n->Name + u"\"");
  }
  return out;
}

namespace {

// The cached values of a CRN record, one for each column of its range, into Row; a value cut short
// ends the record's values.
void ReadCachedValues(const TCRNItem& CRN, wb::TXc12XRow& Row) {
  const std::vector<std::uint8_t>& v = CRN.Values;
  std::size_t at = 0;
  for (int col = CRN.Col1; col <= CRN.Col2; ++col) {
    const std::uint8_t* p = v.data() + at;
    const std::size_t left = v.size() - at;
    // A text is its count, its option byte and its characters; any other value 9 bytes.
    std::size_t size = 9;
    if (left >= 4 && p[0] == 0x02) size = 4 + std::size_t{core::load_le16(p + 1)} * ((p[3] & 1) ? 2 : 1);
    if (size > left) return;
    wb::TXc12XCell& cell = *Row.Add();
    cell.Col = col;
    cell.Row = CRN.Row;
    switch (p[0]) {
      case 0x01: cell.SetAsFloat(core::load_le_double(p + 1)); break;
      case 0x02: {
        std::u16string text;
        for (std::size_t i = 4; i < size; i += (p[3] & 1) ? 2 : 1)
          text += (p[3] & 1) ? static_cast<char16_t>(core::load_le16(p + i)) : static_cast<char16_t>(p[i]);
        cell.SetAsString(text);
        break;
      }
      case 0x04: cell.SetAsBoolean(p[1] != 0); break;
      case 0x10: cell.SetAsError(wb::BIFFErrorToXc12Error(p[1])); break;
      default: cell.SetNil(true); break;
    }
    at += size;
  }
}

}  // namespace

bool TLegacyFormulaHandler::TExternSheets::GetOtherBookNameArea(int Index, int NameIndex, int& Sheet, int& Col1,
                                                                int& Row1, int& Col2, int& Row2) const {
  if (!Link_.Document) return false;
  const TExternalNames& names = Link_.Document->Formulas().ExternalNames();
  const int book = names.OtherBookOf(Index);
  if (book < 0) return false;
  const TSupBook& b = *names.SupBooks[static_cast<std::size_t>(book)];
  if (NameIndex < 1 || NameIndex > static_cast<int>(b.Names.size())) return false;
  const TExtName& name = *b.Names[static_cast<std::size_t>(NameIndex - 1)];
  if (name.Kind() != 0) return false;
  // A 3-D token of one sheet of that workbook (counted in its own list) and a cell or an area.
  const std::vector<std::uint8_t>& t = static_cast<const TExtNameName&>(name).Definition;
  const std::uint8_t id = t.empty() ? 0 : t[0] & 0x9F;
  const bool cell = id == 0x1A && t.size() == 9, area = id == 0x1B && t.size() == 13;
  if (!cell && !area) return false;
  Sheet = core::load_le16(t.data() + 1);
  if (Sheet != core::load_le16(t.data() + 3) || Sheet >= static_cast<int>(b.Sheets.size())) return false;
  const std::uint8_t* p = t.data() + 5;
  Row1 = core::load_le16(p);
  Row2 = cell ? Row1 : core::load_le16(p + 2);
  Col1 = core::load_le16(p + (cell ? 2 : 4)) & 0x3FFF;
  Col2 = cell ? Col1 : core::load_le16(p + 6) & 0x3FFF;
  return true;
}

void TLegacyFormulaHandler::TExternSheets::OtherBookCells(int Index, int Sheet, int Col1, int Row1, int Col2, int Row2,
                                                          const TOtherBookCell& Cell) const {
  if (!Link_.Document) return;
  const TExternalNames& names = Link_.Document->Formulas().ExternalNames();
  const int book = names.OtherBookOf(Index);
  if (book < 0) return;
  const TSupBook& b = *names.SupBooks[static_cast<std::size_t>(book)];
  if (Sheet < 0 || Sheet >= static_cast<int>(b.Sheets.size())) return;
  for (const TCRNItem& crn : b.Sheets[static_cast<std::size_t>(Sheet)].CRNs) {
    if (crn.Row < Row1 || crn.Row > Row2 || crn.Col2 < Col1 || crn.Col1 > Col2) continue;
    wb::TXc12XRow row;
    ReadCachedValues(crn, row);
    for (int i = 0; i < row.Count(); ++i) {
      const wb::TXc12XCell& c = *row.GetItem(i);
      if (c.Col < Col1 || c.Col > Col2) continue;
      formula::TXLSFormulaValue v;
      v.SetCached(c);
      Cell(c.Col, c.Row, v);
    }
  }
}

namespace {

// A linked workbook's path as the target of its relationship: an absolute path as a file URL, a
// relative one (or a URL) with forward slashes.
std::u16string LinkTarget(std::u16string Path) {
  if (Path.size() >= 2 && Path[0] == u'\\' && Path[1] == u'\\') return u"file:///" + Path;
  if (Path.size() >= 3 && Path[1] == u':' && Path[2] == u'\\') return u"file:///" + Path;
  std::replace(Path.begin(), Path.end(), u'\\', u'/');
  return !Path.empty() && Path[0] == u'/' ? u"file://" + Path : Path;
}

// What a defined name of another workbook refers to, as an .xlsx link part names it
// ("='Costs'!$A$2:$B$3"): its EXTERNNAME keeps one cell or area of a sheet of that workbook, its
// 3-D token naming the first and the last sheet, both counted in that book's own list, before the
// cell or area. Any other definition is left out, as before.
std::u16string ExternalNameRefersTo(const TSupBook& Book, const std::vector<std::uint8_t>& Tokens) {
  const std::size_t n = Tokens.size();
  if (n < 9) return {};
  const std::uint8_t id = Tokens[0] & 0x9F;  // the reference class of ptgRef3d (0x3A) or ptgArea3d (0x3B)
  const bool cell = id == 0x1A && n == 9, area = id == 0x1B && n == 13;
  if (!cell && !area) return {};
  const std::size_t sheet = core::load_le16(Tokens.data() + 1);
  if (sheet != core::load_le16(Tokens.data() + 3) || sheet >= Book.Sheets.size()) return {};
  std::u16string text = u"='";
  for (char16_t c : Book.Sheets[sheet].Name) text += c == u'\'' ? u"''" : std::u16string(1, c);
  text += u"'!";
  const auto ref = [](int Row, std::uint16_t Col) {
    return wb::ColRowToRefStrAbs(Col & 0x3FFF, Row, !(Col & 0x4000), !(Col & 0x8000));
  };
  const std::uint8_t* p = Tokens.data() + 5;
  if (cell) return text + ref(core::load_le16(p), core::load_le16(p + 2));
  return text + ref(core::load_le16(p), core::load_le16(p + 4)) + u":" +
         ref(core::load_le16(p + 2), core::load_le16(p + 6));
}

// A name the .xls grid of 256 columns and 65,536 rows allows that reads as a cell of the .xlsx grid
// ("On2", column ON): written as it is, a formula of the package calling it would read that cell.
bool CellOfXlsxGrid(const std::u16string& Name) {
  int col = 0, row = 0;
  return wb::RefStrToColRow(core::ascii_upper(Name), col, row);
}

// The name as the package may hold it: each character that may not stand where it stands made "_"
// (a name starts with a letter, "_" or "\\", and goes on with those, digits, "." and "?"). Other
// producers' .xls files hold names with blanks and signs, which readers of the package refuse or
// take apart; characters past ASCII are letters of other scripts and stay.
std::u16string XlsxNameOf(std::u16string Name) {
  for (std::size_t i = 0; i < Name.size(); ++i) {
    const char16_t c = Name[i];
    if (c >= 0x80 || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c == u'\\') continue;
    if (i > 0 && ((c >= u'0' && c <= u'9') || c == u'.' || c == u'?')) continue;
    Name[i] = u'_';
  }
  return Name;
}

}  // namespace

void TLegacyDocument::BeginXlsxSave() {
  // Names without a definition are left out of the package (LeftOutOfXlsx names them) and are the
  // workbook's again after the save: an .xls save keeps them, and formulas refer to names by place.
  wb::TXc12DefinedNames& names = *Manager_->Workbook->DefinedNames;
  UndefinedNames_.clear();
  for (int i = 0; i < names.Count(); ++i)
    if (Undefined(*names.GetItems(i))) {
      names.GetItems(i)->Deleted = true;
      UndefinedNames_.push_back(i);
    }
  // A name that reads as a cell is saved with a "_" in front, as the format's own program renames it,
  // and one the package may not hold as it is with its odd characters made "_" (more "_" in front
  // while another name has that text); the formulas calling it name it so.
  RenamedNames_.clear();
  std::vector<std::u16string> read(static_cast<std::size_t>(names.Count()));
  for (int i = 0; i < names.Count(); ++i) read[static_cast<std::size_t>(i)] = names.GetItems(i)->Name;
  for (int i = 0; i < names.Count(); ++i) {
    wb::TXc12DefinedName& n = *names.GetItems(i);
    if (n.Deleted || n.BuiltIn != wb::bnNone || n.Function || n.Name.empty()) continue;
    std::u16string renamed = XlsxNameOf(n.Name);
    if (CellOfXlsxGrid(renamed)) renamed.insert(0, u"_");
    if (renamed == n.Name) continue;
    // Taken by a name of the same sheet, or of the workbook where either is the workbook's: a sheet's
    // name would hide the workbook's of the same text. A name the file holds under the same text on
    // another sheet or for the workbook hid it there already, and takes the same rename.
    const auto taken = [&](const std::u16string& Text) {
      for (int k = 0; k < names.Count(); ++k) {
        const wb::TXc12DefinedName& o = *names.GetItems(k);
        if (k != i && !o.Deleted && core::ascii_iequals(o.Name, Text) &&
            !core::ascii_iequals(read[static_cast<std::size_t>(k)], read[static_cast<std::size_t>(i)]) &&
            (o.LocalSheetId == n.LocalSheetId || o.LocalSheetId < 0 || n.LocalSheetId < 0))
          return true;
      }
      return false;
    };
    while (taken(renamed)) renamed.insert(0, u"_");
    RenamedNames_.emplace_back(i, n.Name);
    n.Name = renamed;
  }
  if (!RenamedNames_.empty()) names.InvalidateIndex();
  TExternalNames& ext = Doc_->ExternalNames();
  wb::TXc12DataXLinks& links = *Manager_->XLinks;
  links.Clear();
  ext.XlsxLinks.assign(ext.SupBooks.size(), 0);
  ext.XlsxSave = true;
  for (std::size_t i = 0; i < ext.SupBooks.size(); ++i) {
    const TSupBook& book = *ext.SupBooks[i];
    // This workbook and add-in functions are no links; DDE and OLE links are named as left out. A
    // workbook of which only names are called (no sheet cached) is a link all the same.
    // One that names no file is none either: its names and formulas do not decode.
    if (book.Marker != 0 || book.IsDdeOrOle() || book.NamesNoFile()) continue;
    wb::TXc12XExternalBook& b = links.Add()->ExternalBook;
    ext.XlsxLinks[i] = links.Count();
    b.Target = LinkTarget(book.GetFilename());
    for (const std::unique_ptr<TExtName>& n : book.Names)
      if (n->Kind() == 0) {
        wb::TXc12XDefinedName& d = *b.DefinedNames.Add();
        d.name = n->Name;
        d.refersTo = ExternalNameRefersTo(book, static_cast<const TExtNameName&>(*n).Definition);
        if (n->Sheet > 0) d.sheetId = n->Sheet - 1;
      }
    // One sheet data for each sheet, in order: the evaluator finds a sheet's values by its position.
    for (std::size_t s = 0; s < book.Sheets.size(); ++s) {
      b.SheetNames.push_back(book.Sheets[s].Name);
      wb::TXc12XSheetData& data = *b.SheetDataSet.Add();
      data.sheetId = static_cast<std::int32_t>(s);
      for (const TCRNItem& crn : book.Sheets[s].CRNs) {
        wb::TXc12XRow* row = nullptr;
        for (int r = 0; r < data.Count() && !row; ++r)
          if (data.GetItem(r)->Row == crn.Row) row = data.GetItem(r);
        if (!row) {
          row = data.Add();
          row->Row = crn.Row;
        }
        ReadCachedValues(crn, *row);
        // A row without a value is no row of the part.
        if (row->Count() == 0) data.Delete(data.Count() - 1);
      }
    }
  }
}

void TLegacyDocument::EndXlsxSave() {
  wb::TXc12DefinedNames& names = *Manager_->Workbook->DefinedNames;
  for (int i : UndefinedNames_)
    if (i < names.Count()) names.GetItems(i)->Deleted = false;
  UndefinedNames_.clear();
  for (const auto& [i, name] : RenamedNames_)
    if (i < names.Count()) names.GetItems(i)->Name = name;
  if (!RenamedNames_.empty()) names.InvalidateIndex();
  RenamedNames_.clear();
  Manager_->XLinks->Clear();
  Doc_->ExternalNames().XlsxLinks.clear();
  Doc_->ExternalNames().XlsxSave = false;
}

std::vector<wb::IXLSLegacyDocument::TPicture> TLegacyDocument::SheetPictures(int SheetIndex) {
  std::vector<TPicture> pictures;
  if (SheetIndex < 0 || SheetIndex >= Doc_->Sheets().Count()) return pictures;
  const TEscherDrawing* drawing = Doc_->GetSheet(SheetIndex)->DrawingIfAny();
  if (!drawing) return pictures;
  TEscherGroup& store = Doc_->EscherGroup();
  // Top-level picture frames only: a frame inside a group is placed by the group's child
  // coordinates, not by cells.
  for (int i = 0; i < drawing->GetShapeCount(); ++i) {
    auto* shape = dynamic_cast<TShapeClientAnchor*>(&drawing->GetShape(i));
    if (!shape || shape->ShapeType != kPictureFrame) continue;
    TPicture p;
    // The reader renumbered the shapes' references to the pictures it kept; one that points
    // nowhere (or at nothing) is a frame without a picture.
    const std::int32_t pib = shape->Properties.GetValue(kPropPictureBlip);
    if (pib > 0 && pib <= store.Count()) {
      const TMSOPicture& picture = store.GetItem(pib - 1);
      p.Id = pib;
      p.Type = picture.Kind;
      // As a file: a bitmap gets its file header back.
      p.Data = picture.SaveToBytes();
    }
    // The anchor's offsets count 1/1024 of the column's width and 1/256 of the row's height.
    const TMSOObjCLIENTANCHOR& a = shape->Anchor;
    p.Anchor.Col1 = a.Col1;
    p.Anchor.Row1 = a.Row1;
    p.Anchor.Col2 = a.Col2;
    p.Anchor.Row2 = a.Row2;
    p.Anchor.Col1Offset = a.Dx1 / 1024.0;
    p.Anchor.Row1Offset = a.Dy1 / 256.0;
    p.Anchor.Col2Offset = a.Dx2 / 1024.0;
    p.Anchor.Row2Offset = a.Dy2 / 256.0;
    pictures.push_back(std::move(p));
  }
  return pictures;
}

void RegisterLegacyNeighbours(wb::TXLSSpreadsheetNeighbours& Neighbours) {
  Neighbours.CreateFormulaHandler = [](wb::TXc12Manager* Manager) -> std::unique_ptr<wb::IXLSFormulaHandler> {
    return std::make_unique<TLegacyFormulaHandler>(Manager);
  };
  Neighbours.CreateLegacyDocument =
      [](wb::TXc12Manager* Manager, wb::IXLSFormulaHandler* Handler,
         const wb::TXLSLegacyOptions& Options) -> std::unique_ptr<wb::IXLSLegacyDocument> {
    return std::make_unique<TLegacyDocument>(Manager, Handler, Options);
  };
  const std::span<const std::uint8_t> zip = EmptyWorkbookTemplate();
  Neighbours.EmptyLegacyTemplate.assign(zip.begin(), zip.end());
}

void RegisterLegacyNeighbours() { RegisterLegacyNeighbours(wb::XLSSpreadsheetNeighbours()); }

}  // namespace biff
