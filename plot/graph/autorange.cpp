// Autorange: extent widening, range ordering and the choice of curves that count.
#include "plot/graph/autorange.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "plot/data/command_line.h"
#include "plot/graph/axis_draw.h"
#include "plot/graph/axis_links.h"
#include "plot/graph/axis_tics.h"
#include "plot/graph/graph.h"
#include "plot/graph/polar.h"
#include "plot/kernel/display_list.h"
#include "plot/kernel/draw.h"
#include "plot/kernel/viewport.h"
#include "plot/render/page.h"
#include "plot/render/redraw.h"
#include "plot/render/rich_text.h"
#include "plot/render/curve_style.h"
#include "plot/render/extents.h"
#include "plot/render/transform.h"
#include "plot/render/view3d_draw.h"
#include "plot/shell/help.h"
#include "plot/shell/prompts.h"
#include "plot/shell/selection.h"
#include "plot/shell/undo.h"

namespace {
// The autorange switches between calls; axis_autorange_reset assigns a fresh value.
struct AutorangeState {
    // Set for x or y during one autorange command; take_curve then counts just the points inside
    // the other axis's range.
    uint8_t restricted[3] = {0, 0, 0};
    AxisFreezeFlags freeze = {0, 0, 0, 0};
    // Pixel rectangle of the plot area, refreshed by each axis_autorange that gets past its early
    // returns.
    int32_t plot_px[4] = {0, 0, 0, 0};
    // Handed back to rtext_prepare_object_f at each call, and cleared once the axes are drawn.
    int32_t overlay_obj = 0;
    // Either flag makes axis_autorange run the mirror copy even when a single axis was asked for.
    uint8_t mirror_copy_request[2] = {0, 0};
} autorange_state;
}  // namespace

// The public names are references into the one state object, so a reset by assignment reaches them
// all.
uint8_t (&axis_restricted)[3] = autorange_state.restricted;
AxisFreezeFlags& axis_freeze = autorange_state.freeze;
int32_t (&axis_plot_px)[4] = autorange_state.plot_px;
int32_t& axis_overlay_obj = autorange_state.overlay_obj;
uint8_t (&axis_mirror_copy_request)[2] = autorange_state.mirror_copy_request;

// Any one of the flags stops axis_autorange from recomputing ranges and tics; the axes are still
// drawn.
bool axis_ranges_frozen() { return axis_freeze.box3d || axis_freeze.axis || axis_freeze.editing || axis_freeze.page; }

// Gives an extent a width above zero for ordinary data: 5..5 becomes 4.5..5.5 and 0..0 becomes
// -0.1..0.1. The margin uses the absolute value, so -5 also widens outwards.
void axis_widen_extent(double& lo, double& hi) {
    if (lo > hi) std::swap(lo, hi);
    if (lo == hi) {
        const double v = lo == 0.0 ? 0.1 : 0.1 * std::fabs(lo);
        lo -= v;
        hi += v;
    }
}

void axis_order_range(double& lo, double& hi) {
    if (hi < lo) std::swap(lo, hi);
    // Unlike axis_widen_extent this moves just the upper end, so 3..3 becomes 3..4 and the low end
    // stays where it was.
    if (hi == lo) hi += 1.0;
}

// Marks in counts, which needs n entries, the curves whose values set the range, and returns how
// many. Curves on the axis's own role win; if there are none, those of the other axis stand in.
int axis_counting_curves(int role, const int* codes, int n, unsigned char* counts) {
    int on_role = 0, on_main = 0, on_alternate = 0;
    for (int i = 0; i < n; ++i) {
        on_role += codes[i] == role;
        on_main += codes[i] == 0;
        on_alternate += codes[i] == 1;
    }
    int chosen = role;
    bool every = false;
    if (on_role == 0) {
        // Role 0 with codes 1, 1, 2 falls back to code 1 and counts two curves. With codes 2, 2
        // the fallback is empty as well, so every curve counts; a non-empty list thus yields at
        // least one.
        chosen = role == 0 ? 1 : 0;
        every = (chosen == 1 ? on_alternate : on_main) == 0;
    }
    int total = 0;
    for (int i = 0; i < n; ++i) {
        counts[i] = every || codes[i] == chosen;
        total += counts[i];
    }
    return total;
}

namespace {

bool is_z_grid(const CurveRecord* c) { return c->column_def && std::strcmp(c->column_def, "z") == 0; }

// The values of one counting curve widen the extent of dimension d.
void take_curve(GraphRecord* g, CurveRecord* c, int d, double& lo, double& hi) {
    const int lo_s = axis_low_slot(d), hi_s = axis_high_slot(d);
    float saved_ext[6], saved_err[6];
    // z has no such restriction, so its extent comes from all points of the counting curves.
    const bool rescan = d < 2 && axis_restricted[d];
    if (rescan) {  // only the points inside the other axis's range count
        // The scan overwrites the curve's own extents, which must afterwards describe all its
        // points again, so both sets are saved here and copied back at the end.
        std::memcpy(saved_ext, c->extents, sizeof saved_ext);
        std::memcpy(saved_err, c->err_extents, sizeof saved_err);
        if (!is_z_grid(c)) {
            // The flag is shared with other scans, so it is set for this one and then put back to
            // its old value.
            const uint8_t was = extent_visible_part[d];
            extent_visible_part[d] = 1;
            extent_scan_curve(c, 0);
            extent_visible_part[d] = was;
        }
    }
    // With error bars the wider extents are taken, so that the bars fit in the range too.
    const bool errors = (d == 0 && c->x_error_bars) || (d == 1 && c->y_error_bars);
    const float* src = errors ? c->err_extents : c->extents;
    // On a date axis the curve's values are relative to its base date; adding the base in double
    // keeps the time of day.
    const double base = (d < 2 && map_is_date_axis(c, d)) ? c->date_base : 0.0;
    const double v_hi = src[hi_s] + base;
    double v_lo = src[lo_s] + base;
    if (v_hi > hi) hi = v_hi;
    // A log axis cannot show zero or less, so the smallest positive value takes over: data from -2
    // to 50 whose smallest positive value is 0.5 gives a low end of 0.5.
    if (!g->linear[d] && v_lo <= 0) v_lo = c->min_positive[d];
    if (v_lo < lo) lo = v_lo;
    // Keeps axis_data_extent from returning early on a pair of ends that were both automatic.
    g->auto_end[lo_s] = 0;
    if (rescan) {
        std::memcpy(c->extents, saved_ext, sizeof saved_ext);
        std::memcpy(c->err_extents, saved_err, sizeof saved_err);
    }
}

}  // namespace

// Works on graph_current, so callers switch that first to scan another record. The extent is
// always stored; the range changes only with update_range, and then just at the ends flagged
// automatic.
void axis_data_extent(int d, int redraw, int lo_auto, int hi_auto, int update_range) {
    GraphRecord* g = graph_current;
    if (!g || !g->curves || d < 0 || d > 2) return;
    const int lo_s = axis_low_slot(d), hi_s = axis_high_slot(d);
    double lo = AXIS_EXTENT_NONE_LOW;
    double hi = AXIS_EXTENT_NONE_HIGH;
    // Stacked surfaces are spaced by their number, so z runs from 1 to the count instead of over
    // data values.
    const int stacked = (d == 2 && g->kind >= GRAPH_SURFACE) ? view3d_stack_count() : 0;
    if (stacked > 0) {
        lo = 1;
        hi = stacked;
    } else {
        std::vector<int> codes;
        for (const CurveRecord* c = g->curves; c; c = c->next) codes.push_back(c->axes[d]);
        std::vector<unsigned char> counts(codes.size());
        axis_counting_curves(g->axis_role[d], codes.data(), static_cast<int>(codes.size()), counts.data());
        std::size_t i = 0;
        for (CurveRecord* c = g->curves; c; c = c->next, ++i)
            if (counts[i]) take_curve(g, c, d, lo, hi);
    }
    axis_widen_extent(lo, hi);
    g->extent[lo_s] = lo;
    g->extent[hi_s] = hi;
    for (int s = 0; s < 6; ++s) g->extent_f[s] = static_cast<float>(g->extent[s]);
    // Just the stacked case can stop here, because a scanned curve clears the low flag. Range and
    // drawing then stay as they are.
    if (g->auto_end[lo_s] && g->auto_end[hi_s]) return;
    g->auto_end[hi_s] = static_cast<uint8_t>(hi_auto);
    g->auto_end[lo_s] = static_cast<uint8_t>(lo_auto);
    if (update_range) {
        if (hi_auto) g->range[hi_s] = hi;
        if (lo_auto) g->range[lo_s] = lo;
        // One automatic end may pass the fixed other end, so the pair is put in order again.
        axis_order_range(g->range[lo_s], g->range[hi_s]);
        if (g->kind == GRAPH_POLAR && d == 1) {  // both axes show the radius
            // The radius comes from slots 0 and 2, so the range just found for d = 1 is replaced
            // and d = 0 should be up to date first.
            g->range[1] = g->range[0];
            g->range[3] = g->range[2];
            g->extent[1] = g->extent[0];
            g->extent[3] = g->extent[2];
        }
        for (int s = 0; s < 4; ++s) g->range_f[s] = static_cast<float>(g->range[s]);
    }
    if (redraw) redraw_graph(d);
}

namespace {

// Code 2 on a 2-D graph: the contour maps are traced again.
void restale_contours(GraphRecord* g) {
    // Without contour curves nothing is redrawn, so code 2 costs nothing on a plain 2-D graph.
    bool any = false;
    for (CurveRecord* c = g->curves; c; c = c->next)
        if (c->kind == GRAPH_CONTOUR) {
            c->contours_stale = 1;
            any = true;
        }
    if (any) redraw_draw_curves();
}

// World ends of the plot area: log10 of both ends on log axes whose ends are not both
// non-positive (a non-positive end maps to -3e30).
void world_window(const GraphRecord* g, double w[4]) {
    // Starts from the float copies, so range_f must be current. A log axis from 1 to 1000 gives 0
    // to 3; polar graphs and the frozen 3-D box keep linear ends.
    float f[4] = {g->range_f[0], g->range_f[1], g->range_f[2], g->range_f[3]};
    if (g->kind == GRAPH_POLAR) polar_frame_rect(f);
    for (int i = 0; i < 4; ++i) w[i] = f[i];
    if (axis_freeze.box3d || g->kind == GRAPH_POLAR) return;
    for (int d = 0; d < 2; ++d) {
        if (g->linear[d] || (w[d] <= 0 && w[d + 2] <= 0)) continue;
        w[d] = map_log10(w[d]);
        w[d + 2] = map_log10(w[d + 2]);
    }
}

void draw_axes(const GraphRecord* g, int code) {
    if (code == 3) {
        axis_draw(1);
        axis_draw(0);
        // Code 3 includes z just for surface kinds, while code 2 draws it directly.
        if (g->kind >= GRAPH_SURFACE) axis_draw(2);
    } else if (code >= 0 && code <= 2) {
        axis_draw(code);
    }
}

// The alternate axes are autoranged as the current record, with the graph's curves and legend.
void autorange_alternate(GraphRecord* g, int code) {
    GraphRecord* alt = g->alternate;
    // The alternate record borrows the curve list, as it needs the data for its own range. The
    // pointer stays set afterwards, so both records refer to one list.
    alt->curves = g->curves;
    alt->legend_on = g->legend_on;
    alt->legend_vp = g->legend_vp;
    // axis_autorange and the drawing below it read graph_current, so the record is switched in and
    // the graph put back at the end.
    graph_current = alt;
    axis_mirror_copy_request[0] = 1;
    for (int d = 0; d < 3; ++d)
        if ((code == 3 || code == d) && alt->axes_sel[d] == 1) axis_autorange(d);
    axis_mirror_copy_request[0] = 0;
    // The legend was lent for this call; clearing it leaves the legend with the graph alone.
    alt->legend_on = 0;
    alt->legend_vp = 0;
    graph_current = g;
}

}  // namespace

// Recomputes the tics, sets the world window and draws the axes of graph_current: code 0, 1 or 2
// for one axis, 3 for all. Without both viewports it does nothing.
void axis_autorange(int code) {
    GraphRecord* g = graph_current;
    if (!g || !g->frame_vp || !g->plot_vp) return;
    // A 2-D graph has no z axis to draw, so z means its contour levels here.
    if (code == 2 && g->kind < GRAPH_SURFACE) {
        restale_contours(g);
        return;
    }
    float frame[4];
    fwe_rect_f(g->frame_vp, frame);
    // Gives the frame its own rectangle as world coordinates before anything is placed in it.
    fwe_set_world_of_f(g->frame_vp, frame[0], frame[1], frame[2], frame[3]);
    fwe_select(g->plot_vp);
    fwe_rect(g->plot_vp, axis_plot_px);
    if (!axis_ranges_frozen()) {
        if (code == 0 || code == 3) axis_compute_range_tics(0);
        if (code == 1 || code == 3) axis_compute_range_tics(1);
        if ((code == 3 || axis_mirror_copy_request[0] || axis_mirror_copy_request[1]) && axis_copy_all_mirrors())
            code = 3;
    }
    double w[4];
    world_window(g, w);
    fwe_select(g->frame_vp);
    axis_overlay_obj = rtext_prepare_object_f(axis_overlay_obj, 0, axis_plot_px, FWE_KIND_CHILD);
    // Has to follow the tic computation, which may move the range ends, and precede the drawing
    // that uses this window.
    fwe_set_world_of(g->plot_vp, w[0], w[1], w[2], w[3]);
    fwe_select(g->plot_vp);
    draw_axes(g, code);
    // The object may have gone during drawing, so it is checked before it is cleared.
    if (axis_overlay_obj && obj_exists(axis_overlay_obj)) dl_clear(axis_overlay_obj);
    // Alternate and private axes hang on the graph itself, so a record with an owner skips them
    // and redraws its axis objects instead, except while a page is rendered.
    if (g->kind < GRAPH_SURFACE && g->alternate && !g->owner) autorange_alternate(g, code);
    if (!g->owner) axis_draw_private(code);
    if (g->owner && !page_rendering) redraw_axis_objects(code, 1);
}

namespace {

// Scans one axes record of dimension d for the command; returns whether any byte of it changed.
// Records other than the graph use the graph's curves for the scan.
bool autorange_record(GraphRecord* graph, GraphRecord* r, int d) {
    CurveRecord* const saved_curves = r->curves;
    if (r != graph) r->curves = graph->curves;
    unsigned char before[sizeof(GraphRecord)];  // the bytes, padding included
    // Copied after the curve list is swapped in, so the borrowed pointer does not count as a
    // change.
    std::memcpy(before, r, sizeof before);
    graph_current = r;
    const bool private_record = r != graph && r != graph->alternate;
    // Inside a command file private axes keep their range, and the comparison below then reports
    // no change.
    if (!(cmd_file_depth && private_record)) axis_data_extent(d, 0, 1, 1, 1);
    const bool changed = std::memcmp(before, r, sizeof before) != 0;
    int source_d = 0;
    if (d < 2 && axis_mirror_source(r, d, &source_d)) {
        // A mirroring axis takes its source's range again and keeps it fixed.
        axis_compute_range_tics(d);
        r->auto_end[axis_low_slot(d)] = 0;
        r->auto_end[axis_high_slot(d)] = 0;
    }
    // The record's own list returns after the mirror step, so the whole scan sees the graph's
    // curves.
    r->curves = saved_curves;
    graph_current = graph;
    return changed;
}

void mark_contours_stale(GraphRecord* g) {
    for (CurveRecord* c = g->curves; c; c = c->next)
        if (c->kind == GRAPH_CONTOUR) c->contours_stale = 1;
}

}  // namespace

void axis_autorange_command(int code) {
    GraphRecord* g = graph_current;
    if (!g) return;
    // A record owned by a graph passes the command to its owner, which also stays the current
    // graph afterwards.
    if (g->owner) g = graph_current = g->owner;
    help_show_topic(351, 0, 0, 0);
    if (code < 0) code = sel_which_axis(8);
    if (code < 0 || code > 3) return;
    // Pushed before any range is touched; if no record changes, the entry is dropped below so that
    // undo has no empty step.
    const int pushed = undo_push_ranges();
    // Autoranging x or y while the other axis has a fixed end counts only the points inside
    // the other axis's range, and leaves this axis fixed at what it found.
    int32_t busy = 0;
    bool restricted = false;
    if (code < 2) {
        const int other = 1 - code;
        // One fixed end on the other axis is enough. With x fixed at 0 to 10, autoranging y uses
        // just the points whose x lies there. Codes 2 and 3 are not restricted.
        restricted = !(g->auto_end[axis_low_slot(other)] && g->auto_end[axis_high_slot(other)]);
        axis_restricted[code] = restricted ? 1 : 0;
        if (restricted) busy = msg_busy("processing...");
    }
    bool changed[3] = {false, false, false};
    for (int d = 0; d < 3; ++d) {
        if (code != 3 && code != d) continue;
        GraphRecord* records[19];
        const int n = axis_list_records(g, d, records);
        // The scan covers every record that axis_list_records returns for this dimension, not just
        // the graph's own axis.
        for (int i = 0; i < n; ++i)
            if (autorange_record(g, records[i], d)) changed[d] = true;
    }
    graph_current = g;
    if (busy) msg_busy_clear(busy, 1);
    // Contours depend on the z range, so they must be traced again when it moved; this comes
    // before the redraw that shows them.
    if (changed[2]) mark_contours_stale(g);
    if (changed[0] || changed[1] || changed[2]) redraw_linked_graphs(g, code, REDRAW_FULL);
    else if (pushed) undo_drop_newest();
    // Done after the redraw, so scans made during it still see the restriction. Fixing both ends
    // keeps the range found for the visible points; clearing the flag lets later scans use all
    // points.
    if (restricted) {
        g->auto_end[axis_low_slot(code)] = 0;
        g->auto_end[axis_high_slot(code)] = 0;
        axis_restricted[code] = 0;
    }
}

void axis_autorange_reset() {
    // Assigning instead of rebuilding the object keeps the public references valid.
    autorange_state = AutorangeState{};
}
