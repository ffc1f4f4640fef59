// Private to the platform layer: the GDI objects behind the handles, the object registry that
// validates handles and frees objects once no DC state refers to them, regions as y-bands of
// x-spans, and the device-context base class that the four kinds of DC derive from.
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plot/platform/win_gdi.h"

namespace gdi {

enum class Kind { Pen, Brush, Font, Bitmap, Region };

// ---- regions: bands sorted by y, each with sorted disjoint [x0, x1) spans
struct Band {
    int y0, y1;
    std::vector<int> xs;  // x0, x1, x0, x1 ...
};
struct Region {
    std::vector<Band> bands;
    static Region rect(int l, int t, int r, int b);
    // Rows outside [row0, row1) are left out (drawing limits them to the surface).
    static Region polygon(const POINT* pts, int n, int fill_mode, int row0 = -(1 << 30), int row1 = 1 << 30);
    static Region combine(const Region& a, const Region& b, int op);
    static Region union_of(std::vector<Region> parts);
    bool empty() const { return bands.empty(); }
    RECT box() const;
    bool contains(int x, int y) const;
    void offset(int dx, int dy);
    int type() const;  // NULLREGION, SIMPLEREGION, COMPLEXREGION
    void coalesce();
    // Spans of row y intersected with [x0, x1): calls f(a, b) for each visible piece.
    template <class F>
    void clip_span(int y, int x0, int x1, F&& f) const;
    const Band* band_at(int y) const;
};

template <class F>
void Region::clip_span(int y, int x0, int x1, F&& f) const {
    const Band* b = band_at(y);
    if (!b) return;
    for (size_t i = 0; i + 1 < b->xs.size(); i += 2) {
        int a = std::max(x0, b->xs[i]), e = std::min(x1, b->xs[i + 1]);
        if (a < e) f(a, e);
    }
}

// ---- fonts: a resolved face (file, encoding) and the sized metrics of one LOGFONT
enum class Encoding { Cp1252, Symbol, Cp437 };
struct FaceInfo;  // FreeType face, owned by the font cache (gdi_font.cpp)
struct FontMetrics {
    double em;  // pixels per em in the font's own units
    int ascent, descent, height, internal_leading, external_leading;
    int ave_width, max_width;
    int underline_pos, underline_thickness;  // below the baseline, in units
};

struct PenObj : HPEN__ {
    LOGPEN lp{};
};
struct BrushObj : HBRUSH__ {
    LOGBRUSH lb{};
};
struct FontObj : HFONT__ {
    LOGFONT lf{};
    FaceInfo* face = nullptr;
    Encoding enc = Encoding::Cp1252;
    bool synth_italic = false;  // the face has no italic: glyphs are slanted
    FontMetrics m{};
    int adv[256] = {};
    uint32_t gid[256] = {};
};
struct BitmapObj : HBITMAP__ {
    int w = 0, h = 0;
    bool mono = false;
    std::vector<uint32_t> px;  // 0x00RRGGBB, rows top-down
};
struct RegionObj : HRGN__ {
    Region rgn;
};

// ---- registry
struct ObjInfo {
    Kind kind;
    int refs = 0;
    bool stock = false;
    bool delete_pending = false;
};
ObjInfo* obj_info(HGDIOBJ h);  // null for anything that is not a live object
template <class T>
T* obj_as(HGDIOBJ h, Kind k) {
    ObjInfo* i = obj_info(h);
    return (i && i->kind == k) ? static_cast<T*>(h) : nullptr;
}
inline PenObj* as_pen(HGDIOBJ h) { return obj_as<PenObj>(h, Kind::Pen); }
inline BrushObj* as_brush(HGDIOBJ h) { return obj_as<BrushObj>(h, Kind::Brush); }
inline FontObj* as_font(HGDIOBJ h) { return obj_as<FontObj>(h, Kind::Font); }
inline BitmapObj* as_bitmap(HGDIOBJ h) { return obj_as<BitmapObj>(h, Kind::Bitmap); }
inline RegionObj* as_region(HGDIOBJ h) { return obj_as<RegionObj>(h, Kind::Region); }
HGDIOBJ obj_register(HGDIOBJ h, Kind k, bool stock = false);

// A counted reference from a DC state to an object; the last release of an object whose
// DeleteObject came while it was selected frees it.
class ObjRef {
public:
    ObjRef() = default;
    explicit ObjRef(HGDIOBJ h) { reset(h); }
    ObjRef(const ObjRef& o) { reset(o.p_); }
    ObjRef& operator=(const ObjRef& o) {
        if (this != &o) reset(o.p_);
        return *this;
    }
    ~ObjRef() { reset(nullptr); }
    void reset(HGDIOBJ h);
    HGDIOBJ get() const { return p_; }

private:
    HGDIOBJ p_ = nullptr;
};

// ---- text (gdi_font.cpp)
void font_resolve(FontObj* f);
FontMetrics font_metrics(FontObj* f);
// Advance of each byte in pixels (integer, unhinted, unkerned) at the font's own size.
int font_advance(FontObj* f, uint8_t byte);
uint32_t font_glyph(FontObj* f, uint8_t byte);  // glyph index in the face (0 = missing)
uint32_t enc_to_unicode(Encoding e, uint8_t byte);
void* font_ft_face(FontObj* f);  // FT_Face of the rasteriser
// The font file behind a font (the printer gives Cairo a face of its own from it).
bool font_file(FontObj* f, std::string* file, int* index);

// ---- device contexts
enum class DcKind { Raster, Metafile, Printer, Recording };

struct DcState {
    ObjRef pen, brush, font, bitmap;
    int rop2 = R2_COPYPEN;
    int bk_mode = OPAQUE;
    int poly_fill = ALTERNATE;
    UINT text_align = 0;
    int map_mode = MM_TEXT;
    COLORREF bk = RGB(255, 255, 255);
    COLORREF text = RGB(0, 0, 0);
    POINT cp{0, 0};
    POINT vp_org{0, 0}, win_org{0, 0};
    SIZE vp_ext{1, 1}, win_ext{1, 1};
    bool has_clip = false;
    Region clip;  // device units
};

}  // namespace gdi

// The DC behind an HDC. Public calls keep the state here and hand each primitive to the kind.
struct HDC__ {
    explicit HDC__(gdi::DcKind k);
    virtual ~HDC__();
    gdi::DcKind kind;
    gdi::DcState st;
    std::vector<gdi::DcState> saved;
    int logpx_x = 96, logpx_y = 96;

    // mapping between logical and device units
    POINT to_dev(int x, int y) const;
    POINT to_log(int x, int y) const;
    double sx() const;  // device units per logical unit
    double sy() const;
    int dev_width(int w) const;  // a pen width in device units (at least 1)

    gdi::PenObj* pen() const { return static_cast<gdi::PenObj*>(st.pen.get()); }
    gdi::BrushObj* brush() const { return static_cast<gdi::BrushObj*>(st.brush.get()); }
    gdi::FontObj* font() const { return static_cast<gdi::FontObj*>(st.font.get()); }

    virtual int caps(int index) const = 0;
    virtual bool is_memory() const { return false; }

    // Notifications for kinds that record calls (metafile, recording). `func` is the metafile
    // record function of the call; params are as the record stores them.
    virtual void note_state(WORD func, const std::vector<int>& params) { (void)func, (void)params; }
    virtual void note_select(HGDIOBJ h, gdi::Kind k) { (void)h, (void)k; }
    virtual void note_delete(HGDIOBJ h) { (void)h; }
    // SelectClipRgn with a region (device units) or null.
    virtual void note_select_clip(const gdi::Region* rgn) { (void)rgn; }

    // Primitives in logical units; the current position is st.cp before line_to.
    virtual void line_to(int x, int y) = 0;
    virtual void polyline(const POINT* pts, int n) = 0;
    virtual void polygon(const POINT* pts, int n) = 0;
    virtual void rectangle(int l, int t, int r, int b) = 0;
    virtual void ellipse(int l, int t, int r, int b) = 0;
    virtual void arc(int l, int t, int r, int b, int xs, int ys, int xe, int ye) = 0;
    virtual COLORREF set_pixel(int x, int y, COLORREF c) = 0;
    virtual COLORREF get_pixel(int x, int y) { (void)x, (void)y; return CLR_INVALID; }
    // Text at its resolved reference point (alignment and the current position already applied
    // by the caller; `align` without TA_UPDATECP).
    virtual void text_out(int x, int y, const char* s, int n) = 0;
    virtual void fill_region(const gdi::Region& rgn_logical, gdi::BrushObj* b, bool use_rop) = 0;
    virtual void invert_region(const gdi::Region& rgn_logical) = 0;
    virtual bool pat_blt(int x, int y, int w, int h, DWORD rop) = 0;
    virtual bool bit_blt(int x, int y, int w, int h, HDC__* src, int sx, int sy, DWORD rop) = 0;
};

namespace gdi {
bool dc_valid(HDC hdc);
void dc_register(HDC hdc);
void dc_unregister(HDC hdc);
// Every live DC (object deletion tells the metafile DCs).
const std::vector<HDC>& dc_all();
void dc_init_state(HDC hdc);  // stock pen, brush and font selected
// Dash pattern of a cosmetic pen style (on, off, on, off ...), empty for solid.
const std::vector<int>& dash_pattern(UINT style);
// Raster: surface access for BitBlt sources and the printer's bitmaps.
struct Surface {
    uint32_t* px = nullptr;
    int w = 0, h = 0, stride = 0;
    bool mono = false;
};
Surface raster_surface(HDC hdc);  // empty for DCs that are not raster
// Work done by the raster DCs, counted so tests can check that drawing costs what lands on
// the surface rather than what the coordinates span.
struct RasterWork {
    int64_t line_steps = 0;    // steps of cosmetic lines walked
    int64_t glyph_pixels = 0;  // pixels of glyph bitmaps asked of the rasteriser
};
RasterWork& raster_work();
// What the raster DCs report about the screen (gdi_set_screen_caps).
struct ScreenCaps {
    int w = 1920, h = 1080, ppi = 96, wmm = 508, hmm = 286;
};
ScreenCaps& screen_caps();
// Text layout shared by all kinds: total advance, and the offset of the reference point
// from the baseline-left origin for the given alignment (along the text's direction).
int text_width(FontObj* f, const char* s, int n);
void text_metric_fill(FontObj* f, int lpx, int lpy, TEXTMETRIC* tm);
// A region in logical units mapped to device units (band corners mapped).
Region region_to_dev(const HDC__* dc, const Region& g);
}  // namespace gdi
