// Page rendering and page layout.
#include "plot/render/page.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "plot/graph/autorange.h"
#include "plot/graph/graph.h"
#include "plot/graph/layout.h"
#include "plot/graph/legend.h"
#include "plot/graph/lines.h"
#include "plot/graph/notes.h"
#include "plot/graph/page_graphs.h"
#include "plot/data/command_line.h"
#include "plot/data/reader.h"
#include "plot/kernel/abort_poll.h"
#include "plot/kernel/device.h"
#include "plot/kernel/display_list.h"
#include "plot/kernel/draw.h"
#include "plot/kernel/draw_clip.h"
#include "plot/kernel/viewport.h"
#include "plot/platform/platform.h"
#include "plot/render/curve_style.h"
#include "plot/render/marks.h"
#include "plot/render/preview.h"
#include "plot/render/print.h"
#include "plot/render/redraw.h"
#include "plot/render/rich_text.h"
#include "plot/shell/messages.h"
#include "plot/shell/mouse.h"
#include "plot/shell/settings.h"
#include "plot/shell/startup.h"

// Lays graphs out on a page and draws them to the screen or to a print device, converting between
// window pixels, page units and the device pixels of the paper. A graph's page_rect holds window
// pixels; it is turned into a fraction of the screen box and then scaled to the target area.
// page_render saves the screen box and frame positions, draws each visible graph through
// page_draw_graph on the paper, and afterwards restores the screen layout unless a page view is in
// use. While page_rendering is set, the conversions measure against the saved box instead of the
// live one.
bool page_rendering = false;
bool page_view_open = false;
int page_orientation = 0;
float page_size[2] = {8.0f, 6.0f};
// In inches: page_window_to_page subtracts it and page_to_window adds it.
float page_offset[2] = {0.0f, 0.0f};
int page_resolution[2] = {96, 96};
float page_res_ratio = 1.0f;
float page_extent_f[4] = {0, 0, 0, 0};
uint8_t page_scale_text_by_graph = 1;
float page_base_text_size = 12.0f;
float page_text_scale = 1.0f;

namespace {

int32_t window_box[4] = {0, 0, 0, 0};  // the page object's box on the screen during rendering

// Orientation 1 swaps the two sides of the paper, so paper extents have to be read through here
// and not from PAGE_PAPER directly.
float paper(int d) { return PAGE_PAPER[page_orientation == 1 ? 1 - d : d]; }

// The page object's box on the screen (during rendering: as it was when rendering began).
void screen_rect(int32_t out[4]) {
    if (page_rendering) {
        std::memcpy(out, window_box, sizeof window_box);
        return;
    }
    // Without a top object the box stays empty, so code that divides by its extent has to test
    // that first.
    out[0] = out[1] = out[2] = out[3] = 0;
    if (fwe_top) fwe_rect(fwe_top->handle, out);
}

// The rectangle that shows the paper: the screen, or the page view's page rectangle.
void window_rect(int32_t out[4]) {
    if (!page_rendering && page_view_mode == 2) {
        std::memcpy(out, page_view_state.page, sizeof page_view_state.page);
        return;
    }
    screen_rect(out);
}


bool visible_graph(const GraphRecord* g) {
    return g->frame_vp && obj_exists(g->frame_vp) && fwe_is_visible(g->frame_vp);
}

// Hidden graphs are skipped and keep the page_rect they had.
void store_positions() {
    for (GraphRecord* g = graph_page_list; g; g = g->next)
        if (visible_graph(g)) fwe_rect(g->frame_vp, g->page_rect);
}

// Page units of one window pixel along d, 0 for a window without extent.
double page_units_per_pixel(int d, const int32_t win[4]) {
    const int32_t extent = win[d + 2] - win[d];
    if (extent <= 0) return 0.0;
    return double(paper(d)) * PAGE_UNITS_PER_INCH / double(extent);
}

}  // namespace

void page_paper_rect(float out[4]) {
    out[0] = out[1] = 0.0f;
    out[2] = float(page_resolution[0]) * paper(0);
    out[3] = float(page_resolution[1]) * paper(1);
}

void page_area_on_paper(float out[4]) {
    float p[4];
    page_paper_rect(p);
    // The page is centred on the paper. At 100 dots per inch, a page 8 inches wide on paper 11
    // inches wide runs from 150 to 950.
    const float w = page_size[0] * float(page_resolution[0]), h = page_size[1] * float(page_resolution[1]);
    out[0] = (p[2] - w) / 2.0f;
    out[1] = (p[3] - h) / 2.0f;
    out[2] = out[0] + w;
    out[3] = out[1] + h;
}

void page_rect_in_window(int32_t out[4]) {
    int32_t win[4];
    window_rect(win);
    const int32_t ww = win[2] - win[0], wh = win[3] - win[1];
    // The sizes are truncated to whole pixels before centring. A window 1101 pixels wide showing
    // 11 inches gives an 8 inch page 800 pixels, with 150 to its left and the spare pixel on its
    // right.
    const int32_t w = int32_t(float(ww) * page_size[0] / paper(0));
    const int32_t h = int32_t(float(wh) * page_size[1] / paper(1));
    out[0] = win[0] + (ww - w) / 2;
    out[1] = win[1] + (wh - h) / 2;
    out[2] = out[0] + w;
    out[3] = out[1] + h;
}

// The geometric mean of the sides gives one number for frames of different shape: 400 by 100
// counts as 200. A missing viewport counts as 0.
float page_graph_size(int32_t viewport) {
    if (!viewport || !obj_exists(viewport)) return 0.0f;
    int32_t r[4];
    fwe_rect(viewport, r);
    return std::sqrt(float(r[2] - r[0]) * float(r[3] - r[1]));
}

// Needs page_extent_f to be set, which page_render does before drawing. i & 1 selects the axis, as
// entries 0 and 2 are x and entries 1 and 3 are y. In a window from 0 to 1000, a left edge at 250
// is the fraction 0.25, which a page from 150 to 950 places at 350.
void page_graph_rect(const GraphRecord* g, int32_t out[4]) {
    int32_t win[4];
    screen_rect(win);
    const float* page = page_extent_f;
    for (int i = 0; i < 4; ++i) {
        const int d = i & 1;
        const int32_t extent = win[d + 2] - win[d];
        const float page_extent = page[d + 2] - page[d];
        const float f = extent > 0 ? float(g->page_rect[i] - win[d]) / float(extent) : 0.0f;
        out[i] = int32_t(std::lround(f * page_extent + page[d]));
    }
}

// The inverse of page_to_window up to rounding. prev, when given, receives the unconverted point.
void page_window_to_page(int32_t* x, int32_t* y, int32_t* prev) {
    int32_t win[4];
    window_rect(win);
    if (prev) prev[0] = *x, prev[1] = *y;
    *x = int32_t(std::lround((*x - win[0]) * page_units_per_pixel(0, win) - page_offset[0] * PAGE_UNITS_PER_INCH));
    *y = int32_t(std::lround((*y - win[1]) * page_units_per_pixel(1, win) - page_offset[1] * PAGE_UNITS_PER_INCH));
}

void page_to_window(int32_t* x, int32_t* y, int32_t* prev) {
    int32_t win[4];
    window_rect(win);
    if (prev) prev[0] = *x, prev[1] = *y;
    const double ux = page_units_per_pixel(0, win), uy = page_units_per_pixel(1, win);
    // A window without extent has no scale, so the coordinate is left as it was instead of being
    // divided by zero.
    if (ux > 0) *x = int32_t(std::lround((*x + page_offset[0] * PAGE_UNITS_PER_INCH) / ux + win[0]));
    if (uy > 0) *y = int32_t(std::lround((*y + page_offset[1] * PAGE_UNITS_PER_INCH) / uy + win[1]));
}

void page_rect_to_window(int32_t r[4]) {
    page_to_window(&r[0], &r[1], nullptr);
    page_to_window(&r[2], &r[3], nullptr);
}

void page_rect_window_to_page(int32_t r[4]) {
    page_window_to_page(&r[0], &r[1], nullptr);
    page_window_to_page(&r[2], &r[3], nullptr);
}

bool page_set_size(float width, float height) {
    // A page of no size would divide every conversion by zero.
    if (!(width > 0.0f) || !(height > 0.0f) || width > 100.0f || height > 100.0f) return false;
    // Both sides were checked before either is stored, so a refused size leaves the page
    // unchanged. The negated tests above also refuse NaN.
    page_size[0] = width;
    page_size[1] = height;
    return true;
}

void page_store_graph_positions() {
    if (page_view_mode == 2) {
        page_view_paint(1, 0, 0);
        return;
    }
    store_positions();
}

// Same centring as page_area_on_paper, but in page units, so it does not depend on the device
// resolution.
void page_area_on_paper_units(int32_t out[4]) {
    const float w = page_size[0] * PAGE_UNITS_PER_INCH, h = page_size[1] * PAGE_UNITS_PER_INCH;
    const float pw = paper(0) * PAGE_UNITS_PER_INCH, ph = paper(1) * PAGE_UNITS_PER_INCH;
    out[0] = int32_t(std::lround((pw - w) / 2.0f));
    out[1] = int32_t(std::lround((ph - h) / 2.0f));
    out[2] = int32_t(std::lround((pw + w) / 2.0f));
    out[3] = int32_t(std::lround((ph + h) / 2.0f));
}

// Maps like page_graph_rect, but into page units and with an area computed here, so it also works
// when no rendering has set page_extent_f.
void page_graph_paper_rect(const GraphRecord* g, int32_t out[4]) {
    int32_t win[4], area[4];
    screen_rect(win);
    page_area_on_paper_units(area);
    for (int i = 0; i < 4; ++i) {
        const int d = i & 1;
        const int32_t extent = win[d + 2] - win[d];
        const double f = extent > 0 ? double(g->page_rect[i] - win[d]) / double(extent) : 0.0;
        out[i] = int32_t(std::lround(f * (area[d + 2] - area[d]) + area[d]));
    }
}

// Reverses page_graph_paper_rect for a rectangle given in window pixels. With a page area from 100
// to 900, an edge at 300 is the fraction 0.25, stored as 250 in a screen box from 0 to 1000.
// Working on a copy leaves the caller's rectangle unchanged.
void page_graph_set_from_window(GraphRecord* g, const int32_t rect[4]) {
    int32_t r[4] = {rect[0], rect[1], rect[2], rect[3]}, win[4], area[4];
    page_rect_window_to_page(r);
    screen_rect(win);
    page_area_on_paper_units(area);
    for (int i = 0; i < 4; ++i) {
        const int d = i & 1;
        const int32_t extent = area[d + 2] - area[d];
        if (extent <= 0) return;
        const double f = double(r[i] - area[d]) / double(extent);
        g->page_rect[i] = int32_t(std::lround(f * (win[d + 2] - win[d]) + win[d]));
    }
}

// On a page 8 inches wide shown 800 pixels wide, a rectangle of 1000 pixels gives the fraction
// 1.25, and grow makes the page 10 inches wide. A fraction below 1 shrinks the page in the same
// way. The result is true when either side exceeds the page before any resizing.
bool page_size_from_rect(const int32_t rect[4], float fractions[2], int grow) {
    int32_t page[4];
    page_rect_in_window(page);
    bool over = false;
    for (int d = 0; d < 2; ++d) {
        const int32_t extent = page[d + 2] - page[d];
        fractions[d] = extent > 0 ? float(rect[d + 2] - rect[d]) / float(extent) : 1.0f;
        if (fractions[d] > 1.0f) over = true;
    }
    if (grow) page_set_size(page_size[0] * fractions[0], page_size[1] * fractions[1]);
    return over;
}

void page_draw_graph(GraphRecord* g, float aspect, int rebuild) {
    if (!g || !visible_graph(g)) return;
    GraphRecord* previous = graph_current;
    // The layout, mark and legend code works on graph_current, so the graph is made current for
    // the whole call and the previous one is put back at the end.
    graph_current = g;
    if (page_rendering) {
        int32_t r[4];
        page_graph_rect(g, r);
        fwe_set_device_rect(g->frame_vp, r);
    } else {
        fwe_set_device_rect(g->frame_vp, g->page_rect);
    }
    fwe_reset_buckets(g->frame_vp, rebuild);
    layout_graph();
    // Has to follow the layout, because the mark sizes can be taken from the plot viewport's box.
    cstyle_update_mark_sizes(aspect > 0 ? aspect : 1.0);
    if (page_rendering) {
        rtext_text_scale = page_text_scale;
        rtext_set_point_size(page_base_text_size);
    }
    // The curves' old display lists are emptied first, since redraw_draw_curves draws them again
    // below.
    for (CurveRecord* c = g->curves; c; c = c->next)
        if (obj_exists(c->id)) dl_clear(c->id);
    axis_autorange(3);
    draw_set_page_clip_viewport(g->plot_vp);
    redraw_draw_curves();
    // The plot area's frame box over the curves; its filling was done by the layout, before
    // them (filling it again here would paint over the curves).
    if (page_rendering && g->kind < GRAPH_SURFACE && g->kind != GRAPH_POLAR && g->border && g->plot_vp &&
        obj_exists(g->plot_vp)) {
        int32_t box[4];
        fwe_select(g->plot_vp);
        fwe_rect(g->plot_vp, box);
        // The frame lies on the viewport's own edge, so clipping is off while it is drawn and then
        // returns to its earlier setting.
        const bool clip = fwe_clip_to_viewport;
        fwe_clip_to_viewport = false;
        draw_frame_rect_r(box, 15);
        fwe_clip_to_viewport = clip;
    }
    // The clip to the plot area ends here, because the legend, notes and arrows may lie outside
    // it.
    draw_set_page_clip_viewport(0);
    legend_refresh();
    note_flush_pending();
    arrow_show_all(1);
    graph_current = previous;
}

// page_rendering must already be false, so that page_draw_graph moves the frames back to their
// page_rect in the window and not to paper pixels. Polling and output are saved and restored, as
// either may have been off before the call.
void page_redraw_screen_layout() {
    const BYTE polling = poll_enabled;
    poll_enabled = 0;
    if (fwe_top) fwe_rect(fwe_top->handle, window_box);  // the job gave the page object its box back
    const bool output = fwe_output;
    fwe_output = false;  // laid out and recorded again, then shown in one redraw
    for (GraphRecord* g = graph_page_list; g; g = g->next)
        if (visible_graph(g)) page_draw_graph(g, layout_pixel_aspect, 1);
    fwe_output = output;
    layout_update_hidden();
    poll_enabled = polling;
}

void page_render(const char* busy_text) {
    const bool view = print_output_kind == PRINT_TO_PAGE_VIEW;
    crosshair_erase();
    const int saved_kind = fwe_device_kind;
    const int32_t busy = busy_text && *busy_text && app_show_window ? msg_busy(busy_text) : 0;
    if (app_main_window) SetCursor(LoadCursor(nullptr, IDC_WAIT));
    // Has to run while page_rendering is still false, since screen_rect would otherwise copy
    // window_box onto itself.
    screen_rect(window_box);
    // Page sizes come from the screen layout, before any frame moves to the paper; in the
    // page view the positions stay as they were stored or moved there.
    if (page_view_mode != 2) store_positions();
    const bool began = print_begin();
    // Tests the job and not began, so that a job left by a failed start still reaches print_end;
    // the graph loop and the frame are skipped in that case.
    if (print_job) {
        page_rendering = true;
        page_area_on_paper(page_extent_f);
        for (int i = 0; i < 4; ++i) draw_extent[i] = int32_t(page_extent_f[i]);
        draw_extent_tracking = true;
        // Text scaling: each graph's size against the largest graph (or the whole page).
        float reference = 0.0f;
        for (GraphRecord* g = graph_page_list; g; g = g->next)
            if (visible_graph(g)) reference = std::max(reference, page_graph_size(g->frame_vp));
        if (app_settings.print_scale_full_page || reference <= 0.0f) {
            const int32_t w = window_box[2] - window_box[0], h = window_box[3] - window_box[1];
            reference = std::sqrt(float(w) * float(h));
        }
        // A page background only where the print colour map gives colour 20 a colour; white
        // is the paper itself and is left out, so that an EPS picture is not an opaque box
        // larger than its marks.
        const int background = fwe_colour_or_fallback(20, -1) >= 0 ? draw_mapped_colour(20) : -1;
        if (background >= 0 && dev_palette[background] != RGB(255, 255, 255) && fwe_top) {
            fwe_select(fwe_top->handle);
            const int32_t r[4] = {int32_t(page_extent_f[0]), int32_t(page_extent_f[1]), int32_t(page_extent_f[2]),
                                  int32_t(page_extent_f[3])};
            draw_fill_rect_r(r, 20);
        }
        // A print from a command file draws the curves too: their drawing waits for the end
        // of a file read only on the screen.
        const uint8_t depth = cmd_file_depth;
        cmd_file_depth = 0;
        for (GraphRecord* g = graph_page_list; g && began; g = g->next) {
            if (!visible_graph(g)) continue;
            // Measured before page_draw_graph moves the frame to the paper, so it is in the same
            // window pixels as the reference. A graph of size 400 against a reference of 800 gets
            // scale 0.5, and 12 point text becomes 6 point.
            const float size = page_graph_size(g->frame_vp);
            page_text_scale = page_scale_text_by_graph && reference > 0.0f ? size / reference : 1.0f;
            g->page_text_size = page_base_text_size * page_text_scale;
            if (!print_ok) break;
            page_draw_graph(g, page_res_ratio, 0);
        }
        if (began && print_ok && app_settings.print_frame) {  // a frame around the drawn extent
            // The gap is in inches: 0.5 at 300 dots per inch is 150 pixels. The x resolution
            // serves for both directions.
            const int32_t gap = int32_t(app_settings.print_frame_gap * float(page_resolution[0]));
            const bool clip = fwe_clip_to_viewport;
            fwe_clip_to_viewport = false;
            draw_frame_rect(draw_extent[0] - gap, draw_extent[1] - gap, draw_extent[2] + gap, draw_extent[3] + gap, 15);
            fwe_clip_to_viewport = clip;
        }
        cmd_file_depth = depth;
        print_end();
        // page_draw_graph sets the text scale only while rendering, so the last graph's scale
        // would otherwise carry over to the screen.
        page_text_scale = 1.0f;
        rtext_text_scale = 1.0f;
    }
    // The device kind and page_rendering have to be back before the screen layout below, as mark
    // sizes and frame positions depend on them.
    fwe_device_kind = saved_kind;
    page_rendering = false;
    draw_extent_tracking = false;
    // The page view keeps its page layout while it is open; it shows its page again instead.
    const bool in_view = view || page_view_mode == 2;
    if (!in_view) page_redraw_screen_layout();
    if (app_main_window) {
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
        mouse_restore_cursor();
    }
    if (busy) msg_busy_clear(busy, 0);
    // An ordinary print redraws the window at once. With the page view open, printing elsewhere
    // just requests a repaint, and rendering into the view itself does neither.
    if (app_main_window && !in_view) dev_redraw_window();
    else if (app_main_window && !view) InvalidateRect(app_main_window, nullptr, FALSE);
}

void page_fill_rect(const RECT* r, int colour) {
    // Window background around the graphs: drawn, not recorded (the window repaints it).
    if (!r || r->right <= r->left || r->bottom <= r->top || !fwe_output_enabled()) return;
    const int c = fwe_map_colour(colour);
    // A RECT excludes its right and bottom edges while the fill includes them, hence the - 1: from
    // 0 to 10 the pixels 0 to 9 are filled.
    if (c >= 0) dev_fill_rect(r->left, r->top, r->right - 1, r->bottom - 1, c);
}

// window_box needs no reset, because page_render fills it before setting page_rendering.
void page_reset() {
    page_rendering = false;
    page_view_open = false;
    page_orientation = 0;
    page_size[0] = 8.0f;
    page_size[1] = 6.0f;
    page_offset[0] = page_offset[1] = 0.0f;
    page_resolution[0] = page_resolution[1] = 96;
    page_res_ratio = 1.0f;
    std::fill(page_extent_f, page_extent_f + 4, 0.0f);
    page_scale_text_by_graph = 1;
    page_base_text_size = 12.0f;
    page_text_scale = 1.0f;
}
