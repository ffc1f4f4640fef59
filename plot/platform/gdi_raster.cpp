// The raster kind of DC: our own rasteriser on a 32-bit 0x00RRGGBB buffer with the GDI pixel
// rules (lines without their last pixel, exclusive right and bottom edges, ALTERNATE fills,
// binary and ternary raster operations, clip regions) and no antialiasing anywhere, so that
// drawing again in XOR or in the background colour removes exactly what was drawn.
#include <climits>
#include <cmath>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "plot/platform/gdi_internal.h"

namespace gdi {
namespace {

// Swaps the outer bytes, since a COLORREF keeps red in the low byte and the buffer keeps it in
// bits 16 to 23: 0x563412 becomes 0x123456. The top byte is dropped, and to_colorref does the same
// swap back.
uint32_t to_pixel(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
COLORREF to_colorref(uint32_t p) { return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF); }

// The R2_ codes start at 1, so rop - 1 is a four-bit truth table: bit 0 is the result for pen 0
// and dest 0, bit 1 for 0 and 1, bit 2 for 1 and 0, bit 3 for 1 and 1. R2_XORPEN is 7, so k is 6
// and the sum is (~p & d) | (p & ~d).
uint32_t rop2_apply(int rop, uint32_t p, uint32_t d) {
    int k = rop - 1;
    uint32_t r = 0;
    if (k & 1) r |= ~p & ~d;
    if (k & 2) r |= ~p & d;
    if (k & 4) r |= p & ~d;
    if (k & 8) r |= p & d;
    // The complements above also set the unused top byte, so it is cleared to keep stored pixels
    // at 0x00RRGGBB.
    return r & 0xFFFFFF;
}

// The code is an eight-bit truth table whose bit number is 4 * pattern + 2 * source + dest. For
// 0xC0 bits 6 and 7 are set, which gives p & s & ~d plus p & s & d, so p & s.
uint32_t rop3_apply(uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
    switch (code) {  // the common codes, as the sum of their terms below gives them
    case 0x00: return 0;
    case 0xFF: return 0xFFFFFF;
    case 0xCC: return s & 0xFFFFFF;         // SRCCOPY
    case 0x88: return s & d & 0xFFFFFF;     // SRCAND
    case 0xEE: return (s | d) & 0xFFFFFF;   // SRCPAINT
    case 0x66: return (s ^ d) & 0xFFFFFF;   // SRCINVERT
    case 0xF0: return p & 0xFFFFFF;         // PATCOPY
    case 0x5A: return (p ^ d) & 0xFFFFFF;   // PATINVERT
    case 0x55: return ~d & 0xFFFFFF;        // DSTINVERT
    case 0xAA: return d & 0xFFFFFF;
    default: break;
    }
    uint32_t r = 0;
    for (int i = 0; i < 8; ++i)
        if ((code >> i) & 1) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    return r & 0xFFFFFF;
}

// The pattern repeats every 8 pixels from the device origin, not from the shape's corner, so
// neighbouring shapes join up and drawing a shape again hits the same pixels. The default case is
// the diagonal cross.
bool hatch_on(int hatch, int x, int y) {
    int u = x & 7, v = y & 7;
    switch (hatch) {
    case HS_HORIZONTAL: return v == 3;
    case HS_VERTICAL: return u == 3;
    case HS_FDIAGONAL: return u == v;
    case HS_BDIAGONAL: return u == 7 - v;
    case HS_CROSS: return u == 3 || v == 3;
    default: return u == v || u == 7 - v;
    }
}

// One 1 x 1 monochrome bitmap, made on first use and shared by every new memory DC. Until another
// bitmap is selected, such a DC has a single pixel to draw on.
HBITMAP default_bitmap() {
    static HBITMAP b = [] {
        HBITMAP h = CreateBitmap(1, 1, 1, 1, nullptr);
        obj_info(h)->stock = true;
        return h;
    }();
    return b;
}

// The pixels of a cosmetic line as Bresenham's walk (always a step along the major axis, a
// step along the minor one when the error allows) visits them. Step k is computed directly,
// so a line far longer than the surface costs only the steps that land on it.
class LineSteps {
public:
    // Ends are held to +-2^30 so that minor_steps stays within 64 bits: both deltas are then at
    // most 2^31, k is at most 2^31 - 1, and 2 * dmin_ * k + dmaj_ is at most 2^63 - 2^31. On a tie
    // x is the major axis. A delta of 0 gets the direction -1, which does no harm because no step
    // is taken along it.
    LineSteps(POINT a, POINT b) {
        auto held = [](LONG v) { return std::clamp<int64_t>(v, -(int64_t(1) << 30), int64_t(1) << 30); };
        int64_t ax = held(a.x), ay = held(a.y), bx = held(b.x), by = held(b.y);
        int64_t dx = std::abs(bx - ax), dy = std::abs(by - ay);
        xmajor_ = dx >= dy;
        maj0_ = xmajor_ ? ax : ay;
        min0_ = xmajor_ ? ay : ax;
        dmaj_ = xmajor_ ? dx : dy;
        dmin_ = xmajor_ ? dy : dx;
        smaj_ = (xmajor_ ? ax < bx : ay < by) ? 1 : -1;
        smin_ = (xmajor_ ? ay < by : ax < bx) ? 1 : -1;
    }
    int64_t count() const { return dmaj_; }  // pixels drawn (the end point is left out)
    // From (0,0) to (5,2) minor_steps is (4k + 5) / 10, which gives 0, 0, 1, 1, 2 for k = 0 to 4,
    // so the pixels are (0,0), (1,0), (2,1), (3,1), (4,2). Exact halves round away from the start,
    // so a line walked from its other end may use other pixels.
    POINT at(int64_t k) const {
        int64_t u = maj0_ + smaj_ * k, v = min0_ + smin_ * minor_steps(k);
        return xmajor_ ? POINT{LONG(u), LONG(v)} : POINT{LONG(v), LONG(u)};
    }
    // The steps [k0, k1) whose pixels lie in the box [x0, x1) x [y0, y1).
    std::pair<int64_t, int64_t> within(int x0, int y0, int x1, int y1) const {
        // Both offset ranges are inclusive. The major one limits k directly, while the minor one
        // limits minor_steps(k) and has to be turned back into values of k by the search below.
        std::pair<int64_t, int64_t> major = offsets_within(maj0_, smaj_, xmajor_ ? x0 : y0, xmajor_ ? x1 : y1);
        auto [mlo, mhi] = offsets_within(min0_, smin_, xmajor_ ? y0 : x0, xmajor_ ? y1 : x1);
        // The upper limit dmaj_ - 1 leaves out the end point. For a line of no length it is -1, so
        // the return below is taken before minor_steps could divide by zero.
        int64_t lo = std::max<int64_t>(major.first, 0), hi = std::min(major.second, dmaj_ - 1);
        if (lo > hi) return {0, 0};
        // Binary search for the first step in [lo, hi] with at least m minor steps; hi + 1 if
        // there is none.
        auto first_reaching = [&](int64_t m) {  // minor_steps never decreases along the line
            int64_t l = lo, h = hi + 1;
            while (l < h) {
                int64_t mid = l + (h - l) / 2;
                if (minor_steps(mid) >= m) h = mid;
                else l = mid + 1;
            }
            return l;
        };
        // Searching for mhi + 1 turns the inclusive limit into an exclusive end. A line that
        // misses the box gives {0, 0}, which thin_segment relies on to count the whole line as
        // skipped.
        int64_t k0 = first_reaching(mlo), k1 = first_reaching(mhi + 1);
        return k0 < k1 ? std::pair{k0, k1} : std::pair<int64_t, int64_t>{0, 0};
    }

private:
    // Minor-axis steps taken before step k: the error term rounds to the nearest pixel.
    int64_t minor_steps(int64_t k) const { return (2 * dmin_ * k + dmaj_) / (2 * dmaj_); }
    // Offsets from o along direction s that stay within [c0, c1).
    static std::pair<int64_t, int64_t> offsets_within(int64_t o, int s, int64_t c0, int64_t c1) {
        // With s = -1, o = 10 and the range [0, 8) this gives {3, 10}: offsets 3 to 10 land on
        // pixels 7 down to 0.
        return s > 0 ? std::pair{c0 - o, c1 - 1 - o} : std::pair{o - (c1 - 1), o - c0};
    }
    bool xmajor_;
    int64_t maj0_, min0_, dmaj_, dmin_;
    int smaj_, smin_;
};

// A set of device pixels gathered before painting, so a shape paints each pixel once.
struct Mask {
    int x0 = 0, y0 = 0, w = 0, h = 0;
    std::vector<uint8_t> v;
    // A box with reversed or equal sides becomes an empty mask instead of a huge allocation.
    Mask(int l, int t, int r, int b) : x0(l), y0(t), w(std::max(0, r - l)), h(std::max(0, b - t)) {
        v.assign(size_t(w) * size_t(h), 0);
    }
    void set(int x, int y, uint8_t c) {
        x -= x0;
        y -= y0;
        if (x >= 0 && y >= 0 && x < w && y < h) v[size_t(y) * size_t(w) + size_t(x)] = c;
    }
    // Unlike set, this does no range check, so callers must loop within the mask's own box.
    uint8_t at(int x, int y) const { return v[size_t(y - y0) * size_t(w) + size_t(x - x0)]; }
};

// Draws either on pixels handed in by the caller or, for a memory DC, on the bitmap selected at
// the time. Each drawing method asks surf() for its target again, converts logical points with
// to_dev, and then paints through paint_brush, plot or the blit loops, which apply the surface
// bounds and the clip. Shapes are split so that fill and outline share no pixel where the pen is
// one pixel wide, which keeps XOR drawing reversible.
class RasterDC final : public HDC__ {
public:
    RasterDC(uint32_t* px, int w, int h, int stride) : HDC__(DcKind::Raster), memory_(false) {
        ext_ = Surface{px, w, h, stride, false};
        init();
    }
    RasterDC() : HDC__(DcKind::Raster), memory_(true) {
        init();
        st.bitmap.reset(default_bitmap());
    }

    bool is_memory() const override { return memory_; }

    // A bitmap holds one 32-bit value per pixel even when it is monochrome, so its stride is
    // simply its width. The result points into the bitmap's own storage and should be fetched
    // again after a selection. Callers take a null px to mean that there is nothing to draw on.
    Surface surf() const {
        if (!memory_) return ext_;
        auto* b = static_cast<BitmapObj*>(st.bitmap.get());
        if (!b) return Surface{};
        return Surface{const_cast<uint32_t*>(b->px.data()), b->w, b->h, b->w, b->mono};
    }

    // Size and resolution describe the screen even for a memory DC, whatever bitmap it holds. The
    // logical DPI is the DC's own, because CreateCompatibleDC may have copied it from another DC.
    int caps(int index) const override {
        const ScreenCaps& c = screen_caps();
        switch (index) {
        case TECHNOLOGY: return DT_RASDISPLAY;
        case HORZSIZE: return c.wmm;
        case VERTSIZE: return c.hmm;
        case HORZRES: return c.w;
        case VERTRES: return c.h;
        case BITSPIXEL: return 32;
        case PLANES: return 1;
        case NUMBRUSHES:
        case NUMPENS:
        case NUMCOLORS: return -1;
        case NUMFONTS: return 0;
        case RASTERCAPS: return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT;
        case ASPECTX:
        case ASPECTY: return 36;
        // The diagonal of the two aspects above: the square root of 36 * 36 + 36 * 36 is 50.9,
        // rounded to 51.
        case ASPECTXY: return 51;
        case LOGPIXELSX: return logpx_x;
        case LOGPIXELSY: return logpx_y;
        case SIZEPALETTE: return 0;
        default: return 0;
        }
    }

    void note_state(WORD func, const std::vector<int>&) override {
        if (func == 0x0214) dash_pos_ = 0;  // MoveTo starts a new dash walk
    }

    // ---- pixels
    bool visible(const Surface& s, int x, int y) const {
        // The bounds test comes first because at() does none; every single-pixel access goes
        // through here beforehand.
        if (x < 0 || y < 0 || x >= s.w || y >= s.h) return false;
        return !st.has_clip || st.clip.contains(x, y);
    }
    // No bounds check. The stride counts pixels, not bytes.
    uint32_t& at(const Surface& s, int x, int y) const { return s.px[size_t(y) * size_t(s.stride) + size_t(x)]; }
    // A monochrome surface holds just 0 and 0xFFFFFF. Colours are split at a channel sum of 384:
    // 0x808080 sums to 384 and turns white, 0x7F7F7F sums to 381 and turns black, and pure red
    // with 255 is black too. The raster operations work bit by bit, so two such values combine to
    // black or white again.
    uint32_t for_surface(const Surface& s, uint32_t rgb) const {
        if (!s.mono) return rgb;
        int sum = int((rgb >> 16) & 0xFF) + int((rgb >> 8) & 0xFF) + int(rgb & 0xFF);
        return sum >= 384 ? 0xFFFFFF : 0;
    }
    void plot(const Surface& s, int x, int y, uint32_t rgb, int rop) {
        if (!visible(s, x, y)) return;
        uint32_t& d = at(s, x, y);
        d = rop2_apply(rop, for_surface(s, rgb), d);
    }
    // The runs of row y's pixels in [x0, x1) that drawing reaches: f(a, e) for each.
    template <class F>
    void each_run_in_span(const Surface& s, int y, int x0, int x1, F&& f) {
        // The span is cut to the surface before the clip region sees it, since a clip may reach
        // past the surface and f writes without checks. f can be called several times for one row,
        // or not at all.
        if (y < 0 || y >= s.h) return;
        x0 = std::max(x0, 0);
        x1 = std::min(x1, s.w);
        if (x0 >= x1) return;
        if (!st.has_clip) f(x0, x1);
        else st.clip.clip_span(y, x0, x1, f);
    }

    // Row y, pixels [x0, x1), clipped.
    template <class F>
    void each_in_span(const Surface& s, int y, int x0, int x1, F&& f) {
        if (y < 0 || y >= s.h) return;
        x0 = std::max(x0, 0);
        x1 = std::min(x1, s.w);
        if (x0 >= x1) return;
        if (!st.has_clip) {
            for (int x = x0; x < x1; ++x) f(x);
            return;
        }
        st.clip.clip_span(y, x0, x1, [&](int a, int b) {
            for (int x = a; x < b; ++x) f(x);
        });
    }

    // Paints a device region with a brush (null: the current brush) through `rop`.
    void paint_brush(const Region& g, BrushObj* b, int rop) {
        // The region is in device pixels. A null brush style paints nothing, so callers can pass
        // the current brush without looking at it.
        if (!b) b = brush();
        if (!b || b->lb.lbStyle == BS_NULL) return;
        Surface s = surf();
        if (!s.px) return;
        uint32_t color = to_pixel(b->lb.lbColor), bk = to_pixel(st.bk);
        bool hatched = b->lb.lbStyle == BS_HATCHED;
        // Only a solid copy can use one value for a whole run: its result does not depend on the
        // destination, so it is worked out once with a destination of 0. Every other operation has
        // to read each pixel.
        if (!hatched && rop == R2_COPYPEN) {
            // A solid copy (backgrounds, filled boxes) sets each pixel of a run alike.
            const uint32_t v = rop2_apply(rop, for_surface(s, color), 0);
            // A band is a set of rows that share the same spans, stored in xs as start and end
            // pairs with the end exclusive: {3, 6, 9, 10} covers 3, 4, 5 and 9.
            for (const Band& band : g.bands)
                for (int y = std::max(band.y0, 0); y < std::min(band.y1, s.h); ++y)
                    for (size_t i = 0; i + 1 < band.xs.size(); i += 2)
                        each_run_in_span(s, y, band.xs[i], band.xs[i + 1],
                                         [&](int a, int e) { std::fill(&at(s, a, y), &at(s, a, y) + (e - a), v); });
            return;
        }
        for (const Band& band : g.bands)
            for (int y = std::max(band.y0, 0); y < std::min(band.y1, s.h); ++y)
                for (size_t i = 0; i + 1 < band.xs.size(); i += 2)
                    each_in_span(s, y, band.xs[i], band.xs[i + 1], [&](int x) {  // already clipped
                        uint32_t& d = at(s, x, y);
                        // Between the hatch lines the background colour is painted through the
                        // same operation in OPAQUE mode; otherwise those pixels stay as they are.
                        if (!hatched || hatch_on(int(b->lb.lbHatch), x, y))
                            d = rop2_apply(rop, for_surface(s, color), d);
                        else if (st.bk_mode == OPAQUE)
                            d = rop2_apply(rop, for_surface(s, bk), d);
                    });
    }

    // ---- pens
    bool pen_visible() const { return pen() && (pen()->lp.lopnStyle & PS_STYLE_MASK) != PS_NULL; }
    int pen_width() const { return pen() ? dev_width(pen()->lp.lopnWidth.x) : 1; }

    // One cosmetic segment by Bresenham, without its last pixel, walking the dash pattern.
    // Only the steps on the surface are walked; the dash walk still counts the others.
    void thin_segment(const Surface& s, POINT a, POINT b) {
        uint32_t color = to_pixel(pen()->lp.lopnColor), bk = to_pixel(st.bk);
        const std::vector<int>& dash = dash_pattern(pen()->lp.lopnStyle);
        // A pen without a dash pattern leaves the period at 0, so the line is drawn solid and
        // dash_pos_ is not touched.
        int period = 0;
        for (int d : dash) period += d;
        LineSteps line(a, b);
        // Only the surface limits the steps here; the clip region is tested by plot for each
        // pixel.
        auto [k0, k1] = line.within(0, 0, s.w, s.h);
        raster_work().line_steps += k1 - k0;
        // The steps before the surface move the dash walk on without being drawn. For a line of
        // 100 steps with 20 to 59 on the surface the walk advances by 20, then 40, then 40, so the
        // next segment starts at the same phase as if everything had been visible.
        if (period) dash_pos_ += k0;
        for (int64_t k = k0; k < k1; ++k) {
            bool on = true;
            if (period) {
                // Finds the pattern entry that holds this position; even entries are dashes and
                // odd ones gaps. With the pattern {18, 6} position 20 leaves 2 after the first
                // entry, falls in the second and is a gap.
                int64_t p = dash_pos_ % period;
                for (size_t i = 0; i < dash.size(); ++i) {
                    if (p < dash[i]) {
                        on = (i % 2) == 0;
                        break;
                    }
                    p -= dash[i];
                }
                ++dash_pos_;
            }
            POINT q = line.at(k);
            if (on) plot(s, q.x, q.y, color, st.rop2);
            else if (st.bk_mode == OPAQUE) plot(s, q.x, q.y, bk, st.rop2);
        }
        if (period) dash_pos_ += line.count() - k1;
    }

    // Wide pens: every pixel whose centre lies within width/2 of a segment (round ends and
    // joins), gathered first so each is painted once.
    void wide_path(const Surface& s, const std::vector<POINT>& pts, int w) {
        if (pts.empty()) return;
        double r = w / 2.0;
        int l = pts[0].x, t = pts[0].y, rr = l, bb = t;
        for (const POINT& p : pts) {
            l = std::min<int>(l, p.x);
            t = std::min<int>(t, p.y);
            rr = std::max<int>(rr, p.x);
            bb = std::max<int>(bb, p.y);
        }
        // The margin covers the pen's radius plus a spare pixel for rounding: for a width of 3 it
        // is ceil(1.5) + 1 = 3. The mask is then cut to the surface, so far-off points cost no
        // memory.
        int ir = int(std::ceil(r)) + 1;
        l = std::max(l - ir, 0);
        t = std::max(t - ir, 0);
        rr = std::min(rr + ir + 1, s.w);
        bb = std::min(bb + ir + 1, s.h);
        if (l >= rr || t >= bb) return;
        Mask m(l, t, rr, bb);
        // A path of a single point still gets one pass, with both ends equal, and draws a round
        // dot; the break at the end of the loop stops it after that.
        for (size_t i = 0; i + 1 < pts.size() || (pts.size() == 1 && i == 0); ++i) {
            POINT a = pts[i], b = pts.size() == 1 ? pts[0] : pts[i + 1];
            int x0 = std::max(l, int(std::min(a.x, b.x) - ir)), x1 = std::min(rr, int(std::max(a.x, b.x) + ir + 1));
            int y0 = std::max(t, int(std::min(a.y, b.y) - ir)), y1 = std::min(bb, int(std::max(a.y, b.y) + ir + 1));
            double vx = double(b.x) - a.x, vy = double(b.y) - a.y, len2 = vx * vx + vy * vy;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    double px = x - a.x, py = y - a.y;
                    // u is the nearest point of the segment as a fraction of its length. Holding
                    // it to 0..1 makes the ends round, and a segment of no length uses 0. From
                    // (0,0) to (10,0) with width 3, pixel (11,1) is 1 * 1 + 1 * 1 = 2 from the
                    // end, within 2.25, and is set; pixel (12,1) gives 5 and is not.
                    double u = len2 > 0 ? std::clamp((px * vx + py * vy) / len2, 0.0, 1.0) : 0.0;
                    double ex = px - u * vx, ey = py - u * vy;
                    if (ex * ex + ey * ey <= r * r) m.set(x, y, 1);
                }
            if (pts.size() == 1) break;
        }
        uint32_t color = to_pixel(pen()->lp.lopnColor);
        // Painting waits until all segments are in the mask: where two of them overlap at a joint,
        // an XOR pen would otherwise flip the pixel twice and leave a hole.
        for (int y = t; y < bb; ++y)
            for (int x = l; x < rr; ++x)
                if (m.at(x, y)) plot(s, x, y, color, st.rop2);
    }

    // Takes device points. Wide pens ignore the dash style. Thin segments leave out their last
    // pixel, which the next segment then draws as its first, so each inner vertex is drawn once
    // and the final point of an open path stays blank. A single point draws nothing with a thin
    // pen.
    void stroke(const std::vector<POINT>& dev) {
        if (!pen_visible()) return;
        Surface s = surf();
        if (!s.px) return;
        int w = pen_width();
        if (w > 1) {
            wide_path(s, dev, w);
            return;
        }
        for (size_t i = 0; i + 1 < dev.size(); ++i) thin_segment(s, dev[i], dev[i + 1]);
    }

    // ---- primitives
    void line_to(int x, int y) override { stroke({to_dev(st.cp.x, st.cp.y), to_dev(x, y)}); }

    void polyline(const POINT* pts, int n) override {
        std::vector<POINT> dev;
        for (int i = 0; i < n; ++i) dev.push_back(to_dev(pts[i].x, pts[i].y));
        // Every polyline starts its dashes afresh, whereas successive line_to calls carry the
        // pattern on.
        dash_pos_ = 0;
        stroke(dev);
    }

    void polygon(const POINT* pts, int n) override {
        std::vector<POINT> dev;
        for (int i = 0; i < n; ++i) dev.push_back(to_dev(pts[i].x, pts[i].y));
        paint_brush(Region::polygon(dev.data(), n, st.poly_fill, 0, surf().h), nullptr, st.rop2);
        // Repeating the first point closes the outline. As each thin segment skips its end, the
        // closing one stops just before the start and does not draw that pixel again.
        dev.push_back(dev[0]);
        dash_pos_ = 0;
        stroke(dev);
    }

    void rectangle(int l, int t, int r, int b) override {
        POINT a = to_dev(l, t), c = to_dev(r, b);
        int x0 = std::min(a.x, c.x), x1 = std::max(a.x, c.x), y0 = std::min(a.y, c.y), y1 = std::max(a.y, c.y);
        // A box without width or height draws nothing, not even an outline.
        if (x1 <= x0 || y1 <= y0) return;
        if (!pen_visible()) {  // GDI fills one pixel less on the right and bottom without a pen
            paint_brush(Region::rect(x0, y0, x1 - 1, y1 - 1), nullptr, st.rop2);
            return;
        }
        int w = pen_width();
        if (w == 1) {
            // The fill stops one pixel inside the box and the frame takes the rest. For
            // (0,0)-(10,10) the brush covers 1 to 8 and the pen rows and columns 0 and 9, so no
            // pixel is combined twice under XOR.
            paint_brush(Region::rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1), nullptr, st.rop2);
            // Boxes up to two pixels across get a solid frame whatever the dash style. In a box
            // one pixel wide the dashed walk would go down and back up the same column and cancel
            // itself under XOR.
            if (x1 <= x0 + 2 || y1 <= y0 + 2 || (pen()->lp.lopnStyle & PS_STYLE_MASK) == PS_SOLID ||
                (pen()->lp.lopnStyle & PS_STYLE_MASK) == PS_INSIDEFRAME) {
                Region frame = Region::combine(Region::rect(x0, y0, x1, y1),
                                               Region::rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1), RGN_DIFF);
                BrushObj pb;
                pb.lb = LOGBRUSH{BS_SOLID, pen()->lp.lopnColor, 0};
                paint_brush(frame, &pb, st.rop2);
            } else {
                dash_pos_ = 0;
                // The corners use x1 - 1 and y1 - 1 because the right and bottom edges are
                // exclusive. Each side leaves out its end, so every corner is drawn once.
                stroke({POINT{x0, y0}, POINT{x1 - 1, y0}, POINT{x1 - 1, y1 - 1}, POINT{x0, y1 - 1}, POINT{x0, y0}});
            }
            return;
        }
        // The wide frame is centred on the edge pixels. With x0 = 0, x1 = 10 and a pen of 3, hw is
        // 1, outer spans [-1, 11) and inner [2, 8): the bars cover -1 to 1 and 8 to 10, around
        // pixels 0 and 9.
        int hw = w / 2;
        Region outer = Region::rect(x0 - hw, y0 - hw, x1 - 1 + (w - hw), y1 - 1 + (w - hw));
        Region inner = Region::rect(x0 - hw + w, y0 - hw + w, x1 - 1 + (w - hw) - w, y1 - 1 + (w - hw) - w);
        paint_brush(inner, nullptr, st.rop2);
        BrushObj pb;
        pb.lb = LOGBRUSH{BS_SOLID, pen()->lp.lopnColor, 0};
        paint_brush(Region::combine(outer, inner, RGN_DIFF), &pb, st.rop2);
    }

    // An ellipse tested at pixel centres. shrink shortens both half-axes, and once it uses one up
    // nothing is inside, so a pen wider than the ellipse leaves no interior.
    struct EllipseGeo {
        double cx, cy, a, b;
        bool inside(int x, int y, double shrink) const {
            double aa = a - shrink, bb = b - shrink;
            if (aa <= 0 || bb <= 0) return false;
            double u = (x - cx) / aa, v = (y - cy) / bb;
            return u * u + v * v <= 1.0;
        }
    };

    // Outline pixels (ring of `w` pixels inside the box) and the interior of an ellipse box.
    void ellipse_sets(int x0, int y0, int x1, int y1, int w, Mask& ring, Mask& fill) {
        // The centre is the mean of the first and last pixel: a box [0, 10) gives centre 4.5 and
        // half-axis 5, so columns 0 and 9 lie 4.5 away and are treated alike. The geometry uses
        // the full box even when the masks hold just its visible part.
        EllipseGeo g{(double(x0) + x1 - 1) / 2, (double(y0) + y1 - 1) / 2, (double(x1) - x0) / 2, (double(y1) - y0) / 2};
        for (int y = ring.y0; y < ring.y0 + ring.h; ++y)
            for (int x = ring.x0; x < ring.x0 + ring.w; ++x) {
                if (!g.inside(x, y, 0)) continue;
                bool in_inner;
                // For a thin pen, a pixel is interior when its four neighbours are also inside.
                // The neighbours are tested against the ellipse and not the mask, so the edge of
                // the surface does not produce a false outline. Wider pens take the band between
                // the ellipse and the one shrunk by w, which lies wholly inside the box, unlike
                // the frame of a wide rectangle.
                if (w == 1)
                    in_inner = g.inside(x - 1, y, 0) && g.inside(x + 1, y, 0) && g.inside(x, y - 1, 0) &&
                               g.inside(x, y + 1, 0);
                else
                    in_inner = g.inside(x, y, w);
                if (in_inner) fill.set(x, y, 1);
                else ring.set(x, y, 1);
            }
    }

    void ellipse(int l, int t, int r, int b) override {
        POINT a = to_dev(l, t), c = to_dev(r, b);
        int x0 = std::min(a.x, c.x), x1 = std::max(a.x, c.x), y0 = std::min(a.y, c.y), y1 = std::max(a.y, c.y);
        bool has_pen = pen_visible();
        // Without a pen the box loses its last column and row, as in rectangle; this has to happen
        // before the empty test.
        if (!has_pen) {
            --x1;
            --y1;
        }
        if (x1 <= x0 || y1 <= y0) return;
        Surface s = surf();
        if (!s.px) return;
        // the masks cover only the part of the box on the surface
        int cl = std::max(x0, 0), ct = std::max(y0, 0), cr = std::min(x1, s.w), cb = std::min(y1, s.h);
        if (cl >= cr || ct >= cb) return;
        Mask ring(cl, ct, cr, cb), fill(cl, ct, cr, cb);
        ellipse_sets(x0, y0, x1, y1, has_pen ? pen_width() : 1, ring, fill);
        paint_mask(s, fill, has_pen ? &ring : nullptr);
    }

    // Paints a mask with the brush (fill) and a ring with the pen colour, each pixel once.
    void paint_mask(const Surface& s, const Mask& fill, const Mask* ring) {
        // Turns the mask into a region of one-row bands so that paint_brush can handle hatching,
        // clipping and the raster operation.
        Region fr;
        for (int y = fill.y0; y < fill.y0 + fill.h; ++y) {
            std::vector<int> xs;
            for (int x = fill.x0; x < fill.x0 + fill.w; ++x) {
                if (!fill.at(x, y)) continue;
                // A pixel that touches the end of the current run extends it, otherwise it opens a
                // new one: pixels 3, 4, 5 and 9 give {3, 6, 9, 10}.
                if (!xs.empty() && xs.back() == x) xs.back() = x + 1;
                else xs.insert(xs.end(), {x, x + 1});
            }
            if (!xs.empty()) fr.bands.push_back(Band{y, y + 1, std::move(xs)});
        }
        paint_brush(fr, nullptr, st.rop2);
        if (!ring) return;
        uint32_t color = to_pixel(pen()->lp.lopnColor);
        for (int y = ring->y0; y < ring->y0 + ring->h; ++y)
            for (int x = ring->x0; x < ring->x0 + ring->w; ++x)
                if (ring->at(x, y)) plot(s, x, y, color, st.rop2);
    }

    void arc(int l, int t, int r, int b, int xs, int ys, int xe, int ye) override {
        if (!pen_visible()) return;
        POINT a = to_dev(l, t), c = to_dev(r, b), ps = to_dev(xs, ys), pe = to_dev(xe, ye);
        int x0 = std::min(a.x, c.x), x1 = std::max(a.x, c.x), y0 = std::min(a.y, c.y), y1 = std::max(a.y, c.y);
        if (x1 <= x0 || y1 <= y0) return;
        Surface s = surf();
        if (!s.px) return;
        int cl = std::max(x0, 0), ct = std::max(y0, 0), cr = std::min(x1, s.w), cb = std::min(y1, s.h);
        if (cl >= cr || ct >= cb) return;
        Mask ring(cl, ct, cr, cb), fill(cl, ct, cr, cb);
        // The fill mask is needed by ellipse_sets alone; an arc paints just the ring.
        ellipse_sets(x0, y0, x1, y1, pen_width(), ring, fill);
        double cx = (double(x0) + x1 - 1) / 2, cy = (double(y0) + y1 - 1) / 2;
        // The y difference is negated because device y grows downwards, so angles run
        // counter-clockwise as seen on the surface, from 0 to 2 pi.
        auto angle = [&](double x, double y) {
            double v = std::atan2(-(y - cy), x - cx);
            return v < 0 ? v + 2 * M_PI : v;
        };
        // The two points need not lie on the ellipse; only their direction from its centre counts.
        double start = angle(ps.x, ps.y), end = angle(pe.x, pe.y);
        double span = end - start;
        if (span <= 0) span += 2 * M_PI;  // counter-clockwise; equal points: the whole ellipse
        uint32_t color = to_pixel(pen()->lp.lopnColor);
        for (int y = ct; y < cb; ++y)
            for (int x = cl; x < cr; ++x) {
                if (!ring.at(x, y)) continue;
                // Measured from the start so that an arc across angle 0 works. From 350 to 20
                // degrees the span is -330 + 360 = 30; a pixel at 10 degrees is 20 from the start
                // and is drawn, one at 180 is 190 away and is not.
                double d = angle(x, y) - start;
                if (d < 0) d += 2 * M_PI;
                if (d <= span) plot(s, x, y, color, st.rop2);
            }
    }

    COLORREF set_pixel(int x, int y, COLORREF c) override {
        Surface s = surf();
        POINT p = to_dev(x, y);
        if (!s.px || !visible(s, p.x, p.y)) return CLR_INVALID;
        // The pixel is set directly, without the current raster operation. The return value is the
        // colour really stored, so on a monochrome surface it is black or white and may differ
        // from c.
        uint32_t v = for_surface(s, to_pixel(c));
        at(s, p.x, p.y) = v;
        return to_colorref(v);
    }

    COLORREF get_pixel(int x, int y) override {
        Surface s = surf();
        POINT p = to_dev(x, y);
        // A pixel that the clip region hides also reads as CLR_INVALID, even though it is on the
        // surface.
        if (!s.px || !visible(s, p.x, p.y)) return CLR_INVALID;
        return to_colorref(at(s, p.x, p.y));
    }

    // The region comes in logical coordinates. Without use_rop the brush simply replaces what is
    // there, whatever the DC's current operation.
    void fill_region(const Region& g, BrushObj* b, bool use_rop) override {
        paint_brush(region_to_dev(this, g), b, use_rop ? st.rop2 : R2_COPYPEN);
    }

    // R2_NOT ignores the brush colour, but a solid brush must be passed: with null the current
    // brush would be used, and a null-style or hatched one would leave pixels out.
    void invert_region(const Region& g) override { paint_brush(region_to_dev(this, g), stock_white(), R2_NOT); }

    static BrushObj* stock_white() { return as_brush(GetStockObject(WHITE_BRUSH)); }

    // With no source given, bit_blt returns false for an operation that needs one.
    bool pat_blt(int x, int y, int w, int h, DWORD rop) override { return bit_blt(x, y, w, h, nullptr, 0, 0, rop); }

    bool bit_blt(int x, int y, int w, int h, HDC__* src, int sx0, int sy0, DWORD rop) override {
        Surface d = surf();
        if (!d.px) return false;
        // The ternary code sits in bits 16 to 23 of the operation: SRCCOPY, 0x00CC0020, gives
        // 0xCC.
        uint8_t code = uint8_t((rop >> 16) & 0xFF);
        // Compares the table entries with source 1 (bits 2, 3, 6, 7) with those for source 0 (bits
        // 0, 1, 4, 5). For 0xCC they are 0x33 and 0, so the source matters; for 0x5A both are
        // 0x12, so it does not, and src may be null.
        bool uses_src = ((code >> 2) & 0x33) != (code & 0x33);
        // Added in 64 bits and held to the int range, so a huge width or height cannot wrap round.
        auto end = [](int v, int len) { return int(std::clamp<int64_t>(int64_t(v) + len, INT_MIN, INT_MAX)); };
        POINT p = to_dev(x, y), q = to_dev(end(x, w), end(y, h));
        // only the part of the block on the destination surface is worked on
        int dx0 = std::min(p.x, q.x), dy0 = std::min(p.y, q.y);
        int cx0 = std::max(dx0, 0), cy0 = std::max(dy0, 0);
        int cx1 = std::min(std::max(p.x, q.x), d.w), cy1 = std::min(std::max(p.y, q.y), d.h);
        Surface s;
        POINT sp{0, 0};
        if (uses_src) {
            if (!src) return false;
            s = raster_surface(src);
            if (!s.px) return false;
            sp = src->to_dev(sx0, sy0);
        }
        // A block entirely off the surface counts as success, but this comes after the source
        // checks, so an unusable source still fails.
        if (cx0 >= cx1 || cy0 >= cy1) return true;
        int cw = cx1 - cx0, ch = cy1 - cy0;
        BrushObj* b = brush();
        // The pattern is one colour for the whole block; no brush or a null-style one counts as 0.
        uint32_t pat = (b && b->lb.lbStyle != BS_NULL) ? for_surface(d, to_pixel(b->lb.lbColor)) : 0;
        const auto span_of = [](const Surface& f) {
            const auto a = reinterpret_cast<uintptr_t>(f.px);
            return std::pair<uintptr_t, uintptr_t>{a, a + size_t(f.h) * size_t(f.stride) * sizeof(uint32_t)};
        };
        // Compares the address ranges of both buffers, with exclusive ends, so ranges that merely
        // touch count as apart. Two DCs on the same bitmap overlap and take the copying path
        // below.
        if (uses_src && (span_of(s).second <= span_of(d).first || span_of(d).second <= span_of(s).first)) {
            // Pixels apart from the destination's cannot overlap: each straight from the source.
            const uint32_t sbk = to_pixel(src->st.bk), bk = to_pixel(st.bk), text = to_pixel(st.text);
            // The source start moves by as much as the destination was cut: with dx0 = -5, cx0 = 0
            // and sp.x = 20, reading begins at column 25.
            const int64_t sx = int64_t(sp.x) + (cx0 - dx0), sy = int64_t(sp.y) + (cy0 - dy0);
            // Only for colour to colour, where the source values need no conversion; the pattern
            // plays no part in these two codes.
            if (!s.mono && !d.mono && (code == 0x88 || code == 0xEE)) {
                and_or_rows(d, s, code == 0x88, cx0, cy0, cx1, cy1, sx, sy);
                return true;
            }
            for (int j = 0; j < ch; ++j) {
                const int64_t yy = sy + j;
                // Destination pixels with no source pixel behind them stay unchanged; the column
                // test below does the same.
                if (yy < 0 || yy >= s.h) continue;
                const uint32_t* row = s.px + size_t(yy) * size_t(s.stride);
                each_in_span(d, cy0 + j, cx0, cx1, [&](int xx) {
                    const int64_t sxx = sx + (xx - cx0);
                    if (sxx < 0 || sxx >= s.w) return;
                    uint32_t v = row[size_t(sxx)];
                    // From monochrome to colour, set pixels take this DC's background colour and
                    // clear ones its text colour. From colour to monochrome, pixels equal to the
                    // source DC's background become white and all others black.
                    if (s.mono && !d.mono) v = v ? bk : text;
                    else if (!s.mono && d.mono) v = v == sbk ? 0xFFFFFF : 0;
                    uint32_t& dv = at(d, xx, cy0 + j);
                    dv = rop3_apply(code, pat, v, dv);
                });
            }
            return true;
        }
        // copy the source block first, so overlapping blits within one surface are exact
        std::vector<uint32_t> block;
        // Marks the block entries that a source pixel really filled, since a 0 in block could
        // equally be black. Both vectors stay empty when the operation needs no source.
        std::vector<uint8_t> have;
        if (uses_src) {
            block.assign(size_t(cw) * size_t(ch), 0);
            have.assign(size_t(cw) * size_t(ch), 0);
            uint32_t sbk = to_pixel(src->st.bk);
            int64_t sx = int64_t(sp.x) + (cx0 - dx0), sy = int64_t(sp.y) + (cy0 - dy0);
            for (int j = 0; j < ch; ++j)
                for (int i = 0; i < cw; ++i) {
                    int64_t xx = sx + i, yy = sy + j;
                    if (xx < 0 || yy < 0 || xx >= s.w || yy >= s.h) continue;
                    uint32_t v = s.px[size_t(yy) * size_t(s.stride) + size_t(xx)];
                    if (s.mono && !d.mono) v = v ? to_pixel(st.bk) : to_pixel(st.text);
                    else if (!s.mono && d.mono) v = v == sbk ? 0xFFFFFF : 0;
                    block[size_t(j) * size_t(cw) + size_t(i)] = v;
                    have[size_t(j) * size_t(cw) + size_t(i)] = 1;
                }
        }
        for (int j = 0; j < ch; ++j)
            each_in_span(d, cy0 + j, cx0, cx1, [&](int xx) {
                size_t k = size_t(j) * size_t(cw) + size_t(xx - cx0);
                // uses_src has to be tested first, because without a source have holds no elements
                // to index.
                if (uses_src && !have[k]) return;
                uint32_t& dv = at(d, xx, cy0 + j);
                dv = rop3_apply(code, pat, uses_src ? block[k] : 0, dv);
            });
        return true;
    }

    // The marks' mask and colour blits (source AND or OR destination) of the destination
    // block [x0, x1) x [y0, y1), whose top-left pixel takes source pixel (sx, sy): the rows a
    // run at a time; a clip that is one rectangle cuts the block once.
    void and_or_rows(const Surface& d, const Surface& s, bool use_and, int x0, int y0, int x1, int y1, int64_t sx,
                     int64_t sy) {
        // Only where the source has pixels.
        const int64_t shift_x = sx - x0, shift_y = sy - y0;  // source minus destination
        // The shift turns a destination coordinate into a source one. With x0 = 20 and sx = -4 it
        // is -24, so x0 moves up to 24, where the source column is 0; the upper limits stop at the
        // source's far edges likewise.
        x0 = int(std::max<int64_t>(x0, -shift_x));
        x1 = int(std::min<int64_t>(x1, s.w - shift_x));
        y0 = int(std::max<int64_t>(y0, -shift_y));
        y1 = int(std::min<int64_t>(y1, s.h - shift_y));
        const std::vector<Band>& bands = st.clip.bands;
        // A clip that is a single rectangle is folded into the block's limits, so its rows need no
        // clip_span call.
        const bool one_rect = st.has_clip && bands.size() == 1 && bands[0].xs.size() == 2;
        if (one_rect) {
            x0 = std::max(x0, bands[0].xs[0]);
            x1 = std::min(x1, bands[0].xs[1]);
            y0 = std::max(y0, bands[0].y0);
            y1 = std::min(y1, bands[0].y1);
        } else if (st.has_clip && bands.empty()) {
            // A clip region without bands hides everything.
            return;
        }
        if (x0 >= x1 || y0 >= y1) return;
        for (int y = y0; y < y1; ++y) {
            // __restrict holds because bit_blt calls this only when the two buffers are apart; a
            // call with overlapping ones would break that promise.
            const uint32_t* __restrict in = s.px + size_t(y + shift_y) * size_t(s.stride);
            uint32_t* __restrict out = &at(d, 0, y);
            const auto run = [&](int a, int e) {
                const uint32_t* from = in + (a + shift_x);
                if (use_and)
                    for (int x = a; x < e; ++x) out[x] = *from++ & out[x] & 0xFFFFFF;
                else
                    for (int x = a; x < e; ++x) out[x] = (*from++ | out[x]) & 0xFFFFFF;
            };
            // A clip of several rectangles can split a row into several runs, and each finds its
            // own place in the source from the shift.
            if (st.has_clip && !one_rect) st.clip.clip_span(y, x0, x1, run);
            else run(x0, x1);
        }
    }

    void text_out(int x, int y, const char* str, int n) override;

private:
    // The device pixels drawing can reach: the surface, cut by the clip region's box.
    RECT visible_box(const Surface& s) const {
        // Only a bounding box: it saves glyph work, while plot still tests each pixel against the
        // exact clip region.
        RECT r{0, 0, s.w, s.h};
        if (!st.has_clip) return r;
        RECT c = st.clip.box();
        return RECT{std::max(r.left, c.left), std::max(r.top, c.top), std::min(r.right, c.right),
                    std::min(r.bottom, c.bottom)};
    }
    void draw_glyph(const Surface& s, FT_GlyphSlot g, int fx, int fy, const RECT& vis, uint32_t color);

    void init() {
        logpx_x = logpx_y = screen_caps().ppi;
        dc_init_state(this);
    }
    // True when the target is the selected bitmap; otherwise it is ext_, whose pixels belong to
    // the caller.
    bool memory_;
    Surface ext_;
    // Steps walked so far in the dash pattern. It carries over between segments and line_to calls
    // and returns to 0 on a MoveTo and at the start of a polyline, a polygon's outline or a dashed
    // rectangle.
    int64_t dash_pos_ = 0;
};

// Rasterises the parts of a loaded outline glyph (pen at pixel fx, fy) that meet `vis`, and
// plots them. The bitmap a full render would make is cut into tiles from its own top-left
// corner and only the tiles meeting `vis` are rendered: a glyph's pixels never depend on the
// surface or the clip (the rasteriser's result near a cut depends on where the cut is), and
// any glyph that fits in one tile comes out exactly as a full render.
void RasterDC::draw_glyph(const Surface& s, FT_GlyphSlot g, int fx, int fy, const RECT& vis, uint32_t color) {
    if (g->format != FT_GLYPH_FORMAT_OUTLINE) return;
    const int64_t tile = 256;
    // bitmap_top counts upwards from the baseline while device y grows downwards, hence the
    // subtraction.
    int64_t bx = int64_t(fx) + g->bitmap_left, by = int64_t(fy) - g->bitmap_top;
    int64_t bx1 = bx + g->bitmap.width, by1 = by + g->bitmap.rows;
    if (bx >= vis.right || bx1 <= vis.left || by >= vis.bottom || by1 <= vis.top) return;
    // Snaps to the tile that holds the first visible pixel, counting from the glyph's corner: with
    // b0 = 10 and v0 = 600 it is 10 + 590 / 256 * 256 = 522.
    auto first = [&](int64_t b0, int64_t v0) { return v0 > b0 ? b0 + (v0 - b0) / tile * tile : b0; };
    for (int64_t ty = first(by, vis.top); ty < std::min<int64_t>(by1, vis.bottom); ty += tile)
        for (int64_t tx = first(bx, vis.left); tx < std::min<int64_t>(bx1, vis.right); tx += tile) {
            int x0 = int(tx), y0 = int(ty), x1 = int(std::min(tx + tile, bx1)), y1 = int(std::min(ty + tile, by1));
            FT_Bitmap bm{};
            bm.width = unsigned(x1 - x0);
            bm.rows = unsigned(y1 - y0);
            // One bit per pixel in whole bytes, so 9 pixels take 2. The positive pitch puts the
            // top row first in the buffer.
            bm.pitch = int((bm.width + 7) / 8);
            bm.pixel_mode = FT_PIXEL_MODE_MONO;
            bm.num_grays = 2;
            std::vector<uint8_t> bits(size_t(bm.pitch) * bm.rows, 0);
            bm.buffer = bits.data();
            raster_work().glyph_pixels += int64_t(bm.width) * bm.rows;
            // the outline moves so that the tile's top-left pixel is the bitmap's first
            FT_Pos dx = FT_Pos(fx - x0) * 64, dy = FT_Pos(y1 - fy) * 64;
            // FreeType counts in 1/64 pixel with y upwards from the bitmap's bottom edge. With the
            // baseline at fy = 100 and the tile ending at y1 = 105, the outline moves up by 5 * 64
            // = 320.
            FT_Outline_Translate(&g->outline, dx, dy);
            FT_Error err = FT_Outline_Get_Bitmap(g->library, &g->outline, &bm);
            // Moved back before the error check, so that the next tile starts from the same
            // outline and shifts do not add up.
            FT_Outline_Translate(&g->outline, -dx, -dy);
            if (err) return;
            for (int y = std::max(y0, int(vis.top)); y < std::min(y1, int(vis.bottom)); ++y)
                for (int x = std::max(x0, int(vis.left)); x < std::min(x1, int(vis.right)); ++x) {
                    int r = y - y0, c = x - x0;
                    // The leftmost pixel is the highest bit: column 10 is in byte 1 under the mask
                    // 0x20.
                    if (bits[size_t(r) * size_t(bm.pitch) + size_t(c / 8)] & (0x80 >> (c % 8)))
                        plot(s, x, y, color, R2_COPYPEN);
                }
        }
}

void RasterDC::text_out(int x, int y, const char* str, int n) {
    FontObj* f = font();
    Surface s = surf();
    if (!f || !s.px || n == 0) return;
    auto* face = static_cast<FT_Face>(font_ft_face(f));
    const FontMetrics& m = f->m;
    double kx = std::fabs(sx()), ky = std::fabs(sy());
    // The escapement is in tenths of a degree, counter-clockwise. At 900 the direction is (0, -1),
    // up the surface, and the glyph tops point along (-1, 0), to the left.
    double a = f->lf.lfEscapement * M_PI / 1800.0;
    double dirx = std::cos(a), diry = -std::sin(a);  // along the text, device y down
    double upx = -std::sin(a), upy = -std::cos(a);  // towards the glyph tops
    POINT p = to_dev(x, y);
    double w = text_width(f, str, n) * kx;
    double asc = m.ascent * ky, desc = m.descent * ky;
    // TA_CENTER and TA_BASELINE contain the bits of TA_RIGHT and TA_BOTTOM, so they serve as masks
    // for the two alignment fields, and the results must be compared for equality rather than
    // tested as flags.
    UINT h = st.text_align & TA_CENTER, v = st.text_align & TA_BASELINE;
    double shift = h == TA_CENTER ? -w / 2 : h == TA_RIGHT ? -w : 0;
    // Moves the reference point to the baseline. With top alignment, an ascent of 12 and unrotated
    // text at y = 100, lift is -12 and the baseline lands at 112. ox and oy are the start from
    // which everything below is measured.
    double lift = v == TA_BASELINE ? 0 : v == TA_BOTTOM ? desc : -asc;
    double ox = p.x + dirx * shift + upx * lift, oy = p.y + diry * shift + upy * lift;
    auto corner = [&](double along, double up) {  // far-out corners are held at +-2^30
        auto held = [](double v) { return LONG(std::lround(std::clamp(v, -1073741824.0, 1073741824.0))); };
        return POINT{held(ox + dirx * along + upx * up), held(oy + diry * along + upy * up)};
    };
    // The cell spans the whole string from ascent to descent and turns with the text. It has to be
    // painted before the glyphs, or it would cover them.
    if (st.bk_mode == OPAQUE) {
        POINT cell[4] = {corner(0, asc), corner(w, asc), corner(w, -desc), corner(0, -desc)};
        BrushObj bb;
        bb.lb = LOGBRUSH{BS_SOLID, st.bk, 0};
        paint_brush(Region::polygon(cell, 4, ALTERNATE, 0, s.h), &bb, R2_COPYPEN);
    }
    uint32_t color = to_pixel(st.text);
    // Without a face, or above this size, just the glyphs are left out; background, underline and
    // strikeout are still drawn.
    if (face && m.em * ky <= 4096) {  // larger glyphs are not rasterised
        // The size is in 1/64 point, and at 72 dpi a point is a pixel, so an em of 16 pixels is
        // passed as 1024. The minimum of 1 keeps tiny text from asking for size 0.
        FT_Set_Char_Size(face, 0, FT_F26Dot6(std::max(1L, std::lround(m.em * ky * 64))), 72, 72);
        double ca = std::cos(a), sa = std::sin(a);
        double shear = f->synth_italic ? 0.2 : 0.0;
        // The entries are 16.16 fixed point. The slant of 0.2 moves a point 10 pixels above the
        // baseline 2 pixels along the text.
        FT_Matrix mt;  // rotation times the optional slant, in FreeType's y-up space
        mt.xx = FT_Fixed(std::lround(ca * 65536));
        mt.xy = FT_Fixed(std::lround((ca * shear - sa) * 65536));
        mt.yx = FT_Fixed(std::lround(sa * 65536));
        mt.yy = FT_Fixed(std::lround((sa * shear + ca) * 65536));
        RECT vis = visible_box(s);
        const double far = 1 << 29;  // pens this far out cannot reach any surface
        double along = 0;
        for (int i = 0; i < n; ++i) {
            uint8_t c = uint8_t(str[i]);
            double penx = ox + dirx * along, peny = oy + diry * along;
            // Advanced before anything can skip the glyph, so the later ones keep their places.
            // The sum stays in floating point, so rounding does not build up along the string.
            along += f->adv[c] * kx;
            // Written as a negated comparison so that a position that is not a number is skipped
            // as well.
            if (!(std::fabs(penx) < far && std::fabs(peny) < far)) continue;
            double fx = std::floor(penx), fy = std::floor(peny);
            // The whole pixels go to draw_glyph and the rest into the outline in 1/64 pixel: a pen
            // at (10.25, 20.75) gives fx = 10, fy = 20 and a delta of (16, -48), negative because
            // FreeType's y points up.
            FT_Vector delta{FT_Pos(std::lround((penx - fx) * 64)), FT_Pos(std::lround(-(peny - fy) * 64))};
            FT_Set_Transform(face, &mt, &delta);
            // loaded as an outline: the slot gives the box of the bitmap a full render would make
            if (FT_Load_Glyph(face, font_glyph(f, c), FT_LOAD_NO_HINTING | FT_LOAD_MONOCHROME | FT_LOAD_TARGET_MONO |
                                                         FT_LOAD_NO_BITMAP) != 0)
                continue;
            draw_glyph(s, face->glyph, int(fx), int(fy), vis, color);
        }
        // The face stays with the font after this call, so the rotation must not remain set for
        // its next use.
        FT_Set_Transform(face, nullptr, nullptr);
    }
    // A filled four-cornered bar along the text that starts up_from above the baseline and reaches
    // thick downwards; built from corner(), it turns with the escapement.
    auto bar = [&](double up_from, double thick) {
        POINT q[4] = {corner(0, up_from), corner(w, up_from), corner(w, up_from - thick), corner(0, up_from - thick)};
        BrushObj bb;
        bb.lb = LOGBRUSH{BS_SOLID, st.text, 0};
        paint_brush(Region::polygon(q, 4, ALTERNATE, 0, s.h), &bb, R2_COPYPEN);
    };
    // At least one pixel, so that the lines do not vanish in small text.
    double thick = std::max(1.0, std::round(m.underline_thickness * ky));
    // Adding half the thickness centres the bar: an underline position of 2 with thickness 2 runs
    // from 1 to 3 pixels below the baseline.
    if (f->lf.lfUnderline) bar(-m.underline_pos * ky + thick / 2, thick);
    if (f->lf.lfStrikeOut) bar(std::round(asc / 3) + thick / 2, thick);
}

}  // namespace

// One set of counters shared by all raster DCs; the drawing code here only adds to it.
RasterWork& raster_work() {
    static RasterWork w;
    return w;
}

// The kind check is what makes the cast valid. An invalid handle or another kind of DC gives an
// empty Surface, which bit_blt turns into a failed blit.
Surface raster_surface(HDC hdc) {
    if (!dc_valid(hdc) || hdc->kind != DcKind::Raster) return Surface{};
    return static_cast<RasterDC*>(hdc)->surf();
}

}  // namespace gdi

using namespace gdi;

// The pixels are not copied: the caller keeps ownership and must keep the buffer alive as long as
// the DC draws on it. The stride is in pixels and may exceed the width for padded rows, but not
// fall below it.
HDC gdi_raster_dc_over(uint32_t* pixels, int width, int height, int stride_pixels) {
    if (!pixels || width <= 0 || height <= 0 || stride_pixels < width) return nullptr;
    HDC dc = new RasterDC(pixels, width, height, stride_pixels);
    dc_register(dc);
    return dc;
}

// A null handle is allowed and gives a DC with the screen's DPI; an invalid one gives null. Only
// the DPI is taken over from the given DC, while bitmap, colours and other state start at their
// defaults.
HDC CreateCompatibleDC(HDC hdc) {
    if (hdc && !dc_valid(hdc)) return nullptr;
    HDC dc = new RasterDC();
    if (hdc) {
        dc->logpx_x = hdc->logpx_x;
        dc->logpx_y = hdc->logpx_y;
    }
    dc_register(dc);
    return dc;
}
