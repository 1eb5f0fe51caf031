/*
 * Finds or creates the fonts a document's text uses and writes them out as PDF objects. GetFont
 * returns a registered font or resolves, loads and registers a new one; MarkUsed then records the
 * characters drawn with it, and Save writes a referenced font in one of three forms: standard,
 * simple TrueType or Unicode. Usage must be complete before Save, because subsets, widths and
 * character maps are built from it. Descriptors, font programs and maps are written before the
 * font dictionary, which needs their object numbers.
 */
#include "pdf/fonts.h"

#include <algorithm>
#include <vector>

#include "core/unicode.h"
#include "pdf/compression_stream.h"
#include "pdf/document.h"
#include "pdf/format.h"
#include "pdf/ttf_subset.h"

namespace pdf {

// StandardIndex relies on this order: each family takes four entries, with bold adding 1 and
// italic adding 2. The index also forms the resource name, F0 to F13, and selects the ascent in
// the table below.
const char* const StandardFontNames[14] = {
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
    "Symbol",      "ZapfDingbats"};
const int StandardFontAscents[14] = {728, 728, 728, 728, 613, 633, 613, 633, 693, 677, 694, 677, 1000, 1000};

const TFontProvider& TPDFDocument::FontProvider() const {
  // The document keeps only a pointer to a provider set by the caller, so that provider must
  // outlive its use here.
  return font_provider_ ? *font_provider_ : InstalledFontProvider();
}

// ---------------------------------------------------------------- TPDFTextFont
void TPDFTextFont::MarkUsed(std::string_view s) {
  // The cast keeps codes 128 to 255 from turning negative where char is signed.
  for (char c : s) MarkUsedChar(static_cast<std::uint8_t>(c));
}

void TPDFTextFont::LoadMetrics(const TFontProvider& provider) {
  TFontMetrics m;
  // A height of -1000 asks for an em of 1000 pixels, so the results are already in the thousandths
  // of an em that PDF widths use. Name, Style, Embedded and Unicode must be set before this call.
  if (!provider.GetMetrics(Name, Style, -1000, m)) RaiseFontError(1);
  Ascent = m.Ascent;
  Descent = m.Descent;
  FixedPitch = m.FixedPitch;
  OutlineMetrics = m;
  // A Unicode font takes its widths from TTFData, so the 256-entry table is left alone.
  if (Unicode) {
    TTFData = std::make_unique<TTTFData>(provider, Name, Embedded, Style);
    return;
  }
  for (int c = 0; c < 256; ++c) Widths[c] = FixedPitch ? m.Widths[0] : m.Widths[c];
}

std::string TPDFTextFont::PdfFontName() const {
  // A space can't stand in a PDF name and is written as #20: Courier New with style 3 becomes
  // Courier#20New#20Bold#20Italic.
  std::string n = ReplaceChar(Name, ' ', "#20");
  if (Style & 1) n += "#20Bold";
  if (Style & 2) n += "#20Italic";
  return n;
}

namespace {

// A stream object deflated whatever the document's compression says; Length1 (the size before
// deflating) when asked. Answers the object's number.
int WriteDeflatedStream(TPDFDocument& doc, const std::string& raw, TCompressionLevel level, bool with_length1) {
  // Deflating comes first because the dictionary states the deflated size. Encryption has to wait
  // for BeginObject, since the key depends on the object number, and it must keep the byte count,
  // as Length is already written by then.
  std::string data = CompressString(raw, level);
  int number = 0;
  doc.BeginObject(number);
  doc.WriteLine("/Filter /FlateDecode /Length " + std::to_string(data.size()) +
                (with_length1 ? " /Length1 " + std::to_string(raw.size()) : std::string()));
  doc.EndDictionary();
  doc.BeginStreamData();
  doc.EncryptStream(data, number);
  // The data goes out without a line end of its own; the one that follows lies outside Length.
  doc.WriteLine(data, false);
  doc.WriteLine("");
  doc.EndStreamData();
  doc.EndObject();
  return number;
}

}  // namespace

int TPDFTextFont::WriteFontProgram(TPDFDocument& doc, const std::string& program) {
  return WriteDeflatedStream(doc, program, TCompressionLevel::clMax, true);
}

int TPDFTextFont::WriteDescriptor(TPDFDocument& doc, const std::string& font_name, int program_number) {
  const TFontMetrics& m = OutlineMetrics;
  int number = 0;
  doc.BeginObject(number);
  doc.WriteLine("/Type /FontDescriptor");
  doc.WriteLine("/Ascent " + std::to_string(m.OtmAscent));
  doc.WriteLine("/CapHeight 666");
  doc.WriteLine("/Descent " + std::to_string(m.OtmDescent));
  doc.WriteLine("/Flags 32");
  doc.WriteLine("/FontBBox [" + std::to_string(m.BoxLeft) + " " + std::to_string(m.BoxBottom) + " " +
                std::to_string(m.BoxRight) + " " + std::to_string(m.BoxTop) + "]");
  doc.WriteLine("/FontName /" + font_name);
  // In degrees, as PDF wants it (GDI counts tenths).
  doc.WriteLine("/ItalicAngle " + FormatReal(m.ItalicAngle));
  doc.WriteLine("/StemV 87");
  // Without a program the descriptor has no font file entry, and the viewer has to find the face
  // itself.
  if (program_number > 0) doc.WriteLine("/FontFile2 " + std::to_string(program_number) + " 0 R");
  doc.EndDictionary();
  doc.EndObject();
  return number;
}

void TPDFTextFont::SaveStandard(TPDFDocument& doc) {
  doc.BeginObject(ObjectNumber);
  doc.WriteLine("/Type /Font");
  doc.WriteLine("/Subtype /Type1");
  doc.WriteLine(std::string("/BaseFont /") + StandardFontNames[StdIndex]);
  // Entries 12 and 13, Symbol and ZapfDingbats, keep their built-in encoding.
  if (StdIndex <= 11) doc.WriteLine("/Encoding /WinAnsiEncoding");
  doc.WriteLine("/FirstChar 32");
  doc.WriteLine("/LastChar 255");
  doc.EndDictionary();
  doc.EndObject();
}

int TPDFTextFont::WriteToUnicodeStream(TPDFDocument& doc, const std::string& cmap_text) {
  return WriteDeflatedStream(doc, cmap_text, TCompressionLevel::clDefault, false);
}

void TPDFTextFont::SaveSimple(TPDFDocument& doc) {
  int program = 0;
  std::string subset_seed;
  if (Embedded && FirstChar <= LastChar) {
    std::vector<std::uint16_t> codes;
    for (int c = FirstChar; c <= LastChar; ++c)
      if (UsedChars[c]) codes.push_back(WinAnsiToUnicode(static_cast<std::uint8_t>(c)));
    // Code order isn't Unicode order: codes 80 and E9 (hex) map to 20AC and 00E9. The second
    // argument is the last index, not the count.
    SortWords(codes.data(), static_cast<int>(codes.size()) - 1);
    const std::string bytes = TAnsiFontSubset::BuildSubset(doc.FontProvider(), Name, Style, codes);
    // An empty subset leaves program at 0, so the font is written without a font file and without
    // a subset tag.
    if (!bytes.empty()) program = WriteFontProgram(doc, bytes);
    // The seed spells out the resource name, face, style and used characters, so subsets differing
    // in any of these have different seeds.
    subset_seed = ResourceName + "/" + Name + "/" + std::to_string(Style) + "/";
    for (std::uint16_t c : codes) subset_seed += HexOfWord(c);
  }
  std::string widths;
  for (int c = FirstChar; c <= LastChar; ++c) {
    // Widths are matched to codes by position, so an unused code still needs an entry: for codes
    // 65 to 67 with 66 unused and widths 667 and 722, the text is "667 0 722 ".
    widths += UsedChars[c] ? std::to_string(Widths[c]) + " " : "0 ";
    if (c % 16 == 0) widths += "\r\n";
  }
  // A program of the used characters only is a subset: its name says so.
  const std::string name = (program > 0 ? SubsetTag(subset_seed) : std::string()) + PdfFontName();
  const int descriptor = WriteDescriptor(doc, name, program);
  // Text extraction reads the codes back through this map even where the encoding is not enough.
  int to_unicode = 0;
  if (!Symbolic && FirstChar <= LastChar) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (int c = FirstChar; c <= LastChar; ++c)
      if (UsedChars[c])
        entries.emplace_back(HexOfWord(static_cast<std::uint16_t>(c)).substr(2),
                             UnicodeHex(WinAnsiToUnicode(static_cast<std::uint8_t>(c))));
    to_unicode = WriteToUnicodeStream(doc, ToUnicodeCMap(ResourceName, "<00> <FF>", entries));
  }
  // An ObjectNumber assigned earlier is kept, so references already made to the font stay valid;
  // otherwise BeginObject assigns one now.
  doc.BeginObject(ObjectNumber);
  doc.WriteLine("/Type /Font");
  doc.WriteLine("/Subtype /TrueType");
  doc.WriteLine("/BaseFont /" + name);
  doc.WriteLine("/FirstChar " + std::to_string(FirstChar));
  doc.WriteLine("/LastChar " + std::to_string(LastChar));
  doc.WriteLine(Symbolic ? "/Encoding /MacRomanEncoding" : "/Encoding /WinAnsiEncoding");
  doc.WriteLine("/FontDescriptor " + std::to_string(descriptor) + " 0 R");
  doc.WriteLine("/Widths [" + widths + "]");
  if (to_unicode > 0) doc.WriteLine("/ToUnicode " + std::to_string(to_unicode) + " 0 R");
  doc.EndDictionary();
  doc.EndObject();
}

void TPDFTextFont::SaveUnicode(TPDFDocument& doc) {
  int program = 0;
  bool subset = false;
  if (Embedded) {
    std::string bytes;
    // A face with .TMP in its name is embedded as the whole file (tag 0) and gets no subset tag;
    // failure to read it raises a font error.
    if (core::ascii_upper(Name).find(".TMP") != std::string::npos) {
      auto whole = doc.FontProvider().GetFontData(Name, Style, 0);
      if (!whole) RaiseFontError(1);
      bytes = std::move(*whole);
    } else {
      bytes = TTFData->WriteFontFile();
      subset = true;
    }
    program = WriteFontProgram(doc, bytes);
  }
  // The program keeps the outlines of the used glyphs only: a subset, named as one.
  std::string name = PdfFontName();
  if (subset)
    name = SubsetTag(ResourceName + "/" + Name + "/" + std::to_string(Style) + "/" + TTFData->WidthsArray()) + name;
  const int descriptor = WriteDescriptor(doc, name, program);

  int cid = 0;
  doc.BeginObject(cid);
  doc.WriteLine("/Type /Font");
  doc.WriteLine("/BaseFont /" + name);
  doc.WriteLine("/Subtype /CIDFontType2");
  doc.WriteLine("/CIDSystemInfo <</Ordering(Identity)/Registry(Adobe)/Supplement 0>>");
  // Applies to glyphs that the W array doesn't list.
  doc.WriteLine("/DW 1000");
  doc.WriteLine("/W" + TTFData->WidthsArray());
  doc.WriteLine("/FontDescriptor " + std::to_string(descriptor) + " 0 R");
  doc.EndDictionary();
  doc.EndObject();

  const int to_unicode = WriteToUnicodeStream(doc, TTFData->WriteToUnicode(ResourceName));

  doc.BeginObject(ObjectNumber);
  doc.WriteLine("/Type /Font");
  doc.WriteLine("/Subtype /Type0");
  doc.WriteLine("/BaseFont /" + name);
  // Identity-H takes each two-byte code in the text as the CID itself, which leaves ToUnicode as
  // the way back to characters.
  doc.WriteLine("/Encoding /Identity-H");
  doc.WriteLine("/DescendantFonts [" + std::to_string(cid) + " 0 R]");
  doc.WriteLine("/ToUnicode " + std::to_string(to_unicode) + " 0 R");
  doc.EndDictionary();
  doc.EndObject();
}

void TPDFTextFont::Save(TPDFDocument& doc) {
  // A font that was registered but never referenced writes no objects at all.
  if (!Referenced) return;
  if (Standard) SaveStandard(doc);
  else if (Unicode) SaveUnicode(doc);
  else SaveSimple(doc);
}

// ---------------------------------------------------------------- the registry
namespace {

// Fonts of other kinds may share the registry; they are never the answer.
TPDFTextFont* FontAt(TPDFDocument& doc, int i) { return dynamic_cast<TPDFTextFont*>(doc.Fonts().Items(i)); }

TPDFTextFont* FindFont(TPDFDocument& doc, const std::string& upper, unsigned style, bool unicode) {
  for (int i = 0; i < doc.Fonts().Count(); ++i) {
    TPDFTextFont* f = FontAt(doc, i);
    // Standard fonts are skipped because GetFont looks them up by index. The caller passes the
    // name in ASCII upper case, the form RequestName is stored in.
    if (!f || f->Standard || f->Style != style || f->Unicode != unicode) continue;
    // A face found through an alias is installed under another name: either name finds it.
    if (core::ascii_upper(f->Name) == upper || f->RequestName == upper) return f;
  }
  return nullptr;
}

int StandardIndex(const std::string& upper, unsigned style) {
  int base = -1;
  if (upper == "HELVETICA") base = 0;
  else if (upper == "TIMES") base = 4;
  else if (upper == "COURIER") base = 8;
  // Times with bold and italic gives 4 + 1 + 2 = 7, Times-BoldItalic. The two symbol faces below
  // have a single entry each and ignore the style.
  if (base >= 0) return base + ((style & 1) ? 1 : 0) + ((style & 2) ? 2 : 0);
  if (upper == "SYMBOL") return 12;
  if (upper == "ZAPFDINGBATS") return 13;
  return -1;
}

}  // namespace

// Looks for a standard font, then a registered one, and only then asks the provider, which costs
// an enumeration. The returned font belongs to the document's registry.
TPDFTextFont* GetFont(TPDFDocument& doc, const std::string& name, unsigned style, bool unicode) {
  const std::string upper = core::ascii_upper(name);
  // Only bold and italic select a face; other style bits would make the comparisons in FindFont
  // fail.
  style &= 3u;
  if (!unicode) {
    const int index = StandardIndex(upper, style);
    if (index >= 0) {
      for (int i = 0; i < doc.Fonts().Count(); ++i) {
        TPDFTextFont* f = FontAt(doc, i);
        // The match is by index, so Symbol in bold returns the Symbol font already registered.
        if (f && f->Standard && f->StdIndex == index) return f;
      }
      auto font = std::make_unique<TPDFTextFont>();
      font->Standard = true;
      font->StdIndex = index;
      font->Name = StandardFontNames[index];
      font->Style = style;
      font->ResourceName = "F" + std::to_string(index);
      return static_cast<TPDFTextFont*>(doc.Fonts().Add(std::move(font)));
    }
    if (doc.GetEmulateStandardFont()) {
      // These names map to families StandardIndex knows, so the recursion ends one level down.
      if (upper == "ARIAL") return GetFont(doc, "Helvetica", style, false);
      if (upper == "TIMES NEW ROMAN") return GetFont(doc, "Times", style, false);
      if (upper == "COURIER NEW") return GetFont(doc, "Courier", style, false);
    }
  }
  if (TPDFTextFont* f = FindFont(doc, upper, style, unicode)) return f;

  const TFontProvider& provider = doc.FontProvider();
  std::string resolved = name;
  unsigned resolved_style = style;
  if (!ResolveTrueTypeFace(provider, resolved, resolved_style)) {
    // Helvetica is a standard font and needs no installed face, so this fallback can't fail to
    // resolve. Standard fonts are not used for Unicode text, which goes to Arial instead; the
    // check on the name keeps a missing Arial from recursing forever.
    if (!unicode) return GetFont(doc, "Helvetica", style, false);
    if (upper != "ARIAL") return GetFont(doc, "Arial", style, true);
    // Without Arial, any face of the system character set, then any face at all, carries the text.
    std::string face = FaceForCharset(provider, SystemDefaultCharset);
    if (face.empty()) face = FaceForCharset(provider, ANSI_CHARSET);
    if (face.empty()) RaiseFontError(1);
    resolved = face;
    resolved_style = style;
    if (!ResolveTrueTypeFace(provider, resolved, resolved_style)) RaiseFontError(1);
  }
  // When bold is asked for but only the plain style is installed, the lookup above misses on every
  // request; this second one finds the plain font registered the first time and avoids a
  // duplicate.
  if (resolved_style != style)
    if (TPDFTextFont* f = FindFont(doc, upper, resolved_style, unicode)) return f;

  auto font = std::make_unique<TPDFTextFont>();
  font->Unicode = unicode;
  font->Name = resolved;
  font->RequestName = upper;
  font->Style = resolved_style;
  font->Symbolic = upper == "WINGDINGS";
  // The list is compared with the requested name, not the resolved one. This has to precede
  // LoadMetrics, which passes Embedded on to TTFData.
  for (const std::string& n : doc.GetNonEmbeddedFont())
    if (core::ascii_upper(n) == upper) font->Embedded = false;
  // May raise; the font is registered only afterwards, so a failed load leaves no entry behind.
  font->LoadMetrics(provider);
  TPDFTextFont* added = static_cast<TPDFTextFont*>(doc.Fonts().Add(std::move(font)));
  int non_standard = 0;
  for (int i = 0; i < doc.Fonts().Count(); ++i) {
    const TPDFTextFont* f = FontAt(doc, i);
    // The new font is already in the registry and counts itself, so the first is TT1. Entries that
    // aren't text fonts count too: with F0 and one TrueType font present, the next becomes TT2.
    non_standard += (f && f->Standard) ? 0 : 1;
  }
  added->ResourceName = "TT" + std::to_string(non_standard);
  return added;
}

}  // namespace pdf
