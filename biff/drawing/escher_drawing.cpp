/*
 * Reads the drawing of one sheet from its record stream into a tree of shapes, builds new shapes
 * with default settings, and writes the tree back. On reading, ReadFromStream joins the drawing
 * records through TDrawingInput, and TDrawingReader turns them into shapes under Root_, fetching
 * the OBJ and text records that stand between the pieces. On writing, the sizes are summed first,
 * because the container headers go out before the shapes they enclose, so GetSize and the Write
 * methods must agree byte for byte. New and read shapes share the counters SpIdCur_ and
 * HighestObjId_, which reading raises past the ids it meets. DgId_ tells whether the drawing holds
 * a cluster of shape ids in its group; 0 means the next new shape has to obtain one.
 */
#include "biff/drawing/escher_drawing.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <stdexcept>
#include <type_traits>
#include <typeinfo>

#include "biff/drawing/shape_objects.h"
#include "core/clock.h"
#include "core/strings.h"
#include "core/unicode.h"
#include "workbook/cell_references.h"

namespace biff {

namespace {

// Deeper group nesting than any drawing has comes only from a damaged file.
constexpr int kMaxGroupNesting = 32;
// The bytes from the DGCONTAINER header to the end of the root's SP: container header 8, DG 8 + 8,
// SPGRCONTAINER header 8, SPCONTAINER header 8, SPGR 8 + 16 and SP 8 + 8, which makes 80.
// WriteToStream must change with it.
constexpr int kPatriarchBytes = 80;
constexpr std::uint16_t kPropTextId = 128;
constexpr std::uint16_t kPropPib = 260;
constexpr std::uint16_t kPropPibName = 261;

// The length comes in as 64 bits so that a sum of sizes beyond the 32-bit field raises here rather
// than being cut to a false length.
void PutHeader(core::ByteWriter& W, std::uint8_t Ver, std::uint16_t Instance, std::uint16_t Type, std::int64_t Length) {
  if (Length < 0 || Length > 0xFFFFFFFFll) throw Exception("OfficeArt record too large");
  TMSOHeader::Make(Ver, Instance, Type, static_cast<std::uint32_t>(Length)).Write(W);
}

// The coordinates are signed; the cast keeps their bit pattern, and GetRect gets the same negative
// values back through i32le.
void PutRect(core::ByteWriter& W, const TChildRect& R) {
  W.u32le(static_cast<std::uint32_t>(R.Left));
  W.u32le(static_cast<std::uint32_t>(R.Top));
  W.u32le(static_cast<std::uint32_t>(R.Right));
  W.u32le(static_cast<std::uint32_t>(R.Bottom));
}

// Each side is read in its own statement because the order of the reads is the order in the file:
// left, top, right, bottom.
TChildRect GetRect(core::ByteReader& R) {
  TChildRect r;
  r.Left = R.i32le();
  r.Top = R.i32le();
  r.Right = R.i32le();
  r.Bottom = R.i32le();
  return r;
}

// The 18-byte body of an ftCmo: object type at offset 0, id at 2, flags at 4, then 12 filler
// bytes. ObjType, ObjId, CopyCmo and SetShapeType rely on these offsets.
core::Bytes CmoBody(std::uint16_t Ot, std::uint16_t Id, std::uint16_t ObjFlags) {
  core::ByteWriter w;
  w.u16le(Ot);
  w.u16le(Id);
  w.u16le(ObjFlags);
  w.fill(12);
  return w.take();
}

}  // namespace

// A random part from 0 to 65534 plus the tick count, added in unsigned arithmetic that may wrap.
// The generator is seeded once, at the first call, and then goes on from its own state.
std::uint32_t NewTextId() {
  static std::mt19937 gen{std::random_device{}()};
  return static_cast<std::uint32_t>(std::uniform_int_distribution<int>(0, 65534)(gen)) + core::tick_count();
}

// ---- client anchor ----

void TMSOObjCLIENTANCHOR::Read(core::ByteReader& R) {
  // The order of the fields in the file: the flags, then column, offset, row, offset for each of
  // the two corners. Write lists them in the same order. Nine values of two bytes give the 18
  // bytes that WriteAnchor announces and ReadClientAnchor demands.
  std::int32_t* v[] = {&Flags, &Col1, &Dx1, &Row1, &Dy1, &Col2, &Dx2, &Row2, &Dy2};
  for (std::int32_t* p : v) *p = R.u16le();
}

void TMSOObjCLIENTANCHOR::Write(core::ByteWriter& W) const {
  // The fields are 32 bits wide in memory, but only their low 16 bits reach the file.
  for (std::int32_t x : {Flags, Col1, Dx1, Row1, Dy1, Col2, Dx2, Row2, Dy2}) W.u16le(static_cast<std::uint16_t>(x));
}

// ---- shapes ----

TShape::~TShape() = default;

// The cast also accepts classes derived from the text object, so a control with text counts too
// when its class derives from it. GetSize depends on this answer.
bool TShape::HasTextObject() const { return dynamic_cast<const TShapeOutsideMsoBaseText*>(Outside.get()) != nullptr; }

// The bytes of the shape's container with its header. The fixed 40 are the container header (8),
// SP (8 + 8), the header of the properties (8) and the empty CLIENTDATA (8). AnchorSize has to
// cover what WriteAnchor writes, header included: 60 bytes of properties and a cell anchor of 8 +
// 18 bytes give 60 + 40 + 26 = 126.
int TShape::GetSize() const {
  std::int64_t size = Properties.GetSize() + 40 + AnchorSize();
  if (TertiaryProperties.Entries() > 0) size += 8 + TertiaryProperties.GetSize();
  // The header of the CLIENTTEXTBOX. It is not written by WriteSpContainer but follows the OBJ in
  // a drawing record of its own, yet it belongs to the container, whose length must include it.
  // The shape of 126 bytes becomes one of 134.
  if (HasTextObject()) size += 8;
  if (UnknownRecords) size += UnknownRecords->GetSize();
  return static_cast<int>(size);
}

// Writes the part of the container that stands before the OBJ record. SP comes first because the
// reader can attach properties and anchor only to a shape it has already made. The length is
// passed in because the container may end in a later drawing record.
void TShape::WriteSpContainer(core::ByteWriter& W, int ContainerLength) const {
  PutHeader(W, msoContainerVersion, 0, msoSpContainer, ContainerLength);
  PutHeader(W, 2, static_cast<std::uint16_t>(ShapeType), msoSp, 8);
  W.u32le(SpId);
  W.u32le(Flags);
  // With true the buffer brings its own record header. The tertiary properties below are saved
  // without one, since their header is written by hand.
  W.bytes(Properties.SaveToBuffer(true));
  if (TertiaryProperties.Entries() > 0) {
    PutHeader(W, 3, static_cast<std::uint16_t>(TertiaryProperties.Count), msoTertiaryOPT, TertiaryProperties.GetSize());
    core::Bytes b = TertiaryProperties.SaveToBuffer(false);
    W.bytes(b);
  }
  if (UnknownRecords) UnknownRecords->WriteTo(W);
  WriteAnchor(W);
  // CLIENTDATA has no body and must be the last thing in the drawing record: the OBJ record that
  // follows is its content, and ReadOBJ refuses to start while drawing bytes are left.
  PutHeader(W, 0, 0, msoClientData, 0);
}

// An object with OwnsObj writes the OBJ record itself together with what follows it. For the
// others the sub-records in ObjRecords are joined into one OBJ record, and the object then adds
// only its own records, such as text.
void TShape::WriteObjAndFollowing(TXLSStream& Stream) const {
  if (Outside && Outside->OwnsObj) {
    Outside->WriteToStream(Stream);
    return;
  }
  core::ByteWriter w;
  for (int i = 0; i < ObjRecords.Count(); ++i) {
    const TBIFFRecord* r = ObjRecords.Items(i);
    w.u16le(r->Id);
    w.u16le(r->Length());
    w.bytes(r->Body);
  }
  Stream.WriteRecord(BIFFRECID_OBJ, w.data().data(), static_cast<int>(w.size()));
  if (Outside) Outside->WriteToStream(Stream);
}

// Lead holds bytes that must stand in the same MSODRAWING record in front of this shape; for the
// first shape these are the headers of the whole drawing. The shape is appended to them and both
// go out together. The container length is the size without its own 8-byte header.
void TShape::WriteToStream(TXLSStream& Stream, core::ByteWriter* Lead) {
  const int size = GetSize();
  core::ByteWriter own;
  core::ByteWriter& w = Lead ? *Lead : own;
  WriteSpContainer(w, size - 8);
  Stream.WriteRecord(BIFFRECID_MSODRAWING, w.data().data(), static_cast<int>(w.size()));
  WriteObjAndFollowing(Stream);
}

// Copies what does not depend on the kind of anchor. The id is set to 0 because two shapes of a
// drawing must not share one; whoever places the copy gives it a new id, as TShapeGroup::Assign
// does for children.
void TShape::AssignBase(TShape& Dest) const {
  Dest.SpId = 0;
  Dest.ShapeType = ShapeType;
  Dest.Flags = Flags;
  Properties.AssignTo(Dest.Properties);
  Dest.Properties.Count = Properties.Count;
  Dest.UnknownRecords.reset();
  if (UnknownRecords) {
    Dest.UnknownRecords = std::make_unique<TMSORecords>();
    UnknownRecords->CopyTo(*Dest.UnknownRecords);
  }
  Dest.ObjRecords.Clear();
  ObjRecords.CopyTo(Dest.ObjRecords);
  // Only notes, plain text boxes and charts can be copied; a shape with another object, such as a
  // list box, raises. A source without an object leaves the object of Dest as it is.
  if (Outside) {
    if (auto* note = dynamic_cast<const TShapeOutsideMsoNote*>(Outside.get())) {
      Dest.Outside = std::make_unique<TShapeOutsideMsoNote>();
      // The exact type is asked for, so an object of a class derived from the text object is
      // refused below instead of being copied as a plain text box and losing its own part.
      note->Assign(*Dest.Outside);
    } else if (auto* text = dynamic_cast<const TShapeOutsideMsoBaseText*>(Outside.get());
               text && typeid(*text) == typeid(TShapeOutsideMsoBaseText)) {
      Dest.Outside = std::make_unique<TShapeOutsideMsoBaseText>();
      text->Assign(*Dest.Outside);
    } else if (dynamic_cast<const TShapeOutsideMsoChart*>(Outside.get())) {
      // A chart is copied into an object that Dest must already have, since none is made here.
      if (!Dest.Outside) throw Exception("Can not assign this interface");
      Outside->Assign(*Dest.Outside);
    } else {
      throw Exception("Can not assign this interface");
    }
  }
}

void TShape::Assign(TShape& Dest) const {
  AssignBase(Dest);
  // The copy gets a text id of its own, so that source and copy do not refer to the same text. A
  // shape without the property is left without it.
  if (Dest.Properties.IndexOf(kPropTextId) >= 0) Dest.Properties.SetValue(kPropTextId, NewTextId());
  // An anchor is copied only where both shapes have the same kind; otherwise Dest keeps the one it
  // has. The casts are needed to reach the anchors of a const shape, which are only read.
  if (auto* a = const_cast<TShape*>(this)->ClientAnchor(); a && Dest.ClientAnchor()) *Dest.ClientAnchor() = *a;
  if (auto* a = const_cast<TShape*>(this)->ChildAnchor(); a && Dest.ChildAnchor()) *Dest.ChildAnchor() = *a;
}

// For the types listed, the object type in the OBJ must change with the shape type: 3 sets otOval,
// and both 13 and 20 set otLine. With another type only the drawing side changes.
void TShape::SetShapeType(std::uint32_t Type) {
  ShapeType = Type;
  std::uint16_t ot = 0;
  switch (Type) {
    case 1: ot = otRectangle; break;
    case 3: ot = otOval; break;
    case 13:
    case 20: ot = otLine; break;
    default: return;
  }
  const int i = IndexOfObjRecord(ftCmo);
  // Overwrites the first two bytes of the ftCmo in place, so the object's id and flags behind them
  // stay. A shape without that sub-record is left alone.
  if (i >= 0 && ObjRecords.Items(i)->Body.size() >= 2) core::store_le16(ObjRecords.Items(i)->Body.data(), ot);
}

void TShape::SetFlipH(bool Value) { Flags = Value ? Flags | spfFlipH : Flags & ~spfFlipH; }
void TShape::SetFlipV(bool Value) { Flags = Value ? Flags | spfFlipV : Flags & ~spfFlipV; }

void TShape::AddMacroProperties() {
  Properties.Add(447, 0x00010001);
  Properties.Add(959, 0x00080008);
  // Follows the adds, as it does wherever properties are added here: the count is stated in the
  // header of the property record and has to match its entries.
  Properties.UpdateCount();
}

int TShape::IndexOfObjRecord(std::uint16_t Ft) const { return ObjRecords.IndexOf(Ft); }

// The object is asked first because a control that took over its sub-records leaves ObjRecords
// empty. 0 means that there is no usable ftCmo.
std::uint16_t TShape::ObjType() const {
  if (Outside && Outside->OwnsObj) return Outside->OwnObjType();
  const int i = IndexOfObjRecord(ftCmo);
  if (i < 0 || ObjRecords.Items(i)->Body.size() < 4) return 0;
  return core::load_le16(ObjRecords.Items(i)->Body.data());
}

// The same choice of source as in ObjType; the id is the second 16-bit value of the ftCmo. NOTE
// records find their shape by this id.
std::uint16_t TShape::ObjId() const {
  if (Outside && Outside->OwnsObj) return Outside->ObjId;
  const int i = IndexOfObjRecord(ftCmo);
  if (i < 0 || ObjRecords.Items(i)->Body.size() < 4) return 0;
  return core::load_le16(ObjRecords.Items(i)->Body.data() + 2);
}

void TShapeClientAnchor::WriteAnchor(core::ByteWriter& W) const {
  PutHeader(W, 0, 0, msoClientAnchor, 18);
  Anchor.Write(W);
}

void TShapeChildAnchor::WriteAnchor(core::ByteWriter& W) const {
  PutHeader(W, 0, 0, msoChildAnchor, 16);
  PutRect(W, Rect);
}

void TShapeGroupClientAnchor::WriteAnchor(core::ByteWriter& W) const {
  PutHeader(W, 0, 0, msoClientAnchor, 18);
  Anchor.Write(W);
}

void TShapeGroupChildAnchor::WriteAnchor(core::ByteWriter& W) const {
  PutHeader(W, 0, 0, msoChildAnchor, 16);
  PutRect(W, Rect);
}

// The group owns the shape from here on. The reference stays valid when more children are added,
// because the list moves only the pointers and not the shapes.
TShape& TShapeGroup::Add(std::unique_ptr<TShape> Shape) {
  Children_.push_back(std::move(Shape));
  return *Children_.back();
}

// Takes the child out and hands its ownership to the caller; dropping the result destroys the
// shape. The children behind it move down by one index.
std::unique_ptr<TShape> TShapeGroup::Extract(int Index) {
  if (Index < 0 || Index >= GetCount()) throw std::out_of_range("shape group: no child " + std::to_string(Index));
  auto it = Children_.begin() + Index;
  std::unique_ptr<TShape> s = std::move(*it);
  Children_.erase(it);
  return s;
}

// The group's own shape plus what a group puts in front of it: the SPGRCONTAINER header (8) and
// the SPGR (8 + 16), 32 in all. The call is qualified because the virtual GetSize would include
// the children and call back here.
int TShapeGroup::GetOwnSize() const { return TShape::GetSize() + 32; }

int TShapeGroup::GetSize() const {
  std::int64_t size = GetOwnSize();
  for (const auto& c : Children_) size += c->GetSize();
  return static_cast<int>(size);
}

// The outer length covers the children although they go out in later drawing records. For a group
// of its own size 160 with children of 300 bytes, SPGRCONTAINER gets 460 - 8 = 452 and the group's
// own SPCONTAINER 160 - 16 = 144, the two headers of 8 bytes being taken off.
void TShapeGroup::WriteToStream(TXLSStream& Stream, core::ByteWriter* Lead) {
  core::ByteWriter own;
  core::ByteWriter& w = Lead ? *Lead : own;
  PutHeader(w, msoContainerVersion, 0, msoSpgrContainer, GetSize() - 8);
  PutHeader(w, msoContainerVersion, 0, msoSpContainer, GetOwnSize() - 16);
  PutHeader(w, 1, 0, msoSpgr, 16);
  PutRect(w, GroupRect);
  // The SpContainer without its header (already written with the FSPGR in front).
  core::ByteWriter rest;
  // The length passed is of no account, since the 8 header bytes that hold it are cut off in the
  // next step.
  WriteSpContainer(rest, 0);
  w.bytes(core::ByteSpan(rest.data()).subspan(8));
  Stream.WriteRecord(BIFFRECID_MSODRAWING, w.data().data(), static_cast<int>(w.size()));
  WriteObjAndFollowing(Stream);
  // A child gets no lead bytes, so its drawing record starts with its own container, after the OBJ
  // of the group or of the child before it.
  for (auto& c : Children_) c->WriteToStream(Stream, nullptr);
}

// Copies the group and then its children, making for each an empty shape of the same kind to copy
// into. A child that is itself a group comes back here through Assign, so the nesting is followed
// to its end.
void TShapeGroup::Assign(TShape& Dest) const {
  TShape::Assign(Dest);
  auto* g = dynamic_cast<TShapeGroup*>(&Dest);
  // The check comes after the base copy, so a Dest that is no group has already been changed when
  // the exception is raised.
  if (!g) throw Exception("Dont know how to Copy this shape");
  g->GroupRect = GroupRect;
  g->Children_.clear();
  for (const auto& c : Children_) {
    std::unique_ptr<TShape> copy;
    if (dynamic_cast<const TShapeGroupClientAnchor*>(c.get()))
      copy = std::make_unique<TShapeGroupClientAnchor>(g->Drawing_);
    else if (dynamic_cast<const TShapeGroupChildAnchor*>(c.get()))
      copy = std::make_unique<TShapeGroupChildAnchor>(g->Drawing_);
    else if (dynamic_cast<const TShapeChildAnchor*>(c.get())) copy = std::make_unique<TShapeChildAnchor>();
    else if (dynamic_cast<const TShapeClientAnchor*>(c.get())) throw Exception("ClientAnchor in ShapeGroup");
    else throw Exception("Dont know how to Copy this shape");
    c->Assign(*copy);
    // Assign has just set the child's id to 0 and drawn a text id from NewTextId. A drawing
    // replaces both with values from its own sources; without a drawing the child keeps the id 0.
    if (g->Drawing_) {
      copy->SpId = g->Drawing_->NextSpId();
      if (copy->Properties.IndexOf(kPropTextId) >= 0)
        copy->Properties.SetValue(kPropTextId, g->Drawing_->Services().NextTextId());
    }
    g->Children_.push_back(std::move(copy));
  }
}

// ---- reading ----

// The drawing data of a sheet stream: the bodies of MSODRAWING records (and their CONTINUE
// records), read piece by piece. A piece runs out only where a shape's records continue in the
// next drawing record; the BIFF records between pieces (OBJ, TXO, text) are read by the callers.
class TDrawingInput {
public:
  // The first piece is copied, so the caller's buffer need not outlive the constructor.
  TDrawingInput(TXLSStream& Stream, core::ByteSpan First) : s_(Stream), cur_(First.begin(), First.end()) {}

  // Counts drawing bytes only, not the headers of the records that carry them nor the OBJ and text
  // records between. That makes it comparable with the lengths in the container headers.
  std::int64_t Consumed = 0;
  TXLSStream& Stream() { return s_; }
  bool PieceLeft() const { return pos_ < cur_.size(); }

  // Goes on into the next drawing record when the current one runs out: with 3 bytes left, an
  // 8-byte header takes those 3 and then 5 from the next piece.
  void Read(std::uint8_t* Out, std::size_t N) {
    while (N > 0) {
      if (!PieceLeft()) NextPiece();
      const std::size_t k = std::min(N, cur_.size() - pos_);
      std::memcpy(Out, cur_.data() + pos_, k);
      pos_ += k;
      Out += k;
      N -= k;
      Consumed += static_cast<std::int64_t>(k);
    }
  }

  // Grows with the data actually present, so a false length cannot allocate at once.
  core::Bytes ReadBytes(std::uint32_t N) {
    core::Bytes b;
    while (N > 0) {
      if (!PieceLeft()) NextPiece();
      const std::size_t k = std::min<std::size_t>(N, cur_.size() - pos_);
      b.insert(b.end(), cur_.begin() + static_cast<std::ptrdiff_t>(pos_),
               cur_.begin() + static_cast<std::ptrdiff_t>(pos_ + k));
      pos_ += k;
      N -= static_cast<std::uint32_t>(k);
      Consumed += static_cast<std::int64_t>(k);
    }
    return b;
  }

  void Skip(std::uint32_t N) { ReadBytes(N); }

  TMSOHeader ReadHeader() {
    std::uint8_t b[8];
    Read(b, 8);
    core::ByteReader r(b, 8);
    return TMSOHeader::Read(r);
  }

  // A whole drawing record of its own (the one with a shape's ClientTextbox).
  core::Bytes TakeRecord(const char* Missing) {
    // Bytes left in the piece would mean that the text box does not start in a record of its own,
    // so the read fails instead of losing them.
    if (PieceLeft()) throw Exception(Missing);
    NextPiece(Missing, true);
    core::Bytes b(cur_.begin() + static_cast<std::ptrdiff_t>(pos_), cur_.end());
    Consumed += static_cast<std::int64_t>(b.size());
    pos_ = cur_.size();
    return b;
  }

  // Reads the body of the record whose header was just read.
  core::Bytes ReadBody(std::uint16_t Length) {
    core::Bytes b(Length);
    if (Length > 0 && s_.Read(b.data(), Length) != Length) throw Exception("Unexpected end of drawing record");
    return b;
  }

private:
  // Makes the next MSODRAWING or CONTINUE record the current piece. Any other record raises the
  // text in Missing, except old picture data, which is dropped before the search goes on.
  void NextPiece(const char* Missing = "Expected record missing: MSODRAWING", bool AllowEmpty = false) {
    for (;;) {
      TBIFFHeader h;
      if (s_.ReadHeaderInRecord(h) != 4) throw Exception(Missing);
      if (h.RecID == BIFFRECID_MSODRAWING || h.RecID == BIFFRECID_CONTINUE) {
        cur_ = ReadBody(h.Length);
        pos_ = 0;
        // Empty records are passed over for ordinary reading. TakeRecord accepts one, because it
        // wants exactly the next record, whatever its size.
        if (h.Length == 0 && !AllowEmpty) continue;
        return;
      }
      if (h.RecID != BIFFRECID_IMDATA) throw Exception(Missing);
      // Picture data of the old kind between drawing records: dropped with its continuations.
      ReadBody(h.Length);
      // The id is only peeked at, so the first record that is not picture data stays unread for
      // the next turn of the outer loop.
      for (std::uint16_t id = s_.PeekRecordId(); id == BIFFRECID_CONTINUE || id == BIFFRECID_IMDATA;
           id = s_.PeekRecordId()) {
        s_.ReadHeaderInRecord(h);
        ReadBody(h.Length);
      }
    }
  }

  TXLSStream& s_;
  core::Bytes cur_;
  std::size_t pos_ = 0;
};

// Walks the containers and hangs the shapes into the drawing. Lengths are counted down from the
// containers' headers, and they decide where a shape or a group ends. The public fields keep their
// values when a read fails, which lets ReadFromStream name the shape and still raise the id
// counter.
class TDrawingReader {
public:
  TDrawingReader(TEscherDrawing& D, TDrawingInput& In) : d_(D), in_(In) {}

  // The number of shape containers begun so far, the patriarch not counted; it gives the position
  // in the error text.
  int ShapeCounter = 0;
  // The highest shape id met, including the patriarch's. New ids are handed out above it.
  std::uint32_t MaxSpId = 0;
  // The shape being read, as far as its records have named it: its id and the cells it covers.
  std::uint32_t CurrentSpId = 0;
  // Empty until the shape's CLIENTANCHOR has been read; a group's child has no such record.
  std::optional<TMSOObjCLIENTANCHOR> CurrentAnchor;
  std::string Current() const;

  std::int64_t ReadHeader();
  void ReadShapes(TShapeGroup& Group, std::int64_t L, int Depth);
  void ReadTrailing(std::int64_t Remaining);

private:
  // What a shape's container has given so far.
  struct TShapeRead {
    std::unique_ptr<TShape> Shape;
    TChildRect Spgr;             // a group's rectangle (SPGR), read before its SP
    bool TextboxSeen = false;    // a CLIENTTEXTBOX stood in the container itself
    std::int64_t Children = -1;  // in a group container: the bytes of the children after the group's own
    std::int64_t Left = 0;       // the bytes of the container not read yet
    // The shape; "Expected record missing: SP" before its SP record.
    TShape& Need() const;
  };

  void ReadShapeRecord(TShapeRead& S);
  void ReadSPGR(TShapeRead& S, const TMSOHeader& R);
  void ReadSP(TShapeRead& S, const TMSOHeader& R);
  void ReadOPT(TShapeRead& S, const TMSOHeader& R);
  void ReadChildAnchor(TShapeRead& S, const TMSOHeader& R);
  void ReadClientAnchor(TShapeRead& S, const TMSOHeader& R);
  void SkipClientTextbox(TShapeRead& S, const TMSOHeader& R);
  void ReadClientData(TShapeRead& S, const TMSOHeader& R);
  void KeepUnknownRecord(TShapeRead& S, const TMSOHeader& R);
  TShapeOutsideMsoBaseText* ReadOutside(TShape& S, std::uint16_t Ot);
  TShapeOutsideMsoBaseText* ReadChart(TShape& S);
  void ReadOBJ(TShape& Shape, std::uint16_t& Ot);
  std::int64_t ReadTextbox(bool Seen);

  TEscherDrawing& d_;
  TDrawingInput& in_;
};

// Reads what stands before the first shape: DG, an optional FRITCONTAINER and the patriarch. The
// result is the number of bytes the shapes take up. With one shape of 126 bytes the SPGRCONTAINER
// states 174; the patriarch's container takes 40 + 8, and 126 are left.
std::int64_t TDrawingReader::ReadHeader() {
  TMSOHeader h = in_.ReadHeader();
  if (h.RecType != msoDg) throw Exception("Expected record missing: DG");
  if (h.Length < 8) throw Exception("DG record too short");
  // The drawing's id is in the instance field of the header, not in the body. It must be set
  // before the drawing is attached to its group below.
  d_.DgId_ = h.Instance();
  {
    core::Bytes b = in_.ReadBytes(h.Length);
    core::ByteReader r(b);
    d_.Csp_ = r.u32le();
    d_.SpIdCur_ = r.u32le();
  }
  if (d_.Group_) d_.Group_->AttachDrawing(&d_, d_.DgId_);
  h = in_.ReadHeader();
  if (h.RecType == msoFRITContainer) {
    const std::uint16_t count = h.Instance();
    // The number of entries comes from the instance field and is checked against the length before
    // four bytes are read for each. Bytes beyond the entries are consumed and dropped.
    if (h.Length < 4u * count) throw Exception("FRITCONTAINER too short");
    core::Bytes b = in_.ReadBytes(h.Length);
    core::ByteReader r(b);
    d_.RegroupItems_.clear();
    for (int i = 0; i < count; ++i) d_.RegroupItems_.push_back(r.u32le());
    h = in_.ReadHeader();
  }
  if (h.RecType != msoSpgrContainer) throw Exception("Expected record missing: SPGRCONTAINER");
  std::int64_t g = h.Length;
  h = in_.ReadHeader();
  if (h.RecType != msoSpContainer) throw Exception("Expected record missing: SPCONTAINER");
  g -= static_cast<std::int64_t>(h.Length) + 8;
  // The patriarch's own container: its FSPGR and FSP (anything else in it is not kept).
  std::int64_t c = h.Length;
  bool haveSpgr = false;
  bool haveSp = false;
  TShapeGroupClientAnchor& root = *d_.Root_;
  while (c > 0) {
    const TMSOHeader r = in_.ReadHeader();
    c -= static_cast<std::int64_t>(r.Length) + 8;
    // Checked before the body is read, so a record that claims more than its container holds does
    // not swallow the shapes behind it.
    if (c < 0) throw Exception("Error while reading Shape. Length <> 0");
    core::Bytes b = in_.ReadBytes(r.Length);
    core::ByteReader br(b);
    // The rectangle has to stand before the SP. A second SPGR behind the SP is passed over without
    // changing the root.
    if (r.RecType == msoSpgr && !haveSp) {
      if (b.size() < 16) throw Exception("Expected record missing: SPGR");
      root.GroupRect = GetRect(br);
      haveSpgr = true;
    } else if (r.RecType == msoSp) {
      if (!haveSpgr) throw Exception("Expected record missing: SPGR");
      if (b.size() < 8) throw Exception("Expected record missing: SP");
      root.SpId = br.u32le();
      root.Flags = br.u32le();
      root.ShapeType = r.Instance();
      if (!(root.Flags & spfPatriarch)) throw Exception("SP is not root");
      haveSp = true;
    }
  }
  if (!haveSpgr) throw Exception("Expected record missing: SPGR");
  if (!haveSp) throw Exception("Expected record missing: SP");
  MaxSpId = std::max(MaxSpId, root.SpId);
  return g;
}

// The suffix for an error text, such as " (id 1026)", with the cell range added once the anchor is
// known. It is empty before the SP record, when there is no id to name.
std::string TDrawingReader::Current() const {
  if (CurrentSpId == 0) return "";
  std::string out = " (id " + std::to_string(CurrentSpId);
  if (const TMSOObjCLIENTANCHOR* a = CurrentAnchor ? &*CurrentAnchor : nullptr) {
    out += " over " + core::u8(workbook::ColRowToRefStr(a->Col1, a->Row1));
    if (a->Col2 != a->Col1 || a->Row2 != a->Row1) out += ":" + core::u8(workbook::ColRowToRefStr(a->Col2, a->Row2));
  }
  return out + ")";
}

// The number of bytes to take off the container. A text box found inside the container was already
// counted by ReadShapeRecord, so it gives 0; otherwise the whole next drawing record counts, its
// 8-byte header included.
std::int64_t TDrawingReader::ReadTextbox(bool Seen) {
  if (Seen) return 0;
  return static_cast<std::int64_t>(in_.TakeRecord("Excpected record missing: MSODRAWING").size());
}

// Splits the OBJ record into its sub-records and keeps them with the shape. Ot becomes the object
// type from the ftCmo and stays 0 without one.
void TDrawingReader::ReadOBJ(TShape& Shape, std::uint16_t& Ot) {
  if (in_.PieceLeft()) throw Exception("Expected record missing: OBJ");
  TXLSStream& s = in_.Stream();
  TBIFFHeader h;
  if (s.ReadHeaderInRecord(h) != 4 || h.RecID != BIFFRECID_OBJ) throw Exception("Expected record missing: OBJ");
  const core::Bytes body = in_.ReadBody(h.Length);
  core::ByteReader r(body);
  Ot = 0;
  while (r.remaining() > 0) {
    if (r.remaining() < 4) throw Exception("OBJ sub-record header split");
    const std::uint16_t ft = r.u16le();
    std::uint16_t cb = r.u16le();
    if (ft == ftLbsData) {
      // The list data run to the end of the record; its cb is no length.
      cb = static_cast<std::uint16_t>(r.remaining());
      const core::ByteSpan d = r.take(cb);
      Shape.ObjRecords.Add(MakeIdLen(ft, cb), d.data());
      // The list data have swallowed the rest of the record, including a closing ftEnd, so one is
      // added by hand for these two types.
      if (Ot == otListBox || Ot == otDropDown) {
        Shape.ObjRecords.Add(MakeIdLen(ftEnd, 0), nullptr);
        return;
      }
      continue;
    }
    if (ft != ftEnd && (ft < 4 || ft > 21)) throw Exception(core::format("Unknown OBJ record %.2X", ft));
    if (ft == ftEnd) {
      // Stored with length 0 whatever its header says; bytes behind it in the record are ignored.
      Shape.ObjRecords.Add(MakeIdLen(ftEnd, 0), nullptr);
      return;
    }
    if (cb > r.remaining()) throw Exception(core::format("OBJ sub-record %.2X longer than its record", ft));
    const core::ByteSpan d = r.take(cb);
    if (ft == ftCmo) {
      // Type, id and flags take two bytes each.
      if (cb < 6) throw Exception("ftCmo too short");
      Ot = core::load_le16(d.data());
      const int id = core::load_le16(d.data() + 2);
      // Keeps the highest id of the drawing, from which NextObjId counts on.
      if (id > d_.HighestObjId_) d_.HighestObjId_ = id;
    }
    Shape.ObjRecords.Add(MakeIdLen(ft, cb), d.data());
  }
}

// The shapes of a group: L bytes of shape and group containers, the groups read in turn.
void TDrawingReader::ReadShapes(TShapeGroup& Group, std::int64_t L, int Depth) {
  // The root is read at depth 0, so 32 levels of groups pass and the next one raises. This bounds
  // the recursion on damaged input.
  if (Depth > kMaxGroupNesting) throw Exception("Shape groups nested too deep");
  for (;;) {
    if (L == 0) return;
    if (L < 0) throw Exception("Error while reading Shape. Group Length <> 0");
    ++ShapeCounter;
    CurrentSpId = 0;
    CurrentAnchor.reset();
    TMSOHeader h = in_.ReadHeader();
    if (static_cast<std::int64_t>(h.Length) > L) return;
    TShapeRead s;
    // A group container starts with the SPCONTAINER of the group's own shape; what follows are the
    // children. With a group length of 400 and an inner length of 112, Children is 400 - (112 + 8)
    // = 280. It stays -1 for a shape that is no group, which is how ReadSP tells the two apart.
    if (h.RecType == msoSpgrContainer) {
      const TMSOHeader h2 = in_.ReadHeader();
      s.Left = h2.Length;
      s.Children = static_cast<std::int64_t>(h.Length) - (s.Left + 8);
      if (s.Children < 0) throw Exception("Error while reading Shape. Group Length <> 0");
      h = h2;
    } else {
      s.Left = h.Length;
    }
    L -= s.Left + 8;
    if (h.RecType != msoSpContainer) throw Exception("Expected record missing: SPCONTAINER");
    while (s.Left > 0) ReadShapeRecord(s);
    // ReadShapeRecord checks its own records, but a text box in a separate drawing record is taken
    // off afterwards and can push the count below zero.
    if (s.Left != 0) throw Exception("Error while reading Shape. Length <> 0");
    const bool isGroup = s.Need().IsGroup();
    if (s.Children >= 0 && !isGroup) throw Exception("Group container without a group shape");
    TShape& added = Group.Add(std::move(s.Shape));
    // Called when the shape already has its place in the group, its text and its anchor. A group
    // is reported before its children are read, so its list is still empty here.
    if (d_.OnShapeRead) d_.OnShapeRead(d_, added);
    if (isGroup) {
      // The group's own shape was taken off above; here go the children and the header of the
      // group container. For the group of 400 bytes that is 120 and then 288, together 408, its
      // length with the header.
      L -= s.Children + 8;
      ReadShapes(static_cast<TShapeGroup&>(added), s.Children, Depth + 1);
    }
  }
}

TShape& TDrawingReader::TShapeRead::Need() const {
  if (!Shape) throw Exception("Expected record missing: SP");
  return *Shape;
}

// One record of a shape's container.
void TDrawingReader::ReadShapeRecord(TShapeRead& S) {
  // Header and body are taken off before the record is handled, so the handlers read exactly
  // R.Length bytes and leave the count alone. ReadClientData is the exception, as its text box may
  // lie in another record.
  const TMSOHeader r = in_.ReadHeader();
  S.Left -= static_cast<std::int64_t>(r.Length) + 8;
  if (S.Left < 0) throw Exception("Error while reading Shape. Length <> 0");
  switch (r.RecType) {
    case msoSpgr: return ReadSPGR(S, r);
    case msoSp: return ReadSP(S, r);
    case msoOPT:
    case msoTertiaryOPT: return ReadOPT(S, r);
    case msoChildAnchor: return ReadChildAnchor(S, r);
    case msoClientAnchor: return ReadClientAnchor(S, r);
    case msoClientTextbox: return SkipClientTextbox(S, r);
    case msoClientData: return ReadClientData(S, r);
    default: return KeepUnknownRecord(S, r);
  }
}

// SPGR: the rectangle a group's children are placed in.
void TDrawingReader::ReadSPGR(TShapeRead& S, const TMSOHeader& R) {
  if (R.Length < 16) throw Exception("SPGR record too short");
  core::Bytes b = in_.ReadBytes(R.Length);
  core::ByteReader br(b);
  S.Spgr = GetRect(br);
}

// SP: the shape itself, of the kind its flags name (a group, a child of a group, or anchored to cells).
void TDrawingReader::ReadSP(TShapeRead& S, const TMSOHeader& R) {
  // A second SP would replace the shape and lose the properties and anchor already read into the
  // first.
  if (S.Shape) throw Exception("SP record twice in a shape");
  if (R.Length < 8) throw Exception("SP record too short");
  core::Bytes b = in_.ReadBytes(R.Length);
  core::ByteReader br(b);
  const std::uint32_t spid = br.u32le();
  const std::uint32_t flags = br.u32le();
  if (flags & spfGroup) {
    // The children of a group are counted by its container; without one there would be no length
    // to read them by. ReadShapes checks the opposite case, a group container without a group
    // shape.
    if (S.Children < 0) throw Exception("Group shape outside a group container");
    std::unique_ptr<TShapeGroup> g;
    if (flags & spfChild) g = std::make_unique<TShapeGroupChildAnchor>(&d_);
    else g = std::make_unique<TShapeGroupClientAnchor>(&d_);
    g->GroupRect = S.Spgr;
    S.Shape = std::move(g);
  } else if (flags & spfChild) {
    S.Shape = std::make_unique<TShapeChildAnchor>();
  } else {
    S.Shape = std::make_unique<TShapeClientAnchor>();
  }
  S.Shape->SpId = spid;
  S.Shape->Flags = flags;
  S.Shape->ShapeType = R.Instance();
  MaxSpId = std::max(MaxSpId, spid);
  CurrentSpId = spid;
}

// OPT or TERTIARYOPT: the shape's properties.
void TDrawingReader::ReadOPT(TShapeRead& S, const TMSOHeader& R) {
  core::Bytes b = in_.ReadBytes(R.Length);
  TShape& s = S.Need();
  (R.RecType == msoOPT ? s.Properties : s.TertiaryProperties).LoadFromBuffer(b, R.Instance());
}

// CHILDANCHOR: where a group's child stands in the group's rectangle.
void TDrawingReader::ReadChildAnchor(TShapeRead& S, const TMSOHeader& R) {
  // The kind of shape follows from the flags in the SP, and a shape not placed in a group's
  // rectangle has no such anchor to fill.
  TChildRect* a = S.Need().ChildAnchor();
  if (!a) throw Exception("CHILDANCHOR when shape not is ChildAnchor");
  if (R.Length < 16) throw Exception("CHILDANCHOR too short");
  core::Bytes b = in_.ReadBytes(R.Length);
  core::ByteReader br(b);
  *a = GetRect(br);
}

// CLIENTANCHOR: the cells a top-level shape is anchored to.
void TDrawingReader::ReadClientAnchor(TShapeRead& S, const TMSOHeader& R) {
  TMSOObjCLIENTANCHOR* a = S.Need().ClientAnchor();
  if (!a) throw Exception("CLIENTANCHOR when shape not is ClientAnchor");
  if (in_.Stream().Version() != xvExcel97) throw Exception("Unhandled excel version");
  if (R.Length < 18) throw Exception("CLIENTANCHOR too short");
  core::Bytes b = in_.ReadBytes(R.Length);
  core::ByteReader br(b);
  a->Read(br);
  // A copy for the error text: the shape may already be gone when the exception is turned into a
  // message.
  CurrentAnchor = *a;
}

// CLIENTTEXTBOX inside the shape's own drawing record, as some producers keep it: passed over.
void TDrawingReader::SkipClientTextbox(TShapeRead& S, const TMSOHeader& R) {
  in_.Skip(R.Length);
  // The text box is already accounted for, and ReadClientData must not look for another drawing
  // record after the OBJ.
  S.TextboxSeen = true;
}

// CLIENTDATA: the OBJ record after it, the object it makes of the shape, and that object's text.
void TDrawingReader::ReadClientData(TShapeRead& S, const TMSOHeader& R) {
  if (R.Length > 0) throw Exception("Size of CLIENTDATA > 0");
  TShape& s = S.Need();
  std::uint16_t ot = 0;
  ReadOBJ(s, ot);
  if (TShapeOutsideMsoBaseText* text = ReadOutside(s, ot)) {
    // A container that ends without a ClientTextbox, in its own record or in one after the OBJ, has
    // no text: some producers write a text box so, and the records after it are the next shape's or
    // the sheet's. Without a TXO straight after the OBJ the box stays as read (its OBJ), without text.
    const bool textbox = S.TextboxSeen || S.Left != 0;
    if (!textbox && typeid(*text) == typeid(TShapeOutsideMsoBaseText) && in_.Stream().PeekRecordId() != BIFFRECID_TXO) {
      // Only the text object is dropped; the OBJ sub-records stay with the shape and are written
      // back.
      s.Outside.reset();
      return;
    }
    // The order is that of the stream: OBJ, the drawing record with the CLIENTTEXTBOX, then the
    // text records. For a shape as written here Left is 8 at this point, the record holds 8 bytes,
    // and the container ends at 0.
    if (textbox) S.Left -= ReadTextbox(S.TextboxSeen);
    text->ReadTextRecords(in_.Stream());
  }
}

namespace {

// The object id and flags of the shape's ftCmo sub-record, into O.
void CopyCmo(const TShape& S, TShapeOutsideMso& O) {
  const int i = S.IndexOfObjRecord(ftCmo);
  if (i >= 0 && S.ObjRecords.Items(i)->Body.size() >= 6) {
    O.ObjId = core::load_le16(S.ObjRecords.Items(i)->Body.data() + 2);
    O.ObjFlags = core::load_le16(S.ObjRecords.Items(i)->Body.data() + 4);
  }
}

// O becomes the shape's object; its text part, or null for an object without text.
template <class T>
TShapeOutsideMsoBaseText* Adopt(TShape& S, std::unique_ptr<T> O) {
  // Taken before the move empties O. The pointer does not own the object and is valid as long as
  // the shape keeps it.
  T* p = O.get();
  S.Outside = std::move(O);
  if constexpr (std::is_base_of_v<TShapeOutsideMsoBaseText, T>) return p;
  else return nullptr;
}

// A control that takes over the OBJ sub-records it reads.
template <class T>
TShapeOutsideMsoBaseText* AdoptControl(TShape& S, std::unique_ptr<T> O) {
  // When the control has taken the sub-records over, the shape's list is emptied so that the same
  // data are not held in two places. Otherwise they stay with the shape.
  if (static_cast<TShapeOutsideMso&>(*O).ReadFromRecords(S.ObjRecords)) S.ObjRecords.Clear();
  return Adopt(S, std::move(O));
}

// An object that keeps the OBJ sub-records and takes its id and flags from them.
template <class T>
TShapeOutsideMsoBaseText* AdoptWithCmo(TShape& S, std::unique_ptr<T> O) {
  CopyCmo(S, *O);
  return Adopt(S, std::move(O));
}

}  // namespace

// The object an OBJ of type Ot makes of the shape (a chart, a control, a note, a text box); its text
// part, which reads the text records after it, or null.
TShapeOutsideMsoBaseText* TDrawingReader::ReadOutside(TShape& S, std::uint16_t Ot) {
  TDrawingServices& sv = d_.Services_;
  switch (Ot) {
    case otChart: return ReadChart(S);
    case otButton: return AdoptControl(S, std::make_unique<TShapeControlButton>(sv.Names));
    case otCheckBox: return AdoptControl(S, std::make_unique<TShapeControlCheckBox>(sv.Names));
    case otOptionButton: return AdoptControl(S, std::make_unique<TShapeControlRadioButton>(sv.Names));
    case otScrollBar: return AdoptControl(S, std::make_unique<TShapeControlScrollBar>());
    case otListBox: return AdoptControl(S, std::make_unique<TShapeControlListBox>(0));
    case otDropDown: return AdoptControl(S, std::make_unique<TShapeControlComboBox>(0));
    case otNote: return AdoptWithCmo(S, std::make_unique<TShapeOutsideMsoNote>());
    default:
      // A text box: a text object, or another object whose properties give it text. Producers leave the
      // text id out of a text object's properties: its text records follow it all the same.
      return Ot == otText || S.Properties.GetTextId() != 0
                 ? AdoptWithCmo(S, std::make_unique<TShapeOutsideMsoBaseText>())
                 : nullptr;
  }
}

// A chart: its sub-stream follows the OBJ record. It has no text records.
TShapeOutsideMsoBaseText* TDrawingReader::ReadChart(TShape& S) {
  auto chart = std::make_unique<TShapeOutsideMsoChart>(d_.Group_, d_.Services_);
  CopyCmo(S, *chart);
  S.Outside = std::move(chart);
  S.Outside->ReadFromStream(in_.Stream());
  return nullptr;
}

// Any other record: kept with the shape as it stands.
void TDrawingReader::KeepUnknownRecord(TShapeRead& S, const TMSOHeader& R) {
  core::Bytes b = in_.ReadBytes(R.Length);
  TShape& s = S.Need();
  if (!s.UnknownRecords) s.UnknownRecords = std::make_unique<TMSORecords>();
  s.UnknownRecords->Add(R, b);
}

void TDrawingReader::ReadTrailing(std::int64_t Remaining) {
  // What the DgContainer holds after the shapes (the solver container) stands in the same drawing
  // record or in the MSODRAWING that follows the last shape.
  if (Remaining <= 0) return;
  // With the piece used up and no drawing record next, there is nothing to read although the
  // length promised more. It is accepted without an error, and the records ahead belong to the
  // sheet.
  if (!in_.PieceLeft() && in_.Stream().PeekRecordId() != BIFFRECID_MSODRAWING) return;
  auto solver = std::make_unique<TMSORecords>();
  while (Remaining > 0) {
    const TMSOHeader h = in_.ReadHeader();
    Remaining -= 8;
    // A container is stored as its header alone and its contents follow as records of the same
    // flat list, so only the 8 header bytes are taken off. A container with one record of 24 bytes
    // counts 40, 32, 24, 0.
    if (h.IsContainer()) {
      solver->Add(h);
      continue;
    }
    if (static_cast<std::int64_t>(h.Length) > Remaining) throw Exception("Drawing record longer than its container");
    core::Bytes b = in_.ReadBytes(h.Length);
    solver->Add(h, b);
    Remaining -= h.Length;
  }
  // Handed over only when complete; an exception above leaves the drawing's earlier value in
  // place.
  d_.Solver_ = std::move(solver);
}

// ---- the drawing ----

TEscherDrawing::TEscherDrawing(TEscherGroup* Group, TDrawingServices Services)
    : Group_(Group), Services_(std::move(Services)), Root_(std::make_unique<TShapeGroupClientAnchor>(this)) {}

TEscherDrawing::~TEscherDrawing() {
  // Releasing the cluster may raise, and an exception leaving a destructor would end the program.
  try {
    ReleaseCluster();
  } catch (...) {
  }
}

// Repeats until no cluster of this drawing is left, since NextSpId may have given it several.
// Setting the id to 0 makes the next new shape register the drawing afresh.
void TEscherDrawing::ReleaseCluster() {
  if (DgId_ != 0 && Group_)
    while (Group_->DGG.Find(DgId_)) Group_->RemoveCluster(DgId_);
  DgId_ = 0;
}

void TEscherDrawing::ReadFromStream(TXLSStream& Stream, int Length) {
  if (Length < 0) throw Exception("Invalid MSODRAWING length");
  // TDrawingInput follows the CONTINUE records itself, so the stream must not be joining them at
  // the same time.
  if (Stream.CONTINUEMode()) Stream.EndCONTINUERead();
  core::Bytes body(static_cast<std::size_t>(Length));
  if (Length > 0 && Stream.Read(body.data(), Length) != Length) throw Exception("Unexpected end of MSODRAWING");
  ReadFromStream(Stream, core::ByteSpan(body));
}

void TEscherDrawing::ReadFromStream(TXLSStream& Stream, core::ByteSpan FirstBody) {
  if (Stream.CONTINUEMode()) Stream.EndCONTINUERead();
  TDrawingInput in(Stream, FirstBody);
  TMSOHeader h;
  try {
    h = in.ReadHeader();
  } catch (const std::exception&) {
    throw Exception("Expected record missing: DGCONTAINER");
  }
  if (h.RecType != msoDgContainer) throw Exception("Expected record missing: DGCONTAINER");
  HighestObjId_ = 0;
  // Taken after the container's header, so that the bytes consumed from here on can be set against
  // the length in that header. What is left after the shapes goes to ReadTrailing.
  const std::int64_t start = in.Consumed;
  TDrawingReader reader(*this, in);
  try {
    const std::int64_t g = reader.ReadHeader();
    reader.ReadShapes(*Root_, g, 0);
    reader.ReadTrailing(static_cast<std::int64_t>(h.Length) - (in.Consumed - start));
  } catch (const std::exception& e) {
    // The shapes read before the error stay in the drawing, so the id counter must pass them here
    // as well.
    SpIdCur_ = std::max(SpIdCur_, reader.MaxSpId + 1);
    throw Exception(core::format("Error on reading shape #%d", reader.ShapeCounter) + reader.Current() + "\r" +
                    e.what());
  }
  // New shapes must not take an id that a shape of the file already has.
  SpIdCur_ = std::max(SpIdCur_, reader.MaxSpId + 1);
}

// Writes nothing for a drawing without shapes. The headers of the whole drawing are collected in w
// and go out in the first shape's record. With one shape of 126 bytes and no regroup items, n is
// 80, t is 80 + 126 - 8 = 198, and the SPGRCONTAINER states 48 + 126 = 174.
void TEscherDrawing::WriteToStream(TXLSStream& Stream) {
  if (Root_->GetCount() == 0) return;
  std::int64_t sum = 0;
  for (int i = 0; i < Root_->GetCount(); ++i) sum += Root_->GetItem(i).GetSize();
  std::int64_t n = kPatriarchBytes;
  if (!RegroupItems_.empty()) n += 8 + 4 * static_cast<std::int64_t>(RegroupItems_.size());
  const std::int64_t t = n + sum - 8;
  core::ByteWriter w;
  PutHeader(w, msoContainerVersion, 0, msoDgContainer, t + (Solver_ ? Solver_->GetSize() : 0));
  PutHeader(w, 0, static_cast<std::uint16_t>(DgId_), msoDg, 8);
  // The top-level shapes and the patriarch.
  Csp_ = static_cast<std::uint32_t>(Root_->GetCount() + 1);
  w.u32le(Csp_);
  w.u32le(SpIdCur_);
  if (!RegroupItems_.empty()) {
    PutHeader(w, 0, static_cast<std::uint16_t>(RegroupItems_.size()), msoFRITContainer, 4 * RegroupItems_.size());
    for (std::uint32_t x : RegroupItems_) w.u32le(x);
  }
  // The 48 bytes are the patriarch's own container: its header of 8 and the 40 stated in the next
  // header.
  PutHeader(w, msoContainerVersion, 0, msoSpgrContainer, 48 + sum);
  PutHeader(w, msoContainerVersion, 0, msoSpContainer, 40);
  PutHeader(w, 1, 0, msoSpgr, 16);
  PutRect(w, Root_->GroupRect);
  PutHeader(w, 2, 0, msoSp, 8);
  w.u32le(Root_->SpId);
  w.u32le(Root_->Flags);
  for (int i = 0; i < Root_->GetCount(); ++i) Root_->GetItem(i).WriteToStream(Stream, i == 0 ? &w : nullptr);
  // Its own MSODRAWING record after the last shape, where ReadTrailing looks for it. Its size is
  // already part of the DGCONTAINER length.
  if (Solver_) {
    core::ByteWriter sw;
    Solver_->WriteTo(sw);
    Stream.WriteRecord(BIFFRECID_MSODRAWING, sw.data().data(), static_cast<int>(sw.size()));
  }
  // The NOTE records come after all the shapes, because they refer to them by object id; SetNote
  // makes the same link when reading. Only top-level shapes are searched for notes.
  for (int i = 0; i < Root_->GetCount(); ++i) {
    TShape& s = Root_->GetItem(i);
    auto* note = dynamic_cast<TShapeOutsideMsoNote*>(s.Outside.get());
    if (!note) continue;
    if (note->Author.size() > 0xFFFF) throw Exception("Note author too long");
    core::ByteWriter nb;
    nb.u16le(static_cast<std::uint16_t>(note->Row));
    nb.u16le(static_cast<std::uint16_t>(note->Col));
    nb.u16le(note->NoteFlags);
    nb.u16le(s.ObjId());
    nb.u16le(static_cast<std::uint16_t>(note->Author.size()));
    // The flag byte of the string: 1 announces 16-bit characters, and an empty author gets 0.
    nb.u8(note->Author.empty() ? 0 : 1);
    nb.u16string_le(note->Author);
    Stream.WriteRecord(BIFFRECID_NOTE, nb.data().data(), static_cast<int>(nb.size()));
  }
}

// Completes a note shape with the data of its NOTE record, so the drawing must have been read
// before. The first top-level note with the object id is taken.
void TEscherDrawing::SetNote(int Col, int Row, std::u16string_view Author, int ObjId, int Flags) {
  for (int i = 0; i < Root_->GetCount(); ++i) {
    TShape& s = Root_->GetItem(i);
    auto* note = dynamic_cast<TShapeOutsideMsoNote*>(s.Outside.get());
    if (note && s.ObjId() == ObjId) {
      note->Col = Col;
      note->Row = Row;
      note->NoteFlags = static_cast<std::uint16_t>(Flags);
      note->Author = Author;
      return;
    }
  }
  throw Exception(core::format("Can not find shape for note #%d", ObjId));
}

std::uint32_t TEscherDrawing::NextSpId() {
  // A cluster holds 1024 ids: a drawing that fills its cluster goes on in a new one of its own
  // rather than into the ids of the next drawing.
  if (Group_ && DgId_ != 0 && SpIdCur_ % 1024 == 0) {
    SpIdCur_ = std::max(Group_->NextSpIdBase(), SpIdCur_);
    Group_->DGG.Clusters.push_back({DgId_, 0, this, true});
  }
  return SpIdCur_++;
}

int TEscherDrawing::NextObjId() { return ++HighestObjId_; }

// Must run before an id is taken, since it decides where the counter starts. A drawing without an
// id gets one, and the patriarch takes the first shape id: with base 1024 it becomes 1024 and the
// first shape 1025.
void TEscherDrawing::PrepareNewShape() {
  if (DgId_ != 0) {
    // A drawing read with its root alone keeps the cluster it has.
    if (Group_) Group_->MarkChanged(DgId_);
    return;
  }
  // The values used when the drawing belongs to no group; NewDrawing replaces them otherwise.
  std::uint32_t dgid = 1;
  std::uint32_t base = 1024;
  if (Group_) Group_->NewDrawing(this, dgid, base);
  DgId_ = dgid;
  SpIdCur_ = base;
  Root_->Flags = spfGroup | spfPatriarch;
  Root_->SpId = SpIdCur_++;
}

// The shape is in the drawing as soon as this returns, and the root owns it. The callers complete
// it through the reference, which later additions do not invalidate.
TShapeClientAnchor& TEscherDrawing::NewShape(std::uint32_t Type, int Col1, int Row1, int Col2, int Row2) {
  PrepareNewShape();
  auto s = std::make_unique<TShapeClientAnchor>();
  s->ShapeType = Type;
  s->SpId = NextSpId();
  s->Flags = spfHaveAnchor | spfHaveSpt;
  s->Anchor.Col1 = Col1;
  s->Anchor.Row1 = Row1;
  s->Anchor.Col2 = Col2;
  s->Anchor.Row2 = Row2;
  return static_cast<TShapeClientAnchor&>(Root_->Add(std::move(s)));
}

// Gives the shape its OBJ sub-records in the order the record needs: ftCmo with a new object id
// first, then those of the particular object, and ftEnd last.
void TEscherDrawing::FinishObj(TShape& Shape, std::uint16_t Ot, std::uint16_t ObjFlags,
                               const std::vector<std::pair<std::uint16_t, core::Bytes>>& Further) {
  const core::Bytes cmo = CmoBody(Ot, static_cast<std::uint16_t>(NextObjId()), ObjFlags);
  Shape.ObjRecords.Add(MakeIdLen(ftCmo, static_cast<std::uint16_t>(cmo.size())), cmo.data());
  for (const auto& [ft, body] : Further)
    Shape.ObjRecords.Add(MakeIdLen(ft, static_cast<std::uint16_t>(body.size())), body.data());
  Shape.ObjRecords.Add(MakeIdLen(ftEnd, 0), nullptr);
}

namespace {

// The properties are added in the order given; the lists below all run by rising id, and additions
// to them should keep to that.
void AddProps(TOPT& P, std::initializer_list<std::pair<std::uint16_t, std::uint32_t>> List) {
  for (const auto& [id, v] : List) P.Add(id, v);
}

}  // namespace

TShapeClientAnchor& TEscherDrawing::AddTextBox() {
  TShapeClientAnchor& s = NewShape(202, 1, 1, 3, 5);
  AddProps(s.Properties,
           {{128, Services_.NextTextId()}, {139, 2}, {191, 0x00080008}, {385, 0x08000041}, {448, 0x08000040}});
  s.Properties.UpdateCount();
  auto t = std::make_unique<TShapeOutsideMsoBaseText>();
  t->ObjId = static_cast<std::uint16_t>(NextObjId());
  t->SetDefaultText();
  s.Outside = std::move(t);
  FinishObj(s, otText, 0x6011, {});
  return s;
}

TShapeClientAnchor& TEscherDrawing::AddBasic() {
  // Shape type 20 goes with otLine below, the same pair that SetShapeType uses.
  TShapeClientAnchor& s = NewShape(20, 1, 1, 3, 5);
  AddProps(s.Properties,
           {{191, 0x00080008}, {324, 4}, {383, 0x00010000}, {447, 0x00100000}, {448, 0x08000040}, {511, 0x00100010}});
  s.Properties.UpdateCount();
  FinishObj(s, otLine, 0x6011, {});
  return s;
}

// The common base of list boxes and drop-downs. It adds no OBJ sub-records, because the control
// object that the callers attach holds the object id.
TShapeClientAnchor& TEscherDrawing::AddControlShape() {
  TShapeClientAnchor& s = NewShape(201, 3, 1, 5, 5);
  AddProps(s.Properties, {{127, 0x01040104}, {191, 0x00080008}, {448, 0x08000040}, {511, 0x00100010}});
  s.Properties.UpdateCount();
  return s;
}

TShapeClientAnchor& TEscherDrawing::AddListBox() {
  TShapeClientAnchor& s = AddControlShape();
  s.Outside = std::make_unique<TShapeControlListBox>(NextObjId());
  return s;
}

TShapeClientAnchor& TEscherDrawing::AddComboBox() {
  TShapeClientAnchor& s = AddControlShape();
  // Shortens the default anchor, which ends in row 5, to a drop-down's height.
  s.Anchor.Row2 = 2;
  s.Outside = std::make_unique<TShapeControlComboBox>(NextObjId());
  return s;
}

TShapeClientAnchor& TEscherDrawing::AddAutofilterComboBox() {
  TShapeClientAnchor& s = AddComboBox();
  static_cast<TShapeControlListBox&>(*s.Outside).SetAutofilter(true);
  return s;
}

namespace {

// Buttons, check boxes and option buttons: the control's own OBJ, text and default text settings.
template <class T>
void MakeTextControl(TEscherDrawing& D, TShapeClientAnchor& S, std::u16string_view Text, std::uint16_t ObjFlags) {
  auto c = std::make_unique<T>(D.Services().Names);
  c->ObjId = static_cast<std::uint16_t>(D.NextObjId());
  c->ObjFlags = ObjFlags;
  c->SetDefaultText();
  c->SetText(Text);
  S.Outside = std::move(c);
}

// Check boxes and option buttons: the same shape and settings, their own OBJ and text.
template <class T>
TShapeClientAnchor& MakeToggleControl(TEscherDrawing& D, TShapeClientAnchor& S, std::u16string_view Text) {
  AddProps(S.Properties, {{127, 0x01000100},
                          {128, D.Services().NextTextId()},
                          {133, 1},
                          {139, 2},
                          {191, 0x001A0008},
                          {383, 0x00290029},
                          {385, 0x08000041},
                          {447, 0x00100000},
                          {448, 0x08000040},
                          {511, 0x00080000}});
  S.Properties.UpdateCount();
  MakeTextControl<T>(D, S, Text, 0x0011);
  // The cast needs no check, as MakeTextControl has just stored a T in this shape.
  static_cast<T&>(*S.Outside).Cbls.assign(12, 0);
  return S;
}

}  // namespace

TShapeClientAnchor& TEscherDrawing::AddButton() {
  TShapeClientAnchor& s = NewShape(201, 3, 1, 4, 2);
  AddProps(s.Properties, {{127, 0x01040104},
                          {128, Services_.NextTextId()},
                          {133, 1},
                          {139, 2},
                          {191, 0x001A0008},
                          {385, 0x08000043},
                          {387, 0x08000043},
                          {447, 0x00110011},
                          {448, 0x08000040},
                          {959, 0x00080008}});
  s.Properties.UpdateCount();
  MakeTextControl<TShapeControlButton>(*this, s, u"Button", 0x4001);
  return s;
}

TShapeClientAnchor& TEscherDrawing::AddNote() {
  TShapeClientAnchor& s = NewShape(202, 1, 1, 3, 5);
  AddProps(s.Properties, {{128, Services_.NextTextId()},
                          {139, 2},
                          {191, 0x00080008},
                          {344, 0},
                          {385, 0x08000050},
                          {387, 0x08000050},
                          {389, 0x100000F4},
                          {447, 0x00100010},
                          {451, 0x100000F4},
                          {513, 0},
                          {515, 0x100000F4},
                          {575, 0x00030003},
                          {959, 0x00020002}});
  s.Properties.UpdateCount();
  auto n = std::make_unique<TShapeOutsideMsoNote>();
  n->ObjId = static_cast<std::uint16_t>(NextObjId());
  n->SetDefaultText();
  // SetDefaultText comes first because it provides the run whose font is set here. A service
  // without the function leaves the run's own default.
  if (Services_.DefaultFontIndex) n->Runs[0].ifnt = static_cast<std::uint16_t>(Services_.DefaultFontIndex());
  s.Outside = std::move(n);
  FinishObj(s, otNote, 0x4011, {{ftNts, core::Bytes(22, 0)}});
  return s;
}

TShapeClientAnchor& TEscherDrawing::AddAutoShape() {
  TShapeClientAnchor& s = NewShape(183, 1, 1, 2, 5);
  AddProps(s.Properties, {{191, 0x00080008}, {385, 0x08000041}, {448, 0x08000040}});
  s.Properties.UpdateCount();
  FinishObj(s, otOfficeArt, 0x6011, {});
  return s;
}

TShapeClientAnchor& TEscherDrawing::AddPicture() {
  TShapeClientAnchor& s = NewShape(75, 1, 1, 3, 7);
  // 0 stands for no picture, and the name below is a filler until one is assigned.
  // MarkUsedPictures passes over values of 0 or less, so such a shape counts for no picture.
  s.Properties.Add(kPropPib, 0, true);
  s.Properties.AddComplexString(kPropPibName, u"[???]");
  s.Properties.UpdateCount();
  FinishObj(s, otPicture, 0x6011, {{ftCf, core::Bytes{0xFF, 0xFF}}, {ftPioGrbit, core::Bytes{0, 0}}});
  return s;
}

TShapeClientAnchor& TEscherDrawing::AddRadioButton() {
  return MakeToggleControl<TShapeControlRadioButton>(*this, NewShape(201, 3, 1, 4, 2), u"RadioButton");
}

TShapeClientAnchor& TEscherDrawing::AddCheckBox() {
  return MakeToggleControl<TShapeControlCheckBox>(*this, NewShape(201, 3, 1, 4, 2), u"CheckBox");
}

TShapeClientAnchor& TEscherDrawing::AddChart() {
  TShapeClientAnchor& s = NewShape(201, 2, 1, 8, 16);
  AddProps(s.Properties, {{127, 0x01040104},
                          {191, 0x00080008},
                          {385, 0x0800004E},
                          {387, 0x0800004D},
                          {447, 0x00100010},
                          {448, 0x0800004D},
                          {511, 0x00100010},
                          {575, 0x00020000}});
  s.Properties.UpdateCount();
  auto c = std::make_unique<TShapeOutsideMsoChart>(Group_, Services_);
  s.Outside = std::move(c);
  FinishObj(s, otChart, 0x6011, {});
  return s;
}

// Only top-level shapes are searched, and an id that is not found changes nothing. The extracted
// shape is destroyed at once, so references to it end here.
void TEscherDrawing::DeleteShape(std::uint32_t SpId) {
  for (int i = 0; i < Root_->GetCount(); ++i) {
    if (Root_->GetItem(i).SpId != SpId) continue;
    Root_->Extract(i);
    if (Root_->GetCount() > 0) {
      if (Group_ && DgId_ != 0) Group_->MarkChanged(DgId_);
    } else {
      // With its last shape gone the drawing gives its ids back; a shape added later starts with a
      // new drawing id.
      ReleaseCluster();
    }
    return;
  }
}

// The solver and the regroup items describe shapes that no longer exist, so they go with them. The
// root itself stays and is given new ids by PrepareNewShape.
void TEscherDrawing::Clear() {
  Root_->ClearChildren();
  Solver_.reset();
  RegroupItems_.clear();
  ReleaseCluster();
}

namespace {

// Visits the shapes inside groups to any depth; the group shapes themselves are not passed to Fn.
// Fn is handed on as it is and not forwarded, since it is called many times.
template <class F>
void ForEachShape(TShapeGroup& G, F&& Fn) {
  for (int i = 0; i < G.GetCount(); ++i) {
    TShape& s = G.GetItem(i);
    if (s.IsGroup()) ForEachShape(static_cast<TShapeGroup&>(s), Fn);
    else Fn(s);
  }
}

// The drawing inside an embedded chart (pictures of the chart's own shapes), or none.
TEscherDrawing* ChartDrawingOf(const TShape& S) {
  const auto* c = dynamic_cast<const TShapeOutsideMsoChart*>(S.Outside.get());
  return c ? c->Drawing() : nullptr;
}

}  // namespace

void TEscherDrawing::MarkUsedPictures() {
  if (!Group_) return;
  ForEachShape(*Root_, [&](TShape& s) {
    // A picture frame's picture, and the picture of any other shape's fill.
    const std::int32_t pib = s.ShapeType == 75 ? s.Properties.GetValue(kPropPib) : -1;
    const std::int32_t blip = s.Properties.GetBlipId();
    // A frame whose two properties name the same picture must count once: with 3 in both, the list
    // is 3 and -1, and only the picture at index 2 gains a reference, the ids being 1-based.
    for (const std::int32_t p : {pib, blip == pib ? -1 : blip}) {
      if (p > Group_->Count()) throw Exception("Unassigned picture in file.");
      if (p > 0) ++Group_->GetItem(p - 1).RefCount;
    }
    if (TEscherDrawing* d = ChartDrawingOf(s)) d->MarkUsedPictures();
  });
}

// Each position in FileIndexes holds the old 0-based index of the picture now at that position.
// With {4, 7}, the id 8 looks for 7, finds it at position 1 and becomes 2. A second run would look
// up ids that are already new.
void TEscherDrawing::RemapBlipIds(const std::vector<int>& FileIndexes) {
  ForEachShape(*Root_, [&](TShape& s) {
    // Stands before the test of the shape's own picture, which returns early: a chart without a
    // picture fill can still hold pictures in its own drawing.
    if (TEscherDrawing* d = ChartDrawingOf(s)) d->RemapBlipIds(FileIndexes);
    const std::int32_t b = s.Properties.GetBlipId();
    if (b <= 0) return;
    auto it = std::find(FileIndexes.begin(), FileIndexes.end(), b - 1);
    if (it == FileIndexes.end()) throw Exception(core::format("Can not find Blip Id #%d", b));
    s.Properties.SetBlipId(static_cast<std::uint32_t>(it - FileIndexes.begin() + 1));
  });
}

}  // namespace biff
