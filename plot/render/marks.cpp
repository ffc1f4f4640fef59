// Data-point marks: shapes and character marks at a device point, error bars with their caps
// and gaps, the half-sizes of marks for the current graph, tic lengths and the colour ramp.
#include "plot/render/marks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "plot/graph/graph.h"
#include "plot/kernel/device.h"
#include "plot/kernel/display_list.h"
#include "plot/kernel/draw.h"
#include "plot/kernel/viewport.h"
#include "plot/render/curve_2d.h"
#include "plot/render/rich_text.h"
#include "plot/render/transform.h"
#include "plot/shell/settings.h"

namespace {
// The mark and error-bar look between calls; cstyle_marks_reset assigns a fresh value.
struct MarkState {
    int32_t mark_half[2] = {3, 3};
    int32_t cap_half[2] = {3, 3};
    int32_t override_colour = 0;
    uint8_t mark_char = 0;
    const char* mark_text = nullptr;
    int8_t mark_offset[2] = {0, 0};
    uint8_t point_colour = 19;
    uint8_t bars_mode = 0;
    int32_t bar_cap_half = 0;
    int32_t bar_base_y = 0;
    uint8_t nonsquare_pixels = 0;
    float device_aspect = 1.0f;
    int32_t output_frame[4] = {0, 0, 0, 0};
    uint8_t postscript = 0;
    uint8_t device_colour = 1;
} marks_state;
}  // namespace

// The public names are bound to the members of this one object, so a reset has to assign into
// marks_state; the references then see the fresh values.
int32_t (&cstyle_mark_half)[2] = marks_state.mark_half;
int32_t (&cstyle_cap_half)[2] = marks_state.cap_half;
int32_t& cstyle_override_colour = marks_state.override_colour;
uint8_t& cstyle_mark_char = marks_state.mark_char;
const char*& cstyle_mark_text = marks_state.mark_text;
int8_t (&cstyle_mark_offset)[2] = marks_state.mark_offset;
uint8_t& cstyle_point_colour = marks_state.point_colour;
uint8_t& cstyle_bars_mode = marks_state.bars_mode;
int32_t& cstyle_bar_cap_half = marks_state.bar_cap_half;
int32_t& cstyle_bar_base_y = marks_state.bar_base_y;
uint8_t& cstyle_nonsquare_pixels = marks_state.nonsquare_pixels;
float& cstyle_device_aspect = marks_state.device_aspect;
int32_t (&cstyle_output_frame)[4] = marks_state.output_frame;
uint8_t& cstyle_postscript = marks_state.postscript;
uint8_t& cstyle_device_colour = marks_state.device_colour;

namespace {

constexpr int kBackground = 21;
constexpr int kPageWhite = 20;

// The colour that clears the area behind a mark: the window background on screen, the
// page's own white during device output.
int clear_colour() { return fwe_device_kind == FWE_DEVICE_PRINT ? kPageWhite : kBackground; }

bool clear_behind() { return app_settings.clear_behind_markers != 0; }

// The fourth point repeats the first, which lets draw_quad draw a triangle. With y = 100 and sy =
// 8, apex_below moves the centre to 102, so the apex lands at 110 and the flat side at 94. Without
// filling or clearing, three lines leave the background visible.
void triangle(int32_t x, int32_t y, int32_t sx, int32_t sy, bool apex_below, bool filled, int colour) {
    // The centre moves by a quarter of the height so the triangle's area sits on the point.
    int32_t p[8];
    if (apex_below) {
        y += sy >> 2;
        const int32_t q[8] = {x, y + sy, x + sx, y - sy, x - sx, y - sy, x, y + sy};
        std::copy(q, q + 8, p);
    } else {
        y -= sy >> 2;
        const int32_t q[8] = {x, y - sy, x + sx, y + sy, x - sx, y + sy, x, y - sy};
        std::copy(q, q + 8, p);
    }
    if (filled) {
        draw_quad(p, colour, colour);
    } else if (clear_behind()) {
        draw_quad(p, clear_colour(), colour);
    } else {
        draw_line(p[0], p[1], p[2], p[3], colour);
        draw_line(p[2], p[3], p[4], p[5], colour);
        draw_line(p[4], p[5], p[0], p[1], colour);
    }
}

// A set cstyle_mark_text wins over the single character. Without it, code 2 becomes 'Y' and codes
// above 4 are drawn as they stand. The viewport's colours are read before the change and put back
// afterwards, so text drawn later keeps its own.
void character_mark(int32_t x, int32_t y, int type, int colour) {
    char one[2] = {0, 0};
    const char* text = cstyle_mark_text;
    if (!text) {
        uint8_t c = cstyle_mark_char;
        if (c <= 4) c = uint8_t('W' + c);  // characters 0-4 name the symbol marks 'W'..'['
        one[0] = char(c);
        text = one;
    }
    (void)type;
    ViewportRecord* vp = fwe_cur;
    const int fg = vp ? vp->fg : 15, bg = vp ? vp->bg : 0;
    fwe_set_colours(colour, clear_behind() ? kBackground : -2);
    rtext_draw_lines(text, x - cstyle_mark_offset[0], y + cstyle_mark_offset[1], 0.0);
    if (vp) fwe_set_colours(fg, bg);
}

// Composite marks draw both parts in the mark's colour.
void composite(int32_t x, int32_t y, int a, int b, int colour) {
    // A non-zero override also stops each part from clearing its background; otherwise the cross
    // of type 7 would wipe the circle drawn just before it. The outer call has already cleared the
    // area once. Parts must be simple shapes, because a nested composite would reset the override
    // too early.
    cstyle_override_colour = colour;
    cstyle_draw_mark(x, y, a, colour);
    cstyle_draw_mark(x, y, b, colour);
    cstyle_override_colour = 0;
}

}  // namespace

void cstyle_draw_mark(int32_t x, int32_t y, int type, int colour) {
    // Tested before the character branch, so a half-size of 0 turns character marks into dots as
    // well.
    if (cstyle_mark_half[0] == 0) type = MARK_DOT;
    if (cstyle_override_colour) colour = cstyle_override_colour;
    // Has to be read before colour 19 is replaced, since the point colour may be 7 and the request
    // could no longer be recognised.
    const bool rgb = colour == 19;  // triangles drawn in the point colour are filled
    if (colour == 19) colour = cstyle_point_colour;
    if (type >= MARK_CHAR) return character_mark(x, y, type, colour);
    const int32_t sx = cstyle_mark_half[0], sy = cstyle_mark_half[1];
    // Types 3, 4, 9 and 10 cover their own area and need no clearing; the open triangles 2 and 5
    // are cleared inside triangle().
    if (clear_behind() && !cstyle_override_colour) {
        switch (type) {
        case 0: case 6: case 7: case 11:
            draw_ellipse_filled(x, y, sx, clear_colour(), sx, sy, 0);
            break;
        case 1: case 8: case 12: case 13:
            draw_fill_rect(x - sx, y - sy, x + sx, y + sy, clear_colour());
            break;
        default: break;
        }
    }
    // On screen the x half-size is raised to at least 1, so it cannot signal this case and the
    // setting is tested directly.
    if (app_settings.mark_size == 0.0f) {
        draw_fill_rect(x, y, x, y, colour);
        return;
    }
    switch (type) {
    case 0: draw_ellipse(x, y, sx, colour, sx, sy, 0); break;
    case 1: draw_frame_rect(x - sx, y - sy, x + sx, y + sy, colour); break;
    case 2: triangle(x, y, sx, sy, true, rgb, colour); break;
    case 3: draw_ellipse_filled(x, y, sx, colour, sx, sy, 0); break;
    case 4: draw_fill_rect(x - sx, y - sy, x + sx, y + sy, colour); break;
    case 5: triangle(x, y, sx, sy, false, rgb, colour); break;
    case 6:
        draw_line(x - sx, y, x + sx, y, colour);
        draw_line(x, y - sy, x, y + sy, colour);
        break;
    case 7: composite(x, y, 0, 6, colour); break;
    case 8: composite(x, y, 1, 12, colour); break;
    case 9: triangle(x, y, sx, sy, false, true, colour); break;
    case 10: triangle(x, y, sx, sy, true, true, colour); break;
    case 11: composite(x, y, 0, MARK_DASH, colour); break;
    case 12:
        draw_line(x - sx, y - sy, x + sx, y + sy, colour);
        draw_line(x + sx, y - sy, x - sx, y + sy, colour);
        break;
    case 13: composite(x, y, 1, MARK_DASH, colour); break;
    case MARK_DASH: draw_line(x - sx, y, x + sx, y, colour); break;
    case MARK_DOT: draw_point(x, y, colour); break;
    default: break;  // no shape
    }
}

// With value -50, error 0.1, a relative error and an entire-bar length, h becomes -5, then -2.5,
// and the result is 2.5.
double cstyle_error_half_width(double value, double error) {
    double h = error;
    if (!app_settings.error_value_kind) h *= value;  // "(Error) * (X or Y value)"
    if (!app_settings.error_half_bar) h *= 0.5;      // "Entire bar (up && down)"
    return std::fabs(h);
}

// Maps both ends to device space, clears the bit in ends of a half that cannot be drawn, then
// draws the remaining halves from the point outwards. end[0] belongs to the value plus h, end[1]
// to the value minus h. map_off_range is tested after each mapping, before the next one can change
// it.
void cstyle_draw_error_bar(double x, double y, double error, int colour, int axis, int mark_drawn,
                           int32_t px, int32_t py, int ends) {
    if (colour == 19) colour = cstyle_point_colour;
    const double h = cstyle_error_half_width(axis == 0 ? x : y, error);
    const double dx = axis == 0 ? h : 0.0, dy = axis == 0 ? 0.0 : h;
    // A cap runs across its bar, so a horizontal bar takes the mark's y half-size and a vertical
    // one the x half-size.
    int32_t cap = axis == 0 ? cstyle_mark_half[1] : cstyle_mark_half[0];
    if (axis == 1 && cstyle_bars_mode && cstyle_bar_cap_half < cstyle_mark_half[0] && cstyle_mark_half[0] > 2)
        cap = cstyle_bar_cap_half;
    int32_t end[2][2];
    map_to_device_shifted(x + dx, y + dy, &end[0][0], &end[0][1]);
    if (map_off_range) ends &= ~1;
    const GraphRecord* g = graph_current;
    const GraphRecord* ry = g ? map_axes_record(g->axes_sel[1]) : nullptr;
    // On a non-linear y axis an end at or below zero has no position: y = 5 with h = 7 would reach
    // -2. A range value is mapped in its place.
    if (axis == 1 && ry && !ry->linear[1] && y - dy <= 0)
        map_to_device_shifted(x, ry->range[1], &end[1][0], &end[1][1]);  // the axis minimum
    else
        map_to_device_shifted(x - dx, y - dy, &end[1][0], &end[1][1]);
    if (map_off_range) ends &= ~2;
    // Device y grows downward, so a point at 100 over a base at 300 keeps the upper half, and a
    // point below the base keeps the lower one.
    if (axis == 1 && cstyle_bars_mode) ends &= py <= cstyle_bar_base_y ? 1 : 2;
    const bool gap = plot_gap_marks != 0 && mark_drawn;
    const int along = axis == 0 ? 0 : 1;
    const int32_t p[2] = {px, py};
    for (int half = 0; half < 2; ++half) {
        if (!(ends & (1 << half))) continue;
        int32_t start[2] = {px, py};
        const int32_t* e = end[half];
        const int32_t dist = std::abs(e[along] - p[along]);
        // With a half-size of 5 and the point at 100, an end at 140 starts the line at 105; an end
        // at 104 is closer than the mark's edge, so that half is skipped together with its cap.
        if (gap) {
            const int32_t m = cstyle_mark_half[along];
            if (m >= dist) continue;  // the mark covers this half
            start[along] += e[along] >= p[along] ? m : -m;
        }
        draw_line(start[0], start[1], e[0], e[1], colour);
        if (axis == 0)
            draw_line(e[0], e[1] - cap, e[0], e[1] + cap, colour);
        else
            draw_line(e[0] - cap, e[1], e[0] + cap, e[1], colour);
    }
}

namespace {

// Half-sizes from a reference rectangle and a size factor.
void half_sizes(const int32_t ref[4], double factor, double aspect, int32_t out[2]) {
    // The factor is a percentage of the shorter side: 600 by 450 with factor 1 gives 4.5, which
    // rounds to 5.
    const double c = std::min(ref[2] - ref[0], ref[3] - ref[1]);
    double d = c * factor * 0.01;
    const GraphRecord* g = graph_current;
    if (g && g->kind >= GRAPH_SURFACE) d *= 0.5;
    const bool screen = fwe_device_kind != FWE_DEVICE_PRINT;
    // In print there is no such minimum: a value below 1 is truncated to 0, and cstyle_draw_mark
    // then draws a dot.
    if (screen && d < 1.0) d = 1.0;
    if (d > 1.0) {
        out[0] = int32_t(d + 0.5);
        out[1] = int32_t(d * aspect + 0.5);
    } else {
        out[0] = out[1] = int32_t(d);
    }
    // This replaces the y value computed with the aspect argument. A half-size of 12 with a device
    // aspect of 2 becomes 6 across and 12 down.
    if (!screen && cstyle_nonsquare_pixels && cstyle_device_aspect > 0) {
        out[1] = out[0];
        out[0] = int32_t(out[0] / cstyle_device_aspect);
    }
}

}  // namespace

// Reads the plot viewport's box, so the graph has to be laid out first. Marks take mark_size
// percent of the chosen rectangle, caps a fixed 1 percent. Printing with neither a plot box nor an
// output frame leaves the rectangle empty, and both sizes become 0.
void cstyle_update_mark_sizes(double aspect) {
    const GraphRecord* g = graph_current;
    int32_t ref[4] = {0, 0, 0, 0};
    const bool have_plot = g && g->plot_vp > 0 && obj_exists(g->plot_vp);
    const bool frame_set = cstyle_output_frame[2] > cstyle_output_frame[0];
    if (app_settings.scale_markers && have_plot) {
        std::copy(obj_lookup(g->plot_vp)->box, obj_lookup(g->plot_vp)->box + 4, ref);
    } else if (fwe_device_kind == FWE_DEVICE_PRINT) {
        if (frame_set)
            std::copy(cstyle_output_frame, cstyle_output_frame + 4, ref);
        else if (have_plot)
            std::copy(obj_lookup(g->plot_vp)->box, obj_lookup(g->plot_vp)->box + 4, ref);
    } else {
        // The window's drawing area shrunk to 75% of its width and height.
        ref[2] = int32_t((dev_box[2] - dev_box[0]) * 0.75);
        ref[3] = int32_t((dev_box[3] - dev_box[1]) * 0.75);
    }
    half_sizes(ref, app_settings.mark_size, aspect, cstyle_mark_half);
    half_sizes(ref, 1.0, aspect, cstyle_cap_half);
}

int plot_tic_length(int major) {
    const GraphRecord* g = graph_current;
    const double base = g ? g->tic_length : 0;
    const double ratio = app_settings.tic_minor_ratio;
    double t;
    if (fwe_device_kind != FWE_DEVICE_PRINT) {
        const double pref = app_settings.tic_size;
        // With base 10 and tic_size 1.5 the length is 15, then 12.5, and a major tic is rounded to
        // 13. A ratio of 2 makes the minor tic 6.25, rounded to 6.
        t = std::trunc(base * pref);
        if (pref > 1.0) t += (base - t) / 2;  // halfway back to the computed length
        if (!major) {
            if (ratio != 0) t /= ratio;
            if (std::fabs(t) < 2) t = t < 0 ? -2 : 2;
        }
    } else {
        t = base * (cstyle_postscript ? -0.4 : -0.2);
        if (major) t *= ratio;
    }
    return int(std::lround(t));
}

void cstyle_ramp_rgb(double t, int gray, int rgb[3]) {
    // Values outside the colour range (a stale range) take the colour of the nearer end.
    if (!(t >= 0.0)) t = 0.0;
    if (t > 1.0) t = 1.0;
    int r = 0, g = 0, b = 0;
    if (gray) {
        r = g = b = int(t * 255);
    } else if (t <= 0.25) {
        // Each quarter moves one channel across its full range while another stays at 255, hence
        // the slope 1020 = 4 * 255. The colours run blue, cyan, green, yellow, red; t = 0.125
        // gives 0, 127, 255 and t = 0.625 gives 127, 255, 0.
        b = 255;
        g = int(1020 * t);
    } else if (t <= 0.5) {
        g = 255;
        b = int((0.5 - t) * 1020);
    } else if (t <= 0.75) {
        g = 255;
        r = int((t - 0.5) * 1020);
    } else {
        r = 255;
        g = int((1 - t) * 1020);
    }
    rgb[0] = std::clamp(r, 0, 255);
    rgb[1] = std::clamp(g, 0, 255);
    rgb[2] = std::clamp(b, 0, 255);
}

void cstyle_colour_ramp(double value) {
    const GraphRecord* g = graph_current;
    const double lo = g ? g->colour_range[0] : 0, hi = g ? g->colour_range[1] : 0;
    // An empty range would divide by zero below. A reversed range still works, because both
    // differences change sign.
    if (hi == lo) {
        cstyle_point_colour = 7;
        return;
    }
    const bool gray = app_settings.image_gray || (fwe_device_kind == FWE_DEVICE_PRINT && !cstyle_device_colour);
    int rgb[3];
    cstyle_ramp_rgb((value - lo) / (hi - lo), gray, rgb);
    // Buffered line segments have to go out before slot 19 changes, or they would appear in the
    // new colour. The RGB values are also recorded, so the display list holds the colour change in
    // its place among the marks.
    dev_polyline_flush();
    dev_palette[19] = RGB(rgb[0], rgb[1], rgb[2]);
    dl_record(rgb[0], rgb[1], rgb[2], 0, 19, int(DrawOpcode::PointRgb));
    cstyle_point_colour = 19;
}

void cstyle_marks_reset() {
    marks_state = MarkState{};
}
