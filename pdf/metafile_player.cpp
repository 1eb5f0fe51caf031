// The player's core: the page canvas, loading and checking a recording, playing it record by
// record, and the dispatch of each record to its handler. The handlers live beside it by concern:
// metafile_player_state.cpp (objects, saved states, mapping and transforms, modes, clipping),
// metafile_player_drawing.cpp (lines, shapes, arcs, paths and regions), metafile_player_text.cpp
// and metafile_player_bitmaps.cpp.
#include "pdf/metafile_player.h"

#include <cmath>
#include <memory>

#include "core/error.h"
#include "pdf/document.h"
#include "pdf/metafile_player_internal.h"
#include "pdf/page.h"

namespace pdf {

// --- canvas support ----------------------------------------------------------------------------

gdi::Canvas* PageCanvas(TPDFDocument& document) { return dynamic_cast<TPDFCanvas*>(document.GetCanvas()); }

// Captureless lambdas act as factories, so a caller holding this struct can create both objects
// through their base classes without naming TPDFCanvas or TEMWParser. The player keeps a reference
// to the page it is given, so the page must outlive it.
PageCanvasSupport MetafileCanvasSupport() {
  PageCanvasSupport s;
  s.CreateCanvas = [](int width, int height, const ReferenceDeviceContext& dc) -> std::unique_ptr<TMetafileCanvas> {
    return std::make_unique<TPDFCanvas>(width, height, dc);
  };
  s.CreatePlayer = [](TPDFPage& page) -> std::unique_ptr<TMetafilePlayer> {
    return std::make_unique<TEMWParser>(page);
  };
  return s;
}

namespace {

// PlayRecord asks this twice: to drop text while a path is open, and to switch text mode on.
bool IsTextRecord(std::uint32_t t) {
  return t == gdi::EMR_EXTTEXTOUTA || t == gdi::EMR_EXTTEXTOUTW || t == gdi::EMR_SMALLTEXTOUT;
}

// Text records and the state records that keep text mode on.
bool KeepsTextMode(std::uint32_t t) {
  // These are raw record type numbers, matched against the same value PlayRecord dispatches on.
  // For a type not listed, PlayRecord leaves text mode before the handler runs. Were the text
  // records themselves not listed, a run of them would leave and re-enter text mode at each one.
  switch (t) {
    case 18:
    case 22:
    case 24:
    case 25:
    case 27:
    case 33:
    case 34:
    case 37:
    case 38:
    case 39:
    case 40:
    case 76:
    case 82:
    case 83:
    case 84:
    case 108: return true;
    default: return false;
  }
}

}  // namespace

// --- lifecycle ---------------------------------------------------------------------------------

TEMWParser::TEMWParser(TPDFPage& page) : page_(page) {
  const ReferenceDeviceContext& dc = page.Document().ReferenceDC();
  // Factors from reference-device pixels to page units, one per axis since the two densities may
  // differ. With a Resolution of 72 and 96 pixels per inch the factor is 0.75. The cast keeps the
  // division from truncating to an integer.
  ScaleX = static_cast<double>(page.Document().Resolution) / dc.LogPixelsX;
  ScaleY = static_cast<double>(page.Document().Resolution) / dc.LogPixelsY;
}

TEMWParser::~TEMWParser() {
  // The DC goes before the font because GDI does not delete a font that is still selected into a
  // DC. Either handle may be null if nothing was measured.
  if (measure_dc_ != nullptr) gdi::DeleteDC(measure_dc_);
  if (measure_font_ != nullptr) gdi::DeleteObject(measure_font_);
}

void TEMWParser::LoadMetafile(std::vector<std::uint8_t> metafile) {
  data_ = std::move(metafile);
  // Cleared before the checks and set again after the last one, so a failed load leaves a player
  // whose Execute throws and whose GetSize answers 0 by 0, even though data_ already holds the new
  // bytes.
  loaded_ = false;
  auto bad = [] { throw core::Error("Invalid metafile data"); };
  if (data_.size() < 88) bad();
  core::ByteReader r(data_.data(), data_.size());
  if (r.u32le() != gdi::EMR_HEADER) bad();
  const std::uint32_t header_size = r.u32le();
  // The header's stated size becomes the offset of the first record, so it must lie inside the
  // data and keep the 4-byte alignment.
  if (header_size < 88 || header_size > data_.size() || header_size % 4 != 0) bad();
  bounds_ = ReadRect(r);
  // Read just to move past the second rectangle of the header; the signature follows it.
  ReadRect(r);
  if (r.u32le() != gdi::kEmfSignature) bad();
  r.u32le();
  r.u32le();  // nBytes: the chain below is what counts
  r.u32le();
  handle_count_ = r.u16le();
  // At least one slot, so the handle table Execute builds is not empty.
  if (handle_count_ == 0) handle_count_ = 1;
  // Every record must be at least its type and size, 4-byte aligned and inside the data.
  std::size_t pos = header_size;
  bool eof = false;
  while (pos < data_.size() && !eof) {
    // Compares with the bytes remaining instead of adding to pos, so a huge size cannot overflow
    // the sum. With 100 bytes and pos 88, 12 remain: a size of 12 passes and 16 is refused. The
    // minimum of 8 also guarantees that the walk advances and that Execute's size - 8 cannot wrap.
    if (data_.size() - pos < 8) bad();
    const std::uint32_t type = core::load_le32(data_.data() + pos);
    const std::uint32_t size = core::load_le32(data_.data() + pos + 4);
    if (size < 8 || size % 4 != 0 || size > data_.size() - pos) bad();
    // Checking stops at the end record, and bytes after it are ignored. Data that runs out exactly
    // at a record boundary without an end record is accepted too.
    eof = type == gdi::EMR_EOF;
    pos += size;
  }
  loaded_ = true;
}

void TEMWParser::GetSize(int& width, int& height) {
  if (!loaded_) {
    width = height = 0;
    return;
  }
  // The right and bottom bounds are inclusive, hence the added 1: a right edge of 799 at scale
  // 0.75 gives 599.25, rounded to 599, so a width of 600. The left and top bounds are not
  // subtracted.
  width = static_cast<int>(std::lround(bounds_.right * ScaleX)) + 1;
  height = static_cast<int>(std::lround(bounds_.bottom * ScaleY)) + 1;
}

void TEMWParser::ResetState() {
  dc_ = DcState{};
  dc_.BkColor = 0xFFFFFF;  // the screen's background
  saved_.clear();
  text_mode_ = false;
  in_path_ = false;
  clip_active_ = false;
  font_changed_ = true;
  last_fill_ = 0;
  cp_x_ = cp_y_ = 0;
  viewport_scaled_ = window_scaled_ = false;
  // Scaling ratios start at 1/1, which changes nothing and leaves no zero denominator.
  vp_num_x_ = vp_den_x_ = vp_num_y_ = vp_den_y_ = 1;
  win_num_x_ = win_den_x_ = win_num_y_ = win_den_y_ = 1;
  pen_color_ = 0;
  pen_style_ = gdi::PS_SOLID;
  // Unknown, so that the first pen sets the page's width (which starts at 1 point, not 1 pixel).
  pen_width_ = -1;
  brush_color_ = 0xFFFFFF;
  null_brush_ = false;
  stored_clip_ = false;
}

void TEMWParser::Execute() {
  if (!loaded_) throw core::Error("Invalid metafile data");
  HandleTable.assign(handle_count_, std::nullopt);
  // Created on the first run and kept for later ones; the destructor frees it.
  if (measure_dc_ == nullptr) measure_dc_ = gdi::CreateCompatibleDC(nullptr);
  M11 = M22 = 1;
  Dx = Dy = 0;
  font_ = gdi::LOGFONT{};
  font_.lfHeight = 16;
  font_.lfFaceName = "System";
  page_.SetHorizontalScaling(100);
  page_.SetCharacterSpacing(0);
  page_.SetWordSpacing(0);
  page_.SetLineCap(1);
  ResetState();
  // Must follow ResetState, which replaces dc_ as a whole and would wipe the font.
  dc_.CurrentFont = font_;
  // The DC starts with the white stock brush: shapes filled before any brush is chosen are white.
  ApplyBrushColor(false);

  const std::uint32_t header_size = core::load_le32(data_.data() + 4);
  std::size_t pos = header_size;
  // Walks the same chain LoadMetafile checked and stops at the same end record, so the reader
  // below covers just the record's payload and stays inside data_. A 16-byte record gives the
  // handler 8 bytes.
  while (pos + 8 <= data_.size()) {
    const std::uint32_t type = core::load_le32(data_.data() + pos);
    const std::uint32_t size = core::load_le32(data_.data() + pos + 4);
    if (type == gdi::EMR_EOF) break;
    core::ByteReader r(data_.data() + pos + 8, size - 8);
    try {
      PlayRecord(type, r, pos, size);
    } catch (const core::Error&) {
      // A record that cannot be played ends only itself.
    }
    // Steps by the record's stated size, not by what the handler read, so a handler may stop early
    // or throw without losing the next record. Whatever it had changed by then stays changed.
    pos += size;
  }
  HandleTable.clear();
  saved_.clear();
  // Puts the page's text settings back to neutral values, so content added after playback does not
  // inherit the recording's.
  page_.SetBaselineOrigin(false);
  page_.SetHorizontalScaling(100);
  page_.SetCharacterSpacing(0);
  page_.SetWordSpacing(0);
}

// --- records -----------------------------------------------------------------------------------

void TEMWParser::PlayRecord(std::uint32_t type, core::ByteReader& r, std::size_t record, std::size_t size) {
  using namespace platform::gdi;
  // Comes before the mode changes, so text dropped inside an open path leaves text_mode_ as it
  // was.
  if (in_path_ && IsTextRecord(type)) return;
  // Text mode is left before dispatch, so a drawing handler does not run with it still on.
  if (text_mode_ && !KeepsTextMode(type)) SetTextMode(false);
  if (IsTextRecord(type) && !text_mode_) text_mode_ = true;

  // clang-format off
  switch (type) {
    // Records that differ only in coordinate width or in a closely related shape share a handler,
    // which gets the type to tell them apart.
    case EMR_POLYBEZIER: case EMR_POLYBEZIER16: return PlayPolyBezier(type, r);
    case EMR_POLYGON: case EMR_POLYGON16: case EMR_POLYLINE: case EMR_POLYLINE16: return PlayPolygon(type, r);
    case EMR_POLYBEZIERTO: case EMR_POLYBEZIERTO16: return PlayPolyBezierTo(type, r);
    case EMR_POLYLINETO: case EMR_POLYLINETO16: return PlayPolylineTo(type, r);
    case EMR_POLYPOLYLINE: case EMR_POLYPOLYLINE16: case EMR_POLYPOLYGON: case EMR_POLYPOLYGON16:
      return PlayPolyPolygon(type, r);
    case EMR_SETWINDOWEXTEX: case EMR_SETVIEWPORTEXTEX: return PlaySetExtent(type, r);
    // Both origins are just stored in dc_, so they belong to the state that saving and restoring a
    // DC covers.
    case EMR_SETWINDOWORGEX: dc_.WindowOrg = ReadPoint(r); return;
    case EMR_SETVIEWPORTORGEX: dc_.ViewportOrg = ReadPoint(r); return;
    case EMR_SETPIXELV: return PlaySetPixel(r);
    case EMR_SETMAPMODE: return PlaySetMapMode(r);
    case EMR_SETBKMODE: dc_.BkMode = r.i32le(); return;
    case EMR_SETPOLYFILLMODE: dc_.FillMode = r.i32le(); return;
    case EMR_SETSTRETCHBLTMODE: dc_.StretchMode = r.i32le(); return;
    case EMR_SETTEXTALIGN: dc_.TextAlign = r.u32le(); return;
    case EMR_SETTEXTCOLOR: return PlaySetTextColor(r);
    case EMR_SETBKCOLOR: dc_.BkColor = r.u32le(); return;
    case EMR_MOVETOEX: return PlayMoveTo(r);
    case EMR_EXCLUDECLIPRECT: case EMR_SETMITERLIMIT: case EMR_SETTEXTJUSTIFICATION: return;  // not played
    case EMR_INTERSECTCLIPRECT: return PlayIntersectClipRect(r);
    case EMR_SCALEVIEWPORTEXTEX: case EMR_SCALEWINDOWEXTEX: return PlayScaleExtent(type, r);
    case EMR_SAVEDC: return PlaySaveDC();
    case EMR_RESTOREDC: return PlayRestoreDC(r);
    case EMR_SETWORLDTRANSFORM: case EMR_MODIFYWORLDTRANSFORM: return PlayWorldTransform(type, r);
    case EMR_SELECTOBJECT: SelectObjectIndex(r.u32le()); return;
    case EMR_CREATEPEN: case EMR_EXTCREATEPEN: return PlayCreatePen(type, r);
    case EMR_CREATEBRUSHINDIRECT: return PlayCreateBrush(r);
    case EMR_DELETEOBJECT: return PlayDeleteObject(r);
    case EMR_EXTCREATEFONTINDIRECTW: return PlayCreateFont(r);
    case EMR_ANGLEARC: return PlayAngleArc(r);
    case EMR_ELLIPSE: return PlayEllipse(r);
    case EMR_RECTANGLE: return PlayRectangle(r);
    case EMR_ROUNDRECT: return PlayRoundRect(r);
    case EMR_ARC: case EMR_CHORD: return PlayArc(type, r);
    case EMR_PIE: return PlayPie(r);
    case EMR_ARCTO: return PlayArcTo(r);
    case EMR_LINETO: return PlayLineTo(r);
    case EMR_POLYDRAW: case EMR_POLYDRAW16: return PlayPolyDraw(type, r);
    case EMR_SETARCDIRECTION: dc_.ArcDirection = r.i32le(); return;
    case EMR_BEGINPATH: return PlayBeginPath();
    // Only the flag changes: the path already built on the page stays there for a later fill,
    // stroke or clip record, and text records are played again.
    case EMR_ENDPATH: in_path_ = false; return;
    case EMR_CLOSEFIGURE: page_.ClosePath(); return;
    case EMR_FILLPATH: return PlayFillPath();
    case EMR_STROKEANDFILLPATH: return PlayStrokeAndFillPath();
    case EMR_STROKEPATH: return PlayStrokePath();
    case EMR_SELECTCLIPPATH: return PlaySelectClipPath();
    case EMR_ABORTPATH: return PlayAbortPath();
    case EMR_FILLRGN: return PlayFillRegion(r);
    case EMR_EXTSELECTCLIPRGN: return PlaySelectClipRegion(r);
    // Bitmap records store the offsets of their header and pixels relative to the start of the
    // record, so these handlers need its position and size as well as the payload reader.
    case EMR_BITBLT: case EMR_STRETCHBLT: case EMR_MASKBLT: case EMR_TRANSPARENTBLT: case EMR_ALPHABLEND:
      return PlayBlit(type, r, record, size);
    case EMR_SETDIBITSTODEVICE: case EMR_STRETCHDIBITS: return PlayDibits(type, r, record, size);
    case EMR_EXTTEXTOUTA: case EMR_EXTTEXTOUTW: return ExtTextOut(type, r, size);
    case EMR_SMALLTEXTOUT: return SmallTextOut(r, size);
    // Types without a handler are ignored, and Execute moves on to the next record.
    default: return;
  }
  // clang-format on
}

}  // namespace pdf
