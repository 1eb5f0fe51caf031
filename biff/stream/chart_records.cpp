/*
 * Keeps the records of a chart stream as a tree and turns it back into a stream. ReadChartRecords
 * hangs what lies between BEGIN and END under the record before the BEGIN, and WriteChartRecords
 * puts those two markers back around the children of a record. New charts and chart parts come
 * from hexadecimal tables that AddFromTable walks with the same nesting rule. Fonts are linked
 * while the tree grows: an FBI record holds a font under a key, and a later FONTX finds it by that
 * key through the top of the tree, so FBI records have to come first. Drawings are handed to the
 * DrawingOwner of the root record.
 */
#include "biff/stream/chart_records.h"

#include <string>

#include "workbook/style_records.h"

namespace biff {

namespace {

// Deeper nesting than any chart has comes only from a damaged file.
constexpr int kMaxChartNesting = 64;
// An MSODRAWING body of up to this many bytes is read and dropped; from 81 bytes on it goes to the
// drawing owner.
constexpr int kEmbeddedDrawingLimit = 80;
// The font index is the word at offset 8, so 8 + 2 = 10 bytes are the least that can hold it. FBI
// bodies are brought to this length before that word is read or written.
constexpr std::uint16_t kFBILength = 10;

// ReadBody needs this test because the body of a BOF record is stored in plain form even in an
// encrypted workbook.
bool IsBOF(std::uint16_t Id) { return Id == 0x0009 || Id == 0x0209 || Id == 0x0409 || Id == 0x0809; }

// Fallback of FindFBIFont for a tree without a chrRoot record. R must not be null.
TChartRecord* TopAncestor(TChartRecord* R) {
  while (R->Parent) R = R->Parent;
  return R;
}

// Takes the whole body, so the stream stands at the next header afterwards. Callers that have no
// use for the body still call it for that reason.
core::Bytes ReadBody(TXLSStream& Stream, const TBIFFHeader& H) {
  core::Bytes body(H.Length);
  if (H.Length == 0) return body;
  const int got = IsBOF(H.RecID) ? Stream.ReadNoDecrypt(body.data(), H.Length) : Stream.Read(body.data(), H.Length);
  // A short read raises an error, so a record with a partly filled body does not get into the
  // tree.
  if (got != H.Length) throw Exception("Unexpected end of chart record " + std::to_string(H.RecID));
  return body;
}

// Reads the records of one level; false when the stream ends before the record that ends the level.
bool ReadLevel(TChartRecord& List, TXLSStream& Stream, const TChartFonts& Fonts, int Depth) {
  // The top level has depth 0, so 64 BEGINs inside one another are accepted and the 65th raises.
  // The limit also bounds the recursion, which would otherwise be as deep as the input asks for.
  if (Depth > kMaxChartNesting) throw Exception("Chart records nested too deep");
  TBIFFHeader h;
  // Fewer than the 4 header bytes count as the end of the stream, not as an error;
  // ReadChartRecords then supplies the missing EOF.
  while (Stream.ReadHeader(h) == 4) {
    switch (h.RecID) {
      case chrEOF: List.Append(std::make_unique<TChartRecord>(&List, h.RecID, ReadBody(Stream, h))); return true;
      // END is not stored. WriteChartRecords produces it again from the fact that a record has
      // children.
      case chrEND: ReadBody(Stream, h); return true;
      case chrBEGIN: {
        ReadBody(Stream, h);
        TChartRecord* last = List.Last();
        // BEGIN opens the record before it on the same level, so one that comes first has no
        // parent to offer and the chart is rejected. AddFromTable is more lenient and skips such a
        // BEGIN.
        if (!last) throw Exception("List index out of bounds (-1)");
        // The result is not passed up: this level goes on with its own ReadHeader and finds out
        // for itself whether the stream has ended.
        ReadLevel(*last, Stream, Fonts, Depth + 1);
        break;
      }
      case chrMSODRAWING: {
        if (h.Length <= kEmbeddedDrawingLimit) {
          ReadBody(Stream, h);
          break;
        }
        // The record is added without data and only marks the place of the drawing among its
        // neighbours. The body is still unread here, and the owner has to take its h.Length bytes
        // from the stream.
        List.Append(std::make_unique<TChartRecord>(&List, h.RecID));
        TChartRecord* root = FindChartRoot(&List);
        if (!root || !root->DrawingOwner) throw Exception("Chart record parent is not of excpected type");
        root->DrawingOwner->ReadChartDrawing(Stream, h.Length);
        break;
      }
      // The FBI records of this chart are asked first, then the font table of the file. The record
      // keeps both the key and the font; on writing, the font decides the index and the key serves
      // only when there is no font.
      case chrFONTX: {
        core::Bytes body = ReadBody(Stream, h);
        // A body too short for a key counts as key 0, and the resize below brings it to the two
        // bytes that WriteChartRecords writes.
        const int key = body.size() >= 2 ? core::load_le16(body.data()) : 0;
        workbook::TXc12Font* font = FindFBIFont(List, key);
        if (!font && Fonts.FromFile) font = Fonts.FromFile(key);
        body.resize(2);
        TChartRecord& r = List.Append(std::make_unique<TChartRecord>(&List, h.RecID, body));
        r.Font = font;
        break;
      }
      case chrFBI: {
        core::Bytes body = ReadBody(Stream, h);
        // Must come before the read at offset 8, which would run past the end of a shorter body.
        body.resize(kFBILength);
        workbook::TXc12Font* font = Fonts.FromFile ? Fonts.FromFile(core::load_le16(body.data() + 8)) : nullptr;
        if (font) font->IsDefault = 1;  // kept in the workbook even when no cell uses it
        TChartRecord& r = List.Append(std::make_unique<TChartRecord>(&List, h.RecID, body));
        r.Font = font;
        break;
      }
      case chrGELFRAME: {
        // Joins a run of GELFRAME and CONTINUE records into one body under a single record. For
        // example, pieces of 8000, 8000 and 500 bytes become one of 16500. The joined body may be
        // longer than one record can hold, which is why it is written with WriteRecord and not
        // with a plain header.
        core::Bytes block = ReadBody(Stream, h);
        // Peeking leaves the first record that does not belong to the run for the main loop.
        for (std::uint16_t next = Stream.PeekRecordId(); next == chrGELFRAME || next == chrCONTINUE;
             next = Stream.PeekRecordId()) {
          TBIFFHeader c;
          if (Stream.ReadHeader(c) != 4) break;
          const core::Bytes piece = ReadBody(Stream, c);
          block.insert(block.end(), piece.begin(), piece.end());
        }
        // The update class carries OnUpdate, which WriteChartRecords calls just before it writes
        // this body.
        List.Append(std::make_unique<TChartRecordUpdate>(&List, h.RecID, block));
        break;
      }
      default: List.Append(std::make_unique<TChartRecord>(&List, h.RecID, ReadBody(Stream, h))); break;
    }
  }
  return false;
}

// Default record sets: a record id with its body in hexadecimal, or an instruction (BEGIN, END,
// the legend children).
struct TTableEntry {
  std::uint16_t Id;
  // Not looked at for BEGIN, END, EOF and chrLegendChildren entries.
  const char* Hex;
};

// Reads two digits for each byte, high digit first: "1f" gives 1 * 16 + 15 = 31. Other characters
// are skipped, and that includes upper-case A to F, so table text must be in lower case. A digit
// left over at the end is dropped.
core::Bytes FromHex(const char* Hex) {
  core::Bytes b;
  int nibbles = 0;
  std::uint8_t v = 0;
  for (const char* p = Hex; *p; ++p) {
    int d;
    if (*p >= '0' && *p <= '9') d = *p - '0';
    else if (*p >= 'a' && *p <= 'f') d = *p - 'a' + 10;
    else continue;
    v = static_cast<std::uint8_t>(v * 16 + d);
    if (++nibbles % 2 == 0) {
      b.push_back(v);
      v = 0;
    }
  }
  return b;
}

// Runs of 4, 8 and 16 zero bytes that join with the string literals next to them, so Z16 Z4 stands
// for 20 bytes.
#define Z4 "00 00 00 00 "
#define Z8 Z4 Z4
#define Z16 Z8 Z8

constexpr std::uint16_t B = chrBEGIN, E = chrEND;

// The numbers at the line ends are entry indexes. AddDefaultChartRecords starts kind 2 at index
// 22, so an entry added or removed before that point means changing the number there too. The FBI
// entries have to stay ahead of the FONTX entries that repeat their keys.
const TTableEntry kDefaultChart[] = {
    {0x0809, "00 06 20 00 46 18 cd 07 c1 80 00 00 06 02 00 00"},  // 0 BOF
    {0x0014, ""},                                                 // 1 HEADER
    {0x0015, ""},                                                 // 2 FOOTER
    {0x0083, "00 00"},                                            // 3 HCENTER
    {0x0084, "00 00"},                                            // 4 VCENTER
    {0x00A1, "09 00 64 00 01 00 01 00 01 00 00 00 58 02 58 02 00 00 00 00 00 00 e0 3f 00 00 00 00 00 00 e0 3f 01 00"},
    {0x0033, "03 00"},                                                    // 6 PRINTSIZE
    {chrFBI, "08 16 57 12 a0 00 00 00 f0 00"},                            // 7
    {chrFBI, "08 16 57 12 a0 00 01 00 f1 00"},                            // 8
    {0x0012, "00 00"},                                                    // 9 PROTECT
    {0x1001, "00 00"},                                                    // 10 UNITS
    {chrCHART, "00 00 00 00 00 00 00 00 e8 7f 21 01 00 40 bf 00"},        // 11
    {B, ""},                                                              // 12
    {0x00A0, "01 00 01 00"},                                              // 13 SCL
    {0x1064, "00 00 01 00 00 00 01 00"},                                  // 14 PLOTGROWTH
    {chrFRAME, "00 00 02 00"},                                            // 15
    {B, ""},                                                              // 16
    {chrLINEFORMAT, "00 00 00 00 00 00 00 00 09 00 4d 00"},               // 17
    {chrAREAFORMAT, "ff ff ff 00 00 00 00 00 01 00 01 00 4e 00 4d 00"},   // 18
    {E, ""},                                                              // 19
    {chrSERIES, "01 00 01 00 0a 00 0a 00 01 00 00 00"},                   // 20
    {B, ""},                                                              // 21
    {chrAI, "00 01 00 00 00 00 00 00"},                                   // 22 (kind 2 starts here)
    {chrAI, "01 02 00 00 00 00 0b 00 3b 00 00 00 00 09 00 00 00 00 00"},  // 23
    {chrAI, "02 00 00 00 00 00 00 00"},                                   // 24
    {chrAI, "03 01 00 00 00 00 00 00"},                                   // 25
    {chrDATAFORMAT, "ff ff 00 00 00 00 00 00"},                           // 26
    {B, ""},                                                              // 27
    {chr3DBARSHAPE, "00 00"},                                             // 28
    {E, ""},                                                              // 29
    {chrSERTOCRT, "00 00"},                                               // 30
    {E, ""},                                                              // 31
    {chrSHTPROPS, "0a 00 00 00"},                                         // 32
    {chrDEFAULTTEXT, "02 00"},                                            // 33
    {chrTEXT, "02 02 01 00 00 00 00 00 cb ff ff ff ae ff ff ff " Z8 "b1 00 4d 00 a0 09 00 00"},
    {B, ""},                             // 35
    {chrPOS, "02 00 02 00 " Z16},        // 36
    {chrFONTX, "f0 00"},                 // 37
    {chrAI, "00 01 00 00 00 00 00 00"},  // 38
    {E, ""},                             // 39
    {chrDEFAULTTEXT, "03 00"},           // 40
    {chrTEXT, "02 02 01 00 00 00 00 00 cb ff ff ff ae ff ff ff " Z8 "b1 00 4d 00 a0 09 00 00"},
    {B, ""},                                                                     // 42
    {chrPOS, "02 00 02 00 " Z16},                                                // 43
    {chrFONTX, "f1 00"},                                                         // 44
    {chrAI, "00 01 00 00 00 00 00 00"},                                          // 45
    {E, ""},                                                                     // 46
    {chrAXESUSED, "01 00"},                                                      // 47
    {chrAXISPARENT, "00 00 94 01 00 00 47 01 00 00 23 0b 00 00 fd 0b 00 00"},    // 48
    {B, ""},                                                                     // 49
    {chrPOS, "02 00 02 00 6a 00 00 00 a3 00 00 00 4d 0c 00 00 59 0e 00 00"},     // 50
    {chrAXIS, "00 00 " Z16},                                                     // 51
    {B, ""},                                                                     // 52
    {0x1020, "01 00 01 00 01 00 01 00"},                                         // 53 CATSERRANGE
    {0x1062, "00 00 00 00 01 00 00 00 01 00 00 00 00 00 00 00 ef 00"},           // 54 AXCEXT
    {0x101E, "02 00 03 01 " Z16 Z4 "23 00 4d 00 00 00"},                         // 55 TICK
    {E, ""},                                                                     // 56
    {chrAXIS, "01 00 " Z16},                                                     // 57
    {B, ""},                                                                     // 58
    {0x101F, Z16 Z16 Z8 "1f 01"},                                                // 59 VALUERANGE
    {0x101E, "02 00 03 01 " Z16 Z4 "23 00 4d 00 00 00"},                         // 60 TICK
    {0x1021, "01 00"},                                                           // 61 AXISLINEFORMAT
    {chrLINEFORMAT, "00 00 00 00 00 00 ff ff 09 00 4d 00"},                      // 62
    {E, ""},                                                                     // 63
    {chrPLOTAREA, ""},                                                           // 64
    {chrFRAME, "00 00 03 00"},                                                   // 65
    {B, ""},                                                                     // 66
    {chrLINEFORMAT, "80 80 80 00 00 00 00 00 00 00 17 00"},                      // 67
    {chrAREAFORMAT, "c0 c0 c0 00 00 00 00 00 01 00 00 00 16 00 4f 00"},          // 68
    {E, ""},                                                                     // 69
    {chrCHARTFORMAT, Z16 Z4},                                                    // 70
    {B, ""},                                                                     // 71
    {chrBAR, "00 00 96 00 00 00"},                                               // 72
    {chrCHARTFORMATLINK, "00 00 00 00 00 00 00 00 0f 00"},                       // 73
    {chrLEGEND, "db 0d 00 00 ab 06 00 00 85 01 00 00 f4 00 00 00 03 01 1f 00"},  // 74
    {chrLegendChildren, ""},                                                     // 75
    {E, ""},                                                                     // 76
    {E, ""},                                                                     // 77
    {E, ""},                                                                     // 78
    {chrSIINDEX, "02 00"},                                                       // 79
    {chrSIINDEX, "01 00"},                                                       // 80
    {chrSIINDEX, "03 00"},                                                       // 81
    {chrEOF, ""},                                                                // 82
};

// Begins with BEGIN, so the records go under the last record of the list they are added to. If
// that list is empty, the BEGIN is skipped and they become its direct children; a legend record
// without children can therefore be passed as the list itself.
const TTableEntry kLegendChildren[] = {
    {B, ""},
    {chrPOS, "05 00 02 00 db 0d 00 00 ab 06 00 00 " Z8},
    {chrTEXT, "02 02 01 00 00 00 00 00 af ff ff ff 86 ff ff ff " Z8 "b1 00 4d 00 a0 15 00 00"},
    {B, ""},
    {chrPOS, "02 00 02 00 " Z16},
    {chrAI, "00 01 00 00 00 00 00 00"},
    {E, ""},
    {E, ""},
};

// Has no BEGIN around it: the five records go straight into the list that is passed in.
const TTableEntry kDataFormatChildren[] = {
    {chr3DBARSHAPE, "00 00"},
    {chrLINEFORMAT, "00 00 00 00 00 00 00 00 01 00 4f 00"},
    {chrAREAFORMAT, "cc ff cc 00 ff ff ff 00 01 00 00 00 2a 00 09 00"},
    {chrPIEFORMAT, "00 00"},
    {chrMARKERFORMAT, "00 00 00 00 00 00 00 00 02 00 01 00 4d 00 4d 00 3c 00 00 00"},
};

// clang-format off
#define COMMON_A                                                                    \
  {chrCHARTFORMATLINK, "00 00 00 00 00 00 00 00 0f 00"},                            \
  {chrLEGEND, "db 0d 00 00 ab 06 00 00 85 01 00 00 f4 00 00 00 03 01 1f 00"},       \
  {chrLegendChildren, ""}
// One DATAFORMAT record with five children, for the area, radar, scatter and surface tables. In
// COMMON_A, chrLegendChildren has to follow LEGEND directly, because the BEGIN it brings in opens
// whichever record was added last.
#define COMMON_B                                                                    \
  {chrDATAFORMAT, "00 00 00 00 fd ff 00 00"},                                       \
  {B, ""},                                                                          \
  {chr3DBARSHAPE, "00 00"},                                                         \
  {chrLINEFORMAT, "00 00 00 00 00 00 ff ff 09 00 4d 00"},                           \
  {chrAREAFORMAT, "ff ff ff 00 00 00 00 00 01 00 01 00 4e 00 4d 00"},               \
  {chrPIEFORMAT, "00 00"},                                                          \
  {chrMARKERFORMAT, "00 00 00 00 00 00 00 00 00 00 00 00 4d 00 4d 00 3c 00 00 00"}, \
  {E, ""}
// clang-format on

const TTableEntry kArea[] = {{0x101A, "00 00"}, COMMON_A, COMMON_B};
const TTableEntry kBar[] = {{chrBAR, "00 00 96 00 01 00"}, COMMON_A};
const TTableEntry kLine[] = {{chrLINE, "00 00"}, COMMON_A};
const TTableEntry kPie[] = {{0x1019, "00 00 00 00 02 00"}, COMMON_A};
const TTableEntry kRadar[] = {{0x103E, "01 00 12 00"}, COMMON_A, COMMON_B};
const TTableEntry kScatter[] = {{0x101B, "64 00 01 00 00 00"}, COMMON_A, COMMON_B};
const TTableEntry kSurface[] = {{0x103F, "01 00"}, COMMON_A, COMMON_B};

#undef COMMON_A
#undef COMMON_B
#undef Z16
#undef Z8
#undef Z4

struct TTable {
  const TTableEntry* Entries;
  int Count;
};

// Takes the count from the array type, so it stays right when entries are added to a table.
template <std::size_t N>
constexpr TTable Table(const TTableEntry (&E)[N]) {
  return {E, static_cast<int>(N)};
}

// Index is shared by all levels of the recursion, and LastIndex is inclusive. In kDefaultChart,
// FRAME is added at 15, BEGIN at 16 moves Index to 17 and recurses, the inner call adds 17 and 18
// and returns at END with Index 19, and the loop of the outer call steps on to 20.
void AddFromTable(TChartRecord& List, TTable T, int LastIndex, const TChartFonts& Fonts, int& Index) {
  for (; Index <= LastIndex && Index < T.Count; ++Index) {
    const TTableEntry& e = T.Entries[Index];
    switch (e.Id) {
      case chrBEGIN:
        // A BEGIN with nothing before it on its level has no record to open: it is skipped.
        if (TChartRecord* last = List.Last()) {
          // Steps over the BEGIN itself; the inner call would otherwise meet it again, find its
          // own list empty and skip it.
          ++Index;
          AddFromTable(*last, T, LastIndex, Fonts, Index);
        }
        break;
      // Index stays on the END entry, and the loop of the caller moves past it.
      case chrEND: return;
      case chrEOF: List.Append(std::make_unique<TChartRecord>(&List, e.Id)); return;
      case chrFONTX: {
        const core::Bytes key = FromHex(e.Hex);
        TChartRecord& r = List.Append(std::make_unique<TChartRecord>(&List, e.Id, key));
        // The key has to match an FBI record already in the tree. Here there is no second lookup
        // in the font table of the file as there is in ReadLevel.
        r.Font = FindFBIFont(List, core::load_le16(key.data()));
        break;
      }
      case chrFBI: {
        TChartRecord& r = List.Append(std::make_unique<TChartRecord>(&List, e.Id, FromHex(e.Hex)));
        // The new font is tied to the key from the table, under which the FONTX entries further
        // down find it. The real file index replaces that key when the chart is written.
        r.Font = Fonts.NewChartFont ? Fonts.NewChartFont() : nullptr;
        if (r.Font) r.Font->IsDefault = 1;
        break;
      }
      case chrLegendChildren: {
        // The inner table is walked with an index of its own, so the place in the outer table is
        // not lost.
        int i = 0;
        const TTable legend = Table(kLegendChildren);
        AddFromTable(List, legend, legend.Count - 1, Fonts, i);
        break;
      }
      default: List.Append(std::make_unique<TChartRecord>(&List, e.Id, FromHex(e.Hex))); break;
    }
  }
}

}  // namespace

// TChartRecord

TChartRecord::TChartRecord(TChartRecord* AParent, std::uint16_t ARecordId, core::ByteSpan AData)
    : RecordId(ARecordId), Data(AData.begin(), AData.end()), Parent(AParent) {}

// Hands out a changeable record even from a const list; WriteChartRecords relies on this when it
// updates FBI and GELFRAME data.
TChartRecord& TChartRecord::Item(int Index) const {
  if (Index < 0 || Index >= Count()) throw Exception("List index out of bounds (" + std::to_string(Index) + ")");
  return *children_[static_cast<std::size_t>(Index)];
}

TChartRecord& TChartRecord::Append(std::unique_ptr<TChartRecord> Record) { return Insert(-1, std::move(Record)); }

// A negative Index or one equal to Count() adds at the end; a larger one raises. The list takes
// ownership and sets Parent to itself, whatever the record held before.
TChartRecord& TChartRecord::Insert(int Index, std::unique_ptr<TChartRecord> Record) {
  if (Index > Count()) throw Exception("List index out of bounds (" + std::to_string(Index) + ")");
  Record->Parent = this;
  // Taken before the move empties the pointer. The record itself does not move in memory, so the
  // reference stays good while the list grows, until the record is extracted or destroyed.
  TChartRecord& r = *Record;
  if (Index < 0) children_.push_back(std::move(Record));
  else children_.insert(children_.begin() + Index, std::move(Record));
  return r;
}

std::unique_ptr<TChartRecord> TChartRecord::Extract(int Index) {
  // Called only for its range check, which raises before anything is moved.
  Item(Index);
  std::unique_ptr<TChartRecord> r = std::move(children_[static_cast<std::size_t>(Index)]);
  children_.erase(children_.begin() + Index);
  // The caller now owns the record and its children. With Parent cleared, a search for the root
  // from inside them no longer reaches the old tree.
  r->Parent = nullptr;
  return r;
}

// Changes the length by Delta, at the end of the data. The limit is what the 16-bit length in a
// record header can express: 10 bytes with a Delta of -11 would give -1 and raises, as does any
// result above 65535.
void TChartRecord::Resize(int Delta) {
  const long size = static_cast<long>(Data.size()) + Delta;
  if (size < 0 || size > 0xFFFF) throw Exception("Chart record size out of range");
  Data.resize(static_cast<std::size_t>(size));
}

// Returns Offset unchanged so that the check can stand inside an index expression. With 10 bytes
// of data, offset 8 and size 2 pass, while offset 9 and size 2 need 11 bytes and raise.
std::size_t TChartRecord::CheckOffset(std::size_t Offset, std::size_t Size) const {
  if (Offset + Size > Data.size()) throw Exception("Chart record " + std::to_string(RecordId) + " is too short");
  return Offset;
}

// Free functions

std::unique_ptr<TChartRecordUpdate> NewChartRoot(IChartDrawingOwner* Owner) {
  // The chrRoot id is what FindChartRoot looks for. A chart with MSODRAWING records needs such a
  // root with a DrawingOwner above them, or reading and writing raise.
  auto root = std::make_unique<TChartRecordUpdate>(nullptr, chrRoot);
  root->DrawingOwner = Owner;
  return root;
}

TChartRecord& InsertChartRecord(TChartRecord& List, int Index, std::uint16_t RecordId, bool UpdateClass,
                                int DataLength) {
  // A negative DataLength counts as 0.
  const core::Bytes zero(static_cast<std::size_t>(std::max(DataLength, 0)));
  std::unique_ptr<TChartRecord> r;
  // Choose the update class where OnUpdate is needed; WriteChartRecords calls it for GELFRAME
  // records.
  if (UpdateClass) r = std::make_unique<TChartRecordUpdate>(&List, RecordId, zero);
  else r = std::make_unique<TChartRecord>(&List, RecordId, zero);
  return List.Insert(Index, std::move(r));
}

// Looks at the direct children only and returns the first match, or -1.
int IndexOfChartRecord(const TChartRecord& List, std::uint16_t RecordId) {
  for (int i = 0; i < List.Count(); ++i)
    if (List.Item(i).RecordId == RecordId) return i;
  return -1;
}

// Removes the first match alone, together with everything below it; later records with the same id
// stay.
bool DeleteChartRecord(TChartRecord& List, std::uint16_t RecordId) {
  const int i = IndexOfChartRecord(List, RecordId);
  if (i < 0) return false;
  List.Extract(i);
  return true;
}

// The search starts with Record itself, and null gives null.
TChartRecord* FindChartRoot(TChartRecord* Record) {
  for (TChartRecord* r = Record; r; r = r->Parent)
    if (r->RecordId == chrRoot) return r;
  return nullptr;
}

// FBI records are looked for among the direct children of the root, however deep List lies. The
// result can also be null when the FBI record was found but has no font.
workbook::TXc12Font* FindFBIFont(TChartRecord& List, int Key) {
  TChartRecord* root = FindChartRoot(&List);
  if (!root) root = TopAncestor(&List);
  for (int i = 0; i < root->Count(); ++i) {
    const TChartRecord& r = root->Item(i);
    // The length test comes first, so an FBI record too short to hold a key is passed over, not
    // read past its end.
    if (r.RecordId == chrFBI && r.Data.size() >= kFBILength && core::load_le16(r.Data.data() + 8) == Key) return r.Font;
  }
  // Raises only when the newest top-level record is an FBI. Once another record follows the FBI
  // group, a missing key gives null, and ReadLevel can turn to the font table of the file.
  if (root->Count() > 0 && root->Last()->RecordId == chrFBI) throw Exception("Can not find FBI");
  return nullptr;
}

void ReadChartRecords(TChartRecord& List, TXLSStream& Stream, const TChartFonts& Fonts) {
  // A chart the stream ends inside (its EOF lost with the rest) still ends where its records do: written
  // back without it, the EOF of the sheet around it would end the chart and leave the sheet open.
  if (!ReadLevel(List, Stream, Fonts, 0)) List.Append(std::make_unique<TChartRecord>(&List, chrEOF));
}

// Writes the children of List, not List itself. Each child is followed by its own children between
// BEGIN and END, in list order, which is the nesting that ReadLevel expects.
void WriteChartRecords(const TChartRecord& List, TXLSStream& Stream, const TChartFonts& Fonts) {
  for (int i = 0; i < List.Count(); ++i) {
    TChartRecord& r = List.Item(i);
    switch (r.RecordId) {
      case chrMSODRAWING: {
        TChartRecord* root = FindChartRoot(&r);
        if (!root || !root->DrawingOwner) throw Exception("Chart record parent is not of excpected type");
        // The owner writes the drawing at this place in the record order; the record holds no data
        // of its own after reading.
        root->DrawingOwner->WriteChartDrawing(Stream);
        break;
      }
      case chrFONTX: {
        // The font is asked for its index at write time, since the index may differ from the one
        // read. Without a font or a ToFile function the stored key is used, or 0 if there is none.
        const int index = r.Font && Fonts.ToFile ? Fonts.ToFile(*r.Font) : (r.Data.size() >= 2 ? r.Word(0) : 0);
        Stream.WriteHeader(r.RecordId, 2);
        Stream.WriteWord(static_cast<std::uint16_t>(index));
        break;
      }
      case chrFBI: {
        // The index is stored in the record as well as written, so from then on FindFBIFont
        // matches this FBI by its new index.
        r.Data.resize(kFBILength);
        if (r.Font && Fonts.ToFile) r.SetWord(8, static_cast<std::uint16_t>(Fonts.ToFile(*r.Font)));
        Stream.WriteHeader(r.RecordId, kFBILength);
        Stream.Write(r.Data.data(), kFBILength);
        break;
      }
      case chrGELFRAME: {
        // Has to run before the data and its size are taken, because the handler may replace them.
        // The cast is needed since InsertChartRecord can also create a GELFRAME as a plain record.
        if (auto* u = dynamic_cast<TChartRecordUpdate*>(&r); u && u->OnUpdate) u->OnUpdate(*u);
        Stream.WriteRecord(r.RecordId, r.Data.data(), static_cast<int>(r.Data.size()));
        break;
      }
      default:
        Stream.WriteHeader(r.RecordId, r.DataLength());
        if (!r.Data.empty()) Stream.Write(r.Data.data(), static_cast<int>(r.Data.size()));
        break;
    }
    // A record that was read with an empty BEGIN and END pair has no children and is written
    // without the pair.
    if (r.Count() > 0) {
      Stream.WriteHeader(chrBEGIN, 0);
      WriteChartRecords(r, Stream, Fonts);
      Stream.WriteHeader(chrEND, 0);
    }
  }
}

// Adds the records of one Kind to List: 0 is a whole chart, 1 to 3 are the children of a legend, a
// series and a data format, and 4 to 10 are the contents of a chart format for one chart type.
// Another value adds nothing.
void AddDefaultChartRecords(TChartRecord& List, int Kind, const TChartFonts& Fonts) {
  int index = 0;
  auto walk = [&](TTable T, int First = 0) {
    index = First;
    AddFromTable(List, T, T.Count - 1, Fonts, index);
  };
  switch (Kind) {
    case 0: walk(Table(kDefaultChart)); break;
    case 1: walk(Table(kLegendChildren)); break;
    // Starts behind the BEGIN of the series and ends at its END, entry 31. This adds four AI
    // records, a DATAFORMAT with one child and a SERTOCRT, and the rest of the table is not
    // reached.
    case 2: walk(Table(kDefaultChart), 22); break;
    case 3: walk(Table(kDataFormatChildren)); break;
    case 4: walk(Table(kArea)); break;
    case 5: walk(Table(kBar)); break;
    case 6: walk(Table(kLine)); break;
    case 7: walk(Table(kPie)); break;
    case 8: walk(Table(kRadar)); break;
    case 9: walk(Table(kScatter)); break;
    case 10: walk(Table(kSurface)); break;
    default: break;
  }
}

}  // namespace biff
