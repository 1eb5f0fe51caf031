/*
 * Builds worksheets and keeps their order and numbering. A sheet creates its cell store and asks
 * the class factory for its links, merges, autofilter, conditional formats, validations and
 * drawing, so a program can substitute subclasses. The sheet list hands each sheet the shared
 * string table and style sheet, and after an insert, delete or move it copies the new positions
 * into the cell stores. Sheet names are looked up without regard to case and quoted where a
 * formula would misread them.
 */
#include "workbook/worksheet_data.h"

#include "workbook/biff_codecs.h"
#include "workbook/cell_store_links.h"
#include "workbook/shared_strings.h"
#include "workbook/style_sheet.h"

namespace workbook {

std::unique_ptr<TCellArea> TXc12Hyperlinks::CreateArea() {
  auto h = FactoryCreate<TXc12Hyperlink>(ClassFactory_, fokHyperlink, this);
  h->Clear();
  return h;
}

TXc12Hyperlink* TXc12Hyperlinks::Add() {
  // The cast holds because CreateArea above makes nothing but hyperlinks. The base is named
  // explicitly, since this Add hides the inherited one.
  return static_cast<TXc12Hyperlink*>(TObjectList<TCellArea>::Add(CreateArea()));
}

std::unique_ptr<TCellArea> TXc12MergedCells::CreateArea() {
  return FactoryCreate<TXc12MergedCell>(ClassFactory_, fokMergedCell, nullptr);
}

TXc12MergedCell* TXc12MergedCells::AddArea(const TXLSCellArea& Area) {
  auto m = CreateArea();
  m->SetArea(Area);
  return static_cast<TXc12MergedCell*>(TObjectList<TCellArea>::Add(std::move(m)));
}

void TXc12SheetPr::Clear() {
  syncHorizontal = syncVertical = false;
  ClearCellArea(syncRef);
  transitionEvaluation = transitionEntry = false;
  published = true;
  codeName.clear();
  filterMode = false;
  enableFormatConditionsCalculation = true;
  tabColor = TXc12Color();
  // Must follow the assignment of a fresh colour, which would overwrite it.
  tabColor.ColorType = xctUnassigned;
  OutlinePr = TXc12OutlinePr();
  PageSetUpPr = TXc12PageSetupPr();
}

TXc12InputCell* Tx12InputCells::AddFromText(const std::u16string& Text) {
  auto c = std::make_unique<TXc12InputCell>();
  int col = 0, row = 0;
  // Parsing goes into locals, so a text that is no reference leaves the cell at its initial 0, 0.
  if (RefStrToColRow(Text, col, row)) {
    c->Col = col;
    c->Row = row;
  }
  return Add(std::move(c));
}

TXc12DataWorksheet::TXc12DataWorksheet(TXLSClassFactory* AClassFactory, TXc12DataStyleSheet* AStyleSheet,
                                       TXc12DataSST* ASST, int AIndex)
    : ClassFactory(AClassFactory),
      SST(ASST),
      StyleSheet(AStyleSheet),
      Cells(CreateCellStore(AIndex, ASST, AStyleSheet)),
      Comments(AStyleSheet),
      Hyperlinks(FactoryCreate<TXc12Hyperlinks>(AClassFactory, fokHyperlinks, nullptr, AClassFactory)),
      MergedCells(FactoryCreate<TXc12MergedCells>(AClassFactory, fokMergedCells, nullptr, AClassFactory)),
      CustomSheetViews(AClassFactory),
      Tables(AClassFactory) {
  Index = AIndex;
  if (ClassFactory) {
    std::unique_ptr<TObject> obj = ClassFactory->CreateObject(fokAutofilter, this);
    // Ownership passes to AutoFilter only once the cast succeeds; an object of another class is
    // freed with obj, and the plain autofilter below takes its place.
    if (auto* af = dynamic_cast<TXc12AutoFilter*>(obj.get())) {
      obj.release();
      AutoFilter.reset(af);
    }
  }
  if (!AutoFilter) AutoFilter = std::make_unique<TXc12AutoFilter>(ClassFactory);
  ConditionalFormats =
      FactoryCreate<TXc12ConditionalFormattings>(ClassFactory, fokConditionalFormats, nullptr, ClassFactory);
  ConditionalFormats->Sheet = this;
  if (!ConditionalFormats->ClassFactory) ConditionalFormats->ClassFactory = ClassFactory;
  DataValidations = FactoryCreate<TXc12DataValidations>(ClassFactory, fokDataValidations, nullptr, ClassFactory);
  if (!DataValidations->ClassFactory) DataValidations->ClassFactory = ClassFactory;
  if (ClassFactory) Drawing = ClassFactory->CreateObject(fokDrawing, this);
  // Gives a new sheet one view from the start.
  SheetViews.Add();
}

TXc12DataWorksheet::~TXc12DataWorksheet() = default;

namespace {

bool AsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool AsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// A bare name a formula would read as something else: a number, a Boolean, a cell of either
// notation ("A1", "R1C1", "C", "rc2").
bool ReadsAsOther(const std::u16string& Name) {
  // Needs a non-empty name; GetQuotedName tests that first.
  if (AsciiDigit(Name[0])) return true;
  std::u16string upper;
  for (char16_t c : Name) upper.push_back(c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c);
  if (upper == u"TRUE" || upper == u"FALSE") return true;
  std::size_t i = 0;
  while (i < upper.size() && AsciiLetter(upper[i])) ++i;
  // One to three letters followed by digits alone read as a cell: "AB12" matches, while "Sheet1"
  // has five letters and does not. No column or row limit is applied, so "ZZZ9" counts too.
  if (i > 0 && i <= 3 && i < upper.size()) {
    std::size_t j = i;
    while (j < upper.size() && AsciiDigit(upper[j])) ++j;
    if (j == upper.size()) return true;
  }
  // Row and column parts are both optional, each with optional digits. "RC2" is consumed to its
  // end and matches; "Rate" stops after the R and does not.
  i = 0;
  if (i < upper.size() && upper[i] == u'R')
    for (++i; i < upper.size() && AsciiDigit(upper[i]);) ++i;
  if (i < upper.size() && upper[i] == u'C')
    for (++i; i < upper.size() && AsciiDigit(upper[i]);) ++i;
  return i == upper.size();
}

}  // namespace

std::u16string TXc12DataWorksheet::GetQuotedName() const {
  bool plain = !Name.empty();
  for (char16_t c : Name)
    if (!AsciiLetter(c) && !AsciiDigit(c)) plain = false;
  // "Sheet1" is returned bare, but "Q1" becomes 'Q1' because it reads as a cell.
  if (plain && !ReadsAsOther(Name)) return Name;
  // Formula text doubles an apostrophe inside a quoted sheet name; a single one would end it.
  std::u16string q = u"'";
  for (char16_t c : Name) {
    q.push_back(c);
    if (c == u'\'') q.push_back(c);
  }
  q.push_back(u'\'');
  return q;
}

TXc12DataWorksheet* TXc12DataWorksheets::Add(int SheetId) {
  auto s = std::make_unique<TXc12DataWorksheet>(ClassFactory_, StyleSheet_, SST_, Count());
  // Count is taken before the append: with three sheets present, a negative SheetId yields 4.
  s->SheetId = SheetId < 0 ? Count() + 1 : SheetId;
  return TObjectList<TXc12DataWorksheet>::Add(std::move(s));
}

TXc12DataWorksheet* TXc12DataWorksheets::InsertSheet(int Index, int SheetId) {
  // Index equal to Count is allowed and appends.
  if (Index < 0 || Index > Count()) RaiseListIndexError(Index);
  auto s = std::make_unique<TXc12DataWorksheet>(ClassFactory_, StyleSheet_, SST_, Index);
  s->SheetId = SheetId < 0 ? Count() + 1 : SheetId;
  TXc12DataWorksheet* r = Insert(Index, std::move(s));
  SyncStoreIndexes();
  return r;
}

void TXc12DataWorksheets::DeleteSheet(int Index) {
  Delete(Index);
  SyncStoreIndexes();
}

void TXc12DataWorksheets::MoveSheet(int From, int To) {
  Check(From);
  // Both positions are checked before the sheet is taken out, so a bad To cannot leave it outside
  // the list. To is the final position: moving 0 to 2 turns A B C D into B C A D.
  Check(To);
  std::unique_ptr<TXc12DataWorksheet> s = Extract(From);
  Insert(To, std::move(s));
  SyncStoreIndexes();
}

void TXc12DataWorksheets::SyncStoreIndexes() {
  // A cell store holds its own sheet number, set at construction, which would go stale when
  // positions change.
  for (const auto& s : items_) s->Cells->SetSheetIndex(s->Index);
}

int TXc12DataWorksheets::Find(const std::u16string& Name) const {
  const std::u16string key = UpperCaseW(Name);
  for (int i = 0; i < Count(); ++i)
    if (UpperCaseW(GetItem(i)->Name) == key) return i;
  return -1;
}

TXc12DataWorksheet* TXc12DataWorksheets::FindByCells(const TXLSCellMMU* Cells) const {
  for (const auto& s : items_)
    if (s->Cells.get() == Cells) return s.get();
  return nullptr;
}

void TXc12DataWorksheets::Clear() {
  TIndexObjectList<TXc12DataWorksheet>::Clear();
  if (SST_) SST_->Clear();
  if (StyleSheet_) StyleSheet_->Clear();
}

}  // namespace workbook
