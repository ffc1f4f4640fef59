// Two-dimensional curves on the recording canvas: connect rules, marks every N, value marks,
// clamping to the border, bars with hatching and shifts, and the fast path's batches and cache.
#include "curves_fixture.h"

#include <cmath>

using namespace curves_test;

namespace {

// Plot area 60,20 .. 630,430 of the stand-in layout; the ranges are fixed at 0..10 each.
class Curve2d : public CurvesTest {
protected:
    void SetUp() override {
        CurvesTest::SetUp();
        fix_ranges(0, 10, 0, 10);
        plot_gap_marks = 0;
    }
    CurveRecord* line(const std::vector<std::vector<float>>& rows, const char* def = "xy") {
        CurveRecord* c = make_curve(rows, def);
        c->connect = 1;
        c->marks = c->bars = c->x_error_bars = c->y_error_bars = c->dashed = 0;
        c->fast_ok = 0;
        return c;
    }
    int32_t dx(double x) {
        int32_t px, py;
        device_of(x, 0, &px, &py);
        return px;
    }
    int32_t dy(double y) {
        int32_t px, py;
        device_of(0, y, &px, &py);
        return py;
    }
};

TEST_F(Curve2d, LongestConnectLineLeavesOutTheLongSegment) {
    app_settings.connect_longest = 2.0f;
    CurveRecord* c = line({{0, 1}, {1, 1}, {5, 1}});
    draw(c);
    EXPECT_EQ(segments(ops_of(c->id)), (std::vector<Seg>{{dx(0), dy(1), dx(1), dy(1)}}));
}

TEST_F(Curve2d, MissingPointsBreakTheCurveOnlyWhenAsked) {
    const float m = DATA_MISSING;
    CurveRecord* c = line({{0, 1}, {1, m}, {2, 3}});
    draw(c);
    EXPECT_EQ(segments(ops_of(c->id)).size(), 1u);  // joined across the gap
    app_settings.break_at_missing = 1;
    draw(c);
    EXPECT_TRUE(segments(ops_of(c->id)).empty());
}

TEST_F(Curve2d, AMissingRowDoesNotAdvanceTheImplicitX) {
    CurveRecord* c = line({{1}, {DATA_MISSING}, {3}}, "y");
    draw(c);
    EXPECT_EQ(segments(ops_of(c->id)), (std::vector<Seg>{{dx(0), dy(1), dx(1), dy(3)}}));
}

TEST_F(Curve2d, MarksEveryThirdPointStartWithTheFirst) {
    std::vector<std::vector<float>> rows;
    for (int i = 0; i < 8; ++i) rows.push_back({float(i), 5});
    CurveRecord* c = line(rows);
    c->connect = 0;
    c->marks = 1;
    c->mark_every = 2;
    c->style = 1;  // square marks
    draw(c);
    std::vector<int> xs;
    for (const Op& o : only(ops_of(c->id), DrawOpcode::FrameRect)) xs.push_back(o.x1 + cstyle_mark_half[0]);
    EXPECT_EQ(xs, (std::vector<int>{dx(0), dx(3), dx(6)}));
}

TEST_F(Curve2d, ValueMarksShowTheValueAndFlagElevenDrawsNoMark) {
    CurveRecord* c = line({{1, 2.5f}});
    c->connect = 0;
    c->marks = 1;
    c->style = 14;
    c->custom_mark = 202;
    draw(c);
    EXPECT_EQ(chars_of(ops_of(c->id)), "2.5");
    plot_gap_marks = 11;
    draw(c);
    EXPECT_EQ(chars_of(ops_of(c->id)), "");
}

TEST_F(Curve2d, InfinitiesRunToOnePixelBeyondTheBorder) {
    CurveRecord* c = line({{2, 1}, {3, DATA_INF_PLUS}, {4, 1}, {5, DATA_INF_MINUS}, {6, DATA_INF_MINUS}});
    draw(c);
    const int32_t* plot = obj_lookup(g()->plot_vp)->box;
    const auto segs = segments(ops_of(c->id));
    ASSERT_EQ(segs.size(), 3u);  // the two points clamped on the same side are not connected
    EXPECT_EQ(segs[0], (Seg{dx(2), dy(1), dx(2), plot[1] - 1}));
    EXPECT_EQ(segs[1], (Seg{dx(4), plot[1] - 1, dx(4), dy(1)}));
    EXPECT_EQ(segs[2], (Seg{dx(4), dy(1), dx(4), plot[3] + 1}));
}

TEST_F(Curve2d, PeriodOnXKeepsXIncreasingAndWidensTheExtent) {
    app_settings.x_period = 10.0f;
    fix_ranges(0, 20, 0, 10);
    std::vector<std::vector<float>> rows;
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 10; ++i) rows.push_back({float(i), 1});
    CurveRecord* c = line(rows);
    draw(c);
    const auto segs = segments(ops_of(c->id));
    ASSERT_EQ(segs.size(), 19u);
    EXPECT_EQ(segs.back().x2, dx(19));
    EXPECT_FLOAT_EQ(c->extents[2], 19.0f);
}

TEST_F(Curve2d, DashedSegmentsAndSolidMarks) {
    CurveRecord* c = line({{1, 1}, {2, 2}});
    c->dashed = 1;
    c->marks = 1;
    c->style = 1;
    draw(c);
    const auto ops = ops_of(c->id);
    const auto lines = only(ops, DrawOpcode::Line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(uint16_t(lines[0].pen), cstyle_dash_mask(c));
    for (const Op& f : only(ops, DrawOpcode::FrameRect)) EXPECT_EQ(f.pen, 0);
}

TEST_F(Curve2d, GapsAtMarksShortenTheLine) {
    plot_gap_marks = 1;
    cstyle_mark_half[0] = cstyle_mark_half[1] = 2;  // gap 2 x 1.7 + 3 = 6.4 pixels
    CurveRecord* c = line({{1, 5}, {9, 5}});
    c->marks = 1;
    c->style = 1;
    draw(c);
    const auto segs = segments(ops_of(c->id));
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_EQ(segs[0].x1, int32_t(dx(1) + 6.4));
    EXPECT_EQ(segs[0].x2, int32_t(dx(9) - 6.4));
}

TEST_F(Curve2d, SideBySideBarsShiftByMinusAndPlusOneHalfWidth) {
    app_settings.bars_side_by_side = 1;
    fix_ranges(0, 4, 0, 10);
    CurveRecord* a = line({{1, 5}, {2, 6}});
    CurveRecord* b = line({{1, 4}, {2, 7}});
    a->bars = b->bars = 1;
    a->connect = b->connect = 0;
    a->style = b->style = 0;  // no hatch
    draw(a);
    draw(b);
    // Step 1 of 4 units over the plot width, halved, divided by two curves.
    const int32_t hw = ((dx(1) - dx(0)) / 2) / 2;
    const auto fa = only(ops_of(a->id), DrawOpcode::FrameRect), fb = only(ops_of(b->id), DrawOpcode::FrameRect);
    ASSERT_EQ(fa.size(), 2u);
    ASSERT_EQ(fb.size(), 2u);
    // The curve drawn first in the list holds index 0: shifted left.
    const bool a_first = g()->curves == a;
    const auto& left = a_first ? fa : fb;
    const auto& right = a_first ? fb : fa;
    EXPECT_EQ(left[0].x1 + hw, dx(1) - hw);
    EXPECT_EQ(right[0].x1 + hw, dx(1) + hw);
    EXPECT_EQ(left[0].y2, dy(0));  // down to the base where the x axis crosses
}

TEST_F(Curve2d, RepeatedXValuesStillGiveBarsAWidth) {
    fix_ranges(0, 4, 0, 10);
    CurveRecord* c = line({{1, 5}, {1, 6}, {3, 2}});
    c->bars = 1;
    c->connect = 0;
    c->style = 0;
    draw(c);
    const auto f = only(ops_of(c->id), DrawOpcode::FrameRect);
    ASSERT_EQ(f.size(), 3u);
    EXPECT_GT(f[0].x2 - f[0].x1, 10);
}

TEST_F(Curve2d, HatchLinesAtEachAngleAndWideSpacingDrawsLines) {
    const int32_t h = obj_lookup(g()->plot_vp)->handle;
    fwe_select(h);
    dl_clear(h);
    plot_hatch(0, 0, 10, 35, 15, 0, 0);
    EXPECT_EQ(segments(ops_of(h)), (std::vector<Seg>{{0, 10, 10, 10}, {0, 20, 10, 20}, {0, 30, 10, 30}}));
    dl_clear(h);
    plot_hatch(0, 0, 10, 35, 15, 45, 0);
    EXPECT_EQ(segments(ops_of(h)),
              (std::vector<Seg>{{0, 0, 10, 10}, {0, 10, 10, 20}, {0, 20, 10, 30}, {0, 30, 5, 35}}));
    dl_clear(h);
    plot_hatch(0, 0, 10, 35, 15, -45, 0);
    EXPECT_EQ(segments(ops_of(h)),
              (std::vector<Seg>{{0, 10, 10, 0}, {0, 20, 10, 10}, {0, 30, 10, 20}, {5, 35, 10, 30}}));
    dl_clear(h);
    plot_hatch(0, 0, 1, 35, 15, 0, 0);  // narrower than 2 pixels
    EXPECT_TRUE(ops_of(h).empty());
}

TEST_F(Curve2d, BarStylesOutsideTheHatchTableAreClamped) {
    fix_ranges(0, 4, 0, 10);
    CurveRecord* c = line({{1, 5}, {2, 6}});
    c->bars = 1;
    c->connect = 0;
    c->style = 14;
    c->custom_colour = 200;  // any byte from a file
    draw(c);
    EXPECT_EQ(only(ops_of(c->id), DrawOpcode::FrameRect).size(), 2u);
    app_settings.bar_space = 100.0f;  // bars become vertical lines
    draw(c);
    EXPECT_TRUE(only(ops_of(c->id), DrawOpcode::FrameRect).empty());
    EXPECT_EQ(segments(ops_of(c->id)).size(), 2u);
}

// The fast path: plain lines over 1200 rising points.
class FastPath : public Curve2d {
protected:
    CurveRecord* c = nullptr;
    void SetUp() override {
        Curve2d::SetUp();
        for (int s = 0; s < 4; ++s) g()->auto_end[s] = 1;  // autoranged axes may keep a cache
        std::vector<std::vector<float>> rows;
        for (int i = 0; i < 1200; ++i) rows.push_back({float(i) / 120.0f, float(i % 7)});
        c = line(rows);
        c->fast_ok = 1;
    }
    std::vector<Op> polylines() { return only(ops_of(c->id), DrawOpcode::Polyline); }
};

TEST_F(FastPath, BatchesOfFiveHundredContinueFromTheLastPoint) {
    draw(c);
    const auto p = polylines();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].points.size(), 2u * 501);
    EXPECT_EQ(p[1].points.size(), 2u * 501);
    EXPECT_EQ(p[2].points.size(), 2u * 200);
    for (int k = 1; k < 3; ++k) {
        EXPECT_EQ(p[size_t(k)].points[0], p[size_t(k - 1)].points.end()[-2]);
        EXPECT_EQ(p[size_t(k)].points[1], p[size_t(k - 1)].points.end()[-1]);
    }
    EXPECT_EQ(plot_fast_walked, 1200);
    EXPECT_EQ(only(ops_of(c->id), DrawOpcode::PolylineStart).size(), 1u);
}

TEST_F(FastPath, EqualDevicePointsCollapse) {
    CurveRecord* flat = line({{1, 1}, {1.0001f, 1}, {1.0002f, 1}, {9, 9}});
    flat->fast_ok = 1;
    draw(flat);
    const auto p = only(ops_of(flat->id), DrawOpcode::Polyline);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].points.size(), 4u);
}

TEST_F(FastPath, TheCacheIsCopiedUntilItIsMadeStale) {
    draw(c);
    const auto first = polylines();
    EXPECT_EQ(plot_fast_cache_used, 0);
    draw(c);
    EXPECT_EQ(plot_fast_cache_used, 1);
    EXPECT_EQ(plot_fast_walked, 0);
    const auto again = polylines();
    ASSERT_EQ(again.size(), first.size());
    for (size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i].points, first[i].points);
    plot_reset_cache(c);
    draw(c);
    EXPECT_EQ(plot_fast_cache_used, 0);
    EXPECT_EQ(plot_fast_walked, 1200);
    // A changed transform signature (y reversed) fails the comparison as well.
    draw(c);
    EXPECT_EQ(plot_fast_cache_used, 1);
    g()->reversed[1] = 1;
    draw(c);
    EXPECT_EQ(plot_fast_cache_used, 0);
}

TEST_F(FastPath, FixedRangesKeepNoCacheAndSmallCurvesNeither) {
    for (int s = 0; s < 4; ++s) g()->auto_end[s] = 0;
    draw(c);
    draw(c);
    EXPECT_EQ(plot_fast_cache_used, 0);
    for (int s = 0; s < 4; ++s) g()->auto_end[s] = 1;
    CurveRecord* small = line({{1, 1}, {2, 2}, {3, 1}});
    small->fast_ok = 1;
    draw(small);
    draw(small);
    EXPECT_EQ(plot_fast_cache_used, 0);
    EXPECT_EQ(small->plot_cache, nullptr);
}

// Curves with many points in one pixel column: the fast path draws and records fewer of them,
// and the pixels equal those of drawing every segment, both as drawn and as replayed.
class DenseFastCurve : public Curve2d {
protected:
    // Draws the rows through the fast path and compares the pixels with every segment drawn
    // from the device points as the fast path maps them; gives the points recorded.
    size_t expect_pixels_of_every_segment(const std::vector<std::vector<float>>& rows, const char* what,
                                          int weight = 1) {
        CurveRecord* c = line(rows);
        c->fast_ok = 1;
        const uint32_t back = rgb(21);
        auto mask = [&] {
            std::vector<bool> m(px.size());
            for (size_t i = 0; i < px.size(); ++i) m[i] = px[i] != back;
            return m;
        };
        clear();
        dev_weight = int8_t(weight);
        draw(c);
        const std::vector<bool> drawn = mask();
        size_t recorded = 0;
        for (const Op& o : only(ops_of(c->id), DrawOpcode::Polyline)) recorded += o.points.size() / 2;

        // The curve's object has the plot area's box while it is drawn.
        fwe_select(g()->plot_vp);
        map_invalidate_cache();
        map_refresh_cache();
        clear();
        HPEN pen = CreatePen(PS_SOLID, weight, RGB(0, 0, 0));
        HGDIOBJ old = SelectObject(dc, pen);
        auto dev = [&](size_t k) {
            return POINT{int32_t(double(rows[k][0]) * map_x_scale + map_x_offset),
                         int32_t(double(rows[k][1]) * map_y_scale + map_y_offset)};
        };
        for (size_t i = 0; i + 1 < rows.size(); ++i) {
            const POINT a = dev(i), b = dev(i + 1);
            MoveToEx(dc, a.x, a.y, nullptr);
            LineTo(dc, b.x, b.y);
        }
        SelectObject(dc, old);
        DeleteObject(pen);
        const std::vector<bool> every = mask();
        size_t differ = 0;
        for (size_t i = 0; i < every.size(); ++i) differ += every[i] != drawn[i];
        EXPECT_EQ(differ, 0u) << what;

        clear();
        fwe_select(c->id);
        dl_play(obj_lookup(c->id)->first);
        dev_polyline_end();
        EXPECT_TRUE(mask() == every) << what << ": replayed";
        dev_weight = 1;
        return recorded;
    }
};

TEST_F(DenseFastCurve, ANoisyCurveHasThePixelsOfEverySegment) {
    uint32_t seed = 1;
    auto uniform = [&] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24);
    };
    const int n = 40000;
    std::vector<std::vector<float>> rows;
    for (int i = 0; i < n; ++i) {
        const float x = 10.0f * float(i) / float(n);
        rows.push_back({x, 5.0f + 3.0f * std::sin(x) + 1.5f * uniform()});
    }
    EXPECT_LT(expect_pixels_of_every_segment(rows, "noisy sine"), size_t(n) / 4);
    EXPECT_LT(expect_pixels_of_every_segment(rows, "noisy sine, thick", 3), size_t(n) / 4);
}

// The runs of one column at the curve's end, where the end pixel is left out unless an earlier
// point reached it, and one run with a point after it.
TEST_F(DenseFastCurve, ARunAtTheEndHasThePixelsOfEverySegment) {
    struct Case {
        const char* what;
        std::vector<float> ys;
        bool exit;  // a point in the next column follows
    } cases[] = {
        {"last on the earlier top", {5, 7, 3, 6, 4, 7}, false},
        {"last on the earlier bottom", {5, 3, 7, 4, 6, 3}, false},
        {"last a new top", {5, 7, 3, 6, 4, 8}, false},
        {"last a new bottom", {5, 7, 3, 6, 4, 2}, false},
        {"last inside", {5, 7, 3, 6, 4, 5.5f}, false},
        {"first the top", {7, 5, 3, 6, 4, 5}, false},
        {"left for the next column", {5, 7, 3, 6, 4, 7}, true},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<float>> rows = {{4.0f, 5.0f}};
        for (size_t i = 0; i < c.ys.size(); ++i) rows.push_back({5.0f + 0.001f * float(i), c.ys[i]});
        if (c.exit) rows.push_back({6.0f, 5.0f});
        expect_pixels_of_every_segment(rows, c.what);
    }
}

TEST_F(FastPath, SortedCurvesStartOneBlockBeforeTheVisibleRange) {
    fix_ranges(8, 9, 0, 10);  // x 8..9 lies in block 9 (rows 900..999 hold x 7.5 .. 8.3)
    c->sorted_x = 1;
    draw(c);
    // Blocks of 100 rows: the first whose first x >= 8 is block 10 (x 8.33); one before it is 9.
    EXPECT_EQ(c->sorted_x & 2, 2);
    EXPECT_LT(plot_fast_walked, 400);
    EXPECT_GT(plot_fast_walked, 100);
}

}  // namespace

namespace {

TEST_F(Curve2d, DenseMarksOnOnePixelAreDrawnOnceUnlessTheAreaBehindIsCleared) {
    std::vector<std::vector<float>> rows;
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 4; ++i) rows.push_back({1.0f + float(i), 5.0f + 1e-5f * float(k)});
    CurveRecord* c = line(rows);
    c->connect = 0;
    c->marks = 1;
    c->style = 1;
    draw(c);
    EXPECT_EQ(only(ops_of(c->id), DrawOpcode::FrameRect).size(), 4u);  // four distinct pixels
    app_settings.clear_behind_markers = 1;  // order matters now: every mark is drawn
    draw(c);
    EXPECT_EQ(only(ops_of(c->id), DrawOpcode::FrameRect).size(), 12u);
}

}  // namespace

namespace {

// The walk maps each point with lookups taken once per curve: the marks sit where the full
// per-point mapping puts them, on reversed and log axes too.
TEST_F(Curve2d, TheWalkMapsPointsAsTheFullMappingDoes) {
    struct Case {
        const char* what;
        int rev_x, rev_y;
        bool log_x, log_y;
    };
    const Case cases[] = {
        {"linear", 0, 0, false, false}, {"reversed x", 1, 0, false, false}, {"reversed y", 0, 1, false, false},
        {"log x", 0, 0, true, false},   {"log y, reversed x", 1, 0, false, true},
    };
    std::vector<std::vector<float>> rows;
    for (int i = 1; i <= 9; ++i) rows.push_back({float(i) + 0.37f, float((i * 7) % 9) + 1.2f});
    CurveRecord* c = line(rows);
    c->connect = 0;
    c->marks = 1;
    c->style = 1;  // square marks, recorded as frames around the point
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        fix_ranges(1, 10, 1, 10);
        g()->reversed[0] = uint8_t(k.rev_x);
        g()->reversed[1] = uint8_t(k.rev_y);
        g()->linear[0] = !k.log_x;
        g()->linear[1] = !k.log_y;
        fwe_set_world_of(g()->plot_vp, k.log_x ? 0 : 1, k.log_y ? 0 : 1, k.log_x ? 1 : 10, k.log_y ? 1 : 10);
        draw(c);
        std::vector<std::pair<int, int>> drawn, expected;
        for (const Op& o : only(ops_of(c->id), DrawOpcode::FrameRect))
            drawn.emplace_back(o.x1 + cstyle_mark_half[0], o.y1 + cstyle_mark_half[1]);
        // The curve object over the plot area, as while it is drawn.
        fwe_set_device_rect(c->id, obj_lookup(g()->plot_vp)->box);
        fwe_select(c->id);
        map_invalidate_cache();
        map_set_reverse_flags(1);
        map_log_flag = 1;
        for (const auto& r : rows) {
            int32_t x = 0, y = 0;
            map_to_device_shifted(r[0], r[1], &x, &y);
            expected.emplace_back(x, y);
        }
        map_log_flag = 0;
        map_set_reverse_flags(0);
        EXPECT_EQ(drawn, expected);
    }
}

}  // namespace

namespace {

// The gap cut leaves a segment out when its gaps reach its length, and shortens it otherwise;
// at lengths equal or next to the gaps (3-4-5 and other whole lengths) as with the root itself.
TEST(GapSegment, ASegmentIsLeftOutExactlyWhenItsGapsReachItsLength) {
    const auto reference = [](int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, double g1, double g2) {
        const double dx = double(x2) - x1, dy = double(y2) - y1;
        const double len = std::sqrt(dx * dx + dy * dy);
        if (g1 + g2 >= len) return false;
        const double ux = dx / len, uy = dy / len;
        const int32_t nx1 = int32_t(x1 + ux * g1), ny1 = int32_t(y1 + uy * g1);
        x2 = int32_t(x2 - ux * g2);
        y2 = int32_t(y2 - uy * g2);
        x1 = nx1;
        y1 = ny1;
        return true;
    };
    const double gaps[] = {0, 2.5, 4.9999999999, 5, 5.0000000001, 6.4, 9.8, 12.8, 13};
    int cut = 0, kept = 0;
    for (int dx = -14; dx <= 14; ++dx)
        for (int dy = -14; dy <= 14; ++dy)
            for (double g1 : gaps)
                for (double g2 : {0.0, 0.1, 6.4}) {
                    int32_t a[4] = {100, 200, 100 + dx, 200 + dy}, b[4] = {100, 200, 100 + dx, 200 + dy};
                    const bool want = reference(a[0], a[1], a[2], a[3], g1, g2);
                    ASSERT_EQ(plot_gap_segment(b[0], b[1], b[2], b[3], g1, g2), want)
                        << dx << "," << dy << " gaps " << g1 << " " << g2;
                    ASSERT_EQ(std::vector<int32_t>(a, a + 4), std::vector<int32_t>(b, b + 4));
                    (want ? kept : cut) += 1;
                }
    EXPECT_GT(cut, 1000);
    EXPECT_GT(kept, 1000);
    // Long segments far from the gaps, beyond the exact squares.
    int32_t x1 = 0, y1 = 0, x2 = 2000000000, y2 = 30000000;
    EXPECT_TRUE(plot_gap_segment(x1, y1, x2, y2, 10, 10));
    EXPECT_EQ(x1, 9);
}

}  // namespace
