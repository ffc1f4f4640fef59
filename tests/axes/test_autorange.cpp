// Autorange: widening of degenerate extents, fixed-range order, the curves that count.
#include "plot/graph/autorange.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Autorange, WidenExtent) {
    struct C {
        double lo, hi, wlo, whi;
    } cases[] = {{5, 5, 4.5, 5.5}, {0, 0, -0.1, 0.1}, {-2, -2, -2.2, -1.8}, {7, 3, 3, 7}, {1, 2, 1, 2}};
    for (const C& c : cases) {
        double lo = c.lo, hi = c.hi;
        axis_widen_extent(lo, hi);
        EXPECT_DOUBLE_EQ(lo, c.wlo) << c.lo << " .. " << c.hi;
        EXPECT_DOUBLE_EQ(hi, c.whi) << c.lo << " .. " << c.hi;
    }
}

TEST(Autorange, FixedEnds) {
    double lo = 10, hi = 0;
    axis_order_range(lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 10);
    lo = 3, hi = 3;
    axis_order_range(lo, hi);
    EXPECT_EQ(lo, 3);
    EXPECT_EQ(hi, 4);
}

TEST(Autorange, CurvesThatCount) {
    struct C {
        int role;
        std::vector<int> codes;
        std::vector<unsigned char> want;
    } cases[] = {
        {0, {0, 1, 0}, {1, 0, 1}},
        {0, {1, 1}, {1, 1}},          // nothing on the main axes: the alternate ones count
        {1, {0, 0, 7}, {1, 1, 0}},    // alternate record without curves: the main ones
        {7, {0, 7, 1}, {0, 1, 0}},    // private axes of curve 7
        {9, {1, 12}, {1, 1}},         // no curve on 9 nor on the main axes: every curve
        {0, {12, 13}, {1, 1}},
    };
    for (const C& c : cases) {
        std::vector<unsigned char> got(c.codes.size());
        axis_counting_curves(c.role, c.codes.data(), static_cast<int>(c.codes.size()), got.data());
        EXPECT_EQ(got, c.want) << "role " << c.role;
    }
}

}  // namespace
