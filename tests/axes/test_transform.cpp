// Data-to-device transforms: linear, reversed, log, polar, inset and segment pull-back.
#include "plot/render/transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include "tests/support/reset_all.h"

namespace {

class Transform : public ::testing::Test {
protected:
    void SetUp() override { test_reset_all(); }
    void TearDown() override { test_reset_all(); }
    // Box 20..120 on both axes, world 0..10.
    static void standard(int rev_x, int rev_y) {
        map_rev_x = rev_x;
        map_rev_y = rev_y;
        map_set_cache(20, 20, 120, 120, 0, 0, 10, 10);
    }
    static int dx_of(double x, double y = 0) {
        int32_t dx = 0, dy = 0;
        map_world_to_device(x, y, dx, dy);
        return dx;
    }
    static int dy_of(double y) {
        int32_t dx = 0, dy = 0;
        map_world_to_device(0, y, dx, dy);
        return dy;
    }
};

TEST_F(Transform, LinearAndReversedTable) {
    struct C {
        int rev_x, rev_y;
        double value;
        int axis;
        int device;
    } cases[] = {
        {0, 0, 5, 0, 70},   {0, 0, 10, 0, 120}, {0, 0, 0, 0, 20},   {0, 0, 10, 1, 20}, {0, 0, 0, 1, 120},
        {0, 0, 2.5, 1, 95}, {1, 0, 0, 0, 120},  {1, 0, 10, 0, 20},  {1, 0, 5, 0, 70},  {0, 1, 0, 1, 20},
        {0, 1, 10, 1, 120}, {0, 0, 4.96, 0, 70}, {1, 0, 5.04, 0, 69},  // +0.5 only when not reversed
    };
    for (const C& c : cases) {
        standard(c.rev_x, c.rev_y);
        const int got = c.axis == 0 ? dx_of(c.value) : dy_of(c.value);
        EXPECT_EQ(got, c.device) << "value " << c.value << " axis " << c.axis << " rev " << c.rev_x << c.rev_y;
        EXPECT_EQ(map_off_range, 0);
    }
}

TEST_F(Transform, DeviceToWorld) {
    standard(0, 0);
    EXPECT_DOUBLE_EQ(map_device_to_world(70, 0), 5.0);
    EXPECT_DOUBLE_EQ(map_device_to_world(20, 1), 10.0);
    EXPECT_DOUBLE_EQ(map_device_to_world(120, 1), 0.0);
    standard(1, 1);
    EXPECT_DOUBLE_EQ(map_device_to_world(20, 1), 0.0);
    EXPECT_DOUBLE_EQ(map_device_to_world(20, 0), 10.0);
    EXPECT_DOUBLE_EQ(map_device_to_world(95, 0), 2.5);
}

TEST_F(Transform, ZeroWorldSizeCountsAsOne) {
    map_set_cache(20, 20, 120, 120, 5, 5, 5, 5);
    EXPECT_DOUBLE_EQ(map_x_scale, 100.0);
    EXPECT_DOUBLE_EQ(map_y_scale, -100.0);
    EXPECT_EQ(dx_of(5.5), 70);
}

TEST_F(Transform, LogOfNothingIsOffRange) {
    EXPECT_EQ(map_log10(0), MAP_LOG_OF_NOTHING);
    EXPECT_EQ(map_log10(-4), MAP_LOG_OF_NOTHING);
    EXPECT_DOUBLE_EQ(map_log10(1000), 3.0);
    EXPECT_DOUBLE_EQ(map_pow10(40), 1e35);
    EXPECT_DOUBLE_EQ(map_pow10(-2), 0.01);
    standard(0, 0);
    int32_t dx = 7, dy = 7;
    map_world_to_device(map_log10(0), 5, dx, dy);
    EXPECT_EQ(map_off_range, 1);
    EXPECT_EQ(dx, -1);
    EXPECT_EQ(dy, -1);
    map_clip_mode = 1;  // beyond +-2.147e9 even clip mode gives up
    map_world_to_device(map_log10(0), 5, dx, dy);
    EXPECT_EQ(map_off_range, 1);
    EXPECT_EQ(dx, -1);
    map_world_to_device(NAN, 5, dx, dy);
    EXPECT_EQ(map_off_range, 1);
}

TEST_F(Transform, CoordinateLimitAndClipMode) {
    standard(0, 0);
    int32_t dx = 0, dy = 0;
    map_world_to_device(4000, 5, dx, dy);  // 40020 pixels: beyond 32000
    EXPECT_EQ(map_off_range, 1);
    EXPECT_EQ(dx, -1);
    map_clip_mode = 1;
    map_world_to_device(4000, 5, dx, dy);
    EXPECT_EQ(map_off_range, 0);
    EXPECT_EQ(dx, 40020);
    EXPECT_EQ(dy, 70);
    map_clip_mode = 0;
    map_no_range_check = 1;
    map_world_to_device(4000, 5, dx, dy);
    EXPECT_EQ(map_off_range, 0);
    EXPECT_EQ(dx, 40020);
    map_world_to_device(3199, 5, dx, dy);
    EXPECT_EQ(dx, 32010);
}

TEST_F(Transform, Polar) {
    struct C {
        int degrees, origin, clockwise, reversed;
        double radius, angle, range_max, m;
        double x, y;
    } cases[] = {
        {1, 0, 0, 0, 1, 90, 10, 0, 0, 1},
        {1, 0, 1, 0, 1, 90, 10, 0, 0, -1},  // clockwise: 2 pi minus the angle
        {1, 90, 0, 0, 2, 0, 10, 0, 0, 2},   // the origin turns the zero angle
        {1, 90, 1, 0, 2, 0, 10, 0, 0, 2},   // clockwise origin is negated, then mirrored
        {0, 0, 0, 0, 3, 0, 10, 1, 3, 1},    // radians; the centre sits at the radial minimum
        {1, 0, 0, 1, 4, 0, 10, 0, 6, 0},    // reversed radius: maximum minus value
        {1, 0, 1, 0, 1, 720 + 90, 10, 0, 0, -1},
    };
    for (const C& c : cases) {
        const MapPolar p{c.degrees, c.origin, c.clockwise, c.reversed, c.range_max, c.m};
        double x = 0, y = 0;
        map_polar_to_world(c.radius, c.angle, p, x, y);
        EXPECT_NEAR(x, c.x, 1e-6) << c.angle << " origin " << c.origin << " cw " << c.clockwise;
        EXPECT_NEAR(y, c.y, 1e-6) << c.angle << " origin " << c.origin << " cw " << c.clockwise;
    }
}

TEST_F(Transform, InsetFormula) {
    // Frame 800 wide, page 1000 at factor 0.5: the box maps onto the middle 500.
    EXPECT_EQ(map_inset_formula(0, 0, 100, 0.5, 1000, 800), 150);
    EXPECT_EQ(map_inset_formula(100, 0, 100, 0.5, 1000, 800), 650);
    EXPECT_EQ(map_inset_formula(33, 0, 100, 0.5, 1000, 800), 315);
    EXPECT_EQ(map_inset_formula(5, 5, 5, 0.5, 1000, 800), 150);  // an empty box maps to its start
}

TEST_F(Transform, SegmentPullBack) {
    struct C {
        int32_t x1, y1, x2, y2;
        int off1, off2;
        int32_t wx1, wy1, wx2, wy2;
        int woff;
    } cases[] = {
        {0, 0, 100000, 0, 0, 1, 0, 0, 30000, 0, 0},                 // t = 0.3, the largest tenth that fits
        {100000, 0, 0, 0, 1, 0, 30000, 0, 0, 0, 0},                 // first end: ends exchanged
        {0, 0, 0, -2000000000, 0, 1, 0, 0, 0, -30000000, 1},        // t = 0.001 still too far
        {1000, 1000, 1000 + 31000 * 10, 1000, 0, 1, 1000, 1000, 28900, 1000, 0},  // 0.1 reaches 32000: not inside
        {0, 0, 2000000, 2000000, 0, 1, 0, 0, 20000, 20000, 0},      // t = 0.01
        {5, 5, 6, 6, 0, 0, 5, 5, 6, 6, 0},                          // nothing off range
    };
    for (const C& c : cases) {
        int32_t x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
        int off1 = c.off1, off2 = c.off2;
        map_clip_segment_end(x1, y1, x2, y2, off1, off2);
        if (c.woff) {  // unchanged when no t fits
            EXPECT_EQ(x2, c.x2);
            EXPECT_EQ(y2, c.y2);
            EXPECT_EQ(off2, 1);
            continue;
        }
        EXPECT_EQ(x1, c.wx1) << c.x2;
        EXPECT_EQ(y1, c.wy1) << c.x2;
        EXPECT_EQ(x2, c.wx2) << c.x2;
        EXPECT_EQ(y2, c.wy2) << c.x2;
        EXPECT_EQ(off1 | off2, 0);
    }
}

}  // namespace

#include "plot/kernel/device.h"
#include "plot/kernel/viewport.h"

namespace {

// The cache follows the current viewport: its box and world window.
TEST(TransformViewport, CacheFollowsTheCurrentViewport) {
    test_reset_all();
    const int32_t page[4] = {0, 0, 800, 600};
    dev_set_device_box(page);
    fwe_create_px(page, FWE_KIND_BACKGROUND);
    const int32_t box[4] = {20, 20, 120, 120};
    const int32_t plot = fwe_create_px(box, FWE_KIND_ORDINARY);
    fwe_select(plot);
    fwe_set_world(0, 0, 10, 10);
    int32_t dx = 0, dy = 0;
    map_to_device(5, 10, &dx, &dy);
    EXPECT_EQ(dx, 70);
    EXPECT_EQ(dy, 20);
    fwe_set_world(0, 0, 100, 100);  // a new world window is picked up
    map_to_device(50, 0, &dx, &dy);
    EXPECT_EQ(dx, 70);
    EXPECT_EQ(dy, 120);
    const int32_t other_box[4] = {200, 100, 400, 300};
    const int32_t other = fwe_create_px(other_box, FWE_KIND_ORDINARY);
    fwe_select(other);
    fwe_set_world(0, 0, 1, 1);
    map_to_device(0.5, 0.5, &dx, &dy);
    EXPECT_EQ(dx, 300);
    EXPECT_EQ(dy, 200);
    fwe_select(plot);
    map_to_device(50, 0, &dx, &dy);
    EXPECT_EQ(dx, 70);
    test_reset_all();
}

}  // namespace

#include "plot/data/command_line.h"
#include "plot/graph/graph.h"
#include "plot/kernel/strings.h"
#include "plot/render/view3d.h"
#include "tests/support/model_env.h"

namespace {

// The Log and Reverse commands run from a command file: the words name the axis and the state.
class LogReverseCommands : public ModelTest {
protected:
    static void run(void (*command)(), std::vector<const char*> words) {
        words.push_back(nullptr);
        cmd_file_depth = 1;
        rd_set_word_list(words.data());
        command();
        sz_free_word_list();
        cmd_file_depth = 0;
    }
    GraphRecord* g() { return graph_current; }
};

TEST_F(LogReverseCommands, LogSwitchOnRanges) {
    struct C {
        double range_min, extent_min, want_min;
    } cases[] = {
        {-5, 0.5, 0.5},    // a minimum that is not positive takes the data minimum
        {-5, 0.0, 1e-10},  // ... or 1e-10 when that is not positive either
        {2, 0.5, 2},       // a positive minimum stays
    };
    for (const C& c : cases) {
        g()->linear[0] = 1;
        g()->range[0] = c.range_min;
        g()->range[2] = 5;
        g()->extent[0] = c.extent_min;
        g()->modified = 0;
        run(map_toggle_log, {"x", "on"});
        EXPECT_EQ(g()->linear[0], 0) << c.range_min;
        EXPECT_DOUBLE_EQ(g()->range[0], c.want_min) << c.range_min << " " << c.extent_min;
        EXPECT_EQ(g()->modified, 1);
    }
    // "on" again leaves it; "off" makes it linear with automatic tics; another word toggles.
    g()->auto_tics[0] = 0;
    run(map_toggle_log, {"x", "on"});
    EXPECT_EQ(g()->linear[0], 0);
    EXPECT_EQ(g()->auto_tics[0], 0);
    run(map_toggle_log, {"x", "off"});
    EXPECT_EQ(g()->linear[0], 1);
    EXPECT_EQ(g()->auto_tics[0], 1);
    run(map_toggle_log, {"y", "flip"});
    EXPECT_EQ(g()->linear[1], 0);
    // No z axis on an x-y graph; a cancelled choice changes nothing.
    run(map_toggle_log, {"z", "on"});
    EXPECT_EQ(g()->linear[2], 1);
    g()->modified = 0;
    run(map_toggle_log, {"q", "on"});
    EXPECT_EQ(g()->modified, 0);
}

TEST_F(LogReverseCommands, ReverseSetsTheSelectedAxis) {
    run(map_toggle_reverse, {"y", "on"});
    EXPECT_EQ(g()->reversed[1], 1);
    EXPECT_EQ(g()->reversed[0], 0);
    run(map_toggle_reverse, {"y", "toggle"});
    EXPECT_EQ(g()->reversed[1], 0);
    // A polar graph reverses its radial axis without asking.
    g()->kind = GRAPH_POLAR;
    run(map_toggle_reverse, {"on"});
    EXPECT_EQ(g()->reversed[0], 1);
    // The reversed flag reaches the transform.
    g()->kind = GRAPH_XY;
    map_set_reverse_flags(1);
    EXPECT_EQ(map_rev_x, 1);
}

TEST_F(LogReverseCommands, PolarCurvesDrawInTheFrameWindow) {
    read_text("1 2\n3 4\n");
    g()->kind = GRAPH_POLAR;
    g()->range_f[0] = 0.0f;
    g()->range_f[2] = 3.0f;
    const int32_t box[4] = {0, 0, 100, 100};
    fwe_select(fwe_create_px(box, FWE_KIND_ORDINARY));
    plot_prepare_ranges(g()->curves);
    const ViewportRecord* vp = obj_lookup(fwe_current());
    EXPECT_DOUBLE_EQ(vp->world[0], -3.0);
    EXPECT_DOUBLE_EQ(vp->world[3], 3.0);
}

TEST_F(LogReverseCommands, XyzScalesZ) {
    const int32_t box[4] = {20, 20, 120, 120};
    const int32_t h = fwe_create_px(box, FWE_KIND_ORDINARY);
    fwe_select(h);
    fwe_set_world(0, 0, 10, 10);
    map_z_scale = 2.0f;
    map_z_offset = 10.0f;
    MapPoint3 p{};
    map_xyz_to_device(5, 10, 5, &p);
    EXPECT_EQ(p.x, 70);
    EXPECT_EQ(p.y, 20);
    EXPECT_EQ(p.z, 20);
    // On a log z axis, with the log flag, z is log10 first.
    g()->linear[2] = 0;
    g()->kind = GRAPH_SURFACE;
    map_log_flag = 1;
    map_xyz_to_device(5, 10, 100, &p);
    EXPECT_EQ(p.z, 14);
}

}  // namespace
