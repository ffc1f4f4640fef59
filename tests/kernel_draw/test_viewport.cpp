// The viewport tree: order operations, handles, deletion, float rectangles, colour maps,
// region words and the hit test of recorded primitives.
#include "draw_fixture.h"
#include "plot/shell/settings.h"

using ViewportTree = DrawTest;

TEST_F(ViewportTree, OrderAfterSendToBackAndBringToFront) {
    // List order is drawing order from back to front, and a new viewport is appended at the front.
    int32_t a = make(10, 10, 100, 100), b = make(20, 20, 200, 200), c = make(30, 30, 300, 300);
    EXPECT_EQ(order(fwe_top), (std::vector<int32_t>{bg, a, b, c}));
    // Sending to the back stops just after the background, which keeps the first place.
    obj_send_to_back(c);
    EXPECT_EQ(order(fwe_top), (std::vector<int32_t>{bg, c, a, b}));
    obj_bring_to_front(a);
    EXPECT_EQ(order(fwe_top), (std::vector<int32_t>{bg, c, b, a}));
    obj_bring_to_front(a);  // already last
    EXPECT_EQ(order(fwe_top), (std::vector<int32_t>{bg, c, b, a}));
    obj_send_to_back(c);  // already first after the background
    EXPECT_EQ(order(fwe_top), (std::vector<int32_t>{bg, c, b, a}));
}

TEST_F(ViewportTree, ChildListStaysConsistentBothWays) {
    int32_t p = make(0, 0, 400, 400);
    int32_t c1 = make(0, 0, 10, 10, FWE_KIND_CHILD);
    // A child is attached to the current viewport, and creating one makes it current. Without this
    // select, c2 would become a child of c1.
    fwe_select(p);
    int32_t c2 = make(0, 0, 10, 10, FWE_KIND_CHILD);
    fwe_select(p);
    int32_t c3 = make(0, 0, 10, 10, FWE_KIND_CHILD);
    ViewportRecord* parent = obj_lookup(p);
    EXPECT_EQ(order(parent->child), (std::vector<int32_t>{c1, c2, c3}));
    obj_send_to_back(c3);
    obj_delete(c1);
    // The list goes c1, c2, c3, then c3, c1, c2, then c3, c2. No background holds the first place
    // among children, so c3 really becomes the head, and the links below are checked in both
    // directions after that move and the removal.
    ASSERT_EQ(order(parent->child), (std::vector<int32_t>{c3, c2}));
    ViewportRecord* first = parent->child;
    EXPECT_EQ(first->prev, nullptr);
    EXPECT_EQ(first->next->prev, first);
    EXPECT_EQ(first->next->next, nullptr);
    EXPECT_EQ(first->parent, parent);
    EXPECT_EQ(first->next->parent, parent);
    // The top list is untouched by work on children.
    EXPECT_EQ(order(fwe_top), (std::vector<int32_t>{bg, p}));
}

TEST_F(ViewportTree, HandlesAreNeverReused) {
    int32_t a = make(0, 0, 10, 10);
    obj_delete(a);
    int32_t b = make(0, 0, 10, 10);
    // Handles keep growing after a deletion, so a handle kept from a deleted viewport cannot come
    // to mean a newer one.
    EXPECT_GT(b, a);
    EXPECT_FALSE(obj_exists(a));
    EXPECT_TRUE(obj_exists(b));
    EXPECT_EQ(bg, 0);
}

TEST_F(ViewportTree, DeleteOfUnknownOrBackgroundDoesNothing) {
    int32_t a = make(0, 0, 10, 10);
    // Deleting an unknown or negative handle is a quiet no-op, unlike looking one up, which ends
    // the process. Handle 0 is the background and cannot be deleted.
    obj_delete(9999);
    obj_delete(0);
    obj_delete(-5);
    EXPECT_EQ(order(fwe_top), (std::vector<int32_t>{bg, a}));
}

TEST_F(ViewportTree, DeletingTheCurrentSelectsTheFirstTopViewport) {
    int32_t a = make(0, 0, 10, 10);
    fwe_select(a);
    make(0, 0, 5, 5, FWE_KIND_CHILD);
    obj_delete(a);  // takes its child with it
    // The selection falls back to the head of the top list, which is the background, and does not
    // stay on a deleted handle.
    EXPECT_EQ(fwe_current(), bg);
    EXPECT_EQ(order(fwe_top), (std::vector<int32_t>{bg}));
}

TEST_F(ViewportTree, LookupOfUnknownHandleEndsTheProgram) {
    EXPECT_EXIT(obj_lookup(4242), ::testing::ExitedWithCode(3), "");
}

TEST_F(ViewportTree, NoMemoryForAViewportEndsTheProgram) {
    // The failure is armed inside the death test's statement, so it takes effect in that test's
    // own process and leaves allocation intact for the tests that follow.
    EXPECT_EXIT(
        {
            mem_test_fail_at(1, true);
            make(0, 0, 10, 10);
        },
        ::testing::ExitedWithCode(3), "");
}

TEST_F(ViewportTree, NewViewportStartsWithItsColoursAndPixelWorld) {
    int32_t a = make(10, 20, 110, 70);
    ViewportRecord* vp = obj_lookup(a);
    auto list = ops(vp->first);
    ASSERT_FALSE(list.empty());
    // Creation itself records a colour op with 15 and 0, so a fresh list is not empty. Tests that
    // count ops clear the list first.
    EXPECT_EQ(list[0].op, int(DrawOpcode::Colours));
    EXPECT_EQ(list[0].x1, 15);
    EXPECT_EQ(list[0].y1, 0);
    EXPECT_EQ(fwe_current(), a);
    // World window = device box in float coordinates (y up from the device's bottom, 600).
    EXPECT_DOUBLE_EQ(vp->world[0], 10);
    // The world's y values are the device rows subtracted from 600: 600 - 70 = 530 and 600 - 20 =
    // 580. Width and height stay in pixels.
    EXPECT_DOUBLE_EQ(vp->world[1], 530);
    EXPECT_DOUBLE_EQ(vp->world[2], 110);
    EXPECT_DOUBLE_EQ(vp->world[3], 580);
    EXPECT_EQ(vp->width, 100);
    EXPECT_EQ(vp->height, 50);
}

TEST_F(ViewportTree, SuspendLeavesTheTreeAlone) {
    int32_t a = make(0, 0, 10, 10);
    fwe_select(bg);
    fwe_suspend();
    // While suspended, both the select and the delete are ignored without an error, so the current
    // viewport and the tree stay as they were.
    fwe_select(a);
    obj_delete(a);
    EXPECT_EQ(fwe_current(), bg);
    EXPECT_TRUE(obj_exists(a));
    fwe_resume();
}

TEST(FloatRect, RoundsThenFlipsAgainstTheDeviceHeight) {
    // This test has no fixture, so it resets the shared state and sets the device box itself. The
    // flip depends on that box's height of 600.
    test_reset_all();
    const int32_t box[4] = {0, 0, 800, 600};
    dev_set_device_box(box);
    // Each value gets 0.5 added and is cut toward zero, then y is subtracted from 600. 70.6
    // becomes 71 and gives 529. For -3.2 the sum is -2.7, cut to -2, which gives 602, where
    // rounding down would give 603.
    struct Case {
        float in[4];
        int32_t out[4];
    } cases[] = {
        {{10, 20, 110, 70}, {10, 530, 110, 580}},
        {{10.4f, 20.4f, 110.5f, 70.6f}, {10, 529, 111, 580}},
        {{110, 70, 10, 20}, {10, 530, 110, 580}},  // normalised
        {{-0.7f, -3.2f, 5, 5}, {0, 595, 5, 602}},  // truncation toward zero
    };
    for (const auto& c : cases) {
        int32_t out[4];
        fwe_float_to_rect(c.in, out);
        EXPECT_EQ(std::vector<int32_t>(out, out + 4), std::vector<int32_t>(c.out, c.out + 4))
            << c.in[0] << "," << c.in[1] << "," << c.in[2] << "," << c.in[3];
    }
    // Going back swaps the y edges again: 600 - 580 = 20 and 600 - 530 = 70.
    const int32_t px[4] = {10, 530, 110, 580};
    float f[4];
    fwe_rect_to_float(px, f);
    EXPECT_EQ(std::vector<float>(f, f + 4), (std::vector<float>{10, 20, 110, 70}));
}

TEST_F(ViewportTree, ColourMapsKeepEntry19AndMapNoneToMinusTwo) {
    // An identity table in the settings makes a restored map easy to check: each colour should
    // then map to itself.
    for (int i = 0; i < FWE_COLOURS; ++i) app_settings.screen_colors[i] = uint8_t(i);
    // -1 as the source addresses the whole map and -2 as the target means no colour. Entry 19
    // keeps its value through such a fill.
    fwe_set_colour_map(-1, -2);
    for (int i = 0; i < FWE_COLOURS; ++i) EXPECT_EQ(fwe_map_colour(i), i == 19 ? 19 : -2) << i;
    // -1 as the target reloads the map from the settings' screen colours.
    fwe_set_colour_map(-1, -1);
    for (int i = 0; i < FWE_COLOURS; ++i) EXPECT_EQ(fwe_map_colour(i), i);
    fwe_set_colour_map(5, 12);
    EXPECT_EQ(fwe_map_colour(5), 12);
    fwe_fill_colour_map(-1, 21, fwe_colour_map);
    EXPECT_EQ(fwe_map_colour(3), 21);
    fwe_fill_colour_map(-1, -1, fwe_colour_map);
    EXPECT_EQ(fwe_map_colour(3), 3);
    // The none colour passes through as itself, and an index without a map entry also gives -2.
    EXPECT_EQ(fwe_map_colour(-2), -2);
    EXPECT_EQ(fwe_map_colour(28), -2);
    EXPECT_EQ(fwe_device_colour(-2, 4), -2);
    EXPECT_EQ(fwe_device_colour(7, 4), 7);  // device map not in use
    fwe_device_map_on = true;
    // Print palette 2 makes the lookup read the second print table, and it does so only while the
    // device map is on.
    app_settings.print_palette = 2;
    app_settings.print2_colors[7] = 15;
    app_settings.print2_colors[8] = 0xFF;  // negative: the fallback, else the colour itself
    EXPECT_EQ(fwe_device_colour(7, 4), 15);
    EXPECT_EQ(fwe_device_colour(8, 4), 4);
    EXPECT_EQ(fwe_device_colour(8, -1), 8);
    // This call returns the colour itself, not its mapped value: 7 stays 7 although its print
    // entry is 15. The table just decides whether the fallback 3 is used.
    EXPECT_EQ(fwe_colour_or_fallback(8, 3), 3);
    EXPECT_EQ(fwe_colour_or_fallback(7, 3), 7);
    fwe_device_map_on = false;
    // The maps and settings are shared by all tests in the process, so the changes are undone
    // here.
    settings_reset();
}

// A zero word belongs to no pass and a plain nonzero word to pass 0. The pass 1 bit moves it to
// pass 1, and the both-passes bit added to that brings pass 0 back.
TEST(RegionWord, PassesAndCommand) {
    struct Case {
        uint32_t word;
        bool pass0, pass1;
    } cases[] = {
        {0, false, false},
        {4, true, false},
        {4 | FWE_REGION_PASS1, false, true},
        {4 | FWE_REGION_PASS1 | FWE_REGION_BOTH_PASSES, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fwe_region_in_pass(c.word, 0), c.pass0) << c.word;
        EXPECT_EQ(fwe_region_in_pass(c.word, 1), c.pass1) << c.word;
    }
    // The flag bits at the top are stripped and the command number remains.
    EXPECT_EQ(fwe_region_command(0x30001234u), 0x1234);
}

TEST_F(ViewportTree, RunRegionNeedsAWord) {
    int32_t a = make(0, 0, 10, 10);
    EXPECT_EQ(fwe_run_region(0, a), -1);
    fwe_set_region_code(a, 4);
    EXPECT_EQ(fwe_run_region(0, a), 1);
}

// ---- hit test ----

class HitTest : public DrawTest {
protected:
    int32_t vp = -1;
    void SetUp() override {
        DrawTest::SetUp();
        vp = make(0, 0, 400, 400);
    }
    // The hit test takes no position argument: it reads the last mouse point, which therefore has
    // to be set first.
    bool hit_at(int x, int y) {
        mouse_set_last_point(POINT{x, y});
        return obj_hit_test(vp) == 1;
    }
};

TEST_F(HitTest, BoxesAreWidenedByToleranceLessTwo) {
    // The right edge 120 reaches to 123 and the left edge 100 back to 97, both ends inclusive. The
    // same 3 pixels apply vertically, so row 113 still hits.
    draw_fill_rect(100, 100, 120, 110, 3);  // tolerance 5: widened by 3
    EXPECT_TRUE(hit_at(110, 105));
    EXPECT_TRUE(hit_at(123, 105));
    EXPECT_FALSE(hit_at(124, 105));
    EXPECT_TRUE(hit_at(97, 113));
    EXPECT_FALSE(hit_at(96, 105));
}

TEST_F(HitTest, SegmentsWithinPickTolerance) {
    draw_line(10, 300, 200, 300, 15);
    // Lines use the full tolerance of 5: row 305 is exactly 5 away and hits, 306 does not. The
    // distance is to the segment, not the endless line, so x = 250, 50 beyond the end, misses.
    EXPECT_TRUE(hit_at(100, 305));
    EXPECT_FALSE(hit_at(100, 306));
    EXPECT_FALSE(hit_at(250, 300));
}

TEST_F(HitTest, OpsAfterHitTestOffNeverHit) {
    // The first argument is a switch, 0 for off and 1 for on. It acts on the ops recorded after
    // it, so list order decides what can be hit.
    dl_record(0, 0, 0, 0, 15, int(DrawOpcode::HitTest));
    draw_fill_rect(100, 100, 120, 110, 3);
    draw_line(10, 300, 200, 300, 15);
    EXPECT_FALSE(hit_at(110, 105));
    EXPECT_FALSE(hit_at(100, 300));
    dl_record(1, 0, 0, 0, 15, int(DrawOpcode::HitTest));
    draw_point(50, 50, 15);
    EXPECT_TRUE(hit_at(50, 50));
}

TEST_F(HitTest, CharacterBoxUsesHalfTheLastTextSize) {
    // The size has to be recorded before the character, because the test keeps the latest size
    // while it walks the list. Half of 20, plus the box tolerance of 3, reaches from 200 to 213
    // and up to 187.
    dl_record(0, 20, 0, 0, 15, int(DrawOpcode::Font));  // size 20: h = 10
    dl_record(200, 200, 'A', 0, 15, int(DrawOpcode::Char));
    EXPECT_TRUE(hit_at(210 + 3, 200));
    EXPECT_FALSE(hit_at(210 + 4, 200));
    EXPECT_TRUE(hit_at(200, 190 - 3));
}

TEST_F(HitTest, EllipseToleranceGrowsByRadius) {
    draw_ellipse(300, 300, 9, 15, 10, 10, 0);  // recorded radius 10
    // The limit is the recorded radius 10 plus the box tolerance of 3, so a distance of 13 hits
    // and 14 misses.
    EXPECT_TRUE(hit_at(313, 300));
    EXPECT_FALSE(hit_at(314, 300));
}

TEST_F(HitTest, PolylineSegmentsHitAndCellsAreSearched) {
    fwe_reset_buckets(vp, 1);
    draw_line(10, 10, 20, 20, 15);  // both ends in cell 0: goes to the grid
    ASSERT_EQ(ops(obj_lookup(vp)->buckets->first[0]).size(), 1u);
    EXPECT_TRUE(hit_at(15, 15));
    EXPECT_FALSE(hit_at(15, 40));
    dev_polyline_begin();
    dev_polyline_point(300, 10);
    dev_polyline_point(350, 60);
    dev_polyline_point(390, 60);
    dl_record(0, 0, 0, 0, 15, int(DrawOpcode::Polyline));
    dev_polyline_end();
    EXPECT_TRUE(hit_at(370, 62));
    // (325, 35) is the midpoint of the first segment. (300, 60) lies inside the polyline's
    // bounding box but about 35 pixels from its nearest segment, so testing the box alone would
    // wrongly report a hit.
    EXPECT_TRUE(hit_at(325, 35));
    EXPECT_FALSE(hit_at(300, 60));
}

TEST_F(HitTest, TextRunsCountOnlyWhileTextHitsAreOn) {
    dl_record(0, 16, 0, 0, 15, int(DrawOpcode::Font));  // h = 8
    dl_record_text(100, 200, "hello", 5, 15);
    mouse_text_hits = false;
    EXPECT_FALSE(hit_at(110, 200));
    mouse_text_hits = true;
    EXPECT_TRUE(hit_at(110, 200));
    // The right edge used for this run is 100 + 4 * 8 = 132, and the tolerance of 3 moves it to
    // 135.
    EXPECT_TRUE(hit_at(100 + 4 * 8 + 3, 200));
    EXPECT_FALSE(hit_at(100 + 4 * 8 + 4, 200));
    mouse_text_hits = false;
}

TEST_F(HitTest, JoinedLinesAreTestedSegmentBySegment) {
    dl_join_lines = true;
    draw_line(100, 100, 150, 100, 15);
    draw_line(150, 100, 150, 150, 15);  // op 10
    draw_line(150, 150, 200, 150, 15);  // rewritten as op 11
    dl_join_lines = false;
    // (152, 125) is 2 pixels from the vertical segment and (180, 148) is 2 from the lower
    // horizontal one. Both are stored without their start points, so the test has to carry the pen
    // position from op to op.
    EXPECT_TRUE(hit_at(152, 125));
    EXPECT_TRUE(hit_at(180, 148));
    EXPECT_FALSE(hit_at(125, 125));
    // A cell chain that starts with a joined op has no pen position: no segment from (0, 0).
    dl_clear(vp);
    dl_record(60, 60, 60, 60, 15, int(DrawOpcode::LineTo));
    // (30, 30) lies midway between (0, 0) and (60, 60), so a pen position that defaulted to zero
    // would hit here.
    EXPECT_FALSE(hit_at(30, 30));
}
