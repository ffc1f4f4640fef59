// Plot-area layout: margins, forced aspect, tic length and page-fraction placing.
// The margins are computed in double from single-precision rectangles; the polar constant
// is single precision (so a 400-unit polar frame gets a left margin of 52, not 53).
#include "plot/graph/layout.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "plot/graph/graph.h"
#include "plot/graph/page_graphs.h"
#include "plot/graph/titles.h"
#include "plot/kernel/display_list.h"
#include "plot/kernel/draw.h"
#include "plot/kernel/viewport.h"
#include "plot/render/curve_style.h"
#include "plot/render/page.h"
#include "plot/render/preview.h"
#include "plot/platform/win_messages.h"
#include "plot/render/rich_text.h"
#include "plot/shell/settings.h"
#include "plot/data/command_line.h"
#include "plot/data/sheet.h"
#include "plot/kernel/device.h"
#include "plot/kernel/memory.h"
#include "plot/render/marks.h"
#include "plot/render/print.h"
#include "plot/render/redraw.h"
#include "plot/data/reader.h"
#include "plot/data/add_curves.h"

namespace {
// The pending graph position and the plot rectangles; layout_reset assigns a fresh value.
struct LayoutState {
    float pending_rect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    // Set while pending_rect waits to be used; when it is 0, layout_page_position puts the whole
    // page back into pending_rect.
    unsigned char pending_position = 0;
    unsigned char creating_graph = 0;
    unsigned char startup_graph = 0;  // the first graph of start-up: no add-curve prompt
    float pixel_aspect = 1.0f;
    int32_t plot_rect_2d[4] = {0, 0, 0, 0};
    int32_t plot_rect_3d[4] = {0, 0, 0, 0};
    int polar_frame_colour = -1;
} layout_state;
}  // namespace

float (&layout_pending_rect)[4] = layout_state.pending_rect;
unsigned char& layout_pending_position = layout_state.pending_position;
unsigned char& layout_creating_graph = layout_state.creating_graph;
unsigned char& layout_startup_graph = layout_state.startup_graph;
float& layout_pixel_aspect = layout_state.pixel_aspect;
int32_t (&layout_plot_rect_2d)[4] = layout_state.plot_rect_2d;
int32_t (&layout_plot_rect_3d)[4] = layout_state.plot_rect_3d;
// A pointer, not a reference: layout_2d and layout_3d switch it to the rectangle they fill, so
// layout_reset has to set it back separately.
int32_t* layout_plot_rect = layout_plot_rect_2d;

// Takes the margins off a frame rectangle in place, with y running upwards. The two margins of a
// direction add up to a quarter of that side: a 400 by 400 frame loses 60 on the left, 40 on the
// right, 55 at the bottom and 45 at the top. For a polar graph the constant moves the plot to the
// left, taking from one margin what it adds to the other.
void layout_plot_margins(float& left, float& bottom, float& right, float& top, int polar) {
    const double w = (right - left) * 0.25;
    const double h = (top - bottom) * 0.25;
    const double k = polar ? LAYOUT_POLAR_K : 0.0f;
    left += static_cast<float>(std::trunc((0.6 - k) * w));
    right -= static_cast<float>(std::trunc((0.4 + k) * w));
    bottom += static_cast<float>(std::trunc(0.55 * h));
    top -= static_cast<float>(std::trunc(0.45 * h));
}

// Two percent of the shorter side less 1, cut to a whole number: 300 by 200 gives 0.02 * 200 - 1 =
// 3, while a shorter side of 1 to 99 gives 0.
int layout_tic_length(int width, int height) {
    return static_cast<int>(0.02 * std::min(width, height) - 1);
}

// Returns the height wanted for each unit of width. A factor other than 0 replaces the polar
// adjustment. If only the first side differs from 'c', the box is half as high; if only the second
// does, it is twice as high. With both or neither, the pixel aspect stands alone.
double layout_aspect(double factor, const char* polar_side) {
    double a = layout_pixel_aspect;
    if (factor != 0.0) return a * factor;
    if (polar_side && ((polar_side[0] == 'c') != (polar_side[1] == 'c'))) {
        if (polar_side[0] != 'c') a *= 0.5;
        if (polar_side[1] != 'c') a *= 2.0;
    }
    return a;
}

// Shrinks the box around its centre until its height is its width times a. With 400 by 300 and a =
// 1, the wanted height of 400 exceeds 300, so the box becomes 300 by 300 and left moves in by 50.
void layout_force_aspect_by(float& left, float& bottom, float& right, float& top, double a) {
    const double w = right - left;
    const double h = top - bottom;
    if (!(a > 0.0) || !std::isfinite(a)) return;  // a device without a usable aspect keeps its box
    double nw = w, nh = w * a;
    if (w * a > h) {
        nw = h / a;
        nh = h;
    }
    left = static_cast<float>(left + (w - nw) * 0.5);
    bottom = static_cast<float>(bottom + (h - nh) * 0.5);
    // Relies on left having been moved already, so these assignments cannot change places.
    right = static_cast<float>(left + nw);
    top = static_cast<float>(bottom + nh);
}

int layout_page_position(const float page[4], float out[4]) {
    if (!layout_pending_position) {
        layout_pending_rect[0] = layout_pending_rect[1] = 0.0f;
        layout_pending_rect[2] = layout_pending_rect[3] = 1.0f;
    }
    const float* f = layout_pending_rect;
    auto place = [&] {
        const float w = page[2] - page[0];
        const float h = page[3] - page[1];
        out[0] = page[0] + f[0] * w;
        out[1] = page[1] + f[1] * h;
        out[2] = page[0] + f[2] * w;
        out[3] = page[1] + f[3] * h;
    };
    place();
    // A reversed rectangle has a negative size and ends up here too. The pending position is
    // dropped and place runs again with the whole page.
    if (out[2] - out[0] < LAYOUT_MIN_POSITION || out[3] - out[1] < LAYOUT_MIN_POSITION) {
        layout_pending_position = 0;
        layout_pending_rect[0] = layout_pending_rect[1] = 0.0f;
        layout_pending_rect[2] = layout_pending_rect[3] = 1.0f;
        place();
        return 0;
    }
    return 1;
}

void layout_force_aspect(float rect[4], double factor) {
    const GraphRecord* g = graph_current;
    char sides[2] = {'c', 'c'};
    const bool polar = g && g->kind == GRAPH_POLAR;
    if (polar) {
        sides[0] = static_cast<char>(g->polar_side[0]);
        sides[1] = static_cast<char>(g->polar_side[1]);
    }
    layout_force_aspect_by(rect[0], rect[1], rect[2], rect[3], layout_aspect(factor, polar ? sides : nullptr));
}

// Returns how much wider the left (side 0) or bottom (side 1) margin must be for curves with
// private axes. start is the margin already there: with a private_room of 50 the need is 80, so a
// start of 60 gives 20 and a start of 90 gives 0.
int layout_room_for_private_titles(int start, int side) {
    const GraphRecord* g = graph_current;
    if (!g || page_rendering || side < 0 || side > 1) return 0;
    bool any = false;
    for (const CurveRecord* c = g->curves; c && !any; c = c->next)
        any = c->private_axes && c->axes[1 - side] > 5;
    if (!any) return 0;
    const int room = g->private_room[side] + 30;
    return room > start ? room - start : 0;
}

// A negative n shrinks the rectangle, and the same call with the opposite sign restores it.
void layout_inflate_rect(int32_t r[4], int n) {
    r[0] -= n;
    r[1] -= n;
    r[2] += n;
    r[3] += n;
}

// Empties and hides the objects of axis d but keeps their handles in the record, so a later layout
// can pass them on again.
void layout_clear_axis_objects(GraphRecord* graph, int d) {
    if (!graph || d < 0 || d > 2) return;
    const int32_t title = d < 3 ? graph->title_obj[d] : 0;
    for (int32_t h : {graph->axis_aux_obj[d], graph->axis_obj[d], graph->grid_obj[d], title}) {
        if (!h || !obj_exists(h)) continue;
        dl_clear(h);
        fwe_show(h, 0, 0);
    }
}

namespace {

// The parts of a rectangle that no graph above the current one covers, painted in a colour.
void paint_uncovered(const GraphRecord* g, int32_t l, int32_t t, int32_t r, int32_t b, int colour) {
    if (r <= l || b <= t) return;
    std::vector<RECT> strips;
    // Starts at g->next because later graphs in the page list lie on top.
    graph_background_strips(RECT{l, t, r, b}, g->next, &strips);
    for (const RECT& s : strips) draw_fill_rect(s.left, s.top, s.right, s.bottom, colour);
}

// Whether a graph above the current one covers part of a rectangle.
bool covered_above(const GraphRecord* g, const int32_t r[4]) {
    std::vector<RECT> strips;
    graph_background_strips(RECT{r[0], r[1], r[2], r[3]}, g->next, &strips);
    // Uncovered means that exactly the same rectangle comes back. A frame that only touches the
    // square already splits it, so the square counts as covered.
    return strips.size() != 1 || strips[0].left != r[0] || strips[0].top != r[1] || strips[0].right != r[2] ||
           strips[0].bottom != r[3];
}

// Art of a caption button by its region code, in colour 22.
void draw_button_art(const int32_t r[4], int code, bool full_page) {
    const int32_t l = r[0] + 2, t = r[1] + 2, rr = r[2] - 3, b = r[3] - 3;
    switch (code) {
    case LAYOUT_CODE_CLOSE:  // a cross of two diagonal lines
        draw_line(l, t, rr, b, 22);
        draw_line(l, b, rr, t, 22);
        break;
    case LAYOUT_CODE_RESIZE:  // a box, a double box while the frame fills the page
        draw_frame_rect(l, t, rr + 1, b + 1, 22);
        if (full_page) draw_frame_rect(l + 2, t - 1, rr + 2, b - 1, 22);
        break;
    case LAYOUT_CODE_MOVE:  // a short double line at the bottom
        draw_line(l, b - 1, rr, b - 1, 22);
        draw_line(l, b, rr, b, 22);
        break;
    default: break;
    }
}

// One caption button: a text object on the square, its region code, and its art where no
// graph above covers it.
void make_button(GraphRecord* g, int slot, int32_t left, int32_t top, int side, int code, bool full_page) {
    const int32_t r[4] = {left, top, left + side, top + side};
    fwe_select(g->frame_vp);
    g->chrome_obj[slot] = rtext_prepare_object_f(g->chrome_obj[slot], 0, r, FWE_KIND_CHILD);
    if (!g->chrome_obj[slot]) return;
    // Set before the cover test, so a covered button keeps its object and code and only goes
    // without its art.
    fwe_set_region_code(g->chrome_obj[slot], static_cast<uint32_t>(code));
    if (!covered_above(g, r)) draw_button_art(r, code, full_page);
    fwe_select(g->frame_vp);
}

// A resize grip at a corner (sx, sy: the directions into the frame): two short lines across
// the corner and a diagonal hatch.
void draw_grip(int32_t x, int32_t y, int sx, int sy, int t) {
    // With t = 3 the arms are 7 long and the hatch has three lines, 2 to 4 pixels from the corner;
    // with t = 1 there is no hatch.
    const int n = 2 * t + 1;
    draw_line(x, y, x + sx * n, y, 5);
    draw_line(x, y, x, y + sy * n, 5);
    for (int i = 1; i <= 2 * t - 3; ++i) draw_line(x + sx * (i + 1), y, x, y + sy * (i + 1), 5);
}

// Replaces the screen drawing when the device prints. The plot area is treated only if the frame
// of a lower graph overlaps it or colour 21 is mapped; otherwise nothing is drawn.
void draw_frame_device(GraphRecord* g) {
    int32_t plot[4];
    fwe_select(g->plot_vp);
    fwe_rect(g->plot_vp, plot);
    int overlaps = 0;
    for (const GraphRecord* o = g->prev; o; o = o->prev) {
        if (!o->frame_vp || !obj_exists(o->frame_vp) || !fwe_is_visible(o->frame_vp)) continue;
        int32_t f[4], i[4];
        fwe_rect(o->frame_vp, f);
        rect_intersect(i, f, plot);
        if (i[2] > i[0] && i[3] > i[1]) ++overlaps;
    }
    // Colour 21 counts as available only where the print colour map sets it; unset, the plot
    // area stays the paper.
    if (!overlaps && fwe_colour_or_fallback(21, -1) < 0) return;
    if (g->kind == GRAPH_POLAR) {
        layout_polar_frame_colour = 21;  // the polar frame fills its circle instead
        return;
    }
    // Inside the border's pen: PostScript pens are drawn wider than other devices' pens.
    const int w = std::max(1, print_line_weight);
    // For w = 4 the rectangle shrinks by 2 on each side, or by 6 for PostScript, where 4.5 * 1.5 =
    // 6.75 is cut to 6.
    layout_inflate_rect(plot, -(cstyle_postscript ? static_cast<int>((w + 0.5) * 1.5) : static_cast<int>(w * 0.5)));
    draw_fill_rect_r(plot, 21);  // the plot area is cleared under the curves
}

}  // namespace

int& layout_polar_frame_colour = layout_state.polar_frame_colour;

// On the screen this works from the outside in: gaps, bevel, outlines, caption strip with buttons,
// grips, and last the plot area in its own viewport. f shrinks along the way while frame keeps the
// full rectangle for the grips. flag asks for the outline of the plot area and has no effect in
// print.
void layout_draw_frame(int flag) {
    GraphRecord* g = graph_current;
    if (!g || !g->plot_vp || !obj_exists(g->plot_vp) || !g->frame_vp || !obj_exists(g->frame_vp)) return;
    if (fwe_device_kind == FWE_DEVICE_PRINT) {
        draw_frame_device(g);
        return;
    }
    fwe_select(g->frame_vp);
    dl_clear(g->frame_vp);
    int32_t plot[4], frame[4];
    fwe_rect(g->plot_vp, plot);
    layout_inflate_rect(plot, 1);
    fwe_rect(g->frame_vp, frame);
    RECT page{0, 0, 0, 0};
    page_area_rect(&page);
    const bool full_page = frame[0] <= page.left && frame[1] <= page.top && frame[2] >= page.right &&
                           frame[3] >= page.bottom;

    const int b = layout_frame_border();
    const int c = layout_caption_height();
    const int t = dev_hit_tolerance;
    const int side = 2 * t + 1;
    int32_t f[4] = {frame[0], frame[1], frame[2], frame[3]};
    if (b > 0) layout_inflate_rect(f, -(b - 1));
    const int border_colour = b > 0 ? 22 : 5;

    // The page background in the gaps between the frame and the plot area.
    paint_uncovered(g, f[0], f[1], f[2], plot[1], 20);
    // The upper and lower gaps take the full width and the side gaps only the height between them,
    // so no part is painted twice.
    paint_uncovered(g, f[0], plot[3], f[2], f[3], 20);
    paint_uncovered(g, f[0], plot[1], plot[0], plot[3], 20);
    paint_uncovered(g, plot[2], plot[1], f[2], plot[3], 20);

    // Bevel: light on the left and top, dark on the right and bottom; then two outlines.
    draw_line(f[0], f[3] - 1, f[0], f[1], 16);
    draw_line(f[0], f[1], f[2] - 1, f[1], 16);
    draw_line(f[2] - 1, f[1], f[2] - 1, f[3] - 1, 22);
    draw_line(f[0], f[3] - 1, f[2] - 1, f[3] - 1, 22);
    layout_inflate_rect(f, -1);
    for (int i = 0; i < 2; ++i) {
        const int32_t o[4] = {f[0] + i, f[1] + i, f[2] - i, f[3] - i};
        draw_frame_rect_r(o, i == 0 ? 16 : border_colour);
    }
    // Steps past the two outlines just drawn, so the caption does not cover them.
    layout_inflate_rect(f, -2);

    // The caption strip above the plot area, then its buttons.
    const int32_t row = f[1];
    // At least as high as a button, but never reaching into the plot area.
    const int32_t strip_bottom = std::min<int32_t>(plot[1], row + std::max(c, side));
    paint_uncovered(g, f[0], row, f[2], strip_bottom, 18);
    if (b < c) {
        draw_line(f[0], row, f[2], row, 22);
        draw_line(f[0], strip_bottom - 1, f[2], strip_bottom - 1, 22);
    }
    // Slots 0 and 1 sit at the left; 2 to 4 run inwards from the right edge. Each button keeps its
    // slot, so the next drawing passes the same object on again.
    make_button(g, 0, f[0], row, side, LAYOUT_CODE_CLOSE, full_page);
    make_button(g, 1, f[0] + side, row, side, LAYOUT_CODE_RESIZE, full_page);
    make_button(g, 2, f[2] - side, row, side, LAYOUT_CODE_CLOSE, full_page);
    make_button(g, 3, f[2] - 2 * side, row, side, LAYOUT_CODE_RESIZE, full_page);
    make_button(g, 4, f[2] - 3 * side, row, side, LAYOUT_CODE_MOVE, full_page);

    // Resize grips at the corners of a frame without a border.
    if (b == 0) {
        draw_grip(frame[0], frame[1], 1, 1, t);
        draw_grip(frame[2] - 1, frame[1], -1, 1, t);
        draw_grip(frame[0], frame[3] - 1, 1, -1, t);
        draw_grip(frame[2] - 1, frame[3] - 1, -1, -1, t);
    }

    // The plot area in the background colour, outlined one pixel inside with the flag.
    fwe_select(g->plot_vp);
    dl_clear(g->plot_vp);
    int32_t inner[4];
    fwe_rect(g->plot_vp, inner);
    draw_fill_rect_r(inner, 21);
    if (flag) {
        const int32_t outline[4] = {inner[0], inner[1], inner[2] - 1, inner[3] - 1};
        draw_frame_rect_r(outline, 15);
    }
}

// Draws in the middle of r and hands r back unchanged. For a width of 30, n is 10, which leaves a
// box 10 wide. Types 0 to 3 are triangles pointing left, down, right and up, given as quads with
// one corner repeated; type 10 is a flat bar, and other types draw nothing.
void layout_draw_button_glyph(int32_t r[4], int type, int colour) {
    const int n = static_cast<int>(0.35 * (r[2] - r[0]));
    layout_inflate_rect(r, -n);
    const int32_t l = r[0], t = r[1], rr = r[2], b = r[3];
    const int32_t mx = (l + rr) / 2, my = (t + b) / 2;
    int32_t q[8];
    switch (type) {
    case 0: { const int32_t p[8] = {l, my, rr, t, rr, b, l, my}; std::copy(p, p + 8, q); break; }
    case 1: { const int32_t p[8] = {l, t, rr, t, mx, b, mx, b}; std::copy(p, p + 8, q); break; }
    case 2: { const int32_t p[8] = {rr, my, l, b, l, t, rr, my}; std::copy(p, p + 8, q); break; }
    case 3: { const int32_t p[8] = {l, b, rr, b, mx, t, mx, t}; std::copy(p, p + 8, q); break; }
    default: q[0] = -1; break;
    }
    if (type >= 0 && type <= 3) {
        draw_quad(q, colour, colour);
    } else if (type == 10) {
        draw_line(l, my, rr, my, 0);
        draw_frame_rect(l, my - 1, rr, my + 2, colour);
    }
    layout_inflate_rect(r, n);
}

void layout_apply_page_position(float out[4], int apply) {
    RECT pr{0, 0, 0, 0};
    page_area_rect(&pr);
    const int32_t px[4] = {pr.left, pr.top, pr.right, pr.bottom};
    float page[4];
    fwe_rect_to_float(px, page);
    if (!layout_page_position(page, out)) return;  // too small: the whole page, nothing moves
    GraphRecord* g = graph_current;
    if (!apply || !layout_pending_position || !g || g->curves || !g->frame_vp) return;
    // Output stays off during the layout and then returns to its earlier setting, so the window is
    // redrawn once, after everything has moved.
    const int output = fwe_output_enabled();
    fwe_set_output_enabled(0);
    fwe_set_device_rect_f(g->frame_vp, out);
    layout_graph();
    fwe_set_output_enabled(output);
    layout_update_hidden();
    dev_redraw_window();
    // Used up now that a graph has taken it; had the graph held curves, it would stay pending for
    // the next graph_add.
    layout_pending_position = 0;
}

// Provides a graph to fill. A current graph without curves is used again when no sheet is open;
// otherwise a new one goes on top of the page list, becomes current and is laid out. The curve
// prompt or a redraw follows. Once layout_creating_graph is set, every way out has to clear it.
void graph_add() {
    if (page_view_open) page_view_close();
    GraphRecord* g = graph_current;
    const bool reuse = g && !g->curves && !sheet_is_open();
    int32_t replay = 0;
    if (!reuse) {
        if (g) {
            // A command file may add graphs before any was drawn: draw this one in full first.
            if (cmd_file_depth && !g->axis_obj[0]) {
                const uint8_t depth = cmd_file_depth;
                // Zeroed for this one redraw, so that it finds no command file in progress, then
                // put back.
                cmd_file_depth = 0;
                redraw_graph(3);
                cmd_file_depth = depth;
                replay = g->frame_vp;
            }
            if (!mem_shortage) title_hide_placeholders();
        }
        float rect[4];
        // apply is 0 because only the rectangle is wanted: the graph it is meant for does not
        // exist yet.
        layout_apply_page_position(rect, 0);
        layout_pending_position = 0;
        if (mem_shortage) return;
        layout_creating_graph = 1;
        GraphRecord* made = graph_new_record();
        if (!made) {
            layout_creating_graph = 0;
            return;
        }
        graph_list_append(made, &graph_page_list);
        // Must come before layout_graph, which takes its graph from graph_current.
        graph_current = made;
        made->frame_vp = fwe_create(rect, FWE_KIND_ORDINARY);
        if (made->frame_vp) fwe_set_region_code(made->frame_vp, LAYOUT_CODE_FRAME);
        layout_graph();
        // The new graph's plot area becomes the current viewport with the graph's ranges.
        if (made->plot_vp) {
            fwe_select(made->plot_vp);
            fwe_set_world(made->range[0], made->range[1], made->range[2], made->range[3]);
        }
        layout_creating_graph = 0;
        g = made;
    }
    if (!sheet_is_open() && !mem_shortage) {
        layout_update_hidden();
        // A reused graph brings the prompt whatever the setting says, a new one only with the
        // setting on; the start-up graph brings none.
        if ((app_settings.open_box_new_graphs || reuse) && !layout_startup_graph) cstyle_add_curve_command();
        if (!graph_current->curves) {
            redraw_graph(3);
            if (graph_current->kind == GRAPH_SURFACE) dev_redraw_window();
        }
    }
    if (!mem_shortage) {
        layout_update_hidden();
        graph_sync_menus();
    }
    // The graph that was drawn in full above is shown again last, if it still exists.
    if (replay && obj_exists(replay)) fwe_redraw(replay);
}

namespace {

// The bottom edge of the top viewport, or 0 without one. layout_2d uses it to turn a y counted
// from the top into one counted from the bottom.
int32_t device_height() {
    int32_t r[4] = {0, 0, 0, 0};
    if (fwe_top) fwe_rect(fwe_top->handle, r);
    return r[3];
}

// The plot viewport and every curve's drawing object at the plot rectangle.
void prepare_plot_objects(GraphRecord* g, const float rect[4], bool buckets_allowed) {
    fwe_select(g->frame_vp);
    g->plot_vp = rtext_prepare_object(g->plot_vp, 0, rect, FWE_KIND_CHILD);
    for (CurveRecord* c = g->curves; c; c = c->next) {
        const int32_t made = rtext_prepare_object(c->id, 0, rect, FWE_KIND_CHILD);
        // A handle of 0 means that no object was made, and the curve then keeps its old id.
        if (made && made != c->id) c->id = made;
        const bool grid = c->column_def && std::string_view(c->column_def) == "z";
        if (made) fwe_reset_buckets(made, buckets_allowed && (!c->dashed || grid) ? 1 : 0);
        // Back to the plot viewport, so that the next curve's object is prepared under it too.
        fwe_select(g->plot_vp);
    }
}

// The order matters: margins first, then the room for private titles, which is measured from those
// margins, and for polar graphs the aspect last, on the area that is left.
void layout_2d(GraphRecord* g) {
    float r[4];
    fwe_select(g->frame_vp);
    fwe_rect_f(g->frame_vp, r);
    const bool polar = g->kind == GRAPH_POLAR;
    layout_plot_margins(r[0], r[1], r[2], r[3], polar);
    if (g->kind == GRAPH_XY) {
        int32_t frame_px[4];
        fwe_rect(g->frame_vp, frame_px);
        r[0] += static_cast<float>(layout_room_for_private_titles(static_cast<int>(r[0]) - frame_px[0], 0));
        // frame_px counts down from the top, r up from the bottom. With a device height of 800 and
        // a frame bottom at 700, the frame starts 100 up, so r[1] = 155 means a margin of 55.
        r[1] += static_cast<float>(
            layout_room_for_private_titles(static_cast<int>(r[1]) - (device_height() - frame_px[3]), 1));
    }
    if (polar) layout_force_aspect(r, 0);
    prepare_plot_objects(g, r, true);
    fwe_rect(g->plot_vp, layout_plot_rect_2d);
    layout_plot_rect = layout_plot_rect_2d;
    const bool device = fwe_device_kind == FWE_DEVICE_PRINT;
    // In print the border is drawn here; on the screen layout_draw_frame outlines the plot area.
    if (device && g->border && !polar) draw_frame_rect_r(layout_plot_rect_2d, 15);
    int32_t inner[4];
    std::copy(layout_plot_rect_2d, layout_plot_rect_2d + 4, inner);
    if (!device) layout_inflate_rect(inner, -1);
    for (int d = 0; d < 2; ++d) {
        fwe_select(g->plot_vp);
        g->grid_obj[d] = rtext_prepare_object_f(g->grid_obj[d], 0, inner, FWE_KIND_CHILD);
    }
    // Hides the z axis objects, and below them the box, that a 3-D layout may have left on this
    // graph.
    if (g->axis_aux_obj[2]) layout_clear_axis_objects(g, 2);
    if (g->box3d_obj && obj_exists(g->box3d_obj)) {
        dl_clear(g->box3d_obj);
        fwe_show(g->box3d_obj, 0, 0);
    }
    layout_draw_frame(1);
}

// 3-D layout without the control panel: the frame's rectangle forced to the pixel aspect.
void layout_3d(GraphRecord* g) {
    float r[4];
    fwe_select(g->frame_vp);
    fwe_rect_f(g->frame_vp, r);
    r[1] += 1;
    r[3] -= 1;
    layout_force_aspect(r, 0);
    prepare_plot_objects(g, r, false);
    for (int d = 0; d < 3; ++d) {
        fwe_select(g->plot_vp);
        g->grid_obj[d] = rtext_prepare_object(g->grid_obj[d], 0, r, FWE_KIND_CHILD);
    }
    fwe_select(g->plot_vp);
    g->box3d_obj = rtext_prepare_object(g->box3d_obj, 0, r, FWE_KIND_CHILD);
    fwe_rect(g->plot_vp, layout_plot_rect_3d);
    layout_plot_rect = layout_plot_rect_3d;
    // The alternate axes are not shown in 3-D: their x and y objects are hidden and both
    // selections go back to 0.
    if (g->alternate) {
        layout_clear_axis_objects(g->alternate, 0);
        layout_clear_axis_objects(g->alternate, 1);
        g->axes_sel[0] = g->axes_sel[1] = 0;
    }
}

}  // namespace

// Lays out the current graph inside its existing frame and does nothing without one. Kinds up to
// GRAPH_POLAR go the 2-D way, the others the 3-D way. The tic length is worked out afterwards,
// because it depends on the final plot rectangle.
void layout_graph() {
    GraphRecord* g = graph_current;
    if (!g || !g->frame_vp || !obj_exists(g->frame_vp)) return;
    if (g->kind <= GRAPH_POLAR) layout_2d(g);
    else layout_3d(g);
    int32_t plot[4];
    fwe_rect(g->plot_vp, plot);
    g->tic_length = layout_tic_length(plot[2] - plot[0], plot[3] - plot[1]);
    g->tic_length_set = g->tic_length;
    // While a page is rendered or viewed, the hidden state and the titles are left alone.
    if (page_rendering || page_view_open) return;
    if (layout_creating_graph) layout_update_hidden();
    title_place_all(1);
}

int layout_frame_border() {
    // The setting is a byte, so 255 reads as -1 and counts as not set. The fallback is written
    // back, and later calls find it there.
    int b = static_cast<int8_t>(app_settings.frame_border);
    if (b < 0) {  // the main window's border, measured once and kept
        b = LAYOUT_BORDER_FALLBACK;
        app_settings.frame_border = static_cast<uint8_t>(b);
    }
    return b;
}

int layout_caption_height() {
    const int a = layout_frame_border();
    if (a == 0) return 0;
    // A border of 4 gives a caption height of 6 on a screen wider than 700 pixels and 4 on a
    // narrower one.
    return GetSystemMetrics(SM_CXSCREEN) > 700 ? a + a / 2 : a;
}

void layout_reset() {
    layout_state = LayoutState{};
    layout_plot_rect = layout_plot_rect_2d;
}
