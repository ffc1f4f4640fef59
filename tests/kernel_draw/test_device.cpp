// The device layer on real DCs: the recording DC (calls and their arguments) and the raster DC
// (pixels), replay against direct drawing, erasing, partial repaints, and metafile output.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "draw_fixture.h"
#include "plot/platform/win_metafile.h"
#include "plot/platform/win_print.h"
#include "plot/render/page.h"
#include "plot/render/rich_text.h"
#include "plot/shell/prefs.h"

namespace {
// Runs the device layer on in-memory, metafile and printer DCs and judges it by pixels, by logged
// calls or by the written output. The raster fixture opens a session over a pixel buffer, so a
// scene can be drawn, cleared, replayed from its display list and compared pixel by pixel. The
// recording fixture reads back the log of GDI calls instead. Weight, dash, write mode, colour map
// and page flags are globals: tests change them around their drawing, and the order in which they
// are set matters. Nested sessions must end before their DC is closed or deleted.
constexpr int W = 320, H = 240;

// A search that starts at position 0 and must succeed there is a starts-with test. The order of
// the calls is kept.
std::vector<std::string> grep(const std::vector<std::string>& log, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& l : log)
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}
}  // namespace

namespace {
int32_t m_frame_a = 0, m_frame_b = 0;
// Identities for the clip callbacks below, compared by address and not read through.
GraphRecord* const m_a = reinterpret_cast<GraphRecord*>(0x10);
GraphRecord* const m_b = reinterpret_cast<GraphRecord*>(0x20);
// B comes after A and therefore lies above it.
GraphRecord* m_next(GraphRecord* g) { return g == m_a ? m_b : nullptr; }
int32_t m_frame(GraphRecord* g) { return g == m_a ? m_frame_a : m_frame_b; }
int32_t m_none(GraphRecord*) { return 0; }
GraphRecord* m_current() { return m_a; }
}  // namespace

// A raster DC over a W x H buffer as the current device; the background viewport is the box.
class Raster : public DrawTest {
protected:
    // One value per pixel, row after row, W values to a row. The DC draws straight into this
    // memory, so the vector must not be resized or reassigned while the DC lives.
    std::vector<uint32_t> px = std::vector<uint32_t>(W * H, 0);
    HDC dc = nullptr;
    // Does not call the base SetUp, because the device box here is W x H and not 800 x 600. The
    // box is set and the session opened before the background viewport is made.
    void SetUp() override {
        test_reset_all();
        dc = gdi_raster_dc_over(px.data(), W, H, W);
        ASSERT_NE(dc, nullptr);
        const int32_t box[4] = {0, 0, W, H};
        dev_set_device_box(box);
        dev_begin_dc(dc, nullptr, nullptr, nullptr, 0);
        bg = fwe_create_px(box, FWE_KIND_BACKGROUND);
        dl_clear(bg);
        fwe_clip_to_current(0);
        clear();
    }
    void TearDown() override {
        // The reset comes first, since the global device state still refers to this DC.
        test_reset_all();
        DeleteDC(dc);
    }
    void clear(int colour = 21) {
        // Recording is off during the fill, so wiping the pixels adds nothing to a display list
        // and a later replay shows just the drawn scene.
        bool rec = dl_recording;
        dl_recording = false;
        dev_fill_rect(0, 0, W - 1, H - 1, colour);
        dl_recording = rec;
    }
    uint32_t at(int x, int y) const { return px[size_t(y) * W + size_t(x)]; }
    static uint32_t rgb(int colour) {
        // A COLORREF has red in its low byte, the buffer has red in bits 16 to 23, so the outer
        // bytes swap: 0x0000FF becomes 0xFF0000.
        COLORREF c = dev_palette[colour];
        return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
    }
    // Pixels of a colour, as (x, y) pairs.
    std::vector<std::pair<int, int>> pixels_of(int colour) const {
        std::vector<std::pair<int, int>> out;
        // Rows are the outer loop, so the result is ordered by y, then x; tests that compare it
        // with a literal list rely on that.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (at(x, y) == rgb(colour)) out.emplace_back(x, y);
        return out;
    }
    // "" when the buffer equals want, else the count and the first differing pixels.
    std::string diff(const std::vector<uint32_t>& want) const {
        std::string out;
        int n = 0;
        // The counter rises just for differing pixels, because the comparison stands first. The
        // count is therefore complete, while six positions at most are printed. Index 325 prints
        // as (5,1).
        for (int i = 0; i < W * H; ++i)
            if (px[size_t(i)] != want[size_t(i)] && n++ < 6) {
                char b[64];
                std::snprintf(b, sizeof b, " (%d,%d) %06x want %06x", i % W, i / W, px[size_t(i)],
                              want[size_t(i)]);
                out += b;
            }
        return n ? std::to_string(n) + " pixels differ:" + out : "";
    }
    void repaint_all() {
        const int32_t box[4] = {0, 0, W, H};
        // The clip is opened to the whole box before the walk, so a narrower one left by the test
        // cannot hide part of the replay.
        draw_set_clip(box);
        draw_repaint_tree(fwe_top, box);
    }
};

TEST_F(Raster, LinesGetTheirLastPixelBackWhenAxisAligned) {
    struct Case {
        int x1, y1, x2, y2;
        std::vector<std::pair<int, int>> pixels;
    } cases[] = {
        {10, 5, 14, 5, {{10, 5}, {11, 5}, {12, 5}, {13, 5}, {14, 5}}},
        {14, 5, 10, 5, {{10, 5}, {11, 5}, {12, 5}, {13, 5}, {14, 5}}},
        {7, 7, 7, 9, {{7, 7}, {7, 8}, {7, 9}}},
        {30, 30, 30, 30, {{30, 30}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},  // diagonal: the end pixel stays out
    };
    for (const auto& c : cases) {
        clear();
        dev_line(c.x1, c.y1, c.x2, c.y2, 12);
        auto got = pixels_of(12);
        // Both lists are put in the same row and column order, so the direction in which a line
        // was drawn does not matter.
        std::sort(got.begin(), got.end(), [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
        auto want = c.pixels;
        std::sort(want.begin(), want.end(), [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
        EXPECT_EQ(got, want) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
}

TEST_F(Raster, FillsFramesAndDotsCoverExactPixels) {
    dev_fill_rect(20, 20, 10, 10, 3);  // swapped corners
    // Both corners belong to the fill: 10 to 20 is 11 pixels, and 11 x 11 = 121.
    EXPECT_EQ(pixels_of(3).size(), 121u);
    EXPECT_EQ(at(10, 10), rgb(3));
    EXPECT_EQ(at(20, 20), rgb(3));
    EXPECT_NE(at(21, 20), rgb(3));
    clear();
    dev_frame_rect(10, 10, 20, 20, 4);
    // The outline of an 11 x 11 square has 4 x 11 - 4 = 40 pixels, as its corners are shared.
    EXPECT_EQ(pixels_of(4).size(), 40u);
    EXPECT_NE(at(15, 15), rgb(4));
    clear();
    dev_dot(5, 6, 1);
    // A dot is a 2 x 2 block with the given point at its upper left.
    EXPECT_EQ(pixels_of(1), (std::vector<std::pair<int, int>>{{5, 6}, {6, 6}, {5, 7}, {6, 7}}));
}

TEST_F(Raster, XorDrawingTwiceRestoresEveryPixel) {
    dev_fill_rect(0, 0, 100, 100, 3);
    auto before = px;
    dev_set_write_mode(3);
    for (int pass = 0; pass < 2; ++pass) {
        dev_frame_rect(10, 10, 60, 40, 13);
        dev_line(5, 5, 90, 70, 13);
        dev_ellipse(50, 50, 5, 13, 4096);  // small circles do not blit in XOR mode
        // Lines may still wait in the batch; they must reach the pixels before the write mode
        // changes and the buffers are compared.
        dev_polyline_flush();
    }
    dev_set_write_mode(0);
    EXPECT_EQ(diff(before), "");
}

TEST_F(Raster, SoftwareDashRunsFollowThePattern) {
    dev_weight = 2;  // weight 2: software dashes, step 3
    // The weight must be set before this call, which chooses software dashes and the step. One
    // pattern bit then covers 3 pixels and the 16 bits repeat after 48.
    dev_set_dash(0xCFCF);
    EXPECT_TRUE(dev_dash_soft);
    EXPECT_EQ(dev_dash_step, 3);
    dev_weight = 1;  // draw thin to look at single pixels; the walk keeps step 3
    dev_line(0, 100, 59, 100, 12);
    // Writes out the run still pending at the end of the line; without it the last dash could be
    // missing.
    dev_dash_flush();
    std::string row;
    for (int x = 0; x < 62; ++x) row += at(x, 100) == rgb(12) ? '#' : '.';
    // Runs 0-11, 18-35, 42-59 (the wrap joins bits 14-15 to bits 0-3), each without its last pixel.
    EXPECT_EQ(row, std::string(11, '#') + std::string(7, '.') + std::string(17, '#') +
                       std::string(7, '.') + std::string(17, '#') + std::string(3, '.'));
}

TEST_F(Raster, ReplayEqualsDirectDrawing) {
    int32_t vp = [&] {
        const int32_t r[4] = {10, 10, 300, 220};
        return fwe_create_px(r, FWE_KIND_ORDINARY);
    }();
    // With buckets on, short lines go to grid cells and the rest to the general list, so the
    // replay below has to bring both together.
    fwe_reset_buckets(vp, 1);
    // The calls in the scene draw and record. One run gives the direct picture and the list that
    // must reproduce it.
    auto scene = [&] {
        draw_fill_rect(20, 20, 120, 80, 16);
        draw_frame_rect(20, 20, 120, 80, 15);
        draw_line(15, 200, 290, 30, 1);
        dl_join_lines = true;
        // Segments meet end to end: the first runs from (30,150) to (38,170), the second from
        // there to (46,150).
        for (int i = 0; i < 30; ++i) draw_line(30 + 8 * i, 150 + (i % 2) * 20, 38 + 8 * i, 150 + ((i + 1) % 2) * 20, 12);
        dl_join_lines = false;
        draw_point(200, 40, 13);
        draw_ellipse(250, 60, 6, 9, 10, 10, 0);
        draw_ellipse_filled(220, 100, 15, 10, 10, 5, 0);
        const int32_t q[8] = {140, 100, 180, 90, 190, 130, 150, 140};
        draw_quad(q, 14, 15);
        // The weight is recorded as a change, +1 here and -1 below, and is also set on the device
        // by hand, since recording alone does not alter the current drawing.
        dl_record(1, 0, 0, 0, 0, int(DrawOpcode::Weight));  // as the curve drawer does
        dev_set_line_weight(dev_weight + 1);
        fwe_set_dash(0x3333);
        draw_line(40, 190, 280, 190, 8);
        draw_line(280, 190, 280, 110, 8);  // crosses cells: the general list
        fwe_set_dash(0);
        dl_record(-1, 0, 0, 0, 0, int(DrawOpcode::Weight));
        dev_set_line_weight(dev_weight - 1);
        draw_line(50, 60, 52, 62, 4);  // a short line kept in its bucket cell
        // A curve as the fast path draws it: op 14, then batches of 500 recorded as op 21.
        dl_record(1, 0, 0, 0, 0, int(DrawOpcode::PolylineStart));
        dev_polyline_begin();
        dev_batch_colour = 9;
        dev_batch_mask = 0;
        for (int i = 0; i <= 1200; ++i) {
            int32_t x = 20 + i * 270 / 1200, y = 120 + int(40 * std::sin(i * 0.02));
            // False means the batch is full and the point was not taken. The batch is then
            // recorded, flushed, and the refused point offered again. Recording comes before the
            // flush because the op takes its points from the batch.
            if (!dev_polyline_point(x, y)) {
                dl_record(0, 0, 0, 0, 9, int(DrawOpcode::Polyline));
                dev_polyline_flush();
                dev_polyline_point(x, y);
            }
        }
        dl_record(0, 0, 0, 0, 9, int(DrawOpcode::Polyline));
        dev_polyline_end();
    };
    scene();
    // Lines still in the batch have to be in the buffer before it is copied as the reference.
    dev_polyline_flush();
    auto direct = px;
    clear();
    // Guards the comparison: if clearing had changed nothing, a replay that draws nothing would
    // pass.
    ASSERT_NE(px, direct);
    repaint_all();
    EXPECT_EQ(diff(direct), "");
    // A partial repaint equals the full one inside its rectangle and leaves the rest alone.
    clear();
    const int32_t part[4] = {100, 90, 180, 160};
    draw_repaint_rect(obj_lookup(vp), part);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            bool inside = x >= part[0] && x <= part[2] && y >= part[1] && y <= part[3];
            // An ASSERT stops at the first wrong pixel instead of reporting thousands.
            ASSERT_EQ(at(x, y), inside ? direct[size_t(y) * W + x] : rgb(21)) << x << "," << y;
        }
}

// Short lines drawn under a weight change go to bucket cells, which replay apart from the
// general list that holds the change: a repaint of one cell must still give them their weight.
TEST_F(Raster, ThickShortLinesInBucketCellsRepaintAtTheirWeight) {
    const int32_t r[4] = {10, 10, 300, 220};  // cuts 82, 155, 228, 301 and 62, 115, 168, 221
    int32_t vp = fwe_create_px(r, FWE_KIND_ORDINARY);
    fwe_reset_buckets(vp, 1);
    dl_clear(vp);
    // Device and list are changed together: the device for the lines drawn next, the list for
    // their replay.
    auto add_weight = [](int w) {  // as the curve drawer widens its pen
        dev_set_line_weight(dev_weight + w);
        dl_record(w, 0, 0, 0, 15, int(DrawOpcode::Weight));
    };
    draw_line(20, 20, 60, 20, 12);     // cell 0, thin
    add_weight(2);
    draw_line(20, 40, 60, 48, 1);      // cell 0, thick
    // Columns split at 82 and 155 and rows at 62 and 115, so x 100-140 is column 1 and y 80-100 is
    // row 1: cell 1 + 4 x 1 = 5.
    draw_line(100, 80, 140, 100, 1);   // cell 5, thick
    fwe_set_dash(0x3333);
    draw_line(170, 130, 210, 150, 2);  // cell 10, thick and dashed
    fwe_set_dash(0);
    add_weight(-2);
    draw_line(100, 108, 140, 108, 12); // cell 5, thin again
    // The two changes, +2 and -2, must cancel out, so the replays below start at weight 1.
    ASSERT_EQ(dev_weight, 1);
    dev_polyline_flush();
    auto direct = px;
    struct Case {
        const char* what;
        int32_t rect[4];
    } cases[] = {
        {"cell 0", {10, 10, 82, 62}},
        {"cell 5", {83, 63, 155, 115}},
        {"cell 10", {156, 116, 228, 168}},
        {"all", {0, 0, W, H}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clear();
        draw_repaint_rect(obj_lookup(vp), c.rect);
        EXPECT_EQ(dev_weight, 1) << "the replay leaves the weight as it found it";
        // Counts mismatches on both sides of the rectangle: inside, the replay must match the
        // direct picture; outside, the background must be untouched.
        int wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                bool inside = x >= c.rect[0] && x <= c.rect[2] && y >= c.rect[1] && y <= c.rect[3];
                wrong += at(x, y) != (inside ? direct[size_t(y) * W + size_t(x)] : rgb(21));
            }
        EXPECT_EQ(wrong, 0);
    }
    // Each cell carries the change ahead of the first op drawn under it, and back after it.
    auto cell5 = ops(obj_lookup(vp)->buckets->first[5]);
    // The four ops are weight +2, the thick line, weight -2 and the thin line. Without the closing
    // change the thin line would replay thick.
    ASSERT_EQ(cell5.size(), 4u);
    EXPECT_EQ(cell5[0], (Op{int(DrawOpcode::Weight), 2, 0, 0, 0, 15}));
    EXPECT_EQ(cell5[2], (Op{int(DrawOpcode::Weight), -2, 0, 0, 0, 15}));
}

// A replayed font op sets the text size for what follows it in the list; the caller's size
// stays in force after the replay, so text measured afterwards keeps its size.
TEST_F(Raster, ReplayKeepsTheCallersTextSize) {
    const int32_t r[4] = {0, 0, W, H};
    int32_t vp = fwe_create_px(r, FWE_KIND_ORDINARY);
    font_select(30, FONT_FACE_TEXT);  // records op 6 with its handle and height
    dl_record(0, 9, 0, 0, 15, int(DrawOpcode::Font));  // a size change without a font
    // Differs from the sizes in the list, so a replay that leaked its own size would show.
    rtext_size = 14;
    fwe_redraw(vp);
    EXPECT_EQ(rtext_size, 14);
    // Plays the list directly as well, because the size must survive on this route and not just
    // through fwe_redraw.
    dl_play(obj_lookup(vp)->first);
    EXPECT_EQ(rtext_size, 14);
}

TEST_F(Raster, ReplayInColour21ErasesExactlyWhatWasDrawn) {
    // Taken before the viewport draws; the pixels still have the clear colour 21.
    auto background = px;
    const int32_t r[4] = {0, 0, 200, 200};
    int32_t vp = fwe_create_px(r, FWE_KIND_ORDINARY);
    draw_line(10, 10, 150, 120, 12);
    draw_frame_rect(30, 30, 90, 70, 1);
    draw_ellipse_filled(100, 100, 8, 3, 10, 10, 0);
    draw_fill_rect(120, 20, 140, 40, 5);
    ASSERT_NE(px, background);
    uint8_t saved[FWE_COLOURS];
    std::copy(fwe_colour_map, fwe_colour_map + FWE_COLOURS, saved);
    // Maps the colours to 21, so the replay paints the background over its own marks. A pixel that
    // drawing touches and replay misses would stay visible.
    fwe_fill_colour_map(-1, 21, fwe_colour_map);
    fwe_redraw(vp);
    // The map is global and has to be put back for later drawing.
    std::copy(saved, saved + FWE_COLOURS, fwe_colour_map);
    EXPECT_EQ(diff(background), "");
}

TEST_F(Raster, HiddenViewportDrawsNothingUntilShown) {
    const int32_t r[4] = {0, 0, 100, 100};
    int32_t vp = fwe_create_px(r, FWE_KIND_ORDINARY);
    fwe_hide(vp);
    auto before = px;
    draw_line(10, 10, 50, 10, 12);
    EXPECT_EQ(px, before);
    // The line was recorded while hidden, so showing the viewport replays it without a new draw
    // call.
    fwe_show(vp, 1, 1);
    EXPECT_EQ(at(30, 10), rgb(12));
}

TEST_F(Raster, ClipToCurrentLimitsDrawingToTheViewport) {
    const int32_t r[4] = {50, 50, 60, 60};
    fwe_create_px(r, FWE_KIND_ORDINARY);
    fwe_clip_to_current(1);
    // The fill covers the whole device, yet just the current viewport, 50 to 60 both ways, may
    // change: 11 x 11 = 121 pixels.
    dev_fill_rect(0, 0, W - 1, H - 1, 3);
    EXPECT_EQ(pixels_of(3).size(), 121u);
    fwe_clip_to_current(0);
    dev_fill_rect(0, 0, W - 1, H - 1, 3);
    EXPECT_EQ(pixels_of(3).size(), size_t(W * H));
}

TEST_F(Raster, SmallCirclesAreBlittedLikeTheyWouldBeDrawn) {
    dev_ellipse_filled(50, 50, 10, 12, 4096);  // blitted
    auto blitted = pixels_of(12);
    clear();
    dev_dash_frozen = true;  // frozen dashes also take the general path
    dev_ellipse_filled(50, 50, 10, 12, 4096);
    dev_dash_frozen = false;
    // The blitted and the drawn circle must cover the same pixels, or a circle would change shape
    // with the path taken. The next check keeps two empty results from passing.
    EXPECT_EQ(pixels_of(12), blitted);
    EXPECT_FALSE(blitted.empty());
}

TEST_F(Raster, ChildIsDrawnAfterItsParentBeforeLaterSiblings) {
    const int32_t r[4] = {0, 0, 100, 100};
    int32_t parent = fwe_create_px(r, FWE_KIND_ORDINARY);
    draw_fill_rect(0, 0, 100, 100, 1);
    // The parent is the current viewport at this point, and the child is attached to it.
    int32_t child = fwe_create_px(r, FWE_KIND_CHILD);
    draw_fill_rect(0, 0, 50, 100, 2);
    fwe_create_px(r, FWE_KIND_ORDINARY);  // a later sibling of the parent
    draw_fill_rect(25, 0, 75, 100, 3);
    (void)parent;
    (void)child;
    // After the wipe the pixels come from walking the viewport tree. Colour 2 covers x 0-50 and
    // colour 3 covers 25-75, so x 10, 30 and 80 show the child, the sibling and the parent.
    clear();
    repaint_all();
    EXPECT_EQ(at(10, 10), rgb(2));  // child over parent
    EXPECT_EQ(at(30, 10), rgb(3));  // later sibling over the child
    EXPECT_EQ(at(80, 10), rgb(1));
}

// ---- the recording DC ----

class Recorder : public DrawTest {
protected:
    HDC dc = nullptr;
    int32_t vp = -1;
    // The ordinary viewport is made last and so is the current one. The log is emptied at the end,
    // which leaves a test with just its own calls.
    void SetUp() override {
        test_reset_all();
        dc = gdi_recording_dc_create(96);
        ASSERT_NE(dc, nullptr);
        const int32_t box[4] = {0, 0, 800, 600};
        dev_set_device_box(box);
        dev_begin_dc(dc, nullptr, nullptr, nullptr, 0);
        bg = fwe_create_px(box, FWE_KIND_BACKGROUND);
        vp = fwe_create_px(box, FWE_KIND_ORDINARY);
        gdi_recording_clear(dc);
    }
    void TearDown() override {
        test_reset_all();
        DeleteDC(dc);
    }
    std::vector<std::string> log() { return gdi_recording_log(dc); }
};

TEST_F(Recorder, ConnectedSegmentsGoOutAsOnePolylineOf501Points) {
    dev_polyline_begin();
    // 501 segments have 502 points. The first batch takes 501 of them, and the last segment goes
    // out alone with its start point repeated. The log has one comma per point, hence 501 and 2.
    for (int i = 0; i < 501; ++i) dev_line(i, i % 2, i + 1, (i + 1) % 2, 12);
    dev_polyline_end();
    auto polys = grep(log(), "Polyline");
    ASSERT_EQ(polys.size(), 2u);
    EXPECT_EQ(std::count(polys[0].begin(), polys[0].end(), ','), 501);
    EXPECT_EQ(std::count(polys[1].begin(), polys[1].end(), ','), 2);
    EXPECT_TRUE(grep(log(), "LineTo").empty());
}

TEST_F(Recorder, ABreakOrAColourChangeStartsANewBatch) {
    dev_polyline_begin();
    dev_line(0, 0, 10, 5, 12);
    dev_line(10, 5, 20, 0, 12);
    dev_line(30, 0, 40, 5, 12);  // not connected
    dev_line(40, 5, 50, 0, 3);   // another colour
    dev_polyline_end();
    // The first two lines join at (10,5). The third starts away from (20,0), and the fourth joins
    // at (40,5) but changes colour, so three batches go out.
    EXPECT_EQ(grep(log(), "Polyline").size(), 3u);
}

TEST_F(Recorder, PenStylesAndSoftwareDashes) {
    dev_set_dash(0xCFCF);
    dev_line(0, 0, 100, 37, 12);
    auto pens = grep(log(), "SelectObject pen");
    ASSERT_FALSE(pens.empty());
    // At weight 1 the GDI pen makes the dashes: style 1, PS_DASH, width 1.
    EXPECT_EQ(pens.back().substr(0, 20), "SelectObject pen 1 1") << pens.back();
    gdi_recording_clear(dc);
    // The pattern is taken off and set again after the weight change, because dev_set_dash settles
    // the step and the choice of software dashes.
    dev_set_dash(0);
    dev_weight = 2;
    dev_set_dash(0xCFCF);
    EXPECT_TRUE(dev_dash_soft);
    EXPECT_EQ(dev_dash_step, 3);
    dev_line(0, 50, 59, 50, 12);
    dev_dash_flush();
    auto l = log();
    pens = grep(l, "SelectObject pen");
    ASSERT_FALSE(pens.empty());
    // Software dashes use a solid pen, style 0, at full width; the gaps come from leaving out
    // segments.
    EXPECT_EQ(pens.back().substr(0, 20), "SelectObject pen 0 2") << pens.back();
    auto lines = grep(l, "LineTo");
    // The ends of the three runs 0-11, 18-35 and 42-59 of this pattern at 3 pixels a bit.
    EXPECT_EQ(lines, (std::vector<std::string>{"LineTo 11 50", "LineTo 35 50", "LineTo 59 50"}));
}

TEST_F(Recorder, DashStepsFollowTheOutput) {
    struct Case {
        int weight;
        bool drawn_dashes, page;
        int step;
    } cases[] = {{1, true, false, 2}, {2, false, false, 3}, {1, false, true, 2}, {3, false, true, 4}};
    for (const auto& c : cases) {
        dev_set_dash(0);
        dev_weight = int8_t(c.weight);
        pref_drawn_dashes = c.drawn_dashes;
        page_rendering = c.page;
        dev_set_dash(0x3333);
        // On this 96 dpi DC the step comes out as the weight plus one in the four rows, whether
        // the preference, the weight or page rendering leads to software dashes.
        EXPECT_EQ(dev_dash_step, c.step) << c.weight;
        EXPECT_TRUE(dev_dash_soft);
    }
    // These are globals; left as they are, they would change the dashes of later drawing.
    dev_set_dash(0);
    pref_drawn_dashes = false;
    page_rendering = false;
    dev_weight = 1;
}

TEST_F(Recorder, SoftwareDashKeepsItsPhaseAcrossVerticesAndRestartsOnAJump) {
    dev_weight = 2;
    dev_set_dash(0xCFCF);  // step 3: on 12, off 6, on 18 ...
    dev_line(0, 10, 7, 10, 12);  // 9 pixels after lengthening: all on
    dev_line(8, 10, 8, 30, 12);  // does not start at the last end (x 9): restarts
    dev_dash_flush();
    gdi_recording_clear(dc);
    // The first dash is 4 bits x 3 = 12 pixels. This line uses 6, and the next uses 6 with the
    // corner counted again, so the dash ends at (5,5).
    dev_dash_line(0, 0, 5, 0);   // 6 pixels on
    dev_dash_line(5, 0, 5, 9);   // continues the run: 6 more on, then off
    dev_dash_flush();
    auto l = log();
    // A single move shows that the dash goes round the corner without being broken.
    EXPECT_EQ(grep(l, "MoveToEx"), (std::vector<std::string>{"MoveToEx 0 0"}));
    EXPECT_EQ(grep(l, "LineTo"), (std::vector<std::string>{"LineTo 5 0", "LineTo 5 5"}));
}

TEST_F(Recorder, SmallCirclesAreBlittedLargerOnesDrawn) {
    dev_ellipse_filled(100, 100, 10, 12, 4096);
    dev_ellipse_filled(200, 100, 10, 12, 4096);  // same key: bitmaps not redrawn
    dev_ellipse_filled(300, 100, 11, 12, 4096);
    auto l = log();
    auto blits = grep(l, "BitBlt");
    // A circle takes two blits: SRCAND clears its shape and SRCPAINT adds the colour. Two circles
    // of radius 10 make four; radius 11 is drawn, with the box 300 - 11 to 300 + 11.
    ASSERT_EQ(blits.size(), 4u);
    EXPECT_NE(blits[0].find(std::to_string(SRCAND)), std::string::npos);
    EXPECT_NE(blits[1].find(std::to_string(SRCPAINT)), std::string::npos);
    EXPECT_EQ(grep(l, "Ellipse"), (std::vector<std::string>{"Ellipse 289 89 311 111"}));
}

TEST_F(Recorder, ColourNoneDrawsNothingAnywhere) {
    dev_line(0, 0, 10, 10, -2);
    dev_fill_rect(0, 0, 10, 10, -2);
    dev_frame_rect(0, 0, 10, 10, -2);
    dev_dot(1, 1, -2);
    dev_ellipse(50, 50, 20, -2, 4096);
    const POINT q[4] = {{0, 0}, {5, 0}, {5, 5}, {0, 5}};
    dev_quad(q, -2, -2);
    draw_line(0, 0, 10, 10, -2);
    // A line waiting in the batch would not be in the log yet, so the check below needs this
    // flush.
    dev_polyline_flush();
    for (const auto& l : log())
        for (const char* op : {"LineTo", "Rectangle", "Ellipse", "Arc", "Polyline", "PaintRgn"})
            EXPECT_NE(l.rfind(op, 0), 0u) << l;
}

TEST_F(Recorder, OpcodesWithoutDrawingAndMappedOutColoursReplayNothing) {
    dl_clear(vp);
    for (int op : {7, 16, 18, 19, 31, 77}) dl_record(0, 0, 10, 10, 12, op);
    // The line is recorded while its colour maps to none, and the log is emptied afterwards, so
    // the check sees just the replay.
    fwe_colour_map[12] = FWE_COLOUR_NONE;
    draw_line(0, 0, 50, 50, 12);
    gdi_recording_clear(dc);
    fwe_redraw(vp);
    fwe_colour_map[12] = 12;
    for (const auto& l : log())
        for (const char* op : {"LineTo", "Rectangle", "Ellipse", "Polyline"})
            EXPECT_NE(l.rfind(op, 0), 0u) << l;
}

TEST_F(Recorder, RepaintOfOneBucketPlaysOnlyThatCell) {
    fwe_reset_buckets(vp, 1);  // box 0,0,800,600: cuts 200, 401, 602, 803 and 150, 301, 452, 603
    dl_clear(vp);
    // Puts a short line in each of the 16 cells. The offset c in the second y makes the slope, and
    // so the end point, differ from column to column.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) draw_line(c * 200 + 10, r * 150 + 10, c * 200 + 20, r * 150 + 10 + c, 12);
    draw_line(0, 599, 799, 0, 3);  // long: the general list
    gdi_recording_clear(dc);
    // x 405-420 lies between the cuts 200 and 401 on the left and 602 on the right, y 160-170
    // between 150 and 301.
    const int32_t damage[4] = {405, 160, 420, 170};  // column 2, row 1 only
    fwe_redraw_rect(vp, damage);
    auto l = log();
    auto polys = grep(l, "Polyline");
    auto lines = grep(l, "LineTo");
    // The long line crosses cells and is played from the general list whatever the damage is; the
    // 16 short lines contribute one.
    EXPECT_EQ(polys.size() + lines.size(), 2u) << "the general line and one cell's line";
    bool cell_line = false;
    // Column 2, row 1 ends at x 2 x 200 + 20 = 420 and y 150 + 10 + 2 = 162.
    for (const auto& s : lines) cell_line |= s == "LineTo 420 162";
    EXPECT_TRUE(cell_line);
}

TEST_F(Recorder, NestingStopsAt120AndEndsStillMatch) {
    int start = dev_nesting;
    // Begins past the limit leave the depth at 120 but still have to be counted. Otherwise the 130
    // ends would close more sessions than were opened, the outer one included.
    for (int i = 0; i < 130; ++i) dev_begin_dc(dc, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(dev_nesting, 120);
    for (int i = 0; i < 130; ++i) dev_end_dc(nullptr, nullptr);
    EXPECT_EQ(dev_nesting, start);
    EXPECT_EQ(dev_dc, dc) << "the outer session is still open";
}

TEST(HitTolerance, FollowsTheScreenResolution) {
    struct Case {
        int vertres, vertsize, tolerance;
    } cases[] = {{768, 203, 6}, {600, 270, 5}, {1200, 203, 10}};
    for (const auto& c : cases) {
        test_reset_all();
        // The tolerance is worked out when a session opens, so the screen values come first. The
        // rows have about 3.8, 2.2 and 5.9 pixels per millimetre and give 6, 5 and 10.
        gdi_set_screen_caps(1024, c.vertres, 96, 300, c.vertsize);
        uint32_t pixels[16];
        HDC dc = gdi_raster_dc_over(pixels, 4, 4, 4);
        dev_begin_dc(dc, nullptr, nullptr, nullptr, 0);
        EXPECT_EQ(dev_hit_tolerance, c.tolerance) << c.vertres << "/" << c.vertsize;
        dev_end_dc(nullptr, nullptr);
        DeleteDC(dc);
    }
    // Screen values are shared by later tests, so they do not stay at the last row's.
    gdi_set_screen_caps(1024, 768, 96, 270, 203);
    test_reset_all();
}

// ---- metafiles ----

class Metafile : public Raster {};

TEST_F(Metafile, ExportHasNoClipRegionsDoubledPensAndLinesInPieces) {
    std::filesystem::create_directories(QMW_TEST_OUT);
    std::string path = std::string(QMW_TEST_OUT) + "/kernel_draw.wmf";
    HDC mf = gdi_metafile_dc_create(path.c_str(), 576);
    ASSERT_NE(mf, nullptr);
    DeviceStateSave save{};
    const int32_t frame[4] = {0, 0, 3000, 2000};
    // Page flags are set before the session opens and put back after it has ended.
    page_rendering = true;
    fwe_device_kind = FWE_DEVICE_PRINT;
    // The state of the open screen session goes into save, and dev_end_dc takes it back from
    // there.
    dev_begin_dc(mf, nullptr, &save, frame, 1);
    EXPECT_TRUE(dev_output_metafile);
    dev_set_clip_rect(100, 100, 2000, 1500);
    dev_polyline_begin();
    for (int i = 0; i < 20; ++i) dev_line(200 + 50 * i, 300 + (i % 2) * 40, 250 + 50 * i, 300 + ((i + 1) % 2) * 40, 12);
    dev_polyline_flush();
    dev_set_dash(0xCFCF);
    dev_line(200, 600, 1800, 700, 1);
    dev_set_dash(0);
    dev_fill_rect(50, 50, 400, 400, 3);  // cut to the clip box
    dev_ellipse(1000, 1000, 300, 9, 4096);
    dev_frame_rect(150, 150, 1900, 1400, 15);
    dev_polyline_end();
    dev_end_dc(nullptr, &save);
    page_rendering = false;
    fwe_device_kind = FWE_DEVICE_SCREEN;
    EXPECT_FALSE(dev_output_metafile);
    HMETAFILE h = CloseMetaFile(mf);
    ASSERT_NE(h, nullptr) << gdi_metafile_error();
    // Called without a buffer, this returns the size needed, and the second call copies the bytes.
    UINT size = GetMetaFileBitsEx(h, 0, nullptr);
    std::vector<BYTE> bits(size);
    GetMetaFileBitsEx(h, size, bits.data());
    DeleteMetaFile(h);
    // Walk the records: size (words) at +0, function at +4.
    bool clip = false, poly = false, thin_pen = false;
    int lines = 0;
    // The file header takes 18 bytes. A record starts with its size in 16-bit words, low byte
    // first, followed by its function number.
    for (size_t at = 18; at + 6 <= bits.size();) {
        uint32_t words = bits[at] | bits[at + 1] << 8 | bits[at + 2] << 16 | uint32_t(bits[at + 3]) << 24;
        uint16_t fn = uint16_t(bits[at + 4] | bits[at + 5] << 8);
        // A record is at least 3 words long. Stopping at smaller values also keeps a size of 0
        // from looping for ever.
        if (words < 3) break;
        if (fn == 0x012C || fn == 0x0416 || fn == 0x0420) clip = true;  // clip region or rect
        if (fn == 0x0325) poly = true;
        if (fn == 0x0213) ++lines;
        if (fn == 0x02FA && at + 10 <= bits.size()) {
            int width = bits[at + 8] | bits[at + 9] << 8;
            int colour = bits[at + 12] | bits[at + 13] << 8 | bits[at + 14] << 16;
            if (width < 2 && colour != 0) thin_pen = true;  // the DC's own black pen goes back at the end
        }
        // Sizes are in words of two bytes, so a 5-word record moves the position on by 10.
        at += size_t(words) * 2;
    }
    EXPECT_FALSE(clip) << "exported metafiles get no clip records";
    EXPECT_FALSE(poly) << "lines go out segment by segment";
    EXPECT_FALSE(thin_pen) << "pen widths are doubled";
    // The zigzag alone has 20 segments, so the dashed line and other parts must add more.
    EXPECT_GT(lines, 20);
    std::string svg = std::string(QMW_TEST_OUT) + "/kernel_draw.svg";
    // A file left by an earlier run would let the size check pass although nothing was written.
    std::remove(svg.c_str());
    std::string cmd = "wmf2svg -o '" + svg + "' '" + path + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "libwmf refused the file";
    EXPECT_GT(std::filesystem::file_size(svg), 200u);
}


TEST_F(Metafile, LinesAreCutUnderAGraphLyingAbove) {
    // The temporary array lives to the end of the full expression, so its data stays valid during
    // the call.
    m_frame_a = fwe_create_px(std::array<int32_t, 4>{0, 0, 200, 200}.data(), FWE_KIND_ORDINARY);
    m_frame_b = fwe_create_px(std::array<int32_t, 4>{80, 80, 120, 120}.data(), FWE_KIND_ORDINARY);
    draw_clip_graphs = ClipGraphAccess{m_next, m_frame, m_frame, m_none, m_current};
    HDC mf = CreateMetaFile(nullptr);
    ASSERT_NE(mf, nullptr);
    DeviceStateSave save{};
    page_rendering = true;
    // Lines of the page are clipped as belonging to frame A; this is set before the session draws.
    draw_set_page_clip_viewport(m_frame_a);
    dev_begin_dc(mf, nullptr, &save, nullptr, 0);
    // B covers 80 to 120, so 20-80 and 120-180 remain. The checks probe x 50 and 150 on the line,
    // and x 90 and 100 in the gap.
    dev_line(20, 100, 180, 100, 12);
    dev_end_dc(nullptr, &save);
    page_rendering = false;
    HMETAFILE h = CloseMetaFile(mf);
    ASSERT_NE(h, nullptr);
    clear();
    // Played onto the wiped raster, the metafile can be judged by pixels, without reading its
    // records.
    PlayMetaFile(dc, h);
    DeleteMetaFile(h);
    EXPECT_EQ(at(50, 100), rgb(12));
    EXPECT_EQ(at(150, 100), rgb(12));
    EXPECT_NE(at(100, 100), rgb(12)) << "the part under the upper graph is not drawn";
    EXPECT_NE(at(90, 100), rgb(12));
}

// ---- more of the raster ----

TEST_F(Raster, ShowReplaysOnlyOnAChangeOrWhenForced) {
    const int32_t r[4] = {0, 0, 100, 100};
    int32_t vp = fwe_create_px(r, FWE_KIND_ORDINARY);
    draw_fill_rect(10, 10, 20, 20, 3);
    // Wipes the pixels but not the list, which makes a replay visible.
    clear();
    fwe_show(vp, 1, 1);  // already shown: nothing happens
    EXPECT_TRUE(pixels_of(3).empty());
    fwe_show(vp, 1, FWE_SHOW_FORCE);
    EXPECT_EQ(pixels_of(3).size(), 121u);
}

TEST_F(Raster, TextIsRecordedAndReplayedLikeItWasDrawn) {
    const int32_t r[4] = {0, 0, W, H};
    int32_t vp = fwe_create_px(r, FWE_KIND_ORDINARY);
    fwe_set_colours(15, -2);
    int height = font_select(20, FONT_FACE_TEXT);
    EXPECT_GT(height, 10);
    const char* text = "Replay 0123 of a longer text run";
    // Recording and drawing are separate calls for text, so both get the same position and length.
    dl_record_text(20, 60, text, int(std::strlen(text)), 15);
    dev_text_out(text, 20, 60, int(std::strlen(text)));
    // This op has the character itself in the place of the second x.
    dl_record(40, 120, 'Q', 0, 15, int(DrawOpcode::Char));
    dev_text_out("Q", 40, 120, 1);
    auto direct = px;
    ASSERT_FALSE(pixels_of(15).empty());
    clear();
    fwe_redraw(vp);
    EXPECT_EQ(diff(direct), "");
}

TEST_F(Raster, FontCacheReusesEntriesAndRecordsFontChanges) {
    const int32_t r[4] = {0, 0, W, H};
    int32_t vp = fwe_create_px(r, FWE_KIND_ORDINARY);
    // An empty list makes the count of font ops below exact.
    dl_clear(vp);
    font_select(20, FONT_FACE_TEXT);
    int32_t first = obj_lookup(vp)->font;
    font_select(20, FONT_FACE_TEXT);
    EXPECT_EQ(obj_lookup(vp)->font, first);
    auto list = ops(obj_lookup(vp)->first);
    ASSERT_EQ(list.size(), 1u) << "one font op: the second selection changed nothing";
    EXPECT_EQ(list[0].op, int(DrawOpcode::Font));
    // The op has the font handle in its first x.
    EXPECT_EQ(list[0].x1, first);
    int entries = 0;
    for (FontCacheEntry* e = font_cache; e; e = e->next) entries += e->face == FONT_FACE_TEXT;
    EXPECT_EQ(entries, 1);
    fwe_set_text_angle(90);
    font_select(20, FONT_FACE_TEXT);
    EXPECT_NE(obj_lookup(vp)->font, first) << "another angle is another font";
    // Escapement is in tenths of a degree, so 90 degrees is 900.
    EXPECT_EQ(font_entry(obj_lookup(vp)->font)->escapement, 900);
    fwe_set_text_angle(0);
    font_select(0, FONT_FACE_TEXT);
    EXPECT_LE(font_text_height, 8) << "height 0 makes a 4-pixel font";
    font_flush_cache(true);
    EXPECT_EQ(font_cache, nullptr);
    dev_select_font(first);  // no longer cached: traced, font left alone
    EXPECT_EQ(font_handle_object(first), nullptr);
}

TEST_F(Raster, InsetModeFrameKeepsOnlyPiecesOutsideTheUpperGraph) {
    m_frame_a = fwe_create_px(std::array<int32_t, 4>{0, 0, 200, 200}.data(), FWE_KIND_ORDINARY);
    m_frame_b = fwe_create_px(std::array<int32_t, 4>{80, 80, 120, 120}.data(), FWE_KIND_ORDINARY);
    draw_clip_graphs = ClipGraphAccess{m_next, m_frame, m_frame, m_none, m_current};
    int32_t vp = fwe_create_px(std::array<int32_t, 4>{0, 0, W, H}.data(), FWE_KIND_ORDINARY);
    dl_clear(vp);
    inset_clip_mode = 1 + 12;
    // B covers 80 to 120. The bottom side therefore stops at x 80 and the right side starts at y
    // 80, while the left and top sides stay whole. The pieces take colour 12 from the mode, not
    // the 3 passed here.
    draw_frame_rect(40, 40, 100, 100, 3);  // its right and bottom sides run under B
    inset_clip_mode = 0;
    auto list = ops(obj_lookup(vp)->first);
    for (const auto& op : list) EXPECT_EQ(op.op, 1);
    EXPECT_EQ(list, (std::vector<Op>{{1, 40, 40, 40, 100, 12},
                                      {1, 40, 100, 80, 100, 12},
                                      {1, 100, 80, 100, 40, 12},
                                      {1, 100, 40, 40, 40, 12}}));
    EXPECT_EQ(at(60, 100), rgb(12));
    EXPECT_NE(at(100, 90), rgb(12)) << "under the upper graph";
    // Without the callbacks later drawing is no longer clipped against these two frames.
    draw_clip_graphs = ClipGraphAccess{};
}

TEST_F(Raster, CopiedPolylinesRedrawACurveInAnotherColour) {
    int32_t src = fwe_create_px(std::array<int32_t, 4>{0, 0, W, H}.data(), FWE_KIND_ORDINARY);
    dev_polyline_begin();
    for (int i = 0; i <= 40; ++i) dev_polyline_point(10 + 5 * i, 100 + (i % 3) * 10);
    // Records the points waiting in the batch, so it has to come before dev_polyline_end.
    dl_record(0, 0, 0, 0, 12, int(DrawOpcode::Polyline));
    dev_polyline_end();
    int32_t dst = fwe_create_px(std::array<int32_t, 4>{0, 0, W, H}.data(), FWE_KIND_ORDINARY);
    dl_clear(dst);
    dl_copy_polylines(src, dst, 4);
    auto list = ops(obj_lookup(dst)->first);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].op, int(DrawOpcode::Polyline));
    EXPECT_EQ(list[0].colour, 4);
    clear();
    fwe_redraw(dst);
    // The curve spans x 10 to 210, about 200 columns, which leaves a margin over the limit of 150.
    EXPECT_GT(pixels_of(4).size(), 150u);
}

// A curve's polylines copied in their own colour (a cached drawing) share the blocks: either
// list can be cleared without the other losing them, and a list that grows past the shared
// blocks takes copies first.
TEST_F(Raster, CopiedPolylinesOfTheirOwnColourShareTheBlocks) {
    const int32_t box[4] = {0, 0, W, H};
    auto play = [](int32_t h) {  // the general list, where polylines go
        fwe_select(h);
        dl_play(obj_lookup(h)->first);
        // Points of the last polyline may still be in the batch; ending it puts them on the raster
        // before pixels are counted.
        dev_polyline_end();
    };
    int32_t src = fwe_create_px(box, FWE_KIND_ORDINARY);
    dl_clear(src);
    dl_record(5, 5, 60, 5, 13, int(DrawOpcode::Line));  // the list does not start with them
    dev_polyline_begin();
    for (int batch = 0; batch < 2; ++batch) {
        for (int i = 0; i <= 40; ++i) dev_polyline_point(10 + 5 * i, 100 + batch * 50 + (i % 3) * 10);
        dl_record(0, 0, 0, 0, 12, int(DrawOpcode::Polyline));
        // Drops the recorded points without drawing them, so the second curve does not start with
        // the first one's points.
        dev_batch_n = 0;
    }
    dev_polyline_end();
    clear();
    play(src);
    const size_t src_lit = pixels_of(12).size();
    int32_t dst = fwe_create_px(box, FWE_KIND_ORDINARY);
    dl_clear(dst);
    dl_copy_polylines(src, dst, 12);
    // The same last block in both lists is the proof of sharing; an equal copy would have its own
    // address.
    ASSERT_EQ(obj_lookup(dst)->last, obj_lookup(src)->last);
    clear();
    play(dst);
    const size_t lit = pixels_of(12).size();
    // Two curves about 200 columns wide give some 400 pixels, so one alone would not pass.
    EXPECT_GT(lit, 300u);

    dl_clear(src);  // the cached copy keeps its polylines
    clear();
    play(dst);
    EXPECT_EQ(pixels_of(12).size(), lit);

    // Shared again, then the source grows: it copies the shared blocks before it appends.
    fwe_select(src);
    dl_record(5, 5, 60, 5, 13, int(DrawOpcode::Line));
    dl_copy_polylines(dst, src, 12);
    ASSERT_EQ(obj_lookup(dst)->last, obj_lookup(src)->last);
    fwe_select(src);
    dl_record(5, 220, 300, 220, 13, int(DrawOpcode::Line));
    EXPECT_NE(obj_lookup(src)->last, obj_lookup(dst)->last);
    // The new line must not be linked behind the shared block, or it would appear in this list
    // too.
    EXPECT_EQ(obj_lookup(dst)->last->next, nullptr);
    clear();
    play(src);
    EXPECT_EQ(pixels_of(12).size(), src_lit);  // the polylines
    // The line has 296 pixels, from 5 to 300; the 56 of the short first line would not be enough.
    EXPECT_GT(pixels_of(13).size(), 250u);      // and the line after them
    clear();
    play(dst);
    EXPECT_EQ(pixels_of(12).size(), lit);
    dl_clear(dst);
    dl_clear(src);
}

TEST_F(Raster, ClipLimitLeavesTheCallersRectangleAlone) {
    int32_t limit[4] = {10, 10, 20, 20};
    dev_set_clip_limit(limit);
    // Setting the limit twice would show a helper that adjusts the caller's array in place.
    dev_set_clip_limit(limit);
    EXPECT_EQ(std::vector<int32_t>(limit, limit + 4), (std::vector<int32_t>{10, 10, 20, 20}));
    // A clip rectangle over the whole device is still cut by the limit, which leaves 11 x 11
    // pixels.
    dev_set_clip_rect(0, 0, W - 1, H - 1);
    dev_fill_rect(0, 0, W - 1, H - 1, 3);
    EXPECT_EQ(pixels_of(3).size(), 121u);
    dev_set_clip_limit(nullptr);
}

// ---- printers ----

TEST_F(Raster, APrinterDcGetsTheSameDrawingWithPrintRules) {
    std::filesystem::create_directories(QMW_TEST_OUT);
    std::string path = std::string(QMW_TEST_OUT) + "/kernel_draw.ps";
    // Removes the file of an earlier run, so the later existence check speaks for this one.
    std::remove(path.c_str());
    HDC pr = CreateDC("pscript", "test", path.c_str(), nullptr);
    ASSERT_NE(pr, nullptr) << gdi_print_error();
    DOCINFO doc{sizeof(DOCINFO), "kernel", nullptr, nullptr, 0};
    ASSERT_GT(StartDoc(pr, &doc), 0) << gdi_print_error();
    StartPage(pr);
    DeviceStateSave save{};
    const int32_t frame[4] = {0, 0, 2400, 3000};
    // Page mode and tracking are on before the session starts, and the extent begins empty.
    page_rendering = true;
    fwe_device_kind = FWE_DEVICE_PRINT;
    draw_extent_tracking = true;
    draw_extent_reset();
    dev_begin_dc(pr, nullptr, &save, frame, 1);
    EXPECT_FALSE(dev_output_metafile);
    fwe_set_dash(0x3333);
    EXPECT_TRUE(dev_dash_soft) << "dashes are drawn in software on printers";
    draw_line(100, 100, 2000, 1500, 12);
    fwe_set_dash(0);
    draw_fill_rect(300, 300, 900, 800, 3);
    draw_ellipse(1200, 1200, 200, 9, 10, 10, 0);
    // The session ends before the page and the document are closed, while the printer DC is still
    // valid.
    dev_end_dc(nullptr, &save);
    page_rendering = false;
    fwe_device_kind = FWE_DEVICE_SCREEN;
    draw_extent_tracking = false;
    EndPage(pr);
    EXPECT_GT(EndDoc(pr), 0) << gdi_print_error();
    DeleteDC(pr);
    EXPECT_EQ(std::vector<int32_t>(draw_extent, draw_extent + 4),
              (std::vector<int32_t>{100, 100, 2000, 1500})) << "primitives widen the drawn extent";
    ASSERT_TRUE(std::filesystem::exists(path));
    std::string cmd = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage '" + path + "' >/dev/null 2>&1";
    // The nullpage device interprets the file without output, so the exit code tells whether the
    // PostScript could be read.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "ghostscript refused the file";
}

TEST_F(Metafile, CirclesPartlyOutsideTheClipBoxAreCutWithoutClipRegions) {
    HDC mf = CreateMetaFile(nullptr);
    ASSERT_NE(mf, nullptr);
    DeviceStateSave save{};
    page_rendering = true;
    dev_begin_dc(mf, nullptr, &save, nullptr, 0);
    dev_set_clip_rect(50, 50, 150, 150);
    // The centre lies on the right clip edge, so about half of the 5027 pixels remain, some 2500,
    // well over the limit below.
    dev_ellipse_filled(150, 100, 40, 12, 4096);
    dev_ellipse(60, 60, 30, 1, 4096);
    dev_end_dc(nullptr, &save);
    page_rendering = false;
    HMETAFILE h = CloseMetaFile(mf);
    ASSERT_NE(h, nullptr);
    clear();
    PlayMetaFile(dc, h);
    DeleteMetaFile(h);
    auto red = pixels_of(12), blue = pixels_of(1);
    EXPECT_GT(red.size(), 1500u);
    EXPECT_GT(blue.size(), 20u);
    // The bound 151 allows one pixel beyond the right and lower edges of the box.
    for (auto [x, y] : red) ASSERT_TRUE(x >= 50 && x <= 151 && y >= 50 && y <= 151) << x << "," << y;
    for (auto [x, y] : blue) ASSERT_TRUE(x >= 50 && x <= 151 && y >= 50 && y <= 151) << x << "," << y;
}

TEST(DashStep, PageRenderingScalesWithResolutionOutputAndPreference) {
    struct Case {
        bool metafile;
        int logpixels;
        float length;
        int step;
    } cases[] = {{false, 600, 1.0f, 4}, {true, 576, 1.0f, 8}, {false, 600, 0.5f, 2},
                 {true, 576, 0.5f, 4},  {false, 300, 1.0f, 2}};
    for (const auto& c : cases) {
        test_reset_all();
        HDC dc = c.metafile ? gdi_metafile_dc_create(nullptr, c.logpixels)
                            : gdi_recording_dc_create(c.logpixels);
        ASSERT_NE(dc, nullptr);
        page_rendering = true;
        // Preference and page mode are in place before the session opens and the dash is set,
        // because the step depends on them. At 600 dpi it is 4; half the resolution or half the
        // length gives 2.
        pref_dash_length = c.length;
        dev_begin_dc(dc, nullptr, nullptr, nullptr, 0);
        dev_set_dash(0xCFCF);
        EXPECT_EQ(dev_dash_step, c.step) << c.metafile << " " << c.logpixels << " " << c.length;
        EXPECT_TRUE(dev_dash_soft);
        dev_end_dc(nullptr, nullptr);
        page_rendering = false;
        pref_dash_length = 1.0f;
        // A metafile DC is ended by CloseMetaFile, which returns a handle to delete; the recording
        // DC is deleted directly.
        if (c.metafile)
            DeleteMetaFile(CloseMetaFile(dc));
        else
            DeleteDC(dc);
    }
    test_reset_all();
}

TEST_F(Raster, ClipRegionsWidenWithTheLineWeight) {
    struct Case {
        int weight;
        int32_t region[4];  // l, t, r, b of the pixels that may change (inclusive)
    } cases[] = {{1, {10, 10, 20, 20}}, {2, {10, 9, 20, 20}}, {4, {10, 8, 21, 20}}};
    for (const auto& c : cases) {
        clear();
        // The region is widened when the clip rectangle is set, so the weight must be in force
        // before that.
        dev_weight = int8_t(c.weight);
        dev_set_clip_rect(10, 10, 20, 20);
        dev_fill_rect(0, 0, W - 1, H - 1, 3);
        dev_weight = 1;
        dev_set_clip_rect(0, 0, W, H);
        auto got = pixels_of(3);
        // Both ends count: weight 2 gives 11 x 12 = 132 pixels, weight 4 gives 12 x 13 = 156.
        size_t want = size_t(c.region[2] - c.region[0] + 1) * size_t(c.region[3] - c.region[1] + 1);
        EXPECT_EQ(got.size(), want) << "weight " << c.weight;
        for (auto [x, y] : got)
            ASSERT_TRUE(x >= c.region[0] && x <= c.region[2] && y >= c.region[1] && y <= c.region[3])
                << "weight " << c.weight << ": " << x << "," << y;
    }
}

// The screen session's small circles come from its own marker bitmaps; a session nested in it
// (another raster device) makes and frees its own, and the screen's are still there after it.
TEST_F(Raster, SmallCirclesAfterANestedSessionAreStillBlitted) {
    dev_ellipse_filled(100, 100, 5, 12, 4096);
    dev_ellipse(140, 100, 6, 9, 4096);
    // A copy of the pixels, taken while no nested session has run yet, is the reference for the
    // second drawing.
    const std::vector<uint32_t> want = px;
    ASSERT_GT(pixels_of(12).size(), 50u);
    clear();
    std::vector<uint32_t> other(W * H, 0);
    HDC dc2 = gdi_raster_dc_over(other.data(), W, H, W);
    ASSERT_NE(dc2, nullptr);
    DeviceStateSave save{};
    dev_begin_dc(dc2, nullptr, &save, nullptr, 0);
    // The same radius and colour as before, so the nested session needs a marker with the same key
    // as the outer one.
    dev_ellipse_filled(100, 100, 5, 12, 4096);
    // Gives the outer session's state back from save, after which the following calls reach the
    // first raster again.
    dev_end_dc(nullptr, &save);
    DeleteDC(dc2);
    dev_ellipse_filled(100, 100, 5, 12, 4096);
    dev_ellipse(140, 100, 6, 9, 4096);
    EXPECT_EQ(diff(want), "");
}
