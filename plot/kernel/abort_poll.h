// User-abort polling and modal waits: long operations ask whether the user pressed Esc or the
// right or middle button in the main window; helpers flush pending input, wait for a key or a
// click, keep mouse messages flowing while the left button is held, and peek at keys.
#pragma once
#include "plot/platform/win_types.h"

// The abort polling switch: on at start; page rendering and the 3-D animation turn it off.
extern BYTE poll_enabled;

// 1 when the user asked to cancel. Pending key and mouse messages are removed, not dispatched.
// The queue is looked at only when POLL_INTERVAL_MS have passed since the last look (or after
// poll_reset); polls in between answer 0 at once. The print abort dialog is pumped every time.
constexpr int POLL_INTERVAL_MS = 50;
int poll_user_abort();
// Shows the text (status line, else the trace) and waits for a character or a button press.
void poll_wait_key_or_click(const char* text);
void poll_flush_keys();     // every pending WM_KEYFIRST..WM_KEYLAST message of the thread
void poll_flush_clicks();   // every pending WM_LBUTTONDOWN..WM_MBUTTONDBLCLK message
// 1 while the left button is held and no WM_LBUTTONUP waits for the main window.
int poll_left_button_down();
void poll_pump_while_dragging();
// While the key is held, takes keyboard messages and dispatches them.
void poll_wait_key_release(int vk);
// Removes one pending keyboard message: its character when it is WM_CHAR, else translates
// it and gives 0; 0 when none waits.
int poll_key_char();
int poll_key_char_alias();
int poll_syscommand_pending();   // whether a WM_SYSCOMMAND waits (not removed)
// Removes a pending WM_LBUTTONDOWN ('l') or WM_RBUTTONDOWN (another letter); whether there was one.
int poll_take_button(int which);
void poll_reset();   // test support: polling on, and the next poll looks at the queue

