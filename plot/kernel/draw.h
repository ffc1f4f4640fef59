// Attributes of the current viewport and the drawing primitives the program draws with: each
// primitive is recorded into the current viewport's display list, drawn through the device
// layer when the viewport is visible and output is on, and widens the drawn extent on printers.
#pragma once
#include <cstdint>

struct ViewportRecord;

constexpr int FWE_DEVICE_SCREEN = 0;
constexpr int FWE_DEVICE_PRINT = 137;  // a print job or metafile is open

extern bool fwe_clip_to_viewport;
extern int fwe_cur_write_mode;
extern int fwe_device_kind;

// Attributes of the current viewport.
void fwe_set_colours(int fg, int bg);
int fwe_text_angle();
void fwe_set_text_angle(int angle);
ViewportRecord* fwe_set_write_mode(int mode);  // null when the mode is refused
int fwe_write_mode();
void fwe_clip_to_current(int flag);
void fwe_set_rgb(int r, int g, int b);

// Rectangles and windows.
void fwe_rect(int32_t handle, int32_t out[4]);
void fwe_current_rect(int32_t out[4]);
void fwe_rect_f(int32_t handle, float out[4]);
void fwe_current_rect_f(float out[4]);
void fwe_inner_rect_f(float out[4]);
void fwe_world_f(int32_t handle, float out[4]);
void fwe_current_world_f(float out[4]);
void rect_intersect(int32_t out[4], const int32_t a[4], const int32_t b[4]);
void rect_intersect_f(float out[4], const float a[4], const float b[4]);

// Primitives in world coordinates of the current graph.
void fwe_line(double x1, double y1, double x2, double y2, int colour);
void fwe_line_pts(const double p[4], int colour);
void fwe_fill_rect(double x1, double y1, double x2, double y2, int colour);
void fwe_fill_rect_pts(const double p[4], int colour);
void fwe_frame_rect(double x1, double y1, double x2, double y2, int colour);
void fwe_frame_rect_f(const float r[4], int colour);

// Primitives in device pixels.
int draw_point(int32_t x, int32_t y, int colour);
void draw_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour);
void draw_line_pts(const int32_t p[4], int colour);
void draw_fill_rect(int32_t l, int32_t t, int32_t r, int32_t b, int colour);
void draw_fill_rect_r(const int32_t r[4], int colour);
void draw_frame_rect(int32_t l, int32_t t, int32_t r, int32_t b, int colour);
void draw_frame_rect_r(const int32_t r[4], int colour);
void draw_quad(const int32_t pts[8], int fill, int edge);
void draw_ellipse(int32_t cx, int32_t cy, int32_t radius, int colour, int32_t a, int32_t b,
                  int32_t pen);
void draw_ellipse_filled(int32_t cx, int32_t cy, int32_t radius, int colour, int32_t a, int32_t b,
                         int32_t pen);
void dl_record_marker();

// Behind lines, frames and fills: table index 0 line, 1 frame, 2 fill.
void draw_device_primitive(int index, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour);
// The colour a primitive draws with: through the logical map, or the device map on printers.
int draw_mapped_colour(int colour);

void draw_reset();
