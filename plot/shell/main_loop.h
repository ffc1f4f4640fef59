// The message loop and the main window procedure: painting from the display lists, laying the
// page out again on a size change, tracking the window rectangle, keys, characters and mouse
// messages routed to their handlers, activation, menus, the cursor shape, the close box, the
// end of a session, and the single shell timer with its table of actions.
#pragma once
#include <cstdint>

#include "plot/platform/win_messages.h"

struct GraphRecord;

// 1 shutdown running, 2 close the graphs, 4 leave the message loop, 8 final shutdown.
extern uint8_t app_quit_bits;
extern int8_t app_menu_state;        // -1 none open, 1 the main menu open, -2 just closed
extern int32_t app_wndproc_depth;
extern uint8_t app_reopen_style_menu; // the loop opens the Style menu again
extern uint8_t app_active;           // the program is the active application
extern uint8_t app_ignore_click;     // a click within 100 ms of activation is not taken
extern uint8_t app_status_height;    // height of the status strip, 0 when hidden
extern int32_t app_timer_id;         // the running shell timer, 0 none
extern uint8_t app_timer_fired;      // set after each timer message
extern uint8_t app_current_timer;    // the id app_on_timer runs
extern int32_t app_mouse_x, app_mouse_y;  // last mouse position in client pixels
extern int app_quit_key;             // the quit key of the command language, 0 none

// Runs the loop until bit 4 of app_quit_bits or a quit message; returns the quit value.
int app_message_loop();
LRESULT app_main_wndproc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
void app_paint(HWND hwnd);
// Cursor shape for the mouse position; mode 1 a message of the main window, 2 a menu closed.
void app_update_cursor(int mode);
int app_handle_cursor();
// Keeps the saved window rectangle and size type in step with the window (WM_MOVE, WM_SIZE).
void app_track_window_rect(HWND hwnd, int size_type, UINT msg);
// The single shell timer on the main window: starting one stops the one running.
void app_timer_start(int id, int milliseconds);
void app_timer_stop();
// Run the action of a timer id; also runs the commands of clickable regions with an argument.
void app_on_timer(int id, int argument);
void app_set_last_command(int command);
// Check mark of a command's menu item; the command becomes the last command.
void app_check_menu_item(int on, int command);
void app_print_failed_message();

void app_main_loop_reset();  // tests
