/*
 * Checks the record tree below the chart model: building the default sets, writing a tree to a
 * BIFF stream, reading it back, and the small editing helpers. WriteBook turns a callback's writes
 * into bytes, Records lists those bytes as flat records, and ReadChartRecords makes a tree of them
 * again, so a test can compare any two of these stages. In the tree a font is a pointer, in the
 * stream a file index; FontBook provides the mapping between the two and has to outlive the maps
 * it hands out.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "biff/stream/chart_records.h"
#include "workbook/style_records.h"

using namespace biff;

namespace {

// Fonts by file index, the way a document numbers them; new chart fonts are appended.
struct FontBook {
  workbook::TXc12Fonts fonts;
  int created = 0;
  FontBook() {
    for (int i = 0; i < 6; ++i) fonts.Add();
  }
  // The functions capture this, so the book must stay in place as long as a map made from it is in
  // use.
  TChartFonts Map() {
    TChartFonts m;
    m.FromFile = [this](int i) { return i >= 0 && i < fonts.Count() ? fonts.GetItem(i) : nullptr; };
    m.ToFile = [](const workbook::TXc12Font& f) { return f.Index; };
    // Each call appends a font and counts it. With six fonts present from the start, the first two
    // new ones get the indexes 6 and 7.
    m.NewChartFont = [this] {
      ++created;
      return fonts.Add();
    };
    return m;
  }
};

// The buffer is declared before the stream that writes into it, and it is returned only after
// Close.
core::Bytes WriteBook(const std::function<void(TXLSStream&)>& Body) {
  core::Bytes out;
  TXLSStream s;
  s.SetOutputStream(&out);
  s.CreateFile("", xvExcel97);
  Body(s);
  s.Close();
  return out;
}

// The records of a stream, BEGIN and END included, as (id, body) pairs.
std::vector<std::pair<std::uint16_t, core::Bytes>> Records(const core::Bytes& File) {
  // Reads headers and bodies without building a tree, so CONTINUE records also stay separate
  // entries. The loop ends when fewer than four bytes are left for a header.
  TXLSStream s;
  s.SetInputStream(File);
  s.Open("");
  std::vector<std::pair<std::uint16_t, core::Bytes>> out;
  TBIFFHeader h;
  while (s.ReadHeader(h) == 4) {
    core::Bytes body(h.Length);
    s.Read(body.data(), h.Length);
    out.push_back({h.RecID, body});
  }
  return out;
}

// Counts everything below R but not R itself, so an empty root gives 0.
int CountRecords(const TChartRecord& R) {
  int n = 0;
  for (int i = 0; i < R.Count(); ++i) n += 1 + CountRecords(R.Item(i));
  return n;
}

// Visits a record before its children, so the matches arrive in the order in which they would
// stand in a stream. The pointers are good only while the tree lives.
void Collect(const TChartRecord& R, std::uint16_t Id, std::vector<const TChartRecord*>& Out) {
  for (int i = 0; i < R.Count(); ++i) {
    if (R.Item(i).RecordId == Id) Out.push_back(&R.Item(i));
    Collect(R.Item(i), Id, Out);
  }
}

// Stands in for the owner of a chart's drawing: it keeps the bytes it is given and writes the same
// bytes back.
struct FakeOwner : IChartDrawingOwner {
  core::Bytes read;
  int writes = 0;
  void ReadChartDrawing(TXLSStream& Stream, int Length) override {
    // Exactly Length bytes are taken from the stream, so the reader finds the next header where it
    // expects it.
    read.resize(static_cast<std::size_t>(Length));
    Stream.Read(read.data(), Length);
  }
  void WriteChartDrawing(TXLSStream& Stream) override {
    ++writes;
    Stream.WriteRecord(chrMSODRAWING, read.data(), static_cast<int>(read.size()));
  }
};

}  // namespace

TEST(ChartRecords, DefaultChartBuildsItsTreeAndFonts) {
  FontBook book;
  auto root = NewChartRoot(nullptr);
  AddDefaultChartRecords(*root, 0, book.Map());
  EXPECT_EQ(CountRecords(*root), 64);
  EXPECT_EQ(book.created, 2);
  EXPECT_EQ(root->Item(0).RecordId, chrBOF);
  EXPECT_EQ(root->Last()->RecordId, chrEOF);

  std::vector<const TChartRecord*> fbi, fontx;
  Collect(*root, chrFBI, fbi);
  Collect(*root, chrFONTX, fontx);
  ASSERT_EQ(fbi.size(), 2u);
  ASSERT_EQ(fontx.size(), 2u);
  // A text's FONTX and the FBI it belongs to share one font object; the two pairs match in tree
  // order.
  EXPECT_EQ(fontx[0]->Font, fbi[0]->Font);
  EXPECT_EQ(fontx[1]->Font, fbi[1]->Font);
  EXPECT_NE(fbi[0]->Font, nullptr);
  EXPECT_TRUE(fbi[0]->Font->IsDefault);

  // The legend children sit under LEGEND, inside CHARTFORMAT.
  std::vector<const TChartRecord*> legends;
  Collect(*root, chrLEGEND, legends);
  ASSERT_EQ(legends.size(), 1u);
  ASSERT_EQ(legends[0]->Count(), 2);
  EXPECT_EQ(legends[0]->Item(1).RecordId, chrTEXT);
  EXPECT_EQ(legends[0]->Item(1).Count(), 2);

  // The category axis opens with its category range, the value axis with its value range, each
  // before its ticks.
  std::vector<const TChartRecord*> axes;
  Collect(*root, chrAXIS, axes);
  ASSERT_EQ(axes.size(), 2u);
  const std::vector<std::uint16_t> children[] = {
      {0x1020 /* CATSERRANGE */, 0x1062 /* AXCEXT */, 0x101E /* TICK */},
      {0x101F /* VALUERANGE */, 0x101E, 0x1021 /* AXISLINEFORMAT */, chrLINEFORMAT}};
  for (std::size_t a = 0; a < axes.size(); ++a) {
    // The first word of an axis record is its type, and the axes stand in the order of their
    // types, 0 and then 1.
    EXPECT_EQ(axes[a]->Word(0), a);
    std::vector<std::uint16_t> ids;
    for (int i = 0; i < axes[a]->Count(); ++i) ids.push_back(axes[a]->Item(i).RecordId);
    EXPECT_EQ(ids, children[a]) << "axis " << a;
  }
}

TEST(ChartRecords, SeriesAndGroupSets) {
  FontBook book;
  auto root = NewChartRoot(nullptr);
  TChartRecord& series = InsertChartRecord(*root, -1, chrSERIES, false, 12);
  AddDefaultChartRecords(series, 2, book.Map());
  std::vector<std::uint16_t> ids;
  for (int i = 0; i < series.Count(); ++i) ids.push_back(series.Item(i).RecordId);
  EXPECT_EQ(ids, (std::vector<std::uint16_t>{chrAI, chrAI, chrAI, chrAI, chrDATAFORMAT, chrSERTOCRT}));
  // A series' data format starts with its bar shape alone.
  EXPECT_EQ(series.Item(4).Count(), 1);
  EXPECT_EQ(series.Item(4).Item(0).RecordId, chr3DBARSHAPE);

  // The sets with four top records have a data format as the fourth, which brings five children of
  // its own. Set 3 is no group but the content of a data format; it is put into a CHARTFORMAT here
  // just to have a parent.
  struct Case {
    int kind;
    std::uint16_t first;
    int top;  // records at the top of the group list
  } cases[] = {{4, 0x101A, 4}, {5, chrBAR, 3}, {6, chrLINE, 3}, {7, 0x1019, 3},
               {8, 0x103E, 4}, {9, 0x101B, 4}, {10, 0x103F, 4}, {3, chr3DBARSHAPE, 5}};
  for (const Case& c : cases) {
    auto group = NewChartRoot(nullptr);
    TChartRecord& format = InsertChartRecord(*group, -1, chrCHARTFORMAT, false, 20);
    AddDefaultChartRecords(format, c.kind, book.Map());
    ASSERT_EQ(format.Count(), c.top) << c.kind;
    EXPECT_EQ(format.Item(0).RecordId, c.first) << c.kind;
    if (c.top == 4) {
      EXPECT_EQ(format.Item(3).RecordId, chrDATAFORMAT);
      EXPECT_EQ(format.Item(3).Count(), 5);
    }
    // Set 3 has no legend; in the other sets the legend is the third record and has two children.
    if (c.kind != 3) {
      EXPECT_EQ(format.Item(2).Count(), 2) << "legend children of kind " << c.kind;
    }
  }
  auto none = NewChartRoot(nullptr);
  AddDefaultChartRecords(*none, 11, book.Map());
  // A set number that is not known adds nothing and raises no error.
  EXPECT_EQ(none->Count(), 0);
}

TEST(ChartRecords, WrittenTreeReadsBackToTheSameRecords) {
  FontBook book;
  const TChartFonts fonts = book.Map();
  auto root = NewChartRoot(nullptr);
  AddDefaultChartRecords(*root, 0, fonts);
  const core::Bytes first = WriteBook([&](TXLSStream& s) { WriteChartRecords(*root, s, fonts); });

  const auto records = Records(first);
  ASSERT_EQ(records.front().first, chrBOF);
  EXPECT_EQ(records.back().first, chrEOF);
  int begins = 0, ends = 0;
  std::vector<int> fbiFonts;
  for (const auto& [id, body] : records) {
    begins += id == chrBEGIN;
    ends += id == chrEND;
    // The word at offset 8 of an FBI holds the font's index in the file.
    if (id == chrFBI) fbiFonts.push_back(core::load_le16(body.data() + 8));
  }
  EXPECT_EQ(fbiFonts, (std::vector<int>{6, 7}));  // the keys became the fonts' file indexes
  // One BEGIN and one END for each of the 13 records that have children.
  EXPECT_EQ(begins, 13);
  EXPECT_EQ(begins, ends);

  TXLSStream in;
  in.SetInputStream(first);
  in.Open("");
  auto back = NewChartRoot(nullptr);
  ReadChartRecords(*back, in, fonts);
  EXPECT_EQ(CountRecords(*back), 64);
  std::vector<const TChartRecord*> fontx;
  Collect(*back, chrFONTX, fontx);
  ASSERT_EQ(fontx.size(), 2u);
  // The index 7 in the stream leads back to the very font object the first tree used, since both
  // trees share one book.
  EXPECT_EQ(fontx[1]->Font, book.fonts.GetItem(7));
  EXPECT_EQ(WriteBook([&](TXLSStream& s) { WriteChartRecords(*back, s, fonts); }), first);
}

// An FBI edited to another length is written at its own ten bytes: a short one padded with zeros, a
// long one cut, its font's file index at offset 8 either way.
TEST(ChartRecords, AnFBIIsWrittenAtItsFixedLength) {
  FontBook book;
  const TChartFonts fonts = book.Map();
  auto root = NewChartRoot(nullptr);
  for (const int length : {4, 12}) {
    TChartRecord& fbi = InsertChartRecord(*root, -1, chrFBI, false, length);
    // Bytes that count up from 0xA0 show at once which positions were kept, cut or overwritten.
    for (int i = 0; i < length; ++i) fbi.Data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0xA0 + i);
    fbi.Font = book.fonts.GetItem(3);
  }
  std::vector<core::Bytes> written;
  for (const auto& [id, body] : Records(WriteBook([&](TXLSStream& s) { WriteChartRecords(*root, s, fonts); })))
    if (id == chrFBI) written.push_back(body);
  // The four-byte body gets zeros at offsets 4 to 7 and then the font index 3. The twelve-byte
  // body keeps A0 to A7; the index replaces A8 and A9, and AA and AB are dropped.
  EXPECT_EQ(written, (std::vector<core::Bytes>{{0xA0, 0xA1, 0xA2, 0xA3, 0, 0, 0, 0, 3, 0},
                                               {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 3, 0}}));
}

TEST(ChartRecords, DrawingsGelFramesAndDamagedStreams) {
  FontBook book;
  const TChartFonts fonts = book.Map();
  const core::Bytes big(100, 0x5A), small(40, 0x11), gel1(3000, 1), gel2(8224, 2), gel3(50, 3);
  const core::Bytes file = WriteBook([&](TXLSStream& s) {
    s.WriteRecord(chrBOF, core::Bytes(16).data(), 16);
    // Two drawings of different size: the 40-byte one leaves no record in the tree, while the
    // 100-byte one goes to the owner and leaves a placeholder that marks its position.
    s.WriteRecord(chrMSODRAWING, small.data(), 40);
    s.WriteRecord(chrMSODRAWING, big.data(), 100);
    s.WriteRecord(chrGELFRAME, gel1.data(), 3000);
    s.WriteRecord(chrCONTINUE, gel2.data(), 8224);
    s.WriteRecord(chrCONTINUE, gel3.data(), 50);
    s.WriteHeader(chrEND, 0);  // an END at the top level ends the read
    // Stands behind the closing END, so it must not turn up in the tree; the count of three below
    // confirms that.
    s.WriteRecord(0x1065, "\x02\x00", 2);
  });
  FakeOwner owner;
  auto root = NewChartRoot(&owner);
  TXLSStream in;
  in.SetInputStream(file);
  in.Open("");
  ReadChartRecords(*root, in, fonts);
  ASSERT_EQ(root->Count(), 3);  // BOF, the drawing placeholder, GELFRAME
  EXPECT_EQ(owner.read, big);
  // The CONTINUE bodies are joined to the record they follow: 3000 + 8224 + 50 = 11274 bytes.
  EXPECT_EQ(root->Item(2).Data.size(), 3000u + 8224 + 50);

  const auto records = Records(WriteBook([&](TXLSStream& s) { WriteChartRecords(*root, s, fonts); }));
  // Writing splits the joined body afresh at the record limit of 8224 bytes, so the three uneven
  // pieces come out as two, 8224 and 3050.
  ASSERT_EQ(records.size(), 4u);  // BOF, MSODRAWING, GELFRAME and its CONTINUE
  EXPECT_EQ(records[1].first, chrMSODRAWING);
  EXPECT_EQ(records[2].first, chrGELFRAME);
  EXPECT_EQ(records[2].second.size(), 8224u);
  EXPECT_EQ(records[3].first, chrCONTINUE);
  EXPECT_EQ(records[3].second.size(), 3000u + 50);
  EXPECT_EQ(owner.writes, 1);

  // Without an owner a large drawing has nowhere to go.
  auto orphan = NewChartRoot(nullptr);
  TXLSStream again;
  again.SetInputStream(file);
  again.Open("");
  EXPECT_THROW(ReadChartRecords(*orphan, again, fonts), Exception);
  // Nor is a drawing's place in a tree written without one: neither under a root without an owner nor
  // in records under no root.
  auto ownerless = NewChartRoot(nullptr);
  InsertChartRecord(*ownerless, -1, chrMSODRAWING, false, 0);
  // A lone record with no root above it, so looking upwards for an owner finds none.
  TChartRecord rootless(nullptr, chrBEGIN, {});
  InsertChartRecord(rootless, -1, chrMSODRAWING, false, 0);
  for (const TChartRecord* tree :
       {static_cast<const TChartRecord*>(ownerless.get()), static_cast<const TChartRecord*>(&rootless)}) {
    SCOPED_TRACE(tree == &rootless ? "under no root" : "a root without an owner");
    EXPECT_THROW(WriteBook([&](TXLSStream& s) { WriteChartRecords(*tree, s, fonts); }), Exception);
  }

  // BEGIN with nothing before it; a FONTX naming no FBI when the last top record is one.
  const core::Bytes badBegin = WriteBook([](TXLSStream& s) { s.WriteHeader(chrBEGIN, 0); });
  TXLSStream b;
  b.SetInputStream(badBegin);
  b.Open("");
  auto r1 = NewChartRoot(nullptr);
  EXPECT_THROW(ReadChartRecords(*r1, b, fonts), Exception);

  auto r2 = NewChartRoot(nullptr);
  InsertChartRecord(*r2, -1, chrFBI, false, 10);
  // The tree has an FBI, but not one with this key; the lookup throws instead of returning null.
  EXPECT_THROW(FindFBIFont(*r2, 0x33), Exception);
}

TEST(ChartRecords, FontxIsReadAsItsFontIndex) {
  // A FONTX body longer or shorter than its two-byte font index is read as that index, so that a
  // save writes the record at its size.
  FontBook book;
  const core::Bytes file = WriteBook([](TXLSStream& s) {
    const std::uint8_t longer[] = {1, 0, 0xAA, 0xBB};
    s.WriteRecord(chrFONTX, longer, 4);
    const std::uint8_t shorter[] = {3};
    s.WriteRecord(chrFONTX, shorter, 1);
  });
  TXLSStream in;
  in.SetInputStream(file);
  in.Open("");
  auto root = NewChartRoot(nullptr);
  ReadChartRecords(*root, in, book.Map());
  std::vector<const TChartRecord*> fontx;
  Collect(*root, chrFONTX, fontx);
  ASSERT_EQ(fontx.size(), 2u);
  // The extra bytes AA BB are dropped from the first record, and the single byte 3 of the second
  // is completed with a zero high byte.
  EXPECT_EQ(fontx[0]->Data, (core::Bytes{1, 0}));
  EXPECT_EQ(fontx[1]->Data, (core::Bytes{3, 0}));
}

TEST(ChartRecords, DeepNestingAndTruncationAreSafe) {
  FontBook book;
  const TChartFonts fonts = book.Map();
  const core::Bytes deep = WriteBook([](TXLSStream& s) {
    // Each BEGIN follows a record that can be its parent, so the stream does not fail for the
    // reason tested above, a BEGIN with nothing before it. No END closes the levels, which leaves
    // 5000 of them open.
    for (int i = 0; i < 5000; ++i) {
      s.WriteHeader(0x1051, 0);
      s.WriteHeader(chrBEGIN, 0);
    }
  });
  TXLSStream in;
  in.SetInputStream(deep);
  in.Open("");
  auto root = NewChartRoot(nullptr);
  EXPECT_THROW(ReadChartRecords(*root, in, fonts), Exception);

  // Records cut short: what was read stays, nothing escapes but the library's error.
  auto full = NewChartRoot(nullptr);
  AddDefaultChartRecords(*full, 0, fonts);
  core::Bytes stream;
  {
    TXLSStream s;
    s.CreateMemory();
    WriteChartRecords(*full, s, fonts);
    stream = s.MemoryBytes();
  }
  // Steps of seven bytes make the cuts fall inside headers as well as inside bodies. The cut at 0
  // is an empty stream.
  for (std::size_t cut = 0; cut < stream.size(); cut += 7) {
    const core::Bytes file = WriteBook([&](TXLSStream& s) { s.WriteRaw(stream.data(), static_cast<int>(cut)); });
    TXLSStream t;
    t.SetInputStream(file);
    t.Open("");
    auto r = NewChartRoot(nullptr);
    // A cut stream may be read or refused; both pass. An exception of another type would leave the
    // test and fail it.
    try {
      ReadChartRecords(*r, t, fonts);
    } catch (const Exception&) {
    }
    // A part of the stream can never give more records than the 64 of the complete tree.
    EXPECT_LE(CountRecords(*r), 64);
  }
}

TEST(ChartRecords, EditingHelpers) {
  auto root = NewChartRoot(nullptr);
  InsertChartRecord(*root, -1, chrSERIES, false, 12);
  // Index -1 appends, while index 0 inserts in front, so the series moves from 0 to 1.
  InsertChartRecord(*root, 0, chrBOF, false, 16);
  // The true asks for the record class that has an update hook, which the cast below confirms.
  InsertChartRecord(*root, -1, chrGELFRAME, true, 0);
  EXPECT_EQ(IndexOfChartRecord(*root, chrSERIES), 1);
  EXPECT_NE(dynamic_cast<TChartRecordUpdate*>(&root->Item(2)), nullptr);
  EXPECT_TRUE(DeleteChartRecord(*root, chrSERIES));
  // The first call removed the only series, so the second finds nothing and reports false.
  EXPECT_FALSE(DeleteChartRecord(*root, chrSERIES));
  TChartRecord& bof = root->Item(0);
  // Resize takes a change in length, not a new length: 16 - 6 = 10. Taking 20 from those 10 would
  // go below zero and throws.
  bof.Resize(-6);
  EXPECT_EQ(bof.DataLength(), 10);
  EXPECT_THROW(bof.Resize(-20), Exception);
  // A word at offset 9 would need bytes 9 and 10, but the last byte of a ten-byte body is at
  // offset 9.
  EXPECT_THROW(bof.Word(9), Exception);
  EXPECT_EQ(FindChartRoot(&bof), root.get());
  // Two records are left in the root, so index 9 is past the end and is refused, not treated as an
  // append.
  EXPECT_THROW(InsertChartRecord(*root, 9, chrEOF, false, 0), Exception);
}
