// Attributes of the current viewport (colours, text angle, write mode, clipping), its rectangles
// and world window, and the primitives in world and device coordinates: each is recorded into
// the current display list, drawn through the device layer and tracked on printer output.
#include "plot/kernel/draw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "plot/kernel/device.h"
#include "plot/kernel/display_list.h"
#include "plot/kernel/draw_clip.h"
#include "plot/graph/layout.h"
#include "plot/render/transform.h"
#include "plot/kernel/viewport.h"

// Converts world coordinates to device pixels, then records and draws them, so recorded operations
// hold pixels and need no world mapping to replay. World calls hand their converted points to the
// pixel calls, which record the caller's colour number unmapped; draw_mapped_colour translates it
// for the device. Colours, text angle and write mode are kept in the current viewport, fwe_cur,
// which must also be visible for output. While fwe_device_kind is print, points, lines, rectangles
// and quads also go to the extent tracker, even when nothing is drawn.
bool fwe_clip_to_viewport = false;
int fwe_cur_write_mode = 0;
int fwe_device_kind = FWE_DEVICE_SCREEN;

// The value -2 bypasses both maps and reaches the device layer unchanged. On a print device with
// its map on, the device map is applied first and the logical map to its result.
int draw_mapped_colour(int colour) {
    if (colour == -2) return -2;
    if (fwe_device_kind == FWE_DEVICE_PRINT && fwe_device_map_on)
        return fwe_map_colour(fwe_device_colour(colour, colour));
    return fwe_map_colour(colour);
}

// ---- attributes ----

void fwe_set_colours(int fg, int bg) {
    // Without a current viewport nothing is stored, recorded or sent to the device.
    ViewportRecord* vp = fwe_cur;
    if (!vp) return;
    if (fwe_device_kind == FWE_DEVICE_PRINT && fwe_device_map_on) {
        vp->fg = int8_t(fwe_device_colour(fg, fg));
        vp->bg = int8_t(fwe_device_colour(bg, draw_mapped_colour(bg)));
    } else {
        vp->fg = int8_t(fg);
        vp->bg = int8_t(bg);
    }
    // The op's own colour byte only decides whether the op replays; keep it drawable.
    dl_record(fg, bg, 0, 0, fg >= 0 ? fg : 15, int(DrawOpcode::Colours));
    dev_set_text_colours(draw_mapped_colour(vp->fg), vp->bg == -2 ? -2 : draw_mapped_colour(vp->bg));
}

int fwe_text_angle() { return fwe_cur ? fwe_cur->text_angle : 0; }

// The angle is held in a signed byte, which limits it to -128..127. It is not recorded in the
// display list here.
void fwe_set_text_angle(int angle) {
    if (fwe_cur) fwe_cur->text_angle = int8_t(angle);
}

// A mode outside 0..3, or a missing viewport, returns null before the global, the device or the
// viewport has changed; otherwise all three get the same mode.
ViewportRecord* fwe_set_write_mode(int mode) {
    if (mode < 0 || mode > 3 || !fwe_cur) return nullptr;
    fwe_cur_write_mode = mode;
    dev_set_write_mode(mode);
    fwe_cur->write_mode = uint8_t(mode);
    return fwe_cur;
}

int fwe_write_mode() { return fwe_cur ? fwe_cur->write_mode : 0; }

// Takes a snapshot of the viewport's box, so call it again after the box or the current viewport
// changes. With no current viewport the flag stays set, but the whole device box is used.
void fwe_clip_to_current(int flag) {
    fwe_clip_to_viewport = flag != 0;
    if (fwe_clip_to_viewport && fwe_cur)
        rect_intersect(fwe_clip_rect, fwe_cur->box, dev_box);
    else
        std::memcpy(fwe_clip_rect, dev_box, sizeof fwe_clip_rect);
    // draw_clip_segment clips against dev_clip_box when it is given no graph, so this copy must
    // match the rectangle set as the clip region.
    std::memcpy(dev_clip_box, fwe_clip_rect, sizeof dev_clip_box);
    if (dev_dc) draw_set_clip(fwe_clip_rect);
}

void fwe_set_rgb(int r, int g, int b) {
    // Red, green and blue travel in the x1, y1 and x2 operand slots.
    dl_record(r, g, b, 0, 24, int(DrawOpcode::UserRgb));
    dev_set_user_rgb(r, g, b);
}

// ---- rectangles and windows ----

void fwe_rect(int32_t handle, int32_t out[4]) {
    // The handle must name an existing object, as the lookup result is dereferenced at once. Print
    // scaling then changes only the caller's copy, not the stored box.
    std::memcpy(out, obj_lookup(handle)->box, 4 * sizeof(int32_t));
    if (fwe_device_kind == FWE_DEVICE_PRINT) map_inset_scale_rect(out);
}

void fwe_current_rect(int32_t out[4]) { fwe_rect(fwe_current(), out); }

void fwe_rect_f(int32_t handle, float out[4]) {
    int32_t r[4];
    fwe_rect(handle, r);
    fwe_rect_to_float(r, out);
}

void fwe_current_rect_f(float out[4]) { fwe_rect_f(fwe_current(), out); }

// Each side moves in by the border less one, and the caption height comes off the bottom edge
// only. With border 4 and caption 20, (0, 0, 300, 200) becomes (3, 3, 297, 177).
void fwe_inner_rect_f(float out[4]) {
    fwe_current_rect_f(out);
    float b = float(layout_frame_border()), c = float(layout_caption_height());
    out[0] += b - 1;
    out[1] += b - 1;
    out[2] -= b - 1;
    out[3] -= c + b - 1;
}

void fwe_world_f(int32_t handle, float out[4]) {
    std::memcpy(out, obj_lookup(handle)->world_f, 4 * sizeof(float));
}

void fwe_current_world_f(float out[4]) { fwe_world_f(fwe_current(), out); }

// Disjoint inputs give an inverted rectangle, not an empty one: (0, 0, 10, 10) with (20, 0, 30,
// 10) yields (20, 0, 10, 10). The result is built in a local array, so out may be the same array
// as a or b.
void rect_intersect(int32_t out[4], const int32_t a[4], const int32_t b[4]) {
    int32_t r[4] = {std::max(a[0], b[0]), std::max(a[1], b[1]), std::min(a[2], b[2]),
                    std::min(a[3], b[3])};
    std::memcpy(out, r, sizeof r);
}

void rect_intersect_f(float out[4], const float a[4], const float b[4]) {
    float r[4] = {std::max(a[0], b[0]), std::max(a[1], b[1]), std::min(a[2], b[2]),
                  std::min(a[3], b[3])};
    std::memcpy(out, r, sizeof r);
}

// ---- primitives ----

static bool draw_visible_output() { return fwe_cur && fwe_cur->visible && fwe_output && dev_dc; }

void draw_device_primitive(int index, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour) {
    ViewportRecord* vp = fwe_cur;
    // In inset-clip mode lines and frames go to the device layer even with output off or no device
    // context, while fills still need both. draw_segment_piece clears that mode around its
    // draw_line call, so the clipped pieces take the ordinary path.
    if (vp && vp->visible && ((fwe_output && dev_dc) || (inset_clip_mode && index != 2))) {
        int c = draw_mapped_colour(colour);
        switch (index) {
        case 0: dev_line(x1, y1, x2, y2, c); break;
        case 1: dev_frame_rect(x1, y1, x2, y2, c); break;
        default: dev_fill_rect(x1, y1, x2, y2, c); break;
        }
    }
    if (fwe_device_kind == FWE_DEVICE_PRINT) {
        draw_track_extent(x1, y1);
        draw_track_extent(x2, y2);
    }
}

// Returns the mapped colour even when the point is not drawn.
int draw_point(int32_t x, int32_t y, int colour) {
    dl_record(x, y, x, y, colour, int(DrawOpcode::Point));
    int c = draw_mapped_colour(colour);
    if (draw_visible_output()) dev_dot(x, y, c);
    if (fwe_device_kind == FWE_DEVICE_PRINT) draw_track_extent(x, y);
    return c;
}

void draw_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour) {
    dl_record(x1, y1, x2, y2, colour, int(DrawOpcode::Line));
    draw_device_primitive(0, x1, y1, x2, y2, colour);
}

void draw_line_pts(const int32_t p[4], int colour) { draw_line(p[0], p[1], p[2], p[3], colour); }

void draw_fill_rect(int32_t l, int32_t t, int32_t r, int32_t b, int colour) {
    dl_record(l, t, r, b, colour, int(DrawOpcode::FillRect));
    draw_device_primitive(2, l, t, r, b, colour);
}

void draw_fill_rect_r(const int32_t r[4], int colour) { draw_fill_rect(r[0], r[1], r[2], r[3], colour); }

void draw_frame_rect(int32_t l, int32_t t, int32_t r, int32_t b, int colour) {
    dl_record(l, t, r, b, colour, int(DrawOpcode::FrameRect));
    draw_device_primitive(1, l, t, r, b, colour);
}

void draw_frame_rect_r(const int32_t r[4], int colour) {
    draw_frame_rect(r[0], r[1], r[2], r[3], colour);
}

void draw_quad(const int32_t p[8], int fill, int edge) {
    // Eight coordinates exceed the four operand slots of one op, so a quad takes two. Both have
    // the same opcode, so only their order tells the fill half from the edge half; keep them
    // adjacent.
    dl_record(p[0], p[1], p[2], p[3], fill, int(DrawOpcode::QuadHalf));
    dl_record(p[4], p[5], p[6], p[7], edge, int(DrawOpcode::QuadHalf));
    if (draw_visible_output()) {
        POINT pts[4] = {{p[0], p[1]}, {p[2], p[3]}, {p[4], p[5]}, {p[6], p[7]}};
        dev_quad(pts, draw_mapped_colour(fill), draw_mapped_colour(edge));
    }
    if (fwe_device_kind == FWE_DEVICE_PRINT)
        for (int i = 0; i < 4; ++i) draw_track_extent(p[2 * i], p[2 * i + 1]);
}

static void draw_ellipse_op(int32_t cx, int32_t cy, int32_t radius, int colour, int32_t a,
                            int32_t b, int32_t pen, int op) {
    // A zero a would divide by zero below, so such an ellipse is neither drawn nor recorded.
    if (a == 0) return;
    int32_t r = std::abs(radius) + 1;
    // The aspect is |b| / |a| in units of 1/4096, truncated: a = 200 and b = 100 give 2048, and
    // equal axes give 4096.
    auto aspect = int32_t(std::fabs(double(b)) / std::fabs(double(a)) * 4096.0);
    if (draw_visible_output()) {
        int c = draw_mapped_colour(colour);
        if (op == int(DrawOpcode::FilledEllipse))
            dev_ellipse_filled(cx, cy, r, c, aspect);
        else
            dev_ellipse(cx, cy, r, c, aspect);
    }
    // The record holds the final radius, already enlarged by one, and the computed aspect, not the
    // caller's radius, a and b.
    dl_record_with_pen(cx, cy, r, aspect, colour, pen, op);
}

void draw_ellipse(int32_t cx, int32_t cy, int32_t radius, int colour, int32_t a, int32_t b,
                  int32_t pen) {
    draw_ellipse_op(cx, cy, radius, colour, a, b, pen, int(DrawOpcode::Ellipse));
}

void draw_ellipse_filled(int32_t cx, int32_t cy, int32_t radius, int colour, int32_t a, int32_t b,
                         int32_t pen) {
    draw_ellipse_op(cx, cy, radius, colour, a, b, pen, int(DrawOpcode::FilledEllipse));
}

void dl_record_marker() { dl_record(0, 0, 0, 0, 0, int(DrawOpcode::Marker)); }

// ---- world primitives ----

static void world_pts(double x1, double y1, double x2, double y2, int32_t p[4]) {
    map_to_device(x1, y1, &p[0], &p[1]);
    map_to_device(x2, y2, &p[2], &p[3]);
}

void fwe_line(double x1, double y1, double x2, double y2, int colour) {
    int32_t p[4];
    world_pts(x1, y1, x2, y2, p);
    draw_line_pts(p, colour);
}

void fwe_line_pts(const double p[4], int colour) { fwe_line(p[0], p[1], p[2], p[3], colour); }

void fwe_fill_rect(double x1, double y1, double x2, double y2, int colour) {
    int32_t p[4];
    world_pts(x1, y1, x2, y2, p);
    draw_fill_rect_r(p, colour);
}

void fwe_fill_rect_pts(const double p[4], int colour) {
    fwe_fill_rect(p[0], p[1], p[2], p[3], colour);
}

void fwe_frame_rect(double x1, double y1, double x2, double y2, int colour) {
    int32_t p[4];
    world_pts(x1, y1, x2, y2, p);
    draw_frame_rect_r(p, colour);
}

void fwe_frame_rect_f(const float r[4], int colour) {
    fwe_frame_rect(r[0], r[1], r[2], r[3], colour);
}

// Restores only these three variables; the clip rectangles, the device's write mode and the
// viewports keep their values.
void draw_reset() {
    fwe_clip_to_viewport = false;
    fwe_cur_write_mode = 0;
    fwe_device_kind = FWE_DEVICE_SCREEN;
}
