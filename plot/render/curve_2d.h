// Two-dimensional curve rendering: one curve of an x-y or polar graph drawn into its drawing
// object (connecting lines with dashes and breaks, marks every N points, value marks, bars
// with hatching, error bars, infinite values clamped to the border), and the fast path that
// draws plain line curves as batched polylines and keeps a cached copy of big curves.
#pragma once
#include <cstdint>

struct CurveRecord;

// Gap at marks: 0 draws lines through marks, non-zero leaves a gap; 11 leaves the gap but draws
// no mark (the lines pass of a thick curve). The inverse of "Draw connecting lines through
// markers".
extern uint8_t& plot_gap_marks;
extern float& plot_gap_factor;          // 1.7; raised during a thick-line pass
extern uint8_t& plot_lines_pass;        // set during the lines pass: the dash applies at once
extern int32_t& plot_highlight_index;   // point index at which the dash toggles; 0 none
extern int32_t& plot_start_row;         // rows a curve had before a remote load appended; 0 none
extern uint8_t& plot_remote_command;    // a remote command is in progress
extern int& plot_draw_nesting;          // drawing-nesting counter
extern CurveRecord*& plot_curve_drawn;  // the curve being drawn
extern int32_t& plot_bar_half;          // bar half-width in pixels while bars are drawn
// Points the last fast-path call walked (0 when its cache was copied), and whether it kept a
// cache (tests and the benchmark read them).
extern int32_t& plot_fast_walked;
extern uint8_t& plot_fast_cache_used;

// The hatch table: angle per layer (-1 none) and extra density per layer, per bar style 0..13.
constexpr int PLOT_BAR_STYLES = 14;
extern const int8_t plot_hatch_angle[3][PLOT_BAR_STYLES];
extern const uint8_t plot_hatch_extra[3][PLOT_BAR_STYLES];

// Batches of the fast path, and the size above which a curve keeps a cached drawing.
constexpr int PLOT_BATCH_POINTS = 500;
constexpr int PLOT_CACHE_MIN_POINTS = 350;

void plot_curve(CurveRecord* curve, int flag);
void plot_curve_2d(CurveRecord* curve, int flag);
void plot_polyline_fast(int col_x, int col_y, int colour, int dash, int values_per_row, CurveRecord* curve);
void plot_reset_cache(CurveRecord* curve);
void plot_bar_fill(int32_t x, int32_t y, int32_t base_y, const CurveRecord* curve);
void plot_hatch(int32_t left, int32_t top, int32_t right, int32_t bottom, int colour, int angle, int density);
void plot_hatch_line(int32_t y_start, int32_t y_end, int32_t left, int32_t top, int32_t right, int32_t bottom,
                     int colour);
int plot_segment_outside_box(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Clamps an infinite value to its axis: +inf becomes the axis maximum and gives the device
// border + 1, -inf the minimum and the border - 1 (y: beyond the top and the bottom); other
// values give 0 and stay.
int32_t plot_clamp_to_axis(double& value, int axis);

// Bar half-width in pixels from the device x of the axis minimum and of minimum + h, for n bar
// curves and the space between bars (automatic width), or the fixed width (space unused).
int32_t plot_bar_half_width(int32_t x_min_px, int32_t x_plus_h_px, int bar_curves, double space, int automatic);
// Shortens a segment at its marked ends by g pixels each; false when nothing is left.
bool plot_gap_segment(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, double g1, double g2);

// Puts the drawing state back to its start values (tests).
void plot_reset();

