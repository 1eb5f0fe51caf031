/*
 * Implements device contexts, their coordinate and clipping state, and region handles on top of
 * the shared ObjectTable. Handles are resolved on each call, and a bad one yields the function's
 * failure value. Three coordinate spaces matter: callers mostly draw in logical units, state.clip
 * is kept in device units, and the cached clip rectangles are in surface pixels. Changes to the
 * clip or the surface must invalidate that cache before the clip is queried again. SaveDC() and
 * RestoreDC() copy the whole state, so a bitmap can be held by the current state and by several
 * saved ones.
 */
#include <algorithm>
#include <utility>

#include "platform/gdi/objects_internal.h"

namespace platform::gdi {

GdiObject* default_bitmap_object();

// The type test has to precede the cast, since any kind of handle may be passed in. Both window
// and memory contexts are accepted.
DeviceContext* get_dc(HDC dc) {
  GdiObject* o = ObjectTable::instance().get(dc);
  if (!o || (o->type != OBJ_DC && o->type != OBJ_MEMDC)) return nullptr;
  return static_cast<DeviceContext*>(o);
}

namespace {
// Recomputes the bitmap's owner from what d holds now, saved states included, so a bitmap replaced
// in the current state stays owned while a saved state still refers to it. The mark is cleared
// only if it names d, which leaves another context's claim alone.
void update_owner(DeviceContext* d, BitmapObject* b) {
  if (!b) return;
  bool held = d->state.bitmap.get() == b;
  for (const DcState& s : d->saved) held = held || s.bitmap.get() == b;
  if (held) b->selected_in = d;
  else if (b->selected_in == d) b->selected_in = nullptr;
}
std::vector<BitmapObject*> held_bitmaps(DeviceContext* d) {
  std::vector<BitmapObject*> out;
  if (auto* b = d->state.bitmap.as<BitmapObject>()) out.push_back(b);
  for (const DcState& s : d->saved)
    if (auto* b = s.bitmap.as<BitmapObject>()) out.push_back(b);
  return out;
}
// Only memory contexts get a default bitmap; a context bound to a surface draws there and starts
// with none.
void init_state(DcState& s, bool memory) {
  auto& t = ObjectTable::instance();
  s.pen = ObjRef(t.stock(BLACK_PEN));
  s.brush = ObjRef(t.stock(WHITE_BRUSH));
  s.font = ObjRef(t.stock(SYSTEM_FONT));
  if (memory) s.bitmap = ObjRef(default_bitmap_object());
}
}  // namespace

// Clears the back pointers while state and saved still exist, since members are destroyed only
// after this body. A bitmap that outlives the context would otherwise point to a dead one.
DeviceContext::~DeviceContext() {
  auto bitmaps = held_bitmaps(this);
  for (BitmapObject* b : bitmaps)
    if (b->selected_in == this) b->selected_in = nullptr;
}

// A binding takes precedence over a selected bitmap, even when the bound surface is null. The
// result can therefore be null, and callers here treat that as a 0 x 0 area.
Bitmap* DeviceContext::surface() const {
  if (bound_) return bound_surface_;
  if (auto* b = state.bitmap.as<BitmapObject>()) return &b->bitmap;
  return nullptr;
}

// The surface size, origin and visible region all feed the cached clip, so it has to be rebuilt
// after a new binding.
void DeviceContext::bind(const DcSurface& s) {
  bound_ = true;
  bound_surface_ = s.surface;
  bound_origin_ = s.origin;
  bound_visible_ = s.visible;
  clip_dirty_ = true;
}

void DeviceContext::select_bitmap(BitmapObject* b) {
  auto* old = state.bitmap.as<BitmapObject>();
  state.bitmap = ObjRef(b);
  update_owner(this, old);
  update_owner(this, b);
  clip_dirty_ = true;
}

// Gives the drawable area in device units, as a starting point for clip changes when no clip is
// set. With the origin at (100, 50), a fully visible 640 x 480 surface becomes {-100, -50, 540,
// 430}.
Region DeviceContext::device_visible() const {
  const Bitmap* s = surface();
  Region base(RECT{0, 0, s ? s->width() : 0, s ? s->height() : 0});
  if (bound_) base = base & bound_visible_;
  const POINT o = origin();
  base.offset(-o.x, -o.y);
  return base;
}

// Rebuilds the cache on demand as surface area, cut by the bound visible region, cut by the clip.
// The returned reference is to the cache itself, so its contents change with the next rebuild.
const std::vector<RECT>& DeviceContext::clip_rects() {
  if (clip_dirty_) {
    const Bitmap* s = surface();
    Region base(RECT{0, 0, s ? s->width() : 0, s ? s->height() : 0});
    if (bound_) base = base & bound_visible_;
    if (state.clip) {
      Region c = *state.clip;
      const POINT o = origin();
      // state.clip is in device units while base is in surface pixels; the copy is shifted so that
      // the stored clip stays unchanged.
      c.offset(o.x, o.y);
      base = base & c;
    }
    clip_rects_ = base.rects();
    clip_bounds_ = base.bounds();
    clip_dirty_ = false;
  }
  return clip_rects_;
}

const RECT& DeviceContext::clip_bounds() {
  // Called for its side effect: it refreshes clip_bounds_ together with the rectangles.
  clip_rects();
  return clip_bounds_;
}

// The argument is ignored, so the new context does not depend on an existing one and a null handle
// works too.
HDC CreateCompatibleDC(HDC) {
  auto d = std::make_unique<DeviceContext>(true);
  init_state(d->state, true);
  DeviceContext* raw = d.get();
  const auto id = ObjectTable::instance().add(std::move(d));
  update_owner(raw, raw->state.bitmap.as<BitmapObject>());
  return reinterpret_cast<HDC>(id);
}

HDC CreateSurfaceDC(const DcSurface& surface) {
  auto d = std::make_unique<DeviceContext>(false);
  init_state(d->state, false);
  d->bind(surface);
  return reinterpret_cast<HDC>(ObjectTable::instance().add(std::move(d)));
}

BOOL SetDCSurface(HDC dc, const DcSurface& surface) {
  DeviceContext* d = get_dc(dc);
  // Memory contexts are refused because a binding would hide their selected bitmap from surface().
  if (!d || d->is_memory()) return FALSE;
  d->bind(surface);
  return TRUE;
}

BOOL DeleteDC(HDC dc) {
  // Checking the kind first keeps a pen or region handle from being removed through this call.
  if (!get_dc(dc)) return FALSE;
  return ObjectTable::instance().remove(dc) ? TRUE : FALSE;
}

// Returns the new depth, which is also the level that RestoreDC() takes to come back to this
// state; 0 means failure.
int SaveDC(HDC dc) {
  DeviceContext* d = get_dc(dc);
  if (!d) return 0;
  d->saved.push_back(d->state);
  return static_cast<int>(d->saved.size());
}

BOOL RestoreDC(HDC dc, int level) {
  DeviceContext* d = get_dc(dc);
  if (!d) return FALSE;
  const int n = static_cast<int>(d->saved.size());
  // With three saved states, level -1 gives 3 and -3 gives 1, while 0 and -4 both give 0 and are
  // refused.
  const int target = level < 0 ? n + level + 1 : level;  // the saved state to return to (1-based)
  if (target < 1 || target > n) return FALSE;
  auto before = held_bitmaps(d);
  d->state = d->saved[target - 1];
  // The restored state and those saved after it are dropped: going back to level 2 of 3 leaves
  // one.
  d->saved.resize(target - 1);
  for (BitmapObject* b : before) update_owner(d, b);
  update_owner(d, d->state.bitmap.as<BitmapObject>());
  d->clip_changed();
  return TRUE;
}

int GetDeviceCaps(HDC dc, int index) {
  DeviceContext* d = get_dc(dc);
  if (!d) return 0;
  const Bitmap* s = d->surface();
  switch (index) {
    case HORZRES: return s ? s->width() : 0;
    case VERTRES: return s ? s->height() : 0;
    // Only a monochrome surface reports 1. Other format tags, and a context without a surface,
    // report 32, in line with the 32-bit storage.
    case BITSPIXEL: return s && s->monochrome() ? 1 : 32;
    case PLANES: return 1;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    default: return 0;
  }
}

// ---------------------------------------------------------------- coordinates
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old) {
  DeviceContext* d = get_dc(dc);
  if (!d) return FALSE;
  if (old) *old = d->state.viewport_org;
  // Moving the origin leaves an existing clip where it is, because the clip is stored in device
  // units.
  d->state.viewport_org = {x, y};
  return TRUE;
}
BOOL GetViewportOrgEx(HDC dc, POINT* out) {
  DeviceContext* d = get_dc(dc);
  if (!d || !out) return FALSE;
  *out = d->state.viewport_org;
  return TRUE;
}
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* old) {
  DeviceContext* d = get_dc(dc);
  if (!d) return FALSE;
  if (old) *old = d->state.viewport_org;
  d->state.viewport_org.x += dx;
  d->state.viewport_org.y += dy;
  return TRUE;
}
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* old) {
  DeviceContext* d = get_dc(dc);
  if (!d) return FALSE;
  if (old) *old = d->state.window_org;
  d->state.window_org = {x, y};
  return TRUE;
}
BOOL GetWindowOrgEx(HDC dc, POINT* out) {
  DeviceContext* d = get_dc(dc);
  if (!d || !out) return FALSE;
  *out = d->state.window_org;
  return TRUE;
}
// Converts in place; a null array is accepted when the count is zero or less.
BOOL LPtoDP(HDC dc, POINT* points, int count) {
  DeviceContext* d = get_dc(dc);
  if (!d || (!points && count > 0)) return FALSE;
  for (int i = 0; i < count; ++i) points[i] = d->to_device(points[i].x, points[i].y);
  return TRUE;
}
BOOL DPtoLP(HDC dc, POINT* points, int count) {
  DeviceContext* d = get_dc(dc);
  if (!d || (!points && count > 0)) return FALSE;
  for (int i = 0; i < count; ++i) {
    // Subtracts the viewport origin and adds the window origin: with window x 10 and viewport x
    // 100, device x 105 becomes logical 15. The surface origin plays no part.
    points[i].x += d->state.window_org.x - d->state.viewport_org.x;
    points[i].y += d->state.window_org.y - d->state.viewport_org.y;
  }
  return TRUE;
}
BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* old) {
  DeviceContext* d = get_dc(dc);
  if (!d) return FALSE;
  if (old) *old = d->state.brush_org;
  d->state.brush_org = {x, y};
  return TRUE;
}

// ---------------------------------------------------------------- colours and modes
#define THC_DC_SETTER(NAME, TYPE, FIELD, BAD) \
  TYPE NAME(HDC dc, TYPE v) {                 \
    DeviceContext* d = get_dc(dc);            \
    if (!d) return BAD;                       \
    TYPE old = d->state.FIELD;                \
    d->state.FIELD = v;                       \
    return old;                               \
  }
// BAD is the value returned for an invalid handle, so it should be one that callers can tell from
// a real setting.
#define THC_DC_GETTER(NAME, TYPE, FIELD, BAD) \
  TYPE NAME(HDC dc) {                         \
    DeviceContext* d = get_dc(dc);            \
    return d ? d->state.FIELD : BAD;          \
  }
// The generated setters store any value unchecked and return the previous one. Modes with a
// limited range have handwritten setters below.
THC_DC_SETTER(SetTextColor, COLORREF, text_color, CLR_INVALID)
THC_DC_GETTER(GetTextColor, COLORREF, text_color, CLR_INVALID)
THC_DC_SETTER(SetBkColor, COLORREF, bk_color, CLR_INVALID)
THC_DC_GETTER(GetBkColor, COLORREF, bk_color, CLR_INVALID)
THC_DC_GETTER(GetBkMode, int, bk_mode, 0)
THC_DC_GETTER(GetROP2, int, rop2, 0)
THC_DC_GETTER(GetStretchBltMode, int, stretch_mode, 0)
THC_DC_GETTER(GetTextAlign, UINT, text_align, 0xFFFFFFFFu)
THC_DC_SETTER(SetDCBrushColor, COLORREF, dc_brush_color, CLR_INVALID)
THC_DC_SETTER(SetDCPenColor, COLORREF, dc_pen_color, CLR_INVALID)
#undef THC_DC_SETTER
#undef THC_DC_GETTER

int SetBkMode(HDC dc, int mode) {
  DeviceContext* d = get_dc(dc);
  // An unknown mode changes nothing and returns 0, which is not a valid mode and so cannot be
  // mistaken for the previous one.
  if (!d || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  return std::exchange(d->state.bk_mode, mode);
}
int SetROP2(HDC dc, int mode) {
  DeviceContext* d = get_dc(dc);
  if (!d || mode < R2_BLACK || mode > R2_WHITE) return 0;
  return std::exchange(d->state.rop2, mode);
}
int SetStretchBltMode(HDC dc, int mode) {
  DeviceContext* d = get_dc(dc);
  if (!d || mode < BLACKONWHITE || mode > HALFTONE) return 0;
  return std::exchange(d->state.stretch_mode, mode);
}
int SetPolyFillMode(HDC dc, int mode) {
  DeviceContext* d = get_dc(dc);
  if (!d || (mode != ALTERNATE && mode != WINDING)) return 0;
  return std::exchange(d->state.poly_fill_mode, mode);
}
UINT SetTextAlign(HDC dc, UINT align) {
  DeviceContext* d = get_dc(dc);
  // Zero is a valid alignment, so failure needs a different value here.
  if (!d) return 0xFFFFFFFFu;
  return std::exchange(d->state.text_align, align);
}

// ---------------------------------------------------------------- clipping
namespace {
// Corners are sorted before conversion, so a rectangle given right to left still covers the same
// area.
RECT device_rect(DeviceContext* d, int left, int top, int right, int bottom) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  const POINT a = d->to_device(left, top), b = d->to_device(right, bottom);
  return {a.x, a.y, b.x, b.y};
}
// Describes the effective clip, surface limits included, not just state.clip. A clip lying wholly
// outside the surface therefore gives NULLREGION.
int clip_kind(DeviceContext* d) {
  const auto& rects = d->clip_rects();
  return rects.empty() ? NULLREGION : rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
}  // namespace

int SelectClipRgn(HDC dc, HRGN region) { return ExtSelectClipRgn(dc, region, RGN_COPY); }

// The region is taken in device units, without the logical conversion that IntersectClipRect()
// applies. Its contents are copied, so later changes to the handle do not affect the clip.
int ExtSelectClipRgn(HDC dc, HRGN region, int mode) {
  DeviceContext* d = get_dc(dc);
  if (!d) return ERROR;
  const Region* r = GetRegion(region);
  if (!r) {
    // Only a null handle with RGN_COPY removes the clip; a stale or wrong handle is an error and
    // leaves the clip alone.
    if (mode != RGN_COPY || region) return ERROR;
    d->state.clip.reset();
  } else if (mode == RGN_COPY) {
    d->state.clip = *r;
  } else {
    if (mode < RGN_AND || mode > RGN_DIFF) return ERROR;
    // Without a clip the whole drawable area stands in for it, so RGN_DIFF cuts a hole out of
    // everything visible.
    const Region current = d->state.clip ? *d->state.clip : d->device_visible();
    d->state.clip = Region::combine(current, *r, mode);
  }
  d->clip_changed();
  return clip_kind(d);
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
  DeviceContext* d = get_dc(dc);
  if (!d) return ERROR;
  const Region current = d->state.clip ? *d->state.clip : d->device_visible();
  // The rectangle is converted to device units now, so later origin changes do not move it.
  d->state.clip = current & Region(device_rect(d, left, top, right, bottom));
  d->clip_changed();
  return clip_kind(d);
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
  DeviceContext* d = get_dc(dc);
  if (!d) return ERROR;
  const Region current = d->state.clip ? *d->state.clip : d->device_visible();
  d->state.clip = current - Region(device_rect(d, left, top, right, bottom));
  d->clip_changed();
  return clip_kind(d);
}

int OffsetClipRgn(HDC dc, int dx, int dy) {
  DeviceContext* d = get_dc(dc);
  if (!d) return ERROR;
  // With no clip set there is nothing to move, but the resulting kind is still returned.
  if (d->state.clip) d->state.clip->offset(dx, dy);
  d->clip_changed();
  return clip_kind(d);
}

int GetClipBox(HDC dc, RECT* out) {
  DeviceContext* d = get_dc(dc);
  if (!d || !out) return ERROR;
  const int kind = clip_kind(d);
  if (kind == NULLREGION) {
    *out = RECT{};
    return kind;
  }
  RECT b = d->clip_bounds();
  // The surface position of logical (0, 0) is the total shift to undo: if it is (10, 20), bounds
  // of {10, 20, 110, 70} become {0, 0, 100, 50}.
  const POINT s = d->to_surface(0, 0);
  OffsetRect(&b, -s.x, -s.y);
  *out = b;
  return kind;
}

// Returns 1 after copying the clip, 0 when none is set, which leaves the region in out untouched,
// and -1 for a bad handle.
int GetClipRgn(HDC dc, HRGN out) {
  DeviceContext* d = get_dc(dc);
  auto* r = static_cast<RegionObject*>(ObjectTable::instance().get(out, OBJ_REGION));
  if (!d || !r) return -1;
  if (!d->state.clip) return 0;
  r->region = *d->state.clip;
  return 1;
}

BOOL RectVisible(HDC dc, const RECT* rect) {
  DeviceContext* d = get_dc(dc);
  if (!d || !rect) return FALSE;
  RECT r = *rect;
  if (r.right < r.left) std::swap(r.left, r.right);
  if (r.bottom < r.top) std::swap(r.top, r.bottom);
  const RECT s = d->to_surface(r);
  // Testing each rectangle, not just the bounds, avoids a false hit in the gaps of an irregular
  // clip.
  for (const RECT& c : d->clip_rects()) {
    RECT i;
    if (IntersectRect(&i, &c, &s)) return TRUE;
  }
  return FALSE;
}

BOOL PtVisible(HDC dc, int x, int y) {
  DeviceContext* d = get_dc(dc);
  if (!d) return FALSE;
  const POINT p = d->to_surface(x, y);
  for (const RECT& c : d->clip_rects())
    if (PtInRect(&c, p)) return TRUE;
  return FALSE;
}

// ---------------------------------------------------------------- regions
namespace {
// The table lookup is given the expected type, which is what makes the cast valid.
RegionObject* region_object(HRGN h) { return static_cast<RegionObject*>(ObjectTable::instance().get(h, OBJ_REGION)); }
}  // namespace

// The pointer refers to the region inside the table's object, so it must not be kept beyond the
// life of the handle.
const Region* GetRegion(HRGN region) {
  RegionObject* r = region_object(region);
  return r ? &r->region : nullptr;
}

// The object moves into the table, and the caller is left with only a handle to it.
HRGN CreateRegionFrom(Region region) {
  auto r = std::make_unique<RegionObject>();
  r->region = std::move(region);
  return reinterpret_cast<HRGN>(ObjectTable::instance().add(std::move(r)));
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  return CreateRegionFrom(Region(RECT{left, top, right, bottom}));
}

HRGN CreateRectRgnIndirect(const RECT* r) { return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : nullptr; }

// The last two arguments limit the rows produced; both callers here pass the full height.
std::vector<RECT> rounded_rect_spans(int left, int top, int right, int bottom, int ew, int eh, int y_from, int y_to);

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  // An ellipse is a rounded rectangle whose corner ellipse fills the box: a 40 x 20 box passes 40
  // and 20 as corner sizes.
  return CreateRegionFrom(
      Region::from_rects(rounded_rect_spans(left, top, right, bottom, right - left, bottom - top, top, bottom)));
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ew, int eh) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  return CreateRegionFrom(Region::from_rects(rounded_rect_spans(left, top, right, bottom, ew, eh, top, bottom)));
}

HRGN ExtCreateRegion(const XFORM* xform, DWORD size, const RGNDATA* data) {
  if (!data || data->rdh.dwSize != 32 || data->rdh.iType != RDH_RECTANGLES) return nullptr;
  // The 64-bit count keeps 16 * count from wrapping: 0x10000000 rectangles would come to 0 bytes
  // in 32 bits.
  const std::uint64_t count = data->rdh.nCount;
  if (count > data->Buffer.size() || size < 32 + 16 * count) return nullptr;
  int dx = 0, dy = 0;
  if (xform) {
    // Only translation is supported; scaling, rotation or shear is refused. The offsets below are
    // truncated toward zero, so 1.9 moves by 1.
    if (xform->eM11 != 1 || xform->eM12 != 0 || xform->eM21 != 0 || xform->eM22 != 1) return nullptr;
    dx = static_cast<int>(xform->eDx);
    dy = static_cast<int>(xform->eDy);
  }
  std::vector<RECT> rects(data->Buffer.begin(), data->Buffer.begin() + static_cast<std::ptrdiff_t>(count));
  for (RECT& r : rects) OffsetRect(&r, dx, dy);
  return CreateRegionFrom(Region::from_rects(rects));
}

// Callers can pass a null out to learn the size first: 3 rectangles need 32 + 16 * 3 = 80 bytes. A
// smaller stated size returns 0 and leaves out unwritten.
DWORD GetRegionData(HRGN region, DWORD size, RGNDATA* out) {
  const Region* r = GetRegion(region);
  if (!r) return 0;
  const DWORD needed = static_cast<DWORD>(32 + 16 * r->rects().size());
  if (!out) return needed;
  if (size < needed) return 0;
  out->rdh = RGNDATAHEADER{32, RDH_RECTANGLES, static_cast<DWORD>(r->rects().size()),
                           static_cast<DWORD>(16 * r->rects().size()), r->bounds()};
  out->Buffer = r->rects();
  return needed;
}

int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
  RegionObject* d = region_object(dest);
  const Region* ra = GetRegion(a);
  if (!d || !ra) return ERROR;
  // RGN_COPY ignores b, so it may be null. In the other modes the result is computed before it is
  // stored, so dest may also be one of the sources.
  if (mode == RGN_COPY) {
    d->region = *ra;
  } else {
    const Region* rb = GetRegion(b);
    if (!rb || mode < RGN_AND || mode > RGN_DIFF) return ERROR;
    d->region = Region::combine(*ra, *rb, mode);
  }
  return d->region.kind();
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
  RegionObject* r = region_object(region);
  if (!r) return FALSE;
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  // The region is replaced inside its object, so the handle stays the same.
  r->region = Region(RECT{left, top, right, bottom});
  return TRUE;
}

int OffsetRgn(HRGN region, int dx, int dy) {
  RegionObject* r = region_object(region);
  if (!r) return ERROR;
  r->region.offset(dx, dy);
  return r->region.kind();
}

int GetRgnBox(HRGN region, RECT* out) {
  const Region* r = GetRegion(region);
  if (!r || !out) return ERROR;
  *out = r->bounds();
  return r->kind();
}

BOOL PtInRegion(HRGN region, int x, int y) {
  const Region* r = GetRegion(region);
  return r && r->contains(x, y) ? TRUE : FALSE;
}

BOOL RectInRegion(HRGN region, const RECT* rect) {
  const Region* r = GetRegion(region);
  if (!r || !rect) return FALSE;
  // A sorted copy is tested, which accepts swapped corners without changing the caller's
  // rectangle.
  RECT q = *rect;
  if (q.right < q.left) std::swap(q.left, q.right);
  if (q.bottom < q.top) std::swap(q.top, q.bottom);
  return r->intersects(q) ? TRUE : FALSE;
}

BOOL EqualRgn(HRGN a, HRGN b) {
  const Region* ra = GetRegion(a);
  const Region* rb = GetRegion(b);
  // Two invalid handles do not count as equal.
  return ra && rb && *ra == *rb ? TRUE : FALSE;
}

}  // namespace platform::gdi
