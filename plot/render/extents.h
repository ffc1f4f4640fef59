// Curve data extents: per-curve minima and maxima with and without error bars, colour range,
// smallest positive values, sorted-x and fast-path flags, and the curve kind from its letters.
#pragma once
#include <cstdint>

struct CurveRecord;

constexpr float EXTENT_EMPTY_MIN = 1e31f;
constexpr float EXTENT_EMPTY_MAX = -1e31f;

extern uint8_t& extent_fast_flag;
extern uint8_t (&extent_explicit_range)[2];  // x, y ranges given by the file being read
extern uint8_t (&extent_visible_part)[2];    // autorange over the part in the other axis's range
extern uint8_t& extent_index_origin;         // first grid index (1 at start-up)
// Test support: the flags above back to their start-up values.
void extent_state_reset();

void extent_reset(CurveRecord* curve);
int extent_scan_curve(CurveRecord* curve, int start_count);
int extent_after_read();
int extent_curve_kind(CurveRecord* curve);
bool extent_has_contour_map();
void extent_graph_z_range();
void extent_set_range_text(int axis, const char* low, const char* high);
void extent_offset_columns(const CurveRecord* curve, int* x_offset_col, int* y_offset_col);
// True when the value is the missing mark (3.4e38) or an infinity (+-3.4028e38).
inline bool extent_is_special(float v) { return v >= 3.4e38f || v <= -3.4e38f; }
