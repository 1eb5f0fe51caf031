/*
 * Loads a TrueType face through a font provider and produces what a PDF needs to embed it: glyph
 * widths, a ToUnicode map and a font file holding outlines for the kept glyphs only. Constructing
 * TTTFData reads the tables and expands the cmap into CharMap, which is ordered by code. GlyphOf
 * then marks entries as text is shown, and the three writers work from those marks, so they belong
 * after the last text. WriteFontFile may mark further entries, which the other two list only if
 * they run after it. Glyph indices stay the same in the subset.
 */
#include "pdf/ttf_data.h"

#include <algorithm>

#include "core/byte_io.h"
#include "core/error.h"
#include "pdf/format.h"
#include "io/md5.h"

namespace pdf {
namespace {

// Measures the whole output, so tables align to the start of the file; the 12 + 16n bytes of
// header and directory are already a multiple of 4.
void PadTo4(std::string& out) {
  while (out.size() % 4) out.push_back('\0');
}

}  // namespace

// The parsers below lean on this bounds check: a truncated table ends in a font error instead of a
// read past its end. The casts to unsigned bytes keep values from 0x80 up from being sign-extended
// into the result.
std::uint16_t Be16(std::string_view s, std::size_t at) {
  if (at + 2 > s.size()) RaiseFontError(0);
  return static_cast<std::uint16_t>((static_cast<std::uint8_t>(s[at]) << 8) | static_cast<std::uint8_t>(s[at + 1]));
}

std::uint32_t Be32(std::string_view s, std::size_t at) {
  return (static_cast<std::uint32_t>(Be16(s, at)) << 16) | Be16(s, at + 2);
}

void PutBe16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v));
}

void PutBe32(std::string& out, std::uint32_t v) {
  PutBe16(out, static_cast<std::uint16_t>(v >> 16));
  PutBe16(out, static_cast<std::uint16_t>(v));
}

// Tables are written in the order given, first in the directory and then as data. The entries only
// point to their data, which must stay alive and unchanged during the call. Without pad the tables
// follow one another with no gap.
std::string AssembleFontFile(const std::vector<TFontTable>& tables, bool pad) {
  const std::uint16_t n = static_cast<std::uint16_t>(tables.size());
  std::uint16_t selector = 0;
  while ((2u << selector) <= n) ++selector;
  // Ten tables give selector 3, a search range of 128 and a shift of 160 - 128 = 32.
  const std::uint16_t search = static_cast<std::uint16_t>(16u << selector);
  std::string out;
  PutBe32(out, 0x00010000);
  PutBe16(out, n);
  PutBe16(out, search);
  PutBe16(out, selector);
  PutBe16(out, static_cast<std::uint16_t>(n * 16 - search));
  std::uint32_t at = 12 + 16u * n;
  for (const TFontTable& t : tables) {
    out.append(t.tag, 4);
    // The checksum treats missing tail bytes as zeros, so it is the same for padded and unpadded
    // data.
    PutBe32(out, TableChecksum(*t.data));
    PutBe32(out, at);
    PutBe32(out, static_cast<std::uint32_t>(t.data->size()));
    // Must advance exactly as the loop below writes: with pad, a 19-byte table moves the next
    // offset by 20, while its directory length stays 19.
    at += static_cast<std::uint32_t>(pad ? (t.data->size() + 3) & ~std::size_t{3} : t.data->size());
  }
  for (const TFontTable& t : tables) {
    out += *t.data;
    if (pad) PadTo4(out);
  }
  return out;
}

// Kind 0 is for malformed data, kind 1 for data the provider does not deliver. Any other kind
// returns normally, so code that counts on not continuing must pass one of these two.
void RaiseFontError(int kind) {
  if (kind == 0) throw core::Error("Incorrect or unknown font format");
  if (kind == 1) throw core::Error("Cannot recieve data from font");
}

// Adds big-endian 32-bit words modulo 2^32, filling the last word with zeros: the bytes 00 00 00
// 01 02 give 1 + 0x02000000 = 0x02000001.
std::uint32_t TableChecksum(const std::uint8_t* data, std::size_t length) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < length; i += 4) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k) word = (word << 8) | (i + k < length ? data[i + k] : 0u);
    sum += word;
  }
  return sum;
}

// ---------------------------------------------------------------- cmap format 4
std::uint16_t TCmapFormat4::SegmentGlyph(std::uint32_t code, int i) const {
  if (i < 0 || i >= SegCount()) return 0;
  if (code < StartCode[i] || code > EndCode[i]) return 0;
  // Taken as unsigned so that the sum wraps modulo 65536, which is how a segment maps high codes
  // to low glyphs.
  const std::uint16_t delta = static_cast<std::uint16_t>(IdDelta[i]);
  if (IdRangeOffset[i] == 0) return static_cast<std::uint16_t>(code + delta);
  // The stored offset counts bytes from its own slot in the IdRangeOffset array, so the slots
  // still ahead are subtracted to get an index into GlyphIdArray. With 4 segments, i = 1, offset 6
  // and the third code of the segment: 3 + 1 - 4 + 2 = 2.
  const long index = IdRangeOffset[i] / 2 + i - SegCount() + static_cast<long>(code - StartCode[i]);
  // An index outside the array counts as the missing glyph, not as an error.
  if (index < 0 || index >= static_cast<long>(GlyphIdArray.size())) return 0;
  const std::uint16_t g = GlyphIdArray[static_cast<std::size_t>(index)];
  // An empty entry is the missing glyph; the delta applies only to real entries.
  return g == 0 ? 0 : static_cast<std::uint16_t>(g + delta);
}

// The first segment that contains the code decides, even when it yields glyph 0; later overlapping
// segments are not asked.
std::uint16_t TCmapFormat4::GlyphOfCode(std::uint32_t code) const {
  for (int i = 0; i < SegCount(); ++i)
    if (code >= StartCode[i] && code <= EndCode[i]) return SegmentGlyph(code, i);
  return 0;
}

// Tells whether a segment covers the code, which can be true where GlyphOfCode returns 0.
bool TCmapFormat4::HasCode(std::uint32_t code) const {
  for (int i = 0; i < SegCount(); ++i)
    if (code >= StartCode[i] && code <= EndCode[i]) return true;
  return false;
}

// Takes the 3/1 subtable if there is one, otherwise the last 3/0 one. offset_error is the message
// for a subtable offset outside the table; other defects raise the general format error.
TCmapFormat4 ParseCmapFormat4(std::string_view cmap, const char* offset_error) {
  const std::size_t tables = Be16(cmap, 2);
  std::uint32_t offset = 0;
  bool found = false;
  for (std::size_t i = 0; i < tables; ++i) {
    const std::size_t rec = 4 + 8 * i;
    const std::uint16_t platform = Be16(cmap, rec), encoding = Be16(cmap, rec + 2);
    if (platform == 3 && encoding == 1) {
      offset = Be32(cmap, rec + 4);
      found = true;
      break;
    }
    if (platform == 3 && encoding == 0) {
      offset = Be32(cmap, rec + 4);
      found = true;
    }
  }
  // With no subtable found the offset is still 0 and passes here; the next check rejects that
  // case.
  if (offset >= cmap.size()) throw core::Error(offset_error);
  // Without a Windows subtable there is nothing to map, and only format 4 is understood.
  if (!found || Be16(cmap, offset) != 4) RaiseFontError(0);
  const std::size_t length = Be16(cmap, offset + 2);
  if (offset + length > cmap.size()) RaiseFontError(0);
  // Later reads go through this view, so they are held to the declared length and not just to the
  // end of the cmap.
  const std::string_view sub = cmap.substr(offset, length);
  TCmapFormat4 c;
  c.SegCountX2 = Be16(sub, 6);
  c.SearchRange = Be16(sub, 8);
  c.EntrySelector = Be16(sub, 10);
  c.RangeShift = Be16(sub, 12);
  const std::size_t seg = c.SegCountX2 / 2;
  // 16 bytes plus four 2-byte arrays is the least a subtable can take, 48 bytes for 4 segments.
  if (seg == 0 || 16 + 8 * seg > sub.size()) RaiseFontError(0);
  std::size_t p = 14;
  for (std::size_t i = 0; i < seg; ++i, p += 2) c.EndCode.push_back(Be16(sub, p));
  p += 2;  // reservedPad
  for (std::size_t i = 0; i < seg; ++i, p += 2) c.StartCode.push_back(Be16(sub, p));
  for (std::size_t i = 0; i < seg; ++i, p += 2) c.IdDelta.push_back(static_cast<std::int16_t>(Be16(sub, p)));
  for (std::size_t i = 0; i < seg; ++i, p += 2) c.IdRangeOffset.push_back(Be16(sub, p));
  // The rest of the subtable is the glyph array; an odd last byte is ignored.
  for (; p + 2 <= sub.size(); p += 2) c.GlyphIdArray.push_back(Be16(sub, p));
  return c;
}

// ---------------------------------------------------------------- cmap format 12
std::uint16_t TCmapFormat12::GlyphOfCode(char32_t code) const {
  for (const Group& g : Groups)
    if (code >= g.Start && code <= g.End) {
      // Glyphs run in step with codes: a group starting at 0x1F600 with glyph 10 gives 0x1F602
      // glyph 12. Results beyond 16 bits count as missing.
      const std::uint32_t glyph = g.Glyph + (code - g.Start);
      return glyph > 0xFFFF ? 0 : static_cast<std::uint16_t>(glyph);
    }
  return 0;
}

// Returns the first 3/10 subtable in format 12, or nothing if there is none, which sends the
// caller to format 4. A malformed subtable raises an error instead of falling back.
std::optional<TCmapFormat12> ParseCmapFormat12(std::string_view cmap) {
  const std::size_t tables = Be16(cmap, 2);
  for (std::size_t i = 0; i < tables; ++i) {
    const std::size_t rec = 4 + 8 * i;
    if (Be16(cmap, rec) != 3 || Be16(cmap, rec + 2) != 10) continue;
    const std::uint32_t offset = Be32(cmap, rec + 4);
    if (Be16(cmap, offset) != 12) continue;
    const std::uint32_t length = Be32(cmap, offset + 4);
    const std::uint32_t count = Be32(cmap, offset + 12);
    // Checked before the reserve, so a false count cannot ask for huge memory. The minimum keeps a
    // length under 16 from wrapping below zero; a length of 40 allows (40 - 16) / 12 = 2 groups.
    // The offset is inside the table, since reading the format there succeeded.
    if (length > cmap.size() - offset || count > (length - std::min<std::uint32_t>(length, 16)) / 12) RaiseFontError(0);
    TCmapFormat12 c;
    c.Groups.reserve(count);
    for (std::uint32_t k = 0; k < count; ++k) {
      const std::size_t at = offset + 16 + 12 * std::size_t{k};
      TCmapFormat12::Group g{Be32(cmap, at), Be32(cmap, at + 4), Be32(cmap, at + 8)};
      // BuildCharMap counts and walks these ranges, and relies on them being ordered and within
      // Unicode.
      if (g.Start > g.End || g.End > 0x10FFFF) RaiseFontError(0);
      c.Groups.push_back(g);
    }
    return c;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------- glyph records
std::vector<TGlyphRecord> SplitGlyphs(std::string_view loca, std::string_view glyf, int num_glyphs, bool long_format) {
  std::vector<TGlyphRecord> out(static_cast<std::size_t>(std::max(num_glyphs, 0)));
  const std::size_t entry = long_format ? 4 : 2;
  // An entry missing from a short loca reads as the end of glyf, so the glyph that straddles the
  // cut runs to the end and later ones are empty.
  auto offset = [&](std::size_t k) -> std::size_t {
    if ((k + 1) * entry > loca.size()) return glyf.size();
    return long_format ? Be32(loca, k * entry) : static_cast<std::size_t>(Be16(loca, k * entry)) * 2;
  };
  std::size_t prev = offset(0);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::size_t next = offset(i + 1);
    // Reversed or overlong ranges leave the record empty. Short entries 0, 10, 10 give glyph 0
    // bytes 0 to 19 and glyph 1 nothing.
    if (prev < next && next <= glyf.size()) out[i].Data = glyf.substr(prev, next - prev);
    prev = next;
  }
  return out;
}

// Extends the Used marks to everything that composite glyphs are built from, at any depth. The
// starting glyphs must be marked beforehand. A glyph is marked before it is queued, so it is
// queued once at most and circular references come to an end.
void MarkComponents(std::vector<TGlyphRecord>& glyphs) {
  std::vector<std::size_t> work;
  for (std::size_t i = 0; i < glyphs.size(); ++i)
    if (glyphs[i].Used) work.push_back(i);
  while (!work.empty()) {
    const std::size_t g = work.back();
    work.pop_back();
    const std::string_view data = glyphs[g].Bytes();
    // A negative contour count means a composite; simple and empty glyphs have no components to
    // follow.
    if (data.size() < 2 || static_cast<std::int16_t>(Be16(data, 0)) >= 0) continue;
    ForEachComponent(data, [&](std::uint16_t component, std::size_t) {
      if (component >= glyphs.size() || glyphs[component].Used) return;
      glyphs[component].Used = true;
      work.push_back(component);
    });
  }
}

// ---------------------------------------------------------------- TTTFData
TTTFData::TTTFData(const TFontProvider& provider, std::string name, bool /*embedded*/, unsigned style)
    : provider_(provider), name_(std::move(name)), style_(style) {
  // Must run first: BuildCharMap needs the parsed cmap, and also the metrics for the widths it
  // stores.
  LoadMetricTables();
  BuildCharMap();
}

// An absent optional table comes back as an empty string, which WriteFontFile uses to leave it
// out.
std::string TTTFData::Table(std::uint32_t tag, bool required) const {
  auto t = provider_.GetFontData(name_, style_, tag);
  if (!t) {
    if (required) RaiseFontError(1);
    return {};
  }
  return std::move(*t);
}

void TTTFData::LoadMetricTables() {
  TFontMetrics m;
  if (!provider_.GetMetrics(name_, style_, -10, m)) RaiseFontError(1);
  FixedPitch = m.FixedPitch;
  cmap_ = Table(FontTag("cmap"), true);
  hmtx_ = Table(FontTag("hmtx"), true);
  maxp_ = Table(FontTag("maxp"), true);
  head_ = Table(FontTag("head"), true);
  hhea_ = Table(FontTag("hhea"), true);
  // The full-repertoire map reaches beyond the BMP; without it the BMP map is the face's map.
  cmap12_ = ParseCmapFormat12(cmap_);
  if (!cmap12_) cmap4_ = ParseCmapFormat4(cmap_, "Incorrect or unknown font format");
  // The fixed offsets read below lie within these sizes. The strings are also what WriteFontFile
  // embeds, so the trimming that follows shortens the embedded tables too.
  if (maxp_.size() < 6 || head_.size() < 54 || hhea_.size() < 36) RaiseFontError(0);
  if (maxp_.size() > 32) maxp_.resize(32);
  if (head_.size() > 54) head_.resize(54);
  if (hhea_.size() > 36) hhea_.resize(36);
  NumGlyphs = Be16(maxp_, 4);
  UnitsPerEm = Be16(head_, 18);
  // Besides being the format's range, this keeps zero out of the division in GlyphWidth.
  if (UnitsPerEm < 16 || UnitsPerEm > 16384) RaiseFontError(0);
  index_to_loc_format_ = static_cast<std::int16_t>(Be16(head_, 50));
  // A count of metrics beyond the table would read past it: only what the table holds counts.
  NumberOfHMetrics = std::min<int>(Be16(hhea_, 34), static_cast<int>(hmtx_.size() / 4));
}

// Returns the advance in thousandths of an em, rounded down: 1229 units at 2048 per em give 600.
// Fixed-pitch faces use the first metric throughout, and glyphs past the metric count share the
// last one.
int TTTFData::GlyphWidth(std::uint16_t glyph) const {
  if (NumberOfHMetrics <= 0) return 0;
  std::size_t i = FixedPitch ? 0 : glyph;
  if (i >= static_cast<std::size_t>(NumberOfHMetrics)) i = static_cast<std::size_t>(NumberOfHMetrics) - 1;
  return static_cast<int>(static_cast<long>(Be16(hmtx_, 4 * i)) * 1000 / UnitsPerEm);
}

// Expands the chosen subtable into one entry per covered code, with glyph and width worked out in
// advance. Codes mapped to glyph 0 may get entries as well; FindCode treats them as unmapped.
void TTTFData::BuildCharMap() {
  // Every code point at most once: a map larger than the code space is not a font's.
  constexpr std::size_t kMaxEntries = 0x110000;
  if (cmap12_) {
    std::size_t total = 0;
    for (const TCmapFormat12::Group& g : cmap12_->Groups) {
      // Summed over all groups before anything is allocated, so overlapping groups cannot multiply
      // the map.
      total += g.End - g.Start + 1u;
      if (total > kMaxEntries) RaiseFontError(0);
    }
    CharMap.reserve(total);
    for (const TCmapFormat12::Group& g : cmap12_->Groups)
      for (char32_t code = g.Start; code <= g.End; ++code) {
        const std::uint32_t glyph = g.Glyph + (code - g.Start);
        // Glyph numbers only rise within a group, so the remaining codes would be out of range
        // too.
        if (glyph > 0xFFFF) break;
        const auto id = static_cast<std::uint16_t>(glyph);
        CharMap.push_back({code, id, static_cast<std::uint16_t>(GlyphWidth(id)), false});
      }
  } else {
    // The last segment is left out by position, as the format ends with a terminal one for 0xFFFF.
    const int last = cmap4_.SegCount() - 1;
    for (int i = 0; i < last; ++i) {
      // Codes are 16-bit: segments that overlap beyond that are not a font's.
      if (CharMap.size() +
              (cmap4_.EndCode[i] >= cmap4_.StartCode[i] ? cmap4_.EndCode[i] - cmap4_.StartCode[i] + 1u : 0u) >
          0x10000)
        RaiseFontError(0);
      // The counter is wider than 16 bits, so a segment ending at 0xFFFF still ends the loop.
      for (std::uint32_t code = cmap4_.StartCode[i]; code <= cmap4_.EndCode[i]; ++code) {
        const std::uint16_t g = cmap4_.SegmentGlyph(code, i);
        CharMap.push_back({code, g, static_cast<std::uint16_t>(GlyphWidth(g)), false});
      }
    }
  }
  // Lookups search by code: a font with segments out of order must not hide codes, and a code listed
  // twice keeps its first glyph, as the subtable's own lookup does.
  const auto by_code = [](const Entry& a, const Entry& b) { return a.Code < b.Code; };
  // Equal neighbours count as sorted and stay in the map; the binary search in FindCode still
  // lands on the first of them.
  if (!std::is_sorted(CharMap.begin(), CharMap.end(), by_code)) {
    // A stable sort keeps table order among equal codes, so the erase below leaves the first.
    std::stable_sort(CharMap.begin(), CharMap.end(), by_code);
    CharMap.erase(
        std::unique(CharMap.begin(), CharMap.end(), [](const Entry& a, const Entry& b) { return a.Code == b.Code; }),
        CharMap.end());
  }
}

std::uint16_t TTTFData::CmapGlyph(char32_t code) const {
  return cmap12_ ? cmap12_->GlyphOfCode(code) : cmap4_.GlyphOfCode(code);
}

// Needs CharMap ordered by code. Null means the code is absent or maps to glyph 0.
const TTTFData::Entry* TTTFData::FindCode(char32_t code) const {
  auto it =
      std::lower_bound(CharMap.begin(), CharMap.end(), code, [](const Entry& e, char32_t c) { return e.Code < c; });
  if (it == CharMap.end() || it->Code != code || it->Glyph == 0) return nullptr;
  return &*it;
}

// Looks up the glyph and records its use, so call it for text that is really shown. An unmapped
// code returns 0 and is remembered, so that WidthsArray lists glyph 0.
std::uint16_t TTTFData::GlyphOf(char32_t code) {
  const Entry* e = FindCode(code);
  if (!e) {
    notdef_used_ = true;
    return 0;
  }
  const_cast<Entry*>(e)->Used = true;
  return e->Glyph;
}

// Measures without marking anything; an unmapped code gets the width of glyph 0, the glyph GlyphOf
// would return for it.
int TTTFData::WidthOf(char32_t code) const {
  const Entry* e = FindCode(code);
  return e ? e->Width : GlyphWidth(0);
}

// Returns null when no code maps to the glyph. The index is filled from the back, so the lowest
// code wins: if 32 and 160 share a glyph, the entry for 32 is returned. It stores positions, so
// CharMap must not be reordered or resized afterwards.
TTTFData::Entry* TTTFData::FindGlyph(std::uint16_t glyph) {
  // Glyph-index text looks up every glyph: index the map once instead of walking it each time.
  if (by_glyph_.empty())
    for (std::size_t i = CharMap.size(); i-- > 0;) by_glyph_[CharMap[i].Glyph] = i;
  const auto it = by_glyph_.find(glyph);
  return it == by_glyph_.end() ? nullptr : &CharMap[it->second];
}

// Lists glyph indices, each with its width in brackets: glyph 0 of width 500 and a used glyph 3 of
// width 600 give [0[500]3[600]].
std::string TTTFData::WidthsArray() const {
  std::string s = "[";
  std::set<std::uint16_t> listed;
  if (notdef_used_) listed.insert(0);
  for (std::uint16_t g : extra_glyphs_) listed.insert(g);
  // Glyphs that a used entry will list are dropped from the set, so they do not appear in both
  // parts.
  for (const Entry& e : CharMap)
    if (e.Used) listed.erase(e.Glyph);
  for (std::uint16_t g : listed) s += std::to_string(g) + "[" + std::to_string(GlyphWidth(g)) + "]";
  for (const Entry& e : CharMap)
    if (e.Used) s += std::to_string(e.Glyph) + "[" + std::to_string(e.Width) + "]";
  return s + "]";
}

// Maps from glyph to code point. Glyphs without a used entry, such as glyph 0 for unmapped text,
// get no mapping.
std::string TTTFData::WriteToUnicode(std::string_view cmap_name) const {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const Entry& e : CharMap)
    if (e.Used) entries.emplace_back(HexOfWord(e.Glyph), UnicodeHex(e.Code));
  // Code-space ranges are compared byte by byte: the whole two-byte space holds every used code.
  return ToUnicodeCMap(cmap_name, "<0000> <FFFF>", entries);
}

std::string ToUnicodeCMap(std::string_view name, std::string_view code_space,
                          const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string s;
  const auto line = [&](std::string_view l) {
    s.append(l);
    s.push_back('\r');
  };
  line("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << ");
  line("/Registry (" + std::string(name) + "+0) /Ordering (T42UV) /Supplement 0 >> def");
  line("/CMapName /" + std::string(name) + "+0 def");
  line("/CMapType 2 def");
  line("1 begincodespacerange " + std::string(code_space) + " endcodespacerange");
  std::size_t i = 0;
  // The CMap format allows at most 100 entries in a block: 250 entries become blocks of 100, 100
  // and 50, the last written after this loop.
  while (entries.size() - i > 100) {
    line("100 beginbfchar");
    for (std::size_t k = 0; k < 100; ++k, ++i) line("<" + entries[i].first + "> <" + entries[i].second + ">");
    line("endbfchar");
  }
  line(std::to_string(entries.size() - i) + " beginbfchar");
  for (; i < entries.size(); ++i) line("<" + entries[i].first + "> <" + entries[i].second + ">");
  line("endbfchar");
  s += "endcmap CMapName currentdict /CMap defineresource pop end end";
  return s;
}

std::string UnicodeHex(char32_t code) {
  if (code < 0x10000) return HexOfWord(static_cast<std::uint16_t>(code));
  // Above the BMP the code becomes a surrogate pair: 0x1F600 leaves 0xF600, which gives D83D and
  // DE00.
  const char32_t v = code - 0x10000;
  return HexOfWord(static_cast<std::uint16_t>(0xD800 + (v >> 10))) +
         HexOfWord(static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)));
}

// The same seed gives the same tag: six capitals and a plus sign, the prefix PDF uses for subset
// font names.
std::string SubsetTag(std::string_view seed) {
  const io::MD5Digest16 d = io::MD5Digest(seed);
  std::string tag;
  // Two digest bytes make each letter: 0x01 0x02 is 258, and 258 % 26 = 24 gives Y.
  for (int i = 0; i < 6; ++i) tag.push_back(static_cast<char>('A' + (d[2 * i] << 8 | d[2 * i + 1]) % 26));
  return tag + "+";
}

// Unused glyphs keep their index and merely lose their outline, so cmap, hmtx and maxp go in
// without renumbering. Not a pure read: it may change CharMap first.
std::string TTTFData::WriteFontFile() {
  // Tiny programs trip some readers: keep at least the glyphs of three entries.
  int used_count = 0;
  for (const Entry& e : CharMap) used_count += e.Used;
  if (used_count < 2 && CharMap.size() >= 3) {
    // The code of an entry that text shows is kept, so that its text still extracts.
    if (!CharMap[1].Used) CharMap[1].Code = 34;
    CharMap[1].Used = true;
    CharMap[2].Used = true;
  }

  const std::string cvt = Table(FontTag("cvt "), false);
  const std::string fpgm = Table(FontTag("fpgm"), false);
  const std::string prep = Table(FontTag("prep"), false);
  // loca and glyf are read in place: only the outlines kept are touched.
  const auto loca_in = provider_.GetFontTable(name_, style_, FontTag("loca"));
  const auto glyf_in = provider_.GetFontTable(name_, style_, FontTag("glyf"));
  if (!loca_in || !glyf_in) RaiseFontError(1);
  const bool long_format = index_to_loc_format_ == 1;

  std::vector<TGlyphRecord> glyphs = SplitGlyphs(loca_in->Bytes, glyf_in->Bytes, NumGlyphs, long_format);
  if (!glyphs.empty()) glyphs[0].Used = true;  // .notdef stands in for unmapped characters
  for (std::uint16_t g : extra_glyphs_)
    if (g < glyphs.size()) glyphs[g].Used = true;
  for (const Entry& e : CharMap) {
    if (!e.Used) continue;
    // An entry's code may have been replaced above, so the glyph its code now maps to and the
    // glyph it was built with can differ; both are kept.
    const std::uint16_t g = CmapGlyph(e.Code);
    if (g < glyphs.size()) glyphs[g].Used = true;
    if (e.Glyph < glyphs.size()) glyphs[e.Glyph].Used = true;
  }
  // Has to follow all the marking above and precede the copying below, or composites would lose
  // their parts.
  MarkComponents(glyphs);

  // loca again, in its own format, over the kept glyphs.
  std::string loca;
  std::uint32_t offset = 0;
  std::string glyf_out;
  // Runs one past the last glyph to write the closing offset. An unused glyph repeats the current
  // offset: sizes 20, unused and 12 give 0, 20, 20, 32, or 0, 10, 10, 16 in short form.
  for (std::size_t i = 0; i <= glyphs.size(); ++i) {
    if (long_format) PutBe32(loca, offset);
    else PutBe16(loca, static_cast<std::uint16_t>(offset / 2));
    if (i == glyphs.size()) break;
    if (glyphs[i].Used) {
      glyf_out += glyphs[i].Bytes();
      // Short offsets count words.
      if (!long_format && (glyf_out.size() % 2)) glyf_out.push_back('\0');
      offset = static_cast<std::uint32_t>(glyf_out.size());
    }
  }
  // Offsets never fall, so testing the last one covers any earlier entry the 16-bit cast would
  // have cut.
  if (!long_format && offset / 2 > 0xFFFF) RaiseFontError(0);

  std::vector<TFontTable> tables = {{"hhea", &hhea_}, {"loca", &loca}, {"cmap", &cmap_}, {"head", &head_},
                                    {"maxp", &maxp_}, {"cvt ", &cvt},  {"prep", &prep},  {"glyf", &glyf_out},
                                    {"hmtx", &hmtx_}, {"fpgm", &fpgm}};
  // The hinting tables are optional: a face without them is embedded without them.
  std::erase_if(tables, [&](const TFontTable& t) {
    // Compared by address, so only these three can be dropped; another table stays even when
    // empty.
    return t.data->empty() && (t.data == &cvt || t.data == &fpgm || t.data == &prep);
  });

  return AssembleFontFile(tables, true);
}

}  // namespace pdf
