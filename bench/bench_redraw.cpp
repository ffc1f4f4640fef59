// Redraw speed: a text data file of one million points read into a graph on an 800 x 600
// raster, then the graph redrawn afresh (autorange, axes, curve) and from its cached drawing.
// Usage: bench_redraw [points] [style]; style "plain" (connected solid lines, the fast path) or
// "default" (the Style menu's defaults: dashed lines with marks). bench_redraw FILE [style]
// reads that file instead and draws it once, as the program does with a file named on its
// command line (bench/compare-peers.sh times it as a whole process).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "plot/data/reader.h"
#include "plot/graph/graph.h"
#include "plot/kernel/device.h"
#include "plot/kernel/viewport.h"
#include "plot/platform/win_gdi.h"
#include "plot/render/curve_2d.h"
#include "plot/render/curve_style.h"
#include "plot/render/redraw.h"
#include "plot/graph/layout.h"

namespace {
double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}
}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);  // abort polling asks the window layer for input
    const bool own_file = argc > 1 && access(argv[1], R_OK) == 0;
    long points = argc > 1 && !own_file ? std::atol(argv[1]) : 1000000;
    const bool plain = !(argc > 2 && std::strcmp(argv[2], "default") == 0);
    char dir[] = "/tmp/bench_redraw_XXXXXX";
    std::string path;
    if (own_file) {
        path = argv[1];
    } else {
        if (!mkdtemp(dir)) return 1;
        path = std::string(dir) + "/million.dat";
        FILE* f = std::fopen(path.c_str(), "w");
        if (!f) return 1;
        for (long i = 0; i < points; ++i) {
            const double x = double(i) * 1e-3;
            std::fprintf(f, "%.6g %.6g\n", x, (x - 500.0) * (x - 300.0) * 1e-4 + double(i % 97) * 0.01);
        }
        std::fclose(f);
    }

    const int W = 800, H = 600;
    std::vector<uint32_t> pixels(size_t(W) * H, 0);
    HDC dc = gdi_raster_dc_over(pixels.data(), W, H, W);
    const int32_t box[4] = {0, 0, W, H};
    dev_set_device_box(box);
    dev_begin_dc(dc, nullptr, nullptr, nullptr, 0);
    fwe_create_px(box, FWE_KIND_BACKGROUND);
    graph_add();
    if (plain) {
        cstyle_default_marks = 0;
        cstyle_default_dash = 0;
    }

    // The read ends with the redraw after the read; the redraw is timed again on its own.
    auto t = std::chrono::steady_clock::now();
    cstyle_new_curve_record();
    cstyle_pending_curve->value_size = -1;
    if (!rd_read_file(path.c_str()) || !graph_current->curves) {
        std::printf("read failed\n");
        return 1;
    }
    const double read_and_redraw = seconds_since(t);
    CurveRecord* c = graph_current->curves;
    if (own_file) {
        long rows = 0;
        for (const DataBlock* b = c->blocks; b; b = b->next) rows += b->rows;
        std::printf("%s: %ld rows read and drawn in %.3f s\n", path.c_str(), rows, read_and_redraw);
        dev_end();
        DeleteDC(dc);
        return 0;
    }

    double cold = 1e30, cached = 1e30;
    for (int round = 0; round < 5; ++round) {
        plot_reset_cache(c);
        t = std::chrono::steady_clock::now();
        redraw_graph(3);
        cold = std::min(cold, seconds_since(t));
        t = std::chrono::steady_clock::now();
        redraw_graph(3);
        cached = std::min(cached, seconds_since(t));
    }
    const double read = read_and_redraw - cold;
    std::printf("points %ld, style %s, fast path %s\n", points, plain ? "plain" : "default",
                c->fast_ok && !c->marks ? "yes" : "no");
    std::printf("read (file to graph)      %8.3f s\n", read);
    std::printf("redraw from the data      %8.3f s  (%.1f%% of the read)\n", cold, 100.0 * cold / read);
    std::printf("redraw from the cache     %8.3f s\n", cached);
    std::remove(path.c_str());
    rmdir(dir);
    dev_end();
    DeleteDC(dc);
    return 0;
}
