#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "biff/drawing/drawing_group.h"
#include "core/strings.h"
#include "core/unicode.h"

using namespace biff;

namespace {

struct FakeDrawing : TEscherDrawingBase {
  int Shapes = 0;
  std::uint32_t LastSpId = 0;
  int TopLevelShapeCount() const override { return Shapes; }
  std::uint32_t SpIdCur() const override { return LastSpId; }
};

core::Bytes Pattern(std::size_t N, std::uint8_t Seed) {
  core::Bytes b(N);
  for (std::size_t i = 0; i < N; ++i) b[i] = static_cast<std::uint8_t>(Seed + i * 7 + (i >> 5));
  return b;
}

// A BSE record of one reference holding Blip (a whole BLIP record) of type Type.
core::Bytes BseRecord(std::uint8_t Type, const core::Bytes& Blip) {
  core::ByteWriter bse;
  TMSOHeader::Make(2, Type, msoBSE, 36 + static_cast<std::uint32_t>(Blip.size())).Write(bse);
  bse.u8(Type);
  bse.u8(Type);
  bse.bytes(core::Bytes(16, 0));
  bse.u16le(0xFF);
  bse.u32le(static_cast<std::uint32_t>(Blip.size()));
  bse.u32le(1);
  bse.bytes(core::Bytes(8, 0));
  bse.bytes(Blip);
  return bse.take();
}

// A PNG BLIP record of instance Instance: IdBytes of identifier (16, or 32 for an odd instance), the
// tag byte, then Png.
core::Bytes PngBlip(std::uint16_t Instance, std::size_t IdBytes, std::uint8_t IdFill, const core::Bytes& Png) {
  core::ByteWriter blip;
  TMSOHeader::Make(0, Instance, 0xF01E, static_cast<std::uint32_t>(IdBytes + 1 + Png.size())).Write(blip);
  blip.bytes(core::Bytes(IdBytes, IdFill));
  blip.u8(0xFF);
  blip.bytes(Png);
  return blip.take();
}

// A drawing group container holding Inner.
core::Bytes DggContainer(const core::Bytes& Inner) {
  core::ByteWriter all;
  TMSOHeader::Make(0xF, 0, msoDggContainer, static_cast<std::uint32_t>(Inner.size())).Write(all);
  all.bytes(Inner);
  return all.take();
}

// A temporary file removed when the test ends.
struct TempFile {
  std::filesystem::path path;
  TempFile(const std::string& Name, const core::Bytes& Bytes)
      : path(std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "-" + Name)) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
  }
  ~TempFile() { std::filesystem::remove(path); }
};

}  // namespace

TEST(DrawingGroup, NewDrawingsGetIdsAndSpIdBases) {
  TEscherGroup g;
  FakeDrawing d1, d2, d3;
  std::uint32_t dg = 0, base = 0;
  g.NewDrawing(&d1, dg, base);
  EXPECT_EQ(dg, 1u);
  EXPECT_EQ(base, 1024u);
  EXPECT_TRUE(g.HasDrawings());
  EXPECT_EQ(g.DefaultProperties.GetValue(385), 0x08000041);
  g.NewDrawing(&d2, dg, base);
  EXPECT_EQ(dg, 2u);
  EXPECT_EQ(base, 2048u);
  EXPECT_EQ(g.DGG.CDgSaved, 2u);

  // Removing drawing 1 leaves dgid 2; the next drawing must not reuse it.
  g.RemoveCluster(1);
  g.NewDrawing(&d3, dg, base);
  EXPECT_NE(dg, 2u);
  EXPECT_EQ(base, 3072u);
  EXPECT_THROW(g.RemoveCluster(9), Exception);
  EXPECT_THROW(g.MarkChanged(9), Exception);
}

// The colour lists a group writes (the split-menu colours a new group starts with, the recently used
// colours a read group kept): each an atom, version 0, its instance the number of colours, four
// bytes a colour; read back, the same colours.
TEST(DrawingGroup, ColourListsAreAtomsCountingTheirColours) {
  TEscherGroup made;
  FakeDrawing d;
  std::uint32_t dg = 0, base = 0;
  made.NewDrawing(&d, dg, base);
  made.MRUColors = {0x08000040, 0x00FF0000};
  const core::Bytes bytes = made.SaveToBuffer();
  const struct {
    const char* what;
    std::uint16_t type;
    std::vector<std::uint32_t> colours;
  } cases[] = {
      {"recently used colours", msoColorMRUContainer, {0x08000040, 0x00FF0000}},
      {"split-menu colours", msoSplitMenuColorContainer, {0x0800000D, 0x0800000C, 0x08000017, 0x100000F7}},
  };
  TEscherGroup back;
  back.ReadFromBuffer(bytes);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The group's records, one after the other behind its container's header.
    std::size_t at = 8;
    while (at + 8 <= bytes.size() && core::load_le16(bytes.data() + at + 2) != c.type)
      at += 8 + core::load_le32(bytes.data() + at + 4);
    ASSERT_LE(at + 8, bytes.size()) << "no record";
    EXPECT_EQ(core::load_le16(bytes.data() + at), c.colours.size() << 4) << "version 0, the count as instance";
    ASSERT_EQ(core::load_le32(bytes.data() + at + 4), 4 * c.colours.size());
    ASSERT_LE(at + 8 + 4 * c.colours.size(), bytes.size());
    std::vector<std::uint32_t> written;
    for (std::size_t i = 0; i < c.colours.size(); ++i)
      written.push_back(core::load_le32(bytes.data() + at + 8 + 4 * i));
    EXPECT_EQ(written, c.colours);
    EXPECT_EQ(c.type == msoColorMRUContainer ? back.MRUColors : back.SplitMenuColors, c.colours);
  }
}

TEST(DrawingGroup, SpIdBaseContinuesAfterTheLargestReadId) {
  TEscherGroup g;
  core::ByteWriter w;
  TMSOHeader::Make(0xF, 0, msoDggContainer, 8 + 24).Write(w);
  TMSOHeader::Make(0, 0, msoDgg, 24).Write(w);
  for (std::uint32_t v : {3075u, 2u, 4u, 1u, 1u, 3u}) w.u32le(v);
  g.ReadFromBuffer(w.take());
  ASSERT_EQ(g.DGG.Clusters.size(), 1u);
  EXPECT_EQ(g.DGG.Clusters[0].CSpIdCur, 3u);
  FakeDrawing d;
  std::uint32_t dg = 0, base = 0;
  g.NewDrawing(&d, dg, base);
  EXPECT_EQ(base, 4096u);
  EXPECT_EQ(dg, 2u);
}

TEST(DrawingGroup, ClustersWithoutADrawingKeepWhatWasRead) {
  TEscherGroup g;
  FakeDrawing d;
  d.Shapes = 2;
  d.LastSpId = 1026;
  g.DGG.Clusters.push_back({1, 0, nullptr, false});
  g.DGG.Clusters.push_back({2, 7, nullptr, false});
  g.DGG.CDgSaved = 2;
  g.DefaultProperties.Add(191, 1);
  g.DefaultProperties.UpdateCount();
  g.AttachDrawing(&d, 1);
  g.MarkChanged(1);
  const core::Bytes b = g.SaveToBuffer();
  TEscherGroup back;
  back.ReadFromBuffer(b);
  EXPECT_EQ(back.DGG.CSpSaved, 3u);  // dgid 1 alone: two shapes and its group
  EXPECT_EQ(back.DGG.SpIdMax, 1026u);
  ASSERT_EQ(back.DGG.Clusters.size(), 2u);
  EXPECT_EQ(back.DGG.Clusters[0].CSpIdCur, 3u);
  EXPECT_EQ(back.DGG.Clusters[1].CSpIdCur, 7u);
}

TEST(DrawingGroup, JpegBseLayoutAndRoundTrip) {
  const core::Bytes jpeg = Pattern(1000, 3);
  TEscherGroup g;
  FakeDrawing d;
  std::uint32_t dg, base;
  g.NewDrawing(&d, dg, base);
  TMSOPicture& p = g.AddPicture();
  p.LoadFromStream(jpeg, "photo.jpg", msoblipJPEG);
  p.RefCount = 1;
  EXPECT_EQ(p.Name, "Picture 1");
  const core::Bytes b = g.SaveToBuffer();
  EXPECT_EQ(core::load_le32(b.data() + 4), b.size() - 8);  // the container length adds up

  // Find the BSE: after the container header, the FDGG (8 + 16 + 8) and the store header.
  const std::size_t bse = 8 + 32 + 8;
  EXPECT_EQ(core::load_le16(b.data() + bse - 6), msoBStoreContainer);
  EXPECT_EQ(core::load_le32(b.data() + bse + 4), 1000u + 61);
  const std::size_t blip = bse + 8 + 36;
  EXPECT_EQ(core::load_le16(b.data() + blip), 0x46A << 4);
  EXPECT_EQ(core::load_le16(b.data() + blip + 2), 0xF01D);
  EXPECT_EQ(core::load_le32(b.data() + blip + 4), 1000u + 17);

  TEscherGroup back;
  back.ReadFromBuffer(b);
  back.AttachDrawing(&d, 1);
  back.MarkChanged(1);
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.GetItem(0).Data, jpeg);
  EXPECT_EQ(back.GetItem(0).Kind, msoblipJPEG);
  EXPECT_EQ(back.GetItem(0).Id, io::TMD4Hash::Of(jpeg));
  EXPECT_EQ(back.GetItem(0).Index, 0);
  EXPECT_EQ(back.SaveToBuffer(), b);
}

TEST(DrawingGroup, UnreferencedPicturesAreSkippedAndIndexesKept) {
  TEscherGroup g;
  g.DefaultProperties.Add(191, 1);
  g.DefaultProperties.UpdateCount();
  for (int i = 0; i < 3; ++i) {
    TMSOPicture& p = g.AddPicture();
    p.LoadFromStream(Pattern(50 + i, static_cast<std::uint8_t>(i)), "p" + std::to_string(i) + ".png", msoblipPNG);
    p.RefCount = i == 0 ? 0 : 1;
  }
  TEscherGroup back;
  back.ReadFromBuffer(g.SaveToBuffer());
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.GetItem(0).Index, 1);
  EXPECT_EQ(back.GetItem(0).Data, Pattern(51, 1));
  std::vector<int> indexes;
  back.GetFileIndexes(indexes);
  EXPECT_EQ(indexes, (std::vector<int>{1, 2}));
}

// Delete, like GetItem, refuses an index outside the store instead of erasing past it.
TEST(DrawingGroup, DeletingAPictureOutsideTheStoreIsAnErrorAndTakesNothing) {
  TEscherGroup g;
  g.AddPicture().Name = "first";
  g.AddPicture().Name = "second";
  for (const int index : {-1, 2, 1000}) {
    SCOPED_TRACE(index);
    EXPECT_THROW(g.Delete(index), std::out_of_range);
    EXPECT_EQ(g.Count(), 2);
  }
  g.Delete(0);
  ASSERT_EQ(g.Count(), 1);
  EXPECT_EQ(g.GetItem(0).Name, "second");
}

TEST(DrawingGroup, MetafilesAreDeflatedAndLosePlaceableHeader) {
  core::Bytes wmf(22, 0);
  core::store_le32(wmf.data(), 0x9AC6CDD7u);
  const core::Bytes records = Pattern(3000, 9);
  wmf.insert(wmf.end(), records.begin(), records.end());
  TempFile file("chart.WMF", wmf);

  TEscherGroup g;
  g.DefaultProperties.Add(191, 1);
  g.DefaultProperties.UpdateCount();
  TMSOPicture& p = g.AddPicture();
  p.LoadFromFile(file.path.string());
  p.RefCount = 1;
  EXPECT_EQ(p.Kind, msoblipWMF);
  EXPECT_EQ(p.Data, records);
  EXPECT_THROW(g.AddPicture().LoadFromFile(file.path.string()), Exception);  // the name is in the store

  const core::Bytes b = g.SaveToBuffer();
  const std::size_t header = 8 + 24 + 8 + 8 + 36 + 8 + 16;  // to the metafile header of the first BLIP
  EXPECT_EQ(core::load_le32(b.data() + header), 3000u);
  EXPECT_EQ(core::load_le32(b.data() + header + 12), 100u);  // rcBounds right and bottom
  EXPECT_EQ(core::load_le32(b.data() + header + 16), 100u);
  EXPECT_LT(core::load_le32(b.data() + header + 28), 3000u);  // cbSave: deflated
  TEscherGroup back;
  back.ReadFromBuffer(b);
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.GetItem(0).Data, records);
}

// Only a Windows metafile with a whole placeable header loses its first 22 bytes: a picture of another
// kind that starts with the same four bytes, a metafile too short for the header and a file shorter
// than the four bytes are kept whole.
TEST(DrawingGroup, OnlyAPlaceableMetafileLosesItsHeader) {
  core::Bytes keyed(4);
  core::store_le32(keyed.data(), 0x9AC6CDD7u);
  const core::Bytes records = Pattern(40, 5);
  keyed.insert(keyed.end(), records.begin(), records.end());
  const struct {
    const char* what;
    core::Bytes bytes;
    const char* name;
    TMSOBlipType kind;
    std::size_t skipped;
  } cases[] = {
      {"placeable metafile", keyed, "a.wmf", msoblipWMF, 22},
      {"placeable header without records", core::Bytes(keyed.begin(), keyed.begin() + 22), "h.wmf", msoblipWMF, 22},
      {"PNG starting as one", keyed, "a.png", msoblipPNG, 0},
      {"enhanced metafile starting as one", keyed, "a.emf", msoblipEMF, 0},
      {"metafile shorter than the header", core::Bytes(keyed.begin(), keyed.begin() + 21), "b.wmf", msoblipWMF, 0},
      {"two bytes", {0xD7, 0xCD}, "c.png", msoblipPNG, 0},
  };
  for (const auto& c : cases) {
    TMSOPicture p(nullptr);
    p.LoadFromStream(c.bytes, c.name, c.kind);
    EXPECT_EQ(p.Data, core::Bytes(c.bytes.begin() + static_cast<std::ptrdiff_t>(c.skipped), c.bytes.end())) << c.what;
  }
}

// A Windows metafile's BLIP holds it without its placeable header, which an .xlsx picture needs (no
// reader knows its size without it): as a file it gets the header back from the BLIP's bounds and size,
// and an .xls save keeps them.
TEST(DrawingGroup, AMetafileAsAFileGetsItsPlaceableHeaderBack) {
  const core::Bytes records = Pattern(60, 3);
  core::ByteWriter blip;
  TMSOHeader::Make(0, 0x216, 0xF01B, 16 + 34 + 60).Write(blip);
  blip.bytes(core::Bytes(16, 0xCD));
  blip.u32le(60);
  // Bounds 2000 by 1000 units, 2 by 1 inches in EMU.
  for (std::int32_t v : {0, 0, 2000, 1000, 1828800, 914400}) blip.u32le(static_cast<std::uint32_t>(v));
  blip.u32le(60);
  blip.u8(0xFE);  // stored as it is
  blip.u8(0xFE);
  blip.bytes(records);
  const core::Bytes blipBytes = blip.take();
  const core::Bytes bseBytes = BseRecord(msoblipWMF, blipBytes);
  core::ByteWriter all;
  TMSOHeader::Make(0xF, 0, msoDggContainer, 8 + static_cast<std::uint32_t>(bseBytes.size())).Write(all);
  TMSOHeader::Make(0xF, 1, msoBStoreContainer, static_cast<std::uint32_t>(bseBytes.size())).Write(all);
  all.bytes(bseBytes);

  TEscherGroup g;
  g.ReadFromBuffer(all.take());
  ASSERT_EQ(g.Count(), 1);
  const core::Bytes file = g.GetItem(0).SaveToBytes();
  ASSERT_EQ(file.size(), 22u + records.size());
  EXPECT_EQ(core::load_le32(file.data()), 0x9AC6CDD7u);
  EXPECT_EQ(core::load_le16(file.data() + 6), 0);  // left, top, right, bottom
  EXPECT_EQ(core::load_le16(file.data() + 8), 0);
  EXPECT_EQ(core::load_le16(file.data() + 10), 2000);
  EXPECT_EQ(core::load_le16(file.data() + 12), 1000);
  EXPECT_EQ(core::load_le16(file.data() + 14), 1000);  // units per inch
  std::uint16_t checksum = 0;
  for (int i = 0; i < 10; ++i) checksum ^= core::load_le16(file.data() + 2 * i);
  EXPECT_EQ(core::load_le16(file.data() + 20), checksum);
  EXPECT_EQ(core::Bytes(file.begin() + 22, file.end()), records);
  TEscherGroup again;
  again.ReadFromBuffer(g.SaveToBuffer());
  ASSERT_EQ(again.Count(), 1);
  EXPECT_EQ(again.GetItem(0).SaveToBytes(), file);
}

// The units per inch of a metafile's placeable header come from its bounds over its size in EMU; a
// BLIP that gives no size (0 or less) takes twips, and what the division gives is kept within a word
// (1 to 65535): 0 units per inch would make the picture endless.
TEST(DrawingGroup, AMetafilesUnitsPerInchComeFromItsSizeOrAreTwips) {
  struct Case {
    std::int32_t extent;
    std::uint16_t unitsPerInch;
  } cases[] = {
      {1828800, 500},   // 1000 units over 2 inches
      {0, 1440},        // no size: twips
      {-914400, 1440},  // a size below 0 is none
      {1, 65535},       // a thousand units in a 914400th of an inch: as many as a word holds
      {2147483647, 1},  // under half a unit an inch: one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extent);
    core::ByteWriter blip;
    TMSOHeader::Make(0, 0x216, 0xF01B, 16 + 34 + 8).Write(blip);
    blip.bytes(core::Bytes(16, 0xCD));
    blip.u32le(8);
    for (std::int32_t v : {0, 0, 1000, 500, c.extent, 457200}) blip.u32le(static_cast<std::uint32_t>(v));
    blip.u32le(8);
    blip.u8(0xFE);
    blip.u8(0xFE);
    blip.bytes(Pattern(8, 4));
    const core::Bytes bseBytes = BseRecord(msoblipWMF, blip.take());
    core::ByteWriter inner;
    TMSOHeader::Make(0xF, 1, msoBStoreContainer, static_cast<std::uint32_t>(bseBytes.size())).Write(inner);
    inner.bytes(bseBytes);
    TEscherGroup g;
    g.ReadFromBuffer(DggContainer(inner.take()));
    ASSERT_EQ(g.Count(), 1);
    const core::Bytes file = g.GetItem(0).SaveToBytes();
    ASSERT_EQ(file.size(), 22u + 8);
    EXPECT_EQ(core::load_le16(file.data() + 14), c.unitsPerInch);
  }
}

// A Macintosh file stores a PICT in a BSE whose kind for Windows is the metafile it becomes there (WMF
// or EMF): the picture is the PICT its BLIP holds, as a file without a metafile's placeable header, and
// an .xls save writes the BSE's kinds and the BLIP as they were.
TEST(DrawingGroup, APictOfAMacFileIsAPictWhateverItsKindForWindows) {
  const core::Bytes pict = Pattern(40, 6);
  for (const std::uint8_t windows : {std::uint8_t{msoblipWMF}, std::uint8_t{msoblipEMF}}) {
    SCOPED_TRACE(static_cast<int>(windows));
    core::ByteWriter blip;
    TMSOHeader::Make(0, 0x542, 0xF01C, 16 + 34 + 40).Write(blip);
    blip.bytes(core::Bytes(16, 0xCD));
    blip.u32le(40);
    for (std::int32_t v : {0, 0, 300, 200, 914400, 609600}) blip.u32le(static_cast<std::uint32_t>(v));
    blip.u32le(40);
    blip.u8(0xFE);  // stored as it is
    blip.u8(0xFE);
    blip.bytes(pict);
    core::Bytes bse = BseRecord(windows, blip.take());
    bse[9] = msoblipPICT;  // btMacOS
    core::ByteWriter inner;
    TMSOHeader::Make(0xF, 1, msoBStoreContainer, static_cast<std::uint32_t>(bse.size())).Write(inner);
    inner.bytes(bse);
    TEscherGroup g;
    g.ReadFromBuffer(DggContainer(inner.take()));
    ASSERT_EQ(g.Count(), 1);
    EXPECT_EQ(g.GetItem(0).Kind, msoblipPICT);
    EXPECT_EQ(g.GetItem(0).SaveToBytes(), pict);

    const core::Bytes saved = g.SaveToBuffer();
    const std::size_t at = 8 + 24 + 8;  // the BSE, after the container and the DGG
    ASSERT_GT(saved.size(), at + 8 + 36 + 8);
    EXPECT_EQ(core::load_le16(saved.data() + at + 2), msoBSE);
    EXPECT_EQ(saved[at + 8], windows);
    EXPECT_EQ(saved[at + 9], msoblipPICT);
    EXPECT_EQ(core::load_le16(saved.data() + at + 8 + 36 + 2), 0xF01C);
    TEscherGroup again;
    again.ReadFromBuffer(saved);
    ASSERT_EQ(again.Count(), 1);
    EXPECT_EQ(again.GetItem(0).Kind, msoblipPICT);
    EXPECT_EQ(again.GetItem(0).Data, pict);
  }
}

TEST(DrawingGroup, BitmapFilesAreLimitedAndGetTheirHeaderBack) {
  auto bmp = [](std::size_t N) {
    core::Bytes b = Pattern(N, 1);
    b[0] = 'B';
    b[1] = 'M';
    return b;
  };
  TEscherGroup g;
  EXPECT_THROW(g.AddPicture().LoadFromStream(bmp(32768), "big.bmp", msoblipDIB), Exception);
  TMSOPicture& p = g.AddPicture();
  p.LoadFromStream(bmp(32767), "small.bmp", msoblipDIB);
  EXPECT_EQ(p.Size(), 32767u - 14);
  const core::Bytes saved = p.SaveToBytes();
  ASSERT_EQ(saved.size(), 32767u);
  EXPECT_EQ(core::load_le32(saved.data() + 2), 32767u);
  EXPECT_EQ(core::load_le32(saved.data() + 10), 54u);
  EXPECT_THROW(PictureTypeFromFileName("x.gif"), Exception);
  EXPECT_EQ(PictureTypeFromFileName("dir.v2/x.JPEG"), msoblipJPEG);
}

TEST(DrawingGroup, SecondIdentifierAndForeignRecordsAreHandled) {
  // A PNG BLIP with two identifiers (odd instance), an unknown container with a child, MRU colours.
  const core::Bytes png = Pattern(40, 5);
  const core::Bytes blipBytes = PngBlip(0x6E1, 32, 0xAB, png);
  const core::Bytes bseBytes = BseRecord(msoblipPNG, blipBytes);

  core::ByteWriter inner;
  TMSOHeader::Make(0xF, 1, msoBStoreContainer, static_cast<std::uint32_t>(bseBytes.size())).Write(inner);
  inner.bytes(bseBytes);
  TMSOHeader::Make(0xF, 0, 0xF123, 12).Write(inner);
  TMSOHeader::Make(0, 0, 0xF124, 4).Write(inner);
  inner.u32le(77);
  TMSOHeader::Make(0, 2, msoColorMRUContainer, 8).Write(inner);
  inner.u32le(1);
  inner.u32le(2);

  TEscherGroup g;
  g.ReadFromBuffer(DggContainer(inner.take()));
  ASSERT_EQ(g.Count(), 1);
  EXPECT_EQ(g.GetItem(0).Data, png);
  EXPECT_EQ(g.MRUColors, (std::vector<std::uint32_t>{1, 2}));
  ASSERT_EQ(g.OtherRecords.Count(), 2);
  EXPECT_EQ(g.OtherRecords.GetRecType(1), 0xF124);
  TEscherGroup again;
  again.ReadFromBuffer(g.SaveToBuffer());
  EXPECT_EQ(again.OtherRecords.Count(), 2);
  EXPECT_EQ(again.OtherRecords.GetData(1), g.OtherRecords.GetData(1));
}

// Containers the library does not know are kept however deep they nest, up to a limit past which
// the group is refused rather than followed: a chain of 16 is read and written back whole, one of
// 17 is an error.
TEST(DrawingGroup, ForeignContainersAreKeptToTheNestingLimit) {
  // Levels containers, each inside the one before, the innermost holding one atom.
  const auto nested = [](int Levels) {
    core::ByteWriter atom;
    TMSOHeader::Make(0, 0, 0xF124, 4).Write(atom);
    atom.u32le(0x01020304);
    core::Bytes inner = atom.take();
    for (int i = 0; i < Levels; ++i) {
      core::ByteWriter c;
      TMSOHeader::Make(0xF, static_cast<std::uint16_t>(i), 0xF123, static_cast<std::uint32_t>(inner.size())).Write(c);
      c.bytes(inner);
      inner = c.take();
    }
    return DggContainer(inner);
  };
  {
    TEscherGroup g;
    g.ReadFromBuffer(nested(16));
    ASSERT_EQ(g.OtherRecords.Count(), 17);
    EXPECT_EQ(g.OtherRecords.GetRecType(16), 0xF124);
    TEscherGroup again;
    again.ReadFromBuffer(g.SaveToBuffer());
    ASSERT_EQ(again.OtherRecords.Count(), 17);
    EXPECT_EQ(again.OtherRecords.GetData(16), g.OtherRecords.GetData(16));
  }
  TEscherGroup g;
  EXPECT_THROW(g.ReadFromBuffer(nested(17)), Exception);
}

// A BLIP in the picture store outside any BSE names no picture: it is passed over, and the
// pictures after it are read and numbered as if it were not there.
TEST(DrawingGroup, ABlipOutsideABseIsPassedOver) {
  const core::Bytes png = Pattern(40, 9);
  const core::Bytes blipBytes = PngBlip(0x6E0, 16, 0xCD, png);
  const core::Bytes bseBytes = BseRecord(msoblipPNG, blipBytes);

  core::ByteWriter inner;
  TMSOHeader::Make(0xF, 1, msoBStoreContainer, static_cast<std::uint32_t>(blipBytes.size() + bseBytes.size()))
      .Write(inner);
  inner.bytes(blipBytes);
  inner.bytes(bseBytes);

  TEscherGroup g;
  g.ReadFromBuffer(DggContainer(inner.take()));
  ASSERT_EQ(g.Count(), 1);
  EXPECT_EQ(g.GetItem(0).Data, png);
  EXPECT_EQ(g.GetItem(0).Index, 0);
}

TEST(DrawingGroup, DamagedGroupsRaiseTheLibrarysError) {
  TEscherGroup g;
  FakeDrawing d;
  std::uint32_t dg, base;
  g.NewDrawing(&d, dg, base);
  for (int i = 0; i < 2; ++i) {
    TMSOPicture& p = g.AddPicture();
    p.LoadFromStream(Pattern(300, static_cast<std::uint8_t>(i)), i ? "a.emf" : "b.png", i ? msoblipEMF : msoblipPNG);
    p.RefCount = 1;
  }
  const core::Bytes good = g.SaveToBuffer();
  std::mt19937 rng(7);
  int failures = 0;
  for (int round = 0; round < 3000; ++round) {
    core::Bytes b = good;
    if (round < 600) {
      b.resize(static_cast<std::size_t>(round) % good.size());
    } else {
      for (int k = 0; k < 1 + round % 4; ++k) b[rng() % b.size()] = static_cast<std::uint8_t>(rng());
    }
    TEscherGroup back;
    try {
      back.ReadFromBuffer(b);
    } catch (const core::Error&) {  // the library's own errors, the zlib wrapper's among them
      ++failures;
    }
  }
  EXPECT_GT(failures, 600);  // every truncation fails cleanly; nothing else escapes
}
