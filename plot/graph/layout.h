// Plot-area layout: the margins that leave room for tic labels and titles around a graph's
// plot area, the forced aspect of polar and 3-D plot areas, tic lengths, and the placing of
// a graph from a page-fraction rectangle.
#pragma once

#include <cstdint>

// Page fractions x1, y1, x2, y2 (0, 0 the lower left) set by the "pos" keyword, and whether
// they are pending.
extern float (&layout_pending_rect)[4];
extern unsigned char& layout_pending_position;
// Set while graph_add builds a graph.
extern unsigned char& layout_creating_graph;
// Raised while start-up adds the first graph: the start-up files come before any prompt.
extern unsigned char& layout_startup_graph;
// The device's vertical-to-horizontal pixel ratio.
extern float& layout_pixel_aspect;

// Single-precision widening of the polar margins.
constexpr float LAYOUT_POLAR_K = 0.07f;
// Smallest width or height of a page-fraction rectangle, in device units.
constexpr float LAYOUT_MIN_POSITION = 10.0f;

// Shrinks a frame's float rectangle (device units, y up) to the 2-D plot area.
void layout_plot_margins(float& left, float& bottom, float& right, float& top, int polar);

// Tic length of a plot area of w x h pixels: truncate(0.02 x min(w, h) - 1).
int layout_tic_length(int width, int height);

// Aspect used by layout_force_aspect: the pixel aspect times a non-zero factor; with factor 0
// on a polar graph whose sides differ in being centred, halved when the angular side is not
// 'c' and doubled when the radial side is not 'c'. polar_side may be null for other graphs.
double layout_aspect(double factor, const char* polar_side);

// Shrinks the rectangle about its centre to height = a x width.
void layout_force_aspect_by(float& left, float& bottom, float& right, float& top, double a);

// The pending page fractions as a rectangle of the page area (x0, y0, x1, y1, y up). A result
// narrower or lower than 10 units drops the pending position and gives the whole page;
// returns whether the position was kept.
int layout_page_position(const float page[4], float out[4]);

struct GraphRecord;

// The last plot-area pixel rectangles of the current graph (2-D and 3-D layouts) and the one
// in use.
extern int32_t (&layout_plot_rect_2d)[4];
extern int32_t (&layout_plot_rect_3d)[4];
extern int32_t* layout_plot_rect;

// Adds a new graph to the page and makes it current; an empty current graph is reused.
void graph_add();
// Lays out the current graph: the plot area inside its frame, its curves' objects and grid
// objects, its tic lengths, and re-places its titles.
void layout_graph();
// Shrinks a float rectangle (left, bottom, right, top) about its centre to the aspect: the
// pixel aspect times a non-zero factor, or with factor 0 the current polar graph's sides.
void layout_force_aspect(float rect[4], double factor);
// Extra margin needed for the titles of private axes on a side (0 left, 1 bottom).
int layout_room_for_private_titles(int start, int side);
// Clears and hides the title, axis, auxiliary-axis and grid objects of one dimension.
void layout_clear_axis_objects(GraphRecord* graph, int d);
// Draws the current graph's frame chrome on the screen: the page background in the gaps, the
// bevel and outlines, the caption strip with five buttons (chrome objects 0-4 with region
// codes 52, 50, 52, 50, 51), grips on a frame without border, and the plot area (outlined
// with the flag). On a device: the plot area is cleared when graphs below overlap it.
void layout_draw_frame(int flag);
// Grows an integer rectangle by n pixels on every side (negative n shrinks it).
void layout_inflate_rect(int32_t r[4], int n);

// Border width used when the main window's border cannot be measured.
constexpr int LAYOUT_BORDER_FALLBACK = 4;

// Caption strip height of a graph's frame in pixels: 0 when the caption-size preference (the
// frame border setting) is 0, else that value, one and a half times it on screens wider than
// 700 pixels. The frame's border width is the preference itself.
int layout_caption_height();
int layout_frame_border();

// Clickable-region codes of the frame and its caption buttons.
constexpr int LAYOUT_CODE_FRAME = 4;
constexpr int LAYOUT_CODE_RESIZE = 50;
constexpr int LAYOUT_CODE_MOVE = 51;
constexpr int LAYOUT_CODE_CLOSE = 52;

// Converts the pending page fractions into a float rectangle of the page area (a position
// smaller than 10 units is dropped and gives the whole page); with apply and a pending
// position, moves the current graph there when it has no curves yet.
void layout_apply_page_position(float out[4], int apply);
// Draws a button glyph in the rectangle shrunk by 0.35 of its width: types 0-3 triangles
// pointing left, down, right and up; 10 a horizontal bar. The rectangle is left as it was.
void layout_draw_button_glyph(int32_t r[4], int type, int colour);
// The colour a polar frame fills its circle with on a device (-1 none).
extern int& layout_polar_frame_colour;

// Restores the defaults (tests).
void layout_reset();
// A graph move or resize has reached the stage where the drag shows its read-out.
extern uint8_t layout_drag_readout;
