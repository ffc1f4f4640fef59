// The printer kind of DC: Cairo PostScript, EPS and PDF surfaces at the printer's resolution
// (one device unit is one printer dot), the document and page calls with the abort procedure,
// and delivery of the finished job to a file or to a CUPS queue through libcups.
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo.h>
#include <cups/cups.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "plot/platform/gdi_internal.h"
#include "plot/platform/win_print.h"
#include "plot/platform/win_system.h"

namespace gdi {
namespace {

// One message shared by the printer code. Each failure overwrites it, and a later success does not
// clear it.
std::string& print_error_text() {
    static std::string s;
    return s;
}
void print_fail(const std::string& why) { print_error_text() = why; }

enum class Format { PostScript, Eps, Pdf };

void set_rgb(cairo_t* cr, COLORREF c) {
    // Cairo takes components from 0 to 1, so 128 becomes about 0.502.
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// Cairo gets FreeType faces of its own: it caches the size it last set on a face, so a face
// shared with the rasteriser (which sets sizes too) would print glyphs at stale sizes.
cairo_font_face_t* cairo_face_for(FontObj* f) {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        FT_Init_FreeType(&l);
        return l;
    }();
    // Keyed by file and face index, because one font file can hold several faces. Entries stay
    // until exit, so the returned face is borrowed and must not be destroyed by the caller.
    static auto* cache = new std::map<std::pair<std::string, int>, cairo_font_face_t*>();
    std::string file;
    int index = 0;
    if (!lib || !font_file(f, &file, &index)) return nullptr;
    auto key = std::make_pair(file, index);
    auto it = cache->find(key);
    // A font that failed to load is cached as null, so its file is not opened again for each
    // string.
    if (it != cache->end()) return it->second;
    FT_Face face = nullptr;
    cairo_font_face_t* cf = nullptr;
    if (FT_New_Face(lib, file.c_str(), index, &face) == 0) {
        FT_Select_Charmap(face, FT_ENCODING_UNICODE);
        // Hinting would fit outlines to a pixel grid, which does not suit output that is rescaled.
        // The FreeType face stays open, because the Cairo face goes on using it.
        cf = cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_NO_HINTING);
    }
    (*cache)[key] = cf;
    return cf;
}

// One print job at a time on a Cairo surface. The surface and context exist only between start_doc
// and end_doc or abort_doc, and shapes draw only while a page is open. Each shape calls begin,
// builds a path in printer dots, paints it with fill_path or stroke_path, and calls end.
class PrinterDC final : public HDC__ {
public:
    PrinterDC(Format f, std::string device, std::string file, const DEVMODE* dm)
        : HDC__(DcKind::Printer), fmt_(f), device_(std::move(device)), file_(std::move(file)) {
        int dpi = 300, dpiy = 0;
        // A DEVMODE value counts only if its dmFields bit is set. GDI's negative quality codes
        // fail the > 0 test and leave the default of 300.
        if (dm && (dm->dmFields & DM_PRINTQUALITY) && dm->dmPrintQuality > 0) dpi = dm->dmPrintQuality;
        if (dm && (dm->dmFields & DM_YRESOLUTION) && dm->dmYResolution > 0) dpiy = dm->dmYResolution;
        logpx_x = std::clamp(dpi, 36, 4800);
        // Without a y resolution of its own the printer uses the x value for both axes.
        logpx_y = std::clamp(dpiy > 0 ? dpiy : dpi, 36, 4800);
        if (dm && (dm->dmFields & DM_ORIENTATION)) landscape_ = dm->dmOrientation == DMORIENT_LANDSCAPE;
        if (dm && (dm->dmFields & DM_PAPERSIZE) && dm->dmPaperSize == DMPAPER_A4) {
            // Paper sizes are kept in inches: 210 mm is about 8.27. Any other paper keeps the
            // Letter default of 8.5 by 11.
            paper_w_ = 210 / 25.4;
            paper_h_ = 297 / 25.4;
        }
        if (dm && (dm->dmFields & DM_COLOR)) color_ = dm->dmColor != DMCOLOR_MONOCHROME;
        // Must follow the paper choice, or A4 would overwrite the swapped sides.
        if (landscape_) std::swap(paper_w_, paper_h_);
        dc_init_state(this);
    }
    // Releases a job still open when the DC goes away, the context before its surface, and removes
    // a scratch file left by an unfinished queue job.
    ~PrinterDC() override {
        if (cr_) cairo_destroy(cr_);
        if (surf_) cairo_surface_destroy(surf_);
        if (!tmp_.empty()) unlink(tmp_.c_str());
    }

    // Letter at 300 dpi gives 2550 by 3300 dots.
    int page_w() const { return int(std::lround(paper_w_ * logpx_x)); }
    int page_h() const { return int(std::lround(paper_h_ * logpx_y)); }

    int caps(int index) const override {
        switch (index) {
        case TECHNOLOGY: return DT_RASPRINTER;
        // The printable and the physical size are the same, so this printer reports no unprintable
        // margin.
        case HORZRES:
        case PHYSICALWIDTH: return page_w();
        case VERTRES:
        case PHYSICALHEIGHT: return page_h();
        // HORZSIZE and VERTSIZE are in millimetres: 8.5 inches is 215.9, reported as 216.
        case HORZSIZE: return int(std::lround(paper_w_ * 25.4));
        case VERTSIZE: return int(std::lround(paper_h_ * 25.4));
        case LOGPIXELSX: return logpx_x;
        case LOGPIXELSY: return logpx_y;
        case BITSPIXEL: return color_ ? 24 : 1;
        case PLANES: return 1;
        case NUMCOLORS: return color_ ? 256 : 2;
        case NUMBRUSHES:
        case NUMPENS: return -1;
        case RASTERCAPS: return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT;
        case ASPECTX:
        case ASPECTY: return 100;
        // The diagonal of the 100 by 100 aspect, 100 times the square root of 2, rounded.
        case ASPECTXY: return 141;
        default: return 0;
        }
    }

    // ---- the job
    int start_doc(const DOCINFO* info) {
        // A second start_doc during a job is refused, which protects the surface in use.
        if (in_doc_) return SP_ERROR;
        // An output name given here replaces the one from CreateDC. "FILE:" is a port name, not a
        // path, so it is ignored.
        if (info && info->lpszOutput && *info->lpszOutput && std::strcmp(info->lpszOutput, "FILE:") != 0)
            file_ = info->lpszOutput;
        title_ = info && info->lpszDocName ? info->lpszDocName : "document";
        std::string target = file_;
        if (target.empty()) {  // to a CUPS queue: the job is built in a private scratch file
            char dir[4096];
            if (!GetTempPath(sizeof dir, dir)) return fail("no temp folder for the print job");
            std::string t = std::string(dir) + "qm-job-XXXXXX";
            // mkstemp writes the final name into its argument, so it needs a writable buffer with
            // its own terminator.
            std::vector<char> buf(t.begin(), t.end());
            buf.push_back('\0');
            int fd = mkstemp(buf.data());
            if (fd < 0) return fail("cannot make the print job file");
            // mkstemp is used only to reserve a unique name; Cairo opens the file again by path.
            close(fd);
            // A non-empty tmp_ marks a queue job from here on: end_doc sends that file to CUPS,
            // and abort_doc and the destructor remove it.
            tmp_ = buf.data();
            target = tmp_;
        }
        // Cairo measures PDF and PostScript pages in points, 72 to the inch, so Letter is 612 by
        // 792.
        double w = paper_w_ * 72, h = paper_h_ * 72;
        if (fmt_ == Format::Pdf) surf_ = cairo_pdf_surface_create(target.c_str(), w, h);
        else surf_ = cairo_ps_surface_create(target.c_str(), w, h);
        // Cairo reports a failed creation through the status of the surface it returns, not
        // through a null pointer.
        if (cairo_surface_status(surf_) != CAIRO_STATUS_SUCCESS)
            return fail("cannot write " + target + ": " + cairo_status_to_string(cairo_surface_status(surf_)));
        // Has to be set before anything is drawn on the page.
        if (fmt_ == Format::Eps) cairo_ps_surface_set_eps(surf_, TRUE);
        if (fmt_ == Format::Pdf) cairo_pdf_surface_set_metadata(surf_, CAIRO_PDF_METADATA_TITLE, title_.c_str());
        else cairo_ps_surface_dsc_comment(surf_, ("%%Title: " + title_).c_str());
        cr_ = cairo_create(surf_);
        // Makes one user unit one printer dot: at 300 dpi a dot is 0.24 points. The drawing code
        // can then use device coordinates directly.
        cairo_scale(cr_, 72.0 / logpx_x, 72.0 / logpx_y);
        cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
        in_doc_ = true;
        aborted_ = false;
        // Job numbers count up from 1 for each DC, so a started job returns a positive value.
        return ++job_;
    }
    // Records the message and returns SP_ERROR, so a failing step can report and leave in one
    // statement.
    int fail(const std::string& why) {
        print_fail(why);
        return SP_ERROR;
    }
    // Asks the abort procedure, if there is one, whether to go on. On a refusal the job has
    // already been thrown away when this returns false, so the caller must not touch cr_ or surf_
    // afterwards.
    bool keep_going() {
        if (abort_ && !abort_(this, 0)) {
            aborted_ = true;
            abort_doc();
            return false;
        }
        return true;
    }
    int start_page() {
        if (!in_doc_ || in_page_) return SP_ERROR;
        // Asked before the page is marked open, so a refusal leaves no page behind.
        if (!keep_going()) return SP_APPABORT;
        in_page_ = true;
        return 1;
    }
    int end_page() {
        if (!in_page_) return SP_ERROR;
        in_page_ = false;
        // Emits the finished page. It must come before the abort question, because a refusal
        // destroys the context.
        cairo_show_page(cr_);
        if (!keep_going()) return SP_APPABORT;
        return 1;
    }
    int end_doc() {
        if (!in_doc_) return SP_ERROR;
        if (in_page_) end_page();
        in_doc_ = false;
        cairo_destroy(cr_);
        cr_ = nullptr;
        // Writes out what is still buffered. The status is read after this, to catch write errors
        // at the end, and before the surface is destroyed.
        cairo_surface_finish(surf_);
        cairo_status_t s = cairo_surface_status(surf_);
        cairo_surface_destroy(surf_);
        surf_ = nullptr;
        if (s != CAIRO_STATUS_SUCCESS) return fail(std::string("print output failed: ") + cairo_status_to_string(s));
        if (!tmp_.empty()) {
            const char* mime = fmt_ == Format::Pdf ? CUPS_FORMAT_PDF : CUPS_FORMAT_POSTSCRIPT;
            cups_option_t* opts = nullptr;
            // Names the format, so CUPS need not work it out from the file's content.
            int nopt = cupsAddOption("document-format", mime, 0, &opts);
            int id = cupsPrintFile(device_.c_str(), tmp_.c_str(), title_.c_str(), nopt, opts);
            cupsFreeOptions(nopt, opts);
            // The scratch file can go whether or not CUPS took the job, since cupsPrintFile has
            // finished reading it.
            unlink(tmp_.c_str());
            tmp_.clear();
            // CUPS job numbers are positive, and 0 means the job was not accepted.
            if (id == 0) return fail(std::string("printer ") + device_ + ": " + cupsLastErrorString());
        }
        return 1;
    }
    // Drops the job without sending it. A scratch file or a named output file is deleted, so a
    // caller that aborts loses the file it asked for.
    int abort_doc() {
        if (!in_doc_) return SP_ERROR;
        in_doc_ = in_page_ = false;
        if (cr_) cairo_destroy(cr_);
        cr_ = nullptr;
        if (surf_) {
            // Closes the output before the file is unlinked below.
            cairo_surface_finish(surf_);
            cairo_surface_destroy(surf_);
        }
        surf_ = nullptr;
        if (!tmp_.empty()) unlink(tmp_.c_str());
        else if (!file_.empty()) unlink(file_.c_str());  // no half-written output stays behind
        tmp_.clear();
        return 1;
    }
    // Set by SetAbortProc and called by keep_going with this DC and an error code of 0. Null means
    // the job is not questioned.
    ABORTPROC abort_ = nullptr;

    // ---- drawing
    bool begin() {
        // Every drawing call starts here. False means there is nothing to draw, because no page is
        // open or the mode is R2_NOP, and then end must not be called.
        if (!cr_ || !in_page_ || st.rop2 == R2_NOP) return false;
        cairo_save(cr_);
        if (st.has_clip) {
            // Clip bands are in device dots, and their x values pair up as left and right edges. A
            // clip without bands adds no rectangles, and clipping to an empty path hides
            // everything drawn.
            for (const Band& b : st.clip.bands)
                for (size_t i = 0; i + 1 < b.xs.size(); i += 2)
                    cairo_rectangle(cr_, b.xs[i], b.y0, b.xs[i + 1] - b.xs[i], b.y1 - b.y0);
            cairo_clip(cr_);
        }
        return true;
    }
    // Pairs with a begin that returned true. Restoring also drops the clip, dash, line width and
    // colour of the shape just drawn.
    void end() { cairo_restore(cr_); }
    // Raster operations other than black, white and no-op draw as copies on paper.
    COLORREF ink(COLORREF c) const {
        if (st.rop2 == R2_BLACK) c = 0;
        if (st.rop2 == R2_WHITE) c = 0xFFFFFF;
        // On a mono printer anything but pure white prints black, so even light grey 0xC0C0C0
        // becomes solid black.
        if (!color_ && c != 0xFFFFFF) c = 0;
        return c;
    }
    bool pen_visible() const { return pen() && (pen()->lp.lopnStyle & PS_STYLE_MASK) != PS_NULL; }
    bool brush_visible() const { return brush() && brush()->lb.lbStyle != BS_NULL; }
    // Strokes the current path and uses it up. With an invisible pen the path is still cleared,
    // because cairo_restore does not reset it and it would join the next shape.
    void stroke_path() {
        if (!pen_visible()) {
            cairo_new_path(cr_);
            return;
        }
        int w = dev_width(pen()->lp.lopnWidth.x);
        cairo_set_line_width(cr_, w);
        // Wide lines get round ends; a one-dot line is cut square so that it does not grow past
        // its end points.
        cairo_set_line_cap(cr_, w > 1 ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
        const std::vector<int>& dash = dash_pattern(pen()->lp.lopnStyle);
        // Only one-dot lines are dashed. The lengths are for 96 dpi, so at 300 dpi a dash of 18
        // becomes 56.25 dots.
        if (w == 1 && !dash.empty()) {  // cosmetic dash lengths scale with the resolution
            std::vector<double> d;
            for (int v : dash) d.push_back(v * logpx_x / 96.0);
            cairo_set_dash(cr_, d.data(), int(d.size()), 0);
        }
        set_rgb(cr_, ink(pen()->lp.lopnColor));
        cairo_stroke(cr_);
    }
    // With keep set the path survives for a stroke_path that follows. Without it the path is used
    // up, even when the brush is invisible.
    void fill_path(bool keep) {
        if (brush_visible()) {
            set_rgb(cr_, ink(brush()->lb.lbColor));
            cairo_set_fill_rule(cr_, st.poly_fill == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
            keep ? cairo_fill_preserve(cr_) : cairo_fill(cr_);
        } else if (!keep) {
            cairo_new_path(cr_);
        }
    }
    // Adding half a dot aims at the centre of the dot, so a one-dot line covers whole dots instead
    // of two halves.
    void move(POINT p) { cairo_move_to(cr_, p.x + 0.5, p.y + 0.5); }
    void line(POINT p) { cairo_line_to(cr_, p.x + 0.5, p.y + 0.5); }

    void line_to(int x, int y) override {
        if (!begin()) return;
        move(to_dev(st.cp.x, st.cp.y));
        line(to_dev(x, y));
        stroke_path();
        end();
    }
    void polyline(const POINT* pts, int n) override {
        // Reads pts[0] without testing n, so at least one point is needed.
        if (!begin()) return;
        move(to_dev(pts[0].x, pts[0].y));
        for (int i = 1; i < n; ++i) line(to_dev(pts[i].x, pts[i].y));
        stroke_path();
        end();
    }
    void polygon(const POINT* pts, int n) override {
        if (!begin()) return;
        move(to_dev(pts[0].x, pts[0].y));
        for (int i = 1; i < n; ++i) line(to_dev(pts[i].x, pts[i].y));
        cairo_close_path(cr_);
        // Filled first and stroked second, so the outline lies on top of the fill.
        fill_path(true);
        stroke_path();
        end();
    }
    void rectangle(int l, int t, int r, int b) override {
        if (!begin()) return;
        POINT a = to_dev(l, t), c = to_dev(r, b);
        // The mapping can flip an axis, so the corners are sorted after conversion.
        double x0 = std::min(a.x, c.x), x1 = std::max(a.x, c.x), y0 = std::min(a.y, c.y), y1 = std::max(a.y, c.y);
        if (pen_visible()) {
            // Right and bottom are exclusive, as in GDI: from 10 to 20 the path runs from 10.5 to
            // 19.5, and a one-dot pen covers dots 10 to 19.
            cairo_rectangle(cr_, x0 + 0.5, y0 + 0.5, x1 - x0 - 1, y1 - y0 - 1);
            fill_path(true);
            stroke_path();
        } else {
            // Without a pen the fill is one dot smaller, as in GDI: from 10 to 20 it covers dots
            // 10 to 18.
            cairo_rectangle(cr_, x0, y0, x1 - x0 - 1, y1 - y0 - 1);
            fill_path(false);
        }
        end();
    }
    // Adds a unit circle stretched to the box. The scaling is undone before the caller strokes,
    // since it would otherwise stretch the pen width as well.
    void ellipse_path(POINT a, POINT c) {
        double cx = (a.x + c.x) / 2.0, cy = (a.y + c.y) / 2.0;
        // Half a dot less keeps the outline inside the box: 10 to 20 gives radius 4.5. The floor
        // of 0.1 prevents a zero scale, which Cairo treats as an error.
        double rx = std::max(std::abs(c.x - a.x) / 2.0 - 0.5, 0.1), ry = std::max(std::abs(c.y - a.y) / 2.0 - 0.5, 0.1);
        cairo_save(cr_);
        cairo_translate(cr_, cx, cy);
        cairo_scale(cr_, rx, ry);
        cairo_new_sub_path(cr_);
        cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr_);
    }
    void ellipse(int l, int t, int r, int b) override {
        if (!begin()) return;
        ellipse_path(to_dev(l, t), to_dev(r, b));
        fill_path(true);
        stroke_path();
        end();
    }
    void arc(int l, int t, int r, int b, int xs, int ys, int xe, int ye) override {
        if (!begin()) return;
        POINT a = to_dev(l, t), c = to_dev(r, b), ps = to_dev(xs, ys), pe = to_dev(xe, ye);
        double cx = (a.x + c.x) / 2.0, cy = (a.y + c.y) / 2.0;
        double rx = std::max(std::abs(c.x - a.x) / 2.0 - 0.5, 0.1), ry = std::max(std::abs(c.y - a.y) / 2.0 - 0.5, 0.1);
        // Dividing by the radii turns the two points into angles on the unit circle, where the arc
        // is drawn. The points need not lie on the ellipse; only their direction from the centre
        // counts.
        double a0 = std::atan2((ps.y - cy) / ry, (ps.x - cx) / rx), a1 = std::atan2((pe.y - cy) / ry, (pe.x - cx) / rx);
        // With a0 = 0 and a1 = pi/2 the end becomes -3pi/2, and the arc runs over the top of the
        // page. Equal angles give a full ellipse.
        if (a1 >= a0) a1 -= 2 * M_PI;  // counter-clockwise on the page is decreasing angle here
        cairo_save(cr_);
        cairo_translate(cr_, cx, cy);
        cairo_scale(cr_, rx, ry);
        cairo_new_sub_path(cr_);
        cairo_arc_negative(cr_, 0, 0, 1, a0, a1);
        cairo_restore(cr_);
        stroke_path();
        end();
    }
    // Paints one device dot, whatever the mapping scale. It returns the colour asked for, not the
    // one ink chose, or CLR_INVALID when nothing can be drawn.
    COLORREF set_pixel(int x, int y, COLORREF c) override {
        if (!begin()) return CLR_INVALID;
        POINT p = to_dev(x, y);
        set_rgb(cr_, ink(c));
        cairo_rectangle(cr_, p.x, p.y, 1, 1);
        cairo_fill(cr_);
        end();
        return c;
    }
    void fill_region(const Region& g, BrushObj* b, bool) override {
        if (!b) b = brush();
        // begin is tested last, so an early return does not leave a saved Cairo state without its
        // end.
        if (!b || b->lb.lbStyle == BS_NULL || !begin()) return;
        // g is in logical units, while the rectangles below need device dots.
        Region d = region_to_dev(this, g);
        for (const Band& band : d.bands)
            for (size_t i = 0; i + 1 < band.xs.size(); i += 2)
                cairo_rectangle(cr_, band.xs[i], band.y0, band.xs[i + 1] - band.xs[i], band.y1 - band.y0);
        set_rgb(cr_, ink(b->lb.lbColor));
        cairo_fill(cr_);
        end();
    }
    void invert_region(const Region&) override {}  // paper cannot be inverted
    bool pat_blt(int x, int y, int w, int h, DWORD rop) override {
        // A temporary on the stack, not a registered handle; fill_region reads only its lb.
        BrushObj solid;
        if (rop == BLACKNESS || rop == WHITENESS) solid.lb = LOGBRUSH{BS_SOLID, rop == BLACKNESS ? 0u : 0xFFFFFFu, 0};
        else if (rop == PATCOPY && brush()) solid.lb = brush()->lb;
        else return true;
        // Uses the common region fill, so mapping, clip and ink apply here too. Raster operations
        // not listed above return true without drawing.
        fill_region(Region::rect(x, y, x + w, y + h), &solid, false);
        return true;
    }
    // Bitmaps from raster DCs: SRCAND paints only the source's black pixels and SRCPAINT only
    // its non-black ones (what the mask-then-colour pair needs); others paint as copies.
    bool bit_blt(int x, int y, int w, int h, HDC__* src, int sx0, int sy0, DWORD rop) override {
        // Without a source only the pattern operations make sense.
        if (!src) return pat_blt(x, y, w, h, rop);
        Surface s = raster_surface(src);
        if (!s.px || w <= 0 || h <= 0 || w > 16384 || h > 16384) return false;
        // After the argument checks, so bad input returns false with no saved state to undo.
        // Having no open page is not an error.
        if (!begin()) return true;
        // The source origin is converted by the source DC's own mapping, not the printer's.
        POINT sp = src->to_dev(sx0, sy0);
        cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(img));
        // Cairo gives the row length in bytes; the loop indexes 32-bit pixels.
        int stride = cairo_image_surface_get_stride(img) / 4;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                int xx = sp.x + i, yy = sp.y + j;
                // Zero is fully transparent, so pixels outside the source and pixels not shown
                // leave the paper as it is.
                uint32_t v = 0;
                if (xx >= 0 && yy >= 0 && xx < s.w && yy < s.h) {
                    uint32_t p = s.px[size_t(yy) * size_t(s.stride) + size_t(xx)] & 0xFFFFFF;
                    // Under SRCAND a black pixel becomes opaque 0xFF000000 and a white one stays
                    // transparent; under SRCPAINT it is the other way round.
                    bool show = rop == SRCAND ? p == 0 : rop == SRCPAINT ? p != 0 : true;
                    if (show) v = 0xFF000000u | p;
                }
                data[j * stride + i] = v;
            }
        // Cairo must be told that the pixels were written directly, or it may use stale content.
        cairo_surface_mark_dirty(img);
        POINT d = to_dev(x, y);
        cairo_set_source_surface(cr_, img, d.x, d.y);
        // Keeps pixel edges sharp when the image is scaled for output, and avoids blending shown
        // pixels with transparent ones.
        cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
        cairo_rectangle(cr_, d.x, d.y, w, h);
        cairo_fill(cr_);
        cairo_surface_destroy(img);
        end();
        return true;
    }
    void text_out(int x, int y, const char* s, int n) override;

private:
    Format fmt_;
    // An empty file_ sends the job to the queue device_. tmp_ is set only while such a job has a
    // scratch file.
    std::string device_, file_, tmp_, title_;
    // In inches, and already swapped for landscape.
    double paper_w_ = 8.5, paper_h_ = 11;
    bool landscape_ = false, color_ = true;
    cairo_surface_t* surf_ = nullptr;
    cairo_t* cr_ = nullptr;
    // in_page_ is true only while in_doc_ is.
    bool in_doc_ = false, in_page_ = false, aborted_ = false;
    int job_ = 0;
};

// Glyphs are placed with the same integer advances that measuring reports.
void PrinterDC::text_out(int x, int y, const char* s, int n) {
    FontObj* f = font();
    if (!f || n == 0 || !begin()) return;
    cairo_font_face_t* face = cairo_face_for(f);
    const FontMetrics& m = f->m;
    // Absolute scales, so a mapping that flips an axis does not mirror the text.
    double kx = std::fabs(sx()), ky = std::fabs(sy());
    // The escapement is in tenths of a degree: 900 gives pi/2.
    double a = f->lf.lfEscapement * M_PI / 1800.0;
    // Unit vectors along the baseline and up from it, with y growing downwards on the page. At 90
    // degrees the text runs along (0, -1) and up is (-1, 0).
    double dirx = std::cos(a), diry = -std::sin(a), upx = -std::sin(a), upy = -std::cos(a);
    POINT p = to_dev(x, y);
    double w = text_width(f, s, n) * kx, asc = m.ascent * ky, desc = m.descent * ky;
    // TA_CENTER contains the bit of TA_RIGHT, and TA_BASELINE that of TA_BOTTOM, so the masked
    // values are compared whole and not bit by bit.
    UINT h = st.text_align & TA_CENTER, v = st.text_align & TA_BASELINE;
    double shift = h == TA_CENTER ? -w / 2 : h == TA_RIGHT ? -w : 0;
    // How far the baseline lies above the given point: for top alignment it is one ascent below,
    // for bottom alignment one descent above.
    double lift = v == TA_BASELINE ? 0 : v == TA_BOTTOM ? desc : -asc;
    double ox = p.x + dirx * shift + upx * lift, oy = p.y + diry * shift + upy * lift;
    // Adds a bar that turns with the text. up0 and up1 are heights above the baseline and len is
    // measured along it; the caller then fills it.
    auto quad = [&](double up0, double up1, double len) {
        cairo_move_to(cr_, ox + upx * up0, oy + upy * up0);
        cairo_line_to(cr_, ox + dirx * len + upx * up0, oy + diry * len + upy * up0);
        cairo_line_to(cr_, ox + dirx * len + upx * up1, oy + diry * len + upy * up1);
        cairo_line_to(cr_, ox + upx * up1, oy + upy * up1);
        cairo_close_path(cr_);
    };
    if (st.bk_mode == OPAQUE) {
        // Covers the cell from ascent to descent, and must be painted before the glyphs.
        quad(asc, -desc, w);
        set_rgb(cr_, ink(st.bk));
        cairo_fill(cr_);
    }
    set_rgb(cr_, ink(st.text));
    // If the face could not be loaded, only the glyphs are left out; background and lines are
    // still drawn.
    if (face) {
        cairo_set_font_face(cr_, face);
        double em = m.em * ky, shear = f->synth_italic ? 0.2 : 0.0;
        cairo_matrix_t fm, rot;
        // The shear leans glyphs to the right for a font without an italic of its own: at 0.2, a
        // point 100 dots up moves 20 to the right. The minus sign is needed because y grows
        // downwards.
        cairo_matrix_init(&fm, em, 0, -shear * em, em, 0, 0);
        cairo_matrix_init_rotate(&rot, -a);
        // Shear and size apply first, then the rotation. It turns by -a because a positive angle
        // is clockwise in Cairo's page space.
        cairo_matrix_multiply(&fm, &fm, &rot);
        cairo_set_font_matrix(cr_, &fm);
        cairo_font_options_t* fo = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
        cairo_set_font_options(cr_, fo);
        cairo_font_options_destroy(fo);
        std::vector<cairo_glyph_t> glyphs(static_cast<size_t>(n));
        double along = 0;
        for (int i = 0; i < n; ++i) {
            // char may be signed, so without the cast a byte of 200 would index the advance table
            // at -56.
            uint8_t c = uint8_t(s[i]);
            glyphs[size_t(i)] = cairo_glyph_t{font_glyph(f, c), ox + dirx * along, oy + diry * along};
            along += f->adv[c] * kx;
        }
        cairo_show_glyphs(cr_, glyphs.data(), n);
    }
    // At least one dot, so thin lines do not vanish at low resolution.
    double thick = std::max(1.0, m.underline_thickness * ky);
    if (f->lf.lfUnderline) {
        // The bar is centred on underline_pos, which counts downwards from the baseline. The text
        // colour set before the glyphs still applies.
        quad(-m.underline_pos * ky + thick / 2, -m.underline_pos * ky - thick / 2, w);
        cairo_fill(cr_);
    }
    if (f->lf.lfStrikeOut) {
        quad(asc / 3 + thick / 2, asc / 3 - thick / 2, w);
        cairo_fill(cr_);
    }
    end();
}

// The kind is checked before the cast, so a screen, memory or metafile DC gives null and the
// public calls below return SP_ERROR.
PrinterDC* printer(HDC hdc) {
    return dc_valid(hdc) && hdc->kind == DcKind::Printer ? static_cast<PrinterDC*>(hdc) : nullptr;
}

// The queues of the CUPS server; none (and no error) when no server answers.
std::vector<std::string> cups_queues(std::string* default_queue) {
    std::vector<std::string> names;
    cups_dest_t* dests = nullptr;
    int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < n; ++i) {
        // Skips the named option sets of a queue, which would list the same queue twice.
        if (dests[i].instance) continue;
        names.push_back(dests[i].name);
        if (default_queue && dests[i].is_default) *default_queue = dests[i].name;
    }
    cupsFreeDests(n, dests);
    // With no default marked by CUPS the first queue serves. The string passed in should be empty,
    // as any earlier content would be kept.
    if (default_queue && default_queue->empty() && !names.empty()) *default_queue = names[0];
    return names;
}

// Cuts the text to fit, always terminates it and returns the length without the NUL: "abcdefg"
// with size 5 gives "abcd" and 4.
DWORD copy_out(const std::string& s, char* out, DWORD size) {
    if (!out || size == 0) return 0;
    DWORD n = std::min<DWORD>(DWORD(s.size()), size - 1);
    std::memcpy(out, s.data(), n);
    out[n] = '\0';
    return n;
}

}  // namespace
}  // namespace gdi

using namespace gdi;

HDC CreateDC(const char* driver, const char* device, const char* output, const DEVMODE* mode) {
    std::string drv = driver ? driver : "";
    // The cast keeps bytes above 127 from reaching tolower as negative values.
    for (char& c : drv) c = char(std::tolower(uint8_t(c)));
    Format f = Format::PostScript;
    if (drv == "pdf") f = Format::Pdf;
    else if (drv == "eps") f = Format::Eps;
    else if (drv != "pscript" && drv != "postscript" && drv != "ps") {
        print_fail("unknown printer driver '" + drv + "'");
        return nullptr;
    }
    std::string dev = device ? device : "";
    // an output that is neither the queue nor a port name ("FILE:", "LPT1:") is a file
    std::string out = output ? output : "";
    bool is_port = !out.empty() && out.back() == ':';
    // For device "laser", the outputs "laser" and "LPT1:" both leave file empty and select the
    // queue, while "out.ps" names a file.
    std::string file = (out.empty() || out == dev || is_port) ? "" : out;
    if (file.empty() && dev.empty()) {
        print_fail("no printer and no output file");
        return nullptr;
    }
    HDC dc = new PrinterDC(f, dev, file, mode);
    // Registered so that dc_valid accepts the handle; without it the printer calls would refuse
    // this DC.
    dc_register(dc);
    return dc;
}

int SetAbortProc(HDC hdc, ABORTPROC proc) {
    PrinterDC* p = printer(hdc);
    if (!p) return SP_ERROR;
    p->abort_ = proc;
    return 1;
}

int StartDoc(HDC hdc, const DOCINFO* info) {
    PrinterDC* p = printer(hdc);
    return p ? p->start_doc(info) : SP_ERROR;
}
int StartPage(HDC hdc) {
    PrinterDC* p = printer(hdc);
    return p ? p->start_page() : SP_ERROR;
}
int EndPage(HDC hdc) {
    PrinterDC* p = printer(hdc);
    return p ? p->end_page() : SP_ERROR;
}
int EndDoc(HDC hdc) {
    PrinterDC* p = printer(hdc);
    return p ? p->end_doc() : SP_ERROR;
}
int AbortDoc(HDC hdc) {
    PrinterDC* p = printer(hdc);
    return p ? p->abort_doc() : SP_ERROR;
}

std::vector<std::string> gdi_printer_list() {
    std::vector<std::string> out;
    // The form is name, driver, port. Passed to CreateDC, the repeated name matches the device and
    // so selects the queue.
    for (const std::string& q : cups_queues(nullptr)) out.push_back(q + ",pscript," + q);
    return out;
}

// Answers the two win.ini lookups that programs use to find printers, the default device and the
// device list, from the CUPS queues. Any other lookup, or an unknown queue name, returns the
// caller's default.
DWORD GetProfileString(const char* section, const char* key, const char* def, char* out, DWORD size) {
    std::string sec = section ? section : "";
    for (char& c : sec) c = char(std::tolower(uint8_t(c)));
    std::string dflt = def ? def : "";
    if (sec == "windows" && key && strcasecmp(key, "device") == 0) {
        std::string q;
        cups_queues(&q);
        return copy_out(q.empty() ? dflt : q + ",pscript," + q, out, size);
    }
    if (sec == "devices") {
        std::vector<std::string> qs = cups_queues(nullptr);
        if (!key) {  // every key, each NUL-terminated, then one more NUL
            if (!out || size < 2) return 0;
            DWORD n = 0;
            for (const std::string& q : qs) {
                // Leaves room for the name, its NUL and the closing NUL. The list ends at the
                // first name that does not fit, so no name is cut.
                if (n + q.size() + 2 > size) break;
                std::memcpy(out + n, q.c_str(), q.size() + 1);
                n += DWORD(q.size() + 1);
            }
            out[n] = '\0';
            if (n == 0) out[1] = '\0';
            // Counts each name with its NUL, but not the closing one: "a" and "bc" give 5.
            return n;
        }
        for (const std::string& q : qs)
            if (q == key) return copy_out("pscript," + q, out, size);
    }
    return copy_out(dflt, out, size);
}

BOOL OpenPrinter(const char* name, HANDLE* printer_out, void*) {
    // The handle is only a heap copy of the name, which the caller must release with ClosePrinter.
    // Whether such a queue exists is not checked.
    if (!name || !printer_out) return FALSE;
    *printer_out = new std::string(name);
    return TRUE;
}

BOOL ClosePrinter(HANDLE printer_handle) {
    delete static_cast<std::string*>(printer_handle);
    return printer_handle ? TRUE : FALSE;
}

LONG DocumentProperties(HWND, HANDLE, const char* device, DEVMODE* out, const DEVMODE* in, DWORD mode) {
    // Called without a buffer, it only reports the size to allocate. No dialog is shown in any
    // mode.
    if (!(mode & (DM_OUT_BUFFER | DM_IN_BUFFER)) || !out) return LONG(sizeof(DEVMODE));
    // Built in a local copy and written out at the end, so in and out may be the same buffer.
    DEVMODE d{};
    if (device) std::strncpy(d.dmDeviceName, device, CCHDEVICENAME - 1);
    d.dmSpecVersion = 0x0401;
    d.dmSize = sizeof(DEVMODE);
    // Marks every field filled in below as valid, because the PrinterDC constructor ignores values
    // whose bit is missing.
    d.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY | DM_COLOR | DM_YRESOLUTION;
    d.dmOrientation = DMORIENT_PORTRAIT;
    d.dmPaperSize = DMPAPER_LETTER;
    d.dmCopies = 1;
    d.dmPrintQuality = 300;
    d.dmYResolution = 300;
    d.dmColor = DMCOLOR_COLOR;
    // Only input fields flagged in dmFields replace the defaults; the others keep the values set
    // above.
    if ((mode & DM_IN_BUFFER) && in) {
        if (in->dmFields & DM_ORIENTATION) d.dmOrientation = in->dmOrientation;
        if (in->dmFields & DM_PAPERSIZE) d.dmPaperSize = in->dmPaperSize;
        if (in->dmFields & DM_COPIES) d.dmCopies = in->dmCopies;
        if (in->dmFields & DM_PRINTQUALITY) d.dmPrintQuality = in->dmPrintQuality;
        if (in->dmFields & DM_YRESOLUTION) d.dmYResolution = in->dmYResolution;
        if (in->dmFields & DM_COLOR) d.dmColor = in->dmColor;
    }
    *out = d;
    return IDOK_PRINTER;
}

// The pointer refers to the shared message and may become invalid at the next failure, so copy the
// text to keep it.
const char* gdi_print_error() { return print_error_text().c_str(); }
