// The screen redraw: order of a full redraw, the log-to-linear fallback, the read queue, the
// two-pass thick lines, erasing by replay on the raster, the linked-redraw list, and a small
// data file read and drawn end to end (saved as a PNG for a person to look at).
#include <algorithm>
#include <cstdio>
#include <cmath>
#include <fstream>

#include "curves_fixture.h"
#include "plot/graph/layout.h"
#include "plot/render/redraw.h"

using namespace curves_test;

namespace {

class Redraw : public CurvesTest {
protected:
    CurveRecord* curve(const std::vector<std::vector<float>>& rows) {
        CurveRecord* c = make_curve(rows, "xy");
        c->connect = 1;
        c->marks = c->bars = c->x_error_bars = c->y_error_bars = c->dashed = 0;
        return c;
    }
    static bool trace_has(const std::string& text) {
        for (int age = 0; age < TRACE_LINES; ++age)
            if (text == trace_line(age)) return true;
        return false;
    }
};

TEST_F(Redraw, GraphClosedByTheFileIsNotRedrawnAfterTheRead) {
    cmd_file_depth = 1;
    redraw_graph(3);  // asked for while the file is read: queued
    ASSERT_EQ(redraw_read_queue_size(), 1);
    graph_delete(0);  // the file closes the graph
    cmd_file_depth = 0;
    redraw_after_read();  // would redraw the freed record
    EXPECT_EQ(redraw_read_queue_size(), 0);
}

TEST_F(Redraw, AxesFirstThenCurvesOnTheRecordingDevice) {
    HDC rec = gdi_recording_dc_create(96);
    DeviceStateSave save{};
    dev_begin_dc(rec, nullptr, &save, nullptr, 0);
    CurveRecord* c = curve({{1, 1}, {2, 3}, {3, 2}});
    c->fast_ok = 1;
    redraw_graph(3);
    dev_end_dc(nullptr, &save);
    const auto log = gdi_recording_log(rec);
    int first_poly = -1, last_line = -1;
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].rfind("Polyline", 0) == 0 && first_poly < 0) first_poly = int(i);
        if (log[i].rfind("LineTo", 0) == 0 && first_poly < 0) last_line = int(i);
    }
    EXPECT_GT(first_poly, 0);
    EXPECT_GT(last_line, 0);  // the axes came first
    EXPECT_LT(last_line, first_poly);
    // The ranges were autoranged and the graph is not marked modified.
    EXPECT_LE(g()->range[0], 1.0);
    EXPECT_GE(g()->range[2], 3.0);
    EXPECT_EQ(g()->modified, 0);
    DeleteDC(rec);
}

TEST_F(Redraw, LogAxisOverNegativeDataIsDrawnLinearWithMessage763) {
    curve({{1, -5}, {2, -3}, {3, -1}});
    g()->linear[1] = 0;
    g()->modified = 0;
    redraw_graph(3);
    EXPECT_EQ(g()->linear[1], 1);
    EXPECT_LT(g()->range[1], 0.0);
    EXPECT_TRUE(trace_has(std::string("status: ") + redraw_log_linear_text));
    EXPECT_EQ(g()->modified, 0);
}

TEST_F(Redraw, ARedrawAskedForDuringAReadWaitsForRedrawAfterRead) {
    CurveRecord* c = curve({{1, 1}, {2, 3}});
    cmd_file_depth = 1;
    redraw_graph(3);
    cmd_file_depth = 0;
    EXPECT_EQ(redraw_read_queue_size(), 1);
    EXPECT_TRUE(segments(ops_of(c->id)).empty());
    redraw_after_read();
    EXPECT_EQ(redraw_read_queue_size(), 0);
    EXPECT_FALSE(segments(ops_of(c->id)).empty());
}

TEST_F(Redraw, ThickLinesWithMarksDrawLinesWithGapsThenMarks) {
    CurveRecord* c = curve({{1, 1}, {2, 3}, {3, 2}});
    c->marks = 1;
    c->style = 1;
    c->line_weight = 2;
    app_settings.lines_through_markers = 0;  // gaps at marks
    redraw_graph(3);
    const auto ops = ops_of(c->id);
    std::vector<int> order;
    for (const Op& o : ops)
        if (o.op == int(DrawOpcode::Weight) || o.op == int(DrawOpcode::FrameRect) || o.op == int(DrawOpcode::Line) ||
            o.op == int(DrawOpcode::LineTo) || o.op == int(DrawOpcode::LineTo2))
            order.push_back(o.op == int(DrawOpcode::Weight) ? 100 + o.x1 : o.op == int(DrawOpcode::FrameRect) ? 3 : 1);
    // Pen widened by 2, lines, pen back, then the three marks.
    ASSERT_GE(order.size(), 6u);
    EXPECT_EQ(order.front(), 102);
    EXPECT_EQ(std::count(order.begin(), order.end(), 3), 3);
    const auto back = std::find(order.begin(), order.end(), 98);
    ASSERT_NE(back, order.end());
    EXPECT_TRUE(std::all_of(order.begin() + 1, back, [](int v) { return v == 1; }));
    EXPECT_TRUE(std::all_of(back + 1, order.end(), [](int v) { return v == 3; }));
    // The lines were shortened at the marks; settings are back.
    EXPECT_EQ(plot_gap_marks, 1);
    EXPECT_FLOAT_EQ(plot_gap_factor, 1.7f);
    EXPECT_EQ(c->marks, 1);
    EXPECT_EQ(dev_weight, 1);
}

TEST_F(Redraw, ThinLinesWithGapsAndMarksTakeOnePass) {
    CurveRecord* c = curve({{1, 1}, {2, 3}});
    c->marks = 1;
    c->style = 1;
    c->line_weight = 0;
    redraw_graph(3);
    EXPECT_TRUE(only(ops_of(c->id), DrawOpcode::Weight).empty());
    EXPECT_EQ(only(ops_of(c->id), DrawOpcode::FrameRect).size(), 2u);
}

TEST_F(Redraw, ErasingByReplayRestoresTheBackgroundExactly) {
    CurveRecord* c = curve({{1, 1}, {2, 3}, {3, 2}});
    c->marks = 1;
    c->style = 7;
    c->dashed = 1;
    fix_ranges(0, 4, 0, 4);
    redraw_curves_enabled = 0;
    redraw_graph(3);
    redraw_curves_enabled = 1;
    const std::vector<uint32_t> without = px;
    redraw_graph(3);
    ASSERT_NE(px, without);
    const std::vector<uint32_t> with = px;
    redraw_replay_curve(c->id, 21);
    int differ = 0;
    for (size_t i = 0; i < px.size(); ++i) differ += px[i] != without[i];
    EXPECT_EQ(differ, 0);
    if (differ) {
        write_png(test_out_dir() + "/curves_erase_without.png", without.data(), W, H);
        write_png(test_out_dir() + "/curves_erase_with.png", with.data(), W, H);
        write_png(test_out_dir() + "/curves_erase_erased.png", px.data(), W, H);
    }
}

TEST_F(Redraw, TheLinkedListHoldsThirtyEightGraphsAndMergesRepeats) {
    std::vector<GraphRecord*> graphs;
    for (int i = 0; i < 40; ++i) graphs.push_back(graph_new_record());
    redraw_linked_open = true;
    redraw_linked_count = 0;
    for (GraphRecord* x : graphs) redraw_queue_graph(x, 0, 1);
    EXPECT_EQ(redraw_linked_count, REDRAW_LINKED_MAX);
    EXPECT_TRUE(trace_has("linked redraw list full: a graph is not redrawn"));
    redraw_queue_graph(graphs[5], 1, REDRAW_FULL);
    EXPECT_EQ(redraw_linked_count, REDRAW_LINKED_MAX);
    EXPECT_EQ(redraw_linked[5].axis, 3);
    EXPECT_EQ(redraw_linked[5].flags, 1 | REDRAW_FULL);
    redraw_linked_open = false;
    redraw_linked_count = 0;
    for (GraphRecord* x : graphs) graph_free_record(x);
}

TEST_F(Redraw, LinkedRedrawRedrawsMirrorsOfTheGraph) {
    CurveRecord* c = curve({{1, 1}, {2, 3}});
    redraw_linked_graphs(g(), 3, REDRAW_FULL);
    EXPECT_FALSE(segments(ops_of(c->id)).empty());
    EXPECT_FALSE(redraw_linked_open);
}

// End to end: a text data file read into the graph, autoranged and drawn on the raster.
TEST_F(Redraw, ASmallDataFileIsDrawnWithItsAxes) {
    const std::string dir = test_out_dir();
    const std::string path = dir + "/curves_small.dat";
    {
        std::ofstream f(path);
        f << "0 0\n1 1\n2 4\n3 9\n4 16\n";
    }
    cstyle_new_curve_record();
    cstyle_pending_curve->value_size = -1;
    ASSERT_EQ(rd_read_file(path.c_str()), 1);
    ASSERT_NE(g()->curves, nullptr);
    const CurveRecord* c = g()->curves;
    EXPECT_TRUE(write_png(dir + "/curves_small.png", px.data(), W, H));
    // Axis lines along the plot area's left and bottom edges, in colour 15.
    const int32_t* plot = obj_lookup(g()->plot_vp)->box;
    EXPECT_EQ(at(plot[0], (plot[1] + plot[3]) / 2), rgb(15));
    EXPECT_EQ(at((plot[0] + plot[2]) / 2, plot[3]), rgb(15));
    // The curve's mark ring lies around the device point of (2, 4); the background elsewhere.
    int32_t x, y;
    device_of(2, 4, &x, &y);
    const int r = cstyle_mark_half[0] + 1;
    int hits = 0;
    for (int ddy = -r; ddy <= r; ++ddy)
        for (int ddx = -r; ddx <= r; ++ddx) hits += at(x + ddx, y + ddy) == rgb(cstyle_colour(c));
    EXPECT_GT(hits, 4);
    EXPECT_EQ(at(x, y), rgb(21));  // the ring is open
    EXPECT_EQ(at(plot[2] - 5, plot[1] + 5), rgb(21));
    EXPECT_EQ(at(5, 5), rgb(21));
    std::remove(path.c_str());
}

}  // namespace

// The same on a headless window: the file is read into a graph drawn into the window's
// buffer, saved as a PNG, and a paint of the whole window repaints it from the display lists.
#include "plot/platform/win_headless.h"
#include "plot/platform/win_messages.h"
#include "plot/shell/startup.h"

namespace {

LRESULT graph_window_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        EndPaint(h, &ps);
        dev_redraw_window();
        return 0;
    }
    return DefWindowProc(h, m, wp, lp);
}

class WindowGraph : public ::testing::Test {
protected:
    HWND w = nullptr;
    void SetUp() override {
        test_reset_all();
        WNDCLASS wc{};
        wc.lpfnWndProc = graph_window_proc;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_BTNFACE + 1));  // the grey of colour 21
        wc.lpszClassName = "graphwin";
        RegisterClass(&wc);
        w = CreateWindowEx(0, "graphwin", "graph", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, W, H, nullptr, nullptr,
                           nullptr, nullptr);
        ASSERT_NE(w, nullptr);
        app_main_window = w;
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
        const int32_t box[4] = {0, 0, W, H};
        dev_set_device_box(box);
        fwe_create_px(box, FWE_KIND_BACKGROUND);
        place_next_graph();  // the graph these tests were drawn for: frame 10,10 - 650,490
        graph_add();
        graph_current->tic_length = graph_current->tic_length_set = 0;  // drawn without tic marks
    }
    void TearDown() override {
        test_reset_all();
    }

public:
    std::vector<uint32_t> pixels() {
        int width = 0, height = 0, stride = 0;
        const uint32_t* p = win_window_pixels(w, &width, &height, &stride);
        std::vector<uint32_t> out;
        for (int y = 0; p && y < height; ++y) out.insert(out.end(), p + size_t(y) * size_t(stride), p + size_t(y) * size_t(stride) + width);
        return out;
    }
};

// Reads a data file into the current graph (the read ends with the redraw) and saves the
// window as QMW_TEST_OUT/<name>.png; returns the pixels.
std::vector<uint32_t> draw_data_file(WindowGraph& t, const std::string& text, const std::string& name) {
    const std::string dir = test_out_dir();
    const std::string path = dir + "/" + name + ".dat";
    {
        std::ofstream f(path);
        f << text;
    }
    cstyle_new_curve_record();
    cstyle_pending_curve->value_size = -1;
    EXPECT_EQ(rd_read_file(path.c_str()), 1);
    std::remove(path.c_str());
    std::vector<uint32_t> px = t.pixels();
    EXPECT_EQ(px.size(), size_t(W) * H);
    EXPECT_TRUE(write_png(dir + "/" + name + ".png", px.data(), W, H));
    return px;
}

TEST_F(WindowGraph, ADataFileIsDrawnInTheWindowAndRepaintedFromItsDisplayLists) {
    std::string text;
    // Kept clear of the axis lines: where a mark lies on an axis, the redraw puts the mark on top
    // and a repaint of the tree the axis.
    for (int i = 2; i <= 38; ++i)
        text += std::to_string(i * 0.25) + " " + std::to_string(0.5 + 0.4 * std::sin(i * 0.25)) + "\n";
    const std::vector<uint32_t> drawn = draw_data_file(*this, text, "curves_window_sine");
    ASSERT_EQ(drawn.size(), size_t(W) * H);
    const int32_t* plot = obj_lookup(graph_current->plot_vp)->box;
    auto at = [&](const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * W + size_t(x)]; };
    const uint32_t black = 0x000000, grey = 0xC0C0C0;
    EXPECT_EQ(at(drawn, plot[0], (plot[1] + plot[3]) / 2), black);  // the y axis
    EXPECT_EQ(at(drawn, (plot[0] + plot[2]) / 2, plot[3]), black);  // the x axis
    EXPECT_EQ(at(drawn, 5, 5), grey);
    int curve_pixels = 0;
    for (uint32_t v : drawn) curve_pixels += v != black && v != grey;
    EXPECT_GT(curve_pixels, 200);
    // A paint of the whole window, after erasing it, gives the same picture from the lists.
    InvalidateRect(w, nullptr, TRUE);
    UpdateWindow(w);
    const std::vector<uint32_t> repainted = pixels();
    int differ = 0;
    for (size_t i = 0; i < drawn.size() && i < repainted.size(); ++i)
        if (drawn[i] != repainted[i] && differ++ < 8)
            ADD_FAILURE() << "pixel " << i % W << "," << i / W << " drawn " << std::hex << drawn[i] << " repainted "
                          << repainted[i];
    EXPECT_EQ(differ, 0);
    write_png(test_out_dir() + "/curves_window_sine_repainted.png", repainted.data(), W, H);
}

}  // namespace

namespace {

TEST_F(WindowGraph, AnAbortedFastWalkKeepsNoCache) {
    std::string text;
    for (int i = 0; i < 1200; ++i) text += std::to_string(i) + " " + std::to_string(i % 13) + "\n";
    draw_data_file(*this, text, "curves_window_abort");
    CurveRecord* c = graph_current->curves;
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->fast_ok, 1);
    c->marks = 0;
    c->dashed = 0;
    PostMessage(w, WM_KEYDOWN, VK_ESCAPE, 0);  // Esc waits when the walk polls its first block
    poll_reset();  // the read polled a moment ago: the walk's first poll looks at the queue again
    redraw_graph(3);
    EXPECT_EQ(c->plot_cache, nullptr);
    redraw_graph(3);
    EXPECT_EQ(plot_fast_walked, 1200);
    EXPECT_NE(c->plot_cache, nullptr);
    redraw_graph(3);
    EXPECT_EQ(plot_fast_cache_used, 1);
}

}  // namespace

namespace {

TEST_F(Redraw, ShortOfMemoryTheCurvesAreDrawnAndTheReserveIsTakenBack) {
    CurveRecord* c = curve({{1, 1}, {2, 3}, {3, 2}});
    mem_shortage = 2;
    mem_local_short = 1;
    redraw_graph(3);
    EXPECT_EQ(mem_shortage, 0);  // the reserve was re-armed on the way
    EXPECT_EQ(segments(ops_of(c->id)).size(), 2u);  // drawn once more afresh, not twice over
}

}  // namespace

namespace {

TEST_F(Redraw, ErasingAllCurvesKeepsThePlotOutlineAndRedrawingThemGivesThePictureBack) {
    CurveRecord* a = curve({{0, 0}, {2, 4}, {4, 1}});  // touches the plot's edges
    CurveRecord* b = curve({{0, 4}, {4, 0}});
    a->marks = 1;
    a->style = 1;
    fix_ranges(0, 4, 0, 4);
    redraw_curves_enabled = 0;
    redraw_graph(3);
    redraw_curves_enabled = 1;
    const std::vector<uint32_t> bare = px;
    redraw_graph(3);
    const std::vector<uint32_t> full = px;
    redraw_replay_curves(21);
    const int32_t* plot = obj_lookup(g()->plot_vp)->box;
    EXPECT_EQ(at(plot[0], plot[1] + 3), rgb(15));  // the outline is drawn again
    EXPECT_EQ(at(plot[0] + 3, plot[3] - 1), rgb(15));
    int left_over = 0;
    for (int y = plot[1] + 2; y < plot[3] - 2; ++y)
        for (int x = plot[0] + 2; x < plot[2] - 2; ++x) left_over += at(x, y) != bare[size_t(y) * W + size_t(x)];
    EXPECT_EQ(left_over, 0);
    redraw_curves_all();
    int differ = 0;
    for (int y = plot[1] + 2; y < plot[3] - 2; ++y)
        for (int x = plot[0] + 2; x < plot[2] - 2; ++x) differ += at(x, y) != full[size_t(y) * W + size_t(x)];
    EXPECT_EQ(differ, 0);
    (void)b;
}

}  // namespace
