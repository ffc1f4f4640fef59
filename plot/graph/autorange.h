// Autorange: the data extent of the curves that use an axes record, widened when it is
// degenerate, written into the record's automatic range ends; then the range, tics and
// drawing of the axes.
#pragma once

#include <cstdint>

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

// Restricted autorange, one byte per dimension: while set, the extent scan counts only the
// points inside the other axis's range.
extern uint8_t (&axis_restricted)[3];

// Range-freeze flags: while any is set, autorange does not recompute the ranges.
struct AxisFreezeFlags {
    uint8_t box3d;     // the 3-D box draws its axes (also the 3-D guard of the range computation)
    uint8_t axis;      // an axis is scrolled or drawn
    uint8_t editing;   // manual tics or notes are edited
    uint8_t page;      // graphs are moved, resized, tiled or rendered to a page
};
extern AxisFreezeFlags& axis_freeze;
bool axis_ranges_frozen();

// Scans the current axes record's curves for the extent of dimension d: sets the two auto
// flags, with update_range puts the extent into the automatic ends of `range`, with redraw
// redraws the graph with that axis autoranged.
void axis_data_extent(int d, int redraw, int lo_auto, int hi_auto, int update_range);

// The plot area's pixel rectangle, refreshed by axis_autorange for the drawing that follows;
// the rich-text object prepared over it while axes are drawn; the mirror-copy request flags
// (0 while alternate axes are autoranged, 1 while private axes are drawn).
extern int32_t (&axis_plot_px)[4];
extern int32_t& axis_overlay_obj;
extern uint8_t (&axis_mirror_copy_request)[2];

// Recomputes and draws the axes of the current graph (and of its alternate axes) for an axis
// code: 0 x, 1 y, 2 z (the contour levels on a 2-D graph), 3 all.
void axis_autorange(int code);

// The Autorange menu command (351) for an axis code 0 x, 1 y, 2 z, 3 all, or negative to ask.
void axis_autorange_command(int code);

// Range slots of dimension d: x 0 and 2, y 1 and 3, z 4 and 5.
constexpr int axis_low_slot(int d) { return d == 0 ? 0 : d == 1 ? 1 : 4; }
constexpr int axis_high_slot(int d) { return d == 0 ? 2 : d == 1 ? 3 : 5; }

// Clears the autorange state (tests).
void axis_autorange_reset();
