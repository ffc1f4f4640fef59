// Clipping of device line segments against the page's graphs (used where no clip region can
// do it: metafiles, and frames drawn in inset-clip mode), and the drawn-extent box.
#include "plot/kernel/draw_clip.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "plot/kernel/device.h"
#include "plot/kernel/draw.h"
#include "plot/render/page.h"
#include "plot/kernel/viewport.h"

namespace {
// The clipping and extent state between calls; draw_clip_reset assigns a fresh value.
struct DrawClipState {
    ClipGraphAccess clip_graphs = {nullptr, nullptr, nullptr, nullptr, nullptr};
    int inset_clip_mode = 0;
    bool legend_clipping = false;
    int32_t extent[4] = {32000, 32000, -32000, -32000};
    bool extent_tracking = false;
    bool extent_restricted = false;
    const int32_t* extent_filter = nullptr;
    int32_t page_clip_viewport = 0;

    GraphRecord* drawing = nullptr;  // the graph of the outermost call
    int depth = 0;
    bool test_only = false;
    bool would_draw = false;
} clip_state;
}  // namespace

ClipGraphAccess& draw_clip_graphs = clip_state.clip_graphs;
int& inset_clip_mode = clip_state.inset_clip_mode;
bool& draw_legend_clipping = clip_state.legend_clipping;
int32_t (&draw_extent)[4] = clip_state.extent;
bool& draw_extent_tracking = clip_state.extent_tracking;
bool& draw_extent_restricted = clip_state.extent_restricted;
const int32_t*& draw_extent_filter = clip_state.extent_filter;
int32_t& draw_page_clip_viewport = clip_state.page_clip_viewport;

static GraphRecord*& clip_drawing = clip_state.drawing;
static int& clip_depth = clip_state.depth;
static bool& clip_test_only = clip_state.test_only;
static bool& clip_would_draw = clip_state.would_draw;
constexpr int CLIP_MAX_DEPTH = 200;  // rounding can never make the clipping recurse forever

int rect_has_point(int32_t x, int32_t y, const int32_t r[4]) {
    return r[0] <= x && x <= r[2] && r[1] <= y && y <= r[3] ? 1 : 0;
}

static void seg_box(const int32_t s[4], int32_t box[4]) {
    box[0] = std::min(s[0], s[2]);
    box[1] = std::min(s[1], s[3]);
    box[2] = std::max(s[0], s[2]);
    box[3] = std::max(s[1], s[3]);
}

static bool boxes_meet(const int32_t a[4], const int32_t b[4]) {
    return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
}

// The box of a viewport, or the device box when there is none.
static void viewport_box(int32_t handle, int32_t out[4]) {
    if (handle > 0 && obj_exists(handle))
        std::memcpy(out, obj_lookup(handle)->box, 4 * sizeof(int32_t));
    else
        std::memcpy(out, dev_box, 4 * sizeof(int32_t));
}

static GraphRecord* next_visible_graph(GraphRecord* g) {
    if (!draw_clip_graphs.next) return nullptr;
    for (GraphRecord* n = draw_clip_graphs.next(g); n; n = draw_clip_graphs.next(n)) {
        int32_t fv = draw_clip_graphs.frame_viewport ? draw_clip_graphs.frame_viewport(n) : 0;
        if (fv > 0 && obj_exists(fv) && fwe_is_visible(fv)) return n;
    }
    return nullptr;
}

static void clip_from(int32_t seg[4], GraphRecord* g);

int draw_clip_to_rect(int32_t seg[4], const int32_t box[4], const int32_t rect[4],
                      int keep_outside, int draw, GraphRecord* graph) {
    bool in1 = rect_has_point(seg[0], seg[1], rect), in2 = rect_has_point(seg[2], seg[3], rect);
    if (!boxes_meet(box, rect)) return keep_outside ? 0 : 1;
    if (in1 && in2) return keep_outside ? 1 : 0;

    POINT cr[4];
    int n = 0;
    auto add = [&](long x, long y) {
        if (x < dev_box[0] || x > dev_box[2] || y < dev_box[1] || y > dev_box[3]) return;
        for (int i = 0; i < n; ++i)
            if (cr[i].x == x && cr[i].y == y) return;
        if (!rect_has_point(int32_t(x), int32_t(y), rect)) return;
        if (x < box[0] || x > box[2] || y < box[1] || y > box[3]) return;
        cr[n++] = POINT{LONG(x), LONG(y)};
    };
    int32_t x1 = seg[0], y1 = seg[1], x2 = seg[2], y2 = seg[3];
    if (x1 == x2) {
        add(x1, rect[1]);
        add(x1, rect[3]);
    } else if (y1 == y2) {
        add(rect[0], y1);
        add(rect[2], y1);
    } else {
        float m = float(y2 - y1) / float(x2 - x1);
        float c = float(y1) - m * float(x1);
        add(rect[0], std::lround(m * float(rect[0]) + c));
        add(rect[2], std::lround(m * float(rect[2]) + c));
        add(std::lround((float(rect[1]) - c) / m), rect[1]);
        add(std::lround((float(rect[3]) - c) / m), rect[3]);
    }
    if (n == 0) {
        // The box touches the rectangle but the line passes by it.
        if (keep_outside) return 0;
        return in1 || in2 ? 0 : 1;
    }
    if (n == 1) {
        if (!in1 && !in2) return keep_outside ? 0 : 1;  // touches a corner only
        if ((keep_outside && in1) || (!keep_outside && in2)) {
            seg[0] = cr[0].x;
            seg[1] = cr[0].y;
        } else {
            seg[2] = cr[0].x;
            seg[3] = cr[0].y;
        }
        return 0;
    }
    auto dist = [&](const POINT& p) {
        return std::fabs(double(p.x - x1)) + std::fabs(double(p.y - y1));
    };
    int near = 0, far = 0;
    for (int i = 1; i < n; ++i) {
        if (dist(cr[i]) < dist(cr[near])) near = i;
        if (dist(cr[i]) > dist(cr[far])) far = i;
    }
    if (!keep_outside) {
        seg[0] = cr[near].x;
        seg[1] = cr[near].y;
        seg[2] = cr[far].x;
        seg[3] = cr[far].y;
        return 0;
    }
    // An end inside the rectangle (on its edge) has nothing outside beyond its crossing.
    if (draw && !in1) {
        int32_t piece[4] = {x1, y1, cr[near].x, cr[near].y};
        if (clip_depth < CLIP_MAX_DEPTH) {
            ++clip_depth;
            clip_from(piece, graph);
            --clip_depth;
        }
    }
    if (in2) return 1;
    seg[0] = cr[far].x;
    seg[1] = cr[far].y;
    return 0;
}

// Clips a segment against graph g and every visible graph above it: the graph being drawn keeps
// only what lies inside its frame (its page clip viewport when rendering a page), a graph above
// removes what its plot area covers, a shown legend removes what it covers, and the pieces left
// go on to the next graph up; what survives the top graph is drawn.
static void clip_from(int32_t seg[4], GraphRecord* g) {
    bool own = g == clip_drawing;
    int32_t rect[4], box[4];
    int32_t vp = 0;
    if (!page_rendering)
        vp = draw_clip_graphs.frame_viewport ? draw_clip_graphs.frame_viewport(g) : 0;
    else if (own)
        vp = draw_page_clip_viewport;
    else
        vp = draw_clip_graphs.plot_viewport ? draw_clip_graphs.plot_viewport(g) : 0;
    viewport_box(vp, rect);
    seg_box(seg, box);
    int settled = 0;
    if (!(clip_test_only && own)) settled = draw_clip_to_rect(seg, box, rect, !own, 1, g);
    if (!settled && !inset_clip_mode && draw_legend_clipping && draw_clip_graphs.legend_viewport) {
        int32_t lv = draw_clip_graphs.legend_viewport(g);
        if (lv > 0 && obj_exists(lv)) {
            int32_t legend[4];
            viewport_box(lv, legend);
            seg_box(seg, box);
            if (boxes_meet(box, legend)) settled = draw_clip_to_rect(seg, box, legend, 1, 1, g);
        }
    }
    if (settled) return;
    if (GraphRecord* next = next_visible_graph(g); next && clip_depth < CLIP_MAX_DEPTH) {
        ++clip_depth;
        clip_from(seg, next);
        --clip_depth;
    } else {
        draw_segment_piece(seg[0], seg[1], seg[2], seg[3]);
    }
}

void draw_clip_segment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, GraphRecord* graph) {
    bool outermost = clip_depth == 0;
    if (outermost) clip_drawing = graph;
    ++clip_depth;
    int32_t seg[4] = {x1, y1, x2, y2};
    if (graph) {
        clip_from(seg, graph);
    } else {
        // Without graphs a segment keeps what lies inside the clip box.
        int32_t box[4];
        seg_box(seg, box);
        if (!draw_clip_to_rect(seg, box, dev_clip_box, 0, 1, nullptr))
            draw_segment_piece(seg[0], seg[1], seg[2], seg[3]);
    }
    --clip_depth;
    if (outermost) clip_drawing = nullptr;
}

int draw_segment_covered(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    clip_test_only = true;
    clip_would_draw = false;
    GraphRecord* g = draw_clip_graphs.current ? draw_clip_graphs.current() : nullptr;
    draw_clip_segment(x1, y1, x2, y2, g);
    clip_test_only = false;
    return clip_would_draw ? 0 : 1;
}

void draw_segment_piece(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (clip_test_only) {
        clip_would_draw = true;
        return;
    }
    if (inset_clip_mode) {
        int mode = inset_clip_mode;
        inset_clip_mode = 0;
        draw_line(x1, y1, x2, y2, mode - 1);
        inset_clip_mode = mode;
        return;
    }
    draw_track_extent(x1, y1);
    draw_track_extent(x2, y2);
    if (!dev_dc) return;
    MoveToEx(dev_dc, x1, y1, nullptr);
    LineTo(dev_dc, x2, y2);
}

void draw_set_page_clip_viewport(int32_t handle) { draw_page_clip_viewport = handle; }

void draw_track_extent(int32_t x, int32_t y) {
    if (!draw_extent_tracking) return;
    if (draw_extent_restricted && (!draw_extent_filter || !rect_has_point(x, y, draw_extent_filter)))
        return;
    draw_extent[0] = std::min(draw_extent[0], x);
    draw_extent[1] = std::min(draw_extent[1], y);
    draw_extent[2] = std::max(draw_extent[2], x);
    draw_extent[3] = std::max(draw_extent[3], y);
}

void draw_extent_reset() {
    draw_extent[0] = draw_extent[1] = 32000;
    draw_extent[2] = draw_extent[3] = -32000;
}

void draw_clip_reset() {
    clip_state = DrawClipState{};
}
