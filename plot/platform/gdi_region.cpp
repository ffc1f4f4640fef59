// Regions of the platform layer: y-bands of x-spans with the GDI pixel rules (right and
// bottom exclusive; polygons cover the pixels whose centres lie inside, ALTERNATE or WINDING),
// and the boolean combinations used for clipping.
#include <algorithm>
#include <climits>
#include <cmath>

#include "plot/platform/gdi_internal.h"

namespace gdi {

Region Region::rect(int l, int t, int r, int b) {
    Region g;
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    if (l < r && t < b) g.bands.push_back(Band{t, b, {l, r}});
    return g;
}

const Band* Region::band_at(int y) const {
    auto it = std::upper_bound(bands.begin(), bands.end(), y,
                               [](int v, const Band& b) { return v < b.y1; });
    if (it == bands.end() || y < it->y0) return nullptr;
    return &*it;
}

bool Region::contains(int x, int y) const {
    const Band* b = band_at(y);
    if (!b) return false;
    for (size_t i = 0; i + 1 < b->xs.size(); i += 2)
        if (x >= b->xs[i] && x < b->xs[i + 1]) return true;
    return false;
}

RECT Region::box() const {
    RECT r{0, 0, 0, 0};
    if (bands.empty()) return r;
    r.left = INT_MAX;
    r.right = INT_MIN;
    r.top = bands.front().y0;
    r.bottom = bands.back().y1;
    for (const Band& b : bands) {
        r.left = std::min<LONG>(r.left, b.xs.front());
        r.right = std::max<LONG>(r.right, b.xs.back());
    }
    return r;
}

namespace {
// Coordinates are held within +-2^30 so a moved region cannot overflow later arithmetic.
constexpr int kCoordLimit = 1 << 30;
int moved(int v, int d) { return int(std::clamp<int64_t>(int64_t(v) + d, -kCoordLimit, kCoordLimit)); }
}  // namespace

void Region::offset(int dx, int dy) {
    for (Band& b : bands) {
        b.y0 = moved(b.y0, dy);
        b.y1 = moved(b.y1, dy);
        std::vector<int> xs;
        for (size_t i = 0; i + 1 < b.xs.size(); i += 2) {
            int x0 = moved(b.xs[i], dx), x1 = moved(b.xs[i + 1], dx);
            if (x0 < x1) xs.insert(xs.end(), {x0, x1});  // spans pushed against the limit vanish
        }
        b.xs = std::move(xs);
    }
    coalesce();  // and so do bands
}

int Region::type() const {
    if (bands.empty()) return NULLREGION;
    return (bands.size() == 1 && bands[0].xs.size() == 2) ? SIMPLEREGION : COMPLEXREGION;
}

// Merges vertically adjacent bands with equal spans and drops empty bands.
void Region::coalesce() {
    std::vector<Band> out;
    for (Band& b : bands) {
        if (b.xs.empty() || b.y0 >= b.y1) continue;
        if (!out.empty() && out.back().y1 == b.y0 && out.back().xs == b.xs)
            out.back().y1 = b.y1;
        else
            out.push_back(std::move(b));
    }
    bands = std::move(out);
}

namespace {

std::vector<int> spans_at(const Region& g, int y) {
    const Band* b = g.band_at(y);
    return b ? b->xs : std::vector<int>{};
}

bool op_keep(int op, bool in_a, bool in_b) {
    switch (op) {
    case RGN_AND: return in_a && in_b;
    case RGN_OR: return in_a || in_b;
    case RGN_XOR: return in_a != in_b;
    case RGN_DIFF: return in_a && !in_b;
    default: return in_a;  // RGN_COPY
    }
}

// Boolean combination of two span lists of one row, in one walk over both boundary lists
// (linear, so regions of many spans combine quickly).
std::vector<int> combine_spans(const std::vector<int>& a, const std::vector<int>& b, int op) {
    std::vector<int> out;
    size_t i = 0, j = 0;
    bool in_a = false, in_b = false;
    while (i < a.size() || j < b.size()) {
        int x = std::min(i < a.size() ? a[i] : INT_MAX, j < b.size() ? b[j] : INT_MAX);
        for (; i < a.size() && a[i] == x; ++i) in_a = !in_a;
        for (; j < b.size() && b[j] == x; ++j) in_b = !in_b;
        bool inside_out = out.size() % 2 == 1;
        if (op_keep(op, in_a, in_b) != inside_out) out.push_back(x);
    }
    return out;
}

}  // namespace

Region Region::union_of(std::vector<Region> parts) {
    while (parts.size() > 1) {  // pairwise unions keep many parts fast
        std::vector<Region> next;
        for (size_t i = 0; i + 1 < parts.size(); i += 2) next.push_back(combine(parts[i], parts[i + 1], RGN_OR));
        if (parts.size() % 2) next.push_back(std::move(parts.back()));
        parts = std::move(next);
    }
    return parts.empty() ? Region{} : std::move(parts[0]);
}

Region Region::combine(const Region& a, const Region& b, int op) {
    if (op == RGN_COPY) return a;
    std::vector<int> ys;
    for (const Band& x : a.bands) ys.insert(ys.end(), {x.y0, x.y1});
    for (const Band& x : b.bands) ys.insert(ys.end(), {x.y0, x.y1});
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    Region g;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        std::vector<int> xs = combine_spans(spans_at(a, ys[i]), spans_at(b, ys[i]), op);
        if (!xs.empty()) g.bands.push_back(Band{ys[i], ys[i + 1], std::move(xs)});
    }
    g.coalesce();
    return g;
}

// Scan conversion: row y samples at y + 0.5; a pixel x is covered when x + 0.5 lies in an
// inside interval [xa, xb) of that row. This gives right and bottom edges exclusive, as GDI.
Region Region::polygon(const POINT* pts, int n, int fill_mode, int row0, int row1) {
    Region g;
    if (!pts || n < 3) return g;
    int ymin = INT_MAX, ymax = INT_MIN;
    for (int i = 0; i < n; ++i) {
        ymin = std::min<int>(ymin, pts[i].y);
        ymax = std::max<int>(ymax, pts[i].y);
    }
    struct Cross {
        double x;
        int dir;
    };
    std::vector<Cross> cr;
    ymin = std::max(ymin, row0);
    ymax = std::min(ymax, row1);
    for (int y = ymin; y < ymax; ++y) {
        double yc = y + 0.5;
        cr.clear();
        for (int i = 0; i < n; ++i) {
            const POINT& p = pts[i];
            const POINT& q = pts[(i + 1) % n];
            if (p.y == q.y) continue;
            bool up = q.y > p.y;
            double y0 = up ? p.y : q.y, y1 = up ? q.y : p.y;
            if (yc < y0 || yc >= y1) continue;
            double x = p.x + (yc - p.y) * (double(q.x) - p.x) / (double(q.y) - p.y);
            cr.push_back({x, up ? 1 : -1});
        }
        std::sort(cr.begin(), cr.end(), [](const Cross& a, const Cross& b) { return a.x < b.x; });
        std::vector<int> xs;
        auto add = [&xs](double xa, double xb) {
            // pixels with x + 0.5 in [xa, xb); far-out crossings are held at the limit
            const double lim = kCoordLimit;
            int a = int(std::ceil(std::clamp(xa, -lim, lim) - 0.5)), b = int(std::ceil(std::clamp(xb, -lim, lim) - 0.5));
            if (a >= b) return;
            if (!xs.empty() && xs.back() >= a) {
                xs.back() = std::max(xs.back(), b);
            } else {
                xs.push_back(a);
                xs.push_back(b);
            }
        };
        if (fill_mode == WINDING) {
            int wind = 0;
            for (size_t i = 0; i + 1 < cr.size(); ++i) {
                wind += cr[i].dir;
                if (wind != 0) add(cr[i].x, cr[i + 1].x);
            }
        } else {
            for (size_t i = 0; i + 1 < cr.size(); i += 2) add(cr[i].x, cr[i + 1].x);
        }
        if (!xs.empty()) g.bands.push_back(Band{y, y + 1, std::move(xs)});
    }
    g.coalesce();
    return g;
}

}  // namespace gdi
