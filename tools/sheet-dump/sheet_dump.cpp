#include "tools/sheet-dump/sheet_dump.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "biff/biff_error.h"
#include "biff/chart/chart_model.h"
#include "biff/chart/chart_wrappers.h"
#include "biff/document/biff5_document.h"
#include "biff/document/sheet_data.h"
#include "biff/drawing/escher_drawing.h"
#include "biff/formula_encoder/external_names.h"
#include "biff/formulas/biff8_decoder.h"
#include "biff/legacy/legacy_document.h"
#include "biff/stream/chart_records.h"
#include "core/unicode.h"
#include "formula/formula_handler.h"
#include "ooxml/chart/gen/chart.h"
#include "ooxml/xlsx/xlsx_reader.h"
#include "workbook/biff_codecs.h"
#include "workbook/cell_references.h"
#include "workbook/cell_store.h"
#include "workbook/comments_data.h"
#include "workbook/drawing_interface.h"
#include "workbook/error_manager.h"
#include "workbook/exceptions.h"
#include "workbook/external_links.h"
#include "workbook/manager.h"
#include "workbook/shared_strings.h"
#include "workbook/spreadsheet_component.h"
#include "workbook/streams.h"
#include "workbook/style_sheet.h"
#include "workbook/workbook_data.h"
#include "workbook/worksheet_api.h"
#include "workbook/worksheet_data.h"

namespace sheet_dump {

namespace wb = workbook;

namespace {

std::string Json(const std::u16string& S) {
  std::string out = "\"";
  for (char c : core::utf16_to_utf8(S)) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", u);
      out += b;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Number(double D) {
  if (!std::isfinite(D)) return "null";
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", D);
  return b;
}

bool PlainSheetName(const std::u16string& Name) {
  bool plain = !Name.empty() && !(Name[0] >= u'0' && Name[0] <= u'9');
  for (char16_t c : Name)
    if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'.' ||
          c >= 0x80))
      plain = false;
  return plain;
}

// A sheet name, or a range of sheets "First:Last", as formula text shows it.
std::u16string QuoteSheets(const std::u16string& First, const std::u16string& Last) {
  const std::u16string text = First == Last ? First : First + u":" + Last;
  if (PlainSheetName(First) && PlainSheetName(Last)) return text;
  std::u16string q = u"'";
  for (char16_t c : text) {
    q += c;
    if (c == u'\'') q += c;
  }
  return q + u"'";
}

// A formula as the desktop spreadsheet program shows it: the prefixes that mark the later functions
// in the file ("_xlfn.STDEV.S", "_xlfn._xlws.SORT") are left out, outside texts and quoted names.
std::u16string ShownFormula(const std::u16string& Text) {
  // The length of the prefix at I, 0 when none starts there.
  auto prefixAt = [&](std::size_t I) -> std::size_t {
    for (std::u16string_view p : {std::u16string_view(u"_xlfn."), std::u16string_view(u"_xlws.")}) {
      if (Text.size() - I < p.size()) continue;
      bool same = true;
      for (std::size_t k = 0; k < p.size() && same; ++k) {
        const char16_t c = Text[I + k];
        same = (c >= u'A' && c <= u'Z' ? c + 32 : c) == p[k];
      }
      if (same) return p.size();
    }
    return 0;
  };
  auto identChar = [](char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'.';
  };
  std::u16string out;
  char16_t quote = 0;
  for (std::size_t i = 0; i < Text.size();) {
    const char16_t c = Text[i];
    if (!quote && (i == 0 || !identChar(Text[i - 1])))
      if (std::size_t n = prefixAt(i)) {
        while (n) i += n, n = prefixAt(i);
        continue;
      }
    if (quote) quote = c == quote ? 0 : quote;  // a doubled quote closes and opens again
    else if (c == u'"' || c == u'\'') quote = c;
    out += c;
    ++i;
  }
  return out;
}

std::u16string NameText(const wb::TXc12DefinedName& N) {
  if (N.BuiltIn < wb::bnNone) return wb::BuiltInNameText(N.BuiltIn);
  if (N.Name.empty() && N.RawBuiltInCode != 0) {
    if (std::u16string text = wb::BuiltInCodeText(N.RawBuiltInCode); !text.empty()) return text;
  }
  return N.GetDisplayName();
}

class TDumper {
public:
  // D: the legacy document of an .xls workbook; nil for one read from .xlsx.
  TDumper(wb::TXLSSpreadsheet5& B, biff::TBIFF5* D, const std::vector<std::u16string>& Warnings)
      : B_(B), M_(*B.GetManager()), D_(D), Warnings_(Warnings) {}

  std::u16string SheetName(int Index) const {
    if (Index >= 0 && Index < M_.Worksheets->Count()) return M_.Worksheets->GetItem(Index)->Name;
    return u"#REF";
  }

  std::u16string FormulaText(const std::uint8_t* Ptgs, int Len, int Sheet, int Row, int Col) {
    std::u16string text;
    if (!D_) return text;
    biff::TDecodeRefEvent ev = [this](std::uint8_t Kind, int Index, std::u16string& Text, int, int, int NameIndex) {
      biff::TExternalNames& ext = D_->ExternalNames();
      if (Kind == 0) {
        wb::TXc12DefinedNames& names = *M_.Workbook->DefinedNames;
        if (NameIndex >= 1 && NameIndex <= names.Count()) Text = NameText(*names.GetItems(NameIndex - 1));
      } else if (Kind == 2) {
        if (Index < 0 || Index >= static_cast<int>(ext.ExtSheets.size())) {
          Text = biff::kDeletedSheetPrefix;
          return;
        }
        const biff::TExtSheetEntry& e = ext.ExtSheets[static_cast<std::size_t>(Index)];
        const bool self = e.SupBook >= 0 && e.SupBook < static_cast<int>(ext.SupBooks.size()) &&
                          ext.SupBooks[static_cast<std::size_t>(e.SupBook)]->IsSelf();
        if (self && NameIndex < 0) {
          if (e.First >= M_.Worksheets->Count() || e.Last >= M_.Worksheets->Count()) Text = biff::kDeletedSheetPrefix;
          else Text = QuoteSheets(SheetName(e.First), SheetName(e.Last)) + u"!";
        } else if (self) {
          // A name of this workbook reached through the sheet table: a sheet's own name carries
          // its sheet in front.
          wb::TXc12DefinedNames& names = *M_.Workbook->DefinedNames;
          if (NameIndex < 1 || NameIndex > names.Count()) {
            Text = u"#NAME?";
            return;
          }
          const wb::TXc12DefinedName& n = *names.GetItems(NameIndex - 1);
          Text = NameText(n);
          if (n.LocalSheetId >= 0)
            Text = QuoteSheets(SheetName(n.LocalSheetId), SheetName(n.LocalSheetId)) + u"!" + Text;
        } else {
          try {
            ext.GetExternRefText(Index, NameIndex, Text);
          } catch (const biff::Exception&) {
            Text = u"#REF!";
          }
        }
      } else if (Kind == 4) {
        Text = SheetName(Index);
      }
    };
    try {
      biff::DecodeFormulaBIFF(Ptgs, Len, Sheet, text, u',', ev, Row, Col);
    } catch (const std::exception& e) {
      return u"[ERROR] " + core::utf8_to_utf16(e.what());
    }
    return text;
  }

  // Byte code of the formula engine (formulas and names of an .xlsx workbook) as text.
  std::u16string EngineText(wb::TXLSCellMMU* Cells, int Sheet, const std::uint8_t* Ptgs, int Len) {
    auto* handler = dynamic_cast<formula::TXLSFormulaHandler*>(B_.OwnFormulaHandler());
    if (!handler) return u"[ERROR] no formula handler";
    try {
      return handler->DecodeFormula(Cells, Sheet, Ptgs, Len, true);
    } catch (const std::exception& e) {
      return u"[ERROR] " + core::utf8_to_utf16(e.what());
    }
  }

  // Hands the text to Out in pieces of whole lines, each as soon as it comes to kPiece bytes.
  void Run(const std::function<void(std::string_view)>& Out) {
    Out_ = &Out;
    // The legacy version read; null for an .xlsx workbook.
    std::string o = "{\n  \"version\": " + (D_ ? std::to_string(D_->VersionRead) : std::string("null")) + ",\n";
    o += std::string("  \"date1904\": ") + (M_.Workbook->WorkbookPr.date1904 ? "true" : "false") + ",\n";
    o += "  \"sheets\": [";
    // An .xls workbook's chart sheets stand beside its worksheets, each at its tab position.
    int chartSheet = 0;
    bool firstSheet = true;
    auto chartSheetsBefore = [&](int TabPosition) {
      if (!D_) return;
      biff::TSheetCharts& charts = D_->SheetCharts();
      for (; chartSheet < charts.Count() && charts.GetItem(chartSheet).SheetIndex < TabPosition; ++chartSheet) {
        biff::TSheetChart& c = charts.GetItem(chartSheet);
        o += firstSheet ? "\n" : ",\n";
        Flush(o);
        firstSheet = false;
        Chartsheet(c.Name, c.Hidden, c.IsRaw() ? std::string() : Chart(c.Root()), o);
      }
    };
    for (int s = 0; s < M_.Worksheets->Count(); ++s) {
      wb::TXc12DataWorksheet& w = *M_.Worksheets->GetItem(s);
      if (D_ && s < D_->Sheets().Count()) chartSheetsBefore(D_->GetSheet(s)->TabPosition);
      o += firstSheet ? "\n" : ",\n";
      Flush(o);
      firstSheet = false;
      if (w.IsChartsheet) {
        // The chart of an .xlsx chart sheet is in its drawing document.
        wb::TXLSDrawing* d = B_.GetItem(s)->GetDrawing();
        const bool known = d && d->GetDocument();
        Chartsheet(w.Name, w.State, known ? DrawingCharts(*d->GetDocument()) : std::string(), o, known);
        continue;
      }
      o += "    {\"name\": " + Json(w.Name) + ", \"state\": " + std::to_string(w.State) + ",\n";
      Layout(w, o);
      o += "     \"notes\": [";
      Notes(*B_.GetItem(s), o);
      o += "],\n     \"merged\": [";
      for (int i = 0; i < w.MergedCells->Count(); ++i) {
        const wb::TXc12MergedCell* m = w.MergedCells->GetItem(i);
        o += (i ? ", " : "") + Json(wb::AreaToRefStr(m->GetCol1(), m->GetRow1(), m->GetCol2(), m->GetRow2()));
      }
      o += "],\n     \"hyperlinks\": [";
      Hyperlinks(w, o);
      o += "],\n";
      Objects(w, s, o);
      Rules(w, o);
      o += "     \"cells\": [";
      Cells(w, s, o);
      o += "\n     ]}";
    }
    chartSheetsBefore(std::numeric_limits<int>::max());
    o += "\n  ],\n  \"names\": [";
    wb::TXc12DefinedNames& names = *M_.Workbook->DefinedNames;
    for (int i = 0; i < names.Count(); ++i) {
      wb::TXc12DefinedName* n = names.GetItems(i);
      o += i ? ",\n" : "\n";
      Flush(o);
      std::u16string def;
      // A definition naming a name the workbook lacks shows as written, as it is saved.
      if (n->Compiled.size() > 1 && !n->NamedUnknown)
        def = D_ ? FormulaText(n->Compiled.data(), static_cast<int>(n->Compiled.size()), -1, 0, 0)
                 : EngineText(nullptr, -1, n->Compiled.data(), static_cast<int>(n->Compiled.size()));
      // A definition that did not compile shows as the file gave it.
      else if (!D_) n->GetDefinition(def);
      o += "    {\"name\": " + Json(NameText(*n)) + ", \"scope\": " + std::to_string(n->LocalSheetId) +
           ", \"builtin\": " + std::to_string(n->BuiltIn) + ", \"hidden\": " + (n->Hidden ? "true" : "false") +
           ", \"formula\": " + Json(def) + "}";
    }
    o += "\n  ]";
    Links(o);
    CellFormats(o);
    o += std::string(",\n  \"vba\": ") + (HasVBA() ? "true" : "false");
    o += ",\n  \"warnings\": [";
    for (std::size_t i = 0; i < Warnings_.size(); ++i) {
      o += i ? ",\n" : "\n";
      Flush(o);
      o += "    " + Json(Warnings_[i]);
    }
    o += Warnings_.empty() ? "]" : "\n  ]";
    o += "\n}\n";
    Out(o);
  }

private:
  // The text goes out in pieces of about this size: the picture of a workbook of millions of cells
  // is never held whole.
  static constexpr std::size_t kPiece = 256 << 10;
  // Hands o to the output once it has come to kPiece bytes; o ends with a whole line there.
  void Flush(std::string& o) {
    if (o.size() < kPiece) return;
    (*Out_)(o);
    o.clear();
  }

  // A chart sheet: its name, state and, where the model holds it, its chart.
  void Chartsheet(const std::u16string& Name, int State, const std::string& ChartJson, std::string& o,
                  bool Known = true) {
    o += "    {\"name\": " + Json(Name) + ", \"state\": " + std::to_string(State) + ", \"chartsheet\": true";
    if (Known) o += ", \"charts\": [" + ChartJson + "]";
    o += "}";
  }

  // The sheet's tables (name and area), the number of its pictures and its charts (the chart types
  // of each, with the references of every series as A1 text). An .xlsx sheet's pictures and charts
  // are those of its drawing document, in anchors of every kind; they are left out when the
  // component has no drawing documents.
  void Objects(wb::TXc12DataWorksheet& W, int Sheet, std::string& o) {
    o += "     \"tables\": [";
    for (int i = 0; i < W.Tables.Count(); ++i) {
      const wb::TXc12Table& t = *W.Tables.GetItems(i);
      o += (i ? ", " : "") + std::string("{\"name\": ") + Json(t.Name.empty() ? t.displayName : t.Name) +
           ", \"ref\": " + Json(wb::AreaToRefStr(t.Ref.Col1, t.Ref.Row1, t.Ref.Col2, t.Ref.Row2)) + "}";
    }
    o += "]";
    if (D_) {
      biff::TSheet* sheet = Sheet < D_->Sheets().Count() ? D_->GetSheet(Sheet) : nullptr;
      int pictures = 0;
      if (biff::TEscherDrawing* d = sheet ? sheet->DrawingIfAny() : nullptr)
        for (int i = 0; i < d->GetShapeCount(); ++i)
          if (auto* a = dynamic_cast<biff::TShapeClientAnchor*>(&d->GetShape(i)); a && a->ShapeType == kPictureFrame)
            ++pictures;
      o += ", \"images\": " + std::to_string(pictures) + ", \"charts\": [";
      if (biff::TDrwCharts* charts = sheet ? sheet->ChartsIfAny() : nullptr)
        for (int i = 0; i < charts->Count(); ++i)
          o += (i ? ", " : "") + (charts->GetItem(i).Rec ? Chart(*charts->GetItem(i).Rec) : std::string("{}"));
      o += "]";
    } else if (wb::TXLSDrawing* d = B_.GetItem(Sheet)->GetDrawing(); d && d->GetDocument()) {
      std::vector<wb::TXLSAnchorInfo> anchors;
      d->GetDocument()->GetAnchors(anchors);
      int pictures = 0;
      for (const wb::TXLSAnchorInfo& a : anchors) pictures += a.PictureWithBlip ? 1 : 0;
      o += ", \"images\": " + std::to_string(pictures) + ", \"charts\": [" + DrawingCharts(*d->GetDocument()) + "]";
    }
    o += ",\n";
  }

  // The charts of an .xlsx drawing document, in anchor order.
  static std::string DrawingCharts(wb::IXLSDrawingDocument& Document) {
    std::vector<wb::TXLSAnchorInfo> anchors;
    Document.GetAnchors(anchors);
    std::string o;
    for (const wb::TXLSAnchorInfo& a : anchors) {
      if (!a.Chart || !a.ChartRef) continue;
      o += (o.empty() ? "" : ", ") + XlsxChart(*static_cast<ooxml::chart::TXPGDocXLSXChart*>(a.ChartRef));
    }
    return o;
  }

  // The chart element names of an .xlsx chart's plot area, in order, and the references of its series.
  static std::string XlsxChart(ooxml::chart::TXPGDocXLSXChart& C) {
    namespace ch = ooxml::chart;
    std::string types, series;
    const ch::TCT_ChartSpace* space = C.GetChartSpace();
    const ch::TCT_PlotArea* plot = space && space->chart ? space->chart->plotArea.get() : nullptr;
    for (int i = 0; plot && i < plot->charts.Count(); ++i) {
      std::u16string name(plot->charts.NameAt(i));
      if (name.rfind(u"c:", 0) == 0) name.erase(0, 2);
      types += (types.empty() ? "" : ", ") + Json(name);
      TypeSeries<ch::TCT_AreaChart, ch::TCT_Area3DChart, ch::TCT_LineChart, ch::TCT_Line3DChart, ch::TCT_StockChart,
                 ch::TCT_RadarChart, ch::TCT_ScatterChart, ch::TCT_PieChart, ch::TCT_Pie3DChart, ch::TCT_DoughnutChart,
                 ch::TCT_BarChart, ch::TCT_Bar3DChart, ch::TCT_OfPieChart, ch::TCT_SurfaceChart, ch::TCT_Surface3DChart,
                 ch::TCT_BubbleChart>(plot->charts.GetItems(i), series);
    }
    return "{\"types\": [" + types + "], \"series\": [" + series + "]}";
  }

  // The series of the chart type Group, whichever of the classes it is.
  template <class... TChart>
  static void TypeSeries(const ooxml::TXPGBase* Group, std::string& o) {
    (void)((SeriesOf<TChart>(Group, o)) || ...);
  }

  template <class TChart>
  static bool SeriesOf(const ooxml::TXPGBase* Group, std::string& o) {
    const auto* c = dynamic_cast<const TChart*>(Group);
    if (!c) return false;
    if constexpr (requires { c->ser; }) {
      SeriesList(c->ser, o);
    } else {
      if (c->shared) SeriesList(c->shared->ser, o);
    }
    return true;
  }

  template <class TList>
  static void SeriesList(const TList& List, std::string& o) {
    for (int i = 0; i < List.Count(); ++i) {
      const auto& s = *List[i];
      std::u16string name, categories, values;
      if (s.shared && s.shared->tx && s.shared->tx->strRef) name = s.shared->tx->strRef->f;
      if constexpr (requires { s.cat; }) {
        categories = AxisRef(s.cat.get());
        values = s.val && s.val->numRef ? s.val->numRef->f : std::u16string();
      } else {
        categories = AxisRef(s.xVal.get());
        values = s.yVal && s.yVal->numRef ? s.yVal->numRef->f : std::u16string();
      }
      o += (o.empty() ? "" : ", ") + std::string("{\"name_ref\": ") + Json(name) +
           ", \"categories_ref\": " + Json(categories) + ", \"values_ref\": " + Json(values) + "}";
    }
  }

  static std::u16string AxisRef(const ooxml::chart::TCT_AxDataSource* A) {
    if (!A) return {};
    if (A->strRef && !A->strRef->f.empty()) return A->strRef->f;
    if (A->numRef && !A->numRef->f.empty()) return A->numRef->f;
    if (A->multiLvlStrRef) return A->multiLvlStrRef->f;
    return {};
  }

  static constexpr std::uint32_t kPictureFrame = 75;

  // The chart element names of a legacy chart's groups, in order, and its series.
  std::string Chart(biff::TChartRecord& Root) {
    std::vector<std::string> types;
    std::vector<biff::TChartRecord*> series;
    Walk(Root, types, series);
    std::string o = "{\"types\": [";
    for (std::size_t i = 0; i < types.size(); ++i) o += (i ? ", \"" : "\"") + types[i] + "\"";
    o += "], \"series\": [";
    for (std::size_t i = 0; i < series.size(); ++i) {
      biff::TXLSChartSerie s(&D_->Formulas());
      s.BindRecord(series[i]);
      // A series name given as text has no reference.
      std::u16string name = Reference([&] { return s.SerieName(); });
      if (!name.empty() && name[0] == u'"') name.clear();
      o += (i ? ", " : "") + std::string("{\"name_ref\": ") + Json(name) +
           ", \"categories_ref\": " + Json(Reference([&] { return s.Category(); })) +
           ", \"values_ref\": " + Json(Reference([&] { return s.Values(); })) + "}";
    }
    return o + "]}";
  }

  template <class F>
  static std::u16string Reference(F Get) {
    try {
      return Get();
    } catch (const std::exception&) {
      return {};
    }
  }

  static void Walk(biff::TChartRecord& R, std::vector<std::string>& Types, std::vector<biff::TChartRecord*>& Series) {
    if (R.RecordId == biff::chrSERIES) {
      Series.push_back(&R);
      return;
    }
    if (R.RecordId == biff::chrCHARTFORMAT) {
      bool threeD = false;
      std::string type;
      for (int i = 0; i < R.Count(); ++i) {
        const biff::TChartRecord& c = R.Item(i);
        switch (c.RecordId) {
          case 0x1017: type = "bar"; break;
          case 0x1018: type = "line"; break;
          case 0x1019: type = c.Data.size() >= 4 && c.Word(2) != 0 ? "doughnut" : "pie"; break;
          case 0x101A: type = "area"; break;
          case 0x101B: type = c.Data.size() >= 6 && (c.Word(4) & 1) ? "bubble" : "scatter"; break;
          case 0x103E:
          case 0x1040: type = "radar"; break;
          case 0x103F: type = "surface"; break;
          case 0x1061: type = "ofPie"; break;
          case biff::chrCHART3D: threeD = true; break;
          default: break;
        }
      }
      if (!type.empty()) {
        const bool has3D = type == "bar" || type == "line" || type == "pie" || type == "area" || type == "surface";
        Types.push_back(type + (threeD && has3D ? "3DChart" : "Chart"));
      }
      return;
    }
    for (int i = 0; i < R.Count(); ++i) Walk(R.Item(i), Types, Series);
  }

  // The linked workbooks the model holds (those of an .xlsx workbook): target, sheet names and the
  // cached cells. Left out when there are none.
  void Links(std::string& o) {
    const wb::TXc12DataXLinks& links = *M_.XLinks;
    if (links.Count() == 0) return;
    o += ",\n  \"links\": [";
    for (int i = 0; i < links.Count(); ++i) {
      const wb::TXc12XExternalBook& b = links.GetItem(i)->ExternalBook;
      o += (i ? ",\n" : "\n") + std::string("    {\"target\": ") + Json(b.Target) + ", \"sheets\": [";
      for (std::size_t s = 0; s < b.SheetNames.size(); ++s) o += (s ? ", " : "") + Json(b.SheetNames[s]);
      o += "], \"cells\": [";
      bool first = true;
      for (int s = 0; s < b.SheetDataSet.Count(); ++s) {
        const wb::TXc12XSheetData& d = *b.SheetDataSet.GetItem(s);
        for (int r = 0; r < d.Count(); ++r)
          for (int c = 0; c < d.GetItem(r)->Count(); ++c) {
            const wb::TXc12XCell& x = *d.GetItem(r)->GetItem(c);
            std::string v = x.ValueType == wb::xvtNumber    ? Number(x.Number)
                            : x.ValueType == wb::xvtString  ? Json(x.String)
                            : x.ValueType == wb::xvtBoolean ? std::string(x.Byte ? "true" : "false")
                            : x.ValueType == wb::xvtError   ? Json(wb::Xc12ErrorToText(x.Byte))
                                                            : std::string("null");
            o += (first ? "" : ", ") + std::string("[") + std::to_string(d.sheetId) + ", " + Json(x.GetRef()) + ", " +
                 v + "]";
            first = false;
          }
      }
      o += "]}";
    }
    o += "\n  ]";
  }

  // Default column width and its base (characters without and with the cell's padding: an .xls's
  // DEFCOLWIDTH is the base), default row height (twips) with its flags, and the rows whose height is
  // their own.
  void Layout(wb::TXc12DataWorksheet& W, std::string& o) {
    const wb::TXc12SheetFormatPr& f = W.SheetFormatPr;
    o += "     \"default_col_width\": " + Number(f.defaultColWidth) +
         ", \"base_col_width\": " + Number(f.baseColWidth) + ", \"default_row_height\": " + Number(f.defaultRowHeight) +
         ", \"default_row_custom\": " + (f.customHeight ? "true" : "false") +
         ", \"default_row_hidden\": " + (f.zeroHeight ? "true" : "false") + ",\n     \"row_heights\": [";
    wb::TXLSCellMMU& c = *W.Cells;
    bool first = true;
    c.IterInit(-1);
    while (c.IterNextRow()) {
      wb::TMMURowHeader h = c.IterRowHeader();
      if (!h || !(h.Flags() & wb::TMMURowHeader::rhfCustomHeight)) continue;
      o += (first ? "" : ", ") + std::string("[") + std::to_string(c.IterRow()) + ", " + std::to_string(h.Height()) +
           "]";
      first = false;
    }
    o += "],\n     \"columns\": [";
    // Each column record as the model holds it: first and last column, width in characters, hidden.
    for (int i = 0; i < W.Columns.Count(); ++i) {
      const wb::TXc12Column& col = *W.Columns.GetItem(i);
      o += (i ? ", " : "") + std::string("[") + std::to_string(col.Min) + ", " + std::to_string(col.Max) + ", " +
           Number(col.Width) + ", " + ((col.Flags & wb::xcfHidden) ? "true" : "false") + "]";
    }
    o += "],\n     \"view\": ";
    // The first view: its kind and its zooms (0 where the file gives none).
    if (W.SheetViews.Count() > 0) {
      const wb::TXc12SheetView& v = *W.SheetViews.GetItem(0);
      static const char* const kViews[] = {"normal", "pageBreakPreview", "pageLayout"};
      o += std::string("{\"kind\": \"") + (v.view <= 2 ? kViews[v.view] : "normal") +
           "\", \"zoom\": " + std::to_string(v.zoomScale) + ", \"zoom_normal\": " + std::to_string(v.zoomScaleNormal) +
           ", \"zoom_preview\": " + std::to_string(v.zoomScaleSheetLayoutView) + "}";
    } else {
      o += "null";
    }
    o += ",\n";
  }

  // A colour as the model holds it: "auto", "i" and a palette index (64 and 65 the system's window text
  // and background), "#RRGGBB", "t" and a theme index with its tint after a colon; null when unset.
  static std::string ColorCode(const wb::TXc12Color& C) {
    char b[48];
    switch (C.ColorType) {
      case wb::xctAuto: return "\"auto\"";
      case wb::xctIndexed: std::snprintf(b, sizeof b, "\"i%d\"", C.Index); return b;
      case wb::xctRgb: std::snprintf(b, sizeof b, "\"#%06X\"", C.RGB & 0xFFFFFF); return b;
      case wb::xctTheme:
        if (C.Tint == 0) std::snprintf(b, sizeof b, "\"t%d\"", C.Index);
        else std::snprintf(b, sizeof b, "\"t%d:%.4g\"", C.Index, C.Tint);
        return b;
      default: return "null";
    }
  }

  // Each cell format of the style sheet, by its index (a cell's "xf"): font colour, fill (pattern and
  // its two colours, or "gradient"), each border line's style and colour (left, right, top, bottom,
  // diagonal) with the diagonals' flags, alignment and protection.
  void CellFormats(std::string& o) {
    static const char* const kPatterns[] = {
        "none",     "solid",     "mediumGray",   "darkGray",    "lightGray",       "darkHorizontal", "darkVertical",
        "darkDown", "darkUp",    "darkGrid",     "darkTrellis", "lightHorizontal", "lightVertical",  "lightDown",
        "lightUp",  "lightGrid", "lightTrellis", "gray125",     "gray0625"};
    static const char* const kBorders[] = {
        "none",         "thin",    "medium",        "dashed",     "dotted",           "thick",       "double", "hair",
        "mediumDashed", "dashDot", "mediumDashDot", "dashDotDot", "mediumDashDotDot", "slantDashDot"};
    static const char* const kHoriz[] = {"general", "left",    "center",           "right",
                                         "fill",    "justify", "centerContinuous", "distributed"};
    static const char* const kVert[] = {"top", "center", "bottom", "justify", "distributed"};
    auto name = [](const char* const* Names, int Count, int Value) {
      return Value >= 0 && Value < Count ? "\"" + std::string(Names[Value]) + "\"" : std::to_string(Value);
    };
    const wb::TXc12XFs& xfs = *M_.StyleSheet->XFs;
    o += ",\n  \"cell_formats\": [";
    for (int i = 0; i < xfs.Count(); ++i) {
      o += i ? ",\n" : "\n";
      Flush(o);
      const wb::TXc12XF* xf = xfs.GetItem(i);
      if (!xf) {
        o += "    null";
        continue;
      }
      std::string e = "    {\"font_color\": " + (xf->GetFont() ? ColorCode(xf->GetFont()->GetColor()) : "null");
      if (const wb::TXc12Fill* f = xf->GetFill(); f && f->GetGradient()) {
        e += ", \"fill\": [\"gradient\"]";
      } else if (f) {
        e += ", \"fill\": [" + name(kPatterns, 19, f->GetPatternType()) + ", " + ColorCode(f->FgColor) + ", " +
             ColorCode(f->BgColor) + "]";
      }
      if (const wb::TXc12Border* d = xf->GetBorder()) {
        e += ", \"borders\": [";
        const wb::TXc12BorderLine lines[] = {wb::xblLeft, wb::xblRight, wb::xblTop, wb::xblBottom, wb::xblDiagonal};
        for (int l = 0; l < 5; ++l) {
          const wb::TXc12BorderPr& line = d->Line(lines[l]);
          // An edge without a line shows no colour, and files and saves keep any there.
          const std::string colour = line.Style == wb::cbsNone ? "null" : ColorCode(line.Color);
          e += (l ? ", [" : "[") + name(kBorders, 14, line.Style) + ", " + colour + "]";
        }
        e += "], \"diagonals\": " + std::to_string(d->GetOptions() & (wb::ecboDiagonalDown | wb::ecboDiagonalUp));
      }
      const wb::TXc12CellAlignment& a = xf->Alignment;
      e += ", \"align\": [" + name(kHoriz, 8, a.GetHorizAlignment()) + ", " + name(kVert, 5, a.GetVertAlignment()) +
           ", " + ((a.GetOptions() & wb::foWrapText) ? "true" : "false") + ", " +
           ((a.GetOptions() & wb::foShrinkToFit) ? "true" : "false") + ", " + std::to_string(a.GetRotation()) + ", " +
           std::to_string(a.GetIndent()) + "], \"locked\": " + ((xf->GetProtection() & 1) ? "true" : "false") +
           ", \"hidden\": " + ((xf->GetProtection() & 2) ? "true" : "false") + "}";
      o += e;
    }
    o += xfs.Count() ? "\n  ]" : "]";
  }

  // Each link's area, its target (the location for a link into the workbook), location, display
  // text and tooltip. The location of a link into the workbook is its target, as the file holds it;
  // the model keeps it there as a fragment ("#" and the place). Others are as read: a "#" the file
  // holds is shown.
  void Hyperlinks(wb::TXc12DataWorksheet& W, std::string& o) {
    for (int i = 0; i < W.Hyperlinks->Count(); ++i) {
      const wb::TXc12Hyperlink& h = *W.Hyperlinks->GetItem(i);
      const std::u16string location = h.Kind == wb::xhltWorkbook ? h.Address : h.Location;
      const wb::TXLSCellArea& a = h.Ref;
      const std::u16string ref = a.Col1 == a.Col2 && a.Row1 == a.Row2
                                     ? wb::ColRowToRefStr(a.Col1, a.Row1)
                                     : wb::AreaToRefStr(a.Col1, a.Row1, a.Col2, a.Row2);
      o += (i ? ", " : "") + std::string("{\"ref\": ") + Json(ref) + ", \"address\": " + Json(h.Address) +
           ", \"location\": " + Json(location) + ", \"display\": " + Json(h.Display) +
           ", \"tooltip\": " + Json(h.Tooltip) + "}";
    }
  }

  // A colour as "RRGGBB" where the file fixes it (an RGB value, or a palette entry resolved
  // against the workbook's palette); null for automatic and theme colours.
  static std::string ColorText(const wb::TXc12Color& C) {
    std::uint32_t rgb;
    if (C.ColorType == wb::xctRgb) rgb = C.RGB & 0xFFFFFF;
    else if (C.ColorType == wb::xctIndexed && C.Index < 64)
      rgb = ((C.ARGB & 0xFF) << 16) | (C.ARGB & 0xFF00) | ((C.ARGB >> 16) & 0xFF);
    else return "null";
    char b[16];
    std::snprintf(b, sizeof b, "\"%06X\"", rgb);
    return b;
  }

  // Bold, italic and the colour of a font, each when set.
  static std::string FontText(const wb::TXc12Font* F) {
    std::string s;
    if (!F) return s;
    if (F->GetStyle() & 1) s += ", \"bold\": true";
    if (F->GetStyle() & 2) s += ", \"italic\": true";
    const std::string c = ColorText(F->GetColor());
    if (c != "null") s += ", \"font_color\": " + c;
    return s;
  }

  // Bold, italic, the font colour and the solid fill colour of a cell format, each when set.
  static std::string StyleText(const wb::TXc12XF* XF) {
    std::string s;
    if (!XF) return s;
    s += FontText(XF->GetFont());
    if (const wb::TXc12Fill* f = XF->GetFill(); f && f->GetPatternType() == wb::efpSolid) {
      const std::string c = ColorText(f->FgColor);
      if (c != "null") s += ", \"fill_color\": " + c;
    }
    return s;
  }

  void Notes(wb::TXLSWorksheet& S, std::string& o) {
    wb::TXLSComments& notes = *S.GetComments();
    for (int i = 0; i < notes.GetCount(); ++i) {
      const wb::TXLSComment& n = *notes.GetItem(i);
      o += (i ? ", " : "") + std::string("{\"ref\": ") + Json(wb::ColRowToRefStr(n.GetCol(), n.GetRow())) +
           ", \"text\": " + Json(n.GetText()) + "}";
    }
  }

  void Cells(wb::TXc12DataWorksheet& W, int Sheet, std::string& o) {
    wb::TXLSCellMMU& c = *W.Cells;
    bool first = true;
    c.BeginIterate(0);
    while (c.IterNext()) {
      const int col = c.IterCol(), row = c.IterRow();
      const wb::TMMUCellRef& ref = *c.IterCellRef();
      o += first ? "\n" : ",\n";
      first = false;
      Flush(o);
      std::string line = "      {\"ref\": " + Json(wb::ColRowToRefStr(col, row)) + ", \"row\": " + std::to_string(row) +
                         ", \"col\": " + std::to_string(col);
      const wb::TCellValueKind k = c.IterCellType();
      auto value = [&](const char* Type, const std::string& V) {
        line += std::string(", \"type\": \"") + Type + "\", \"value\": " + V;
      };
      switch (k) {
        case wb::cvkBlank: value("blank", "null"); break;
        case wb::cvkBoolean: value("boolean", c.IterBoolean() ? "true" : "false"); break;
        case wb::cvkError: value("error", Json(wb::Xc12ErrorToText(c.IterError()))); break;
        case wb::cvkString: {
          std::u16string t;
          c.GetString(ref, t);
          value("string", Json(t));
          line += Runs(c.IterStringIndex());
          break;
        }
        case wb::cvkFloat: value("number", Number(c.IterFloat())); break;
        default: {
          std::string r;
          const char* rt = "number";
          if (k == wb::cvkFloatFormula) r = Number(wb::TXLSCellMMU::GetFormulaFloat(ref));
          if (k == wb::cvkBooleanFormula) {
            rt = "boolean";
            r = wb::TXLSCellMMU::GetFormulaBoolean(ref) ? "true" : "false";
          }
          if (k == wb::cvkErrorFormula) {
            rt = "error";
            r = Json(wb::Xc12ErrorToText(wb::TXLSCellMMU::GetFormulaError(ref)));
          }
          if (k == wb::cvkStringFormula) {
            rt = "string";
            std::u16string t;
            wb::TXLSCellMMU::GetFormulaString(ref, t);
            r = Json(t);
          }
          // A formula read without a cached value has none, which is not a 0.
          const bool cached = wb::TXLSCellMMU::FormulaHasResult(ref);
          if (!cached) {
            rt = "none";
            r = "null";
          }
          line += std::string(", \"type\": \"formula\", \"result_type\": \"") + rt + "\", \"value\": " + r +
                  ", \"cached\": " + (cached ? "true" : "false");
          // Members of an array formula hold no tokens of their own: their text is the master's.
          const std::uint8_t kind = c.IterFormulaFlags() & 0x1F;
          const bool member = kind == wb::mfkArrayMember || kind == wb::mfkArrayMember97;
          if (member) line += ", \"array_member\": true";
          const std::uint8_t* ptgs = nullptr;
          const bool compiled = !member && wb::TXLSCellMMU::FormulaIsCompiled(ref);
          const int len = compiled ? wb::TXLSCellMMU::GetFormulaPtgs(ref, ptgs) : 0;
          std::u16string text;
          const bool decodable = !D_ || D_->VersionRead >= 5;
          if (D_ && D_->VersionRead >= 5 && ptgs && len > 0) text = FormulaText(ptgs, len, Sheet, row, col);
          // Formulas read from .xlsx are kept as their text until they are compiled; shared
          // ones are compiled as they are read.
          else if (!D_ && !member && !compiled) {
            wb::TXLSCellMMU::GetFormulaSourceText(ref, text);
            text = ShownFormula(text);
          } else if (!D_ && ptgs && len > 0) text = EngineText(&c, Sheet, ptgs, len);
          line += ", \"formula\": " + (decodable ? Json(text) : std::string("null"));
          break;
        }
      }
      const int style = c.IterStyle();
      const wb::TXc12XF* xf =
          style >= 0 && style < M_.StyleSheet->XFs->Count() ? M_.StyleSheet->XFs->GetItem(style) : nullptr;
      const wb::TXc12NumberFormat* nf = xf ? xf->GetNumberFormat() : nullptr;
      std::u16string mask = nf ? nf->GetMask() : u"";
      line += ", \"format_id\": " + std::to_string(nf ? nf->Index : 0) +
              ", \"format\": " + Json(mask.empty() ? u"General" : mask) + StyleText(xf) +
              (style > 0 && xf ? ", \"xf\": " + std::to_string(style) : std::string()) + "}";
      o += line;
    }
  }

  // Whether the workbook carries a VBA project (kept by the legacy document, or a kept part of the package).
  bool HasVBA() const {
    if (D_) return D_->VBA() && D_->VBA()->HasProject();
    return M_.FileData && M_.FileData->WorkbookParts.FindByRelType(
                              u"http://schemas.microsoft.com/office/2006/relationships/vbaProject");
  }

  // Data validations, conditional formats (each rule with its formulas and format), the autofilter
  // with its columns, and the panes of the sheet's views.
  void Rules(wb::TXc12DataWorksheet& W, std::string& o) {
    o += "     \"validations\": [";
    for (int i = 0; W.DataValidations && i < W.DataValidations->Count(); ++i) {
      const wb::TXc12DataValidation& v = *W.DataValidations->GetItem(i);
      o += (i ? ", " : "") + std::string("{\"sqref\": ") + Json(v.Sqref.GetAsText()) +
           ", \"type\": " + std::to_string(v.type) + ", \"operator\": " + std::to_string(v.Operator) +
           ", \"formula1\": " + Json(v.formula1) + ", \"formula2\": " + Json(v.formula2) +
           ", \"allow_blank\": " + (v.allowBlank ? "true" : "false") + ", \"error\": " + Json(v.error) +
           ", \"prompt\": " + Json(v.prompt) + "}";
    }
    o += "],\n     \"conditional_formats\": [";
    for (int i = 0; W.ConditionalFormats && i < W.ConditionalFormats->Count(); ++i) {
      const wb::TXc12ConditionalFormatting& c = *W.ConditionalFormats->GetItem(i);
      o += (i ? ", " : "") + std::string("{\"sqref\": ") + Json(c.Sqref.GetAsText()) + ", \"rules\": [";
      for (int r = 0; r < c.Rules.Count(); ++r) {
        const wb::TXc12CfRule& rule = *c.Rules.GetItem(r);
        o += (r ? ", " : "") + std::string("{\"type\": ") + std::to_string(rule.type) +
             ", \"operator\": " + std::to_string(rule.Operator) + ", \"priority\": " + std::to_string(rule.priority) +
             ", \"formulas\": [";
        bool first = true;
        for (const std::u16string& f : rule.Formulas) {
          if (f.empty()) continue;
          o += (first ? "" : ", ") + Json(f);
          first = false;
        }
        o += "], \"format\": {";
        std::string format;
        if (rule.dxf) {
          format = FontText(rule.dxf->GetFont());
          if (const wb::TXc12Fill* f = rule.dxf->GetFill()) {
            std::string c1 = ColorText(f->BgColor), c2 = ColorText(f->FgColor);
            if (c1 != "null") format += ", \"fill_color\": " + c1;
            else if (c2 != "null") format += ", \"fill_color\": " + c2;
          }
          if (const wb::TXc12NumberFormat* n = rule.dxf->GetNumFmt())
            format += ", \"number_format\": " + Json(n->GetMask());
        }
        o += (format.size() > 2 ? format.substr(2) : format) + "}}";
      }
      o += "]}";
    }
    o += "],\n     \"autofilter\": ";
    if (W.AutoFilter && W.AutoFilter->Ref.Col1 >= 0 &&
        (W.AutoFilter->Ref.Col1 | W.AutoFilter->Ref.Row1 | W.AutoFilter->Ref.Col2 | W.AutoFilter->Ref.Row2) != 0) {
      const wb::TXc12AutoFilter& a = *W.AutoFilter;
      o += "{\"ref\": " + Json(wb::AreaToRefStr(a.Ref.Col1, a.Ref.Row1, a.Ref.Col2, a.Ref.Row2)) + ", \"columns\": [";
      for (int i = 0; i < a.Columns.Count(); ++i) {
        const wb::TXc12FilterColumn& c = *a.Columns.GetItems(i);
        o += (i ? ", " : "") + std::string("{\"col\": ") + std::to_string(c.colId) + ", \"values\": [";
        for (std::size_t k = 0; k < c.Filters.Values.size(); ++k) o += (k ? ", " : "") + Json(c.Filters.Values[k]);
        o += "]";
        if (c.CustomFilters.InUse)
          o += ", \"custom\": [[" + std::to_string(c.CustomFilters.Filter1.Operator) + ", " +
               Json(c.CustomFilters.Filter1.val) + "], [" + std::to_string(c.CustomFilters.Filter2.Operator) + ", " +
               Json(c.CustomFilters.Filter2.val) + "]]";
        o += "}";
      }
      o += "]}";
    } else {
      o += "null";
    }
    o += ",\n     \"panes\": [";
    bool first = true;
    for (int i = 0; i < W.SheetViews.Count(); ++i) {
      const wb::TXc12Pane& p = W.SheetViews.GetItem(i)->Pane;
      if (p.xSplit == 0 && p.ySplit == 0) continue;
      static const char* const kStates[] = {"split", "frozen", "frozenSplit"};
      static_assert(wb::ST_PaneState_::frozen == 1 && wb::ST_PaneState_::frozenSplit == 2);
      o += (first ? "" : ", ") + std::string("{\"state\": \"") +
           (p.state <= wb::ST_PaneState_::frozenSplit ? kStates[p.state] : "split") +
           "\", \"x_split\": " + Number(p.xSplit) + ", \"y_split\": " + Number(p.ySplit) +
           ", \"top_left\": " + Json(wb::ColRowToRefStr(p.topLeftCell.Col1, p.topLeftCell.Row1)) + "}";
      first = false;
    }
    o += "],\n";
  }

  // The runs of a rich text: where each starts and its font.
  std::string Runs(int StringIndex) const {
    if (StringIndex < 0 || StringIndex >= M_.SST->Count()) return {};
    const wb::TXc12SSTString* rec = M_.SST->GetItems(StringIndex);
    const int n = rec ? wb::TXc12DataSST::GetFontRunCount(rec) : 0;
    if (n <= 0) return {};
    std::string o = ", \"runs\": [";
    for (int i = 0; i < n; ++i) {
      const wb::TXc12FontRun run = wb::TXc12DataSST::GetFontRun(rec, i);
      const std::string font = FontText(run.Font);
      o += (i ? ", " : "") + std::string("{\"at\": ") + std::to_string(run.Index) + font + "}";
    }
    return o + "]";
  }

  wb::TXLSSpreadsheet5& B_;
  wb::TXc12Manager& M_;
  biff::TBIFF5* D_;
  const std::vector<std::u16string>& Warnings_;
  const std::function<void(std::string_view)>* Out_ = nullptr;
};

}  // namespace

TWorkbookDump::TWorkbookDump(core::ByteSpan Data, const std::u16string& Password) {
  Prepare(Password);
  wb::TPointerMemoryStream stream(Data.data(), static_cast<std::int64_t>(Data.size()));
  // A ZIP archive is an .xlsx package; anything else goes the legacy road.
  Book_->LoadFromStream(stream, true);
}

TWorkbookDump::TWorkbookDump(const std::string& FileName, const std::u16string& Password) {
  Prepare(Password);
  Book_->LoadFromFile(core::file_name_to_utf16(FileName));
}

void TWorkbookDump::Prepare(const std::u16string& Password) {
  wb::TXLSSpreadsheetNeighbours neighbours;
  biff::RegisterLegacyNeighbours(neighbours);
  ooxml::RegisterXlsxNeighbours(neighbours);
  Book_ = std::make_unique<wb::TXLSSpreadsheet5>(neighbours);
  Book_->SetPassword(Password);
  // Warnings are collected to be shown; errors still stop the read.
  if (wb::TXLSErrorManager* errors = Book_->GetManager()->Errors) {
    errors->SetFilter({wb::xelError, wb::xelFatal, wb::xelDebug});
    errors->SetOnError(
        [this](wb::TXLSErrorManager*, wb::TXLSErrorLevel, const std::u16string& Text) { Warnings_.push_back(Text); });
  }
}

TWorkbookDump::~TWorkbookDump() = default;

std::string TWorkbookDump::Json() {
  std::string json;
  WriteJson([&json](std::string_view Piece) { json += Piece; });
  return json;
}

void TWorkbookDump::WriteJson(const std::function<void(std::string_view)>& Out) {
  auto* legacy = dynamic_cast<biff::TLegacyDocument*>(Book_->GetBIFF());
  TDumper d(*Book_, legacy ? &legacy->Document() : nullptr, Warnings_);
  d.Run(Out);
}

void TWorkbookDump::SaveAs(const std::string& FileName) {
  std::string ext = FileName.substr(std::min(FileName.size(), FileName.rfind('.')));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".xlsx") {
    if (Book_->GetVersion() == wb::xvExcel97) {
      // The component's own save of a legacy workbook takes the .xls road, and dropping the legacy
      // document (SetVersion) would leave the model's formula tokens without the document that
      // decodes them.
      wb::TReplacingFileStream file(FileName);
      Book_->SaveLegacyAsXlsx(file);
      file.Commit();
      return;
    }
  } else if (ext == ".xls") {
    // Switching an .xlsx workbook to the legacy version starts a new, empty workbook: the
    // library has no road from one to the other, and an empty file would pass for a copy.
    if (Book_->GetVersion() != wb::xvExcel97)
      throw wb::Exception("an .xlsx workbook can only be saved as .xlsx, not as " + FileName);
  } else {
    throw wb::Exception("the file to save must end in .xlsx or .xls: " + FileName);
  }
  Book_->SaveToFile(core::file_name_to_utf16(FileName));
}

void TWorkbookDump::Calculate() {
  Book_->CompileFormulas();
  wb::IXLSFormulaHandler* handler = Book_->GetFormulaHandler();
  if (!handler) throw wb::Exception("the workbook has no formula handler to calculate with");
  handler->Calculate();
}

std::string DumpXLS(core::ByteSpan Data, const std::u16string& Password) {
  return TWorkbookDump(Data, Password).Json();
}

}  // namespace sheet_dump
