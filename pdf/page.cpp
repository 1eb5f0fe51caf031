/*
 * Builds the content of a page as text and writes the page's PDF objects. Drawing calls in page
 * units convert through ToPointsX and ToPointsY and pass on to the Pt forms, which append operator
 * lines to content_. Path and matrix operators first end an open text object, and depth_ counts
 * the saved graphics states so that they balance at the end. ClosePage turns the canvas recording
 * into operators and has to run before WritePage, which writes the forms, the resources, the
 * content and the page dictionary. WritePage consumes the content, so drawing has to be finished
 * by then.
 */
#include "pdf/page.h"

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "pdf/compression_stream.h"
#include "pdf/content_spool.h"
#include "pdf/document.h"
#include "pdf/errors.h"

namespace pdf {
namespace {

// A quarter ellipse drawn as one Bezier curve has its control points this fraction of the radius
// away from the end points, along the tangents. For a radius of 100 that is about 55.2.
constexpr double kBezierCircle = 0.5522847498;

// Whole points, with the shorter side as the width; SetOrientation swaps the sides for landscape.
struct SizeEntry {
  int width;
  int height;
};
// Page-size presets 1..19 in points.
constexpr SizeEntry kSizePresets[19] = {{612, 792}, {595, 842},  {842, 1190}, {612, 1008}, {516, 728},
                                        {459, 649}, {595, 792},  {728, 1031}, {419, 595},  {612, 936},
                                        {522, 756}, {728, 1031}, {499, 708},  {323, 459},  {312, 623},
                                        {279, 540}, {279, 639},  {297, 684},  {324, 747}};

std::string Num(double v) { return FormatReal(v); }

double Radians(double degrees) { return degrees * M_PI / 180.0; }

}  // namespace

// The first SaveState writes a "q" and brings depth_ to 1. RestoreState never undoes this level
// while drawing goes on; WritePage closes it. The object number is reserved here so that other
// objects can refer to the page before it is written.
TPDFPage::TPDFPage(TPDFDocument& document)
    : document_(document), sub_forms_(std::make_unique<TPDFPages>(document, true)) {
  resolution_ = document.Resolution;
  // A resolution of 0 or less would turn every coordinate into an infinite or negative scale.
  if (resolution_ <= 0) throw TPDFException("Out of range");
  object_number_ = document.NewObjectNumber();
  scale_ = resolution_ / 72.0;
  SetSizePreset(2);
  SetRotation(0);
  SaveState();
}

// Defined here because destroying sub_forms_ needs the complete TPDFPages, which is only forward
// declared where the class is defined.
TPDFPage::~TPDFPage() = default;

void TPDFPage::Line(std::string_view s) {
  content_.append(s);
  content_.append("\r\n", 2);
}

void TPDFPage::Operation(std::initializer_list<double> Operands, std::string_view Operator) {
  // A value without a PDF form fails the line before any of it is written.
  for (double x : Operands)
    if (!std::isfinite(x)) throw TPDFException("Out of range");
  // The operands, and a short operator with the line end, go to the content together (a line has
  // up to six operands).
  constexpr std::size_t kShortOperator = 8;
  // Room for six operands with a blank after each, a short operator and CR LF.
  char text[6 * (kRealTextRoom + 1) + kShortOperator + 2];
  char* at = text;
  for (double x : Operands) {
    // Writes the buffer out early unless the next number, the operator and the line end still fit,
    // so the code after the loop can add a short operator without a check of its own.
    if (at + kRealTextRoom + 1 + kShortOperator + 2 > std::end(text)) {
      content_.append(text, at);
      at = text;
    }
    at = WriteReal(at, x);
    *at++ = ' ';
  }
  // The buffer reserves only kShortOperator characters for the operator, so a longer one goes
  // through Line.
  if (Operator.size() > kShortOperator) {
    content_.append(text, at);
    Line(Operator);
    return;
  }
  for (char c : Operator) *at++ = c;
  *at++ = '\r';
  *at++ = '\n';
  content_.append(text, at);
}

void TPDFPage::AppendOperator(std::string_view s) { Line(s); }

// PDF allows q and Q only outside a text object, so both SaveState and RestoreState end the text
// first.
void TPDFPage::SaveState() {
  EndText();
  Line("q");
  ++depth_;
}

void TPDFPage::RestoreState() {
  // The outermost level stays open, so a surplus restore writes nothing and cannot unbalance the
  // stream.
  if (depth_ <= 1) return;
  EndText();
  Line("Q");
  --depth_;
  // Q also undoes a font selected inside the saved state. Falling below FontDepth marks the font
  // as changed so that it gets selected again.
  if (depth_ < FontDepth) FontChanged = true;
}

void TPDFPage::NewPath() {
  EndText();
  Line("n");
}

void TPDFPage::ClosePath() {
  EndText();
  Line("h");
}

void TPDFPage::Stroke() {
  EndText();
  Line("S");
  path_open_ = false;
}

void TPDFPage::Fill() {
  EndText();
  Line("f");
  path_open_ = false;
}

void TPDFPage::EoFill() {
  EndText();
  Line("f*");
  path_open_ = false;
}

void TPDFPage::FillAndStroke() {
  EndText();
  Line("B");
  path_open_ = false;
}

void TPDFPage::EoFillAndStroke() {
  EndText();
  Line("B*");
  path_open_ = false;
}

// Unlike Stroke and the fills, this checks path_open_, which only the page-unit path methods set.
// W merely marks the path for clipping and takes effect with the painting operator or n that
// follows, so the flag stays set.
void TPDFPage::Clip() {
  if (!path_open_) return;
  EndText();
  Line("W");
}

void TPDFPage::MoveToPt(double x, double y) {
  EndText();
  Operation({x, y}, "m");
}

void TPDFPage::LineToPt(double x, double y) {
  EndText();
  Operation({x, y}, "l");
}

void TPDFPage::CurveToPt(double x1, double y1, double x2, double y2, double x3, double y3) {
  EndText();
  Operation({x1, y1, x2, y2, x3, y3}, "c");
}

void TPDFPage::RectanglePt(double x, double y, double w, double h) {
  EndText();
  Operation({x, y, w, h}, "re");
}

void TPDFPage::MoveTo(double x, double y) {
  MoveToPt(ToPointsX(x), ToPointsY(y));
  path_open_ = true;
}

void TPDFPage::LineTo(double x, double y) {
  LineToPt(ToPointsX(x), ToPointsY(y));
  path_open_ = true;
}

void TPDFPage::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  CurveToPt(ToPointsX(x1), ToPointsY(y1), ToPointsX(x2), ToPointsY(y2), ToPointsX(x3), ToPointsY(y3));
  path_open_ = true;
}

// The y flip makes (x1, y2) the bottom-left corner that "re" expects. At 72 dpi on a page 842
// high, the corners (10,20) and (110,70) give the origin (10,772), width 100 and height 50.
void TPDFPage::Rectangle(double x1, double y1, double x2, double y2) {
  OrderRealRect(x1, y1, x2, y2);
  const double x = ToPointsX(x1);
  const double y = ToPointsY(y2);
  RectanglePt(x, y, ToPointsX(x2) - x, ToPointsY(y1) - y);
  path_open_ = true;
}

// Four quarter curves that start and end at (cx + rx, cy), so no closing operator is needed for
// the outline to meet. Corners in reverse order only make a radius negative, which changes the
// direction and not the shape.
void TPDFPage::EllipsePt(double x1, double y1, double x2, double y2) {
  const double rx = (x2 - x1) / 2, ry = (y2 - y1) / 2;
  const double cx = x1 + rx, cy = y1 + ry;
  const double k = kBezierCircle;
  MoveToPt(cx + rx, cy);
  CurveToPt(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
  CurveToPt(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
  CurveToPt(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
  CurveToPt(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
}

void TPDFPage::Ellipse(double x1, double y1, double x2, double y2) {
  EllipsePt(ToPointsX(x1), ToPointsY(y1), ToPointsX(x2), ToPointsY(y2));
  path_open_ = true;
}

void TPDFPage::RoundRect(int x1, int y1, int x2, int y2, int w, int h) {
  OrderIntRect(x1, y1, x2, y2);
  // w and h are full corner sizes, hence the halves. For a box from 0 to 100 and w = 20, the first
  // edge runs from x = 10 to 90 and the first control point lies at 90 + 5.52.
  const double rx = w / 2.0, ry = h / 2.0, k = kBezierCircle;
  MoveTo(x1 + rx, y1);
  LineTo(x2 - rx, y1);
  CurveTo(x2 - rx + k * rx, y1, x2, y1 + ry - k * ry, x2, y1 + ry);
  LineTo(x2, y2 - ry);
  CurveTo(x2, y2 - ry + k * ry, x2 - rx + k * rx, y2, x2 - rx, y2);
  LineTo(x1 + rx, y2);
  CurveTo(x1 + rx - k * rx, y2, x1, y2 - ry + k * ry, x1, y2 - ry);
  LineTo(x1, y1 + ry);
  CurveTo(x1, y1 + ry - k * ry, x1 + rx - k * rx, y1, x1 + rx, y1);
  ClosePath();
}

void TPDFPage::ArcSegmentPt(bool move_first, double cx, double cy, double rx, double ry, double phi, double theta) {
  // The general formula divides by sin(theta / 2), which is 0 here, so an empty sweep becomes a
  // line of no length at the start point.
  if (theta == 0) {
    const double px = cx + rx * std::cos(phi), py = cy - ry * std::sin(phi);
    if (move_first) MoveToPt(px, py);
    LineToPt(px, py);
    return;
  }
  // The curve is worked out on a unit circle, symmetric about angle 0, with its ends at (c, s) and
  // (c, -s); tx and ty then turn it by the middle angle m and scale it by the radii. For a
  // quarter, c = s = 0.7071, d = 0.3905 and t = 0.3166, so each control point is 0.5523 from its
  // end, which agrees with kBezierCircle.
  const double h = theta / 2, s = std::sin(h), c = std::cos(h);
  const double d = (1 - c) * 4 / 3;
  const double t = s - d * c / s;
  const double m = phi + h, cm = std::cos(m), sm = std::sin(m);
  auto tx = [&](double u, double v) { return cx + rx * (u * cm + v * sm) - 0.0001; };
  // The sign makes y fall as the angle grows: the arc starts at about cy - ry * sin(phi). Callers
  // with angles that run the other way have to negate them, as ArcByAngles does.
  auto ty = [&](double u, double v) { return cy + ry * (-u * sm + v * cm) - 0.0001; };
  if (move_first) MoveToPt(tx(c, s), ty(c, s));
  CurveToPt(tx(c + d, t), ty(c + d, t), tx(c + d, -t), ty(c + d, -t), tx(c, -s), ty(c, -s));
}

namespace {
// Splits a sweep into quarter segments, the first one starting with a move.
template <typename Seg>
void Segments(double phi, double sweep, Seg seg) {
  bool first = true;
  // One curve is accurate enough only for up to a quarter turn. A sweep of 200 degrees becomes 90,
  // 90 and 20. The call after the loop runs even for a sweep of 0, so the initial move is written
  // in every case.
  while (sweep > M_PI / 2) {
    seg(first, phi, M_PI / 2);
    first = false;
    phi += M_PI / 2;
    sweep -= M_PI / 2;
  }
  seg(first, phi, sweep);
}
}  // namespace

void TPDFPage::ArcByAnglesPt(TRealPoint& start, double x1, double y1, double x2, double y2, double begin, double end) {
  // The radius is half of the box side less one point, so a side of 101 gives 50; a side under one
  // point gives 0 rather than a negative radius. ArcByPointsPt does the same.
  const double rx = std::max(0.0, (std::fabs(x1 - x2) - 1) / 2);
  const double ry = std::max(0.0, (std::fabs(y1 - y2) - 1) / 2);
  const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
  const double phi = Radians(begin);
  start = MakeRealPoint(cx + rx * std::cos(phi), cy - ry * std::sin(phi));
  double sweep = Radians(end - begin);
  // From 350 to 10 degrees the difference of -340 becomes a sweep of 20. Equal angles keep a sweep
  // of 0 and give a single point.
  if (sweep < 0) sweep += 2 * M_PI;
  Segments(phi, sweep, [&](bool first, double a, double th) { ArcSegmentPt(first, cx, cy, rx, ry, a, th); });
}

void TPDFPage::ArcByPointsPt(TRealPoint& start, double x1, double y1, double x2, double y2, double x3, double y3,
                             double x4, double y4) {
  const double rx = std::max(0.0, (std::fabs(x1 - x2) - 1) / 2);
  const double ry = std::max(0.0, (std::fabs(y1 - y2) - 1) / 2);
  const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
  // The parameter angle of the ellipse where the ray to (x, y) meets it, not the plain angle of
  // the ray. Multiplying both arguments by rx * ry avoids a division by a radius of 0, and the
  // minus matches the downward y of ArcSegmentPt.
  auto angle = [&](double x, double y) { return std::atan2(-rx * (y - cy), ry * (x - cx)); };
  const double phi = angle(x3, y3);
  double sweep = angle(x4, y4) - phi;
  // Here 0 counts as a full turn, so two points on the same ray give the whole ellipse, unlike
  // equal angles in ArcByAnglesPt.
  if (sweep <= 0) sweep += 2 * M_PI;
  start = MakeRealPoint(cx + rx * std::cos(phi), cy - ry * std::sin(phi));
  Segments(phi, sweep, [&](bool first, double a, double th) { ArcSegmentPt(first, cx, cy, rx, ry, a, th); });
}

TRealPoint TPDFPage::ArcByAngles(double x1, double y1, double x2, double y2, double a1, double a2) {
  TRealPoint start;
  // Negating the angles turns them to the direction ArcSegmentPt uses, and exchanging them keeps
  // the sweep positive. For 0 to 90 degrees this passes -90 and 0: the arc begins at the top of
  // the ellipse and ends at its right, so the returned start belongs to a2.
  ArcByAnglesPt(start, ToPointsX(x1), ToPointsY(y1), ToPointsX(x2), ToPointsY(y2), -a2, -a1);
  path_open_ = true;
  return MakeRealPoint(FromPointsX(start.X), FromPointsY(start.Y));
}

TRealPoint TPDFPage::ArcByPoints(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                                 double y4) {
  TRealPoint start;
  // The two ray points are exchanged for the same reason as the angles in ArcByAngles, so the
  // returned start lies on the ray to (x4, y4).
  ArcByPointsPt(start, ToPointsX(x1), ToPointsY(y1), ToPointsX(x2), ToPointsY(y2), ToPointsX(x4), ToPointsY(y4),
                ToPointsX(x3), ToPointsY(y3));
  path_open_ = true;
  return MakeRealPoint(FromPointsX(start.X), FromPointsY(start.Y));
}

void TPDFPage::PiePt(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
  TRealPoint start;
  ArcByPointsPt(start, x1, y1, x2, y2, x3, y3, x4, y4);
  const double cx = x1 + (x2 - x1) / 2, cy = y1 + (y2 - y1) / 2;
  // The first subpath runs along the arc to the centre, and filling closes it implicitly back to
  // the start. The second radius is a subpath of its own, so that stroking shows it too.
  LineToPt(cx, cy);
  MoveToPt(start.X, start.Y);
  LineToPt(cx, cy);
}

void TPDFPage::Pie(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
  PiePt(ToPointsX(x1), ToPointsY(y1), ToPointsX(x2), ToPointsY(y2), ToPointsX(x4), ToPointsY(y4), ToPointsX(x3),
        ToPointsY(y3));
  path_open_ = true;
}

void TPDFPage::RotatedRectPt(double x, double y, double l, double t, double angle) {
  // (c, s) is the direction of l, and (-s, c), a quarter turn counter-clockwise from it, that of
  // t. With angle 90, l = 100 and t = 10 the corners after (x, y) are (x, y+100), (x-10, y+100)
  // and (x-10, y).
  const double a = Radians(angle), c = std::cos(a), s = std::sin(a);
  MoveToPt(x, y);
  LineToPt(x + l * c, y + l * s);
  LineToPt(x + l * c - t * s, y + l * s + t * c);
  LineToPt(x - t * s, y + t * c);
  LineToPt(x, y);
}

void TPDFPage::Concat(double a, double b, double c, double d, double e, double f) {
  EndText();
  Line(Num(a) + " " + Num(b) + " " + Num(c) + " " + Num(d) + " " + Num(e) + " " + Num(f) + " cm");
}

void TPDFPage::Translate(double x, double y) { Concat(1, 0, 0, 1, x, y); }

void TPDFPage::Rotate(double angle) {
  const double a = Radians(angle);
  Concat(std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 0, 0);
}

// Divides by scale_ directly, so unlike a coordinate conversion it does not fix the page size. At
// 144 dpi a width of 4 becomes 2 points.
void TPDFPage::SetLineWidth(double w) {
  EndText();
  Line(Num(w / scale_) + " w");
}

void TPDFPage::SetDash(const std::string& pattern) {
  // dash_ starts as "[] 0", which is PDF's initial solid line, so NoDash on a fresh page writes
  // nothing.
  if (pattern == dash_) return;
  EndText();
  Line(pattern + " d");
  dash_ = pattern;
}

void TPDFPage::NoDash() { SetDash("[] 0"); }

void TPDFPage::SetLineCap(int n) {
  EndText();
  Line(std::to_string(n) + " J");
}

void TPDFPage::SetLineJoin(int n) {
  EndText();
  Line(std::to_string(n) + " j");
}

// Colour operators are allowed inside a text object, so neither colour method ends the text.
void TPDFPage::SetRGBFillColor(double r, double g, double b) { Line(Num(r) + " " + Num(g) + " " + Num(b) + " rg"); }

void TPDFPage::SetRGBStrokeColor(double r, double g, double b) { Line(Num(r) + " " + Num(g) + " " + Num(b) + " RG"); }

void TPDFPage::DrawImagePt(int index, double x, double y, double w, double h, double angle) {
  TPDFImages& images = document_.Images();
  if (index < 0 || index >= images.Count()) throw TPDFException("Out of range");
  TPDFImage* image = images.Items(index);
  if (image->Grayscale) UsesGrayImage = true;
  else UsesColorImage = true;
  // PDF paints an image into the unit square. Each cm applies before the earlier ones, so the
  // square is scaled to w by h, then rotated about its bottom-left corner, then moved to (x, y).
  // The saved state keeps these matrices away from later drawing.
  SaveState();
  Translate(x, y);
  if (std::fabs(angle) > 0.001) Rotate(angle);
  Concat(w, 0, 0, h, 0, 0);
  Line("/" + image->ResourceName + " Do");
  RestoreState();
  // An image drawn repeatedly is listed once, as its resource name may appear only once in the
  // /XObject dictionary.
  for (TPDFImage* p : images_)
    if (p == image) return;
  images_.push_back(image);
}

void TPDFPage::DrawImage(int index, double x, double y, double w, double h, double angle) {
  if (w == 0 || h == 0) return;
  // (x, y) is the top-left corner, while DrawImagePt wants the bottom-left one. At 72 dpi on a
  // page 842 high, y = 100 and h = 50 give 742 - 50 = 692.
  DrawImagePt(index, ToPointsX(x), ToPointsY(y) - h / scale_, w / scale_, h / scale_, angle);
}

// Only records the choice and writes no operator. A different character set alone does not mark
// the font as changed.
void TPDFPage::SetActiveFont(const std::string& name, unsigned style, double size, int charset) {
  if (name != FontName || style != FontStyle || size != FontSize) {
    FontName = name;
    FontStyle = style;
    FontSize = size;
    FontChanged = true;
    FontMode = 0;
  }
  FontCharset = charset == DEFAULT_CHARSET ? SystemDefaultCharset : charset;
}

void TPDFPage::BeginText() {
  if (text_open_) return;
  Line("BT");
  text_open_ = true;
  // BT resets the text matrix to the identity, so the tracked position goes back to the origin
  // with it.
  TextX = 0;
  TextY = 0;
}

void TPDFPage::EndText() {
  if (!text_open_) return;
  Line("ET");
  text_open_ = false;
}

void TPDFPage::SetSizePreset(int n) {
  // Converted y values depend on height_, so a later change of size would misplace what is already
  // written. This check comes before the range check, so even an ignored preset throws once
  // coordinates are in use.
  if (coordinates_used_) throw TPDFException("Page in progress");
  if (n < 1 || n > 19) return;
  size_preset_ = n;
  width_ = kSizePresets[n - 1].width;
  height_ = kSizePresets[n - 1].height;
  SetOrientation(orientation_);
  // A canvas nobody has received yet is rebuilt in the new size; one already handed out stays,
  // since its user may still hold the pointer.
  if (canvas_ && !canvas_handed_out_) {
    canvas_.reset();
    CreateCanvas();
  }
}

void TPDFPage::SetOrientation(int o) {
  if (coordinates_used_) throw TPDFException("Page in progress");
  orientation_ = o;
  // Swaps only when the sides contradict the requested orientation, so repeating a call changes
  // nothing.
  if ((o == 0 && height_ < width_) || (o == 1 && width_ < height_)) std::swap(width_, height_);
}

double TPDFPage::ToPointsX(double x) {
  coordinates_used_ = true;
  return x / scale_;
}

double TPDFPage::ToPointsY(double y) {
  coordinates_used_ = true;
  // At 144 dpi scale_ is 2, so y = 200 on a page 842 high becomes 842 - 100 = 742.
  return height_ - y / scale_;
}

double TPDFPage::FromPointsX(double x) {
  coordinates_used_ = true;
  return x * scale_;
}

double TPDFPage::FromPointsY(double y) {
  coordinates_used_ = true;
  return (height_ - y) * scale_;
}

// Without canvas support the page simply has no canvas, and ClosePage then does nothing. The size
// is in pixels of the reference device: 595 points at 600 dpi give 4958.
void TPDFPage::CreateCanvas() {
  if (canvas_) throw TPDFException("Canvas for this page already created");
  const PageCanvasSupport& support = document_.CanvasSupport();
  if (!support) return;
  const ReferenceDeviceContext& dc = document_.ReferenceDC();
  canvas_handed_out_ = false;
  canvas_ = support.CreateCanvas(MulDiv(width_, dc.LogPixelsX, 72), MulDiv(height_, dc.LogPixelsY, 72), dc);
}

void TPDFPage::DropCanvas() {
  canvas_.reset();
  canvas_handed_out_ = false;
}

// Releases the canvas at once, so a second call has no effect. A recording whose size is below 1
// either way is dropped and the content stays as it is.
void TPDFPage::ClosePage() {
  if (!canvas_) return;
  std::vector<std::uint8_t> recording = canvas_->EndRecording();
  canvas_.reset();
  canvas_handed_out_ = false;
  std::unique_ptr<TMetafilePlayer> player = document_.CanvasSupport().CreatePlayer(*this);
  player->LoadMetafile(std::move(recording));
  int w = 0, h = 0;
  player->GetSize(w, h);
  if (w < 1 || h < 1) return;
  EndText();
  // The player draws through this page's own methods, so the existing lines are set aside and the
  // replay collects in an empty content_. FontChanged makes the replay select its own font rather
  // than rely on one chosen in the lines set aside.
  std::string earlier = std::move(content_);
  content_.clear();
  FontChanged = true;
  try {
    player->Execute();
    EndText();
  } catch (...) {
    // A failed replay leaves the earlier lines in place without the partial output; the recording
    // itself is gone.
    content_ = std::move(earlier);
    throw;
  }
  std::string replayed = std::move(content_);
  std::string& first = MetafileFirst ? replayed : earlier;
  first.append("\r\n").append(MetafileFirst ? earlier : replayed);
  content_ = std::move(first);
}

void TPDFPage::AddFont(TPDFFont* font) {
  for (TPDFFont* f : fonts_)
    if (f == font) return;
  fonts_.push_back(font);
}

void TPDFPage::AddAnnotation(std::unique_ptr<TPDFCustomAnnotation> annotation) {
  annotations_.push_back(std::move(annotation));
}

void TPDFPage::SetWatermark(int index) {
  if (index < -1 || index >= document_.WatermarkPages().Count()) throw TPDFException("Out of range");
  watermark_ = index;
}

void TPDFPage::SetThumbnail(int image_index) {
  if (image_index < -1 || image_index >= document_.Images().Count()) throw TPDFException("Out of range");
  thumbnail_ = image_index;
}

// The size and orientation are set before the canvas is created, so the canvas gets the final
// dimensions. sub_forms_ owns the returned page.
TPDFPage* TPDFPage::AddSubForm() {
  TPDFPage* form = sub_forms_->Add();
  form->SetSizePreset(size_preset_);
  form->SetOrientation(orientation_);
  form->CreateCanvas();
  return form;
}

// Gives every object the page will refer to its number before a dictionary names it. Fonts and
// images may be shared between pages, so the number and Written checks keep them from being
// numbered or saved again.
void TPDFPage::PrepareResources() {
  for (TPDFFont* f : fonts_)
    if (f->ObjectNumber < 1 && f->Referenced) f->ObjectNumber = document_.NewObjectNumber();
  for (TPDFImage* img : images_)
    if (!img->Written) img->Save(document_);
  for (auto& a : annotations_)
    if (a->ObjectNumber < 1) a->ObjectNumber = document_.NewObjectNumber();
  if (thumbnail_ >= 0) {
    TPDFImage* thumb = document_.Images().Items(thumbnail_);
    if (!thumb->Written) thumb->Save(document_);
  }
}

// Expects the caller to have begun the object and written its other dictionary entries.
// Compression comes before encryption because a PDF reader decrypts first and applies the filter
// afterwards.
void TPDFPage::WriteContentStream(int key_number) {
  TPDFDocument& doc = document_;
  if (doc.GetCompression() == TCompressionType::ctFlate) {
    std::string data = CompressString(content_, TCompressionLevel::clDefault);
    doc.WriteLine("/Length " + std::to_string(data.size()));
    doc.WriteLine("/Filter /FlateDecode");
    doc.EndDictionary();
    doc.BeginStreamData();
    doc.EncryptStream(data, key_number);
    doc.WriteLine(data, false);
    doc.WriteLine("");
  } else {
    doc.WriteLine("/Length " + std::to_string(content_.size()));
    doc.EndDictionary();
    doc.BeginStreamData();
    // Encrypted where it stands: the content is dropped once written.
    doc.EncryptStream(content_, key_number);
    doc.WriteLine(content_);
  }
  content_.clear();
  content_.shrink_to_fit();
  doc.EndStreamData();
  doc.EndObject();
}

void TPDFPage::SpoolContent() {
  TContentSpool* spool = document_.Spool();
  if (spool == nullptr || content_.empty()) return;
  std::uint64_t at = 0;
  // A page spools only one piece. On a second call, or when Put fails, the text stays in content_,
  // and WritePage later joins both parts in order.
  if (spooled_size_ > 0 || !spool->Put(content_, at)) return;  // kept in memory instead
  spooled_at_ = at;
  spooled_size_ = content_.size();
  content_.clear();
  content_.shrink_to_fit();
}

void TPDFPage::WritePage() {
  if (spooled_size_ > 0) {
    std::string spooled = document_.Spool()->Get(spooled_at_, spooled_size_);
    content_ = std::move(spooled.append(content_));
    spooled_size_ = 0;
  }
  // Closes all but the outermost level: at depth 3 this writes two Q lines, and the third call is
  // refused.
  for (int n = depth_; n > 0; --n) RestoreState();
  PrepareResources();
  // Forms shown on this page come out first, each closed (its canvas replayed) and written.
  for (int i = 0; i < sub_forms_->Count(); ++i) {
    // Forms may hold forms, which this call writes in turn. It happens before this page begins an
    // object of its own, since PDF objects cannot nest.
    TPDFPage* form = sub_forms_->Items(i);
    form->ClosePage();
    form->WritePage();
  }
  resources_number_ = document_.NewObjectNumber();
  if (!IsFormPage) contents_number_ = document_.NewObjectNumber();
  // RestoreState refuses to go below 1, so depth_ is raised to let it write the Q that matches the
  // constructor's q.
  depth_ = 2;
  RestoreState();
  for (auto& a : annotations_) a->Save(document_);

  TPDFDocument& doc = document_;
  doc.BeginObject(resources_number_);
  doc.WriteLine(std::string(" /ProcSet [/PDF ") + (UsesText ? "/Text " : "") + (UsesGrayImage ? "/ImageB " : "") +
                (UsesColorImage ? "/ImageC " : "") + "]");
  if (!fonts_.empty()) {
    doc.WriteLine("/Font <<");
    for (TPDFFont* f : fonts_)
      if (f->Referenced) doc.WriteLine("/" + f->ResourceName + " " + std::to_string(f->ObjectNumber) + " 0 R");
    doc.WriteLine(">>");
  }
  if (!images_.empty() || watermark_ >= 0 || sub_forms_->Count() > 0) {
    doc.WriteLine(" /XObject <<");
    for (TPDFImage* img : images_)
      doc.WriteLine("/" + img->ResourceName + " " + std::to_string(img->ObjectNumber) + " 0 R");
    // The names here have to match those used with Do in the content. The form numbers exist since
    // each form's construction, so the references hold whether or not the form has been written
    // yet.
    if (watermark_ >= 0)
      doc.WriteLine("/Form" + std::to_string(watermark_) + " " +
                    std::to_string(doc.WatermarkPages().Items(watermark_)->ObjectNumber()) + " 0 R");
    for (int i = 0; i < sub_forms_->Count(); ++i)
      doc.WriteLine("/IF" + std::to_string(i) + " " + std::to_string(sub_forms_->Items(i)->ObjectNumber()) + " 0 R");
    doc.WriteLine(">>");
  }
  doc.EndDictionary();
  doc.EndObject();

  // A form keeps its dictionary and content in a single object, so its stream is keyed with
  // object_number_ and no contents object exists.
  if (IsFormPage) {
    doc.BeginObject(object_number_);
    doc.WriteLine("/Type /XObject");
    doc.WriteLine("/Subtype /Form");
    doc.WriteLine("/Resources " + std::to_string(resources_number_) + " 0 R");
    std::string matrix = "/Matrix [";
    for (std::size_t i = 0; i < form_matrix_.size(); ++i) matrix += (i ? " " : "") + FormatReal(form_matrix_[i]);
    doc.WriteLine(matrix + " ]");
    doc.WriteLine("/BBox [0 0 " + std::to_string(width_) + " " + std::to_string(height_) + "]");
    WriteContentStream(object_number_);
    return;
  }

  // Placed ahead of everything else so that the page paints over the watermark, with its own q and
  // Q to leave the page's graphics state alone.
  if (watermark_ >= 0) content_.insert(0, "q /Form" + std::to_string(watermark_) + " Do   Q\r\n");
  doc.BeginObject(contents_number_);
  WriteContentStream(contents_number_);

  doc.BeginObject(object_number_);
  doc.WriteLine("/Type /Page");
  doc.WriteLine("/Parent " + std::to_string(doc.PageTreeNumber()) + " 0 R");
  doc.WriteLine("/Resources " + std::to_string(resources_number_) + " 0 R");
  doc.WriteLine("/Contents [" + std::to_string(contents_number_) + " 0 R]");
  if (thumbnail_ >= 0) doc.WriteLine("/Thumb " + std::to_string(doc.Images().Items(thumbnail_)->ObjectNumber) + " 0 R");
  doc.WriteLine("/MediaBox [0 0 " + std::to_string(width_) + " " + std::to_string(height_) + "]");
  // The code counts quarter turns, so 3 writes 270; 0 and values outside 1 to 3 write no entry.
  if (rotation_ >= 1 && rotation_ <= 3) doc.WriteLine("/Rotate " + std::to_string(rotation_ * 90));
  if (!annotations_.empty()) {
    doc.WriteLine("/Annots [");
    for (auto& a : annotations_) doc.WriteLine(std::to_string(a->ObjectNumber) + " 0 R");
    doc.WriteLine("]");
  }
  doc.EndDictionary();
  doc.EndObject();
}

TPDFPage* TPDFPages::Add() {
  // Each page has its own allocation, so returned pointers stay valid as the list grows, until
  // Clear or the list's end.
  pages_.push_back(std::make_unique<TPDFPage>(document_));
  pages_.back()->IsFormPage = form_list_;
  return pages_.back().get();
}
int TPDFPages::IndexOf(const TPDFPage* page) const {
  for (std::size_t i = 0; i < pages_.size(); ++i)
    if (pages_[i].get() == page) return static_cast<int>(i);
  return -1;
}

}  // namespace pdf
