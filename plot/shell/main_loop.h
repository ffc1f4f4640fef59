// The message loop and the main window procedure: painting from the display lists, laying the
// page out again on a size change, tracking the window rectangle, the close box and the end
// of a session. Keys, mouse, menus and timers of the main window are handled elsewhere.
#pragma once
#include <cstdint>

#include "plot/platform/win_messages.h"

// 1 shutdown running, 2 close the graphs, 4 leave the message loop, 8 final shutdown.
extern uint8_t app_quit_bits;
extern int8_t app_menu_state;        // -1 none open, 1 the main menu open, -2 just closed
extern int32_t app_wndproc_depth;

// Runs the loop until bit 4 of app_quit_bits or a quit message; returns the quit value.
int app_message_loop();
LRESULT app_main_wndproc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
void app_paint(HWND hwnd);
// Keeps the saved window rectangle and size type in step with the window (WM_MOVE, WM_SIZE).
void app_track_window_rect(HWND hwnd, int size_type, UINT msg);
// Run the action of a timer id; also runs the commands of clickable regions with an argument.
void app_on_timer(int id, int argument);

void app_main_loop_reset();  // tests
