// Point cursors: attaching a slot to a curve, stepping it over the data blocks with the plot-box
// test, seeking, write-back and linear interpolation of y at a given x.
#include "plot/render/point_cursor.h"

#include <cmath>
#include <cstring>

#include "plot/data/reader.h"
#include "plot/graph/graph.h"
#include "plot/kernel/viewport.h"
#include "plot/render/curve_style.h"
#include "plot/render/extents.h"
#include "plot/shell/curve_menu.h"

namespace {
// The slots and what they share; pts_reset assigns a fresh value.
struct PointCursorState {
    // A slot whose block is null has run out of points or was never attached; pts_advance answers
    // 0 for it.
    PointCursor slots[PTS_SLOTS]{};
    // These outputs are shared by the slots, so a caller that walks two curves in turn must copy
    // them before it steps the other slot.
    float z = 0;
    float colour = 0;
    float err1 = 0;
    float err2 = 0;
    float time_added = 0;
    uint8_t inside = 0;
    uint8_t deliver_all = 0;
    uint8_t keep_missing = 0;
    uint8_t interpolate = 0;
    uint8_t grid_walk = PTS_GRID_NORMAL;
    uint8_t moved_curve = 0;
    int32_t interp_failures = 0;
    // The column the next grid step reads. It is shared by the slots and keeps its value when the
    // same grid is reopened in PTS_GRID_ROW mode.
    int32_t grid_col = 0;
    // A column number below 0 means the curve has no such column.
    int col_colour = -1;
    int col_date = -1;
    int col_time = -1;
    int col_err1 = -1;
    int col_err2 = -1;
    float dx = 0;
    float dy = 0;
    int total_rows = 0;
    // Grid coordinates are computed rather than stored: x is grid_x0 plus a column number times
    // dx, y is grid_y0 plus a row number times dy.
    float grid_x0 = 0;
    float grid_y0 = 0;
    bool chain = false;
    int chain_swap = 0;
} pts_state;
}  // namespace

// The public names are references into pts_state. pts_reset assigns to that object in place, which
// keeps them bound.
PointCursor (&pts_slots)[PTS_SLOTS] = pts_state.slots;
float& pts_z = pts_state.z;
float& pts_colour = pts_state.colour;
float& pts_err1 = pts_state.err1;
float& pts_err2 = pts_state.err2;
float& pts_time_added = pts_state.time_added;
uint8_t& pts_inside = pts_state.inside;
uint8_t& pts_deliver_all = pts_state.deliver_all;
uint8_t& pts_keep_missing = pts_state.keep_missing;
uint8_t& pts_interpolate = pts_state.interpolate;
uint8_t& pts_grid_walk = pts_state.grid_walk;
uint8_t& pts_moved_curve = pts_state.moved_curve;
int32_t& pts_interp_failures = pts_state.interp_failures;
int32_t& pts_grid_col = pts_state.grid_col;

namespace {

// Shared by all slots: taken from the curve attached last.
int& g_col_colour = pts_state.col_colour;
int& g_col_date = pts_state.col_date;
int& g_col_time = pts_state.col_time;
int& g_col_err1 = pts_state.col_err1;
int& g_col_err2 = pts_state.col_err2;
float& g_dx = pts_state.dx;
float& g_dy = pts_state.dy;
int& g_total_rows = pts_state.total_rows;
float& g_grid_x0 = pts_state.grid_x0;
float& g_grid_y0 = pts_state.grid_y0;
// Where slot 0 stood just before it read the point it delivered last. pts_step goes back here once
// the walk has run off the end, so that point can be read again.
struct SavedPos {
    DataBlock* block;
    int32_t row, point_counter, delivered, rows_before;
} g_saved{};
// The chain walk of pts_open_chain.
bool& g_chain = pts_state.chain;
int& g_chain_swap = pts_state.chain_swap;

// Adds up the block sizes on each call; rows with missing values count as well.
int curve_rows(const CurveRecord* c) {
    int n = 0;
    for (const DataBlock* b = c->blocks; b; b = b->next) n += b->rows;
    return n;
}

// A grid has the column definition "z" and nothing else: a row then holds one z value per grid
// column, and x and y follow from the position.
bool is_grid(const CurveRecord* c) { return c->column_def && std::strcmp(c->column_def, "z") == 0; }

// The axes record that the curve uses for dimension d.
const GraphRecord* axes_for(const CurveRecord* c, const GraphRecord* g, int d) {
    // Code 1 means the alternate axes, while 5, anything above it and anything below -10 mean the
    // curve's private axes. When the wanted record does not exist, the graph's own axes serve.
    const int code = c->axes[d];
    if (code == 1 && g->alternate) return g->alternate;
    if (code > 5 || code < -10 || code == 5) return c->private_axes ? c->private_axes : g;
    return g;
}

// Past the block's last row: the next block (row 0), or exhausted.
void forward(PointCursor& s) {
    // Needs a current block. rows_before grows by the size of the block being left; the empty
    // blocks skipped afterwards hold no rows, so the sum stays right without them.
    if (++s.row < s.block->rows) return;
    s.rows_before += s.block->rows;
    s.block = s.block->next;
    s.row = 0;
    while (s.block && s.block->rows == 0) s.block = s.block->next;
}

// One row back; false at the first row of the first block.
bool backward(PointCursor& s) {
    if (s.row > 0) {
        --s.row;
        return true;
    }
    // With blocks of 100 and 50 rows, a step back from row 0 of the second gives row 99 of the
    // first, and rows_before falls from 100 to 0. When there is no earlier row the cursor stays as
    // it was.
    DataBlock* b = s.block->prev;
    while (b && b->rows == 0) b = b->prev;
    if (!b) return false;
    s.block = b;
    s.rows_before -= b->rows;
    s.row = b->rows - 1;
    return true;
}

// A special value in an error column would give an error bar of absurd length, so it counts as no
// error.
float safe_error(float e) { return extent_is_special(e) ? 0.0f : e; }

}  // namespace

// Attaches slot n to a curve and puts it before the first row. The result is 1 when the x and y
// columns were exchanged and 0 otherwise, also for a slot number out of range, so it does not tell
// success from failure.
int pts_open_slot(int id, int swap, int n) {
    if (n < 0 || n >= PTS_SLOTS) return 0;
    PointCursor& s = pts_slots[n];
    // Reading a grid row by row reopens the same curve for each row. The block and row must
    // survive that, so just the counters start again.
    if (pts_grid_walk == PTS_GRID_ROW && s.curve_id == id && s.grid) {
        s.point_counter = s.delivered = 0;
        return 0;
    }
    CurveRecord* c = crv_find_or_abort(id);
    const GraphRecord* g = graph_current;
    s = PointCursor{};
    s.curve = c;
    s.curve_id = id;
    s.grid = is_grid(c);
    if (s.grid) {
        g_total_rows = curve_rows(c);
        // The grid is spread over the current graph's extent, or over the curve's own extents when
        // no graph is current. Five columns over x from 0 to 10 lie 2.5 apart, because the first
        // and last columns sit on the edges.
        const double x0 = g ? g->extent[0] : c->extents[0], x1 = g ? g->extent[2] : c->extents[2];
        const double y0 = g ? g->extent[1] : c->extents[1], y1 = g ? g->extent[3] : c->extents[3];
        // A grid of one column or one row has no spacing in that direction.
        g_dx = c->values_per_row > 1 ? float((x1 - x0) / (c->values_per_row - 1)) : 0.0f;
        g_dy = g_total_rows > 1 ? float((y1 - y0) / (g_total_rows - 1)) : 0.0f;
        g_grid_x0 = float(x0);
        g_grid_y0 = float(y0);
        pts_grid_col = 0;
    }
    s.col_x = c->col_x;
    s.col_y = c->col_y;
    s.col_z = c->col_z;
    s.stride = c->values_per_row;
    s.block = c->blocks;
    while (s.block && s.block->rows == 0) s.block = s.block->next;
    g_col_colour = c->col_colour;
    // Date and time columns lie inside the row, or are not used (never read past a row).
    g_col_date = c->col_date < c->values_per_row ? c->col_date : -1;
    g_col_time = c->col_time < c->values_per_row ? c->col_time : -1;
    g_col_err1 = c->col_err1;
    g_col_err2 = c->col_err2;
    if (s.grid && pts_deliver_all) {
        // When everything is delivered, the box is the grid's own extents and not the part of it
        // the graph shows.
        s.box[0] = c->extents[0];
        s.box[1] = c->extents[1];
        s.box[2] = c->extents[2];
        s.box[3] = c->extents[3];
    } else {
        if (obj_exists(id)) std::memcpy(s.box, obj_lookup(id)->world_f, sizeof s.box);
    }
    for (int d = 0; d < 2; ++d) {
        const GraphRecord* axes = g ? axes_for(c, g, d) : nullptr;
        if (axes && !axes->linear[d] && c->kind != GRAPH_SURFACE) {
            // On an axis that is not linear the box holds base 10 logarithms, while the rows hold
            // plain values. A box from 0 to 3 becomes 1 to 1000, so that the test in pts_advance
            // compares like with like.
            s.box[d] = std::pow(10.0f, s.box[d]);
            s.box[d + 2] = std::pow(10.0f, s.box[d + 2]);
        }
        // The box grows by a millionth of its span on both sides, so that a point lying on the
        // edge is not lost to float rounding.
        const float span = s.box[d + 2] - s.box[d];
        s.box[d] -= 1e-6f * span;
        s.box[d + 2] += 1e-6f * span;
    }
    int swapped = 0;
    // The exchange happens just when y stands in an earlier column than x. A generated coordinate
    // has a column number below 0 and so counts as the earlier one.
    if (swap && s.col_y < s.col_x) {
        const int t = s.col_x;
        s.col_x = s.col_y;
        s.col_y = t;
        swapped = 1;
    }
    s.swapped = uint8_t(swapped);
    return swapped;
}

int pts_open(int id, int swap) {
    g_chain = false;
    return pts_open_slot(id, swap, 0);
}

// An id of -1 walks all the graph's curves, beginning with the first; any other id attaches that
// curve alone. Without a graph or curves slot 0 is left empty, so the first read reports the end.
int pts_open_chain(int id, int swap) {
    g_chain = id == -1;
    g_chain_swap = swap;
    pts_moved_curve = 0;
    if (id == -1) {
        const GraphRecord* g = graph_current;
        if (!g || !g->curves) {
            pts_slots[0] = PointCursor{};
            return 0;
        }
        id = g->curves->id;
    }
    return pts_open_slot(id, swap, 0);
}

// The one routine that reads points; the other walking functions call it. A forward step reads the
// current row and then moves on, whereas a backward step on an ordinary curve moves first and then
// reads. It returns the number of the point, counted from 1 on a forward walk, or 0 at the end.
int pts_advance(float* x, float* y, int n, int write, int step) {
    PointCursor& s = pts_slots[n];
    const bool keep_missing = rd_state.depth > 0 || pts_keep_missing;
    const bool polar = graph_current && graph_current->kind == GRAPH_POLAR;
    for (;;) {
        if (!s.block) break;
        if (step < 0 && !s.grid) {
            if (!backward(s)) {
                s.block = nullptr;  // nothing before the first point: the walk ends
                break;
            }
        }
        const float* row = s.block->data + size_t(s.row) * size_t(s.stride);
        // Taken before the row or the counters change, so that restoring it delivers this same
        // point again.
        const SavedPos here{s.block, s.row, s.point_counter, s.delivered, s.rows_before};
        float px, py;
        bool advance_row = true;
        if (s.grid) {
            const int row_index = s.rows_before + s.row;
            if (pts_grid_walk == PTS_GRID_ROW) {
                // The end of the row ends the walk but leaves the block in place; pts_skip_grid
                // and a reopening of the slot then carry on from here.
                if (pts_grid_col >= s.stride) break;
                px = g_grid_x0 + float(pts_grid_col) * g_dx;
                py = pts_z = row[pts_grid_col];
                advance_row = false;
                ++pts_grid_col;
            } else if (pts_grid_walk == PTS_GRID_COLUMN) {
                const int col = pts_grid_col < s.stride ? pts_grid_col : s.stride - 1;
                px = float(s.point_counter);
                py = pts_z = row[col];
            } else if (pts_grid_walk == PTS_GRID_COLUMN_Z) {
                const int col = pts_grid_col < s.stride ? pts_grid_col : s.stride - 1;
                px = g_grid_x0 + float(col) * g_dx;
                py = g_grid_y0 + float(s.point_counter) * g_dy;
                pts_z = row[col];
            } else {
                // Rows run from the top down, so the first row gets the largest y: three rows over
                // y from 0 to 10 give 10, 5 and 0. The row changes after its last column.
                pts_z = row[pts_grid_col];
                px = g_grid_x0 + float(pts_grid_col) * g_dx;
                py = g_grid_y0 + float(g_total_rows - 1 - row_index) * g_dy;
                if (++pts_grid_col < s.stride) advance_row = false;
                else pts_grid_col = 0;
            }
            pts_colour = 0;
            if (n == 0) pts_err1 = pts_err2 = 0;
        } else {
            // A coordinate without a column is the point's running number, starting at 0.
            px = s.col_x >= 0 ? row[s.col_x] : float(s.point_counter);
            py = s.col_y >= 0 ? row[s.col_y] : float(s.point_counter);
            pts_z = s.col_z >= 0 ? row[s.col_z] : 0.0f;
            pts_colour = g_col_colour >= 0 ? row[g_col_colour] : 0.0f;
            if (n == 0) {
                pts_err1 = g_col_err1 >= 0 ? safe_error(row[g_col_err1]) : 0.0f;
                pts_err2 = g_col_err2 >= 0 ? safe_error(row[g_col_err2]) : 0.0f;
                // A point that cannot be placed has no use for error bars.
                if (extent_is_special(px) || extent_is_special(py)) pts_err1 = pts_err2 = 0;
                pts_time_added = 0;
                if (g_col_date >= 0 && g_col_time >= 0) {
                    const float t = row[g_col_time];
                    pts_time_added = t;
                    // The time is added to whichever coordinate is read from the date column, x
                    // being tried first. Special values stay untouched, since adding to one would
                    // hide that it is special.
                    if (s.col_x == g_col_date && !extent_is_special(px)) px += t;
                    else if (s.col_y == g_col_date && !extent_is_special(py)) py += t;
                }
            } else {
                pts_err1 = pts_err2 = 0;
            }
        }
        const bool missing = px == DATA_MISSING || py == DATA_MISSING;
        if (write && !missing) {
            float* w = s.block->data + size_t(s.row) * size_t(s.stride);
            // A generated coordinate has no column to store into, so the value given for it does
            // not reach the data.
            if (s.col_x >= 0) w[s.col_x] = *x;
            if (s.col_y >= 0) w[s.col_y] = *y;
            px = *x;
            py = *y;
        } else {
            *x = px;
            *y = py;
        }
        if (step > 0 && advance_row) forward(s);
        const int counter = s.point_counter;
        // The counter moves on for missing and outside points too. Generated coordinates therefore
        // keep their gaps, and the returned numbers can jump: with three points before the box,
        // the first one delivered is 4.
        s.point_counter += step;
        if (missing && !keep_missing) continue;
        // Missing points that the reader or the save writer asked for come as they are.
        const bool inside = polar || (s.box[0] <= px && px <= s.box[2] && s.box[1] <= py && py <= s.box[3]);
        if (n == 0) pts_inside = inside;
        if (inside || write || pts_deliver_all || missing) {
            s.delivered = counter + step;
            if (n == 0) g_saved = here;
            return s.delivered;
        }
    }
    *x = *y = 0;
    pts_z = 0;
    s.point_counter = s.delivered = 0;
    return 0;
}

int pts_next(float* x, float* y) { return pts_advance(x, y, 0, 0, 1); }

// Goes on to the next curve when one is used up, passing over grids and curves that deliver
// nothing. The numbering starts again at 1 there; pts_moved_curve tells the caller, who has to
// clear it.
int pts_next_in_chain(float* x, float* y) {
    for (;;) {
        const int r = pts_advance(x, y, 0, 0, 1);
        if (r || !g_chain) return r;
        const CurveRecord* c = pts_slots[0].curve;
        const CurveRecord* next = c ? c->next : nullptr;
        while (next && is_grid(next)) next = next->next;
        if (!next) return 0;
        pts_moved_curve = 1;
        pts_open_slot(next->id, g_chain_swap, 0);
    }
}

// Replaces y by its value at wanted_x when the point read lies elsewhere. x stays as read, and the
// result is that of the read even if the interpolation fails and y is 0.
int pts_next_at_x(float* x, float* y, int n, float wanted_x) {
    const int r = pts_advance(x, y, n, 0, 1);
    if (r && pts_interpolate && graph_current && graph_current->kind == GRAPH_XY && *x != wanted_x)
        pts_interpolate_y(wanted_x, y, n);
    return r;
}

int pts_store_next(float x, float y) { return pts_advance(&x, &y, 0, 1, 1); }

// The index counts from 0 over all blocks, missing points included. The slots are not touched; an
// index past the last row gives 0.
int pts_write_point(CurveRecord* c, int index, float x, float y) {
    if (!c || index < 0) return 0;
    for (DataBlock* b = c->blocks; b; b = b->next) {
        if (index < b->rows) {
            float* row = b->data + size_t(index) * size_t(c->values_per_row);
            if (c->col_x >= 0) row[c->col_x] = x;
            if (c->col_y >= 0) row[c->col_y] = y;
            return 1;
        }
        index -= b->rows;
    }
    return 0;
}

int pts_position() { return pts_slots[0].point_counter; }

// n counts from row 0 of the current block, not from the current row. With blocks of 100 and 50
// rows, n = 120 leads to row 20 of the second. A target past the data leaves the cursor where it
// was.
void pts_seek(int n) {
    PointCursor& s = pts_slots[0];
    if (n <= 0 || !s.block) return;
    int passed = 0;
    DataBlock* b = s.block;
    while (b && passed + b->rows <= n) {
        passed += b->rows;
        b = b->next;
    }
    if (!b) return;
    s.rows_before += passed;
    s.block = b;
    s.row = n - passed;
    s.point_counter = s.delivered = passed;
}

void pts_step(int n) {
    PointCursor& s = pts_slots[0];
    // At the end of the walk n is ignored: the slot goes back to the last delivered point, which
    // the next read returns again.
    if (!s.block) {
        if (!g_saved.block) return;
        s.block = g_saved.block;
        s.row = g_saved.row;
        s.point_counter = g_saved.point_counter;
        s.delivered = g_saved.delivered;
        s.rows_before = g_saved.rows_before;
        return;
    }
    for (int i = 0; i < n && s.block; ++i) forward(s);
    for (int i = 0; i > n && s.block; --i)
        if (!backward(s)) break;
    s.point_counter += n;
}

// In row mode this also moves to the next row, or stays on the last one. After a row of five
// columns, n = -5 puts the column back to 0.
void pts_skip_grid(int n) {
    pts_grid_col += n;
    if (pts_grid_walk != PTS_GRID_ROW) return;
    PointCursor& s = pts_slots[0];
    if (s.block) {
        if (s.row + 1 < s.block->rows) {
            ++s.row;
        } else if (s.block->next) {
            s.rows_before += s.block->rows;
            s.block = s.block->next;
            s.row = 0;
        }
    }
    s.point_counter = s.delivered = 0;
}

// Looks for two neighbouring points with x1 <= wanted_x <= x2, so it needs x rising between them.
// On failure y is 0, the failure count goes up and the slot keeps its place.
int pts_interpolate_y(float wanted_x, float* y, int n) {
    PointCursor& s = pts_slots[n];
    const CurveRecord* c = s.curve;
    if (!c || s.col_x < 0 || s.col_y < 0) {
        *y = 0;
        ++pts_interp_failures;
        return 0;
    }
    const int stride = s.stride;
    auto xy = [&](const DataBlock* b, int r, float* px, float* py) {
        const float* row = b->data + size_t(r) * size_t(stride);
        *px = row[s.col_x];
        *py = row[s.col_y];
    };
    DataBlock* b = s.block;
    // The search starts five rows back, which keeps a run of rising x values from scanning the
    // curve anew for each one. If that start already lies beyond wanted_x, it falls back to the
    // start of the block or of the curve.
    int r = s.row < 6 ? 0 : s.row - 5;
    float x1, y1;
    if (b && r >= b->rows) r = 0;
    if (!b || b->rows == 0 || (xy(b, 0, &x1, &y1), x1 > wanted_x)) {
        b = c->blocks;
        while (b && b->rows == 0) b = b->next;
        r = 0;
    } else if (xy(b, r, &x1, &y1), wanted_x < x1) {
        r = 0;
    }
    if (!b) {
        *y = 0;
        ++pts_interp_failures;
        return 0;
    }
    xy(b, r, &x1, &y1);
    DataBlock* pb = b;
    int pr = r;
    for (;;) {
        // The next point after (pb, pr).
        DataBlock* nb = pb;
        int nr = pr + 1;
        // The pair may straddle two blocks, with empty ones in between.
        while (nb && nr >= nb->rows) {
            nb = nb->next;
            nr = 0;
        }
        if (!nb) break;
        float x2, y2;
        xy(nb, nr, &x2, &y2);
        // Between (2, 10) and (4, 20), x = 3 gives 15. Two points with the same x would divide by
        // zero, so y1 is taken. A special value in either point rules the pair out, which leaves
        // gaps in the curve unbridged.
        if (!extent_is_special(x1) && !extent_is_special(x2) && !extent_is_special(y1) && !extent_is_special(y2) &&
            x1 <= wanted_x && wanted_x <= x2) {
            *y = x2 == x1 ? y1 : y1 + (y2 - y1) / (x2 - x1) * (wanted_x - x1);
            // The slot is left on the left point of the pair, where the next search begins.
            s.block = pb;
            s.row = pr;
            return 1;
        }
        pb = nb;
        pr = nr;
        x1 = x2;
        y1 = y2;
    }
    *y = 0;
    ++pts_interp_failures;
    return 0;
}

// Uses slot 0, so a walk in progress there is lost and a chain walk ends.
int pts_count_in_box(int id) {
    pts_open(id, 0);
    float x, y;
    int n = 0;
    while (pts_next(&x, &y)) ++n;
    return n;
}

int pts_curve_rows(int id) { return curve_rows(crv_find_or_abort(id)); }

void pts_reset() {
    pts_state = PointCursorState{};
    // Not part of pts_state, and its block pointer must not outlive the data it points into.
    g_saved = SavedPos{};
}
