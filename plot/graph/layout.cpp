// Plot-area layout: margins, forced aspect, tic length and page-fraction placing.
// The margins are computed in double from single-precision rectangles; the polar constant
// is single precision (so a 400-unit polar frame gets a left margin of 52, not 53).
#include "plot/graph/layout.h"

#include <algorithm>
#include <cmath>

float layout_pending_rect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
unsigned char layout_pending_position = 0;
unsigned char layout_creating_graph = 0;
float layout_pixel_aspect = 1.0f;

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

void layout_reset() {
    layout_pending_rect[0] = layout_pending_rect[1] = 0.0f;
    layout_pending_rect[2] = layout_pending_rect[3] = 1.0f;
    layout_pending_position = 0;
    layout_creating_graph = 0;
    layout_pixel_aspect = 1.0f;
}
