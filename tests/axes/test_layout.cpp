// Plot-area layout: margins, forced aspect, tic length and page-fraction placing.
#include "plot/graph/layout.h"

#include <gtest/gtest.h>

namespace {

class Layout : public ::testing::Test {
protected:
    void SetUp() override { layout_reset(); }
    void TearDown() override { layout_reset(); }
};

TEST_F(Layout, Margins) {
    struct C {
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
        layout_plot_margins(l, b, r, t, c.polar);
        EXPECT_FLOAT_EQ(l, c.wl) << c.r << " polar " << c.polar;
        EXPECT_FLOAT_EQ(b, c.wb) << c.r << " polar " << c.polar;
        EXPECT_FLOAT_EQ(r, c.wr) << c.r << " polar " << c.polar;
        EXPECT_FLOAT_EQ(t, c.wt) << c.r << " polar " << c.polar;
    }
}

TEST_F(Layout, TicLength) {
    EXPECT_EQ(layout_tic_length(300, 227), 3);
    EXPECT_EQ(layout_tic_length(400, 300), 5);
    EXPECT_EQ(layout_tic_length(10, 10), 0);  // -0.8 truncates to 0
}

TEST_F(Layout, ForcedAspect) {
    float l = 0, b = 0, r = 200, t = 100;
    layout_force_aspect_by(l, b, r, t, layout_aspect(0, nullptr));
    EXPECT_FLOAT_EQ(l, 50);
    EXPECT_FLOAT_EQ(r, 150);
    EXPECT_FLOAT_EQ(b, 0);
    EXPECT_FLOAT_EQ(t, 100);
    l = 0, b = 0, r = 100, t = 300;
    layout_force_aspect_by(l, b, r, t, 1.0);
    EXPECT_FLOAT_EQ(b, 100);
    EXPECT_FLOAT_EQ(t, 200);
    EXPECT_DOUBLE_EQ(layout_aspect(0, "bc"), 0.5);
    EXPECT_DOUBLE_EQ(layout_aspect(0, "ct"), 2.0);
    EXPECT_DOUBLE_EQ(layout_aspect(0, "bl"), 1.0);
    EXPECT_DOUBLE_EQ(layout_aspect(0, "cc"), 1.0);
    layout_pixel_aspect = 1.25f;
    EXPECT_DOUBLE_EQ(layout_aspect(2.0, "bc"), 2.5);
    l = 0, b = 0, r = 100, t = 100;
    layout_force_aspect_by(l, b, r, t, 0.0);  // no usable aspect: unchanged
    EXPECT_FLOAT_EQ(r, 100);
}

TEST_F(Layout, PagePosition) {
    const float page[4] = {0, 0, 800, 600};
    float out[4];
    layout_pending_position = 1;
    layout_pending_rect[0] = 0.5f, layout_pending_rect[1] = 0.5f, layout_pending_rect[2] = 1, layout_pending_rect[3] = 1;
    EXPECT_EQ(layout_page_position(page, out), 1);
    EXPECT_FLOAT_EQ(out[0], 400);
    EXPECT_FLOAT_EQ(out[1], 300);
    EXPECT_FLOAT_EQ(out[2], 800);
    EXPECT_FLOAT_EQ(out[3], 600);
    layout_pending_rect[2] = 0.505f;  // 4 units wide: dropped
    EXPECT_EQ(layout_page_position(page, out), 0);
    EXPECT_EQ(layout_pending_position, 0);
    EXPECT_FLOAT_EQ(out[0], 0);
    EXPECT_FLOAT_EQ(out[2], 800);
    layout_pending_rect[0] = 0.5f;  // no pending position: the whole page
    EXPECT_EQ(layout_page_position(page, out), 1);
    EXPECT_FLOAT_EQ(out[0], 0);
}

}  // namespace

#include "plot/platform/win_messages.h"
#include "plot/shell/settings.h"

namespace {

TEST_F(Layout, CaptionHeightAndBorder) {
    settings_reset();
    app_settings.frame_border = 0;
    EXPECT_EQ(layout_caption_height(), 0);
    app_settings.frame_border = 12;
    const int wide = GetSystemMetrics(SM_CXSCREEN) > 700;
    EXPECT_EQ(layout_caption_height(), wide ? 18 : 12);
    EXPECT_EQ(layout_frame_border(), 12);
    app_settings.frame_border = static_cast<uint8_t>(-1);  // measured from the main window
    EXPECT_EQ(layout_frame_border(), LAYOUT_BORDER_FALLBACK);
    EXPECT_EQ(app_settings.frame_border, LAYOUT_BORDER_FALLBACK);
    settings_reset();
}

}  // namespace
