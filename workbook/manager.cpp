/*
 * Keeps one workbook's data together from read to save: the root object builds the parts in
 * dependency order, clears them in place and runs the steps around reading and saving. On a read,
 * the file data loads content types and core properties, and later sorts the parts the reader did
 * not use into root, workbook, sheet or child lists. On a save, BeforeSave must set the document
 * times before BeginWrite serialises them; sheet parts go out with their sheet, and EndWrite adds
 * the theme and remaining parts and closes the package. The cell events share one record, whose
 * cursor and accepted position carry the state between calls.
 */
#include "workbook/manager.h"

#include <chrono>
#include <cmath>
#include <string>

#include "core/clock.h"
#include "core/unicode.h"
#include "xml/xml_stream.h"
#include "xml/xml_values.h"
#include "workbook/biff_codecs.h"
#include "workbook/cell_references.h"
#include "workbook/format_settings.h"

namespace workbook {

// ---------------------------------------------------------------------------------------------
// TXLSEventCell

void TXLSEventCell::Reset() {
  // One column before the window, because DoWriteCell advances Col before it calls the handler:
  // with FirstCol 0, Col starts at -1 and the first cell offered is column 0.
  Col = FirstCol - 1;
  Row = FirstRow;
  // With both marks at -1, AcceptWriteCell takes a first cell at any row from 0 on.
  AcceptedCol = -1;
  AcceptedRow = -1;
  ClearValue();
}

// The typed fields (BoolValue, FloatValue, StringValue, ErrorValue) keep their old contents;
// ValueType 0 is what says that none of them counts. IsFormula must be reset here, or the next
// plain value would be stored as a formula result.
void TXLSEventCell::ClearValue() {
  ValueType = 0;
  FormulaText.clear();
  IsFormula = false;
  Style = nullptr;
}

bool TXLSEventCell::SetRef(const std::u16string& Text) {
  // Parsed into locals first, so that a text that is no reference leaves the cursor where it was.
  int c = 0, r = 0;
  if (!RefStrToColRow(Text, c, r)) return false;
  Col = c;
  Row = r;
  return true;
}

// Only marks the cell; ValueType stays as it is until a result setter runs and picks the formula
// kind from IsFormula.
void TXLSEventCell::SetFormula(const std::u16string& Text) {
  FormulaText = Text;
  IsFormula = true;
}

void TXLSEventCell::SetAsBoolean(bool Value) {
  BoolValue = Value;
  // The kind is fixed at this moment: a SetFormula that comes after the setter would leave the
  // plain kind in place. The three setters below work the same way.
  ValueType = IsFormula ? cvkBooleanFormula : cvkBoolean;
}

void TXLSEventCell::SetAsError(std::uint8_t Value) {
  ErrorValue = Value;
  ValueType = IsFormula ? cvkErrorFormula : cvkError;
}

void TXLSEventCell::SetAsString(const std::u16string& Value) {
  StringValue = Value;
  ValueType = IsFormula ? cvkStringFormula : cvkString;
}

void TXLSEventCell::SetAsFloat(double Value) {
  FloatValue = Value;
  ValueType = IsFormula ? cvkFloatFormula : cvkFloat;
}

// ---------------------------------------------------------------------------------------------
// Kept parts

TXLSSavedFileData::TXLSSavedFileData() : Children(std::make_unique<TXLSSavedFileDataList>()) {}
TXLSSavedFileData::~TXLSSavedFileData() = default;

// The bytes are taken by value and moved on, so a caller that moves its buffer in pays for no
// copy. Id, External, SourcePartName and DefaultContentType keep their defaults; the caller fills
// them in through the returned pointer.
TXLSSavedFileData* TXLSSavedFileDataList::Add(const std::u16string& RelType, const std::u16string& Target,
                                              std::vector<std::uint8_t> Stream, const std::u16string& ContentType) {
  auto p = std::make_unique<TXLSSavedFileData>();
  p->RelType = RelType;
  p->Target = Target;
  p->Stream = std::move(Stream);
  p->ContentType = ContentType;
  return Add(std::move(p));
}

TXLSSavedFileData* TXLSSavedFileDataList::FindByRelType(const std::u16string& RelType) const {
  // Scans in the order the parts were added, so with several parts of one type the earliest wins.
  for (const auto& p : items_)
    if (p->RelType == RelType) return p.get();
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Default texts

const std::u16string& Xc12DefaultCoreProperties() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid. The creation year 2000 matters: BeforeSave treats a year up to 2000 as not set and puts
  // the current time there.
  static const std::u16string text =
      u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r"
      u"<cp:coreProperties "
      u"xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
      u"xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
      u"xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\r"
      u"  <dc:creator></dc:creator>\r"
      u"  <cp:lastModifiedBy></cp:lastModifiedBy>\r"
      u"  <dcterms:created xsi:type=\"dcterms:W3CDTF\">2000-01-01T12:00:00Z</dcterms:created>\r"
      u"  <dcterms:modified xsi:type=\"dcterms:W3CDTF\">2000-01-01T12:00:00Z</dcterms:modified>\r"
      u"</cp:coreProperties>";
  return text;
}

namespace {

// The per-script fonts of both font lists. The East-Asian typefaces are written as their real
// names rather than the question marks an 8-bit conversion once left of them.
std::u16string ScriptFonts(bool Major) {
  // One script tag with its heading and body typefaces. Most scripts use the same face for both;
  // Arab, for example, gives Times New Roman in the major list and Arial in the minor one.
  struct Entry {
    const char16_t* Script;
    const char16_t* Major;
    const char16_t* Minor;
  };
  static const Entry kEntries[] = {
      {u"Jpan", u"游ゴシック", u"游ゴシック"},
      {u"Hang", u"맑은 고딕", u"맑은 고딕"},
      {u"Hans", u"宋体", u"宋体"},
      {u"Hant", u"新細明體", u"新細明體"},
      {u"Arab", u"Times New Roman", u"Arial"},
      {u"Hebr", u"Times New Roman", u"Arial"},
      {u"Thai", u"Tahoma", u"Tahoma"},
      {u"Ethi", u"Nyala", u"Nyala"},
      {u"Beng", u"Vrinda", u"Vrinda"},
      {u"Gujr", u"Shruti", u"Shruti"},
      {u"Khmr", u"MoolBoran", u"DaunPenh"},
      {u"Knda", u"Tunga", u"Tunga"},
      {u"Guru", u"Raavi", u"Raavi"},
      {u"Cans", u"Euphemia", u"Euphemia"},
      {u"Cher", u"Plantagenet Cherokee", u"Plantagenet Cherokee"},
      {u"Yiii", u"Nuosu SIL", u"Nuosu SIL"},
      {u"Tibt", u"Jomolhari", u"Jomolhari"},
      {u"Thaa", u"MV Boli", u"MV Boli"},
      {u"Deva", u"Mangal", u"Mangal"},
      {u"Telu", u"Gautami", u"Gautami"},
      {u"Taml", u"Latha", u"Latha"},
      {u"Syrc", u"Estrangelo Edessa", u"Estrangelo Edessa"},
      {u"Orya", u"Kalinga", u"Kalinga"},
      {u"Mlym", u"Kartika", u"Kartika"},
      {u"Laoo", u"DokChampa", u"DokChampa"},
      {u"Sinh", u"Iskoola Pota", u"Iskoola Pota"},
      {u"Mong", u"Mongolian Baiti", u"Mongolian Baiti"},
      {u"Viet", u"Times New Roman", u"Arial"},
      {u"Uigh", u"UKIJ Tuz", u"UKIJ Tuz"},
      {u"Geor", u"Sylfaen", u"Sylfaen"},
  };
  std::u16string s;
  for (const Entry& e : kEntries) {
    s += u"\t\t\t\t<a:font script=\"";
    s += e.Script;
    s += u"\" typeface=\"";
    // Major here is the function's flag, while e.Major is the entry's typeface of the same name.
    s += Major ? e.Major : e.Minor;
    s += u"\"/>\r";
  }
  return s;
}

// Joins the theme from fixed pieces in the order DrawingML expects: colours, fonts, then formats.
// Each style list of the format scheme gets three entries, and phClr in them stands for the colour
// of whatever object uses the style.
std::u16string BuildTheme() {
  std::u16string t =
      u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r"
      u"<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"Office Theme\">\r"
      u"\t<a:themeElements>\r"
      u"\t\t<a:clrScheme name=\"Office\">\r"
      u"\t\t\t<a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1>\r"
      u"\t\t\t<a:lt1><a:sysClr val=\"window\" lastClr=\"FFFFFF\"/></a:lt1>\r"
      u"\t\t\t<a:dk2><a:srgbClr val=\"1F497D\"/></a:dk2>\r"
      u"\t\t\t<a:lt2><a:srgbClr val=\"EEECE1\"/></a:lt2>\r"
      u"\t\t\t<a:accent1><a:srgbClr val=\"4F81BD\"/></a:accent1>\r"
      u"\t\t\t<a:accent2><a:srgbClr val=\"C0504D\"/></a:accent2>\r"
      u"\t\t\t<a:accent3><a:srgbClr val=\"9BBB59\"/></a:accent3>\r"
      u"\t\t\t<a:accent4><a:srgbClr val=\"8064A2\"/></a:accent4>\r"
      u"\t\t\t<a:accent5><a:srgbClr val=\"4BACC6\"/></a:accent5>\r"
      u"\t\t\t<a:accent6><a:srgbClr val=\"F79646\"/></a:accent6>\r"
      u"\t\t\t<a:hlink><a:srgbClr val=\"0000FF\"/></a:hlink>\r"
      u"\t\t\t<a:folHlink><a:srgbClr val=\"800080\"/></a:folHlink>\r"
      u"\t\t</a:clrScheme>\r"
      u"\t\t<a:fontScheme name=\"Office\">\r"
      u"\t\t\t<a:majorFont>\r"
      u"\t\t\t\t<a:latin typeface=\"Cambria\"/>\r"
      u"\t\t\t\t<a:ea typeface=\"\"/>\r"
      u"\t\t\t\t<a:cs typeface=\"\"/>\r";
  t += ScriptFonts(true);
  t += u"\t\t\t</a:majorFont>\r"
       u"\t\t\t<a:minorFont>\r"
       u"\t\t\t\t<a:latin typeface=\"Calibri\"/>\r"
       u"\t\t\t\t<a:ea typeface=\"\"/>\r"
       u"\t\t\t\t<a:cs typeface=\"\"/>\r";
  t += ScriptFonts(false);
  // Held as a constant because it goes in twice, in the fill list and again in the background fill
  // list; the second gradient does too. Each of those lists is one solid fill followed by both
  // gradients.
  static const char16_t kGradient1[] =
      u"\t\t\t\t<a:gradFill rotWithShape=\"1\"><a:gsLst>"
      u"<a:gs pos=\"0\"><a:schemeClr val=\"phClr\"><a:tint val=\"50000\"/><a:satMod val=\"300000\"/></a:schemeClr></a:gs>"
      u"<a:gs pos=\"35000\"><a:schemeClr val=\"phClr\"><a:tint val=\"37000\"/><a:satMod val=\"300000\"/></a:schemeClr></a:gs>"
      u"<a:gs pos=\"100000\"><a:schemeClr val=\"phClr\"><a:tint val=\"15000\"/><a:satMod val=\"350000\"/></a:schemeClr></a:gs>"
      u"</a:gsLst><a:lin ang=\"16200000\" scaled=\"1\"/></a:gradFill>\r";
  static const char16_t kGradient2[] =
      u"\t\t\t\t<a:gradFill rotWithShape=\"1\"><a:gsLst>"
      u"<a:gs pos=\"0\"><a:schemeClr val=\"phClr\"><a:shade val=\"51000\"/><a:satMod val=\"130000\"/></a:schemeClr></a:gs>"
      u"<a:gs pos=\"80000\"><a:schemeClr val=\"phClr\"><a:shade val=\"93000\"/><a:satMod val=\"130000\"/></a:schemeClr></a:gs>"
      u"<a:gs pos=\"100000\"><a:schemeClr val=\"phClr\"><a:shade val=\"94000\"/><a:satMod val=\"135000\"/></a:schemeClr></a:gs>"
      u"</a:gsLst><a:lin ang=\"16200000\" scaled=\"0\"/></a:gradFill>\r";
  t += u"\t\t\t</a:minorFont>\r"
       u"\t\t</a:fontScheme>\r"
       u"\t\t<a:fmtScheme name=\"Office\">\r"
       u"\t\t\t<a:fillStyleLst>\r"
       u"\t\t\t\t<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>\r";
  t += kGradient1;
  t += kGradient2;
  t += u"\t\t\t</a:fillStyleLst>\r"
       u"\t\t\t<a:lnStyleLst>\r";
  // The three outline widths are in English Metric Units, 12700 to the point: 0.75, 2 and 3
  // points.
  for (const char16_t* w : {u"9525", u"25400", u"38100"}) {
    t += u"\t\t\t\t<a:ln w=\"";
    t += w;
    t += u"\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
         u"<a:prstDash val=\"solid\"/></a:ln>\r";
  }
  // Shared by all three effect styles; the third adds a scene and a bevel after it, inside the
  // same effectStyle element.
  static const char16_t kShadow[] =
      u"<a:effectLst><a:outerShdw blurRad=\"40000\" dist=\"23000\" dir=\"5400000\" rotWithShape=\"0\">"
      u"<a:srgbClr val=\"000000\"><a:alpha val=\"35000\"/></a:srgbClr></a:outerShdw></a:effectLst>";
  t += u"\t\t\t</a:lnStyleLst>\r"
       u"\t\t\t<a:effectStyleLst>\r";
  t += u"\t\t\t\t<a:effectStyle>";
  t += kShadow;
  t += u"</a:effectStyle>\r\t\t\t\t<a:effectStyle>";
  t += kShadow;
  t += u"</a:effectStyle>\r\t\t\t\t<a:effectStyle>";
  t += kShadow;
  t += u"<a:scene3d><a:camera prst=\"orthographicFront\"><a:rot lat=\"0\" lon=\"0\" rev=\"0\"/></a:camera>"
       u"<a:lightRig rig=\"threePt\" dir=\"t\"><a:rot lat=\"0\" lon=\"0\" rev=\"1200000\"/></a:lightRig></a:scene3d>"
       u"<a:sp3d><a:bevelT w=\"63500\" h=\"25400\"/></a:sp3d></a:effectStyle>\r"
       u"\t\t\t</a:effectStyleLst>\r"
       u"\t\t\t<a:bgFillStyleLst>\r"
       u"\t\t\t\t<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>\r";
  t += kGradient1;
  t += kGradient2;
  t += u"\t\t\t</a:bgFillStyleLst>\r"
       u"\t\t</a:fmtScheme>\r"
       u"\t</a:themeElements>\r"
       u"\t<a:objectDefaults/>\r"
       u"\t<a:extraClrSchemeLst/>\r"
       u"</a:theme>";
  return t;
}

// The theme text declares UTF-8 in its XML header, so its bytes have to be converted to match
// before they go into the package.
std::vector<std::uint8_t> ToUtf8Bytes(const std::u16string& Text) {
  std::string s = core::utf16_to_utf8(Text);
  return std::vector<std::uint8_t>(s.begin(), s.end());
}

// Bridges the package's byte vectors to the stream the DOM parser reads; the bytes are copied, so
// Data is left untouched.
void ParseBytes(xml::TXpgSimpleDOM& DOM, const std::vector<std::uint8_t>& Data) {
  xml::XmlMemoryStream s(std::string(Data.begin(), Data.end()));
  DOM.Parse(s);
}

std::vector<std::uint8_t> SaveBytes(const xml::TXpgSimpleDOM& DOM) {
  xml::XmlMemoryStream s;
  DOM.SaveToStream(s);
  return std::vector<std::uint8_t>(s.Data().begin(), s.Data().end());
}

// Days since 1899-12-30 of a wall time; with Local the local calendar fields count.
double ToDateTime(core::WallTime T, bool Local) {
  using namespace std::chrono;
  // Goes through the calendar fields, so the result shows the local wall clock rather than UTC.
  if (Local) {
    core::LocalTime lt = core::to_local(T);
    auto days = sys_days(
        year_month_day(year(lt.year), month(static_cast<unsigned>(lt.month)), day(static_cast<unsigned>(lt.day))));
    // 25569 is the number of days from 1899-12-30 to 1970-01-01, where the day count of sys_days
    // starts. Noon on 1970-01-02 gives 1 + 25569 + 43200 / 86400 = 25570.5.
    double d = static_cast<double>(days.time_since_epoch().count()) + 25569.0;
    return d + (lt.hour * 3600.0 + lt.minute * 60.0 + lt.second) / 86400.0;
  }
  // Fractions of a second are dropped, so both branches give times in whole seconds.
  double secs = static_cast<double>(duration_cast<seconds>(T.time_since_epoch()).count());
  return std::floor(secs) / 86400.0 + 25569.0;
}

int YearOf(double DateTime) {
  using namespace std::chrono;
  // The floor removes the time of day, and subtracting 25569 goes back to days since 1970. The
  // default creation time, 36526.5, becomes day 10957, which is 2000-01-01, and so the year 2000.
  auto days = sys_days(std::chrono::days(static_cast<long long>(std::floor(DateTime)) - 25569));
  return static_cast<int>(year_month_day(days).year());
}

}  // namespace

const std::u16string& Xc12DefaultTheme() {
  static const std::u16string text = BuildTheme();
  return text;
}

// ---------------------------------------------------------------------------------------------
// TXc12FileData

TXc12FileData::TXc12FileData() { SetDefaults(); }
TXc12FileData::~TXc12FileData() = default;

void TXc12FileData::SetDefaults() {
  // Application properties are filled in only when empty, but the core properties below are
  // replaced on every call. Calling this after a read would therefore lose the core properties
  // that were read.
  if (DocPropsApp.IsEmpty())
    DocPropsApp.LoadFromString(
        u"<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
        u"xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\"/>");
  CoreProperties.LoadFromString(Xc12DefaultCoreProperties());
}

void TXc12FileData::Clear() {
  DocPropsApp.Clear();
  CoreProperties.Clear();
  ContentTypes.Clear();
  RootParts.Clear();
  WorkbookParts.Clear();
  SheetIds.clear();
  // The installed package object stays and is only cleared, so the file data can serve another
  // file without a new SetPackage.
  if (Package) Package->Clear();
  // Comes last, because the default application properties are loaded only into a DOM that is
  // already empty.
  SetDefaults();
}

void TXc12FileData::AddSheetId(const std::u16string& Id) { SheetIds.push_back(TSheetIdLine{Id, nullptr}); }

// The parts object is allocated apart from its line, so the returned pointer survives a later
// AddSheetId that makes the vector grow.
TXLSSavedFileDataSheet* TXc12FileData::SheetParts(int Index) const {
  if (Index < 0 || Index >= SheetIdCount()) return nullptr;
  return SheetIds[static_cast<std::size_t>(Index)].Sheet.get();
}

// Every step that cannot do without the container goes through here, so a missing package ends in
// an exception rather than a null dereference.
IXc12Package& TXc12FileData::RequirePackage() const {
  if (!Package) throw Exception(std::string("The Open XML package format is not available"));
  return *Package;
}

void TXc12FileData::BeginRead(TStream& Stream) {
  IXc12Package& pkg = RequirePackage();
  // AlternateZip is read at this moment and has to be set before the call.
  pkg.OpenRead(Stream, AlternateZip);
  std::vector<std::uint8_t> data;
  if (pkg.ReadContentTypes(data)) ParseBytes(ContentTypes, data);
  // The buffer is used for both reads, so the content types must not linger in it for the second
  // one.
  data.clear();
  // Without a core-properties part nothing is parsed, and the DOM keeps what it held, which after
  // Clear is the default text.
  if (pkg.ReadCoreProperties(data)) ParseBytes(CoreProperties, data);
}

namespace {

// A part of a diagram (its data, layout, style, colours or drawing) related from a drawing.
bool IsDiagramPart(const TXc12UnreadPart& P) {
  // Only the last segment of the type is tested: a type ending in "/diagramData" related from one
  // ending in "/drawing" matches. The npos test keeps out types that have no slash.
  const std::size_t slash = P.RelType.rfind(u'/');
  return P.ParentRelType.ends_with(u"/drawing") && slash != std::u16string::npos &&
         std::u16string_view(P.RelType).substr(slash + 1).starts_with(u"diagram");
}

}  // namespace

// Sorts the unread parts in one pass over the package's list. The sheet lines must already have
// been added with AddSheetId, since a part of a sheet without a line raises an exception. An entry
// that is skipped leaves its slot in kept null, so parts below it are not treated as having a kept
// parent.
void TXc12FileData::CollectUnreadParts() {
  IXc12Package& pkg = RequirePackage();
  std::vector<TXc12UnreadPart> parts;
  pkg.LoadUnreadParts(parts);
  // The kept part made of each list entry, to hang kept descendants under their kept source.
  std::vector<TXLSSavedFileData*> kept(parts.size(), nullptr);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    TXc12UnreadPart& p = parts[i];
    // A parent counts only when it stands earlier in the list and was itself kept. For entry 5
    // with ParentIndex 2, kept[2] must be set; a parent at position 7 would not be known yet. The
    // range test also guards the indexing.
    const bool keptParent = p.ParentIndex >= 0 && static_cast<std::size_t>(p.ParentIndex) < i &&
                            kept[static_cast<std::size_t>(p.ParentIndex)];
    if (!p.Internal) {
      // A kept part names its external targets by their relationship ids: they go along with it.
      // Those of a consumed part are the reader's (hyperlinks, linked files).
      if (keptParent) {
        // Stored without bytes or content type, since only the relationship is written back.
        TXLSSavedFileData* link =
            kept[static_cast<std::size_t>(p.ParentIndex)]->Children->Add(p.RelType, p.Target, {}, u"");
        link->Id = p.Id;
        link->External = true;
      }
      continue;
    }
    // Left out by file name, whatever their parent. The rfind with position 0 is a prefix test, so
    // printerSettings1.bin matches as well.
    if (p.FileName == u"calcChain.xml" || p.FileName == u"app.xml" || p.FileName.rfind(u"printerSettings", 0) == 0)
      continue;
    if (!p.HasData) {
      // Missing, damaged or unsafe: the package noted why. A save fills a theme's place itself.
      if (p.RelType == kRelTypeTheme)
        pkg.AddProblem(u"Theme \"" + p.PartName + u"\" not kept: a save writes the default theme in its place");
      continue;
    }
    // The tests below run from the most specific source to the most general, and the first match
    // decides the list. A kept parent goes before all others, so a diagram under a kept drawing is
    // kept with it.
    TXLSSavedFileDataList* list = nullptr;
    std::u16string source;
    if (!keptParent && p.ParentWasRead && IsDiagramPart(p)) {
      // A drawing written again leaves its diagrams' frames out: their parts go with them, said
      // once per part, rather than stay in the package with nothing naming them.
      pkg.AddProblem(u"Diagram part \"" + p.PartName + u"\" of drawing \"" + p.ParentPartName +
                     u"\" left out: a save does not keep diagrams");
      continue;
    }
    if (keptParent) {
      // Hangs off another kept part: written back under it, so that its target keeps resolving.
      list = kept[static_cast<std::size_t>(p.ParentIndex)]->Children.get();
    } else if (p.ParentRelType == kRelTypeWorksheet || p.ParentRelType == kRelTypeChartsheet) {
      // Matches the sheet by the relationship id it has in the workbook, the same id AddSheetId
      // recorded.
      TSheetIdLine* line = nullptr;
      for (TSheetIdLine& l : SheetIds)
        if (l.Id == p.ParentId) {
          line = &l;
          break;
        }
      if (!line) throw Exception(u"Unknown OPC sheet id \"" + p.ParentId + u"\"");
      // Made on the first part only, so SheetParts gives null for a sheet that has nothing kept.
      if (!line->Sheet) line->Sheet = std::make_unique<TXLSSavedFileDataSheet>();
      list = p.RelType == kRelTypeTable ? &line->Sheet->Tables : &line->Sheet->Parts;
    } else if (p.ParentRelType == kRelTypeOfficeDocument) {
      // A kept theme lands here, which is where EndWrite looks before it writes the default one.
      list = &WorkbookParts;
    } else if (p.ParentIsRoot) {
      list = &RootParts;
    } else if (p.ParentWasRead) {
      // The source was consumed and is written again: related again from the part of that name.
      list = &RootParts;
      // Tells this entry apart from a true root part in the same list: with the name set, it is
      // related again from the part written under that name.
      source = p.ParentPartName;
    } else {
      pkg.AddProblem(u"Part \"" + p.PartName + u"\" not kept: its source part is not kept");
      continue;
    }
    // The bytes are moved out of the entry; its names and ids are still intact for the lines
    // below.
    TXLSSavedFileData* part = list->Add(p.RelType, p.Target, std::move(p.Data), p.ContentType);
    part->SourcePartName = source;
    part->Id = p.Id;
    // The extension's default type is recorded only when the part had no content type of its own.
    if (part->ContentType.empty()) part->DefaultContentType = p.DefaultContentType;
    // Registers the part so that later entries naming this position as their parent can hang under
    // it.
    kept[i] = part;
  }
}

void TXc12FileData::BeginWrite(TStream& Stream) {
  IXc12Package& pkg = RequirePackage();
  // The same package object may just have served a read, so it is cleared before it is opened for
  // writing.
  pkg.Clear();
  pkg.OpenWrite(Stream, AlternateZip, ZipLevelIndex);
  // The properties are serialised here, so times set after this call would not reach the file;
  // BeforeSave has to run first.
  pkg.AddCoreProperties(SaveBytes(CoreProperties));
}

// Has to be called while the item of that sheet is being written, because the package attaches the
// parts to the current sheet. Tables follow the other parts, and a sheet with nothing kept returns
// without needing a package.
void TXc12FileData::WriteSheetParts(int SheetIndex) {
  TXLSSavedFileDataSheet* sheet = SheetParts(SheetIndex);
  if (!sheet) return;
  IXc12Package& pkg = RequirePackage();
  for (const auto& p : sheet->Parts) pkg.WritePart(TXc12PartParent::Sheet, *p);
  for (const auto& p : sheet->Tables) pkg.WritePart(TXc12PartParent::Sheet, *p);
}

void TXc12FileData::EndWrite() {
  IXc12Package& pkg = RequirePackage();
  // Decided by the kept parts of the workbook: a theme among them is written back by
  // WriteSavedParts, and the default one then stays out, so the file does not get two.
  if (!WorkbookParts.FindByRelType(kRelTypeTheme)) WriteDefaultTheme();
  WriteSavedParts();
  // Must stay last, after the theme and the saved parts have been handed over.
  pkg.Close();
}

void TXc12FileData::WriteSavedParts() {
  IXc12Package& pkg = RequirePackage();
  // Walks only the top level of the list; WritePart itself takes care of the children under each
  // part.
  for (const auto& p : RootParts) pkg.WritePart(TXc12PartParent::Root, *p);
  for (const auto& p : WorkbookParts) pkg.WritePart(TXc12PartParent::Workbook, *p);
}

void TXc12FileData::WriteDefaultTheme() { RequirePackage().AddTheme(ToUtf8Bytes(Xc12DefaultTheme()), 1); }

// ---------------------------------------------------------------------------------------------
// TXc12DocProps

double TXc12DocProps::GetCreated() const {
  // Looks the node up anew on each call, so it keeps working after FileData clears and reloads the
  // DOM. The 0 for a missing node is the value BeforeSave tests for.
  xml::TXpgDOMNode* n = DOM->Root()->Find(u"cp:coreProperties/dcterms:created", false);
  return n ? xml::XmlStrToDateTime(n->Text) : 0;
}

void TXc12DocProps::SetCreated(double Value) {
  if (xml::TXpgDOMNode* n = DOM->Root()->Find(u"cp:coreProperties/dcterms:created", false))
    n->Text = xml::XmlDateTimeToStr(Value);
}

void TXc12DocProps::SetModified(double Value) {
  if (xml::TXpgDOMNode* n = DOM->Root()->Find(u"cp:coreProperties/dcterms:modified", false))
    n->Text = xml::XmlDateTimeToStr(Value);
}

// ---------------------------------------------------------------------------------------------
// TXc12Manager

TXc12Manager::TXc12Manager(TXLSClassFactory* AClassFactory, TXLSErrorManager* AErrors)
    : Errors(AErrors), ClassFactory(AClassFactory) {
  ReadLocalePaperSize();
  // Where the comma is the decimal separator it cannot also part array columns, so a backslash
  // does: {1,5\2,5} is then two numbers. The settings are read once here, and later changes to
  // them do not reach this manager.
  ArrayColSeparator = TFormatSettings::GetDecimalSeparator() == u',' ? u'\\' : u',';
  ListSeparator = TFormatSettings::GetListSeparator();
  // Made here rather than in CreateParts, so the cell record exists for the manager's whole life.
  EventCell = std::make_unique<TXLSEventCell>();
}

TXc12Manager::~TXc12Manager() {
  // The sheets give their uses back to the shared strings and the style sheet: they go first.
  XLinks.reset();
  Worksheets.reset();
  Workbook.reset();
  // The shared strings were built on a pointer to the style sheet, so they go before it.
  SST.reset();
  StyleSheet.reset();
  FileData.reset();
  EventCell.reset();
  Graphics.reset();
  DocProps.reset();
}

// The order follows the pointers handed on: the style sheet before the shared strings, both before
// the worksheets, and the file data before the document properties, which point into its
// core-properties DOM. Those pointers stay good because Clear empties the parts in place instead
// of making new ones.
void TXc12Manager::CreateParts() {
  FileData = std::make_unique<TXc12FileData>();
  StyleSheet = std::make_unique<TXc12DataStyleSheet>();
  SST = std::make_unique<TXc12DataSST>(StyleSheet.get());
  Workbook = std::make_unique<TXc12DataWorkbook>(ClassFactory);
  Worksheets = std::make_unique<TXc12DataWorksheets>(ClassFactory, StyleSheet.get(), SST.get());
  XLinks = std::make_unique<TXc12DataXLinks>();
  Graphics = std::make_unique<TXc12GraphicManager>(Errors);
  DocProps = std::make_unique<TXc12DocProps>(&FileData->CoreProperties);
}

void TXc12Manager::Clear() {
  XLinks->Clear();
  // Cleared before the shared strings and the style sheet, as in the destructor. Version,
  // Filename, Password, the separators and the event handlers are not touched.
  Worksheets->Clear();
  Workbook->Clear();
  SST->Clear();
  StyleSheet->Clear();
  FileData->Clear();
  Graphics->Clear();
  // Not owned, so the pointer is only dropped.
  BIFFExternalNames = nullptr;
}

// May run before CreateParts, but then only Version is stored: the flag goes to a table that
// exists at the time of the call.
void TXc12Manager::SetVersion(TExcelVersion Value) {
  Version = Value;
  // The table holds every text as it is, in every version: the .xlsx reader decodes the _xHHHH_
  // escapes of its parts and the writer makes them, so a text escaped here would be escaped twice.
  if (SST) SST->AlreadyEscaped = true;
}

void TXc12Manager::AfterRead() {
  // Reset before the steps below, so OnAfterRead already sees a manager that is no longer reading;
  // it runs last, when palette and strings are done.
  IsReading = false;
  StyleSheet->ApplyPalette();
  SST->AfterRead();
  if (OnAfterRead) OnAfterRead(this);
}

void TXc12Manager::BeforeSave() {
  StyleSheet->Compact();
  Graphics->ResetWritten();
  // The style sheet and graphics are prepared in any case; switching the document properties off
  // only leaves their times as they are.
  if (!DocProps->Enabled) return;
  core::WallTime now = core::current_clock().now();
  double created = DocProps->GetCreated();
  // A year up to 2000 counts as not set, which covers the default text's 2000-01-01; a file
  // created in 2001 keeps its date. The test for 0 comes first, so YearOf is not asked about a
  // missing time.
  if (created == 0 || YearOf(created) <= 2000) DocProps->SetCreated(ToDateTime(now, true));
  DocProps->SetModified(ToDateTime(now, false));
}

void TXc12Manager::BeginProgress(TXLSProgressType AType, int Total) {
  // Type and total are stored even without a handler, because WorkProgress and EndProgress take
  // them from here.
  ProgressType = AType;
  ProgressTotal = Total;
  if (OnProgress) OnProgress(AType, xpsBegin, 0);
}

void TXc12Manager::WorkProgress(int Index) {
  // The total must be above 0, which keeps the division valid; the cast makes it a fraction, so
  // step 25 of 200 reports 0.125.
  if (OnProgress && ProgressTotal > 0) OnProgress(ProgressType, xpsWork, static_cast<double>(Index) / ProgressTotal);
}

void TXc12Manager::EndProgress() {
  if (OnProgress) OnProgress(ProgressType, xpsEnd, 1.0);
}

void TXc12Manager::DoReadCell() {
  if (OnReadCell) OnReadCell(EventCell.get());
}

bool TXc12Manager::AcceptWriteCell() {
  // A cell is accepted only when it comes after the last one in row order: a later row, or a later
  // column of the same row. Rows written out of order would make an invalid sheet.
  TXLSEventCell& e = *EventCell;
  // After row 2, column 5, the cells at row 2, column 6 and row 3, column 0 are taken, while row
  // 2, column 5 again or anything in row 1 is refused.
  bool ok = e.Row > e.AcceptedRow || (e.Row == e.AcceptedRow && e.Col > e.AcceptedCol);
  // A refusal also turns HasCell false; the accepted marks stay, so the next cell is still
  // compared with the last one taken.
  e.MoreCells = ok;
  if (ok) {
    e.AcceptedCol = e.Col;
    e.AcceptedRow = e.Row;
  }
  return ok;
}

// Each call offers one cell or ends a row. With columns 0 to 2 and Col at -1 after Reset, three
// calls offer columns 0, 1 and 2; the fourth calls no handler, moves to the start of the next row
// and sets MoreCells to False. The call after that offers column 0 there, if the row is within
// LastRow.
void TXc12Manager::DoWriteCell(bool Peek) {
  if (!OnWriteCell) return;
  TXLSEventCell& e = *EventCell;
  // Worked out afresh from the row on every call, so the False left by a row end does not stop the
  // walk; only passing LastRow or setting Stop does.
  e.MoreCells = e.LastRow >= e.Row;
  if (!e.HasCell()) return;
  if (e.Col < e.LastCol) {
    if (e.Row < 0) e.Row = e.FirstRow;
    if (Peek) return;
    // The cursor lives in the record the handler receives, so a handler that moves Col forward
    // makes the next call continue from there.
    ++e.Col;
    OnWriteCell(EventCell.get());
  } else {
    e.Col = e.FirstCol - 1;
    ++e.Row;
    e.MoreCells = false;
  }
}

// Takes the first match in sheet order. The result is the table's position within that sheet's own
// list, so it means something only together with Tables.
int TXc12Manager::FindTable(const std::u16string& Name, TXc12Tables*& Tables, int& SheetIndex) const {
  for (int s = 0; s < Worksheets->Count(); ++s) {
    TXc12DataWorksheet* sheet = Worksheets->GetItem(s);
    const int t = sheet->Tables.FindByName(Name);
    if (t >= 0) {
      Tables = &sheet->Tables;
      // The sheet's own Index field, not the loop position.
      SheetIndex = sheet->Index;
      return t;
    }
  }
  return -1;
}

// Puts the file name in brackets behind its directory: C:\data\a.xlsx gives C:\data\[a.xlsx], and
// a bare a.xlsx gives [a.xlsx]. Without a file name the prefix is empty, not a pair of brackets.
std::u16string TXc12Manager::GetBookPrefix() const {
  if (Filename.empty()) return std::u16string();
  // Either kind of slash ends the directory, whichever comes last.
  std::size_t slash = Filename.find_last_of(u"\\/");
  std::size_t cut = slash == std::u16string::npos ? 0 : slash + 1;
  return Filename.substr(0, cut) + u"[" + Filename.substr(cut) + u"]";
}

void TXc12Manager::ReadLocalePaperSize() {
  // The library's locale is fixed and settable; its paper size stands for the system's setting.
  switch (TFormatSettings::GetPaperSize()) {
    case 1: LocalePaperSize = 1; break;
    case 5: LocalePaperSize = 5; break;
    case 8: LocalePaperSize = 8; break;
    // Any other size, 3 for example, becomes 9, so the field holds 1, 5, 8 or 9 after this call.
    default: LocalePaperSize = 9; break;
  }
}

}  // namespace workbook
