// Point cursors: ten slots that walk a curve's data point by point (only what
// other components call so far).
#pragma once

#include <cstdint>

// Next point of slot n; with interpolation on, y is interpolated at wanted_x.
// Returns the delivered counter, 0 when the curve is exhausted.
int32_t pts_next_at_x(float* x, float* y, int32_t n, float wanted_x);

// The third value (z, or the grid value) of the last step of any slot.
extern float pts_z;
// Interpolations that found no pair of points around the wanted x.
extern int32_t pts_interp_failures;
