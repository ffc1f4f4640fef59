// Axis drawing and tic labels: one pass over the tics of an axis draws grid lines into the
// grid object, tic marks and the axis line into the axis object and labels into the label
// object, so that each can be replayed, hidden or cleared on its own.
#include "plot/graph/axis_draw.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plot/data/command_line.h"
#include "plot/data/reader.h"
#include "plot/graph/autorange.h"
#include "plot/graph/axis_links.h"
#include "plot/graph/axis_tics.h"
#include "plot/graph/dates.h"
#include "plot/graph/grid.h"
#include "plot/graph/manual_tics.h"
#include "plot/graph/polar.h"
#include "plot/graph/graph.h"
#include "plot/kernel/display_list.h"
#include "plot/kernel/draw.h"
#include "plot/kernel/viewport.h"
#include "plot/render/curve_style.h"
#include "plot/graph/layout.h"
#include "plot/render/marks.h"
#include "plot/render/redraw.h"
#include "plot/render/rich_text.h"
#include "plot/render/transform.h"
#include "plot/render/view3d_draw.h"
#include "plot/shell/prompts.h"
#include "plot/shell/selection.h"
#include "plot/shell/settings.h"

namespace {
// The axis being drawn; axis_draw_reset assigns a fresh value.
struct AxisDrawState {
    double ends[2] = {0, 0};
    int32_t line_pos = 0;
    int colour = 15;
    int32_t label_extent[3] = {0, 0, 0};
    int labels_in_view = 0;
    uint8_t manual_mode = 0;
    uint8_t mirror_tag_counter = 0;
    double value_shift = 0;
} axis_draw_state;
}  // namespace

double (&axis_ends)[2] = axis_draw_state.ends;
int32_t& axis_line_pos = axis_draw_state.line_pos;
int& axis_colour = axis_draw_state.colour;
int32_t (&axis_label_extent)[3] = axis_draw_state.label_extent;
int& axis_labels_in_view = axis_draw_state.labels_in_view;
const char* const AXIS_NO_LABEL = "\x01";
uint8_t& axis_manual_mode = axis_draw_state.manual_mode;
uint8_t& axis_mirror_tag_counter = axis_draw_state.mirror_tag_counter;
double& axis_value_shift = axis_draw_state.value_shift;

namespace {

bool on_device() { return fwe_device_kind == FWE_DEVICE_PRINT; }

int low_slot(int d) { return axis_low_slot(d); }
int high_slot(int d) { return axis_high_slot(d); }

bool is_log(const GraphRecord* g, int d) { return d < 3 && !g->linear[d]; }

// Set while a tic is drawn only for its label and grid line (its kind of tics is off).
bool mark_off = false;

// The alternate axes record of a graph (its axes sit on the far sides of the plot).
bool is_alternate(const GraphRecord* g, int d) { return g->owner != nullptr && g->axis_role[d] == 1; }

// The axis line is drawn at the mapped cross position for positioned axes and on polar graphs,
// otherwise along the plot edge nearest to it.
bool positioned(const GraphRecord* g, int d) { return g->axis_pos_code[d] == 'u' || g->kind == GRAPH_POLAR; }

int32_t axis_base(const GraphRecord* g, int d, int32_t px, int32_t py) {
    const int32_t* plot = axis_plot_px;
    if (positioned(g, d)) return d == 0 ? py : px;
    if (d == 0) return std::abs(py - plot[1]) < std::abs(py - plot[3]) ? plot[1] : plot[3];
    return std::abs(px - plot[2]) < std::abs(px - plot[0]) ? plot[2] : plot[0];
}

// Device direction out of the plot at an axis line: +1 down or right, -1 up or left.
int outward_sign(const GraphRecord* g, int d, int32_t base) {
    const bool far_side = positioned(g, d) ? is_alternate(g, d) : (d == 0 ? base == axis_plot_px[1] : base == axis_plot_px[2]);
    if (d == 0) return far_side ? -1 : 1;
    return far_side ? 1 : -1;
}

// One tic mark of length len from the axis line at base; sign is the device direction out of
// the plot there. Tics outside point that way, tics inside the other way, and tics crossing
// the axis are centred on the line.
void tic_mark(int d, int32_t along, int32_t base, int sign, int len, int colour) {
    int32_t a = base, b = base - sign * len;
    if (axis_tics_cross()) {
        a = base - sign * (len / 2);
        b = base + sign * (len - len / 2);
    } else if (axis_tics_outside()) {
        b = base + sign * len;
    }
    if (d == 0) draw_line(along, a, along, b, colour);
    else draw_line(a, along, b, along, colour);
}

// Device point of a value on axis d at the cross value of the other axis. The radius axes of
// a polar graph lie in its polar world window as they are: no angle is applied.
void tic_point(double value, double cross, int d, int32_t& px, int32_t& py) {
    const double x = d == 0 ? value : cross, y = d == 0 ? cross : value;
    if (graph_current && graph_current->kind == GRAPH_POLAR) {
        map_refresh_cache();
        map_world_to_device(x, y, px, py);
        return;
    }
    map_to_device(x, y, &px, &py);
}

// Device centre and radius of the circle of a radius value about the centre of a polar graph.
void polar_circle_px(const GraphRecord* g, double radius, int32_t& cx, int32_t& cy, int32_t& r) {
    const double c = g->range[0];
    int32_t ex = 0, ey = 0;
    fwe_select(g->plot_vp);
    tic_point(c, c, 0, cx, cy);
    tic_point(radius, c, 0, ex, ey);
    r = std::abs(ex - cx);
}

// Date mode of axis d from the curves on it: 1 dates, 3 dates with times, 2 times; 0 unless
// every curve on the axis has one. Returns whether any curve is on the axis.
bool update_date_mode(GraphRecord* g, int d) {
    int mode = 0;
    bool all = true, any = false;
    for (const CurveRecord* c = g->curves; c; c = c->next) {
        if (c->axes[d] != g->axis_role[d]) continue;
        any = true;
        const int32_t column = d == 0 ? c->col_x : d == 1 ? c->col_y : c->col_z;
        int m = 0;
        if (column >= 0 && column == c->col_date) m = c->col_time >= 0 ? 3 : 1;
        else if (column >= 0 && column == c->col_time) m = 2;
        if (!m) all = false;
        else mode = m;
    }
    g->date_mode[d] = static_cast<uint8_t>(any && all ? mode : 0);
    return any;
}

}  // namespace

int axis_tics_cross() { return app_settings.tics_position != 0; }
int axis_tics_outside() { return !axis_tics_cross() && app_settings.tic_size < 0; }

double axis_cross_value(int d, int use_alternate) {
    const GraphRecord* g = graph_current;
    if (!g || d >= 2 || d < 0) return 0;
    const GraphRecord* r = (use_alternate && g->axes_sel[d] == 1 && g->alternate) ? g->alternate : g;
    const int other = 1 - d;
    const double lo = r->range[low_slot(other)], hi = r->range[high_slot(other)];
    const bool reversed = r->reversed[other] != 0;
    switch (r->axis_pos_code[d]) {
        case 0:
        case 'b': return reversed ? hi : lo;
        case 't': return reversed ? lo : hi;
        case 'u': return r->axis_pos_value[d];
        default: return 0;
    }
}

int axis_far_from_zero(int d) {
    const GraphRecord* g = graph_current;
    if (!g || d < 0 || d > 2) return 0;
    const double lo = g->range[low_slot(d)], hi = g->range[high_slot(d)];
    if (hi == lo) return 0;
    return (hi + lo) / (hi - lo) > 100000 ? 1 : 0;
}

void axis_note_label_extent(int32_t coordinate, int side) {
    if (side == 0) axis_label_extent[0] = std::min(axis_label_extent[0], coordinate);
    else if (side == 1) axis_label_extent[1] = std::max(axis_label_extent[1], coordinate);
    else if (side == 2) axis_label_extent[2] = std::max(axis_label_extent[2], coordinate);
}

namespace {

// A date or time label from the number the label run wrote (manual tics keep their text).
std::string date_label(const GraphRecord* g, const char* text, int d) {
    double v = std::atof(text);
    const int mode = g->date_mode[d];
    if (mode == 2) v /= AXIS_SECONDS_PER_DAY;
    const char* saved = date_seconds_format;
    if (mode != 2 && g->tic_spacing[d] * AXIS_SECONDS_PER_DAY > 240) date_seconds_format = "%1.0f";
    char out[64] = "";
    date_format_label(v, out, mode, 0);
    date_seconds_format = saved;
    return out;
}

}  // namespace

void axis_draw_tic_label(const char* text, int32_t x, int32_t y, int d) {
    const GraphRecord* g = graph_current;
    if (!g || !text || !*text) return;
    std::string label = text;
    if (g->date_mode[d] && !axis_manual_mode) label = date_label(g, text, d);
    if (label.empty()) return;
    const bool alternate = is_alternate(g, d);
    // The tic length counts in the gap when the tic reaches out of the plot (half of it when
    // tics cross the axis).
    int t = std::abs(plot_tic_length(1));
    if (axis_tics_cross()) t /= 2;
    const bool outward = axis_tics_outside() || axis_tics_cross();
    if (!outward) t = 0;
    int32_t box[4];
    const int width = rtext_measure(label.c_str(), 0, 0, 0.0, box);
    const int height = box[3] - box[1];  // measured upwards: box[1] below, box[3] above
    const int ascent = box[3];
    const int gap = on_device() ? static_cast<int>((0.1 * d + 0.3) * height) + t : (outward ? 2 : 4) + 2 * d + t;
    fwe_select(g->axis_aux_obj[d]);
    if (d == 1) {
        const int32_t left = alternate ? x + gap : x - gap - width;
        const int32_t base = y + ascent - height / 2;
        rtext_draw_lines(label.c_str(), left, base, 0.0);
        GraphRecord* w = graph_current;
        w->label_pos_px[d] = left;
        if (alternate) axis_note_label_extent(left + width, 2);
        else axis_note_label_extent(left, 0);
    } else {
        int32_t top = alternate ? y - gap + static_cast<int32_t>(0.1 * height) - height : y + gap;
        if (label.find('^') != std::string::npos) top += static_cast<int32_t>(0.2 * height);
        rtext_draw_lines(label.c_str(), x - width / 2, top + ascent, 0.0);
        graph_current->label_pos_px[d] = top;
        axis_note_label_extent(top + height, 1);
    }
}

namespace {

// Whether a tic gets a grid line by the graph's density letter (the owner's for an alternate
// record): 'f' every tic, 'h' labelled tics, 'm' manual tics.
bool grid_at(const GraphRecord* g, int d, bool labelled) {
    const int density = (g->owner ? g->owner : g)->grid_density[d];
    return density == 'f' || (density == 'h' && labelled) || (density == 'm' && axis_manual_mode);
}

// A tic of an axis of the 3-D box goes to the box's own tic and grid routines.
void box_tic(const GraphRecord* g, double value, const char* text, int d) {
    int32_t points[6] = {0, 0, 0, 0, 0, 0};
    if (!view3d_draw_tic(value, text, d, points)) return;
    if (g->grid_on && grid_at(g, d, text != nullptr)) view3d_draw_grid_line(value, d, points);
}

// The grid line of a tic at device point (px, py): across the plot, or a circle about the
// centre for the radius grid of a polar graph.
void grid_line(const GraphRecord* g, int d, double value, int32_t px, int32_t py, bool labelled) {
    const int32_t* plot = axis_plot_px;
    const int colour = on_device() ? 15 : 7;
    int32_t cx = 0, cy = 0, r = 0;
    const bool circle = g->kind == GRAPH_POLAR && d == 0;
    if (circle) polar_circle_px(g, value, cx, cy, r);
    fwe_select(g->grid_obj[d]);
    axis_set_grid_pen(labelled, d);
    if (circle) draw_ellipse(cx, cy, r, colour, 1, 1, fwe_dash);
    else if (d == 0) draw_line(px, plot[1], px, plot[3], colour);
    else draw_line(plot[0], py, plot[2], py, colour);
}

}  // namespace

int32_t axis_draw_tic(double value, double cross, const char* text, int d, int major) {
    GraphRecord* g = graph_current;
    if (!g) return 0;
    if (text && !*text) text = nullptr;
    // A manual tic at (nearly) this value replaces the automatic one.
    if (!axis_manual_mode && tic_manual_match(value, d)) return 0;
    if (axis_freeze.box3d) {
        box_tic(g, value, text, d);
        return 0;
    }
    if (is_log(g, d)) value = map_log10(value);
    fwe_select(g->plot_vp);
    int32_t px = 0, py = 0;
    tic_point(value - axis_value_shift, cross, d, px, py);
    if (map_off_range) return 0;
    const int32_t* plot = axis_plot_px;
    const int32_t along = d == 0 ? px : py;
    const bool inside = d == 0 ? (along >= plot[0] && along <= plot[2]) : (along >= plot[1] && along <= plot[3]);
    if (!inside) return along;
    const bool labelled = text != nullptr;
    // Grid lines strictly between the axis ends (always on a device), on a graph's own axes.
    const bool between = on_device() || (value > axis_ends[0] && value < axis_ends[1]);
    if (grid_at(g, d, labelled) && between && g->grid_on && !g->owner && g->grid_obj[d])
        grid_line(g, d, value, px, py, labelled);
    const int32_t base = axis_base(g, d, px, py);
    // Tic mark from the axis line, and at the opposite edge when the plot has a border.
    if (g->axis_obj[d] && !mark_off) {
        fwe_select(g->axis_obj[d]);
        int colour = (labelled || on_device()) ? 15 : 7;
        if (axis_colour != 15) colour = axis_colour;  // a curve's private axes
        const int len = std::abs(plot_tic_length(major));
        const int sign = outward_sign(g, d, base);
        tic_mark(d, along, base, sign, len, colour);
        if (!positioned(g, d) && g->axis_pos_code[d] == 0 && g->border) {
            const int32_t opposite = d == 0 ? (base == plot[3] ? plot[1] : plot[3]) : (base == plot[0] ? plot[2] : plot[0]);
            tic_mark(d, along, opposite, -sign, len, colour);
        }
    }
    if (labelled && text != AXIS_NO_LABEL && g->kind < GRAPH_SURFACE) {
        const int32_t lx = d == 1 ? base : px;
        const int32_t ly = d == 0 ? base : py;
        axis_draw_tic_label(text, lx, ly, d);
        if (d == 0 && !g->owner && px + 10 < plot[2]) ++axis_labels_in_view;
    }
    return along;
}

namespace {

// A labelled tic whose kind of tics is switched off still places its label and grid line.
void draw_tic_for_label(double v, double cross, const char* text, int d, bool major, bool mark) {
    mark_off = !mark;
    axis_draw_tic(v, cross, text, d, major ? 1 : 0);
    mark_off = false;
}

}  // namespace

void axis_log_draw(double low, double cross, int label_decades, int d) {
    GraphRecord* g = graph_current;
    const int n = label_decades;
    int labelled[16];
    const int nl = tic_log_label_decades(n, labelled, 16);
    int slots[9];
    tic_log_minor_slots(n, slots);
    const int r = g->tic_exponent[d];
    const int exp_form = tic_log_exponent_form(g->tic_count[d], r, g->exp_notation[d]);
    g->log_exp_labels[d] = static_cast<uint8_t>(exp_form);
    const double high = g->range[high_slot(d)];
    const double minimum = g->range[low_slot(d)];
    double decade = low;
    // Every decade up to and including the top one (the decade itself is a tic of the range).
    for (int k = 0; k < 400 && decade > 0 && decade <= high * 1.000001; ++k, decade *= 10) {
        const bool with_label = std::find(labelled, labelled + nl, k) != labelled + nl;
        const int exponent = r - 1 + k;
        for (int m = 1; m <= 9; ++m) {
            if (!slots[m - 1]) continue;
            const double v = decade * m;
            if (v < minimum * 0.999999 || v > high * 1.000001) continue;
            char text[32] = "";
            if (m == 1 && with_label) tic_format_mantissa(1, exponent, text, sizeof text, exp_form);
            else if (n <= 1 && (m == 2 || m == 5)) tic_format_mantissa(m, exponent, text, sizeof text, exp_form);
            const bool major = m == 1;
            const bool mark = major ? g->major_tics[d] : g->minor_tics[d];
            if (!mark && !text[0]) continue;
            draw_tic_for_label(v, cross, text[0] ? text : nullptr, d, major, mark);
        }
    }
}

namespace {

// The linear tic pass: labels from the label run, labelled tics at the label spacing and
// minor tics between them.
void linear_tic_pass(GraphRecord* g, double cross, int d, TicLabelBuffer& buffer) {
    const int saved_digits = tic_max_label_digits;
    if (g->exp_notation[d]) tic_max_label_digits = 0;
    int64_t count = g->tic_count[d];
    g->label_digits[d] = tic_format_label_run(g->tic_first_units[d], g->tic_step_units[d], count, g->tic_exponent[d], 0,
                                              0, 0, buffer);
    tic_max_label_digits = saved_digits;
    g->tic_count[d] = static_cast<int32_t>(count);  // the labels made: never more than the buffer holds
    const double a0 = g->tic_range[low_slot(d)];
    const double s = g->tic_spacing[d];
    if (!g->major_tics[d] && !g->minor_tics[d]) return;  // a bare axis: the line alone
    const bool polar = g->kind == GRAPH_POLAR;
    const double minimum = g->range[low_slot(d)];
    const int minor = std::max(1, g->minor_div[d]);
    const double ms = s / minor;
    for (int i = 0; i <= count; ++i) {
        for (int j = 0; j < minor; ++j) {
            const double v = a0 + i * s + j * ms;
            if (j > 0 && !g->minor_tics[d]) continue;
            const char* text = j == 0 ? buffer.label[i] : nullptr;
            const bool mark = j == 0 ? g->major_tics[d] != 0 : true;
            if (polar && v < minimum) continue;
            draw_tic_for_label(v, cross, text, d, j == 0, mark);
            if (polar) draw_tic_for_label(2 * minimum - v, cross, text, d, j == 0, mark);  // the other half of the diameter
        }
    }
}

// While the axis's range lies far from zero, the plot's world window of that axis is shifted
// by the low end of the range (from the double range, so that the single-precision window
// does not swallow the span); tic values are mapped less the shift.
struct WorldShift {
    int32_t vp = 0;
    double saved[4] = {0, 0, 0, 0};
    bool on = false;
    WorldShift(GraphRecord* g, int d) {
        if (d > 1 || is_log(g, d) || !axis_far_from_zero(d) || !g->plot_vp || !obj_exists(g->plot_vp)) return;
        vp = g->plot_vp;
        const ViewportRecord* r = obj_lookup(vp);
        std::copy(r->world, r->world + 4, saved);
        double w[4] = {saved[0], saved[1], saved[2], saved[3]};
        const double lo = g->range[low_slot(d)], hi = g->range[high_slot(d)];
        w[d] = 0;
        w[d + 2] = hi - lo;
        fwe_set_world_of(vp, w[0], w[1], w[2], w[3]);
        map_invalidate_cache();
        axis_value_shift = lo;
        on = true;
    }
    ~WorldShift() {
        if (!on) return;
        axis_value_shift = 0;
        if (obj_exists(vp)) fwe_set_world_of(vp, saved[0], saved[1], saved[2], saved[3]);
        map_invalidate_cache();
    }
};

}  // namespace

void axis_draw_tics_labels(double cross, int d, TicLabelBuffer& buffer) {
    GraphRecord* g = graph_current;
    const int saved_rich = tic_rich_labels;
    if (g->date_mode[d]) tic_rich_labels = 0;  // date labels are read back as numbers
    {
        WorldShift shift(g, d);
        if (is_log(g, d) && g->log_label_decades[d] >= 1)
            axis_log_draw(g->tic_range[low_slot(d)], cross, g->log_label_decades[d], d);
        else
            linear_tic_pass(g, cross, d, buffer);
        tic_manual_draw(cross, d);
    }
    tic_rich_labels = saved_rich;
}

void axis_end_tag_position(const GraphRecord* record, int d, int32_t* x, int32_t* y) {
    const GraphRecord* owner = record->owner ? record->owner : record;
    int32_t plot[4] = {axis_plot_px[0], axis_plot_px[1], axis_plot_px[2], axis_plot_px[3]};
    if (owner->plot_vp && obj_exists(owner->plot_vp)) fwe_rect(owner->plot_vp, plot);
    const bool alternate = record->owner != nullptr && record->axis_role[d] == 1;
    const int32_t position = record->axis_pos_px[d];
    if (d == 1) {
        *x = alternate ? position + 6 : position - 5;
        *y = plot[1] + 5;
    } else {
        *x = plot[2] - 5;
        *y = alternate ? position - 5 : position + 5;
    }
    *x -= 3;
    *y -= 2;
}

namespace {

// The coloured tag of an axis that belongs to a mirror group (screen only): the group's source
// gets the next tag colour 1 .. 15 unless it has one.
void draw_mirror_tag(GraphRecord* g, int d) {
    if (on_device() || d > 1) return;
    GraphRecord* records[19];
    int dims[19];
    if (axis_list_mirrors(g, d, records, dims) <= 1) return;
    GraphRecord* source = records[0];
    const int sd = dims[0];
    if (!source->mirror_colour[sd]) {
        ++axis_mirror_tag_counter;
        source->mirror_colour[sd] = axis_mirror_tag_counter;
        if (axis_mirror_tag_counter >= 15) axis_mirror_tag_counter = 0;
    }
    const int colour = source->mirror_colour[sd];
    int32_t x = 0, y = 0;
    axis_end_tag_position(g, d, &x, &y);
    draw_fill_rect(x + 2, y, x + 4, y + 4, colour);
    draw_fill_rect(x, y + 1, x + 2, y + 5, colour);
}

}  // namespace

void axis_draw_line_tics(double cross, int d) {
    GraphRecord* graph = graph_current;
    if (!graph->owner) {  // a graph's own axis starts its side's extent at the plot edge
        if (d == 0) axis_label_extent[1] = axis_plot_px[3];
        if (d == 1) {
            axis_label_extent[0] = axis_plot_px[0];
            axis_label_extent[2] = axis_plot_px[2];
        }
    }
    TicLabelBuffer buffer{};
    axis_draw_tics_labels(cross, d, buffer);
    GraphRecord* g = graph_current;
    // The axis line across the plot at the cross position.
    int32_t px = 0, py = 0;
    fwe_select(g->plot_vp);
    if (d == 0) map_to_device(axis_ends[0], cross, &px, &py);
    else map_to_device(cross, axis_ends[0], &px, &py);
    axis_line_pos = axis_base(g, d, px, py);
    g->axis_pos_px[d] = axis_line_pos;
    if (g->axis_hidden[d] || axis_freeze.box3d || !g->axis_obj[d]) return;
    fwe_select(g->axis_obj[d]);
    const int colour = (on_device() || g->axis_pos_code[d] != 'u' || g->owner) ? axis_colour : 23;
    if (d == 0) draw_line(axis_plot_px[0], axis_line_pos, axis_plot_px[2], axis_line_pos, colour);
    else draw_line(axis_line_pos, axis_plot_px[3], axis_line_pos, axis_plot_px[1], colour);
    draw_mirror_tag(g, d);
}

void axis_draw_frame_box() {
    const GraphRecord* g = graph_current;
    if (!g || !g->border || !g->plot_vp) return;
    if (on_device() && g->kind == GRAPH_POLAR) return;
    fwe_select(g->plot_vp);
    dl_record(0, 0, 0, 0, 0, static_cast<int>(DrawOpcode::HitTest));  // the box is not clickable
    draw_frame_rect_r(axis_plot_px, 15);
}

void axis_draw(int d) {
    GraphRecord* g = graph_current;
    if (!g || d < 0 || d > 2 || !g->frame_vp || !g->plot_vp) return;
    const int32_t saved_sel = g->axes_sel[d];
    const uint8_t saved_major = g->major_tics[d], saved_minor = g->minor_tics[d];
    g->axes_sel[d] = g->axis_role[d];
    if (!update_date_mode(g, d)) {
        // No curve on this record's axis but curves with private axes: no tics of its own.
        bool privates = false;
        for (const CurveRecord* c = g->curves; c && !privates; c = c->next) privates = c->private_axes != nullptr;
        if (privates) g->major_tics[d] = g->minor_tics[d] = 0;
    }
    g->tic_length_set = static_cast<int32_t>(g->tic_length * app_settings.tic_size);
    if (g->owner) g->tic_length_set = -g->owner->tic_length_set;
    double lo = g->range[low_slot(d)], hi = g->range[high_slot(d)];
    if (is_log(g, d)) {
        lo = map_log10(lo);
        hi = map_log10(hi);
    }
    const double pull = 1e-5 * (hi - lo);
    axis_ends[0] = lo + pull;
    axis_ends[1] = hi - pull;
    map_set_reverse_flags(1);
    double cross = axis_cross_value(d, 0);
    if (d < 2 && is_log(g, 1 - d)) cross = map_log10(cross);
    int32_t frame[4];
    fwe_rect(axis_freeze.box3d ? g->plot_vp : g->frame_vp, frame);  // the box draws over the plot
    fwe_select(g->frame_vp);
    g->axis_obj[d] = rtext_prepare_object_f(g->axis_obj[d], 0, frame, FWE_KIND_CHILD);
    fwe_select(g->frame_vp);
    g->axis_aux_obj[d] = rtext_prepare_object_f(g->axis_aux_obj[d], 0, frame, FWE_KIND_CHILD);
    fwe_set_colours(axis_colour, 0);
    if (!g->owner && g->grid_obj[d] && obj_exists(g->grid_obj[d])) dl_clear(g->grid_obj[d]);
    if ((g->kind < GRAPH_SURFACE || axis_freeze.box3d) && (!g->owner || g->axis_pos_code[d])) {
        if (d == 0) axis_labels_in_view = 0;
        axis_draw_line_tics(cross, d);
        if (g->curves && !cmd_file_depth && g->kind == GRAPH_POLAR) polar_draw_radials(d);
        if (d == 0 && !on_device() && !axis_freeze.box3d) axis_draw_frame_box();
        if (d == 1 && g->kind == GRAPH_POLAR && g->border && g->axis_obj[1]) {  // the outer circle
            int32_t cx = 0, cy = 0, r = 0;
            polar_circle_px(g, g->range[2], cx, cy, r);
            fwe_select(g->axis_obj[1]);
            draw_ellipse(cx, cy, r, 15, 1, 1, fwe_dash);
        }
    }
    g->axes_sel[d] = saved_sel;
    g->major_tics[d] = saved_major;
    g->minor_tics[d] = saved_minor;
    fwe_select(g->plot_vp);
}

namespace {

// Commands 356 and 355: the axis prompt shows each axis's state, the chosen axis's flag is set
// ("on", "off") or toggled; switching tics on shows the axis again.
void toggle_tics(uint8_t (GraphRecord::*flags)[3]) {
    GraphRecord* g = graph_current;
    if (!g) return;
    if (g->owner) g = graph_current = g->owner;
    for (int d = 0; d < 3; ++d) {
        const GraphRecord* r = axis_record_for_dim(d);
        sel_set_axis_choice(d, r ? (r->*flags)[d] : 0);
    }
    const int d = sel_which_axis(11);
    if (d < 0 || d > 2) return;
    GraphRecord* r = axis_record_for_dim(d);
    if (!r) return;
    uint8_t on = (r->*flags)[d];
    rd_read_on_off(&on);
    (r->*flags)[d] = on ? 1 : 0;
    g->modified = 1;
    if (on) r->axis_hidden[d] = 0;
    if (cmd_file_depth) return;
    if (d == 2) {
        redraw_graph(2);
        return;
    }
    axis_autorange(d);
    redraw_axis_objects(d, 1);
}

bool any_bars(const GraphRecord* g) {
    for (const CurveRecord* c = g->curves; c; c = c->next)
        if (c->bars) return true;
    return false;
}

// Hides the line, label and grid objects of axis d of a record for redrawing.
void hide_axis_objects(const GraphRecord* r, int d) {
    for (int32_t h : {r->axis_obj[d], r->axis_aux_obj[d], r->grid_obj[d]})
        if (h && obj_exists(h)) fwe_hide(h);
}

void prompt_polar_side(GraphRecord* g, int d) {
    char prompt[32];
    std::snprintf(prompt, sizeof prompt, "%c-axis position:", d == 0 ? 'X' : 'Y');
    static const char* const x_sides[] = {"b|bottom", "c|center", "t|top", nullptr};
    static const char* const y_sides[] = {"l|left", "c|center", "r|right", nullptr};
    ChoiceList choices = d == 0 ? x_sides : y_sides;
    char answer[16] = "";
    if (!ask_choice(prompt, answer, 15, choices, 1) || ask_cancelled || !answer[0]) return;  // keeps the side
    const char side = static_cast<char>(std::tolower(static_cast<unsigned char>(answer[0])));
    if (!std::strchr(d == 0 ? "bct" : "lcr", side) || side == g->polar_side[d]) return;
    GraphRecord* graph = g->owner ? g->owner : g;
    graph->modified = 1;
    g->polar_side[d] = static_cast<uint8_t>(side);
    if (graph->frame_vp && obj_exists(graph->frame_vp)) fwe_redraw(graph->frame_vp);
    GraphRecord* saved = graph_current;
    graph_current = graph;
    layout_graph();
    graph_current = saved;
}

// A number typed in full (blanks around it allowed).
bool read_number(const char* text, float* value) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text) return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end || !std::isfinite(v) || std::fabs(v) > 3.4e38) return false;
    *value = static_cast<float>(v);
    return true;
}

}  // namespace

void axis_toggle_major_tics() { toggle_tics(&GraphRecord::major_tics); }
void axis_toggle_minor_tics() { toggle_tics(&GraphRecord::minor_tics); }

void axis_prompt_position(int d) {
    GraphRecord* g = graph_current;
    if (!g || d < 0 || d > 1) return;
    GraphRecord* graph = g->owner ? g->owner : g;
    if (graph->kind == GRAPH_POLAR) {
        prompt_polar_side(g, d);
        return;
    }
    const char other = d == 0 ? 'Y' : 'X', self = d == 0 ? 'X' : 'Y';
    char prompt[32];
    std::snprintf(prompt, sizeof prompt, "%c coor for %c axis:", other, self);
    char answer[16] = "";
    if (!ask_string(prompt, answer, 15) || ask_cancelled) return;
    if (!answer[0] && !g->axis_pos_code[d]) return;  // nothing typed and no position set
    float value = 0;
    if (read_number(answer, &value)) {
        g->axis_pos_value[d] = value;
        g->axis_pos_code[d] = 'u';
    } else {  // back to the default position
        const bool alternate = is_alternate(g, d);
        g->axis_pos_code[d] = alternate ? 't' : (!g->owner && g->alternate) ? 'b' : 0;
    }
    if (cmd_file_depth) return;
    graph->modified = 1;
    GraphRecord* saved = graph_current;
    graph_current = graph;
    if (any_bars(graph)) {  // bars start at the x axis: the whole graph moves
        redraw_graph(d);
    } else {
        hide_axis_objects(g, d);
        axis_autorange(d);
        redraw_axis_objects(0, 1);
        redraw_axis_objects(1, 1);
        if (graph->frame_vp && obj_exists(graph->frame_vp)) fwe_redraw(graph->frame_vp);
    }
    graph_current = saved;
}

void axis_draw_reset() {
    axis_draw_state = AxisDrawState{};
}
