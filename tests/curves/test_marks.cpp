// Marks, error bars, mark sizes, tic lengths and the colour ramp, checked on the recorded
// drawing of the current viewport.
#include "curves_fixture.h"

using namespace curves_test;

namespace {

class Marks : public CurvesTest {
protected:
    int32_t obj = -1;
    void SetUp() override {
        CurvesTest::SetUp();
        const int32_t box[4] = {0, 0, 200, 200};
        fwe_select(g()->plot_vp);
        obj = fwe_create_px(box, FWE_KIND_CHILD);
        dl_clear(obj);
    }
    std::vector<Op> drawn() { return ops_of(obj); }
};

TEST_F(Marks, PlusInsideCircleDrawsBothPartsInTheMarkColour) {
    cstyle_draw_mark(50, 50, 7, 12);
    const auto ops = drawn();
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[0].op, int(DrawOpcode::Ellipse));
    EXPECT_EQ(ops[0].x1, 50);
    EXPECT_EQ(ops[0].y1, 50);
    EXPECT_EQ(ops[0].colour, 12);
    EXPECT_EQ(segments(ops), (std::vector<Seg>{{46, 50, 54, 50}, {50, 46, 50, 54}}));
    for (const Op& o : ops) EXPECT_EQ(o.colour, 12);
    EXPECT_EQ(cstyle_override_colour, 0);  // cleared after the composite
}

TEST_F(Marks, TrianglesMoveByAQuarterAndFillAsTheTypeSays) {
    struct Case {
        int type, colour;
        bool filled;
        std::vector<int32_t> corners;  // apex, then the two others
    };
    const Case cases[] = {
        {2, 12, false, {50, 55, 54, 47, 46, 47}},   // apex below, centre down by 1
        {10, 12, true, {50, 55, 54, 47, 46, 47}},
        {5, 12, false, {50, 45, 54, 53, 46, 53}},   // apex above, centre up by 1
        {9, 12, true, {50, 45, 54, 53, 46, 53}},
        {5, 19, true, {50, 45, 54, 53, 46, 53}},    // the point colour fills it
    };
    for (const Case& k : cases) {
        dl_clear(obj);
        cstyle_draw_mark(50, 50, k.type, k.colour);
        const auto ops = drawn();
        if (k.filled) {
            const auto quads = only(ops, DrawOpcode::QuadHalf);
            ASSERT_EQ(quads.size(), 2u) << k.type;
            EXPECT_EQ((std::vector<int32_t>{quads[0].x1, quads[0].y1, quads[0].x2, quads[0].y2, quads[1].x1, quads[1].y1}),
                      k.corners)
                << k.type;
        } else {
            const auto segs = segments(ops);
            ASSERT_EQ(segs.size(), 3u) << k.type;
            EXPECT_EQ((std::vector<int32_t>{segs[0].x1, segs[0].y1, segs[1].x1, segs[1].y1, segs[2].x1, segs[2].y1}),
                      k.corners)
                << k.type;
        }
    }
}

TEST_F(Marks, ShapesOutsideTheTableDrawNothingAndSizesDegradeToDotsAndPixels) {
    cstyle_draw_mark(50, 50, 50, 12);
    cstyle_draw_mark(50, 50, 199, 12);
    EXPECT_TRUE(drawn().empty());
    cstyle_mark_half[0] = 0;  // a size that computes to 0 draws dots
    cstyle_draw_mark(50, 50, 1, 12);
    ASSERT_EQ(drawn().size(), 1u);
    EXPECT_EQ(drawn()[0].op, int(DrawOpcode::Point));
    dl_clear(obj);
    cstyle_mark_half[0] = 4;
    app_settings.mark_size = 0.0f;  // the preference 0: one pixel
    cstyle_draw_mark(60, 70, 7, 12);
    const auto ops = drawn();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].op, int(DrawOpcode::FillRect));
    EXPECT_EQ((std::vector<int>{ops[0].x1, ops[0].y1, ops[0].x2, ops[0].y2}), (std::vector<int>{60, 70, 60, 70}));
}

TEST_F(Marks, CharacterMarksZeroToFourAreTheSymbolLetters) {
    std::string got;
    for (int c = 0; c <= 4; ++c) {
        dl_clear(obj);
        cstyle_mark_char = uint8_t(c);
        cstyle_draw_mark(50, 50, 200, 15);
        got += chars_of(drawn());
    }
    EXPECT_EQ(got, "WXYZ[");
    dl_clear(obj);
    cstyle_mark_text = "ab";
    cstyle_draw_mark(50, 50, 200, 15);
    EXPECT_EQ(chars_of(drawn()), "ab");
}

TEST_F(Marks, ClearAreaBehindOpenMarksFillsWithTheBackgroundFirst) {
    app_settings.clear_behind_markers = 1;
    cstyle_draw_mark(50, 50, 1, 12);
    auto ops = drawn();
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0].op, int(DrawOpcode::FillRect));
    EXPECT_EQ(ops[0].colour, 21);
    EXPECT_EQ(ops[1].op, int(DrawOpcode::FrameRect));
    dl_clear(obj);
    cstyle_draw_mark(50, 50, 5, 12);  // an open triangle is filled with the background
    ops = drawn();
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0].colour, 21);
    EXPECT_EQ(ops[1].colour, 12);
}

// Mark sizes from the plot area (the "Scale data markers with graph" preference is on).
TEST_F(Marks, MarkSizesFollowThePlotAreaThePreferenceAndTheKind) {
    const int32_t plot[4] = {100, 100, 500, 400};  // 400 x 300
    fwe_set_device_rect(g()->plot_vp, plot);
    struct Case {
        float pref;
        int kind;
        double aspect;
        int hx, hy;
    } cases[] = {
        {1.0f, GRAPH_XY, 1.0, 3, 3},       // d = 3
        {1.0f, GRAPH_SURFACE, 1.0, 2, 2},  // halved on 3-D graphs: d = 1.5
        {0.2f, GRAPH_XY, 1.0, 1, 1},       // raised to 1 on screen
        {2.0f, GRAPH_XY, 1.5, 6, 9},       // d = 6, y = 6 x 1.5
    };
    for (const Case& k : cases) {
        app_settings.mark_size = k.pref;
        g()->kind = k.kind;
        cstyle_update_mark_sizes(k.aspect);
        EXPECT_EQ(cstyle_mark_half[0], k.hx) << k.pref << " " << k.kind;
        EXPECT_EQ(cstyle_mark_half[1], k.hy) << k.pref << " " << k.kind;
    }
    g()->kind = GRAPH_XY;
    app_settings.mark_size = 1.0f;
    cstyle_update_mark_sizes(1.0);
    EXPECT_EQ(cstyle_cap_half[0], 3);
}

TEST_F(Marks, TicLengthOnScreenAndOnDevices) {
    g()->tic_length = 10;
    EXPECT_EQ(plot_tic_length(1), 10);
    EXPECT_EQ(plot_tic_length(0), 6);  // 10 / 1.65 = 6.06
    app_settings.tic_size = 2.0f;      // 20, moved halfway back to 10
    EXPECT_EQ(plot_tic_length(1), 15);
    app_settings.tic_size = 0.1f;      // minor tics keep at least 2 pixels
    EXPECT_EQ(plot_tic_length(0), 2);
    app_settings.tic_size = 1.0f;
    fwe_device_kind = FWE_DEVICE_PRINT;
    EXPECT_EQ(plot_tic_length(0), -2);  // 10 x -0.2
    EXPECT_EQ(plot_tic_length(1), -3);  // -2 x 1.65 = -3.3
    cstyle_postscript = 1;
    EXPECT_EQ(plot_tic_length(0), -4);
    fwe_device_kind = FWE_DEVICE_SCREEN;
}

TEST(ColourRamp, SpectrumGreyAndValuesOutsideTheRange) {
    struct Case {
        double t;
        int gray, r, g, b;
    } cases[] = {
        {0.0, 0, 0, 0, 255},   {0.125, 0, 0, 127, 255}, {0.5, 0, 0, 255, 0}, {0.75, 0, 255, 255, 0},
        {1.0, 0, 255, 0, 0},   {0.5, 1, 127, 127, 127}, {-3.0, 0, 0, 0, 255},  // a stale range: clamped
        {7.0, 0, 255, 0, 0},   {7.0, 1, 255, 255, 255},
    };
    for (const Case& k : cases) {
        int rgb[3];
        cstyle_ramp_rgb(k.t, k.gray, rgb);
        EXPECT_EQ((std::vector<int>{rgb[0], rgb[1], rgb[2]}), (std::vector<int>{k.r, k.g, k.b})) << k.t;
    }
}

TEST_F(Marks, ColourRampRecordsTheRgbSlotAndEqualValuesAreGrey) {
    g()->colour_range[0] = 0;
    g()->colour_range[1] = 1;
    cstyle_colour_ramp(0.5);
    EXPECT_EQ(cstyle_point_colour, 19);
    const auto ops = only(drawn(), DrawOpcode::PointRgb);
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ((std::vector<int>{ops[0].x1, ops[0].y1, ops[0].x2}), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(dev_palette[19], RGB(0, 255, 0));
    g()->colour_range[1] = 0;
    cstyle_colour_ramp(0.0);
    EXPECT_EQ(cstyle_point_colour, 7);
}

// Error bars on a plot area 0..10 x 0..10 over 200 x 200 pixels at (0, 0).
class ErrorBars : public Marks {
protected:
    void SetUp() override {
        Marks::SetUp();
        fix_ranges(0, 10, 0, 10);
        fwe_select(obj);
        fwe_set_world(0, 0, 10, 10);
        map_invalidate_cache();
        plot_gap_marks = 0;
    }
    void bar(double x, double y, double e, int axis, int mark, int ends) {
        int32_t px, py;
        map_to_device_shifted(x, y, &px, &py);
        cstyle_draw_error_bar(x, y, e, 15, axis, mark, px, py, ends);
    }
};

TEST_F(ErrorBars, ValueModesAndHalves) {
    app_settings.error_value_kind = 1;  // "Error value"
    app_settings.error_half_bar = 0;    // "Entire bar": the error is halved
    EXPECT_DOUBLE_EQ(cstyle_error_half_width(5, 2), 1.0);
    app_settings.error_half_bar = 1;
    EXPECT_DOUBLE_EQ(cstyle_error_half_width(5, -2), 2.0);
    app_settings.error_value_kind = 0;  // "(Error) * (X or Y value)"
    EXPECT_DOUBLE_EQ(cstyle_error_half_width(5, 0.1), 0.5);
    app_settings.error_value_kind = 1;
    app_settings.error_half_bar = 1;
    bar(5, 5, 2, 1, 0, 1);  // upper half only: from the point up to y = 7 and a cap
    EXPECT_EQ(segments(drawn()), (std::vector<Seg>{{100, 100, 100, 60}, {96, 60, 104, 60}}));
    dl_clear(obj);
    bar(5, 5, 2, 0, 0, 3);  // x bar, both halves, vertical caps
    EXPECT_EQ(segments(drawn()),
              (std::vector<Seg>{{100, 100, 140, 100}, {140, 96, 140, 104}, {100, 100, 60, 100}, {60, 96, 60, 104}}));
}

TEST_F(ErrorBars, GapAtTheMarkAndBarsCoveredByTheMark) {
    app_settings.error_value_kind = 1;
    app_settings.error_half_bar = 1;
    plot_gap_marks = 1;
    bar(5, 5, 2, 1, 1, 1);
    EXPECT_EQ(segments(drawn()), (std::vector<Seg>{{100, 96, 100, 60}, {96, 60, 104, 60}}));
    dl_clear(obj);
    bar(5, 5, 0.1, 1, 1, 3);  // 2 pixels, inside the mark: nothing
    EXPECT_TRUE(drawn().empty());
}

TEST_F(ErrorBars, LogAxisFloorAndTheHalfAwayFromTheBarBase) {
    app_settings.error_value_kind = 1;
    app_settings.error_half_bar = 1;
    g()->linear[1] = 0;
    fix_ranges(0, 10, 1, 100);
    fwe_select(obj);
    fwe_set_world(0, 0, 10, 2);
    map_invalidate_cache();
    map_log_flag = 1;
    bar(5, 10, 20, 1, 0, 2);  // 10 - 20 < 0: the lower end sits at the axis minimum y = 1
    const auto segs = segments(drawn());
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_EQ(segs[0].y2, 200);
    map_log_flag = 0;
    g()->linear[1] = 1;
    fix_ranges(0, 10, 0, 10);
    fwe_select(obj);
    fwe_set_world(0, 0, 10, 10);
    map_invalidate_cache();
    dl_clear(obj);
    cstyle_bars_mode = 1;
    cstyle_bar_base_y = 200;  // base at y = 0: the bar at y = 5 shows only its upper half
    bar(5, 5, 2, 1, 0, 3);
    EXPECT_EQ(segments(drawn()).front(), (Seg{100, 100, 100, 60}));
    EXPECT_EQ(segments(drawn()).size(), 2u);
}

}  // namespace
