// Menu command dispatch: every command number (menus, accelerators, tool bars, "/" lines of
// command files, prompt popups) ends here. The routing is a table of rows; a row whose action
// has no owner yet reaches one shared notice instead of doing nothing.
#pragma once
#include <cstdint>

#include "plot/platform/win_types.h"

struct GraphRecord;

// One command of the routing table.
struct CommandRow {
    int id;
    const char* action;               // the action's name
    int (*handler)(int id, LPARAM lp);  // 1 handled, 0 not (the default procedure answers)
    bool document_may_run;            // false: a file read at document level must ask first
};

extern char app_prompt_title[18];    // cleaned menu text of the last command (prompt titles)
extern int32_t app_last_command;
extern int32_t app_popup_axis;       // 0 x, 1 y, 2 z, 3 graph for that answer; -1 other
extern uint8_t app_equation_open;    // the next Open box starts in equation mode

// The entry of every command; only the low 16 bits of id count.
void app_command(int id, LPARAM lp);
// Runs the command's action; 0 for a number without one.
int app_menu_command(int id, LPARAM lp);
// A message box from the string table: caption text n, body n+1 to n+4.
void app_string_help_box(int n);
// The shared handler of commands whose owner is not built yet.
int app_not_available(int id, LPARAM lp);
// The row of a command number, or null.
const CommandRow* app_command_row(int id);
// The whole table, for tests and the command language.
const CommandRow* app_command_rows(int* count);
// Whether the file being read may run this command; asks once per file at document level.
bool app_command_permitted(int id, const char* line);
// The About dialog's procedure.
INT_PTR app_about_dlgproc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
// Restores a minimised graph and makes it current.
void app_activate_graph(GraphRecord* graph);

// Test hook: told of every action reached (notice set when it was the "not available" notice).
using AppDispatchObserver = void (*)(int id, const char* action, bool notice, void* ctx);
void app_set_dispatch_observer(AppDispatchObserver observer, void* ctx);

void app_dispatch_reset();  // tests
