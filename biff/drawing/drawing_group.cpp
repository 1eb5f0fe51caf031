/*
 * Reads, holds and writes the drawing data that a workbook's drawings share: the picture store,
 * the list of drawings with their shape counts, default properties and colour lists.
 * TEscherGroup::ReadFromStream gathers the bytes, ReadFromBuffer sorts the records by type, and
 * each picture entry goes to TMSOPicture::ReadFromStream. SaveToBuffer goes the other way in two
 * passes, since lengths stand before contents: Compress fixes the size of each picture, then
 * WriteBSE writes it. Drawings enter the list through NewDrawing or AttachDrawing, and MarkChanged
 * decides whether a save counts their shapes afresh.
 */
#include "biff/drawing/drawing_group.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/input_file.h"
#include "core/unicode.h"
#include "io/zlib_streams.h"

namespace biff {

const char* const MSOBlipTypeNames[8] = {"ERROR", "UNKNOWN", "EMF", "WMF", "PICT", "JPEG", "PNG", "BMP"};

namespace {

constexpr std::uint16_t kMSODrawingGroup = 0x00EB;
constexpr std::uint32_t kMaxOtherRecord = 8224;
// A metafile's stated inflated size only sizes the first buffer; the output still grows as needed.
constexpr std::uint32_t kMaxInflateEstimate = 16u << 20;
constexpr std::uint32_t kPlaceableWmfKey = 0x9AC6CDD7u;
constexpr std::size_t kPlaceableWmfHeader = 22;
constexpr double kEmuPerInch = 914400;
constexpr std::size_t kBitmapFileHeader = 14;
constexpr std::size_t kMaxBitmapFile = 32767;
// The fixed fields of a BSE; an entry without a picture is only these.
constexpr std::uint32_t kEmptyBSEBody = 36;

// The values are all even. ReadFromStream takes an odd instance as the sign of a second
// identifier, and WriteBSE writes only one.
std::uint16_t BlipInstance(TMSOBlipType Kind) {
  switch (Kind) {
    case msoblipEMF: return 0x3D4;
    case msoblipWMF: return 0x216;
    case msoblipPICT: return 0x542;
    case msoblipJPEG: return 0x46A;
    case msoblipPNG: return 0x6E0;
    case msoblipDIB: return 0x7A8;
    default: return 0;
  }
}

// The extension in upper case without its dot, or empty. A dot before the last slash belongs to a
// folder: "a.b/pic" has its dot at 1 and its slash at 3, so it has no extension.
std::string Extension(const std::string& FileName) {
  const std::size_t dot = FileName.rfind('.');
  const std::size_t slash = FileName.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return core::ascii_upper(std::string_view(FileName).substr(dot + 1));
}

bool IsBlipType(std::uint16_t RecType) { return RecType >= msoBlipFirst && RecType <= msoBlipLast; }

// Keeps a record of the drawing group that the library does not interpret. A container is kept as
// its header followed by the records it holds, so that it is written back whole.
void KeepRaw(TMSORecords& Records, const TMSOHeader& Header, core::ByteSpan Body, int Depth = 0) {
  constexpr int kMaxNesting = 16;
  // Depths 0 to 16 pass and 17 raises, which bounds the recursion on nested input.
  if (Depth > kMaxNesting) throw Exception("Containers nested too deep in MSODRAWINGGROUP");
  if (!Header.IsContainer()) {
    if (Header.Length > kMaxOtherRecord) throw Exception("Unknown FBT in MSODRAWINGGROUP to large");
    Records.Add(Header, Body);
    return;
  }
  // Only the header is added for a container; its records follow it in the same flat list, in file
  // order, so writing the list from front to back restores the nesting.
  Records.Add(Header);
  core::ByteReader r(Body);
  while (r.remaining() > 0) {
    const TMSOHeader h = TMSOHeader::Read(r);
    KeepRaw(Records, h, r.take(h.Length), Depth + 1);
  }
}

// Count comes from the record's instance and may promise more than the body holds; reading stops
// at the last whole 4-byte colour.
std::vector<std::uint32_t> ReadColors(core::ByteSpan Body, int Count) {
  core::ByteReader r(Body);
  std::vector<std::uint32_t> colors;
  for (int i = 0; i < Count && r.remaining() >= 4; ++i) colors.push_back(r.u32le());
  return colors;
}

// The number of colours goes into the instance, which is where ReadFromBuffer takes the count for
// ReadColors from.
void WriteColors(core::ByteWriter& W, std::uint16_t RecType, const std::vector<std::uint32_t>& Colors) {
  TMSOHeader::Make(0, static_cast<std::uint16_t>(Colors.size()), RecType, static_cast<std::uint32_t>(4 * Colors.size()))
      .Write(W);
  for (std::uint32_t c : Colors) W.u32le(c);
}

}  // namespace

// Only the name decides; the bytes are not looked at here. A name without an extension raises like
// an unknown one.
TMSOBlipType PictureTypeFromFileName(const std::string& FileName) {
  const std::string ext = Extension(FileName);
  if (ext == "WMF") return msoblipWMF;
  if (ext == "EMF") return msoblipEMF;
  if (ext == "PICT") return msoblipPICT;
  if (ext == "JPG" || ext == "JPEG") return msoblipJPEG;
  if (ext == "PNG") return msoblipPNG;
  if (ext == "BMP") return msoblipDIB;
  throw Exception("Unknown picture type " + ext);
}

// TMSOPicture

void TMSOPicture::LoadFromFile(const std::string& AFileName) {
  // The whole path is compared with letter case ignored, so equal file names in two folders do not
  // clash. The check comes before the file is read, and a refused picture stays as it was.
  const std::u16string upper = core::ascii_upper(core::utf8_to_utf16(AFileName));
  if (owner_)
    for (int i = 0; i < owner_->Count(); ++i)
      if (core::ascii_upper(owner_->GetItem(i).FileName) == upper)
        throw Exception("A picture with this name already exists.");
  const TMSOBlipType kind = PictureTypeFromFileName(AFileName);
  core::Bytes bytes;
  // A failed read is raised again as the exception type that the rest of this code uses.
  try {
    bytes = core::ReadWholeFile(AFileName);
  } catch (const core::Error& e) {
    throw Exception(e.what());
  }
  LoadFromStream(bytes, AFileName, kind);
}

void TMSOPicture::LoadFromStream(core::ByteSpan Bytes, const std::string& AFileName, TMSOBlipType AKind) {
  if (Extension(AFileName) == "BMP" && Bytes.size() > kMaxBitmapFile)
    throw Exception("Bitmap (BMP) pictures can be max 32767 bytes in size");
  std::size_t skip = 0;
  // Only a placeable metafile carries the 22-byte header; a plain one starts with its records.
  if (AKind == msoblipWMF && Bytes.size() >= kPlaceableWmfHeader && core::load_le32(Bytes.data()) == kPlaceableWmfKey) {
    // The header is cut from Data and only its bounds and size are kept; SaveToStream builds a new
    // one from them.
    skip = kPlaceableWmfHeader;
    for (int i = 0; i < 4; ++i) Bounds[i] = static_cast<std::int16_t>(core::load_le16(Bytes.data() + 6 + 2 * i));
    // The header's units per inch give the size.
    if (const int inch = core::load_le16(Bytes.data() + 14); inch > 0) {
      // Bounds of 0, 0, 1440, 720 at 1440 units an inch give 914400 by 457200 EMU, that is 1 by
      // 0.5 inch.
      Extent[0] = static_cast<std::int32_t>(std::lround((Bounds[2] - Bounds[0]) * kEmuPerInch / inch));
      Extent[1] = static_cast<std::int32_t>(std::lround((Bounds[3] - Bounds[1]) * kEmuPerInch / inch));
    }
  }
  if (AKind == msoblipDIB) {
    if (Bytes.size() < kBitmapFileHeader || Bytes[0] != 'B' || Bytes[1] != 'M')
      throw Exception("Not a bitmap file: " + AFileName);
    // Data starts behind the file header, as a BLIP holds the bitmap without it; SaveToStream puts
    // a header back.
    skip = kBitmapFileHeader;
  }
  FileName = core::utf8_to_utf16(AFileName);
  Kind = AKind;
  // Zero makes WriteBSE use Kind for both platforms, so no kinds from an earlier read stay behind.
  WinKind = MacKind = 0;
  // Until a use is counted, a save writes this picture as an entry without its bytes.
  RefCount = 0;
  Data.assign(Bytes.begin() + static_cast<std::ptrdiff_t>(skip), Bytes.end());
  ComputeId();
}

void TMSOPicture::SaveToStream(core::ByteWriter& W) const {
  if (Kind == msoblipDIB) {
    // Replaces the 14 bytes that LoadFromStream cut off; the stated file size includes them, so
    // 1000 bytes of Data give 1014.
    W.u8('B');
    W.u8('M');
    W.u32le(Size() + kBitmapFileHeader);
    W.u32le(0);
    W.u32le(54);
  }
  // Without a positive width and height there is nothing to build a placeable header from, and
  // Data goes out as it is. The same holds when Data already starts with such a header, which
  // would otherwise appear twice.
  const std::int32_t width = Bounds[2] - Bounds[0], height = Bounds[3] - Bounds[1];
  if (Kind == msoblipWMF && width > 0 && height > 0 &&
      !(Data.size() >= 4 && core::load_le32(Data.data()) == kPlaceableWmfKey)) {
    // Units per inch from the size in EMU; without one, twips (1440 an inch), as most metafiles use.
    double inch = Extent[0] > 0 ? width * kEmuPerInch / Extent[0] : 1440;
    // Keeps the value above zero and within its 16-bit field. A width of 2000 units over 1828800
    // EMU gives 1000 units an inch.
    inch = std::clamp(std::round(inch), 1.0, 65535.0);
    // Ten words: the key in 0 and 1, the bounds in 3 to 6, the units per inch in 7, the others
    // zero. With the checksum, the XOR of these ten, they make the 22 bytes that LoadFromStream
    // skips.
    std::uint16_t words[10] = {static_cast<std::uint16_t>(kPlaceableWmfKey),
                               static_cast<std::uint16_t>(kPlaceableWmfKey >> 16), 0};
    for (int i = 0; i < 4; ++i) words[3 + i] = static_cast<std::uint16_t>(std::clamp(Bounds[i], -32768, 32767));
    words[7] = static_cast<std::uint16_t>(inch);
    std::uint16_t checksum = 0;
    for (std::uint16_t w : words) {
      W.u16le(w);
      checksum ^= w;
    }
    W.u16le(checksum);
  }
  W.bytes(Data);
}

core::Bytes TMSOPicture::SaveToBytes() const {
  core::ByteWriter w;
  SaveToStream(w);
  return w.take();
}

// False means that the entry was read but holds no picture to keep, and the caller drops it;
// damaged input raises instead.
bool TMSOPicture::ReadFromStream(core::ByteReader& R, std::int64_t& Length) {
  const TMSOHeader h = TMSOHeader::Read(R);
  if (h.RecType != msoBSE) throw Exception("Expected record missing: BSE");
  // The entry is taken whole, so R stands at the next one whichever way this method returns, and
  // no read below can run past the entry. Length is lowered at once for the same reason.
  core::ByteReader bse(R.take(h.Length));
  Length -= 8 + static_cast<std::int64_t>(h.Length);

  const std::uint8_t btWin32 = bse.u8();
  const std::uint8_t btMacOS = bse.u8();
  bse.skip(16 + 2);  // rgbUid, tag
  const std::uint32_t size = bse.u32le();
  const std::int32_t cRef = bse.i32le();
  bse.skip(4 + 1);  // foDelay, unused1
  const std::uint8_t cbName = bse.u8();
  bse.skip(2);
  if (cbName > 0) {
    const bool wide = bse.u8() & 1;
    FileName.clear();
    for (int i = 0; i < cbName; ++i) FileName.push_back(wide ? static_cast<char16_t>(bse.u16le()) : bse.u8());
  }
  Kind = btWin32 <= msoblipDIB ? static_cast<TMSOBlipType>(btWin32) : msoblipERROR;
  WinKind = btWin32;
  MacKind = btMacOS;
  RefCount = cRef;
  // Never referenced, of a kind the library cannot write back, or without a BLIP inside.
  if (cRef <= 0 || btWin32 > msoblipDIB || bse.remaining() < 8) return false;

  const TMSOHeader blip = TMSOHeader::Read(bse);
  if (!IsBlipType(blip.RecType)) throw Exception("Expected record missing: BLIP");
  // The BLIP's own type is what its bytes are; the BSE's kind for Windows may be the one a picture of
  // another kind becomes there (a Macintosh PICT of a Mac file is a WMF or EMF for Windows).
  if (const int own = blip.RecType - msoBlipFirst; own >= msoblipEMF && own <= msoblipDIB)
    Kind = static_cast<TMSOBlipType>(own);
  // size counts the BLIP with its own 8-byte header: a BLIP body of 1017 bytes needs a size of
  // 1025, which is the b + 8 that WriteBSE writes.
  if (blip.Length != size - 8) throw Exception("Blip size in BSE don't match actually blip");
  core::ByteReader b(bse.take(blip.Length));
  // An odd instance marks a BLIP that carries a second identifier.
  const std::size_t uids = (blip.Instance() & 1) ? 32 : 16;
  b.skip(uids);
  if (IsMetafile(Kind)) {
    const std::uint32_t cbSize = b.u32le();
    for (std::int32_t& v : Bounds) v = b.i32le();
    for (std::int32_t& v : Extent) v = b.i32le();
    const std::uint32_t cbSave = b.u32le();
    const std::uint8_t compression = b.u8();
    b.skip(1);  // filter
    const core::ByteSpan stored = b.take(cbSave);
    // Zero marks deflated bytes; with any other value they are taken as they stand.
    if (compression == 0) {
      io::ZlibDecompressBuffer(stored.data(), static_cast<int>(stored.size()),
                               static_cast<int>(std::min(cbSize, kMaxInflateEstimate)), Data);
    } else {
      Data.assign(stored.begin(), stored.end());
    }
  } else {
    b.skip(1);  // tag
    const core::ByteSpan rest = b.take(b.remaining());
    Data.assign(rest.begin(), rest.end());
  }
  ComputeId();
  return Kind != msoblipERROR;
}

// Returns the exact number of bytes WriteBSE will write, since the store's header needs the total
// first. 69 is 8 + 36 for the BSE, 8 for the BLIP header and 17 for identifier and tag; 102 has 50
// in place of the 17. The reference count and Data must not change between the two calls.
std::uint32_t TMSOPicture::Compress() {
  if (RefCount <= 0) return 8 + kEmptyBSEBody;
  if (!IsMetafile(Kind)) return Size() + 69;
  io::ZlibCompressBuffer(Data.data(), static_cast<int>(Data.size()), compressed_);
  return static_cast<std::uint32_t>(compressed_.size()) + 102;
}

// Needs a Compress call before it every time: for a metafile in use it writes compressed_ and then
// empties it.
void TMSOPicture::WriteBSE(core::ByteWriter& W) {
  // The kinds for Windows and the Macintosh a read gave the BSE, or the picture's own.
  const std::uint8_t win = WinKind ? WinKind : static_cast<std::uint8_t>(Kind);
  const std::uint8_t mac = MacKind ? MacKind : static_cast<std::uint8_t>(Kind);
  if (RefCount <= 0) {
    // A picture nothing refers to keeps its place in the store (shapes number pictures by
    // position) but not its bytes: an entry without a BLIP, which readers pass over.
    TMSOHeader::Make(2, win, msoBSE, kEmptyBSEBody).Write(W);
    W.u8(win);
    W.u8(mac);
    W.bytes(Id);
    W.u16le(0x00FF);
    W.u32le(0);       // size
    W.u32le(0);       // cRef
    W.u32le(0);       // foDelay
    W.u8(0);          // unused1
    W.u8(0);          // cbName
    W.u16le(0x0288);  // unused2, unused3
    return;
  }
  const bool metafile = IsMetafile(Kind);
  // The BLIP body: 16 bytes of identifier and 1 of tag, or for a metafile the identifier and 34
  // bytes of size, bounds, extent and flags. A PNG of 1000 bytes gives 1017; the BSE adds 36 fixed
  // bytes and the 8 of the BLIP header, 1061 in all.
  const std::uint32_t b = metafile ? static_cast<std::uint32_t>(compressed_.size()) + 50 : Size() + 17;
  TMSOHeader::Make(2, win, msoBSE, b + 44).Write(W);
  W.u8(win);
  W.u8(mac);
  W.bytes(Id);
  W.u16le(0x00FF);
  W.u32le(b + 8);
  W.u32le(static_cast<std::uint32_t>(RefCount));
  W.u32le(0);       // foDelay
  W.u8(0);          // unused1
  W.u8(0);          // cbName
  W.u16le(0x0288);  // unused2, unused3
  TMSOHeader::Make(0, BlipInstance(Kind), static_cast<std::uint16_t>(msoBlipFirst + static_cast<int>(Kind)), b)
      .Write(W);
  W.bytes(Id);
  if (metafile) {
    // The size before compression, which a later read uses to size its first buffer.
    W.u32le(Size());
    // The bounds and size read (a placeable header's or a BLIP's) go back; a metafile without them gets
    // 100 by 100 units of no given size.
    std::array<std::int32_t, 6> header = {0, 0, 100, 100, 0, 0};
    if (Bounds[2] > Bounds[0] && Bounds[3] > Bounds[1])
      header = {Bounds[0], Bounds[1], Bounds[2], Bounds[3], Extent[0], Extent[1]};
    for (std::int32_t v : header) W.u32le(static_cast<std::uint32_t>(v));
    W.u32le(static_cast<std::uint32_t>(compressed_.size()));
    // Zero tells a reader that the bytes below are compressed.
    W.u8(0);
    W.u8(0xFE);
    W.bytes(compressed_);
    // Frees the copy at once, so that a save does not hold the compressed form of every metafile
    // until its end.
    compressed_.clear();
    compressed_.shrink_to_fit();
  } else {
    W.u8(0xFF);
    W.bytes(Data);
  }
}

// TDGG

TDGGData* TDGG::Find(std::uint32_t DgId) {
  for (TDGGData& c : Clusters)
    if (c.DgId == DgId) return &c;
  return nullptr;
}

// TEscherGroup

void TEscherGroup::NewDrawing(TEscherDrawingBase* Drawing, std::uint32_t& DgId, std::uint32_t& SpIdBase) {
  // Only a group without clusters gets these defaults; one that already lists drawings keeps its
  // own properties and colours.
  if (DGG.Clusters.empty()) {
    DefaultProperties.Clear();
    DefaultProperties.Add(191, 0x00080008);
    DefaultProperties.Add(385, 0x08000041);
    DefaultProperties.Add(448, 0x08000040);
    DefaultProperties.UpdateCount();
    SplitMenuColors = {0x0800000D, 0x0800000C, 0x08000017, 0x100000F7};
    DGG.CSpSaved = 1;
  }
  // Clusters removed in between can leave the next number taken: the new drawing gets a free one.
  std::uint32_t id = static_cast<std::uint32_t>(DGG.Clusters.size()) + 1;
  while (DGG.Find(id)) ++id;
  // The new cluster counts as changed, so the next save fills in its shape count, which starts at
  // 0 here.
  DGG.Clusters.push_back({id, 0, Drawing, true});
  DGG.CDgSaved += 1;
  DgId = id;
  SpIdBase = NextSpIdBase();
}

// Ties a drawing to its cluster. A cluster already there is marked unchanged, and so keeps its
// stored shape count until MarkChanged is called; a missing one is added with the drawing's
// present count.
void TEscherGroup::AttachDrawing(TEscherDrawingBase* Drawing, std::uint32_t DgId) {
  if (TDGGData* c = DGG.Find(DgId)) {
    c->Drawing = Drawing;
    c->Changed = false;
    return;
  }
  DGG.Clusters.push_back(
      {DgId, static_cast<std::uint32_t>(Drawing ? Drawing->TopLevelShapeCount() : 0), Drawing, false});
  // Raises the count to the number of clusters at least, but never lowers a larger one from the
  // file.
  DGG.CDgSaved = std::max(DGG.CDgSaved, static_cast<std::uint32_t>(DGG.Clusters.size()));
}

// Makes the next save take this cluster's shape count, and its part in the highest shape id, from
// the drawing instead of keeping the stored values.
void TEscherGroup::MarkChanged(std::uint32_t DgId) {
  TDGGData* c = DGG.Find(DgId);
  if (!c) throw Exception("Can not update FIDCL for DgId #" + std::to_string(DgId));
  c->Changed = true;
}

// With no clusters at all this does nothing, but an unknown id among existing ones raises. The
// others keep their ids, so gaps arise: after removing 2 from 1, 2, 3 the size suggests 3, which
// is taken, and NewDrawing goes on to 4.
void TEscherGroup::RemoveCluster(std::uint32_t DgId) {
  if (DGG.Clusters.empty()) return;
  auto it = std::find_if(DGG.Clusters.begin(), DGG.Clusters.end(), [&](const TDGGData& c) { return c.DgId == DgId; });
  if (it == DGG.Clusters.end()) throw Exception("Can not delete FIDCL for DgId #" + std::to_string(DgId));
  DGG.Clusters.erase(it);
  if (DGG.CDgSaved > 0) DGG.CDgSaved -= 1;
}

// Each drawing gets a block of 1024 shape ids of its own, and the base only moves up here, so a
// removed drawing's block is not handed out again.
std::uint32_t TEscherGroup::NextSpIdBase() {
  next_spid_base_ += 1024;
  return next_spid_base_;
}

// The picture is held by pointer, so the returned reference stays valid when more pictures are
// added. ReadPictures replaces the Index set here.
TMSOPicture& TEscherGroup::AddPicture() {
  auto p = std::make_unique<TMSOPicture>(this);
  p->Index = Count() + 1;
  p->Name = "Picture " + std::to_string(Count() + 1);
  pictures_.push_back(std::move(p));
  return *pictures_.back();
}

// Appends to List without emptying it first.
void TEscherGroup::GetFileIndexes(std::vector<int>& List) const {
  for (const auto& p : pictures_) List.push_back(p->Index);
}

// Meant to be followed by a new count of the uses: a picture still at zero when the group is saved
// loses its bytes in the file. KeepPictureCounts leaves the counts as they are.
void TEscherGroup::ResetPictureCounts() {
  if (KeepPictureCounts) return;
  for (auto& p : pictures_) p->RefCount = 0;
}

void TEscherGroup::Clear() {
  KeepPictureCounts = false;
  DGG.Clusters.clear();
  DefaultProperties.Clear();
  SplitMenuColors.clear();
  OtherRecords.Clear();
  pictures_.clear();
}

void TEscherGroup::ReadPictures(core::ByteReader& R, std::int64_t Length) {
  // Counts the BSE entries met, dropped ones too, so Index is the position in the file that shapes
  // refer to: of three entries with the second dropped, the others get 0 and 2.
  int running = 0;
  while (Length > 0) {
    // A copy of the reader looks at the record type, which stands behind the first 2 header bytes,
    // and leaves R at the start of the header.
    core::ByteReader peek = R;
    peek.skip(2);
    if (IsBlipType(peek.u16le())) {
      // A BLIP outside a BSE (or after one that was not loaded) is dropped.
      const TMSOHeader h = TMSOHeader::Read(R);
      R.skip(h.Length);
      Length -= 8 + static_cast<std::int64_t>(h.Length);
      continue;
    }
    AddPicture();
    bool loaded = false;
    try {
      loaded = pictures_.back()->ReadFromStream(R, Length);
    } catch (...) {
      // The entry was added before it was read; a half-read one must not stay in the store.
      pictures_.pop_back();
      throw;
    }
    if (loaded) pictures_.back()->Index = running;
    else pictures_.pop_back();
    ++running;
  }
}

void TEscherGroup::ReadFromBuffer(core::ByteSpan Body) {
  try {
    core::ByteReader r(Body);
    const TMSOHeader root = TMSOHeader::Read(r);
    if (root.RecType != msoDggContainer) throw Exception("Expected record missing: DGGContainer");
    std::int64_t remaining = root.Length;
    while (remaining > 0) {
      if (remaining < 8) throw Exception("MSOHeader split in MSODRAWINGGROUP");
      const TMSOHeader h = TMSOHeader::Read(r);
      // Header and body are counted off before the body is parsed. A record that reaches past the
      // container's stated length makes this negative, which ends the loop and raises below.
      remaining -= 8 + static_cast<std::int64_t>(h.Length);
      if (h.RecType == msoCLSID) throw Exception("CLSID in MSODRAWINGGROUP");
      const core::ByteSpan body = r.take(h.Length);
      switch (h.RecType) {
        case msoBStoreContainer: {
          core::ByteReader store(body);
          ReadPictures(store, h.Length);
          break;
        }
        case msoDgg: {
          core::ByteReader d(body);
          DGG.SpIdMax = d.u32le();
          const std::uint32_t cidcl = d.u32le();
          DGG.CSpSaved = d.u32le();
          DGG.CDgSaved = d.u32le();
          DGG.Clusters.clear();
          // The stored count is one more than the number of clusters, hence the start at 1: a 4
          // stands for three. The check on the remaining bytes stops a count that is too high.
          for (std::uint32_t i = 1; i < cidcl && d.remaining() >= 8; ++i) {
            TDGGData c;
            c.DgId = d.u32le();
            c.CSpIdCur = d.u32le();
            DGG.Clusters.push_back(c);
          }
          // Rounds the highest id down to its block of 1024, and NextSpIdBase adds 1024 before
          // use: 3077 gives 3072, so the next new drawing starts at 4096, above every id up to
          // that maximum.
          next_spid_base_ = DGG.SpIdMax & ~1023u;
          break;
        }
        case msoOPT: DefaultProperties.LoadFromBuffer(body, h.Instance()); break;
        case msoColorMRUContainer: MRUColors = ReadColors(body, h.Instance()); break;
        case msoSplitMenuColorContainer: SplitMenuColors = ReadColors(body, h.Instance()); break;
        default: KeepRaw(OtherRecords, h, body); break;
      }
    }
    if (remaining < 0) throw Exception("Error while reading MSODRAWINGGROUP. Length < 0");
  } catch (const core::TruncatedInput&) {
    throw Exception("Unexpected end of MSODRAWINGGROUP");
  }
}

void TEscherGroup::ReadFromStream(TXLSStream& Stream) {
  std::uint8_t head[8];
  if (Stream.Read(head, 8) != 8) throw Exception("Unexpected end of MSODRAWINGGROUP");
  // The 8 header bytes stay in front, because ReadFromBuffer reads the container header again.
  core::Bytes body(head, head + 8);
  // The length comes from the file: read in pieces so that a false one cannot allocate at once.
  std::uint32_t left = core::load_le32(head + 4);
  std::uint8_t chunk[8192];
  while (left > 0) {
    const int want = static_cast<int>(std::min<std::uint32_t>(left, sizeof chunk));
    const int got = Stream.Read(chunk, want);
    // A stream that ends early also ends the loop; ReadFromBuffer then raises on the short body.
    if (got <= 0) break;
    body.insert(body.end(), chunk, chunk + got);
    left -= static_cast<std::uint32_t>(got);
    if (got < want) break;
  }
  ReadFromBuffer(body);
}

core::Bytes TEscherGroup::SaveToBuffer() {
  std::uint64_t store = 0;
  // This pass must come first: it gives the size of the store for both container headers and
  // leaves the compressed metafiles ready for WriteBSE.
  for (auto& p : pictures_) store += p->Compress();
  const std::size_t clusters = DGG.Clusters.size();
  // Must match the bytes written below exactly. The 24 are the header and four fixed fields of
  // msoDgg, and each cluster adds 8: two clusters take 40.
  std::uint64_t length = static_cast<std::uint64_t>(DefaultProperties.GetSize()) + 8 + 24 + 8 * clusters + store +
                         static_cast<std::uint64_t>(OtherRecords.GetSize());
  if (!SplitMenuColors.empty()) length += 8 + 4 * SplitMenuColors.size();
  if (!MRUColors.empty()) length += 8 + 4 * MRUColors.size();
  if (!pictures_.empty()) length += 8;

  core::ByteWriter w;
  TMSOHeader::Make(msoContainerVersion, 0, msoDggContainer, static_cast<std::uint32_t>(length)).Write(w);

  // Shape counts of the drawings present now; clusters without a drawing keep what was read.
  DGG.CSpSaved = 0;
  std::uint32_t maxSpIdCur = 0;
  for (TDGGData& c : DGG.Clusters) {
    if (!c.Drawing) continue;
    const auto shapes = static_cast<std::uint32_t>(c.Drawing->TopLevelShapeCount());
    // One more than the drawing's own count: a drawing with five top-level shapes adds 6, and a
    // changed cluster stores the same 6.
    DGG.CSpSaved += shapes + 1;
    if (c.Changed) {
      c.CSpIdCur = shapes + 1;
      maxSpIdCur = std::max(maxSpIdCur, c.Drawing->SpIdCur());
    }
  }
  // The highest id never goes down, so ids once given to removed shapes stay below the next free
  // block.
  DGG.SpIdMax = std::max(DGG.SpIdMax, maxSpIdCur);
  TMSOHeader::Make(0, 0, msoDgg, static_cast<std::uint32_t>(16 + 8 * clusters)).Write(w);
  w.u32le(DGG.SpIdMax);
  w.u32le(static_cast<std::uint32_t>(clusters + 1));
  w.u32le(DGG.CSpSaved);
  w.u32le(DGG.CDgSaved);
  for (const TDGGData& c : DGG.Clusters) {
    w.u32le(c.DgId);
    w.u32le(c.CSpIdCur);
  }

  if (!pictures_.empty()) {
    TMSOHeader::Make(msoContainerVersion, static_cast<std::uint16_t>(Count()), msoBStoreContainer,
                     static_cast<std::uint32_t>(store))
        .Write(w);
    // Same order and same pictures as in the Compress pass, or the sizes already written would not
    // fit.
    for (auto& p : pictures_) p->WriteBSE(w);
  }
  w.bytes(DefaultProperties.SaveToBuffer(true));
  OtherRecords.WriteTo(w);
  if (!MRUColors.empty()) WriteColors(w, msoColorMRUContainer, MRUColors);
  if (!SplitMenuColors.empty()) WriteColors(w, msoSplitMenuColorContainer, SplitMenuColors);
  return w.take();
}

// Changes the group as well: SaveToBuffer updates the shape counts and the highest id in DGG.
void TEscherGroup::WriteToStream(TXLSStream& Stream) {
  const core::Bytes body = SaveToBuffer();
  Stream.WriteHeader(kMSODrawingGroup, 0);
  Stream.Write(body.data(), static_cast<int>(body.size()));
}

}  // namespace biff
