// Menu states, the Window list, the main window title and the function-key macros.
#include "plot/shell/graph_window.h"
#include "plot/shell/undo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "plot/data/command_line.h"
#include "plot/data/reader.h"
#include "plot/graph/graph.h"
#include "plot/kernel/memory.h"
#include "plot/kernel/trace.h"
#include "plot/platform/win_clipboard.h"
#include "plot/platform/win_menu.h"
#include "plot/platform/win_messages.h"
#include "plot/render/curve_style.h"
#include "plot/render/page.h"
#include "plot/render/preview.h"
#include "plot/shell/main_loop.h"
#include "plot/shell/messages.h"
#include "plot/shell/mouse.h"
#include "plot/shell/settings.h"
#include "plot/shell/shutdown.h"
#include "plot/shell/startup.h"

// Menu items, the window title and the function-key macros all take their state from here. When a
// top-level popup opens, gwin_menu_popup_states matches it by its position in the menu bar and
// sets its items from graph_current and the shell's settings; gwin_refresh_menu_states runs the
// same code over each popup of the bar. The Window popup is emptied and built again each time,
// with gwin_window_count numbering its graph items as they are added. Macro text is stored per key
// and later fed to the reader, with the message and rights flags swapped for the length of the
// read.
int gwin_window_count = 0;
uint8_t gwin_macro_running = 0;

namespace {

// `set` is kept apart from `text` so that an empty macro still counts as defined: gwin_key_macro
// returns "" for it and null for a cleared key.
struct KeyMacro {
    std::string text;
    bool set = false;
    // Becomes app_read_full_rights while the macro runs, so a macro has the rights it was defined
    // with, not those in force when the key is pressed.
    bool full_rights = false;
};
KeyMacro g_macros[GWIN_KEY_COUNT];
std::string g_title_name;  // the file name in the main window title
// False until a title has been recorded; without it a first call with an empty name would match
// the empty g_title_name and set no title.
bool g_title_set = false;

void check(HMENU menu, int id, bool on) { CheckMenuItem(menu, UINT(id), MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED)); }

bool has_curves() { return graph_current && graph_current->curves; }

// Zero is no clipboard format, so the native format is asked for only once app_native_format is
// nonzero.
bool clipboard_has_data() {
    return IsClipboardFormatAvailable(CF_TEXT) || (app_native_format && IsClipboardFormatAvailable(app_native_format));
}

// A path cut to about `width` pixels (6 per character): "..." and the tail from a separator.
std::string shorten_path(const std::string& path, int width) {
    // The minimum of 8 characters keeps `room` at 5 or more, so the unsigned subtraction below
    // cannot wrap. A width of 126 gives 21 characters: "..." and a tail of 18.
    const size_t fit = size_t(std::max(width / 6, 8));
    if (path.size() <= fit) return path;
    const size_t room = fit - 3;
    size_t from = path.size() - room;
    const size_t slash = path.find('/', from);
    // Moving on to the next slash drops a half-cut directory name, which can leave the result
    // shorter than `fit`. A slash at the very end is passed over, since it would leave only
    // ".../".
    if (slash != std::string::npos && slash + 1 < path.size()) from = slash;
    return "..." + path.substr(from);
}

// Graph items go in first, while the menu is empty, because gwin_add_window_item takes an index in
// `sorted` as the menu position. Fixed items added earlier would shift those positions.
void rebuild_window_menu(HMENU menu) {
    while (GetMenuItemCount(menu) > 0) DeleteMenu(menu, 0, MF_BYPOSITION);
    gwin_window_count = 0;
    std::vector<int32_t> sorted;
    for (const GraphRecord* g = graph_current; g; g = g->prev) gwin_add_window_item(menu, g, &sorted, false);
    for (const GraphRecord* g = graph_minimised_list; g; g = g->next) gwin_add_window_item(menu, g, &sorted, true);
    // Each insertion at position 0 pushes the earlier ones down, so this block reads bottom up:
    // the menu shows Cascade, Tile, a separator, Curve Toolbar, Refresh, a separator, then the
    // graphs.
    InsertMenu(menu, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    InsertMenu(menu, 0, MF_BYPOSITION | MF_STRING, 104, "&Refresh");
    InsertMenu(menu, 0, MF_BYPOSITION | MF_STRING, 120, "Curve Too&lbar");
    InsertMenu(menu, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    InsertMenu(menu, 0, MF_BYPOSITION | MF_STRING, 115, "&Tile");
    InsertMenu(menu, 0, MF_BYPOSITION | MF_STRING, 114, "&Cascade");
    check(menu, 120, app_settings.curve_toolbar_shown);
}

}  // namespace

void gwin_enable_menu_item(HMENU menu, int id, bool enabled) {
    EnableMenuItem(menu, UINT(id), MF_BYCOMMAND | (enabled ? MF_ENABLED : (MF_GRAYED | MF_DISABLED)));
}

void gwin_menu_popup_states(HMENU popup, int position) {
    HMENU bar = app_main_window ? GetMenu(app_main_window) : nullptr;
    // The position that comes with the message counts within the parent menu, so a nested popup
    // can carry the same number; comparing handles keeps its items untouched.
    if (!bar || !popup || GetSubMenu(bar, position) != popup) return;
    const GraphRecord* g = graph_current;
    const bool curves = has_curves();
    switch (position) {
    case 0:
        for (int id : {108, 109, 105, 107}) gwin_enable_menu_item(popup, id, curves);
        break;
    case 1:
        gwin_enable_menu_item(popup, 150, undo_count > 0);
        gwin_enable_menu_item(popup, 151, false);  // no curve, note or line can be selected yet
        gwin_enable_menu_item(popup, 152, curves && !app_embedded);
        gwin_enable_menu_item(popup, 153, clipboard_has_data());
        break;
    case 2:
        for (int id : {253, 254}) gwin_enable_menu_item(popup, id, g && g->kind < 100);
        break;
    case 3:
        check(popup, 300, cstyle_default_marks);
        check(popup, 301, cstyle_default_connect);
        check(popup, 302, cstyle_default_dash);
        check(popup, 304, cstyle_default_bars);
        check(popup, 303, cstyle_default_x_errors || cstyle_default_y_errors);
        check(popup, 305, g && g->kind >= 100);
        gwin_enable_menu_item(popup, 307, curves);
        break;
    case 4:
        check(popup, 353, g && g->grid_on);
        check(popup, 354, g && g->legend_on);
        // Checked when at least one of the two axes is not linear.
        check(popup, 352, g && (g->linear[0] == 0 || g->linear[1] == 0));
        check(popup, 359, g && (g->reversed[0] || g->reversed[1]));
        gwin_enable_menu_item(popup, 352, g && g->kind == 0);
        gwin_enable_menu_item(popup, 359, g && (g->kind == 0 || g->kind == 2));
        break;
    case 5:
        for (int id = 403; id <= 411; ++id) gwin_enable_menu_item(popup, id, curves);
        break;
    case 6:
        rebuild_window_menu(popup);
        break;
    case 7:
        check(popup, 453, app_settings.help_auto_update);
        check(popup, 450, false);  // no help window yet
        break;
    default:
        break;
    }
}

// The id follows the order of the calls, the position follows frame_vp. Frames 30, 10 and 20 added
// in that order get ids 500, 501 and 502, and the menu then reads 501, 502, 500.
void gwin_add_window_item(HMENU menu, const GraphRecord* graph, std::vector<int32_t>* sorted, bool minimised) {
    if (gwin_window_count >= GWIN_LIST_MAX) {
        // Ids from 600 on are the string help boxes: the list ends at its hundredth graph.
        if (gwin_window_count == GWIN_LIST_MAX) trace_printf("Window menu: more than %d graphs, the rest not listed\n", GWIN_LIST_MAX);
        return;
    }
    char name[151];
    gwin_graph_name(graph, name, 126, 150);
    std::string text = name;
    if (minimised) text += "\t[i]";
    // The first tab starts the right-hand column. A minimised graph has used it for "[i]", so its
    // "(mod)" follows after a space.
    if (graph->modified) text += std::string(1, minimised ? ' ' : '\t') + "(mod)";
    const auto at = std::lower_bound(sorted->begin(), sorted->end(), graph->frame_vp);
    const int pos = int(at - sorted->begin());
    sorted->insert(at, graph->frame_vp);
    // The first item added takes the check mark; rebuild_window_menu begins with graph_current, so
    // this marks the current graph when there is one.
    const UINT flags = MF_BYPOSITION | MF_STRING | (gwin_window_count == 0 ? MF_CHECKED : 0);
    const UINT id = UINT(GWIN_LIST_FIRST + gwin_window_count);
    if (pos >= GetMenuItemCount(menu)) AppendMenu(menu, flags & ~MF_BYPOSITION, id, text.c_str());
    else InsertMenu(menu, UINT(pos), flags, id, text.c_str());
    ++gwin_window_count;
}

// Takes the first name that exists: file name, title, the source of the first curve, then a fixed
// text. An embedded program skips the file name. `out` must hold max + 1 bytes, and it is emptied
// even when no name is written.
void gwin_graph_name(const GraphRecord* graph, char* out, int width, int max) {
    out[0] = 0;
    if (!graph || max <= 0) return;
    std::string name;
    if (graph->file_name && graph->file_name[0] && !app_embedded) {
        name = shorten_path(graph->file_name, width);
    } else if (graph->titles[3] && graph->titles[3][0]) {
        const char* t = graph->titles[3];
        const size_t line = std::strcspn(t, "\r\n");
        // Only the first line of the title is used, with dots when more follows: "Run 3\nday 2"
        // gives "Run 3...".
        name.assign(t, std::min(line, size_t(max)));
        if (line > size_t(max) || t[line]) name += "...";
    } else if (!graph->curves) {
        name = "empty/untitled";
    } else if (const char* src = graph->curves->source; src && src[0]) {
        // strnlen reads at most 78 characters of the source.
        name = shorten_path(std::string(src, strnlen(src, 78)), width);
    } else {
        name = "(untitled)";
    }
    std::snprintf(out, size_t(max) + 1, "%s", name.c_str());
}

void gwin_set_file_name(const char* name) {
    if (graph_current) {
        // The old name is freed before the new one is copied, so `name` must not point into
        // graph_current->file_name.
        mem_free(graph_current->file_name);
        graph_current->file_name = nullptr;
        if (name && *name) {
            const size_t n = std::strlen(name);
            // The zeroed extra byte is the terminator, as only n bytes are copied. If the
            // allocation fails the graph has no file name, but the title below still shows it.
            graph_current->file_name = static_cast<char*>(mem_alloc_zeroed(n + 1));
            if (graph_current->file_name) std::memcpy(graph_current->file_name, name, n);
        }
    }
    gwin_set_title_name(name);
}

void gwin_set_title_name(const char* name) {
    const std::string now = name ? name : "";
    if (g_title_set && now == g_title_name) return;
    g_title_name = now;
    g_title_set = true;
    if (!app_main_window) return;
    const std::string program = app_caption_set ? app_caption : "Quilmera";
    const std::string title = program + " - " + (now.empty() ? "(untitled)" : now);
    SetWindowText(app_main_window, title.c_str());
}

void gwin_refresh_menu_states() {
    HMENU bar = app_main_window ? GetMenu(app_main_window) : nullptr;
    if (!bar) return;
    const int n = GetMenuItemCount(bar);
    for (int i = 0; i < n; ++i)
        if (HMENU popup = GetSubMenu(bar, i)) gwin_menu_popup_states(popup, i);
}

void gwin_set_key_macro(int k, const char* text, bool full_rights) {
    if (k < 0 || k >= GWIN_KEY_COUNT) return;
    g_macros[k].set = text != nullptr;
    g_macros[k].text = text ? text : "";
    g_macros[k].full_rights = full_rights;
}

// The pointer refers to the stored string and holds only until that key is set again or gwin_reset
// runs.
const char* gwin_key_macro(int k) {
    return k >= 0 && k < GWIN_KEY_COUNT && g_macros[k].set ? g_macros[k].text.c_str() : nullptr;
}

// The text is copied before it is read, because the macro may itself redefine this key and so
// replace the stored string under the reader.
void gwin_run_key_macro(int k) {
    if (k < 0 || k >= GWIN_KEY_COUNT) return;
    if (!g_macros[k].set) {
        // F1 without a macro falls back to command 451; the other keys do nothing.
        if (k == 0 && app_main_window) SendMessage(app_main_window, WM_COMMAND, 451, 0);
        return;
    }
    // A macro runs from memory: nothing on disk stands between its definition and its run.
    const std::string text = g_macros[k].text;
    page_view_close();
    gwin_macro_running = 1;
    // Both flags are put back after the read to what they were, not to fixed values, so a macro
    // started with messages off leaves them off.
    const uint8_t messages = app_messages_on, rights = app_read_full_rights;
    app_messages_on = 0;
    app_read_full_rights = g_macros[k].full_rights;
    // The macro starts on an empty pending curve: values already gathered are discarded, or a new
    // record is made when none is pending.
    if (cstyle_pending_curve) cstyle_pending_curve->value_size = 0;
    else cstyle_new_curve_record();
    // While it is read, the macro counts as one more level of command file.
    ++cmd_file_depth;
    rd_read_text(text.data(), text.size(), "key macro");
    --cmd_file_depth;
    app_read_full_rights = rights;
    app_messages_on = messages;
    gwin_macro_running = 0;
    mouse_restore_cursor();
    // Exit inside the macro ends the program now that the macro has been read.
    if ((app_quit_when_done & 1) && !rd_in_command_file() && !(app_quit_bits & 1)) {
        app_quit_bits = 0;
        app_shutdown(1);
    }
}

// Both menus are marked, whichever is showing, so a swap between them keeps the check mark. Either
// handle may be null.
void menu_check(int command, int checked) {
    for (HMENU m : {app_menu_qm, app_menu_qmw})
        if (m) check(m, command, checked != 0);
}

void gwin_reset() {
    gwin_window_count = 0;
    gwin_macro_running = 0;
    for (KeyMacro& m : g_macros) m = KeyMacro{};
    g_title_name.clear();
    g_title_set = false;
}
