// Reads and the redraw after them while memory runs out: every failed allocation ends the
// operation with the out-of-memory message and keeps what was there before, and the message
// itself allocates nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plot/kernel/display_list.h"
#include "plot/kernel/draw.h"
#include "plot/kernel/draw_clip.h"
#include "plot/kernel/trace.h"
#include "plot/platform/win_gdi.h"
#include "plot/render/curve_2d.h"
#include "plot/render/marks.h"
#include "plot/render/redraw.h"
#include "plot/render/rich_text.h"
#include "plot/render/transform.h"
#include "plot/shell/font_cache.h"
#include "tests/support/model_env.h"

namespace {

using Rows = std::vector<std::vector<float>>;

constexpr int W = 400, H = 300;

bool trace_has(const char* text) {
    for (int age = 0; age < TRACE_LINES; ++age)
        if (std::string(trace_line(age)) == text) return true;
    return false;
}

// The shortage is over for the next round.
void end_shortage() {
    mem_test_fail_at(0);
    mem_shortage = 0;
    mem_fallback_local = 0;
    mem_local_short = 0;
    mem_ok = 1;
}

class ReadMemory : public ::testing::Test {
protected:
    std::vector<uint32_t> px = std::vector<uint32_t>(size_t(W) * H, 0);
    HDC dc = nullptr;

    void SetUp() override { page(); }
    void TearDown() override {
        end_shortage();
        model_reset();
        DeleteDC(dc);
    }
    // A raster page with one graph, as the program draws after a read.
    void page() {
        model_reset();
        if (!dc) dc = gdi_raster_dc_over(px.data(), W, H, W);
        const int32_t box[4] = {0, 0, W, H};
        dev_set_device_box(box);
        dev_begin_dc(dc, nullptr, nullptr, nullptr, 0);
        fwe_create_px(box, FWE_KIND_BACKGROUND);
        graph_reset();
        graph_add();
    }
    static int read(const std::string& text) {
        return rd_read_text(text.data(), text.size(), "test.dat");
    }
};

TEST_F(ReadMemory, EveryFailedAllocationEndsTheReadAndKeepsWhatWasThere) {
    std::string text = "//col_name a b\n";
    for (int r = 0; r < 300; ++r) text += std::to_string(r) + " " + std::to_string(r % 7) + " 1\n";
    text += "//nc\n";
    for (int r = 0; r < 40; ++r) text += std::to_string(r) + " 5 6 7\n";
    for (long n = 1;; ++n) {
        page();
        ASSERT_EQ(read("1 2\n3 4\n"), 1);  // what was there before
        ASSERT_EQ(curves().size(), 1u);
        const int32_t before = curves()[0]->id;
        trace_clear();
        mem_test_fail_at(n, true);  // from the n-th request on, memory is gone
        read(text);
        const long requests = mem_test_request_count();
        const bool failed = requests >= n;
        end_shortage();
        if (failed) {
            EXPECT_TRUE(trace_has("Out of far memory.") || trace_has("Out of local memory.")) << n;
        }
        // The curve read before is still there, whole; whatever the read made holds whole rows.
        bool found = false;
        for (CurveRecord* c : curves()) {
            const Rows rows = rows_of(c);
            if (c->id == before) {
                found = true;
                EXPECT_EQ(rows, (Rows{{1, 2}, {3, 4}})) << n;
                continue;
            }
            for (size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(rows[i][0], float(i)) << n;
        }
        EXPECT_TRUE(found) << n;
        if (!failed) break;
    }
}

}  // namespace

namespace {

TEST_F(ReadMemory, EveryFailedAllocationInARedrawKeepsTheCurves) {
    std::string text;
    for (int r = 0; r < 400; ++r) text += std::to_string(r) + " " + std::to_string(r % 9) + "\n";
    for (long n = 1;; ++n) {
        page();
        ASSERT_EQ(read(text), 1);
        ASSERT_EQ(curves().size(), 1u);
        trace_clear();
        for (CurveRecord* c : curves()) {
            plot_reset_cache(c);
            // Plain lines: the redraw keeps a cached copy of the curve in a viewport of its own.
            c->connect = 1;
            c->marks = c->bars = c->x_error_bars = c->y_error_bars = c->dashed = 0;
        }
        mem_test_fail_at(n, true);
        redraw_graph(3);
        const bool failed = mem_test_request_count() >= n;
        end_shortage();
        if (failed) {
            EXPECT_TRUE(trace_has("Out of far memory.") || trace_has("Out of local memory.")) << n;
        }
        ASSERT_EQ(curves().size(), 1u) << n;
        EXPECT_EQ(rows_of(curves()[0]).size(), 400u) << n;
        if (!failed) break;
    }
}

}  // namespace
