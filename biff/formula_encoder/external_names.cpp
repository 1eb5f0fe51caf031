/*
 * Holds the tables through which formulas reach sheets and names: the books (own workbook, other
 * files, add-ins, DDE or OLE links) and the entries that pair a book with a first and last sheet.
 * When loading, names and cached cells go to the book added last, so records must arrive in stream
 * order; WriteToStream puts them out in that order. Formulas keep positions in the entry list, so
 * the methods here append entries or renumber their sheets in place and take none out. The
 * remaining methods turn an entry or name index into text, or find or make the entry a formula
 * needs.
 */
#include "biff/formula_encoder/external_names.h"

#include <utility>

#include "biff/biff_error.h"
#include "biff/stream/body_reader.h"
#include "biff/stream/xls_stream.h"

namespace biff {

namespace {

// Walks an encoded file name (see TSupBook); Bracketed selects the form used in formula text.
std::u16string DecodeFileName(const TSupBook& Book, bool Bracketed) {
  const std::u16string& s = Book.EncodedName;
  std::size_t i = 0;
  // In a text of two or more characters a first one of 0 to 2 marks an encoded name and is
  // skipped. Other texts are walked from their first character.
  if (s.size() >= 2 && s[0] <= 2) i = 1;
  // A DDE or OLE link names its server and topic ("app|topic!item"). A file whose sheet list is
  // empty (none cached) is still a file, bracketed as any other.
  const bool dde = Book.IsDdeOrOle();
  // The last 0x02/0x03 separator comes before the file name.
  std::size_t last_sep = std::u16string::npos;
  // Found in advance because the walk must know, on reaching a separator, whether the file name
  // follows: "dir", 0x03, "b.xls" becomes "dir\[b.xls]" in the bracketed form.
  for (std::size_t j = i; j < s.size(); ++j)
    if (s[j] == 2 || s[j] == 3) last_sep = j;
  std::u16string out;
  bool opened = false;
  for (; i < s.size(); ++i) {
    const char16_t c = s[i];
    // 0x01 takes the next character as a volume: "C" gives "C:\", "@" the two backslashes of a
    // network path. At the end of the text it is dropped.
    if (c == 1) {
      if (i + 1 < s.size()) {
        ++i;
        if (s[i] == u'@') out += u"\\\\";
        else {
          out += s[i];
          out += u":\\";
        }
      }
    } else if (c == 2 || c == 3) {
      // The plain form uses a backslash even for a DDE link, as names are compared in that form.
      if (!Bracketed) out += u'\\';
      else if (dde) out += u'|';
      else if (i == last_sep) {
        out += u"\\[";
        opened = true;
      } else out += u'\\';
    } else if (c == 4) {
      out += u"..\\";
    } else if (c == 5) {
      // A URL follows, its length in the next character: the length is no part of the name.
      ++i;
    } else if (c >= 6 && c <= 8) {
      // dropped
    } else {
      out += c;
    }
  }
  // A link ends in "!" so that its item can follow directly. A file name without a separator never
  // opened a bracket and is wrapped whole: "b.xls" gives "[b.xls]".
  if (Bracketed) {
    if (dde) out += u'!';
    else if (opened) out += u']';
    else out = u"[" + out + u"]";
  }
  return out;
}

// 16-bit count, option byte, characters.
int ReadString16(const TRecordBody& B, int Offset, std::u16string& Text) {
  // The result is the offset behind the string, which lets AddSupBook read the sheet names one
  // after another.
  const int count = B.U16(Offset);
  return B.Unicode(Offset + 2, count, Text);
}

}  // namespace

bool TSupBook::IsDdeOrOle() const {
  // A name with the encoding mark is a file even without sheets. A path stored without the mark,
  // as AddExternSheet makes it, also holds 0x03 and is told from a link by its sheet list.
  const bool encoded = EncodedName.size() >= 2 && EncodedName[0] <= 2;
  return Marker == 0 && Sheets.empty() && !encoded && EncodedName.find(u'\x03') != std::u16string::npos;
}

// True for another book whose decoded name is empty or has nothing but control characters;
// GetExternRefText refuses such a book instead of printing empty brackets.
bool TSupBook::NamesNoFile() const {
  if (Marker != 0) return false;
  for (char16_t c : GetFilename())
    if (c >= 0x20) return false;
  return true;
}

// The plain form serves comparison with a typed path, the bracketed one below serves formula text.
std::u16string TSupBook::GetFilename() const { return DecodeFileName(*this, false); }
std::u16string TSupBook::GetFilenameA() const { return DecodeFileName(*this, true); }

void TExternalNames::AddSupBook(const std::uint8_t* Body, int Len) {
  TRecordBody b(Body, Len);
  auto book = std::make_unique<TSupBook>();
  book->SheetCount = b.U16(0);
  // This word is either a marker or the character count of the file name, so the markers have to
  // be tested before it is used as a length.
  const std::uint16_t w = b.U16(2);
  if (w == TSupBook::MarkerSelf || w == TSupBook::MarkerAddIn) {
    book->Marker = w;
  } else {
    int pos = b.Unicode(4, w, book->EncodedName);
    // Each name starts where the one before it ended, so they must be read in order, exactly
    // SheetCount of them.
    for (int i = 0; i < book->SheetCount; ++i) {
      TSupBookSheet sheet;
      pos = ReadString16(b, pos, sheet.Name);
      book->Sheets.push_back(std::move(sheet));
    }
  }
  // The book joins the list once it is complete. From then on it is the one that AddExternName,
  // AddCachedSheet and AddCRN fill.
  SupBooks.push_back(std::move(book));
}

void TExternalNames::AddExternName(const std::uint8_t* Body, int Len) {
  TRecordBody b(Body, Len);
  if (SupBooks.empty()) throw Exception("EXTERNNAME without SUPBOOK");
  const std::uint16_t opt = b.U16(0);
  std::unique_ptr<TExtName> name;
  TExtNameName* plain = nullptr;
  // The whole option word decides: exactly 0 or 1 is a plain name, otherwise bit 0x0010 makes it
  // OLE, and what is left is DDE. So 0x0002 is DDE and 0x0012 is OLE.
  if (opt == 0 || opt == 1) {
    auto n = std::make_unique<TExtNameName>();
    plain = n.get();
    name = std::move(n);
  } else if (opt & 0x0010) {
    name = std::make_unique<TExtNameOLE>();
  } else {
    name = std::make_unique<TExtNameDDE>();
  }
  name->Options = opt;
  // The four bytes at offset 2 are a storage id for OLE; for the others they are a sheet number
  // and two bytes that are skipped. Either way the name's length stands at offset 6.
  if (name->Kind() == 2) static_cast<TExtNameOLE&>(*name).StorageId = b.U32(2);
  else name->Sheet = b.U16(2);
  int pos = b.Unicode(7, b.U8(6), name->Name);
  // The definition is optional: a record that ends after the name leaves it empty. For DDE and OLE
  // names plain is null and the rest of the record is not read.
  if (plain && b.Has(pos, 2)) {
    const int cce = b.U16(pos);
    const std::uint8_t* d = b.At(pos + 2, cce);
    plain->Definition.assign(d, d + cce);
  }
  SupBooks.back()->Names.push_back(std::move(name));
}

void TExternalNames::ReadExternSheet(const std::uint8_t* Body, int Len) {
  TRecordBody b(Body, Len);
  const int count = b.U16(0);
  // The whole table is asked for before the first entry is added: 3 entries need 18 bytes behind
  // the count.
  b.Need(2, count * 6);
  for (int i = 0; i < count; ++i) {
    TExtSheetEntry e;
    e.SupBook = b.U16(2 + i * 6);
    e.First = b.U16(4 + i * 6);
    e.Last = b.U16(6 + i * 6);
    // Entries are appended to those already there, so the indexes of a second record go on from
    // the first.
    ExtSheets.push_back(e);
  }
}

// An index outside the book is ignored here, while AddCRN raises for it. The mark makes
// WriteToStream write the sheet's record even when it has no cached rows.
void TExternalNames::AddCachedSheet(int SheetIndex) {
  if (SupBooks.empty()) return;
  TSupBook& book = *SupBooks.back();
  if (SheetIndex >= 0 && SheetIndex < static_cast<int>(book.Sheets.size()))
    book.Sheets[static_cast<std::size_t>(SheetIndex)].Cached = true;
}

void TExternalNames::AddCRN(int SheetIndex, const std::uint8_t* Body, int Len) {
  TRecordBody b(Body, Len);
  if (SupBooks.empty()) throw Exception("No SUPBOOK for CRN");
  TSupBook& book = *SupBooks.back();
  if (SheetIndex < 0 || SheetIndex >= static_cast<int>(book.Sheets.size()))
    throw Exception("Invalid SUPBOOK Sheet Index");
  TCRNItem item;
  // The last column comes before the first in the record; WriteToStream writes them in the same
  // order.
  item.Col2 = b.U8(0);
  item.Col1 = b.U8(1);
  item.Row = b.U16(2);
  // The values stay raw bytes and go back to the file as they came.
  item.Values.assign(Body + 4, Body + Len);
  book.Sheets[static_cast<std::size_t>(SheetIndex)].CRNs.push_back(std::move(item));
}

// Returns the entry for sheets First to Last of the own workbook, adding it, and the own book too,
// where they are lacking. SheetCount matters just when that book has to be made.
int TExternalNames::GetInternalSheetRange(int First, int Last, int SheetCount) {
  int self = -1;
  for (std::size_t i = 0; i < ExtSheets.size(); ++i) {
    const TExtSheetEntry& e = ExtSheets[i];
    if (e.SupBook < 0 || e.SupBook >= static_cast<int>(SupBooks.size()) || !SupBooks[e.SupBook]->IsSelf()) continue;
    // Remembered on the way, so that a new entry uses the book the existing ones point to.
    self = e.SupBook;
    if (e.First == First && e.Last == Last) return static_cast<int>(i);
  }
  // Runs just when no entry led to the own book; it may still be in the list without one.
  for (std::size_t i = 0; self < 0 && i < SupBooks.size(); ++i)
    if (SupBooks[i]->IsSelf()) self = static_cast<int>(i);
  if (self < 0) {
    auto book = std::make_unique<TSupBook>();
    book->SheetCount = static_cast<std::uint16_t>(SheetCount);
    book->Marker = TSupBook::MarkerSelf;
    SupBooks.push_back(std::move(book));
    self = static_cast<int>(SupBooks.size()) - 1;
  }
  ExtSheets.push_back({self, static_cast<std::uint16_t>(First), static_cast<std::uint16_t>(Last)});
  return static_cast<int>(ExtSheets.size()) - 1;
}

// True when the entry covers a single sheet. The numbers come out unfiltered, so they can be the
// special values 0xFFFE and 0xFFFF.
bool TExternalNames::GetExtSheetTabs(int Index, int& First, int& Last) const {
  if (Index < 0 || Index >= static_cast<int>(ExtSheets.size())) throw Exception("Invalid EXTERNSHEET index");
  First = ExtSheets[static_cast<std::size_t>(Index)].First;
  Last = ExtSheets[static_cast<std::size_t>(Index)].Last;
  return First == Last;
}

// XlsxLinks runs parallel to SupBooks. A book beyond its end has no link number, and 0 says so, as
// it does for a bad index.
int TExternalNames::XlsxLinkOf(int Index) const {
  if (Index < 0 || Index >= static_cast<int>(ExtSheets.size())) return 0;
  const int book = ExtSheets[static_cast<std::size_t>(Index)].SupBook;
  return book >= 0 && book < static_cast<int>(XlsxLinks.size()) ? XlsxLinks[static_cast<std::size_t>(book)] : 0;
}

// An empty text means that the pair does not name an add-in function; bad indexes give the same
// answer and do not raise.
std::u16string TExternalNames::AddInName(int Index, int NameIndex) const {
  if (Index < 0 || Index >= static_cast<int>(ExtSheets.size())) return {};
  const int book = ExtSheets[static_cast<std::size_t>(Index)].SupBook;
  if (book < 0 || book >= static_cast<int>(SupBooks.size())) return {};
  const TSupBook& b = *SupBooks[static_cast<std::size_t>(book)];
  if (b.Marker != TSupBook::MarkerAddIn || NameIndex < 1 || NameIndex > static_cast<int>(b.Names.size())) return {};
  return b.Names[static_cast<std::size_t>(NameIndex - 1)]->Name;
}

void TExternalNames::AddInFunction(const std::u16string& Name, int& ExtSheetIndex, int& NameIndex) {
  int book = -1;
  for (std::size_t i = 0; i < SupBooks.size() && book < 0; ++i)
    if (SupBooks[i]->Marker == TSupBook::MarkerAddIn) book = static_cast<int>(i);
  if (book < 0) {
    // A SUPBOOK body in little-endian order: sheet count 1, then the word 0x3A01, which AddSupBook
    // recognizes as the add-in marker. Going through it builds the book just as a loaded one.
    const std::uint8_t body[] = {1, 0, 0x01, 0x3A};
    AddSupBook(body, sizeof body);
    book = static_cast<int>(SupBooks.size()) - 1;
  }
  BookName(book, Name, ExtSheetIndex, NameIndex);
}

// Finds or adds the name in the book, then finds or adds an entry for that book, since a formula
// needs both numbers. A book index outside the list raises through at().
void TExternalNames::BookName(int Book, const std::u16string& Name, int& ExtSheetIndex, int& NameIndex) {
  TSupBook& b = *SupBooks.at(static_cast<std::size_t>(Book));
  NameIndex = -1;
  // The case must match here, unlike in FindExternName. NameIndex counts from 1, and -1 keeps the
  // search going.
  for (std::size_t i = 0; i < b.Names.size() && NameIndex < 0; ++i)
    if (b.Names[i]->Name == Name) NameIndex = static_cast<int>(i) + 1;
  if (NameIndex < 0) {
    auto n = std::make_unique<TExtNameName>();
    n->Name = Name;
    n->Definition = {0x1C, 0x17};  // #REF!: the name's value lies in the other workbook or add-in
    b.Names.push_back(std::move(n));
    NameIndex = static_cast<int>(b.Names.size());
  }
  ExtSheetIndex = -1;
  // The first entry of the book serves, whatever its sheets: the name is found through the book
  // alone.
  for (std::size_t i = 0; i < ExtSheets.size() && ExtSheetIndex < 0; ++i)
    if (ExtSheets[i].SupBook == Book) ExtSheetIndex = static_cast<int>(i);
  if (ExtSheetIndex < 0) {
    // 0xFFFE at both ends stands for the book itself, not one of its sheets.
    ExtSheets.push_back({Book, 0xFFFE, 0xFFFE});
    ExtSheetIndex = static_cast<int>(ExtSheets.size()) - 1;
  }
}

int TExternalNames::GetInternalSheetIndex(int Index) const {
  if (Index < 0 || Index >= static_cast<int>(ExtSheets.size())) return -1;
  const TExtSheetEntry& e = ExtSheets[static_cast<std::size_t>(Index)];
  if (e.SupBook < 0 || e.SupBook >= static_cast<int>(SupBooks.size())) return -1;
  // For the own workbook the first sheet is returned as stored, so callers must test for 0xFFFF
  // (deleted) and 0xFFFE (the workbook) before using it as a sheet number.
  return SupBooks[static_cast<std::size_t>(e.SupBook)]->IsSelf() ? e.First : -1;
}

int TExternalNames::OtherBookOf(int Index) const {
  if (Index < 0 || Index >= static_cast<int>(ExtSheets.size())) return -1;
  const int book = ExtSheets[static_cast<std::size_t>(Index)].SupBook;
  if (book < 0 || book >= static_cast<int>(SupBooks.size())) return -1;
  // The own workbook and add-ins have a nonzero marker and give -1; files and DDE or OLE links
  // give their position in SupBooks.
  return SupBooks[static_cast<std::size_t>(book)]->Marker == 0 ? book : -1;
}

void TExternalNames::GetExternRefText(int Index, int NameIndex, std::u16string& Text) const {
  if (Index < 0 || Index >= static_cast<int>(ExtSheets.size())) throw Exception("Invalid EXTERNSHEET index");
  const TExtSheetEntry& e = ExtSheets[static_cast<std::size_t>(Index)];
  if (e.SupBook < 0 || e.SupBook >= static_cast<int>(SupBooks.size())) throw Exception("Invalid SUPBOOK index");
  const TSupBook& book = *SupBooks[static_cast<std::size_t>(e.SupBook)];
  // Tested before any text is built, since every form but the add-in's starts with the file name;
  // an add-in has a marker and passes.
  if (book.NamesNoFile()) throw Exception("Linked workbook without a file name");
  const std::u16string file = book.GetFilenameA();
  // The book and sheet before "!" inside quotes, an apostrophe (as of a path "Mike's Files") doubled.
  const auto quoted = [](const std::u16string& Inner) {
    std::u16string q = u"'";
    for (char16_t c : Inner) {
      q += c;
      if (c == u'\'') q += c;
    }
    return q + u"'";
  };
  // An entry whose sheet is gone, or names none of the book's, reads as the sheet "#REF", as an .xlsx
  // save writes it: without a sheet the text would name the book alone.
  const auto sheet = [&](std::uint16_t I) {
    return I < book.Sheets.size() ? book.Sheets[I].Name : std::u16string(u"#REF");
  };
  if (NameIndex < 0) {
    // A 3-D reference over several sheets of that book names the last as well.
    const std::u16string sheets = e.Last == e.First ? sheet(e.First) : sheet(e.First) + u":" + sheet(e.Last);
    // The sheet form is quoted in every case, as in 'C:\dir\[b.xls]Jan:Mar'!, while the name form
    // below is quoted only where a character asks for it.
    Text = quoted(file + sheets) + u"!";
  } else {
    if (NameIndex < 1 || NameIndex > static_cast<int>(book.Names.size()))
      throw Exception("Invalid external name index");
    const TExtName& n = *book.Names[static_cast<std::size_t>(NameIndex - 1)];
    if (book.Marker == TSupBook::MarkerAddIn) {
      // An add-in's function is called by its name alone: the add-in has no file name to give.
      Text = n.Name;
    } else if (book.IsDdeOrOle()) {
      Text = file + n.Name;  // "app|topic!item"
    } else {
      // A name of the other book follows its book and "!" ("[b.xls]!Rate"), one of a sheet of it that
      // sheet ("[b.xls]Prices!Rate"), as the .xlsx reader and the formula language hold them, quoted
      // where a path or blank asks: without the "!" the text reads as no name of any book.
      std::u16string before = file;
      if (n.Kind() == 0 && n.Sheet >= 1 && n.Sheet <= book.Sheets.size()) before += book.Sheets[n.Sheet - 1u].Name;
      // "[b.xls]Prices" stays bare; the colon, backslash or blank in "C:\My Files\[b.xls]" brings
      // the quotes.
      bool plain = true;
      for (char16_t c : before)
        plain = plain && ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
                          c == u'_' || c == u'.' || c == u'[' || c == u']' || c >= 0x80);
      Text = (plain ? before : quoted(before)) + u"!" + n.Name;
    }
  }
}

namespace {

// Collects a record body, low byte first: u16(0x01AE) adds AE and then 01.
struct TBody {
  core::Bytes d;
  void u8(int v) { d.push_back(static_cast<std::uint8_t>(v)); }
  void u16(int v) {
    u8(v & 0xFF);
    u8((v >> 8) & 0xFF);
  }
  void u32(std::uint32_t v) {
    u16(static_cast<int>(v & 0xFFFF));
    u16(static_cast<int>(v >> 16));
  }
  // Option byte and characters: 8-bit when every character fits, else UTF-16.
  void chars(const std::u16string& s) {
    // One character above 0xFF makes the whole text two bytes per character. The length the caller
    // writes in front counts characters, so it is the same in both forms.
    bool wide = false;
    for (char16_t c : s) wide = wide || c > 0xFF;
    u8(wide ? 1 : 0);
    for (char16_t c : s) wide ? u16(c) : u8(c);
  }
};

}  // namespace

// Each book is followed by its names and then its cached rows, because the reading methods attach
// those to the last book added. The entries come after all books and refer to them by position.
void TExternalNames::WriteToStream(TXLSStream& Stream) const {
  for (const auto& book : SupBooks) {
    TBody b;
    b.u16(book->SheetCount);
    if (book->Marker != 0) {
      b.u16(book->Marker);
    } else {
      b.u16(static_cast<int>(book->EncodedName.size()));
      b.chars(book->EncodedName);
      for (const TSupBookSheet& sheet : book->Sheets) {
        b.u16(static_cast<int>(sheet.Name.size()));
        b.chars(sheet.Name);
      }
    }
    Stream.WriteRecord(0x01AE, b.d.data(), static_cast<int>(b.d.size()));
    for (const auto& name : book->Names) {
      TBody n;
      n.u16(name->Options);
      if (name->Kind() == 2) {
        n.u32(static_cast<const TExtNameOLE&>(*name).StorageId);
      } else {
        n.u16(name->Sheet);
        // Two zero bytes fill the place up to offset 6, where AddExternName expects the name's
        // length.
        n.u16(0);
      }
      n.u8(static_cast<int>(name->Name.size()));
      n.chars(name->Name);
      // A plain name gets its definition's length even when that is 0; the other kinds end after
      // the name.
      if (name->Kind() == 0) {
        const auto& def = static_cast<const TExtNameName&>(*name).Definition;
        n.u16(static_cast<int>(def.size()));
        n.d.insert(n.d.end(), def.begin(), def.end());
      }
      Stream.WriteRecord(0x0023, n.d.data(), static_cast<int>(n.d.size()));
    }
    for (std::size_t i = 0; i < book->Sheets.size(); ++i) {
      const auto& crns = book->Sheets[i].CRNs;
      // A sheet without cached rows gets no record unless it was marked as cached on loading.
      if (crns.empty() && !book->Sheets[i].Cached) continue;
      TBody x;
      x.u16(static_cast<int>(crns.size()));
      x.u16(static_cast<int>(i));
      Stream.WriteRecord(0x0059, x.d.data(), static_cast<int>(x.d.size()));
      for (const TCRNItem& c : crns) {
        TBody r;
        r.u8(c.Col2);
        r.u8(c.Col1);
        r.u16(c.Row);
        r.d.insert(r.d.end(), c.Values.begin(), c.Values.end());
        Stream.WriteRecord(0x005A, r.d.data(), static_cast<int>(r.d.size()));
      }
    }
  }
  // Without entries there is no record at all, not one with a count of 0.
  if (ExtSheets.empty()) return;
  TBody e;
  e.u16(static_cast<int>(ExtSheets.size()));
  for (const TExtSheetEntry& x : ExtSheets) {
    e.u16(x.SupBook);
    e.u16(x.First);
    e.u16(x.Last);
  }
  Stream.WriteRecord(0x0017, e.d.data(), static_cast<int>(e.d.size()));
}

void TExternalNames::SheetInserted(int Sheet) {
  for (TExtSheetEntry& e : ExtSheets) {
    // Entries of other books count the sheets in that book's own list, which a change in this
    // document does not touch.
    if (e.SupBook < 0 || e.SupBook >= static_cast<int>(SupBooks.size()) || !SupBooks[e.SupBook]->IsSelf()) continue;
    if (e.First >= Sheet) {
      // Values from 0xF000 up are not sheet numbers and stay as they are. Inserting at 1 turns an
      // entry 2 to 4 into 3 to 5.
      if (e.First < 0xF000) ++e.First;
      if (e.Last >= Sheet && e.Last < 0xF000) ++e.Last;
    }
  }
}

void TExternalNames::SheetDeleted(int Sheet) {
  for (TExtSheetEntry& e : ExtSheets) {
    if (e.SupBook < 0 || e.SupBook >= static_cast<int>(SupBooks.size()) || !SupBooks[e.SupBook]->IsSelf()) continue;
    // 0xFFFF (a sheet gone) and 0xFFFE (the workbook itself, for its names) name no sheet to move.
    if (e.First >= Sheet) {
      // The entry of a deleted sheet stays in the list with 0xFFFF, so the other entries keep
      // their positions. Deleting sheet 1 turns the entry 2 to 2 into 1 to 1.
      if (e.First == Sheet) e.First = 0xFFFF;
      else if (e.First < 0xF000) --e.First;
      if (e.Last == Sheet) e.Last = 0xFFFF;
      else if (e.Last > Sheet && e.Last < 0xF000) --e.Last;
    }
  }
}

void TExternalNames::SheetMoved(int From, int To) {
  if (From == To) return;
  // The sheets between the two places close up by one. Moving 1 to 3 sends 1 to 3, 2 to 1 and 3 to
  // 2; moving 3 to 1 sends 3 to 1, 1 to 2 and 2 to 3. Sheets outside that stretch keep their
  // number.
  auto moved = [&](int Sheet) {
    if (Sheet >= 0xF000) return Sheet;
    if (Sheet == From) return To;
    if (From < To && Sheet > From && Sheet <= To) return Sheet - 1;
    if (To < From && Sheet >= To && Sheet < From) return Sheet + 1;
    return Sheet;
  };
  for (TExtSheetEntry& e : ExtSheets) {
    if (e.SupBook < 0 || e.SupBook >= static_cast<int>(SupBooks.size()) || !SupBooks[e.SupBook]->IsSelf()) continue;
    int first = moved(e.First), last = moved(e.Last);
    // A move can carry the first sheet past the last. With 1 moved to 3, the range 1 to 2 becomes
    // 3 and 1 and is stored as 1 to 3.
    if (first > last && last < 0xF000) std::swap(first, last);
    e.First = static_cast<std::uint16_t>(first);
    e.Last = static_cast<std::uint16_t>(last);
  }
}

void TExternalNames::SetInternalTabCount(int Count) {
  // The own book is reached through the entries that point to it, so the same count may be set
  // more than once. WriteToStream puts it in the first word of the book's record.
  for (const TExtSheetEntry& e : ExtSheets)
    if (e.SupBook >= 0 && e.SupBook < static_cast<int>(SupBooks.size()) && SupBooks[e.SupBook]->IsSelf())
      SupBooks[e.SupBook]->SheetCount = static_cast<std::uint16_t>(Count);
}

}  // namespace biff
