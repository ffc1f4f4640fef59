// Plot-area layout: margins, forced aspect, tic length and page-fraction placing.
// The margins are computed in double from single-precision rectangles; the polar constant
// is single precision (so a 400-unit polar frame gets a left margin of 52, not 53).
#include "plot/graph/layout.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "plot/graph/graph.h"
#include "plot/graph/page_graphs.h"
#include "plot/graph/titles.h"
#include "plot/kernel/display_list.h"
#include "plot/kernel/draw.h"
#include "plot/kernel/viewport.h"
#include "plot/render/curve_style.h"
#include "plot/render/page.h"
#include "plot/platform/win_messages.h"
#include "plot/render/rich_text.h"
#include "plot/shell/settings.h"

float layout_pending_rect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
unsigned char layout_pending_position = 0;
unsigned char layout_creating_graph = 0;
float layout_pixel_aspect = 1.0f;
int32_t layout_plot_rect_2d[4] = {0, 0, 0, 0};
int32_t layout_plot_rect_3d[4] = {0, 0, 0, 0};
int32_t* layout_plot_rect = layout_plot_rect_2d;

void layout_plot_margins(float& left, float& bottom, float& right, float& top, int polar) {
    const double w = (right - left) * 0.25;
    const double h = (top - bottom) * 0.25;
    const double k = polar ? LAYOUT_POLAR_K : 0.0f;
    left += static_cast<float>(std::trunc((0.6 - k) * w));
    right -= static_cast<float>(std::trunc((0.4 + k) * w));
    bottom += static_cast<float>(std::trunc(0.55 * h));
    top -= static_cast<float>(std::trunc(0.45 * h));
}

int layout_tic_length(int width, int height) {
    return static_cast<int>(0.02 * std::min(width, height) - 1);
}

double layout_aspect(double factor, const char* polar_side) {
    double a = layout_pixel_aspect;
    if (factor != 0.0) return a * factor;
    if (polar_side && ((polar_side[0] == 'c') != (polar_side[1] == 'c'))) {
        if (polar_side[0] != 'c') a *= 0.5;
        if (polar_side[1] != 'c') a *= 2.0;
    }
    return a;
}

void layout_force_aspect_by(float& left, float& bottom, float& right, float& top, double a) {
    const double w = right - left;
    const double h = top - bottom;
    if (!(a > 0.0) || !std::isfinite(a)) return;  // a device without a usable aspect keeps its box
    double nw = w, nh = w * a;
    if (w * a > h) {
        nw = h / a;
        nh = h;
    }
    left = static_cast<float>(left + (w - nw) * 0.5);
    bottom = static_cast<float>(bottom + (h - nh) * 0.5);
    right = static_cast<float>(left + nw);
    top = static_cast<float>(bottom + nh);
}

int layout_page_position(const float page[4], float out[4]) {
    if (!layout_pending_position) {
        layout_pending_rect[0] = layout_pending_rect[1] = 0.0f;
        layout_pending_rect[2] = layout_pending_rect[3] = 1.0f;
    }
    const float* f = layout_pending_rect;
    auto place = [&] {
        const float w = page[2] - page[0];
        const float h = page[3] - page[1];
        out[0] = page[0] + f[0] * w;
        out[1] = page[1] + f[1] * h;
        out[2] = page[0] + f[2] * w;
        out[3] = page[1] + f[3] * h;
    };
    place();
    if (out[2] - out[0] < LAYOUT_MIN_POSITION || out[3] - out[1] < LAYOUT_MIN_POSITION) {
        layout_pending_position = 0;
        layout_pending_rect[0] = layout_pending_rect[1] = 0.0f;
        layout_pending_rect[2] = layout_pending_rect[3] = 1.0f;
        place();
        return 0;
    }
    return 1;
}

void layout_force_aspect(float rect[4], double factor) {
    const GraphRecord* g = graph_current;
    char sides[2] = {'c', 'c'};
    const bool polar = g && g->kind == GRAPH_POLAR;
    if (polar) {
        sides[0] = static_cast<char>(g->polar_side[0]);
        sides[1] = static_cast<char>(g->polar_side[1]);
    }
    layout_force_aspect_by(rect[0], rect[1], rect[2], rect[3], layout_aspect(factor, polar ? sides : nullptr));
}

int layout_room_for_private_titles(int start, int side) {
    const GraphRecord* g = graph_current;
    if (!g || page_rendering || side < 0 || side > 1) return 0;
    bool any = false;
    for (const CurveRecord* c = g->curves; c && !any; c = c->next)
        any = c->private_axes && c->axes[1 - side] > 5;
    if (!any) return 0;
    const int room = g->private_room[side] + 30;
    return room > start ? room - start : 0;
}

void layout_inflate_rect(int32_t r[4], int n) {
    r[0] -= n;
    r[1] -= n;
    r[2] += n;
    r[3] += n;
}

void layout_clear_axis_objects(GraphRecord* graph, int d) {
    if (!graph || d < 0 || d > 2) return;
    const int32_t title = d < 3 ? graph->title_obj[d] : 0;
    for (int32_t h : {graph->axis_aux_obj[d], graph->axis_obj[d], graph->grid_obj[d], title}) {
        if (!h || !obj_exists(h)) continue;
        dl_clear(h);
        fwe_show(h, 0, 0);
    }
}

void layout_draw_frame(int flag) {
    const GraphRecord* g = graph_current;
    if (!g || !g->plot_vp || !obj_exists(g->plot_vp)) return;
    int32_t plot[4];
    fwe_rect(g->plot_vp, plot);
    if (fwe_device_kind == FWE_DEVICE_PRINT) return;  // the device border is drawn by the layout
    // On the screen: the plot area in the background colour, outlined one pixel inside.
    fwe_select(g->plot_vp);
    dl_clear(g->plot_vp);
    draw_fill_rect_r(plot, 21);
    if (flag) {
        int32_t outline[4] = {plot[0], plot[1], plot[2] - 1, plot[3] - 1};
        draw_frame_rect_r(outline, 15);
    }
}

namespace {

int32_t device_height() {
    int32_t r[4] = {0, 0, 0, 0};
    if (fwe_top) fwe_rect(fwe_top->handle, r);
    return r[3];
}

// The plot viewport and every curve's drawing object at the plot rectangle.
void prepare_plot_objects(GraphRecord* g, const float rect[4], bool buckets_allowed) {
    fwe_select(g->frame_vp);
    g->plot_vp = rtext_prepare_object(g->plot_vp, 0, rect, FWE_KIND_CHILD);
    for (CurveRecord* c = g->curves; c; c = c->next) {
        const int32_t made = rtext_prepare_object(c->id, 0, rect, FWE_KIND_CHILD);
        if (made && made != c->id) c->id = made;
        const bool grid = c->column_def && std::string_view(c->column_def) == "z";
        if (made) fwe_reset_buckets(made, buckets_allowed && (!c->dashed || grid) ? 1 : 0);
        fwe_select(g->plot_vp);
    }
}

void layout_2d(GraphRecord* g) {
    float r[4];
    fwe_select(g->frame_vp);
    fwe_rect_f(g->frame_vp, r);
    const bool polar = g->kind == GRAPH_POLAR;
    layout_plot_margins(r[0], r[1], r[2], r[3], polar);
    if (g->kind == GRAPH_XY) {
        int32_t frame_px[4];
        fwe_rect(g->frame_vp, frame_px);
        r[0] += static_cast<float>(layout_room_for_private_titles(static_cast<int>(r[0]) - frame_px[0], 0));
        r[1] += static_cast<float>(
            layout_room_for_private_titles(static_cast<int>(r[1]) - (device_height() - frame_px[3]), 1));
    }
    if (polar) layout_force_aspect(r, 0);
    prepare_plot_objects(g, r, true);
    fwe_rect(g->plot_vp, layout_plot_rect_2d);
    layout_plot_rect = layout_plot_rect_2d;
    const bool device = fwe_device_kind == FWE_DEVICE_PRINT;
    if (device && g->border && !polar) draw_frame_rect_r(layout_plot_rect_2d, 15);
    int32_t inner[4];
    std::copy(layout_plot_rect_2d, layout_plot_rect_2d + 4, inner);
    if (!device) layout_inflate_rect(inner, -1);
    for (int d = 0; d < 2; ++d) {
        fwe_select(g->plot_vp);
        g->grid_obj[d] = rtext_prepare_object_f(g->grid_obj[d], 0, inner, FWE_KIND_CHILD);
    }
    if (g->axis_aux_obj[2]) layout_clear_axis_objects(g, 2);
    if (g->box3d_obj && obj_exists(g->box3d_obj)) {
        dl_clear(g->box3d_obj);
        fwe_show(g->box3d_obj, 0, 0);
    }
    layout_draw_frame(1);
}

// 3-D layout without the control panel: the frame's rectangle forced to the pixel aspect.
void layout_3d(GraphRecord* g) {
    float r[4];
    fwe_select(g->frame_vp);
    fwe_rect_f(g->frame_vp, r);
    r[1] += 1;
    r[3] -= 1;
    layout_force_aspect(r, 0);
    prepare_plot_objects(g, r, false);
    for (int d = 0; d < 3; ++d) {
        fwe_select(g->plot_vp);
        g->grid_obj[d] = rtext_prepare_object(g->grid_obj[d], 0, r, FWE_KIND_CHILD);
    }
    fwe_select(g->plot_vp);
    g->box3d_obj = rtext_prepare_object(g->box3d_obj, 0, r, FWE_KIND_CHILD);
    fwe_rect(g->plot_vp, layout_plot_rect_3d);
    layout_plot_rect = layout_plot_rect_3d;
    if (g->alternate) {
        layout_clear_axis_objects(g->alternate, 0);
        layout_clear_axis_objects(g->alternate, 1);
        g->axes_sel[0] = g->axes_sel[1] = 0;
    }
}

}  // namespace

void layout_graph() {
    GraphRecord* g = graph_current;
    if (!g || !g->frame_vp || !obj_exists(g->frame_vp)) return;
    if (g->kind <= GRAPH_POLAR) layout_2d(g);
    else layout_3d(g);
    int32_t plot[4];
    fwe_rect(g->plot_vp, plot);
    g->tic_length = layout_tic_length(plot[2] - plot[0], plot[3] - plot[1]);
    g->tic_length_set = g->tic_length;
    if (page_rendering || page_view_open) return;
    if (layout_creating_graph) layout_update_hidden();
    title_place_all(1);
}

int layout_frame_border() {
    int b = static_cast<int8_t>(app_settings.frame_border);
    if (b < 0) {  // the main window's border, measured once and kept
        b = LAYOUT_BORDER_FALLBACK;
        app_settings.frame_border = static_cast<uint8_t>(b);
    }
    return b;
}

int layout_caption_height() {
    const int a = layout_frame_border();
    if (a == 0) return 0;
    return GetSystemMetrics(SM_CXSCREEN) > 700 ? a + a / 2 : a;
}

void layout_reset() {
    layout_pending_rect[0] = layout_pending_rect[1] = 0.0f;
    layout_pending_rect[2] = layout_pending_rect[3] = 1.0f;
    layout_pending_position = 0;
    layout_creating_graph = 0;
    layout_pixel_aspect = 1.0f;
    layout_plot_rect = layout_plot_rect_2d;
}
