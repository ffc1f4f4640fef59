// The device-context calls common to every kind of DC: the DC registry, the drawing state
// (objects, modes, colours, mapping, saved states, clipping), and the public drawing calls
// that check their arguments and hand each primitive to the DC's kind.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "plot/platform/gdi_internal.h"
#include "plot/platform/win_metafile.h"

namespace gdi {
namespace {

// Keeps the list of live DC handles and implements the calls that work on them. A call first looks
// its handle up in that list, then reads or changes the DcState held in the DC as st, or passes a
// primitive to a member function of the DC. State changes are also reported through note_state,
// note_select or note_select_clip, with numbers in the order of metafile records. Saved copies of
// st form a stack beside it, and to_dev and to_log convert points from the mapping fields in st. A
// DC must be registered before these calls accept it.
std::vector<HDC>& dcs() {
    static auto* v = new std::vector<HDC>();
    return *v;
}

// Splits a colour into two 16-bit words, low word first, as a metafile record stores it:
// 0x00123456 becomes {0x3456, 0x0012}.
std::vector<int> color_words(COLORREF c) { return {int(c & 0xFFFF), int((c >> 16) & 0xFFFF)}; }

}  // namespace

// Compares addresses without dereferencing the handle, so a null or already deleted handle can be
// tested. The search is linear in the number of live DCs.
bool dc_valid(HDC hdc) {
    return hdc && std::find(dcs().begin(), dcs().end(), hdc) != dcs().end();
}
void dc_register(HDC hdc) { dcs().push_back(hdc); }
// Removes every entry equal to the handle; a handle that is not in the list changes nothing.
void dc_unregister(HDC hdc) { dcs().erase(std::remove(dcs().begin(), dcs().end(), hdc), dcs().end()); }
// Hands out the live vector, not a copy. Creating or deleting a DC while iterating over it
// invalidates the iterators.
const std::vector<HDC>& dc_all() { return dcs(); }

// Fills the pen, brush and font slots with stock objects, so SelectObject has a previous object to
// return on the first selection. The bitmap slot is left as it is.
void dc_init_state(HDC hdc) {
    hdc->st.pen.reset(GetStockObject(BLACK_PEN));
    hdc->st.brush.reset(GetStockObject(WHITE_BRUSH));
    hdc->st.font.reset(GetStockObject(SYSTEM_FONT));
}

Region region_to_dev(const HDC__* dc, const Region& g) {
    if (dc->st.map_mode == MM_TEXT) {
        Region r = g;
        // The same translation as to_dev in MM_TEXT, viewport origin minus window origin. The
        // subtraction is done in 64 bits because two extreme 32-bit origins would overflow.
        auto shift = [](LONG vp, LONG win) {
            return int(std::clamp<int64_t>(int64_t(vp) - win, -(int64_t(1) << 30), int64_t(1) << 30));
        };
        r.offset(shift(dc->st.vp_org.x, dc->st.win_org.x), shift(dc->st.vp_org.y, dc->st.win_org.y));
        return r;
    }
    // With a scale, a single offset is not enough, so each rectangle is mapped by its two corners.
    // A band holds its x edges in pairs: edges 0, 10, 20, 30 give the rectangles 0 to 10 and 20 to
    // 30, both from y0 to y1.
    std::vector<Region> rects;
    for (const Band& b : g.bands) {
        for (size_t i = 0; i + 1 < b.xs.size(); i += 2) {
            POINT a = dc->to_dev(b.xs[i], b.y0), c = dc->to_dev(b.xs[i + 1], b.y1);
            rects.push_back(Region::rect(a.x, a.y, c.x, c.y));
        }
    }
    return Region::union_of(std::move(rects));
}

// Sums the advances of the single bytes, with no kerning. The cast to uint8_t matters because a
// char above 0x7F may be negative and would index before the start of the advance table.
int text_width(FontObj* f, const char* s, int n) {
    int64_t w = 0;
    for (int i = 0; i < n; ++i) w += font_advance(f, uint8_t(s[i]));
    return int(std::min<int64_t>(w, 1 << 30));  // long strings of huge glyphs cannot overflow
}

}  // namespace gdi

using namespace gdi;

HDC__::HDC__(DcKind k) : kind(k) {}
HDC__::~HDC__() = default;

namespace {
// Far-out points are held at +-2^30 so later arithmetic cannot overflow.
LONG held(int64_t v) { return LONG(std::clamp<int64_t>(v, -(int64_t(1) << 30), int64_t(1) << 30)); }
}  // namespace

// Logical to device: subtract the window origin, scale, add the viewport origin. In MM_TEXT, x 10
// with window origin 2 and viewport origin 100 gives 108. With viewport extent 100 over window
// extent 200, x 50 and zero origins give 25.
POINT HDC__::to_dev(int x, int y) const {
    if (st.map_mode == MM_TEXT)
        return POINT{held(int64_t(x) - st.win_org.x + st.vp_org.x), held(int64_t(y) - st.win_org.y + st.vp_org.y)};
    // The clamp comes before the rounding, so the value passed to lround and LONG is already in
    // range.
    double dx = std::clamp((double(x) - st.win_org.x) * sx() + st.vp_org.x, -1073741824.0, 1073741824.0);
    double dy = std::clamp((double(y) - st.win_org.y) * sy() + st.vp_org.y, -1073741824.0, 1073741824.0);
    return POINT{LONG(std::lround(dx)), LONG(std::lround(dy))};
}

// The inverse of to_dev, but rounding makes the round trip inexact. At a scale of 100/200, logical
// 51 becomes device 26 (25.5 rounded away from zero), which comes back as 52.
POINT HDC__::to_log(int x, int y) const {
    if (st.map_mode == MM_TEXT)
        return POINT{held(int64_t(x) - st.vp_org.x + st.win_org.x), held(int64_t(y) - st.vp_org.y + st.win_org.y)};
    double lx = std::clamp((double(x) - st.vp_org.x) / sx() + st.win_org.x, -1073741824.0, 1073741824.0);
    double ly = std::clamp((double(y) - st.vp_org.y) / sy() + st.win_org.y, -1073741824.0, 1073741824.0);
    return POINT{LONG(std::lround(lx)), LONG(std::lround(ly))};
}

// Horizontal scale in device units per logical unit. It is negative when just one of the two
// extents is negative, which mirrors the axis; a zero window extent counts as scale 1 to avoid
// dividing by zero.
double HDC__::sx() const {
    if (st.map_mode == MM_TEXT || st.win_ext.cx == 0) return 1.0;
    return double(st.vp_ext.cx) / double(st.win_ext.cx);
}

double HDC__::sy() const {
    if (st.map_mode == MM_TEXT || st.win_ext.cy == 0) return 1.0;
    return double(st.vp_ext.cy) / double(st.win_ext.cy);
}

// Scales a width by the horizontal factor alone, drops its sign and keeps it between 1 and 4096.
// Width 0 thus becomes 1, and width 3 at a scale of 1/3 is also 1.
int HDC__::dev_width(int w) const {
    int d = int(std::lround(std::min(std::fabs(w * sx()), 4096.0)));
    return d < 1 ? 1 : d;
}

// ---- screen caps shared by the raster DCs
namespace gdi {
// One instance for the whole process, built on first use, so the order in which static objects are
// initialised does not matter.
ScreenCaps& screen_caps() {
    static ScreenCaps c;
    return c;
}
}  // namespace gdi

// A zero or negative argument leaves that value as it was, so a caller can change a single one.
void gdi_set_screen_caps(int width_px, int height_px, int logpixels, int width_mm, int height_mm) {
    ScreenCaps& c = screen_caps();
    if (width_px > 0) c.w = width_px;
    if (height_px > 0) c.h = height_px;
    if (logpixels > 0) c.ppi = logpixels;
    if (width_mm > 0) c.wmm = width_mm;
    if (height_mm > 0) c.hmm = height_mm;
}

BOOL DeleteDC(HDC hdc) {
    if (!dc_valid(hdc)) return FALSE;
    // The handle leaves the list before the object is destroyed, so a lookup made during
    // destruction already treats it as invalid.
    dc_unregister(hdc);
    delete hdc;
    return TRUE;
}

int GetDeviceCaps(HDC hdc, int index) { return dc_valid(hdc) ? hdc->caps(index) : 0; }

// Pushes a copy of the whole state and returns the new depth. That number is the level RestoreDC
// accepts; 0 means failure, since levels start at 1.
int SaveDC(HDC hdc) {
    if (!dc_valid(hdc)) return 0;
    hdc->saved.push_back(hdc->st);
    hdc->note_state(META_SAVEDC, {});
    return int(hdc->saved.size());
}

BOOL RestoreDC(HDC hdc, int level) {
    if (!dc_valid(hdc)) return FALSE;
    int n = int(hdc->saved.size());
    // A negative level counts back from the newest save. With three saves, -1 gives 3 and -3 gives
    // 1, while -4 gives 0 and is refused.
    int target = level < 0 ? n + level + 1 : level;  // the level whose state comes back
    if (level == 0 || target < 1 || target > n) return FALSE;
    hdc->st = hdc->saved[size_t(target - 1)];
    // Drops the restored level together with all levels above it. Restoring level 1 of 3 empties
    // the stack, so the same level cannot be restored twice.
    hdc->saved.resize(size_t(target - 1));
    hdc->note_state(META_RESTOREDC, {level < 0 ? level : level});
    return TRUE;
}

// ---- objects

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
    ObjInfo* i = obj_info(h);
    if (!dc_valid(hdc) || !i || i->delete_pending) return nullptr;
    ObjRef* slot = nullptr;
    switch (i->kind) {
    case Kind::Pen: slot = &hdc->st.pen; break;
    case Kind::Brush: slot = &hdc->st.brush; break;
    case Kind::Font: slot = &hdc->st.font; break;
    case Kind::Bitmap:
        // A bitmap can be selected just into a memory DC; other DCs refuse it and keep their
        // state.
        if (!hdc->is_memory()) return nullptr;
        slot = &hdc->st.bitmap;
        break;
    // A region has no slot and no previous object. SelectClipRgn copies it and does its own
    // recording, so the result is a region type cast to a handle, which must not be selected back
    // or deleted.
    case Kind::Region: return reinterpret_cast<HGDIOBJ>(intptr_t(SelectClipRgn(hdc, static_cast<HRGN>(h))));
    }
    HGDIOBJ old = slot->get();
    slot->reset(h);
    hdc->note_select(h, i->kind);
    return old;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    if (!dc_valid(hdc)) return nullptr;
    switch (type) {
    case OBJ_PEN: return hdc->st.pen.get();
    case OBJ_BRUSH: return hdc->st.brush.get();
    case OBJ_FONT: return hdc->st.font.get();
    case OBJ_BITMAP: return hdc->st.bitmap.get();
    default: return nullptr;
    }
}

// ---- attributes

#define QMW_DC_OR(ret) \
    if (!dc_valid(hdc)) return ret

// Returns the previous mode, with 0 for failure, which is free because the valid codes start at
// R2_BLACK, 1. QMW_DC_OR expands to a bare if that reads a parameter named hdc, so it needs that
// name in scope and must not be followed by an else.
int SetROP2(HDC hdc, int rop2) {
    QMW_DC_OR(0);
    if (rop2 < R2_BLACK || rop2 > R2_WHITE) return 0;
    int old = hdc->st.rop2;
    hdc->st.rop2 = rop2;
    hdc->note_state(META_SETROP2, {rop2, 0});
    return old;
}
int GetROP2(HDC hdc) {
    QMW_DC_OR(0);
    return hdc->st.rop2;
}

int SetBkMode(HDC hdc, int mode) {
    QMW_DC_OR(0);
    if (mode != TRANSPARENT && mode != OPAQUE) return 0;
    int old = hdc->st.bk_mode;
    hdc->st.bk_mode = mode;
    hdc->note_state(META_SETBKMODE, {mode, 0});
    return old;
}
int GetBkMode(HDC hdc) {
    QMW_DC_OR(0);
    return hdc->st.bk_mode;
}

COLORREF SetBkColor(HDC hdc, COLORREF c) {
    QMW_DC_OR(CLR_INVALID);
    COLORREF old = hdc->st.bk;
    // Clearing the top byte keeps a stored colour from ever equalling CLR_INVALID, which callers
    // use to detect failure. It also removes palette flags.
    hdc->st.bk = c & 0xFFFFFF;
    hdc->note_state(META_SETBKCOLOR, color_words(hdc->st.bk));
    return old;
}
COLORREF GetBkColor(HDC hdc) {
    QMW_DC_OR(CLR_INVALID);
    return hdc->st.bk;
}

COLORREF SetTextColor(HDC hdc, COLORREF c) {
    QMW_DC_OR(CLR_INVALID);
    COLORREF old = hdc->st.text;
    hdc->st.text = c & 0xFFFFFF;
    hdc->note_state(META_SETTEXTCOLOR, color_words(hdc->st.text));
    return old;
}
COLORREF GetTextColor(HDC hdc) {
    QMW_DC_OR(CLR_INVALID);
    return hdc->st.text;
}

UINT SetTextAlign(HDC hdc, UINT align) {
    QMW_DC_OR(GDI_ERROR);
    UINT old = hdc->st.text_align;
    hdc->st.text_align = align;
    // The full value is stored in the state, but the record has 16-bit words and takes just the
    // low half.
    hdc->note_state(META_SETTEXTALIGN, {int(align & 0xFFFF), 0});
    return old;
}
UINT GetTextAlign(HDC hdc) {
    QMW_DC_OR(GDI_ERROR);
    return hdc->st.text_align;
}

int SetPolyFillMode(HDC hdc, int mode) {
    QMW_DC_OR(0);
    if (mode != ALTERNATE && mode != WINDING) return 0;
    int old = hdc->st.poly_fill;
    hdc->st.poly_fill = mode;
    hdc->note_state(META_SETPOLYFILLMODE, {mode, 0});
    return old;
}
int GetPolyFillMode(HDC hdc) {
    QMW_DC_OR(0);
    return hdc->st.poly_fill;
}

// ---- mapping

namespace {
// Isotropic mapping: the viewport extent shrinks so both axes scale alike.
void fix_isotropic(HDC hdc) {
    DcState& s = hdc->st;
    if (s.map_mode != MM_ISOTROPIC || s.win_ext.cx == 0 || s.win_ext.cy == 0) return;
    double rx = std::fabs(double(s.vp_ext.cx) / s.win_ext.cx);
    double ry = std::fabs(double(s.vp_ext.cy) / s.win_ext.cy);
    double r = std::min(rx, ry);
    // The viewport signs are kept, so an axis that points upwards still does so afterwards.
    auto sign = [](long v) { return v < 0 ? -1 : 1; };
    // Rebuilds the viewport extent from the smaller of the two ratios. Window 100 by 100 with
    // viewport 200 by -100 gives ratios 2 and 1, so the viewport becomes 100 by -100. The result
    // replaces the requested extent, and later calls start from the shrunken one.
    s.vp_ext.cx = LONG(std::lround(r * std::fabs(double(s.win_ext.cx)))) * sign(s.vp_ext.cx);
    s.vp_ext.cy = LONG(std::lround(r * std::fabs(double(s.win_ext.cy)))) * sign(s.vp_ext.cy);
}
}  // namespace

int SetMapMode(HDC hdc, int mode) {
    QMW_DC_OR(0);
    if (mode != MM_TEXT && mode != MM_ISOTROPIC && mode != MM_ANISOTROPIC) return 0;
    int old = hdc->st.map_mode;
    hdc->st.map_mode = mode;
    // MM_TEXT is one to one, so extents left from a scaled mode are reset to 1. The origins stay
    // in force, since to_dev applies them in this mode too.
    if (mode == MM_TEXT) {
        hdc->st.win_ext = SIZE{1, 1};
        hdc->st.vp_ext = SIZE{1, 1};
    }
    fix_isotropic(hdc);
    hdc->note_state(META_SETMAPMODE, {mode});
    return old;
}
int GetMapMode(HDC hdc) {
    QMW_DC_OR(0);
    return hdc->st.map_mode;
}

BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old) {
    QMW_DC_OR(FALSE);
    if (old) *old = hdc->st.vp_org;
    hdc->st.vp_org = POINT{x, y};
    // Metafile records hold their parameters last to first, so y is written before x. The same
    // holds for the other pairs and for the clip rectangles below.
    hdc->note_state(META_SETVIEWPORTORG, {y, x});
    return TRUE;
}
BOOL GetViewportOrgEx(HDC hdc, POINT* out) {
    QMW_DC_OR(FALSE);
    if (out) *out = hdc->st.vp_org;
    return TRUE;
}
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, POINT* old) {
    QMW_DC_OR(FALSE);
    if (old) *old = hdc->st.vp_org;
    hdc->st.vp_org.x = held(int64_t(hdc->st.vp_org.x) + dx);  // many offsets cannot overflow
    hdc->st.vp_org.y = held(int64_t(hdc->st.vp_org.y) + dy);
    hdc->note_state(META_OFFSETVIEWPORTORG, {dy, dx});
    return TRUE;
}
BOOL SetViewportExtEx(HDC hdc, int cx, int cy, SIZE* old) {
    QMW_DC_OR(FALSE);
    // The old extent is written even when the call then fails. A zero extent is refused because
    // to_log would divide by the resulting zero scale.
    if (old) *old = hdc->st.vp_ext;
    if (cx == 0 || cy == 0) return FALSE;
    hdc->note_state(META_SETVIEWPORTEXT, {cy, cx});  // recorded in every mode, as the window extent
    if (hdc->st.map_mode == MM_TEXT) return TRUE;
    hdc->st.vp_ext = SIZE{cx, cy};
    fix_isotropic(hdc);
    return TRUE;
}
BOOL GetViewportExtEx(HDC hdc, SIZE* out) {
    QMW_DC_OR(FALSE);
    if (out) *out = hdc->st.vp_ext;
    return TRUE;
}
BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old) {
    QMW_DC_OR(FALSE);
    if (old) *old = hdc->st.win_org;
    hdc->st.win_org = POINT{x, y};
    hdc->note_state(META_SETWINDOWORG, {y, x});
    return TRUE;
}
BOOL GetWindowOrgEx(HDC hdc, POINT* out) {
    QMW_DC_OR(FALSE);
    if (out) *out = hdc->st.win_org;
    return TRUE;
}
BOOL SetWindowExtEx(HDC hdc, int cx, int cy, SIZE* old) {
    QMW_DC_OR(FALSE);
    // As with the viewport, the old extent is delivered before the zero check. A zero here would
    // leave the axis without a usable scale.
    if (old) *old = hdc->st.win_ext;
    if (cx == 0 || cy == 0) return FALSE;
    // Recorded even in MM_TEXT: a metafile's player maps it on its own DC's mode.
    hdc->note_state(META_SETWINDOWEXT, {cy, cx});
    if (hdc->st.map_mode == MM_TEXT) return TRUE;
    hdc->st.win_ext = SIZE{cx, cy};
    fix_isotropic(hdc);
    return TRUE;
}
BOOL GetWindowExtEx(HDC hdc, SIZE* out) {
    QMW_DC_OR(FALSE);
    if (out) *out = hdc->st.win_ext;
    return TRUE;
}
BOOL LPtoDP(HDC hdc, POINT* pts, int n) {
    QMW_DC_OR(FALSE);
    // A null array or a count of zero or less converts nothing and still returns TRUE. Points are
    // replaced in place.
    for (int i = 0; pts && i < n; ++i) pts[i] = hdc->to_dev(pts[i].x, pts[i].y);
    return TRUE;
}
BOOL DPtoLP(HDC hdc, POINT* pts, int n) {
    QMW_DC_OR(FALSE);
    for (int i = 0; pts && i < n; ++i) pts[i] = hdc->to_log(pts[i].x, pts[i].y);
    return TRUE;
}

// ---- lines and shapes

BOOL MoveToEx(HDC hdc, int x, int y, POINT* old) {
    QMW_DC_OR(FALSE);
    if (old) *old = hdc->st.cp;
    hdc->st.cp = POINT{x, y};
    hdc->note_state(META_MOVETO, {y, x});
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
    QMW_DC_OR(FALSE);
    // The position moves after the drawing: line_to gets just the end point, so st.cp must still
    // hold the start while it runs.
    hdc->line_to(x, y);
    hdc->st.cp = POINT{x, y};
    return TRUE;
}

BOOL GetCurrentPositionEx(HDC hdc, POINT* out) {
    QMW_DC_OR(FALSE);
    if (out) *out = hdc->st.cp;
    return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* pts, int n) {
    QMW_DC_OR(FALSE);
    if (!pts || n < 2) return FALSE;
    hdc->polyline(pts, n);
    return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* pts, int n) {
    QMW_DC_OR(FALSE);
    if (!pts || n < 2) return FALSE;
    hdc->polygon(pts, n);
    return TRUE;
}

BOOL Rectangle(HDC hdc, int l, int t, int r, int b) {
    QMW_DC_OR(FALSE);
    hdc->rectangle(l, t, r, b);
    return TRUE;
}

BOOL Ellipse(HDC hdc, int l, int t, int r, int b) {
    QMW_DC_OR(FALSE);
    hdc->ellipse(l, t, r, b);
    return TRUE;
}

BOOL Arc(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    QMW_DC_OR(FALSE);
    hdc->arc(l, t, r, b, xs, ys, xe, ye);
    return TRUE;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF c) {
    QMW_DC_OR(CLR_INVALID);
    return hdc->set_pixel(x, y, c & 0xFFFFFF);
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF c) {
    return SetPixel(hdc, x, y, c) != CLR_INVALID;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    QMW_DC_OR(CLR_INVALID);
    return hdc->get_pixel(x, y);
}

int FillRect(HDC hdc, const RECT* rc, HBRUSH brush) {
    QMW_DC_OR(0);
    BrushObj* b = as_brush(brush);
    if (!rc || !b) return 0;
    // FillRect and FrameRect pass false as the last argument, while FillRgn and PaintRgn pass
    // true. Keep that difference when changing any of them.
    hdc->fill_region(Region::rect(rc->left, rc->top, rc->right, rc->bottom), b, false);
    return 1;
}

int FrameRect(HDC hdc, const RECT* rc, HBRUSH brush) {
    QMW_DC_OR(0);
    BrushObj* b = as_brush(brush);
    if (!rc || !b || rc->right <= rc->left || rc->bottom <= rc->top) return 0;
    // The frame is the rectangle minus itself shrunk by 1 on each side, lying wholly inside the
    // edges. A 10 by 10 rectangle loses its inner 8 by 8 and leaves 36 units to fill.
    Region outer = Region::rect(rc->left, rc->top, rc->right, rc->bottom);
    Region inner = Region::rect(rc->left + 1, rc->top + 1, rc->right - 1, rc->bottom - 1);
    hdc->fill_region(Region::combine(outer, inner, RGN_DIFF), b, false);
    return 1;
}

BOOL InvertRect(HDC hdc, const RECT* rc) {
    QMW_DC_OR(FALSE);
    if (!rc) return FALSE;
    hdc->invert_region(Region::rect(rc->left, rc->top, rc->right, rc->bottom));
    return TRUE;
}

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
    QMW_DC_OR(FALSE);
    return hdc->pat_blt(x, y, w, h, rop);
}

BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
    // A null source is allowed, because some raster operations read no source. A source that is
    // given must be a live DC.
    if (!dc_valid(dst) || (src && !dc_valid(src))) return FALSE;
    return dst->bit_blt(x, y, w, h, src, sx, sy, rop);
}

// ---- regions on DCs and clipping

BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush) {
    QMW_DC_OR(FALSE);
    RegionObj* r = as_region(rgn);
    BrushObj* b = as_brush(brush);
    if (!r || !b) return FALSE;
    hdc->fill_region(r->rgn, b, true);
    return TRUE;
}

BOOL PaintRgn(HDC hdc, HRGN rgn) {
    QMW_DC_OR(FALSE);
    RegionObj* r = as_region(rgn);
    if (!r) return FALSE;
    // There is no brush argument to pass on, so the null leaves the choice to fill_region.
    hdc->fill_region(r->rgn, nullptr, true);
    return TRUE;
}

BOOL InvertRgn(HDC hdc, HRGN rgn) {
    QMW_DC_OR(FALSE);
    RegionObj* r = as_region(rgn);
    if (!r) return FALSE;
    hdc->invert_region(r->rgn);
    return TRUE;
}

// Stores a copy of the region with its coordinates unchanged; no mapping is applied, unlike in
// IntersectClipRect. A null region removes the clip, which is different from an empty region,
// where has_clip stays true.
int SelectClipRgn(HDC hdc, HRGN rgn) {
    QMW_DC_OR(ERROR);
    if (!rgn) {
        hdc->st.has_clip = false;
        hdc->st.clip = Region{};
        hdc->note_select_clip(nullptr);
        return SIMPLEREGION;
    }
    RegionObj* r = as_region(rgn);
    if (!r) return ERROR;
    hdc->st.has_clip = true;
    hdc->st.clip = r->rgn;
    hdc->note_select_clip(&r->rgn);
    return r->rgn.type();
}

namespace {
// Stands in for a missing clip with a rectangle of +-2^29, so the two clip calls below can combine
// regions in the same way in both cases.
Region clip_or_all(HDC hdc) {
    if (hdc->st.has_clip) return hdc->st.clip;
    return Region::rect(-(1 << 29), -(1 << 29), 1 << 29, 1 << 29);
}
Region dev_rect(HDC hdc, int l, int t, int r, int b) {
    POINT a = hdc->to_dev(l, t), c = hdc->to_dev(r, b);
    return Region::rect(a.x, a.y, c.x, c.y);
}
}  // namespace

int IntersectClipRect(HDC hdc, int l, int t, int r, int b) {
    QMW_DC_OR(ERROR);
    // The clip is kept in device units, so the rectangle is mapped now and later mapping changes
    // do not move it. The record gets the logical values instead.
    hdc->st.clip = Region::combine(clip_or_all(hdc), dev_rect(hdc, l, t, r, b), RGN_AND);
    hdc->st.has_clip = true;
    hdc->note_state(META_INTERSECTCLIPRECT, {b, r, t, l});
    return hdc->st.clip.type();
}

int ExcludeClipRect(HDC hdc, int l, int t, int r, int b) {
    QMW_DC_OR(ERROR);
    hdc->st.clip = Region::combine(clip_or_all(hdc), dev_rect(hdc, l, t, r, b), RGN_DIFF);
    hdc->st.has_clip = true;
    hdc->note_state(META_EXCLUDECLIPRECT, {b, r, t, l});
    return hdc->st.clip.type();
}

int GetClipBox(HDC hdc, RECT* out) {
    QMW_DC_OR(ERROR);
    if (!out) return ERROR;
    RECT box;
    int type = SIMPLEREGION;
    if (hdc->st.has_clip) {
        box = hdc->st.clip.box();
        type = hdc->st.clip.type();
    } else {
        box = RECT{0, 0, hdc->caps(HORZRES), hdc->caps(VERTRES)};
    }
    // The box is device based and returned in logical units. Mirrored axes swap the corners, so
    // the minimum and maximum restore left before right and top before bottom.
    POINT a = hdc->to_log(box.left, box.top), c = hdc->to_log(box.right, box.bottom);
    *out = RECT{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
    return type;
}

// ---- text

void gdi::text_metric_fill(FontObj* f, int lpx, int lpy, TEXTMETRIC* tm) {
    FontMetrics m = font_metrics(f);
    *tm = TEXTMETRIC{};
    tm->tmHeight = m.height;
    tm->tmAscent = m.ascent;
    tm->tmDescent = m.descent;
    tm->tmInternalLeading = m.internal_leading;
    tm->tmExternalLeading = m.external_leading;
    tm->tmAveCharWidth = m.ave_width;
    tm->tmMaxCharWidth = m.max_width;
    // Weight 0 in a LOGFONT means no preference, and is reported as normal.
    tm->tmWeight = f->lf.lfWeight == 0 ? FW_NORMAL : f->lf.lfWeight;
    tm->tmDigitizedAspectX = lpx;
    tm->tmDigitizedAspectY = lpy;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFF;
    tm->tmDefaultChar = 0x1F;
    tm->tmBreakChar = 0x20;
    tm->tmItalic = f->lf.lfItalic ? 1 : 0;
    tm->tmUnderlined = f->lf.lfUnderline ? 1 : 0;
    tm->tmStruckOut = f->lf.lfStrikeOut ? 1 : 0;
    // The low two bits of lfPitchAndFamily hold the pitch. A font in the code page 437 encoding
    // counts as fixed whatever they say.
    bool fixed = f->enc == Encoding::Cp437 || (f->lf.lfPitchAndFamily & 3) == FIXED_PITCH;
    // TMPF_FIXED_PITCH has the reverse sense of its name: in a TEXTMETRIC the bit is set for
    // variable pitch. The high four bits carry the family over unchanged.
    tm->tmPitchAndFamily = BYTE((fixed ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE |
                                (f->lf.lfPitchAndFamily & 0xF0));
    tm->tmCharSet = f->enc == Encoding::Symbol ? SYMBOL_CHARSET
                    : f->enc == Encoding::Cp437 ? OEM_CHARSET
                                                : ANSI_CHARSET;
}

BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* tm) {
    QMW_DC_OR(FALSE);
    FontObj* f = hdc->font();
    if (!tm || !f) return FALSE;
    text_metric_fill(f, hdc->logpx_x, hdc->logpx_y, tm);
    return TRUE;
}

BOOL GetTextExtentPoint32(HDC hdc, const char* text, int n, SIZE* out) {
    QMW_DC_OR(FALSE);
    FontObj* f = hdc->font();
    if (!out || !f || n < 0 || (n > 0 && !text)) return FALSE;
    // The height does not depend on the text, so an empty string measures 0 wide and one full line
    // high.
    out->cx = text_width(f, text, n);
    out->cy = font_metrics(f).height;
    return TRUE;
}

BOOL GetTextExtentPoint(HDC hdc, const char* text, int n, SIZE* out) {
    return GetTextExtentPoint32(hdc, text, n, out);
}

int GetTextFace(HDC hdc, int size, char* out) {
    QMW_DC_OR(0);
    FontObj* f = hdc->font();
    if (!f) return 0;
    int len = int(std::strlen(f->lf.lfFaceName));
    // The null query returns the size needed with the terminator, while a copy returns the
    // characters without it. For "Arial" these are 6 and 5; with a size of 5 the buffer gets
    // "Aria" and the result is 4.
    if (!out) return len + 1;
    if (size <= 0) return 0;
    int k = std::min(len, size - 1);
    std::memcpy(out, f->lf.lfFaceName, size_t(k));
    out[k] = '\0';
    return k;
}

BOOL TextOut(HDC hdc, int x, int y, const char* text, int n) {
    QMW_DC_OR(FALSE);
    if (n < 0 || (n > 0 && !text) || !hdc->font()) return FALSE;
    bool update = hdc->st.text_align & TA_UPDATECP;
    // With TA_UPDATECP the text starts at the current position and the caller's x and y are
    // ignored.
    if (update) {
        x = hdc->st.cp.x;
        y = hdc->st.cp.y;
    }
    hdc->text_out(x, y, text, n);
    if (update) {
        // the current position moves along the text direction by the advance
        int w = text_width(hdc->font(), text, n);
        // Horizontal alignment is a two-bit field and TA_CENTER has both bits set, so it also
        // serves as the mask. Centred text leaves the position alone and right-aligned text moves
        // it back by the width.
        UINT h = hdc->st.text_align & TA_CENTER;
        if (h == TA_CENTER) w = 0;
        else if (h == TA_RIGHT) w = -w;
        // lfEscapement is in tenths of a degree, counter-clockwise, hence 1800 for pi and the
        // minus sign on y. For 900 and a width of 50, x stays and y falls by 50.
        double a = hdc->font()->lf.lfEscapement * M_PI / 1800.0;
        hdc->st.cp.x = held(x + std::lround(w * std::cos(a)));
        hdc->st.cp.y = held(y - std::lround(w * std::sin(a)));
    }
    return TRUE;
}
