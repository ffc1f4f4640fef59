// Axis drawing recorded at known device coordinates: tic direction settings, mirrored tics,
// log decades, manual tics, date labels, an axis far from zero, and the axis commands.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "plot/data/command_line.h"
#include "plot/data/reader.h"
#include "plot/graph/autorange.h"
#include "plot/graph/axis_draw.h"
#include "plot/graph/axis_tics.h"
#include "plot/graph/manual_tics.h"
#include "plot/graph/tic_labels.h"
#include "plot/kernel/device.h"
#include "plot/kernel/display_list.h"
#include "plot/kernel/draw.h"
#include "plot/kernel/viewport.h"
#include "plot/render/transform.h"
#include "plot/shell/settings.h"
#include "tests/support/model_env.h"

namespace {

struct Line {
    int32_t x1, y1, x2, y2;
    int colour;
    bool operator==(const Line& o) const {
        return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2 && colour == o.colour;
    }
};

std::ostream& operator<<(std::ostream& os, const Line& l) {
    return os << "(" << l.x1 << "," << l.y1 << ")-(" << l.x2 << "," << l.y2 << ") c" << l.colour;
}

// The plot lies at x 60 .. 630 and y 20 .. 430 (device pixels, y down); x runs 0 .. 10 and
// y 0 .. 100 with fixed ends, so x = v maps to 60 + 57 v and y = v to 430 - 4.1 v.
class AxisDraw : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        make_page_viewports();
        curve = make_curve({{1, 10}, {9, 90}}, "xy");
        g()->tic_length = 10;
        fix(0, 0, 10);
        fix(1, 0, 100);
    }
    void TearDown() override {
        for (int d = 0; d < 3; ++d)
            while (ManualTicRecord* t = g()->manual_tics[d]) {
                g()->manual_tics[d] = t->next;
                delete t;
            }
        ModelTest::TearDown();
    }
    GraphRecord* g() { return graph_current; }
    void fix(int d, double lo, double hi) {
        g()->auto_end[axis_low_slot(d)] = g()->auto_end[axis_high_slot(d)] = 0;
        g()->range[axis_low_slot(d)] = lo;
        g()->range[axis_high_slot(d)] = hi;
        g()->range_f[axis_low_slot(d)] = float(lo);
        g()->range_f[axis_high_slot(d)] = float(hi);
    }
    static std::vector<Line> lines_of(int32_t h) {
        std::vector<Line> out;
        if (!h || !obj_exists(h)) return out;
        for (const DisplayBlock* b = obj_lookup(h)->first; b; b = b->next)
            for (int i = 0; i < b->count; ++i)
                if (b->op[i] == DrawOpcode::Line) out.push_back({b->v[i][0], b->v[i][1], b->v[i][2], b->v[i][3], b->colour[i]});
        return out;
    }
    static bool has(const std::vector<Line>& lines, const Line& l) {
        for (const Line& x : lines)
            if (x == l) return true;
        return false;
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
    // Device y of the first character of an object.
    static int32_t first_char_y(int32_t h) {
        for (const DisplayBlock* b = obj_lookup(h)->first; b; b = b->next)
            for (int i = 0; i < b->count; ++i)
                if (b->op[i] == DrawOpcode::Char) return b->v[i][1];
        return -1;
    }
    CurveRecord* curve = nullptr;
};

// The x tic at 0 and the y tic at 0 by tic look: inside (into the plot), outside, crossing the
// axis; each mirrored at the opposite edge of a bordered plot, pointing into the plot there.
struct TicLookCase {
    const char* name;
    float tic_size;
    uint8_t direction;
    Line x_tic, x_mirror, y_tic, y_mirror;
};

TEST_F(AxisDraw, TicLookDecidesWhereTicsPoint) {
    const TicLookCase cases[] = {
        {"inside", 1.0f, 0, {60, 430, 60, 420, 15}, {60, 20, 60, 30, 15}, {60, 430, 70, 430, 15}, {630, 430, 620, 430, 15}},
        {"outside", -1.0f, 0, {60, 430, 60, 440, 15}, {60, 20, 60, 10, 15}, {60, 430, 50, 430, 15}, {630, 430, 640, 430, 15}},
        {"across", 1.0f, 2, {60, 425, 60, 435, 15}, {60, 25, 60, 15, 15}, {65, 430, 55, 430, 15}, {625, 430, 635, 430, 15}},
    };
    g()->border = 1;
    for (const TicLookCase& c : cases) {
        SCOPED_TRACE(c.name);
        app_settings.tic_size = c.tic_size;
        app_settings.tics_position = c.direction;
        axis_autorange(3);
        const std::vector<Line> x = lines_of(g()->axis_obj[0]), y = lines_of(g()->axis_obj[1]);
        EXPECT_TRUE(has(x, c.x_tic)) << c.x_tic;
        EXPECT_TRUE(has(x, c.x_mirror)) << c.x_mirror;
        EXPECT_TRUE(has(y, c.y_tic)) << c.y_tic;
        EXPECT_TRUE(has(y, c.y_mirror)) << c.y_mirror;
        // The axis lines along the bottom and the left edge.
        EXPECT_TRUE(has(x, {60, 430, 630, 430, 15}));
        EXPECT_TRUE(has(y, {60, 430, 60, 20, 15}));
    }
}

TEST_F(AxisDraw, LabelsMoveAwayFromTicsThatReachOutOfThePlot) {
    axis_autorange(3);
    const int32_t inside = first_char_y(g()->axis_aux_obj[0]);
    app_settings.tic_size = -1.0f;
    axis_autorange(3);
    const int32_t outside = first_char_y(g()->axis_aux_obj[0]);
    app_settings.tic_size = 1.0f;
    app_settings.tics_position = 2;
    axis_autorange(3);
    const int32_t across = first_char_y(g()->axis_aux_obj[0]);
    // Screen gap: 4 for tics inside; 2 plus the tic length outside; 2 plus half of it across.
    EXPECT_EQ(outside - inside, -2 + 10);
    EXPECT_EQ(across - inside, -2 + 5);
    EXPECT_EQ(chars_of(g()->axis_aux_obj[0]), "0246810");
}

TEST_F(AxisDraw, NoMirroredTicsWithoutBorderOrAwayFromTheDefaultPosition) {
    g()->border = 0;
    axis_autorange(3);
    for (const Line& l : lines_of(g()->axis_obj[0])) EXPECT_GT(l.y1, 400) << l;
    g()->border = 1;
    g()->axis_pos_code[0] = 'u';
    g()->axis_pos_value[0] = 50;  // the x axis across the middle, at y = 50
    axis_autorange(3);
    const std::vector<Line> x = lines_of(g()->axis_obj[0]);
    EXPECT_TRUE(has(x, {60, 225, 60, 215, 15}));
    for (const Line& l : x) EXPECT_NE(l.y1, 20) << l;
    EXPECT_EQ(g()->axis_pos_px[0], 225);
    EXPECT_TRUE(has(x, {60, 225, 630, 225, 23}));  // a moved axis line on the screen
}

TEST_F(AxisDraw, MajorAndMinorTicsSwitchedOff) {
    g()->border = 0;
    axis_autorange(3);
    const size_t all = lines_of(g()->axis_obj[0]).size();
    EXPECT_EQ(all, 6u + 5u + 1u);  // 0 .. 10 by 2 with one minor tic between, and the line
    g()->major_tics[0] = 0;
    axis_autorange(3);
    EXPECT_EQ(lines_of(g()->axis_obj[0]).size(), 5u + 1u);
    EXPECT_EQ(chars_of(g()->axis_aux_obj[0]), "0246810");  // the labels stay
    g()->minor_tics[0] = 0;
    axis_autorange(3);
    EXPECT_EQ(lines_of(g()->axis_obj[0]).size(), 1u);
    EXPECT_EQ(chars_of(g()->axis_aux_obj[0]), "");
}

TEST_F(AxisDraw, LogDecadesAtTheirDevicePositions) {
    g()->linear[0] = 0;
    fix(0, 1, 1000);
    axis_autorange(3);
    const std::vector<Line> x = lines_of(g()->axis_obj[0]);
    // 570 pixels for three decades: 190 each; 2 x a decade lies log10(2) x 190 further on.
    for (int32_t px : {60, 250, 440, 630}) EXPECT_TRUE(has(x, {px, 430, px, 420, 15})) << px;
    const int32_t two = 60 + int32_t(std::lround(190 * std::log10(2.0)));
    bool found = false;
    for (const Line& l : x) found = found || (std::abs(l.x1 - two) <= 1 && l.colour == 7 && l.y1 == 430);
    EXPECT_TRUE(found);
    EXPECT_EQ(chars_of(g()->axis_aux_obj[0]), "1101001000");
}

TEST_F(AxisDraw, AxisFarFromZeroKeepsItsTicsInPlace) {
    // In single precision both ends are 1e7: the plot's own world window has no width.
    fix(0, 1e7, 1e7 + 0.5);
    axis_autorange(3);
    ASSERT_EQ(axis_far_from_zero(0), 1);
    const std::vector<Line> x = lines_of(g()->axis_obj[0]);
    const double a0 = g()->tic_range[0], s = g()->tic_spacing[0];
    ASSERT_GT(g()->tic_count[0], 1);
    for (int i = 0; i <= g()->tic_count[0]; ++i) {
        const double v = a0 + i * s;
        if (v < 1e7 || v > 1e7 + 0.5) continue;
        const int32_t px = 60 + int32_t(std::lround((v - 1e7) / 0.5 * 570));
        bool found = false;
        for (const Line& l : x) found = found || (std::abs(l.x1 - px) <= 1 && l.y2 == 420);
        EXPECT_TRUE(found) << "tic " << i << " at " << px;
    }
    EXPECT_EQ(axis_value_shift, 0);
    float world[4];
    fwe_world_f(g()->plot_vp, world);
    EXPECT_EQ(world[0], 1e7f);  // the window is back as it was
}

TEST_F(AxisDraw, ManualTicReplacesTheAutomaticOneAndDrawsItsGridLine) {
    g()->manual_tics[0] = new ManualTicRecord{0, 4.001f, "M", nullptr};
    g()->grid_on = 1;
    g()->grid_density[0] = 'm';
    const int32_t frame[4] = {10, 10, 650, 490};
    fwe_select(g()->frame_vp);
    g()->grid_obj[0] = fwe_create_px(frame, FWE_KIND_CHILD);
    axis_autorange(3);
    // 0 2 M 6 8 10: the tic at 4 lies within 0.001 x 2 of the manual one and gives way.
    EXPECT_EQ(chars_of(g()->axis_aux_obj[0]), "02681" "0M");
    const std::vector<Line> grid = lines_of(g()->grid_obj[0]);
    ASSERT_EQ(grid.size(), 1u);
    EXPECT_EQ(grid[0].x1, 60 + int32_t(std::lround(4.001 * 57)));
    g()->manual_tics[0]->value = 4.01f;  // farther off: both are drawn
    axis_autorange(3);
    EXPECT_EQ(chars_of(g()->axis_aux_obj[0]), "0246810M");
}

TEST_F(AxisDraw, TimeAxisLabelsAreTimesOfDay) {
    curve->col_time = curve->col_x;
    fix(0, 0, 0.041667);
    axis_autorange(3);  // the drawing finds the time column
    ASSERT_EQ(g()->date_mode[0], 2);
    axis_autorange(3);  // and the tics are chosen in seconds
    // 0 .. 4000 s by 1000; the tic at 4000 s lies beyond the range's end at one hour.
    EXPECT_EQ(chars_of(g()->axis_aux_obj[0]), "00:00:00" "00:16:40" "00:33:20" "00:50:00");
    EXPECT_EQ(tic_rich_labels, 1);
}

TEST_F(AxisDraw, DateLabelsAreReadBackFromPlainOrExponentLabels) {
    curve->col_date = curve->col_x;
    fix(0, 35125, 35135);  // 03/01/96 .. 03/11/96
    axis_autorange(3);
    ASSERT_EQ(g()->date_mode[0], 1);
    const std::string plain = chars_of(g()->axis_aux_obj[0]);
    EXPECT_EQ(plain.substr(0, 8), "03/01/96");
    // Labels in exponent form are written with "E" on date axes, so they read back whole.
    tic_set_max_label_digits(3);
    axis_autorange(3);
    EXPECT_EQ(chars_of(g()->axis_aux_obj[0]), plain);
}

TEST_F(AxisDraw, DateLabelsCountFromTheGraphsBaseDay) {
    // A file's dates are stored relative to the first one read; the labels are the dates again.
    curve->col_date = curve->col_x;
    g()->base_day = 35125;  // 03/01/96
    fix(0, 0, 10);
    axis_autorange(3);
    ASSERT_EQ(g()->date_mode[0], 1);
    EXPECT_EQ(chars_of(g()->axis_aux_obj[0]).substr(0, 8), "03/01/96");
}

TEST_F(AxisDraw, PolarRadiusAxesCrossAtTheCentreWithCircleGrid) {
    g()->kind = GRAPH_POLAR;
    g()->border = 1;
    g()->grid_on = 1;
    g()->grid_density[0] = 'h';
    const int32_t frame[4] = {10, 10, 650, 490};
    fwe_select(g()->frame_vp);
    g()->grid_obj[0] = fwe_create_px(frame, FWE_KIND_CHILD);
    fix(1, 0, 10);
    axis_autorange(3);
    // The window is -10 .. 10 both ways: the centre at (345, 225), 28.5 pixels per unit.
    const std::vector<Line> x = lines_of(g()->axis_obj[0]);
    EXPECT_TRUE(has(x, {459, 225, 459, 215, 15}));  // the labelled tic at 4
    EXPECT_TRUE(has(x, {231, 225, 231, 215, 15}));  // and on the other half of the diameter
    for (const Line& l : x) EXPECT_NE(l.y1, 20) << l;  // no mirrored tics on polar graphs
    const std::vector<Line> y = lines_of(g()->axis_obj[1]);
    EXPECT_TRUE(has(y, {345, 430, 345, 20, 15}));  // the y axis through the centre
    // Grid circles at the labelled radii strictly inside the ends, and the outer circle.
    int circles = 0;
    for (const DisplayBlock* b = obj_lookup(g()->grid_obj[0])->first; b; b = b->next)
        for (int i = 0; i < b->count; ++i)
            if (b->op[i] == DrawOpcode::Ellipse) {
                ++circles;
                EXPECT_EQ(b->v[i][0], 345);
                EXPECT_EQ(b->v[i][1], 225);
            }
    EXPECT_EQ(circles, 4);  // 2, 4, 6, 8 (the other half's tics lie outside the ends)
    bool outer = false;
    for (const DisplayBlock* b = obj_lookup(g()->axis_obj[1])->first; b; b = b->next)
        for (int i = 0; i < b->count; ++i) outer = outer || (b->op[i] == DrawOpcode::Ellipse && b->v[i][2] == 285 + 1);
    EXPECT_TRUE(outer);
}

TEST_F(AxisDraw, AlternateXAxisAtTheTopPointsItsTicsDown) {
    GraphRecord* alt = graph_new_record();
    ASSERT_NE(alt, nullptr);
    g()->alternate = alt;
    alt->owner = g();
    alt->frame_vp = g()->frame_vp;
    alt->plot_vp = g()->plot_vp;
    alt->tic_length = -10;
    alt->axis_role[0] = 1;
    alt->axes_sel[0] = 1;
    alt->axis_pos_code[0] = 't';
    g()->axes_sel[0] = 1;
    g()->axis_pos_code[0] = 'b';
    g()->border = 1;
    GraphRecord* graph = g();
    graph_current = alt;
    fix(0, 0, 1);
    fix(1, 0, 100);
    graph_current = graph;
    axis_autorange(3);
    const std::vector<Line> top = lines_of(alt->axis_obj[0]);
    EXPECT_TRUE(has(top, {60, 20, 60, 30, 15}));  // into the plot from the top edge
    EXPECT_TRUE(has(top, {60, 20, 630, 20, 15}));
    EXPECT_EQ(alt->axis_pos_px[0], 20);
    EXPECT_LT(first_char_y(alt->axis_aux_obj[0]), 20);  // labels above the plot
    // The graph's own x axis has moved to 'b': no copy of its tics at the top.
    for (const Line& l : lines_of(g()->axis_obj[0])) EXPECT_NE(l.y1, 20) << l;
    app_settings.tic_size = -1.0f;  // outside: up from the top edge
    axis_autorange(3);
    EXPECT_TRUE(has(lines_of(alt->axis_obj[0]), {60, 20, 60, 10, 15}));
    alt->curves = nullptr;
}

TEST_F(AxisDraw, MirrorTagAnchorNearTheFarEnd) {
    axis_autorange(3);
    int32_t x = 0, y = 0;
    axis_end_tag_position(g(), 1, &x, &y);
    EXPECT_EQ(x, 60 - 5 - 3);
    EXPECT_EQ(y, 20 + 5 - 2);
    axis_end_tag_position(g(), 0, &x, &y);
    EXPECT_EQ(x, 630 - 5 - 3);
    EXPECT_EQ(y, 430 + 5 - 2);
}

// Commands in a command file take their answers from the words that follow.
class AxisCommands : public AxisDraw {
protected:
    void run_with(std::initializer_list<const char*> words, void (*command)()) {
        std::vector<const char*> list(words);
        list.push_back(nullptr);
        cmd_file_depth = 1;
        rd_set_word_list(list.data());
        command();
        cmd_file_depth = 0;
    }
};

TEST_F(AxisCommands, TicTogglesSetTheChosenAxis) {
    run_with({"x", "off"}, axis_toggle_major_tics);
    EXPECT_EQ(g()->major_tics[0], 0);
    EXPECT_EQ(g()->major_tics[1], 1);
    EXPECT_EQ(g()->modified, 1);
    g()->axis_hidden[1] = 1;
    run_with({"y", "off"}, axis_toggle_minor_tics);
    EXPECT_EQ(g()->minor_tics[1], 0);
    EXPECT_EQ(g()->axis_hidden[1], 1);
    run_with({"y", "on"}, axis_toggle_minor_tics);
    EXPECT_EQ(g()->minor_tics[1], 1);
    EXPECT_EQ(g()->axis_hidden[1], 0);  // switching tics on shows the axis
    run_with({"q"}, axis_toggle_major_tics);  // not an axis: nothing
    EXPECT_EQ(g()->major_tics[1], 1);
}

TEST_F(AxisCommands, PositionPromptMovesTheAxis) {
    static int dim = 0;
    auto prompt = [] { axis_prompt_position(dim); };
    dim = 1;
    run_with({"2.5"}, prompt);
    EXPECT_EQ(g()->axis_pos_code[1], 'u');
    EXPECT_FLOAT_EQ(g()->axis_pos_value[1], 2.5f);
    run_with({"2.5x"}, prompt);  // unreadable: the default position
    EXPECT_EQ(g()->axis_pos_code[1], 0);
    // Polar graphs choose a side; an unknown letter changes nothing.
    g()->kind = GRAPH_POLAR;
    g()->polar_side[0] = 'c';
    dim = 0;
    run_with({"t"}, prompt);
    EXPECT_EQ(g()->polar_side[0], 't');
    run_with({"q"}, prompt);
    EXPECT_EQ(g()->polar_side[0], 't');
    g()->kind = GRAPH_XY;
}

TEST_F(AxisCommands, AutorangeCommandFreesFixedEnds) {
    g()->auto_end[1] = g()->auto_end[3] = 1;  // y follows the data, but keeps its range until autoranged
    g()->range[1] = -50;
    axis_autorange_command(0);
    EXPECT_EQ(g()->auto_end[0], 1);
    EXPECT_EQ(g()->auto_end[2], 1);
    // The data 1 .. 9, then the graph's redraw takes the ends of the tics: 0 .. 9 by 3.
    EXPECT_DOUBLE_EQ(g()->extent[0], 1);
    EXPECT_DOUBLE_EQ(g()->extent[2], 9);
    EXPECT_DOUBLE_EQ(g()->range[0], 0);
    EXPECT_DOUBLE_EQ(g()->range[2], 9);
    EXPECT_DOUBLE_EQ(g()->range[1], -50);  // y is not autoranged
    axis_autorange_command(3);
    EXPECT_DOUBLE_EQ(g()->range[1], 0);  // the data 10 .. 90 with tics 0 .. 90
    EXPECT_DOUBLE_EQ(g()->range[3], 90);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(g()->auto_end[s], 1) << s;
}

TEST_F(AxisCommands, AutorangeOfXInsideAFixedYRangeStaysFixed) {
    make_curve({{0, 0.5f}, {5, 0.5f}, {20, 60}}, "xy");
    fix(1, 0, 50);
    axis_autorange_command(0);
    // Only the points with y in 0 .. 50 count: x 0 .. 5.
    EXPECT_DOUBLE_EQ(g()->range[0], 0);
    EXPECT_DOUBLE_EQ(g()->range[2], 5);
    EXPECT_EQ(g()->auto_end[0], 0);
    EXPECT_EQ(g()->auto_end[2], 0);
    EXPECT_EQ(axis_restricted[0], 0);
    // The curves' own extents are as before the restricted scan.
    EXPECT_FLOAT_EQ(curve->extents[2], 9);
}

TEST_F(AxisCommands, FinishedGridCurveKeepsTheZAutoFlags) {
    // x max fixed, z free: the z scan of a new grid curve must use the z flags.
    g()->auto_end[2] = 0;
    g()->auto_end[4] = g()->auto_end[5] = 1;
    make_curve({{1, 2, 3}, {4, 5, 6}}, "z");
    EXPECT_EQ(g()->auto_end[4], 1);
    EXPECT_EQ(g()->auto_end[5], 1);
    EXPECT_EQ(g()->auto_end[2], 0);
}

}  // namespace
