/*
 * Reads and writes what a shape keeps outside the drawing tree: the OBJ sub-records of form
 * controls, the TXO text with its CONTINUE records, and embedded charts. A control clears its
 * fields, then WalkRecords hands it the sub-records one by one; they are mostly kept as raw bytes
 * and written back in a fixed order, whatever order they came in. List boxes and drop-downs hold
 * their list data both raw and parsed, and the Changed flag decides which form is written. Charts
 * go through a record tree, and a depth counter shared by the charts of a thread stops runaway
 * nesting.
 */
#include "biff/drawing/shape_objects.h"

#include <algorithm>

#include "core/strings.h"
#include "core/unicode.h"
#include "formula/language/byte_code.h"

namespace biff {

namespace {

// The least a TXO body may hold; the character count at offset 10 and the run byte count at offset
// 12 both lie inside it.
constexpr std::size_t kTXOFixed = 18;
// Text bytes per CONTINUE record (the option byte comes in front).
constexpr std::size_t kTextPiece = 8222;
// Written as the length of the list data whatever their real size, which TObjLBS::GetSize gives.
constexpr std::uint16_t kLbsDataCb = 8158;
// Charts inside drawings inside charts: only a damaged file nests them deeper.
constexpr int kMaxChartDepth = 8;

// The length 18 covers the three words and the 12 filler bytes. WalkRecords reads the id and flags
// back from offsets 2 and 4 of this body.
void PutCmo(core::ByteWriter& W, std::uint16_t Ot, std::uint16_t Id, std::uint16_t Flags) {
  W.u16le(ftCmo);
  W.u16le(18);
  W.u16le(Ot);
  W.u16le(Id);
  W.u16le(Flags);
  W.fill(12);
}

core::Bytes Body(const TBIFFRecord& R) { return R.Body; }

// The 8-bit base type of a token with its class bits folded.
std::uint8_t BaseTokenType(std::uint8_t T) {
  // 0x45 and 0x65 both fold to 0x25, and 0x25 stays as it is; a token with neither class bit, such
  // as 0x17, is returned unchanged.
  return (T & 0x40) || (T & 0x20) ? static_cast<std::uint8_t>((T & 0x1F) | 0x20) : T;
}

}  // namespace

void WriteOBJSubRecord(core::ByteWriter& W, std::uint16_t Ft, core::ByteSpan Data) {
  // The length field has 16 bits. The check comes before the first write, so a refusal leaves W
  // untouched.
  if (Data.size() > 0xFFFF) throw Exception("OBJ sub-record too large");
  W.u16le(Ft);
  W.u16le(static_cast<std::uint16_t>(Data.size()));
  W.bytes(Data);
}

// ---- text ----

void TShapeOutsideMsoBaseText::Assign(TShapeOutsideMso& Dest) const {
  auto* d = dynamic_cast<TShapeOutsideMsoBaseText*>(&Dest);
  if (!d) throw Exception("Can not assign this interface");
  d->TXO = TXO;
  d->Text = Text;
  d->Runs = Runs;
}

// Two runs are the smallest useful set: WriteTextRecords takes the last one as the closing run and
// the ones before it as starts. While the text is empty, neither is written.
void TShapeOutsideMsoBaseText::SetDefaultText() {
  TXO.assign(kTXOFixed, 0);
  core::store_le16(TXO.data(), 0x0212);
  Text.clear();
  Runs.assign(2, TTXORun{});
}

// Longer text is cut at MaxTextLength without an error.
void TShapeOutsideMsoBaseText::SetText(std::u16string_view S) { Text = S.substr(0, MaxTextLength); }

// Expects the TXO record, then as many CONTINUE records as the text needs, then one more for the
// formatting runs. The counts come from the TXO body: 5 at offset 10 and 16 at offset 12 mean five
// characters and two runs of 8 bytes.
void TShapeOutsideMsoBaseText::ReadTextRecords(TXLSStream& Stream) {
  TBIFFHeader h;
  if (Stream.ReadHeaderInRecord(h) != 4 || h.RecID != BIFFRECID_TXO) throw Exception("Excpected record missing: TXO");
  // Reads the body of the record whose header was just read, and throws if the stream ends inside
  // it.
  auto body = [&](const TBIFFHeader& H) {
    core::Bytes b(H.Length);
    if (H.Length > 0 && Stream.Read(b.data(), H.Length) != H.Length) throw Exception("Unexpected end of TXO");
    return b;
  };
  TXO = body(h);
  if (TXO.size() < kTXOFixed) throw Exception("TXO record too short");
  const std::size_t cch = core::load_le16(TXO.data() + 10);
  const std::size_t cbRuns = core::load_le16(TXO.data() + 12);
  Text.clear();
  Runs.clear();
  // Without text no CONTINUE record is looked for, even if the run byte count is not zero, and the
  // runs stay empty.
  if (cch == 0) return;
  // Each piece carries its own option byte: 8-bit (Latin-1) and UTF-16 pieces may alternate.
  while (Text.size() < cch) {
    if (Stream.ReadHeaderInRecord(h) != 4 || h.RecID != BIFFRECID_CONTINUE)
      throw Exception("Excpected record missing: CONTINUE");
    const core::Bytes piece = body(h);
    // An empty piece lacks even the option byte, so it must be skipped before piece[0] is read.
    if (piece.empty()) continue;
    const bool wide = piece[0] & 1;
    // The option byte does not count: an 11-byte piece holds 5 UTF-16 characters or 10 single-byte
    // ones.
    const std::size_t chars = wide ? (piece.size() - 1) / 2 : piece.size() - 1;
    // Characters beyond the announced count are ignored, so the text never grows past cch.
    const std::size_t take = std::min(chars, cch - Text.size());
    for (std::size_t i = 0; i < take; ++i)
      Text.push_back(wide ? static_cast<char16_t>(core::load_le16(piece.data() + 1 + 2 * i))
                          : static_cast<char16_t>(piece[1 + i]));
  }
  if (cbRuns == 0) return;
  if (Stream.ReadHeaderInRecord(h) != 4 || h.RecID != BIFFRECID_CONTINUE)
    throw Exception("Excpected record missing: CONTINUE");
  const core::Bytes runs = body(h);
  // Bounded by both the announced size and the bytes really there; an incomplete run at the end is
  // dropped.
  const std::size_t n = std::min(cbRuns / 8, runs.size() / 8);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* p = runs.data() + 8 * i;
    Runs.push_back({core::load_le16(p), core::load_le16(p + 2), core::load_le32(p + 4)});
  }
}

// Writes the sequence ReadTextRecords expects, with a drawing record holding an empty client
// textbox header in front. The runs are put in order first, and all size checks come before the
// first record goes out.
void TShapeOutsideMsoBaseText::WriteTextRecords(TXLSStream& Stream) {
  if (TXO.size() < kTXOFixed) TXO.resize(kTXOFixed, 0);
  // The character count is a 16-bit field in the TXO body.
  if (Text.size() > 0xFFFF) throw Exception("Text too long");
  const auto cch = static_cast<std::uint16_t>(Text.size());
  // Rebuilt so that starts rise strictly and stay inside the text. For a text of 5 and stored
  // starts 2, 3, 3, 9 plus a closing run, the second 3 and the 9 are dropped, 2 becomes 0 and the
  // closing run moves to 5, giving 0, 3, 5.
  std::vector<TTXORun> runs;
  if (!Text.empty()) {
    // Runs start inside the text; the last one closes it at its length.
    for (std::size_t i = 0; i + 1 < Runs.size(); ++i)
      if (Runs[i].ich < cch && (runs.empty() || Runs[i].ich > runs.back().ich)) runs.push_back(Runs[i]);
    if (runs.empty()) runs.push_back(TTXORun{});
    // The first run must begin at character 0, or the start of the text would have no format.
    runs.front().ich = 0;
    // The closing run keeps its font from the stored one; with fewer than two runs there is none,
    // and a default run is used.
    TTXORun last = Runs.size() >= 2 ? Runs.back() : TTXORun{};
    last.ich = cch;
    runs.push_back(last);
    // Kept in the object so that it matches what was written; writing again with the same text
    // gives the same runs.
    Runs = runs;
  }
  // The byte count must fit 16 bits, which allows 8191 runs (65528 bytes).
  if (8 * runs.size() > 0xFFFF) throw Exception("Too many text runs");
  core::store_le16(TXO.data() + 10, cch);
  core::store_le16(TXO.data() + 12, static_cast<std::uint16_t>(8 * runs.size()));

  core::ByteWriter tb;
  TMSOHeader::Make(0, 0, msoClientTextbox, 0).Write(tb);
  Stream.WriteRecord(BIFFRECID_MSODRAWING, tb.data().data(), static_cast<int>(tb.size()));
  Stream.WriteRecord(BIFFRECID_TXO, TXO.data(), static_cast<int>(TXO.size()));
  for (std::size_t at = 0; at < Text.size();) {
    // Splits on whole characters, 4111 at a time: 5000 characters go out as pieces of 4111 and
    // 889.
    const std::size_t n = std::min(kTextPiece / 2, Text.size() - at);
    core::ByteWriter p;
    // Bit 0 marks the piece as UTF-16; each piece needs its own option byte because the reader
    // decides the width piece by piece.
    p.u8(1);
    p.u16string_le(std::u16string_view(Text).substr(at, n));
    Stream.WriteRecord(BIFFRECID_CONTINUE, p.data().data(), static_cast<int>(p.size()));
    at += n;
  }
  if (!runs.empty()) {
    core::ByteWriter r;
    for (const TTXORun& x : runs) {
      r.u16le(x.ich);
      r.u16le(x.ifnt);
      r.u32le(x.reserved);
    }
    Stream.WriteRecord(BIFFRECID_CONTINUE, r.data().data(), static_cast<int>(r.size()));
  }
}

void TShapeOutsideMsoNote::Assign(TShapeOutsideMso& Dest) const {
  // Throws when Dest is not a text shape. A text shape that is not a note still gets the text, but
  // no cell, flags or author.
  TShapeOutsideMsoBaseText::Assign(Dest);
  if (auto* n = dynamic_cast<TShapeOutsideMsoNote*>(&Dest)) {
    n->Col = Col;
    n->Row = Row;
    n->NoteFlags = NoteFlags;
    n->Author = Author;
  }
}

// ---- macros ----

std::u16string TShapeOutsideMsoBaseTextMacro::GetMacroName() const {
  // Eleven bytes are the least that hold the name index at offsets 9 and 10. Any other kind of
  // formula, or a missing name table, yields an empty name.
  if (Macro.size() < 11 || Macro[6] != formula::ptgNameX || !Names_) return {};
  // The token counts names from 1: a stored 3 is position 2 in the table, and a stored 0 falls out
  // as -1 below.
  const int index = core::load_le16(Macro.data() + 9) - 1;
  if (index < 0 || index >= Names_->Count()) return {};
  return Names_->GetName(index);
}

// cce 7, four reserved bytes, the tokens (ptgNameX with the name's position), three bytes of padding.
core::Bytes MacroFormula(int NamePosition) {
  // NamePosition counts from 1. It goes to offset 9, where GetMacroName and ShiftMacro look for
  // it; bytes not set here stay zero.
  core::Bytes b(14, 0);
  core::store_le16(b.data(), 7);
  b[6] = formula::ptgNameX;
  core::store_le16(b.data() + 9, static_cast<std::uint16_t>(NamePosition));
  return b;
}

namespace {

// Moves the name index when the name table is renumbered: index 5 with Delta 3 becomes 8. Macros
// that are empty or do not start with ptgNameX are left alone.
void ShiftMacro(core::Bytes& Macro, int Delta) {
  if (Macro.size() < 11 || Macro[6] != formula::ptgNameX) return;
  core::store_le16(Macro.data() + 9, static_cast<std::uint16_t>(core::load_le16(Macro.data() + 9) + Delta));
}

}  // namespace

void TShapeOutsideMsoBaseTextMacro::SetMacroName(std::u16string_view Name) {
  // A missing name table counts as an unknown name. The old macro survives the exception, since it
  // is replaced only after the lookup succeeds.
  const int i = Names_ ? Names_->IndexOfName(Name) : -1;
  if (i < 0) throw Exception("Can not find Name " + core::utf16_to_utf8(Name));
  Macro = MacroFormula(i + 1);
}

void TShapeOutsideMsoBaseTextMacro::ShiftNameIndex(int Delta) { ShiftMacro(Macro, Delta); }

// Supplies the frame shared by the controls with text: ftCmo first, the control's own sub-records
// from WriteBodies, ftEnd last. The text records must follow the OBJ record.
void TShapeOutsideMsoBaseTextMacro::WriteToStream(TXLSStream& Stream) {
  core::ByteWriter w;
  PutCmo(w, OwnObjType(), ObjId, ObjFlags);
  WriteBodies(w);
  WriteOBJSubRecord(w, ftEnd, {});
  Stream.WriteRecord(BIFFRECID_OBJ, w.data().data(), static_cast<int>(w.size()));
  WriteTextRecords(Stream);
}

namespace {

// Walks the OBJ sub-records of a control: ftCmo gives id and flags, ftEnd is skipped, Take gets
// every other one and returns False for those the control does not know.
template <class F>
void WalkRecords(TShapeOutsideMso& O, const TBaseRecordStorage& Records, const char* Unknown, F&& Take) {
  for (int i = 0; i < Records.Count(); ++i) {
    const TBIFFRecord& r = *Records.Items(i);
    if (r.Id == ftCmo) {
      // An ftCmo too short for both fields is passed over and the former id and flags stay. The
      // object type at offset 0 is not compared with the control.
      if (r.Body.size() >= 6) {
        O.ObjId = core::load_le16(r.Body.data() + 2);
        O.ObjFlags = core::load_le16(r.Body.data() + 4);
      }
    } else if (r.Id != ftEnd && !Take(r)) {
      throw Exception(core::format(Unknown, r.Id));
    }
  }
  // Reached only when every sub-record was accepted. After an exception the control may hold part
  // of the new fields.
  O.OwnsObj = true;
}

// An empty field stands for an absent sub-record, so a control is written without the parts it did
// not have when read.
void PutIf(core::ByteWriter& W, std::uint16_t Ft, const core::Bytes& B) {
  if (!B.empty()) WriteOBJSubRecord(W, Ft, B);
}

}  // namespace

bool TShapeControlButton::ReadFromRecords(const TBaseRecordStorage& Records) {
  // Cleared first, because a sub-record absent from Records would otherwise leave the former value
  // behind. The other controls do the same.
  Macro.clear();
  WalkRecords(*this, Records, "Unknown record %.4X in OBJ LBS", [&](const TBIFFRecord& r) {
    if (r.Id != ftMacro) return false;
    Macro = Body(r);
    return true;
  });
  return true;
}

void TShapeControlButton::WriteBodies(core::ByteWriter& W) const { PutIf(W, ftMacro, Macro); }

bool TShapeControlCheckBox::ReadFromRecords(const TBaseRecordStorage& Records) {
  Macro.clear();
  Cbls.clear();
  CblsFmla.clear();
  CblsData.clear();
  // Each body is kept uninterpreted, and a repeated sub-record replaces the earlier one.
  WalkRecords(*this, Records, "Unknown record %.4X in OBJ CBLS", [&](const TBIFFRecord& r) {
    switch (r.Id) {
      case ftMacro: Macro = Body(r); return true;
      case ftCbls: Cbls = Body(r); return true;
      case ftCblsData: CblsData = Body(r); return true;
      case ftCblsFmla: CblsFmla = Body(r); return true;
      default: return false;
    }
  });
  return true;
}

// The order is fixed here and does not depend on the order in which the sub-records were read.
void TShapeControlCheckBox::WriteBodies(core::ByteWriter& W) const {
  PutIf(W, ftCbls, Cbls);
  PutIf(W, ftMacro, Macro);
  PutIf(W, ftCblsFmla, CblsFmla);
  PutIf(W, ftCblsData, CblsData);
}

bool TShapeControlRadioButton::ReadFromRecords(const TBaseRecordStorage& Records) {
  Macro.clear();
  Cbls.clear();
  Rbo.clear();
  CblsData.clear();
  CblsFmla.clear();
  RboData.clear();
  WalkRecords(*this, Records, "Unknown record %.4X in OBJ RBO", [&](const TBIFFRecord& r) {
    switch (r.Id) {
      case ftMacro: Macro = Body(r); return true;
      case ftCbls: Cbls = Body(r); return true;
      case ftRbo: Rbo = Body(r); return true;
      case ftRboData: RboData = Body(r); return true;
      case ftCblsData: CblsData = Body(r); return true;
      case ftCblsFmla: CblsFmla = Body(r); return true;
      default: return false;
    }
  });
  return true;
}

void TShapeControlRadioButton::WriteBodies(core::ByteWriter& W) const {
  PutIf(W, ftCbls, Cbls);
  PutIf(W, ftRbo, Rbo);
  PutIf(W, ftMacro, Macro);
  PutIf(W, ftCblsFmla, CblsFmla);
  PutIf(W, ftCblsData, CblsData);
  PutIf(W, ftRboData, RboData);
}

// ---- list data ----

int TObjLBS::GetSize(bool FromRead) const {
  // Neither form counts the 4 bytes of sub-record type and length that WriteTo puts in front.
  if (FromRead) return static_cast<int>(AsRead.size());
  // Without a formula there are the zero length word and four field words, 10 bytes. With one, the
  // 17 are 2 + 2 + 4 bytes before the tokens, 1 of padding and 8 of fields: 9 token bytes give 26
  // plus the tail.
  return (Tokens.empty() ? 10 : static_cast<int>(Tokens.size()) + 17) + TailSize();
}

void TObjLBS::ReadFromBuffer(core::ByteSpan Data) {
  // The raw copy allows an unchanged list to be written back byte for byte, including bytes the
  // parser does not interpret.
  AsRead.assign(Data.begin(), Data.end());
  core::ByteReader r(Data);
  const std::uint16_t cbFmla = r.u16le();
  Tokens.clear();
  Padding.clear();
  Reserved = 0;
  if (cbFmla != 0) {
    // The formula is parsed inside its own field. A field of 16 bytes holds the token length 9, 4
    // reserved bytes, the 9 tokens and 1 byte of padding.
    core::ByteReader f = r.sub(cbFmla);
    const std::uint16_t cce = f.u16le();
    Reserved = f.u32le();
    if (cce > f.remaining()) throw Exception("LBS formula longer than its field");
    const core::ByteSpan t = f.take(cce);
    Tokens.assign(t.begin(), t.end());
    const core::ByteSpan p = f.take(f.remaining());
    Padding.assign(p.begin(), p.end());
  }
  // The fields must come before the tail, since a list box needs cLines and Flags to know whether
  // a selection follows and how long it is.
  ReadFields(r);
  ReadTail(r);
}

void TObjLBS::ReadFields(core::ByteReader& R) {
  cLines = R.u16le();
  iSel = R.u16le();
  Flags = R.u16le();
  idEdit = R.u16le();
}

void TObjLBS::WriteTo(core::ByteWriter& W, bool FromRead) const {
  W.u16le(ftLbsData);
  W.u16le(kLbsDataCb);
  // The raw form ignores later edits to the parsed fields; the caller must pass False once
  // something has changed.
  if (FromRead) {
    W.bytes(AsRead);
    return;
  }
  if (Tokens.empty()) {
    W.u16le(0);
  } else {
    // The 7 are the token length (2), the reserved bytes (4) and one byte of padding, so 9 token
    // bytes give 16. The padding is always one zero byte here, not what was read.
    W.u16le(static_cast<std::uint16_t>(Tokens.size() + 7));
    W.u16le(static_cast<std::uint16_t>(Tokens.size()));
    W.u32le(Reserved);
    W.bytes(Tokens);
    W.u8(0);
  }
  W.u16le(cLines);
  W.u16le(iSel);
  W.u16le(Flags);
  W.u16le(idEdit);
  WriteTail(W);
}

void TObjLBSListBox::ReadTail(core::ByteReader& R) {
  Selection.clear();
  // The selection bytes, one per line, are present only when one of these flag bits is set.
  // TailSize and WriteTail use the same test and must stay in step with it.
  if (Flags & 0x30) {
    const core::ByteSpan s = R.take(cLines);
    Selection.assign(s.begin(), s.end());
  }
}

int TObjLBSListBox::TailSize() const { return (Flags & 0x30) ? cLines : 0; }

void TObjLBSListBox::WriteTail(core::ByteWriter& W) const {
  if (!(Flags & 0x30)) return;
  core::Bytes s = Selection;
  // Fitted to cLines so that the bytes written agree with TailSize: missing lines count as 0 and
  // surplus ones are cut.
  s.resize(cLines, 0);
  W.bytes(s);
}

void TObjLBSComboBox::ReadTail(core::ByteReader& R) {
  wStyle = R.u16le();
  cLine = R.u16le();
  dxMin = R.u16le();
}

void TObjLBSComboBox::WriteTail(core::ByteWriter& W) const {
  W.u16le(wStyle);
  W.u16le(cLine);
  W.u16le(dxMin);
}

// ---- list box and drop-down ----

TShapeControlListBox::TShapeControlListBox(int AObjId, bool AIsCombo) : IsCombo(AIsCombo) {
  OwnsObj = true;
  ObjFlags = 0x2011;
  ObjId = static_cast<std::uint16_t>(AObjId);
  core::ByteWriter s;
  s.fill(4);
  // Eight words after the 4 filler bytes make a body of 20 bytes.
  for (std::uint16_t v : {0, 0, 4, 1, 5, 0, 16, 1}) s.u16le(v);
  Sbs = s.take();
  // A reference token with row word 1 and column word 1, and one more byte; SetLinkedCell accepts
  // only this 6-byte shape.
  LinkedCell = {formula::ptg8Ref, 1, 0, 1, 0, 0};
  if (IsCombo) LBS = std::make_unique<TObjLBSComboBox>();
  else LBS = std::make_unique<TObjLBSListBox>();
}

void TShapeControlListBox::Assign(TShapeOutsideMso&) const {
  throw Exception("TShapeControlListBox: Assign not implemented");
}

bool TShapeControlListBox::ReadFromRecords(const TBaseRecordStorage& Records) {
  Sbs.clear();
  LinkedCell.clear();
  SbsFmla.clear();
  Macro.clear();
  // Stays null when the records hold no list data, so code that uses LBS has to check it or create
  // one.
  LBS.reset();
  WalkRecords(*this, Records, "Unknown record %.4X in OBJ LBS", [&](const TBIFFRecord& r) {
    switch (r.Id) {
      case ftMacro: Macro = Body(r); return true;
      case ftSbs: Sbs = Body(r); return true;
      case ftSbsFmla:
        SbsFmla = Body(r);
        // A formula of 5 token bytes is taken as a cell reference: the tokens start at offset 6,
        // after the length and 4 reserved bytes, and the byte behind them is kept as the sixth.
        // For any other formula LinkedCell stays empty and SbsFmla alone holds it.
        if (SbsFmla.size() >= 12 && core::load_le16(SbsFmla.data()) == 5)
          LinkedCell.assign(SbsFmla.begin() + 6, SbsFmla.begin() + 12);
        return true;
      case ftLbsData:
        if (IsCombo) LBS = std::make_unique<TObjLBSComboBox>();
        else LBS = std::make_unique<TObjLBSListBox>();
        // IsCombo must already be right at this point, because it picks the class that reads the
        // tail.
        LBS->ReadFromBuffer(r.Body);
        return true;
      default: return false;
    }
  });
  // An autofilter drop-down has no linked cell.
  if (ObjFlags & 0x0100) LinkedCell.clear();
  // From here on the raw SbsFmla and list data are written back, until a setter marks the control
  // as changed. The flag test above has to wait until the walk has loaded ObjFlags.
  Changed = false;
  return true;
}

void TShapeControlListBox::WriteToStream(TXLSStream& Stream) {
  core::ByteWriter w;
  PutCmo(w, OwnObjType(), ObjId, ObjFlags);
  PutIf(w, ftSbs, Sbs);
  PutIf(w, ftMacro, Macro);
  // After a change the link and the list are built from LinkedCell and the parsed list fields.
  // SbsFmla and AsRead are then out of date and are not used.
  if (Changed) {
    if (!LinkedCell.empty()) {
      core::ByteWriter f;
      // The sixth byte of LinkedCell is not part of the tokens, so the length is 5. With the 4
      // filler bytes this gives the 12-byte layout that ReadFromRecords takes apart.
      f.u16le(static_cast<std::uint16_t>(LinkedCell.size() - 1));
      f.fill(4);
      f.bytes(LinkedCell);
      WriteOBJSubRecord(w, ftSbsFmla, f.data());
    }
    if (!LBS)
      LBS = IsCombo ? std::unique_ptr<TObjLBS>(new TObjLBSComboBox) : std::unique_ptr<TObjLBS>(new TObjLBSListBox);
    LBS->WriteTo(w, false);
    // The empty edit text of a drop-down.
    if (IsCombo) w.u32le(0);
  } else {
    PutIf(w, ftSbsFmla, SbsFmla);
    // The list data as read already end with whatever the producer wrote after them.
    if (LBS) LBS->WriteTo(w, true);
  }
  Stream.WriteRecord(BIFFRECID_OBJ, w.data().data(), static_cast<int>(w.size()));
}

// Row and column are the zero-based words of the reference token; the top two bits of the column
// word are flags and are masked off. Throws when there is no linked cell, as for an autofilter
// drop-down.
void TShapeControlListBox::GetLinkedCell(int& Col, int& Row) const {
  if (LinkedCell.size() < 5 || LinkedCell[0] != formula::ptg8Ref) throw Exception("Unknown SBS formula.");
  Row = core::load_le16(LinkedCell.data() + 1);
  Col = core::load_le16(LinkedCell.data() + 3) & 0x3FFF;
}

void TShapeControlListBox::SetLinkedCell(int Col, int Row) {
  if (LinkedCell.size() != 6 || LinkedCell[0] != formula::ptg8Ref) throw Exception("Unknown SBS formula.");
  int c = 0;
  int r = 0;
  GetLinkedCell(c, r);
  // Setting the same cell again does not count as a change, so the control is still written from
  // its raw bytes.
  if (c == Col && r == Row) return;
  // The two flag bits survive the move: a column word of 0xC001 set to column 3 becomes 0xC003.
  const std::uint16_t flags = core::load_le16(LinkedCell.data() + 3) & 0xC000;
  core::store_le16(LinkedCell.data() + 1, static_cast<std::uint16_t>(Row));
  core::store_le16(LinkedCell.data() + 3, static_cast<std::uint16_t>((Col & 0x3FFF) | flags));
  Changed = true;
}

void TShapeControlListBox::GetSourceRange(int& Sheet, int& Col1, int& Row1, int& Col2, int& Row2) const {
  if (!LBS || LBS->Tokens.empty()) throw Exception("No source area assigned");
  const core::Bytes& t = LBS->Tokens;
  // The class bits are folded so that any class of area token is recognized.
  const std::uint8_t type = BaseTokenType(t[0]);
  std::size_t at = 1;
  // Nine bytes are the token and four words. Eleven bytes have a sheet word in between, which
  // shifts the coordinates to offset 3. Sheet is -1 when the formula names none.
  if (t.size() == 9 && type == formula::ptg8Area) {
    Sheet = -1;
  } else if (t.size() == 11 && type == formula::ptgArea3d) {
    Sheet = core::load_le16(t.data() + 1);
    at = 3;
  } else {
    throw Exception("Unknown LBS formula.");
  }
  // Both rows come before both columns in the token, unlike the order of the parameters.
  Row1 = core::load_le16(t.data() + at);
  Row2 = core::load_le16(t.data() + at + 2);
  Col1 = core::load_le16(t.data() + at + 4) & 0x3FFF;
  Col2 = core::load_le16(t.data() + at + 6) & 0x3FFF;
}

void TShapeControlListBox::SetSourceRange(int /*Sheet*/, int Col1, int Row1, int Col2, int Row2) {
  if (!LBS)
    LBS = IsCombo ? std::unique_ptr<TObjLBS>(new TObjLBSComboBox) : std::unique_ptr<TObjLBS>(new TObjLBSListBox);
  core::Bytes& t = LBS->Tokens;
  // Anything but a plain 9-byte area, an empty formula included, is replaced by a fresh token
  // before the coordinates are filled in.
  if (t.size() != 9 || t[0] != formula::ptg8Area) t = {formula::ptg8Area, 0, 0, 0, 0, 0, 0, 0, 0};
  core::store_le16(t.data() + 1, static_cast<std::uint16_t>(Row1));
  core::store_le16(t.data() + 3, static_cast<std::uint16_t>(Row2));
  core::store_le16(t.data() + 5, static_cast<std::uint16_t>(Col1));
  core::store_le16(t.data() + 7, static_cast<std::uint16_t>(Col2));
  Changed = true;
}

void TShapeControlListBox::SetAutofilter(bool Value) {
  // The switch works one way only; asking for a normal box throws before anything is touched.
  if (!Value) throw Exception("An autofilter combo box can not be changed to a normal.");
  // Contains the 0x0100 bit by which ReadFromRecords recognizes an autofilter drop-down and drops
  // its linked cell.
  ObjFlags = 0x2101;
  if (!LBS) LBS = std::make_unique<TObjLBSComboBox>();
  LBS->Flags = 0x0301;
  // Only drop-down list data have these fields; for a plain list box just the flags above are set.
  if (auto* c = dynamic_cast<TObjLBSComboBox*>(LBS.get())) {
    c->wStyle = 10;
    c->cLine = 8;
  }
  // With no linked cell, WriteToStream leaves out the ftSbsFmla sub-record.
  LinkedCell.clear();
  Changed = true;
}

void TShapeControlListBox::ShiftNameIndex(int Delta) { ShiftMacro(Macro, Delta); }

// ---- scroll bar ----

bool TShapeControlScrollBar::ReadFromRecords(const TBaseRecordStorage& Records) {
  Sbs.clear();
  SbsFmla.clear();
  Macro.clear();
  // The link formula is not parsed here, so reading and writing a scroll bar passes its three
  // sub-records through unchanged.
  WalkRecords(*this, Records, "Unknown record %.4X in OBJ CBLS", [&](const TBIFFRecord& r) {
    switch (r.Id) {
      case ftMacro: Macro = Body(r); return true;
      case ftSbs: Sbs = Body(r); return true;
      case ftSbsFmla: SbsFmla = Body(r); return true;
      default: return false;
    }
  });
  return true;
}

void TShapeControlScrollBar::WriteToStream(TXLSStream& Stream) {
  core::ByteWriter w;
  PutCmo(w, otScrollBar, ObjId, ObjFlags);
  PutIf(w, ftSbs, Sbs);
  PutIf(w, ftMacro, Macro);
  PutIf(w, ftSbsFmla, SbsFmla);
  WriteOBJSubRecord(w, ftEnd, {});
  Stream.WriteRecord(BIFFRECID_OBJ, w.data().data(), static_cast<int>(w.size()));
}

// ---- chart ----

namespace {
// One count per thread, so charts being read on different threads do not use up each other's
// depth.
thread_local int chart_depth = 0;

// Counts one level for as long as it lives. A constructor that throws never gets its destructor
// run, so it must take back its own increment; the ninth guard alive at once throws and leaves the
// count at 8. ReadFromStream and ReadChartDrawing each hold one.
struct DepthGuard {
  DepthGuard() {
    if (++chart_depth > kMaxChartDepth) {
      --chart_depth;
      throw Exception("Charts nested too deep");
    }
  }
  ~DepthGuard() { --chart_depth; }
};
}  // namespace

TShapeOutsideMsoChart::TShapeOutsideMsoChart(TEscherGroup* Group, TDrawingServices Services)
    : Group_(Group), Services_(std::move(Services)), Root_(NewChartRoot(this)) {}

TShapeOutsideMsoChart::~TShapeOutsideMsoChart() = default;

// Copies the record tree by writing it to a memory stream and reading it back into Dest. The
// source's fonts serve the writing and the destination's the reading.
void TShapeOutsideMsoChart::Assign(TShapeOutsideMso& Dest) const {
  auto* d = dynamic_cast<TShapeOutsideMsoChart*>(&Dest);
  if (!d) throw Exception("Wrong type of shape in Assign");
  TXLSStream m;
  m.CreateMemory();
  WriteChartRecords(*Root_, m, Services_.Fonts);
  // Writing leaves the position at the end, so the stream must be rewound before it is read.
  m.Seek(0, 0);
  // The old tree is emptied first, so that the copied records do not add to it.
  d->Root_->Clear();
  ReadChartRecords(*d->Root_, m, d->Services_.Fonts);
}

void TShapeOutsideMsoChart::ReadFromStream(TXLSStream& Stream) {
  DepthGuard guard;
  ReadChartRecords(*Root_, Stream, Services_.Fonts);
}

void TShapeOutsideMsoChart::WriteToStream(TXLSStream& Stream) { WriteChartRecords(*Root_, Stream, Services_.Fonts); }

void TShapeOutsideMsoChart::ReadChartDrawing(TXLSStream& Stream, int Length) {
  DepthGuard guard;
  // Replaces any earlier drawing with an empty one before reading. It uses the same group as the
  // chart.
  Drawing_ = std::make_unique<TEscherDrawing>(Group_, Services_);
  Drawing_->ReadFromStream(Stream, Length);
}

// Writes nothing for a chart that has no drawing of its own.
void TShapeOutsideMsoChart::WriteChartDrawing(TXLSStream& Stream) {
  if (Drawing_) Drawing_->WriteToStream(Stream);
}

}  // namespace biff
