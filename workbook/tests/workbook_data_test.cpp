/*
 * Checks the workbook-level data model: the defaults a new TXc12DataWorkbook starts with, which of
 * them Clear brings back, and how the list of defined names stores, finds, reuses and shifts its
 * entries. Find answers with a slot number in the list, or -1, and a deleted entry keeps its slot
 * until Add takes it over. Lookups go through an index, so a test that marks an entry deleted by
 * hand invalidates the index before it searches again. Sheet insertions and deletions are applied
 * to the list directly, with no sheets behind them. One test plugs in a class factory to see who
 * creates the list and its items.
 */
#include "workbook/workbook_data.h"

#include <gtest/gtest.h>

#include <string>

#include "core/unicode.h"
#include "workbook/testing/cell_printers.h"

namespace workbook {
namespace {

// With a null factory the workbook still has a usable DefinedNames list. One book view is there
// from the start, while sheets and names begin empty.
TEST(WorkbookData, NewWorkbookDefaults) {
  TXc12DataWorkbook wb(nullptr);
  EXPECT_EQ(wb.BookViews.Count(), 1);
  EXPECT_EQ(wb.Sheets.Count(), 0);
  EXPECT_EQ(wb.DefinedNames->Count(), 0);
  EXPECT_EQ(wb.CalcPr.calcId, 125725);
  EXPECT_EQ(wb.CalcPr.calcMode, ST_CalcMode_::auto_);
  EXPECT_DOUBLE_EQ(wb.CalcPr.iterateDelta, 0.001);
  EXPECT_EQ(wb.WorkbookPr.defaultThemeVersion, 124226);
  EXPECT_EQ(wb.FileVersion.appName, u"xl");
  EXPECT_EQ(wb.FileVersion.rupBuild, u"5241");
  EXPECT_EQ(wb.WebPublishing.targetScreenSize, ST_TargetScreenSize_::_800x600);
  EXPECT_EQ(wb.WebPublishing.dpi, 96);
  EXPECT_EQ(wb.FunctionGroups.builtInGroupCount, 16);
  EXPECT_EQ(wb.OleSize, (TXLSCellArea{0, 0, 0, 0}));
  const TXc12BookView* v = wb.BookViews.GetItems(0);
  EXPECT_TRUE(v->showHorizontalScroll && v->showVerticalScroll && v->showSheetTabs && v->autoFilterDateGrouping);
  EXPECT_EQ(v->tabRatio, 600);
}

// Moves settings away from their defaults first, so that a Clear that skips one is noticed. Inside
// WorkbookPr, date1904 and showObjects survive but backupFile is reset, so Clear cannot simply
// replace the whole WorkbookPr with a new one.
TEST(WorkbookData, ClearKeepsDocumentFlagsAndOleSize) {
  TXc12DataWorkbook wb(nullptr);
  wb.WorkbookPr.date1904 = true;
  wb.WorkbookPr.showObjects = ST_Objects_::none;
  wb.WorkbookPr.backupFile = true;
  wb.OleSize = CellAreaFromBox(1, 2, 3, 4);
  wb.CalcPr.calcId = 1;
  // Makes two views; Clear has to end with exactly one, so emptying the list without adding the
  // default view back would fail too.
  wb.BookViews.Add();
  wb.Sheets.Add()->name = u"A";
  wb.DefinedNames->Add(u"X", -1);
  wb.FunctionGroups.Add(u"G");
  // Separate from the list's own Count: after Clear the added group is gone and this number is
  // back at 16, not 0.
  wb.FunctionGroups.builtInGroupCount = 3;
  wb.WriteAccess = u"me";
  wb.FileSharing.readOnlyRecommended = true;
  wb.FileSharing.userName = u"me";
  wb.FileSharing.reservationPassword = 0x1234;
  wb.Connections.LoadFromString(u"<connections/>");
  wb.Clear();
  EXPECT_TRUE(wb.WorkbookPr.date1904);
  EXPECT_EQ(wb.WorkbookPr.showObjects, ST_Objects_::none);
  EXPECT_FALSE(wb.WorkbookPr.backupFile);
  EXPECT_EQ(wb.OleSize, CellAreaFromBox(1, 2, 3, 4));
  EXPECT_EQ(wb.CalcPr.calcId, 125725);
  EXPECT_EQ(wb.BookViews.Count(), 1);
  EXPECT_EQ(wb.Sheets.Count(), 0);
  EXPECT_EQ(wb.DefinedNames->Count(), 0);
  EXPECT_EQ(wb.FunctionGroups.Count(), 0);
  EXPECT_EQ(wb.FunctionGroups.builtInGroupCount, 16);
  EXPECT_TRUE(wb.WriteAccess.empty());
  EXPECT_FALSE(wb.FileSharing.readOnlyRecommended);
  EXPECT_TRUE(wb.FileSharing.userName.empty());
  EXPECT_EQ(wb.FileSharing.reservationPassword, 0);
  EXPECT_TRUE(wb.Connections.IsEmpty());
}

// An empty text leaves the value as it was, so an attribute that is present but blank cannot wipe
// the default; other text replaces it.
TEST(WorkbookData, FileVersionSettersIgnoreEmptyText) {
  TXc12FileVersion fv;
  fv.SetAppName(u"");
  fv.SetLastEdited(u"");
  EXPECT_EQ(fv.appName, u"xl");
  EXPECT_EQ(fv.lastEdited, u"4");
  fv.SetAppName(u"calc");
  EXPECT_EQ(fv.appName, u"calc");
}

// A built-in is recognised by the whole text, prefix included, and is then kept as an id with an
// empty Name. Text that matches no built-in stays in Name unchanged with bnNone, even when it
// begins with the prefix.
TEST(DefinedNames, SetNameRecognisesBuiltIns) {
  struct Case {
    const char16_t* text;
    std::uint8_t id;
    const char16_t* stored;
  };
  const Case cases[] = {
      {u"_xlnm.Print_Titles", bnPrintTitles, u""},
      {u"_xlnm.Print_Area", bnPrintArea, u""},
      {u"_xlnm.Consolidate_Area", bnConsolidateArea, u""},
      {u"_xlnm._FilterDatabase", bnFilterDatabase, u""},
      {u"_xlnm.Sheet_Title", bnSheetTitle, u""},
      {u"Total", bnNone, u"Total"},
      {u"_xlnm.print_area", bnNone, u"_xlnm.print_area"},  // exact case only
      {u"_xlnm.Unknown", bnNone, u"_xlnm.Unknown"},        // no built-in: keeps its text
      {u"_xlnm", bnNone, u"_xlnm"},
  };
  TXc12DefinedNames names;
  for (const Case& c : cases) {
    TXc12DefinedName* n = names.Add(c.text, -1);
    // The message narrows each char16_t to a char, which is enough because the texts in the table
    // are plain ASCII.
    EXPECT_EQ(n->BuiltIn, c.id) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    EXPECT_EQ(n->Name, c.stored);
    // The same text given to a name that is a built-in makes it what the text says.
    TXc12DefinedName renamed;
    // Starts from a built-in so that BuiltIn is already set: for "Total" the second SetName has to
    // put it back to bnNone as well as store the text.
    renamed.SetName(u"_xlnm.Extract");
    renamed.SetName(c.text);
    EXPECT_EQ(renamed.BuiltIn, c.id) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    EXPECT_EQ(renamed.Name, c.stored);
  }
  // Name is empty for a built-in, so the display text has to be derived from the id.
  EXPECT_EQ(names.GetItems(0)->GetDisplayName(), u"_xlnm.Print_Titles");
}

// Scope -1 is global. For "total", sheet 0 finds its own entry in slot 1, while sheet 1 has none
// and falls back to the global slot 0. The fallback does not work the other way: "Ärger", local to
// sheet 1, is not found from -1.
TEST(DefinedNames, LocalBeforeGlobalAndCaseInsensitive) {
  TXc12DefinedNames names;
  names.Add(u"Total", -1);   // 0
  names.Add(u"TOTAL", 0);    // 1
  names.Add(u"Straße", -1);  // 2
  names.Add(u"Ärger", 1);    // 3
  EXPECT_EQ(names.Find(u"total", 0), 1);
  EXPECT_EQ(names.Find(u"total", 1), 0);
  EXPECT_EQ(names.Find(u"total", -1), 0);
  EXPECT_EQ(names.Find(u"STRASSE", -1), -1);  // no folding beyond case mapping of single units
  EXPECT_EQ(names.Find(u"straße", -1), 2);
  EXPECT_EQ(names.Find(u"ärger", 1), 3);
  EXPECT_EQ(names.Find(u"ärger", -1), -1);
  EXPECT_EQ(names.Find(u"missing", 0), -1);
  // Texts that an 8-bit conversion would both turn into "??" stay apart.
  names.Add(u"数据", -1);
  names.Add(u"资料", -1);
  EXPECT_EQ(names.Find(u"资料", -1), 5);
  EXPECT_EQ(names.Find(u"数据", -1), 4);
}

// Add hands out the deleted entry's own object again, so the pointer is the same, the count stays
// 3 and the new name answers from slot 1. Whatever the old name had set must be gone by then.
TEST(DefinedNames, DeletedEntryIsReusedAndNotFound) {
  TXc12DefinedNames names;
  names.Add(u"A", -1);
  TXc12DefinedName* b = names.Add(u"B", -1);
  b->Comment = u"old";
  b->Hidden = true;
  names.Add(u"C", -1);
  EXPECT_EQ(names.Find(u"b", -1), 1);
  b->Deleted = true;
  // Setting Deleted on the item bypasses the list, so the index has to be dropped by hand before
  // Find can stop returning slot 1.
  names.InvalidateIndex();
  EXPECT_EQ(names.Find(u"b", -1), -1);
  TXc12DefinedName* d = names.Add(u"D", 2);
  EXPECT_EQ(d, b);
  EXPECT_EQ(names.Count(), 3);
  EXPECT_TRUE(d->Comment.empty());
  EXPECT_FALSE(d->Hidden);
  EXPECT_FALSE(d->Deleted);
  EXPECT_EQ(names.Find(u"d", 2), 1);
  // No deleted slot is left after "D" took the only one, so this entry is appended and the count
  // goes from 3 to 4.
  TXc12DefinedName* e = names.AddBuiltIn(bnPrintArea, 0);
  EXPECT_EQ(names.Count(), 4);
  EXPECT_EQ(e->BuiltIn, bnPrintArea);
  names.AddBuiltIn(bnPrintTitles, -1);
  EXPECT_EQ(names.Find(u"", 0), -1);  // built-in names have no text to find
  EXPECT_EQ(names.Find(u"", -1), -1);
  EXPECT_EQ(names.Find(u"a", -1), 0);
  names.Clear();
  EXPECT_EQ(names.Find(u"a", -1), -1);
  EXPECT_EQ(names.Count(), 0);
}

// The settings a name's Clear resets, as one line: a setting left over shows by its label.
std::string ClearedSettings(const TXc12DefinedName& N) {
  // Compiled enters by its length alone, so two byte codes of one size would read alike; against a
  // new name's empty one, leftover bytes still show. A setting added to the name class needs an
  // entry here to be covered.
  return "name=" + core::u8(N.Name) + " comment=" + core::u8(N.Comment) + " menu=" + core::u8(N.CustomMenu) +
         " description=" + core::u8(N.Description) + " help=" + core::u8(N.Help) + " status=" + core::u8(N.StatusBar) +
         " local=" + std::to_string(N.LocalSheetId) + " hidden=" + std::to_string(N.Hidden) +
         " function=" + std::to_string(N.Function) + " vb=" + std::to_string(N.VbProcedure) +
         " xlm=" + std::to_string(N.Xlm) + " group=" + std::to_string(N.FunctionGroupId) +
         " shortcut=" + core::u8(N.ShortcutKey) + " publish=" + std::to_string(N.PublishToServer) +
         " parameter=" + std::to_string(N.WorkbookParameter) + " builtin=" + std::to_string(N.BuiltIn) +
         " definition=" + core::u8(N.Definition) + " deleted=" + std::to_string(N.Deleted) +
         " rawcode=" + std::to_string(N.RawBuiltInCode) + " refkind=" + std::to_string(N.RefKind) +
         " refsheet=" + std::to_string(N.RefSheet) + " refarea=" + std::to_string(N.RefArea.Col1) + "," +
         std::to_string(N.RefArea.Row1) + "," + std::to_string(N.RefArea.Col2) + "," + std::to_string(N.RefArea.Row2) +
         " compiled=" + std::to_string(N.Compiled.size()) + " namedunknown=" + std::to_string(N.NamedUnknown) +
         " externsheet=" + std::to_string(N.ExternSheetIndex);
}

// Compares the reused entry as a whole with a newly constructed name that differs from the default
// only in its Name.
TEST(DefinedNames, AReusedSlotKeepsNoSettingOfTheDeletedName) {
  // Every setting away from its default, so that one the reuse leaves standing differs from a new name's.
  TXc12DefinedNames names;
  // The built-in id and the sheet scope 3 come from this call, so they too start away from what
  // the global "New" must end with.
  TXc12DefinedName* old = names.AddBuiltIn(bnPrintArea, 3);
  old->Comment = u"c";
  old->CustomMenu = u"m";
  old->Description = u"d";
  old->Help = u"h";
  old->StatusBar = u"s";
  old->Hidden = old->Function = old->VbProcedure = old->Xlm = true;
  old->FunctionGroupId = 14;
  old->ShortcutKey = u"K";
  old->PublishToServer = old->WorkbookParameter = true;
  old->Definition = u"Sheet1!$A$1";
  old->RawBuiltInCode = 0x0E;
  // What its definition compiled to: the new name's own compiles from its own text.
  old->RefKind = nrkArea;
  old->RefSheet = 3;
  old->RefArea = TXLSCellArea{1, 2, 3, 4};
  old->Compiled = {0x3B, 0, 0};
  old->NamedUnknown = true;
  old->ExternSheetIndex = 5;
  old->Deleted = true;
  names.InvalidateIndex();

  TXc12DefinedName* reused = names.Add(u"New", -1);
  // Stops here if Add appended instead of reusing: a new object would pass the comparison below
  // without proving anything.
  ASSERT_EQ(reused, old);
  TXc12DefinedName expected;
  expected.Name = u"New";
  EXPECT_EQ(ClearedSettings(*reused), ClearedSettings(expected));
}

// Deleting sheet 1 deletes the name local to it and lowers what lies behind: OnThird's scope and
// reference and Global's reference go from 2 to 1. Inserting two sheets at 0 then gives 0 to 2 and
// 1 to 3, while the global scope -1 is not a sheet number and stays.
TEST(DefinedNames, SheetInsertAndDeleteKeepScopesAndReferences) {
  TXc12DefinedNames names;
  // The returned pointers are used after more names are added, so the list has to keep its items
  // at fixed addresses.
  auto mk = [&](const char16_t* name, int local, std::uint8_t kind, int refSheet) {
    TXc12DefinedName* n = names.Add(name, local);
    n->RefKind = kind;
    n->RefSheet = refSheet;
    return n;
  };
  TXc12DefinedName* onFirst = mk(u"OnFirst", 0, nrkCell, 0);
  TXc12DefinedName* onSecond = mk(u"OnSecond", 1, nrkArea, 1);
  TXc12DefinedName* onThird = mk(u"OnThird", 2, nrkArea, 2);
  TXc12DefinedName* global = mk(u"Global", -1, nrkCell, 2);
  TXc12DefinedName* formula = mk(u"F", -1, nrkFormula, 0);
  names.DeleteSheets(1, 1);
  EXPECT_FALSE(onFirst->Deleted);
  EXPECT_TRUE(onSecond->Deleted);
  EXPECT_EQ(onThird->LocalSheetId, 1);
  EXPECT_EQ(onThird->RefSheet, 1);
  EXPECT_EQ(global->RefSheet, 1);
  EXPECT_EQ(formula->RefSheet, 0);
  // No InvalidateIndex here: DeleteSheets itself has to make Find see the new scope. The slot is
  // still 2, as the deleted OnSecond keeps slot 1.
  EXPECT_EQ(names.Find(u"onthird", 1), 2);
  names.InsertSheets(0, 2);
  EXPECT_EQ(onFirst->LocalSheetId, 2);
  EXPECT_EQ(onFirst->RefSheet, 2);
  EXPECT_EQ(onThird->LocalSheetId, 3);
  EXPECT_EQ(global->LocalSheetId, -1);
  EXPECT_EQ(global->RefSheet, 3);
  // A reference pushed past the last sheet the format can number becomes invalid.
  global->RefSheet = 250;
  names.InsertSheets(0, 10);
  EXPECT_EQ(global->RefKind, nrkInvalid);
  // A reference into a deleted sheet becomes invalid.
  names.DeleteSheets(onThird->RefSheet, 1);
  // The insertion of ten sheets moved onThird's scope and reference from 3 to 13 alike. Deleting
  // that sheet therefore hits both: the reference becomes invalid and the name itself is deleted.
  EXPECT_EQ(onThird->RefKind, nrkInvalid);
  EXPECT_TRUE(onThird->Deleted);
}

// Records each kind asked for, in order, and makes objects for just two of them, with null for any
// other kind. The list receives this same factory, which is how its items come to be requested
// here too.
class RecordingFactory : public TXLSClassFactory {
public:
  std::vector<int> kinds;
  std::unique_ptr<TObject> CreateObject(std::uint8_t Kind, TObject*) override {
    kinds.push_back(Kind);
    if (Kind == fokNames) return std::make_unique<TXc12DefinedNames>(this);
    if (Kind == fokName) return std::make_unique<Named>();
    return nullptr;
  }
  class Named : public TXc12DefinedName {
  public:
    // A fixed text that shows, through a base class pointer, that the item is the factory's own
    // class.
    void GetDefinition(std::u16string& Text) const override { Text = u"decoded"; }
  };
};

TEST(DefinedNames, ClassFactoryMakesListAndItems) {
  RecordingFactory f;
  TXc12DataWorkbook wb(&f);
  TXc12DefinedName* n = wb.DefinedNames->Add(u"X", -1);
  std::u16string def;
  n->GetDefinition(def);
  EXPECT_EQ(def, u"decoded");
  // The list is requested once for the workbook and the item once by Add; nothing else goes
  // through the factory on this path.
  EXPECT_EQ(f.kinds, (std::vector<int>{fokNames, fokName}));
}

}  // namespace
}  // namespace workbook
