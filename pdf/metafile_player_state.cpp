// The metafile player's state records: the objects of the handle table and their selection, the
// device context's saved states, the mapping, the world transform and the modes, and clipping.
#include <string>

#include "pdf/metafile_player_internal.h"

namespace pdf {

namespace {

// The transform a, then b.
TEMWParser::XForm Combine(const TEMWParser::XForm& a, const TEMWParser::XForm& b) {
  TEMWParser::XForm e;
  e.M11 = a.M11 * b.M11 + a.M12 * b.M21;
  e.M12 = a.M11 * b.M12 + a.M12 * b.M22;
  e.M21 = a.M21 * b.M11 + a.M22 * b.M21;
  e.M22 = a.M21 * b.M12 + a.M22 * b.M22;
  e.Dx = a.Dx * b.M11 + a.Dy * b.M21 + b.Dx;
  e.Dy = a.Dx * b.M12 + a.Dy * b.M22 + b.Dy;
  return e;
}

}  // namespace

// --- objects -----------------------------------------------------------------------------------

void TEMWParser::SelectPen(const Pen& pen) {
  dc_.CurrentPen = pen;
  const std::uint32_t color = ResolveColor(pen.Color);
  if (color != pen_color_) {
    pen_color_ = color;
    ApplyPenColor();
  }
  // Wide pens draw solid.
  const int style = pen.Width > 1 ? gdi::PS_SOLID : pen.Style;
  if (style != pen_style_) {
    pen_style_ = style;
    switch (style) {
      case gdi::PS_SOLID:
      case gdi::PS_INSIDEFRAME: page_.NoDash(); break;
      case gdi::PS_DASH: page_.SetDash("[4 4] 0"); break;
      case gdi::PS_DOT: page_.SetDash("[1 1] 0"); break;
      case gdi::PS_DASHDOT: page_.SetDash("[4 1 1 1] 0"); break;
      case gdi::PS_DASHDOTDOT: page_.SetDash("[4 1 1 1 1 1] 0"); break;
      default: break;
    }
  }
  const double width = pen.Width == 0 ? ExtentRatioX() * M11 : ExtentRatioX() * (pen.Width * M11);
  if (width != pen_width_) {
    pen_width_ = width;
    page_.SetLineWidth(ScaleX * width);
  }
}

void TEMWParser::SelectBrush(const Brush& brush) {
  dc_.CurrentBrush = brush;
  null_brush_ = brush.Style == gdi::BS_NULL;
  const std::uint32_t color = ResolveColor(brush.Color);
  if (color != brush_color_) {
    brush_color_ = color;
    if (!text_mode_) ApplyBrushColor(false);
  }
}

void TEMWParser::SelectFont(const gdi::LOGFONT& in) {
  gdi::LOGFONT font = in;
  if (font.lfFaceName.find('?') != std::string::npos) {
    // A face the recording could not name: the face the drawing layer picks for it.
    gdi::HFONT f = gdi::CreateFontIndirect(&font);
    gdi::HGDIOBJ old = gdi::SelectObject(measure_dc_, f);
    std::string face;
    gdi::GetTextFace(measure_dc_, &face);
    gdi::SelectObject(measure_dc_, old);
    gdi::DeleteObject(f);
    font.lfFaceName = face;
  }
  dc_.CurrentFont = font;
  const bool changed = font.lfFaceName != font_.lfFaceName || font.lfWeight != font_.lfWeight ||
                       font.lfItalic != font_.lfItalic || font.lfUnderline != font_.lfUnderline ||
                       font.lfStrikeOut != font_.lfStrikeOut || font.lfCharSet != font_.lfCharSet ||
                       font.lfHeight != font_.lfHeight || font.lfWidth != font_.lfWidth;
  const bool moved = font.lfEscapement != font_.lfEscapement || font.lfOrientation != font_.lfOrientation;
  if (changed || moved) font_ = font;
  if (changed) {
    font_changed_ = true;
    if (measure_font_ != nullptr) {
      gdi::DeleteObject(measure_font_);
      measure_font_ = nullptr;
    }
  }
}

void TEMWParser::SelectObjectIndex(std::uint32_t index) {
  if (index & gdi::STOCK_OBJECT) {
    switch (index & 0x7FFFFFFF) {
      case gdi::WHITE_BRUSH: SelectBrush(Brush{gdi::BS_SOLID, 0xFFFFFF}); break;
      case gdi::LTGRAY_BRUSH: SelectBrush(Brush{gdi::BS_SOLID, 0xAAAAAA}); break;
      case gdi::GRAY_BRUSH: SelectBrush(Brush{gdi::BS_SOLID, 0x808080}); break;
      case gdi::DKGRAY_BRUSH: SelectBrush(Brush{gdi::BS_SOLID, 0x666666}); break;
      case gdi::BLACK_BRUSH: SelectBrush(Brush{gdi::BS_SOLID, 0x000000}); break;
      case gdi::NULL_BRUSH:
        dc_.CurrentBrush = Brush{gdi::BS_NULL, 0xFFFFFF};
        null_brush_ = true;
        brush_color_ = 0xFFFFFF;
        break;
      case gdi::WHITE_PEN:
      case gdi::BLACK_PEN: {
        const std::uint32_t c = (index & 0x7FFFFFFF) == gdi::WHITE_PEN ? 0xFFFFFF : 0;
        dc_.CurrentPen = Pen{gdi::PS_SOLID, 0, c};
        pen_color_ = c;
        ApplyPenColor();
        if (pen_style_ != gdi::PS_SOLID) {
          pen_style_ = gdi::PS_SOLID;
          page_.NoDash();
        }
        pen_width_ = ExtentRatioX() * M11;
        page_.SetLineWidth(ScaleX * pen_width_);
        break;
      }
      case gdi::NULL_PEN:
        dc_.CurrentPen.Style = gdi::PS_NULL;
        pen_style_ = gdi::PS_NULL;
        break;
      case gdi::OEM_FIXED_FONT:
      case gdi::ANSI_FIXED_FONT:
      case gdi::ANSI_VAR_FONT:
      case gdi::SYSTEM_FONT:
        font_.lfFaceName = "Arial";
        dc_.CurrentFont = font_;
        font_changed_ = true;
        break;
      default: break;
    }
    return;
  }
  if (index >= HandleTable.size() || !HandleTable[index]) return;
  const Object& o = *HandleTable[index];
  switch (o.Type) {
    case Object::Kind::Pen: SelectPen(o.pen); break;
    case Object::Kind::Brush: SelectBrush(o.brush); break;
    case Object::Kind::Font: SelectFont(o.font); break;
  }
}

void TEMWParser::CreateObject(std::uint32_t index, Object object) {
  if (index == 0 || index >= HandleTable.size()) return;
  HandleTable[index] = std::move(object);
}

void TEMWParser::ApplyDcObjects() {
  const DcState s = dc_;
  SelectPen(s.CurrentPen);
  SelectBrush(s.CurrentBrush);
  SelectFont(s.CurrentFont);
}

// A pen into the handle table.
void TEMWParser::PlayCreatePen(std::uint32_t type, core::ByteReader& r) {
  const std::uint32_t index = r.u32le();
  if (type == gdi::EMR_EXTCREATEPEN) r.skip(16);  // the pattern bitmap's offsets and sizes
  // Both records then hold style, width, one unused word (the width's y, or the brush style)
  // and the colour.
  Object o;
  o.Type = Object::Kind::Pen;
  o.pen.Style = static_cast<int>(r.u32le() & 0xF);
  o.pen.Width = r.i32le();
  r.skip(4);
  o.pen.Color = r.u32le();
  CreateObject(index, o);
}

// A brush into the handle table.
void TEMWParser::PlayCreateBrush(core::ByteReader& r) {
  const std::uint32_t index = r.u32le();
  Object o;
  o.Type = Object::Kind::Brush;
  o.brush.Style = r.u32le();
  o.brush.Color = r.u32le();
  CreateObject(index, o);
}

// A handle-table entry freed.
void TEMWParser::PlayDeleteObject(core::ByteReader& r) {
  const std::uint32_t index = r.u32le();
  if (index < HandleTable.size()) HandleTable[index].reset();
}

// A font into the handle table.
void TEMWParser::PlayCreateFont(core::ByteReader& r) {
  const std::uint32_t index = r.u32le();
  Object o;
  o.Type = Object::Kind::Font;
  o.font = gdi::EmfWriter::read_logfont(r);
  CreateObject(index, o);
}

// --- saved states, mapping and transform ------------------------------------------------------

// The device context's state pushed.
void TEMWParser::PlaySaveDC() {
  // A bound on saved states keeps a hostile recording from growing the stack without end.
  if (saved_.size() < 4096) saved_.push_back(dc_);
}

// A saved state brought back (counted from the top when negative), with its clip, transform and objects.
void TEMWParser::PlayRestoreDC(core::ByteReader& r) {
  const std::int32_t n = r.i32le();
  std::size_t keep;
  if (n < 0) {
    const std::size_t back = static_cast<std::size_t>(-static_cast<std::int64_t>(n));
    if (back > saved_.size()) return;
    keep = saved_.size() - back;
  } else {
    if (n == 0 || static_cast<std::size_t>(n) > saved_.size()) return;
    keep = static_cast<std::size_t>(n) - 1;
  }
  const DcState restored = saved_[keep];
  saved_.resize(keep);
  if (clip_active_) {
    SetTextMode(false);
    PopClip();
  }
  dc_ = restored;
  ReadTransform();
  if (text_mode_) ApplyTextColor();
  ApplyDcObjects();
}

// The map mode; the font is chosen again for the next text.
void TEMWParser::PlaySetMapMode(core::ByteReader& r) {
  dc_.MapMode = r.i32le();
  font_changed_ = true;
}

// The window's or the viewport's extent.
void TEMWParser::PlaySetExtent(std::uint32_t type, core::ByteReader& r) {
  const std::int32_t cx = r.i32le(), cy = r.i32le();
  if (cx == 0 || cy == 0) return;  // refused, as the DC refuses it
  (type == gdi::EMR_SETWINDOWEXTEX ? dc_.WindowExt : dc_.ViewportExt) = gdi::SIZE{cx, cy};
}

// The viewport's or the window's extent scaled by two fractions.
void TEMWParser::PlayScaleExtent(std::uint32_t type, core::ByteReader& r) {
  const std::int32_t xn = r.i32le(), xd = r.i32le(), yn = r.i32le(), yd = r.i32le();
  if (xn == 0 || xd == 0 || yn == 0 || yd == 0) return;
  if (type == gdi::EMR_SCALEVIEWPORTEXTEX) {
    vp_num_x_ = xn, vp_den_x_ = xd, vp_num_y_ = yn, vp_den_y_ = yd;
    viewport_scaled_ = true;
  } else {
    win_num_x_ = xn, win_den_x_ = xd, win_num_y_ = yn, win_den_y_ = yd;
    window_scaled_ = true;
  }
}

// The world transform set, or changed by the record's mode (identity, left or right product, set).
void TEMWParser::PlayWorldTransform(std::uint32_t type, core::ByteReader& r) {
  XForm x;
  x.M11 = r.f32le();
  x.M12 = r.f32le();
  x.M21 = r.f32le();
  x.M22 = r.f32le();
  x.Dx = r.f32le();
  x.Dy = r.f32le();
  if (type == gdi::EMR_SETWORLDTRANSFORM) {
    dc_.Transform = x;
  } else {
    switch (r.u32le()) {
      case 1: dc_.Transform = XForm{}; break;
      case 2: dc_.Transform = Combine(x, dc_.Transform); break;
      case 3: dc_.Transform = Combine(dc_.Transform, x); break;
      case 4: dc_.Transform = x; break;
      default: return;
    }
  }
  ReadTransform();
}

void TEMWParser::ReadTransform() {
  Dx = ScaleX * dc_.Transform.Dx;
  Dy = ScaleY * dc_.Transform.Dy;
  M11 = dc_.Transform.M11;
  M22 = dc_.Transform.M22;
}

// The text colour, applied at once while text is being drawn.
void TEMWParser::PlaySetTextColor(core::ByteReader& r) {
  dc_.TextColor = r.u32le();
  if (text_mode_) ApplyTextColor();
}

// --- clipping ----------------------------------------------------------------------------------

void TEMWParser::ReapplyAfterPop() {
  ApplyPenColor();
  if (pen_width_ >= 0) page_.SetLineWidth(ScaleX * pen_width_);
  ApplyBrushColor(true);
  font_changed_ = true;
}

void TEMWParser::PopClip() {
  if (!clip_active_) return;
  page_.RestoreState();
  clip_active_ = false;
  ReapplyAfterPop();
}

void TEMWParser::PushClipRect(double l, double t, double r, double b, bool store) {
  PopClip();
  page_.SaveState();
  clip_active_ = true;
  page_.NewPath();
  page_.Rectangle(l, t, r, b);
  stored_clip_ = store;
  if (store) {
    clip_l_ = l;
    clip_t_ = t;
    clip_r_ = r;
    clip_b_ = b;
  }
  page_.Clip();
  page_.NewPath();
}

// A clip rectangle in place of the clip region, kept for the text records that clip themselves.
void TEMWParser::PlayIntersectClipRect(core::ByteReader& r) {
  const gdi::RECT c = ReadRect(r);
  PushClipRect(PageX(c.left), PageY(c.top), PageX(c.right), PageY(c.bottom), true);
}

}  // namespace pdf
