// GDI objects of the platform layer: the registry that makes every handle checkable, stock
// objects, pens, brushes, fonts, bitmaps and regions, and their deletion. An object deleted
// while a DC (or a saved DC state) still holds it is freed when the last holder lets go.
#include <cstring>
#include <unordered_map>

#include "plot/platform/gdi_internal.h"

namespace gdi {
namespace {

// Maps each live object's address, which is its handle, to its kind and reference state. A handle
// absent from the map is treated as invalid.
std::unordered_map<HGDIOBJ, ObjInfo>& registry() {
    static auto* r = new std::unordered_map<HGDIOBJ, ObjInfo>();  // lives to exit
    return *r;
}

// Casts back to the concrete type, because deleting through the bare handle would not run the
// right destructor. It leaves the registry alone, so callers erase the entry first.
void obj_free(HGDIOBJ h, Kind k) {
    switch (k) {
    case Kind::Pen: delete static_cast<PenObj*>(h); break;
    case Kind::Brush: delete static_cast<BrushObj*>(h); break;
    case Kind::Font: delete static_cast<FontObj*>(h); break;
    case Kind::Bitmap: delete static_cast<BitmapObj*>(h); break;
    case Kind::Region: delete static_cast<RegionObj*>(h); break;
    }
}

}  // namespace

// The pointer leads into the map. It survives later insertions, but not the erasing of this entry,
// so copy what you need before an erase.
ObjInfo* obj_info(HGDIOBJ h) {
    if (!h) return nullptr;
    auto it = registry().find(h);
    return it == registry().end() ? nullptr : &it->second;
}

HGDIOBJ obj_register(HGDIOBJ h, Kind k, bool stock) {
    ObjInfo info{k};
    info.stock = stock;
    // Assignment replaces whatever entry the address had, so a new object starts with fresh state.
    registry()[h] = info;
    return h;
}

// Moves this holder's reference from the old object to h. The new object is counted before the old
// one is released, and setting the same handle again does nothing, so an object pending deletion
// is not freed by being reselected. An unregistered h is stored uncounted.
void ObjRef::reset(HGDIOBJ h) {
    if (h == p_) return;
    if (ObjInfo* i = obj_info(h)) ++i->refs;
    HGDIOBJ old = p_;
    p_ = h;
    if (ObjInfo* i = obj_info(old)) {
        // Reaching zero frees the object only if DeleteObject was called before. With two holders
        // and a pending deletion, the count goes 2, 1, 0 and the second release frees it; without
        // one, the object stays alive for its creator.
        if (--i->refs <= 0 && i->delete_pending) {
            // Copied first, because i points into the entry that the next line erases.
            Kind k = i->kind;
            registry().erase(old);
            obj_free(old, k);
        }
    }
}

namespace {

// Does no style check, which CreatePen does for its callers. A negative width becomes 0 and the
// top byte of the colour is dropped.
HPEN make_pen(UINT style, int width, COLORREF color, bool stock = false) {
    auto* p = new PenObj();
    p->lp.lopnStyle = style;
    p->lp.lopnWidth = POINT{width < 0 ? 0 : width, 0};
    p->lp.lopnColor = color & 0x00FFFFFF;
    obj_register(p, Kind::Pen, stock);
    return p;
}

// Stores style and hatch as given, so the public creators have to validate them first.
HBRUSH make_brush(UINT style, COLORREF color, uintptr_t hatch, bool stock = false) {
    auto* b = new BrushObj();
    b->lb.lbStyle = style;
    b->lb.lbColor = color & 0x00FFFFFF;
    b->lb.lbHatch = hatch;
    obj_register(b, Kind::Brush, stock);
    return b;
}

HFONT make_font(const LOGFONT& lf, bool stock = false) {
    auto* f = new FontObj();
    f->lf = lf;
    // A caller's LOGFONT may fill the whole name array. The terminator is forced before
    // font_resolve gets the name.
    f->lf.lfFaceName[LF_FACESIZE - 1] = '\0';
    font_resolve(f);
    obj_register(f, Kind::Font, stock);
    return f;
}

LOGFONT stock_logfont(int height, int weight, BYTE charset, const char* face) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = charset;
    // Copies at most LF_FACESIZE - 1 characters into a zeroed struct, so the name stays
    // terminated.
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return lf;
}

// Table indexed directly by the stock object constants. Slots that the constructor does not assign
// stay null, and GetStockObject returns that null.
struct Stock {
    HGDIOBJ obj[18] = {};
    Stock() {
        obj[WHITE_BRUSH] = make_brush(BS_SOLID, RGB(255, 255, 255), 0, true);
        obj[LTGRAY_BRUSH] = make_brush(BS_SOLID, RGB(192, 192, 192), 0, true);
        obj[GRAY_BRUSH] = make_brush(BS_SOLID, RGB(128, 128, 128), 0, true);
        obj[DKGRAY_BRUSH] = make_brush(BS_SOLID, RGB(64, 64, 64), 0, true);
        obj[BLACK_BRUSH] = make_brush(BS_SOLID, RGB(0, 0, 0), 0, true);
        obj[NULL_BRUSH] = make_brush(BS_NULL, 0, 0, true);
        obj[WHITE_PEN] = make_pen(PS_SOLID, 0, RGB(255, 255, 255), true);
        obj[BLACK_PEN] = make_pen(PS_SOLID, 0, RGB(0, 0, 0), true);
        obj[NULL_PEN] = make_pen(PS_NULL, 0, 0, true);
        obj[OEM_FIXED_FONT] = make_font(stock_logfont(12, FW_NORMAL, OEM_CHARSET, "Modern"), true);
        obj[ANSI_FIXED_FONT] = make_font(stock_logfont(12, FW_NORMAL, ANSI_CHARSET, "Courier New"), true);
        obj[ANSI_VAR_FONT] = make_font(stock_logfont(12, FW_NORMAL, ANSI_CHARSET, "MS Sans Serif"), true);
        obj[SYSTEM_FONT] = make_font(stock_logfont(16, FW_BOLD, ANSI_CHARSET, "System"), true);
        // Shares one handle between two indices, so SYSTEM_FONT has to be created on the line
        // before.
        obj[DEVICE_DEFAULT_FONT] = obj[SYSTEM_FONT];
        obj[SYSTEM_FIXED_FONT] = make_font(stock_logfont(16, FW_NORMAL, ANSI_CHARSET, "Courier New"), true);
        // In GDI a negative height asks for a character height of 11, where the positive heights
        // above are cell heights.
        obj[DEFAULT_GUI_FONT] = make_font(stock_logfont(-11, FW_NORMAL, ANSI_CHARSET, "MS Sans Serif"), true);
    }
};

// Built at the first request and not destroyed, so stock handles stay usable until the process
// ends.
Stock& stock() {
    static auto* s = new Stock();
    return *s;
}

}  // namespace

// Lengths alternate between drawn and gap. An empty list means no dashing, which also covers
// PS_NULL and PS_INSIDEFRAME, so callers must handle the invisible pen themselves. The reference
// is to static data and stays valid.
const std::vector<int>& dash_pattern(UINT style) {
    // Cosmetic dash lengths in pixels: dash 18/6, dot 3/3, dash-dot 9/6/3/6, dash-dot-dot 9/3/3/3/3/3.
    static const std::vector<int> none, dash{18, 6}, dot{3, 3}, dashdot{9, 6, 3, 6},
        dashdotdot{9, 3, 3, 3, 3, 3};
    switch (style & PS_STYLE_MASK) {
    case PS_DASH: return dash;
    case PS_DOT: return dot;
    case PS_DASHDOT: return dashdot;
    case PS_DASHDOTDOT: return dashdotdot;
    default: return none;
    }
}

}  // namespace gdi

using namespace gdi;

HGDIOBJ GetStockObject(int index) {
    // The limit must match the size of Stock::obj.
    if (index < 0 || index >= 18) return nullptr;
    return stock().obj[index];
}

HPEN CreatePen(int style, int width, COLORREF color) {
    // The sign is tested before the cast to UINT. Extended styles above PS_INSIDEFRAME are refused
    // with null.
    if (style < 0 || UINT(style) > PS_INSIDEFRAME) return nullptr;
    return make_pen(UINT(style), width, color);
}

HPEN CreatePenIndirect(const LOGPEN* lp) {
    // Only the x part of the width counts. A style too large for int turns negative in the cast
    // and is refused by CreatePen.
    return lp ? CreatePen(int(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor) : nullptr;
}

HBRUSH CreateSolidBrush(COLORREF color) { return make_brush(BS_SOLID, color, 0); }

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
    return make_brush(BS_HATCHED, color, uintptr_t(hatch));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
    // Solid, null and hatched brushes pass; pattern styles have higher numbers and give null.
    if (!lb || lb->lbStyle > BS_HATCHED) return nullptr;
    return make_brush(lb->lbStyle, lb->lbColor, lb->lbHatch);
}

HFONT CreateFontIndirect(const LOGFONT* lf) { return lf ? make_font(*lf) : nullptr; }

// Packs the arguments into a LOGFONT and shares make_font with CreateFontIndirect. The DWORD flags
// are cut to one byte, so 256 would become 0; a null face leaves the name empty.
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight,
                 DWORD italic, DWORD underline, DWORD strikeout, DWORD charset,
                 DWORD out_precision, DWORD clip_precision, DWORD quality,
                 DWORD pitch_and_family, const char* face) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = BYTE(italic);
    lf.lfUnderline = BYTE(underline);
    lf.lfStrikeOut = BYTE(strikeout);
    lf.lfCharSet = BYTE(charset);
    lf.lfOutPrecision = BYTE(out_precision);
    lf.lfClipPrecision = BYTE(clip_precision);
    lf.lfQuality = BYTE(quality);
    lf.lfPitchAndFamily = BYTE(pitch_and_family);
    if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return make_font(lf);
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bpp, const void* bits) {
    // The size limits keep the pixel count near 2^30 at most, so the size_t product below cannot
    // overflow.
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767 || planes != 1) return nullptr;
    if (bpp != 1 && bpp != 32) return nullptr;
    auto* b = new BitmapObj();
    b->w = width;
    b->h = height;
    b->mono = bpp == 1;
    // Pixels are kept as one 32-bit value each, whatever the depth. Without source bits the bitmap
    // starts black.
    b->px.assign(size_t(width) * size_t(height), 0);
    if (bits && b->mono) {
        // rows of 1-bit pixels, most significant bit first, padded to 16 bits as in GDI
        const auto* src = static_cast<const uint8_t*>(bits);
        // Bytes per source row, rounded up to 16-bit units: a width of 17 takes 4 bytes.
        size_t row = size_t((width + 15) / 16) * 2;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (src[y * row + size_t(x / 8)] & (0x80 >> (x % 8)))
                    b->px[size_t(y) * size_t(width) + size_t(x)] = 0xFFFFFF;
    } else if (bits) {
        const auto* src = static_cast<const uint32_t*>(bits);
        // Source rows follow each other without padding, and the top byte of each pixel is
        // dropped.
        for (size_t i = 0; i < b->px.size(); ++i) b->px[i] = src[i] & 0xFFFFFF;
    }
    obj_register(b, Kind::Bitmap);
    return b;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
    if (!dc_valid(hdc)) return nullptr;
    return CreateBitmap(width, height, 1, 32, nullptr);  // always colour (see report of the layer)
}

HBITMAP gdi_bitmap_from_pixels(const uint32_t* pixels, int width, int height) {
    return CreateBitmap(width, height, 1, 32, pixels);
}

// The returned pointer is into the bitmap's own storage, so it dies with the bitmap. Either size
// pointer may be null.
const uint32_t* gdi_bitmap_pixels(HBITMAP bmp, int* width, int* height) {
    BitmapObj* b = as_bitmap(bmp);
    if (!b) return nullptr;
    if (width) *width = b->w;
    if (height) *height = b->h;
    return b->px.data();
}

DWORD GetObjectType(HGDIOBJ h) {
    if (ObjInfo* i = obj_info(h)) {
        switch (i->kind) {
        case Kind::Pen: return OBJ_PEN;
        case Kind::Brush: return OBJ_BRUSH;
        case Kind::Font: return OBJ_FONT;
        case Kind::Bitmap: return OBJ_BITMAP;
        case Kind::Region: return OBJ_REGION;
        }
    }
    // DCs are not in the object registry, so they are tried second. The cast pointer is not
    // dereferenced until dc_valid has accepted it.
    HDC dc = reinterpret_cast<HDC>(h);
    if (dc_valid(dc)) {
        if (dc->kind == DcKind::Metafile) return OBJ_METADC;
        return dc->is_memory() ? OBJ_MEMDC : OBJ_DC;
    }
    return 0;
}

int GetObject(HGDIOBJ h, int size, void* out) {
    // With no buffer it returns the size needed; with too small a buffer it returns 0 and copies
    // nothing.
    auto put = [&](const void* src, int n) {
        if (!out) return n;
        if (size < n) return 0;
        std::memcpy(out, src, size_t(n));
        return n;
    };
    if (PenObj* p = as_pen(h)) return put(&p->lp, sizeof(LOGPEN));
    if (BrushObj* b = as_brush(h)) return put(&b->lb, sizeof(LOGBRUSH));
    if (FontObj* f = as_font(h)) return put(&f->lf, sizeof(LOGFONT));
    if (BitmapObj* b = as_bitmap(h)) {
        BITMAP bm{};
        bm.bmWidth = b->w;
        bm.bmHeight = b->h;
        bm.bmPlanes = 1;
        bm.bmBitsPixel = b->mono ? 1 : 32;
        // Follows the row layout that CreateBitmap reads: 17 pixels wide gives 4 bytes in mono and
        // 68 in colour.
        bm.bmWidthBytes = b->mono ? ((b->w + 15) / 16) * 2 : b->w * 4;
        return put(&bm, sizeof(BITMAP));
    }
    return 0;
}

// Returns FALSE only for an unknown handle. Stock objects report success but stay alive, and an
// object still held by a DC is only marked, to be freed later by ObjRef::reset.
BOOL DeleteObject(HGDIOBJ h) {
    ObjInfo* i = obj_info(h);
    if (!i) return FALSE;
    if (i->stock) return TRUE;
    // Each DC is told while the object still exists, before the memory can go away.
    for (HDC dc : dc_all()) dc->note_delete(h);
    if (i->refs > 0) {
        i->delete_pending = true;  // freed when the last DC state lets it go
        return TRUE;
    }
    // The kind has to be saved, since erasing the entry makes i invalid.
    Kind k = i->kind;
    registry().erase(h);
    obj_free(h, k);
    return TRUE;
}

// ---- regions

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    // A region handle wraps a Region value. Later calls replace or shift that value, while the
    // handle stays the same.
    auto* r = new RegionObj();
    r->rgn = Region::rect(left, top, right, bottom);
    obj_register(r, Kind::Region);
    return r;
}

HRGN CreateRectRgnIndirect(const RECT* rc) {
    return rc ? CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom) : nullptr;
}

HRGN CreatePolygonRgn(const POINT* pts, int n, int fill_mode) {
    // Only the two GDI fill modes are accepted. Zero points pass this test and are left to
    // Region::polygon.
    if (!pts || n < 0 || (fill_mode != ALTERNATE && fill_mode != WINDING)) return nullptr;
    auto* r = new RegionObj();
    r->rgn = Region::polygon(pts, n, fill_mode);
    obj_register(r, Kind::Region);
    return r;
}

BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom) {
    RegionObj* r = as_region(rgn);
    if (!r) return FALSE;
    r->rgn = Region::rect(left, top, right, bottom);
    return TRUE;
}

int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
    RegionObj* d = as_region(dst);
    RegionObj* ra = as_region(a);
    RegionObj* rb = as_region(b);
    // dst must be an existing region, since it is overwritten and not created. b may be missing
    // only for RGN_COPY, which does not use it.
    if (!d || !ra || mode < RGN_AND || mode > RGN_COPY || (mode != RGN_COPY && !rb)) return ERROR;
    // The result is complete before it is assigned, so dst may be the same handle as a or b.
    d->rgn = Region::combine(ra->rgn, rb ? rb->rgn : Region{}, mode);
    return d->rgn.type();
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
    RegionObj* r = as_region(rgn);
    if (!r) return ERROR;
    r->rgn.offset(dx, dy);
    return r->rgn.type();
}

int GetRgnBox(HRGN rgn, RECT* out) {
    RegionObj* r = as_region(rgn);
    if (!r || !out) return ERROR;
    *out = r->rgn.box();
    return r->rgn.type();
}

BOOL PtInRegion(HRGN rgn, int x, int y) {
    RegionObj* r = as_region(rgn);
    return r && r->rgn.contains(x, y);
}

// Compares band by band, including the x lists, so two regions are equal only if they are divided
// into the same bands. Two empty band lists are equal.
BOOL EqualRgn(HRGN a, HRGN b) {
    RegionObj* ra = as_region(a);
    RegionObj* rb = as_region(b);
    if (!ra || !rb) return FALSE;
    if (ra->rgn.bands.size() != rb->rgn.bands.size()) return FALSE;
    for (size_t i = 0; i < ra->rgn.bands.size(); ++i) {
        const Band& x = ra->rgn.bands[i];
        const Band& y = rb->rgn.bands[i];
        if (x.y0 != y.y0 || x.y1 != y.y1 || x.xs != y.xs) return FALSE;
    }
    return TRUE;
}
