// Page rendering and page layout: every visible graph laid out again at its place on the paper
// and drawn onto the output print_begin opened (printer, metafile file, clipboard), the page
// geometry (paper, page area centred on it, page offset, page units of 1/576 inch) and the
// conversions between window and page coordinates.
#pragma once
#include <cstdint>

#include "plot/platform/win_types.h"

struct GraphRecord;

constexpr int PAGE_UNITS_PER_INCH = 576;
constexpr float PAGE_PAPER[2] = {11.0f, 8.5f};  // landscape width, height; portrait swaps them

extern bool page_rendering;      // a page is being rendered to a printer or metafile
extern bool page_view_open;      // the print preview renders into an in-memory metafile
extern int page_orientation;     // 0 landscape, 1 portrait
extern float page_size[2];       // page area in inches (width, height), default 8 x 6
extern float page_offset[2];     // page offset in inches
extern int page_resolution[2];   // device pixels per inch while rendering (576 for metafiles)
extern float page_res_ratio;     // vertical to horizontal resolution
extern float page_extent_f[4];   // the page area in device units while rendering
extern uint8_t page_scale_text_by_graph;  // per-graph text scaling (default on)
extern float page_base_text_size;         // base text size in points
extern float page_text_scale;             // the text scale of the graph being drawn

// (0, 0, w, h): the paper at the device resolution.
void page_paper_rect(float out[4]);
// The page area centred on the paper at the device resolution (device units).
void page_area_on_paper(float out[4]);
// The page rectangle in the window: the window scaled by page size / paper size, centred.
void page_rect_in_window(int32_t out[4]);
// sqrt(width x height) of a viewport's rectangle.
float page_graph_size(int32_t viewport);
// A graph's stored rectangle scaled from the window to the page rectangle on the output.
void page_graph_rect(const GraphRecord* graph, int32_t out[4]);
// Window pixels to page units and back; prev (may be null) gets the values before conversion.
void page_window_to_page(int32_t* x, int32_t* y, int32_t* prev);
void page_to_window(int32_t* x, int32_t* y, int32_t* prev);
void page_rect_to_window(int32_t r[4]);
void page_rect_window_to_page(int32_t r[4]);
// The page area, and a graph's stored rectangle, in page units on the paper (576 per inch).
void page_area_on_paper_units(int32_t out[4]);
void page_graph_paper_rect(const GraphRecord* graph, int32_t out[4]);
// Stores a graph's position from its rectangle in window pixels of the page view.
void page_graph_set_from_window(GraphRecord* graph, const int32_t rect[4]);
// For x and y: fraction = rectangle extent / page rectangle extent; with grow, the page area
// is scaled by the fractions (a size of 0 or less is refused). True when a fraction exceeds 1.
bool page_size_from_rect(const int32_t rect[4], float fractions[2], int grow);
// Sets the page area; sizes of 0 or less are refused (false).
bool page_set_size(float width, float height);

// Renders every visible graph on a new output (print_begin .. print_end).
void page_render(const char* busy_text);
// Lays out and draws one graph on the current output.
void page_draw_graph(GraphRecord* graph, float aspect, int rebuild_buckets);
// After rendering: every graph back at its screen place and drawn again.
void page_redraw_screen_layout();
// Stores every visible graph's frame rectangle as its page position; in the page view, where
// the positions are kept as they were moved, it renders the page view again.
void page_store_graph_positions();

// Puts the page state back to its start values (tests).
void page_reset();

// Fills a rectangle of the page in a logical colour.
void page_fill_rect(const RECT* rect, int logical_colour);
// The page's area in device pixels.
void page_area_rect(RECT* out);
