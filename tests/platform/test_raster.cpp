// Raster DC: the GDI pixel rules the program's drawing and erasing depend on.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "plot/platform/gdi_internal.h"
#include "plot/platform/win_gdi.h"

namespace {

// Pixels are stored as 0x00RRGGBB, while a COLORREF is 0x00BBGGRR. Expected values read from the
// buffer must therefore not be written with RGB().
constexpr uint32_t kBg = 0x00FFFFFF;
constexpr uint32_t kRed = 0x00FF0000;  // pixel value of RGB(255, 0, 0)

// A small surface, white at the start, with a DC that draws straight into px. The tests reset it
// with std::fill, which works in place; anything that reallocates px would leave the DC drawing
// into freed memory.
struct Canvas : ::testing::Test {
    static constexpr int W = 64, H = 48;
    std::vector<uint32_t> px = std::vector<uint32_t>(W * H, kBg);
    // Takes px.data(), so px must stay declared above dc: members are initialised in order of
    // declaration. The last argument is the row length in pixels.
    HDC dc = gdi_raster_dc_over(px.data(), W, H, W);
    void TearDown() override { DeleteDC(dc); }
    uint32_t at(int x, int y) const { return px[size_t(y * W + x)]; }
    // Collects the pixels that differ from the white background, so it suits only tests that start
    // from a white surface, and a pixel painted white does not show up.
    std::set<std::pair<int, int>> changed() const {
        std::set<std::pair<int, int>> s;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (at(x, y) != kBg) s.insert({x, y});
        return s;
    }
    // Right and bottom are exclusive, as in GDI: box(10, 5, 21, 6) is the single row of pixels 10
    // to 20. It is empty when r <= l or b <= t.
    static std::set<std::pair<int, int>> box(int l, int t, int r, int b) {
        std::set<std::pair<int, int>> s;
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x) s.insert({x, y});
        return s;
    }
    // SelectObject returns the pen it replaces, so the deletion falls on the old one and the new
    // one stays selected. Code that still needs the old handle must not use this helper.
    void use_pen(int style, int width, COLORREF c) { DeleteObject(SelectObject(dc, CreatePen(style, width, c))); }
    void use_brush(COLORREF c) { DeleteObject(SelectObject(dc, CreateSolidBrush(c))); }
    // The seed is fixed, so each call gives the same picture. The top byte is kept zero, as in the
    // colours the tests compare with.
    void fill_noise() {
        std::mt19937 rng(7);
        for (auto& p : px) p = rng() & 0xFFFFFF;
    }
};

TEST_F(Canvas, LinesLeaveOutTheirLastPixel) {
    struct Case {
        int x0, y0, x1, y1;
        std::set<std::pair<int, int>> want;
    } cases[] = {
        {10, 5, 21, 5, box(10, 5, 21, 6)},  // horizontal, lengthened by one: 10..20
        {3, 2, 3, 12, box(3, 2, 4, 12)},  // vertical
        {0, 0, 5, 5, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},  // diagonal: (5,5) missing
        {7, 7, 7, 6, {{7, 7}}},  // the zero-length form: exactly the start pixel
        {9, 9, 9, 9, {}},  // truly zero length draws nothing
    };
    use_pen(PS_SOLID, 1, RGB(255, 0, 0));
    for (const Case& c : cases) {
        // Each case starts from a white surface, since changed() cannot tell the marks of one line
        // from those of the line before.
        std::fill(px.begin(), px.end(), kBg);
        MoveToEx(dc, c.x0, c.y0, nullptr);
        LineTo(dc, c.x1, c.y1);
        EXPECT_EQ(changed(), c.want) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
    }
}

TEST_F(Canvas, FilledRectangleAndFrameCoverExactPixels) {
    use_pen(PS_SOLID, 1, RGB(255, 0, 0));
    use_brush(RGB(255, 0, 0));
    Rectangle(dc, 10, 10, 21, 21);  // right and bottom exclusive
    EXPECT_EQ(changed(), box(10, 10, 21, 21));
    std::fill(px.begin(), px.end(), kBg);
    Rectangle(dc, 21, 21, 10, 10);  // swapped corners: the same
    EXPECT_EQ(changed(), box(10, 10, 21, 21));

    std::fill(px.begin(), px.end(), kBg);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, 10, 10, 21, 21);
    auto frame = box(10, 10, 21, 21);
    for (auto p : box(11, 11, 20, 20)) frame.erase(p);
    // The frame is one pixel wide: 11 * 11 = 121 pixels less the inner 9 * 9 = 81 leaves 40.
    EXPECT_EQ(frame.size(), 40u);
    EXPECT_EQ(changed(), frame);

    // without a pen GDI fills one pixel less on the right and at the bottom
    std::fill(px.begin(), px.end(), kBg);
    SelectObject(dc, GetStockObject(NULL_PEN));
    use_brush(RGB(255, 0, 0));
    Rectangle(dc, 10, 10, 21, 21);
    EXPECT_EQ(changed(), box(10, 10, 20, 20));
}

TEST_F(Canvas, XorTwiceRestoresEveryPixelAndJointsArePaintedOnce) {
    fill_noise();
    const std::vector<uint32_t> before = px;
    POINT pts[] = {{2, 2}, {40, 5}, {30, 30}, {5, 40}, {2, 3}, {60, 44}};
    // XOR with a white pen flips all 24 colour bits, so a pixel painted an odd number of times is
    // inverted and one painted an even number of times looks untouched. That makes a joint painted
    // by both of its segments visible as a pixel that did not change.
    SetROP2(dc, R2_XORPEN);
    use_pen(PS_SOLID, 1, RGB(255, 255, 255));
    Polyline(dc, pts, 6);
    // a joint is painted once: inverted, not restored
    EXPECT_EQ(at(40, 5), before[5 * W + 40] ^ 0xFFFFFF);
    EXPECT_EQ(at(30, 30), before[30 * W + 30] ^ 0xFFFFFF);
    Polyline(dc, pts, 6);
    EXPECT_EQ(px, before);

    // every shape, in several pens, twice
    for (int width : {1, 3}) {
        for (int style : {int(PS_SOLID), int(PS_DASH), int(PS_DOT), int(PS_DASHDOTDOT)}) {
            use_pen(style, width, RGB(0, 200, 17));
            use_brush(RGB(90, 10, 200));
            // XOR does not depend on order, so overlapping shapes do no harm as long as each call
            // paints the same pixels the same number of times in both rounds. Frame over fill,
            // dashes, wide pens and a self-crossing polygon are all put to that test.
            for (int k = 0; k < 2; ++k) {
                Rectangle(dc, 5, 6, 30, 25);
                Ellipse(dc, 20, 3, 61, 40);
                Arc(dc, 3, 3, 40, 44, 40, 20, 3, 3);
                POINT poly[] = {{10, 10}, {50, 40}, {50, 10}, {10, 40}};
                Polygon(dc, poly, 4);
                MoveToEx(dc, 1, 46, nullptr);
                LineTo(dc, 63, 0);
            }
            EXPECT_EQ(px, before) << "style " << style << " width " << width;
        }
    }
}

TEST_F(Canvas, XorWithBlackChangesNothing) {
    fill_noise();
    const std::vector<uint32_t> before = px;
    SetROP2(dc, R2_XORPEN);
    // Black is zero in every bit, and XOR with zero leaves a value as it was. The noise makes a
    // change in any colour bit show.
    use_pen(PS_SOLID, 1, RGB(0, 0, 0));
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 60, 40);
    EXPECT_EQ(px, before);
}

TEST_F(Canvas, ClipRegionsLimitDrawing) {
    use_pen(PS_SOLID, 1, RGB(255, 0, 0));
    use_brush(RGB(255, 0, 0));
    HRGN r = CreateRectRgn(10, 10, 21, 21);
    SelectClipRgn(dc, r);
    DeleteObject(r);  // the DC keeps its own copy
    Rectangle(dc, 0, 0, 64, 48);
    EXPECT_EQ(changed(), box(10, 10, 21, 21));

    std::fill(px.begin(), px.end(), kBg);
    // The new clip is the overlap with the one in force: (10,10)-(21,21) and (15,0)-(64,13) share
    // (15,10)-(21,13).
    IntersectClipRect(dc, 15, 0, 64, 13);
    Rectangle(dc, 0, 0, 64, 48);
    EXPECT_EQ(changed(), box(15, 10, 21, 13));

    std::fill(px.begin(), px.end(), kBg);
    SelectClipRgn(dc, nullptr);
    POINT tri[] = {{0, 0}, {8, 0}, {0, 8}};
    HRGN poly = CreatePolygonRgn(tri, 3, ALTERNATE);
    SelectClipRgn(dc, poly);
    DeleteObject(poly);
    RECT all{0, 0, 64, 48};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    auto c = changed();
    // pixel centres on the slanted edge are outside: rows hold 7, 6, ... 1 pixels
    EXPECT_TRUE(c.count({0, 0}) && c.count({6, 0}) && c.count({0, 6}));
    // The slanted edge is x + y = 8 and a pixel is tested at its centre. (6,0) has its centre at
    // 6.5 + 0.5 = 7, inside; (7,0) reaches exactly 8, on the edge and so outside. Row y holds 7 -
    // y pixels, and 7 + 6 + ... + 1 = 28.
    EXPECT_FALSE(c.count({7, 0}) || c.count({0, 7}) || c.count({4, 4}));
    EXPECT_EQ(c.size(), 28u);
}

TEST_F(Canvas, AlternateFillLeavesTheBowTieCentreRule) {
    SelectObject(dc, GetStockObject(NULL_PEN));
    use_brush(RGB(255, 0, 0));
    // self-overlapping square: the doubly covered part is outside under ALTERNATE
    POINT p[] = {{10, 10}, {30, 10}, {30, 30}, {10, 30}, {10, 10}, {20, 10}, {20, 20}, {10, 20}};
    Polygon(dc, p, 8);
    // The path goes round the large square and then, in the same direction, round the small one in
    // its corner. (15,15) lies inside both, an even count, and stays empty; (25,25) and (25,15)
    // lie inside one only.
    EXPECT_EQ(at(15, 15), kBg);
    EXPECT_EQ(at(25, 25), kRed);
    EXPECT_EQ(at(25, 15), kRed);
    std::fill(px.begin(), px.end(), kBg);
    // WINDING fills wherever the turns do not add up to zero. Both squares turn the same way, so
    // (15,15) counts 2 and is filled.
    SetPolyFillMode(dc, WINDING);
    Polygon(dc, p, 8);
    EXPECT_EQ(at(15, 15), kRed);
    // a plain rectangle polygon covers right/bottom exclusive
    std::fill(px.begin(), px.end(), kBg);
    POINT q[] = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
    Polygon(dc, q, 4);
    // Without a pen, a polygon with corners at 10 and 20 covers 10 to 19. It does not lose the
    // extra row and column that Rectangle loses with a null pen.
    EXPECT_EQ(changed(), box(10, 10, 20, 20));
}

TEST_F(Canvas, DashedPensAndTheSoftwareDashWalk) {
    // cosmetic PS_DASH: 18 on, 6 off, from the first pixel
    use_pen(PS_DASH, 1, RGB(255, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    MoveToEx(dc, 0, 3, nullptr);
    LineTo(dc, 60, 3);
    // The pattern repeats every 24 pixels: 0 to 17 are red, 18 to 23 stay as they were, and 24 to
    // 41 are red again.
    for (int x = 0; x < 60; ++x) EXPECT_EQ(at(x, 3) == kRed, (x % 24) < 18) << x;
    // opaque background paints the gaps in the background colour
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(0, 0, 255));
    MoveToEx(dc, 0, 4, nullptr);
    LineTo(dc, 60, 4);
    EXPECT_EQ(at(20, 4), 0x000000FFu);

    // a software walk of mask 0xCFCF at step 3 draws these runs with MoveToEx/LineTo to the
    // last on-pixel; each run then misses its last pixel
    use_pen(PS_SOLID, 1, RGB(255, 0, 0));
    // Taken from the lowest bit at 3 pixels a bit, bits 0 to 3 of the mask give pixels 0 to 11,
    // bits 4 and 5 are clear, bits 6 to 11 give 18 to 35, bits 12 and 13 are clear, and bits 14,
    // 15 and then 0 to 3 again give 42 to 59.
    std::pair<int, int> runs[] = {{0, 11}, {18, 35}, {42, 59}};
    for (auto r : runs) {
        MoveToEx(dc, r.first, 10, nullptr);
        LineTo(dc, r.second, 10);
    }
    for (int x = 0; x < 62; ++x) {
        bool on = (x >= 0 && x < 11) || (x >= 18 && x < 35) || (x >= 42 && x < 59);
        EXPECT_EQ(at(x, 10) == kRed, on) << x;
    }
}

TEST_F(Canvas, MaskedBitmapBlitPaintsOnlyTheCircle) {
    fill_noise();
    const std::vector<uint32_t> before = px;
    const int r = 6, n = 2 * r;
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP mask = CreateCompatibleBitmap(dc, n, n), color = CreateCompatibleBitmap(dc, n, n);
    // Measures from pixel centres, so the circle is symmetric in its 12 pixel box: columns 0 and
    // 11 lie at -5.5 and +5.5. Pixel (0,5) gives 30.25 + 0.25 = 30.5, within 36; the corner (0,0)
    // gives 60.5 and is out.
    auto inside = [&](int x, int y) { return (x - r + 0.5) * (x - r + 0.5) + (y - r + 0.5) * (y - r + 0.5) <= r * r; };
    std::vector<uint32_t> mk(n * n), cl(n * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            mk[size_t(y * n + x)] = inside(x, y) ? 0 : 0xFFFFFF;
            cl[size_t(y * n + x)] = inside(x, y) ? 0x00123456 : 0;
        }
    HBITMAP mk_b = gdi_bitmap_from_pixels(mk.data(), n, n), cl_b = gdi_bitmap_from_pixels(cl.data(), n, n);
    HGDIOBJ old = SelectObject(mem, mk_b);
    // The first blit clears the circle, because AND with white keeps a pixel and AND with zero
    // blackens it. The second then ORs the colour into the cleared pixels, and its zeros outside
    // keep the noise. In the other order the AND would wipe out the colour.
    BitBlt(dc, 20, 10, n, n, mem, 0, 0, SRCAND);
    SelectObject(mem, cl_b);
    BitBlt(dc, 20, 10, n, n, mem, 0, 0, SRCPAINT);
    SelectObject(mem, old);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            bool in = x >= 20 && x < 20 + n && y >= 10 && y < 10 + n && inside(x - 20, y - 10);
            ASSERT_EQ(at(x, y), in ? 0x00123456u : before[size_t(y * W + x)]) << x << "," << y;
        }
    DeleteObject(mk_b);
    DeleteObject(cl_b);
    DeleteObject(mask);
    DeleteObject(color);
    DeleteDC(mem);
}

TEST_F(Canvas, BlitsOfEveryRopAtTheEdgesAndInAClip) {
    // Each ternary code is the sum of its terms over pattern, source and destination bits;
    // a block partly off the surface or the source works on the pixels that are on both.
    const int n = 9, m = 7;
    std::vector<uint32_t> src(size_t(n * m));
    std::mt19937 rng(3);
    for (auto& v : src) v = rng() & 0xFFFFFF;
    HBITMAP b = gdi_bitmap_from_pixels(src.data(), n, m);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, b);
    // The same colour as the brush below, written in the order of the pixel buffer.
    const uint32_t pat = 0x00A5C30F;
    use_brush(RGB(0xA5, 0xC3, 0x0F));
    // Bit i of the code is the result for one combination: i & 4 is the pattern bit, i & 2 the
    // source bit and i & 1 the destination bit. For 0xCC the bits 2, 3, 6 and 7 are set, exactly
    // those with i & 2, so the result is the source.
    const auto terms = [](uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
        uint32_t r = 0;
        for (int i = 0; i < 8; ++i)
            if ((code >> i) & 1) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
        return r & 0xFFFFFF;
    };
    struct Place {
        int x, y, sx, sy;
    };
    // Clip 1: the rows above 12; clip 2: the same less columns 12 and 13 (two runs a row).
    for (const int clip : {0, 1, 2}) {
        for (int code : {0x00, 0xFF, 0xCC, 0x88, 0xEE, 0x66, 0xF0, 0x5A, 0x55, 0xAA, 0xB8, 0x1D}) {
            // One block wholly on the surface, one off the top left, one off the bottom right, and
            // one that starts outside the source. In the last, source column x - 1 and row y - 8
            // exist only for x 5 to 9 and y 8 to 12.
            for (const Place at_ : {Place{10, 10, 0, 0}, Place{-3, -2, 0, 0}, Place{W - 4, H - 3, 0, 0},
                                    Place{5, 6, 4, -2}}) {
                fill_noise();
                const std::vector<uint32_t> before = px;
                HRGN r = CreateRectRgn(0, 0, W, 12);
                if (clip == 2) {
                    HRGN cut = CreateRectRgn(12, 0, 14, H);
                    // Cutting the two columns splits the block at x 10 to 18 into the runs 10 to
                    // 11 and 14 to 18.
                    CombineRgn(r, r, cut, RGN_DIFF);
                    DeleteObject(cut);
                }
                if (clip) SelectClipRgn(dc, r);
                // The ternary code sits in bits 16 to 23 of a raster operation.
                BitBlt(dc, at_.x, at_.y, n, m, mem, at_.sx, at_.sy, DWORD(code) << 16);
                // The clip has to go before the next case, or unclipped cases would still be
                // limited by it.
                SelectClipRgn(dc, nullptr);
                DeleteObject(r);
                // Compares the code's bits for source 1, shifted down by two, with those for
                // source 0; if they match, the source has no effect. 0xF0 gives 0x30 on both sides
                // and needs none, 0xCC gives 0x33 against 0 and does.
                const bool uses_src = ((code >> 2) & 0x33) != (code & 0x33);
                for (int y = 0; y < H; ++y)
                    for (int x = 0; x < W; ++x) {
                        const int u = x - at_.x + at_.sx, v = y - at_.y + at_.sy;
                        const bool in_block = x >= at_.x && x < at_.x + n && y >= at_.y && y < at_.y + m;
                        const bool in_src = u >= 0 && u < n && v >= 0 && v < m;
                        const bool clipped = (clip && y >= 12) || (clip == 2 && (x == 12 || x == 13));
                        const bool drawn = in_block && !clipped && (in_src || !uses_src);
                        const uint32_t d = before[size_t(y * W + x)];
                        // The 0 for a place outside the source is only a filler: such a pixel
                        // counts as drawn only when the code ignores the source.
                        const uint32_t want = drawn ? terms(uint8_t(code), pat, in_src ? src[size_t(v * n + u)] : 0, d) : d;
                        ASSERT_EQ(px[size_t(y * W + x)], want)
                            << "code " << code << " at " << at_.x << "," << at_.y << " pixel " << x << "," << y
                            << " clip " << clip;
                    }
            }
        }
    }
    SelectObject(mem, old);
    DeleteObject(b);
    DeleteDC(mem);
}

TEST_F(Canvas, MonochromeSourceTakesTextAndBackgroundColours) {
    // Each row takes two bytes and the highest bit is the leftmost pixel, so 0x80 sets only (0,0)
    // and the other three pixels are 0.
    const uint8_t bits[] = {0x80, 0x00, 0x00, 0x00};  // 2 rows of 16-bit padded mono pixels
    HBITMAP b = CreateBitmap(2, 2, 1, 1, bits);
    HDC mem = CreateCompatibleDC(dc);
    SelectObject(mem, b);
    // The two colours are set on the destination DC, since that is where the blit takes them from
    // when it turns single bits into colours.
    SetBkColor(dc, RGB(192, 192, 192));
    SetTextColor(dc, RGB(0, 0, 255));
    BitBlt(dc, 0, 0, 2, 2, mem, 0, 0, SRCCOPY);
    EXPECT_EQ(at(0, 0), 0x00C0C0C0u);  // white bit: background colour
    EXPECT_EQ(at(1, 0), 0x000000FFu);  // black bit: text colour
    DeleteDC(mem);
    DeleteObject(b);
}

TEST_F(Canvas, PixelsInvertAndPatterns) {
    fill_noise();
    const std::vector<uint32_t> before = px;
    RECT rc{3, 4, 20, 30};
    InvertRect(dc, &rc);
    EXPECT_EQ(at(3, 4), before[4 * W + 3] ^ 0xFFFFFF);
    EXPECT_EQ(at(20, 4), before[4 * W + 20]);
    // The same area as the rectangle above, given as a size: 20 - 3 = 17 by 30 - 4 = 26. A second
    // inversion must bring back the noise.
    PatBlt(dc, 3, 4, 17, 26, DSTINVERT);
    EXPECT_EQ(px, before);
    SetPixel(dc, 1, 1, RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(1, 2, 3));
    EXPECT_EQ(at(1, 1), 0x00010203u);
    // Columns run from 0 to W - 1, so W is the first one off the surface.
    EXPECT_EQ(GetPixel(dc, W, 0), CLR_INVALID);
}

TEST_F(Canvas, ViewportOriginAndSavedStates) {
    use_pen(PS_SOLID, 1, RGB(255, 0, 0));
    int level = SaveDC(dc);
    SetViewportOrgEx(dc, 10, 20, nullptr);
    SetROP2(dc, R2_XORPEN);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 3, 0);
    // The logical pixels 0 to 2 of row 0 move to 10 to 12 of row 20. XOR of red on white leaves
    // 0x0000FFFF, which differs from the background and so is found by changed().
    EXPECT_EQ(changed(), box(10, 20, 13, 21));
    // One restore has to undo both the origin and the drawing mode set since SaveDC, and it uses
    // up the saved state, so the later call with -1 finds none.
    EXPECT_TRUE(RestoreDC(dc, level));
    POINT org;
    GetViewportOrgEx(dc, &org);
    EXPECT_EQ(org.x, 0);
    EXPECT_EQ(GetROP2(dc), R2_COPYPEN);
    EXPECT_FALSE(RestoreDC(dc, -1));  // nothing saved any more
}

TEST_F(Canvas, EllipseFitsItsBoxAndIsSymmetric) {
    use_pen(PS_SOLID, 1, RGB(255, 0, 0));
    use_brush(RGB(255, 0, 0));
    Ellipse(dc, 10, 10, 31, 25);
    auto c = changed();
    // Start values beyond both ends of the surface, so an ellipse that drew nothing fails the four
    // checks after the loop.
    int l = 99, r = -1, t = 99, b = -1;
    for (auto p : c) {
        l = std::min(l, p.first);
        r = std::max(r, p.first);
        t = std::min(t, p.second);
        b = std::max(b, p.second);
        // The box covers columns 10 to 30 and rows 10 to 24, so the mirror image of x is 40 - x
        // and that of y is 34 - y.
        EXPECT_TRUE(c.count({10 + 30 - p.first, p.second}));
        EXPECT_TRUE(c.count({p.first, 10 + 24 - p.second}));
    }
    EXPECT_EQ(l, 10);
    EXPECT_EQ(r, 30);
    EXPECT_EQ(t, 10);
    EXPECT_EQ(b, 24);
}

TEST_F(Canvas, DeletingASelectedObjectWaitsForRelease) {
    HPEN p = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(dc, p);
    // Reports success although the DC still holds the pen. The real release comes when another pen
    // is selected, after which the handle has no type and a second deletion fails.
    EXPECT_TRUE(DeleteObject(p));
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 4, 0);  // still usable while selected
    EXPECT_EQ(at(0, 0), kRed);
    SelectObject(dc, old);  // freed here
    EXPECT_EQ(GetObjectType(p), 0u);
    EXPECT_FALSE(DeleteObject(p));
    EXPECT_EQ(SelectObject(dc, reinterpret_cast<HGDIOBJ>(&old)), nullptr);  // garbage handle
}

// The walk of a cosmetic line as drawn with no clipping at all: every step from a to b (b left
// out), the dash pattern (18 on, 6 off) counted from the first step; only the on pixels that
// land on a w x h surface are kept.
std::set<std::pair<int, int>> walked_line(POINT a, POINT b, bool dashed, int w, int h) {
    std::set<std::pair<int, int>> out;
    // dx is kept positive and dy negative, with err as their sum. 64 bits are needed because the
    // distance between two int coordinates, and twice the error, can exceed an int.
    int64_t dx = std::abs(int64_t(b.x) - a.x), dy = -std::abs(int64_t(b.y) - a.y);
    int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    int64_t err = dx + dy, x = a.x, y = a.y;
    for (int64_t step = 0; x != b.x || y != b.y; ++step) {
        // step also counts pixels off the surface, which is what keeps the dash pattern tied to
        // the start of the line and not to the point where it enters.
        if ((!dashed || step % 24 < 18) && x >= 0 && y >= 0 && x < w && y < h) out.insert({int(x), int(y)});
        // Taken once before both tests, so that one step can move in x and y together. From (0,0)
        // to (4,2) err starts at 2 and the walk keeps (0,0), (1,1), (2,1) and (3,2).
        int64_t e2 = 2 * err;
        if (e2 >= dy) err += dy, x += sx;
        if (e2 <= dx) err += dx, y += sy;
    }
    return out;
}

TEST_F(Canvas, LongLinesArePaintedOnlyWhereTheyCrossTheSurface) {
    // lines through the surface from far outside keep exactly the pixels and dash phase of
    // the full walk
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> inside_x(0, W - 1), inside_y(0, H - 1), reach(-4000, 4000);
    SetBkMode(dc, TRANSPARENT);
    for (int style : {PS_SOLID, PS_DASH}) {
        use_pen(style, 1, RGB(255, 0, 0));
        for (int i = 0; i < 60; ++i) {
            // The point (cx, cy) lies on the surface and the ends lie on opposite sides of it
            // along the same direction, so the line passes through the surface. The divisor and
            // the factors of i vary the slope and the length of the two parts.
            int cx = inside_x(rng), cy = inside_y(rng), vx = reach(rng), vy = reach(rng) / (1 + i % 7);
            POINT a{cx - vx, cy - vy}, b{cx + vx * (1 + i % 3), cy + vy * (1 + i % 3)};
            std::fill(px.begin(), px.end(), kBg);
            MoveToEx(dc, a.x, a.y, nullptr);
            LineTo(dc, b.x, b.y);
            EXPECT_EQ(changed(), walked_line(a, b, style == PS_DASH, W, H))
                << a.x << "," << a.y << " -> " << b.x << "," << b.y;
        }
    }
    // a line two billion pixels long walks only its steps on the surface, its dashes in phase
    std::fill(px.begin(), px.end(), kBg);
    const int64_t before = gdi::raster_work().line_steps;
    const int start = -(1 << 30) + 5;
    MoveToEx(dc, start, 5, nullptr);
    LineTo(dc, 1 << 30, 5);
    // The line has 2^31 - 5 steps, yet the counter may grow by no more than the 64 columns of the
    // surface. Entry has to be computed directly, not reached by walking.
    EXPECT_LE(gdi::raster_work().line_steps - before, W);
    // Uses the dashed pen left by the loop above. Column 0 is step 1073741819, which is 11 in the
    // pattern of 24, so columns 0 to 6 are red, 7 to 12 form the gap, and red starts again at 13.
    for (int x = 0; x < W; ++x) EXPECT_EQ(at(x, 5) == kRed, (int64_t(x) - start) % 24 < 18) << x;
}

TEST_F(Canvas, FarOutCoordinatesStayInRangeAndOnTheSurface) {
    // blits whose ends lie beyond the integer range paint exactly their part on the surface
    use_brush(RGB(255, 0, 0));
    // A negative size extends the block to the left and upwards from x, y, which is why the third
    // case ends at column 49 and row 39. In the first and the last case the far edge no longer
    // fits an int, so adding in 32 bits would wrap round.
    struct Blit {
        int x, y, w, h;
        std::set<std::pair<int, int>> want;
    } blits[] = {
        {10, 20, INT_MAX, INT_MAX, box(10, 20, W, H)},
        {-(1 << 30), -(1 << 30), INT_MAX, INT_MAX, box(0, 0, W, H)},
        {50, 40, INT_MIN, INT_MIN, box(0, 0, 50, 40)},
        {INT_MIN + 1, 3, -5, 4, {}},
    };
    for (const Blit& b : blits) {
        std::fill(px.begin(), px.end(), kBg);
        // Must succeed even for the last case, which has nothing on the surface to paint.
        EXPECT_TRUE(PatBlt(dc, b.x, b.y, b.w, b.h, PATCOPY));
        EXPECT_EQ(changed(), b.want) << b.x << "," << b.y << " " << b.w << "x" << b.h;
    }
    // shapes over the whole integer range: the surface lies inside them
    use_pen(PS_SOLID, 5, RGB(0, 0, 255));
    for (int shape = 0; shape < 2; ++shape) {
        std::fill(px.begin(), px.end(), kBg);
        if (shape == 0) Rectangle(dc, INT_MIN, INT_MIN, INT_MAX, INT_MAX);
        else Ellipse(dc, INT_MIN, INT_MIN, INT_MAX, INT_MAX);
        EXPECT_EQ(changed(), box(0, 0, W, H)) << shape;
        // Red comes from the brush chosen at the start of the test: the blue outline is far away,
        // and the surface shows only the inside of the shape.
        EXPECT_EQ(at(W / 2, H / 2), kRed) << shape;
    }
    std::fill(px.begin(), px.end(), kBg);
    POINT across[] = {{INT_MIN, 10}, {INT_MAX, 10}};
    Polyline(dc, across, 2);
    // A pen 5 wide is centred on row 10 and covers rows 8 to 12.
    EXPECT_EQ(changed(), box(0, 8, W, 13));
    SetMapMode(dc, MM_ANISOTROPIC);  // a scaled mapping whose window origin is off zero
    // The window origin is subtracted from each logical coordinate, so INT_MIN becomes INT_MIN -
    // 5, which needs more than 32 bits.
    SetWindowOrgEx(dc, 5, 5, nullptr);
    std::fill(px.begin(), px.end(), kBg);
    Rectangle(dc, INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    EXPECT_EQ(changed(), box(0, 0, W, H));
    SetMapMode(dc, MM_TEXT);
    // regions moved or built beyond the range are held at +-2^30
    HRGN moved = CreateRectRgn(0, 0, 10, 10);
    OffsetRgn(moved, INT_MAX, 0);
    RECT rb;
    // Both the left and the right edge end up at 2^30, so the width is zero.
    EXPECT_EQ(GetRgnBox(moved, &rb), NULLREGION);  // pushed against the limit, nothing is left
    POINT wide[] = {{INT_MIN, 0}, {INT_MAX, 4}, {INT_MAX, 0}};
    HRGN tri = CreatePolygonRgn(wide, 3, ALTERNATE);
    EXPECT_EQ(GetRgnBox(tri, &rb), COMPLEXREGION);
    EXPECT_EQ(rb.left, -(1 << 30));
    EXPECT_EQ(rb.right, 1 << 30);
    EXPECT_EQ(rb.top, 0);
    // The slanted edge crosses the centre of row y at about -2^31 + (y + 0.5) * 2^30. Row 0 starts
    // before -2^30 and is cut there, row 1 starts at -2^29, row 2 at 2^29. Row 3 would start
    // beyond 2^30 and is empty, so the bottom is 3.
    EXPECT_EQ(rb.bottom, 3);
    EXPECT_TRUE(PtInRegion(tri, 0, 0));
    // Row 2 starts only at about 2^29, far to the right of column 0.
    EXPECT_FALSE(PtInRegion(tri, 0, 2));
    DeleteObject(moved);
    DeleteObject(tri);
}

TEST(Regions, CombinationsAgreeWithAPixelReference) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> coord(0, 40);
    // Builds a region from six random rectangles, whose corners may come out swapped or equal.
    // Pieces 0 and 3 are combined with XOR, which can cut holes, and the others with OR. The
    // caller deletes the result.
    auto random_region = [&] {
        HRGN r = CreateRectRgn(0, 0, 0, 0);
        for (int i = 0; i < 6; ++i) {
            HRGN piece = CreateRectRgn(coord(rng), coord(rng), coord(rng), coord(rng));
            CombineRgn(r, r, piece, i % 3 ? RGN_OR : RGN_XOR);
            DeleteObject(piece);
        }
        return r;
    };
    // The same operation for a single pixel, with RGN_DIFF as the last branch. It works from
    // PtInRegion on the two operands, so the test checks how regions are combined and not how they
    // were built.
    auto keep = [](int op, bool a, bool b) {
        return op == RGN_AND ? a && b : op == RGN_OR ? a || b : op == RGN_XOR ? a != b : a && !b;
    };
    // CombineRgn writes into a region that already exists, so this one is made empty here and
    // overwritten for each operation.
    HRGN d = CreateRectRgn(0, 0, 0, 0);
    for (int round = 0; round < 40; ++round) {
        HRGN a = random_region(), b = random_region();
        for (int op : {RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF}) {
            CombineRgn(d, a, b, op);
            // Goes one pixel beyond the coordinates 0 to 40 on each side, so that a region
            // spilling over its edges is noticed.
            for (int y = -1; y <= 41; ++y)
                for (int x = -1; x <= 41; ++x)
                    ASSERT_EQ(bool(PtInRegion(d, x, y)), keep(op, PtInRegion(a, x, y), PtInRegion(b, x, y)))
                        << "round " << round << " op " << op << " at " << x << "," << y;
        }
        DeleteObject(a);
        DeleteObject(b);
    }
    DeleteObject(d);
}

}  // namespace
