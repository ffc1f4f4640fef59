// Autorange: the data extent of the curves that use an axes record, widened when it is
// degenerate, written into the record's automatic range ends; then the range, tics and
// drawing of the axes.
#pragma once

// Start values of an extent scan.
constexpr double AXIS_EXTENT_NONE_HIGH = -9.999999999e30;
constexpr double AXIS_EXTENT_NONE_LOW = 9.999999999e30;

// Orders an extent and widens an empty one: equal ends move apart by a tenth of their value,
// or by 0.1 when it is 0.
void axis_widen_extent(double& lo, double& hi);

// Orders the ends of a range; equal ends get the high end raised by 1.
void axis_order_range(double& lo, double& hi);

// Which curves count for an axes record of role r in one dimension, given each curve's axes
// code: those on r; when none is, those on the other of the main (0) and alternate (1) axes;
// when none is either, every curve. Fills counts[i] with 1 or 0; returns how many count.
int axis_counting_curves(int role, const int* codes, int n, unsigned char* counts);
