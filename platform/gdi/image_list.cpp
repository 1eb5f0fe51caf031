// Image lists: equal-sized images in one strip with a mask strip (white = transparent).
#include <algorithm>
#include <utility>

#include "platform/gdi/objects_internal.h"

namespace platform::gdi {
namespace {
// The cast relies on the table storing nothing but image lists under code 0x100.
ImageListObject* list_of(HIMAGELIST h) { return static_cast<ImageListObject*>(ObjectTable::instance().get(h, 0x100)); }
}  // namespace

// The strips start with no columns and grow in append. The mask strip exists even without
// ILC_MASK, so adding and removing can treat both strips alike. The last two arguments are
// ignored.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int) {
  if (cx <= 0 || cy <= 0 || !bitmap_size_allowed(cx, cy)) return nullptr;
  auto l = std::make_unique<ImageListObject>();
  l->cx = cx;
  l->cy = cy;
  l->flags = flags;
  l->images = Bitmap(0, cy);
  l->mask = Bitmap(0, cy, PixelFormat::k1bit);
  return reinterpret_cast<HIMAGELIST>(ObjectTable::instance().add(std::move(l)));
}

BOOL ImageList_Destroy(HIMAGELIST list) {
  if (!list_of(list)) return FALSE;
  return ObjectTable::instance().remove(list) ? TRUE : FALSE;
}

namespace {
// Appends the images of a strip; `transparent(x, y)` tells the mask.
template <typename MaskFn>
int append(ImageListObject* l, const Bitmap& image, MaskFn transparent) {
  // Only whole images count: with cx = 16 a strip 40 pixels wide adds two images and its last 8
  // columns are dropped. A strip narrower than one image adds nothing and answers -1.
  const int n = image.width() / l->cx;
  if (n <= 0) return -1;
  const int first = l->count;
  // The new width is worked out in 64 bits and checked before either strip is touched, so a
  // refused size leaves the list as it was.
  const std::int64_t new_width = static_cast<std::int64_t>(l->cx) * (l->count + n);
  if (!bitmap_size_allowed(new_width, l->cy)) return -1;
  l->images.resize(static_cast<int>(new_width), l->cy);
  l->mask.resize(static_cast<int>(new_width), l->cy, kWhitePixel);
  for (int y = 0; y < l->cy; ++y)
    for (int x = 0; x < n * l->cx; ++x) {
      const int dx = first * l->cx + x;
      // A strip lower than the list is filled up with 0 pixels, transparent if the list has a
      // mask; rows beyond l->cy are cut off.
      const bool inside = y < image.height();
      l->images.set_pixel(dx, y, inside ? image.pixel(x, y) : 0);
      // Without ILC_MASK the mask is written black, so these images stay opaque even if the list
      // gains the flag later.
      const bool clear = !(l->flags & ILC_MASK) ? false : (!inside || transparent(x, y));
      l->mask.set_pixel(dx, y, clear ? kWhitePixel : kBlackPixel);
    }
  l->count += n;
  return first;
}
}  // namespace

// Pixels that the mask bitmap does not cover are opaque, as are all of them when no mask is given.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
  ImageListObject* l = list_of(list);
  const Bitmap* img = GetBitmapPixels(image);
  if (!l || !img) return -1;
  const Bitmap* m = mask ? GetBitmapPixels(mask) : nullptr;
  return append(l, *img, [&](int x, int y) {
    if (!m || !m->contains(x, y)) return false;
    return m->monochrome() ? m->mono_bit(x, y) : m->pixel(x, y) == kWhitePixel;
  });
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF key) {
  ImageListObject* l = list_of(list);
  const Bitmap* img = GetBitmapPixels(image);
  if (!l || !img) return -1;
  const Pixel k = pixel_from_colorref(resolve_color(key));
  const UINT saved = l->flags;
  // append asks for this flag before it calls the lambda, so it has to be set first; otherwise the
  // key colour would be stored as opaque. The list keeps the flag afterwards.
  l->flags |= ILC_MASK;
  const int r = append(l, *img, [&](int x, int y) { return img->pixel(x, y) == k; });
  l->flags = saved | ILC_MASK;
  return r;
}

// Closes the gap by moving the later images left, row by row, in both strips. With four images of
// width 16, removing index 1 moves columns 32..63 to 16..47, and the strips are then cut to 48
// columns. Index -1 empties the list.
BOOL ImageList_Remove(HIMAGELIST list, int index) {
  ImageListObject* l = list_of(list);
  if (!l || index < -1 || index >= l->count) return FALSE;
  if (index == -1) {
    l->count = 0;
    l->images.resize(0, l->cy);
    l->mask.resize(0, l->cy);
    return TRUE;
  }
  const int w = l->cx;
  for (int y = 0; y < l->cy; ++y) {
    Pixel* a = l->images.scan_line(y);
    Pixel* m = l->mask.scan_line(y);
    // The target lies before the source, so a forward copy may overlap itself.
    std::copy(a + (index + 1) * w, a + l->count * w, a + index * w);
    std::copy(m + (index + 1) * w, m + l->count * w, m + index * w);
  }
  --l->count;
  l->images.resize(l->count * w, l->cy);
  l->mask.resize(l->count * w, l->cy);
  return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST list) {
  ImageListObject* l = list_of(list);
  return l ? l->count : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
  ImageListObject* l = list_of(list);
  if (!l || !cx || !cy) return FALSE;
  *cx = l->cx;
  *cy = l->cy;
  return TRUE;
}

// Answers the previous colour. CLR_NONE means no background, and masked pixels are then left out
// when drawing.
COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF c) {
  ImageListObject* l = list_of(list);
  if (!l) return CLR_NONE;
  return std::exchange(l->bk, c);
}

COLORREF ImageList_GetBkColor(HIMAGELIST list) {
  ImageListObject* l = list_of(list);
  return l ? l->bk : CLR_NONE;
}

namespace {
// Writes image pixels at surface point (x, y) where `pick` answers a colour.
template <typename Pick>
void put(DeviceContext& d, int x, int y, int w, int h, Pick pick) {
  Bitmap* s = d.surface();
  if (!s) return;
  // Both the box and the clip rectangles are in surface coordinates, with right and bottom
  // exclusive; `pick` gets coordinates relative to the box.
  const RECT box{x, y, x + w, y + h};
  for (const RECT& c : d.clip_rects()) {
    RECT r;
    if (!IntersectRect(&r, &c, &box)) continue;
    for (int yy = r.top; yy < r.bottom; ++yy)
      for (int xx = r.left; xx < r.right; ++xx) {
        Pixel p;
        // p has no value until `pick` sets it, so `pick` must do so before it returns true. False
        // leaves the surface pixel alone.
        if (pick(xx - x, yy - y, p)) s->set_pixel(xx, yy, s->monochrome() ? to_mono(p) : p);
      }
  }
}
}  // namespace

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style) {
  ImageListObject* l = list_of(list);
  DeviceContext* d = get_dc(dc);
  if (!l || !d || index < 0 || index >= l->count) return FALSE;
  const POINT p = d->to_surface(x, y);
  const int ox = index * l->cx;
  const bool masked = (l->flags & ILC_MASK) != 0;
  const bool transparent = masked && ((style & ILD_TRANSPARENT) || l->bk == CLR_NONE);
  // The 0 for CLR_NONE is never drawn: a masked list without a background colour is always drawn
  // transparent, and an unmasked one has no clear pixels.
  const Pixel bk = l->bk == CLR_NONE ? 0 : pixel_from_colorref(resolve_color(l->bk));
  if (style & ILD_MASK) {
    put(*d, p.x, p.y, l->cx, l->cy, [&](int u, int v, Pixel& out) {
      out = l->mask.pixel(ox + u, v);
      return true;
    });
    return TRUE;
  }
  put(*d, p.x, p.y, l->cx, l->cy, [&](int u, int v, Pixel& out) {
    const bool clear = masked && l->mask.pixel(ox + u, v) == kWhitePixel;
    if (clear) {
      if (transparent) return false;
      out = bk;
      return true;
    }
    out = l->images.pixel(ox + u, v);
    return true;
  });
  return TRUE;
}

// Draws an embossed shape: opaque pixels in the shadow colour, and the same shape one pixel right
// and down in the highlight colour wherever the shadow does not cover it. An opaque pixel at (3,
// 3) gives shadow there and highlight at (4, 4) if that one is clear.
BOOL ImageList_DrawDisabled(HIMAGELIST list, int index, HDC dc, int x, int y) {
  ImageListObject* l = list_of(list);
  DeviceContext* d = get_dc(dc);
  if (!l || !d || index < 0 || index >= l->count) return FALSE;
  const POINT p = d->to_surface(x, y);
  const int ox = index * l->cx;
  const bool masked = (l->flags & ILC_MASK) != 0;
  const auto opaque = [&](int u, int v) {
    // The range test matters because u - 1 can be -1 and u can reach l->cx; without it the lookup
    // would read the neighbouring image in the strip.
    return u >= 0 && v >= 0 && u < l->cx && v < l->cy && !(masked && l->mask.pixel(ox + u, v) == kWhitePixel);
  };
  const Pixel hi = pixel_from_colorref(GetSysColor(COLOR_BTNHIGHLIGHT));
  const Pixel sh = pixel_from_colorref(GetSysColor(COLOR_BTNSHADOW));
  // One extra column and row make room for the highlight: pixel (15, 15) of a 16x16 image throws
  // its highlight to (16, 16).
  put(*d, p.x, p.y, l->cx + 1, l->cy + 1, [&](int u, int v, Pixel& out) {
    if (opaque(u, v)) {
      out = sh;
      return true;
    }
    if (opaque(u - 1, v - 1)) {
      out = hi;
      return true;
    }
    return false;
  });
  return TRUE;
}

// The bottom left pixel gives the transparent colour. A list of one image is built for this call
// and destroyed again. A missing or empty bitmap answers a zero size.
SIZE DrawKeyedBitmap(HDC dc, int x, int y, HBITMAP bitmap, bool enabled) {
  const Bitmap* b = bitmap ? GetBitmapPixels(bitmap) : nullptr;
  if (!b || b->empty()) return {0, 0};
  const SIZE size{b->width(), b->height()};
  HIMAGELIST list = ImageList_Create(size.cx, size.cy, ILC_COLOR24 | ILC_MASK, 1, 1);
  if (ImageList_AddMasked(list, bitmap, colorref_from_pixel(b->pixel(0, size.cy - 1))) >= 0) {
    if (enabled) ImageList_Draw(list, 0, dc, x, y, ILD_TRANSPARENT);
    else ImageList_DrawDisabled(list, 0, dc, x, y);
  }
  ImageList_Destroy(list);
  return size;
}

}  // namespace platform::gdi
