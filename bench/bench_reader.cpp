// Benchmark of the data-file reader: a text file of one million rows of two numbers is read
// into a curve; prints the read speed and the curve's memory against the raw float data.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "plot/data/reader.h"
#include "plot/graph/graph.h"
#include "plot/kernel/memory.h"
#include "plot/render/curve_style.h"
#include "plot/shell/settings.h"

namespace {

std::string make_file(const char* path, int rows) {
    FILE* f = std::fopen(path, "wb");
    if (!f) {
        std::perror(path);
        std::exit(1);
    }
    for (int i = 0; i < rows; ++i) std::fprintf(f, "%d %.7f\n", i, 0.5 + 0.5 * std::sin(i * 0.001));
    std::fclose(f);
    return path;
}

double cpu_seconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double read_once(const char* path, bool quick, double* cpu) {
    graph_reset();
    graph_add();
    app_settings.quick_ascii = quick;
    cstyle_new_curve_record();
    const double c0 = cpu_seconds();
    const auto t0 = std::chrono::steady_clock::now();
    const int r = rd_read_file(path);
    const auto t1 = std::chrono::steady_clock::now();
    *cpu = cpu_seconds() - c0;
    if (r != 1 || !graph_current->curves) {
        std::fprintf(stderr, "read failed\n");
        std::exit(1);
    }
    return std::chrono::duration<double>(t1 - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);  // the font cache needs a platform, not a display
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const char* path = "/tmp/bench_reader.dat";
    make_file(path, rows);
    FILE* f = std::fopen(path, "rb");
    std::fseek(f, 0, SEEK_END);
    const double bytes = double(std::ftell(f));
    std::fclose(f);
    for (bool quick : {false, true}) {
        double best = 1e9, best_cpu = 1e9;
        for (int run = 0; run < 7; ++run) {
            double cpu;
            best = std::min(best, read_once(path, quick, &cpu));
            best_cpu = std::min(best_cpu, cpu);
        }
        const CurveRecord* c = graph_current->curves;
        long blocks = 0, stored = 0;
        for (const DataBlock* b = c->blocks; b; b = b->next) {
            ++blocks;
            stored += b->rows;
        }
        // Curve data live in the arenas of pool 3; the block records in the general pool.
        const double data_bytes = double(mem_special_count) * MEM_ARENA_SIZE;
        const double record_bytes = double(blocks) * double(sizeof(DataBlock) + MEM_HEADER);
        const double raw = double(stored) * c->values_per_row * sizeof(float);
        std::printf("%s read: %.1f MB in %.3f s = %.0f MB/s (CPU time %.3f s = %.0f MB/s); %ld rows in %ld "
                    "blocks; memory %.2f x raw float32\n",
                    quick ? "quick" : "normal", bytes / 1e6, best, bytes / 1e6 / best, best_cpu,
                    bytes / 1e6 / best_cpu, stored, blocks, (data_bytes + record_bytes) / raw);
    }
    graph_reset();
    std::remove(path);
    return 0;
}
