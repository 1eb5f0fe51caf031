// NAME records with the own-workbook SUPBOOK and EXTERNSHEET they refer through, and the HLINK and
// HLINKTOOLTIP records of a sheet.
#include <algorithm>
#include <cstring>

#include "biff/writer/xls_writer.h"
#include "core/strings.h"
#include "core/unicode.h"
#include "workbook/manager.h"

namespace biff {

namespace wb = workbook;

namespace {

int HexDigit(char16_t C) {
  if (C >= u'0' && C <= u'9') return C - u'0';
  if (C >= u'a' && C <= u'f') return C - u'a' + 10;
  if (C >= u'A' && C <= u'F') return C - u'A' + 10;
  return -1;
}

// The path a file link names, from the form the model keeps it in (behind "file:///", blanks and
// other characters escaped as in a URL): the record holds a path, not a URL. A run of escapes that
// is no UTF-8 stays as written.
std::u16string LinkPath(const std::u16string& Address) {
  std::u16string a = Address;
  if (a.size() >= 8 && core::ascii_iequals(std::u16string_view(a).substr(0, 8), u"file:///")) a.erase(0, 8);
  std::u16string out;
  for (std::size_t i = 0; i < a.size();) {
    std::string bytes;
    std::size_t j = i;
    while (j + 2 < a.size() && a[j] == u'%' && HexDigit(a[j + 1]) >= 0 && HexDigit(a[j + 2]) >= 0) {
      bytes += static_cast<char>(HexDigit(a[j + 1]) * 16 + HexDigit(a[j + 2]));
      j += 3;
    }
    if (bytes.empty()) {
      out += a[i++];
    } else {
      out += core::is_valid_utf8(bytes) ? core::utf8_to_utf16(bytes) : a.substr(i, j - i);
      i = j;
    }
  }
  // A path from a drive or a share in URL form ("c:/data/x.xls") is a path with backslashes.
  const bool drive =
      out.size() >= 2 && core::ascii_lower(out[0]) >= u'a' && core::ascii_lower(out[0]) <= u'z' && out[1] == u':';
  if (drive || out.rfind(u"//", 0) == 0 || out.rfind(u"\\\\", 0) == 0)
    std::replace(out.begin(), out.end(), u'/', u'\\');
  return out;
}

constexpr std::uint8_t kStdLink[16] = {0xD0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                       0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
constexpr std::uint8_t kURLMoniker[16] = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                          0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
constexpr std::uint8_t kFileMoniker[16] = {0x03, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                           0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// Built-in name codes by the model's built-in id.
constexpr std::uint8_t kBuiltInCodes[] = {0x00, 0x03, 0x04, 0x05, 0x06, 0x07, 0x0C, 0x0D};

// A 16-bit count, the option byte and the characters: 8-bit (Latin-1) when every character fits,
// as other producers write an external book's names, so that a SUPBOOK read fits its record again.
void SupBookString(core::ByteWriter& W, const std::u16string& S) {
  W.u16le(static_cast<std::uint16_t>(S.size()));
  const bool wide = std::any_of(S.begin(), S.end(), [](char16_t c) { return c > 0xFF; });
  W.u8(wide ? 1 : 0);
  if (wide) W.u16string_le(S);
  else
    for (char16_t c : S) W.u8(static_cast<std::uint8_t>(c));
}

// A 32-bit count (characters + 1, or bytes + 2), the characters and a 16-bit 0.
void HLinkString(core::ByteWriter& W, const std::u16string& S, bool CountInChars) {
  W.u32le(static_cast<std::uint32_t>(CountInChars ? S.size() + 1 : 2 * S.size() + 2));
  W.u16string_le(S);
  W.u16le(0);
}

}  // namespace

int TXLSWriteXLS::TabOf(int SheetIndex) const {
  for (int k = 0; k < Boundsheets_.Count(); ++k) {
    const TBoundsheetData* d = Boundsheets_.GetItem(k);
    if (d->Kind != 1 && d->SheetIndex == SheetIndex) return k;
  }
  return SheetIndex;
}

void TXLSWriteXLS::WriteSUPBOOK() {
  std::uint8_t b[4];
  core::store_le16(b, static_cast<std::uint16_t>(std::min(Boundsheets_.Count(), 0xFFFF)));
  core::store_le16(b + 2, 0x0401);
  WriteRecordData(BIFFRECID_SUPBOOK, 4, b);
}

void TXLSWriteXLS::WriteEXTERNSHEET() {
  const int n = std::min(Doc_.Sheets().Count(), (Doc_.MaxRecordBody() - 2) / 6);
  core::ByteWriter w;
  w.u16le(static_cast<std::uint16_t>(n));
  for (int i = 0; i < n; ++i) {
    w.u16le(0);
    w.u16le(static_cast<std::uint16_t>(TabOf(i)));
    w.u16le(static_cast<std::uint16_t>(TabOf(i)));
  }
  WriteRecordData(BIFFRECID_EXTERNSHEET, static_cast<int>(w.size()), w.data().data());
}

void TXLSWriteXLS::WriteExternals() {
  const TExternalNames& x = Doc_.ExternalNames();
  for (const auto& book : x.SupBooks) {
    core::ByteWriter w;
    if (book->IsSelf()) {
      w.u16le(static_cast<std::uint16_t>(std::min(Boundsheets_.Count(), 0xFFFF)));
      w.u16le(TSupBook::MarkerSelf);
    } else if (book->Marker == TSupBook::MarkerAddIn) {
      w.u16le(1);
      w.u16le(TSupBook::MarkerAddIn);
    } else {
      w.u16le(static_cast<std::uint16_t>(book->Sheets.size()));
      const std::u16string file = u" of external workbook \"" + book->GetFilename() + u"\"";
      SupBookString(w, Fit(book->EncodedName, 255, u"The path" + file));
      for (const auto& sheet : book->Sheets)
        SupBookString(w, Fit(sheet.Name, 255, u"The sheet name \"" + sheet.Name + u"\"" + file));
      if (static_cast<int>(w.size()) > Doc_.MaxRecordBody())
        throw Exception("The sheet names of external workbook \"" + core::utf16_to_utf8(book->GetFilename()) +
                        "\" do not fit one SUPBOOK record");
    }
    WriteRecordData(BIFFRECID_SUPBOOK, static_cast<int>(w.size()), w.data().data());
    for (const auto& n : book->Names) {
      core::ByteWriter e;
      e.u16le(n->Options);
      if (n->Kind() == 2) e.u32le(static_cast<const TExtNameOLE&>(*n).StorageId);
      else e.u32le(n->Sheet);  // and two bytes reserved
      const std::u16string name = Fit(n->Name, 255, u"The external name \"" + n->Name + u"\"");
      e.u8(static_cast<std::uint8_t>(name.size()));
      e.u8(1);
      e.u16string_le(name);
      if (n->Kind() == 0) {
        const auto& def = static_cast<const TExtNameName&>(*n).Definition;
        if (def.empty()) {
          // A name without a definition refers to #REF!.
          e.u16le(2);
          e.u8(0x1C);
          e.u8(0x17);
        } else {
          e.u16le(static_cast<std::uint16_t>(def.size()));
          e.bytes(def.data(), def.size());
        }
      }
      WriteRecordData(BIFFRECID_EXTERNNAME, static_cast<int>(e.size()), e.data().data());
    }
    for (std::size_t i = 0; i < book->Sheets.size(); ++i) {
      const auto& crns = book->Sheets[i].CRNs;
      if (crns.empty() && !book->Sheets[i].Cached) continue;
      std::uint8_t xct[4];
      core::store_le16(xct, static_cast<std::uint16_t>(crns.size()));
      core::store_le16(xct + 2, static_cast<std::uint16_t>(i));
      WriteRecordData(BIFFRECID_XCT, 4, xct);
      for (const auto& crn : crns) {
        core::ByteWriter c;
        c.u8(crn.Col2);
        c.u8(crn.Col1);
        c.u16le(crn.Row);
        c.bytes(crn.Values.data(), crn.Values.size());
        WriteRecordData(BIFFRECID_CRN, static_cast<int>(c.size()), c.data().data());
      }
    }
  }
  if (x.HasExternSheets()) {
    const int n = std::min(static_cast<int>(x.ExtSheets.size()), (Doc_.MaxRecordBody() - 2) / 6);
    core::ByteWriter w;
    w.u16le(static_cast<std::uint16_t>(n));
    for (int i = 0; i < n; ++i) {
      const TExtSheetEntry& e = x.ExtSheets[static_cast<std::size_t>(i)];
      w.u16le(static_cast<std::uint16_t>(e.SupBook));
      // The document numbers its worksheets; the file numbers every sheet, chart sheets included.
      const bool own = e.SupBook >= 0 && e.SupBook < static_cast<int>(x.SupBooks.size()) &&
                       x.SupBooks[static_cast<std::size_t>(e.SupBook)]->IsSelf();
      w.u16le(own && e.First < 0xFFFE ? static_cast<std::uint16_t>(TabOf(e.First)) : e.First);
      w.u16le(own && e.Last < 0xFFFE ? static_cast<std::uint16_t>(TabOf(e.Last)) : e.Last);
    }
    WriteRecordData(BIFFRECID_EXTERNSHEET, static_cast<int>(w.size()), w.data().data());
  }
}

void TXLSWriteXLS::PrepareNameFormulas() {
  const wb::TXc12DefinedNames& names = *Manager_.Workbook->DefinedNames;
  NameTokens_.assign(static_cast<std::size_t>(names.Count()), {});
  if (BIFF5_) return;
  for (int i = 0; i < names.Count(); ++i) {
    const wb::TXc12DefinedName& n = *names.GetItems(i);
    const std::vector<std::uint8_t>& c = n.Compiled;
    if (n.Deleted || n.RefKind != wb::nrkFormula || c.empty() || c[0] == 0xFF || c[0] == 0xFE) continue;
    std::u16string text;
    n.GetDefinition(text);
    try {
      if (!FormulaEncoder) throw Exception("no BIFF8 encoder is set");
      auto& [tokens, extra] = NameTokens_[static_cast<std::size_t>(i)];
      tokens = FormulaEncoder(Manager_, n.LocalSheetId, text, extra);
    } catch (const std::exception& e) {
      // Reported, not written as some other reference: the error manager raises unless it
      // collects errors, and then the name goes without a definition.
      const std::u16string what = u"The name \"" + n.GetDisplayName() + u"\" is written without its definition: \"" +
                                  text + u"\" does not compile (" + core::utf8_to_utf16(e.what()) + u")";
      if (!Manager_.Errors) throw Exception(core::utf16_to_utf8(what));
      Manager_.Errors->Error(what, 2002);
    }
  }
  // A name written as its cell or area refers to its sheet through the file's own table when there
  // is one: a sheet the table does not list yet (one added since the file was read) gets its entry
  // now, before the table is written.
  TExternalNames& x = Doc_.ExternalNames();
  if (!x.HasSupBooks()) return;
  for (int i = 0; i < names.Count(); ++i) {
    const wb::TXc12DefinedName& n = *names.GetItems(i);
    if (n.RefKind != wb::nrkCell && n.RefKind != wb::nrkArea) continue;
    TStoredBIFF8 t;
    if (n.RefSheet < 0 || SplitStoredBIFF8(n.Compiled.data(), static_cast<int>(n.Compiled.size()), t)) continue;
    x.GetInternalSheetRef(n.RefSheet, Doc_.Sheets().Count());
  }
}

void TXLSWriteXLS::WriteNAMEs() {
  const wb::TXc12DefinedNames& names = *Manager_.Workbook->DefinedNames;
  if (names.Count() == 0) return;
  NamesWritten_ = true;
  // Without a table of its own (a workbook not read from a file), names refer to sheets through
  // the own-workbook table written here, entry i being sheet i.
  const TExternalNames& x = Doc_.ExternalNames();
  const bool ownTable = !x.HasSupBooks();
  if (ownTable) {
    WriteSUPBOOK();
    WriteEXTERNSHEET();
  }
  auto externIndex = [&](const wb::TXc12DefinedName& N) -> int {
    if (ownTable) return std::max(N.RefSheet, 0);
    for (std::size_t i = 0; i < x.ExtSheets.size(); ++i)
      if (x.GetInternalSheetIndex(static_cast<int>(i)) == N.RefSheet && x.ExtSheets[i].First == x.ExtSheets[i].Last)
        return static_cast<int>(i);
    // Any other entry would make the name refer to another sheet or workbook.
    throw Exception("Name \"" + core::utf16_to_utf8(N.GetDisplayName()) + "\": no external-sheet entry for its sheet");
  };
  for (int i = 0; i < names.Count(); ++i) {
    const wb::TXc12DefinedName& n = *names.GetItems(i);
    const std::vector<std::uint8_t>& c = n.Compiled;
    const bool builtIn = n.BuiltIn < wb::bnNone || n.RawBuiltInCode != 0;
    const std::u16string of = u" of name \"" + n.GetDisplayName() + u"\"";
    const std::u16string name = Fit(n.Name, 255, u"The name \"" + n.GetDisplayName() + u"\"");
    const std::u16string texts[4] = {
        Fit(n.CustomMenu, 255, u"The custom menu text" + of), Fit(n.Description, 255, u"The description" + of),
        Fit(n.Help, 255, u"The help topic" + of), Fit(n.StatusBar, 255, u"The status bar text" + of)};
    // The tokens, then the extra data of their array constants (not counted in the token length).
    core::ByteWriter def;
    std::size_t extra = 0;
    TStoredBIFF8 t;
    if (SplitStoredBIFF8(c.data(), static_cast<int>(c.size()), t)) {
      def.bytes(t.Tokens, t.Len + t.Extra);
      extra = t.Extra;
    } else if (n.RefKind == wb::nrkFormula && !c.empty()) {
      const auto& [tokens, data] = NameTokens_[static_cast<std::size_t>(i)];
      def.bytes(tokens.data(), tokens.size());
      def.bytes(data.data(), data.size());
      extra = data.size();
    } else if (n.RefKind == wb::nrkCell || n.RefKind == wb::nrkArea) {
      // A definition held only in the engine's byte code reaches the file as the cell or area it
      // resolved to.
      std::uint8_t d[11] = {0x3B};
      core::store_le16(d + 1, static_cast<std::uint16_t>(std::max(externIndex(n), 0)));
      const int r1 = n.RefArea.Row1 & 0x7FFFFFFF, r2 = n.RefArea.Row2 & 0x7FFFFFFF;
      const int c1 = n.RefArea.Col1 & 0x7FFF, c2 = n.RefArea.Col2 & 0x7FFF;
      core::store_le16(d + 3, static_cast<std::uint16_t>(std::min(r1, 0xFFFF)));
      core::store_le16(d + 5, static_cast<std::uint16_t>(std::min(r2, 0xFFFF)));
      core::store_le16(d + 7, static_cast<std::uint16_t>(std::min(c1, 0xFF)));
      core::store_le16(d + 9, static_cast<std::uint16_t>(std::min(c2, 0xFF)));
      def.bytes(d, sizeof d);
    } else if (!c.empty()) {
      // Byte code that resolves to nothing (its sheet deleted): #REF!, not a cell of some sheet.
      def.u8(0x1C);
      def.u8(0x17);
    }
    // A definition longer than the record holds (a BIFF5 one grows as BIFF8 tokens) is left out,
    // as one that does not compile is, rather than the save failing.
    std::size_t size = 14 + (builtIn ? 2 : 1 + 2 * name.size()) + def.size();
    for (const auto& t : texts)
      if (!t.empty()) size += 1 + 2 * t.size();
    if (size > static_cast<std::size_t>(Doc_.MaxRecordBody())) {
      const std::u16string what = u"The name \"" + n.GetDisplayName() +
                                  u"\" is written without its definition: its tokens are too long for an .xls record";
      SaveWarning(what);
      def.clear();
      extra = 0;
    }
    std::uint16_t options = 0;
    if (n.Hidden) options |= 0x0001;
    if (n.Function) options |= 0x0002;
    if (n.VbProcedure) options |= 0x0004;
    // Without it LibreOffice reads a cell's call of a macro as #NAME?.
    if (n.Xlm) options |= 0x0008;
    if (builtIn) options |= 0x0020;
    options = static_cast<std::uint16_t>(options | ((n.FunctionGroupId & 0x3F) << 6));
    if (n.PublishToServer) options |= 0x1000;
    if (n.WorkbookParameter) options |= 0x2000;
    // The record holds a shortcut key of one 8-bit character.
    const char16_t key = n.ShortcutKey.empty() ? 0 : n.ShortcutKey[0];
    if (key > 0xFF) {
      const std::u16string what = u"The shortcut key of name \"" + n.GetDisplayName() +
                                  u"\" is no 8-bit character, which its .xls record holds: the .xls save leaves it out";
      SaveWarning(what);
    }
    core::ByteWriter w;
    w.u16le(options);
    w.u8(key <= 0xFF ? static_cast<std::uint8_t>(key) : 0);
    w.u8(static_cast<std::uint8_t>(builtIn ? 1 : name.size()));
    w.u16le(static_cast<std::uint16_t>(def.size() - extra));
    w.u16le(0);
    w.u16le(static_cast<std::uint16_t>(n.LocalSheetId >= 0 ? TabOf(n.LocalSheetId) + 1 : 0));
    for (const auto& t : texts) w.u8(static_cast<std::uint8_t>(t.size()));
    if (builtIn) {
      w.u8(0);
      w.u8(n.BuiltIn < wb::bnNone ? kBuiltInCodes[n.BuiltIn] : n.RawBuiltInCode);
    } else {
      w.u8(1);
      w.u16string_le(name);
    }
    w.bytes(def.data().data(), def.size());
    for (const auto& t : texts) {
      if (t.empty()) continue;
      w.u8(1);
      w.u16string_le(t);
    }
    WriteRecordData(BIFFRECID_NAME, static_cast<int>(w.size()), w.data().data());
  }
}

void TXLSWriteXLS::WriteHLINKs() {
  if (!Sheet_->Hyperlinks) return;
  const wb::TXc12Hyperlinks& links = *Sheet_->Hyperlinks;
  for (int i = 0; i < links.Count(); ++i) {
    const wb::TXc12Hyperlink& h = *links.GetItem(i);
    if (h.GetCol1() < 0 || h.GetRow1() < 0 || h.GetCol1() > 255 || h.GetRow1() > 65535) continue;
    const std::uint16_t r1 = static_cast<std::uint16_t>(h.GetRow1());
    const std::uint16_t r2 = static_cast<std::uint16_t>(std::clamp(h.GetRow2(), h.GetRow1(), 65535));
    const std::uint16_t c1 = static_cast<std::uint16_t>(h.GetCol1());
    const std::uint16_t c2 = static_cast<std::uint16_t>(std::clamp(h.GetCol2(), h.GetCol1(), 255));
    // A link into the workbook has its target in the address: its location may hold the same place
    // as a fragment ("#Sheet2!A1"), which the record does not take (readers would look for a sheet
    // whose name starts with "#").
    const std::u16string location = h.Kind == wb::xhltWorkbook && !h.Address.empty() ? h.Address : h.Location;
    // A file link's path as the user gave it; one from a drive is absolute (without the flag readers
    // take it as relative to the workbook), one on a share goes in the network path's field.
    std::uint8_t kind = h.Kind;
    std::u16string path;
    if (kind == wb::xhltFile || kind == wb::xhltUNC) {
      path = LinkPath(h.Address);
      if (path.rfind(u"\\\\", 0) == 0) kind = wb::xhltUNC;
    }
    const bool absolute = path.size() >= 2 && path[1] == u':';
    std::uint32_t flags = kind == wb::xhltURL    ? 0x03
                          : kind == wb::xhltFile ? (absolute ? 0x03 : 0x01)
                          : kind == wb::xhltUNC  ? 0x103
                                                 : 0;
    if (!h.Display.empty()) flags |= 0x14;
    if (!location.empty()) flags |= 0x08;

    std::uint8_t head[32];
    core::store_le16(head, r1);
    core::store_le16(head + 2, r2);
    core::store_le16(head + 4, c1);
    core::store_le16(head + 6, c2);
    std::memcpy(head + 8, kStdLink, 16);
    core::store_le32(head + 24, 2);
    core::store_le32(head + 28, flags);
    core::ByteWriter w;
    w.bytes(head, sizeof head);
    if (!h.Display.empty()) HLinkString(w, h.Display, true);
    switch (kind) {
      case wb::xhltURL:
        w.bytes(kURLMoniker, 16);
        HLinkString(w, h.Address, false);
        break;
      case wb::xhltFile: {
        std::uint16_t up = 0;
        while (path.size() >= 3 && path.compare(0, 3, u"..\\") == 0) {
          path.erase(0, 3);
          ++up;
        }
        w.bytes(kFileMoniker, 16);
        w.u16le(up);
        w.u32le(0);
        w.u16le(0xFFFF);
        w.u16le(0xDEAD);
        w.fill(20);
        if (path.empty()) {
          w.u32le(0);
        } else {
          w.u32le(static_cast<std::uint32_t>(2 * path.size() + 6));
          w.u32le(static_cast<std::uint32_t>(2 * path.size()));
          w.u16le(3);
          w.u16string_le(path);
        }
        break;
      }
      case wb::xhltUNC: HLinkString(w, path, true); break;
      default: break;
    }
    if (!location.empty()) HLinkString(w, location, true);
    if (w.size() > static_cast<std::size_t>(Doc_.MaxRecordBody()))
      throw Exception(core::format("Hyperlink in cell %d:%d too long", r1, c1));
    WriteRecordData(BIFFRECID_HLINK, static_cast<int>(w.size()), w.data().data());

    if (!h.Tooltip.empty()) {
      const std::u16string tip =
          Fit(h.Tooltip, 4000,
              u"The tooltip of the hyperlink at " + wb::ColRowToRefStr(h.GetCol1(), h.GetRow1()) + u" of sheet \"" +
                  Sheet_->Name + u"\"");
      core::ByteWriter t;
      t.u16le(BIFFRECID_HLINKTOOLTIP);
      t.u16le(r1);
      t.u16le(r2);
      t.u16le(c1);
      t.u16le(c2);
      t.u16string_le(tip);
      t.u16le(0);
      WriteRecordData(BIFFRECID_HLINKTOOLTIP, static_cast<int>(t.size()), t.data().data());
    }
  }
}

}  // namespace biff
