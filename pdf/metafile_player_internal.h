// Internal to the metafile player: what its record files share. The record readers and the
// coordinate and colour helpers are called for every point and every record, so they are inline
// here rather than calls into a neighbour's unit.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/byte_io.h"
#include "core/error.h"
#include "pdf/metafile_player.h"
#include "pdf/page.h"

namespace pdf {

namespace gdi = platform::gdi;

inline constexpr double kPi = 3.14159265358979323846;

// The 20 static entries of the default palette (0x00BBGGRR).
inline constexpr std::uint32_t kDefaultPalette[20] = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0, 0xC0DCC0, 0xF0CAA6,
    0xF0FBFF, 0xA4A0A0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

// --- record fields -----------------------------------------------------------------------------

// The fields of a rectangle or a point are checked for together: a record short of any of them is
// refused all the same.
inline std::int32_t Int32At(core::ByteSpan b, std::size_t at) {
  return static_cast<std::int32_t>(core::load_le32(&b[at]));
}

inline gdi::RECT ReadRect(core::ByteReader& r) {
  const core::ByteSpan b = r.take(16);
  gdi::RECT rc;
  rc.left = Int32At(b, 0);
  rc.top = Int32At(b, 4);
  rc.right = Int32At(b, 8);
  rc.bottom = Int32At(b, 12);
  return rc;
}

inline gdi::POINT ReadPoint(core::ByteReader& r) {
  const core::ByteSpan b = r.take(8);
  gdi::POINT p;
  p.x = Int32At(b, 0);
  p.y = Int32At(b, 4);
  return p;
}

inline gdi::POINT ReadPoint16(core::ByteReader& r) {
  gdi::POINT p;
  p.x = r.i16le();
  p.y = r.i16le();
  return p;
}

// Reads `count` points of 16 or 32 bits after checking they are there.
inline std::vector<gdi::POINT> ReadPoints(core::ByteReader& r, std::uint32_t count, bool small) {
  const std::size_t each = small ? 4 : 8;
  if (count > r.remaining() / each) throw core::TruncatedInput("Metafile record too short");
  std::vector<gdi::POINT> pts;
  pts.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) pts.push_back(small ? ReadPoint16(r) : ReadPoint(r));
  return pts;
}

// The number of rectangles of region data of cb bytes, read past its header; none when the data
// does not fit the record.
inline std::optional<std::uint32_t> ReadRegionHeader(core::ByteReader& r, std::uint32_t cb) {
  if (cb < 32 || cb > r.remaining()) return std::nullopt;
  r.skip(8);
  const std::uint32_t count = r.u32le();
  r.skip(20);
  if (count > (cb - 32) / 16) throw core::Error("Region rectangles exceed the region data");
  return count;
}

// --- coordinates -------------------------------------------------------------------------------

// One axis of the logical-to-page mapping: the window scaling, the window-to-viewport mapping of the
// map mode (only the two free modes use the extents), the viewport scaling, then the world transform.
inline double TEMWParser::PageAxis(double v, bool horizontal) const {
  const bool h = horizontal;
  if (window_scaled_) v = v * (h ? win_den_x_ : win_den_y_) / (h ? win_num_x_ : win_num_y_);
  const double window_org = h ? dc_.WindowOrg.x : dc_.WindowOrg.y;
  const double viewport_org = h ? dc_.ViewportOrg.x : dc_.ViewportOrg.y;
  if (dc_.MapMode == 7 || dc_.MapMode == 8) {
    const double window_ext = h ? dc_.WindowExt.cx : dc_.WindowExt.cy;
    const double viewport_ext = h ? dc_.ViewportExt.cx : dc_.ViewportExt.cy;
    v = (v - window_org) * viewport_ext / window_ext + viewport_org;
  } else {
    v = v - window_org + viewport_org;
  }
  if (viewport_scaled_) v = v * (h ? vp_num_x_ : vp_num_y_) / (h ? vp_den_x_ : vp_den_y_);
  return h ? v * M11 * ScaleX + Dx : v * M22 * ScaleY + Dy;
}

inline double TEMWParser::PageX(double x) const { return PageAxis(x, true); }

inline double TEMWParser::PageY(double y) const { return PageAxis(y, false); }

inline double TEMWParser::ExtentRatioX() const {
  if (dc_.MapMode == 1) return 1;
  return std::fabs(static_cast<double>(dc_.ViewportExt.cx) / dc_.WindowExt.cx);
}

inline double TEMWParser::ExtentRatioY() const {
  if (dc_.MapMode == 1) return 1;
  return std::fabs(static_cast<double>(dc_.ViewportExt.cy) / dc_.WindowExt.cy);
}

// --- colours -----------------------------------------------------------------------------------

inline std::uint32_t TEMWParser::ResolveColor(std::uint32_t c) {
  if ((c & 0xFF000000u) == 0x01000000u && (c & 0xFFFFFF) < 20) return kDefaultPalette[c & 0xFFFFFF];
  return c & 0xFFFFFF;
}

inline double R(std::uint32_t c) { return (c & 0xFF) / 255.0; }
inline double G(std::uint32_t c) { return ((c >> 8) & 0xFF) / 255.0; }
inline double B(std::uint32_t c) { return ((c >> 16) & 0xFF) / 255.0; }

inline void TEMWParser::SetFillColor(std::uint32_t c, bool force) {
  if (!force && c == last_fill_) return;
  page_.SetRGBFillColor(R(c), G(c), B(c));
  last_fill_ = c;
}

inline void TEMWParser::ApplyBrushColor(bool force) { SetFillColor(brush_color_, force); }

inline void TEMWParser::ApplyTextColor() {
  const std::uint32_t c = ResolveColor(dc_.TextColor);
  SetFillColor(c, font_changed_);
}

inline void TEMWParser::ApplyPenColor() { page_.SetRGBStrokeColor(R(pen_color_), G(pen_color_), B(pen_color_)); }

inline void TEMWParser::SetTextMode(bool on) {
  if (on == text_mode_) return;
  text_mode_ = on;
  if (!on) ApplyBrushColor(false);
}

}  // namespace pdf
