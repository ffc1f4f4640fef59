// Mouse dispatch and clickable regions (only what other components call so far).
#pragma once
#include "plot/platform/win_types.h"

// The last mouse position that the main window recorded, in client pixels.
POINT mouse_last_point();
// Set the mouse cursor of the current mode (the low-memory cursor while memory is short).
void mouse_restore_cursor();

// Remember the mouse position (the main window does this on every mouse message).
void mouse_set_last_point(POINT p);
// Whether text runs count in hit tests of recorded primitives.
extern bool mouse_text_hits;
// Repaint a rectangle of the main window from what lies below the objects there.
void gwin_repaint_rect(const int32_t rect[4]);

// The press handlers of the main window (at app_mouse_x, app_mouse_y).
void mouse_left_down();
void mouse_right_down();
void mouse_double_click();
// Mouse modes: pencil, select, move data.
void mouse_set_mode(int pencil, int select, int move_data);
bool mouse_in_select_mode();   // select mode on and move-data mode off
extern int mouse_pending_pick; // the pending pick mode, 0 none
// The frame hit code of a rectangle at the mouse; with mask 0, -1 near a corner, else 0.
int mouse_frame_hit(const int32_t r[4], int mask);
// Erases the cross-hair cursor before the graph changes under it.
void crosshair_erase();
