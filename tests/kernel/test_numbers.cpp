// Number helpers and the two float-overflow guards.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "plot/kernel/numbers.h"
#include "tests/support/reset_all.h"

namespace {

// Parsing and clamping share one global overflow flag, and once it is set it also changes later
// parses. The full reset before and after each test keeps a flag raised in one test from zeroing
// results in the next.
class Numbers : public ::testing::Test {
  protected:
    void SetUp() override { test_reset_all(); }
    void TearDown() override { test_reset_all(); }
};

TEST_F(Numbers, ParseFloatGuarded) {
    // A value too large gives 0 and raises the flag, while one too small, such as 1e-35, becomes 0
    // silently; 2.5e-34 is still kept.
    struct Case {
        const char* text;
        float want;
        bool flag;
    } cases[] = {
        {"1e36", 0.0f, true},
        {"1e-35", 0.0f, false},
        {"2.5e-34", 2.5e-34f, false},
        {"-3.4028e38", -3.4028e38f, false},
        {"+3.4028e38", 3.4028e38f, false},
        {"3.4e38", 3.4e38f, false},
        {"3.4028e38", 0.0f, true},  // no sign: caught by the exponent test
        {"1.5", 1.5f, false},
        {"-12.25E+02", -1225.0f, false},
        {"1234567890123456789012345678901234567890", 0.0f, true},  // overflow when narrowed
    };
    for (const auto& c : cases) {
        // Cleared for each case, since a flag left by an overflowing row would make the following
        // rows parse as 0.
        num_float_overflow = 0;
        EXPECT_EQ(num_parse_float_guarded(c.text), c.want) << c.text;
        EXPECT_EQ(num_float_overflow, c.flag ? 1 : 0) << c.text;
    }
}

TEST_F(Numbers, OverflowFlagIsSticky) {
    num_parse_float_guarded("1e99");
    ASSERT_EQ(num_float_overflow, 1);
    // Even a harmless 1.5 reads as 0 while the flag stands; only after num_reset does the same
    // text give 1.5.
    EXPECT_EQ(num_parse_float_guarded("1.5"), 0.0f);
    num_reset();
    EXPECT_EQ(num_parse_float_guarded("1.5"), 1.5f);
}

TEST_F(Numbers, ClampFloat) {
    // Unlike the parser, the clamp keeps the sign and returns the limit. The limit itself counts
    // as overflow: -1e35 comes back unchanged but flagged, while 9.9e34 passes.
    struct Case {
        double v;
        float want;
        bool flag;
    } cases[] = {{2e35, 1e35f, true}, {-1e35, -1e35f, true}, {1e-36, 0.0f, false},
                 {-1e-36, 0.0f, false}, {123.5, 123.5f, false}, {9.9e34, 9.9e34f, false}};
    for (const auto& c : cases) {
        num_float_overflow = 0;
        EXPECT_EQ(num_clamp_float(c.v), c.want) << c.v;
        EXPECT_EQ(num_float_overflow, c.flag ? 1 : 0) << c.v;
    }
}

TEST_F(Numbers, RoundAndAbs) {
    // Halves round away from zero.
    EXPECT_EQ(num_round(2.5), 3);
    EXPECT_EQ(num_round(-2.5), -3);
    EXPECT_EQ(num_round(0.0), 0);
    // This is the largest double below 0.5; adding 0.5 and truncating would wrongly give 1.
    EXPECT_EQ(num_round(0.49999999999999994), 0);
    EXPECT_EQ(num_round(1e30), INT32_MAX);
    EXPECT_EQ(num_round(NAN), INT32_MIN);
    EXPECT_EQ(num_iabs(-4), 4);
    EXPECT_EQ(num_fabs(-1.5), 1.5);
    EXPECT_EQ(num_abs_double(-2.0), 2.0);
}

TEST_F(Numbers, SwapsAndPairs) {
    int a = 1, b = 2;
    EXPECT_EQ(num_swap_int(&a, &b), &a);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    // The pair is already in order here (b is 1, a is 2), so nothing moves; the call with a first
    // must swap.
    num_order_pair(&b, &a);
    EXPECT_EQ(b, 1);
    num_order_pair(&a, &b);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    int pair[2] = {9, -3}, sorted[2];
    num_sorted_pair(pair, sorted);
    EXPECT_EQ(sorted[0], -3);
    EXPECT_EQ(sorted[1], 9);
    char x = 'x', y = 'y';
    num_swap_char(&x, &y);
    EXPECT_EQ(x, 'y');
    int p = 0, q = 0;
    void* pp = &p;
    void* qq = &q;
    num_swap_ptr(&pp, &qq);
    EXPECT_EQ(pp, &q);
}

TEST_F(Numbers, AngleAndText) {
    EXPECT_NEAR(num_angle_deg(0, 0, 10, 10), 45.0, 1e-4);
    EXPECT_NEAR(num_angle_deg(0, 0, -10, 0), 180.0, 1e-4);
    char buf[16];
    EXPECT_STREQ(num_format_int(-42, buf), "-42");
    EXPECT_STREQ(num_format_long(INT32_MIN, buf), "-2147483648");
}

}  // namespace
