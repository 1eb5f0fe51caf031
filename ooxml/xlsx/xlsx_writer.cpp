// The driver of the .xlsx writer: the order in which the parts are produced (it fixes every
// relationship id), the extended document properties, and the helpers that save one binding root
// into one package part.
#include "ooxml/xlsx/xlsx_writer.h"

#include <unordered_set>
#include <utility>

#include "core/strings.h"
#include "core/unicode.h"
#include "formula/language/byte_code.h"
#include "formula/language/function_table.h"
#include "formula/language/tokenizer.h"
#include "ooxml/binding/gen/docprops_app.h"
#include "ooxml/opc/file_data.h"
#include "ooxml/opc/opc_streams.h"
#include "ooxml/spreadsheetml/sml_document.h"
#include "ooxml/xlsx/xlsx_reader.h"
#include "workbook/biff_codecs.h"
#include "workbook/cell_store.h"
#include "workbook/error_manager.h"
#include "workbook/format_settings.h"
#include "workbook/manager.h"
#include "workbook/sheet_names.h"
#include "xml/xml_writer.h"

namespace ooxml {

namespace wb = workbook;
using namespace sml;

namespace {

// Number texts use "." and formula texts "," while a package is written; the caller's separators
// come back however the write ends.
class TSeparatorScope {
public:
  TSeparatorScope()
      : list_(wb::TFormatSettings::GetListSeparator()), decimal_(wb::TFormatSettings::GetDecimalSeparator()) {
    wb::TFormatSettings::SetListSeparator(u',');
    wb::TFormatSettings::SetDecimalSeparator(u'.');
  }
  ~TSeparatorScope() {
    wb::TFormatSettings::SetListSeparator(list_);
    wb::TFormatSettings::SetDecimalSeparator(decimal_);
  }
  TSeparatorScope(const TSeparatorScope&) = delete;
  TSeparatorScope& operator=(const TSeparatorScope&) = delete;

private:
  char16_t list_;
  char16_t decimal_;
};

}  // namespace

TXLSWriteXLSX::TXLSWriteXLSX(wb::TXc12Manager* Manager, wb::IXLSFormulaHandler* FormulaHandler)
    : Manager_(Manager), FormulaHandler_(FormulaHandler), Doc_(std::make_unique<TXPGDocXLSX>()) {}

TXLSWriteXLSX::~TXLSWriteXLSX() = default;

void TXLSWriteXLSX::Write(wb::TStream& Stream) {
  TSeparatorScope separators;
  Package_ = &OPCPackageOf(*Manager_->FileData);
  Manager_->FileData->BeginWrite(Stream);
  MacroProjectLeftOut_.clear();
  CallsByName_.clear();
  Package_->CreateWorkbook(MacroEnabled());
  NameSheets();
  WriteDocPropsApp();
  WriteStyles();
  wb::TXc12DataWorksheets& sheets = *Manager_->Worksheets;
  for (int i = 0; i < sheets.Count(); ++i) {
    wb::TXc12DataWorksheet& sheet = *sheets.GetItem(i);
    if (sheet.IsChartsheet) WriteChartsheet(sheet);
    else WriteWorksheet(sheet);
  }
  CurrentSheet_ = nullptr;
  CurrentSheetItem_ = nullptr;
  WriteSharedStrings();
  WriteConnections();
  WriteWorkbook();
  Manager_->FileData->EndWrite();
  // What the package met while writing (kept parts it could not place, relationships left out).
  if (Manager_->Errors)
    for (const std::u16string& problem : Package_->Problems) Manager_->Errors->Warning(problem, 2002);
  WarnMacroProjectLeftOut();
}

bool TXLSWriteXLSX::MacroEnabled() {
  const wb::TXLSSavedFileData* vba = Manager_->FileData->WorkbookParts.FindByRelType(reltype::kVbaProject);
  if (!vba) return false;
  // The package of an .xlsm or .xltm file is typed as holding macros; that of any other name is not
  // (a program refuses an .xlsx file typed so) and holds no macro project, as other programs save it
  // (the package leaves the project out).
  const std::u16string& name = Manager_->Filename;
  const std::u16string ext = name.size() >= 5 ? name.substr(name.size() - 5) : std::u16string();
  if (core::ascii_iequals(ext, u".xlsm") || core::ascii_iequals(ext, u".xltm")) return true;
  MacroProjectLeftOut_ = vba->Target;
  return false;
}

void TXLSWriteXLSX::NoteCallsByName(const wb::TXLSFormulaHelper& Formula, const std::u16string& Cell) {
  if (MacroProjectLeftOut_.empty()) return;
  auto note = [&](const std::u16string& Name) {
    if (formula::XLSFuncNames().FindName(Name) >= 0 || formula::WithoutNewerFunctionPrefix(Name).size() < Name.size())
      return;
    auto& [written, cells] = CallsByName_[wb::UpperCaseW(Name)];
    if (written.empty()) written = Name;
    if (cells.empty() || cells.back() != Cell) cells.push_back(Cell);
  };
  if (Formula.HasPtgs()) {
    // Tokens that do not walk are told when the formula is decoded for the save.
    try {
      formula::TXLSIteratePtgs it(Formula.Ptgs, Formula.PtgsLen);
      while (it.Next()) {
        const std::uint8_t* p = it.Current();
        // The function's name follows its argument count and its length in characters.
        if (p[0] != formula::xptgFuncName) continue;
        std::u16string name(static_cast<std::size_t>(p[2] | p[3] << 8), u'\0');
        for (std::size_t i = 0; i < name.size(); ++i) name[i] = static_cast<char16_t>(p[4 + 2 * i] | p[5 + 2 * i] << 8);
        note(name);
      }
    } catch (const std::exception&) {
    }
    return;
  }
  // A formula kept as its text (compiled when calculated).
  wb::TXLSErrorManager quiet;
  quiet.SetSilent(true);
  formula::TXLSTokenizer tokenizer(quiet);
  formula::TXLSTokenList tokens;
  if (!tokenizer.Parse(Formula.SourceText, tokens)) return;
  for (const formula::TXLSFormulaToken& t : tokens)
    if (t.Kind == formula::xtkFunction) note(t.Text);
}

void TXLSWriteXLSX::WarnMacroProjectLeftOut() {
  if (MacroProjectLeftOut_.empty() || !Manager_->Errors) return;
  const std::u16string& name = Manager_->Filename;
  std::u16string text = u"The workbook's macro project (" + MacroProjectLeftOut_ + u") is left out of " +
                        (name.empty() ? std::u16string(u"a package") : u"\"" + name + u"\"") +
                        u", typed as a workbook without macros: saved as .xlsm it is kept";
  if (!CallsByName_.empty()) {
    // A function the project defines calculates #NAME? without it: each is named with its cells.
    text += u". Cells that call a function the project may define calculate #NAME? without it:";
    const char16_t* separator = u" ";
    for (const auto& [key, calls] : CallsByName_) {
      const auto& [function, cells] = calls;
      text += separator + (u"function \"" + function) + u"\" in " + cells.front();
      if (cells.size() > 1) text += u" and " + core::utf8_to_utf16(std::to_string(cells.size() - 1)) + u" more";
      separator = u"; ";
    }
  }
  Manager_->Errors->Warning(text, 2002);
}

void TXLSWriteXLSX::NameSheets() {
  // A name the writer cannot hold in an attribute (with the sheet's other attributes) is cut to the
  // characters other applications take, unique among the names saved, so that a name the read
  // accepted never refuses the save. Formulas that name the sheet keep the whole name.
  constexpr std::size_t kOtherAttributes = 256;
  const wb::TXc12DataWorksheets& sheets = *Manager_->Worksheets;
  std::vector<bool> fits;
  std::unordered_set<std::u16string> taken;
  for (int i = 0; i < sheets.Count(); ++i) {
    std::string escaped;
    xml::XmlAppendEscaped(escaped, sheets.GetItem(i)->Name, true);
    fits.push_back(escaped.size() + kOtherAttributes < xml::TXpgWriteXML::kAttributeLimit);
    if (fits.back()) taken.insert(wb::UpperCaseW(sheets.GetItem(i)->Name));
  }
  SheetNames_.clear();
  for (int i = 0; i < sheets.Count(); ++i) {
    const std::u16string& name = sheets.GetItem(i)->Name;
    if (fits[static_cast<std::size_t>(i)]) {
      SheetNames_.push_back(name);
      continue;
    }
    std::size_t end = wb::kSheetNameMost;
    if (name[end - 1] >= 0xD800 && name[end - 1] <= 0xDBFF) --end;  // a pair stays whole
    std::u16string cut = name.substr(0, end);
    if (taken.count(wb::UpperCaseW(cut))) cut = wb::NumberedSheetName(cut, taken);
    taken.insert(wb::UpperCaseW(cut));
    if (Manager_->Errors)
      Manager_->Errors->Warning(u"Sheet \"" + core::quoted_cut(name) +
                                    u"\" has a name longer than the .xlsx writer can hold: it is saved as \"" + cut +
                                    u"\"",
                                2002);
    SheetNames_.push_back(std::move(cut));
  }
}

void TXLSWriteXLSX::WriteDocPropsApp() {
  docprops::TXPGDocDocPropsApp doc;
  // The kept document goes through the binding so that its other members are written as they stand.
  {
    XmlMemoryStream kept;
    Manager_->FileData->DocPropsApp.SaveToStream(kept);
    kept.SetPosition(0);
    doc.LoadFromStream(kept);
  }
  docprops::TCT_Properties& p = *doc.Root().Properties;
  p.Application = u"Microsoft Excel";
  p.AppVersion = u"12.000";
  wb::TXc12DataWorksheets& sheets = *Manager_->Worksheets;
  const int count = sheets.Count();

  // Without sheets there is nothing to list: a vector holds one item at least and a variant its
  // value, so the lists are left out (an empty one is a part the schema refuses).
  if (count == 0) {
    p.HeadingPairs->Clear();
    p.TitlesOfParts->Clear();
  } else {
    docprops::TCT_Vector& pairs = *p.HeadingPairs->vector;
    pairs.Clear();
    pairs.size = 2;
    pairs.baseType = static_cast<std::uint16_t>(docprops::ST_VectorBaseType.Find(u"variant"));
    pairs.Create_variant()->Add()->lpstr = u"Worksheets";
    pairs.variant->Add()->i4 = count;

    docprops::TCT_Vector& titles = *p.TitlesOfParts->vector;
    titles.Clear();
    titles.size = count;
    titles.baseType = static_cast<std::uint16_t>(docprops::ST_VectorBaseType.Find(u"lpstr"));
    for (int i = 0; i < count; ++i) titles.lpstr.Add(SheetNames_[static_cast<std::size_t>(i)]);
  }

  XmlMemoryStream xml;
  doc.SaveToStream(xml);
  wb::TPointerMemoryStream part(xml.Data().data(), static_cast<std::int64_t>(xml.Data().size()));
  Package_->AddAppProperties(part);
}

void TXLSWriteXLSX::SetRootNamespaces(bool Relationships) {
  TStringXpgList& a = Doc_->Root().Attributes;
  a.Clear();
  a.AddAttribute(u"xmlns", kSpreadsheetMLNamespace);
  if (Relationships) a.AddAttribute(u"xmlns:r", kOfficeRelationshipsNamespace);
}

void TXLSWriteXLSX::SavePart(TOPCItem* Item, TXPGBase& Root) {
  XmlMemoryStream xml;
  sml::SavePart(*Doc_, xml, Root);
  wb::TPointerMemoryStream part(xml.Data().data(), static_cast<std::int64_t>(xml.Data().size()));
  Package_->WriteItem(Item, part);
}

void TXLSWriteXLSX::StreamPart(TOPCItem* Item, TXPGBase& Root) {
  io::TStream* entry = Package_->BeginItemWrite(Item);
  XmlOverTStream xml(*entry);
  sml::SavePart(*Doc_, xml, Root);
  Package_->EndItemWrite(Item, entry);
}

void TXLSWriteXLSX::StreamTree(TOPCItem* Item, const TXpgSimpleDOM& Tree) {
  io::TStream* entry = Package_->BeginItemWrite(Item);
  XmlOverTStream xml(*entry);
  Tree.SaveToStream(xml);
  Package_->EndItemWrite(Item, entry);
}

// ---------------------------------------------------------------------------------------------

void RegisterXlsxWriter(wb::TXLSSpreadsheetNeighbours& Neighbours) {
  Neighbours.CreateXlsxWriter = [](wb::TXc12Manager* Manager, wb::IXLSFormulaHandler* Handler) {
    return std::unique_ptr<wb::IXLSXWriter>(std::make_unique<TXLSWriteXLSX>(Manager, Handler));
  };
}

}  // namespace ooxml
