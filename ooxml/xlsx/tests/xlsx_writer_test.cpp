// The .xlsx writer's driver, style sheet, shared strings and workbook-level parts: which parts a
// model yields and how they are related and numbered, what the parts hold, and that what the
// reader makes of the written package is the model that was written.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/unicode.h"
#include "ooxml/opc/tests/package_testing.h"
#include "ooxml/spreadsheetml/gen/spreadsheetml.h"
#include "ooxml/xlsx/tests/xlsx_book_testing.h"
#include "ooxml/xlsx/xlsx_reader.h"
#include "ooxml/xlsx/xlsx_writer.h"
#include "workbook/error_manager.h"
#include "workbook/external_links.h"
#include "workbook/format_settings.h"
#include "workbook/manager.h"
#include "workbook/shared_strings.h"
#include "workbook/spreadsheet_component.h"
#include "workbook/style_sheet.h"
#include "workbook/workbook_data.h"
#include "workbook/worksheet_data.h"

namespace {

namespace wb = workbook;

// A component with the .xlsx reader and writer installed.
class Book : public xlsx_testing::XlsxBook {
public:
  // Starts from an emptied component with the given number of sheets. Tests that read a package
  // back pass 0, so the sheets they count come from the package and not from the constructor.
  explicit Book(int Sheets = 1) { Component().Clear(Sheets); }
  wb::TXc12Manager& M() { return Manager(); }
  // The writer alone, on the model as it stands.
  std::string Write() {
    // Builds the writer directly over the manager instead of going through the component's save,
    // so a test can alter the model between two calls. The stream's bytes are copied into a
    // std::string, which holds zip data with zero bytes and is the form that Parts and Load take.
    wb::TMemoryStream s;
    ooxml::TXLSWriteXLSX writer(&M(), Component().OwnFormulaHandler());
    writer.Write(s);
    const auto& b = s.Bytes();
    return std::string(b.begin(), b.end());
  }
};

// The parts of a written package, which the project's package checker must find sound.
std::map<std::string, std::string> Parts(const std::string& Zip) {
  // The check is an EXPECT because a fatal gtest assertion cannot be used in a function that
  // returns a value. After a failed check the zip is still read, so a test goes on to show what
  // the parts hold.
  EXPECT_EQ(opc_testing::CheckPackage(Zip), std::vector<std::string>{});
  return opc_testing::ReadZip(Zip);
}

// Every Id="..." Target="..." pair of a relationships part, in document order.
std::vector<std::pair<std::string, std::string>> Relationships(const std::string& Rels) {
  std::vector<std::pair<std::string, std::string>> out;
  // The blank after the element name keeps the root element, Relationships, from matching. The
  // greedy group also takes the closing slash of an empty element; that does no harm, since the
  // attributes are then searched for by their quotes.
  std::regex rel(R"(<Relationship ([^>]*)/?>)");
  for (std::sregex_iterator i(Rels.begin(), Rels.end(), rel), end; i != end; ++i) {
    // The capture is copied into a named string because the two smatch objects below keep
    // iterators into the text they searched, so that text must outlive them.
    const std::string a = (*i)[1];
    std::smatch id, target;
    // The backslash before the last quote keeps the characters )" from ending the raw string
    // literal early; the regular expression reads it as a plain quote. An attribute that is not
    // found leaves its match empty, and the pair then holds an empty string instead of raising an
    // error.
    std::regex_search(a, id, std::regex(R"(Id="([^"]*)\")"));
    std::regex_search(a, target, std::regex(R"(Target="([^"]*)\")"));
    out.emplace_back(id[1], target[1]);
  }
  return out;
}

// Xml without the line breaks the writer puts between tags and attributes, and without the blank
// it leaves before the end of a start tag.
std::string Flat(std::string Xml) {
  // The line breaks must go first: a break between the blank and the bracket would hide the pair
  // from the search below. The blank before "/>" stays, so <fonts count="2" > becomes <fonts
  // count="2">, while <sz val="11" /> is unchanged and expected strings must keep its blank.
  // Breaks inside text are dropped as well, so a test of text with line breaks has to read the
  // model back.
  std::erase(Xml, '\r');
  std::erase(Xml, '\n');
  for (std::size_t at = Xml.find(" >"); at != std::string::npos; at = Xml.find(" >", at)) Xml.erase(at, 1);
  return Xml;
}

// Counts by plain text search and moves on one character after a match. Callers end the needle
// with a blank or a bracket, as in "<definedName ", so that the enclosing <definedNames> is not
// counted.
int Occurrences(const std::string& Text, const std::string& Needle) {
  int n = 0;
  for (std::size_t at = Text.find(Needle); at != std::string::npos; at = Text.find(Needle, at + 1)) ++n;
  return n;
}

// The text of the first element Name of Xml, with its tags.
std::string Element(const std::string& Xml, const std::string& Name) {
  // The name is matched as a prefix: asking for "font" would find <fonts first. Callers therefore
  // pass names that no earlier tag of the document begins with.
  const std::size_t from = Xml.find("<" + Name);
  // A missing element gives an empty string, so a caller's search for content fails its
  // expectation and a count comes out as 0.
  if (from == std::string::npos) return {};
  const std::size_t close = Xml.find("</" + Name + ">", from);
  const std::size_t bare = Xml.find("/>", from);
  const std::size_t gt = Xml.find('>', from);
  // The element is an empty one if the first "/>" ends at the first '>', that is, in the start tag
  // itself. In <a><b/></a> the first '>' is at 2 and the "/>" at 5, so the slash belongs to a
  // child and the closing tag is used instead.
  if (bare != std::string::npos && bare + 1 == gt) return Xml.substr(from, gt + 1 - from);
  // The 3 added to the name's length covers "</" and ">". Without a closing tag the rest of the
  // text is returned. The first closing tag of that name ends the result, so an element nested in
  // one of its own name would be cut short.
  return Xml.substr(from, close == std::string::npos ? std::string::npos : close + Name.size() + 3 - from);
}

// ---------------------------------------------------------------------------------------------
// The driver

TEST(XlsxWriter, WorkbookWithoutSheetsHasTheFixedParts) {
  // Zero sheets is the smallest model, so what remains in the package is what the writer makes
  // regardless of content: no sheet part and no shared strings.
  Book b(0);
  const auto parts = Parts(b.Write());
  std::vector<std::string> names;
  // The map yields the names in byte order, so the expected list is sorted and says nothing of the
  // order in which the parts are made; the relationship ids below show that order.
  for (const auto& p : parts) names.push_back(p.first);
  EXPECT_EQ(names, (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "docProps/app.xml",
                                             "docProps/core.xml", "xl/_rels/workbook.xml.rels", "xl/styles.xml",
                                             "xl/theme/theme1.xml", "xl/workbook.xml"}));
  // Relationship ids follow the order in which the parts are made.
  EXPECT_EQ(Relationships(parts.at("_rels/.rels")),
            (std::vector<std::pair<std::string, std::string>>{
                {"rId1", "docProps/core.xml"}, {"rId2", "xl/workbook.xml"}, {"rId3", "docProps/app.xml"}}));
  EXPECT_EQ(Relationships(parts.at("xl/_rels/workbook.xml.rels")),
            (std::vector<std::pair<std::string, std::string>>{{"rId1", "styles.xml"}, {"rId2", "theme/theme1.xml"}}));
  // No sheets to list: a vector needs one item at least, and a variant its value, so the lists of
  // parts are left out (an empty variant made the part one the schema refuses).
  const std::string& app = parts.at("docProps/app.xml");
  EXPECT_EQ(app.find("HeadingPairs"), std::string::npos) << app;
  EXPECT_EQ(app.find("TitlesOfParts"), std::string::npos) << app;
  EXPECT_NE(app.find("<Application>Microsoft Excel</Application>"), std::string::npos) << app;
}

// The part number comes from the position among all sheets and not from a count for each kind: a
// chart sheet in second place is sheet2 in its own folder, and the worksheet after it is sheet3,
// leaving no worksheets/sheet2.xml.
TEST(XlsxWriter, SheetPartsAreNumberedByPositionAndIdsRenumbered) {
  Book b(3);
  wb::TXc12DataWorksheets& sheets = *b.M().Worksheets;
  const char16_t* names[] = {u"Data", u"Chart", u"Notes"};
  // The ids are out of order and have gaps on purpose. Were they copied to the file, the sheets
  // element would show 7, 3 and 12 instead of the 1, 2 and 3 expected below.
  const int ids[] = {7, 3, 12};
  for (int i = 0; i < 3; ++i) {
    sheets.GetItem(i)->Name = names[i];
    sheets.GetItem(i)->SheetId = ids[i];
  }
  sheets.GetItem(1)->IsChartsheet = true;
  sheets.GetItem(2)->State = wb::ST_SheetState_::veryHidden;
  const auto parts = Parts(b.Write());
  EXPECT_TRUE(parts.count("xl/worksheets/sheet1.xml"));
  EXPECT_TRUE(parts.count("xl/chartsheets/sheet2.xml"));
  EXPECT_TRUE(parts.count("xl/worksheets/sheet3.xml"));
  EXPECT_FALSE(parts.count("xl/worksheets/sheet2.xml"));
  EXPECT_FALSE(parts.count("xl/chartsheets/sheet1.xml"));
  // The sheets are related after the styles and before the theme, so the theme moves from rId2 in
  // a book without sheets to rId5 with three. The r:id values in the sheets element below must
  // agree with this list.
  EXPECT_EQ(Relationships(parts.at("xl/_rels/workbook.xml.rels")),
            (std::vector<std::pair<std::string, std::string>>{{"rId1", "styles.xml"},
                                                              {"rId2", "worksheets/sheet1.xml"},
                                                              {"rId3", "chartsheets/sheet2.xml"},
                                                              {"rId4", "worksheets/sheet3.xml"},
                                                              {"rId5", "theme/theme1.xml"}}));
  const std::string sheetsXml = Element(parts.at("xl/workbook.xml"), "sheets");
  // Compared without Flat, so this also fixes where the writer puts its carriage returns and the
  // blank before "/>". The two visible sheets carry no state attribute; the default is left out.
  EXPECT_EQ(sheetsXml,
            "<sheets>\r<sheet name=\"Data\" sheetId=\"1\" r:id=\"rId2\" />\r"
            "<sheet name=\"Chart\" sheetId=\"2\" r:id=\"rId3\" />\r"
            "<sheet name=\"Notes\" sheetId=\"3\" state=\"veryHidden\" r:id=\"rId4\" />\r</sheets>");
  EXPECT_NE(
      parts.at("xl/workbook.xml").find("<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\""),
      std::string::npos);
}

// The chart sheet is counted and listed under the Worksheets heading with the others, so the
// heading's number, 3, equals the size of the titles vector. The heading vector has size 2 because
// a heading and its count are separate variants.
TEST(XlsxWriter, ExtendedPropertiesListTheSheetsOnceOnEverySave) {
  Book b(3);
  const char16_t* names[] = {u"Alpha", u"Beta", u"Gamma"};
  for (int i = 0; i < 3; ++i) b.M().Worksheets->GetItem(i)->Name = names[i];
  b.M().Worksheets->GetItem(2)->IsChartsheet = true;
  const std::string first = Parts(b.Write()).at("docProps/app.xml");
  EXPECT_NE(first.find("<HeadingPairs>\r<vt:vector baseType=\"variant\" size=\"2\" >\r<vt:variant>\r"
                       "<vt:lpstr>Worksheets</vt:lpstr>\r</vt:variant>\r<vt:variant>\r<vt:i4>3</vt:i4>\r"),
            std::string::npos)
      << first;
  EXPECT_NE(first.find("<TitlesOfParts>\r<vt:vector baseType=\"lpstr\" size=\"3\" >\r<vt:lpstr>Alpha</vt:lpstr>\r"
                       "<vt:lpstr>Beta</vt:lpstr>\r<vt:lpstr>Gamma</vt:lpstr>\r</vt:vector>"),
            std::string::npos)
      << first;
  EXPECT_NE(first.find("<Application>Microsoft Excel</Application>\r<AppVersion>12.000</AppVersion>"),
            std::string::npos);
  EXPECT_NE(first.find("xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\""),
            std::string::npos);
  // The whole text is compared, so anything the first save left behind in the model or the writer
  // would show, such as a titles vector grown from 3 entries to 6.
  EXPECT_EQ(Parts(b.Write()).at("docProps/app.xml"), first) << "a second save writes the members again, not twice";
}

// Book::Write goes past the component, so this is the test that shows the component's save reaches
// the installed writer. The result is judged by loading it into a second book and looking for the
// sheet's name there.
TEST(XlsxWriter, SavingThroughTheComponentUsesTheWriter) {
  Book b(2);
  b.M().Worksheets->GetItem(1)->Name = u"Second";
  wb::TMemoryStream s;
  b.Component().SaveToStream(s);
  const std::string zip(s.Bytes().begin(), s.Bytes().end());
  Book back(0);
  back.Load(zip);
  ASSERT_EQ(back.M().Worksheets->Count(), 2);
  EXPECT_EQ(back.M().Worksheets->GetItem(1)->Name, u"Second");
}

// A defined name whose definition reports the separators in force while it is asked for, and can
// fail as a name that does not decode does.
class ProbeName : public wb::TXc12DefinedName {
public:
  // Keeps a reference to the manager, which must therefore outlive the name. Here the name is
  // handed to that manager's own workbook.
  ProbeName(wb::TXc12Manager& M, bool Fail) : m_(M), fail_(Fail) {}
  // The separators are recorded before the throw, so the failing case reports them as well. The
  // string holds three characters in a fixed order: decimal separator, list separator and the
  // manager's own list separator.
  void GetDefinition(std::u16string& Text) const override {
    seen = {wb::TFormatSettings::GetDecimalSeparator(), wb::TFormatSettings::GetListSeparator(), m_.ListSeparator};
    if (fail_) throw std::runtime_error("the definition does not decode");
    Text = u"Sheet1!$A$1";
  }
  // Mutable because the overridden method is const; it is the channel through which the test
  // learns what was in force during the write.
  mutable std::u16string seen;

private:
  wb::TXc12Manager& m_;
  bool fail_;
};

// The parameter says whether the probe name fails. The format settings are reached through static
// functions and so are shared by the whole process, which is why the fixture both sets them and
// resets them.
class Separators : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    // A decimal comma and a list semicolon differ from the point and comma that files use, so a
    // writer that did not switch, or did not switch back, gives a visibly different result.
    wb::TFormatSettings::SetDecimalSeparator(u',');
    wb::TFormatSettings::SetListSeparator(u';');
  }
  // gtest runs this after a failed assertion too, so the changed separators do not leak into tests
  // that run later in the same process.
  void TearDown() override { wb::ResetXLSFormatSettings(); }
};

TEST_P(Separators, AreThoseOfFilesDuringTheWriteAndRestoredAfter) {
  const bool fail = GetParam();
  Book b(1);
  // The manager holds a separator of its own beside the process-wide ones; all three have to be
  // switched and restored, and all three are checked below.
  b.M().ListSeparator = u';';
  auto owned = std::make_unique<ProbeName>(b.M(), fail);
  // The raw pointer is taken before the name is moved into the collection. It stays usable as long
  // as the book holds the name, which covers the checks after the write.
  ProbeName* probe = owned.get();
  probe->Name = u"Probe";
  b.M().Workbook->DefinedNames->Add(std::move(owned));
  // A link with one cached number gives the write a floating value to format: with the user's
  // comma in force it could come out as 1,5 where the file needs 1.5.
  wb::TXc12ExternalLink& link = *b.M().XLinks->Add();
  link.ExternalBook.Target = u"other.xlsx";
  link.ExternalBook.SheetNames.push_back(u"S");
  wb::TXc12XCell& cell = *link.ExternalBook.SheetDataSet.Add()->Add()->Add();
  cell.SetAsFloat(1.5);
  // Collects the messages in a list so that the warning can be looked for after the write.
  b.M().Errors->SetSaveToList(true);
  // A definition that does not decode costs its name, with a warning naming it, not the save (the
  // whole save was refused).
  const std::string zip = b.Write();
  EXPECT_EQ(probe->seen, u".,,") << "decimal point, list separator and the manager's formula separator";
  // Checked in both cases: the settings must come back after a definition threw during the write
  // just as after an undisturbed one.
  EXPECT_EQ(wb::TFormatSettings::GetDecimalSeparator(), u',');
  EXPECT_EQ(wb::TFormatSettings::GetListSeparator(), u';');
  EXPECT_EQ(b.M().ListSeparator, u';');
  const auto parts = Parts(zip);
  // The external link is still written when the name fails, which shows that the failure costs the
  // one name and not the parts made beside it.
  EXPECT_NE(parts.at("xl/externalLinks/externalLink1.xml").find("<v>1.5</v>"), std::string::npos);
  // Both sides are booleans: the name is absent from the workbook part exactly when its definition
  // fails. The warning is compared with the parameter in the same way, so a needless warning is a
  // failure too.
  EXPECT_EQ(parts.at("xl/workbook.xml").find("name=\"Probe\"") == std::string::npos, fail);
  bool warned = false;
  for (const auto& m : b.M().Errors->Messages())
    warned = warned ||
             (m.Text.find(u"name \"Probe\" does not decode (the definition does not decode)") != std::u16string::npos);
  EXPECT_EQ(warned, fail);
}

// The lambda turns the parameter into the last part of the test's name, so a report reads
// WhenWriteEnds instead of an index. gtest requires such names to be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(XlsxWriter, Separators, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WhenANameDoesNotDecode" : "WhenWriteEnds"; });

// ---------------------------------------------------------------------------------------------
// Shared strings

TEST(XlsxWriterStrings, NoPartWithoutStrings) {
  // One sheet but no text, so the shared string table is empty. Both the part and its relationship
  // must be missing; a relationship without its part would name something the package does not
  // hold.
  Book b(1);
  const auto parts = Parts(b.Write());
  EXPECT_FALSE(parts.count("xl/sharedStrings.xml"));
  EXPECT_EQ(parts.at("xl/_rels/workbook.xml.rels").find("sharedStrings"), std::string::npos);
}

// Four slots cover four forms: plain text, a released slot, rich text and text that needs escapes.
// Cells refer to strings by position, so the items must stay as many and in the same order as the
// slots.
TEST(XlsxWriterStrings, EverySlotIsOneItemAndRunsSplitTheText) {
  Book b(1);
  wb::TXc12DataSST& sst = *b.M().SST;
  // The font belongs to the style sheet's list; the rich string's run only points at it.
  wb::TXc12Font* bold = b.M().StyleSheet->Fonts->Add();
  bold->SetName(u"Arial");
  bold->SetSize(10);
  bold->SetStyle(wb::FontStyleBit(wb::xfsBold));
  sst.AddStringNoDedupe(u"first");
  sst.AddStringNoDedupe(u"gone");
  // The run starts at position 1, so "a" lies before the first run and stays unformatted, and "b"
  // takes the bold font.
  sst.AddRichString(u"ab", {{1, bold}});
  sst.AddStringNoDedupe(u"bell\x07 and _x0041_");
  // Releasing slot 1 leaves a null entry in place and does not close the gap, so the rich string
  // stays at 2 and the last one at 3.
  sst.ReleaseString(1);
  ASSERT_EQ(sst.GetItems(1), nullptr) << "the fixture needs an empty slot";
  const std::string zip = b.Write();
  const std::string xml = Flat(Parts(zip).at("xl/sharedStrings.xml"));
  // The count takes in the released slot: four items, of which three have text.
  EXPECT_NE(xml.find("<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"4\""),
            std::string::npos)
      << xml;
  EXPECT_EQ(xml.find("uniqueCount"), std::string::npos);
  EXPECT_EQ(Occurrences(xml, "<si>"), 4);
  // The released slot becomes an item with an empty text. Left out, it would move the two strings
  // after it down by one, and references by position would reach the wrong text.
  EXPECT_NE(xml.find("<si><t>first</t></si><si><t/></si>"), std::string::npos) << xml;
  // The piece before the first run is a run element without rPr, and the bold piece carries the
  // font's properties ahead of its text.
  EXPECT_NE(xml.find("<r><t>a</t></r><r><rPr><rFont val=\"Arial\" /><b/>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<t>b</t>"), std::string::npos);
  // The text _x0041_ is literal here, but it has the form of an escape and would be read back as
  // the letter A. Its first underscore is therefore written as _x005F_, and the control character
  // 7 as _x0007_.
  EXPECT_NE(xml.find("bell_x0007_ and _x005F_x0041_"), std::string::npos) << "characters XML cannot hold are escaped";

  Book back(0);
  back.Load(zip);
  const wb::TXc12DataSST& read = *back.M().SST;
  ASSERT_EQ(read.Count(), 4);
  EXPECT_EQ(read.GetText(0), u"first");
  // After reading, the released slot is there with an empty text, which keeps the indexes of the
  // strings after it.
  EXPECT_EQ(read.GetText(1), u"");
  EXPECT_EQ(read.GetText(2), u"ab");
  EXPECT_EQ(read.GetText(3), u"bell\x07 and _x0041_");
  const wb::TXc12SSTString* rich = read.GetItems(2);
  // The unformatted first piece does not come back as a run: two run elements in the file give one
  // run in the model, at position 1, as it was before the write.
  ASSERT_EQ(wb::TXc12DataSST::GetFontRunCount(rich), 1);
  const wb::TXc12FontRun run = wb::TXc12DataSST::GetFontRun(rich, 0);
  EXPECT_EQ(run.Index, 1);
  ASSERT_NE(run.Font, nullptr);
  EXPECT_EQ(run.Font->GetStyle(), wb::FontStyleBit(wb::xfsBold));
}

TEST(XlsxWriterStrings, RichTextPiecesFollowTheRunPositions) {
  Book b(0);
  // The formula handler is null because nothing is written here: the test calls FillRichText
  // directly on a part of its own.
  ooxml::TXLSWriteXLSX w(&b.M(), nullptr);
  wb::TXc12Font italic;
  italic.SetName(u"Serif");
  italic.SetStyle(wb::FontStyleBit(wb::xfsItalic));
  struct Case {
    const char* name;
    std::u16string text;
    wb::TXc12DynFontRunArray runs;
    // One entry for each expected run element; it stays empty for plain text, which goes into the
    // item's own text instead.
    std::vector<std::pair<std::u16string, bool>> pieces;  // text, has run properties
  };
  // A piece reaches from its run's position to the next one or to the end. With runs at 0 and 2,
  // "abcd" gives "ab" and "cd", the second without properties since its font is null. With runs at
  // 0 and 9, "ab" gives the whole text and then an empty piece, so a position past the end must
  // not be used to cut the text unchecked.
  const std::vector<Case> cases = {
      {"no runs: plain text", u"abc", {}, {}},
      {"leading unformatted piece", u"abc", {{1, &italic}}, {{u"a", false}, {u"bc", true}}},
      {"run without font", u"abcd", {{0, &italic}, {2, nullptr}}, {{u"ab", true}, {u"cd", false}}},
      {"position past the end", u"ab", {{0, &italic}, {9, &italic}}, {{u"ab", true}, {u"", true}}},
  };
  for (const Case& c : cases) {
    // A fresh document for each case, so that runs of the case before do not add up. The item
    // below is a reference into it, so the document has to live as long as the item is used.
    ooxml::sml::TXPGDocXLSX doc;
    ooxml::sml::TCT_Rst& rst = *doc.Root().sst->si;
    w.FillRichText(c.text, c.runs, rst);
    // Plain and rich text exclude each other: without runs the text is in t and r is empty, with
    // runs t stays empty and the pieces hold the text.
    if (c.runs.empty()) {
      EXPECT_EQ(rst.t, c.text) << c.name;
      EXPECT_EQ(rst.r.Count(), 0) << c.name;
      continue;
    }
    EXPECT_EQ(rst.t, u"") << c.name;
    // Fatal, because the loop below uses the item's run index on the expected pieces as well.
    ASSERT_EQ(rst.r.Count(), static_cast<int>(c.pieces.size())) << c.name;
    for (int i = 0; i < rst.r.Count(); ++i) {
      EXPECT_EQ(rst.r[i]->t, c.pieces[static_cast<std::size_t>(i)].first) << c.name << " " << i;
      EXPECT_EQ(rst.r[i]->rPr->CheckAssigned() > 0, c.pieces[static_cast<std::size_t>(i)].second) << c.name << " " << i;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The style sheet

wb::TXc12Color Rgb(std::uint32_t V) {
  // The value has alpha in its high byte and is written as eight hex digits in that order, so
  // 0xFF00FF00 appears as FF00FF00, an opaque green.
  wb::TXc12Color c;
  c.ColorType = wb::xctRgb;
  c.RGB = V;
  return c;
}

// The index is a position in the indexed palette, and 0 is a valid one, so the colour type and not
// the number has to tell a set colour from an unset one.
wb::TXc12Color Indexed(std::uint8_t I) {
  wb::TXc12Color c;
  c.ColorType = wb::xctIndexed;
  c.Index = I;
  return c;
}

// Adds fonts, a fill and cell formats, checks the text of the style part, then reads the package
// back. The text shows which elements are left out; the reading shows that values easily taken for
// unset, such as opaque white and index 0, survive.
TEST(XlsxWriterStyles, RecordsAreWrittenAsTheModelHoldsThem) {
  Book b(1);
  wb::TXc12DataStyleSheet& st = *b.M().StyleSheet;
  struct FontCase {
    const char16_t* name;
    wb::TXc12Color color;
    wb::TXc12Underline underline;
    int family;
    // Runs through to </font>, so that an extra or misplaced element after the name makes the
    // match fail, not just a missing one.
    const char* xml;  // the font's leaves after its name
  };
  wb::TXc12Color unassigned;
  // An explicit unassigned type, which is different from index 0: the case that uses it expects no
  // color element at all.
  unassigned.ColorType = wb::xctUnassigned;
  const std::vector<FontCase> fonts = {
      {u"White", Rgb(0xFFFFFFFF), wb::xulNone, 2,
       "<family val=\"2\" /><color rgb=\"FFFFFFFF\" /><sz val=\"11\" /></font>"},
      {u"Black0", Indexed(0), wb::xulSingle, 0, "<color indexed=\"0\" /><sz val=\"11\" /><u/></font>"},
      // No attribute: the binding leaves the element out, which reads as the automatic colour.
      {u"Twice", unassigned, wb::xulDouble, 0, "<sz val=\"11\" /><u val=\"double\" /></font>"},
      // .xls files of some producers hold a font's family as Windows keeps it, in the high four bits
      // (0x20 swiss); the schema allows 0 to 14 only, and other readers refuse a larger value.
      {u"Swiss", Rgb(0xFF000000), wb::xulNone, 0x20,
       "<family val=\"2\" /><color rgb=\"FF000000\" /><sz val=\"11\" /></font>"},
      {u"Undefined", Rgb(0xFF000000), wb::xulNone, 0xF0, "<color rgb=\"FF000000\" /><sz val=\"11\" /></font>"},
      // The edges of each reading: 14 is the schema's last family; 0x5F is the last byte of that
      // form (family 5 with all the pitch bits); 15 holds family 0 so read, and 0x60 names no family.
      {u"LastFamily", Rgb(0xFF000000), wb::xulNone, 14,
       "<family val=\"14\" /><color rgb=\"FF000000\" /><sz val=\"11\" /></font>"},
      {u"LastByte", Rgb(0xFF000000), wb::xulNone, 0x5F,
       "<family val=\"5\" /><color rgb=\"FF000000\" /><sz val=\"11\" /></font>"},
      {u"PastLastFamily", Rgb(0xFF000000), wb::xulNone, 15, "<color rgb=\"FF000000\" /><sz val=\"11\" /></font>"},
      {u"PastLastByte", Rgb(0xFF000000), wb::xulNone, 0x60, "<color rgb=\"FF000000\" /><sz val=\"11\" /></font>"},
      // Below the first family names none either.
      {u"BelowFirstFamily", Rgb(0xFF000000), wb::xulNone, -1, "<color rgb=\"FF000000\" /><sz val=\"11\" /></font>"},
  };
  // The cleared book may hold fonts already, so the positions of the new ones are counted from
  // here and not from 0.
  const int firstFont = st.Fonts->Count();
  for (const FontCase& c : fonts) {
    wb::TXc12Font* f = st.Fonts->Add();
    f->SetName(c.name);
    f->SetSize(11);
    f->SetColor(c.color);
    f->SetUnderline(c.underline);
    f->SetFamily(c.family);
  }
  wb::TXc12Fill* solid = st.Fills->Add();
  solid->SetPatternType(wb::efpSolid);
  // For this cell fill the visible colour goes in the foreground colour and comes out as fgColor;
  // the differential fill in the next test sets the background colour instead.
  solid->FgColor = Rgb(0xFF00FF00);
  // Three cell formats: the built-in one and two that use the new records.
  ASSERT_EQ(st.XFs->Count(), 1);
  // The two formats land at positions 1 and 2 after the built-in one and take the first two new
  // fonts, White and Black0.
  for (int i = 0; i < 2; ++i) {
    auto xf = std::make_unique<wb::TXc12XF>();
    // Resetting comes before the setters, so that the font, fill and apply flags set afterwards
    // are what the record holds when it is added.
    st.ResetXF(*xf);
    xf->SetFont(st.Fonts->GetItem(firstFont + i));
    xf->SetFill(solid);
    xf->SetApply(wb::xfaFont | wb::xfaFill);
    // Ownership passes to the list, so the pointer must not be used after this call.
    st.XFs->AddXF(std::move(xf));
  }
  const std::string zip = b.Write();
  const std::string xml = Flat(Parts(zip).at("xl/styles.xml"));
  EXPECT_EQ(xml.find("<numFmt "), std::string::npos) << "only built-in number formats: none is written";
  for (const FontCase& c : fonts) {
    // Widening goes the other way here: each char16_t is cut to a char, which is exact because the
    // names in the table are ASCII.
    std::string name(c.name, c.name + std::char_traits<char16_t>::length(c.name));
    EXPECT_NE(xml.find("<name val=\"" + name + "\" />" + c.xml), std::string::npos) << name << "\n" << xml;
  }
  // Each list says how many records it holds; a reader may size its tables by it.
  const std::pair<const char*, int> counts[] = {{"fonts", st.Fonts->Count()},
                                                {"fills", st.Fills->Count()},
                                                {"borders", st.Borders->Count()},
                                                {"cellStyleXfs", st.StyleXFs->Count()}};
  // Searching backwards from position 0 can match only at 0, so this is a test of how the element
  // begins: the count must be the first attribute, and here the sole one.
  for (const auto& [list, count] : counts)
    EXPECT_EQ(Element(xml, list).rfind("<" + std::string(list) + " count=\"" + std::to_string(count) + "\">", 0), 0u)
        << list << ": " << Element(xml, list);
  const std::string fills = Element(xml, "fills");
  EXPECT_NE(fills.find("<fill><patternFill><fgColor auto=\"1\" />"), std::string::npos)
      << "a fill without pattern has a patternFill without patternType: " << fills;
  EXPECT_NE(fills.find("<patternFill patternType=\"solid\"><fgColor rgb=\"FF00FF00\" />"), std::string::npos) << fills;
  const std::string xfs = Element(xml, "cellXfs");
  EXPECT_NE(xfs.find("<cellXfs count=\"3\""), std::string::npos) << xfs;
  EXPECT_EQ(Occurrences(xfs, "<xf "), 3);
  // The expected ids are positions in the written lists: the second new font and the index the
  // model gave the solid fill.
  EXPECT_NE(
      xfs.find("fontId=\"" + std::to_string(firstFont + 1) + "\" fillId=\"" + std::to_string(solid->Index) + "\""),
      std::string::npos)
      << xfs;
  EXPECT_NE(xml.find("<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"),
            std::string::npos);

  Book back(0);
  back.Load(zip);
  const wb::TXc12Fonts& read = *back.M().StyleSheet->Fonts;
  // Fatal, because the fonts at the three positions from firstFont on are taken without a further
  // check.
  ASSERT_GE(read.Count(), firstFont + 3);
  const wb::TXc12Font& white = *read.GetItem(firstFont);
  EXPECT_EQ(white.GetColor().ColorType, wb::xctRgb) << "opaque white is a colour, not an unset one";
  EXPECT_EQ(white.GetColor().RGB, 0xFFFFFFFFu);
  const wb::TXc12Font& black = *read.GetItem(firstFont + 1);
  EXPECT_EQ(black.GetColor().ColorType, wb::xctIndexed) << "indexed colour 0 survives";
  EXPECT_EQ(black.GetColor().Index, 0);
  EXPECT_EQ(black.GetUnderline(), wb::xulSingle);
  EXPECT_EQ(read.GetItem(firstFont + 2)->GetUnderline(), wb::xulDouble);
  // Position 2 is the second added format. Its font and fill are reached through the ids in the
  // file, so a shifted list would show here as another name or pattern.
  const wb::TXc12XF& xf2 = *back.M().StyleSheet->XFs->GetItem(2);
  EXPECT_EQ(xf2.GetFont()->GetName(), u"Black0");
  EXPECT_EQ(xf2.GetFill()->GetPatternType(), wb::efpSolid);
}

// The same mask is held twice, in the style sheet's list and in the differential format's own
// record. The file must give both the same number format id.
TEST(XlsxWriterStyles, UserNumberFormatsAndDifferentialFormats) {
  Book b(1);
  wb::TXc12DataStyleSheet& st = *b.M().StyleSheet;
  // The id is not assumed: it is taken from the record's Index below and then looked for in the
  // text.
  wb::TXc12NumberFormat* user = st.NumberFormats->AddFormat(u"0.000\"kg\"", 0);
  wb::TXc12DXF* dxf = st.DXFs->Add();
  dxf->AddNumFmt()->SetMask(u"0.000\"kg\"");
  dxf->AddBorder()->Bottom.Style = wb::cbsThick;
  // The differential fill keeps its colour in the background colour, and the read back below looks
  // for it there.
  dxf->AddFill()->SetPatternType(wb::efpSolid)->BgColor = Rgb(0xFFFF0000);
  const std::string zip = b.Write();
  const std::string xml = Flat(Parts(zip).at("xl/styles.xml"));
  const std::string id = std::to_string(user->Index);
  // The quotes of the mask stand inside an attribute, so they must be written as &quot; or the
  // value would end after 0.000.
  EXPECT_NE(xml.find("<numFmts count=\"1\"><numFmt numFmtId=\"" + id + "\" formatCode=\"0.000&quot;kg&quot;\" />"),
            std::string::npos)
      << xml;
  const std::string dxfs = Element(xml, "dxfs");
  EXPECT_NE(dxfs.find("<numFmt numFmtId=\"" + id + "\""), std::string::npos)
      << "the mask's id in the style sheet: " << dxfs;
  Book back(0);
  back.Load(zip);
  ASSERT_EQ(back.M().StyleSheet->DXFs->Count(), 1);
  const wb::TXc12DXF& d = *back.M().StyleSheet->DXFs->GetItem(0);
  // The null checks are fatal because the next line follows the pointer; a part of the
  // differential format that was not written would come back as null.
  ASSERT_NE(d.GetBorder(), nullptr) << "the differential border is written";
  EXPECT_EQ(d.GetBorder()->Bottom.Style, wb::cbsThick);
  ASSERT_NE(d.GetFill(), nullptr);
  EXPECT_EQ(d.GetFill()->BgColor.RGB, 0xFFFF0000u);
  ASSERT_NE(d.GetNumFmt(), nullptr);
  EXPECT_EQ(d.GetNumFmt()->GetMask(), u"0.000\"kg\"");
}

// ---------------------------------------------------------------------------------------------
// Defined names

TEST(XlsxWriterNames, DeletedNamesAreLeftOutAndScopesKept) {
  // Two sheets, so that a name can be scoped to the second and show that the scope is kept as a
  // zero-based position.
  Book b(2);
  wb::TXc12DefinedNames& names = *b.M().Workbook->DefinedNames;
  // A scope of -1 is the whole workbook; 0 and up is the position of a sheet.
  names.Add(u"Alpha", -1)->SetDefinition(u"Sheet1!$A$1");
  wb::TXc12DefinedName* gone = names.Add(u"Gone", -1);
  gone->SetDefinition(u"Sheet1!$B$1");
  // A deleted name stays in the list with this mark, so the writer has to pass over it; the count
  // of three below depends on that.
  gone->Deleted = true;
  wb::TXc12DefinedName* beta = names.Add(u"Beta", -1);
  beta->SetDefinition(u"Sheet1!$C$1");
  beta->Hidden = true;
  // The comment is an attribute in the file, where an XML parser turns a raw line break into a
  // blank. It survives only if it is escaped, and because Flat removes breaks, the read back is
  // what proves it.
  beta->Comment = u"line\nbreak";
  beta->Function = true;
  beta->FunctionGroupId = 14;
  beta->ShortcutKey = u"T";
  names.AddBuiltIn(wb::bnPrintArea, 1)->SetDefinition(u"Sheet2!$A$1:$B$2");
  const std::string zip = b.Write();
  const std::string xml = Flat(Parts(zip).at("xl/workbook.xml"));
  const std::string block = Element(xml, "definedNames");
  EXPECT_EQ(Occurrences(block, "<definedName "), 3) << block;
  // The text between the name and the value is fixed: a name of the whole workbook carries no
  // localSheetId, and neither hidden nor the other flags when they are not set.
  EXPECT_NE(block.find("<definedName name=\"Alpha\">Sheet1!$A$1</definedName>"), std::string::npos) << block;
  EXPECT_NE(block.find("name=\"_xlnm.Print_Area\" localSheetId=\"1\">Sheet2!$A$1:$B$2<"), std::string::npos) << block;
  EXPECT_EQ(block.find("Gone"), std::string::npos);
  // The schema gives the workbook's children a fixed order, with the names after the sheets and
  // before the calculation settings. A part in another order can be refused by a reader.
  EXPECT_LT(xml.find("</sheets>"), xml.find("<definedNames>"));
  EXPECT_LT(xml.find("</definedNames>"), xml.find("<calcPr"));

  Book back(0);
  back.Load(zip);
  const wb::TXc12DefinedNames& read = *back.M().Workbook->DefinedNames;
  // Fatal, as the three positions are read below. The deleted name leaves no gap, so Beta moves
  // from position 2 in the written model to 1.
  ASSERT_EQ(read.Count(), 3);
  EXPECT_EQ(read.GetItem(0)->Name, u"Alpha");
  EXPECT_EQ(read.GetItem(0)->LocalSheetId, -1);
  EXPECT_EQ(read.GetItem(1)->Name, u"Beta");
  EXPECT_TRUE(read.GetItem(1)->Hidden);
  EXPECT_EQ(read.GetItem(1)->Comment, u"line\nbreak");
  EXPECT_TRUE(read.GetItem(1)->Function);
  EXPECT_EQ(read.GetItem(1)->FunctionGroupId, 14);
  EXPECT_EQ(read.GetItem(1)->ShortcutKey, u"T");
  EXPECT_EQ(read.GetItem(2)->BuiltIn, wb::bnPrintArea);
  EXPECT_EQ(read.GetItem(2)->LocalSheetId, 1);
}

// The key is the scope together with the name without regard to case, and the first holder wins.
// Of six names two are dropped: the second print area of sheet 0, and RATE, which repeats Rate
// over the workbook. Rate on sheet 0 stays, since its scope differs.
TEST(XlsxWriterNames, ANameRepeatedInItsScopeIsWrittenOnceWithAWarning) {
  // An .xls may hold a built-in name several times over one scope (four print areas of one sheet);
  // a package holds one name of each scope, and a reader takes a repeated one for damage.
  Book b(2);
  wb::TXc12DefinedNames& names = *b.M().Workbook->DefinedNames;
  names.AddBuiltIn(wb::bnPrintArea, 0)->SetDefinition(u"Sheet1!$A$1:$B$2");
  names.AddBuiltIn(wb::bnPrintArea, 0)->SetDefinition(u"Sheet1!$C$3:$D$4");
  names.AddBuiltIn(wb::bnPrintArea, 1)->SetDefinition(u"Sheet2!$A$1:$B$2");
  names.Add(u"Rate", -1)->SetDefinition(u"Sheet1!$E$5");
  names.Add(u"RATE", -1)->SetDefinition(u"Sheet1!$F$6");
  names.Add(u"Rate", 0)->SetDefinition(u"Sheet1!$G$7");
  b.M().Errors->SetSaveToList(true);
  const std::string block = Element(Flat(Parts(b.Write()).at("xl/workbook.xml")), "definedNames");
  // Four of the six remain. The checks below look for definitions and not names, because the
  // dropped and the kept one share a name and differ in what they refer to.
  EXPECT_EQ(Occurrences(block, "<definedName "), 4) << block;
  EXPECT_NE(block.find("localSheetId=\"0\">Sheet1!$A$1:$B$2<"), std::string::npos) << block;
  EXPECT_EQ(block.find("$C$3:$D$4"), std::string::npos) << block;
  EXPECT_NE(block.find("localSheetId=\"1\">Sheet2!$A$1:$B$2<"), std::string::npos) << block;
  EXPECT_NE(block.find("<definedName name=\"Rate\">Sheet1!$E$5<"), std::string::npos) << block;
  EXPECT_EQ(block.find("$F$6"), std::string::npos) << block;
  EXPECT_NE(block.find("localSheetId=\"0\">Sheet1!$G$7<"), std::string::npos) << block;
  // Other messages may be in the list, so the warnings are picked by their wording; they come in
  // the order in which the names were added.
  std::vector<std::u16string> warnings;
  for (const auto& m : b.M().Errors->Messages())
    if (m.Text.find(u"repeats") != std::u16string::npos) warnings.push_back(m.Text);
  ASSERT_EQ(warnings.size(), 2u);
  // The warning gives the name, its scope and the definition that was dropped, so that the user
  // can tell which of several equal names is missing from the file.
  EXPECT_NE(warnings[0].find(u"\"_xlnm.Print_Area\" of sheet \"Sheet1\" (Sheet1!$C$3:$D$4)"), std::u16string::npos)
      << core::utf16_to_utf8(warnings[0]);
  EXPECT_NE(warnings[1].find(u"\"RATE\" of the workbook (Sheet1!$F$6)"), std::u16string::npos)
      << core::utf16_to_utf8(warnings[1]);
}

// An empty definedNames element would break the schema, which asks for at least one name in it, so
// the element depends on the names that are really written and not on the length of the list.
TEST(XlsxWriterNames, NoDefinedNamesElementWithoutNames) {
  Book b(1);
  EXPECT_EQ(Parts(b.Write()).at("xl/workbook.xml").find("definedNames"), std::string::npos);
  // Nor when every name is deleted.
  wb::TXc12DefinedName* gone = b.M().Workbook->DefinedNames->Add(u"Gone", -1);
  gone->SetDefinition(u"Sheet1!$B$1");
  gone->Deleted = true;
  EXPECT_EQ(Parts(b.Write()).at("xl/workbook.xml").find("definedNames"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// External links

TEST(XlsxWriterLinks, CachedValuesTypesAndTargets) {
  // Four links in one book, in this order: a workbook with cached cells, an empty link, a DDE link
  // and an OLE link. The part numbers 1 to 4 and the positions 0 to 3 after reading follow it.
  Book b(1);
  wb::TXc12DataXLinks& links = *b.M().XLinks;
  wb::TXc12ExternalLink& book = *links.Add();
  book.ExternalBook.Target = u"file:///data/other%20book.xlsx";
  book.ExternalBook.SheetNames = {u"Prices", u"Rates"};
  wb::TXc12XDefinedName* n = book.ExternalBook.DefinedNames.Add();
  n->name = u"Rate";
  n->refersTo = u"=Rates!$A$1";
  // Sheet ids inside the link are positions in SheetNames, so 1 is Rates, and the cached data
  // below with id 0 belongs to Prices.
  n->sheetId = 1;
  wb::TXc12XSheetData& data = *book.ExternalBook.SheetDataSet.Add();
  data.sheetId = 0;
  wb::TXc12XRow& row = *data.Add();
  // Rows and columns count from 0 in the model and from 1 in the file: row 4 and column 0 become
  // cell A5 in row 5. The cells repeat the row number that the row itself holds.
  row.Row = 4;
  wb::TXc12XCell* c = row.Add();
  c->Col = 0;
  c->Row = 4;
  // The sum is not the double nearest to 0.3. It takes 17 significant digits, 0.30000000000000004,
  // to read back as the same value; a shorter form would give another number.
  c->SetAsFloat(0.1 + 0.2);
  c = row.Add();
  c->Col = 1;
  c->Row = 4;
  c->SetAsString(u"kg & m");
  c = row.Add();
  c->Col = 2;
  c->Row = 4;
  c->SetAsBoolean(true);
  c = row.Add();
  c->Col = 3;
  c->Row = 4;
  c->SetAsError(7);  // #N/A
  links.Add();       // a link whose book has no target
  wb::TXc12ExternalLink& dde = *links.Add();
  dde.DdeLink.ddeService = u"Service";
  dde.DdeLink.ddeTopic = u"Topic";
  wb::TXc12DdeItem* item = dde.DdeLink.Add();
  item->name = u"Item";
  item->advise = true;
  // One row of two columns, so exactly two values follow, and the size is written along with them.
  item->Values.Rows = 1;
  item->Values.Cols = 2;
  item->Values.Add()->SetAsBoolean(false);
  // A small negative number, likely to be written with an exponent, which must read back exactly.
  item->Values.Add()->SetAsFloat(-2.5e-7);
  // An OLE link alone names its target by a relationship: its part declares the r prefix too.
  wb::TXc12ExternalLink& ole = *links.Add();
  ole.OleLink.Target = u"file:///data/notes.docx";
  ole.OleLink.progId = u"Word.Document.12";
  ole.OleLink.Add()->name = u"Table";

  const std::string zip = b.Write();
  const auto parts = Parts(zip);
  const std::string first = Flat(parts.at("xl/externalLinks/externalLink1.xml"));
  EXPECT_NE(first.find("<externalLink xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""),
            std::string::npos)
      << first;
  const std::vector<std::pair<const char*, const char*>> cells = {
      {"number: no type, shortest exact digits", "<cell r=\"A5\"><v>0.30000000000000004</v></cell>"},
      {"string", "<cell r=\"B5\" t=\"str\"><v>kg &amp; m</v></cell>"},
      {"boolean as 1", "<cell r=\"C5\" t=\"b\"><v>1</v></cell>"},
      {"error text", "<cell r=\"D5\" t=\"e\"><v>#N/A</v></cell>"},
  };
  for (const auto& [what, cell] : cells) EXPECT_NE(first.find(cell), std::string::npos) << what << "\n" << first;
  EXPECT_NE(first.find("<row r=\"5\">"), std::string::npos);
  // The target is already percent-encoded and must be copied as it stands; encoding it again would
  // turn %20 into %2520.
  EXPECT_EQ(Relationships(parts.at("xl/externalLinks/_rels/externalLink1.xml.rels")),
            (std::vector<std::pair<std::string, std::string>>{{"rId1", "file:///data/other%20book.xlsx"}}));
  EXPECT_NE(parts.at("xl/externalLinks/_rels/externalLink1.xml.rels").find("TargetMode=\"External\""),
            std::string::npos);
  const std::string second = Flat(parts.at("xl/externalLinks/externalLink2.xml"));
  EXPECT_EQ(second.find("externalBook"), std::string::npos);
  // The empty link keeps its part. Leaving it out would renumber the links after it, and formulas
  // refer to external books by their number.
  EXPECT_NE(second.find("<externalLink xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" />"),
            std::string::npos)
      << "still a document element: " << second;
  const std::string third = Flat(parts.at("xl/externalLinks/externalLink3.xml"));
  EXPECT_EQ(third.find("xmlns:r"), std::string::npos) << third;
  // In a DDE value the element is val and a boolean is written as 0 or 1, as in the cached cells
  // of a workbook link.
  EXPECT_NE(third.find("t=\"b\"><val>0</val>"), std::string::npos) << third;
  const std::string fourth = Flat(parts.at("xl/externalLinks/externalLink4.xml"));
  EXPECT_NE(fourth.find("xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""),
            std::string::npos)
      << fourth;
  EXPECT_NE(fourth.find("<oleLink r:id=\"rId1\""), std::string::npos) << fourth;
  const std::string refs = Element(Flat(parts.at("xl/workbook.xml")), "externalReferences");
  EXPECT_EQ(Occurrences(refs, "<externalReference "), 4) << refs;
  const auto wbRels = Relationships(parts.at("xl/_rels/workbook.xml.rels"));
  // Position 2 of the list, after the styles with rId1 and the one sheet with rId2, so the links
  // follow the sheets.
  EXPECT_EQ(wbRels[2], (std::pair<std::string, std::string>{"rId3", "externalLinks/externalLink1.xml"}));

  Book back(0);
  back.Load(zip);
  // The empty link is counted as well, which leaves the DDE link at position 2 and the OLE link at
  // 3.
  ASSERT_EQ(back.M().XLinks->Count(), 4);
  const wb::TXc12XExternalBook& rb = back.M().XLinks->GetItem(0)->ExternalBook;
  EXPECT_EQ(rb.Target, u"file:///data/other%20book.xlsx");
  EXPECT_EQ(rb.SheetNames, (std::vector<std::u16string>{u"Prices", u"Rates"}));
  wb::TXc12XCellValue v;
  // The arguments are column, then row, both from 0: (0, 4) is A5, (2, 4) is C5 and (3, 4) is D5.
  ASSERT_TRUE(rb.SheetDataSet.GetItem(0)->FindValue(0, 4, v));
  // An exact comparison and not a near one: the digits in the file must give back the same double.
  EXPECT_EQ(v.Number, 0.1 + 0.2);
  ASSERT_TRUE(rb.SheetDataSet.GetItem(0)->FindValue(2, 4, v));
  EXPECT_EQ(v.ValueType, wb::xvtBoolean);
  EXPECT_EQ(v.Byte, 1);
  ASSERT_TRUE(rb.SheetDataSet.GetItem(0)->FindValue(3, 4, v));
  EXPECT_EQ(v.ValueType, wb::xvtError);
  EXPECT_EQ(v.Byte, 7);
  const wb::TXc12DdeItem& ri = *back.M().XLinks->GetItem(2)->DdeLink.GetItem(0);
  EXPECT_EQ(ri.Values.Cols, 2);
  ASSERT_EQ(ri.Values.Count(), 2);
  EXPECT_EQ(ri.Values.GetItem(0)->ValueType, wb::xvtBoolean);
  EXPECT_EQ(ri.Values.GetItem(0)->Byte, 0);
  EXPECT_EQ(ri.Values.GetItem(1)->Number, -2.5e-7);
  const wb::TXc12OleLink& ro = back.M().XLinks->GetItem(3)->OleLink;
  EXPECT_EQ(ro.Target, u"file:///data/notes.docx");
  EXPECT_EQ(ro.progId, u"Word.Document.12");
  ASSERT_EQ(ro.Count(), 1);
  EXPECT_EQ(ro.GetItem(0)->name, u"Table");
}

// ---------------------------------------------------------------------------------------------
// Files of other producers: what the reader made of them, written and read again, is the same.

std::string ColorText(const wb::TXc12Color& C) {
  // The text carries all four fields whatever the colour type is, so a stray change in a field
  // that the type does not use also shows as a difference.
  return std::to_string(C.ColorType) + "/" + std::to_string(C.Index) + "/" + std::to_string(C.RGB) + "/" +
         std::to_string(C.Tint);
}

// A null font gives "-", which lets callers pass the font of a run or a differential format that
// has none.
std::string FontText(const wb::TXc12Font* F) {
  if (!F) return "-";
  std::u16string n = F->GetName();
  return std::string(n.begin(), n.end()) + "|" + std::to_string(F->GetSize()) + "|" + std::to_string(F->GetStyle()) +
         "|" + std::to_string(F->GetUnderline()) + "|" + std::to_string(F->GetSubSuperscript()) + "|" +
         std::to_string(F->GetScheme()) + "|" + std::to_string(F->GetCharset()) + "|" + std::to_string(F->GetFamily()) +
         "|" + ColorText(F->GetColor());
}

std::string FillText(const wb::TXc12Fill* F) {
  if (!F) return "-";
  std::string s = std::to_string(F->GetPatternType()) + "|" + ColorText(F->FgColor) + "|" + ColorText(F->BgColor);
  // The gradient is added only where the fill has one, with its stops in list order, so a lost or
  // reordered stop changes the text.
  if (const wb::TXc12GradientFill* g = F->GetGradient()) {
    s += "|g" + std::to_string(g->GetGradientType()) + "," + std::to_string(g->GetDegree()) + "," +
         std::to_string(g->GetLeft()) + "," + std::to_string(g->GetTop());
    for (const auto& stop : g->Stops) s += ";" + std::to_string(stop->Position) + ":" + ColorText(stop->Color);
  }
  return s;
}

std::string BorderText(const wb::TXc12Border* B) {
  if (!B) return "-";
  std::string s = std::to_string(B->GetOptions());
  // The lines are listed in a fixed order and without names; the position in the text tells which
  // side differs.
  for (const wb::TXc12BorderPr* l :
       {&B->Left, &B->Right, &B->Top, &B->Bottom, &B->Diagonal, &B->Vertical, &B->Horizontal})
    s += "|" + std::to_string(l->Style) + ":" + ColorText(l->Color);
  return s;
}

std::string AlignmentText(const wb::TXc12CellAlignment& A) {
  return std::to_string(A.GetHorizAlignment()) + "," + std::to_string(A.GetVertAlignment()) + "," +
         std::to_string(A.GetRotation()) + "," + std::to_string(A.GetOptions()) + "," + std::to_string(A.GetIndent()) +
         "," + std::to_string(A.GetRelativeIndent()) + "," + std::to_string(A.GetReadingOrder());
}

// Compares a reference by the position of its target, not by its content. The lists themselves are
// summed up line by line, so together they show a shifted list as well as a wrong reference.
template <class T>
std::string Idx(const T* P) {
  return P ? std::to_string(P->Index) : "-";
}

// A code unit of 0x80 and up becomes a question mark, so such text is compared by its length and
// not by its characters.
std::string U8(const std::u16string& S) {
  std::string out;
  for (char16_t c : S) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// The model's style sheet, shared strings, names and sheets list as lines of text.
std::vector<std::string> Summary(wb::TXc12Manager& M) {
  // The order of the lines is fixed and empty slots get a line too, so the same position in two
  // summaries describes the same record and a mismatch can be reported by its line number.
  std::vector<std::string> out;
  const wb::TXc12DataStyleSheet& st = *M.StyleSheet;
  // The built-in formats are left out. The slot number is part of the line, so a user format that
  // moved to another id counts as a difference.
  for (int i = 0; i < st.NumberFormats->Count(); ++i)
    if (const wb::TXc12NumberFormat* f = st.NumberFormats->GetItem(i); f && f->IsUserDefined())
      out.push_back("numFmt " + std::to_string(i) + " " + U8(f->GetMask()));
  for (int i = 0; i < st.Fonts->Count(); ++i) out.push_back("font " + FontText(st.Fonts->GetItem(i)));
  for (int i = 0; i < st.Fills->Count(); ++i) out.push_back("fill " + FillText(st.Fills->GetItem(i)));
  for (int i = 0; i < st.Borders->Count(); ++i) out.push_back("border " + BorderText(st.Borders->GetItem(i)));
  // The style formats come before the cell formats, as the latter refer to them by index; both
  // share one form of line.
  for (const wb::TXc12XFs* list : {st.StyleXFs.get(), st.XFs.get()})
    for (int i = 0; i < list->Count(); ++i) {
      const wb::TXc12XF* x = list->GetItem(i);
      if (!x) {
        out.push_back("xf -");
        continue;
      }
      out.push_back("xf " + Idx(x->GetNumberFormat()) + " " + Idx(x->GetFont()) + " " + Idx(x->GetFill()) + " " +
                    Idx(x->GetBorder()) + " " + Idx(x->GetStyleXF()) + " " + std::to_string(x->GetApply()) + " " +
                    std::to_string(x->GetProtection()) + " " + std::to_string(x->GetQuotePrefix()) + " " +
                    AlignmentText(x->Alignment));
    }
  for (int i = 0; i < st.CellStyles->Count(); ++i) {
    const wb::TXc12CellStyle* c = st.CellStyles->GetItem(i);
    out.push_back("style " + U8(c->GetName()) + " " + Idx(c->GetXF()) + " " + std::to_string(c->GetBuiltinId()) + " " +
                  std::to_string(c->GetHidden()) + std::to_string(c->GetCustomBuiltin()) +
                  std::to_string(c->GetILevel()));
  }
  for (int i = 0; i < st.DXFs->Count(); ++i) {
    const wb::TXc12DXF* d = st.DXFs->GetItem(i);
    out.push_back("dxf " + FontText(d->GetFont()) + " " + FillText(d->GetFill()) + " " + BorderText(d->GetBorder()) +
                  " " + (d->GetNumFmt() ? U8(d->GetNumFmt()->GetMask()) : "-") + " " +
                  (d->GetAlignment() ? AlignmentText(*d->GetAlignment()) : "-") + " " +
                  std::to_string(d->GetProtection()));
  }
  out.push_back("tableStyles " + U8(st.TableStyles->DefaultTableStyle) + " " + U8(st.TableStyles->DefaultPivotStyle));
  for (int i = 0; i < st.TableStyles->Count(); ++i) {
    wb::TXc12TableStyle* t = st.TableStyles->GetItem(i);
    std::string s = "tableStyle " + U8(t->GetName()) + std::to_string(t->GetPivot()) + std::to_string(t->GetTable());
    for (const auto& e : t->GetTableStyleElements())
      s += " " + std::to_string(e->GetType()) + ":" + std::to_string(e->GetSize()) + ":" + Idx(e->GetDXF());
    out.push_back(s);
  }
  for (int i = 0; i < st.IndexColorObjs->Count(); ++i)
    out.push_back("indexed " + std::to_string(st.IndexColorObjs->GetItem(i)->GetRGB()));
  for (int i = 0; i < st.ColorObjs->Count(); ++i) out.push_back("mru " + ColorText(st.ColorObjs->GetItem(i)->Color));
  const wb::TXc12DataSST& sst = *M.SST;
  for (int i = 0; i < sst.Count(); ++i) {
    const wb::TXc12SSTString* r = sst.GetItems(i);
    if (!r) {
      out.push_back("si -");
      continue;
    }
    std::string s = "si " + U8(wb::TXc12DataSST::RecordText(r));
    // The kind is tested first, so the runs are asked for only on a record that has them.
    if (wb::TXc12DataSST::GetKind(r) & wb::sstKindRich)
      for (int k = 0; k < wb::TXc12DataSST::GetFontRunCount(r); ++k) {
        const wb::TXc12FontRun run = wb::TXc12DataSST::GetFontRun(r, k);
        s += " @" + std::to_string(run.Index) + ":" + FontText(run.Font);
      }
    out.push_back(s);
  }
  const wb::TXc12DefinedNames& names = *M.Workbook->DefinedNames;
  for (int i = 0; i < names.Count(); ++i) {
    const wb::TXc12DefinedName* n = names.GetItem(i);
    // The writer leaves deleted names out, so a line for one would be in the summary before the
    // write and not in the one after it.
    if (n->Deleted) continue;
    std::u16string def;
    n->GetDefinition(def);
    out.push_back("name " + U8(n->GetDisplayName()) + " " + std::to_string(n->LocalSheetId) + " " + U8(def) + " " +
                  std::to_string(n->Hidden) + U8(n->Comment) + " " + std::to_string(n->FunctionGroupId) + " " +
                  U8(n->ShortcutKey));
  }
  for (int i = 0; i < M.Worksheets->Count(); ++i) {
    const wb::TXc12DataWorksheet* w = M.Worksheets->GetItem(i);
    out.push_back("sheet " + U8(w->Name) + " " + std::to_string(w->State) + " " + std::to_string(w->IsChartsheet));
  }
  const wb::TXc12DataWorkbook& wbk = *M.Workbook;
  out.push_back("workbook " + std::to_string(wbk.WorkbookPr.date1904) + " " + std::to_string(wbk.CalcPr.calcId) + " " +
                std::to_string(wbk.BookViews.Count()) + " " + std::to_string(M.XLinks->Count()));
  return out;
}

TEST(XlsxWriterFixtures, StylesStringsAndNamesSurviveAWriteAndARead) {
  // Loads each fixture, sums it up, writes it, reads the result and sums that up again. The first
  // model is the reference, so the test shows that a write and a read change nothing in the
  // summary, not that the first reading was right.
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(THC_XLSX_TESTS) + "/fixtures")) {
    if (entry.path().extension() != ".xlsx") continue;
    ++seen;
    const std::string name = entry.path().filename().string();
    Book first(0);
    first.Load(opc_testing::ReadFile(entry.path().string()));
    // Taken before the write, so a change that writing makes to the model cannot slip into the
    // reference.
    const std::vector<std::string> before = Summary(first.M());
    const std::string zip = first.Write();
    EXPECT_EQ(opc_testing::CheckPackage(zip), std::vector<std::string>{}) << name;
    Book second(0);
    second.Load(zip);
    const std::vector<std::string> after = Summary(second.M());
    EXPECT_EQ(after.size(), before.size()) << name;
    // Goes up to the shorter length, so that with differing sizes the first line that went wrong
    // is still shown and no index runs past the end.
    for (std::size_t i = 0; i < std::min(before.size(), after.size()); ++i)
      EXPECT_EQ(after[i], before[i]) << name << " line " << i;
  }
  // With an empty or wrong directory the loop would do nothing and the test would pass; this makes
  // that a failure.
  EXPECT_GT(seen, 0) << "the fixtures were not found";
}

// ---------------------------------------------------------------------------------------------
// Kept workbook-level trees

TEST(XlsxWriterKept, PivotCacheDefinitionNamesItsRecordsByTheirNewId) {
  Book b(0);
  b.Load(opc_testing::ReadFile(std::string(THC_XLSX_TESTS) + "/fixtures/parts.libreoffice.xlsx"));
  ASSERT_EQ(b.M().Workbook->PivotCaches.Count(), 1);
  wb::TXLSPivotCacheDefinition& d = *b.M().Workbook->PivotCaches.GetItem(0);
  // A copy, taken before the write, to compare with what the package holds afterwards.
  const std::vector<std::uint8_t> records = d.Records.Stream.Bytes();
  // A file may relate the records under any id; the written definition must name the new one.
  d.DOM.Root()->GetItem(0)->Attributes.Find(u"r:id")->Value = u"rId7";
  const auto parts = Parts(b.Write());
  const std::string book = Flat(parts.at("xl/workbook.xml"));
  EXPECT_NE(book.find("<pivotCaches><pivotCache cacheId=\"1\" r:id=\""), std::string::npos) << book;
  const auto defRels = Relationships(parts.at("xl/pivotCache/_rels/pivotCacheDefinition1.xml.rels"));
  // Fatal, since the single relationship is used below. Its id is taken from the relationships
  // part and then looked for in the definition, so the test does not depend on which number the
  // writer gives.
  ASSERT_EQ(defRels.size(), 1u);
  EXPECT_EQ(defRels[0].second, "pivotCacheRecords1.xml");
  EXPECT_NE(parts.at("xl/pivotCache/pivotCacheDefinition1.xml").find("r:id=\"" + defRels[0].first + "\""),
            std::string::npos);
  const std::string& written = parts.at("xl/pivotCache/pivotCacheRecords1.xml");
  EXPECT_EQ(written, std::string(records.begin(), records.end())) << "the records are copied byte for byte";
}

TEST(XlsxWriterKept, ConnectionsFollowTheSharedStrings) {
  Book b(1);
  // One string is enough to make the shared strings part exist, so that the order of the two
  // relationships can be seen.
  b.M().SST->AddStringNoDedupe(u"s");
  b.M().Workbook->Connections.LoadFromString(
      u"<connections xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      u"<connection id=\"1\" name=\"Query\" type=\"5\" refreshedVersion=\"6\"/></connections>");
  const auto parts = Parts(b.Write());
  EXPECT_NE(parts.at("xl/connections.xml").find("name=\"Query\""), std::string::npos);
  const auto rels = Relationships(parts.at("xl/_rels/workbook.xml.rels"));
  // With one sheet the list begins with the styles and the sheet, so positions 2 and 3 are the
  // strings and the connections; the theme comes after them.
  ASSERT_GE(rels.size(), 4u);
  EXPECT_EQ(rels[2].second, "sharedStrings.xml");
  EXPECT_EQ(rels[3].second, "connections.xml");
}

// A workbook with a macro project is written as an .xlsm package under an .xlsm name; under another
// name its package stays a plain workbook's and leaves the project out, which the user is told (a
// plain workbook's package holding a project was written, and other programs dropped the macros).
TEST(XlsxWriterKept, AMacroProjectTypesThePackageOfAnXlsmFile) {
  // The project is written when there is one and the file name has a macro extension, compared
  // without regard to case. A warning is due when there is a project and the name does not allow
  // it, the empty name included. An .xlsm name without a project gives a plain workbook and no
  // warning.
  const struct {
    const char16_t* name;
    bool project, macroType, warned;
  } cases[] = {
      {u"book.xlsm", true, true, false}, {u"BOOK.XLTM", true, true, false},   {u"book.xlsx", true, false, true},
      {u"", true, false, true},          {u"book.xlsm", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(core::utf16_to_utf8(c.name) + (c.project ? " with a project" : " without"));
    // A new book for each case, so that neither the project nor the messages of the case before
    // carry over.
    Book b(1);
    b.M().Errors->SetSaveToList(true);
    // The package goes to a stream, so this field of the model is the one place from which the
    // writer can learn the file's name.
    b.M().Filename = c.name;
    if (c.project)
      b.M().FileData->WorkbookParts.Add(u"http://schemas.microsoft.com/office/2006/relationships/vbaProject",
                                        u"vbaProject.bin", {1, 2, 3}, u"application/vnd.ms-office.vbaProject");
    const auto parts = Parts(b.Write());
    const std::string& types = parts.at("[Content_Types].xml");
    // The two content types exclude each other: the package must have the macro type or the plain
    // one, not both and not neither.
    EXPECT_EQ(types.find("sheet.macroEnabled.main+xml") != std::string::npos, c.macroType) << types;
    EXPECT_EQ(types.find("spreadsheetml.sheet.main+xml") != std::string::npos, !c.macroType) << types;
    // The part and its relationship are tested apart, as leaving out one of the two would make the
    // package inconsistent.
    EXPECT_EQ(parts.count("xl/vbaProject.bin"), c.macroType ? 1u : 0u);
    EXPECT_EQ(parts.at("xl/_rels/workbook.xml.rels").find("vbaProject") != std::string::npos, c.macroType);
    bool warned = false;
    // Both fragments must stand in the same message: what was left out, and the extension under
    // which it would be kept.
    for (const auto& m : b.M().Errors->Messages())
      warned = warned || (m.Text.find(u"macro project (vbaProject.bin) is left out") != std::u16string::npos &&
                          m.Text.find(u"saved as .xlsm") != std::u16string::npos);
    EXPECT_EQ(warned, c.warned);
  }
}

}  // namespace
