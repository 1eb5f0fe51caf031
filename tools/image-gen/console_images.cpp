/*
 * Turns two tables of letter pictures into bitmaps: the console's own images, and the media
 * player's glyphs, whose shapes are each drawn in three looks. Letters become pixels through one
 * shared palette, and a mistake in a table (an unknown letter, a ragged row) ends in
 * std::logic_error instead of a damaged picture. The functions keep no state between calls and
 * return fresh data, so they can be called in any order and give the same result again. The BMP
 * functions return the file's bytes in memory and leave the writing to the caller.
 */
#include "tools/image-gen/console_images.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "platform/gdi/bmp_file.h"

namespace image_gen {
namespace {

namespace gdi = platform::gdi;

// One palette entry. Letters are case-sensitive: 'K' is 0x202020 and 'k' is 0x606060, so a slip of
// the shift key changes the colour without an error wherever both cases exist. The '.' entry has
// to stay equal to kTransparentPixel, because draw and contact_sheet compare pixels with that
// constant; if the two differed, draw would refuse the pictures for their bottom-left corner.
struct Colour {
  char letter;
  gdi::Pixel pixel;
};
// '.' is the transparent colour; the others make a small palette of outlines, fills and accents.
const Colour kPalette[] = {
    {'.', 0xFF00FF}, {'K', 0x202020}, {'k', 0x606060}, {'S', 0xC0C0C0}, {'s', 0x808080}, {'W', 0xFFFFFF},
    {'w', 0xE8E8E8}, {'B', 0x286EC8}, {'b', 0x143C8C}, {'L', 0x8CBEF0}, {'G', 0x28A03C}, {'g', 0x146428},
    {'R', 0xD22828}, {'r', 0x8C1414}, {'Y', 0xFAC83C}, {'y', 0xBE8C1E}, {'O', 0xF08C1E}, {'P', 0x783CAA},
};

// One picture, with no size stored: the number of rows is its height and the length of the first
// row its width. The views point into string literals, which live as long as the program, so
// nothing has to own the text.
struct Art {
  // Becomes the name of the ConsoleImage, from which main.cpp makes the file name. Two entries
  // with the same name would go to the same file, the later one replacing the earlier.
  const char* name;
  std::vector<std::string_view> rows;
};

// One letter a pixel, top row first.
// clang-format off
const Art kArt[] = {
    {"settings",
     {
      "................",
      "......kkkk......",
      "..kk..kSSk..kk..",
      ".kSSk.kSSk.kSSk.",
      ".kSSSkkSSkkSSSk.",
      "..kSSSSSSSSSSk..",
      "...kSSSkkSSSk...",
      "kkkkSSk..kSSkkkk",
      "kSSSSSk..kSSSSSk",
      "kkkkSSSkkSSSkkkk",
      "...kSSSSSSSSk...",
      "..kSSSSSSSSSSk..",
      ".kSSSkkSSkkSSSk.",
      ".kSSk.kSSk.kSSk.",
      "..kk..kkkk..kk..",
      "................"
     }},
    {"history",
     {
      "................",
      ".kkkkkkkkkk.....",
      ".kWWWWWWWWk.....",
      ".kWkkkkkkWk.....",
      ".kWWWWWWWWk.....",
      ".kWkkkkkWkkkk...",
      ".kWWWWWWkWWWWk..",
      ".kWkkkkkWWWkWWk.",
      ".kWWWWWkWWWWkWWk",
      ".kWkkkkkWWWWkWWk",
      ".kWWWWWkWWWWkkWk",
      ".kWkkkkkWWWWWWWk",
      ".kWWWWWWkWWWWWk.",
      ".kkkkkkkkkWWWk..",
      "..........kkk...",
      "................"
     }},
    {"alarm",
     {
      "................",
      ".......kk.......",
      "......kYYk......",
      ".....kYYYYk.....",
      "....kYYYYYYk....",
      "....kYYYYYYk....",
      "....kYYYYYYk....",
      "....kYYYYYYk....",
      "...kYYYYYYYYk...",
      "...kYYYYYYYYk...",
      "..kYYYYYYYYYYk..",
      "..kkkkkkkkkkkk..",
      "......kyyk......",
      ".......kk.......",
      "................",
      "................"
     }},
    {"alarm_off",
     {
      "................",
      ".......kk.....RR",
      "......kSSk...RR.",
      ".....kSSSSk.RR..",
      "....kSSSSSSRR...",
      "....kSSSSSRR....",
      "....kSSSSRRk....",
      "....kSSSRRSk....",
      "...kSSSRRSSSk...",
      "...kSSRRSSSSk...",
      "..kSSRRSSSSSSk..",
      "..kkRRkkkkkkkk..",
      "...RR.kssk......",
      "..RR...kk.......",
      ".RR.............",
      "................"
     }},
    {"card",
     {
      "................",
      "...bbbbbbbbb....",
      "...bBBBBBBBBb...",
      "...bBYBYBYBBBb..",
      "...bBYBYBYBBBBb.",
      "...bBBBBBBBBBBb.",
      "...bBBBBBBBBBBb.",
      "...bBWWWWWWWWBb.",
      "...bBWkkkkkWWBb.",
      "...bBWWWWWWWWBb.",
      "...bBWkkkkWWWBb.",
      "...bBWWWWWWWWBb.",
      "...bBBBBBBBBBBb.",
      "...bbbbbbbbbbbb.",
      "................",
      "................"
     }},
    {"read",
     {
      "................",
      "......gggg......",
      "......gGGg......",
      "......gGGg......",
      "......gGGg......",
      "......gGGg......",
      "...gggGGGGggg...",
      "....gGGGGGGg....",
      ".....gGGGGg.....",
      "......gGGg......",
      ".kk....gg....kk.",
      ".kSk........kSk.",
      ".kSSkkkkkkkkSSk.",
      ".kSSSSSSSSSSSSk.",
      ".kkkkkkkkkkkkkk.",
      "................"
     }},
    {"save",
     {
      "................",
      ".bbbbbbbbbbbbbb.",
      ".bBBWWWWWWWWBBb.",
      ".bBBWWWWWWWWBBb.",
      ".bBBWWWWWWWWBBb.",
      ".bBBWWWWWWWWBBb.",
      ".bBBBBBBBBBBBBb.",
      ".bBBBBBBBBBBBBb.",
      ".bBBSSSSSSSSBBb.",
      ".bBBSSSSSbbSBBb.",
      ".bBBSSSSSbbSBBb.",
      ".bBBSSSSSbbSBBb.",
      ".bBBSSSSSSSSBBb.",
      ".bbbbbbbbbbbbbb.",
      "................",
      "................"
     }},
    {"clock",
     {
      "................",
      ".....kkkkkk.....",
      "...kkWWWWWWkk...",
      "..kWWWWkWWWWWk..",
      "..kWWWWkWWWWWk..",
      ".kWWWWWkWWWWWWk.",
      ".kWWWWWkWWWWWWk.",
      ".kWWWWWkkkkkWWk.",
      ".kWWWWWWWWWWWWk.",
      ".kWWWWWWWWWWWWk.",
      "..kWWWWWWWWWWk..",
      "..kWWWWWWWWWWk..",
      "...kkWWWWWWkk...",
      ".....kkkkkk.....",
      "................",
      "................"
     }},
    {"search",
     {
      "................",
      "....kkkkk.......",
      "...kLLLLLk......",
      "..kLWWLLLLk.....",
      "..kLWLLLLLk.....",
      "..kLLLLLLLk.....",
      "..kLLLLLLLk.....",
      "..kLLLLLLLk.....",
      "...kLLLLLk......",
      "....kkkkkyy.....",
      ".........yyy....",
      "..........yyy...",
      "...........yyy..",
      "............yy..",
      "................",
      "................"
     }},
    {"reset",
     {
      "................",
      ".....bbbbbb.....",
      "....bBBBBBBb....",
      "...bBb....bBb.b.",
      "..bBb......bBbB.",
      "..bBb.......bBB.",
      "..bBb.....bBBBB.",
      "..bBb......bbbb.",
      "..bBb...........",
      "..bBb.......b...",
      "...bBb.....bBb..",
      "....bBb...bBb...",
      ".....bBBBBBb....",
      "......bbbbb.....",
      "................",
      "................"
     }},
    {"clear",
     {
      "................",
      "..........kkk...",
      ".........kRRRk..",
      "........kRRRRRk.",
      ".......kRRRRRRk.",
      "......kRRRRRRk..",
      ".....kWRRRRRk...",
      "....kWWWRRRk....",
      "...kWWWWWRk.....",
      "..kWWWWWWk......",
      "..kWWWWWk.......",
      "...kWWWk........",
      "....kkk..kkkkkk.",
      "................",
      "................",
      "................"
     }},
    {"connect",
     {
      "................",
      "................",
      "................",
      "................",
      "...kkkk...kkkk..",
      "...kSSk...kSSk..",
      "...kSSkkkkkSSk..",
      "GGGkSSk...kSSkGG",
      "GGGkSSk...kSSkGG",
      "...kSSkkkkkSSk..",
      "...kSSk...kSSk..",
      "...kkkk...kkkk..",
      "................",
      "................",
      "................",
      "................"
     }},
    {"disconnect",
     {
      "................",
      "................",
      "................",
      "................",
      "..kkkk....kkkk..",
      "..kSSk....kSSk..",
      "..kSSkkk..kSSk..",
      "GGkSSk....kSSkRR",
      "GGkSSk....kSSkRR",
      "..kSSkkk..kSSk..",
      "..kSSk....kSSk..",
      "..kkkk....kkkk..",
      "................",
      "......R..R......",
      ".......RR.......",
      "......R..R......"
     }},
    {"record_on",
     {
      "................",
      "................",
      ".....rrrrrr.....",
      "....rRRRRRRr....",
      "...rRRWRRRRRr...",
      "...rRWRRRRRRr...",
      "...rRRRRRRRRr...",
      "...rRRRRRRRRr...",
      "...rRRRRRRRRr...",
      "...rRRRRRRRRr...",
      "....rRRRRRRr....",
      ".....rrrrrr.....",
      "................",
      "................",
      "................",
      "................"
     }},
    {"record_off",
     {
      "................",
      "................",
      "...kkkkkkkkkk...",
      "...kssssssssk...",
      "...ksSSSSSSsk...",
      "...ksSSSSSSsk...",
      "...ksSSSSSSsk...",
      "...ksSSSSSSsk...",
      "...ksSSSSSSsk...",
      "...ksSSSSSSsk...",
      "...kssssssssk...",
      "...kkkkkkkkkk...",
      "................",
      "................",
      "................",
      "................"
     }},
    {"delete",
     {
      "................",
      "..rr........rr..",
      ".rRRr......rRRr.",
      "..rRRr....rRRr..",
      "...rRRr..rRRr...",
      "....rRRrrRRr....",
      ".....rRRRRr.....",
      "......rRRr......",
      ".....rRRRRr.....",
      "....rRRrrRRr....",
      "...rRRr..rRRr...",
      "..rRRr....rRRr..",
      ".rRRr......rRRr.",
      "..rr........rr..",
      "................",
      "................"
     }},
    {"sleep",
     {
      "................",
      "......PPPP......",
      "....PPPP........",
      "...PPPP.....P...",
      "..PPPP.....PPP..",
      "..PPP.......P...",
      ".PPPP...........",
      ".PPPP...........",
      ".PPPP...........",
      ".PPPPP........P.",
      "..PPPPP......PP.",
      "..PPPPPPP..PPP..",
      "...PPPPPPPPPP...",
      ".....PPPPPP.....",
      "................",
      "................"
     }},
    {"live",
     {
      "................",
      ".k..............",
      ".k..........GG..",
      ".k.........G..G.",
      ".k...GG...G.....",
      ".k..G..G..G.....",
      ".k.G....G.G.....",
      ".kG......G......",
      ".k..............",
      ".k.....BB.......",
      ".k....B..B....B.",
      ".k...B....B..B..",
      ".kBBB......BB...",
      ".kkkkkkkkkkkkkk.",
      "................",
      "................"
     }},
    {"export",
     {
      "................",
      "..........GG....",
      "..........GGG...",
      ".....GGGGGGGGG..",
      "....GGGGGGGGGGG.",
      "....GG....GGG...",
      "...GG.....GG....",
      "...GG...........",
      ".kkkkkkk..kkkkk.",
      ".kWWWWWk..kWWWk.",
      ".kWWWWWkkkkWWWk.",
      ".kWWWWWWWWWWWWk.",
      ".kWWWWWWWWWWWWk.",
      ".kkkkkkkkkkkkkk.",
      "................",
      "................"
     }},
    {"app",
     {
      "......kkk.......",
      ".....kWWWk......",
      ".....kWWWk...b..",
      ".....kWRWk..bLb.",
      ".....kWRWk..bLb.",
      ".....kWRWk.bLLLb",
      ".....kWRWk.bLLBb",
      ".....kWRWk.bLBBb",
      ".....kWRWk..bbb.",
      ".....kWRWk......",
      "....kkRRRkk.....",
      "...kRRRRRRRk....",
      "...kRRWRRRRk....",
      "...kRRRRRRRk....",
      "....kkRRRkk.....",
      "......kkk......."
     }},
    {"help",
     {
      "................................",
      "...........bbbbbbbbbb...........",
      "........bbbBBBBBBBBBbbb.........",
      "......bbBBBBBBBBBBBBBBBBbb......",
      ".....bBBBBBBBBBBBBBBBBBBBBb.....",
      "....bBBBBBBBBBBBBBBBBBBBBBBb....",
      "...bBBBBBBBBWWWWWWWBBBBBBBBBb...",
      "...bBBBBBBBWWWWWWWWWBBBBBBBBb...",
      "..bBBBBBBBWWWWBBBWWWWBBBBBBBBb..",
      "..bBBBBBBBWWWBBBBBWWWBBBBBBBBb..",
      ".bBBBBBBBBWWWBBBBBWWWBBBBBBBBBb.",
      ".bBBBBBBBBBBBBBBBBWWWBBBBBBBBBb.",
      ".bBBBBBBBBBBBBBBBWWWWBBBBBBBBBb.",
      ".bBBBBBBBBBBBBBBWWWWBBBBBBBBBBb.",
      ".bBBBBBBBBBBBBBWWWWBBBBBBBBBBBb.",
      ".bBBBBBBBBBBBBWWWWBBBBBBBBBBBBb.",
      ".bBBBBBBBBBBBBWWWBBBBBBBBBBBBBb.",
      ".bBBBBBBBBBBBBWWWBBBBBBBBBBBBBb.",
      ".bBBBBBBBBBBBBWWWBBBBBBBBBBBBBb.",
      ".bBBBBBBBBBBBBBBBBBBBBBBBBBBBBb.",
      ".bBBBBBBBBBBBBBBBBBBBBBBBBBBBBb.",
      "..bBBBBBBBBBBBWWWBBBBBBBBBBBBb..",
      "..bBBBBBBBBBBBWWWBBBBBBBBBBBBb..",
      "...bBBBBBBBBBBWWWBBBBBBBBBBBb...",
      "...bBBBBBBBBBBBBBBBBBBBBBBBBb...",
      "....bBBBBBBBBBBBBBBBBBBBBBBb....",
      ".....bBBBBBBBBBBBBBBBBBBBBb.....",
      "......bbBBBBBBBBBBBBBBBBbb......",
      "........bbbBBBBBBBBBBbbb........",
      "...........bbbbbbbbbb...........",
      "................................",
      "................................"
     }},
    {"data",
     {
      "................................",
      "................................",
      "................................",
      "..yyyyyyyy......................",
      ".yYYYYYYYYy.....................",
      ".yYYYYYYYYYyyyyyyyyyyyyyyyy.....",
      ".yYYYYYYYYYYYYYYYYYYYYYYYYYy....",
      ".yYYYYYYYYYYYYYYYYYYYYYYYYYy....",
      ".yYYYYWWWWWWWWWWWWWWWWWYYYYy....",
      ".yYYYYWWWWWWWWWWWWWWWWWYYYYy....",
      ".yYYYYWWkkkkkkkkkkkkkWWYYYYy....",
      ".yYYYYWWWWWWWWWWWWWWWWWYYYYy....",
      ".yYYYYWWkkkkkkkkkkkWWWWYYYYy....",
      ".yYYYYWWWWWWWWWWWWWWWWWYYYYy....",
      ".yyyyyyyyyyyyyyyyyyyyyyyyyyyyyy.",
      ".yOOOOOOOOOOOOOOOOOOOOOOOOOOOOy.",
      ".yOOOOOOOOOOOOOOOOOOOOOOOOOOOOy.",
      "..yOOOOOOOOOOOOOOOOOOOOOOOOOOy..",
      "..yOOOOOOOOOOOOOOOOOOOOOOOOOOy..",
      "..yOOOOOOOOOOOOOOOOOOOOOOOOOOy..",
      "..yOOOOOOOOOOOOOOOOOOOOOOOOOOy..",
      "...yOOOOOOOOOOOOOOOOOOOOOOOOy...",
      "...yOOOOOOOOOOOOOOOOOOOOOOOOy...",
      "...yOOOOOOOOOOOOOOOOOOOOOOOOy...",
      "...yOOOOOOOOOOOOOOOOOOOOOOOOy...",
      "....yOOOOOOOOOOOOOOOOOOOOOOy....",
      "....yOOOOOOOOOOOOOOOOOOOOOOy....",
      "....yyyyyyyyyyyyyyyyyyyyyyyy....",
      "................................",
      "................................",
      "................................",
      "................................"
     }},
};
// clang-format on

// The media player's glyph shapes: 'X' is the glyph, '.' the background.
struct Shape {
  // The part of the glyph's name after the state's prefix. The entry's place in the table also
  // fixes its place in the strip: entry k, counted from 0, fills glyphs 3k to 3k+2, so inserting
  // or moving a kind shifts the glyphs behind it.
  const char* kind;
  // Has to be a palette letter, and is looked up only when the CL state is drawn. With 'K' the
  // dark edge of that state could not be told from the fill.
  char colour;  // the coloured state's letter
  std::vector<std::string_view> rows;
};
// clang-format off
const Shape kMediaShapes[] = {
    {"MPPLAY", 'G',
     {"................", "................", "................", ".....X..........", ".....XX.........",
      ".....XXX........", ".....XXXX.......", ".....XXXXX......", ".....XXXXX......", ".....XXXX.......",
      ".....XXX........", ".....XX.........", ".....X..........", "................", "................",
      "................"}},
    {"MPPAUSE", 'B',
     {"................", "................", "................", "....XXX..XXX....", "....XXX..XXX....",
      "....XXX..XXX....", "....XXX..XXX....", "....XXX..XXX....", "....XXX..XXX....", "....XXX..XXX....",
      "....XXX..XXX....", "....XXX..XXX....", "....XXX..XXX....", "................", "................",
      "................"}},
    {"MPSTOP", 'R',
     {"................", "................", "................", "....XXXXXXXX....", "....XXXXXXXX....",
      "....XXXXXXXX....", "....XXXXXXXX....", "....XXXXXXXX....", "....XXXXXXXX....", "....XXXXXXXX....",
      "....XXXXXXXX....", "....XXXXXXXX....", "....XXXXXXXX....", "................", "................",
      "................"}},
    {"MPNEXT", 'B',
     {"................", "................", "................", "....X.....XX....", "....XX....XX....",
      "....XXX...XX....", "....XXXX..XX....", "....XXXXX.XX....", "....XXXXX.XX....", "....XXXX..XX....",
      "....XXX...XX....", "....XX....XX....", "....X.....XX....", "................", "................",
      "................"}},
    {"MPPREV", 'B',
     {"................", "................", "................", "....XX.....X....", "....XX....XX....",
      "....XX...XXX....", "....XX..XXXX....", "....XX.XXXXX....", "....XX.XXXXX....", "....XX..XXXX....",
      "....XX...XXX....", "....XX....XX....", "....XX.....X....", "................", "................",
      "................"}},
    {"MPSTEP", 'B',
     {"................", "................", "................", "................", "...X.....X......",
      "...XX....XX.....", "...XXX...XXX....", "...XXXX..XXXX...", "...XXXX..XXXX...", "...XXX...XXX....",
      "...XX....XX.....", "...X.....X......", "................", "................", "................",
      "................"}},
    {"MPBACK", 'B',
     {"................", "................", "................", "................", "......X.....X...",
      ".....XX....XX...", "....XXX...XXX...", "...XXXX..XXXX...", "...XXXX..XXXX...", "....XXX...XXX...",
      ".....XX....XX...", "......X.....X...", "................", "................", "................",
      "................"}},
    {"MPRECORD", 'R',
     {"................", "................", "................", "......XXXX......", ".....XXXXXX.....",
      "....XXXXXXXX....", "....XXXXXXXX....", "....XXXXXXXX....", "....XXXXXXXX....", "....XXXXXXXX....",
      "....XXXXXXXX....", ".....XXXXXX.....", "......XXXX......", "................", "................",
      "................"}},
    {"MPEJECT", 'B',
     {"................", "................", "................", ".......XX.......", "......XXXX......",
      ".....XXXXXX.....", "....XXXXXXXX....", "...XXXXXXXXXX...", "...XXXXXXXXXX...", "................",
      "...XXXXXXXXXX...", "...XXXXXXXXXX...", "................", "................", "................",
      "................"}},
};
// clang-format on

gdi::Pixel colour_of(char letter, const char* name) {
  // A linear search is enough for a palette this short. The first match wins, so a second entry
  // for a letter would have no effect.
  for (const Colour& c : kPalette)
    if (c.letter == letter) return c.pixel;
  // An unknown letter is a mistake in the tables, not in the user's input, hence logic_error. The
  // name serves only this message, to point to the picture that has to be corrected.
  throw std::logic_error(std::string("image ") + name + ": no colour for '" + letter + "'");
}

// Paints one picture letter by letter and checks its form on the way. A bitmap is returned only
// when all rows have the same length and the corner is right; otherwise the exception leaves and
// the half-painted bitmap goes with it.
gdi::Bitmap draw(const Art& art) {
  const int h = static_cast<int>(art.rows.size());
  // The first row sets the width that the others are measured against. The test on h keeps rows[0]
  // from being read when the table entry has no rows.
  const int w = h > 0 ? static_cast<int>(art.rows[0].size()) : 0;
  gdi::Bitmap b(w, h, gdi::PixelFormat::k24bit, kTransparentPixel);
  for (int y = 0; y < h; ++y) {
    // Compared before the inner loop indexes the row, since operator[] of a string_view does no
    // bounds check: a row of 15 letters in a picture 16 wide would otherwise be read past its end.
    if (static_cast<int>(art.rows[static_cast<std::size_t>(y)].size()) != w)
      throw std::logic_error(std::string("image ") + art.name + ": rows of different lengths");
    for (int x = 0; x < w; ++x)
      b.set_pixel(x, y, colour_of(art.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)], art.name));
  }
  // Readers of the file take the transparent colour from this corner, so a picture that paints it
  // would lose that colour everywhere. Rows count from the top, so for 16 rows the pixel is (0,
  // 15), the first letter of the last row. The test for h == 0 comes first and keeps the row index
  // from becoming -1.
  if (h == 0 || b.pixel(0, h - 1) != kTransparentPixel)
    throw std::logic_error(std::string("image ") + art.name + ": the bottom-left pixel must be the transparent one");
  return b;
}

}  // namespace

// Draws the whole table anew at each call. The table's order is the order of the result, and with
// it the order in which main.cpp writes the files and contact_sheet fills its cells.
std::vector<ConsoleImage> console_images() {
  std::vector<ConsoleImage> out;
  for (const Art& a : kArt) out.push_back({a.name, draw(a)});
  return out;
}

// A 24-bit pixel has no alpha, so transparency is stored only as the colour kTransparentPixel and
// the reader has to know the rule of the bottom-left pixel.
std::vector<std::uint8_t> console_image_file(const ConsoleImage& image) {
  return gdi::write_bmp(image.bitmap, gdi::PixelFormat::k24bit);
}

// Derives the three looks of a kind from its one shape, so a change to a shape reaches all of
// them. With nine kinds the result has 27 glyphs, and the index of a glyph is 3 * kind + state:
// DI_MPSTOP is 3 * 2 + 1 = 7.
std::vector<ConsoleImage> media_player_glyphs() {
  // Enabled: dark; disabled: grey with a white shade below and right, as engraved; coloured: the
  // kind's own colour with a dark edge on its right and bottom.
  static const char* const kStates[] = {"EN", "DI", "CL"};
  std::vector<ConsoleImage> out;
  // Kinds outside, states inside: this nesting gives the order the header promises, on which the
  // strip's layout depends.
  for (const Shape& shape : kMediaShapes)
    for (int state = 0; state < 3; ++state) {
      const int n = kMediaPlayerGlyphSize;
      // The shapes must fit kMediaPlayerGlyphSize exactly, because the loops and the lambda below
      // index rows up to n - 1 without asking for the real count. A change of that constant means
      // redrawing the shapes, and the 16 in the message too.
      if (shape.rows.size() != static_cast<std::size_t>(n))
        throw std::logic_error(std::string("glyph ") + shape.kind + ": not 16 rows");
      // Tells whether (x, y) belongs to the shape. Places outside the square count as background,
      // so the neighbour tests below may ask for x - 1 or y + 1 at the border; the range tests
      // stand before the lookup and keep a negative or too large index from reaching it.
      auto on = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < n && y < n &&
               shape.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == 'X';
      };
      // Starts as plain background, so the loops have to set only the shape and its shade. The
      // background is not a palette colour, so no painted pixel can be mistaken for it.
      gdi::Bitmap b(n, n, gdi::PixelFormat::k24bit, kMediaPlayerBackground);
      for (int y = 0; y < n; ++y) {
        // The first state reads nothing but the row just checked, so by its end all rows of the
        // shape have passed. The third state relies on that when it looks one row ahead.
        if (shape.rows[static_cast<std::size_t>(y)].size() != static_cast<std::size_t>(n))
          throw std::logic_error(std::string("glyph ") + shape.kind + ": rows of different lengths");
        for (int x = 0; x < n; ++x) {
          // The shade is the shape moved one pixel right and down, drawn only where the shape
          // itself is absent. In MPPLAY (9, 7) is set and (10, 8) is not, so (10, 8) turns white;
          // (6, 4) also lies diagonally behind a set pixel, (5, 3), but belongs to the shape and
          // stays grey.
          if (state == 1 && !on(x, y) && on(x - 1, y - 1)) b.set_pixel(x, y, colour_of('W', shape.kind));
          // Has to follow the shade, which is painted on pixels that are not part of the shape.
          if (!on(x, y)) continue;
          char letter = state == 0 ? 'K' : state == 1 ? 's' : shape.colour;
          // A pixel of the coloured state is edge when its right or lower neighbour is background.
          // In MPPLAY (8, 8) has both neighbours set and stays 'G', while (9, 8) has nothing to
          // its right and becomes 'K'. A shape one pixel thick would therefore come out wholly
          // dark.
          if (state == 2 && (!on(x + 1, y) || !on(x, y + 1))) letter = 'K';
          b.set_pixel(x, y, colour_of(letter, shape.kind));
        }
      }
      // The bitmap is moved, not copied; the next state begins with a new one.
      out.push_back({std::string(kStates[state]) + "_" + shape.kind, std::move(b)});
    }
  return out;
}

// Joins the glyphs into one row without gaps, so a reader finds glyph i at x = 16 * i. For the 27
// glyphs the strip is 432 x 16, and glyph 7 covers x 112 to 127. The names are not stored; the
// position alone tells the glyphs apart.
std::vector<std::uint8_t> media_player_glyph_file() {
  const auto glyphs = media_player_glyphs();
  const int n = kMediaPlayerGlyphSize;
  gdi::Bitmap strip(n * static_cast<int>(glyphs.size()), n, gdi::PixelFormat::k24bit, kMediaPlayerBackground);
  for (std::size_t i = 0; i < glyphs.size(); ++i)
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) strip.set_pixel(static_cast<int>(i) * n + x, y, glyphs[i].bitmap.pixel(x, y));
  return gdi::write_bmp(strip, gdi::PixelFormat::k24bit);
}

// Lays the images out in rows of eight cells, left to right and then down, each in the top-left
// corner of its cell. The sheet is only for viewing: transparent pixels are replaced here, so the
// images cannot be recovered from it exactly.
gdi::Bitmap contact_sheet(const std::vector<ConsoleImage>& images) {
  // A cell is 36 source pixels wide, 144 on the sheet. A 32 x 32 icon takes 128 of them and leaves
  // a gap of 16 to the next; an image larger than 36 would run into its neighbour's cell.
  constexpr int kScale = 4, kCell = 36 * kScale, kColumns = 8;
  // Rounds up, so that a last row that is not full still gets its space: 22 images give (22 + 7) /
  // 8 = 3 rows.
  const int rows = (static_cast<int>(images.size()) + kColumns - 1) / kColumns;
  // With no images the count of rows is 0; the max keeps one empty row, so the bitmap never has a
  // height of zero.
  gdi::Bitmap sheet(kColumns * kCell, std::max(1, rows) * kCell, gdi::PixelFormat::k24bit, 0xC8C8C8);
  for (std::size_t i = 0; i < images.size(); ++i) {
    const gdi::Bitmap& b = images[i].bitmap;
    // The remainder gives the column and the quotient the row: image 20 stands in column 4 of row
    // 2, with its corner at (576, 288).
    const int ox = static_cast<int>(i % kColumns) * kCell, oy = static_cast<int>(i / kColumns) * kCell;
    for (int y = 0; y < b.height(); ++y)
      for (int x = 0; x < b.width(); ++x) {
        // Transparent pixels get a tone slightly different from the sheet's ground, which makes
        // the full square of each image visible, margins included.
        const gdi::Pixel p = b.pixel(x, y) == kTransparentPixel ? 0xD4D0C8 : b.pixel(x, y);
        // Repeats the pixel as a block of 4 x 4 without smoothing, so that single pixels can be
        // judged. Source pixel (2, 1) fills x 8 to 11 and y 4 to 7 of its cell.
        for (int dy = 0; dy < kScale; ++dy)
          for (int dx = 0; dx < kScale; ++dx) sheet.set_pixel(ox + x * kScale + dx, oy + y * kScale + dy, p);
      }
  }
  return sheet;
}

}  // namespace image_gen
