// Axis drawing and tic labels: the axis line, major and minor tic marks (mirrored on the far
// side of the plot), grid lines and the tic labels of one axis of the current axes record,
// linear axes from their label run and log axes by decades.
#pragma once

#include <cstdint>

#include "plot/graph/tic_labels.h"

// Axis ends of the axis being drawn in world units (log10 on log axes), pulled inward by 1e-5
// of the span; the axis line position; the axis colour; the outermost device coordinate that
// tic labels reached per side (0 left, 1 bottom, 2 right); the x labels left of the plot's
// right edge.
extern double (&axis_ends)[2];
extern int32_t& axis_line_pos;
extern int& axis_colour;
extern int32_t (&axis_label_extent)[3];
extern int& axis_labels_in_view;

// Marker for a tic whose label is suppressed (the tic still carries no text).
extern const char* const AXIS_NO_LABEL;
// Label-only mode: set while manual tics are drawn (their labels are used as typed, they are
// never replaced by themselves, and grid density 'm' draws their grid lines).
extern uint8_t& axis_manual_mode;
// Colour counter of mirror tags: the last colour handed out (1 .. 15, then back to 0).
extern uint8_t& axis_mirror_tag_counter;
// While an axis far from zero is drawn: the low end of its range, subtracted before mapping.
extern double& axis_value_shift;

struct GraphRecord;

// The tic look of the settings: tics centred on the axis (the direction setting is non-zero)
// or pointing out of the plot (a negative tic size factor); otherwise they point into it.
int axis_tics_cross();
int axis_tics_outside();

// Draws axis d of the current axes record.
void axis_draw(int d);
// Coordinate of the other axis at which axis d is drawn.
double axis_cross_value(int d, int use_alternate);
// Whether the axis's range is far from zero: (max + min) / (max - min) > 100000.
int axis_far_from_zero(int d);
// The tic and label pass of one axis at the cross value.
void axis_draw_line_tics(double cross, int d);
void axis_draw_tics_labels(double cross, int d, TicLabelBuffer& buffer);
// Draws one tic (grid line, tic marks, label); returns its device position along the axis.
int32_t axis_draw_tic(double value, double cross, const char* text, int d, int major);
// Places one tic label at a device point.
void axis_draw_tic_label(const char* text, int32_t x, int32_t y, int d);
// Widens the label extent of a side.
void axis_note_label_extent(int32_t coordinate, int side);
// Decades, minor tics and decade labels of a log axis.
void axis_log_draw(double low, double cross, int label_decades, int d);
// Outline of the plot area when the graph has a border.
void axis_draw_frame_box();
// Anchor of the mirror tag near the far end of axis d of an axes record.
void axis_end_tag_position(const GraphRecord* record, int d, int32_t* x, int32_t* y);

// Menu commands 356 and 355: toggle the major or minor tics of the axis the axis prompt names.
void axis_toggle_major_tics();
void axis_toggle_minor_tics();
// Asks where axis d is drawn: a side of a polar graph, else the other axis's coordinate.
void axis_prompt_position(int d);

// Clears the drawing state (tests).
void axis_draw_reset();
