// Autorange and range-and-tic computation on graph records with curves.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "plot/graph/autorange.h"
#include "plot/kernel/device.h"
#include "plot/kernel/display_list.h"
#include "plot/kernel/viewport.h"
#include "plot/graph/axis_tics.h"
#include "plot/shell/settings.h"
#include "tests/support/model_env.h"

namespace {

// In range, extent, auto_end and tic_range, entries 0 and 2 are the low and high end of x, 1 and 3
// those of y. The suffix _f marks single precision copies, which must stay in step with the
// doubles.
class AxisModel : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        make_page_viewports();
    }
    // Looks up graph_current at each call, so a test that makes another record current gets that
    // one from then on.
    GraphRecord* g() { return graph_current; }
};

// A lone point gives both axes an extent without width. It is widened by a tenth of the value on
// either side, 5 to 4.5 .. 5.5, and 0, which has no tenth, by a plain 0.1.
TEST_F(AxisModel, DegenerateExtentsAreWidened) {
    make_curve({{5, 0}}, "xy");
    axis_data_extent(0, 0, 1, 1, 1);
    axis_data_extent(1, 0, 1, 1, 1);
    EXPECT_DOUBLE_EQ(g()->extent[0], 4.5);
    EXPECT_DOUBLE_EQ(g()->extent[2], 5.5);
    EXPECT_DOUBLE_EQ(g()->extent[1], -0.1);
    EXPECT_DOUBLE_EQ(g()->extent[3], 0.1);
    EXPECT_DOUBLE_EQ(g()->range[0], 4.5);
    EXPECT_FLOAT_EQ(g()->range_f[2], 5.5f);
    EXPECT_FLOAT_EQ(g()->extent_f[3], 0.1f);
}

// The third and fourth arguments say whether the low and high end follow the data. With both 0 the
// typed 10 .. 0 is kept but swapped, and equal ends 3 and 3 become 3 .. 4 so that the axis has a
// width.
TEST_F(AxisModel, FixedEndsAreOrdered) {
    make_curve({{1, 1}, {2, 2}}, "xy");
    g()->range[0] = 10;
    g()->range[2] = 0;
    axis_data_extent(0, 0, 0, 0, 1);
    EXPECT_EQ(g()->range[0], 0);
    EXPECT_EQ(g()->range[2], 10);
    EXPECT_EQ(g()->auto_end[0], 0);
    EXPECT_EQ(g()->auto_end[2], 0);
    g()->range[1] = g()->range[3] = 3;
    axis_data_extent(1, 0, 0, 0, 1);
    EXPECT_EQ(g()->range[1], 3);
    EXPECT_EQ(g()->range[3], 4);
    // Without range update only the extent changes.
    g()->range[0] = 7;
    g()->range[2] = 8;
    // Both ends are passed as automatic, yet the last argument 0 keeps 7 .. 8 in range; the data's
    // low end 1 goes to extent alone.
    axis_data_extent(0, 0, 1, 1, 0);
    EXPECT_EQ(g()->range[0], 7);
    EXPECT_DOUBLE_EQ(g()->extent[0], 1);
}

// Values that have no logarithm are passed over when the low end is sought: of -1, 0, 0.5 and 4
// the extent starts at 0.5. The high end is the ordinary maximum.
TEST_F(AxisModel, LogAxisTakesTheSmallestPositiveValue) {
    make_curve({{-1, 1}, {0, 2}, {0.5f, 3}, {4, 4}}, "xy");
    g()->linear[0] = 0;
    axis_data_extent(0, 0, 1, 1, 1);
    EXPECT_DOUBLE_EQ(g()->extent[0], 0.5);
    EXPECT_DOUBLE_EQ(g()->extent[2], 4);
}

// On a polar graph x is the radius and y the angle, so the 30 and 60 must not reach the y range; y
// repeats the radius range instead. The x scan comes first because the y ends are compared with
// its result.
TEST_F(AxisModel, PolarYTakesTheRadiusRange) {
    make_curve({{1, 30}, {3, 60}}, "xy");
    g()->kind = GRAPH_POLAR;
    axis_data_extent(0, 0, 1, 1, 1);
    axis_data_extent(1, 0, 1, 1, 1);
    EXPECT_EQ(g()->range[1], g()->range[0]);
    EXPECT_EQ(g()->range[3], g()->range[2]);
    EXPECT_EQ(g()->extent[3], 3);
}

// The y window 0 .. 5 lets (1,1) and (2,3) through and drops (10,10), so x ends at 2 instead of
// 10. The flag is indexed by the axis being scanned, not by the one that restricts it.
TEST_F(AxisModel, RestrictedScanCountsOnlyPointsInsideTheOtherRange) {
    CurveRecord* c = make_curve({{1, 1}, {10, 10}, {2, 3}}, "xy");
    const float before = c->extents[2];
    g()->range_f[1] = 0;
    g()->range_f[3] = 5;
    axis_restricted[0] = 1;
    axis_data_extent(0, 0, 1, 1, 1);
    EXPECT_DOUBLE_EQ(g()->extent[0], 1);
    EXPECT_DOUBLE_EQ(g()->extent[2], 2);
    EXPECT_EQ(c->extents[2], before);  // the curve keeps its own extents
}

// Error bar extents use the same slot order as the ranges. With bars on x alone, -5 .. 7 replaces
// the data's 1 .. 2, while the -50 in the y slot must be ignored and y still starts at 1.
TEST_F(AxisModel, ErrorBarsUseTheirExtentsForTheirAxisOnly) {
    CurveRecord* c = make_curve({{1, 1}, {2, 2}}, "xy");
    c->x_error_bars = 1;
    c->err_extents[0] = -5;
    c->err_extents[2] = 7;
    c->err_extents[1] = -50;
    axis_data_extent(0, 0, 1, 1, 1);
    axis_data_extent(1, 0, 1, 1, 1);
    EXPECT_DOUBLE_EQ(g()->extent[0], -5);
    EXPECT_DOUBLE_EQ(g()->extent[2], 7);
    EXPECT_DOUBLE_EQ(g()->extent[1], 1);
}

// The curve is moved to the alternate x axis, which leaves the main one empty. The scan then falls
// back to the curves it would otherwise skip, so the high end is still the data's 2.
TEST_F(AxisModel, CurvesOnTheAlternateAxesCountWhenNoneIsOnTheMain) {
    CurveRecord* c = make_curve({{1, 1}, {2, 2}}, "xy");
    c->axes[0] = 1;
    axis_data_extent(0, 0, 1, 1, 1);
    EXPECT_DOUBLE_EQ(g()->extent[2], 2);
}

// The tic step is tic_step_units times ten to tic_exponent: 20 x 10^-2 = 0.2, and five such steps
// cover 0 .. 1. The y data 0.13 .. 0.87 gets 25 units, four steps of 0.25. A minor_div of 2 splits
// a step in two, which makes one minor tic.
TEST_F(AxisModel, RangeAndTicsFromTheData) {
    make_curve({{0, 0.13f}, {1, 0.87f}}, "xy");
    axis_compute_range_tics(0);
    EXPECT_EQ(g()->tic_exponent[0], -2);
    EXPECT_EQ(g()->tic_first_units[0], 0);
    EXPECT_EQ(g()->tic_step_units[0], 20);
    EXPECT_EQ(g()->tic_count[0], 5);
    EXPECT_EQ(g()->minor_div[0], 2);
    EXPECT_FLOAT_EQ(g()->tic_spacing[0], 0.2f);
    EXPECT_DOUBLE_EQ(g()->range[0], 0);
    // Compared with a tolerance because a step of 0.2 has no exact binary form, so five of them
    // need not add up to exactly 1.
    EXPECT_NEAR(g()->range[2], 1, 1e-6);
    EXPECT_DOUBLE_EQ(g()->tic_range[0], 0);
    EXPECT_FLOAT_EQ(g()->range_f[2], static_cast<float>(g()->range[2]));
    axis_compute_range_tics(1);
    EXPECT_EQ(g()->tic_step_units[1], 25);
    EXPECT_EQ(g()->tic_count[1], 4);
}

// Fixed ends stay at -3 and 7, but the tic run is rounded outward to -5 .. 7.5. Code that walks
// the tics therefore meets values outside the range and has to skip them.
TEST_F(AxisModel, FixedEndsKeepTheirRange) {
    make_curve({{0, 0}, {1, 1}}, "xy");
    g()->auto_end[0] = g()->auto_end[2] = 0;
    g()->range[0] = -3;
    g()->range[2] = 7;
    axis_compute_range_tics(0);
    EXPECT_EQ(g()->range[0], -3);
    EXPECT_EQ(g()->range[2], 7);
    EXPECT_DOUBLE_EQ(g()->tic_range[0], -5);
    EXPECT_DOUBLE_EQ(g()->tic_range[2], 7.5);
}

// Automatic log ends open out to whole decades: 2 .. 50 becomes 1 .. 100. The tic count is then a
// number of decades, here 2, and the exponent 1 stands for a step of one factor of ten.
TEST_F(AxisModel, LogAxes) {
    make_curve({{2, 1}, {50, 2}}, "xy");
    g()->linear[0] = 0;
    axis_compute_range_tics(0);
    EXPECT_DOUBLE_EQ(g()->range[0], 1);
    EXPECT_NEAR(g()->range[2], 100, 1e-4);
    EXPECT_EQ(g()->log_label_decades[0], 2);
    EXPECT_EQ(g()->tic_count[0], 2);
    EXPECT_EQ(g()->tic_exponent[0], 1);
    // Fixed at 2 .. 9 there is no whole decade: linear tics, the mapping stays log.
    g()->auto_end[0] = g()->auto_end[2] = 0;
    g()->range[0] = 2;
    g()->range[2] = 9;
    axis_compute_range_tics(0);
    EXPECT_EQ(g()->linear[0], 0);
    // Zero decades together with a linear flag of 0 is the mark of this mixed case: positions are
    // logarithmic, but the tics advance by a constant 2.
    EXPECT_EQ(g()->log_label_decades[0], 0);
    EXPECT_FLOAT_EQ(g()->tic_spacing[0], 2.0f);
    EXPECT_EQ(g()->range[2], 9);
}

// The typed low end 0 cannot be placed on a log scale, so the tics need another start: 20 rounds
// down to 10, and the automatic high end 300 rounds up to 1000.
TEST_F(AxisModel, LogAxisOverNonPositiveDataWalksForThePositiveMinimum) {
    make_curve({{-4, 1}, {0, 2}, {20, 3}, {300, 4}}, "xy");
    g()->linear[0] = 0;
    g()->auto_end[0] = 0;  // a typed low end of 0
    g()->range[0] = 0;
    axis_compute_range_tics(0);
    EXPECT_DOUBLE_EQ(g()->tic_range[0], 10);  // decades from the smallest positive x, 20
    EXPECT_NEAR(g()->range[2], 1000, 1e-3);
    EXPECT_EQ(g()->range[0], 0);  // the fixed end itself stays
}

// With all x below zero the search for a positive minimum finds nothing. The test guards against
// an endless search and against infinities or NaN left in the range.
TEST_F(AxisModel, LogAxisWithoutPositiveDataEnds) {
    make_curve({{-4, 1}, {-2, 2}}, "xy");
    g()->linear[0] = 0;
    axis_compute_range_tics(0);  // must return; the ranges stay finite
    EXPECT_TRUE(std::isfinite(g()->range[0]) && std::isfinite(g()->range[2]));
}

// A negative radius counts by its size: -3 lies 3 from the centre, farther than 2, so the range is
// 0 .. 3 and not -3 .. 2.
TEST_F(AxisModel, PolarRadiusStartsAtTheCentre) {
    make_curve({{-3, 0}, {2, 90}}, "xy");
    g()->kind = GRAPH_POLAR;
    axis_compute_range_tics(0);
    EXPECT_DOUBLE_EQ(g()->range[0], 0);
    EXPECT_NEAR(g()->range[2], 3, 1e-6);
}

// On a polar graph the radius starts at the centre before a log axis takes its smallest
// positive value: data 2 .. 50 give 1 .. 100 with two decades.
TEST_F(AxisModel, PolarLogRadiusStartsAtTheSmallestPositiveValue) {
    make_curve({{2, 0}, {50, 90}}, "xy");
    g()->kind = GRAPH_POLAR;
    g()->linear[0] = 0;
    // Were the centre applied after the log step, the low end would be 0, which has no decade to
    // start from.
    axis_compute_range_tics(0);
    EXPECT_DOUBLE_EQ(g()->range[0], 1);
    EXPECT_NEAR(g()->range[2], 100, 1e-4);
    EXPECT_EQ(g()->tic_count[0], 2);
    EXPECT_EQ(g()->log_label_decades[0], 2);
}

// Ends that meet or cross once they are chosen (a fixed end beyond all the data, typed ends
// in the wrong order or equal on a graph without curves) give an axis in order, with a width,
// whose tics cover its range and no more than a few times it.
TEST_F(AxisModel, EndsThatMeetOrCrossGetAnOrderAndAWidth) {
    struct Case {
        const char* name;
        bool curve;           // data 10 .. 20
        uint8_t lo_auto, hi_auto;
        double lo, hi;        // typed ends
        double want_lo, want_hi;  // the range afterwards
    };
    // In the first two cases one end is typed and the other comes from the data: a maximum of 5
    // meets the data minimum 10 and gives 5 .. 10, and a minimum of 30 meets the data maximum 20
    // and gives 20 .. 30. The last two have typed ends alone, one pair swapped and one pair
    // widened by 1.
    const Case cases[] = {
        {"x max fixed below the data", true, 1, 0, 0, 5, 5, 10},
        {"x min fixed above the data", true, 0, 1, 30, 0, 20, 30},
        {"reversed typed ends without curves", false, 0, 0, 250, 100, 100, 250},
        {"equal typed ends without curves", false, 0, 0, 3, 3, 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Curves and typed ends from the case before would change the result, so each case starts
        // from a reset model, and the viewports made in SetUp have to be made again.
        model_reset();
        make_page_viewports();
        if (c.curve) make_curve({{10, 1}, {20, 2}}, "xy");
        g()->auto_end[0] = c.lo_auto;
        g()->auto_end[2] = c.hi_auto;
        g()->range[0] = c.lo;
        g()->range[2] = c.hi;
        axis_compute_range_tics(0);
        const double lo = g()->range[0], hi = g()->range[2];
        const double tlo = g()->tic_range[0], thi = g()->tic_range[2];
        EXPECT_DOUBLE_EQ(lo, c.want_lo);
        EXPECT_DOUBLE_EQ(hi, c.want_hi);
        EXPECT_GT(g()->tic_spacing[0], 0.0f);
        EXPECT_GE(g()->tic_count[0], 1);
        // The tic run must enclose the range without growing far past it, here to at most three
        // times its width. The last check ties the fields together: the first tic plus count times
        // spacing has to land on the last tic. Its tolerance scales with the run because the
        // spacing is single precision.
        EXPECT_LE(tlo, lo);
        EXPECT_GE(thi, hi - 1e-9 * std::fabs(hi));
        EXPECT_LE(thi - tlo, 3 * (hi - lo));
        EXPECT_NEAR(tlo + g()->tic_count[0] * static_cast<double>(g()->tic_spacing[0]), thi, 1e-6 * (thi - tlo));
    }
}

// With the box3d flag set the computation leaves the range alone: the 42 written by hand survives
// although the data ends at 1.
TEST_F(AxisModel, ThreeDGuardLeavesTheRangeAlone) {
    make_curve({{0, 0}, {1, 1}}, "xy");
    g()->range[2] = 42;
    axis_freeze.box3d = 1;
    axis_compute_range_tics(0);
    EXPECT_EQ(g()->range[2], 42);
}

}  // namespace

#include "plot/kernel/viewport.h"
#include "plot/render/transform.h"

namespace {

// Transforms of data of the current graph: log axes, polar graphs, reversed axes.
class GraphTransform : public AxisModel {
protected:
    void SetUp() override {
        AxisModel::SetUp();
        // The plot is a square of 100 pixels, so a point at fraction f of the world window lies at
        // x = 100 + 100 f and y = 200 - 100 f, device y running down. The viewport is selected
        // last because the tests' fwe_set_world calls act on the current one.
        const int32_t box[4] = {100, 100, 200, 200};
        fwe_set_device_rect(g()->plot_vp, box);
        fwe_select(g()->plot_vp);
    }
};

TEST_F(GraphTransform, LogAxisWhileTheLogFlagIsSet) {
    g()->linear[0] = 0;
    fwe_set_world(0, 0, 4, 10);  // x in decades 1 .. 10^4
    int32_t dx = 0, dy = 0;
    map_log_flag = 1;
    // x = 100 is decade 2 of 4 and y = 5 is half of 10, so both land in the middle, at 150.
    map_to_device(100, 5, &dx, &dy);
    EXPECT_EQ(dx, 150);
    EXPECT_EQ(dy, 150);
    map_to_device(0, 5, &dx, &dy);  // log of nothing: off range
    EXPECT_EQ(map_off_range, 1);
    EXPECT_EQ(dx, -1);
    double x = 0, y = 0;
    // The window holds decades, while range holds the data values themselves. The ends are set to
    // match the window before mapping back: pixel 150 is decade 2, which returns as 100. The way
    // back also leaves the log flag cleared.
    g()->range[0] = 1;
    g()->range[2] = 10000;
    g()->range[1] = 0;
    g()->range[3] = 10;
    map_device_point_to_data(150, 150, &x, &y);
    EXPECT_NEAR(x, 100, 1e-9);
    EXPECT_NEAR(y, 5, 1e-12);
    EXPECT_EQ(map_log_flag, 0);
}

// A log flag left set must not affect a linear graph. The mapping clears it and puts 50 at the
// middle; its logarithm, about 1.7, would land near the left edge.
TEST_F(GraphTransform, LogFlagIsClearedOnGraphsWithoutLogAxes) {
    fwe_set_world(0, 0, 100, 100);
    map_log_flag = 1;
    int32_t dx = 0, dy = 0;
    map_invalidate_cache();
    map_to_device(50, 50, &dx, &dy);
    EXPECT_EQ(map_log_flag, 0);
    EXPECT_EQ(dx, 150);
}

// The point is a radius and an angle, turned into x and y inside a window of -1 .. 1 whose centre
// is at (150, 150). Radius 1 at 90 degrees is (0, 1), the top edge at y = 100; measured clockwise
// it is (0, -1), the bottom edge at 200.
TEST_F(GraphTransform, PolarPointsGoThroughAngleAndRadius) {
    g()->kind = GRAPH_POLAR;
    g()->range[0] = 0;
    g()->range[2] = 1;
    fwe_set_world(-1, -1, 1, 1);
    int32_t dx = 0, dy = 0;
    map_to_device(1, 90, &dx, &dy);  // degrees: straight up
    EXPECT_EQ(dx, 150);
    EXPECT_EQ(dy, 100);
    app_settings.polar_clockwise = 1;
    map_to_device(1, 90, &dx, &dy);
    EXPECT_EQ(dy, 200);
    app_settings.polar_clockwise = 0;
    // The reversed radius is taken from the range's maximum, 1 - 1 = 0, so the outermost point
    // falls on the centre whatever its angle.
    g()->reversed[0] = 1;  // reversed radius: maximum minus value
    map_to_device(1, 0, &dx, &dy);
    EXPECT_EQ(dx, 150);
    EXPECT_EQ(dy, 150);
}

// The plain mapping works with reverse flags loaded earlier, so it still puts 0 at the left edge
// after the graph's flag has changed. The shifted mapping loads the flags first and puts 0 at the
// right edge, 200.
TEST_F(GraphTransform, ShiftedMappingLoadsTheReversedFlags) {
    fwe_set_world(0, 0, 10, 10);
    g()->reversed[0] = 1;
    int32_t dx = 0, dy = 0;
    map_to_device(0, 0, &dx, &dy);
    EXPECT_EQ(dx, 100);
    map_to_device_shifted(0, 0, &dx, &dy);
    EXPECT_EQ(dx, 200);
    // The bar shift is added in pixels after the mapping: on the reversed axis 10 lies at 100, and
    // the shift moves it to 103.
    map_bar_shift = 3;
    app_settings.bars_side_by_side = 1;
    map_to_device_shifted(10, 0, &dx, &dy);
    EXPECT_EQ(dx, 103);
    EXPECT_EQ(map_axis_to_device_rev(5, 0), 150);
    map_set_reverse_flags(0);
    EXPECT_EQ(map_rev_x, 0);
    // 20 of 100 pixels into a window of 0 .. 10 is 2; with the axis still reversed it would be 8.
    EXPECT_FLOAT_EQ(map_device_to_value(120, 0), 2.0f);
}

// The world window takes logarithms on a log axis, 10 .. 1000 giving 1 .. 3, and values relative
// to the curve's date base on a date or time axis, 100 .. 200 less 50 giving 50 .. 150. Only y is
// such an axis here, because the time column is the y column.
TEST_F(GraphTransform, PrepareRangesUsesLogEndsAndTheDateBase) {
    CurveRecord* c = make_curve({{1, 1}, {2, 2}}, "xy");
    fwe_select(g()->plot_vp);
    g()->range[0] = 10;
    g()->range[2] = 1000;
    g()->linear[0] = 0;
    g()->range[1] = 100;
    g()->range[3] = 200;
    c->col_time = c->col_y;
    c->date_base = 50;
    plot_prepare_ranges(c);
    const ViewportRecord* vp = obj_lookup(fwe_current());
    EXPECT_DOUBLE_EQ(vp->world[0], 1);
    EXPECT_DOUBLE_EQ(vp->world[2], 3);
    EXPECT_DOUBLE_EQ(vp->world[1], 50);
    EXPECT_DOUBLE_EQ(vp->world[3], 150);
    EXPECT_EQ(map_is_date_axis(c, 1), 1);
    EXPECT_EQ(map_is_date_axis(c, 0), 0);
}

}  // namespace

#include "plot/graph/layout.h"
#include "plot/kernel/draw.h"

namespace {

class GraphLayout : public AxisModel {
protected:
    // Returns left, top, right and bottom as a vector, so that a whole rectangle is compared and
    // printed at once.
    static std::vector<int32_t> rect_of(int32_t h) {
        int32_t r[4];
        fwe_rect(h, r);
        return {r[0], r[1], r[2], r[3]};
    }
};

// The margins come to 96 left, 64 right, 54 above and 66 below, which leaves a plot of 480 x 360.
// The curve's viewport has to match the plot exactly, while the grid object lies one pixel inside
// it on all four sides.
TEST_F(GraphLayout, TwoDimensionalMarginsAndTicLength) {
    CurveRecord* c = make_curve({{1, 1}, {2, 2}}, "xy");
    const int32_t frame[4] = {10, 10, 650, 490};  // 640 x 480
    fwe_set_device_rect(g()->frame_vp, frame);
    layout_graph();
    EXPECT_EQ(rect_of(g()->plot_vp), (std::vector<int32_t>{106, 64, 586, 424}));
    EXPECT_EQ(rect_of(c->id), rect_of(g()->plot_vp));
    EXPECT_EQ(rect_of(g()->grid_obj[0]), (std::vector<int32_t>{107, 65, 585, 423}));
    EXPECT_EQ(g()->tic_length, 6);
    EXPECT_EQ(g()->tic_length_set, 6);
    EXPECT_EQ(std::vector<int32_t>(layout_plot_rect, layout_plot_rect + 4), rect_of(g()->plot_vp));
}

// The height is the tighter limit, so it sets the side of the square and the spare width is shared
// out by centring.
TEST_F(GraphLayout, PolarPlotAreaTakesThePixelAspect) {
    const int32_t frame[4] = {0, 0, 400, 300};
    fwe_set_device_rect(g()->frame_vp, frame);
    g()->kind = GRAPH_POLAR;
    layout_graph();
    const std::vector<int32_t> r = rect_of(g()->plot_vp);
    EXPECT_EQ(r[2] - r[0], r[3] - r[1]);  // square at aspect 1
    // Margins 52 and 47 leave 301 wide; 300 - 41 - 33 = 226 high, centred.
    EXPECT_EQ(r[3] - r[1], 226);
}

// The result is the extra room still needed beyond what is there. With 50 in private_room the need
// works out as 80: 20 more on top of 60, nothing on top of 90. The second argument 0 asks about
// private y axes and 1 about private x axes, the reverse of the index into axes.
TEST_F(GraphLayout, RoomForPrivateTitles) {
    CurveRecord* c = make_curve({{1, 1}, {2, 2}}, "xy");
    EXPECT_EQ(layout_room_for_private_titles(10, 0), 0);
    c->axes[1] = 99;  // a private y axis
    c->private_axes = g();  // any record: only its presence counts here
    g()->private_room[0] = 50;
    EXPECT_EQ(layout_room_for_private_titles(60, 0), 20);
    EXPECT_EQ(layout_room_for_private_titles(90, 0), 0);
    EXPECT_EQ(layout_room_for_private_titles(10, 1), 0);  // no private x axis
    // The pointer borrowed the graph's own record, so it is taken out again before teardown.
    c->private_axes = nullptr;
}

}  // namespace

namespace {

class AutorangeGraph : public AxisModel {
protected:
    const ViewportRecord* plot() { return obj_lookup(g()->plot_vp); }
};

// Ranges and tics are computed first and then written to the plot viewport as its world window,
// which later mapping relies on. The pixel rectangle is the one the page viewports start with,
// since no layout has run.
TEST_F(AutorangeGraph, AllAxesSetThePlotWorldWindow) {
    make_curve({{0, 0.13f}, {1, 0.87f}}, "xy");
    axis_autorange(3);
    EXPECT_DOUBLE_EQ(plot()->world[0], 0);
    EXPECT_NEAR(plot()->world[2], 1, 1e-6);
    EXPECT_NEAR(plot()->world[3], 1, 1e-6);
    EXPECT_EQ(g()->tic_count[1], 4);
    EXPECT_EQ(std::vector<int32_t>(axis_plot_px, axis_plot_px + 4), (std::vector<int32_t>{60, 20, 630, 430}));
    EXPECT_TRUE(obj_exists(axis_overlay_obj));
}

// The data range opens to 1 .. 100, but the window holds its logarithms, 0 .. 2.
TEST_F(AutorangeGraph, LogAxesGetDecadeWorldEnds) {
    make_curve({{2, 1}, {50, 2}}, "xy");
    g()->linear[0] = 0;
    axis_autorange(3);
    EXPECT_NEAR(plot()->world[0], 0, 1e-6);
    EXPECT_NEAR(plot()->world[2], 2, 1e-6);
}

TEST_F(AutorangeGraph, ZOnATwoDimensionalGraphOnlyRetracesContours) {
    CurveRecord* c = make_curve({{1, 2, 3}, {4, 5, 6}}, "z");
    c->kind = GRAPH_CONTOUR;
    // Cleared first, so that the 1 found afterwards must come from the autorange call.
    c->contours_stale = 0;
    const double before = g()->range[2];
    axis_autorange(2);
    EXPECT_EQ(c->contours_stale, 1);
    EXPECT_EQ(g()->range[2], before);
}

// Freezing stops the computation but not the window update: the stored 42 still reaches the plot.
// Both precisions are set by hand because nothing derives one from the other here.
TEST_F(AutorangeGraph, FrozenRangesAreNotRecomputed) {
    make_curve({{0, 0}, {1, 1}}, "xy");
    g()->range[2] = 42;
    g()->range_f[2] = 42;
    axis_freeze.page = 1;
    axis_autorange(3);
    EXPECT_EQ(g()->range[2], 42);
    EXPECT_DOUBLE_EQ(plot()->world[2], 42);
}

TEST_F(AutorangeGraph, AlternateAxesTakeTheirOwnCurves) {
    CurveRecord* main_curve = make_curve({{0, 0}, {1, 1}}, "xy");
    CurveRecord* alt_curve = make_curve({{0, 100}, {1, 200}}, "xy");
    (void)main_curve;
    // This puts the second curve on the alternate y axis. Main y then covers 0 .. 1 and the
    // alternate record 100 .. 200, instead of both spanning 0 .. 200.
    alt_curve->axes[1] = 1;
    GraphRecord* alt = graph_new_record();
    graph_current = g();  // graph_new_record may leave another record current
    GraphRecord* graph = graph_current;
    alt->axes_sel[1] = 1;
    alt->axis_role[1] = 1;
    alt->owner = graph;
    graph->alternate = alt;
    alt->frame_vp = graph->frame_vp;
    alt->plot_vp = graph->plot_vp;
    axis_autorange(3);
    EXPECT_EQ(graph_current, graph);
    EXPECT_NEAR(graph->range[3], 1, 1e-6);
    EXPECT_NEAR(alt->range[1], 100, 1e-6);
    EXPECT_NEAR(alt->range[3], 200, 1e-6);
    // The alternate record points at the graph's curve list and has no copy of its own.
    EXPECT_EQ(alt->curves, graph->curves);
    EXPECT_EQ(alt->legend_on, 0);
    EXPECT_EQ(axis_mirror_copy_request[0], 0);
    // The links are cut in both directions before the record is freed, because its curve list
    // belongs to the graph that lives on.
    graph->alternate = nullptr;
    alt->curves = nullptr;
    alt->owner = nullptr;
    graph_free_record(alt);
}

}  // namespace

#include "plot/graph/axis_draw.h"

namespace {

// Reads back what was drawn by walking the chained display blocks of an object. Tests lay the
// graph out again after adding curves, since layout also places the curves' viewports.
class AxisDrawing : public AxisModel {
protected:
    void SetUp() override {
        AxisModel::SetUp();
        layout_graph();
    }
    // Characters recorded into an object, in order.
    static std::string chars_of(int32_t h) {
        std::string out;
        if (!h || !obj_exists(h)) return out;
        for (const DisplayBlock* b = obj_lookup(h)->first; b; b = b->next)
            for (int i = 0; i < b->count; ++i)
                if (b->op[i] == DrawOpcode::Char) out += static_cast<char>(b->v[i][2]);
        return out;
    }
    // A missing object counts as no lines, so a result of 0 does not show whether the object
    // exists.
    static int lines_of(int32_t h) {
        int n = 0;
        if (!h || !obj_exists(h)) return 0;
        for (const DisplayBlock* b = obj_lookup(h)->first; b; b = b->next)
            for (int i = 0; i < b->count; ++i) n += b->op[i] == DrawOpcode::Line;
        return n;
    }
};

TEST_F(AxisDrawing, LinearLabelsTicsAndAxisLine) {
    make_curve({{0, 0.13f}, {1, 0.87f}}, "xy");
    layout_graph();
    axis_autorange(3);
    // Labels are recorded one after another without separators: 0, 0.2, 0.4, 0.6, 0.8, 1.0. The
    // zero is written without decimals.
    EXPECT_EQ(chars_of(g()->axis_aux_obj[0]), "00.20.40.60.81.0");
    EXPECT_EQ(chars_of(g()->axis_aux_obj[1]), "00.250.500.751.00");
    // x: 6 labelled tics and 5 x 1 minor tics, each mirrored at the top, and the axis line.
    EXPECT_EQ(lines_of(g()->axis_obj[0]), (6 + 5) * 2 + 1);
    EXPECT_EQ(g()->label_digits[0], 3);
    EXPECT_EQ(g()->axis_pos_px[0], axis_plot_px[3]);
    EXPECT_GT(axis_label_extent[1], axis_plot_px[3]);  // x labels below the plot
    EXPECT_LT(axis_label_extent[0], axis_plot_px[0]);  // y labels left of it
    EXPECT_GT(axis_label_extent[0], axis_plot_px[0] - 60);
    EXPECT_EQ(lines_of(g()->grid_obj[0]), 0);           // grid off
}

// Density 'h' draws lines at labelled tics and 'f' adds the minor ones. With steps of 0.2 that is
// 4 inner lines for x, and for y another 5, one in the middle of each step.
TEST_F(AxisDrawing, HalfGridAtLabelledTicsInsideTheEnds) {
    make_curve({{0, 0}, {1, 1}}, "xy");
    g()->grid_on = 1;
    g()->grid_density[0] = 'h';
    g()->grid_density[1] = 'f';
    layout_graph();
    axis_autorange(3);
    EXPECT_EQ(lines_of(g()->grid_obj[0]), 4);      // 0.2 .. 0.8, not the ends
    EXPECT_EQ(lines_of(g()->grid_obj[1]), 4 + 5);  // minor tics too
}

TEST_F(AxisDrawing, LogAxisLabelsDecades) {
    make_curve({{1, 1}, {1000, 2}}, "xy");
    g()->linear[0] = 0;
    layout_graph();
    axis_autorange(3);
    EXPECT_EQ(g()->log_label_decades[0], 3);
    EXPECT_EQ(chars_of(g()->axis_aux_obj[0]), "1101001000");
    // Tics at 1 .. 9 times each of the decades 1, 10, 100, and at 1000.
    EXPECT_EQ(lines_of(g()->axis_obj[0]), (27 + 1) * 2 + 1);
}

// Gives the y value at which the x axis crosses. The default is the bottom edge, which is the low
// end -2 until y is reversed and 5 after that; 't' takes the opposite edge, 'u' the value in
// axis_pos_value, and 'x' gives 0 here.
TEST_F(AxisDrawing, CrossValueByPositionCode) {
    make_curve({{0, 0}, {1, 1}}, "xy");
    g()->range[1] = -2;
    g()->range[3] = 5;
    EXPECT_EQ(axis_cross_value(0, 0), -2);
    g()->reversed[1] = 1;
    EXPECT_EQ(axis_cross_value(0, 0), 5);
    g()->axis_pos_code[0] = 't';
    EXPECT_EQ(axis_cross_value(0, 0), -2);
    g()->axis_pos_code[0] = 'u';
    g()->axis_pos_value[0] = 2.5f;
    EXPECT_EQ(axis_cross_value(0, 0), 2.5);
    g()->axis_pos_code[0] = 'x';
    EXPECT_EQ(axis_cross_value(0, 0), 0);
    EXPECT_EQ(axis_cross_value(2, 0), 0);
    // A width of 1 at a distance of a million counts as far from zero; once the range starts at 0
    // it no longer does.
    g()->range[0] = 1e6;
    g()->range[2] = 1e6 + 1;
    EXPECT_EQ(axis_far_from_zero(0), 1);
    g()->range[0] = 0;
    EXPECT_EQ(axis_far_from_zero(0), 0);
}

}  // namespace

namespace {

// A log axis over data without a positive value, and a range below 1e-35: computing and
// drawing the axes ends.
TEST_F(AxisDrawing, DegenerateAxesAreDrawnAndEnd) {
    make_curve({{-4, 1}, {-2, 2}}, "xy");
    g()->linear[0] = 0;
    layout_graph();
    axis_autorange(3);
    EXPECT_TRUE(std::isfinite(g()->range[0]) && std::isfinite(g()->range[2]));
    g()->linear[0] = 1;
    g()->auto_end[0] = g()->auto_end[2] = 0;
    g()->range[0] = 0;
    g()->range[2] = 1e-36;
    axis_autorange(3);
    EXPECT_GE(g()->tic_count[0], 1);
    EXPECT_LE(g()->tic_count[0], TIC_MAX_COUNT);
    // Typed ends whose span overflows a double are drawn as infinite ends: no tic run.
    g()->range[0] = -1.7e308;
    // The span would be 3.4e308, above the largest double of about 1.8e308, so it becomes infinite
    // and no finite step can divide it. Count and spacing of 0 mark an axis without tics, and the
    // label text must stay short.
    g()->range[2] = 1.7e308;
    axis_autorange(3);
    EXPECT_EQ(g()->tic_count[0], 0);
    EXPECT_EQ(g()->tic_spacing[0], 0.0f);
    EXPECT_LE(chars_of(g()->axis_aux_obj[0]).size(), 24u);
}

}  // namespace

namespace {

// Each call toggles the axis between linear and log. Going to log, a low end of -5 is replaced by
// the data's low end if that is positive, here 0.5, and otherwise by 1e-10. Going back to linear
// turns automatic tics on.
TEST_F(GraphTransform, LogSwitchTakesAPositiveMinimum) {
    g()->range[0] = -5;
    g()->range[2] = 5;
    g()->extent[0] = 0.5;
    map_convert_log_positions(g(), 0);
    EXPECT_EQ(g()->linear[0], 0);
    EXPECT_DOUBLE_EQ(g()->range[0], 0.5);
    map_convert_log_positions(g(), 0);
    EXPECT_EQ(g()->linear[0], 1);
    EXPECT_EQ(g()->auto_tics[0], 1);
    g()->range[0] = -5;
    g()->extent[0] = -3;
    map_convert_log_positions(g(), 0);
    EXPECT_DOUBLE_EQ(g()->range[0], 1e-10);
    EXPECT_FLOAT_EQ(g()->range_f[0], 1e-10f);
}

}  // namespace

namespace {

// Drawing derives the mode from the curves: 1 when x is the date column of both, 2 when it is the
// time column, and 0 as soon as one curve differs. Range computation reads the stored mode, so a
// new mode affects the tics from the next computation on.
TEST_F(AxisDrawing, DateModeFollowsTheCurvesColumns) {
    CurveRecord* a = make_curve({{1, 1}, {2, 2}}, "xy");
    CurveRecord* b = make_curve({{1, 1}, {2, 2}}, "xy");
    layout_graph();
    a->col_date = a->col_x;
    b->col_date = b->col_x;
    axis_draw(0);
    EXPECT_EQ(g()->date_mode[0], 1);
    b->col_date = -1;  // not every curve on the axis has dates
    axis_draw(0);
    EXPECT_EQ(g()->date_mode[0], 0);
    a->col_date = -1;
    a->col_time = a->col_x;
    b->col_time = b->col_x;
    axis_draw(0);
    EXPECT_EQ(g()->date_mode[0], 2);
    // A time axis is computed in seconds: one hour gets tics by 1000 s.
    a->col_time = b->col_time = -1;
    g()->date_mode[0] = 2;
    g()->auto_end[0] = g()->auto_end[2] = 0;
    g()->range[0] = 0;
    // This fraction of a day is 3600 s. The step is then 10 units of 10^2, that is 1000 s.
    g()->range[2] = 0.041667;
    axis_compute_range_tics(0);
    EXPECT_EQ(g()->tic_exponent[0], 2);
    EXPECT_EQ(g()->tic_step_units[0], 10);
}

}  // namespace
