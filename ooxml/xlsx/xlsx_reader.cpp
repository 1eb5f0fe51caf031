#include "ooxml/xlsx/xlsx_reader.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/error.h"
#include "core/strings.h"
#include "core/unicode.h"
#include "io/zip_data_error.h"
#include "ooxml/opc/file_data.h"
#include "ooxml/opc/opc_streams.h"
#include "ooxml/sheetdrawing/drawing_document.h"
#include "ooxml/spreadsheetml/gen/spreadsheetml.h"
#include "ooxml/xlsx/xlsx_writer.h"
#include "workbook/biff_codecs.h"
#include "workbook/cell_store.h"
#include "workbook/error_manager.h"
#include "workbook/exceptions.h"
#include "workbook/manager.h"
#include "workbook/sheet_names.h"
#include "xml/simple_dom.h"

namespace ooxml {

namespace wb = workbook;
using namespace sml;

TXLSReadXLSX::TXLSReadXLSX(wb::TXc12Manager* Manager, wb::IXLSFormulaHandler* FormulaHandler,
                           TXlsxDrawingLoader DrawingLoader)
    : LeftOut_(std::make_shared<TLeftOut>(TLeftOut{Manager, 0, {}, {}})),
      Manager_(Manager),
      FormulaHandler_(FormulaHandler),
      DrawingLoader_(std::move(DrawingLoader)) {}

TXLSReadXLSX::~TXLSReadXLSX() = default;

std::unique_ptr<TXPGDocXLSX> TXLSReadXLSX::NewDocument() {
  auto doc = std::make_unique<TXPGDocXLSX>();
  LeftOut_->Count = 0;
  // Unknown elements and attributes are warnings: the part goes on loading.
  doc->Errors.SetOnError(LeftOutHandler());
  return doc;
}

void TXLSReadXLSX::TLeftOut::Note(TXpgPErrors& Errors) {
  // An attribute under an ignorable prefix, and the marker of the file's revisions (nothing a user
  // made or sees), are passed by; other elements may hold content, and are told.
  const std::u16string& name = Errors.LastName();
  const std::size_t colon = name.find(u':');
  const bool passed = Errors.LastKind() == 0 || (Errors.LastKind() == 1 && colon != std::u16string::npos &&
                                                 name.compare(colon + 1, std::u16string::npos, u"revisionPtr") == 0);
  if (passed && colon != std::u16string::npos &&
      std::find(Ignorable.begin(), Ignorable.end(), name.substr(0, colon)) != Ignorable.end())
    return;
  if (Count++ == 0) First = Errors.LastError();
  if (Manager->Errors) Manager->Errors->Warning(Errors.LastError(), 2001);
}

std::function<void(TXpgPErrors&)> TXLSReadXLSX::LeftOutHandler() const {
  return [left = LeftOut_](TXpgPErrors& e) { left->Note(e); };
}

void TXLSReadXLSX::TellLeftOut(const std::u16string& What) {
  const int count = LeftOut_->Count;
  if (count == 0) return;
  LeftOut_->Count = 0;
  if (!Manager_->Errors) return;
  std::u16string text = u"The " + What + u" part holds content the reader does not know, left out: " + LeftOut_->First;
  if (count > 1) text += u" and " + core::utf8_to_utf16(std::to_string(count - 1)) + u" more";
  Manager_->Errors->Warning(text, 2002);
}

void TXLSReadXLSX::WarnExtensions(const sml::TCT_ExtensionList* List, const std::u16string& What) const {
  if (!List || List->ext.Count() == 0 || !Manager_->Errors) return;
  // The kinds by the uri that each extension announces.
  static const std::pair<const char16_t*, const char16_t*> kKinds[] = {
      {u"{A8765BA9-456A-4DAB-B4F3-ACF838C121DE}", u"slicers"},
      {u"{3A4CF648-6AED-40F4-86FF-DC5316D8AED3}", u"slicers"},
      {u"{BBE1A952-AA13-448E-AADC-164F8A28A991}", u"slicers"},
      {u"{46BE6895-7355-4A93-B00E-2C351335B9C9}", u"slicers"},
      {u"{EB79DEF2-80B8-43E5-95BD-54CBDDF9020C}", u"slicers"},
      {u"{CCE6A557-97BC-4B89-ADB6-D9C93CAAB3DF}", u"newer data validations"},
      {u"{78C0D931-6437-407D-A8EE-F0AAD7539E65}", u"newer conditional formats"},
      {u"{46F421CA-312F-682F-3DD2-61675219B42D}", u"newer conditional formats"},
      {u"{05C60535-1F16-4FD2-B633-F4F36F0B64E0}", u"sparklines"},
  };
  // The styles' default slicer and timeline styles, without a style of their own: they name a
  // built-in style for slicers and timelines, which the model has none of (they are told where they
  // are met), so nothing is left out.
  static const char16_t* const kDefaultStyles[] = {u"{EB79DEF2-80B8-43E5-95BD-54CBDDF9020C}",
                                                   u"{9260A510-F301-46A8-8635-F512D64BE5F5}"};
  auto onlyDefaults = [](const sml::TCT_Extension& E) {
    for (int k = 0; k < E.content.Count(); ++k)
      if (!E.content.GetItems(k)->Children.empty()) return false;
    return true;
  };
  // The workbook's settings of calculation and of the file's own history (how later editions calculate,
  // an archive's id): nothing a user made or sees, and a save that leaves them out loses nothing.
  static const char16_t* const kBookSettings[] = {u"workbookPr", u"calcFeatures", u"extCalcPr", u"ArchID"};
  auto onlySettings = [](const sml::TCT_Extension& E) {
    if (E.content.Count() == 0) return false;
    for (int k = 0; k < E.content.Count(); ++k) {
      const std::u16string& name = E.content.GetItems(k)->QName;
      const std::u16string local = name.substr(name.find(u':') + 1);
      if (std::find(std::begin(kBookSettings), std::end(kBookSettings), local) == std::end(kBookSettings)) return false;
    }
    return true;
  };
  std::vector<std::u16string> kinds;
  int others = 0;
  for (int i = 0; i < List->ext.Count(); ++i) {
    const std::u16string uri = core::ascii_upper(List->ext[i]->uri);
    if (What == u"styles" &&
        std::find(std::begin(kDefaultStyles), std::end(kDefaultStyles), uri) != std::end(kDefaultStyles) &&
        onlyDefaults(*List->ext[i]))
      continue;
    if (What == u"workbook" && onlySettings(*List->ext[i])) continue;
    const char16_t* kind = nullptr;
    for (const auto& [id, name] : kKinds)
      if (uri == id) {
        kind = name;
        break;
      }
    if (!kind) {
      ++others;
      continue;
    }
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.emplace_back(kind);
  }
  if (others) kinds.push_back(core::utf8_to_utf16(std::to_string(others)) + (others == 1 ? u" other" : u" others"));
  if (kinds.empty()) return;
  std::u16string list;
  for (std::size_t i = 0; i < kinds.size(); ++i) list += (i ? u", " : u"") + kinds[i];
  Manager_->Errors->Warning(
      u"The " + What + u" part's extension list (" + list + u") is not read: a save leaves it out", 2002);
}

namespace {

// Where the root element's start tag ends in Text (one past its ">"), or npos while it is not all there.
std::size_t RootTagEnd(std::string_view Text, std::size_t& RootStart) {
  std::size_t pos = 0;
  while ((pos = Text.find('<', pos)) != std::string_view::npos) {
    const std::string_view rest = Text.substr(pos);
    std::string_view close;
    if (rest.starts_with("<?")) close = "?>";
    else if (rest.starts_with("<!--")) close = "-->";
    else if (rest.starts_with("<!")) close = ">";
    if (close.empty()) break;
    const std::size_t end = Text.find(close, pos + 2);
    if (end == std::string_view::npos) return end;
    pos = end + close.size();
  }
  if (pos == std::string_view::npos) return pos;
  RootStart = pos;
  char quote = 0;
  for (std::size_t i = pos + 1; i < Text.size(); ++i) {
    if (quote) {
      if (Text[i] == quote) quote = 0;
    } else if (Text[i] == '"' || Text[i] == '\'') {
      quote = Text[i];
    } else if (Text[i] == '>') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// The prefixes a start tag's Ignorable attribute (of the markup-compatibility namespace, under any
// prefix the tag declares for it) lists.
std::vector<std::u16string> IgnorablePrefixes(std::string_view Tag) {
  constexpr std::string_view kCompatibility = "http://schemas.openxmlformats.org/markup-compatibility/2006";
  auto blank = [](char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; };
  std::vector<std::pair<std::string_view, std::string_view>> attributes;
  std::size_t p = Tag.find_first_of(" \t\r\n");
  while (p < Tag.size()) {
    while (p < Tag.size() && blank(Tag[p])) ++p;
    const std::size_t name = p;
    while (p < Tag.size() && Tag[p] != '=' && !blank(Tag[p])) ++p;
    const std::string_view attribute = Tag.substr(name, p - name);
    while (p < Tag.size() && blank(Tag[p])) ++p;
    if (p >= Tag.size() || Tag[p] != '=') break;
    ++p;
    while (p < Tag.size() && blank(Tag[p])) ++p;
    if (p >= Tag.size() || (Tag[p] != '"' && Tag[p] != '\'')) break;
    const std::size_t close = Tag.find(Tag[p], p + 1);
    if (close == std::string_view::npos) break;
    attributes.emplace_back(attribute, Tag.substr(p + 1, close - p - 1));
    p = close + 1;
  }
  std::vector<std::u16string> prefixes;
  for (const auto& [name, value] : attributes) {
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos || name.substr(colon + 1) != "Ignorable") continue;
    const std::string declaration = "xmlns:" + std::string(name.substr(0, colon));
    const bool bound = std::any_of(attributes.begin(), attributes.end(),
                                   [&](const auto& A) { return A.first == declaration && A.second == kCompatibility; });
    if (!bound) continue;
    for (std::size_t i = 0; i < value.size();) {
      while (i < value.size() && blank(value[i])) ++i;
      const std::size_t from = i;
      while (i < value.size() && !blank(value[i])) ++i;
      if (i > from) prefixes.push_back(core::utf8_to_utf16(value.substr(from, i - from)));
    }
  }
  return prefixes;
}

// The bytes already taken from a part for a look at its root element, then the rest of the part.
class THeadThenRest : public XmlStream {
public:
  THeadThenRest(std::string Head, wb::TStream& Rest) : head_(std::move(Head)), rest_(Rest) {}
  std::size_t Read(void* Buffer, std::size_t Count) override {
    if (pos_ < head_.size()) {
      const std::size_t n = std::min(Count, head_.size() - pos_);
      std::memcpy(Buffer, head_.data() + pos_, n);
      pos_ += n;
      return n;
    }
    const std::int64_t n = rest_.Read(Buffer, static_cast<std::int64_t>(Count));
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  void Write(const void*, std::size_t) override { throw wb::Exception("a part being read is not written"); }

private:
  std::string head_;
  std::size_t pos_ = 0;
  wb::TStream& rest_;
};

// A part kept as a tree is written back as read: the Strict namespaces it declares are declared
// as the transitional ones the package is saved in.
void DeclareTransitional(xml::TXpgDOMNode& Node) {
  for (int i = 0; i < Node.Attributes.GetCount(); ++i) {
    xml::TXpgDOMAttribute& a = *Node.Attributes.GetItem(i);
    if (a.Name != u"xmlns" && !a.Name.starts_with(u"xmlns:")) continue;
    std::string value = core::u8(a.Value);
    if (XpgTransitionalText(value)) a.Value = core::utf8_to_utf16(value);
  }
  for (int i = 0; i < Node.GetCount(); ++i) DeclareTransitional(*Node.GetItem(i));
}

}  // namespace

void TXLSReadXLSX::LoadPart(TXPGDocBase& Doc, wb::TStream& Part, const TXPGBase& Root, std::u16string_view RootName,
                            const std::u16string& What) {
  // The root element's name is taken from the bytes as they come, for the message of a part of
  // another kind.
  constexpr std::size_t kHeadLimit = 1 << 20;
  std::string head;
  std::size_t rootStart = 0, rootEnd = std::string::npos;
  // The head is looked through again only once it has doubled, so that the looks stay linear in
  // all: a part of tiny prolog items or of one long start tag was scanned whole at every 4 KB read.
  std::size_t looked = 0;
  char buffer[4096];
  while (head.size() < kHeadLimit) {
    const std::int64_t n = Part.Read(buffer, sizeof buffer);
    if (n <= 0) break;
    head.append(buffer, static_cast<std::size_t>(n));
    if (head.size() < 2 * looked) continue;
    looked = head.size();
    if ((rootEnd = RootTagEnd(head, rootStart)) != std::string::npos) break;
  }
  if (rootEnd == std::string::npos && head.size() != looked) rootEnd = RootTagEnd(head, rootStart);
  std::string found;
  LeftOut_->Ignorable.clear();
  if (rootEnd != std::string::npos) {
    const std::string_view tag = std::string_view(head).substr(rootStart + 1, rootEnd - rootStart - 1);
    found = tag.substr(0, tag.find_first_of(" \t\r\n/>"));
    LeftOut_->Ignorable = IgnorablePrefixes(tag);
  }
  try {
    THeadThenRest xml(std::move(head), Part);
    Doc.LoadFromStream(xml);
  } catch (const core::Error& e) {
    RaiseNamingPart(e, What);
  }
  WarnDroppedEntities(Doc.Reader, What);
  TellLeftOut(What);
  if (Root.WasRead()) return;
  // A part of another kind, or none, read as an empty one would lose what it holds without a word.
  const std::u16string text =
      u"The " + What + u" part has no <" + std::u16string(RootName) + u"> root element" +
      (found.empty() ? std::u16string(u"") : u" (it has <" + core::utf8_to_utf16(found) + u">)");
  if (RootName == u"workbook") throw wb::Exception(text);
  if (Manager_->Errors) Manager_->Errors->Warning(text, 2002);
}

void TXLSReadXLSX::ParseDom(TXpgSimpleDOM& Dom, wb::TStream& Part, const std::u16string& What) {
  XmlOverTStream xml(Part);
  try {
    Dom.Parse(xml);
  } catch (const core::Error& e) {
    RaiseNamingPart(e, What);
  }
  DeclareTransitional(*Dom.Root());
  WarnDroppedEntities(Dom, What);
}

void TXLSReadXLSX::RaiseNamingPart(const core::Error& Error, const std::u16string& What) {
  // The XML reader's errors say what is wrong but not where: the part is named before them. The
  // library's own errors (a CRC error, a cell out of range) name what they are about already.
  if (dynamic_cast<const wb::Exception*>(&Error)) throw;
  throw wb::Exception(u"The " + What + u" part: " + core::utf8_to_utf16(Error.what()), Error.code());
}

void TXLSReadXLSX::WarnDroppedEntities(const TXpgReadXML& Reader, const std::u16string& What) const {
  // Entities are never expanded (no entity can grow): what a part loses by that is told, not hidden.
  const std::u16string dropped = Reader.DroppedEntities();
  if (!dropped.empty() && Manager_->Errors) Manager_->Errors->Warning(u"The " + What + u" part " + dropped, 2002);
  // Text that is not UTF-8 changes as it is read: told once for the part, not once for each cell.
  if (Reader.MetBytesNotUtf8() && Manager_->Errors)
    Manager_->Errors->Warning(
        u"The " + What + u" part holds bytes that are not UTF-8: each such sequence reads as U+FFFD", 2002);
  // Read leniently, but not as its writer meant it to be read: said once for the part.
  const std::u16string faults = Reader.NotWellFormed();
  if (!faults.empty() && Manager_->Errors)
    Manager_->Errors->Warning(u"The " + What + u" part is not well-formed XML: " + faults, 2002);
}

void TXLSReadXLSX::WarnPartLeftOut(const core::Error& Error, const std::u16string& Part,
                                   const std::u16string& Lost) const {
  if (!Manager_->Errors) return;
  // The XML reader's errors come with the part named before them (RaiseNamingPart): the cause alone.
  std::u16string cause = core::utf8_to_utf16(Error.what());
  const std::u16string named = u"The " + Part + u": ";
  if (cause.starts_with(named)) cause.erase(0, named.size());
  Manager_->Errors->Warning(
      u"The " + Part + u" can not be read: " + cause + u"; it is left out" + (Lost.empty() ? u"" : u", ") + Lost, 2002);
}

void TXLSReadXLSX::CheckCalcChain() {
  if (!Package_->WorkbookItem) return;
  TOPCItemList chains;
  Package_->WorkbookItem->FindByType(reltype::kCalcChain, chains, true);
  for (int i = 0; i < chains.Count(); ++i) {
    TOPCItem* item = chains.GetItem(i);
    const std::u16string name = item->GetPartName();
    // One the archive lacks was said so when the package was opened.
    if (item->TargetMode != kOPCInternal || !Package_->HasPart(name)) continue;
    try {
      std::unique_ptr<wb::TStream> part = Package_->ReadItem(item);
      XmlOverTStream xml(*part);
      TXpgReadXML reader;
      reader.Parse(xml);
    } catch (const core::Error& e) {
      WarnPartLeftOut(e, u"calculation chain part \"" + name + u"\"");
    }
  }
}

void TXLSReadXLSX::Read(wb::TStream& Stream) {
  Package_ = &OPCPackageOf(*Manager_->FileData);
  Manager_->FileData->BeginRead(Stream);
  CheckCalcChain();
  ReadStyles();
  ReadSharedStrings();
  ReadConnections();
  ReadWorkbook();
  // The sheets' formulas keep the names they call that the workbook does not define, as names
  // without a definition: that is how an .xls holds them, and what an .xlsx save of one wrote.
  if (FormulaHandler_) FormulaHandler_->SetMakeUndefinedNames(true);
  try {
    ReadSheets();
  } catch (...) {
    if (FormulaHandler_) FormulaHandler_->SetMakeUndefinedNames(false);
    throw;
  }
  if (FormulaHandler_) FormulaHandler_->SetMakeUndefinedNames(false);
  Manager_->FileData->CollectUnreadParts();
  Package_->Close();
  // What the package layer met and worked around: parts missing, damaged or repeated.
  if (Manager_->Errors)
    for (const std::u16string& problem : Package_->Problems) Manager_->Errors->Warning(problem, 2002);
}

// ---------------------------------------------------------------------------------------------
// Workbook and sheets

// A sheet entry that names no relationship (an empty r:id) where the workbook relates exactly one
// sheet part that no entry names: that part is the sheet's, said so. With more of either, which
// part is whose cannot be told, and the sheet reads empty with a warning.
void TXLSReadXLSX::TakeTheOneUnnamedSheetPart() {
  if (!Package_->WorkbookItem || Package_->WorkbookRelationshipsLost) return;
  const TOPCItem& book = *Package_->WorkbookItem;
  std::unordered_set<std::string> named;
  wb::TXc12DataWorksheet* unnamed = nullptr;
  int unnamedCount = 0;
  for (int i = 0; i < Manager_->Worksheets->Count(); ++i) {
    wb::TXc12DataWorksheet* w = Manager_->Worksheets->GetItem(i);
    const std::string id = core::utf16_to_utf8(w->RelationshipId);
    if (const TOPCItem* item = book.FindById(id)) named.insert(item->GetId());
    else if (++unnamedCount == 1) unnamed = w;
  }
  const TOPCItem* part = nullptr;
  int parts = 0;
  for (int i = 0; i < book.GetCount(); ++i) {
    const TOPCItem* item = book.GetItem(i);
    if ((item->RelType == reltype::kWorksheet || item->RelType == reltype::kChartsheet) &&
        !named.count(item->GetId()) && Package_->HasPart(item->GetPartName()) && ++parts == 1)
      part = item;
  }
  if (unnamedCount != 1 || parts != 1) return;
  if (Manager_->Errors)
    Manager_->Errors->Warning(u"Sheet \"" + unnamed->Name + u"\" names no part of the package (relationship \"" +
                                  unnamed->RelationshipId + u"\"): it is read from \"" + part->GetPartName() +
                                  u"\", the one sheet part no sheet names",
                              2002);
  unnamed->RelationshipId = core::utf8_to_utf16(part->GetId());
}

void TXLSReadXLSX::ReadSheets() {
  wb::TXc12Sheets& sheets = Manager_->Workbook->Sheets;
  // Names compare as formulas compare them, letter case aside.
  std::unordered_set<std::u16string> names, given;
  for (int i = 0; i < sheets.Count(); ++i) given.insert(wb::UpperCaseW(sheets.GetItems(i)->name));
  for (int i = 0; i < sheets.Count(); ++i) {
    const wb::TXc12Sheet& s = *sheets.GetItems(i);
    wb::TXc12DataWorksheet* w = Manager_->Worksheets->Add(s.sheetId - 1);
    std::u16string warning;
    // An empty name is no name a save may write: the sheet reads as "Sheet" and a number no sheet
    // of the file has, as the .xls reader names it.
    std::u16string name = s.name;
    if (name.empty()) {
      for (int k = i + 1; given.count(name = u"SHEET" + core::u16(std::to_string(k))); ++k) {
      }
      name = u"Sheet" + name.substr(5);
      given.insert(wb::UpperCaseW(name));
      if (Manager_->Errors)
        Manager_->Errors->Warning(
            u"Sheet " + core::u16(std::to_string(i + 1)) + u" has no name: it is read as \"" + name + u"\"", 2002);
    } else if (const std::size_t bad = name.find_first_of(u"[]:/?*\\"); bad != std::u16string::npos) {
      // Formulas name the sheet as it is named: the name is kept, and told.
      if (Manager_->Errors)
        Manager_->Errors->Warning(
            u"Sheet \"" + name + u"\" has a name other applications refuse: it holds \"" + name.substr(bad, 1) + u"\"",
            2002);
    } else if (name.front() == u'\'' || name.back() == u'\'') {
      if (Manager_->Errors)
        Manager_->Errors->Warning(
            u"Sheet \"" + name + u"\" has a name other applications refuse: it begins or ends with an apostrophe",
            2002);
    }
    w->Name = wb::ReadSheetName(name, i + 1, names, u"Sheet", warning);
    if (!warning.empty() && Manager_->Errors) Manager_->Errors->Warning(warning, 2002);
    w->SheetId = s.sheetId;
    w->State = s.state;
    w->RelationshipId = s.RId;
  }
  TakeTheOneUnnamedSheetPart();
  // Each part is read for the first sheet that names it: a workbook whose sheets all name one part
  // would otherwise read that part once per sheet.
  std::unordered_map<std::u16string, std::u16string> readParts;  // part name -> the sheet read from it
  for (int i = 0; i < Manager_->Worksheets->Count(); ++i) {
    CurrentSheet_ = Manager_->Worksheets->GetItem(i);
    Manager_->FileData->AddSheetId(CurrentSheet_->RelationshipId);
    const std::string id = core::utf16_to_utf8(CurrentSheet_->RelationshipId);
    if (Package_->WorkbookRelationshipsLost) Package_->AddUsualSheet(id, i + 1);
    const bool chart = Package_->IsChartsheet(id);
    CurrentSheet_->IsChartsheet = chart;
    TOPCItem* item = Package_->WorkbookItem ? Package_->WorkbookItem->FindById(id) : nullptr;
    // A sheet entry without its part, or with a part of a kind not read (a macro sheet), costs that
    // sheet only: it reads empty, as other readers show it, and the rest of the workbook reads. A
    // package that lost the workbook's relationships (or never had them) is damaged past that.
    if (!item && !Package_->WorkbookRelationshipsLost && Package_->WorkbookItem &&
        Package_->HasPart(Package_->WorkbookItem->GetRelsPartName())) {
      if (Manager_->Errors)
        Manager_->Errors->Warning(u"Sheet \"" + CurrentSheet_->Name +
                                      u"\" names no part of the package (relationship \"" +
                                      CurrentSheet_->RelationshipId + u"\"): it reads empty",
                                  2002);
      continue;
    }
    if (item && item->RelType != reltype::kWorksheet && item->RelType != reltype::kChartsheet) {
      const std::u16string& type = item->RelType;
      // A dialog sheet has no cells; its protection and page settings are the sheet's.
      const bool dialog = type == reltype::kDialogsheet;
      if (Manager_->Errors)
        Manager_->Errors->Warning(u"Sheet \"" + CurrentSheet_->Name + u"\" is a part of type \"" +
                                      type.substr(type.find_last_of(u'/') + 1) + u"\" (" + item->GetPartName() +
                                      (dialog ? u"), which is not read: the sheet reads without its dialog, and a save "
                                                u"writes it as an empty worksheet with its protection and page settings"
                                              : u"), which is not read: the sheet reads without its cells and page "
                                                u"settings, and a save writes it empty"),
                                  2002);
      // Kept whole, the part would hold string indexes into a table the save writes anew.
      item->MarkRead();
      if (dialog) ReadDialogsheet(*item);
      continue;
    }
    if (item) {
      const auto [first, fresh] = readParts.emplace(core::ascii_lower(item->GetPartName()), CurrentSheet_->Name);
      if (!fresh) {
        if (Manager_->Errors)
          Manager_->Errors->Warning(u"Sheet \"" + CurrentSheet_->Name + u"\" names the part of sheet \"" +
                                        first->second + u"\" (" + item->GetPartName() + u"): it stays empty",
                                    2002);
        continue;
      }
    }
    SheetDamage_.clear();
    if (chart) ReadChartsheet(id);
    else ReadWorksheet(id);
    if (!SheetDamage_.empty())
      LeaveSheetEmpty(i, Package_->WorkbookItem ? Package_->WorkbookItem->FindById(id) : nullptr);
  }
  CurrentSheet_ = nullptr;
  sheets.Clear();
}

void TXLSReadXLSX::ReadWorksheet(const std::string& Id) {
  std::unique_ptr<wb::TStream> part = Package_->ReadWorksheet(Id);
  std::unique_ptr<TXPGDocXLSX> doc = NewDocument();
  TCT_Worksheet& sheet = *doc->Root().worksheet;
  RowObject_ = sheet.sheetData->row.get();
  PrevRow_ = LastCol_ = OrderRow_ = OrderCol_ = -1;
  RowsGiven_.clear();
  // Shared formulas and array areas never reach across sheets.
  ArrayAreas_.clear();
  SharedFormulas_.clear();
  NewRow_ = true;
  NoStringsTold_ = false;
  if (Manager_->DirectRead && Manager_->EventCell) {
    Manager_->EventCell->SheetName = CurrentSheet_->Name;
    doc->OnReadCol = [this](TCT_Col&) { SkipItem(); };
    sheet.sheetData->OnReadRow = [this](TCT_Row& r) { SkipRow(r); };
    sheet.sheetData->row->OnReadCell = [this](TCT_Cell& c) { ReadCellDirect(c); };
  } else {
    doc->OnReadCol = [this](TCT_Col& c) { ReadCol(c); };
    sheet.sheetData->OnReadRow = [this](TCT_Row& r) { ReadRow(r); };
    sheet.sheetData->row->OnReadCell = [this](TCT_Cell& c) { ReadCell(c); };
    doc->Reader.SetShortcut(sheet.sheetData->row.get(), [this](std::string_view b) { return TakePlainCells(b); });
  }
  HookSheetContents(sheet);
  Appender_ = std::make_unique<wb::TXLSCellAppender>(*CurrentSheet_->Cells);
  try {
    LoadPart(*doc, *part, sheet, u"worksheet", u"worksheet of sheet \"" + CurrentSheet_->Name + u"\"");
  } catch (const io::EZipDataError& e) {
    // What was read of damaged data may be wrong anywhere: none of it is kept (LeaveSheetEmpty).
    Appender_.reset();
    RowObject_ = nullptr;
    SheetDamage_ = core::utf8_to_utf16(e.what());
    doc.reset();
    part.reset();
    Package_->CloseSheet();
    return;
  } catch (...) {
    // The cells read before the failure stay in the sheet, as they would cell by cell.
    Appender_->Flush();
    throw;
  }
  Appender_->Flush();
  Appender_.reset();
  WarnExtensions(sheet.extLst.get(), u"worksheet of sheet \"" + CurrentSheet_->Name + u"\"");
  ReadSheetContents(sheet);
  RowObject_ = nullptr;
  ReadSheetParts(sheet);
  ReadPivotTables();
  doc.reset();
  part.reset();
  Package_->CloseSheet();
  // Comments come last: their note shapes are in the VML drawing read above.
  ReadComments(Id);
}

void TXLSReadXLSX::LeaveSheetEmpty(int Index, TOPCItem* Item) {
  const wb::TXc12DataWorksheet& damaged = *Manager_->Worksheets->GetItem(Index);
  const std::u16string name = damaged.Name, relationship = damaged.RelationshipId;
  const std::int32_t sheetId = damaged.SheetId;
  const std::uint8_t state = damaged.State;
  const bool chart = damaged.IsChartsheet;
  Manager_->Worksheets->DeleteSheet(Index);
  CurrentSheet_ = Manager_->Worksheets->InsertSheet(Index, sheetId);
  CurrentSheet_->Name = name;
  CurrentSheet_->SheetId = sheetId;
  CurrentSheet_->State = state;
  CurrentSheet_->RelationshipId = relationship;
  // A chart sheet without its chart is no chart sheet: it is saved as an empty worksheet.
  CurrentSheet_->IsChartsheet = false;
  // The notes, drawings and tables the part relates belong to what it held: none is kept either,
  // nor the damaged part itself.
  if (Item) Item->MarkReadTree();
  if (Manager_->Errors)
    Manager_->Errors->Warning(u"Sheet \"" + name + u"\" can not be read: " + SheetDamage_ +
                                  u"; it reads empty, without its notes, drawings and the other parts its part "
                                  u"relates, and a save writes it " +
                                  (chart ? u"as an empty worksheet" : u"empty"),
                              2002);
  SheetDamage_.clear();
}

// ---------------------------------------------------------------------------------------------

void RegisterXlsxNeighbours(wb::TXLSSpreadsheetNeighbours& Neighbours, TXlsxDrawingLoader DrawingLoader) {
  Neighbours.CreateXlsxReader = [DrawingLoader](wb::TXc12Manager* Manager, wb::IXLSFormulaHandler* Handler) {
    return std::unique_ptr<wb::IXLSXReader>(std::make_unique<TXLSReadXLSX>(Manager, Handler, DrawingLoader));
  };
  Neighbours.CreateDrawing = [](wb::TXc12Manager* Manager) {
    auto doc = std::make_unique<sheetdrawing::TXPGDocXLSXDrawing>(Manager->Graphics.get());
    // As for the other parts: what the bindings do not know is a warning, the read goes on.
    doc->SetOnError([Manager](TXpgPErrors& e) {
      if (Manager->Errors) Manager->Errors->Warning(e.LastError(), 2001);
    });
    return std::unique_ptr<wb::TObject>(std::move(doc));
  };
  RegisterXlsxWriter(Neighbours);
}

void RegisterXlsxNeighbours(wb::TXLSSpreadsheetNeighbours& Neighbours) {
  RegisterXlsxNeighbours(Neighbours, LoadSheetDrawing);
}

void RegisterXlsxNeighbours() { RegisterXlsxNeighbours(wb::XLSSpreadsheetNeighbours()); }

}  // namespace ooxml
