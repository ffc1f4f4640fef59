// Shared fixture of the curve and redraw tests: every component back to its start state, an
// 800 x 600 raster device over a pixel buffer, a page with one graph, and helpers that read the
// recorded drawing of a viewport as plain values.
#pragma once
#include "plot/graph/layout.h"
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "plot/data/coldef.h"
#include "plot/data/command_line.h"
#include "plot/data/reader.h"
#include "plot/graph/graph.h"
#include "plot/kernel/abort_poll.h"
#include "plot/kernel/device.h"
#include "plot/kernel/display_list.h"
#include "plot/kernel/draw.h"
#include "plot/kernel/draw_clip.h"
#include "plot/kernel/memory.h"
#include "plot/kernel/trace.h"
#include "plot/kernel/viewport.h"
#include "plot/platform/win_gdi.h"
#include "plot/render/curve_2d.h"
#include "plot/render/curve_style.h"
#include "plot/render/extents.h"
#include "plot/render/marks.h"
#include "plot/render/point_cursor.h"
#include "plot/render/redraw.h"
#include "plot/render/rich_text.h"
#include "plot/render/transform.h"
#include "plot/shell/font_cache.h"
#include "plot/shell/settings.h"
#include "tests/support/reset_all.h"

namespace curves_test {

constexpr int W = 800, H = 600;

// One recorded operation (polyline blocks carry their points).
struct Op {
    int op, x1, y1, x2, y2, colour, pen;
    std::vector<int32_t> points;
};

inline std::vector<Op> ops_of_chain(const DisplayBlock* b) {
    std::vector<Op> out;
    for (; b; b = b->next)
        for (int i = 0; i < b->count; ++i) {
            Op o{int(b->op[i]), b->v[i][0], b->v[i][1], b->v[i][2], b->v[i][3], b->colour[i], b->pen[i], {}};
            if (b->op[i] == DrawOpcode::Polyline) {
                o.pen = b->pen[0];
                const int n = b->pen[1];
                o.points.assign(dl_points(b), dl_points(b) + 2 * (n + 1));
                out.push_back(o);
                break;
            }
            out.push_back(o);
        }
    return out;
}

// Every op of a viewport: the general list, then the bucket cells.
inline std::vector<Op> ops_of(int32_t handle) {
    const ViewportRecord* vp = obj_lookup(handle);
    std::vector<Op> out = ops_of_chain(vp->first);
    if (vp->buckets)
        for (const DisplayBlock* c : vp->buckets->first) {
            std::vector<Op> more = ops_of_chain(c);
            out.insert(out.end(), more.begin(), more.end());
        }
    return out;
}

inline std::vector<Op> only(const std::vector<Op>& ops, DrawOpcode code) {
    std::vector<Op> out;
    for (const Op& o : ops)
        if (o.op == int(code)) out.push_back(o);
    return out;
}

// The line segments of a list (lines, joined lines and polylines) as x1, y1, x2, y2.
struct Seg {
    int x1, y1, x2, y2;
    bool operator==(const Seg&) const = default;
};
inline std::vector<Seg> segments(const std::vector<Op>& ops) {
    std::vector<Seg> out;
    int px = 0, py = 0;
    for (const Op& o : ops) {
        switch (DrawOpcode(o.op)) {
        case DrawOpcode::Line:
            out.push_back({o.x1, o.y1, o.x2, o.y2});
            px = o.x2;
            py = o.y2;
            break;
        case DrawOpcode::LineTo:
            out.push_back({px, py, o.x1, o.y1});
            px = o.x1;
            py = o.y1;
            break;
        case DrawOpcode::LineTo2:
            out.push_back({px, py, o.x1, o.y1});
            out.push_back({o.x1, o.y1, o.x2, o.y2});
            px = o.x2;
            py = o.y2;
            break;
        case DrawOpcode::Polyline:
            for (size_t i = 0; i + 3 < o.points.size(); i += 2)
                out.push_back({o.points[i], o.points[i + 1], o.points[i + 2], o.points[i + 3]});
            break;
        default: break;
        }
    }
    return out;
}

// The characters recorded as character operations, in order.
inline std::string chars_of(const std::vector<Op>& ops) {
    std::string s;
    for (const Op& o : ops)
        if (o.op == int(DrawOpcode::Char)) s += char(o.x2);
    return s;
}

// Places the next graph's frame at 10,10 - 650,490 of the 800 x 600 page (a pending "pos").
inline void place_next_graph() {
    layout_pending_position = 1;
    layout_pending_rect[0] = 10.0f / 800.0f;
    layout_pending_rect[1] = 110.0f / 600.0f;
    layout_pending_rect[2] = 650.0f / 800.0f;
    layout_pending_rect[3] = 590.0f / 600.0f;
}

// A raster device over a buffer, the window background and one graph with frame and plot area.
class CurvesTest : public ::testing::Test {
protected:
    std::vector<uint32_t> px = std::vector<uint32_t>(size_t(W) * H, 0);
    HDC dc = nullptr;
    int32_t bg = -1;

    void SetUp() override {
        test_reset_all();
        dc = gdi_raster_dc_over(px.data(), W, H, W);
        ASSERT_NE(dc, nullptr);
        const int32_t box[4] = {0, 0, W, H};
        dev_set_device_box(box);
        dev_begin_dc(dc, nullptr, nullptr, nullptr, 0);
        bg = fwe_create_px(box, FWE_KIND_BACKGROUND);
        clear();
        place_next_graph();  // the graph these tests were drawn for: frame 10,10 - 650,490
        graph_add();
        graph_current->tic_length = graph_current->tic_length_set = 0;  // drawn without tic marks
        cstyle_mark_half[0] = cstyle_mark_half[1] = 4;
    }
    void TearDown() override {
        test_reset_all();
        DeleteDC(dc);
    }
    GraphRecord* g() { return graph_current; }
    // Paints the whole buffer in a logical colour without recording.
    void clear(int colour = 21) {
        const bool rec = dl_recording;
        dl_recording = false;
        dev_fill_rect(0, 0, W - 1, H - 1, colour);
        dl_recording = rec;
    }
    uint32_t at(int x, int y) const { return px[size_t(y) * W + size_t(x)]; }
    static uint32_t rgb(int colour) {
        const COLORREF c = dev_palette[colour];
        return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
    }
    // A curve from rows with a column definition, linked into the current graph.
    CurveRecord* make_curve(const std::vector<std::vector<float>>& rows, const char* def, int block_size = 100);
    // Fixes the axis ranges: x lo..hi, y lo..hi, not autoranged.
    void fix_ranges(double x0, double x1, double y0, double y1) {
        const double r[4] = {x0, y0, x1, y1};
        for (int s = 0; s < 4; ++s) {
            g()->range[s] = r[s];
            g()->range_f[s] = float(r[s]);
            g()->auto_end[s] = 0;
        }
        fwe_set_world_of(g()->plot_vp, x0, y0, x1, y1);
    }
    // Draws one curve into its object as the redraw does (object selected, world set).
    void draw(CurveRecord* c) {
        dl_clear(c->id);
        fwe_select(c->id);
        plot_prepare_ranges(c);
        plot_curve(c, 0);
    }
    // Device position of a data point of the current graph's plot area.
    void device_of(double x, double y, int32_t* dx, int32_t* dy) {
        fwe_select(g()->plot_vp);
        map_invalidate_cache();
        map_to_device(x, y, dx, dy);
    }
};

// Writes the buffer as a PNG file (stored, uncompressed deflate blocks); false on failure.
bool write_png(const std::string& path, const uint32_t* pixels, int width, int height);
// The test output folder (created when missing).
std::string test_out_dir();

}  // namespace curves_test
