// Mouse dispatch and clickable regions: what a left, right or double click on the graph area
// means, the region pass over the viewports' region words, the frame grips of a graph, the
// mouse modes with their cursors, the pending picks, and the hit tests other parts use to find
// the object under the mouse.
#pragma once
#include <cstdint>

#include "plot/platform/win_types.h"

struct GraphRecord;
struct ViewportRecord;

constexpr int MOUSE_MAX_REGIONS = 30;  // regions counted under one point
constexpr int MOUSE_PICK_NOTE = 10, MOUSE_PICK_CURVE_AXES = 11, MOUSE_PICK_DELETE_AXIS = 12,
              MOUSE_PICK_MIRROR = 13;

extern int32_t& mouse_pencil_mode;
extern int32_t& mouse_select_mode;
extern uint8_t& mouse_move_data_mode;
extern uint8_t& mouse_pending_pick;       // 0 none, else MOUSE_PICK_*
extern uint8_t& mouse_pick_prompt_shown;  // the status line shows a pick prompt
extern uint8_t& mouse_region_armed;       // the region runner acts only while set
extern uint8_t& mouse_region_handled;     // a region command ran in this pass
extern uint8_t& mouse_from_region;        // the running command came from a region
extern uint8_t& mouse_double_click_mark;  // read by the in-place editor
extern int32_t& mouse_pending_click_curve;  // curve timer 48 selects
extern GraphRecord*& mouse_mirror_source;
extern uint8_t& mouse_mirror_axis;
extern uint8_t& mouse_frame_handle_code;  // 0, or 1 move / 2 resize from the corner handles
extern uint8_t& mouse_grid_right_click;   // a right click in the grid area opens the axis popup
extern bool& mouse_text_hits;             // text runs count in hit tests of recorded drawing

// The remembered mouse position in client pixels (app_mouse_x, app_mouse_y).
POINT mouse_last_point();
void mouse_set_last_point(POINT p);

// The press handlers of the main window's graph area.
void mouse_left_down();
void mouse_right_down();
void mouse_double_click();
// The plain left-click handler (also region command 4).
void mouse_left_click();
// Timer 48: the deferred selection of a curve under another one.
void mouse_timer_select();

// Mouse modes: pencil, select, move data.
void mouse_set_mode(int pencil, int select, int move_data);
bool mouse_in_select_mode();  // select mode on and move-data mode off
void mouse_restore_cursor();
// Starts a pending pick with the prompt of that string-table text (790-792).
void mouse_start_pick(int mode, const char* argument, int text_id);

// Regions: collects the viewports whose region word answers this pass under the mouse, depth
// first from `first`; returns the new count (at most MOUSE_MAX_REGIONS).
int mouse_collect_regions(ViewportRecord* first, ViewportRecord** list, int count, int pass);
void mouse_run_region(int count, ViewportRecord* const* list);

// Hit tests at the mouse position.
int32_t mouse_curve_at_cursor(int restore_cursor, int32_t selected, int cycle);
int mouse_axis_at_cursor(GraphRecord** out);
int mouse_axis_object_hit(GraphRecord* record, int d);
int mouse_grid_axis_at_cursor();
int mouse_title_at_cursor(GraphRecord** out, int all_graphs);
int mouse_legend_entry_hit(const int32_t box[4], int double_click);
int mouse_frame_hit(const int32_t rect[4], int mask);
int mouse_frame_corner_hit(int x2, int y2, int top);
int mouse_panel_button_at_cursor();

// Graph lookups and the repaint of a rectangle.
GraphRecord* gwin_graph_of_object(int32_t handle);
GraphRecord* gwin_graph_at_cursor(int page_conversion, int keep, int need);
GraphRecord* gwin_graph_under_cursor();
void gwin_repaint_rect(const int32_t rect[4]);

// Erases the cross-hair cursor before the graph changes under it.
void crosshair_erase();

void mouse_reset();  // tests
