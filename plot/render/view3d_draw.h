// 3-D graph drawing (only what other components call so far).
#pragma once

#include <cstdint>

// Number of x-y curves stacked along z in a 3-D graph (0 when they are not stacked).
int view3d_stack_count();
// One tic of a 3-D box axis at a value (its three projected tic points out, x and y pairs);
// returns 1 when it was drawn.
int view3d_draw_tic(double value, const char* text, int axis, int32_t points[6]);
// The grid line of a 3-D box axis at a value, across the box's far walls through the tic points.
void view3d_draw_grid_line(double value, int axis, const int32_t points[6]);

struct CurveRecord;
// Draws a 3-D graph: one curve when `one` is set, else all.
void view3d_draw_graph(CurveRecord* curve, int one, int flags);
