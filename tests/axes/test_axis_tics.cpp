// Tic choice: decade scaling, candidates and scores, minor intervals, log decades.
#include "plot/graph/axis_tics.h"
#include "plot/shell/settings.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include "tests/support/reset_all.h"

namespace {

class Tics : public ::testing::Test {
protected:
    void SetUp() override {
        test_reset_all();
    }
    void TearDown() override { test_reset_all(); }
};

struct LinearCase {
    double lo, hi;
    int e;
    int score[3];
    int64_t first, step, count;
    int minor;
    double out_lo, out_hi;
    float spacing;
};

// Default weights; scores are those of the candidates after placement.
const LinearCase kLinear[] = {
    {0, 1, -2, {250, 366, 387}, 0, 20, 5, 2, 0, 1, 0.2f},
    {0, 10, -1, {250, 366, 387}, 0, 20, 5, 2, 0, 10, 2.0f},
    {0, 100, 0, {250, 366, 387}, 0, 20, 5, 2, 0, 100, 20.0f},
    {-3, 7, -1, {59, 182, 111}, -50, 25, 5, 5, -5, 7.5, 2.5f},
    {0.13, 0.87, -2, {159, 66, 43}, 0, 25, 4, 5, 0, 1, 0.25f},
    {0, 3600, 2, {223, 272, 237}, 0, 10, 4, 5, 0, 4000, 1000.0f},
    {0, 200000, 4, {190, 349, 275}, 0, 5, 4, 5, 0, 200000, 50000.0f},
    {4.5, 5.5, -2, {8, 332, 353}, 450, 20, 5, 2, 4.5, 5.5, 0.2f},
    {0, 7, -1, {266, 284, 261}, 0, 20, 4, 4, 0, 8, 2.0f},
    {100, 1000, 1, {137, 271, 141}, 0, 25, 4, 5, 0, 1000, 250.0f},
};

TEST_F(Tics, LinearTable) {
    for (const LinearCase& c : kLinear) {
        SCOPED_TRACE(testing::Message() << c.lo << " .. " << c.hi);
        // The contest itself, with its scores.
        double lo = c.lo, hi = c.hi;
        EXPECT_EQ(tic_scale_decade(lo, hi), c.e);
        int64_t a = static_cast<int64_t>(lo), b = static_cast<int64_t>(hi);
        if (hi - static_cast<double>(b) > 1e-5) b += 1;
        if (lo - static_cast<double>(a) < -1e-5) a -= 1;
        tic_make_candidates(b - a);
        tic_place_candidates(a, b);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(tic_candidate_score(i, a, b), c.score[i]) << "candidate " << i;
        // The whole scaling.
        lo = c.lo;
        hi = c.hi;
        float spacing = 0;
        int minor = 0, decades = 0, exponent = 99;
        int64_t first = 0, step = 0, count = 0;
        tic_nice_scale(lo, hi, spacing, minor, 1, 1, 1, decades, first, step, count, exponent);
        EXPECT_EQ(exponent, c.e);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(step, c.step);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(minor, c.minor);
        EXPECT_FLOAT_EQ(spacing, c.spacing);
        EXPECT_NEAR(lo, c.out_lo, 1e-9 * std::fabs(c.out_hi));
        EXPECT_NEAR(hi, c.out_hi, 1e-6 * std::fabs(c.out_hi));
    }
}

TEST_F(Tics, CandidatesOfTheWorkedExamples) {
    // -3..7 in tic units -30..70: the 4-division candidate grows to 5 x 25 from -50 and the
    // 5-division one is doubled to 3 x 40 from -40.
    tic_make_candidates(100);
    EXPECT_EQ(cand_step[0], 35);
    EXPECT_EQ(cand_step[1], 25);
    EXPECT_EQ(cand_step[2], 20);
    EXPECT_EQ(cand_span[0], 105);
    tic_place_candidates(-30, 70);
    const int64_t want[3][3] = {{3, 35, -35}, {5, 25, -50}, {3, 40, -40}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cand_count[i], want[i][0]) << i;
        EXPECT_EQ(cand_step[i], want[i][1]) << i;
        EXPECT_EQ(cand_first[i], want[i][2]) << i;
    }
    EXPECT_EQ(tic_pick_candidate(-30, 70), 1);
    // 13..87: the steps 20 and 30 (from 15 doubled) start at a multiple of 10.
    tic_make_candidates(74);
    tic_place_candidates(13, 87);
    EXPECT_EQ(cand_first[1], 10);
    EXPECT_EQ(cand_first[2], 10);
    EXPECT_EQ(cand_first[0], 0);
    EXPECT_EQ(tic_pick_candidate(13, 87), 0);
    // Spans above 120 are halved and the steps doubled back.
    tic_make_candidates(190);
    EXPECT_EQ(cand_step[0], 70);  // 95 / 3 = 31 -> 35, doubled
    EXPECT_EQ(cand_span[2], 200);
}

TEST_F(Tics, NegativeLowEndKeepsTheMultipleOfTenRule) {
    double lo = -1.69, hi = -0.91;
    float spacing = 0;
    int minor = 0, decades = 0, exponent = 0;
    int64_t first = 0, step = 0, count = 0;
    tic_nice_scale(lo, hi, spacing, minor, 1, 1, 1, decades, first, step, count, exponent);
    EXPECT_NEAR(lo, -1.75, 1e-12);
    EXPECT_NEAR(hi, -0.85, 1e-6);
    EXPECT_FLOAT_EQ(spacing, 0.3f);
}

TEST_F(Tics, WeightsChangeTheWinner) {
    app_settings.tic_first_weight = 0;
    app_settings.tic_last_weight = 0;
    app_settings.tic_tightness = 1000;
    tic_make_candidates(100);
    tic_place_candidates(0, 100);
    // 3 x 35 overshoots by 5: heavily penalised now.
    EXPECT_LT(tic_candidate_score(0, 0, 100), tic_candidate_score(1, 0, 100));
}

TEST_F(Tics, RoundToward) {
    struct C {
        double x;
        int mode;
        int64_t want;
    } cases[] = {{2.5, 0, 2}, {2.5, 1, 3}, {-2.5, 0, -3}, {-2.5, 1, -3}, {3.0, 1, 3},
                 {-0.0792, 1, -1}, {0.0, 1, 0}, {-3.0, 0, -3}, {1e300, 0, 9200000000000000000LL}};
    for (const C& c : cases) EXPECT_EQ(tic_round_toward(c.x, c.mode), c.want) << c.x << " mode " << c.mode;
    EXPECT_EQ(tic_round_toward(NAN, 1), 0);
    EXPECT_LT(tic_round_toward(-INFINITY, 0), -9000000000000000000LL);
}

TEST_F(Tics, MinorIntervals) {
    struct C {
        double step;
        int64_t count;
        int want;
    } cases[] = {{20, 5, 2}, {20, 4, 4}, {25, 5, 5}, {15, 9, 3}, {35, 9, 2}, {7, 4, 2}, {10, 9, 2}, {20.9, 4, 4}};
    for (const C& c : cases) EXPECT_EQ(tic_minor_intervals(c.step, c.count), c.want) << c.step << ", " << c.count;
}

TEST_F(Tics, DecadeFloorIsSinglePrecision) {
    float x = 1e-5f;  // 9.9999997e-06: a double logarithm floors it to -6
    EXPECT_EQ(tic_decade_floor(x), -4);
    EXPECT_FLOAT_EQ(x, 1e-5f);
    x = 50.0f;
    EXPECT_EQ(tic_decade_floor(x), 2);
    EXPECT_FLOAT_EQ(x, 10.0f);
    x = -0.03f;
    EXPECT_EQ(tic_decade_floor(x), -1);
    EXPECT_FLOAT_EQ(x, 0.01f);
    x = 0.0f;  // bounded: the smallest decade of single precision
    EXPECT_EQ(tic_decade_floor(x), -44);
    EXPECT_GT(x, 0.0f);
}

struct LogCase {
    double lo, hi;
    int lo_auto, hi_auto;
    double out_lo, out_hi;
    int64_t decades;
    int labelled;
    int exponent;
};

TEST_F(Tics, LogTable) {
    const LogCase cases[] = {
        {2, 50, 1, 1, 1, 100, 2, 2, 1},
        {2, 50, 0, 0, 1, 100, 2, 1, 1},
        {2, 9, 0, 0, 1, 10, 1, -1, 1},  // below 1: the axis gets linear tics
        {2, 9, 1, 1, 1, 10, 1, 1, 1},
        {1, 1000, 1, 1, 1, 1000, 3, 3, 1},
        {3, 3000, 0, 0, 1, 10000, 4, 2, 1},
        {0.03, 0.5, 1, 1, 0.01, 1, 2, 2, -1},
        // Typed ends are compared in single precision with the decades: 1e-4 .. 1e-2 is
        // exactly two decades.
        {1e-4, 1e-2, 0, 0, 1e-4, 1e-2, 2, 2, -3},
    };
    for (const LogCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << " .. " << c.hi << " auto " << c.lo_auto << c.hi_auto);
        double lo = c.lo, hi = c.hi;
        float spacing = -1;
        int minor = 7, labelled = 99, exponent = 99;
        int64_t first = 0, step = 0, count = 0;
        tic_nice_scale(lo, hi, spacing, minor, 0, c.lo_auto, c.hi_auto, labelled, first, step, count, exponent);
        EXPECT_NEAR(lo, c.out_lo, 1e-6 * c.out_lo);
        EXPECT_NEAR(hi, c.out_hi, 1e-6 * c.out_hi);
        EXPECT_EQ(count, c.decades);
        EXPECT_EQ(labelled, c.labelled);
        EXPECT_EQ(exponent, c.exponent);
        EXPECT_FLOAT_EQ(spacing, 1.0f);
        EXPECT_EQ(minor, 7);  // minor intervals are left alone on log axes
    }
}

// Ranges that the search must survive: a span below 1e-35, a narrow range far from zero,
// and log ends without a positive value.
TEST_F(Tics, DegenerateRangesTerminateAndCover) {
    const double ranges[][2] = {{0, 1e-36}, {0, 0}, {1000000, 1000000.01}, {1e20, 1e20 + 1e5},
                                {-3e37, 3e37}, {-1e30, -1e30 + 1e16}, {123456789.0, 123456789.5}};
    for (const auto& r : ranges) {
        SCOPED_TRACE(testing::Message() << r[0] << " .. " << r[1]);
        double lo = r[0], hi = r[1];
        float spacing = 0;
        int minor = 0, labelled = 0, exponent = 0;
        int64_t first = 0, step = 0, count = 0;
        tic_nice_scale(lo, hi, spacing, minor, 1, 1, 1, labelled, first, step, count, exponent);
        EXPECT_TRUE(std::isfinite(lo) && std::isfinite(hi));
        EXPECT_GE(count, 1);
        EXPECT_GE(step, 1);
        EXPECT_LE(lo, r[0]);
        EXPECT_GE(hi, r[1] - 1e-9 * std::fabs(r[1]));
    }
    // Ends without a finite span, or whose tic spacing would not fit a float, get no tic run,
    // as infinite ends do.
    const double unbounded[][2] = {{-INFINITY, INFINITY}, {-1.7e308, 1.7e308}, {0, 1e40}, {-1e300, 1e300}};
    for (const auto& r : unbounded) {
        SCOPED_TRACE(testing::Message() << r[0] << " .. " << r[1]);
        double lo = r[0], hi = r[1];
        float spacing = -1;
        int minor = 0, labelled = 0, exponent = 7;
        int64_t first = 9, step = 9, count = 9;
        tic_nice_scale(lo, hi, spacing, minor, 1, 0, 0, labelled, first, step, count, exponent);
        EXPECT_EQ(spacing, 0.0f);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(step, 0);
        EXPECT_EQ(first, 0);
        EXPECT_EQ(exponent, 0);
        EXPECT_EQ(lo, r[0]);
        EXPECT_EQ(hi, r[1]);
    }
    const double logs[][2] = {{0, 0}, {0, 10}, {-100, -1}, {-5, 100}};
    for (const auto& r : logs) {
        double lo = r[0], hi = r[1];
        float spacing = 0;
        int minor = 0, labelled = 0, exponent = 0;
        int64_t first = 0, step = 0, count = 0;
        tic_nice_scale(lo, hi, spacing, minor, 0, 1, 1, labelled, first, step, count, exponent);
        EXPECT_TRUE(std::isfinite(lo) && std::isfinite(hi)) << r[0] << " .. " << r[1];
        EXPECT_GT(lo, 0.0) << r[0] << " .. " << r[1];
    }
}

}  // namespace

namespace {

// Far from zero the tic units get coarser so that the values fit 32-bit record fields.
TEST(TicsFarFromZero, ValuesFitThirtyTwoBits) {
    tic_reset();
    double lo = 1000000, hi = 1000000.01;
    float spacing = 0;
    int minor = 0, labelled = 0, exponent = 0;
    int64_t first = 0, step = 0, count = 0;
    tic_nice_scale(lo, hi, spacing, minor, 1, 1, 1, labelled, first, step, count, exponent);
    EXPECT_EQ(exponent, -3);
    EXPECT_LE(first + count * step, INT32_MAX);
    EXPECT_LE(lo, 1000000.0);
    EXPECT_GE(hi, 1000000.01 - 1e-9);
    // Close to zero the same span keeps the finer units.
    lo = 1, hi = 1.01;
    tic_nice_scale(lo, hi, spacing, minor, 1, 1, 1, labelled, first, step, count, exponent);
    EXPECT_EQ(exponent, -4);
}

}  // namespace

namespace {

TEST(AxisScaleEnds, PolarTimeAndLogFallback) {
    tic_reset();
    AxisScaleOut out{};
    // A polar radius over data -3 .. 2 runs 0 .. 3.
    double lo = -3, hi = 2;
    axis_polar_from_centre(lo, hi, 1);
    axis_scale_ends({lo, hi, 1, 1, 1, 0}, out);
    EXPECT_DOUBLE_EQ(out.lo, 0);
    EXPECT_NEAR(out.hi, 3, 1e-6);
    EXPECT_EQ(out.count, 3);
    EXPECT_EQ(out.minor, 5);
    // A fixed low end keeps the radius range as it is.
    lo = -3, hi = 2;
    axis_polar_from_centre(lo, hi, 0);
    EXPECT_EQ(lo, -3);
    EXPECT_EQ(hi, 2);
    // One hour on a time axis is computed in seconds: tics by 1000 s up to 4000 s.
    axis_scale_ends({0, 0.041667, 1, 1, 1, 2}, out);
    EXPECT_EQ(out.exponent, 2);
    EXPECT_EQ(out.first, 0);
    EXPECT_EQ(out.step, 10);
    EXPECT_EQ(out.count, 4);
    EXPECT_FLOAT_EQ(out.spacing, static_cast<float>(1000.0f * AXIS_DAYS_PER_SECOND));
    EXPECT_NEAR(out.hi, 4000 * AXIS_DAYS_PER_SECOND, 1e-9);
    // A log axis fixed at 2 .. 9 has no whole decade: linear tics, no labelled decade.
    out.minor = 9;
    axis_scale_ends({2, 9, 0, 0, 0, 0}, out);
    EXPECT_EQ(out.log_as_linear, 1);
    EXPECT_EQ(out.label_decades, 0);
    EXPECT_DOUBLE_EQ(out.lo, 2);
    EXPECT_NEAR(out.hi, 10, 1e-6);  // linear tics 2 .. 10 by 2
    EXPECT_FLOAT_EQ(out.spacing, 2.0f);
    EXPECT_EQ(out.minor, 4);
    // With the ends following the data the same axis gets 1 .. 10 and one labelled decade.
    axis_scale_ends({2, 9, 1, 1, 0, 0}, out);
    EXPECT_EQ(out.log_as_linear, 0);
    EXPECT_EQ(out.label_decades, 1);
    EXPECT_DOUBLE_EQ(out.lo, 1);
    EXPECT_NEAR(out.hi, 10, 1e-6);
}

}  // namespace
