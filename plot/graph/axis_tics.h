// Axis range and tic computation: turns an axis's data extent and fixed ends into its range
// and labelled tics (first value, step, count and power of ten on linear axes, a run of
// decades on log axes) and the number of minor intervals.
#pragma once

#include <cstdint>

// Candidate table of the tic choice, one entry each for 3, 4 and 5 divisions. The values are
// in tic units; they are 64-bit so that a narrow range far from zero cannot overflow them.
extern int64_t (&cand_count)[3];
extern int64_t (&cand_step)[3];
extern int64_t (&cand_span)[3];
extern int64_t (&cand_first)[3];
extern int64_t (&cand_last)[3];
// Power of ten of the tic units of the axis being computed.
extern int32_t& tic_decade;

// Step rounding unit and the label count above which a step is doubled.
constexpr int TIC_STEP_UNIT = 5;
constexpr int TIC_MAX_LABELS = 5;
// Preferred divisors of steps and first tics (zero-terminated).
constexpr int tic_preferred_divisors[] = {2, 5, 10, 20, 25, 50, 0};

// The tic-placement weights are those of the saved settings (preferences page "Tic
// placement", edit controls 910-913): tightness, first tic at the minimum, last tic at the
// maximum, step divisible by 3 (defaults 35, 60, 50, -20).

// Integer rounding: x truncated toward zero; when x is not whole, one less for negative x and
// `mode` more for positive x (mode 0 floor, mode 1 away from zero). Values beyond the 64-bit
// range (and NaN) are clamped to its ends (NaN gives 0).
int64_t tic_round_toward(double x, int mode);

// Chooses the power of ten e of the tic units and divides both ends by 10^e; returns e.
int tic_scale_decade(double& lo, double& hi);

// Fills cand_count, cand_step and cand_span from the span in tic units.
void tic_make_candidates(int64_t span);

// Fills cand_first and cand_last and adjusts the counts and steps for the ends a, b.
void tic_place_candidates(int64_t a, int64_t b);

// Scores the candidates for the ends a, b and returns the winner 0, 1 or 2.
int tic_pick_candidate(int64_t a, int64_t b);
// The score of candidate i as tic_pick_candidate computes it.
int tic_candidate_score(int i, int64_t a, int64_t b);

// Number of minor intervals per tic step.
int tic_minor_intervals(double step, int64_t count);

// Replaces x by 10^floor(log10 |x|) (single precision); returns floor(log10 |x|) + 1.
int tic_decade_floor(float& x);

// Decade ends of a log axis: lo and hi become whole decades; first decade exponent and the
// number of decades.
void tic_log_decades(float& lo, float& hi, int& first, int& decades);

// Scaling of one axis. lo and hi are the axis ends (in and out). Outputs: the tic spacing in
// data units, the minor intervals (linear axes only), the labelled-decade value (log axes),
// and the first tic, step and count in tic units with their power of ten (on log axes count
// is the number of decades and exponent the first decade's exponent + 1).
void tic_nice_scale(double& lo, double& hi, float& spacing, int& minor, int linear, int lo_auto, int hi_auto,
                    int& label_decades, int64_t& first, int64_t& step, int64_t& count, int& exponent);

// The radius of a polar graph starts at the centre: when its low end follows the data and hi
// is positive, hi becomes max(hi, -lo) and lo 0.
void axis_polar_from_centre(double& lo, double& hi, int lo_auto);

// The scaling of one axis as axis_compute_range_tics does it once the ends are known (the
// steps that need no graph record): time axes in seconds, and log axes without a whole
// labelled decade computed again with linear tics.
struct AxisScaleIn {
    double lo, hi;     // the ends: data extent where an end follows the data, else the range
    int lo_auto, hi_auto;  // the ends follow the data (both 0 under the single z-grid rule)
    int linear;        // 0 log axis
    int date_mode;     // 2 time axis (values in days, tics in seconds)
};
struct AxisScaleOut {
    double lo, hi;     // tic range
    float spacing;
    int minor;         // minor intervals (unchanged on log axes: in = the axis's current value)
    int label_decades; // labelled decades (0 for linear tics)
    int64_t first, step, count;
    int exponent;
    int log_as_linear; // a log axis that got linear tics
};
void axis_scale_ends(const AxisScaleIn& in, AxisScaleOut& out);

// Seconds per day and its reciprocal as the time-axis scaling uses them.
constexpr double AXIS_SECONDS_PER_DAY = 86400.0;
constexpr double AXIS_DAYS_PER_SECOND = 1.1574074074074073e-05;

// Computes the range and tics of axis d (0 x, 1 y, 2 z) of the current axes record.
void axis_compute_range_tics(int d);

// Clears the candidate table (tests).
void tic_reset();
