// Display-list benchmark: a viewport holding one million line segments, recorded as a curve
// records them (polyline batches of 500), repainted from its display list onto an 800 x 600
// raster; compared with drawing the same segments straight onto the raster DC.
#include <chrono>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "plot/kernel/device.h"
#include "plot/kernel/display_list.h"
#include "plot/kernel/draw.h"
#include "plot/kernel/memory.h"
#include "plot/kernel/viewport.h"

namespace {
constexpr int W = 800, H = 600;
constexpr int SEGMENTS = 1000000;

POINT curve_point(int i) {
    double t = i * 0.0137;
    return POINT{LONG(i * (W - 1) / SEGMENTS),
                 LONG(H / 2 + (H / 2 - 10) * std::sin(t) * std::cos(t * 0.01))};
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
}  // namespace

int main() {
    std::vector<uint32_t> pixels(size_t(W) * H, 0);
    HDC dc = gdi_raster_dc_over(pixels.data(), W, H, W);
    const int32_t box[4] = {0, 0, W, H};
    dev_set_device_box(box);
    dev_begin_dc(dc, nullptr, nullptr, nullptr, 0);
    int32_t background = fwe_create_px(box, FWE_KIND_BACKGROUND);
    (void)background;
    int32_t vp = fwe_create_px(box, FWE_KIND_ORDINARY);
    fwe_reset_buckets(vp, 1);
    dl_clear(vp);
    const int colour = 1;

    // The curve's points, computed once so that only drawing is timed.
    std::vector<POINT> pts(SEGMENTS + 1);
    for (int i = 0; i <= SEGMENTS; ++i) pts[size_t(i)] = curve_point(i);

    // Straight onto the raster DC: Polylines of 501 points, as the batch draws them.
    double direct = 1e30;
    for (int run = 0; run < 9; ++run) {
        auto t0 = std::chrono::steady_clock::now();
        HPEN pen = CreatePen(PS_SOLID, 1, dev_palette[colour]);
        HGDIOBJ old = SelectObject(dc, pen);
        for (int s = 0; s < SEGMENTS; s += DEV_BATCH_SEGMENTS) {
            int n = std::min(DEV_BATCH_SEGMENTS, SEGMENTS - s);
            Polyline(dc, &pts[size_t(s)], n + 1);
        }
        SelectObject(dc, old);
        DeleteObject(pen);
        direct = std::min(direct, seconds_since(t0));
    }

    // Recording (and drawing) as the curve drawer does: op 14, batches recorded as op 21.
    auto t0 = std::chrono::steady_clock::now();
    dl_record(1, 0, 0, 0, 0, int(DrawOpcode::PolylineStart));
    dev_polyline_begin();
    dev_batch_colour = colour;
    dev_batch_mask = 0;
    for (int i = 0; i <= SEGMENTS; ++i) {
        POINT p = pts[size_t(i)];
        if (!dev_polyline_point(p.x, p.y)) {
            dl_record(0, 0, 0, 0, colour, int(DrawOpcode::Polyline));
            dev_polyline_flush();
            dev_polyline_point(p.x, p.y);
        }
    }
    dl_record(0, 0, 0, 0, colour, int(DrawOpcode::Polyline));
    dev_polyline_end();
    double record = seconds_since(t0);

    // Repaint from the display list.
    double repaint = 1e30;
    for (int run = 0; run < 9; ++run) {
        auto t1 = std::chrono::steady_clock::now();
        fwe_redraw(vp);
        repaint = std::min(repaint, seconds_since(t1));
    }

    size_t list_bytes = dl_bytes(obj_lookup(vp));
    size_t arena_bytes = 0;
    for (MemArena* a = mem_special_list; a; a = a->next) arena_bytes += size_t(a->size);
    double points = SEGMENTS + 1.0;
    std::printf("segments                 %d\n", SEGMENTS);
    std::printf("direct Polyline drawing  %.3f s\n", direct);
    std::printf("record and draw          %.3f s\n", record);
    std::printf("repaint from the list    %.3f s  (%.2f x direct; goal 1.2)\n", repaint,
                repaint / direct);
    std::printf("display list             %zu bytes, %.2f bytes per point (goal 12)\n", list_bytes,
                list_bytes / points);
    std::printf("pool arenas (pool 1)     %zu bytes, %.2f bytes per point\n", arena_bytes,
                arena_bytes / points);
    dev_end_dc(nullptr, nullptr);
    fwe_reset();
    DeleteDC(dc);
    return 0;
}
