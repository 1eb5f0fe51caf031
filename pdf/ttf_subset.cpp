/*
 * Builds a compact TrueType program for a set of Unicode codes. Build picks the codes the face
 * maps, Load fetches and trims the source tables and cuts glyf into records, and WriteSubset
 * renumbers the used glyphs and writes new cmap, hmtx, loca and glyf tables beside the patched
 * head, hhea and maxp. The Used flags in glyphs_ carry the choice from Build to WriteSubset, so
 * Load has to run before glyphs are marked. The records are views into glyf_, which must therefore
 * stay alive until the output is written.
 */
#include "pdf/ttf_subset.h"

#include <algorithm>
#include <map>

#include "core/error.h"
#include "core/unicode.h"
#include "pdf/format.h"
#include "pdf/ttf_data.h"

namespace pdf {
namespace {

// Overwrites a big-endian field that already exists, where PutBe16 can only append. A field
// reaching past the end raises the font format error instead of writing outside the string.
void SetBe16(std::string& s, std::size_t at, std::uint16_t v) {
  if (at + 2 > s.size()) RaiseFontError(0);
  s[at] = static_cast<char>(v >> 8);
  s[at + 1] = static_cast<char>(v);
}

// Every subset program names itself with these fixed tables.
std::string SubsetNameTable() {
  std::string t;
  PutBe16(t, 0);
  PutBe16(t, 10);
  // The strings start after a 6-byte header and ten 12-byte records: 6 + 10 * 12 = 126.
  PutBe16(t, 126);
  struct Rec {
    std::uint16_t platform, encoding, language, id, length, offset;
  };
  // Lengths and offsets are tied to the strings appended below, so changing a string means
  // recomputing them. The fifth record ends at 24 + 31 = 55: 39 bytes of one-byte text plus the 16
  // zeros. The two-byte copies begin there.
  const Rec recs[10] = {{1, 0, 0, 1, 5, 0},      {1, 0, 0, 2, 7, 5},      {1, 0, 0, 4, 5, 12},
                        {1, 0, 0, 6, 7, 17},     {1, 0, 0, 3, 31, 24},    {3, 1, 1033, 1, 10, 55},
                        {3, 1, 1033, 2, 14, 65}, {3, 1, 1033, 4, 10, 79}, {3, 1, 1033, 6, 14, 89},
                        {3, 1, 1033, 3, 30, 103}};
  for (const Rec& r : recs) {
    PutBe16(t, r.platform);
    PutBe16(t, r.encoding);
    PutBe16(t, r.language);
    PutBe16(t, r.id);
    PutBe16(t, r.length);
    PutBe16(t, r.offset);
  }
  const char* names[5] = {"Arial", "Regular", "Arial", "ArialMT", "PDFwrite: Arial"};
  for (const char* n : names) t += n;
  t.append(16, '\0');
  for (const char* n : names)
    for (const char* p = n; *p; ++p) PutBe16(t, static_cast<std::uint16_t>(*p));
  t.push_back('\0');
  return t;  // 260 bytes
}

std::string SubsetPostTable() {
  static const unsigned char kPost[] = {0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x27, 0x00, 0x96, 0x00,
                                        0x00, 0x00, 0x00, 0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                                        0,    0,    0,    0,    0,    0,    0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x01,
                                        0x02, 0x00, 0x44, 9,    'a',  'f',  'i',  'i',  '1',  '0',  '0',  '6',  '5'};
  return std::string(reinterpret_cast<const char*>(kPost), sizeof kPost);
}

class Builder {
public:
  Builder(const TFontProvider& provider, const std::string& name, unsigned style)
      : provider_(provider), name_(name), style_(style) {}

  std::string Build(const std::vector<std::uint16_t>& codes);

private:
  std::string Table(const char (&tag)[5], bool* present);
  void Load();
  std::string WriteSubset();
  void Metric(std::uint16_t glyph, std::uint16_t& advance, std::uint16_t& bearing) const;

  const TFontProvider& provider_;
  std::string name_;
  unsigned style_;
  // Taken as present until Table clears the flag; WriteSubset then leaves that table out of the
  // font.
  bool has_cvt_ = true, has_fpgm_ = true, has_prep_ = true;
  bool no_break_space_ = false;
  TCmapFormat4 cmap4_;
  std::string cvt_, fpgm_, prep_, name_table_, hmtx_, head_, hhea_, maxp_;
  // Read in place: only the outlines kept are touched.
  std::optional<TFontTableView> loca_, glyf_;
  int num_h_metrics_ = 0;
  std::vector<TGlyphRecord> glyphs_;
};

// A null `present` makes the table required, so a missing one raises. Otherwise the flag turns
// false and the result is empty. The flag is not set to true here, so the caller must start it
// that way.
std::string Builder::Table(const char (&tag)[5], bool* present) {
  auto t = provider_.GetFontData(name_, style_, FontTag(tag));
  if (!t) {
    if (present) {
      *present = false;
      return {};
    }
    RaiseFontError(1);
  }
  return std::move(*t);
}

void Builder::Load() {
  const std::string cmap = Table("cmap", nullptr);
  cvt_ = Table("cvt ", &has_cvt_);
  fpgm_ = Table("fpgm", &has_fpgm_);
  glyf_ = provider_.GetFontTable(name_, style_, FontTag("glyf"));
  if (!glyf_) RaiseFontError(1);
  head_ = Table("head", nullptr);
  hhea_ = Table("hhea", nullptr);
  hmtx_ = Table("hmtx", nullptr);
  loca_ = provider_.GetFontTable(name_, style_, FontTag("loca"));
  if (!loca_) RaiseFontError(1);
  maxp_ = Table("maxp", nullptr);
  name_table_ = Table("name", nullptr);
  prep_ = Table("prep", &has_prep_);
  const std::string post = Table("post", nullptr);
  (void)post;  // only its pitch flag is read, and nothing here depends on it
  cmap4_ = ParseCmapFormat4(cmap, "Offset Error");
  // These minimum sizes cover the fields read here and patched in WriteSubset: head at 50, hhea at
  // 34, maxp at 4. The resizes below then drop surplus trailing bytes.
  if (head_.size() < 54 || hhea_.size() < 36 || maxp_.size() < 6) RaiseFontError(0);
  head_.resize(54);
  hhea_.resize(36);
  if (maxp_.size() > 32) maxp_.resize(32);
  // hhea may declare more metrics than hmtx holds, and taking the smaller number keeps the reads
  // in Metric inside the table. With 100 declared and 200 bytes present it becomes 50.
  num_h_metrics_ = std::min<int>(Be16(hhea_, 34), static_cast<int>(hmtx_.size() / 4));
  glyphs_ = SplitGlyphs(loca_->Bytes, glyf_->Bytes, Be16(maxp_, 4), static_cast<std::int16_t>(Be16(head_, 50)) == 1);
}

// Glyphs past the full metrics share the last advance and take their bearing from the 2-byte array
// that follows. With 3 full metrics, glyph 5 finds its bearing at 4 * 3 + 2 * 2 = 16. A bearing
// beyond the table stays 0, and with no metrics both values are 0.
void Builder::Metric(std::uint16_t glyph, std::uint16_t& advance, std::uint16_t& bearing) const {
  advance = bearing = 0;
  if (num_h_metrics_ <= 0) return;
  if (glyph < num_h_metrics_) {
    advance = Be16(hmtx_, 4u * glyph);
    bearing = Be16(hmtx_, 4u * glyph + 2);
    return;
  }
  advance = Be16(hmtx_, 4u * (num_h_metrics_ - 1));
  const std::size_t at = 4u * num_h_metrics_ + 2u * (glyph - num_h_metrics_);
  if (at + 2 <= hmtx_.size()) bearing = Be16(hmtx_, at);
}

std::string Builder::Build(const std::vector<std::uint16_t>& codes) {
  if (codes.empty()) return {};
  // This face skips subsetting: it returns before Load, so no glyph is dropped or renumbered here.
  if (core::ascii_upper(name_) == "MARLETT") return Table("\0\0\0\0", nullptr);
  Load();
  std::vector<std::uint16_t> kept;
  for (std::uint16_t c : codes)
    if (cmap4_.HasCode(c)) kept.push_back(c);
  // A single requested code is paired with code 34, smaller code first: 65 gives {34, 65} and 33
  // gives {33, 34}. If the face lacks the code, 0 and 34 stand in. A repeated 34 does no harm,
  // since marking a glyph twice changes nothing.
  if (codes.size() == 1) {
    if (kept.empty()) kept = {0, 34};
    else if (kept[0] >= 34) kept = {34, kept[0]};
    else kept = {kept[0], 34};
  } else if (codes.size() == 2 && kept.size() >= 2 && kept[1] == 160) {
    // Code 34 also joins a lone character followed by the no-break space: {65, 160} becomes {65,
    // 34, 160}.
    kept = {kept[0], 34, 160};
  }
  for (std::uint16_t c : kept) {
    if (c == 160) no_break_space_ = true;
    // Codes up to the space keep no outline of their own; the new cmap sends the space to empty
    // glyph 2.
    if (c <= 32) continue;
    const std::uint16_t g = cmap4_.GlyphOfCode(c);
    if (g < glyphs_.size()) glyphs_[g].Used = true;
  }
  return WriteSubset();
}

std::string Builder::WriteSubset() {
  // Must come before numbering: a component needs a new identifier too, or the composite's
  // reference could not be rewritten.
  MarkComponents(glyphs_);
  // New identifiers: kept glyphs in order from 3 on; 0, 1 and 2 are empty.
  std::vector<int> new_id(glyphs_.size(), 0);
  std::vector<std::uint16_t> kept;
  for (std::size_t i = 0; i < glyphs_.size(); ++i)
    if (glyphs_[i].Used) {
      // Used glyphs 5 and 9 become 3 and 4. A zero left in new_id therefore means the glyph is
      // dropped.
      new_id[i] = static_cast<int>(kept.size()) + 3;
      kept.push_back(static_cast<std::uint16_t>(i));
    }
  if (kept.size() + 3 > 0xFFFF) RaiseFontError(0);
  // Composite references follow the renumbering (components of kept glyphs are kept).
  for (std::uint16_t g : kept) {
    TGlyphRecord& glyph = glyphs_[g];
    // A negative contour count marks a composite glyph. Simple glyphs and empty records have no
    // references to rewrite.
    if (glyph.Data.size() < 2 || static_cast<std::int16_t>(Be16(glyph.Data, 0)) >= 0) continue;
    // The walk reads the original data while the copy is patched. Both have the same length, so an
    // offset found in one fits the other.
    glyph.Changed.assign(glyph.Data);
    ForEachComponent(glyph.Data, [&](std::uint16_t component, std::size_t at) {
      if (component < new_id.size() && new_id[component])
        SetBe16(glyph.Changed, at, static_cast<std::uint16_t>(new_id[component]));
    });
  }

  // The first code of each glyph, segments and codes in ascending order.
  std::map<std::uint16_t, std::uint16_t> first_code;
  std::size_t codes = 0;
  // The counter c is 32 bits wide so that a segment ending at 0xFFFF can finish; a 16-bit one
  // would wrap to 0 and loop on.
  for (int s = 0; s < cmap4_.SegCount(); ++s)
    for (std::uint32_t c = cmap4_.StartCode[s]; c <= cmap4_.EndCode[s]; ++c) {
      // Overlapping segments beyond the 16-bit code space are not a font's.
      if (++codes > 0x10000) RaiseFontError(0);
      const std::uint16_t g = cmap4_.SegmentGlyph(c, s);
      // emplace leaves an existing entry alone, which is what makes the first code win.
      if (g && glyphs_.size() > g && glyphs_[g].Used) first_code.emplace(g, static_cast<std::uint16_t>(c));
    }
  struct Entry {
    std::uint16_t win = 0, unicode = 0, source = 0, id = 0;
  };
  std::vector<Entry> entries;
  for (std::uint16_t g : kept) {
    Entry e;
    e.source = g;
    e.id = static_cast<std::uint16_t>(new_id[g]);
    const auto it = first_code.find(g);
    const std::uint16_t u = it == first_code.end() ? 0 : it->second;
    // Going to WinAnsi and back gives both cmap subtables the same character for an entry.
    e.win = UnicodeToWinAnsi(u);
    e.unicode = e.win ? WinAnsiToUnicode(static_cast<std::uint8_t>(e.win)) : 0;
    entries.push_back(e);
  }
  // Codes up to the space are fixed by the table's head (space shows the empty glyph 2).
  std::vector<Entry> mapped;
  for (const Entry& e : entries)
    if (e.win > 32) mapped.push_back(e);

  // cmap: format 0 for codes 0..255, then format 4.
  std::string cmap;
  static const unsigned char kHead[26] = {0, 0, 0, 2, 0, 1, 0,    0, 0, 0, 0, 0x14, 0,
                                          3, 0, 1, 0, 0, 1, 0x1A, 0, 0, 1, 6, 0,    0};
  // The head, 32 zeros, the byte for the space and 223 entries always total 26 + 32 + 1 + 223 =
  // 282 bytes, so the format 4 subtable starts at a fixed place.
  cmap.assign(reinterpret_cast<const char*>(kHead), sizeof kHead);
  cmap.append(32, '\0');
  cmap.push_back('\x02');
  std::vector<Entry> by_win = mapped;
  std::sort(by_win.begin(), by_win.end(), [](const Entry& a, const Entry& b) { return a.win < b.win; });
  std::vector<std::uint8_t> array0(256 - 33, 0);
  // A format 0 entry is one byte, so an identifier above 255 is written as 0 here; format 4 still
  // carries it.
  for (const Entry& e : by_win) array0[e.win - 33] = e.id > 255 ? 0 : static_cast<std::uint8_t>(e.id);
  cmap.append(reinterpret_cast<const char*>(array0.data()), array0.size());

  std::vector<Entry> by_unicode = mapped;
  std::sort(by_unicode.begin(), by_unicode.end(), [](const Entry& a, const Entry& b) { return a.unicode < b.unicode; });
  std::vector<std::uint16_t> starts = {32}, ends = {32};
  std::vector<std::int16_t> deltas = {static_cast<std::int16_t>(2 - 32)};
  for (std::size_t i = 0; i < by_unicode.size(); ++i) {
    const Entry& e = by_unicode[i];
    // A run needs consecutive codes whose source glyphs are consecutive too. Neighbouring kept
    // glyphs get neighbouring identifiers, so one delta serves the run: codes 65 and 66 with
    // identifiers 3 and 4 share 3 - 65 = -62.
    const bool continues = i > 0 && e.unicode == by_unicode[i - 1].unicode + 1 &&
                           (e.source == by_unicode[i - 1].source || e.source == by_unicode[i - 1].source + 1);
    if (continues) {
      ends.back() = e.unicode;
    } else {
      starts.push_back(e.unicode);
      ends.push_back(e.unicode);
      deltas.push_back(static_cast<std::int16_t>(e.id - e.unicode));
    }
  }
  starts.push_back(0xFFFF);
  ends.push_back(0xFFFF);
  // Format 4 requires a closing 0xFFFF segment; delta 1 wraps its code to glyph 0.
  deltas.push_back(1);
  const std::uint16_t seg = static_cast<std::uint16_t>(starts.size());
  // Finds the largest power of two not above the segment count. Five segments give log2 = 2,
  // search = 8 and a range shift of 10 - 8 = 2.
  int log2 = 0;
  while ((2 << log2) <= seg) ++log2;
  const std::uint16_t search = static_cast<std::uint16_t>(2 << log2);
  std::string f4;
  PutBe16(f4, 4);
  PutBe16(f4, 0);  // length, set below
  PutBe16(f4, 0);
  PutBe16(f4, static_cast<std::uint16_t>(seg * 2));
  PutBe16(f4, search);
  PutBe16(f4, static_cast<std::uint16_t>(log2));
  PutBe16(f4, static_cast<std::uint16_t>(seg * 2 - search));
  for (std::uint16_t v : ends) PutBe16(f4, v);
  PutBe16(f4, 0);
  for (std::uint16_t v : starts) PutBe16(f4, v);
  for (std::int16_t v : deltas) PutBe16(f4, static_cast<std::uint16_t>(v));
  // Zero range offsets make a reader compute the glyph as code plus delta modulo 65536.
  for (std::size_t i = 0; i < seg; ++i) PutBe16(f4, 0);
  PutBe16(f4, 2);
  for (std::size_t i = 0; i < mapped.size(); ++i) PutBe16(f4, static_cast<std::uint16_t>(3 + i));
  SetBe16(f4, 2, static_cast<std::uint16_t>(f4.size()));
  cmap += f4;

  // hmtx, loca (short) and glyf.
  const std::uint16_t count = static_cast<std::uint16_t>(kept.size() + 3);
  std::string hmtx, loca, glyf;
  std::uint16_t adv, lsb;
  // Four zero fields give glyphs 0 and 1 no advance or bearing. Glyph 2, shown for the space, then
  // takes the metrics of source glyph 1.
  for (int i = 0; i < 4; ++i) PutBe16(hmtx, 0);
  Metric(1, adv, lsb);
  PutBe16(hmtx, adv);
  PutBe16(hmtx, lsb);
  // The starts of glyphs 0 to 3 are all 0, which leaves the first three empty. Each kept glyph
  // then appends its end, giving count + 1 entries.
  for (int i = 0; i < 4; ++i) PutBe16(loca, 0);
  for (std::uint16_t g : kept) {
    Metric(g, adv, lsb);
    PutBe16(hmtx, adv);
    PutBe16(hmtx, lsb);
    glyf += glyphs_[g].Bytes();
    // Short loca stores half the offset, so a glyph must end on an even byte, and glyf cannot
    // exceed 2 * 0xFFFF = 131070 bytes.
    if (glyf.size() % 2) glyf.push_back('\0');
    if (glyf.size() / 2 > 0xFFFF) RaiseFontError(0);
    PutBe16(loca, static_cast<std::uint16_t>(glyf.size() / 2));
  }
  // Zero selects the short loca written above. The metric count in hhea equals the glyph count
  // because each new glyph has a full 4-byte metric.
  SetBe16(head_, 50, 0);
  SetBe16(hhea_, 34, count);
  SetBe16(maxp_, 4, count);
  const std::string name = SubsetNameTable(), post = SubsetPostTable();

  // In tag order; the hinting tables only where the face has them.
  const std::vector<TFontTable> all = {{"cmap", &cmap},  {"cvt ", &cvt_},  {"fpgm", &fpgm_}, {"glyf", &glyf},
                                       {"head", &head_}, {"hhea", &hhea_}, {"hmtx", &hmtx},  {"loca", &loca},
                                       {"maxp", &maxp_}, {"name", &name},  {"post", &post},  {"prep", &prep_}};
  std::vector<TFontTable> tables;
  // Optional tables are recognised by the address of their member, so `all` must point at the
  // members and not at copies.
  for (const TFontTable& t : all)
    if ((t.data != &cvt_ || has_cvt_) && (t.data != &fpgm_ || has_fpgm_) && (t.data != &prep_ || has_prep_))
      tables.push_back(t);
  (void)no_break_space_;
  return AssembleFontFile(tables, false);
}

}  // namespace

std::string TAnsiFontSubset::BuildSubset(const TFontProvider& provider, const std::string& name, unsigned style,
                                         const std::vector<std::uint16_t>& codes) {
  Builder b(provider, name, style);
  return b.Build(codes);
}

}  // namespace pdf
