/*
 * Checks the font layer against the fonts installed on the machine and against small sfnt files
 * built in memory. For installed fonts, the catalog picks a face, font_data and face_metrics read
 * it, and FreeType opens the same file and face index to supply the expected table sizes and
 * values. The built files cover what an installed font cannot offer on demand: directories that
 * point outside the file, and chosen weight and style bits. The tests on installed fonts need the
 * Song, WenQuanYi and Liberation families present; without them they fail rather than skip.
 */
#include "platform/gdi/font_data.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace platform::gdi {
namespace {

constexpr const char* kSong = "AR PL SungtiL GB";

bool HasFamily(const FaceInfo& f, std::string_view name) {
  return std::find(f.families.begin(), f.families.end(), name) != f.families.end();
}

const FaceInfo* Installed(std::string_view family, bool bold = false, bool italic = false) {
  return FontCatalog::installed().select(family, bold, italic);
}

// FreeType reads the same file independently: table sizes and advances must agree with ours.
class FreeTypeFace {
public:
  // A failed open leaves the face null. Tests must assert on get() before calling TableSize or
  // Advance, which hand the pointer to FreeType unchecked.
  FreeTypeFace(const std::string& file, int index) {
    FT_Init_FreeType(&lib_);
    if (FT_New_Face(lib_, file.c_str(), index, &face_) != 0) face_ = nullptr;
  }
  // The face goes before the library that owns it: FT_Done_FreeType destroys remaining faces, so
  // the opposite order would release a dangling pointer.
  ~FreeTypeFace() {
    if (face_) FT_Done_Face(face_);
    FT_Done_FreeType(lib_);
  }
  FT_Face get() const { return face_; }
  // With a null buffer and a length of 0, FreeType stores just the table's size in len and copies
  // nothing. -1 means the face has no such table, which differs from a table of length 0.
  long TableSize(std::uint32_t tag) const {
    FT_ULong len = 0;
    if (FT_Load_Sfnt_Table(face_, tag, 0, nullptr, &len) != 0) return -1;
    return static_cast<long>(len);
  }
  // FT_LOAD_NO_SCALE keeps the advance in font units, so callers scale it by units_per_EM
  // themselves. A character the font lacks maps to glyph 0 and gives the advance of the
  // missing-glyph shape.
  long Advance(char32_t c) const {
    const FT_UInt g = FT_Get_Char_Index(face_, c);
    if (FT_Load_Glyph(face_, g, FT_LOAD_NO_SCALE) != 0) return -1;
    return face_->glyph->metrics.horiAdvance;
  }

private:
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
};

TEST(FontCatalogTest, AliasesLocalizedNamesAndMissingFaces) {
  const FontCatalog& cat = FontCatalog::installed();
  struct Case {
    const char* asked;
    const char* family;  // expected spelling; empty: no face
  };
  // An alias or a different letter case comes back in the catalog's spelling, while the face's own
  // Chinese name comes back as asked, although both belong to the same face.
  const Case cases[] = {
      {"宋体", kSong},
      {"SimSun", kSong},
      {"NSimSun", kSong},
      {"新宋体", kSong},
      {"文鼎ＰＬ简报宋", "文鼎ＰＬ简报宋"},
      {"ar pl sungtil gb", kSong},
      {"文泉驿微米黑", "文泉驿微米黑"},
      {"Arial", "Liberation Sans"},
      {"Times New Roman", "Liberation Serif"},
      {"Courier New", "Liberation Mono"},
      {"No Such Face Anywhere", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    std::string spelling;
    const auto faces = cat.faces_of(c.asked, &spelling);
    if (*c.family == 0) {
      EXPECT_TRUE(faces.empty());
      EXPECT_EQ(cat.select(c.asked, false, false), nullptr);
      // An ASSERT failure returns from the whole test, so cases without a face must leave the loop
      // body before the ASSERT_FALSE below.
      continue;
    }
    ASSERT_FALSE(faces.empty());
    EXPECT_EQ(spelling, c.family);
  }
}

TEST(FontCatalogTest, OnlyTrueTypeOutlinesAndTheirCharsets) {
  const FontCatalog& cat = FontCatalog::installed();
  for (const FaceInfo& f : cat.faces()) {
    SCOPED_TRACE(f.file);
    EXPECT_TRUE(cat.open(f).has_table(make_tag("glyf")));
    EXPECT_FALSE(f.families.empty());
  }
  const FaceInfo* song = Installed("宋体");
  ASSERT_NE(song, nullptr);
  EXPECT_TRUE(HasFamily(*song, "文鼎ＰＬ简报宋"));
  EXPECT_EQ(song->families.front(), kSong);
  // The Song face declares the GB2312 code page only.
  EXPECT_NE(std::find(song->charsets.begin(), song->charsets.end(), 134), song->charsets.end());
  const FaceInfo* sans = Installed("Liberation Sans");
  ASSERT_NE(sans, nullptr);
  // 0 is ANSI_CHARSET and 134 is GB2312_CHARSET: the Latin face must list the first and not the
  // second.
  EXPECT_NE(std::find(sans->charsets.begin(), sans->charsets.end(), 0), sans->charsets.end());
  EXPECT_EQ(std::find(sans->charsets.begin(), sans->charsets.end(), 134), sans->charsets.end());
  // Alias targets come first in enumeration order.
  ASSERT_FALSE(cat.enumeration_order().empty());
  EXPECT_TRUE(HasFamily(*cat.enumeration_order().front(), kSong));
}

TEST(FontCatalogTest, StyleSelection) {
  struct Case {
    const char* family;
    bool bold, italic;
    bool want_bold, want_italic;
  };
  const Case cases[] = {
      {"Liberation Sans", false, false, false, false},
      {"Liberation Sans", true, false, true, false},
      {"Liberation Sans", false, true, false, true},
      {"Liberation Sans", true, true, true, true},
      {kSong, true, true, false, false},  // a face with one style serves every request
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.family) + (c.bold ? " bold" : "") + (c.italic ? " italic" : ""));
    const FaceInfo* f = Installed(c.family, c.bold, c.italic);
    ASSERT_NE(f, nullptr);
    // These are the flags of the face found, not of the request, so a caller can tell from them
    // which styles the face does not provide itself.
    EXPECT_EQ(f->bold, c.want_bold);
    EXPECT_EQ(f->italic, c.want_italic);
  }
}

TEST(FontDataTest, TablesAgreeWithFreeTypeForFilesAndCollections) {
  const FontCatalog& cat = FontCatalog::installed();
  // The order matters: the last check of this test takes entries 1 and 2 as the two members of one
  // collection.
  std::vector<const FaceInfo*> faces = {Installed(kSong), Installed("WenQuanYi Micro Hei"),
                                        Installed("WenQuanYi Micro Hei Mono"), Installed("Liberation Sans")};
  for (const FaceInfo* f : faces) {
    ASSERT_NE(f, nullptr);
    SCOPED_TRACE(f->families.front());
    FreeTypeFace ft(f->file, f->index);
    ASSERT_NE(ft.get(), nullptr);
    for (const char* tag :
         {"cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "name", "post", "cvt ", "fpgm", "prep", "OS/2"}) {
      SCOPED_TRACE(tag);
      // Packs the four characters with the first in the highest byte: "head" becomes 0x68656164.
      // Shorter names need their trailing space, as in "cvt ".
      const std::uint32_t t = (static_cast<std::uint32_t>(tag[0]) << 24) | (tag[1] << 16) | (tag[2] << 8) | tag[3];
      const auto ours = font_data(cat, *f, t);
      const long theirs = ft.TableSize(t);
      // Tables such as "fpgm" are optional, so absence is a valid answer as long as both readers
      // agree on it.
      if (theirs < 0) {
        EXPECT_FALSE(ours.has_value());
      } else {
        ASSERT_TRUE(ours.has_value());
        EXPECT_EQ(static_cast<long>(ours->size()), theirs);
      }
    }
    // Tag 0 is the whole file.
    const auto whole = font_data(cat, *f, 0);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->size(), map_font_file(f->file)->bytes().size());
  }
  // The two members of the collection have tables of their own.
  EXPECT_NE(font_data(cat, *faces[1], make_tag("name")), font_data(cat, *faces[2], make_tag("name")));
}

TEST(FontDataTest, MetricsAtTheReferenceContextComeFromTheFontTables) {
  const FontCatalog& cat = FontCatalog::installed();
  for (const char* family : {kSong, "WenQuanYi Micro Hei", "Liberation Sans", "Liberation Serif"}) {
    SCOPED_TRACE(family);
    const FaceInfo* f = Installed(family);
    ASSERT_NE(f, nullptr);
    FreeTypeFace ft(f->file, f->index);
    ASSERT_NE(ft.get(), nullptr);
    // A negative height asks for the em size rather than the cell height, so every metric comes
    // out in thousandths of the em: 1024 units of a 2048-unit em give 500.
    const FaceMetrics m = face_metrics(cat.open(*f), -1000);
    // A double keeps the quotients fractional for lround. Integer division would cut 1366 * 1000 /
    // 2048 = 666.99 to 666 instead of rounding to 667.
    const double upem = ft.get()->units_per_EM;
    EXPECT_EQ(m.em, 1000);
    const auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft.get(), FT_SFNT_OS2));
    ASSERT_NE(os2, nullptr);
    EXPECT_EQ(m.ascent, std::lround(os2->usWinAscent * 1000 / upem));
    EXPECT_EQ(m.descent, std::lround(os2->usWinDescent * 1000 / upem));
    EXPECT_EQ(m.otm_ascent, std::lround(os2->sTypoAscender * 1000 / upem));
    EXPECT_EQ(m.box_top, std::lround(ft.get()->bbox.yMax * 1000 / upem));
    EXPECT_FALSE(m.fixed_pitch);
    // The table is indexed by Windows-1252 code, which equals the Unicode value for ASCII, so c
    // serves both as index and as character. At 0x80 the two part ways.
    for (char32_t c : {U' ', U'0', U'A', U'g', U'~'})
      EXPECT_EQ(m.ansi_advances[c], std::lround(ft.Advance(c) * 1000 / upem)) << static_cast<int>(c);
    // Code 0x80 is the euro sign of Windows-1252.
    EXPECT_EQ(m.ansi_advances[0x80], std::lround(ft.Advance(0x20AC) * 1000 / upem));
  }
  // Liberation Sans keeps the widths of the classic sans metrics.
  const FaceMetrics sans = face_metrics(cat.open(*Installed("Arial")), -1000);
  // Fixed numbers, independent of FreeType: they also show that "Arial" resolves to a face with
  // the expected widths.
  EXPECT_EQ(sans.ansi_advances['A'], 667);
  EXPECT_EQ(sans.ansi_advances[' '], 278);
  // A positive height is the cell height: ascent plus descent.
  const FaceMetrics cell = face_metrics(cat.open(*Installed("Arial")), 100);
  EXPECT_NEAR(cell.height, 100, 1);
  const FaceMetrics italic = face_metrics(cat.open(*Installed("Liberation Sans", false, true)), -1000);
  // Font angles count counter-clockwise from the vertical, so a slant to the right is negative;
  // -12 degrees would be -120 in tenths.
  EXPECT_LT(italic.italic_angle, 0);
  EXPECT_EQ(italic.italic_angle_tenths, std::lround(italic.italic_angle * 10));
}

TEST(FontDataTest, CodePageRangesGiveCharsets) {
  // The argument is the first code page word of the OS/2 table. With no bit set the face still
  // gets charset 0, so the list is not empty.
  EXPECT_EQ(charsets_of_code_pages(0), std::vector<int>{0});
  EXPECT_EQ(charsets_of_code_pages(1u << 18), std::vector<int>{134});
  // The result follows the bit order, not the numeric order of the charsets: bit 2 is Cyrillic
  // (204) and bit 20 traditional Chinese (136).
  EXPECT_EQ(charsets_of_code_pages((1u << 0) | (1u << 2) | (1u << 20)), (std::vector<int>{0, 204, 136}));
}

// Builds a 12-byte header, one 16-byte entry per table and 8 zero bytes of data; each entry is a
// "head" with the same offset and length. One table makes 12 + 16 + 8 = 36 bytes, so offset 28
// with length 8 ends exactly at the end of the file.
std::vector<std::uint8_t> Sfnt(std::uint32_t first_word, int tables, std::uint32_t table_offset,
                               std::uint32_t table_length) {
  std::vector<std::uint8_t> b(12 + 16 * static_cast<std::size_t>(tables) + 8, 0);
  // The low half of first_word is not written, which is enough for 0x00010000. The table count
  // likewise fills just its low byte, so it must stay below 256.
  b[0] = static_cast<std::uint8_t>(first_word >> 24);
  b[1] = static_cast<std::uint8_t>(first_word >> 16);
  b[5] = static_cast<std::uint8_t>(tables);
  for (int i = 0; i < tables; ++i) {
    std::uint8_t* r = b.data() + 12 + 16 * i;
    r[0] = 'h';
    r[1] = 'e';
    r[2] = 'a';
    r[3] = 'd';
    for (int k = 0; k < 4; ++k) {
      r[8 + k] = static_cast<std::uint8_t>(table_offset >> (24 - 8 * k));
      r[12 + k] = static_cast<std::uint8_t>(table_length >> (24 - 8 * k));
    }
  }
  return b;
}

std::vector<std::uint8_t> Truncated(std::vector<std::uint8_t> b, std::size_t size) {
  b.resize(size);
  return b;
}

TEST(FontDataTest, BrokenFilesAreRefused) {
  const std::uint32_t kTrue = 0x00010000;
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    int index;
    bool ok;
  };
  // Each refused case breaks one bound. Length 9 at offset 28 ends at 37 in a 36-byte file.
  // 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits, which a check on the wrapped sum would accept.
  // Forty entries need 652 bytes, and the file is cut to 636, one entry short.
  const std::vector<Case> cases = {
      {"valid", Sfnt(kTrue, 1, 28, 8), 0, true},
      {"too short", {0, 1, 0, 0}, 0, false},
      {"table past end", Sfnt(kTrue, 1, 28, 9), 0, false},
      {"offset overflow", Sfnt(kTrue, 1, 0xFFFFFFF0u, 0x20), 0, false},
      {"directory past end", Truncated(Sfnt(kTrue, 40, 0, 0), 12 + 16 * 39), 0, false},
      {"face index of a plain file", Sfnt(kTrue, 1, 28, 8), 1, false},
      {"collection without faces", {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 0}, 0, false},
      {"collection offset past end", {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1, 0xFF, 0, 0, 0}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.ok) {
      // An 8-byte head passes construction, because its directory entry is within bounds. Its
      // length matters first when face_metrics wants unitsPerEm at bytes 18 and 19.
      SfntFace face(font_bytes(c.bytes), c.index);
      EXPECT_TRUE(face.has_table(make_tag("head")));
      EXPECT_EQ(face.glyph_of(U'A'), 0);                       // no cmap
      EXPECT_THROW(face_metrics(face, -1000), FontDataError);  // head too short for unitsPerEm
    } else {
      EXPECT_THROW(SfntFace(font_bytes(c.bytes), c.index), FontDataError);
    }
  }
}

// A font file of the given tables (tags in ascending order), each at a four-byte bound.
std::vector<std::uint8_t> SfntOf(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& tables) {
  // The directory is sized up front, so table data can simply be appended. For a 96-byte OS/2 and
  // a 54-byte head it ends at 12 + 32 = 44: OS/2 lies at 44, head at 140, and the file is padded
  // from 194 to 196.
  std::vector<std::uint8_t> b(12 + 16 * tables.size(), 0);
  b[1] = 1;
  b[5] = static_cast<std::uint8_t>(tables.size());
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const auto& [tag, data] = tables[i];
    // This pointer is valid only until the insert below may reallocate the vector, so the entry
    // has to be complete before its data is appended.
    std::uint8_t* r = b.data() + 12 + 16 * i;
    std::copy(tag.begin(), tag.end(), r);
    // The current size is the offset where this table's data will start. The length is the one
    // without padding. The entry's checksum, bytes 4 to 7, stays zero, so these files load only in
    // a reader that does not insist on it.
    const std::uint32_t fields[] = {static_cast<std::uint32_t>(b.size()), static_cast<std::uint32_t>(data.size())};
    for (int f = 0; f < 2; ++f)
      for (int k = 0; k < 4; ++k) r[8 + 4 * f + k] = static_cast<std::uint8_t>(fields[f] >> (24 - 8 * k));
    b.insert(b.end(), data.begin(), data.end());
    b.resize((b.size() + 3) & ~std::size_t{3}, 0);
  }
  return b;
}

// Stores big-endian, as sfnt tables do; at + 1 must lie inside the table.
void PutU16(std::vector<std::uint8_t>& table, std::size_t at, std::uint16_t v) {
  table[at] = static_cast<std::uint8_t>(v >> 8);
  table[at + 1] = static_cast<std::uint8_t>(v);
}

TEST(FontDataTest, WeightAndStyleComeFromTheOs2AndHeadTables) {
  // A face is bold from weight 600 on or with selection bit 0x20. That bit lifts a weight of 500
  // to 700 but leaves 600 as it is. Italic comes from any of selection bit 0x01, selection bit
  // 0x200 or mac_style bit 2.
  struct Case {
    std::uint16_t weight, selection, mac_style;
    int want_weight;
    bool bold, italic;
  } cases[] = {
      {0, 0, 0, 400, false, false},                                         // no weight given
      {599, 0, 0, 599, false, false},    {600, 0, 0, 600, true, false},     // semibold is bold
      {500, 0x20, 0, 700, true, false},                                     // the bold bit on a lighter weight
      {600, 0x20, 0, 600, true, false},  {400, 0x01, 0, 400, false, true},  // italic bit
      {400, 0x200, 0, 400, false, true},                                    // oblique bit
      {400, 0, 2, 400, false, true},                                        // head's italic style
      {400, 0, 1, 400, false, false},                                       // head's bold style alone changes nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.weight << " " << c.selection << " " << c.mac_style);
    std::vector<std::uint8_t> os2(96, 0), head(54, 0);
    // Byte 4 of OS/2 holds the weight class and byte 62 the selection flags; byte 44 of head holds
    // the Mac style. All other fields stay zero, so just these three can influence the result.
    PutU16(os2, 4, c.weight);
    PutU16(os2, 62, c.selection);
    PutU16(head, 44, c.mac_style);
    // "OS/2" goes before "head" because tags must ascend by byte value, and capitals sort before
    // small letters.
    SfntFace face(font_bytes(SfntOf({{"OS/2", os2}, {"head", head}})), 0);
    FaceInfo info;
    describe_face(face, info);
    EXPECT_EQ(info.weight, c.want_weight);
    EXPECT_EQ(info.bold, c.bold);
    EXPECT_EQ(info.italic, c.italic);
  }
}

}  // namespace
}  // namespace platform::gdi
