// Menu command dispatch: app_command takes every command number, records it and its menu text,
// answers prompt popups, and hands the rest to app_menu_command, which routes it through the
// command table, the Window list and the string help boxes.
#include "plot/shell/dispatch.h"
#include "plot/shell/undo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "plot/data/clipboard.h"
#include "plot/data/coldef.h"
#include "plot/data/command_line.h"
#include "plot/data/reader.h"
#include "plot/data/save_writer.h"
#include "plot/graph/autorange.h"
#include "plot/graph/axis_draw.h"
#include "plot/graph/axis_popup.h"
#include "plot/graph/grid.h"
#include "plot/graph/legend.h"
#include "plot/graph/graph.h"
#include "plot/graph/layout.h"
#include "plot/kernel/device.h"
#include "plot/kernel/memory.h"
#include "plot/kernel/strings.h"
#include "plot/kernel/trace.h"
#include "plot/kernel/viewport.h"
#include "plot/platform/win_clipboard.h"
#include "plot/platform/win_dialog.h"
#include "plot/platform/win_gdi.h"
#include "plot/platform/win_menu.h"
#include "plot/platform/win_messages.h"
#include "plot/platform/win_system.h"
#include "plot/render/curve_style.h"
#include "plot/render/page.h"
#include "plot/render/preview.h"
#include "plot/render/print.h"
#include "plot/render/print_menu.h"
#include "plot/render/redraw.h"
#include "plot/render/transform.h"
#include "plot/shell/curve_menu.h"
#include "plot/shell/curve_toolbar.h"
#include "plot/shell/graph_window.h"
#include "plot/shell/help.h"
#include "plot/shell/main_loop.h"
#include "plot/shell/messages.h"
#include "plot/shell/mouse.h"
#include "plot/shell/prompts.h"
#include "plot/shell/remote.h"
#include "plot/shell/selection.h"
#include "plot/shell/settings.h"
#include "plot/shell/shutdown.h"
#include "plot/shell/text_styles.h"
#include "plot/shell/toolbar.h"
#include "plot/shell/startup.h"

// Turns a command number into one handler call. app_command deals with popup answers and remote
// commands itself and sends the rest down to app_menu_command, which finds ordinary commands in
// kRows by binary search. Handlers report to an optional observer through reached and return
// nonzero when the command counts as handled. While a command file is being read, rows marked kAsk
// need permission before they run, and an exit is put off until the file is done.
char app_prompt_title[18] = "";
int32_t app_last_command = 0;
int32_t app_popup_answer = 0;
// Axis of the last popup answer, 0 to 3, or -1 when the answer names none.
int32_t app_popup_axis = -1;
uint8_t app_equation_open = 0;

namespace {

AppDispatchObserver g_observer = nullptr;
void* g_observer_ctx = nullptr;

// Handlers call this before they act, so the observer hears of a command even if its action opens
// a box or ends the program. The notice flag marks commands that were answered with a status text
// only.
void reached(int id, const char* action, bool notice = false) {
    if (g_observer) g_observer(id, action, notice, g_observer_ctx);
}

// Declared early because the table needs the handlers, while some handlers look up their own row.
const CommandRow* row_of(int id);

// ---- handlers of the rows whose owners exist ----

int exit_program(int id, LPARAM) {
    reached(id, "app_shutdown");
    app_quit_bits = 0;
    // Shutting down in the middle of a command file would cut the read short. Only a bit is set
    // here, and app_command shuts down once no file is being read.
    if (rd_in_command_file()) app_quit_when_done |= 1;
    else app_shutdown(1);
    return 1;
}

int refresh_window(int id, LPARAM) {
    reached(id, "invalidate client area");
    if (app_main_window) InvalidateRect(app_main_window, nullptr, TRUE);
    return 1;
}

int close_graph(int id, LPARAM) {
    reached(id, "graph_delete");
    if (app_embedded) {
        // An embedded graph is closed without the question about saving.
        graph_delete(0);
        return 1;
    }
    const int answer = save_ask_save_changes(0, app_settings.safety_close_graphs);
    if (answer) graph_delete(0);
    // A cancel returns 0, which app_command takes as not handled, so it does not go on to a
    // pending shutdown.
    return answer;
}

int save_graph(int id, LPARAM) {
    reached(id, "save_write_file(2)");
    save_write_file(2);
    return 1;
}

int save_graph_as(int id, LPARAM) {
    reached(id, "save_write_file(3)");
    save_write_file(3);
    return 1;
}

int swap_menus(int id, LPARAM) {
    reached(id, "menu swap");
    app_swap_main_menu();
    return 1;
}

int curve_toolbar(int id, LPARAM) {
    reached(id, "ctb_open");
    ctb_open();
    return 1;
}

int next_graph(int id, LPARAM) {
    reached(id, "graph_view_next");
    graph_view_next();
    return 1;
}

int close_all_graphs(int id, LPARAM) {
    reached(id, "graph_close_all");
    // Unlike closing one graph, a cancel here still counts as handled.
    if (!save_ask_save_changes(1, app_settings.safety_close_graphs)) return 1;
    HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    // Output is off while the graphs go, so the closings are not drawn one by one. It is restored
    // before the new graph is added.
    const bool output = fwe_output;
    fwe_output = false;
    graph_close_all(0);
    fwe_output = output;
    SetCursor(old);
    mouse_restore_cursor();
    // The program goes on with a fresh graph instead of none.
    graph_add();
    if (app_main_window) InvalidateRect(app_main_window, nullptr, FALSE);
    return 1;
}

int style_toggle(int id, LPARAM) {
    switch (id) {
    case 300: reached(id, "cstyle_toggle_marks"), cstyle_toggle_marks(); break;
    case 301: reached(id, "cstyle_toggle_connect"), cstyle_toggle_connect(); break;
    case 302: reached(id, "cstyle_toggle_dash"), cstyle_toggle_dash(); break;
    case 303: reached(id, "cstyle_toggle_error_bars"), cstyle_toggle_error_bars(); break;
    default: reached(id, "cstyle_toggle_bars"), cstyle_toggle_bars(); break;
    }
    return 1;
}

int autorange(int id, LPARAM) {
    if (page_view_open) {  // in the page view: fit the page to the window
        reached(id, "page_view_fit");
        page_view_fit();
        page_view_paint(0, 0, 0);
        return 1;
    }
    reached(id, "axis_autorange_command");
    axis_autorange_command(3);
    return 1;
}

int axis_option(int id, LPARAM) {
    switch (id) {
    case 352: reached(id, "map_toggle_log"), map_toggle_log(); break;
    case 355: reached(id, "axis_toggle_minor_tics"), axis_toggle_minor_tics(); break;
    case 356: reached(id, "axis_toggle_major_tics"), axis_toggle_major_tics(); break;
    default: reached(id, "map_toggle_reverse"), map_toggle_reverse(); break;
    }
    return 1;
}

// Open, Add Curve and Add Function: the add-a-curve verb (the file-or-equation prompt).
int add_curve(int id, LPARAM) {
    const CommandRow* r = row_of(id);
    reached(id, r ? r->action : "crv_run_command(0)");
    // Open clears the equation flag and Add Function sets it; the third command on this handler,
    // 252, leaves it as it was.
    if (id == 101) app_equation_open = 0;
    if (id == 259) app_equation_open = 1;
    // With memory short the command is reported and counts as handled, but no curve is added.
    if (!mem_shortage) crv_run_command(0);
    return 1;
}

// Print, Page Setup and the print settings menu.
int print_page(int id, LPARAM) {
    reached(id, "print_command");
    // The page view is closed first, so that printing does not start with it open.
    page_view_close();
    print_command(nullptr);
    return 1;
}

int page_view_command(int id, LPARAM) {
    reached(id, id == 107 ? "page_view_toggle(1)" : "page_view_toggle(0)");
    page_view_toggle(id == 107 ? 1 : 0);
    return 1;
}

int page_setup(int id, LPARAM) {
    reached(id, "print_command QM_PGSET");
    print_command("QM_PGSET");
    return 1;
}

int print_settings(int id, LPARAM) {
    reached(id, "print_settings_menu");
    print_settings_menu();
    return 1;
}

// The lines of save files that reach curve attributes, ranges, grid and legend: their
// command-file forms run; typed at the keyboard their boxes and pickers are not built yet.
bool answers_from_file() { return cmd_file_depth != 0 || sz_word_list[0] != nullptr; }

int curve_attributes(int id, LPARAM lp) {
    if (!answers_from_file()) return app_not_available(id, lp);
    reached(id, "curve attribute pickers");
    style_attributes_menu();
    return 1;
}

int grid_toggle(int id, LPARAM lp) {
    if (!answers_from_file()) return app_not_available(id, lp);
    reached(id, "axis_apply_grid");
    axis_apply_grid();
    return 1;
}

int grid_density(int id, LPARAM lp) {
    if (!answers_from_file()) return app_not_available(id, lp);
    reached(id, "axis_grid_dialog");
    axis_prompt_grid_density();
    return 1;
}

int legend_command(int id, LPARAM lp) {
    if (!answers_from_file()) return app_not_available(id, lp);
    reached(id, "legend_toggle");
    legend_toggle();
    return 1;
}

int define_columns(int id, LPARAM) {
    reached(id, "coldef_define_columns");
    coldef_define_columns(0, nullptr);
    return 1;
}

// Pasted data are a document: whatever wrote them, they may not run the guarded commands
// silently.
void read_pasted(bool boxes) {
    // The rights, message setting and file name are shared with the reader, so they are saved here
    // and put back after the read. There is no return in between; one added there would leave the
    // lowered rights in force.
    const uint8_t rights = app_read_full_rights, messages = app_messages_on;
    const std::string reading = app_reading_file;
    app_read_full_rights = 0;
    // This name stands in for a file name while the text is read.
    app_reading_file = "The pasted text";
    if (!boxes) app_messages_on = 0;
    // A pending curve record has to exist before the read starts, so one is made if none is
    // waiting.
    if (!cstyle_pending_curve) cstyle_new_curve_record();
    // The raised depth makes commands in the text count as coming from a file, which
    // answers_from_file tests.
    ++cmd_file_depth;
    rd_read_file(app_scratch_path[QM_TMP].c_str());
    --cmd_file_depth;
    app_messages_on = messages;
    app_reading_file = reading;
    app_read_full_rights = rights;
}

int paste(int id, LPARAM) {
    reached(id, "paste");
    if (page_view_open) {
        msg_box("This function is not available in Preview mode.");
        return 1;
    }
    // Native text first (read with message boxes off), else plain text.
    const bool native = app_native_format && IsClipboardFormatAvailable(app_native_format);
    // The clipboard text goes to the scratch file first, and nothing is read unless the result is
    // above zero. The argument is inverted: native text is read with boxes off, plain text with
    // them on.
    if (clip_text_to_temp_file(native ? app_native_format : UINT(CF_TEXT)) > 0) read_pasted(!native);
    return 1;
}

// ---- the selection verbs and the curve commands ----

// Verbs that name their action in the row; the verb code asks for the kind itself.
int selection_verb(int id, LPARAM) {
    const CommandRow* r = row_of(id);
    reached(id, r ? r->action : "selection verb");
    switch (id) {
    case 103: sel_run_graph_verb(); break;
    case 200: sel_ask_kind(VERB_TITLE); break;
    case 201: sel_ask_kind(VERB_DELETE); break;
    case 202: sel_transform_command(); break;
    case 203: sel_ask_kind(VERB_MOVE); break;
    case 204: sel_next_command(); break;
    case 253: sel_axis_verb(0); break;
    case 254: sel_axis_verb(1); break;
    case 256: sel_note_verb(); break;
    case 257: sel_line_verb(); break;
    default: sel_tic_verb(); break;  // 258
    }
    return 1;
}

// Add > Graph: the graph verb with the program's own Open box.
int add_graph_own_box(int id, LPARAM) {
    reached(id, "sel_run_graph_verb own box");
    const BYTE box = app_settings.windows_open_box;
    // The setting is lowered by one for this call and restored after it. Zero is left alone,
    // because the type is unsigned and taking one off would wrap to 255.
    if (box) app_settings.windows_open_box = BYTE(box - 1);
    sel_run_graph_verb();
    app_settings.windows_open_box = box;
    return 1;
}

// Curve tool bar and Tools commands: a curve operation on the selected or a chosen curve.
int curve_operation(int id, LPARAM) {
    static constexpr struct {
        int id, operation;
        const char* name;  // the verb named in the curve prompt; null keeps the menu text
    } kOps[] = {{155, 16, "copy"},     {205, 31, "editing"}, {260, 34, nullptr}, {360, 1, "title"},
                {361, 17, "move up"},  {362, 18, "move down"}, {403, 20, nullptr}, {404, 21, nullptr},
                {405, 22, nullptr},    {406, 27, nullptr},   {407, 28, nullptr}, {408, 30, nullptr},
                {409, 24, nullptr},    {410, 25, nullptr},   {411, 26, nullptr}, {413, 33, nullptr}};
    const CommandRow* r = row_of(id);
    reached(id, r ? r->action : "crv_run_command");
    // Command 360 finds operation 1 with the name "title" and calls crv_named_command(1, "title");
    // command 403 has no name and calls crv_run_command(20). A number missing from the list does
    // nothing but still counts as handled.
    for (const auto& op : kOps) {
        if (op.id != id) continue;
        if (op.name) crv_named_command(op.operation, op.name);
        else crv_run_command(op.operation);
        break;
    }
    return 1;
}

// Style > Restyle: the Data Style dialog's curve command with the standard menu in use,
// else the restyle verb.
int restyle(int id, LPARAM) {
    reached(id, "restyle");
    if (app_main_window && app_menu_qmw && GetMenu(app_main_window) == app_menu_qmw) crv_named_command(VERB_RESTYLE, "restyle");
    else sel_restyle_command();
    return 1;
}

// Options > Range: the axis, then its range prompt (which comes with the axis popups; until
// then only its command-file form answers).
int axis_range(int id, LPARAM) {
    const int axis = sel_which_axis(7);
    // Only 0, 1 and 2 are axes. Another result means that no axis was chosen, and the command ends
    // quietly as handled.
    const bool axis_chosen = axis >= 0 && axis <= 2;
    if (axis_chosen && !answers_from_file()) return app_not_available(id, 0);
    reached(id, "axis_prompt_range");
    if (axis_chosen) axis_prompt_range(axis);
    return 1;
}

// Cut and Copy: the end key of curve picking by Space, else the selected curve's popup action.
// Notes and lines, and the graph as a picture, come with their owners.
int cut_or_copy(int id, LPARAM lp) {
    // Tries the targets in order: a waiting Space pick, the selected curve, then the whole graph.
    // The pick has to come first, because its own loop carries out the action once it has its end
    // key.
    const bool cut = id == 151;
    if (crv_key_wait) {
        reached(id, cut ? "cut" : "copy");
        // The same letters that the pick loop makes of Ctrl+X and Ctrl+C, so menu and keyboard end
        // in the same action.
        crv_key_wait_end(cut ? 'p' : 'o');
        return 1;
    }
    if (const int32_t curve = sel_selected_curve()) {
        reached(id, cut ? "cut" : "copy");
        crv_popup(curve, cut ? 'u' : 'c');
        return 1;
    }
    if (sel_state.kind == SEL_NOTE || sel_state.kind == SEL_LINE) return app_not_available(id, lp);
    reached(id, cut ? "cut" : "copy");
    if (!cut) clip_put_graph_picture();  // nothing selected: the graph goes over as a picture
    return 1;
}

// ---- About ----

const DialogItemTemplate kAboutItems[] = {
    {"STATIC", 1008, "", SS_OWNERDRAW, 0, 8, 8, 20, 20},
    {"STATIC", 1004, "Quilmera", SS_LEFT, 0, 36, 6, 140, 14},
    {"STATIC", 1005, "Scientific and engineering graphs", SS_LEFT, 0, 36, 22, 160, 11},
    {"STATIC", 1007, "xx-bit version", SS_LEFT, 0, 36, 36, 140, 9},
    {"BUTTON", IDOK, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 80, 52, 40, 14},
};
const DialogTemplate kAbout = {"ABOUT", "About Quilmera", DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                               0, 0, 200, 72, nullptr, 8, kAboutItems, int(std::size(kAboutItems))};
// Controls do not own a font set by WM_SETFONT, so the two handles are kept here while the box is
// open and deleted when it ends.
HFONT g_about_fonts[2] = {nullptr, nullptr};

int about(int id, LPARAM) {
    reached(id, "About dialog");
    // The template is registered on first use, and later calls find it by name.
    if (!win_find_dialog("ABOUT")) win_register_dialog(&kAbout);
    // A modal box would wait for an answer, so it is opened only when messages are not suppressed
    // and a user is present.
    if (!msg_suppressed() && msg_user_present()) DialogBox(nullptr, "ABOUT", app_main_window, app_about_dlgproc);
    return 1;
}

// ---- Undo ----

int undo_command(int id, LPARAM) {
    reached(id, "undo_last_action");
    undo_last_action();
    return 1;
}

// ---- mouse modes ----

// The tool bar's select button: back to select mode from the pencil, moving data or a pick.
int select_mode(int id, LPARAM) {
    reached(id, "mouse_set_mode select");
    mouse_set_mode(0, 1, 0);
    return 1;
}

// ---- the table ----

constexpr bool kDoc = true, kAsk = false;
#define NA app_not_available

// Rows must stay in ascending order of their number, since row_of searches by halving; a row out
// of place may not be found. The last field tells whether a command file may run the command
// without permission.
const CommandRow kRows[] = {
    {101, "crv_run_command(0)", add_curve, kDoc},
    {102, "app_shutdown", exit_program, kAsk},
    {103, "sel_run_graph_verb", selection_verb, kDoc},
    {104, "invalidate client area", refresh_window, kDoc},
    {105, "print_command", print_page, kAsk},
    {106, "print_settings_menu", print_settings, kDoc},
    {107, "page_view_toggle(1)", page_view_command, kDoc},
    {108, "save_write_file(2)", save_graph, kAsk},
    {109, "save_write_file(3)", save_graph_as, kAsk},
    {110, "graph_delete", close_graph, kAsk},
    {111, "menu swap", swap_menus, kDoc},
    {112, "pref_dialog", NA, kDoc},
    {114, "tile_arrange cascade", NA, kDoc},
    {115, "tile_arrange tile", NA, kDoc},
    {116, "graph_view_next", next_graph, kDoc},
    {117, "sheet_open", NA, kDoc},
    {118, "graph_close_all", close_all_graphs, kAsk},
    {119, "print_command QM_PGSET", page_setup, kDoc},
    {120, "ctb_open", curve_toolbar, kDoc},
    {150, "undo_last_action", undo_command, kDoc},
    {151, "cut", cut_or_copy, kAsk},
    {152, "copy", cut_or_copy, kDoc},
    {153, "paste", paste, kDoc},
    {155, "crv_named_command(16)", curve_operation, kDoc},
    {175, "page_view_toggle(0)", page_view_command, kDoc},
    {200, "sel_ask_kind(1)", selection_verb, kDoc},
    {201, "sel_ask_kind(2)", selection_verb, kAsk},
    {202, "sel_transform_command", selection_verb, kDoc},
    {203, "sel_ask_kind(3)", selection_verb, kDoc},
    {204, "sel_next_command", selection_verb, kDoc},
    {205, "crv_named_command(31)", curve_operation, kDoc},
    {206, "point picking", NA, kDoc},
    {207, "mouse_set_mode select", select_mode, kDoc},
    {251, "sel_run_graph_verb own box", add_graph_own_box, kDoc},
    {252, "crv_run_command(0) own box", add_curve, kDoc},
    {253, "sel_axis_verb x", selection_verb, kDoc},
    {254, "sel_axis_verb y", selection_verb, kDoc},
    {256, "sel_note_verb", selection_verb, kDoc},
    {257, "sel_line_verb", selection_verb, kDoc},
    {258, "sel_tic_verb", selection_verb, kDoc},
    {259, "crv_run_command(0) equation", add_curve, kDoc},
    {260, "crv_run_command(34)", curve_operation, kDoc},
    {300, "cstyle_toggle_marks", style_toggle, kDoc},
    {301, "cstyle_toggle_connect", style_toggle, kDoc},
    {302, "cstyle_toggle_dash", style_toggle, kDoc},
    {303, "cstyle_toggle_error_bars", style_toggle, kDoc},
    {304, "cstyle_toggle_bars", style_toggle, kDoc},
    {305, "view3d_toggle_3d", NA, kDoc},
    {306, "curve attribute pickers", curve_attributes, kDoc},
    {307, "restyle", restyle, kDoc},
    {308, "FONT dialog", NA, kDoc},
    {309, "axis_setup_dialog", NA, kDoc},
    {310, "view3d_options_menu", NA, kDoc},
    {311, "Colors dialog", NA, kDoc},
    {350, "axis_prompt_range", axis_range, kDoc},
    {351, "axis_autorange_command", autorange, kDoc},
    {352, "map_toggle_log", axis_option, kDoc},
    {353, "axis_apply_grid", grid_toggle, kDoc},
    {354, "legend_toggle", legend_command, kDoc},
    {355, "axis_toggle_minor_tics", axis_option, kDoc},
    {356, "axis_toggle_major_tics", axis_option, kDoc},
    {357, "tic_set_spacing", NA, kDoc},
    {358, "axis_grid_dialog", grid_density, kDoc},
    {359, "map_toggle_reverse", axis_option, kDoc},
    {360, "crv_named_command(1)", curve_operation, kDoc},
    {361, "crv_named_command(17)", curve_operation, kDoc},
    {362, "crv_named_command(18)", curve_operation, kDoc},
    {400, "crosshair", NA, kDoc},
    {401, "scroll_toggle", NA, kDoc},
    {402, "coldef_define_columns", define_columns, kDoc},
    {403, "crv_run_command(20)", curve_operation, kDoc},
    {404, "crv_run_command(21)", curve_operation, kDoc},
    {405, "crv_run_command(22)", curve_operation, kDoc},
    {406, "crv_run_command(27)", curve_operation, kDoc},
    {407, "crv_run_command(28)", curve_operation, kDoc},
    {408, "crv_run_command(30)", curve_operation, kDoc},
    {409, "crv_run_command(24)", curve_operation, kDoc},
    {410, "crv_run_command(25)", curve_operation, kDoc},
    {411, "crv_run_command(26)", curve_operation, kDoc},
    {412, "xfm_resolution_dialog", NA, kDoc},
    {413, "crv_run_command(33)", curve_operation, kDoc},
    {450, "help", NA, kDoc},
    {451, "help index", NA, kDoc},
    {453, "help auto update", NA, kDoc},
    {454, "help close", NA, kDoc},
    {455, "About dialog", about, kDoc},
};
#undef NA

// lower_bound gives the first row whose number is not below id, so the number has to be compared
// once more. For 113 it stops at row 114, and the result is null.
const CommandRow* row_of(int id) {
    const auto* end = std::end(kRows);
    const auto* r = std::lower_bound(std::begin(kRows), end, id,
                                     [](const CommandRow& row, int n) { return row.id < n; });
    return r != end && r->id == id ? r : nullptr;
}

// The cleaned text of a menu item, empty when the menu has none.
void menu_text(HMENU menu, int id, char* out, int size) {
    out[0] = 0;
    // A missing menu or item leaves an empty string, so callers can test the first character.
    if (!menu || GetMenuString(menu, UINT(id), out, size, MF_BYCOMMAND) <= 0) out[0] = 0;
    sz_menu_text_clean(out);
}

// The n-th graph of the Window list: the current graph, down the page, then the minimised.
GraphRecord* window_list_graph(int n, bool* minimised) {
    // The count runs on from the page list into the minimised list. With two graphs on the page
    // from the current one on, n = 2 is the first minimised graph.
    int k = 0;
    for (GraphRecord* g = graph_current; g; g = g->prev, ++k)
        if (k == n) return *minimised = false, g;
    for (GraphRecord* g = graph_minimised_list; g; g = g->next, ++k)
        if (k == n) return *minimised = true, g;
    return nullptr;
}

int window_list_command(int id) {
    bool minimised = false;
    // Number 500 would be the current graph itself, so command 501 means the one after it.
    GraphRecord* g = window_list_graph(id - 500, &minimised);
    reached(id, "window list");
    // A number with no graph behind it is ignored but counts as handled.
    if (!g) return 1;
    // A minimised graph has to move to the page list first; one on the page is simply made
    // current.
    if (minimised) app_activate_graph(g);
    else graph_make_current(g, 9);
    return 1;
}

}  // namespace

const CommandRow* app_command_row(int id) { return row_of(id); }

const CommandRow* app_command_rows(int* count) {
    *count = int(std::size(kRows));
    return kRows;
}

// Holds a single observer: a new one replaces the old, and null switches reporting off. The ctx
// pointer is handed back unchanged with each report.
void app_set_dispatch_observer(AppDispatchObserver observer, void* ctx) {
    g_observer = observer;
    g_observer_ctx = ctx;
}

// Answers a command with a status text, a trace line and a notice to the observer. It returns 1,
// so the command counts as handled and the caller looks no further.
int app_not_available(int id, LPARAM) {
    const CommandRow* r = row_of(id);
    const char* action = r ? r->action : id == ASK_POPUP_PROMPT ? "prompt new entry" : "remote command";
    char title[18];
    std::snprintf(title, sizeof title, "%s", app_prompt_title);
    // The title comes from the command's menu text stored by app_command, then from the standard
    // menu, and failing both the number is shown.
    if (!title[0]) menu_text(app_menu_qm, id, title, sizeof title);
    char text[64];
    if (title[0]) std::snprintf(text, sizeof text, "%s is not available yet.", title);
    else std::snprintf(text, sizeof text, "Command %d is not available yet.", id);
    tb_status_draw(text, 0, 0);
    trace_printf("command %d (%s) not available yet\n", id, action);
    reached(id, action, true);
    return 1;
}

// Outside a command file the user has given the command, so it is permitted without a question.
// Inside one, cmd_allow decides from the first text at hand: the given line, the line being read,
// or the menu title.
bool app_command_permitted(int id, const char* line) {
    if (!rd_in_command_file()) return true;
    // The rights of the read in progress decide (one question per file at document level).
    const char* text = line && *line ? line : cmd_current_line() ? cmd_current_line() : app_prompt_title;
    return cmd_allow(text, id);
}

// Brings a minimised graph back: it leaves the minimised list, joins the page list and becomes
// current. The menus and the picture follow once the lists are right.
void app_activate_graph(GraphRecord* g) {
    if (!g) return;
    graph_list_unlink(g, &graph_minimised_list);
    // The links still point into the old list and are cleared before the graph joins the new one.
    g->prev = g->next = nullptr;
    graph_list_append(g, &graph_page_list);
    graph_current = g;
    graph_make_current(g, 9);
    graph_sync_menus();
    redraw_graph(3);
    if (app_main_window) InvalidateRect(app_main_window, nullptr, FALSE);
}

// String n is the caption and the next four are the lines of the body, so 600 uses 601 to 604. A
// missing caption shows nothing, and the first missing line ends the body.
void app_string_help_box(int n) {
    reached(n, "app_string_help_box");
    const char* caption = res_string(n);
    if (!caption) return;
    char title[78], body[1024] = "";
    std::snprintf(title, sizeof title, "%s", caption);
    size_t used = 0;
    for (int i = 1; i <= 4; ++i) {
        const char* line = res_string(n + i);
        if (!line) break;
        const int w = std::snprintf(body + used, sizeof body - used, "%s%.297s", i > 1 ? "\n" : "", line);
        if (w < 0) break;
        // snprintf returns the length it wanted, not what it wrote. Four lines of 297 with three
        // breaks want 1191 characters, so the offset is held at 1023 to stay within the 1024
        // bytes.
        used = std::min(sizeof body - 1, used + size_t(w));
    }
    // The observer has been told by now, so the command is seen even when no box may be shown.
    if (rd_in_command_file() || !app_messages_on || msg_suppressed()) return;
    // With nobody there to press OK the box would block for good, so its text is reported instead.
    if (!msg_user_present()) {
        msg_report_unshown(body);
        return;
    }
    HWND owner = GetActiveWindow();
    MessageBox(owner ? owner : app_main_window, body, title, MB_OK);
}

INT_PTR app_about_dlgproc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG: {
        g_about_fonts[0] = CreateFont(24, 0, 0, 0, FW_SEMIBOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
        g_about_fonts[1] = CreateFont(18, 0, 0, 0, FW_SEMIBOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
        SendDlgItemMessage(dlg, 1004, WM_SETFONT, WPARAM(g_about_fonts[0]), 0);
        SendDlgItemMessage(dlg, 1005, WM_SETFONT, WPARAM(g_about_fonts[1]), 0);
        char text[80] = "";
        GetDlgItemText(dlg, 1007, text, sizeof text);
        // Overwrites the first two characters of the label, so "xx-bit version" reads "32-bit
        // version". The length test keeps a shorter label unchanged.
        if (std::strlen(text) >= 2) {
            text[0] = '3';
            text[1] = '2';
            SetDlgItemText(dlg, 1007, text);
        }
        SetFocus(GetDlgItem(dlg, IDOK));
        // FALSE tells the dialog manager to leave the focus on the OK button, where it has just
        // been set.
        return FALSE;
    }
    case WM_DRAWITEM:
        return TRUE;  // the program icon: the platform has no icon resources to draw
    case WM_COMMAND:
    case WM_CLOSE:
        // The dialog returns the number of the control that was used, or IDCANCEL when it is
        // closed by its title bar.
        EndDialog(dlg, msg == WM_COMMAND ? INT_PTR(LOWORD(wp)) : IDCANCEL);
        for (HFONT& f : g_about_fonts) {
            if (f) DeleteObject(f);
            f = nullptr;
        }
        return TRUE;
    default:
        return FALSE;
    }
}

// Tries the help strings 600 to 699, then the Window list, then the table, and returns 0 for a
// number that none of them knows. A command refused for lack of permission returns 1, since it was
// recognised.
int app_menu_command(int id, LPARAM lp) {
    app_last_command = id;
    dev_begin();
    int result = 0;
    if (id >= 600 && id <= 699) {
        app_string_help_box(id);
        result = 1;
    } else if (id > 500 && id <= 500 + gwin_window_count) {
        if (app_command_permitted(id, nullptr)) result = window_list_command(id);
        else result = 1;
    } else if (const CommandRow* r = row_of(id)) {
        // The row's flag is tested first, so commands marked kDoc do not ask at all.
        if (r->document_may_run || app_command_permitted(id, nullptr)) result = r->handler(id, lp);
        else result = 1;
    }
    // Cleared after each command, so that a cancelled prompt does not affect the next one.
    ask_cancelled = 0;
    dev_end();
    return result;
}

// Entry for a command number: shows its help topic, stores its menu text for prompts, runs it, and
// finally carries out an exit that had to wait for a command file.
void app_command(int id, LPARAM lp) {
    // Keeps the low word, which is where WM_COMMAND carries the command number.
    id &= 0xFFFF;
    const bool popup = id >= 928 && id <= 976;
    // The help commands 450, 453 and 454 and the answers of prompt popups would otherwise replace
    // the help topic being shown.
    if (id != 450 && id != 453 && id != 454 && !popup) help_show_topic(id, 0, 1, 0);
    app_last_command = id;
    char text[64];
    menu_text(app_main_window ? GetMenu(app_main_window) : nullptr, id, text, sizeof text);
    // The title holds 17 characters and the terminator; longer menu texts are cut.
    std::snprintf(app_prompt_title, sizeof app_prompt_title, "%s", text);
    dev_begin();
    bool handled = true;
    if (id == ASK_POPUP_PROMPT) {
        app_not_available(id, lp);  // the prompt's own entry ("new") comes with its owner
    } else if (id >= 929 && id <= 976) {
        app_popup_answer = id;
        const int low = id & 0xFF;
        // The low byte names the axis: 931 is 0x3A3, so its low byte 0xA3 gives axis 0. In the
        // same way 932 gives 1, 933 gives 2 and 929 gives 3, while other answers give -1.
        app_popup_axis = low == 0xA3 ? 0 : low == 0xA4 ? 1 : low == 0xA5 ? 2 : low == 0xA1 ? 3 : -1;
        reached(id, "popup answer");
    } else if (id >= 70 && id <= 90) {
        // Remote control (its answer is left in remote_result); the six no-ops reach nothing.
        if (id != 72 && id != 73 && id != 79 && id != 88 && id != 89 && id != 90) reached(id, "remote command");
        remote_command(id, lp);
    } else {
        handled = app_menu_command(id, lp) != 0;
    }
    // The exit that exit_program put off while a file was being read. It runs after a handled
    // command once no file is open, so a cancelled close keeps the program going.
    if (handled && (app_quit_when_done & 1) && !rd_in_command_file() && !(app_quit_bits & 1)) {
        app_quit_bits = 0;
        app_shutdown(1);
    }
    dev_end();
}

// Puts the state shared with prompts and popups back to its starting values and drops the
// observer, so that no report goes to an old ctx.
void app_dispatch_reset() {
    app_prompt_title[0] = 0;
    app_last_command = 0;
    app_popup_answer = 0;
    app_popup_axis = -1;
    app_equation_open = 0;
    g_observer = nullptr;
    g_observer_ctx = nullptr;
}
