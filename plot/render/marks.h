// Data-point marks: the mark shapes and character marks drawn at a device point, error bars,
// the device half-sizes of marks and error-bar caps for the current graph, tic lengths, and
// the colour ramp that turns a colour-column value into the point colour.
#pragma once
#include <cstdint>

// Mark types that are not shape numbers of the style table.
constexpr int MARK_DASH = 30;
constexpr int MARK_DOT = 99;
constexpr int MARK_CHAR = 200;  // 200 and up: a character mark
constexpr int MARK_VALUE_X = 201, MARK_VALUE_Y = 202, MARK_VALUE_Z = 203;

// Half-sizes (x, y) of marks and of error-bar caps, in device units.
extern int32_t (&cstyle_mark_half)[2];
extern int32_t (&cstyle_cap_half)[2];
// While non-zero every mark is drawn in this colour (composite marks use it).
extern int32_t& cstyle_override_colour;
// Character marks: the character, the text (null = none) and the character's offsets.
extern uint8_t& cstyle_mark_char;
extern const char*& cstyle_mark_text;
extern int8_t (&cstyle_mark_offset)[2];
// The colour that colour 19 stands for (19 the RGB slot, or 7 grey).
extern uint8_t& cstyle_point_colour;
// Set by the curve drawing while it draws bars, with the bars' half-width in pixels.
extern uint8_t& cstyle_bars_mode;
extern int32_t& cstyle_bar_cap_half;
// Device y of the bar base while bars are drawn (error bars draw only the half away from it).
extern int32_t& cstyle_bar_base_y;
// Devices whose pixels are not square, with their aspect (set by the print layer).
extern uint8_t& cstyle_nonsquare_pixels;
extern float& cstyle_device_aspect;
// Output frame rectangle during device output (left, top, right, bottom), all 0 = none.
extern int32_t (&cstyle_output_frame)[4];
// PostScript output and colourless devices (set by the print layer).
extern uint8_t& cstyle_postscript;
extern uint8_t& cstyle_device_colour;

// One mark of a type centred on device point (x, y).
void cstyle_draw_mark(int32_t x, int32_t y, int type, int colour);
// One error bar of data point (x, y) along axis 0 (x) or 1 (y); ends bit 0 the upper half,
// bit 1 the lower half; (px, py) is the point's device position.
void cstyle_draw_error_bar(double x, double y, double error, int colour, int axis, int mark_drawn,
                           int32_t px, int32_t py, int ends);
// Half-length of an error bar in data units (positive).
double cstyle_error_half_width(double value, double error);
// Sets the mark and cap half-sizes of the current graph.
void cstyle_update_mark_sizes(double aspect);
// Tic length in device units for the current graph.
int plot_tic_length(int major);
// Sets the point colour for a colour-column value.
void cstyle_colour_ramp(double value);
// The spectrum or grey colour for t in [0, 1] (clamped) as r, g, b.
void cstyle_ramp_rgb(double t, int gray, int rgb[3]);

// Puts the mark state back to its start values (tests).
void cstyle_marks_reset();

