// Benchmark of the data-file reader: a text file of one million rows of two numbers is read
// into a curve; prints the read speed, the redraw that ends every read, and the curve's memory
// against the raw float data. "bench_reader [rows [runs]]" writes the file (x = i*0.001 and
// sin(x) plus 0.1 of uniform noise, "%g %g"); "bench_reader FILE [runs]" reads the given file;
// "bench_reader sets [n]" reads a file of n small data sets instead.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "plot/data/reader.h"
#include "plot/graph/graph.h"
#include "plot/kernel/memory.h"
#include "plot/render/curve_2d.h"
#include "plot/render/curve_style.h"
#include "plot/shell/settings.h"
#include "plot/graph/layout.h"
#include "plot/render/redraw.h"

namespace {

std::string make_file(const char* path, int rows) {
    FILE* f = std::fopen(path, "wb");
    if (!f) {
        std::perror(path);
        std::exit(1);
    }
    std::srand(1);
    for (int i = 0; i < rows; ++i) {
        const double x = i * 0.001;
        std::fprintf(f, "%g %g\n", x, std::sin(x) + 0.1 * (std::rand() / (RAND_MAX + 1.0)));
    }
    std::fclose(f);
    return path;
}

double cpu_seconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Timing {
    double wall, cpu;
};

template <class F>
Timing timed(F f) {
    const double c0 = cpu_seconds();
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const auto t1 = std::chrono::steady_clock::now();
    return Timing{std::chrono::duration<double>(t1 - t0).count(), cpu_seconds() - c0};
}

// One read as the user does it: rd_read_file, which ends with the redraw after the read.
Timing read_once(const char* path, bool quick) {
    graph_reset();
    graph_add();
    app_settings.quick_ascii = quick;
    cstyle_new_curve_record();
    int r = 0;
    const Timing t = timed([&] { r = rd_read_file(path); });
    if (r != 1 || !graph_current->curves) {
        std::fprintf(stderr, "read failed\n");
        std::exit(1);
    }
    return t;
}

// The redraw alone, on the curve just read: the same call the read ends with. The curve's
// cached drawing is given up first, so that the redraw draws the curve as after a fresh read.
Timing redraw_once() {
    for (CurveRecord* c = graph_current->curves; c; c = c->next) plot_reset_cache(c);
    return timed([] { redraw_after_read(); });
}

// Bytes a pool block of n bytes takes in its arena: the size in whole grains and the header.
double pool_block_bytes(size_t n) {
    return double((n + MEM_GRAIN - 1) / MEM_GRAIN * MEM_GRAIN + MEM_HEADER);
}

// Special-pool arenas of one pool (1 display blocks, 3 curve data).
long arenas_of_pool(int pool) {
    long n = 0;
    for (const MemArena* a = mem_special_list; a; a = a->next)
        if (a->pool == pool - 1) ++n;
    return n;
}

// Many small data sets: a file of `sets` sets of three rows, each ended by "//nc", read once;
// the time per set shows whether the read stays linear in the number of sets.
void many_sets(int sets) {
    const char* path = "/tmp/bench_reader_sets.dat";
    for (int n : {sets / 4, sets}) {
        FILE* f = std::fopen(path, "wb");
        if (!f) {
            std::perror(path);
            std::exit(1);
        }
        for (int i = 0; i < n; ++i) std::fprintf(f, "%d 1\n%d 2\n%d 3\n//nc\n", i, i, i);
        const double kb = double(std::ftell(f)) / 1e3;
        std::fclose(f);
        graph_reset();
        graph_add();
        cstyle_new_curve_record();
        const Timing t = timed([&] { rd_read_file(path); });
        long curves = 0;
        for (const CurveRecord* c = graph_current->curves; c; c = c->next) ++curves;
        std::printf("%d data sets (%.0f KB): %ld curves in %.3f s (CPU %.3f s) = %.1f us per set\n", n, kb,
                    curves, t.wall, t.cpu, 1e6 * t.wall / n);
    }
    graph_reset();
    std::remove(path);
}

bool is_count(const char* s) { return *s && std::strspn(s, "0123456789") == std::strlen(s); }

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);  // the font cache needs a platform, not a display
    if (argc > 1 && std::string(argv[1]) == "sets") {
        many_sets(argc > 2 ? std::max(4, std::atoi(argv[2])) : 20000);
        return 0;
    }
    const bool given = argc > 1 && !is_count(argv[1]);
    const int rows = argc > 1 && !given ? std::atoi(argv[1]) : 1000000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    const std::string own = "/tmp/bench_reader." + std::to_string(getpid()) + ".dat";
    const char* path = given ? argv[1] : own.c_str();
    if (!given) make_file(path, rows);
    FILE* f = std::fopen(path, "rb");
    std::fseek(f, 0, SEEK_END);
    const double mb = double(std::ftell(f)) / 1e6;
    std::fclose(f);
    for (bool quick : {false, true}) {
        // Best of the runs for each phase; the read into the curve is the whole call less the
        // redraw it ends with.
        Timing whole{1e9, 1e9}, redraw{1e9, 1e9};
        for (int run = 0; run < runs; ++run) {
            const Timing w = read_once(path, quick);
            const Timing r = redraw_once();
            whole = Timing{std::min(whole.wall, w.wall), std::min(whole.cpu, w.cpu)};
            redraw = Timing{std::min(redraw.wall, r.wall), std::min(redraw.cpu, r.cpu)};
        }
        const Timing read{whole.wall - redraw.wall, whole.cpu - redraw.cpu};
        const CurveRecord* c = graph_current->curves;
        long blocks = 0, stored = 0;
        for (const DataBlock* b = c->blocks; b; b = b->next) {
            ++blocks;
            stored += b->rows;
        }
        // The curve's data: the pool-3 arenas that hold the rows, and the curve and block
        // records (general pool). The display lists of the drawn curve are shown apart.
        const double data_bytes = double(arenas_of_pool(3)) * MEM_ARENA_SIZE;
        const double record_bytes =
            double(blocks) * pool_block_bytes(sizeof(DataBlock)) + pool_block_bytes(sizeof(CurveRecord));
        const double display_bytes = double(arenas_of_pool(1)) * MEM_ARENA_SIZE;
        const double raw = double(stored) * c->values_per_row * sizeof(float);
        const char* name = quick ? "quick" : "normal";
        std::printf("%s read into the curve: %.1f MB in %.3f s = %.0f MB/s (CPU time %.3f s = %.0f MB/s); "
                    "%ld rows in %ld blocks; curve memory %.2f x raw float32\n",
                    name, mb, read.wall, mb / read.wall, read.cpu, mb / read.cpu, stored, blocks,
                    (data_bytes + record_bytes) / raw);
        std::printf("%s   redraw after the read %.3f s (CPU %.3f s), display lists %.2f MB; "
                    "whole rd_read_file %.3f s = %.0f MB/s\n",
                    name, redraw.wall, redraw.cpu, display_bytes / 1e6, whole.wall, mb / whole.wall);
    }
    graph_reset();
    if (!given) std::remove(path);
    return 0;
}
