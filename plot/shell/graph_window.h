// The main window's menus kept in step with the current graph (enabled items, check marks and
// the list of graphs in the Window menu), the window title, and the function-key macros.
#pragma once
#include <cstdint>
#include <vector>

#include "plot/platform/win_types.h"

struct GraphRecord;

constexpr int GWIN_LIST_FIRST = 500;  // command of the first Window-list item (the current graph)
constexpr int GWIN_LIST_MAX = 100;    // ids 500-599: 600 onwards are the string help boxes
constexpr int GWIN_KEY_COUNT = 12;    // F1-F12

extern int gwin_window_count;         // graph items at the Window menu's last opening
extern uint8_t gwin_macro_running;    // a key macro is being read

// WM_INITMENUPOPUP: acts only for the top-level popup at that position of the current menu.
void gwin_menu_popup_states(HMENU popup, int position);
void gwin_enable_menu_item(HMENU menu, int id, bool enabled);
// One Window-menu item; `sorted` holds the frame handles of the items added so far.
void gwin_add_window_item(HMENU menu, const GraphRecord* graph, std::vector<int32_t>* sorted, bool minimised);
// The name under which a graph is listed (also the hint of a minimised graph's icon).
void gwin_graph_name(const GraphRecord* graph, char* out, int width, int max);
// Stores the current graph's file name and retitles the main window when the name is new.
void gwin_set_file_name(const char* name);
// The title alone: "<program> - <name>", untouched when the name is the one shown.
void gwin_set_title_name(const char* name);
// Sets the states of every popup of the current main menu again (after a menu swap, a file
// read, a change of the memory state).
void gwin_refresh_menu_states();
// F1-F12 (k = 0-11) from the main window.
void gwin_run_key_macro(int k);
// The fkey keyword: the text (LF line breaks; null clears) and whether its file had full rights.
void gwin_set_key_macro(int k, const char* text, bool full_rights);
const char* gwin_key_macro(int k);

// Sets or clears the check mark of a command in both main menus.
void menu_check(int command, int checked);

void gwin_reset();  // tests
// Ends the pending mirror pick on the axis under the mouse.
void gwin_finish_mirror_pick();
