// The recording kind of DC, for tests: it draws nothing and logs every call with its
// arguments as one line of text ("LineTo 10 20"), measuring text like every other kind.
#include <cstdio>
#include <string>

#include "plot/platform/gdi_internal.h"
#include "plot/platform/win_metafile.h"

namespace gdi {
namespace {

// Turns calls on a DC into strings, so a drawing sequence can be compared as text instead of
// pixels. State changes, selections and drawing calls each format one line and append it to the
// log held in the DC, so the lines stand in call order. Regions are reduced to their bounding
// boxes on the way. The free functions at the end create such a DC, copy its log out and empty it;
// the last two check the handle and its kind before they cast.
const char* state_name(WORD func) {
    switch (func) {
    case META_SAVEDC: return "SaveDC";
    case META_RESTOREDC: return "RestoreDC";
    case META_SETBKCOLOR: return "SetBkColor";
    case META_SETBKMODE: return "SetBkMode";
    case META_SETMAPMODE: return "SetMapMode";
    case META_SETROP2: return "SetROP2";
    case META_SETPOLYFILLMODE: return "SetPolyFillMode";
    case META_SETTEXTCOLOR: return "SetTextColor";
    case META_SETTEXTALIGN: return "SetTextAlign";
    case META_SETWINDOWORG: return "SetWindowOrgEx";
    case META_SETWINDOWEXT: return "SetWindowExtEx";
    case META_SETVIEWPORTORG: return "SetViewportOrgEx";
    case META_SETVIEWPORTEXT: return "SetViewportExtEx";
    case META_OFFSETVIEWPORTORG: return "OffsetViewportOrgEx";
    case META_MOVETO: return "MoveToEx";
    case META_INTERSECTCLIPRECT: return "IntersectClipRect";
    case META_EXCLUDECLIPRECT: return "ExcludeClipRect";
    // A non-null fallback is needed because note_state builds a std::string straight from the
    // result.
    default: return "State";
    }
}

// Appends " <v>" (built step by step: GCC 12 misreports chains of string operator+).
void num(std::string& s, long v) {
    s += ' ';
    s += std::to_string(v);
}

class RecordingDC final : public HDC__ {
public:
    explicit RecordingDC(int ppi) : HDC__(DcKind::Recording) {
        logpx_x = logpx_y = ppi;
        dc_init_state(this);
    }
    // Grows by one entry per logged call until gdi_recording_clear empties it.
    std::vector<std::string> log;

    // Arguments are widened to long; braces reject narrowing, which is why callers cast unsigned
    // colours and raster operations explicitly.
    void add(const char* name, std::initializer_list<long> v) {
        std::string s = name;
        for (long x : v) num(s, x);
        log.push_back(std::move(s));
    }

    int caps(int index) const override {
        switch (index) {
        case TECHNOLOGY: return DT_RASDISPLAY;
        case LOGPIXELSX: return logpx_x;
        case LOGPIXELSY: return logpx_y;
        // The surface poses as a page of 8.5 by 11 inches: 96 pixels per inch gives 816 by 1056.
        // The cast drops a fraction, so 75 gives a width of 637.
        case HORZRES: return int(8.5 * logpx_x);
        case VERTRES: return 11 * logpx_y;
        case NUMCOLORS: return -1;
        case BITSPIXEL: return 32;
        case PLANES: return 1;
        default: return 0;
        }
    }

    void note_state(WORD func, const std::vector<int>& p) override {
        std::string s = state_name(func);
        // colours are two words; coordinates are stored y first, as in metafile records
        if (func == META_SETBKCOLOR || func == META_SETTEXTCOLOR) {
            // The low word comes first: {255, 1} gives 255 + 65536 and is logged as 65791, in
            // decimal, unlike the hex colours of note_select.
            num(s, long(unsigned(p[0]) | (unsigned(p[1]) << 16)));
        } else if (p.size() == 2 && func != META_SETROP2 && func != META_SETBKMODE &&
                   func != META_SETPOLYFILLMODE && func != META_SETTEXTALIGN) {
            // Swapped back to x first: {20, 10} is logged as "10 20". The four modes excluded
            // above may also carry two words, but fall through to the last branch, which logs just
            // the first.
            num(s, p[1]);
            num(s, p[0]);
        } else if (p.size() == 4) {
            for (int i = 3; i >= 0; --i) num(s, p[size_t(i)]);
        } else if (!p.empty()) {
            num(s, p[0]);
        }
        log.push_back(std::move(s));
    }
    // Logs the object's attributes rather than its handle value, so equal pens, brushes or fonts
    // give equal lines. A kind other than these three is logged as a bitmap.
    void note_select(HGDIOBJ h, Kind k) override {
        // snprintf cuts a line that would exceed 159 characters.
        char buf[160];
        if (k == Kind::Pen) {
            const LOGPEN& lp = as_pen(h)->lp;
            std::snprintf(buf, sizeof buf, "SelectObject pen %u %d %06x", lp.lopnStyle, int(lp.lopnWidth.x),
                          lp.lopnColor);
        } else if (k == Kind::Brush) {
            const LOGBRUSH& lb = as_brush(h)->lb;
            std::snprintf(buf, sizeof buf, "SelectObject brush %u %06x", lb.lbStyle, lb.lbColor);
        } else if (k == Kind::Font) {
            const LOGFONT& lf = as_font(h)->lf;
            std::snprintf(buf, sizeof buf, "SelectObject font %s %d %d %d %d %d %d", lf.lfFaceName,
                          int(lf.lfHeight), int(lf.lfEscapement), int(lf.lfWeight), lf.lfItalic, lf.lfUnderline,
                          lf.lfCharSet);
        } else {
            std::snprintf(buf, sizeof buf, "SelectObject bitmap");
        }
        log.push_back(buf);
    }
    void note_select_clip(const Region* r) override {
        // A null region gets its own wording, which keeps it distinct from an empty region, whose
        // box logs as four zeros.
        if (!r) return log.push_back("SelectClipRgn none");
        RECT b = r->box();
        add("SelectClipRgn", {b.left, b.top, b.right, b.bottom});
    }
    void points(const char* name, const POINT* pts, int n) {
        std::string s = name;
        for (int i = 0; i < n; ++i) {
            // num supplies the space between points, giving for example "Polyline 1,2 3,4".
            num(s, pts[i].x);
            s += ',';
            s += std::to_string(pts[i].y);
        }
        log.push_back(std::move(s));
    }
    void line_to(int x, int y) override { add("LineTo", {x, y}); }
    void polyline(const POINT* pts, int n) override { points("Polyline", pts, n); }
    void polygon(const POINT* pts, int n) override { points("Polygon", pts, n); }
    void rectangle(int l, int t, int r, int b) override { add("Rectangle", {l, t, r, b}); }
    void ellipse(int l, int t, int r, int b) override { add("Ellipse", {l, t, r, b}); }
    void arc(int l, int t, int r, int b, int xs, int ys, int xe, int ye) override {
        add("Arc", {l, t, r, b, xs, ys, xe, ye});
    }
    COLORREF set_pixel(int x, int y, COLORREF c) override {
        add("SetPixel", {x, y, long(c)});
        // No surface holds pixels here, so the requested colour is returned unchanged.
        return c;
    }
    void text_out(int x, int y, const char* s, int n) override {
        std::string line = "TextOut";
        num(line, x);
        num(line, y);
        line += ' ';
        // Takes exactly n bytes, so s needs no terminator, but n must not be negative. The text
        // ends the line, so spaces within it cannot be confused with separators.
        line.append(s, size_t(n));
        log.push_back(std::move(line));
    }
    void fill_region(const Region& g, BrushObj* b, bool use_rop) override {
        RECT r = g.box();
        // The name depends on both arguments: without use_rop it is FillRect whatever the brush;
        // with it, a null brush means PaintRgn.
        add(use_rop ? (b ? "FillRgn" : "PaintRgn") : "FillRect", {r.left, r.top, r.right, r.bottom});
    }
    void invert_region(const Region& g) override {
        RECT r = g.box();
        add("InvertRgn", {r.left, r.top, r.right, r.bottom});
    }
    bool pat_blt(int x, int y, int w, int h, DWORD rop) override {
        add("PatBlt", {x, y, w, h, long(rop)});
        return true;
    }
    // The source DC is left out of the line; its coordinates are logged after the destination
    // rectangle.
    bool bit_blt(int x, int y, int w, int h, HDC__*, int sx, int sy, DWORD rop) override {
        add("BitBlt", {x, y, w, h, sx, sy, long(rop)});
        return true;
    }
};

}  // namespace
}  // namespace gdi

using namespace gdi;

HDC gdi_recording_dc_create(int logpixels) {
    // Zero or a negative resolution falls back to 96.
    HDC dc = new RecordingDC(logpixels > 0 ? logpixels : 96);
    dc_register(dc);
    return dc;
}

// Returns a copy, which later drawing or clearing does not alter. An invalid handle or another
// kind of DC gives an empty vector, just like a log with no entries.
std::vector<std::string> gdi_recording_log(HDC hdc) {
    if (!dc_valid(hdc) || hdc->kind != DcKind::Recording) return {};
    return static_cast<RecordingDC*>(hdc)->log;
}

void gdi_recording_clear(HDC hdc) {
    if (dc_valid(hdc) && hdc->kind == DcKind::Recording) static_cast<RecordingDC*>(hdc)->log.clear();
}
