/*
 * Ties the formula compiler and decoder to one document. Text goes to the encoder, which asks back
 * through the events set in the constructor: FindName answers for defined names, GetExternSheet
 * for sheet prefixes and names of other workbooks. Compiling can add to the external-reference
 * lists, since a reference into an unknown workbook appends its book, sheet and entry. Decoding
 * runs the other way: RefText turns an entry or name index back into text, in an .xls or an .xlsx
 * form. The free functions do the list lookups and the quoting of sheet names.
 */
#include "biff/formula_encoder/biff_formula_handler.h"

#include "biff/formulas/biff8_decoder.h"
#include "core/unicode.h"

namespace biff {

namespace {

bool SameText(std::u16string_view A, std::u16string_view B) { return core::ascii_iequals(A, B); }

// The plain file name of Path + File as the SUPBOOK decoder gives it.
std::u16string JoinPath(const std::u16string& Path, const std::u16string& File) {
  // A backslash is added where the path lacks one: "C:\dir" and "C:\dir\" with "b.xls" both give
  // "C:\dir\b.xls".
  if (Path.empty() || Path.back() == u'\\') return Path + File;
  return Path + u"\\" + File;
}

// The result is a position in SupBooks, the number an EXTERNSHEET entry holds in its SupBook
// field.
int FindBook(const TExternalNames& Names, const std::u16string& Path, const std::u16string& File) {
  const std::u16string Want = JoinPath(Path, File);
  for (std::size_t i = 0; i < Names.SupBooks.size(); ++i) {
    const TSupBook& B = *Names.SupBooks[i];
    // A nonzero marker means the own workbook or an add-in, which has no file name to compare.
    if (B.Marker != 0) continue;
    // GetFilename gives the decoded form, in which the stored 0x03 separator is a backslash again,
    // so both sides are plain paths.
    if (SameText(B.GetFilename(), Want)) return static_cast<int>(i);
  }
  return -1;
}

// The position found is the number that First and Last of an EXTERNSHEET entry hold for this book.
int FindBookSheet(const TSupBook& Book, const std::u16string& SheetName) {
  for (std::size_t i = 0; i < Book.Sheets.size(); ++i)
    if (SameText(Book.Sheets[i].Name, SheetName)) return static_cast<int>(i);
  return -1;
}

// Both ends must match: an entry for sheets 0 to 2 does not serve a reference to sheet 0 alone.
int FindEntry(const TExternalNames& Names, int Book, int First, int Last) {
  for (std::size_t i = 0; i < Names.ExtSheets.size(); ++i) {
    const TExtSheetEntry& E = Names.ExtSheets[i];
    if (E.SupBook == Book && E.First == First && E.Last == Last) return static_cast<int>(i);
  }
  return -1;
}

// Everything from 0x80 up counts as plain, so accented and non-Latin names need no quotes; a
// blank, dot, hyphen or apostrophe does.
bool IsPlainNameChar(char16_t C) {
  return (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z') || (C >= u'0' && C <= u'9') || C == u'_' || C >= 0x80;
}

// Letters followed by digits: a name that would read as a cell reference.
bool LooksLikeCell(const std::u16string& S) {
  std::size_t I = 0;
  while (I < S.size() && ((S[I] >= u'A' && S[I] <= u'Z') || (S[I] >= u'a' && S[I] <= u'z'))) ++I;
  // One to three letters with at least one digit behind them: "Q1" and "ABC2024" read as cells,
  // "Data1" (four letters) and "Jan" (no digit) do not.
  if (I == 0 || I > 3 || I == S.size()) return false;
  for (std::size_t J = I; J < S.size(); ++J)
    if (S[J] < u'0' || S[J] > u'9') return false;
  return true;
}

}  // namespace

void TInternalNames::Delete(int Index) {
  if (Index < 0 || Index >= Count()) throw Exception("Invalid name index");
  // Later names move down by one. Tokens compiled against the old positions are not rewritten
  // here.
  Names_.erase(Names_.begin() + Index);
}

int TInternalNames::IndexOfName(std::u16string_view Name) const {
  // Add accepts duplicates, so the first of several equal names answers.
  for (std::size_t i = 0; i < Names_.size(); ++i)
    if (SameText(Names_[i], Name)) return static_cast<int>(i);
  return -1;
}

// The reference points into the list and holds until the next Add, Delete or Clear.
const std::u16string& TInternalNames::GetName(int Index) const {
  if (Index < 0 || Index >= Count()) throw Exception("Invalid name index");
  return Names_[static_cast<std::size_t>(Index)];
}

// The outputs are written after all three lookups have succeeded; on false they keep what the
// caller put there.
bool FindExternSheet(const TExternalNames& Names, const std::u16string& Path, const std::u16string& File,
                     const std::u16string& SheetName, int& SheetIndex, int& ExtSheetIndex) {
  const int Book = FindBook(Names, Path, File);
  if (Book < 0) return false;
  const int Sheet = FindBookSheet(*Names.SupBooks[static_cast<std::size_t>(Book)], SheetName);
  if (Sheet < 0) return false;
  const int Entry = FindEntry(Names, Book, Sheet, Sheet);
  if (Entry < 0) return false;
  SheetIndex = Sheet;
  ExtSheetIndex = Entry;
  return true;
}

// Book, sheet and entry are each looked up before being appended, so a second call with the same
// arguments returns the same indexes and adds nothing.
void AddExternSheet(TExternalNames& Names, const std::u16string& Path, const std::u16string& File,
                    const std::u16string& SheetName, int& SheetIndex, int& ExtSheetIndex) {
  int Book = FindBook(Names, Path, File);
  if (Book < 0) {
    auto B = std::make_unique<TSupBook>();
    std::u16string Dir = Path;
    // The 0x03 separator decodes to a backslash by itself. "C:\dir\" and "b.xls" are stored as
    // "C:\dir", 0x03, "b.xls"; with the trailing backslash kept, the name would decode with two
    // and FindBook would miss it the next time.
    if (!Dir.empty() && Dir.back() == u'\\') Dir.pop_back();
    // A path and its file name are joined by the 0x03 separator; a bare file name stands alone.
    B->EncodedName = Dir.empty() ? File : Dir + u'\x03' + File;
    Names.SupBooks.push_back(std::move(B));
    Book = static_cast<int>(Names.SupBooks.size()) - 1;
  }
  TSupBook& B = *Names.SupBooks[static_cast<std::size_t>(Book)];
  int Sheet = FindBookSheet(B, SheetName);
  if (Sheet < 0) {
    // The sheet count is a 16-bit field of the record, so 0xFFFF sheets is the limit.
    if (B.Sheets.size() >= 0xFFFF) throw Exception("Too many external sheets");
    B.Sheets.push_back({SheetName, {}});
    // SheetCount must equal the list's size: the record's reader takes that many sheet names after
    // the file name.
    B.SheetCount = static_cast<std::uint16_t>(B.Sheets.size());
    Sheet = static_cast<int>(B.Sheets.size()) - 1;
  }
  int Entry = FindEntry(Names, Book, Sheet, Sheet);
  if (Entry < 0) {
    Names.ExtSheets.push_back({Book, static_cast<std::uint16_t>(Sheet), static_cast<std::uint16_t>(Sheet)});
    Entry = static_cast<int>(Names.ExtSheets.size()) - 1;
  }
  SheetIndex = Sheet;
  ExtSheetIndex = Entry;
}

// Unlike AddExternSheet this appends nothing: the name must already be in the book's list.
bool FindExternName(const TExternalNames& Names, const std::u16string& Path, const std::u16string& File,
                    const std::u16string& Name, int& NameIndex, int& ExtSheetIndex) {
  const int Book = FindBook(Names, Path, File);
  if (Book < 0) return false;
  const TSupBook& B = *Names.SupBooks[static_cast<std::size_t>(Book)];
  int Found = -1;
  for (std::size_t i = 0; i < B.Names.size() && Found < 0; ++i)
    if (SameText(B.Names[i]->Name, Name)) Found = static_cast<int>(i);
  if (Found < 0) return false;
  // A name is addressed through its book, so the first entry of that book will do, whatever sheets
  // it covers.
  for (std::size_t i = 0; i < Names.ExtSheets.size(); ++i) {
    if (Names.ExtSheets[i].SupBook == Book) {
      NameIndex = Found;
      ExtSheetIndex = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

std::u16string SheetNameText(const std::u16string& Name) {
  // A name that would read as a number, a cell or a Boolean is quoted even when its characters are
  // plain: "2024", "Q1" and "True" become '2024', 'Q1' and 'True'. An empty name gives two quotes.
  bool Plain = !Name.empty() && !(Name[0] >= u'0' && Name[0] <= u'9') && !LooksLikeCell(Name) &&
               !SameText(Name, u"TRUE") && !SameText(Name, u"FALSE");
  for (char16_t C : Name)
    if (!IsPlainNameChar(C)) Plain = false;
  if (Plain) return Name;
  std::u16string R = u"'";
  for (char16_t C : Name) {
    R += C;
    if (C == u'\'') R += u'\'';
  }
  return R + u"'";
}

std::u16string SheetRangeText(const std::u16string& Book, const std::u16string& First, const std::u16string& Last) {
  const std::u16string text = First == Last ? First : First + u":" + Last;
  // SheetNameText returning its input unchanged is the test for needing no quotes. Book is not
  // tested, so "[1]" alone asks for none. With "[1]", "Jan" and "My Feb" one name needs them and
  // the whole becomes '[1]Jan:My Feb'.
  if (SheetNameText(First) == First && SheetNameText(Last) == Last) return Book + text;
  std::u16string R = u"'" + Book;
  for (char16_t C : text) {
    R += C;
    if (C == u'\'') R += u'\'';
  }
  return R + u"'";
}

// Lists passed in stay the caller's and must outlive the handler; for a null one the handler makes
// its own. The other methods go through External_ and Names_ and need not know which it is.
TFormulaHandler::TFormulaHandler(TExternalNames* External, TInternalNames* Names) {
  if (External == nullptr) {
    OwnExternal_ = std::make_unique<TExternalNames>();
    External = OwnExternal_.get();
  }
  if (Names == nullptr) {
    OwnNames_ = std::make_unique<TInternalNames>();
    Names = OwnNames_.get();
  }
  External_ = External;
  Names_ = Names;
  // The events capture this, so they are tied to this object's address; a copy would keep calling
  // the first handler.
  Encoder_.OnName = [this](const std::u16string& Name, int& Index) { FindName(Name, Index); };
  Encoder_.OnExternSheet = [this](const std::u16string& Workbook, const std::u16string& Path,
                                  const std::u16string& SheetName, const std::u16string& Ref, bool IsReference,
                                  int& ExtSheetIndex, int& SheetIndex) {
    // The encoder passes the workbook before the path, GetExternSheet takes the path first. Both
    // are strings, so the compiler would not notice a mix-up.
    GetExternSheet(Path, Workbook, SheetName, Ref, IsReference, ExtSheetIndex, SheetIndex);
  };
  Encoder_.OnAddInFunction = [this](const std::u16string& Name, int& ExtSheetIndex, int& NameIndex) {
    External_->AddInFunction(Name, ExtSheetIndex, NameIndex);
  };
  // The handler's own event is looked up at the time of the call, so the document may set it after
  // construction. 0 means no name to give.
  Encoder_.OnFunctionName = [this](const std::u16string& Name) { return OnFunctionName ? OnFunctionName(Name) : 0; };
}

// Lists that belong to the document are emptied as well, not just the handler's own.
void TFormulaHandler::Clear() {
  External_->Clear();
  Names_->Clear();
}

int TFormulaHandler::EncodeFormula(std::u16string_view Text, std::uint8_t ArgClass, int MaxLen, std::uint8_t* Buffer,
                                   int SheetIndex, std::vector<std::uint8_t>* Extra) {
  // The encoder's name question carries no sheet, so the formula's sheet is put here before Encode
  // runs and FindName reads it.
  NameSheet_ = SheetIndex;
  return Encoder_.Encode(Text, ArgClass, 1, MaxLen, Buffer, Extra);
}

std::vector<std::uint8_t> TFormulaHandler::EncodeFormula(std::u16string_view Text, std::uint8_t ArgClass, int MaxLen,
                                                         int SheetIndex, std::vector<std::uint8_t>* Extra) {
  NameSheet_ = SheetIndex;
  return Encoder_.Encode(Text, ArgClass, MaxLen, Extra);
}

// The list separator is fixed to a comma here, whatever ListSeparator the encoder has been given.
void TFormulaHandler::DecodeFormula(const std::uint8_t* Ptgs, int Len, std::u16string& Text) {
  const TDecodeRefEvent OnRef = [this](std::uint8_t Kind, int Index, std::u16string& T, int A, int B, int NameIndex) {
    RefText(Kind, Index, T, A, B, NameIndex);
  };
  DecodeFormulaBIFF(Ptgs, Len, -1, Text, u',', OnRef, -1, -1);
}

// The entries are renumbered in place, so the EXTERNSHEET indexes inside compiled formulas stay
// valid.
void TFormulaHandler::SheetInserted(int Index) { External_->SheetInserted(Index); }

void TFormulaHandler::SheetDeleted(int Index) { External_->SheetDeleted(Index); }

void TFormulaHandler::SheetMoved(int From, int To) { External_->SheetMoved(From, To); }

// With OnFindName set its answer is final: a -1 from it does not fall back to the handler's list.
void TFormulaHandler::FindName(const std::u16string& Name, int& Index) const {
  Index = OnFindName ? OnFindName(Name, NameSheet_) : Names_->IndexOfName(Name);
}

void TFormulaHandler::GetExternSheet(const std::u16string& Path, const std::u16string& Workbook,
                                     const std::u16string& SheetName, const std::u16string& RefOrName, bool IsReference,
                                     int& ExtSheetIndex, int& SheetIndex) {
  // No path and no workbook means a sheet of this document. IsReference plays no part here, so
  // "Defines!Total" gets its entry as "Defines!A1" does.
  if (Path.empty() && Workbook.empty()) {
    int S = -1, N = 0;
    // When the sheet is unknown, or no event is set, both outputs stay as the encoder set them.
    if (OnSheetIndex) OnSheetIndex(SheetName, S, N);
    if (S >= 0) {
      ExtSheetIndex = External_->GetInternalSheetRef(S, N);
      SheetIndex = S;
    }
    return;
  }
  if (IsReference) {
    // A sheet that already has its entry is taken as it is; the character check below is for what
    // would be added.
    if (FindExternSheet(*External_, Path, Workbook, SheetName, SheetIndex, ExtSheetIndex)) return;
    // Characters below a space mark the parts of a stored workbook name (a volume, separators, a
    // URL): a name typed with one would decode as another workbook, or as none.
    for (const std::u16string* Part : {&Path, &Workbook})
      for (char16_t C : *Part)
        if (C < 0x20) throw Exception("A workbook name holds a control character");
    AddExternSheet(*External_, Path, Workbook, SheetName, SheetIndex, ExtSheetIndex);
    return;
  }
  // For a name, SheetIndex receives the 0-based index of the external name, not a sheet. A name
  // not found leaves both outputs unchanged and adds nothing.
  FindExternName(*External_, Path, Workbook, RefOrName, SheetIndex, ExtSheetIndex);
}

// Index is used without a range check: both callers first test XlsxLinkOf(Index) > 0, which gives
// 0 outside the entry list.
void TFormulaHandler::XlsxLinkText(int Index, int NameIndex, std::u16string& Text) const {
  const TExtSheetEntry& e = External_->ExtSheets[static_cast<std::size_t>(Index)];
  const TSupBook& Book = *External_->SupBooks[static_cast<std::size_t>(e.SupBook)];
  const std::u16string Number = u"[" + core::u16(std::to_string(External_->XlsxLinkOf(Index))) + u"]";
  // A negative NameIndex asks for the sheet prefix; names count from 1, so 0 raises.
  if (NameIndex >= 0) {
    if (NameIndex < 1 || NameIndex > static_cast<int>(Book.Names.size()))
      throw Exception("Invalid external name index");
    const TExtName& n = *Book.Names[static_cast<std::size_t>(NameIndex - 1)];
    // A name local to a sheet of that book is named with its sheet ("[1]Prices!Rate"): the link
    // part may hold names of the same text for the book and for each sheet.
    if (n.Kind() == 0 && n.Sheet >= 1 && n.Sheet <= Book.Sheets.size()) {
      // The name's Sheet counts from 1, with 0 for the whole book: Sheet 1 is Sheets[0].
      const std::u16string& sheet = Book.Sheets[n.Sheet - 1u].Name;
      Text = SheetRangeText(Number, sheet, sheet) + u"!" + n.Name;
      return;
    }
    Text = Number + u"!" + n.Name;
    return;
  }
  // A sheet number outside the book's list, such as 0xFFFF, reads as "#REF". As "#" is not plain,
  // link 1 then gives '[1]#REF'! with the quotes.
  const auto Sheet = [&](int I) {
    return I >= 0 && I < static_cast<int>(Book.Sheets.size()) ? Book.Sheets[static_cast<std::size_t>(I)].Name
                                                              : std::u16string(u"#REF");
  };
  Text = SheetRangeText(Number, Sheet(e.First), Sheet(e.Last)) + u"!";
}

void TFormulaHandler::RefText(std::uint8_t Kind, int Index, std::u16string& Text, int A, int B, int NameIndex) {
  if (Kind == 2) {
    // A deleted reference is "#REF!" in an .xlsx file: LibreOffice reads "Sheet1!#REF!" as a name
    // it does not know, and the sheet says nothing about an error. One into another workbook keeps
    // the link and its sheet ("[1]Sheet2!#REF!", as .xlsx files write it): alone, the save would
    // lose which workbook the name or formula stood in.
    if (A == 1 && External_->XlsxSave) {
      if (External_->GetInternalSheetIndex(Index) < 0 && External_->XlsxLinkOf(Index) > 0)
        XlsxLinkText(Index, -1, Text);
      else Text = kDeletedSheetPrefix;
      return;
    }
    // The entry's first sheet for the own workbook, a special value from 0xFFFE up, or -1 for
    // another book, an add-in or a bad index.
    const int F = External_->GetInternalSheetIndex(Index);
    if (F == 0xFFFF) {
      Text = kDeletedSheetPrefix;
    } else if (F == 0xFFFE) {
      Text = OnNameText ? OnNameText(NameIndex - 1) : Names_->GetName(NameIndex - 1);
      // Through this entry a formula calls a name of another sheet as well ("Defines!Total" on
      // sheet Uses): without its sheet the text would look for the name on the formula's own.
      const int local = OnNameSheet ? OnNameSheet(NameIndex - 1) : -1;
      std::u16string sheet;
      if (local >= 0 && OnSheetName) OnSheetName(0, local, sheet, -1, -1);
      if (!sheet.empty()) Text = SheetRangeText(u"", sheet, sheet) + u"!" + Text;
    } else if (F < 0) {
      if (External_->XlsxLinkOf(Index) > 0) XlsxLinkText(Index, NameIndex, Text);
      else External_->GetExternRefText(Index, NameIndex, Text);
      // A DDE or OLE link's item becomes no link part of an .xlsx save, and its text ("MTX|DATA!item")
      // is no formula any reader of the package takes: the save keeps the cell's value and names it.
      if (External_->XlsxSave && NameIndex >= 1 && External_->XlsxLinkOf(Index) == 0) {
        // The indexes need no check here: with no link number the text came from GetExternRefText,
        // which raises on a bad entry, book or name index. It also runs first because the message
        // quotes its text.
        const TSupBook& book =
            *External_
                 ->SupBooks[static_cast<std::size_t>(External_->ExtSheets[static_cast<std::size_t>(Index)].SupBook)];
        const int kind = book.Names[static_cast<std::size_t>(NameIndex - 1)]->Kind();
        if (kind != 0 && book.Marker != TSupBook::MarkerAddIn)
          throw Exception(std::string(kind == 1 ? "a call of the DDE link \"" : "a call of the OLE link \"") +
                          core::utf16_to_utf8(Text) + "\", which an .xlsx save does not keep");
      }
    } else {
      // A 3-D reference over several sheets keeps its last sheet.
      int First = 0, Last = 0;
      External_->GetExtSheetTabs(Index, First, Last);
      std::u16string Name, LastName;
      if (OnSheetName) OnSheetName(0, F, Name, -1, -1);
      // LastName stays empty for a single sheet, and Name then stands for both ends: tabs 0 to 2
      // give "Jan:Mar!", tab 0 alone "Jan!".
      if (Last != First && OnSheetName) OnSheetName(0, Last, LastName, -1, -1);
      Text = SheetRangeText(u"", Name, LastName.empty() ? Name : LastName) + u"!";
    }
  } else if (Kind == 4) {
    if (OnSheetName) OnSheetName(0, Index, Text, A, B);
  } else {
    // Tokens count names from 1, the name lists from 0.
    Text = OnNameText ? OnNameText(NameIndex - 1) : Names_->GetName(NameIndex - 1);
  }
}

}  // namespace biff
