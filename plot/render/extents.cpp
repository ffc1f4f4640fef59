// Curve data extents: scans a curve's data blocks for its ranges and drawing hints, derives the
// curve kind from the column letters and keeps the graph's colour range.
#include "plot/render/extents.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "plot/data/coldef.h"
#include "plot/data/reader.h"
#include "plot/graph/graph.h"
#include "plot/kernel/trace.h"
#include "plot/render/curve_style.h"
#include "plot/shell/settings.h"
#include "plot/graph/layout.h"

namespace {
// The flags the extents keep between calls; extent_state_reset assigns a fresh value.
struct ExtentState {
    // extent_after_read sets this to 1, the scan can only lower it, and the result is then copied
    // into the curve's fast_ok.
    uint8_t fast_flag = 0;
    // Index 0 is x, 1 is y. extent_set_range_text sets an entry and the scan reads it without
    // clearing it, so it stays in force for later grids until something resets it.
    uint8_t explicit_range[2] = {0, 0};
    // Entry 0 limits a scan to rows whose y lies in the graph's y range, entry 1 to rows whose x
    // lies in its x range.
    uint8_t visible_part[2] = {0, 0};
    uint8_t index_origin = 1;
} state;
}  // namespace

// These names are bound to the members of state for good, so a reset must assign to state and not
// replace the object.
uint8_t& extent_fast_flag = state.fast_flag;
uint8_t (&extent_explicit_range)[2] = state.explicit_range;
uint8_t (&extent_visible_part)[2] = state.visible_part;
uint8_t& extent_index_origin = state.index_origin;

void extent_state_reset() { state = ExtentState{}; }

namespace {

bool is_grid(const CurveRecord* c) { return c->column_def && std::strcmp(c->column_def, "z") == 0; }

// With no error columns, equal non-zero values in err_extents[4] and [5] mark constants to be
// kept. A zero-filled record fails the non-zero test.
bool carries_constants(const CurveRecord* c) {
    return c->col_err1 < 0 && c->col_err2 < 0 && c->err_extents[4] == c->err_extents[5] && c->err_extents[4] != 0;
}

// The two tests are independent, so the first value put into an empty range becomes both its low
// and its high end.
void widen(float* lo, float* hi, float v) {
    if (v < *lo) *lo = v;
    if (v > *hi) *hi = v;
}

int total_rows(const CurveRecord* c) {
    int n = 0;
    for (const DataBlock* b = c->blocks; b; b = b->next) n += b->rows;
    return n;
}

}  // namespace

// The layout is x min, y min, x max, y max, z min, z max: x and y pair index i with i + 2, but z
// uses 4 and 5.
void extent_reset(CurveRecord* c) {
    for (int i = 0; i < 6; i += 2) {
        c->extents[i] = c->extents[i + 1] = 0;
    }
    c->extents[0] = c->extents[1] = c->extents[4] = EXTENT_EMPTY_MIN;
    c->extents[2] = c->extents[3] = c->extents[5] = EXTENT_EMPTY_MAX;
    c->err_extents[0] = c->err_extents[1] = EXTENT_EMPTY_MIN;
    c->err_extents[2] = c->err_extents[3] = EXTENT_EMPTY_MAX;
    // Constants kept in these two slots must survive the reset, because a rescan could not recover
    // them from the data.
    if (!carries_constants(c)) {
        c->err_extents[4] = EXTENT_EMPTY_MIN;
        c->err_extents[5] = EXTENT_EMPTY_MAX;
    }
    c->colour_range[0] = EXTENT_EMPTY_MIN;
    c->colour_range[1] = EXTENT_EMPTY_MAX;
    c->min_positive[0] = c->min_positive[1] = c->min_positive[2] = EXTENT_EMPTY_MIN;
}

// When date and time are separate columns, the axis that reads the date adds the time to it. With
// x and date in column 0 and time in column 1, xo is 1 and yo stays -1.
void extent_offset_columns(const CurveRecord* c, int* xo, int* yo) {
    *xo = *yo = -1;
    if (c->col_date < 0 || c->col_time < 0) return;
    if (c->col_date == c->col_x) *xo = c->col_time;
    else if (c->col_date == c->col_y) *yo = c->col_time;
}

// Takes one of three routes: ready column statistics, a tight loop for plain columns, or a general
// loop. A non-zero start_count keeps the present extents of a non-grid curve and widens them, and
// numbers rows from there. Returns 1 only for a curve to be rejected.
int extent_scan_curve(CurveRecord* c, int start_count) {
    const bool constants = carries_constants(c);
    const int cx = c->col_x, cy = c->col_y, cz = c->col_z, cc = c->col_colour;
    const bool visible = extent_visible_part[0] || extent_visible_part[1];
    // A scan of the visible part ignores error columns, so the error extents end up as a copy of
    // the data extents.
    const int ce1 = visible ? -1 : c->col_err1, ce2 = visible ? -1 : c->col_err2;
    int ox, oy;
    extent_offset_columns(c, &ox, &oy);
    const bool grid = is_grid(c);
    float saved[6];
    // Kept for two later uses: putting the extents back when no row counted, and restoring a grid
    // range that was given as text.
    std::memcpy(saved, c->extents, sizeof saved);
    if (grid) {
        // The -1 tells the grid loop that no row has set the y range yet.
        c->extents[3] = -1;
        c->extents[4] = EXTENT_EMPTY_MIN;
        c->extents[5] = EXTENT_EMPTY_MAX;
    } else if (!start_count) {
        extent_reset(c);
    }
    uint8_t sorted = 1;
    float prev_x = -3.40276e38f;
    // count numbers the rows, including those skipped as not visible; counted holds only the rows
    // that contributed.
    int count = start_count;
    int counted = 0;
    const int vpr = c->values_per_row;
    const GraphRecord* g = graph_current;
    const RdColumnStats& st = rd_column_stats;
    const int rows = total_rows(c);
    // The statistics stand in for a scan only if their row and column counts match this chain;
    // otherwise they do not describe these data.
    if (st.present && !grid && ce1 < 0 && cc < 0 && st.rows == rows && vpr == int(st.min.size()) && rows > 0) {
        auto pick = [&](int col, int i, float none_lo, float none_hi) {
            c->extents[i] = col >= 0 ? st.min[size_t(col)] : none_lo;
            c->extents[i + 2] = col >= 0 ? st.max[size_t(col)] : none_hi;
        };
        pick(cx, 0, 0, float(rows));
        pick(cy, 1, 0, float(rows));
        c->extents[4] = cz >= 0 ? st.min[size_t(cz)] : 0;
        c->extents[5] = cz >= 0 ? st.max[size_t(cz)] : 0;
        c->min_positive[0] = cx >= 0 ? st.min_positive[size_t(cx)] : 1;
        c->min_positive[1] = cy >= 0 ? st.min_positive[size_t(cy)] : 1;
        count = counted = rows;
        // The minima and maxima say nothing about order, so x alone is still walked to find out
        // whether it is sorted.
        if (cx >= 0)
            for (const DataBlock* b = c->blocks; b; b = b->next)
                for (int r = 0; r < b->rows; ++r) {
                    const float x = b->data[size_t(r) * size_t(vpr) + size_t(cx)];
                    if (x < prev_x) sorted = 0;
                    prev_x = x;
                }
    } else if (!grid && ox < 0 && oy < 0 && !extent_visible_part[0] && !extent_visible_part[1] && cc < 0 &&
               ce1 < 1 && ce2 < 1) {
        // Plain x, y (and z) columns: the same scan with the extents held in locals.
        float lo[3] = {c->extents[0], c->extents[1], c->extents[4]};
        float hi[3] = {c->extents[2], c->extents[3], c->extents[5]};
        float min_positive[2] = {c->min_positive[0], c->min_positive[1]};
        bool special = false;
        for (const DataBlock* b = c->blocks; b; b = b->next) {
            const float* row = b->data;
            for (int r = 0; r < b->rows; ++r, row += vpr) {
                // A missing x or y column is replaced by the row number: with start_count 0 the
                // first three rows get 0, 1 and 2.
                const float v[3] = {cx >= 0 ? row[cx] : float(count), cy >= 0 ? row[cy] : float(count),
                                    cz >= 0 ? row[cz] : 0.0f};
                ++count;
                // Equal neighbours still count as sorted. Special values are compared too, so a
                // missing mark of 3.4e38 followed by 5 ends the order.
                if (v[0] < prev_x) sorted = 0;
                prev_x = v[0];
                for (int d = 0; d < 3; ++d) {
                    // Only the special coordinate is left out; the other coordinates of the row
                    // still widen their ranges.
                    if (extent_is_special(v[d])) {
                        special = true;
                        continue;
                    }
                    lo[d] = v[d] < lo[d] ? v[d] : lo[d];
                    hi[d] = v[d] > hi[d] ? v[d] : hi[d];
                    // Zero and negative values do not qualify: -2, 0, 0.5 and 3 give 0.5.
                    if (d < 2 && v[d] > 0 && v[d] < min_positive[d]) min_positive[d] = v[d];
                }
            }
        }
        counted += count - start_count;
        if (special) extent_fast_flag = 0;
        c->extents[0] = lo[0];
        c->extents[1] = lo[1];
        c->extents[4] = lo[2];
        c->extents[2] = hi[0];
        c->extents[3] = hi[1];
        c->extents[5] = hi[2];
        c->min_positive[0] = min_positive[0];
        c->min_positive[1] = min_positive[1];
    } else {
        const float origin = float(extent_index_origin);
        for (const DataBlock* b = c->blocks; b; b = b->next) {
            for (int r = 0; r < b->rows; ++r) {
                const float* row = b->data + size_t(r) * size_t(vpr);
                if (grid) {
                    // In a grid every float of a row is a z value; x and y come from the column
                    // and row positions.
                    for (int i = 0; i < vpr; ++i)
                        if (!extent_is_special(row[i])) widen(&c->extents[4], &c->extents[5], row[i]);
                    // The first row sets both y ends to the origin and each later row adds 1. With
                    // origin 1, four rows of three values give y 1 to 4 and x 1 to 3.
                    if (c->extents[3] < 0 && counted == 0) c->extents[1] = c->extents[3] = origin;
                    else c->extents[3] += 1;
                    c->extents[0] = origin;
                    c->extents[2] = origin + float(vpr - 1);
                    ++counted;
                    ++count;
                    continue;
                }
                float x = cx >= 0 ? row[cx] : float(count);
                float y = cy >= 0 ? row[cy] : float(count);
                const float z = cz >= 0 ? row[cz] : 0.0f;
                // A special date must stay as it is, since adding a time could turn its mark into
                // an ordinary-looking number.
                if (ox >= 0 && !extent_is_special(x)) x += row[ox];
                if (oy >= 0 && !extent_is_special(y)) y += row[oy];
                ++count;
                // Row number and order are updated before the visibility tests, so hidden rows
                // still count for both.
                if (x < prev_x) sorted = 0;
                prev_x = x;
                // The low end is included and the high end is not: for a y range of 0 to 10, y = 0
                // is kept and y = 10 is skipped.
                if (extent_visible_part[0] && g && !(y >= g->range_f[1] && y < g->range_f[3])) continue;
                if (extent_visible_part[1] && g && !(x >= g->range_f[0] && x < g->range_f[2])) continue;
                ++counted;
                const float v[3] = {x, y, z};
                for (int d = 0; d < 3; ++d) {
                    if (extent_is_special(v[d])) {
                        extent_fast_flag = 0;
                        continue;
                    }
                    widen(&c->extents[d == 2 ? 4 : d], &c->extents[d == 2 ? 5 : d + 2], v[d]);
                    if (d < 2 && v[d] > 0 && v[d] < c->min_positive[d]) c->min_positive[d] = v[d];
                }
                if (cc >= 0 && !extent_is_special(row[cc])) widen(&c->colour_range[0], &c->colour_range[1], row[cc]);
                if (ce1 >= 1 || ce2 >= 1) {
                    // Missing error values count as 0 here; the data keep their marks.
                    if (extent_is_special(x) || extent_is_special(y)) continue;
                    // A single first error column serves both axes; with only the second column,
                    // the x error is 0.
                    float e1 = ce1 >= 0 ? row[ce1] : 0, e2 = ce2 >= 0 ? row[ce2] : e1;
                    if (extent_is_special(e1)) e1 = 0;
                    if (extent_is_special(e2)) e2 = 0;
                    // The value is the full bar length, so half goes to each side. For x = 50 and
                    // e1 = 0.2 the bar spans 49.9 to 50.1, or 45 to 55 when error_value_kind is 0
                    // and the value is a fraction of x.
                    float xh = e1 / 2, yh = e2 / 2;
                    if (!app_settings.error_value_kind) {
                        xh *= x;
                        yh *= y;
                    }
                    widen(&c->err_extents[0], &c->err_extents[2], x + xh);
                    widen(&c->err_extents[0], &c->err_extents[2], x - xh);
                    widen(&c->err_extents[1], &c->err_extents[3], y + yh);
                    widen(&c->err_extents[1], &c->err_extents[3], y - yh);
                }
            }
        }
    }
    // With no contributing row, for example when nothing is visible, the former extents return in
    // place of empty-range markers.
    if (counted == 0) std::memcpy(c->extents, saved, sizeof saved);
    if (grid)
        for (int a = 0; a < 2; ++a)
            if (extent_explicit_range[a]) {
                // A range given as text replaces the one derived from grid positions; z still
                // comes from the data.
                c->extents[a] = saved[a];
                c->extents[a + 2] = saved[a + 2];
            }
    int result = 0;
    // A grid range entered as 10 to 0 arrives here reversed and becomes 0 to 10.
    if (c->extents[0] > c->extents[2]) std::swap(c->extents[0], c->extents[2]);
    if (c->extents[1] > c->extents[3]) {
        trace_printf("dwc:  %g  %g  (%g  %g  %d)\n", double(c->extents[1]), double(c->extents[3]),
                     double(c->extents[0]), double(c->extents[2]), c->col_y);
        // This has to be tested before the swap, which would move the huge value from the minimum
        // to the maximum.
        if (c->col_y == 2 && c->extents[1] > 9.989999999001e30f) {
            trace_printf("ZAP BAD CRV!  (%d)\n", c->col_y);
            result = 1;
        }
        std::swap(c->extents[1], c->extents[3]);
    }
    // Copying four floats instead of six leaves the constants in slots 4 and 5 untouched.
    if (ce1 < 0 && ce2 < 0) std::memcpy(c->err_extents, c->extents, sizeof(float) * (constants ? 4 : 6));
    // Short curves lose the hints whatever their data: 500 ordered rows are reported as unsorted
    // but can still keep the fast flag.
    if (count < 1000) sorted = 0;
    if (count < 100) extent_fast_flag = 0;
    c->sorted_x = sorted;
    return result;
}

// The tests run in order and the first match wins, so an x or y letter takes precedence over r or
// t.
int extent_curve_kind(CurveRecord* c) {
    const bool three_d = graph_3d_mode != 0;
    const char* def = c->column_def;
    if (!def) {
        c->kind = three_d ? GRAPH_SURFACE : GRAPH_XY;
        return c->kind;
    }
    const int len = int(std::strlen(def));
    // A column number that is absent or beyond the definition yields 0, which matches no letter.
    const char lx = c->col_x >= 0 && c->col_x < len ? def[c->col_x] : 0;
    const char ly = c->col_y >= 0 && c->col_y < len ? def[c->col_y] : 0;
    if (std::strcmp(def, "z") == 0) {
        c->kind = three_d ? GRAPH_SURFACE : GRAPH_CONTOUR;
    } else if (lx == 'x' || ly == 'y') {
        c->kind = three_d ? GRAPH_XYZ : GRAPH_XY;
    } else if (lx == 'r' || ly == 't') {
        c->kind = GRAPH_POLAR;
        // This changes the current graph as well as the curve: a polar curve makes both of its
        // axes linear.
        if (graph_current) graph_current->linear[0] = graph_current->linear[1] = 1;
    } else if (graph_current) {
        c->kind = graph_current->kind;
    }
    return c->kind;
}

// Works on the pending curve, so it must run before cstyle_finish_curve clears that pointer.
// Returns -1 when there is no pending curve or the scan rejects it.
int extent_after_read() {
    CurveRecord* c = cstyle_pending_curve;
    if (!c) return -1;
    extent_fast_flag = 1;
    const int bad = extent_scan_curve(c, 0);
    c->fast_ok = extent_fast_flag;
    const int kind = extent_curve_kind(c);
    if (GraphRecord* g = graph_current) {
        if (g->kind != kind) {
            // The graph takes over the kind of the newest curve, and the layout is redone only
            // when that kind differs.
            g->kind = kind;
            layout_graph();
        }
    }
    return bad ? -1 : 1;
}

// Only contour curves count here, and graph kinds from GRAPH_SURFACE upward answer false without a
// walk.
bool extent_has_contour_map() {
    const GraphRecord* g = graph_current;
    if (!g || g->kind >= GRAPH_SURFACE) return false;
    for (const CurveRecord* c = g->curves; c; c = c->next)
        if (c->kind == GRAPH_CONTOUR) return true;
    return false;
}

// Works on graph_current, which is why flush_waiting_figures switches graphs around its call.
// Without a coloured curve the range keeps its empty markers.
void extent_graph_z_range() {
    GraphRecord* g = graph_current;
    if (!g) return;
    g->colour_range[0] = EXTENT_EMPTY_MIN;
    g->colour_range[1] = EXTENT_EMPTY_MAX;
    for (const CurveRecord* c = g->curves; c; c = c->next) {
        if (c->col_colour < 0) continue;
        g->colour_range[0] = std::min(g->colour_range[0], c->colour_range[0]);
        g->colour_range[1] = std::max(g->colour_range[1], c->colour_range[1]);
    }
}

void extent_set_range_text(int axis, const char* low, const char* high) {
    if (axis < 0 || axis > 1) return;
    if (!cstyle_pending_curve && !cstyle_new_curve_record()) return;
    CurveRecord* c = cstyle_pending_curve;
    // Null text counts as 0, and so does text that strtod cannot read.
    const float lo = float(std::strtod(low ? low : "0", nullptr));
    const float hi = float(std::strtod(high ? high : "0", nullptr));
    c->extents[axis] = lo;
    c->extents[axis + 2] = hi;
    // Only a graph without curves takes the range at once; one that already has curves keeps its
    // own.
    if (GraphRecord* g = graph_current; g && !g->curves) {
        g->range[axis] = lo;
        g->range[axis + 2] = hi;
        g->range_f[axis] = lo;
        g->range_f[axis + 2] = hi;
    }
    extent_explicit_range[axis] = 1;
}
