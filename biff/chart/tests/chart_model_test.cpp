/*
 * Drives the chart object model against real record trees: a chart is added to a drawing, edited
 * through its plot area, style and series wrappers, and the records underneath are compared with
 * trees or bytes built by hand. The wrappers edit the records they are bound to, so a check may
 * read either side. Most tests start from a Fixture, which ties a font table, a formula handler, a
 * drawing and a chart list together. Later tests bind trees that come from existing shapes, from
 * written streams or from a file, and check that writing them again gives the same bytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "biff/biff_error.h"
#include "biff/chart/chart_model.h"
#include "biff/drawing/tests/drawing_test_util.h"
#include "biff/formula_encoder/biff_formula_handler.h"
#include "workbook/style_records.h"

using namespace biff;

namespace {

// Turns text such as "3c 0e" into bytes. The %n stores how many characters the call used, leading
// blank included, so S moves 2 for the first pair and 3 for the second. The loop stops at the
// first spot where no hex digit can be read, normally the end of the string.
core::Bytes Hex(const char* S) {
  core::Bytes b;
  unsigned v;
  int n;
  while (std::sscanf(S, " %2x%n", &v, &n) == 1) {
    b.push_back(static_cast<std::uint8_t>(v));
    S += n;
  }
  return b;
}

// A is taken by value and grown, so the caller's first sequence stays as it was.
core::Bytes Cat(core::Bytes A, const core::Bytes& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

// Looks at direct children only. Nth is counted down only on records whose id matches, because the
// && skips the decrement for the others; Nth = 1 therefore gives the second match, wherever it
// stands.
TChartRecord& Child(TChartRecord& R, std::uint16_t Id, int Nth = 0) {
  for (int i = 0; i < R.Count(); ++i)
    if (R.Item(i).RecordId == Id && Nth-- == 0) return R.Item(i);
  // Throwing stops the test at the missing record, so callers can use the returned reference
  // without a check.
  throw std::runtime_error("no child " + std::to_string(Id));
}

// The first difference between two trees, empty when they are equal.
std::string Diff(const TChartRecord& A, const TChartRecord& B, const std::string& Path = "") {
  if (A.RecordId != B.RecordId)
    return Path + ": id " + std::to_string(A.RecordId) + " vs " + std::to_string(B.RecordId);
  // The path alternates record ids and child positions, as in "/4122[2]/4123", and leads straight
  // to the differing record.
  const std::string here = Path + "/" + std::to_string(A.RecordId);
  // A record's own bytes are compared before its children, depth first, so the message names the
  // first difference in tree order. Only ids, bytes and child counts take part; the Font pointers
  // do not.
  if (A.Data != B.Data) return here + ": data differs";
  if (A.Count() != B.Count())
    return here + ": " + std::to_string(A.Count()) + " vs " + std::to_string(B.Count()) + " children";
  for (int i = 0; i < A.Count(); ++i) {
    std::string d = Diff(A.Item(i), B.Item(i), here + "[" + std::to_string(i) + "]");
    if (!d.empty()) return d;
  }
  return {};
}

// The order of the members matters: the drawing's services hold a reference to fonts, and charts
// is built on the addresses of drawing and handler. Members are destroyed in reverse order, so
// charts goes first and fonts last.
struct Fixture {
  workbook::TXc12Fonts fonts;
  TEscherDrawing drawing;
  TFormulaHandler handler;
  TDrwCharts charts;

  static TDrawingServices Services(workbook::TXc12Fonts& Fonts) {
    TDrawingServices s;
    // An index outside the table gives null instead of reaching past its end.
    s.Fonts.FromFile = [&Fonts](int i) { return i >= 0 && i < Fonts.Count() ? Fonts.GetItem(i) : nullptr; };
    s.Fonts.ToFile = [](const workbook::TXc12Font& f) { return f.Index; };
    // With the six fonts of the constructor, the first call adds the font at index 6 and later
    // calls return that same one, so the table does not grow with the number of charts a test
    // builds.
    s.Fonts.NewChartFont = [&Fonts] { return Fonts.Count() > 6 ? Fonts.GetItem(6) : Fonts.Add(); };
    s.TextId = [] { return 7u; };
    return s;
  }

  Fixture() : drawing(nullptr, Services(fonts)), charts(&drawing, &handler) {
    for (int i = 0; i < 6; ++i) fonts.Add();
    // A name other than Sheet1 gets index -1, while the sheet count stays 1. One test below relies
    // on that count being smaller than a chart's sheet index.
    handler.OnSheetIndex = [](const std::u16string& Name, int& Index, int& Count) {
      Count = 1;
      Index = Name == u"Sheet1" ? 0 : -1;
    };
    // Text is left untouched for any kind or index but 0 and 0.
    handler.OnSheetName = [](std::uint8_t Kind, int Index, std::u16string& Text, int, int) {
      if (Kind == 0 && Index == 0) Text = u"Sheet1";
    };
  }

  // The default chart of a new tree, as the records table makes it.
  std::unique_ptr<TChartRecordUpdate> DefaultTree() {
    auto root = NewChartRoot(nullptr);
    AddDefaultChartRecords(*root, 0, drawing.Services().Fonts);
    return root;
  }
};

// 3-D area reference tokens of sheet entry 0 with absolute corners.
core::Bytes Area3D(int Row1, int Row2, int Col) {
  // For rows 28 to 39 in column 1 this gives 3b 00 00 1c 00 27 00 01 00 01 00: the token, a
  // two-byte sheet entry, then first row, last row, first column and last column as little-endian
  // words. Rows and columns count from zero.
  core::Bytes b{0x3b, 0, 0};
  for (int v : {Row1, Row2, Col, Col}) {
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  return b;
}

// An eight-byte head followed by the tokens. The second byte is 2 for a reference, and the token
// length stands at offset 6; an Area3D result makes it 11. Only the low length byte is filled in,
// so Tokens must stay under 256 bytes.
core::Bytes AIBody(std::uint8_t LinkId, const core::Bytes& Tokens) {
  core::Bytes b{LinkId, 2, 0, 0, 0, 0, static_cast<std::uint8_t>(Tokens.size()), 0};
  return Cat(b, Tokens);
}

// The calls the report builder makes to put its line chart on a sheet.
TDrwChart& ReportChart(Fixture& f) {
  f.charts.Clear();
  TDrwChart& c = f.charts.AddChart(0);
  c.SetCol1(0);
  c.SetRow1(9);
  c.SetCol2(4);
  c.SetRow2(26);
  // The type is set before the data format and the marker, because changing to another type builds
  // the group's records again and the later settings have to land in the new group.
  c.PlotArea.SetChartType(4);
  c.PlotArea.SetHasLegend(true);
  c.PlotArea.SetIs3D(false);
  c.PlotArea.Frame.LineFormat.SetColorIndex(9);
  c.PlotArea.Frame.AreaFormat.SetForeColorIndex(9);
  c.PlotArea.Frame.LineFormat.SetPattern(5);
  // The next lines dereference Style. An ASSERT macro cannot be used here, as it returns without a
  // value and this function returns a reference.
  if (!c.PlotArea.Style) throw std::runtime_error("no chart group");
  c.PlotArea.Style->SetHasDataFormat(true);
  c.PlotArea.Style->DefDataPoint.MarkerFormat.SetMarkerType(0);
  // A new chart already holds one series, so Count() - 1 is 0 here. That series is filled first
  // and only the second one is added, which leaves two.
  TXLSChartSerie& s1 = c.Series.GetItem(c.Series.Count() - 1);
  s1.SetValues(u"Sheet1!$B$29:$B$40");
  s1.SetCategory(u"Sheet1!$A$29:$A$40");
  s1.SetSerieName(u"Sheet1!$B$28");
  c.Series.Add();
  TXLSChartSerie& s2 = c.Series.GetItem(c.Series.Count() - 1);
  s2.SetValues(u"Sheet1!$C$29:$C$40");
  // Name and category are set in the opposite order to the first series; the expected tree fills
  // both series alike, so the order of the setters must not show in the records.
  s2.SetSerieName(u"Sheet1!$C$28");
  s2.SetCategory(u"Sheet1!$A$29:$A$40");
  return c;
}

}  // namespace

// Runs the whole edit sequence, then repeats its effect by hand on a default tree. Because Diff
// covers the full tree, a record that changes without being listed here fails the test as surely
// as one that does not change.
TEST(ChartModel, ReportSequenceChangesOnlyTheListedRecords) {
  Fixture f;
  TDrwChart& c = ReportChart(f);
  TXLSChartSerie& s1 = c.Series.GetItem(0);
  TXLSChartSerie& s2 = c.Series.GetItem(1);
  EXPECT_EQ(c.Col1(), 0);
  EXPECT_EQ(c.Row1(), 9);
  EXPECT_EQ(c.Col2(), 4);
  EXPECT_EQ(c.Row2(), 26);
  EXPECT_EQ(c.Col1Offset(), 0.0);
  EXPECT_EQ(c.Series.Count(), 2);
  EXPECT_EQ(c.Name, "Chart 0");

  // The expected tree: the default chart with exactly the listed changes applied by hand.
  auto want = f.DefaultTree();
  TChartRecord& chart = Child(*want, chrCHART);
  TChartRecord& cf = Child(Child(chart, chrAXISPARENT), chrCHARTFORMAT);
  ASSERT_EQ(cf.Item(0).RecordId, chrBAR);
  // The line record takes the place of the bar record at index 0, so the other children of the
  // group keep their positions. The extracted record is dropped at once, since nobody takes the
  // returned pointer.
  cf.Extract(0);
  cf.Insert(0, std::make_unique<TChartRecord>(&cf, chrLINE, Hex("00 00")));
  TChartRecord& df = cf.Append(std::make_unique<TChartRecord>(&cf, chrDATAFORMAT, Hex("00 00 00 00 fd ff 00 00")));
  // Set 3 supplies the children of a data format, among them the marker record that is edited
  // next.
  AddDefaultChartRecords(df, 3, f.drawing.Services().Fonts);
  TChartRecord& marker = Child(df, chrMARKERFORMAT);
  // Marker type 0 is expected to leave zero in the words at offsets 8 and 10, with the rest of the
  // default marker unchanged.
  marker.SetWord(8, 0);
  marker.SetWord(10, 0);
  TChartRecord& frame = Child(Child(chart, chrAXISPARENT), chrFRAME);
  // Pattern 5 shows up in the word at offset 4 and colour index 9 in the last word, at offset 10.
  Child(frame, chrLINEFORMAT).Data = Hex("ff ff ff 00 05 00 00 00 00 00 09 00");
  // The foreground colour index 9 is the word at offset 12; the word after it, 4f 00, is not
  // touched by the setter.
  Child(frame, chrAREAFORMAT).Data = Hex("ff ff ff 00 00 00 00 00 01 00 00 00 09 00 4f 00");
  TChartRecord& ser = Child(chart, chrSERIES);
  // The word at offset 6 counts the values: rows 29 to 40 are 12 cells. The word at offset 4, the
  // category count, keeps its default although the category range is 12 cells long too.
  ser.SetWord(6, 12);
  const core::Bytes name1 = f.handler.EncodeFormula(u"Sheet1!$B$28");
  const core::Bytes name2 = f.handler.EncodeFormula(u"Sheet1!$C$28");
  ASSERT_FALSE(name1.empty());
  // The first three children of a series are its name, values and category links, in that order.
  // Rows $29 to $40 become 28 and 39 counted from zero, and columns A, B and C become 0, 1 and 2.
  auto fill = [&](TChartRecord& S, int ValueCol, const core::Bytes& Name) {
    S.Item(0).Data = AIBody(0, Name);
    S.Item(1).Data = AIBody(1, Area3D(28, 39, ValueCol));
    S.Item(2).Data = AIBody(2, Area3D(28, 39, 0));
  };
  fill(ser, 1, name1);
  // Finds the slot right behind the first series by comparing addresses. The result cannot be -1,
  // since ser was found among the direct children of chart.
  const int at = [&] {
    for (int i = 0; i < chart.Count(); ++i)
      if (&chart.Item(i) == &ser) return i + 1;
    return -1;
  }();
  // The body is copied after the count was set to 12, so the second series starts with the same
  // counts. The children are not copied; they come from default set 2 and are then filled.
  TChartRecord& ser2 = chart.Insert(at, std::make_unique<TChartRecord>(&chart, chrSERIES, ser.Data));
  AddDefaultChartRecords(ser2, 2, f.drawing.Services().Fonts);
  ASSERT_EQ(ser2.Count(), 6);
  fill(ser2, 2, name2);

  ASSERT_NE(c.Rec, nullptr);
  EXPECT_EQ(Diff(*c.Rec, *want), "");
  EXPECT_EQ(s1.Values(), u"Sheet1!$B$29:$B$40");
  EXPECT_EQ(s2.SerieName(), u"Sheet1!$C$28");
}

TEST(ChartModel, SeriesNamesValuesAndCounts) {
  Fixture f;
  TDrwChart& c = f.charts.AddChart(0);
  TXLSChartSerie& s = c.Series.GetItem(0);
  // Each SetValues call rewrites the value count from the size of the area, here 72 rows in one
  // column.
  s.SetValues(u"Sheet1!$B$1:$B$72");
  TChartRecord& ser = *s.Record();
  EXPECT_EQ(ser.Word(6), 72);
  EXPECT_EQ(ser.Word(4), 10) << "the category count stays";
  s.SetValues(u"1+2");  // no area: the count stays
  EXPECT_EQ(ser.Word(6), 72);
  // An area of several columns counts all its cells: 4 rows by 2 columns make 8.
  s.SetValues(u"Sheet1!$B$1:$C$4");
  EXPECT_EQ(ser.Word(6), 8);

  s.SetCategory(u"Sheet1!$A$1:$A$8");
  s.SetSerieName(u"\"Temp\"");
  // A quoted name is stored in a text record placed right behind the name link, which moves the
  // values link from index 1 to index 2.
  ASSERT_EQ(ser.Item(1).RecordId, 0x100D);
  // After two zero bytes come the length in characters, 4, and a 1 that marks two-byte characters;
  // "Temp" follows in UTF-16, low byte first.
  EXPECT_EQ(ser.Item(1).Data, Hex("00 00 04 01 54 00 65 00 6d 00 70 00"));
  // The second byte of a link tells how its content is given: 1 for a literal, 2 for a reference,
  // as the switch to a cell name below shows.
  EXPECT_EQ(ser.Item(0).Data[1], 1);
  EXPECT_EQ(s.SerieName(), u"\"Temp\"");
  EXPECT_EQ(s.Values(), u"Sheet1!$B$1:$C$4");
  EXPECT_EQ(s.Category(), u"Sheet1!$A$1:$A$8");
  s.SetSerieName(u"\"Hu\"");  // the SERIESTEXT is reused
  // A default series has six children, and the text record makes seven. A second text record would
  // make eight.
  EXPECT_EQ(ser.Count(), 7);
  EXPECT_EQ(s.SerieName(), u"\"Hu\"");

  s.SetSerieName(u"Sheet1!$B$1");
  EXPECT_EQ(ser.Item(0).Data[1], 2);
  // A reference carries its tokens in the link itself, so the token length at offset 6 can no
  // longer be zero.
  EXPECT_GT(ser.Item(0).Word(6), 0);
  EXPECT_EQ(s.SerieName(), u"Sheet1!$B$1");

  s.SetValues(u"");
  EXPECT_EQ(s.Values(), u"");
  // Empty values turn the link back to the literal kind. The values link is read at index 2
  // because the text record still stands before it.
  EXPECT_EQ(s.Record()->Item(2).Data[1], 1);
}

TEST(ChartModel, SeriesGeometryAndDefaultDataPoint) {
  Fixture f;
  TXLSChartSerie& s = f.charts.AddChart(0).Series.GetItem(0);
  // The first byte is 1 for the round shapes, cylinder and cone. The second is 0 for a straight
  // shape, 1 for one that ends in a point and 2 for a chopped one, so a chopped cone is 01 02.
  const struct {
    TSerieItemGeomtery g;
    const char* bytes;
  } cases[] = {{sigCylinder, "01 00"}, {sigPyramid, "00 01"},     {sigChoppedPyramid, "00 02"},
               {sigCone, "01 01"},     {sigChoppedCone, "01 02"}, {sigDefault, "00 00"}};
  TChartRecord& shape = Child(Child(*s.Record(), chrDATAFORMAT), chr3DBARSHAPE);
  for (const auto& t : cases) {
    s.SetGeomtery(t.g);
    EXPECT_EQ(shape.Data, Hex(t.bytes));
    EXPECT_EQ(s.Geomtery(), t.g);
  }
  // The end marker of the enumeration is no shape of its own and reads back as the default.
  s.SetGeomtery(sigLast);
  EXPECT_EQ(s.Geomtery(), sigDefault);
  // Bytes that match no row of the table, put straight into the record, also read as the default
  // instead of failing.
  shape.Data = Hex("07 07");
  EXPECT_EQ(s.Geomtery(), sigDefault);

  // The DATAFORMAT of a new series holds only its bar shape, which does not count as a default
  // data point. The marker wrapper then has no record, so its setter throws until the data point
  // is switched on and the one child becomes six.
  EXPECT_FALSE(s.HasDefDataPoint());
  EXPECT_THROW(s.DefDataPoint.MarkerFormat.SetMarkerType(0), Exception);
  s.SetHasDefDataPoint(true);
  EXPECT_TRUE(s.HasDefDataPoint());
  EXPECT_EQ(Child(*s.Record(), chrDATAFORMAT).Count(), 6);
  s.DefDataPoint.MarkerFormat.SetMarkerType(0);
  EXPECT_EQ(s.DefDataPoint.MarkerFormat.MarkerType(), 0);
}

TEST(ChartModel, ChartTypeLegendAnd3D) {
  Fixture f;
  TDrwChart& c = f.charts.AddChart(0);
  TChartPlotArea& p = c.PlotArea;
  EXPECT_EQ(p.GetChartType(), 3);
  EXPECT_TRUE(p.GetHasLegend());
  EXPECT_FALSE(p.GetIs3D());
  TChartRecord& cf = *p.Style->Record();

  // The current bar type is kept, with whatever the group holds.
  static_cast<TChartStyleBarColumn&>(*p.Style).SetHorizontal(true);
  p.SetChartType(3);
  // Horizontal bars are bit 0 of the word at offset 4. It survives only because setting the type
  // the group already has leaves its records alone.
  EXPECT_EQ(cf.Item(0).Word(4) & 1, 1);

  p.SetChartType(4);
  // The new line group starts with three children and no data format, so the one added below is
  // the fourth.
  ASSERT_EQ(cf.Count(), 3);
  EXPECT_EQ(cf.Item(0).RecordId, chrLINE);
  p.Style->SetHasDataFormat(true);
  EXPECT_EQ(cf.Count(), 4);
  p.SetChartType(4);  // the line type it has: the data format set on it stays
  EXPECT_EQ(cf.Count(), 4);
  EXPECT_TRUE(p.Style->GetHasDataFormat());

  // Every type reports its code, so setting it again keeps the group; scatter has two codes.
  const struct {
    int Set, Reported;
    std::uint16_t Record;
  } types[] = {{1, 1, 0x101A}, {2, 2, 0x101B}, {3, 3, chrBAR}, {4, 4, chrLINE},
               {5, 5, 0x1019}, {6, 6, 0x103E}, {7, 2, 0x101B}, {8, 8, 0x103F}};
  for (const auto& t : types) {
    p.SetChartType(t.Set);
    EXPECT_EQ(p.GetChartType(), t.Reported) << t.Set;
    EXPECT_EQ(cf.Item(0).RecordId, t.Record) << t.Set;
    // The 3-D record serves as a tracer: a group built again would come without it, so finding it
    // after the second SetChartType proves that the group was kept. It is removed again before the
    // next type.
    p.SetIs3D(true);
    p.SetChartType(t.Set);
    EXPECT_TRUE(p.GetIs3D()) << t.Set << ": the group was built again";
    p.SetIs3D(false);
  }

  p.SetChartType(1);
  EXPECT_EQ(cf.Item(0).RecordId, 0x101A);
  // This type's default set brings its own data format, whereas the line group needed it to be
  // switched on.
  EXPECT_TRUE(p.Style->GetHasDataFormat());
  p.SetChartType(3);
  // The bar record is new, so the horizontal bit set at the start of the test is gone and the word
  // at offset 4 is zero.
  EXPECT_EQ(cf.Item(0).Data, Hex("00 00 96 00 00 00")) << "columns, not bars";

  p.SetIs3D(true);
  // The 3-D record goes in at index 2, where the legend stood until now.
  ASSERT_EQ(cf.Item(2).RecordId, chrCHART3D);
  EXPECT_TRUE(p.GetIs3D());
  p.SetIs3D(false);
  EXPECT_FALSE(p.GetIs3D());
  EXPECT_EQ(IndexOfChartRecord(cf, chrCHART3D), -1);

  p.SetHasLegend(false);
  EXPECT_FALSE(p.GetHasLegend());
  EXPECT_EQ(IndexOfChartRecord(cf, chrLEGEND), -1);
  p.SetHasLegend(true);
  EXPECT_TRUE(p.GetHasLegend());
  // Switching the legend off removed its record; switching it on builds a new one, whose whole
  // body is checked.
  EXPECT_EQ(Child(cf, chrLEGEND).Data, Hex("3c 0e 00 00 ce 06 00 00 50 01 00 00 5e 01 00 00 03 01 1f 00"));

  // The accepted codes run from 1 to 8, so 0 and 9 are the nearest ones outside.
  for (int bad : {0, 9, -1}) EXPECT_THROW(p.SetChartType(bad), Exception) << bad;
}

// A group's style bound to another group holds that group's legend, 3-D and data format, or none
// where the group has none: nothing of the group it was bound to before.
TEST(ChartModel, AStyleBoundAgainHoldsOnlyItsNewGroup) {
  Fixture f;
  TChartPlotArea& p = f.charts.AddChart(0).PlotArea;
  p.SetIs3D(true);
  p.Style->SetHasDataFormat(true);
  TChartStyle& style = *p.Style;
  // Refers to the record inside the chart's tree, which stays there while the style is bound
  // elsewhere, so the style can return to it.
  TChartRecord& full = *style.Record();
  ASSERT_TRUE(style.Legend.HasRecord());
  ASSERT_TRUE(style.Chart3D.HasRecord());
  ASSERT_TRUE(style.GetHasDataFormat());
  const core::Bytes columns = Hex("00 00 96 00 00 00");
  // A group with nothing but its bar record. The bar record is kept so that the group still suits
  // the bar style object that is bound to it.
  TChartRecord bare(nullptr, chrCHARTFORMAT);
  bare.Append(std::make_unique<TChartRecord>(&bare, chrBAR, core::ByteSpan(columns.data(), columns.size())));
  style.AssignRecords(&bare);
  EXPECT_FALSE(style.Legend.HasRecord());
  EXPECT_FALSE(style.Chart3D.HasRecord());
  EXPECT_FALSE(style.GetHasDataFormat());
  // The addresses checked next show that the wrappers point into the tree and hold no copies.
  // Binding back also takes the style off bare, which is destroyed before the fixture that owns
  // the style.
  style.AssignRecords(&full);
  EXPECT_EQ(style.Legend.Record(), &Child(full, chrLEGEND));
  EXPECT_EQ(style.Chart3D.Record(), &Child(full, chrCHART3D));
  EXPECT_TRUE(style.GetHasDataFormat());
}

TEST(ChartModel, SheetOptionsAndClear) {
  Fixture f;
  TDrwChart& c = f.charts.AddChart(0);
  EXPECT_EQ(c.SheetOptions(), csoOnlyVisibleCells);
  c.SetSheetOptions(csoDoNotSize);
  EXPECT_EQ(Child(*c.ChartRecord(), chrSHTPROPS).Word(0), 0x0c);
  EXPECT_EQ(c.SheetOptions(), csoDoNotSize);

  f.charts.AddChart(0);
  EXPECT_EQ(f.charts.GetItem(1).Name, "Chart 1");
  // Each chart has a shape in the drawing, and clearing the list removes the shapes along with the
  // charts.
  EXPECT_EQ(f.drawing.GetShapeCount(), 2);
  f.charts.Clear();
  EXPECT_EQ(f.charts.Count(), 0);
  EXPECT_EQ(f.drawing.GetShapeCount(), 0);
}

// A chart's 3-D references to its sheet need the own workbook's sheet entry: the first chart makes the
// workbook's own SUPBOOK, of the workbook's sheet count (at least enough to hold the chart's sheet),
// and an entry of its sheet alone.
TEST(ChartModel, AChartMakesItsSheetsEntryInTheOwnWorkbook) {
  // A chart on sheet index 2 needs room for three sheets, which exceeds the one sheet the handler
  // reports, so the count becomes 3. For sheet 0 the reported count of 1 is enough.
  const struct {
    int sheet, count;  // the handler counts one sheet
  } cases[] = {{0, 1}, {2, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sheet);
    // A fresh fixture for each case, because only the first chart of a workbook makes these
    // entries.
    Fixture f;
    f.charts.AddChart(c.sheet);
    const TExternalNames& ext = f.handler.ExternalNames();
    ASSERT_EQ(ext.SupBooks.size(), 1u);
    EXPECT_TRUE(ext.SupBooks[0]->IsSelf());
    EXPECT_EQ(ext.SupBooks[0]->SheetCount, c.count);
    ASSERT_EQ(ext.ExtSheets.size(), 1u);
    EXPECT_EQ(ext.ExtSheets[0].SupBook, 0);
    EXPECT_EQ(ext.ExtSheets[0].First, c.sheet);
    EXPECT_EQ(ext.ExtSheets[0].Last, c.sheet);
  }
}

// Damages one record at a time, binds the same tree again and compares the exact error text. Each
// fault is repaired before the next one is planted, since binding stops at the first fault it
// meets.
TEST(ChartModel, BindingFaults) {
  Fixture f;
  TDrwChart& c = f.charts.AddChart(0);
  TChartRecord& chart = *c.ChartRecord();
  auto expect = [&](const char* what) {
    try {
      c.BindRecords(c.Rec);
      ADD_FAILURE() << "no exception, expected " << what;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), what);
    }
  };
  TChartRecord& cf = Child(Child(chart, chrAXISPARENT), chrCHARTFORMAT);
  const std::uint16_t style = cf.Item(0).RecordId;
  // The message prints the id in hexadecimal, so 0x1234 appears as 1234.
  cf.Item(0).RecordId = 0x1234;
  expect("Unknown chart style 1234");
  cf.Item(0).RecordId = style;
  TChartRecord& axis = Child(Child(chart, chrAXISPARENT), chrAXIS);
  axis.SetWord(0, 5);
  expect("Unknown axis type 5");
  axis.SetWord(0, 0);
  // The record after DEFAULTTEXT must be its TEXT. Extract hands over ownership, so the same
  // record can be put back at the same index.
  const int t = IndexOfChartRecord(chart, chrDEFAULTTEXT);
  auto text = chart.Extract(t + 1);
  expect("Excpected Chart record missing: TEXT");
  chart.Insert(t + 1, std::move(text));
  // Shows that the repaired tree binds again, so the faults seen so far came from the planted
  // changes.
  c.BindRecords(c.Rec);
  EXPECT_THROW(c.BindRecords(nullptr), Exception);
  // This fault comes last because the cleared children are not restored.
  TChartRecord& dff = Child(Child(chart, chrSERIES), chrDATAFORMAT);
  dff.Clear();
  expect("DATAFORMAT has no child records");
}

TEST(ChartModel, AddFromShapeBindsTheShapesTree) {
  Fixture f;
  TDrwChart& made = f.charts.AddChart(0);
  made.Series.GetItem(0).SetValues(u"Sheet1!$D$2:$D$9");
  // A second list over the same drawing meets a shape that already carries a tree. It must bind
  // that very tree, which the equal Rec pointers prove, and add no shape.
  TDrwCharts again(&f.drawing, &f.handler);
  TDrwChart& read = again.AddFromShape(*made.Shape);
  EXPECT_EQ(read.Rec, made.Rec);
  EXPECT_EQ(read.Series.Count(), 1);
  EXPECT_EQ(read.Series.GetItem(0).Values(), u"Sheet1!$D$2:$D$9");
  EXPECT_EQ(f.drawing.GetShapeCount(), 1) << "no new shape";
  EXPECT_TRUE(read.DefaultTextA.HasRecord());
  EXPECT_TRUE(read.DefaultTextB.HasRecord());
  EXPECT_EQ(read.PlotArea.GetChartType(), 3);
}

TEST(ChartModel, GelFrameIsWrittenFromItsPropertyTable) {
  // OPT with two properties (fill type, fill colour), then a tertiary table record.
  const core::Bytes opt = Hex("23 00 0b f0 0c 00 00 00 80 01 07 00 00 00 81 01 ff 00 00 00");
  // In both headers the upper twelve bits of the first word count the properties, and the length
  // is six bytes for each: 23 00 means two properties in 12 bytes, 13 00 means one in 6.
  const core::Bytes tertiary = Hex("13 00 22 f1 06 00 00 00 bf 01 10 00 10 00");
  const core::Bytes both = Cat(opt, tertiary);
  TChartRecord frame(nullptr, chrFRAME);
  auto& gel =
      static_cast<TChartRecordUpdate&>(frame.Append(std::make_unique<TChartRecordUpdate>(&frame, chrGELFRAME, both)));
  {
    // The wrapper lives only in this block, so that the update hook is later called after its
    // destruction and has to keep the property table alive by itself.
    TPaintFrame paint;
    paint.AssignRecords(&frame);
    EXPECT_TRUE(gel.Data.empty()) << "the bytes live in the table until written";
    EXPECT_EQ(paint.GelFrame.Properties().GetValue(0x0181), 0xff);
    paint.GelFrame.Properties().SetValue(0x0181, 0x00ff00);
    paint.AssignRecords(&frame);  // binding again keeps what was set
    EXPECT_EQ(paint.GelFrame.Properties().GetValue(0x0181), 0x00ff00);
  }
  // The wrapper is gone; the record still writes itself, the same each time.
  ASSERT_TRUE(gel.OnUpdate);
  gel.OnUpdate(gel);
  const core::Bytes first = gel.Data;
  gel.OnUpdate(gel);
  EXPECT_EQ(gel.Data, first);
  // Only the colour entry differs from the input: 0x00ff00 is stored low byte first as 00 ff 00
  // 00. The second table follows unchanged.
  EXPECT_EQ(first, Cat(Hex("23 00 0b f0 0c 00 00 00 80 01 07 00 00 00 81 01 00 ff 00 00"), tertiary));

  // The first case starts with the tertiary table instead of OPT. The second announces 255 bytes
  // of body where two follow.
  const struct {
    const char* data;
    const char* error;
  } bad[] = {{"13 00 22 f1 06 00 00 00 bf 01 10 00 10 00", "First MSO record in Gelframe is not OPT"},
             {"23 00 0b f0 ff 00 00 00 80 01", "Invalid MSO record length in Gelframe"}};
  for (const auto& b : bad) {
    TChartRecordUpdate r(nullptr, chrGELFRAME, Hex(b.data));
    TGelFrame g;
    try {
      g.AssignRecords(&r);
      ADD_FAILURE() << b.error;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), b.error);
    }
  }
}

TEST(ChartModel, ReportChartSurvivesWriteAndRead) {
  Fixture f;
  ReportChart(f);
  const core::Bytes bytes = drawing_test::Write(f.drawing);

  // Uses the same font table as the drawing that was written, so the font indexes in the bytes
  // lead to the same fonts.
  TEscherDrawing back(nullptr, Fixture::Services(f.fonts));
  TDrwCharts charts(&back, &f.handler);
  // Charts are bound while the shapes are being read. The object type is tested first because only
  // a chart's shape may be cast and handed to AddFromShape.
  back.OnShapeRead = [&](TEscherDrawing&, TShape& s) {
    if (s.ObjType() == otChart) charts.AddFromShape(static_cast<TShapeClientAnchor&>(s));
  };
  EXPECT_TRUE(drawing_test::Read(back, bytes).empty());
  ASSERT_EQ(charts.Count(), 1);
  TDrwChart& c = charts.GetItem(0);
  EXPECT_EQ(c.Row1(), 9);
  EXPECT_EQ(c.Row2(), 26);
  ASSERT_EQ(c.Series.Count(), 2);
  EXPECT_EQ(c.Series.GetItem(1).Values(), u"Sheet1!$C$29:$C$40");
  EXPECT_EQ(c.Series.GetItem(1).Category(), u"Sheet1!$A$29:$A$40");
  EXPECT_EQ(c.Series.GetItem(0).SerieName(), u"Sheet1!$B$28");
  EXPECT_EQ(c.PlotArea.Style->Record()->Item(0).RecordId, chrLINE);
  EXPECT_TRUE(c.PlotArea.GetHasLegend());
  EXPECT_EQ(c.PlotArea.Frame.LineFormat.ColorIndex(), 9);
  EXPECT_EQ(c.PlotArea.Frame.LineFormat.Pattern(), 5);
  EXPECT_EQ(c.PlotArea.Style->DefDataPoint.MarkerFormat.MarkerType(), 0);
  // Writing the drawing with its bound chart must give the same bytes, so binding may not alter a
  // record.
  EXPECT_EQ(drawing_test::Write(back), bytes);

  // The chart's sub-stream seeds the fuzz corpus when THC_CHART_CORPUS names a folder.
  if (const char* dir = std::getenv("THC_CHART_CORPUS")) {
    TXLSStream w;
    w.CreateMemory();
    // The tree was read through the other drawing, but both drawings' services map the same font
    // table, so these fonts fit it.
    WriteChartRecords(*c.Rec, w, f.drawing.Services().Fonts);
    const core::Bytes seed = w.MemoryBytes();
    std::ofstream(std::filesystem::path(dir) / "report_chart.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
  }
}

// A chart sheet, alone or with a shape drawn on the chart (its drawing before the sheet's EOF), is
// read and written back byte for byte; the shape is read into the sheet's drawing.
TEST(ChartModel, ChartSheetIsReadAndWrittenBack) {
  for (const bool drawn : {false, true}) {
    SCOPED_TRACE(drawn ? "with a shape" : "the chart alone");
    Fixture f;
    auto tree = f.DefaultTree();
    TXLSStream w;
    w.CreateMemory();
    WriteChartRecords(*tree, w, f.drawing.Services().Fonts);
    core::Bytes bytes = w.MemoryBytes();
    if (drawn) {
      TEscherDrawing shapes(nullptr, Fixture::Services(f.fonts));
      shapes.AddBasic();
      const core::Bytes drawing = drawing_test::Write(shapes);
      // The last four bytes are the EOF record, a bare header with no body. Inserting in front of
      // them puts the drawing inside the sheet.
      bytes.insert(bytes.end() - 4, drawing.begin(), drawing.end());
    }

    TSheetCharts sheets(nullptr, Fixture::Services(f.fonts));
    TXLSStream r;
    r.CreateMemory();
    r.Write(bytes.data(), static_cast<int>(bytes.size()));
    r.Seek(0, 0);
    TBIFFHeader h;
    ASSERT_EQ(r.ReadHeader(h), 4);
    ASSERT_EQ(h.RecID, chrBOF);
    // ReadChartSheet continues behind the BOF record and is given its body, so header and body
    // have to be consumed here first.
    core::Bytes bof(h.Length);
    r.Read(bof.data(), h.Length);
    TSheetChart& sc = sheets.ReadChartSheet(r, u"Temperatures", 2, bof);
    EXPECT_EQ(sc.Name, u"Temperatures");
    EXPECT_EQ(sc.SheetIndex, 2);
    // The drawing takes one place among the top records of the tree, however many shapes it holds.
    EXPECT_EQ(sc.Root().Count(), tree->Count() + (drawn ? 1 : 0));
    if (drawn) {
      ASSERT_NE(sc.Drawing(), nullptr);
      EXPECT_EQ(sc.Drawing()->GetShapeCount(), 1);
    } else {
      EXPECT_EQ(sc.Drawing(), nullptr);
    }

    TXLSStream again;
    again.CreateMemory();
    sheets.WriteChartSheet(0, again);
    EXPECT_EQ(again.MemoryBytes(), bytes);
    // Only one sheet was read, so index 1 lies past the end.
    EXPECT_THROW(sheets.WriteChartSheet(1, again), Exception);
  }
}

#ifdef THC_DRAWING_FIXTURES
// An embedded line chart written by Perl's .xls writer (Debian): its tree binds, reads its series
// through the file's own EXTERNSHEET list, takes the report builder's edits and is written again.
TEST(ChartModel, ForeignChartBindsAndEdits) {
  workbook::TXc12Fonts fonts;
  for (int i = 0; i < 8; ++i) fonts.Add();
  TFormulaHandler handler;
  const std::u16string names[] = {u"Notes", u"Chart data"};
  handler.OnSheetName = [&](std::uint8_t Kind, int Index, std::u16string& Text, int, int) {
    if (Kind == 0 && Index >= 0 && Index < 2) Text = names[Index];
  };
  handler.OnSheetIndex = [&](const std::u16string& Name, int& Index, int& Count) {
    Count = 2;
    Index = Name == names[0] ? 0 : Name == names[1] ? 1 : -1;
  };
  // Reads the second sheet's drawing from the file; with Charts, its charts are bound.
  auto readSheet2 = [&](TDrwCharts* Charts, std::unique_ptr<TEscherDrawing>& D) {
    TXLSStream s;
    s.Open(THC_DRAWING_FIXTURES "/perl_notes_chart.xls");
    TBIFFHeader h;
    int sheet = -1;
    // Walks the records one by one. Every branch must consume the whole body, or the next header
    // would be read from the middle of a record.
    while (s.ReadHeader(h) == 4) {
      if (h.RecID == chrBOF) {
        core::Bytes b(h.Length);
        s.Read(b.data(), h.Length);
        // Only a BOF of worksheet type 0x0010 moves the counter. It stays at -1 through the
        // workbook globals, and embedded charts do not advance it, so 1 is the second worksheet.
        if (b.size() >= 4 && core::load_le16(b.data() + 2) == 0x0010) ++sheet;
        continue;
      }
      if (sheet == 1 && h.RecID == chrMSODRAWING && D->GetShapeCount() == 0) {
        if (Charts)
          D->OnShapeRead = [Charts](TEscherDrawing&, TShape& sh) {
            if (sh.ObjType() == otChart) Charts->AddFromShape(static_cast<TShapeClientAnchor&>(sh));
          };
        // The drawing may run on into CONTINUE records, so the stream is told to join them while
        // the shapes are read. The shape count test above limits this to the first drawing of the
        // sheet.
        s.BeginCONTINUERead();
        D->ReadFromStream(s, h.Length);
        s.EndCONTINUERead();
        continue;
      }
      core::Bytes b(h.Length);
      if (h.Length) s.Read(b.data(), h.Length);
      // The sheet tables stand in the globals, before any sheet, so references can be resolved
      // when the chart is bound. The pass without Charts skips them, which keeps them from being
      // added twice to the shared handler.
      if (Charts && sheet < 0 && h.RecID == 0x01AE) handler.ExternalNames().AddSupBook(b.data(), h.Length);
      if (Charts && sheet < 0 && h.RecID == 0x0017) handler.ExternalNames().ReadExternSheet(b.data(), h.Length);
    }
  };
  auto sheet2 = std::make_unique<TEscherDrawing>(nullptr, Fixture::Services(fonts));
  // Declared after the drawing it points to, so the chart list is destroyed first.
  auto owned = std::make_unique<TDrwCharts>(sheet2.get(), &handler);
  TDrwCharts* charts = owned.get();
  readSheet2(charts, sheet2);
  ASSERT_NE(charts, nullptr);
  ASSERT_EQ(charts->Count(), 1);
  TDrwChart& c = charts->GetItem(0);
  ASSERT_EQ(c.Series.Count(), 1);
  EXPECT_EQ(c.Series.GetItem(0).Values(), u"'Chart data'!$A$1:$A$5");
  EXPECT_EQ(c.Series.GetItem(0).SerieName(), u"\"Squares\"");
  ASSERT_TRUE(c.PlotArea.Style);
  EXPECT_EQ(c.PlotArea.Style->Record()->Item(0).RecordId, chrLINE);

  // Binding changes no byte: the bound drawing writes what an unbound read of the file writes.
  auto plain = std::make_unique<TEscherDrawing>(nullptr, Fixture::Services(fonts));
  readSheet2(nullptr, plain);
  ASSERT_GT(plain->GetShapeCount(), 0);
  EXPECT_EQ(drawing_test::Write(*sheet2), drawing_test::Write(*plain));

  // The chart is a line chart already, so this keeps the group's records as the file had them.
  c.PlotArea.SetChartType(4);
  c.PlotArea.Style->SetHasDataFormat(true);
  c.PlotArea.Style->DefDataPoint.MarkerFormat.SetMarkerType(0);
  c.Series.GetItem(0).SetValues(u"'Chart data'!$A$1:$A$4");
  TXLSChartSerie& added = c.Series.Add();
  added.SetValues(u"'Chart data'!$B$1:$B$4");
  // Both series now cover four cells: the new one from the start, the one from the file after
  // being cut from five rows.
  EXPECT_EQ(added.Record()->Word(6), 4);
  EXPECT_EQ(c.Series.GetItem(0).Record()->Word(6), 4);
  EXPECT_EQ(c.Series.GetItem(1).Values(), u"'Chart data'!$B$1:$B$4");
}
#endif
