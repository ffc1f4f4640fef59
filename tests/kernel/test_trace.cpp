// The trace ring, the debug log and the terminal window's geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "plot/kernel/draw_clip.h"
#include "plot/kernel/trace.h"
#include "plot/shell/startup.h"
#include "tests/kernel/log_hook.h"
#include "tests/support/reset_all.h"

namespace {

class Trace : public ::testing::Test {
  protected:
    void SetUp() override { test_reset_all(); }
    void TearDown() override {
        if (app_log_file) fclose(app_log_file);
        app_log_file = nullptr;
        test_reset_all();
    }
};

TEST_F(Trace, RingKeepsTheNewestTwenty) {
    trace_printf("line %d\n", 1);
    EXPECT_EQ(trace_ring.index, 1);  // the index advances before the line is stored
    for (int i = 2; i <= 21; ++i) trace_printf("line %d\n", i);
    EXPECT_EQ(trace_ring.index, 1);  // the 21st line overwrote the first
    EXPECT_STREQ(trace_line(0), "line 21");
    EXPECT_STREQ(trace_line(19), "line 2");
}

TEST_F(Trace, LongTextLoggedWholeKeptCut) {
    app_log_file = tmpfile();
    std::string text(200, 'x');
    trace_printf("%s", "a");  // an unrelated line first
    trace_printf("%s%s\n", text.substr(0, 100).c_str(), text.substr(100).c_str());
    EXPECT_EQ(std::string(trace_line(0)), std::string(78, 'x'));
    rewind(app_log_file);
    char log[400] = {};
    size_t n = fread(log, 1, sizeof log - 1, app_log_file);
    EXPECT_EQ(std::string(log, n), "a" + text + "\n");
}

TEST_F(Trace, DirectiveRules) {
    std::string longer(150, 's');
    trace_printf("%s", longer.c_str());
    EXPECT_EQ(std::string(trace_line(0)).size(), 78u);
    app_log_file = tmpfile();
    trace_printf("[%s]", longer.c_str());
    trace_printf("free: blk %lx (%d) %e %g\n", 0xabcu, -2, 1.0, 0.5);
    rewind(app_log_file);
    char log[400] = {};
    size_t n = fread(log, 1, sizeof log - 1, app_log_file);
    // Texts are cut to 100 characters; 'e' is no conversion of the trace and takes nothing.
    EXPECT_EQ(std::string(log, n), "[" + std::string(100, 's') + "]" +
                                       "free: blk abc (-2) e 1\n");
}

TEST_F(Trace, ClearEmptiesTheRing) {
    trace_printf("one");
    trace_clear();
    EXPECT_EQ(trace_ring.index, 0);
    for (int age = 0; age < TRACE_LINES; ++age) EXPECT_STREQ(trace_line(age), "");
}

TEST_F(Trace, OneTrailingLineEndDropped) {
    trace_printf("a\n\n");
    EXPECT_STREQ(trace_line(0), "a\n");
    trace_printf("b\r");
    EXPECT_STREQ(trace_line(0), "b");
}

TEST(TraceTerminal, Geometry) {
    struct Case {
        RECT main;
        int sw, sh;
        TraceGeometry want;
    } cases[] = {
        {{10, 10, 800, 600}, 1920, 1080, {800, 10, 300, 535}},
        {{10, 100, 1700, 600}, 1920, 1080, {1700, 100, 220, 490}},  // narrow room to the edge
        {{10, 10, 1910, 600}, 1920, 1080, {1840, 10, 80, 535}},     // within 20 px of the edge
    };
    for (const auto& c : cases) {
        TraceGeometry g = trace_terminal_geometry(c.main, c.sw, c.sh);
        EXPECT_EQ(g.x, c.want.x);
        EXPECT_EQ(g.y, c.want.y);
        EXPECT_EQ(g.width, c.want.width);
        EXPECT_EQ(g.height, c.want.height);
    }
}

TEST(TraceDeath, AbortEndsWithCode3AndAbortLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            app_log_file = stderr;
            trace_abort();
        },
        ::testing::ExitedWithCode(3), "\nabort\n");
}

// Whatever the trace draws is no part of the page: drawn-extent tracking is off while a line is
// written and back as it was afterwards.
TEST_F(Trace, DrawnExtentTrackingPausedWhileTracing) {
    for (bool tracking : {true, false}) {
        draw_clip_reset();
        draw_extent_tracking = tracking;
        std::vector<bool> seen;
        {
            LogHook hook([&](const std::string&) {
                seen.push_back(draw_extent_tracking);
                draw_track_extent(400, 300);  // a point drawn by the trace itself
            });
            trace_printf("line %d\n", 1);
        }
        EXPECT_EQ(seen, std::vector<bool>{false});
        EXPECT_EQ(draw_extent_tracking, tracking);
        const int32_t untouched[4] = {32000, 32000, -32000, -32000};
        EXPECT_TRUE(std::equal(draw_extent, draw_extent + 4, untouched)) << tracking;
    }
    draw_clip_reset();
}

}  // namespace
