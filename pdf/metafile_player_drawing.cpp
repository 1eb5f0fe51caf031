// The metafile player's drawing records: painting with the pen and brush, lines and polygons,
// Bezier curves, shapes and arcs, path brackets and regions.
#include <cmath>
#include <utility>

#include "pdf/metafile_player_internal.h"

namespace pdf {

namespace {

constexpr int AD_COUNTERCLOCKWISE = 1;

}  // namespace

// --- painting ----------------------------------------------------------------------------------

void TEMWParser::PaintOpen() {
  if (in_path_) return;
  if (pen_style_ == gdi::PS_NULL) page_.NewPath();
  else page_.Stroke();
}

void TEMWParser::PaintClosed() {
  if (in_path_) return;
  const bool even_odd = dc_.FillMode == gdi::ALTERNATE;
  if (null_brush_) {
    PaintOpen();
  } else if (pen_style_ == gdi::PS_NULL) {
    if (even_odd) page_.EoFill();
    else page_.Fill();
  } else if (even_odd) {
    page_.EoFillAndStroke();
  } else {
    page_.FillAndStroke();
  }
}

void TEMWParser::PaintShape() {
  if (in_path_) return;
  if (pen_width_ != 0 && pen_style_ != gdi::PS_NULL) {
    if (null_brush_) page_.Stroke();
    else page_.FillAndStroke();
  } else if (null_brush_) {
    page_.NewPath();
  } else {
    page_.Fill();
  }
}

// --- lines, polygons and curves ----------------------------------------------------------------

// The current position; inside a path it starts a new figure.
void TEMWParser::PlayMoveTo(core::ByteReader& r) {
  const gdi::POINT p = ReadPoint(r);
  cp_x_ = p.x;
  cp_y_ = p.y;
  if (in_path_) {
    SetTextMode(false);
    page_.MoveTo(PageX(cp_x_), PageY(cp_y_));
  }
}

// A line from the current position, which moves to its end.
void TEMWParser::PlayLineTo(core::ByteReader& r) {
  const gdi::POINT p = ReadPoint(r);
  if (!in_path_) page_.MoveTo(PageX(cp_x_), PageY(cp_y_));
  page_.LineTo(PageX(p.x), PageY(p.y));
  cp_x_ = p.x;
  cp_y_ = p.y;
  PaintOpen();
}

// Bezier curves from a first point, three points a curve.
void TEMWParser::PlayPolyBezier(std::uint32_t type, core::ByteReader& r) {
  ReadRect(r);
  const auto pts = ReadPoints(r, r.u32le(), type == gdi::EMR_POLYBEZIER16);
  if (pts.size() < 4) return;
  page_.MoveTo(PageX(pts[0].x), PageY(pts[0].y));
  for (std::size_t i = 1; i + 2 < pts.size(); i += 3)
    page_.CurveTo(PageX(pts[i].x), PageY(pts[i].y), PageX(pts[i + 1].x), PageY(pts[i + 1].y), PageX(pts[i + 2].x),
                  PageY(pts[i + 2].y));
  PaintOpen();
}

// A polygon (closed and filled) or a polyline (stroked).
void TEMWParser::PlayPolygon(std::uint32_t type, core::ByteReader& r) {
  ReadRect(r);
  const bool small = type == gdi::EMR_POLYGON16 || type == gdi::EMR_POLYLINE16;
  const auto pts = ReadPoints(r, r.u32le(), small);
  if (pts.empty()) return;
  // Inside a path bracket the figure joins the path being built instead of starting anew.
  if (!in_path_) page_.NewPath();
  page_.MoveTo(PageX(pts[0].x), PageY(pts[0].y));
  for (std::size_t i = 1; i < pts.size(); ++i) page_.LineTo(PageX(pts[i].x), PageY(pts[i].y));
  if (type == gdi::EMR_POLYGON || type == gdi::EMR_POLYGON16) {
    if (!in_path_) {
      page_.ClosePath();
      PaintClosed();
    }
  } else {
    PaintOpen();
  }
}

// Bezier curves from the current position, which moves to the last point.
void TEMWParser::PlayPolyBezierTo(std::uint32_t type, core::ByteReader& r) {
  ReadRect(r);
  const auto pts = ReadPoints(r, r.u32le(), type == gdi::EMR_POLYBEZIERTO16);
  if (pts.size() < 3) return;
  if (!in_path_) page_.MoveTo(PageX(cp_x_), PageY(cp_y_));
  for (std::size_t i = 0; i + 2 < pts.size(); i += 3) {
    page_.CurveTo(PageX(pts[i].x), PageY(pts[i].y), PageX(pts[i + 1].x), PageY(pts[i + 1].y), PageX(pts[i + 2].x),
                  PageY(pts[i + 2].y));
    cp_x_ = pts[i + 2].x;
    cp_y_ = pts[i + 2].y;
  }
  PaintOpen();
}

// Lines from the current position, which moves to the last point.
void TEMWParser::PlayPolylineTo(std::uint32_t type, core::ByteReader& r) {
  ReadRect(r);
  const auto pts = ReadPoints(r, r.u32le(), type == gdi::EMR_POLYLINETO16);
  if (pts.empty()) return;
  if (!in_path_) {
    page_.NewPath();
    page_.MoveTo(PageX(cp_x_), PageY(cp_y_));
  }
  for (const auto& p : pts) page_.LineTo(PageX(p.x), PageY(p.y));
  PaintOpen();
  cp_x_ = pts.back().x;
  cp_y_ = pts.back().y;
}

// Several polylines or polygons in one path, painted together.
void TEMWParser::PlayPolyPolygon(std::uint32_t type, core::ByteReader& r) {
  ReadRect(r);
  const std::uint32_t polys = r.u32le();
  const std::uint32_t total = r.u32le();
  if (polys > r.remaining() / 4) throw core::TruncatedInput("Metafile record too short");
  std::vector<std::uint32_t> counts(polys);
  std::uint64_t sum = 0;
  for (auto& c : counts) {
    c = r.u32le();
    sum += c;
  }
  if (sum > total) throw core::Error("Metafile point counts exceed the points");
  const bool small = type == gdi::EMR_POLYPOLYLINE16 || type == gdi::EMR_POLYPOLYGON16;
  const auto pts = ReadPoints(r, total, small);
  const bool closed = type == gdi::EMR_POLYPOLYGON || type == gdi::EMR_POLYPOLYGON16;
  if (!in_path_) page_.NewPath();
  std::size_t at = 0;
  for (std::uint32_t c : counts) {
    if (c == 0) continue;
    page_.MoveTo(PageX(pts[at].x), PageY(pts[at].y));
    for (std::uint32_t i = 1; i < c; ++i) page_.LineTo(PageX(pts[at + i].x), PageY(pts[at + i].y));
    if (closed) page_.LineTo(PageX(pts[at].x), PageY(pts[at].y));
    at += c;
  }
  if (closed) PaintClosed();
  else PaintOpen();
}

// Moves, lines and curves by a kind byte a point, figures closed where the kind says so.
void TEMWParser::PlayPolyDraw(std::uint32_t type, core::ByteReader& r) {
  ReadRect(r);
  const std::uint32_t count = r.u32le();
  const bool small = type == gdi::EMR_POLYDRAW16;
  const auto pts = ReadPoints(r, count, small);
  if (count > r.remaining()) throw core::TruncatedInput("Metafile record too short");
  std::vector<std::uint8_t> kinds(count);
  for (auto& k : kinds) k = r.u8();
  if (small) {
    page_.SetLineCap(2);
    page_.SetLineJoin(2);
  }
  if (!in_path_) page_.NewPath();
  page_.MoveTo(PageX(cp_x_), PageY(cp_y_));
  double fx = cp_x_, fy = cp_y_;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const int kind = kinds[i] & 6;
    if (kind == 6) {
      page_.MoveTo(PageX(pts[i].x), PageY(pts[i].y));
      fx = pts[i].x;
      fy = pts[i].y;
      cp_x_ = fx;
      cp_y_ = fy;
    } else if (kind == 2) {
      page_.LineTo(PageX(pts[i].x), PageY(pts[i].y));
      cp_x_ = pts[i].x;
      cp_y_ = pts[i].y;
    } else if (kind == 4 && i + 2 < pts.size()) {
      page_.CurveTo(PageX(pts[i].x), PageY(pts[i].y), PageX(pts[i + 1].x), PageY(pts[i + 1].y), PageX(pts[i + 2].x),
                    PageY(pts[i + 2].y));
      i += 2;
      cp_x_ = pts[i].x;
      cp_y_ = pts[i].y;
    }
    if (kinds[i] & 1) {
      page_.LineTo(PageX(fx), PageY(fy));
      cp_x_ = fx;
      cp_y_ = fy;
    }
  }
  PaintOpen();
  if (small) page_.SetLineCap(1);
}

// One pixel, drawn as a dot of the pixel's colour one pixel wide.
void TEMWParser::PlaySetPixel(core::ByteReader& r) {
  const gdi::POINT p = ReadPoint(r);
  const std::uint32_t c = ResolveColor(r.u32le());
  page_.NewPath();
  if (c != pen_color_) page_.SetRGBStrokeColor(R(c), G(c), B(c));
  if (pen_width_ != 1) page_.SetLineWidth(ScaleX);
  page_.MoveTo(PageX(p.x), PageY(p.y));
  page_.LineTo(PageX(p.x) + 0.01, PageY(p.y) + 0.01);
  PaintOpen();
  if (pen_width_ != 1 && pen_width_ >= 0) page_.SetLineWidth(ScaleX * pen_width_);
  if (c != pen_color_) ApplyPenColor();
}

// --- shapes and arcs ---------------------------------------------------------------------------

// A line from the current position to an arc of a circle, which ends at the arc's end.
void TEMWParser::PlayAngleArc(core::ByteReader& r) {
  const gdi::POINT c = ReadPoint(r);
  const std::uint32_t radius = r.u32le();
  const double start = r.f32le(), sweep = r.f32le();
  const double rad = static_cast<double>(radius);
  const double s = start * kPi / 180, e = (start + sweep) * kPi / 180;
  page_.MoveTo(PageX(cp_x_), PageY(cp_y_));
  page_.LineTo(PageX(c.x + rad * std::cos(s)), PageY(c.y - rad * std::sin(s)));
  if (std::fabs(sweep) >= 360) page_.Ellipse(PageX(c.x - rad), PageY(c.y - rad), PageX(c.x + rad), PageY(c.y + rad));
  else page_.ArcByAngles(PageX(c.x - rad), PageY(c.y - rad), PageX(c.x + rad), PageY(c.y + rad), start, start + sweep);
  cp_x_ = std::lround(c.x + rad * std::cos(e));
  cp_y_ = std::lround(c.y - rad * std::sin(e));
  PaintOpen();
}

// An ellipse in its bounding box.
void TEMWParser::PlayEllipse(core::ByteReader& r) {
  const gdi::RECT b = ReadRect(r);
  page_.Ellipse(PageX(b.left), PageY(b.top), PageX(b.right), PageY(b.bottom));
  PaintShape();
}

// A rectangle; one without width or height draws nothing.
void TEMWParser::PlayRectangle(core::ByteReader& r) {
  const gdi::RECT b = ReadRect(r);
  if (b.left == b.right || b.top == b.bottom) {
    if (!in_path_) page_.NewPath();
    return;
  }
  page_.Rectangle(PageX(b.left), PageY(b.top), PageX(b.right), PageY(b.bottom));
  PaintShape();
}

// A rectangle with rounded corners, on whole page units.
void TEMWParser::PlayRoundRect(core::ByteReader& r) {
  const gdi::RECT b = ReadRect(r);
  const gdi::POINT corner = ReadPoint(r);
  page_.RoundRect(static_cast<int>(std::lround(PageX(b.left))), static_cast<int>(std::lround(PageY(b.top))),
                  static_cast<int>(std::lround(PageX(b.right))), static_cast<int>(std::lround(PageY(b.bottom))),
                  static_cast<int>(std::lround(corner.x * ExtentRatioX() * std::fabs(M11) * ScaleX)),
                  static_cast<int>(std::lround(corner.y * ExtentRatioY() * std::fabs(M22) * ScaleY)));
  PaintShape();
}

// An arc (stroked) or a chord (closed by its chord and filled), in the arc direction.
void TEMWParser::PlayArc(std::uint32_t type, core::ByteReader& r) {
  const gdi::RECT b = ReadRect(r);
  gdi::POINT p1 = ReadPoint(r), p2 = ReadPoint(r);
  if (dc_.ArcDirection != AD_COUNTERCLOCKWISE) std::swap(p1, p2);
  const TRealPoint start = page_.ArcByPoints(PageX(b.left), PageY(b.top), PageX(b.right), PageY(b.bottom), PageX(p1.x),
                                             PageY(p1.y), PageX(p2.x), PageY(p2.y));
  if (type == gdi::EMR_CHORD) {
    page_.LineTo(start.X, start.Y);
    PaintClosed();
  } else {
    PaintOpen();
  }
}

// A pie wedge, closed and filled.
void TEMWParser::PlayPie(core::ByteReader& r) {
  const gdi::RECT b = ReadRect(r);
  const gdi::POINT p1 = ReadPoint(r), p2 = ReadPoint(r);
  page_.Pie(PageX(b.left), PageY(b.top), PageX(b.right), PageY(b.bottom), PageX(p1.x), PageY(p1.y), PageX(p2.x),
            PageY(p2.y));
  PaintClosed();
}

// A line from the current position to an arc, which the current position then ends.
void TEMWParser::PlayArcTo(core::ByteReader& r) {
  const gdi::RECT b = ReadRect(r);
  const gdi::POINT s = ReadPoint(r), e = ReadPoint(r);
  gdi::POINT p1 = s, p2 = e;
  if (dc_.ArcDirection != AD_COUNTERCLOCKWISE) std::swap(p1, p2);
  // The ellipse's points on the rays from its centre through the start and end points.
  const double cx = (b.left + b.right) / 2.0, cy = (b.top + b.bottom) / 2.0;
  const double rx = (b.right - b.left) / 2.0, ry = (b.bottom - b.top) / 2.0;
  auto on_ellipse = [&](gdi::POINT p, double& ox, double& oy) {
    const double a = std::atan2(-(p.y - cy) * rx, (p.x - cx) * ry);
    ox = cx + rx * std::cos(a);
    oy = cy - ry * std::sin(a);
  };
  double sx, sy, ex, ey;
  on_ellipse(s, sx, sy);
  on_ellipse(e, ex, ey);
  page_.MoveTo(PageX(cp_x_), PageY(cp_y_));
  page_.LineTo(PageX(sx), PageY(sy));
  page_.ArcByPoints(PageX(b.left), PageY(b.top), PageX(b.right), PageY(b.bottom), PageX(p1.x), PageY(p1.y), PageX(p2.x),
                    PageY(p2.y));
  cp_x_ = ex;
  cp_y_ = ey;
  PaintOpen();
}

// --- paths and regions -------------------------------------------------------------------------

// A path bracket opened at the current position.
void TEMWParser::PlayBeginPath() {
  in_path_ = true;
  page_.NewPath();
  page_.MoveTo(PageX(cp_x_), PageY(cp_y_));
}

// The path filled with the brush.
void TEMWParser::PlayFillPath() {
  in_path_ = false;
  if (!null_brush_) page_.Fill();
  page_.NewPath();
}

// The path filled and stroked.
void TEMWParser::PlayStrokeAndFillPath() {
  in_path_ = false;
  PaintClosed();
  page_.NewPath();
}

// The path stroked with the pen.
void TEMWParser::PlayStrokePath() {
  in_path_ = false;
  PaintOpen();
  page_.NewPath();
}

// The path as the clip region.
void TEMWParser::PlaySelectClipPath() {
  PopClip();
  page_.SaveState();
  clip_active_ = true;
  page_.Clip();
  stored_clip_ = false;
  page_.NewPath();
  in_path_ = false;
}

// The path dropped.
void TEMWParser::PlayAbortPath() {
  page_.NewPath();
  in_path_ = false;
}

// A region's rectangles filled with a brush of the handle table.
void TEMWParser::PlayFillRegion(core::ByteReader& r) {
  ReadRect(r);
  const std::uint32_t cb = r.u32le();
  const std::uint32_t brush = r.u32le();
  const std::optional<std::uint32_t> count = ReadRegionHeader(r, cb);
  if (!count) return;
  if (brush < HandleTable.size() && HandleTable[brush] && HandleTable[brush]->Type == Object::Kind::Brush &&
      HandleTable[brush]->brush.Style != gdi::BS_NULL)
    SetFillColor(ResolveColor(HandleTable[brush]->brush.Color), false);
  page_.NewPath();
  AddRegionRectangles(r, *count);
  if (!null_brush_) page_.Fill();
  page_.NewPath();
  ApplyBrushColor(false);
}

// A region's rectangles as the clip region; not played while an extent is scaled.
void TEMWParser::PlaySelectClipRegion(core::ByteReader& r) {
  const std::uint32_t cb = r.u32le();
  r.u32le();  // mode
  if (viewport_scaled_ || window_scaled_) return;
  PopClip();
  const std::optional<std::uint32_t> count = ReadRegionHeader(r, cb);
  if (!count) return;
  page_.SaveState();
  page_.NewPath();
  clip_active_ = true;
  stored_clip_ = false;
  AddRegionRectangles(r, *count);
  page_.Clip();
  page_.NewPath();
}

// A region's rectangles (in device units) added to the path.
void TEMWParser::AddRegionRectangles(core::ByteReader& r, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    const gdi::RECT c = ReadRect(r);
    page_.Rectangle(c.left * ScaleX, c.top * ScaleY, c.right * ScaleX, c.bottom * ScaleY);
  }
}

}  // namespace pdf
