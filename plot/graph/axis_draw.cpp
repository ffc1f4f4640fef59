// Axis drawing and tic labels: one pass over the tics of an axis draws grid lines into the
// grid object, tic marks and the axis line into the axis object and labels into the label
// object, so that each can be replayed, hidden or cleared on its own.
#include "plot/graph/axis_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "plot/graph/autorange.h"
#include "plot/graph/graph.h"
#include "plot/kernel/display_list.h"
#include "plot/kernel/draw.h"
#include "plot/kernel/viewport.h"
#include "plot/render/curve_style.h"
#include "plot/render/marks.h"
#include "plot/render/rich_text.h"
#include "plot/render/transform.h"
#include "plot/shell/settings.h"

double axis_ends[2] = {0, 0};
int32_t axis_line_pos = 0;
int axis_colour = 15;
int32_t axis_label_extent[3] = {0, 0, 0};
int axis_labels_in_view = 0;
const char* const AXIS_NO_LABEL = "\x01";

namespace {

bool on_device() { return fwe_device_kind == FWE_DEVICE_PRINT; }

int low_slot(int d) { return axis_low_slot(d); }
int high_slot(int d) { return axis_high_slot(d); }

bool is_log(const GraphRecord* g, int d) { return d < 3 && !g->linear[d]; }

// Device point of a value on axis d at the cross value of the other axis.
void tic_point(double value, double cross, int d, int32_t& px, int32_t& py) {
    if (d == 0) map_to_device(value, cross, &px, &py);
    else map_to_device(cross, value, &px, &py);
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

void axis_draw_tic_label(const char* text, int32_t x, int32_t y, int d) {
    const GraphRecord* g = graph_current;
    if (!g || !text || !*text) return;
    const bool alternate = g->owner != nullptr && g->axis_role[d] == 1;
    const int major = std::abs(plot_tic_length(1));
    const bool outward = on_device();  // on the screen tics point into the plot
    const int t = outward ? major : 0;
    int32_t box[4];
    const int width = rtext_measure(text, 0, 0, 0.0, box);
    const int height = box[3] - box[1];  // measured upwards: box[1] below, box[3] above
    const int ascent = box[3];
    const int gap = on_device() ? static_cast<int>((0.1 * d + 0.3) * height) + t : (outward ? 2 : 4) + 2 * d + t;
    fwe_select(g->axis_aux_obj[d]);
    if (d == 1) {
        const int32_t left = alternate ? x + gap : x - gap - width;
        const int32_t base = y + ascent - height / 2;
        rtext_draw_lines(text, left, base, 0.0);
        if (alternate) axis_note_label_extent(left + width, 2);
        else axis_note_label_extent(left, 0);
    } else {
        int32_t top = y + gap;
        if (std::strchr(text, '^')) top += static_cast<int32_t>(0.2 * height);
        rtext_draw_lines(text, x - width / 2, top + ascent, 0.0);
        axis_note_label_extent(top + height, 1);
    }
}

int32_t axis_draw_tic(double value, double cross, const char* text, int d, int major) {
    GraphRecord* g = graph_current;
    if (!g) return 0;
    if (text && !*text) text = nullptr;
    if (is_log(g, d)) value = map_log10(value);
    fwe_select(g->plot_vp);
    int32_t px = 0, py = 0;
    tic_point(value, cross, d, px, py);
    if (map_off_range) return 0;
    const int32_t* plot = axis_plot_px;
    const int32_t along = d == 0 ? px : py;
    const bool inside = d == 0 ? (along >= plot[0] && along <= plot[2]) : (along >= plot[1] && along <= plot[3]);
    if (!inside) return along;
    const bool labelled = text != nullptr;
    // Grid line, strictly between the axis ends (always on a device), graph axes only.
    const int density = g->grid_density[d];
    const bool grid_here = density == 'f' || (density == 'h' && labelled);
    const bool between = on_device() || (value > axis_ends[0] && value < axis_ends[1]);
    if (grid_here && between && g->grid_on && !g->owner && g->grid_obj[d]) {
        fwe_select(g->grid_obj[d]);
        const int colour = on_device() ? 15 : 7;
        if (d == 0) draw_line(px, plot[1], px, plot[3], colour);
        else draw_line(plot[0], py, plot[2], py, colour);
    }
    // Tic mark from the axis line, into the plot on the screen, and mirrored on the far side.
    if (g->axis_obj[d]) {
        fwe_select(g->axis_obj[d]);
        const int colour = (labelled || on_device()) ? axis_colour : 7;
        int len = std::abs(plot_tic_length(major));
        if (!on_device()) len = -len;  // pointing into the plot
        const bool positioned = g->axis_pos_code[d] == 'u' || g->kind == GRAPH_POLAR;
        if (d == 0) {
            const int32_t base = positioned ? py : plot[3];
            draw_line(px, base, px, base + len, colour);
            if (!positioned && g->border) draw_line(px, plot[1], px, plot[1] - len, colour);
        } else {
            const int32_t base = positioned ? px : plot[0];
            draw_line(base, py, base - len, py, colour);
            if (!positioned && g->border) draw_line(plot[2], py, plot[2] + len, py, colour);
        }
    }
    if (labelled && text != AXIS_NO_LABEL && g->kind < GRAPH_SURFACE) {
        const int32_t lx = d == 1 ? (g->axis_pos_code[d] == 'u' ? px : plot[0]) : px;
        const int32_t ly = d == 0 ? (g->axis_pos_code[d] == 'u' ? py : plot[3]) : py;
        axis_draw_tic_label(text, lx, ly, d);
        if (d == 0 && !g->owner && px + 10 < plot[2]) ++axis_labels_in_view;
    }
    return along;
}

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
            axis_draw_tic(v, cross, text[0] ? text : nullptr, d, m == 1);
        }
    }
}

void axis_draw_tics_labels(double cross, int d, TicLabelBuffer& buffer) {
    GraphRecord* g = graph_current;
    if (is_log(g, d) && g->log_label_decades[d] >= 1) {
        axis_log_draw(g->tic_range[low_slot(d)], cross, g->log_label_decades[d], d);
        return;
    }
    const int saved_digits = tic_max_label_digits;
    if (g->exp_notation[d]) tic_max_label_digits = 0;
    int64_t count = g->tic_count[d];
    g->label_digits[d] = tic_format_label_run(g->tic_first_units[d], g->tic_step_units[d], count, g->tic_exponent[d], 0,
                                              0, 0, buffer);
    tic_max_label_digits = saved_digits;
    g->tic_count[d] = static_cast<int32_t>(count);  // the labels made: never more than the buffer holds
    const double a0 = g->tic_range[low_slot(d)];
    const double s = g->tic_spacing[d];
    const int minor = std::max(1, g->minor_div[d]);
    const double ms = s / minor;
    for (int i = 0; i <= count; ++i) {
        for (int j = 0; j < minor; ++j) {
            const double v = a0 + i * s + j * ms;
            if (j == 0) {
                if (g->major_tics[d]) axis_draw_tic(v, cross, buffer.label[i], d, 1);
            } else if (g->minor_tics[d]) {
                axis_draw_tic(v, cross, nullptr, d, 0);
            }
        }
    }
}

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
    const bool positioned = g->axis_pos_code[d] == 'u';
    axis_line_pos = d == 0 ? (positioned ? py : axis_plot_px[3]) : (positioned ? px : axis_plot_px[0]);
    g->axis_pos_px[d] = axis_line_pos;
    if (g->axis_hidden[d] || axis_freeze.box3d || !g->axis_obj[d]) return;
    fwe_select(g->axis_obj[d]);
    const int colour = (on_device() || g->axis_pos_code[d] != 'u' || g->owner) ? axis_colour : 23;
    if (d == 0) draw_line(axis_plot_px[0], axis_line_pos, axis_plot_px[2], axis_line_pos, colour);
    else draw_line(axis_line_pos, axis_plot_px[3], axis_line_pos, axis_plot_px[1], colour);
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
    double cross = axis_cross_value(d, 0);
    if (d < 2 && is_log(g, 1 - d)) cross = map_log10(cross);
    int32_t frame[4];
    fwe_rect(g->frame_vp, frame);
    fwe_select(g->frame_vp);
    g->axis_obj[d] = rtext_prepare_object_f(g->axis_obj[d], 0, frame, FWE_KIND_CHILD);
    fwe_select(g->frame_vp);
    g->axis_aux_obj[d] = rtext_prepare_object_f(g->axis_aux_obj[d], 0, frame, FWE_KIND_CHILD);
    fwe_set_colours(axis_colour, 0);
    if (!g->owner && g->grid_obj[d] && obj_exists(g->grid_obj[d])) dl_clear(g->grid_obj[d]);
    if (g->kind < GRAPH_SURFACE && (!g->owner || g->axis_pos_code[d])) {
        if (d == 0) axis_labels_in_view = 0;
        axis_draw_line_tics(cross, d);
        if (d == 0 && !on_device()) axis_draw_frame_box();
    }
    g->axes_sel[d] = saved_sel;
    g->major_tics[d] = saved_major;
    g->minor_tics[d] = saved_minor;
    fwe_select(g->plot_vp);
}

void axis_draw_reset() {
    axis_ends[0] = axis_ends[1] = 0;
    axis_line_pos = 0;
    axis_colour = 15;
    axis_label_extent[0] = axis_label_extent[1] = axis_label_extent[2] = 0;
    axis_labels_in_view = 0;
}
