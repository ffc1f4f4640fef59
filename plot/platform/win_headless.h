// Synthetic input and read-back of the platform layer, for headless runs and tests: input is
// handed to the toolkit as real events of the window's widget, so it goes through the same
// translation as a user's, and a window's pixels can be read from its buffer.
#pragma once
#include "plot/platform/win_gdi.h"
#include "plot/platform/win_types.h"

constexpr DWORD WIN_INJECT_SHIFT = 0x04;   // same bits as MK_SHIFT / MK_CONTROL
constexpr DWORD WIN_INJECT_CONTROL = 0x08;
constexpr DWORD WIN_INJECT_ALT = 0x20;

enum class WinMouseAction { move, press, release };
// A mouse event at client point (x, y) of hwnd; button is VK_LBUTTON, VK_RBUTTON, VK_MBUTTON
// (ignored for move); `held` lists the buttons down after the event as MK_ bits.
void win_inject_mouse(HWND hwnd, WinMouseAction action, int x, int y, int button, DWORD mods);
// A key press or release of virtual key vk on hwnd's widget (a control takes it natively).
void win_inject_key(HWND hwnd, int vk, bool down, DWORD mods);
// Types Windows-1252 text into hwnd (an edit control or a combo box's edit).
void win_inject_text(HWND hwnd, const char* text);
// Clicks a button control, or picks item `index` of a list or combo box as a user would.
void win_inject_click(HWND control);
void win_inject_pick(HWND list_or_combo, int index, bool double_click);
// The program as a whole gains (true) or loses the activation, as when the user switches to
// or from another program: a toolkit application-state change, so every top-level window gets
// WM_ACTIVATEAPP through the same translation as a real one.
void win_inject_app_activation(bool active);
// Runs the toolkit's pending events without taking messages from the queue.
void win_pump_toolkit();
// Renders the window's widgets now, as a display would (owner-drawn list items included).
void win_render(HWND hwnd);

// The window's client buffer (0x00RRGGBB, `stride` pixels a row); null when it has none.
const uint32_t* win_window_pixels(HWND hwnd, int* width, int* height, int* stride);
// One client pixel as COLORREF-ordered 0x00BBGGRR; CLR_INVALID outside.
COLORREF win_read_pixel(HWND hwnd, int x, int y);

// Called with each dialog once WM_INITDIALOG has run and before its modal loop starts, so a
// test can answer it (set texts, click buttons, post commands). Null removes it.
using WinDialogHook = void (*)(HWND dialog, void* ctx);
void win_set_dialog_hook(WinDialogHook hook, void* ctx);
// Called each time a popup menu is opened by the menu loop (TrackPopupMenu, Alt+letter), with
// the menu and the window that owns the loop; a test posts its keys or picks from here.
using WinMenuHook = void (*)(HMENU menu, HWND owner, void* ctx);
void win_set_menu_hook(WinMenuHook hook, void* ctx);
// Whether the window shows a menu bar, and its item texts as shown (UTF-8), for tests.
bool win_menu_bar_shown(HWND hwnd);
