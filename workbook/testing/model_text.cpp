/*
 * Writes a workbook model as lines of text and compares two such texts; it can also fill a model
 * with distinctive settings to compare. ModelText writes the workbook's lines, then those of each
 * sheet, with the views, page setup and cells among them. Fonts, fills, borders and number formats
 * are spelled out wherever a format is used, so a renumbered format list makes no difference by
 * itself. ModelDifferences counts equal lines on both sides and ignores their order, so each line
 * has to name its sheet and object in its head.
 */
#include "workbook/testing/model_text.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>
#include <sstream>

#include "core/unicode.h"
#include "workbook/biff_codecs.h"
#include "workbook/cell_format_editor.h"
#include "workbook/cell_references.h"
#include "workbook/cell_store.h"
#include "workbook/comments_data.h"
#include "workbook/conditional_formats.h"
#include "workbook/external_links.h"
#include "workbook/shared_strings.h"
#include "workbook/style_sheet.h"
#include "workbook/testing/validation_settings.h"
#include "workbook/workbook_data.h"
#include "workbook/worksheet_api.h"
#include "workbook/worksheet_data.h"

namespace workbook {
namespace {

std::string U8(const std::u16string& S) { return core::utf16_to_utf8(S); }

// Seventeen significant digits tell any two different finite doubles apart, so a value that
// changed in its last bit still shows. The price is that 0.1 prints as 0.10000000000000001.
std::string Num(double V) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", V);
  return b;
}

// Fields as "name=value", appended to a line.
class Line {
public:
  // The head is closed with a colon and each call adds one field, so Line("font")("size", 15.0)
  // gives "font: size=15".
  explicit Line(std::string Head) : s_(std::move(Head) + ":") {}
  // The other overloads turn their value into text and end here. Returning the line itself is what
  // lets the calls be chained.
  Line& operator()(const char* Name, const std::string& V) {
    s_ += std::string(" ") + Name + "=" + V;
    return *this;
  }
  Line& operator()(const char* Name, const std::u16string& V) { return (*this)(Name, "\"" + U8(V) + "\""); }
  // A bare string literal passed as a value would land here, because pointer to bool is a standard
  // conversion and literal to std::string is not. Wrap literals in std::string, or they print as
  // 1.
  Line& operator()(const char* Name, bool V) { return (*this)(Name, std::string(V ? "1" : "0")); }
  Line& operator()(const char* Name, double V) { return (*this)(Name, Num(V)); }
  Line& operator()(const char* Name, std::int32_t V) { return (*this)(Name, std::to_string(V)); }
  Line& operator()(const char* Name, std::uint32_t V) { return (*this)(Name, std::to_string(V)); }
  // The cast picks the int32 overload; without it this call would choose itself again and never
  // end. The same holds for the uint8 overload below.
  Line& operator()(const char* Name, std::uint16_t V) { return (*this)(Name, static_cast<std::int32_t>(V)); }
  Line& operator()(const char* Name, std::uint8_t V) { return (*this)(Name, static_cast<std::int32_t>(V)); }
  const std::string& str() const { return s_; }

private:
  std::string s_;
};

// A negative first column or row counts as no area and gives "none".
std::string Area(const TXLSCellArea& A) {
  if (A.Col1 < 0 || A.Row1 < 0) return "none";
  // A second corner that lies before the first, or was left at -1, is raised to the first. Column
  // 3, row 7 with a second corner of -1, -1 is therefore written as the one cell D8.
  return U8(AreaToRefStr(A.Col1, A.Row1, std::max(A.Col1, A.Col2), std::max(A.Row1, A.Row2)));
}

// Writes the areas in list order with single spaces between them; an empty list gives an empty
// string. The same areas in another order make a different text.
std::string Areas(const TCellAreas& L) {
  std::string s;
  for (int i = 0; i < L.Count(); ++i) {
    const TCellArea& a = *L.GetItem(i);
    s += (i ? " " : "") + U8(AreaToRefStr(a.GetCol1(), a.GetRow1(), a.GetCol2(), a.GetRow2()));
  }
  return s;
}

// A colour as what it shows: "auto", or its kind and red, green and blue ("theme:#1F497D", tint
// applied); the system's two palette entries by name.
std::string Color(const TXc12Color& C) {
  if (C.ColorType == xctAuto) return "auto";
  if (C.ColorType == xctIndexed && C.Index == 64) return "indexed:auto";
  if (C.ColorType == xctIndexed && C.Index == 65) return "indexed:window";
  // The colour type is the index into this table, so the names have to stand in the order of the
  // enumeration; a type above xctUnassigned prints as "?".
  static const char* kKinds[] = {"auto", "indexed", "rgb", "theme", "unassigned"};
  char b[48];
  // Only the resulting colour is written, not the theme index or tint, so two theme colours that
  // come to the same red, green and blue read alike. The mask drops the top byte, which keeps the
  // number at six digits.
  std::snprintf(b, sizeof b, "%s:#%06X", C.ColorType <= xctUnassigned ? kKinds[C.ColorType] : "?",
                static_cast<unsigned>(Xc12ColorToRGB(C) & 0xFFFFFF));
  return b;
}

// Writes the font's fields and not its index, so equal fonts in different slots give equal text.
std::string FontText(const TXc12Font* F) {
  if (!F) return "none";
  return Line("font")("name", F->GetName())("size", F->GetSize())("charset", F->GetCharset())("family", F->GetFamily())(
             "style", static_cast<std::int32_t>(F->GetStyle()))("underline",
                                                                static_cast<std::int32_t>(F->GetUnderline()))(
             "script", static_cast<std::int32_t>(F->GetSubSuperscript()))("color", Color(F->GetColor()))(
             "scheme", static_cast<std::int32_t>(F->GetScheme()))
      .str();
}

std::string FillText(const TXc12Fill* F) {
  if (!F) return "none";
  Line l("fill");
  // The colours of no pattern show nowhere, nor the background of a solid one.
  l("pattern", static_cast<std::int32_t>(F->GetPatternType()));
  if (F->GetPatternType() != efpNone) l("fg", Color(F->FgColor));
  // The comparison relies on the numbering of the patterns: efpNone and efpSolid must not lie
  // above efpSolid, or a background that does not show would be written.
  if (F->GetPatternType() > efpSolid) l("bg", Color(F->BgColor));
  // A gradient is written whatever the pattern type is. Its stops follow in list order as repeated
  // "stop" fields, each a position and a colour.
  if (const TXc12GradientFill* g = F->GetGradient()) {
    l("gradient", static_cast<std::int32_t>(g->GetGradientType()))("degree", g->GetDegree())("left", g->GetLeft())(
        "right", g->GetRight())("top", g->GetTop())("bottom", g->GetBottom());
    for (int i = 0; i < g->Stops.Count(); ++i)
      l("stop", Num(g->Stops.GetItem(i)->Position) + " " + Color(g->Stops.GetItem(i)->Color));
  }
  return l.str();
}

std::string BorderText(const TXc12Border* B) {
  if (!B) return "none";
  Line l("border");
  l("options", static_cast<std::int32_t>(B->GetOptions()));
  // Indexed by the border line's number, so the names must follow the order of TXc12BorderLine
  // from xblLeft, which has to be 0, to xblVertical.
  static const char* kNames[] = {"left", "top", "right", "bottom", "diagonal", "horizontal", "vertical"};
  for (int i = xblLeft; i <= xblVertical; ++i) {
    const TXc12BorderPr& p = B->Line(static_cast<TXc12BorderLine>(i));
    // A line of style cbsNone is not drawn, so its colour is left out and a leftover colour there
    // makes no difference.
    l(kNames[i], std::to_string(static_cast<int>(p.Style)) + (p.Style != cbsNone ? " " + Color(p.Color) : ""));
  }
  return l.str();
}

// A cell format written out in full.
std::string FormatText(const TXc12DataStyleSheet& S, int Index) {
  // An index outside the list becomes a marker carrying the number, so a cell or row that refers
  // to a format not in the list still gets its line and the bad index can be read there.
  if (Index < 0 || Index >= S.XFs->Count()) return "{format " + std::to_string(Index) + " missing}";
  const TXc12XF& x = *S.XFs->GetItem(Index);
  const TXc12CellAlignment& a = x.Alignment;
  Line l("format");
  // The apply flags, the pivot button and the style format the cell format is based on are not
  // written, so a change in one of those alone does not show in the text.
  l("numfmt", x.GetNumberFormat() ? x.GetNumberFormat()->GetMask() : u"(none)")("protection", x.GetProtection())(
      "quote", x.GetQuotePrefix())("horizontal", a.GetHorizAlignment())("vertical", a.GetVertAlignment())(
      "rotation", a.GetRotation())("alignment", static_cast<std::int32_t>(a.GetOptions()))("indent", a.GetIndent())(
      "relative indent", a.GetRelativeIndent())("reading order", a.GetReadingOrder());
  return "{" + l.str() + " " + FontText(x.GetFont()) + " " + FillText(x.GetFill()) + " " + BorderText(x.GetBorder()) +
         "}";
}

// Two hexadecimal digits for each byte, without separators. With Len 0 the pointer is never read,
// so SheetLines may pass null for a formula that has no tokens.
std::string Tokens(const std::uint8_t* P, int Len) {
  std::string s;
  char b[4];
  for (int i = 0; i < Len; ++i) {
    std::snprintf(b, sizeof b, "%02X", P[i]);
    s += b;
  }
  return s;
}

// Book views and links have their position in the head, so a change in their order shows as a
// difference. Defined names are headed by name and sheet, so their order does not matter to
// ModelDifferences.
void WorkbookLines(TXc12Manager& M, std::vector<std::string>& Out) {
  const TXc12DataWorkbook& w = *M.Workbook;
  const TXc12WorkbookPr& p = w.WorkbookPr;
  Out.push_back(
      Line("book")("date1904", p.date1904)("showObjects", p.showObjects)("backupFile", p.backupFile)(
          "saveExternalLinkValues", p.saveExternalLinkValues)("updateLinks", p.updateLinks)("codeName", p.codeName)(
          "hidePivotFieldList", p.hidePivotFieldList)("refreshAllConnections", p.refreshAllConnections)
          .str());
  const TXc12CalcPr& c = w.CalcPr;
  Out.push_back(Line("book calculation")("calcMode", c.calcMode)("fullCalcOnLoad", c.fullCalcOnLoad)(
                    "refMode", c.refMode)("iterate", c.iterate)("iterateCount", c.iterateCount)(
                    "iterateDelta", c.iterateDelta)("fullPrecision", c.fullPrecision)("calcOnSave", c.calcOnSave)
                    .str());
  const TXc12WorkbookProtection& r = w.WorkbookProtection;
  Out.push_back(Line("book protection")("workbookPassword", r.workbookPassword)("lockStructure", r.lockStructure)(
                    "lockWindows", r.lockWindows)("lockRevision", r.lockRevision)
                    .str());
  Out.push_back(Line("book sharing")("readOnlyRecommended", w.FileSharing.readOnlyRecommended)(
                    "userName", w.FileSharing.userName)("reservationPassword", w.FileSharing.reservationPassword)
                    .str());
  for (int i = 0; i < w.BookViews.Count(); ++i) {
    const TXc12BookView& v = *w.BookViews.GetItem(i);
    Out.push_back(Line("book view " + std::to_string(i))("visibility", v.visibility)("minimized", v.minimized)(
                      "showHorizontalScroll", v.showHorizontalScroll)("showVerticalScroll", v.showVerticalScroll)(
                      "showSheetTabs", v.showSheetTabs)("xWindow", v.xWindow)("yWindow", v.yWindow)(
                      "windowWidth", v.windowWidth)("windowHeight", v.windowHeight)("tabRatio", v.tabRatio)(
                      "firstSheet", v.firstSheet)("activeTab", v.activeTab)
                      .str());
  }
  for (int i = 0; i < w.DefinedNames->Count(); ++i) {
    const TXc12DefinedName& n = *w.DefinedNames->GetItem(i);
    // A deleted name can still stand in the list, marked by this flag; it is not part of the model
    // that is compared.
    if (n.Deleted) continue;
    std::u16string definition;
    n.GetDefinition(definition);
    // The sheet id in the head keeps apart equal names that belong to different sheets.
    Out.push_back(Line("name " + U8(n.GetDisplayName()) + " of sheet " + std::to_string(n.LocalSheetId))(
                      "builtIn", n.BuiltIn)("hidden", n.Hidden)("function", n.Function)("vbProcedure", n.VbProcedure)(
                      "functionGroupId", n.FunctionGroupId)("shortcutKey", n.ShortcutKey)("comment", n.Comment)(
                      "definition", definition)
                      .str());
  }
  for (int i = 0; i < M.XLinks->Count(); ++i) {
    const TXc12ExternalLink& x = *M.XLinks->GetItem(i);
    Line l("link " + std::to_string(i));
    // The targets of all three link kinds are written whichever kind this link is, so one that
    // moved from one kind to another shows. The DDE field joins service and topic with a bar and
    // reads "|" when both are empty.
    l("target", x.ExternalBook.Target)("dde", x.DdeLink.ddeService + u"|" + x.DdeLink.ddeTopic)("ole",
                                                                                                x.OleLink.Target);
    for (const std::u16string& s : x.ExternalBook.SheetNames) l("sheet", s);
    for (int k = 0; k < x.ExternalBook.DefinedNames.Count(); ++k)
      l("name", x.ExternalBook.DefinedNames.GetItem(k)->name + u"=" + x.ExternalBook.DefinedNames.GetItem(k)->refersTo);
    Out.push_back(l.str());
  }
}

// Each view gives one line, then a line for its pane if it has one and a line for each selection.
// They share a head with the sheet and the view's position, so a pane or selection can be traced
// to its view.
void ViewLines(const std::string& Sheet, const TXc12DataWorksheet& W, std::vector<std::string>& Out) {
  for (int i = 0; i < W.SheetViews.Count(); ++i) {
    const TXc12SheetView& v = *W.SheetViews.GetItem(i);
    const std::string head = Sheet + " view " + std::to_string(i);
    Out.push_back(Line(head)("windowProtection", v.windowProtection)("showFormulas", v.showFormulas)(
                      "showGridLines", v.showGridLines)("showRowColHeaders", v.showRowColHeaders)(
                      "showZeros", v.showZeros)("rightToLeft", v.rightToLeft)("tabSelected", v.tabSelected)(
                      "showRuler", v.showRuler)("showOutlineSymbols", v.showOutlineSymbols)(
                      "defaultGridColor", v.defaultGridColor)("showWhiteSpace", v.showWhiteSpace)("view", v.view)(
                      "topLeftCell", Area(v.topLeftCell))("colorId", v.colorId)("zoomScale", v.zoomScale)(
                      "zoomScaleNormal", v.zoomScaleNormal)("zoomScaleSheetLayoutView", v.zoomScaleSheetLayoutView)(
                      "zoomScalePageLayoutView", v.zoomScalePageLayoutView)
                      .str());
    const TXc12Pane& p = v.Pane;
    // A pane is written when it is marked present or has a split either way. An xSplit of 2
    // without the mark still gets its line, while an unmarked pane without a split gets none,
    // whatever its other fields hold.
    if (p.Present || p.xSplit != 0 || p.ySplit != 0)
      Out.push_back(Line(head + " pane")("xSplit", p.xSplit)("ySplit", p.ySplit)("topLeftCell", Area(p.topLeftCell))(
                        "activePane", p.activePane)("state", p.state)
                        .str());
    for (int k = 0; k < v.Selections.Count(); ++k) {
      const TXc12Selection& s = *v.Selections.GetItem(k);
      Out.push_back(Line(head + " selection " + std::to_string(k))("pane", s.pane)("activeCell", Area(s.activeCell))(
                        "activeCellId", s.activeCellId)("sqref", Areas(s.sqref))
                        .str());
    }
  }
  for (int i = 0; i < W.CustomSheetViews.Count(); ++i) {
    const TXc12CustomSheetView& v = *W.CustomSheetViews.GetItem(i);
    Out.push_back(Line(Sheet + " custom view " + std::to_string(i))("guid", v.guid)("scale", v.scale)("view", v.view)(
                      "showPageBreaks", v.showPageBreaks)("showFormulas", v.showFormulas)(
                      "showGridLines", v.showGridLines)("state", v.state)("topLeftCell", Area(v.topLeftCell))
                      .str());
  }
}

void PageLines(const std::string& Sheet, const TXc12DataWorksheet& W, std::vector<std::string>& Out) {
  const TXc12PageSetup& s = W.PageSetup;
  Out.push_back(
      Line(Sheet + " page setup")("paperSize", s.paperSize)("scale", s.scale)("firstPageNumber", s.firstPageNumber)(
          "fitToWidth", s.fitToWidth)("fitToHeight", s.fitToHeight)("pageOrder", s.pageOrder)(
          "orientation", s.orientation)("blackAndWhite", s.blackAndWhite)("draft", s.draft)(
          "cellComments", s.cellComments)("useFirstPageNumber", s.useFirstPageNumber)("errors", s.errors)(
          "horizontalDpi", s.horizontalDpi)("verticalDpi", s.verticalDpi)("copies", s.copies)
          .str());
  const TXc12PageMargins& m = W.PageMargins;
  Out.push_back(Line(Sheet + " margins")("left", m.left)("right", m.right)("top", m.top)("bottom", m.bottom)(
                    "header", m.header)("footer", m.footer)
                    .str());
  const TXc12PrintOptions& o = W.PrintOptions;
  Out.push_back(Line(Sheet + " print options")("horizontalCentered", o.horizontalCentered)(
                    "verticalCentered", o.verticalCentered)("headings", o.headings)("gridLines", o.gridLines)
                    .str());
  const TXc12HeaderFooter& h = W.HeaderFooter;
  Out.push_back(
      Line(Sheet + " header and footer")("differentOddEven", h.differentOddEven)("differentFirst", h.differentFirst)(
          "oddHeader", h.oddHeader)("oddFooter", h.oddFooter)("evenHeader", h.evenHeader)("evenFooter", h.evenFooter)(
          "firstHeader", h.firstHeader)("firstFooter", h.firstFooter)
          .str());
  // Goes over both lists with the same code, so they must be of one type; comparing the address
  // tells which label to write. The head has no position, since the break's id already says where
  // it is.
  for (const auto* breaks : {&W.RowBreaks, &W.ColBreaks}) {
    for (int i = 0; i < breaks->Count(); ++i) {
      const TXc12Break& b = *breaks->GetItem(i);
      Out.push_back(Line(Sheet + (breaks == &W.RowBreaks ? " row break" : " column break"))("id", b.id)("min", b.min)(
                        "max", b.max)("man", b.man)
                        .str());
    }
  }
}

// Formulas may be null; compiled formulas are then written as tokens instead of text. The sheet's
// lines are headed by its name, not its position, so renaming a sheet changes every one of its
// lines, while moving it changes none of their heads.
void SheetLines(TXc12Manager& M, IXLSFormulaHandler* Formulas, const TXc12DataWorksheet& W,
                std::vector<std::string>& Out) {
  const std::string sheet = "sheet " + U8(W.Name);
  const TXc12DataStyleSheet& styles = *M.StyleSheet;
  const TXc12SheetPr& p = W.SheetPr;
  Out.push_back(Line(sheet)("state", W.State)("chartsheet", W.IsChartsheet)("codeName", p.codeName)(
                    "filterMode", p.filterMode)("tabColor", Color(p.tabColor))(
                    "summaryBelow", p.OutlinePr.summaryBelow)("summaryRight", p.OutlinePr.summaryRight)(
                    "applyStyles", p.OutlinePr.applyStyles)("showOutlineSymbols", p.OutlinePr.showOutlineSymbols)(
                    "autoPageBreaks", p.PageSetUpPr.autoPageBreaks)("fitToPage", p.PageSetUpPr.fitToPage)
                    .str());
  const TXc12SheetFormatPr& f = W.SheetFormatPr;
  Out.push_back(Line(sheet + " format")("baseColWidth", f.baseColWidth)("defaultColWidth", f.defaultColWidth)(
                    "defaultRowHeight", f.defaultRowHeight)("customHeight", f.customHeight)("zeroHeight", f.zeroHeight)(
                    "thickTop", f.thickTop)("thickBottom", f.thickBottom)("outlineLevelRow", f.outlineLevelRow)(
                    "outlineLevelCol", f.outlineLevelCol)
                    .str());
  const TXc12SheetProtection& s = W.SheetProtection;
  Out.push_back(
      Line(sheet + " protection")("password", s.password)("sheet", s.sheet)("objects", s.objects)(
          "scenarios", s.scenarios)("selectLockedCells", s.selectLockedCells)("sort", s.sort)(
          "autoFilter", s.autoFilter)("pivotTables", s.pivotTables)("selectUnlockedCells", s.selectUnlockedCells)
          .str());
  ViewLines(sheet, W, Out);
  PageLines(sheet, W, Out);
  for (int i = 0; i < W.Columns.Count(); ++i) {
    const TXc12Column& c = *W.Columns.GetItem(i);
    // Column numbers count from 0, so Min 1 and Max 2 are headed B:C. The format is looked up by
    // the index stored in the run's format; a run without one reads "none".
    Out.push_back(Line(sheet + " columns " + U8(ColToStr(c.Min)) + ":" + U8(ColToStr(c.Max)))("width", c.Width)(
                      "flags", c.Flags)("outlineLevel", c.OutlineLevel)(
                      "format", c.Style ? FormatText(styles, c.Style->Index) : std::string("none"))
                      .str());
  }
  TXLSCellMMU& cells = *W.Cells;
  cells.IterInit(-1);
  while (cells.IterNextRow()) {
    const TMMURowHeader h = cells.IterRowHeader();
    // A row without a header has no height, flags or format of its own to write; its cells are
    // still written by the pass over the cells below.
    if (!h) continue;
    Out.push_back(Line(sheet + " row " + std::to_string(cells.IterRow() + 1))("height", h.Height())("flags", h.Flags())(
                      "outlineLevel", h.OutlineLevel())("format", FormatText(styles, h.Style()))
                      .str());
  }
  // Cell lines begin like a reference, as in "Sheet1!B3: ", while the sheet's other lines begin
  // with "sheet ". A pattern given to ModelDifferences can tell the two apart by that.
  const std::string prefix = U8(W.Name) + "!";
  // The bounds are the last column and row of the largest grid counted from 0, XFD and 1048576, so
  // every stored cell is covered whichever file format the model came from.
  cells.ForEachCell(0, 0, 16383, 1048575, false, [&](int Col, int Row, const TMMUCellRef& Ref) {
    std::string v;
    const TCellValueKind kind = TXLSCellMMU::CellType(Ref);
    switch (kind) {
      case cvkBlank: v = "blank"; break;
      case cvkFloat: v = "number " + Num(TXLSCellMMU::GetFloat(Ref)); break;
      case cvkString: v = "text \"" + U8(M.SST->GetText(TXLSCellMMU::GetStringIndex(Ref))) + "\""; break;
      case cvkBoolean: v = std::string("boolean ") + (TXLSCellMMU::GetBoolean(Ref) ? "TRUE" : "FALSE"); break;
      // The mask keeps the index between 0 and 15 whatever the stored byte holds; a code of 17
      // would read entry 1.
      case cvkError: v = "error " + U8(Xc12CellErrorTexts[TXLSCellMMU::GetError(Ref) & 15]); break;
      // Every kind not named above is handled as a formula. The formula itself is written first,
      // then its stored result according to the kind, then the area it covers if it has one.
      default: {
        std::u16string text;
        const std::uint8_t* ptgs = nullptr;
        int len = 0;
        if (TXLSCellMMU::FormulaIsCompiled(Ref)) {
          len = TXLSCellMMU::GetFormulaPtgs(Ref, ptgs);
          // A failed decoding may leave part of the text behind. Clearing it makes the line below
          // fall back to the tokens, so half a formula is never written as if it were whole.
          if (Formulas && !Formulas->DecodeFormula(ptgs, len, text)) text.clear();
        } else {
          TXLSCellMMU::GetFormulaSourceText(Ref, text);
        }
        // Empty text means there was no handler or no decoding, and the tokens are written
        // instead. For a formula that is not compiled, len is still 0, so an empty source text
        // gives the word "tokens" with nothing after it.
        v = "formula " + (text.empty() ? "tokens " + Tokens(ptgs, len) : "\"" + U8(text) + "\"");
        if (kind == cvkFloatFormula) v += " = " + Num(TXLSCellMMU::GetFormulaFloat(Ref));
        if (kind == cvkBooleanFormula)
          v += std::string(" = ") + (TXLSCellMMU::GetFormulaBoolean(Ref) ? "TRUE" : "FALSE");
        if (kind == cvkErrorFormula) v += " = " + U8(Xc12CellErrorTexts[TXLSCellMMU::GetFormulaError(Ref) & 15]);
        if (kind == cvkStringFormula) {
          std::u16string r;
          TXLSCellMMU::GetFormulaString(Ref, r);
          v += " = \"" + U8(r) + "\"";
        }
        TXLSCellArea area;
        if (TXLSCellMMU::GetFormulaAreaRect(Ref, area)) v += " over " + Area(area);
      }
    }
    // The format is written in full for each cell, not as an index, so a cell compares equal when
    // its format has moved to another slot but looks the same.
    Out.push_back(prefix + U8(ColRowToRefStr(Col, Row)) + ": " + v + " " +
                  FormatText(styles, TXLSCellMMU::GetStyle(Ref)));
    return true;
  });
  for (int i = 0; i < W.MergedCells->Count(); ++i) {
    const TXc12MergedCell& m = *W.MergedCells->GetItem(i);
    Out.push_back(sheet + " merged " + U8(AreaToRefStr(m.GetCol1(), m.GetRow1(), m.GetCol2(), m.GetRow2())));
  }
  for (int i = 0; i < W.Hyperlinks->Count(); ++i) {
    const TXc12Hyperlink& h = *W.Hyperlinks->GetItem(i);
    Out.push_back(Line(sheet + " hyperlink " + Area(h.Ref))("kind", h.Kind)("display", h.Display)("address", h.Address)(
                      "location", h.Location)("tooltip", h.Tooltip)
                      .str());
  }
  for (int i = 0; i < W.Comments.Count(); ++i) {
    const TXc12Comment& c = *W.Comments.GetItem(i);
    // Only the number of font runs is written; a change within a run that leaves their number as
    // it was does not show. A note without an author reads "(none)".
    Out.push_back(
        Line(sheet + " note " + U8(ColRowToRefStr(c.Col, c.Row)))("author", c.Author ? c.Author->Name : u"(none)")(
            "text", c.Text)("runs", static_cast<std::int32_t>(c.FontRuns.size()))
            .str());
  }
  for (int i = 0; i < W.DataValidations->Count(); ++i) {
    const TXc12DataValidation& v = *W.DataValidations->GetItem(i);
    Out.push_back(sheet + " validation " + Areas(v.Sqref) + ": " + ValidationSettings(v));
  }
  for (int i = 0; i < W.ConditionalFormats->Count(); ++i) {
    const TXc12ConditionalFormatting& c = *W.ConditionalFormats->GetItem(i);
    // Only the areas and the number of rules are compared, so a rule edited in place gives the
    // same line.
    Out.push_back(Line(sheet + " conditional format " + Areas(c.Sqref))("rules", c.Rules.Count()).str());
  }
  // Drawings, tables, pivot tables, controls and OLE objects are compared by presence or count
  // alone, so this line tells that one was lost or added but not that its content changed.
  Out.push_back(
      Line(sheet + " objects")("drawing", W.Drawing != nullptr)("tables", W.Tables.Count())(
          "pivot tables", W.PivotTables.Count())("controls", W.Controls.Count())("ole objects", W.OleObjects.Count())
          .str());
}

}  // namespace

// Works on the first worksheet, which has to exist. LastCol and LastRow are the last column and
// row to fill, counted from 0. LastCol must be above 4 and LastRow above 1, or the corner cells
// land on cells written before them. Neighbouring settings mostly get different values, such as
// margins of 0.5, 0.6, 0.8 and 0.9, so that two settings swapped by a writer or reader show up.
void FillEverySetting(TXc12Manager& M, int LastCol, int LastRow) {
  TXc12DataStyleSheet& ss = *M.StyleSheet;
  TXc12DataWorksheet& w = *M.Worksheets->GetItem(0);
  // A cell format with every field its own.
  TXc12Font* font = ss.Fonts->Add();
  font->SetName(u"Gothic");
  font->SetSize(15);
  font->SetStyle(
      static_cast<TXc12FontStyles>(FontStyleBit(xfsBold) | FontStyleBit(xfsItalic) | FontStyleBit(xfsStrikeOut)));
  font->SetUnderline(xulDouble);
  font->SetSubSuperscript(xssSuperscript);
  TXc12Color red;
  IndexToXc12Color(10, red);
  font->SetColor(red);
  font->SetFamily(2);
  font->SetCharset(134);
  auto xf = std::make_unique<TXc12XF>(ss.XFs.get());
  // Must come before the setters below, as it puts the default parts into the format and would
  // replace the font, border, fill and number format set there.
  ss.ResetXF(*xf);
  xf->SetFont(font);
  xf->Alignment.SetHorizAlignment(chaRight);
  xf->Alignment.SetVertAlignment(cvaTop);
  xf->Alignment.SetRotation(45);
  xf->Alignment.SetIndent(3);
  xf->Alignment.SetReadingOrder(2);
  xf->Alignment.SetOptions(foWrapText | foShrinkToFit);
  // Both protection bits: 1 for locked and 2 for hidden.
  xf->SetProtection(static_cast<TXc12CellProtection>(3));
  TXc12Border* border = ss.Borders->Add();
  const TXc12CellBorderStyle styles[] = {cbsThin, cbsMedium, cbsDashed, cbsDotted, cbsDouble};
  const int colors[] = {10, 12, 17, 20, 53};
  // Covers left, top, right, bottom and diagonal, each with its own style and colour, so a line
  // stored under another's place is noticed. The horizontal and vertical lines keep what a new
  // border has.
  for (int i = 0; i < 5; ++i) {
    TXc12BorderPr& line = border->Line(static_cast<TXc12BorderLine>(i));
    line.Style = styles[i];
    IndexToXc12Color(colors[i], line.Color);
  }
  // The fifth line above is the diagonal; these options give it both directions.
  border->SetOptions(ecboDiagonalDown | ecboDiagonalUp);
  xf->SetBorder(border);
  TXc12Fill* fill = ss.Fills->Add();
  fill->SetPatternType(efpLightGray);
  IndexToXc12Color(13, fill->FgColor);
  IndexToXc12Color(14, fill->BgColor);
  xf->SetFill(fill);
  // The 0 makes it a user format under the next free id. The mask has two sections, a percentage
  // for positive numbers and zero and a red one for negative numbers, so the separator and the
  // colour code have to survive too.
  xf->SetNumberFormat(ss.NumberFormats->AddFormat(u"0.000%;[Red]-0.0", 0));
  // The pointer is taken before the move, which leaves xf empty. The list owns the format from
  // then on, and own stays usable for the use count and the column run below.
  TXc12XF* own = xf.get();
  const int format = ss.XFs->AddXF(std::move(xf));
  // The format was put into the list by hand, so its use has to be reported to the editor, which
  // keeps the counts. A format without uses can be purged by Compact, or its slot handed out again
  // by AddOrReuse.
  ss.XFEditor->UseXF(own);

  // Cells of each kind, at the grid's corners and where the column letters turn over.
  TXLSCellMMU& c = *w.Cells;
  c.WriteFloat(0, 0, 0, 1.25);
  // The last two characters lie outside Latin-1, so the text cannot be kept at one byte a
  // character.
  c.WriteString(1, 0, format, u"text \u6E29\u5EA6");
  c.WriteBoolean(2, 0, format, true);
  c.WriteError(3, 0, 0, static_cast<std::uint8_t>(ErrorTextToXc12Error(u"#DIV/0!")));
  c.WriteBlank(4, 0, 0, format);
  // Counted from 0 these are Z, AA, AZ, BA, IV, ZZ and AAA, the places where the letters roll over
  // or grow by one. Each cell holds its own column number, so a misplaced one gives itself away.
  // With LastCol 255 the last two are left out.
  for (const int col : {25, 26, 51, 52, 255, 701, 702})
    if (col <= LastCol) c.WriteFloat(col, 1, 0, col);
  c.WriteFloat(LastCol, 0, format, -2.5);
  c.WriteString(0, LastRow, 0, u"last row");
  c.WriteFloat(LastCol, LastRow, format, 1e-7);

  // A column run and a row of their own.
  TXc12Column* col = w.Columns.Add(own);
  // Counted from 0, so the run covers columns B and C.
  col->Min = 1;
  col->Max = 2;
  col->Width = 20.5;
  col->Flags = xcfCustomWidth | xcfHidden;
  col->OutlineLevel = 2;
  // The column run refers to the format on its own account, so that use is reported as well.
  ss.XFEditor->UseXF(own);
  // Row 2 counted from 0, which is row 3 on the sheet. With LastRow above 2 no cell is written in
  // it here, so its settings have to be kept for a row that has only a header.
  TMMURowHeader row = c.AddRow(2, 0);
  row.SetHeight(500);
  row.SetFlags(TMMURowHeader::rhfCustomHeight);
  row.SetOutlineLevel(1);
  row.SetStyle(static_cast<std::uint16_t>(format));

  // The view, its pane and selection.
  TXc12SheetView& v = w.SheetViews.Count() > 0 ? *w.SheetViews.GetItem(0) : *w.SheetViews.Add();
  v.showFormulas = v.rightToLeft = v.tabSelected = true;
  v.showGridLines = v.showRowColHeaders = v.showZeros = v.defaultGridColor = v.showOutlineSymbols = false;
  v.view = ST_SheetViewType_::pageBreakPreview;
  v.topLeftCell = TXLSCellArea{9, 9, 3, 3};
  v.colorId = 12;
  v.zoomScale = v.zoomScaleNormal = 85;
  v.zoomScaleSheetLayoutView = 60;
  v.Pane.Present = true;
  v.Pane.state = ST_PaneState_::frozen;
  v.Pane.xSplit = 2;
  v.Pane.ySplit = 5;
  // With 2 columns and 5 rows frozen, the scrolling part starts at column 2, row 5 counted from 0,
  // which is C6. The initialiser gives the two rows first, then the two columns.
  v.Pane.topLeftCell = TXLSCellArea{5, 5, 2, 2};
  v.Pane.activePane = ST_Pane_::bottomRight;
  // An existing view may already have selections; they are dropped so that the one added below is
  // the only one.
  v.Selections.Clear();
  TXc12Selection& s = *v.Selections.Add();
  s.pane = ST_Pane_::bottomRight;
  s.activeCell = TXLSCellArea{7, 7, 3, 3};
  // Here the order is column, row, column, row: D8:E9, which contains the active cell D8.
  s.sqref.Add(3, 7, 4, 8);

  w.MergedCells->AddArea(TXLSCellArea{4, 5, 3, 4});
  TXc12PageSetup& p = w.PageSetup;
  p.paperSize = 9;
  p.scale = 85;
  p.firstPageNumber = 3;
  p.fitToWidth = 2;
  p.fitToHeight = 4;
  p.pageOrder = ST_PageOrder_::overThenDown;
  p.orientation = ST_Orientation_::landscape;
  p.blackAndWhite = p.draft = p.useFirstPageNumber = true;
  p.horizontalDpi = 300;
  p.verticalDpi = 150;
  p.copies = 2;
  // Starts from a fresh set, so nothing the sheet held before remains in the margins.
  w.PageMargins = TXc12PageMargins{};
  w.PageMargins.left = 0.5;
  w.PageMargins.right = 0.6;
  w.PageMargins.top = 0.8;
  w.PageMargins.bottom = 0.9;
  w.PageMargins.header = 0.2;
  w.PageMargins.footer = 0.25;
  w.PrintOptions.horizontalCentered = w.PrintOptions.verticalCentered = w.PrintOptions.headings =
      w.PrintOptions.gridLines = true;
  // The flag goes with the first-page texts set below; without it the first page would use the odd
  // header and footer. In the texts &L, &C and &R choose the left, centre and right section, and
  // &P and &D stand for the page number and the date.
  w.HeaderFooter.differentFirst = true;
  w.HeaderFooter.oddHeader = u"&CHead";
  w.HeaderFooter.oddFooter = u"&RPage &P";
  w.HeaderFooter.firstHeader = u"&LFirst";
  w.HeaderFooter.firstFooter = u"&R&D";
  TXc12Break& brk = *w.RowBreaks.Add();
  brk.id = 10;
  // The break reaches to column 255 at most, or to LastCol when the grid is narrower.
  brk.max = std::min(LastCol, 255);
  brk.man = true;
  IndexToXc12Color(17, w.SheetPr.tabColor);
  w.SheetPr.OutlinePr.summaryBelow = w.SheetPr.OutlinePr.summaryRight = false;
}

// The lines come in a fixed order, the workbook's first and then each sheet's in workbook order,
// so the same model gives the same text each time.
std::vector<std::string> ModelText(TXc12Manager& M, IXLSFormulaHandler* Formulas) {
  std::vector<std::string> out;
  WorkbookLines(M, out);
  for (int i = 0; i < M.Worksheets->Count(); ++i) SheetLines(M, Formulas, *M.Worksheets->GetItem(i), out);
  return out;
}

// Returns an empty string when both sides have the same lines equally often. Otherwise each
// surplus line is given once for every time it is missing on the other side, with "-" for Before
// and "+" for After. Excluded holds regular expressions whose matches are cut out of the lines
// before they are compared.
std::string ModelDifferences(const std::vector<std::string>& Before, const std::vector<std::string>& After,
                             const std::vector<std::string>& Excluded) {
  std::vector<std::regex> excluded;
  // Compiled once for all lines; a malformed pattern throws std::regex_error here, before anything
  // is compared.
  for (const std::string& e : Excluded) excluded.emplace_back(e);
  auto counted = [&](const std::vector<std::string>& Lines) {
    std::map<std::string, int> m;
    for (std::string l : Lines) {
      // Only the matching part is removed, so a pattern such as " width=[^ ]*" ignores one field
      // and still compares the rest of the line. The patterns run in the order given, each on what
      // the one before left.
      for (const std::regex& r : excluded) l = std::regex_replace(l, r, "");
      // A pattern that matches a whole line leaves it empty, and the line then drops out of the
      // comparison. Lines that become equal by the cutting are counted together.
      if (!l.empty()) ++m[l];
    }
    return m;
  };
  const std::map<std::string, int> a = counted(Before), b = counted(After);
  // In the order of the lines, so that a setting's old line stands beside its new one.
  std::vector<std::pair<std::string, char>> differing;
  auto missing = [&](const std::map<std::string, int>& From, const std::map<std::string, int>& In, char Sign) {
    for (const auto& [line, n] : From) {
      const auto it = In.find(line);
      // Starts at the count on the other side and adds one entry for each line beyond it. Three
      // against one gives two entries; equal counts or fewer give none, which is why both
      // directions are run below.
      for (int k = it == In.end() ? 0 : it->second; k < n; ++k) differing.emplace_back(line, Sign);
    }
  };
  missing(a, b, '-');
  missing(b, a, '+');
  // Sorts by the text and then by the sign. One text never has both signs, since only one side can
  // hold the surplus.
  std::sort(differing.begin(), differing.end());
  std::string out;
  for (const auto& [line, sign] : differing) out += std::string(1, sign) + " " + line + "\n";
  return out;
}

}  // namespace workbook
