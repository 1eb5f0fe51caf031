/*
 * Records canvas calls as an enhanced metafile in memory, or carries out the same calls directly
 * on a device context. The recording canvas compares its font, pen and brush with those last
 * written, adds the create and select records that are due, and then appends the drawing record.
 * The writer gathers the records in one buffer and keeps the bounds, record count and handle count
 * for the header, which is therefore built last, by Finish; drawing after that throws. Both
 * canvases space text by the same advances, measured on a memory DC that is set up again only when
 * the font changes.
 */
#include "platform/gdi/metafile_canvas.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/error.h"
#include "core/unicode.h"

namespace platform::gdi {

// --- writer ------------------------------------------------------------------------------------

void EmfWriter::add(DWORD type, const core::Bytes& payload) {
  std::uint8_t* p = append(type, payload.size());
  // An empty payload may have a null data pointer, which memcpy must not be given.
  if (!payload.empty()) std::memcpy(p, payload.data(), payload.size());
}

// Adds a record header and answers where its payload goes. The pointer holds only until the next
// append, because growing body_ can move the buffer. Records are multiples of 4 bytes: a payload
// of 5 is padded to 8 and the record size becomes 16.
std::uint8_t* EmfWriter::append(DWORD type, std::size_t payload_size) {
  const std::size_t padded = (payload_size + 3) & ~std::size_t{3};
  const std::size_t size = 8 + padded;
  // The size field in the record has 32 bits.
  if (size > std::numeric_limits<DWORD>::max()) throw core::Error("Metafile record too large");
  const std::size_t at = body_.size();
  body_.resize(at + size);  // the padding stays zero
  std::uint8_t* p = body_.data() + at;
  core::store_le32(p, type);
  core::store_le32(p + 4, static_cast<DWORD>(size));
  ++records_;
  return p + 8;
}

// Right and bottom are inclusive here, so a rectangle with left == right is one column wide and
// counts; only inverted ones are skipped.
void EmfWriter::include(const RECT& r) {
  if (r.right < r.left || r.bottom < r.top) return;
  // The first rectangle replaces the bounds instead of being merged, otherwise the starting value
  // would become part of them.
  if (!drawn_) {
    bounds_ = r;
    drawn_ = true;
    return;
  }
  bounds_.left = std::min(bounds_.left, r.left);
  bounds_.top = std::min(bounds_.top, r.top);
  bounds_.right = std::max(bounds_.right, r.right);
  bounds_.bottom = std::max(bounds_.bottom, r.bottom);
}

void EmfWriter::include_points(const POINT* points, std::size_t count, int pen_width) {
  if (count == 0) return;
  RECT r{points[0].x, points[0].y, points[0].x, points[0].y};
  for (std::size_t i = 1; i < count; ++i) {
    r.left = std::min(r.left, points[i].x);
    r.top = std::min(r.top, points[i].y);
    r.right = std::max(r.right, points[i].x);
    r.bottom = std::max(r.bottom, points[i].y);
  }
  // Half the pen lies on each side of the line. Points (10, 10) and (20, 15) with width 5 give 8,
  // 8, 22, 17; widths 0 and 1 add nothing.
  const int half = std::max(pen_width, 1) / 2;
  include(RECT{r.left - half, r.top - half, r.right + half, r.bottom + half});
}

// Keeps the highest index plus one, because the header's handle count includes index 0, which
// stands for the metafile itself.
void EmfWriter::use_handle(DWORD index) {
  if (index + 1 > handles_) handles_ = index + 1;
}

void EmfWriter::rectl(core::ByteWriter& w, const RECT& r) {
  w.u32le(static_cast<DWORD>(r.left));
  w.u32le(static_cast<DWORD>(r.top));
  w.u32le(static_cast<DWORD>(r.right));
  w.u32le(static_cast<DWORD>(r.bottom));
}

void EmfWriter::pointl(core::ByteWriter& w, POINT p) {
  w.u32le(static_cast<DWORD>(p.x));
  w.u32le(static_cast<DWORD>(p.y));
}

// Writes the 320 bytes of the extended font structure: 28 bytes of numbers and flags, 64 of face
// name and 228 of zeros. The order of the fields is the file format, and read_logfont has to
// follow it.
void EmfWriter::logfont(core::ByteWriter& w, const LOGFONT& lf) {
  w.u32le(static_cast<DWORD>(lf.lfHeight));
  w.u32le(static_cast<DWORD>(lf.lfWidth));
  w.u32le(static_cast<DWORD>(lf.lfEscapement));
  w.u32le(static_cast<DWORD>(lf.lfOrientation));
  w.u32le(static_cast<DWORD>(lf.lfWeight));
  w.u8(lf.lfItalic);
  w.u8(lf.lfUnderline);
  w.u8(lf.lfStrikeOut);
  w.u8(lf.lfCharSet);
  w.u8(lf.lfOutPrecision);
  w.u8(lf.lfClipPrecision);
  w.u8(lf.lfQuality);
  w.u8(lf.lfPitchAndFamily);
  std::u16string face = core::utf8_to_utf16(lf.lfFaceName);
  // At most 31 units of the name are kept, so the 32-unit field always ends in a zero.
  if (face.size() > 31) face.resize(31);
  face.resize(32, u'\0');
  w.u16string_le(face);
  // Full name (64 units), style (32 units), version, style size, match, reserved, vendor id,
  // culture, PANOSE (10 bytes) and 2 bytes of padding.
  w.fill(128 + 64 + 24 + 10 + 2);
}

// Reads the first 92 bytes written by logfont and leaves the reader there, before the full name
// and the fields after it.
LOGFONT EmfWriter::read_logfont(core::ByteReader& r) {
  LOGFONT lf;
  lf.lfHeight = r.i32le();
  lf.lfWidth = r.i32le();
  lf.lfEscapement = r.i32le();
  lf.lfOrientation = r.i32le();
  lf.lfWeight = r.i32le();
  lf.lfItalic = r.u8();
  lf.lfUnderline = r.u8();
  lf.lfStrikeOut = r.u8();
  lf.lfCharSet = r.u8();
  lf.lfOutPrecision = r.u8();
  lf.lfClipPrecision = r.u8();
  lf.lfQuality = r.u8();
  lf.lfPitchAndFamily = r.u8();
  std::u16string face = r.u16string_le(32);
  // A name that fills all 32 units has no terminator and is taken whole.
  const auto nul = face.find(u'\0');
  if (nul != std::u16string::npos) face.resize(nul);
  lf.lfFaceName = core::utf16_to_utf8(face);
  return lf;
}

// Splits a bitmap into header and pixel bytes: 1 bit per pixel for a monochrome one, 24 bits for
// every other format.
void EmfWriter::dib(const Bitmap& bitmap, core::Bytes& info, core::Bytes& bits) {
  const bool mono = bitmap.monochrome();
  const int w = bitmap.width(), h = bitmap.height();
  const int bpp = mono ? 1 : 24;
  // Rows are padded to 4 bytes. Five pixels of 24 bits make 120 bits, so (120 + 31) / 32 * 4 = 16
  // bytes; 13 monochrome pixels take 4.
  const std::size_t stride = ((static_cast<std::size_t>(w) * bpp + 31) / 32) * 4;
  Pixel palette[2] = {kBlackPixel, kWhitePixel};
  if (mono && bitmap.palette().size() >= 2) {
    palette[0] = bitmap.palette()[0] & 0xFFFFFF;
    palette[1] = bitmap.palette()[1] & 0xFFFFFF;
  }
  // BITMAPINFOHEADER, then for 1 bit the two RGBQUADs (blue, green, red, 0 = 0x00RRGGBB stored LE).
  info.assign(mono ? 48 : 40, 0);
  std::uint8_t* h0 = info.data();
  core::store_le32(h0, 40);
  core::store_le32(h0 + 4, static_cast<DWORD>(w));
  core::store_le32(h0 + 8, static_cast<DWORD>(h));
  core::store_le16(h0 + 12, 1);
  core::store_le16(h0 + 14, static_cast<WORD>(bpp));
  core::store_le32(h0 + 20, static_cast<DWORD>(stride * static_cast<std::size_t>(h)));
  if (mono) {
    core::store_le32(h0 + 32, 2);
    core::store_le32(h0 + 40, palette[0]);
    core::store_le32(h0 + 44, palette[1]);
  }
  bits.assign(stride * static_cast<std::size_t>(h), 0);
  for (int y = 0; y < h; ++y) {
    // A positive height in the header means the rows are stored bottom up, so row 0 goes to the
    // end of the buffer.
    std::uint8_t* row = bits.data() + static_cast<std::size_t>(h - 1 - y) * stride;
    const Pixel* src = bitmap.scan_line(y);
    for (int x = 0; x < w; ++x) {
      const Pixel p = src[x] & 0xFFFFFF;
      if (mono) {
        // A pixel that matches neither entry falls to entry 0. The leftmost pixel is the highest
        // bit: x = 10 sets 0x20 in byte 1.
        if (p == palette[1] && p != palette[0])
          row[x >> 3] = static_cast<std::uint8_t>(row[x >> 3] | (0x80 >> (x & 7)));
      } else {
        row[x * 3] = static_cast<std::uint8_t>(p & 0xFF);
        row[x * 3 + 1] = static_cast<std::uint8_t>((p >> 8) & 0xFF);
        row[x * 3 + 2] = static_cast<std::uint8_t>((p >> 16) & 0xFF);
      }
    }
  }
}

// Puts the header, the collected records and the 20-byte end record together without changing the
// writer. The header fields written here come to 108 bytes, which kEmfHeaderSize has to match.
std::vector<std::uint8_t> EmfWriter::finish(int width, int height, int dpi_x, int dpi_y) const {
  core::ByteWriter w;
  w.reserve(kEmfHeaderSize + body_.size() + 20);
  // The same size is written in several units. For 96 pixels at 96 dpi this gives 25 mm (25.4
  // rounded), the frame below gets 2540 hundredths of a millimetre, and the last two header fields
  // hold 25400 micrometres.
  const int mm_w = MulDiv(width, 254, dpi_x * 10), mm_h = MulDiv(height, 254, dpi_y * 10);
  w.u32le(EMR_HEADER);
  w.u32le(kEmfHeaderSize);
  // With nothing drawn the bounds are written inverted, which marks them as empty.
  rectl(w, drawn_ ? bounds_ : RECT{0, 0, -1, -1});
  rectl(w, RECT{0, 0, MulDiv(width, 2540, dpi_x), MulDiv(height, 2540, dpi_y)});
  w.u32le(kEmfSignature);
  w.u32le(0x10000);
  w.u32le(static_cast<DWORD>(kEmfHeaderSize + body_.size() + 20));
  // records_ counts the appended records only; the header and the end record make two more.
  w.u32le(static_cast<DWORD>(records_ + 2));
  w.u16le(static_cast<WORD>(std::min<DWORD>(handles_, 0xFFFF)));
  w.u16le(0);
  w.u32le(0);  // no description
  w.u32le(0);
  w.u32le(0);  // no palette
  w.u32le(static_cast<DWORD>(width));
  w.u32le(static_cast<DWORD>(height));
  w.u32le(static_cast<DWORD>(mm_w));
  w.u32le(static_cast<DWORD>(mm_h));
  w.u32le(0);  // no pixel format
  w.u32le(0);
  w.u32le(0);  // not OpenGL
  w.u32le(static_cast<DWORD>(MulDiv(width, 25400, dpi_x)));
  w.u32le(static_cast<DWORD>(MulDiv(height, 25400, dpi_y)));
  w.bytes(body_);
  // EOF: no palette entries, offset to them, and the record size again.
  w.u32le(EMR_EOF);
  w.u32le(20);
  w.u32le(0);
  w.u32le(16);
  w.u32le(20);
  return w.take();
}

// --- canvas base -------------------------------------------------------------------------------

Canvas::~Canvas() {
  // The DC goes first, since measure_font_ is still selected into it.
  if (measure_dc_ != nullptr) DeleteDC(measure_dc_);
  if (measure_font_ != nullptr) DeleteObject(measure_font_);
}

LOGFONT Canvas::LogFont() const {
  LOGFONT lf;
  // A negative height asks for the character height without internal leading. Size 10 at 96 dpi
  // gives 10 * 96 / 72 = 13.3, so -13.
  lf.lfHeight = -MulDiv(Font.Size, dpi_y_, 72);
  lf.lfWeight = (Font.Style & 1) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (Font.Style & 2) ? 1 : 0;
  lf.lfUnderline = (Font.Style & 4) ? 1 : 0;
  lf.lfStrikeOut = (Font.Style & 8) ? 1 : 0;
  lf.lfCharSet = Font.Charset;
  lf.lfFaceName = Font.Name;
  return lf;
}

// Creates the DC on first use and selects a new font only when Font differs from the one last
// measured. Anything that needs the metrics or the ASCII cache has to come through here first.
HDC Canvas::MeasureDC() {
  if (measure_dc_ == nullptr) measure_dc_ = CreateCompatibleDC(nullptr);
  if (!measured_valid_ || !(measured_ == Font)) {
    const LOGFONT lf = LogFont();
    HFONT f = CreateFontIndirect(&lf);
    SelectObject(measure_dc_, f);
    // The previous font can be deleted only now, after the new one has taken its place in the DC.
    if (measure_font_ != nullptr) DeleteObject(measure_font_);
    measure_font_ = f;
    measured_ = Font;
    measured_valid_ = true;
    GetTextMetrics(measure_dc_, &measured_metrics_);
    // The cached advances belong to the previous font; -1 marks a character as not yet measured.
    ascii_advances_.fill(-1);
  }
  return measure_dc_;
}

const TEXTMETRIC& Canvas::Metrics() {
  MeasureDC();
  return measured_metrics_;
}

// Answers one advance per UTF-16 unit in a buffer shared by all calls, so the reference is good
// only until the next call.
const std::vector<int>& Canvas::Advances(std::u16string_view text) {
  std::vector<int>& dx = advances_;
  dx.assign(text.size(), 0);
  if (text.empty()) return dx;
  HDC dc = MeasureDC();
  // GDI's advance of a character does not depend on its neighbours (no kerning, and ASCII has no
  // surrogates): ASCII text is measured a character at a time, each measured once.
  if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; })) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      int& advance = ascii_advances_[text[i]];
      if (advance < 0) {
        int end = 0;
        GetTextExtentExPoint(dc, text.substr(i, 1), 0, nullptr, &end, nullptr);
        advance = end;
      }
      dx[i] = advance;
    }
    return dx;
  }
  // The ends of the characters, then each one's advance.
  GetTextExtentExPoint(dc, text, 0, nullptr, dx.data(), nullptr);
  // Works from the back so that each subtraction still sees the original end: ends 7, 12, 20
  // become 7, 5, 8. From the front, the last would be 20 - 5 = 15. The empty text has already
  // returned, so size() - 1 cannot wrap.
  for (std::size_t i = text.size() - 1; i > 0; --i) dx[i] -= dx[i - 1];
  return dx;
}

int Canvas::TextWidth(std::string_view text) {
  SIZE s;
  GetTextExtentPoint32(MeasureDC(), core::utf8_to_utf16(text), &s);
  return s.cx;
}

int Canvas::TextHeight(std::string_view text) {
  SIZE s;
  GetTextExtentPoint32(MeasureDC(), core::utf8_to_utf16(text), &s);
  return s.cy;
}

// --- the recorder ------------------------------------------------------------------------------

namespace {
// Fills a record's payload front to back.
struct Fields {
  // The next byte to write. No end is checked, so the size passed to append must cover all fields
  // put in.
  std::uint8_t* at;
  void u32(DWORD v) {
    core::store_le32(at, v);
    at += 4;
  }
  void f32(float v) {
    core::store_le_float(at, v);
    at += 4;
  }
  void rect(const RECT& r) {
    for (LONG v : {r.left, r.top, r.right, r.bottom}) u32(static_cast<DWORD>(v));
  }
};

// Swaps edges given the wrong way round: 10, 5, 2, 9 becomes 2, 5, 10, 9.
RECT Ordered(int l, int t, int r, int b) {
  return RECT{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}
}  // namespace

MetafileCanvas::MetafileCanvas(int width, int height, int dpi_x, int dpi_y)
    : Canvas(dpi_y), width_(width), height_(height), dpi_x_(dpi_x) {
  // Both resolutions are divisors, here in TextOut and in the header, so zero is refused at the
  // start.
  if (width < 0 || height < 0 || dpi_x <= 0 || dpi_y <= 0) throw core::Error("Invalid metafile canvas size");
}

MetafileCanvas::~MetafileCanvas() = default;

// Hands out the lowest free index, or a new one at the end. Index 0 is the metafile's own, so the
// search starts at 1, and used_ must already hold an entry for 0 or the first push_back would hand
// that index out.
DWORD MetafileCanvas::NewHandle() {
  for (std::size_t i = 1; i < used_.size(); ++i)
    if (!used_[i]) {
      used_[i] = true;
      writer_.use_handle(static_cast<DWORD>(i));
      return static_cast<DWORD>(i);
    }
  used_.push_back(true);
  writer_.use_handle(static_cast<DWORD>(used_.size() - 1));
  return static_cast<DWORD>(used_.size() - 1);
}

// Selects the new object and deletes the one it replaces.
void MetafileCanvas::Replace(Slot slot, DWORD handle) {
  // Selecting comes before deleting, so the old object is no longer in use when its delete record
  // is played.
  Simple(EMR_SELECTOBJECT, handle);
  const DWORD old = selected_[slot];
  selected_[slot] = handle;
  if (old != 0) {
    Simple(EMR_DELETEOBJECT, old);
    // The index becomes free for the next NewHandle. If only the pen changes, its handles
    // alternate: 1, 2, 1, 2.
    used_[old] = false;
  }
}

void MetafileCanvas::Simple(DWORD type, DWORD value) {
  if (finished_) throw core::Error("Metafile already finished");
  Fields{writer_.append(type, 4)}.u32(value);
}

void MetafileCanvas::RealizeFont() {
  if (font_valid_ && font_ == Font) return;
  CanvasFont without_colour = Font;
  // With the recorded colour put in, the comparison below sees only the other font properties. A
  // change of colour alone then costs one text colour record and no new font.
  without_colour.Color = font_.Color;
  if (!font_valid_ || !(without_colour == font_)) {
    const DWORD h = NewHandle();
    core::ByteWriter w;
    w.u32le(h);
    EmfWriter::logfont(w, LogFont());
    writer_.add(EMR_EXTCREATEFONTINDIRECTW, w.take());
    Replace(kFont, h);
  }
  Simple(EMR_SETTEXTCOLOR, Font.Color & 0xFFFFFF);
  font_ = Font;
  font_valid_ = true;
}

// Writes nothing while the pen is unchanged, so a run of lines shares one pen object. The create
// record must precede Replace, which refers to its handle.
void MetafileCanvas::RealizePen() {
  if (pen_valid_ && pen_ == Pen) return;
  const DWORD h = NewHandle();
  core::ByteWriter w;
  w.u32le(h);
  w.u32le(static_cast<DWORD>(Pen.Style));
  // The record stores the width as a point, of which only x is used.
  EmfWriter::pointl(w, POINT{Pen.Width, 0});
  w.u32le(Pen.Color & 0xFFFFFF);
  writer_.add(EMR_CREATEPEN, w.take());
  Replace(kPen, h);
  pen_ = Pen;
  pen_valid_ = true;
}

void MetafileCanvas::RealizeBrush() {
  if (brush_valid_ && brush_ == Brush) return;
  const DWORD h = NewHandle();
  core::ByteWriter w;
  w.u32le(h);
  w.u32le(Brush.Style);
  w.u32le(Brush.Color & 0xFFFFFF);
  w.u32le(Brush.Style == BS_HATCHED ? static_cast<DWORD>(Brush.Hatch) : 0);
  writer_.add(EMR_CREATEBRUSHINDIRECT, w.take());
  Replace(kBrush, h);
  // A solid brush paints text backgrounds in its colour; a hollow one leaves them transparent.
  if (Brush.Style == BS_SOLID) {
    Simple(EMR_SETBKCOLOR, Brush.Color & 0xFFFFFF);
    Simple(EMR_SETBKMODE, OPAQUE);
  } else {
    // The background colour becomes the complement of the brush colour: 0x0000FF gives 0xFFFF00.
    Simple(EMR_SETBKCOLOR, ~Brush.Color & 0xFFFFFF);
    Simple(EMR_SETBKMODE, TRANSPARENT);
  }
  brush_ = Brush;
  brush_valid_ = true;
}

// Font and brush records are written before the text record is opened, because an append in
// between could move the buffer that `w` writes into. Afterwards the current position moves to the
// end of the text, as DcCanvas does too.
void MetafileCanvas::TextOut(int x, int y, std::string_view text) {
  if (finished_) throw core::Error("Metafile already finished");
  RealizeFont();
  RealizeBrush();
  const std::u16string utf16 = core::utf8_to_utf16(text);
  const std::vector<int>& dx = Advances(utf16);
  int width = 0;
  for (int d : dx) width += d;
  // Inclusive edges, hence the two - 1.
  const RECT cell{x, y, x + width - 1, y + Metrics().tmHeight - 1};
  const std::size_t n = utf16.size();
  // The string is padded so that the advances behind it start on a multiple of 4: three characters
  // take 6 bytes and are given 8.
  const std::size_t string_bytes = (n * 2 + 3) & ~std::size_t{3};
  // The fixed part is 68 bytes of payload. Offsets inside the record count from its start and so
  // include the 8 header bytes, which gives 76 for the string and, for three characters, 84 for
  // the advances.
  Fields w{writer_.append(EMR_EXTTEXTOUTW, 68 + string_bytes + 4 * n)};
  w.rect(n == 0 ? RECT{0, 0, -1, -1} : cell);
  w.u32(GM_COMPATIBLE);
  // Hundredths of a millimetre per pixel, about 26.46 at 96 dpi.
  w.f32(2540.0f / static_cast<float>(dpi_x_));
  w.f32(2540.0f / static_cast<float>(dpi_y_));
  w.u32(static_cast<DWORD>(x));
  w.u32(static_cast<DWORD>(y));
  w.u32(static_cast<DWORD>(n));
  w.u32(76);                   // the string follows the fixed part
  w.u32(0);                    // no options
  w.rect(RECT{0, 0, -1, -1});  // no opaque or clipping rectangle
  w.u32(static_cast<DWORD>(76 + string_bytes));
  for (char16_t c : utf16) {
    core::store_le16(w.at, c);
    w.at += 2;
  }
  w.at += string_bytes - n * 2;  // zero padding
  for (int d : dx) w.u32(static_cast<DWORD>(d));
  if (n > 0) writer_.include(cell);
  MoveTo(x + width, y);
}

void MetafileCanvas::MoveTo(int x, int y) {
  if (finished_) throw core::Error("Metafile already finished");
  Fields w{writer_.append(EMR_MOVETOEX, 8)};
  w.u32(static_cast<DWORD>(x));
  w.u32(static_cast<DWORD>(y));
  // Remembered because a line record holds only its end point, while LineTo needs both ends for
  // the bounds.
  position_ = POINT{x, y};
}

void MetafileCanvas::LineTo(int x, int y) {
  if (finished_) throw core::Error("Metafile already finished");
  RealizePen();
  core::ByteWriter w;
  EmfWriter::pointl(w, POINT{x, y});
  writer_.add(EMR_LINETO, w.take());
  const POINT pts[2] = {position_, POINT{x, y}};
  // An invisible pen leaves the bounds alone but still moves the position.
  if (Pen.Style != PS_NULL) writer_.include_points(pts, 2, Pen.Width);
  position_ = POINT{x, y};
}

// Shared by rectangle, ellipse and rounded rectangle; only the last passes a corner size. The box
// is recorded as given and put in order just for the bounds, whose right and bottom are one less
// because the box excludes those edges.
void MetafileCanvas::Shape(DWORD type, const RECT& box, const POINT* corner) {
  if (finished_) throw core::Error("Metafile already finished");
  RealizePen();
  RealizeBrush();
  core::ByteWriter w;
  EmfWriter::rectl(w, box);
  if (corner != nullptr) EmfWriter::pointl(w, *corner);
  writer_.add(type, w.take());
  const RECT b = Ordered(box.left, box.top, box.right, box.bottom);
  if (b.right > b.left && b.bottom > b.top) writer_.include(RECT{b.left, b.top, b.right - 1, b.bottom - 1});
}

void MetafileCanvas::Rectangle(int l, int t, int r, int b) { Shape(EMR_RECTANGLE, RECT{l, t, r, b}, nullptr); }
void MetafileCanvas::Ellipse(int l, int t, int r, int b) { Shape(EMR_ELLIPSE, RECT{l, t, r, b}, nullptr); }
void MetafileCanvas::RoundRect(int l, int t, int r, int b, int cw, int ch) {
  const POINT corner{cw, ch};
  Shape(EMR_ROUNDRECT, RECT{l, t, r, b}, &corner);
}

// Writes 16-bit coordinates, 4 bytes a point, if every point fits, and otherwise 32-bit ones, 8
// bytes a point. A single x of 40000 switches the whole record to the wider type.
void MetafileCanvas::Points(DWORD type16, const std::vector<POINT>& points) {
  if (finished_) throw core::Error("Metafile already finished");
  if (points.empty()) return;
  RealizePen();
  // A polyline has no inside, so a changed brush is left for the next call that needs it.
  if (type16 == EMR_POLYGON16) RealizeBrush();
  bool small = true;
  for (const POINT& p : points)
    if (p.x < -32768 || p.x > 32767 || p.y < -32768 || p.y > 32767) small = false;
  RECT b{points[0].x, points[0].y, points[0].x, points[0].y};
  for (const POINT& p : points)
    b = RECT{std::min(b.left, p.x), std::min(b.top, p.y), std::max(b.right, p.x), std::max(b.bottom, p.y)};
  core::ByteWriter w;
  EmfWriter::rectl(w, b);
  w.u32le(static_cast<DWORD>(points.size()));
  for (const POINT& p : points) {
    if (small) {
      w.u16le(static_cast<WORD>(static_cast<std::int16_t>(p.x)));
      w.u16le(static_cast<WORD>(static_cast<std::int16_t>(p.y)));
    } else {
      EmfWriter::pointl(w, p);
    }
  }
  const DWORD type = small ? type16 : (type16 == EMR_POLYGON16 ? EMR_POLYGON : EMR_POLYLINE);
  writer_.add(type, w.take());
  writer_.include_points(points.data(), points.size(), Pen.Style == PS_NULL ? 1 : Pen.Width);
}

void MetafileCanvas::Polygon(const std::vector<POINT>& points) { Points(EMR_POLYGON16, points); }
void MetafileCanvas::Polyline(const std::vector<POINT>& points) { Points(EMR_POLYLINE16, points); }

void MetafileCanvas::FillRect(const RECT& r) {
  if (finished_) throw core::Error("Metafile already finished");
  RealizeBrush();
  const RECT b = Ordered(r.left, r.top, r.right, r.bottom);
  if (b.right <= b.left || b.bottom <= b.top) return;
  // A pattern blit without a source, as GDI records a brush fill.
  core::ByteWriter w;
  const RECT inclusive{b.left, b.top, b.right - 1, b.bottom - 1};
  EmfWriter::rectl(w, inclusive);
  w.u32le(static_cast<DWORD>(b.left));
  w.u32le(static_cast<DWORD>(b.top));
  w.u32le(static_cast<DWORD>(b.right - b.left));
  w.u32le(static_cast<DWORD>(b.bottom - b.top));
  w.u32le(PATCOPY);
  w.u32le(0);
  w.u32le(0);
  // The six values form an identity transform for the source, which a fill does not use.
  w.f32le(1);
  w.f32le(0);
  w.f32le(0);
  w.f32le(1);
  w.f32le(0);
  w.f32le(0);
  w.u32le(0);
  w.u32le(DIB_RGB_COLORS);
  // Four zero fields: offset and size of the bitmap header and of its bits. They bring the record
  // to 100 bytes.
  w.fill(16);
  writer_.add(EMR_BITBLT, w.take());
  writer_.include(inclusive);
}

// Stores the whole bitmap in the record and leaves the scaling to playback, through separate
// source and target sizes. An empty bitmap or target records nothing.
void MetafileCanvas::Bits(const RECT& dest, const Bitmap& bitmap) {
  if (finished_) throw core::Error("Metafile already finished");
  if (bitmap.empty()) return;
  core::Bytes info, bits;
  EmfWriter::dib(bitmap, info, bits);
  const RECT b = Ordered(dest.left, dest.top, dest.right, dest.bottom);
  if (b.right <= b.left || b.bottom <= b.top) return;
  const RECT inclusive{b.left, b.top, b.right - 1, b.bottom - 1};
  core::ByteWriter w;
  EmfWriter::rectl(w, inclusive);
  w.u32le(static_cast<DWORD>(b.left));
  w.u32le(static_cast<DWORD>(b.top));
  w.u32le(0);
  w.u32le(0);
  w.u32le(static_cast<DWORD>(bitmap.width()));
  w.u32le(static_cast<DWORD>(bitmap.height()));
  // Offsets count from the start of the record, whose fixed part is 80 bytes. The header follows
  // at 80 and the pixels at 120 for 24 bits, or at 128 for a monochrome bitmap with its two
  // colours.
  w.u32le(80);
  w.u32le(static_cast<DWORD>(info.size()));
  w.u32le(static_cast<DWORD>(80 + info.size()));
  w.u32le(static_cast<DWORD>(bits.size()));
  w.u32le(DIB_RGB_COLORS);
  w.u32le(SRCCOPY);
  w.u32le(static_cast<DWORD>(b.right - b.left));
  w.u32le(static_cast<DWORD>(b.bottom - b.top));
  w.bytes(info);
  w.bytes(bits);
  writer_.add(EMR_STRETCHDIBITS, w.take());
  writer_.include(inclusive);
}

void MetafileCanvas::Draw(int x, int y, const Bitmap& bitmap) {
  Bits(RECT{x, y, x + bitmap.width(), y + bitmap.height()}, bitmap);
}

void MetafileCanvas::StretchDraw(const RECT& r, const Bitmap& bitmap) { Bits(r, bitmap); }

// Can be called once; the flag is set first, and from then on the record methods throw.
std::vector<std::uint8_t> MetafileCanvas::Finish() {
  if (finished_) throw core::Error("Metafile already finished");
  finished_ = true;
  return writer_.finish(width_, height_, dpi_x_, dpi_y_);
}

// --- the direct twin ---------------------------------------------------------------------------

DcCanvas::DcCanvas(HDC dc, int dpi_y) : Canvas(dpi_y), dc_(dc) {}

// The DC belongs to the caller, so its own objects go back in before ours are deleted. An old_
// field that is still null means that kind of object was never replaced.
DcCanvas::~DcCanvas() {
  if (old_font_ != nullptr) SelectObject(dc_, old_font_);
  if (old_pen_ != nullptr) SelectObject(dc_, old_pen_);
  if (old_brush_ != nullptr) SelectObject(dc_, old_brush_);
  if (font_ != nullptr) DeleteObject(font_);
  if (pen_ != nullptr) DeleteObject(pen_);
  if (brush_ != nullptr) DeleteObject(brush_);
}

// Makes the requested objects anew on each call without comparing, so changes to Font, Pen or
// Brush take effect with the next drawing call.
void DcCanvas::Apply(bool font, bool pen, bool brush) {
  auto swap_in = [&](auto& mine, auto made, HGDIOBJ& old) {
    HGDIOBJ prev = SelectObject(dc_, made);
    // Only the first swap meets the caller's object; later ones would return our own, which is
    // deleted on the next line.
    if (old == nullptr) old = prev;
    if (mine != nullptr) DeleteObject(mine);
    mine = made;
  };
  if (font) {
    const LOGFONT lf = LogFont();
    swap_in(font_, CreateFontIndirect(&lf), old_font_);
    SetTextColor(dc_, Font.Color);
  }
  if (pen) swap_in(pen_, CreatePen(Pen.Style, Pen.Width, Pen.Color), old_pen_);
  if (brush) {
    LOGBRUSH lb;
    lb.lbStyle = Brush.Style;
    lb.lbColor = Brush.Color;
    if (Brush.Style == BS_HATCHED) lb.lbHatch = static_cast<std::uintptr_t>(Brush.Hatch);
    swap_in(brush_, CreateBrushIndirect(&lb), old_brush_);
    // Same background rule as the recorder's RealizeBrush; change both together, or text will look
    // different on the two canvases.
    SetBkColor(dc_, Brush.Style == BS_SOLID ? Brush.Color : (~Brush.Color & 0xFFFFFF));
    SetBkMode(dc_, Brush.Style == BS_SOLID ? OPAQUE : TRANSPARENT);
  }
}

void DcCanvas::TextOut(int x, int y, std::string_view text) {
  Apply(true, false, true);
  const std::u16string utf16 = core::utf8_to_utf16(text);
  const std::vector<int>& dx = Advances(utf16);
  // Passing the advances places each character just as the recorded text does.
  ExtTextOut(dc_, x, y, 0, nullptr, utf16, dx.data());
  int width = 0;
  for (int d : dx) width += d;
  MoveToEx(dc_, x + width, y, nullptr);
}

void DcCanvas::MoveTo(int x, int y) { MoveToEx(dc_, x, y, nullptr); }
void DcCanvas::LineTo(int x, int y) {
  Apply(false, true, false);
  // The qualified name is needed, since the plain one would find this member and call it again.
  platform::gdi::LineTo(dc_, x, y);
}
void DcCanvas::Rectangle(int l, int t, int r, int b) {
  Apply(false, true, true);
  platform::gdi::Rectangle(dc_, l, t, r, b);
}
void DcCanvas::Ellipse(int l, int t, int r, int b) {
  Apply(false, true, true);
  platform::gdi::Ellipse(dc_, l, t, r, b);
}
void DcCanvas::RoundRect(int l, int t, int r, int b, int cw, int ch) {
  Apply(false, true, true);
  platform::gdi::RoundRect(dc_, l, t, r, b, cw, ch);
}
void DcCanvas::Polygon(const std::vector<POINT>& points) {
  Apply(false, true, true);
  platform::gdi::Polygon(dc_, points.data(), static_cast<int>(points.size()));
}
void DcCanvas::Polyline(const std::vector<POINT>& points) {
  Apply(false, true, false);
  platform::gdi::Polyline(dc_, points.data(), static_cast<int>(points.size()));
}
void DcCanvas::FillRect(const RECT& r) {
  Apply(false, false, true);
  platform::gdi::FillRect(dc_, &r, brush_);
}
void DcCanvas::Draw(int x, int y, const Bitmap& bitmap) {
  StretchDraw(RECT{x, y, x + bitmap.width(), y + bitmap.height()}, bitmap);
}
// Copies the pixels into a temporary bitmap and scales them from a memory DC. The old object is
// selected back before the DC and the bitmap are deleted.
void DcCanvas::StretchDraw(const RECT& r, const Bitmap& bitmap) {
  HBITMAP bm = CreateBitmapFromPixels(bitmap);
  HDC src = CreateCompatibleDC(dc_);
  HGDIOBJ old = SelectObject(src, bm);
  StretchBlt(dc_, r.left, r.top, r.right - r.left, r.bottom - r.top, src, 0, 0, bitmap.width(), bitmap.height(),
             SRCCOPY);
  SelectObject(src, old);
  DeleteDC(src);
  DeleteObject(bm);
}

}  // namespace platform::gdi
