// Two-dimensional curve rendering: the dispatcher of a curve's drawing, the point-by-point
// drawing of x-y and polar curves (lines, marks, bars, hatching, error bars, clamping, gaps),
// and the fast polyline path with its cached display list.
#include "plot/render/curve_2d.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plot/data/command_line.h"
#include "plot/data/reader.h"
#include "plot/graph/axis_draw.h"
#include "plot/graph/graph.h"
#include "plot/kernel/device.h"
#include "plot/kernel/display_list.h"
#include "plot/kernel/draw.h"
#include "plot/kernel/draw_clip.h"
#include "plot/kernel/scope_exit.h"
#include "plot/kernel/viewport.h"
#include "plot/render/curve_style.h"
#include "plot/render/extents.h"
#include "plot/render/marks.h"
#include "plot/render/print.h"
#include "plot/render/rich_text.h"
#include "plot/render/transform.h"
#include "plot/shell/settings.h"
#include "plot/kernel/abort_poll.h"
#include "plot/render/contour.h"
#include "plot/render/view3d_draw.h"

namespace {
// The curve drawer's switches between calls; plot_reset assigns a fresh value.
struct Curve2dState {
    uint8_t gap_marks = 1;
    float gap_factor = 1.7f;
    uint8_t lines_pass = 0;
    int32_t highlight_index = 0;
    int32_t start_row = 0;
    uint8_t remote_command = 0;
    int draw_nesting = 0;
    CurveRecord* curve_drawn = nullptr;
    int32_t bar_half = 0;
    int32_t fast_walked = 0;
    uint8_t fast_cache_used = 0;
} plot_state;
}  // namespace

uint8_t& plot_gap_marks = plot_state.gap_marks;
float& plot_gap_factor = plot_state.gap_factor;
uint8_t& plot_lines_pass = plot_state.lines_pass;
int32_t& plot_highlight_index = plot_state.highlight_index;
int32_t& plot_start_row = plot_state.start_row;
uint8_t& plot_remote_command = plot_state.remote_command;
int& plot_draw_nesting = plot_state.draw_nesting;
CurveRecord*& plot_curve_drawn = plot_state.curve_drawn;
int32_t& plot_bar_half = plot_state.bar_half;
int32_t& plot_fast_walked = plot_state.fast_walked;
uint8_t& plot_fast_cache_used = plot_state.fast_cache_used;

const int8_t plot_hatch_angle[3][PLOT_BAR_STYLES] = {
    {-1, 45, -45, 45, 45, 45, 45, 45, -45, 0, 0, 45, -45, 45},
    {-1, -1, -1, -45, -45, -45, -1, 0, 0, -1, -1, 0, 0, -45},
    {-1, -1, -1, -1, 0, -1, -1, -1, -1, -1, -1, -1, -1, 0},
};
const uint8_t plot_hatch_extra[3][PLOT_BAR_STYLES] = {
    {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0},
    {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 1, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
};

namespace {

bool is_special(double v) { return extent_is_special(float(v)); }

// The cached drawing of a curve: the handle of a hidden child of the curve's object and the
// transform signature it was recorded under, packed into the curve's cache word.
int32_t cache_handle(const CurveRecord* c) {
    const auto word = reinterpret_cast<uintptr_t>(c->plot_cache);
    return word ? int32_t(word >> 8) - 1 : -1;
}
unsigned cache_signature(const CurveRecord* c) { return unsigned(reinterpret_cast<uintptr_t>(c->plot_cache) & 0xFF); }
void set_cache(CurveRecord* c, int32_t handle, unsigned signature) {
    c->plot_cache = reinterpret_cast<void*>((uintptr_t(handle + 1) << 8) | (signature & 0xFF));
}

bool output_visible(int32_t handle) {
    const ViewportRecord* vp = obj_exists(handle) ? obj_lookup(handle) : nullptr;
    return vp && vp->visible && fwe_output && dev_dc;
}

}  // namespace

// ---- small geometry ----

int32_t plot_clamp_to_axis(double& value, int axis) {
    const float v = float(value);
    if (v != DATA_INF_PLUS && v != DATA_INF_MINUS) return 0;
    const GraphRecord* g = graph_current;
    const GraphRecord* r = g ? map_axes_record(g->axes_sel[axis]) : nullptr;
    const ViewportRecord* vp = fwe_cur;
    if (!r || !vp) return 0;
    const bool plus = v == DATA_INF_PLUS;
    value = plus ? r->range[axis + 2] : r->range[axis];
    const bool reversed = axis == 0 ? map_rev_x : map_rev_y;
    // The far side in device terms: right (x) and top (y) unless the axis is reversed.
    const bool high_side = plus != reversed;
    if (axis == 0) return high_side ? vp->box[2] + 1 : vp->box[0] - 1;
    return high_side ? vp->box[1] - 1 : vp->box[3] + 1;
}

int plot_segment_outside_box(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const int32_t* b = dev_clip_box;
    return (x1 < b[0] && x2 < b[0]) || (x1 > b[2] && x2 > b[2]) || (y1 < b[1] && y2 < b[1]) ||
           (y1 > b[3] && y2 > b[3]);
}

bool plot_gap_segment(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, double g1, double g2) {
    const double dx = double(x2) - x1, dy = double(y2) - y1;
    const double len = std::sqrt(dx * dx + dy * dy);
    if (g1 + g2 >= len) return false;
    const double ux = dx / len, uy = dy / len;
    const int32_t nx1 = int32_t(x1 + ux * g1), ny1 = int32_t(y1 + uy * g1);
    x2 = int32_t(x2 - ux * g2);
    y2 = int32_t(y2 - uy * g2);
    x1 = nx1;
    y1 = ny1;
    return true;
}

int32_t plot_bar_half_width(int32_t x_min_px, int32_t x_plus_h_px, int bar_curves, double space, int automatic) {
    int32_t hw = std::abs(x_plus_h_px - x_min_px) / 2;
    const double divisor = bar_curves + space;
    if (automatic && divisor > 0) hw = int32_t(hw / divisor);
    return hw;
}

// ---- bars and hatching ----

void plot_hatch_line(int32_t y_start, int32_t y_end, int32_t left, int32_t top, int32_t right, int32_t bottom,
                     int colour) {
    int32_t x1 = left, y1 = y_start, x2 = right, y2 = y_end;
    // An end beyond the top or bottom moves along the diagonal towards the other end.
    auto pull = [&](int32_t& x, int32_t& y, int toward) {
        if (y < top) {
            x += toward * (top - y);
            y = top;
        } else if (y > bottom) {
            x += toward * (y - bottom);
            y = bottom;
        }
    };
    pull(x1, y1, 1);
    pull(x2, y2, -1);
    if (x1 > x2) return;
    draw_line(x1, y1, x2, y2, colour);
}

void plot_hatch(int32_t left, int32_t top, int32_t right, int32_t bottom, int colour, int angle, int density) {
    const int32_t w = right - left;
    if (w < 2) return;
    const int32_t step = std::max<int32_t>(1, w / (std::max(density, 0) + 1));
    if (angle == 0) {
        for (int32_t v = top + step; v < bottom; v += step) draw_line(left, v, right, v, colour);
    } else if (angle == -45) {
        for (int32_t v = top + step; v - w < bottom; v += step) plot_hatch_line(v, v - w, left, top, right, bottom, colour);
    } else if (angle == 45) {
        for (int32_t v = top + step - w; v < bottom; v += step) plot_hatch_line(v, v + w, left, top, right, bottom, colour);
    }
}

void plot_bar_fill(int32_t x, int32_t y, int32_t base_y, const CurveRecord* c) {
    int32_t top = std::min(y, base_y), bottom = std::max(y, base_y);
    const int colour = c->col_colour >= 0 ? cstyle_point_colour : cstyle_colour(c);
    if (app_settings.bar_space >= 100.0f) {
        draw_line(x, top, x, bottom, colour);
    } else {
        const int32_t l = x - plot_bar_half, r = x + plot_bar_half;
        draw_frame_rect(l, top, r, bottom, colour);
        // Style 14 takes the custom colour number as its bar style; any byte can reach it.
        int style = c->style == 14 ? c->custom_colour : c->style;
        if (style < 0 || style >= PLOT_BAR_STYLES) style = std::clamp(style, 0, PLOT_BAR_STYLES - 1);
        const int density = std::max(0, int(app_settings.bar_fill_density) - 1);
        for (int layer = 0; layer < 3; ++layer) {
            const int angle = plot_hatch_angle[layer][style];
            if (angle != -1) plot_hatch(l, top, r, bottom, colour, angle, density + plot_hatch_extra[layer][style]);
        }
    }
    if (c->col_colour >= 0) dev_polyline_flush();
}

// ---- the fast path ----

void plot_reset_cache(CurveRecord* c) {
    const int32_t h = c ? cache_handle(c) : -1;
    if (h < 0 || !obj_exists(h)) return;
    int32_t box[4];
    std::memcpy(box, obj_lookup(h)->box, sizeof box);
    box[2] -= 1;  // the next comparison fails
    fwe_set_device_rect(h, box);
}

void plot_polyline_fast(int col_x, int col_y, int colour, int dash, int vpr, CurveRecord* c) {
    plot_fast_walked = 0;
    plot_fast_cache_used = 0;
    GraphRecord* g = graph_current;
    if (!g || !c || !obj_exists(c->id) || !dev_batch || col_x >= vpr || col_y >= vpr) return;
    ViewportRecord* vp = obj_lookup(c->id);
    const GraphRecord* rx = map_axes_record(c->axes[0]);
    const GraphRecord* ry = map_axes_record(c->axes[1]);
    const bool log_x = !rx->linear[0], log_y = !ry->linear[1];
    const unsigned signature = unsigned(log_x) | unsigned(log_y) << 1 | unsigned(c->axes[0] & 1) << 2 |
                               unsigned(c->axes[1] & 1) << 3 | unsigned(map_rev_y != 0) << 4 |
                               unsigned(map_rev_x != 0) << 5;
    const bool eligible = rx->auto_end[0] && ry->auto_end[1] && fwe_device_kind == FWE_DEVICE_SCREEN;
    const int32_t cached = cache_handle(c);
    const int mapped = draw_mapped_colour(colour);
    if (eligible && cached >= 0 && obj_exists(cached)) {
        const ViewportRecord* cv = obj_lookup(cached);
        if (std::memcmp(cv->box, vp->box, sizeof cv->box) == 0 &&
            std::memcmp(cv->world, vp->world, sizeof cv->world) == 0 && cache_signature(c) == signature) {
            dl_copy_polylines(cached, c->id, colour);
            fwe_select(c->id);
            if (output_visible(c->id))
                for (const DisplayBlock* b = vp->first; b; b = b->next)
                    if (b->count == DL_OPS_PER_BLOCK && b->op[0] == DrawOpcode::Polyline)
                        dev_polyline_draw(dl_points(b), std::clamp(int(b->pen[1]), 0, DL_POLY_POINTS - 1), mapped,
                                          b->pen[0]);
            plot_fast_cache_used = 1;
            return;
        }
    }
    map_refresh_cache();
    const double xs = map_x_scale, xo = map_x_offset, ys = map_y_scale, yo = map_y_offset;
    const double limit = map_coord_limit;
    const int32_t saved_dash = fwe_dash;
    fwe_dash = dash;
    dev_batch_colour = mapped;
    dev_batch_mask = dash & 0xFFFF;
    const bool show = output_visible(c->id);
    auto emit = [&] {
        dl_record(0, 0, 0, 0, colour, int(DrawOpcode::Polyline));
        if (show) {
            dev_polyline_flush();
        } else {
            dev_batch[0] = dev_batch[dev_batch_n];
            dev_batch_n = 0;
        }
    };
    // Sorted curves skip the blocks before the visible x range (one block is kept before it).
    DataBlock* first = c->blocks;
    const double x_min = rx->range[0], x_max = rx->range[2];
    if ((c->sorted_x & 1) && col_x >= 0 && vpr > col_x) {
        DataBlock* before = nullptr;
        for (DataBlock* b = c->blocks; b; b = b->next) {
            if (b->rows > 0 && b->data[col_x] >= x_min) break;
            before = b;
        }
        if (before && before->next) first = before;
        else if (before && !before->next) first = before;
        if (first != c->blocks) c->sorted_x |= 2;
    }
    int32_t index = 0;
    for (DataBlock* b = c->blocks; b && b != first; b = b->next) index += b->rows;
    bool have_last = false, complete = true;
    int32_t last_x = 0, last_y = 0;
    int32_t walked = 0;
    for (DataBlock* b = first; b && complete; b = b->next) {
        if (poll_user_abort()) {
            complete = false;
            break;
        }
        const float* row = b->data;
        for (int r = 0; r < b->rows; ++r, row += vpr, ++index) {
            double x = col_x >= 0 ? row[col_x] : double(index);
            double y = col_y >= 0 ? row[col_y] : double(index);
            ++walked;
            if (x == double(DATA_MISSING) || y == double(DATA_MISSING)) continue;
            const bool beyond = (c->sorted_x & 1) && col_x >= 0 && x > x_max;
            if (log_x) x = map_log10(x);
            if (log_y) y = map_log10(y);
            const double fx = x * xs + xo, fy = y * ys + yo;
            if (std::fabs(fx) <= limit && std::fabs(fy) <= limit) {
                const auto px = int32_t(fx), py = int32_t(fy);
                if (!have_last || px != last_x || py != last_y) {
                    dev_polyline_point(px, py);
                    last_x = px;
                    last_y = py;
                    have_last = true;
                    if (dev_batch_n >= PLOT_BATCH_POINTS) emit();
                }
            }
            if (beyond) {
                c->sorted_x |= 2;
                b = nullptr;
                break;
            }
        }
        if (!b) break;
    }
    if (dev_batch_n > 0) emit();
    fwe_dash = saved_dash;
    plot_fast_walked = walked;
    // Only a complete walk is kept: an aborted one would be shown as the whole curve later.
    if (walked > PLOT_CACHE_MIN_POINTS && eligible && complete) {
        int32_t h = cached;
        if (h < 0 || !obj_exists(h)) {
            fwe_select(c->id);
            h = fwe_create_px(vp->box, FWE_KIND_CHILD);
            obj_lookup(h)->visible = 0;
        }
        fwe_set_device_rect(h, vp->box);
        fwe_set_world_of(h, vp->world[0], vp->world[1], vp->world[2], vp->world[3]);
        dl_clear(h);
        dl_copy_polylines(c->id, h, colour);
        set_cache(c, h, signature);
        fwe_select(c->id);
        map_refresh_cache();
    }
}

// ---- the point-by-point drawing ----

namespace {

// One drawn point of the walk.
struct WalkPoint {
    int32_t x = 0, y = 0;
    bool clamp_x = false, clamp_y = false;
    bool off = false;
    bool marked = false;
    double wx = 0, wy = 0;  // data values after offsets and the period shift
};

// Pixels of a box that already hold a mark of the curve being drawn (off until opened).
class MarkPixels {
public:
    void open(const int32_t box[4]) {
        l_ = box[0] - 2;
        t_ = box[1] - 2;
        w_ = box[2] - box[0] + 5;
        h_ = box[3] - box[1] + 5;
        if (w_ > 0 && h_ > 0 && int64_t(w_) * h_ <= (int64_t(1) << 26))
            bits_.assign(size_t((int64_t(w_) * h_ + 63) / 64), 0);
    }
    // Whether (x, y) was seen before; marks it seen.
    bool seen(int32_t x, int32_t y) {
        if (bits_.empty() || x < l_ || y < t_ || x >= l_ + w_ || y >= t_ + h_) return false;
        const size_t i = size_t(y - t_) * size_t(w_) + size_t(x - l_);
        const uint64_t bit = uint64_t(1) << (i & 63);
        if (bits_[i >> 6] & bit) return true;
        bits_[i >> 6] |= bit;
        return false;
    }

private:
    std::vector<uint64_t> bits_;
    int32_t l_ = 0, t_ = 0, w_ = 0, h_ = 0;
};

// Count of the graph's bar curves and the index of c among them.
void bar_position(const GraphRecord* g, const CurveRecord* c, int& count, int& index) {
    count = 0;
    index = 0;
    for (const CurveRecord* k = g->curves; k; k = k->next) {
        if (!k->bars) continue;
        if (k == c) index = count;
        ++count;
    }
}

// Smallest distance between consecutive x values; zero spacings (repeated x) are skipped so
// that bars over repeated x values keep a width. Returns 3.40276e38 with fewer than two points.
double smallest_x_step(const CurveRecord* c) {
    double best = 3.40276e38, prev = 0;
    bool have = false;
    int32_t index = 0;
    for (const DataBlock* b = c->blocks; b; b = b->next)
        for (int r = 0; r < b->rows; ++r, ++index) {
            const float* row = b->data + size_t(r) * size_t(c->values_per_row);
            const int lower = (c->col_x >= 0 && c->col_y >= 0) ? std::min(c->col_x, c->col_y) : c->col_x;
            const double x = lower >= 0 ? row[lower] : double(index);
            if (is_special(x)) continue;
            if (have && x != prev) best = std::min(best, std::fabs(x - prev));
            prev = x;
            have = true;
        }
    return best;
}

}  // namespace

void plot_curve_2d(CurveRecord* c, int /*flag*/) {
    GraphRecord* g = graph_current;
    if (!g || !c || !obj_exists(c->id)) return;
    if (c->col_x >= c->values_per_row || c->col_y >= c->values_per_row) return;  // nothing to draw from
    ViewportRecord* vp = obj_lookup(c->id);
    map_set_reverse_flags(1);
    map_refresh_cache();
    const double period = app_settings.x_period;
    if (period < 0) {
        c->extents[0] = 0;
        c->extents[2] = float(-period);
    }
    // Character marks and the mark counter.
    cstyle_mark_char = c->mark_char;
    cstyle_mark_text = nullptr;
    cstyle_mark_offset[0] = cstyle_mark_offset[1] = 0;
    int counter = c->mark_every;
    GraphRecord* rx = map_axes_record(c->axes[0]);
    GraphRecord* ry = map_axes_record(c->axes[1]);
    const int32_t saved_linear[2] = {g->linear[0], g->linear[1]};
    g->linear[0] = rx->linear[0];
    g->linear[1] = ry->linear[1];
    map_log_flag = 1;
    const bool saved_clip = fwe_clip_to_viewport;
    const bool saved_join = dl_join_lines;
    plot_curve_drawn = c;
    ScopeExit restore{[&] {
        g->linear[0] = saved_linear[0];
        g->linear[1] = saved_linear[1];
        map_log_flag = 0;
        fwe_set_dash(0);
        map_bar_shift = 0;
        dl_join_lines = saved_join;
        cstyle_bars_mode = 0;
        plot_bar_half = 0;
        cstyle_mark_text = nullptr;
        plot_curve_drawn = nullptr;
        if (!inset_clip_mode && obj_exists(c->id)) {
            fwe_clip_to_current(saved_clip ? 1 : 0);
            if (g->frame_vp > 0 && obj_exists(g->frame_vp)) fwe_set_device_rect(c->id, obj_lookup(g->frame_vp)->box);
        }
        map_set_reverse_flags(0);
    }};
    const bool polar = g->kind == GRAPH_POLAR;
    // The curve's object takes the plot area before anything is measured, so bar widths and
    // the clamping of points use the plot area's box.
    if (!inset_clip_mode) {
        if (g->plot_vp > 0 && obj_exists(g->plot_vp)) fwe_set_device_rect(c->id, obj_lookup(g->plot_vp)->box);
        fwe_clip_to_current(0);
        map_refresh_cache();
    }
    // Bars.
    int32_t base_y = 0, origin_x = 0, origin_y = 0;
    if (c->bars) {
        if (polar) {
            map_to_device_shifted(rx->range[0], ry->range[1], &origin_x, &origin_y);
        } else {
            int count = 0, index = 0;
            bar_position(g, c, count, index);
            const double step = smallest_x_step(c);
            double h = step < 3.40276e38 ? step : (rx->range[2] - rx->range[0]) / 2;
            const bool automatic = app_settings.bar_width <= 0.0f;
            if (!automatic) h = app_settings.bar_width;
            map_bar_shift = 0;
            int32_t x0 = 0, x1 = 0, dummy = 0;
            map_to_device_shifted(rx->range[0], ry->range[1], &x0, &dummy);
            map_to_device_shifted(rx->range[0] + h, ry->range[1], &x1, &dummy);
            plot_bar_half = plot_bar_half_width(x0, x1, count, app_settings.bar_space, automatic);
            cstyle_bars_mode = 1;
            cstyle_bar_cap_half = plot_bar_half;
            if (app_settings.bars_side_by_side) map_bar_shift = (2 * index - count + 1) * plot_bar_half;
        }
        int32_t bx = 0;
        const int32_t saved_shift = map_bar_shift;
        map_bar_shift = 0;
        map_to_device_shifted(rx->range[0], axis_cross_value(0, 0), &bx, &base_y);
        map_bar_shift = saved_shift;
        cstyle_bar_base_y = base_y;
    }
    // Flags, dash, colour.
    const bool connect = c->connect != 0, marks = c->marks != 0, bars = c->bars != 0;
    bool x_err = c->x_error_bars != 0, y_err = c->y_error_bars != 0;
    dl_join_lines = !marks && !bars && !x_err && !y_err && plot_highlight_index == 0;
    const int32_t curve_dash = c->dashed ? int32_t(cstyle_dash_mask(c)) : 0;
    int32_t dash = curve_dash;
    if (plot_lines_pass) fwe_set_dash(dash);
    fwe_set_write_mode(0);
    // Error columns: an asymmetric y bar, or x from the first and y from the second.
    int ex = -1, ey = -1, ey_low = -1;
    if (y_err && !x_err && c->col_err1 >= 1 && c->col_err2 >= 1) {
        ey = c->col_err1;
        ey_low = c->col_err2;
    } else {
        if (x_err && c->col_err1 >= 1) ex = c->col_err1;
        if (y_err) ey = c->col_err2 >= 1 ? c->col_err2 : c->col_err1;
        if (ey >= 0 && ey == ex) ey = -1;
    }
    int xo = -1, yo = -1;
    extent_offset_columns(c, &xo, &yo);
    // A column beyond the row (a column definition longer than the data) counts as absent.
    const int vpr = c->values_per_row;
    for (int* col : {&ex, &ey, &ey_low, &xo, &yo})
        if (*col >= vpr) *col = -1;
    const int col_colour = c->col_colour < vpr ? c->col_colour : -1;
    const int col_z = c->col_z < vpr ? c->col_z : -1;
    const int colour = c->col_colour >= 0 ? 19 : cstyle_colour(c);
    // Remote appends draw only the new rows.
    const int32_t skip_rows = (plot_remote_command && plot_start_row > 0 && !c->dashed) ? plot_start_row - 1 : 0;
    const double longest = app_settings.connect_longest;
    if (c->fast_ok && connect && !marks && !bars && !x_err && !y_err && xo < 0 && yo < 0 && dev_batch &&
        plot_highlight_index == 0 && !polar && period == 0 && longest == 0 && (skip_rows == 0 || c->dashed)) {
        plot_polyline_fast(c->col_x, c->col_y, colour, curve_dash, c->values_per_row, c);
        return;
    }
    const int type = cstyle_mark_type(c);
    const bool break_missing = app_settings.break_at_missing != 0;
    bool dash_on = plot_lines_pass != 0;
    auto solid = [&] {
        if (dash_on && !plot_lines_pass) {
            fwe_set_dash(0);
            dash_on = false;
        }
    };
    WalkPoint prev;
    bool have_prev = false, connect_ok = false, drawn_any = false;
    double shift = 0, last_raw_x = 0, last_shifted_x = -3.4e38;
    bool have_raw = false;
    int32_t L = 0, row_no = 0;
    char value_text[32];
    // On screen a curve without a colour column paints everything in one colour in copy mode,
    // so its pixels are the union of what it draws, in any order: a second identical mark on a
    // pixel (dense data) adds nothing and is left out. Not with the area behind marks cleared,
    // nor for character marks, nor on printers (their edges are blended).
    MarkPixels marked_before;
    if (marks && c->col_colour < 0 && type < MARK_CHAR && !app_settings.clear_behind_markers &&
        fwe_device_kind == FWE_DEVICE_SCREEN)
        marked_before.open(vp->box);
    for (DataBlock* b = c->blocks; b; b = b->next) {
        if (poll_user_abort()) break;
        for (int r = 0; r < b->rows; ++r, ++row_no) {
            if (row_no < skip_rows) continue;
            const float* row = b->data + size_t(r) * size_t(vpr);
            const bool miss = (c->col_x >= 0 && row[c->col_x] == DATA_MISSING) ||
                              (c->col_y >= 0 && row[c->col_y] == DATA_MISSING);
            if (miss) {
                if (break_missing || !drawn_any) connect_ok = false;
                continue;
            }
            const int32_t here = L++;
            double x = c->col_x >= 0 ? row[c->col_x] : double(here);
            double y = c->col_y >= 0 ? row[c->col_y] : double(here);
            if (col_colour >= 0) cstyle_colour_ramp(row[col_colour]);
            if (plot_highlight_index && here == plot_highlight_index) {
                dash = dash == curve_dash ? 0 : curve_dash;
                if (plot_lines_pass) fwe_set_dash(dash);
            }
            if (xo >= 0 && !is_special(row[xo]) && !is_special(x)) x += row[xo];
            if (yo >= 0 && !is_special(row[yo]) && !is_special(y)) y += row[yo];
            bool allow = connect_ok;
            if (period > 0) {
                if (have_raw && x < last_raw_x) shift += period;
                last_raw_x = x;
                have_raw = true;
                x += shift;
            } else if (period < 0) {
                x += shift;
                if (x >= -period) {
                    shift += period;
                    x += period;
                    allow = false;
                }
            }
            if (period != 0) last_shifted_x = x;
            WalkPoint p;
            double cx = x, cy = y;
            const int32_t bx = plot_clamp_to_axis(cx, 0), by = plot_clamp_to_axis(cy, 1);
            if (polar && app_settings.polar_abs_angles && cx < 0) cx = -cx;
            if (polar && cx < rx->range[0]) cx = rx->range[0];
            map_to_device_shifted(cx, cy, &p.x, &p.y);
            p.off = map_off_range != 0;
            p.clamp_x = bx != 0;
            p.clamp_y = by != 0;
            if (bx) p.x = bx;
            if (by) p.y = by;
            p.wx = x;
            p.wy = y;
            if (longest > 0 && have_prev && std::hypot(x - prev.wx, y - prev.wy) > longest) allow = false;
            ++counter;
            p.marked = marks && c->mark_every < counter;
            if (p.marked) counter = 0;
            if (connect && allow && have_prev && !(p.clamp_x && prev.clamp_x) && !(p.clamp_y && prev.clamp_y)) {
                int32_t x1 = prev.x, y1 = prev.y, x2 = p.x, y2 = p.y;
                if (prev.clamp_y) x1 = x2;
                if (p.clamp_y) x2 = x1;
                if (prev.clamp_x) y1 = y2;
                if (p.clamp_x) y2 = y1;
                int o1 = prev.off, o2 = p.off;
                if ((o1 || o2) && !(fwe_device_kind == FWE_DEVICE_PRINT && inset_clip_mode))
                    map_clip_segment_end(x1, y1, x2, y2, o1, o2);
                bool draw = !o1 && !o2;
                if (draw && fwe_device_kind == FWE_DEVICE_PRINT && inset_clip_mode &&
                    plot_segment_outside_box(x1, y1, x2, y2))
                    draw = false;
                if (draw && plot_gap_marks && (p.marked || prev.marked)) {
                    double half = cstyle_mark_half[0];
                    if (cstyle_mark_half[0] != cstyle_mark_half[1]) {
                        const double dx = std::fabs(double(x2 - x1)), dy = std::fabs(double(y2 - y1));
                        const double len = std::hypot(dx, dy);
                        if (len > 0) half = (dx * cstyle_mark_half[0] + dy * cstyle_mark_half[1]) / len;
                    }
                    double gap = half * plot_gap_factor;
                    if (gap < 9) gap += 3;
                    if (fwe_device_kind == FWE_DEVICE_PRINT) gap += print_line_weight;
                    draw = plot_gap_segment(x1, y1, x2, y2, prev.marked ? gap : 0, p.marked ? gap : 0);
                } else if (draw && x1 == x2 && y1 == y2) {
                    draw = false;  // a zero-length line repeats the last end
                }
                if (draw) {
                    if (!plot_lines_pass && dash != 0 && !dash_on) {
                        fwe_set_dash(dash);
                        dash_on = true;
                    } else if (!plot_lines_pass && dash == 0 && dash_on) {
                        solid();
                    }
                    draw_line(x1, y1, x2, y2, colour);
                }
            }
            if (!p.off) {
                if (p.marked && plot_gap_marks != 11) {
                    solid();
                    if (type >= MARK_VALUE_X && type <= MARK_VALUE_Z) {
                        const double v = type == MARK_VALUE_X ? x
                                         : type == MARK_VALUE_Y ? y
                                         : (col_z >= 0 ? double(row[col_z]) : double(here));
                        std::snprintf(value_text, sizeof value_text, "%g", v);
                        cstyle_mark_text = value_text;
                    }
                    if (!marked_before.seen(p.x, p.y)) cstyle_draw_mark(p.x, p.y, type, colour);
                    cstyle_mark_text = nullptr;
                }
                if (bars) {
                    solid();
                    if (polar)
                        draw_line(p.x, p.y, origin_x, origin_y, colour);
                    else
                        plot_bar_fill(p.x, p.y, base_y, c);
                }
                if (!p.clamp_x && !p.clamp_y) {
                    if (ex >= 0 && !is_special(row[ex])) {
                        solid();
                        cstyle_draw_error_bar(cx, cy, row[ex], colour, 0, p.marked, p.x, p.y, 3);
                    }
                    if (ey >= 0 && !is_special(row[ey])) {
                        solid();
                        cstyle_draw_error_bar(cx, cy, row[ey], colour, 1, p.marked, p.x, p.y, ey_low >= 0 ? 1 : 3);
                    }
                    if (ey_low >= 0 && !is_special(row[ey_low])) {
                        solid();
                        cstyle_draw_error_bar(cx, cy, row[ey_low], colour, 1, p.marked, p.x, p.y, 2);
                    }
                }
                drawn_any = true;
            }
            prev = p;
            have_prev = true;
            connect_ok = true;
        }
    }
    if (period != 0 && last_shifted_x > c->extents[2]) c->extents[2] = float(last_shifted_x);
}

void plot_curve(CurveRecord* c, int flag) {
    if (!c || cmd_file_depth != 0) return;
    GraphRecord* g = graph_current;
    if (!g) return;
    ++plot_draw_nesting;
    map_clip_mode = 1;
    uint8_t saved_rev[3];
    int32_t saved_sel[3];
    std::memcpy(saved_rev, g->reversed, sizeof saved_rev);
    std::memcpy(saved_sel, g->axes_sel, sizeof saved_sel);
    for (int d = 0; d < 3; ++d) {
        if (const GraphRecord* r = map_axes_record(c->axes[d])) g->reversed[d] = r->reversed[d];
    }
    for (int d = 0; d < 3; ++d) g->axes_sel[d] = c->axes[d];
    const bool batched = c->kind != GRAPH_CONTOUR && c->kind != GRAPH_SURFACE;
    ScopeExit restore{[&] {
        if (batched) dev_polyline_end();
        std::memcpy(g->reversed, saved_rev, sizeof saved_rev);
        std::memcpy(g->axes_sel, saved_sel, sizeof saved_sel);
        map_set_reverse_flags(0);
        map_clip_mode = 0;
        --plot_draw_nesting;
    }};
    if (batched) {
        dl_record(1, 0, 0, 0, 15, int(DrawOpcode::PolylineStart));
        dev_polyline_begin();
    }
    if (c->marks) dl_record(fwe_cur ? fwe_cur->font : 0, rtext_size, 0, 0, 15, int(DrawOpcode::Font));
    switch (c->kind) {
    case GRAPH_XY:
    case GRAPH_POLAR:
        map_clip_mode = 2;
        plot_curve_2d(c, flag);
        break;
    case GRAPH_CONTOUR: contour_plot(c, flag); break;
    case GRAPH_SURFACE:
    case GRAPH_XYZ: view3d_draw_graph(c, 1, 8); break;
    default: break;
    }
}

void plot_reset() {
    plot_state = Curve2dState{};
}
