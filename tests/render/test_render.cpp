// Tests of the curve model, point cursors and curve data extents.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "plot/kernel/viewport.h"
#include "tests/support/model_env.h"

namespace {

using Rows = std::vector<std::vector<float>>;

// x equals the row number, so a seek to row 120 can be checked by reading x 120 back.
Rows xy_rows(int n, float (*f)(int)) {
    Rows r;
    for (int i = 0; i < n; ++i) r.push_back({float(i), f(i)});
    return r;
}

// Opens slot 0 on the curve with a plot box that holds everything.
void open_all(const CurveRecord* c) {
    // The window goes in before the open because the slot takes its plot box from the window when
    // it is opened; the log x test reads pts_slots[0].box straight after pts_open.
    fwe_set_world_of_f(c->id, -1e30f, -1e30f, 1e30f, 1e30f);
    pts_open(c->id, 0);
}

// Reads on from where slot n stands and does not rewind, so a second walk after the end needs a
// new open. The size limit turns a cursor that never ends into a failed size check instead of a
// hang.
std::vector<std::pair<float, float>> walk(int n = 0) {
    std::vector<std::pair<float, float>> out;
    float x, y;
    while (pts_advance(&x, &y, n, 0, 1) && out.size() < 100000) out.emplace_back(x, y);
    return out;
}

class CurveModel : public ModelTest {};

// The lowest style with the fewest uses wins: after 0, 0, 1 style 2 is unused and is chosen, and
// with 0 to 13 used once each the tie goes to 0. A curve with a colour column starts from 2 in an
// empty graph.
TEST_F(CurveModel, StyleChoiceByLeastUse) {
    struct Case {
        std::vector<int> styles;
        bool colour;
        int want;
    };
    const std::vector<Case> cases = {
        {{}, false, 0}, {{0, 1, 2}, false, 3}, {{}, true, 2}, {{0, 0, 1}, false, 2}, {{1, 2}, false, 0},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, false, 0},
    };
    for (const auto& c : cases) {
        model_reset();
        for (int s : c.styles) {
            // make_curve gives the curve a style of its own, so the wanted one is written over it
            // before the uses are counted.
            CurveRecord* k = make_curve({{1, 2}}, "xy");
            k->style = uint8_t(s);
        }
        CurveRecord probe{};
        // Must be set even when there is no colour: the zeroed record would hold 0, which is a
        // valid column number, while -1 stands for no column.
        probe.col_colour = c.colour ? 2 : -1;
        EXPECT_EQ(cstyle_choose_style(graph_current, &probe), c.want);
    }
}

TEST_F(CurveModel, FinishingOrderAndDefaults) {
    CurveRecord* map = make_curve({{1, 2, 3}, {4, 5, 6}}, "z");
    ASSERT_EQ(map->kind, GRAPH_CONTOUR);
    CurveRecord* xy = make_curve({{1, 2}}, "xy");
    EXPECT_EQ(graph_current->curves, map);  // x-y curves go behind a map so they draw over it
    EXPECT_EQ(map->next, xy);

    model_reset();
    CurveRecord* a = make_curve({{1, 2}}, "xy");
    CurveRecord* b = make_curve({{1, 2}}, "xy");
    EXPECT_EQ(graph_current->curves, b);  // newest first
    EXPECT_EQ(b->next, a);
    // Reversed numbering appends at the tail instead of the head, so the list reads b, a, c.
    app_settings.reverse_curve_numbering = 1;
    CurveRecord* c = make_curve({{1, 2}}, "xy");
    EXPECT_EQ(a->next, c);

    model_reset();
    // The curve stores one less than the setting: 3 here gives a line_weight of 2.
    app_settings.default_line_weight = 3;
    cstyle_default_bars = 1;
    CurveRecord* w = make_curve({{1, 2}}, "xy");
    EXPECT_EQ(w->line_weight, 2);
    EXPECT_EQ(w->bars, 1);
    EXPECT_EQ(w->marks, 1);
    app_settings.default_line_weight = 1;
    cstyle_default_bars = 0;
}

TEST_F(CurveModel, PendingCurveWithoutValues) {
    ASSERT_EQ(cstyle_new_curve_record(), 1);
    CurveRecord* p = cstyle_pending_curve;
    ASSERT_EQ(cstyle_new_curve_record(), 1);
    EXPECT_EQ(cstyle_pending_curve, p);  // nothing new while one is pending
    // The style is still open at this point; 255 lies outside the styles 0 to 13.
    EXPECT_EQ(p->style, 255);
    EXPECT_EQ(p->connect, 2);
    EXPECT_EQ(p->col_time, -1);
    EXPECT_EQ(p->axes[0], -1);
    EXPECT_EQ(p->axes[2], 0);
    // Gives the record an owned string, so that finishing without values has something to release.
    // The finish returns 0, clears the pointer and keeps the same record pending for reuse.
    sz_set_owned("source", &p->source);
    EXPECT_EQ(cstyle_finish_curve(), 0);
    EXPECT_EQ(p->source, nullptr);
    EXPECT_EQ(cstyle_finish_curve(), 0);  // a second finish frees nothing twice
    EXPECT_EQ(cstyle_pending_curve, p);
}

TEST_F(CurveModel, StyleTables) {
    CurveRecord c{};
    c.style = 2;
    EXPECT_EQ(cstyle_colour(&c), 15);
    EXPECT_EQ(cstyle_dash_mask(&c), 0xf99f);
    // Style 14 sends each lookup to the custom fields. The colour goes through a table (14 gives
    // 7), while the mark number comes back unchanged.
    c.style = 14;
    c.custom_colour = 14;
    c.custom_dash = 14;  // the dash table has no fifteenth entry
    c.custom_mark = 201;
    EXPECT_EQ(cstyle_colour(&c), 7);
    EXPECT_EQ(cstyle_dash_mask(&c), 0xcfcf);
    EXPECT_EQ(cstyle_mark_type(&c), 201);
}

TEST_F(CurveModel, StyleToggles) {
    cstyle_default_marks = 1;
    cstyle_toggle_marks();
    EXPECT_EQ(cstyle_default_marks, 0);
    // Inside a command file the word decides, not the old state: the flag is already 0, so a plain
    // flip would turn it to 1, while "off" leaves it at 0.
    cmd_file_depth = 1;
    const char* off[] = {"off", nullptr};
    rd_set_word_list(off);
    cstyle_toggle_marks();
    EXPECT_EQ(cstyle_default_marks, 0);
    sz_free_word_list();
    cmd_file_depth = 0;
    cstyle_default_marks = 1;
    // A cycled curve keeps its own flags.
    CurveRecord* k = make_curve({{1, 2}}, "xy");
    k->marks = 0;
    // With cycling on, applying the defaults must not copy the default marks of 1 over the curve's
    // own 0.
    cstyle_cycling = 1;
    cstyle_apply_defaults(k);
    cstyle_cycling = 0;
    EXPECT_EQ(k->marks, 0);
}

// With a lone y column the cursor supplies x as a running number from 0. It has to carry on over
// the block border: row 100 is the first of the second block and must get x 100, not 0.
TEST_F(CurveModel, CursorRunningNumberAcrossBlocks) {
    Rows rows;
    for (int i = 0; i < 137; ++i) rows.push_back({float(i * 2)});
    CurveRecord* c = make_curve(rows, "y");
    EXPECT_EQ(block_rows(c), (std::vector<int>{100, 37}));
    open_all(c);
    auto pts = walk();
    ASSERT_EQ(pts.size(), 137u);
    for (int i = 0; i < 137; ++i) {
        EXPECT_EQ(pts[size_t(i)].first, float(i));
        EXPECT_EQ(pts[size_t(i)].second, float(2 * i));
    }
    EXPECT_EQ(pts_curve_rows(c->id), 137);
}

TEST_F(CurveModel, CursorPlotBox) {
    CurveRecord* c = make_curve({{1, 10}, {2, 20}, {3, 30}, {0.5f, 20}}, "xy");
    // The arguments are x min, y min, x max, y max. (1, 10) and (2, 20) sit on corners and count,
    // (3, 30) is out on both axes, and (0.5, 20) is out on x alone.
    fwe_set_world_of_f(c->id, 1, 10, 2, 20);  // a point exactly on the edge is inside
    pts_open(c->id, 0);
    auto pts = walk();
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[1].first, 2);
    EXPECT_EQ(pts_count_in_box(c->id), 2);

    // Log x: world window 0..2 is the box 1..100.
    CurveRecord* l = make_curve({{1, 0.5f}, {100, 0.5f}, {150, 0.5f}}, "xy");
    // On a log axis the window is in powers of ten, but the slot's box is in data units, so points
    // are compared without taking logs: x 1 and 100 pass and 150 does not.
    graph_current->linear[0] = 0;
    fwe_set_world_of_f(l->id, 0, 0, 2, 1);
    pts_open(l->id, 0);
    EXPECT_NEAR(pts_slots[0].box[0], 1.0f, 1e-4);
    EXPECT_NEAR(pts_slots[0].box[2], 100.0f, 1e-3);
    EXPECT_EQ(walk().size(), 2u);
    graph_current->linear[0] = 1;
}

TEST_F(CurveModel, CursorGrid) {
    Rows rows = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    CurveRecord* c = make_curve(rows, "z");
    // extent holds x min, y min, x max, y max. Four columns over 0 to 3 and three rows over 0 to 2
    // give a spacing of 1 both ways. The first data row lies at the top, so point 4, the start of
    // the second row, is at (0, 1).
    graph_current->extent[0] = 0;
    graph_current->extent[2] = 3;
    graph_current->extent[1] = 0;
    graph_current->extent[3] = 2;
    open_all(c);
    std::vector<float> zs;
    std::vector<std::pair<float, float>> pts;
    float x, y;
    while (pts_next(&x, &y)) {
        pts.emplace_back(x, y);
        zs.push_back(pts_z);
    }
    ASSERT_EQ(pts.size(), 12u);
    EXPECT_EQ(pts[0], std::make_pair(0.0f, 2.0f));
    EXPECT_EQ(pts[3], std::make_pair(3.0f, 2.0f));
    EXPECT_EQ(pts[4], std::make_pair(0.0f, 1.0f));
    EXPECT_EQ(pts[11], std::make_pair(3.0f, 0.0f));
    for (int i = 0; i < 12; ++i) EXPECT_EQ(zs[size_t(i)], float(i + 1));
    // A grid of one column has no x spacing, not a division by zero.
    CurveRecord* one = make_curve({{1}, {2}}, "z");
    open_all(one);
    ASSERT_TRUE(pts_next(&x, &y));
    EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
}

TEST_F(CurveModel, CursorGridWalkModes) {
    CurveRecord* c = make_curve({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}, "z");
    graph_current->extent[0] = 0;
    graph_current->extent[2] = 3;
    graph_current->extent[1] = 0;
    graph_current->extent[3] = 2;
    fwe_set_world_of_f(c->id, -1e30f, -1e30f, 1e30f, 1e30f);
    // In this mode x is the column number and y the grid value, and the walk stops at the end of
    // the row. The next walk goes on with the second row, after a skip of minus the row width of
    // 4, and x starts from 0 again.
    pts_grid_walk = PTS_GRID_ROW;  // one row as an x-y sequence, then the next row
    pts_open(c->id, 0);
    auto row = walk();
    EXPECT_EQ(row, (std::vector<std::pair<float, float>>{{0, 1}, {1, 2}, {2, 3}, {3, 4}}));
    pts_skip_grid(-4);
    row = walk();
    EXPECT_EQ(row, (std::vector<std::pair<float, float>>{{0, 5}, {1, 6}, {2, 7}, {3, 8}}));
    pts_grid_walk = PTS_GRID_COLUMN;  // one column down the rows
    pts_open(c->id, 0);
    // Columns count from 0, so 1 picks the values 2, 6, 10. The column is chosen after the open
    // and before the first read.
    pts_grid_col = 1;
    EXPECT_EQ(walk(), (std::vector<std::pair<float, float>>{{0, 2}, {1, 6}, {2, 10}}));
    pts_grid_walk = PTS_GRID_COLUMN_Z;  // one column with its grid x and y, the values as z
    pts_open(c->id, 0);
    pts_grid_col = 2;
    std::vector<float> zs;
    float x, y;
    while (pts_next(&x, &y)) {
        EXPECT_EQ(x, 2);
        // zs still holds the number of rows read so far, so y must run 0, 1, 2 from the first data
        // row on. That is the reverse of the normal grid walk above, which starts at the top.
        EXPECT_EQ(y, float(zs.size()));
        zs.push_back(pts_z);
    }
    EXPECT_EQ(zs, (std::vector<float>{3, 7, 11}));
    pts_grid_walk = PTS_GRID_NORMAL;
}

TEST_F(CurveModel, CursorInterpolatesAtTheWantedX) {
    CurveRecord* c = make_curve({{0, 0}, {10, 100}, {20, 200}}, "xy");
    open_all(c);
    pts_interpolate = 1;
    float x, y;
    // x 5 lies halfway between (0, 0) and (10, 100), which gives 50. The wanted x values rise from
    // call to call, as the cursor moves forward through the points.
    ASSERT_TRUE(pts_next_at_x(&x, &y, 0, 5));
    EXPECT_FLOAT_EQ(y, 50);
    ASSERT_TRUE(pts_next_at_x(&x, &y, 0, 10));  // the point's own x: no interpolation
    EXPECT_FLOAT_EQ(y, 100);
    pts_interpolate = 0;
}

TEST_F(CurveModel, CursorMissingPoints) {
    CurveRecord* c = make_curve({{1, 1}, {2, DATA_MISSING}, {3, 3}}, "xy");
    open_all(c);
    EXPECT_EQ(walk().size(), 2u);
    pts_keep_missing = 1;  // the save writer receives missing points
    // The first walk ran to the end, so the curve is opened again to start from the first point.
    open_all(c);
    auto pts = walk();
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_EQ(pts[1].second, DATA_MISSING);
    pts_keep_missing = 0;
}

TEST_F(CurveModel, CursorErrorsTimeAndSwap) {
    // The columns are x, y and two errors. The first row has a missing first error, the second an
    // infinite x with real errors of 1.
    CurveRecord* c = make_curve({{1, 2, DATA_MISSING, 0.5f}, {DATA_INF_PLUS, 2, 1, 1}}, "xyee");
    open_all(c);
    float x, y;
    ASSERT_TRUE(pts_next(&x, &y));
    EXPECT_EQ(pts_err1, 0);  // a missing error value counts as 0
    EXPECT_EQ(pts_err2, 0.5f);
    EXPECT_EQ(rows_of(c)[0][2], DATA_MISSING);  // and the data keep their mark
    // Lets the point at infinite x through to the caller, so that its errors can be checked: the
    // data hold 1, but 0 is delivered.
    pts_deliver_all = 1;
    ASSERT_TRUE(pts_next(&x, &y));
    pts_deliver_all = 0;
    EXPECT_EQ(pts_err1, 0);  // no error bars at an infinite point
    CurveRecord* s = make_curve({{5, 7}}, "yx");
    // Of the three opens here, the result is 1 just for the y-before-x curve opened with 1 as the
    // second argument.
    EXPECT_EQ(pts_open(s->id, 1), 1);
    EXPECT_EQ(pts_open(s->id, 0), 0);
    CurveRecord* t = make_curve({{5, 7}}, "xy");
    EXPECT_EQ(pts_open(t->id, 1), 0);

    // The time column is added on slot 0 only.
    CurveRecord* d = make_curve({{10, 0.25f, 3}}, "x.y");
    // Date 10 and time 0.25 add up to x 10.25 on slot 0, while slot 3 delivers the bare date 10.
    // The window belongs to the curve, so setting it once serves both slots.
    d->col_date = 0;
    d->col_time = 1;
    fwe_set_world_of_f(d->id, -1e30f, -1e30f, 1e30f, 1e30f);
    pts_open_slot(d->id, 0, 0);
    ASSERT_TRUE(pts_advance(&x, &y, 0, 0, 1));
    EXPECT_EQ(x, 10.25f);
    pts_open_slot(d->id, 0, 3);
    ASSERT_TRUE(pts_advance(&x, &y, 3, 0, 1));
    EXPECT_EQ(x, 10.0f);
}

TEST_F(CurveModel, CursorSeekStepWriteInterpolate) {
    Rows rows = xy_rows(150, [](int i) { return float(i * 10); });
    CurveRecord* c = make_curve(rows, "xy");
    open_all(c);
    pts_seek(1000);  // beyond the last block: nothing changes
    EXPECT_EQ(pts_position(), 0);
    // Row 120 is in the second block, as the first holds rows 0 to 99.
    pts_seek(120);
    float x, y;
    ASSERT_TRUE(pts_next(&x, &y));
    EXPECT_EQ(x, 120);
    // Backward steps end at the first point instead of looping there.
    open_all(c);
    // The window starts at x 500, past the last x of 149, so no point can qualify and the backward
    // search has to give up at the first row.
    fwe_set_world_of_f(c->id, 500, -1e30f, 1e30f, 1e30f);
    pts_open(c->id, 0);
    EXPECT_EQ(pts_advance(&x, &y, 0, 0, -1), 0);
    // Write-back and writing one point.
    open_all(c);
    // Writes at the cursor, which the fresh open has put on row 0.
    ASSERT_TRUE(pts_store_next(-1, -2));
    EXPECT_EQ(rows_of(c)[0], (std::vector<float>{-1, -2}));
    EXPECT_EQ(pts_write_point(c, 149, 7, 8), 1);
    EXPECT_EQ(pts_write_point(c, 150, 7, 8), 0);
    EXPECT_EQ(rows_of(c)[149], (std::vector<float>{7, 8}));
    // Interpolation.
    open_all(c);
    // Puts the cursor at row 50, so that 40.5 lies behind it and 110.25 ahead in the other block.
    // Both must be found; y is 10 times x, hence 405 and 1102.5.
    for (int i = 0; i < 50; ++i) pts_next(&x, &y);
    float yi = 0;
    EXPECT_EQ(pts_interpolate_y(40.5f, &yi, 0), 1);
    EXPECT_FLOAT_EQ(yi, 405);
    EXPECT_EQ(pts_interpolate_y(110.25f, &yi, 0), 1);
    EXPECT_FLOAT_EQ(yi, 1102.5f);
    const int failures = pts_interp_failures;
    // Row 0 now has x -1, so -3 is still below the lowest x. A failure returns 0, clears yi, which
    // held 1102.5, and adds one to the failure count.
    EXPECT_EQ(pts_interpolate_y(-3, &yi, 0), 0);
    EXPECT_EQ(yi, 0);
    EXPECT_EQ(pts_interp_failures, failures + 1);
}

TEST_F(CurveModel, CursorChainSkipsGrids) {
    CurveRecord* a = make_curve({{1, 1}, {2, 2}}, "xy");
    CurveRecord* grid = make_curve({{1, 2}, {3, 4}}, "z");
    CurveRecord* b = make_curve({{3, 3}}, "xy");
    for (CurveRecord* k : curves()) fwe_set_world_of_f(k->id, -1e30f, -1e30f, 1e30f, 1e30f);
    // The list is linked by hand because finishing puts a map ahead of the x-y curves, and the
    // grid has to stand between two of them here. The count of 3 is two points of a and one of b,
    // with none of the grid's four values.
    graph_current->curves = a;  // a, grid, b
    a->next = grid;
    grid->next = b;
    b->next = nullptr;
    pts_open_chain(-1, 0);
    float x, y;
    int n = 0;
    while (pts_next_in_chain(&x, &y)) ++n;
    EXPECT_EQ(n, 3);
    EXPECT_EQ(pts_moved_curve, 1);
    (void)a;
}

class Extents : public ModelTest {};

// Both flags need enough points: 50 are too few for fast_ok and 150 suffice, 900 are too few for
// sorted_x and 1500 suffice. A missing value clears fast_ok, and one falling x clears sorted_x but
// leaves fast_ok set.
TEST_F(Extents, FastAndSortedFlags) {
    struct Case {
        int points;
        int missing_at;   // -1 none
        int decrease_at;  // -1 none
        uint8_t fast, sorted;
    };
    const std::vector<Case> cases = {
        {50, -1, -1, 0, 0}, {150, -1, -1, 1, 0}, {150, 70, -1, 0, 0},
        {1500, -1, -1, 1, 1}, {1500, -1, 700, 1, 0}, {900, -1, -1, 1, 0},
    };
    for (const auto& c : cases) {
        model_reset();
        Rows rows;
        // The -5 makes x fall once, from 699 to -5, and rise again after it.
        for (int i = 0; i < c.points; ++i) rows.push_back({float(i == c.decrease_at ? -5 : i), float(i % 7)});
        if (c.missing_at >= 0) rows[size_t(c.missing_at)][1] = DATA_MISSING;
        CurveRecord* k = make_curve(rows, "xy");
        EXPECT_EQ(k->fast_ok, c.fast) << c.points << " " << c.missing_at << " " << c.decrease_at;
        EXPECT_EQ(k->sorted_x, c.sorted) << c.points << " " << c.missing_at << " " << c.decrease_at;
    }
}

TEST_F(Extents, SpecialValuesAndErrorBars) {
    // The row with a missing y still counts for x, which is why the x maximum is 3.
    CurveRecord* c = make_curve({{1, 10, 2}, {DATA_INF_PLUS, 50, 4}, {3, DATA_MISSING, 2}, {-2, -4, 2}}, "xye");
    EXPECT_FLOAT_EQ(c->extents[0], -2);
    EXPECT_FLOAT_EQ(c->extents[2], 3);
    EXPECT_FLOAT_EQ(c->extents[1], -4);
    EXPECT_FLOAT_EQ(c->extents[3], 50);  // the infinite x leaves y 50 counted
    EXPECT_FLOAT_EQ(c->min_positive[0], 1);
    // Error * value: at (1, 10) half-widths 1 and 10; at (-2, -4) 2 and 4.
    EXPECT_FLOAT_EQ(c->err_extents[0], -4);
    EXPECT_FLOAT_EQ(c->err_extents[2], 2);
    EXPECT_FLOAT_EQ(c->err_extents[1], -8);
    EXPECT_FLOAT_EQ(c->err_extents[3], 20);
    EXPECT_EQ(rows_of(c)[2][1], DATA_MISSING);  // the scan leaves the data as they are
    // Plain x and y columns: the same rules.
    CurveRecord* p = make_curve({{1, 10}, {DATA_INF_PLUS, 50}, {3, DATA_MISSING}, {-2, -4}, {0.5f, 0}}, "xy");
    EXPECT_EQ(std::vector<float>(p->extents, p->extents + 4), (std::vector<float>{-2, -4, 3, 50}));
    EXPECT_FLOAT_EQ(p->min_positive[0], 0.5f);
    // Zero is not positive, so the y of 0 in the last row does not count and 10 remains the
    // smallest.
    EXPECT_FLOAT_EQ(p->min_positive[1], 10);
    EXPECT_EQ(p->fast_ok, 0);
}

TEST_F(Extents, VisiblePartAndGrid) {
    graph_current->range_f[1] = 0;
    graph_current->range_f[3] = 10;
    // Set before make_curve, since the extents are already scanned when it returns. x 100 is left
    // out because its y of 50 is outside the y range.
    extent_visible_part[0] = 1;
    CurveRecord* c = make_curve({{1, 5}, {2, 10}, {3, 0}, {100, 50}}, "xy");
    EXPECT_FLOAT_EQ(c->extents[0], 1);
    EXPECT_FLOAT_EQ(c->extents[2], 3);  // y 10 lies outside [0, 10)
    extent_visible_part[0] = 0;

    // Without a given extent the grid spans its column numbers 1 to 4 and row numbers 1 to 3.
    // Entries 4 and 5 hold the z range, in which the missing cell has no part.
    CurveRecord* g = make_curve({{1, 2, 3, 4}, {5, 6, DATA_MISSING, 8}, {9, 10, 11, 12}}, "z");
    EXPECT_FLOAT_EQ(g->extents[0], 1);
    EXPECT_FLOAT_EQ(g->extents[2], 4);
    EXPECT_FLOAT_EQ(g->extents[1], 1);
    EXPECT_FLOAT_EQ(g->extents[3], 3);
    EXPECT_FLOAT_EQ(g->extents[4], 1);
    EXPECT_FLOAT_EQ(g->extents[5], 12);
}

TEST_F(Extents, KindFromLetters) {
    struct Case {
        const char* def;
        int cx, cy;
        bool three_d;
        int want;
    };
    const std::vector<Case> cases = {
        {"z", -1, -1, false, GRAPH_CONTOUR}, {"z", -1, -1, true, GRAPH_SURFACE}, {"xy", 0, 1, false, GRAPH_XY},
        {"xy", 0, 1, true, GRAPH_XYZ},       {"tr", 1, 0, false, GRAPH_POLAR},   {"yy", -1, 1, false, GRAPH_XY},
        {nullptr, 0, 1, true, GRAPH_SURFACE},
    };
    for (const auto& c : cases) {
        CurveRecord k{};
        // The field is a plain char pointer, so the literal needs a cast. The record lives on the
        // stack and the text must be neither written to nor freed through it.
        k.column_def = const_cast<char*>(c.def);
        k.col_x = c.cx;
        k.col_y = c.cy;
        graph_3d_mode = c.three_d;
        // Reset to log for each case, so that the polar case shows the call itself switching the
        // axis to linear.
        graph_current->linear[0] = 0;
        EXPECT_EQ(extent_curve_kind(&k), c.want) << (c.def ? c.def : "none");
        if (c.want == GRAPH_POLAR) {
            EXPECT_EQ(graph_current->linear[0], 1);
        }
    }
    graph_3d_mode = 0;
}

TEST_F(Extents, ConstantsAndBadCurves) {
    CurveRecord* c = make_curve({{1, 2}, {3, 4}}, "xy");
    // The rescan must keep these two entries while it works out the others afresh. With no error
    // columns the upper y bound is the plain maximum, 4.
    c->err_extents[4] = c->err_extents[5] = 2;  // two data constants
    extent_fast_flag = 1;
    extent_scan_curve(c, 0);
    EXPECT_EQ(c->err_extents[4], 2);
    EXPECT_EQ(c->err_extents[5], 2);
    EXPECT_FLOAT_EQ(c->err_extents[3], 4);

    CurveRecord* bad = make_curve({{1, 2, 3}}, "xyy");  // first made: (x1, y2); then (x1, y3)
    // One row of "xyy" makes two curves, so the one on column 2 is looked up rather than relying
    // on which of them make_curve returns.
    for (CurveRecord* k = graph_current->curves; k; k = k->next)
        if (k->col_y == 2) bad = k;
    // Index 2 is the third column of a block's first row; as the curve has a single row, this
    // empties the whole column.
    for (DataBlock* b = bad->blocks; b; b = b->next) b->data[2] = DATA_MISSING;
    EXPECT_EQ(extent_scan_curve(bad, 0), 1);  // no y at all in column 2: a bad curve

    // Gives the first curve a colour column and a known range, which the graph's own colour range
    // has to take over.
    graph_current->curves->col_colour = 0;
    graph_current->curves->colour_range[0] = -3;
    graph_current->curves->colour_range[1] = 9;
    extent_graph_z_range();
    EXPECT_EQ(graph_current->colour_range[0], -3);
    EXPECT_EQ(graph_current->colour_range[1], 9);
}

}  // namespace
