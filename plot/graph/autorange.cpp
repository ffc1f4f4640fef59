// Autorange: extent widening, range ordering and the choice of curves that count.
#include "plot/graph/autorange.h"

#include <cmath>
#include <utility>

void axis_widen_extent(double& lo, double& hi) {
    if (lo > hi) std::swap(lo, hi);
    if (lo == hi) {
        const double v = lo == 0.0 ? 0.1 : 0.1 * std::fabs(lo);
        lo -= v;
        hi += v;
    }
}

void axis_order_range(double& lo, double& hi) {
    if (hi < lo) std::swap(lo, hi);
    if (hi == lo) hi += 1.0;
}

int axis_counting_curves(int role, const int* codes, int n, unsigned char* counts) {
    int on_role = 0, on_main = 0, on_alternate = 0;
    for (int i = 0; i < n; ++i) {
        on_role += codes[i] == role;
        on_main += codes[i] == 0;
        on_alternate += codes[i] == 1;
    }
    int chosen = role;
    bool every = false;
    if (on_role == 0) {
        chosen = role == 0 ? 1 : 0;
        every = (chosen == 1 ? on_alternate : on_main) == 0;
    }
    int total = 0;
    for (int i = 0; i < n; ++i) {
        counts[i] = every || codes[i] == chosen;
        total += counts[i];
    }
    return total;
}
