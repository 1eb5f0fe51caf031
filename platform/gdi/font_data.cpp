/*
 * Parses TrueType font files straight from their bytes and answers questions about faces: which
 * families are installed, which glyph a character has, how wide and tall text becomes. A FontBytes
 * object owns the bytes, SfntFace checks the table directory once and hands out views into them,
 * and the metric and description functions read those views through TableView, which turns short
 * tables into fallback values. FontCatalog sits on top: it fixes an order of faces at
 * construction, finds them by family or alias, and parses a face when it is first opened. Spans
 * returned by a face stay valid only while its file object lives.
 */
#include "platform/gdi/font_data.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "core/byte_io.h"
#include "core/unicode.h"
#include "platform/gdi/font_engine.h"

namespace platform::gdi {
namespace {

class MemoryFontFile : public FontFile {
public:
  explicit MemoryFontFile(std::vector<std::uint8_t> data) : data_(std::move(data)) {}
  std::span<const std::uint8_t> bytes() const override { return data_; }

private:
  std::vector<std::uint8_t> data_;
};

class MappedFontFile : public FontFile {
public:
  // Takes ownership of a successful mapping; size must be the mapped length, because the
  // destructor passes both to munmap.
  MappedFontFile(void* base, std::size_t size) : base_(base), size_(size) {}
  ~MappedFontFile() override {
    if (base_) munmap(base_, size_);
  }
  std::span<const std::uint8_t> bytes() const override { return {static_cast<const std::uint8_t*>(base_), size_}; }

private:
  void* base_;
  std::size_t size_;
};

constexpr std::uint32_t kTtcf = make_tag("ttcf");

// Windows-1252 code points of the bytes 0x80..0x9F; the five unassigned bytes stand for themselves.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Outside 0x80..0x9F a byte equals its code point. Byte 0x85 takes entry 5 of the table, U+2026.
char32_t Cp1252ToUnicode(int b) { return (b >= 0x80 && b <= 0x9F) ? kCp1252High[b - 0x80] : static_cast<char32_t>(b); }

// Reads big-endian values of a table, answering Fallback past its end.
struct TableView {
  std::span<const std::uint8_t> t;
  // Compares by subtraction so that a huge offset from the font cannot overflow a sum. For a
  // 10-byte table, offset 8 with n = 2 passes and 9 fails; offset 11 stops at the first test,
  // before 10 - 11 could wrap.
  bool has(std::size_t off, std::size_t n) const { return off <= t.size() && n <= t.size() - off; }
  std::uint16_t u16(std::size_t off, std::uint16_t fallback = 0) const {
    return has(off, 2) ? core::load_be16(t.data() + off) : fallback;
  }
  std::int16_t i16(std::size_t off, std::int16_t fallback = 0) const {
    return has(off, 2) ? static_cast<std::int16_t>(core::load_be16(t.data() + off)) : fallback;
  }
  std::uint32_t u32(std::size_t off, std::uint32_t fallback = 0) const {
    return has(off, 4) ? core::load_be32(t.data() + off) : fallback;
  }
};

// Looks a character up in a format 4 cmap subtable, whose segments are described by four parallel
// arrays of 16-bit values. Returns 0 for an unmapped character and for one beyond the 16 bits this
// format can express.
std::uint16_t Format4Glyph(const TableView& s, char32_t c) {
  if (c > 0xFFFF) return 0;
  const std::size_t seg_count = s.u16(6) / 2;
  // The arrays follow a 14-byte header, with two padding bytes after the end codes. Two segments
  // give ends at 14, starts at 20, deltas at 24 and ranges at 28.
  const std::size_t ends = 14, starts = ends + 2 * seg_count + 2, deltas = starts + 2 * seg_count,
                    ranges = deltas + 2 * seg_count;
  if (!s.has(ranges, 2 * seg_count)) return 0;
  for (std::size_t i = 0; i < seg_count; ++i) {
    // Segments are sorted by end code, so the first one ending at or after c is the sole
    // candidate; if it starts after c, the character lies in a gap.
    if (c > s.u16(ends + 2 * i)) continue;
    const std::uint16_t start = s.u16(starts + 2 * i);
    if (c < start) return 0;
    const std::uint16_t delta = s.u16(deltas + 2 * i);
    const std::uint16_t range = s.u16(ranges + 2 * i);
    // The sum is meant to wrap at 16 bits: c = 0x41 with delta 0xFFE2 gives 0x10023, cut to glyph
    // 0x23.
    if (range == 0) return static_cast<std::uint16_t>(c + delta);
    // The range value is a byte offset counted from its own position in the array. With ranges at
    // 28, segment 0, range 4 and c one past start, the glyph is read at 28 + 4 + 2 = 34.
    const std::size_t at = ranges + 2 * i + range + 2 * (c - start);
    const std::uint16_t g = s.u16(at);
    // A stored 0 means no glyph and must not be shifted by delta. A position past the table also
    // reads as 0 and ends here.
    return g == 0 ? 0 : static_cast<std::uint16_t>(g + delta);
  }
  return 0;
}

std::uint16_t Format12Glyph(const TableView& s, char32_t c) {
  const std::uint32_t groups = s.u32(12);
  // Groups are 12 bytes each after a 16-byte header; a count that does not fit in the table makes
  // the whole subtable count as unmapped.
  if (!s.has(16, static_cast<std::size_t>(groups) * 12)) return 0;
  for (std::uint32_t i = 0; i < groups; ++i) {
    const std::size_t at = 16 + 12 * static_cast<std::size_t>(i);
    const std::uint32_t start = s.u32(at), end = s.u32(at + 4);
    if (c >= start && c <= end) {
      // Glyphs run in step with the characters: a group starting at 0x1F600 with glyph 500 maps
      // 0x1F603 to 503. Results that do not fit a 16-bit glyph index become 0.
      const std::uint32_t g = s.u32(at + 8) + (c - start);
      return g > 0xFFFF ? 0 : static_cast<std::uint16_t>(g);
    }
  }
  return 0;
}

long Round(double v) { return std::lround(v); }

// Compares name with each family name in order and stops at the first match. The spelling is
// written only on a match, and callers may pass null for it.
bool IEqualsAny(const FaceInfo& f, std::string_view name, std::string* spelling) {
  for (const std::string& fam : f.families) {
    if (core::ascii_iequals(fam, name)) {
      if (spelling) *spelling = fam;
      return true;
    }
  }
  return false;
}

}  // namespace

FontBytes font_bytes(std::vector<std::uint8_t> data) { return std::make_shared<MemoryFontFile>(std::move(data)); }

FontBytes map_font_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw FontDataError("Cannot open font file " + path);
  struct stat st {};
  // An empty file is rejected here because mmap refuses a zero length.
  if (fstat(fd, &st) != 0 || st.st_size <= 0) {
    ::close(fd);
    throw FontDataError("Cannot read font file " + path);
  }
  // The mapping outlives the descriptor, so the descriptor is closed right away on success and
  // failure alike.
  void* base = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (base == MAP_FAILED) throw FontDataError("Cannot map font file " + path);
  return std::make_shared<MappedFontFile>(base, static_cast<std::size_t>(st.st_size));
}

// ---------------------------------------------------------------- SfntFace
SfntFace::SfntFace(FontBytes file, int index) : file_(std::move(file)), index_(index) {
  const auto b = file_->bytes();
  TableView v{b};
  // Twelve bytes cover both the plain offset table and the collection header fields read below.
  if (b.size() < 12) throw FontDataError("Font file too short");
  std::size_t offset = 0;
  if (v.u32(0) == kTtcf) {
    const std::uint32_t count = v.u32(8);
    if (count == 0 || count > 0x10000 || !v.has(12, 4 * static_cast<std::size_t>(count)))
      throw FontDataError("Bad font collection header");
    faces_in_file_ = static_cast<int>(count);
    if (index < 0 || static_cast<std::uint32_t>(index) >= count) throw FontDataError("No such face in collection");
    // Face offsets are 32-bit values from byte 12 on, so face 1 is found through the value at 16.
    offset = v.u32(12 + 4 * static_cast<std::size_t>(index));
  } else if (index != 0) {
    throw FontDataError("No such face in font file");
  }
  if (!v.has(offset, 12)) throw FontDataError("Bad font offset table");
  const std::size_t tables = v.u16(offset + 4);
  if (!v.has(offset + 12, 16 * tables)) throw FontDataError("Bad font table directory");
  for (std::size_t i = 0; i < tables; ++i) {
    const std::size_t at = offset + 12 + 16 * i;
    // A directory record is tag, checksum, offset, length; the checksum at + 4 is skipped. Offsets
    // count from the start of the file even inside a collection, so they are checked against the
    // whole file.
    Record r{v.u32(at), v.u32(at + 8), v.u32(at + 12)};
    if (!v.has(r.offset, r.length)) throw FontDataError("Font table past the end of the file");
    records_.push_back(r);
  }
}

// Returns a view into the file, not a copy. The subspan needs no check because the constructor
// verified every record. With duplicate tags the first record wins, and a zero-length table counts
// as present.
std::optional<std::span<const std::uint8_t>> SfntFace::table(std::uint32_t tag) const {
  const auto b = file_->bytes();
  if (tag == 0) return b;
  for (const Record& r : records_)
    if (r.tag == tag) return b.subspan(r.offset, r.length);
  return std::nullopt;
}

// Picks one subtable by rank and asks that one alone: a character missing from it yields 0 even if
// a lower-ranked subtable has it. The choice is made anew on each call.
std::uint16_t SfntFace::glyph_of(char32_t c) const {
  const auto cmap = table(make_tag("cmap"));
  if (!cmap) return 0;
  const TableView v{*cmap};
  const std::size_t n = v.u16(2);
  std::optional<TableView> best, symbol;
  int best_rank = 0;
  for (std::size_t i = 0; i < n && v.has(4 + 8 * i, 8); ++i) {
    const std::uint16_t platform = v.u16(4 + 8 * i), encoding = v.u16(6 + 8 * i);
    const std::uint32_t off = v.u32(8 + 8 * i);
    if (!v.has(off, 4)) continue;
    // The view runs to the end of the cmap table, not to the subtable's own declared length.
    const TableView sub{cmap->subspan(off)};
    const std::uint16_t format = sub.u16(0);
    if (format != 4 && format != 12) continue;
    int rank = 0;
    // Windows full-Unicode format 12 beats Windows BMP, which beats platform 0. The Windows symbol
    // subtable gets no rank and is kept aside for faces without any of these.
    if (platform == 3 && encoding == 10 && format == 12) rank = 4;
    else if (platform == 3 && encoding == 1) rank = 3;
    else if (platform == 0) rank = 2;
    else if (platform == 3 && encoding == 0) symbol = sub;
    // The strict comparison keeps the first subtable among equals.
    if (rank > best_rank) {
      best_rank = rank;
      best = sub;
    }
  }
  auto look = [](const TableView& s, char32_t ch) {
    return s.u16(0) == 4 ? Format4Glyph(s, ch) : Format12Glyph(s, ch);
  };
  if (best) return look(*best, c);
  if (symbol) {
    const std::uint16_t g = look(*symbol, c);
    // Symbol fonts usually place their glyphs at 0xF000 plus the byte code, so a miss on 0x41 is
    // retried as 0xF041.
    return (g == 0 && c < 0x100) ? look(*symbol, 0xF000 + c) : g;
  }
  return 0;
}

// ---------------------------------------------------------------- metrics
FaceMetrics face_metrics(const SfntFace& face, int height) {
  const auto head = face.table(make_tag("head"));
  if (!head) throw FontDataError("Font has no head table");
  const TableView h{*head}, hh{face.table(make_tag("hhea")).value_or(std::span<const std::uint8_t>{})},
      os2{face.table(make_tag("OS/2")).value_or(std::span<const std::uint8_t>{})},
      post{face.table(make_tag("post")).value_or(std::span<const std::uint8_t>{})},
      hmtx{face.table(make_tag("hmtx")).value_or(std::span<const std::uint8_t>{})};
  const int upem = h.u16(18);
  if (upem < 16 || upem > 16384) throw FontDataError("Bad unitsPerEm");

  // The hhea values stand in until a long enough OS/2 table replaces them. hhea stores the descent
  // as a negative number while the Windows descent is positive, hence the sign change; the
  // typographic descent keeps its sign.
  int win_ascent = hh.i16(4), win_descent = -hh.i16(6);
  int typo_ascent = hh.i16(4), typo_descent = hh.i16(6);
  FaceMetrics m;
  // 78 bytes reach through the Windows descent at offset 76, the last field read in this block.
  if (os2.has(0, 78)) {
    win_ascent = os2.u16(74);
    win_descent = os2.u16(76);
    typo_ascent = os2.i16(68);
    typo_descent = os2.i16(70);
    m.weight = os2.u16(4) ? os2.u16(4) : 400;
    // The mask covers the italic bit (0) and the oblique bit (9) of the selection flags.
    m.italic = (os2.u16(62) & 0x0201) != 0;
  }
  if (h.u16(44) & 2) m.italic = true;
  // The sum is a divisor below, so a non-positive one is replaced by a cell of exactly one em.
  if (win_ascent + win_descent <= 0) {
    win_ascent = upem;
    win_descent = 0;
  }
  // A positive height is the whole cell and must be converted to an em. With 2048 units, ascent
  // 1854 and descent 434, height 20 gives 20 * 2048 / 2288 = 17.9, so em 18; ascent then rounds to
  // 16, descent to 4, and internal leading is 2.
  if (height < 0) m.em = -height;
  else if (height > 0) m.em = static_cast<int>(Round(static_cast<double>(height) * upem / (win_ascent + win_descent)));
  else m.em = 16;
  const double scale = static_cast<double>(m.em) / upem;
  m.ascent = static_cast<int>(Round(win_ascent * scale));
  m.descent = static_cast<int>(Round(win_descent * scale));
  m.height = m.ascent + m.descent;
  m.internal_leading = m.height - m.em;
  m.fixed_pitch = post.u32(12) != 0;
  m.otm_ascent = static_cast<int>(Round(typo_ascent * scale));
  m.otm_descent = static_cast<int>(Round(typo_descent * scale));
  // The angle is signed 16.16 fixed point: 0xFFF40000 is -12.0 degrees, or -120 tenths.
  m.italic_angle = static_cast<std::int32_t>(post.u32(4)) / 65536.0;
  m.italic_angle_tenths = static_cast<int>(Round(m.italic_angle * 10));
  m.box_left = static_cast<int>(Round(h.i16(36) * scale));
  m.box_bottom = static_cast<int>(Round(h.i16(38) * scale));
  m.box_right = static_cast<int>(Round(h.i16(40) * scale));
  m.box_top = static_cast<int>(Round(h.i16(42) * scale));

  const std::size_t metrics = hh.u16(34);
  auto advance = [&](std::uint16_t g) -> int {
    if (metrics == 0) return 0;
    // Glyphs past the last full hmtx entry share its advance. With 3 entries, glyph 10 reads entry
    // 2 at byte 8.
    const std::size_t i = std::min<std::size_t>(g, metrics - 1);
    return hmtx.u16(4 * i);
  };
  // Unmapped codes resolve to glyph 0 and so receive the advance of the missing-glyph shape.
  for (int c = 0; c < 256; ++c)
    m.ansi_advances[c] = static_cast<int>(Round(advance(face.glyph_of(Cp1252ToUnicode(c))) * scale));
  return m;
}

// Each pair is a bit number and the character set it stands for; bits without a pair are ignored.
// A value of 0x20001 has bits 0 and 17 set and yields 0 and 128.
std::vector<int> charsets_of_code_pages(std::uint32_t range1) {
  static constexpr std::pair<int, int> kBits[] = {{0, 0},    {1, 238},  {2, 204},  {3, 161},  {4, 162},  {5, 177},
                                                  {6, 178},  {7, 186},  {8, 163},  {16, 222}, {17, 128}, {18, 134},
                                                  {19, 129}, {20, 136}, {21, 130}, {29, 77},  {31, 2}};
  std::vector<int> out;
  for (const auto& [bit, charset] : kBits)
    if (range1 & (1u << bit)) out.push_back(charset);
  if (out.empty()) out.push_back(0);
  return out;
}

// Leaves file, index, data and families alone, so the caller fills those. Missing tables read as
// zeros, giving an upright face of weight 400 with character set 0.
void describe_face(const SfntFace& face, FaceInfo& info) {
  const TableView os2{face.table(make_tag("OS/2")).value_or(std::span<const std::uint8_t>{})},
      post{face.table(make_tag("post")).value_or(std::span<const std::uint8_t>{})},
      head{face.table(make_tag("head")).value_or(std::span<const std::uint8_t>{})};
  const std::uint16_t selection = os2.u16(62);
  info.weight = os2.u16(4) ? os2.u16(4) : 400;
  // The bold flag overrides a light weight value: 400 with the flag becomes 700, while 600 stays.
  // face_metrics reports the table's weight without this step, so the two can differ.
  if ((selection & 0x20) && info.weight < 600) info.weight = 700;
  info.bold = info.weight >= 600;
  info.italic = (selection & 0x0201) != 0 || (head.u16(44) & 2) != 0;
  info.fixed_pitch = post.u32(12) != 0;
  // The code-page fields exist from table version 1 on; 86 bytes reach the end of both 32-bit
  // ranges.
  info.charsets = (os2.u16(0) >= 1 && os2.has(0, 86)) ? charsets_of_code_pages(os2.u32(78)) : std::vector<int>{0};
}

// ---------------------------------------------------------------- aliases
std::vector<std::string> face_aliases(std::string_view face) {
  if (face.empty()) return {};
  std::vector<std::string> out;
  // Dropping the requested name itself spares faces_of a second search that has already failed.
  for (std::string& f : font_aliases(face))
    if (!core::ascii_iequals(f, face)) out.push_back(std::move(f));
  return out;
}

// ---------------------------------------------------------------- catalog
FontCatalog::FontCatalog(std::vector<FaceInfo> faces, bool use_aliases)
    : faces_(std::move(faces)), use_aliases_(use_aliases) {
  // One slot per face, at the same index as in faces_; open depends on this pairing.
  opened_.resize(faces_.size());
  std::vector<bool> taken(faces_.size(), false);
  std::vector<std::string> preferred;
  if (use_aliases_) {
    for (const char* n : {"宋体", "Arial", "Times New Roman", "Courier New"})
      for (std::string& f : face_aliases(n)) preferred.push_back(std::move(f));
  }
  // Families form the outer loop so that order_ follows preference first and faces_ order second.
  // The taken flags keep a face with several matching names from being listed twice.
  for (const std::string& fam : preferred)
    for (std::size_t i = 0; i < faces_.size(); ++i)
      if (!taken[i] && IEqualsAny(faces_[i], fam, nullptr)) {
        taken[i] = true;
        // These are addresses of elements in faces_, so that vector must not grow, shrink or be
        // re-sorted from here on.
        order_.push_back(&faces_[i]);
      }
  for (std::size_t i = 0; i < faces_.size(); ++i)
    if (!taken[i]) order_.push_back(&faces_[i]);
}

std::vector<const FaceInfo*> FontCatalog::faces_of(std::string_view name, std::string* family_name) const {
  std::vector<const FaceInfo*> out;
  // An empty name returns before family_name is written, leaving the caller's string as it was; a
  // failed search for a real name sets it to empty.
  if (name.empty()) return out;
  std::string spelling;
  for (const FaceInfo* f : order_) {
    std::string s;
    if (IEqualsAny(*f, name, &s)) {
      // Faces may match under different spellings; the one reported belongs to the first face
      // found.
      if (out.empty()) spelling = s;
      out.push_back(f);
    }
  }
  if (out.empty() && use_aliases_) {
    for (const std::string& target : face_aliases(name)) {
      for (const FaceInfo* f : order_) {
        std::string s;
        if (IEqualsAny(*f, target, &s)) {
          if (out.empty()) spelling = s;
          out.push_back(f);
        }
      }
      // Stops at the first target with faces, so the result does not mix several alias families.
      if (!out.empty()) break;
    }
  }
  if (family_name) *family_name = spelling;
  return out;
}

const FaceInfo* FontCatalog::select(std::string_view name, bool bold, bool italic) const {
  const FaceInfo* best = nullptr;
  int best_cost = 1 << 30;
  for (const FaceInfo* f : faces_of(name)) {
    // Costs run from 0 to 3, italic weighing more than bold. For a bold italic request, regular
    // costs 3, bold 2 and italic 1, so the italic face is taken.
    const int cost = (f->italic != italic ? 2 : 0) + (f->bold != bold ? 1 : 0);
    // On equal cost the earlier face in catalog order stays.
    if (cost < best_cost) {
      best = f;
      best_cost = cost;
    }
  }
  return best;
}

namespace {
// One mutex serves every catalog in the process.
std::mutex& OpenMutex() {
  static std::mutex m;
  return m;
}
}  // namespace

const SfntFace& FontCatalog::open(const FaceInfo& face) const {
  // The slot is derived from the address, so face must refer to an element of this catalog's
  // faces(); a copy with equal contents will not do.
  const std::size_t i = static_cast<std::size_t>(&face - faces_.data());
  if (i >= faces_.size()) throw FontDataError("Face not in catalog");
  // Held while the file is mapped and parsed, so two threads cannot fill the same slot. The
  // returned reference outlives the lock because a filled slot is not replaced. If parsing throws,
  // the slot stays empty and the next call tries again.
  std::lock_guard lock(OpenMutex());
  if (!opened_[i])
    opened_[i] = std::make_unique<SfntFace>(face.data ? face.data : map_font_file(face.file), face.index);
  return *opened_[i];
}

std::optional<std::vector<std::uint8_t>> font_data(const FontCatalog& catalog, const FaceInfo& face,
                                                   std::uint32_t tag) {
  const auto t = catalog.open(face).table(tag);
  if (!t) return std::nullopt;
  // Copies the bytes, so the result does not depend on the lifetime of the catalog or its mapping.
  return std::vector<std::uint8_t>(t->begin(), t->end());
}

const FontCatalog& FontCatalog::installed() {
  // Initialization of a local static runs once even with concurrent first callers. If fontconfig
  // yields no configuration, the catalog is simply empty.
  static const FontCatalog catalog = [] {
    std::vector<FaceInfo> faces;
    FcConfig* config = FcInitLoadConfigAndFonts();
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* os = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_FAMILYLANG, FC_FONTFORMAT, nullptr);
    FcFontSet* set = config ? FcFontList(config, pattern, os) : nullptr;
    for (int i = 0; set && i < set->nfont; ++i) {
      FcPattern* p = set->fonts[i];
      FcChar8* file = nullptr;
      FcChar8* format = nullptr;
      int index = 0;
      if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch) continue;
      if (FcPatternGetString(p, FC_FONTFORMAT, 0, &format) != FcResultMatch ||
          std::string_view(reinterpret_cast<const char*>(format)) != "TrueType")
        continue;
      FcPatternGetInteger(p, FC_INDEX, 0, &index);
      if (index & ~0xFFFF) continue;  // named instances of variable fonts
      FaceInfo info;
      info.file = reinterpret_cast<const char*>(file);
      info.index = index;
      // Names are collected in two lists so that English ones come first whatever order fontconfig
      // gives; a face without any starts with its first other name.
      std::vector<std::string> en, other;
      FcChar8* fam = nullptr;
      for (int k = 0; FcPatternGetString(p, FC_FAMILY, k, &fam) == FcResultMatch; ++k) {
        FcChar8* lang = nullptr;
        // Family names and their languages are parallel lists, so index k addresses the same name
        // in both.
        const bool english = FcPatternGetString(p, FC_FAMILYLANG, k, &lang) == FcResultMatch &&
                             std::string_view(reinterpret_cast<const char*>(lang)).starts_with("en");
        (english ? en : other).emplace_back(reinterpret_cast<const char*>(fam));
      }
      info.families = en;
      for (std::string& o : other)
        if (std::find(info.families.begin(), info.families.end(), o) == info.families.end())
          info.families.push_back(std::move(o));
      if (info.families.empty()) continue;
      try {
        // This face and its mapping are dropped at the end of the try block; open maps the file
        // again on demand. A broken font is skipped rather than ending the scan.
        SfntFace face(map_font_file(info.file), info.index);
        if (!face.has_table(make_tag("glyf"))) continue;  // only TrueType outlines
        describe_face(face, info);
      } catch (const FontDataError&) {
        continue;
      }
      faces.push_back(std::move(info));
    }
    // The strings fetched above belong to the patterns freed here; by now FaceInfo holds its own
    // copies.
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pattern);
    if (config) FcConfigDestroy(config);
    // Sorting by path and index makes the order independent of fontconfig's listing. It must come
    // before construction, which records element addresses.
    std::sort(faces.begin(), faces.end(), [](const FaceInfo& a, const FaceInfo& b) {
      return a.file != b.file ? a.file < b.file : a.index < b.index;
    });
    return FontCatalog(std::move(faces), true);
  }();
  return catalog;
}

}  // namespace platform::gdi
