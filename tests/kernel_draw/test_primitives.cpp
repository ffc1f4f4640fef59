// Attributes and primitives without a device: what is recorded, and the refusals.
#include "draw_fixture.h"

class Primitives : public DrawTest {
protected:
    ViewportRecord* vp = nullptr;
    void SetUp() override {
        DrawTest::SetUp();
        vp = obj_lookup(make(0, 0, 300, 200));
        dl_clear(vp->handle);
    }
};

TEST_F(Primitives, EllipseRecordsRadiusPlusOneAndAspect) {
    // The aspect is b * 4096 / a, so 5 / 10 gives 2048 and 20 / 10 gives 8192. Signs of the radius
    // and of a are dropped, and a zero a, which would be the divisor, records nothing.
    draw_ellipse(50, 60, 7, 15, 10, 5, 0x1234);
    draw_ellipse_filled(50, 60, -7, 15, -10, 20, 0);
    draw_ellipse(50, 60, 7, 15, 0, 5, 0);  // a = 0: nothing
    auto list = ops(vp->first);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], (Op{8, 50, 60, 8, 2048, 15}));
    EXPECT_EQ(vp->first->pen[0], 0x1234);
    EXPECT_EQ(list[1], (Op{9, 50, 60, 8, 8192, 15}));
}

TEST_F(Primitives, QuadIsTwoHalvesWithTheirColours) {
    const int32_t p[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The first two points go out with the first colour and the last two with the second. A reader
    // has to take the two ops of 13 together to get the four corners.
    draw_quad(p, 3, 15);
    EXPECT_EQ(ops(vp->first), (std::vector<Op>{{13, 1, 2, 3, 4, 3}, {13, 5, 6, 7, 8, 15}}));
}

TEST_F(Primitives, HiddenViewportAndColourNoneAreStillRecorded) {
    // Recording looks at neither visibility nor colour. Both ops enter the list unchanged,
    // including the colour -2.
    fwe_hide(vp->handle);
    draw_line(1, 1, 50, 50, 15);
    draw_fill_rect(1, 1, 5, 5, -2);
    EXPECT_EQ(ops(vp->first), (std::vector<Op>{{1, 1, 1, 50, 50, 15}, {2, 1, 1, 5, 5, -2}}));
}

TEST_F(Primitives, WriteModeOutsideTheRangeIsRefused) {
    ASSERT_NE(fwe_set_write_mode(3), nullptr);
    EXPECT_EQ(fwe_write_mode(), 3);
    // A refused mode returns null and leaves the earlier one in force, which is why 3 is read back
    // after both refusals.
    EXPECT_EQ(fwe_set_write_mode(4), nullptr);
    EXPECT_EQ(fwe_set_write_mode(-1), nullptr);
    EXPECT_EQ(fwe_write_mode(), 3);
}

TEST(RectIntersect, DisjointGivesAnEmptyUnnormalisedResult) {
    const int32_t a[4] = {0, 0, 10, 10}, b[4] = {20, 5, 30, 8};
    int32_t r[4];
    // Each low edge is the larger of the two and each high edge the smaller: left is max(0, 20) =
    // 20 and right is min(10, 30) = 10. Left beyond right is how a caller recognises an empty
    // result, since nothing is swapped or zeroed.
    rect_intersect(r, a, b);
    EXPECT_EQ(std::vector<int32_t>(r, r + 4), (std::vector<int32_t>{20, 5, 10, 8}));
    EXPECT_GT(r[0], r[2]);
    const float fa[4] = {0, 0, 10, 10}, fb[4] = {5, -5, 20, 6};
    float f[4];
    rect_intersect_f(f, fa, fb);
    EXPECT_EQ(std::vector<float>(f, f + 4), (std::vector<float>{5, 0, 10, 6}));
}

TEST_F(Primitives, ClipToCurrentUsesTheVisiblePartOfTheViewport) {
    // The box runs past the 800 x 600 device on two sides, so the clip rectangle ends at 800 and
    // 600. Turning the clip off brings back the whole device, not an empty rectangle.
    int32_t off = make(700, 500, 900, 700);
    fwe_select(off);
    fwe_clip_to_current(1);
    EXPECT_EQ(std::vector<int32_t>(fwe_clip_rect, fwe_clip_rect + 4),
              (std::vector<int32_t>{700, 500, 800, 600}));
    fwe_clip_to_current(0);
    EXPECT_EQ(std::vector<int32_t>(fwe_clip_rect, fwe_clip_rect + 4),
              (std::vector<int32_t>{0, 0, 800, 600}));
}

TEST_F(Primitives, WorldPrimitivesRecordDevicePoints) {
    fwe_line(10.0, 20.0, 30.0, 40.0, 4);
    fwe_fill_rect(1, 2, 3, 4, 5);
    const float r[4] = {5, 6, 7, 8};
    fwe_frame_rect_f(r, 6);
    // Just the opcodes and their order are checked here: line, filled rectangle and frame are ops
    // 1, 2 and 3.
    auto list = ops(vp->first);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].op, 1);
    EXPECT_EQ(list[1].op, 2);
    EXPECT_EQ(list[2].op, 3);
}

TEST_F(Primitives, UserRgbIsRecordedAndSetsPaletteSlot24) {
    fwe_set_rgb(1, 2, 3);
    // The three components travel in the first three coordinates and the slot number in the colour
    // field. The palette entry changes at the call itself, without waiting for a replay.
    EXPECT_EQ(ops(vp->first), (std::vector<Op>{{30, 1, 2, 3, 0, 24}}));
    EXPECT_EQ(dev_palette[24], RGB(1, 2, 3));
}

TEST(Palette, TableAndDashStyles) {
    EXPECT_EQ(dev_palette_initial[0], RGB(255, 255, 255));
    EXPECT_EQ(dev_palette_initial[3], RGB(255, 102, 0));
    EXPECT_EQ(dev_palette_initial[5], RGB(40, 40, 100));
    EXPECT_EQ(dev_palette_initial[17], RGB(194, 192, 194));
    EXPECT_EQ(dev_palette_initial[18], RGB(0, 64, 128));
    EXPECT_EQ(dev_palette_initial[21], RGB(192, 192, 192));
    // A mask need not be a standard one: 0x0333 counts as a dash and 0x3FFF as a dot. 0x1234
    // matches no style and falls back to a solid pen, as do 0 and 0xFFFF.
    struct Case {
        int mask;
        UINT style;
    } cases[] = {{0, PS_SOLID},          {0xFFFF, PS_SOLID},   {0xCFCF, PS_DASH},
                 {0x3333, PS_DOT},       {0xF99F, PS_DASHDOT}, {0x333F, PS_DASHDOTDOT},
                 {0x0333, PS_DASH},      {0x3FFF, PS_DOT},     {0x033F, PS_DASHDOT},
                 {0x1234, PS_SOLID}};
    for (const auto& c : cases) EXPECT_EQ(UINT(dev_dash_pen_style(c.mask)), c.style) << c.mask;
}
