/*
 * Implements hyperlinks, defined names, cell notes, the active cell and the paper size over the
 * records of the data model. A link's text is sorted into a kind by a chain of tests, the formula
 * compiler being asked only when the plainer tests fail. Names turn definitions into tokens and
 * tokens back into text through the formula handler of the list that owns them. The note list
 * keeps a wrapper beside each note it handles, so removals touch both lists, and font runs are
 * released before their note goes.
 */
#include "workbook/sheet_objects.h"

#include "core/unicode.h"
#include "workbook/cell_format_editor.h"
#include "workbook/cell_references.h"
#include "workbook/worksheet_api.h"

namespace workbook {

namespace {

bool IsHex(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// Folds ASCII letters only and keeps the length, so a position in the result is the same position
// in S.
std::u16string Lower(const std::u16string& S) {
  std::u16string r = S;
  for (char16_t& c : r)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return r;
}

bool StartsWith(const std::u16string& S, const std::u16string& Prefix) { return S.rfind(Prefix, 0) == 0; }

bool HasScheme(const std::u16string& S) {
  const std::u16string l = Lower(S);
  std::size_t i = 0;
  while (i < l.size() && l[i] >= u'a' && l[i] <= u'z') ++i;
  return i > 0 && l.compare(i, 3, u"://") == 0;
}

}  // namespace

std::u16string EncodeURL(const std::u16string& Address, bool KeepDelimiters) {
  static const char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out;
  for (std::size_t i = 0; i < Address.size(); ++i) {
    const char16_t c = Address[i];
    switch (c) {
      case u'#':
      case u'$':
      case u'&':
      case u'+':
      case u',':
      case u';':
      case u'=':
      case u'@':
      case u'[':
      case u']':
      case u'~':
        if (KeepDelimiters) {
          out += c;
          break;
        }
        [[fallthrough]];
      case u' ':
      case u'^':
      case u'`':
      case u'{':
      case u'}':
      case 127:
        out += u'%';
        // The characters that get here are all below 128, so two digits are enough: "#" is 0x23
        // and becomes "%23". Characters above 127 take the default case and stay unescaped.
        out += kHex[c >> 4];
        out += kHex[c & 15];
        break;
      case u'%':
        // An escape already present is not escaped twice: "a%20b" stays, while "50%" has no digits
        // after the sign and becomes "50%25".
        if (i + 2 < Address.size() && IsHex(Address[i + 1]) && IsHex(Address[i + 2])) out += u'%';
        else out += u"%25";
        break;
      default: out += c;
    }
  }
  return out;
}

bool TXLSHyperlink::NamesPlace(const std::u16string& Text) const {
  if (Text.find(u'!') != std::u16string::npos) return true;
  int c1, r1, c2, r2;
  // Areas are tried before single references; the coordinates are thrown away, as only the success
  // of the parse counts.
  if (AreaStrToColRow(Text, c1, r1, c2, r2) || RefStrToColRow(Text, c1, r1)) return true;
  // Without a manager, workbook or name list no defined name can match, so only references count
  // as places.
  if (!Manager_ || !Manager_->Workbook || !Manager_->Workbook->DefinedNames) return false;
  const TXc12DefinedNames& names = *Manager_->Workbook->DefinedNames;
  const std::u16string l = Lower(Text);
  for (int i = 0; i < names.Count(); ++i) {
    const TXc12DefinedName* n = names.GetItem(i);
    if (n && !n->Deleted && !n->Name.empty() && Lower(n->Name) == l) return true;
  }
  return false;
}

void TXLSHyperlink::Classify(const std::u16string& Text) {
  const std::u16string l = Lower(Text);
  if (HasScheme(Text) || StartsWith(l, u"www.")) {
    Kind = xhltURL;
    // Query and fragment delimiters are the link's own: escaping them would change its target.
    Address = EncodeURL(Text, true);
  } else if (StartsWith(Text, u"\\\\")) {
    Kind = xhltUNC;
    Address = u"file:///" + EncodeURL(Text);
  } else if (StartsWith(l, u"file:///") || (Text.size() >= 2 && ((l[0] >= u'a' && l[0] <= u'z') && Text[1] == u':'))) {
    Kind = xhltFile;
    if (!StartsWith(l, u"file:///")) Address = u"file:///" + EncodeURL(Text);
  } else if (StartsWith(l, u"mailto:")) {
    // Tested apart from the schemes above because "mailto:" has no "//" after it; the address is
    // kept without escaping.
    Kind = xhltURL;
    Address = Text;
  } else {
    // A reference into the workbook compiles as a formula; anything else is a file name. The
    // compile is quiet: a failure only decides the kind. A file beside the workbook ("report.xls")
    // compiles as a name too, so a text that compiles is a place only when it is a reference or
    // names one of the workbook's names.
    int len = 0;
    if (FormulaHandler_) {
      TXLSErrorManager* errors = Manager_ ? Manager_->Errors : nullptr;
      // The error manager is shared, so its silent state is remembered here and put back after the
      // try block, which a std::exception from the compiler does not leave.
      const bool wasSilent = errors ? errors->GetSilent() : false;
      if (errors) {
        errors->SetSilent(true);
        errors->SetLastError(0);
      }
      try {
        std::vector<std::uint8_t> tokens;
        len = FormulaHandler_->EncodeFormula(Text, tokens, -1);
        // A length without tokens counts as a failed compile.
        if (tokens.empty()) len = 0;
      } catch (const std::exception&) {
        len = 0;
      }
      if (errors) errors->SetSilent(wasSilent);
    }
    if (len > 0 && NamesPlace(Text)) {
      Kind = xhltWorkbook;
      // Location carries the "#" in front, Address the bare reference: "Sheet1!A1" gives
      // "#Sheet1!A1" and "Sheet1!A1".
      Location = u"#" + Text;
      Address = Text;
    } else {
      Kind = xhltFile;
      Address = EncodeURL(Text);
    }
  }
  Kind2 = Kind;
}

// ---------------------------------------------------------------------------------------------
// Names

void TXLSName::Compile() {
  IXLSFormulaHandler* handler = Owner_->FormulaHandler;
  if (!handler || Deleted) return;
  // One name that does not compile costs that name its byte code, not the workbook its other
  // names and sheets: the name keeps its text (or its stored tokens) and the user is told.
  auto reject = [&](const std::u16string& Why) {
    Compiled.clear();
    RefKind = nrkFormula;
    if (Owner_->Manager && Owner_->Manager->Errors) {
      const std::u16string text = Definition.empty() ? std::u16string() : u" = \"" + Definition + u"\"";
      Owner_->Manager->Errors->Warning(u"\"" + GetDisplayName() + u"\"" + text + u" (" + Why + u")", 4034);
    }
  };
  // Copied because reject clears Compiled, and the handler below must be able to restore tokens
  // that were there before the call.
  const std::vector<std::uint8_t> stored = Compiled;
  try {
    // Tokens already present are not compiled again; only the kind of reference is derived from
    // them.
    if (Compiled.empty()) {
      // The name of a macro or function stands for code, not a formula: without a definition it
      // has nothing to compile, and nothing is lost.
      if (Definition.empty() && (Xlm || Function || VbProcedure)) {
        RefKind = nrkFormula;
        return;
      }
      std::vector<std::uint8_t> tokens;
      int len = 0;
      if (!Definition.empty()) len = handler->EncodeDefinition(Definition, tokens, NamedUnknown);
      // The length must lie within the buffer: the resize below cuts off what follows the formula,
      // and a larger length would pad it with zero bytes.
      if (len <= 0 || len > static_cast<int>(tokens.size())) return reject(u"no formula");
      tokens.resize(static_cast<std::size_t>(len));
      Compiled = std::move(tokens);
    }
    int sheet = 0;
    TXLSCellArea area;
    RefKind = handler->PtgsToArea3D(Compiled.data(), static_cast<int>(Compiled.size()), sheet, area);
    if (RefKind == nrkCell || RefKind == nrkArea) {
      // Set for cells and areas only; for other kinds RefSheet and RefArea keep their former
      // values, so RefKind must be checked before they are read.
      RefSheet = sheet;
      RefArea = area;
    }
  } catch (const std::exception& e) {
    reject(core::utf8_to_utf16(e.what()));
    // Tokens read from a file stay as they were, to be written back as read; nothing runs them, so
    // the name refers to nothing, as a broken reference does.
    Compiled = stored;
    // Replaces the nrkFormula that reject has set. A name compiled from its text had no stored
    // tokens, so it stays a formula name with empty byte code.
    if (!stored.empty()) RefKind = nrkInvalid;
  }
}

void TXLSName::GetDefinition(std::u16string& Text) const {
  TXc12DataWorksheets* sheets = Owner_->Manager ? Owner_->Manager->Worksheets.get() : nullptr;
  // A sheet index outside the list makes a cell or area name read "#REF!" instead of reaching past
  // the list.
  const bool sheetKnown = sheets && RefSheet >= 0 && RefSheet < sheets->Count();
  switch (RefKind) {
    case nrkCell:
    case nrkArea:
      if (sheetKnown) {
        // Columns and rows can carry a flag in a high bit, for a row the sign bit, so they are
        // passed on as unsigned values with their flags.
        Text = sheets->GetItem(RefSheet)->GetQuotedName() + u"!" +
               (RefKind == nrkCell
                    ? ColRowToRefStrFlagged(static_cast<std::uint32_t>(RefArea.Col1),
                                            static_cast<std::uint32_t>(RefArea.Row1))
                    : AreaToRefStrFlagged(
                          static_cast<std::uint32_t>(RefArea.Col1), static_cast<std::uint32_t>(RefArea.Row1),
                          static_cast<std::uint32_t>(RefArea.Col2), static_cast<std::uint32_t>(RefArea.Row2)));
        return;
      }
      Text = u"#REF!";
      return;
    case nrkInvalid: Text = u"#REF!"; return;
    default: {
      std::u16string decoded;
      // Such a definition is shown as it was written, even when tokens exist; other names fall
      // back to that text only when decoding is impossible or fails.
      if (NamedUnknown) Text = Definition;
      else if (!Compiled.empty() && Owner_->FormulaHandler &&
               Owner_->FormulaHandler->DecodeDefinition(Compiled.data(), static_cast<int>(Compiled.size()), decoded))
        Text = decoded;
      else Text = Definition;
    }
  }
}

void TXLSNames::AdjustSheetRefs(int Index, int Delta) {
  if (Delta < 0) DeleteSheets(Index, -Delta);
  else InsertSheets(Index, Delta);
  if (!FormulaHandler || Delta == 0) return;
  // Only formula names have their tokens rewritten; GetDefinition shows cell and area names from
  // RefSheet and RefArea.
  for (const auto& n : *this)
    if (!n->Deleted && n->RefKind == nrkFormula && !n->Compiled.empty())
      FormulaHandler->AdjustSheetRefs(n->Compiled.data(), static_cast<int>(n->Compiled.size()), Index, Delta);
}

void TXLSNames::CompileAll() {
  // Entries that are not a TXLSName are passed over. Compile turns a std::exception into a
  // warning, so one bad name does not stop the loop.
  for (const auto& n : *this)
    if (auto* name = dynamic_cast<TXLSName*>(n.get())) name->Compile();
}

// ---------------------------------------------------------------------------------------------
// Comments

void TXLSComment::SetText(const std::u16string& Text) {
  // Must come before the clear, which would lose the list of fonts to release. The new text starts
  // without runs, since the old positions belong to the old text.
  Owner_->ReleaseRuns(*Data_);
  Data_->FontRuns.clear();
  Data_->Text = Text;
}

void TXLSComment::SetAuthor(const std::u16string& Name) {
  TXc12Authors& authors = Owner_->Data_->Authors;
  // An author already listed is reused. The note's text is not changed, so a prefix written by Add
  // keeps the earlier name.
  TXc12Author* a = authors.Find(Name);
  if (!a) a = authors.AddName(Name);
  Data_->SetAuthor(a);
}

TXLSComments::TXLSComments(TXc12Manager* Manager, TXc12Comments* DataComments)
    : Manager_(Manager), Data_(DataComments) {
  for (const auto& c : *Data_) Items_.Add(std::make_unique<TXLSComment>(c.get(), this));
}

void TXLSComments::ReleaseRuns(TXc12Comment& C) {
  if (!C.FontRuns.empty()) Manager_->StyleSheet->XFEditor->ReleaseFontRuns(C.FontRuns);
}

TXLSComment* TXLSComments::Add(int Col, int Row, const std::u16string& Text) {
  const int old = Find(Col, Row);
  // The old note goes first, keeping one note to a cell when notes are made through Add.
  if (old >= 0) DeleteItem(old);
  TXc12Comment* c = Data_->Add();
  c->CreateVmlShape();
  c->SetCol(Col);
  c->SetRow(Row);
  TXLSComment* w = Items_.Add(std::make_unique<TXLSComment>(c, this));
  if (!Author.empty()) w->SetAuthor(Author);
  TXc12Fonts& fonts = *Manager_->StyleSheet->Fonts;
  TXc12Font* normal = fonts.GetDefaultFont();
  if (!Author.empty()) {
    c->Text = Author + u":\r" + Text;
    // Font 1 serves for the author's name; with a single font in the list the default font takes
    // its place.
    TXc12Font* bold = fonts.Count() > 1 ? fonts.GetItem(1) : normal;
    c->FontRuns.push_back({0, bold});
    // The second run starts after the colon: for "Ann" the text is "Ann:\r...", the first run
    // covers 0 to 3 and the second begins at 4, on the line break.
    c->FontRuns.push_back({static_cast<std::int32_t>(Author.size() + 1), normal});
  } else {
    c->Text = Text;
    c->FontRuns.push_back({0, normal});
  }
  // Registers the finished runs with the style sheet; ReleaseRuns is the counterpart when the text
  // is replaced or the note removed.
  Manager_->StyleSheet->XFEditor->UseFontRuns(c->FontRuns);
  return w;
}

TXLSComment* TXLSComments::AddComment(TXc12Comment* DataComment) {
  return Items_.Add(std::make_unique<TXLSComment>(DataComment, this));
}

TXLSComment* TXLSComments::AddNew() {
  TXc12Comment* c = Data_->Add();
  c->CreateVmlShape();
  return AddComment(c);
}

int TXLSComments::Find(int Col, int Row) const {
  for (int i = 0; i < Items_.Count(); ++i)
    if (Items_.GetItem(i)->GetCol() == Col && Items_.GetItem(i)->GetRow() == Row) return i;
  return -1;
}

void TXLSComments::DeleteItem(int Index) {
  // The record is fetched before its wrapper is deleted, and deleted last, because releasing the
  // runs and finding its index both still need it.
  TXc12Comment* c = Items_.GetItem(Index)->GetData();
  ReleaseRuns(*c);
  Items_.Delete(Index);
  Data_->Delete(Data_->IndexOf(c));
}

void TXLSComments::DeleteArea(int Col1, int Row1, int Col2, int Row2) {
  // Runs from the end because DeleteItem closes the gap: the indexes still to be visited do not
  // move.
  for (int i = Items_.Count() - 1; i >= 0; --i) {
    TXLSComment* c = Items_.GetItem(i);
    if (c->GetCol() >= Col1 && c->GetCol() <= Col2 && c->GetRow() >= Row1 && c->GetRow() <= Row2) DeleteItem(i);
  }
}

void TXLSComments::Clear() {
  // Goes through the data, not the wrappers, so the runs of a note that has no wrapper are
  // released too.
  for (const auto& c : *Data_) ReleaseRuns(*c);
  Items_.Clear();
  Data_->Clear();
}

// ---------------------------------------------------------------------------------------------

void TXLSSelectedAreas::SetActiveCell(int Col, int Row) {
  AddCell(Col, Row);
  ActiveCol = Col;
  ActiveRow = Row;
}

// For example 265 is stored as 9, and 128 as 0, which reads as not set.
void TXLSPrintSettings::SetPaperSize(int Value) { DataSheet_->PageSetup.paperSize = Value & 0x7F; }

}  // namespace workbook
