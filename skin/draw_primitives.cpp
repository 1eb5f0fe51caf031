/*
 * Draws skin pictures, most of which hold several equal frames in a row or a column. The frame and
 * nine-grid routines and the three-part strips pick a frame with FrameRect, compose it off screen
 * in a Scratch and copy the result to the target in one step through put, either opaque or leaving
 * out the key colour. TileBitmapPart and DrawTransparentBitmap draw straight from the source
 * picture, and BitmapToRegion turns the pixels outside a colour range into a region. Frame indexes
 * start at 1, and right and bottom edges are exclusive.
 */
#include "skin/draw_primitives.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "skin/image_util.h"

namespace skin {

namespace {

using gdi::LONG;
using gdi::RECT;

// A picture made for one drawing, selected into its own memory device context until it is freed.
class Scratch {
public:
  // Sizes below 1 are raised to 1, so there is a real bitmap to select.
  Scratch(int w, int h) : image_(gdi::Bitmap(std::max(w, 1), std::max(h, 1), gdi::PixelFormat::k24bit)) {
    select_ = std::make_unique<SelectedBitmap>(image_.Handle());
  }
  gdi::HDC dc() const { return select_->dc(); }
  const gdi::Bitmap& pixels() const { return *image_.Pixels(); }
  // Ends the selection and hands the picture over.
  SkinImage release() {
    // The bitmap has to leave this device context before its new holder can select it into
    // another. After this call dc() has no selection to read, so nothing more may be drawn through
    // this object.
    select_.reset();
    return std::move(image_);
  }

private:
  SkinImage image_;
  // Declared after image_ and therefore destroyed before it: the bitmap is deselected before it is
  // freed.
  std::unique_ptr<SelectedBitmap> select_;
};

bool no_area(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Margins cut so that opposite borders fit inside the frame together.
RECT fit_margins(RECT m, int fw, int fh) {
  auto fit = [](LONG& a, LONG& b, int size) {
    // The first margin takes what it needs and the second gets the rest. In a frame of 10, margins
    // 7 and 6 become 7 and 3, and 12 and 4 become 10 and 0; negative ones become 0. The sum never
    // exceeds the frame.
    a = std::clamp<LONG>(a, 0, size);
    b = std::clamp<LONG>(b, 0, size - a);
  };
  fit(m.left, m.right, fw);
  fit(m.top, m.bottom, fh);
  return m;
}

// Copies w x h pixels from (sx, sy) of `src` to (x, y) of `dst`, leaving the destination alone where
// the source has the key colour: a mask of the key pixels steers a masked blit.
void keyed_blit(gdi::HDC dst, int x, int y, int w, int h, gdi::HDC src, const gdi::Bitmap& src_pixels, int sx, int sy,
                gdi::COLORREF key) {
  if (w <= 0 || h <= 0) return;
  // The top byte of a COLORREF is no part of the colour and would spoil the comparison with the
  // pixels.
  const gdi::Pixel key_pixel = gdi::pixel_from_colorref(key & 0xFFFFFF);
  gdi::Bitmap mask(w, h, gdi::PixelFormat::k1bit, gdi::kBlackPixel);
  for (int yy = 0; yy < h; ++yy) {
    for (int xx = 0; xx < w; ++xx) {
      const int px = sx + xx, py = sy + yy;
      // Outside the source counts as key: nothing there to copy.
      if (!src_pixels.contains(px, py) || src_pixels.pixel(px, py) == key_pixel)
        mask.set_pixel(xx, yy, gdi::kWhitePixel);
    }
  }
  gdi::HBITMAP mask_handle = gdi::CreateBitmapFromPixels(std::move(mask));
  // White mask bits take the first operation of MAKEROP4, which leaves the destination as it is;
  // black bits take the second and copy the source.
  gdi::MaskBlt(dst, x, y, w, h, src, sx, sy, mask_handle, 0, 0, gdi::MAKEROP4(0x00AA0029, gdi::SRCCOPY));
  gdi::DeleteObject(mask_handle);
}

// Puts a composed picture on the target: keyed or opaque.
void put(gdi::HDC dc, const RECT& target, const Scratch& composed, bool transparent) {
  const int w = target.right - target.left, h = target.bottom - target.top;
  if (transparent) {
    keyed_blit(dc, target.left, target.top, w, h, composed.dc(), composed.pixels(), 0, 0, kKeyColour);
  } else {
    gdi::BitBlt(dc, target.left, target.top, w, h, composed.dc(), 0, 0, gdi::SRCCOPY);
  }
}

void stretch(gdi::HDC dst, const RECT& d, gdi::HDC src, const RECT& s) {
  // Besides skipping empty pieces, this keeps out reversed rectangles, which StretchBlt would draw
  // mirrored.
  if (no_area(d) || no_area(s)) return;
  gdi::StretchBlt(dst, d.left, d.top, d.right - d.left, d.bottom - d.top, src, s.left, s.top, s.right - s.left,
                  s.bottom - s.top, gdi::SRCCOPY);
}

}  // namespace

RECT FrameRect(const SkinImage& bitmap, int count, int index, bool vertical) {
  const int w = bitmap.Width(), h = bitmap.Height();
  count = std::max(count, 1);
  // An index out of range picks the nearest frame. With 3 frames in a width of 100 each is 33
  // wide: index 2 gives 33 to 66, index 7 gives 66 to 99, and the last column belongs to no frame.
  // More frames than pixels give an empty rectangle.
  index = std::clamp(index, 1, count);
  if (vertical) {
    const int fh = h / count;
    return {0, fh * (index - 1), w, fh * index};
  }
  const int fw = w / count;
  return {fw * (index - 1), 0, fw * index, h};
}

void DrawFrameStretched(gdi::HDC dc, const RECT& target, const SkinImage& bitmap, bool transparent, int frame_count,
                        int frame_index) {
  if (no_area(target) || bitmap.Empty()) return;
  const RECT f = FrameRect(bitmap, frame_count, frame_index);
  Scratch temp(target.right - target.left, target.bottom - target.top);
  {
    SelectedBitmap src(bitmap.Handle());
    stretch(temp.dc(), {0, 0, target.right - target.left, target.bottom - target.top}, src.dc(), f);
  }
  put(dc, target, temp, transparent);
}

void DrawFrameCentred(gdi::HDC dc, const RECT& target, const SkinImage& bitmap, bool transparent, int frame_count,
                      int frame_index) {
  if (no_area(target) || bitmap.Empty()) return;
  const RECT f = FrameRect(bitmap, frame_count, frame_index);
  const int fw = f.right - f.left, fh = f.bottom - f.top;
  if (fw <= 0 || fh <= 0) return;
  Scratch temp(fw, fh);
  {
    SelectedBitmap src(bitmap.Handle());
    gdi::BitBlt(temp.dc(), 0, 0, fw, fh, src.dc(), f.left, f.top, gdi::SRCCOPY);
  }
  // The frame keeps its own size. A 15-wide frame in a 20-wide target starts 2 pixels in, leaving
  // 3 on the right; a 25-wide one starts 2 pixels before the target and ends 3 past it, as nothing
  // here cuts it.
  const int x = target.left + (target.right - target.left - fw) / 2;
  const int y = target.top + (target.bottom - target.top - fh) / 2;
  put(dc, {x, y, x + fw, y + fh}, temp, transparent);
}

namespace {

// The nine pieces of one frame, composed into `out` (W x H), in the order in which later pieces
// cover what a tiled centre left past its cell.
void compose_nine_grid(gdi::HDC out, int W, int H, gdi::HDC src, const SkinImage& bitmap, const RECT& margins,
                       bool vertical, bool tile_centre, int frame_count, int frame_index) {
  const RECT f = FrameRect(bitmap, frame_count, frame_index, vertical);
  const int ox = f.left, oy = f.top, fw = f.right - f.left, fh = f.bottom - f.top;
  if (fw <= 0 || fh <= 0) return;
  const RECT m = fit_margins(margins, fw, fh);
  int L = m.left, R = m.right, T = m.top, B = m.bottom;
  // A target too narrow for both side margins drops them, and the centre then takes the frame's
  // full width; the height is treated the same way. With margins of 6 and 6, a target 10 wide has
  // no side pieces.
  if (W < L + R) L = R = 0;
  if (H < T + B) T = B = 0;
  // This mode drops or repeats pixels without blending them, so key-coloured pixels keep their
  // exact colour for the keyed copy in put.
  gdi::SetStretchBltMode(out, gdi::COLORONCOLOR);
  // Corners are copied at their own size; the edges further down stretch along one direction only.
  if (L * T > 0) stretch(out, {0, 0, L, T}, src, {ox, oy, ox + L, oy + T});
  if (L * B > 0) stretch(out, {0, H - B, L, H}, src, {ox, oy + fh - B, ox + L, oy + fh});
  if (R * T > 0) stretch(out, {W - R, 0, W, T}, src, {ox + fw - R, oy, ox + fw, oy + T});
  if (L > 0) stretch(out, {0, T, L, H - B}, src, {ox, oy + T, ox + L, oy + fh - B});
  if (T > 0) stretch(out, {L, 0, W - R, T}, src, {ox + L, oy, ox + fw - R, oy + T});
  const RECT centre_dst{L, T, W - R, H - B}, centre_src{ox + L, oy + T, ox + fw - R, oy + fh - B};
  if (tile_centre) {
    const int w = centre_src.right - centre_src.left, h = centre_src.bottom - centre_src.top;
    // A centre without width or height would give the loops a zero step, and they would never end.
    if (w > 0 && h > 0) {
      // Whole cells are laid, so the last may run over. With a frame 30 wide, margins of 5 and a
      // target 100 wide, 20-pixel cells start at 5, 25, 45, 65 and 85, and the last ends at 105.
      // The right edge drawn below covers 95 to 100, and the scratch picture cuts the rest. Cells
      // start at (L, T), so they cannot reach the pieces already drawn.
      for (int x = centre_dst.left; x < centre_dst.right; x += w) {
        for (int y = centre_dst.top; y < centre_dst.bottom; y += h) {
          gdi::BitBlt(out, x, y, w, h, src, centre_src.left, centre_src.top, gdi::SRCCOPY);
        }
      }
    }
  } else {
    stretch(out, centre_dst, src, centre_src);
  }
  if (R * B > 0) stretch(out, {W - R, H - B, W, H}, src, {ox + fw - R, oy + fh - B, ox + fw, oy + fh});
  if (R > 0) stretch(out, {W - R, T, W, H - B}, src, {ox + fw - R, oy + T, ox + fw, oy + fh - B});
  if (B > 0) stretch(out, {L, H - B, W - R, H}, src, {ox + L, oy + fh - B, ox + fw - R, oy + fh});
}

}  // namespace

SkinImage BuildNineGridBitmap(const RECT& target, const SkinImage& bitmap, const RECT& margins, bool vertical,
                              bool tile_centre, int frame_count, int frame_index) {
  const int W = target.right - target.left, H = target.bottom - target.top;
  // Only the target's size matters, not its position. No area gives an empty image, while an empty
  // source still gives a picture of the full size with nothing composed into it.
  if (W <= 0 || H <= 0) return {};
  Scratch out(W, H);
  if (!bitmap.Empty()) {
    SelectedBitmap src(bitmap.Handle());
    compose_nine_grid(out.dc(), W, H, src.dc(), bitmap, margins, vertical, tile_centre, frame_count, frame_index);
  }
  return out.release();
}

void DrawNineGrid(gdi::HDC dc, const RECT& target, const SkinImage& bitmap, bool vertical, bool tile_centre,
                  bool transparent, int frame_count, int frame_index, const RECT& margins) {
  const int W = target.right - target.left, H = target.bottom - target.top;
  if (W <= 0 || H <= 0 || bitmap.Empty()) return;
  Scratch out(W, H);
  {
    SelectedBitmap src(bitmap.Handle());
    compose_nine_grid(out.dc(), W, H, src.dc(), bitmap, margins, vertical, tile_centre, frame_count, frame_index);
  }
  // Composing first lets the key colour be left out in one pass over the finished picture, and
  // keeps cells that run over off the target.
  put(dc, target, out, transparent);
}

void DrawThreePartStrip(gdi::HDC dc, const RECT& target, const SkinImage& bitmap, bool vertical, bool transparent,
                        int frame_count, int frame_index, const RECT& caps) {
  const int W = target.right - target.left, H = target.bottom - target.top;
  if (W <= 0 || H <= 0 || bitmap.Empty()) return;
  const RECT f = FrameRect(bitmap, frame_count, frame_index, vertical);
  const int ox = f.left, oy = f.top, fw = f.right - f.left, fh = f.bottom - f.top;
  if (fw <= 0 || fh <= 0) return;
  // Only the left and right caps count, even when `vertical` is set: that flag says how the frames
  // are stacked, not which way the strip runs.
  const RECT c = fit_margins({caps.left, 0, caps.right, 0}, fw, fh);
  const int L = c.left, R = c.right, m = fw - L - R;
  Scratch out(W, H);
  {
    SelectedBitmap src(bitmap.Handle());
    gdi::SetStretchBltMode(out.dc(), gdi::COLORONCOLOR);
    if (m <= 0 && W > L + R) {
      // No middle to repeat: the whole frame is stretched instead of looping on a zero step.
      stretch(out.dc(), {0, 0, W, H}, src.dc(), f);
    } else {
      stretch(out.dc(), {0, 0, L, H}, src.dc(), {ox, oy, ox + L, oy + fh});
      for (int x = L;;) {
        // Middle pieces are laid whole until one reaches the right cap, which is drawn last and
        // covers any excess. With W 100, caps of 10 and a middle of 30 they start at 10, 40 and
        // 70, and the cap then covers 90 to 100. If W is no more than both caps, no middle is
        // drawn and the right cap may overlap the left.
        if (x >= W - R) {
          stretch(out.dc(), {W - R, 0, W, H}, src.dc(), {ox + fw - R, oy, ox + fw, oy + fh});
          break;
        }
        stretch(out.dc(), {x, 0, x + m, H}, src.dc(), {ox + L, oy, ox + L + m, oy + fh});
        x += m;
      }
    }
  }
  put(dc, target, out, transparent);
}

void DrawThreePartStretched(gdi::HDC dc, const RECT& target, const SkinImage& bitmap, bool vertical, int frame_count,
                            int frame_index, const RECT& caps) {
  const int W = target.right - target.left, H = target.bottom - target.top;
  if (W <= 0 || H <= 0 || bitmap.Empty()) return;
  const RECT f = FrameRect(bitmap, frame_count, frame_index, vertical);
  const int ox = f.left, oy = f.top, fw = f.right - f.left, fh = f.bottom - f.top;
  if (fw <= 0 || fh <= 0) return;
  const RECT c = fit_margins({caps.left, 0, caps.right, 0}, fw, fh);
  const int L = c.left, R = c.right;
  Scratch out(W, H);
  {
    SelectedBitmap src(bitmap.Handle());
    // The fitted caps together are no wider than the frame, so from this width on they fit at
    // their own width and only the middle stretches. A narrower target gets the whole frame
    // squeezed.
    if (W >= fw) {
      stretch(out.dc(), {0, 0, L, H}, src.dc(), {ox, oy, ox + L, oy + fh});
      stretch(out.dc(), {L, 0, W - R, H}, src.dc(), {ox + L, oy, ox + fw - R, oy + fh});
      stretch(out.dc(), {W - R, 0, W, H}, src.dc(), {ox + fw - R, oy, ox + fw, oy + fh});
    } else {
      stretch(out.dc(), {0, 0, W, H}, src.dc(), f);
    }
  }
  put(dc, target, out, false);
}

void TileBitmapPart(gdi::HDC dc, const RECT& target, const SkinImage& bitmap, const RECT& source) {
  if (no_area(target) || bitmap.Empty()) return;
  RECT s{};
  const RECT whole{0, 0, bitmap.Width(), bitmap.Height()};
  // Cutting the source to the picture leaves at least one pixel each way, so the loops below
  // always advance.
  if (no_area(source) || !gdi::IntersectRect(&s, &source, &whole)) return;
  const int w = s.right - s.left, h = s.bottom - s.top;
  SelectedBitmap src(bitmap.Handle());
  // Tiles start at the target's top left and are drawn whole: 20-pixel tiles on a 50-pixel target
  // reach 60. Only the clipping of `dc` can cut that excess, so a caller that needs an exact edge
  // must set it.
  for (int x = target.left; x < target.right; x += w) {
    for (int y = target.top; y < target.bottom; y += h)
      gdi::BitBlt(dc, x, y, w, h, src.dc(), s.left, s.top, gdi::SRCCOPY);
  }
}

void DrawTransparentBitmap(gdi::HDC dc, const RECT& target, const SkinImage& bitmap, gdi::COLORREF key) {
  if (no_area(target) || bitmap.Empty()) return;
  SelectedBitmap src(bitmap.Handle());
  // Nothing is scaled. A target larger than the picture keeps its own pixels beyond it, since
  // keyed_blit counts points outside the source as key; a smaller one shows only the top left
  // part.
  keyed_blit(dc, target.left, target.top, target.right - target.left, target.bottom - target.top, src.dc(),
             *bitmap.Pixels(), 0, 0, key);
}

gdi::HRGN BitmapToRegion(const SkinImage& bitmap, int dx, int dy, int blue_tolerance, int green_tolerance,
                         int red_tolerance, gdi::COLORREF key) {
  constexpr std::size_t kBatch = 2000;
  const int r_lo = gdi::GetRValue(key), g_lo = gdi::GetGValue(key), b_lo = gdi::GetBValue(key);
  // The tolerance reaches upwards only. A key red of 100 with a tolerance of 10 matches 100 to 110
  // but not 99, and the upper limit stops at 255.
  const int r_hi = std::min(255, r_lo + red_tolerance), g_hi = std::min(255, g_lo + green_tolerance),
            b_hi = std::min(255, b_lo + blue_tolerance);
  gdi::HRGN result = nullptr;
  gdi::RGNDATA data;
  auto reset = [&] {
    data.Buffer.clear();
    data.rdh.nCount = 0;
    // Starts inside out, so that the first run sets all four sides through the min and max below.
    data.rdh.rcBound = {INT_MAX, INT_MAX, 0, 0};
  };
  auto flush = [&] {
    data.rdh.nCount = static_cast<gdi::DWORD>(data.Buffer.size());
    // The size is a 32-byte header plus 16 bytes for each rectangle, so 3 rectangles make 80.
    gdi::HRGN part = gdi::ExtCreateRegion(nullptr, static_cast<gdi::DWORD>(32 + 16 * data.Buffer.size()), &data);
    if (!result) {
      result = part;
    } else {
      // The union is stored in `result`, so the part can be deleted at once. The first part
      // becomes `result` itself and is handed to the caller.
      gdi::CombineRgn(result, result, part, gdi::RGN_OR);
      gdi::DeleteObject(part);
    }
    reset();
  };
  reset();
  data.Buffer.reserve(kBatch);
  if (const gdi::Bitmap* b = bitmap.Pixels()) {
    auto is_key = [&](gdi::Pixel p) {
      // Pixels hold red in bits 16 to 23, while a COLORREF holds it in the lowest byte, so the
      // channels are compared one by one.
      const int r = static_cast<int>((p >> 16) & 0xFF), g = static_cast<int>((p >> 8) & 0xFF),
                bl = static_cast<int>(p & 0xFF);
      return r >= r_lo && r <= r_hi && g >= g_lo && g <= g_hi && bl >= b_lo && bl <= b_hi;
    };
    for (int y = 0; y < b->height(); ++y) {
      const gdi::Pixel* row = b->scan_line(y);
      int x = 0;
      while (x < b->width()) {
        const int x0 = x;
        while (x < b->width() && !is_key(row[x])) ++x;
        // Each run of pixels that are not key becomes a rectangle one row high. In a row 8 wide
        // with key pixels at 0, 1 and 5, the runs are 2 to 5 and 6 to 8; two key pixels side by
        // side give no run between them.
        if (x > x0) {
          data.Buffer.push_back({x0 + dx, y + dy, x + dx, y + 1 + dy});
          RECT& bound = data.rdh.rcBound;
          bound.left = std::min<LONG>(bound.left, x0);
          bound.top = std::min<LONG>(bound.top, y);
          bound.right = std::max<LONG>(bound.right, x);
          bound.bottom = std::max<LONG>(bound.bottom, y + 1);
          if (data.Buffer.size() == kBatch) flush();
        }
        ++x;  // past the key pixel that ended the run
      }
    }
  }
  // Hands over the runs left since the last full batch. It is also called with none left, so a
  // picture made up only of key pixels still goes through ExtCreateRegion, with zero rectangles.
  flush();
  return result;
}

}  // namespace skin
