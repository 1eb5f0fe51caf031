/*
 * Turns a logical font into a shared font instance, and characters into 8-bit coverage images.
 * resolve_font clamps the height, looks in a process-wide cache and otherwise builds either the
 * table-drawn test font or an outline font, falling back to the test font when no outline face
 * opens. Outline fonts map the face name through the alias table, ask fontconfig for a file and
 * open it with FreeType. Glyphs are rendered on first request and kept by the instance. Locks nest
 * in one order: the resolver's, the instance's glyph lock, its render lock, then the FreeType
 * library's; taking them in another order risks deadlock.
 */
#include "platform/gdi/font_engine.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>

#include "core/unicode.h"

namespace platform::gdi {

// One entry for each character from 0x20 to 0x7E, indexed by c - 0x20, with ten rows from top to
// bottom; bit 5 of a row is the leftmost of six columns.
extern const std::uint8_t kTestFontGlyphs[95][10];

// The reference stays valid after the lock is released, because slots are never replaced or erased
// while the instance lives. render runs with mutex_ held, so an override must not call glyph or
// advance on its own instance: the mutex is not recursive.
const GlyphImage& FontInstance::glyph(char32_t c) const {
  std::lock_guard lock(mutex_);
  auto& slot = cache_[c];
  // An empty slot means not rendered yet. An image without pixels still fills the slot, so a
  // failed rendering is not tried again.
  if (!slot) slot = std::make_unique<GlyphImage>(render(c));
  return *slot;
}

// Both ends of each range are included. For example 0xFF21 is wide, while 0xFF71 falls between the
// two 0xFFxx ranges and stays narrow.
bool is_wide_char(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// ---------------------------------------------------------------- aliases
namespace {
// Besides serving the aliases, this order decides the last-resort primary face and the
// per-character fallbacks of outline fonts, so changing it affects more than the Song names.
constexpr const char* kSongChain[] = {"AR PL SungtiL GB", "WenQuanYi Micro Hei"};
constexpr const char* kHeiChain[] = {"WenQuanYi Micro Hei", "AR PL SungtiL GB"};

struct Alias {
  const char* name;
  std::vector<std::string> families;
};
const std::vector<Alias>& alias_table() {
  static const std::vector<Alias> table = {
      {"宋体", {kSongChain[0], kSongChain[1]}},
      {"SimSun", {kSongChain[0], kSongChain[1]}},
      {"新宋体", {kSongChain[0], kSongChain[1]}},
      {"NSimSun", {kSongChain[0], kSongChain[1]}},
      {"楷体", {kSongChain[0], kSongChain[1]}},
      {"KaiTi", {kSongChain[0], kSongChain[1]}},
      {"黑体", {kHeiChain[0], kHeiChain[1]}},
      {"SimHei", {kHeiChain[0], kHeiChain[1]}},
      {"微软雅黑", {kHeiChain[0], kHeiChain[1]}},
      {"Microsoft YaHei", {kHeiChain[0], kHeiChain[1]}},
      {"Arial", {"Liberation Sans"}},
      {"Times New Roman", {"Liberation Serif"}},
      {"Courier New", {"Liberation Mono"}},
      // The component library's and dialogs' default faces are sans faces.
      {"Tahoma", {"Liberation Sans"}},
      {"MS Sans Serif", {"Liberation Sans"}},
      {"Microsoft Sans Serif", {"Liberation Sans"}},
      {"MS Shell Dlg", {"Liberation Sans"}},
      {"MS Shell Dlg 2", {"Liberation Sans"}},
      {"Segoe UI", {"Liberation Sans"}},
      {"Verdana", {"Liberation Sans"}},
      {"System", {kSongChain[0], kSongChain[1]}},
  };
  return table;
}
}  // namespace

// The whole name must match, ignoring ASCII case: "arial" gives Liberation Sans, but "Arial Black"
// is not in the table and comes back as its own single candidate. An empty name gets the Song
// chain.
std::vector<std::string> font_aliases(std::string_view face) {
  for (const Alias& a : alias_table())
    if (core::ascii_iequals(a.name, face)) return a.families;
  if (face.empty()) return {kSongChain[0], kSongChain[1]};
  return {std::string(face)};
}

// ---------------------------------------------------------------- the test font
namespace {
// Draws on a 10-row cell with the baseline under row 7 and enlarges it by a whole factor, so its
// metrics are plain multiples of scale_ and need no font file.
class TestFont : public FontInstance {
public:
  explicit TestFont(const LOGFONT& lf) {
    // A negative height is measured against the 8 rows above the baseline, a positive one against
    // the full 10-row cell. So -12 gives 1.5, rounded to scale 2, while 12 gives 1.2, rounded to
    // 1. Zero keeps scale 1, and max stops tiny heights from rounding to 0.
    if (lf.lfHeight < 0) scale_ = std::max(1, static_cast<int>(std::lround(-lf.lfHeight / 8.0)));
    else if (lf.lfHeight > 0) scale_ = std::max(1, static_cast<int>(std::lround(lf.lfHeight / 10.0)));
    face_ = std::string(kTestFontFace);
    tm_.tmAscent = 8 * scale_;
    tm_.tmDescent = 2 * scale_;
    tm_.tmHeight = 10 * scale_;
    tm_.tmInternalLeading = 2 * scale_;
    tm_.tmAveCharWidth = 6 * scale_;
    tm_.tmMaxCharWidth = 12 * scale_;
    tm_.tmWeight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
    tm_.tmItalic = lf.lfItalic;
    tm_.tmUnderlined = lf.lfUnderline;
    tm_.tmStruckOut = lf.lfStrikeOut;
    tm_.tmCharSet = lf.lfCharSet;
    tm_.tmPitchAndFamily = 0x30;
    underline_ = lf.lfUnderline;
    strike_ = lf.lfStrikeOut;
    underline_pos_ = scale_;
    thickness_ = scale_;
  }

protected:
  GlyphImage render(char32_t c) const override {
    // A 6x10 (or 12x10 for wide characters) cell of bits, scaled by whole pixels.
    const bool wide = is_wide_char(c);
    const int cw = wide ? 12 : 6;
    std::uint16_t rows[10] = {};
    // The upper bound excludes 0x7F, since the table's last entry, 94, belongs to 0x7E.
    if (c >= 0x20 && c < 0x7F) {
      for (int y = 0; y < 10; ++y) rows[y] = kTestFontGlyphs[c - 0x20][y];
    } else if (c == 0xA0) {
      // no-break space: empty
    } else if (wide) {
      // A hollow box over columns 1..10, rows 1..7, with a dot in the middle.
      for (int y = 1; y <= 7; ++y) rows[y] = (y == 1 || y == 7) ? 0x7FE : 0x402;
      // Bits 5 and 6 are columns 6 and 5 of the 12-column cell, because column x is read from bit
      // cw - 1 - x.
      rows[4] |= 0x060;
    } else {
      // Narrow characters without a table entry get a hollow box over columns 1 to 4: 0x1E sets
      // all four, 0x12 just the two sides.
      for (int y = 1; y <= 7; ++y) rows[y] = (y == 1 || y == 7) ? 0x1E : 0x12;
    }
    GlyphImage g;
    g.left = 0;
    g.top = 8 * scale_;
    g.width = cw * scale_;
    g.height = 10 * scale_;
    g.advance = cw * scale_;
    g.coverage.assign(static_cast<std::size_t>(g.width) * g.height, 0);
    // Each set bit becomes a scale_ x scale_ block of full coverage; at scale 2, the bit at column
    // 3, row 1 fills pixels 6..7 of rows 2..3.
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < cw; ++x)
        if (rows[y] & (1u << (cw - 1 - x)))
          for (int sy = 0; sy < scale_; ++sy)
            for (int sx = 0; sx < scale_; ++sx)
              g.coverage[static_cast<std::size_t>(y * scale_ + sy) * g.width + x * scale_ + sx] = 255;
    // The inner loop runs from right to left so that it reads pixels not yet changed; from left to
    // right, one set pixel would smear to the end of the row. Width and advance stay the same, so
    // bold text keeps the cell grid.
    if (tm_.tmWeight >= FW_BOLD) {
      // Bold: every set pixel also sets its right neighbour.
      for (int y = 0; y < g.height; ++y)
        for (int x = g.width - 1; x > 0; --x)
          if (g.coverage[static_cast<std::size_t>(y) * g.width + x - 1])
            g.coverage[static_cast<std::size_t>(y) * g.width + x] = 255;
    }
    return g;
  }

private:
  int scale_ = 1;
};

// ---------------------------------------------------------------- FreeType faces
class FreeTypeLibrary {
public:
  // Never destroyed: font instances cached for the whole run close their faces through it.
  static FreeTypeLibrary& instance() {
    static FreeTypeLibrary* lib = new FreeTypeLibrary();
    return *lib;
  }
  FT_Library get() const { return lib_; }
  std::mutex& mutex() { return mutex_; }

  // What fontconfig reported about the chosen file. The weight and slant are those of the file
  // itself, which lets open_face see whether bold or italic must be synthesized.
  struct Match {
    std::string file;
    int index = 0;
    std::string family;
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
  };
  // The installed face whose family is `family` (any of its localized names), or nothing.
  std::optional<Match> find(const std::string& family, bool bold, bool italic) {
    std::lock_guard lock(mutex_);
    // Bold and italic are part of the key because they can select different files: "X|b", "X|i"
    // and "X|bi" are separate entries.
    const std::string key = family + (bold ? "|b" : "|") + (italic ? "i" : "");
    if (auto it = matches_.find(key); it != matches_.end()) return it->second;
    std::optional<Match> result;
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_OUTLINE, FcTrue);
    // fontconfig expects both substitutions, in this order, before a match; they apply the
    // configured rules and then fill in the unset properties.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    FcPattern* m = FcFontMatch(nullptr, pat, &res);
    if (m) {
      // FcFontMatch answers with the nearest font even when the family is not installed, so the
      // result counts only if one of its family names equals the request. Without this check the
      // alias chains would stop at their first entry.
      bool family_ok = false;
      FcChar8* s = nullptr;
      for (int i = 0; FcPatternGetString(m, FC_FAMILY, i, &s) == FcResultMatch; ++i)
        if (core::ascii_iequals(reinterpret_cast<const char*>(s), family)) family_ok = true;
      FcChar8* file = nullptr;
      if (family_ok && FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch) {
        Match mt;
        // The string belongs to the pattern, so it is copied before FcPatternDestroy.
        mt.file = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(m, FC_INDEX, 0, &mt.index);
        FcPatternGetInteger(m, FC_WEIGHT, 0, &mt.weight);
        FcPatternGetInteger(m, FC_SLANT, 0, &mt.slant);
        // Keeps the requested name, not the file's own spelling; init reports it as the face name
        // and compares it with the fallback chain.
        mt.family = family;
        result = mt;
      }
      FcPatternDestroy(m);
    }
    FcPatternDestroy(pat);
    // Misses are stored too, so an absent family costs one fontconfig search per style.
    matches_[key] = result;
    return result;
  }

private:
  FreeTypeLibrary() {
    FcInit();
    std::atexit([] { FcFini(); });  // fontconfig's own caches, so leak checkers stay quiet
    FT_Init_FreeType(&lib_);
  }
  FT_Library lib_ = nullptr;
  // Guards matches_ and the opening and closing of faces, which change the shared library object.
  // It is not recursive.
  std::mutex mutex_;
  std::map<std::string, std::optional<Match>> matches_;
};

// The em sizes (pixels) drawn in two tones unless anti-aliasing is asked for.
constexpr double kTwoToneMinEm = 12, kTwoToneMaxEm = 15;

// One face at one pixel size, with synthetic bold and italic where the file lacks them.
struct SizedFace {
  FT_Face face = nullptr;
  bool embolden = false, oblique = false;
  SizedFace() = default;
  // A copy would close the same FT_Face twice.
  SizedFace(const SizedFace&) = delete;
  SizedFace& operator=(const SizedFace&) = delete;
  // Takes the library lock, so a SizedFace must not be destroyed by code that already holds it.
  ~SizedFace() {
    if (face) {
      std::lock_guard lock(FreeTypeLibrary::instance().mutex());
      FT_Done_Face(face);
    }
  }
};

// Gives nullptr when the file cannot be opened or has no scalable outlines. The lock is confined
// to the inner block so that it is free again when an early return destroys f, whose destructor
// takes it.
std::unique_ptr<SizedFace> open_face(const FreeTypeLibrary::Match& m, double em_pixels, bool bold, bool italic) {
  auto& lib = FreeTypeLibrary::instance();
  auto f = std::make_unique<SizedFace>();
  {
    std::lock_guard lock(lib.mutex());
    if (FT_New_Face(lib.get(), m.file.c_str(), m.index, &f->face) != 0) {
      f->face = nullptr;
      return nullptr;
    }
  }
  if (!FT_IS_SCALABLE(f->face)) return nullptr;
  // Sizes are in 1/64 units, and at 72 dpi a point equals a pixel: an em of 13.5 is passed as 864.
  // The zero width means the same as the height.
  FT_Set_Char_Size(f->face, 0, static_cast<FT_F26Dot6>(std::lround(em_pixels * 64)), 72, 72);
  f->embolden = bold && m.weight < FC_WEIGHT_DEMIBOLD;
  f->oblique = italic && m.slant == FC_SLANT_ROMAN;
  if (f->oblique) {
    // 0x366A / 0x10000 is about 0.21, so a point 100 units above the baseline moves about 21 to
    // the right. FreeType applies the transform whenever a glyph is loaded from this face.
    FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};  // about 12 degrees
    FT_Set_Transform(f->face, &shear, nullptr);
  }
  return f;
}

// A primary face supplies the metrics, and further faces are opened only when a character is
// missing from those before. create returns nullptr when no usable face is found, which
// resolve_font answers with the test font.
class OutlineFont : public FontInstance {
public:
  static std::shared_ptr<OutlineFont> create(const LOGFONT& lf) {
    const bool bold = lf.lfWeight >= FW_SEMIBOLD, italic = lf.lfItalic != 0;
    auto& lib = FreeTypeLibrary::instance();
    std::optional<FreeTypeLibrary::Match> primary;
    // The first installed alias wins. If there is none, the Song chain is tried, then DejaVu Sans.
    for (const std::string& fam : font_aliases(lf.lfFaceName))
      if ((primary = lib.find(fam, bold, italic))) break;
    if (!primary)
      for (const char* fam : kSongChain)
        if ((primary = lib.find(fam, bold, italic))) break;
    if (!primary) primary = lib.find("DejaVu Sans", bold, italic);
    if (!primary) return nullptr;
    auto font = std::shared_ptr<OutlineFont>(new OutlineFont());
    if (!font->init(lf, *primary, bold, italic)) return nullptr;
    return font;
  }

protected:
  GlyphImage render(char32_t c) const override {
    // FreeType keeps the loaded glyph in a slot inside the face, and the next load overwrites it;
    // the lock also covers the growth of faces_ in fallback.
    std::lock_guard lock(render_mutex_);
    SizedFace* use = faces_.front().get();
    FT_UInt index = FT_Get_Char_Index(use->face, c);
    // Characters missing from the face come from the fallback faces (Chinese first).
    for (std::size_t k = 1; index == 0 && k < 8; ++k) {
      SizedFace* f = fallback(k);
      if (!f) break;
      const FT_UInt i = FT_Get_Char_Index(f->face, c);
      if (i) {
        use = f;
        index = i;
      }
    }
    if (index == 0) use = faces_.front().get();
    GlyphImage g;
    // Embedded bitmaps are skipped so that every glyph comes from its outline. The load target
    // matches the render mode below, because hinting differs between two-tone and grey output.
    const FT_Int32 load = FT_LOAD_NO_BITMAP | (mono_ ? FT_LOAD_FORCE_AUTOHINT | FT_LOAD_TARGET_MONO
                                                     : FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL);
    if (FT_Load_Glyph(use->face, index, load) != 0) return g;
    FT_GlyphSlot slot = use->face->glyph;
    if (use->embolden && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_GlyphSlot_Embolden(slot);
    // Rounds 1/64 pixels to the nearest whole one: 416 (6.5 pixels) gives 448 >> 6 = 7. Read after
    // emboldening, which can widen the advance.
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    // On failure the image has no pixels but keeps its advance, so the following text stays in
    // place.
    if (FT_Render_Glyph(slot, mono_ ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) return g;
    const FT_Bitmap& bm = slot->bitmap;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(bm.width);
    g.height = static_cast<int>(bm.rows);
    g.coverage.assign(static_cast<std::size_t>(g.width) * g.height, 0);
    for (int y = 0; y < g.height; ++y) {
      // Rows are pitch bytes apart, which need not equal the width; in two-tone bitmaps eight
      // pixels share a byte.
      const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
      for (int x = 0; x < g.width; ++x) {
        std::uint8_t v;
        // The leftmost pixel is the highest bit: x = 10 reads byte 1 with mask 0x20.
        if (bm.pixel_mode == FT_PIXEL_MODE_MONO) v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        else v = row[x];
        g.coverage[static_cast<std::size_t>(y) * g.width + x] = v;
      }
    }
    return g;
  }

private:
  OutlineFont() = default;

  bool init(const LOGFONT& lf, const FreeTypeLibrary::Match& m, bool bold, bool italic) {
    bold_ = bold;
    italic_ = italic;
    // Open once at a nominal size to read the vertical metrics of the font's own tables.
    auto probe = open_face(m, 100, false, false);
    if (!probe) return false;
    FT_Face f = probe->face;
    const double upem = f->units_per_EM ? f->units_per_EM : 1000;
    // FreeType gives the descender as a negative number below the baseline; here both extents are
    // positive. The OS/2 Windows values replace them when present and not both zero.
    double asc = f->ascender, desc = -f->descender, gap = 0;
    double avg = 0;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2))) {
      if (os2->usWinAscent + os2->usWinDescent > 0) {
        asc = os2->usWinAscent;
        desc = os2->usWinDescent;
      }
      avg = os2->xAvgCharWidth;
    }
    // Only the part of the line gap not already covered by the taller Windows extents counts: a
    // gap of 200 with extents of 1200 against 1100 leaves 100.
    if (auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(f, FT_SFNT_HHEA)))
      gap = std::max(0.0, hhea->Line_Gap - ((asc + desc) - (hhea->Ascender - hhea->Descender)));
    // Negative heights give the em size, positive ones the cell (ascent + descent); 0 the default.
    LONG h = lf.lfHeight == 0 ? -12 : lf.lfHeight;
    // With ascent 900, descent 300 and 1000 units per em, a cell height of 18 gives an em of 18 *
    // 1000 / 1200 = 15, while a height of -18 gives 18.
    double em = h < 0 ? -h : h * upem / (asc + desc);
    em_ = em;
    // Text of a window's usual sizes is drawn in two tones, fitted to the pixel grid by the
    // automatic hinter, as Chinese desktop faces are at these sizes: grey anti-aliasing smears the
    // thin serif strokes of a Song face over two pixels, and the face's own hints bend its digits
    // out of shape (an 8 loses its waist, a 3 closes into an 8).
    mono_ = lf.lfQuality == NONANTIALIASED_QUALITY ||
            (lf.lfQuality != ANTIALIASED_QUALITY && em >= kTwoToneMinEm && em <= kTwoToneMaxEm);
    const double scale = em / upem;
    tm_.tmAscent = static_cast<LONG>(std::lround(asc * scale));
    tm_.tmDescent = static_cast<LONG>(std::lround(desc * scale));
    // Makes the cell exactly as tall as asked. Rounded separately, 13.5 and 4.5 would become 14
    // and 5, or 19 for a height of 18; the descent is set to 4 instead.
    if (h > 0) tm_.tmDescent = h - tm_.tmAscent;
    tm_.tmHeight = tm_.tmAscent + tm_.tmDescent;
    tm_.tmInternalLeading = std::max<LONG>(0, tm_.tmHeight - static_cast<LONG>(std::lround(em)));
    tm_.tmExternalLeading = static_cast<LONG>(std::lround(gap * scale));
    tm_.tmWeight = bold ? FW_BOLD : FW_NORMAL;
    if (lf.lfWeight) tm_.tmWeight = lf.lfWeight;
    tm_.tmItalic = lf.lfItalic;
    tm_.tmUnderlined = lf.lfUnderline;
    tm_.tmStruckOut = lf.lfStrikeOut;
    tm_.tmCharSet = lf.lfCharSet == DEFAULT_CHARSET ? GB2312_CHARSET : lf.lfCharSet;
    // The low bit is set for proportional faces and clear for fixed-width ones, as Windows defines
    // it.
    tm_.tmPitchAndFamily = FT_IS_FIXED_WIDTH(f) ? 0x00 : 0x01;
    tm_.tmMaxCharWidth = static_cast<LONG>(std::lround((f->bbox.xMax - f->bbox.xMin) * scale));
    underline_ = lf.lfUnderline;
    strike_ = lf.lfStrikeOut;
    // The font's value is negative below the baseline, so it is negated into rows below; the
    // minimum of 1 keeps the line off the baseline at small sizes.
    underline_pos_ = std::max(1, static_cast<int>(std::lround(-f->underline_position * scale)));
    thickness_ = std::max(1, static_cast<int>(std::lround(f->underline_thickness * scale)));
    face_ = m.family;
    // Closes the face that f points to, so everything read from f must come before this line.
    probe.reset();
    auto face = open_face(m, em, bold, italic);
    if (!face) return false;
    faces_.push_back(std::move(face));
    // advance('x') renders through glyph, so mono_ and the primary face must already be set. The
    // fallback list is still empty here, which limits that call to the primary face.
    tm_.tmAveCharWidth = avg > 0 ? static_cast<LONG>(std::lround(avg * scale)) : advance('x');
    fallback_families_.clear();
    for (const char* fam : kSongChain)
      if (fam != m.family) fallback_families_.push_back(fam);
    fallback_families_.push_back("DejaVu Sans");
    return true;
  }

  // faces_[0] is the primary and faces_[n] comes from fallback_families_[n - 1]. A family that
  // cannot be opened is erased to keep that pairing: if the first of two fails, the second moves
  // up and becomes faces_[1]. Returns nullptr once the families run out. The caller holds
  // render_mutex_.
  SizedFace* fallback(std::size_t k) const {
    while (faces_.size() <= k) {
      const std::size_t next = faces_.size() - 1;
      if (next >= fallback_families_.size()) return nullptr;
      auto m = FreeTypeLibrary::instance().find(fallback_families_[next], bold_, italic_);
      std::unique_ptr<SizedFace> f;
      if (m) f = open_face(*m, em_, bold_, italic_);
      if (!f) {
        fallback_families_.erase(fallback_families_.begin() + static_cast<std::ptrdiff_t>(next));
        continue;
      }
      faces_.push_back(std::move(f));
    }
    return faces_[k].get();
  }

  double em_ = 12;
  bool bold_ = false, italic_ = false, mono_ = false;
  mutable std::recursive_mutex render_mutex_;
  // Mutable because the const render adds fallback faces on demand. Growth moves only the owning
  // pointers, so a SizedFace* already handed out stays valid.
  mutable std::vector<std::unique_ptr<SizedFace>> faces_;
  mutable std::vector<std::string> fallback_families_;
};

// The bars keep neighbouring numbers apart: height 1 with weight 20 and height 12 with weight 0
// give different keys. The face name is used as spelled, so "Arial" and "arial" get separate
// instances.
std::string font_key(const LOGFONT& lf) {
  return lf.lfFaceName + "|" + std::to_string(lf.lfHeight) + "|" + std::to_string(lf.lfWeight) + "|" +
         std::to_string(lf.lfItalic) + std::to_string(lf.lfUnderline) + std::to_string(lf.lfStrikeOut) + "|" +
         std::to_string(lf.lfQuality);
}

}  // namespace

std::shared_ptr<const FontInstance> resolve_font(const LOGFONT& asked) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const FontInstance>> cache;
  // Heights beyond what any screen shows (a metafile can ask for anything) are held to a size
  // whose glyphs still fit in memory.
  constexpr LONG kMaxHeight = 2048;
  LOGFONT lf = asked;
  // Clamped before the key is made, so heights of -5000 and -2048 share one instance.
  lf.lfHeight = std::clamp<LONG>(lf.lfHeight, -kMaxHeight, kMaxHeight);
  const std::string key = font_key(lf);
  // Held while the font is built, so two threads asking for the same font cannot create it twice;
  // requests for other fonts wait meanwhile.
  std::lock_guard lock(mutex);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  std::shared_ptr<const FontInstance> inst;
  if (lf.lfFaceName == kTestFontFace) inst = std::make_shared<TestFont>(lf);
  else inst = OutlineFont::create(lf);
  if (!inst) {
    // No outline face at all on this machine: the test font keeps text measurable.
    LOGFONT copy = lf;
    copy.lfFaceName = std::string(kTestFontFace);
    inst = std::make_shared<TestFont>(copy);
  }
  // A test font standing in for a missing face is stored under the requested key as well, so later
  // requests do not repeat the failed search.
  cache.emplace(key, inst);
  return inst;
}

}  // namespace platform::gdi
