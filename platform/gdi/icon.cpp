// Icons: a monochrome AND mask and a colour XOR image, drawn with the blit machinery.
#include "platform/gdi/objects_internal.h"

namespace platform::gdi {
namespace {

// Owns copies of both bitmaps, so an icon does not depend on the bitmaps it was made from. Both
// have the same size, and DrawIconEx relies on that when it takes the source rectangle of both
// blits from the mask.
struct IconObject : GdiObject {
  IconObject() : GdiObject(0x101) {}
  BOOL icon = TRUE;
  DWORD hx = 0, hy = 0;
  Bitmap mask;   // AND mask, monochrome
  Bitmap image;  // XOR image, colour
};

IconObject* icon_of(const void* h) { return static_cast<IconObject*>(ObjectTable::instance().get(h, 0x101)); }

// Nearest-pixel scaling; a zero width or height keeps that side of the source. Going from 16 to 32
// columns, x = 31 reads column 31 * 16 / 32 = 15, so the index stays inside the source. The 64-bit
// product keeps large sizes from overflowing.
Bitmap resized(const Bitmap& b, int cx, int cy) {
  if ((cx == 0 || cx == b.width()) && (cy == 0 || cy == b.height())) return b;
  if (cx == 0) cx = b.width();
  if (cy == 0) cy = b.height();
  Bitmap out(cx, cy, b.format());
  if (b.format() == PixelFormat::k1bit || b.format() == PixelFormat::k4bit || b.format() == PixelFormat::k8bit)
    out.set_palette(b.palette());
  for (int y = 0; y < cy; ++y)
    for (int x = 0; x < cx; ++x)
      out.set_pixel(x, y,
                    b.pixel(static_cast<int>(static_cast<std::int64_t>(x) * b.width() / cx),
                            static_cast<int>(static_cast<std::int64_t>(y) * b.height() / cy)));
  return out;
}

HICON add(std::unique_ptr<IconObject> o) { return reinterpret_cast<HICON>(ObjectTable::instance().add(std::move(o))); }

}  // namespace

// Without a colour bitmap the mask holds two images, one above the other: a 32x64 mask gives a
// 32x32 icon, with rows 0..31 as AND mask and rows 32..63 as XOR image. Pixels are copied, so the
// caller keeps its bitmaps.
HICON CreateIconIndirect(const ICONINFO* info) {
  if (!info) return nullptr;
  const Bitmap* mask = GetBitmapPixels(info->hbmMask);
  if (!mask || mask->empty()) return nullptr;
  auto o = std::make_unique<IconObject>();
  o->icon = info->fIcon;
  o->hx = info->xHotspot;
  o->hy = info->yHotspot;
  const Bitmap* color = info->hbmColor ? GetBitmapPixels(info->hbmColor) : nullptr;
  if (info->hbmColor && !color) return nullptr;
  const int w = mask->width(), h = color ? mask->height() : mask->height() / 2;
  if (h <= 0) return nullptr;
  o->mask = Bitmap(w, h, PixelFormat::k1bit);
  o->image = Bitmap(w, h, PixelFormat::k32bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // A bitmap that is not monochrome counts as set only where the pixel is exactly white.
      const auto bit = [](const Bitmap& b, int px, int py) {
        return b.monochrome() ? b.mono_bit(px, py) : b.pixel(px, py) == kWhitePixel;
      };
      o->mask.set_pixel(x, y, bit(*mask, x, y) ? kWhitePixel : kBlackPixel);
      // Beyond the edge of a smaller colour bitmap the image is 0, which changes nothing when
      // XORed in.
      if (color) o->image.set_pixel(x, y, color->contains(x, y) ? color->pixel(x, y) : 0);
      else o->image.set_pixel(x, y, bit(*mask, x, y + h) ? kWhitePixel : kBlackPixel);
    }
  return add(std::move(o));
}

BOOL DestroyIcon(HICON icon) {
  if (!icon_of(icon)) return FALSE;
  return ObjectTable::instance().remove(icon) ? TRUE : FALSE;
}

// Each call makes two new bitmaps that the caller must delete. The colour bitmap is filled in even
// for an icon made from a double-height mask, and the mask then has single height.
BOOL GetIconInfo(HICON icon, ICONINFO* info) {
  IconObject* o = icon_of(icon);
  if (!o || !info) return FALSE;
  info->fIcon = o->icon;
  info->xHotspot = o->hx;
  info->yHotspot = o->hy;
  info->hbmMask = CreateBitmapFromPixels(o->mask);
  info->hbmColor = CreateBitmapFromPixels(o->image);
  return TRUE;
}

// The AND step clears the target where the mask is black and keeps it where it is white; the XOR
// step then gives 0 ^ image = image, or leaves the target alone where the image is 0. With only
// one of the two flags, that bitmap is copied plainly.
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH flicker_free, UINT flags) {
  IconObject* o = icon_of(icon);
  DeviceContext* d = get_dc(dc);
  if (!o || !d) return FALSE;
  if (cx == 0) cx = o->mask.width();
  if (cy == 0) cy = o->mask.height();
  if ((flags & DI_NORMAL) == 0) flags |= DI_NORMAL;
  if (flicker_free) {
    RECT r{x, y, x + cx, y + cy};
    FillRect(dc, &r, flicker_free);
  }
  // The mask goes through the destination's text and background colours: keep them black and white.
  const COLORREF text = SetTextColor(dc, 0), back = SetBkColor(dc, RGB(255, 255, 255));
  HDC src = CreateCompatibleDC(nullptr);
  HBITMAP mask = CreateBitmapFromPixels(o->mask), image = CreateBitmapFromPixels(o->image);
  HGDIOBJ old = SelectObject(src, mask);
  const int w = o->mask.width(), h = o->mask.height();
  if (flags & DI_MASK) StretchBlt(dc, x, y, cx, cy, src, 0, 0, w, h, (flags & DI_IMAGE) ? SRCAND : SRCCOPY);
  SelectObject(src, image);
  if (flags & DI_IMAGE) StretchBlt(dc, x, y, cx, cy, src, 0, 0, w, h, (flags & DI_MASK) ? SRCINVERT : SRCCOPY);
  // Both bitmaps must be out of the DC before they are deleted.
  SelectObject(src, old);
  DeleteDC(src);
  DeleteObject(mask);
  DeleteObject(image);
  SetTextColor(dc, text);
  SetBkColor(dc, back);
  return TRUE;
}

void* CopyImage(void* image, UINT type, int cx, int cy, UINT flags) {
  void* result = nullptr;
  if (type == IMAGE_ICON) {
    IconObject* o = icon_of(image);
    if (!o) return nullptr;
    auto copy = std::make_unique<IconObject>();
    copy->icon = o->icon;
    copy->hx = o->hx;
    copy->hy = o->hy;
    copy->mask = resized(o->mask, cx, cy);
    copy->image = resized(o->image, cx, cy);
    result = add(std::move(copy));
    // The original goes last, because the copy above reads its pixels.
    if (flags & LR_COPYDELETEORG) DestroyIcon(static_cast<HICON>(image));
  } else if (type == IMAGE_BITMAP) {
    const Bitmap* b = GetBitmapPixels(static_cast<HBITMAP>(image));
    if (!b) return nullptr;
    result = CreateBitmapFromPixels(resized(*b, cx, cy));
    if (flags & LR_COPYDELETEORG) DeleteObject(image);
  }
  return result;
}

HBITMAP LoadBitmap(void* instance, int name) {
  if (instance || name != OBM_CHECK) return nullptr;
  static constexpr const char* kCheck[7] = {"......#", ".....##", "#...###", "##.###.",
                                            "#####..", ".###...", "..#...."};
  // The 7x7 tick sits in the middle of the 13x13 bitmap: (13 - 7) / 2 = 3 white pixels on each
  // side.
  Bitmap b(13, 13, PixelFormat::k1bit, kWhitePixel);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 7; ++x)
      if (kCheck[y][x] == '#') b.set_pixel(3 + x, 3 + y, kBlackPixel);
  return CreateBitmapFromPixels(std::move(b));
}

}  // namespace platform::gdi
