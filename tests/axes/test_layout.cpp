// Plot-area layout: margins, forced aspect, tic length and page-fraction placing.
#include "plot/graph/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include "tests/support/reset_all.h"

namespace {

// Several tests write globals such as layout_pixel_aspect and layout_pending_position and leave
// them changed. Both hooks therefore reset: SetUp against what ran before, TearDown for what runs
// next.
class Layout : public ::testing::Test {
protected:
    void SetUp() override { test_reset_all(); }
    void TearDown() override { test_reset_all(); }
};

TEST_F(Layout, Margins) {
    struct C {
        // Left, bottom, right and top with y growing upwards, so b is the smaller of the two
        // heights. The w fields are the expected edges once the margins are taken off, not the
        // margin widths.
        float l, b, r, t;
        int polar;
        float wl, wb, wr, wt;
    } cases[] = {
        {0, 0, 400, 300, 0, 60, 41, 360, 267},
        {0, 0, 400, 300, 1, 52, 41, 353, 267},  // polar: 52 and 47 (the single-precision 0.07)
        {100, 50, 500, 350, 0, 160, 91, 460, 317},
        {0, 0, 10, 10, 0, 1, 1, 9, 9},
    };
    for (const C& c : cases) {
        float l = c.l, b = c.b, r = c.r, t = c.t;
        // The edges are changed in place, so each case passes copies. In the first row the margins
        // are 0.15 and 0.1 of the width, 60 and 40, and 0.1375 and 0.1125 of the height, 41.25 and
        // 33.75, cut to 41 and 33: the area becomes 60, 41, 360, 267. In the 10 x 10 row all four
        // margins come down to 1.
        layout_plot_margins(l, b, r, t, c.polar);
        EXPECT_FLOAT_EQ(l, c.wl) << c.r << " polar " << c.polar;
        EXPECT_FLOAT_EQ(b, c.wb) << c.r << " polar " << c.polar;
        EXPECT_FLOAT_EQ(r, c.wr) << c.r << " polar " << c.polar;
        EXPECT_FLOAT_EQ(t, c.wt) << c.r << " polar " << c.polar;
    }
}

TEST_F(Layout, TicLength) {
    // The shorter side counts: 0.02 x 227 - 1 = 3.54, cut to 3. Taking the 300 instead would give
    // 5, as in the next case.
    EXPECT_EQ(layout_tic_length(300, 227), 3);
    EXPECT_EQ(layout_tic_length(400, 300), 5);
    EXPECT_EQ(layout_tic_length(10, 10), 0);  // -0.8 truncates to 0
}

TEST_F(Layout, ForcedAspect) {
    float l = 0, b = 0, r = 200, t = 100;
    // With no aspect given and no letters the aspect is 1. The longer side is cut about its
    // centre: 200 x 100 loses 50 at the left and 50 at the right, and the height stays as it was.
    layout_force_aspect_by(l, b, r, t, layout_aspect(0, nullptr));
    EXPECT_FLOAT_EQ(l, 50);
    EXPECT_FLOAT_EQ(r, 150);
    EXPECT_FLOAT_EQ(b, 0);
    EXPECT_FLOAT_EQ(t, 100);
    l = 0, b = 0, r = 100, t = 300;
    // The same rule when the height is too large: 300 becomes 100, taken equally from below and
    // above.
    layout_force_aspect_by(l, b, r, t, 1.0);
    EXPECT_FLOAT_EQ(b, 100);
    EXPECT_FLOAT_EQ(t, 200);
    // Without a given aspect the letter pair decides. A 'c' in second place halves, a 'c' in first
    // place doubles, and "bl" and "cc" both leave 1.
    EXPECT_DOUBLE_EQ(layout_aspect(0, "bc"), 0.5);
    EXPECT_DOUBLE_EQ(layout_aspect(0, "ct"), 2.0);
    EXPECT_DOUBLE_EQ(layout_aspect(0, "bl"), 1.0);
    EXPECT_DOUBLE_EQ(layout_aspect(0, "cc"), 1.0);
    layout_pixel_aspect = 1.25f;
    // A given aspect takes precedence over the letters and is multiplied by the pixel aspect: 2.0
    // x 1.25 = 2.5. If "bc" still counted, the result would be half of that.
    EXPECT_DOUBLE_EQ(layout_aspect(2.0, "bc"), 2.5);
    l = 0, b = 0, r = 100, t = 100;
    layout_force_aspect_by(l, b, r, t, 0.0);  // no usable aspect: unchanged
    EXPECT_FLOAT_EQ(r, 100);
}

TEST_F(Layout, PagePosition) {
    const float page[4] = {0, 0, 800, 600};
    float out[4];
    // The flag says that a position is waiting; the rectangle holds left, bottom, right and top as
    // fractions of the page. On 800 x 600 the value 0.5, 0.5, 1, 1 becomes 400, 300, 800, 600.
    layout_pending_position = 1;
    layout_pending_rect[0] = 0.5f, layout_pending_rect[1] = 0.5f, layout_pending_rect[2] = 1, layout_pending_rect[3] = 1;
    EXPECT_EQ(layout_page_position(page, out), 1);
    EXPECT_FLOAT_EQ(out[0], 400);
    EXPECT_FLOAT_EQ(out[1], 300);
    EXPECT_FLOAT_EQ(out[2], 800);
    EXPECT_FLOAT_EQ(out[3], 600);
    // The flag is still set from above, because a successful call does not clear it; that is why
    // it is not set again here. 0.505 x 800 = 404 leaves a width of 4, and that alone is enough to
    // drop the position although the height is 300. Dropping returns 0, clears the flag and gives
    // the whole page.
    layout_pending_rect[2] = 0.505f;  // 4 units wide: dropped
    EXPECT_EQ(layout_page_position(page, out), 0);
    EXPECT_EQ(layout_pending_position, 0);
    EXPECT_FLOAT_EQ(out[0], 0);
    EXPECT_FLOAT_EQ(out[2], 800);
    layout_pending_rect[0] = 0.5f;  // no pending position: the whole page
    // The result 1 does not mean that a position was used: it is also returned when none is
    // waiting. The 0 is kept for a position that was dropped.
    EXPECT_EQ(layout_page_position(page, out), 1);
    EXPECT_FLOAT_EQ(out[0], 0);
}

}  // namespace

#include "plot/platform/win_messages.h"
#include "plot/shell/settings.h"

namespace {

TEST_F(Layout, CaptionHeightAndBorder) {
    settings_reset();
    // A border of 0 switches the caption off altogether, whatever the screen width.
    app_settings.frame_border = 0;
    EXPECT_EQ(layout_caption_height(), 0);
    app_settings.frame_border = 12;
    // The caption height depends on the real screen width, so the expected value is chosen from
    // the same system metric. A fixed number would fail on a machine on the other side of the 700
    // limit.
    const int wide = GetSystemMetrics(SM_CXSCREEN) > 700;
    EXPECT_EQ(layout_caption_height(), wide ? 18 : 12);
    EXPECT_EQ(layout_frame_border(), 12);
    // Stored in eight bits, -1 becomes 255, the mark for "not yet known". Asking for the border
    // has a side effect: the value found is written back into the settings, so the mark is gone
    // after the first call.
    app_settings.frame_border = static_cast<uint8_t>(-1);  // measured from the main window
    EXPECT_EQ(layout_frame_border(), LAYOUT_BORDER_FALLBACK);
    EXPECT_EQ(app_settings.frame_border, LAYOUT_BORDER_FALLBACK);
    settings_reset();
}

}  // namespace

#include <vector>

#include "plot/graph/graph.h"
#include "plot/kernel/device.h"
#include "plot/kernel/display_list.h"
#include "plot/kernel/draw.h"
#include "plot/kernel/viewport.h"
#include "plot/platform/win_gdi.h"
#include "tests/support/model_env.h"

namespace {

// An 800 x 600 raster device with its window background, and a first graph made by graph_add.
class PageGraphs : public ::testing::Test {
protected:
    // The order matters: the device box and the DC come first, then the window background, and
    // graph_add last, since it lays its viewports out on that page.
    void SetUp() override {
        test_reset_all();
        dc = gdi_raster_dc_over(pixels.data(), 800, 600, 800);
        const int32_t page[4] = {0, 0, 800, 600};
        dev_set_device_box(page);
        dev_begin_dc(dc, nullptr, nullptr, nullptr, 0);
        fwe_create_px(page, FWE_KIND_BACKGROUND);
        graph_add();
    }
    // The DC draws into the pixels member, so it is deleted here, while that buffer still exists;
    // members are only destroyed after TearDown. The reset comes first so that the DC is deleted
    // last.
    void TearDown() override {
        test_reset_all();
        DeleteDC(dc);
    }
    // Copies the rectangle into a vector, which the test macros can compare and print as a whole.
    // The order is left, top, right, bottom with y growing downwards, unlike the float edges of
    // the margin functions.
    static std::vector<int32_t> rect_of(int32_t handle) {
        int32_t r[4];
        fwe_rect(handle, r);
        return {r[0], r[1], r[2], r[3]};
    }
    std::vector<uint32_t> pixels = std::vector<uint32_t>(800 * 600, 0);
    HDC dc = nullptr;
};

TEST_F(PageGraphs, AddMakesTheViewportsAndTheWorldWindow) {
    GraphRecord* g = graph_current;
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g->frame_vp, 0);
    ASSERT_NE(g->plot_vp, 0);
    EXPECT_EQ(rect_of(g->frame_vp), (std::vector<int32_t>{0, 0, 800, 600}));  // the whole page
    // The region code on the viewport is what marks it as a graph's frame, so it is checked along
    // with the rectangle.
    EXPECT_EQ(obj_lookup(g->frame_vp)->region, static_cast<uint32_t>(LAYOUT_CODE_FRAME));
    // 0.6 and 0.4 of a quarter of the width, 0.55 and 0.45 of a quarter of the height.
    EXPECT_EQ(rect_of(g->plot_vp), (std::vector<int32_t>{120, 67, 720, 518}));
    EXPECT_EQ(g->tic_length, 8);  // trunc(0.02 x 451 - 1)
    // The plot area is current and shows the graph's ranges.
    EXPECT_EQ(fwe_current(), g->plot_vp);
    const ViewportRecord* vp = obj_lookup(g->plot_vp);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(vp->world[k], g->range[k], 1e-6) << k;  // after its redraw
    // An empty current graph is reused, not joined by another.
    graph_add();
    // The graph has no curves yet, so a second graph_add must keep both the pointer and the count.
    EXPECT_EQ(graph_current, g);
    EXPECT_EQ(graph_count(), 1);
}

TEST_F(PageGraphs, PagePositionPlacesTheNextGraph) {
    // The curves make the current graph non-empty; without them graph_add would reuse it and no
    // second graph would appear.
    read_text("1 2\n3 4\n");
    GraphRecord* first = graph_current;
    layout_pending_position = 1;
    const float quarter[4] = {0.5f, 0.5f, 1.0f, 1.0f};  // upper right (y up)
    std::copy(quarter, quarter + 4, layout_pending_rect);
    graph_add();
    ASSERT_NE(graph_current, first);
    // The fractions count upwards and the pixels downwards: the bottom 0.5 gives 600 - 300 = 300
    // and the top 1.0 gives 0. Placing the graph also uses the waiting position up, hence the
    // cleared flag.
    EXPECT_EQ(rect_of(graph_current->frame_vp), (std::vector<int32_t>{400, 0, 800, 300}));
    EXPECT_EQ(layout_pending_position, 0);
    // A "pos" for the empty graph moves it; after curves were added nothing moves.
    layout_pending_position = 1;
    const float lower_left[4] = {0.0f, 0.0f, 0.5f, 0.5f};
    std::copy(lower_left, lower_left + 4, layout_pending_rect);
    float out[4];
    layout_apply_page_position(out, 1);
    EXPECT_EQ(rect_of(graph_current->frame_vp), (std::vector<int32_t>{0, 300, 400, 600}));
    EXPECT_EQ(layout_pending_position, 0);
    read_text("5 6\n");
    layout_pending_position = 1;
    std::copy(quarter, quarter + 4, layout_pending_rect);
    layout_apply_page_position(out, 1);
    EXPECT_EQ(rect_of(graph_current->frame_vp), (std::vector<int32_t>{0, 300, 400, 600}));
    // Too small a position is dropped: the whole page.
    const float tiny[4] = {0.5f, 0.5f, 0.505f, 0.9f};
    std::copy(tiny, tiny + 4, layout_pending_rect);
    layout_apply_page_position(out, 1);
    EXPECT_EQ(layout_pending_position, 0);
    EXPECT_FLOAT_EQ(out[2] - out[0], 800.0f);
}

TEST_F(PageGraphs, PolarPlotAreaIsSquareInsideItsMargins) {
    GraphRecord* g = graph_current;
    g->kind = GRAPH_POLAR;
    // The fixture laid the graph out before its kind was changed, so the layout has to be run
    // again for the polar margins to apply.
    layout_graph();
    const auto r = rect_of(g->plot_vp);
    // Margins 105 and 94 (the single-precision 0.07), then 601 x 451 made square about its centre.
    EXPECT_EQ(r[2] - r[0], r[3] - r[1]);
    EXPECT_EQ(r[1], 67);
    EXPECT_EQ(r[3], 518);
    // 601 - 451 = 150, so 75 comes off each side and the area runs from 180 to 631. The sum of the
    // edges, 811, is compared instead of the centre, which would be 405.5. The height is the
    // shorter side and keeps its edges 67 and 518.
    EXPECT_EQ(r[0] + r[2], 105 + 706);
}

TEST_F(PageGraphs, FrameChromeButtonsAndColours) {
    GraphRecord* g = graph_current;
    // A button is as large as the hit tolerance on both sides of one centre pixel, so its size
    // follows dev_hit_tolerance and is not written as a number.
    const int side = 2 * dev_hit_tolerance + 1;
    const int codes[5] = {52, 50, 52, 50, 51};
    std::vector<std::vector<int32_t>> r;
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(g->chrome_obj[i], 0) << i;
        EXPECT_EQ(obj_lookup(g->chrome_obj[i])->region, static_cast<uint32_t>(codes[i])) << i;
        r.push_back(rect_of(g->chrome_obj[i]));
        EXPECT_EQ(r[i][2] - r[i][0], side) << i;
        EXPECT_EQ(r[i][3] - r[i][1], side) << i;
        EXPECT_EQ(r[i][1], r[0][1]) << i;  // one row
    }
    // The buttons touch without gaps: number 1 stands directly right of number 0, while 3 and 4
    // follow number 2 towards the left.
    EXPECT_EQ(r[1][0], r[0][0] + side);
    EXPECT_EQ(r[3][0], r[2][0] - side);
    EXPECT_EQ(r[4][0], r[2][0] - 2 * side);
    // The plot area begins at y = 67. All five share one top and one size, so testing the first is
    // enough.
    EXPECT_LT(r[0][3], 67 + 1);  // above the plot area
    // The frame's list paints the page background (20) and the caption strip (18); the plot's
    // list clears the plot area (21) and outlines it (15).
    auto colours_of = [](int32_t h, DrawOpcode op) {
        // A display list is a chain of blocks, and in each block the arrays op, colour and v run
        // in parallel, with only the first count entries in use.
        std::vector<int> out;
        for (const DisplayBlock* b = obj_lookup(h)->first; b; b = b->next)
            for (int i = 0; i < b->count; ++i)
                if (b->op[i] == op) out.push_back(b->colour[i]);
        return out;
    };
    const auto fills = colours_of(g->frame_vp, DrawOpcode::FillRect);
    EXPECT_NE(std::find(fills.begin(), fills.end(), 20), fills.end());
    EXPECT_NE(std::find(fills.begin(), fills.end(), 18), fills.end());
    layout_draw_frame(1);
    // Compared as whole lists, unlike the frame's fills above: a second fill or outline after the
    // redraw would fail here.
    EXPECT_EQ(colours_of(g->plot_vp, DrawOpcode::FillRect), (std::vector<int>{21}));
    EXPECT_EQ(colours_of(g->plot_vp, DrawOpcode::FrameRect), (std::vector<int>{15}));
}

TEST_F(PageGraphs, GapsUnderAGraphAboveAreNotPainted) {
    read_text("1 2\n");
    GraphRecord* below = graph_current;
    layout_pending_position = 1;
    const float left_half[4] = {0.0f, 0.0f, 0.5f, 1.0f};
    std::copy(left_half, left_half + 4, layout_pending_rect);
    graph_add();
    // Set by hand, because layout_draw_frame works on the current graph and graph_add has just
    // made the new one current.
    graph_current = below;  // redraw the lower graph's chrome with the other one above it
    layout_draw_frame(1);
    int painted = 0;
    for (const DisplayBlock* b = obj_lookup(below->frame_vp)->first; b; b = b->next)
        for (int i = 0; i < b->count; ++i)
            if (b->op[i] == DrawOpcode::FillRect && b->colour[i] == 20) {
                ++painted;
                // The upper graph covers x from 0 to 400, so each background fill of the lower one
                // must start at 400 or further right.
                EXPECT_GE(b->v[i][0], 400) << "a background fill under the graph above";
            }
    // Without this count the loop would also pass if no background fill had been recorded at all.
    EXPECT_GT(painted, 0);
}

TEST_F(PageGraphs, ButtonGlyphs) {
    // Clearing and selecting the frame viewport leaves the glyph's own operations as the only ones
    // in the list.
    dl_clear(graph_current->frame_vp);
    fwe_select(graph_current->frame_vp);
    int32_t r[4] = {100, 100, 120, 120};
    layout_draw_button_glyph(r, 1, 22);  // shrunk by 7 on every side: a triangle pointing down
    // The shrinking must not reach the caller's rectangle.
    EXPECT_EQ(std::vector<int32_t>(r, r + 4), (std::vector<int32_t>{100, 100, 120, 120}));
    std::vector<std::vector<int32_t>> halves;
    for (const DisplayBlock* b = obj_lookup(graph_current->frame_vp)->first; b; b = b->next)
        for (int i = 0; i < b->count; ++i)
            if (b->op[i] == DrawOpcode::QuadHalf) halves.push_back({b->v[i][0], b->v[i][1], b->v[i][2], b->v[i][3]});
    ASSERT_EQ(halves.size(), 2u);
    // A quad is recorded as two halves with two corners each. The first holds the upper edge from
    // 107 to 113; the second repeats (110, 113), so the two lower corners meet in one point and
    // the quad becomes a triangle.
    EXPECT_EQ(halves[0], (std::vector<int32_t>{107, 107, 113, 107}));
    EXPECT_EQ(halves[1], (std::vector<int32_t>{110, 113, 110, 113}));
}

}  // namespace

#include "plot/graph/axis_draw.h"
#include "plot/kernel/strings.h"
#include "plot/render/rich_text.h"

namespace {

// Fixed metrics make the positions independent of the installed fonts: each character is half the
// height wide.
int half_width(const char*, int n, int height, int, int, int) { return n * height / 2; }
int ascent(int height, int) { return static_cast<int>(height * 0.8 + 0.5); }
// Adding 0.5 before the cut rounds to nearest. At height 16 the ascent is 13 and the descent 3,
// together 16 again.
int descent(int height, int) { return static_cast<int>(height * 0.2 + 0.5); }
const RtextMetrics kFixed{half_width, ascent, descent};

TEST_F(PageGraphs, TitlesBesideTheLabelsAndAboveThePlot) {
    rtext_metrics = &kFixed;
    GraphRecord* g = graph_current;
    // titles and title_obj share their index: 0 for the x title, 1 for the y title, 3 for the
    // graph title.
    sz_set_owned("Xt", &g->titles[0]);
    sz_set_owned("Yt", &g->titles[1]);
    sz_set_owned("Graph", &g->titles[3]);
    // Normally a result of drawing the axes; set directly here so that the titles have known
    // labels to keep clear of.
    axis_label_extent[0] = 100;  // the y labels' left edge
    axis_label_extent[1] = 540;  // the x labels' bottom
    rtext_draw_graph_titles();
    // Text sizes 16: w = trunc(16 x 0.6 + 16 x 0.4) = 16.
    const auto x = rect_of(g->title_obj[0]);
    EXPECT_EQ(x[1], 16 + 540 - 3);         // below the labels (m x 0.2 truncated to 3)
    EXPECT_EQ(x[0] + x[2], 2 * 420);       // centred on the plot area
    const auto y = rect_of(g->title_obj[1]);
    EXPECT_EQ(y[2], 100 - 16);             // left of the labels
    EXPECT_EQ(y[3] - y[1], 16);            // turned upright: two characters of 8
    // 67 + 518 = 585 is odd, while a box 16 high has an even sum of edges, so exact centring is
    // impossible and one unit is allowed.
    EXPECT_NEAR(y[1] + y[3], 67 + 518, 1);  // centred on the plot area
    const auto t = rect_of(g->title_obj[3]);
    // 533 is the top of the plot area counted upwards, 600 - 67. The inner sum is 558.6, which
    // leaves 41.4, cut to 41.
    EXPECT_EQ(t[3], 41 + 4);               // trunc(600 - (9.6 + 533 + 16)) + 16 / 4
    EXPECT_EQ(t[0] + t[2], 2 * 420);
    rtext_metrics = nullptr;
    axis_draw_reset();
}

}  // namespace

#include "plot/render/marks.h"

namespace {

TEST_F(PageGraphs, OnADeviceAGraphOverAnotherClearsItsPlotArea) {
    read_text("1 2\n");
    layout_pending_position = 1;
    const float quarter[4] = {0.5f, 0.5f, 1.0f, 1.0f};
    std::copy(quarter, quarter + 4, layout_pending_rect);
    graph_add();
    GraphRecord* top = graph_current;
    int32_t plot[4];
    fwe_rect(top->plot_vp, plot);
    // Collects only the fills in colour 21, the plot area's background, with their rectangles.
    auto fills = [&] {
        std::vector<std::vector<int32_t>> out;
        for (const DisplayBlock* b = obj_lookup(top->plot_vp)->first; b; b = b->next)
            for (int i = 0; i < b->count; ++i)
                if (b->op[i] == DrawOpcode::FillRect && b->colour[i] == 21)
                    out.push_back({b->v[i][0], b->v[i][1], b->v[i][2], b->v[i][3]});
        return out;
    };
    fwe_device_kind = FWE_DEVICE_PRINT;
    cstyle_postscript = 1;  // a PostScript pen of weight 1: trunc(1.5 x 1.5) = 2 pixels inside
    // Removes what was recorded while the graph was made for the screen, so the single fill found
    // below comes from the print drawing.
    dl_clear(top->plot_vp);
    layout_draw_frame(1);
    // Both globals are put back before the first ASSERT, which would leave the test at once on
    // failure.
    cstyle_postscript = 0;
    fwe_device_kind = FWE_DEVICE_SCREEN;
    const auto f = fills();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0][0], plot[0] + 2);
    EXPECT_EQ(f[0][1], plot[1] + 2);
}

}  // namespace
