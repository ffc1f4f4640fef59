// Data-to-device transforms: the cached linear mapping, log and polar conversion, the inset
// mapping and the segment pull-back. Everything is computed in double and truncated only
// once a coordinate is known to fit a 32-bit integer.
#include "plot/render/transform.h"

#include <cmath>
#include <utility>

#include "plot/kernel/draw.h"
#include "plot/kernel/viewport.h"
#include "plot/graph/axis_links.h"
#include "plot/graph/graph.h"
#include "plot/render/curve_style.h"
#include "plot/shell/settings.h"
#include "plot/data/reader.h"
#include "plot/graph/lines.h"
#include "plot/graph/notes.h"
#include "plot/graph/polar.h"
#include "plot/render/redraw.h"
#include "plot/render/view3d.h"
#include "plot/shell/selection.h"

namespace {
// The cached mapping and the transform switches; map_reset assigns a fresh value.
struct TransformState {
    // Forward mapping: device = world * scale + offset, computed by map_set_cache. The y scale is
    // normally negative because device y runs down while world y runs up.
    double x_scale = 1.0;
    double x_offset = 0.0;
    double y_scale = 1.0;
    double y_offset = 0.0;
    // Handle of the viewport the mapping was computed for; -1 makes the next transform recompute
    // it.
    int cache_vp = -1;
    int rev_x = 0;
    int rev_y = 0;
    double box_l = 0;
    double box_t = 0;
    double box_r = 0;
    double box_b = 0;
    double world_x1 = 0;
    double world_y1 = 0;
    double world_x2 = 1;
    double world_y2 = 1;
    int32_t log_flag = 0;
    // Outcome of the latest map_world_to_device call. The next transform overwrites it, so it has
    // to be read straight after the point it belongs to.
    unsigned char off_range = 0;
    unsigned char no_range_check = 0;
    float coord_limit = MAP_COORD_LIMIT;
    unsigned char clip_mode = 0;
    int32_t bar_shift = 0;
    float z_scale = 1.0f;
    float z_offset = 0.0f;
    unsigned char inset_on = 0;
    double inset_factor[2] = {1.0, 1.0};
    double inset_page_extent[2] = {0.0, 0.0};
    double inset_frame_extent[2] = {0.0, 0.0};
    int32_t inset_box[4] = {0, 0, 0, 0};
    int32_t inset_v_offset = 0;
} map_state;
}  // namespace

// These names are references into map_state, so the whole-struct assignment in map_reset renews
// them together and they never need rebinding.
double& map_x_scale = map_state.x_scale;
double& map_x_offset = map_state.x_offset;
double& map_y_scale = map_state.y_scale;
double& map_y_offset = map_state.y_offset;
int& map_cache_vp = map_state.cache_vp;
int& map_rev_x = map_state.rev_x;
int& map_rev_y = map_state.rev_y;
double& map_box_l = map_state.box_l;
double& map_box_t = map_state.box_t;
double& map_box_r = map_state.box_r;
double& map_box_b = map_state.box_b;
double& map_world_x1 = map_state.world_x1;
double& map_world_y1 = map_state.world_y1;
double& map_world_x2 = map_state.world_x2;
double& map_world_y2 = map_state.world_y2;
int32_t& map_log_flag = map_state.log_flag;
unsigned char& map_off_range = map_state.off_range;
unsigned char& map_no_range_check = map_state.no_range_check;
float& map_coord_limit = map_state.coord_limit;
unsigned char& map_clip_mode = map_state.clip_mode;
int32_t& map_bar_shift = map_state.bar_shift;
float& map_z_scale = map_state.z_scale;
float& map_z_offset = map_state.z_offset;

unsigned char& map_inset_on = map_state.inset_on;
double (&map_inset_factor)[2] = map_state.inset_factor;
double (&map_inset_page_extent)[2] = map_state.inset_page_extent;
double (&map_inset_frame_extent)[2] = map_state.inset_frame_extent;
int32_t (&map_inset_box)[4] = map_state.inset_box;
int32_t& map_inset_v_offset = map_state.inset_v_offset;

// No viewport: the cache must be computed before the next transform.
constexpr int kNoViewport = -1;

// Returns c unchanged unless an inset is being printed and the axis is 0 or 1, so callers need no
// test of their own.
int32_t map_inset_scale(int32_t c, int axis) {
    if (!map_inset_on || fwe_device_kind != FWE_DEVICE_PRINT || axis < 0 || axis > 1) return c;
    double start = map_inset_box[axis == 0 ? 0 : 1];
    double end = map_inset_box[axis == 0 ? 2 : 3];
    double v = c;
    if (axis == 1) {  // y and the box are first lowered by the page's vertical offset
        v -= map_inset_v_offset;
        end -= map_inset_v_offset;
    }
    return map_inset_formula(v, start, end, map_inset_factor[axis], map_inset_page_extent[axis],
                             map_inset_frame_extent[axis]);
}

void map_inset_scale_rect(int32_t r[4]) {
    r[0] = map_inset_scale(r[0], 0);
    r[1] = map_inset_scale(r[1], 1);
    r[2] = map_inset_scale(r[2], 0);
    r[3] = map_inset_scale(r[3], 1);
}

void map_invalidate_cache() { map_cache_vp = kNoViewport; }

// Compares only the viewport handle. A changed box, world rectangle or reverse flag on the same
// viewport goes unnoticed until map_invalidate_cache is called.
void map_refresh_cache() {
    const int32_t handle = fwe_current();
    if (handle == map_cache_vp) return;
    const ViewportRecord* vp = handle ? obj_lookup(handle) : nullptr;
    if (!vp) return;  // nothing selected: keep the last mapping
    double l = vp->box[0], t = vp->box[1], r = vp->box[2], b = vp->box[3];
    if (map_inset_on && fwe_device_kind == FWE_DEVICE_PRINT) {
        const double w = r - l, h = b - t;
        // Only the left and bottom edges go through the inset mapping. The right and top edges are
        // rebuilt from the original width and height, so the box moves without changing size.
        l = map_inset_scale(vp->box[0], 0);
        b = map_inset_scale(vp->box[3], 1);
        r = l + w;
        t = b - h;
    }
    map_set_cache(l, t, r, b, vp->world[0], vp->world[1], vp->world[2], vp->world[3]);
    map_cache_vp = handle;
}

namespace {

// Reads the record that supplies this dimension's axis, which need not be the current graph. A
// missing record counts as linear.
bool axis_is_log(int d) {
    const GraphRecord* r = axis_record_for_dim(d);
    return r && !r->linear[d];
}

// The log flag only stays set on graphs that have a log axis (or are polar).
void check_log_flag() {
    const GraphRecord* g = graph_current;
    if (!map_log_flag || !g || g->kind == GRAPH_POLAR) return;
    bool any = axis_is_log(0) || axis_is_log(1);
    if (g->kind >= GRAPH_SURFACE) any = any || axis_is_log(2);
    if (!any) map_log_flag = 0;
}

// Log and polar conversion of a data point of the current graph into its world plane.
void data_to_world(double& x, double& y) {
    const GraphRecord* g = graph_current;
    // Saved before the log step, because a reversed polar radius is subtracted from the range
    // maximum as a plain value.
    const double x_plain = x;
    if (map_log_flag && g) {
        if (axis_is_log(0)) x = map_log10(x);
        if (axis_is_log(1)) y = map_log10(y);
    }
    if (g && g->kind == GRAPH_POLAR) {
        const MapPolar polar{app_settings.angle_degrees, app_settings.polar_origin, app_settings.polar_clockwise,
                             g->reversed[0] || g->reversed[1], g->range[2], g->range[0]};
        const double radius = polar.reversed ? x_plain : x;  // the reversed radius uses the plain value
        // The radius and angle are passed by value, so x and y can serve as both inputs and
        // results.
        map_polar_to_world(radius, y, polar, x, y);
    }
}

}  // namespace

// Takes data units. The log flag is checked only when the cached viewport differs from the current
// one, and it must be settled before data_to_world reads it. If the point does not fit, the
// outputs are -1 and map_off_range is set.
void map_to_device(double x, double y, int32_t* dx, int32_t* dy) {
    if (map_cache_vp != fwe_current()) {
        map_refresh_cache();
        check_log_flag();
    }
    data_to_world(x, y);
    map_world_to_device(x, y, *dx, *dy);
}

// Only an XY graph can get reversed axes here; with on = 0, or for another kind of graph, both
// flags are cleared. The cache is dropped only on a real change, so calling this for every point
// does not force a recomputation each time.
void map_set_reverse_flags(int on) {
    int rx = 0, ry = 0;
    const GraphRecord* g = graph_current;
    if (on && g && g->kind == GRAPH_XY) {
        const GraphRecord* r0 = axis_record_for_dim(0);
        const GraphRecord* r1 = axis_record_for_dim(1);
        rx = r0 && r0->reversed[0];
        ry = r1 && r1->reversed[1];
    }
    if (rx != map_rev_x || ry != map_rev_y) {
        map_rev_x = rx;
        map_rev_y = ry;
        map_invalidate_cache();  // the flags are part of the cached mapping
    }
}

// The flags are set first so that a mapping they invalidate is rebuilt inside map_to_device. The
// bar shift is skipped for an off-range point, which keeps its -1 marker intact.
void map_to_device_shifted(double x, double y, int32_t* dx, int32_t* dy) {
    map_set_reverse_flags(1);
    map_to_device(x, y, dx, dy);
    if (app_settings.bars_side_by_side && !map_off_range) *dx += map_bar_shift;
}

// Looks the axis settings up once for a run of points. The result is a snapshot: begin a new run
// after changing the graph, its log axes or its reversal. Without a graph, or on a polar one, it
// returns before being marked usable, and map_run_point then takes the full path.
MapRun map_run_begin() {
    MapRun run;
    const GraphRecord* g = graph_current;
    if (!g || g->kind == GRAPH_POLAR) return run;
    if (g->kind == GRAPH_XY) {
        const GraphRecord* r0 = axis_record_for_dim(0);
        const GraphRecord* r1 = axis_record_for_dim(1);
        run.rev_x = r0 && r0->reversed[0];
        run.rev_y = r1 && r1->reversed[1];
    }
    run.log_x = axis_is_log(0);
    run.log_y = axis_is_log(1);
    run.usable = true;
    return run;
}

void map_run_point(const MapRun& run, double x, double y, int32_t* dx, int32_t* dy) {
    // The reverse flags as map_set_reverse_flags(1) leaves them and a cache for the current
    // viewport: nothing to look up; else the full path refreshes what changed.
    if (!run.usable || map_rev_x != run.rev_x || map_rev_y != run.rev_y || map_cache_vp != fwe_current()) {
        map_to_device_shifted(x, y, dx, dy);
        return;
    }
    // The log flag is read for each point and is not part of the snapshot, so switching it during
    // a run takes effect at once.
    if (map_log_flag) {
        if (run.log_x) x = map_log10(x);
        if (run.log_y) y = map_log10(y);
    }
    map_world_to_device(x, y, *dx, *dy);
    if (app_settings.bars_side_by_side && !map_off_range) *dx += map_bar_shift;
}

// Converts one coordinate with the other held at 0. An off-range result is returned as 0, which is
// also a valid position, so map_off_range tells the two apart.
int32_t map_axis_to_device(double value, int axis) {
    int32_t dx = 0, dy = 0;
    map_to_device(axis == 0 ? value : 0.0, axis == 0 ? 0.0 : value, &dx, &dy);
    if (map_off_range) return 0;
    return axis == 0 ? dx : dy;
}

int32_t map_axis_to_device_rev(double value, int axis) {
    map_set_reverse_flags(1);
    return map_axis_to_device(value, axis);
}

// Inverse of the forward mapping for one axis, worked from the cached box and world rectangle
// instead of the scale and offset. The result is a power of ten only while the log flag is set;
// otherwise a log axis yields the exponent.
double map_device_to_value_d(double coordinate, int axis) {
    if (map_cache_vp != fwe_current()) map_refresh_cache();
    const bool inset = map_inset_on && fwe_device_kind == FWE_DEVICE_PRINT;
    const double v = map_device_to_world(inset ? map_inset_scale(static_cast<int32_t>(coordinate), axis) : coordinate, axis);
    if (map_log_flag && axis_is_log(axis)) return map_pow10(v);
    return v;
}

float map_device_to_value(double coordinate, int axis) { return static_cast<float>(map_device_to_value_d(coordinate, axis)); }

// Leaves the plot viewport selected and its world rectangle set from the axis ranges, with log
// axes given as exponents to match what map_device_to_value_d undoes.
void map_device_point_to_data(int32_t dx, int32_t dy, double* x, double* y) {
    const GraphRecord* g = graph_current;
    if (g && g->plot_vp) {
        const GraphRecord* rx = axis_record_for_dim(0);
        const GraphRecord* ry = axis_record_for_dim(1);
        fwe_select(g->plot_vp);
        auto end = [](const GraphRecord* r, int slot, int d) {
            return r->linear[d] ? r->range[slot] : map_log10(r->range[slot]);
        };
        fwe_set_world(end(rx, 0, 0), end(ry, 1, 1), end(rx, 2, 0), end(ry, 3, 1));
    }
    map_set_reverse_flags(1);
    // Without the flag a log axis would return the exponent, for example 3 instead of 1000.
    map_log_flag = 1;
    *x = map_device_to_value_d(dx, 0);
    *y = map_device_to_value_d(dy, 1);
    // The flag is cleared, not restored, so a caller that needs log conversion afterwards has to
    // set it again.
    map_log_flag = 0;
}

// Flips the axis between linear and log according to its present state, so calling it twice
// switches the axis back.
void map_convert_log_positions(GraphRecord* record, int d) {
    if (!record || d < 0 || d > 2) return;
    // The lower limits sit at indexes 0 and 1 for x and y, and at 4 for z.
    const int lo = d == 0 ? 0 : d == 1 ? 1 : 4;
    const bool to_log = record->linear[d] != 0;
    if (to_log) {
        // A log axis needs a positive lower limit. With a limit of -5 and a data minimum of 0.2 it
        // becomes 0.2; if the data minimum is not positive either, it becomes 1e-10.
        if (record->range[lo] <= 0) record->range[lo] = record->extent[lo] > 0 ? record->extent[lo] : 1e-10;
        record->range_f[lo] = static_cast<float>(record->range[lo]);
        record->linear[d] = 0;
    } else {
        record->linear[d] = 1;
        record->auto_tics[d] = 1;
    }
    // Notes and lines placed in data units keep their place: their coordinates on the axis
    // are converted, except for an axes record that another graph owns.
    GraphRecord* graph = record->owner ? record->owner : record;
    // Here the axis itself has already been switched; only the conversion of notes and lines is
    // skipped.
    if (record->owner && record->owner != graph_current) return;
    double (*convert)(double) = to_log ? map_log10 : map_pow10;
    note_convert_axis(graph, d, convert);
    arrow_convert_axis(graph, d, convert);
}

namespace {

// Asks for an axis with the axis-choice prompt, the choices showing a per-axis state; -1
// when cancelled or not an axis of this graph.
int ask_axis(int prompt, uint8_t (*state)(int d), int with_z) {
    // The states are loaded before the prompt opens, since the prompt displays them.
    for (int d = 0; d < 3; ++d) sel_set_axis_choice(d, state(d));
    const int d = sel_which_axis(prompt);
    if (d < 0 || d > 2 || (d == 2 && !with_z)) return -1;
    return d;
}

uint8_t log_state(int d) {
    const GraphRecord* r = axis_record_for_dim(d);
    return r && !r->linear[d] ? 1 : 0;
}

// Only x and y can be reversed, so z is reported as not reversed without reading the array.
uint8_t reversed_state(int d) {
    const GraphRecord* r = axis_record_for_dim(d);
    return r && d < 2 && r->reversed[d] ? 1 : 0;
}

}  // namespace

void map_toggle_log() {
    GraphRecord* g = graph_current;
    if (!g) return;
    const int d = ask_axis(MAP_PROMPT_LOG, log_state, g->kind >= GRAPH_SURFACE);
    if (d < 0) return;
    GraphRecord* r = axis_record_for_dim(d);
    if (!r) return;
    const uint8_t was = r->linear[d] ? 0 : 1;
    uint8_t want = was;
    rd_read_on_off(&want);  // "on" or "off" in a command file, else a toggle
    // The conversion is a flip, so it must run only on a real change; an "on" for an axis that is
    // already log would otherwise turn it linear.
    if (want != was) map_convert_log_positions(r, d);
    map_invalidate_cache();
    redraw_graph(d);
    g->modified = 1;
}

void map_toggle_reverse() {
    GraphRecord* g = graph_current;
    if (!g) return;
    // On a polar graph only the radius can be reversed, so no axis is asked for.
    const int d = g->kind == GRAPH_POLAR ? 0 : ask_axis(MAP_PROMPT_REVERSE, reversed_state, 0);
    if (d < 0 || d > 1) return;
    GraphRecord* r = axis_record_for_dim(d);
    if (!r) return;
    rd_read_on_off(&r->reversed[d]);
    map_invalidate_cache();
    g->modified = 1;
    if (!rd_in_command_file()) redraw_graph(d);
}

// The x and y conversion comes first because it may refresh the mapping and clear the log flag,
// which the z conversion then reads.
void map_xyz_to_device(double x, double y, double z, MapPoint3* out) {
    int32_t dx = 0, dy = 0;
    map_to_device(x, y, &dx, &dy);
    if (map_log_flag && axis_is_log(2)) z = map_log10(z);
    const double fz = z * map_z_scale + map_z_offset;
    // A z far outside any device range is held at the clip limit rather than overflowing.
    const double cz = std::fabs(fz) < MAP_CLIP_LIMIT ? fz : (fz < 0 ? -MAP_CLIP_LIMIT : MAP_CLIP_LIMIT);
    view3d_project(dx, dy, static_cast<int32_t>(cz), out);
}

// Sets the current viewport's world rectangle from the axis ranges in the order x1, y1, x2, y2.
// Log axes go in as exponents. Linear date axes go in relative to the curve's base: with a base of
// 40000, a range of 40010 to 40020 becomes 10 to 20.
void plot_prepare_ranges(const CurveRecord* curve) {
    const GraphRecord* g = graph_current;
    if (!g || !curve) return;
    if (g->kind == GRAPH_POLAR) {  // the polar frame's square window about the centre radius
        float w[4];
        polar_frame_rect(w);
        fwe_set_world(w[0], w[1], w[2], w[3]);
        return;
    }
    double w[4];
    for (int d = 0; d < 2; ++d) {
        const GraphRecord* r = axis_record_for_dim(d);
        if (!r) r = g;
        for (int k = 0; k < 2; ++k) {
            double v = r->range[d + 2 * k];
            if (!r->linear[d]) v = map_log10(v);
            else if (map_is_date_axis(curve, d)) v -= curve->date_base;
            w[d + 2 * k] = v;
        }
    }
    fwe_set_world(w[0], w[1], w[2], w[3]);
}

// Negative values of col_time and date_base mean there is none, so the axis counts as a date axis
// only when both are set and the time column is the one plotted on it.
int map_is_date_axis(const CurveRecord* curve, int axis) {
    if (!curve || axis < 0 || axis > 1) return 0;
    const int32_t column = axis == 0 ? curve->col_x : curve->col_y;
    return curve->col_time >= 0 && curve->col_time == column && curve->date_base >= 0 ? 1 : 0;
}

// Zero and negative values get a fixed result, which avoids the minus infinity or NaN of
// std::log10.
double map_log10(double x) { return x <= 0 ? MAP_LOG_OF_NOTHING : std::log10(x); }

// The exponent is capped at 35 so the result still fits a float, whose largest value is about
// 3.4e38; map_device_to_value narrows to that type.
double map_pow10(double x) { return std::pow(10.0, x > 35.0 ? 35.0 : x); }

// The reverse flags must be current before this call. With a box from 100 to 300 and a world from
// 0 to 10, the x scale is 20 and the offset 100.5, so x = 5 gives 200.5 and is cut to 200.
// Reversed, the scale is -20 and the offset 300, so 0 lands at 300 and 10 at 100.
void map_set_cache(double l, double t, double r, double b, double x1, double y1, double x2, double y2) {
    map_box_l = l;
    map_box_t = t;
    map_box_r = r;
    map_box_b = b;
    map_world_x1 = x1;
    map_world_y1 = y1;
    map_world_x2 = x2;
    map_world_y2 = y2;
    const double w = r - l;
    const double h = b - t;
    double ww = x2 - x1;
    double wh = y2 - y1;
    // An empty world range is treated as one unit wide to avoid dividing by zero.
    if (ww == 0.0) ww = 1.0;
    if (wh == 0.0) wh = 1.0;
    map_x_scale = w / ww;
    // The added half turns the later truncation into rounding to the nearest pixel for positive
    // coordinates.
    map_x_offset = l - x1 * map_x_scale + 0.5;
    map_y_scale = -(h / wh);
    map_y_offset = b - y1 * map_y_scale + 0.5;
    // Reversed axes run from the other edge; their offsets carry no rounding half.
    if (map_rev_x) {
        map_x_scale = -map_x_scale;
        map_x_offset = r - x1 * map_x_scale;
    }
    if (map_rev_y) {
        map_y_scale = -map_y_scale;
        map_y_offset = t - y1 * map_y_scale;
    }
}

// A point within map_coord_limit is accepted, as is a larger one when the range check is off or
// clip mode is on. In each case both values must lie below MAP_CLIP_LIMIT before they are cast. A
// NaN fails these comparisons and comes out as -1 with map_off_range set.
void map_world_to_device(double x, double y, int32_t& dx, int32_t& dy) {
    const double fx = x * map_x_scale + map_x_offset;
    const double fy = y * map_y_scale + map_y_offset;
    const double limit = map_coord_limit;
    if (map_no_range_check || (std::fabs(fx) <= limit && std::fabs(fy) <= limit)) {
        if (std::fabs(fx) < MAP_CLIP_LIMIT && std::fabs(fy) < MAP_CLIP_LIMIT) {
            dx = static_cast<int32_t>(fx);
            dy = static_cast<int32_t>(fy);
            map_off_range = 0;
            return;
        }
    }
    map_off_range = 1;
    if (map_clip_mode && std::fabs(fx) < MAP_CLIP_LIMIT && std::fabs(fy) < MAP_CLIP_LIMIT) {
        dx = static_cast<int32_t>(fx);
        dy = static_cast<int32_t>(fy);
        map_off_range = 0;
        return;
    }
    dx = -1;
    dy = -1;
}

// With a box from 100 to 300 and a world from 0 to 10, the x coordinate 150 gives 2.5, or 7.5 when
// reversed. Device y grows downwards, so the top edge yields world_y2 unless y is reversed. A box
// of zero extent yields a world edge instead of dividing by zero.
double map_device_to_world(double coordinate, int axis) {
    if (axis == 0) {
        const double width = map_box_r - map_box_l;
        const double v = width != 0.0 ? (coordinate - map_box_l) / width * (map_world_x2 - map_world_x1) : 0.0;
        return map_rev_x ? map_world_x2 - v : map_world_x1 + v;
    }
    const double height = map_box_b - map_box_t;
    const double v = height != 0.0 ? (coordinate - map_box_t) / height * (map_world_y2 - map_world_y1) : 0.0;
    return map_rev_y ? map_world_y1 + v : map_world_y2 - v;
}

void map_polar_to_world(double radius, double angle, const MapPolar& polar, double& x, double& y) {
    double a = angle;
    if (polar.degrees) a *= MAP_DEG_TO_RAD;
    a += (polar.clockwise ? -polar.origin_deg : polar.origin_deg) * MAP_DEG_TO_RAD;
    // Clockwise angles are brought into one turn and then mirrored. With an origin of 90 degrees,
    // angle 0 becomes -90, then 270, then 90, which points up; angle 90 becomes 0 and then a full
    // turn, which points right.
    if (polar.clockwise) {
        if (std::isfinite(a)) a = std::fmod(a, MAP_TWO_PI);
        if (a < 0) a += MAP_TWO_PI;
        a = MAP_TWO_PI - a;
    }
    const double r = polar.reversed ? polar.range_max - radius : radius;
    const double m = polar.radial_min;
    // The centre lies at (m, m), so a point at angle 0 has x equal to its radius: with m = 2 and
    // radius 5, x is 5 and y is 2.
    x = m + std::cos(a) * (r - m);
    y = m + std::sin(a) * (r - m);
}

// Centres the scaled page in the frame, then places c in proportion to its position in the box.
// With factor 0.5, page 1000 and frame 800, the margin is (800 - 500) / 2 = 150, so a point
// halfway along the box lands at 400.
int32_t map_inset_formula(double c, double box_start, double box_end, double factor, double page_extent,
                          double frame_extent) {
    const double e = factor * page_extent;
    const double f = (frame_extent - e) / 2.0;
    const double span = box_end - box_start;
    const double v = f + (span != 0.0 ? (c - box_start) / span * e : 0.0);
    // The negated test also catches a NaN, which returns the positive limit instead of reaching
    // the cast.
    if (!(std::fabs(v) < MAP_CLIP_LIMIT)) return v < 0 ? -static_cast<int32_t>(MAP_CLIP_LIMIT) : static_cast<int32_t>(MAP_CLIP_LIMIT);
    return static_cast<int32_t>(v);
}

namespace {

// Moves the second end towards the first; returns whether a t fitted.
bool pull_back_second(int32_t x1, int32_t y1, int32_t& x2, int32_t& y2) {
    const double limit = map_coord_limit;
    auto try_t = [&](double t) {
        // The difference is taken in double because two distant 32-bit ends could overflow an
        // integer subtraction.
        const double px = std::trunc(x1 + t * (static_cast<double>(x2) - x1));
        const double py = std::trunc(y1 + t * (static_cast<double>(y2) - y1));
        if (std::fabs(px) < limit && std::fabs(py) < limit) {
            x2 = static_cast<int32_t>(px);
            y2 = static_cast<int32_t>(py);
            return true;
        }
        return false;
    };
    // The steps come from integer counters, so rounding cannot add or lose one.
    for (int k = 9; k >= 2; --k)
        if (try_t(k / 10.0)) return true;
    for (int k = 10; k >= 2; --k)
        if (try_t(k / 100.0)) return true;
    for (int k = 10; k >= 1; --k)
        if (try_t(k / 1000.0)) return true;
    return false;
}

}  // namespace

// The helper moves only the second end, so the ends are swapped when the first is off and swapped
// back whether or not a fit was found. If nothing fits, the coordinates and both flags keep their
// values.
void map_clip_segment_end(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, int& off1, int& off2) {
    if (!off1 && !off2) return;
    const bool first_off = off1 != 0;
    if (first_off) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const bool fitted = pull_back_second(x1, y1, x2, y2);
    if (first_off) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    if (fitted) off1 = off2 = 0;
}

void map_reset() {
    // The fresh state must come first, since map_set_cache reads the reverse flags. It also leaves
    // the cached handle at -1, so the unit mapping set next lasts only until a viewport is looked
    // up.
    map_state = TransformState{};
    map_set_cache(0, 0, 1, 1, 0, 0, 1, 1);
}

// ---- axes records, the shifted transform and curve ranges ----

#include "plot/graph/graph.h"
#include "plot/render/curve_style.h"
#include "plot/shell/settings.h"

// Code 1 selects the alternate axes, and a code above 5 is matched against curve ids to find a
// curve with private axes. If neither applies, the graph's own record is returned, so null means
// there is no current graph.
GraphRecord* map_axes_record(int code) {
    GraphRecord* g = graph_current;
    if (!g) return nullptr;
    if (code == 1 && g->alternate) return g->alternate;
    if (code > 5)
        for (CurveRecord* c = g->curves; c; c = c->next)
            if (c->id == code && c->private_axes) return c->private_axes;
    return g;
}
