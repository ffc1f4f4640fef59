// Axis range and tic computation: the decade scaling, the three tic candidates and their
// scoring contest, minor intervals and the decades of log axes.
// Candidate arithmetic is integer; only the powers of ten and the slack ratio use floating
// point, in the precisions the scores depend on (double sums, a single-precision slack).
#include "plot/graph/axis_tics.h"

#include <cmath>

#include <climits>
#include <cstring>

#include "plot/graph/autorange.h"
#include "plot/graph/axis_links.h"
#include "plot/graph/graph.h"
#include "plot/graph/manual_tics.h"
#include "plot/render/curve_style.h"
#include "plot/render/extents.h"
#include "plot/render/point_cursor.h"
#include "plot/shell/settings.h"

namespace {
// The tic candidates of the last choice; tic_reset assigns a fresh value.
struct TicState {
    int64_t count[3]{};
    int64_t step[3]{};
    int64_t span[3]{};
    int64_t first[3]{};
    int64_t last[3]{};
    int32_t decade{};
} tic_state;
}  // namespace

int64_t (&cand_count)[3] = tic_state.count;
int64_t (&cand_step)[3] = tic_state.step;
int64_t (&cand_span)[3] = tic_state.span;
int64_t (&cand_first)[3] = tic_state.first;
int64_t (&cand_last)[3] = tic_state.last;
int32_t& tic_decade = tic_state.decade;

namespace {

// Ends in tic units stay below this magnitude: every candidate value (ends, steps, counts
// and their products) then fits the 32-bit tic fields of the graph record, and a label of
// the run stays within the 19 characters a label may have. (Candidates are computed in
// 64 bits, so nothing overflows before this bound applies.)
constexpr double kMaxTicUnits = 1e9;

// Smallest and largest decades of single-precision values (denormals included).
constexpr int kMinFloatDecade = -45;
constexpr int kMaxFloatDecade = 38;

double pow10i(int e) { return std::pow(10.0, static_cast<double>(e)); }

}  // namespace

int64_t tic_round_toward(double x, int mode) {
    if (std::isnan(x)) return 0;
    constexpr double kLimit = 9.2e18;
    if (x >= kLimit) return static_cast<int64_t>(kLimit);
    if (x <= -kLimit) return -static_cast<int64_t>(kLimit);
    int64_t t = static_cast<int64_t>(x);  // truncation toward zero
    if (static_cast<double>(t) != x) {
        if (x < 0) t -= 1;
        else t += mode;
    }
    return t;
}

int tic_scale_decade(double& lo, double& hi) {
    const double s = hi - lo;
    int e = 0;
    if (s < 1e-35) e = 1;
    else if (s > 200) e = static_cast<int>(tic_round_toward(std::log10(s) - 2.3, 1));
    else if (s < 12) e = static_cast<int>(tic_round_toward(std::log10(s) - 1.0792, 1));
    // A narrow range far from zero would give ends beyond what the integer candidates hold;
    // coarser tic units keep them in range.
    const double far = std::fmax(std::fabs(lo), std::fabs(hi));
    if (std::isfinite(far) && far / pow10i(e) > kMaxTicUnits)
        e = static_cast<int>(tic_round_toward(std::log10(far / kMaxTicUnits), 1));
    lo /= pow10i(e);
    hi /= pow10i(e);
    return e;
}

void tic_make_candidates(int64_t s) {
    // A span of less than one tic unit (a range below 1e-35 is scaled by 10) counts as one,
    // so the doubling below ends.
    if (s < 1) s = 1;
    int n = 0;
    while (s > 120) {
        s /= 2;
        ++n;
    }
    while (s < 20) {
        s *= 2;
        --n;
    }
    for (int i = 0; i < 3; ++i) {
        const int64_t k = 3 + i;
        int64_t step = s / k;
        if (step % TIC_STEP_UNIT != 0) step += TIC_STEP_UNIT - step % TIC_STEP_UNIT;
        int64_t span = step * k;
        if (n > 0) {
            span *= 2;
            step *= 2;
        } else if (n < 0) {
            span /= 2;
            step /= 2;
        }
        cand_count[i] = k;
        cand_step[i] = step;
        cand_span[i] = span;
    }
}

void tic_place_candidates(int64_t a, int64_t b) {
    for (int i = 0; i < 3; ++i) {
        int64_t step = cand_step[i];
        int64_t count = cand_count[i];
        if (step < 1) step = 1;  // a halved step of 0 would never reach b
        int64_t r = a % step;
        if (step > 10 && step < 25) {
            const int64_t r10 = a % 10;  // the first tic may sit on a multiple of 10
            if (r10 < r) r = r10;
        }
        int64_t first;
        if (a > 0) first = a - r;
        else if (r == 0) first = a;
        else first = a - (step + r);
        int64_t last = first + count * step;
        while (last < b) {
            ++count;
            last += step;
        }
        if (count > TIC_MAX_LABELS) {
            step *= 2;
            count /= 2;
            last = first + count * step;
            while (last < b) {
                ++count;
                last += step;
            }
        }
        cand_step[i] = step;
        cand_count[i] = count;
        cand_first[i] = first;
        cand_last[i] = last;
    }
}

int tic_candidate_score(int i, int64_t a, int64_t b) {
    const int64_t step = cand_step[i];
    const int64_t first = cand_first[i];
    const int64_t last = cand_last[i];
    int64_t score = 16 * i;
    if (first == a) score += app_settings.tic_first_weight;
    if (last == b) score += app_settings.tic_last_weight;
    if (step % 3 == 0) score += app_settings.tic_div3;
    for (const int* v = tic_preferred_divisors; *v; ++v) {
        if (step % *v == 0) score = static_cast<int64_t>(static_cast<double>(score) + 0.7 * *v);
        if (first % *v == 0) score = static_cast<int64_t>(static_cast<double>(score) + 1.7 * *v);
    }
    // Slack of the candidate beyond the data, as a fraction of the span (single precision).
    const int64_t width = (b > a) ? b - a : 1;
    float r = static_cast<float>((a - first) + (last - b)) / static_cast<float>(width);
    int64_t w = app_settings.tic_tightness;
    if (r == 0.0f) {
        w = -w;
        r = 0.9f;  // a perfect fit earns 0.9 of the weight
    } else {
        if (r > 0.25f) w *= 4;
        if (r > 0.5f) w *= 4;
    }
    // The slack is single precision, the product and the difference double.
    return static_cast<int>(static_cast<double>(score) - static_cast<double>(w) * static_cast<double>(r));
}

int tic_pick_candidate(int64_t a, int64_t b) {
    int score[3];
    for (int i = 0; i < 3; ++i) score[i] = tic_candidate_score(i, a, b);
    if (score[0] > score[1] && score[0] > score[2]) return 0;
    return score[1] > score[2] ? 1 : 2;
}

int tic_minor_intervals(double step_value, int64_t count) {
    const int64_t step = static_cast<int64_t>(step_value);
    if (step % 4 == 0) return count < 5 ? 4 : 2;
    if (step % 5 != 0) return 2;
    if (count < 9) return 5;
    return step % 3 == 0 ? 3 : 2;
}

int tic_decade_floor(float& x) {
    // The logarithm is taken in single precision: for the float nearest 1e-5 (9.9999997e-06)
    // a double logarithm would floor one decade too low.
    int64_t c = tic_round_toward(std::log10(std::fabs(x)), 0);
    if (c < kMinFloatDecade) c = kMinFloatDecade;  // zero and non-finite values stay bounded
    if (c > kMaxFloatDecade) c = kMaxFloatDecade;
    x = std::pow(10.0f, static_cast<float>(c));
    return static_cast<int>(c) + 1;
}

void tic_log_decades(float& lo, float& hi, int& first, int& decades) {
    const float hi_in = hi;
    first = tic_decade_floor(lo);
    int last = tic_decade_floor(hi);
    if (hi_in > hi) {
        hi *= 10.0f;
        last += 1;
    }
    decades = last - first;
}

namespace {

void nice_scale_linear(double& lo, double& hi, float& spacing, int& minor, int64_t& first, int64_t& step,
                       int64_t& count, int& exponent) {
    // Infinite ends, a span beyond the double range and a tic spacing beyond the float range
    // leave nothing to divide into tics.
    const auto no_tics = [&] {
        spacing = 0.0f;
        first = step = count = 0;
        exponent = 0;
    };
    if (!std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(hi - lo)) {
        no_tics();
        return;
    }
    const double lo_in = lo, hi_in = hi;
    const int e = tic_scale_decade(lo, hi);
    tic_decade = e;
    int64_t a = static_cast<int64_t>(lo);
    int64_t b = static_cast<int64_t>(hi);
    if (hi - static_cast<double>(b) > 1e-5) b += 1;
    if (lo - static_cast<double>(a) < -1e-5) a -= 1;
    if (b <= a) b = a + 1;  // a span below one tic unit still gets one interval
    tic_make_candidates(b - a);
    tic_place_candidates(a, b);
    const int i = tic_pick_candidate(a, b);
    step = cand_step[i];
    count = cand_count[i];
    first = cand_first[i];
    minor = tic_minor_intervals(static_cast<double>(step), count);
    lo = static_cast<double>(first) * pow10i(e);
    spacing = static_cast<float>(static_cast<double>(step) * pow10i(e));
    hi = lo + static_cast<double>(count) * spacing;
    exponent = e;
    if (!std::isfinite(spacing)) {
        no_tics();
        lo = lo_in;
        hi = hi_in;
    }
}

void nice_scale_log(double& lo, double& hi, float& spacing, int lo_auto, int hi_auto, int& label_decades,
                    int64_t& count, int& exponent) {
    const float lo_in = static_cast<float>(lo);
    const float hi_in = static_cast<float>(hi);
    if (!std::isfinite(lo_in) || !std::isfinite(hi_in)) {
        // No decade to show: no labelled decade, so the axis falls back to linear tics.
        label_decades = 0;
        count = 0;
        exponent = 0;
        spacing = 0.0f;
        return;
    }
    float lo1 = lo_in;
    float hi1 = hi_in;
    int first = 0;
    int decades = 0;
    tic_log_decades(lo1, hi1, first, decades);
    lo = lo1;
    hi = hi1;
    const float l = (lo_auto || !(lo_in > 0.0f)) ? lo1 : lo_in;
    const float h = hi_auto ? hi1 : hi_in;
    int n = decades;
    if (l > lo1) n -= 1;
    if (h < hi1) n -= 1;
    if (n < 1 && l * 10.0f <= h) n = 1;
    if (n == 1 && l * 100.0f <= h) n = 2;
    label_decades = n;
    count = decades;
    exponent = first;
    spacing = decades >= 1 ? 1.0f : 0.0f;
}

}  // namespace

void tic_nice_scale(double& lo, double& hi, float& spacing, int& minor, int linear, int lo_auto, int hi_auto,
                    int& label_decades, int64_t& first, int64_t& step, int64_t& count, int& exponent) {
    if (linear) nice_scale_linear(lo, hi, spacing, minor, first, step, count, exponent);
    else nice_scale_log(lo, hi, spacing, lo_auto, hi_auto, label_decades, count, exponent);
}

namespace {

void scale_once(double lo, double hi, int linear, const AxisScaleIn& in, AxisScaleOut& out) {
    const bool time_axis = in.date_mode == 2;
    if (time_axis) {
        lo *= AXIS_SECONDS_PER_DAY;
        hi *= AXIS_SECONDS_PER_DAY;
    }
    int decades = 0;
    tic_nice_scale(lo, hi, out.spacing, out.minor, linear, in.lo_auto, in.hi_auto, decades, out.first, out.step,
                   out.count, out.exponent);
    if (time_axis) {
        out.spacing = static_cast<float>(out.spacing * AXIS_DAYS_PER_SECOND);
        lo *= AXIS_DAYS_PER_SECOND;
        hi *= AXIS_DAYS_PER_SECOND;
    }
    out.lo = lo;
    out.hi = hi;
    out.label_decades = decades > 0 ? decades : 0;
    if (linear) out.label_decades = 0;
    out.log_as_linear = !linear && decades < 1;
}

}  // namespace

void axis_polar_from_centre(double& lo, double& hi, int lo_auto) {
    if (lo_auto && hi > 0) {
        hi = std::fmax(hi, -lo);
        lo = 0;
    }
}

void axis_scale_ends(const AxisScaleIn& in, AxisScaleOut& out) {
    const double lo = in.lo, hi = in.hi;
    scale_once(lo, hi, in.linear, in, out);
    if (out.log_as_linear) {  // the mapping stays logarithmic, the tics become linear
        scale_once(lo, hi, 1, in, out);
        out.log_as_linear = 1;
    }
}

namespace {

// The single z-grid rule: one curve, whose column definition is exactly "z".
bool single_z_grid(const GraphRecord* g) {
    const CurveRecord* c = g->curves;
    return c && !c->next && c->column_def && std::strcmp(c->column_def, "z") == 0;
}

// Smallest positive x (d = 0) or y (d = 1) of every point of every curve; 0 when none is.
double smallest_positive(GraphRecord* g, int d) {
    const int32_t saved = g->linear[d];
    const uint8_t saved_all = pts_deliver_all;
    g->linear[d] = 1;     // the walk delivers the plain values
    pts_deliver_all = 1;  // every point, inside the plot or not
    double best = 0;
    pts_open_chain(-1, 0);
    float x = 0, y = 0;
    while (pts_next_in_chain(&x, &y)) {
        const float v = d == 0 ? x : y;
        if (v > 0 && !extent_is_special(v) && (best == 0 || v < best)) best = v;
    }
    pts_deliver_all = saved_all;
    g->linear[d] = saved;
    return best;
}

int32_t clamp32(int64_t v) { return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v); }

}  // namespace

void axis_compute_range_tics(int d) {
    GraphRecord* g = graph_current;
    if (!g || axis_freeze.box3d || d < 0 || d > 2) return;
    const int lo_s = axis_low_slot(d), hi_s = axis_high_slot(d);
    const bool zgrid = d < 2 && single_z_grid(g);
    axis_data_extent(d, 0, g->auto_end[lo_s], g->auto_end[hi_s], 1);
    const bool lo_follows = g->auto_end[lo_s] && !zgrid;
    const bool hi_follows = g->auto_end[hi_s] && !zgrid;
    double lo = lo_follows ? g->extent[lo_s] : g->range[lo_s];
    double hi = hi_follows ? g->extent[hi_s] : g->range[hi_s];
    if (!(lo < hi)) {
        // A fixed end beyond all the data meets the data's end once the range is in order;
        // typed ends on a graph without curves may be equal or reversed. The axis then takes
        // its range, in order and with a width.
        axis_order_range(g->range[lo_s], g->range[hi_s]);
        lo = g->range[lo_s];
        hi = g->range[hi_s];
    }
    if (g->kind == GRAPH_POLAR) axis_polar_from_centre(lo, hi, lo_follows);
    int lo_auto_passed = g->auto_end[lo_s];
    int label_decades = 0;
    bool log_as_linear = false;
    if (g->auto_tics[d] || !g->linear[d]) {
        // After the polar step, so that a radius from the centre starts at the smallest
        // positive value instead of the smallest float.
        if (!g->linear[d] && g->curves && lo <= 0 && d < 2) {
            const double p = smallest_positive(g, d);
            if (p > 0) lo = p;
        }
        lo_auto_passed = zgrid ? 0 : g->auto_end[lo_s];
        const AxisScaleIn in{lo, hi, lo_auto_passed, zgrid ? 0 : g->auto_end[hi_s], g->linear[d], g->date_mode[d]};
        AxisScaleOut out{};
        out.minor = g->minor_div[d];
        axis_scale_ends(in, out);
        log_as_linear = !g->linear[d] && out.log_as_linear;
        lo = out.lo;
        hi = out.hi;
        g->tic_spacing[d] = out.spacing;
        g->minor_div[d] = out.minor;
        label_decades = out.label_decades;
        g->tic_first_units[d] = clamp32(out.first);
        g->tic_step_units[d] = clamp32(out.step);
        g->tic_count[d] = clamp32(out.count);
        g->tic_exponent[d] = out.exponent;
    } else {  // the user's first label and spacing
        tic_user_labels(d);
        lo = g->tic_range[lo_s];
        hi = g->tic_range[hi_s];
    }
    int source_d = 0;
    const GraphRecord* source = d < 2 ? axis_mirror_source(g, d, &source_d) : nullptr;
    if (source && !lo_auto_passed) {
        lo = source->tic_range[axis_low_slot(source_d)];
        g->tic_first_units[d] = source->tic_first_units[source_d];
        g->tic_step_units[d] = source->tic_step_units[source_d];
        g->tic_count[d] = source->tic_count[source_d];
        g->tic_exponent[d] = source->tic_exponent[source_d];
    }
    g->tic_range[lo_s] = lo;
    g->tic_range[hi_s] = hi;
    g->log_label_decades[d] = label_decades > 0 ? label_decades : 0;
    if (lo_follows) g->range[lo_s] = lo;
    if (hi_follows) g->range[hi_s] = hi;
    g->range_f[lo_s] = static_cast<float>(g->range[lo_s]);
    g->range_f[hi_s] = static_cast<float>(g->range[hi_s]);
    if (log_as_linear) {  // linear tics on a logarithmic mapping
        g->linear[d] = 1;
        axis_compute_range_tics(d);
        g->linear[d] = 0;
        g->log_label_decades[d] = 0;
    }
}

void tic_reset() {
    tic_state = TicState{};
}
