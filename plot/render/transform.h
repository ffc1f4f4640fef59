// Data-to-device transforms: linear and logarithmic axes, reversed axes, polar angle and
// radius, the inset shrink of printed graphs and the pull-back of off-range segment ends.
// The scale and offset are cached for the viewport they were computed for.
#pragma once

#include <cstdint>

struct CurveRecord;

// Transform cache: scales and offsets, the viewport they belong to, the device box and world
// window they came from, and the reversed-axis flags loaded for them.
extern double &map_x_scale, &map_x_offset, &map_y_scale, &map_y_offset;
extern int& map_cache_vp;
extern int &map_rev_x, &map_rev_y;
extern double &map_box_l, &map_box_t, &map_box_r, &map_box_b;
extern double &map_world_x1, &map_world_y1, &map_world_x2, &map_world_y2;

// While set, values are converted to log10 on log axes (callers set it around data drawing).
extern int32_t& map_log_flag;
// Set by the last transform when its result lay outside the coordinate limit.
extern unsigned char& map_off_range;
// Set while dragging: the off-range test is skipped.
extern unsigned char& map_no_range_check;
// Largest device coordinate handed to the device layer (the 16-bit-safe limit).
extern float& map_coord_limit;
// Set by curve drawing: an off-range point keeps its coordinates within +-2.147e9.
extern unsigned char& map_clip_mode;
// Device x offset of the current bar in a group of side-by-side bars.
extern int32_t& map_bar_shift;
// z scale and offset of the 3-D view.
extern float &map_z_scale, &map_z_offset;

constexpr float MAP_COORD_LIMIT = 32000.0f;
constexpr double MAP_CLIP_LIMIT = 2.147e9;
constexpr double MAP_LOG_OF_NOTHING = -3e30;  // log10 of a value that is not positive
constexpr double MAP_DEG_TO_RAD = 0.017453293;
constexpr double MAP_TWO_PI = 6.2831854;

// Data point of the current graph to device pixels (log, polar, cache), without reversed axes.
void map_to_device(double x, double y, int32_t* dx, int32_t* dy);
// Forgets the cached viewport, so the next transform recomputes the cache.
void map_invalidate_cache();
// Inset mapping of an integer rectangle (x, y, x, y) during device output.
void map_inset_scale_rect(int32_t r[4]);

// Inset scaling of printed graphs (set by page rendering): on/off, per-axis scale factor,
// page extent and frame extent, the box the coordinates come from (left, top, right, bottom)
// and the page's vertical offset.
extern unsigned char& map_inset_on;
extern double (&map_inset_factor)[2];
extern double (&map_inset_page_extent)[2];
extern double (&map_inset_frame_extent)[2];
extern int32_t (&map_inset_box)[4];
extern int32_t& map_inset_v_offset;

// The same as map_to_device with the reversed-axis flags loaded, plus the bar shift when bars
// are drawn side by side.
void map_to_device_shifted(double x, double y, int32_t* dx, int32_t* dy);
// What map_to_device_shifted looks up for each point, taken once for a run of points of the
// current graph (a curve's walk); map_run_point gives the same results while the graph and its
// axes stay as they were, and takes the full path whenever the mapping was changed meanwhile.
struct MapRun {
    bool usable = false;  // not polar
    int rev_x = 0, rev_y = 0;
    bool log_x = false, log_y = false;
};
MapRun map_run_begin();
void map_run_point(const MapRun& run, double x, double y, int32_t* dx, int32_t* dy);
// One coordinate of a value on axis 0 (x) or 1 (y); the _rev form with the reversed flags.
// 0 when off range.
int32_t map_axis_to_device(double value, int axis);
int32_t map_axis_to_device_rev(double value, int axis);
// Device coordinate to a value of axis 0 (x) or 1 (y), with the reversed-axis flags, and
// 10 to the power of it on a log axis while the log flag is set.
float map_device_to_value(double coordinate, int axis);
double map_device_to_value_d(double coordinate, int axis);
// A device point to data of the current graph's plot area (log axes converted).
void map_device_point_to_data(int32_t dx, int32_t dy, double* x, double* y);
// Sets the current viewport's world window to the curve's axes ranges for drawing.
void plot_prepare_ranges(const CurveRecord* curve);

// Switches axis d of an axes record between linear and logarithmic: to log, a range minimum
// that is not positive takes the data extent minimum, or 1e-10 when that is not positive
// either; back to linear, the axis gets automatic tics.
struct GraphRecord;
void map_convert_log_positions(GraphRecord* record, int d);

// The menu commands Log and Reverse: the user picks an axis (the choices show their state);
// in a command file the next word "on" or "off" sets it, any other word toggles it. Log
// converts the positions of notes and lines and redraws; Reverse redraws unless a command
// file runs. Both mark the graph modified.
void map_toggle_log();
void map_toggle_reverse();
// The axis-choice prompts of the two commands.
constexpr int MAP_PROMPT_LOG = 8;
constexpr int MAP_PROMPT_REVERSE = 9;

// A data point of a 3-D graph to the projected device point: x and y as map_to_device, z
// log10 on a log z axis while the log flag is set, scaled by the z scale and offset.
struct MapPoint3;
void map_xyz_to_device(double x, double y, double z, MapPoint3* out);

// Recomputes the cache when the current viewport is not the one it was computed for.
void map_refresh_cache();
// The inset mapping of one coordinate (axis 0 x, 1 y); identity unless output goes to a
// device with inset scaling on.
int32_t map_inset_scale(int32_t c, int axis);
// Sets (on = 1) or clears the reversed-axis flags from the graph's selected axes records.
void map_set_reverse_flags(int on);

// 1 when the curve's values on axis 0 (x) or 1 (y) are dates with a date base: its time
// column is set, is the column of that axis, and the date base is not negative.
int map_is_date_axis(const CurveRecord* curve, int axis);

// log10 x, or -3e30 when x <= 0.
double map_log10(double x);
// 10 to the power x, with x capped at 35.
double map_pow10(double x);

// Computes the cache from a device box (left, top, right, bottom; y grows downwards) and a
// world window (x1, y1 lower left, x2, y2 upper right), with the reversed flags in force.
// A zero world width or height counts as 1.0.
void map_set_cache(double l, double t, double r, double b, double x1, double y1, double x2, double y2);

// World point to device through the cache (after log and polar conversion): truncated
// integers in range; -1, -1 and the off-range flag when off range (clip mode keeps them
// within +-2.147e9).
void map_world_to_device(double x, double y, int32_t& dx, int32_t& dy);

// Inverse of one coordinate through the cache (axis 0 x, 1 y) with the reversed flags,
// before any log conversion.
double map_device_to_world(double coordinate, int axis);

// Polar conversion of a point (radius r, angle a) into the world plane of the polar frame.
struct MapPolar {
    int degrees;          // angles are in degrees
    int origin_deg;       // angle origin in whole degrees
    int clockwise;        // angles increase clockwise
    int reversed;         // the radial axis is reversed
    double range_max;     // the radial range maximum (for the reversed radius)
    double radial_min;    // the radial range minimum m
};
void map_polar_to_world(double radius, double angle, const MapPolar& polar, double& x, double& y);

// Inset mapping of one coordinate c: e = factor x page extent, f = (frame extent - e) / 2,
// result f + (c - box start) / (box end - box start) x e, truncated.
int32_t map_inset_formula(double c, double box_start, double box_end, double factor, double page_extent,
                          double frame_extent);

// Pulls the off-range end of a segment back inside the coordinate limit along the segment;
// off1 and off2 flag the first and the second end. The first t in 0.9 .. 0.2, 0.1 .. 0.02,
// 0.01 .. 0.001 that puts the end strictly inside the limit replaces it and clears both flags;
// when none fits nothing changes.
void map_clip_segment_end(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, int& off1, int& off2);

// Clears the cache and the flags (tests).
void map_reset();

// The axes record that an axes code names in the current graph: 1 the alternate record (when
// there is one), a curve id that curve's private record (when it has one), else the graph.
struct GraphRecord;
struct CurveRecord;
GraphRecord* map_axes_record(int code);
