/*
 * Builds the component's object graph and routes loading and saving to either the legacy document
 * or the .xlsx reader and writer, all made through the callbacks in Neighbours_. Legacy_ is the
 * switch: while it is set, GetVersion reports .xls and plain saves go to that document. A load
 * empties the workbook, calls the manager's BeforeRead, lets the reader fill the manager, and ends
 * in AfterRead, which makes the sheet objects and then carries legacy pictures and notes over to
 * them. An .xlsx save runs PrepareWrite, CalcDimensions and BeforeSave, in that order, before the
 * writer.
 */
#include "workbook/spreadsheet_component.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/strings.h"
#include "core/unicode.h"
#include "workbook/cell_format_editor.h"
#include "workbook/cell_references.h"
#include "workbook/library_utils.h"
#include "workbook/streams.h"

namespace workbook {

namespace {

// What goes into the message as it stands: ".xls" gives "The .xls format is not available in this
// program". Being noreturn, it lets callers use the checked callback or object on the next line.
[[noreturn]] void NotAvailable(const char* What) {
  throw Exception(std::string("The ") + What + " format is not available in this program");
}

// The extension with its dot, A to Z lowered: "Book.XLS" gives ".xls". A dot before the last slash
// belongs to a folder, so "my.dir/book" gives an empty string, as does a name without a dot.
std::u16string LowerExtension(const std::u16string& FileName) {
  const std::size_t slash = FileName.find_last_of(u"\\/");
  const std::size_t dot = FileName.find_last_of(u'.');
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return std::u16string();
  std::u16string ext = FileName.substr(dot);
  for (char16_t& c : ext)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return ext;
}

// The cells a picture's anchor covers ("B2", or "B2:D7").
std::u16string AnchorCells(const TXLSImageAnchor& A) {
  std::u16string cells = ColRowToRefStr(A.Col1, A.Row1);
  if (A.Col2 != A.Col1 || A.Row2 != A.Row1) cells += u":" + ColRowToRefStr(A.Col2, A.Row2);
  return cells;
}

}  // namespace

// Made on the first call, so a library that fills it during start-up finds it ready whatever the
// order of static initialisation.
TXLSSpreadsheetNeighbours& XLSSpreadsheetNeighbours() {
  static TXLSSpreadsheetNeighbours neighbours;
  return neighbours;
}

// Runs while the manager is still making its parts, so the manager, its Workbook and the names may
// each be null here. Owner is passed on for the autofilter alone; the other kinds ignore it.
std::unique_ptr<TObject> TXLSClassFactoryImpl::CreateObject(std::uint8_t Kind, TObject* Owner) {
  // The drawing document comes from its neighbour; a kind it can not make is nil, and the data
  // model then makes its own plain class.
  TXc12Manager* m = Owner_->GetManager();
  IXLSFormulaHandler* handler = Owner_->OwnFormulaHandler();
  TXc12DefinedNames* names = m && m->Workbook ? m->Workbook->DefinedNames.get() : nullptr;
  switch (Kind) {
    case fokNames: return std::make_unique<TXLSNames>(this, handler, m);
    case fokName:
      // A name is made only inside a TXLSNames list; with another list, or none yet, the result is
      // nil.
      if (auto* own = dynamic_cast<TXLSNames*>(names)) return std::make_unique<TXLSName>(own);
      return nullptr;
    case fokMergedCells: return std::make_unique<TXLSMergedCells>(this);
    case fokMergedCell: return std::make_unique<TXLSMergedCell>();
    case fokHyperlinks: return std::make_unique<TXLSHyperlinks>(this, m);
    case fokHyperlink: return std::make_unique<TXLSHyperlink>(m, handler);
    case fokDataValidations: return std::make_unique<TXLSDataValidations>(this);
    case fokDataValidation: return std::make_unique<TXLSDataValidation>();
    case fokConditionalFormat: return std::make_unique<TXLSConditionalFormat>(m, handler);
    case fokConditionalFormats: return std::make_unique<TXLSConditionalFormats>(this);
    case fokAutofilter: return std::make_unique<TXLSAutofilter>(this, names, Owner);
    case fokAutofilterColumn: return std::make_unique<TXLSAutofilterColumn>();
    case fokDrawing:
      if (Owner_->Neighbours().CreateDrawing) return Owner_->Neighbours().CreateDrawing(m);
      return nullptr;
    default: return nullptr;
  }
}

// Neighbours_ is a copy: later changes to the process-wide set do not reach a component that
// already exists.
TXLSSpreadsheet5::TXLSSpreadsheet5() : Neighbours_(XLSSpreadsheetNeighbours()) { Init(); }

TXLSSpreadsheet5::TXLSSpreadsheet5(const TXLSSpreadsheetNeighbours& Neighbours) : Neighbours_(Neighbours) { Init(); }

// The order matters. The manager takes the factory and error manager as plain pointers, and the
// formula handler takes the manager. CreateParts comes after both because the factory asks this
// component for its manager and handler while making objects. Clear(1) then adds the single empty
// sheet.
void TXLSSpreadsheet5::Init() {
  Errors_ = std::make_unique<TXLSErrorManager>();
  ClassFactory_ = std::make_unique<TXLSClassFactoryImpl>(this);
  OwnedManager_ = std::make_unique<TXc12Manager>(ClassFactory_.get(), Errors_.get());
  Manager_ = OwnedManager_.get();
  if (Neighbours_.CreateFormulaHandler) OwnedFormulaHandler_ = Neighbours_.CreateFormulaHandler(Manager_);
  Manager_->CreateParts();
  InitWorkbook(Manager_, OwnedFormulaHandler_.get());
  Manager_->SetVersion(xvExcel2007);
  Clear(1);
}

TXLSSpreadsheet5::~TXLSSpreadsheet5() {
  // The sheet objects and the legacy document refer to the data: they go before it.
  ClearSheets();
  // Left to themselves, the members would go in reverse order of declaration, the handler before
  // the manager. The explicit resets turn that round, so the handler is still there while the data
  // is freed.
  OwnedManager_.reset();
  OwnedFormulaHandler_.reset();
}

// Without a handler this returns an empty event, while the setter raises.
TUserFunctionEvent TXLSSpreadsheet5::GetOnUserFunction() const {
  return FormulaHandler_ ? FormulaHandler_->GetOnUserFunction() : TUserFunctionEvent();
}

void TXLSSpreadsheet5::SetOnUserFunction(TUserFunctionEvent Event) {
  if (!FormulaHandler_) throw Exception("No formula handler to call user functions");
  FormulaHandler_->SetOnUserFunction(std::move(Event));
}

void TXLSSpreadsheet5::Clear(int SheetCount) {
  Manager_->Clear();
  ClearSheets();
  // 300 becomes 255 and -1 becomes 0. The load paths pass 0, since the reader supplies the sheets.
  SheetCount = std::clamp(SheetCount, 0, 255);
  for (int i = 0; i < SheetCount; ++i) Add();
}

void TXLSSpreadsheet5::RequireLegacy() const {
  if (!Neighbours_.CreateLegacyDocument) NotAvailable(".xls");
}

// Callers check RequireLegacy first, as the callback is called here without a test. A callback
// that returns null raises as well, so the result is never null.
std::unique_ptr<IXLSLegacyDocument> TXLSSpreadsheet5::NewLegacyDocument(const std::u16string& FileName) {
  TXLSLegacyOptions options;
  options.FileName = FileName;
  options.KeepVBA = KeepVBA;
  options.KeepObjectRecords = KeepObjectRecords;
  // Wired only if OnPassword is set when the document is made. The wrapper replaces the document's
  // sender with this component and holds a plain pointer to it, so the document must not outlive
  // the component.
  if (OnPassword) options.OnPassword = [this](TObject*, std::u16string& Password) { OnPassword(this, Password); };
  std::unique_ptr<IXLSLegacyDocument> doc = Neighbours_.CreateLegacyDocument(Manager_, FormulaHandler_, options);
  if (!doc) NotAvailable(".xls");
  return doc;
}

void TXLSSpreadsheet5::SetVersion(TExcelVersion Value) {
  // Asking for the current version changes nothing; in particular it does not empty an .xls
  // workbook.
  if (Value == GetVersion()) return;
  if (Value == xvExcel97) {
    RequireLegacy();
    // Both refusals come before Clear, so a program without the .xls parts keeps its workbook.
    if (Neighbours_.EmptyLegacyTemplate.empty()) NotAvailable(".xls (no empty-workbook template)");
    if (GetCount() > 1 || (GetCount() == 1 && !GetItem(0)->IsEmpty())) Errors_->Warning(u"", 6003);
    Clear(1);
    Manager_->SetVersion(xvExcel97);
    // Reads the template in place, without a copy. Its first entry is unpacked to memory and
    // loaded like any .xls stream, which clears the workbook again and sets Legacy_.
    TPointerMemoryStream zipStream(Neighbours_.EmptyLegacyTemplate.data(),
                                   static_cast<std::int64_t>(Neighbours_.EmptyLegacyTemplate.size()));
    TXLSZipArchive zip;
    zip.OpenRead(zipStream);
    if (zip.Count() < 1) throw Exception("The empty-workbook template holds no workbook");
    TMemoryStream xls;
    zip.GetItem(0)->ExtractToStream(xls);
    xls.Seek(0, TSeekOrigin::soBeginning);
    LoadBIFFFromStream(xls);
    Manager_->StyleSheet->XFEditor->MarkAllDefault();
  } else {
    // Dropping the document is what makes GetVersion report .xlsx; the sheets are not cleared
    // here.
    Legacy_.reset();
    Manager_->SetVersion(xvExcel2007);
  }
}

void TXLSSpreadsheet5::LoadFromFile(const std::u16string& FileName) {
  // Every refusal names the file: the reader's cause behind it.
  const std::string name = core::utf16_to_file_name(FileName);
  try {
    std::error_code ec;
    // If the status query itself fails, the check is passed over and the load reports the cause.
    const auto status = std::filesystem::status(name, ec);
    // A directory, a device or a pipe is no workbook: its bytes are not even looked at.
    if (!ec && !std::filesystem::is_regular_file(status)) throw Exception(std::string("not a regular file"));
    LoadFileNamed(FileName);
  } catch (const std::exception& e) {
    // Text the message quotes from the file (a cell reference of megabytes) is cut to a readable length.
    const std::string what = core::cut_quotes(e.what(), name);
    const auto* own = dynamic_cast<const core::Error*>(&e);
    if (what.find(name) != std::string::npos) {
      // A message that already names the file and needed no cutting is rethrown as the same
      // object, keeping its type. Otherwise a new Exception carries the text, with the code of a
      // core::Error or 0 for other exceptions.
      if (what == e.what()) throw;
      throw Exception(what, own ? own->code() : 0);
    }
    throw Exception(name + ": " + what, own ? own->code() : 0);
  }
}

void TXLSSpreadsheet5::LoadFileNamed(const std::u16string& FileName) {
  const std::u16string ext = LowerExtension(FileName);
  // These two extensions decide by name alone; for other names the content decides.
  bool legacy = ext == u".xls" || ext == u".xlm";
  if (!legacy) {
    // A file that is no ZIP archive is read by its name as well, whatever it is called: the legacy
    // reader then reads no more of it than its compound file addresses.
    TFileStream file(core::utf16_to_file_name(FileName), TFileStream::fmOpenRead);
    if (LooksLikeZip(file)) {
      Manager_->Filename = FileName;
      // CheckZip is false because the test was just made. If it fails, the block ends and closes
      // this stream before the legacy reader gets the file name.
      LoadFromStream(file, false);
      return;
    }
    legacy = true;
  }
  if (legacy) {
    RequireLegacy();
    Manager_->Filename = FileName;
    Manager_->SetVersion(xvExcel97);
    Clear(0);
    Manager_->BeforeRead();
    Legacy_ = NewLegacyDocument(FileName);
    Legacy_->SetFilename(FileName);
    // Handed to the manager before Read, so the external names can be reached while the document
    // is being read.
    Manager_->BIFFExternalNames = Legacy_->ExternalNames();
    Legacy_->Read();
    AfterRead();
  }
}

void TXLSSpreadsheet5::LoadFromStream(TStream& Stream, bool CheckZip) {
  // With CheckZip false the stream is taken to be .xlsx without a look at its bytes.
  if (CheckZip && !LooksLikeZip(Stream)) {
    LoadBIFFFromStream(Stream);
    return;
  }
  if (!Neighbours_.CreateXlsxReader) NotAvailable(".xlsx");
  Manager_->SetVersion(xvExcel2007);
  std::unique_ptr<IXLSXReader> reader = Neighbours_.CreateXlsxReader(Manager_, FormulaHandler_);
  if (!reader) NotAvailable(".xlsx");
  Clear(0);
  Manager_->BeforeRead();
  reader->Read(Stream);
  AfterRead();
}

void TXLSSpreadsheet5::LoadBIFFFromStream(TStream& Stream) {
  RequireLegacy();
  Manager_->SetVersion(xvExcel97);
  Clear(0);
  Manager_->BeforeRead();
  Legacy_ = NewLegacyDocument(u"");
  Manager_->BIFFExternalNames = Legacy_->ExternalNames();
  Legacy_->ReadStream(Stream);
  AfterRead();
}

void TXLSSpreadsheet5::AfterRead() {
  // Comes first because the legacy steps below reach drawings and comments through GetItem.
  CreateSheetObjects();
  Manager_->AfterRead();
  if (!Legacy_) return;
  for (int i = 0; i < GetCount(); ++i) GetItem(i)->GetDrawing()->SetLegacyObjects(Legacy_->SheetDrawingObjects(i));
  PicturesFromBIFF();
  NotesToComments();
}

void TXLSSpreadsheet5::PicturesFromBIFF() {
  for (int i = 0; i < GetCount(); ++i) {
    std::vector<IXLSLegacyDocument::TPicture> pictures = Legacy_->SheetPictures(i);
    for (std::size_t j = 0; j < pictures.size(); ++j) {
      const IXLSLegacyDocument::TPicture& p = pictures[j];
      // Skipped entries still count in j, so names follow the position in the document's list: on
      // the first sheet, a third picture of type 6 is "Pict1_3.png" even if the first two were
      // passed over.
      if (p.Id <= 0) continue;
      const char* ext = nullptr;
      switch (p.Type) {
        case 2: ext = "emf"; break;
        case 3: ext = "wmf"; break;
        case 4: ext = "pict"; break;  // a Macintosh picture: no drawing takes one
        case 5: ext = "jpg"; break;
        case 6: ext = "png"; break;
        case 7: ext = "bmp"; break;
        default: ext = "unknown"; break;
      }
      const std::u16string name =
          core::utf8_to_utf16("Pict" + std::to_string(i + 1) + "_" + std::to_string(j + 1) + "." + ext);
      TXLSDrawingImage* added = nullptr;
      if (p.Type != 4 && std::string_view(ext) != "unknown") {
        // Views the picture's bytes in place; the pictures vector keeps them alive through
        // AddImage.
        TPointerMemoryStream stream(p.Data.data(), static_cast<std::int64_t>(p.Data.size()));
        added = GetItem(i)->GetDrawing()->AddImage(name, stream, p.Anchor);
      }
      // The legacy document keeps the picture for an .xls save; the drawing, and so an .xlsx save,
      // goes without it.
      if (!added && Errors_)
        Errors_->Warning(
            u"Picture " + core::utf8_to_utf16(std::to_string(j + 1)) + u" (" + name + u") of sheet \"" +
                GetItem(i)->GetName() + u"\" over " + AnchorCells(p.Anchor) +
                u" is left out of the sheet's drawing and of .xlsx saves: " +
                (p.Type == 4 || std::string_view(ext) == "unknown" ? u"its kind of picture has no place there"
                                                                   : u"its picture does not read"),
            2002);
    }
  }
}

// Returns false, adding nothing, without a legacy document, for an image without placement or
// picture, or for a sheet index out of range.
bool TXLSSpreadsheet5::AddBIFFPicture(TXLSDrawingImage* Image, int SheetIndex, double Row2Offset, double Col2Offset) {
  if (!Legacy_ || !Image) return false;
  if (SheetIndex < 0 || SheetIndex >= GetCount()) return false;
  TXLSAnchorMarker from, to;
  TXc12GraphicImage* picture = nullptr;
  if (!Image->GetPlacement(from, to, picture) || !picture) return false;
  TXLSImageAnchor anchor;
  anchor.Col1 = from.Col;
  anchor.Row1 = from.Row;
  anchor.Col2 = to.Col;
  anchor.Row2 = to.Row;
  // The near corner keeps the drawing's offsets (EMU) turned back into fractions of its cell.
  TXLSDrawing* drawing = GetItem(SheetIndex)->GetDrawing();
  const double colEmu = drawing->ColOffsetEmu(from.Col, 1.0);
  const double rowEmu = drawing->RowOffsetEmu(from.Row, 1.0);
  // With a column 600000 EMU wide, an offset of 150000 gives 0.25. Larger offsets stop at 1, and a
  // column of no width gives 0, which avoids the division.
  anchor.Col1Offset = colEmu > 0 ? std::min(1.0, from.ColOff / colEmu) : 0;
  anchor.Row1Offset = rowEmu > 0 ? std::min(1.0, from.RowOff / rowEmu) : 0;
  anchor.Col2Offset = Col2Offset;
  anchor.Row2Offset = Row2Offset;
  const std::u16string& name = picture->FileName.empty() ? picture->Name : picture->FileName;
  return Legacy_->AddPicture(SheetIndex, name, picture->Data, anchor);
}

void TXLSSpreadsheet5::NotesToComments() {
  for (int i = 0; i < GetCount(); ++i) {
    for (const IXLSLegacyDocument::TNote& n : Legacy_->SheetNotes(i)) {
      TXLSComment* c = GetItem(i)->GetComments()->Add(n.Col, n.Row, n.Text);
      // A note without an author keeps whatever author the new comment came with.
      if (!n.Author.empty()) c->SetAuthor(n.Author);
    }
  }
}

void TXLSSpreadsheet5::SaveToFile(const std::u16string& FileName) {
  Manager_->Filename = FileName;
  // The legacy document writes to the file name itself, so no stream is opened here.
  if (Legacy_) {
    PrepareWrite();
    Legacy_->SetFilename(FileName);
    Legacy_->Write();
    return;
  }
  if (!Neighbours_.CreateXlsxWriter) NotAvailable(".xlsx");
  TReplacingFileStream file(core::utf16_to_file_name(FileName));
  SaveToStream(file);
  // Reached only when SaveToStream returned normally; an exception from the writer skips the
  // commit.
  file.Commit();
}

void TXLSSpreadsheet5::SaveToStream(TStream& Stream) {
  if (Legacy_) {
    // The same bytes as a save to a file.
    PrepareWrite();
    Legacy_->WriteStream(Stream);
    return;
  }
  if (!Neighbours_.CreateXlsxWriter) NotAvailable(".xlsx");
  // The writer is made before the preparing steps, so a missing one raises before they touch the
  // workbook.
  std::unique_ptr<IXLSXWriter> writer = Neighbours_.CreateXlsxWriter(Manager_, FormulaHandler_);
  if (!writer) NotAvailable(".xlsx");
  PrepareWrite();
  CalcDimensions();
  Manager_->BeforeSave();
  writer->Write(Stream);
}

// Unlike SaveToStream, which writes .xls while Legacy_ is set, this goes to the .xlsx writer and
// leaves Legacy_ in place, so the workbook still counts as .xls afterwards.
void TXLSSpreadsheet5::SaveLegacyAsXlsx(TStream& Stream) {
  if (!Legacy_) throw Exception("The workbook holds no .xls document to save as .xlsx");
  if (!Neighbours_.CreateXlsxWriter) NotAvailable(".xlsx");
  std::unique_ptr<IXLSXWriter> writer = Neighbours_.CreateXlsxWriter(Manager_, FormulaHandler_);
  if (!writer) NotAvailable(".xlsx");
  for (const std::u16string& what : Legacy_->LeftOutOfXlsx())
    Errors_->Warning(u"The .xlsx save leaves out " + what, 2002);
  PrepareWrite();
  CalcDimensions();
  Manager_->BeforeSave();
  // Begin and End bracket the write. The catch block ends the save before rethrowing, so the
  // document does not stay in its .xlsx state when the writer fails.
  Legacy_->BeginXlsxSave();
  try {
    writer->Write(Stream);
  } catch (...) {
    Legacy_->EndXlsxSave();
    throw;
  }
  Legacy_->EndXlsxSave();
}

}  // namespace workbook
