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
#include "plot/render/page.h"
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

// The values plot_clamp_to_axis moves to the border.
bool is_infinity(double v) {
    const float f = float(v);
    return f == DATA_INF_PLUS || f == DATA_INF_MINUS;
}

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

// A solid line's run of points in one pixel column of the screen covers the column from the
// run's lowest to its highest point whatever their order. So a run of more than four points
// is passed on as its first point, the two extremes of the points before its last, and its
// last point: the same pixels, since the segments into and out of the column stay as they
// are. The extremes are ordered so that the one equal to the last point (if any) comes first:
// a curve leaves out its end pixel, which is drawn when an earlier point reached it. Only the
// copy of pixels is the same: drawn in XOR, overlapping lines would differ, and curves are
// never drawn in XOR.
class ColumnRuns {
public:
    explicit ColumnRuns(bool on) : on_(on) {}
    template <class Out> void add(int32_t x, int32_t y, Out&& out) {
        if (!on_) {
            out(x, y);
            return;
        }
        if (k_ > 0 && x != x_) finish(out);
        if (k_ < 4) first_[k_] = y;
        if (k_ == 1) {
            lo_ = hi_ = last_;
        } else if (k_ > 1) {
            lo_ = std::min(lo_, last_);
            hi_ = std::max(hi_, last_);
        }
        x_ = x;
        last_ = y;
        ++k_;
    }
    template <class Out> void finish(Out&& out) {
        if (k_ <= 4) {
            for (size_t i = 0; i < k_; ++i) out(x_, first_[i]);
        } else {
            const bool hi_first = last_ == hi_;
            const int32_t keep[4] = {first_[0], hi_first ? hi_ : lo_, hi_first ? lo_ : hi_, last_};
            out(x_, keep[0]);
            for (int i = 1; i < 4; ++i)
                if (keep[i] != keep[i - 1]) out(x_, keep[i]);
        }
        k_ = 0;
    }

private:
    bool on_;
    int32_t x_ = 0, last_ = 0, lo_ = 0, hi_ = 0;  // lo_, hi_: extremes before the last point
    int32_t first_[4] = {};
    size_t k_ = 0;
};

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
    // Dense points: a segment plainly shorter than its gaps is left out without the root (the
    // squares are exact for such differences, and the margin covers the rounding of t * t).
    const double t = g1 + g2;
    if (t > 0 && std::fabs(dx) < 16777216.0 && std::fabs(dy) < 16777216.0 &&
        dx * dx + dy * dy < t * t * (1 - 1e-9))
        return false;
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
    auto append = [&](int32_t px, int32_t py) {
        dev_polyline_point(px, py);
        if (dev_batch_n >= PLOT_BATCH_POINTS) emit();
    };
    // Runs are thinned only where only the pixels count: the screen, a solid line.
    ColumnRuns runs(fwe_device_kind == FWE_DEVICE_SCREEN && !page_rendering && !inset_clip_mode &&
                    (dash & 0xFFFF) == 0);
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
                    runs.add(px, py, append);
                    last_x = px;
                    last_y = py;
                    have_last = true;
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
    runs.finish(append);
    if (dev_batch_n > 0) emit();
    fwe_dash = saved_dash;
    plot_fast_walked = walked;
    // Only a complete walk is kept: an aborted one would be shown as the whole curve later.
    if (walked > PLOT_CACHE_MIN_POINTS && eligible && complete) {
        int32_t h = cached;
        if (h < 0 || !obj_exists(h)) {
            fwe_select(c->id);
            h = fwe_try_create_px(vp->box, FWE_KIND_CHILD);
            if (h < 0) {  // out of memory: the curve is drawn, only its copy is not kept
                fwe_select(c->id);
                map_refresh_cache();
                return;
            }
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

// What the walk of one curve needs, fixed before the first point.
struct CurveDrawing {
    CurveRecord* c = nullptr;
    const GraphRecord* rx = nullptr;  // the curve's x and y axes records
    const GraphRecord* ry = nullptr;
    bool polar = false;
    double period = 0;   // "Period on X"
    double longest = 0;  // "Longest connect line"
    bool break_missing = false;
    bool connect = false, marks = false, bars = false;
    int32_t curve_dash = 0;
    int ex = -1, ey = -1, ey_low = -1;  // error columns: x, y (upper half when asymmetric), lower y
    int xo = -1, yo = -1;               // offset columns of x and y
    int col_colour = -1, col_z = -1;
    int colour = 0;
    int type = 0;                       // mark type
    int32_t skip_rows = 0;              // rows before the appended ones of a remote load
    int32_t base_y = 0;                 // device y of the bar base
    int32_t origin_x = 0, origin_y = 0; // device origin of polar bars
    MapRun map;                         // the point mapping's lookups, taken once
};

// What changes from point to point.
struct CurveWalk {
    WalkPoint prev;
    bool have_prev = false, connect_ok = false, drawn_any = false;
    double shift = 0, last_raw_x = 0, last_shifted_x = -3.4e38;  // the period shift
    bool have_raw = false;
    int32_t index = 0;  // running index of the rows that are not missing
    int counter = 0;    // the mark counter
    int32_t dash = 0;   // the dash in force (the highlight index toggles it)
    bool dash_on = false;
    MarkPixels marked_before;
    char value_text[32] = {};
};

// Bars: the half-width in pixels and the side-by-side shift (bars mode on), and the base.
void set_up_bars(const GraphRecord* g, CurveDrawing& d) {
    const CurveRecord* c = d.c;
    if (d.polar) {
        map_to_device_shifted(d.rx->range[0], d.ry->range[1], &d.origin_x, &d.origin_y);
    } else {
        int count = 0, index = 0;
        bar_position(g, c, count, index);
        const double step = smallest_x_step(c);
        double h = step < 3.40276e38 ? step : (d.rx->range[2] - d.rx->range[0]) / 2;
        const bool automatic = app_settings.bar_width <= 0.0f;
        if (!automatic) h = app_settings.bar_width;
        map_bar_shift = 0;
        int32_t x0 = 0, x1 = 0, dummy = 0;
        map_to_device_shifted(d.rx->range[0], d.ry->range[1], &x0, &dummy);
        map_to_device_shifted(d.rx->range[0] + h, d.ry->range[1], &x1, &dummy);
        plot_bar_half = plot_bar_half_width(x0, x1, count, app_settings.bar_space, automatic);
        cstyle_bars_mode = 1;
        cstyle_bar_cap_half = plot_bar_half;
        if (app_settings.bars_side_by_side) map_bar_shift = (2 * index - count + 1) * plot_bar_half;
    }
    int32_t bx = 0;
    const int32_t saved_shift = map_bar_shift;
    map_bar_shift = 0;
    map_to_device_shifted(d.rx->range[0], axis_cross_value(0, 0), &bx, &d.base_y);
    map_bar_shift = saved_shift;
    cstyle_bar_base_y = d.base_y;
}

// Error columns: an asymmetric y bar (upper half from the first error column, lower from the
// second), or x from the first and y from the second; offset columns; a column beyond the row
// (a column definition longer than the data) counts as absent.
void choose_columns(CurveDrawing& d) {
    const CurveRecord* c = d.c;
    const bool x_err = c->x_error_bars != 0, y_err = c->y_error_bars != 0;
    if (y_err && !x_err && c->col_err1 >= 1 && c->col_err2 >= 1) {
        d.ey = c->col_err1;
        d.ey_low = c->col_err2;
    } else {
        if (x_err && c->col_err1 >= 1) d.ex = c->col_err1;
        if (y_err) d.ey = c->col_err2 >= 1 ? c->col_err2 : c->col_err1;
        if (d.ey >= 0 && d.ey == d.ex) d.ey = -1;
    }
    extent_offset_columns(c, &d.xo, &d.yo);
    const int vpr = c->values_per_row;
    for (int* col : {&d.ex, &d.ey, &d.ey_low, &d.xo, &d.yo})
        if (*col >= vpr) *col = -1;
    d.col_colour = c->col_colour < vpr ? c->col_colour : -1;
    d.col_z = c->col_z < vpr ? c->col_z : -1;
}

// Flags, line joining, dash, write mode, columns, colour, start row and connect limit.
void set_up_style(CurveDrawing& d, CurveWalk& w) {
    const CurveRecord* c = d.c;
    d.connect = c->connect != 0;
    d.marks = c->marks != 0;
    d.bars = c->bars != 0;
    dl_join_lines = !d.marks && !d.bars && !c->x_error_bars && !c->y_error_bars && plot_highlight_index == 0;
    d.curve_dash = c->dashed ? int32_t(cstyle_dash_mask(c)) : 0;
    w.dash = d.curve_dash;
    if (plot_lines_pass) fwe_set_dash(w.dash);  // the lines pass dashes at once
    fwe_set_write_mode(0);
    choose_columns(d);
    d.colour = c->col_colour >= 0 ? 19 : cstyle_colour(c);
    // Remote appends draw only the new rows.
    d.skip_rows = (plot_remote_command && plot_start_row > 0 && !c->dashed) ? plot_start_row - 1 : 0;
    d.longest = app_settings.connect_longest;
}

// What only the point-by-point walk needs: mark type, breaks, the dash state and the pixels
// already marked.
void set_up_walk(CurveDrawing& d, CurveWalk& w, const ViewportRecord* vp) {
    d.type = cstyle_mark_type(d.c);
    d.break_missing = app_settings.break_at_missing != 0;
    w.dash_on = plot_lines_pass != 0;
    // On screen a curve without a colour column paints everything in one colour in copy mode,
    // so its pixels are the union of what it draws, in any order: a second identical mark on a
    // pixel (dense data) adds nothing and is left out. Not with the area behind marks cleared,
    // nor for character marks, nor on printers (their edges are blended).
    if (d.marks && d.c->col_colour < 0 && d.type < MARK_CHAR && !app_settings.clear_behind_markers &&
        fwe_device_kind == FWE_DEVICE_SCREEN)
        w.marked_before.open(vp->box);
}

// Plain line curves go through the batched polylines.
bool takes_fast_path(const CurveDrawing& d) {
    const CurveRecord* c = d.c;
    return c->fast_ok && d.connect && !d.marks && !d.bars && !c->x_error_bars && !c->y_error_bars && d.xo < 0 &&
           d.yo < 0 && dev_batch && plot_highlight_index == 0 && !d.polar && d.period == 0 && d.longest == 0 &&
           (d.skip_rows == 0 || c->dashed);
}

// Back to solid lines for marks, bars and error bars (outside the lines pass).
void solid(CurveWalk& w) {
    if (w.dash_on && !plot_lines_pass) {
        fwe_set_dash(0);
        w.dash_on = false;
    }
}

// The connecting segment from the previous point to p, clamped, pulled back, cut at marks.
void emit_segment(const CurveDrawing& d, CurveWalk& w, const WalkPoint& p) {
    const WalkPoint& prev = w.prev;
    int32_t x1 = prev.x, y1 = prev.y, x2 = p.x, y2 = p.y;
    if (prev.clamp_y) x1 = x2;
    if (p.clamp_y) x2 = x1;
    if (prev.clamp_x) y1 = y2;
    if (p.clamp_x) y2 = y1;
    int o1 = prev.off, o2 = p.off;
    const bool printing_inset = fwe_device_kind == FWE_DEVICE_PRINT && inset_clip_mode;
    if ((o1 || o2) && !printing_inset) map_clip_segment_end(x1, y1, x2, y2, o1, o2);
    bool draw = !o1 && !o2;
    if (draw && printing_inset && plot_segment_outside_box(x1, y1, x2, y2)) draw = false;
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
    if (!draw) return;
    if (!plot_lines_pass && w.dash != 0 && !w.dash_on) {
        fwe_set_dash(w.dash);
        w.dash_on = true;
    } else if (!plot_lines_pass && w.dash == 0 && w.dash_on) {
        solid(w);
    }
    draw_line(x1, y1, x2, y2, d.colour);
}

// The mark of a marked point; value marks show the point's x, y or z.
void emit_mark(const CurveDrawing& d, CurveWalk& w, const WalkPoint& p, const float* row, int32_t here) {
    solid(w);
    if (d.type >= MARK_VALUE_X && d.type <= MARK_VALUE_Z) {
        const double v = d.type == MARK_VALUE_X ? p.wx
                         : d.type == MARK_VALUE_Y ? p.wy
                         : (d.col_z >= 0 ? double(row[d.col_z]) : double(here));
        std::snprintf(w.value_text, sizeof w.value_text, "%g", v);
        cstyle_mark_text = w.value_text;
    }
    if (!w.marked_before.seen(p.x, p.y)) cstyle_draw_mark(p.x, p.y, d.type, d.colour);
    cstyle_mark_text = nullptr;
}

// A bar: on polar graphs a line to the origin, else down (or up) to the base.
void emit_bar(const CurveDrawing& d, CurveWalk& w, const WalkPoint& p) {
    solid(w);
    if (d.polar)
        draw_line(p.x, p.y, d.origin_x, d.origin_y, d.colour);
    else
        plot_bar_fill(p.x, p.y, d.base_y, d.c);
}

// The error bars of a point at (cx, cy), the values after clamping.
void emit_error_bars(const CurveDrawing& d, CurveWalk& w, const WalkPoint& p, double cx, double cy, const float* row) {
    if (d.ex >= 0 && !is_special(row[d.ex])) {
        solid(w);
        cstyle_draw_error_bar(cx, cy, row[d.ex], d.colour, 0, p.marked, p.x, p.y, 3);
    }
    if (d.ey >= 0 && !is_special(row[d.ey])) {
        solid(w);
        cstyle_draw_error_bar(cx, cy, row[d.ey], d.colour, 1, p.marked, p.x, p.y, d.ey_low >= 0 ? 1 : 3);
    }
    if (d.ey_low >= 0 && !is_special(row[d.ey_low])) {
        solid(w);
        cstyle_draw_error_bar(cx, cy, row[d.ey_low], d.colour, 1, p.marked, p.x, p.y, 2);
    }
}

// "Period on X": a positive period shifts x on each time it falls back, so that x keeps
// increasing; a negative one wraps x at |period|, and the wrapped point is not connected.
void apply_period(const CurveDrawing& d, CurveWalk& w, double& x, bool& allow) {
    const double period = d.period;
    if (period > 0) {
        if (w.have_raw && x < w.last_raw_x) w.shift += period;
        w.last_raw_x = x;
        w.have_raw = true;
        x += w.shift;
    } else if (period < 0) {
        x += w.shift;
        if (x >= -period) {
            w.shift += period;
            x += period;
            allow = false;
        }
    }
    if (period != 0) w.last_shifted_x = x;
}

// One row of the curve that is not missing.
void walk_row(const CurveDrawing& d, CurveWalk& w, const float* row) {
    const CurveRecord* c = d.c;
    const int32_t here = w.index++;
    double x = c->col_x >= 0 ? row[c->col_x] : double(here);
    double y = c->col_y >= 0 ? row[c->col_y] : double(here);
    if (d.col_colour >= 0) cstyle_colour_ramp(row[d.col_colour]);
    if (plot_highlight_index && here == plot_highlight_index) {
        w.dash = w.dash == d.curve_dash ? 0 : d.curve_dash;
        if (plot_lines_pass) fwe_set_dash(w.dash);
    }
    if (d.xo >= 0 && !is_special(row[d.xo]) && !is_special(x)) x += row[d.xo];
    if (d.yo >= 0 && !is_special(row[d.yo]) && !is_special(y)) y += row[d.yo];
    bool allow = w.connect_ok;
    apply_period(d, w, x, allow);
    // Infinite values are clamped to the border; a polar radius below the axis minimum is
    // raised to it.
    WalkPoint p;
    double cx = x, cy = y;
    const int32_t bx = is_infinity(cx) ? plot_clamp_to_axis(cx, 0) : 0;
    const int32_t by = is_infinity(cy) ? plot_clamp_to_axis(cy, 1) : 0;
    if (d.polar && app_settings.polar_abs_angles && cx < 0) cx = -cx;
    if (d.polar && cx < d.rx->range[0]) cx = d.rx->range[0];
    map_run_point(d.map, cx, cy, &p.x, &p.y);
    p.off = map_off_range != 0;
    p.clamp_x = bx != 0;
    p.clamp_y = by != 0;
    if (bx) p.x = bx;
    if (by) p.y = by;
    p.wx = x;
    p.wy = y;
    if (d.longest > 0 && w.have_prev && std::hypot(x - w.prev.wx, y - w.prev.wy) > d.longest) allow = false;
    ++w.counter;
    p.marked = d.marks && c->mark_every < w.counter;
    if (p.marked) w.counter = 0;
    if (d.connect && allow && w.have_prev && !(p.clamp_x && w.prev.clamp_x) && !(p.clamp_y && w.prev.clamp_y))
        emit_segment(d, w, p);
    if (!p.off) {
        if (p.marked && plot_gap_marks != 11) emit_mark(d, w, p, row, here);
        if (d.bars) emit_bar(d, w, p);
        if (!p.clamp_x && !p.clamp_y) emit_error_bars(d, w, p, cx, cy, row);
        w.drawn_any = true;
    }
    w.prev = p;
    w.have_prev = true;
    w.connect_ok = true;
}

// The walk over every row (polling for a user abort once per block).
void walk_curve(const CurveDrawing& d, CurveWalk& w) {
    const CurveRecord* c = d.c;
    const int vpr = c->values_per_row;
    int32_t row_no = 0;
    for (const DataBlock* b = c->blocks; b; b = b->next) {
        if (poll_user_abort()) break;
        for (int r = 0; r < b->rows; ++r, ++row_no) {
            if (row_no < d.skip_rows) continue;
            const float* row = b->data + size_t(r) * size_t(vpr);
            const bool miss = (c->col_x >= 0 && row[c->col_x] == DATA_MISSING) ||
                              (c->col_y >= 0 && row[c->col_y] == DATA_MISSING);
            if (miss) {
                if (d.break_missing || !w.drawn_any) w.connect_ok = false;
                continue;
            }
            walk_row(d, w, row);
        }
    }
}

}  // namespace

void plot_curve_2d(CurveRecord* c, int /*flag*/) {
    GraphRecord* g = graph_current;
    if (!g || !c || !obj_exists(c->id)) return;
    if (c->col_x >= c->values_per_row || c->col_y >= c->values_per_row) return;  // nothing to draw from
    ViewportRecord* vp = obj_lookup(c->id);
    map_set_reverse_flags(1);
    map_refresh_cache();
    CurveDrawing d;
    d.c = c;
    d.period = app_settings.x_period;
    if (d.period < 0) {
        c->extents[0] = 0;
        c->extents[2] = float(-d.period);
    }
    // Character marks; the mark counter starts at mark_every, so the first point is marked.
    cstyle_mark_char = c->mark_char;
    cstyle_mark_text = nullptr;
    cstyle_mark_offset[0] = cstyle_mark_offset[1] = 0;
    CurveWalk w;
    w.counter = c->mark_every;
    // The transforms take the log flags from the curve's axes records.
    d.rx = map_axes_record(c->axes[0]);
    d.ry = map_axes_record(c->axes[1]);
    map_log_flag = 1;
    const bool saved_clip = fwe_clip_to_viewport;
    const bool saved_join = dl_join_lines;
    plot_curve_drawn = c;
    ScopeExit restore{[&] {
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
    d.polar = g->kind == GRAPH_POLAR;
    // The curve object takes the plot area first, so that bar widths and clamping see it.
    if (!inset_clip_mode) {
        if (g->plot_vp > 0 && obj_exists(g->plot_vp)) fwe_set_device_rect(c->id, obj_lookup(g->plot_vp)->box);
        fwe_clip_to_current(0);
        map_refresh_cache();
    }
    if (c->bars) set_up_bars(g, d);
    set_up_style(d, w);
    if (takes_fast_path(d)) {
        plot_polyline_fast(c->col_x, c->col_y, d.colour, d.curve_dash, c->values_per_row, c);
        return;
    }
    set_up_walk(d, w, vp);
    d.map = map_run_begin();
    walk_curve(d, w);
    if (d.period != 0 && w.last_shifted_x > c->extents[2]) c->extents[2] = float(w.last_shifted_x);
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
