/*
 * Checks how pictures are measured, named, shared and written to a package. Small builders make
 * just enough of a PNG, JPEG, EMF or WMF header to carry a size, so no image files are needed; the
 * measuring tests use them whole and damaged. The store tests add pictures by file name or from
 * package parts and look them up again. Writing goes through a fake package that hands out
 * relationship ids and records the parts; a picture's bytes go out once until ResetWritten starts
 * the next save.
 */
#include "workbook/picture_store.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace workbook {
namespace {

std::vector<std::uint8_t> Png(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> d = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  // PNG stores numbers with the high byte first: a width of 300 is written as 0, 0, 1, 44.
  for (std::uint32_t v : {w, h})
    for (int s = 24; s >= 0; s -= 8) d.push_back(static_cast<std::uint8_t>(v >> s));
  // Five bytes complete the header chunk and four stand for its checksum. The checksum is left at
  // zero, so measuring must not insist on a correct one.
  d.insert(d.end(), {8, 2, 0, 0, 0, 0, 0, 0, 0});
  return d;
}

// SOI, an APP0 segment, optional fill bytes, SOF0 with the size, EOI.
std::vector<std::uint8_t> Jpeg(int w, int h, bool fill = false, std::uint8_t frame = 0xC0) {
  // The length 16 counts its own two bytes and the 14 after them. A scanner that adds it to the
  // position of the length field lands on the next marker.
  std::vector<std::uint8_t> d = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
  // JPEG allows additional 0xFF bytes before a marker, and a scanner has to step over them.
  if (fill) d.insert(d.end(), {0xFF, 0xFF});
  // In a frame header the height comes before the width, the reverse of the argument order. The
  // marker byte is a parameter so that a test can try other kinds of frame, or a segment that is
  // no frame.
  d.insert(d.end(), {0xFF, frame, 0, 17, 8, static_cast<std::uint8_t>(h >> 8), static_cast<std::uint8_t>(h),
                     static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w), 3});
  d.resize(d.size() + 15, 0);
  d.insert(d.end(), {0xFF, 0xD9});
  return d;
}

// Writes the first fields of an EMF header: record type, record size, the frame rectangle at
// offset 24 and the signature at 40. The frame is in hundredths of a millimetre, so 2540 is one
// inch. Right and bottom are stored as edges, which means a reader has to subtract left and top to
// get a size.
std::vector<std::uint8_t> Emf(int frameW, int frameH, int left = 0, int top = 0) {
  std::vector<std::uint8_t> d(108, 0);
  auto put = [&](int off, std::int32_t v) {
    // EMF fields are little-endian, so the low byte goes first.
    for (int i = 0; i < 4; ++i) d[static_cast<std::size_t>(off + i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put(0, 1);
  put(4, 108);
  put(24, left);
  put(28, top);
  put(32, left + frameW);
  put(36, top + frameH);
  put(40, 0x464D4520);
  return d;
}

// Writes a placeable WMF header: the key, a box of four 16-bit edges from offset 6 and the units
// per inch at 14. A negative width or height puts the right or bottom edge before the left or top
// one.
std::vector<std::uint8_t> PlaceableWmf(int w, int h, int unitsPerInch, int left = 0, int top = 0) {
  std::vector<std::uint8_t> d(40, 0);
  const std::uint32_t magic = 0x9AC6CDD7;
  for (int i = 0; i < 4; ++i) d[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(magic >> (8 * i));
  const int box[] = {left, top, left + w, top + h};
  for (int i = 0; i < 4; ++i) {
    d[static_cast<std::size_t>(6 + 2 * i)] = static_cast<std::uint8_t>(box[i]);
    d[static_cast<std::size_t>(7 + 2 * i)] = static_cast<std::uint8_t>(box[i] >> 8);
  }
  d[14] = static_cast<std::uint8_t>(unitsPerInch);
  d[15] = static_cast<std::uint8_t>(unitsPerInch >> 8);
  return d;
}

TEST(PictureStore, ImageSizes) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> data;
    std::uint8_t type;
    bool ok;
    int w, h;
  };
  std::vector<std::uint8_t> shortPng = Png(3, 2);
  // Twenty bytes end just after the width, so the height is missing.
  shortPng.resize(20);
  std::vector<std::uint8_t> truncatedSof = Jpeg(10, 20);
  // The cut comes right after the frame's length field, before the height and width.
  truncatedSof.resize(24);
  // A segment length includes its own two bytes, so 0 is impossible, and a scanner that trusted it
  // would not move on properly. In the next line the length 65535 would jump far beyond the 13
  // bytes present.
  std::vector<std::uint8_t> zeroLen = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 1, 2, 3, 4, 5, 6, 7};
  std::vector<std::uint8_t> hugeLen = {0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7};
  // EMF and WMF sizes come out at 96 pixels an inch. A WMF width of 2880 at 1440 units an inch is
  // 2 inches, or 192 pixels; a height of 720 is half an inch, or 48. A box from right to left
  // counts by its absolute size, and 0 units an inch is refused because it would be a divisor.
  // Marker C4 lies among the frame markers but holds a Huffman table, so it gives no size.
  const Case cases[] = {
      {"png", Png(300, 200), xitPng, true, 300, 200},
      {"wide png", Png(70000, 5), xitPng, true, 70000, 5},
      {"short png", shortPng, xitPng, false, 0, 0},
      {"png as jpeg", Png(3, 2), xitJpeg, false, 0, 0},
      {"jpeg", Jpeg(640, 480), xitJpeg, true, 640, 480},
      {"jpeg with fill bytes", Jpeg(33, 44, true), xitJpeg, true, 33, 44},
      {"8-byte jpeg", {0xFF, 0xD8, 0xFF, 0xC0, 0, 0, 0, 0}, xitJpeg, false, 0, 0},
      {"truncated jpeg", truncatedSof, xitJpeg, false, 0, 0},
      {"zero segment length", zeroLen, xitJpeg, false, 0, 0},
      {"segment past the end", hugeLen, xitJpeg, false, 0, 0},
      {"progressive jpeg", Jpeg(21, 34, false, 0xC2), xitJpeg, true, 21, 34},
      {"lossless jpeg", Jpeg(55, 89, false, 0xC3), xitJpeg, true, 55, 89},
      {"jpeg whose only C4 segment is a table", Jpeg(21, 34, false, 0xC4), xitJpeg, false, 0, 0},
      {"emf 1 inch by 2 inch", Emf(2540, 5080), xitEmf, true, 96, 192},
      {"emf framed away from the origin", Emf(2540, 5080, 1000, 3000), xitEmf, true, 96, 192},
      {"wmf 1440 units an inch", PlaceableWmf(2880, 720, 1440), xitWmf, true, 192, 48},
      {"wmf boxed away from the origin", PlaceableWmf(2880, 720, 1440, 300, 500), xitWmf, true, 192, 48},
      {"wmf boxed right to left", PlaceableWmf(-1440, -720, 1440, 3000, 2000), xitWmf, true, 96, 48},
      {"wmf without units", PlaceableWmf(2880, 720, 0), xitWmf, false, 0, 0},
      {"gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0}, xitUnknown, false, 0, 0},
  };
  for (const Case& c : cases) {
    TMemoryStream s(c.data);
    // Measuring has to start from the beginning wherever the stream stands, and it leaves the
    // stream at 0, on failure too.
    s.SetPosition(3);
    std::int32_t w = -1, h = -1;
    EXPECT_EQ(TXc12GraphicImages::GetImageSize(s, c.type, w, h), c.ok) << c.what;
    EXPECT_EQ(s.GetPosition(), 0) << c.what;
    if (c.ok) {
      EXPECT_EQ(w, c.w) << c.what;
      EXPECT_EQ(h, c.h) << c.what;
    }
  }
}

// Damaged headers of every kind: measuring stays inside the bytes and never reports a size of 0.
TEST(PictureStore, DamagedHeadersAreRefused) {
  std::mt19937 rng(42);
  const std::vector<std::vector<std::uint8_t>> seeds = {Png(9, 9), Jpeg(9, 9, true), Emf(100, 100),
                                                        PlaceableWmf(90, 90, 96)};
  for (int i = 0; i < 3000; ++i) {
    std::vector<std::uint8_t> d = seeds[static_cast<std::size_t>(i) % seeds.size()];
    // The data is cut at a random length from nothing to the whole, and then up to four bytes are
    // overwritten, so fields go missing as well as take odd values.
    d.resize(std::uniform_int_distribution<std::size_t>(0, d.size())(rng));
    const int flips = std::uniform_int_distribution<int>(0, 4)(rng);
    for (int f = 0; f < flips && !d.empty(); ++f)
      d[std::uniform_int_distribution<std::size_t>(0, d.size() - 1)(rng)] = static_cast<std::uint8_t>(rng());
    // The bytes are measured as every known type, not just their own, because a picture's
    // extension may not match its content.
    for (std::uint8_t type : {xitJpeg, xitPng, xitEmf, xitWmf}) {
      std::int32_t w = 0, h = 0;
      // Success is allowed, since a changed byte can still leave a readable header; what counts is
      // that both sides are then positive.
      if (TXc12GraphicImages::GetImageSize(d.data(), d.size(), type, w, h)) {
        EXPECT_GT(w, 0);
        EXPECT_GT(h, 0);
      }
    }
  }
}

TEST(PictureStore, TypesAndExtensions) {
  // The type comes from what follows the last dot, without regard to case. A name without a dot,
  // such as "png", is taken as the extension itself.
  EXPECT_EQ(TXc12GraphicImages::TypeFromName(u"a.JPG"), xitJpeg);
  EXPECT_EQ(TXc12GraphicImages::TypeFromName(u"x.y.Jpeg"), xitJpeg);
  EXPECT_EQ(TXc12GraphicImages::TypeFromName(u"png"), xitPng);
  EXPECT_EQ(TXc12GraphicImages::TypeFromName(u"b.gif"), xitUnknown);
  EXPECT_EQ(TXc12GraphicImages::ExtensionOf(xitWmf), u"wmf");
  // An unknown type has no extension of its own, so code that writes such a picture has to find
  // one elsewhere.
  EXPECT_THROW(TXc12GraphicImages::ExtensionOf(xitUnknown), Exception);
}

TEST(PictureStore, AddPictureNamesMeasuresAndWarns) {
  TXLSErrorManager errors;
  // Messages are collected in a list so that the codes can be checked below.
  errors.SetSaveToList(true);
  TXc12GraphicManager store(&errors);
  TMemoryStream png(Png(300, 200));
  TXc12GraphicImage* p = store.Images.AddPicture(png, u"C:/pics/chart.png");
  ASSERT_NE(p, nullptr);
  // The stored name is made from a running number and the extension of the type. The file name
  // given is not kept here, and ".JPG" becomes ".jpeg" further down.
  EXPECT_EQ(p->Name, u"Image1.png");
  EXPECT_EQ(p->Width, 300);
  EXPECT_EQ(p->Height, 200);
  EXPECT_EQ(p->Size(), static_cast<int>(Png(300, 200).size()));
  TMemoryStream jpg(Jpeg(10, 20));
  TXc12GraphicImage* j = store.Images.AddPicture(jpg, u"a.JPG");
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(j->Name, u"Image2.jpeg");
  TMemoryStream jpg2(Jpeg(10, 20));
  // The same file name in another case finds the picture already held; the count stays at 2.
  EXPECT_EQ(store.Images.AddPicture(jpg2, u"A.jpg"), j);
  EXPECT_EQ(store.Images.Count(), 2);

  TMemoryStream gif(std::vector<std::uint8_t>{'G', 'I', 'F'});
  // An unknown type and a picture that cannot be measured both give null, store nothing and leave
  // a warning: 3006 for the type, 3008 for the size.
  EXPECT_EQ(store.Images.AddPicture(gif, u"b.gif"), nullptr);
  TMemoryStream bad(std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xC0, 0, 0, 0, 0});
  EXPECT_EQ(store.Images.AddPicture(bad, u"bad.jpg"), nullptr);
  EXPECT_EQ(store.Images.Count(), 2);
  ASSERT_EQ(errors.Messages().size(), 2u);
  EXPECT_EQ(errors.Messages()[0].Code, 3006);
  EXPECT_NE(errors.Messages()[0].Text.find(u"b.gif"), std::u16string::npos);
  EXPECT_EQ(errors.Messages()[1].Code, 3008);

  // A picture of the name that lacks a side is measured from its own bytes when added again; one
  // whose bytes do not measure is still the picture of the name, with a warning.
  const struct { std::int32_t Width, Height; } unmeasured[] = {{0, 0}, {10, 0}, {0, 20}};
  // One missing side is enough to measure again, so a check that asked for both to be 0 would fail
  // on the last two rows.
  for (const auto& u : unmeasured) {
    j->Width = u.Width;
    j->Height = u.Height;
    TMemoryStream again(Jpeg(10, 20));
    EXPECT_EQ(store.Images.AddPicture(again, u"a.jpg"), j);
    EXPECT_EQ(j->Width, 10) << u.Width << "x" << u.Height;
    EXPECT_EQ(j->Height, 20) << u.Width << "x" << u.Height;
  }
  j->Width = 0;
  // The stream passed in below is a good JPEG, but the stored bytes are what gets measured. With
  // these three bytes that fails, so the width stays 0 and one more 3008 is added.
  j->Data = {1, 2, 3};
  TMemoryStream again(Jpeg(10, 20));
  EXPECT_EQ(store.Images.AddPicture(again, u"a.jpg"), j);
  EXPECT_EQ(j->Width, 0);
  ASSERT_EQ(errors.Messages().size(), 3u);
  EXPECT_EQ(errors.Messages()[2].Code, 3008);
  EXPECT_EQ(store.Images.Count(), 2);

  // A taken name is skipped.
  TMemoryStream read(Png(1, 1));
  // This puts a third picture into the store under the name Image4.png, the one the next new
  // picture would get; the store has to go on to Image5.
  store.Images.AddFromPackage(read, u"png", u"Image4.png", u"rId1", u"rId1");
  TMemoryStream next(Png(1, 1));
  EXPECT_EQ(store.Images.AddNew(next, xitPng)->Name, u"Image5.png");
}

TEST(PictureStore, SharedPackagePartAndFindByRel) {
  // A store works without an error manager.
  TXc12GraphicManager store(nullptr);
  TMemoryStream a(Png(5, 5));
  TXc12GraphicImage* first = store.Images.AddFromPackage(a, u"PNG", u"../media/image1.png", u"rId1", u"rId3");
  TMemoryStream b(Png(5, 5));
  // The target is the same as before, so this is a second use of one part: the existing picture
  // comes back with its count raised, and no second copy is stored.
  TXc12GraphicImage* second = store.Images.AddFromPackage(b, u"png", u"../media/image1.png", u"rId2", u"rId7");
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->RefCount, 2);
  EXPECT_EQ(first->ImageType, xitPng);
  // Pictures from a package are not measured as they are read, so a width of 0 means not known
  // yet.
  EXPECT_EQ(first->Width, 0);
  // The lookup key is the owner and the relationship id together, since ids are unique only within
  // their owner. Both pairs lead to the shared picture, while a mix of the two finds nothing.
  EXPECT_EQ(store.Images.FindByRel(u"rId1", u"rId3"), first);
  EXPECT_EQ(store.Images.FindByRel(u"rId2", u"rId7"), first);
  EXPECT_EQ(store.Images.FindByRel(u"rId2", u"rId3"), nullptr);
  // The second owner's relationship is its own: the first owner's rId7 is another part.
  EXPECT_EQ(store.Images.FindByRel(u"rId1", u"rId7"), nullptr);
  EXPECT_EQ(store.Images.FindByName(u"../media/IMAGE1.png"), nullptr);
}

// A picture part keeps the bytes from where its stream stands to its end: all of them from the
// start, the rest from further on, none from the end or past it (an empty part is an empty picture,
// not a failed read).
TEST(PictureStore, APackagePartKeepsTheRestOfItsStream) {
  const std::vector<std::uint8_t> bytes = {10, 11, 12, 13, 14};
  const struct {
    std::int64_t position;
    std::vector<std::uint8_t> kept;
  } cases[] = {{0, bytes}, {2, {12, 13, 14}}, {4, {14}}, {5, {}}, {7, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    TXc12GraphicManager store(nullptr);
    TMemoryStream data(bytes);
    // The position may stand beyond the end. At 7 of 5 bytes, size minus position would be -2,
    // which must count as nothing left and not as a size.
    data.SetPosition(c.position);
    TXc12GraphicImage* img = store.Images.AddFromPackage(data, u"png", u"image1.png", u"rId1", u"rId2");
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->Data, c.kept);
  }
  TXc12GraphicManager store(nullptr);
  TMemoryStream empty;
  EXPECT_TRUE(store.Images.AddFromPackage(empty, u"png", u"image1.png", u"rId1", u"rId2")->Data.empty());
}

// Stands in for the package writer: it answers with ids that can be foretold and notes the size of
// what is written. The number is turned into a single digit, so it serves for pictures 1 to 9.
class FakePackage : public TXc12ImagePackage {
public:
  std::map<std::u16string, std::size_t> written;
  int relates = 0;
  std::u16string RelateImage(int N, const std::u16string& Ext) override {
    ++relates;
    return u"rIdImg" + std::u16string(1, static_cast<char16_t>(u'0' + N)) + Ext;
  }
  void WriteImagePart(int N, const std::u16string& Ext, const std::uint8_t*, std::size_t Size) override {
    std::u16string key = std::u16string(1, static_cast<char16_t>(u'0' + N)) + u"." + Ext;
    // Writing the same part twice in one save is an error and fails the test right here.
    EXPECT_EQ(written.count(key), 0u);
    written[key] = Size;
  }
};

TEST(PictureStore, WriteImageOncePerSave) {
  TXc12GraphicManager store(nullptr);
  FakePackage pkg;
  store.Package = &pkg;
  TMemoryStream a(Png(5, 5)), b(Jpeg(4, 4));
  TXc12GraphicImage* p = store.Images.AddPicture(a, u"p.png");
  TXc12GraphicImage* j = store.Images.AddPicture(b, u"j.jpg");
  std::u16string rel;
  store.WriteImage(*j, rel);
  // The picture added second has number 2, even though it is the first to be written.
  EXPECT_EQ(rel, u"rIdImg2jpeg");
  store.WriteImage(*j, rel);
  store.WriteImage(*p, rel);
  // Three calls ask for three relationships, but two parts are written: the second use of the JPEG
  // refers to the bytes already in the package.
  EXPECT_EQ(pkg.relates, 3);
  EXPECT_EQ(pkg.written.size(), 2u);
  EXPECT_EQ(pkg.written[u"1.png"], Png(5, 5).size());
  // A new save goes to a new package, so the marks have to be removed first; otherwise the
  // pictures would get relationships to parts that were not written.
  store.ResetWritten();
  // The fake forgets its parts too, or its own check for double writing would fail.
  pkg.written.clear();
  store.WriteImage(*j, rel);
  EXPECT_EQ(pkg.written.size(), 1u);
  store.Clear();
  EXPECT_EQ(store.Images.Count(), 0);
}

// A picture of a type the library does not know goes back out under its own extension, or as
// binary; never under a name a package cannot hold. A name without a folder has its extension too.
TEST(PictureStore, UnknownTypesAreWrittenUnderAValidExtension) {
  // The extension keeps its case, as with TIFF, and may have up to eight characters; nine or an
  // odd character such as '?' lead to "bin". A dot in a folder name, as in media.d, does not start
  // an extension.
  const struct {
    const char16_t* target;
    const char16_t* ext;
  } cases[] = {
      {u"/xl/media/image3.gif", u"gif"},     {u"/xl/media/image4.TIFF", u"TIFF"},
      {u"/xl/media/noext", u"bin"},          {u"/xl/media.d/noext", u"bin"},
      {u"/xl/media/odd.g?f", u"bin"},        {u"/xl/media/long.abcdefgh", u"abcdefgh"},
      {u"/xl/media/long.abcdefghi", u"bin"}, {u"photo.gif", u"gif"},
  };
  for (const auto& c : cases) {
    TXc12GraphicManager store(nullptr);
    FakePackage pkg;
    store.Package = &pkg;
    TMemoryStream data(std::vector<std::uint8_t>{1, 2, 3});
    const std::u16string target = c.target;
    // Without a dot rfind gives npos, and adding 1 wraps to 0, so the whole path is passed as the
    // extension. For media.d it is "d/noext". WriteImage therefore cannot use the given text
    // unchecked.
    const std::u16string ext = target.substr(target.rfind(u'.') + 1);
    TXc12GraphicImage* img = store.Images.AddFromPackage(data, ext, target, u"/xl/drawings/drawing1.xml", u"rId1");
    // Unlike AddPicture, reading from a package accepts an unknown type, so that the picture is
    // not lost when the file is saved.
    ASSERT_EQ(img->ImageType, xitUnknown);
    std::u16string rel;
    store.WriteImage(*img, rel);
    // Every row uses a new store, so its one picture has number 1.
    EXPECT_EQ(pkg.written.count(u"1." + std::u16string(c.ext)), 1u) << std::string(target.begin(), target.end());
  }
}

}  // namespace
}  // namespace workbook
